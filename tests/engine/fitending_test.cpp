// Where a fit ends "converged": only at a point checked to be a minimum, and
// judged by the channels that were measured. Poisson measurements of fixed
// seeds of Au on Si 2000 (1e15 at/cm²) in case A's setup (2 MeV 4He at 165°,
// 1 keV per channel from 0, 15 keV FWHM), a flat background the model lacks
// where one is named:
//   - starts on a plateau: Au 50 under particles*sr 1e12, its amount alone
//     fitted over the gold peak (1780-1870) from 1 to 12 times the truth,
//     and Au 0.05 under 2e13 (1780-1900) from 400 to 600, where the region
//     sees only the surface plateau of a layer whose back edge lies below it
//     or just touches it: χ² changes next to nothing with the amount there,
//     in units of a reduced chi-square of 10^8 and more, while it falls by a
//     hundred such units towards the minimum. Every ending is the minimum
//     (within max(1, reduced chi-square)), or a failure that says the amount
//     does not change χ² or that the layer vanished and puts the start back;
//   - a region drawn past the measured spectrum's last channel (1878): Au 8
//     under 300 counts per channel, particles*sr and the amount fitted over
//     1750 to 1899, 1930 and 2040, and Au 2 under 100 per channel with the
//     calibration over the silicon edge (1090-1160) and the gold peak
//     (1700-1878, drawn to 1930): from the truth each converges at the
//     minimum, the same way whatever the region's end;
//   - the valley of particles*sr and a thin layer's amount: Au 20 with a
//     signal of 0.8 times five errors of a flat 20 counts per channel in
//     1780-1870, both fitted from the truth at the fit dialog's defaults
//     (draws where the curvature alone saw no gain): converged only within
//     max(1, reduced chi-square) of the minimum, else an honest failure.
// The minimum of each measurement: fits at 1e-5 from the truth and from the
// endings, restarted from the best until it falls no further.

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
#include <random>
#include <string>
#include <vector>

// (named, as the test programs compile their files in batches)
namespace fitending {

struct TEndCase {
    const char* Name;
    double Au, NdO, Background;
    int From, To;
    int High = 0;             // the measured spectrum's last channel (0: 2047)
    bool Particles = false;   // particles*sr fitted (the amount always is)
    bool Calibration = false; // the calibration fitted
    int From2 = 0, To2 = 0;   // a first region before the other (0: none)
};

bool Says(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

// a, b, particles*sr, the Au amount
std::vector<double> Values()
{
    return {Setup->Calibration.a(), Setup->Calibration.b(), Setup->NdO, Target->Layer(1).GetElementAmount(1)};
}

void SetValues(const std::vector<double>& x)
{
    Setup->Calibration.Set_a(x[0]);
    Setup->Calibration.Set_b(x[1]);
    Setup->NdO = x[2];
    Target->Layer(1).SetElementAmount(1, x[3]);
}

// The model of case c at its truth, its (last) region ending at To.
void Model(const TEndCase& c, int To)
{
    refcases::emptyModel();
    refcases::caseASetup();
    Setup->NdO = c.NdO;
    refcases::addLayer({{79, 1.0}}, c.Au);
    refcases::addLayer({{14, 1.0}}, 2000);
    Target->AddRBSRutherford(Projectile->Z, Projectile->M, 0, *ListOfCrSecs);
    Calc->Accuracy = 1;
    std::vector<std::pair<int, int>> regions;
    if (c.To2 > 0)
        regions.emplace_back(c.From2, c.To2);
    regions.emplace_back(c.From, To);
    Regions->SetNumRegions(int32_t(regions.size()));
    for (size_t r = 0; r < regions.size(); ++r) {
        Regions->Region(int32_t(r + 1)).SetMinChannel(regions[r].first);
        Regions->Region(int32_t(r + 1)).SetMaxChannel(regions[r].second);
    }
    Regions->Chi2Evaluation = 0;
}

// Draw Seed of case c's measurement: the truth's spectrum and the background
// with Poisson noise, ending at c.High.
TSpectrum Measurement(const TEndCase& c, unsigned Seed)
{
    Model(c, c.To);
    TSpectrum s = fitproblems::CalculatedSpectrum();
    s.HighChannel = std::max(s.HighChannel, 2047);
    std::mt19937 rng(Seed);
    for (int ch = 0; ch <= s.HighChannel; ++ch) {
        const double mean = s.Data[size_t(ch)] + c.Background;
        s.Data[size_t(ch)] = mean > 0 ? double(std::poisson_distribution<long>(mean)(rng)) : 0.0;
    }
    if (c.High > 0)
        s.HighChannel = c.High;
    return s;
}

struct TEnding {
    Simfit::TFitEnd End;
    double Chi2; // of the values where the fit ended (also where it put the start back)
    std::string Text;
    bool Restored;
    std::vector<double> x; // where the fit ended
};

TEnding FitFrom(const TEndCase& c, const TSpectrum& Measured, const std::vector<double>& Start, int32_t MaxIterations,
                double MaxError)
{
    SetValues(Start);
    double chi2 = 0;
    bool failed = false;
    std::string reason;
    Simfit::Fit(c.Calibration, c.Particles, false, true, 1, 0, Measured, MaxIterations, MaxError, false, 0, chi2,
                failed, reason);
    const Simfit::TFitSummary& s = Simfit::LastFitSummary();
    TEnding e{s.End, 0, s.Ending, s.Restored, Values()};
    const size_t fitted = 1 + (c.Particles ? 1 : 0) + (c.Calibration ? 2 : 0);
    if (s.Restored && s.Reached.size() == fitted) {
        // (the summary's values in parameter order: those fitted)
        std::vector<double> x = e.x;
        size_t k = 0;
        if (c.Calibration) {
            x[0] = s.Reached[k++];
            x[1] = s.Reached[k++];
        }
        if (c.Particles)
            x[2] = s.Reached[k++];
        x[3] = s.Reached[k];
        e.x = x;
    }
    const std::vector<double> now = Values();
    SetValues(e.x);
    e.Chi2 = Simfit::Chi2OfSpectra(Measured, fitproblems::CalculatedSpectrum(), 0);
    SetValues(now);
    return e;
}

// The lowest χ² of fits at 1e-5 from each of From, then from the best end
// until that falls by no more than 1e-3.
double Minimum(const TEndCase& c, const TSpectrum& Measured, const std::vector<std::vector<double>>& From)
{
    double best = 1e300;
    std::vector<double> bestX;
    auto take = [&](const std::vector<double>& x) {
        const TEnding e = FitFrom(c, Measured, x, 5000, 1e-5);
        if (e.End != Simfit::TFitEnd::Converged || !(e.Chi2 < best - 1e-3))
            return false;
        best = e.Chi2;
        bestX = e.x;
        return true;
    };
    for (const std::vector<double>& x : From)
        take(x);
    for (int r = 0; r < 4 && !bestX.empty() && take(bestX); ++r) {
    }
    return best;
}

int Free(const TEndCase& c) { return 1 + (c.Particles ? 1 : 0) + (c.Calibration ? 2 : 0); }

double Bound(const TEndCase& c, const TSpectrum& Measured, double Minimum)
{
    return std::max(1.0, Simfit::ReducedChi2(Minimum, Simfit::NumDataPoints(Measured, 0), Free(c)));
}

// A failure that says why and puts the start back: the amount changes
// nothing in the regions, or the layer vanished.
bool HonestFailure(const TEnding& e)
{
    return e.Restored && ((e.End == Simfit::TFitEnd::NoChange && Says(e.Text, "does not change χ²")) ||
                          (e.End == Simfit::TFitEnd::Implausible && Says(e.Text, "went to 0")));
}

} // namespace fitending

namespace {
class FitEnding : public EngineTest {};
} // namespace

TEST_F(FitEnding, StartsOnAPlateauEndAtTheMinimumOrSayWhy)
{
    using namespace fitending;
    const struct {
        TEndCase Case;
        std::vector<double> Amounts;
    } cases[] = {
        {{"Au 50 over its peak", 50, 1e12, 0, 1780, 1870}, {50, 100, 150, 200, 250, 300, 350, 400, 450, 500, 550, 600}},
        {{"Au 0.05 over the surface plateau", 0.05, 2e13, 0, 1780, 1900}, {400, 475, 525, 600}},
    };
    for (const auto& t : cases) {
        const TEndCase& c = t.Case;
        SCOPED_TRACE(c.Name);
        const TSpectrum measured = Measurement(c, 11);
        const std::vector<double> truth = Values();
        const double minimum = Minimum(c, measured, {truth});
        const double bound = Bound(c, measured, minimum);
        for (const double amount : t.Amounts) {
            SCOPED_TRACE("from Au " + std::to_string(amount));
            std::vector<double> start = truth;
            start[3] = amount;
            Model(c, c.To);
            const TEnding e = FitFrom(c, measured, start, 50, 0.01);
            if (e.End == Simfit::TFitEnd::Converged) {
                EXPECT_LE(e.Chi2 - minimum, bound) << e.Text << " at Au " << e.x[3];
            } else {
                EXPECT_TRUE(HonestFailure(e)) << e.Text;
            }
            std::printf("%s from Au %g: %s; Au %.5g, χ² %.6g above the minimum %.6g by %.3g\n", c.Name, amount,
                        e.Text.c_str(), e.x[3], e.Chi2, minimum, e.Chi2 - minimum);
        }
    }
}

TEST_F(FitEnding, ARegionDrawnPastTheMeasuredChannelsEndsAsOneThatIsNot)
{
    using namespace fitending;
    const struct {
        TEndCase Case;
        std::vector<int> Ends; // of the (last) region
    } cases[] = {
        {{"Au 8 under 300 per channel", 8, 2e11, 300, 1750, 1899, 1878, true}, {1899, 1930, 2040}},
        {{"Au 2 under 100 per channel, two regions", 2, 2e11, 100, 1700, 1878, 1878, true, true, 1090, 1160},
         {1878, 1930}},
    };
    for (const auto& t : cases) {
        const TEndCase& c = t.Case;
        SCOPED_TRACE(c.Name);
        const TSpectrum measured = Measurement(c, 23);
        const std::vector<double> truth = Values();
        const double minimum = Minimum(c, measured, {truth});
        const double bound = Bound(c, measured, minimum);
        std::vector<TEnding> ends;
        for (const int to : t.Ends) {
            SCOPED_TRACE("the region ending at " + std::to_string(to));
            Model(c, to);
            ends.push_back(FitFrom(c, measured, truth, 50, 0.01));
            const TEnding& e = ends.back();
            EXPECT_EQ(e.End, Simfit::TFitEnd::Converged) << e.Text;
            EXPECT_LE(e.Chi2 - minimum, bound) << e.Text;
            // the same path: the channels past the last measured one change nothing
            EXPECT_EQ(e.Text, ends.front().Text);
            EXPECT_EQ(e.x, ends.front().x);
            std::printf("%s, region to %d: %s; χ² %.6g above the minimum %.6g by %.3g\n", c.Name, to, e.Text.c_str(),
                        e.Chi2, minimum, e.Chi2 - minimum);
        }
    }
}

TEST_F(FitEnding, TheValleyOfParticlesAndAThinLayerIsFollowedOrNamed)
{
    using namespace fitending;
    TEndCase c{"Au 20, a signal of four errors over 20 per channel", 20, 1e12, 20, 1780, 1870, 0, true};
    // particles*sr for a calculated signal of 172 counts in the region, some
    // 0.8 times five errors of the 20 counts a channel there
    Model(c, c.To);
    const TSpectrum s = fitproblems::CalculatedSpectrum();
    double signal = 0;
    for (int ch = c.From; ch <= c.To; ++ch)
        signal += s.Data[size_t(ch)];
    c.NdO *= 172 / signal;
    for (const unsigned seed : {7u, 8u}) {
        SCOPED_TRACE("draw " + std::to_string(seed));
        const TSpectrum measured = Measurement(c, seed);
        const std::vector<double> truth = Values();
        const TEnding e = FitFrom(c, measured, truth, 50, 0.01);
        const double minimum = Minimum(c, measured, {truth, e.x});
        const double bound = Bound(c, measured, minimum);
        if (e.End == Simfit::TFitEnd::Converged) {
            EXPECT_LE(e.Chi2 - minimum, bound) << e.Text;
        } else {
            EXPECT_TRUE(HonestFailure(e) || e.End == Simfit::TFitEnd::Unconfirmed) << e.Text;
        }
        std::printf("%s, draw %u: %s; Au %.5g, particles*sr %.5g, χ² %.6g above the minimum %.6g by %.3g\n", c.Name,
                    seed, e.Text.c_str(), e.x[3], e.x[2], e.Chi2, minimum, e.Chi2 - minimum);
    }
}

TEST_F(FitEnding, NoFittedValueAloneLowersChi2WhereAFarCalibrationEnds)
{
    using namespace fitending;
    // Au 300 over its peak, the calibration, particles*sr and the amount
    // fitted at 0.001 with 1000 iterations from the truth with the amount
    // ten times too large: the calibration runs off to some 22 keV per
    // channel, where the resolution is narrower than a channel and χ² has a
    // kink along it. Where such a fit converges, neither the amount, nor
    // particles*sr, nor the gain, nor the offset alone, moved by 0.01 %,
    // 0.1 % or 1 % either way, lowers χ² by more than the tolerance there;
    // a fit that fails puts the start back. (This draw ended "converged"
    // where the amount alone, 0.1 % lower, gave 2.3 less at a tolerance of
    // 1.6, the lowest point of that line lying well within an error of it,
    // in units of the reduced chi-square of 158 there.)
    const TEndCase c{"Au 300 over its peak, the calibration fitted", 300, 1e11, 0, 1600, 1878, 0, true, true};
    const char* names[] = {"energy per channel", "offset", "particles*sr", "amount"};
    for (const unsigned seed : {9u}) {
        SCOPED_TRACE("draw " + std::to_string(seed));
        const TSpectrum measured = Measurement(c, seed);
        const std::vector<double> truth = Values();
        std::vector<double> start = truth;
        start[3] *= 10;
        Model(c, c.To);
        const TEnding e = FitFrom(c, measured, start, 1000, 0.001);
        std::printf("draw %u from Au %g: %s; a %.5g, b %.5g, particles*sr %.5g, Au %.5g, χ² %.6g\n", seed, start[3],
                    e.Text.c_str(), e.x[0], e.x[1], e.x[2], e.x[3], e.Chi2);
        if (e.End != Simfit::TFitEnd::Converged) {
            EXPECT_TRUE(e.Restored) << e.Text;
            continue;
        }
        const double tolerance = Simfit::ConvergenceTolerance(
            0.001, Simfit::ReducedChi2(e.Chi2, Simfit::NumDataPoints(measured, 0), Free(c)));
        for (size_t p = 0; p < 4; ++p)
            for (const double f : {1e-4, 1e-3, 1e-2})
                for (const double side : {1.0, -1.0}) {
                    std::vector<double> x = e.x;
                    x[p] *= 1 + side * f;
                    SetValues(x);
                    const double y = Simfit::Chi2OfSpectra(measured, fitproblems::CalculatedSpectrum(), 0);
                    EXPECT_GE(y, e.Chi2 - tolerance) << names[p] << " times " << 1 + side * f;
                }
        SetValues(e.x);
    }
}

TEST_F(FitEnding, ASoundFitFromTheTruthEndsAtTheMinimum)
{
    using namespace fitending;
    // the same problem from the truth converges at its minimum: the lines of
    // the single values take nothing from the path there
    const TEndCase c{"Au 300 over its peak, the calibration fitted", 300, 1e11, 0, 1600, 1878, 0, true, true};
    const TSpectrum measured = Measurement(c, 9);
    const std::vector<double> truth = Values();
    const TEnding e = FitFrom(c, measured, truth, 1000, 0.001);
    ASSERT_EQ(e.End, Simfit::TFitEnd::Converged) << e.Text;
    const double minimum = Minimum(c, measured, {truth, e.x});
    const double tolerance =
        Simfit::ConvergenceTolerance(0.001, Simfit::ReducedChi2(minimum, Simfit::NumDataPoints(measured, 0), Free(c)));
    EXPECT_LE(e.Chi2 - minimum, tolerance) << e.Text;
    std::printf("from the truth: %s; χ² %.6g, the minimum %.6g\n", e.Text.c_str(), e.Chi2, minimum);
}
