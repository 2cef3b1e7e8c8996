#pragma once
// What a dialog that edits the document keeps from its showing to its
// closing, so that its Cancel leaves the document's saved state as it found
// it. The dialog's own edits reach the main window as change notices, which
// mark the document changed; Cancel puts the dialog's snapshot back and
// posts one more notice. Once the main window has handled that notice, the
// saved state of the showing comes back, provided that nothing but this
// dialog and the dialogs it opened changed the document in between (no
// calculation, fit or read, no edit in another dialog). The reaction choice
// needs no help: the main window keeps it while the model is the one it
// was made for (TReactionChoice).
//
//   session.Begin();                  // the dialog is shown
//   session.Touch();                  // one of its controls was used
//   ... Cancel: restore the model, post the notice, then
//   session.RestoreSavedState();

#include <functional>
#include <vector>

class QObject;
class QWidget;

class TDocumentSession {
public:
    void Begin();
    // A control of the dialog was used; the session of the dialog that
    // opened this one counts it as its own as well.
    void Touch();
    // The session of the dialog that opened this one (none: nullptr).
    void SetOpener(TDocumentSession* Opener) { opener_ = Opener; }
    // Queued behind the notices already posted.
    void RestoreSavedState() const;
    // Makes the use of Dialog's edit boxes, buttons, lists and menu commands
    // (also of rows made after an earlier call) call Touched.
    static void WatchControls(QWidget* Dialog, const std::function<void()>& Touched,
                              const std::vector<QObject*>& Except);

private:
    bool Undisturbed() const;
    bool saved_ = true;
    unsigned long long changes_ = 0;
    unsigned long long edits_ = 0;
    unsigned long long own_ = 0;
    TDocumentSession* opener_ = nullptr;
};
