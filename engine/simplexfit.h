#pragma once
// The Nelder-Mead simplex of the fit and its error estimate, independent of
// what is fitted: a TFitProblem applies a parameter vector to its model and
// returns the chi-square there.
//
// Parameter vectors hold all parameters of the problem, numbered from 0 here;
// one parameter may be held at its present value while the others are fitted.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace Simfit {

class TFitProblem {
public:
    virtual ~TFitProblem();
    virtual int32_t NumParameters() const = 0;
    // The model's present values of all parameters.
    virtual std::vector<double> Values() = 0;
    // Applies x (all parameters) to the model and returns the chi-square of
    // the model there. Aborted is set when the user aborted the calculation.
    // Errors of the calculation pass through.
    virtual double Chi2(const std::vector<double>& x, bool& Aborted) = 0;
    // Whether parameter p may be negative; a trial point with a negative
    // value of another lies out of bounds (it is not calculated, and the fit
    // goes on). A start with such a value begins at 0 there.
    virtual bool MayBeNegative(int32_t p) const;
    // The first step of parameter p away from the point x (all parameters):
    // a step that changes the chi-square whatever the value, also at 0 (the
    // default: a tenth of the value, 1e-3 at 0). The simplex halves it while
    // it raises the chi-square by too much.
    virtual double FirstStep(int32_t p, const std::vector<double>& x) const;
    // Runs before the simplex is built, with the model at its start (Held:
    // the held parameter, -1 none): the model may move to a better start.
    // True when that start is already the result and no simplex is needed.
    // Aborted as for Chi2.
    virtual bool PrepareStart(int32_t Held, bool& Aborted);
    // The number of data points the chi-square sums (0: unknown); with the
    // number of free parameters it gives the reduced chi-square that scales
    // the tolerance of convergence.
    virtual int32_t DataPoints() const;
    // Why the model cannot be calculated at x (all parameters), empty when it
    // can: such a trial point is not calculated and counts as lying out of
    // bounds for that vertex (as high as can be); the fit goes on.
    virtual std::string Refuses(const std::vector<double>& x);
    // Progress texts ("Fitting step 3...", "Calculating fit errors...").
    virtual void ShowStatus(const std::string& Text);

    // How many chi-squares Chi2Many calculates at once; with more than one
    // the simplex evaluates the points it may need together (the starting
    // simplex, a reflection with its expansion and contraction, a shrink)
    // and the error scans of all parameters side by side, and takes the
    // point the one-by-one rule takes: the path is the same.
    virtual int32_t Parallel() const;
    // The chi-squares at the points X (all parameters each), calculated
    // without changing the model; the default calls Chi2 for each in turn.
    virtual std::vector<double> Chi2Many(const std::vector<std::vector<double>>& X, bool& Aborted);

    // A parameter the model depends on linearly (a scale such as particles
    // times solid angle) may be set by the problem itself at every point, to
    // its best value for the others. Profile(On, Held) switches that on or
    // off for the calculations that follow and returns the parameter so set:
    // -1 none (the default), never Held. The simplex leaves that parameter
    // out of its search.
    virtual int32_t Profile(bool On, int32_t Held);
    // x (all parameters) with the profiled parameter at its best value for
    // x's other values, as found when x was last calculated while profiling;
    // false when x was not calculated so or has no positive best value there
    // (x is left as it was).
    virtual bool Profiled(std::vector<double>& x);
    // The weighted residuals of the chi-square at the points X (all
    // parameters each, as given: no parameter is profiled), calculated
    // without changing the model: R[j] holds one number per term, the
    // chi-square being the sum of their squares. False when the problem has
    // none: the fit then cannot check its end point by the curvature of the
    // chi-square. Aborted as for Chi2.
    virtual bool Residuals(const std::vector<std::vector<double>>& X, std::vector<std::vector<double>>& R,
                           bool& Aborted);
    // The name of parameter p in messages ("Particles*sr", ...).
    virtual std::string ParameterName(int32_t p) const;
    // Why the point x (all parameters), where the fit is about to end
    // "converged", is no result a fit may end at (a model whose signal has
    // vanished from the fit regions, say), as a sentence; empty where it may
    // (the default). Asked once, at that point, after its chi-square was
    // calculated; the problem may calculate what it needs there. Aborted as
    // for Chi2.
    virtual std::string EndFinding(const std::vector<double>& x, bool& Aborted);
    // Why the point x, whose residuals Residuals has just calculated first
    // of its points in a look at the curvature, ends the fit where it is,
    // with no hope of a result from there (a model that holds next to no
    // signal in the fit regions), as EndFinding says it; empty where the fit
    // goes on (the default). Aborted as for Chi2.
    virtual std::string Hopeless(const std::vector<double>& x, bool& Aborted);
    // What the point x, whose residuals Residuals has just calculated first
    // of its points, shows about parameters that change no term of the
    // chi-square there, as the end of a sentence naming them
    // (the calculated spectrum holds no counts in the fit regions, say);
    // empty where nothing was measured that tells why (the default).
    virtual std::string NoChangeFinding(const std::vector<double>& x);
};

enum class TFitEnd {
    Converged,      // a fresh simplex around the best point gained less than the
                    // tolerance of convergence (ConvergenceTolerance)
    IterationLimit, // MaxIterations iterations without convergence
    OutOfBounds,    // (not ended by the simplex: a trial point out of bounds is a vertex
                    // as high as can be, and the fit goes on)
    Aborted,        // a calculation was aborted by the user
    NonFinite,      // a calculation gave a chi-square that is not a finite number
    Refused,        // the start cannot be calculated (Reason: the model check's finding)
    NoChange,       // parameters that do not change the chi-square (NoChange, Reason)
    Unconfirmed,    // the end point could not be confirmed as a minimum (Reason)
    Implausible,    // the end point is no result (Reason: the problem's EndFinding)
    Error,          // a calculation failed (not ended by the simplex: its error passes through)
};

struct TSimplexResult {
    TFitEnd End = TFitEnd::Converged;
    // The best point evaluated (all parameters), the start included: applied
    // to the model when End is Converged or IterationLimit. At NonFinite the
    // point whose chi-square was not finite.
    std::vector<double> x;
    // Chi-square at x (the one calculated there; at NonFinite the value met);
    // NaN when the start needed no simplex (Prepared) or the fit was aborted.
    double Chi2 = std::numeric_limits<double>::quiet_NaN();
    int32_t Iterations = 0;
    int32_t Evaluations = 0;
    // The prepared start was the result (PrepareStart): no simplex ran.
    bool Prepared = false;
    // Whether x differs from the start.
    bool Moved = false;
    // The cause at Refused, NoChange and Unconfirmed, as the middle of a
    // sentence (no capital, no final period); at NoChange and Unconfirmed
    // without advice on what to do.
    std::string Reason;
    // At NoChange: the parameters (numbered from 0) whose change does not
    // change the chi-square.
    std::vector<int32_t> NoChange;
};

// The tolerance in chi-square of convergence: a fit has converged where a
// fresh simplex around its best point gains no more than this. Errors are
// read where the chi-square rises by 1 from its minimum (by the reduced
// chi-square where that lies above 1: the errors of a model that does not
// fit every channel are that much wider); a point 0.1 of that above the
// minimum lies within 0.3 errors of it in any direction. So the tolerance is
// 10 * MaxError of that unit, at most 0.1 of it: 0.1 at the fit dialog's
// accuracy 0.01, a tenth of that for every tenth of the accuracy.
double ConvergenceTolerance(double MaxError, double ReducedChi2);

struct TSimplexOptions {
    // First steps (all parameters) replacing the problem's where positive.
    const std::vector<double>* Steps = nullptr;
    // Tolerance of convergence in chi-square replacing ConvergenceTolerance
    // when positive.
    double Chi2Tolerance = -1;
    // The start (all parameters) instead of the model's present values.
    const std::vector<double>* Start = nullptr;
};

// Fits every parameter except Held (-1: none) with at most
// max(MaxIterations, 1) simplex iterations in all; a parameter the problem
// profiles (Profile) is set by the problem at every point instead. A start
// the problem refuses ends the fit at once (Refused). The start is
// calculated and prepared (PrepareStart); a simplex of the first steps (each
// halved while it raises the chi-square by more than the start's chi-square
// or 25 reduced chi-squares, whichever is more) is built around it and
// iterated until the chi-squares of its vertices agree to the tolerance.
// The best point is then checked by the curvature of the chi-square (where
// the problem has Residuals): the channels' derivatives by every parameter
// give a Gauss-Newton step and the gain it predicts. A parameter that
// changes no channel ends the fit (NoChange); a predicted gain within the
// tolerance confirms the minimum (Converged) where χ² falls along no line
// through the point either: the principal axes of the curvature and the
// line of each parameter alone are probed on both sides, and a line that
// falls is followed with doubling steps;
// a fall of more than the tolerance goes on from the lowest point found as a
// step does. Otherwise the step is taken
// where it lowers the chi-square. Where no part of it does, the derivatives
// are taken again by central differences (one-sided ones carry the
// curvature of the chi-square into the gain they predict), and a gain within
// the tolerance then confirms the minimum, while a larger one is stepped
// along as before. Where a step lowered it, the search goes on from the best
// point with a fresh simplex of steps that raise the chi-square by at most
// 25 reduced chi-squares. Each check counts as an iteration. At the
// iteration limit the best point is checked once more, so that a fit that
// ends there still gains what the curvature offers. Without Residuals the
// fit has converged when a fresh simplex gained no more than the tolerance.
// The result is the best point evaluated, the start included, and the model
// is left there. A minimum so found ends the fit Converged only where the
// problem's EndFinding finds nothing against that point; else Implausible.
TSimplexResult RunSimplex(TFitProblem& Problem, int32_t Held, int32_t MaxIterations, double MaxError,
                          const TSimplexOptions& Options = {});

// Why an error was not determined.
enum class TErrorWhy {
    Determined,
    NotConverged, // no estimate after a fit that did not converge
    ZeroValue,    // the value is 0: the scan has no step
    TooSteep,     // even the smallest step changed the chi-square by 1 or more
    NoRise,       // the chi-square did not rise by 1 within the steps
    RefitFailed,  // a fit of the other parameters did not converge
    Aborted,      // the estimate was aborted
};
// The result window's text for a reason ("fit did not converge", ...).
std::string ErrorWhyText(TErrorWhy Why);

struct TErrorResult {
    // Error of each parameter, -1 when it could not be determined.
    std::vector<double> Errors;
    // Why each error is -1 (Determined where it is not).
    std::vector<TErrorWhy> Why;
    // Chi-square at M, calculated again after the scans (M applied to the model).
    double Chi2M = 0;
    // A calculation was aborted by the user: the estimate ended there.
    bool Aborted = false;
};

// Error estimates around the fitted point M (chi-square Chi2M):
// 1. for each parameter alone (the others at M): a step that changes the
//    chi-square by less than 1 (1.5 first steps of the problem at M, divided
//    by 3 at most 20 times), then steps of that size until the chi-square
//    rose by at least 1 (at most 10); error = step length / sqrt(rise);
// 2. with more than one parameter, for each parameter p with an error from 1:
//    p is moved on by 3 errors at a time (at most 20 rounds) while the others
//    are fitted again with p held, until the chi-square of that fit exceeds
//    Chi2M by 1; error of p = its displacement / sqrt(rise). A failed re-fit
//    or no rise within the rounds leaves the error of p undetermined. The
//    re-fits start with steps of the errors from 1 (the parameters without
//    one: their usual first steps), converge with ConvergenceTolerance of a
//    reduced chi-square of 1 (the rises measured are rises of 1) and may take
//    max(MaxIterations, 200) iterations each.
// M is applied to the model again at the end. An abort ends the estimate at
// once (Aborted; the model is then left wherever the last calculation put it).
TErrorResult ParameterErrors(TFitProblem& Problem, const std::vector<double>& M, double Chi2M, int32_t MaxIterations,
                             double MaxError);

// Probability Q that a chi-square of Nu degrees of freedom exceeds Chi2;
// NaN (undefined) when Nu <= 0 or Chi2 is negative or not finite.
double QualityOfFit(double Chi2, int32_t Nu);

} // namespace Simfit
