#include "desktop/dialogs/setupdialogbase.h"

#include "desktop/mainwindow/busyguard.h"

#include "foundation/globals.h"
#include "foundation/help.h"
#include "foundation/messagedlgx.h"
#include "foundation/windowkit/numedit.h"
#include "platform/notices.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QPushButton>
#include <QHideEvent>
#include <QShowEvent>

TSetupDialogBase::TSetupDialogBase(QWidget* parent, const QString& caption, const std::string& helpName)
    : TPMForm(parent, Qt::Dialog), helpName_(helpName)
{
    setWindowTitle(caption);
    setModal(false);
    TBusyGuard::CoverDialog(this);
}

void TSetupDialogBase::AddButtons(QBoxLayout* layout, bool WithHelp)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    ok_ = new QPushButton("OK", this);
    ok_->setObjectName("OkButton");
    cancel_ = new QPushButton("Cancel", this);
    cancel_->setObjectName("CancelButton");
    for (QPushButton* b : {ok_, cancel_}) {
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    if (WithHelp) {
        auto* help = new QPushButton("&Help", this);
        help->setObjectName("HelpButton");
        help->setAutoDefault(false);
        row->addWidget(help);
        connect(help, &QPushButton::clicked, this, &TSetupDialogBase::HelpClick);
    }
    connect(ok_, &QPushButton::clicked, this, &TSetupDialogBase::OkClick);
    connect(cancel_, &QPushButton::clicked, this, &TSetupDialogBase::CancelClick);
    layout->addLayout(row);
}

void TSetupDialogBase::ShowForm(TSetupDialogBase* Opener, TDocumentSession* Owner)
{
    if (isVisible()) {
        raise();
        activateWindow();
        return;
    }
    // A sub-dialog keeps its opener (and the main window) from acting
    // behind it; the modality is set before the window is shown.
    setWindowModality(Opener ? Qt::ApplicationModal : Qt::NonModal);
    session_.SetOpener(Opener ? &Opener->session_ : Owner);
    if (Opener) {
        std::erase_if(Opener->subDialogs_, [this](const QPointer<TSetupDialogBase>& d) { return !d || d == this; });
        Opener->subDialogs_.push_back(this);
    }
    show();
    raise();
    activateWindow();
}

void TSetupDialogBase::showEvent(QShowEvent* event)
{
    TPMForm::showEvent(event);
    if (!event->spontaneous() && !showing_) {
        showing_ = true;
        TakeSnapshot();
        SetValues();
        noticesAtSnapshot_ = ChangeNoticesPosted();
        touched_ = false;
        session_.Begin();
        WatchControls();
    }
}

void TSetupDialogBase::WatchControls()
{
    TDocumentSession::WatchControls(this, [this] { MarkTouched(); }, {ok_, cancel_});
}

bool TSetupDialogBase::CloseSubDialogs(bool Ok)
{
    bool closed = true;
    for (const QPointer<TSetupDialogBase>& d : subDialogs_)
        if (d && d->isVisible()) {
            if (Ok)
                d->OkClick();
            else
                d->CancelClick();
            closed = closed && !d->isVisible();
        }
    return closed;
}

void TSetupDialogBase::hideEvent(QHideEvent* event)
{
    TPMForm::hideEvent(event);
    // Hidden by any road (OK, Cancel, the frame, a closing main dialog): the
    // next show takes a new snapshot. Minimising keeps it.
    if (!event->spontaneous()) {
        showing_ = false;
        // Hidden by another road (the main window closing its dialogs): the
        // sub-dialogs go with it, keeping what they committed.
        for (const QPointer<TSetupDialogBase>& d : subDialogs_)
            if (d && d->isVisible())
                d->hide();
        subDialogs_.clear();
    }
}

void TSetupDialogBase::CommitFocusedEdit()
{
    QWidget* w = focusWidget();
    if (auto* n = qobject_cast<TNumEdit*>(w))
        n->CommitPending();
    else if (auto* e = qobject_cast<TElEdit*>(w))
        e->CommitPending();
}

void TSetupDialogBase::changeEvent(QEvent* event)
{
    TPMForm::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible())
        CommitFocusedEdit();
}

void TSetupDialogBase::OkClick()
{
    if (!CloseSubDialogs(true))
        return;
    CommitFocusedEdit();
    const std::string failure = CheckValues();
    if (!failure.empty()) {
        MessageDlgX->ShowInputError(failure);
        return;
    }
    Accepted();
    hide();
}

void TSetupDialogBase::CancelClick()
{
    // The snapshot would replace values a running calculation reads.
    if (TBusyGuard::RefuseWhileBusy())
        return;
    // The sub-dialogs restore their snapshots first: this one's, older,
    // then wins.
    CloseSubDialogs(false);
    // A pending edit would otherwise be committed after the restore when the
    // focus leaves the box.
    CommitFocusedEdit();
    // Without a control used and without a change notice nothing can differ
    // from the snapshot: nothing is restored and no notice marks the
    // document changed.
    if (touched_ || ChangeNoticesPosted() != noticesAtSnapshot_) {
        RestoreSnapshot();
        session_.RestoreSavedState();
    }
    hide();
}

void TSetupDialogBase::HelpClick()
{
    // The guide lists the dialog under its object name unless a name was given.
    Uhelp::ShowHelp(helpName_.empty() ? objectName().toStdString() : helpName_);
}

void TSetupDialogBase::reject() { CancelClick(); }

void TSetupDialogBase::closeEvent(QCloseEvent* event)
{
    event->accept();
    hide();
}
