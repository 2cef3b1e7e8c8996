// The notes of the program start wait for the main window: boxes that only
// inform are held and shown later in their order; questions pass at once.
#include "platform/presenters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TMessageRequest Box(const std::string& title, TMsgDlgType kind, unsigned buttons)
{
    TMessageRequest r;
    r.Title = title;
    r.Text = title + " text";
    r.Kind = kind;
    r.Buttons = buttons;
    return r;
}

std::vector<std::string> Titles(const std::vector<TMessageRequest>& shown)
{
    std::vector<std::string> t;
    for (const TMessageRequest& r : shown)
        t.push_back(r.Title);
    return t;
}

TEST(MessageHold, NotesWaitForTheReleaseAndQuestionsPassAtOnce)
{
    THeadlessMessagePresenter shown;
    shown.Answers = {mrNo};
    TMessageHold hold(shown);

    EXPECT_EQ(hold.Present(Box("Default setup file not found", TMsgDlgType::mtWarning, mbClose)), mrOk);
    EXPECT_EQ(hold.Present(Box("Unable to read file", TMsgDlgType::mtError, mbClose)), mrOk);
    EXPECT_EQ(hold.Present(Box("TARVEX", TMsgDlgType::mtInformation, mbOK)), mrOk);
    EXPECT_EQ(hold.Present(Box("", TMsgDlgType::mtCustom, 0)), mrOk) << "no buttons given means OK";
    EXPECT_TRUE(shown.Shown.empty()) << "nothing shown before the release";

    // A question needs its answer now.
    EXPECT_EQ(hold.Present(Box("Save?", TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel)), mrNo);
    EXPECT_EQ(hold.Present(Box("Go on?", TMsgDlgType::mtConfirmation, mbOK | mbCancel)), mrOk);
    EXPECT_EQ(Titles(shown.Shown), (std::vector<std::string>{"Save?", "Go on?"}));

    shown.Shown.clear();
    hold.Release();
    EXPECT_EQ(Titles(shown.Shown),
              (std::vector<std::string>{"Default setup file not found", "Unable to read file", "TARVEX", ""}));
    EXPECT_EQ(shown.Shown[0].Text, "Default setup file not found text");
    EXPECT_EQ(shown.Shown[0].Kind, TMsgDlgType::mtWarning);
    EXPECT_EQ(shown.Shown[1].Buttons, unsigned(mbClose));
    EXPECT_TRUE(hold.Held().empty());

    // Released once: a second release shows nothing again.
    shown.Shown.clear();
    hold.Release();
    EXPECT_TRUE(shown.Shown.empty());
}

// The program start installs the hold in front of the shown presenter and
// puts that back before the release, so a box asked for while a held one
// shows goes straight to the screen.
TEST(MessageHold, InstalledForTheStartAndRemovedBeforeTheRelease)
{
    TMessagePresenter& before = MessagePresenter();
    THeadlessMessagePresenter shown;
    SetMessagePresenter(&shown);
    {
        TMessageHold hold(MessagePresenter());
        SetMessagePresenter(&hold);
        MessagePresenter().Present(
            Box("Default file for calculations could not be found", TMsgDlgType::mtWarning, mbClose));
        EXPECT_TRUE(shown.Shown.empty());
        SetMessagePresenter(&shown);
        hold.Release();
        MessagePresenter().Present(Box("later", TMsgDlgType::mtWarning, mbClose));
    }
    EXPECT_EQ(Titles(shown.Shown),
              (std::vector<std::string>{"Default file for calculations could not be found", "later"}));
    SetMessagePresenter(&before == &HeadlessMessagePresenter() ? nullptr : &before);
}

} // namespace
