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
    Converged,      // every parameter within MaxError (relative) over the simplex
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

// Fits every parameter except Held (-1: none) with at most
// max(MaxIterations, 1) iterations; MaxError is the relative accuracy and the
// scale of the first steps.
TSimplexResult RunSimplex(TFitProblem& Problem, int32_t Held, int32_t MaxIterations, double MaxError);

struct TErrorResult {
    // Error of each parameter, -1 when it could not be determined.
    std::vector<double> Errors;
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
//    or no rise within the rounds leaves the error of p undetermined.
// M is applied to the model again at the end. An abort ends the estimate at
// once (Aborted; the model is then left wherever the last calculation put it).
TErrorResult ParameterErrors(TFitProblem& Problem, const std::vector<double>& M, double Chi2M, int32_t MaxIterations,
                             double MaxError);

// Probability Q that a chi-square of Nu degrees of freedom exceeds Chi2;
// NaN (undefined) when Nu <= 0 or Chi2 is negative or not finite.
double QualityOfFit(double Chi2, int32_t Nu);

} // namespace Simfit
