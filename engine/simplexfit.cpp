#include "engine/simplexfit.h"

#include "foundation/gammafunction.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Simfit {

TFitProblem::~TFitProblem() = default;

bool TFitProblem::MayBeNegative(int32_t) const { return false; }

double TFitProblem::FirstStep(int32_t p, const std::vector<double>& x) const
{
    const double v = std::fabs(x[size_t(p)]);
    return v > 0 ? 0.1 * v : 1e-3;
}

bool TFitProblem::PrepareStart(int32_t, bool&) { return false; }

int32_t TFitProblem::DataPoints() const { return 0; }

std::string TFitProblem::Refuses(const std::vector<double>&) { return std::string(); }

void TFitProblem::ShowStatus(const std::string&) {}

int32_t TFitProblem::Parallel() const { return 1; }

int32_t TFitProblem::Profile(bool, int32_t) { return -1; }

bool TFitProblem::Profiled(std::vector<double>&) { return false; }

bool TFitProblem::Residuals(const std::vector<std::vector<double>>&, std::vector<std::vector<double>>&, bool& Aborted)
{
    Aborted = false;
    return false;
}

std::string TFitProblem::ParameterName(int32_t p) const { return "parameter " + std::to_string(p + 1); }

std::string TFitProblem::EndFinding(const std::vector<double>&, bool& Aborted)
{
    Aborted = false;
    return std::string();
}

std::string TFitProblem::Hopeless(const std::vector<double>&, bool& Aborted)
{
    Aborted = false;
    return std::string();
}

std::string TFitProblem::NoChangeFinding(const std::vector<double>&) { return std::string(); }

std::vector<double> TFitProblem::Chi2Many(const std::vector<std::vector<double>>& X, bool& Aborted)
{
    std::vector<double> y;
    Aborted = false;
    for (const std::vector<double>& x : X) {
        y.push_back(Chi2(x, Aborted));
        if (Aborted)
            break;
    }
    return y;
}

double ConvergenceTolerance(double MaxError, double ReducedChi2)
{
    const double unit = std::isfinite(ReducedChi2) ? std::max(ReducedChi2, 1.0) : 1.0;
    return std::min(10 * std::fabs(MaxError), 0.1) * unit;
}

namespace {

// Largest rise of the chi-square, in reduced chi-squares, over a step of a
// fresh simplex around the best point: 5 errors.
constexpr double kMaxStepRise = 25;

// Thrown inside the simplex when a calculation was aborted.
struct TAbortedFit {};
// Thrown inside the simplex at a chi-square that is not a finite number.
struct TNonFiniteFit {
    std::vector<double> x;
    double Chi2;
};

class TSimplex {
public:
    TSimplex(TFitProblem& P, int32_t Held, int32_t MaxIterations, double MaxError, const TSimplexOptions& Options)
        : FProblem(P), FHeld(Held), FMaxIterations(std::max(MaxIterations, 1)), FMaxError(MaxError), FOptions(Options)
    {}

    TSimplexResult Run();

private:
    using TPoint = std::vector<double>; // the free parameters only
    enum class TStop { Collapsed, Limit };

    // The full parameter vector of a point of free parameters.
    std::vector<double> Full(const TPoint& v) const
    {
        std::vector<double> x = FBase;
        for (size_t k = 0; k < FFree.size(); ++k)
            x[size_t(FFree[k])] = v[k];
        return x;
    }
    // Clamps forbidden negative values of the start to 0.
    void Clamp(TPoint& v) const
    {
        for (size_t k = 0; k < FFree.size(); ++k)
            if (v[k] < 0 && !FProblem.MayBeNegative(FFree[k]))
                v[k] = 0;
    }
    // A trial point with a forbidden negative value, or one the problem
    // refuses, lies out of bounds: it is not calculated.
    bool Outside(const TPoint& v)
    {
        for (size_t k = 0; k < FFree.size(); ++k)
            if (v[k] < 0 && !FProblem.MayBeNegative(FFree[k]))
                return true;
        return !FProblem.Refuses(Full(v)).empty();
    }
    // A chi-square the fit uses: the best point so far is kept.
    double Take(const TPoint& v, double y)
    {
        if (!std::isfinite(y))
            throw TNonFiniteFit{Full(v), y};
        if (y < FBestY || !FHaveBest) {
            FBestY = y;
            FBestX = v;
            FHaveBest = true;
        }
        return y;
    }
    // The chi-square of one point; a refused point is not calculated and
    // lies as high as can be.
    double Value(const TPoint& v)
    {
        if (Outside(v))
            return Refused();
        bool aborted = false;
        const double y = FProblem.Chi2(Full(v), aborted);
        ++FEvaluations;
        if (aborted)
            throw TAbortedFit{};
        return Take(v, y);
    }
    static double Refused() { return std::numeric_limits<double>::infinity(); }
    // The residuals at the points X (all parameters each); false where the
    // problem has none.
    bool ResidualsAt(const std::vector<std::vector<double>>& X, std::vector<std::vector<double>>& R)
    {
        bool aborted = false;
        const bool have = FProblem.Residuals(X, R, aborted);
        FEvaluations += int32_t(X.size());
        if (aborted)
            throw TAbortedFit{};
        return have && R.size() == X.size();
    }
    // The chi-squares of several points, calculated at once when the problem
    // can; Use(j) tells whether the one-by-one rule takes point j (only those
    // points are taken, so that the path is that of one by one). Points not
    // taken come back as NaN.
    template <class TUse>
    std::vector<double> Values(const std::vector<TPoint>& vs, TUse&& Use)
    {
        std::vector<double> y(vs.size(), std::numeric_limits<double>::quiet_NaN());
        if (!Together()) {
            for (size_t j = 0; j < vs.size(); ++j)
                if (Use(j, y))
                    y[j] = Value(vs[j]);
            return y;
        }
        std::vector<std::vector<double>> X;
        std::vector<size_t> at;
        std::vector<bool> refused(vs.size(), false);
        for (size_t j = 0; j < vs.size(); ++j) {
            if (Outside(vs[j])) {
                refused[j] = true;
                continue;
            }
            X.push_back(Full(vs[j]));
            at.push_back(j);
        }
        std::vector<double> raw(vs.size(), std::numeric_limits<double>::quiet_NaN());
        if (!X.empty()) {
            bool aborted = false;
            const std::vector<double> got = FProblem.Chi2Many(X, aborted);
            FEvaluations += int32_t(got.size());
            if (aborted || got.size() != X.size())
                throw TAbortedFit{};
            for (size_t i = 0; i < at.size(); ++i)
                raw[at[i]] = got[i];
        }
        for (size_t j = 0; j < vs.size(); ++j)
            if (Use(j, y))
                y[j] = refused[j] ? Refused() : Take(vs[j], raw[j]);
        return y;
    }
    bool Together() const { return FProblem.Parallel() > 1; }
    void Order()
    {
        FBest = FWorst = 0;
        for (size_t k = 0; k < FV.size(); ++k) {
            if (FY[k] < FY[FBest])
                FBest = k;
            if (FY[k] > FY[FWorst])
                FWorst = k;
        }
    }
    // The tolerance of convergence at the best point so far.
    double Tolerance() const
    {
        if (FOptions.Chi2Tolerance > 0)
            return FOptions.Chi2Tolerance;
        const double nu = double(FProblem.DataPoints()) - double(FFree.size());
        return ConvergenceTolerance(FMaxError, FProblem.DataPoints() > 0 && nu > 0 ? FBestY / nu : 1.0);
    }
    double Scale() const
    {
        const double nu = double(FProblem.DataPoints()) - double(FFree.size());
        return FProblem.DataPoints() > 0 && nu > 0 ? std::max(FBestY / nu, 1.0) : 1.0;
    }
    void Build(const TPoint& c, double yc, double MaxRise);
    // The steps of a fresh simplex along the principal axes of the
    // chi-square's curvature at the last check (FAxes), each of about five
    // errors and pointing downhill; empty when the check had none.
    std::vector<TPoint> FAxes;
    void Iterate();
    TStop Collapse();

    // What a look at the curvature of the chi-square around the best point
    // found.
    enum class TCheck {
        Confirmed, // the step it predicts gains no more than the tolerance
        Stepped,   // a step along it lowered the chi-square: the best point moved
        NoStep,    // it predicts a gain, but no step along it lowered the chi-square
        NoChange,  // a parameter changes no term of the chi-square
        NoScale,   // the profiled parameter has no positive best value
        Hopeless,  // the problem ends the fit at the point (Hopeless)
        Skipped,   // the problem has no residuals
        Limit,     // the best point moved, and the iterations are used up
    };
    TCheck CheckBest(TSimplexResult& res);
    // Checks as long as the checks move the best point (AtLimit: once more
    // after the iteration limit, counting no iteration).
    TCheck Settle(TSimplexResult& res, bool AtLimit);

    TFitProblem& FProblem;
    int32_t FHeld;
    int32_t FMaxIterations;
    double FMaxError;
    TSimplexOptions FOptions;
    std::vector<int32_t> FFree;
    std::vector<double> FBase;
    TPoint FD; // the steps of the simplex built last
    std::vector<TPoint> FV;
    std::vector<double> FY;
    size_t FBest = 0, FWorst = 0;
    TPoint FBestX;
    double FBestY = std::numeric_limits<double>::infinity();
    bool FHaveBest = false;
    int32_t FEvaluations = 0;
    int32_t FIterations = 0;
    int32_t FProfiled = -1; // the parameter the problem sets itself
    double FPredicted = 0;  // the gain the last check predicted
    // Whether the last check that found no step found the gain predicted
    // once the directions the residuals hardly tell apart are damped, and
    // the gain realised along a curved valley, within the tolerance; and
    // whether following that valley moved the best point (see CheckBest).
    bool FOnlyUnresolved = false;
    bool FValleyMoved = false;
};

// A simplex of the steps FD along the axes around c (chi-square yc): each
// step that raises the chi-square by more than MaxRise is halved (at most 20
// times), the steps of all parameters probed together in rounds; the probes
// left are the vertices.
void TSimplex::Build(const TPoint& c, double yc, double MaxRise)
{
    const size_t n = FFree.size();
    FV.assign(1, c);
    FY.assign(1, yc);
    std::vector<TPoint> probe(n, c);
    std::vector<double> rise(n, 0.0);
    std::vector<int32_t> halvings(n, 0);
    std::vector<bool> open(n, true);
    std::vector<double> y(n, 0.0);
    // the steps: along the axes by FD, or along the principal axes
    std::vector<TPoint> steps(n, TPoint(n, 0.0));
    const bool axes = FAxes.size() == n;
    for (size_t k = 0; k < n; ++k)
        if (axes)
            steps[k] = FAxes[k];
        else
            steps[k][k] = FD[k];
    FAxes.clear();
    auto zero = [](const TPoint& v) { return std::all_of(v.begin(), v.end(), [](double e) { return e == 0; }); };
    for (;;) {
        std::vector<TPoint> vs;
        std::vector<size_t> which;
        for (size_t k = 0; k < n; ++k)
            if (open[k]) {
                TPoint v = c;
                for (size_t p = 0; p < n; ++p)
                    v[p] += steps[k][p];
                vs.push_back(v);
                which.push_back(k);
            }
        if (vs.empty())
            break;
        const std::vector<double> got = Values(vs, [](size_t, const std::vector<double>&) { return true; });
        for (size_t j = 0; j < vs.size(); ++j) {
            const size_t k = which[j];
            probe[k] = vs[j];
            y[k] = got[j];
            if (!(got[j] - yc <= MaxRise) && halvings[k] < 20 && !zero(steps[k])) {
                for (double& e : steps[k])
                    e *= 0.5;
                if (!axes)
                    FD[k] *= 0.5;
                ++halvings[k];
            } else {
                open[k] = false;
            }
        }
    }
    for (size_t k = 0; k < n; ++k) {
        FV.push_back(probe[k]);
        FY.push_back(y[k]);
    }
    Order();
}

// One iteration of Nelder and Mead: reflection of the worst vertex through
// the centroid of the others, expansion, contraction or a shrink towards the
// best vertex.
void TSimplex::Iterate()
{
    const size_t n = FFree.size();
    ++FIterations;
    FProblem.ShowStatus("Fitting step " + std::to_string(FIterations) + "...");
    TPoint C(n, 0.0);
    for (size_t k = 0; k < FV.size(); ++k)
        if (k != FWorst)
            for (size_t p = 0; p < n; ++p)
                C[p] += FV[k][p];
    for (size_t p = 0; p < n; ++p)
        C[p] /= double(n);
    const double yBest = FY[FBest];
    TPoint& W = FV[FWorst];
    TPoint R(n), X(n), K(n);
    for (size_t p = 0; p < n; ++p) {
        R[p] = 2 * C[p] - W[p];
        X[p] = 1.5 * R[p] - 0.5 * C[p];
        K[p] = 0.5 * W[p] + 0.5 * C[p];
    }
    const double yW = FY[FWorst];
    // reflection; expansion when the reflection is the best; contraction
    // when it is worse than the worst
    const std::vector<double> y = Values({R, X, K}, [&](size_t j, const std::vector<double>& v) {
        if (j == 0)
            return true;
        if (j == 1)
            return v[0] <= yBest;
        return !(v[0] <= yBest) && !(v[0] <= yW);
    });
    if (y[0] <= yBest) {
        W = R;
        FY[FWorst] = y[0];
        if (y[1] <= yBest) {
            W = X;
            FY[FWorst] = y[1];
        }
    } else if (y[0] <= yW) {
        W = R;
        FY[FWorst] = y[0];
    } else if (y[2] <= yW) {
        W = K;
        FY[FWorst] = y[2];
    } else {
        const TPoint best = FV[FBest];
        std::vector<TPoint> shrunk;
        std::vector<size_t> which;
        for (size_t k = 0; k < FV.size(); ++k) {
            if (k == FBest)
                continue;
            for (size_t p = 0; p < n; ++p)
                FV[k][p] = (FV[k][p] + best[p]) * 0.5;
            shrunk.push_back(FV[k]);
            which.push_back(k);
        }
        const std::vector<double> ys = Values(shrunk, [](size_t, const std::vector<double>&) { return true; });
        for (size_t j = 0; j < which.size(); ++j)
            FY[which[j]] = ys[j];
    }
    Order();
}

// Iterations until the chi-squares of the vertices agree to the tolerance.
TSimplex::TStop TSimplex::Collapse()
{
    for (;;) {
        if (FY[FWorst] - FY[FBest] <= Tolerance())
            return TStop::Collapsed;
        if (FIterations >= FMaxIterations)
            return TStop::Limit;
        Iterate();
    }
}

// The eigenvalues and vectors of the symmetric matrix A (n x n, row by row),
// by the cyclic Jacobi method: A = V diag(L) V^T, the columns of V (row by
// row as well) the vectors.
void SymmetricEigen(std::vector<double> A, size_t n, std::vector<double>& L, std::vector<double>& V)
{
    V.assign(n * n, 0.0);
    for (size_t i = 0; i < n; ++i)
        V[i * n + i] = 1;
    for (int32_t sweep = 0; sweep < 60; ++sweep) {
        double off = 0, diag = 0;
        for (size_t i = 0; i < n; ++i) {
            diag += A[i * n + i] * A[i * n + i];
            for (size_t j = i + 1; j < n; ++j)
                off += A[i * n + j] * A[i * n + j];
        }
        if (off <= 1e-30 * diag)
            break;
        for (size_t p = 0; p < n; ++p)
            for (size_t q = p + 1; q < n; ++q) {
                const double apq = A[p * n + q];
                if (apq == 0)
                    continue;
                const double theta = (A[q * n + q] - A[p * n + p]) / (2 * apq);
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(t * t + 1), sn = t * c;
                for (size_t k = 0; k < n; ++k) {
                    const double akp = A[k * n + p], akq = A[k * n + q];
                    A[k * n + p] = c * akp - sn * akq;
                    A[k * n + q] = sn * akp + c * akq;
                }
                for (size_t k = 0; k < n; ++k) {
                    const double apk = A[p * n + k], aqk = A[q * n + k];
                    A[p * n + k] = c * apk - sn * aqk;
                    A[q * n + k] = sn * apk + c * aqk;
                }
                for (size_t k = 0; k < n; ++k) {
                    const double vkp = V[k * n + p], vkq = V[k * n + q];
                    V[k * n + p] = c * vkp - sn * vkq;
                    V[k * n + q] = sn * vkp + c * vkq;
                }
            }
    }
    L.resize(n);
    for (size_t i = 0; i < n; ++i)
        L[i] = A[i * n + i];
}

// The normal equations of the residuals R0 with the columns J at (the
// derivatives of the residuals by those parameters), scaled to a unit
// diagonal so that what follows does not depend on the units of the
// parameters: the gradient g (J^T R0 scaled), the scales s (a parameter's
// scaled unit is s times its own), and the eigenvalues L and vectors V (the
// columns, row by row) of the scaled normal matrix. Returns the largest
// eigenvalue.
double ScaledNormalEquations(const std::vector<std::vector<double>>& J, const std::vector<double>& R0,
                             const std::vector<size_t>& at, std::vector<double>& g, std::vector<double>& s,
                             std::vector<double>& L, std::vector<double>& V)
{
    const size_t k = at.size();
    std::vector<double> A(k * k, 0.0);
    g.assign(k, 0.0);
    s.assign(k, 0.0);
    for (size_t i = 0; i < k; ++i) {
        const std::vector<double>& Ji = J[at[i]];
        for (size_t t = 0; t < R0.size(); ++t)
            g[i] += Ji[t] * R0[t];
        for (size_t j = i; j < k; ++j) {
            const std::vector<double>& Jj = J[at[j]];
            double a = 0;
            for (size_t t = 0; t < R0.size(); ++t)
                a += Ji[t] * Jj[t];
            A[i * k + j] = A[j * k + i] = a;
        }
    }
    for (size_t i = 0; i < k; ++i)
        s[i] = A[i * k + i] > 0 ? 1 / std::sqrt(A[i * k + i]) : 0.0;
    for (size_t i = 0; i < k; ++i) {
        g[i] *= s[i];
        for (size_t j = 0; j < k; ++j)
            A[i * k + j] *= s[i] * s[j];
    }
    SymmetricEigen(A, k, L, V);
    double lmax = 0;
    for (const double l : L)
        lmax = std::max(lmax, l);
    return lmax;
}

// The Gauss-Newton step d of the residuals R0 with the columns J (the
// derivatives of the residuals by each parameter) over the parameters Use:
// the least-squares solution of J d = -R0, through the pseudo-inverse of the
// normal matrix (directions it cannot tell apart are left out). Damping > 0
// gives the Levenberg-Marquardt step instead: the normal matrix, scaled to a
// unit diagonal, with Damping added to that diagonal, so that the directions
// the residuals hardly tell apart are shortened first and the step turns
// towards the steepest descent. Returns the gain in chi-square the step
// predicts by the linear model of the residuals.
double GaussNewtonStep(const std::vector<std::vector<double>>& J, const std::vector<double>& R0,
                       const std::vector<bool>& Use, std::vector<double>& d, double Damping = 0)
{
    const size_t m = J.size();
    d.assign(m, 0.0);
    std::vector<size_t> at;
    for (size_t q = 0; q < m; ++q)
        if (Use[q])
            at.push_back(q);
    const size_t k = at.size();
    if (k == 0)
        return 0;
    std::vector<double> g, s, L, V;
    const double lmax = ScaledNormalEquations(J, R0, at, g, s, L, V);
    std::vector<double> y(k, 0.0);
    double gain = 0;
    for (size_t e = 0; e < k; ++e) {
        if (!(L[e] > 1e-12 * lmax))
            continue;
        double proj = 0;
        for (size_t i = 0; i < k; ++i)
            proj += V[i * k + e] * g[i];
        // |R0|^2 - |R0 + J d|^2 along this direction
        const double l = L[e] + Damping;
        gain += proj * proj * (L[e] + 2 * Damping) / (l * l);
        for (size_t i = 0; i < k; ++i)
            y[i] += V[i * k + e] * proj / l;
    }
    for (size_t i = 0; i < k; ++i)
        d[at[i]] = -s[i] * y[i];
    return gain;
}

TSimplex::TCheck TSimplex::CheckBest(TSimplexResult& res)
{
    const size_t n = FFree.size();
    FOnlyUnresolved = false;
    FValleyMoved = false;
    std::vector<double> x0 = Full(FBestX);
    if (FProfiled >= 0 && !FProblem.Profiled(x0))
        return TCheck::NoScale;
    // the parameters looked at: the free ones, then the profiled one
    std::vector<int32_t> params(FFree.begin(), FFree.end());
    if (FProfiled >= 0)
        params.push_back(FProfiled);
    const size_t m = params.size();
    if (m == 0)
        return TCheck::Skipped;
    // Steps of about one error: a fifth of the simplex's steps (which raise
    // the chi-square by up to 5 errors), a thousandth of a scale.
    std::vector<double> h(m, 0.0);
    for (size_t q = 0; q < m; ++q) {
        if (q < n)
            h[q] = (FD.size() == n && FD[q] > 0 ? FD[q] : FProblem.FirstStep(params[q], x0)) / 5;
        else
            h[q] = 1e-3 * std::fabs(x0[size_t(FProfiled)]);
        if (!(h[q] > 0))
            h[q] = FProblem.FirstStep(params[q], x0);
    }
    const double scale = Scale();
    std::vector<std::vector<double>> cols(m), plus(m);
    std::vector<double> R0;
    std::vector<double> norm(m, 0.0);
    // The residuals at x0 and along each parameter (Which: the parameters to
    // calculate, with x0 itself first when First).
    auto columns = [&](const std::vector<size_t>& Which, bool First) {
        std::vector<std::vector<double>> X;
        if (First)
            X.push_back(x0);
        for (const size_t q : Which) {
            std::vector<double> x = x0;
            const size_t ip = size_t(params[q]);
            x[ip] = x0[ip] + h[q];
            if (!FProblem.Refuses(x).empty()) {
                h[q] = -h[q];
                x[ip] = x0[ip] + h[q];
                if ((x[ip] < 0 && !FProblem.MayBeNegative(params[q])) || !FProblem.Refuses(x).empty())
                    h[q] = -h[q]; // neither side can be calculated: the column stays 0
                x[ip] = x0[ip] + h[q];
            }
            X.push_back(x);
        }
        std::vector<std::vector<double>> R;
        if (!ResidualsAt(X, R))
            return false;
        size_t j = 0;
        if (First)
            R0 = R[j++];
        for (const size_t q : Which) {
            const std::vector<double>& Rq = R[j++];
            plus[q] = Rq;
            cols[q].assign(R0.size(), 0.0);
            double s2 = 0;
            for (size_t t = 0; t < R0.size() && t < Rq.size(); ++t) {
                const double dr = Rq[t] - R0[t];
                s2 += dr * dr;
                cols[q][t] = dr / h[q];
            }
            norm[q] = s2;
        }
        return true;
    };
    std::vector<size_t> all(m);
    for (size_t q = 0; q < m; ++q)
        all[q] = q;
    if (!columns(all, true))
        return TCheck::Skipped;
    {
        bool aborted = false;
        std::string why = FProblem.Hopeless(x0, aborted);
        if (aborted)
            throw TAbortedFit{};
        if (!why.empty()) {
            res.Reason = std::move(why);
            return TCheck::Hopeless;
        }
    }
    // (asked while the residuals at x0 are the last calculated)
    const std::string noChangeFinding = FProblem.NoChangeFinding(x0);
    // A step that moves the residuals by less than this in all changes
    // nothing the chi-square can tell (its terms are in units of the
    // measurement's errors).
    const double tiny = 1e-12;
    // Steps that changed the chi-square by far more or far less than an error
    // are sized again once (a column of nothing is tried with a step a
    // hundred times longer before its parameter is said to change nothing).
    std::vector<size_t> again;
    for (size_t q = 0; q < m; ++q) {
        if (norm[q] > 100 * scale)
            h[q] *= 2 * std::sqrt(scale / norm[q]);
        else if (norm[q] < 1e-4 * scale)
            h[q] *= norm[q] > tiny ? std::min(100.0, std::sqrt(scale / norm[q])) : 100.0;
        else
            continue;
        again.push_back(q);
    }
    if (!again.empty() && !columns(again, false))
        return TCheck::Skipped;
    // A parameter that changes nothing here ends the fit once the others
    // are at their best: until then their steps are taken (its column of
    // zeros takes no part in them), since they may bring it back into play.
    res.NoChange.clear();
    for (size_t q = 0; q < m; ++q)
        if (!(norm[q] > tiny))
            res.NoChange.push_back(params[q]);
    const bool noChange = !res.NoChange.empty();
    auto atBest = [&](TCheck Otherwise) {
        if (!noChange)
            return Otherwise;
        res.Reason = noChangeFinding;
        return TCheck::NoChange;
    };
    // the simplex's next steps: about five errors
    for (size_t q = 0; q < n && FD.size() == n; ++q)
        if (norm[q] > tiny)
            FD[q] = 5 * std::fabs(h[q]) * std::sqrt(scale / norm[q]);

    // The Gauss-Newton step of the columns and the gain it predicts;
    // parameters that may not be negative and whose step would cross 0 from
    // within a step of it are held at that bound: the step takes them to 0
    // and the others to their best for that, and the gain counts both.
    std::vector<double> d;
    auto gaussNewton = [&](double Damping) {
        std::vector<bool> use(m, true);
        double g = 0;
        for (size_t round = 0; round <= m; ++round) {
            std::vector<double> R = R0;
            for (size_t q = 0; q < n; ++q)
                if (!use[q])
                    for (size_t t = 0; t < R.size() && t < cols[q].size(); ++t)
                        R[t] -= cols[q][t] * x0[size_t(params[q])];
            double toBound = 0;
            for (size_t t = 0; t < R.size(); ++t)
                toBound += R0[t] * R0[t] - R[t] * R[t];
            g = toBound + GaussNewtonStep(cols, R, use, d, Damping);
            for (size_t q = 0; q < n; ++q)
                if (!use[q])
                    d[q] = -x0[size_t(params[q])];
            bool held = false;
            for (size_t q = 0; q < n; ++q)
                if (use[q] && !FProblem.MayBeNegative(params[q]) && x0[size_t(params[q])] + d[q] < 0 &&
                    x0[size_t(params[q])] <= std::fabs(h[q])) {
                    use[q] = false;
                    held = true;
                }
            if (!held)
                break;
        }
        return g;
    };
    double gain = gaussNewton(0);
    FPredicted = gain;
    // Half the tolerance: the differences that give the gain are themselves
    // only so good, and a point confirmed here should pass any such check.
    const double tolerance = Tolerance();
    // A point is a minimum only where χ² falls along no line through it:
    // the gain the curvature predicts is measured in units of the reduced
    // chi-square there, which is vast far from the minimum (a start on the
    // slope of a plateau, where a layer's back edge just touches a region),
    // and a valley of parameters that act together hides its fall from the
    // steps of single parameters. So the lines along the principal axes of
    // the curvature (the single parameters where they act alone, their
    // combinations along a valley) are probed on both sides, by about an
    // error or a first step of each parameter, whichever is shorter. So is
    // the line of each parameter alone: where χ² has a kink along another
    // (a calibration whose channels are wider than the resolution, so that
    // a peak moves from channel to channel), every principal axis mixes
    // that one in and rises, while a single value's own line, which is none
    // of them, may fall. Its first step is the shortest of an error of that
    // value alone, its first step and the step to the minimum of its line
    // by the curvature: far from the minimum an error (in units of the
    // reduced chi-square there) reaches past that minimum, and the line
    // rises there although it falls by more than the tolerance before it.
    // A line along which χ² falls is followed with doubling steps while it
    // falls, up to sixteen probes' lengths. Where that lowers χ² by more
    // than the tolerance the point was no minimum, and the search goes on
    // from the lowest point found (a line that changes nothing leaves the
    // point as it is: a parameter that changes no term is told apart
    // before).
    auto descends = [&] {
        std::vector<size_t> at;
        for (size_t q = 0; q < n; ++q)
            if (norm[q] > tiny)
                at.push_back(q);
        if (at.empty())
            return false;
        const size_t k = at.size();
        std::vector<double> g, sc, L, V;
        const double lmax = ScaledNormalEquations(cols, R0, at, g, sc, L, V);
        const double yb = FBestY;
        const TPoint base = FBestX;
        const std::vector<double> full = Full(base);
        std::vector<TPoint> lines, probes;
        // the line of d through the point, probed on both sides (a line
        // probed already is not probed again)
        auto probe = [&](const TPoint& d) {
            for (const double side : {1.0, -1.0}) {
                TPoint line = d, v = base;
                for (size_t q = 0; q < n; ++q) {
                    line[q] *= side;
                    v[q] += line[q];
                }
                Clamp(v);
                if (v == base)
                    continue; // held at a bound on that side
                if (std::find(probes.begin(), probes.end(), v) != probes.end())
                    continue;
                lines.push_back(line);
                probes.push_back(v);
            }
        };
        for (size_t e = 0; e < k; ++e) {
            double proj = 0;
            for (size_t i = 0; i < k; ++i)
                proj += V[i * k + e] * g[i];
            double len = std::sqrt(scale / std::max(L[e], 1e-12 * lmax));
            for (size_t i = 0; i < k; ++i) {
                const double c = std::fabs(sc[i] * V[i * k + e]);
                const double first = FProblem.FirstStep(FFree[at[i]], full);
                if (c > 0 && first > 0)
                    len = std::min(len, first / c);
            }
            TPoint d(n, 0.0);
            for (size_t i = 0; i < k; ++i)
                d[at[i]] = (proj > 0 ? -len : len) * sc[i] * V[i * k + e];
            probe(d);
        }
        // each value alone (the others held), by an error of it alone, its
        // first step or the step to the lowest point of its line by the
        // curvature, whichever is shortest; the last predicts a gain of g^2
        // there, and a convex line falls by less than the slope times the
        // step: over sixteen such steps by less than 32 g^2, so a line whose
        // 32 g^2 lies within the tolerance is not probed (at a minimum none
        // is)
        for (size_t i = 0; i < k; ++i) {
            double len = std::sqrt(scale) * sc[i];
            const double first = FProblem.FirstStep(FFree[at[i]], full);
            if (first > 0)
                len = std::min(len, first);
            const double lowest = std::fabs(g[i]) * sc[i];
            if (lowest < len && !(32 * g[i] * g[i] > tolerance))
                continue;
            len = std::min(len, lowest);
            TPoint d(n, 0.0);
            d[at[i]] = g[i] > 0 ? -len : len;
            probe(d);
        }
        const std::vector<double> y = Values(probes, [](size_t, const std::vector<double>&) { return true; });
        // the lines that fell, the steepest first
        std::vector<size_t> fell;
        for (size_t j = 0; j < y.size(); ++j)
            if (y[j] < yb)
                fell.push_back(j);
        std::sort(fell.begin(), fell.end(), [&](size_t a, size_t b) { return y[a] < y[b]; });
        for (const size_t j : fell) {
            if (FBestY < yb - tolerance)
                break;
            TPoint last = probes[j];
            double ylast = y[j];
            for (int32_t doubling = 1; doubling <= 4; ++doubling) {
                const double t = std::ldexp(1.0, doubling);
                TPoint v = base;
                for (size_t q = 0; q < n; ++q)
                    v[q] += t * lines[j][q];
                Clamp(v);
                if (v == last)
                    break;
                const double yv = Value(v);
                if (!(yv < ylast))
                    break;
                last = v;
                ylast = yv;
            }
        }
        return FBestY < yb - tolerance;
    };
    // (whether the point is a result a fit may end at is judged where the
    // fit ends)
    auto confirmed = [&] { return descends() ? TCheck::Stepped : atBest(TCheck::Confirmed); };
    // A one-sided difference over a step of about an error holds half the
    // second derivative times the step: at a minimum where the residuals
    // are large (few counts a channel, a model that misses a signal) that
    // alone predicts a gain no step realises, and where the chi-square
    // changes within the step (a model far from the measurement, whose
    // errors and so steps are large) it can hide one. The derivatives are
    // taken again by central differences, whose error is of the next order,
    // before a point is confirmed or a gain is given up; false where no
    // parameter could be stepped back.
    bool central = false;
    auto centralDifferences = [&] {
        if (central)
            return false;
        central = true;
        std::vector<std::vector<double>> X{x0};
        std::vector<size_t> at;
        for (size_t q = 0; q < m; ++q) {
            std::vector<double> x = x0;
            const size_t ip = size_t(params[q]);
            x[ip] = x0[ip] - h[q];
            if ((x[ip] < 0 && !FProblem.MayBeNegative(params[q])) || !FProblem.Refuses(x).empty())
                continue; // the one-sided difference stays
            X.push_back(x);
            at.push_back(q);
        }
        std::vector<std::vector<double>> R;
        if (at.empty() || !ResidualsAt(X, R))
            return false;
        for (size_t j = 0; j < at.size(); ++j) {
            const size_t q = at[j];
            const std::vector<double>& Rm = R[j + 1];
            for (size_t t = 0; t < R0.size() && t < Rm.size() && t < plus[q].size(); ++t)
                cols[q][t] = (plus[q][t] - Rm[t]) / (2 * h[q]);
        }
        gain = gaussNewton(0);
        FPredicted = gain;
        return true;
    };
    if (!(gain > 0.5 * tolerance) && (!centralDifferences() || !(gain > 0.5 * tolerance)))
        return confirmed();
    // Along the step, as far as the bounds allow: the whole, a half, a
    // quarter, until one lowers the chi-square; true when one did.
    const double yb = FBestY;
    auto stepAlong = [&] {
        double tmax = 1;
        for (size_t q = 0; q < n; ++q)
            if (!FProblem.MayBeNegative(params[q]) && d[q] < 0 && FBestX[q] + d[q] < 0)
                tmax = std::min(tmax, FBestX[q] / -d[q]);
        std::vector<TPoint> trial;
        for (const double t : {1.0, 0.5, 0.25}) {
            TPoint v = FBestX;
            for (size_t q = 0; q < n; ++q)
                v[q] += t * tmax * d[q];
            Clamp(v);
            trial.push_back(v);
        }
        Values(trial, [&](size_t j, const std::vector<double>& y) { return j == 0 || !(y[j - 1] < yb); });
        return FBestY < yb;
    };
    if (stepAlong())
        return TCheck::Stepped;
    // A gain within the tolerance, or below a hundredth of an error, that no
    // step realises lies within what the check's differences resolve.
    auto resolved = [&] { return gain > tolerance && gain > 0.01 * scale; };
    if (!resolved())
        return confirmed();
    if (centralDifferences()) {
        if (!resolved())
            return confirmed();
        if (stepAlong())
            return TCheck::Stepped;
    }
    // Where the chi-square curves away from the linear model of the
    // residuals within the step (parameters that act nearly only together,
    // such as particles*sr and a thin layer's amount, along a curved
    // valley), the step overshoots whatever its length. Damped steps keep to
    // where that model holds: each damping shortens the step and lowers the
    // gain it predicts, until one realises its gain or the gain left lies
    // within the tolerance.
    const double predicted = gain;
    const std::vector<double> step = d;
    bool dampedResolved = true;
    for (const double damping : {1e-3, 1e-2, 0.1, 1.0, 10.0, 100.0}) {
        gain = gaussNewton(damping);
        if (damping == 1e-3)
            dampedResolved = resolved();
        if (!resolved())
            break;
        // (a gain within the tolerance is kept, and the fresh simplex
        // goes on from it)
        if (stepAlong()) {
            if (FBestY < yb - tolerance)
                return TCheck::Stepped;
            break;
        }
    }
    FPredicted = predicted;
    if (noChange)
        return atBest(TCheck::NoStep);
    // What of the predicted gain lies along a valley that curves: a small
    // fraction t of the step, then the damped step back into the valley
    // from there (twice, by the derivatives at the point), realises about
    // (2t - t^2) times the gain of the whole way along the valley, where the
    // quadratic model holds along it; where the prediction rests on
    // differences the residuals do not resolve, it realises next to
    // nothing.
    {
        const std::vector<double> fractions = {1.0 / 16, 1.0 / 64};
        std::vector<std::vector<double>> X;
        std::vector<double> t;
        auto inside = [&](const std::vector<double>& x) {
            for (size_t q = 0; q < m; ++q)
                if (x[size_t(params[q])] < 0 && !FProblem.MayBeNegative(params[q]))
                    return false;
            return FProblem.Refuses(x).empty();
        };
        for (const double f : fractions) {
            std::vector<double> x = x0;
            for (size_t q = 0; q < m; ++q)
                x[size_t(params[q])] += f * step[q];
            if (inside(x)) {
                X.push_back(x);
                t.push_back(f);
            }
        }
        const std::vector<bool> use(m, true);
        for (int32_t back = 0; back < 2 && !X.empty(); ++back) {
            std::vector<std::vector<double>> R;
            if (!ResidualsAt(X, R)) {
                X.clear();
                break;
            }
            std::vector<std::vector<double>> kept;
            std::vector<double> keptT;
            for (size_t j = 0; j < X.size(); ++j) {
                std::vector<double> delta;
                GaussNewtonStep(cols, R[j], use, delta, 1e-3);
                std::vector<double> x = X[j];
                for (size_t q = 0; q < m; ++q)
                    x[size_t(params[q])] += delta[q];
                if (inside(x)) {
                    kept.push_back(x);
                    keptT.push_back(t[j]);
                }
            }
            X = kept;
            t = keptT;
        }
        std::vector<TPoint> points;
        for (const std::vector<double>& x : X) {
            TPoint v(n);
            for (size_t q = 0; q < n; ++q)
                v[q] = x[size_t(params[q])];
            points.push_back(v);
        }
        const std::vector<double> y = Values(points, [](size_t, const std::vector<double>&) { return true; });
        gain = 0;
        for (size_t j = 0; j < y.size(); ++j)
            if (y[j] < yb)
                gain = std::max(gain, (yb - y[j]) / (2 * t[j] - t[j] * t[j]));
        FOnlyUnresolved = !dampedResolved && !resolved();
        FValleyMoved = FBestY < yb;
        if (FBestY < yb - tolerance)
            return TCheck::Stepped;
        // (such a point may end the fit converged: no line through it may
        // fall)
        if (FOnlyUnresolved && !noChange && descends())
            return TCheck::Stepped;
    }
    // the fresh simplex that follows spans the principal axes of the
    // curvature, each of about five errors, pointing downhill
    {
        std::vector<size_t> at(n);
        for (size_t q = 0; q < n; ++q)
            at[q] = q;
        std::vector<double> g, sc, L, V;
        const double lmax = ScaledNormalEquations(cols, R0, at, g, sc, L, V);
        FAxes.assign(n, TPoint(n, 0.0));
        for (size_t e = 0; e < n; ++e) {
            const double u = 5 * std::sqrt(scale / std::max(L[e], 1e-8 * lmax));
            double proj = 0;
            for (size_t i = 0; i < n; ++i)
                proj += V[i * n + e] * g[i];
            for (size_t i = 0; i < n; ++i)
                FAxes[e][i] = (proj > 0 ? -u : u) * sc[i] * V[i * n + e];
        }
    }
    return TCheck::NoStep;
}

TSimplex::TCheck TSimplex::Settle(TSimplexResult& res, bool AtLimit)
{
    for (int32_t extra = 0;; ++extra) {
        if (AtLimit ? extra >= 2 : FIterations >= FMaxIterations)
            return TCheck::Limit;
        if (!AtLimit) {
            ++FIterations;
            FProblem.ShowStatus("Fitting step " + std::to_string(FIterations) + "...");
        }
        const TCheck c = CheckBest(res);
        if (c == TCheck::Skipped && !AtLimit)
            --FIterations; // nothing was looked at
        if (c != TCheck::Stepped)
            return c;
    }
}

TSimplexResult TSimplex::Run()
{
    TSimplexResult res;
    const int32_t NAll = FProblem.NumParameters();
    FProfiled = FProblem.Profile(true, FHeld);
    for (int32_t p = 0; p < NAll; ++p)
        if (p != FHeld && p != FProfiled)
            FFree.push_back(p);
    const size_t n = FFree.size();

    // The cause of an ending that is no minimum, for the result.
    auto names = [&](const std::vector<int32_t>& ps) {
        std::string t;
        for (size_t i = 0; i < ps.size(); ++i)
            t += (i == 0 ? "" : i + 1 == ps.size() ? " and " : ", ") + FProblem.ParameterName(ps[i]);
        return t;
    };
    auto ending = [&](TCheck c) {
        switch (c) {
        case TCheck::Confirmed:
        case TCheck::Skipped: res.End = TFitEnd::Converged; break;
        case TCheck::NoChange:
            // what the point showed about it, where it showed anything
            res.End = TFitEnd::NoChange;
            res.Reason = names(res.NoChange) + (res.NoChange.size() == 1 ? " does" : " do") +
                         " not change χ² in the fit regions" + (res.Reason.empty() ? "" : ": " + res.Reason);
            break;
        case TCheck::NoScale:
            res.End = TFitEnd::NoChange;
            res.NoChange = {FProfiled};
            res.Reason = FProblem.ParameterName(FProfiled) +
                         " has no positive best value: the calculated signal does not match the measured counts in "
                         "the fit regions - check the energy calibration, the regions and the start values";
            break;
        case TCheck::Hopeless: res.End = TFitEnd::Implausible; break;
        case TCheck::NoStep:
            res.End = TFitEnd::Unconfirmed;
            res.Reason = "χ² did not fall along the step its curvature predicts (a gain of " +
                         std::to_string(FPredicted) + "): the minimum is not confirmed";
            break;
        case TCheck::Stepped:
        case TCheck::Limit: res.End = TFitEnd::IterationLimit; break;
        }
    };

    try {
        FProblem.ShowStatus("Fitting step 0...");
        // the start as given is a result the fit may return
        FBase = FOptions.Start ? *FOptions.Start : FProblem.Values();
        TPoint start(n);
        for (size_t k = 0; k < n; ++k)
            start[k] = FBase[size_t(FFree[k])];
        Clamp(start);
        // a start the model cannot take ends the fit at once
        if (std::string why = FProblem.Refuses(Full(start)); !why.empty()) {
            FProblem.Profile(false, FHeld);
            res.End = TFitEnd::Refused;
            res.Reason = why;
            res.x = FBase;
            res.Evaluations = FEvaluations;
            return res;
        }
        const double y0 = Value(start);
        bool aborted = false;
        const bool done = FProblem.PrepareStart(FHeld, aborted);
        if (aborted)
            throw TAbortedFit{};
        const std::vector<double> prepared = FProblem.Values();
        if (done) {
            FProblem.Profile(false, FHeld);
            res.x = prepared;
            res.Prepared = true;
            res.Moved = prepared != FBase;
            res.Evaluations = FEvaluations;
            return res;
        }
        TPoint c(n);
        for (size_t k = 0; k < n; ++k)
            c[k] = prepared[size_t(FFree[k])];
        Clamp(c);
        double yc = c == start ? y0 : Value(c);
        if (n == 0) {
            // only the profiled parameter: its best value is the result
            ending(CheckBest(res));
        } else {
            if (!(yc <= y0)) {
                c = start;
                yc = y0;
            }
            FD.assign(n, 0.0);
            const std::vector<double> full = Full(c);
            for (size_t k = 0; k < n; ++k) {
                const size_t ip = size_t(FFree[k]);
                FD[k] = FOptions.Steps && ip < FOptions.Steps->size() && (*FOptions.Steps)[ip] > 0
                            ? (*FOptions.Steps)[ip]
                            : FProblem.FirstStep(FFree[k], full);
            }
            // The first steps are halved only where they more than double
            // the chi-square of a start far from the minimum: the simplex
            // then spans the way to it.
            Build(c, yc, std::max(kMaxStepRise * Scale(), yc));
            res.End = TFitEnd::IterationLimit;
            bool afterNoStep = false;
            for (bool first = true;; first = false) {
                const double before = FBestY;
                if (!first) {
                    // a fresh simplex around the best point, of steps that
                    // raise the chi-square by at most 5 errors
                    const TPoint center = FBestX;
                    Build(center, FBestY, kMaxStepRise * Scale());
                }
                if (Collapse() == TStop::Limit) {
                    // what the curvature offers is taken at the limit too
                    const TCheck check = Settle(res, true);
                    ending(check == TCheck::NoStep || check == TCheck::Skipped ? TCheck::Limit : check);
                    break;
                }
                const TCheck check = Settle(res, false);
                if (check == TCheck::Skipped) {
                    if (!first && !(before - FBestY > Tolerance())) {
                        res.End = TFitEnd::Converged;
                        break;
                    }
                    continue;
                }
                if (check == TCheck::NoStep) {
                    // A fresh simplex along the principal axes of the
                    // curvature follows a valley the steps of the check
                    // left. Where such a simplex gains no more than the
                    // tolerance, and the check found only gains within it
                    // but along directions the residuals do not resolve,
                    // the point is the minimum; where following a valley
                    // still lowered the chi-square, the fit goes on along
                    // it; else the minimum is not confirmed.
                    if (afterNoStep && !(before - FBestY > Tolerance())) {
                        if (FOnlyUnresolved) {
                            res.End = TFitEnd::Converged;
                            break;
                        }
                        if (!FValleyMoved) {
                            ending(check);
                            break;
                        }
                    }
                    afterNoStep = true;
                    continue;
                }
                ending(check);
                break;
            }
        }
        // the best point evaluated is the result, applied to the model
        if (!FHaveBest)
            throw std::logic_error("the fit has no point to return");
        res.x = Full(FBestX);
        if (FProfiled >= 0)
            FProblem.Profiled(res.x);
        FProblem.Profile(false, FHeld);
        res.Moved = res.x != FBase;
        bool aborted2 = false;
        res.Chi2 = FProblem.Chi2(res.x, aborted2);
        ++FEvaluations;
        if (aborted2)
            throw TAbortedFit{};
        if (!std::isfinite(res.Chi2))
            throw TNonFiniteFit{res.x, res.Chi2};
        // A minimum is a result only where the problem finds the point one
        // (judged by the point alone, however the fit came there).
        if (res.End == TFitEnd::Converged) {
            bool aborted3 = false;
            std::string why = FProblem.EndFinding(res.x, aborted3);
            if (aborted3)
                throw TAbortedFit{};
            if (!why.empty()) {
                res.End = TFitEnd::Implausible;
                res.Reason = std::move(why);
            }
        }
    } catch (const TAbortedFit&) {
        FProblem.Profile(false, FHeld);
        res.End = TFitEnd::Aborted;
        res.Chi2 = std::numeric_limits<double>::quiet_NaN();
    } catch (const TNonFiniteFit& e) {
        FProblem.Profile(false, FHeld);
        res.End = TFitEnd::NonFinite;
        res.x = e.x;
        res.Chi2 = e.Chi2;
    }
    res.Iterations = FIterations;
    res.Evaluations = FEvaluations;
    return res;
}

// The scans of ParameterErrors' first part for all parameters at once: each
// round evaluates, for every scan still open, the next points it would
// calculate one by one (as many as the threads allow), and each scan takes
// its points in order up to the one that ends its stage, as the one-by-one
// scan does; the points after it are dropped. The results are the same.
// False when a calculation was aborted.
bool ScanEachParameterTogether(TFitProblem& Problem, const std::vector<double>& M, double Chi2M,
                               std::vector<double>& Errors, std::vector<TErrorWhy>& Why, std::vector<double>& Ends)
{
    struct TScan {
        size_t p;
        bool walking = false; // false: the step is cut until it changes chi2 by less than 1
        bool open = true;
        int32_t count = 0;    // cuts or walking steps so far
        double C = 0;
        std::vector<double> T;
    };
    std::vector<TScan> scans;
    for (size_t p = 0; p < M.size(); ++p)
        scans.push_back({p, false, true, 0, 1.5 * Problem.FirstStep(int32_t(p), M), M});

    const int32_t threads = std::max(Problem.Parallel(), 1);
    for (;;) {
        int32_t open = 0;
        for (const TScan& s : scans)
            open += s.open ? 1 : 0;
        if (open == 0)
            return true;
        const int32_t ahead = std::max(threads / open, 1);
        std::vector<std::vector<double>> X;
        std::vector<std::pair<size_t, size_t>> range(scans.size()); // first point and count per scan
        for (size_t k = 0; k < scans.size(); ++k) {
            const TScan& s = scans[k];
            range[k] = {X.size(), 0};
            if (!s.open)
                continue;
            std::vector<double> T = s.T;
            double C = s.C;
            const int32_t limit = s.walking ? 10 : 20;
            for (int32_t n = s.count; n < limit && int32_t(range[k].second) < ahead; ++n) {
                if (s.walking) {
                    T[s.p] += C;
                } else {
                    C /= 3;
                    T[s.p] = M[s.p] + C;
                }
                X.push_back(T);
                ++range[k].second;
            }
        }
        Problem.ShowStatus("Calculating fit errors...");
        bool aborted = false;
        const std::vector<double> y = Problem.Chi2Many(X, aborted);
        if (aborted || y.size() != X.size()) {
            for (const TScan& s : scans)
                if (s.open)
                    Why[s.p] = TErrorWhy::Aborted;
            return false;
        }
        for (size_t k = 0; k < scans.size(); ++k) {
            TScan& s = scans[k];
            for (size_t j = range[k].first; s.open && j < range[k].first + range[k].second; ++j) {
                ++s.count;
                if (!s.walking) {
                    s.C /= 3;
                    s.T[s.p] = M[s.p] + s.C;
                    if (std::fabs(y[j] - Chi2M) < 1) {
                        s.walking = true;
                        s.count = 0;
                        break; // the walk starts from here in the next round
                    }
                    if (s.count >= 20) {
                        s.open = false;
                        Why[s.p] = TErrorWhy::TooSteep;
                    }
                } else {
                    s.T[s.p] += s.C;
                    if (y[j] - Chi2M >= 1) {
                        Errors[s.p] = std::fabs(s.T[s.p] - M[s.p]) / std::sqrt(y[j] - Chi2M);
                        Why[s.p] = TErrorWhy::Determined;
                        Ends[s.p] = s.T[s.p];
                        s.open = false;
                    } else if (s.count >= 10) {
                        s.open = false;
                        Why[s.p] = Problem.FirstStep(int32_t(s.p), M) == 0 ? TErrorWhy::ZeroValue : TErrorWhy::NoRise;
                    }
                }
            }
        }
    }
}

} // namespace

std::string ErrorWhyText(TErrorWhy Why)
{
    switch (Why) {
    case TErrorWhy::Determined: return std::string();
    case TErrorWhy::NotConverged: return "fit did not converge";
    case TErrorWhy::ZeroValue: return "the value is 0: no step to scan with";
    case TErrorWhy::TooSteep: return "χ² changed by 1 or more at the smallest step";
    case TErrorWhy::NoRise: return "χ² did not rise by 1 within the steps";
    case TErrorWhy::RefitFailed: return "re-fit failed";
    case TErrorWhy::Aborted: return "error estimate aborted";
    }
    return std::string();
}

TSimplexResult RunSimplex(TFitProblem& Problem, int32_t Held, int32_t MaxIterations, double MaxError,
                          const TSimplexOptions& Options)
{
    return TSimplex(Problem, Held, MaxIterations, MaxError, Options).Run();
}

TErrorResult ParameterErrors(TFitProblem& Problem, const std::vector<double>& M, double Chi2M, int32_t MaxIterations,
                             double MaxError)
{
    const int32_t N = Problem.NumParameters();
    // every parameter is scanned as it is, none set by the problem
    Problem.Profile(false, -1);
    TErrorResult res;
    res.Errors.assign(size_t(N), -1.0);
    res.Why.assign(size_t(N), TErrorWhy::NoRise);
    std::vector<double> ends = M; // where each parameter's own scan ended

    auto chi2 = [&](const std::vector<double>& x, bool& aborted) {
        Problem.ShowStatus("Calculating fit errors...");
        aborted = false;
        return Problem.Chi2(x, aborted);
    };

    // 1. each parameter alone; side by side when several chi-squares are
    // calculated at once
    const bool together = Problem.Parallel() > 1;
    if (together && !ScanEachParameterTogether(Problem, M, Chi2M, res.Errors, res.Why, ends)) {
        res.Aborted = true;
        return res;
    }
    for (int32_t p = 0; !together && p < N; ++p) {
        const size_t ip = size_t(p);
        std::vector<double> T = M;
        double C = 1.5 * Problem.FirstStep(p, M);
        bool aborted = false, small = false;
        double y = Chi2M;
        for (int32_t div = 0; div < 20 && !aborted; ++div) {
            C /= 3;
            T[ip] = M[ip] + C;
            y = chi2(T, aborted);
            if (!aborted && std::fabs(y - Chi2M) < 1) {
                small = true;
                break;
            }
        }
        if (aborted) {
            res.Why[ip] = TErrorWhy::Aborted;
            res.Aborted = true;
            return res;
        }
        if (!small) {
            res.Why[ip] = TErrorWhy::TooSteep;
            continue;
        }
        bool rose = false;
        for (int32_t calc = 1; calc <= 10 && !aborted; ++calc) {
            T[ip] += C;
            y = chi2(T, aborted);
            if (!aborted && y - Chi2M >= 1) {
                rose = true;
                break;
            }
        }
        if (aborted) {
            res.Why[ip] = TErrorWhy::Aborted;
            res.Aborted = true;
            return res;
        }
        if (!rose) {
            res.Why[ip] = Problem.FirstStep(p, M) == 0 ? TErrorWhy::ZeroValue : TErrorWhy::NoRise;
            continue;
        }
        res.Errors[ip] = std::fabs(T[ip] - M[ip]) / std::sqrt(y - Chi2M);
        res.Why[ip] = TErrorWhy::Determined;
        ends[ip] = T[ip];
    }

    // 2. each parameter with the others fitted again
    if (N > 1) {
        const std::vector<double> first = res.Errors;
        const int32_t refitIterations = std::max(MaxIterations, 200);
        for (int32_t p = 0; p < N; ++p) {
            const size_t ip = size_t(p);
            if (first[ip] < 0)
                continue;
            std::vector<double> T = M;
            T[ip] = ends[ip];
            const double D = 3 * first[ip];
            TErrorWhy why = TErrorWhy::NoRise;
            double rise = 0;
            for (int32_t round = 1; round <= 20; ++round) {
                T[ip] += D;
                Problem.ShowStatus("Calculating fit errors...");
                TSimplexOptions refit;
                refit.Steps = &first;
                refit.Start = &T;
                refit.Chi2Tolerance = ConvergenceTolerance(MaxError, 1);
                const TSimplexResult r = RunSimplex(Problem, p, refitIterations, MaxError, refit);
                if (r.End == TFitEnd::Aborted) {
                    res.Why[ip] = TErrorWhy::Aborted;
                    res.Aborted = true;
                    return res;
                }
                if (r.End != TFitEnd::Converged || !std::isfinite(r.Chi2)) {
                    why = TErrorWhy::RefitFailed;
                    break;
                }
                T = r.x;
                rise = r.Chi2 - Chi2M;
                if (rise >= 1) {
                    why = TErrorWhy::Determined;
                    break;
                }
            }
            res.Errors[ip] = why == TErrorWhy::Determined ? std::fabs(T[ip] - M[ip]) / std::sqrt(rise) : -1.0;
            res.Why[ip] = why;
        }
    }

    bool aborted = false;
    res.Chi2M = chi2(M, aborted);
    res.Aborted = aborted;
    return res;
}

double QualityOfFit(double Chi2, int32_t Nu)
{
    if (Nu <= 0 || !(Chi2 >= 0) || !std::isfinite(Chi2))
        return std::numeric_limits<double>::quiet_NaN();
    return Gamma::gammq(0.5 * Nu, 0.5 * Chi2);
}

} // namespace Simfit
