/*
 * Decides whether the document's saved flag may be put back after a dialog's edits are undone.
 * Begin records the flag, the document's change count and a program-wide counter of dialog edits.
 * Each Touch raises that counter once, and raises the own count of this session and of every
 * opener above it. RestoreSavedState queues the flag reset only when Undisturbed holds.
 * WatchControls connects each editing control of a dialog to a Touched callback, at most once per
 * control.
 */
#include "desktop/dialogs/documentsession.h"

#include "desktop/mainwindow/mainform.h"

#include "foundation/windowkit/numedit.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QMetaObject>
#include <QWidget>

#include <algorithm>

namespace {
// Controls used in any of the dialogs that edit the document.
unsigned long long AllDialogEdits = 0;
} // namespace

void TDocumentSession::Begin()
{
    saved_ = DataSaved;
    changes_ = DataSaved.Changes();
    edits_ = AllDialogEdits;
    own_ = 0;
}

void TDocumentSession::Touch()
{
    ++AllDialogEdits;
    // Walking opener_ counts a child dialog's edit for every dialog above it. For example, a
    // parent begins at counter 10 and its child touches twice: the counter becomes 12, the
    // parent's own count becomes 2, and 12 − 10 == 2 still holds.
    for (TDocumentSession* s = this; s; s = s->opener_)
        ++s->own_;
}

bool TDocumentSession::Undisturbed() const
{
    // Holds only if the document's change count is unchanged and every dialog edit since Begin
    // came from this session or one it opened. The unsigned subtraction stays correct even if the
    // counter wraps.
    return DataSaved.Changes() == changes_ && AllDialogEdits - edits_ == own_;
}

void TDocumentSession::RestoreSavedState() const
{
    if (!saved_ || !Undisturbed())
        return;
    const unsigned long long changes = changes_;
    QObject* app = QCoreApplication::instance();
    if (!app)
        return;
    // Queued so the reset runs after the events already waiting are handled. The captured count
    // lets it skip the reset if anything changed the document in the meantime.
    QMetaObject::invokeMethod(
        app,
        [changes] {
            // Nothing else marked the document changed while the notices ran.
            if (DataSaved.Changes() == changes)
                DataSaved = true;
        },
        Qt::QueuedConnection);
}

void TDocumentSession::WatchControls(QWidget* Dialog, const std::function<void()>& Touched,
                                     const std::vector<QObject*>& Except)
{
    // A dynamic property marks each connected object, so a later call connects only controls added
    // since and never doubles a callback.
    const char* watched = "tarvexWatched";
    auto fresh = [&](QObject* o) {
        if (o->property(watched).toBool() || std::find(Except.begin(), Except.end(), o) != Except.end())
            return false;
        o->setProperty(watched, true);
        return true;
    };
    for (TNumEdit* e : Dialog->findChildren<TNumEdit*>())
        if (fresh(e))
            QObject::connect(e, &TNumEdit::Exit, Dialog, Touched);
    for (TElEdit* e : Dialog->findChildren<TElEdit*>())
        if (fresh(e))
            QObject::connect(e, &TElEdit::Exit, Dialog, Touched);
    // The help button is left out because pressing it edits nothing.
    for (QAbstractButton* b : Dialog->findChildren<QAbstractButton*>())
        if (b->objectName() != "HelpButton" && fresh(b))
            QObject::connect(b, &QAbstractButton::clicked, Dialog, Touched);
    for (QComboBox* c : Dialog->findChildren<QComboBox*>())
        if (fresh(c))
            QObject::connect(c, &QComboBox::activated, Dialog, Touched);
    for (QAction* a : Dialog->findChildren<QAction*>())
        if (fresh(a))
            QObject::connect(a, &QAction::triggered, Dialog, Touched);
}
