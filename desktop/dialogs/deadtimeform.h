#pragma once
// The live-time dialog "Live Time and Pile-up": live-time correction with
// real and live time, pile-up with the pulse rise time (accurate model) or
// the fudge time (fast model), the pile-up rejector and its pair-resolution
// time. Every change posts setup notice 8 and nothing else; the main
// window's answer (SetValues) refreshes the values and the enabled states.
// Cancel restores the eight values as they were when the dialog was shown.

#include "desktop/dialogs/pileupfields.h"
#include "desktop/dialogs/setupdialogbase.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class TNumEdit;

class TDeadTimeForm : public TSetupDialogBase {
    Q_OBJECT
public:
    explicit TDeadTimeForm(QWidget* parent = nullptr);
    ~TDeadTimeForm() override;

    void SetValues() override;

    QCheckBox* DeadTimeCheck = nullptr;
    QLabel* RealTimeLabel = nullptr;
    TNumEdit* RealTimeEdit = nullptr;
    QLabel* LiveTimeLabel = nullptr;
    TNumEdit* LiveTimeEdit = nullptr;
    QCheckBox* PileUpCheck = nullptr;
    QLabel* RiseTimeLabel = nullptr;
    TNumEdit* RiseTimeEdit = nullptr;
    QGroupBox* PUROnBox = nullptr;
    QButtonGroup* PUROnRadioGroup = nullptr;
    QLabel* PURTimeLabel = nullptr;
    TNumEdit* PURTimeEdit = nullptr;

protected:
    void TakeSnapshot() override;
    void RestoreSnapshot() override;

private:
    bool OldCalculateliveTimeCorrection = false;
    bool OldCalculatePileup = false;
    Pileupfields::TSnapshot old_;
};

extern TDeadTimeForm* DeadTimeForm;
