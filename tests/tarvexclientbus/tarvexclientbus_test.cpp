// The companions' client of Tarvex on a private bus, against the real
// program: the four objects in one activated process, the calls and their
// errors, the release that ends that process, and the claim that passes a
// user's Tarvex by.

#include "companions/tarvexclient/claim.h"
#include "companions/tarvexclient/dbusclient.h"
#include "support/privatebus.h"
#include "support/testsupport.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <numbers>

namespace {

QString program() { return QStringLiteral(TARVEX_PROGRAM); }
QString thinFilm() { return QStringLiteral(TARVEX_TEST_DATA_DIR "/automation/thinfilm.xtvd"); }

class TarvexClientBusTest : public testsupport::PrivateBusTest {
protected:
    void SetUp() override
    {
        testsupport::ensureCoreApplication("tarvexclientbus_tests");
        PrivateBusTest::SetUp();
        if (HasFailure() || IsSkipped())
            return;
        // A new user registers first; that start also writes the default files.
        const std::string failed = registerPerUser(program());
        ASSERT_EQ(failed, "");
        bus = newClient();
    }

    // The PIDs of the Tarvex processes on the bus that serve clients (each
    // recorded): not the one that waits for the next client.
    QSet<qint64> tarvexProcesses() { return clientProcessesOf(program(), QStringLiteral("org.orlavik.Tarvex")); }

    QDBusConnection bus{QString()};
};

TEST_F(TarvexClientBusTest, TheFourObjectsActOnOneActivatedTarvexUntilTheRelease)
{
    const QString doc = dir() + QStringLiteral("/thinfilm.xtvd");
    ASSERT_TRUE(QFile::copy(thinFilm(), doc));

    std::unique_ptr<TTarvexClient> t = ConnectTarvex(AllTarvexClasses, bus);
    ASSERT_TRUE(t);
    const QSet<qint64> pids = tarvexProcesses();
    ASSERT_EQ(pids.size(), 1);
    const qint64 pid = *pids.begin();

    EXPECT_EQ(t->get_OLEUser(), "");
    t->put_OLEUser("Holvanta");
    EXPECT_EQ(t->get_OLEUser(), "Holvanta");
    t->Hide();
    EXPECT_FALSE(t->get_Version().empty());

    // A relative name reaches Tarvex absolute.
    const QString here = QDir::currentPath();
    QDir::setCurrent(dir());
    const bool opened = t->OpenAs("thinfilm.xtvd", -1);
    QDir::setCurrent(here);
    ASSERT_TRUE(opened) << t->get_LastMessage();
    EXPECT_EQ(t->get_FileName(), QFileInfo(doc).canonicalFilePath().toStdString());

    // Setup, Calc and Target belong to the same document.
    EXPECT_DOUBLE_EQ(t->get_Energy(), 2000);
    t->put_Alpha(20);
    EXPECT_DOUBLE_EQ(t->get_Alpha(), 20);
    EXPECT_NEAR(t->SetBeta(0), 5, 1e-9); // IBM: |180 - (alpha + theta)|
    EXPECT_NEAR(t->get_Beta(), 5, 1e-9);
    t->put_LogFile(true);
    EXPECT_TRUE(t->get_LogFile());
    t->put_CrossSecStraggling(2);
    EXPECT_EQ(t->get_CrossSecStraggling(), 2);
    EXPECT_FALSE(t->get_PUCalculation());
    EXPECT_FALSE(t->get_DualScattering());
    ASSERT_EQ(t->get_NumberOfLayers(), 1);
    EXPECT_FALSE(t->get_HasLayerRoughness(1));
    EXPECT_FALSE(t->get_HasSubstrateRoughness());

    // A calculation with the log on leaves "TARVEX.LOG" beside the document.
    // While the call waits, the caller's event loop runs (a timer fires).
    t->put_Alpha(0);
    bool timerRan = false;
    QTimer::singleShot(0, [&] { timerRan = true; });
    ASSERT_TRUE(t->CalculateSpectrum()) << t->get_LastMessage();
    EXPECT_TRUE(timerRan);
    EXPECT_TRUE(QFileInfo::exists(dir() + QStringLiteral("/TARVEX.LOG")));
    t->put_SpectrumChanged(false);

    // The server's errors come back with their text.
    try {
        t->get_HasLayerRoughness(7);
        ADD_FAILURE() << "layer 7 of 1 answered";
    } catch (const ETarvexCallError& e) {
        EXPECT_NE(std::string(e.what()), "");
    }
    // Tarvex goes on serving after an error.
    EXPECT_EQ(t->get_NumberOfLayers(), 1);

    t.reset();
    EXPECT_TRUE(waitForExit(pid));
}

TEST_F(TarvexClientBusTest, OnlyTheClassesAskedForAreMade)
{
    std::unique_ptr<TTarvexClient> t = ConnectTarvex(tcApp | tcCalc | tcTarget, bus);
    EXPECT_EQ(t->get_NumberOfLayers(), 1);
    EXPECT_THROW(t->get_Energy(), ETarvexCallError);
    EXPECT_THROW(t->SetBeta(0), ETarvexCallError);
    const QSet<qint64> pids = tarvexProcesses();
    ASSERT_EQ(pids.size(), 1);
    t.reset();
    EXPECT_TRUE(waitForExit(*pids.begin()));
}

TEST_F(TarvexClientBusTest, TheClaimPassesAUsersTarvexByAndTakesANewOne)
{
    QProcess* user = startServer(program(), QStringLiteral("org.orlavik.Tarvex"));
    ASSERT_TRUE(user);

    int rounds = 0;
    std::string error;
    std::unique_ptr<TTarvexClient> t = ClaimTarvex(
        [&] {
            ++rounds;
            return ConnectTarvex(AllTarvexClasses, bus);
        },
        "Holvanta", error);
    ASSERT_TRUE(t) << error;
    EXPECT_EQ(rounds, 2);
    EXPECT_EQ(t->get_OLEUser(), "Holvanta");

    QSet<qint64> pids = tarvexProcesses();
    EXPECT_EQ(pids.size(), 2);
    pids.remove(user->processId());
    ASSERT_EQ(pids.size(), 1);
    const qint64 claimed = *pids.begin();

    t.reset();
    EXPECT_TRUE(waitForExit(claimed));
    QThread::msleep(300);
    EXPECT_TRUE(isRunning(user->processId()));
    killRecorded(user->processId());
}

// A bus that knows no Tarvex.
class NoTarvexBusTest : public testsupport::PrivateBusTest {
protected:
    NoTarvexBusTest() { withBuildTreeServices = false; }
    void SetUp() override
    {
        testsupport::ensureCoreApplication("tarvexclientbus_tests");
        PrivateBusTest::SetUp();
    }
};

TEST_F(NoTarvexBusTest, WithoutATarvexTheClaimGivesUpAtOnceWithTheReason)
{
    QDBusConnection bus = newClient();
    EXPECT_THROW(ConnectTarvex(AllTarvexClasses, bus), ETarvexCallError);

    int rounds = 0;
    std::string error;
    auto t = ClaimTarvex(
        [&] {
            ++rounds;
            return ConnectTarvex(AllTarvexClasses, bus);
        },
        "Holvanta", error);
    EXPECT_FALSE(t);
    EXPECT_EQ(rounds, 1);
    EXPECT_EQ(error.rfind("No connection to TARVEX could be made.\r\n", 0), 0u) << error;
    EXPECT_NE(error.find("org.orlavik.Tarvex"), std::string::npos) << error;
}

} // namespace
