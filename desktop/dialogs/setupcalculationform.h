#pragma once
// The calculation dialog "Setup: Calculation": the options of Calc on five
// pages (models and switches, options, step widths, pile-up, roughness).
//
// Made once, modeless, editing the live Calc. Each control commits at once
// (an edit box when it is left or on Return), checks its limit, refreshes the
// dialog and posts a calculation notice where the change matters for the main
// window: 1 isotopes, 2 pile-up model, 4 stopping model or outgoing step
// width, 8 screening, 16 straggling, multiple scattering or cross-section
// weighting; the rest posts nothing. Showing takes a snapshot of Calc that
// Cancel copies back, posting 65535. Its File menu reads and writes
// calculation setup files.

#include "desktop/dialogs/setupdialogbase.h"

#include <memory>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QMenuBar;
class QTabWidget;
class TCalc;
class TNumEdit;

class TSetupCalculationForm : public TSetupDialogBase {
    Q_OBJECT
public:
    explicit TSetupCalculationForm(QWidget* parent = nullptr);
    ~TSetupCalculationForm() override;

    void SetValues() override;
    const TCalc& OldCalc() const { return *FOldCalc; }

    // File menu.
    void SaveAsDefaultClick();
    void SaveSetupAsClick();
    void ReadSetupClick();
    // FilterIndex as in the open dialog: 1 and 3 native XML, 4 old text,
    // 2 by the file's extension.
    bool ReadSetup(const std::string& FileName, int FilterIndex);
    // Help on the page shown.
    void PageHelpClick();

    QTabWidget* Pages = nullptr;
    QMenuBar* Menu = nullptr;
    // "Parameter"
    QCheckBox* IsotopesCheck = nullptr;
    QCheckBox* StragglingCheck = nullptr;
    QCheckBox* MultipleScatteringCheck = nullptr;
    QCheckBox* DualScatteringCheck = nullptr;
    QCheckBox* HighECheck = nullptr;
    QButtonGroup* ElectronicStoppingSelectGroup = nullptr;
    QButtonGroup* NuclearStoppingSelectGroup = nullptr;
    QButtonGroup* StragglingShapeGroup = nullptr;
    QButtonGroup* ResonancesGroup = nullptr;
    QButtonGroup* StragglingModelGroup = nullptr;
    QButtonGroup* ScreeningModelGroup = nullptr;
    // "Options"
    QCheckBox* LogFileCheck = nullptr;
    // "Stepwidths"
    QButtonGroup* IncIonStepWidth = nullptr;
    QButtonGroup* OutIonStepWidth = nullptr;
    TNumEdit* dEinEdit = nullptr;
    TNumEdit* dEoutEdit = nullptr;
    TNumEdit* EminEdit = nullptr;
    // "Pile-up"
    QButtonGroup* PileUpGroup = nullptr;
    // "Roughness"
    TNumEdit* NumDVariationEdit = nullptr;
    TNumEdit* NumAngleVariationEdit = nullptr;
    QButtonGroup* RoughnessDimRadioGroup = nullptr;
    QButtonGroup* DSRoughnessRadioGroup = nullptr;

protected:
    void TakeSnapshot() override;
    void RestoreSnapshot() override;

private:
    // A group of radio buttons whose items stand for the codes given.
    QButtonGroup* AddGroup(QWidget* page, const QString& caption, const std::vector<QString>& items,
                           std::vector<int> codes, int* field, int notice);
    void dEinExit();
    void dEoutExit();
    void EminExit();
    void NumDVariationExit();
    void NumAngleVariationExit();

    std::unique_ptr<TCalc> FOldCalc;
    // Per group: the codes of its items and the Calc field it shows.
    struct TGroupBinding {
        QButtonGroup* Group;
        std::vector<int> Codes;
        int* Field;
    };
    std::vector<TGroupBinding> FGroups;
};

// Shorter name used in some places.
using TSetupCalcForm = TSetupCalculationForm;

extern TSetupCalculationForm* SetupCalculationForm;
