/*
 * A non-modal dialog for editing the regions used in the chi-square evaluation. On each show by
 * the program, it copies the global Regions into OldRegions and refreshes the regions editor. OK
 * commits boxes still being typed in, normalizes the regions and hides the dialog. Cancel, and
 * anything routed through reject, commits those boxes, restores Regions from the copy and posts a
 * chi-square notice for the regions. ShowChi2 sets the result label.
 */
#include "desktop/dialogs/chi2form.h"

#include "desktop/dialogs/regionsinput.h"
#include "desktop/mainwindow/busyguard.h"
#include "engine/modelobjects.h"
#include "engine/regions.h"
#include "foundation/help.h"
#include "foundation/umessages.h"
#include "foundation/windowkit/numedit.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

TChi2Form* Chi2Form = nullptr;

// OldRegions exists from construction, so the first showEvent already has something to copy into.
TChi2Form::TChi2Form(QWidget* parent) : TPMForm(parent, Qt::Dialog), OldRegions(std::make_unique<TRegions>())
{
    setObjectName("Chi2Form");
    setWindowTitle(QString::fromUtf8("Χ² evaluation"));
    setModal(false);
    if (!Chi2Form)
        Chi2Form = this;
    TBusyGuard::CoverDialog(this);

    auto* layout = new QVBoxLayout(Body());
    auto* box = new QGroupBox(QString::fromUtf8("Regions for Χ² evaluation"), Body());
    auto* boxLayout = new QVBoxLayout(box);
    RegionsEditor = new TRegionsEditor(box);
    RegionsEditor->ScrollBox->setObjectName("ScrollBox");
    auto* count = new QHBoxLayout;
    count->addWidget(new QLabel("Number of regions", box));
    count->addWidget(RegionsEditor->NumRegionsEdit);
    boxLayout->addLayout(count);
    boxLayout->addWidget(RegionsEditor->ScrollBox);
    layout->addWidget(box);
    layout->addWidget(RegionsEditor->Chi2MethodBox);
    Chi2Label = new QLabel(Body());
    Chi2Label->setObjectName("Chi2Label");
    layout->addWidget(Chi2Label);
    // An empty Value shows the placeholder "Χ²: -" and ignores Counted.
    ShowChi2(QString(), QString());

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OkButton = new QPushButton("&Ok", Body());
    OkButton->setObjectName("OkButton");
    CancelButton = new QPushButton("&Cancel", Body());
    CancelButton->setObjectName("CancelButton");
    auto* help = new QPushButton("&Help", Body());
    help->setObjectName("HelpButton");
    for (QPushButton* b : {OkButton, CancelButton, help}) {
        // With no auto-default button, pressing Enter in a number box does not click OK or Cancel.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(OkButton, &QPushButton::clicked, this, &TChi2Form::OkClick);
    connect(CancelButton, &QPushButton::clicked, this, &TChi2Form::CancelClick);
    connect(help, &QPushButton::clicked, this, [this] { Uhelp::ShowHelp(objectName().toStdString()); });
}

TChi2Form::~TChi2Form()
{
    if (Chi2Form == this)
        Chi2Form = nullptr;
}

void TChi2Form::showEvent(QShowEvent* event)
{
    // Filled before the window takes its size from the controls.
    if (!event->spontaneous()) {
        OldRegions->SetEqual(*Regions);
        SetValues();
    }
    TPMForm::showEvent(event);
}

void TChi2Form::SetValues() { RegionsEditor->SetValues(); }

void TChi2Form::ShowChi2(const QString& Value, const QString& Counted)
{
    // For example, a Value "Χ²: 1.2" with a Counted text gives a two-line label.
    Chi2Label->setText(Value.isEmpty() ? QString::fromUtf8("Χ²: -") : Value + "\n" + Counted);
}

void TChi2Form::OkClick()
{
    // Committed before normalizing, so the value last typed takes part.
    for (TNumEdit* e : findChildren<TNumEdit*>())
        e->CommitPending();
    TRegionsEditor::NormalizeRegions();
    hide();
}

void TChi2Form::CancelClick()
{
    // While busy, Cancel does nothing and the dialog stays open.
    if (TBusyGuard::RefuseWhileBusy())
        return;
    // Restored, not committed afterwards when the focus leaves the box.
    for (TNumEdit* e : findChildren<TNumEdit*>())
        e->CommitPending();
    Regions->SetEqual(*OldRegions);
    // The notice tells listeners that the regions were restored.
    Umessages::SendMessageChi2Change(c2Regions);
    hide();
}

// Escape and closing the window go through reject, so they act exactly like Cancel, including the
// refusal while busy.
void TChi2Form::reject() { CancelClick(); }
