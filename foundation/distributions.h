#pragma once
// Probability densities of the layer-thickness, roughness and tilt-angle
// models with their integrals and first moments over intervals.  Widths:
// the variance for the gamma distribution, Sigma for Gauss, the FWHM for
// Lorentz.  Every integral is the adaptive integral (Simmath::Integrate1DPar2)
// with a relative accuracy of 1e-5.
//
// This header also brings in the split-normal density (fastexp.h), the
// incomplete gamma function (gammafunction.h) and the vectors (vectors.h).

#include "foundation/fastexp.h"
#include "foundation/gammafunction.h"
#include "foundation/vectors.h"

namespace Distribution {

// Relative accuracy of every integral below.
inline constexpr double IntegralAccuracy = 1e-5;

// Gamma density with mean Mean and variance Var (shape Mean^2/Var, rate
// Mean/Var); 0 for x <= 0, Mean <= 0 or Var <= 0.  A log-density of 700 or
// more gives exp(700).
double GammaDistribution(double x, double Mean, double Var);
// x * GammaDistribution(x, Mean, Var).
double xGammaDistribution(double x, double Mean, double Var);
// Probability of [Lo, Hi].  Var <= 0: 1 when Lo <= Mean <= Hi, else 0.
// Hi >= 1e10 means "to infinity": 1 - probability of [0, Lo].
double GammaDistributionInt(double Mean, double Var, double Lo, double Hi);
// First moment over [Lo, Hi].  Var <= 0: Mean whatever the interval.
// Hi >= 1e10: Mean - first moment over [0, Lo].
double xGammaDistributionInt(double Mean, double Var, double Lo, double Hi);

// The regularized incomplete gamma function P(a, x) and its complement
// Q(a, x) = 1 - P(a, x) for a > 0 and x >= 0 (x may be infinite): the
// probability of a gamma distribution of shape a and scale 1 below and above
// x. Both are accurate to about 1e-14 absolute for a below 100 and to about
// 1e-9 of themselves above; for a far below 1, where nearly all of the
// probability lies just above 0, Q is accurate to about 1e-14 of itself.
void GammaProbabilities(double a, double x, double& P, double& Q);

// The point x where (P(a, x) + P(a + 1, x)) / 2 = f, 0 < f < 1: a quantile of
// the mean of a gamma distribution of shape a and scale 1 and of its first
// moment (over its mean, again a gamma distribution, of shape a + 1). 0 where
// that point lies below 1e-300.
double GammaMixtureQuantile(double a, double f);

// Probability of [Lo, Hi] under a normal distribution.  Sigma = 0: 1 when
// Lo <= Mean < Hi, else 0.
double GaussDistributionInt(double Mean, double Sigma, double Lo, double Hi);

// Lorentz (Cauchy) density centred at x0 with full width at half maximum
// FWHM; 0 for FWHM = 0.
double LorentzDistribution(double x, double x0, double FWHM);
// Probability of [Lo, Hi].  FWHM = 0: 1 when Lo <= x0 < Hi, else 0.
double LorentzDistributionInt(double x0, double FWHM, double Lo, double Hi);

// cos(x + a) * LorentzDistribution(x, 0, FWHM): the weight of a surface
// facet tilted by x seen from a beam at angle a.
double LorentzCosDistribution(double x, double a, double FWHM);
// x * LorentzCosDistribution(x, a, FWHM).
double xLorentzCosDistribution(double x, double a, double FWHM);
// Integral over [Lo, Hi].  FWHM = 0: 1 when Lo <= a < Hi, else 0.
double LorentzCosDistributionInt(double a, double FWHM, double Lo, double Hi);
// First moment over [Lo, Hi].  FWHM = 0: a when Lo <= a < Hi, else 0.
double xLorentzCosDistributionInt(double a, double FWHM, double Lo, double Hi);

} // namespace Distribution
