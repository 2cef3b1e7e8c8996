#include "datafiles/globals.h"

#include "datafiles/idfio.h"
#include "datafiles/xmlio.h"
#include "engine/defaultfiles.h"

#include <libxml/parser.h>

void InitDatafilesGlobals()
{
    // The XML library binding, then the namespace prefixes of every path query.
    xmlInitParser();
    Xmlutils::InitXmlutils();
    Uidf::InitUidf();
    // The engine reads and writes its default setup and calculation files through us.
    InstallDefaultFiles(&Idfio::DefaultFilesImplementation());
}

void DoneDatafilesGlobals()
{
    if (DefaultFiles() == &Idfio::DefaultFilesImplementation())
        InstallDefaultFiles(nullptr);
    TarvexNS = nullptr;
    Xmlutils::DoneXmlutils();
}
