// SigmaCalc: reaction and file-name texts, the reaction list "SC.lst", the
// version file, runs of a fake SigmaCalc written by the test, and the move of
// its output file.

#include "physics/sigmacalc.h"

#include "crosssection_fixture.h"
#include "foundation/units.h"
#include "foundation/uregistry.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/element.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <QFile>
#include <QFileInfo>

#include <clocale>
#include <string>
#include <vector>

namespace {

using testsupport::CrossSectionFixture;

// Fixture whose tests build the SigmaCalc globals (the reaction list and the version number)
// through InitSigmaCalc. TearDown releases them again after every test.
class SigmaCalcTest : public CrossSectionFixture {
protected:
    void TearDown() override
    {
        // DoneSigmaCalc runs in every test, including those that never call InitSigmaCalc, such as
        // VersionFile. It runs before the base teardown, so the next test starts without a
        // reaction list left over from this one.
        DoneSigmaCalc();
        CrossSectionFixture::TearDown();
    }

    // A reaction identity as "SC.lst" gives it (masses already exact).
    static void reaction(TCrSecData& d, int zaa, double maa, int za, double ma, int zb, double mb, int zbb, double mbb,
                         double q = 0, int n = 0, bool all = false)
    {
        d.ZAA = zaa;
        d.MAA = maa;
        d.ZA = za;
        d.MA = ma;
        d.ZB = zb;
        d.MB = mb;
        d.ZBB = zbb;
        d.MBB = mbb;
        d.Q = q;
        d.n = n;
        d.AllIsotopes = all;
        // Typ is derived from the fields set above, so it must stay the last assignment; computing
        // it earlier would use the values of a previous reaction.
        d.Typ = d.ReactionTyp();
    }

    // Writes an executable fake SigmaCalc: a shell script with the given body.
    void installFakeSigmaCalc(const std::string& body) { testsupport::installFakeSigmaCalc(Path->SigmaCalcPath, body); }
    // Plain string concatenation, so rel is given without a leading separator, as in "Crsec/…".
    std::string programFile(const std::string& rel) const { return Path->ProgramPath + rel; }
};

// Each case checks the reaction text and the output name built from the same identity. The angle
// is written with one decimal: 150.04° gives "150.0" and 135.25° gives "135.3". AllIsotopes puts
// "nat" in place of the mass number, and level n=1 appears as "dp1" and as "1H1" after the
// ejectile. Helium-3 adds no particle letters, so its text ends in a space.
TEST_F(SigmaCalcTest, ReactionAndOutputNames)
{
    struct Case {
        const char* what;
        int zaa;
        double maa;
        int za;
        double ma;
        int zb;
        double mb;
        int zbb;
        double mbb;
        double q;
        int n;
        bool all;
        double thetaDeg;
        const char* reaction;
        const char* outName;
    } cases[] = {
        {"proton elastic on oxygen-16", 8, 15.9949, 1, 1.00783, 1, 1.00783, 8, 15.9949, 0, 0, false, 165, "O-16 pp",
         "SC_16O_1H_1H_16O_165.0"},
        {"alpha elastic", 8, 15.9949, 2, 4.0026, 2, 4.0026, 8, 15.9949, 0, 0, false, 170, "O-16 aa",
         "SC_16O_4He_4He_16O_170.0"},
        {"deuteron elastic", 6, 12, 1, 2.0141, 1, 2.0141, 6, 12, 0, 0, false, 150.04, "C-12 dd",
         "SC_12C_2H_2H_12C_150.0"},
        {"natural carbon", 6, 12.0107, 1, 1.00783, 1, 1.00783, 6, 12.0107, 0, 0, true, 165, "C-nat pp",
         "SC_natC_1H_1H_natC_165.0"},
        {"nuclear reaction, level 1", 7, 14.0031, 1, 2.0141, 1, 1.00783, 7, 15.0001, 8609, 1, false, 135.25, "N-14 dp1",
         "SC_14N_2H_1H1_15N_135.3"},
        {"helium-3 has no letter", 8, 15.9949, 2, 3.0160, 2, 3.0160, 8, 15.9949, 0, 0, false, 90, "O-16 ",
         "SC_16O_3He_3He_16O_90.0"},
    };
    for (const auto& c : cases) {
        // Labels any failure inside the loop with the case's description, since all cases share
        // the same two assertions.
        SCOPED_TRACE(c.what);
        TCrSecData d(0, false);
        reaction(d, c.zaa, c.maa, c.za, c.ma, c.zb, c.mb, c.zbb, c.mbb, c.q, c.n, c.all);
        EXPECT_EQ(Sigmacalc::SigmaCalcReactionStr(d), c.reaction);
        // The name functions take the angle in radians, so the table's degrees are converted here.
        EXPECT_EQ(Sigmacalc::SigmaCalcOutFileName(d, c.thetaDeg * Units::DegToRad), c.outName);
    }
}

TEST_F(SigmaCalcTest, ParametersUseAPointWhateverTheLocale)
{
    TCrSecData d(0, false);
    reaction(d, 8, 15.9949, 1, 1.00783, 1, 1.00783, 8, 15.9949);
    // Passing nullptr only queries the locale. The result is copied at once because a later
    // setlocale call may overwrite the returned text.
    const char* old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old ? old : "C";
    // If the system lacks this locale, the call fails, the locale stays unchanged and the test
    // still passes.
    std::setlocale(LC_ALL, "de_DE.UTF-8"); // where available, a comma locale
    const std::vector<std::string> p = Sigmacalc::SigmaCalcParameters(d, 165 * Units::DegToRad);
    const std::string s = Sigmacalc::SigmaCalcParameterStr(d, 165 * Units::DegToRad);
    // The locale is restored before any check, so a failing expectation cannot leave the rest of
    // the test run in a comma locale.
    std::setlocale(LC_ALL, saved.c_str());
    // The angle is written with two decimals and a point. The parameter string joins the three
    // parts with single spaces, even though the reaction part holds a space itself.
    EXPECT_EQ(p, (std::vector<std::string>{"165.00", "O-16 pp", "SC_16O_1H_1H_16O_165.0"}));
    EXPECT_EQ(s, "165.00 O-16 pp SC_16O_1H_1H_16O_165.0");
}

TEST_F(SigmaCalcTest, ReactionListFromScLst)
{
    installFakeSigmaCalc("exit 0\n");
    testsupport::writeFile(Path->CrSecDataPath + "SC.lst",
                           "SigmaCalc reactions\n"
                           "ZAA ZA ZB ZBB MAA MA MB MBB Q n\n"
                           "8 1 1 8 16 1 1 16 0 0 proton elastic\n"
                           "6 1 1 6 -1 1 1 -1 0 0\n"
                           "8 1 1 8 16.0 1.0 1.0 16.0 0 0\n"       // repeats the first reaction
                           "7 1 1 7 14 2 1 15 8609 1\n"
                           "this line is not a reaction\n"
                           "\n"
                           "6 1 1\n"
                           "14 1 1 14 28 1 1 28 0 0\n");
    InitSigmaCalc();
    ASSERT_NE(ListOfSigmaCalcCrSecs, nullptr);
    ASSERT_EQ(ListOfSigmaCalcCrSecs->NumberOfCrSecs, 4);
    // The list is indexed from 1.
    const TCrSecData& o16 = *ListOfSigmaCalcCrSecs->CrSecData[1];
    // Masses written as integers in SC.lst come back as the isotope masses from the atom data.
    EXPECT_NEAR(o16.MAA, 15.99491462, 1e-6); // replaced by the atom data's isotope masses
    EXPECT_NEAR(o16.MA, 1.00782503, 1e-6);
    EXPECT_EQ(o16.Typ, 2);
    EXPECT_FALSE(o16.AllIsotopes);
    // Reactions read from the list start unselected.
    EXPECT_FALSE(ListOfSigmaCalcCrSecs->Choose[1]);
    const TCrSecData& cnat = *ListOfSigmaCalcCrSecs->CrSecData[2];
    EXPECT_TRUE(cnat.AllIsotopes);
    EXPECT_NEAR(cnat.MAA, 12.0107, 1e-3); // mean mass of carbon
    const TCrSecData& n14 = *ListOfSigmaCalcCrSecs->CrSecData[3];
    EXPECT_EQ(n14.Typ, 4);
    EXPECT_EQ(n14.n, 1);
    EXPECT_EQ(n14.Q, 8609);
    EXPECT_EQ(ListOfSigmaCalcCrSecs->CrSecData[4]->ZAA, 14);
    // The two unreadable lines are skipped and named in one message.
    const std::string msg = MessageDlgX->Get_LastMessage();
    EXPECT_NE(msg.find("Unable to read file"), std::string::npos);
    EXPECT_NE(msg.find("7, 9"), std::string::npos) << msg;
}

TEST_F(SigmaCalcTest, MissingScLstIsReportedOnlyWhenInstalled)
{
    // Without the fake program, a missing SC.lst gives an empty list and no message.
    InitSigmaCalc();
    EXPECT_EQ(ListOfSigmaCalcCrSecs->NumberOfCrSecs, 0);
    EXPECT_EQ(MessageDlgX->Get_LastMessage(), "");
    // DoneSigmaCalc is called before the second InitSigmaCalc, so it builds a fresh list instead
    // of adding to the first.
    DoneSigmaCalc();
    installFakeSigmaCalc("exit 0\n");
    EXPECT_TRUE(Sigmacalc::SigmaCalcInstalled());
    InitSigmaCalc();
    EXPECT_EQ(MessageDlgX->Get_LastMessage(),
              "Unable to read file Unable to read the file " + crSecDir() + "SC.lst\r\n The file was not found.");
}

TEST_F(SigmaCalcTest, VersionFile)
{
    // A missing file and an unreadable number both give 0, and neither shows a message. Leading
    // spaces before the number are accepted.
    EXPECT_EQ(Sigmacalc::GetSigmaCalcVersionNr(), 0); // missing
    testsupport::writeFile(Path->CrSecDataPath + "SCVersion.dat", "  2.1\n");
    EXPECT_DOUBLE_EQ(Sigmacalc::GetSigmaCalcVersionNr(), 2.1);
    testsupport::writeFile(Path->CrSecDataPath + "SCVersion.dat", "version two\n");
    EXPECT_EQ(Sigmacalc::GetSigmaCalcVersionNr(), 0);
    EXPECT_EQ(MessageDlgX->Get_LastMessage(), "");
}

TEST_F(SigmaCalcTest, RunPassesTheArgumentsUnchangedInItsFolder)
{
    // The fake writes its arguments one per line and its working folder, then
    // its output file where the program expects it.
    installFakeSigmaCalc("for a in \"$@\"; do echo \"$a\"; done > args.txt\n"
                         "pwd > cwd.txt\n"
                         "mkdir -p ../Crsec\n"
                         "echo 'Source: SigmaCalc 2.0' > \"../Crsec/$3.r33\"\n"
                         "exit 0\n");
    TCrSecData d(0, false);
    reaction(d, 8, 15.9949, 1, 1.00783, 1, 1.00783, 8, 15.9949);
    const std::vector<std::string> params = Sigmacalc::SigmaCalcParameters(d, 165 * Units::DegToRad);
    ASSERT_TRUE(Sigmacalc::RunSigmaCalc(params));
    // Each argument arrives whole, so "O-16 pp" reaches the fake as one argument and not split at
    // its space.
    EXPECT_EQ(testsupport::readFile(Path->SigmaCalcPath + "args.txt"), "165.00\nO-16 pp\nSC_16O_1H_1H_16O_165.0\n");
    const std::string cwd = testsupport::readFile(Path->SigmaCalcPath + "cwd.txt");
    // pwd output ends in a newline and may differ in links or a trailing slash. Both sides are
    // trimmed and made canonical before they are compared.
    EXPECT_EQ(QFileInfo(QString::fromStdString(cwd).trimmed()).canonicalFilePath(),
              QFileInfo(QString::fromStdString(Path->SigmaCalcPath)).canonicalFilePath());
    EXPECT_EQ(MessageDlgX->Get_LastMessage(), "");

    // The output moves into the cross-section directory's SigmaCalc folder.
    const std::string out = programFile("Crsec/SC_16O_1H_1H_16O_165.0.r33");
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(out)));
    // The move rebuilds the file name from d and the angle, so both must match those used for the
    // parameters of the run.
    ASSERT_TRUE(Sigmacalc::MoveSigmaCalcOutFile(d, 165 * Units::DegToRad));
    EXPECT_EQ(testsupport::readFile(Path->UserFolder(TDataFolder::CrSec) + "SigmaCalc/SC_16O_1H_1H_16O_165.0.r33"),
              "Source: SigmaCalc 2.0\n");
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(out)));
}

TEST_F(SigmaCalcTest, ArgumentsReachNoCommandInterpreter)
{
    installFakeSigmaCalc("for a in \"$@\"; do echo \"$a\"; done > args.txt\nexit 0\n");
    const std::vector<std::string> params = {"165.00", "O-16 pp; touch hacked", "$(touch hacked2) & x"};
    ASSERT_TRUE(Sigmacalc::RunSigmaCalc(params));
    EXPECT_EQ(testsupport::readFile(Path->SigmaCalcPath + "args.txt"),
              "165.00\nO-16 pp; touch hacked\n$(touch hacked2) & x\n");
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Path->SigmaCalcPath + "hacked")));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Path->SigmaCalcPath + "hacked2")));
}

TEST_F(SigmaCalcTest, FailuresAreReportedAndGiveFalse)
{
    // Not installed: the start fails.
    EXPECT_FALSE(Sigmacalc::RunSigmaCalc({"165.00", "O-16 pp", "x"}));
    std::string msg = MessageDlgX->Get_LastMessage();
    // The error code varies from system to system, so only the text's beginning is compared;
    // rfind(…, 0) == 0 tests for a prefix.
    EXPECT_EQ(msg.rfind("Unable to run SigmaCalc Unable to start SigmaCalc. Error code: ", 0), 0u) << msg;
    EXPECT_NE(msg.find("Please make sure that SigmaCalc is installed on your computer."), std::string::npos);

    // A non-zero exit code is reported with its value; no exception escapes.
    installFakeSigmaCalc("exit 3\n");
    EXPECT_FALSE(Sigmacalc::RunSigmaCalc({"165.00", "O-16 pp", "x"}));
    EXPECT_EQ(MessageDlgX->Get_LastMessage(),
              "Unable to run SigmaCalc The program SigmaCalc was started but indicated a problem. ReturnValue: 3.");
}

TEST_F(SigmaCalcTest, LauncherFromTheSettings)
{
    // A script without execute permission runs through the configured launcher.
    const std::string exe = Path->SigmaCalcPath + "SC.exe";
    testsupport::writeFile(exe, "echo \"$1\" > launched.txt\nexit 0\n");
    // The script is left without execute permission, so it can only run through the launcher
    // written below.
    QFile::setPermissions(QString::fromStdString(exe), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ASSERT_TRUE(Uregistry::VersionStore().WriteString(Sigmacalc::LauncherSettingsKey, "/bin/sh"));
    EXPECT_TRUE(Sigmacalc::RunSigmaCalc({"170.00", "O-16 aa", "y"}));
    // The launcher receives the script first and the parameters after it, so inside the script $1
    // is the angle.
    EXPECT_EQ(testsupport::readFile(Path->SigmaCalcPath + "launched.txt"), "170.00\n");
}

TEST_F(SigmaCalcTest, FailedCopyKeepsTheOutputFile)
{
    TCrSecData d(0, false);
    reaction(d, 8, 15.9949, 1, 1.00783, 1, 1.00783, 8, 15.9949);
    const std::string out = programFile("CrSec/SC_16O_1H_1H_16O_165.0.r33"); // folder spelt differently
    testsupport::writeFile(out, "data\n");
    // The target folder cannot be made: a file stands where it should be.
    testsupport::writeFile(Path->UserFolder(TDataFolder::CrSec) + "SigmaCalc", "in the way\n");
    // Creating the folder fails, so the move reports false and leaves the source file where it
    // was.
    EXPECT_FALSE(Sigmacalc::MoveSigmaCalcOutFile(d, 165 * Units::DegToRad));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(out)));
    // Once the way is free the same output moves.
    QFile::remove(QString::fromStdString(Path->UserFolder(TDataFolder::CrSec) + "SigmaCalc"));
    EXPECT_TRUE(Sigmacalc::MoveSigmaCalcOutFile(d, 165 * Units::DegToRad));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(out)));
    EXPECT_EQ(testsupport::readFile(Path->UserFolder(TDataFolder::CrSec) + "SigmaCalc/SC_16O_1H_1H_16O_165.0.r33"),
              "data\n");
}

TEST_F(SigmaCalcTest, MissingDataAreComputedAndFailedRunsSkipped)
{
    // The fake computes proton scattering on oxygen-16 and fails on silicon-28.
    installFakeSigmaCalc("echo \"$2\" >> calls.txt\n"
                         "if [ \"$2\" = \"Si-28 pp\" ]; then exit 3; fi\n" +
                         testsupport::fakeSigmaCalcOxygenOutput() + "exit 0\n");
    testsupport::writeFile(Path->CrSecDataPath + "SCVersion.dat", "2.0\n");
    testsupport::writeFile(Path->CrSecDataPath + "SC.lst", "header\nheader\n"
                                                           "8 1 1 8 16 1 1 16 0 0\n"  // O-16 pp
                                                           "14 1 1 14 28 1 1 28 0 0\n" // Si-28 pp
                                                           "6 1 1 6 12 1 1 12 0 0\n"   // not in the target
                                                           "8 2 2 8 16 4 4 16 0 0\n");  // another projectile
    // The list and version are re-read from the files written above. DoneSigmaCalc discards
    // whatever list existed before.
    DoneSigmaCalc();
    InitSigmaCalc();
    // All four reactions are listed, even the two that do not match this target and projectile.
    ASSERT_EQ(ListOfSigmaCalcCrSecs->NumberOfCrSecs, 4);
    ASSERT_EQ(SigmaCalcVersionNr, 2.0);

    TElement projectile;
    projectile.GetAtomData("H", true);
    projectile.SetToIsotope(1);
    TTarget target;
    target.AddLayer();
    // One layer with O-16 and Si-28 at 0.5 each, hit by H-1 projectiles.
    for (auto [symbol, mass] : {std::pair{"O", 16}, std::pair{"Si", 28}}) {
        TElement e;
        e.GetAtomData(symbol, true);
        e.SetToIsotope(mass);
        e.c = 0.5;
        target.Layer(1).AddElement(&e);
    }
    TSetup setup;
    setup.SetTheta(165 * Units::DegToRad);
    TCalc calc;
    calc.Isotopes = true;
    TListOfCrSecs list;

    std::vector<std::string> shown;
    auto progress = [&](const std::string& text) { shown.push_back(text); };
    // Only the two reactions matching the projectile and the target's isotopes are run. Progress
    // is shown for both, but only O-16 succeeds, so the count is 1. The Si-28 failure is reported
    // and the loop goes on.
    EXPECT_EQ(Sigmacalc::RunMissingSigmaCalcCrSecs(projectile, target, setup, calc, list, progress), 1);
    EXPECT_EQ(shown, (std::vector<std::string>{"Calculating O-16 pp cross-section...",
                                               "Calculating Si-28 pp cross-section..."}));
    EXPECT_EQ(testsupport::readFile(Path->SigmaCalcPath + "calls.txt"), "O-16 pp\nSi-28 pp\n");
    EXPECT_NE(MessageDlgX->Get_LastMessage().find("ReturnValue: 3."), std::string::npos);
    // The new data are catalogued and in the list.
    int k =
        list.FindHighestVersionSigmaCalc(8, 1, 1, 8, 15.9949, 1.0078, 1.0078, 15.9949, 0, false, 165 * Units::DegToRad);
    ASSERT_GT(k, 0);
    EXPECT_EQ(list.CrSecData[k]->FileName, "SigmaCalc/SC_16O_1H_1H_16O_165.0.r33");
    EXPECT_EQ(list.CrSecData[k]->SigmaCalcVersionNr(), 2.0);
    // The two points come from the output the fake writes.
    EXPECT_EQ(list.CrSecData[k]->NumPoints, 2);

    // Current data are not computed again; the failing reaction is tried again.
    EXPECT_EQ(Sigmacalc::RunMissingSigmaCalcCrSecs(projectile, target, setup, calc, list), 0);
    EXPECT_EQ(testsupport::readFile(Path->SigmaCalcPath + "calls.txt"), "O-16 pp\nSi-28 pp\nSi-28 pp\n");

    // A newer SigmaCalc computes them again.
    SigmaCalcVersionNr = 2.1;
    EXPECT_EQ(Sigmacalc::RunMissingSigmaCalcCrSecs(projectile, target, setup, calc, list), 1);

    // Not installed: nothing runs.
    QFile::remove(QString::fromStdString(Path->SigmaCalcPath + "SC.exe"));
    EXPECT_EQ(Sigmacalc::RunMissingSigmaCalcCrSecs(projectile, target, setup, calc, list), 0);
    EXPECT_EQ(testsupport::readFile(Path->SigmaCalcPath + "calls.txt"),
              "O-16 pp\nSi-28 pp\nSi-28 pp\nO-16 pp\nSi-28 pp\n");
}

} // namespace
