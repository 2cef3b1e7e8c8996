// Fits of problems whose data determine the fitted values although the model
// cannot explain every count, on Poisson measurements drawn with fixed seeds
// from case A's setup (2 MeV 4He, theta 165, 1 keV/channel from 0 keV):
//   - sound problems the counts guard must not refuse, each from the true
//     values and from near starts (the calibration within 2 % / 10 keV, the
//     other fitted values within 20 %), pressed at the fit dialog's defaults
//     until the fit converges (at most 8 presses):
//       * the calibration alone of Au 590 on Si, particles*sr held at 0.45
//         times its true value (the model explains less than half of the
//         counts everywhere);
//       * particles*sr and the amount of a trace Au layer (8 ×1e15 at/cm² on
//         Si) over a flat background of 100 counts per channel the model
//         lacks, with and without the calibration;
//     the counts guard refuses none of them and no ending blames the
//     calibration; each converges within max(1, reduced chi-square) of its
//     minimum (the lowest of fits restarted at 1e-5 from the truth and from
//     every end), saying how much of the counts it leaves unexplained where
//     that is more than half. The last has other minima a near start can
//     reach: there a fit converges at the lowest or at a minimum of its
//     own, or fails naming the amount that changes nothing where it ended;
//     from the truth it reaches the lowest;
//   - problems at the edge of what the curvature check resolves, fitted at
//     0.001 with 1000 iterations from near starts, two presses each: Au 590
//     on Si at about 5 counts per channel in the Au peak, and with a
//     background of 5 % of the Au peak the model lacks. No ending says "not
//     confirmed" where the minimum of restarted fits lies less than the
//     tolerance of convergence below its chi-square, and no ending advises
//     "press Fit again" where that press hands back the same values.
// Two starts or draws per case here; TARVEX_FIT_TABLE_STARTS=10 runs ten.

#include "enginefixture.h"
#include "support/fitproblems.h"
#include "support/referencecases.h"

#include "engine/modelobjects.h"
#include "engine/regions.h"
#include "engine/simfit.h"
#include "engine/simplexfit.h"
#include "engine/spectrum.h"
#include "physics/calc.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

int SoundStarts()
{
    const char* e = std::getenv("TARVEX_FIT_TABLE_STARTS");
    return e ? std::max(std::atoi(e), 1) : 2;
}

bool Says(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

struct TSoundCase {
    const char* Name;
    double Au;             // the Au layer on Si 2000 (1e15 at/cm²)
    double NdO;            // particles*sr of the measurement
    double Background;     // counts per channel the model lacks (absolute)
    double PeakBackground; // the same as a share of the highest count in the regions
    int From, To;          // the fit region
    bool Calibration, Particles, Composition;
    double HeldNdO = 1; // the model's particles*sr as a share of the truth where it is held
    // Whether the problem has other minima than its lowest, which a start
    // may reach: then the fit from the truth converges within max(1,
    // reduced chi-square) of the lowest, and every other fit that converges
    // does so at a minimum of its own (restarted fits from its end find
    // nothing lower by more than that); one that fails names a parameter
    // that does not change chi-square there. Else every start converges
    // within that of the lowest minimum.
    bool OtherMinima = false;
};

// What the fit moves: a, b, NdO, the Au amount.
std::vector<double> SoundValues()
{
    return {Setup->Calibration.a(), Setup->Calibration.b(), Setup->NdO, Target->Layer(1).GetElementAmount(1)};
}

void SetSoundValues(const std::vector<double>& x)
{
    Setup->Calibration.Set_a(x[0]);
    Setup->Calibration.Set_b(x[1]);
    Setup->NdO = x[2];
    Target->Layer(1).SetElementAmount(1, x[3]);
}

// The model of case c at its truth, with its region.
void SoundModel(const TSoundCase& c)
{
    refcases::emptyModel();
    refcases::caseASetup();
    Setup->NdO = c.NdO;
    refcases::addLayer({{79, 1.0}}, c.Au);
    refcases::addLayer({{14, 1.0}}, 2000);
    Target->AddRBSRutherford(Projectile->Z, Projectile->M, 0, *ListOfCrSecs);
    Calc->Accuracy = 1;
    Regions->SetNumRegions(1);
    Regions->Region(1).SetMinChannel(c.From);
    Regions->Region(1).SetMaxChannel(c.To);
    Regions->Chi2Evaluation = 0;
}

// Draw Seed of case c's measurement: the truth's spectrum and the background,
// with Poisson noise.
TSpectrum SoundMeasured(const TSoundCase& c, unsigned Seed)
{
    SoundModel(c);
    TSpectrum s = fitproblems::CalculatedSpectrum();
    double peak = 0;
    for (int ch = c.From; ch <= std::min(c.To, s.HighChannel); ++ch)
        peak = std::max(peak, s.Data[size_t(ch)]);
    const double background = c.Background + c.PeakBackground * peak;
    s.HighChannel = std::max(s.HighChannel, c.To);
    std::mt19937 rng(Seed);
    for (int ch = 0; ch <= s.HighChannel; ++ch) {
        const double mean = s.Data[size_t(ch)] + background;
        s.Data[size_t(ch)] = mean > 0 ? double(std::poisson_distribution<long>(mean)(rng)) : 0.0;
    }
    return s;
}

struct TSoundOutcome {
    Simfit::TFitEnd End;
    double Chi2;
    std::string Ending;
    std::vector<double> x;
};

TSoundOutcome SoundFit(const TSoundCase& c, const TSpectrum& Measured, int32_t MaxIterations, double MaxError)
{
    double chi2 = 0;
    bool failed = false;
    std::string reason;
    Simfit::Fit(c.Calibration, c.Particles, false, c.Composition, 1, 0, Measured, MaxIterations, MaxError, false, 0,
                chi2, failed, reason);
    const Simfit::TFitSummary& s = Simfit::LastFitSummary();
    return {s.End,
            s.End == Simfit::TFitEnd::Converged ? chi2
                                                : Simfit::Chi2OfSpectra(Measured, fitproblems::CalculatedSpectrum(), 0),
            s.Ending, SoundValues()};
}

// Start Index around the truth x: the calibration within 2 % / 10 keV, the
// other fitted values within 20 %, the values not fitted as they are.
std::vector<double> SoundStart(const TSoundCase& c, const std::vector<double>& x, int Index)
{
    std::vector<double> y = x;
    std::mt19937 rng(4099u + 7907u * unsigned(Index));
    std::uniform_real_distribution<double> u(-1, 1);
    const double a = u(rng), b = u(rng), n = u(rng), d = u(rng);
    if (c.Calibration) {
        y[0] *= 1 + 0.02 * a;
        y[1] += 10 * b;
    }
    if (c.Particles)
        y[2] *= 1 + 0.2 * n;
    if (c.Composition)
        y[3] *= 1 + 0.2 * d;
    return y;
}

// The minimum of case c's measurement: fits at 1e-5 restarted from each of
// From and then from their best end until that no longer falls by 1e-3.
double SoundMinimum(const TSoundCase& c, const TSpectrum& Measured, const std::vector<std::vector<double>>& From)
{
    double best = 1e300;
    std::vector<double> bestX;
    for (const std::vector<double>& x : From) {
        SetSoundValues(x);
        const TSoundOutcome o = SoundFit(c, Measured, 5000, 1e-5);
        if (o.Chi2 < best) {
            best = o.Chi2;
            bestX = o.x;
        }
    }
    for (int r = 0; r < 4 && !bestX.empty(); ++r) {
        SetSoundValues(bestX);
        const TSoundOutcome o = SoundFit(c, Measured, 5000, 1e-5);
        if (!(o.Chi2 < best - 1e-3)) {
            best = std::min(best, o.Chi2);
            break;
        }
        best = o.Chi2;
        bestX = o.x;
    }
    return best;
}

int FreeParameters(const TSoundCase& c)
{
    return (c.Calibration ? 2 : 0) + (c.Particles ? 1 : 0) + (c.Composition ? 1 : 0);
}

class FitSoundProblems : public EngineTest {};

} // namespace

TEST_F(FitSoundProblems, TheCountsGuardRefusesNoSoundFit)
{
    const TSoundCase cases[] = {
        {"calibration, particles*sr held at 0.45", 590, 1e12, 0, 0, 800, 1950, true, false, false, 0.45},
        {"particles*sr and a trace Au over a background", 8, 2e11, 100, 0, 1700, 1950, false, true, true},
        // (its lowest minimum stretches the Au peak over the region to mimic
        // the background, at a calibration of some 0.05 keV per channel;
        // another lies near 0.7 keV per channel, and a thick Au layer whose
        // edge stands for the background, where its amount changes nothing,
        // comes within a few hundred of the lowest)
        {"the same with the calibration", 8, 2e11, 100, 0, 1700, 1950, true, true, true, 1, true},
    };
    for (const TSoundCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TSpectrum measured = SoundMeasured(c, 2027);
        const std::vector<double> truth = SoundValues();
        std::vector<double> model = truth;
        model[2] *= c.HeldNdO;
        std::vector<std::vector<double>> starts = {model};
        for (int s = 0; s < SoundStarts(); ++s)
            starts.push_back(SoundStart(c, model, s));
        std::vector<TSoundOutcome> ends;
        std::vector<int> presses;
        for (const std::vector<double>& start : starts) {
            SetSoundValues(start);
            TSoundOutcome o;
            int press = 1;
            for (;; ++press) {
                const std::vector<double> before = SoundValues();
                o = SoundFit(c, measured, 50, 0.01);
                if (o.End != Simfit::TFitEnd::IterationLimit || o.x == before || press == 8)
                    break;
            }
            ends.push_back(o);
            presses.push_back(press);
        }
        std::vector<std::vector<double>> from = {model};
        for (const TSoundOutcome& o : ends)
            from.push_back(o.x);
        const double minimum = SoundMinimum(c, measured, from);
        const int points = Simfit::NumDataPoints(measured, 0);
        const double bound = std::max(1.0, Simfit::ReducedChi2(minimum, points, FreeParameters(c)));
        for (size_t s = 0; s < ends.size(); ++s) {
            const TSoundOutcome& o = ends[s];
            SCOPED_TRACE(s == 0 ? std::string("from the truth") : "near start " + std::to_string(s - 1));
            EXPECT_FALSE(Says(o.Ending, "check the energy calibration")) << o.Ending;
            EXPECT_NE(o.End, Simfit::TFitEnd::Implausible) << o.Ending;
            if (!c.OtherMinima || s == 0) {
                EXPECT_EQ(o.End, Simfit::TFitEnd::Converged) << o.Ending;
                EXPECT_LE(o.Chi2 - minimum, bound) << o.Ending;
            } else if (o.End == Simfit::TFitEnd::Converged) {
                const double own = SoundMinimum(c, measured, {o.x});
                EXPECT_LE(o.Chi2 - own, std::max(1.0, Simfit::ReducedChi2(own, points, FreeParameters(c)))) << o.Ending;
            } else {
                EXPECT_EQ(o.End, Simfit::TFitEnd::NoChange) << o.Ending;
                EXPECT_TRUE(Says(o.Ending, "does not change χ²")) << o.Ending;
            }
            if (c.HeldNdO < 0.5) {
                EXPECT_TRUE(Says(o.Ending, "% of the measured counts in the fit regions unexplained")) << o.Ending;
            }
            std::printf("%s, start %zu: %s after %d presses, %.4g above the minimum %.6g (bound %.4g); a %.6g, b "
                        "%.4g, NdO %.4g, Au %.4g\n",
                        c.Name, s, o.Ending.c_str(), presses[s], o.Chi2 - minimum, minimum, bound, o.x[0], o.x[1],
                        o.x[2], o.x[3]);
        }
    }
}

TEST_F(FitSoundProblems, NotConfirmedOnlyAboveTheTolerance)
{
    // NdO 4e9: about 5 counts a channel at the top of the Au peak
    const TSoundCase cases[] = {
        {"about 5 counts per channel", 590, 4e9, 0, 0, 800, 1950, true, true, true},
        {"a background of 5 % of the Au peak", 590, 1e12, 0, 0.05, 800, 1950, true, true, true},
    };
    const double maxError = 0.001;
    for (const TSoundCase& c : cases) {
        SCOPED_TRACE(c.Name);
        int notConfirmed = 0, falselyNotConfirmed = 0, ends = 0;
        for (int draw = 0; draw < SoundStarts(); ++draw) {
            SCOPED_TRACE("draw " + std::to_string(draw));
            const TSpectrum measured = SoundMeasured(c, 3001u + unsigned(draw));
            const std::vector<double> truth = SoundValues();
            SetSoundValues(SoundStart(c, truth, draw));
            std::vector<TSoundOutcome> presses;
            std::vector<std::vector<double>> before;
            for (int press = 0; press < 3; ++press) {
                before.push_back(SoundValues());
                presses.push_back(SoundFit(c, measured, 1000, maxError));
            }
            std::vector<std::vector<double>> from = {truth};
            for (const TSoundOutcome& o : presses)
                from.push_back(o.x);
            const double minimum = SoundMinimum(c, measured, from);
            const int points = Simfit::NumDataPoints(measured, 0);
            // the last press is only the next of the second
            for (size_t p = 0; p + 1 < presses.size(); ++p) {
                const TSoundOutcome& o = presses[p];
                SCOPED_TRACE(o.Ending);
                ++ends;
                const double tolerance =
                    Simfit::ConvergenceTolerance(maxError, Simfit::ReducedChi2(o.Chi2, points, FreeParameters(c)));
                if (Says(o.Ending, "not confirmed")) {
                    ++notConfirmed;
                    EXPECT_GT(o.Chi2 - minimum, tolerance) << "the minimum " << minimum;
                    falselyNotConfirmed += o.Chi2 - minimum > tolerance ? 0 : 1;
                }
                if (Says(o.Ending, "press Fit again")) {
                    EXPECT_NE(presses[p + 1].x, before[p + 1]) << "the next press changed nothing";
                }
                std::printf("%s, draw %d, press %zu: %s, %.4g above the minimum %.6g (tolerance %.3g)\n", c.Name, draw,
                            p + 1, o.Ending.c_str(), o.Chi2 - minimum, minimum, tolerance);
            }
        }
        std::printf("%s: %d of %d endings not confirmed, %d of them within the tolerance of the minimum\n", c.Name,
                    notConfirmed, ends, falselyNotConfirmed);
    }
}
