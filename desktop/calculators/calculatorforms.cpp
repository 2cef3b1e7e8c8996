/*
 * Implements the calculator dialogs: density conversion, scattering kinematics with nuclear
 * reactions, Rutherford cross sections, stopping and energy loss, particles·sr and exit angle.
 * Each form stores itself in a global pointer when constructed and clears that pointer when
 * destroyed. Each form keeps its own element, projectile or angle state. On every edit it writes
 * the entered value into that state and calls Recalculate, which redraws all fields from the state
 * and hands the physics to Calcroutines. The kinematics and cross-section forms share
 * TScatteringForm: its BuildCommon builds the common fields and two ten-row result columns, and a
 * TIncidentIonBox edits their projectile in place and signals Changed. The particles·sr and beta
 * forms can write their result into the global Setup and broadcast a setup change.
 */
#include "desktop/calculators/calculatorforms.h"

#include "desktop/calculators/calcroutines.h"
#include "desktop/mainwindow/busyguard.h"
#include "engine/modelobjects.h"
#include "foundation/globals.h"
#include "foundation/messagedlgx.h"
#include "foundation/textio.h"
#include "foundation/tpath.h"
#include "foundation/umessages.h"
#include "foundation/units.h"
#include "foundation/windowkit/numedit.h"
#include "physics/calc.h"
#include "physics/crseclistio.h"
#include "physics/element.h"
#include "physics/isotope.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

// Each pointer holds the first live instance of its form, set through Register and cleared through
// Unregister.
TConversionForm* ConversionForm = nullptr;
TKinematikForm* KinematikForm = nullptr;
TCrossSecForm* CrossSecForm = nullptr;
TCalculationStoppingForm* CalculationStoppingForm = nullptr;
TParticlesSrForm* ParticlesSrForm = nullptr;
TBetaForm* BetaForm = nullptr;

using namespace Calcroutines;

namespace {

// Stores Form only when no instance is registered yet, so a second form of the same type leaves
// the first one as the global.
template <class T>
void Register(T*& Instance, T* Form)
{
    if (!Instance)
        Instance = Form;
}

// Clears the global only when the form being destroyed is the registered one, so destroying a
// second instance keeps the first reachable.
template <class T>
void Unregister(T*& Instance, T* Form)
{
    if (Instance == Form)
        Instance = nullptr;
}

// The symbol as the user reads it ("H" rather than "H ").
QString Symbol(const TElement& E)
{
    std::string s = E.Name;
    // Every trailing space is removed, so a name made only of spaces yields an empty string.
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return QString::fromStdString(s);
}

// The first three characters of an element box.
std::string FirstThree(const QLineEdit* Edit) { return Edit->text().trimmed().left(3).toStdString(); }

// Creates a result label whose text the user can select and copy; the object name lets the widget
// be found by name.
QLabel* Value(QWidget* parent, const char* Name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(Name);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

// Formats with a fixed number of decimals, e.g. Fixed(2.5, 3) passes 3 decimals to FloatToFixed.
QString Fixed(double Value, int Decimals) { return QString::fromStdString(FloatToFixed(Value, Decimals)); }

// Sets the object name and returns the same pointer, so a widget can be created and named in one
// expression.
template <class T>
T* Named(T* Widget, const char* Name)
{
    Widget->setObjectName(Name);
    return Widget;
}

} // namespace

// --- incident ion -------------------------------------------------------------------

TIncidentIonBox::TIncidentIonBox(TElement& Projectile, QWidget* parent) : QWidget(parent), projectile_(Projectile)
{
    // Radio buttons on the left, the "Other ion" element and mass fields on the right.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* radios = new QVBoxLayout;
    IonGroup = new QButtonGroup(this);
    int id = 0;
    // Button ids follow this order, 0 for H up to 5 for Other; ChooseItem and SelectFromProjectile
    // depend on this numbering.
    for (const char* item : {"H", "D", "T", "³He", "⁴He", "Other"}) {
        auto* r = new QRadioButton(QString::fromUtf8(item), this);
        IonGroup->addButton(r, id++);
        radios->addWidget(r);
    }
    layout->addLayout(radios);
    auto* other = new QGroupBox("Other ion", this);
    auto* grid = new QGridLayout(other);
    ElementOtherEdit = Named(new TElEdit(other), "ElementOtherEdit");
    ComboBox1 = Named(new QComboBox(other), "ComboBox1");
    grid->addWidget(new QLabel("Element", other), 0, 0);
    grid->addWidget(ElementOtherEdit, 0, 1);
    grid->addWidget(new QLabel("Mass", other), 1, 0);
    grid->addWidget(ComboBox1, 1, 1);
    layout->addWidget(other, 0, Qt::AlignTop);
    // Starts on ⁴He (id 4) by checking the button directly rather than through ChooseItem, so
    // construction neither rewrites the projectile nor emits Changed.
    item_ = 4;
    IonGroup->button(item_)->setChecked(true);
    EnableOther();

    connect(IonGroup, &QButtonGroup::idClicked, this, &TIncidentIonBox::ChooseItem);
    // Edits are taken when the element box is left, with its full text; ElementEntered trims it
    // and keeps at most three characters.
    connect(ElementOtherEdit, &TElEdit::Exit, this, [this] { ElementEntered(ElementOtherEdit->text().toStdString()); });
    // activated fires only on a user choice, so the index changes made in FillMassList do not call
    // back into ChooseMass.
    connect(ComboBox1, &QComboBox::activated, this, &TIncidentIonBox::ChooseMass);
}

// The element box and mass list accept input only while "Other" (id 5) is chosen.
void TIncidentIonBox::EnableOther()
{
    const bool other = item_ == 5;
    ElementOtherEdit->setEnabled(other);
    ComboBox1->setEnabled(other);
}

// Maps the projectile's rounded mass to a radio button. Mass 1 gives H, 2 gives D, 4 gives ⁴He.
// Mass 3 gives T for Z 1, ³He for Z 2, and otherwise keeps the current button. Any other mass
// gives Other. For example, M 4.0026 rounds to 4 and picks id 4.
void TIncidentIonBox::SelectFromProjectile()
{
    const double m = std::nearbyint(projectile_.M);
    int item = 5;
    if (m == 1)
        item = 0;
    else if (m == 2)
        item = 1;
    else if (m == 3)
        item = projectile_.Z == 1 ? 2 : projectile_.Z == 2 ? 3 : item_;
    else if (m == 4)
        item = 4;
    // When the button is already right, only the display is refreshed, with no atom reload and no
    // Changed signal.
    if (item != item_)
        ChooseItem(item);
    else
        ShowProjectile();
}

// For ids 0 to 4, reloads the element with its isotopes and takes the listed isotope's mass from
// the 1-based Isotope table. When the element has fewer isotopes than listed, M stays as
// GetAtomData left it. Id 5 leaves the projectile untouched and only enables the Other fields.
// Every id emits Changed.
void TIncidentIonBox::ChooseItem(int Item)
{
    item_ = Item;
    if (QAbstractButton* b = IonGroup->button(Item))
        b->setChecked(true);
    // Hydrogen's isotopes 1..3, helium's 1..2.
    struct Ion {
        const char* Symbol;
        int Isotope;
    };
    // Indexed by radio id, e.g. id 3 (³He) gives helium's first isotope and id 4 (⁴He) its second.
    static constexpr Ion ions[] = {{"H", 1}, {"H", 2}, {"H", 3}, {"He", 1}, {"He", 2}};
    // Out-of-range ids, including 5, skip the table lookup.
    if (Item >= 0 && Item < 5) {
        projectile_.GetAtomData(ions[Item].Symbol, true);
        const int iso = ions[Item].Isotope;
        if (iso <= projectile_.NumIsotopes)
            projectile_.M = projectile_.Isotope[size_t(iso)]->M();
    }
    EnableOther();
    ShowProjectile();
    emit Changed();
}

// Loads the typed element with its isotopes. When it has more than one, the projectile takes the
// mass of the isotope with the largest abundance c. With a single isotope, the mass is left as
// GetAtomData sets it.
void TIncidentIonBox::ElementEntered(const std::string& Text)
{
    projectile_.GetAtomData(QString::fromStdString(Text).trimmed().left(3).toStdString(), true);
    if (projectile_.NumIsotopes > 1) {
        // The most abundant isotope (the first of equal abundances).
        int best = 1;
        // The strict comparison keeps the earlier isotope on ties, e.g. abundances 0.3, 0.7, 0.7
        // choose isotope 2.
        for (int i = 2; i <= projectile_.NumIsotopes; ++i)
            if (projectile_.Isotope[size_t(i)]->c > projectile_.Isotope[size_t(best)]->c)
                best = i;
        projectile_.M = projectile_.Isotope[size_t(best)]->M();
    }
    ShowProjectile();
    emit Changed();
}

// Combo index 0 corresponds to Isotope[1]. An index outside the list, such as -1 from an empty
// combo, is ignored. The display is not redrawn here.
void TIncidentIonBox::ChooseMass(int Index)
{
    if (Index < 0 || Index >= projectile_.NumIsotopes)
        return;
    projectile_.M = projectile_.Isotope[size_t(Index + 1)]->M();
    emit Changed();
}

// Writes the projectile's symbol into the element box and rebuilds the mass list from it.
void TIncidentIonBox::ShowProjectile()
{
    ElementOtherEdit->setText(Symbol(projectile_));
    FillMassList();
}

// Lists every isotope mass rounded to whole numbers and selects the one matching the projectile's
// rounded mass.
void TIncidentIonBox::FillMassList()
{
    const double m = projectile_.M;
    // Reloading by name fills the isotope table. M is saved before the reload and restored after
    // it, so the chosen mass survives whatever the reload writes.
    projectile_.GetAtomData(std::string(projectile_.Name), true);
    projectile_.M = m;
    // Blocked so that clearing and refilling the combo emits no index-change signals.
    const QSignalBlocker block(ComboBox1);
    ComboBox1->clear();
    for (int i = 1; i <= projectile_.NumIsotopes; ++i)
        ComboBox1->addItem(Fixed(projectile_.Isotope[size_t(i)]->M(), 0));
    if (ComboBox1->count() > 0)
        ComboBox1->setCurrentIndex(0);
    // Index 0 is the fallback. The loop then moves the selection to the last isotope whose rounded
    // mass equals the projectile's, e.g. M 3.016 picks the entry "3" of helium.
    for (int i = 1; i <= projectile_.NumIsotopes; ++i)
        if (std::nearbyint(projectile_.Isotope[size_t(i)]->M()) == std::nearbyint(m))
            ComboBox1->setCurrentIndex(i - 1);
}

// --- common frame ---------------------------------------------------------------------

TCalculatorForm::TCalculatorForm(QWidget* parent, const char* Caption, const char* Name)
    : TPMForm(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    // The object name lets the form be found by name; the fixed-size hint and non-modal flag let
    // it stay open beside the main window.
    setObjectName(Name);
    setWindowTitle(Caption);
    setModal(false);
}

// --- density conversions ------------------------------------------------------------------

TConversionForm::TConversionForm(QWidget* parent)
    : TCalculatorForm(parent, "Density Conversions", "ConversionForm"), Element(std::make_unique<TElement>())
{
    // Only the first conversion form becomes the global one.
    Register(ConversionForm, this);
    auto* grid = new QGridLayout(Body());
    ElementEdit = Named(new TElEdit(Body()), "ElementEdit");
    DensityEdit = Named(new TNumEdit(Body()), "DensityEdit");
    RhoAtomValue = Value(Body(), "RhoAtomValue");
    ThicknessLabel = Value(Body(), "ThicknessLabel");
    ArealMassLabel = Value(Body(), "ArealMassLabel");
    grid->addWidget(new QLabel("Element", Body()), 0, 0);
    grid->addWidget(ElementEdit, 0, 1);
    grid->addWidget(new QLabel("Mass density (g/cm³):", Body()), 1, 0);
    grid->addWidget(DensityEdit, 1, 1);
    grid->addWidget(new QLabel("Atomic density (at/cm³):", Body()), 2, 0);
    grid->addWidget(RhoAtomValue, 2, 1);
    grid->addWidget(new QLabel("10¹⁵ atoms/cm²", Body()), 3, 0);
    grid->addWidget(ThicknessLabel, 3, 1);
    grid->addWidget(ArealMassLabel, 4, 1);
    grid->setColumnMinimumWidth(1, 160);

    connect(ElementEdit, &TElEdit::Exit, this, &TConversionForm::ElementEntered);
    connect(DensityEdit, &TNumEdit::Exit, this, &TConversionForm::DensityEntered);
    // Shows the fields of the freshly created element before any input.
    Recalculate();
}

TConversionForm::~TConversionForm() { Unregister(ConversionForm, this); }

void TConversionForm::ElementEntered()
{
    // The edit's first three trimmed characters name the element; Recalculate then rewrites the
    // box with the symbol as loaded, or blank when Z is 0.
    Element->GetAtomData(FirstThree(ElementEdit), true);
    Recalculate();
}

void TConversionForm::DensityEntered()
{
    // Only the mass density is entered; the atomic density and thicknesses are derived from it in
    // Recalculate.
    Element->Rho = DensityEdit->GetNumber();
    Recalculate();
}

// Redraws every field from Element. The atomic density comes from ARho, and the thickness of 10¹⁵
// atoms/cm² in nm and ng/cm² comes from it and the mass.
void TConversionForm::Recalculate()
{
    ElementEdit->setText(Element->Z > 0 ? Symbol(*Element) : QString());
    // Writing the number back reformats whatever was typed to three digits.
    DensityEdit->SetNumber(3, Element->Rho);
    const double n = Element->ARho();
    RhoAtomValue->setText(QString::fromStdString(Numedit::FloatToStrX(3, n)));
    // For a non-positive atomic density, both conversions show 0 instead of being computed.
    const double nm = n > 0 ? NanometresPer1e15(n) : 0;
    const double ng = n > 0 ? NanogramsPer1e15(Element->M) : 0;
    ThicknessLabel->setText("= " + Fixed(nm, 4) + " nm");
    ArealMassLabel->setText("= " + Fixed(ng, 3) + " ng/cm²");
}

// --- kinematics and cross sections ----------------------------------------------------

TScatteringForm::TScatteringForm(QWidget* parent, const char* Caption, const char* Name)
    : TCalculatorForm(parent, Caption, Name), TargetElement(std::make_unique<TElement>()),
      Projectile(std::make_unique<TElement>()), Setup(std::make_unique<TSetup>())
{
    // Defaults are a silicon target loaded with the current Isotopes flag and a He projectile with
    // the mass of its second isotope when present. The energy is 2000 keV and the scattering angle
    // 165°, stored in radians.
    TargetElement->GetAtomData("Si", Isotopes);
    Projectile->GetAtomData("He", true);
    if (Projectile->NumIsotopes >= 2)
        Projectile->M = Projectile->Isotope[2]->M();
    Setup->E0 = 2000;
    Setup->SetTheta(165 * DegToRad);
}

TScatteringForm::~TScatteringForm() = default;

// Must run once in each subclass constructor before ShowFields or Recalculate, since it creates
// every widget they write to. It sets a QVBoxLayout on Body(), which TKinematikForm later extends.
// The ion box edits the form's own Projectile object.
void TScatteringForm::BuildCommon(const char* RowsCaption, const char* ScatterHead, const char* RecoilHead)
{
    auto* layout = new QVBoxLayout(Body());
    auto* top = new QHBoxLayout;
    auto* fields = new QGridLayout;
    EnergyNumEdit = Named(new TNumEdit(Body()), "EnergyNumEdit");
    AngleNumEdit = Named(new TNumEdit(Body()), "AngleNumEdit");
    TargetEdit = Named(new TElEdit(Body()), "TargetEdit");
    IsotopesCheck = Named(new QCheckBox("Isotopes", Body()), "IsotopesCheck");
    IsotopesCheck->setToolTip("Check to calculate all isotopes. If unchecked: Mean mass of element will be used.");
    fields->addWidget(new QLabel("Energy (keV)", Body()), 0, 0);
    fields->addWidget(EnergyNumEdit, 0, 1);
    fields->addWidget(new QLabel("Scattering angle (deg)", Body()), 1, 0);
    fields->addWidget(AngleNumEdit, 1, 1);
    fields->addWidget(new QLabel("Target element", Body()), 2, 0);
    fields->addWidget(TargetEdit, 2, 1);
    fields->addWidget(IsotopesCheck, 3, 1);
    top->addLayout(fields);
    auto* ion = new QGroupBox("Incident ion", Body());
    auto* ionLayout = new QVBoxLayout(ion);
    IonBox = new TIncidentIonBox(*Projectile, ion);
    ionLayout->addWidget(IonBox);
    top->addWidget(ion);
    layout->addLayout(top);

    auto* rows = new QGroupBox(RowsCaption, Body());
    auto* rowsLayout = new QGridLayout(rows);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Fills label slots 1 to 10 of the given array; slot 0 is never created or used.
    auto column = [&](int col, const char* head, std::array<QLabel*, 11>& labels, const char* boxName) {
        rowsLayout->addWidget(new QLabel(head, rows), 0, col);
        auto* scroll = Named(new QScrollArea(rows), boxName);
        auto* inner = new QWidget(scroll);
        auto* v = new QVBoxLayout(inner);
        v->setContentsMargins(15, 4, 4, 4);
        for (int i = 1; i <= 10; ++i) {
            labels[size_t(i)] = new QLabel(inner);
            labels[size_t(i)]->setFont(fixed);
            labels[size_t(i)]->setTextInteractionFlags(Qt::TextSelectableByMouse);
            v->addWidget(labels[size_t(i)]);
        }
        v->addStretch(1);
        scroll->setWidget(inner);
        scroll->setWidgetResizable(true);
        // Each column scrolls once its shown rows exceed the minimum height.
        scroll->setMinimumSize(300, 130);
        rowsLayout->addWidget(scroll, 1, col);
    };
    column(0, ScatterHead, ScatterLabel, "ScrollBox1");
    column(1, RecoilHead, RecoilLabel, "ScrollBox2");
    layout->addWidget(rows);
    commonBottom_ = Body();

    // Energy is kept in keV as typed; the angle is converted from degrees to radians before it
    // reaches Setup.
    connect(EnergyNumEdit, &TNumEdit::Exit, this, [this] {
        Setup->E0 = EnergyNumEdit->GetNumber();
        Recalculate();
    });
    connect(AngleNumEdit, &TNumEdit::Exit, this, [this] {
        Setup->SetTheta(AngleNumEdit->GetNumber() * DegToRad);
        Recalculate();
    });
    connect(TargetEdit, &TElEdit::Exit, this, &TScatteringForm::TargetEntered);
    connect(IsotopesCheck, &QCheckBox::clicked, this, &TScatteringForm::IsotopesClicked);
    // The ion box has already changed Projectile in place, so ReactantsChanged runs before
    // Recalculate draws the results.
    connect(IonBox, &TIncidentIonBox::Changed, this, [this] {
        ReactantsChanged();
        Recalculate();
    });
}

// The target is loaded with the current Isotopes flag, so isotope rows follow the checkbox.
void TScatteringForm::TargetEntered()
{
    TargetElement->GetAtomData(FirstThree(TargetEdit), Isotopes);
    ReactantsChanged();
    Recalculate();
}

// Only the isotope data changes, not Z, so ReactantsChanged is not called.
void TScatteringForm::IsotopesClicked(bool On)
{
    Isotopes = On;
    TargetElement->GetAtomData(std::string(TargetElement->Name), Isotopes);
    Recalculate();
}

void TScatteringForm::showEvent(QShowEvent* event)
{
    TCalculatorForm::showEvent(event);
    Shown();
}

void TScatteringForm::Shown()
{
    // The isotopes flag may have come new with the menu.
    if (IsotopesCheck->isChecked() != Isotopes)
        TargetElement->GetAtomData(std::string(TargetElement->Name), Isotopes);
    // Brings the radio buttons in line with the projectile in case it was set while the form was
    // hidden.
    IonBox->SelectFromProjectile();
    Recalculate();
}

// Writes the state back into the edits: energy with three digits, angle in degrees with two, and
// the target symbol.
void TScatteringForm::ShowFields()
{
    EnergyNumEdit->SetNumber(3, Setup->E0);
    AngleNumEdit->SetNumber(2, Setup->Theta() * RadToDeg);
    TargetEdit->setText(Symbol(*TargetElement));
    IsotopesCheck->setChecked(Isotopes);
}

// Label i shows entry i-1 of each list; unused labels are hidden and emptied, and entries past the
// tenth are not shown. For example, three scatter rows show labels 1 to 3.
void TScatteringForm::ShowRows(const std::vector<std::string>& Scatter, const std::vector<std::string>& Recoil)
{
    for (int i = 1; i <= 10; ++i) {
        const size_t k = size_t(i - 1);
        ScatterLabel[size_t(i)]->setVisible(k < Scatter.size());
        RecoilLabel[size_t(i)]->setVisible(k < Recoil.size());
        ScatterLabel[size_t(i)]->setText(k < Scatter.size() ? QString::fromStdString(Scatter[k]) : QString());
        RecoilLabel[size_t(i)]->setText(k < Recoil.size() ? QString::fromStdString(Recoil[k]) : QString());
    }
}

TKinematikForm::TKinematikForm(QWidget* parent) : TScatteringForm(parent, "Calculation of Kinematics", "KinematikForm")
{
    Register(KinematikForm, this);
    // Headings start with a line break so that both columns' headings line up under the two-line
    // scatter heading.
    BuildCommon("Energies after scattering", "Scattered from\nEnergy of scattered ions (keV)",
                "\nEnergy of recoils (keV)");
    auto* react = new QGroupBox("Nuclear reactions", Body());
    auto* v = new QVBoxLayout(react);
    ReactComboBox = Named(new QComboBox(react), "ReactComboBox");
    ReactComboBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ReactComboBox->setMinimumContentsLength(30);
    // The Q-value label is looked up under the object name "QLabel".
    QValueLabel = Value(react, "QLabel");
    EHeavyLabel = Value(react, "EHeavyLabel");
    ELightLabel = Value(react, "ELightLabel");
    for (QWidget* w : std::initializer_list<QWidget*>{ReactComboBox, QValueLabel, EHeavyLabel, ELightLabel})
        v->addWidget(w);
    // The cast relies on BuildCommon having given Body() a QVBoxLayout.
    static_cast<QVBoxLayout*>(Body()->layout())->addWidget(react);
    connect(ReactComboBox, &QComboBox::activated, this, [this] { Recalculate(); });
    // Shows the default energy, angle and target before any recalculation.
    ShowFields();
}

TKinematikForm::~TKinematikForm() { Unregister(KinematikForm, this); }

// Rebuilds ReactData and the reaction list from the reaction catalogue, keeping only reactions for
// the current projectile Z and M and target Z. If reading fails, the error is shown and the list
// stays empty. Otherwise the first reaction is selected, or none when there are no matches.
void TKinematikForm::ReadReactions()
{
    ReactData.clear();
    {
        const QSignalBlocker block(ReactComboBox);
        ReactComboBox->clear();
    }
    // The catalogue is made on first need, as for a calculation.
    if (!Crseclistio::CrSecListExists())
        Crseclistio::WriteCrSecList();
    // The catalogue is looked up in the cross-section data folder by its file name.
    const std::string file = Path->FindDataFile(TDataFolder::CrSec, "CRSEC.LST");
    std::string error;
    if (!ReadReactionList(file, Projectile->Z, Projectile->M, TargetElement->Z, ReactData, error)) {
        MessageDlgX->ShowError("Error", error);
        return;
    }
    const QSignalBlocker block(ReactComboBox);
    for (const TCrSecData& d : ReactData)
        ReactComboBox->addItem(QString::fromStdString(d.Reaction));
    // Index -1 leaves no reaction selected, so Recalculate shows dashes.
    ReactComboBox->setCurrentIndex(ReactData.empty() ? -1 : 0);
}

// Redraws the fields and kinematic rows, then the Q-value and product energies of the chosen
// reaction. Without a valid selection, the reaction lines show "-".
void TKinematikForm::Recalculate()
{
    ShowFields();
    const TResultRows rows = KinematicsRows(*TargetElement, Projectile->M, Setup->E0, Setup->Theta(), Isotopes);
    ShowRows(rows.Scatter, rows.Recoil);
    const int i = ReactComboBox->currentIndex();
    if (i < 0 || size_t(i) >= ReactData.size()) {
        QValueLabel->setText("Q-value (keV): -");
        EHeavyLabel->setText("Energy of heavy product (keV): -");
        ELightLabel->setText("Energy of light product (keV): -");
        return;
    }
    const TCrSecData& d = ReactData[size_t(i)];
    double heavy = 0, light = 0;
    ReactionProductEnergies(d, Setup->E0, Setup->Theta(), heavy, light);
    // Equal masses: the residual nucleus is the heavy one.
    const bool residualHeavy = d.MBB >= d.MB;
    // Labels a nucleus as rounded mass followed by its element name, e.g. a mass of 27.0 and a
    // returned name "Al " give "27Al". Without ListOfElements, only the mass is shown.
    auto name = [](int Z, double M) {
        std::string s = ListOfElements ? ListOfElements->ElementName(Z) : std::string();
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return QString::fromStdString(FloatToFixed(M, 0) + s);
    };
    // The heavy label gets the residual nucleus when residualHeavy holds, otherwise the light
    // product, and the light label gets the other one.
    const QString heavyName = residualHeavy ? name(d.ZBB, d.MBB) : name(d.ZB, d.MB);
    const QString lightName = residualHeavy ? name(d.ZB, d.MB) : name(d.ZBB, d.MBB);
    QValueLabel->setText("Q-value (keV): " + Fixed(d.Q, 3));
    EHeavyLabel->setText("Energy of " + heavyName + " (keV): " + Fixed(heavy, 3));
    ELightLabel->setText("Energy of " + lightName + " (keV): " + Fixed(light, 3));
}

TCrossSecForm::TCrossSecForm(QWidget* parent) : TScatteringForm(parent, "Calculation of Cross-sections", "CrossSecForm")
{
    Register(CrossSecForm, this);
    // The recoil heading starts with a line break to line up with the two-line scatter heading.
    BuildCommon("Rutherford cross-sections", "Scattered from\nScattering cross-section (mb/sr)",
                "\nRecoil cross-section (mb/sr)");
    ShowFields();
}

TCrossSecForm::~TCrossSecForm() { Unregister(CrossSecForm, this); }

// The screening model comes from the global Calc, or 0 when there is none.
void TCrossSecForm::Recalculate()
{
    ShowFields();
    const int32_t screening = Calc ? Calc->ScreeningModel : 0;
    const TResultRows rows =
        CrossSecRows(*TargetElement, Projectile->Z, Projectile->M, Setup->E0, Setup->Theta(), Isotopes, screening);
    ShowRows(rows.Scatter, rows.Recoil);
    // A screening problem is reported on every recalculation while it applies, after the rows are
    // drawn.
    if (const std::string problem = ScreeningProblem(screening); !problem.empty())
        MessageDlgX->ShowError(Calcroutines::RefusedCrossSecTitle, problem);
}

// Uses the same screening fallback as Recalculate, so these values match the rows shown.
double TCrossSecForm::RBSRutherford(int32_t Z1, double M1, int32_t Z2, double M2, double E, double Theta)
{
    return Calcroutines::RBSRutherford(Z1, M1, Z2, M2, E, Theta, Calc ? Calc->ScreeningModel : 0);
}

double TCrossSecForm::ERDRutherford(int32_t Z1, double M1, int32_t Z2, double M2, double E, double Phi)
{
    return Calcroutines::ERDRutherford(Z1, M1, Z2, M2, E, Phi, Calc ? Calc->ScreeningModel : 0);
}

// Takes no screening model; it is a direct call to Calcroutines.
double TCrossSecForm::UniversalEMax(int32_t Z1, double M1, int32_t Z2, double M2)
{
    return Calcroutines::UniversalEMax(Z1, M1, Z2, M2);
}

// --- stopping -------------------------------------------------------------------------

TCalculationStoppingForm::TCalculationStoppingForm(QWidget* parent)
    : TCalculatorForm(parent, "Calculation of Stopping", "CalculationStoppingForm"),
      Element(std::make_unique<TElement>()), Projectile(std::make_unique<TElement>())
{
    // Defaults are a silicon stopping element, a He projectile with the mass of its second isotope
    // when present, and 2000 keV.
    Register(CalculationStoppingForm, this);
    Element->GetAtomData("Si", true);
    Projectile->GetAtomData("He", true);
    if (Projectile->NumIsotopes >= 2)
        Projectile->M = Projectile->Isotope[2]->M();
    E0 = 2000;

    auto* layout = new QVBoxLayout(Body());
    auto* ion = new QGroupBox("Incident ion", Body());
    auto* ionLayout = new QVBoxLayout(ion);
    IonBox = new TIncidentIonBox(*Projectile, ion);
    ionLayout->addWidget(IonBox);
    auto* energyRow = new QHBoxLayout;
    EnergyEdit = Named(new TNumEdit(ion), "EnergyEdit");
    energyRow->addWidget(new QLabel("Energy (keV)", ion));
    energyRow->addWidget(EnergyEdit);
    ionLayout->addLayout(energyRow);
    layout->addWidget(ion);

    auto* inElement = new QGroupBox("Stopping in elements", Body());
    auto* g1 = new QGridLayout(inElement);
    ElementEdit = Named(new TElEdit(inElement), "ElementEdit");
    StoppingPowerLabel = Value(inElement, "StoppingPowerLabel");
    g1->addWidget(new QLabel("Stopping in element", inElement), 0, 0);
    g1->addWidget(ElementEdit, 0, 1);
    g1->addWidget(new QLabel("Stopping power (eV/10¹⁵ at./cm²): ", inElement), 1, 0);
    g1->addWidget(StoppingPowerLabel, 1, 1);
    layout->addWidget(inElement);

    auto* inLayer = new QGroupBox("Stopping in layers", Body());
    auto* g2 = new QGridLayout(inLayer);
    LayerCombo = Named(new QComboBox(inLayer), "LayerCombo");
    StoppingPowerLabel2 = Value(inLayer, "StoppingPowerLabel2");
    EnergyLossLabel = Value(inLayer, "EnergyLossLabel");
    EnergyStraggLabel = Value(inLayer, "EnergyStraggLabel");
    g2->addWidget(new QLabel("Stopping in layer", inLayer), 0, 0);
    g2->addWidget(LayerCombo, 0, 1);
    g2->addWidget(new QLabel("Stopping power (eV/10¹⁵ at./cm²): ", inLayer), 1, 0);
    g2->addWidget(StoppingPowerLabel2, 1, 1);
    g2->addWidget(new QLabel("Energy loss in layer (keV):", inLayer), 2, 0);
    g2->addWidget(EnergyLossLabel, 2, 1);
    g2->addWidget(new QLabel("Straggling in layer (keV FWHM): ", inLayer), 3, 0);
    g2->addWidget(EnergyStraggLabel, 3, 1);
    layout->addWidget(inLayer);

    auto* inFoil = new QGroupBox("Stopping in foil/window", Body());
    auto* g3 = new QGridLayout(inFoil);
    FoilWindowCombo = Named(new QComboBox(inFoil), "FoilWindowCombo");
    // Index order 0 Target, 1 Foil, 2 Window is relied on in Recalculate; Foil is preselected.
    FoilWindowCombo->addItems({"Target", "Foil", "Window"});
    FoilWindowCombo->setCurrentIndex(1);
    EnergyLossFoilLabel = Value(inFoil, "EnergyLossFoilLabel");
    StraggFoilLabel = Value(inFoil, "StraggFoilLabel");
    g3->addWidget(new QLabel("Stopping in", inFoil), 0, 0);
    g3->addWidget(FoilWindowCombo, 0, 1);
    g3->addWidget(new QLabel("Energy loss (keV):", inFoil), 1, 0);
    g3->addWidget(EnergyLossFoilLabel, 1, 1);
    g3->addWidget(new QLabel("Straggling (keV FWHM): ", inFoil), 2, 0);
    g3->addWidget(StraggFoilLabel, 2, 1);
    layout->addWidget(inFoil);
    for (QGridLayout* g : {g1, g2, g3})
        g->setColumnMinimumWidth(1, 150);

    // Every change recomputes all three groups, since they share the projectile and energy.
    connect(IonBox, &TIncidentIonBox::Changed, this, &TCalculationStoppingForm::Recalculate);
    connect(EnergyEdit, &TNumEdit::Exit, this, [this] {
        E0 = EnergyEdit->GetNumber();
        Recalculate();
    });
    connect(ElementEdit, &TElEdit::Exit, this, &TCalculationStoppingForm::ElementEntered);
    connect(LayerCombo, &QComboBox::activated, this, &TCalculationStoppingForm::Recalculate);
    connect(FoilWindowCombo, &QComboBox::activated, this, &TCalculationStoppingForm::Recalculate);
}

TCalculationStoppingForm::~TCalculationStoppingForm() { Unregister(CalculationStoppingForm, this); }

void TCalculationStoppingForm::showEvent(QShowEvent* event)
{
    TCalculatorForm::showEvent(event);
    Shown();
}

// Refreshes the ion buttons and layer list for a target, foil or window that may have changed
// while hidden, then selects the first layer, replacing the index FillLayerList kept.
void TCalculationStoppingForm::Shown()
{
    IonBox->SelectFromProjectile();
    FillLayerList();
    LayerCombo->setCurrentIndex(LayerCombo->count() > 0 ? 0 : -1);
    Recalculate();
}

// Lists one entry per layer of the global Target, then Foil, then Window, numbered from 1 within
// each, and skips null objects. For example, a 3-layer target and 2-layer foil give five entries.
// The previous index is kept while still in range; otherwise the first entry is selected, or none.
void TCalculationStoppingForm::FillLayerList()
{
    const int kept = LayerCombo->currentIndex();
    const QSignalBlocker block(LayerCombo);
    LayerCombo->clear();
    const std::pair<const char*, TTarget*> objects[] = {
        {"Target: Layer ", Target}, {"Foil: Layer ", Foil}, {"Window: Layer ", Window}};
    for (const auto& [caption, object] : objects)
        if (object)
            for (int i = 1; i <= object->NumLayers(); ++i)
                LayerCombo->addItem(caption + QString::number(i));
    LayerCombo->setCurrentIndex(kept >= 0 && kept < LayerCombo->count() ? kept : (LayerCombo->count() > 0 ? 0 : -1));
}

void TCalculationStoppingForm::ElementEntered()
{
    std::string name = FirstThree(ElementEdit);
    // Empty input is passed as "XX" instead of an empty name.
    Element->GetAtomData(name.empty() ? std::string("XX") : name, true);
    Recalculate();
}

namespace {

// A loss (keV) and the FWHM of its straggling (variance keV2), or "stopped"
// where the particle does not come through, the cause in the hint.
void ShowLoss(QLabel* Loss, QLabel* Straggling, double EnergyLoss, double Variance, const TLossRefusal& Refused)
{
    // The cause appears as a tooltip only when the loss was given up; otherwise the tooltips are
    // cleared.
    const QString hint = Refused.GivenUp ? QString::fromStdString(Refused.Cause) : QString();
    Loss->setText(Refused.GivenUp ? QString("stopped") : Fixed(EnergyLoss, 3));
    Straggling->setText(Refused.GivenUp ? QString("stopped")
                                        : Fixed(std::sqrt(std::max(0.0, Variance)) * Units::SigmaToFWHM, 3));
    Loss->setToolTip(hint);
    Straggling->setToolTip(hint);
}

} // namespace

// Redraws the input fields, then the stopping power in the element, the chosen layer's stopping,
// loss and straggling, and the loss and straggling through the whole chosen target, foil or
// window.
void TCalculationStoppingForm::Recalculate()
{
    EnergyEdit->SetNumber(3, E0);
    ElementEdit->setText(Element->Z > 0 ? Symbol(*Element) : QString());
    IonBox->ShowProjectile();
    // Works on a copy of the global calculation options, or on default TCalc options when there is
    // none.
    const TCalc options = [] {
        TCalc c;
        if (Calc)
            c.SetEqual(*Calc);
        return c;
    }();
    const int32_t Z1 = Projectile->Z;
    const double M1 = Projectile->M;

    double S = 0;
    if (Z1 > 0 && Element->Z > 0)
        S = StoppingInElement(Z1, M1, E0, Element->Z, options) * 1000;
    StoppingPowerLabel->setText(Fixed(S, 3));

    // Entry k: target layers, then the foil's, then the window's.
    double layerS = 0, loss = 0, variance = 0;
    // Turns the list position into an object and its own layer number, in FillLayerList's order
    // with null objects skipped. For example, with target layers 3 and foil layers 2, index 3
    // gives k 4, which is past the target, leaving Foil layer 1. Index -1 gives k 0 and no object.
    int k = LayerCombo->currentIndex() + 1;
    const TTarget* object = nullptr;
    for (TTarget* t : {Target, Foil, Window}) {
        if (!t || k <= 0)
            continue;
        if (k <= t->NumLayers()) {
            object = t;
            break;
        }
        k -= t->NumLayers();
    }
    // A loss the calculation would not give is named once; a particle the
    // layer stops is shown so.
    TLossRefusal refused;
    if (object) {
        // A thrown error shows zeros. refused keeps its default, so no message and no "stopped"
        // follow from it.
        try {
            layerS = StoppingInLayer(Z1, M1, E0, *object, k, options) * 1000;
            refused = EnergyLossInLayer(Z1, M1, E0, *object, k, options, loss, variance);
        } catch (const std::exception&) {
            layerS = loss = variance = 0;
        }
    }
    StoppingPowerLabel2->setText(Fixed(layerS, 3));
    ShowLoss(EnergyLossLabel, EnergyStraggLabel, loss, variance, refused);

    double foilLoss = 0, foilVariance = 0;
    const int chosen = FoilWindowCombo->currentIndex();
    // Follows the combo order Target, Foil, Window; a missing object leaves zeros.
    TTarget* whole = chosen == 0 ? Target : chosen == 1 ? Foil : chosen == 2 ? Window : nullptr;
    TLossRefusal foilRefused;
    if (whole) {
        try {
            foilRefused = EnergyLossInFoil(Z1, M1, E0, *whole, options, foilLoss, foilVariance);
        } catch (const std::exception&) {
            foilLoss = foilVariance = 0;
        }
    }
    ShowLoss(EnergyLossFoilLabel, StraggFoilLabel, foilLoss, foilVariance, foilRefused);
    // Refusals that were not given up are reported in a message. Given-up ones already show
    // "stopped" with the cause as a tooltip. A foil cause identical to the layer's cause is not
    // reported a second time.
    for (const TLossRefusal* r : {&refused, &foilRefused})
        if (!r->Cause.empty() && !r->GivenUp && (r == &refused || r->Cause != refused.Cause))
            MessageDlgX->ShowError(RefusedLossTitle, r->Cause);
}

// Delegates unchanged to Calcroutines; the caller scales the result for display.
double TCalculationStoppingForm::StoppingInElement(int32_t Z1, double M1, double E, int32_t Z2, const TCalc& Calc)
{
    return Calcroutines::StoppingInElement(Z1, M1, E, Z2, Calc);
}

double TCalculationStoppingForm::StoppingInLayer(int32_t Z1, double M1, double E, const TTarget& Target, int Layer,
                                                 const TCalc& Calc)
{
    return Calcroutines::StoppingInLayer(Z1, M1, E, Target, Layer, Calc);
}

TLossRefusal TCalculationStoppingForm::EnergyLossInLayer(int32_t Z1, double M1, double E, const TTarget& Target,
                                                         int Layer, const TCalc& Calc, double& EnergyLoss,
                                                         double& Variance)
{
    return Calcroutines::EnergyLossInLayer(Z1, M1, E, Target, Layer, Calc, EnergyLoss, Variance);
}

TLossRefusal TCalculationStoppingForm::EnergyLossInFoil(int32_t Z1, double M1, double E, const TTarget& Target,
                                                        const TCalc& Calc, double& EnergyLoss, double& Variance)
{
    return Calcroutines::EnergyLossInFoil(Z1, M1, E, Target, Calc, EnergyLoss, Variance);
}

// --- particles * sr -------------------------------------------------------------------

namespace {

// Uses the theme icon when available and otherwise the style's standard icon. autoDefault is off
// so that Enter in an edit does not press the button.
QPushButton* IconButton(QWidget* parent, const char* Name, const char* Theme, QStyle::StandardPixmap Fallback,
                        const char* Hint)
{
    auto* b = Named(new QPushButton(parent), Name);
    b->setIcon(QIcon::fromTheme(Theme, parent->style()->standardIcon(Fallback)));
    b->setToolTip(Hint);
    b->setAutoDefault(false);
    // The picture size follows the button's height: 16, 24, 32 or 48 pixels.
    const int room = b->sizeHint().height() - 12;
    const int size = room < 24 ? 16 : room < 32 ? 24 : room < 48 ? 32 : 48;
    b->setIconSize(QSize(size, size));
    return b;
}

} // namespace

TParticlesSrForm::TParticlesSrForm(QWidget* parent)
    : TCalculatorForm(parent, "Calculation of Particles*sr", "ParticlesSrForm")
{
    Register(ParticlesSrForm, this);
    TBusyGuard::CoverDialog(this);
    auto* grid = new QGridLayout(Body());
    ChargeStateCombo = Named(new QComboBox(Body()), "ChargeStateCombo");
    // The index plus one is the charge state, so index 0 is 1+.
    for (int q = 1; q <= 100; ++q)
        ChargeStateCombo->addItem(QString::number(q) + "+");
    ChargeStateCombo->setCurrentIndex(0);
    ChargeEdit = Named(new TNumEdit(Body()), "ChargeEdit");
    ChargeEdit->SetNumber(3, 0);
    SolidAngleCombo = Named(new QComboBox(Body()), "SolidAngleCombo");
    SolidAngleCombo->setEditable(true);
    // Typed values are not added to the list; only Add, Delete and the solid-angle file change its
    // entries.
    SolidAngleCombo->setInsertPolicy(QComboBox::NoInsert);
    SolidAngleCombo->setToolTip("Type in a solid angle, or select a predefined solid angle from the list.");
    SolidAngleCombo->setEditText("1");
    AddButton = IconButton(Body(), "AddButton", "list-add", QStyle::SP_DialogSaveButton,
                           "Save the current solid angle to the list of predefined solid angles.");
    DeleteButton = IconButton(Body(), "DeleteButton", "list-remove", QStyle::SP_TrashIcon,
                              "Delete the current solid angle from the list of predefined solid angles.");
    UpdateButton = IconButton(Body(), "UpdateButton", "go-next", QStyle::SP_ArrowForward,
                              "Update Particles*sr in Setup:Experiment...");
    ResultEdit = Named(new QLineEdit(Body()), "ResultEdit");
    ResultEdit->setReadOnly(true);

    grid->addWidget(new QLabel("Charge state of\nincident ions", Body()), 0, 0);
    grid->addWidget(ChargeStateCombo, 0, 1);
    grid->addWidget(new QLabel("Collected charge (µC)", Body()), 1, 0);
    grid->addWidget(ChargeEdit, 1, 1);
    grid->addWidget(new QLabel("Detector solid angle (msr)", Body()), 2, 0);
    grid->addWidget(SolidAngleCombo, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(AddButton);
    buttons->addWidget(DeleteButton);
    grid->addLayout(buttons, 2, 2);
    grid->addWidget(new QLabel("Particles*sr:", Body()), 3, 0);
    grid->addWidget(ResultEdit, 3, 1);
    grid->addWidget(UpdateButton, 3, 2);
    grid->setColumnMinimumWidth(1, 140);

    connect(ChargeStateCombo, &QComboBox::activated, this, &TParticlesSrForm::Recalculate);
    connect(ChargeEdit, &TNumEdit::Exit, this, &TParticlesSrForm::Recalculate);
    connect(SolidAngleCombo, &QComboBox::activated, this, &TParticlesSrForm::Recalculate);
    // Typing a value and leaving the box recomputes without choosing a list entry.
    connect(SolidAngleCombo->lineEdit(), &QLineEdit::editingFinished, this, &TParticlesSrForm::Recalculate);
    connect(AddButton, &QPushButton::clicked, this, &TParticlesSrForm::AddClick);
    connect(DeleteButton, &QPushButton::clicked, this, &TParticlesSrForm::DeleteClick);
    connect(UpdateButton, &QPushButton::clicked, this, &TParticlesSrForm::UpdateClick);
    // Loads the saved solid angles before the first result, keeping the default text "1".
    ReadSolidAngles();
    Recalculate();
}

TParticlesSrForm::~TParticlesSrForm() { Unregister(ParticlesSrForm, this); }

// Parses the typed solid angle in msr through GetNumberX, which is also given the previously kept
// text. It then rewrites the box with the value formatted to three digits, so every call also
// normalises the display.
double TParticlesSrForm::SolidAngle()
{
    std::string text = SolidAngleCombo->currentText().toStdString();
    double value = 0;
    Numedit::GetNumberX(text, SolidAngleComboOldText, value);
    SolidAngleCombo->setEditText(QString::fromStdString(Numedit::FloatToStrX(3, value)));
    return value;
}

// Returns each entry's stored numeric value in msr, in list order, not the shown text.
std::vector<double> TParticlesSrForm::ListValues() const
{
    std::vector<double> values;
    for (int i = 0; i < SolidAngleCombo->count(); ++i)
        values.push_back(SolidAngleCombo->itemData(i).toDouble());
    return values;
}

// Combines charge state, collected charge in µC and solid angle in msr. The result is kept in
// ParticlesSr for UpdateClick.
void TParticlesSrForm::Recalculate()
{
    const int q = ChargeStateCombo->currentIndex() + 1;
    const double charge = ChargeEdit->GetNumber();
    const double omega = SolidAngle();
    ParticlesSr = Calcroutines::ParticlesSr(q, charge, omega);
    ResultEdit->setText(QString::fromStdString(Numedit::FloatToStrX(4, ParticlesSr)));
}

void TParticlesSrForm::ReadSolidAngles()
{
    std::vector<double> sr;
    // File values are multiplied by 1000 for the list, so each entry's text and data are in msr.
    if (!Calcroutines::ReadSolidAngles(SolidAnglesReadFile(), sr))
        return; // a missing list leaves the entries as they are
    // The typed text is kept across the rebuild, and index -1 leaves no entry selected, so
    // reloading does not replace the user's value.
    const QString text = SolidAngleCombo->currentText();
    const QSignalBlocker block(SolidAngleCombo);
    SolidAngleCombo->clear();
    for (double v : sr)
        SolidAngleCombo->addItem(QString::fromStdString(Numedit::FloatToStrX(3, v * 1000)), v * 1000);
    SolidAngleCombo->setCurrentIndex(-1);
    SolidAngleCombo->setEditText(text);
}

// Writes the current entries plus the typed value through AddSolidAngle, then reloads from the
// file even on failure, so the list always shows what the file holds.
void TParticlesSrForm::AddClick()
{
    const double value = SolidAngle();
    std::string error;
    if (!WriteSolidAngles(AddSolidAngle(ListValues(), value), error))
        MessageDlgX->ShowError("Unable to write to file", error);
    ReadSolidAngles();
}

// Writes the entries without the typed value through DeleteSolidAngle, then reloads from the file
// as AddClick does.
void TParticlesSrForm::DeleteClick()
{
    const double value = SolidAngle();
    std::string error;
    if (!WriteSolidAngles(DeleteSolidAngle(ListValues(), value), error))
        MessageDlgX->ShowError("Unable to write to file", error);
    ReadSolidAngles();
}

// Writes the last computed particles·sr into the global Setup, not a form member, and broadcasts a
// value change; with no global Setup, nothing happens.
void TParticlesSrForm::UpdateClick()
{
    if (!::Setup)
        return;
    ::Setup->NdO = ParticlesSr;
    Umessages::SendMessageSetupChange(ncValue);
}

// --- exit angle -------------------------------------------------------------------------

TBetaForm::TBetaForm(QWidget* parent) : TCalculatorForm(parent, "Calculation of Beta", "BetaForm")
{
    Register(BetaForm, this);
    TBusyGuard::CoverDialog(this);
    auto* layout = new QVBoxLayout(Body());
    auto* geometry = Named(new QGroupBox("Geometry", Body()), "GeometryGroup");
    auto* g = new QHBoxLayout(geometry);
    GeometryGroup = new QButtonGroup(this);
    int id = 0;
    // Id 0 is IBM and id 1 is Cornell; the checked id is passed as the geometry to CalculateBeta.
    for (const char* item : {"IBM", "Cornell"}) {
        auto* r = new QRadioButton(item, geometry);
        GeometryGroup->addButton(r, id++);
        g->addWidget(r);
    }
    GeometryGroup->button(0)->setChecked(true);
    layout->addWidget(geometry);
    auto* grid = new QGridLayout;
    AlphaEdit = Named(new TNumEdit(Body()), "AlphaEdit");
    ThetaEdit = Named(new TNumEdit(Body()), "ThetaEdit");
    BetaEdit = Named(new QLineEdit(Body()), "BetaEdit");
    BetaEdit->setReadOnly(true);
    UpdateButton = Named(new QPushButton(Body()), "UpdateButton");
    UpdateButton->setIcon(QIcon::fromTheme("go-next", style()->standardIcon(QStyle::SP_ArrowForward)));
    UpdateButton->setToolTip("Update exit angle Beta in Setup:Experiment...");
    UpdateButton->setAutoDefault(false);
    grid->addWidget(new QLabel("Incident angle α (deg)", Body()), 0, 0);
    grid->addWidget(AlphaEdit, 0, 1);
    grid->addWidget(new QLabel("Scattering angle θ (deg)", Body()), 1, 0);
    grid->addWidget(ThetaEdit, 1, 1);
    grid->addWidget(new QLabel("Exit angle β (deg)", Body()), 2, 0);
    grid->addWidget(BetaEdit, 2, 1);
    grid->addWidget(UpdateButton, 2, 2);
    layout->addLayout(grid);

    // Angles are typed in degrees and kept in radians.
    connect(AlphaEdit, &TNumEdit::Exit, this, [this] {
        alpha_ = AlphaEdit->GetNumber() * DegToRad;
        Recalculate();
    });
    connect(ThetaEdit, &TNumEdit::Exit, this, [this] {
        theta_ = ThetaEdit->GetNumber() * DegToRad;
        Recalculate();
    });
    connect(GeometryGroup, &QButtonGroup::idClicked, this, &TBetaForm::Recalculate);
    connect(UpdateButton, &QPushButton::clicked, this, &TBetaForm::UpdateClick);
    Recalculate();
}

TBetaForm::~TBetaForm() { Unregister(BetaForm, this); }

// Recomputes on every show, so angles set while the form was hidden are displayed.
void TBetaForm::showEvent(QShowEvent* event)
{
    TCalculatorForm::showEvent(event);
    Recalculate();
}

double TBetaForm::CalculateBeta(double Alpha, double Theta, int Geometry)
{
    return Calcroutines::CalculateBeta(Alpha, Theta, Geometry);
}

// Takes both angles in radians, as alpha_ and theta_ are stored, and redraws the form.
void TBetaForm::SetAlphaTheta(double Alpha, double Theta)
{
    alpha_ = Alpha;
    theta_ = Theta;
    Recalculate();
}

// Computes β first, then writes all three angles back in degrees with two decimals; the typed
// values are thereby normalised.
void TBetaForm::Recalculate()
{
    Beta = CalculateBeta(alpha_, theta_, GeometryGroup->checkedId());
    AlphaEdit->SetNumber(2, alpha_ * RadToDeg);
    ThetaEdit->SetNumber(2, theta_ * RadToDeg);
    BetaEdit->setText(QString::fromStdString(Numedit::FloatToStrX(2, Beta * RadToDeg)));
}

// Hands β in radians to the global Setup and broadcasts a value change; with no global Setup,
// nothing happens.
void TBetaForm::UpdateClick()
{
    if (!::Setup)
        return;
    ::Setup->SetBeta(Beta);
    Umessages::SendMessageSetupChange(ncValue);
}
