// Spreading of one step's counts over the channels, the integration kernels
// and the single depth step of a particle.

#include "enginefixture.h"

#include "engine/kernels.h"
#include "engine/modelobjects.h"
#include "engine/simulate.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/stopdata.h"
#include "physics/ionstate.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace {

class Kernels : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        Spectrum = std::make_unique<TSpectrum>();
        ::Setup->Calibration.Set_a(2.0);
        ::Setup->Calibration.Set_b(10.0);
        Calc->EMin = 10;
    }
    void TearDown() override
    {
        Spectrum.reset();
        for (auto& row : SpectrumElements)
            for (auto& s : row)
                s.reset();
        EngineTest::TearDown();
    }
    static TaGauss g(double E0, double slow, double sup)
    {
        TaGauss r;
        r.E0 = E0;
        r.slow = slow;
        r.sup = sup;
        return r;
    }
};

TEST_F(Kernels, StepWithoutWidthsFillsChannelsByOverlap)
{
    // Accuracy 2 drops all widths: counts per keV are linear over [E1, E2].
    Calc->Accuracy = 2;
    bool overflow = true;
    // E1 = 1001 keV (channel 495.5), E2 = 1021 keV (channel 505.5), yields 3 and 5.
    Sim::AddToSpectrum(TCalcContext::Program(), g(1021, 4, 4), g(1001, 3, 5), 5.0, 3.0, 14, 1, 2, overflow);
    EXPECT_FALSE(overflow);
    const double dE = 20, f = (5.0 - 3.0) / (dE * dE), e = 3.0 / dE - f * 1001;
    auto integral = [&](double lo, double hi) { return f / 2 * (hi * hi - lo * lo) + e * (hi - lo); };
    for (int i = 490; i <= 510; ++i) {
        const double El = 10 + 2.0 * i, Eh = El + 2.0;
        const double lo = std::max(El, 1001.0), hi = std::min(Eh, 1021.0);
        const double want = hi > lo ? integral(lo, hi) : 0.0;
        EXPECT_NEAR(Spectrum->Data[size_t(i)], want, 1e-12) << i;
    }
    EXPECT_NEAR(Spectrum->Sum(), (3.0 + 5.0) / 2, 1e-12);
    EXPECT_EQ(Spectrum->HighChannel, 505);
}

TEST_F(Kernels, NarrowStepIsWidenedDownwardsAndKeepsItsCount)
{
    Calc->Accuracy = 2;
    bool overflow = false;
    Sim::AddToSpectrum(TCalcContext::Program(), g(1000.02, 0, 0), g(1000.0, 0, 0), 2.0, 2.0, 14, 1, 2, overflow);
    EXPECT_NEAR(Spectrum->Sum(), 2.0, 1e-12);
    EXPECT_GT(Spectrum->Data[494], 0.0); // 999.9 .. 1000.02 straddles 1000 = channel 495's lower edge
    EXPECT_GT(Spectrum->Data[495], 0.0);
}

TEST_F(Kernels, WidthsSpreadTheCountAtEveryAccuracy)
{
    struct Case {
        int accuracy;
        double slow1, sup1, slow2, sup2;
    } cases[] = {{0, 5, 5, 6, 6}, {1, 5, 5, 6, 6},         {0, 3, 8, 4, 9},
                 {1, 2, 7, 3, 6}, {0, 0.5, 0.5, 0.5, 0.5}, {0, 0, 6, 0, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.accuracy);
        Spectrum->ResetData();
        Calc->Accuracy = c.accuracy;
        bool overflow = false;
        Sim::AddToSpectrum(TCalcContext::Program(), g(1000, c.slow1, c.sup1), g(1012, c.slow2, c.sup2), 4.0, 6.0, 14, 1,
                           2, overflow);
        EXPECT_FALSE(overflow);
        EXPECT_NEAR(Spectrum->Sum(), 5.0, 0.002 * 5.0);
        // The mean of the counts is that of the linear density on [1000, 1012]
        // shifted by the mean offset of the split normals.
        double m0 = 0, m1 = 0;
        for (int i = 0; i < MaxSpectrumChannel; ++i) {
            m0 += Spectrum->Data[size_t(i)];
            m1 += Spectrum->Data[size_t(i)] * (10 + 2.0 * i + 1.0);
        }
        const double f = (6.0 - 4.0) / 144, e = 4.0 / 12 - f * 1000;
        const double mean0 =
            (f / 3 * (std::pow(1012, 3) - std::pow(1000, 3)) + e / 2 * (1012 * 1012 - 1000 * 1000)) / 5;
        const double shift = 0.7978845608028 * ((c.sup1 + c.sup2) / 2 - (c.slow1 + c.slow2) / 2);
        EXPECT_NEAR(m1 / m0, mean0 + shift, 0.3);
    }
}

// Counts per keV y(E) = f E + e on [E1, E2] spread by a split normal of
// constant widths: the exact content of [El, Eh], the integral over E of
// y(E) times the probability that the split normal around E falls in the
// channel (fine Simpson quadrature over E of the distribution function).
double narrowChannelIntegral(double El, double Eh, double E1, double E2, double f, double e, double sl, double su)
{
    const auto below = [&](double x, double y) { // probability below x of the split normal around y
        const double s = sl + su;
        if (x <= y)
            return sl > 0 ? sl / s * std::erfc((y - x) / (std::sqrt(2.0) * sl)) : 0.0;
        return 1 - (su > 0 ? su / s * std::erfc((x - y) / (std::sqrt(2.0) * su)) : 0.0);
    };
    const int n = 20000;
    const double h = (E2 - E1) / n;
    double sum = 0;
    for (int i = 0; i <= n; ++i) {
        const double y = E1 + i * h;
        const double w = (i == 0 || i == n) ? 1 : (i % 2 ? 4 : 2);
        sum += w * (f * y + e) * (below(Eh, y) - below(El, y));
    }
    return sum * h / 3;
}

TEST_F(Kernels, ChannelContentsAreTheKernelIntegrals)
{
    // Step from 1000 to 1012 keV, yields 4 and 6; a = 2 keV/channel, b = 10:
    // the step covers channels 495..501. With the widths growing 3 -> 4 and
    // 8 -> 9, the largest width 9 gives 3h/a = 13.5 -> 14 channels of full
    // integrals at high accuracy. At low accuracy a channel's centre density
    // counts whole to 3 widths beyond the step's ends and fades out
    // (smoothstep) by 3.5. Where the narrowest width lies between half a
    // channel and one channel, the contents are a blend of these and the
    // exact channel integrals, the kernels' share rising smoothly (smoothstep)
    // from 0 at half a channel to 1 at one channel.
    struct Case {
        int accuracy;
        double slow1, sup1, slow2, sup2;
    } cases[] = {{0, 3, 8, 4, 9}, {1, 3, 8, 4, 9}, {0, 1.5, 1.5, 1.5, 1.5}, {1, 1.2, 3, 1.2, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "accuracy " << c.accuracy << " widths " << c.slow1 << " " << c.sup1);
        Spectrum->ResetData();
        Calc->Accuracy = c.accuracy;
        bool overflow = false;
        Sim::AddToSpectrum(TCalcContext::Program(), g(1000, c.slow1, c.sup1), g(1012, c.slow2, c.sup2), 4.0, 6.0, 14, 1,
                           2, overflow);
        const double dE = 12, f = 2.0 / (dE * dE), e = 4.0 / dE - f * 1000;
        const double bl = (c.slow2 - c.slow1) / dE, dl = c.slow1 - bl * 1000;
        const double bu = (c.sup2 - c.sup1) / dE, du = c.sup1 - bu * 1000;
        // Window at high accuracy: 5 largest widths around the step, full
        // integrals within 3.
        const double h = std::max({c.slow1, c.sup1, c.slow2, c.sup2});
        const int R5 = int(std::nearbyint(5 * h / 2)), R3 = int(std::nearbyint(3 * h / 2));
        const auto lowShare = [&](double centre) {
            const double x = std::max(1000 - centre, centre - 1012) / h;
            const double t = std::clamp((x - 3) / 0.5, 0.0, 1.0);
            return 1 - t * t * (3 - 2 * t);
        };
        std::vector<double> want(121);
        for (int i = 440; i <= 560; ++i) {
            const double El = 10 + 2.0 * i, Eh = El + 2;
            const double centre = 2 * Sim::Integrate2Dy5Kernel(El + 1, 1000, 1012, bl, dl, bu, du, f, e);
            if (c.accuracy == 1)
                want[size_t(i - 440)] = centre * lowShare(El + 1);
            else if (i >= 495 - R3 && i <= 501 + R3)
                want[size_t(i - 440)] = Sim::IntegrateKernel(El, Eh, 1000, 1012, bl, dl, bu, du, f, e);
            else if (i >= 495 - R5 && i <= 501 + R5)
                want[size_t(i - 440)] = centre;
        }
        // At low accuracy the window holds the step's whole count (5): the
        // tails beyond it are brought back in proportion.
        const double sum = std::accumulate(want.begin(), want.end(), 0.0);
        const double scale = c.accuracy == 1 ? 5.0 / sum : 1.0;
        const double narrowest = std::min({c.slow1, c.sup1, c.slow2, c.sup2});
        const double t = std::clamp((narrowest / 2 - 0.5) / 0.5, 0.0, 1.0), kernelShare = t * t * (3 - 2 * t);
        for (int i = 440; i <= 560; ++i) {
            double w = want[size_t(i - 440)] * scale;
            if (kernelShare < 1) { // constant widths in these cases
                const double exact =
                    narrowChannelIntegral(10 + 2.0 * i, 12 + 2.0 * i, 1000, 1012, f, e, c.slow1, c.sup1);
                w = kernelShare * w + (1 - kernelShare) * exact;
            }
            EXPECT_NEAR(Spectrum->Data[size_t(i)], w, 1e-12 * std::max(1.0, std::fabs(w))) << i;
        }
        // At low accuracy both ways, and so the blend, hold the whole count.
        if (c.accuracy == 1) {
            EXPECT_NEAR(Spectrum->Sum(), 5.0, 1e-12);
        }
    }
}

// A step's channel contents follow its widths and ends continuously. At low
// accuracy the window does not gain or lose a whole channel where three
// widths cross the middle of a channel (a = 2 keV: 3h/a = 6.5 or 3.5) or
// where an end crosses a channel's edge (1000 keV). At both accuracies the
// contents do not jump where the narrowest width crosses one channel width
// (2 keV), nor anywhere below it down to half a channel width, where the
// exact channel integrals take over. A change of 1e-7 keV moves no channel by
// more than 1e-6 of the largest.
TEST_F(Kernels, ContentsFollowWidthsAndEndsContinuously)
{
    struct Case {
        int accuracy;
        double E1, E2, sl, su, dSlow, dSup, dEnds;
    } cases[] = {{AccuracyLow, 1000.5, 1012, 13.0 / 3, 13.0 / 3, 1e-7, 1e-7, 0},
                 {AccuracyLow, 1000.5, 1003, 2.5, 13.0 / 3, 1e-7, 1e-7, 0},
                 {AccuracyLow, 1000.5, 1012, 7.0 / 3, 7.0 / 3, 1e-7, 1e-7, 0},
                 {AccuracyLow, 1000, 1012, 3.7, 3.7, 0, 0, 1e-7},
                 {AccuracyLow, 1000.5, 1003, 2.0, 13.0 / 3, 1e-7, 0, 0},
                 {AccuracyHigh, 1000.5, 1003, 2.0, 13.0 / 3, 1e-7, 0, 0},
                 {AccuracyLow, 1000.5, 1012, 2.0, 2.0, 1e-7, 1e-7, 0},
                 {AccuracyHigh, 1000.5, 1012, 2.0, 2.0, 1e-7, 1e-7, 0},
                 {AccuracyLow, 1000.5, 1003, 1.5, 13.0 / 3, 1e-7, 0, 0},
                 {AccuracyHigh, 1000.5, 1003, 1.5, 13.0 / 3, 1e-7, 0, 0},
                 {AccuracyLow, 1000, 1003, 1.6, 1.6, 0, 0, 1e-7},
                 {AccuracyLow, 1000.5, 1003, 1.0, 13.0 / 3, 1e-7, 0, 0},
                 {AccuracyHigh, 1000.5, 1003, 1.0, 13.0 / 3, 1e-7, 0, 0}};
    const auto contents = [](const Case& c, double s) {
        Spectrum->ResetData();
        Calc->Accuracy = c.accuracy;
        bool overflow = false;
        const double sl = c.sl + s * c.dSlow, su = c.su + s * c.dSup;
        Sim::AddToSpectrum(TCalcContext::Program(), g(c.E2 + s * c.dEnds, sl, su), g(c.E1 + s * c.dEnds, sl, su), 5.0,
                           3.0, 14, 1, 2, overflow);
        return std::vector<double>(Spectrum->Data.begin(), Spectrum->Data.end());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.E1 << ".." << c.E2 << " widths " << c.sl << " " << c.su << " accuracy "
                                        << c.accuracy);
        const std::vector<double> before = contents(c, -1), after = contents(c, 1);
        const double peak = *std::max_element(before.begin(), before.end());
        double moved = 0;
        for (size_t i = 0; i < before.size(); ++i)
            moved = std::max(moved, std::fabs(after[i] - before[i]));
        EXPECT_LE(moved, 1e-6 * peak);
    }
}

// Distributions narrower than a channel (a detector resolution of 0 or well
// below a channel) bring the whole count of a step into the channels: every
// channel gets the integral of the spread counts over its width, wherever the
// step lies against the channel edges, one-sided and sharp ones included.
TEST_F(Kernels, NarrowDistributionsKeepTheWholeCount)
{
    // 2 keV per channel from 10 keV: 1000 keV is a channel edge.
    struct Case {
        double E1, E2, sl, su;
    } cases[] = {{1000, 1012, 0.3, 0.3},   {1000.9, 1001.4, 0.05, 0.2}, {1001, 1001.3, 0.01, 0.01},
                 {999.7, 1004, 1.5, 0.8},  {1000, 1000.5, 0, 0.4},      {1003.2, 1003.9, 0.6, 0},
                 {1000, 1000.05, 0.1, 0.1}};
    for (const Case& c : cases)
        for (int accuracy : {AccuracyHigh, AccuracyLow}) {
            SCOPED_TRACE(testing::Message()
                         << c.E1 << ".." << c.E2 << " widths " << c.sl << " " << c.su << " accuracy " << accuracy);
            Spectrum->ResetData();
            Calc->Accuracy = accuracy;
            bool overflow = false;
            Sim::AddToSpectrum(TCalcContext::Program(), g(c.E2, c.sl, c.su), g(c.E1, c.sl, c.su), 5.0, 3.0, 14, 1, 2,
                               overflow);
            EXPECT_NEAR(Spectrum->Sum(), 4.0, 1e-12);
            // A step narrower than 0.1 keV is widened downwards.
            const double E1 = c.E2 - c.E1 < 0.1 ? c.E1 - 0.1 : c.E1;
            const double dE = c.E2 - E1, f = (5.0 - 3.0) / (dE * dE), e = 3.0 / dE - f * E1;
            double moved = 0;
            for (int i = 480; i <= 520; ++i) {
                const double El = 10 + 2.0 * i;
                const double want = narrowChannelIntegral(El, El + 2, E1, c.E2, f, e, c.sl, c.su);
                moved = std::max(moved, std::fabs(Spectrum->Data[size_t(i)] - want));
            }
            EXPECT_LT(moved, 1e-8);
        }
}

// The detector's sensitivity at a channel's centre scales the channel's
// counts, whichever way a step's widths spread them: the kernels (a channel
// or wider), the exact channel integrals (below half a channel) or a blend of
// both (between).
TEST_F(Kernels, DetectorSensitivityScalesEveryChannelAtItsCentre)
{
    const auto contents = [](double slow) {
        Spectrum->ResetData();
        bool overflow = false;
        Sim::AddToSpectrum(TCalcContext::Program(), g(1003, slow, 3.5), g(1000.5, slow, 3.5), 5.0, 3.0, 14, 1, 2,
                           overflow);
        return std::vector<double>(Spectrum->Data.begin(), Spectrum->Data.end());
    };
    for (int accuracy : {AccuracyHigh, AccuracyLow})
        for (double slow : {3.0, 0.6, 1.5}) {
            SCOPED_TRACE(testing::Message() << "accuracy " << accuracy << " lower width " << slow);
            Calc->Accuracy = accuracy;
            ::Setup->DetectorSensitivity.Reset();
            const std::vector<double> plain = contents(slow);
            // 0.5 at 900 keV rising linearly to 1.5 at 1100 keV.
            ::Setup->DetectorSensitivity.AddPoint(900, 0.5);
            ::Setup->DetectorSensitivity.AddPoint(1100, 1.5);
            const std::vector<double> seen = contents(slow);
            double filled = 0;
            for (int i = 440; i <= 560; ++i) {
                const double centre = 11 + 2.0 * i;
                EXPECT_NEAR(seen[size_t(i)], plain[size_t(i)] * (0.5 + (centre - 900) / 200), 1e-14) << i;
                filled += plain[size_t(i)];
            }
            EXPECT_NEAR(filled, 4.0, 1e-3);
        }
    ::Setup->DetectorSensitivity.Reset();
}

TEST_F(Kernels, QuadraticCalibrationUsesTheChannelEdges)
{
    ::Setup->Calibration.Set_c(1e-4);
    Calc->Accuracy = 1;
    bool overflow = false;
    Sim::AddToSpectrum(TCalcContext::Program(), g(1000, 4, 5), g(1012, 4, 5), 4.0, 6.0, 14, 1, 2, overflow);
    const double dE = 12, f = 2.0 / (dE * dE), e = 4.0 / dE - f * 1000;
    // The density at each filled channel's centre times its width and its
    // share (whole to 3 widths of 5 keV beyond the step, fading out by 3.5), the
    // window's contents brought to the step's whole count (5).
    std::vector<double> want(MaxSpectrumChannel, 0.0);
    for (int i = 0; i < MaxSpectrumChannel; ++i)
        if (Spectrum->Data[size_t(i)] != 0) {
            const double El = ::Setup->EnergyMin(i, 2), Eh = ::Setup->EnergyMin(i + 1, 2), mid = (El + Eh) / 2;
            const double t = std::clamp((std::max(1000 - mid, mid - 1012) / 5 - 3) / 0.5, 0.0, 1.0);
            want[size_t(i)] =
                (Eh - El) * Sim::Integrate2Dy5Kernel(mid, 1000, 1012, 0, 4, 0, 5, f, e) * (1 - t * t * (3 - 2 * t));
        }
    const double scale = 5.0 / std::accumulate(want.begin(), want.end(), 0.0);
    EXPECT_NEAR(scale, 1.0, 0.01);
    for (int i = 0; i < MaxSpectrumChannel; ++i)
        EXPECT_NEAR(Spectrum->Data[size_t(i)], want[size_t(i)] * scale, 1e-12) << i;
    EXPECT_NEAR(Spectrum->Sum(), 5.0, 1e-12);
}

TEST_F(Kernels, ChannelLimits)
{
    Calc->Accuracy = 0;
    bool overflow = false;
    // A step ending above channel 8191: filled up to 8191, overflow, 8192 empty.
    Sim::AddToSpectrum(TCalcContext::Program(), g(16370, 3, 3), g(16400, 3, 3), 1.0, 1.0, 14, 1, 2, overflow);
    EXPECT_TRUE(overflow);
    EXPECT_GT(Spectrum->Data[8191], 0.0);
    EXPECT_EQ(Spectrum->Data[8192], 0.0);
    EXPECT_EQ(Spectrum->HighChannel, 8191);

    // A step that starts beyond the spectrum adds nothing.
    Spectrum->ResetData();
    Sim::AddToSpectrum(TCalcContext::Program(), g(17000, 3, 3), g(17010, 3, 3), 1.0, 1.0, 14, 1, 2, overflow);
    EXPECT_TRUE(overflow);
    EXPECT_EQ(Spectrum->Sum(), 0.0);

    // With a tiny energy per channel the step lies some 1e12 channels up:
    // beyond the spectrum, not an integer out of range.
    Spectrum->ResetData();
    ::Setup->Calibration.Set_a(1e-9);
    Sim::AddToSpectrum(TCalcContext::Program(), g(2000, 3, 3), g(2010, 3, 3), 1.0, 1.0, 14, 1, 2, overflow);
    EXPECT_TRUE(overflow);
    EXPECT_EQ(Spectrum->Sum(), 0.0);
    ::Setup->Calibration.Set_a(2.0);

    // The first channel is never below the channel of EMin (channel 45 at 100 keV).
    Spectrum->ResetData();
    Calc->EMin = 100;
    Sim::AddToSpectrum(TCalcContext::Program(), g(100, 10, 10), g(110, 10, 10), 1.0, 1.0, 14, 1, 2, overflow);
    for (int i = 0; i < 45; ++i)
        EXPECT_EQ(Spectrum->Data[size_t(i)], 0.0) << i;
    EXPECT_GT(Spectrum->Data[45], 0.0);
}

TEST_F(Kernels, ElementAndIsotopeSpectraAndAbsentSlots)
{
    Calc->Accuracy = 2;
    Calc->ElementSpectrum = true;
    Calc->IsotopeSpectrum = true;
    SpectrumElements[1][0] = std::make_unique<TSpectrum>();
    SpectrumElements[1][1] = std::make_unique<TSpectrum>();
    bool overflow = false;
    // Slot 3 (tritium) does not exist: the element spectrum still counts, nothing else breaks.
    Sim::AddToSpectrum(TCalcContext::Program(), g(1000, 0, 0), g(1010, 0, 0), 1.0, 1.0, 1, 3, 1, overflow);
    EXPECT_NEAR(SpectrumElements[1][0]->Sum(), 1.0, 1e-12);
    EXPECT_EQ(SpectrumElements[1][0]->HighChannel, Spectrum->HighChannel);
    EXPECT_EQ(SpectrumElements[1][1]->Sum(), 0.0);
    Sim::AddToSpectrum(TCalcContext::Program(), g(1000, 0, 0), g(1010, 0, 0), 1.0, 1.0, 1, 1, 1, overflow);
    EXPECT_NEAR(SpectrumElements[1][1]->Sum(), 1.0, 1e-12);
    // Out-of-range numbers are ignored rather than written.
    Sim::AddToSpectrum(TCalcContext::Program(), g(1000, 0, 0), g(1010, 0, 0), 1.0, 1.0, 101, 11, 1, overflow);
    EXPECT_NEAR(Spectrum->Sum(), 3.0, 1e-12);
}

// A step's counts reach the element's and the isotope's spectra channel by
// channel as they reach the total, whichever way the accuracy spreads them.
TEST_F(Kernels, ElementAndIsotopeSpectraGetTheTotalsCounts)
{
    for (int accuracy : {AccuracyHigh, AccuracyLow, AccuracyNoSpreading}) {
        SCOPED_TRACE(accuracy);
        Calc->Accuracy = accuracy;
        Calc->ElementSpectrum = true;
        Calc->IsotopeSpectrum = true;
        Spectrum->ResetData();
        SpectrumElements[14][0] = std::make_unique<TSpectrum>();
        SpectrumElements[14][1] = std::make_unique<TSpectrum>();
        bool overflow = false;
        Sim::AddToSpectrum(TCalcContext::Program(), g(1000, 4, 5), g(1012, 3, 6), 4.0, 6.0, 14, 1, 2, overflow);
        EXPECT_NEAR(Spectrum->Sum(), 5.0, 0.01);
        int filled = 0;
        for (int i = 0; i < MaxSpectrumChannel; ++i) {
            const double want = Spectrum->Data[size_t(i)];
            filled += want > 0;
            EXPECT_EQ(SpectrumElements[14][0]->Data[size_t(i)], want) << i;
            EXPECT_EQ(SpectrumElements[14][1]->Data[size_t(i)], want) << i;
        }
        EXPECT_GT(filled, accuracy == AccuracyNoSpreading ? 3 : 10);
    }
}

TEST_F(Kernels, IntegrationKernels)
{
    // A Gaussian of width 2 around modes y in [100, 104], density 1 per keV:
    // integrated over all x the double integral is the width of [y1, y2].
    double sum = 0;
    for (double x = 80; x < 124; x += 1)
        sum += Sim::Integrate2D5Kernel(x, x + 1, 100, 104, 0, 2, 0, 2, 0, 1);
    EXPECT_NEAR(sum, 4.0, 1e-3);
    double sum1 = 0;
    for (double x = 80.5; x < 124; x += 1)
        sum1 += Sim::Integrate2Dy5Kernel(x, 100, 104, 0, 2, 0, 2, 0, 1);
    EXPECT_NEAR(sum1, 4.0, 1e-3);

    // A zero width on one side: the density at the mode is the peak of the
    // other half, not 0/0, and the panel count stays bounded.
    const double peak = Sim::Integrate2Dy5Kernel(102, 102 - 1e-9, 102 + 1e-9, 0, 0, 0, 3, 0, 1);
    EXPECT_TRUE(std::isfinite(peak));
    const double k = Sim::IntegrateKernel(100, 101, 100, 110, 0, 0, 0, 3, 0, 1);
    EXPECT_TRUE(std::isfinite(k));
    EXPECT_GT(k, 0.0);
    const double tiny = Sim::IntegrateKernel(100, 101, 100, 110, 0, 1e-12, 0, 3, 0, 1);
    EXPECT_TRUE(std::isfinite(tiny));
}

TEST_F(Kernels, MoveParticleOneStep)
{
    AddLayer(*Target, {{14, 1.0}}, 100);
    AddLayer(*Target, {{79, 1.0}}, 50);
    AddRutherford();
    ASSERT_TRUE(Target->Init(*ListOfCrSecs, *ListOfStops, *ListOfStraggs, Calc->ElectronicStoppingModel,
                             Calc->NuclearStoppingModel));
    TIonState ion;
    ion.Z = 2;
    ion.M = 4.0026;
    ion.Straggling.E0 = 2000;
    bool boundary = true;

    ion.x = 200; // behind the target, moving deeper: put at the back, nothing else
    Sim::MoveParticleOneStep(TCalcContext::Program(), ion, 10, 1, *Target, boundary, false);
    EXPECT_EQ(ion.x, 150);
    EXPECT_FALSE(boundary);
    EXPECT_EQ(ion.Straggling.E0, 2000);

    ion.x = -5;
    Sim::MoveParticleOneStep(TCalcContext::Program(), ion, -1, 1, *Target, boundary, false);
    EXPECT_EQ(ion.x, 0);
    EXPECT_EQ(ion.Straggling.E0, 2000);

    // A step across a boundary is cut there.
    ion.x = 90;
    Sim::MoveParticleOneStep(TCalcContext::Program(), ion, 30, 1, *Target, boundary, true);
    EXPECT_TRUE(boundary);
    EXPECT_NEAR(ion.x, 100, 1e-9);
    EXPECT_LT(ion.Straggling.E0, 2000);

    ion.x = 120;
    Sim::MoveParticleOneStep(TCalcContext::Program(), ion, 5, 1, *Target, boundary, true);
    EXPECT_FALSE(boundary);
    EXPECT_NEAR(ion.x, 125, 1e-9);
}

TEST_F(Kernels, GeometricalSpreadAtTheSurface)
{
    // At the surface the exit path is empty, so the detected energy is K(theta)*E0
    // and the width part of the spread is half the difference of K*E0 at
    // theta -+ dTheta (IBM: dTheta = -DeltaBetaWidth * 0.8493 / 2); the height
    // part is zero in IBM geometry.
    AddLayer(*Target, {{79, 1.0}}, 100);
    AddRutherford();
    ASSERT_TRUE(Target->Init(*ListOfCrSecs, *ListOfStops, *ListOfStraggs, Calc->ElectronicStoppingModel,
                             Calc->NuclearStoppingModel));
    Target->SetLayerBoundary();
    TIonState ion;
    ion.Z = 2;
    ion.M = Projectile->M;
    ion.Straggling.E0 = 2000;
    TaGauss strag;

    ::Setup->DetectorGeometry.Distance = 0; // no spread
    for (int shape : {0, 1}) {
        Calc->StragglingShape = shape;
        Sim::StragglingGeometrical(TCalcContext::Program(), 1, 1, 1, 1, ion, strag);
        EXPECT_EQ(strag.E0, 0.0);
        EXPECT_EQ(strag.slow, 0.0);
        EXPECT_EQ(strag.sup, 0.0);
    }

    ::Setup->DetectorGeometry.Distance = 100;
    ::Setup->DetectorGeometry.ApertureWidth = 6;
    ::Setup->DetectorGeometry.BeamWidth = 0;
    Calc->StragglingShape = 0;
    Sim::StragglingGeometrical(TCalcContext::Program(), 1, 1, 1, 1, ion, strag);
    const double M2 = Target->Layer(1).Element(1).M;
    auto K = [&](double theta) {
        const double A = M2 / Projectile->M, s = std::sin(theta);
        const double r = (std::cos(theta) + std::sqrt(A * A - s * s)) / (1 + A);
        return r * r;
    };
    const double dTheta = (0.68 * 6 / 100) * 0.849321800292 * 0.5;
    const double theta = ::Setup->Theta();
    const double want = std::fabs(K(theta - dTheta) - K(theta + dTheta)) * 2000 * 0.5;
    EXPECT_NEAR(strag.slow, want, 1e-6 * want);
    EXPECT_EQ(strag.slow, strag.sup);
}

TEST_F(Kernels, NoAngularSpreadNoMultipleScatteringSpread)
{
    AddLayer(*Target, {{79, 1.0}}, 100);
    AddRutherford();
    ASSERT_TRUE(Target->Init(*ListOfCrSecs, *ListOfStops, *ListOfStraggs, Calc->ElectronicStoppingModel,
                             Calc->NuclearStoppingModel));
    TIonState in, out;
    in.Z = out.Z = 2;
    in.M = out.M = Projectile->M;
    in.x = 50;
    in.Straggling.E0 = 1900;
    out.Straggling.E0 = 1700;
    in.MSStraggling.AngleMS = 5e-7;
    TaGauss strag;
    strag.E0 = 3;
    bool negative = false;
    Sim::StragglingMSIn(TCalcContext::Program(), 1, 1, 1, 1, in, ::Setup->cosBeta, strag, negative);
    EXPECT_EQ(strag.E0, 0.0);
    EXPECT_EQ(strag.slow + strag.sup, 0.0);
    Sim::StragglingMSOut(TCalcContext::Program(), 1, 1, 1, 1, in, out, ::Setup->cosBeta, strag, negative);
    EXPECT_EQ(strag.slow + strag.sup, 0.0);
    EXPECT_FALSE(negative);

    // A real angular spread gives a finite, non-zero spread.
    in.MSStraggling.AngleMS = 0.02;
    in.MSStraggling.Tau_eff = 5;
    Sim::StragglingMSIn(TCalcContext::Program(), 1, 1, 1, 1, in, ::Setup->cosBeta, strag, negative);
    EXPECT_GT(strag.slow + strag.sup, 0.0);
    EXPECT_TRUE(std::isfinite(strag.slow) && std::isfinite(strag.sup));
}

} // namespace
