// The life of a script's Tarvex on a private bus, with the real program: it
// calculates with the settings of the moment the script takes it, also when
// it was started ahead as the successor of a taken one; a script that ends
// its Tarvex by SIGKILL gets another at once; a hidden Tarvex with messages
// on stays with its script when its boxes are answered; and while a box of
// one client's command waits, no other client's command runs inside it.

#include "siblings.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QThread>

namespace {

QString thinFilmFile() { return QStringLiteral(TARVEX_TEST_DATA_DIR "/automation/thinfilm.xtvd"); }

QString textOf(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool writeText(const QString& file, const QString& text)
{
    QFile f(file);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) == text.toUtf8().size();
}

} // namespace

class ServerLifeBusTest : public testsupport::TarvexBusTest {
protected:
    struct TScript {
        std::unique_ptr<Automation::TAutomationClient> client;
        Automation::TAutomationObject app;
    };
    // A script's first object, on a connection of its own.
    TScript acquire()
    {
        TScript s{std::make_unique<Automation::TAutomationClient>(newClient()), {}};
        s.app = s.client->create(QStringLiteral("Tarvex.App"));
        EXPECT_TRUE(s.app) << s.app.error.message().toStdString();
        return s;
    }
    static QDBusMessage member(const Automation::TAutomationObject& o, const char* cls, const char* name,
                               const QVariantList& arguments = {})
    {
        QDBusMessage m = QDBusMessage::createMethodCall(
            o.service, o.path.path(), QStringLiteral("org.orlavik.Tarvex.I") + QLatin1String(cls), QLatin1String(name));
        m.setArguments(arguments);
        return m;
    }
    // The answer of a member; the test fails on an error reply.
    static QVariant answer(const QDBusConnection& bus, const Automation::TAutomationObject& o, const char* cls,
                           const char* name, const QVariantList& arguments = {})
    {
        const QDBusMessage r = bus.call(member(o, cls, name, arguments), QDBus::Block, ProcessWaitMs);
        EXPECT_EQ(r.type(), QDBusMessage::ReplyMessage)
            << cls << "." << name << ": " << r.errorName().toStdString() << " " << r.errorMessage().toStdString();
        return r.arguments().value(0);
    }
    QVariant answer(const TScript& s, const char* cls, const char* name, const QVariantList& arguments = {})
    {
        return answer(s.client->connection(), s.app, cls, name, arguments);
    }
    QString copyOfThinFilm(const QString& name)
    {
        const QString file = dir() + QLatin1Char('/') + name;
        EXPECT_TRUE(QFile::copy(thinFilmFile(), file));
        return file;
    }
};

// The stopping-data folder changed in the settings between two scripts: the
// second script's Tarvex, started ahead of it when the first was taken,
// calculates with the new folder, and so does the next one.
TEST_F(ServerLifeBusTest, AScriptsTarvexCalculatesWithTheSettingsOfTheMomentItIsTaken)
{
    const QString doc = copyOfThinFilm(QStringLiteral("thinfilm.xtvd"));
    TScript first = acquire();
    ASSERT_TRUE(first.app);
    ASSERT_TRUE(answer(first, "App", "OpenAs", {doc, -1}).toBool());
    ASSERT_TRUE(answer(first, "App", "CalculateSpectrum").toBool())
        << answer(first, "App", "get_LastMessage").toString().toStdString();
    // The next script's Tarvex is on the bus already.
    const qint64 ahead = serverPid(QStringLiteral("org.orlavik.Tarvex"));
    ASSERT_GT(ahead, 0);
    ASSERT_NE(ahead, serverPid(first.app.service));
    first.client->release(first.app);

    // A copy of the shipped stopping data without the Chu correction table.
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Orlavik"),
                       QStringLiteral("TARVEX"));
    QString key;
    for (const QString& group : settings.childGroups())
        if (settings.contains(group + QStringLiteral("/StopDataPath")))
            key = group + QStringLiteral("/StopDataPath");
    ASSERT_FALSE(key.isEmpty()) << settings.fileName().toStdString();
    const QString shipped = settings.value(key).toString();
    const QString stop = dir() + QStringLiteral("/Stop2/");
    ASSERT_TRUE(QDir().mkpath(stop));
    for (const QString& name : QDir(shipped).entryList(QDir::Files))
        if (name != QLatin1String("CHU_CORR.DAT")) {
            ASSERT_TRUE(QFile::copy(shipped + name, stop + name)) << name.toStdString();
        }
    settings.setValue(key, stop);
    settings.sync();

    TScript second = acquire();
    ASSERT_TRUE(second.app);
    EXPECT_EQ(serverPid(second.app.service), ahead);
    ASSERT_TRUE(answer(second, "App", "OpenAs", {doc, -1}).toBool());
    EXPECT_FALSE(answer(second, "App", "CalculateSpectrum").toBool());
    const QString why = answer(second, "App", "get_LastMessage").toString();
    EXPECT_NE(why.indexOf(QLatin1String("Unable to read file CHU_CORR.DAT")), -1) << why.toStdString();
    second.client->release(second.app);

    // The table put into the new folder: the next script calculates again.
    ASSERT_TRUE(QFile::copy(shipped + QStringLiteral("CHU_CORR.DAT"), stop + QStringLiteral("CHU_CORR.DAT")));
    TScript third = acquire();
    ASSERT_TRUE(third.app);
    ASSERT_TRUE(answer(third, "App", "OpenAs", {doc, -1}).toBool());
    EXPECT_TRUE(answer(third, "App", "CalculateSpectrum").toBool())
        << answer(third, "App", "get_LastMessage").toString().toStdString();
    third.client->release(third.app);
}

// A script that ends its Tarvex by SIGKILL right after a call and at once
// asks for another gets one that answers (TARVEX_KILL_ROUNDS sets the rounds).
TEST_F(ServerLifeBusTest, AScriptThatKillsItsTarvexGetsAnotherAtOnce)
{
    const int rounds =
        qEnvironmentVariableIntValue("TARVEX_KILL_ROUNDS") > 0 ? qEnvironmentVariableIntValue("TARVEX_KILL_ROUNDS") : 5;
    int failed = 0;
    std::string report;
    for (int round = 1; round <= rounds; ++round) {
        for (const bool kill : {true, false}) {
            TScript s{std::make_unique<Automation::TAutomationClient>(newClient()), {}};
            s.app = s.client->create(QStringLiteral("Tarvex.App"));
            const QDBusMessage r =
                s.app ? s.client->connection().call(member(s.app, "App", "get_Version"), QDBus::Block, ProcessWaitMs)
                      : QDBusMessage();
            if (r.type() != QDBusMessage::ReplyMessage) {
                ++failed;
                report += "round " + std::to_string(round) + ": " +
                          (s.app ? r.errorMessage() : s.app.error.message()).toStdString() + "\n";
                continue;
            }
            if (kill)
                killRecorded(serverPid(s.app.service));
            else
                s.client->release(s.app);
        }
    }
    std::printf("%d rounds of acquire, call, SIGKILL, acquire, call: %d failed\n", rounds, failed);
    EXPECT_EQ(failed, 0) << report;
}

// A client that asks the library's name for an object with CreateObject,
// without an Acquire (also one that holds another Tarvex meanwhile), takes
// the process that answers for itself, as an Acquire does: the next script
// gets a process of its own, whose document that client did not touch.
TEST_F(ServerLifeBusTest, CreateObjectWithoutAnAcquireTakesTheProcess)
{
    const QString name = QStringLiteral("org.orlavik.Tarvex");
    const QString factory = QStringLiteral("/org/orlavik/Tarvex");
    const QString factoryInterface = QStringLiteral("org.orlavik.Automation.Factory");
    struct TCase {
        const char* what;
        const char* cls;   // the class asked of the name
        bool holdsAnother; // the client holds another Tarvex's App
    };
    const TCase cases[] = {
        {"App, from a client holding nothing", "App", false},
        {"Setup, from a client holding another Tarvex", "Setup", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TScript held;
        if (c.holdsAnother) {
            held = acquire();
            ASSERT_TRUE(held.app);
        }
        const QDBusConnection slip = c.holdsAnother ? held.client->connection() : newClient();
        auto create = [&](const QString& service, const char* cls) {
            QDBusMessage m =
                QDBusMessage::createMethodCall(service, factory, factoryInterface, QStringLiteral("CreateObject"));
            m << QString::fromLatin1(cls);
            return slip.call(m, QDBus::Block, ProcessWaitMs);
        };
        // The process that waits for the next script (activated when none does).
        const QDBusReply<void> started = slip.interface()->startService(name);
        ASSERT_TRUE(started.isValid()) << started.error().message().toStdString();
        const qint64 offered = serverPid(name);
        ASSERT_GT(offered, 0);
        if (c.holdsAnother) {
            ASSERT_NE(offered, serverPid(held.app.service));
        }

        const QDBusMessage made = create(name, c.cls);
        ASSERT_EQ(made.type(), QDBusMessage::ReplyMessage) << made.errorMessage().toStdString();
        Automation::TAutomationObject setup{QStringLiteral("Tarvex"),
                                            QStringLiteral("Setup"),
                                            made.service(),
                                            made.arguments().value(0).value<QDBusObjectPath>(),
                                            {}};
        EXPECT_EQ(serverPid(setup.service), offered);
        QList<QDBusObjectPath> paths = {setup.path};
        if (QLatin1String(c.cls) != QLatin1String("Setup")) {
            // Further objects of the process it holds now are its own.
            const QDBusMessage more = create(setup.service, "Setup");
            ASSERT_EQ(more.type(), QDBusMessage::ReplyMessage) << more.errorMessage().toStdString();
            setup.path = more.arguments().value(0).value<QDBusObjectPath>();
            paths.append(setup.path);
        }
        answer(slip, setup, "Setup", "put_Energy", {1234.0});

        TScript next = acquire();
        ASSERT_TRUE(next.app);
        EXPECT_NE(serverPid(next.app.service), offered);
        const Automation::TAutomationObject nextSetup = next.client->create(QStringLiteral("Tarvex.Setup"));
        ASSERT_TRUE(nextSetup) << nextSetup.error.message().toStdString();
        EXPECT_NE(answer(next.client->connection(), nextSetup, "Setup", "get_Energy").toDouble(), 1234.0);
        // The first client's process is still its own.
        EXPECT_DOUBLE_EQ(answer(slip, setup, "Setup", "get_Energy").toDouble(), 1234.0);

        next.client->release(nextSetup);
        const qint64 nextPid = serverPid(next.app.service);
        next.client->release(next.app);
        for (const QDBusObjectPath& path : paths) {
            QDBusMessage m = QDBusMessage::createMethodCall(setup.service, factory, factoryInterface,
                                                            QStringLiteral("ReleaseObject"));
            m << QVariant::fromValue(path);
            EXPECT_EQ(slip.call(m, QDBus::Block, ProcessWaitMs).type(), QDBusMessage::ReplyMessage);
        }
        EXPECT_TRUE(waitForExit(offered));
        EXPECT_TRUE(waitForExit(nextPid));
        if (c.holdsAnother) {
            const qint64 heldPid = serverPid(held.app.service);
            held.client->release(held.app);
            EXPECT_TRUE(waitForExit(heldPid));
        }
    }
}

// With messages on, a hidden Tarvex shows its boxes; a person answers them
// (Return), and the script's next call is served by the same process.
class MessagesOnBusTest : public ServerLifeBusTest {
protected:
    void SetUp() override
    {
        ServerLifeBusTest::SetUp();
        if (HasFailure() || IsSkipped())
            return;
        log_ = dir() + QStringLiteral("/modal-windows.log");
        answerFile_ = dir() + QStringLiteral("/answer");
        setActivationVariable(QStringLiteral("TARVEX_MODAL_WINDOW_LOG"), log_);
        setActivationVariable(QStringLiteral("TARVEX_TEST_MODAL_ANSWER"), answerFile_);
        script_ = acquire();
        ASSERT_TRUE(script_.app);
        pid_ = serverPid(script_.app.service);
        setup_ = script_.client->create(QStringLiteral("Tarvex.Setup"));
        ASSERT_TRUE(setup_) << setup_.error.message().toStdString();
        answer(script_, "App", "put_ShowMessages", {true});
        good_ = copyOfThinFilm(QStringLiteral("thinfilm.xtvd"));
        // A thickness the reader cannot use: the document opens with a remark.
        remarks_ = dir() + QStringLiteral("/remarks.xtvd");
        const QString text = textOf(thinFilmFile());
        const QString thickness = QStringLiteral("> 1.00000000000000E+0001</layerthickness>");
        ASSERT_NE(text.indexOf(thickness), -1);
        ASSERT_TRUE(writeText(remarks_, QString(text).replace(thickness, QStringLiteral(">thick</layerthickness>"))));
        // Another document: 1500 keV instead of 2000.
        other_ = dir() + QStringLiteral("/other.xtvd");
        const QString energy = QStringLiteral("> 2.00000000000000E+0003</beamenergy>");
        ASSERT_NE(text.indexOf(energy), -1);
        ASSERT_TRUE(
            writeText(other_, QString(text).replace(energy, QStringLiteral("> 1.50000000000000E+0003</beamenergy>"))));
    }
    void TearDown() override
    {
        if (script_.client && script_.app) {
            script_.client->release(setup_);
            script_.client->release(script_.app);
            EXPECT_TRUE(waitForExit(pid_));
        }
        script_ = {};
        ServerLifeBusTest::TearDown();
    }
    // Sends a member of the script and waits until its call shows a box
    // (true) or has answered without one.
    QDBusPendingCall showingBox(const Automation::TAutomationObject& o, const char* cls, const char* name,
                                const QVariantList& arguments, QString* box)
    {
        const int seen = textOf(log_).count(QLatin1Char('\n'));
        QDBusPendingCall pending =
            script_.client->connection().asyncCall(member(o, cls, name, arguments), ProcessWaitMs);
        QDeadlineTimer guard(ProcessWaitMs);
        while (textOf(log_).count(QLatin1Char('\n')) == seen && !pending.isFinished() && !guard.hasExpired())
            QThread::msleep(50);
        const QStringList lines = textOf(log_).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        *box = lines.size() > seen ? lines.constLast().section(QLatin1Char('\t'), 1) : QString();
        return pending;
    }
    // A person presses Return in the box; the call's answer.
    QDBusMessage answered(QDBusPendingCall& pending)
    {
        EXPECT_TRUE(writeText(answerFile_, QStringLiteral("Return")));
        pending.waitForFinished();
        return pending.reply();
    }

    TScript script_;
    Automation::TAutomationObject setup_;
    qint64 pid_ = 0;
    QString log_, answerFile_, good_, remarks_, other_;
};

TEST_F(MessagesOnBusTest, AHiddenTarvexStaysWithItsScriptWhenItsBoxesAreAnswered)
{
    struct TCase {
        const char* what;
        std::function<void()> before;
        const char* cls;
        const char* member;
        QVariantList arguments;
        const char* box; // the box's title
        bool result;     // the member's answer
    };
    const TCase cases[] = {
        {"the calculation's error",
         [&] {
             ASSERT_TRUE(answer(script_, "App", "OpenAs", {good_, -1}).toBool());
             answer(script_.client->connection(), setup_, "Setup", "put_ParticlesSr", {0.0});
         },
         "App",
         "CalculateSpectrum",
         {},
         "Problem calculating spectrum",
         false},
        {"the open's error",
         [] {},
         "App",
         "OpenAs",
         {dir() + QStringLiteral("/missing.xtvd"), -1},
         "Unable to read file",
         false},
        {"the remarks of a document", [] {}, "App", "OpenAs", {remarks_, -1}, "Document read with remarks", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        QString box;
        QDBusPendingCall pending = showingBox(script_.app, c.cls, c.member, c.arguments, &box);
        ASSERT_EQ(box, QLatin1String(c.box));
        const QDBusMessage reply = answered(pending);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        EXPECT_EQ(reply.arguments().value(0).toBool(), c.result);
        // Time for a process that the box's closing ends to go.
        QThread::msleep(1000);
        EXPECT_TRUE(isRunning(pid_));
        EXPECT_FALSE(answer(script_, "App", "get_Version").toString().isEmpty());
        EXPECT_EQ(serverPid(script_.app.service), pid_);
    }
}

// While the remarks box of one client's OpenAs waits, another client's
// open, put and calculation answer Busy naming the box and change nothing;
// reads answer. Once the box is answered the first document holds its own
// model.
TEST_F(MessagesOnBusTest, NoCommandRunsInsideAnothersBox)
{
    QString box;
    QDBusPendingCall opening = showingBox(script_.app, "App", "OpenAs", {remarks_, -1}, &box);
    ASSERT_EQ(box, QStringLiteral("Document read with remarks"));

    const QDBusConnection other = newClient();
    struct TRefused {
        const Automation::TAutomationObject* object;
        const char* cls;
        const char* member;
        QVariantList arguments;
    };
    const TRefused refused[] = {
        {&script_.app, "App", "OpenAs", {other_, -1}},
        {&setup_, "Setup", "put_Energy", {1500.0}},
        {&script_.app, "App", "CalculateSpectrum", {}},
    };
    for (const TRefused& r : refused) {
        SCOPED_TRACE(std::string(r.cls) + "." + r.member);
        const QDBusMessage busy =
            other.call(member(*r.object, r.cls, r.member, r.arguments), QDBus::Block, ProcessWaitMs);
        EXPECT_EQ(busy.errorName(), QStringLiteral("org.orlavik.Automation.Error.Busy"))
            << busy.errorMessage().toStdString();
        EXPECT_NE(busy.errorMessage().indexOf(QLatin1String("\"Document read with remarks\" waits")), -1)
            << busy.errorMessage().toStdString();
    }
    // Reads answer meanwhile, and say that members are refused.
    EXPECT_DOUBLE_EQ(answer(other, setup_, "Setup", "get_Energy").toDouble(), 2000);
    EXPECT_TRUE(answer(other, script_.app, "App", "get_CalculatingSpectrum").toBool());
    EXPECT_FALSE(opening.isFinished());

    const QDBusMessage opened = answered(opening);
    ASSERT_EQ(opened.type(), QDBusMessage::ReplyMessage) << opened.errorMessage().toStdString();
    EXPECT_TRUE(opened.arguments().value(0).toBool());
    EXPECT_EQ(QFileInfo(answer(script_, "App", "get_FileName").toString()).fileName(), QStringLiteral("remarks.xtvd"));
    EXPECT_DOUBLE_EQ(answer(script_.client->connection(), setup_, "Setup", "get_Energy").toDouble(), 2000);
    EXPECT_FALSE(answer(other, script_.app, "App", "get_CalculatingSpectrum").toBool());
}

// A dialog a script opens through Forms and leaves open waits for a person
// on behalf of that script, through one table for every such member:
// meanwhile another client's puts, open, save, calculation and fit answer
// Busy naming the dialog and change nothing, and CalculatingSpectrum reads
// true for that client; the script's own members are served. Escape closes
// the dialog and leaves every value as the script left it, and the other
// client is served again.
TEST_F(MessagesOnBusTest, ADialogAScriptLeftOpenKeepsOtherClientsOut)
{
    ASSERT_TRUE(answer(script_, "App", "OpenAs", {good_, -1}).toBool());
    // The notes of the script's own saves go to LastMessage: the one window
    // that waits is the dialog.
    answer(script_, "App", "put_ShowMessages", {false});
    const QDBusConnection own = script_.client->connection();
    const Automation::TAutomationObject forms = script_.client->create(QStringLiteral("Tarvex.Forms"));
    const Automation::TAutomationObject target = script_.client->create(QStringLiteral("Tarvex.Target"));
    ASSERT_TRUE(forms) << forms.error.message().toStdString();
    ASSERT_TRUE(target) << target.error.message().toStdString();
    const QDBusConnection other = newClient();
    const QString notSaved = dir() + QStringLiteral("/other-saved.xtvd");

    struct TDialog {
        const char* member;
        const char* title;
    };
    const TDialog dialogs[] = {
        {"ShowSetupExperiment", "Setup: Experiment"},
        {"ShowSetupCalculation", "Setup: Calculation"},
        {"ShowSetupGeometry", "Detector Geometry"},
        {"ShowSetupDetector", "Detector Type"},
        {"ShowSetupPileup", "Live Time and Pile-up"},
        {"ShowTargetTarget", "Target"},
        {"ShowTargetFoil", "Foil"},
        {"ShowTargetWindow", "Window"},
        {"ShowToolsDataReader", "Data Reader"},
        {"ShowToolsIntegrateSpectrum", "Integrate Spectrum"},
        {"ShowToolsNearestElements", "Nearest Elements"},
        {"ShowToolsSmoothed", "Smoothing of Experimental Data"},
    };
    struct TRefused {
        const Automation::TAutomationObject* object;
        const char* cls;
        const char* member;
        QVariantList arguments;
    };
    const TRefused refused[] = {
        {&setup_, "Setup", "put_Energy", {2100.0}},
        {&setup_, "Setup", "put_Theta", {150.0}},
        {&target, "Target", "put_LayerThickness", {1, 55.0}},
        {&script_.app, "App", "OpenAs", {other_, -1}},
        {&script_.app, "App", "SaveAs", {notSaved, -1}},
        {&script_.app, "App", "CalculateSpectrum", {}},
        {&script_.app, "App", "FitSpectrum", {}},
    };
    int round = 0;
    for (const TDialog& d : dialogs) {
        SCOPED_TRACE(d.member);
        ++round;
        // What the script leaves before it opens the dialog.
        answer(own, setup_, "Setup", "put_Energy", {1800.0 + round});
        const double theta = answer(own, setup_, "Setup", "get_Theta").toDouble();
        const double thickness = answer(own, target, "Target", "get_LayerThickness", {1}).toDouble();
        answer(own, forms, "Forms", d.member);

        for (const TRefused& r : refused) {
            SCOPED_TRACE(std::string(r.cls) + "." + r.member);
            const QDBusMessage busy =
                other.call(member(*r.object, r.cls, r.member, r.arguments), QDBus::Block, ProcessWaitMs);
            EXPECT_EQ(busy.errorName(), QStringLiteral("org.orlavik.Automation.Error.Busy"))
                << busy.errorMessage().toStdString();
            EXPECT_NE(busy.errorMessage().indexOf(QStringLiteral("\"%1\" waits").arg(QLatin1String(d.title))), -1)
                << busy.errorMessage().toStdString();
        }
        EXPECT_TRUE(answer(other, script_.app, "App", "get_CalculatingSpectrum").toBool());
        EXPECT_DOUBLE_EQ(answer(other, setup_, "Setup", "get_Energy").toDouble(), 1800.0 + round);
        // The script's own members are served meanwhile.
        EXPECT_FALSE(answer(own, script_.app, "App", "get_CalculatingSpectrum").toBool());
        const QString ownSave = dir() + QStringLiteral("/own-%1.xtvd").arg(round);
        EXPECT_TRUE(answer(own, script_.app, "App", "SaveAs", {ownSave, -1}).toBool())
            << answer(script_, "App", "get_LastMessage").toString().toStdString();

        // A person presses Escape in the dialog.
        ASSERT_TRUE(writeText(answerFile_, QStringLiteral("Escape")));
        QDeadlineTimer guard(ProcessWaitMs);
        while (answer(other, script_.app, "App", "get_CalculatingSpectrum").toBool() && !guard.hasExpired())
            QThread::msleep(50);
        ASSERT_FALSE(answer(other, script_.app, "App", "get_CalculatingSpectrum").toBool());
        EXPECT_DOUBLE_EQ(answer(own, setup_, "Setup", "get_Energy").toDouble(), 1800.0 + round);
        EXPECT_DOUBLE_EQ(answer(own, setup_, "Setup", "get_Theta").toDouble(), theta);
        EXPECT_DOUBLE_EQ(answer(own, target, "Target", "get_LayerThickness", {1}).toDouble(), thickness);
        EXPECT_EQ(QFileInfo(answer(own, script_.app, "App", "get_FileName").toString()).fileName(),
                  QFileInfo(ownSave).fileName());
        EXPECT_FALSE(QFileInfo::exists(notSaved));
        // The other client is served again.
        answer(other, setup_, "Setup", "put_Theta", {150.0 + round});
    }
    script_.client->release(target);
    script_.client->release(forms);
}
