#pragma once
// The five small windows that complete the target editors, one of each for
// all three editors (target, foil, window):
//   IsotopeForm        isotope abundances of one element of the active layer
//   RoughnessForm      thickness distribution of the active layer and the
//                      substrate roughness of the target
//   StopCorrectionForm stopping-power correction factors of the active layer
//   PorosityForm       porosity of the active layer
//   TargetSummaryForm  a text summary of the whole target
// They edit the live object of the editor that opened them and follow that
// editor: its refresh and layer changes rebind them, and they close with it.
// Each keeps a snapshot of what it edits when it is shown: Cancel restores
// the element's isotopes, or the layer's thickness, thickness variance,
// roughness, stopping factors and porosity and the target's substrate
// roughness, and posts a target notice.
//
//   new TIsotopeForm(mainWindow);   // once each, at start: the first window
//                                   // made installs them into TargetSubForms

#include "desktop/dialogs/setupdialogbase.h"
#include "physics/element.h"
#include "physics/layer.h"

#include <array>
#include <memory>
#include <string>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class TElEdit;
class TLayer;
class TNumEdit;
class TTarget;
class TTargetForm;

// A window bound to a layer of the target of the editor that opened it.
class TLayerSubForm : public TSetupDialogBase {
    Q_OBJECT
public:
    TLayerSubForm(QWidget* parent, const QString& caption, const std::string& helpName);

    // Binds the window to the editor's target and active layer.
    virtual void Bind(TTargetForm& Editor);
    TTargetForm* Owner = nullptr;
    TTarget* Target = nullptr;
    int ActiveLayer = 0;

protected:
    // The bound layer; null when it no longer exists.
    TLayer* Layer() const;
    void TakeSnapshot() override;
    void RestoreSnapshot() override;

private:
    // What the window edits, as it was when the window was shown.
    struct TSnapshot {
        TTarget* Target = nullptr;
        int Layer = 0;
        double D = 0, s2 = 0;
        TStopFactor StopFactor;
        TLayerRoughness LayerRoughness;
        TLayerPorosity Porosity;
        int SubstrateRoughness = 0;
        double RoughnessFWHM = 0;
    } snapshot_;
};

class TIsotopeForm : public TSetupDialogBase {
    Q_OBJECT
public:
    static constexpr int MaxRows = TElement::MaxIsotopes;

    explicit TIsotopeForm(QWidget* parent = nullptr);

    // Binds the window to element El of the editor's active layer. Given
    // another element while open, the window takes a new snapshot: Cancel
    // restores the element now shown, never another one.
    void SetElement(TTargetForm& Editor, int El);
    // The element shown; null when it no longer exists.
    TElement* Element() const;
    int ElementRow() const { return el_; }
    int ElementLayer() const { return layer_; }

    void SetValues() override;

    TTargetForm* Owner = nullptr;
    QLabel* ElName;
    QLabel* Charge;
    std::array<QLabel*, MaxRows + 1> Mass{};      // [1..10]
    std::array<TNumEdit*, MaxRows + 1> NumEdit{}; // [1..10]

protected:
    void TakeSnapshot() override;
    void RestoreSnapshot() override;
    std::string CheckValues() override;
    void showEvent(QShowEvent* event) override;

private:
    void Bind(TTargetForm& Editor, int El);
    void AbundanceExit(int Iso);

    TTarget* target_ = nullptr;
    int layer_ = 0;
    int el_ = 0;
    std::unique_ptr<TElement> OldElement;
    bool hasSnapshot_ = false;
};

class TRoughnessForm : public TLayerSubForm {
    Q_OBJECT
public:
    explicit TRoughnessForm(QWidget* parent = nullptr);

    void Bind(TTargetForm& Editor) override;
    void SetValues() override;

    bool IsTarget = true;

    QGroupBox* LayerGroup;
    QButtonGroup* LayerRoughnessTypeRadioGroup; // ids 0 None, 1 Gamma, 2 From file
    QLabel *S2Label, *S2UnitLabel;
    TNumEdit* S2Edit;
    QLineEdit* FileNameEdit;
    QPushButton* FileButton;
    QGroupBox* SubstrateGroup;
    QButtonGroup* RoughnessTypeRadioGroup; // ids 0 None, 1 Gaussian, 2 Lorentz
    QLabel *FWHMLabel, *FWHMUnitLabel;
    TNumEdit* SubstrateRoughnessFWHMEdit;

    // Handlers.
    void ChooseLayerType(int Item);
    void S2EditExit();
    void FileNameExit();
    void FileButtonClick();
    void ChooseSubstrateType(int Item);
    void FWHMEditExit();

protected:
    std::string CheckValues() override;
};

// One row of the stopping-correction window: the ion's symbol and its factor.
struct TStopFactorInput {
    TElEdit* ElementEdit = nullptr;
    TNumEdit* FactorEdit = nullptr;
    bool Visible() const;
};

class TStopCorrectionForm : public TLayerSubForm {
    Q_OBJECT
public:
    static constexpr int MaxRows = 100;

    explicit TStopCorrectionForm(QWidget* parent = nullptr);
    void SetValues() override;

    std::array<TStopFactorInput, MaxRows + 1> StopFactorInput; // [1..100], row i is atomic number i

protected:
    std::string CheckValues() override;

private:
    void FactorExit(int Z);
};

class TPorosityForm : public TLayerSubForm {
    Q_OBJECT
public:
    explicit TPorosityForm(QWidget* parent = nullptr);
    void SetValues() override;

    QCheckBox* HasPorosityCheck;
    TNumEdit* cVEdit;
    TNumEdit* DEdit;
    QLabel *cVLabel, *DLabel, *DUnitLabel, *VLabel, *VUnitLabel, *VValueLabel;
};

class TTargetSummaryForm : public TPMForm {
    Q_OBJECT
public:
    explicit TTargetSummaryForm(QWidget* parent = nullptr);
    // Rewrites the summary of T.
    void UpdateMemo(const TTarget& T);

    QPlainTextEdit* Memo;
    // The editor whose "Target summary" item shows the window.
    TTargetForm* Owner = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
};

extern TIsotopeForm* IsotopeForm;
extern TRoughnessForm* RoughnessForm;
extern TStopCorrectionForm* StopCorrectionForm;
extern TPorosityForm* PorosityForm;
extern TTargetSummaryForm* TargetSummaryForm;

// Installs the five windows into the editors' plug-in point (done by the
// first window made; the windows not made yet are left out).
void InstallTargetSubForms();
