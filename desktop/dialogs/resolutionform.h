#pragma once
// The resolution dialog "Detector Resolution": detector resolutions (keV
// FWHM) for single detected ion species; all other species use the default
// resolution of the experiment dialog. Edits post no notice; Cancel
// restores the resolution as it was when the dialog was shown and posts
// setup notice 0.

#include "desktop/dialogs/ionrowsform.h"

#include "physics/setup.h"

class TResolutionForm : public TIonRowsForm {
    Q_OBJECT
public:
    explicit TResolutionForm(QWidget* parent = nullptr);
    ~TResolutionForm() override;

protected:
    void TakeSnapshot() override;
    void RestoreSnapshot() override;
    std::string CheckValues() override;
    std::vector<double> ModelValues(int Z) const override;
    bool HasOwnValues(int Z) const override;
    void ResetToDefault() override;
    void SetOwnValues(int Z, const std::vector<double>& Values) override;

private:
    TDetectorResolution OldDetectorResolution;
};

extern TResolutionForm* ResolutionForm;
