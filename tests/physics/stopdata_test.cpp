// Stopping and straggling data sets and their caches.

#include "physicsfixture.h"

#include "physics/stopgen.h"

#include <cmath>
#include <optional>
#include <string>
#include <utility>

using StopDataTest = PhysicsDataTest;

namespace {
void Write(const std::string& path, const std::string& text) { testsupport::writeFile(path, text); }
} // namespace

TEST_F(StopDataTest, CacheKeyIncludesModelsAndRoundedMass)
{
    TListOfStops& L = *ListOfStops;
    ASSERT_TRUE(L.AddData(2, 4.0026, 14, 0, 0));
    // Masses that round alike share one set; the exact mass does not matter.
    ASSERT_TRUE(L.AddData(2, 3.9, 14, 0, 0));
    ASSERT_TRUE(L.AddData(2, 4.1, 14, 0, 0));
    EXPECT_EQ(L.NumberOfStops, 1);
    // Another electronic model is another set.
    ASSERT_TRUE(L.AddData(2, 4.0026, 14, 1, 0));
    EXPECT_EQ(L.NumberOfStops, 2);
    // The nuclear code matters for tables (they hold the nuclear part) ...
    ASSERT_TRUE(L.AddData(2, 4.0026, 14, 1, 1));
    EXPECT_EQ(L.NumberOfStops, 3);
    // ... but not for the formulas.
    ASSERT_TRUE(L.AddData(2, 4.0026, 14, 0, 1));
    EXPECT_EQ(L.NumberOfStops, 3);

    // An element bound to all of them evaluates the set of the model asked for,
    // for any mass that rounds to the set's.
    TElement si;
    si.GetAtomData("Si", true);
    si.InitData();
    TZandMList proj{};
    proj[0].Z = 2;
    proj[0].M = 4.0026;
    ASSERT_TRUE(si.InitStop(proj, 1, L, 0, 0));
    EXPECT_EQ(si.NumStops, 3);
    const double az = si.Stopping(2, 4.0026, 2000, 0, 0, false);
    const double zb = si.Stopping(2, 4.0026, 2000, 1, 0, false);
    const double zbn = si.Stopping(2, 4.0026, 2000, 1, 1, false);
    EXPECT_GT(az, 0.0);
    EXPECT_GT(zb, 0.0);
    EXPECT_NE(az, zb);
    EXPECT_GT(zbn, zb);
    EXPECT_NEAR(si.Stopping(2, 4.0026 + 1e-12, 2000, 0, 0, false), az, 1e-12);
    EXPECT_DOUBLE_EQ(si.Stopping(2, 4.1, 2000, 0, 0, false),
                     si.Stopping_He_AZ(*si.FindStopData(2, 4.1, 0, 0), 2000 * ListOfElements->MHe4() / 4.1, 4.1));
    // A model without a loaded set gives nothing rather than another model's values.
    EXPECT_EQ(si.Stopping(2, 4.0026, 2000, 4, 0, false), 0.0);
}

TEST_F(StopDataTest, NeutronSetSucceedsWithoutData)
{
    for (int model = 0; model <= 4; ++model) {
        TListOfStops L;
        ASSERT_TRUE(L.AddData(0, 1.0087, 14, model, 1)) << model;
        EXPECT_EQ(L.StopData[1]->FileName, "None");
    }
    TListOfStops L;
    EXPECT_FALSE(L.AddData(1, 1.0078, 0, 0, 0));
    EXPECT_EQ(L.NumberOfStops, 0);
}

TEST_F(StopDataTest, UsedMarksAndDeletion)
{
    TListOfStops& L = *ListOfStops;
    for (int z2 : {6, 14, 79})
        ASSERT_TRUE(L.AddData(1, 1.0078, z2, 0, 0));
    L.SetUnused();
    ASSERT_TRUE(L.AddData(1, 1.0078, 79, 0, 0));
    ASSERT_TRUE(L.AddData(1, 1.0078, 6, 0, 0));
    L.DeleteUnusedData();
    ASSERT_EQ(L.NumberOfStops, 2);
    EXPECT_EQ(L.StopData[1]->Z2, 6);
    EXPECT_EQ(L.StopData[2]->Z2, 79);
    L.DeleteData(5); // ignored
    L.DeleteData(1);
    ASSERT_EQ(L.NumberOfStops, 1);
    EXPECT_EQ(L.StopData[1]->Z2, 79);
    L.Reset();
    EXPECT_EQ(L.NumberOfStops, 0);

    TListOfStraggs& S = *ListOfStraggs;
    for (int z2 : {6, 14, 79})
        ASSERT_TRUE(S.AddData(z2));
    ASSERT_TRUE(S.AddData(14));
    EXPECT_EQ(S.NumberOfStraggs, 3);
    S.SetUnused();
    ASSERT_TRUE(S.AddData(79));
    S.DeleteUnusedData();
    ASSERT_EQ(S.NumberOfStraggs, 1);
    EXPECT_EQ(S.StraggData[1]->Z2, 79);
    S.DeleteData(79);
    EXPECT_EQ(S.NumberOfStraggs, 0);
}

TEST_F(StopDataTest, AndersenZieglerReaderPicksTheFileByProjectile)
{
    // Heavy ions use the hydrogen coefficients of STOPH.DAT.
    TStopData li;
    li.Z1 = 3;
    li.M1 = 7.016;
    li.Z2 = 14;
    ASSERT_TRUE(li.ReadData(0, 0));
    EXPECT_EQ(li.FileName, "STOPH.DAT");
    EXPECT_DOUBLE_EQ(li.A_AZ[1], 4.15);  // Si line of STOPH.DAT (hydrogen, 12 coefficients)
    EXPECT_DOUBLE_EQ(li.LambdaCorr_AZ, LambdaCorr->Factor(3));

    TStopData he;
    he.Z1 = 2;
    he.M1 = 4.0026;
    he.Z2 = 14;
    ASSERT_TRUE(he.ReadData(0, 0));
    EXPECT_EQ(he.FileName, "STOPHE.DAT");
    EXPECT_EQ(he.A_AZ[6], 0.0); // only five coefficients for helium
}

TEST_F(StopDataTest, ElementMissingFromCoefficientFileIsReportedNotGuessed)
{
    Write(
        stopDir + "STOPH.DAT",
        "H   1  1.262  1.44  242.6  12000.0  0.1159  0.0005099  54360.0  -5.052  2.049  -0.3044  0.01966  -0.0004659\n"
        "He  2  1.229  1.397  484.5  5873.0  0.05225  0.00102  24510.0  -2.158  0.8278  -0.1172  0.007259  "
        "-0.000166\n");
    TListOfStops L;
    EXPECT_FALSE(L.AddData(1, 1.0078, 14, 0, 0));
    EXPECT_EQ(L.NumberOfStops, 0);
    EXPECT_NE(LastMessage().find("STOPH.DAT"), std::string::npos);
    EXPECT_TRUE(L.AddData(1, 1.0078, 2, 0, 0));

    Write(stopDir + "STOPH.DAT", "H   1  1.262  x.44\n");
    EXPECT_FALSE(L.AddData(1, 1.0078, 1, 0, 0));
    EXPECT_EQ(LastMessage(), "Unable to read file Unable to read file " + stopDir +
                                 "STOPH.DAT.\r\nThe file is corrupt. Line 1 holds no 12 finite coefficients after "
                                 "the element.");

    QFile::remove(QString::fromStdString(stopDir + "STOPHE.DAT"));
    EXPECT_FALSE(L.AddData(2, 4.0026, 1, 0, 0));
    EXPECT_EQ(LastMessage(), "Unable to read file Unable to read file STOPHE.DAT.\r\n The file could not be found.");
}

TEST_F(StopDataTest, TablesReadFromFiles)
{
    // A generated-table name is found and read without regenerating; a nuclear
    // column is added only with the nuclear model on.
    const std::string zb = Zb::ZBStoppingFileName(2, 4.0026, 14);
    EXPECT_EQ(zb, "ZB_2_4_14.dat");
    Write(stopDir + zb, "1 0.010 0.002\n10 0.020 0.004\n20 0.030 0.004\n100 0.040 0.006\n");
    TStopData t;
    t.Z1 = 2;
    t.M1 = 4.0026;
    t.Z2 = 14;
    ASSERT_TRUE(t.ReadData(1, 0));
    EXPECT_EQ(t.FileName, stopDir + zb);
    ASSERT_EQ(t.NumXY, 4);
    EXPECT_EQ(t.InterpolateXY(0.5), 0.0);   // below the table
    EXPECT_EQ(t.InterpolateXY(101.0), 0.040); // above it: the last value, with a warning
    EXPECT_NE(LastMessage().find("ends at 100 keV"), std::string::npos);
    EXPECT_NEAR(t.InterpolateXY(5.5), 0.015, 1e-15);
    EXPECT_NEAR(t.InterpolateXY(55.0), 0.034375, 1e-15);
    EXPECT_NEAR(t.InterpolateXY(2.0), 0.011111111111111112, 1e-15); // after a search far up
    ASSERT_TRUE(t.ReadData(1, 1));
    EXPECT_NEAR(t.InterpolateXY(100.0), 0.046, 1e-15);

    // SRIM tables: 4 header lines, eV units.
    const std::string srim = Srim2003::SRIM2003StoppingFileName(2, 4.0026, 14);
    Write(stopDir + srim, "h1\nh2\nh3\nh4\n1 10 2\n100 40 6\n");
    TStopData s;
    s.Z1 = 2;
    s.M1 = 4.0026;
    s.Z2 = 14;
    ASSERT_TRUE(s.ReadData(4, 1));
    EXPECT_NEAR(s.InterpolateXY(100.0), 0.046, 1e-15);

    // A table of 1000 points is read whole; a longer one is refused rather than cut.
    std::string longTable;
    for (int i = 1; i <= 1000; ++i)
        longTable += std::to_string(i) + " 1 0\n";
    Write(stopDir + "KKKNS_1_1_6.dat", longTable);
    TStopData k;
    k.Z1 = 1;
    k.M1 = 1.0078;
    k.Z2 = 6;
    ASSERT_TRUE(k.ReadData(2, 0));
    EXPECT_EQ(k.NumXY, 1000);
    EXPECT_EQ(k.StoppingXY_E[999], 1000.0);
    Write(stopDir + "KKKNS_1_1_6.dat", longTable + "1001 1 0\n");
    EXPECT_FALSE(k.ReadData(2, 0));
    EXPECT_EQ(k.Problem, "Unable to read file KKKNS_1_1_6.dat. File " + stopDir +
                             "KKKNS_1_1_6.dat holds 1001 points; at most 1000 are read.");

    // User tables give the total stopping, whatever the nuclear model (the
    // name may differ in letter case on disk).
    Write(stopDir + "Stop_2_4_14.dat", "E S\n10 0.05\n1000 0.06\n");
    TStopData u;
    u.Z1 = 2;
    u.M1 = 4.0026;
    u.Z2 = 14;
    ASSERT_TRUE(u.ReadData(3, 1));
    EXPECT_EQ(u.FileName, "STOP_2_4_14.DAT");
    EXPECT_NEAR(u.InterpolateXY(505.0), 0.055, 1e-15);
    TStopData missing;
    missing.Z1 = 2;
    missing.M1 = 4.0026;
    missing.Z2 = 6;
    EXPECT_FALSE(missing.ReadData(3, 0));
}

TEST_F(StopDataTest, ChuCorrectionAndCoefficientFiles)
{
    TStraggData d;
    d.Z2 = 14;
    ASSERT_TRUE(d.ReadData());
    EXPECT_EQ(d.EValue[1], 10000.0);
    EXPECT_EQ(d.EValue[14], 10.0);

    Write(stopDir + "CHU_CORR.DAT", "10000 5000 3000 2000 1500 1000 700 500 300 200 100 50 25 10\n"
                                    "  2 1 1 1 1 1 1 1 1 1 1 0.5 0.4 0.3 0.2\n");
    TStraggData none;
    none.Z2 = 14;
    ASSERT_TRUE(none.ReadData());
    for (int k = 1; k <= 14; ++k)
        EXPECT_EQ(none.ChuFactor[k], 1.0);

    // Factors and energies the interpolation cannot use name their line.
    const std::string energies = "10000 5000 3000 2000 1500 1000 700 500 300 200 100 50 25 10\n";
    const struct {
        std::string text;
        std::string reason;
    } damaged[] = {
        {energies + " 14 1 1 1 1 1 1 1 1 1 nan 0.5 0.4 0.3 0.2\n",
         "line 2 holds no element and 14 factors that are finite and not negative"},
        {energies + " 14 1 1 1 1 1 1 1 1 1 1 0.5 -0.4 0.3 0.2\n",
         "line 2 holds no element and 14 factors that are finite and not negative"},
        {"10000 5000 3000 2000 1500 1000 700 500 300 200 100 50 25 100\n 14 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n",
         "line 1 holds no 14 falling energies above 0"},
    };
    for (const auto& c : damaged) {
        SCOPED_TRACE(c.text);
        Write(stopDir + "CHU_CORR.DAT", c.text);
        TListOfStraggs S;
        EXPECT_FALSE(S.AddData(14));
        EXPECT_EQ(S.Problem, "Unable to read file " + stopDir + "CHU_CORR.DAT. The file is corrupt: " + c.reason + ".");
    }

    QFile::remove(QString::fromStdString(stopDir + "CHU_CORR.DAT"));
    TListOfStraggs S;
    EXPECT_FALSE(S.AddData(14));
    EXPECT_EQ(S.NumberOfStraggs, 0);
    EXPECT_EQ(LastMessage(), "Unable to read file Unable to read file CHU_CORR.DAT. The file could not be found.");

    // Correction factors per projectile; missing files leave factors 1.
    EXPECT_DOUBLE_EQ(LambdaCorr->Factor(3), 1.1);
    EXPECT_EQ(LambdaCorr->Factor(0), 1.0);
    EXPECT_EQ(LambdaCorr->Factor(101), 1.0);
    Write(stopDir + "LCORRHI.DAT", "3 1.5\n3 1.7\n200 9\n");
    TLambdaCorr lc;
    ASSERT_TRUE(lc.ReadData());
    EXPECT_EQ(lc.Factor(3), 1.7);
    EXPECT_EQ(lc.Factor(4), 1.0);
    Write(stopDir + "LCORRHI.DAT", "3 1.5\n4 nan\n");
    EXPECT_FALSE(lc.ReadData());
    EXPECT_EQ(lc.Factor(3), 1.0);
    EXPECT_EQ(LastMessage(), "Unable to read file Unable to read file " + stopDir +
                                 "LCORRHI.DAT.\r\nThe file is corrupt. Line 2 holds "
                                 "no element and factor that is finite and not negative.");
    QFile::remove(QString::fromStdString(stopDir + "YANG_COEFF.DAT"));
    TStraggDataYang y;
    EXPECT_FALSE(y.ReadData());
    EXPECT_EQ(y.Straggling_Chu(14, 500), 1.0);
    EXPECT_EQ(LastMessage(), "");
}

// A table the calculation interpolates is never used cut short: a line of
// the user's stopping table or of a generated one that is no point (text, a
// decimal comma, a number that is not finite), a negative value or an
// energy that does not rise refuses the table, naming the file and the line.
// A comment line and the header are passed over.
TEST_F(StopDataTest, StoppingTablesThatCannotBeUsedWholeAreRefusedNamingFileAndLine)
{
    const std::string user = stopDir + "STOP_2_4_14.DAT";
    const std::string generated = stopDir + Zb::ZBStoppingFileName(2, 4.0026, 14);
    struct Case {
        const char* text;
        const char* problem; // after "File <name>"; empty: read
    };
    const Case userCases[] = {
        {"E S\n10 0.05\n# measured\n1000 0.06\n", ""},
        {"E S\n10 0.05\n100 0.055\nsee notebook\n1000 0.06\n",
         ": line 4 \"see notebook\" is neither numbers nor a comment."},
        {"E S\n10 0.05\n100,5 0.055\n1000 0.06\n", ": line 3 \"100,5 0.055\" is neither numbers nor a comment."},
        {"E S\n10,5 0.05\n100 0.055\n1000 0.06\n", ": line 2 \"10,5 0.05\" is neither numbers nor a comment."},
        {"E S\n10 0.05\n100 0.055\n1000,5 0.06\n", ": line 4 \"1000,5 0.06\" is neither numbers nor a comment."},
        {"E S\nnan 0.05\n100 0.055\n1000 0.06\n", ": line 2 \"nan 0.05\" is neither numbers nor a comment."},
        {"E S\n10 0.05\n100 nan\n1000 0.06\n", ": line 3 \"100 nan\" gives a value that is not a finite number."},
        {"E S\n10 0.05\n100 inf\n1000 0.06\n", ": line 3 \"100 inf\" gives a value that is not a finite number."},
        {"E S\n10 0.05\n100 1e400\n1000 0.06\n", ": line 3 \"100 1e400\" gives a value that is not a finite number."},
        {"E S\n10 0.05\n100 -0.055\n1000 0.06\n", ": line 3 \"100 -0.055\" gives a negative value."},
        {"E S\n10 0.05\n100 0.055\n100 0.06\n", ": line 4 \"100 0.06\" gives an energy not above the one of line 3."},
        {"E S\n10 0.05\n1000 0.06\n100 0.055\n", ": line 4 \"100 0.055\" gives an energy not above the one of line 3."},
        {"E S\n10 0.05\n100\n1000 0.06\n", ": line 3 \"100\" holds 1 number; 2 are needed."},
        {"E S\n10 0.05\n", " holds 1 point; at least 2 are needed."},
    };
    for (const Case& c : userCases) {
        SCOPED_TRACE(c.text);
        Write(user, c.text);
        TListOfStops L;
        const bool read = L.AddData(2, 4.0026, 14, ElStopUserTable, 0);
        if (*c.problem == 0) {
            ASSERT_TRUE(read);
            EXPECT_EQ(L.StopData[1]->NumXY, 2);
            EXPECT_NEAR(L.StopData[1]->InterpolateXY(505.0), 0.055, 1e-15);
            continue;
        }
        EXPECT_FALSE(read);
        EXPECT_EQ(L.NumberOfStops, 0);
        const std::string reason = "File " + user + c.problem;
        EXPECT_EQ(L.Problem, "Unable to read file " + user + ". " + reason);
        EXPECT_EQ(LastMessage(), "Unable to read file Unable to read file " + user + ".\r\n" + reason);
    }

    // The generated tables: three numbers a line, no header.
    const Case generatedCases[] = {
        {"1 0.01 0.002\n10 0.02 0.004\n100 0.04 0.006\n", ""},
        {"1 0.01 0.002\n10 0.02 0.004\nx\n100 0.04 0.006\n", ": line 3 \"x\" is neither numbers nor a comment."},
        {"1 0.01 0.002\n10 0.02 nan\n100 0.04 0.006\n",
         ": line 2 \"10 0.02 nan\" gives a value that is not a finite number."},
        {"1 0.01 0.002\n10 0.02 0.004\n100 0.04 0.006\n1000,5 0.05 0.007\n",
         ": line 4 \"1000,5 0.05 0.007\" is neither numbers nor a comment."},
        {"1 0.01 0.002\n10 -0.02 0.004\n100 0.04 0.006\n", ": line 2 \"10 -0.02 0.004\" gives a negative value."},
        {"1 0.01 0.002\n10 0.02 0.004\n10 0.03 0.004\n100 0.04 0.006\n",
         ": line 3 \"10 0.03 0.004\" gives an energy not above the one of line 2."},
    };
    for (const Case& c : generatedCases) {
        SCOPED_TRACE(c.text);
        Write(generated, c.text);
        TStopData t;
        t.Z1 = 2;
        t.M1 = 4.0026;
        t.Z2 = 14;
        const bool read = t.ReadData(ElStopZieglerBiersack, 1);
        if (*c.problem == 0) {
            ASSERT_TRUE(read);
            EXPECT_EQ(t.NumXY, 3);
            EXPECT_NEAR(t.InterpolateXY(55.0), 0.035, 1e-15);
            continue;
        }
        EXPECT_FALSE(read);
        EXPECT_EQ(t.Problem,
                  "Unable to read file " + Zb::ZBStoppingFileName(2, 4.0026, 14) + ". File " + generated + c.problem);
    }
}

// Stopping is held to what physics allows: real stopping powers lie between
// some 1e-6 (protons near 1 GeV in hydrogen) and a few keV per 1e15
// atoms/cm2 (uranium near its maximum in gold), so a table of 0 (the beam
// would pass without losing energy), of 1e-300 or of 1e300 is refused naming
// file and line, as is one of a single point. The bounds themselves are
// read. A SRIM table holds eV, so its bounds are a thousand times larger.
TEST_F(StopDataTest, StoppingTablesHoldStoppingWithinItsBounds)
{
    const std::string user = stopDir + "STOP_2_4_14.DAT";
    const std::string keV = " keV per 1e15 atoms/cm²";
    const struct {
        std::string text;
        std::string problem; // after "File <name>"; empty: read
    } userCases[] = {
        {"E S\n10 0\n1000 0\n", ": line 2 \"10 0\" gives a stopping of 0, outside 1e-09 to 1000" + keV + "."},
        {"E S\n10 1e-300\n1000 1e-300\n",
         ": line 2 \"10 1e-300\" gives a stopping of 1e-300, outside 1e-09 to 1000" + keV + "."},
        {"E S\n10 1e300\n1000 1e300\n",
         ": line 2 \"10 1e300\" gives a stopping of 1e+300, outside 1e-09 to 1000" + keV + "."},
        {"E S\n10 1e308\n1000 1e308\n",
         ": line 2 \"10 1e308\" gives a stopping of 1e+308, outside 1e-09 to 1000" + keV + "."},
        {"E S\n10 0.05\n100 0\n1000 0.06\n",
         ": line 3 \"100 0\" gives a stopping of 0, outside 1e-09 to 1000" + keV + "."},
        {"E S\n10 9.9e-10\n1000 0.06\n",
         ": line 2 \"10 9.9e-10\" gives a stopping of 9.9e-10, outside 1e-09 to 1000" + keV + "."},
        {"E S\n10 0.05\n1000 1000.5\n",
         ": line 3 \"1000 1000.5\" gives a stopping of 1000.5, outside 1e-09 to 1000" + keV + "."},
        {"E S\n10 0.05\n", " holds 1 point; at least 2 are needed."},
        {"E S\n10 1e-9\n1000 1000\n", ""},
    };
    for (const auto& c : userCases) {
        SCOPED_TRACE(c.text);
        Write(user, c.text);
        TListOfStops L;
        const bool read = L.AddData(2, 4.0026, 14, ElStopUserTable, 0);
        if (c.problem.empty()) {
            ASSERT_TRUE(read);
            EXPECT_EQ(L.StopData[1]->InterpolateXY(10), 1e-9);
            EXPECT_EQ(L.StopData[1]->InterpolateXY(1000), 1000);
            continue;
        }
        EXPECT_FALSE(read);
        EXPECT_EQ(L.NumberOfStops, 0);
        EXPECT_EQ(L.Problem, "Unable to read file " + user + ". File " + user + c.problem);
    }

    // The generated tables: the electronic stopping (the second column) in
    // the table's unit; the nuclear part may fall below the bound.
    const struct {
        int model;
        std::string name, text, problem;
    } generatedCases[] = {
        {ElStopZieglerBiersack, Zb::ZBStoppingFileName(2, 4.0026, 14), "1 0 0.002\n10 0.02 0.004\n",
         ": line 1 \"1 0 0.002\" gives an electronic stopping of 0, outside 1e-09 to 1000" + keV + "."},
        {ElStopZieglerBiersack, Zb::ZBStoppingFileName(2, 4.0026, 14), "1 0.01 0.002\n10 1e300 0.004\n",
         ": line 2 \"10 1e300 0.004\" gives an electronic stopping of 1e+300, outside 1e-09 to 1000" + keV + "."},
        {ElStopSRIM, Srim2003::SRIM2003StoppingFileName(2, 4.0026, 14), "h\nh\nh\nh\n1 5e-7 0\n10 20 1\n",
         ": line 5 \"1 5e-7 0\" gives an electronic stopping of 5e-07, outside 1e-06 to 1e+06 eV per 1e15 "
         "atoms/cm²."},
        {ElStopSRIM, Srim2003::SRIM2003StoppingFileName(2, 4.0026, 14), "h\nh\nh\nh\n1 1e-6 1e-12\n10 1e6 0\n", ""},
    };
    for (const auto& c : generatedCases) {
        SCOPED_TRACE(c.text);
        Write(stopDir + c.name, c.text);
        TStopData t;
        t.Z1 = 2;
        t.M1 = 4.0026;
        t.Z2 = 14;
        const bool read = t.ReadData(c.model, NuclStopNone);
        if (c.problem.empty()) {
            ASSERT_TRUE(read);
            EXPECT_DOUBLE_EQ(t.InterpolateXY(1), 1e-9);
            EXPECT_DOUBLE_EQ(t.InterpolateXY(10), 1000);
            continue;
        }
        EXPECT_FALSE(read);
        EXPECT_EQ(t.Problem, "Unable to read file " + c.name + ". File " + stopDir + c.name + c.problem);
    }
}

// The corrections read at start say why they cannot be used: a missing file
// as well as a damaged one, whose line is named. Chu + Yang straggling, and
// for heavy ions the Andersen-Ziegler stopping, are refused with that reason
// instead of being calculated without the correction.
TEST_F(StopDataTest, CorrectionsThatCannotBeReadRefuseWhatNeedsThem)
{
    const std::string yang = stopDir + "YANG_COEFF.DAT", lcorr = stopDir + "LCORRHI.DAT";
    const std::string header = "Yang\nH = ...\n Z A1 A2 A3 A4\n";
    const std::string corrupt = "Unable to read file " + yang + ". The file is corrupt. Line ";
    const std::string noRecord = " holds no element and four finite coefficients";
    const std::string ended = noRecord + ": the file ends before its first record.";
    const struct {
        std::optional<std::string> text; // none: no file
        std::string problem;
    } yangCases[] = {
        {std::nullopt, "Unable to read file YANG_COEFF.DAT. The file could not be found."},
        {header + " 14 -0.1 -0.8 0.2 nan\n", corrupt + "4" + noRecord + "."},
        {header + " 6 -0.1 -0.8 0.2 -1.0\n 14 -0.1 -0.8 1,0 -1.0\n", corrupt + "5" + noRecord + "."},
        // No record: an empty file, one cut in its header, one of the header
        // alone (with blank lines after it).
        {"", corrupt + "1" + ended},
        {"Yang\nH = ", corrupt + "2" + ended},
        {header, corrupt + "4" + ended},
        {header + "\n  \n", corrupt + "6" + ended},
        // The last record cut in mid-line.
        {header + " 6 -0.1 -0.8 0.2 -1.0\n 14 -0.1 -0.8", corrupt + "5" + noRecord + "."},
        // One record is a table (the elements it leaves out keep factor 1).
        {header + " 14 -0.1 -0.8 0.2 -1.0\n", ""},
        {header + " 14 -0.1 -0.8 0.2 -1.0", ""},
    };
    for (const auto& c : yangCases) {
        SCOPED_TRACE(c.text.value_or("(no file)"));
        QFile::remove(QString::fromStdString(yang));
        if (c.text)
            Write(yang, *c.text);
        ASSERT_EQ(StraggDataYang->ReadData(), c.problem.empty());
        EXPECT_EQ(StraggDataYang->Problem, c.problem);
        EXPECT_EQ(StragglingCorrectionProblem(ElStraggYang, 2),
                  c.problem.empty() ? "" : c.problem + " Chu + Yang straggling needs it.");
        // Chu's correction alone does not need the file.
        EXPECT_EQ(StragglingCorrectionProblem(ElStraggChu, 2), "");
    }

    // Heavy ions: Yang's straggling and the Andersen-Ziegler stopping need
    // the screening-length factors.
    Write(lcorr, "3 1.1\n4 1,0\n");
    ASSERT_FALSE(LambdaCorr->ReadData());
    const std::string problem = "Unable to read file " + lcorr +
                                ". The file is corrupt. Line 2 holds no element and factor that is finite "
                                "and not negative.";
    EXPECT_EQ(LambdaCorr->Problem, problem);
    EXPECT_EQ(StragglingCorrectionProblem(ElStraggYang, 2), "");
    EXPECT_EQ(StragglingCorrectionProblem(ElStraggYang, 3), problem + " Chu + Yang straggling of heavy ions needs it.");
    TListOfStops L;
    EXPECT_TRUE(L.AddData(2, 4.0026, 14, ElStopAndersenZiegler, 0));
    EXPECT_FALSE(L.AddData(3, 7.016, 14, ElStopAndersenZiegler, 0));
    EXPECT_EQ(L.Problem, problem + " The Andersen-Ziegler stopping of heavy ions needs it.");
    Write(lcorr, "3 1.1\n4 1.0\n");
    ASSERT_TRUE(LambdaCorr->ReadData());
    EXPECT_TRUE(L.AddData(3, 7.016, 14, ElStopAndersenZiegler, 0));

    // A table without a record is refused as a damaged one; one record
    // makes a table.
    const std::string lcorrEnded = "Unable to read file " + lcorr + ". The file is corrupt. Line ";
    const std::string lcorrNoRecord =
        " holds no element and factor that is finite and not negative: the file ends before its first record.";
    for (const auto& [text, problem] : {std::pair<std::string, std::string>{"", lcorrEnded + "1" + lcorrNoRecord},
                                        {"\n\n", lcorrEnded + "3" + lcorrNoRecord},
                                        {"3 1.1", ""},
                                        {"3 1.1\n", ""}}) {
        SCOPED_TRACE(text);
        Write(lcorr, text);
        EXPECT_EQ(LambdaCorr->ReadData(), problem.empty());
        EXPECT_EQ(LambdaCorr->Problem, problem);
        EXPECT_EQ(StragglingCorrectionProblem(ElStraggYang, 3),
                  problem.empty() ? "" : problem + " Chu + Yang straggling of heavy ions needs it.");
        EXPECT_EQ(LambdaCorr->Factor(3), problem.empty() ? 1.1 : 1.0);
    }
}
