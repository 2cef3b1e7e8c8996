// A hidden Tarvex on a private bus, as a script meets it: with messages off
// (the default of a bus start) every put that drops the choice of cross
// sections makes the next calculation answer false at once with the reason,
// no modal window opens during any call, and the choice made through
// CrossSec brings the calculation back. With messages on the reaction
// dialog shows (after the box announcing the catalogue of reactions when
// there is none), and a second client reads CalculatingSpectrum true while
// it waits and is refused Busy with the name of the window that waits.
// Window sizes beyond the screen do not stop the server, and scripts that
// ask for a Tarvex at the same moment each get one, round after round.

#include "siblings.h"

#include "support/acquirerace.h"

#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <climits>
#include <cstdio>
#include <cmath>
#include <numbers>

namespace {

QString thinFilmDocument() { return QStringLiteral(TARVEX_TEST_DATA_DIR "/automation/thinfilm.xtvd"); }

QString fileText(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Unscreened Rutherford cross section in the laboratory (mb/sr) of a
// projectile Z1, M1 of energy E (keV) on a nucleus Z2, M2 at the angle theta
// (radians): the closed formula with e² = 1.439964 MeV fm (1 fm² = 10 mb).
double RutherfordLab(int Z1, double M1, int Z2, double M2, double E, double theta)
{
    const double a = Z1 * Z2 * 1.439964 / (4 * E / 1000);
    const double s = std::sin(theta), c = std::cos(theta);
    const double root = std::sqrt(1 - std::pow(M1 / M2 * s, 2));
    return 10 * a * a * 4 / std::pow(s, 4) * std::pow(root + c, 2) / root;
}

} // namespace

class ReactionChoiceBusTest : public testsupport::TarvexSiblingsTest {
protected:
    void beforeAcquire() override
    {
        modalLog_ = dir() + QStringLiteral("/modal-windows.log");
        setActivationVariable(QStringLiteral("TARVEX_MODAL_WINDOW_LOG"), modalLog_);
    }
    void SetUp() override
    {
        TarvexSiblingsTest::SetUp();
        if (HasFailure() || IsSkipped())
            return;
        document_ = dir() + QStringLiteral("/thinfilm.xtvd");
        ASSERT_TRUE(QFile::copy(thinFilmDocument(), document_));
        setup_ = sibling("Setup");
        projectile_ = sibling("Projectile");
        target_ = sibling("Target");
        calc_ = sibling("Calc");
        crossSec_ = sibling("CrossSec");
        spectrum_ = sibling("Spectrum");
    }
    QString lastMessage() { return answer(app, "App", "get_LastMessage").toString(); }
    double simulatedTotal()
    {
        const QDBusMessage r = call(spectrum_, "Spectrum", "DataArray", {2});
        double total = 0;
        for (double v : qdbus_cast<QList<double>>(r.arguments().value(0)))
            total += v;
        return total;
    }
    QString modalWindows() const { return fileText(modalLog_); }

    QString modalLog_, document_;
    Automation::TAutomationObject setup_, projectile_, target_, calc_, crossSec_, spectrum_;
};

TEST_F(ReactionChoiceBusTest, WithMessagesOffAPutThatDropsTheChoiceMakesTheCalculationAnswerAtOnce)
{
    ASSERT_FALSE(answer(app, "App", "get_ShowMessages").toBool());
    struct TCase {
        const char* name;
        std::function<void()> put;
        const char* reason; // a part of the reason given
    };
    const TCase cases[] = {
        {"projectile name", [&] { answer(projectile_, "Projectile", "put_Name", {QStringLiteral("H")}); },
         "the projectile changed from 4He to 1H"},
        {"projectile mass", [&] { answer(projectile_, "Projectile", "put_Mass", {3.0}); },
         "the projectile changed from 4He to 3He"},
        {"scattering angle", [&] { answer(setup_, "Setup", "put_Theta", {150.0}); },
         "the scattering angle changed from 165"},
        {"a new element",
         [&] {
             answer(target_, "Target", "put_ElementName", {1, 1, QStringLiteral("Ag")});
         },
         "the target now holds Ag"},
        {"a new layer with a new element",
         [&] {
             answer(target_, "Target", "AddLayer");
             answer(target_, "Target", "AddElementProperties",
                    {2, QVariant::fromValue(QList<int>{14}), QVariant::fromValue(QList<double>{1.0})});
             answer(target_, "Target", "put_LayerThickness", {2, 1000.0});
         },
         "the target now holds Si"},
        {"isotopes switched",
         [&] { answer(calc_, "Calc", "put_Isotopes", {!answer(calc_, "Calc", "get_Isotopes").toBool()}); },
         "the isotopes option was switched"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(answer(app, "App", "OpenAs", {document_, -1}).toBool()) << lastMessage().toStdString();
        ASSERT_TRUE(answer(crossSec_, "CrossSec", "get_ReactionsChoosen").toBool());
        c.put();
        EXPECT_FALSE(answer(crossSec_, "CrossSec", "get_ReactionsChoosen").toBool());
        // A reply, not a wait for a dialog nobody sees.
        EXPECT_FALSE(answer(app, "App", "CalculateSpectrum").toBool());
        const QString why = lastMessage();
        EXPECT_TRUE(why.startsWith(QStringLiteral(" Unable to calculate a spectrum: No reactions are chosen: ")))
            << why.toStdString();
        EXPECT_NE(why.indexOf(QLatin1String(c.reason)), -1) << why.toStdString();
        EXPECT_NE(why.indexOf(QLatin1String("CrossSec")), -1) << why.toStdString();
        EXPECT_FALSE(answer(app, "App", "get_CalculatingSpectrum").toBool());

        // The choice made through CrossSec: the calculation runs.
        answer(crossSec_, "CrossSec", "SelectRutherfordAll");
        EXPECT_TRUE(answer(app, "App", "CalculateSpectrum").toBool()) << lastMessage().toStdString();
        EXPECT_GT(simulatedTotal(), 0);
    }

    // The members that would show the reaction dialog are refused as well.
    ASSERT_TRUE(answer(app, "App", "OpenAs", {document_, -1}).toBool());
    answer(setup_, "Setup", "put_Theta", {150.0});
    const QDBusMessage refused = call(crossSec_, "CrossSec", "SelectReactions");
    EXPECT_EQ(refused.type(), QDBusMessage::ErrorMessage);
    EXPECT_NE(refused.errorMessage().indexOf(QLatin1String("messages are off")), -1)
        << refused.errorMessage().toStdString();
    const QDBusMessage forms = call(sibling("Forms"), "Forms", "ShowReactions");
    EXPECT_EQ(forms.type(), QDBusMessage::ErrorMessage);
    EXPECT_FALSE(answer(app, "App", "FitSpectrum").toBool());

    // At 150° the Rutherford choice gives the film's Rutherford yield there:
    // 1e12 particles*sr times 10e15 Au/cm² times the cross section.
    answer(crossSec_, "CrossSec", "SelectRutherfordAll");
    ASSERT_TRUE(answer(app, "App", "CalculateSpectrum").toBool()) << lastMessage().toStdString();
    const double expected =
        1e12 * 10e15 * 1e-27 * RutherfordLab(2, 4.0026, 79, 196.9666, 2000, 150 * std::numbers::pi / 180);
    EXPECT_NEAR(simulatedTotal(), expected, 0.003 * expected);

    // No modal window appeared during any of these calls.
    EXPECT_EQ(modalWindows(), QString());
}

// After a put that drops the choice, ReactionsChoosen(True) confirms the
// list of the model as it is now: the counts are those of the script that
// reads the list first and of the document saved with the new projectile,
// reopened and given its Rutherford choice, and the list confirmed is that
// of the new projectile, never the one left from 4He.
TEST_F(ReactionChoiceBusTest, AConfirmationAfterAPutThatDropsTheChoiceConfirmsTheListOfTheModelAsItIsNow)
{
    struct TCase {
        const char* name;
        std::function<void()> put;
        const char* ion; // in the reaction of the list
    };
    const TCase cases[] = {
        {"1H by name", [&] { answer(projectile_, "Projectile", "put_Name", {QStringLiteral("H")}); }, "(1H,1H)"},
        {"7Li by name", [&] { answer(projectile_, "Projectile", "put_Name", {QStringLiteral("Li")}); }, "(7Li,7Li)"},
        {"3He by mass", [&] { answer(projectile_, "Projectile", "put_Mass", {3.0}); }, "(3He,3He)"},
    };
    const QString saved = dir() + QStringLiteral("/projectile.xtvd");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Confirmed without reading the list.
        ASSERT_TRUE(answer(app, "App", "OpenAs", {document_, -1}).toBool());
        c.put();
        ASSERT_FALSE(answer(crossSec_, "CrossSec", "get_ReactionsChoosen").toBool());
        answer(crossSec_, "CrossSec", "put_ReactionsChoosen", {true});
        EXPECT_TRUE(answer(crossSec_, "CrossSec", "get_ReactionsChoosen").toBool());
        EXPECT_NE(answer(crossSec_, "CrossSec", "get_Title", {1}).toString().indexOf(QLatin1String(c.ion)), -1)
            << answer(crossSec_, "CrossSec", "get_Title", {1}).toString().toStdString();
        ASSERT_TRUE(answer(app, "App", "CalculateSpectrum").toBool()) << lastMessage().toStdString();
        const double confirmed = simulatedTotal();

        // The list read before the confirmation.
        ASSERT_TRUE(answer(app, "App", "OpenAs", {document_, -1}).toBool());
        c.put();
        EXPECT_GE(answer(crossSec_, "CrossSec", "get_Count").toInt(), 1);
        answer(crossSec_, "CrossSec", "put_ReactionsChoosen", {true});
        ASSERT_TRUE(answer(app, "App", "CalculateSpectrum").toBool()) << lastMessage().toStdString();
        const double read = simulatedTotal();

        // The model with that projectile from the start.
        ASSERT_TRUE(answer(app, "App", "OpenAs", {document_, -1}).toBool());
        c.put();
        QFile::remove(saved);
        ASSERT_TRUE(answer(app, "App", "SaveAs", {saved, -1}).toBool()) << lastMessage().toStdString();
        ASSERT_TRUE(answer(app, "App", "OpenAs", {saved, -1}).toBool()) << lastMessage().toStdString();
        answer(crossSec_, "CrossSec", "SelectRutherfordAll");
        ASSERT_TRUE(answer(app, "App", "CalculateSpectrum").toBool()) << lastMessage().toStdString();
        const double fresh = simulatedTotal();

        ASSERT_GT(fresh, 0);
        EXPECT_NEAR(confirmed, fresh, 1e-9 * fresh);
        EXPECT_NEAR(read, fresh, 1e-9 * fresh);
    }
}

// With messages on, a put of the angle and a calculation: the calculation
// waits on the first window it shows (the Reactions dialog, or before it the
// box announcing the catalogue of reactions when there is none). A second
// client reads CalculatingSpectrum true, and its calculation, puts and
// choices are refused Busy with a text naming that window.
class ReactionWaitBusTest : public ReactionChoiceBusTest {
protected:
    void expectWaitNamed(const char* firstWindow, const char* named)
    {
        ASSERT_TRUE(answer(app, "App", "OpenAs", {document_, -1}).toBool());
        answer(app, "App", "put_ShowMessages", {true});
        answer(setup_, "Setup", "put_Theta", {150.0});
        QDBusMessage calculate =
            QDBusMessage::createMethodCall(app.service, app.path.path(), QStringLiteral("org.orlavik.Tarvex.IApp"),
                                           QStringLiteral("CalculateSpectrum"));
        const QDBusPendingCall pending = client->connection().asyncCall(calculate, 600000);
        // The window shows (and is the one modal window of the test).
        for (int i = 0; i < 400 && modalWindows().isEmpty(); ++i)
            QThread::msleep(50);
        ASSERT_TRUE(modalWindows().startsWith(QLatin1String(firstWindow)))
            << modalWindows().toStdString() << (pending.isFinished() ? " finished: " : " pending")
            << pending.reply().errorMessage().toStdString();

        QDBusConnection other = newClient();
        auto ask = [&](const Automation::TAutomationObject& o, const char* cls, const char* member,
                       const QVariantList& arguments) {
            QDBusMessage m = QDBusMessage::createMethodCall(o.service, o.path.path(),
                                                            QStringLiteral("org.orlavik.Tarvex.I") + QLatin1String(cls),
                                                            QLatin1String(member));
            m.setArguments(arguments);
            return other.call(m);
        };
        const QDBusMessage calculating = ask(app, "App", "get_CalculatingSpectrum", {});
        ASSERT_EQ(calculating.type(), QDBusMessage::ReplyMessage) << calculating.errorMessage().toStdString();
        EXPECT_TRUE(calculating.arguments().value(0).toBool());
        struct TRefused {
            const Automation::TAutomationObject* object;
            const char* cls;
            const char* member;
            QVariantList arguments;
        };
        const TRefused refused[] = {
            {&app, "App", "CalculateSpectrumFast", {}},          {&setup_, "Setup", "put_Theta", {160.0}},
            {&setup_, "Setup", "put_Energy", {2500.0}},          {&target_, "Target", "put_LayerThickness", {1, 100.0}},
            {&crossSec_, "CrossSec", "SelectRutherfordAll", {}},
        };
        for (const TRefused& r : refused) {
            SCOPED_TRACE(std::string(r.cls) + "." + r.member);
            const QDBusMessage busy = ask(*r.object, r.cls, r.member, r.arguments);
            EXPECT_EQ(busy.errorName(), QStringLiteral("org.orlavik.Automation.Error.Busy"));
            EXPECT_NE(busy.errorMessage().indexOf(QLatin1String(named)), -1) << busy.errorMessage().toStdString();
        }
        EXPECT_FALSE(pending.isFinished());
        // Nobody sits at this window: the server is ended.
        killRecorded(serverPid(app.service));
    }
};

TEST_F(ReactionWaitBusTest, TheReactionsDialogWaitingIsNamed)
{
    // The catalogue of reactions exists, so the dialog comes first.
    answer(app, "App", "CreateListOfCrSecs");
    expectWaitNamed("TReactForm\tReactions", "the Reactions dialog waits");
}

TEST_F(ReactionWaitBusTest, TheCataloguesBoxWaitingBeforeTheDialogIsNamed)
{
    // A new user's Tarvex has no catalogue yet: a box announcing it comes first.
    expectWaitNamed("QMessageBox\tList with available nuclear reactions",
                    "the window \"List with available nuclear reactions\" waits for an answer");
}

TEST_F(ReactionChoiceBusTest, WindowSizesBeyondTheScreenLeaveTheServerAnswering)
{
    ASSERT_TRUE(answer(app, "App", "OpenAs", {document_, -1}).toBool());
    answer(app, "App", "Show");
    answer(app, "App", "put_Height", {INT_MAX});
    const int height = answer(app, "App", "get_Height").toInt();
    EXPECT_GE(height, 1);
    EXPECT_LT(height, 100000);
    EXPECT_NE(lastMessage().indexOf(QLatin1String("The window's height 2147483647 was taken as")), -1);
    answer(app, "App", "put_Width", {-5});
    EXPECT_GE(answer(app, "App", "get_Width").toInt(), 1);
    answer(app, "App", "put_Left", {INT_MAX});
    answer(app, "App", "put_Top", {INT_MIN});
    EXPECT_GE(answer(app, "App", "get_Left").toInt(), 0);
    EXPECT_GE(answer(app, "App", "get_Top").toInt(), 0);
    EXPECT_LT(answer(app, "App", "get_Left").toInt(), 100000);
    EXPECT_TRUE(answer(app, "App", "CalculateSpectrum").toBool()) << lastMessage().toStdString();
    EXPECT_TRUE(answer(app, "App", "get_Visible").toBool());
}

// Scripts started together, each acquiring its Tarvex with the lines the
// README and the user's guide print: every one gets a Tarvex of its own,
// round after round. A round starts two or three Tarvexes one after the
// other; the suite runs 20 rounds of two scripts and 10 of three, and
// TARVEX_ACQUIRE_ROUNDS="200,100" (rounds of two, of three) runs more.
class AcquireRaceBusTest : public testsupport::TarvexBusTest {};

TEST_F(AcquireRaceBusTest, ScriptsAcquiringAtTheSameMomentEachGetATarvex)
{
    const QStringList counts = qEnvironmentVariable("TARVEX_ACQUIRE_ROUNDS", QStringLiteral("20,10")).split(',');
    const auto python = [this](const QStringList& args) {
        return startProcess(QStringLiteral("/usr/bin/python3"), args);
    };
    for (int scripts : {2, 3}) {
        const int rounds = counts.value(scripts - 2).toInt();
        SCOPED_TRACE(std::to_string(scripts) + " scripts");
        const testsupport::TAcquireRounds result =
            testsupport::RunAcquireRounds(python, QStringLiteral("Tarvex"), QStringLiteral("App"), scripts, rounds);
        EXPECT_EQ(result.rounds, rounds);
        EXPECT_EQ(result.failures, 0) << result.report;
        std::printf("%d scripts: %d rounds, %d failed\n", scripts, result.rounds, result.failures);
    }
}
