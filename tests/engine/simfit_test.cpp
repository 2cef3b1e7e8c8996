// The fit of the model to a measured spectrum.

#include "foundation/units.h"
#include "enginefixture.h"

#include "engine/fitresult.h"
#include "engine/modelcheck.h"
#include "engine/modelobjects.h"
#include "engine/regions.h"
#include "engine/simfit.h"
#include "engine/simulate.h"
#include "engine/spectrum.h"
#include "engine/status.h"
#include "foundation/gammafunction.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/element.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <charconv>
#include <cstdio>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>

namespace {

class Fit : public EngineTest {
protected:
    // 2 MeV 4He, 165 degrees, CoPt (1:1) 390e15 at/cm^2 on silicon,
    // 2.28 keV/channel + 105.5 keV, low accuracy.
    void CoPtOnSilicon()
    {
        Target->Reset();
        ListOfCrSecs->Reset();
        AddLayer(*Target, {{27, 0.5}, {78, 0.5}}, 390);
        AddLayer(*Target, {{14, 1.0}}, 3000);
        ::Setup->E0 = 2000;
        ::Setup->SetAlpha(0);
        ::Setup->SetBeta(15 * Units::DegToRad);
        ::Setup->SetTheta(165 * Units::DegToRad);
        ::Setup->Calibration.Set_a(2.28);
        ::Setup->Calibration.Set_b(105.5);
        ::Setup->NdO = 2e10;
        Calc->Accuracy = 1;
        AddRutherford();
        Regions->SetNumRegions(1);
        Regions->Region(1).SetMinChannel(300);
        Regions->Region(1).SetMaxChannel(800);
    }

    // The calculated spectrum with Poisson noise (fixed seed).
    TSpectrum Measured(unsigned seed = 20261213)
    {
        TSpectrum s = Calculate();
        std::mt19937 rng(seed);
        for (int c = 0; c <= s.HighChannel; ++c) {
            const double mean = s.Data[size_t(c)];
            if (mean > 0) {
                std::poisson_distribution<long> p(mean);
                s.Data[size_t(c)] = double(p(rng));
            }
        }
        return s;
    }

    struct Outcome {
        double chi2 = 0;
        bool failed = false;
        std::string reason;
    };
    Outcome RunFit(bool cal, bool part, bool rough, bool comp, const TSpectrum& measured, int maxIter = 500,
                   double maxError = 1e-4, bool calcError = false, int layer = 1, int method = 0)
    {
        Outcome o;
        o.chi2 = 12345;
        o.reason = "old";
        Simfit::Fit(cal, part, rough, comp, layer, method, measured, maxIter, maxError, calcError, 0, o.chi2, o.failed,
                    o.reason);
        return o;
    }
};

TSpectrum Counts(std::initializer_list<std::pair<int, double>> channels, int high)
{
    TSpectrum s;
    s.HighChannel = high;
    for (auto [c, v] : channels)
        s.Data[size_t(c)] = v;
    return s;
}

} // namespace

TEST_F(Fit, ChiSquareByChannelAndByRegion)
{
    const TSpectrum E = Counts({{1, 3}, {2, 100}, {3, 10}, {4, 4}, {5, 50}}, 5);
    const TSpectrum S = Counts({{1, 1}, {2, 90}, {3, 12}, {4, 0}, {5, 60}}, 5);
    Regions->SetNumRegions(1);
    Regions->Region(1).SetMinChannel(0); // channel 0 never counts
    Regions->Region(1).SetMaxChannel(4);
    // 3 counts: weight 0.25; 100: 0.01; 10: 0.1; 4: 0.25
    const double byChannel = 0.25 * 4 + 0.01 * 100 + 0.1 * 4 + 0.25 * 16;
    EXPECT_NEAR(Simfit::Chi2OfSpectra(E, S, 0), byChannel, 1e-12);
    EXPECT_EQ(Simfit::NumDataPoints(E, 0), 4);
    // integrals: measured 117, simulated 103
    EXPECT_NEAR(Simfit::Chi2OfSpectra(E, S, 1), 14.0 * 14.0 / 117, 1e-12);

    // a second region over channels 4..9: channel 4 counts twice in the
    // chi-square but once among the data points; the regions end at the
    // measured spectrum's last channel
    Regions->SetNumRegions(2);
    Regions->Region(2).SetMinChannel(4);
    Regions->Region(2).SetMaxChannel(9);
    EXPECT_NEAR(Simfit::Chi2OfSpectra(E, S, 0), byChannel + 0.25 * 16 + 100.0 / 50, 1e-12);
    EXPECT_EQ(Simfit::NumDataPoints(E, 0), 5);
    EXPECT_EQ(Simfit::NumDataPoints(E, 1), 2);
    Regions->Region(2).SetMinChannel(0);
    Regions->Region(2).SetMaxChannel(4);
    EXPECT_EQ(Simfit::NumDataPoints(E, 1), 1);

    // A simulated spectrum that ends early does not shorten a region: its
    // channels above its last one count as empty, and the data points stay.
    TSpectrum shortS = S;
    shortS.HighChannel = 3;
    Regions->Region(2).SetMinChannel(4);
    Regions->Region(2).SetMaxChannel(9);
    EXPECT_NEAR(Simfit::Chi2OfSpectra(E, shortS, 0), byChannel + 0.25 * 16 + 50.0 * 50.0 / 50, 1e-12);
    EXPECT_NEAR(Simfit::Chi2OfSpectra(E, shortS, 1), 14.0 * 14.0 / 117 + (54.0 - 0) * 54.0 / 54, 1e-12);
    EXPECT_EQ(Simfit::NumDataPoints(E, 0), 5);
}

TEST_F(Fit, RecoversCalibrationParticlesAndLayerWithinTheirErrors)
{
    CoPtOnSilicon();
    const TSpectrum measured = Measured();
    const double a0 = 2.28, b0 = 105.5, ndo0 = 2e10, co0 = 195, pt0 = 195;

    ::Setup->Calibration.Set_a(2.25);
    ::Setup->Calibration.Set_b(100);
    ::Setup->NdO = 1.7e10;
    Target->Layer(1).SetElementAmount(1, 170);
    Target->Layer(1).SetElementAmount(2, 215);
    HeadlessFitResultWindow().ShowCount = 0;
    const Outcome o = RunFit(true, true, false, true, measured, 2000, 1e-5, true);
    ASSERT_FALSE(o.failed) << o.reason;
    EXPECT_TRUE(o.reason.empty());

    const Simfit::TFitSummary& s = Simfit::LastFitSummary();
    ASSERT_EQ(s.Kinds, (std::vector<int32_t>{1, 2, 3, 5, 6}));
    const double truth[] = {a0, b0, ndo0, co0, pt0};
    for (size_t p = 0; p < 5; ++p) {
        SCOPED_TRACE(p);
        ASSERT_GT(s.Errors[p], 0);
        EXPECT_NEAR(s.Values[p], truth[p], 3 * s.Errors[p]);
        EXPECT_LT(s.Errors[p], 0.05 * truth[p]);
    }
    // the model holds the fitted values
    EXPECT_NEAR(::Setup->Calibration.a(), s.Values[0], 1e-12);
    EXPECT_NEAR(Target->Layer(1).D, s.Values[3] + s.Values[4], 1e-9);
    // degrees of freedom: the channels of the region that both spectra
    // reach, less the five parameters
    const int points = std::min(800, measured.HighChannel) - 300 + 1;
    EXPECT_NEAR(s.DegreesOfFreedom, points - 5, 1);
    EXPECT_GT(s.Q, 0.001);
    EXPECT_NEAR(s.Q, Gamma::gammq(0.5 * s.DegreesOfFreedom, 0.5 * o.chi2), 1e-12);

    // the result window
    const TRecordingFitResultWindow& w = HeadlessFitResultWindow();
    EXPECT_EQ(w.ShowCount, 1);
    // the first line names the ending
    EXPECT_EQ(w.Last.Label1.rfind("Converged (", 0), 0u) << w.Last.Label1;
    const std::string tail = " iterations)   Number of fit parameters: 5   Layer: 1";
    EXPECT_EQ(w.Last.Label1.substr(w.Last.Label1.size() - std::min(w.Last.Label1.size(), tail.size())), tail);
    EXPECT_EQ(w.Last.Label2.rfind("Chi^2: ", 0), 0u);
    EXPECT_NE(w.Last.Label2.find("   Quality of fit Q: "), std::string::npos);
    EXPECT_EQ(w.Last.NumResults, 6);
    EXPECT_EQ(w.Last.ResultLabel[1].rfind("Energy/channel (general calibration): 2.2", 0), 0u);
    EXPECT_NE(w.Last.ResultLabel[1].find(" +- "), std::string::npos);
    EXPECT_EQ(w.Last.ResultLabel[2].rfind("Calib. offset (general calibration): ", 0), 0u);
    EXPECT_EQ(w.Last.ResultLabel[3].rfind("Particles*sr: ", 0), 0u);
    EXPECT_NE(w.Last.ResultLabel[3].find("E+10 +- "), std::string::npos);
    EXPECT_EQ(w.Last.ResultLabel[4].rfind("Amount Co: ", 0), 0u);
    EXPECT_EQ(w.Last.ResultLabel[5].rfind("Amount Pt: ", 0), 0u);
    EXPECT_EQ(w.Last.ResultLabel[6].rfind("Layer thickness: ", 0), 0u);
    EXPECT_TRUE(w.Last.ResultVisible[6]);
    EXPECT_FALSE(w.Last.ResultVisible[7]);
}

// Particles*sr alone is fitted to the chi-square minimum in closed form: the
// weighted least squares of the measured counts on the calculated spectrum.
// It never raises the chi-square, is never negative, and a spectrum with no
// calculated counts in the regions is a failure that says why.
TEST_F(Fit, OnlyParticlesGoesToTheChi2Minimum)
{
    CoPtOnSilicon();
    const TSpectrum exact = Calculate(); // NdO 2e10, no noise
    const TSpectrum measured = Measured();
    // the closed-form minimum of sum w (e - k s)^2 for the Poisson measurement
    const TSpectrum unit = [this] {
        ::Setup->NdO = 1;
        return Calculate();
    }();
    double es = 0, ss = 0;
    for (int ch = 300; ch <= std::min(800, measured.HighChannel); ++ch) {
        const double e = measured.Data[size_t(ch)], w = e > 4 ? 1 / e : 0.25, u = unit.Data[size_t(ch)];
        es += w * e * u;
        ss += w * u * u;
    }
    const double best = es / ss;
    for (const double start : {0.5e10, 2e10, best, 8e10}) {
        SCOPED_TRACE(start);
        ::Setup->NdO = start;
        const double before = Simfit::Chi2OfSpectra(measured, Calculate(), 0);
        const Outcome o = RunFit(false, true, false, false, measured);
        EXPECT_FALSE(o.failed) << o.reason;
        EXPECT_NEAR(::Setup->NdO, best, 1e-9 * best);
        EXPECT_LE(o.chi2, before + 1e-9 * before);
        EXPECT_NEAR(o.chi2, Simfit::Chi2OfSpectra(measured, Calculate(), 0), 1e-9 * o.chi2);
        EXPECT_EQ(Simfit::LastFitSummary().Ending.rfind("Fit converged after 0 iterations", 0), 0u);
    }
    {
        // without noise the truth itself
        ::Setup->NdO = 0.5e10;
        const Outcome o = RunFit(false, true, false, false, exact);
        EXPECT_FALSE(o.failed) << o.reason;
        EXPECT_NEAR(::Setup->NdO, 2e10, 1e-9 * 2e10);
        EXPECT_NEAR(o.chi2, 0, 1e-9);
    }
    {
        // measured counts that only a negative scale would match
        TSpectrum negative = measured;
        for (int ch = 0; ch <= negative.HighChannel; ++ch)
            negative.Data[size_t(ch)] = -negative.Data[size_t(ch)];
        ::Setup->NdO = 2e10;
        const Outcome o = RunFit(false, true, false, false, negative);
        EXPECT_TRUE(o.failed);
        EXPECT_NE(o.reason.find("Particles*sr has no positive best value"), std::string::npos) << o.reason;
        EXPECT_EQ(::Setup->NdO, 2e10);
    }
    {
        // nothing calculated in the region
        Regions->Region(1).SetMinChannel(1700);
        Regions->Region(1).SetMaxChannel(1800);
        TSpectrum far = measured;
        far.HighChannel = std::max(far.HighChannel, 1800);
        for (int ch = 1700; ch <= 1800; ++ch)
            far.Data[size_t(ch)] = 10;
        ::Setup->NdO = 2e10;
        const Outcome o = RunFit(false, true, false, false, far);
        EXPECT_TRUE(o.failed);
        EXPECT_NE(o.reason.find("The calculated spectrum holds 0 counts in fit region 1 (channels 1700 to 1800) and "
                                "covers 0 of the 1010 measured counts above the measurement's level there (0 per "
                                "channel): the spectrum of the start values held 0 there and covered 0 of that "
                                "signal: the model has no signal there"),
                  std::string::npos)
            << o.reason;
        EXPECT_EQ(::Setup->NdO, 2e10);
        EXPECT_EQ(Simfit::LastFitSummary().Ending.rfind("Fit failed after 0 iterations: the calculated spectrum", 0),
                  0u)
            << Simfit::LastFitSummary().Ending;
    }
}

// A start that the model check refuses (a beam below the energy where
// particles are given up, a cut-off above the beam) ends the fit at once with
// the check's finding and the model as it was, with and without particles*sr.
TEST_F(Fit, ARefusedStartFailsWithTheCheckFinding)
{
    CoPtOnSilicon();
    const TSpectrum measured = Measured();
    const struct {
        const char* name;
        double E0, EMin;
    } cases[] = {{"beam at 5 keV", 5, 10}, {"cut-off above the beam", 2000, 3000}};
    for (const auto& c : cases)
        for (const bool particles : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (particles ? " with particles*sr" : ""));
            ::Setup->E0 = c.E0;
            Calc->EMin = c.EMin;
            ::Setup->Calibration.Set_a(2.3);
            ::Setup->NdO = 1.9e10;
            const Outcome o = RunFit(true, particles, false, false, measured);
            EXPECT_TRUE(o.failed);
            EXPECT_NE(o.reason.find("The start cannot be calculated: "), std::string::npos) << o.reason;
            // the cut-off is named, and the beam said to lie below it
            EXPECT_NE(o.reason.find("minimum energy = " + Modelcheck::ValueText(c.EMin) +
                                    " (the cut-off must lie below the incident energy; the incident energy, " +
                                    Modelcheck::ValueText(c.E0) + " keV, lies below it)"),
                      std::string::npos)
                << o.reason;
            EXPECT_EQ(o.chi2, -1);
            const Simfit::TFitSummary& s = Simfit::LastFitSummary();
            EXPECT_EQ(s.End, Simfit::TFitEnd::Refused);
            EXPECT_EQ(s.Ending.rfind("Fit failed after 0 iterations: the start cannot be calculated: ", 0), 0u)
                << s.Ending;
            EXPECT_EQ(::Setup->E0, c.E0);
            EXPECT_EQ(::Setup->Calibration.a(), 2.3);
            EXPECT_EQ(::Setup->NdO, 1.9e10);
            EXPECT_FALSE(Simulate->CalculatingSpectrum());
        }
}

TEST_F(Fit, FailuresRestoreTheModel)
{
    CoPtOnSilicon();
    const TSpectrum measured = Measured();
    const double a = 2.3, b = 104.0, ndo = 1.9e10;
    auto start = [&] {
        ::Setup->Calibration.Set_a(a);
        ::Setup->Calibration.Set_b(b);
        ::Setup->NdO = ndo;
        Target->Layer(1).s2 = 0;
        Calc->ElementSpectrum = true;
    };
    auto expectStart = [&](const char* what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(::Setup->Calibration.a(), a);
        EXPECT_EQ(::Setup->Calibration.b(), b);
        EXPECT_EQ(::Setup->NdO, ndo);
        EXPECT_EQ(Target->Layer(1).s2, 0.0);
        EXPECT_EQ(Target->Layer(1).D, 390.0);
        EXPECT_TRUE(Calc->ElementSpectrum);
    };

    {
        start();
        const Outcome o = RunFit(false, false, false, false, measured);
        EXPECT_TRUE(o.failed);
        EXPECT_EQ(o.reason, "Nothing to fit. All parameters are fixed.");
        EXPECT_EQ(o.chi2, 12345);
    }
    {
        // The roughness of a smooth layer has its minimum at 0: from 100 the
        // reflection and the expansion step below it; such a trial point lies
        // out of bounds, and the fit goes on to the bound.
        CoPtOnSilicon();
        Target->Layer(1).LayerRoughness.RoughnessType = 3; // Gamma, smooth while s2 is 0
        const TSpectrum smooth = Calculate();
        Target->Layer(1).s2 = 100;
        const double chi2Start = Simfit::Chi2OfSpectra(smooth, Calculate(), 0);
        const Outcome o = RunFit(false, false, true, false, smooth);
        EXPECT_FALSE(o.failed) << o.reason;
        EXPECT_GE(Target->Layer(1).s2, 0.0);
        EXPECT_LT(Target->Layer(1).s2, 10.0);
        EXPECT_LT(o.chi2, 0.01 * chi2Start);
        EXPECT_EQ(::Setup->Calibration.a(), 2.28);
    }
    {
        // the user aborts the fifth calculation
        start();
        int reports = 0;
        TStatusTextPanel main;
        Status->StatusPanel = &main;
        Status->EventPump = [&] {
            if (++reports == 5)
                Status->AbortCalculation = true;
        };
        const Outcome o = RunFit(true, false, false, false, measured);
        Status->EventPump = nullptr;
        Status->StatusPanel = nullptr;
        EXPECT_TRUE(o.failed);
        EXPECT_EQ(o.reason.rfind("The fit was aborted after ", 0), 0u) << o.reason;
        EXPECT_EQ(Simfit::LastFitSummary().Ending.rfind("Fit aborted after ", 0), 0u);
        EXPECT_EQ(o.chi2, -1);
        expectStart("aborted");
    }
    {
        // an error inside a later calculation
        start();
        int reports = 0;
        Status->EventPump = [&] {
            if (++reports == 12)
                throw std::runtime_error("Problem calculating spectrum");
        };
        const Outcome o = RunFit(true, true, false, false, measured);
        Status->EventPump = nullptr;
        EXPECT_TRUE(o.failed);
        EXPECT_NE(o.reason.find("Problem calculating spectrum"), std::string::npos);
        const std::string& ending = Simfit::LastFitSummary().Ending;
        EXPECT_EQ(ending.rfind("Fit failed after ", 0), 0u) << ending;
        EXPECT_NE(ending.find(": problem calculating spectrum; initial values restored"), std::string::npos) << ending;
        EXPECT_EQ(o.chi2, -1);
        expectStart("error");
        EXPECT_FALSE(Simulate->CalculatingSpectrum());
        EXPECT_FALSE(Status->Busy());
    }
    for (const double huge : {std::numeric_limits<double>::infinity(), std::nan("")}) {
        // a measured channel whose chi-square is not a finite number
        SCOPED_TRACE(huge);
        start();
        TSpectrum bad = measured;
        bad.Data[500] = huge;
        const Outcome o = RunFit(true, true, false, false, bad);
        EXPECT_TRUE(o.failed);
        EXPECT_NE(o.reason.find("χ² is not a finite number"), std::string::npos) << o.reason;
        EXPECT_EQ(o.chi2, -1);
        expectStart("not finite");
    }
    {
        // an iteration limit of 0 still ends: after one iteration, at the mean point
        start();
        const Outcome o = RunFit(true, false, false, false, measured, 0, 1e-9);
        EXPECT_TRUE(o.failed);
        EXPECT_EQ(o.reason,
                  "Iteration limit reached after 1 iteration: the fit did not reach the desired accuracy. The "
                  "values reached are kept: press Fit again to go on from them, or raise the maximum number "
                  "of iterations.");
        EXPECT_GT(o.chi2, 0);
        EXPECT_NE(::Setup->Calibration.a(), a);
        EXPECT_TRUE(Calc->ElementSpectrum);
    }
}

// The Fit Results window gives a fitted roughness as the FWHM of the
// layer's thickness distribution after the fit, and its error in that unit:
// chi-square rises by about 1 from the fitted FWHM to the FWHM plus its
// error, and the truth lies within three errors. A rough layer fitted to
// Poisson counts, and a smooth one fitted to the calculated spectrum
// (its minimum at 0, where the error's step starts at the bound).
TEST_F(Fit, TheResultWindowGivesAFittedRoughnessAsTheLayersFWHM)
{
    const double k = 2 * std::sqrt(2 * std::log(2.0));
    const struct {
        const char* name;
        double truth, start; // FWHM, 1e15 atoms/cm^2
        bool noise;
        double ndo;
    } cases[] = {
        {"rough", 60, 30, true, 2e10},
        {"smooth", 0, 25, false, 2e12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoPtOnSilicon();
        ::Setup->NdO = c.ndo;
        TLayer& layer = Target->Layer(1);
        layer.LayerRoughness.RoughnessType = RoughnessTypGamma;
        layer.s2 = std::pow(c.truth / k, 2);
        const TSpectrum measured = c.noise ? Measured() : Calculate();
        layer.s2 = std::pow(c.start / k, 2);
        HeadlessFitResultWindow().ShowCount = 0;
        const Outcome o = RunFit(false, false, true, false, measured, 500, 1e-5, true);
        ASSERT_FALSE(o.failed) << o.reason;
        const TRecordingFitResultWindow& w = HeadlessFitResultWindow();
        ASSERT_EQ(w.ShowCount, 1);
        ASSERT_EQ(w.Last.NumResults, 1);

        const double fwhm = std::sqrt(layer.s2) * k;
        const std::string& line = w.Last.ResultLabel[1];
        const std::string head = "Layer roughness: " + FitNumberText(4, fwhm) + " +- ";
        ASSERT_EQ(line.rfind(head, 0), 0u) << line;
        double error = -1;
        std::from_chars(line.data() + head.size(), line.data() + line.size(), error);
        ASSERT_GT(error, 0) << line;
        EXPECT_LE(std::fabs(fwhm - c.truth), 3 * error) << line;

        const double chi2 = Simfit::Chi2OfSpectra(measured, Calculate(), 0);
        layer.s2 = std::pow((fwhm + error) / k, 2);
        const double rise = Simfit::Chi2OfSpectra(measured, Calculate(), 0) - chi2;
        EXPECT_GT(rise, 0.5) << line;
        EXPECT_LT(rise, 2.0) << line;
        std::printf("%s: %s (truth %g), chi2 rise at FWHM + error %.3f\n", c.name, line.c_str(), c.truth, rise);
    }
}

TEST(FitNumbers, TextsOfTheResultWindow)
{
    const struct {
        double v;
        const char* text;
    } cases[] = {
        {2.28, "2.2800"},     {105.5, "105.5000"},    {-3.25, "-3.2500"},   {0.5, "0.50000"},        {0.05, "0.050000"},
        {0.005, "0.0050000"}, {0.0005, "5.0000E-04"}, {2e10, "2.0000E+10"}, {1234567, "1.2346E+06"}, {0, "0.0000"},
    };
    for (const auto& t : cases)
        EXPECT_EQ(FitNumberText(4, t.v), t.text) << t.v;
    EXPECT_EQ(FitNumberText(2, 1234567), "1.23E+06");
    EXPECT_EQ(FitNumberText(4, std::nan("")), "undefined");
}

// A roughness is fitted as the variance v of the layer's thickness and shown
// as the FWHM k sqrt(v), k = 2 sqrt(2 ln 2), its error as the FWHM's step up
// to the variance v + dv (numbers worked out by hand); the other kinds are
// shown as fitted.
TEST(FitNumbers, ARoughnessIsShownAsTheFWHMOfTheThicknessDistribution)
{
    const struct {
        int32_t kind;
        double v, dv, value, error, within;
    } cases[] = {
        {4, 105630.686, 400.7755, 765.33711, 1.4505159, 1e-5}, // dv << v: k dv / (2 sqrt(v))
        {4, 400, 4, 47.096401, 0.23489622, 1e-7},              // sigma 20 +- 0.1
        {4, 0, 9, 0, 7.0644601, 1e-7},                         // a smooth layer: k sqrt(dv)
        {4, 400, -1, 47.096401, -1, 1e-6},                     // unknown stays unknown
        {3, 2e10, 1e8, 2e10, 1e8, 0},
        {5, 195, 2.5, 195, 2.5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.v << " " << c.dv);
        const Simfit::TShownFitResult r = Simfit::ShownFitResult(c.kind, c.v, c.dv);
        EXPECT_NEAR(r.Value, c.value, c.within * std::max(1.0, c.value));
        EXPECT_NEAR(r.Error, c.error, c.within);
    }
}

// The rule a fit's end point is judged by, region by region, on both sides
// of each of its thresholds: 20 channels, the measured and the calculated
// counts made by hand, the numbers worked out by hand.
TEST(FitEndRule, ARegionIsJudgedByWhereTheModelsSignalLies)
{
    using Simfit::TRegionKind;
    // Peak: counts p over channels 5..14 on a flat level b; Model: counts m
    // over the same channels (0 elsewhere) and m2 over channels 15..19.
    auto region = [](double b, double p, double m, double m2 = 0) {
        std::vector<double> e(20, b), s(20, 0.0);
        for (size_t i = 5; i < 15; ++i) {
            e[i] += p;
            s[i] = m;
        }
        for (size_t i = 15; i < 20; ++i)
            s[i] = m2;
        return std::make_pair(e, s);
    };
    const struct {
        const char* Name;
        std::pair<std::vector<double>, std::vector<double>> Counts;
        TRegionKind Kind;
        double Level, Signal, Covered;
    } cases[] = {
        // the model covers four tenths of a measured signal of 1000 counts:
        // the seam of the rule
        {"covers four tenths", region(0, 100, 40), TRegionKind::Sound, 0, 1000, 400},
        {"covers less than four tenths", region(0, 100, 39.9), TRegionKind::Uncovered, 0, 1000, 399},
        {"covers nothing", region(0, 100, 0), TRegionKind::Uncovered, 0, 1000, 0},
        // a measured signal of 100 counts or more is one (10 counts a
        // channel), 99 is none
        {"a signal of 99 counts", region(0, 9.9, 0.5), TRegionKind::Sound, 0, 99, 5},
        {"a signal of 100 counts", region(0, 10, 0.5), TRegionKind::Uncovered, 0, 100, 5},
        // over a level of 400 (the model's ten empty channels), a signal
        // must also hold five errors of all the measured counts: 440 counts
        // of 8440 are fewer (5 sqrt(8440) = 459.3), 470 of 8470 more
        {"a signal within five errors of the level", region(400, 44, 1), TRegionKind::Sound, 400, 440, 10},
        {"a signal beyond five errors of the level", region(400, 47, 1), TRegionKind::Uncovered, 400, 470, 10},
        // a trace peak under a background the model lacks, the model's peak
        // three times too high: it lies under the measured signal
        {"a peak over a background", region(300, 40, 120), TRegionKind::Sound, 300, 400, 400},
        // a model higher than the measurement everywhere
        {"particles*sr held too high", region(0, 100, 250), TRegionKind::Sound, 0, 1000, 1000},
        // the model's signal where the measurement has nothing (channels
        // 15..19), 20 a channel under the peak: more than half of its counts
        // lie above the measured beyond twice their error and it holds half
        // of the measured counts under it, or it lies under
        {"above the measured", region(0, 100, 50, 200), TRegionKind::Misplaced, 0, 1000, 500},
        {"above, and more than half under it", region(0, 100, 51, 200), TRegionKind::Sound, 0, 1000, 510},
        {"less than half of its counts above", region(0, 100, 50, 110), TRegionKind::Sound, 0, 1000, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const Simfit::TRegionFinding f = Simfit::JudgeRegion(c.Counts.first, c.Counts.second);
        EXPECT_EQ(int(f.Kind), int(c.Kind));
        EXPECT_NEAR(f.Level, c.Level, 1e-9);
        EXPECT_NEAR(f.Signal, c.Signal, 1e-9);
        EXPECT_NEAR(f.Covered, c.Covered, 1e-9);
    }
    // The counts of "above the measured": 5 (200 - 2 sqrt 200) = 858.6 of
    // 1500 above, 500 of 1000 under it; with 110, 5 (110 - 2 sqrt 110) =
    // 445.1 of 1050.
    {
        const auto [e, s] = region(0, 100, 50, 200);
        const Simfit::TRegionFinding f = Simfit::JudgeRegion(e, s);
        EXPECT_NEAR(f.Above, 5 * (200 - 2 * std::sqrt(200.0)), 1e-9);
        EXPECT_NEAR(f.Calculated, 1500, 1e-9);
        EXPECT_NEAR(f.Under, 500, 1e-9);
        EXPECT_NEAR(f.Measured, 1000, 1e-9);
    }
    // Channels past the measured spectrum's last channel (Beyond: their
    // calculated counts) were never measured: they take no part in the
    // level, the signal or what the model covers, and count in the test of a
    // signal where the measurement has little as channels it holds nothing
    // in. A peak of 400 counts over a level of 300 in 20 channels, 5 of
    // them under the model's peak (80 a channel, the signal covered whole):
    // with 30 empty channels past the measurement the level stays 300 and
    // the region is sound, where empty measured channels there would make
    // the level 0 and leave 6000 counts of signal uncovered.
    {
        std::vector<double> e(20, 300.0), s(20, 0.0);
        for (size_t i = 5; i < 10; ++i) {
            e[i] += 80;
            s[i] = 80;
        }
        const std::vector<double> past(30, 0.0);
        const Simfit::TRegionFinding f = Simfit::JudgeRegion(e, s, past);
        EXPECT_EQ(int(f.Kind), int(TRegionKind::Sound));
        EXPECT_EQ(f.Level, 300);
        EXPECT_NEAR(f.Signal, 400, 1e-9);
        EXPECT_NEAR(f.Covered, 400, 1e-9);
        EXPECT_NEAR(f.Measured, 6400, 1e-9);
        std::vector<double> e0 = e, s0 = s;
        e0.insert(e0.end(), past.begin(), past.end());
        s0.insert(s0.end(), past.begin(), past.end());
        EXPECT_EQ(int(Simfit::JudgeRegion(e0, s0).Kind), int(TRegionKind::Uncovered));
        // the model's peak past the measurement: 5 channels of 200 there and
        // 50 a channel under a measured peak of 100 (1000 counts) lie where
        // the measurement has little; with 51 a channel it holds more than
        // half of the measured counts under it, and with 110 past the
        // measurement less than half of its counts lie above
        const struct {
            double Under, Past;
            TRegionKind Kind;
        } past5[] = {{50, 200, TRegionKind::Misplaced}, {51, 200, TRegionKind::Sound}, {50, 110, TRegionKind::Sound}};
        for (const auto& c : past5) {
            SCOPED_TRACE(std::to_string(c.Under) + " under, " + std::to_string(c.Past) + " past");
            const auto [e1, s1] = region(0, 100, c.Under);
            const Simfit::TRegionFinding g =
                Simfit::JudgeRegion(std::vector<double>(e1.begin(), e1.begin() + 15),
                                    std::vector<double>(s1.begin(), s1.begin() + 15), std::vector<double>(5, c.Past));
            EXPECT_EQ(int(g.Kind), int(c.Kind));
            EXPECT_NEAR(g.Above, 5 * std::max(c.Past - 2 * std::sqrt(c.Past), 0.0), 1e-9);
            EXPECT_NEAR(g.Calculated, 10 * c.Under + 5 * c.Past, 1e-9);
            EXPECT_NEAR(g.Measured, 1000, 1e-9);
        }
        // The model's highest channel is taken over the channels past the
        // measurement too: a model whose peak lies past the data holds a
        // hundredth of that top or less in the measured channels outside its
        // peaks. A measured level of 300 in 20 channels, a peak of 200 over
        // it in 5 of them that the model holds whole, and 3 a channel of the
        // model in the other 15: with a channel past the measurement above
        // 300, 3 lies under a hundredth of the model's top, those 15
        // channels give the level 300 and the region is sound; with one of
        // 300 or less (or none) the model's top is its 200 in the measured
        // peak, no channel lies outside its peaks, the level is 0 and the
        // model covers 1045 of a signal of 7000.
        const struct {
            std::vector<double> Past;
            TRegionKind Kind;
            double Level;
        } top[] = {{{}, TRegionKind::Uncovered, 0},
                   {{100}, TRegionKind::Uncovered, 0},
                   {{300}, TRegionKind::Uncovered, 0},
                   {{301}, TRegionKind::Sound, 300},
                   {{400}, TRegionKind::Sound, 300}};
        for (const auto& c : top) {
            SCOPED_TRACE(c.Past.empty() ? std::string("none past") : std::to_string(c.Past[0]) + " past");
            std::vector<double> e(20, 300.0), s(20, 3.0);
            for (size_t i = 5; i < 10; ++i) {
                e[i] += 200;
                s[i] = 200;
            }
            const Simfit::TRegionFinding f = Simfit::JudgeRegion(e, s, c.Past);
            EXPECT_EQ(int(f.Kind), int(c.Kind));
            EXPECT_EQ(f.Level, c.Level);
            EXPECT_NEAR(f.Signal, c.Level > 0 ? 1000 : 7000, 1e-9);
            EXPECT_NEAR(f.Covered, c.Level > 0 ? 1000 : 1045, 1e-9);
        }
    }
    // The level is the median of the measured counts where the model holds
    // less than a hundredth of its highest channel, where five channels or
    // more are so: with four the level is 0 and a model of 5 a channel covers
    // 80 of 2000 counts; with five the flat 100 a channel is the level, and
    // no signal is left above it. A model without counts has the level 0.
    {
        std::vector<double> e(20, 100.0), s(20, 5.0);
        for (size_t i = 0; i < 4; ++i)
            s[i] = 0.0499; // below a hundredth of 5
        Simfit::TRegionFinding f = Simfit::JudgeRegion(e, s);
        EXPECT_EQ(int(f.Kind), int(TRegionKind::Uncovered));
        EXPECT_EQ(f.Level, 0);
        s[4] = 0.0499;
        f = Simfit::JudgeRegion(e, s);
        EXPECT_EQ(int(f.Kind), int(TRegionKind::Sound));
        EXPECT_EQ(f.Level, 100);
        EXPECT_EQ(f.Signal, 0);
        s[4] = 0.01 * 5.0; // a hundredth: inside the model's signal
        EXPECT_EQ(Simfit::JudgeRegion(e, s).Level, 0);
        // a level only where the model's empty channels lie at it: 100 a
        // channel in 15 of them and 200 in the other 5 (a quarter, more than
        // three errors of 10 off) keep the level 100; a sixth channel of 200
        // makes it 0
        std::vector<double> e2(25, 100.0), s2(25, 0.0);
        for (size_t i = 0; i < 5; ++i) {
            s2[i] = 5;
            e2[20 + i] = 200;
        }
        EXPECT_EQ(Simfit::JudgeRegion(e2, s2).Level, 100);
        e2[19] = 200;
        EXPECT_EQ(Simfit::JudgeRegion(e2, s2).Level, 0);
        const Simfit::TRegionFinding none = Simfit::JudgeRegion(e, std::vector<double>(20, 0.0));
        EXPECT_EQ(none.Level, 0);
        EXPECT_EQ(int(none.Kind), int(TRegionKind::Uncovered));
    }
}

TEST_F(Fit, RefusedWhileACalculationRuns)
{
    CoPtOnSilicon();
    const TSpectrum measured = Calculate();
    bool refused = false, tried = false;
    Status->EventPump = [&] {
        if (tried)
            return;
        tried = true;
        double chi2 = 0;
        bool failed = false;
        std::string reason;
        try {
            Simfit::Fit(false, true, false, false, 1, 0, measured, 10, 1e-3, false, 0, chi2, failed, reason);
        } catch (const EEngineBusy&) {
            refused = true;
        }
    };
    const TSpectrum s = Calculate();
    Status->EventPump = nullptr;
    EXPECT_TRUE(tried);
    EXPECT_TRUE(refused);
    EXPECT_EQ(s.Data, measured.Data);
}

// "Energy calibration" fits the calibration the calculation places the
// detected particles' counts with. A document whose one calibration names the
// beam's ion holds it twice, as the general calibration and as the ion's own:
// both move together. An own calibration that differs from the general one
// is fitted alone, and the general one keeps its values. The result lines say
// which calibration was fitted.
TEST_F(Fit, TheCalibrationInUseIsTheOneFitted)
{
    const struct {
        const char* name;
        double generalA, generalB; // the general calibration at the start; 0: as the ion's
        const char* fitted;
    } cases[] = {
        {"one calibration naming the ion", 0, 0, "He and general"},
        {"an own calibration beside another general one", 3.1, 20, "He"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoPtOnSilicon();
        const int Z = Projectile->Z;
        ASSERT_EQ(Z, 2);
        TCalibration& cal = ::Setup->Calibration;
        // the measurement made at 2.28 keV/channel + 105 keV with He's own calibration
        cal.Set_a(c.generalA > 0 ? c.generalA : 2.28);
        cal.Set_b(c.generalA > 0 ? c.generalB : 105);
        cal.UseElementCalibration[size_t(Z)] = true;
        cal.ElementCalibration[size_t(Z)].Set_a(2.28);
        cal.ElementCalibration[size_t(Z)].Set_b(105);
        const TSpectrum measured = Measured();
        // the start: 2.25 / 100
        if (c.generalA == 0) {
            cal.Set_a(2.25);
            cal.Set_b(100);
        }
        cal.ElementCalibration[size_t(Z)].Set_a(2.25);
        cal.ElementCalibration[size_t(Z)].Set_b(100);

        const Outcome o = RunFit(true, true, false, false, measured, 2000, 1e-5, true);
        ASSERT_FALSE(o.failed) << o.reason;
        const Simfit::TFitSummary& s = Simfit::LastFitSummary();
        EXPECT_EQ(s.Calibration, c.fitted);
        ASSERT_GT(s.Errors[0], 0);
        ASSERT_GT(s.Errors[1], 0);
        const TCalibrationData& ion = cal.ElementCalibration[size_t(Z)];
        EXPECT_NEAR(ion.a(), 2.28, 3 * s.Errors[0]);
        EXPECT_NEAR(ion.b(), 105, 3 * s.Errors[1]);
        EXPECT_LT(s.Errors[0], 0.01);
        EXPECT_EQ(ion.a(), s.Values[0]);
        EXPECT_EQ(ion.b(), s.Values[1]);
        if (c.generalA == 0) {
            EXPECT_EQ(cal.a(), ion.a());
            EXPECT_EQ(cal.b(), ion.b());
        } else {
            EXPECT_EQ(cal.a(), c.generalA);
            EXPECT_EQ(cal.b(), c.generalB);
        }
        const TRecordingFitResultWindow& w = HeadlessFitResultWindow();
        EXPECT_EQ(w.Last.ResultLabel[1].rfind("Energy/channel (" + std::string(c.fitted) + " calibration): ", 0), 0u)
            << w.Last.ResultLabel[1];
        EXPECT_EQ(w.Last.ResultLabel[2].rfind("Calib. offset (" + std::string(c.fitted) + " calibration): ", 0), 0u)
            << w.Last.ResultLabel[2];
    }
}

// Every fit tells how it ended; a fit stopped by its iteration limit has no
// error estimate, and its result lines say why.
TEST_F(Fit, EveryFitSaysHowItEnded)
{
    CoPtOnSilicon();
    const TSpectrum measured = Measured();
    ::Setup->Calibration.Set_a(2.25);
    ::Setup->Calibration.Set_b(100);
    HeadlessFitResultWindow().ShowCount = 0;
    Outcome o = RunFit(true, true, false, false, measured, 3, 1e-5, true);
    EXPECT_TRUE(o.failed);
    EXPECT_EQ(o.reason, "Iteration limit reached after 3 iterations: the fit did not reach the desired accuracy. The "
                        "values reached are kept: press Fit again to go on from them, or raise the maximum number of "
                        "iterations.");
    {
        const Simfit::TFitSummary& s = Simfit::LastFitSummary();
        EXPECT_EQ(s.End, Simfit::TFitEnd::IterationLimit);
        EXPECT_EQ(s.Iterations, 3);
        EXPECT_EQ(s.Ending,
                  "Fit failed after 3 iterations: iteration limit reached; press Fit again to go on, or raise the "
                  "iteration limit");
        EXPECT_FALSE(s.ErrorsEstimated);
        EXPECT_EQ(s.Why, std::vector<Simfit::TErrorWhy>(3, Simfit::TErrorWhy::NotConverged));
        const TRecordingFitResultWindow& w = HeadlessFitResultWindow();
        EXPECT_EQ(w.ShowCount, 1);
        EXPECT_EQ(w.Last.Label1, "Iteration limit reached (3)   Number of fit parameters: 3");
        for (int line = 1; line <= 3; ++line)
            EXPECT_NE(w.Last.ResultLabel[size_t(line)].find(" +- unknown (fit did not converge)"), std::string::npos)
                << w.Last.ResultLabel[size_t(line)];
    }
    // without errors: the ending all the same, and no window
    o = RunFit(true, true, false, false, measured, 2000, 1e-5, false);
    EXPECT_FALSE(o.failed) << o.reason;
    const Simfit::TFitSummary& s = Simfit::LastFitSummary();
    EXPECT_EQ(s.End, Simfit::TFitEnd::Converged);
    EXPECT_EQ(s.Ending, "Fit converged after " + std::to_string(s.Iterations) + " iterations");
    EXPECT_FALSE(s.ErrorsEstimated);
    EXPECT_EQ(HeadlessFitResultWindow().ShowCount, 1);
}

// A channel left out of the measured spectrum (a count no detector gives)
// is no data point of the fit: the fit over a region holding it goes exactly
// as the fit over the region split around it, and a fit that took it as a
// measured 0 would have gone elsewhere.
TEST_F(Fit, AChannelLeftOutIsNoDataPointOfTheFit)
{
    CoPtOnSilicon();
    const TSpectrum measured = Measured();
    const double a0 = ::Setup->Calibration.a(), b0 = ::Setup->Calibration.b(), ndo0 = ::Setup->NdO;
    auto fitFrom = [&](const TSpectrum& m) {
        ::Setup->Calibration.Set_a(a0 * 1.01);
        ::Setup->Calibration.Set_b(b0 + 5);
        ::Setup->NdO = ndo0 * 0.9;
        const Outcome o = RunFit(true, true, false, false, m, 300, 1e-4);
        EXPECT_FALSE(o.failed) << o.reason;
        return std::array<double, 4>{::Setup->Calibration.a(), ::Setup->Calibration.b(), ::Setup->NdO, o.chi2};
    };
    // Channel 600 lies in the CoPt signal; left out it holds 0.
    TSpectrum leftOut;
    leftOut.SetEqual(measured);
    leftOut.LeaveOut(600);
    const auto withLeftOut = fitFrom(leftOut);
    EXPECT_EQ(Simfit::LastFitSummary().DegreesOfFreedom, 0); // no error estimate asked
    Regions->SetNumRegions(2);
    Regions->Region(1).SetMaxChannel(599);
    Regions->Region(2).SetMinChannel(601);
    Regions->Region(2).SetMaxChannel(800);
    const auto split = fitFrom(measured);
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(withLeftOut[k], split[k], 1e-9 * std::fabs(split[k])) << k;
    // The same channel taken as a measured 0 over the whole region.
    Regions->SetNumRegions(1);
    Regions->Region(1).SetMaxChannel(800);
    TSpectrum zero;
    zero.SetEqual(measured);
    zero.Data[600] = 0;
    const auto asZero = fitFrom(zero);
    EXPECT_GT(asZero[3], withLeftOut[3] + 100);
}

// Endings name the cause the fit found and claim nothing it did not measure:
//   - the amount of a substrate far thicker than the beam's range changes
//     nothing while its signal fills the region: the fit fails naming it,
//     with no word of a signal outside the regions;
//   - a measurement whose every channel of the region is left out has no data
//     point: the fit fails at once saying so, the model untouched;
//   - a region typed backwards is the region between its bounds for the
//     chi-square and the fit, as a bus put leaves it.
TEST_F(Fit, EndingsNameTheCauseFound)
{
    CoPtOnSilicon();
    Target->Layer(2).SetElementAmount(1, 1e6);
    const TSpectrum measured = Measured();
    {
        const Outcome o = RunFit(false, false, false, true, measured, 50, 0.01, false, 2);
        EXPECT_TRUE(o.failed);
        const std::string& ending = Simfit::LastFitSummary().Ending;
        EXPECT_EQ(Simfit::LastFitSummary().End, Simfit::TFitEnd::NoChange) << ending;
        EXPECT_NE(ending.find("amount Si does not change χ² in the fit regions"), std::string::npos) << ending;
        EXPECT_EQ(ending.find("outside"), std::string::npos) << ending;
        EXPECT_EQ(Target->Layer(2).GetElementAmount(1), 1e6);
    }
    {
        TSpectrum none;
        none.SetEqual(measured);
        for (int ch = 290; ch <= 810; ++ch)
            none.LeaveOut(ch);
        const double pt = Target->Layer(1).GetElementAmount(2);
        const Outcome o = RunFit(false, true, false, true, none, 50, 0.01);
        EXPECT_TRUE(o.failed);
        EXPECT_EQ(Simfit::LastFitSummary().Ending,
                  "Fit failed after 0 iterations: no measured channel is left in the fit regions");
        EXPECT_NE(o.reason.find("No measured channel is left in the fit regions"), std::string::npos) << o.reason;
        EXPECT_EQ(Target->Layer(1).GetElementAmount(2), pt);
    }
    {
        const TSpectrum model = Calculate();
        const double forwards = Simfit::Chi2OfSpectra(measured, model, 0);
        const int32_t points = Simfit::NumDataPoints(measured, 0);
        ASSERT_GT(points, 400);
        Regions->Region(1).SetMinChannel(800);
        Regions->Region(1).SetMaxChannel(300);
        EXPECT_EQ(Simfit::Chi2OfSpectra(measured, model, 0), forwards);
        EXPECT_EQ(Simfit::NumDataPoints(measured, 0), points);
        EXPECT_EQ(Simfit::NumDataPoints(measured, 1), 1);
        const Outcome o = RunFit(false, true, false, false, measured);
        EXPECT_FALSE(o.failed) << o.reason;
        EXPECT_EQ(Regions->Region(1).MinChannel(), 800);
        EXPECT_NEAR(o.chi2, Simfit::Chi2OfSpectra(measured, Calculate(), 0), 1e-9 * o.chi2);
        EXPECT_LT(o.chi2, forwards);
    }
}
