// Which process serves a client's objects, and when a server ends.

#include "dbustesthelpers.h"

#include "support/acquirerace.h"

#include "platform/dbus/automation.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFileInfo>
#include <QThread>

#include <utility>

namespace {

class AutomationLifecycle : public DummyBusTest {
protected:
    QString exeOf(qint64 pid) { return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath(); }

    // Acquire sent straight to one process, past the client API.
    QDBusMessage acquireFrom(Automation::TAutomationClient& client, const QString& service)
    {
        QDBusMessage call =
            QDBusMessage::createMethodCall(service, "/org/orlavik/Dummy", "org.orlavik.Automation.Factory", "Acquire");
        call << QStringLiteral("Echo");
        return client.connection().call(call);
    }

    // Starts the dummy ourselves and waits until it holds the bus name.
    qint64 startDummy(const QStringList& arguments)
    {
        QProcess* process = startProcess(dummyProgram(), arguments);
        EXPECT_TRUE(waitForOwner("org.orlavik.Dummy"));
        return process->processId();
    }
};

TEST_F(AutomationLifecycle, EachAcquireActivatesItsOwnProcessAndSiblingsJoinTheFirst)
{
    auto first = makeClient();
    auto second = makeClient();
    const auto echo1 = first.create("Dummy.Echo");
    ASSERT_TRUE(echo1) << echo1.error.message().toStdString();
    const auto echo2 = second.create("Dummy.Echo");
    ASSERT_TRUE(echo2) << echo2.error.message().toStdString();
    EXPECT_NE(echo1.service, echo2.service);
    EXPECT_EQ(echo1.path.path(), "/org/orlavik/Dummy/Echo");
    const qint64 pid1 = serverPid(echo1.service), pid2 = serverPid(echo2.service);
    ASSERT_GT(pid1, 0);
    EXPECT_NE(pid1, pid2);
    // Activated from the build tree's service file.
    EXPECT_EQ(exeOf(pid1), QFileInfo(dummyProgram()).canonicalFilePath());

    // The sibling class lands on the process of the client's first object,
    // not on whichever process offers next.
    const auto sibling = first.create("Dummy.Sibling");
    ASSERT_TRUE(sibling) << sibling.error.message().toStdString();
    EXPECT_EQ(sibling.service, echo1.service);
    EXPECT_EQ(serverPid(sibling.service), pid1);
    EXPECT_EQ(first.proxy<OrgOrlavikDummyISiblingInterface>(sibling)->get_Name().value(), "Sibling");

    // The first process is taken: another Acquire that still reaches it (a
    // client that looked the name up while it held it) is passed on and
    // answered by a process of its own, whose reference is that client's ...
    const QDBusMessage passedOn = acquireFrom(second, echo1.service);
    ASSERT_EQ(passedOn.type(), QDBusMessage::ReplyMessage) << passedOn.errorMessage().toStdString();
    ASSERT_EQ(passedOn.arguments().size(), 2);
    const QString own = passedOn.arguments().at(0).toString();
    const qint64 pidOwn = serverPid(own);
    ASSERT_GT(pidOwn, 0);
    EXPECT_NE(pidOwn, pid1);
    EXPECT_NE(pidOwn, pid2);
    QDBusMessage releaseOwn =
        QDBusMessage::createMethodCall(own, "/org/orlavik/Dummy", "org.orlavik.Automation.Factory", "ReleaseObject");
    releaseOwn << QVariant::fromValue(passedOn.arguments().at(1).value<QDBusObjectPath>());
    EXPECT_EQ(second.connection().call(releaseOwn).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(waitForExit(pidOwn));
    // ... and a second App of the same client lands on a new process, where
    // its next sibling follows it.
    const auto echo3 = first.create("Dummy.Echo");
    ASSERT_TRUE(echo3) << echo3.error.message().toStdString();
    const qint64 pid3 = serverPid(echo3.service);
    EXPECT_NE(pid3, pid1);
    EXPECT_NE(pid3, pid2);
    const auto sibling3 = first.create("Dummy.Sibling");
    EXPECT_EQ(sibling3.service, echo3.service);

    // A server ends after its last object is released, not before.
    EXPECT_TRUE(first.release(echo1));
    QThread::msleep(300);
    EXPECT_TRUE(isRunning(pid1));
    EXPECT_TRUE(first.release(sibling));
    EXPECT_TRUE(waitForExit(pid1));
    EXPECT_TRUE(second.release(echo2));
    EXPECT_TRUE(waitForExit(pid2));
    EXPECT_TRUE(isRunning(pid3));
}

TEST_F(AutomationLifecycle, ReleaseObjectReleasesTheObjectItNames)
{
    auto client = makeClient();
    const auto echo = client.create("Dummy.Echo");
    ASSERT_TRUE(echo) << echo.error.message().toStdString();
    const auto sibling = client.create("Dummy.Sibling");
    ASSERT_TRUE(sibling) << sibling.error.message().toStdString();
    const qint64 pid = serverPid(echo.service);
    ASSERT_GT(pid, 0);

    const auto release = [&](const QString& path) {
        QDBusMessage call = QDBusMessage::createMethodCall(echo.service, "/org/orlavik/Dummy",
                                                           "org.orlavik.Automation.Factory", "ReleaseObject");
        call << QVariant::fromValue(QDBusObjectPath(path));
        return client.connection().call(call);
    };
    // Paths this client holds nothing at are refused and release nothing:
    // an unknown one, and the sibling once its one reference is gone.
    for (const QString& path : {QStringLiteral("/org/orlavik/Dummy/Nothing"), QStringLiteral("/")}) {
        const QDBusMessage refused = release(path);
        EXPECT_EQ(refused.type(), QDBusMessage::ErrorMessage) << path.toStdString();
        EXPECT_NE(refused.errorMessage().indexOf(path), -1) << refused.errorMessage().toStdString();
    }
    EXPECT_EQ(release(sibling.path.path()).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(release(sibling.path.path()).type(), QDBusMessage::ErrorMessage);
    QThread::msleep(300);
    // The client's Echo is still held: the server stays.
    EXPECT_TRUE(isRunning(pid));
    EXPECT_EQ(release(echo.path.path()).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(waitForExit(pid));
}

// CreateObject from a client that holds nothing in the process is that
// client's first object: sent to the library's name it takes the process
// that offers, as an Acquire does (answered once a new process owns the
// name); the process then serves further objects to that client and turns
// away a client that holds nothing there.
TEST_F(AutomationLifecycle, ACreateObjectOfAClientHoldingNothingTakesTheProcess)
{
    auto client = makeClient();
    const auto started = client.connection().interface()->startService("org.orlavik.Dummy");
    ASSERT_TRUE(started.isValid()) << started.error().message().toStdString();
    const qint64 offered = serverPid("org.orlavik.Dummy");
    ASSERT_GT(offered, 0);
    const auto create = [](Automation::TAutomationClient& from, const QString& service, const char* cls) {
        QDBusMessage call = QDBusMessage::createMethodCall(service, "/org/orlavik/Dummy",
                                                           "org.orlavik.Automation.Factory", "CreateObject");
        call << QString::fromLatin1(cls);
        return from.connection().call(call, QDBus::Block, ProcessWaitMs);
    };

    const QDBusMessage first = create(client, "org.orlavik.Dummy", "Echo");
    ASSERT_EQ(first.type(), QDBusMessage::ReplyMessage) << first.errorMessage().toStdString();
    EXPECT_EQ(serverPid(first.service()), offered);
    const qint64 next = serverPid("org.orlavik.Dummy");
    EXPECT_GT(next, 0);
    EXPECT_NE(next, offered);

    const QDBusMessage further = create(client, first.service(), "Sibling");
    EXPECT_EQ(further.type(), QDBusMessage::ReplyMessage) << further.errorMessage().toStdString();
    auto other = makeClient();
    EXPECT_EQ(create(other, first.service(), "Echo").errorName(), "org.orlavik.Automation.Error.NotOffered");

    // The client's references end the process.
    for (const QDBusMessage& made : {first, further}) {
        QDBusMessage call = QDBusMessage::createMethodCall(first.service(), "/org/orlavik/Dummy",
                                                           "org.orlavik.Automation.Factory", "ReleaseObject");
        call << QVariant::fromValue(made.arguments().value(0).value<QDBusObjectPath>());
        EXPECT_EQ(client.connection().call(call).type(), QDBusMessage::ReplyMessage);
    }
    EXPECT_TRUE(waitForExit(offered));
}

TEST_F(AutomationLifecycle, UserStartedServerTakesTheFirstAcquireAndStays)
{
    const qint64 user = startDummy({});
    auto client = makeClient();
    const auto echo = client.create("Dummy.Echo");
    ASSERT_TRUE(echo) << echo.error.message().toStdString();
    EXPECT_EQ(serverPid(echo.service), user);
    // The next client gets a new process.
    auto other = makeClient();
    const auto echo2 = other.create("Dummy.Echo");
    ASSERT_TRUE(echo2) << echo2.error.message().toStdString();
    EXPECT_NE(serverPid(echo2.service), user);

    EXPECT_TRUE(client.release(echo));
    QThread::msleep(500);
    EXPECT_TRUE(isRunning(user));
    killRecorded(user);
}

TEST_F(AutomationLifecycle, MultiUseServerServesEveryClient)
{
    const qint64 multi = startDummy({"-Embedding", "-MultiUse"});
    auto first = makeClient();
    auto second = makeClient();
    const auto a = first.create("Dummy.Echo");
    const auto b = second.create("Dummy.Echo");
    const auto c = first.create("Dummy.Echo");
    ASSERT_TRUE(a && b && c);
    for (const auto& o : {a, b, c})
        EXPECT_EQ(serverPid(o.service), multi);
    EXPECT_TRUE(first.release(a));
    EXPECT_TRUE(first.release(c));
    QThread::msleep(300);
    EXPECT_TRUE(isRunning(multi));
    EXPECT_TRUE(second.release(b));
    EXPECT_TRUE(waitForExit(multi));
}

TEST_F(AutomationLifecycle, ServerEndsWhenItsClientIsKilled)
{
    QProcess* client = startProcess(dummyProgram(), {"--client"});
    ASSERT_TRUE(client->waitForReadyRead(ProcessWaitMs));
    const QString service = QString::fromUtf8(client->readLine()).trimmed();
    const qint64 server = serverPid(service);
    ASSERT_GT(server, 0) << service.toStdString();
    QThread::msleep(200);
    EXPECT_TRUE(isRunning(server));
    killRecorded(client->processId());
    EXPECT_TRUE(waitForExit(server));
}

TEST_F(AutomationLifecycle, UnacquiredServerEndsAfterTheIdleTime)
{
    setActivationVariable("TARVEX_AUTOMATION_IDLE_MS", "400");
    QDBusConnection bus = newClient();
    const auto started = bus.interface()->startService("org.orlavik.Dummy");
    ASSERT_TRUE(started.isValid()) << started.error().message().toStdString();
    const qint64 idle = serverPid("org.orlavik.Dummy");
    ASSERT_GT(idle, 0);
    EXPECT_TRUE(waitForExit(idle));

    // An acquired one outlives the idle time.
    auto client = makeClient();
    const auto echo = client.create("Dummy.Echo");
    ASSERT_TRUE(echo) << echo.error.message().toStdString();
    const qint64 held = serverPid(echo.service);
    QThread::msleep(800);
    EXPECT_TRUE(isRunning(held));
}

// The idle time ends when an Acquire takes the server: a start-up inside
// that Acquire that runs the event loop past the idle time leaves the
// process with its client, answering, not one that ended in the middle of
// its start.
TEST_F(AutomationLifecycle, AStartUpLongerThanTheIdleTimeKeepsTheProcessItsClientTook)
{
    setActivationVariable("TARVEX_AUTOMATION_IDLE_MS", "400");
    setActivationVariable("TARVEX_DUMMY_STARTUP_MS", "2500");
    auto client = makeClient();
    const auto echo = client.create("Dummy.Echo");
    ASSERT_TRUE(echo) << echo.error.message().toStdString();
    const qint64 pid = serverPid(echo.service);
    ASSERT_GT(pid, 0);
    // Past the idle time again, after the answer.
    QThread::msleep(800);
    EXPECT_TRUE(isRunning(pid));
    EXPECT_EQ(client.proxy<OrgOrlavikDummyIEchoInterface>(echo)->EchoInt(7).value(), 7);
    EXPECT_EQ(serverPid(echo.service), pid);
    EXPECT_TRUE(client.release(echo));
    EXPECT_TRUE(waitForExit(pid));
}

TEST_F(AutomationLifecycle, ServerEndsWithItsBus)
{
    auto client = makeClient();
    const auto echo = client.create("Dummy.Echo");
    ASSERT_TRUE(echo) << echo.error.message().toStdString();
    const qint64 server = serverPid(echo.service);
    stopDaemon();
    EXPECT_TRUE(waitForExit(server));
}

// A client that asked the bus to start the server and looks the owner up
// only later (dbus-python's get_object after a failed first lookup) finds
// one whatever happened meanwhile: another client acquiring the server, or
// acquiring it and releasing it until it ended.
TEST_F(AutomationLifecycle, AClientHeldBetweenTheStartAndItsOwnerLookupFindsAnOwner)
{
    QDBusConnection early = newClient();
    QDBusConnection late = newClient();
    for (QDBusConnection* held : {&early, &late}) {
        const auto started = held->interface()->startService("org.orlavik.Dummy");
        ASSERT_TRUE(started.isValid()) << started.error().message().toStdString();
    }
    const auto owner = [](QDBusConnection& held) {
        const QDBusReply<QString> owner = held.interface()->serviceOwner("org.orlavik.Dummy");
        EXPECT_TRUE(owner.isValid()) << owner.error().name().toStdString();
        return owner.value();
    };

    auto other = makeClient();
    const auto echo = other.create("Dummy.Echo");
    ASSERT_TRUE(echo) << echo.error.message().toStdString();
    const qint64 taken = serverPid(echo.service);
    // By its answer the taken server has handed the name to the next process.
    const QString next = owner(early);
    EXPECT_FALSE(next.isEmpty());
    EXPECT_NE(next, echo.service);

    EXPECT_TRUE(other.release(echo));
    ASSERT_TRUE(waitForExit(taken));
    const QString found = owner(late);
    ASSERT_FALSE(found.isEmpty());
    QDBusMessage call =
        QDBusMessage::createMethodCall(found, "/org/orlavik/Dummy", "org.orlavik.Automation.Factory", "Acquire");
    call << QStringLiteral("Echo");
    const QDBusMessage reply = late.call(call);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(reply.arguments().value(0).toString(), found);
    EXPECT_NE(serverPid(found), taken);
}

// AcquireFor counts a reference for another client only when a server of
// the same program passes an Acquire on, for a unique name on the bus. No
// refused name keeps a server alive: the servers end after the real clients
// have gone.
TEST_F(AutomationLifecycle, AcquireForIsTakenOnlyFromAServerOfTheProgramForAClientOnTheBus)
{
    auto holder = makeClient();
    const auto echo = holder.create("Dummy.Echo");
    ASSERT_TRUE(echo) << echo.error.message().toStdString();
    const qint64 taken = serverPid(echo.service);
    QDBusConnection stranger = newClient();
    // A client on the bus that asks for nothing; its connection closes when
    // it is disconnected below (no object holds it meanwhile).
    QString bystanderName, bystanderConnection;
    {
        const QDBusConnection bystander = newClient();
        bystanderName = bystander.baseService();
        bystanderConnection = bystander.name();
    }

    struct TCase {
        bool fromServer; // passed on by a process of the dummy's program
        QString client;
        const char* answer; // the error's name, or ":" for a process's unique name
    };
    const TCase cases[] = {
        {false, QStringLiteral("org.freedesktop.DBus"), "org.freedesktop.DBus.Error.AccessDenied"},
        {false, QStringLiteral(":1.9999"), "org.freedesktop.DBus.Error.AccessDenied"},
        {false, bystanderName, "org.freedesktop.DBus.Error.AccessDenied"},
        {true, QStringLiteral("org.freedesktop.DBus"), "org.freedesktop.DBus.Error.InvalidArgs"},
        {true, QStringLiteral("org.orlavik.Dummy"), "org.freedesktop.DBus.Error.InvalidArgs"},
        {true, QStringLiteral(":1.9999"), "org.freedesktop.DBus.Error.InvalidArgs"},
        // The server's own name, which would hold it alive for ever.
        {true, stranger.interface()->serviceOwner("org.orlavik.Dummy").value(),
         "org.freedesktop.DBus.Error.InvalidArgs"},
        {true, QString(), "org.freedesktop.DBus.Error.InvalidArgs"},
        {true, bystanderName, ":"},
    };
    QString served;
    for (const TCase& c : cases) {
        SCOPED_TRACE((c.fromServer ? "passed on for " : "a client's own for ") + c.client.toStdString());
        QString answer;
        if (c.fromServer) {
            QProcess* passer = startProcess(dummyProgram(), {"--acquire-for", c.client});
            ASSERT_TRUE(passer->waitForFinished(ProcessWaitMs));
            answer = QString::fromLocal8Bit(passer->readAllStandardOutput()).trimmed();
        } else {
            QDBusMessage call = QDBusMessage::createMethodCall("org.orlavik.Dummy", "/org/orlavik/Dummy",
                                                               "org.orlavik.Automation.Factory", "AcquireFor");
            call << QStringLiteral("Echo") << c.client;
            const QDBusMessage reply = stranger.call(call);
            answer = reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toString()
                                                                : reply.errorName() + ' ' + reply.errorMessage();
        }
        EXPECT_TRUE(answer.startsWith(QLatin1String(c.answer))) << answer.toStdString();
        if (answer.startsWith(QLatin1Char(':')))
            served = answer;
    }
    ASSERT_FALSE(served.isEmpty());
    const qint64 bystanders = serverPid(served);
    EXPECT_NE(bystanders, taken);

    // The bystander's reference goes with its connection; the holder's with
    // its release.
    QDBusConnection::disconnectFromBus(bystanderConnection);
    EXPECT_TRUE(waitForExit(bystanders));
    EXPECT_TRUE(holder.release(echo));
    EXPECT_TRUE(waitForExit(taken));
}

// AcquireFor naming the server's own unique name, passed on by a process of
// its program, is refused: no reference holds the server, which ends after
// its idle time as one that nobody acquired.
TEST_F(AutomationLifecycle, AcquireForTheServersOwnNameIsRefusedAndItEndsAfterItsIdleTime)
{
    setActivationVariable("TARVEX_AUTOMATION_IDLE_MS", "3000");
    QDBusConnection bus = newClient();
    const auto started = bus.interface()->startService("org.orlavik.Dummy");
    ASSERT_TRUE(started.isValid()) << started.error().message().toStdString();
    const QString own = bus.interface()->serviceOwner("org.orlavik.Dummy").value();
    const qint64 pid = serverPid(own);
    ASSERT_GT(pid, 0);
    QProcess* passer = startProcess(dummyProgram(), {"--acquire-for", own});
    ASSERT_TRUE(passer->waitForFinished(ProcessWaitMs));
    const QString answer = QString::fromLocal8Bit(passer->readAllStandardOutput()).trimmed();
    EXPECT_TRUE(answer.startsWith("org.freedesktop.DBus.Error.InvalidArgs")) << answer.toStdString();
    EXPECT_TRUE(waitForExit(pid)) << "the server holds a reference for its own name";
}

// A client that ends its server by SIGKILL right after its first call and
// at once asks for another, with one Acquire that it does not repeat (as a
// script does), is served: the name is never with a process a client holds.
// 50 rounds of acquire, call, SIGKILL, acquire, call.
TEST_F(AutomationLifecycle, AServerKilledByItsClientLeavesTheNameWithOneThatServes)
{
    int failed = 0;
    std::string report;
    for (int round = 1; round <= 50; ++round) {
        auto first = makeClient();
        const auto echo = first.create("Dummy.Echo");
        const QDBusReply<int> before =
            echo ? first.proxy<OrgOrlavikDummyIEchoInterface>(echo)->EchoInt(round) : QDBusReply<int>();
        if (!echo || !before.isValid()) {
            ++failed;
            report += "round " + std::to_string(round) +
                      ", first: " + (echo ? before.error().message() : echo.error.message()).toStdString() + "\n";
            continue;
        }
        killRecorded(serverPid(echo.service));
        auto second = makeClient();
        const QDBusMessage acquired = acquireFrom(second, "org.orlavik.Dummy");
        QDBusMessage call;
        if (acquired.type() == QDBusMessage::ReplyMessage) {
            call = QDBusMessage::createMethodCall(acquired.arguments().value(0).toString(),
                                                  acquired.arguments().value(1).value<QDBusObjectPath>().path(),
                                                  "org.orlavik.Dummy.IEcho", "EchoInt");
            call << round;
            call = second.connection().call(call);
        }
        if (acquired.type() != QDBusMessage::ReplyMessage || call.type() != QDBusMessage::ReplyMessage ||
            call.arguments().value(0).toInt() != round) {
            ++failed;
            report += "round " + std::to_string(round) + ", after the kill: " +
                      (acquired.type() != QDBusMessage::ReplyMessage ? acquired : call).errorMessage().toStdString() +
                      "\n";
        }
        QDBusConnection::disconnectFromBus(second.connection().name());
    }
    EXPECT_EQ(failed, 0) << report;
}

// The process that owns the name killed while it waits for its first
// client: the Acquire that reached the dying process is sent again, and the
// client is served by a process that lives.
TEST_F(AutomationLifecycle, AClientIsServedRightAfterTheNamesOwnerWasKilled)
{
    for (int round = 1; round <= 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        QDBusConnection bus = newClient();
        ASSERT_TRUE(bus.interface()->startService("org.orlavik.Dummy").isValid());
        const qint64 owner = serverPid("org.orlavik.Dummy");
        ASSERT_GT(owner, 0);
        killRecorded(owner);
        auto client = makeClient();
        const auto echo = client.create("Dummy.Echo");
        ASSERT_TRUE(echo) << echo.error.message().toStdString();
        EXPECT_NE(serverPid(echo.service), owner);
        EXPECT_EQ(client.proxy<OrgOrlavikDummyIEchoInterface>(echo)->EchoInt(round).value(), round);
        EXPECT_TRUE(client.release(echo));
    }
}

// The taken server killed while its successor takes seconds to start: the
// client whose Acquire it took is served by another process, and so is the
// next client at once.
TEST_F(AutomationLifecycle, ClientsAreServedWhenTheTakenServerIsKilledBeforeItsSuccessorStands)
{
    setActivationVariable("TARVEX_TEST_START_DELAY_MS", "3000");
    QDBusConnection bus = newClient();
    ASSERT_TRUE(bus.interface()->startService("org.orlavik.Dummy").isValid());
    const qint64 taken = serverPid("org.orlavik.Dummy");
    ASSERT_GT(taken, 0);
    QProcess* holder = startProcess(dummyProgram(), {"--client"});
    // Its Acquire is taken at once; the answer waits for the successor.
    QThread::msleep(500);
    killRecorded(taken);
    auto client = makeClient();
    const auto echo = client.create("Dummy.Echo");
    ASSERT_TRUE(echo) << echo.error.message().toStdString();
    EXPECT_EQ(client.proxy<OrgOrlavikDummyIEchoInterface>(echo)->EchoInt(7).value(), 7);
    ASSERT_TRUE(holder->waitForReadyRead(ProcessWaitMs));
    const QString held = QString::fromLocal8Bit(holder->readLine()).trimmed();
    const qint64 heldPid = serverPid(held);
    EXPECT_GT(heldPid, 0) << held.toStdString();
    EXPECT_NE(heldPid, taken);
    EXPECT_NE(held, echo.service);
    EXPECT_TRUE(client.release(echo));
    killRecorded(holder->processId());
    EXPECT_TRUE(waitForExit(heldPid));
}

// Scripts started at the same moment each get a server of their own, round
// after round, while the suite's other tests load the machine.
TEST_F(AutomationLifecycle, ScriptsAcquiringAtTheSameMomentEachGetAServer)
{
    const auto python = [this](const QStringList& args) {
        return startProcess(QStringLiteral("/usr/bin/python3"), args);
    };
    for (const auto& [scripts, rounds] : {std::pair{2, 200}, std::pair{3, 100}}) {
        SCOPED_TRACE(std::to_string(scripts) + " scripts");
        const testsupport::TAcquireRounds result =
            testsupport::RunAcquireRounds(python, "Dummy", "Echo", scripts, rounds);
        EXPECT_EQ(result.rounds, rounds);
        EXPECT_EQ(result.failures, 0) << result.report;
    }
}

} // namespace
