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
    // Whether parameter p may be negative; negative values of the others are
    // set to 0 and end the fit as out of bounds.
    virtual bool MayBeNegative(int32_t p) const;
    // The first step of parameter p away from Value: MaxError * 10 * Value.
    virtual double FirstStep(int32_t p, double Value, double MaxError) const;
    // Runs before the simplex is built (Held: the held parameter, -1 none): the
    // model may move to a better start. True when that start is already the
    // result and no simplex is needed. Aborted as for Chi2.
    virtual bool PrepareStart(int32_t Held, bool& Aborted);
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
};

enum class TFitEnd {
    Converged,      // every parameter within MaxError (relative) over the simplex, the
                    // chi-squares of the vertices within Chi2Tolerance of each other, and
                    // a simplex built again around the point gained no more than that
    IterationLimit, // MaxIterations iterations without convergence
    OutOfBounds,    // the last vertex checked had a forbidden negative value
    Aborted,        // a calculation was aborted by the user
};

struct TSimplexResult {
    TFitEnd End = TFitEnd::Converged;
    // Final point (mean of the simplex vertices), all parameters; applied to
    // the model when End is Converged or IterationLimit.
    std::vector<double> x;
    // Chi-square at x; NaN when no chi-square was calculated there (a start
    // that needed no simplex) or the fit ended out of bounds or aborted.
    double Chi2 = std::numeric_limits<double>::quiet_NaN();
    int32_t Iterations = 0;
    int32_t Evaluations = 0;
};

// How far apart the chi-squares of the vertices may lie at convergence, and
// how much a simplex built again around the point may still gain: MaxError
// relative to the chi-square (at least 1). A simplex that has shrunk in its
// parameters alone may still lie on the slope of a narrow valley, far from
// its minimum.
double Chi2Tolerance(double Chi2, double MaxError);
// The same for the error estimate, which measures rises of 1: at most 0.1.
double ErrorChi2Tolerance(double Chi2, double MaxError);

struct TSimplexOptions {
    // First steps (all parameters) replacing the problem's where positive.
    const std::vector<double>* Steps = nullptr;
    // Chi2Tolerance replaced when positive.
    double Chi2Tolerance = -1;
    // The first simplex is built as around a converged point: the start is
    // not prepared, the steps are cut to the valley, and its chi-squares
    // must agree as well.
    bool Refine = false;
};

// Fits every parameter except Held (-1: none) with at most
// max(MaxIterations, 1) iterations in all; MaxError is the relative accuracy
// and the scale of the first steps (a first step that more than doubles the
// chi-square of the start is halved until it does not). The first simplex
// ends when every parameter agrees to MaxError over it; it is then built
// again around the point, with steps cut to the valley, until such a
// simplex's chi-squares agree to Chi2Tolerance and it gained no more than
// that. When the iterations run out first, the fit has not converged.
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
//    chi-square by less than 1 (0.05 * M[p], divided by 3 at most 20 times),
//    then steps of that size until the chi-square rose by at least 1 (at most
//    10); error = step length / sqrt(rise);
// 2. with more than one parameter, for each parameter p with an error from 1:
//    p is moved on by 3 errors at a time (at most 20 rounds) while the others
//    are fitted again with p held, until the chi-square of that fit exceeds
//    Chi2M by 1; error of p = its displacement / sqrt(rise). A failed re-fit
//    or no rise within the rounds leaves the error of p undetermined. The
//    re-fits start with steps of the errors from 1 (the parameters without
//    one: their usual first steps), converge with ErrorChi2Tolerance and may
//    take max(MaxIterations, 200) iterations each: a re-fit starts next to
//    its minimum, and with steps of MaxError * 10 * value it would search the
//    whole valley again.
// M is applied to the model again at the end. An abort ends the estimate at
// once (Aborted; the model is then left wherever the last calculation put it).
TErrorResult ParameterErrors(TFitProblem& Problem, const std::vector<double>& M, double Chi2M, int32_t MaxIterations,
                             double MaxError);

// Probability Q that a chi-square of Nu degrees of freedom exceeds Chi2;
// NaN (undefined) when Nu <= 0 or Chi2 is negative or not finite.
double QualityOfFit(double Chi2, int32_t Nu);

} // namespace Simfit
