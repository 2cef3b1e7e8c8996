// Generated stopping tables and the SRIM module run.

#include "physicsfixture.h"

#include "foundation/textio.h"

#include <QFileInfo>
#include <cmath>

using StopGenTest = PhysicsDataTest;

namespace {

// Splits text into its lines by reading one line at a time until the reader reports end of text,
// so tests can count rows and inspect single lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    TTextReader r(text);
    while (!r.Eof())
        lines.push_back(r.ReadLine());
    return lines;
}

} // namespace

// The grid is geometric: it starts at 1.0 and each point is 1.013 times the one before, so point
// 999 (the 1000th) is 1.013^999.
TEST_F(StopGenTest, EnergyGrid)
{
    // Light ions get the whole grid as well: 60 MeV helium lies inside it.
    const auto light = StoppingTableEnergies(2);
    ASSERT_EQ(light.size(), 1000u);
    EXPECT_EQ(light.front(), 1.0);
    // A relative tolerance of 1e-9 allows for rounding that builds up from repeated
    // multiplication, whatever the size of the last value.
    EXPECT_NEAR(light.back(), std::pow(1.013, 999), 1e-9 * light.back());
    // Worked check: 999 × ln(1.013) ≈ 12.90, and e^12.90 ≈ 4.0e5, so the top of the grid is just
    // above 400000.
    EXPECT_GT(light.back(), 400000.0);
    // Argument 3 yields the same 1000-point grid and the same top as argument 2.
    const auto heavy = StoppingTableEnergies(3);
    ASSERT_EQ(heavy.size(), 1000u);
    EXPECT_NEAR(heavy.back(), std::pow(1.013, 999), 1e-9 * heavy.back());
}

TEST_F(StopGenTest, ZieglerBiersackTableIsWrittenOnceAndReused)
{
    const std::string name = Zb::ZBStoppingFileName(1, 1.0078, 14);
    ASSERT_TRUE(Zb::CreateZBStopping(1, 1.0078, 14));
    const auto lines = Lines(testsupport::readFile(userStopDir() + name));
    ASSERT_EQ(lines.size(), 1000u);
    // Each number is written in a 23-character field: a leading space, 1.00000000000000, then a
    // four-digit exponent.
    EXPECT_EQ(lines.front().substr(0, 23), " 1.00000000000000E+0000");
    // A row holds three such fields (energy and two stopping values) plus two more characters, 71
    // in all.
    EXPECT_EQ(lines.front().size(), 3 * 23 + 2u);
    TTextReader last(lines.back());
    double e = 0, se = 0, sn = 0;
    ASSERT_TRUE(last.Read(e) && last.Read(se) && last.Read(sn));
    // The tolerance is looser here than in EnergyGrid because the value went through 14-digit
    // text.
    EXPECT_NEAR(e, std::pow(1.013, 999), 1e-6 * e);
    EXPECT_GT(se, 0.0);
    EXPECT_GT(sn, 0.0);

    // Lithium: the full grid.
    ASSERT_TRUE(Zb::CreateZBStopping(3, 7.016, 14));
    EXPECT_EQ(Lines(testsupport::readFile(userStopDir() + Zb::ZBStoppingFileName(3, 7.016, 14))).size(), 1000u);

    // A second request reads the table on disk and does not make a new one.
    const std::string marker = "1 0.5 0\n100000 0.5 0\n";
    testsupport::writeFile(userStopDir() + name, marker);
    TListOfStops L;
    ASSERT_TRUE(L.AddData(1, 1.0078, 14, 1, 0));
    EXPECT_EQ(L.StopData[1]->InterpolateXY(1000), 0.5);
    // The file on disk is unchanged, so AddData did not write a new table over it.
    EXPECT_EQ(testsupport::readFile(userStopDir() + name), marker);
}

TEST_F(StopGenTest, NoTableWithoutCoefficients)
{
    // Beyond the coefficient tables.
    EXPECT_FALSE(Zb::CreateZBStopping(1, 1.0078, 93));
    // A failed request leaves no file behind under the name it would have used.
    EXPECT_FALSE(StopFileExists(Zb::ZBStoppingFileName(1, 1.0078, 93)));
    EXPECT_NE(LastMessage().find("1 to 92"), std::string::npos);
    // Atomic number 0 is refused, and nothing is written.
    EXPECT_FALSE(Zb::CreateZBStopping(0, 1.0087, 14)); // neutrons need no table
    EXPECT_FALSE(StopFileExists(Zb::ZBStoppingFileName(0, 1.0087, 14)));
    TListOfStops L;
    EXPECT_FALSE(L.AddData(95, 243.0, 14, 1, 0));
    EXPECT_FALSE(StopFileExists(Zb::ZBStoppingFileName(95, 243.0, 14)));

    // Coefficient files missing: no table, not even a zero one.
    QFile::remove(QString::fromStdString(stopDir + "SCOEF.95B"));
    EXPECT_FALSE(L.AddData(1, 1.0078, 14, 1, 0));
    // A failed AddData adds no entry to the list.
    EXPECT_EQ(L.NumberOfStops, 0);
    EXPECT_FALSE(StopFileExists(Zb::ZBStoppingFileName(1, 1.0078, 14)));
    // No ZB_ file exists in either the shipped or the user folder, so no empty or zero-filled
    // table was left behind.
    EXPECT_EQ(QDir(QString::fromStdString(stopDir)).entryList({"ZB_*"}, QDir::Files).size(), 0);
    EXPECT_EQ(QDir(QString::fromStdString(userStopDir())).entryList({"ZB_*"}, QDir::Files).size(), 0);
    // AddData puts its own text in front of the creator's message.
    EXPECT_EQ(LastMessage(), "Unable to create stopping power data file Unable to create "
                             "Ziegler-Biersack stopping power data file.\r\nConsult the TARVEX "
                             "User's Guide for trouble shooting.");
}

TEST_F(StopGenTest, MissingStoppingDirectory)
{
    // The user's stopping folder cannot be made: a file stands in the way.
    testsupport::writeFile(path("blocked"), "a file\n");
    // The user data path points at a regular file, so the stopping folder beneath it can never be
    // created.
    Path->UserDataPath = path("blocked") + "/";
    // The path is captured now so that the expected message uses exactly the text the code
    // reports.
    const std::string missing = userStopDir();
    // The coefficients are read from the shipped folder; only the table cannot be written.
    EXPECT_FALSE(Kkkns::CreateKKKNSStopping(1, 1.0078, 6));
    EXPECT_EQ(LastMessage(), "Unable to create KKKNS stopping power data file Unable to write to "
                             "file " +
                                 missing + "KKKNS_1_1_6.dat.\r\nDirectory " + missing +
                                 " does not exist.\r\nPlease check the stopping power data "
                                 "directory in Options:Preferences:Directories.");
}

class SRIMModuleTest : public PhysicsDataTest {
protected:
    void SetUp() override
    {
        PhysicsDataTest::SetUp();
        // The module folder name contains a space, so the code must handle such paths.
        SetSRIMDir(path("SRIM") + "/");
        moduleDir = path("SRIM") + "/SR Module/";
        QDir().mkpath(QString::fromStdString(moduleDir));
    }
    // A fake module: a shell script that writes the table named in SR.IN with
    // `rows` rows and ends with `exitCode`.
    void MakeModule(int rows, int exitCode, bool executable = true)
    {
        const std::string script = "#!/bin/sh\n"
                                   "out=$(sed -n '3p' SR.IN | tr -d '\"\\r')\n"
                                   "{ echo h1; echo h2; echo h3; echo h4; i=0; while [ $i -lt " +
                                   std::to_string(rows) +
                                   " ]; do i=$((i+1)); echo \"$i 1000 50\"; done; } > \"$out\"\n"
                                   "exit " +
                                   std::to_string(exitCode) + "\n";
        const std::string file = moduleDir + "SRModule.exe";
        testsupport::writeFile(file, script);
        // Without the owner-execute bit the script can be started only through a launcher, as
        // LauncherPrefixRunsTheModule does.
        QFile::setPermissions(QString::fromStdString(file),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  (executable ? QFileDevice::ExeOwner : QFileDevice::Permissions()));
    }
    std::string moduleDir;
};

TEST_F(SRIMModuleTest, TableArrivesInTheStoppingDirectory)
{
    MakeModule(1000, 0);
    TListOfStops L;
    ASSERT_TRUE(L.AddData(2, 4.0026032497, 14, 4, 1)) << LastMessage();
    const std::string name = Srim2003::SRIM2003StoppingFileName(2, 4.0026032497, 14);
    EXPECT_TRUE(StopFileExists(name));
    // The finished table is in the stopping folder and no copy remains in the module folder.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(moduleDir + name)));
    // Every row carries the same values, so any energy gives the same result, 1050 scaled down by
    // 1000.
    EXPECT_NEAR(L.StopData[1]->InterpolateXY(100.0), 1.05, 1e-12); // (1000 + 50) eV

    // The module's input.
    const auto in = Lines(testsupport::readFile(moduleDir + "SR.IN"));
    // SR.IN consists of 15 header lines, one line per grid energy, and one closing line.
    ASSERT_EQ(in.size(), 15u + 1000u + 1u);
    EXPECT_EQ(in[0], "---Stopping/Range Input Data (Number-format: Period = Decimal Point)");
    EXPECT_EQ(in[2], "\"SRIM2003_2_4_14.dat\"");
    EXPECT_EQ(in[4], "2    4.00260324970000E+0000");
    EXPECT_EQ(in[10].substr(0, 12), "14   \"Si\"   ");
    EXPECT_EQ(in[12], "7");
    EXPECT_EQ(in[14], "0    0");
    // Energies use the same 23-character field format as the generated tables.
    EXPECT_EQ(in[15], " 1.00000000000000E+0000");
    EXPECT_EQ(in.back(), "0");

    // A second calculation does not run the module again.
    QFile::remove(QString::fromStdString(moduleDir + "SRModule.exe"));
    TListOfStops L2;
    EXPECT_TRUE(L2.AddData(2, 4.0026032497, 14, 4, 0));
}

TEST_F(SRIMModuleTest, LauncherPrefixRunsTheModule)
{
    MakeModule(1000, 0, false); // not executable by itself
    // The launcher is placed before the module path, so /bin/sh runs the script even though it is
    // not executable.
    SetSRIMLauncher("/bin/sh");
    EXPECT_TRUE(Srim2003::CreateSRIM2003Stopping(6, 12.0, 14)) << LastMessage();
    EXPECT_TRUE(StopFileExists("SRIM2003_6_12_14.dat"));
}

TEST_F(SRIMModuleTest, FailuresLeaveNoTable)
{
    struct Case {
        int rows, exitCode;
        const char* message;
    };
    // A nonzero exit code and a table shorter than the 1000-point grid must each count as a
    // failure.
    const Case cases[] = {
        {1000, 3, "exit code 3"},
        {500, 0, "incomplete (500 of 1000 rows)"},
    };
    const std::string name = Srim2003::SRIM2003StoppingFileName(1, 1.0078, 14);
    // Each case writes a new module over the last one. Neither case may put a table into the
    // stopping folder.
    for (const Case& k : cases) {
        MakeModule(k.rows, k.exitCode);
        EXPECT_FALSE(Srim2003::CreateSRIM2003Stopping(1, 1.0078, 14));
        EXPECT_NE(LastMessage().find(k.message), std::string::npos) << k.message;
        EXPECT_FALSE(StopFileExists(name));
    }
    // The module's own output is left for inspection when it cannot be used.
    EXPECT_TRUE(QFile::exists(QString::fromStdString(moduleDir + name)));

    QFile::remove(QString::fromStdString(moduleDir + "SRModule.exe"));
    EXPECT_FALSE(Srim2003::CreateSRIM2003Stopping(1, 1.0078, 14));
    // Once the module file is gone, the failure happens at launch, and only the start of the
    // message is checked.
    EXPECT_EQ(LastMessage().substr(0, 40), "Unable to run SRIM module Error code: 2.");

    // Through the reader: its own message follows.
    TListOfStops L;
    EXPECT_FALSE(L.AddData(1, 1.0078, 14, 4, 0));
    // The list stays empty, and AddData replaces the message with its own SRIM guidance.
    EXPECT_EQ(L.NumberOfStops, 0);
    EXPECT_EQ(LastMessage(), "Unable to create stopping power data file. Unable to create SRIM "
                             "stopping power data file.\r\nConsult the TARVEX User's Guide "
                             "(\"Using SRIM stopping powers\") for trouble shooting.");
}

TEST_F(SRIMModuleTest, WithoutSRIMInstallation)
{
    // An empty SRIM folder makes the module path the relative "SR Module/", which does not exist.
    // The run therefore stops before the module is started, while SR.IN is being written.
    SetSRIMDir("");
    EXPECT_FALSE(Srim2003::CreateSRIM2003Stopping(2, 4.0026, 14));
    EXPECT_EQ(LastMessage(), "Unable to create SRIM Module input file Unable to write to file SR "
                             "Module/SR.IN.\r\nDirectory SR Module/ does not exist.");
    EXPECT_FALSE(StopFileExists(Srim2003::SRIM2003StoppingFileName(2, 4.0026, 14)));
}

TEST_F(SRIMModuleTest, CommaDecimalSeparatorIsRepaired)
{
    MakeModule(1000, 0);
    // The previous default locale is saved so that the German one, whose decimal separator is a
    // comma, does not carry into later tests.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const std::string name = Srim2003::SRIM2003StoppingFileName(1, 1.0078, 14);
    // Four header lines are followed by one row written with comma decimals, as the module
    // produces under such a locale.
    testsupport::writeFile(moduleDir + name, "h\nh\nh\nh\n1,5 2,25 0,5\n");
    EXPECT_TRUE(Srim2003::RepairSRIM2003File(1, 1.0078, 14));
    QLocale::setDefault(saved);
    // The header lines are kept as they were and only the commas in the data row are turned into
    // points, even though the default locale was German during the repair.
    EXPECT_EQ(testsupport::readFile(moduleDir + name), "h\nh\nh\nh\n1.5 2.25 0.5\n");
}
