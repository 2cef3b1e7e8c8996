// Tarvex's application object over a private bus, with the real program:
// an activated Tarvex and a user-started one, one process per App, the end
// of an automation-started process (release, killed client, unsaved
// changes), the introspected interface, the registration switches, an
// installation's activation file, and the README's scripts. Each test has
// its own bus and data folders; the first start of the data folder
// (registration per user, as a new user does) writes the default files.

#include "introspection.h"
#include "tarvexbus.h"

#include "app_interface.h"

#include "platform/dbus/client.h"

#include <QCryptographicHash>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QXmlStreamReader>

#include <cstdio>
#include <iterator>
#include <set>

namespace {

using Proxy = OrgOrlavikTarvexIAppInterface;

QString program() { return QStringLiteral(TARVEX_PROGRAM); }
QString thinFilm() { return QStringLiteral(TARVEX_TEST_DATA_DIR "/automation/thinfilm.xtvd"); }
QString example() { return QStringLiteral(TARVEX_SOURCE_DIR "/examples/thinfilm.py"); }

// A missing or unreadable file yields an empty array, the same result as an empty file.
QByteArray contents(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The total of the "simulated" column of a spectrum-data file.
double simulatedTotal(const QString& file)
{
    const QStringList lines = QString::fromUtf8(contents(file)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return -1;
    const qsizetype column = lines[0].split('\t').indexOf(QStringLiteral("simulated"));
    if (column < 0)
        return -1;
    double total = 0;
    for (qsizetype i = 1; i < lines.size(); ++i)
        total += lines[i].split('\t').value(column).toDouble();
    return total;
}

// 10e15 Au/cm², 2 MeV 4He at 165°, NdO 1e12, unscreened Rutherford
// 8364.05 mb/sr: 1e12 * 10e15 * 8364.05e-27 counts.
constexpr double ThinFilmCounts = 83640.5;

} // namespace

// Extends the bus fixture with ways to take an App, run a program to its end under the bus's
// environment, and copy the thin-film document into the test's own folder.
class AppBusTest : public testsupport::TarvexBusTest {
protected:
    // A client, the App it last created and a typed proxy bound to that App. acquire overwrites
    // app and proxy, so an earlier App has to be copied out first to keep it.
    struct TClient {
        Automation::TAutomationClient client;
        Automation::TAutomationObject app;
        std::unique_ptr<Proxy> proxy;
    };
    // One App for a client (a new one, or `client` again).
    void acquire(TClient& c)
    {
        // A failed create converts to false and carries the bus error. ASSERT_TRUE only leaves
        // this helper, so callers wrap acquire in ASSERT_NO_FATAL_FAILURE to stop the test.
        c.app = c.client.create(QStringLiteral("Tarvex.App"));
        ASSERT_TRUE(c.app) << c.app.error.message().toStdString();
        // The proxy is made only after a successful create.
        c.proxy = c.client.proxy<Proxy>(c.app);
    }
    // Wraps a fresh connection to the private bus; app stays empty and proxy null until acquire.
    TClient newClient() { return TClient{Automation::TAutomationClient(PrivateBusTest::newClient()), {}, nullptr}; }

    // A program run to its end with the bus's environment; its exit code.
    int run(const QString& exe, const QStringList& arguments, QString* out = nullptr, int ms = ProcessWaitMs)
    {
        // Takes the bus's environment so the program talks to the test's private bus. If the wait
        // times out, the expectation fails but the status is still read. A crash or kill reports
        // -1, so it can never pass for a clean exit 0. Standard output and standard error are
        // returned joined, output first.
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(exe, arguments);
        EXPECT_TRUE(p.waitForFinished(ms)) << exe.toStdString();
        if (out)
            *out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // Tests open and change a copy, so the checked-in data stays untouched. QFile::copy refuses an
    // existing target, so a second call with the same name fails the expectation.
    QString copyOfThinFilm(const QString& name = QStringLiteral("thinfilm.xtvd"))
    {
        const QString file = dir() + QLatin1Char('/') + name;
        EXPECT_TRUE(QFile::copy(thinFilm(), file));
        return file;
    }
};

TEST_F(AppBusTest, AnActivatedTarvexIsHiddenServesItsClientAndEndsAtTheRelease)
{
    TClient c = newClient();
    // Timing starts before acquire, so the printed figure includes starting the activated process.
    QElapsedTimer clock;
    clock.start();
    ASSERT_NO_FATAL_FAILURE(acquire(c));
    const bool standalone = c.proxy->Standalone().value();
    const qint64 firstAnswer = clock.elapsed();
    std::printf("Acquire to the first answer of an activated Tarvex: %lld ms\n", static_cast<long long>(firstAnswer));
    // serverPid maps the App's bus name to a process id. The /proc/<pid>/exe link (Linux) proves
    // that activation started the built program and not some other one.
    const qint64 pid = serverPid(c.app.service);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath(),
              QFileInfo(program()).canonicalFilePath());

    // An activated instance starts hidden, with messages off and an empty OLEUser; the put/get
    // pair then checks that the property round-trips.
    EXPECT_FALSE(standalone);
    EXPECT_EQ(c.proxy->get_OLEUser().value(), QString());
    EXPECT_FALSE(c.proxy->get_Visible().value());
    EXPECT_FALSE(c.proxy->get_ShowMessages().value());
    c.proxy->put_OLEUser(QStringLiteral("Tester"));
    EXPECT_EQ(c.proxy->get_OLEUser().value(), QStringLiteral("Tester"));

    // A class the library does not have.
    const auto missing = c.client.create(QStringLiteral("Tarvex.Nothing"));
    // A class the factory lacks fails with a named bus error, not with an empty object.
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.error.name().toStdString(), "org.orlavik.Automation.Error.ClassNotRegistered");

    // Releasing the only App of an activated process must end it; waitForExit waits on the
    // recorded pid.
    EXPECT_TRUE(c.client.release(c.app));
    EXPECT_TRUE(waitForExit(pid));
}

TEST_F(AppBusTest, AnActivatedFirstStartWritesTheDefaultsWithoutWaitingOnABox)
{
    // A new user whose first Tarvex is started by a client: no default files yet.
    const QString defaults = dataHome() + QStringLiteral("/tarvex/Default");
    // The fixture's first start wrote these defaults. Removing them makes this activated start a
    // first start again.
    ASSERT_TRUE(QDir(defaults).exists());
    ASSERT_TRUE(QDir(defaults).removeRecursively());
    TClient c = newClient();
    ASSERT_NO_FATAL_FAILURE(acquire(c));
    EXPECT_FALSE(c.proxy->get_ShowMessages().value());
    // The files exist once acquire has returned, so they are written before the App answers its
    // client.
    EXPECT_TRUE(QFile::exists(defaults + QStringLiteral("/setup.xsetup")));
    EXPECT_TRUE(QFile::exists(defaults + QStringLiteral("/calc.xcalc")));
    const qint64 pid = serverPid(c.app.service);
    EXPECT_TRUE(c.client.release(c.app));
    EXPECT_TRUE(waitForExit(pid));
}

TEST_F(AppBusTest, TheIntrospectedInterfaceHasEveryMemberInOrder)
{
    struct TMember {
        const char* name;
        int dispId;
        const char* in;
        const char* out;
    };
    // Methods, then get_X/put_X for a property X, in the interface's order.
    static const TMember table[] = {
        {"Open", 1, "si", "b"},
        {"CalculateSpectrum", 2, "", "b"},
        {"SaveAs", 3, "si", "b"},
        {"ReadSpectrumData", 4, "si", "b"},
        {"Minimize", 5, "", ""},
        {"Restore", 6, "", ""},
        {"BringToFront", 7, "", ""},
        {"WriteSpectrumData", 8, "s", "b"},
        {"CopySpectrumData", 9, "", ""},
        {"get_Active", 10, "", "b"},
        {"Hide", 11, "", ""},
        {"Show", 12, "", ""},
        {"FitSpectrum", 13, "", "b"},
        {"get_DeleteSpectrumOnCalculate", 14, "", "b"},
        {"put_DeleteSpectrumOnCalculate", 14, "b", ""},
        {"get_ShowMessages", 15, "", "b"},
        {"put_ShowMessages", 15, "b", ""},
        {"get_LastMessage", 16, "", "s"},
        {"Maximize", 17, "", ""},
        {"CalculateSpectrumFast", 18, "", "b"},
        {"get_CalculatingSpectrum", 19, "", "b"},
        {"get_SpectrumChanged", 20, "", "b"},
        {"put_SpectrumChanged", 20, "b", ""},
        {"get_FileName", 21, "", "s"},
        {"CalculateSpectrumToDepth", 22, "d", "b"},
        {"get_Left", 23, "", "i"},
        {"put_Left", 23, "i", ""},
        {"get_Width", 24, "", "i"},
        {"put_Width", 24, "i", ""},
        {"get_Top", 25, "", "i"},
        {"put_Top", 25, "i", ""},
        {"get_Height", 26, "", "i"},
        {"put_Height", 26, "i", ""},
        {"get_Version", 27, "", "s"},
        {"CreateListOfCrSecs", 28, "", ""},
        {"SaveThumbnailAs", 201, "si", ""},
        {"Standalone", 204, "", "b"},
        {"BringToRear", 205, "", ""},
        {"OpenAs", 202, "si", "b"},
        {"get_LegendVisible", 203, "", "b"},
        {"put_LegendVisible", 203, "b", ""},
        {"get_LegendOutsideOfChart", 206, "", "b"},
        {"put_LegendOutsideOfChart", 206, "b", ""},
        {"get_TopAxisCaption", 207, "", "s"},
        {"put_TopAxisCaption", 207, "s", ""},
        {"OpenStream", 208, "ayi", "b"},
        {"get_IncidentIonEnergyIsZero", 209, "", "b"},
        {"put_IncidentIonEnergyIsZero", 209, "b", ""},
        {"get_Visible", 210, "", "b"},
        {"Reset", 211, "", ""},
        {"get_ToolbarVisible", 212, "", "b"},
        {"put_ToolbarVisible", 212, "b", ""},
        {"get_MenuVisible", 213, "", "b"},
        {"put_MenuVisible", 213, "b", ""},
        {"get_StatusbarVisible", 214, "", "b"},
        {"put_StatusbarVisible", 214, "b", ""},
        {"put_ControlsVisible", 215, "b", ""},
        {"ResizeSpectrum", 216, "ib", ""},
        {"get_BorderStyle", 217, "", "i"},
        {"put_BorderStyle", 217, "i", ""},
        {"get_OLEUser", 218, "", "s"},
        {"put_OLEUser", 218, "s", ""},
        {"get_SRIMDirectory", 219, "", "s"},
        {"put_SRIMDirectory", 219, "s", ""},
        {"CalculatePileup", 220, "", "b"},
        {"CalculateDualScatteringBackground", 221, "b", "b"},
        {"put_CloseButtonEnabled", 222, "b", ""},
        {"get_TargetOutItemVisible", 223, "", "b"},
        {"put_TargetOutItemVisible", 223, "b", ""},
    };
    // Guards the table's length; the loop, the size checks and the count of distinct ids all rely
    // on it.
    static_assert(std::size(table) == 69);

    TClient c = newClient();
    ASSERT_NO_FATAL_FAILURE(acquire(c));
    QString error;
    // The in and out fields are D-Bus signatures, e.g. "si" for a string and an int32, and "ayi"
    // for a byte array and an int32.
    const std::vector<testsupport::TIntrospectedMethod> seen = testsupport::introspectMethods(
        c.client.connection(), c.app.service, c.app.path.path(), QStringLiteral("org.orlavik.Tarvex.IApp"), &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();

    size_t k = 0;
    std::set<int> dispIds;
    // Bounded by both sizes so that a short or long answer never indexes past either. A length
    // mismatch is then reported by the two checks after the loop.
    for (; k < seen.size() && k < std::size(table); ++k) {
        const TMember& want = table[k];
        EXPECT_EQ(seen[k].name.toStdString(), want.name) << "member " << k + 1;
        EXPECT_EQ(seen[k].dispId, want.dispId) << want.name;
        EXPECT_EQ(seen[k].in.toStdString(), want.in) << want.name;
        EXPECT_EQ(seen[k].out.toStdString(), want.out) << want.name;
        dispIds.insert(seen[k].dispId);
    }
    EXPECT_EQ(seen.size(), std::size(table));
    EXPECT_EQ(k, std::size(table));
    // Each of the 18 get_/put_ pairs shares one dispatch id, so 69 members give 69 - 18 = 51
    // distinct ids.
    EXPECT_EQ(dispIds.size(), 51u);
    EXPECT_TRUE(c.client.release(c.app));
}

TEST_F(AppBusTest, AUserStartedTarvexTakesTheFirstAppAndStaysAfterTheRelease)
{
    // The test starts the program itself, as a user would, rather than through activation.
    QProcess* user = startServer(program(), QStringLiteral("org.orlavik.Tarvex"));
    ASSERT_TRUE(user);
    TClient c = newClient();
    ASSERT_NO_FATAL_FAILURE(acquire(c));
    // The factory hands the first App to the process that already runs.
    EXPECT_EQ(serverPid(c.app.service), user->processId());
    // A user-started instance reports "User" as OLEUser and is standalone and visible, the
    // opposite of an activated one.
    EXPECT_EQ(c.proxy->get_OLEUser().value(), QStringLiteral("User"));
    EXPECT_TRUE(c.proxy->Standalone().value());
    EXPECT_TRUE(c.proxy->get_Visible().value());

    // It offers no second App: the next one activates a Tarvex of its own.
    TClient d = newClient();
    ASSERT_NO_FATAL_FAILURE(acquire(d));
    // The second App lives in a newly activated process, which shows its own empty OLEUser.
    const qint64 activated = serverPid(d.app.service);
    EXPECT_NE(activated, user->processId());
    EXPECT_EQ(d.proxy->get_OLEUser().value(), QString());

    EXPECT_TRUE(c.client.release(c.app));
    EXPECT_TRUE(d.client.release(d.app));
    EXPECT_TRUE(waitForExit(activated));
    // Waits half a second after the activated process ends, giving the user's process time to exit
    // if the release were going to end it.
    QThread::msleep(500);
    EXPECT_TRUE(isRunning(user->processId()));
    // The user's process does not end by itself, so the test kills it.
    killRecorded(user->processId());
}

TEST_F(AppBusTest, EveryAppHasItsOwnProcess)
{
    TClient c = newClient();
    ASSERT_NO_FATAL_FAILURE(acquire(c));
    // Copied because the next acquire overwrites c.app.
    const auto first = c.app;
    ASSERT_NO_FATAL_FAILURE(acquire(c)); // the same client again
    const auto second = c.app;
    const qint64 pid1 = serverPid(first.service), pid2 = serverPid(second.service);
    ASSERT_GT(pid1, 0);
    ASSERT_GT(pid2, 0);
    EXPECT_NE(pid1, pid2);
    // Each holds its own document.
    auto p1 = c.client.proxy<Proxy>(first);
    auto p2 = c.client.proxy<Proxy>(second);
    const QString doc = copyOfThinFilm();
    EXPECT_TRUE(p1->OpenAs(doc, -1).value());
    EXPECT_EQ(p1->get_FileName().value(), doc);
    // Opening a document in one process leaves the other without a file name.
    EXPECT_EQ(p2->get_FileName().value(), QString());
    EXPECT_TRUE(c.client.release(first));
    EXPECT_TRUE(waitForExit(pid1));
    // After the first process has exited, the second still answers and still holds no document.
    EXPECT_EQ(p2->get_FileName().value(), QString());
    EXPECT_TRUE(c.client.release(second));
    EXPECT_TRUE(waitForExit(pid2));
}

TEST_F(AppBusTest, TheProcessOfAKilledClientEnds)
{
    // The client calls the factory's Acquire directly, prints the unique name it got, and then
    // sleeps. Only the kill below ends its connection; it never releases.
    QProcess* client = startProcess(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import dbus, time
bus = dbus.SessionBus()
factory = bus.get_object("org.orlavik.Tarvex", "/org/orlavik/Tarvex")
unique, path = factory.Acquire("App", dbus_interface="org.orlavik.Automation.Factory")
print(unique, flush=True)
time.sleep(60)
)")});
    // If the import of dbus fails, the script dies without printing, and this wait times out.
    ASSERT_TRUE(client->waitForReadyRead(ProcessWaitMs)) << "the Python client needs the package python3-dbus";
    const QString service = QString::fromUtf8(client->readLine()).trimmed();
    const qint64 server = serverPid(service);
    ASSERT_GT(server, 0) << service.toStdString();
    // Killing the client drops its bus connection; the server must then exit without any release.
    killRecorded(client->processId());
    EXPECT_TRUE(waitForExit(server));
}

TEST_F(AppBusTest, TheLastReleaseEndsWithoutQuestionAndLeavesUnsavedChangesUnwritten)
{
    const QString doc = copyOfThinFilm();
    // The file's bytes before the session, to prove that nothing writes them back.
    const QByteArray before = contents(doc);
    TClient c = newClient();
    ASSERT_NO_FATAL_FAILURE(acquire(c));
    const qint64 pid = serverPid(c.app.service);
    ASSERT_TRUE(c.proxy->OpenAs(doc, -1).value());
    ASSERT_TRUE(c.proxy->CalculateSpectrum().value()); // the document is changed now
    EXPECT_TRUE(c.client.release(c.app));
    // The process must end without a question, even though the calculation left unsaved changes.
    EXPECT_TRUE(waitForExit(pid));
    EXPECT_EQ(contents(doc), before);
    // Besides leaving the document unchanged, the exit must leave no backup file ("*.bak.*") next
    // to it.
    EXPECT_EQ(QDir(dir()).entryList({QStringLiteral("*.bak.*")}, QDir::Files), QStringList());
}

TEST_F(AppBusTest, RegistrationPerUserWritesAndRemovesTheActivationFile)
{
    const QString service = dataHome() + QStringLiteral("/dbus-1/services/org.orlavik.Tarvex.service");
    const QString xml = dataHome() + QStringLiteral("/dbus-1/interfaces/org.orlavik.Tarvex.IApp.xml");
    // Written by the set-up's registration.
    const QString text = QString::fromUtf8(contents(service));
    // The trailing "\n" in both searches makes each one match a whole line. Exec must name the
    // program's absolute path with -Embedding.
    EXPECT_NE(text.indexOf(QStringLiteral("Name=org.orlavik.Tarvex\n")), -1) << text.toStdString();
    EXPECT_NE(text.indexOf(QStringLiteral("Exec=%1 -Embedding\n").arg(QFileInfo(program()).absoluteFilePath())), -1)
        << text.toStdString();
    // The registered interface description must equal the one in the source tree byte for byte.
    EXPECT_EQ(contents(xml), contents(QStringLiteral(TARVEX_SOURCE_DIR "/automation/org.orlavik.Tarvex.IApp.xml")));

    QString out;
    // Unregistering must succeed with exit code 0 and remove both files.
    ASSERT_EQ(run(program(), {QStringLiteral("-unregserverperuser")}, &out), 0) << out.toStdString();
    EXPECT_FALSE(QFile::exists(service));
    EXPECT_FALSE(QFile::exists(xml));
}

// The README's Python example, run as a new user runs it.
TEST_F(AppBusTest, ThePythonExampleCalculatesTheThinFilm)
{
    // The README shows the example as it stands in examples/.
    const QString readme = QString::fromUtf8(contents(QStringLiteral(TARVEX_SOURCE_DIR "/README.md")));
    // QString splits on '\n' keep each line's own indentation, and the four added spaces are the
    // README's code-block indent. Blank lines and the shebang are exempt.
    for (const QString& line : QString::fromUtf8(contents(example())).split('\n'))
        if (!line.trimmed().isEmpty() && !line.startsWith(QLatin1String("#!"))) {
            EXPECT_NE(readme.indexOf(QStringLiteral("    ") + line), -1) << "README lacks: " << line.toStdString();
        }

    // The script gets the test data's own thin-film path, not a copy.
    QProcess* script = startProcess(QStringLiteral("/usr/bin/python3"), {example(), thinFilm()});
    // The first line may arrive in pieces.
    while (!script->canReadLine() && script->waitForReadyRead(ProcessWaitMs)) {
    }
    ASSERT_TRUE(script->canReadLine());
    const QString first = QString::fromUtf8(script->readLine()).trimmed();
    ASSERT_TRUE(first.startsWith(QLatin1String("Tarvex process: "))) << first.toStdString();
    // 16 is the length of "Tarvex process: ", so the rest is the bus name.
    const qint64 server = serverPid(first.mid(16));
    ASSERT_GT(server, 0);
    ASSERT_TRUE(script->waitForFinished(ProcessWaitMs));
    const QString out = QString::fromUtf8(script->readAllStandardOutput());
    EXPECT_EQ(script->exitCode(), 0) << out.toStdString();
    const qsizetype at = out.indexOf(QLatin1String("Simulated counts: "));
    ASSERT_NE(at, -1) << out.toStdString();
    // 18 is the length of "Simulated counts: ", and the number runs to the end of that line.
    const double total = out.mid(at + 18).section(QLatin1Char('\n'), 0, 0).trimmed().toDouble();
    // A tolerance of 0.2 percent of 83640.5, about ±167.3 counts.
    EXPECT_NEAR(total, ThinFilmCounts, 0.002 * ThinFilmCounts);
    // The Spectrum object reads the chart's counts as the file holds them.
    EXPECT_NE(out.indexOf(QLatin1String("DataArray(2) equals the simulated column: True")), -1) << out.toStdString();
    // The script's release of its App ends the activated process.
    EXPECT_TRUE(waitForExit(server));
}

// The README's gdbus lines against a Tarvex the user started.
TEST_F(AppBusTest, GdbusCallsDriveAUsersTarvex)
{
    QProcess* user = startServer(program(), QStringLiteral("org.orlavik.Tarvex"));
    ASSERT_TRUE(user);
    const QString doc = copyOfThinFilm();
    const QString data = dir() + QStringLiteral("/spectrum.dat");
    QString out;
    // set -e stops the script at the first failing call. sed keeps the first quoted string of
    // Acquire's reply, the unique name. "sh" fills $0, so the document and the data file become $1
    // and $2. "--" keeps gdbus from reading -1 as an option.
    const int rc = run(QStringLiteral("/bin/sh"),
                       {QStringLiteral("-c"), QStringLiteral(R"(set -e
reply=$(gdbus call --session -d org.orlavik.Tarvex -o /org/orlavik/Tarvex -m org.orlavik.Automation.Factory.Acquire App)
tarvex=$(echo "$reply" | sed "s/^('\([^']*\)'.*/\1/")
app="gdbus call --session -d $tarvex -o /org/orlavik/Tarvex/App -m org.orlavik.Tarvex.IApp"
$app.OpenAs "$1" -- -1
$app.CalculateSpectrum
$app.WriteSpectrumData "$2"
)"),
                        QStringLiteral("sh"), doc, data},
                       &out);
    EXPECT_EQ(rc, 0) << out.toStdString();
    // One "(true,)" each for OpenAs, CalculateSpectrum and WriteSpectrumData; Acquire's reply goes
    // into a variable and is never printed.
    EXPECT_EQ(out.count(QStringLiteral("(true,)")), 3) << out.toStdString();
    EXPECT_NEAR(simulatedTotal(data), ThinFilmCounts, 0.002 * ThinFilmCounts);
    // A user-started Tarvex stays after the script, so the test ends it.
    killRecorded(user->processId());
}

// `cmake --install` into a temporary prefix: its activation file starts the
// installed program.
class InstalledAppBusTest : public testsupport::PrivateBusTest {
protected:
    // Clears the base fixture's withBuildTreeServices switch, so the activation file this test
    // copies in is the one that counts.
    InstalledAppBusTest() { withBuildTreeServices = false; }
    void SetUp() override
    {
        // Qt's D-Bus and process classes need a QCoreApplication, so one is ensured before the
        // base SetUp runs.
        testsupport::ensureCoreApplication("automationbus_tests");
        PrivateBusTest::SetUp();
    }
};

TEST_F(InstalledAppBusTest, TheInstalledActivationFileStartsTheInstalledTarvex)
{
    const QString prefix = dir() + QStringLiteral("/prefix");
    QProcess install;
    install.start(QStringLiteral(TARVEX_CMAKE_COMMAND),
                  {QStringLiteral("--install"), QStringLiteral(TARVEX_BUILD_DIR), QStringLiteral("--prefix"), prefix});
    // Installing can take far longer than a bus call, hence the 60-second limit.
    ASSERT_TRUE(install.waitForFinished(60000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
    const QString exe = prefix + QStringLiteral("/bin/tarvex");
    const QString installed = prefix + QStringLiteral("/share/dbus-1/services/org.orlavik.Tarvex.service");
    const QString text = QString::fromUtf8(contents(installed));
    // The installed activation file must point at the installed program, not at the build tree.
    EXPECT_NE(text.indexOf(QStringLiteral("Exec=%1 -Embedding").arg(exe)), -1) << text.toStdString();
    EXPECT_TRUE(QFile::exists(prefix + QStringLiteral("/share/dbus-1/interfaces/org.orlavik.Tarvex.IApp.xml")));

    // The user's bus reads the installation's services folder: here the
    // fixture's own one, where the installed file is put unchanged. The
    // first start of the data folder writes the default files.
    QProcess first;
    first.setProcessEnvironment(environment());
    // This also clears any per-user registration, so it runs before the installed file is copied
    // into the same services folder.
    first.start(exe, {QStringLiteral("-UnregServerPerUser")});
    ASSERT_TRUE(first.waitForFinished(ProcessWaitMs));
    ASSERT_TRUE(QDir().mkpath(dataHome() + QStringLiteral("/dbus-1/services")));
    ASSERT_TRUE(QFile::copy(installed, dataHome() + QStringLiteral("/dbus-1/services/org.orlavik.Tarvex.service")));
    QDBusConnection bus = newClient();
    // ReloadConfig makes the bus daemon rescan its service folders and see the copied file.
    bus.interface()->call(QStringLiteral("ReloadConfig"));

    Automation::TAutomationClient client(bus);
    const auto app = client.create(QStringLiteral("Tarvex.App"));
    ASSERT_TRUE(app) << app.error.message().toStdString();
    const qint64 pid = serverPid(app.service);
    // The process activated for this App runs the installed executable.
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath(),
              QFileInfo(exe).canonicalFilePath());
    // An App started through the installed activation file is activated, so it is not standalone.
    EXPECT_FALSE(client.proxy<Proxy>(app)->Standalone().value());
    EXPECT_TRUE(client.release(app));
    EXPECT_TRUE(waitForExit(pid));
}
