#include "foundation/numerics.h"

#include "foundation/globals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>
#include <random>
#include <vector>

using namespace Simmath;

namespace {} // namespace

// ---------------------------------------------------------------------------
// Comparison, removal and sorting
// ---------------------------------------------------------------------------

TEST(FloatEqual, RelativeAndAbsoluteBranches)
{
    struct Case {
        double a, b, eps;
        bool equal;
    };
    const Case cases[] = {
        {1.0, 1.0 + 1e-7, 1e-6, true}, {1.0, 1.0 + 1e-5, 1e-6, false}, {1e6, 1e6 + 0.5, 1e-6, true},
        {1e6, 1e6 + 2.0, 1e-6, false}, {0.0, 1e-7, 1e-6, true},        {0.0, 2e-6, 1e-6, false},
        {1e-7, -1e-7, 1e-6, true},     {-3.0, 3.0, 1e-6, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatEqual(c.a, c.b, c.eps), c.equal) << c.a << " " << c.b;
}

TEST(RemoveValue, ByIndexAndByValue)
{
    std::vector<double> a = {1, 2, 3, 4};
    RemoveValue(a, 1);
    EXPECT_EQ(a, (std::vector<double>{1, 3, 4, 0}));
    RemoveValue(a, 4); // beyond High: nothing
    RemoveValue(a, -1);
    EXPECT_EQ(a, (std::vector<double>{1, 3, 4, 0}));

    // adjacent equal entries: the shifted entry is tested again
    std::vector<double> b = {5, 2, 2.0000001, 7, 2};
    int n = -1;
    RemoveValue(b, 2.0, 1e-6, n);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(b, (std::vector<double>{5, 7, 0, 0, 0}));
}

TEST(RemoveDuplicate, KeepsFirstOfEachGroup)
{
    std::vector<double> a = {1, 1.0000001, 2};
    int n = -1;
    RemoveDuplicate(a, 1e-6, n);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(a, (std::vector<double>{1, 2, 0}));

    std::vector<double> b = {3, 1, 3, 3, 1, 2};
    RemoveDuplicate(b, 1e-9, n);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(b, (std::vector<double>{3, 1, 2, 0, 0, 0}));

    std::vector<double> one = {4};
    RemoveDuplicate(one, 1e-6, n);
    EXPECT_EQ(n, 1);
}

TEST(Sort, StableWithCompanions)
{
    std::vector<double> key = {3, 1, 2, 1, 3, 0};
    std::vector<double> c1 = {0, 1, 2, 3, 4, 5};
    std::vector<int> ci = {0, 1, 2, 3, 4, 5};
    std::vector<double> k2 = key, k4 = key;
    Sort2(key, c1);
    Sort2I(k2, ci);
    EXPECT_EQ(key, (std::vector<double>{0, 1, 1, 2, 3, 3}));
    EXPECT_EQ(c1, (std::vector<double>{5, 1, 3, 2, 0, 4})); // equal keys keep their order
    EXPECT_EQ(ci, (std::vector<int>{5, 1, 3, 2, 0, 4}));

    std::vector<double> a = {0, 1, 2, 3, 4, 5}, b = {10, 11, 12, 13, 14, 15}, c = {-0., -1, -2, -3, -4, -5};
    Sort4(k4, a, b, c);
    EXPECT_EQ(a, (std::vector<double>{5, 1, 3, 2, 0, 4}));
    EXPECT_EQ(b, (std::vector<double>{15, 11, 13, 12, 10, 14}));
    EXPECT_EQ(c, (std::vector<double>{-5, -1, -3, -2, -0., -4}));

    struct Item {
        int id;
    };
    Item items[4] = {{0}, {1}, {2}, {3}};
    std::vector<Item*> ptr = {&items[0], &items[1], &items[2], &items[3]};
    std::vector<double> pk = {2, 2, 1, 0};
    Sort2P(pk, ptr);
    EXPECT_EQ(ptr[0]->id, 3);
    EXPECT_EQ(ptr[1]->id, 2);
    EXPECT_EQ(ptr[2]->id, 0);
    EXPECT_EQ(ptr[3]->id, 1);

    std::vector<int> ints = {5, -1, 3, 3, 0};
    SortI(ints);
    EXPECT_EQ(ints, (std::vector<int>{-1, 0, 3, 3, 5}));
    EXPECT_TRUE(SortedI(ints));

    // random arrays agree with the library sort
    std::mt19937 gen(3);
    std::uniform_int_distribution<int> u(0, 20);
    for (int rep = 0; rep < 20; ++rep) {
        std::vector<double> r(50);
        for (double& v : r)
            v = u(gen);
        std::vector<double> ref = r;
        std::stable_sort(ref.begin(), ref.end());
        Sort(r);
        EXPECT_EQ(r, ref);
    }
}

TEST(Sorted, EdgeCases)
{
    EXPECT_TRUE(Sorted(std::vector<double>{}));
    EXPECT_TRUE(Sorted(std::vector<double>{7}));
    EXPECT_TRUE(Sorted(std::vector<double>{1, 1, 2}));
    EXPECT_FALSE(Sorted(std::vector<double>{1, 2, 1.5}));
    EXPECT_TRUE(SortedI(std::vector<int>{}));
    EXPECT_FALSE(SortedI(std::vector<int>{2, 1}));
}

// ---------------------------------------------------------------------------
// Interval search
// ---------------------------------------------------------------------------

TEST(Index, IntervalsOfAnAscendingTable)
{
    const std::vector<double> t = {1, 2, 3};
    struct Case {
        double x;
        int k;
    };
    const Case cases[] = {{0.5, 0}, {1, 1}, {1.5, 1}, {2, 2}, {2.5, 2}, {3, 3}, {10, 3}};
    for (const Case& c : cases) {
        EXPECT_EQ(Index(c.x, t), c.k) << c.x;
        EXPECT_EQ(Index1(c.x, t), c.k) << c.x;
    }
    EXPECT_EQ(Index(1.5, std::vector<double>{1, 2}), 1);
    EXPECT_EQ(Index(0.0, std::vector<double>{}), 0);
    EXPECT_EQ(Index(0.0, std::vector<double>{1}), 0);
    EXPECT_EQ(Index(1.0, std::vector<double>{1}), 1);
}

TEST(Index, CachedSearchAgreesWithPlainSearchAcrossArrays)
{
    std::mt19937 gen(11);
    std::vector<double> a(200), b(37);
    double x = 0.0;
    for (double& v : a)
        v = (x += std::uniform_real_distribution<double>(0.1, 1.0)(gen));
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = 3.0 * i - 10.0;
    std::uniform_real_distribution<double> q(-20.0, 130.0);
    for (int i = 0; i < 5000; ++i) {
        const double xa = q(gen);
        ASSERT_EQ(Index1(xa, a), Index(xa, a)) << xa;
        ASSERT_EQ(Index1(xa + 0.01, a), Index(xa + 0.01, a)); // nearby: cache hit
        const double xb = q(gen);
        ASSERT_EQ(Index1(xb, b), Index(xb, b)) << xb;
    }
    Index1Cache = 1000; // a stale cache beyond the array is harmless
    EXPECT_EQ(Index1(2.5, std::vector<double>{1, 2, 3}), 2);
}

// ---------------------------------------------------------------------------
// Medians and smoothing
// ---------------------------------------------------------------------------

TEST(Median, SortsInPlaceAndRanges)
{
    std::vector<double> a = {3, 1, 2};
    EXPECT_EQ(Median(a), 2.0);
    EXPECT_EQ(a, (std::vector<double>{1, 2, 3}));
    std::vector<double> b = {4, 1, 3, 2};
    EXPECT_EQ(Median(b), 2.5);
    std::vector<double> e;
    EXPECT_EQ(Median(e), 0.0);

    const std::vector<double> c = {9, 1, 5, 3, 7};
    EXPECT_EQ(Median(c, 1, 3), 3.0);
    EXPECT_EQ(Median(c, -5, 1), 5.0);  // Lo raised to 0
    EXPECT_EQ(Median(c, 3, 99), 5.0);  // Hi lowered to High
    EXPECT_EQ(Median(c, 3, 2), 0.0);   // empty range
    EXPECT_EQ(c, (std::vector<double>{9, 1, 5, 3, 7}));
}

TEST(MedianArray, WindowPlacement)
{
    // entries spread over decades so that each window has a unique median
    const std::vector<double> a = {1, 10, 100, 1000, 10000, 100000};
    std::vector<double> b(a.size());
    MedianArray(a, b, 4); // i-2 .. i+1
    EXPECT_EQ(b[2], 55.0);       // 1, 10, 100, 1000
    EXPECT_EQ(b[0], 5.5);        // 1, 10 (window cut at the start)
    EXPECT_EQ(b[5], 10000.0);    // 1000, 10000, 100000 (cut at the end)
    MedianArray(a, b, 3); // centred
    EXPECT_EQ(b[2], 100.0);
    EXPECT_EQ(b[0], 5.5);
    std::vector<double> shorter(3, -1.0);
    MedianArray(a, shorter, 3); // different lengths: nothing
    EXPECT_EQ(shorter, (std::vector<double>(3, -1.0)));
}

TEST(Smooth, RemovesSpikesAndKeepsRampsAndConstants)
{
    const int n = 60;
    for (int width : {3, 4, 5, 7}) {
        SCOPED_TRACE(width);
        std::vector<double> ramp(n), out(n), twice(n);
        for (int i = 0; i < n; ++i)
            ramp[i] = 2.0 * i + 1.0;
        SmoothN23HArray(ramp, out, width);
        SmoothN23HTArray(ramp, twice, width);
        for (int i = width + 2; i < n - width - 2; ++i) {
            EXPECT_DOUBLE_EQ(out[i], ramp[i]) << i;
            EXPECT_DOUBLE_EQ(twice[i], ramp[i]) << i;
        }
        std::vector<double> flat(n, 5.0);
        flat[30] = 500.0; // one spike
        SmoothN23HTArray(flat, twice, width);
        for (int i = 0; i < n; ++i)
            EXPECT_DOUBLE_EQ(twice[i], 5.0) << i;
    }
    std::vector<double> a = {1, 2, 3}, b(2, -1.0);
    SmoothN23HTArray(a, b, 3);
    EXPECT_EQ(b, (std::vector<double>(2, -1.0)));
}

// ---------------------------------------------------------------------------
// Integration
// ---------------------------------------------------------------------------

TEST(Integrate, TenPointRuleIsExactForDegree19)
{
    auto x19 = [](double x, double, double) { return std::pow(x, 19); };
    EXPECT_NEAR(Integrate1D10Par2(0.0, 1.0, 0.0, 0.0, x19), 0.05, 1e-9);
    auto poly = [](double x, double p1, double p2) { return p1 * x * x * x + p2; };
    // the tabulated 10-digit weights sum to 2 - 2e-10: relative error 1e-10
    EXPECT_NEAR(Integrate1D10Par2(-1.0, 3.0, 2.0, 1.0, poly), 2.0 * (81.0 - 1.0) / 4.0 + 4.0, 44e-9);
    EXPECT_NEAR(GaussInt10(0.0, 1.0, -2.0, 2.0), 0.9544997361, 1e-9);
    EXPECT_NEAR(GaussInt10(5.0, 0.5, 4.0, 6.0), std::erf(std::sqrt(2.0)), 1e-9);
}

TEST(Integrate, ZeroWidthGaussians)
{
    EXPECT_EQ(GaussInt10(1.0, 0.0, 1.0, 2.0), 1.0);
    EXPECT_EQ(GaussInt10(2.0, 0.0, 1.0, 2.0), 0.0);
    EXPECT_EQ(GaussInt10(1.0, -1.0, 0.0, 2.0), 1.0);
    EXPECT_DOUBLE_EQ(GaussCos1Int10(0.5, 0.0, 0.0, 1.0), 1.0 / std::cos(0.5));
    EXPECT_EQ(GaussCos1Int10(1.5, 0.0, 0.0, 1.0), 0.0);
}

TEST(Integrate, AdaptiveIntegral)
{
    auto lin = [](double x, double, double) { return x; };
    EXPECT_EQ(Integrate1DPar2(2.0, 2.0, 0.0, 0.0, 1e-6, lin), 0.0);
    EXPECT_NEAR(Integrate1DPar2(0.0, 1.0, 0.0, 0.0, 1e-6, lin), 0.5, 1e-9);
    struct Case {
        double a, b, exact;
        double (*f)(double, double, double);
    };
    const Case cases[] = {
        {0.0, std::numbers::pi, 2.0, [](double x, double, double) { return std::sin(x); }},
        {0.0, 60.0 * std::numbers::pi, 0.0, [](double x, double, double) { return std::sin(x); }},
        {1e-6, 1.0, 2.0 * (1.0 - std::sqrt(1e-6)), [](double x, double, double) { return 1.0 / std::sqrt(x); }},
        {-5.0, 5.0, 2.0 * std::atan(5.0 / 0.01), [](double x, double, double) { return 0.01 / (x * x + 1e-4); }},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Integrate1DPar2(c.a, c.b, 0.0, 0.0, 1e-10, c.f), c.exact, 1e-8 * std::max(1.0, std::abs(c.exact)))
            << c.a << " " << c.b;
}

TEST(Integrate, AdaptiveIntegralEndsForBadIntegrands)
{
    // NaN everywhere or only at one point: the recursion stops and the NaN shows
    auto nan = [](double, double, double) { return std::numeric_limits<double>::quiet_NaN(); };
    EXPECT_TRUE(std::isnan(Integrate1DPar2(0.0, 1.0, 0.0, 0.0, 1e-5, nan)));
    auto nanBeyond = [](double x, double, double) { return x > 0.7 ? std::numeric_limits<double>::quiet_NaN() : 1.0; };
    EXPECT_TRUE(std::isnan(Integrate1DPar2(0.0, 1.0, 0.0, 0.0, 1e-5, nanBeyond)));
    auto inf = [](double x, double, double) { return x < 0.5 ? 1.0 : std::numeric_limits<double>::infinity(); };
    EXPECT_TRUE(std::isinf(Integrate1DPar2(0.0, 1.0, 0.0, 0.0, 1e-5, inf)));
    // a jump never meets a relative test on the interval holding it: the
    // depth bound ends the halving near the jump with a good value
    auto step = [](double x, double, double) { return x < 1.0 / 3.0 ? 0.0 : 1.0; };
    EXPECT_NEAR(Integrate1DPar2(0.0, 1.0, 0.0, 0.0, 1e-12, step), 2.0 / 3.0, 1e-9);
    // noise-like integrand with an unreachable accuracy: the interval budget
    // ends it (the first rule, then both halves of each halving)
    long calls = 0;
    auto noisy = [&calls](double x, double, double) {
        ++calls;
        return std::sin(1e7 * x) * std::sin(3e6 * x * x);
    };
    const double v = Integrate1DPar2(0.0, 1.0, 0.0, 0.0, 1e-15, noisy);
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_LE(calls, 10 + 20 * (2 * MaxIntegrationIntervals + 1));
    EXPECT_GT(calls, 20 * MaxIntegrationIntervals);
}

TEST(Integrate, MeanOfInverseCosine)
{
    // Sigma 0 or Mean beyond 89 degrees: 1/cos Mean
    EXPECT_DOUBLE_EQ(GaussCos1Mean(0.3, 0.0), 1.0 / std::cos(0.3));
    EXPECT_DOUBLE_EQ(GaussCos1Mean(1.56, 0.2), 1.0 / std::cos(1.56));
    EXPECT_DOUBLE_EQ(GaussCos1Mean(-1.56, 0.2), 1.0 / std::cos(1.56));
    // inside the window: the mean of 1/cos over the distribution cut at
    // +-2 sigma, against a fine Simpson rule of the conditional mean
    auto conditional = [](double mean, double sigma, double lo, double hi) {
        const int n = 20000;
        const double h = (hi - lo) / n;
        double num = 0.0, den = 0.0;
        for (int i = 0; i <= n; ++i) {
            const double x = lo + i * h;
            const double w = ((i == 0 || i == n) ? 1.0 : (i % 2 ? 4.0 : 2.0)) *
                             std::exp(-0.5 * ((x - mean) / sigma) * ((x - mean) / sigma));
            num += w / std::cos(x);
            den += w;
        }
        return num / den;
    };
    struct Case {
        double mean, sigma;
    };
    for (const Case c : {Case{0.0, 0.05}, Case{0.7, 0.02}, Case{-1.2, 0.1}})
        EXPECT_NEAR(GaussCos1Mean(c.mean, c.sigma),
                    conditional(c.mean, c.sigma, c.mean - 2 * c.sigma, c.mean + 2 * c.sigma),
                    2e-6 * conditional(c.mean, c.sigma, c.mean - 2 * c.sigma, c.mean + 2 * c.sigma))
            << c.mean;
    // window cut at 89 degrees
    const double lim = 1.553343034275;
    EXPECT_NEAR(GaussCos1Mean(1.45, 0.06), conditional(1.45, 0.06, 1.33, lim),
                1e-3 * conditional(1.45, 0.06, 1.33, lim));
}

TEST(Integrate, TabulatedCurves)
{
    const std::vector<double> x = {0, 1, 2}, y = {0, 1, 0};
    EXPECT_DOUBLE_EQ(IntegrateXY(0.5, 1.5, x, y), 0.75);
    EXPECT_DOUBLE_EQ(IntegrateXY(-1e300, 1e300, x, y), 1.0);
    EXPECT_DOUBLE_EQ(IntegrateXY(0.2, 0.6, x, y), (0.36 - 0.04) / 2);
    EXPECT_EQ(IntegrateXY(2.0, 3.0, x, y), 0.0);
    EXPECT_EQ(IntegrateXY(-2.0, 0.0, x, y), 0.0);
    EXPECT_EQ(IntegrateXY(0.0, 1.0, std::vector<double>{0}, std::vector<double>{1}), 0.0);
    // x*y is integrated exactly for y linear between the points
    EXPECT_DOUBLE_EQ(IntegratexXY(-1e300, 1e300, x, y), 1.0);
    EXPECT_DOUBLE_EQ(IntegratexXY(0.5, 1.5, x, y), (1.0 - 0.125) / 3.0 + 1.25 - (3.375 - 1.0) / 3.0);
    EXPECT_DOUBLE_EQ(IntegratexXY(0.25, 0.75, x, y), (0.421875 - 0.015625) / 3.0);
    // a finely tabulated exp: trapezoids converge to the exact integral
    std::vector<double> ex, ey;
    for (int i = 0; i <= 2000; ++i) {
        ex.push_back(i * 1e-3);
        ey.push_back(std::exp(i * 1e-3));
    }
    EXPECT_NEAR(IntegrateXY(0.3333, 1.7777, ex, ey), std::exp(1.7777) - std::exp(0.3333), 1e-6);
    // int x e^x = (x - 1) e^x
    EXPECT_NEAR(IntegratexXY(0.3333, 1.7777, ex, ey), 0.7777 * std::exp(1.7777) + 0.6667 * std::exp(0.3333), 1e-6);
}

TEST(Integrate, LinearPieceOverlap)
{
    EXPECT_DOUBLE_EQ(LinInt(0.0, 2.0, 1.0, 0.0, 1.0, 5.0), 1.5);        // x over [1, 2]
    EXPECT_DOUBLE_EQ(LinInt(2.0, 0.0, 0.0, 3.0, -1.0, 0.5), 1.5);       // reversed ends, [0, 0.5]
    EXPECT_DOUBLE_EQ(LinInt(-1.0, 1.0, 2.0, 1.0, -10.0, 10.0), 2.0);
}

// ---------------------------------------------------------------------------
// Interpolation
// ---------------------------------------------------------------------------

TEST(Interpolate, LinearTables)
{
    EXPECT_DOUBLE_EQ(Interpolate(1, 10, 3, 20, 2), 15.0);
    EXPECT_DOUBLE_EQ(Interpolate(1, 10, 3, 20, 5), 30.0); // extrapolates
    EXPECT_DOUBLE_EQ(Interpolate(2, 10, 2, 20, 7), 15.0); // equal abscissas: mean

    const std::vector<double> X = {0, 1, 1, 3}, Y = {0, 10, 20, 40};
    struct Case {
        double x, y;
    };
    // at a repeated abscissa the interval above it is used; the mean of the
    // two values appears only when the last interval has zero width
    const Case cases[] = {{-0.1, 0}, {0, 0}, {0.5, 5}, {1, 20}, {2, 30}, {3, 40}, {3.01, 0}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(ArrayInterpolate(X, Y, c.x), c.y) << c.x;
        EXPECT_DOUBLE_EQ(ArrayInterpolate1(X, Y, c.x), c.y) << c.x;
    }
    const std::vector<double> Xe = {0, 1, 1}, Ye = {0, 10, 20};
    EXPECT_DOUBLE_EQ(ArrayInterpolate(Xe, Ye, 1.0), 15.0);
    EXPECT_DOUBLE_EQ(ArrayInterpolate1(Xe, Ye, 1.0), 15.0);
    const std::vector<double> one = {2}, oneY = {7};
    EXPECT_EQ(ArrayInterpolate(one, oneY, 2.0), 7.0);
    EXPECT_EQ(ArrayInterpolate(one, oneY, 2.5), 0.0);
    EXPECT_EQ(ArrayInterpolate(std::vector<double>{}, std::vector<double>{}, 0.0), 0.0);
}

TEST(Spline, NaturalAndClampedEnds)
{
    // natural spline through collinear points is the line
    const std::vector<double> X = {0, 1, 3}, Y = {1, 3, 7};
    std::vector<double> Y2(3);
    SplinePreset(X, Y, 1e50, 1e50, Y2);
    for (double x : {-1.0, 0.0, 0.4, 1.0, 2.2, 3.0, 4.5}) {
        double y = 0;
        SplineInterpolate(X, Y, Y2, x, y);
        EXPECT_NEAR(y, 1.0 + 2.0 * x, 1e-13) << x;
    }
    // a spline with the true end slopes reproduces a cubic exactly
    auto cubic = [](double x) { return 0.5 * x * x * x - 2.0 * x * x + x - 3.0; };
    auto slope = [](double x) { return 1.5 * x * x - 4.0 * x + 1.0; };
    const std::vector<double> cx = {-2, -1.3, 0, 0.7, 2, 2.5, 4};
    std::vector<double> cy, c2(cx.size());
    for (double x : cx)
        cy.push_back(cubic(x));
    SplinePreset(cx, cy, slope(-2), slope(4), c2);
    for (double x = -2.0; x <= 4.0; x += 0.173)
        EXPECT_NEAR(SplineInterpolate(cx, cy, c2, x), cubic(x), 1e-12) << x;
    // the second derivatives at the points are those of the cubic: 3x - 4
    for (std::size_t i = 0; i < cx.size(); ++i)
        EXPECT_NEAR(c2[i], 3.0 * cx[i] - 4.0, 1e-12) << i;
}

TEST(Spline, ManyPoints)
{
    // far more points than a fixed work area of 100 would hold
    const int n = 1500;
    std::vector<double> X(n), Y(n), Y2(n);
    for (int i = 0; i < n; ++i) {
        X[i] = i * (2.0 * std::numbers::pi / (n - 1));
        Y[i] = std::sin(X[i]);
    }
    SplinePreset(X, Y, 1.0, 1.0, Y2); // sin' = 1 at both ends
    double worst = 0.0;
    for (double x = 0.0; x <= 2.0 * std::numbers::pi; x += 0.001)
        worst = std::max(worst, std::abs(SplineInterpolate(X, Y, Y2, x) - std::sin(x)));
    EXPECT_LT(worst, 1e-12);
}

// ---------------------------------------------------------------------------
// Random numbers and re-binning
// ---------------------------------------------------------------------------

TEST(Random, SeedableUniform)
{
    SetRandomSeed(42);
    std::vector<double> first(1000);
    for (double& v : first)
        v = Random();
    SetRandomSeed(42);
    double sum = 0.0;
    for (double v : first) {
        const double r = Random();
        EXPECT_EQ(r, v);
        EXPECT_GE(r, 0.0);
        EXPECT_LT(r, 1.0);
        sum += r;
    }
    EXPECT_NEAR(sum / 1000.0, 0.5, 0.05);
}

TEST(RedistributeBin, DrawsFollowTheWeights)
{
    SetRandomSeed(1);
    std::vector<int> bins(3, 99);
    RedistributeBin(100000, bins, std::vector<double>{0.2, 0.5, 0.3});
    EXPECT_EQ(bins[0] + bins[1] + bins[2], 100000);
    // 5 standard deviations of a binomial count
    EXPECT_NEAR(bins[0], 20000, 5 * std::sqrt(100000 * 0.2 * 0.8));
    EXPECT_NEAR(bins[1], 50000, 5 * std::sqrt(100000 * 0.25));
    // weights summing to 0.5: about half the counts fall beyond and are dropped
    RedistributeBin(100000, bins, std::vector<double>{0.25, 0.25, 0.0});
    EXPECT_EQ(bins[2], 0);
    EXPECT_NEAR(bins[0] + bins[1], 50000, 5 * std::sqrt(100000 * 0.25));
    std::vector<int> none;
    RedistributeBin(10, none, std::vector<double>{1.0}); // nothing, no crash
}

namespace {
long long Total(const std::vector<int>& v) { return std::accumulate(v.begin(), v.end(), 0LL); }
} // namespace

TEST(RedistributeArray, ConservesEveryCount)
{
    std::mt19937 gen(5);
    for (int rep = 0; rep < 200; ++rep) {
        SCOPED_TRACE(rep);
        SetRandomSeed(rep);
        // irregular ascending edges, some channels of zero width, some edges
        // exactly on bin edges
        const double width = std::uniform_real_distribution<double>(0.3, 4.0)(gen);
        const int n = std::uniform_int_distribution<int>(2, 60)(gen);
        std::vector<double> X(n);
        std::vector<int> C(n);
        double x = std::uniform_real_distribution<double>(0.0, 5.0)(gen);
        for (int i = 0; i < n; ++i) {
            const int kind = std::uniform_int_distribution<int>(0, 5)(gen);
            if (i > 0)
                x += (kind == 0) ? 0.0 : std::uniform_real_distribution<double>(0.01, 6.0)(gen);
            if (kind == 1)
                x = std::ceil(x / width) * width;
            X[i] = x;
            C[i] = std::uniform_int_distribution<int>(0, 5000)(gen);
        }
        std::vector<int> out(RedistributeArrayLength(X, width), -7);
        ASSERT_TRUE(RedistributeArray(X, C, out, width));
        EXPECT_EQ(Total(out), Total(C));
        for (int v : out)
            EXPECT_GE(v, 0);
    }
}

TEST(RedistributeArray, PlacesCountsInTheOverlappedBins)
{
    SetRandomSeed(9);
    // two edges inside one new bin: both counts there, every time
    for (int rep = 0; rep < 20; ++rep) {
        std::vector<int> out(3, -1);
        ASSERT_TRUE(RedistributeArray(std::vector<double>{10.2, 10.7}, std::vector<int>{40, 3}, out, 5.0));
        EXPECT_EQ(out, (std::vector<int>{0, 0, 43}));
    }
    // a zero-width channel on a bin edge keeps its counts (in the bin it opens)
    {
        std::vector<int> out(2);
        ASSERT_TRUE(
            RedistributeArray(std::vector<double>{0.5, 1.0, 1.0, 1.5}, std::vector<int>{0, 17, 0, 5}, out, 1.0));
        EXPECT_EQ(out, (std::vector<int>{0, 22}));
    }
    // channel [0.5, 2) over bins of width 1: a third of the counts in bin 0
    {
        const int N = 300000;
        std::vector<int> out(3);
        ASSERT_TRUE(RedistributeArray(std::vector<double>{0.5, 2.0, 2.0}, std::vector<int>{N, 0, 0}, out, 1.0));
        EXPECT_EQ(out[0] + out[1], N);
        EXPECT_NEAR(out[0], N / 3.0, 5 * std::sqrt(N * 2.0 / 9.0));
        EXPECT_EQ(out[2], 0);
    }
    // channel [0, 4) exactly over bins 0..3: spread evenly, nothing into bin 4
    {
        const int N = 400000;
        std::vector<int> out(5);
        ASSERT_TRUE(RedistributeArray(std::vector<double>{0.0, 4.0}, std::vector<int>{N, 0}, out, 1.0));
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(out[k], N / 4.0, 5 * std::sqrt(N * 3.0 / 16.0)) << k;
        EXPECT_EQ(out[4], 0);
    }
}

namespace {
// Installs a silent message service for one test and restores the previous.
class SilentMessages {
public:
    SilentMessages() : saved_(MessageDlgX)
    {
        dlg_.ShowMessage = false;
        MessageDlgX = &dlg_;
    }
    ~SilentMessages() { MessageDlgX = saved_; }
    std::string Last() { return dlg_.Get_LastMessage(); }

private:
    TMessageDlgX dlg_;
    TMessageDlgX* saved_;
};
} // namespace

TEST(RedistributeArray, RefusesBadInputAndDropsUnplaceableCounts)
{
    SilentMessages messages;
    SetRandomSeed(3);
    const std::vector<double> X = {0, 1, 2};
    const std::vector<int> C = {5, 6, 7};
    struct Bad {
        std::vector<double> x;
        double width;
        std::size_t outLen;
    };
    const Bad bad[] = {
        {X, 0.0, 3},                 // zero width would divide by zero
        {X, -1.0, 3},                // negative width
        {X, std::nan(""), 3},        // no width
        {{0, 2, 1}, 1.0, 3},         // descending energies
        {{0, std::nan(""), 2}, 1.0, 3},
        {X, 1.0, 2},                 // output shorter than the new channels
    };
    for (const Bad& b : bad) {
        std::vector<int> out(b.outLen, -3);
        EXPECT_FALSE(RedistributeArray(b.x, C, out, b.width)) << b.width;
        EXPECT_EQ(out, std::vector<int>(b.outLen, -3)); // untouched
        EXPECT_EQ(messages.Last().rfind("Unable to re-bin the spectrum ", 0), 0u);
    }
    std::vector<int> out(3, -3);
    EXPECT_FALSE(RedistributeArray(X, std::vector<int>{1, 2}, out, 1.0)); // fewer counts than edges
    EXPECT_EQ(messages.Last(), "Unable to re-bin the spectrum There are fewer counts than energies.");
    EXPECT_TRUE(RedistributeArray(std::vector<double>{1.0}, C, out, 1.0)); // one edge: nothing
    EXPECT_EQ(out, std::vector<int>(3, -3));
    EXPECT_EQ(messages.Last(), "");

    // negative energies: channels below 0 are dropped, a channel across 0
    // keeps only its part above 0; negative counts are dropped
    {
        const int N = 100000;
        std::vector<int> o(3, -1);
        ASSERT_TRUE(RedistributeArray(std::vector<double>{-3, -1, 1, 2}, std::vector<int>{50, N, -4, 9}, o, 1.0));
        EXPECT_EQ(o[2], 9);
        EXPECT_NEAR(o[0], N / 2.0, 5 * std::sqrt(N * 0.25));
        EXPECT_EQ(o[1], 0);
        EXPECT_EQ(messages.Last(), "Re-binning " + std::to_string(50 + N - o[0]) +
                                       " counts below energy 0 were dropped.\n4 negative counts were dropped.");
    }
    // nothing dropped: no message
    {
        std::vector<int> o(3);
        ASSERT_TRUE(RedistributeArray(X, C, o, 1.0));
        EXPECT_EQ(o, C);
        EXPECT_EQ(messages.Last(), "");
    }
    EXPECT_EQ(RedistributeArrayLength(std::vector<double>{0, 3.5, 9.99}, 1.0), 10);
    EXPECT_EQ(RedistributeArrayLength(std::vector<double>{0, 10.0}, 2.5), 5);
    EXPECT_EQ(RedistributeArrayLength(std::vector<double>{0, 10.0}, 0.0), 0);
}
