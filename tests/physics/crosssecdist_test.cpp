#include "foundation/units.h"
#include "physics/ionstate.h"
#include "physics/isotope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace {

constexpr double MassHe = 4.0026;

struct DistBench : TIsotope {
    std::vector<std::unique_ptr<TCrSecData>> sets;
    DistBench(int32_t z, double m) { SetZAndM(z, m); }
    int32_t Bind(std::unique_ptr<TCrSecData> d)
    {
        sets.push_back(std::move(d));
        CrSecData[++NumCrSecs] = sets.back().get();
        return NumCrSecs;
    }
    int32_t Rutherford(int32_t typ, double EMin = 0.001, double EMax = 1e6)
    {
        auto d = std::make_unique<TCrSecData>(0, false);
        if (typ == CrSecTypERDRutherford)
            d->SetERDRutherford(2, MassHe, Z(), M());
        else
            d->SetRBSRutherford(2, MassHe, Z(), M(), typ);
        d->EMin = EMin;
        d->EMax = EMax;
        return Bind(std::move(d));
    }
    // Data in mb/sr, value a + b*E at the given energies.
    int32_t Linear(double a, double b, std::initializer_list<double> energies, int32_t typ = CrSecTypRBSData)
    {
        auto d = std::make_unique<TCrSecData>(2, false);
        d->ZA = 2;
        d->MA = MassHe;
        d->ZAA = Z();
        d->MAA = M();
        d->ZB = 2;
        d->MB = MassHe;
        d->ZBB = Z();
        d->MBB = M();
        d->Typ = typ;
        d->EMin = 0;
        d->EMax = 1e6;
        for (double e : energies)
            d->AddDataPoint(e, a + b * e, 0, 0, false);
        return Bind(std::move(d));
    }
    // Data in mb/sr at the given (energy, value) points.
    int32_t Points(const std::vector<std::pair<double, double>>& points)
    {
        const int32_t k = Linear(0, 0, {});
        for (const auto& [e, v] : points)
            sets.back()->AddDataPoint(e, v, 0, 0, false);
        return k;
    }
};

// Reference moments of sigma over the split normal, by fine Simpson quadrature
// with the library exponential, each side of the mode separately.
template <class F>
TArray4 Reference(F&& sigma, double lo, double hi, double E, double sl, double su)
{
    TArray4 R{};
    auto part = [&](double a, double b, double s) {
        if (!(b > a) || s <= 0)
            return;
        const int n = 200000;
        const double h = (b - a) / n;
        for (int i = 0; i <= n; ++i) {
            const double x = a + i * h;
            const double w = (i == 0 || i == n) ? 1 : (i % 2 ? 4 : 2);
            const double u = (x - E) / s;
            const double g = std::sqrt(2 / std::numbers::pi) / (sl + su) * std::exp(-0.5 * u * u);
            const double v = w * h / 3 * sigma(x) * g;
            R[0] += v;
            R[1] += v * x;
            R[2] += v * x * x;
            R[3] += v * x * x * x;
        }
    };
    part(std::max(lo, E - 40 * sl), std::min(hi, E), sl);
    part(std::max(lo, E), std::min(hi, E + 40 * su), su);
    return R;
}

} // namespace

TEST(EnergyAverage, ConstantCrossSectionGivesTheConstant)
{
    DistBench si(14, 27.977);
    const int32_t r = si.Rutherford(CrSecTypRBSRutherford);
    const int32_t d = si.Linear(7, 0, {100, 500, 900, 1300, 1700, 2100, 5000});
    const double shapes[][2] = {{10, 20}, {20, 10}, {5, 5}, {0, 30}, {40, 0.5}};
    for (const auto& w : shapes) {
        SCOPED_TRACE(testing::Message() << w[0] << " " << w[1]);
        const TArray4 R = si.CrossSec_aGauss4(2.8, r, 4, 1000, w[0], w[1]);
        EXPECT_NEAR(R[0], 1, 1e-6);
        const TArray4 D = si.CrossSec_aGauss4(2.8, d, 1, 1000, w[0], w[1]);
        EXPECT_NEAR(D[0], 7, 7e-6);
    }
    // The weighted mean is the distribution's mean.
    const TArray4 R = si.CrossSec_aGauss4(2.8, r, 4, 1000, 10, 20);
    EXPECT_NEAR(R[1] / R[0], 1007.9788, 1e-4);
    EXPECT_NEAR(TaGauss(1000, 10, 20).Mean(), 1007.9788, 1e-4);
}

TEST(EnergyAverage, RutherfordAveragesAgreeWithDirectQuadrature)
{
    // The reference integrates the single-energy cross section times the
    // whole split normal by fine Simpson quadrature (out to twelve widths a
    // side, where the density is 5e-32 of its peak), for narrow distributions
    // and for ones that are wide compared with their energy; unscreened and
    // Andersen screening. A symmetric distribution (the Gaussian shape) keeps
    // the rule of four widths a side with the parts beyond two widths
    // credited with the tail factor: for it the reference integrates that.
    struct Case {
        int32_t z;
        double m, theta, E, sl, su;
    };
    const Case cases[] = {
        {79, 196.967, 170 * Units::DegToRad, 2000, 10, 20},
        {79, 196.967, 2.8, 500, 30, 25},
        {14, 27.977, 170 * Units::DegToRad, 500, 31, 2},
        {14, 27.977, 2.8, 500, 40, 40},
        {6, 12.0, 165 * Units::DegToRad, 150, 5, 60},
        {6, 12.0, 2.8, 150, 2, 3},
        {79, 196.967, 1.2, 400, 19, 1e-3},
        {8, 15.995, 170 * Units::DegToRad, 1000, 0.05, 0.2},
        // widths of 0.5 to 20 keV, skewed either way up to nearly one-sided
        {79, 196.967, 170 * Units::DegToRad, 2000, 20, 0.5},
        {79, 196.967, 170 * Units::DegToRad, 2000, 0.5, 20},
        {79, 196.967, 2.8, 1000, 20, 20},
        {14, 27.977, 170 * Units::DegToRad, 500, 20, 2},
        {14, 27.977, 2.8, 500, 0.5, 0.5},
        {6, 12.0, 165 * Units::DegToRad, 400, 3, 20},
        {8, 15.995, 170 * Units::DegToRad, 1000, 10, 1e-3},
        {8, 15.995, 170 * Units::DegToRad, 1000, 1e-3, 10},
    };
    for (const Case& c : cases) {
        DistBench iso(c.z, c.m);
        const int32_t r = iso.Rutherford(CrSecTypRBSRutherford);
        for (int32_t model : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.z << " " << c.E << " " << c.sl << " " << c.su << " model " << model);
            auto sigma = [&](double e) {
                return model == 0 ? iso.RBSRutherford0(2, MassHe, e, c.theta)
                                  : iso.RBSRutherford1(2, MassHe, e, c.theta);
            };
            TArray4 ref{};
            double central[3] = {}; // moments of the energy less c.E
            auto panel = [&](double a, double b, double s, double f) {
                const int n = 2000;
                const double h = (b - a) / n;
                for (int i = 0; i <= n; ++i) {
                    const double x = a + i * h;
                    const double w = (i == 0 || i == n) ? 1 : (i % 2 ? 4 : 2);
                    const double u = (x - c.E) / s;
                    const double g = std::sqrt(2 / std::numbers::pi) / (c.sl + c.su) * std::exp(-0.5 * u * u);
                    const double v = f * w * h / 3 * sigma(x) * g;
                    ref[0] += v;
                    ref[1] += v * x;
                    ref[2] += v * x * x;
                    ref[3] += v * x * x * x;
                    central[1] += v * (x - c.E);
                    central[2] += v * (x - c.E) * (x - c.E);
                }
            };
            const bool symmetric = c.sl == c.su;
            if (symmetric) {
                const double tail =
                    (1 - std::erf(std::sqrt(2.0))) / (std::erf(2 * std::sqrt(2.0)) - std::erf(std::sqrt(2.0)));
                for (int k = 0; k < 20; ++k) {
                    const double f = k < 10 ? 1 : tail;
                    panel(c.E - 0.2 * (k + 1) * c.sl, c.E - 0.2 * k * c.sl, c.sl, f);
                    panel(c.E + 0.2 * k * c.su, c.E + 0.2 * (k + 1) * c.su, c.su, f);
                }
            } else {
                for (int k = 0; k < 60; ++k) {
                    panel(c.E - 0.2 * (k + 1) * c.sl, c.E - 0.2 * k * c.sl, c.sl, 1);
                    panel(c.E + 0.2 * k * c.su, c.E + 0.2 * (k + 1) * c.su, c.su, 1);
                }
            }
            const TArray4 R = iso.CrossSec_aGauss4(c.theta, r, model, c.E, c.sl, c.su);
            // The symmetric rule's points and weights (stored to eight and ten
            // digits) carry 6e-8 of the mass and up to some 4e-8 of the mean
            // powers of the energy.
            EXPECT_NEAR(R[0] / ref[0], 1, symmetric ? 1e-7 : 3e-7);
            for (int j = 1; j < 4; ++j)
                EXPECT_NEAR((R[size_t(j)] / R[0]) / (ref[size_t(j)] / ref[0]), 1, symmetric ? 1e-7 : 3e-7)
                    << "moment " << j;
            // The variance of the energies at which the scattering happens
            // (of the rule: a difference of nearly equal numbers; of the
            // reference: from the moments about c.E, which its many terms
            // need).
            const double m = R[1] / R[0], mr = central[1] / ref[0];
            EXPECT_NEAR(R[2] / R[0] - m * m, central[2] / ref[0] - mr * mr, 1e-6 * (c.sl * c.sl + c.su * c.su));
        }
    }
}

// The 3.04 MeV resonance of 16O(alpha,alpha) (the shipped SigmaCalc points,
// taken as mb/sr) averaged over split normals around it, against fine Simpson
// quadrature of the linearly interpolated points times the whole density.
TEST(EnergyAverage, ResonanceAveragesAgreeWithDirectQuadrature)
{
    const std::vector<std::pair<double, double>> points = {
        {2965, 1.581},  {2981, 1.739},  {2988, 1.843},  {2994, 1.963},  {3000, 2.125},  {3004, 2.269},  {3008, 2.458},
        {3012, 2.712},  {3016, 3.073},  {3020, 3.614},  {3024, 4.498},  {3026, 5.172},  {3028, 6.111},  {3030, 7.470},
        {3032, 9.505},  {3033, 10.888}, {3034, 12.574}, {3035, 14.560}, {3036, 16.718}, {3037, 18.665}, {3038, 19.704},
        {3039, 19.113}, {3040, 16.817}, {3041, 13.585}, {3042, 10.369}, {3043, 7.699},  {3044, 5.677},  {3045, 4.210},
        {3046, 3.161},  {3048, 1.871},  {3052, 0.825},  {3056, 0.503},  {3060, 0.404},  {3066, 0.375},  {3072, 0.351},
        {3078, 0.100},  {3100, 0.769}};
    DistBench o(8, 15.995);
    const int32_t k = o.Points(points);
    const auto sigma = [&](double e) {
        if (e < points.front().first || e > points.back().first)
            return 0.0;
        size_t i = 1;
        while (points[i].first < e)
            ++i;
        const auto& [e1, s1] = points[i - 1];
        const auto& [e2, s2] = points[i];
        return s1 + (s2 - s1) * (e - e1) / (e2 - e1);
    };
    struct Case {
        double E, sl, su;
    } cases[] = {{3038, 0.5, 0.5}, {3030, 3, 1}, {3045, 1, 6}, {3020, 20, 0.5}, {3000, 0.5, 20},
                 {3038, 20, 20},   {3050, 8, 8}, {3039, 0, 5}, {3039, 5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.E << " " << c.sl << " " << c.su);
        const TArray4 R = o.CrossSec_aGauss4(2.8, k, 1, c.E, c.sl, c.su);
        const TArray4 ref = Reference(sigma, points.front().first, points.back().first, c.E, c.sl, c.su);
        // The average covers four widths a side and credits the tails
        // beyond to the parts between two and four widths: across the peak
        // that shifts it by up to 1e-4.
        const double tolerance = 1e-4;
        EXPECT_NEAR(R[0] / ref[0], 1, tolerance);
        EXPECT_NEAR(R[1] / R[0], ref[1] / ref[0], tolerance * (c.sl + c.su));
    }
}

TEST(EnergyAverage, SharpEnergiesAndRangesOfTheSets)
{
    DistBench si(14, 27.977);
    const int32_t r = si.Rutherford(CrSecTypRBSRutherford);
    const int32_t d = si.Linear(10, 0.01, {500, 600});
    const double F = si.RBSRutherford1(2, MassHe, 1500, 2.8);
    const TArray4 R = si.CrossSec_aGauss4(2.8, r, 1, 1500, 0, 0);
    EXPECT_EQ(R[0], F);
    EXPECT_DOUBLE_EQ(R[3], F * 1500.0 * 1500.0 * 1500.0);
    const TArray4 D = si.CrossSec_aGauss4(2.8, d, 1, 550, 0, 0);
    EXPECT_NEAR(D[0], 15.5, 1e-12);
    EXPECT_NEAR(D[2], 15.5 * 550 * 550, 1e-6);
    EXPECT_EQ(si.CrossSec_aGauss4(2.8, d, 1, 700, 0, 0)[0], 0);
    // The distribution does not reach the data.
    const TArray4 Z = si.CrossSec_aGauss4(2.8, d, 1, 400, 10, 10);
    for (double v : Z)
        EXPECT_EQ(v, 0);
    // A Rutherford set starting at the mode integrates the upper half only.
    const int32_t half = si.Rutherford(CrSecTypRBSRutherford, 1000, 1e6);
    EXPECT_NEAR(si.CrossSec_aGauss4(2.8, half, 4, 1000, 10, 10)[0], 0.5, 1e-6);
    EXPECT_EQ(si.CrossSec_aGauss(2.8, half, 4, 1000, 10, 10, 4), 0);
    // Recoil sets beyond 90 degrees give nothing.
    const int32_t erd = si.Rutherford(CrSecTypERDRutherford);
    EXPECT_EQ(si.CrossSec_aGauss4(1.6, erd, 4, 1000, 10, 10)[0], 0);
}

TEST(EnergyAverage, DataAveragesAgreeWithDirectQuadrature)
{
    DistBench o(8, 15.995);
    // sigma = 20 + 0.01 E between the points, a resonance-like bump in between.
    const int32_t k = o.Linear(20, 0.01, {1000, 1400, 1500, 2000, 3000});
    o.CrSecData[k]->PointS(3) = 60;
    static auto sigma = [](double e) {
        auto lin = [](double e1, double s1, double e2, double s2, double x) {
            return s1 + (s2 - s1) * (x - e1) / (e2 - e1);
        };
        if (e < 1400)
            return lin(1000, 30, 1400, 34, e);
        if (e < 1500)
            return lin(1400, 34, 1500, 60, e);
        if (e < 2000)
            return lin(1500, 60, 2000, 40, e);
        return lin(2000, 40, 3000, 50, e);
    };
    struct Case {
        double E, sl, su;
    } cases[] = {{1450, 30, 40}, {1500, 5, 5}, {1200, 50, 20}, {1480, 0.5, 200}, {1480, 200, 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.E << " " << c.sl << " " << c.su);
        const TArray4 R = o.CrSecPoints_aGauss4(2.8, k, c.E, c.sl, c.su);
        // The reference covers the same range (four widths each side, tails credited).
        const double lo = std::max(1000.0, c.E - 4 * c.sl), hi = std::min(3000.0, c.E + 4 * c.su);
        TArray4 ref = Reference(
            +[](double e) { return sigma(e); }, lo, hi, c.E, c.sl, c.su);
        TArray4 inner = Reference(
            +[](double e) { return sigma(e); }, std::max(lo, c.E - 2 * c.sl), std::min(hi, c.E + 2 * c.su), c.E, c.sl,
            c.su);
        for (int j = 0; j < 4; ++j) {
            const double expected = inner[j] + (ref[j] - inner[j]) * Uisotope::TailFactor;
            EXPECT_NEAR(R[j], expected, 1e-6 * std::fabs(expected)) << j;
        }
    }
}

TEST(EnergyAverage, VeryAsymmetricWidthsInALongDataInterval)
{
    DistBench o(8, 15.995);
    const int32_t k = o.Linear(20, 0.01, {1000, 3000});
    // A mode inside one long data interval with a sharp lower side (its
    // speed: bench_crosssec_bench, BM_AsymmetricWidthInLongInterval).
    const TArray4 R = o.CrSec2Points_aGauss4(1, 2.8, k, 1500, 1e-5, 300);
    const TArray4 ref = Reference(
        +[](double e) { return 20 + 0.01 * e; }, 1000, 3000, 1500, 1e-5, 300);
    for (int j = 0; j < 4; ++j)
        EXPECT_NEAR(R[j], ref[j], 1e-6 * ref[j]) << j;
}

TEST(EnergyAverage, IntegralOverAnEnergyInterval)
{
    DistBench o(8, 15.995);
    const int32_t k = o.Linear(20, 0.01, {100, 5000});
    // Sharp distributions: the five-point rule integrates the linear data
    // exactly but for its weights' sum 2.0000000089.
    const double exact = 20 * 1000 + 0.005 * (3000.0 * 3000 - 2000.0 * 2000);
    EXPECT_NEAR(o.CrossSec_aGauss_Integral(2000, 0, 0, 3000, 0, 0, 2.8, k, 1, 0), exact, 1e-8 * exact);
    // With widths the average of a linear cross section is its value at the mean.
    const double a = o.CrossSec_aGauss_Integral(2000, 25, 25, 3000, 400, 400, 2.8, k, 1, 0);
    const double b = o.CrossSec_aGauss_Integral(3000, 400, 400, 2000, 25, 25, 2.8, k, 1, 0);
    EXPECT_EQ(a, b);
    EXPECT_NEAR(a, exact, 1e-5 * exact);
    EXPECT_EQ(o.CrossSec_aGauss_Integral(2000, 25, 25, 2000, 25, 25, 2.8, k, 1, 0), 0);
    EXPECT_EQ(o.CrossSec_aGauss_Integral(2000, 25, 25, 3000, 25, 25, 2.8, k, 1, 5), 0);
}

// The energies of the integral are the distribution's mean energies: over a
// short interval around the mean energy Em the average of an unscreened
// Rutherford cross section C/E^2 is sigma(Em) (1 + 3 V/Em^2 - 4 M3/Em^3), the
// terms of second and third order in the spread (V and M3 the variance and
// third central moment of the split normal), whichever side is the wider
// one. Terms of fourth order are below 3e-10 here.
TEST(EnergyAverage, IntegralIsCentredOnTheMeanEnergy)
{
    DistBench au(79, 196.967);
    const int32_t r = au.Rutherford(CrSecTypRBSRutherford);
    const double theta = 165 * Units::DegToRad;
    struct Case {
        double E, sl, su;
    } cases[] = {{1000, 3, 0.5}, {1000, 0.5, 3}, {2000, 6, 1}, {500, 1, 1}, {800, 2.5, 0}, {1500, 0, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.E << " " << c.sl << " " << c.su);
        const double d = 0.01, Em = c.E + d / 2;
        const double avg = au.CrossSec_aGauss_Integral(c.E, c.sl * c.sl, c.su * c.su, c.E + d, c.sl * c.sl, c.su * c.su,
                                                       theta, r, 0, 0) /
                           d;
        const double g = c.su - c.sl;
        const double V = c.sl * c.su + g * g * (1 - 2 / std::numbers::pi);
        const double M3 = std::sqrt(2 / std::numbers::pi) * g * ((4 / std::numbers::pi - 1) * g * g + c.sl * c.su);
        const double expected =
            au.RBSRutherford0(2, MassHe, Em, theta) * (1 + 3 * V / (Em * Em) - 4 * M3 / (Em * Em * Em));
        // The rule's points and weights, stored to eight and ten digits,
        // carry 6e-8 of the mass, and its four widths a side leave each
        // side's mean 1.3e-4 short: a first-order term of below
        // 4e-4 |sup - slow|/E, where taking the mode for the mean would give
        // 1.6 |sup - slow|/E.
        EXPECT_NEAR(avg / expected, 1, 1e-7 + 4e-4 * std::fabs(c.su - c.sl) / c.E);
    }
}

// A step of the beam whose energy changes by less than a billionth (under a
// stopping near 0, by nothing or a rounding or two) keeps the mean cross
// section of its step: the limit of the mean over an interval, the variances
// varying between the ends as along any step, where an interval of no width
// gave 0 (and the counts of the step were lost) and one of a rounding or two
// took the variance of one end or the other at each node. For equal widths
// the average of the unscreened C/E^2 is sigma(E) (1 + 3 V/E^2 + 15 V^2/E^4),
// and with V running linearly from V1 to V2 the mean over the step is
// sigma(Em) (1 + 3/2 (V1 + V2)/Em^2 + 5 (V1^2 + V1 V2 + V2^2)/Em^4). The
// widths: 0, a rounding, below, at and above a billionth of the energy, and
// whole thousandths and hundredths of a keV, above and below the first end.
TEST(EnergyAverage, MeanOverAStepWithoutEnergyLossIsTheLimitOfTheMean)
{
    DistBench au(79, 196.967);
    const int32_t r = au.Rutherford(CrSecTypRBSRutherford);
    const double theta = 165 * Units::DegToRad;
    const double E = 2000, V1 = 1, V2 = 36;
    const double ulp = std::nextafter(E, 3000.0) - E;
    for (double width : {0.0, ulp, 2 * ulp, 0.5e-9 * E, 1e-9 * E, 2e-9 * E, 1e-3, 0.01})
        for (double sign : {1.0, -1.0}) {
            const double E2 = E + sign * width;
            SCOPED_TRACE(::testing::Message() << "E2 - E " << E2 - E);
            const double Em = 0.5 * (E + E2), Em2 = Em * Em;
            const double sigma = au.RBSRutherford0(2, MassHe, Em, theta);
            const double spread = 1 + 1.5 * (V1 + V2) / Em2 + 5 * (V1 * V1 + V1 * V2 + V2 * V2) / (Em2 * Em2);
            EXPECT_NEAR(au.CrossSec_aGauss_Mean(E, V1, V1, E2, V2, V2, theta, r, 0) / (sigma * spread), 1, 1e-7);
            // Without a spread: the cross section over the step (the rule's
            // weights sum to 2.0000000089), at a step of no width the one at
            // its energy.
            const double sharp = au.CrossSec_Mean(E, E2, theta, r, 0);
            EXPECT_NEAR(sharp / sigma, 1, 1e-8);
            if (width == 0) {
                EXPECT_EQ(sharp, au.CrossSec(E, theta, r, 0));
            }
        }
}

TEST(ScatteringEvent, CrossSectionWeightedStraggling)
{
    DistBench o(8, 15.995);
    const double a = 20, b = 0.01;
    const int32_t k = o.Linear(a, b, {100, 5000});
    TIonState ion;
    ion.Z = 2;
    ion.M = MassHe;
    ion.Straggling.E0 = 2000;
    ion.Straggling.slow = ion.Straggling.sup = 30;

    double cs = -1;
    o.StragglingByCrossSec(ion, 2.8, cs, k, 1, 1);
    EXPECT_NEAR(cs, a + b * 2000, 1e-9);
    EXPECT_EQ(ion.Straggling.E0, 2000);

    // Weighting by a rising cross section moves the mean by b*V/sigma(mean).
    o.StragglingByCrossSec(ion, 2.8, cs, k, 1, 2);
    EXPECT_NEAR(cs, a + b * 2000, 1e-4);
    const double shift = b * 900 / (a + b * 2000);
    EXPECT_NEAR(ion.Straggling.Mean() - 2000, shift, 1e-3 * shift);

    cs = -1;
    o.StragglingByCrossSec(ion, 2.8, cs, k, 1, 3);
    EXPECT_EQ(cs, -1);

    // No cross section anywhere: the straggling is refitted to the whole particle.
    TIonState p;
    p.Straggling.E0 = 8000;
    p.Straggling.slow = 10;
    p.Straggling.sup = 12;
    p.PorosityStraggling.slow = p.PorosityStraggling.sup = 3;
    p.MSStraggling.EPara = TaGauss(0, 2, 4);
    const double V = p.EVariance(), mean = p.EMean();
    o.StragglingByCrossSec(p, 2.8, cs, k, 1, 2);
    EXPECT_EQ(cs, 0);
    EXPECT_NEAR(p.Straggling.Mean(), mean, 1e-9);
    EXPECT_NEAR(p.Straggling.Variance(), V, 1e-9);
}

TEST(ScatteringEvent, ElasticScatteringAndRecoils)
{
    DistBench c(6, 12);
    const int32_t rbs = c.Rutherford(CrSecTypRBSRutherford);
    const int32_t rbs2 = c.Rutherford(CrSecTypRBS2Rutherford);
    const int32_t erd = c.Rutherford(CrSecTypERDRutherford);
    TIonState in;
    in.Z = 2;
    in.M = 4.0026;
    in.x = 55;
    in.Straggling.E0 = 2000;
    in.Straggling.slow = 4;
    in.Straggling.sup = 6;
    in.Straggling.StraggErr4 = 16;
    in.PorosityStraggling.sup = 2;
    in.ELossErr2 = 9;
    in.MSStraggling.AngleMS = 0.1;

    TIonState ion;
    ion.SetEqual(in);
    c.Scatter(ion, 170 * Units::DegToRad, rbs);
    const double K = 0.25230259;
    EXPECT_NEAR(ion.Straggling.E0, 504.60518, 1e-5);
    EXPECT_NEAR(ion.Straggling.slow, 4 * K, 1e-7);
    EXPECT_NEAR(ion.Straggling.sup, 6 * K, 1e-7);
    EXPECT_NEAR(ion.Straggling.StraggErr4, 16 * K * K * K * K, 1e-9);
    EXPECT_NEAR(ion.PorosityStraggling.sup, 2 * K, 1e-7);
    EXPECT_NEAR(ion.ELossErr2, 9 * K * K, 1e-7);
    EXPECT_EQ(ion.MSStraggling.AngleMS, 0);
    EXPECT_EQ(ion.x, 55);
    EXPECT_EQ(ion.Z, 2);
    EXPECT_NEAR(ion.EInitial, ion.Straggling.Mean(), 1e-12);

    for (auto [set, angle] : {std::pair{rbs2, 170 * Units::DegToRad}, std::pair{erd, 95 * Units::DegToRad}}) {
        ion.SetEqual(in);
        c.Scatter(ion, angle, set);
        EXPECT_EQ(ion.Straggling.E0, 0);
        EXPECT_EQ(ion.Straggling.sup, 0);
        EXPECT_EQ(ion.PorosityStraggling.sup, 0);
    }
    ion.SetEqual(in);
    c.Scatter(ion, 30 * Units::DegToRad, erd);
    EXPECT_EQ(ion.Z, 6);
    EXPECT_EQ(ion.M, 12);
    EXPECT_NEAR(ion.Straggling.E0, 2000 * 4 * 4.0026 * 12 / (16.0026 * 16.0026) * 0.75, 1e-9);
}

TEST(ScatteringEvent, NuclearReactionProduct)
{
    DistBench c(6, 12.0);
    auto d = std::make_unique<TCrSecData>(2, false);
    d->ZAA = 6;
    d->MAA = 12.0;
    d->ZA = 1;
    d->MA = 2.014102;
    d->ZB = 1;
    d->MB = 1.007825;
    d->ZBB = 6;
    d->MBB = 13.003355;
    d->Q = 2721.6;
    d->Typ = CrSecTypNRA;
    const int32_t k = c.Bind(std::move(d));
    TIonState ion;
    ion.Z = 1;
    ion.M = 2.014102;
    ion.Straggling.E0 = 1000;
    ion.Straggling.slow = 5;
    ion.Straggling.sup = 5;
    ion.Straggling.StraggErr4 = 1;
    ion.ELossErr2 = 4;
    c.Scatter(ion, 150 * Units::DegToRad, k);
    EXPECT_EQ(ion.Z, 1);
    EXPECT_EQ(ion.M, 1.007825);
    EXPECT_NEAR(ion.Straggling.E0, 3004.9, 0.05);
    // The proton energy rises more slowly than the deuteron energy at backward angles.
    EXPECT_GT(ion.Straggling.slow, 0);
    EXPECT_LT(ion.Straggling.slow, 5);
    EXPECT_GT(ion.Straggling.sup, 0);
    const double q = ion.Straggling.Variance() / 25;
    EXPECT_NEAR(ion.Straggling.StraggErr4, q * q, 1e-12);
    EXPECT_GT(ion.ELossErr2, 0);
    EXPECT_LT(ion.ELossErr2, 4);
    EXPECT_NEAR(ion.EInitial, ion.Straggling.Mean(), 1e-12);
}

TEST(ScatteringEvent, ReactionPossibleAtAnAngle)
{
    struct Case {
        int32_t typ;
        double angleDeg;
        bool possible;
    } cases[] = {
        {0, 10, true}, {0, 20, false}, {2, 14.58, true}, {2, 14.59, false}, {5, 10, true}, {5, 20, false},
        {1, 89, true}, {3, 89, true},  {1, 95, false},   {4, 170, true},    {4, 5, true},  {9, 10, false},
    };
    TCrSecData d(0, false);
    d.MA = 4.0026;
    d.MAA = 1.00782503;
    for (const Case& c : cases) {
        d.Typ = c.typ;
        EXPECT_EQ(Uisotope::ReactionPossible(d, c.angleDeg * Units::DegToRad), c.possible)
            << c.typ << " " << c.angleDeg;
    }
    // Equal masses cannot scatter backwards.
    d.Typ = 0;
    d.MAA = d.MA;
    EXPECT_FALSE(Uisotope::ReactionPossible(d, std::numbers::pi));
    d.MAA = 28;
    EXPECT_TRUE(Uisotope::ReactionPossible(d, std::numbers::pi));
}
