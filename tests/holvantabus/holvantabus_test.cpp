// Holvanta on a private bus with the real Tarvex behind it: the claim that
// passes a user's Tarvex by, a document opened through Holvanta.App whose
// surface depth resolution is checked against the stopping formula, two
// clients sharing one Holvanta that ends after both, and the registration
// switches.

#include "support/privatebus.h"
#include "support/testsupport.h"

#include "holvanta_app_interface.h"
#include "holvanta_dr_interface.h"

#include "companions/holvanta/logviewform.h"
#include "companions/holvanta/scanforms.h"
#include "platform/presenters.h"
#include "companions/tarvexclient/dbusclient.h"
#include "platform/dbus/client.h"
#include "windowkit/testapp.h"

#include <QDialog>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

using AppProxy = OrgOrlavikHolvantaIAppInterface;
using DrProxy = OrgOrlavikHolvantaIDepthResolutionsInterface;

QString tarvex() { return QStringLiteral(TARVEX_PROGRAM); }
QString holvanta() { return QStringLiteral(HOLVANTA_PROGRAM); }

// He stopping in gold (eV per 1e15 atoms/cm^2) at E keV from the shipped
// coefficients of "STOPHE.DAT" (A1..A5): 1/S = 1/S_low + 1/S_high with
// S_low = A1 E^A2 (E in keV), S_high = A3/E ln(1 + A4/E + A5 E) (E in MeV).
double GoldStopping(double E)
{
    QFile f(QStringLiteral(TARVEX_SOURCE_DATA_DIR "/Stop/STOPHE.DAT"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QStringList w =
            QString::fromLatin1(line).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (w.size() < 7 || w[0] != QStringLiteral("Au"))
            continue;
        const double A1 = w[2].toDouble(), A2 = w[3].toDouble(), A3 = w[4].toDouble(), A4 = w[5].toDouble(),
                     A5 = w[6].toDouble();
        const double low = A1 * std::pow(E, A2);
        const double MeV = E / 1000;
        const double high = A3 / MeV * std::log(1 + A4 / MeV + A5 * MeV);
        return 1 / (1 / low + 1 / high);
    }
    ADD_FAILURE() << "no gold in STOPHE.DAT";
    return 0;
}

// The kinematic factor of elastic scattering of mass m1 on m2 at theta.
double Kinematic(double m1, double m2, double thetaDeg)
{
    const double t = thetaDeg * std::numbers::pi / 180;
    const double r = (m1 * std::cos(t) + std::sqrt(m2 * m2 - m1 * m1 * std::sin(t) * std::sin(t))) / (m1 + m2);
    return r * r;
}

class HolvantaBusTest : public testsupport::PrivateBusTest {
protected:
    void SetUp() override
    {
        testapp::App();
        PrivateBusTest::SetUp();
        if (HasFailure() || IsSkipped())
            return;
        // A new user registers Tarvex first; that start also writes its default files.
        ASSERT_EQ(registerPerUser(tarvex()), "");
    }

    int run(const QString& exe, const QStringList& arguments, QString* out = nullptr)
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(exe, arguments);
        EXPECT_TRUE(p.waitForFinished(ProcessWaitMs)) << exe.toStdString();
        if (out)
            *out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // Unique bus names of the processes running `program` that serve clients,
    // by PID (recorded): not the Tarvex that waits for the next client as the
    // owner of the library name.
    QHash<qint64, QString> processesOf(QDBusConnection& bus, const QString& program)
    {
        QHash<qint64, QString> found;
        const QString waiting = bus.interface()->serviceOwner(QStringLiteral("org.orlavik.Tarvex")).value();
        for (const QString& name : bus.interface()->registeredServiceNames().value()) {
            if (!name.startsWith(QLatin1Char(':')) || name == waiting)
                continue;
            const uint pid = bus.interface()->servicePid(name).value();
            if (pid && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() ==
                           QFileInfo(program).canonicalFilePath())
                found.insert(serverPid(name), name);
        }
        return found;
    }

    // The Au-on-Si example with the reactions of gold and 28Si only: 2 MeV
    // 4He, theta 165, alpha 0, 100 nm Au on Si, 15 keV FWHM, no foil, no
    // beam spread or geometrical straggling.
    QString fixture()
    {
        QFile in(QStringLiteral(TARVEX_SOURCE_DIR "/examples/Au-on-Si.xtvd"));
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(in.readAll());
        for (const char* isotope : {"29Si", "30Si"}) {
            const qsizetype at = text.indexOf(QStringLiteral("<initialtargetparticle>%1<").arg(QLatin1String(isotope)));
            EXPECT_GT(at, 0);
            const qsizetype begin = text.lastIndexOf(QStringLiteral("<crosssection>"), at);
            const qsizetype end = text.indexOf(QStringLiteral("</crosssection>"), at) + 15;
            text.remove(begin, end - begin);
        }
        const QString file = dir() + QStringLiteral("/Au-on-Si.xtvd");
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text.toUtf8());
        return file;
    }
};

TEST_F(HolvantaBusTest, HolvantaClaimsATarvexOfItsOwnPastAUsersOne)
{
    QProcess* user = startServer(tarvex(), QStringLiteral("org.orlavik.Tarvex"));
    ASSERT_TRUE(user);

    QDBusConnection bus = newClient();
    Automation::TAutomationClient client(bus);
    const auto app = client.create(QStringLiteral("Holvanta.App"));
    ASSERT_TRUE(app) << app.error.message().toStdString();
    const qint64 holvantaPid = serverPid(app.service);

    QHash<qint64, QString> tarvexes = processesOf(bus, tarvex());
    ASSERT_EQ(tarvexes.size(), 2);
    ASSERT_TRUE(tarvexes.contains(user->processId()));
    tarvexes.remove(user->processId());
    QDBusMessage call =
        QDBusMessage::createMethodCall(tarvexes.begin().value(), QStringLiteral("/org/orlavik/Tarvex/App"),
                                       QStringLiteral("org.orlavik.Tarvex.IApp"), QStringLiteral("get_OLEUser"));
    const QDBusMessage reply = bus.call(call);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(reply.arguments().value(0).toString(), QStringLiteral("Holvanta"));

    EXPECT_TRUE(client.release(app));
    EXPECT_TRUE(waitForExit(holvantaPid));
    EXPECT_TRUE(waitForExit(tarvexes.begin().key()));
    EXPECT_TRUE(isRunning(user->processId()));
    killRecorded(user->processId());
}

TEST_F(HolvantaBusTest, TheSurfaceResolutionOfGoldIsTheDetectorResolutionOverTheStoppingFactor)
{
    const QString doc = fixture();
    QDBusConnection bus = newClient();
    Automation::TAutomationClient client(bus);
    const auto app = client.create(QStringLiteral("Holvanta.App"));
    ASSERT_TRUE(app) << app.error.message().toStdString();
    const auto drObject = client.create(QStringLiteral("Holvanta.DepthResolutions"));
    ASSERT_TRUE(drObject) << drObject.error.message().toStdString();
    EXPECT_EQ(drObject.service, app.service);
    auto a = client.proxy<AppProxy>(app);
    auto dr = client.proxy<DrProxy>(drObject);

    const QDBusPendingReply<bool> opened = a->Open(doc);
    ASSERT_FALSE(opened.isError()) << opened.error().message().toStdString();
    ASSERT_TRUE(opened.value());
    EXPECT_EQ(a->get_FileName().value(), QFileInfo(doc).canonicalFilePath());
    ASSERT_EQ(dr->Count().value(), 2);

    int gold = 0;
    for (int i = 1; i <= 2; ++i)
        if (dr->Reaction(i).value().contains(QStringLiteral("197Au")))
            gold = i;
    ASSERT_GT(gold, 0) << dr->Title(1).value().toStdString();
    EXPECT_TRUE(dr->Title(gold).value().endsWith(QStringLiteral("Final depth resolution [1E15 at./cm2]")));

    // [S] = K S(E0) / cos(alpha) + S(K E0) / |cos(beta)|, beta = 15 degrees.
    const double E0 = 2000, K = Kinematic(4.002602, 196.966569, 165);
    const double S = K * GoldStopping(E0) + GoldStopping(K * E0) / std::cos(15 * std::numbers::pi / 180);
    const double expected = 15 / (S / 1000); // 1e15 atoms/cm^2
    const double got = dr->Resolution(gold, 0).value();
    EXPECT_NEAR(got, expected, 0.03 * expected) << "K " << K << ", [S] " << S << " eV/1e15 at/cm2";
    std::printf("Surface depth resolution of Au: %.3f (formula %.3f) 1e15 at/cm2\n", got, expected);

    const qint64 pid = serverPid(app.service);
    const QHash<qint64, QString> tarvexes = processesOf(bus, tarvex());
    EXPECT_TRUE(client.release(drObject));
    EXPECT_TRUE(client.release(app));
    EXPECT_TRUE(waitForExit(pid));
    for (qint64 t : tarvexes.keys())
        EXPECT_TRUE(waitForExit(t));
}

// The angle dialog and the energy-and-angle dialog at their start values
// (0° to 90° in 20 or 31 angles, Cornell, at the surface) on the real
// Tarvex, which takes no incidence of 90°: the windows hold the curve or the
// map of the other angles and one box says why the last is missing. In the Cornell geometry at 165° |cos beta| = cos alpha
// |cos 165°|, so the stopping factor at the surface grows as 1/cos alpha and
// gold's surface resolution, the detector's 15 keV over it, as cos alpha.
TEST_F(HolvantaBusTest, TheScansAtTheDialogsStartValuesShowTheAnglesTarvexTakes)
{
    const QString doc = fixture();
    QDBusConnection bus = newClient();
    QHash<qint64, QString> claimed;
    {
        Holvanta::TLogViewForm form([bus] { return ConnectTarvex(AllTarvexClasses, bus); });
        ASSERT_TRUE(form.TARVEX) << form.ConnectionError;
        ASSERT_TRUE(form.OpenFile(doc.toStdString()));
        form.RunScanDialog = [](Holvanta::TScanForm&) { return int(QDialog::Accepted); };
        HeadlessMessagePresenter().Shown.clear();
        form.CalculateAngleDistributionClick();
        std::vector<std::string> boxes;
        for (const auto& m : HeadlessMessagePresenter().Shown)
            boxes.push_back(m.Text);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find("\r\nThe incident angle must be in the range 0° to 89.99°, not 90"), std::string::npos)
            << boxes[0];
        ASSERT_EQ(form.DataWindow.size(), 2u);
        const Holvanta::TDataWindow& w = *form.DataWindow[1];
        EXPECT_EQ(w.DataType, 2);
        const TSimData& data = *w.Data;
        int gold = -1;
        for (int j = 0; j < data.NumberOfColums(); ++j)
            if (data.ColumnIsFinalResolution(j) && data.GetTitle(j).find("197Au") != std::string::npos)
                gold = j;
        ASSERT_GE(gold, 0);
        const TDataColumn& c = *data.Column[size_t(gold)];
        ASSERT_EQ(c.x.size(), 19u);
        for (size_t i = 0; i < c.x.size(); ++i) {
            SCOPED_TRACE(c.x[i]);
            EXPECT_NEAR(c.x[i], 90.0 * double(i) / 19, 1e-9);
            const double expected = c.y[0] * std::cos(c.x[i] * std::numbers::pi / 180);
            EXPECT_NEAR(c.y[i], expected, 0.03 * expected);
        }
        std::printf("Surface resolution of Au at 0 and %.2f degrees: %.3f and %.3f 1e15 at/cm2\n", c.x.back(), c.y[0],
                    c.y.back());

        // The energy-and-angle dialog at its start values: 19 energies from
        // 500 to 5000 keV by 31 angles ending at 90°, one box for the 19
        // refusals, and a map of gold over the 30 angles up to 87° in which
        // each energy's resolution falls as cos alpha.
        HeadlessMessagePresenter().Shown.clear();
        form.CalculateAngleEnergyDistributionClick();
        ASSERT_EQ(HeadlessMessagePresenter().Shown.size(), 1u);
        EXPECT_EQ(HeadlessMessagePresenter().Shown[0].Text, boxes[0]);
        ASSERT_EQ(form.ContourDataWindow.size(), 1u); // only gold lies at the surface
        const TSimMatrixData& maps = *form.ContourDataWindow[0]->Data;
        ASSERT_GT(maps.NumberOfMatrices(), 0);
        for (const auto& m : maps.Matrix) {
            SCOPED_TRACE(m->Title);
            ASSERT_EQ(m->x.size(), 30u);
            ASSERT_EQ(m->y.size(), 19u);
            for (size_t j = 0; j < m->y.size(); ++j)
                EXPECT_NEAR(m->y[j], 500 + 250.0 * double(j), 1e-6);
            for (size_t i = 0; i < m->x.size(); ++i) {
                EXPECT_NEAR(m->x[i], 3.0 * double(i), 1e-9);
                for (size_t j = 0; j < m->y.size(); ++j) {
                    const double expected = m->z[0][j] * std::cos(m->x[i] * std::numbers::pi / 180);
                    EXPECT_NEAR(m->z[i][j], expected, 0.03 * expected) << m->x[i] << "°, " << m->y[j] << " keV";
                }
            }
        }
        claimed = processesOf(bus, tarvex());
        EXPECT_EQ(claimed.size(), 1);
    }
    // the Tarvex Holvanta claimed ends with it
    for (qint64 t : claimed.keys())
        EXPECT_TRUE(waitForExit(t));
}

TEST_F(HolvantaBusTest, TwoClientsShareOneHolvantaThatEndsAfterBothWithItsTarvex)
{
    QDBusConnection busA = newClient(), busB = newClient();
    Automation::TAutomationClient a(busA), b(busB);
    const auto appA = a.create(QStringLiteral("Holvanta.App"));
    ASSERT_TRUE(appA) << appA.error.message().toStdString();
    const auto drB = b.create(QStringLiteral("Holvanta.DepthResolutions"));
    ASSERT_TRUE(drB) << drB.error.message().toStdString();
    EXPECT_EQ(appA.service, drB.service);
    const qint64 pid = serverPid(appA.service);
    const QHash<qint64, QString> tarvexes = processesOf(busA, tarvex());
    ASSERT_EQ(tarvexes.size(), 1);
    EXPECT_EQ(b.proxy<DrProxy>(drB)->Count().value(), 0);

    EXPECT_TRUE(a.release(appA));
    QThread::msleep(300);
    EXPECT_TRUE(isRunning(pid));
    EXPECT_TRUE(b.release(drB));
    EXPECT_TRUE(waitForExit(pid));
    EXPECT_TRUE(waitForExit(tarvexes.begin().key()));
}

TEST_F(HolvantaBusTest, AWindowAClientShowedStaysAfterTheLastClient)
{
    QDBusConnection bus = newClient();
    Automation::TAutomationClient client(bus);
    const auto app = client.create(QStringLiteral("Holvanta.App"));
    ASSERT_TRUE(app) << app.error.message().toStdString();
    const qint64 pid = serverPid(app.service);
    QDBusPendingReply<> shown = client.proxy<AppProxy>(app)->Show();
    shown.waitForFinished();
    ASSERT_FALSE(shown.isError()) << shown.error().message().toStdString();
    EXPECT_TRUE(client.release(app));
    QThread::msleep(700);
    EXPECT_TRUE(isRunning(pid));
    // Its Tarvex stays with it; both are ended here as the user would close the window.
    for (qint64 t : processesOf(bus, tarvex()).keys())
        killRecorded(t);
    killRecorded(pid);
}

TEST_F(HolvantaBusTest, RegistrationPerUserWritesAndRemovesTheActivationFile)
{
    const QString service = dataHome() + QStringLiteral("/dbus-1/services/org.orlavik.Holvanta.service");
    QString out;
    ASSERT_EQ(run(holvanta(), {QStringLiteral("-regserverperuser")}, &out), 0) << out.toStdString();
    QFile f(service);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Name=org.orlavik.Holvanta"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QFileInfo(holvanta()).canonicalFilePath() + QStringLiteral("\" -Embedding")) ||
                text.contains(QFileInfo(holvanta()).canonicalFilePath() + QStringLiteral(" -Embedding")))
        << text.toStdString();
    for (const char* cls : {"IApp", "IDepthResolutions"})
        EXPECT_TRUE(QFileInfo::exists(dataHome() + QStringLiteral("/dbus-1/interfaces/org.orlavik.Holvanta.") +
                                      QLatin1String(cls) + QStringLiteral(".xml")));
    ASSERT_EQ(run(holvanta(), {QStringLiteral("-unregserverperuser")}, &out), 0) << out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(service));
}

// A Holvanta the user started and works with: a client's call is answered,
// with a result or at once with Busy, never left waiting on a box that only
// the user can close (the bus's NoReply after the call's timeout).
TEST_F(HolvantaBusTest, AUserHolvantaAnswersAClientWhileItHasSomethingToTellTheUser)
{
    QString doc = fixture();
    {
        // dual scattering on: the scan switches it off and tells the user so
        QFile f(doc);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(f.readAll());
        f.close();
        const QString off = QStringLiteral("<tarvex:dualscattering>false</tarvex:dualscattering>");
        ASSERT_TRUE(text.contains(off));
        text.replace(off, QStringLiteral("<tarvex:dualscattering>true</tarvex:dualscattering>"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }
    const auto answered = [](const QDBusPendingReply<bool>& reply) {
        if (!reply.isError())
            return ::testing::AssertionSuccess();
        if (reply.error().name().endsWith(QStringLiteral(".Busy")))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << reply.error().name().toStdString() << ": " << reply.error().message().toStdString();
    };

    // A shown window, no box open: the file opens and the calculation's note
    // stays on the screen for the user while the client has its answer.
    {
        QProcess* user = startServer(holvanta(), QStringLiteral("org.orlavik.Holvanta"));
        ASSERT_TRUE(user);
        QDBusConnection bus = newClient();
        Automation::TAutomationClient client(bus);
        const auto app = client.create(QStringLiteral("Holvanta.App"));
        ASSERT_TRUE(app) << app.error.message().toStdString();
        EXPECT_EQ(serverPid(app.service), user->processId());
        auto a = client.proxy<AppProxy>(app);
        a->setTimeout(240000); // only a hang reaches it
        QDBusPendingReply<bool> opened = a->Open(doc);
        opened.waitForFinished();
        ASSERT_FALSE(opened.isError()) << opened.error().name().toStdString();
        EXPECT_TRUE(opened.value());
        for (qint64 t : processesOf(bus, tarvex()).keys())
            killRecorded(t);
        killRecorded(user->processId());
    }

    // The user's own box open (a file named on the command line that cannot
    // be read): the call is answered, at once with Busy while the box waits.
    {
        QProcess* user = startProcess(holvanta(), {dir() + QStringLiteral("/missing.xtvd")});
        ASSERT_TRUE(user);
        QDBusConnection bus = newClient();
        // the name is this Holvanta's once the first one has gone and it started
        const QString name = QStringLiteral("org.orlavik.Holvanta");
        for (int i = 0; i < 400 && bus.interface()->servicePid(name).value() != uint(user->processId()); ++i)
            QThread::msleep(50);
        Automation::TAutomationClient client(bus);
        const auto app = client.create(QStringLiteral("Holvanta.App"));
        ASSERT_TRUE(app) << app.error.message().toStdString();
        EXPECT_EQ(serverPid(app.service), user->processId());
        auto a = client.proxy<AppProxy>(app);
        a->setTimeout(240000);
        for (int i = 0; i < 3; ++i) {
            QDBusPendingReply<bool> opened = a->Open(doc);
            opened.waitForFinished();
            EXPECT_TRUE(answered(opened));
            std::printf("Open while the user's box is up: %s\n", opened.isError()
                                                                     ? opened.error().name().toUtf8().constData()
                                                                     : (opened.value() ? "true" : "false"));
        }
        // the Tarvex this Holvanta claimed at its start ends with it
        QHash<qint64, QString> claimed;
        for (int i = 0; i < 400 && claimed.isEmpty(); ++i, QThread::msleep(50))
            claimed = processesOf(bus, tarvex());
        EXPECT_FALSE(claimed.isEmpty());
        for (qint64 t : claimed.keys())
            killRecorded(t);
        killRecorded(user->processId());
    }
}

// Under xvfb-run with TARVEX_SHOTS_DIR set: the example opened, a small
// scan over energy and angle and the angle scan at the dialog's start
// values, as the main window shows them.
TEST_F(HolvantaBusTest, DISABLED_Screenshot)
{
    const QString shots = qEnvironmentVariable("TARVEX_SHOTS_DIR");
    if (shots.isEmpty())
        GTEST_SKIP() << "TARVEX_SHOTS_DIR is not set";
    QDir().mkpath(shots);
    const QString doc = fixture();
    QDBusConnection bus = newClient();
    {
        Holvanta::TLogViewForm form([bus] { return ConnectTarvex(AllTarvexClasses, bus); });
        ASSERT_TRUE(form.TARVEX) << form.ConnectionError;
        form.resize(1600, 960);
        form.show();
        ASSERT_TRUE(form.OpenFile(doc.toStdString()));
        form.CalculateAngleEnergyScan(1000, 3000, 6, 0, 60, 6, 1, 100);
        EXPECT_EQ(form.ContourDataWindow.size(), 1u); // only gold lies at 100e15 at/cm2
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(20);
        }
        EXPECT_TRUE(form.grab().save(shots + QStringLiteral("/holvanta-main.png")));
        // The depth window of the opening in front.
        form.MdiArea->setActiveSubWindow(form.MdiArea->subWindowList().first());
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(20);
        }
        EXPECT_TRUE(form.grab().save(shots + QStringLiteral("/holvanta-depth.png")));
        // The angle dialog's start values: the curve up to 85.26°.
        form.RunScanDialog = [](Holvanta::TScanForm&) { return int(QDialog::Accepted); };
        form.CalculateAngleDistributionClick();
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(20);
        }
        EXPECT_TRUE(form.grab().save(shots + QStringLiteral("/holvanta-angle-defaults.png")));
    }
    QThread::msleep(300);
}

} // namespace
