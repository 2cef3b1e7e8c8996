#include "desktop/startup.h"

#include "datafiles/startup.h"
#include "desktop/mainwindow/mainform.h"
#include "engine/simulate.h"
#include "foundation/cmdline.h"
#include "foundation/globals.h"

namespace Tarvex {

void Startup()
{
    // A client names itself here once it holds an automation-started Tarvex.
    OLEUser = Oleutils::RunningAsOLEServer() ? "" : "User";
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
