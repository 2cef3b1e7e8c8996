/*
 * Finds a cross-section file through the directory settings in Path, or by its name alone while
 * Path is null.
 */
#include "physics/datapaths.h"

#include "foundation/globals.h"
#include "platform/fileresolver.h"

std::string CrSecDataFile(const std::string& relativeName)
{
    return Path ? Path->FindDataFile(TDataFolder::CrSec, relativeName) : ResolveFileNameIn(std::string(), relativeName);
}
