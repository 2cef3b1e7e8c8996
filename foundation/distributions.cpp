#include "foundation/distributions.h"

#include "foundation/numerics.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Distribution {

namespace {
constexpr double InfiniteHi = 1e10;  // an upper limit at or above this is infinity
constexpr double TwoPi = 6.283185307179586;
} // namespace

double GammaDistribution(double x, double Mean, double Var)
{
    if (x <= 0.0 || Mean <= 0.0 || Var <= 0.0)
        return 0.0;
    const double beta = Mean / Var;
    const double alpha = beta * Mean;
    const double L = alpha * std::log(beta) - Gamma::gammln(alpha) + (alpha - 1.0) * std::log(x) - beta * x;
    if (L >= 700.0)
        return 1.014232054735e304; // exp(700)
    return std::exp(L);
}

double xGammaDistribution(double x, double Mean, double Var) { return x * GammaDistribution(x, Mean, Var); }

namespace {

// A gamma distribution of shape Mean^2 / Var above this is a normal one to
// within its skewness 2 / sqrt(shape) (2e-3 here); its density is then too
// narrow for the quadrature, and the normal one's integrals are closed forms.
constexpr double NormalShape = 1e6;

bool NearlyNormal(double Mean, double Var) { return Mean > 0 && Mean * Mean > NormalShape * Var; }

// The integrals of the normal distribution of Mean and Var from Lo to Hi:
// its probability and its first moment.
double NormalInt(double Mean, double Var, double Lo, double Hi)
{
    const double s = std::sqrt(2 * Var);
    return 0.5 * (std::erf((Hi - Mean) / s) - std::erf((Lo - Mean) / s));
}

double xNormalInt(double Mean, double Var, double Lo, double Hi)
{
    const double s = std::sqrt(Var);
    auto density = [&](double x) {
        const double z = (x - Mean) / s;
        return std::exp(-0.5 * z * z) / (s * std::sqrt(2 * std::numbers::pi));
    };
    return Mean * NormalInt(Mean, Var, Lo, Hi) - Var * (density(Hi) - density(Lo));
}

} // namespace

double GammaDistributionInt(double Mean, double Var, double Lo, double Hi)
{
    if (Var <= 0.0)
        return (Lo <= Mean && Mean <= Hi) ? 1.0 : 0.0;
    if (NearlyNormal(Mean, Var))
        return NormalInt(Mean, Var, Lo, Hi);
    if (Hi < InfiniteHi)
        return Simmath::Integrate1DPar2(Lo, Hi, Mean, Var, IntegralAccuracy, GammaDistribution);
    return 1.0 - Simmath::Integrate1DPar2(0.0, Lo, Mean, Var, IntegralAccuracy, GammaDistribution);
}

double xGammaDistributionInt(double Mean, double Var, double Lo, double Hi)
{
    if (Var <= 0.0)
        return Mean;
    if (NearlyNormal(Mean, Var))
        return xNormalInt(Mean, Var, Lo, Hi);
    if (Hi < InfiniteHi)
        return Simmath::Integrate1DPar2(Lo, Hi, Mean, Var, IntegralAccuracy, xGammaDistribution);
    return Mean - Simmath::Integrate1DPar2(0.0, Lo, Mean, Var, IntegralAccuracy, xGammaDistribution);
}

void GammaProbabilities(double a, double x, double& P, double& Q)
{
    if (!(x > 0)) {
        P = 0;
        Q = 1;
        return;
    }
    if (std::isinf(x)) {
        P = 1;
        Q = 0;
        return;
    }
    // a shape below 1e-300 is taken as 1e-300: for x above 1e-300 the two
    // differ by less than 1e-297 (Q is about a ln(1 / x) there)
    a = std::max(a, 1e-300);
    // ln Gamma(a + 1): for a small shape its Taylor series about 1, so that
    // the terms of the order of a that make Q stay whole
    double lnGammaA1 = 0;
    if (a < 1e-3) {
        constexpr double EulerGamma = 0.57721566490153286, Zeta2 = 1.6449340668482264, Zeta3 = 1.2020569031595943,
                         Zeta4 = 1.0823232337111382;
        lnGammaA1 = a * (-EulerGamma + a * (Zeta2 / 2 - a * (Zeta3 / 3 - a * Zeta4 / 4)));
    } else {
        lnGammaA1 = a < 100 ? std::log(std::tgamma(a + 1)) : Gamma::gammln(a + 1);
    }
    constexpr int MaxTerms = 100000;
    constexpr double Tiny = 1e-300;
    if (x < a + 1 && a < 1) {
        // P = x^a / Gamma(a + 1) (1 + a S) with S the sum of (-x)^n / (n! (a + n))
        // from n = 1, and Q = 1 - x^a / Gamma(a + 1) - x^a / Gamma(a + 1) a S,
        // both without a difference of nearly equal numbers
        double term = 1, S = 0;
        for (int n = 1; n < MaxTerms; ++n) {
            term *= -x / n;
            const double add = term / (a + n);
            S += add;
            if (std::abs(add) <= std::abs(S) * 1e-17)
                break;
        }
        const double lnPower = a * std::log(x) - lnGammaA1;
        const double power = std::exp(lnPower);
        P = std::min(power * (1 + a * S), 1.0);
        Q = std::min(-std::expm1(lnPower) - power * a * S, 1.0);
        return;
    }
    const double lnPower = a * std::log(x) - x;
    if (x < a + 1) {
        // P = x^a e^-x / Gamma(a + 1) times the sum of x^n / ((a + 1) ... (a + n))
        double term = 1, sum = 1;
        for (int n = 1; n < MaxTerms; ++n) {
            term *= x / (a + n);
            sum += term;
            if (term < sum * 1e-16)
                break;
        }
        P = std::min(std::exp(lnPower - lnGammaA1) * sum, 1.0);
        Q = 1 - P;
        return;
    }
    // Q = x^a e^-x / Gamma(a) times a continued fraction (modified Lentz)
    double b = x + 1 - a, c = 1 / Tiny, d = 1 / b, h = d;
    for (int n = 1; n < MaxTerms; ++n) {
        const double an = -n * (n - a);
        b += 2;
        d = an * d + b;
        if (std::abs(d) < Tiny)
            d = Tiny;
        c = b + an / c;
        if (std::abs(c) < Tiny)
            c = Tiny;
        d = 1 / d;
        const double del = d * c;
        h *= del;
        if (std::abs(del - 1) < 1e-16)
            break;
    }
    Q = std::min(std::exp(lnPower - (lnGammaA1 - std::log(a))) * h, 1.0);
    P = 1 - Q;
}

double GammaMixtureQuantile(double a, double f)
{
    // true where the mixture's probability below u reaches f: P0 + P1 >= 2 f,
    // compared as (1 - 2 f) + P1 - Q0 >= 0, which keeps the parts of either
    // that lie far below 1 (a shape far below 1 puts all but a tiny part of
    // the distribution just above 0, and the first moment far above it)
    auto reaches = [a, f](double u) {
        double P0, Q0, P1, Q1;
        GammaProbabilities(a, u, P0, Q0);
        GammaProbabilities(a + 1, u, P1, Q1);
        return (1 - 2 * f) + P1 - Q0 >= 0;
    };
    double lo = 1e-300;
    if (reaches(lo))
        return 0;
    double hi = a + 1;
    while (!reaches(hi) && hi < 1e300)
        hi *= 2;
    // bisection in ln u: the points span many decades where a is small
    double lnLo = std::log(lo), lnHi = std::log(hi);
    for (int it = 0; it < 100 && lnHi - lnLo > 1e-13 * std::max(1.0, std::abs(lnHi)); ++it) {
        const double mid = (lnLo + lnHi) / 2;
        if (reaches(std::exp(mid)))
            lnHi = mid;
        else
            lnLo = mid;
    }
    return std::exp((lnLo + lnHi) / 2);
}

double GaussDistributionInt(double Mean, double Sigma, double Lo, double Hi)
{
    if (Sigma == 0.0)
        return (Lo <= Mean && Mean < Hi) ? 1.0 : 0.0;
    return Simmath::Integrate1DPar2(Lo, Hi, Mean, Sigma, IntegralAccuracy, Simmath::Gauss);
}

double LorentzDistribution(double x, double x0, double FWHM)
{
    if (FWHM == 0.0)
        return 0.0;
    const double d = x - x0;
    return FWHM / ((d * d + FWHM * FWHM / 4.0) * TwoPi);
}

double LorentzDistributionInt(double x0, double FWHM, double Lo, double Hi)
{
    if (FWHM == 0.0)
        return (Lo <= x0 && x0 < Hi) ? 1.0 : 0.0;
    return Simmath::Integrate1DPar2(Lo, Hi, x0, FWHM, IntegralAccuracy, LorentzDistribution);
}

double LorentzCosDistribution(double x, double a, double FWHM)
{
    return std::cos(x + a) * LorentzDistribution(x, 0.0, FWHM);
}

double xLorentzCosDistribution(double x, double a, double FWHM) { return x * LorentzCosDistribution(x, a, FWHM); }

double LorentzCosDistributionInt(double a, double FWHM, double Lo, double Hi)
{
    if (FWHM == 0.0)
        return (Lo <= a && a < Hi) ? 1.0 : 0.0;
    return Simmath::Integrate1DPar2(Lo, Hi, a, FWHM, IntegralAccuracy, LorentzCosDistribution);
}

double xLorentzCosDistributionInt(double a, double FWHM, double Lo, double Hi)
{
    if (FWHM == 0.0)
        return (Lo <= a && a < Hi) ? a : 0.0;
    return Simmath::Integrate1DPar2(Lo, Hi, a, FWHM, IntegralAccuracy, xLorentzCosDistribution);
}

} // namespace Distribution
