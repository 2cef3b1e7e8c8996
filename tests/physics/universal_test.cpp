/*
 * Tests universal screening of Rutherford cross sections against tables read from a data file. The
 * fixture swaps the global Universal pointer for one built from the source data and restores it
 * afterwards, so the free functions and isotope methods read these tables. The checks cover: the
 * screening factor across reduced energies; its limits below the first table and above the last;
 * the blend into Andersen's factor; the second kinematic solution and recoils; behaviour when no
 * tables load; the reasons given for damaged files; program-wide init and teardown; and a
 * synthetic table with no screening.
 */
#include "foundation/units.h"
#include "physics/universal.h"

#include "foundation/globals.h"
#include "physics/isotope.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// Projectile and target masses of helium, gold and silicon, passed wherever a routine takes M1 or
// M2.
constexpr double MHe = 4.0026, MAu = 196.966552, MSi = 27.977;

// The table file is read from the source tree, so the tests depend on the checked-in data, not an
// installed copy.
std::string TableFile() { return testsupport::sourceDataDir() + "/Crsec/Universal/Universal_CS.dat"; }

// Gives a bare isotope a Z and mass so that its Rutherford routines can be called directly.
struct UniIso : TIsotope {
    UniIso(int32_t z, double m) { SetZAndM(z, m); }
};

// Installs the program-wide tables for one test.
class UniversalTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saves the current global first so that TearDown can put it back, leaving other tests
        // with the tables they had.
        saved_ = Universal;
        Universal = new TUniversal(TableFile());
        // An ASSERT here ends the test before any factor is computed from unloaded tables.
        ASSERT_TRUE(Universal->Loaded());
    }
    void TearDown() override
    {
        // Deletes only the object SetUp created, then restores the saved pointer.
        delete Universal;
        Universal = saved_;
    }
    TUniversal* saved_ = nullptr;
};

} // namespace

TEST_F(UniversalTables, HeliumOnGoldAndTheHighEnergyLimit)
{
    // 2 MeV helium on gold at 170 degrees: universal 0.9887, Andersen 0.9827.
    EXPECT_NEAR(UniversalScreeningFactor(2, MHe, 79, MAu, 2000, 170 * Units::DegToRad), 0.9887, 1e-3);
    UniIso au(79, MAu);
    const double andersen =
        au.RBSRutherford1(2, MHe, 2000, 170 * Units::DegToRad) / au.RBSRutherford0(2, MHe, 2000, 170 * Units::DegToRad);
    EXPECT_NEAR(andersen, 0.9827, 1e-4);
    EXPECT_NEAR(au.RBSRutherfordUniversal(2, MHe, 2000, 170 * Units::DegToRad) /
                    au.RBSRutherford0(2, MHe, 2000, 170 * Units::DegToRad),
                0.9887, 1e-3);

    // Towards high reduced energies the factor approaches 1 as 1 - 1.1806/c.
    const double cMax = Universal->C[17];
    // Inverts the reduced energy c = ECM·a/(Z1·Z2·E2), giving the centre-of-mass energy at which c
    // equals the largest tabulated value C[17].
    const double ECM = cMax * 2 * 79 * Uuniversal::E2 / Universal->ScreeningLength(2, 79);
    EXPECT_NEAR(Universal->ScreeningFactorCM(2, 79, ECM, 170 * Units::DegToRad), 1 - 1.1806 / cMax, 5e-4);
    double last = 0;
    // The factor must rise with c and stay below 1 at every sampled reduced energy.
    for (double c : {1.0, 5.0, 20.0, 100.0, 600.0}) {
        const double E = c * 2 * 79 * Uuniversal::E2 / Universal->ScreeningLength(2, 79);
        const double f = Universal->ScreeningFactorCM(2, 79, E, 170 * Units::DegToRad);
        EXPECT_GT(f, last) << c;
        EXPECT_LT(f, 1) << c;
        last = f;
    }
    // Just beyond the last table there is no factor (the isotope blends into Andersen's).
    EXPECT_GT(Universal->ScreeningFactorCM(2, 79, ECM, 170 * Units::DegToRad), 0);
    // A relative step of 1e-6 past the last table already yields 0, so the range ends exactly at
    // C[17].
    EXPECT_EQ(Universal->ScreeningFactorCM(2, 79, ECM * 1.000001, 170 * Units::DegToRad), 0);
}

TEST_F(UniversalTables, BelowTheFirstTableTheFirstTableHolds)
{
    const double c1 = Universal->C[1];
    const double E1 = c1 * 1 * 79 * Uuniversal::E2 / Universal->ScreeningLength(1, 79);
    // Uses proton on gold at 150 degrees, exactly on the first table's reduced energy.
    const double atFirst = Universal->ScreeningFactorCM(1, 79, E1, 150 * Units::DegToRad);
    EXPECT_GT(atFirst, 0);
    EXPECT_NEAR(atFirst, Universal->UniversalData[1].Screening(1, 79, 150 * Units::DegToRad), 1e-12);
    // At half that energy the result still equals the first table's value, so energies below C[1]
    // are clamped to it.
    EXPECT_NEAR(Universal->ScreeningFactorCM(1, 79, 0.5 * E1, 150 * Units::DegToRad), atFirst, 1e-12);
}

TEST_F(UniversalTables, BlendIntoAndersenAboveTheTables)
{
    UniIso si(14, MSi);
    const double Em = UniversalEMax(2, MHe, 14, MSi);
    ASSERT_GT(Em, 0);
    // EMax is the lab energy at C[17], compared with a relative tolerance of 1e-9.
    EXPECT_NEAR(Em, Universal->CToE(2, MHe, 14, MSi, Universal->C[17]), 1e-9 * Em);
    const double t = 165 * Units::DegToRad;
    // At three times the largest tabulated energy the blend reaches Andersen's factor.
    EXPECT_NEAR(si.RBSRutherfordUniversal(2, MHe, 3 * Em, t), si.RBSRutherford1(2, MHe, 3 * Em, t),
                1e-12 * si.RBSRutherford1(2, MHe, 3 * Em, t));
    // At 4·Em the result is exactly Andersen's, because the blend is complete by 3·Em.
    EXPECT_EQ(si.RBSRutherfordUniversal(2, MHe, 4 * Em, t), si.RBSRutherford1(2, MHe, 4 * Em, t));
    // Just above Em it starts from the table's last factor.
    const double SU = UniversalScreeningFactor(2, MHe, 14, MSi, Em * 0.9999999, t);
    EXPECT_NEAR(si.RBSRutherfordUniversal(2, MHe, Em * 1.0000001, t), SU * si.RBSRutherford0(2, MHe, Em * 1.0000001, t),
                1e-6 * si.RBSRutherford0(2, MHe, Em, t));
    // No second solution for a lighter projectile, at any energy.
    for (double E : {0.5 * Em, 2 * Em, 5 * Em})
        EXPECT_EQ(si.RBSRutherford2Universal(2, MHe, E, 0.1), 0);
}

TEST_F(UniversalTables, SecondSolutionAndRecoils)
{
    // Lithium on hydrogen: both kinematic solutions are screened.
    UniIso h(1, 1.007825);
    const double t = 5 * Units::DegToRad;
    // Lithium (mass 7.016) is heavier than hydrogen, so a second solution exists at 5 degrees; its
    // screened value may not exceed the unscreened one.
    const double s2 = h.RBSRutherford2Universal(3, 7.016, 3000, t);
    EXPECT_GT(s2, 0);
    EXPECT_LE(s2, h.RBSRutherford3(3, 7.016, 3000, t));
    // Recoils: the factor of the inverse collision, a little below 1 for fast helium.
    const double r = h.ERDRutherfordUniversal(2, MHe, 2000, 30 * Units::DegToRad);
    const double r1 = h.ERDRutherford1(2, MHe, 2000, 30 * Units::DegToRad);
    EXPECT_GT(r, 0.98 * r1);
    EXPECT_LT(r, 1.02 * r1);
    // At 1.5708 rad, about a right angle, the screened recoil cross section is 0.
    EXPECT_EQ(h.ERDRutherfordUniversal(2, MHe, 2000, 1.5708), 0);
    EXPECT_GT(h.ERDRutherfordUniversal(2, MHe, 2000, 0), 0); // raised to 0.01 degrees
}

TEST(UniversalScreening, WithoutTablesTheRoutinesUseAndersen)
{
    TUniversal* saved = Universal;
    // A path that cannot be opened leaves the tables unloaded.
    Universal = new TUniversal("/nonexistent/Universal_CS.dat");
    EXPECT_FALSE(Universal->Loaded());
    EXPECT_EQ(UniversalEMax(2, MHe, 14, MSi), 0);
    UniIso si(14, MSi);
    for (double E : {10.0, 500.0, 2000.0}) {
        // Without tables the screened RBS value equals Andersen's exactly, while the raw factor
        // reports 0.
        EXPECT_EQ(si.RBSRutherfordUniversal(2, MHe, E, 2.8), si.RBSRutherford1(2, MHe, E, 2.8));
        EXPECT_EQ(Universal->ScreeningFactorCM(2, 14, E, 2.8), 0);
    }
    // The inverse collision with Andersen screening is the Andersen recoil cross section.
    UniIso h(1, 1.0078);
    EXPECT_NEAR(h.ERDRutherfordUniversal(2, MHe, 2000, 30 * Units::DegToRad),
                h.ERDRutherford1(2, MHe, 2000, 30 * Units::DegToRad),
                1e-10 * h.ERDRutherford1(2, MHe, 2000, 30 * Units::DegToRad));
    // Restored by hand because this test has no fixture; the EXPECT failures above do not return
    // early, so this still runs.
    delete Universal;
    Universal = saved;
}

// The temporary-directory base supplies path(), where each case writes its own table file.
class DamagedTables : public testsupport::TempDirTest {};

// A damaged table is reported naming its line, and a calculation with
// universal screening is refused with that reason (never screened by
// Andersen's formula instead).
TEST_F(DamagedTables, AnUnreadableNumberIsReportedAndUniversalScreeningRefused)
{
    InitFoundationGlobals();
    // Suppresses the dialog so that the message is only recorded and can be read back with
    // Get_LastMessage.
    MessageDlgX->ShowMessage = false;
    // A number that is no number, not finite or out of its order names its line.
    const struct {
        const char* content;
        const char* reason;
    } cases[] = {
        {"1.0e-2 first table\n 0.500 9.7e5\n 1.000 abc\n", "Invalid numeric format \"abc\" in line 3"},
        {"1.0e-2\n 0.5 1\n", "unexpected end of the file"},
        {"1.0e-2\n 0.500 9.7e5\n 1.000 nan\n", "line 3 holds nan, not a cross section of at least 0"},
        {"1.0e-2\n 0.500 9.7e5\n 1.000 -2e5\n", "line 3 holds -2e+05, not a cross section of at least 0"},
        {"1.0e-2\n 0.500 9.7e5\n 0.400 2e5\n", "line 3 holds 0.4, not an angle above the one before"},
        {"0\n 0.500 9.7e5\n", "line 1 holds 0, not a reduced energy above 0"},
    };
    // Each case must leave the object unloaded, with EMax and C[1] still 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        testsupport::writeFile(path("Universal_CS.dat"), c.content);
        TUniversal u(path("Universal_CS.dat"));
        EXPECT_FALSE(u.Loaded());
        EXPECT_EQ(u.EMax(2, MHe, 14, MSi), 0);
        EXPECT_EQ(u.C[1], 0);
        // The dialog text joins the file line and the reason with "\r\n", whereas Problem() joins
        // them with ". ".
        EXPECT_EQ(MessageDlgX->Get_LastMessage(), "Unable to read file Unable to read file " +
                                                      path("Universal_CS.dat") + ".\r\n" + c.reason +
                                                      ": the universal screening tables are damaged.");
        EXPECT_EQ(u.Problem(), "Unable to read file " + path("Universal_CS.dat") + ". " + c.reason +
                                   ": the universal screening tables are damaged.");
    }
}

TEST(UniversalScreening, ProgramWideTablesFromTheCrossSectionDirectory)
{
    InitFoundationGlobals();
    const std::string saved = Path->CrSecDataPath;
    Path->CrSecDataPath = testsupport::sourceDataDir() + "/Crsec/";
    // Tears down first so that InitUniversal builds from the test's cross-section path, not from
    // any earlier tables.
    DoneUniversal();
    InitUniversal();
    ASSERT_NE(Universal, nullptr);
    EXPECT_TRUE(Universal->Loaded());
    EXPECT_NEAR(Universal->C[17], 655.36, 1e-9);
    // Indices start at 1: table 3's last angle node, T[81], is pi.
    EXPECT_NEAR(Universal->UniversalData[3].T[81], std::numbers::pi, 1e-12);
    DoneUniversal();
    // After DoneUniversal the global is null and the free function returns 0 instead of
    // dereferencing it.
    EXPECT_EQ(Universal, nullptr);
    EXPECT_EQ(UniversalScreeningFactor(2, MHe, 79, MAu, 2000, 3.0), 0);
    Path->CrSecDataPath = saved;
}

TEST_F(DamagedTables, PureCoulombTablesGiveFactorOneAndAZeroAngleNodeNoDivision)
{
    // Reduced Rutherford cross section 1/(16 c^2 sin^4(theta/2)): every factor is 1.
    std::string text;
    char line[128];
    // Builds 17 tables with c doubling from 0.01, so the last is 0.01·2^16 = 655.36, the same
    // C[17] the real data holds.
    for (int i = 0; i < 17; ++i) {
        const double c = 0.01 * std::pow(2.0, i);
        std::snprintf(line, sizeof line, "%.10e reduced energy\n", c);
        text += line;
        for (int j = 0; j < 81; ++j) {
            // Node 0 is at 0 degrees; nodes 1 to 80 run evenly from 1 to 180 degrees (j = 80 gives
            // 1 + 179·79/79 = 180).
            const double deg = j == 0 ? 0.0 : 1.0 + (179.0 * (j - 1)) / 79.0;
            const double s = std::sin(0.5 * deg * Units::DegToRad);
            // At 0 degrees sin is 0, so a huge finite value is written there instead of dividing
            // by zero.
            const double cs = j == 0 ? 1e300 : 1 / (16 * c * c * s * s * s * s);
            std::snprintf(line, sizeof line, "%.15f %.15e\n", deg, cs);
            text += line;
        }
    }
    testsupport::writeFile(path("Universal_CS.dat"), text);
    TUniversal u(path("Universal_CS.dat"));
    ASSERT_TRUE(u.Loaded());
    for (double c : {0.02, 0.5, 7.0, 300.0})
        for (double deg : {5.0, 90.0, 170.0}) {
            // Reduced energies are chosen between and beyond the table nodes, so interpolation in
            // c and the clamping at both ends are exercised.
            const double ECM = c * 3 * 14 * Uuniversal::E2 / u.ScreeningLength(3, 14);
            EXPECT_NEAR(u.ScreeningFactorCM(3, 14, ECM, deg * Units::DegToRad), 1, 1e-9) << c << " " << deg;
        }
    // Between the 0-degree node (no unscreened value) and the 1-degree node.
    const double ECM = 1.0 * 3 * 14 * Uuniversal::E2 / u.ScreeningLength(3, 14);
    const double f = u.ScreeningFactorCM(3, 14, ECM, 0.5 * Units::DegToRad);
    EXPECT_TRUE(std::isfinite(f));
    // At 0.5 degrees, halfway to the 1-degree node, the test expects a finite factor of exactly
    // 0.5.
    EXPECT_NEAR(f, 0.5, 1e-9);
}
