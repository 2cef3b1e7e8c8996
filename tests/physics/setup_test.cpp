// Experimental setup and detector: defaults, calibration and its inverse,
// resolutions, detector energy variance, sensitivity, copies and the report.

#include "physics/setup.h"

#include "physics_fixture.h"

#include <cmath>
#include <limits>
#include "foundation/textio.h"
#include <numbers>

namespace {

class SetupTest : public PhysicsFixture {
protected:
    void SetUp() override
    {
        PhysicsFixture::SetUp();
        setup.Reset(); // the detector layer needs the atom data
    }
    TSetup setup;
};

TEST_F(SetupTest, ResetGivesTheDefaults)
{
    EXPECT_EQ(setup.Theta(), std::numbers::pi);
    EXPECT_EQ(setup.Alpha(), 0);
    EXPECT_EQ(setup.Beta(), 0);
    EXPECT_NEAR(setup.Phi(), std::numbers::pi / 2, 1e-15); // sin(alpha) below 1e-6
    EXPECT_EQ(setup.sinTheta, std::sin(std::numbers::pi));
    EXPECT_EQ(setup.cosTheta, -1);
    EXPECT_EQ(setup.cosAlpha, 1);
    EXPECT_EQ(setup.sinPhi, 1);
    EXPECT_EQ(setup.TOFLength, 1);
    EXPECT_NEAR(setup.TOFTimeResolution.FWHM(), 3e-10, 1e-25);
    EXPECT_EQ(setup.PURTime, 4e-7);
    EXPECT_EQ(setup.DS_PsiIntervals, 10);
    EXPECT_EQ(setup.DS_PhiIntervals, 12);
    EXPECT_EQ(setup.DS_ThetaCutOffMax, static_cast<double>(static_cast<float>(20 * std::numbers::pi / 180)));
    EXPECT_EQ(setup.SSDEnergyResolution.FWHM(), 15);
    EXPECT_EQ(setup.Calibration.a(), 1);

    // the detector's active layer: silicon, infinitely thick
    const TLayer& l = setup.DetectorLayer;
    ASSERT_EQ(l.NumElements(), 1);
    EXPECT_EQ(l.Element(1).Z, 14);
    EXPECT_EQ(l.Element(1).c, 1);
    EXPECT_GT(l.Element(1).NumIsotopes, 1);
    EXPECT_TRUE(std::isinf(l.D));
    EXPECT_EQ(l.x0, 0);
    EXPECT_TRUE(std::isinf(l.x1));
    EXPECT_TRUE(setup.IsThickDetector());
}

TEST_F(SetupTest, ChannelsAndEnergies)
{
    auto& cal = setup.Calibration;
    cal.Set_a(2);
    cal.Set_b(100);
    EXPECT_DOUBLE_EQ(setup.RChannel(300, 2), 100);
    EXPECT_DOUBLE_EQ(setup.EnergyMean(100, 2), 301);
    EXPECT_DOUBLE_EQ(setup.EnergyMin(100, 2), 300);
    EXPECT_DOUBLE_EQ(setup.EnergyMax(100, 2), 302);
    EXPECT_EQ(setup.Channel(301.9, 2), 100);
    EXPECT_EQ(setup.RChannel(50, 2), 0); // below the offset

    // quadratic calibrations: RChannel inverts E = c ch^2 + a ch + b, never below 0
    struct Case {
        double a, b, c;
    };
    const Case cases[] = {{2, 100, 0.001}, {2, 100, -0.0001}, {1.5, -20, 2e-5}, {0, 50, 0.01}};
    for (const Case& k : cases) {
        cal.Set_a(k.a);
        cal.Set_b(k.b);
        cal.Set_c(k.c);
        for (double ch : {0.0, 1.0, 37.5, 1000.0, 4000.0}) {
            const double E = (k.c * ch + k.a) * ch + k.b;
            if (k.a > 0 && 2 * k.c * ch + k.a <= 0)
                continue; // beyond the turning point of the parabola
            EXPECT_NEAR(setup.RChannel(E, 6), ch, 1e-7 * (1 + ch)) << k.a << " " << k.c << " " << ch;
        }
        EXPECT_EQ(setup.RChannel(k.b - 1000, 6), 0);
    }
}

// The roots of c x^2 + a x - d = 0 (d = E - b) worked out in long double:
// the closed formula where 4cd does not come near cancelling against a^2;
// where it does (|4cd| below a^2/100), the root near the linear estimate d/a
// as its series in t = cd/a^2, d/a times the sum of the Catalan numbers
// times (-t)^n, and the other root from the sum of both, -a/c.
struct TExactCalibrationRoots {
    bool Real;
    long double Minus, Plus; // (-a -+ sqrt(a^2 + 4cd)) / 2c
};

TExactCalibrationRoots ExactCalibrationRoots(long double E, long double a, long double b, long double c)
{
    const long double d = E - b;
    const long double D = a * a + 4 * c * d;
    if (D < 0)
        return {false, 0, 0};
    if (a == 0 || std::fabs(4 * c * d) >= a * a / 100) {
        const long double sq = std::sqrt(D);
        return {true, (-a - sq) / (2 * c), (-a + sq) / (2 * c)};
    }
    const long double t = c * d / (a * a);
    long double sum = 0, term = 1, catalan = 1;
    for (int n = 0; n < 30; ++n) {
        sum += catalan * term;
        term *= -t;
        catalan = catalan * 2 * (2 * n + 1) / (n + 2);
    }
    const long double nearRoot = d / a * sum, farRoot = -a / c - nearRoot;
    return a > 0 ? TExactCalibrationRoots{true, farRoot, nearRoot} : TExactCalibrationRoots{true, nearRoot, farRoot};
}

// A double within a few roundings of an exact value; one beyond the largest
// double is infinite.
::testing::AssertionResult NearExact(double got, long double exact)
{
    if (std::fabs(exact) > std::numeric_limits<double>::max()) {
        if (std::isinf(got) && (got > 0) == (exact > 0))
            return ::testing::AssertionSuccess();
    } else if (std::fabs(got - exact) <= 8 * std::numeric_limits<double>::epsilon() * std::fabs(exact) + 1e-300) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << got << " where the root is " << static_cast<double>(exact);
}

// A quadratic term near 0 leaves the channels of the linear calibration: the
// root near (E - b)/a is formed without cancelling, at every c of either
// sign and every sign of a (the model takes a >= 0.001; the roots serve any
// a), and RChannel takes the root nearer the linear estimate as before.
TEST_F(SetupTest, CalibrationRootsAreRightToTheLastDigitsAtEveryQuadraticTerm)
{
    const double tiny = std::numeric_limits<double>::denorm_min();
    const double terms[] = {tiny, 1e-320, 1e-20, 1e-16, 1e-10, 1e-4, 0.5};
    int compared = 0, channels = 0;
    for (double a : {-2.0, 0.0, 0.001, 2.0, 1000.0})
        for (double cAbs : terms)
            for (double c : {cAbs, -cAbs})
                for (double E : {50.0, 51.0, 1000.0, 2050.0}) {
                    const double b = 50;
                    SCOPED_TRACE(::testing::Message() << "a " << a << " c " << c << " E " << E);
                    const TExactCalibrationRoots exact = ExactCalibrationRoots(E, a, b, c);
                    double minus = -1, plus = -1;
                    const bool real = CalibrationRoots(E, a, b, c, minus, plus);
                    EXPECT_EQ(real, exact.Real);
                    if (!real || !exact.Real)
                        continue;
                    ++compared;
                    if (a == 0 && E == b) { // a double root at 0
                        EXPECT_EQ(minus, 0);
                        EXPECT_EQ(plus, 0);
                        continue;
                    }
                    EXPECT_TRUE(NearExact(minus, exact.Minus));
                    EXPECT_TRUE(NearExact(plus, exact.Plus));
                    if (a < 0)
                        continue;
                    // The channel: of the two roots the one nearer (E - b)/a
                    // (without a linear term the larger), never below 0.
                    setup.Calibration.Set_a(a);
                    setup.Calibration.Set_b(b);
                    setup.Calibration.Set_c(c);
                    const long double linear = (E - b) / static_cast<long double>(a);
                    long double chosen = a == 0 ? std::max(exact.Minus, exact.Plus)
                                         : std::fabs(exact.Minus - linear) < std::fabs(exact.Plus - linear)
                                             ? exact.Minus
                                             : exact.Plus;
                    if (chosen < 0)
                        chosen = 0;
                    EXPECT_TRUE(NearExact(setup.RChannel(E, 2), chosen));
                    ++channels;
                }
    EXPECT_GT(compared, 200);
    EXPECT_GT(channels, 150);
    // The linear calibration's channel at the smallest terms: 475 keV above
    // the offset at 2 keV per channel.
    setup.Calibration.Set_a(2);
    for (double c : {tiny, 1e-20, -1e-20}) {
        setup.Calibration.Set_c(c);
        EXPECT_EQ(setup.RChannel(1000, 2), 475) << c;
    }
}

TEST_F(SetupTest, CalibrationReciprocalFollowsA)
{
    auto& cal = setup.Calibration;
    cal.Set_a(4);
    EXPECT_EQ(cal.a_1(), 0.25);
    // a = 0 is degenerate: no stale 1/a of the previous calibration is left behind
    cal.Set_a(0);
    EXPECT_EQ(cal.a_1(), 0);
    EXPECT_EQ(cal.ElementCalibration[2].a_1(), 0);
    cal.Set_b(10);
    EXPECT_EQ(setup.RChannel(500, 2), 0); // all channels lie at 10 keV

    // an element with its own calibration keeps it
    cal.Reset();
    cal.UseElementCalibration[1] = true;
    cal.ElementCalibration[1].Set_a(3);
    cal.Set_a(2);
    cal.Set_c(0.5);
    EXPECT_EQ(cal.ElementCalibration[1].a(), 3);
    EXPECT_EQ(cal.ElementCalibration[1].c(), 0);
    EXPECT_EQ(cal.ElementCalibration[2].a(), 2);
    EXPECT_EQ(cal.ElementCalibration[2].a_1(), 0.5);
    EXPECT_EQ(cal.Min_a(), 2);
    EXPECT_EQ(cal.NumCalibration(), 1);
    EXPECT_TRUE(cal.MultipleCalibration());
    EXPECT_TRUE(cal.NonLinearCalibration());
    cal.Set_c(0);
    EXPECT_FALSE(cal.NonLinearCalibration());
    cal.ElementCalibration[1].Set_a(1);
    EXPECT_EQ(cal.Min_a(), 1);
    EXPECT_DOUBLE_EQ(setup.EnergyMin(10, 1), 10);
    EXPECT_DOUBLE_EQ(setup.EnergyMin(10, 2), 20);

    TCalibration copy;
    copy.SetEqual(cal);
    EXPECT_EQ(copy.ElementCalibration[1].a(), 1);
    EXPECT_TRUE(copy.UseElementCalibration[1]);
    EXPECT_EQ(copy.a(), 2);
}

TEST_F(SetupTest, ResolutionMirrorsTheDefault)
{
    auto& r = setup.SSDEnergyResolution;
    r.UseElementResolution[6] = true;
    r.ElementResolution[6].SetFWHM(25);
    r.UseElementResolution[8] = true;
    r.ElementResolution[8].SetFWHM(12);
    r.SetFWHM(20);
    EXPECT_EQ(r.ElementResolution[2].FWHM(), 20);
    EXPECT_EQ(r.ElementResolution[6].FWHM(), 25);
    EXPECT_EQ(r.MaxResolution(), 25);
    EXPECT_EQ(r.MinResolution(), 12);
    EXPECT_EQ(r.NumResolution(), 2);
    // FWHM and variance of a Gaussian
    EXPECT_NEAR(r.Sigma2(), std::pow(20 / (2 * std::sqrt(2 * std::log(2.0))), 2), 1e-9);
    EXPECT_NEAR(setup.DetectorResolution2(1000, 2, 4), r.Sigma2(), 1e-12);
    EXPECT_NEAR(setup.DetectorResolution2(1000, 6, 12), std::pow(25 / 2.354820045031, 2), 1e-9);
    r.SetSigma2(9);
    EXPECT_NEAR(r.ElementResolution[3].FWHM(), 3 * 2.354820045031, 1e-12);
}

TEST_F(SetupTest, TimeOfFlightAndElectrostaticVariance)
{
    setup.DetectorType = 1;
    setup.TOFLength = 1;
    setup.TOFTimeResolution.SetFWHM(300e-12);
    const double M = 4.0026032497, E = 1000;
    // independent: t = L/v, sigma_E = 2 E sigma_t / t
    const double u = 1.66053906660e-27, keV = 1.602176634e-16;
    const double v = std::sqrt(2 * E * keV / (M * u));
    const double sigmaT = 300e-12 / (2 * std::sqrt(2 * std::log(2.0)));
    const double sigmaE = 2 * E * sigmaT / (1 / v);
    const double var = setup.DetectorResolution2(E, 2, M);
    EXPECT_NEAR(var, sigmaE * sigmaE, 1e-6 * var);
    EXPECT_NEAR(var, 3.1299, 1e-4);
    EXPECT_NEAR(std::sqrt(var) * 2.354820045031, 4.166, 1e-3);
    // grows with E^3 / M
    EXPECT_NEAR(setup.DetectorResolution2(2 * E, 2, 2 * M), 4 * var, 1e-9);
    EXPECT_EQ(setup.DetectorResolution2(E, 2, 0), 0);
    setup.TOFLength = 0;
    EXPECT_EQ(setup.DetectorResolution2(E, 2, M), 0);

    setup.DetectorType = 2;
    setup.ESDRatio = 0.01;
    EXPECT_NEAR(setup.DetectorResolution2(500, 2, M), std::pow(5 / 2.354820045031, 2), 1e-9);
    setup.DetectorType = 7;
    EXPECT_EQ(setup.DetectorResolution2(500, 2, M), 0);
    EXPECT_TRUE(setup.IsThickDetector());
}

TEST_F(SetupTest, SensitivityTable)
{
    auto& s = setup.DetectorSensitivity;
    EXPECT_EQ(s.Sensitivity(1000), 1);
    ASSERT_TRUE(s.AddPoint(100, 0.5));
    ASSERT_TRUE(s.AddPoint(300, 0.9));
    struct Case {
        double E, S;
    };
    for (const Case& c : {Case{100, 0.5}, Case{200, 0.7}, Case{300, 0.9}, Case{99.9, 1}, Case{300.1, 1}})
        EXPECT_NEAR(s.Sensitivity(c.E), c.S, 1e-12) << c.E;

    // the table holds 1000 points; more are refused with a message
    s.Reset();
    std::vector<double> e(1200), f(1100, 1.0);
    for (std::size_t i = 0; i < e.size(); ++i)
        e[i] = static_cast<double>(i);
    EXPECT_FALSE(s.AddArray(e, f));
    EXPECT_EQ(s.NumPoints(), 1000);
    EXPECT_EQ(LastMessage(), " Too many data points");
    EXPECT_FALSE(s.AddPoint(5000, 1));
    EXPECT_EQ(s.NumPoints(), 1000);
    s.Reset();
    EXPECT_TRUE(s.AddArray({1, 2, 3}, {0.1, 0.2}));
    EXPECT_EQ(s.NumPoints(), 2);
}

TEST_F(SetupTest, SensitivityFile)
{
    auto& s = setup.DetectorSensitivity;
    const std::string file = path("sens.dat");
    testsupport::writeFile(file, "Energy Sensitivity\n500 0.8\n100 0.4\n300 0.6\n");
    s.FileName = "kept";
    ASSERT_TRUE(s.ReadData(file));
    EXPECT_EQ(s.FileName, "kept");
    ASSERT_EQ(s.NumPoints(), 3);
    EXPECT_EQ(s.E(1), 100);
    EXPECT_EQ(s.S(1), 0.4);
    EXPECT_EQ(s.E(3), 500);
    EXPECT_NEAR(s.Sensitivity(400), 0.7, 1e-12);

    EXPECT_FALSE(s.ReadData(path("missing.dat")));
    EXPECT_EQ(s.NumPoints(), 0);
    EXPECT_NE(LastMessage().find("could not be found"), std::string::npos);
}

// The sensitivity is interpolated over the whole table: a line that is no
// point, a value that is not finite or negative, or an energy given twice
// refuses the file naming its line, and no table is kept; a comment is passed over.
TEST_F(SetupTest, SensitivityFileThatCannotBeUsedWholeIsRefusedNamingTheLine)
{
    auto& s = setup.DetectorSensitivity;
    const std::string file = path("sens-lines.dat");
    const struct {
        const char* text;
        const char* problem; // after "File <name>"; empty: read
    } cases[] = {
        {"E S\n100 0.4\n# new detector\n500 0.8\n", ""},
        {"E S\n100 0.4\n300 0.6\nrecalibrated\n500 0.8\n",
         ": line 4 \"recalibrated\" is neither numbers nor a comment."},
        {"E S\n100 0.4\n300,5 0.6\n500 0.8\n", ": line 3 \"300,5 0.6\" is neither numbers nor a comment."},
        {"E S\n100 0.4\n300 0.6\n500 0,8\n", ": line 4 \"500 0,8\" is neither numbers nor a comment."},
        {"E S\n100 0.4\n300 nan\n500 0.8\n", ": line 3 \"300 nan\" gives a value that is not a finite number."},
        {"E S\n100 0.4\ninf 0.6\n500 0.8\n", ": line 3 \"inf 0.6\" gives a value that is not a finite number."},
        {"E S\n100 0.4\n300 -0.6\n500 0.8\n", ": line 3 \"300 -0.6\" gives a negative value."},
        {"E S\n500 0.8\n100 0.4\n500 0.7\n", ": line 4 \"500 0.7\" repeats the energy of line 2."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        testsupport::writeFile(file, c.text);
        if (*c.problem == 0) {
            ASSERT_TRUE(s.ReadData(file));
            EXPECT_EQ(s.NumPoints(), 2);
            EXPECT_NEAR(s.Sensitivity(400), 0.7, 1e-12);
            continue;
        }
        EXPECT_FALSE(s.ReadData(file));
        EXPECT_EQ(s.NumPoints(), 0);
        EXPECT_EQ(LastMessage(), "Unable to read file Unable to read file " + file + ".\r\nFile " + file + c.problem);
    }
}

// A sensitivity is the factor by which the detector counts the particles
// that reach it: 0 (none counted) to 10 are taken, larger factors (1e300,
// 1e308) and a table of one point are refused naming file and line.
TEST_F(SetupTest, SensitivityFileHoldsFactorsOfZeroToTenAtTwoPointsOrMore)
{
    auto& s = setup.DetectorSensitivity;
    const std::string file = path("sens-range.dat");
    const struct {
        const char* text;
        const char* problem; // after "File <name>"; empty: read
        double at300;        // the factor at 300 keV when read
    } cases[] = {
        {"E S\n100 0\n500 0\n", "", 0},
        {"E S\n100 0\n500 10\n", "", 5},
        {"E S\n100 1e300\n500 0.8\n", ": line 2 \"100 1e300\" gives a sensitivity of 1e+300, outside 0 to 10.", 0},
        {"E S\n100 0.4\n500 1e308\n", ": line 3 \"500 1e308\" gives a sensitivity of 1e+308, outside 0 to 10.", 0},
        {"E S\n100 0.4\n500 10.01\n", ": line 3 \"500 10.01\" gives a sensitivity of 10.01, outside 0 to 10.", 0},
        {"E S\n300 0.4\n", " holds 1 point; at least 2 are needed.", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        testsupport::writeFile(file, c.text);
        if (*c.problem == 0) {
            ASSERT_TRUE(s.ReadData(file));
            EXPECT_EQ(s.Sensitivity(300), c.at300);
            continue;
        }
        EXPECT_FALSE(s.ReadData(file));
        EXPECT_EQ(s.NumPoints(), 0);
        EXPECT_EQ(LastMessage(), "Unable to read file Unable to read file " + file + ".\r\nFile " + file + c.problem);
    }
}

TEST_F(SetupTest, SetEqualCopiesEverythingIncludingTheElectrostaticRatio)
{
    TSetup src;
    src.SetAlpha(0.2);
    src.SetBeta(0.3);
    src.SetTheta(2.6);
    src.E0 = 2000;
    src.NdO = 1e12;
    src.DetectorType = 2;
    src.ESDRatio = 0.004;
    src.BeamSpread.slow = 1;
    src.BeamSpread.sup = 2;
    src.Calibration.Set_a(3);
    src.SSDEnergyResolution.SetFWHM(18);
    src.DetectorGeometry.Distance = 80;
    src.ForcedGeometry = 3;
    src.DetectorLayer.D = 500;
    src.DetectorSensitivity.AddPoint(1, 2);
    src.TLive = 10;
    src.DS_PhiIntervals = 5;
    setup.SetEqual(src);
    EXPECT_EQ(setup.Alpha(), 0.2);
    EXPECT_EQ(setup.Phi(), src.Phi());
    EXPECT_EQ(setup.sinBeta, src.sinBeta);
    EXPECT_EQ(setup.E0, 2000);
    EXPECT_EQ(setup.ESDRatio, 0.004);
    EXPECT_EQ(setup.BeamSpread.sup, 2);
    EXPECT_EQ(setup.Calibration.a(), 3);
    EXPECT_EQ(setup.SSDEnergyResolution.FWHM(), 18);
    EXPECT_EQ(setup.DetectorGeometry.Distance, 80);
    EXPECT_EQ(setup.ForcedGeometry, 3);
    EXPECT_EQ(setup.DetectorLayer.D, 500);
    EXPECT_EQ(setup.DetectorLayer.NumElements(), 1);
    EXPECT_EQ(setup.DetectorSensitivity.NumPoints(), 1);
    EXPECT_EQ(setup.TLive, 10);
    EXPECT_EQ(setup.DS_PhiIntervals, 5);

    // restoring a saved copy (a cancelled dialog) restores the ratio too
    TSetup saved;
    saved.SetEqual(setup);
    setup.ESDRatio = 0.5;
    setup.SetEqual(saved);
    EXPECT_EQ(setup.ESDRatio, 0.004);
}

TEST_F(SetupTest, PulseLengthAndDualScatteringCutOff)
{
    setup.PulseRiseTime = 1e-6;
    setup.FastTime = 2e-6;
    EXPECT_EQ(setup.PulseLength(0), 1e-6);
    EXPECT_EQ(setup.PulseLength(1), 2e-6);
    EXPECT_EQ(setup.PulseLength(2), 0);

    // |arccos(cos(alpha)/length) - alpha| within [min, max]
    struct Case {
        double alpha, expected;
    };
    const double a60 = std::numbers::pi / 3;
    const Case cases[] = {
        {0, setup.DS_ThetaCutOffMax},                        // arccos(2/3) = 0.84 is above the maximum
        {a60, std::acos(0.5 / 1.5) - a60},                   // 0.184
        {std::numbers::pi / 2, std::acos(0.0) - std::numbers::pi / 2 + 0.0},           // 0 -> raised to the minimum
    };
    for (const Case& c : cases) {
        setup.SetAlpha(c.alpha);
        const double expected = std::clamp(std::abs(c.expected), setup.DS_ThetaCutOffMin, setup.DS_ThetaCutOffMax);
        EXPECT_NEAR(setup.DS_ThetaCutOff(), expected, 1e-12) << c.alpha;
    }
}

TEST_F(SetupTest, Report)
{
    setup.E0 = 2000;
    setup.SetTheta(170 * std::numbers::pi / 180);
    setup.NdO = 1.5e12;
    setup.SSDEnergyResolution.UseElementResolution[2] = true;
    setup.SSDEnergyResolution.ElementResolution[2].SetFWHM(12);
    setup.Calibration.UseElementCalibration[14] = true;
    TTextWriter solid(TTextWriter::LineEnd::LF);
    setup.WriteFile(solid, true);
    const std::string s = solid.Text();
    EXPECT_NE(s.find("Experimental Setup\nEnergy of incident ion (keV):  2000.00\n"), std::string::npos);
    EXPECT_NE(s.find("Geometry: Alpha (deg):   0.00   Beta (deg):   0.00   Theta (deg): 170.00\n"), std::string::npos);
    EXPECT_NE(s.find("Detector: Solid state\nDefault energy calibration:\n"
                     "Offset (keV):   0.000 Energy per channel (keV/ch):   1.000 Quadratic term: (keV/ch^2) "
                     "0.00000000000000E+0000\nIndividual energy calibration(s): \nSi Offset"),
              std::string::npos);
    EXPECT_NE(s.find("Particles*sr:  1.50000000000000E+0012\n"), std::string::npos);
    EXPECT_NE(s.find("Detector resolution (FWHM, keV):  15.000\nDetector resolution (FWHM, keV) for He:  12.000\n"),
              std::string::npos);
    EXPECT_NE(s.find("Detector Geometry:\n"), std::string::npos);
    EXPECT_NE(s.find("Shape of incident beam: Rectangular\n"), std::string::npos);
    EXPECT_NE(s.find("Live time correction: No\nPile-up calculation: No\n\n"), std::string::npos);

    setup.DetectorType = 1;
    setup.CalculatePileup = true;
    setup.PUROn = true;
    TTextWriter tof(TTextWriter::LineEnd::LF);
    setup.WriteFile(tof, false);
    EXPECT_EQ(tof.Text().find("calibration"), std::string::npos);
    EXPECT_NE(
        tof.Text().find("Detector: Time-of-flight\nFlight path (m):   1.000\nTime resolution (FWHM ps): 300.000\n"),
        std::string::npos);
    EXPECT_EQ(tof.Text().find("Detector Geometry"), std::string::npos);
    EXPECT_NE(tof.Text().find("Pile-up rejector (Accurate model): On\n"), std::string::npos);

    setup.DetectorType = 2;
    TTextWriter esd(TTextWriter::LineEnd::LF);
    setup.WriteFile(esd, false);
    EXPECT_EQ(esd.Text().find("Detector:"), std::string::npos);
}

} // namespace
