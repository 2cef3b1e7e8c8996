/*
 * Helpers for the pile-up fields that two dialogs share. They show and store the rise-time row
 * according to the calculation's pile-up model. They wire the time edits and the rejector buttons
 * to the global Setup, and they save and restore those setup values. Setup holds the times in
 * seconds and the edits show microseconds, so every read multiplies by 1e6 and every store
 * multiplies by 1e-6. After each connected edit writes its value, it posts the same setup-change
 * notice.
 */
#include "desktop/dialogs/pileupfields.h"

#include "engine/modelcheck.h"
#include "engine/modelobjects.h"
#include "foundation/globals.h"
#include "foundation/messagedlgx.h"
#include "foundation/umessages.h"
#include "foundation/windowkit/numedit.h"
#include "physics/calc.h"
#include "physics/setup.h"

#include <QButtonGroup>
#include <QLabel>

namespace Pileupfields {

// Returns false when there is no calculation object, so the row then shows the accurate model's
// pulse rise time.
bool FastModel() { return Calc && Calc->PUModel == 1; }

void ShowRiseTime(QLabel* Label, TNumEdit* Edit)
{
    if (FastModel()) {
        Label->setText(QString::fromUtf8("Fudge time parameter (µs)"));
        Edit->setToolTip(QString::fromUtf8("Fudge time parameter of the Fast pile-up model (in "
                                           "microseconds). Typical values are in the range 0.3 - 0.5 µs"));
        // Example: a FastTime of 4e-7 s is shown as 0.400.
        Edit->SetNumber(3, Setup->FastTime * 1e6);
    } else {
        Label->setText(QString::fromUtf8("Pulse rise time (µs)"));
        Edit->setToolTip("Rise time of the amplified pulse (from onset to maximum) in microseconds.");
        Edit->SetNumber(3, Setup->PulseRiseTime * 1e6);
    }
    // The label repeats the edit's hint, which the branch above has just set.
    Label->setToolTip(Edit->toolTip());
}

namespace {

// A time of the electronics given in µs within its limit (engine/modelcheck.h);
// otherwise refused naming field, value and limit, and false.
bool ElectronicsTimeTaken(double Microseconds, const char* What)
{
    // The limit is checked in seconds; the message quotes the limit back in microseconds.
    if (Modelcheck::ElectronicsTimeAllowed(Microseconds * 1e-6))
        return true;
    MessageDlgX->ShowInputError(std::string("The ") + What + " must be in the range 0 to " +
                                Modelcheck::LimitText(Modelcheck::MaxElectronicsTime * 1e6) + " µs, not " +
                                Modelcheck::ValueText(Microseconds));
    return false;
}

} // namespace

void StoreRiseTime(double Microseconds)
{
    // The model at the moment of storing decides which time is written; a refused value leaves
    // both times unchanged.
    if (FastModel()) {
        if (ElectronicsTimeTaken(Microseconds, Modelcheck::FastTimeField))
            Setup->FastTime = Microseconds * 1e-6;
    } else if (ElectronicsTimeTaken(Microseconds, "pulse rise time"))
        Setup->PulseRiseTime = Microseconds * 1e-6;
}

void ConnectEdits(QObject* Context, TNumEdit* RealTime, TNumEdit* LiveTime, TNumEdit* RiseTime, QButtonGroup* PUROn,
                  TNumEdit* PURTime)
{
    auto changed = [] { Umessages::SendMessageSetupChange(scLiveTime); };
    // Real and live time are stored as typed, with no range check.
    QObject::connect(RealTime, &TNumEdit::Exit, Context, [RealTime, changed] {
        Setup->TReal = RealTime->GetNumber();
        changed();
    });
    QObject::connect(LiveTime, &TNumEdit::Exit, Context, [LiveTime, changed] {
        Setup->TLive = LiveTime->GetNumber();
        changed();
    });
    QObject::connect(RiseTime, &TNumEdit::Exit, Context, [RiseTime, changed] {
        StoreRiseTime(RiseTime->GetNumber());
        changed();
    });
    QObject::connect(PUROn, &QButtonGroup::idClicked, Context, [changed](int item) {
        Setup->PUROn = item == 0;
        changed();
    });
    // The notice is posted even when the rejector time is refused, so listeners see the unchanged
    // value again.
    QObject::connect(PURTime, &TNumEdit::Exit, Context, [PURTime, changed] {
        if (ElectronicsTimeTaken(PURTime->GetNumber(), "pile-up rejector resolution"))
            Setup->PURTime = PURTime->GetNumber() * 1e-6;
        changed();
    });
}

// Restore puts back exactly these six values, so Take must run before any edit writes.
void TSnapshot::Take()
{
    OldTReal = Setup->TReal;
    OldTlive = Setup->TLive;
    OldPulseRiseTime = Setup->PulseRiseTime;
    OldFastTime = Setup->FastTime;
    OldPUROn = Setup->PUROn;
    OldPURTime = Setup->PURTime;
}

void TSnapshot::Restore() const
{
    Setup->TReal = OldTReal;
    Setup->TLive = OldTlive;
    Setup->PulseRiseTime = OldPulseRiseTime;
    Setup->FastTime = OldFastTime;
    Setup->PUROn = OldPUROn;
    Setup->PURTime = OldPURTime;
}

} // namespace Pileupfields
