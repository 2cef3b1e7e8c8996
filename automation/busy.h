#pragma once
// What the setup, calculation and projectile objects share: the main window
// they act through, and the refusal of members that would free or replace
// data a running calculation uses.

#include "automation/app.h"
#include "desktop/mainwindow/mainform.h"
#include "engine/status.h"
#include "foundation/globals.h"
#include "platform/dbus/automation.h"

#include <stdexcept>

namespace uOleAuto {

// The main window; throws when there is none.
inline TMainForm& MainWindow()
{
    if (!MainForm)
        throw std::runtime_error("Tarvex has no main window.");
    return *MainForm;
}

// Throws Automation::EBusy while a calculation, fit or other long command
// runs (its progress reports let calls in).
inline void RefuseWhileBusy()
{
    if ((MainForm && MainForm->Busy()) || (Status && Status->Busy()))
        throw Automation::EBusy(TApp::BusyText);
}

} // namespace uOleAuto
