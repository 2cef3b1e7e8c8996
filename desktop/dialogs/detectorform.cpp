/*
 * Builds the detector-type dialog on TSetupDialogBase and keeps its controls in step with the
 * global Setup. Each handler writes Setup, then marks the document changed or posts the
 * detector-type notice, and then calls SetValues, which rebuilds every shown value and enabled
 * state from Setup. The solid-state thickness is stored in DetectorLayer as a layer thickness and
 * converted to and from µm with the material's atomic density. fromFile_ remembers a "From file"
 * choice made before any file is loaded. UnityUnlessFile, called from RestoreSnapshot and
 * Accepted, drops that choice when no file stands behind it.
 */
#include "desktop/dialogs/detectorform.h"

#include "datafiles/xml/idfio.h"
#include "desktop/dialogs/checkbutton.h"
#include "desktop/mainwindow/mainform.h"
#include "engine/modelcheck.h"
#include "engine/modelobjects.h"
#include "foundation/windowkit/filedialogs.h"
#include "foundation/globals.h"
#include "foundation/messagedlgx.h"
#include "foundation/umessages.h"
#include "foundation/windowkit/numedit.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

// Points at the first dialog made, and the destructor clears it only for that dialog.
TDetectorForm* DetectorForm = nullptr;

namespace {
// Button ids follow the order of items, starting at 0. For the type group this makes ids 0, 1 and
// 2 equal to the DetectorType values that SetValues checks.
QButtonGroup* Radios(QObject* owner, QLayout* layout, QWidget* parent, std::initializer_list<const char*> items)
{
    auto* group = new QButtonGroup(owner);
    int id = 0;
    for (const char* item : items) {
        auto* r = new QRadioButton(item, parent);
        group->addButton(r, id++);
        layout->addWidget(r);
    }
    return group;
}

// Atomic density of the detector material (atoms/cm^3).
double DetectorARho() { return Setup->DetectorLayer.ARho(); }
} // namespace

TDetectorForm::TDetectorForm(QWidget* parent) : TSetupDialogBase(parent, "Detector Type", "DetectorForm")
{
    setObjectName("DetectorForm");
    if (!DetectorForm)
        DetectorForm = this;
    auto* layout = new QVBoxLayout(Body());
    layout->addWidget(new QLabel("The information in this form is only necessary\n"
                                 "if you have a special detector,  such as a thin\n"
                                 "detector or a time-of-flight detector.",
                                 Body()));

    auto* typeBox = new QGroupBox("Detector type", Body());
    auto* typeLayout = new QHBoxLayout(typeBox);
    DetectorTypeGroup = Radios(this, typeLayout, typeBox, {"Solid state", "TOF", "Electrostatic"});
    layout->addWidget(typeBox);

    SolidStateBox = new QGroupBox("Solid state detector", Body());
    auto* ssd = new QGridLayout(SolidStateBox);
    ssd->addWidget(new QLabel("Material: Si", SolidStateBox), 0, 0, 1, 2);
    auto* thicknessBox = new QGroupBox(QString::fromUtf8("Detector thickness [µm]"), SolidStateBox);
    auto* thicknessLayout = new QGridLayout(thicknessBox);
    // Id 0 means infinite thickness. Id 1 means the finite value typed into the edit beside the
    // unlabelled button.
    SSDThicknessGroup = new QButtonGroup(this);
    auto* infinity = new QRadioButton("Infinity", thicknessBox);
    auto* finite = new QRadioButton("", thicknessBox);
    SSDThicknessGroup->addButton(infinity, 0);
    SSDThicknessGroup->addButton(finite, 1);
    SSDThicknessEdit = new TNumEdit(thicknessBox);
    SSDThicknessEdit->setObjectName("SSDThicknessEdit");
    thicknessLayout->addWidget(infinity, 0, 0, 1, 2);
    thicknessLayout->addWidget(finite, 1, 0);
    thicknessLayout->addWidget(SSDThicknessEdit, 1, 1);
    ssd->addWidget(thicknessBox, 1, 0, 1, 2);
    layout->addWidget(SolidStateBox);

    TOFBox = new QGroupBox("Time-of-flight detector", Body());
    auto* tof = new QGridLayout(TOFBox);
    TOFLengthEdit = new TNumEdit(TOFBox);
    TOFLengthEdit->setObjectName("TOFLengthEdit");
    TOFResolutionEdit = new TNumEdit(TOFBox);
    TOFResolutionEdit->setObjectName("TOFResolutionEdit");
    tof->addWidget(new QLabel("Free flight path [m]", TOFBox), 0, 0);
    tof->addWidget(TOFLengthEdit, 0, 1);
    tof->addWidget(new QLabel("Time resolution [ps]", TOFBox), 1, 0);
    tof->addWidget(TOFResolutionEdit, 1, 1);
    layout->addWidget(TOFBox);

    ESDBox = new QGroupBox("Electrostatic detector", Body());
    auto* esd = new QGridLayout(ESDBox);
    ESDRatioEdit = new TNumEdit(ESDBox);
    ESDRatioEdit->setObjectName("ESDRatioEdit");
    esd->addWidget(new QLabel("Delta-E/E", ESDBox), 0, 0);
    esd->addWidget(ESDRatioEdit, 0, 1);
    layout->addWidget(ESDBox);

    auto* sensBox = new QGroupBox("Detector sensitivity", Body());
    auto* sens = new QGridLayout(sensBox);
    SensitivityGroup = new QButtonGroup(this);
    const char* sensItems[] = {"Unity", "From file"};
    for (int i = 0; i < 2; ++i) {
        auto* r = new QRadioButton(sensItems[i], sensBox);
        SensitivityGroup->addButton(r, i);
        sens->addWidget(r, i, 0);
    }
    SensitivityFileEdit = new QLineEdit(sensBox);
    SensitivityFileEdit->setObjectName("SensitivityFileEdit");
    SensitivityFileEdit->setReadOnly(true);
    SensitivityFileButton = new QPushButton("...", sensBox);
    SensitivityFileButton->setObjectName("SensitivityFileButton");
    SensitivityLabel = new QLabel(sensBox);
    sens->addWidget(SensitivityFileEdit, 2, 0);
    sens->addWidget(SensitivityFileButton, 2, 1);
    sens->addWidget(SensitivityLabel, 3, 0, 1, 2);
    layout->addWidget(sensBox);
    // Starts on Unity until SetValues shows the real state.
    CheckButton(SensitivityGroup, 0);
    AddButtons(layout);

    connect(DetectorTypeGroup, &QButtonGroup::idClicked, this, &TDetectorForm::ChooseDetectorType);
    connect(SSDThicknessGroup, &QButtonGroup::idClicked, this, &TDetectorForm::ChooseThicknessItem);
    connect(SensitivityGroup, &QButtonGroup::idClicked, this, &TDetectorForm::ChooseSensitivity);
    connect(SensitivityFileButton, &QPushButton::clicked, this, &TDetectorForm::SensitivityFileButtonClick);
    // The edit is in µm and is converted with the atomic density, D = µm × 1e-19 × ARho. For
    // example, 100 µm with ARho 5e22 gives 100 × 1e-19 × 5e22 = 5e5.
    connect(SSDThicknessEdit, &TNumEdit::Exit, this, [this] {
        SetDetectorThickness(SSDThicknessEdit->GetNumber() * 1e-19 * DetectorARho());
        SetValues();
    });
    connect(TOFLengthEdit, &TNumEdit::Exit, this, [this] {
        Setup->TOFLength = TOFLengthEdit->GetNumber();
        DataSaved.ModelEdited();
        SetValues();
    });
    connect(TOFResolutionEdit, &TNumEdit::Exit, this, [this] {
        const double ps = TOFResolutionEdit->GetNumber();
        // The value is checked in seconds. A rejected value is reported and changes nothing, and
        // SetValues then puts the stored value back into the edit.
        if (Modelcheck::ElectronicsTimeAllowed(ps * 1e-12)) {
            Setup->TOFTimeResolution.SetFWHM(ps * 1e-12);
            DataSaved.ModelEdited();
        } else {
            MessageDlgX->ShowInputError("The time resolution must be in the range 0 to " +
                                        Modelcheck::LimitText(Modelcheck::MaxElectronicsTime * 1e12) + " ps, not " +
                                        Modelcheck::ValueText(ps));
        }
        SetValues();
    });
    connect(ESDRatioEdit, &TNumEdit::Exit, this, [this] {
        Setup->ESDRatio = ESDRatioEdit->GetNumber();
        DataSaved.ModelEdited();
        SetValues();
    });
}

TDetectorForm::~TDetectorForm()
{
    if (DetectorForm == this)
        DetectorForm = nullptr;
}

// x1 follows x0 so the layer's end matches its thickness. An infinite D makes x1 infinite as well.
void TDetectorForm::SetDetectorThickness(double D)
{
    TLayer& l = Setup->DetectorLayer;
    l.D = D;
    l.x1 = l.x0 + D;
    // The document changed; the detector layer posts no notice of its own.
    DataSaved.ModelEdited();
}

void TDetectorForm::ChooseDetectorType(int Item)
{
    Setup->DetectorType = Item;
    Umessages::SendMessageSetupChange(scDetectorType);
    SetValues();
}

// Choosing Infinity sets D to infinity. Choosing the finite item keeps a finite thickness that is
// already there and replaces only an infinite one. ARho × 1e-17 equals 100 µm by the same
// conversion as the edit.
void TDetectorForm::ChooseThicknessItem(int Item)
{
    if (Item == 0)
        SetDetectorThickness(std::numeric_limits<double>::infinity());
    else if (std::isinf(Setup->DetectorLayer.D))
        SetDetectorThickness(DetectorARho() * 1e-17); // 100 µm
    SetValues();
}

void TDetectorForm::ChooseSensitivity(int Item)
{
    // Picking From file only records the choice, and the current data stay until a file is read.
    // Picking Unity drops any table and file name at once.
    fromFile_ = Item == 1;
    if (Item == 0) {
        Setup->DetectorSensitivity.Reset();
        DataSaved.ModelEdited();
    }
    SetValues();
}

bool TDetectorForm::ReadSensitivityFile(const std::string& FileName, int Typ)
{
    TSensitivity& s = Setup->DetectorSensitivity;
    // The document is marked unsaved before reading, because the file name is replaced even when
    // the read fails.
    DataSaved = false;
    s.FileName = FileName;
    SensitivityFileEdit->setText(QString::fromStdString(FileName));
    bool ok = false;
    try {
        // Native and IDF files share the IDF reader. For any other Typ, ok stays false and the
        // table is reset.
        if (Typ == SensitivityFileNative || Typ == SensitivityFileIDF)
            ok = Idfio::ReadIDFSensitivityFile(FileName, s);
        else if (Typ == SensitivityFileText)
            ok = s.ReadData(FileName);
    } catch (const std::exception& e) {
        MessageDlgX->ShowError("Unable to read file", "Unable to read file " + FileName + ".\r\n" + e.what());
        ok = false;
    }
    if (ok) {
        s.FileName = FileName;
        fromFile_ = true;
    } else {
        // On failure the reset also drops the name stored above. fromFile_ keeps its value, so
        // From file can stay checked with an empty name.
        s.Reset();
    }
    return ok;
}

void TDetectorForm::SensitivityFileButtonClick()
{
    // entry starts at the native filter and is then used as Typ. The filter order therefore has to
    // match the SensitivityFile constants.
    int entry = SensitivityFileNative;
    const QString name =
        Filedialogs::GetOpenFileName(this,
                                     "TARVEX data files (*.xtvd)|*.xtvd|IBA data format files "
                                     "(*.xml; *.idf)|*.xml;*.idf|Data files (*.dat; *.txt)|*.dat;*.txt",
                                     entry);
    // Nothing is read for an empty name, but SetValues still redraws the dialog.
    if (!name.isEmpty())
        ReadSensitivityFile(name.toStdString(), entry);
    SetValues();
}

void TDetectorForm::SetValues()
{
    const int type = Setup->DetectorType;
    CheckButton(DetectorTypeGroup, type);
    SolidStateBox->setEnabled(type == 0);
    TOFBox->setEnabled(type == 1);
    ESDBox->setEnabled(type == 2);

    const bool thick = Setup->IsThickDetector();
    CheckButton(SSDThicknessGroup, thick ? 0 : 1);
    const double arho = DetectorARho();
    const double D = Setup->DetectorLayer.D;
    // Shows µm by reversing the input conversion, D × 1e19 / ARho. When ARho ≤ 0.001 it shows 0
    // instead of dividing by a tiny density.
    SSDThicknessEdit->SetNumber(3, arho <= 0.001 ? 0 : D * 1e19 / arho);
    SSDThicknessEdit->setEnabled(type == 0 && !thick);

    TOFLengthEdit->SetNumber(3, Setup->TOFLength);
    TOFResolutionEdit->SetNumber(3, Setup->TOFTimeResolution.FWHM() * 1e12);
    ESDRatioEdit->SetNumber(5, Setup->ESDRatio);

    const TSensitivity& s = Setup->DetectorSensitivity;
    // From file stays checked when it was picked or when a file name is set. Choosing it before
    // opening a file therefore does not snap back to Unity.
    const bool file = fromFile_ || !s.FileName.empty();
    CheckButton(SensitivityGroup, file ? 1 : 0);
    SensitivityFileEdit->setText(QString::fromStdString(s.FileName));
    // The point count is shown even for unity sensitivity; the label is only disabled then.
    SensitivityLabel->setText("File contains " + QString::number(s.NumPoints()) + " data points");
    SensitivityFileEdit->setEnabled(file);
    SensitivityFileButton->setEnabled(file);
    SensitivityLabel->setEnabled(file);
}

// A From file choice without a file behind it falls back to Unity, so the dialog matches Setup
// when it is next shown.
void TDetectorForm::UnityUnlessFile()
{
    if (Setup->DetectorSensitivity.FileName.empty()) {
        fromFile_ = false;
        CheckButton(SensitivityGroup, 0);
    }
}

void TDetectorForm::TakeSnapshot()
{
    OldDetectorType = Setup->DetectorType;
    // D is saved raw, not in µm, so restoring it through SetDetectorThickness brings back an
    // infinite thickness exactly.
    OldSSD_D = Setup->DetectorLayer.D;
    OldTOF_Length = Setup->TOFLength;
    OldTOF_TimeResolution = Setup->TOFTimeResolution.FWHM();
    OldESDRatio = Setup->ESDRatio;
    OldDetectorSensitivity.SetEqual(Setup->DetectorSensitivity);
}

void TDetectorForm::RestoreSnapshot()
{
    Setup->DetectorType = OldDetectorType;
    SetDetectorThickness(OldSSD_D);
    Setup->TOFLength = OldTOF_Length;
    Setup->TOFTimeResolution.SetFWHM(OldTOF_TimeResolution);
    Setup->ESDRatio = OldESDRatio;
    Setup->DetectorSensitivity.SetEqual(OldDetectorSensitivity);
    // One detector-type notice covers all the restored values. Restoring the thickness also marks
    // the document changed.
    Umessages::SendMessageSetupChange(scDetectorType);
    UnityUnlessFile();
}

// OK applies the same fallback as Cancel, because picking From file alone leaves Setup unchanged.
void TDetectorForm::Accepted() { UnityUnlessFile(); }
