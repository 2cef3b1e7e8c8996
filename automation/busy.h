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
#include <QDBusContext>

#include <stdexcept>
#include <utility>

namespace uOleAuto {

// The main window; throws when there is none.
inline TMainForm& MainWindow()
{
    if (!MainForm)
        throw std::runtime_error("Tarvex has no main window.");
    return *MainForm;
}

// Throws Automation::EBusy while a calculation, fit or other long command
// runs (its progress reports let calls in), and while another client's
// command waits for a person (see TApp::ModelInUse()).
inline void RefuseWhileBusy()
{
    if (TApp::ModelInUse())
        throw Automation::EBusy(TApp::BusyText());
}

// Refuses a member that would show the modal Reactions dialog while
// messages are off: nobody would see it, and the call would never end.
inline void RefuseDialogNobodySees()
{
    if (TMainForm::NobodyToAsk())
        throw std::runtime_error("The Reactions dialog is not shown while messages are off: nobody could close it. "
                                 "Choose the cross sections through CrossSec, or switch messages on (ShowMessages) "
                                 "for a person at the shown window.");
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

// The one gate of every automation member that changes the model a
// calculation or fit uses: the setup, the calculation options, the
// projectile, the target, foil and window, the reaction choice, and the fit's
// options and regions. While a calculation, a fit or another long command
// runs (its progress reports let calls in), such a member is refused as busy
// before it changes anything, as CalculateSpectrum is: a running fit keeps
// its model, its reaction choice and the spectra it keeps. Otherwise Change
// runs; an exception of either becomes the member's error reply.
//
//   void TSetup::put_Energy(double Value) { ChangeModel(*this, [&] { ... }); }
template <class F>
auto ChangeModel(const QDBusContext& Object, F&& Change)
{
    return Automation::guarded(Object, [&] {
        RefuseWhileBusy();
        return std::forward<F>(Change)();
    });
}

} // namespace uOleAuto
