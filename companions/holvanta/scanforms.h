#pragma once
// The dialogs that set up one of Holvanta's calculations: over depth
// (TDepthForm), over incident angle (TAngleForm), over incident energy
// (TEnergyForm) and over both (TAngleEnergyForm).
//
// Boxes that show Tarvex's energy or angles read and write them through
// Setup at once, as each box is left; the other boxes keep the dialog's own
// values for the whole run. Showing takes a snapshot of Tarvex's energy and
// angles (SaveInitial) that "&Cancel" (and closing the window) puts back
// (RestoreInitial). A failed call to Tarvex shows its text; the dialog stays
// usable.
//
//   form.Setup = tarvex;           // before each showing
//   form.SetGeometry(geometry);
//   if (form.exec() == QDialog::Accepted) { scan over form.AlphaMin ... form.Geometry() }

#include "foundation/windowkit/pmform.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QButtonGroup;
class QFormLayout;
class QPushButton;
class QRadioButton;
class TNumEdit;
class TTarvexClient;

namespace Holvanta {

// What the four dialogs share: the snapshot, the geometry choice and the
// buttons.
class TScanForm : public TPMForm {
    Q_OBJECT
public:
    ~TScanForm() override;

    // Writes E0, Alpha0, Beta0 back to Tarvex's Energy, Alpha and Beta.
    void RestoreInitial();
    // Reads Tarvex's Energy, Alpha and Beta into E0, Alpha0, Beta0.
    void SaveInitial();
    // Shows the values.
    virtual void SetValues() = 0;

    // The geometry chosen: 0 IBM, 1 Cornell, 2 General (where offered).
    int Geometry() const;
    // Selects a geometry; a value beyond the choices selects the last.
    void SetGeometry(int Value);

    double E0 = 0;
    double Alpha0 = 0;
    double Beta0 = 0;
    // Tarvex's Setup (not owned).
    TTarvexClient* Setup = nullptr;

    QFormLayout* Fields;
    std::vector<QRadioButton*> GeometryButtons;
    QPushButton* CalculateButton;
    QPushButton* CancelButton;

public Q_SLOTS:
    // Cancel: puts back Tarvex's values, then closes.
    void reject() override;

protected:
    // Caption; the geometry choices offered ("IBM", "Cornell"[, "General"]).
    TScanForm(const char* Caption, int GeometryChoices, QWidget* parent);

    // A box in the next row of the fields.
    TNumEdit* AddField(const QString& Label, const char* Name);
    // Leaving the box writes its number through Put, then shows the values.
    void WritesTarvex(TNumEdit* Edit, void (TTarvexClient::*Put)(double));
    // Runs a call to Tarvex; a failure shows its text. False when it failed.
    bool CallTarvex(const std::function<void()>& Call);
    // Tarvex's incident and exit angle in their boxes: the exit-angle box is
    // disabled for IBM and Cornell and shows the angle Tarvex sets for them.
    void ShowAngles(TNumEdit* AlphaEdit, TNumEdit* BetaEdit);
    // Takes a box's number into Value and shows it with Decimals.
    static void Store(TNumEdit* Edit, double& Value, int Decimals);
    // Rounds a step-count box to an integer and returns it.
    static int32_t StepCount(TNumEdit* Edit);

    // Connects a box's exit (ignored while the dialog closes).
    void OnExit(TNumEdit* Edit, std::function<void()> Handler);

    void showEvent(QShowEvent* event) override;

private:
    void Calculate();

    QButtonGroup* geometry_;
    bool initialSaved_ = false;
    bool closing_ = false;
};

class TDepthForm : public TScanForm {
    Q_OBJECT
public:
    explicit TDepthForm(QWidget* parent = nullptr);
    void SetValues() override;

    TNumEdit* EnergyEdit;
    TNumEdit* AlphaEdit;
    TNumEdit* BetaEdit;
};

class TAngleForm : public TScanForm {
    Q_OBJECT
public:
    explicit TAngleForm(QWidget* parent = nullptr);
    void SetValues() override;

    double D = 0;
    double AlphaMin = 0;
    double AlphaMax = 90;
    int32_t AlphaStep = 20;

    TNumEdit* EnergyEdit;
    TNumEdit* AlphaMinEdit;
    TNumEdit* AlphaMaxEdit;
    TNumEdit* AlphaStepEdit;
    TNumEdit* DEdit;
};

class TEnergyForm : public TScanForm {
    Q_OBJECT
public:
    explicit TEnergyForm(QWidget* parent = nullptr);
    void SetValues() override;

    double D = 0;
    double EMin = 500;
    double EMax = 5000;
    int32_t EStep = 20;

    TNumEdit* EMinEdit;
    TNumEdit* EMaxEdit;
    TNumEdit* EStepEdit;
    TNumEdit* AlphaEdit;
    TNumEdit* BetaEdit;
    TNumEdit* DEdit;
};

class TAngleEnergyForm : public TScanForm {
    Q_OBJECT
public:
    explicit TAngleEnergyForm(QWidget* parent = nullptr);
    void SetValues() override;

    double D = 0;
    double EMin = 500;
    double EMax = 5000;
    int32_t EStep = 19;
    double AlphaMin = 0;
    double AlphaMax = 90;
    int32_t AlphaStep = 31;

    TNumEdit* EMinEdit;
    TNumEdit* EMaxEdit;
    TNumEdit* EStepEdit;
    TNumEdit* AlphaMinEdit;
    TNumEdit* AlphaMaxEdit;
    TNumEdit* AlphaStepEdit;
    TNumEdit* DEdit;
};

} // namespace Holvanta
