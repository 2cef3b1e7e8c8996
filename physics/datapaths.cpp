#include "physics/datapaths.h"

#include "foundation/globals.h"
#include "platform/fileresolver.h"

std::string CrSecDataFile(const std::string& relativeName)
{
    return ResolveFileNameIn(Path ? Path->CrSecDataPath : std::string(), relativeName);
}
