/*
 * Holds the one progress object and how TStatus routes its texts: each write goes to a panel only
 * when that panel is set, and an empty main or minor text clears the panels below it. The ShowInfo
 * reports format their numbers, then pump pending messages so the window keeps responding during a
 * calculation. CheckNotBusy turns the busy count into an EEngineBusy exception.
 */
#include "engine/status.h"

#include <cmath>
#include <cstdio>

TStatus* Status = nullptr;

IStatusPanel::~IStatusPanel() = default;

EEngineBusy::EEngineBusy() : std::runtime_error("A calculation is under way; the command is refused until it ends.") {}

namespace {

// Progress numbers in the number display of the dialogs with no decimals:
// fixed without decimals, scientific with one significant digit from 1e6 on,
// more decimals below 1 (one), 0.1 (two) and 0.01 (three), scientific again
// below 0.001, and "0" for zero.
std::string progressNumber(double v)
{
    // NaN fails both sign tests, so it prints as "Nan".
    if (!std::isfinite(v))
        return v > 0 ? std::string("+Inf") : (v < 0 ? std::string("-Inf") : std::string("Nan"));
    char buf[64];
    const double a = std::fabs(v);
    // Example: 0.05 is below 0.1 but not below 0.01, so it prints as "0.05". 3.7e6 reaches 1e6 and
    // prints as "4E+06".
    if (v == 0)
        std::snprintf(buf, sizeof buf, "0");
    else if (a < 0.001 || a >= 1.0e6)
        std::snprintf(buf, sizeof buf, "%.0E", v);
    else if (a < 0.01)
        std::snprintf(buf, sizeof buf, "%.3f", v);
    else if (a < 0.1)
        std::snprintf(buf, sizeof buf, "%.2f", v);
    else if (a < 1)
        std::snprintf(buf, sizeof buf, "%.1f", v);
    else
        std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
}

} // namespace

TStatus::TStatus() = default;

void TStatus::ProcessMessages()
{
    if (EventPump)
        EventPump();
}

void TStatus::ShowFitChi2(double Chi2, int32_t DataPoints, int32_t FittedParameters)
{
    if (FitChi2Display)
        FitChi2Display(Chi2, DataPoints, FittedParameters);
}

void TStatus::Show(const std::string& Text)
{
    // Show("") writes "Ready", and ShowMinor("") then also empties the auxiliary panel, so all
    // three panels are reset.
    if (Text.empty()) {
        if (StatusPanel)
            StatusPanel->SetText(std::string("Ready"));
        ShowMinor(std::string());
        return;
    }
    if (StatusPanel)
        StatusPanel->SetText(Text);
}

void TStatus::ShowMinor(const std::string& Text)
{
    if (StatusMinorPanel)
        StatusMinorPanel->SetText(Text);
    if (Text.empty())
        ShowAuxiliary(std::string());
}

void TStatus::ShowAuxiliary(const std::string& Text)
{
    if (AuxiliaryPanel)
        AuxiliaryPanel->SetText(Text);
}

void TStatus::ShowInfo1(double E, double x)
{
    ShowMinor(std::string("Incident ion: ") + progressNumber(E) + std::string(" keV") + std::string("   ") +
              progressNumber(x) + std::string("×10¹⁵ at/cm²"));
    // Other commands may run during this pump, which is why the busy flag exists.
    ProcessMessages();
}

void TStatus::ShowInfo2(double Psi, double Phi)
{
    ShowAuxiliary(std::string("Dual scattering: Altitude ") + progressNumber(Psi) + std::string("°") +
                  std::string("    Azimuth ") + progressNumber(Phi) + std::string("°"));
    ProcessMessages();
}

void TStatus::ShowInfo3(int32_t Channel)
{
    ShowMinor(std::string("Channel ") + std::to_string(Channel));
    ProcessMessages();
}

void TStatus::CheckNotBusy() const
{
    if (Busy())
        throw EEngineBusy();
}

void InitStatus()
{
    // The new object starts with no panels, no callbacks and a zero busy count, so any hooks set
    // on the old object must be set again.
    delete Status;
    Status = new TStatus();
}

void DoneStatus()
{
    delete Status;
    Status = nullptr;
}
