/*
 * Tests the message service: with messages off it returns each box's default answer and stores its
 * text for one later read. With messages on it hands each box to the installed presenter, which
 * records the kind, buttons and title and answers from a queue. A quiet scope suppresses both
 * showing and storing on its thread, and the global service object can be freed and created again.
 */
#include "foundation/globals.h"
#include "foundation/messagedlgx.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Installs a recording presenter for the duration of a test.
class MessageServiceTest : public ::testing::Test {
protected:
    // Uninstalling in TearDown keeps the installed pointer from outliving the fixture's presenter.
    void SetUp() override { SetMessagePresenter(&presenter); }
    void TearDown() override { SetMessagePresenter(nullptr); }
    THeadlessMessagePresenter presenter;
    TMessageDlgX dlg;
};

TEST_F(MessageServiceTest, AnswersWithMessagesOff)
{
    dlg.ShowMessage = false;
    struct Case {
        int (*call)(TMessageDlgX&);
        int result;
        const char* stored;
    };
    // The stored text is the title, a space, then the message, so the title-less input error
    // starts with a space.
    const Case cases[] = {
        {[](TMessageDlgX& d) { return d.ShowError("Unable to read file", "x"); }, mrOk, "Unable to read file x"},
        {[](TMessageDlgX& d) { return d.ShowWarning("W", "w"); }, mrOk, "W w"},
        {[](TMessageDlgX& d) { return d.ShowInformation("I", "i"); }, mrOk, "I i"},
        {[](TMessageDlgX& d) { return d.ShowConfirmation("C", "c?"); }, mrYes, "C c?"},
        {[](TMessageDlgX& d) { return d.ShowInputError("Bad value"); }, mrOk, " Bad value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(c.call(dlg), c.result);
        EXPECT_EQ(dlg.Get_LastMessage(), c.stored);
        // A second read is empty, so each case sees only its own message.
        EXPECT_EQ(dlg.Get_LastMessage(), ""); // reading clears
    }
    EXPECT_TRUE(presenter.Shown.empty()); // nothing was shown
}

TEST_F(MessageServiceTest, LastMessageIsReplacedNotExtended)
{
    dlg.ShowMessage = false;
    dlg.ShowError("A", "first");
    dlg.ShowWarning("B", "second");
    // Peek leaves the message in place, so the next Get still returns it.
    EXPECT_EQ(dlg.PeekLastMessage(), "B second");
    EXPECT_EQ(dlg.Get_LastMessage(), "B second");
    dlg.Set_LastMessage("set");
    EXPECT_EQ(dlg.Get_LastMessage(), "set");
}

TEST_F(MessageServiceTest, ShownBoxesGoToThePresenterWithKindAndButtons)
{
    // Answers are used one per shown box; once empty, a box gets its default, mrYes for a
    // confirmation.
    presenter.Answers = {mrNo, mrCancel};
    EXPECT_EQ(dlg.ShowConfirmation("Save", "Save changes?"), mrNo);
    EXPECT_EQ(dlg.ShowConfirmation("Save", "Save changes?"), mrCancel);
    EXPECT_EQ(dlg.ShowConfirmation("Save", "again"), mrYes); // queue used up: default
    EXPECT_EQ(dlg.ShowError("E", "e"), mrOk);
    dlg.ShowInputError("x");
    // Entries 0 to 2 are the confirmations, 3 the error and 4 the input error.
    ASSERT_EQ(presenter.Shown.size(), 5u);
    EXPECT_EQ(presenter.Shown[0].Kind, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(presenter.Shown[0].Buttons, unsigned(mbYes | mbNo | mbCancel));
    EXPECT_EQ(presenter.Shown[3].Kind, TMsgDlgType::mtError);
    EXPECT_EQ(presenter.Shown[3].Buttons, unsigned(mbClose));
    EXPECT_EQ(presenter.Shown[4].Title, "");
    EXPECT_EQ(presenter.Shown[4].Kind, TMsgDlgType::mtCustom);
    EXPECT_EQ(dlg.Get_LastMessage(), " x");
}

// Boxes asked for inside a quiet scope (a worker thread of a fit) are neither
// shown nor stored, whichever thread asks; outside it everything is as before.
TEST_F(MessageServiceTest, QuietScopeSilencesItsThreadOnly)
{
    dlg.Set_LastMessage("kept");
    {
        TMessageDlgX::TQuietScope quiet;
        EXPECT_EQ(dlg.ShowConfirmation("C", "c?"), mrYes);
        EXPECT_EQ(dlg.ShowError("E", "e"), mrOk);
        // The other thread opens its own scope because quiet applies per thread.
        std::thread other([&] {
            TMessageDlgX::TQuietScope alsoQuiet;
            dlg.ShowWarning("W", "w");
        });
        other.join();
    }
    EXPECT_TRUE(presenter.Shown.empty());
    // Quiet calls store nothing, so the value set before the scope survives.
    EXPECT_EQ(dlg.PeekLastMessage(), "kept");
    dlg.ShowWarning("W", "after");
    ASSERT_EQ(presenter.Shown.size(), 1u);
    EXPECT_EQ(dlg.Get_LastMessage(), "W after");
}

TEST(FoundationGlobals, CreatedFreedAndRecreated)
{
    // Freeing first gives a known starting state whatever earlier tests left.
    DoneFoundationGlobals();
    EXPECT_EQ(MessageDlgX, nullptr);
    InitFoundationGlobals();
    ASSERT_NE(MessageDlgX, nullptr);
    EXPECT_TRUE(MessageDlgX->ShowMessage);
    MessageDlgX->ShowMessage = false;
    DoneFoundationGlobals();
    InitFoundationGlobals();
    EXPECT_TRUE(MessageDlgX->ShowMessage); // a fresh object
    DoneFoundationGlobals();
}

} // namespace
