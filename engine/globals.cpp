/*
 * Creates the engine's program-wide objects and frees them in reverse order, with Simulate freed
 * first.
 */
#include "engine/globals.h"

#include "engine/modelobjects.h"
#include "engine/simulate.h"
#include "engine/status.h"

void InitEngineGlobals()
{
    InitModelObjects();
    InitStatus();
}

void DoneEngineGlobals()
{
    DoneSimulate();
    DoneStatus();
    DoneModelObjects();
}
