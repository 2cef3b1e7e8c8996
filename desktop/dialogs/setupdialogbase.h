#pragma once
// Common behaviour of the dialogs that edit the live setup (experiment,
// energy spread, calibration, resolution, detector type, live time,
// geometry): made once, modeless, on top of the main window, editing the
// program-wide objects directly.
//
//   ShowForm()   shows the dialog; an already visible dialog only comes to
//                the front and keeps the snapshot it took when it was shown.
//   ShowForm(Opener) shows it as a sub-dialog of Opener: modal (nothing
//                else takes input while it is open), and it closes before
//                its opener does, with the opener's meaning: the opener's
//                OK runs the sub-dialog's OK first (and stays open while
//                the sub-dialog refuses), Cancel its Cancel.
//   TakeSnapshot is called when the dialog is shown (not when it is only
//                brought to the front), then SetValues.
//   CancelClick  restores the snapshot (RestoreSnapshot), posts the
//                dialog's notice and hides; Escape does the same. The
//                document's saved state comes back with it (TDocumentSession).
//                When nothing can have changed since the snapshot (no edit
//                committed, no button, box or list of the dialog used, no
//                change notice posted) it only hides: the document stays as
//                it was.
//   OkClick      runs CheckValues; a message (the last failing check) keeps
//                the dialog open, an empty one hides it.
//   Closing the window by its frame only hides it.
// A value typed but not yet committed is committed when the dialog loses
// the activation to another window, and before OK and Cancel act.

#include "desktop/dialogs/documentsession.h"
#include "foundation/windowkit/pmform.h"

#include <QPointer>

#include <string>
#include <vector>

class QBoxLayout;
class QPushButton;

class TSetupDialogBase : public TPMForm {
    Q_OBJECT
public:
    TSetupDialogBase(QWidget* parent, const QString& caption, const std::string& helpName);

    // Owner: the session of a window (not a dialog of this kind) whose
    // Cancel also takes back what this one changes.
    void ShowForm(TSetupDialogBase* Opener = nullptr, TDocumentSession* Owner = nullptr);
    // The session of this showing; a dialog opened from this one counts its
    // edits as this one's.
    TDocumentSession& Session() { return session_; }
    // Refreshes every control from the model.
    virtual void SetValues() = 0;

    void OkClick();
    void CancelClick();
    void HelpClick();

    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

protected:
    virtual void TakeSnapshot() = 0;
    virtual void RestoreSnapshot() = 0;
    // Text of the last failing check at OK; empty when everything is fine.
    virtual std::string CheckValues() { return {}; }
    // OK passed its checks (before the dialog hides).
    virtual void Accepted() {}

    // Adds the OK, Cancel and (unless WithHelp is false) Help buttons in a
    // row to `layout`.
    void AddButtons(QBoxLayout* layout, bool WithHelp = true);
    // Runs the exit handler of the edit box holding the focus when it was
    // edited and not committed.
    void CommitFocusedEdit();

    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    // A control of the dialog was used since the snapshot.
    void MarkTouched()
    {
        touched_ = true;
        session_.Touch();
    }

private:
    // Watches the dialog's edit boxes, buttons and lists (also rows made
    // after an earlier showing) so that their use marks the dialog touched.
    void WatchControls();
    // Closes the open sub-dialogs with OK (false while one refuses) or Cancel.
    bool CloseSubDialogs(bool Ok);

    std::string helpName_;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    bool showing_ = false;
    unsigned long long noticesAtSnapshot_ = 0;
    bool touched_ = false;
    TDocumentSession session_;
    std::vector<QPointer<TSetupDialogBase>> subDialogs_;
};
