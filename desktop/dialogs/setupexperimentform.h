#pragma once
// The experiment dialog "Setup: Experiment": incident ion, beam energy, the
// angles of incidence, exit and scattering (degrees, 2 decimals), particles
// times solid angle, the default energy calibration, the default detector
// resolution and the beam energy spread. Each field commits when it is left,
// checks its limit and posts a setup notice (0 a value, 1 projectile, 2
// scattering angle, 4 calibration). Cancel restores setup and projectile as
// they were when the dialog was shown and posts 65535. Its File menu reads
// and writes setup files.

#include "desktop/dialogs/setupdialogbase.h"

#include <memory>

class QButtonGroup;
class QComboBox;
class QLabel;
class QMenuBar;
class QPushButton;
class TElEdit;
class TElement;
class TNumEdit;
class TSetup;

class TSetupExperimentForm : public TSetupDialogBase {
    Q_OBJECT
public:
    explicit TSetupExperimentForm(QWidget* parent = nullptr);
    ~TSetupExperimentForm() override;

    void SetValues() override;
    // Hides the calibration and resolution dialogs and this one.
    void CloseForms();

    // Incident-ion items: 0 H, 1 D, 2 T, 3 He-3, 4 He-4, 5 Other.
    int IonItem() const;
    // Chooses an item as the user would.
    void ChooseIon(int Item);
    // Without the atom data a choice of projectile is refused naming them
    // (true), the dialog showing the projectile as it stays.
    bool RefusedWithoutAtomData();
    // Selects the item that fits the projectile's mass; when the item changes,
    // the choice runs as if the user had made it.
    void SelectIonForProjectile();
    // The mass list chose entry `Index` (0-based).
    void ChooseMass(int Index);

    // File menu.
    void SaveAsDefaultClick();
    void SaveSetupAsClick();
    void ReadSetupClick();
    bool ReadSetup(const std::string& FileName, int FilterIndex);

    TNumEdit* EnergyEdit = nullptr;
    TNumEdit* AlphaEdit = nullptr;
    TNumEdit* BetaEdit = nullptr;
    TNumEdit* ThetaEdit = nullptr;
    TNumEdit* OffsetEdit = nullptr;
    TNumEdit* EpChEdit = nullptr;
    TNumEdit* QuadEdit = nullptr;
    TNumEdit* NdOEdit = nullptr;
    TNumEdit* ResolutionEdit = nullptr;
    TNumEdit* ESpreadEdit = nullptr;
    QLabel* ResolutionLabel = nullptr;
    QPushButton* CalibrationButton = nullptr;
    QPushButton* ResolutionButton = nullptr;
    QPushButton* ESpreadButton = nullptr;
    QButtonGroup* IncIonRadioGroup = nullptr;
    TElEdit* ElementOtherEdit = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QMenuBar* Menu = nullptr;

protected:
    void TakeSnapshot() override;
    void RestoreSnapshot() override;
    std::string CheckValues() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void EnergyExit();
    void AlphaExit();
    void BetaExit();
    void ThetaExit();
    void OffsetExit();
    void EpChExit();
    void QuadExit();
    void NdOExit();
    void ResolutionExit();
    void ESpreadExit();
    void ElementOtherExit();
    void FillMassList();
    void SetIonItem(int Item);
    // The item that fits the projectile's mass and charge.
    int IonItemOfProjectile() const;

    std::unique_ptr<TSetup> OldSetup;
    std::unique_ptr<TElement> OldProjectile;
    bool filling_ = false;
};

extern TSetupExperimentForm* SetupExperimentForm;
