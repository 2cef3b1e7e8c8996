#include "foundation/distributions.h"
#include "foundation/numerics.h"
#include "support/specialfunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr double Pi = std::numbers::pi;

// Composite Simpson rule with n (even) intervals: an independent reference
// for integrals that have no closed form.
template <class F>
double Simpson(F f, double a, double b, int n)
{
    const double h = (b - a) / n;
    double s = f(a) + f(b);
    for (int i = 1; i < n; ++i)
        s += f(a + i * h) * ((i % 2) ? 4.0 : 2.0);
    return s * h / 3.0;
}

// Regularised lower incomplete gamma P(n, x) for integer n (Poisson sum).
double PInteger(int n, double x)
{
    if (x <= 0.0)
        return 0.0;
    double term = 1.0, sum = 1.0;
    for (int k = 1; k < n; ++k) {
        term *= x / k;
        sum += term;
    }
    return 1.0 - std::exp(-x) * sum;
}

} // namespace

// ---------------------------------------------------------------------------
// Fast exponential and split-normal density
// ---------------------------------------------------------------------------

TEST(FastExp, AgreesWithLibraryExponentialOverTheWholeRange)
{
    double worst = 0.0;
    double worstAt = 0.0;
    auto check = [&](double f) {
        const double ref = std::exp(f);
        const double rel = std::abs(Fastexp_libmm::FastExp(f) - ref) / ref;
        if (rel > worst) {
            worst = rel;
            worstAt = f;
        }
    };
    // a dense regular grid, the points where the reduction switches n, and
    // random points
    for (int i = 0; i <= 707000; ++i)
        check(-i * 1e-3);
    for (int n = 0; n <= 1020; ++n) {
        const double f = -(n + 0.5) * std::numbers::ln2;
        if (f >= -707.0) {
            check(std::nextafter(f, 0.0));
            check(std::nextafter(f, -1.0));
        }
    }
    std::mt19937_64 gen(7);
    std::uniform_real_distribution<double> u(-707.0, 0.0);
    for (int i = 0; i < 200000; ++i)
        check(u(gen));
    EXPECT_LT(worst, 1e-13) << "worst at f = " << worstAt;
    EXPECT_EQ(Fastexp_libmm::FastExp(0.0), 1.0);
}

TEST(aGauss, IsANormalisedSplitNormal)
{
    using Fastexp_libmm::aGauss;
    struct Case {
        double x0, sl, su;
    };
    const Case cases[] = {{0.0, 1.0, 1.0}, {100.0, 2.0, 5.0}, {-3.0, 0.3, 0.05}, {1500.0, 20.0, 7.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x0 " << c.x0 << " sl " << c.sl << " su " << c.su);
        auto f = [&](double x) { return aGauss(x, c.x0, c.sl, c.su); };
        // both halves separately: the low half holds sl/(sl+su), the high su/(sl+su)
        const double low = Simpson(f, c.x0 - 40.0 * c.sl, c.x0, 20000);
        const double high = Simpson(f, c.x0, c.x0 + 40.0 * c.su, 20000);
        EXPECT_NEAR(low + high, 1.0, 1e-10);
        EXPECT_NEAR(low, c.sl / (c.sl + c.su), 1e-10);
        // peak value sqrt(2/pi)/(sl+su)
        EXPECT_NEAR(f(c.x0), std::sqrt(2.0 / Pi) / (c.sl + c.su), 1e-15 / (c.sl + c.su));
        // one sigma away on each side the density has fallen by exp(-1/2)
        EXPECT_NEAR(f(c.x0 - c.sl) / f(c.x0), std::exp(-0.5), 1e-13);
        EXPECT_NEAR(f(c.x0 + c.su) / f(c.x0), std::exp(-0.5), 1e-13);
    }
}

TEST(aGauss, EqualWidthsGiveTheNormalDensityAndFarTailsGiveZero)
{
    using Fastexp_libmm::aGauss;
    const double s = 2.5;
    for (double x = -20.0; x <= 20.0; x += 0.37) {
        const double ref = std::exp(-0.5 * (x / s) * (x / s)) / (s * std::sqrt(2.0 * Pi));
        EXPECT_NEAR(aGauss(x, 0.0, s, s), ref, 1e-13 * ref) << x;
    }
    // exponent below -707 (38 sigma) gives exactly 0, also for zero widths
    EXPECT_EQ(aGauss(38.0, 0.0, 1.0, 1.0), 0.0);
    EXPECT_GT(aGauss(37.5, 0.0, 1.0, 1.0), 0.0);
    EXPECT_EQ(aGauss(1.0, 0.0, 1.0, 0.0), 0.0);
    EXPECT_EQ(aGauss(0.0, 0.0, 0.0, 0.0), 0.0);
}

// ---------------------------------------------------------------------------
// ln Gamma and the incomplete gamma function
// ---------------------------------------------------------------------------

TEST(Gammln, AgreesWithLibraryLogGamma)
{
    double worst = 0.0;
    for (double x = 0.1; x < 200.0; x += 0.0137)
        worst = std::max(worst, std::abs(Gamma::gammln(x) - std::lgamma(x)));
    EXPECT_LT(worst, 3e-10);
    // large arguments: relative agreement
    for (double x : {1e3, 1e5, 1e7})
        EXPECT_NEAR(Gamma::gammln(x), std::lgamma(x), 1e-12 * std::lgamma(x)) << x;
}

TEST(Gammq, MatchesClosedForms)
{
    using Gamma::gammq;
    struct Case {
        double a, x, q;
    };
    std::vector<Case> cases = {{5.0, 5.0, 0.4404932851}, {1.0, 0.0, 1.0}};
    for (double x : {1e-3, 0.1, 0.5, 1.0, 1.99, 2.0, 3.5, 10.0, 30.0}) {
        cases.push_back({1.0, x, std::exp(-x)});            // Q(1, x) = e^-x
        cases.push_back({0.5, x, std::erfc(std::sqrt(x))}); // Q(1/2, x) = erfc(sqrt x)
        for (int n : {2, 3, 7, 15})                         // Poisson sums
            cases.push_back({double(n), x, 1.0 - PInteger(n, x)});
    }
    for (const Case& c : cases)
        EXPECT_NEAR(gammq(c.a, c.x), c.q, 1e-6 * c.q + 1e-12) << "a " << c.a << " x " << c.x;
    // the tail: Q tends to 0
    EXPECT_LT(gammq(3.0, 200.0), 1e-80);
}

TEST(Gammq, InvalidArgumentsRaise)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double bad[][2] = {{0.0, 1.0}, {-1.0, 1.0}, {1.0, -1e-9}, {nan, 1.0}, {1.0, nan}};
    for (const auto& b : bad)
        EXPECT_THROW(Gamma::gammq(b[0], b[1]), Gamma::EInvalidArgument) << b[0] << " " << b[1];
    // the caller can handle it as a standard error
    try {
        Gamma::gammq(-2.0, 3.0);
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("gammq"), std::string::npos);
    }
}

TEST(Gammq, SeriesAndFractionAgreeAcrossTheSwitch)
{
    // P from the series and Q from the continued fraction at the same point
    // add up to 1 (each is accurate to 3e-7)
    for (double a : {0.7, 2.0, 6.5}) {
        for (double x : {a + 0.5, a + 1.0, a + 3.0}) {
            double p, q, g1, g2;
            Gamma::gser(a, x, p, g1);
            Gamma::gcf(a, x, q, g2);
            EXPECT_NEAR(p + q, 1.0, 1e-6) << a << " " << x;
            EXPECT_NEAR(g1, std::lgamma(a), 3e-10);
        }
    }
}

// ---------------------------------------------------------------------------
// Distributions
// ---------------------------------------------------------------------------

TEST(Distribution, GaussIntegralsMatchErf)
{
    struct Case {
        double mean, sigma, lo, hi;
    };
    const Case cases[] = {{0.0, 1.0, -2.0, 2.0},  {0.0, 1.0, -50.0, 50.0},     {3.0, 0.2, 2.9, 3.5},
                          {-1.0, 4.0, 0.0, 20.0}, {0.0, 0.0087, -0.0087, 0.0}, {5.0, 1.0, 7.0, 8.0}};
    for (const Case& c : cases) {
        const double ref = 0.5 * (std::erf((c.hi - c.mean) / (c.sigma * std::sqrt(2.0))) -
                                  std::erf((c.lo - c.mean) / (c.sigma * std::sqrt(2.0))));
        EXPECT_NEAR(Distribution::GaussDistributionInt(c.mean, c.sigma, c.lo, c.hi), ref, 1e-5)
            << c.mean << " " << c.sigma << " " << c.lo << " " << c.hi;
    }
    // zero width: the mean belongs to [Lo, Hi)
    EXPECT_EQ(Distribution::GaussDistributionInt(1.0, 0.0, 1.0, 2.0), 1.0);
    EXPECT_EQ(Distribution::GaussDistributionInt(2.0, 0.0, 1.0, 2.0), 0.0);
}

TEST(Distribution, LorentzIntegralsMatchArctan)
{
    struct Case {
        double x0, fwhm, lo, hi;
    };
    const Case cases[] = {{0.0, 1.0, -1.0, 1.0},
                          {0.0, 0.02, -Pi / 2, Pi / 2},
                          {0.3, 0.1, 0.0, 0.5},
                          {0.0, 2.0, -1e3, 1e3},
                          {-0.2, 0.5, 0.1, 0.2}};
    for (const Case& c : cases) {
        const double g = c.fwhm / 2.0;
        const double ref = (std::atan((c.hi - c.x0) / g) - std::atan((c.lo - c.x0) / g)) / Pi;
        EXPECT_NEAR(Distribution::LorentzDistributionInt(c.x0, c.fwhm, c.lo, c.hi), ref, 1e-5)
            << c.x0 << " " << c.fwhm << " " << c.lo << " " << c.hi;
    }
    // the density: height 2/(pi FWHM) at the centre, half of it at FWHM/2
    EXPECT_NEAR(Distribution::LorentzDistribution(1.0, 1.0, 0.4), 2.0 / (Pi * 0.4), 1e-14);
    EXPECT_NEAR(Distribution::LorentzDistribution(1.2, 1.0, 0.4), 1.0 / (Pi * 0.4), 1e-14);
    EXPECT_EQ(Distribution::LorentzDistribution(1.0, 1.0, 0.0), 0.0);
    EXPECT_EQ(Distribution::LorentzDistributionInt(1.0, 0.0, 1.0, 2.0), 1.0);
    EXPECT_EQ(Distribution::LorentzDistributionInt(2.0, 0.0, 1.0, 2.0), 0.0);
}

TEST(Distribution, GammaIntegralsMatchRegularisedGamma)
{
    // integer shapes alpha = Mean^2/Var, rate beta = Mean/Var
    struct Case {
        double mean, var;
        int alpha;
        double beta;
    };
    const Case cases[] = {{4.0, 4.0, 4, 1.0}, {3.0, 1.0, 9, 3.0}, {50.0, 250.0, 10, 0.2}, {2.0, 4.0, 1, 0.5}};
    const double ranges[][2] = {{0.0, 2.0}, {1.0, 5.0}, {3.0, 60.0}, {0.5, 1e3}};
    for (const Case& c : cases) {
        ASSERT_DOUBLE_EQ(c.mean * c.mean / c.var, c.alpha);
        for (const auto& r : ranges) {
            SCOPED_TRACE(testing::Message()
                         << "mean " << c.mean << " var " << c.var << " [" << r[0] << ", " << r[1] << "]");
            const double p = PInteger(c.alpha, c.beta * r[1]) - PInteger(c.alpha, c.beta * r[0]);
            const double m =
                c.alpha / c.beta * (PInteger(c.alpha + 1, c.beta * r[1]) - PInteger(c.alpha + 1, c.beta * r[0]));
            EXPECT_NEAR(Distribution::GammaDistributionInt(c.mean, c.var, r[0], r[1]), p, 1e-5);
            EXPECT_NEAR(Distribution::xGammaDistributionInt(c.mean, c.var, r[0], r[1]), m,
                        1e-5 * std::max(1.0, c.mean));
        }
        // an upper limit of 1e10 or more means infinity
        const double lo = c.mean / 2.0;
        EXPECT_NEAR(Distribution::GammaDistributionInt(c.mean, c.var, lo, 1e10), 1.0 - PInteger(c.alpha, c.beta * lo),
                    1e-5);
        EXPECT_NEAR(Distribution::xGammaDistributionInt(c.mean, c.var, lo, 1e12),
                    c.mean - c.alpha / c.beta * PInteger(c.alpha + 1, c.beta * lo), 1e-5 * c.mean);
    }
    // the density at its mode (alpha - 1)/beta for alpha = 4, beta = 1: 27 e^-3 / 6
    EXPECT_NEAR(Distribution::GammaDistribution(3.0, 4.0, 4.0), 27.0 * std::exp(-3.0) / 6.0, 1e-9);
    EXPECT_EQ(Distribution::GammaDistribution(0.0, 4.0, 4.0), 0.0);
    EXPECT_EQ(Distribution::GammaDistribution(1.0, 4.0, 0.0), 0.0);
    // a shape below 1 diverges at 0: the density saturates at exp(700)
    EXPECT_EQ(Distribution::GammaDistribution(1e-310, 0.1, 1.0), 1.014232054735e304);
    EXPECT_LT(Distribution::GammaDistribution(1e-290, 0.1, 1.0), 1e300);
}

TEST(Distribution, ZeroWidthEdgeCases)
{
    // gamma: both ends included; Gauss and Lorentz: upper end excluded
    EXPECT_EQ(Distribution::GammaDistributionInt(2.0, 0.0, 1.0, 2.0), 1.0);
    EXPECT_EQ(Distribution::GammaDistributionInt(2.0, 0.0, 2.0, 3.0), 1.0);
    EXPECT_EQ(Distribution::GammaDistributionInt(2.0, 0.0, 2.5, 3.0), 0.0);
    EXPECT_EQ(Distribution::xGammaDistributionInt(2.0, 0.0, 5.0, 6.0), 2.0);
    EXPECT_EQ(Distribution::LorentzCosDistributionInt(0.3, 0.0, 0.0, 0.5), 1.0);
    EXPECT_EQ(Distribution::LorentzCosDistributionInt(0.5, 0.0, 0.0, 0.5), 0.0);
    EXPECT_EQ(Distribution::xLorentzCosDistributionInt(0.3, 0.0, 0.0, 0.5), 0.3);
    EXPECT_EQ(Distribution::xLorentzCosDistributionInt(0.5, 0.0, 0.0, 0.5), 0.0);
}

TEST(Distribution, LorentzCosIntegrals)
{
    // finite intervals against a fine Simpson rule
    struct Case {
        double a, fwhm, lo, hi;
    };
    const Case cases[] = {
        {0.0, 0.1, -Pi / 2, Pi / 2}, {0.5, 0.3, -Pi / 2, Pi / 2 - 0.5}, {-0.8, 0.05, -0.2, 0.7}, {1.2, 1.0, 0.0, 0.3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "a " << c.a << " fwhm " << c.fwhm);
        const double g = c.fwhm / 2.0;
        auto dens = [&](double x) { return std::cos(x + c.a) * g / (Pi * (x * x + g * g)); };
        auto xdens = [&](double x) { return x * dens(x); };
        EXPECT_NEAR(Distribution::LorentzCosDistributionInt(c.a, c.fwhm, c.lo, c.hi), Simpson(dens, c.lo, c.hi, 400000),
                    1e-5);
        EXPECT_NEAR(Distribution::xLorentzCosDistributionInt(c.a, c.fwhm, c.lo, c.hi),
                    Simpson(xdens, c.lo, c.hi, 400000), 1e-5);
    }
    // over a wide range the integral tends to the Fourier transform of the
    // Lorentzian: cos(a) exp(-FWHM/2)
    const double a = 0.4, fwhm = 0.6;
    EXPECT_NEAR(Distribution::LorentzCosDistributionInt(a, fwhm, -2000.0, 2000.0), std::cos(a) * std::exp(-fwhm / 2.0),
                1e-5);
}

// ---------------------------------------------------------------------------
// Vectors
// ---------------------------------------------------------------------------

TEST(Vectors, RotationAndAngles)
{
    using namespace Uvector;
    struct Case {
        TVector v, axis;
        double theta;
        TVector expected;
    };
    const Case cases[] = {
        {{1, 0, 0}, {0, 0, 1}, Pi / 2, {0, 1, 0}},  // right-handed about z
        {{0, 1, 0}, {1, 0, 0}, Pi / 2, {0, 0, 1}},  // about x
        {{0, 0, 1}, {0, 1, 0}, Pi / 2, {1, 0, 0}},  // about y
        {{1, 2, 3}, {0, 0, 1}, Pi, {-1, -2, 3}},    // half turn
        {{1, 1, 0}, {1 / std::sqrt(2.0), 1 / std::sqrt(2.0), 0}, 1.234, {1, 1, 0}}, // along the axis
        {{1, 0, 0}, {1 / std::sqrt(3.0), 1 / std::sqrt(3.0), 1 / std::sqrt(3.0)}, 2 * Pi / 3, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        const TVector r = Rotate(c.v, c.axis, c.theta);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(r[i], c.expected[i], 1e-14) << "component " << i;
    }
    EXPECT_NEAR(Angle({1, 0, 0}, {1, 1, 0}), Pi / 4, 1e-15);
    EXPECT_NEAR(Angle({1, 0, 0}, {-2, 0, 0}), Pi, 1e-15);
    EXPECT_EQ(Angle({1e-3, 1e-3, 0}, {1e-3, 1e-3, 0}), 0.0); // clamped cosine, no NaN
    EXPECT_DOUBLE_EQ(Norm({3, 4, 12}), 13.0);
    EXPECT_DOUBLE_EQ(SkalarProduct({1, 2, 3}, {4, -5, 6}), 12.0);
    const TMatrix M = {{{1, 2, 3}, {4, 5, 6}, {7, 8, 10}}};
    const TVector mv = MatrixMultiply(M, {1, -1, 2});
    EXPECT_EQ(mv, (TVector{5, 11, 19}));
}

// A thickness distribution far narrower than its mean (a rough layer whose
// roughness a fit has brought to nearly 0) is integrated whole: over bins
// around the mean its probabilities add up to 1 and its first moments to the
// mean, and a bin of several widths around the mean holds what the normal
// distribution's erf says (the gamma's skewness 2 / sqrt(shape) is below
// 2e-3 there).
TEST(Distribution, NarrowGammaIntegralsStayWhole)
{
    const double mean = 150;
    for (const double var : {3.5527136788005009e-15, 1e-10, 1e-6, 1e-3, 0.02}) {
        SCOPED_TRACE(var);
        const double sigma = std::sqrt(var);
        // bins as a rough layer's variations take them: from 0 to mean - 2 sigma,
        // then eight widths up to mean + 3 sigma, then the rest
        std::vector<double> edges = {0};
        for (int i = 0; i <= 8; ++i)
            edges.push_back(mean - 2 * sigma + i * 5 * sigma / 8);
        edges.push_back(1e10);
        double p = 0, m = 0;
        for (size_t i = 0; i + 1 < edges.size(); ++i) {
            const double pi = Distribution::GammaDistributionInt(mean, var, edges[i], edges[i + 1]);
            const double mi = Distribution::xGammaDistributionInt(mean, var, edges[i], edges[i + 1]);
            EXPECT_GE(pi, 0.0) << i;
            EXPECT_LE(pi, 1.0) << i;
            if (pi > 0) {
                EXPECT_NEAR(mi / pi, 0.5 * (edges[i] + edges[i + 1]), edges[i + 1] - edges[i]) << i;
            }
            p += pi;
            m += mi;
        }
        EXPECT_NEAR(p, 1, 1e-6);
        EXPECT_NEAR(m, mean, 1e-6 * mean);
        const double within = std::erf(3 / std::sqrt(2.0));
        EXPECT_NEAR(Distribution::GammaDistributionInt(mean, var, mean - 3 * sigma, mean + 3 * sigma), within, 2e-3);
    }
}

// The regularized incomplete gamma function on both sides of x = a + 1
// against closed forms: Poisson sums for whole shapes, erf for a = 1/2, and
// for shapes far below 1 the first order in a, Q(a, x) = a E1(x), with the
// exponential integral's series (nearly all of the probability lies just
// above 0 there, which only Q resolves).
TEST(Distribution, IncompleteGammaMatchesClosedForms)
{
    const auto E1 = testsupport::ExponentialIntegralE1;
    struct Case {
        double a, x, P;
    };
    std::vector<Case> cases;
    for (int n : {1, 2, 5, 30})
        for (double x : {1e-3, 0.5, 3.0, 29.0, 45.0})
            cases.push_back({double(n), x, PInteger(n, x)});
    for (double x : {1e-6, 0.2, 1.4, 8.0})
        cases.push_back({0.5, x, std::erf(std::sqrt(x))});
    for (const Case& c : cases) {
        double P = -1, Q = -1;
        Distribution::GammaProbabilities(c.a, c.x, P, Q);
        EXPECT_NEAR(P, c.P, 1e-13) << "a " << c.a << " x " << c.x;
        EXPECT_NEAR(Q, 1 - c.P, 1e-13) << "a " << c.a << " x " << c.x;
    }
    const double tiny[][2] = {{1e-4, 1e-6},    {1e-4, 0.3},   {1e-4, 4.0},  {1e-9, 1e-250}, {1e-9, 1.5},
                              {1e-30, 1e-250}, {1e-30, 1e-6}, {1e-30, 0.3}, {1e-30, 4.0}};
    for (const auto [a, x] : tiny) {
        double P = -1, Q = -1;
        Distribution::GammaProbabilities(a, x, P, Q);
        EXPECT_NEAR(Q, a * E1(x), 2e-3 * a * E1(x)) << "a " << a << " x " << x;
        EXPECT_NEAR(P + Q, 1, 1e-15);
    }
    // the ends
    double P = -1, Q = -1;
    Distribution::GammaProbabilities(0.3, 0, P, Q);
    EXPECT_EQ(P, 0);
    EXPECT_EQ(Q, 1);
    Distribution::GammaProbabilities(0.3, std::numeric_limits<double>::infinity(), P, Q);
    EXPECT_EQ(P, 1);
    EXPECT_EQ(Q, 0);
}

// The quantiles of the mean of a gamma distribution and its first moment:
// for shapes 1 and 2 the mixture's probability below u is 1 - e^-u (1 + u/2)
// and 1 - e^-u (1 + u + u^2/4); for a shape of 1e-4 the distribution lies
// below 1e-300 but for 1e-4 ln(1e300) = 7 %, so the mixture's lower 46 %
// lies there, while the first moment is one of shape 1.0001, nearly
// exponential, whence e^-u = 2 (1 - f) to first order in the shape.
TEST(Distribution, GammaMixtureQuantilesMatchClosedForms)
{
    for (double f : {1e-3, 0.1, 0.5, 0.9, 0.999}) {
        const double u1 = Distribution::GammaMixtureQuantile(1, f);
        EXPECT_NEAR(1 - std::exp(-u1) * (1 + u1 / 2), f, 1e-12) << f;
        const double u2 = Distribution::GammaMixtureQuantile(2, f);
        EXPECT_NEAR(1 - std::exp(-u2) * (1 + u2 + u2 * u2 / 4), f, 1e-12) << f;
    }
    EXPECT_EQ(Distribution::GammaMixtureQuantile(1e-4, 0.3), 0);
    for (double f : {0.6, 0.9})
        EXPECT_NEAR(Distribution::GammaMixtureQuantile(1e-4, f), -std::log(2 * (1 - f)), 2e-3) << f;
}
