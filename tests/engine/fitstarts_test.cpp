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
//     parameters that do not change the chi-square or says that the model
//     has no signal in a region; never "converged" with the chi-square as it
//     started;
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
#include <random>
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
    // change the chi-square, or says that the model has no signal in a region
    // (at the end nor at the start) or that no positive particles*sr matches
    // it.
    static bool NamesParametersWithoutEffect(const std::string& Ending)
    {
        if (FitStartsHas(Ending, "the model has no signal there") ||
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

// Wide starts judged where the fits end, on a thin Au layer at low counts,
// Au on Si and a rough Au layer with its roughness fitted (at the
// calculation's low accuracy): twelve starts each of every value times
// U(0.7, 1.3), the calibration's offset 20 to 60 channels off, pressed at the
// fit dialog's defaults until the fit converges (at most 8 presses). No
// ending says "converged" where the model's signal does not lie under the
// measured one: the layer's amount at 0, or a region holding less than half
// of its measured counts with the calibration moved. Every ending that is no
// result is checked against the point where the fit ended, calculated
// again: the amount it says went to 0, the region it names and what the
// model holds and covers there, the model's signal above the measured one,
// whether the calibration moved and the counts fell because of it, what
// the start held there.
TEST_F(FitStarts, WideStartsEndOnlyWhereTheModelsSignalLiesUnderTheMeasured)
{
    using namespace fitproblems;
    for (const size_t k : {size_t(5), size_t(0), size_t(6)}) {
        const std::string name = Problems()[k].Name;
        SCOPED_TRACE(name);
        const TSpectrum measured = Measured(k, 1);
        const size_t firstAmount = Problems()[k].Roughness ? 4 : 3;
        // the regions' channels as the end is judged: up to the region's last,
        // those above the measured spectrum's never measured
        auto finding = [&](const TSpectrum& S, int32_t r) {
            std::vector<double> e, c, past;
            const int32_t lo = std::max(Regions->Region(r).MinChannel(), 1);
            for (int32_t ch = lo; ch <= Regions->Region(r).MaxChannel(); ++ch) {
                if (ch <= measured.HighChannel) {
                    e.push_back(measured.Data[size_t(ch)]);
                    c.push_back(CountsIn(S, ch));
                } else {
                    past.push_back(CountsIn(S, ch));
                }
            }
            return Simfit::JudgeRegion(e, c, past);
        };
        auto amount = [&](const std::vector<double>& x) {
            double a = 0;
            for (size_t p = firstAmount; p < x.size(); ++p)
                a += x[p];
            return a;
        };
        int converged = 0, noResult = 0, other = 0;
        for (int i = 0; i < 12; ++i) {
            SCOPED_TRACE("start " + std::to_string(i));
            Model(k, 1);
            std::vector<double> start = Values(k);
            std::mt19937 rng(7717u * unsigned(k + 1) + 31u * unsigned(i));
            std::uniform_real_distribution<double> u(0.7, 1.3), channels(20, 60);
            const double offset = (i % 2 == 0 ? 1 : -1) * channels(rng) * start[0];
            for (double& v : start)
                v *= u(rng);
            start[1] = Values(k)[1] + offset;
            SetValues(k, start);
            std::string endings;
            for (int press = 1; press <= 8; ++press) {
                SCOPED_TRACE("press " + std::to_string(press));
                const std::vector<double> before = Values(k);
                const TOutcome o = Fit(k, measured, 50, 0.01);
                const Simfit::TFitSummary& s = Simfit::LastFitSummary();
                endings += "\n    " + o.Ending;
                SCOPED_TRACE(o.Ending);
                const std::vector<double> end = s.Reached.empty() ? before : s.Reached;
                const TSpectrum atEnd = SpectrumAt(k, end);
                SetValues(k, o.x);
                const bool moved = end[0] != before[0] || end[1] != before[1];
                if (o.End == Simfit::TFitEnd::Converged) {
                    ++converged;
                    EXPECT_FALSE(o.Failed);
                    EXPECT_GT(amount(end), 1e-4 * amount(before));
                    for (int32_t r = 1; r <= Regions->NumRegions(); ++r) {
                        const Simfit::TRegionFinding f = finding(atEnd, r);
                        EXPECT_EQ(int(f.Kind), int(Simfit::TRegionKind::Sound)) << "region " << r;
                        if (moved) {
                            EXPECT_GE(f.Under, 0.5 * f.Measured) << "region " << r;
                        }
                    }
                    break;
                }
                if (o.End != Simfit::TFitEnd::Implausible) {
                    ++other;
                    if (o.End != Simfit::TFitEnd::IterationLimit || o.x == before)
                        break;
                    continue;
                }
                ++noResult;
                EXPECT_TRUE(o.Failed);
                EXPECT_EQ(Values(k), before) << "the start put back";
                const std::string& t = o.Ending;
                if (FitStartsHas(t, "went to 0")) {
                    EXPECT_LE(amount(end), 1e-4 * amount(before));
                    break;
                }
                // the region it names, and what the model holds there
                const size_t at = t.find("fit region ");
                ASSERT_NE(at, std::string::npos);
                const int32_t r = std::atoi(t.c_str() + at + 11);
                ASSERT_GE(r, 1);
                ASSERT_LE(r, Regions->NumRegions());
                const Simfit::TRegionFinding f = finding(atEnd, r);
                if (FitStartsHas(t, "lie above the measured counts")) {
                    EXPECT_EQ(int(f.Kind), int(Simfit::TRegionKind::Misplaced));
                    EXPECT_GT(f.Above, 0.5 * f.Calculated);
                    EXPECT_LE(f.Under, 0.5 * f.Measured);
                    break;
                }
                EXPECT_EQ(int(f.Kind), int(Simfit::TRegionKind::Uncovered));
                EXPECT_TRUE(
                    FitStartsHas(t, "holds " + std::to_string(std::llround(f.Calculated)) + " counts in fit region"));
                EXPECT_LT(f.Covered, 0.4 * f.Signal);
                const Simfit::TRegionFinding then = finding(SpectrumAt(k, before), r);
                SetValues(k, before);
                if (FitStartsHas(t, "calibration has moved")) {
                    EXPECT_TRUE(moved);
                    EXPECT_LT(f.Calculated, 0.5 * then.Calculated);
                    std::vector<double> back = end;
                    back[0] = before[0];
                    back[1] = before[1];
                    EXPECT_GE(finding(SpectrumAt(k, back), r).Calculated, 0.5 * then.Calculated);
                    SetValues(k, before);
                } else if (FitStartsHas(t, "the model has no signal there")) {
                    EXPECT_EQ(int(then.Kind), int(Simfit::TRegionKind::Uncovered));
                    EXPECT_LT(then.Calculated, 0.1 * then.Signal);
                } else if (FitStartsHas(t, "does not lie under the measured one, at these values or the start's")) {
                    EXPECT_EQ(int(then.Kind), int(Simfit::TRegionKind::Uncovered));
                    EXPECT_GE(then.Calculated, 0.1 * then.Signal);
                } else {
                    EXPECT_TRUE(FitStartsHas(t, "the model has lost it"));
                    EXPECT_NE(int(then.Kind), int(Simfit::TRegionKind::Uncovered));
                }
                break;
            }
            std::printf("%s wide, start %d (offset %+.0f keV):%s\n", name.c_str(), i, offset, endings.c_str());
        }
        std::printf("%s wide: %d converged, %d ended as no result, %d other endings\n", name.c_str(), converged,
                    noResult, other);
    }
}
