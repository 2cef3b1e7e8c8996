/*
 * Tests the services that stand in for dialogs, change notices and help. Scripted presenters
 * record what a form asked and return a preset answer, so a test installs one through its Set hook
 * and checks both directions. Change notices are posted as Qt events to the registered main-window
 * object and arrive only during processEvents. Help lookups read a record list from a file, and
 * the guide opens through a replaceable opener hook.
 */
#include "foundation/globals.h"
#include "foundation/help.h"
#include "foundation/umessages.h"
#include "foundation/windowservices.h"
#include "support/modelfixture.h"
#include "support/testsupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Records the last request, then writes choice into itemIndex and returns result, whatever the
// form passed in.
class ScriptedPickList : public TPickListPresenter {
public:
    int Present(const TPickListRequest& request, int& itemIndex) override
    {
        seen = request;
        itemIndex = choice;
        return result;
    }
    TPickListRequest seen;
    int choice = 0;
    int result = mrOk;
};

// Records the width the form proposed and replaces it with accepted. As RebinQuestion shows, the
// form keeps that width only when the result is not Cancel.
class ScriptedRebin : public TRebinPresenter {
public:
    int Present(double& binWidth) override
    {
        proposed = binWidth;
        binWidth = accepted;
        return result;
    }
    double proposed = 0, accepted = 0;
    int result = mrOk;
};

// Message boxes reach the presenters.
class WindowServicesTest : public testsupport::ModelFixture {
protected:
    WindowServicesTest() : ModelFixture({.messages = true}) {}
    // The hooks point at presenters that are locals of each test, so they are cleared here before
    // the fixture itself tears down.
    void TearDown() override
    {
        SetPickListPresenter(nullptr);
        SetRebinPresenter(nullptr);
        SetMessagePresenter(nullptr);
        SetPdfOpener(nullptr);
        ModelFixture::TearDown();
    }
};

TEST_F(WindowServicesTest, PickListHeadlessSilentAndShown)
{
    TMultipleSelectForm pick;
    pick.SetFileText("run1.xml");
    pick.SetMultipleItemText("spectra");
    pick.AddItems({"RBS", "ERDA", "NRA"});
    EXPECT_EQ(pick.FileText, "The file run1.xml");
    EXPECT_EQ(pick.MultipleItemText, "contains multiple spectra.");

    // No presenter: first item, OK.
    EXPECT_EQ(pick.ShowModal(), mrOk);
    EXPECT_EQ(pick.GetItemIndex(), 0);

    ScriptedPickList presenter;
    SetPickListPresenter(&presenter);
    presenter.choice = 2;
    EXPECT_EQ(pick.ShowModal(), mrOk);
    EXPECT_EQ(pick.GetItemIndex(), 2);
    EXPECT_EQ(presenter.seen.Items.size(), 3u);
    EXPECT_EQ(presenter.seen.ItemIndex, 0); // shown with the first entry selected

    presenter.result = mrCancel; // a distinct answer the caller can see
    EXPECT_EQ(pick.ShowModal(), mrCancel);

    // Messages off: not shown at all.
    MessageDlgX->ShowMessage = false;
    presenter.result = mrCancel;
    presenter.seen = {};
    // With messages off, ShowModal skips the presenter and answers OK with the first item. The
    // presenter's mrCancel is never seen.
    EXPECT_EQ(pick.ShowModal(), mrOk);
    EXPECT_EQ(pick.GetItemIndex(), 0);
    EXPECT_TRUE(presenter.seen.Items.empty());

    TMultipleSelectForm empty;
    EXPECT_EQ(empty.ShowModal(), mrOk);
    // An empty list has no first item, so its index is -1.
    EXPECT_EQ(empty.GetItemIndex(), -1);
    pick.SetItemIndex(7); // out of range: the first
    EXPECT_EQ(pick.GetItemIndex(), 0);
}

TEST_F(WindowServicesTest, RebinQuestion)
{
    TRebinForm rebin;
    rebin.BinWidth = 2.5;
    EXPECT_EQ(rebin.ShowModal(), mrOk); // headless: proposed width kept
    EXPECT_EQ(rebin.BinWidth, 2.5);

    ScriptedRebin presenter;
    SetRebinPresenter(&presenter);
    presenter.accepted = 4;
    EXPECT_EQ(rebin.ShowModal(), mrOk);
    EXPECT_EQ(presenter.proposed, 2.5);
    EXPECT_EQ(rebin.BinWidth, 4);
    presenter.result = mrCancel;
    presenter.accepted = 9;
    EXPECT_EQ(rebin.ShowModal(), mrCancel);
    EXPECT_EQ(rebin.BinWidth, 4); // unchanged on Cancel
}

// Collects the message and code of each change notice and checks on receipt that the event type is
// QEvent::User plus the message's offset from WM_APP. All other events go on to QObject.
class NoticeReceiver : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (auto* n = dynamic_cast<TChangeNoticeEvent*>(e)) {
            received.emplace_back(n->Message(), n->Code());
            EXPECT_EQ(int(n->type()), int(QEvent::User) + n->Message() - WM_APP);
            return true;
        }
        return QObject::event(e);
    }
    std::vector<std::pair<int, int>> received;
};

TEST(ChangeNotices, PostedInOrderToTheMainWindowOnly)
{
    int argc = 1;
    char name[] = "notices";
    char* argv[] = {name, nullptr};
    // Posted events need a QCoreApplication and are delivered only by processEvents, so the test
    // can check the order and that nothing arrives during the send calls.
    QCoreApplication app(argc, argv);

    Umessages::SendMessageSetupChange(scTheta); // nobody registered: goes nowhere
    NoticeReceiver receiver;
    SetMainFormHandle(&receiver);
    Umessages::SendMessageTargetChange(tcLayers);
    Umessages::SendMessageSetupChange(scProjectile | scCalibration);
    Umessages::SendMessageCalcChange(ccIsotopes);
    Umessages::SendMessageFitPerform(0);
    Umessages::SendMessagePileupCalculate(pcSubtract);
    Umessages::SendMessageSmoothChange(smWidth);
    Umessages::SendMessageChi2Change(ncEverything);
    EXPECT_TRUE(receiver.received.empty()); // posted, not sent
    QCoreApplication::processEvents();
    // The seven notices arrive in call order. The setup change with two flags ORed together
    // arrives as one notice with a single code.
    const std::vector<std::pair<int, int>> expected = {{0x8001, 1}, {0x8002, 5}, {0x8003, 1},    {0x8004, 0},
                                                       {0x8005, 2}, {0x8006, 2}, {0x8007, 65535}};
    EXPECT_EQ(receiver.received, expected);
    // Once the handle is cleared, later notices go nowhere and the count stays at seven.
    SetMainFormHandle(nullptr);
    Umessages::SendMessageTargetChange(tcLayers);
    QCoreApplication::processEvents();
    EXPECT_EQ(receiver.received.size(), expected.size());
}

TEST_F(WindowServicesTest, ChangeNoticeReceiverGoneIsSafe)
{
    {
        NoticeReceiver receiver;
        SetMainFormHandle(&receiver);
    }
    // The handle is expected to be null after the registered receiver is destroyed, with no
    // explicit SetMainFormHandle(nullptr).
    EXPECT_EQ(MainFormHandle(), nullptr);
    Umessages::SendMessageTargetChange(tcLayers); // no application, no receiver: nothing happens
}

using HelpTest = testsupport::TempDirTest;

TEST_F(HelpTest, DestinationOfTheNthMatchingRecord)
{
    const std::string list = path("destination.txt");
    // Each record is a # line, a key line and a destination line, and the last record uses LF
    // where the others use CRLF. The record keyed TCalcForm2 counts as the second CalcForm match,
    // while calcform matches nothing, so matching is case-sensitive and is not whole-key equality.
    testsupport::writeFile(list, "# 1\r\nSetupForm\r\nsetup\r\n"
                                 "# 2\r\nCalcForm\r\ncalc-page1\r\n"
                                 "# 3\r\nTCalcForm2\r\ncalc-page2\r\n"
                                 "# 4\nRebinForm\nrebin\n");
    struct Case {
        const char* key;
        int n;
        const char* dest;
    };
    const Case cases[] = {{"SetupForm", 1, "setup"},
                          {"CalcForm", 1, "calc-page1"},
                          {"CalcForm", 2, "calc-page2"},
                          {"CalcForm", 3, ""},
                          {"RebinForm", 1, "rebin"},
                          {"calcform", 1, ""},
                          {"", 1, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.n));
        EXPECT_EQ(Uhelp::GetHelpDestination(list, c.key, c.n), c.dest);
    }
    // If the list file is missing, the destination is empty.
    EXPECT_EQ(Uhelp::GetHelpDestination(path("none.txt"), "SetupForm", 1), "");
}

TEST_F(WindowServicesTest, GuideOpensThroughTheHookOrReports)
{
    // Collects message boxes instead of showing them.
    THeadlessMessagePresenter boxes;
    SetMessagePresenter(&boxes);
    MessageDlgX->ShowMessage = false; // the viewer's error shows even so
    // No opener is installed at this point, so opening fails and one error box is recorded.
    Updf::OpenPDF("/x/guide.pdf", -1, "");
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "Unable to open the file /x/guide.pdf.");

    std::string file, dest;
    int page = 0;
    // The opener receives the file, page and destination and returns true for success. The last
    // argument, the error text, is left alone.
    SetPdfOpener([&](const std::string& f, int p, const std::string& d, std::string&) {
        file = f;
        page = p;
        dest = d;
        return true;
    });
    // ShowHelp joins ManualPath and the guide's file name. With no destination list found, the
    // page is -1 and the destination is empty. Because the opener succeeds, no further box
    // appears.
    Path->ManualPath = "/nonexistent/";
    Uhelp::ShowHelp("RebinForm");
    EXPECT_EQ(file, "/nonexistent/TARVEX-Users-Guide.pdf");
    EXPECT_EQ(page, -1);
    EXPECT_EQ(dest, ""); // no list: the guide opens at its start
    EXPECT_EQ(boxes.Shown.size(), 1u);
}

} // namespace
