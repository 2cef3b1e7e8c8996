/*
 * Implements the small windows that complete the target editors: isotope abundances, layer
 * roughness, stopping correction, porosity and a read-only target summary. Each window stores
 * itself in a global instance pointer when it is made and clears that pointer when it is
 * destroyed. The first registration installs the TargetSubForms lambdas, through which the editors
 * reach the windows by kind. A window binds to an editor, reading the editor's target and active
 * layer at that moment. SetValues then refreshes the window's controls from the model, and each
 * field's exit handler writes the value back, checks its limit and posts a target notice. The
 * layer windows and the isotope window keep snapshots, which RestoreSnapshot copies back only onto
 * the same layer or element.
 */
#include "desktop/dialogs/targetsubforms.h"

#include "desktop/dialogs/checkbutton.h"
#include "desktop/dialogs/targetform.h"
#include "engine/modelcheck.h"
#include "foundation/messagedlgx.h"
#include "foundation/umessages.h"
#include "foundation/units.h"
#include "foundation/windowkit/filedialogs.h"
#include "foundation/windowkit/numedit.h"
#include "physics/element.h"
#include "physics/isotope.h"
#include "physics/layer.h"
#include "physics/target.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cmath>

// Each global points at the first live window of its kind, or is null. RegisterSubForm sets and
// clears these pointers, and the plug-in lambdas test them for null before using a window.
TIsotopeForm* IsotopeForm = nullptr;
TRoughnessForm* RoughnessForm = nullptr;
TStopCorrectionForm* StopCorrectionForm = nullptr;
TPorosityForm* PorosityForm = nullptr;
TTargetSummaryForm* TargetSummaryForm = nullptr;

namespace {

// FWHM of a Gaussian = sqrt(variance) * 2 sqrt(2 ln 2), and back.

// A row of radio buttons in a box titled `caption`, added to `into`; the
// buttons' ids count from 0.
QButtonGroup* RadioGroup(QWidget* parent, QBoxLayout* into, const QString& caption, const QStringList& items)
{
    // The button group is parented to the box, so it is deleted with it. The ids 0..n-1 are what
    // idClicked hands to the choose handlers, which map them through their own tables.
    auto* box = new QGroupBox(caption, parent);
    auto* layout = new QHBoxLayout(box);
    auto* group = new QButtonGroup(box);
    for (int i = 0; i < items.size(); ++i) {
        auto* r = new QRadioButton(items[i], box);
        group->addButton(r, i);
        layout->addWidget(r);
    }
    into->addWidget(box);
    return group;
}

// Registers a window under its instance name while it lives; the first one
// made of each kind installs the windows into the editors' plug-in point.
template <class T>
void RegisterSubForm(T** instance, T* form)
{
    // Only the first window of a kind becomes the instance. A later one stays unregistered, and
    // when it is destroyed the check below leaves the first one in place.
    if (!*instance)
        *instance = form;
    // Clearing the pointer on destruction means the plug-in lambdas find null rather than a
    // deleted window.
    QObject::connect(form, &QObject::destroyed, [instance, form] {
        if (*instance == form)
            *instance = nullptr;
    });
    // This runs on every registration but returns at once after TargetSubForms.Show is set, so the
    // lambdas are installed a single time. They read the globals on each call, so windows made
    // later are still reached.
    InstallTargetSubForms();
}

} // namespace

// --- windows bound to a layer ---

TLayerSubForm::TLayerSubForm(QWidget* parent, const QString& caption, const std::string& helpName)
    : TSetupDialogBase(parent, caption, helpName)
{
    // The object name is the help name, e.g. "RoughnessForm".
    setObjectName(QString::fromStdString(helpName));
}

// The editor's target and active layer are copied now. If the editor later moves to another layer,
// the window keeps the old one until Bind runs again, as Show and Refresh do.
void TLayerSubForm::Bind(TTargetForm& Editor)
{
    Owner = &Editor;
    Target = Editor.EditedTarget();
    ActiveLayer = Editor.ActiveLayer;
}

// Returns null when the window is unbound or ActiveLayer no longer exists, e.g. layer 3 after the
// target was cut to 2 layers. Each SetValues then hides the window, and each handler does nothing.
TLayer* TLayerSubForm::Layer() const
{
    if (!Target || ActiveLayer < 1 || ActiveLayer > Target->NumLayers())
        return nullptr;
    return &Target->Layer(ActiveLayer);
}

// Saves the layer's thickness, variance, stopping factors, roughness and porosity, plus the
// target-wide substrate roughness and width. A null Target in the snapshot marks it as empty.
void TLayerSubForm::TakeSnapshot()
{
    TSnapshot& s = snapshot_;
    s.Target = Target;
    s.Layer = ActiveLayer;
    if (const TLayer* L = Layer()) {
        s.D = L->D;
        s.s2 = L->s2;
        s.StopFactor.SetEqual(L->StopFactor);
        s.LayerRoughness.SetEqual(L->LayerRoughness);
        s.Porosity.SetEqual(L->Porosity);
    } else {
        s.Target = nullptr;
    }
    // The substrate values are saved even when the layer is missing, but a snapshot with a null
    // Target is never restored.
    if (Target) {
        s.SubstrateRoughness = Target->SubstrateRoughness;
        s.RoughnessFWHM = Target->RoughnessFWHM;
    }
}

void TLayerSubForm::RestoreSnapshot()
{
    // Only the layer the snapshot was taken of gets it back.
    const TSnapshot& s = snapshot_;
    // A snapshot of layer 2 is dropped when the target now has only 1 layer, or when the window
    // was rebound to another target.
    if (!s.Target || s.Target != Target || s.Layer < 1 || s.Layer > Target->NumLayers())
        return;
    TLayer& L = Target->Layer(s.Layer);
    L.D = s.D;
    L.s2 = s.s2;
    L.StopFactor.SetEqual(s.StopFactor);
    L.LayerRoughness.SetEqual(s.LayerRoughness);
    L.Porosity.SetEqual(s.Porosity);
    Target->SubstrateRoughness = s.SubstrateRoughness;
    Target->RoughnessFWHM = s.RoughnessFWHM;
    Target->SetLayerBoundary();
    // ncEverything is posted because thickness, variance, stopping factors, roughness and porosity
    // may all have changed together.
    Umessages::SendMessageTargetChange(ncEverything);
}

// --- isotopes ---

TIsotopeForm::TIsotopeForm(QWidget* parent)
    : TSetupDialogBase(parent, "Isotopes", ""), OldElement(std::make_unique<TElement>())
{
    setObjectName("IsotopeForm");
    RegisterSubForm(&IsotopeForm, this);
    auto* layout = new QVBoxLayout(Body());
    ElName = new QLabel(Body());
    QFont bold = ElName->font();
    bold.setBold(true);
    // The symbol is drawn at 1.3 times the default size, e.g. 9 pt becomes 11.7 pt.
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    ElName->setFont(bold);
    Charge = new QLabel(Body());
    auto* head = new QHBoxLayout;
    head->addWidget(ElName);
    head->addSpacing(16);
    head->addWidget(Charge);
    head->addStretch(1);
    layout->addLayout(head);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Mass", Body()), 0, 0);
    grid->addWidget(new QLabel("Abundance", Body()), 0, 1);
    // Rows 1..MaxRows are built once, and SetValues hides those beyond the element's isotopes.
    // Index 0 is unused.
    for (int i = 1; i <= MaxRows; ++i) {
        Mass[size_t(i)] = new QLabel(Body());
        Mass[size_t(i)]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        NumEdit[size_t(i)] = new TNumEdit(Body());
        NumEdit[size_t(i)]->setObjectName(QString("NumEdit%1").arg(i));
        NumEdit[size_t(i)]->setFixedWidth(90);
        grid->addWidget(Mass[size_t(i)], i, 0);
        grid->addWidget(NumEdit[size_t(i)], i, 1);
        // Each row's exit handler passes its 1-based index, which is the isotope number within the
        // element.
        connect(NumEdit[size_t(i)], &TNumEdit::Exit, this, [this, i] { AbundanceExit(i); });
    }
    layout->addLayout(grid);
    layout->addStretch(1);
    AddButtons(layout, false);
}

// Only indices are stored here. Element() resolves them on each call, so a deleted layer or row
// yields null instead of a stale pointer.
void TIsotopeForm::Bind(TTargetForm& Editor, int El)
{
    Owner = &Editor;
    target_ = Editor.EditedTarget();
    layer_ = Editor.ActiveLayer;
    el_ = El;
}

void TIsotopeForm::SetElement(TTargetForm& Editor, int El)
{
    Bind(Editor, El);
    // Already open: the element now shown gets its own snapshot.
    if (isVisible())
        TakeSnapshot();
}

// Returns null unless layer_ and el_ still index an existing layer and element, e.g. el_ 5 in a
// layer of 4 elements gives null.
TElement* TIsotopeForm::Element() const
{
    if (!target_ || layer_ < 1 || layer_ > target_->NumLayers())
        return nullptr;
    TLayer& L = target_->Layer(layer_);
    if (el_ < 1 || el_ > L.NumElements())
        return nullptr;
    return &L.Element(el_);
}

// When hasSnapshot_ is false, RestoreSnapshot does nothing. Otherwise the element is copied into
// OldElement with SetEqual.
void TIsotopeForm::TakeSnapshot()
{
    TElement* e = Element();
    hasSnapshot_ = e != nullptr;
    if (e)
        OldElement->SetEqual(*e);
}

void TIsotopeForm::RestoreSnapshot()
{
    // Only the element the snapshot was taken of gets it back, and only its
    // isotopes: its concentration belongs to the editor.
    TElement* e = Element();
    // The Z check keeps a snapshot taken of, say, oxygen from landing on whatever element now sits
    // in that row after rows were renamed or shifted.
    if (!hasSnapshot_ || !e || e->Z != OldElement->Z)
        return;
    // c is read before SetEqual and put back after it, so the editor's concentration survives the
    // restore.
    const double c = e->c;
    e->SetEqual(*OldElement);
    e->c = c;
}

void TIsotopeForm::showEvent(QShowEvent* event)
{
    TSetupDialogBase::showEvent(event);
    // Focus moves to the first abundance only for a showing the program asked for, not one sent by
    // the window system, and only when that row is shown.
    if (!event->spontaneous() && NumEdit[1]->isVisible())
        NumEdit[1]->setFocus(Qt::OtherFocusReason);
}

void TIsotopeForm::SetValues()
{
    const TElement* e = Element();
    // When the element is gone because its layer or row was deleted, the window hides instead of
    // showing stale numbers.
    if (!e) {
        hide();
        return;
    }
    ElName->setText(QString::fromStdString(e->Name).trimmed());
    Charge->setText("Charge: " + QString::number(e->Z));
    for (int i = 1; i <= MaxRows; ++i) {
        // A row shows only when its index is within NumIsotopes and its isotope entry exists. A
        // null entry below the count is hidden too.
        const bool on = i <= e->NumIsotopes && e->Isotope[size_t(i)];
        Mass[size_t(i)]->setVisible(on);
        NumEdit[size_t(i)]->setVisible(on);
        if (!on)
            continue;
        const TIsotope& iso = *e->Isotope[size_t(i)];
        Mass[size_t(i)]->setText(QString::fromStdString(Numedit::FloatToStrX(3, iso.M())));
        NumEdit[size_t(i)]->SetNumber(4, iso.c);
    }
}

// The abundance is stored here with no limit check; CheckValues is where the sum and the signs are
// tested. SetValues then rewrites the field from the stored value.
void TIsotopeForm::AbundanceExit(int Iso)
{
    TElement* e = Element();
    if (e && Iso <= e->NumIsotopes && e->Isotope[size_t(Iso)])
        e->Isotope[size_t(Iso)]->c = NumEdit[size_t(Iso)]->GetNumber();
    SetValues();
}

// Returns an empty string when the element is gone or the abundances pass. For example, 0.5 and
// 0.4999 sum to 0.9999, which is within 0.001, so they pass.
std::string TIsotopeForm::CheckValues()
{
    const TElement* e = Element();
    if (!e)
        return {};
    std::string failure;
    double sum = 0;
    bool negative = false;
    for (int i = 1; i <= e->NumIsotopes; ++i)
        if (e->Isotope[size_t(i)]) {
            sum += e->Isotope[size_t(i)]->c;
            negative = negative || e->Isotope[size_t(i)]->c < 0;
        }
    if (std::abs(sum - 1) > 0.001)
        failure = "The sum of abundancies is not equal to 1";
    // A negative abundance replaces the sum message. For example, 1.2 and -0.2 sum to 1 but still
    // fail on the sign.
    if (negative)
        failure = "Negative concentration of isotope";
    return failure;
}

// --- roughness ---

TRoughnessForm::TRoughnessForm(QWidget* parent) : TLayerSubForm(parent, "Surface Roughness", "RoughnessForm")
{
    auto* layout = new QVBoxLayout(Body());

    LayerGroup = new QGroupBox("Roughness of layer 1", Body());
    auto* lg = new QVBoxLayout(LayerGroup);
    LayerRoughnessTypeRadioGroup =
        RadioGroup(LayerGroup, lg, "Layer roughness distribution", {"None", "Gamma", "From file"});
    auto* fields = new QGridLayout;
    S2Label = new QLabel("FWHM of thickness distribution", LayerGroup);
    S2UnitLabel = new QLabel("(1E15 Atoms/cm2)", LayerGroup);
    S2Edit = new TNumEdit(LayerGroup);
    S2Edit->setObjectName("S2Edit");
    FileNameEdit = new QLineEdit(LayerGroup);
    FileNameEdit->setObjectName("FileNameEdit");
    FileButton = new QPushButton("...", LayerGroup);
    FileButton->setFixedWidth(32);
    FileButton->setAutoDefault(false);
    fields->addWidget(S2Label, 0, 0);
    fields->addWidget(S2Edit, 0, 1);
    // S2Edit and FileNameEdit share the cell (0,1), and SetValues switches which of them is
    // visible.
    fields->addWidget(FileNameEdit, 0, 1);
    fields->addWidget(FileButton, 0, 2);
    fields->addWidget(S2UnitLabel, 1, 0);
    fields->setColumnStretch(1, 1);
    lg->addLayout(fields);
    layout->addWidget(LayerGroup);

    SubstrateGroup = new QGroupBox("Substrate roughness", Body());
    auto* sg = new QVBoxLayout(SubstrateGroup);
    RoughnessTypeRadioGroup =
        RadioGroup(SubstrateGroup, sg, "Substrate roughness distribution", {"None", "Gaussian", "Lorentz"});
    auto* fwhm = new QGridLayout;
    FWHMLabel = new QLabel("FWHM of substrate roughness", SubstrateGroup);
    FWHMUnitLabel = new QLabel("(deg)", SubstrateGroup);
    SubstrateRoughnessFWHMEdit = new TNumEdit(SubstrateGroup);
    SubstrateRoughnessFWHMEdit->setObjectName("SubstrateRoughnessFWHMEdit");
    fwhm->addWidget(FWHMLabel, 0, 0);
    fwhm->addWidget(SubstrateRoughnessFWHMEdit, 0, 1);
    fwhm->addWidget(FWHMUnitLabel, 0, 2);
    fwhm->setColumnStretch(1, 1);
    sg->addLayout(fwhm);
    layout->addWidget(SubstrateGroup);
    layout->addStretch(1);
    AddButtons(layout);
    RegisterSubForm(&RoughnessForm, this);

    connect(LayerRoughnessTypeRadioGroup, &QButtonGroup::idClicked, this, &TRoughnessForm::ChooseLayerType);
    connect(RoughnessTypeRadioGroup, &QButtonGroup::idClicked, this, &TRoughnessForm::ChooseSubstrateType);
    connect(S2Edit, &TNumEdit::Exit, this, &TRoughnessForm::S2EditExit);
    connect(SubstrateRoughnessFWHMEdit, &TNumEdit::Exit, this, &TRoughnessForm::FWHMEditExit);
    // The file is reread only when the text differs from the layer's file name, so leaving the
    // field unchanged reads nothing.
    connect(FileNameEdit, &QLineEdit::editingFinished, this, [this] {
        const TLayer* L = Layer();
        if (L && FileNameEdit->text().toStdString() != L->LayerRoughness.FileName)
            FileNameExit();
    });
    connect(FileButton, &QPushButton::clicked, this, &TRoughnessForm::FileButtonClick);
}

// Only the target editor (mode 0) edits the substrate. For foils and windows, SetValues disables
// that group.
void TRoughnessForm::Bind(TTargetForm& Editor)
{
    TLayerSubForm::Bind(Editor);
    IsTarget = Editor.TargetFoil() == 0;
}

// Maps the layer type to radio ids 0 none, 1 gamma, 2 file, and the substrate code to 0 none, 1
// Gaussian, 2 Lorentz. Any other value selects id 0.
void TRoughnessForm::SetValues()
{
    const TLayer* L = Layer();
    if (!L) {
        hide();
        return;
    }
    LayerGroup->setTitle("Roughness of layer " + QString::number(ActiveLayer));
    const int type = L->LayerRoughness.RoughnessType;
    CheckButton(LayerRoughnessTypeRadioGroup, type == RoughnessTypGamma ? 1 : type == RoughnessTypFile ? 2 : 0);
    // A nonzero type enables the width and file controls together.
    const bool distributed = type != 0;
    for (QWidget* w : std::initializer_list<QWidget*>{S2Label, S2UnitLabel, S2Edit, FileNameEdit, FileButton})
        w->setEnabled(distributed);
    if (type == 3) {
        S2Label->setText("FWHM of thickness distribution");
        S2UnitLabel->setText("(1E15 Atoms/cm2)");
        S2Label->setToolTip("Full width at half maximum (FWHM) of the thickness distribution. In 1E15 Atoms/cm2.");
        S2Edit->setVisible(true);
        FileNameEdit->setVisible(false);
        FileButton->setVisible(false);
    } else if (type == 4) {
        S2Label->setText("File name");
        S2Label->setToolTip("Name of the file with the layer thickness distribution.");
        S2UnitLabel->setText("");
        S2Edit->setVisible(false);
        FileNameEdit->setVisible(true);
        FileButton->setVisible(true);
    }
    // The stored variance s2 is shown as a FWHM, sqrt(s2) times SigmaToFWHM. For example, s2 = 4
    // gives sigma 2 and about 4.71 with the Gaussian factor 2.355. A negative s2 shows as 0.
    S2Edit->SetNumber(3, std::sqrt(std::max(0.0, L->s2)) * Units::SigmaToFWHM);
    FileNameEdit->setText(QString::fromStdString(L->LayerRoughness.FileName));

    SubstrateGroup->setEnabled(IsTarget);
    // Target is non-null here because Layer() succeeded.
    const int substrate = Target->SubstrateRoughness;
    CheckButton(RoughnessTypeRadioGroup, substrate == SubstrateRoughnessGauss     ? 1
                                         : substrate == SubstrateRoughnessLorentz ? 2
                                                                                  : 0);
    for (QWidget* w : std::initializer_list<QWidget*>{FWHMLabel, FWHMUnitLabel, SubstrateRoughnessFWHMEdit})
        w->setEnabled(substrate != SubstrateRoughnessNone);
    // The width is stored in radians and shown in degrees, e.g. 0.01 rad shows as 0.57.
    SubstrateRoughnessFWHMEdit->SetNumber(2, Target->RoughnessFWHM * Units::RadToDeg);
}

void TRoughnessForm::ChooseLayerType(int Item)
{
    if (TLayer* L = Layer()) {
        static const int types[] = {RoughnessTypNone, RoughnessTypGamma, RoughnessTypFile};
        // The table turns the radio id into a roughness type, and clamping keeps an unexpected id
        // inside the three entries.
        L->LayerRoughness.RoughnessType = types[std::clamp(Item, 0, 2)];
        Umessages::SendMessageTargetChange(ncValue);
    }
    SetValues();
}

void TRoughnessForm::S2EditExit()
{
    if (TLayer* L = Layer()) {
        const double fwhm = S2Edit->GetNumber();
        if (Modelcheck::LayerRoughnessAllowed(fwhm)) {
            // The entered FWHM is stored as a variance, fwhm squared times FWHM2ToSigma2. For
            // example, FWHM 10 gives about 18.03 with the Gaussian factor 1/(8 ln 2).
            L->s2 = fwhm * fwhm * Units::FWHM2ToSigma2;
            Umessages::SendMessageTargetChange(ncValue);
        } else {
            // (beyond the limit the variance would overflow; the previous width stays)
            MessageDlgX->ShowInputError("The FWHM of the thickness distribution must be in the range " +
                                        Modelcheck::LayerRoughnessLimits() + ", not " + Modelcheck::ValueText(fwhm));
        }
    }
    // SetValues runs on both paths, so a refused width is replaced in the field by the stored one.
    SetValues();
}

void TRoughnessForm::FileNameExit()
{
    if (TLayer* L = Layer()) {
        TLayerRoughness& r = L->LayerRoughness;
        // The name is set before reading so that ReadFromFile reads it. On failure the name is
        // cleared and the layer's thickness D is left as it was.
        r.FileName = FileNameEdit->text().toStdString();
        if (r.ReadFromFile()) {
            // The layer's thickness is the mean of its distribution.
            L->D = r.Mean();
            Umessages::SendMessageTargetChange(ncValue);
        } else {
            r.FileName.clear();
        }
    }
    SetValues();
}

void TRoughnessForm::FileButtonClick()
{
    const TLayer* L = Layer();
    if (!L)
        return;
    int index = 1;
    const QString name = Filedialogs::GetOpenFileName(this, "Data files (*.dat; *.txt)|*.dat;*.txt|All files (*.*)|*.*",
                                                      index, "Layer thickness distribution",
                                                      QString::fromStdString(L->LayerRoughness.FileName));
    // An empty name leaves the layer as it is.
    if (name.isEmpty())
        return;
    FileNameEdit->setText(name);
    FileNameExit();
    Umessages::SendMessageTargetChange(ncValue);
}

void TRoughnessForm::ChooseSubstrateType(int Item)
{
    // Layer() only checks that the window is bound to a live layer; the substrate setting itself
    // is target-wide.
    if (Layer()) {
        static const int codes[] = {SubstrateRoughnessNone, SubstrateRoughnessGauss, SubstrateRoughnessLorentz};
        Target->SubstrateRoughness = codes[std::clamp(Item, 0, 2)];
        Umessages::SendMessageTargetChange(ncValue);
    }
    SetValues();
}

void TRoughnessForm::FWHMEditExit()
{
    if (Layer()) {
        const double fwhm = SubstrateRoughnessFWHMEdit->GetNumber();
        if (Modelcheck::SubstrateRoughnessAllowed(fwhm)) {
            // Stored in radians, e.g. 2 deg becomes about 0.0349.
            Target->RoughnessFWHM = fwhm * Units::DegToRad;
            Umessages::SendMessageTargetChange(ncValue);
        } else {
            // (no surface tilts wider than the half-circle; the previous width stays)
            MessageDlgX->ShowInputError("The FWHM of the substrate roughness must be in the range " +
                                        Modelcheck::SubstrateRoughnessLimits() + ", not " +
                                        Modelcheck::ValueText(fwhm));
        }
    }
    SetValues();
}

std::string TRoughnessForm::CheckValues()
{
    // Only the substrate width is checked, and only when a substrate roughness type other than
    // none is chosen.
    if (Target && Target->SubstrateRoughness != SubstrateRoughnessNone && Target->RoughnessFWHM < 0)
        return "The substrate roughness is negative.";
    return {};
}

// --- stopping correction ---

bool TStopFactorInput::Visible() const { return FactorEdit && !FactorEdit->isHidden(); }

TStopCorrectionForm::TStopCorrectionForm(QWidget* parent)
    : TLayerSubForm(parent, "Stopping Correction", "StopCorrectionForm")
{
    auto* layout = new QVBoxLayout(Body());
    auto* note = new QGroupBox(Body());
    auto* noteLayout = new QVBoxLayout(note);
    noteLayout->addWidget(new QLabel("To account for deviations from Bragg's rule\n"
                                     "an individual correction factor for the stopping\n"
                                     "power of each layer may be defined for any ion\n"
                                     "species.\n"
                                     "The program will use the stopping power S\n"
                                     "S = Factor * S_Bragg",
                                     note));
    layout->addWidget(note);

    auto* scroll = new QScrollArea(Body());
    scroll->setWidgetResizable(true);
    auto* box = new QWidget(scroll);
    auto* grid = new QGridLayout(box);
    grid->setAlignment(Qt::AlignTop);
    grid->setVerticalSpacing(4);
    grid->addWidget(new QLabel("Ion", box), 0, 0, Qt::AlignHCenter);
    grid->addWidget(new QLabel("Factor", box), 0, 1, Qt::AlignHCenter);
    // Rows are indexed by atomic number Z from 1 to MaxRows. The element field only labels the
    // row, so it is disabled.
    for (int Z = 1; Z <= MaxRows; ++Z) {
        TStopFactorInput& r = StopFactorInput[size_t(Z)];
        r.ElementEdit = new TElEdit(box);
        r.ElementEdit->setEnabled(false);
        r.ElementEdit->setFixedWidth(44);
        r.FactorEdit = new TNumEdit(box);
        r.FactorEdit->setFixedWidth(90);
        grid->addWidget(r.ElementEdit, Z, 0);
        grid->addWidget(r.FactorEdit, Z, 1);
        connect(r.FactorEdit, &TNumEdit::Exit, this, [this, Z] { FactorExit(Z); });
    }
    grid->setColumnStretch(2, 1);
    scroll->setWidget(box);
    scroll->setMinimumHeight(260);
    layout->addWidget(scroll, 1);
    AddButtons(layout);
    RegisterSubForm(&StopCorrectionForm, this);
}

void TStopCorrectionForm::SetValues()
{
    const TLayer* L = Layer();
    if (!L) {
        hide();
        return;
    }
    for (int Z = 1; Z <= MaxRows; ++Z) {
        TStopFactorInput& r = StopFactorInput[size_t(Z)];
        // A row is hidden when there is no element list or when the list names its Z "XX". Its
        // factor is still loaded into the field.
        const std::string symbol = ListOfElements ? ListOfElements->ElementName(Z) : "XX";
        const bool known = QString::fromStdString(symbol).trimmed() != "XX";
        r.ElementEdit->setVisible(known);
        r.FactorEdit->setVisible(known);
        r.ElementEdit->setText(QString::fromStdString(symbol).trimmed());
        r.FactorEdit->SetNumber(4, L->StopFactor.GetFactor(Z));
    }
}

void TStopCorrectionForm::FactorExit(int Z)
{
    if (TLayer* L = Layer()) {
        const double factor = StopFactorInput[size_t(Z)].FactorEdit->GetNumber();
        // The factor for ion Z is stored, and tcStopFactors posted, only when
        // StoppingFactorAllowed accepts it.
        if (Modelcheck::StoppingFactorAllowed(factor)) {
            L->StopFactor.SetFactor(Z, factor);
            Umessages::SendMessageTargetChange(tcStopFactors);
        } else {
            // (the previous factor stays)
            const QString symbol = StopFactorInput[size_t(Z)].ElementEdit->text();
            MessageDlgX->ShowInputError("The stopping factor of " + symbol.toStdString() + " must be in the range " +
                                        Modelcheck::StoppingFactorLimits() + ", not " + Modelcheck::ValueText(factor));
        }
    }
    SetValues();
}

std::string TStopCorrectionForm::CheckValues()
{
    const TLayer* L = Layer();
    if (!L)
        return {};
    // Scans the whole range from LowBoundary to HighBoundary, not just the shown rows, and fails
    // on the first factor at or below 0.
    for (int Z = TStopFactor::LowBoundary; Z <= TStopFactor::HighBoundary; ++Z)
        if (L->StopFactor.GetFactor(Z) <= 0)
            return "Correction factor for at least one ion species is below 0.";
    return {};
}

// --- porosity ---

TPorosityForm::TPorosityForm(QWidget* parent) : TLayerSubForm(parent, "Layer Porosity", "PorosityForm")
{
    auto* layout = new QVBoxLayout(Body());
    HasPorosityCheck = new QCheckBox("Layer is porous", Body());
    layout->addWidget(HasPorosityCheck);
    auto* grid = new QGridLayout;
    cVLabel = new QLabel("Volume fraction of pores (%)", Body());
    cVEdit = new TNumEdit(Body());
    cVEdit->setObjectName("cVEdit");
    DLabel = new QLabel("Diameter of pores", Body());
    DUnitLabel = new QLabel("(10¹⁵ Atoms/cm²)", Body());
    DEdit = new TNumEdit(Body());
    DEdit->setObjectName("DEdit");
    VLabel = new QLabel("Variance per unit length", Body());
    VUnitLabel = new QLabel("(10¹⁵ Atoms/cm²)", Body());
    VValueLabel = new QLabel(Body());
    VValueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(cVLabel, 0, 0);
    grid->addWidget(cVEdit, 0, 1);
    grid->addWidget(DLabel, 1, 0);
    grid->addWidget(DEdit, 1, 1);
    grid->addWidget(DUnitLabel, 1, 2);
    grid->addWidget(VLabel, 2, 0);
    grid->addWidget(VValueLabel, 2, 1);
    grid->addWidget(VUnitLabel, 2, 2);
    layout->addLayout(grid);
    layout->addStretch(1);
    AddButtons(layout);
    // Porosity keeps no snapshot: Cancel only closes.
    RegisterSubForm(&PorosityForm, this);

    // Toggling refreshes before the notice, so the fields' enabled state follows at once. Without
    // a layer it only refreshes, which hides the window.
    connect(HasPorosityCheck, &QCheckBox::clicked, this, [this](bool on) {
        if (TLayer* L = Layer()) {
            L->Porosity.HasPorosity = on;
            SetValues();
            Umessages::SendMessageTargetChange(ncValue);
        } else {
            SetValues();
        }
    });
    connect(cVEdit, &TNumEdit::Exit, this, [this] {
        if (TLayer* L = Layer()) {
            // cV is kept as a fraction and shown as a percent, so entering 12.5 stores 0.125.
            L->Porosity.Set_cV(cVEdit->GetNumber() * 0.01);
            SetValues();
            Umessages::SendMessageTargetChange(ncValue);
        }
    });
    connect(DEdit, &TNumEdit::Exit, this, [this] {
        if (TLayer* L = Layer()) {
            L->Porosity.Set_D(DEdit->GetNumber());
            SetValues();
            Umessages::SendMessageTargetChange(ncValue);
        }
    });
}

void TPorosityForm::SetValues()
{
    const TLayer* L = Layer();
    if (!L) {
        hide();
        return;
    }
    const TLayerPorosity& p = L->Porosity;
    HasPorosityCheck->setChecked(p.HasPorosity);
    for (QWidget* w :
         std::initializer_list<QWidget*>{cVLabel, cVEdit, DLabel, DUnitLabel, DEdit, VLabel, VUnitLabel, VValueLabel})
        w->setEnabled(p.HasPorosity);
    cVEdit->SetNumber(3, p.cV() * 100);
    DEdit->SetNumber(3, p.D());
    // V is only displayed, to 2 decimals in the user's locale; no field edits it.
    VValueLabel->setText(QLocale().toString(p.V(), 'f', 2));
}

// --- summary ---

TTargetSummaryForm::TTargetSummaryForm(QWidget* parent) : TPMForm(parent, Qt::Tool)
{
    setObjectName("TargetSummaryForm");
    RegisterSubForm(&TargetSummaryForm, this);
    setWindowTitle("Target Summary");
    auto* layout = new QVBoxLayout(Body());
    layout->setContentsMargins(0, 0, 0, 0);
    Memo = new QPlainTextEdit(Body());
    Memo->setReadOnly(true);
    // A fixed-pitch font with no wrapping keeps the columns built by UpdateMemo aligned.
    Memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(Memo);
    resize(340, 300);
}

void TTargetSummaryForm::UpdateMemo(const TTarget& T)
{
    // Lists each element MakeListOfElements finds in T, with its amount summed over all layers.
    // For example, 100 in layer 1 and 50 in layer 3 show as 150.
    int k = 0;
    TElementZList list{};
    T.MakeListOfElements(k, list);
    QStringList lines;
    lines << "Number of layers: " + QString::number(T.NumLayers());
    lines << "Number of different elements: " + QString::number(k);
    lines << "";
    lines << "Element   Amount";
    lines << QString(17, ' ') + "(1E15 atoms/cm2)";
    for (int i = 0; i < k; ++i) {
        const int Z = list[size_t(i)];
        // Negative entries in the list are skipped.
        if (Z < 0)
            continue;
        double amount = 0;
        for (int l = 1; l <= T.NumLayers(); ++l)
            amount += T.Layer(l).GetElementAmountbyZ(Z);
        const std::string symbol = ListOfElements ? ListOfElements->ElementName(Z) : "XX";
        // The symbol is indented four spaces and cut to 7 characters. It is then padded to 16, so
        // every amount starts in the same column, e.g. "    Si" gets 10 more spaces.
        const std::string head = ("    " + symbol).substr(0, 7);
        const std::string line = (head + std::string(9, ' ')).substr(0, 16) + Numedit::FloatToStrX(3, amount);
        lines << QString::fromStdString(line);
    }
    Memo->setPlainText(lines.join('\n'));
}

void TTargetSummaryForm::closeEvent(QCloseEvent* event)
{
    // Closed by the user: the editor that showed it unticks its item.
    event->accept();
    TTargetForm* owner = Owner;
    hide();
    // Without an owner no editor showed the window, so there is no item to untick.
    if (owner)
        owner->TargetSummaryItem->setChecked(false);
}

// --- the plug-in point ---

void InstallTargetSubForms()
{
    if (TargetSubForms.Show)
        return;
    auto layerForm = [](int kind) -> TLayerSubForm* {
        switch (kind) {
        case TTargetSubForms::StopCorrection: return StopCorrectionForm;
        case TTargetSubForms::Roughness: return RoughnessForm;
        case TTargetSubForms::Porosity: return PorosityForm;
        default: return nullptr;
        }
    };
    // The window is rebound even when another editor had it, so it follows the last editor to open
    // it. A visible window refreshes at once, and passing the editor's session makes its edits
    // count as the editor's.
    TargetSubForms.Show = [layerForm](TTargetForm& editor, int kind) {
        TLayerSubForm* f = layerForm(kind);
        if (!f)
            return;
        f->Bind(editor);
        if (f->isVisible())
            f->SetValues();
        f->ShowForm(nullptr, &editor.Session());
    };
    TargetSubForms.ShowIsotopes = [](TTargetForm& editor, int row) {
        if (!IsotopeForm)
            return;
        // The element is bound before ShowForm, and SetValues runs after it, so the controls show
        // the newly chosen element.
        IsotopeForm->SetElement(editor, row);
        IsotopeForm->ShowForm(nullptr, &editor.Session());
        IsotopeForm->SetValues();
    };
    // Only visible windows this editor owns are rebound, so they move to its new active layer. A
    // window another editor took last is left alone.
    TargetSubForms.Refresh = [](TTargetForm& editor) {
        for (TLayerSubForm* f : std::initializer_list<TLayerSubForm*>{StopCorrectionForm, RoughnessForm, PorosityForm})
            if (f && f->isVisible() && f->Owner == &editor) {
                f->Bind(editor);
                f->SetValues();
            }
        if (TargetSummaryForm && TargetSummaryForm->isVisible() && TargetSummaryForm->Owner == &editor &&
            editor.EditedTarget())
            TargetSummaryForm->UpdateMemo(*editor.EditedTarget());
    };
    TargetSubForms.CloseAll = [](TTargetForm& editor) {
        for (TLayerSubForm* f : std::initializer_list<TLayerSubForm*>{StopCorrectionForm, RoughnessForm, PorosityForm})
            if (f && f->isVisible() && f->Owner == &editor)
                f->hide();
        if (IsotopeForm && IsotopeForm->isVisible() && IsotopeForm->Owner == &editor)
            IsotopeForm->hide();
    };
    // Hides the isotope window when it shows a layer other than the active one, or a row at or
    // after FirstRow. For example, FirstRow 3 closes it for row 3 or 5 but not for row 2.
    TargetSubForms.CloseIsotopes = [](TTargetForm& editor, int FirstRow) {
        if (IsotopeForm && IsotopeForm->isVisible() && IsotopeForm->Owner == &editor &&
            (IsotopeForm->ElementLayer() != editor.ActiveLayer || IsotopeForm->ElementRow() >= FirstRow))
            IsotopeForm->hide();
    };
    // Showing takes ownership and unticks the previous owner's check item, since one window serves
    // all editors. Hiding applies only when this editor owns the window.
    TargetSubForms.ShowSummary = [](TTargetForm& editor, bool on) {
        if (!TargetSummaryForm)
            return;
        if (on) {
            if (editor.EditedTarget())
                TargetSummaryForm->UpdateMemo(*editor.EditedTarget());
            TTargetForm* previous = TargetSummaryForm->Owner;
            TargetSummaryForm->Owner = &editor;
            if (previous && previous != &editor)
                previous->TargetSummaryItem->setChecked(false);
            TargetSummaryForm->show();
            TargetSummaryForm->raise();
        } else if (TargetSummaryForm->Owner == &editor) {
            TargetSummaryForm->hide();
        }
    };
}
