#include "datafiles/globals.h"

#include "datafiles/xmlio.h"

#include <libxml/parser.h>

void InitDatafilesGlobals()
{
    // The XML library binding, then the namespace prefixes of every path query.
    xmlInitParser();
    Xmlutils::InitXmlutils();
    Uidf::InitUidf();
}

void DoneDatafilesGlobals()
{
    TarvexNS = nullptr;
    Xmlutils::DoneXmlutils();
}
