#include "engine/globals.h"

void InitEngineGlobals()
{
}

void DoneEngineGlobals()
{
}
