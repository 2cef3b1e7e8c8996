#include "datafiles/globals.h"

void InitDatafilesGlobals()
{
}

void DoneDatafilesGlobals()
{
}
