#include "engine/upileup.h"

#include "engine/spectrum.h"
#include "engine/status.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using Upileup::PileupTime;
using Upileup::TPileupSettings;

namespace {

constexpr double RiseTime = 1.0e-6;

TPileupSettings Timing(bool pur = false, double purTime = 0, double tau = RiseTime, double treal = 100.0)
{
    TPileupSettings s;
    s.TReal = treal;
    s.PulseRiseTime = RiseTime;
    s.PUROn = pur;
    s.PURTime = purTime;
    s.PulseLength = tau;
    return s;
}

// A backscattering-like spectrum: a plateau with a peak on top and an empty
// channel 0, over channels 1..high.
TSpectrum Measuredlike(int32_t high)
{
    TSpectrum s;
    s.HighChannel = high;
    for (int32_t c = 1; c <= high; ++c) {
        double v = (c < 2 * high / 3) ? 500.0 + 3.0 * c : 0.0;
        v += 4000.0 * std::exp(-0.5 * std::pow((c - 0.8 * high) / 3.0, 2));
        if (c % 7 == 0)
            v = 0; // empty channels are skipped by the sums
        s.Data[c] = v;
    }
    return s;
}

// The accurate model written out literally: loss as the triple sum over the
// piled-up heights, gain as the double sum over both pulse heights.
std::vector<double> ReferencePileup(const TSpectrum& S, const TPileupSettings& set)
{
    const int32_t HS = S.HighChannel;
    const int32_t HP = std::min(2 * HS, 8192);
    const double N = S.Sum();
    const double q = std::exp(-N / set.TReal * set.PulseLength) / set.TReal;
    std::vector<double> P(size_t(HP) + 1, 0.0);
    for (int32_t c = 1; c <= HP; ++c) {
        const double Sc = c <= HS ? S.Data[c] : 0.0;
        double L = 0;
        if (Sc != 0)
            for (int32_t j = 1; j <= HS; ++j) {
                if (S.Data[j] == 0)
                    continue;
                double t = 0;
                for (int32_t k = std::max(c, j); k <= c + j; ++k)
                    t += PileupTime(c, j, k, false, set.PulseRiseTime, set.PURTime);
                L += S.Data[j] * t;
            }
        double G = 0;
        for (int32_t j = 1; j <= std::min(c - 1, HS); ++j) {
            if (S.Data[j] == 0)
                continue;
            for (int32_t i = c - j; i <= std::min(c - 1, HS); ++i)
                if (S.Data[i] != 0)
                    G += S.Data[j] * S.Data[i] * PileupTime(j, i, c, set.PUROn, set.PulseRiseTime, set.PURTime);
        }
        P[size_t(c)] = q * G - 2 * q * Sc * L;
    }
    return P;
}

// Restores the program-wide progress object after a test that installs one.
class StatusScope {
public:
    StatusScope() : saved_(Status) { Status = &status; }
    ~StatusScope() { Status = saved_; }
    TStatus status;

private:
    TStatus* saved_;
};

} // namespace

TEST(PileupTime, WindowsOverAllResultHeightsAddToTheTotalWindow)
{
    // sum over k = max(a,b) .. a+b of PileupTime(a,b,k) = R sqrt((a+b)(min(a,b)+1)/(ab))
    const struct {
        int32_t a, b;
    } cases[] = {{1, 1}, {1, 7}, {7, 1}, {5, 5}, {100, 37}, {1000, 2000}, {8192, 8192}};
    for (const auto& t : cases) {
        double sum = 0;
        for (int32_t k = std::max(t.a, t.b); k <= t.a + t.b; ++k)
            sum += PileupTime(t.a, t.b, k, false, RiseTime, 0);
        const double expected =
            RiseTime * std::sqrt(double(t.a + t.b) * (std::min(t.a, t.b) + 1) / (double(t.a) * t.b));
        EXPECT_NEAR(sum, expected, 1e-12 * expected) << t.a << "," << t.b;
    }
}

TEST(PileupTime, OutsideTheReachableHeightsAndWithTheRejector)
{
    // heights that two pulses cannot produce, and empty pulses
    EXPECT_EQ(PileupTime(10, 20, 19, false, RiseTime, 0), 0);
    EXPECT_EQ(PileupTime(10, 20, 31, false, RiseTime, 0), 0);
    EXPECT_EQ(PileupTime(0, 20, 20, false, RiseTime, 0), 0);
    EXPECT_EQ(PileupTime(10, -1, 10, false, RiseTime, 0), 0);
    // top of the range: R sqrt((a+b)/(ab)) (second limit 0)
    EXPECT_NEAR(PileupTime(10, 20, 30, false, RiseTime, 0), RiseTime * std::sqrt(30.0 / 200.0), 1e-18);
    // rejector: both limits are cut to PURTime, so wide windows shrink and
    // windows entirely above it vanish
    const double purTime = 0.3 * RiseTime;
    EXPECT_NEAR(PileupTime(10, 20, 30, true, RiseTime, purTime), std::min(RiseTime * std::sqrt(0.15), purTime), 1e-18);
    EXPECT_EQ(PileupTime(10, 20, 20, true, RiseTime, purTime), 0.0);
    EXPECT_EQ(PileupTime(10, 20, 20, true, RiseTime, 1.0), PileupTime(10, 20, 20, false, RiseTime, 0));
}

TEST(Pileup, AccurateModelMatchesTheLiteralSums)
{
    const TSpectrum S = Measuredlike(90);
    const struct {
        const char* name;
        TPileupSettings set;
    } cases[] = {
        {"no rejector", Timing()},
        {"rejector cutting some windows", Timing(true, 0.4 * RiseTime)},
        {"rejector cutting most windows", Timing(true, 0.05 * RiseTime)},
        {"rejector wider than every window", Timing(true, 50 * RiseTime)},
    };
    for (const auto& t : cases) {
        TSpectrum s = S, p;
        ASSERT_TRUE(Upileup::CalculatePileup(s, p, 0, false, t.set)) << t.name;
        const std::vector<double> ref = ReferencePileup(S, t.set);
        ASSERT_EQ(p.HighChannel, 180) << t.name;
        double scale = 0;
        for (double v : ref)
            scale = std::max(scale, std::fabs(v));
        ASSERT_GT(scale, 0) << t.name;
        for (int32_t c = 1; c <= 180; ++c)
            ASSERT_NEAR(p.Data[c], ref[size_t(c)], 1e-9 * scale) << t.name << " channel " << c;
        EXPECT_EQ(p.Data[0], 0.0);
        EXPECT_EQ(s.Data, S.Data) << "the spectrum is unchanged without AddToSpectrum";
    }
}

TEST(Pileup, AccurateModelOfOneLine)
{
    // n counts in channel a only: the pair (a,a) spreads over a+1..2a with
    // windows R sqrt(2/a) (sqrt(m+1) - sqrt(m)), m = 2a - c; channel a loses
    // 2 q n * n R sqrt(2a (a+1)/a^2).
    const int32_t a = 40;
    const double n = 1000;
    TSpectrum s;
    s.HighChannel = 50;
    s.Data[a] = n;
    const TPileupSettings set = Timing(false, 0, 2e-6, 10.0);
    TSpectrum p;
    ASSERT_TRUE(Upileup::CalculatePileup(s, p, 0, false, set));
    const double q = std::exp(-n / set.TReal * set.PulseLength) / set.TReal;
    EXPECT_EQ(p.HighChannel, 100);
    EXPECT_NEAR(p.Data[a], -2 * q * n * n * RiseTime * std::sqrt(2.0 * (a + 1) / a), 1e-12);
    for (int32_t c = 1; c <= 100; ++c) {
        double expected = 0;
        if (c > a && c <= 2 * a) {
            const double m = 2 * a - c;
            expected = q * n * n * RiseTime * std::sqrt(2.0 / a) * (std::sqrt(m + 1) - std::sqrt(m));
        }
        if (c != a) {
            EXPECT_NEAR(p.Data[c], expected, 1e-15) << c;
        }
    }
}

TEST(Pileup, FastModelIsTheSelfConvolution)
{
    // With S[0] = 0 the whole pile-up spectrum sums to -q tau N^2.
    const TSpectrum S = Measuredlike(300);
    const TPileupSettings set = Timing(false, 0, 4e-7, 50.0);
    TSpectrum s = S, p;
    ASSERT_TRUE(Upileup::CalculatePileup(s, p, 1, false, set));
    const double N = S.Sum();
    const double q = std::exp(-N / set.TReal * set.PulseLength) / set.TReal;
    EXPECT_EQ(p.HighChannel, 600);
    EXPECT_NEAR(p.Sum(), -q * set.PulseLength * N * N, 1e-9 * q * set.PulseLength * N * N);

    // Two lines: sums of heights get q tau S[a] S[b] for each order.
    TSpectrum two, p2;
    two.HighChannel = 30;
    two.Data[10] = 100;
    two.Data[25] = 300;
    ASSERT_TRUE(Upileup::CalculatePileup(two, p2, 1, false, set));
    const double N2 = 400, q2 = std::exp(-N2 / set.TReal * set.PulseLength) / set.TReal, qt = q2 * set.PulseLength;
    EXPECT_DOUBLE_EQ(p2.Data[20], qt * 100 * 100);
    EXPECT_DOUBLE_EQ(p2.Data[35], qt * 2 * 100 * 300);
    EXPECT_DOUBLE_EQ(p2.Data[50], qt * 300 * 300);
    EXPECT_DOUBLE_EQ(p2.Data[10], -2 * N2 * qt * 100);
    EXPECT_DOUBLE_EQ(p2.Data[25], -2 * N2 * qt * 300);
    EXPECT_EQ(p2.Data[11], 0.0);
}

TEST(Pileup, RangesAddingAndNoPileup)
{
    TSpectrum S = Measuredlike(5000);
    {
        // the pile-up spectrum is cut at the last channel
        TSpectrum s = S, p;
        ASSERT_TRUE(Upileup::CalculatePileup(s, p, 1, true, Timing()));
        EXPECT_EQ(p.HighChannel, 8192);
        EXPECT_EQ(p.FileName, "Pile-up");
        EXPECT_EQ(s.HighChannel, 8192);
        for (int32_t c : {1, 100, 3000, 5000, 7000, 8192})
            ASSERT_DOUBLE_EQ(s.Data[c], S.Data[c] * (c <= 5000) + p.Data[c]) << c;
        EXPECT_GT(s.Data[7000], 0.0);
    }
    {
        // no real time: nothing piles up, the old pile-up spectrum is emptied
        TSpectrum s = S, p;
        p.HighChannel = 10;
        p.Data[3] = 5;
        ASSERT_TRUE(Upileup::CalculatePileup(s, p, 0, true, Timing(false, 0, RiseTime, 0.5e-6)));
        EXPECT_EQ(p.HighChannel, 0);
        EXPECT_EQ(p.Data[3], 0.0);
        EXPECT_EQ(p.FileName, "Pile-up");
        EXPECT_EQ(s.Data, S.Data);
        EXPECT_EQ(s.HighChannel, 5000);
    }
    {
        // unknown model number: an empty pile-up spectrum of the full length
        TSpectrum s = Measuredlike(20), p;
        ASSERT_TRUE(Upileup::CalculatePileup(s, p, 7, false, Timing()));
        EXPECT_EQ(p.HighChannel, 40);
        EXPECT_EQ(p.Sum(), 0.0);
    }
}

TEST(Pileup, AccurateModelReportsProgressAndStopsOnAbort)
{
    StatusScope scope;
    TStatusTextPanel minor;
    scope.status.StatusMinorPanel = &minor;
    std::vector<std::string> reports;
    bool busy = true;
    scope.status.EventPump = [&] {
        busy = busy && scope.status.Busy();
        reports.push_back(minor.Text());
        if (minor.Text() == "Channel 200")
            scope.status.AbortCalculation = true;
    };
    const TSpectrum S = Measuredlike(160);
    TSpectrum s = S, p;
    EXPECT_FALSE(Upileup::CalculatePileup(s, p, 0, true, Timing()));
    EXPECT_EQ(reports, (std::vector<std::string>{"Channel 0", "Channel 100", "Channel 200"}));
    EXPECT_TRUE(busy) << "commands are refused while the pile-up runs";
    EXPECT_FALSE(scope.status.Busy());
    // the channels before the abort are kept, the spectrum is not changed
    const std::vector<double> ref = ReferencePileup(S, Timing());
    EXPECT_NEAR(p.Data[199], ref[199], 1e-9 * std::fabs(ref[199]));
    EXPECT_NE(p.Data[150], 0.0);
    for (int32_t c = 200; c <= 320; ++c)
        ASSERT_EQ(p.Data[c], 0.0) << c;
    EXPECT_EQ(s.Data, S.Data);
    EXPECT_EQ(s.HighChannel, 160);
}

TEST(LiveTime, ScalesByLiveOverRealTime)
{
    const struct {
        double live, real, factor;
    } cases[] = {
        {80, 100, 0.8},
        {0, 100, 1},
        {80, 0.5e-6, 1},
        {2e-6, 4e-6, 0.5},
    };
    for (const auto& t : cases) {
        TSpectrum s = Measuredlike(50);
        s.Data[60] = 9; // outside the spectrum: untouched
        const TSpectrum before = s;
        Upileup::CorrectLiveTime(s, t.live, t.real);
        for (int32_t c = 0; c <= 50; ++c)
            ASSERT_DOUBLE_EQ(s.Data[c], before.Data[c] * t.factor) << t.live << "/" << t.real;
        EXPECT_EQ(s.Data[60], 9.0);
    }
}
