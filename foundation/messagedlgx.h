#pragma once
// The message service: the one way model code, readers, writers and dialogs
// talk to the user.
//
//   MessageDlgX->ShowError("Unable to read file", "File x could not be found.");
//   if (MessageDlgX->ShowConfirmation("Save", "Save changes?") == mrYes) ...
//
// Every Show call stores "Title" + " " + "Text" in LastMessage (an input
// error, having no title, stores " " + text), replacing the previous one.
// With ShowMessage false nothing is shown: a confirmation answers mrYes and
// every other box mrOk. With ShowMessage true the box goes to the installed
// presenter (platform/presenters.h; headless by default, which answers the
// same way and records the box).
//
// Reading LastMessage through Get_LastMessage() clears it (the automation
// server reads it that way); PeekLastMessage() reads without clearing.
//
// One program-wide instance `MessageDlgX` (foundation/globals.h).

#include "platform/presenters.h"

#include <string>

class TMessageDlgX {
public:
    TMessageDlgX() = default;

    // Error box, Close button; mrOk when not shown.
    int ShowError(std::string Title, std::string Msg);
    // Rejected input (one line, no title), Close button; mrOk when not shown.
    int ShowInputError(std::string Msg);
    // Warning box, Close button; mrOk when not shown.
    int ShowWarning(std::string Title, std::string Msg);
    // Information box, OK button.
    int ShowInformation(std::string Title, std::string Msg);
    // Question with Yes, No and Cancel; mrYes when not shown.
    int ShowConfirmation(std::string Title, std::string Msg);

    // Returns the last message and clears it.
    std::string Get_LastMessage();
    // Sets it directly.
    void Set_LastMessage(std::string text) { F_LastMessage = std::move(text); }
    // Reads without clearing.
    const std::string& PeekLastMessage() const { return F_LastMessage; }

    // Whether boxes are shown; true after construction.
    bool ShowMessage = true;

    // While one lives, the boxes asked for by its thread are neither shown
    // nor stored: they answer as with ShowMessage false. Calculations that
    // run beside others (worker threads of a fit) work inside one.
    class TQuietScope {
    public:
        TQuietScope();
        ~TQuietScope();
        TQuietScope(const TQuietScope&) = delete;
        TQuietScope& operator=(const TQuietScope&) = delete;
    };

private:
    int Show(std::string Title, std::string Msg, TMsgDlgType Kind, unsigned Buttons);

    std::string F_LastMessage;
};
