#pragma once
// Progress and abort channel of long operations, and the busy flag that keeps
// commands from replacing or freeing data a running calculation uses.
//
// The progress texts go to three status-bar panels, which the main window hands
// over as IStatusPanel implementations; while a panel is absent, writes to it are
// skipped. Progress reports let pending window messages run through EventPump
// (the desktop installs QCoreApplication::processEvents; tests install their own).

#include <string>

#include <cstdint>
#include <functional>
#include <stdexcept>

// One text target of the status bar.
class IStatusPanel {
public:
    virtual ~IStatusPanel();
    virtual void SetText(const std::string& Text) = 0;
};

// A panel that only keeps its text (headless runs and tests).
class TStatusTextPanel : public IStatusPanel {
public:
    void SetText(const std::string& Text) override { FText = Text; }
    const std::string& Text() const { return FText; }

private:
    std::string FText;
};

// Raised when a command would replace or free data in use by a running
// calculation, fit, pile-up calculation or reaction-list build.
class EEngineBusy : public std::runtime_error {
public:
    EEngineBusy();
};

class TStatus {
public:
    TStatus();

    bool ShowProgress = true;
    bool AbortCalculation = false;

    IStatusPanel* StatusPanel = nullptr;
    IStatusPanel* StatusMinorPanel = nullptr;
    IStatusPanel* AuxiliaryPanel = nullptr;

    // Lets pending window messages run; empty = nothing to pump.
    std::function<void()> EventPump;
    // Runs after depth step Step (from 1) of a spectrum's own pass (not of
    // the passes dual scattering nests in it), just before the pass looks at
    // AbortCalculation: an abort asked for here ends the pass after this
    // step. Empty = nothing.
    std::function<void(int32_t Step)> CalculationStep;
    void ProcessMessages();

    // Shows the lowest chi-square of a running fit, the number of data
    // points it compares and the number of parameters the fit moves (the
    // desktop writes them into its chi-square panel); empty = not shown.
    std::function<void(double Chi2, int32_t DataPoints, int32_t FittedParameters)> FitChi2Display;
    void ShowFitChi2(double Chi2, int32_t DataPoints, int32_t FittedParameters);

    // An empty text writes "Ready" and empties the two other panels.
    void Show(const std::string& Text);
    // An empty text also empties the auxiliary panel.
    void ShowMinor(const std::string& Text);
    void ShowAuxiliary(const std::string& Text);
    // Incident ion energy (keV) and depth (1e15 at/cm^2); then pumps messages.
    void ShowInfo1(double E, double x);
    // Dual-scattering grid angles in degrees; then pumps messages.
    void ShowInfo2(double Psi, double Phi);
    // Pile-up channel; then pumps messages.
    void ShowInfo3(int32_t Channel);

    // Busy flag: true while a long operation holds a TBusyScope. Commands that
    // would replace or free the model or the calculation spectra test it
    // (or call CheckNotBusy) and are refused.
    bool Busy() const { return FBusyCount > 0; }
    void CheckNotBusy() const;

    class TBusyScope {
    public:
        explicit TBusyScope(TStatus& S) : FStatus(S) { ++FStatus.FBusyCount; }
        ~TBusyScope() { --FStatus.FBusyCount; }
        TBusyScope(const TBusyScope&) = delete;
        TBusyScope& operator=(const TBusyScope&) = delete;

    private:
        TStatus& FStatus;
    };

private:
    int32_t FBusyCount = 0;
};

// The one progress object, created at start-up after the model objects.
extern TStatus* Status;

void InitStatus();
void DoneStatus();
