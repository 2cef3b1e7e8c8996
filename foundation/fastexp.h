#pragma once
// The split-normal (asymmetric Gaussian) density and the fast exponential it
// uses.  Both sit in the innermost loops of the spectrum calculation and of
// the cross-section convolutions: they are inline, allocate nothing and take
// one data-dependent branch.

#include <bit>
#include <cstdint>

namespace Fastexp_libmm {

// e^f for -707 <= f <= 709, within about 1e-13 relative of std::exp.
// The argument is reduced to r = f - n*ln 2 with |r| <= ln 2 / 2; e^r comes
// from the rational approximation 1 + 2P/(Q - P) with P and Q odd and even
// polynomials in r, and 2^n is written straight into the exponent field.
inline double FastExp(double f)
{
    const double t = f * 1.4426950408889634 + 0.5;
    int n = static_cast<int>(t); // truncation ...
    n -= (t < static_cast<double>(n)) ? 1 : 0; // ... corrected to Floor
    const double r = f - n * 0.6931471805599453;
    const double z = r * r;
    const double P = r * (1.0 + z * (0.030299440770744195 + z * 0.00012617719307481058));
    const double Q = 2.0 + z * (0.22726554820815503 + z * (0.002524483403496841 + z * 3.0019850513866446e-6));
    const double er = 1.0 + 2.0 * P / (Q - P);
    const double twoN = std::bit_cast<double>(static_cast<std::uint64_t>(n + 1023) << 52);
    return er * twoN;
}

// Split-normal density with mode x0: a normal half of width SigmaLow below the
// mode and one of width SigmaUp above it, scaled so that both halves together
// integrate to 1: sqrt(2/pi)/(SigmaLow + SigmaUp) * exp(-((x - x0)/s)^2/2),
// s = SigmaUp for x > x0, else SigmaLow.  Exponents below -707 (and a NaN
// from a zero width at the mode) give 0.
inline double aGauss(double x, double x0, double SigmaLow, double SigmaUp)
{
    const double s = (x > x0) ? SigmaUp : SigmaLow;
    const double u = (x - x0) / s;
    const double f = -0.5 * u * u;
    if (!(f >= -707.0))
        return 0.0;
    return FastExp(f) * (0.7978845608028654 / (SigmaLow + SigmaUp));
}

} // namespace Fastexp_libmm
