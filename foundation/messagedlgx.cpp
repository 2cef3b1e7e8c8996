/*
 * Implements the message service. Each public Show call picks a box kind and buttons and goes
 * through the private Show, which first computes the answer the buttons default to. While a quiet
 * scope is alive on the calling thread that answer is returned at once. Otherwise the message is
 * recorded as the last message and, if ShowMessage is set, sent to the presenter, whose answer is
 * returned.
 */
#include "foundation/messagedlgx.h"

namespace {

// One counter per thread: a scope silences only its own thread, and nested scopes keep it silent
// until the outermost one ends.
thread_local int GQuietDepth = 0;

} // namespace

TMessageDlgX::TQuietScope::TQuietScope() { ++GQuietDepth; }

TMessageDlgX::TQuietScope::~TQuietScope() { --GQuietDepth; }

int TMessageDlgX::Show(std::string Title, std::string Msg, TMsgDlgType Kind, unsigned Buttons)
{
    // Computed before any check so the quiet path and the not-shown path both return it.
    int result = DefaultMessageAnswer(Buttons);
    if (GQuietDepth > 0)
        return result;
    F_LastMessage = Title + " " + Msg;
    if (ShowMessage) {
        TMessageRequest request;
        request.Title = std::move(Title);
        request.Text = std::move(Msg);
        request.Kind = Kind;
        request.Buttons = Buttons;
        result = MessagePresenter().Present(request);
    }
    return result;
}

int TMessageDlgX::ShowError(std::string Title, std::string Msg)
{
    return Show(std::move(Title), std::move(Msg), TMsgDlgType::mtError, mbClose);
}

int TMessageDlgX::ShowInputError(std::string Msg)
{
    return Show(std::string(), std::move(Msg), TMsgDlgType::mtCustom, mbClose);
}

int TMessageDlgX::ShowWarning(std::string Title, std::string Msg)
{
    return Show(std::move(Title), std::move(Msg), TMsgDlgType::mtWarning, mbClose);
}

int TMessageDlgX::ShowInformation(std::string Title, std::string Msg)
{
    return Show(std::move(Title), std::move(Msg), TMsgDlgType::mtInformation, mbOK);
}

int TMessageDlgX::ShowConfirmation(std::string Title, std::string Msg)
{
    return Show(std::move(Title), std::move(Msg), TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel);
}

std::string TMessageDlgX::Get_LastMessage()
{
    // The string is cleared after the move because a moved-from string's content is not guaranteed
    // to be empty.
    std::string s = std::move(F_LastMessage);
    F_LastMessage.clear();
    return s;
}
