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

void TSetupDialogBase::ShowForm()
{
    if (isVisible()) {
        raise();
        activateWindow();
        return;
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
        WatchControls();
    }
}

void TSetupDialogBase::WatchControls()
{
    const char* watched = "tarvexWatched";
    auto fresh = [watched](QObject* o) {
        if (o->property(watched).toBool())
            return false;
        o->setProperty(watched, true);
        return true;
    };
    for (TNumEdit* e : findChildren<TNumEdit*>())
        if (fresh(e))
            connect(e, &TNumEdit::Exit, this, &TSetupDialogBase::MarkTouched);
    for (TElEdit* e : findChildren<TElEdit*>())
        if (fresh(e))
            connect(e, &TElEdit::Exit, this, &TSetupDialogBase::MarkTouched);
    for (QAbstractButton* b : findChildren<QAbstractButton*>())
        if (b != ok_ && b != cancel_ && b->objectName() != "HelpButton" && fresh(b))
            connect(b, &QAbstractButton::clicked, this, &TSetupDialogBase::MarkTouched);
    for (QComboBox* c : findChildren<QComboBox*>())
        if (fresh(c))
            connect(c, &QComboBox::activated, this, &TSetupDialogBase::MarkTouched);
}

void TSetupDialogBase::hideEvent(QHideEvent* event)
{
    TPMForm::hideEvent(event);
    // Hidden by any road (OK, Cancel, the frame, a closing main dialog): the
    // next show takes a new snapshot. Minimising keeps it.
    if (!event->spontaneous())
        showing_ = false;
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
    // A pending edit would otherwise be committed after the restore when the
    // focus leaves the box.
    CommitFocusedEdit();
    // Without a control used and without a change notice nothing can differ
    // from the snapshot: nothing is restored and no notice marks the
    // document changed.
    if (touched_ || ChangeNoticesPosted() != noticesAtSnapshot_)
        RestoreSnapshot();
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
