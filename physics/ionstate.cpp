/*
 * Fits and combines skewed energy distributions made of two half-Gaussians, with widths slow and
 * sup on either side of a peak E0, by working through their moments. Adding a contribution adds
 * the means, variances and third moments, and FitMoments then turns those sums back into E0, slow
 * and sup, so every Add call refits. Near the point where a distribution can only be one-sided,
 * the refit blends several scaled fits so the widths change smoothly. TIonState gathers an ion's
 * charge, mass, position and its straggling parts, and each of its width getters fits the moments
 * again on every call.
 */
#include "physics/ionstate.h"

#include "foundation/numerics.h"
#include "foundation/units.h"

#include <cmath>

using namespace Uionstate;

namespace {

// Direct moment fit of one (variance, third moment) pair to the widths.
inline void DirectFit(double v, double m, double& slow, double& sup)
{
    // A variance below Tiny gives zero widths on both sides, whatever the third moment is.
    if (v < Tiny) {
        slow = 0;
        sup = 0;
        return;
    }
    // When v cubed is below HalfPiMinusOne times m squared, no two-sided shape can carry this much
    // skew. All of the width goes to the side that the sign of m points to.
    if (v * v * v < HalfPiMinusOne * m * m) {
        // More skewed than a half-Gaussian can be: one side only.
        const double w = std::sqrt(v * PiOverPiMinusTwo);
        if (m >= 0) {
            sup = w;
            slow = 0;
        } else {
            slow = w;
            sup = 0;
        }
        return;
    }
    // The widths are r plus and minus a multiple of h = m / v. A negative arg is clamped to 0, so
    // r never becomes NaN right at the one-sided limit.
    const double h = m / v;
    const double arg = v - ThreePiEighthsMinusOne * h * h;
    const double r = arg < 0 ? 0.0 : std::sqrt(arg);
    sup = r + SqrtHalfPiHalf * h;
    slow = r - SqrtHalfPiHalf * h;
}

constexpr double BlendFactor[7] = {0.7, 0.8, 0.9, 1.0, 1.1, 1.2, 1.3};
// These weights add up to 1.000 and are symmetric about the factor 1.0, so blending many equal
// fits returns that same fit.
constexpr double BlendWeight[7] = {0.006, 0.061, 0.242, 0.382, 0.242, 0.061, 0.006};

} // namespace

double TaGauss::Moment3(int32_t Accuracy) const
{
    const double d = sup - slow;
    switch (Accuracy) {
    // With Accuracy 0 the full third moment is used. With 1, the product form is used, which is
    // the one that Add and AddParam sum. Any other value gives 0.
    case 0: return Moment3Coeff * d * d * d + SqrtTwoOverPi * slow * sup * d;
    case 1: return SqrtTwoOverPi * d * Variance();
    default: return 0;
    }
}

double TaGauss::Asymmetry() const
{
    const double s = slow + sup;
    // The result lies between -1 and 1. It is 0 when both widths are next to nothing.
    return s > Tiny ? (sup - slow) / s : 0.0;
}

void TaGauss::FitMoments(double Mean, double Variance, double M3, double& e0, double& sl, double& su)
{
    const double Y = HalfPiMinusOne * M3 * M3;
    const double V3 = Variance * Variance * Variance;
    // The blend is used only when V3 is between 0.6 and 1.4 times Y. Everywhere else a single
    // direct fit is used.
    if (!(V3 > 0.6 * Y && V3 < 1.4 * Y)) {
        DirectFit(Variance, M3, sl, su);
    } else {
        // Near the one-sided limit the direct fit has a kink: blend fits of
        // scaled moments. The blend takes over from the direct fit gradually
        // (fully between 0.8 and 1.2 of the limit), so that the widths do not
        // jump where it begins.
        double s = 0, u = 0;
        for (int k = 0; k < 7; ++k) {
            double a, b;
            DirectFit(BlendFactor[k] * Variance, BlendFactor[k] * M3, a, b);
            s += BlendWeight[k] * a;
            u += BlendWeight[k] * b;
        }
        const double t = V3 / Y;
        // w rises from 0 to 1 as t goes from 0.6 to 0.8, then falls back over 1.2 to 1.4. It is
        // then smoothed as 3w² - 2w³. For example, t = 0.65 gives w = 0.25, which becomes 0.156,
        // so about 16% blend and 84% direct fit.
        double w = t < 0.8 ? (t - 0.6) / 0.2 : t > 1.2 ? (1.4 - t) / 0.2 : 1.0;
        if (w < 1) {
            w = w * w * (3 - 2 * w);
            double a, b;
            DirectFit(Variance, M3, a, b);
            s = w * s + (1 - w) * a;
            u = w * u + (1 - w) * b;
        }
        sl = s;
        su = u;
    }
    // The peak is moved away from the mean by the difference in widths, so a skewed distribution
    // keeps the mean it was given.
    e0 = Mean - SqrtTwoOverPi * (su - sl);
}

void TaGauss::SetMoments(double Mean, double Variance, double M3) { FitMoments(Mean, Variance, M3, E0, slow, sup); }

void TaGauss::Add(const TaGauss& aGauss1)
{
    // Both third moments are taken in the form Moment3(1), which is what makes the sum consistent
    // with the refit.
    SetMoments(Get_Mean() + aGauss1.Get_Mean(), Variance() + aGauss1.Variance(), Moment3(1) + aGauss1.Moment3(1));
}

// Only the variance grows. The mean and the third moment are carried over, so the result becomes
// more symmetric.
void TaGauss::AddGauss(double s2) { SetMoments(Get_Mean(), Variance() + s2, Moment3(1)); }

void TaGauss::AddParam(double F, double V, double M) { SetMoments(Get_Mean() + F, Variance() + V, Moment3(1) + M); }

void Uionstate::Swap(TaGauss& a, TaGauss& b)
{
    // The temporary copy is needed because a changes before b is set from it.
    const TaGauss t = a;
    a.SetEqual(b);
    b.SetEqual(t);
}

namespace {
inline double StraggErrOf(double V, double Err4)
{
    // The fourth-power error is turned into a width error. For example, V = 9 and Err4 = 16 give
    // sqrt(13) - 3 ≈ 0.606. The sign of Err4 is carried over to the result.
    const double r = std::sqrt(V + std::sqrt(std::fabs(Err4))) - std::sqrt(V);
    return Err4 < 0 ? -r : r;
}
} // namespace

double TStraggling::StraggErr() const { return StraggErrOf(Variance(), StraggErr4); }
double TPorosityStraggling::StraggErr() const { return StraggErrOf(Variance(), StraggErr4); }

void TMSStraggling::Reset()
{
    EPara.Reset();
    EPerp.Reset();
    AngleMS = 0;
    Tau_eff = 0;
    Mu_eff = 0;
    Mu_Sum1 = 0;
    Mu_Sum2 = 0;
}

void TMSStraggling::SetEqual(const TMSStraggling& other)
{
    EPara.SetEqual(other.EPara);
    EPerp.SetEqual(other.EPerp);
    AngleMS = other.AngleMS;
    Tau_eff = other.Tau_eff;
    Mu_eff = other.Mu_eff;
    Mu_Sum1 = other.Mu_Sum1;
    Mu_Sum2 = other.Mu_Sum2;
}

TaGauss TMSStraggling::Combined() const
{
    TaGauss t = EPara;
    t.Add(EPerp);
    return t;
}

double TMSStraggling::MeanCosAngle1(double Angle) const
{
    return Simmath::GaussCos1Mean(Angle, AngleMS * Units::FWHMToSigma);
}

void TIonState::Reset()
{
    Z = 0;
    M = 0;
    x = 0;
    EInitial = 0;
    ELossErr2 = 0;
    Straggling.Reset();
    PorosityStraggling.Reset();
    MSStraggling.Reset();
}

void TIonState::SetEqual(const TIonState& IonState0)
{
    Z = IonState0.Z;
    M = IonState0.M;
    x = IonState0.x;
    EInitial = IonState0.EInitial;
    ELossErr2 = IonState0.ELossErr2;
    Straggling.SetEqual(IonState0.Straggling);
    PorosityStraggling.SetEqual(IonState0.PorosityStraggling);
    MSStraggling.SetEqual(IonState0.MSStraggling);
}

void TIonState::EParameters(double& e0, double& sl, double& su) const
{
    // Every getter below calls this and fits again from the current moments. Nothing is cached
    // between calls.
    TaGauss::FitMoments(EMean(), EVariance(), EMoment3(1), e0, sl, su);
}

double TIonState::E0() const
{
    double e, s, u;
    EParameters(e, s, u);
    return e;
}

double TIonState::slow() const
{
    double e, s, u;
    EParameters(e, s, u);
    return s;
}

double TIonState::sup() const
{
    double e, s, u;
    EParameters(e, s, u);
    return u;
}

double TIonState::HWHMlow() const { return slow() * Units::SigmaToHWHM; }
double TIonState::HWHMup() const { return sup() * Units::SigmaToHWHM; }

double TIonState::FWHM() const
{
    double e, s, u;
    EParameters(e, s, u);
    // The full width is the sum of both sides' sigmas, scaled by SigmaToHWHM.
    return (s + u) * Units::SigmaToHWHM;
}

double TIonState::Asymmetry() const
{
    double e, s, u;
    EParameters(e, s, u);
    const double w = s + u;
    return w > Tiny ? (u - s) / w : 0.0;
}
