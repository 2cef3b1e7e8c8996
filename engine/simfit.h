#pragma once
// Fit of the program-wide model to a measured spectrum over the chi-square
// regions: energy calibration (a, b), particles times solid angle, the
// thickness variance of one layer and the amounts of its elements.
//
// Every evaluation is a complete spectrum calculation. The free parameters
// are numbered from 1 in the order a, b (calibration switch), NdO (particles
// switch), s2 of layer LayerNr (roughness switch), the amounts of the
// layer's elements 1..n (composition switch); FixedParameter > 0 holds the
// parameter of that position at its present value.

#include "engine/simplexfit.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

class TSpectrum;

namespace Simfit {

// Chi-square of Simulated against Measured over the regions of Regions
// (method 0 channel by channel with weights 1/counts, 0.25 for 4 counts or
// fewer; method 1 over the region integrals); overlapping regions count twice.
// A region runs from its first channel (at least 1) to its last or the
// measured spectrum's HighChannel, whichever is lower; simulated channels
// above the simulated HighChannel count as empty; measured channels left out
// (TSpectrum::LeaveOut) count in neither. The fit and the chi-square shown
// beside the spectra are this one quantity.
double Chi2OfSpectra(const TSpectrum& Measured, const TSpectrum& Simulated, int32_t Chi2Method);

// Number of data points of that chi-square: channels in the union of the
// regions that are not left out (method 0), or distinct regions holding a
// channel that is not left out (method 1).
int32_t NumDataPoints(const TSpectrum& Measured, int32_t Chi2Method);

// Chi-square per degree of freedom: Chi2 over the data points less the number
// of fitted parameters (0 outside a fit); 0 when no degree of freedom is left.
double ReducedChi2(double Chi2, int32_t DataPoints, int32_t FittedParameters);

// What the end point of a fit shows in one fit region, from the measured (E)
// and calculated (S) counts of its channels (those the measurement left out
// excluded). The measurement's level outside the peaks (Level) is the median
// of the measured counts of the channels where the model holds less than a
// hundredth of its highest channel there (where the model holds counts and
// those channels are 5 or more; else 0), the measured signal (Signal) the sum of the measured counts above it,
// and the model covers of that signal (Covered) the sum of min(s, e - Level)
// where e lies above it. The model's signal lies under the measured signal
// there unless
//   - Uncovered: the measured signal holds 100 or more counts and five
//     errors of the measured counts, and the model covers less than four
//     tenths of it (the model has next to no signal where the measurement
//     has one, a trace smeared or squeezed under it, or a part of the
//     measured signal where the rest lies where the model has nothing);
//   - Misplaced: more than half of the model's counts lie above the measured
//     counts by more than twice their error (Above: the sum of s - e -
//     2 sqrt(max(s, 1)) where that is positive), and the model holds no more
//     than half of the measured counts under it (Under: the sum of min(s, e)):
//     its signal sits where the measurement has little.
// A model that covers the measured signal and leaves a background outside
// its peaks or a smaller peak it lacks unexplained is Sound, however much
// that is; so is one that holds more than the measurement everywhere
// (particles*sr held too high). Beyond holds the calculated counts of the
// region's channels above the measured spectrum's last channel: never
// measured, they take no part in the level, the signal or what the model
// covers, and count in the Misplaced test alone, as channels where the
// measurement has nothing (Calculated and Above hold them; the model's
// highest channel, by which the channels outside its peaks are told, is
// taken over them as well).
enum class TRegionKind { Sound, Uncovered, Misplaced };
struct TRegionFinding {
    TRegionKind Kind = TRegionKind::Sound;
    double Measured = 0, Calculated = 0, Level = 0, Signal = 0, Covered = 0, Above = 0, Under = 0;
};
TRegionFinding JudgeRegion(const std::vector<double>& E, const std::vector<double>& S,
                           const std::vector<double>& Beyond = {});

// A fitted value and its error (-1: unknown) as the result window shows them:
// a layer's roughness (Kind 4), fitted as the variance v of its thickness, as
// the FWHM of that distribution, sqrt(v) * 2 sqrt(2 ln 2), in which the model,
// the roughness dialog and scripts give it; the other kinds as fitted. The
// error dv of v is the step up from v over which chi-square rises by 1, so
// the FWHM's error is the FWHM at v + dv less that at v, which is
// k dv / (2 sqrt(v)) (k = 2 sqrt(2 ln 2)) while dv is small against v and
// stays finite at v = 0, a smooth layer (k sqrt(dv)).
struct TShownFitResult {
    double Value = 0;
    double Error = -1;
};
TShownFitResult ShownFitResult(int32_t Kind, double Value, double Error);

// Outcome of the last Fit (for the main window, automation and tests): how it
// ended, the fitted values and errors in parameter order (-1: not
// determined, with the reason in Why), and after an error estimate the
// degrees of freedom and the quality of fit (NaN when undefined).
struct TFitSummary {
    // kinds: 1 a, 2 b, 3 NdO, 4 s2, 4 + el the amount of element el
    std::vector<int32_t> Kinds;
    std::vector<double> Values;
    std::vector<double> Errors;
    std::vector<TErrorWhy> Why;
    int32_t DegreesOfFreedom = 0;
    double Chi2 = 0;
    double Q = 0;
    int32_t Evaluations = 0;
    // How the fit ended, its iterations (those of the fit itself, not of the
    // error estimate) and the line that says so, which always begins
    // "Fit converged after N iterations", "Fit failed after N iterations"
    // or "Fit aborted after N iterations" ("iteration" for 1); a failure
    // goes on with ": " and its cause, and "; initial values restored" where
    // the model was put back:
    //   "Fit converged after 37 iterations"
    //   "Fit failed after 50 iterations: iteration limit reached"
    //   "Fit failed after 12 iterations: out of bounds; initial values restored"
    //   "Fit aborted after 4 iterations; initial values restored"
    TFitEnd End = TFitEnd::Converged;
    int32_t Iterations = 0;
    std::string Ending;
    // Whether the model was put back as it was at the start.
    bool Restored = false;
    // The values (in parameter order) where the fit ended, also where a
    // failure put the start back; empty where it ended before it reached a
    // point (an abort, a refused start).
    std::vector<double> Reached;
    // Chi-square of the values at the start of this fit (the fit's first
    // spectrum); NaN when the fit ended before it was calculated.
    double StartChi2 = std::numeric_limits<double>::quiet_NaN();
    // Whether the errors were estimated (asked for and the fit converged).
    bool ErrorsEstimated = false;
    // The calibration "Energy calibration" fitted ("general", "He", "He and
    // general"); empty when the calibration was not fitted.
    std::string Calibration;
};
const TFitSummary& LastFitSummary();

// The fit. Chi2: chi-square of the final point, -1 after an abort, an
// out-of-bounds stop or a failed calculation, unchanged when nothing was
// fitted or only NdO was scaled. Failed and Reason (emptied at the start) tell
// about failures (an abort is one); Reason names the iterations and does not
// begin with "Fit failed", so that it reads well under a box of that title.
// After a failure that restores the model, Setup, Target and Calc are as they
// were at the start; otherwise they hold the fitted values.
// With CalcError the errors are estimated after a converged fit, and the
// result window is filled and shown after a fit that converged or reached its
// iteration limit (its errors then unknown: "fit did not converge").
// "Energy calibration" fits the calibration the calculation uses for the
// detected particles: the per-ion calibration of the projectile (or of
// another detected particle) when one is in use, else the general one; every
// calibration that held the same values at the start moves with it.
void Fit(bool FitCalibration, bool FitParticles, bool FitRoughness, bool FitComposition, int32_t LayerNr,
         int32_t Chi2Method, const TSpectrum& Measured, int32_t MaxIterations, double MaxError, bool CalcError,
         int32_t FixedParameter, double& Chi2, bool& Failed, std::string& Reason);

} // namespace Simfit
