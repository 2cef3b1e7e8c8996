#include "engine/globals.h"

#include "engine/status.h"

void InitEngineGlobals()
{
    InitStatus();
}

void DoneEngineGlobals()
{
    DoneStatus();
}
