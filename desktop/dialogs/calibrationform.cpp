/*
 * Supplies the calibration data behind the shared ion-rows dialog. The base form asks for each
 * row's values and whether an ion species Z has its own calibration; it writes rows back through
 * ResetToDefault followed by SetOwnValues. A Z below 0 stands for the default calibration. The
 * offset, energy-per-channel and quadratic columns map to the b, a and c terms. A copy of the
 * whole calibration taken when the dialog fills its rows is written back by RestoreSnapshot.
 */
#include "desktop/dialogs/calibrationform.h"

#include "engine/modelcheck.h"
#include "engine/modelobjects.h"
#include "foundation/umessages.h"
#include "foundation/windowkit/numedit.h"

#include <cmath>

// The first form created becomes the global; the destructor clears it only when it is that same
// form.
TCalibrationForm* CalibrationForm = nullptr;

TCalibrationForm::TCalibrationForm(QWidget* parent)
    : TIonRowsForm(parent, "Energy Calibration", "CalibrationForm",
                   "Different energy calibrations for different ion \nspecies may be used.\n"
                   "If no energy calibration is given here the default \ncalibration from the previous form is used.",
                   {"Offset", "Energy/channel", "Quadratic"}, {3, 4, 4})
{
    setObjectName("CalibrationForm");
    if (!CalibrationForm)
        CalibrationForm = this;
}

TCalibrationForm::~TCalibrationForm()
{
    if (CalibrationForm == this)
        CalibrationForm = nullptr;
}

std::vector<double> TCalibrationForm::ModelValues(int Z) const
{
    const TCalibration& c = Setup->Calibration;
    // Returned in column order: offset b, energy per channel a, quadratic c.
    if (Z < 0)
        return {c.b(), c.a(), c.c()};
    const TCalibrationData& d = c.ElementCalibration[size_t(Z)];
    return {d.b(), d.a(), d.c()};
}

// Unlike ModelValues, Z must be a real index here, 0..MaxZ.
bool TCalibrationForm::HasOwnValues(int Z) const { return Setup->Calibration.UseElementCalibration[size_t(Z)]; }

void TCalibrationForm::ResetToDefault()
{
    TCalibration& c = Setup->Calibration;
    // Clearing every flag drops all per-species calibrations; the SetOwnValues calls that follow
    // switch the listed ones back on.
    c.UseElementCalibration.fill(false);
    c.Set_a(c.a());
    c.Set_b(c.b());
    c.Set_c(c.c());
}

void TCalibrationForm::SetOwnValues(int Z, const std::vector<double>& Values)
{
    TCalibration& c = Setup->Calibration;
    // Flagged so that the calibration for Z uses these values instead of the default.
    c.UseElementCalibration[size_t(Z)] = true;
    TCalibrationData& d = c.ElementCalibration[size_t(Z)];
    d.Set_b(Values[colOffset]);
    d.Set_a(Values[colEnergyPerChannel]);
    d.Set_c(Values[colQuadratic]);
}

void TCalibrationForm::TakeSnapshot()
{
    OldCalibration.SetEqual(Setup->Calibration);
    // After the copy, the rows are refilled from the current calibration.
    FillRows();
}

void TCalibrationForm::RestoreSnapshot()
{
    Setup->Calibration.SetEqual(OldCalibration);
    Umessages::SendMessageSetupChange(ncValue);
}

std::string TCalibrationForm::CheckValues()
{
    std::string failure;
    // Any row naming the unknown element XX fails.
    for (int i = 0; i < NumElements; ++i)
        if (Rows[size_t(i)].ElementEdit->text().contains("XX"))
            failure = "The energy calibration is not valid:\r\nThe unknown element XX may not be used.";
    const TCalibration& c = Setup->Calibration;
    // Only flagged species are checked. Each later failure overwrites the message, so the text
    // describes the last failing species, and it replaces the XX message. An empty result means
    // valid.
    for (int Z = 0; Z <= TCalibration::MaxZ; ++Z) {
        if (!c.UseElementCalibration[size_t(Z)])
            continue;
        const TCalibrationData& d = c.ElementCalibration[size_t(Z)];
        // Terms are checked in the order a, b, c, so each species reports at most its first
        // failing term.
        if (!Modelcheck::EnergyPerChannelAllowed(d.a()))
            failure = "The energy calibration is not valid:\r\nThe energy per channel for at least one ion species "
                      "is " +
                      Modelcheck::ValueText(d.a()) + "; it must be " + Modelcheck::EnergyPerChannelLimit() + ".";
        else if (!Modelcheck::CalibrationOffsetAllowed(d.b()))
            failure = "The energy calibration is not valid:\r\nThe offset for at least one ion species is " +
                      Modelcheck::ValueText(d.b()) + "; it must be " + Modelcheck::CalibrationOffsetLimits() + ".";
        else if (!Modelcheck::CalibrationQuadraticAllowed(d.c()))
            failure = "The energy calibration is not valid:\r\nThe quadratic term for at least one ion species is " +
                      Modelcheck::ValueText(d.c()) + "; it must be " + Modelcheck::CalibrationQuadraticLimits() + ".";
    }
    return failure;
}
