/*
 * Builds the non-modal fit dialog, whose options live in public fields that the fit code reads.
 * Checkboxes choose what to fit, the layer combo sets LayerNr, and the two edits commit
 * MaxIterations and MaxError when the user leaves them. The regions group and the chi-square
 * method box are widgets of a TRegionsEditor placed into this layout. FitClick commits pending
 * edits, normalises the regions, validates with CheckInput and only then posts fpPerform; Close
 * does the same commits and normalisation but no check.
 */
#include "desktop/dialogs/fitform.h"

#include "desktop/dialogs/regionsinput.h"
#include "desktop/mainwindow/busyguard.h"
#include "engine/modelobjects.h"
#include "foundation/globals.h"
#include "foundation/help.h"
#include "foundation/messagedlgx.h"
#include "foundation/umessages.h"
#include "foundation/windowkit/numedit.h"
#include "physics/target.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// Set to the first form made and cleared only by that form's destructor.
TFitForm* FitForm = nullptr;

TFitForm::TFitForm(QWidget* parent) : TPMForm(parent, Qt::Dialog)
{
    setObjectName("FitForm");
    setWindowTitle("Fit");
    setModal(false);
    if (!FitForm)
        FitForm = this;
    TBusyGuard::CoverDialog(this);

    auto* layout = new QVBoxLayout(Body());
    auto* top = new QHBoxLayout;

    auto* what = new QGroupBox("Fit what?", Body());
    auto* whatLayout = new QVBoxLayout(what);
    // Creates one checkbox in the "Fit what?" group and stores it through the pointer reference,
    // so each call fills the named member.
    auto check = [&](QCheckBox*& box, const char* name, const char* caption, const char* hint) {
        box = new QCheckBox(caption, what);
        box->setObjectName(name);
        box->setToolTip(hint);
        whatLayout->addWidget(box);
    };
    check(CalibCheck, "CalibCheck", "Energy calibration", "Check to fit energy calibration.");
    check(NdOCheck, "NdOCheck", "Particles*sr", "Check to fit Particles*sr.");
    check(CompositionCheck, "CompositionCheck", "Layer composition and thickness",
          "Check to fit the composition and thickness of the selected layer.");
    LayerCombo = new QComboBox(what);
    LayerCombo->setObjectName("LayerCombo");
    whatLayout->addWidget(LayerCombo);
    check(RoughnessCheck, "RoughnessCheck", "Layer roughness", "Check to fit the roughness of the selected layer.");
    whatLayout->addStretch(1);
    top->addWidget(what);

    auto* range = new QGroupBox("Fitting range", Body());
    auto* rangeLayout = new QVBoxLayout(range);
    RegionsEditor = new TRegionsEditor(range);
    auto* count = new QHBoxLayout;
    count->addWidget(new QLabel("Number of fit regions", range));
    // The count edit, the scroll box of region rows and the chi-square box belong to
    // RegionsEditor; only their placement is decided here.
    count->addWidget(RegionsEditor->NumRegionsEdit);
    rangeLayout->addLayout(count);
    rangeLayout->addWidget(RegionsEditor->ScrollBox);
    top->addWidget(range);
    layout->addLayout(top);

    auto* params = new QGroupBox("Fitting parameter", Body());
    auto* grid = new QGridLayout(params);
    auto* iterLabel = new QLabel("Max iterations", params);
    iterLabel->setToolTip("Maximum number of Simplex iterations");
    MaxIterationEdit = new TNumEdit(params);
    MaxIterationEdit->setObjectName("MaxIterationEdit");
    MaxIterationEdit->setToolTip(iterLabel->toolTip());
    auto* errLabel = new QLabel("Fit accuracy", params);
    errLabel->setToolTip("Desired accuracy of fit");
    MaxErrorEdit = new TNumEdit(params);
    MaxErrorEdit->setObjectName("MaxErrorEdit");
    MaxErrorEdit->setToolTip(errLabel->toolTip());
    grid->addWidget(iterLabel, 0, 0);
    grid->addWidget(MaxIterationEdit, 0, 1);
    grid->addWidget(errLabel, 1, 0);
    grid->addWidget(MaxErrorEdit, 1, 1);
    grid->addWidget(RegionsEditor->Chi2MethodBox, 0, 2, 2, 1);
    ShowErrorCheck = new QCheckBox("Calculate fit error", params);
    ShowErrorCheck->setObjectName("ShowErrorCheck");
    ShowErrorCheck->setToolTip("Check to calculate error estimates for fitted parameters");
    grid->addWidget(ShowErrorCheck, 2, 0, 1, 2);
    layout->addWidget(params);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    FitButton = new QPushButton("&Fit", Body());
    FitButton->setObjectName("FitButton");
    auto* close = new QPushButton("&Close", Body());
    close->setObjectName("CloseButton");
    auto* help = new QPushButton("&Help", Body());
    help->setObjectName("HelpButton");
    for (QPushButton* b : {FitButton, close, help}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);

    connect(FitButton, &QPushButton::clicked, this, [this] { FitClick(); });
    // a region left typed backwards is closed as the region between its
    // bounds, as "&Fit" and the Χ² window's Ok leave it
    connect(close, &QPushButton::clicked, this, [this] {
        for (TNumEdit* e : findChildren<TNumEdit*>())
            e->CommitPending();
        TRegionsEditor::NormalizeRegions();
        RegionsEditor->SetValues();
        hide();
    });
    connect(help, &QPushButton::clicked, this, [this] { Uhelp::ShowHelp(objectName().toStdString()); });
    // Combo item i stands for layer i + 1. The activated signal fires only on a user choice, so
    // rebuilding the list in SetValues does not change LayerNr.
    connect(LayerCombo, &QComboBox::activated, this, [this](int index) { LayerNr = index + 1; });
    connect(MaxIterationEdit, &TNumEdit::Exit, this, [this] {
        // The number is rounded to the nearest whole number, so 12.6 gives 13, and SetValues then
        // shows it with no decimals. Values below 1 are kept here and refused later by CheckInput.
        MaxIterations = int(std::lround(MaxIterationEdit->GetNumber()));
        SetValues();
    });
    connect(MaxErrorEdit, &TNumEdit::Exit, this, [this] {
        // The accuracy is kept as typed, with no check here; CheckInput refuses it later, and the
        // box shows it with five decimals.
        MaxError = MaxErrorEdit->GetNumber();
        SetValues();
    });
}

TFitForm::~TFitForm()
{
    if (FitForm == this)
        FitForm = nullptr;
}

void TFitForm::showEvent(QShowEvent* event)
{
    TPMForm::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring a minimised window.
    // Only a show requested by the program refreshes the controls, so a restored window keeps what
    // its controls show.
    if (!event->spontaneous())
        SetValues();
}

void TFitForm::SetValues()
{
    const int layers = Target ? Target->NumLayers() : 0;
    // LayerNr is only ever lowered: with 3 layers, a LayerNr of 5 becomes 3 and the combo shows
    // index 2. With no target or no layers it becomes 0, and setCurrentIndex(-1) leaves the combo
    // with no selection.
    LayerNr = std::min(LayerNr, layers);
    LayerCombo->clear();
    for (int i = 1; i <= layers; ++i)
        LayerCombo->addItem(QString("Layer %1").arg(i));
    LayerCombo->setCurrentIndex(LayerNr - 1);
    RegionsEditor->SetValues();
    MaxIterationEdit->SetNumber(0, MaxIterations);
    MaxErrorEdit->SetNumber(5, MaxError);
}

bool TFitForm::FitClick()
{
    // An edit typed and not left yet counts.
    for (TNumEdit* e : findChildren<TNumEdit*>())
        e->CommitPending();
    // Normalising before the check means CheckInput and the fit both see regions with ordered
    // bounds, and SetValues shows them in that form.
    TRegionsEditor::NormalizeRegions();
    RegionsEditor->SetValues();
    if (!CheckInput())
        return false;
    Umessages::SendMessageFitPerform(fpPerform);
    return true;
}

bool TFitForm::CheckInput() const
{
    // All checks run, so one click can bring several messages; the result is false if any check
    // failed.
    bool failed = false;
    // A LayerNr of 0, which SetValues leaves when there are no layers, fails this check when
    // composition is to be fitted.
    if (CompositionCheck->isChecked() && (LayerNr < 1 || LayerNr > Target->NumLayers())) {
        MessageDlgX->ShowInputError("The selected layer " + std::to_string(LayerNr) + " does not exist");
        failed = true;
    }
    if (!CalibCheck->isChecked() && !NdOCheck->isChecked() && !RoughnessCheck->isChecked() &&
        !CompositionCheck->isChecked()) {
        MessageDlgX->ShowInputError("Nothing to fit. Please check what to fit.");
        failed = true;
    }
    if (MaxIterations <= 0) {
        MessageDlgX->ShowInputError("The maximum number of iterations must be larger than 0");
        failed = true;
    }
    // The accuracy sizes the simplex's first steps and its stop: with none, or
    // with no finite one, the fit would end at once or never.
    if (!(MaxError > 0) || !std::isfinite(MaxError)) {
        MessageDlgX->ShowInputError("The fit accuracy must be a number larger than 0");
        failed = true;
    }
    return !failed;
}
