// A script's Tarvex meets a table it cannot read in its start-up, which runs
// inside the script's Acquire: a damaged, cut or empty table in the user's
// data folder, or a data folder without its atom data. With a Tarvex waiting
// between two scripts, a short idle time and every process's start delayed,
// the Acquire answers with no window shown, the process stays with its
// script and serves its next calls, its last message names the file, and
// what needs the table refuses naming it.

#include "tarvexbus.h"

#include "platform/dbus/client.h"

#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QThread>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The idle time of the test's processes (long enough for the Tarvex started
// for the next script to wait for it, short enough to end one whose start
// waits on a box), and how long the test waits before it asks the process
// again: past the idle time of the Tarvex the script took.
constexpr int IdleMs = 4000;
constexpr int PastIdleMs = 5000;

QString goldFilmDocument() { return QStringLiteral(TARVEX_TEST_DATA_DIR "/automation/thinfilm.xtvd"); }

QString contentsOf(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool writeTable(const QString& file, const QByteArray& text)
{
    QFile f(file);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// A shipped table with line `line` (from 1) replaced.
QByteArray shippedWithLine(const QString& relative, int line, const QByteArray& text)
{
    QList<QByteArray> lines = contentsOf(QStringLiteral(TARVEX_SOURCE_DATA_DIR "/") + relative).toUtf8().split('\n');
    lines[line - 1] = text;
    return lines.join('\n');
}

// A shipped table cut in the middle of line `line`.
QByteArray shippedCutIn(const QString& relative, int line)
{
    const QList<QByteArray> lines =
        contentsOf(QStringLiteral(TARVEX_SOURCE_DATA_DIR "/") + relative).toUtf8().split('\n');
    return lines.mid(0, line - 1).join('\n') + '\n' + lines[line - 1].left(lines[line - 1].size() / 2);
}

// The first `count` lines of a shipped table.
QByteArray shippedLines(const QString& relative, int count)
{
    const QList<QByteArray> lines =
        contentsOf(QStringLiteral(TARVEX_SOURCE_DATA_DIR "/") + relative).toUtf8().split('\n');
    return lines.mid(0, count).join('\n') + '\n';
}

} // namespace

class StartupNotesBusTest : public testsupport::TarvexBusTest {
protected:
    void SetUp() override
    {
        TarvexBusTest::SetUp();
        if (HasFailure() || IsSkipped())
            return;
        log_ = dir() + QStringLiteral("/modal-windows.log");
        setActivationVariable(QStringLiteral("TARVEX_MODAL_WINDOW_LOG"), log_);
        setActivationVariable(QStringLiteral("TARVEX_AUTOMATION_IDLE_MS"), QString::number(IdleMs));
        // Started as on a loaded machine (unless the run delays every start
        // already).
        if (qEnvironmentVariableIntValue("TARVEX_TEST_START_DELAY_MS") <= 0)
            setActivationVariable(QStringLiteral("TARVEX_TEST_START_DELAY_MS"), QStringLiteral("2000"));
        userStop_ = dataHome() + QStringLiteral("/tarvex/Stop/");
        userCrSec_ = dataHome() + QStringLiteral("/tarvex/Crsec/Universal/");
        ASSERT_TRUE(QDir().mkpath(userStop_));
        ASSERT_TRUE(QDir().mkpath(userCrSec_));
        doc_ = dir() + QStringLiteral("/thinfilm.xtvd");
        ASSERT_TRUE(QFile::copy(goldFilmDocument(), doc_));
    }

    struct TScript {
        std::unique_ptr<Automation::TAutomationClient> client;
        Automation::TAutomationObject app;
    };
    TScript acquire()
    {
        TScript s{std::make_unique<Automation::TAutomationClient>(newClient()), {}};
        s.app = s.client->create(QStringLiteral("Tarvex.App"));
        EXPECT_TRUE(s.app) << s.app.error.message().toStdString();
        return s;
    }
    static QDBusMessage call(const TScript& s, const Automation::TAutomationObject& o, const char* cls,
                             const char* member, const QVariantList& arguments = {})
    {
        QDBusMessage m = QDBusMessage::createMethodCall(o.service, o.path.path(),
                                                        QStringLiteral("org.orlavik.Tarvex.I") + QLatin1String(cls),
                                                        QLatin1String(member));
        m.setArguments(arguments);
        return s.client->connection().call(m, QDBus::Block, ProcessWaitMs);
    }
    // The setting `name` of this version's group.
    static QString settingKey(QSettings& settings, const char* name)
    {
        for (const QString& group : settings.childGroups())
            if (settings.contains(group + QStringLiteral("/StopDataPath")))
                return group + QLatin1Char('/') + QLatin1String(name);
        return {};
    }

    QString log_, userStop_, userCrSec_, doc_;
};

TEST_F(StartupNotesBusTest, AStartUpThatCannotReadATableAnswersTheAcquireAndNamesTheFileWithoutABox)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Orlavik"),
                       QStringLiteral("TARVEX"));
    const QString atomKey = settingKey(settings, "AtomDataPath");
    ASSERT_FALSE(atomKey.isEmpty()) << settings.fileName().toStdString();
    const QString noAtoms = dir() + QStringLiteral("/moved-data/");
    ASSERT_TRUE(QDir().mkpath(noAtoms));

    // A member call: the object (App or a sibling), the member and what it
    // is given.
    struct TCall {
        const char* cls;
        const char* member;
        QVariantList arguments;
    };
    const QString yang = userStop_ + QStringLiteral("YANG_COEFF.DAT");
    const QString lcorr = userStop_ + QStringLiteral("LCORRHI.DAT");
    const QString universal = userCrSec_ + QStringLiteral("Universal_CS.dat");
    const QString universalShipped = QStringLiteral("Crsec/Universal/Universal_CS.dat");
    auto put = [](const QString& file, const QByteArray& text) { return [=] { ASSERT_TRUE(writeTable(file, text)); }; };
    // Chu + Yang straggling, and a calculation of the document that needs it.
    const std::vector<TCall> yangStraggling = {{"Calc", "put_Straggling", {true}},
                                               {"Calc", "put_StragglingModel", {3}}};
    const std::vector<TCall> universalScreening = {{"Calc", "put_ScreeningModel", {3}}};
    const TCall calculate = {"App", "CalculateSpectrum", {}};
    const TCall heStraggling = {"Stopping", "StragglingInLayer", {2, 4.0026, 2000.0, 1, 1}};
    const TCall liStraggling = {"Stopping", "StragglingInLayer", {3, 7.016, 2000.0, 1, 1}};
    const TCall universalEMax = {"CrossSec", "UniversalEMax", {2, 4.0026, 79, 196.97}};

    const struct {
        const char* what;
        std::function<void()> damage;
        std::function<void()> repair;
        QString file;     // named by the notes of the start-up
        const char* line; // and the line, where the reader names one
        std::vector<TCall> options;
        std::vector<TCall> refused; // each answers false or 0, naming the file
    } cases[] = {
        {"YANG_COEFF.DAT with nan in line 6",
         put(yang,
             shippedWithLine(QStringLiteral("Stop/YANG_COEFF.DAT"), 6, "  5   nan   -0.4625    0.5660   -0.5190")),
         [&] { QFile::remove(yang); },
         yang,
         "Line 6",
         yangStraggling,
         {heStraggling, calculate}},
        {"YANG_COEFF.DAT empty",
         put(yang, ""),
         [&] { QFile::remove(yang); },
         yang,
         "Line 1",
         yangStraggling,
         {heStraggling, calculate}},
        {"YANG_COEFF.DAT with its header only",
         put(yang, shippedLines(QStringLiteral("Stop/YANG_COEFF.DAT"), 3)),
         [&] { QFile::remove(yang); },
         yang,
         "Line 4",
         yangStraggling,
         {heStraggling, calculate}},
        {"LCORRHI.DAT with nan in line 6",
         put(lcorr, shippedWithLine(QStringLiteral("Stop/LCORRHI.DAT"), 6, "6 nan")),
         [&] { QFile::remove(lcorr); },
         lcorr,
         "Line 6",
         yangStraggling,
         {liStraggling}},
        {"LCORRHI.DAT empty",
         put(lcorr, ""),
         [&] { QFile::remove(lcorr); },
         lcorr,
         "Line 1",
         yangStraggling,
         {liStraggling}},
        {"Universal_CS.dat cut in line 42",
         put(universal, shippedCutIn(universalShipped, 42)),
         [&] { QFile::remove(universal); },
         universal,
         "",
         universalScreening,
         {universalEMax, calculate}},
        {"Universal_CS.dat with the first line of its first block only",
         put(universal, shippedLines(universalShipped, 1)),
         [&] { QFile::remove(universal); },
         universal,
         "",
         universalScreening,
         {universalEMax, calculate}},
        {"Universal_CS.dat empty",
         put(universal, ""),
         [&] { QFile::remove(universal); },
         universal,
         "",
         universalScreening,
         {universalEMax, calculate}},
        {"an atom-data folder without ATOMDATA.DAT",
         [&] {
             settings.setValue(atomKey, noAtoms);
             settings.sync();
         },
         [&, shipped = settings.value(atomKey)] {
             settings.setValue(atomKey, shipped);
             settings.sync();
         },
         noAtoms + QStringLiteral("ATOMDATA.DAT"),
         "",
         {},
         {}},
    };

    int waited = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first script, with the tables sound; the Tarvex of the next
        // one waits on the bus once its Acquire answers.
        TScript before = acquire();
        ASSERT_TRUE(before.app);
        const qint64 waiting = serverPid(QStringLiteral("org.orlavik.Tarvex"));
        const qint64 previous = serverPid(before.app.service);
        before.client->release(before.app);
        c.damage();
        const int windows = contentsOf(log_).count(QLatin1Char('\n'));

        QElapsedTimer clock;
        clock.start();
        TScript s = acquire();
        ASSERT_TRUE(s.app);
        const qint64 answeredMs = clock.elapsed();
        const qint64 pid = serverPid(s.app.service);
        ASSERT_GT(pid, 0);
        waited += pid == waiting;
        std::printf("%s: the Acquire answered after %lld ms (%s)\n", c.what, static_cast<long long>(answeredMs),
                    pid == waiting ? "the Tarvex that waited" : "a Tarvex started for it");
        EXPECT_TRUE(waitForExit(previous));
        const QDBusMessage notes = call(s, s.app, "App", "get_LastMessage");
        ASSERT_EQ(notes.type(), QDBusMessage::ReplyMessage) << notes.errorMessage().toStdString();
        const QString text = notes.arguments().value(0).toString();
        EXPECT_TRUE(text.contains(c.file)) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String(c.line))) << text.toStdString();

        // Past the idle time the same process serves the script.
        QThread::msleep(PastIdleMs);
        EXPECT_TRUE(isRunning(pid));
        const QDBusMessage version = call(s, s.app, "App", "get_Version");
        EXPECT_EQ(version.type(), QDBusMessage::ReplyMessage) << version.errorMessage().toStdString();
        EXPECT_EQ(serverPid(s.app.service), pid);

        // What needs the table refuses, naming it.
        std::map<std::string, Automation::TAutomationObject> siblings;
        auto object = [&](const char* cls) {
            if (QLatin1String(cls) == QLatin1String("App"))
                return s.app;
            Automation::TAutomationObject& o = siblings[cls];
            if (!o) {
                o = s.client->create(QStringLiteral("Tarvex.") + QLatin1String(cls));
                EXPECT_TRUE(o) << o.error.message().toStdString();
                EXPECT_EQ(o.service, s.app.service);
            }
            return o;
        };
        if (!c.refused.empty()) {
            const QDBusMessage opened = call(s, s.app, "App", "OpenAs", {doc_, -1});
            ASSERT_TRUE(opened.arguments().value(0).toBool()) << opened.errorMessage().toStdString();
        }
        for (const TCall& o : c.options) {
            const QDBusMessage r = call(s, object(o.cls), o.cls, o.member, o.arguments);
            EXPECT_EQ(r.type(), QDBusMessage::ReplyMessage) << o.member << " " << r.errorMessage().toStdString();
        }
        for (const TCall& r : c.refused) {
            SCOPED_TRACE(std::string(r.cls) + "." + r.member);
            const QDBusMessage answer = call(s, object(r.cls), r.cls, r.member, r.arguments);
            ASSERT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();
            EXPECT_EQ(answer.arguments().value(0).toDouble(), 0);
            const QString why = call(s, s.app, "App", "get_LastMessage").arguments().value(0).toString();
            EXPECT_TRUE(why.contains(c.file)) << why.toStdString();
        }
        EXPECT_EQ(contentsOf(log_).count(QLatin1Char('\n')), windows) << contentsOf(log_).toStdString();
        for (const auto& [cls, o] : siblings)
            s.client->release(o);
        c.repair();
        s.client->release(s.app);
        EXPECT_TRUE(waitForExit(pid));
    }
    std::printf("%zu start-ups that could not read a table: %d served by the Tarvex that waited for the script\n",
                std::size(cases), waited);
}
