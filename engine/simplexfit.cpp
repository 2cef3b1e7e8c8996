#include "engine/simplexfit.h"

#include "foundation/gammafunction.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Simfit {

TFitProblem::~TFitProblem() = default;

bool TFitProblem::MayBeNegative(int32_t) const { return false; }

double TFitProblem::FirstStep(int32_t, double Value, double MaxError) const { return MaxError * 10 * Value; }

bool TFitProblem::PrepareStart(int32_t, bool&) { return false; }

void TFitProblem::ShowStatus(const std::string&) {}

int32_t TFitProblem::Parallel() const { return 1; }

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

namespace {

// Largest rise of the chi-square over a restarted simplex's first steps.
constexpr double kMaxStepRise = 25;

// Thrown inside the simplex when a calculation was aborted.
struct TAbortedFit {};

class TSimplex {
public:
    TSimplex(TFitProblem& P, int32_t Held, const TSimplexOptions& Options)
        : FProblem(P), FHeld(Held), FSteps(Options.Steps), FChi2Tolerance(Options.Chi2Tolerance)
    {}

    // One simplex from the model's present values; Restart: a simplex built
    // again around a converged point (the start is not prepared again).
    TSimplexResult Run(int32_t MaxIterations, double MaxError, bool Restart);

private:
    using TPoint = std::vector<double>; // the free parameters only

    // The full parameter vector of a point of free parameters.
    std::vector<double> Full(const TPoint& v) const
    {
        std::vector<double> x = FBase;
        for (size_t k = 0; k < FFree.size(); ++k)
            x[size_t(FFree[k])] = v[k];
        return x;
    }
    // Clamps forbidden negative values to 0; the flag tells about this point only.
    void Check(TPoint& v)
    {
        FOutOfBounds = false;
        for (size_t k = 0; k < FFree.size(); ++k)
            if (v[k] < 0 && !FProblem.MayBeNegative(FFree[k])) {
                v[k] = 0;
                FOutOfBounds = true;
            }
    }
    double Chi2(const TPoint& v)
    {
        bool aborted = false;
        const double y = FProblem.Chi2(Full(v), aborted);
        ++FEvaluations;
        if (aborted)
            throw TAbortedFit{};
        return y;
    }
    // The chi-squares of several points at once (counted as evaluations).
    std::vector<double> Chi2All(const std::vector<TPoint>& vs)
    {
        std::vector<std::vector<double>> X;
        for (const TPoint& v : vs)
            X.push_back(Full(v));
        bool aborted = false;
        std::vector<double> y = FProblem.Chi2Many(X, aborted);
        FEvaluations += int32_t(y.size());
        if (aborted || y.size() != vs.size())
            throw TAbortedFit{};
        return y;
    }
    bool Together() const { return FProblem.Parallel() > 1; }
    void Order()
    {
        for (size_t k = 0; k < FV.size(); ++k) {
            if (FY[k] < FY[FBest])
                FBest = k;
            if (FY[k] > FY[FWorst])
                FWorst = k;
        }
    }

    TFitProblem& FProblem;
    int32_t FHeld;
    const std::vector<double>* FSteps;
    double FChi2Tolerance;
    std::vector<int32_t> FFree;
    std::vector<double> FBase;
    std::vector<TPoint> FV;
    std::vector<double> FY;
    size_t FBest = 0, FWorst = 0;
    bool FOutOfBounds = false;
    int32_t FEvaluations = 0;
};

TSimplexResult TSimplex::Run(int32_t MaxIterations, double MaxError, bool Restart)
{
    TSimplexResult res;
    const int32_t NAll = FProblem.NumParameters();
    for (int32_t p = 0; p < NAll; ++p)
        if (p != FHeld)
            FFree.push_back(p);
    const size_t n = FFree.size();
    const int32_t maxIter = std::max(MaxIterations, 1);

    try {
        FProblem.ShowStatus("Fitting step 0...");
        bool aborted = false;
        const bool done = !Restart && FProblem.PrepareStart(FHeld, aborted);
        if (aborted)
            throw TAbortedFit{};
        FBase = FProblem.Values();
        if (done || n == 0) {
            res.x = FBase;
            if (n == 0)
                res.Chi2 = Chi2(TPoint{});
            res.Evaluations = FEvaluations;
            return res;
        }

        TPoint v0(n), D(n);
        for (size_t k = 0; k < n; ++k) {
            v0[k] = FBase[size_t(FFree[k])];
            D[k] = FProblem.FirstStep(FFree[k], v0[k], MaxError);
            if (FSteps && size_t(FFree[k]) < FSteps->size() && (*FSteps)[size_t(FFree[k])] > 0)
                D[k] = (*FSteps)[size_t(FFree[k])];
        }
        Check(v0);
        FV.assign(1, v0);
        // the centre's chi-square first, to cut the steps
        const bool together = Together();
        FY.assign(1, Chi2(v0));
        {
            // A first step that more than doubles the chi-square of the start
            // (10 % of a calibration slope moves the far end of the spectrum by
            // tens of channels) is halved until it does not, at most 20 times:
            // the simplex would spend its first iterations contracting that
            // vertex and then search badly shaped. Around a converged point the
            // steps are cut to the width of the valley: a step that raises the
            // chi-square by more than kMaxStepRise is halved (at most 20
            // times) or, with a wider tolerance, by more than 10 tolerances, so
            // that the new simplex neither shrinks onto the point at once nor
            // counts as converged on a slope.
            const double tolerance = FChi2Tolerance > 0 ? FChi2Tolerance : Chi2Tolerance(FY[0], MaxError);
            const double maxRise = std::max(kMaxStepRise, Restart ? 10 * tolerance : FY[0]);
            for (size_t k = 0; k < n; ++k)
                for (int32_t h = 0; h < 20 && D[k] != 0; ++h) {
                    TPoint v = v0;
                    v[k] += D[k];
                    Check(v);
                    if (FOutOfBounds || !(Chi2(v) - FY[0] > maxRise))
                        break;
                    D[k] *= 0.5;
                }
            FOutOfBounds = false;
        }

        // regular simplex around the start
        const double dn = double(n);
        for (size_t k = 1; k <= n; ++k) {
            TPoint v = v0;
            for (size_t p = 0; p < n; ++p) {
                const double P = D[p] * (std::sqrt(dn + 1) + dn - 1) / (dn * 1.41421356);
                const double Q = D[p] * (std::sqrt(dn + 1) - 1) / (dn * 1.41421356);
                v[p] = v0[p] + (p == k - 1 ? P : Q);
            }
            Check(v);
            FV.push_back(v);
            FY.push_back(together ? 0.0 : Chi2(v));
        }
        if (together) {
            const std::vector<double> y = Chi2All(std::vector<TPoint>(FV.begin() + 1, FV.end()));
            std::copy(y.begin(), y.end(), FY.begin() + 1);
        }
        FBest = FWorst = 0;
        Order();

        std::vector<double> d(n, 0.0);
        bool converged = false;
        int32_t i = 0;
        for (;;) {
            ++i;
            FProblem.ShowStatus("Fitting step " + std::to_string(i) + "...");
            TPoint C(n, 0.0);
            for (size_t k = 0; k < FV.size(); ++k)
                if (k != FWorst)
                    for (size_t p = 0; p < n; ++p)
                        C[p] += FV[k][p];
            for (size_t p = 0; p < n; ++p)
                C[p] /= dn;

            TPoint& W = FV[FWorst];
            const double yBest = FY[FBest];
            TPoint R(n);
            for (size_t p = 0; p < n; ++p)
                R[p] = 2 * C[p] - W[p];
            Check(R);
            if (Together()) {
                // reflection, expansion and contraction at once; then the rule
                const bool outR = FOutOfBounds;
                TPoint X(n), K(n);
                for (size_t p = 0; p < n; ++p) {
                    X[p] = 1.5 * R[p] - 0.5 * C[p];
                    K[p] = 0.5 * W[p] + 0.5 * C[p];
                }
                Check(X);
                const bool outX = FOutOfBounds;
                Check(K);
                const bool outK = FOutOfBounds;
                const std::vector<double> y = Chi2All({R, X, K});
                if (y[0] <= yBest) {
                    W = R;
                    FY[FWorst] = y[0];
                    FOutOfBounds = outX;
                    if (y[1] <= yBest) {
                        W = X;
                        FY[FWorst] = y[1];
                    }
                } else if (y[0] <= FY[FWorst]) {
                    W = R;
                    FY[FWorst] = y[0];
                    FOutOfBounds = outR;
                } else if (y[2] <= FY[FWorst]) {
                    W = K;
                    FY[FWorst] = y[2];
                    FOutOfBounds = outK;
                } else {
                    const TPoint best = FV[FBest];
                    for (size_t k = 0; k < FV.size(); ++k) {
                        for (size_t p = 0; p < n; ++p)
                            FV[k][p] = (FV[k][p] + best[p]) * 0.5;
                        Check(FV[k]);
                    }
                    FY = Chi2All(FV);
                }
            } else {
                const double yR = Chi2(R);
                if (yR <= yBest) {
                    W = R;
                    FY[FWorst] = yR;
                    TPoint X(n);
                    for (size_t p = 0; p < n; ++p)
                        X[p] = 1.5 * W[p] - 0.5 * C[p];
                    Check(X);
                    const double yX = Chi2(X);
                    if (yX <= yBest) {
                        W = X;
                        FY[FWorst] = yX;
                    }
                } else if (yR <= FY[FWorst]) {
                    W = R;
                    FY[FWorst] = yR;
                } else {
                    TPoint K(n);
                    for (size_t p = 0; p < n; ++p)
                        K[p] = 0.5 * W[p] + 0.5 * C[p];
                    Check(K);
                    const double yK = Chi2(K);
                    if (yK <= FY[FWorst]) {
                        W = K;
                        FY[FWorst] = yK;
                    } else {
                        const TPoint best = FV[FBest];
                        for (size_t k = 0; k < FV.size(); ++k) {
                            for (size_t p = 0; p < n; ++p)
                                FV[k][p] = (FV[k][p] + best[p]) * 0.5;
                            Check(FV[k]);
                            FY[k] = Chi2(FV[k]);
                        }
                    }
                }
            }
            Order();

            // The first simplex ends when its parameters agree; the chi-squares
            // of its vertices must agree as well only in a simplex built again
            // around its point (RunSimplex), whose steps fit the valley.
            converged = !Restart || FY[FWorst] - FY[FBest] <=
                                        (FChi2Tolerance > 0 ? FChi2Tolerance : Chi2Tolerance(FY[FBest], MaxError));
            for (size_t p = 0; p < n; ++p) {
                const double xw = FV[FWorst][p];
                if (xw != 0)
                    d[p] = std::fabs((xw - FV[FBest][p]) / xw);
                if (!(d[p] <= MaxError))
                    converged = false;
            }
            if (converged || i >= maxIter || FOutOfBounds)
                break;
        }
        res.Iterations = i;
        res.End = converged ? TFitEnd::Converged : TFitEnd::IterationLimit;
        if (FOutOfBounds) {
            res.End = TFitEnd::OutOfBounds;
            res.x = Full(FV[FBest]);
            res.Evaluations = FEvaluations;
            return res;
        }

        TPoint M(n, 0.0);
        for (const TPoint& v : FV)
            for (size_t p = 0; p < n; ++p)
                M[p] += v[p];
        for (size_t p = 0; p < n; ++p)
            M[p] /= dn + 1;
        Check(M);
        res.x = Full(M);
        res.Chi2 = Chi2(M);
        // The mean of the vertices may lie higher than the best of them (a
        // simplex stretched along a curved valley): then the best vertex is
        // the result, applied to the model again.
        if (FOutOfBounds || !(res.Chi2 <= FY[FBest])) {
            FOutOfBounds = false;
            const TPoint best = FV[FBest];
            res.x = Full(best);
            res.Chi2 = Chi2(best);
        }
    } catch (const TAbortedFit&) {
        res.End = TFitEnd::Aborted;
        res.Chi2 = std::numeric_limits<double>::quiet_NaN();
    }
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
        scans.push_back({p, false, true, 0, 0.15 * M[p], M});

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
                        Why[s.p] = M[s.p] == 0 ? TErrorWhy::ZeroValue : TErrorWhy::NoRise;
                    }
                }
            }
        }
    }
}

} // namespace

double Chi2Tolerance(double Chi2, double MaxError) { return std::fabs(MaxError) * std::max(std::fabs(Chi2), 1.0); }

double ErrorChi2Tolerance(double Chi2, double MaxError) { return std::min(Chi2Tolerance(Chi2, MaxError), 0.1); }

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
    // A simplex that has shrunk onto a point may still lie on a slope (it
    // collapses in a narrow valley): it is built again around the converged
    // point for as long as that still lowers the chi-square by more than
    // Chi2Tolerance, within MaxIterations iterations in all. When the
    // iterations run out first, the fit has not converged.
    const int32_t maxIter = std::max(MaxIterations, 1);
    TSimplexResult res = TSimplex(Problem, Held, Options).Run(maxIter, MaxError, Options.Refine);
    for (;;) {
        if (res.End != TFitEnd::Converged || !std::isfinite(res.Chi2) || res.Iterations == 0)
            break;
        if (res.Iterations >= maxIter) {
            res.End = TFitEnd::IterationLimit;
            break;
        }
        TSimplexResult next = TSimplex(Problem, Held, Options).Run(maxIter - res.Iterations, MaxError, true);
        next.Iterations += res.Iterations;
        next.Evaluations += res.Evaluations;
        if (next.End == TFitEnd::Converged && next.Chi2 > res.Chi2) {
            // the new simplex ended higher: the earlier point is the result
            bool aborted = false;
            const double y = Problem.Chi2(res.x, aborted);
            res.Iterations = next.Iterations;
            res.Evaluations = next.Evaluations + 1;
            if (aborted) {
                res.End = TFitEnd::Aborted;
                res.Chi2 = std::numeric_limits<double>::quiet_NaN();
            } else {
                res.Chi2 = y;
            }
            break;
        }
        const double gain = res.Chi2 - next.Chi2;
        res = next;
        if (!(gain > (Options.Chi2Tolerance > 0 ? Options.Chi2Tolerance : Chi2Tolerance(res.Chi2, MaxError))))
            break;
    }
    return res;
}

TErrorResult ParameterErrors(TFitProblem& Problem, const std::vector<double>& M, double Chi2M, int32_t MaxIterations,
                             double MaxError)
{
    const int32_t N = Problem.NumParameters();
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
        double C = 0.15 * M[ip];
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
            res.Why[ip] = M[ip] == 0 ? TErrorWhy::ZeroValue : TErrorWhy::NoRise;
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
                bool aborted = false;
                chi2(T, aborted);
                if (aborted) {
                    res.Why[ip] = TErrorWhy::Aborted;
                    res.Aborted = true;
                    return res;
                }
                TSimplexOptions refit;
                refit.Steps = &first;
                refit.Chi2Tolerance = ErrorChi2Tolerance(Chi2M, MaxError);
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
