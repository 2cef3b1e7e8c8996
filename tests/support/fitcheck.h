#pragma once
// Checks of fit end points independent of the fit, for the fit tests and the
// fit benchmark (problems of tests/support/fitproblems.h):
//   - a Gauss-Newton check: from the channel derivatives of the calculated
//     spectrum (central differences, 2n + 1 spectra for n parameters) the
//     chi-square's quadratic model, and the gain its best step within the
//     bounds (values that may not be negative stay >= 0) predicts; a point
//     where a parameter does not change the spectrum in the regions has no
//     such step (the gain is infinite: the point is no checked minimum);
//   - a problem's minimum: Gauss-Newton steps from the truth until the
//     predicted gain is below 1e-4, then two fits at 1e-5 from there, one
//     after the other; the lowest point met, checked again;
//   - the starts of the groups of fits beyond the table around the truth.

#include "tests/support/fitproblems.h"

#include "engine/regions.h"
#include "engine/simfit.h"
#include "engine/simplexfit.h"
#include "engine/simulate.h"
#include "engine/spectrum.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace fitproblems {

// The calculated spectrum of problem k at x (the model is left at x).
inline TSpectrum SpectrumAt(size_t k, const std::vector<double>& x)
{
    SetValues(k, x);
    return CalculatedSpectrum();
}

// The channels the chi-square sums, a channel of two regions twice: each
// region from its first channel (at least 1) to its last or the measured
// spectrum's highest, whichever is lower.
inline std::vector<int32_t> ChannelsOfRegions(const TSpectrum& Measured)
{
    std::vector<int32_t> ch;
    for (int32_t r = 1; r <= Regions->NumRegions(); ++r) {
        const int32_t lo = std::max(Regions->Region(r).MinChannel(), 1);
        const int32_t hi = std::min(Regions->Region(r).MaxChannel(), Measured.HighChannel);
        for (int32_t c = lo; c <= hi; ++c)
            ch.push_back(c);
    }
    return ch;
}

inline double CountsIn(const TSpectrum& S, int32_t Channel)
{
    return Channel <= S.HighChannel ? S.Data[size_t(Channel)] : 0.0;
}

// The counts of S in the regions.
inline double RegionCounts(const TSpectrum& S, const TSpectrum& Measured)
{
    double sum = 0;
    for (int32_t c : ChannelsOfRegions(Measured))
        sum += CountsIn(S, c);
    return sum;
}

// Weight of a channel of measured counts e in the chi-square: 1/e, 0.25 for
// 4 counts or fewer.
inline double ChannelWeight(double e) { return e > 4 ? 1.0 / e : 0.25; }

// Whether parameter p of problem k may be negative (the offset alone).
inline bool MayBeNegative(size_t, size_t p) { return p == 1; }

struct TNewtonCheck {
    double Chi2 = 0;    // at the point
    double Reduced = 0; // Chi2 per degree of freedom (all parameters free)
    // The gain of the quadratic model's best step within the bounds;
    // infinite where a parameter does not change the spectrum in the regions.
    double Gain = 0;
    std::vector<double> Step; // that step (0 where the gain is infinite)
    int32_t Spectra = 0;      // spectra calculated
};

namespace fitcheckdetail {

// Solves A y = b (n x n, row-major) by elimination with partial pivoting;
// false when A is singular to the precision of its diagonal.
inline bool Solve(std::vector<double> A, std::vector<double> b, size_t n, std::vector<double>& y)
{
    double scale = 0;
    for (size_t i = 0; i < n; ++i)
        scale = std::max(scale, std::fabs(A[i * n + i]));
    if (!(scale > 0))
        return n == 0;
    for (size_t c = 0; c < n; ++c) {
        size_t piv = c;
        for (size_t r = c + 1; r < n; ++r)
            if (std::fabs(A[r * n + c]) > std::fabs(A[piv * n + c]))
                piv = r;
        if (!(std::fabs(A[piv * n + c]) > 1e-12 * scale))
            return false;
        if (piv != c) {
            for (size_t j = 0; j < n; ++j)
                std::swap(A[c * n + j], A[piv * n + j]);
            std::swap(b[c], b[piv]);
        }
        for (size_t r = c + 1; r < n; ++r) {
            const double f = A[r * n + c] / A[c * n + c];
            for (size_t j = c; j < n; ++j)
                A[r * n + j] -= f * A[c * n + j];
            b[r] -= f * b[c];
        }
    }
    y.assign(n, 0.0);
    for (size_t c = n; c-- > 0;) {
        double s = b[c];
        for (size_t j = c + 1; j < n; ++j)
            s -= A[c * n + j] * y[j];
        y[c] = s / A[c * n + c];
    }
    return true;
}

} // namespace fitcheckdetail

// The Gauss-Newton check of problem k at x against Measured (the model is
// left at x). The derivative steps: a ten-thousandth of the slope, a
// twentieth of a channel of the offset, a thousandth of NdO, 0.5 of the
// thickness variance, a thousandth of an amount (at least of a hundredth of
// the layer); one-sided where the step back would cross 0.
inline TNewtonCheck NewtonCheck(size_t k, const TSpectrum& Measured, const std::vector<double>& x)
{
    using fitcheckdetail::Solve;
    TNewtonCheck res;
    const size_t n = x.size();
    const size_t firstAmount = Problems()[k].Roughness ? 4 : 3;
    double layer = 0;
    for (size_t p = firstAmount; p < n; ++p)
        layer += std::fabs(x[p]);
    std::vector<double> h(n);
    for (size_t p = 0; p < n; ++p) {
        if (p == 0)
            h[p] = 1e-4 * std::fabs(x[0]);
        else if (p == 1)
            h[p] = 0.05 * std::fabs(x[0]);
        else if (p == 2)
            h[p] = 1e-3 * std::fabs(x[2]);
        else if (p == 3 && firstAmount == 4)
            h[p] = 0.5;
        else
            h[p] = 1e-3 * std::max(std::fabs(x[p]), 0.01 * layer);
        if (!(h[p] > 0))
            h[p] = 1e-3;
    }
    const std::vector<int32_t> channels = ChannelsOfRegions(Measured);
    const TSpectrum s0 = SpectrumAt(k, x);
    ++res.Spectra;
    res.Chi2 = Simfit::Chi2OfSpectra(Measured, s0, 0);
    const double nu = double(Simfit::NumDataPoints(Measured, 0)) - double(n);
    res.Reduced = nu > 0 ? res.Chi2 / nu : 0.0;
    // J[p][i]: the change of channel i per step h[p]
    std::vector<std::vector<double>> J(n, std::vector<double>(channels.size()));
    for (size_t p = 0; p < n; ++p) {
        std::vector<double> up = x, down = x;
        up[p] += h[p];
        const bool central = MayBeNegative(k, p) || x[p] - h[p] >= 0;
        if (central)
            down[p] -= h[p];
        const TSpectrum su = SpectrumAt(k, up);
        const TSpectrum sd = central ? SpectrumAt(k, down) : TSpectrum();
        res.Spectra += central ? 2 : 1;
        for (size_t i = 0; i < channels.size(); ++i) {
            const int32_t c = channels[i];
            J[p][i] = central ? 0.5 * (CountsIn(su, c) - CountsIn(sd, c)) : CountsIn(su, c) - CountsIn(s0, c);
        }
    }
    SetValues(k, x);
    std::vector<double> H(n * n, 0.0), g(n, 0.0);
    for (size_t i = 0; i < channels.size(); ++i) {
        const double e = Measured.Data[size_t(channels[i])];
        const double w = ChannelWeight(e);
        const double r = e - CountsIn(s0, channels[i]);
        for (size_t p = 0; p < n; ++p) {
            g[p] += w * J[p][i] * r;
            for (size_t q = 0; q < n; ++q)
                H[p * n + q] += w * J[p][i] * J[q][i];
        }
    }
    // chi2(x + d h) = chi2 - 2 g.d + d.H.d (d in steps h); the lowest point
    // within the bounds d[p] >= -x[p]/h[p]: every choice of bounded
    // parameters held at their bound, the others at the stationary point,
    // the feasible choice of the lowest chi-square
    std::vector<size_t> bounded;
    for (size_t p = 0; p < n; ++p)
        if (!MayBeNegative(k, p))
            bounded.push_back(p);
    double bestQ = std::numeric_limits<double>::infinity();
    std::vector<double> bestD;
    bool singular = false;
    for (size_t mask = 0; mask < (size_t(1) << bounded.size()); ++mask) {
        std::vector<double> d(n, 0.0);
        std::vector<bool> held(n, false);
        for (size_t j = 0; j < bounded.size(); ++j)
            if (mask & (size_t(1) << j)) {
                held[bounded[j]] = true;
                d[bounded[j]] = -x[bounded[j]] / h[bounded[j]];
            }
        std::vector<size_t> free;
        for (size_t p = 0; p < n; ++p)
            if (!held[p])
                free.push_back(p);
        const size_t m = free.size();
        std::vector<double> A(m * m), b(m), y;
        for (size_t a = 0; a < m; ++a) {
            b[a] = g[free[a]];
            for (size_t p = 0; p < n; ++p)
                if (held[p])
                    b[a] -= H[free[a] * n + p] * d[p];
            for (size_t c = 0; c < m; ++c)
                A[a * m + c] = H[free[a] * n + free[c]];
        }
        if (!Solve(A, b, m, y)) {
            if (mask == 0)
                singular = true;
            continue;
        }
        bool feasible = true;
        for (size_t a = 0; a < m; ++a) {
            d[free[a]] = y[a];
            if (!MayBeNegative(k, free[a]) && x[free[a]] + y[a] * h[free[a]] < 0)
                feasible = false;
        }
        if (!feasible)
            continue;
        double q = 0;
        for (size_t p = 0; p < n; ++p) {
            q -= 2 * g[p] * d[p];
            for (size_t r = 0; r < n; ++r)
                q += d[p] * H[p * n + r] * d[r];
        }
        if (q < bestQ) {
            bestQ = q;
            bestD = d;
        }
    }
    res.Step.assign(n, 0.0);
    if (singular || bestD.empty()) {
        res.Gain = std::numeric_limits<double>::infinity();
        return res;
    }
    res.Gain = std::max(-bestQ, 0.0);
    for (size_t p = 0; p < n; ++p)
        res.Step[p] = bestD[p] * h[p];
    return res;
}

struct TMinimum {
    std::vector<double> x;
    double Chi2 = 0;
    double Reduced = 0;
    double Bound = 1;        // max(1, Reduced): how far above it a fit may end
    double Gain = 0;         // the Newton check's predicted gain there
    int32_t Spectra = 0;
    bool Confirmed = false;  // the gain is at most 1e-3
};

// The minimum of problem k (its model built at its truth first).
inline TMinimum FindMinimum(size_t k, const TSpectrum& Measured)
{
    TMinimum m;
    Model(k, Problems()[k].Accuracy);
    std::vector<double> x = Values(k);
    TNewtonCheck c = NewtonCheck(k, Measured, x);
    m.Spectra += c.Spectra;
    for (int it = 0; it < 30 && c.Gain > 1e-4 && std::isfinite(c.Gain); ++it) {
        bool moved = false;
        for (double t = 1; t > 1e-3 && !moved; t *= 0.5) {
            std::vector<double> y = x;
            for (size_t p = 0; p < y.size(); ++p) {
                y[p] += t * c.Step[p];
                if (!MayBeNegative(k, p))
                    y[p] = std::max(y[p], 0.0);
            }
            const double chi2 = Simfit::Chi2OfSpectra(Measured, SpectrumAt(k, y), 0);
            ++m.Spectra;
            if (chi2 < c.Chi2) {
                x = y;
                moved = true;
            }
        }
        if (!moved)
            break;
        c = NewtonCheck(k, Measured, x);
        m.Spectra += c.Spectra;
    }
    m.x = x;
    m.Chi2 = c.Chi2;
    for (int r = 0; r < 2; ++r) {
        SetValues(k, m.x);
        const TOutcome o = Fit(k, Measured, 5000, 1e-5);
        m.Spectra += o.Evaluations;
        if (!o.Failed && o.Chi2 < m.Chi2) {
            m.x = o.x;
            m.Chi2 = o.Chi2;
        }
    }
    c = NewtonCheck(k, Measured, m.x);
    m.Spectra += c.Spectra;
    m.Chi2 = c.Chi2;
    m.Reduced = c.Reduced;
    m.Bound = std::max(1.0, c.Reduced);
    m.Gain = c.Gain;
    m.Confirmed = c.Gain <= 1e-3;
    SetValues(k, m.x);
    return m;
}

// The groups of starts.
enum class TStartGroup {
    NearCorrelated, // the calibration within 2 % / 10 keV, the rest within 20 %
    Wide,           // every value x U(0.8, 1.2), the calibration's included
    Outside,        // near, with a slope of 0.8 times that: the signals lie above the regions
    OffsetZero,     // near, with the offset at 0
    Roughness,      // near (the roughness's best value near 0)
    AtMinimum,      // the problem's minimum
};

struct TStartCase {
    const char* Name;
    TStartGroup Group;
    size_t Problem;
};

inline const std::vector<TStartCase>& StartCases()
{
    static const std::vector<TStartCase> c = {
        {"Fe/Ni near", TStartGroup::NearCorrelated, 4},
        {"Au/Si wide", TStartGroup::Wide, 0},
        {"Ni/Ti/Ni wide", TStartGroup::Wide, 1},
        {"CoPt/SiO2/Si wide", TStartGroup::Wide, 2},
        {"Fe/Ni outside", TStartGroup::Outside, 4},
        {"thin Au offset 0", TStartGroup::OffsetZero, 5},
        {"rough Au near", TStartGroup::Roughness, 6},
        {"Fe/Ni at the minimum", TStartGroup::AtMinimum, 4},
        {"thin Au at the minimum", TStartGroup::AtMinimum, 5},
        {"rough Au at the minimum", TStartGroup::AtMinimum, 6},
    };
    return c;
}

// Start Index of case c (the model at its truth when called; Minimum: the
// problem's minimum).
inline std::vector<double> CaseStart(const TStartCase& c, int Index, const TMinimum& Minimum)
{
    switch (c.Group) {
    case TStartGroup::Wide: return WideStart(c.Problem, Index);
    case TStartGroup::Outside: {
        std::vector<double> x = Start(c.Problem, Index);
        x[0] *= 0.8;
        return x;
    }
    case TStartGroup::OffsetZero: return Start(c.Problem, Index, 0);
    case TStartGroup::AtMinimum: return Minimum.x;
    case TStartGroup::NearCorrelated:
    case TStartGroup::Roughness: break;
    }
    return Start(c.Problem, Index);
}

} // namespace fitproblems
