#include "engine/simplexfit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Simfit;

namespace {

// A model of plain numbers: chi-square given as a function of the vector.
class TFunctionProblem : public TFitProblem {
public:
    TFunctionProblem(std::vector<double> start, std::function<double(const std::vector<double>&)> f)
        : x(std::move(start)), F(std::move(f))
    {}
    int32_t NumParameters() const override { return int32_t(x.size()); }
    std::vector<double> Values() override { return x; }
    double Chi2(const std::vector<double>& v, bool& Aborted) override
    {
        x = v;
        ++calls;
        if (abortAt > 0 && calls == abortAt) {
            Aborted = true;
            return 0;
        }
        if (throwAt > 0 && calls == throwAt)
            throw std::runtime_error("Problem calculating spectrum");
        return F(v);
    }
    bool MayBeNegative(int32_t p) const override { return p == negativeAllowed; }
    int32_t Parallel() const override { return parallel; }
    std::string Refuses(const std::vector<double>& v) override
    {
        return refuse && refuse(v) ? std::string("refused") : std::string();
    }
    std::function<bool(const std::vector<double>&)> refuse;

    std::vector<double> x;
    int32_t parallel = 1; // points evaluated together (one after the other here)
    std::function<double(const std::vector<double>&)> F;
    int32_t calls = 0;
    int32_t abortAt = 0, throwAt = 0;
    int32_t negativeAllowed = -1;
};

// chi^2 = sum ((x_p - p0_p) / s_p)^2
std::function<double(const std::vector<double>&)> Paraboloid(std::vector<double> p0, std::vector<double> s)
{
    return [p0, s](const std::vector<double>& x) {
        double c = 0;
        for (size_t i = 0; i < x.size(); ++i)
            c += std::pow((x[i] - p0[i]) / s[i], 2);
        return c;
    };
}

} // namespace

TEST(Simplex, ConvergesToTheMinimumAndEstimatesTheWidths)
{
    const struct {
        const char* name;
        std::vector<double> start, p0, s;
    } cases[] = {
        {"one parameter", {1.1}, {1.0}, {0.01}},
        {"calibration-like", {2.0, 110.0}, {2.28, 105.5}, {0.002, 0.8}},
        {"four parameters", {0.9e12, 350.0, 600.0, 2.0}, {1.0e12, 390.0, 550.0, 2.28}, {0.004e12, 2.0, 3.0, 0.003}},
        // a start at 0 moves, and its error is scanned from there
        {"values at 0", {0.0, 0.0}, {0.2, 0.3}, {0.01, 0.02}},
    };
    for (const auto& t : cases) {
        TFunctionProblem prob(t.start, Paraboloid(t.p0, t.s));
        const TSimplexResult r = RunSimplex(prob, -1, 2000, 1e-6);
        ASSERT_EQ(r.End, TFitEnd::Converged) << t.name;
        ASSERT_EQ(r.x.size(), t.p0.size());
        for (size_t p = 0; p < t.p0.size(); ++p)
            EXPECT_NEAR(r.x[p], t.p0[p], 0.02 * t.s[p]) << t.name << " parameter " << p;
        EXPECT_LT(r.Chi2, 1e-3) << t.name;
        EXPECT_EQ(prob.x, r.x) << t.name << ": the final point is applied to the model";

        const TErrorResult e = ParameterErrors(prob, r.x, r.Chi2, 2000, 1e-6);
        for (size_t p = 0; p < t.p0.size(); ++p)
            EXPECT_NEAR(e.Errors[p], t.s[p], 0.02 * t.s[p]) << t.name << " error " << p;
        EXPECT_EQ(prob.x, r.x) << t.name << ": errors leave the model at the fitted point";
        EXPECT_NEAR(e.Chi2M, r.Chi2, 1e-12);
    }
}

TEST(Simplex, CorrelatedParametersGetTheirMarginalErrors)
{
    // chi^2 = d^T H d with H = [[1, r], [r, 1]] / (sigma^2 (1 - r^2)): the
    // marginal error of each parameter is sigma, the error with the other
    // held is sigma sqrt(1 - r^2).
    const double sigma = 0.5, r = 0.8, c1 = 10, c2 = 20;
    auto f = [=](const std::vector<double>& x) {
        const double u = x[0] - c1, v = x[1] - c2;
        return (u * u + v * v - 2 * r * u * v) / (sigma * sigma * (1 - r * r));
    };
    TFunctionProblem prob({11, 19}, f);
    const TSimplexResult res = RunSimplex(prob, -1, 2000, 1e-7);
    ASSERT_EQ(res.End, TFitEnd::Converged);
    EXPECT_NEAR(res.x[0], c1, 1e-3);
    EXPECT_NEAR(res.x[1], c2, 1e-3);
    const TErrorResult e = ParameterErrors(prob, res.x, res.Chi2, 2000, 1e-7);
    EXPECT_NEAR(e.Errors[0], sigma, 0.02 * sigma);
    EXPECT_NEAR(e.Errors[1], sigma, 0.02 * sigma);
}

TEST(Simplex, EndsOfAFit)
{
    auto flatBowl = Paraboloid({5, 5}, {1, 1});
    {
        // A parameter that is 0 at the start moves as well.
        TFunctionProblem prob({0, 3}, flatBowl);
        const TSimplexResult r = RunSimplex(prob, -1, 500, 1e-6);
        EXPECT_EQ(r.End, TFitEnd::Converged);
        EXPECT_NEAR(r.x[0], 5, 1e-2);
        EXPECT_NEAR(r.x[1], 5, 1e-2);
    }
    {
        // An iteration limit of 0 or less still stops: after one iteration.
        for (int32_t limit : {0, -5, 1}) {
            TFunctionProblem prob({1, 1}, flatBowl);
            const TSimplexResult r = RunSimplex(prob, -1, limit, 1e-9);
            EXPECT_EQ(r.End, TFitEnd::IterationLimit) << limit;
            EXPECT_EQ(r.Iterations, 1) << limit;
            EXPECT_TRUE(std::isfinite(r.Chi2));
        }
    }
    {
        // Minimum at negative values: a trial point below 0 lies out of
        // bounds and is never calculated; the fit goes on and ends at the
        // bound, unless the parameter may be negative.
        TFunctionProblem prob({2, 2}, Paraboloid({-4, 1}, {1, 1}));
        bool negative = false;
        prob.F = [&negative](const std::vector<double>& x) {
            negative = negative || x[0] < 0 || x[1] < 0;
            return Paraboloid({-4, 1}, {1, 1})(x);
        };
        const TSimplexResult bound = RunSimplex(prob, -1, 500, 1e-6);
        EXPECT_EQ(bound.End, TFitEnd::Converged);
        EXPECT_FALSE(negative);
        EXPECT_NEAR(bound.x[0], 0, 1e-3);
        EXPECT_NEAR(bound.x[1], 1, 1e-3);
        TFunctionProblem offset({2, 2}, Paraboloid({-4, 1}, {1, 1}));
        offset.negativeAllowed = 0;
        const TSimplexResult r = RunSimplex(offset, -1, 500, 1e-7);
        EXPECT_EQ(r.End, TFitEnd::Converged);
        EXPECT_NEAR(r.x[0], -4, 1e-3);
    }
    {
        // An aborted calculation ends the fit at once.
        TFunctionProblem prob({1, 1}, flatBowl);
        prob.abortAt = 7;
        const TSimplexResult r = RunSimplex(prob, -1, 500, 1e-6);
        EXPECT_EQ(r.End, TFitEnd::Aborted);
        EXPECT_EQ(prob.calls, 7);
        EXPECT_TRUE(std::isnan(r.Chi2));
    }
    {
        // Errors of a calculation pass through to the caller.
        TFunctionProblem prob({1, 1}, flatBowl);
        prob.throwAt = 5;
        EXPECT_THROW(RunSimplex(prob, -1, 500, 1e-6), std::runtime_error);
    }
    {
        // A held parameter keeps its value while the others are fitted.
        TFunctionProblem prob({7, 1}, flatBowl);
        const TSimplexResult r = RunSimplex(prob, 0, 500, 1e-7);
        EXPECT_EQ(r.End, TFitEnd::Converged);
        EXPECT_EQ(r.x[0], 7.0);
        EXPECT_NEAR(r.x[1], 5, 1e-3);
        EXPECT_NEAR(r.Chi2, 4, 1e-5);
    }
}

// The result is the best point evaluated, the start included, with the
// chi-square calculated there; a point the problem refuses is never
// calculated and the fit goes on around it; a chi-square that is not a
// finite number ends the fit at that point.
TEST(Simplex, BestPointRefusedPointsAndNonFiniteChiSquares)
{
    const auto bowl = Paraboloid({5, 5}, {1, 1});
    for (int32_t parallel : {1, 3}) {
        SCOPED_TRACE(parallel);
        {
            // a start lower than anything around it stays the result
            TFunctionProblem prob({1, 1}, [&](const std::vector<double>& x) {
                return x == std::vector<double>{1, 1} ? -1.0 : bowl(x);
            });
            prob.parallel = parallel;
            const TSimplexResult r = RunSimplex(prob, -1, 500, 1e-3);
            EXPECT_EQ(r.x, (std::vector<double>{1, 1}));
            EXPECT_EQ(r.Chi2, -1.0);
            EXPECT_EQ(prob.x, r.x);
        }
        {
            // points beyond x0 = 3 are refused: the fit ends at that bound
            TFunctionProblem prob({1, 1}, bowl);
            prob.parallel = parallel;
            bool calculated = false;
            prob.F = [&](const std::vector<double>& x) {
                calculated = calculated || x[0] > 3;
                return bowl(x);
            };
            prob.refuse = [](const std::vector<double>& x) { return x[0] > 3; };
            const TSimplexResult r = RunSimplex(prob, -1, 500, 1e-4);
            EXPECT_EQ(r.End, TFitEnd::Converged);
            EXPECT_FALSE(calculated);
            EXPECT_NEAR(r.x[0], 3, 1e-2);
            EXPECT_NEAR(r.x[1], 5, 1e-2);
            EXPECT_EQ(r.Chi2, bowl(r.x));
        }
        for (double bad : {std::nan(""), HUGE_VAL}) {
            // a chi-square that is not a number or infinite
            TFunctionProblem prob({1, 1}, [&](const std::vector<double>& x) { return x[0] > 2 ? bad : bowl(x); });
            prob.parallel = parallel;
            const TSimplexResult r = RunSimplex(prob, -1, 500, 1e-4);
            EXPECT_EQ(r.End, TFitEnd::NonFinite);
            EXPECT_GT(r.x[0], 2);
            EXPECT_FALSE(std::isfinite(r.Chi2));
        }
    }
}

TEST(Simplex, ErrorsThatCannotBeDeterminedAreMarkedAndTheScansAreBounded)
{
    // Parameter 0 does not change the chi-square (it never rises),
    // parameter 1 is so steep that even the smallest step raises the
    // chi-square by more than 1.
    auto f = [](const std::vector<double>& x) { return 1e30 * std::pow(x[1] - 3, 2); };
    TFunctionProblem prob({4, 3}, f);
    const std::vector<double> M = {4, 3};
    const TErrorResult e = ParameterErrors(prob, M, 0, 50, 1e-6);
    EXPECT_EQ(e.Errors, (std::vector<double>{-1, -1}));
    // and each says why
    EXPECT_EQ(e.Why, (std::vector<TErrorWhy>{TErrorWhy::NoRise, TErrorWhy::TooSteep}));
    EXPECT_EQ(ErrorWhyText(TErrorWhy::NoRise), "χ² did not rise by 1 within the steps");
    // each scan: at most 20 divisions and 10 steps; the model ends at M
    EXPECT_LE(prob.calls, 2 * 30 + 1);
    EXPECT_EQ(prob.x, M);
}

// With several chi-squares at once the fit and the error scans take the same
// points as one by one: the same result in every bit, whether a scan ends in
// an error, runs out of cuts or steps, or starts at 0.
TEST(Simplex, EvaluatingTogetherGivesTheSameFitAndErrors)
{
    const struct {
        const char* name;
        std::vector<double> start;
        std::function<double(const std::vector<double>&)> f;
    } cases[] = {
        {"four parameters",
         {0.9e12, 350.0, 600.0, 2.0},
         Paraboloid({1.0e12, 390.0, 550.0, 2.28}, {0.004e12, 2.0, 3.0, 0.003})},
        {"correlated",
         {11, 19},
         [](const std::vector<double>& x) {
             const double u = x[0] - 10, v = x[1] - 20;
             return (u * u + v * v - 1.6 * u * v) / (0.25 * 0.36);
         }},
        {"undeterminable",
         {0, 4, 3},
         [](const std::vector<double>& x) { return 1e30 * std::pow(x[2] - 3, 2) + std::pow(x[0] - 0, 2); }},
        {"flat and steep", {5, 2}, [](const std::vector<double>& x) { return 1e-9 * x[0] + std::pow(x[1] - 2.5, 2); }},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        TSimplexResult r[4];
        TErrorResult e[4];
        const int32_t parallel[4] = {1, 2, 3, 8};
        for (int k = 0; k < 4; ++k) {
            TFunctionProblem prob(t.start, t.f);
            prob.parallel = parallel[k];
            r[k] = RunSimplex(prob, -1, 2000, 1e-6);
            e[k] = ParameterErrors(prob, r[k].x, r[k].Chi2, 2000, 1e-6);
            EXPECT_EQ(prob.x, r[k].x) << parallel[k];
        }
        for (int k = 1; k < 4; ++k) {
            EXPECT_EQ(r[k].x, r[0].x) << parallel[k];
            EXPECT_EQ(r[k].Iterations, r[0].Iterations) << parallel[k];
            EXPECT_EQ(e[k].Errors, e[0].Errors) << parallel[k];
            EXPECT_EQ(e[k].Why, e[0].Why) << parallel[k];
            EXPECT_EQ(e[k].Chi2M, e[0].Chi2M) << parallel[k];
        }
    }
}

// A parameter that moves the chi-square by many units per per cent of its
// value (a calibration, a thickness) leaves the simplex on a slope long after
// the parameters agree to MaxError: a fit that reports convergence is within
// a fraction of 1 of the minimum, at every accuracy. The starting point lies
// far off; the minimum is 400 (a measurement's chi-square).
TEST(Simplex, ConvergenceIsReportedOnlyAtTheMinimum)
{
    const std::vector<double> p0 = {2.28, 105.5, 1.1e12, 390};
    const std::vector<double> s = {2e-4, 0.08, 2e9, 0.3};
    auto steep = [&](const std::vector<double>& x) { return 400 + Paraboloid(p0, s)(x); };
    auto valley = [&](const std::vector<double>& x) {
        // the slope and the offset strongly correlated (r = 0.995)
        const double u = (x[0] - p0[0]) / s[0], v = (x[1] - p0[1]) / s[1];
        return 400 + (u * u + v * v - 1.99 * u * v) / (1 - 0.995 * 0.995) + std::pow((x[2] - p0[2]) / s[2], 2) +
               std::pow((x[3] - p0[3]) / s[3], 2);
    };
    const struct {
        const char* name;
        std::function<double(const std::vector<double>&)> f;
    } cases[] = {{"steep", steep}, {"correlated valley", valley}};
    for (const auto& c : cases)
        for (double maxError : {1e-2, 1e-3, 1e-4}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(maxError));
            TFunctionProblem prob({2.26, 110.0, 1.0e12, 370}, c.f);
            const TSimplexResult r = RunSimplex(prob, -1, 5000, maxError);
            ASSERT_EQ(r.End, TFitEnd::Converged);
            EXPECT_LT(r.Chi2 - 400, 0.5);
            EXPECT_EQ(prob.x, r.x);
            EXPECT_EQ(c.f(r.x), r.Chi2);
        }
}

namespace {

// A model of plain numbers with residuals: chi^2 = sum r_t(x)^2, so that the
// fit checks its end points by the curvature of the chi-square.
class TResidualProblem : public TFitProblem {
public:
    TResidualProblem(std::vector<double> start, std::function<std::vector<double>(const std::vector<double>&)> r)
        : x(std::move(start)), R(std::move(r))
    {}
    int32_t NumParameters() const override { return int32_t(x.size()); }
    std::vector<double> Values() override { return x; }
    double Chi2(const std::vector<double>& v, bool& Aborted) override
    {
        Aborted = false;
        x = v;
        double c = 0;
        for (const double r : R(v))
            c += r * r;
        return c;
    }
    bool Residuals(const std::vector<std::vector<double>>& X, std::vector<std::vector<double>>& Rs,
                   bool& Aborted) override
    {
        Aborted = false;
        Rs.clear();
        for (const std::vector<double>& v : X)
            Rs.push_back(R(v));
        return true;
    }

    std::vector<double> x;
    std::function<std::vector<double>(const std::vector<double>&)> R;
};

} // namespace

// The curvature check at the end of a fit, on problems whose minimum is known
// (parameters that may not be negative; a tolerance of 0.01 at 0.001):
//   - two parameters that act only through their sum, so that the normal
//     matrix is singular: any point of the valley is the minimum;
//   - a minimum beyond the bound 0: the parameter is held at 0 there, the
//     other at its own minimum, from a start on the bound's side and one
//     whose step crosses 0 and is cut there;
//   - residuals that curve (a term in the square of the distance from the
//     minimum, large where the residuals are large): a one-sided difference
//     over a step of a fifth of the simplex's predicts a gain of 0.04 and more
//     there that no step realises; the minimum is confirmed all the same;
//   - two parameters that act nearly only through their product (as
//     particles*sr and a thin layer's amount do), started on their narrow
//     curved valley on either side of the minimum, 0.02 to 0.64 above it:
//     a straight step along the valley leaves it whatever its length, so
//     that neither the check's steps nor a fresh simplex realise the gain
//     the curvature rightly predicts; the fit follows the valley to the
//     minimum.
// Each fit converges within the tolerance of the minimum's chi-square.
TEST(Simplex, TheCurvatureCheckConfirmsKnownMinima)
{
    using TResiduals = std::function<std::vector<double>(const std::vector<double>&)>;
    // orthogonal patterns of four terms
    const std::vector<double> a = {0.5, 0.5, 0.5, 0.5}, c = {0.5, 0.5, -0.5, -0.5}, rho = {1, -1, -1, 1};
    const TResiduals sum = [=](const std::vector<double>& x) {
        std::vector<double> r(4);
        for (size_t t = 0; t < 4; ++t)
            r[t] = 8 * a[t] * (x[0] + x[1] - 3) + rho[t];
        return r;
    };
    const TResiduals beyond = [=](const std::vector<double>& x) {
        std::vector<double> r(4);
        for (size_t t = 0; t < 4; ++t)
            r[t] = 10 * a[t] * (x[0] + 0.5) + 10 * c[t] * (x[1] - 2) + rho[t];
        return r;
    };
    // chi^2 = 4 + 6400 (x0 x1 - 3)^2 + (x0 - 2)^2 / 100: the parameters act
    // nearly only through their product, along a narrow valley that curves
    const TResiduals product = [=](const std::vector<double>& x) {
        std::vector<double> r(4);
        for (size_t t = 0; t < 4; ++t)
            r[t] = 80 * a[t] * (x[0] * x[1] - 3) + 0.1 * c[t] * (x[0] - 2) + rho[t];
        return r;
    };
    // chi^2 = 4 (1 + d^2)^2 + 4 d^2 with d = x - 5
    const TResiduals curved = [=](const std::vector<double>& x) {
        const double d = x[0] - 5;
        std::vector<double> r(4);
        for (size_t t = 0; t < 4; ++t)
            r[t] = rho[t] * (1 + d * d) + 2 * a[t] * d;
        return r;
    };
    const struct {
        const char* name;
        TResiduals r;
        std::vector<double> start, expected; // expected: NaN where any value is a minimum
        double chi2;
    } cases[] = {
        {"singular normal matrix", sum, {1.0, 1.5}, {NAN, NAN}, 4},
        {"bound hold", beyond, {0.05, 1.5}, {0, 2}, 4 + 25},
        {"step cut at the bound", beyond, {0.6, 2.1}, {0, 2}, 4 + 25},
        {"curved residuals", curved, {5.0}, {5}, 4},
        {"curved valley, below", product, {0.5, 6.0}, {NAN, NAN}, 4},
        {"curved valley, far below", product, {0.3, 10.0}, {NAN, NAN}, 4},
        {"curved valley, above", product, {6.0, 0.5}, {NAN, NAN}, 4},
        {"curved valley, far above", product, {10.0, 0.3}, {NAN, NAN}, 4},
    };
    const double maxError = 1e-3, tolerance = ConvergenceTolerance(maxError, 1);
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        TResidualProblem prob(t.start, t.r);
        const TSimplexResult r = RunSimplex(prob, -1, 1000, maxError);
        ASSERT_EQ(r.End, TFitEnd::Converged) << r.Reason;
        EXPECT_LE(r.Chi2 - t.chi2, tolerance);
        EXPECT_GE(r.Chi2, t.chi2 - 1e-12);
        for (size_t p = 0; p < t.expected.size(); ++p) {
            if (!std::isnan(t.expected[p])) {
                EXPECT_NEAR(r.x[p], t.expected[p], 0.02) << p;
            }
        }
        if (std::string(t.name) == "singular normal matrix") {
            EXPECT_NEAR(r.x[0] + r.x[1], 3, 0.02);
        }
    }
}

// A start on the slope of a plateau, where a step of one parameter changes
// only the terms it is just moving through (as a layer's back edge entering
// a fit region changes its lowest channels): ten terms of D each, term t
// falling linearly to 0 as x falls from t + 1 to t, started at 9.9. The
// curvature there predicts the gain of the term under way (0.81 D^2), within
// half the tolerance (0.01 at 0.001), while χ² falls by 10 D^2 in all down to
// x = 0. A fall of half the tolerance, the tolerance, twice and five times
// it: each fit converges within the tolerance of the minimum (0), never at
// the start of a larger fall.
TEST(Simplex, AConfirmedMinimumHasNoFallingLineThroughIt)
{
    const double maxError = 1e-3, tolerance = ConvergenceTolerance(maxError, 1);
    for (const double fall : {0.5, 1.0, 2.0, 5.0}) {
        SCOPED_TRACE("a fall of " + std::to_string(fall) + " tolerances");
        const double D = std::sqrt(fall * tolerance / 10);
        ASSERT_LT(0.81 * D * D, 0.5 * tolerance);
        TResidualProblem prob({9.9}, [=](const std::vector<double>& x) {
            std::vector<double> r(10);
            for (size_t t = 0; t < r.size(); ++t)
                r[t] = D * std::clamp(x[0] - double(t), 0.0, 1.0);
            return r;
        });
        const TSimplexResult r = RunSimplex(prob, -1, 1000, maxError);
        ASSERT_EQ(r.End, TFitEnd::Converged) << r.Reason;
        EXPECT_LE(r.Chi2, tolerance) << "at x = " << r.x[0];
    }
}

TEST(Simplex, QualityOfFit)
{
    // two degrees of freedom: Q = exp(-chi^2/2)
    for (double c : {0.0, 0.5, 2.0, 7.3, 20.0})
        EXPECT_NEAR(QualityOfFit(c, 2), std::exp(-c / 2), 1e-6) << c;
    // one degree of freedom: Q = erfc(sqrt(chi^2/2))
    EXPECT_NEAR(QualityOfFit(1.0, 1), std::erfc(std::sqrt(0.5)), 1e-6);
    EXPECT_NEAR(QualityOfFit(100.0, 100), 0.481192, 1e-4);
    // no degrees of freedom left: undefined, not an error
    EXPECT_TRUE(std::isnan(QualityOfFit(3.0, 0)));
    EXPECT_TRUE(std::isnan(QualityOfFit(3.0, -4)));
    EXPECT_TRUE(std::isnan(QualityOfFit(-1.0, 5)));
}

// A kink along one parameter, as χ² has along a calibration of more keV per
// channel than the resolution's width (a peak moving from channel to
// channel), at a point far from the minimum, where a large residual curves
// χ² along the other parameter less than the linear model of the residuals
// does. Three terms: r1 = 10 (1 - b (a - 100)^2), r2 = (a - 100) + (c - 1) +
// rho, r3 = 10 + |c - 1|; the fit starts at c = 1, a = 100 with steps so
// small that its simplex has collapsed there. χ² along a alone falls by
// 6 rho^2 (b sets its curvature to a sixth of the linear model's), to its
// lowest point 6 rho from the start; the curvature predicts a gain of
// rho^2, within half the tolerance, and every principal axis of it takes
// some of c along and rises with the kink. An error of a alone (1 here)
// reaches past the lowest point of its line, where χ² rises again. A fall
// along a of half the tolerance, the tolerance, twice and 2.8 times it:
// wherever the fit ends, a alone lowers χ² there by no more than the
// tolerance; where it falls by more, the fit does not stay at the start.
TEST(Simplex, NoValueAloneLowersChi2WhereAKinkAlongAnotherEndsTheFit)
{
    const double maxError = 1e-3, tolerance = ConvergenceTolerance(maxError, 1);
    for (const double fall : {0.5, 1.0, 2.0, 2.8}) {
        SCOPED_TRACE("a fall of " + std::to_string(fall) + " tolerances");
        const double rho = std::sqrt(fall * tolerance / 6), b = (1 - 1.0 / 6) / 200;
        auto R = [=](const std::vector<double>& x) {
            const double a = x[1] - 100, c = x[0] - 1;
            return std::vector<double>{10 * (1 - b * a * a), a + c + rho, 10 + std::fabs(c)};
        };
        auto chi2 = [&](const std::vector<double>& x) {
            double y = 0;
            for (const double r : R(x))
                y += r * r;
            return y;
        };
        ASSERT_LE(rho * rho, 0.5 * tolerance);
        TResidualProblem prob({1, 100}, R);
        const std::vector<double> steps = {1e-4, 1e-4};
        TSimplexOptions options;
        options.Steps = &steps;
        const TSimplexResult r = RunSimplex(prob, -1, 1000, maxError, options);
        EXPECT_LE(r.Chi2, chi2({1, 100}));
        // a alone from where the fit ended
        double lowest = r.Chi2;
        for (int i = -100; i <= 100; ++i) {
            std::vector<double> x = r.x;
            x[1] += 0.01 * i;
            lowest = std::min(lowest, chi2(x));
        }
        EXPECT_LE(r.Chi2 - lowest, tolerance) << "at a = " << r.x[1] << ", c = " << r.x[0] << ": " << r.Reason;
        if (fall > 1) {
            EXPECT_LT(r.Chi2, chi2({1, 100}) - tolerance);
        }
    }
}

// The line of a value alone is probed by the step to its lowest point by the
// curvature where that is shorter than an error, a gain of g^2 predicted
// there; a convex line falls by less than 32 g^2 over the probe and its
// doublings, so where that lies within the tolerance the line costs no
// spectrum. Two values of unit columns correlated by 0.5 (χ² a paraboloid),
// the fit started where the gradient lies along the first alone, g^2 just
// under and just over a 32nd of the tolerance (0.01), its simplex collapsed
// there at once: the curvature confirms the point, its principal axes are
// probed by about an error (0.8 and 1.4); the first value's line, by g
// (about 0.018), only where 32 g^2 exceeds the tolerance. Either way the fit
// converges there (at the probe, g^2 lower, where it was calculated).
TEST(Simplex, ALineThatCannotFallByTheToleranceCostsNoSpectrum)
{
    const double maxError = 1e-3, tolerance = ConvergenceTolerance(maxError, 1);
    for (const double share : {0.99, 1.01}) {
        SCOPED_TRACE("32 g^2 = " + std::to_string(share) + " tolerances");
        const double g = std::sqrt(share * tolerance / 32), corr = 0.5;
        // the minimum lies at start - C^-1 (g, 0), C the correlation matrix
        const std::vector<double> start = {10, 10};
        const double d0 = g / (1 - corr * corr), d1 = -corr * g / (1 - corr * corr);
        const std::vector<double> minimum = {start[0] - d0, start[1] - d1};
        auto R = [=](const std::vector<double>& x) {
            const double u = x[0] - minimum[0], v = x[1] - minimum[1];
            return std::vector<double>{u + corr * v, std::sqrt(1 - corr * corr) * v};
        };
        std::vector<std::vector<double>> calculated;
        const std::vector<double> steps = {1e-6, 1e-6};
        TSimplexOptions options;
        options.Steps = &steps;
        struct TRecording : TResidualProblem {
            using TResidualProblem::TResidualProblem;
            std::vector<std::vector<double>>* Points = nullptr;
            double Chi2(const std::vector<double>& v, bool& Aborted) override
            {
                Points->push_back(v);
                return TResidualProblem::Chi2(v, Aborted);
            }
        } rec(start, R);
        rec.Points = &calculated;
        const TSimplexResult r = RunSimplex(rec, -1, 1000, maxError, options);
        ASSERT_EQ(r.End, TFitEnd::Converged) << r.Reason;
        // (at the start, or at the probe, which lies lower by g^2)
        EXPECT_LE(std::fabs(r.x[0] - start[0]), 1.001 * g);
        EXPECT_EQ(r.x[1], start[1]);
        bool probed = false;
        for (const std::vector<double>& x : calculated)
            probed = probed || (x[1] == start[1] && std::fabs(std::fabs(x[0] - start[0]) - g) < 1e-3 * g);
        EXPECT_EQ(probed, share > 1);
    }
}

// An end point where the curvature's gain lies only along a direction the
// residuals hardly resolve is checked by the lines through it as well. The
// kink problem above (a fall along a of 2.4 tolerances) beside two values p
// and q that act nearly only through their sum: r4 = (p - 100) + (q - 100),
// a kink in their difference, r5 = 10 + |p - q|, and a slight tilt of one,
// r6 = 0.01 (p - 100) + 0.2. The curvature predicts the tilt's 0.04 along
// their difference, four tolerances, which a damping of 1e-3 takes to
// within one; every step along it rises with the kink, and so do the points
// taken back into the valley, so the gain left is "unresolved": such a
// point ends the fit converged once a fresh simplex gains no more. The
// line of a alone still falls from it: wherever the fit ends, a alone
// lowers χ² there by no more than the tolerance, and the fit does not stay
// at its start.
TEST(Simplex, AnUnresolvedGainEndsWhereNoLineThroughThePointFalls)
{
    const double maxError = 1e-3, tolerance = ConvergenceTolerance(maxError, 1);
    const double rho = std::sqrt(2.4 * tolerance / 6), b = (1 - 1.0 / 6) / 200;
    auto R = [=](const std::vector<double>& x) {
        const double c = x[0] - 1, a = x[1] - 100, p = x[2] - 100, q = x[3] - 100;
        return std::vector<double>{10 * (1 - b * a * a),  a + c + rho,   10 + std::fabs(c), p + q,
                                   10 + std::fabs(p - q), 0.01 * p + 0.2};
    };
    auto chi2 = [&](const std::vector<double>& x) {
        double y = 0;
        for (const double r : R(x))
            y += r * r;
        return y;
    };
    const std::vector<double> start = {1, 100, 100, 100};
    TResidualProblem prob(start, R);
    const std::vector<double> steps(4, 1e-4);
    TSimplexOptions options;
    options.Steps = &steps;
    const TSimplexResult r = RunSimplex(prob, -1, 1000, maxError, options);
    double lowest = r.Chi2;
    for (int i = -100; i <= 100; ++i) {
        std::vector<double> x = r.x;
        x[1] += 0.01 * i;
        lowest = std::min(lowest, chi2(x));
    }
    EXPECT_LE(r.Chi2 - lowest, tolerance) << "at a = " << r.x[1] << ": " << r.Reason;
    EXPECT_LT(r.Chi2, chi2(start) - tolerance);
}
