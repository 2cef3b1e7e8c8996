#include "desktop/startup.h"

#include "datafiles/startup.h"
#include "desktop/mainwindow/mainform.h"
#include "engine/parallelcalc.h"
#include "engine/simulate.h"
#include "foundation/cmdline.h"
#include "foundation/globals.h"
#include "foundation/messagedlgx.h"

namespace Tarvex {

void Startup()
{
    // A client names itself here once it holds an automation-started Tarvex.
    OLEUser = Oleutils::RunningAsOLEServer() ? "" : "User";
    StartupModel();
    // Nobody sees the window of an automation start: a box there (the notes
    // of a first start) would wait for ever, and the client with it. The
    // notes stay readable as the last message.
    if (Oleutils::RunningAsOLEServer())
        MessageDlgX->ShowMessage = false;
    InitSimulate();
    InitPreferenceGlobals();
    SetCalculationThreads(CalculationPreferences->Threads);
}

void Shutdown()
{
    DonePreferenceGlobals();
    DoneSimulate();
    ShutdownModel();
}

} // namespace Tarvex
