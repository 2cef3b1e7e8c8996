/*
 * Builds and runs the pile-up subtraction dialog on top of the shared pile-up helpers. The
 * constructor lays out a parameter grid, the rejector On/Off buttons and two action buttons. It
 * hands the time edits to Pileupfields::ConnectEdits and handles the iteration count itself.
 * SetValues copies the global Setup and Calc into the widgets and enables the rejector controls
 * according to the model and the rejector state. TakeSnapshot and RestoreSnapshot keep the seven
 * edited values so that a cancel can put them back.
 */
#include "desktop/dialogs/pileupsubtractform.h"

#include "desktop/dialogs/finitefield.h"
#include "engine/modelobjects.h"
#include "foundation/umessages.h"
#include "foundation/windowkit/numedit.h"
#include "physics/calc.h"
#include "physics/setup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

TPileupSubtractForm* PileupSubtractForm = nullptr;

using Pileupfields::FastModel;

TPileupSubtractForm::TPileupSubtractForm(QWidget* parent)
    : TSetupDialogBase(parent, "Subtraction of Pile-up", "PileupSubtractForm")
{
    setObjectName("PileupSubtractForm");
    // Only the first form created becomes the global one; the destructor clears the global only
    // when it points to this form.
    if (!PileupSubtractForm)
        PileupSubtractForm = this;
    auto* layout = new QVBoxLayout(Body());

    auto* params = new QGroupBox("Parameter", Body());
    auto* grid = new QGridLayout(params);
    // Adds a caption and a 90-pixel edit in row r of the grid, both with the same hint. It returns
    // the new widgets through the reference parameters. The rise-time row gets an empty hint
    // because ShowRiseTime sets one for each model.
    auto row = [&](int r, QLabel*& label, const QString& caption, TNumEdit*& edit, const char* name,
                   const QString& hint) {
        label = new QLabel(caption, params);
        edit = new TNumEdit(params);
        edit->setObjectName(name);
        edit->setFixedWidth(90);
        label->setToolTip(hint);
        edit->setToolTip(hint);
        grid->addWidget(label, r, 0);
        grid->addWidget(edit, r, 1);
    };
    QLabel* realLabel = nullptr;
    QLabel* liveLabel = nullptr;
    QLabel* iterLabel = nullptr;
    row(0, realLabel, "Real time (s)", RealTimeEdit, "RealTimeEdit", "Real time of the measurement in seconds.");
    row(1, liveLabel, "Live time (s)", LiveTimeEdit, "LiveTimeEdit", "Live time of the measurement in seconds.");
    // The longer of the two captions the models give it.
    row(2, RiseTimeLabel, QString::fromUtf8("Fudge time parameter (µs)"), RiseTimeEdit, "RiseTimeEdit", QString());
    PUROnBox = new QGroupBox("Pile-up rejector", params);
    PUROnBox->setObjectName("PUROnBox");
    auto* purLayout = new QHBoxLayout(PUROnBox);
    // The button ids 0 and 1 are the ones SetValues and ConnectEdits read as On and Off.
    PUROnRadioGroup = new QButtonGroup(this);
    const char* items[] = {"On", "Off"};
    for (int i = 0; i < 2; ++i) {
        auto* r = new QRadioButton(items[i], PUROnBox);
        PUROnRadioGroup->addButton(r, i);
        purLayout->addWidget(r);
    }
    grid->addWidget(PUROnBox, 3, 0, 1, 2);
    row(4, PURTimeLabel, QString::fromUtf8("Pile-up rejector\npair-resolution time (µs)"), PURTimeEdit, "PURTimeEdit",
        "Pair-resolution time of the pile-up rejector in microseconds. Typical values are 0.3 - 0.5.");
    row(5, iterLabel, "Number of iterations", NumIterationsEdit, "NumIterationsEdit",
        "Number of iterations in the pile-up calculation.");
    layout->addWidget(params);

    auto* action = new QGroupBox("Action", Body());
    auto* actionLayout = new QHBoxLayout(action);
    CalculateButton = new QPushButton("Calculate pile-up", action);
    CalculateButton->setObjectName("CalculateButton");
    CalculateButton->setToolTip("Calculate pile-up (from experimental data).");
    SubtractButton = new QPushButton("Subtract pile-up", action);
    SubtractButton->setObjectName("SubtractButton");
    SubtractButton->setToolTip("Subtract pile-up from experimental data.");
    // These buttons are not auto-default, so pressing Enter in an edit does not start a
    // calculation or a subtraction.
    for (QPushButton* b : {CalculateButton, SubtractButton}) {
        b->setAutoDefault(false);
        actionLayout->addWidget(b);
    }
    layout->addWidget(action);
    AddButtons(layout);
    OkButton()->setText("&OK");
    CancelButton()->setText("&Cancel");

    auto changed = [] { Umessages::SendMessageSetupChange(scLiveTime); };
    // ConnectEdits covers the times and the rejector; the iteration count, which lives in Calc, is
    // connected separately below.
    Pileupfields::ConnectEdits(this, RealTimeEdit, LiveTimeEdit, RiseTimeEdit, PUROnRadioGroup, PURTimeEdit);
    connect(NumIterationsEdit, &TNumEdit::Exit, this, [this, changed] {
        // A count outside its limits is refused; the previous one stays.
        const double v = NumIterationsEdit->GetNumber();
        if (RefuseCount(v, Modelcheck::Options::PileupIterations)) {
            // The edit is set back to the count that is still in Calc.
            NumIterationsEdit->SetNumber(0, Calc->NumberofPUIterations);
            return;
        }
        // The count is rounded to the nearest integer; for example, 3.6 becomes 4.
        Calc->NumberofPUIterations = int32_t(std::nearbyint(v));
        changed();
    });
    // The buttons only post a request; nothing is computed in this dialog.
    connect(CalculateButton, &QPushButton::clicked, this, [] { Umessages::SendMessagePileupCalculate(pcCalculate); });
    connect(SubtractButton, &QPushButton::clicked, this, [] { Umessages::SendMessagePileupCalculate(pcSubtract); });
}

TPileupSubtractForm::~TPileupSubtractForm()
{
    if (PileupSubtractForm == this)
        PileupSubtractForm = nullptr;
}

void TPileupSubtractForm::SetValues()
{
    const bool fast = FastModel();
    RealTimeEdit->SetNumber(2, Setup->TReal);
    LiveTimeEdit->SetNumber(2, Setup->TLive);
    Pileupfields::ShowRiseTime(RiseTimeLabel, RiseTimeEdit);
    PUROnRadioGroup->button(Setup->PUROn ? 0 : 1)->setChecked(true);
    PURTimeEdit->SetNumber(3, Setup->PURTime * 1e6);
    NumIterationsEdit->SetNumber(0, Calc->NumberofPUIterations);
    // In the fast model the whole rejector box and its time are disabled. In the accurate model
    // the rejector time is enabled only while the rejector is on.
    PUROnBox->setEnabled(!fast);
    PURTimeLabel->setEnabled(Setup->PUROn && !fast);
    PURTimeEdit->setEnabled(Setup->PUROn && !fast);
}

void TPileupSubtractForm::TakeSnapshot()
{
    old_.Take();
    // The iteration count lives in Calc rather than Setup, so it is kept beside the shared
    // snapshot.
    OldNumIterations = Calc->NumberofPUIterations;
}

void TPileupSubtractForm::RestoreSnapshot()
{
    old_.Restore();
    Calc->NumberofPUIterations = OldNumIterations;
    // The notice is posted so that whatever reacts to the edits also sees the restored values.
    Umessages::SendMessageSetupChange(scLiveTime);
}
