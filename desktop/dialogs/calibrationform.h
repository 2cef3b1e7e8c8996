#pragma once
// The calibration dialog "Energy Calibration": energy calibrations (offset,
// energy per channel, quadratic term) for single detected ion species; all
// other species use the default calibration of the experiment dialog.
// Edits post no notice; Cancel restores the calibration as it was when the
// dialog was shown and posts setup notice 0.

#include "desktop/dialogs/ionrowsform.h"

#include "physics/setup.h"

class TCalibrationForm : public TIonRowsForm {
    Q_OBJECT
public:
    explicit TCalibrationForm(QWidget* parent = nullptr);
    ~TCalibrationForm() override;

    // Value columns of a row.
    enum { colOffset = 0, colEnergyPerChannel = 1, colQuadratic = 2 };

protected:
    void TakeSnapshot() override;
    void RestoreSnapshot() override;
    std::string CheckValues() override;
    std::vector<double> ModelValues(int Z) const override;
    bool HasOwnValues(int Z) const override;
    void ResetToDefault() override;
    void SetOwnValues(int Z, const std::vector<double>& Values) override;

private:
    TCalibration OldCalibration;
};

extern TCalibrationForm* CalibrationForm;
