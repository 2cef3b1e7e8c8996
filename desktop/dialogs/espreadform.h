#pragma once
// The beam energy-spread dialog "Energy Spread": a Gaussian spread (one FWHM
// field) or, with asymmetric Gaussian straggling, an asymmetric one (two
// half widths). Every commit posts setup notice 0; Cancel restores the
// spread as it was when the dialog was shown and posts 0.

#include "desktop/dialogs/setupdialogbase.h"

#include "physics/ionstate.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class TNumEdit;

class TESpreadForm : public TSetupDialogBase {
    Q_OBJECT
public:
    explicit TESpreadForm(QWidget* parent = nullptr);
    ~TESpreadForm() override;

    void SetValues() override;
    // True while the shape item is "Gaussian".
    bool GaussianShape() const;
    // Chooses the shape item as the user would (0 Gaussian, 1 asymmetric).
    void ChooseShape(int Item);

    QGroupBox* ShapeBox = nullptr;
    QButtonGroup* ShapeGroup = nullptr;
    QLabel* FWHMLabel = nullptr;
    TNumEdit* FWHMEdit = nullptr;
    QLabel* LowLabel = nullptr;
    TNumEdit* LowEdit = nullptr;
    QLabel* HighLabel = nullptr;
    TNumEdit* HighEdit = nullptr;

protected:
    void TakeSnapshot() override;
    void RestoreSnapshot() override;

private:
    void SetShapeItem(int Item);

    TaGauss OldBeamSpread;
};

extern TESpreadForm* ESpreadForm;
