/*
 * Initialises the model's program-wide objects in four groups (foundation, physics, engine, then
 * data files) and shuts them down in the opposite order.
 */
#include "datafiles/startup.h"

#include "datafiles/globals.h"
#include "engine/globals.h"
#include "foundation/globals.h"
#include "physics/globals.h"

namespace Tarvex {

void StartupModel()
{
    InitFoundationGlobals();
    InitPhysicsGlobals();
    InitEngineGlobals();
    InitDatafilesGlobals();
}

void ShutdownModel()
{
    DoneDatafilesGlobals();
    DoneEngineGlobals();
    DonePhysicsGlobals();
    DoneFoundationGlobals();
}

} // namespace Tarvex
