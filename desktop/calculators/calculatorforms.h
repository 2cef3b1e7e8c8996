#pragma once
// The six calculator dialogs of the "&Calculate" menu: density conversions,
// kinematics, Rutherford cross sections, stopping, particles times solid
// angle and the exit angle. Each is made once with the other long-lived
// dialogs, is modeless and stays above the main window; a field takes effect when it is
// left (or Return is pressed) and the dialog then recalculates all it shows.
//
// They work on private copies of the projectile and the setup, handed to
// them when the menu opens them; only the update buttons of the particles*sr
// and exit-angle dialogs write into the program's Setup (and post the setup
// notice). The numbers come from desktop/calculators/calcroutines.h; the
// static members below are the entry points the automation server uses.

#include "desktop/calculators/calcroutines.h"
#include "foundation/units.h"
#include "foundation/windowkit/pmform.h"
#include "physics/crsecdata.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class TCalc;
class TElEdit;
class TElement;
class TNumEdit;
class TSetup;
class TTarget;

// The incident-ion selection of the kinematics, cross-section and stopping
// dialogs: "H", "D", "T", "3He", "4He" or "Other" (element and mass).
class TIncidentIonBox : public QWidget {
    Q_OBJECT
public:
    // Works on the dialog's projectile.
    TIncidentIonBox(TElement& Projectile, QWidget* parent);

    // When shown: the item that fits the projectile's mass (and, for mass 3,
    // its element); a changed item acts as the user's choice of it.
    void SelectFromProjectile();
    // The user's choice of item 0..5.
    void ChooseItem(int Item);
    // The user left the element box with this text.
    void ElementEntered(const std::string& Text);
    // The user chose entry Index of the mass list.
    void ChooseMass(int Index);
    // The element box and the mass list show the projectile again.
    void ShowProjectile();

    QButtonGroup* IonGroup = nullptr;
    TElEdit* ElementOtherEdit = nullptr;
    QComboBox* ComboBox1 = nullptr;

Q_SIGNALS:
    // The projectile changed (element or mass).
    void Changed();

private:
    void FillMassList();
    void EnableOther();
    TElement& projectile_;
    int item_ = -1;
};

// Common frame: caption, object name, no OK or Cancel.
class TCalculatorForm : public TPMForm {
    Q_OBJECT
public:
    TCalculatorForm(QWidget* parent, const char* Caption, const char* Name);
};

class TConversionForm : public TCalculatorForm {
    Q_OBJECT
public:
    explicit TConversionForm(QWidget* parent = nullptr);
    ~TConversionForm() override;
    void Recalculate();
    void ElementEntered();
    void DensityEntered();

    std::unique_ptr<TElement> Element;
    TElEdit* ElementEdit = nullptr;
    TNumEdit* DensityEdit = nullptr;
    QLabel* RhoAtomValue = nullptr;
    QLabel* ThicknessLabel = nullptr;
    QLabel* ArealMassLabel = nullptr;
};

// Shared by the kinematics and cross-section dialogs: energy, angle, target
// element, isotopes and the incident ion.
class TScatteringForm : public TCalculatorForm {
    Q_OBJECT
public:
    TScatteringForm(QWidget* parent, const char* Caption, const char* Name);
    ~TScatteringForm() override;

    // Recalculates the rows (and what else a dialog shows).
    virtual void Recalculate() = 0;
    void TargetEntered();
    void IsotopesClicked(bool On);
    // What showing does: the ion item from the projectile, the isotopes
    // flag, a recalculation (also run when the menu opens a visible dialog).
    void Shown();

    std::unique_ptr<TElement> TargetElement;
    std::unique_ptr<TElement> Projectile;
    std::unique_ptr<TSetup> Setup;
    bool Isotopes = false;

    TNumEdit* EnergyNumEdit = nullptr;
    TNumEdit* AngleNumEdit = nullptr;
    TElEdit* TargetEdit = nullptr;
    QCheckBox* IsotopesCheck = nullptr;
    TIncidentIonBox* IonBox = nullptr;
    std::array<QLabel*, 11> ScatterLabel{}; // 1..10
    std::array<QLabel*, 11> RecoilLabel{};  // 1..10

protected:
    void showEvent(QShowEvent* event) override;
    // The ion or the target element changed.
    virtual void ReactantsChanged() {}
    // Builds the common fields and the rows group into the body.
    void BuildCommon(const char* RowsCaption, const char* ScatterHead, const char* RecoilHead);
    void ShowRows(const std::vector<std::string>& Scatter, const std::vector<std::string>& Recoil);
    void ShowFields();
    QWidget* commonBottom_ = nullptr; // where a dialog adds its own group
};

class TKinematikForm : public TScatteringForm {
    Q_OBJECT
public:
    explicit TKinematikForm(QWidget* parent = nullptr);
    ~TKinematikForm() override;
    void Recalculate() override;
    // Rereads the nuclear reactions of the catalogue for ion and target.
    void ReadReactions();

    std::vector<TCrSecData> ReactData;
    QComboBox* ReactComboBox = nullptr;
    QLabel* QValueLabel = nullptr;
    QLabel* EHeavyLabel = nullptr;
    QLabel* ELightLabel = nullptr;

protected:
    void ReactantsChanged() override { ReadReactions(); }
};

class TCrossSecForm : public TScatteringForm {
    Q_OBJECT
public:
    explicit TCrossSecForm(QWidget* parent = nullptr);
    ~TCrossSecForm() override;
    void Recalculate() override;

    // With the program's screening model (Calc); 0 where it cannot be
    // calculated (Calcroutines::ScreeningProblem).
    static double RBSRutherford(int32_t Z1, double M1, int32_t Z2, double M2, double E, double Theta);
    static double ERDRutherford(int32_t Z1, double M1, int32_t Z2, double M2, double E, double Phi);
    static double UniversalEMax(int32_t Z1, double M1, int32_t Z2, double M2);
};

class TCalculationStoppingForm : public TCalculatorForm {
    Q_OBJECT
public:
    explicit TCalculationStoppingForm(QWidget* parent = nullptr);
    ~TCalculationStoppingForm() override;
    void Recalculate();
    // Refills the layer list (keeping the selection when it still exists).
    void FillLayerList();
    void ElementEntered();
    // What showing does: the ion item, the layer list from its first entry, a
    // recalculation.
    void Shown();

    static double StoppingInElement(int32_t Z1, double M1, double E, int32_t Z2, const TCalc& Calc);
    static double StoppingInLayer(int32_t Z1, double M1, double E, const TTarget& Target, int Layer, const TCalc& Calc);
    // Each answers 0 and 0 and returns the cause where a calculation with
    // the options would not follow the particle (Calcroutines).
    static Calcroutines::TLossRefusal EnergyLossInLayer(int32_t Z1, double M1, double E, const TTarget& Target,
                                                        int Layer, const TCalc& Calc, double& EnergyLoss,
                                                        double& Variance);
    static Calcroutines::TLossRefusal EnergyLossInFoil(int32_t Z1, double M1, double E, const TTarget& Target,
                                                       const TCalc& Calc, double& EnergyLoss, double& Variance);

    std::unique_ptr<TElement> Element;
    std::unique_ptr<TElement> Projectile;
    double E0 = 0;

    TIncidentIonBox* IonBox = nullptr;
    TNumEdit* EnergyEdit = nullptr;
    TElEdit* ElementEdit = nullptr;
    QLabel* StoppingPowerLabel = nullptr;
    QComboBox* LayerCombo = nullptr;
    QLabel* StoppingPowerLabel2 = nullptr;
    QLabel* EnergyLossLabel = nullptr;
    QLabel* EnergyStraggLabel = nullptr;
    QComboBox* FoilWindowCombo = nullptr;
    QLabel* EnergyLossFoilLabel = nullptr;
    QLabel* StraggFoilLabel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

class TParticlesSrForm : public TCalculatorForm {
    Q_OBJECT
public:
    explicit TParticlesSrForm(QWidget* parent = nullptr);
    ~TParticlesSrForm() override;
    void Recalculate();
    // Rereads the predefined solid angles.
    void ReadSolidAngles();
    void AddClick();
    void DeleteClick();
    void UpdateClick();

    double ParticlesSr = 0;
    std::string SolidAngleComboOldText = "1";
    QComboBox* ChargeStateCombo = nullptr;
    TNumEdit* ChargeEdit = nullptr;
    QComboBox* SolidAngleCombo = nullptr;
    QPushButton* AddButton = nullptr;
    QPushButton* DeleteButton = nullptr;
    QPushButton* UpdateButton = nullptr;
    QLineEdit* ResultEdit = nullptr;

private:
    // The solid angle's text as a number (msr); an invalid text is reported
    // and replaced by the last valid one.
    double SolidAngle();
    std::vector<double> ListValues() const;
};

class TBetaForm : public TCalculatorForm {
    Q_OBJECT
public:
    explicit TBetaForm(QWidget* parent = nullptr);
    ~TBetaForm() override;
    void Recalculate();
    // Angles in radians.
    void SetAlphaTheta(double Alpha, double Theta);
    void UpdateClick();

    static double CalculateBeta(double Alpha, double Theta, int Geometry);

    double Beta = 0;
    QButtonGroup* GeometryGroup = nullptr;
    TNumEdit* AlphaEdit = nullptr;
    TNumEdit* ThetaEdit = nullptr;
    QLineEdit* BetaEdit = nullptr;
    QPushButton* UpdateButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    double alpha_ = 0, theta_ = 165 * Units::DegToRad;
};

extern TConversionForm* ConversionForm;
extern TKinematikForm* KinematikForm;
extern TCrossSecForm* CrossSecForm;
extern TCalculationStoppingForm* CalculationStoppingForm;
extern TParticlesSrForm* ParticlesSrForm;
extern TBetaForm* BetaForm;
