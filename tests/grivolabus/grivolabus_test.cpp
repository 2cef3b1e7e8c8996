// Grivola end to end on a private bus: its window claims a TARVEX activated
// from the build tree, has it calculate a document (native, and the same
// document as an IBA data format file) with the log on, charts that log,
// and lets the TARVEX end when it closes; the program itself does the same
// for a document named on its command line.

#include "companions/charts/xychartform.h"
#include "companions/grivola/logviewform.h"
#include "companions/tarvexclient/dbusclient.h"
#include "platform/presenters.h"
#include "support/privatebus.h"
#include "support/testsupport.h"
#include "windowkit/testapp.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QThread>

#include <sys/stat.h>

namespace {

QString program() { return QStringLiteral(TARVEX_PROGRAM); }
QString thinFilm() { return QStringLiteral(TARVEX_TEST_DATA_DIR "/automation/thinfilm.xtvd"); }

std::vector<std::string> Boxes()
{
    std::vector<std::string> t;
    for (const auto& m : HeadlessMessagePresenter().Shown)
        t.push_back(m.Text);
    return t;
}

class GrivolaBusTest : public testsupport::PrivateBusTest {
protected:
    void SetUp() override
    {
        testapp::App();
        PrivateBusTest::SetUp();
        if (HasFailure() || IsSkipped())
            return;
        SetMessagePresenter(nullptr);
        HeadlessMessagePresenter().Shown.clear();
        // A new user registers TARVEX first; that start also writes the default files.
        const std::string failed = registerPerUser(program());
        ASSERT_EQ(failed, "");
        bus = newClient();
    }

    // The PIDs of the TARVEX processes on the bus that serve clients (each
    // recorded): not the one that waits for the next client.
    QSet<qint64> tarvexProcesses() { return clientProcessesOf(program(), QStringLiteral("org.orlavik.Tarvex")); }

    // The fixture copied as Name into a folder of its own.
    QString Copy(const QString& Folder, const QString& Name)
    {
        QDir(dir()).mkpath(Folder);
        const QString copy = dir() + "/" + Folder + "/" + Name;
        EXPECT_TRUE(QFile::copy(thinFilm(), copy));
        return copy;
    }

    QDBusConnection bus{QString()};
};

TEST_F(GrivolaBusTest, ADocumentIsCalculatedByTheClaimedTarvexAndItsLogCharted)
{
    auto form =
        std::make_unique<Grivola::TLogViewForm>([this] { return ConnectTarvex(tcApp | tcTarget | tcCalc, bus); });
    ASSERT_NE(form->TARVEX, nullptr) << form->ClaimError;
    EXPECT_EQ(form->TARVEX->get_OLEUser(), "Grivola");
    const QSet<qint64> pids = tarvexProcesses();
    ASSERT_EQ(pids.size(), 1);

    const struct {
        const char* folder;
        const char* name;
    } cases[] = {{"native", "thinfilm.xtvd"}, {"idf", "thinfilm.xml"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString doc = Copy(c.folder, c.name);
        form->OpenFile(doc.toStdString());
        EXPECT_TRUE(Boxes().empty()) << Boxes().front();
        EXPECT_TRUE(QFileInfo::exists(dir() + "/" + c.folder + "/TARVEX.LOG"));
        const std::string shown = form->TARVEX->get_FileName();
        EXPECT_EQ(QFileInfo(QString::fromStdString(shown)).absolutePath(), QFileInfo(doc).canonicalPath());
        EXPECT_EQ(form->windowTitle().toStdString(), "Grivola - " + shown);

        // The log's beam and reaction columns and the derived ones.
        int beam = 0, reaction = 0, stopping = 0, resolution = 0;
        for (int i = 0; i < form->Data.NumberOfColums(); ++i) {
            const std::string t = form->Data.GetTitle(i);
            beam += t.rfind("Projectile data : ", 0) == 0;
            reaction += t.rfind("RBS ", 0) == 0;
            stopping += t.find(" : Effective stopping power") != std::string::npos;
            resolution += form->Data.ColumnIsFinalResolution(i);
        }
        EXPECT_GT(beam, 0);
        EXPECT_GT(reaction, 0);
        EXPECT_GT(stopping, 0);
        EXPECT_GT(resolution, 0);
        EXPECT_EQ(form->DataWindow.size(), 1u);
    }

    // "&Update data" calculates the document again in the same TARVEX.
    const int columns = form->Data.NumberOfColums();
    form->UpdateDataClick();
    EXPECT_EQ(form->Data.NumberOfColums(), columns);
    EXPECT_EQ(tarvexProcesses(), pids);

    form.reset();
    EXPECT_TRUE(waitForExit(*pids.begin()));
}

// A document the TARVEX refuses is named with the TARVEX's reason on the
// second line, and nothing waits on a pipe.
TEST_F(GrivolaBusTest, ARefusedDocumentIsShownWithTheReasonTarvexGives)
{
    auto form =
        std::make_unique<Grivola::TLogViewForm>([this] { return ConnectTarvex(tcApp | tcTarget | tcCalc, bus); });
    ASSERT_NE(form->TARVEX, nullptr) << form->ClaimError;

    const QString nan = Copy("nan", "thinfilm.xtvd");
    {
        QFile f(nan);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray text = f.readAll();
        f.close();
        const QByteArray one = "<concentration units=\"fraction\"> 1.00000000000000E+0000</concentration>";
        ASSERT_EQ(text.count(one), 1);
        text.replace(one, "<concentration units=\"fraction\">Nan</concentration>");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    const std::string pipe = (dir() + "/pipe.xtvd").toStdString();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string folder = (dir() + "/folder.xtvd").toStdString();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));

    const struct {
        std::string name, reason;
    } cases[] = {
        {pipe, "File " + pipe + " is not a regular file."},
        {folder, "File " + folder + " is not a regular file."},
        {nan.toStdString(), "Layer 1 element Au concentration = nan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessMessagePresenter().Shown.clear();
        form->OpenFile(c.name);
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0], "Error reading file " + c.name + "\r\n" + c.reason);
        EXPECT_EQ(form->Data.NumberOfColums(), 0);
    }
}

TEST_F(GrivolaBusTest, TheProgramOpensItsArgumentInATarvexOfItsOwn)
{
    const QString doc = Copy("run", "thinfilm.xtvd");
    QProcess* grivola = startProcess(QStringLiteral(GRIVOLA_PROGRAM), {doc});
    // The log appears once the TARVEX it activated has calculated.
    QElapsedTimer clock;
    clock.start();
    while (!QFileInfo::exists(dir() + "/run/TARVEX.LOG") && clock.elapsed() < ProcessWaitMs)
        QThread::msleep(50);
    ASSERT_TRUE(QFileInfo::exists(dir() + "/run/TARVEX.LOG"));
    const QSet<qint64> pids = tarvexProcesses();
    ASSERT_EQ(pids.size(), 1);
    // Grivola gone, its TARVEX ends too.
    killRecorded(grivola->processId());
    EXPECT_TRUE(waitForExit(*pids.begin()));
}

} // namespace
