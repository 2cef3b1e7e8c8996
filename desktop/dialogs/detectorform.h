#pragma once
// The detector-type dialog "Detector Type": solid state (thickness of the
// active layer), time of flight (flight path, time resolution in ps) or
// electrostatic (Delta-E/E), and the energy sensitivity (unity or a table
// read from a file). Only the type choice and Cancel post a setup notice
// (16). Cancel restores type, thickness, TOF values, Delta-E/E ratio and
// sensitivity as they were when the dialog was shown.

#include "desktop/dialogs/setupdialogbase.h"

#include "physics/setup.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TNumEdit;

// Kinds of detector-sensitivity files (`Typ`), the entries of the open dialog.
enum : int32_t {
    SensitivityFileNative = 1, // native XML document
    SensitivityFileIDF = 2,    // IBA data format
    SensitivityFileText = 3,   // two-column text table
};

class TDetectorForm : public TSetupDialogBase {
    Q_OBJECT
public:
    explicit TDetectorForm(QWidget* parent = nullptr);
    ~TDetectorForm() override;

    void SetValues() override;
    // Choices as the user would make them.
    void ChooseDetectorType(int Item);
    void ChooseThicknessItem(int Item);
    void ChooseSensitivity(int Item);
    // Stores FileName as the sensitivity's file and reads it as a data file
    // or a text table (the SensitivityFile constants); any other Typ fails. A
    // failure leaves unity sensitivity without a file. True on success.
    bool ReadSensitivityFile(const std::string& FileName, int Typ);
    void SensitivityFileButtonClick();

    QButtonGroup* DetectorTypeGroup = nullptr;
    QGroupBox* SolidStateBox = nullptr;
    QButtonGroup* SSDThicknessGroup = nullptr;
    TNumEdit* SSDThicknessEdit = nullptr;
    QGroupBox* TOFBox = nullptr;
    TNumEdit* TOFLengthEdit = nullptr;
    TNumEdit* TOFResolutionEdit = nullptr;
    QGroupBox* ESDBox = nullptr;
    TNumEdit* ESDRatioEdit = nullptr;
    QButtonGroup* SensitivityGroup = nullptr;
    QLineEdit* SensitivityFileEdit = nullptr;
    QPushButton* SensitivityFileButton = nullptr;
    QLabel* SensitivityLabel = nullptr;

protected:
    void TakeSnapshot() override;
    void RestoreSnapshot() override;
    void Accepted() override;

private:
    void SetDetectorThickness(double D);
    void UnityUnlessFile();

    int OldDetectorType = 0;
    double OldSSD_D = 0;
    double OldTOF_Length = 0;
    double OldTOF_TimeResolution = 0;
    double OldESDRatio = 0;
    TSensitivity OldDetectorSensitivity;
    bool fromFile_ = false;
};

extern TDetectorForm* DetectorForm;
