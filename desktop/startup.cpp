#include "desktop/startup.h"

#include "datafiles/startup.h"
#include "engine/simulate.h"
#include "foundation/globals.h"

namespace Tarvex {

void Startup()
{
    StartupModel();
    InitSimulate();
    InitPreferenceGlobals();
}

void Shutdown()
{
    DonePreferenceGlobals();
    DoneSimulate();
    ShutdownModel();
}

} // namespace Tarvex
