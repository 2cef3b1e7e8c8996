/*
 * Runs each test against a private D-Bus session bus. SetUp points the XDG folders at a temporary
 * tree, both in this process and in an environment copy for children, writes a bus configuration,
 * starts dbus-daemon and reads its address, then gives that address to the process, the children
 * and the daemon's activation environment. Helpers open named connections, start processes and
 * servers and look up service owners; each process id they meet is recorded, and TearDown
 * disconnects, stops the daemon, waits for or kills each recorded process and restores the
 * environment.
 */
#include "support/privatebus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <sys/types.h>

namespace testsupport {

namespace {

const char* const XdgVariables[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"};
const char* const BusVariables[] = {"DBUS_SESSION_BUS_ADDRESS", "DBUS_STARTER_ADDRESS", "DBUS_STARTER_BUS_TYPE"};

// Builds a session bus configuration that listens on a new socket in socketDir, lets any peer own
// any name and send anywhere, lists each service folder in the given order and raises the message
// limits; the paths are escaped for XML.
QString BusConfig(const QString& socketDir, const QStringList& serviceDirs)
{
    QString xml = QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                 "<busconfig>\n"
                                 "  <type>session</type>\n"
                                 "  <keep_umask/>\n"
                                 "  <listen>unix:tmpdir=%1</listen>\n"
                                 "  <auth>EXTERNAL</auth>\n"
                                 "  <policy context=\"default\">\n"
                                 "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                 "    <allow eavesdrop=\"true\"/>\n"
                                 "    <allow own=\"*\"/>\n"
                                 "  </policy>\n")
                      .arg(socketDir.toHtmlEscaped());
    for (const QString& d : serviceDirs)
        xml += QStringLiteral("  <servicedir>%1</servicedir>\n").arg(d.toHtmlEscaped());
    xml += QStringLiteral("  <limit name=\"max_incoming_bytes\">1000000000</limit>\n"
                          "  <limit name=\"max_outgoing_bytes\">1000000000</limit>\n"
                          "  <limit name=\"max_message_size\">1000000000</limit>\n"
                          "</busconfig>\n");
    return xml;
}

} // namespace

QString PrivateBusTest::daemonProgram(QString* missing)
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    // An empty result means no dbus-daemon was found on the search path; missing, when given, gets
    // the message.
    if (daemon.isEmpty() && missing)
        *missing = QStringLiteral("dbus-daemon is missing: install the Debian package dbus-daemon");
    return daemon;
}

void PrivateBusTest::SetUp()
{
    QString missing;
    const QString daemon = daemonProgram(&missing);
    ASSERT_FALSE(daemon.isEmpty()) << missing.toStdString();

    // The temporary tree lives as long as tmp_ and goes away when TearDown resets it.
    tmp_ = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(tmp_->isValid());
    const QString root = tmp_->path();
    // Creates the data, config, cache and runtime homes and the daemon's socket folder.
    for (const char* sub : {"share/dbus-1/services", "config", "cache", "runtime", "socket"})
        QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub));
    // The runtime folder is restricted to its owner, as the XDG runtime folder must be.
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // The test process and everything it starts use the temporary folders.
    const QString xdg[] = {root + QStringLiteral("/share"), root + QStringLiteral("/config"),
                           root + QStringLiteral("/cache"), root + QStringLiteral("/runtime")};
    // Children start from the system environment without any bus address, so none of them reaches
    // another bus before the private address is added.
    env_ = QProcessEnvironment::systemEnvironment();
    for (const char* name : BusVariables)
        env_.remove(QLatin1String(name));
    // Children use Qt's offscreen platform and need no display.
    env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (int i = 0; i < 4; ++i)
        env_.insert(QLatin1String(XdgVariables[i]), xdg[i]);
    // Only the first change of a variable saves its value, or that it was unset, so TearDown
    // restores the state from before the test even when a variable is set twice.
    auto setProcessVariable = [this](const char* name, const QString& value) {
        const QString key = QLatin1String(name);
        if (!savedEnv_.contains(key) && !unsetEnv_.contains(key)) {
            if (qEnvironmentVariableIsSet(name))
                savedEnv_.insert(key, qEnvironmentVariable(name));
            else
                unsetEnv_.insert(key);
        }
        qputenv(name, value.toLocal8Bit());
    };
    for (int i = 0; i < 4; ++i)
        setProcessVariable(XdgVariables[i], xdg[i]);

    QStringList serviceDirs = {root + QStringLiteral("/share/dbus-1/services")};
    // The build tree's service folder, when asked for, is listed before the temporary one.
    if (withBuildTreeServices)
        serviceDirs.prepend(QStringLiteral(TARVEX_DBUS_SERVICE_DIR));
    const QString config = root + QStringLiteral("/bus.conf");
    {
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(BusConfig(root + QStringLiteral("/socket"), serviceDirs).toUtf8());
    }

    daemon_ = std::make_unique<QProcess>();
    daemon_->setProcessEnvironment(env_);
    daemon_->setWorkingDirectory(root);
    // The daemon's errors go to the test's error output; its standard output is kept for reading
    // the address.
    daemon_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon_->start(daemon, {QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                            QStringLiteral("--config-file=") + config});
    ASSERT_TRUE(daemon_->waitForStarted(5000))
        << "dbus-daemon does not start: " << daemon_->errorString().toStdString();
    // Recorded so that TearDown checks that the daemon ended.
    recorded_.insert(daemon_->processId());
    QByteArray line;
    QDeadlineTimer deadline(5000);
    // Reads until a whole line arrives, the daemon exits or five seconds pass; --print-address
    // writes the address as one line.
    while (!line.contains('\n') && !deadline.hasExpired() && daemon_->state() == QProcess::Running) {
        daemon_->waitForReadyRead(100);
        line += daemon_->readAllStandardOutput();
    }
    address_ = QString::fromUtf8(line).trimmed();
    ASSERT_FALSE(address_.isEmpty()) << "dbus-daemon gave no address";

    // The address goes to children, to this process's own bus lookups and to services the daemon
    // activates.
    env_.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    setProcessVariable("DBUS_SESSION_BUS_ADDRESS", address_);
    setActivationVariable(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
}

void PrivateBusTest::TearDown()
{
    // Connections are closed before the daemon stops.
    for (const QString& name : connections_)
        QDBusConnection::disconnectFromBus(name);
    connections_.clear();
    stopDaemon();

    // Whatever the test met must end on its own once its bus is gone.
    for (qint64 pid : std::as_const(recorded_)) {
        // Each recorded process must exit within lingerMilliseconds once the bus is gone; one that
        // does not fails the test and is killed.
        if (waitForExit(pid, lingerMilliseconds))
            continue;
        ADD_FAILURE() << "Process " << pid << " still runs " << lingerMilliseconds << " ms after its test";
        ::kill(pid_t(pid), SIGKILL);
        waitForExit(pid, 2000);
    }
    // Reaps the fixture's own children before their process objects are destroyed.
    for (auto& p : started_)
        p->waitForFinished(1000);
    started_.clear();
    recorded_.clear();

    // Puts back saved values and removes variables that did not exist before the test.
    for (auto it = savedEnv_.cbegin(); it != savedEnv_.cend(); ++it)
        qputenv(it.key().toLocal8Bit().constData(), it.value().toLocal8Bit());
    for (const QString& name : std::as_const(unsetEnv_))
        qunsetenv(name.toLocal8Bit().constData());
    savedEnv_.clear();
    unsetEnv_.clear();
    tmp_.reset();
}

QDBusConnection PrivateBusTest::newClient()
{
    // Names run client-1, client-2 and so on; each is recorded so TearDown disconnects it.
    const QString name = QStringLiteral("client-%1").arg(connections_.size() + 1);
    connections_.append(name);
    return QDBusConnection::connectToBus(address_, name);
}

QString PrivateBusTest::dir() const { return tmp_->path(); }
QString PrivateBusTest::dataHome() const { return tmp_->path() + QStringLiteral("/share"); }

QDBusConnection PrivateBusTest::probe()
{
    const QString name = QStringLiteral("fixture-probe");
    // The probe connects once; later calls reuse the connection by its name.
    if (!connections_.contains(name)) {
        connections_.append(name);
        return QDBusConnection::connectToBus(address_, name);
    }
    return QDBusConnection(name);
}

void PrivateBusTest::setActivationVariable(const QString& name, const QString& value)
{
    env_.insert(name, value);
    QDBusConnection bus = probe();
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("UpdateActivationEnvironment"));
    // Registers the string map type so it can be sent as the call's argument.
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QMap<QString, QString> vars{{name, value}};
    call << QVariant::fromValue(vars);
    const QDBusMessage reply = bus.call(call);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
}

qint64 PrivateBusTest::serverPid(const QString& busName)
{
    QDBusConnection bus = probe();
    const QDBusReply<uint> pid = bus.interface()->servicePid(busName);
    // 0 when the name has no owner or the call fails; otherwise the owner's id is recorded.
    if (!pid.isValid())
        return 0;
    recorded_.insert(pid.value());
    return pid.value();
}

std::string PrivateBusTest::registerPerUser(const QString& program)
{
    QProcess p;
    p.setProcessEnvironment(env_);
    p.start(program, {QStringLiteral("-RegServerPerUser")});
    // An empty string means success; otherwise the text says what went wrong.
    if (!p.waitForFinished(30000))
        return program.toStdString() + " -RegServerPerUser did not end";
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return program.toStdString() + " -RegServerPerUser failed: " + p.readAllStandardError().toStdString();
    return {};
}

QSet<qint64> PrivateBusTest::processesOf(const QString& program)
{
    QSet<qint64> pids;
    QDBusConnection bus = probe();
    const QString exe = QFileInfo(program).canonicalFilePath();
    // Checks each unique connection name, those starting with ':', and keeps those whose process
    // runs the same executable, comparing the /proc link with links resolved; serverPid records
    // each id found.
    for (const QString& name : bus.interface()->registeredServiceNames().value()) {
        if (!name.startsWith(QLatin1Char(':')))
            continue;
        const uint pid = bus.interface()->servicePid(name).value();
        if (pid && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() == exe)
            pids.insert(serverPid(name));
    }
    return pids;
}

QSet<qint64> PrivateBusTest::clientProcessesOf(const QString& program, const QString& busName)
{
    QSet<qint64> pids = processesOf(program);
    // Removes the owner of busName, leaving the other instances; with no owner, 0 is removed,
    // which the set does not hold.
    pids.remove(serverPid(busName));
    return pids;
}

QProcess* PrivateBusTest::startProcess(const QString& program, const QStringList& arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(env_);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(program, arguments);
    EXPECT_TRUE(process->waitForStarted(5000)) << program.toStdString() << ": " << process->errorString().toStdString();
    recorded_.insert(process->processId());
    started_.push_back(std::move(process));
    return started_.back().get();
}

QProcess* PrivateBusTest::startServer(const QString& program, const QString& busName, int milliseconds)
{
    QProcess* process = startProcess(program, {});
    // Returns the process once it owns busName in time; otherwise the test fails and null is
    // returned, though the process stays recorded.
    if (waitForOwner(busName, milliseconds))
        return process;
    ADD_FAILURE() << program.toStdString() << " does not own " << busName.toStdString() << " after " << milliseconds
                  << " ms";
    return nullptr;
}

void PrivateBusTest::stopDaemon()
{
    if (!daemon_)
        return;
    // Asks the daemon to end and kills it if it has not exited after three seconds.
    if (daemon_->state() != QProcess::NotRunning) {
        daemon_->terminate();
        if (!daemon_->waitForFinished(3000)) {
            daemon_->kill();
            daemon_->waitForFinished(3000);
        }
    }
    daemon_.reset();
}

void PrivateBusTest::killRecorded(qint64 pid)
{
    // Only ids this fixture recorded are killed.
    if (recorded_.contains(pid))
        ::kill(pid_t(pid), SIGKILL);
}

bool PrivateBusTest::isRunning(qint64 pid)
{
    // Signal 0 only checks that the process exists.
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0)
        return false;
    // A zombie has ended; nobody may be left to reap it.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    // In /proc/<pid>/stat the state letter follows the last ')' of the command name and a space:
    // for "12 (a b) Z", the character two after ')' is 'Z', a zombie; text it cannot parse counts
    // as running.
    return close < 0 || text.size() < close + 3 || text.at(close + 2) != 'Z';
}

bool PrivateBusTest::waitForExit(qint64 pid, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    // Polls every 20 ms until the process is gone or the time runs out.
    while (isRunning(pid)) {
        if (deadline.hasExpired())
            return false;
        // Reaps the fixture's own children.
        for (auto& p : std::as_const(started_))
            if (p->processId() == pid)
                p->waitForFinished(20);
        QThread::msleep(20);
    }
    return true;
}

bool PrivateBusTest::waitForOwner(const QString& busName, int milliseconds)
{
    QDBusConnection bus = probe();
    QDeadlineTimer deadline(milliseconds);
    // Polls every 20 ms; true as soon as busName has an owner.
    while (!deadline.hasExpired()) {
        if (bus.interface()->isServiceRegistered(busName).value())
            return true;
        QThread::msleep(20);
    }
    return false;
}

} // namespace testsupport
