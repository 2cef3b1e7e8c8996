// Fits from the starts physicists use beyond those around the truth of the
// fit table (fittable_test.cpp), on Poisson data drawn from known values
// with fixed seeds (tests/support/fitproblems.h), in groups
// (tests/support/fitcheck.h):
//   - an Fe/Ni layer's two amounts with the calibration and particles*sr
//     (five correlated parameters) from near starts;
//   - every start value times U(0.8, 1.2), the calibration's included, for
//     Au on Si, Ni/Ti/Ni and CoPt/SiO2/Si;
//   - the Fe/Ni problem from a calibration that puts every signal outside
//     the regions;
//   - a thin Au layer with about 20 counts in its top channel, the offset
//     started at 0;
//   - a layer roughness whose best value lies near 0;
//   - a start at the problem's minimum.
// Each start is fitted as a user presses the fit button at the dialog's
// defaults (accuracy 0.01, 50 iterations), up to 8 times until the fit
// converges, and once at 0.001 with 1000 iterations. Asserted for every
// ending:
//   - "converged" only where the test's own Gauss-Newton check from the
//     channel derivatives predicts no gain above the fit's tolerance of
//     convergence, and with the model's counts in the regions at least half
//     the measured ones;
//   - "converged" from near starts, from the offset at 0, near a roughness of
//     0 and from the minimum only within max(1, reduced chi-square) of the
//     problem's minimum (Gauss-Newton steps from the truth and restarted
//     fits at 1e-5, confirmed by the same check);
//   - from outside the regions: the minimum, or a failure that names the
//     parameters that do not change the chi-square; never "converged" with
//     the chi-square as it started;
//   - a press that gives back the values it started from says why and what
//     to do: after "iteration limit", to raise it or to give better start
//     values.
// How many starts converge within 1, 3 and 8 presses is printed, not
// asserted. One start per group here; TARVEX_FIT_TABLE_STARTS=10 runs ten
// (the correlated problem twenty), and so does the fit benchmark
// (bench_fit, Starts).

#include "enginefixture.h"
#include "support/fitcheck.h"
#include "support/fitproblems.h"

#include "engine/simfit.h"
#include "engine/simplexfit.h"
#include "engine/spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using fitproblems::TStartGroup;

int FitStartsCount()
{
    const char* e = std::getenv("TARVEX_FIT_TABLE_STARTS");
    return e ? std::max(std::atoi(e), 1) : 1;
}

std::string FitStartsLower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool FitStartsHas(const std::string& Text, const std::string& Part)
{
    return FitStartsLower(Text).find(FitStartsLower(Part)) != std::string::npos;
}

// What the starts of one case came to.
struct TFitStartsTally {
    int Starts = 0;
    int Within1 = 0, Within3 = 0, Within8 = 0; // converged at the defaults within so many presses
    int Presses = 0;
    int FalseConverged = 0; // converged presses that fail a check
    int Repeats = 0;        // presses that gave back their start values without converging
    int TightConverged = 0, TightFalse = 0, TightLimit = 0, TightFailed = 0;
    double WorstExcess = 0; // of converged ends above the minimum
    int Spectra = 0;
};

class FitStarts : public EngineTest {
protected:
    // Checks one ending of case c from Before (the values the press started
    // from); true when it said "converged" and fails a check.
    static bool CheckEnding(const fitproblems::TStartCase& c, const TSpectrum& Measured,
                            const fitproblems::TMinimum& Minimum, const std::vector<double>& Before,
                            const fitproblems::TOutcome& o, double MaxError, TFitStartsTally& t)
    {
        using namespace fitproblems;
        const size_t k = c.Problem;
        SCOPED_TRACE(o.Ending);
        t.Spectra += o.Evaluations;
        bool wrong = false;
        if (o.End == Simfit::TFitEnd::Converged) {
            const TNewtonCheck n = NewtonCheck(k, Measured, o.x);
            t.Spectra += n.Spectra + 1;
            const double tolerance = Simfit::ConvergenceTolerance(MaxError, n.Reduced);
            EXPECT_LE(n.Gain, tolerance) << "the Gauss-Newton step predicts a gain";
            const double model = RegionCounts(SpectrumAt(k, o.x), Measured);
            const double measured = RegionCounts(Measured, Measured);
            EXPECT_GE(model, 0.5 * measured) << "the model's counts in the regions";
            const double excess = o.Chi2 - Minimum.Chi2;
            wrong = !(n.Gain <= tolerance) || !(model >= 0.5 * measured);
            if (c.Group != TStartGroup::Wide) {
                EXPECT_LE(excess, Minimum.Bound) << "above the minimum " << Minimum.Chi2;
                wrong = wrong || !(excess <= Minimum.Bound);
            }
            if (c.Group == TStartGroup::Outside) {
                EXPECT_NE(o.Chi2, o.StartChi2) << "converged with the chi-square unchanged";
            }
            t.WorstExcess = std::max(t.WorstExcess, excess);
            SetValues(k, o.x);
        } else if (o.x == Before) {
            // the press gave back its start: it says why and what to do
            const std::string head = "Fit failed after ";
            EXPECT_EQ(o.Ending.rfind(head, 0), 0u);
            const size_t colon = o.Ending.find(": ");
            EXPECT_NE(colon, std::string::npos) << "no cause";
            const std::string cause = colon == std::string::npos ? std::string() : o.Ending.substr(colon + 2);
            if (o.End == Simfit::TFitEnd::IterationLimit) {
                EXPECT_TRUE(FitStartsHas(cause, "iteration limit") &&
                            (FitStartsHas(cause, "raise") || FitStartsHas(cause, "better start")))
                    << "no advice";
            }
        }
        return wrong;
    }

    // Whether an ending of the outside start names a parameter that does not
    // change the chi-square, or says that the signal lies outside the regions
    // or that no positive particles*sr matches it.
    static bool NamesParametersWithoutEffect(const std::string& Ending)
    {
        if (FitStartsHas(Ending, "signal lies outside the regions") ||
            (FitStartsHas(Ending, "particles*sr") && FitStartsHas(Ending, "no positive best value")))
            return true;
        if (!FitStartsHas(Ending, "not change"))
            return false;
        for (const char* name :
             {"energy/channel", "slope", "offset", "particles*sr", "particles", "amount fe", "amount ni"})
            if (FitStartsHas(Ending, name))
                return true;
        return false;
    }

    // Runs the starts of case c and prints what they came to.
    static void RunCase(const fitproblems::TStartCase& c, int Starts)
    {
        using namespace fitproblems;
        SCOPED_TRACE(c.Name);
        const size_t k = c.Problem;
        const int accuracy = Problems()[k].Accuracy;
        const TSpectrum measured = Measured(k, accuracy);
        const TMinimum minimum = FindMinimum(k, measured);
        ASSERT_TRUE(minimum.Confirmed) << "the minimum " << minimum.Chi2 << ": Gauss-Newton gain " << minimum.Gain;
        TFitStartsTally t;
        t.Spectra += minimum.Spectra;
        for (int s = 0; s < Starts; ++s) {
            SCOPED_TRACE("start " + std::to_string(s));
            Model(k, accuracy);
            const std::vector<double> start = CaseStart(c, s, minimum);
            ++t.Starts;
            SetValues(k, start);
            int convergedAt = 0;
            std::string endings;
            TOutcome last;
            for (int press = 1; press <= 8; ++press) {
                SCOPED_TRACE("press " + std::to_string(press));
                const std::vector<double> before = Values(k);
                last = Fit(k, measured, 50, 0.01);
                ++t.Presses;
                t.FalseConverged += CheckEnding(c, measured, minimum, before, last, 0.01, t) ? 1 : 0;
                endings += "\n    " + last.Ending + " (chi2 " + std::to_string(last.Chi2 - minimum.Chi2) +
                           " above the minimum)";
                if (last.End == Simfit::TFitEnd::Converged) {
                    convergedAt = press;
                    break;
                }
                // the next press would repeat this one
                if (last.x == before) {
                    ++t.Repeats;
                    break;
                }
                if (last.End != Simfit::TFitEnd::IterationLimit)
                    break;
            }
            t.Within1 += convergedAt == 1 ? 1 : 0;
            t.Within3 += convergedAt >= 1 && convergedAt <= 3 ? 1 : 0;
            t.Within8 += convergedAt >= 1 ? 1 : 0;
            if (c.Group == TStartGroup::Outside) {
                EXPECT_TRUE(last.End == Simfit::TFitEnd::Converged || NamesParametersWithoutEffect(last.Ending))
                    << last.Ending;
            }

            SetValues(k, start);
            const TOutcome tight = Fit(k, measured, 1000, 0.001);
            const bool wrong = CheckEnding(c, measured, minimum, start, tight, 0.001, t);
            if (tight.End == Simfit::TFitEnd::Converged) {
                ++t.TightConverged;
                t.TightFalse += wrong ? 1 : 0;
            } else if (tight.End == Simfit::TFitEnd::IterationLimit) {
                ++t.TightLimit;
            } else {
                ++t.TightFailed;
            }
            if (c.Group == TStartGroup::Outside) {
                EXPECT_TRUE(tight.End == Simfit::TFitEnd::Converged || NamesParametersWithoutEffect(tight.Ending))
                    << tight.Ending;
            }
            std::printf("%s, start %d: presses at the defaults:%s\n  at 0.001: %s (chi2 %.4g above the minimum)\n",
                        c.Name, s, endings.c_str(), tight.Ending.c_str(), tight.Chi2 - minimum.Chi2);
        }
        std::printf("%s: minimum %.4f (reduced %.3f), %d starts; converged at the defaults within 1 / 3 / 8 "
                    "presses: %d / %d / %d, falsely %d of %d presses, %d presses gave back their start; at "
                    "0.001: %d converged (%d falsely), %d at the iteration limit, %d failed; worst converged "
                    "%.4g above the minimum; %d spectra\n",
                    c.Name, minimum.Chi2, minimum.Reduced, t.Starts, t.Within1, t.Within3, t.Within8, t.FalseConverged,
                    t.Presses, t.Repeats, t.TightConverged, t.TightFalse, t.TightLimit, t.TightFailed, t.WorstExcess,
                    t.Spectra);
    }

    static void RunGroup(TStartGroup Group, int Starts)
    {
        for (const fitproblems::TStartCase& c : fitproblems::StartCases())
            if (c.Group == Group)
                RunCase(c, Starts);
    }
};

} // namespace

// The check itself: at the minimum it predicts no gain; from a point moved
// off it along the correlated slope and offset its step predicts the fall of
// the chi-square that the step brings (within 5 %); a point whose signals lie
// outside the regions has no step (no parameter changes the chi-square).
TEST_F(FitStarts, NewtonCheckPredictsTheGainOfItsStep)
{
    using namespace fitproblems;
    const size_t k = 4;
    const TSpectrum measured = Measured(k, Problems()[k].Accuracy);
    const TMinimum m = FindMinimum(k, measured);
    ASSERT_TRUE(m.Confirmed) << m.Gain;
    EXPECT_LE(m.Chi2, Simfit::Chi2OfSpectra(measured, SpectrumAt(k, Values(k)), 0));

    std::vector<double> x = m.x;
    x[0] *= 1.002;
    x[1] -= 3;
    const TNewtonCheck off = NewtonCheck(k, measured, x);
    ASSERT_TRUE(std::isfinite(off.Gain));
    EXPECT_GT(off.Gain, 10);
    std::vector<double> y = x;
    for (size_t p = 0; p < y.size(); ++p)
        y[p] += off.Step[p];
    const double after = Simfit::Chi2OfSpectra(measured, SpectrumAt(k, y), 0);
    EXPECT_NEAR(off.Chi2 - after, off.Gain, 0.05 * off.Gain);
    EXPECT_NEAR(after, m.Chi2, 0.05 * off.Gain);

    std::vector<double> outside = m.x;
    outside[0] *= 0.8;
    EXPECT_TRUE(std::isinf(NewtonCheck(k, measured, outside).Gain));
}

// A fit that has made a signal of the measurement vanish does not end
// "converged": the second wide start of CoPt/SiO2/Si, fitted at 0.001, once
// ended "converged" 2.8e6 above the minimum, the calibration 17 % off and
// the Co and Pt amounts near 0, so that the model held almost none of the
// 3e5 counts of the Co region. The fit converges at the minimum, or fails
// naming that region and gives the start back.
TEST_F(FitStarts, AVanishedSignalIsNoMinimum)
{
    using namespace fitproblems;
    const size_t k = 2;
    ASSERT_EQ(std::string(Problems()[k].Name), "CoPt/SiO2/Si");
    const TSpectrum measured = Measured(k, Problems()[k].Accuracy);
    const TMinimum minimum = FindMinimum(k, measured);
    const std::vector<double> start = WideStart(k, 1);
    SetValues(k, start);
    const TOutcome o = Fit(k, measured, 1000, 0.001);
    if (o.End == Simfit::TFitEnd::Converged) {
        EXPECT_LE(o.Chi2 - minimum.Chi2, minimum.Bound) << o.Ending;
    } else {
        EXPECT_EQ(o.End, Simfit::TFitEnd::Implausible) << o.Ending;
        EXPECT_TRUE(FitStartsHas(o.Ending, "fit region 2 (channels 600 to 655)")) << o.Ending;
        EXPECT_TRUE(FitStartsHas(o.Ending, "initial values restored")) << o.Ending;
        EXPECT_EQ(Values(k), start);
    }
}

TEST_F(FitStarts, CorrelatedParametersFromNearStarts)
{
    const int starts = FitStartsCount();
    RunGroup(TStartGroup::NearCorrelated, starts > 1 ? 2 * starts : 1);
}

TEST_F(FitStarts, WideStartsKeepTheModelsCounts) { RunGroup(TStartGroup::Wide, FitStartsCount()); }

TEST_F(FitStarts, SignalsOutsideTheRegions) { RunGroup(TStartGroup::Outside, FitStartsCount()); }

TEST_F(FitStarts, LowCountsWithTheOffsetStartedAtZero) { RunGroup(TStartGroup::OffsetZero, FitStartsCount()); }

TEST_F(FitStarts, RoughnessNearZero) { RunGroup(TStartGroup::Roughness, FitStartsCount()); }

TEST_F(FitStarts, StartAtTheMinimum) { RunGroup(TStartGroup::AtMinimum, 1); }
