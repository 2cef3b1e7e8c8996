#include "foundation/distributions.h"

#include "foundation/numerics.h"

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
