#include "engine/upileup.h"

#include "engine/modelobjects.h"
#include "engine/spectrum.h"
#include "engine/status.h"
#include "physics/setup.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace Upileup {

TPileupSettings PileupSettings(const TSetup& Setup, int32_t PUModel)
{
    TPileupSettings s;
    s.TReal = Setup.TReal;
    s.PulseRiseTime = Setup.PulseRiseTime;
    s.PUROn = Setup.PUROn;
    s.PURTime = Setup.PURTime;
    s.PulseLength = Setup.PulseLength(PUModel);
    return s;
}

TPileupSettings SetupPileupSettings(int32_t PUModel) { return PileupSettings(*Setup, PUModel); }

double PileupTime(int32_t Channel1, int32_t Channel2, int32_t Channel, bool PUR)
{
    return PileupTime(Channel1, Channel2, Channel, PUR, Setup->PulseRiseTime, Setup->PURTime);
}

bool CalculatePileup(TSpectrum& Spectrum, TSpectrum& PileupSpectrum, int32_t PUModel, bool AddToSpectrum)
{
    return CalculatePileup(Spectrum, PileupSpectrum, PUModel, AddToSpectrum, SetupPileupSettings(PUModel));
}

void CorrectLiveTime(TSpectrum& Spectrum, double TLive, double TReal)
{
    double f = 1;
    if (TLive > 1e-6 && TReal > 1e-6)
        f = TLive / TReal;
    Spectrum.Scale(f);
}

double PileupTime(int32_t a, int32_t b, int32_t c, bool PUR, double PulseRiseTime, double PURTime)
{
    if (a <= 0 || b <= 0 || c < std::max(a, b) || c > a + b)
        return 0;
    const double ab = double(a) * double(b);
    const double s = double(a) + double(b);
    double t1 = PulseRiseTime * std::sqrt(s * (s - c + 1) / ab);
    double t2 = PulseRiseTime * std::sqrt(s * (s - c) / ab);
    if (PUR) {
        t1 = std::min(t1, PURTime);
        t2 = std::min(t2, PURTime);
    }
    return t1 - t2;
}

namespace {

// Counts of channel i of S; channels above HighChannel are empty.
inline double Count(const TSpectrum& S, int32_t i) { return (i >= 0 && i <= S.HighChannel) ? S.Data[size_t(i)] : 0.0; }

void ShowChannel(TStatus* Progress, int32_t c)
{
    if (Progress)
        Progress->ShowInfo3(c);
}

bool AbortRequested(TStatus* Progress) { return Progress && Progress->AbortCalculation; }

// g[c] += f h[c] for c = lo .. hi: the innermost loop of the accurate model,
// unrolled so that the compiler packs it into vector operations.
inline void AddScaled(double* __restrict g, const double* __restrict h, double f, int32_t lo, int32_t hi)
{
    int32_t c = lo;
    for (; c + 3 <= hi; c += 4) {
        g[c] += f * h[c];
        g[c + 1] += f * h[c + 1];
        g[c + 2] += f * h[c + 2];
        g[c + 3] += f * h[c + 3];
    }
    for (; c <= hi; ++c)
        g[c] += f * h[c];
}

// Accurate model. The gain into channel c is
//   G(c) = sum over ordered pairs (a, b), a, b < c <= a + b, of S[a] S[b] PileupTime(a, b, c),
// and PileupTime(a, b, c) = w_ab (sqrt(n + 1) - sqrt(n)) with n = a + b - c and
// w_ab = R sqrt((a + b)/(a b)), as long as the rejector does not cut the window.
// The pairs are therefore visited once each (a <= b, the mirror pair doubling
// the weight) and spread over their channels a + b - n, n = 0 .. a - 1, with a
// table of sqrt(n + 1) - sqrt(n). Pairs with b <= J contribute only to channels
// up to 2J, and channel c receives only from pairs with b < c, so after all
// pairs with b <= J channels 1 .. J + 1 are complete and are finished in order.
//
// The loss out of channel c sums PileupTime(c, b, k) over every result k; the
// sum telescopes to R sqrt((c + b)(min(c, b) + 1)/(c b)).
bool AccuratePileup(const TSpectrum& S, TSpectrum& P, double q, const TPileupSettings& Set, TStatus* Progress)
{
    const int32_t HS = std::min(S.HighChannel, MaxSpectrumChannel);
    const int32_t HP = P.HighChannel;
    const double R = Set.PulseRiseTime;
    const bool cut = Set.PUROn;
    const double PT = Set.PURTime;

    // hr[NH - n] = sqrt(n + 1) - sqrt(n): reversed so that a pair's channels
    // run forwards through the table.
    const int32_t NH = std::max(HS, 1);
    std::vector<double> hr(size_t(NH) + 1);
    for (int32_t n = 0; n <= NH; ++n)
        hr[size_t(NH - n)] = 1.0 / (std::sqrt(double(n) + 1.0) + std::sqrt(double(n)));

    std::vector<double> G(size_t(HP) + 2, 0.0);
    std::vector<int32_t> nonzero;
    nonzero.reserve(size_t(HS));

    ShowChannel(Progress, 0);
    int32_t done = 0;
    auto finish = [&](int32_t upto) -> bool {
        upto = std::min(upto, HP);
        for (int32_t c = done + 1; c <= upto; ++c) {
            if (c % 100 == 0) {
                ShowChannel(Progress, c);
                if (AbortRequested(Progress))
                    return false;
            }
            const double Sc = Count(S, c);
            double L = 0;
            if (Sc != 0) {
                for (int32_t b = 1; b <= HS; ++b) {
                    const double Sb = S.Data[size_t(b)];
                    if (Sb != 0)
                        L += Sb * std::sqrt((double(c) + b) * (double(std::min(c, b)) + 1.0) / (double(c) * b));
                }
                L *= R;
            }
            P.Data[size_t(c)] = q * G[size_t(c)] - 2.0 * q * Sc * L;
            done = c;
        }
        return true;
    };

    if (!finish(1))
        return false;
    for (int32_t b = 1; b <= HS; ++b) {
        const double Sb = S.Data[size_t(b)];
        if (Sb != 0) {
            nonzero.push_back(b);
            for (int32_t a : nonzero) {
                const double Sa = S.Data[size_t(a)];
                const int32_t s = a + b;
                const double w = R * std::sqrt(double(s) / (double(a) * double(b)));
                const double coef = (a == b ? 1.0 : 2.0) * Sa * Sb;
                // channels c = b + 1 .. min(s, HP), n = s - c from a - 1 down
                const int32_t cLo = b + 1;
                int32_t cHi = std::min(s, HP);
                if (cHi < cLo || w == 0)
                    continue;
                if (cut) {
                    if (PT <= 0)
                        continue;
                    // m windows n = 0 .. m - 1 are uncut (w sqrt(n + 1) <= PT);
                    // window m is cut to PT - w sqrt(m); later ones are empty.
                    const double x = PT / w;
                    int32_t m = (x * x >= double(a)) ? a : int32_t(x * x);
                    while (m < a && w * std::sqrt(double(m) + 1.0) <= PT)
                        ++m;
                    while (m > 0 && w * std::sqrt(double(m)) > PT)
                        --m;
                    if (m < a) {
                        const int32_t cm = s - m;
                        if (cm >= cLo && cm <= cHi)
                            G[size_t(cm)] += coef * (PT - w * std::sqrt(double(m)));
                    }
                    // uncut windows: n <= m - 1, i.e. c >= s - m + 1
                    const int32_t cFirst = std::max(cLo, s - m + 1);
                    if (cFirst > cHi)
                        continue;
                    AddScaled(G.data(), hr.data() + (NH - s), coef * w, cFirst, cHi);
                } else {
                    AddScaled(G.data(), hr.data() + (NH - s), coef * w, cLo, cHi);
                }
            }
        }
        if (!finish(b + 1))
            return false;
    }
    return finish(HP);
}

// Fast model: P[c] = q tau (sum_k S[k] S[c - k]) - 2 N q tau S[c].
void FastPileup(const TSpectrum& S, TSpectrum& P, double q, double tau, double N)
{
    const int32_t HS = std::min(S.HighChannel, MaxSpectrumChannel);
    const int32_t HP = P.HighChannel;
    const double* d = S.Data.data();
    for (int32_t c = 1; c <= HP; ++c) {
        const int32_t kLo = std::max(1, c - HS);
        const int32_t kHi = std::min(c - 1, HS);
        double C = 0;
        for (int32_t k = kLo; k <= kHi; ++k)
            C += d[k] * d[c - k];
        P.Data[size_t(c)] = q * tau * C - 2.0 * N * q * tau * Count(S, c);
    }
}

} // namespace

bool CalculatePileup(TSpectrum& Spectrum, TSpectrum& PileupSpectrum, int32_t PUModel, bool AddToSpectrum,
                     const TPileupSettings& Settings)
{
    return CalculatePileup(Spectrum, PileupSpectrum, PUModel, AddToSpectrum, Settings, Status);
}

bool CalculatePileup(TSpectrum& Spectrum, TSpectrum& PileupSpectrum, int32_t PUModel, bool AddToSpectrum,
                     const TPileupSettings& Settings, TStatus* Progress)
{
    TSpectrum& S = Spectrum;
    TSpectrum& P = PileupSpectrum;
    P.Reset();
    P.FileName = "Pile-up";
    if (Settings.TReal < 1e-6)
        return true;

    const double N = S.Sum();
    const double rate = N / Settings.TReal;
    const double tau = Settings.PulseLength;
    const double q = std::exp(-rate * tau) / Settings.TReal;
    P.HighChannel = std::min(2 * std::max(S.HighChannel, 0), MaxSpectrumChannel);

    if (PUModel == 0) {
        // progress reports let other commands run: they must not free the spectra
        std::unique_ptr<TStatus::TBusyScope> busy;
        if (Progress)
            busy = std::make_unique<TStatus::TBusyScope>(*Progress);
        if (!AccuratePileup(S, P, q, Settings, Progress))
            return false;
    } else if (PUModel == 1) {
        FastPileup(S, P, q, tau, N);
    }

    if (AddToSpectrum) {
        for (int32_t c = S.HighChannel + 1; c <= P.HighChannel; ++c)
            S.Data[size_t(c)] = 0;
        S.HighChannel = P.HighChannel;
        for (int32_t c = 1; c <= P.HighChannel; ++c)
            S.Data[size_t(c)] += P.Data[size_t(c)];
    }
    return true;
}

} // namespace Upileup
