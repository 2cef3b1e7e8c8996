#include "engine/status.h"

#include <cmath>

TStatus* Status = nullptr;

IStatusPanel::~IStatusPanel() = default;

EEngineBusy::EEngineBusy()
    : std::runtime_error("A calculation is under way; the command is refused until it ends.")
{
}

namespace {

// Progress numbers: no decimals.
QString progressNumber(double v)
{
    if (!std::isfinite(v))
        return v > 0 ? QStringLiteral("+Inf") : (v < 0 ? QStringLiteral("-Inf") : QStringLiteral("Nan"));
    if (std::fabs(v) >= 1.0e6)
        return QString::number(v, 'E', 0);
    return QString::number(std::nearbyint(v), 'f', 0);
}

} // namespace

TStatus::TStatus() = default;

void TStatus::ProcessMessages()
{
    if (EventPump)
        EventPump();
}

void TStatus::Show(const QString& Text)
{
    if (Text.isEmpty()) {
        if (StatusPanel)
            StatusPanel->SetText(QStringLiteral("Ready"));
        ShowMinor(QString());
        return;
    }
    if (StatusPanel)
        StatusPanel->SetText(Text);
}

void TStatus::ShowMinor(const QString& Text)
{
    if (StatusMinorPanel)
        StatusMinorPanel->SetText(Text);
    if (Text.isEmpty())
        ShowAuxiliary(QString());
}

void TStatus::ShowAuxiliary(const QString& Text)
{
    if (AuxiliaryPanel)
        AuxiliaryPanel->SetText(Text);
}

void TStatus::ShowInfo1(double E, double x)
{
    ShowMinor(QStringLiteral("Incident ion: ") + progressNumber(E) + QStringLiteral(" keV") +
              QStringLiteral("   ") + progressNumber(x) + QStringLiteral("×10¹⁵ at/cm²"));
    ProcessMessages();
}

void TStatus::ShowInfo2(double Psi, double Phi)
{
    ShowAuxiliary(QStringLiteral("Dual scattering: Altitude ") + progressNumber(Psi) + QStringLiteral("°") +
                  QStringLiteral("    Azimuth ") + progressNumber(Phi) + QStringLiteral("°"));
    ProcessMessages();
}

void TStatus::ShowInfo3(int32_t Channel)
{
    ShowMinor(QStringLiteral("Channel ") + QString::number(Channel));
    ProcessMessages();
}

void TStatus::CheckNotBusy() const
{
    if (Busy())
        throw EEngineBusy();
}

void InitStatus()
{
    delete Status;
    Status = new TStatus();
}

void DoneStatus()
{
    delete Status;
    Status = nullptr;
}
