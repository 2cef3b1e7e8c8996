#pragma once
// The guard of every long main-window command (calculation, pile-up,
// dual-scattering background, building the reaction list, later the fit).
//
// Such a command lets window events and automation calls run at its progress
// reports. For as long as the guard lives:
//   - the busy flag of Status is held (TStatus::TBusyScope), so commands that
//     would free or replace the model or the spectra are refused
//     (TBusyGuard::RefuseWhileBusy) and the engine refuses a second run;
//   - the main window's menus are disabled, except "&Abort calculation";
//   - every covered model dialog is disabled;
//   - change notices are held and handed to the main window in posting order
//     when the guard ends.
// Guards nest; only the outermost one disables and re-enables.
//
//   bool TMainForm::CalculatePileup() {
//       TBusyGuard guard(*this);
//       ...
//   }
//
// A model dialog opts in once, when it is made (the cover ends with it):
//   TBusyGuard::CoverDialog(this);

#include "engine/status.h"

#include <memory>

class QWidget;
class TMainForm;

class TBusyGuard {
public:
    explicit TBusyGuard(TMainForm& Form);
    ~TBusyGuard();
    TBusyGuard(const TBusyGuard&) = delete;
    TBusyGuard& operator=(const TBusyGuard&) = delete;

    // Any guard alive.
    static bool Active();
    // Disables Dialog while a guard is alive.
    static void CoverDialog(QWidget* Dialog);
    // True (after the input error "A calculation is running. Abort it first
    // (Esc).") while a long command runs: the caller then does nothing.
    static bool RefuseWhileBusy();

private:
    TMainForm& form_;
    std::unique_ptr<TStatus::TBusyScope> busy_;
};
