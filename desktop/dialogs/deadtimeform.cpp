/*
 * Builds the live-time and pile-up dialog on TSetupDialogBase and ties its controls to the global
 * Setup. The two check boxes write Setup directly and post the live-time setup notice. The
 * rise-time, time and rejector controls are wired through Pileupfields::ConnectEdits. SetValues
 * reads every value back from Setup and derives the enabled states, so the controls follow the
 * model rather than their own clicks. TakeSnapshot and RestoreSnapshot keep the two flags in this
 * class and the remaining values in a Pileupfields::TSnapshot.
 */
#include "desktop/dialogs/deadtimeform.h"

#include "engine/modelobjects.h"
#include "foundation/umessages.h"
#include "foundation/windowkit/numedit.h"
#include "physics/calc.h"
#include "physics/setup.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

// Points at the first dialog made; later instances do not replace it. The destructor clears it
// only when it points at that dialog.
TDeadTimeForm* DeadTimeForm = nullptr;

using Pileupfields::FastModel;

TDeadTimeForm::TDeadTimeForm(QWidget* parent) : TSetupDialogBase(parent, "Live Time and Pile-up", "DeadTimeForm")
{
    setObjectName("DeadTimeForm");
    if (!DeadTimeForm)
        DeadTimeForm = this;
    auto* layout = new QVBoxLayout(Body());
    layout->addWidget(new QLabel("The information in this form is only necessary\n"
                                 "if live time and pile-up effects are calculated.",
                                 Body()));

    auto* grid = new QGridLayout;
    DeadTimeCheck = new QCheckBox("Apply live time correction", Body());
    DeadTimeCheck->setObjectName("DeadTimeCheck");
    grid->addWidget(DeadTimeCheck, 0, 0, 1, 2);
    RealTimeLabel = new QLabel("Real time (s)", Body());
    RealTimeEdit = new TNumEdit(Body());
    RealTimeEdit->setObjectName("RealTimeEdit");
    LiveTimeLabel = new QLabel("Live time (s)", Body());
    LiveTimeEdit = new TNumEdit(Body());
    LiveTimeEdit->setObjectName("LiveTimeEdit");
    grid->addWidget(RealTimeLabel, 1, 0);
    grid->addWidget(RealTimeEdit, 1, 1);
    grid->addWidget(LiveTimeLabel, 2, 0);
    grid->addWidget(LiveTimeEdit, 2, 1);
    PileUpCheck = new QCheckBox("Calculate pile-up", Body());
    PileUpCheck->setObjectName("PileUpCheck");
    grid->addWidget(PileUpCheck, 3, 0, 1, 2);
    RiseTimeLabel = new QLabel(Body());
    RiseTimeEdit = new TNumEdit(Body());
    RiseTimeEdit->setObjectName("RiseTimeEdit");
    grid->addWidget(RiseTimeLabel, 4, 0);
    grid->addWidget(RiseTimeEdit, 4, 1);
    PUROnBox = new QGroupBox("Pile-up rejector", Body());
    auto* purLayout = new QHBoxLayout(PUROnBox);
    // Button id 0 is On and id 1 is Off. SetValues relies on this order when it checks button
    // PUROn ? 0 : 1.
    PUROnRadioGroup = new QButtonGroup(this);
    const char* items[] = {"On", "Off"};
    for (int i = 0; i < 2; ++i) {
        auto* r = new QRadioButton(items[i], PUROnBox);
        PUROnRadioGroup->addButton(r, i);
        purLayout->addWidget(r);
    }
    grid->addWidget(PUROnBox, 5, 0, 1, 2);
    PURTimeLabel = new QLabel(QString::fromUtf8("Pile-up rejector\npair-resolution time (µs)"), Body());
    PURTimeEdit = new TNumEdit(Body());
    PURTimeEdit->setObjectName("PURTimeEdit");
    grid->addWidget(PURTimeLabel, 6, 0);
    grid->addWidget(PURTimeEdit, 6, 1);
    layout->addLayout(grid);
    AddButtons(layout);

    // Both check boxes share this notice. They do not refresh the controls themselves; that waits
    // for SetValues.
    auto changed = [] { Umessages::SendMessageSetupChange(scLiveTime); };
    connect(DeadTimeCheck, &QCheckBox::clicked, this, [changed](bool on) {
        Setup->CalculateLiveTimeCorrection = on;
        // Turning live-time correction off also clears pile-up, so pile-up never stays on without
        // it. Turning live-time correction on leaves pile-up as it was.
        if (!on)
            Setup->CalculatePileup = false;
        changed();
    });
    connect(PileUpCheck, &QCheckBox::clicked, this, [changed](bool on) {
        Setup->CalculatePileup = on;
        changed();
    });
    Pileupfields::ConnectEdits(this, RealTimeEdit, LiveTimeEdit, RiseTimeEdit, PUROnRadioGroup, PURTimeEdit);
}

TDeadTimeForm::~TDeadTimeForm()
{
    if (DeadTimeForm == this)
        DeadTimeForm = nullptr;
}

void TDeadTimeForm::SetValues()
{
    // In the fast model the rejector controls stay disabled whatever the pile-up flag says.
    const bool fast = FastModel();
    DeadTimeCheck->setChecked(Setup->CalculateLiveTimeCorrection);
    PileUpCheck->setChecked(Setup->CalculatePileup);
    RealTimeEdit->SetNumber(3, Setup->TReal);
    LiveTimeEdit->SetNumber(3, Setup->TLive);
    Pileupfields::ShowRiseTime(RiseTimeLabel, RiseTimeEdit);
    PUROnRadioGroup->button(Setup->PUROn ? 0 : 1)->setChecked(true);
    // PURTime is kept in seconds and shown in µs: 2.5e-6 s is shown as 2.5.
    PURTimeEdit->SetNumber(3, Setup->PURTime * 1e6);

    const bool live = Setup->CalculateLiveTimeCorrection;
    const bool pileup = Setup->CalculatePileup;
    // Real time, live time and the pile-up check depend only on live-time correction. The controls
    // below depend on CalculatePileup, and the pair-resolution time also needs the rejector on.
    // For example, with pile-up on, PUROn false and the accurate model, the rejector box is
    // enabled and the time edit is disabled.
    for (QWidget* w : {static_cast<QWidget*>(RealTimeLabel), static_cast<QWidget*>(RealTimeEdit),
                       static_cast<QWidget*>(LiveTimeLabel), static_cast<QWidget*>(LiveTimeEdit),
                       static_cast<QWidget*>(PileUpCheck)})
        w->setEnabled(live);
    RiseTimeLabel->setEnabled(pileup);
    RiseTimeEdit->setEnabled(pileup);
    PUROnBox->setEnabled(pileup && !fast);
    PURTimeLabel->setEnabled(pileup && Setup->PUROn && !fast);
    PURTimeEdit->setEnabled(pileup && Setup->PUROn && !fast);
}

void TDeadTimeForm::TakeSnapshot()
{
    OldCalculateliveTimeCorrection = Setup->CalculateLiveTimeCorrection;
    OldCalculatePileup = Setup->CalculatePileup;
    // old_ captures the values that the Pileupfields edits write.
    old_.Take();
}

void TDeadTimeForm::RestoreSnapshot()
{
    Setup->CalculateLiveTimeCorrection = OldCalculateliveTimeCorrection;
    Setup->CalculatePileup = OldCalculatePileup;
    old_.Restore();
    // A single notice goes out after every value is back, so listeners see the restored state all
    // at once.
    Umessages::SendMessageSetupChange(scLiveTime);
}
