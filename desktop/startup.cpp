#include "desktop/startup.h"

#include "datafiles/globals.h"
#include "engine/globals.h"
#include "engine/simulate.h"
#include "foundation/globals.h"
#include "physics/globals.h"

namespace Tarvex {

void Startup()
{
    InitFoundationGlobals();
    InitPhysicsGlobals();
    InitEngineGlobals();
    InitDatafilesGlobals();
    InitSimulate();
    InitPreferenceGlobals();
}

void Shutdown()
{
    DonePreferenceGlobals();
    DoneSimulate();
    DoneDatafilesGlobals();
    DoneEngineGlobals();
    DonePhysicsGlobals();
    DoneFoundationGlobals();
}

} // namespace Tarvex
