/*
 * Fills the base ion-rows dialog with a single value per row, the resolution in keV FWHM, and maps
 * it onto Setup->SSDEnergyResolution: for Z of zero or more it uses that species' own value and
 * use flag, for a negative Z the default resolution. The base class calls these overrides;
 * TakeSnapshot copies the resolution before the rows are filled, and RestoreSnapshot copies it
 * back.
 */
#include "desktop/dialogs/resolutionform.h"

#include "engine/modelobjects.h"
#include "foundation/umessages.h"
#include "foundation/windowkit/numedit.h"

TResolutionForm* ResolutionForm = nullptr;

TResolutionForm::TResolutionForm(QWidget* parent)
    : TIonRowsForm(parent, "Detector Resolution", "ResolutionForm",
                   "Different energy resolutions of the detector for\ndifferent ion species may be used.\n"
                   "If no energy resolution is given here the default\nresolution given in the previous form is used.",
                   {"Resolution\n(keV)"}, {3})
{
    setObjectName("ResolutionForm");
    // The first form made becomes the global ResolutionForm; the destructor clears it only if it
    // is still this form.
    if (!ResolutionForm)
        ResolutionForm = this;
}

TResolutionForm::~TResolutionForm()
{
    if (ResolutionForm == this)
        ResolutionForm = nullptr;
}

std::vector<double> TResolutionForm::ModelValues(int Z) const
{
    const TDetectorResolution& r = Setup->SSDEnergyResolution;
    if (Z < 0)
        return {r.FWHM()};
    return {r.ElementResolution[size_t(Z)].FWHM()};
}

bool TResolutionForm::HasOwnValues(int Z) const { return Setup->SSDEnergyResolution.UseElementResolution[size_t(Z)]; }

void TResolutionForm::ResetToDefault()
{
    TDetectorResolution& r = Setup->SSDEnergyResolution;
    // With every use flag cleared all species fall back to the default; their own values stay
    // stored but unused.
    r.UseElementResolution.fill(false);
    r.SetFWHM(r.FWHM());
}

void TResolutionForm::SetOwnValues(int Z, const std::vector<double>& Values)
{
    TDetectorResolution& r = Setup->SSDEnergyResolution;
    r.UseElementResolution[size_t(Z)] = true;
    r.ElementResolution[size_t(Z)].SetFWHM(Values[0]);
}

void TResolutionForm::TakeSnapshot()
{
    OldDetectorResolution.SetEqual(Setup->SSDEnergyResolution);
    FillRows();
}

void TResolutionForm::RestoreSnapshot()
{
    Setup->SSDEnergyResolution.SetEqual(OldDetectorResolution);
    Umessages::SendMessageSetupChange(ncValue);
}

// Scans all rows and all Z up to MaxZ and returns the last failure found, or an empty string; the
// negative-resolution message wins because it is assigned after the XX check.
std::string TResolutionForm::CheckValues()
{
    std::string failure;
    for (int i = 0; i < NumElements; ++i)
        if (Rows[size_t(i)].ElementEdit->text().contains("XX"))
            failure = "The unknown element XX may not be used.";
    const TDetectorResolution& r = Setup->SSDEnergyResolution;
    for (int Z = 0; Z <= TDetectorResolution::MaxZ; ++Z)
        if (r.UseElementResolution[size_t(Z)] && r.ElementResolution[size_t(Z)].FWHM() < 0)
            failure = "The detector resolution for at least one ion species is below 0.\r\nThe detector resolution "
                      "must be equal or above 0.";
    return failure;
}
