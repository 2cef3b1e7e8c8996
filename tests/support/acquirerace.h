#pragma once
// Scripts that acquire a server's object at the same moment, round after
// round, as the user's guide prints them: a connection of their own, one
// lookup of the library's name (dbus-python's get_object: the owner, or the
// bus's activation and the owner then) and one Acquire on the process found.
// The Acquire waits up to two minutes rather than dbus-python's 25 s: the
// scripts of a round are served one after the other, each once the process
// for the next owns the name, which takes many seconds on a loaded machine.
//
// Each script is one Python process that serves many rounds, so that a round
// costs only the servers it starts: per round every script opens a new
// connection (a new client), acquires, reports the serving process, and
// releases when told, after all scripts of the round have reported.
//
//   const auto result = testsupport::RunAcquireRounds(
//       [&](const QStringList& args) { return startProcess("/usr/bin/python3", args); },
//       "Dummy", "Echo", 3, 100);
//   EXPECT_EQ(result.failures, 0) << result.report;

#include <QByteArray>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

inline const char* AcquireScript()
{
    return R"(
import dbus, sys
lib, cls = sys.argv[1], sys.argv[2]
name, factory_path = "org.orlavik." + lib, "/org/orlavik/" + lib
factory_interface = "org.orlavik.Automation.Factory"
print("ready", flush=True)
while sys.stdin.readline():
    bus = dbus.SessionBus(private=True)
    unique = None
    try:
        factory = bus.get_object(name, factory_path)
        unique, path = factory.Acquire(cls, dbus_interface=factory_interface, timeout=120)
        print(unique, flush=True)
    except dbus.DBusException as e:
        print("error", e.get_dbus_name(), e.get_dbus_message(), flush=True)
    sys.stdin.readline()
    if unique:
        bus.get_object(unique, factory_path).ReleaseObject(path, dbus_interface=factory_interface)
    bus.close()
)";
}

struct TAcquireRounds {
    int rounds = 0;   // rounds run to the end
    int failures = 0; // rounds in which a script got no process of its own
    std::string report; // the first failures
};

// Runs `rounds` rounds of `scripts` scripts; `startPython` starts
// /usr/bin/python3 with the given arguments (the fixture records it).
inline TAcquireRounds RunAcquireRounds(const std::function<QProcess*(const QStringList&)>& startPython,
                                       const QString& lib, const QString& cls, int scripts, int rounds)
{
    TAcquireRounds result;
    const auto readLine = [](QProcess* p) {
        while (!p->canReadLine() && p->waitForReadyRead(120000)) {
        }
        return p->readLine().trimmed();
    };
    std::vector<QProcess*> clients;
    for (int i = 0; i < scripts; ++i)
        clients.push_back(startPython({QStringLiteral("-c"), QString::fromUtf8(AcquireScript()), lib, cls}));
    for (QProcess* p : clients)
        if (readLine(p) != "ready") {
            result.failures = 1;
            result.report = "a script did not start (it needs python3-dbus)";
            return result;
        }
    for (int round = 1; round <= rounds; ++round) {
        for (QProcess* p : clients)
            p->write("go\n");
        QSet<QByteArray> servers;
        std::string failed;
        for (QProcess* p : clients) {
            const QByteArray line = readLine(p);
            if (line.startsWith(':') && !servers.contains(line))
                servers.insert(line);
            else
                failed += " [" + (line.isEmpty() ? std::string("no answer") : line.toStdString()) + "]";
        }
        if (!failed.empty()) {
            ++result.failures;
            if (result.failures <= 5)
                result.report += "round " + std::to_string(round) + ":" + failed + "\n";
        }
        for (QProcess* p : clients)
            p->write("release\n");
        result.rounds = round;
        bool running = true;
        for (QProcess* p : clients)
            running = running && p->state() == QProcess::Running;
        if (!running) {
            result.report += "a script ended in round " + std::to_string(round) + "\n";
            ++result.failures;
            break;
        }
    }
    for (QProcess* p : clients) {
        p->closeWriteChannel();
        p->waitForFinished(20000);
    }
    return result;
}

} // namespace testsupport
