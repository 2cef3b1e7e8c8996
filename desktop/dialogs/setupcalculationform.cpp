/*
 * Builds the calculation setup dialog on five tab pages and binds its controls to the program-wide
 * Calc. Every click or left edit box writes Calc at once, then SetValues rereads all of Calc into
 * the widgets and also keeps dependent settings consistent; most changes post a calculation
 * notice. Radio groups made with a field pointer are kept in FGroups so SetValues can check the
 * button whose code matches the field. TakeSnapshot copies Calc into FOldCalc and RestoreSnapshot
 * copies it back; the File menu writes Calc to an IDF file or reads it from an IDF or old text
 * file.
 */
#include "desktop/dialogs/setupcalculationform.h"

#include "desktop/dialogs/finitefield.h"

#include "datafiles/legacy/simio.h"
#include "datafiles/xml/idfio.h"
#include "engine/modelobjects.h"
#include "foundation/windowkit/filedialogs.h"
#include "desktop/mainwindow/busyguard.h"
#include "foundation/globals.h"
#include "foundation/safesave.h"
#include "foundation/help.h"
#include "foundation/messagedlgx.h"
#include "foundation/textio.h"
#include "foundation/tpath.h"
#include "foundation/umessages.h"
#include "foundation/windowkit/numedit.h"
#include "physics/calc.h"
#include "physics/element.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

// Set by the first form made and cleared when that form is destroyed.
TSetupCalculationForm* SetupCalculationForm = nullptr;

namespace {
// The codes of the two-item step-width groups: "Automatic", "Fixed (keV)".
constexpr int kAutomatic = 0, kFixed = 1;

void SetChecked(QCheckBox* box, bool on) { box->setChecked(on); }

// The edit is made without a parent; it joins the page once the form layout is added to the page's
// layout.
TNumEdit* AddEdit(QFormLayout* form, const QString& caption, const char* name)
{
    auto* e = new TNumEdit;
    e->setObjectName(name);
    e->setMaximumWidth(120);
    form->addRow(caption, e);
    return e;
}
} // namespace

// FOldCalc is made at construction, so TakeSnapshot and RestoreSnapshot always have a target.
TSetupCalculationForm::TSetupCalculationForm(QWidget* parent)
    : TSetupDialogBase(parent, "Setup: Calculation", "SetupCalculationForm"), FOldCalc(std::make_unique<TCalc>())
{
    setObjectName("SetupCalculationForm");
    if (!SetupCalculationForm)
        SetupCalculationForm = this;

    auto* layout = new QVBoxLayout(Body());
    // setMenuBar places the File menu above the tab pages rather than as an item of the layout.
    Menu = new QMenuBar(Body());
    layout->setMenuBar(Menu);
    QMenu* file = Menu->addMenu("&File");
    connect(file->addAction("Save as &Default"), &QAction::triggered, this, &TSetupCalculationForm::SaveAsDefaultClick);
    connect(file->addAction("&Save Setup as..."), &QAction::triggered, this, &TSetupCalculationForm::SaveSetupAsClick);
    connect(file->addAction("&Read Setup..."), &QAction::triggered, this, &TSetupCalculationForm::ReadSetupClick);

    Pages = new QTabWidget(Body());
    layout->addWidget(Pages);

    // --- "Parameter" ---
    auto* parameter = new QWidget;
    auto* pLayout = new QVBoxLayout(parameter);
    auto* switches = new QHBoxLayout;
    IsotopesCheck = new QCheckBox("Isotopes");
    StragglingCheck = new QCheckBox("Straggling");
    MultipleScatteringCheck = new QCheckBox("Multiple scattering");
    DualScatteringCheck = new QCheckBox("Dual scattering");
    for (QCheckBox* c : {IsotopesCheck, StragglingCheck, MultipleScatteringCheck, DualScatteringCheck})
        switches->addWidget(c);
    pLayout->addLayout(switches);
    // The six groups in two columns keep the dialog low enough for a
    // 768-pixel-high screen.
    auto* columns = new QHBoxLayout;
    pLayout->addLayout(columns);
    // Each column has its own vertical layout with equal stretch, aligned to the top; AddGroup
    // appends boxes to it in call order, so the order of the calls below is the order on screen.
    QWidget* column[2];
    for (QWidget*& c : column) {
        c = new QWidget(parameter);
        auto* cLayout = new QVBoxLayout(c);
        cLayout->setContentsMargins(0, 0, 0, 0);
        columns->addWidget(c, 1, Qt::AlignTop);
    }
    Pages->addTab(parameter, "Parameter");

    // Button id i stands for codes[i]: clicking SRIM (id 3) stores ElStopSRIM in
    // Calc->ElectronicStoppingModel, refreshes and posts ccStopping.
    ElectronicStoppingSelectGroup =
        AddGroup(column[0], "Electronic stopping power data",
                 {"Andersen/Ziegler", "Ziegler/Biersack", "ZB+KKK", "SRIM", "User defined"},
                 {ElStopAndersenZiegler, ElStopZieglerBiersack, ElStopKKK, ElStopSRIM, ElStopUserTable},
                 &Calc->ElectronicStoppingModel, ccStopping);
    // Because this group has a field, every radio sits directly in the group box, so
    // button(0)->parentWidget() is the box and both the tooltip and the high-energy check go
    // there.
    ElectronicStoppingSelectGroup->button(0)->parentWidget()->setToolTip(
        "Andersen/Ziegler: the tables of Andersen and Ziegler (H) and Ziegler (He).\n"
        "Ziegler/Biersack: the Ziegler-Biersack stopping of 1985 and later.\n"
        "ZB+KKK: Ziegler/Biersack, with the Konac-Kalbitzer-Klein values for He in C and Si.\n"
        "SRIM: tables computed by the SRIM program.\n"
        "User defined: tables supplied by the user.\n"
        "Ziegler/Biersack is recommended.");
    HighECheck = new QCheckBox("High energy stopping");
    ElectronicStoppingSelectGroup->button(0)->parentWidget()->layout()->addWidget(HighECheck);
    NuclearStoppingSelectGroup = AddGroup(column[0], "Nuclear stopping power data", {"None", "Universal"},
                                          {NuclStopNone, NuclStopUniversal}, &Calc->NuclearStoppingModel, ccStopping);
    StragglingShapeGroup =
        AddGroup(column[0], "Shape of straggling distributions", {"Gaussian", "Asymmetric Gaussian"},
                 {StraggShapeGaussian, StraggShapeAsymGaussian}, &Calc->StragglingShape, ccStraggling);
    // Fast stores 1 and Accurate 2 in AccuracyCrSecStragg; any other stored value leaves both
    // buttons as they were when SetValues runs.
    ResonancesGroup = AddGroup(column[1], "Weighting of cross-sections by straggling", {"Fast", "Accurate"}, {1, 2},
                               &Calc->AccuracyCrSecStragg, ccStraggling);
    StragglingModelGroup =
        AddGroup(column[1], "Energy-loss straggling model", {"Bohr", "Chu", "Chu + Yang"},
                 {ElStraggBohr, ElStraggChu, ElStraggYang}, &Calc->ElectronicStragglingModel, ccStraggling);
    ScreeningModelGroup = AddGroup(
        column[1], "Screening to Rutherford cross-section", {"None", "L'Ecuyer", "Andersen", "Universal"},
        {ScreeningNone, ScreeningLEcuyer, ScreeningAndersen, ScreeningUniversal}, &Calc->ScreeningModel, ccScreening);

    // --- "Options" ---
    auto* options = new QWidget;
    auto* oLayout = new QVBoxLayout(options);
    // Element and isotope spectra are calculated with every spectrum; the
    // Plot menu shows or hides them.
    LogFileCheck = new QCheckBox("Logfile");
    oLayout->addWidget(LogFileCheck);
    oLayout->addStretch(1);
    Pages->addTab(options, "Options");

    // --- "Stepwidths" ---
    auto* steps = new QWidget;
    auto* sLayout = new QVBoxLayout(steps);
    Pages->addTab(steps, "Stepwidths");
    // With no field and notice -1 the group stays out of FGroups and gets no binding from
    // AddGroup; the idClicked handlers below write AutoStepWidthIn and AutoStepWidthOut, and
    // SetValues checks these groups itself.
    IncIonStepWidth =
        AddGroup(steps, "Stepwidth incident ions", {"Automatic", "Fixed (keV)"}, {kAutomatic, kFixed}, nullptr, -1);
    dEinEdit = new TNumEdit;
    dEinEdit->setObjectName("dEinEdit");
    dEinEdit->setMaximumWidth(120);
    // AddGroup put the Fixed button into a row widget of its own, so the edit box lands beside it.
    IncIonStepWidth->button(kFixed)->parentWidget()->layout()->addWidget(dEinEdit);
    OutIonStepWidth =
        AddGroup(steps, "Stepwidth outgoing ions", {"Automatic", "Fixed (keV)"}, {kAutomatic, kFixed}, nullptr, -1);
    dEoutEdit = new TNumEdit;
    dEoutEdit->setObjectName("dEoutEdit");
    dEoutEdit->setMaximumWidth(120);
    OutIonStepWidth->button(kFixed)->parentWidget()->layout()->addWidget(dEoutEdit);
    auto* cutoff = new QFormLayout;
    EminEdit = AddEdit(cutoff, "Cutoff energy (keV)", "EminEdit");
    sLayout->addLayout(cutoff);
    sLayout->addStretch(1);

    // --- "Pile-up" ---
    auto* pileup = new QWidget;
    new QVBoxLayout(pileup);
    Pages->addTab(pileup, "Pile-up");
    // The codes run backwards here: Fast stores 1 and Accurate stores 0 in PUModel.
    PileUpGroup = AddGroup(pileup, "Pile-up model", {"Fast", "Accurate"}, {1, 0}, &Calc->PUModel, ccPileupModel);
    // The QVBoxLayout made above is the one installed on the page, so the cast holds.
    static_cast<QVBoxLayout*>(pileup->layout())->addStretch(1);

    // --- "Roughness" ---
    auto* roughness = new QWidget;
    auto* rLayout = new QVBoxLayout(roughness);
    Pages->addTab(roughness, "Roughness");
    auto* counts = new QFormLayout;
    NumDVariationEdit = AddEdit(counts, "Number of thickness steps", "NumDVariationEdit");
    NumAngleVariationEdit = AddEdit(counts, "Number of angular steps", "NumAngleVariationEdit");
    rLayout->addLayout(counts);
    // Notice -1: a click stores the code and refreshes but posts no calculation notice; the same
    // holds for the next group.
    RoughnessDimRadioGroup = AddGroup(roughness, "Dimension of substrate roughness", {"2D", "2.5D"}, {0, 1},
                                      &Calc->SubstrateRoughnessDim, -1);
    DSRoughnessRadioGroup = AddGroup(roughness, "Calculation of dual scattering and roughness", {"Accurate", "Fast"},
                                     {0, 1}, &Calc->DualScatteringRoughness, -1);
    rLayout->addStretch(1);

    AddButtons(layout);
    // Help names the page shown.
    if (auto* help = findChild<QPushButton*>("HelpButton")) {
        // disconnect() with no arguments drops every connection of the button, so any earlier
        // handler no longer runs and only the page help answers.
        help->disconnect();
        connect(help, &QPushButton::clicked, this, &TSetupCalculationForm::PageHelpClick);
    }

    // Switches.
    connect(IsotopesCheck, &QCheckBox::clicked, this, [this](bool on) {
        Calc->Isotopes = on;
        SetValues();
        Umessages::SendMessageCalcChange(ccIsotopes);
    });
    connect(StragglingCheck, &QCheckBox::clicked, this, [this](bool on) {
        Calc->Straggling = on;
        SetValues();
        Umessages::SendMessageCalcChange(ccStraggling);
    });
    connect(MultipleScatteringCheck, &QCheckBox::clicked, this, [this](bool on) {
        Calc->MultipleScattering = on;
        SetValues();
        Umessages::SendMessageCalcChange(ccStraggling);
    });
    connect(DualScatteringCheck, &QCheckBox::clicked, this, [this](bool on) {
        // Dual scattering needs the straggling of the paths.
        Calc->DualScattering = on;
        // Turning dual scattering off leaves Straggling as it is; while it is on, SetValues
        // disables the straggling box so straggling cannot be cleared.
        if (on)
            Calc->Straggling = true;
        SetValues();
    });
    connect(HighECheck, &QCheckBox::clicked, this, [this](bool on) {
        Calc->HighEStopping = on;
        SetValues();
        Umessages::SendMessageCalcChange(ccStopping);
    });
    // The log file switch neither refreshes nor posts a notice.
    connect(LogFileCheck, &QCheckBox::clicked, this, [](bool on) { Calc->LogFile = on; });
    connect(IncIonStepWidth, &QButtonGroup::idClicked, this, [this](int id) {
        // Automatic is id 0, so only that button sets AutoStepWidthIn; the refresh then enables
        // dEinEdit only for Fixed.
        Calc->AutoStepWidthIn = id == kAutomatic;
        SetValues();
    });
    connect(OutIonStepWidth, &QButtonGroup::idClicked, this, [this](int id) {
        Calc->AutoStepWidthOut = id == kAutomatic;
        SetValues();
        Umessages::SendMessageCalcChange(ccStopping);
    });
    connect(dEinEdit, &TNumEdit::Exit, this, &TSetupCalculationForm::dEinExit);
    connect(dEoutEdit, &TNumEdit::Exit, this, &TSetupCalculationForm::dEoutExit);
    connect(EminEdit, &TNumEdit::Exit, this, &TSetupCalculationForm::EminExit);
    connect(NumDVariationEdit, &TNumEdit::Exit, this, &TSetupCalculationForm::NumDVariationExit);
    connect(NumAngleVariationEdit, &TNumEdit::Exit, this, &TSetupCalculationForm::NumAngleVariationExit);
}

TSetupCalculationForm::~TSetupCalculationForm()
{
    if (SetupCalculationForm == this)
        SetupCalculationForm = nullptr;
}

// Makes a group box of radio buttons with ids 0 to n-1 and adds it to page, which must already
// have a layout. With a field, the group is kept in FGroups and a click stores codes[id] into
// *field, refreshes and posts notice when it is not negative. codes is taken by value and copied
// into both the binding and the handler, so the caller's list need not outlive the call.
QButtonGroup* TSetupCalculationForm::AddGroup(QWidget* page, const QString& caption, const std::vector<QString>& items,
                                              std::vector<int> codes, int* field, int notice)
{
    auto* box = new QGroupBox(caption, page);
    auto* boxLayout = new QVBoxLayout(box);
    auto* group = new QButtonGroup(this);
    for (size_t i = 0; i < items.size(); ++i) {
        auto* r = new QRadioButton(items[i], box);
        group->addButton(r, int(i));
        // Only a group with neither field nor notice, that is the two step-width groups, puts its
        // last item into a separate row.
        if (i + 1 < items.size() || field || notice >= 0) {
            boxLayout->addWidget(r);
        } else {
            // The last item of a step-width group shares its row with the edit box.
            auto* row = new QWidget(box);
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            r->setParent(row);
            rowLayout->addWidget(r);
            boxLayout->addWidget(row);
        }
    }
    page->layout()->addWidget(box);
    if (field) {
        FGroups.push_back({group, codes, field});
        connect(group, &QButtonGroup::idClicked, this, [this, codes, field, notice](int id) {
            // `field` points into Calc, which lives as long as the program.
            *field = codes[size_t(id)];
            SetValues();
            if (notice >= 0)
                Umessages::SendMessageCalcChange(notice);
        });
    }
    return group;
}

// Copies Calc into every control. setChecked on a check box or radio button emits no clicked or
// idClicked signal, so a refresh never writes back into Calc or posts a notice.
void TSetupCalculationForm::SetValues()
{
    // Isotope spectra need isotopes, so each refresh clears IsotopeSpectrum when Isotopes is off.
    if (Calc->Isotopes == false)
        Calc->IsotopeSpectrum = false;
    SetChecked(IsotopesCheck, Calc->Isotopes);
    SetChecked(StragglingCheck, Calc->Straggling);
    StragglingCheck->setEnabled(!Calc->DualScattering);
    SetChecked(MultipleScatteringCheck, Calc->MultipleScattering);
    SetChecked(DualScatteringCheck, Calc->DualScattering);
    SetChecked(HighECheck, Calc->HighEStopping);
    // High-energy stopping is offered only with Andersen/Ziegler stopping and when the projectile
    // is not Z = 2; with no projectile the Z test passes.
    HighECheck->setEnabled(Calc->ElectronicStoppingModel == ElStopAndersenZiegler &&
                           !(Projectile && Projectile->Z == 2));
    for (const TGroupBinding& g : FGroups) {
        // A code that no item stands for leaves the group as it is.
        const auto it = std::find(g.Codes.begin(), g.Codes.end(), *g.Field);
        if (it != g.Codes.end())
            g.Group->button(int(it - g.Codes.begin()))->setChecked(true);
    }
    SetChecked(LogFileCheck, Calc->LogFile);
    // The step-width groups are not in FGroups, so they are set here from the two flags.
    IncIonStepWidth->button(Calc->AutoStepWidthIn ? kAutomatic : kFixed)->setChecked(true);
    OutIonStepWidth->button(Calc->AutoStepWidthOut ? kAutomatic : kFixed)->setChecked(true);
    // Energies show three decimals, counts none.
    dEinEdit->SetNumber(3, Calc->dEin);
    dEinEdit->setEnabled(!Calc->AutoStepWidthIn);
    dEoutEdit->SetNumber(3, Calc->dEout);
    dEoutEdit->setEnabled(!Calc->AutoStepWidthOut);
    EminEdit->SetNumber(3, Calc->EMin);
    NumDVariationEdit->SetNumber(0, Calc->NumDVariation);
    NumAngleVariationEdit->SetNumber(0, Calc->NumAlphaVariation);
}

void TSetupCalculationForm::TakeSnapshot() { FOldCalc->SetEqual(*Calc); }

// ncEverything is posted, since any part of Calc may differ from the snapshot.
void TSetupCalculationForm::RestoreSnapshot()
{
    Calc->SetEqual(*FOldCalc);
    Umessages::SendMessageCalcChange(ncEverything);
}

void TSetupCalculationForm::dEinExit()
{
    // A zero step would never advance the calculation: the previous width stays.
    const double value = std::fabs(dEinEdit->GetNumber());
    const bool refused =
        RefuseInfinite(value, "stepwidth for incident ions") || RefuseEnergyStep(value, "stepwidth for incident ions");
    // The sign is dropped: typing -5 stores 5. Whatever is kept, SetValues puts the stored width
    // back into the box before the zero message appears.
    if (value != 0 && !refused)
        Calc->dEin = value;
    SetValues();
    if (value == 0)
        MessageDlgX->ShowInputError("The stepwidth for incident ions must be larger than zero");
}

void TSetupCalculationForm::dEoutExit()
{
    const double value = std::fabs(dEoutEdit->GetNumber());
    // Unlike dEin, a value the two checks pass is stored even when zero; a stored zero, typed now
    // or left from before, is then reported and replaced by 10 keV. ccStopping is posted in every
    // case.
    if (!RefuseInfinite(value, "stepwidth for outgoing ions") &&
        !RefuseEnergyStep(value, "stepwidth for outgoing ions"))
        Calc->dEout = value;
    if (Calc->dEout == 0) {
        MessageDlgX->ShowInputError("The stepwidth for outgoing ions must be larger than zero");
        Calc->dEout = 10;
    }
    Umessages::SendMessageCalcChange(ccStopping);
    SetValues();
}

void TSetupCalculationForm::EminExit()
{
    const double value = EminEdit->GetNumber();
    if (RefuseInfinite(value, "cutoff energy")) {
        // the previous value stays
    } else if (!Modelcheck::MinimumEnergyAllowed(value)) {
        MessageDlgX->ShowInputError("The cutoff energy must be in the range " + Modelcheck::MinimumEnergyLimits() +
                                    ", not " + Modelcheck::ValueText(value));
    } else {
        // An accepted value below 1 is stored as 1 (0.5 becomes 1.0 if the limits allow it); a
        // refused one leaves EMin unchanged and the refresh shows it again.
        Calc->EMin = std::max(value, 1.0);
    }
    SetValues();
}

namespace {

// A count typed into Edit, without its sign and rounded to a whole number;
// true when Option takes it, else the input error names the value and the limits.
bool TakeCount(TNumEdit& Edit, const Modelcheck::TOption& Option, int32_t& Field)
{
    const double typed = Edit.GetNumber();
    // nearbyint rounds in the current rounding mode, by default to even on ties: 2.5 gives 2, 3.5
    // gives 4. The negated test also refuses NaN, since every comparison with it is false; the
    // message quotes the typed value with its sign.
    const double value = std::nearbyint(std::fabs(typed));
    if (!(value >= Option.Min && value <= Option.Max)) {
        MessageDlgX->ShowInputError(std::string("The ") + Option.Field + " must be in the range " +
                                    Modelcheck::OptionLimits(Option) + ", not " + Modelcheck::ValueText(typed));
        return false;
    }
    // Field is written only after the range check, so a refused count leaves it as it was.
    Field = int32_t(value);
    return true;
}

} // namespace

void TSetupCalculationForm::NumDVariationExit()
{
    // Zero steps would divide the distribution by zero: the previous count stays.
    TakeCount(*NumDVariationEdit, Modelcheck::Options::ThicknessVariations, Calc->NumDVariation);
    // The result of TakeCount is not needed: SetValues shows the new count or the old one.
    SetValues();
}

void TSetupCalculationForm::NumAngleVariationExit()
{
    TakeCount(*NumAngleVariationEdit, Modelcheck::Options::AngleVariations, Calc->NumAlphaVariation);
    SetValues();
}

// Help pages are numbered from 1, so the first tab asks for page 1.
void TSetupCalculationForm::PageHelpClick() { Uhelp::ShowHelp("SetupCalculationForm", Pages->currentIndex() + 1); }

// --- File menu ---

void TSetupCalculationForm::SaveAsDefaultClick()
{
    SetValues();
    if (MessageDlgX->ShowConfirmation("Save the current calculational setup as default?",
                                      "The current calculational setup will be used as program default for all "
                                      "future calculations.\rThis affects all users of this computer.") != mrYes)
        return;
    // The default file sits in DefaultPath under a fixed name and, once the confirmation above is
    // given, is overwritten without a further question.
    const std::string name = Path->DefaultPath + "calc.xcalc";
    bool ok = false;
    try {
        // A false result and an exception both lead to the error message, which adds LastSaveError
        // for the reason.
        ok = Idfio::WriteIDFCalcFile(Path->IDFTemplateFileName(), name, Calc);
    } catch (const std::exception&) {
        // The writer reports what it can tell itself; running out of memory
        // (std::bad_alloc) or a failing library routine still means "not saved".
        ok = false;
    }
    if (ok)
        MessageDlgX->ShowInformation("TARVEX", "The current setup was saved as default setup for calculations.");
    else
        MessageDlgX->ShowError("Unable to save file", "Unable to save file " + name + ".\r\n" + LastSaveError() +
                                                          ".\r\nThe current calculational setup could not be saved "
                                                          "as default.");
}

void TSetupCalculationForm::SaveSetupAsClick()
{
    const char* extensions[] = {"xcalc", "xtvd", "xml"};
    int entry = 1;
    QString name = Filedialogs::GetSaveFileName(this,
                                                "Calculation setup files (*.xcalc)|*.xcalc|TARVEX data files "
                                                "(*.xtvd)|*.xtvd|IBA data format files (*.xml)|*.xml",
                                                entry, "Save calculation setup as...");
    SetValues();
    if (name.isEmpty())
        return;
    // The filter index from the dialog is 1-based and clamped to 1..3 to pick the extension. It is
    // appended unless the suffix already matches, ignoring case: with the first filter,
    // setup.XCALC stays, setup becomes setup.xcalc and a.txt becomes a.txt.xcalc.
    const int index = std::clamp(entry, 1, 3) - 1;
    const QString ext = extensions[index];
    if (QFileInfo(name).suffix().compare(ext, Qt::CaseInsensitive) != 0)
        name += "." + ext;
    // An existing file is replaced only after the user answers Yes.
    if (QFileInfo::exists(name) &&
        MessageDlgX->ShowConfirmation("TARVEX", "File " + name.toStdString() + " already exists. Overwrite?") != mrYes)
        return;
    try {
        // A failure is reported by the writer, with its reason.
        Idfio::WriteIDFCalcFile(Path->IDFTemplateFileName(), name.toStdString(), Calc);
    } catch (const std::exception&) {
        // Running out of memory or a failing library routine while the
        // document is built; the writer has said nothing then.
        MessageDlgX->ShowError("Unable to save file", "Unable to save file " + name.toStdString() + ".");
    }
}

void TSetupCalculationForm::ReadSetupClick()
{
    int entry = 1;
    const QString name = Filedialogs::GetOpenFileName(
        this,
        "Calculation setup files (*.xcalc)|*.xcalc|All TARVEX data files (*.xtvd; *.tvd)|*.xtvd;*.tvd|TARVEX data "
        "files (*.xtvd)|*.xtvd|TARVEX data files version 6 and earlier (*.tvd)|*.tvd",
        entry, "Read Setup...");
    if (name.isEmpty())
        return;
    ReadSetup(name.toStdString(), entry);
}

// Refused while busy, before Calc is touched. Filter 4 (*.tvd) is read as old text, filter 2 (all
// TARVEX files) asks TVDFileType, and filters 1 and 3 go to the IDF reader. Calc is shown again
// and ncEverything posted whether reading succeeded or not; the result is the reader's.
bool TSetupCalculationForm::ReadSetup(const std::string& FileName, int FilterIndex)
{
    if (TBusyGuard::RefuseWhileBusy())
        return false;
    bool oldText = FilterIndex == 4;
    if (FilterIndex == 2)
        oldText = Idfio::TVDFileType(FileName) == TVDFileTypText;
    bool ok = false;
    try {
        if (oldText) {
            ok = Simio::ReadCalcFile(FileName, *Calc);
        } else {
            TCalc* c = Calc;
            ok = Idfio::ReadIDFCalcFile(FileName, c);
        }
    } catch (const std::exception& e) {
        MessageDlgX->ShowError("Unable to read file", "Unable to read file " + FileName + ".\r\n" + e.what());
        ok = false;
    }
    SetValues();
    Umessages::SendMessageCalcChange(ncEverything);
    return ok;
}
