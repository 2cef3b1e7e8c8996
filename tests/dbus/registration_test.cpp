// Start switches, and the registration switches writing and removing the
// activation and interface files.

#include "dbustesthelpers.h"

#include "foundation/cmdline.h"
#include "platform/dbus/registration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace {

using Automation::TStartMode;

// Each case puts one argument after the program name and demands a mode. The cases expect a
// leading "-" or "/" to be required (bare "RegServer" is User), case to be ignored
// ("-REGSERVERPERUSER", "/regserver"), the whole word to match ("/RegServerX" is User),
// "-Embedding" to count as "/Automation", and a document name to start the normal program.
TEST(AutomationSwitches, StartModeFollowsTheSwitchRules)
{
    const struct {
        const char* arg;
        TStartMode mode;
    } cases[] = {
        {"-REGSERVERPERUSER", TStartMode::RegServerPerUser},
        {"/Automation", TStartMode::Automation},
        {"-Embedding", TStartMode::Automation},
        {"/RegServerX", TStartMode::User},
        {"RegServer", TStartMode::User},
        {"/regserver", TStartMode::RegServer},
        {"-UnRegServer", TStartMode::UnregServer},
        {"/unregserverperuser", TStartMode::UnregServerPerUser},
        {"document.xtvd", TStartMode::User},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arg);
        // The first element stands in argv[0], so only the second is looked at as a switch.
        Ucmdlineutils::SetCommandLine({"tarvex", c.arg});
        EXPECT_EQ(Automation::startMode(Ucmdlineutils::FindSwitch), c.mode);
    }
    // The program's own name is never a switch.
    Ucmdlineutils::SetCommandLine({"-Embedding"});
    // With the switch alone on the command line it sits where the program name goes and must be
    // passed over.
    EXPECT_EQ(Automation::startMode(Ucmdlineutils::FindSwitch), TStartMode::User);
}

// With PATH emptied the daemon lookup finds nothing and fills the message with the package to
// install; with PATH restored it finds the daemon again.
TEST(PrivateBus, AMissingDaemonIsReportedWithItsPackage)
{
    const QByteArray path = qgetenv("PATH");
    QTemporaryDir empty;
    // PATH points at an empty temporary folder, so no search along it can succeed.
    qputenv("PATH", empty.path().toLocal8Bit());
    QString missing;
    const QString daemon = testsupport::PrivateBusTest::daemonProgram(&missing);
    // PATH is restored before any check, so the lookup at the end and the tests after this one see
    // the real search path.
    qputenv("PATH", path);
    EXPECT_TRUE(daemon.isEmpty());
    EXPECT_NE(missing.indexOf("Debian package dbus-daemon"), -1) << missing.toStdString();
    // A null message pointer is accepted. On the real PATH the daemon must exist, since the
    // private-bus tests need it.
    EXPECT_FALSE(testsupport::PrivateBusTest::daemonProgram(nullptr).isEmpty());
}

// The Exec line is quoted where the bus would split or expand it. A path with a blank is wrapped
// in double quotes, and inside them `"` and `$` get a backslash. A plain path is left bare.
TEST(AutomationSwitches, ActivationLineQuotesWhatTheBusWouldSplit)
{
    const struct {
        const char* exe;
        const char* exec;
    } cases[] = {
        {"/usr/bin/tarvex", "Exec=/usr/bin/tarvex -Embedding"},
        {"/opt/ion beams/bin/tarvex", "Exec=\"/opt/ion beams/bin/tarvex\" -Embedding"},
        {"/opt/a\"b$c/tarvex", "Exec=\"/opt/a\\\"b\\$c/tarvex\" -Embedding"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exe);
        const QString text = Automation::serviceFileText("Tarvex", c.exe);
        // The whole file text is checked: the section header, the name org.orlavik.<name>, and
        // then the Exec line, each ending in a newline.
        EXPECT_EQ(text, QStringLiteral("[D-BUS Service]\nName=org.orlavik.Tarvex\n") + c.exec + "\n");
    }
}

// Registration runs on a bus without the build tree's service files.
class AutomationRegistration : public DummyBusTest {
protected:
    // The bus is started without the build tree's service files, so any activation can only come
    // from the files the registration writes.
    AutomationRegistration() { withBuildTreeServices = false; }

    // A copy of the dummy in <dir>/<folder>/bin.
    QString copyDummy(const QString& folder)
    {
        // The copy goes to dir()/<folder>/bin. The per-machine test expects its files under
        // share/dbus-1 beside that bin.
        const QString bin = dir() + "/" + folder + "/bin";
        QDir().mkpath(bin);
        const QString exe = bin + "/dbus-dummy";
        // EXPECT, not ASSERT, because gtest's ASSERT can only return from a void function.
        EXPECT_TRUE(QFile::copy(dummyProgram(), exe));
        return exe;
    }

    // Runs a program in the private bus's environment and returns its exit code, or -1 if it did
    // not end normally. The standard error text goes into `errors` when asked for.
    int run(const QString& exe, const QStringList& args, QString* errors = nullptr)
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(exe, args);
        EXPECT_TRUE(p.waitForFinished(ProcessWaitMs));
        if (errors)
            *errors = QString::fromLocal8Bit(p.readAllStandardError());
        // A crash or kill gives -1, so it can never pass as the success code 0.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    static QByteArray read(const QString& file)
    {
        QFile f(file);
        // A file that cannot be opened reads as an empty array.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(AutomationRegistration, PerUserFilesActivateAProgramInAFolderWithBlanks)
{
    const QString exe = copyDummy("ion beams");
    const QString services = dataHome() + "/dbus-1/services/org.orlavik.Dummy.service";
    const QString echoXml = dataHome() + "/dbus-1/interfaces/org.orlavik.Dummy.IEcho.xml";
    const QString siblingXml = dataHome() + "/dbus-1/interfaces/org.orlavik.Dummy.ISibling.xml";

    // The later checks need the files, so a failed registration ends the test here.
    ASSERT_EQ(run(exe, {"-RegServerPerUser"}), 0);
    EXPECT_EQ(read(services), Automation::serviceFileText("Dummy", exe).toUtf8());
    // The copy's path holds a blank, so the Exec line must carry it in quotes followed by
    // -Embedding.
    EXPECT_NE(read(services).indexOf("Exec=\"" + exe.toUtf8() + "\" -Embedding"), -1);
    EXPECT_EQ(read(echoXml), read(QString(TARVEX_DBUS_DUMMY_SOURCE) + "/org.orlavik.Dummy.IEcho.xml"));
    EXPECT_EQ(read(siblingXml), read(QString(TARVEX_DBUS_DUMMY_SOURCE) + "/org.orlavik.Dummy.ISibling.xml"));

    auto client = makeClient();
    const auto echo = client.create("Dummy.Echo");
    ASSERT_TRUE(echo) << echo.error.message().toStdString();
    // The bus started the server through the service file. Its /proc/<pid>/exe must resolve to the
    // copy in the folder with blanks, which proves the quoted Exec line was read whole.
    const qint64 pid = serverPid(echo.service);
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath(),
              QFileInfo(exe).canonicalFilePath());
    EXPECT_TRUE(client.release(echo));
    // Once its one object is released the activated server must exit, so the unregistration below
    // does not race a running server.
    EXPECT_TRUE(waitForExit(pid));

    EXPECT_EQ(run(exe, {"/UnRegServerPerUser"}), 0);
    // All three files, the service and both interface XMLs, must be gone.
    for (const QString& f : {services, echoXml, siblingXml})
        EXPECT_FALSE(QFile::exists(f)) << f.toStdString();
    // A second unregistration, with nothing left to remove and an upper-case switch, still
    // succeeds.
    EXPECT_EQ(run(exe, {"-UNREGSERVERPERUSER"}), 0);
}

// Per-machine registration writes under the prefix's share/dbus-1. A prefix the user may not write
// makes it fail with an error naming that folder and writing nothing. Removal that is refused
// still ends with success.
TEST_F(AutomationRegistration, PerMachineRegistrationNeedsAWritablePrefix)
{
    const QString exe = copyDummy("prefix");
    const QString share = dir() + "/prefix/share/dbus-1";
    QStringList asUser;
    QString program = exe;
    if (::geteuid() == 0) {
        // As root every folder is writable: run as nobody, who may read and
        // execute but not write.
        const QString setpriv = QStandardPaths::findExecutable("setpriv");
        if (setpriv.isEmpty())
            GTEST_SKIP() << "Running as root without setpriv to drop privileges";
        // The user nobody needs read and execute on the test folder to reach the copied program.
        QFile::setPermissions(dir(), QFile::permissions(dir()) | QFile::ExeOther | QFile::ReadOther);
        program = setpriv;
        asUser = {"--reuid=65534", "--regid=65534", "--clear-groups", exe};
    } else {
        // Without write on the prefix, the share folder cannot be created beneath it.
        QFile::setPermissions(dir() + "/prefix", QFile::ReadOwner | QFile::ExeOwner);
    }

    QString errors;
    EXPECT_NE(run(program, asUser + QStringList{"-RegServer"}, &errors), 0);
    EXPECT_NE(errors.indexOf("share/dbus-1"), -1) << errors.toStdString();
    EXPECT_FALSE(QFile::exists(share + "/services/org.orlavik.Dummy.service"));

    // Files that may not be removed are no failure.
    QFile::setPermissions(dir() + "/prefix",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    // With write restored, registration as the owner must succeed so there is a file to fail to
    // remove.
    ASSERT_EQ(run(exe, {"-RegServer"}), 0);
    ASSERT_TRUE(QFile::exists(share + "/services/org.orlavik.Dummy.service"));
    // As root, unregistration runs as nobody, who already cannot write the services folder.
    // Otherwise the folder is made read-only for the owner.
    if (::geteuid() != 0)
        QFile::setPermissions(share + "/services", QFile::ReadOwner | QFile::ExeOwner);
    // The unregistration cannot delete the file, yet it exits with 0 and the file stays.
    EXPECT_EQ(run(program, asUser + QStringList{"-UnregServer"}), 0);
    EXPECT_TRUE(QFile::exists(share + "/services/org.orlavik.Dummy.service"));
    // Write is given back so the last unregistration can remove the file, and the folder can be
    // cleaned up.
    QFile::setPermissions(share + "/services", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(run(exe, {"-UnregServer"}), 0);
    EXPECT_FALSE(QFile::exists(share + "/services/org.orlavik.Dummy.service"));
}

} // namespace
