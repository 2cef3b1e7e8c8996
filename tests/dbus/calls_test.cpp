// Calls to an automation object: values of every type, error replies, and
// calls served while another call lets events run; a call that waits for
// its reply while serving this process's own events.

#include "dbustesthelpers.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVirtualObject>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using Automation::TObjectRef;

class AutomationCalls : public DummyBusTest {};

TEST_F(AutomationCalls, EachTypeRoundTrips)
{
    auto client = makeClient();
    const auto echo = client.create("Dummy.Echo");
    ASSERT_TRUE(echo) << echo.error.message().toStdString();
    auto proxy = client.proxy<OrgOrlavikDummyIEchoInterface>(echo);

    EXPECT_EQ(proxy->EchoBool(true).value(), true);
    EXPECT_EQ(proxy->EchoBool(false).value(), false);
    for (int v : {0, -1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()})
        EXPECT_EQ(proxy->EchoInt(v).value(), v);
    for (double v :
         {0.0, -2.5e-300, 1.0 / 3.0, std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity()})
        EXPECT_EQ(proxy->EchoDouble(v).value(), v);
    EXPECT_TRUE(std::isnan(proxy->EchoDouble(std::nan("")).value()));
    for (const QString& v : {QString(), QStringLiteral("Si3N4 on Si, 2 µm"), QStringLiteral("Ω ≈ 4π sr\nnext line")})
        EXPECT_EQ(proxy->EchoString(v).value(), v);
    // 2026-12-13 18:30:00 as days since 1899-12-30.
    const double date = 46369.0 + 18.5 / 24.0;
    EXPECT_EQ(proxy->EchoDate(date).value(), date);
    const QList<int> ints{1, -7, 8192, 0};
    EXPECT_EQ(proxy->EchoIntArray(ints).value(), ints);
    EXPECT_EQ(proxy->EchoIntArray({}).value(), QList<int>());
    const QList<double> reals{1e-3, -0.0, 6.02214076e23};
    EXPECT_EQ(proxy->EchoDoubleArray(reals).value(), reals);
    const TObjectRef ref{echo.service, echo.path};
    EXPECT_EQ(proxy->EchoObject(ref).value(), ref);
    QByteArray stream(300000, '\0');
    for (int i = 0; i < stream.size(); ++i)
        stream[i] = char(i * 7);
    EXPECT_EQ(proxy->EchoStream(stream).value(), stream);

    proxy->put_Value(3.75).waitForFinished();
    EXPECT_EQ(proxy->get_Value().value(), 3.75);
}

TEST_F(AutomationCalls, ExceptionsBecomeErrorRepliesAndTheNextCallIsAnswered)
{
    auto client = makeClient();
    const auto echo = client.create("Dummy.Echo");
    ASSERT_TRUE(echo) << echo.error.message().toStdString();
    auto proxy = client.proxy<OrgOrlavikDummyIEchoInterface>(echo);

    struct Case {
        const char* thrown;
        const char* error;
        const char* text;
    };
    const Case cases[] = {
        {"Busy", "org.orlavik.Automation.Error.Busy", "A calculation is running."},
        {"InvalidIndex", "org.orlavik.Automation.Error.InvalidIndex", "Layer 12 of 3"},
        {"NotOffered", "org.orlavik.Automation.Error.NotOffered", "taken"},
        {"ClassNotRegistered", "org.orlavik.Automation.Error.ClassNotRegistered", "no such class"},
        {"EngineBusy", "org.orlavik.Automation.Error.Busy", nullptr},
        {"Unexpected", "org.orlavik.Automation.Error.Unexpected", "Division by zero"},
        {"NoStdException", "org.orlavik.Automation.Error.Unexpected", "An unknown error occurred."},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.thrown);
        auto reply = proxy->Raise(QString::fromLatin1(c.thrown), QString::fromUtf8(c.text ? c.text : ""));
        reply.waitForFinished();
        ASSERT_TRUE(reply.isError());
        EXPECT_EQ(reply.error().name().toStdString(), c.error);
        if (c.text)
            EXPECT_EQ(reply.error().message().toStdString(), c.text);
        else
            EXPECT_FALSE(reply.error().message().isEmpty());
        EXPECT_EQ(proxy->EchoInt(++n).value(), n);
    }
}

TEST_F(AutomationCalls, FactoryAndQtDBusErrors)
{
    auto client = makeClient();
    const auto unknown = client.create("Dummy.Nothing");
    EXPECT_FALSE(unknown);
    EXPECT_EQ(unknown.error.name().toStdString(), "org.orlavik.Automation.Error.ClassNotRegistered");
    EXPECT_NE(unknown.error.message().indexOf("Dummy.Nothing"), -1) << unknown.error.message().toStdString();
    EXPECT_FALSE(client.create("Dummy"));
    // The process that refused the class still offers: it serves the next Acquire.
    const qint64 refusing = serverPid("org.orlavik.Dummy");

    const auto echo = client.create("Dummy.Echo");
    ASSERT_TRUE(echo) << echo.error.message().toStdString();
    EXPECT_EQ(serverPid(echo.service), refusing);
    // An argument of the wrong type is refused by QtDBus itself.
    QDBusMessage call =
        QDBusMessage::createMethodCall(echo.service, echo.path.path(), "org.orlavik.Dummy.IEcho", "EchoInt");
    call << QStringLiteral("seven");
    const QDBusMessage reply = client.connection().call(call);
    EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(reply.errorName().toStdString(), "org.freedesktop.DBus.Error.UnknownMethod");
    auto proxy = client.proxy<OrgOrlavikDummyIEchoInterface>(echo);
    EXPECT_EQ(proxy->EchoInt(7).value(), 7);
}

// One client's call lets events run (as a calculation does) or runs a
// nested loop (as a modal dialog does); another client's getter is answered
// meanwhile, also the one sent at the same moment as the long call. The long
// call ends only once the other client has been answered so often: a getter
// that waited for it would wait for ever (the test's timeout).
TEST_F(AutomationCalls, OtherClientsAreServedWhileACallLetsEventsRun)
{
    auto first = makeClient();
    const auto echo = first.create("Dummy.Echo");
    ASSERT_TRUE(echo) << echo.error.message().toStdString();
    auto longCalls = first.proxy<OrgOrlavikDummyIEchoInterface>(echo);

    auto second = makeClient();
    auto getter = second.proxy<OrgOrlavikDummyIEchoInterface>(echo);
    getter->put_Value(1.5).waitForFinished();

    const int answers = 20;
    for (const char* member : {"Pump", "NestedLoop"}) {
        SCOPED_TRACE(member);
        auto running = QByteArray(member) == "Pump" ? longCalls->PumpUntilServed(answers)
                                                    : longCalls->NestedLoopUntilServed(answers);
        for (int i = 0; i < answers; ++i) {
            EXPECT_FALSE(running.isFinished());
            EXPECT_EQ(getter->get_Value().value(), 1.5);
        }
        running.waitForFinished();
        ASSERT_FALSE(running.isError()) << running.error().message().toStdString();
        EXPECT_EQ(running.value(), answers);
    }
}

// The round trip of a getter, printed for the record (well under 1 ms on a
// quiet machine; a speed, so not checked here).
TEST_F(AutomationCalls, GetterRoundTrip)
{
    auto client = makeClient();
    const auto echo = client.create("Dummy.Echo");
    ASSERT_TRUE(echo) << echo.error.message().toStdString();
    auto proxy = client.proxy<OrgOrlavikDummyIEchoInterface>(echo);
    proxy->get_Value().waitForFinished();
    std::vector<double> times;
    for (int i = 0; i < 500; ++i) {
        QElapsedTimer clock;
        clock.start();
        auto reply = proxy->get_Value();
        reply.waitForFinished();
        ASSERT_TRUE(reply.isValid());
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    const double median = times[times.size() / 2];
    std::printf("Median getter round trip: %.3f ms\n", median);
}

// A peer of this process on a connection of its own; it doubles its argument
// at once (on the connection's thread), only after this thread's event loop
// has run, or never.
class TDoubler : public QDBusVirtualObject {
public:
    enum class EAnswer { AtOnce, FromTheEventLoop, Never };
    EAnswer answer = EAnswer::AtOnce;

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QDBusMessage reply = message.createReply(2 * message.arguments().value(0).toDouble());
        if (answer == EAnswer::AtOnce)
            connection.send(reply);
        else if (answer == EAnswer::FromTheEventLoop)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [connection, reply] { connection.send(reply); }, Qt::QueuedConnection);
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
};

// callServingEvents() answers whether the reply comes at once, needs this
// thread's events to run first, or is there before the wait begins (a call
// to its own connection); a peer that never answers gives NoReply.
TEST_F(AutomationCalls, ACallServingEventsEndsWithItsReplyOrItsTimeout)
{
    using EAnswer = TDoubler::EAnswer;
    QDBusConnection peerBus = newClient(), callerBus = newClient();
    TDoubler peer;
    ASSERT_TRUE(peerBus.registerVirtualObject(QStringLiteral("/peer"), &peer));
    struct TCase {
        const char* what;
        EAnswer answer;
        bool ownConnection;
        int timeoutMs;
        bool replies;
    };
    const TCase cases[] = {
        {"at once", EAnswer::AtOnce, false, 20000, true},
        {"from this thread's events", EAnswer::FromTheEventLoop, false, 20000, true},
        {"to its own connection", EAnswer::AtOnce, true, 20000, true},
        {"never", EAnswer::Never, false, 300, false},
    };
    double x = 0.75;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        peer.answer = c.answer;
        // Repeated, so that replies arriving at every moment of the wait's
        // start are met.
        for (int i = 0; i < (c.replies ? 200 : 2); ++i) {
            QDBusMessage call =
                QDBusMessage::createMethodCall(peerBus.baseService(), QStringLiteral("/peer"),
                                               QStringLiteral("org.orlavik.Test.IDoubler"), QStringLiteral("Twice"));
            call.setArguments({x});
            const QDBusMessage reply =
                Automation::callServingEvents(c.ownConnection ? peerBus : callerBus, call, c.timeoutMs);
            if (c.replies) {
                ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
                ASSERT_EQ(reply.arguments().value(0).toDouble(), 2 * x);
            } else {
                ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage);
                EXPECT_EQ(QDBusError(reply).type(), QDBusError::NoReply) << reply.errorMessage().toStdString();
            }
            x += 0.5;
        }
    }
    peerBus.unregisterObject(QStringLiteral("/peer"));
}

// A call that outlasts QtDBus's default timeout of 25 s still answers
// through the client's proxies.
TEST_F(AutomationCalls, CallLongerThanTheDefaultTimeoutAnswers)
{
    auto client = makeClient();
    const auto echo = client.create("Dummy.Echo");
    ASSERT_TRUE(echo) << echo.error.message().toStdString();
    auto proxy = client.proxy<OrgOrlavikDummyIEchoInterface>(echo);
    auto reply = proxy->Pump(26000);
    reply.waitForFinished();
    ASSERT_FALSE(reply.isError()) << reply.error().message().toStdString();
    EXPECT_EQ(reply.value(), 0);
}

} // namespace
