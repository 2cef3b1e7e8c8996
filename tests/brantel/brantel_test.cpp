// Brantel's holder and automation class in-process: defaults, the three
// readers, files and streams, element lists and acquisition times.

#include "companions/brantel/mainform.h"
#include "companions/brantel/tarvexbrantel.h"

#include "support/pipeguard.h"
#include "support/testsupport.h"

#include "datafiles/startup.h"
#include "foundation/globals.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include <sys/stat.h>

namespace {

// Factor from radians to degrees. The old text file's expected angles are written in radians and
// multiplied by it, because the getters answer in degrees: 2.8 × Degrees ≈ 160.43.
constexpr double Degrees = 180.0 / M_PI;

// Each test gets a fresh form and an automation object bound to it, plus the temporary folder of
// TempDirTest for files the test writes itself.
class BrantelTest : public testsupport::TempDirTest {
protected:
    // Runs once for the whole suite. The application object has to exist before the model starts,
    // and the started model is shared by every test until TearDownTestSuite shuts it down.
    static void SetUpTestSuite()
    {
        testsupport::ensureCoreApplication("brantel_tests");
        Tarvex::StartupModel();
    }
    static void TearDownTestSuite() { Tarvex::ShutdownModel(); }

    static QString data(const std::string& relative)
    {
        return QString::fromStdString(testsupport::testDataFile(relative));
    }
    // Whole content of a file. A failed open is recorded as a non-fatal failure and leaves the
    // array empty, which the stream readers are expected to refuse.
    static QByteArray bytes(const QString& file)
    {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        return f.readAll();
    }

    // Every value the class answers, as text (acquisition times "error" when
    // refused), to compare two states at once.
    QStringList snapshot()
    {
        // Calls one acquisition getter through a member pointer. These getters throw when no
        // measured spectrum is held, and the catch turns that into the text "error", so two
        // snapshots can still be compared as lists.
        auto date = [&](double (Brantel::TTarvexBrantel::*get)()) {
            try {
                // With 17 significant digits a double prints in a form that reads back to the same
                // value, so equal snapshots mean equal values, not merely close ones.
                return QString::number((brantel.*get)(), 'g', 17);
            } catch (const std::exception&) {
                return QStringLiteral("error");
            }
        };
        QStringList s;
        // Entries 0 to 7 of the list: energy, the three angles, the three thicknesses and the
        // projectile mass. The fresh-object test picks entries 4 to 6 as the thicknesses.
        for (double v : {brantel.get_Energy(), brantel.get_Theta(), brantel.get_Alpha(), brantel.get_Beta(),
                         brantel.get_TargetThickness(), brantel.get_FoilThickness(), brantel.get_WindowThickness(),
                         brantel.get_ProjectileMass()})
            s << QString::number(v, 'g', 17);
        // Entries 8 to 12: target layers, target elements, projectile Z, foil layers and window
        // layers, in this order.
        for (int v : {brantel.get_TargetNumberOfLayers(), brantel.get_TargetNumberOfElements(),
                      brantel.get_ProjectileZ(), brantel.get_FoilNumberOfLayers(), brantel.get_WindowNumberOfLayers()})
            s << QString::number(v);
        // A limit of 9 lists every element, since none of the test files has more than three.
        s << brantel.get_ProjectileName() << brantel.TargetElements(9) << brantel.FoilElements(9)
          << brantel.WindowElements(9) << date(&Brantel::TTarvexBrantel::get_StartAcquisition)
          << date(&Brantel::TTarvexBrantel::get_EndAcquisition);
        return s;
    }

    // The form is declared before the automation object, which is built with a reference to it.
    // Members are constructed in declaration order, so the form already exists when that reference
    // is taken.
    Brantel::TMainForm form;
    Brantel::TTarvexBrantel brantel{form};
};

// Chooses which reader a case calls. None reads nothing and checks the state left by the reset.
enum class TReader { None, IDF, TVD };

// One row of the table. A nullopt, a negative thickness or a null element list marks a check the
// case skips.
struct TCase {
    const char* what;
    TReader reader;
    std::string file; // below the test data, or a name that does not exist
    bool ok;
    double energy, theta, alpha;
    const char* projectile;
    int z;
    // nullopt skips the layer count check.
    std::optional<int> targetLayers;
    // A negative value skips the thickness check.
    double targetThickness;
    // Null skips the element list check.
    const char* elements9;
    std::optional<double> start; // none: answered with an error
};

TEST_F(BrantelTest, AnswersForFreshObjectsAndEachKindOfFile)
{
    // The multi-spectrum file skips the target checks (nullopt, -1, nullptr) and is checked only
    // on beam, geometry and start time.
    const TCase cases[] = {
        {"fresh object", TReader::None, "", true, 0, 180, 0, "XX", -1, 0, 0, "", std::nullopt},
        {"missing document", TReader::IDF, "brantel/no-such-file.xtvd", false, 0, 180, 0, "XX", -1, 0, 0, "",
         std::nullopt},
        {"old text file", TReader::TVD, "brantel/old.tvd", true, 2000, 2.8 * Degrees, 0.1 * Degrees, "He", 2, 1, 100,
         "Si", 0.0},
        // 170 degrees scattering at 10 degrees incidence; acquired 2017-07-31 12:30.
        {"native file", TReader::IDF, "brantel/native.xtvd", true, 2000, 170, 10, "He", 2, 3, 1300, "Si C N",
         42947.5208333},
        // The first of three spectra: 4He at 2 MeV, 165 degrees, started 2021-03-04 05:06:07.
        {"several spectra", TReader::IDF, "datafiles/foreign_multi.xml", true, 2000, 165, 0, "He", 2, std::nullopt, -1,
         nullptr, 44259.2125810185},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the defaults. Without the reset, a failing or absent read would
        // show the values of the case before it.
        form.ResetObjects();
        const QString file = data(c.file);
        if (c.reader == TReader::IDF) {
            EXPECT_EQ(brantel.ReadIDFFile(file), c.ok);
        }
        if (c.reader == TReader::TVD) {
            EXPECT_EQ(brantel.ReadTVDFile(file), c.ok);
        }
        // These checks run for every case, including those that read nothing or fail.
        EXPECT_NEAR(brantel.get_Energy(), c.energy, 1e-9);
        EXPECT_NEAR(brantel.get_Theta(), c.theta, 1e-12);
        EXPECT_NEAR(brantel.get_Alpha(), c.alpha, 1e-12);
        EXPECT_EQ(brantel.get_ProjectileName().toStdString(), c.projectile);
        EXPECT_EQ(brantel.get_ProjectileZ(), c.z);
        // Mass is checked only for helium (Z 2). The fresh object has Z -1 and mass 0.
        if (c.z == 2) {
            EXPECT_NEAR(brantel.get_ProjectileMass(), 4.0026, 1e-3);
        }
        if (c.targetLayers) {
            EXPECT_EQ(brantel.get_TargetNumberOfLayers(), *c.targetLayers);
        }
        if (c.targetThickness >= 0) {
            EXPECT_NEAR(brantel.get_TargetThickness(), c.targetThickness, 1e-9);
        }
        if (c.elements9) {
            EXPECT_EQ(brantel.TargetElements(9).toStdString(), c.elements9);
        }
        // None of the files has a foil or a window, so these stay 0 in every case.
        EXPECT_EQ(brantel.get_WindowNumberOfLayers(), 0);
        EXPECT_EQ(brantel.get_FoilNumberOfLayers(), 0);
        EXPECT_EQ(brantel.FoilElements(5).toStdString(), "");
        // A case without a start time expects both start and end to throw.
        if (c.start) {
            EXPECT_NEAR(brantel.get_StartAcquisition(), *c.start, 1e-7);
        } else {
            EXPECT_THROW(brantel.get_StartAcquisition(), std::exception);
            EXPECT_THROW(brantel.get_EndAcquisition(), std::exception);
        }
    }
}

TEST_F(BrantelTest, FreshObjectHoldsTheConstructorsState)
{
    // Theta is pi in radians: exactly 180 degrees.
    EXPECT_EQ(brantel.get_Theta(), 180.0);
    EXPECT_EQ(brantel.get_Beta(), 0.0);
    EXPECT_EQ(brantel.get_ProjectileMass(), 0.0);
    EXPECT_EQ(brantel.TargetElements(5), "");
    // Taken before any read, so the comparison after the failed read covers every value at once.
    const QStringList fresh = snapshot();
    EXPECT_EQ(fresh.mid(4, 3), QStringList({"0", "0", "0"}));      // thicknesses
    EXPECT_EQ(fresh.mid(8, 5), QStringList({"0", "0", "-1", "0", "0"})); // layers, elements, Z

    // A failed read leaves every value at its default.
    EXPECT_FALSE(brantel.ReadIDFFile(data("brantel/no-such-file.xtvd")));
    EXPECT_EQ(snapshot(), fresh);
}

TEST_F(BrantelTest, ElementListsGoByAbundanceAndMarkWhatIsLeftOut)
{
    // 100 C 0.5 N 0.5 over 1000 + 200 of Si (1e15 atoms/cm2).
    ASSERT_TRUE(brantel.ReadIDFFile(data("brantel/native.xtvd")));
    // Elements are counted over all layers, three in this file.
    EXPECT_EQ(brantel.get_TargetNumberOfElements(), 3);
    EXPECT_EQ(brantel.TargetElements(3), "Si C N");
    // When the limit is below the count, only that many symbols are kept, followed by " ...". A
    // limit of 0 leaves just the marker, leading space included.
    EXPECT_EQ(brantel.TargetElements(2), "Si C ...");
    EXPECT_EQ(brantel.TargetElements(0), " ...");
    EXPECT_EQ(brantel.FoilElements(9), "");
    // The fraction of the day is the time: 0.53125 × 24 = 12.75 h, 15 minutes after the start.
    EXPECT_NEAR(brantel.get_EndAcquisition(), 42947.53125, 1e-7); // 12:45
}

TEST_F(BrantelTest, AFailedReadLeavesNothingOfTheFileBefore)
{
    // A good read first, so the failed read has a previous document it must clear.
    ASSERT_TRUE(brantel.ReadIDFFile(data("brantel/native.xtvd")));
    ASSERT_EQ(brantel.get_TargetNumberOfLayers(), 3);
    const QString broken = QString::fromStdString(path("broken.tvd"));
    // A "Setup" line followed by text where a number is expected.
    testsupport::writeFile(broken.toStdString(), "Setup\nnot a number\n");
    // The failed read is expected to reset the object, not to keep the document read before it.
    EXPECT_FALSE(brantel.ReadTVDFile(broken));
    EXPECT_EQ(brantel.get_TargetNumberOfLayers(), 0);
    EXPECT_EQ(brantel.get_Energy(), 0);

    // The same check for the IDF reader, handed the same broken text.
    ASSERT_TRUE(brantel.ReadIDFFile(data("brantel/native.xtvd")));
    EXPECT_FALSE(brantel.ReadIDFFile(broken));
    EXPECT_EQ(brantel.get_TargetNumberOfLayers(), 0);
    // No measured spectrum after a document read that failed.
    EXPECT_THROW(brantel.get_StartAcquisition(), std::exception);
}

// A named pipe, a device, a folder or a huge file handed to either reader:
// refused at once with the reason (a pipe once held the only server thread,
// so that every other client waited), and nothing of a file is kept.
TEST_F(BrantelTest, PipesDevicesFoldersAndHugeFilesAreRefusedAtOnce)
{
    const std::string pipe = path("pipe.xtvd");
    // A FIFO in the temporary folder, readable and writable by the owner only.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string huge = path("huge.xtvd");
    testsupport::writeFile(huge, "");
    // Resized to one byte over 256 MiB without writing data.
    std::filesystem::resize_file(huge, 256ull * 1024 * 1024 + 1); // sparse: no disk used
    // After each refused read the whole state must equal this fresh state, which shows the refusal
    // also dropped the native document read just before.
    const QStringList fresh = snapshot();
    // A FIFO, a character device, the temporary folder itself and the oversized file, each handed
    // to both readers.
    for (const std::string& name : {pipe, std::string("/dev/zero"), dir(), huge}) {
        for (const bool idf : {true, false}) {
            SCOPED_TRACE(name + (idf ? " IDF" : " TVD"));
            // Re-reading the native file before every try gives each refusal something to clear.
            ASSERT_TRUE(brantel.ReadIDFFile(data("brantel/native.xtvd")));
            bool ok = true;
            // The read runs inside returnsWithoutWaitingOnPipe with the FIFO. Opening a FIFO for
            // reading blocks until a writer opens it, so a reader that tried to open it would
            // stall here.
            ASSERT_TRUE(testsupport::returnsWithoutWaitingOnPipe(pipe, [&] {
                const QString file = QString::fromStdString(name);
                ok = idf ? brantel.ReadIDFFile(file) : brantel.ReadTVDFile(file);
            }));
            EXPECT_FALSE(ok);
            EXPECT_EQ(snapshot(), fresh);
            // The message starts with "Unable to read file" twice, then the name, then a line
            // break with "File <name> is " and the reason, which varies by kind. rfind(…, 0) == 0
            // tests for that prefix.
            const std::string msg = MessageDlgX->Get_LastMessage();
            EXPECT_EQ(msg.rfind("Unable to read file Unable to read file " + name + ".\r\nFile " + name + " is ", 0),
                      0u)
                << msg;
        }
    }
}

TEST_F(BrantelTest, StreamsAnswerAsTheFileOfTheSameBytes)
{
    // Each file paired with the reader that takes it.
    const struct {
        std::string file;
        bool idf;
    } files[] = {{"brantel/native.xtvd", true}, {"datafiles/foreign_multi.xml", true}, {"brantel/old.tvd", false}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.file);
        const QString name = data(f.file);
        ASSERT_TRUE(f.idf ? brantel.ReadIDFFile(name) : brantel.ReadTVDFile(name));
        const QStringList fromFile = snapshot();
        // A reset between the two reads, so a value equal to the file's cannot be left over from
        // the file read.
        form.ResetObjects();
        ASSERT_TRUE(f.idf ? brantel.ReadIDFStream(bytes(name)) : brantel.ReadTVDStream(bytes(name)));
        EXPECT_EQ(snapshot(), fromFile);

        // One byte that is no UTF-8 spoils the whole text.
        QByteArray spoilt = bytes(name);
        // Adds the byte 0xFF and a newline after the first line. 0xFF never occurs in UTF-8, so
        // decoding fails. With no newline, indexOf gives -1 and the bytes go to the front.
        spoilt.insert(spoilt.indexOf('\n') + 1, "\xff\n");
        EXPECT_FALSE(f.idf ? brantel.ReadIDFStream(spoilt) : brantel.ReadTVDStream(spoilt));
        // A failed stream read clears the state as well.
        EXPECT_EQ(brantel.get_TargetNumberOfLayers(), 0);
    }
    // An empty byte array is refused by both stream readers.
    EXPECT_FALSE(brantel.ReadIDFStream(QByteArray()));
    EXPECT_FALSE(brantel.ReadTVDStream(QByteArray()));
}

} // namespace
