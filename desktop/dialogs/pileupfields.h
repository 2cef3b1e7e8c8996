#pragma once
// The pile-up values that the live-time dialog and the pile-up subtraction
// dialog both edit: the rise-time row, which holds the pulse rise time in
// the accurate model and the fudge time in the fast one, and the snapshot of
// the times and the rejector that "Cancel" puts back.

class QButtonGroup;
class QLabel;
class QObject;
class TNumEdit;

namespace Pileupfields {

// The calculation's pile-up model is the fast one.
bool FastModel();
// Caption, hint and value (µs, 3 decimals) of the rise-time row for the model.
void ShowRiseTime(QLabel* Label, TNumEdit* Edit);
// The row's value (µs) into the time of the model.
void StoreRiseTime(double Microseconds);

// The five edits write into the setup when left (times in s, the rise and
// rejector times in µs; rejector item 0 on, 1 off), each posting setup notice 8.
void ConnectEdits(QObject* Context, TNumEdit* RealTime, TNumEdit* LiveTime, TNumEdit* RiseTime, QButtonGroup* PUROn,
                  TNumEdit* PURTime);

// Real and live time, rise and fudge time, rejector on and its time, as
// they were when taken.
struct TSnapshot {
    double OldTReal = 0, OldTlive = 0, OldPulseRiseTime = 0, OldFastTime = 0;
    bool OldPUROn = false;
    double OldPURTime = 0;
    void Take();
    void Restore() const;
};

} // namespace Pileupfields
