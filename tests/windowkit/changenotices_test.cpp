/*
 * Tests TChangeNoticeReceiver and the Umessages senders. A receiver created as a window's child
 * registers that window as MainFormHandle, and each SendMessage call posts a notice that the
 * receiver takes and turns into the generic Notice signal plus the signal of that message kind.
 * Deleting the window clears the registration, and later notices then go nowhere. Because notices
 * are posted, not sent, each test calls Deliver to flush the queue before it checks anything.
 */
#include "foundation/windowkit/changenotices.h"
#include "testapp.h"

#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

using Notices = std::vector<std::pair<int, int>>;

class ChangeNoticeTest : public ::testing::Test {
protected:
    void SetUp() override { testapp::App(); }
    // Clearing the registration here keeps a window from one test from being the target in the
    // next.
    void TearDown() override { SetMainFormHandle(nullptr); }
    static void Deliver() { QCoreApplication::sendPostedEvents(); }
};

TEST_F(ChangeNoticeTest, EachSenderArrivesAsItsSignalInPostingOrder)
{
    QWidget main;
    auto* receiver = new TChangeNoticeReceiver(&main);
    EXPECT_EQ(MainFormHandle(), &main);

    Notices all, specific;
    QObject::connect(receiver, &TChangeNoticeReceiver::Notice, [&](int m, int c) { all.emplace_back(m, c); });
    // record makes a slot that tags each code with the message it was connected for, so `specific`
    // can be compared with `all` entry by entry.
    auto record = [&](int message) { return [&, message](int code) { specific.emplace_back(message, code); }; };
    QObject::connect(receiver, &TChangeNoticeReceiver::TargetChange, record(WM_TARGET_CHANGE));
    QObject::connect(receiver, &TChangeNoticeReceiver::SetupChange, record(WM_SETUP_CHANGE));
    QObject::connect(receiver, &TChangeNoticeReceiver::CalcChange, record(WM_CALC_CHANGE));
    QObject::connect(receiver, &TChangeNoticeReceiver::FitPerform, record(WM_FIT_PERFORM));
    QObject::connect(receiver, &TChangeNoticeReceiver::PileupCalculate, record(WM_PILEUP_CALCULATE));
    QObject::connect(receiver, &TChangeNoticeReceiver::SmoothChange, record(WM_SMOOTH_CHANGE));
    QObject::connect(receiver, &TChangeNoticeReceiver::Chi2Change, record(WM_CHI2_CHANGE));

    Umessages::SendMessageChi2Change(c2Regions);
    Umessages::SendMessageSetupChange(scProjectile | scTheta);
    Umessages::SendMessageTargetChange(ncEverything);
    Umessages::SendMessageCalcChange(ccScreening);
    Umessages::SendMessageFitPerform(ncValue);
    Umessages::SendMessagePileupCalculate(pcSubtract);
    Umessages::SendMessageSmoothChange(smWidth);
    EXPECT_TRUE(all.empty()) << "notices are posted, not sent";

    Deliver();
    // Each code is the flag value that was sent (scProjectile | scTheta arrives as 3, ncEverything
    // as 65535), and the entries come in the order of posting, not the order of connection.
    const Notices expected = {
        {WM_CHI2_CHANGE, 1}, {WM_SETUP_CHANGE, 3},     {WM_TARGET_CHANGE, 65535}, {WM_CALC_CHANGE, 8},
        {WM_FIT_PERFORM, 0}, {WM_PILEUP_CALCULATE, 2}, {WM_SMOOTH_CHANGE, 2},
    };
    EXPECT_EQ(all, expected);
    EXPECT_EQ(specific, expected);
}

TEST_F(ChangeNoticeTest, OtherEventsReachTheWindow)
{
    class Window : public QWidget {
    public:
        int userEvents = 0;
        bool event(QEvent* e) override
        {
            if (e->type() >= QEvent::User)
                ++userEvents;
            return QWidget::event(e);
        }
    } main;
    auto* receiver = new TChangeNoticeReceiver(&main);
    int notices = 0;
    QObject::connect(receiver, &TChangeNoticeReceiver::Notice, [&] { ++notices; });
    // The event of another user type is posted first, to show that the receiver lets it through to
    // the window's own event().
    QCoreApplication::postEvent(&main, new QEvent(QEvent::Type(QEvent::User + 100)));
    Umessages::SendMessageSetupChange(scTheta);
    Deliver();
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(main.userEvents, 1) << "only the notice is taken by the receiver";
}

TEST_F(ChangeNoticeTest, WindowGoneMeansNoticesGoNowhere)
{
    auto main = std::make_unique<QWidget>();
    new TChangeNoticeReceiver(main.get());
    Umessages::SendMessageTargetChange(tcLayers); // still queued when the window goes
    // Destroying the window also destroys its child receiver and clears MainFormHandle, both for
    // the notice already queued and for the next one sent.
    main.reset();
    EXPECT_EQ(MainFormHandle(), nullptr);
    Umessages::SendMessageTargetChange(tcLayers);
    Deliver(); // nothing to deliver to, nothing crashes

    // A receiver that is not the current target leaves the registration alone.
    QWidget first, second;
    auto* old = new TChangeNoticeReceiver(&first);
    new TChangeNoticeReceiver(&second);
    delete old;
    EXPECT_EQ(MainFormHandle(), &second);
}

TEST_F(ChangeNoticeTest, AsChangeNoticeRecognisesOnlyNotices)
{
    TChangeNoticeEvent notice(WM_SMOOTH_CHANGE, 1);
    ASSERT_NE(AsChangeNotice(&notice), nullptr);
    EXPECT_EQ(AsChangeNotice(&notice)->Code(), 1);
    QEvent user(QEvent::Type(QEvent::User + 3));
    EXPECT_EQ(AsChangeNotice(&user), nullptr) << "a plain event of a notice's type";
    QEvent other(QEvent::Type(QEvent::User + 8));
    EXPECT_EQ(AsChangeNotice(&other), nullptr);
    EXPECT_EQ(AsChangeNotice(nullptr), nullptr);
}

} // namespace
