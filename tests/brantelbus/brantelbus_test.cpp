// Brantel over the bus: one process per client, its end, error replies,
// a start without atom data, the registration switches and the README's
// client example. Each test has its own private bus; Brantel is activated
// from the build tree's service file.

#include "support/privatebus.h"
#include "support/testsupport.h"

#include "tarvexbrantel_interface.h"

#include "platform/dbus/client.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>

namespace {

using Proxy = OrgOrlavikBrantelITarvexBrantelInterface;

// Each test runs on its own private bus. The application object is created before PrivateBusTest
// sets up that bus.
class BrantelBusTest : public testsupport::PrivateBusTest {
protected:
    void SetUp() override
    {
        testsupport::ensureCoreApplication("brantelbus_tests");
        PrivateBusTest::SetUp();
    }

    // Path of the built server program, fixed at compile time.
    static QString program() { return QStringLiteral(TARVEX_BRANTEL); }
    static QString native() { return QStringLiteral(TARVEX_TEST_DATA_DIR "/brantel/native.xtvd"); }

    // A client of its own with one Brantel object.
    struct TClient {
        // Each TClient opens its own bus connection, so the server treats two TClients as two
        // clients. The object holds the service name and path the factory returned, and the proxy
        // calls that object.
        Automation::TAutomationClient client;
        Automation::TAutomationObject object;
        std::unique_ptr<Proxy> proxy;
    };
    // A new connection asks the factory for a "Brantel.TarvexBrantel" object. On failure it
    // records a non-fatal failure with the error text and leaves the proxy null, so callers check
    // the proxy before using it.
    TClient acquire()
    {
        TClient c{Automation::TAutomationClient(newClient()), {}, nullptr};
        c.object = c.client.create(QStringLiteral("Brantel.TarvexBrantel"));
        EXPECT_TRUE(c.object) << c.object.error.message().toStdString();
        if (c.object)
            c.proxy = c.client.proxy<Proxy>(c.object);
        return c;
    }

    // A program run to its end with the bus's environment; its exit code.
    int run(const QString& exe, const QStringList& arguments, QString* out = nullptr)
    {
        QProcess p;
        // The child gets the private bus's environment, so its bus calls reach this test's bus.
        p.setProcessEnvironment(environment());
        p.start(exe, arguments);
        EXPECT_TRUE(p.waitForFinished(ProcessWaitMs)) << exe.toStdString();
        if (out)
            *out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        // A crash or kill returns -1, kept apart from any exit code.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
};

TEST_F(BrantelBusTest, EveryClientGetsItsOwnProcessWhichEndsWithItsObject)
{
    TClient first = acquire();
    TClient second = acquire();
    ASSERT_TRUE(first.proxy && second.proxy);
    // serverPid maps the unique bus name that owns an object to the server's process id.
    const qint64 pid1 = serverPid(first.object.service), pid2 = serverPid(second.object.service);
    ASSERT_GT(pid1, 0);
    ASSERT_GT(pid2, 0);
    // Two clients must get two different processes.
    EXPECT_NE(pid1, pid2);
    // /proc/<pid>/exe resolves to the running executable. Canonical paths are compared so links do
    // not matter.
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid1)).canonicalFilePath(),
              QFileInfo(program()).canonicalFilePath());

    // Each holds its own file.
    EXPECT_TRUE(first.proxy->ReadIDFFile(native()).value());
    EXPECT_EQ(first.proxy->get_TargetNumberOfLayers().value(), 3);
    // The second object is still fresh, so the processes share no document.
    EXPECT_EQ(second.proxy->get_TargetNumberOfLayers().value(), 0);
    // The native file holds 170 degrees.
    EXPECT_DOUBLE_EQ(first.proxy->get_Theta().value(), 170.0);

    // Released: the process ends, the other one serves on.
    EXPECT_TRUE(first.client.release(first.object));
    // Releasing the only object of that process must end it.
    EXPECT_TRUE(waitForExit(pid1));
    // -1 is a fresh object's Z, and this call shows the second process still answers.
    EXPECT_EQ(second.proxy->get_ProjectileZ().value(), -1);

    EXPECT_TRUE(second.client.release(second.object));
    EXPECT_TRUE(waitForExit(pid2));
}

// The client leaves the bus without releasing: the process ends as well.
TEST_F(BrantelBusTest, AKilledClientsProcessEnds)
{
    // A separate client process that takes an object and waits.
    QProcess* client = startProcess(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import dbus, sys, time
bus = dbus.SessionBus()
factory = bus.get_object("org.orlavik.Brantel", "/org/orlavik/Brantel")
unique, path = factory.Acquire("TarvexBrantel", dbus_interface="org.orlavik.Automation.Factory")
print(unique, flush=True)
time.sleep(60)
)")});
    // Waits for the script's printed unique name. Without python3-dbus the script fails before
    // printing anything.
    ASSERT_TRUE(client->waitForReadyRead(ProcessWaitMs)) << "the Python client needs the package python3-dbus";
    const QString service = QString::fromUtf8(client->readLine()).trimmed();
    const qint64 server = serverPid(service);
    ASSERT_GT(server, 0) << service.toStdString();
    // Kills the client, so its connection drops without any Release call.
    killRecorded(client->processId());
    // The server must notice the lost client and exit by itself.
    EXPECT_TRUE(waitForExit(server));
}

TEST_F(BrantelBusTest, BadCallsAreAnsweredWithErrorsAndTheServerServesOn)
{
    TClient c = acquire();
    ASSERT_TRUE(c.proxy);
    // Raw messages bypass the typed proxy, which would not allow unknown members or wrong argument
    // types.
    const QDBusConnection& bus = c.client.connection();
    const QString iface = QStringLiteral("org.orlavik.Brantel.ITarvexBrantel");
    auto call = [&](const QString& member, const QVariantList& args) {
        QDBusMessage m = QDBusMessage::createMethodCall(c.object.service, c.object.path.path(), iface, member);
        m.setArguments(args);
        return bus.call(m);
    };
    // An unknown member, an integer where a string is expected, and a string where an integer is
    // expected must each get an error reply.
    EXPECT_EQ(call("NoSuchMember", {}).type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(call("ReadIDFFile", {42}).type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(call("TargetElements", {QStringLiteral("five")}).type(), QDBusMessage::ErrorMessage);
    // No measured spectrum yet: an error reply, not a crash.
    const QDBusMessage noSpectrum = call("get_StartAcquisition", {});
    // The acquisition getters' exception reaches the client as this named bus error.
    EXPECT_EQ(noSpectrum.errorName().toStdString(), "org.orlavik.Automation.Error.Unexpected");
    EXPECT_EQ(call("get_EndAcquisition", {}).type(), QDBusMessage::ErrorMessage);

    // After the bad calls the same object still answers with a fresh object's 180 degrees.
    EXPECT_EQ(c.proxy->get_Theta().value(), 180.0);
    // Text that is not UTF-8 gives a normal reply of false, not an error reply.
    EXPECT_FALSE(c.proxy->ReadIDFStream(QByteArray("\xff\xfe not text")).value());
    EXPECT_TRUE(c.proxy->ReadIDFFile(native()).value());
    // Start time of the native file, the same value as in the in-process test.
    EXPECT_NEAR(c.proxy->get_StartAcquisition().value(), 42947.5208333, 1e-7);
    EXPECT_TRUE(c.client.release(c.object));
}

TEST_F(BrantelBusTest, StartsWithoutAtomDataSaysSoOnStandardErrorAndServes)
{
    // A copy of the program whose data folder is empty.
    const QString bin = dir() + QStringLiteral("/brantel-empty/bin");
    // bin and share/tarvex side by side. The error messages below name this share/tarvex folder,
    // so the copy looks for its data there and finds it empty.
    ASSERT_TRUE(QDir().mkpath(bin));
    ASSERT_TRUE(QDir().mkpath(dir() + QStringLiteral("/brantel-empty/share/tarvex")));
    const QString copy = bin + QStringLiteral("/brantel");
    ASSERT_TRUE(QFile::copy(program(), copy));

    QProcess server;
    server.setProcessEnvironment(environment());
    // Started by hand with -Embedding instead of by bus activation. Waiting for it to own the
    // well-known name makes acquire reach this process, which the pid check confirms.
    server.start(copy, {QStringLiteral("-Embedding")});
    ASSERT_TRUE(server.waitForStarted(ProcessWaitMs));
    ASSERT_TRUE(waitForOwner(QStringLiteral("org.orlavik.Brantel")));

    TClient c = acquire();
    ASSERT_TRUE(c.proxy);
    EXPECT_EQ(serverPid(c.object.service), server.processId());
    // Without atom data the object still answers its defaults.
    EXPECT_EQ(c.proxy->get_ProjectileName().value(), "XX");
    EXPECT_EQ(c.proxy->TargetElements(5).value(), "");
    // No read gives a file without its elements: each is refused naming the
    // atom data's file with its full path.
    const QString folder = dir() + QStringLiteral("/brantel-empty/share/tarvex/");
    const QString document = QStringLiteral(TARVEX_TEST_DATA_DIR "/brantel/native.xtvd");
    const QString old = QStringLiteral(TARVEX_TEST_DATA_DIR "/brantel/old.tvd");
    QFile native(document), text(old);
    ASSERT_TRUE(native.open(QIODevice::ReadOnly));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    // All four reads: file and stream, document and old text.
    const QDBusReply<bool> reads[] = {c.proxy->ReadIDFFile(document), c.proxy->ReadTVDFile(old),
                                      c.proxy->ReadIDFStream(native.readAll()), c.proxy->ReadTVDStream(text.readAll())};
    for (const QDBusReply<bool>& r : reads) {
        // An invalid reply means the server answered with an error, not with false.
        EXPECT_FALSE(r.isValid());
        const QString why = r.error().message();
        // The reason must give the full path of the missing atom data file.
        EXPECT_TRUE(why.startsWith(QStringLiteral("Unable to read file ") + folder)) << why.toStdString();
        EXPECT_TRUE(why.contains(QStringLiteral("ATOMDATA.DAT. The file could not be found."))) << why.toStdString();
    }
    EXPECT_EQ(c.proxy->get_TargetNumberOfLayers().value(), 0);
    EXPECT_TRUE(c.client.release(c.object));
    // Releasing the object ends the server, and only then is its standard error read in full.
    ASSERT_TRUE(server.waitForFinished(ProcessWaitMs));
    const QString errors = QString::fromUtf8(server.readAllStandardError());
    EXPECT_NE(errors.indexOf("ATOMDATA.DAT"), -1) << errors.toStdString();
}

TEST_F(BrantelBusTest, RegistrationPerUserWritesAndRemovesTheActivationFile)
{
    // Registration writes two files under dataHome: the activation file under dbus-1/services and
    // the interface description under dbus-1/interfaces.
    const QString service = dataHome() + QStringLiteral("/dbus-1/services/org.orlavik.Brantel.service");
    const QString xml = dataHome() + QStringLiteral("/dbus-1/interfaces/org.orlavik.Brantel.ITarvexBrantel.xml");
    QString out;
    // Output is shown only when the exit code is not 0.
    ASSERT_EQ(run(program(), {QStringLiteral("-regserverperuser")}, &out), 0) << out.toStdString();
    QFile file(service);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << service.toStdString();
    const QString text = QString::fromUtf8(file.readAll());
    const QString exe = QFileInfo(program()).absoluteFilePath();
    EXPECT_TRUE(QDir::isAbsolutePath(exe));
    EXPECT_NE(text.indexOf("Name=org.orlavik.Brantel\n"), -1) << text.toStdString();
    // The bus starts the program from the Exec line, which holds the absolute path followed by
    // -Embedding.
    EXPECT_NE(text.indexOf(QStringLiteral("Exec=%1 -Embedding\n").arg(exe)), -1) << text.toStdString();
    EXPECT_TRUE(QFile::exists(xml));

    // Unregistering must remove both files.
    ASSERT_EQ(run(program(), {QStringLiteral("-unregserverperuser")}, &out), 0) << out.toStdString();
    EXPECT_FALSE(QFile::exists(service));
    EXPECT_FALSE(QFile::exists(xml));
}

// The Python example of the README, as a new user runs it.
TEST_F(BrantelBusTest, ReadmeClientExampleWorks)
{
    QFile readme(QStringLiteral(TARVEX_README));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList lines = QString::fromUtf8(readme.readAll()).split('\n');
    QString script;
    bool inside = false;
    for (const QString& line : lines) {
        // The example begins at the first line indented by four spaces that starts with "import
        // dbus". It ends at the first non-empty line without that indent, and blank lines inside
        // it are kept.
        if (!inside && line.startsWith(QLatin1String("    import dbus")))
            inside = true;
        if (inside && !line.startsWith(QLatin1String("    ")) && !line.isEmpty())
            break;
        if (inside)
            script += line.mid(4) + '\n';
    }
    ASSERT_FALSE(script.isEmpty()) << "no Python example in README.md";
    const QString file = dir() + QStringLiteral("/brantel_example.py");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(script.toUtf8());
    f.close();
    QString out;
    // The script gets the native file as its argument. Standard output and standard error are
    // joined, so any warning the script prints also fails the check for "3".
    EXPECT_EQ(run(QStringLiteral("/usr/bin/python3"), {file, native()}, &out), 0) << out.toStdString();
    EXPECT_EQ(out.trimmed().toStdString(), "3");
}

} // namespace
