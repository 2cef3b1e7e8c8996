#pragma once
// A private D-Bus session bus per test, for the automation tests.
//
// PrivateBusTest starts its own dbus-daemon (--nofork --print-address) with a
// generated configuration: a unix:tmpdir address in the test's temporary
// folder, a policy that allows everything, the build tree's service files
// (TARVEX_DBUS_SERVICE_DIR) and the fixture's own
// $XDG_DATA_HOME/dbus-1/services as service directories, and the message
// size limit of the standard session bus. Servers it activates inherit
// QT_QPA_PLATFORM=offscreen and the fixture's temporary XDG folders; so does
// the test process itself while the test runs.
//
// Every process the test meets is recorded: the daemon, each server asked
// for with serverPid() and each process started with startProcess(). When
// the test ends the daemon is stopped; a recorded server still running a few
// seconds later fails the test. Only recorded PIDs are ever signalled.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class PrivateBusTest : public ::testing::Test {
public:
    // The dbus-daemon program on PATH; empty, with the reason in `missing`,
    // when there is none.
    static QString daemonProgram(QString* missing);

protected:
    void SetUp() override;
    void TearDown() override;

    // The bus address, and a new connection to it (each with its own unique
    // name, as a separate client would have).
    QString busAddress() const { return address_; }
    QDBusConnection newClient();

    // The fixture's temporary folder and XDG data folder.
    QString dir() const;
    QString dataHome() const;
    // Environment of the daemon (and so of activated servers) and of
    // processes started with startProcess().
    QProcessEnvironment environment() const { return env_; }
    // Sets a variable for servers activated from now on.
    void setActivationVariable(const QString& name, const QString& value);

    // The PID behind a bus name (unique or well-known), recorded; 0 when the
    // name has no owner.
    qint64 serverPid(const QString& busName);
    // Starts a program with the fixture's environment (standard output
    // readable, errors passed through); its PID is recorded.
    QProcess* startProcess(const QString& program, const QStringList& arguments);
    // Starts `program` without arguments, as a user does (recorded like
    // startProcess), and waits until it owns `busName`; null, with the test
    // failed, when the name has no owner in time.
    QProcess* startServer(const QString& program, const QString& busName, int milliseconds = ProcessWaitMs);
    // Runs `program -RegServerPerUser` with the fixture's environment, as a
    // new user does first (a first start also writes the default files);
    // the failure's text, or "" when it succeeded.
    std::string registerPerUser(const QString& program);
    // The PIDs of the processes of `program` that are on the bus (each
    // recorded).
    QSet<qint64> processesOf(const QString& program);
    // The same without the owner of the library name `busName`: a
    // single-use server that is taken has handed the name to a new process,
    // which waits there for the next client.
    QSet<qint64> clientProcessesOf(const QString& program, const QString& busName);

    // Stops the daemon now (servers then lose their bus).
    void stopDaemon();
    // Ends one recorded process (SIGKILL).
    void killRecorded(qint64 pid);

    static bool isRunning(qint64 pid);
    bool waitForExit(qint64 pid, int milliseconds = ProcessWaitMs);
    // Waits until `busName` has an owner (true) or the time is up.
    bool waitForOwner(const QString& busName, int milliseconds = ProcessWaitMs);

    // How long a wait for another process (its start, its end, its answer)
    // goes on before the test gives up: a guard against a hang, sized for a
    // loaded machine where a process may take many seconds to start, never
    // a measure of speed.
    static constexpr int ProcessWaitMs = 120000;
    // How long a recorded server may outlive its test.
    int lingerMilliseconds = ProcessWaitMs;
    // False (set in the constructor) leaves the build tree's service files
    // out of the bus configuration.
    bool withBuildTreeServices = true;

private:
    QDBusConnection probe();

    std::unique_ptr<QTemporaryDir> tmp_;
    std::unique_ptr<QProcess> daemon_;
    std::vector<std::unique_ptr<QProcess>> started_;
    QString address_;
    QProcessEnvironment env_;
    QSet<qint64> recorded_;
    QStringList connections_;
    QHash<QString, QString> savedEnv_;
    QSet<QString> unsetEnv_;
};

} // namespace testsupport
