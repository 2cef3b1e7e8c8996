/*
 * Edits the live experimental setup and projectile directly, with no working copy. Each edit box's
 * Exit handler checks the typed value, writes it when it is allowed and differs, rewrites every
 * control through SetValues and posts a setup-change notice only when the stored value actually
 * changed. The ion buttons, the element box and the mass list set the projectile in two steps: the
 * element first, then the mass of one of its isotopes. The calibration, resolution and spread
 * dialogs open as sub-dialogs of this one. Showing the dialog snapshots Setup and Projectile, and
 * Cancel restores them; the File menu writes and reads setup files.
 */
#include "desktop/dialogs/setupexperimentform.h"

#include "desktop/dialogs/finitefield.h"

#include "datafiles/legacy/simio.h"
#include "datafiles/xml/idfio.h"
#include "desktop/dialogs/calibrationform.h"
#include "desktop/dialogs/espreadform.h"
#include "desktop/dialogs/resolutionform.h"
#include "desktop/mainwindow/busyguard.h"
#include "engine/modelobjects.h"
#include "foundation/globals.h"
#include "foundation/messagedlgx.h"
#include "foundation/safesave.h"
#include "foundation/tpath.h"
#include "foundation/umessages.h"
#include "foundation/units.h"
#include "foundation/windowkit/filedialogs.h"
#include "foundation/windowkit/numedit.h"
#include "physics/element.h"
#include "physics/isotope.h"
#include "physics/setup.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

// Set by the first form constructed and cleared by the destructor only when it still points at
// that form.
TSetupExperimentForm* SetupExperimentForm = nullptr;

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kMaxAlpha = 1.5706217938696971; // 89.99 degrees
constexpr double kMinTheta = 0.00017453278;      // 0.01 degree

// Mass of isotope i of the projectile, 0 when it has none.
double IsotopeMass(const TElement& E, int i)
{
    // Isotope indices start at 1: index 0, one past NumIsotopes or an empty slot gives 0, and
    // callers test for m > 0, so the projectile's mass is then left as it was.
    if (i < 1 || i > E.NumIsotopes || !E.Isotope[size_t(i)])
        return 0;
    return E.Isotope[size_t(i)]->M();
}
} // namespace

// The two snapshot objects are made once here and overwritten through SetEqual at each showing.
TSetupExperimentForm::TSetupExperimentForm(QWidget* parent)
    : TSetupDialogBase(parent, "Setup: Experiment", "SetupExperimentForm"), OldSetup(std::make_unique<TSetup>()),
      OldProjectile(std::make_unique<TElement>())
{
    setObjectName("SetupExperimentForm");
    if (!SetupExperimentForm)
        SetupExperimentForm = this;

    auto* layout = new QVBoxLayout(Body());
    Menu = new QMenuBar(Body());
    layout->setMenuBar(Menu);
    QMenu* file = Menu->addMenu("&File");
    connect(file->addAction("Save as &default"), &QAction::triggered, this, &TSetupExperimentForm::SaveAsDefaultClick);
    connect(file->addAction("&Save setup as..."), &QAction::triggered, this, &TSetupExperimentForm::SaveSetupAsClick);
    connect(file->addAction("&Read setup..."), &QAction::triggered, this, &TSetupExperimentForm::ReadSetupClick);

    // Incident ion.
    auto* ionBox = new QGroupBox("Incident ion", Body());
    auto* ionLayout = new QGridLayout(ionBox);
    // Button ids 0 to 5 are the item numbers that IonItem, SetIonItem and ChooseIon use, and 5 is
    // "Other". Row i / 3 and column i % 3 put the six buttons in two rows of three; for example
    // item 4 lands at row 1, column 1. The element box and the mass list take row 2.
    IncIonRadioGroup = new QButtonGroup(this);
    const QString ions[] = {"H", "D", "T", QString::fromUtf8("³He"), QString::fromUtf8("⁴He"), "Other"};
    for (int i = 0; i < 6; ++i) {
        auto* r = new QRadioButton(ions[i], ionBox);
        IncIonRadioGroup->addButton(r, i);
        ionLayout->addWidget(r, i / 3, i % 3);
    }
    ElementOtherEdit = new TElEdit(ionBox);
    ElementOtherEdit->setObjectName("ElementOtherEdit");
    ElementOtherEdit->setMaximumWidth(60);
    ComboBox1 = new QComboBox(ionBox);
    ComboBox1->setObjectName("ComboBox1");
    ionLayout->addWidget(ElementOtherEdit, 2, 0);
    ionLayout->addWidget(ComboBox1, 2, 1);
    layout->addWidget(ionBox);

    auto* grid = new QGridLayout;
    int row = 0;
    // Takes row by reference: each call puts its label and edit on the current row and then
    // advances it. A button added straight after a call therefore uses row - 1 to sit beside that
    // field. The optional label pointer returns the label that SetValues enables and disables.
    auto field = [&](const QString& caption, const char* name, QLabel** label = nullptr) {
        auto* l = new QLabel(caption, Body());
        auto* e = new TNumEdit(Body());
        e->setObjectName(name);
        grid->addWidget(l, row, 0);
        grid->addWidget(e, row, 1);
        if (label)
            *label = l;
        ++row;
        return e;
    };
    EnergyEdit = field("Energy (keV)", "EnergyEdit");
    AlphaEdit = field(QString::fromUtf8("Incident angle α (deg)"), "AlphaEdit");
    BetaEdit = field(QString::fromUtf8("Exit angle β (deg)"), "BetaEdit");
    ThetaEdit = field(QString::fromUtf8("Scattering angle θ (deg)"), "ThetaEdit");
    NdOEdit = field("Particles * sr", "NdOEdit");
    OffsetEdit = field("Calibration offset (keV)", "OffsetEdit");
    CalibrationButton = new QPushButton("...", Body());
    CalibrationButton->setObjectName("CalibrationButton");
    CalibrationButton->setToolTip("Energy calibrations for different ion species");
    grid->addWidget(CalibrationButton, row - 1, 2);
    EpChEdit = field("Energy per channel (keV/ch)", "EpChEdit");
    QuadEdit = field(QString::fromUtf8("Quadratic term (keV/ch²)"), "QuadEdit");
    ResolutionEdit = field("Detector resolution (keV)", "ResolutionEdit", &ResolutionLabel);
    ResolutionButton = new QPushButton("...", Body());
    ResolutionButton->setObjectName("ResolutionButton");
    ResolutionButton->setToolTip("Detector resolutions for different ion species");
    grid->addWidget(ResolutionButton, row - 1, 2);
    ESpreadEdit = field("Energy spread of incident\nbeam (keV FWHM)", "ESpreadEdit");
    ESpreadButton = new QPushButton("...", Body());
    ESpreadButton->setObjectName("ESpreadButton");
    ESpreadButton->setToolTip("Energy spread of the incident beam");
    grid->addWidget(ESpreadButton, row - 1, 2);
    layout->addLayout(grid);
    AddButtons(layout);

    connect(EnergyEdit, &TNumEdit::Exit, this, &TSetupExperimentForm::EnergyExit);
    connect(AlphaEdit, &TNumEdit::Exit, this, &TSetupExperimentForm::AlphaExit);
    connect(BetaEdit, &TNumEdit::Exit, this, &TSetupExperimentForm::BetaExit);
    connect(ThetaEdit, &TNumEdit::Exit, this, &TSetupExperimentForm::ThetaExit);
    connect(OffsetEdit, &TNumEdit::Exit, this, &TSetupExperimentForm::OffsetExit);
    connect(EpChEdit, &TNumEdit::Exit, this, &TSetupExperimentForm::EpChExit);
    connect(QuadEdit, &TNumEdit::Exit, this, &TSetupExperimentForm::QuadExit);
    connect(NdOEdit, &TNumEdit::Exit, this, &TSetupExperimentForm::NdOExit);
    connect(ResolutionEdit, &TNumEdit::Exit, this, &TSetupExperimentForm::ResolutionExit);
    connect(ESpreadEdit, &TNumEdit::Exit, this, &TSetupExperimentForm::ESpreadExit);
    connect(ElementOtherEdit, &TElEdit::Exit, this, &TSetupExperimentForm::ElementOtherExit);
    // idClicked passes the button id, which is the item number ChooseIon expects.
    connect(IncIonRadioGroup, &QButtonGroup::idClicked, this, &TSetupExperimentForm::ChooseIon);
    // activated is emitted only for a choice the user makes, not for setCurrentIndex; ChooseMass
    // also ignores calls while FillMassList is refilling the list.
    connect(ComboBox1, &QComboBox::activated, this, &TSetupExperimentForm::ChooseMass);
    // Each sub-dialog may be absent, so its global pointer is tested first. ShowForm(this) makes
    // it modal, and this dialog's OK or Cancel then runs the sub-dialog's OK or Cancel first.
    connect(CalibrationButton, &QPushButton::clicked, this, [this] {
        if (CalibrationForm)
            CalibrationForm->ShowForm(this);
    });
    connect(ResolutionButton, &QPushButton::clicked, this, [this] {
        if (ResolutionForm)
            ResolutionForm->ShowForm(this);
    });
    connect(ESpreadButton, &QPushButton::clicked, this, [this] {
        if (ESpreadForm)
            ESpreadForm->ShowForm(this);
    });
    // A click on the disabled spread field opens the spread dialog; disabled
    // widgets pass their mouse presses to the parent.
    Body()->installEventFilter(this);
}

TSetupExperimentForm::~TSetupExperimentForm()
{
    if (SetupExperimentForm == this)
        SetupExperimentForm = nullptr;
}

bool TSetupExperimentForm::eventFilter(QObject* watched, QEvent* event)
{
    // Acts only while the spread box is disabled, because an enabled box takes its own presses.
    // The press position is in Body's coordinates, the same frame as the geometry of ESpreadEdit,
    // a child of Body. Returning true consumes the press.
    if (watched == Body() && event->type() == QEvent::MouseButtonPress && !ESpreadEdit->isEnabled()) {
        const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (ESpreadEdit->geometry().contains(p) && ESpreadForm) {
            ESpreadForm->ShowForm(this);
            return true;
        }
    }
    return TSetupDialogBase::eventFilter(watched, event);
}

// --- refresh ---

void TSetupExperimentForm::SetValues()
{
    // The model holds angles in radians and the boxes show degrees; energies show 3 decimals,
    // angles 2, and the slope and quadratic term 5.
    EnergyEdit->SetNumber(3, Setup->E0);
    AlphaEdit->SetNumber(2, Setup->Alpha() * Units::RadToDeg);
    BetaEdit->SetNumber(2, Setup->Beta() * Units::RadToDeg);
    ThetaEdit->SetNumber(2, Setup->Theta() * Units::RadToDeg);
    OffsetEdit->SetNumber(3, Setup->Calibration.b());
    EpChEdit->SetNumber(5, Setup->Calibration.a());
    QuadEdit->SetNumber(5, Setup->Calibration.c());
    NdOEdit->SetNumber(3, Setup->NdO);
    ResolutionEdit->SetNumber(3, Setup->SSDEnergyResolution.FWHM());
    // Shows the lower and upper sigma added and converted with SigmaToHWHM. ESpreadExit stores a
    // typed v as two equal halves, v * 0.5 * HWHMToSigma, so a symmetric spread shows the same v
    // again.
    ESpreadEdit->SetNumber(3, (Setup->BeamSpread.slow + Setup->BeamSpread.sup) * Units::SigmaToHWHM);

    // Resolution editing only for detector type 0. The spread box is editable when there is no
    // spread dialog or when that dialog reports a Gaussian shape; otherwise a click on the
    // disabled box opens the dialog through eventFilter.
    const bool solidState = Setup->DetectorType == 0;
    ResolutionLabel->setEnabled(solidState);
    ResolutionEdit->setEnabled(solidState);
    ResolutionButton->setEnabled(solidState);
    ESpreadEdit->setEnabled(!ESpreadForm || ESpreadForm->GaussianShape());

    const bool other = IonItem() == 5;
    ElementOtherEdit->setEnabled(other);
    ComboBox1->setEnabled(other);
    // The box shows the projectile's name for every item, including items 0 to 4, where it is
    // disabled.
    ElementOtherEdit->setText(QString::fromStdString(Projectile->Name));
}

// The spread dialog is not hidden here by name; hiding this dialog hides any visible sub-dialog
// through the base class, keeping what it committed.
void TSetupExperimentForm::CloseForms()
{
    // The calibration and resolution dialogs close with this one.
    if (CalibrationForm)
        CalibrationForm->hide();
    if (ResolutionForm)
        ResolutionForm->hide();
    hide();
}

// --- numeric fields ---

void TSetupExperimentForm::EnergyExit()
{
    // A value out of its limits is refused and the previous one stays.
    const double before = Setup->E0;
    // SetValues then rewrites the box in every case, so a refused entry shows the kept value
    // again; the notice compares the stored value with the one before.
    const double v = EnergyEdit->GetNumber();
    if (RefuseInfinite(v, "incident energy")) {
        // the previous value stays
    } else if (!(v >= Modelcheck::MinBeamEnergy && v <= Modelcheck::MaxBeamEnergy))
        MessageDlgX->ShowInputError("The incident energy must be in the range " + Modelcheck::BeamEnergyLimits() +
                                    ", not " + Modelcheck::ValueText(v));
    else
        Setup->E0 = v;
    SetValues();
    if (Setup->E0 != before)
        Umessages::SendMessageSetupChange(ncValue);
}

void TSetupExperimentForm::AlphaExit()
{
    // The angle as shown (in degrees) again: nothing changes.
    const double before = Setup->Alpha();
    // Retyping the value as shown posts nothing. For example, 95° is clamped to kMaxAlpha and -5°
    // to 0; unlike the exit angle, the clamped value is stored after the message.
    if (AlphaEdit->GetNumber() == before * Units::RadToDeg)
        return;
    double v = AlphaEdit->GetNumber() * Units::DegToRad;
    if (v < 0 || v > kMaxAlpha) {
        MessageDlgX->ShowInputError(
            QString::fromUtf8("The incident angle must be in the range 0° to 89.99°").toStdString());
        v = v < 0 ? 0 : kMaxAlpha;
    }
    if (v != before)
        Setup->SetAlpha(v);
    SetValues();
    if (Setup->Alpha() != before)
        Umessages::SendMessageSetupChange(ncValue);
}

void TSetupExperimentForm::BetaExit()
{
    const double before = Setup->Beta();
    if (BetaEdit->GetNumber() == before * Units::RadToDeg)
        return;
    // 0° to 90° reflection, beyond 90° transmission: the angle as documents and the automation hold it.
    const double deg = BetaEdit->GetNumber();
    // A value outside 0 to MaxBetaDeg is refused without clamping: Beta keeps its previous value
    // and the box shows it again.
    if (!(deg >= 0 && deg <= Modelcheck::MaxBetaDeg))
        MessageDlgX->ShowInputError("The exit angle must be in the range " + Modelcheck::BetaLimits() + ", not " +
                                    Modelcheck::ValueText(deg));
    else if (deg * Units::DegToRad != before)
        Setup->SetBeta(deg * Units::DegToRad);
    SetValues();
    if (Setup->Beta() != before)
        Umessages::SendMessageSetupChange(ncValue);
}

void TSetupExperimentForm::ThetaExit()
{
    const double before = Setup->Theta();
    if (ThetaEdit->GetNumber() == before * Units::RadToDeg)
        return;
    double v = ThetaEdit->GetNumber() * Units::DegToRad;
    // Clamps like the incident angle: below kMinTheta it becomes kMinTheta, above 180° it becomes
    // kPi. The notice posted is scTheta, not ncValue.
    if (v < kMinTheta || v > kPi) {
        MessageDlgX->ShowInputError("Scattering angle must be in the range " +
                                    Numedit::FloatToStrX(2, 0.009999991680685305) +
                                    QString::fromUtf8("° to 180°").toStdString());
        v = v <= kMinTheta ? kMinTheta : kPi;
    }
    if (v != before)
        Setup->SetTheta(v);
    SetValues();
    // The same angle keeps the reaction choice.
    if (Setup->Theta() != before)
        Umessages::SendMessageSetupChange(scTheta);
}

// SetValues shows b as the offset, a as the energy per channel and c as the quadratic term;
// scCalibration is posted only for an accepted value that differs.
void TSetupExperimentForm::OffsetExit()
{
    const double before = Setup->Calibration.b();
    const double v = OffsetEdit->GetNumber();
    if (RefuseInfinite(v, "calibration offset")) {
        // the previous value stays
    } else if (!Modelcheck::CalibrationOffsetAllowed(v)) {
        MessageDlgX->ShowInputError("The calibration offset must be in the range " +
                                    Modelcheck::CalibrationOffsetLimits() + ", not " + Modelcheck::ValueText(v));
    } else if (v != before) {
        Setup->Calibration.Set_b(v);
        Umessages::SendMessageSetupChange(scCalibration);
    }
    SetValues();
}

void TSetupExperimentForm::EpChExit()
{
    // No energy per channel gives no spectrum: 0 is refused as well.
    const double v = EpChEdit->GetNumber();
    // Compares with the stored slope directly, so retyping the shown value posts nothing.
    if (RefuseInfinite(v, "energy per channel")) {
        // the previous value stays
    } else if (!Modelcheck::EnergyPerChannelAllowed(v)) {
        MessageDlgX->ShowInputError("The energy per channel must be " + Modelcheck::EnergyPerChannelLimit() + ", not " +
                                    Modelcheck::ValueText(v));
    } else if (v != Setup->Calibration.a()) {
        Setup->Calibration.Set_a(v);
        Umessages::SendMessageSetupChange(scCalibration);
    }
    SetValues();
}

void TSetupExperimentForm::QuadExit()
{
    const double v = QuadEdit->GetNumber();
    // Same pattern as the slope: a refused or unchanged value leaves c and posts nothing.
    if (RefuseInfinite(v, "quadratic calibration term")) {
        // the previous value stays
    } else if (!Modelcheck::CalibrationQuadraticAllowed(v)) {
        MessageDlgX->ShowInputError("The quadratic calibration term must be in the range " +
                                    Modelcheck::CalibrationQuadraticLimits() + ", not " + Modelcheck::ValueText(v));
    } else if (v != Setup->Calibration.c()) {
        Setup->Calibration.Set_c(v);
        Umessages::SendMessageSetupChange(scCalibration);
    }
    SetValues();
}

void TSetupExperimentForm::NdOExit()
{
    const double before = Setup->NdO;
    const double v = NdOEdit->GetNumber();
    // Unlike the calibration handlers, NdO is written whenever the value is allowed; the notice
    // then depends on comparing it with the value before.
    if (RefuseInfinite(v, "value for particles*sr")) {
        // the previous value stays
    } else if (!Modelcheck::ParticlesSrAllowed(v))
        MessageDlgX->ShowInputError("The value for particles*sr must be in the range " +
                                    Modelcheck::ParticlesSrLimits() + ", not " + Modelcheck::ValueText(v));
    else
        Setup->NdO = v;
    SetValues();
    if (Setup->NdO != before)
        Umessages::SendMessageSetupChange(ncValue);
}

void TSetupExperimentForm::ResolutionExit()
{
    // Edits only the FWHM of the solid-state detector resolution; SetValues keeps this box
    // disabled for other detector types.
    const double v = ResolutionEdit->GetNumber();
    if (RefuseInfinite(v, "detector resolution")) {
        // the previous value stays
    } else if (!Modelcheck::EnergyWidthAllowed(v)) {
        MessageDlgX->ShowInputError("The detector resolution must be in the range " + Modelcheck::EnergyWidthLimits() +
                                    ", not " + Modelcheck::ValueText(v));
    } else if (v != Setup->SSDEnergyResolution.FWHM()) {
        Setup->SSDEnergyResolution.SetFWHM(v);
        Umessages::SendMessageSetupChange(ncValue);
    }
    SetValues();
}

void TSetupExperimentForm::ESpreadExit()
{
    const double v = ESpreadEdit->GetNumber();
    // The typed value is compared with the value as shown, so retyping it leaves an asymmetric
    // spread untouched.
    const double shown = (Setup->BeamSpread.slow + Setup->BeamSpread.sup) * Units::SigmaToHWHM;
    if (RefuseInfinite(v, "beam energy spread")) {
        // the previous value stays
    } else if (!Modelcheck::EnergyWidthAllowed(v)) {
        MessageDlgX->ShowInputError("The beam energy spread must be in the range " + Modelcheck::EnergyWidthLimits() +
                                    ", not " + Modelcheck::ValueText(v));
    } else if (v != shown) {
        Setup->BeamSpread.slow = v * 0.5 * Units::HWHMToSigma;
        Setup->BeamSpread.sup = Setup->BeamSpread.slow;
        Umessages::SendMessageSetupChange(ncValue);
    }
    SetValues();
}

// --- incident ion ---

int TSetupExperimentForm::IonItem() const { return IncIonRadioGroup->checkedId(); }

void TSetupExperimentForm::SetIonItem(int Item)
{
    // button() returns null for an id outside 0 to 5, such as -1, and then nothing changes.
    // setChecked emits no click, so this never calls back into ChooseIon.
    if (QAbstractButton* b = IncIonRadioGroup->button(Item))
        b->setChecked(true);
}

bool TSetupExperimentForm::RefusedWithoutAtomData()
{
    // When AtomDataProblem returns a text, it is shown, and the box and buttons go back to the
    // unchanged projectile. Returning true tells the caller to stop.
    const std::string problem = AtomDataProblem("The projectile needs it.");
    if (problem.empty())
        return false;
    MessageDlgX->ShowInputError(problem);
    ElementOtherEdit->setText(QString::fromStdString(Projectile->Name));
    SetIonItem(IonItemOfProjectile());
    return true;
}

void TSetupExperimentForm::ChooseIon(int Item)
{
    SetIonItem(Item);
    struct TIon {
        int Z;
        int Isotope;
    };
    // Maps items 0 to 4 to an atomic number and an isotope index; for example, item 3 loads
    // element 2 and takes the mass of its isotope 1. Item 5 and a missing ListOfElements load
    // nothing, yet the list is refilled and scProjectile is still posted.
    static constexpr TIon kIons[] = {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}};
    // (without the atom data no ion is an element: the choice is refused
    // naming them, and the projectile stays)
    if (Item >= 0 && Item < 5 && RefusedWithoutAtomData())
        return;
    if (Item >= 0 && Item < 5 && ListOfElements) {
        const TIon ion = kIons[Item];
        Projectile->GetAtomData(ListOfElements->ElementName(ion.Z), true);
        if (const double m = IsotopeMass(*Projectile, ion.Isotope); m > 0)
            Projectile->M = m;
    }
    ElementOtherEdit->setText(QString::fromStdString(Projectile->Name));
    FillMassList();
    SetValues();
    Umessages::SendMessageSetupChange(scProjectile);
}

int TSetupExperimentForm::IonItemOfProjectile() const
{
    int item = IonItem();
    // The rounded mass decides: 1 gives item 0, 2 gives 1 and 4 gives 4 whatever Z is; 3 gives 2
    // for Z 1 and 3 for Z 2, and keeps the checked item for any other Z; any other mass gives 5.
    // For example, M = 4.0026 rounds to 4, which is item 4.
    switch (static_cast<int>(std::nearbyint(Projectile->M))) {
    case 1: item = 0; break;
    case 2: item = 1; break;
    case 3:
        if (Projectile->Z == 1)
            item = 2;
        else if (Projectile->Z == 2)
            item = 3;
        break;
    case 4: item = 4; break;
    default: item = 5;
    }
    return item;
}

void TSetupExperimentForm::SelectIonForProjectile()
{
    const int item = IonItemOfProjectile();
    // A different item goes through ChooseIon, which for items 0 to 4 reloads the projectile with
    // the mass from kIons and posts scProjectile; the same item only refills the mass list.
    if (item != IonItem())
        ChooseIon(item);
    else
        FillMassList();
}

void TSetupExperimentForm::ElementOtherExit()
{
    // The element the box shows already: nothing changes.
    if (ElementOtherEdit->text().left(3).trimmed().toStdString() == Projectile->Name) {
        ElementOtherEdit->setText(QString::fromStdString(Projectile->Name));
        return;
    }
    if (RefusedWithoutAtomData())
        return;
    Projectile->GetAtomData(ElementOtherEdit->text().left(3).toStdString(), true);
    ElementOtherEdit->setText(QString::fromStdString(Projectile->Name));
    // With several isotopes, the one with the largest c becomes the mass, and the first one wins a
    // tie because the test is strict; for example, c values 0.2 and 0.8 choose isotope 2. With one
    // isotope, M stays as GetAtomData left it.
    if (Projectile->NumIsotopes > 1) {
        int best = 1;
        for (int i = 2; i <= Projectile->NumIsotopes; ++i)
            if (Projectile->Isotope[size_t(i)]->c > Projectile->Isotope[size_t(best)]->c)
                best = i;
        Projectile->M = IsotopeMass(*Projectile, best);
    }
    FillMassList();
    SetValues();
    Umessages::SendMessageSetupChange(scProjectile);
}

void TSetupExperimentForm::FillMassList()
{
    // The mass is saved before the reload and written back after it, so refilling the list never
    // changes the projectile's mass.
    const double m = Projectile->M;
    // GetAtomData starts by clearing the element, so it gets a copy of the name.
    const TElementName name = Projectile->Name;
    Projectile->GetAtomData(name, true);
    Projectile->M = m;
    // filling_ makes ChooseMass ignore anything emitted while the list is cleared, filled and set.
    filling_ = true;
    ComboBox1->clear();
    int selected = 0;
    for (int i = 1; i <= Projectile->NumIsotopes; ++i) {
        const double mi = IsotopeMass(*Projectile, i);
        ComboBox1->addItem(QString::fromStdString(Numedit::FloatToStrX(0, mi)));
        // The row selected is the last isotope whose rounded mass equals the rounded M; with no
        // match, row 0 is selected. The items show masses with no decimals.
        if (std::nearbyint(mi) == std::nearbyint(m))
            selected = i - 1;
    }
    if (ComboBox1->count() > 0)
        ComboBox1->setCurrentIndex(selected);
    filling_ = false;
}

void TSetupExperimentForm::ChooseMass(int Index)
{
    if (filling_)
        return;
    // Index is the 0-based row, so the isotope is Index + 1; an index of -1 gives isotope 0, mass
    // 0, and M stays.
    if (const double m = IsotopeMass(*Projectile, Index + 1); m > 0)
        Projectile->M = m;
    if (ComboBox1->currentIndex() != Index)
        ComboBox1->setCurrentIndex(Index);
    SetValues();
    Umessages::SendMessageSetupChange(scProjectile);
}

// --- show, OK, Cancel ---

void TSetupExperimentForm::TakeSnapshot()
{
    // The base class calls this before SetValues, so the fields are drawn from the state that was
    // just saved.
    OldSetup->SetEqual(*Setup);
    OldProjectile->SetEqual(*Projectile);
    // The ion buttons show the projectile as it is: showing the dialog
    // chooses nothing (a choice would reload the projectile and drop the
    // reaction choice).
    SetIonItem(IonItemOfProjectile());
    FillMassList();
    EnergyEdit->setFocus();
}

void TSetupExperimentForm::RestoreSnapshot()
{
    // The projectile comes back before the setup, and ncEverything then tells the main window that
    // anything may have changed.
    Projectile->SetEqual(*OldProjectile);
    Setup->SetEqual(*OldSetup);
    Umessages::SendMessageSetupChange(ncEverything);
}

std::string TSetupExperimentForm::CheckValues()
{
    // OK is refused for a projectile named "XX", a negative Z or a mass of 0.5 or less.
    if (Projectile->Name == "XX" || Projectile->Z < 0 || Projectile->M <= 0.5)
        return "The projectile is not valid";
    return {};
}

// --- File menu ---

void TSetupExperimentForm::SaveAsDefaultClick()
{
    SetValues();
    if (MessageDlgX->ShowConfirmation("Save the current experimental setup as default?",
                                      "The current experimental setup will be used as program default for all "
                                      "future calculations.\rThis affects all users of this computer.") != mrYes)
        return;
    const std::string name = Path->DefaultPath + "setup.xsetup";
    bool ok = false;
    try {
        // The writer can return false or throw; either case leads to the same error message, with
        // the text from LastSaveError.
        ok = Idfio::WriteIDFSetupFile(Path->IDFTemplateFileName(), name, Setup, Projectile);
    } catch (const std::exception&) {
        // The writer reports what it can tell itself; running out of memory
        // (std::bad_alloc) or a failing library routine still means "not saved".
        ok = false;
    }
    if (ok)
        MessageDlgX->ShowInformation("TARVEX", "The current experimental setup was saved as default setup.");
    else
        MessageDlgX->ShowError("Unable to save file", "Unable to save file " + name + ".\r\n" + LastSaveError() +
                                                          ".\r\nThe current experimental setup could not be saved "
                                                          "as default.");
}

void TSetupExperimentForm::SaveSetupAsClick()
{
    const char* extensions[] = {"xsetup", "xtvd", "xml"};
    // entry is the 1-based filter index, used both as input and output; clamped to 1 to 3, it
    // picks the extension. For example, entry 2 and "run.xml" give "run.xml.xtvd".
    int entry = 1;
    QString name = Filedialogs::GetSaveFileName(this,
                                                "Setup description files (*.xsetup)|*.xsetup|TARVEX data files "
                                                "(*.xtvd)|*.xtvd|IBA data format files (*.xml)|*.xml",
                                                entry, "Save Setup as...");
    // Runs whether or not a name was chosen, so the controls are redrawn after the file dialog
    // either way.
    SetValues();
    if (name.isEmpty())
        return;
    const int index = std::clamp(entry, 1, 3) - 1;
    const QString ext = extensions[index];
    if (QFileInfo(name).suffix().compare(ext, Qt::CaseInsensitive) != 0)
        name += "." + ext;
    if (QFileInfo::exists(name) &&
        MessageDlgX->ShowConfirmation("TARVEX", "File " + name.toStdString() + " already exists. Overwrite?") != mrYes)
        return;
    try {
        Idfio::WriteIDFSetupFile(Path->IDFTemplateFileName(), name.toStdString(), Setup, Projectile);
    } catch (const std::exception&) {
        // Running out of memory or a failing library routine while the
        // document is built; the writer has said nothing then.
        MessageDlgX->ShowError("Unable to save file", "Unable to save file " + name.toStdString() + ".");
    }
}

void TSetupExperimentForm::ReadSetupClick()
{
    int entry = 1;
    const QString name = Filedialogs::GetOpenFileName(
        this,
        "Setup description files (*.xsetup)|*.xsetup|All TARVEX data files (*.xtvd; *.tvd)|*.xtvd;*.tvd|TARVEX "
        "data files (*.xtvd)|*.xtvd|TARVEX data files version 6 and earlier (*.tvd)|*.tvd",
        entry, "Read Setup...");
    if (name.isEmpty())
        return;
    // The filter chosen in the dialog goes on as FilterIndex and decides how the file is parsed.
    ReadSetup(name.toStdString(), entry);
}

bool TSetupExperimentForm::ReadSetup(const std::string& FileName, int FilterIndex)
{
    // Reading replaces the live Setup and Projectile, so it is refused while a calculation is
    // running.
    if (TBusyGuard::RefuseWhileBusy())
        return false;
    // Entries 1 and 3 are native XML, 4 old text, 2 by the extension.
    bool oldText = FilterIndex == 4;
    if (FilterIndex == 2)
        oldText = Idfio::TVDFileType(FileName) == TVDFileTypText;
    bool ok = false;
    try {
        if (oldText) {
            // Both readers write straight into the live objects; no snapshot is taken here, so the
            // dialog's Cancel still restores what it saved at showing.
            ok = Simio::ReadSetupFile(FileName, *Setup, *Projectile);
        } else {
            TSetup* s = Setup;
            TElement* p = Projectile;
            ok = Idfio::ReadIDFSetupFile(FileName, s, p);
        }
    } catch (const std::exception& e) {
        MessageDlgX->ShowError("Unable to read file", "Unable to read file " + FileName + ".\r\n" + e.what());
        ok = false;
    }
    // Success or failure, the ion buttons, mass list and fields are matched to whatever the
    // projectile now is, and ncEverything is posted.
    SelectIonForProjectile();
    SetValues();
    Umessages::SendMessageSetupChange(ncEverything);
    return ok;
}
