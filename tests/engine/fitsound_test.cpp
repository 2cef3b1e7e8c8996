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
    int From2 = 0, To2 = 0; // a second fit region (0: none), listed first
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
    std::vector<std::pair<int, int>> regions = {{c.From, c.To}};
    if (c.To2 > 0)
        regions.insert(regions.begin(), {c.From2, c.To2});
    Regions->SetNumRegions(int32_t(regions.size()));
    for (size_t r = 0; r < regions.size(); ++r) {
        Regions->Region(int32_t(r + 1)).SetMinChannel(regions[r].first);
        Regions->Region(int32_t(r + 1)).SetMaxChannel(regions[r].second);
    }
    Regions->Chi2Evaluation = 0;
}

// Draw Seed of case c's measurement of 2048 channels: the truth's spectrum
// and the background, with Poisson noise.
TSpectrum SoundMeasured(const TSoundCase& c, unsigned Seed)
{
    SoundModel(c);
    TSpectrum s = fitproblems::CalculatedSpectrum();
    double peak = 0;
    for (int ch = c.From; ch <= std::min(c.To, s.HighChannel); ++ch)
        peak = std::max(peak, s.Data[size_t(ch)]);
    const double background = c.Background + c.PeakBackground * peak;
    s.HighChannel = std::max({s.HighChannel, c.To, 2047});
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

// A trace Au layer (8 ×1e15 at/cm² on Si 2000) under a flat background of 100
// or 300 counts per channel the model lacks, the calibration exact and held,
// over the Au peak (channels 1700-1950) alone and together with the Si
// plateau (950-1100): fitted as the amount alone from 0.1, 0.25 and 4 times
// the truth, and as particles*sr and the amount from particles*sr at 0.1 and
// 0.2 times the truth (the amount at 1 and 0.25 times) and both at 4 times,
// pressed at the fit dialog's defaults until the fit converges. The model's
// signal lies under the measured one, so every fit converges within max(1,
// reduced chi-square) of the minimum reached from the true values, and says
// how much of the counts it leaves unexplained where that is more than half
// (at a background of 300 over the Au peak alone it explains about a quarter).
TEST_F(FitSoundProblems, ATracePeakOverABackgroundConvergesFromLowStarts)
{
    struct TStart {
        double NdO, Au; // times the truth
    };
    const std::vector<TStart> amountStarts = {{1, 0.1}, {1, 0.25}, {1, 4}};
    const std::vector<TStart> bothStarts = {{0.1, 1}, {0.2, 0.25}, {4, 4}};
    int fits = 0, converged = 0;
    double worst = -1e300;
    for (const int regions : {1, 2})
        for (const double background : {100.0, 300.0})
            for (const bool particles : {false, true}) {
                TSoundCase c{"trace Au over a background", 8, 2e11, background, 0, 1700, 1950, false, particles, true};
                if (regions == 2) {
                    c.From2 = 950;
                    c.To2 = 1100;
                }
                const std::string name = std::to_string(regions) + " region(s), background " +
                                         std::to_string(int(background)) +
                                         (particles ? ", particles*sr and the amount" : ", the amount alone");
                SCOPED_TRACE(name);
                const TSpectrum measured = SoundMeasured(c, 4111u + unsigned(background));
                const std::vector<double> truth = SoundValues();
                const double minimum = SoundMinimum(c, measured, {truth});
                const int points = Simfit::NumDataPoints(measured, 0);
                const double bound = std::max(1.0, Simfit::ReducedChi2(minimum, points, FreeParameters(c)));
                for (const TStart& st : particles ? bothStarts : amountStarts) {
                    SCOPED_TRACE("particles*sr x " + std::to_string(st.NdO) + ", Au x " + std::to_string(st.Au));
                    std::vector<double> start = truth;
                    start[2] *= st.NdO;
                    start[3] *= st.Au;
                    SetSoundValues(start);
                    TSoundOutcome o;
                    int press = 1;
                    for (;; ++press) {
                        const std::vector<double> before = SoundValues();
                        o = SoundFit(c, measured, 50, 0.01);
                        if (o.End != Simfit::TFitEnd::IterationLimit || o.x == before || press == 8)
                            break;
                    }
                    ++fits;
                    converged += o.End == Simfit::TFitEnd::Converged ? 1 : 0;
                    EXPECT_EQ(o.End, Simfit::TFitEnd::Converged) << o.Ending;
                    EXPECT_LE(o.Chi2 - minimum, bound) << o.Ending;
                    worst = std::max(worst, o.Chi2 - minimum);
                    double model = 0, all = 0;
                    {
                        const TSpectrum s = fitproblems::CalculatedSpectrum();
                        for (int32_t r = 1; r <= Regions->NumRegions(); ++r)
                            for (int ch = Regions->Region(r).MinChannel(); ch <= Regions->Region(r).MaxChannel();
                                 ++ch) {
                                model += ch <= s.HighChannel ? s.Data[size_t(ch)] : 0.0;
                                all += measured.Data[size_t(ch)];
                            }
                    }
                    EXPECT_EQ(Says(o.Ending, "% of the measured counts in the fit regions unexplained"),
                              model < 0.5 * all)
                        << o.Ending;
                    std::printf("%s, start particles*sr x %.2g, Au x %.2g: %s after %d presses, %.4g above the "
                                "minimum %.6g (bound %.4g); NdO %.4g, Au %.4g\n",
                                name.c_str(), st.NdO, st.Au, o.Ending.c_str(), press, o.Chi2 - minimum, minimum, bound,
                                o.x[2], o.x[3]);
                }
            }
    std::printf("trace peaks over a background: %d of %d fits converged, the worst %.4g above its minimum\n", converged,
                fits, worst);
}

// Ends that are no result, judged by the end point, each with the reason
// measured there, the start put back bit for bit (Au 100 on Si 2000, 2 MeV
// 4He at 165 degrees, 1 keV per channel, particles*sr 2e11):
//   - the amount alone, the calibration held 60 keV off (the model's peak
//     lies where the measurement has none): the amount goes to 0, and the
//     fit fails saying the layer's amount went to 0 while the model's Si
//     signal still lies under the measured one;
//   - the calibration alone against a measurement without the gold (a Si
//     edge at 900-1200, a flat 5 counts per channel at 1700-1950): the fit
//     squeezes the whole spectrum into a few keV spread over the channels
//     (0.006 keV per channel), a trace under the Si edge, and fails saying
//     that the fitted calibration moved the model's signal out of region 1,
//     where the start's calibration brings it back;
//   - a region over a tail above the Au edge that the model lacks (a pile-up
//     tail, say), the calibration and particles*sr fitted: the model holds
//     nothing there at the end, as the start did, and the ending says so
//     without blaming the calibration, which has moved;
//   - the Si amount alone against the measurement without the gold: the
//     model's Au peak sits over the flat 5 counts per channel, and the
//     ending says that its counts lie above the measured ones.
TEST_F(FitSoundProblems, EndsThatAreNoResultSayWhatWasMeasured)
{
    struct TEndCase {
        const char* Name;
        bool Gold;   // the measurement holds the Au layer
        double Tail; // counts of the tail's top channel above the Au edge
        double Flat; // counts per channel over 1700-1950 the model lacks
        bool Calibration, Particles, Composition;
        double HeldOffset; // the model's offset (keV) where the calibration is held
        std::vector<std::pair<int, int>> Regions;
        size_t Named;        // the region the ending names (from 0)
        bool Misplaced;      // the model's signal lies above the measured (else: it covers too little)
        const char* Says;    // in the ending
        const char* NotSays; // never in the ending
    };
    const TEndCase cases[] = {
        {"the layer's amount goes to 0",
         true,
         0,
         0,
         false,
         false,
         true,
         60,
         {{900, 1950}},
         0,
         false,
         "the amount of layer 1 went to 0 (the fit started from Au 100)",
         "calibration has moved"},
        {"the calibration moves the signal out",
         false,
         0,
         5,
         true,
         false,
         false,
         0,
         {{900, 1200}, {1700, 1950}},
         0,
         false,
         "and with the calibration of the start the model holds 107269 there: the fitted energy calibration has "
         "moved the model's signal out of that region",
         "went to 0"},
        {"a region over a tail only",
         true,
         2000,
         0,
         true,
         true,
         false,
         0,
         {{900, 1860}, {1880, 1990}},
         1,
         false,
         "the spectrum of the start values held 0 there and covered 0 of that signal: the model has no signal "
         "there",
         "calibration has moved"},
        {"the model's peak where the measurement has little",
         false,
         0,
         5,
         false,
         false,
         true,
         0,
         {{900, 1200}, {1700, 1950}},
         1,
         true,
         "counts the calculated spectrum holds in fit region 2 (channels 1700 to 1950) lie above the measured counts "
         "by more than twice their error",
         "calibration has moved"},
    };
    for (const TEndCase& c : cases) {
        SCOPED_TRACE(c.Name);
        refcases::emptyModel();
        refcases::caseASetup();
        ::Setup->NdO = 2e11;
        refcases::addLayer({{79, 1.0}}, c.Gold ? 100 : 0.001);
        refcases::addLayer({{14, 1.0}}, 2000);
        Target->AddRBSRutherford(Projectile->Z, Projectile->M, 0, *ListOfCrSecs);
        Calc->Accuracy = 1;
        Regions->SetNumRegions(int32_t(c.Regions.size()));
        for (size_t r = 0; r < c.Regions.size(); ++r) {
            Regions->Region(int32_t(r + 1)).SetMinChannel(c.Regions[r].first);
            Regions->Region(int32_t(r + 1)).SetMaxChannel(c.Regions[r].second);
        }
        Regions->Chi2Evaluation = 0;
        TSpectrum measured = fitproblems::CalculatedSpectrum();
        measured.HighChannel = 2047;
        std::mt19937 rng(5003);
        for (int ch = 0; ch <= measured.HighChannel; ++ch) {
            double mean = measured.Data[size_t(ch)];
            if (ch >= 1700 && ch <= 1950)
                mean += c.Flat;
            if (ch > 1850)
                mean += c.Tail * std::exp(-(ch - 1850) / 40.0);
            measured.Data[size_t(ch)] = mean > 0 ? double(std::poisson_distribution<long>(mean)(rng)) : 0.0;
        }
        Target->Layer(1).SetElementAmount(1, 100);
        if (!c.Calibration)
            ::Setup->Calibration.Set_b(c.HeldOffset);
        const std::vector<double> start = SoundValues();
        double chi2 = 0;
        bool failed = false;
        std::string reason;
        // (the Si layer's amount where the measurement lacks the gold)
        const int32_t layer = c.Composition && !c.Gold ? 2 : 1;
        const double si = Target->Layer(2).GetElementAmount(1);
        Simfit::Fit(c.Calibration, c.Particles, false, c.Composition, layer, 0, measured, 300, 0.01, false, 0, chi2,
                    failed, reason);
        const Simfit::TFitSummary& s = Simfit::LastFitSummary();
        std::printf("%s: %s\n", c.Name, s.Ending.c_str());
        EXPECT_TRUE(failed);
        EXPECT_EQ(s.End, Simfit::TFitEnd::Implausible) << s.Ending;
        EXPECT_TRUE(Says(s.Ending, c.Says)) << s.Ending;
        EXPECT_FALSE(Says(s.Ending, c.NotSays)) << s.Ending;
        EXPECT_TRUE(Says(s.Ending, "initial values restored")) << s.Ending;
        EXPECT_EQ(SoundValues(), start);
        EXPECT_EQ(Target->Layer(2).GetElementAmount(1), si);

        // the reason against the end point
        std::vector<double> end = start;
        size_t p = 0;
        ASSERT_EQ(s.Reached.size(), size_t((c.Calibration ? 2 : 0) + (c.Particles ? 1 : 0) + (c.Composition ? 1 : 0)));
        if (c.Calibration) {
            end[0] = s.Reached[p++];
            end[1] = s.Reached[p++];
        }
        if (c.Particles)
            end[2] = s.Reached[p++];
        if (c.Composition && layer == 1)
            end[3] = s.Reached[p++];
        SetSoundValues(end);
        if (layer == 2)
            Target->Layer(2).SetElementAmount(1, s.Reached[p++]);
        const TSpectrum atEnd = fitproblems::CalculatedSpectrum();
        Target->Layer(2).SetElementAmount(1, si);
        SetSoundValues(start);
        const TSpectrum atStart = fitproblems::CalculatedSpectrum();
        auto counts = [&](const TSpectrum& S, size_t r) {
            double n = 0;
            for (int ch = c.Regions[r].first; ch <= c.Regions[r].second; ++ch)
                n += ch <= S.HighChannel ? S.Data[size_t(ch)] : 0.0;
            return n;
        };
        const size_t k = c.Named;
        if (c.Composition && layer == 1) {
            // the amount at 0, the Si signal under the measured one
            EXPECT_LE(end[3], 1e-4 * start[3]);
            EXPECT_GT(counts(atEnd, k), 0.2 * counts(measured, k));
            EXPECT_FALSE(Says(s.Ending, "fit region 1 ("));
            continue;
        }
        if (c.Misplaced) {
            // more than half of the model's counts there lie above the
            // measured ones by more than twice their error
            double above = 0;
            for (int ch = c.Regions[k].first; ch <= c.Regions[k].second; ++ch) {
                const double d = atEnd.Data[size_t(ch)] - measured.Data[size_t(ch)];
                above += std::max(d - 2 * std::sqrt(std::max(atEnd.Data[size_t(ch)], 1.0)), 0.0);
            }
            EXPECT_GT(above, 0.5 * counts(atEnd, k));
            EXPECT_TRUE(Says(s.Ending, std::to_string(std::llround(above)) + " of the " +
                                           std::to_string(std::llround(counts(atEnd, k))) + " counts"))
                << s.Ending;
            continue;
        }
        // the region named holds a tenth or less of the measured counts at
        // the end, as the ending says
        EXPECT_LT(counts(atEnd, k), 0.1 * counts(measured, k));
        EXPECT_TRUE(Says(s.Ending, "holds " + std::to_string(std::llround(counts(atEnd, k))) +
                                       " counts in fit region " + std::to_string(k + 1)))
            << s.Ending;
        EXPECT_NE(end[0], start[0]);
        if (c.Gold) {
            // the start held none there either
            EXPECT_LT(counts(atStart, k), 1.0);
        } else {
            // the counts fell, and the start's calibration brings them back
            EXPECT_LT(counts(atEnd, k), 0.5 * counts(atStart, k));
            std::vector<double> back = end;
            back[0] = start[0];
            back[1] = start[1];
            SetSoundValues(back);
            EXPECT_GE(counts(fitproblems::CalculatedSpectrum(), k), 0.5 * counts(atStart, k));
            SetSoundValues(start);
        }
    }
}
