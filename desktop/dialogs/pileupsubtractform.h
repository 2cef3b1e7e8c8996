#pragma once
// The dialog "Subtraction of Pile-up": the pile-up of the measured spectrum
// calculated from it and subtracted from it. It edits the live setup's real
// and live time, pulse rise time (accurate model) or fudge time (fast model),
// the pile-up rejector and the number of iterations; each change posts setup
// notice 8. "Calculate pile-up" and "Subtract pile-up" post the pile-up
// notice (1, 2); the main window does the work. "&Cancel" restores the seven
// values as they were when the dialog was shown.

#include "desktop/dialogs/pileupfields.h"
#include "desktop/dialogs/setupdialogbase.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;
class TNumEdit;

class TPileupSubtractForm : public TSetupDialogBase {
    Q_OBJECT
public:
    explicit TPileupSubtractForm(QWidget* parent = nullptr);
    ~TPileupSubtractForm() override;

    void SetValues() override;

    TNumEdit* RealTimeEdit = nullptr;
    TNumEdit* LiveTimeEdit = nullptr;
    QLabel* RiseTimeLabel = nullptr;
    TNumEdit* RiseTimeEdit = nullptr;
    QGroupBox* PUROnBox = nullptr;
    QButtonGroup* PUROnRadioGroup = nullptr;
    QLabel* PURTimeLabel = nullptr;
    TNumEdit* PURTimeEdit = nullptr;
    TNumEdit* NumIterationsEdit = nullptr;
    QPushButton* CalculateButton = nullptr;
    QPushButton* SubtractButton = nullptr;

protected:
    void TakeSnapshot() override;
    void RestoreSnapshot() override;

private:
    Pileupfields::TSnapshot old_;
    int OldNumIterations = 1;
};

extern TPileupSubtractForm* PileupSubtractForm;
