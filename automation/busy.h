#pragma once
// What the automation objects share: the main window they act through, the
// refusal of members that would free or replace data a running calculation
// uses, and the change notices of their puts.

#include "automation/app.h"
#include "desktop/mainwindow/mainform.h"
#include "engine/status.h"
#include "foundation/globals.h"
#include "foundation/umessages.h"
#include "platform/dbus/automation.h"

#include <QCoreApplication>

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

// Tells the main window what a put changed with the notice that the dialog
// editing the same value posts (foundation/umessages.h), and has it handled
// before the member returns: the reaction choice, the cross-section list,
// the atom data and the open dialogs follow the put before the client's next
// call, as they follow the dialog.
//   Notify(Umessages::SendMessageSetupChange, scTheta);
inline void Notify(void (*Send)(int), int Code)
{
    Send(Code);
    if (QObject* receiver = MainFormHandle(); receiver && QCoreApplication::instance())
        QCoreApplication::sendPostedEvents(receiver, 0);
}

} // namespace uOleAuto
