#pragma once
// The fit dialog "Fit": what to fit (energy calibration, particles*sr, the
// composition and thickness or the roughness of one layer), the fit regions
// and chi-square method (the program-wide Regions, edited live), the
// iteration limit and the accuracy. The options live only here and are read
// when the fit runs. "&Fit" checks the input and posts the fit notice; the
// main window runs the fit. Nothing is restored on "&Close".

#include "foundation/windowkit/pmform.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class TNumEdit;
class TRegionsEditor;

class TFitForm : public TPMForm {
    Q_OBJECT
public:
    explicit TFitForm(QWidget* parent = nullptr);
    ~TFitForm() override;

    int LayerNr = 1;
    int MaxIterations = 50;
    double MaxError = 0.01;

    QCheckBox* CalibCheck;
    QCheckBox* NdOCheck;
    QCheckBox* CompositionCheck;
    QCheckBox* RoughnessCheck;
    QCheckBox* ShowErrorCheck;
    QComboBox* LayerCombo;
    TNumEdit* MaxIterationEdit;
    TNumEdit* MaxErrorEdit;
    TRegionsEditor* RegionsEditor;
    QPushButton* FitButton;

    // Lowers LayerNr to the target's layer count and shows everything.
    void SetValues();
    // Normalises the regions and checks the input, each failure reported;
    // posts the fit notice when all checks pass. True when posted.
    bool FitClick();
    // The checks of "&Fit" on the options as they stand: the layer to fit
    // exists, something is to be fitted, at least one iteration. Each
    // failing check is reported; true when all pass.
    bool CheckInput() const;

protected:
    void showEvent(QShowEvent* event) override;
};

extern TFitForm* FitForm;
