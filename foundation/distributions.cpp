#include "foundation/distributions.h"

#include "foundation/numerics.h"

#include <cmath>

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

double GammaDistributionInt(double Mean, double Var, double Lo, double Hi)
{
    if (Var <= 0.0)
        return (Lo <= Mean && Mean <= Hi) ? 1.0 : 0.0;
    if (Hi < InfiniteHi)
        return Simmath::Integrate1DPar2(Lo, Hi, Mean, Var, IntegralAccuracy, GammaDistribution);
    return 1.0 - Simmath::Integrate1DPar2(0.0, Lo, Mean, Var, IntegralAccuracy, GammaDistribution);
}

double xGammaDistributionInt(double Mean, double Var, double Lo, double Hi)
{
    if (Var <= 0.0)
        return Mean;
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
