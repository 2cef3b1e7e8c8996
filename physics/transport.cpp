// Transport of a particle through one layer: stopping and straggling of the
// mixture, energy loss by adaptive Runge-Kutta integration, propagation of the
// energy distribution (Gaussian or split normal, porosity), multiple scattering.

#include "physics/layer.h"
#include "physics/layerstopping.h"
#include "physics/transport.h"

#include "foundation/numerics.h"
#include "foundation/units.h"
#include "physics/calc.h"
#include "physics/ionstate.h"
#include "physics/msdata.h"
#include "physics/stopdata.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kSqrt2OverPi = 0.7978845608028;
constexpr double kElectronMass = 0.00054857990943; // amu
// Halvings of an energy interval in a search for a step of the wanted
// accuracy: more than any finite interval takes to fall from the largest
// double to 1 keV, so the cap only ends a search that cannot end otherwise
// (an interval that is not a number or infinite).
constexpr int kMaxHalvings = 1100;

using LayerStopping = TLayerStopping;

LayerStopping StoppingOf(const TLayer& l, int Z1, double M1, const TCalc& Calc)
{
    return {l, Z1, M1, Calc.ElectronicStoppingModel, Calc.NuclearStoppingModel, Calc.HighEStopping};
}

// True when the stopping vanishes at the mode and at both edges of a split
// normal: a Runge-Kutta step then moves none of them.
bool Standing(const LayerStopping& s, double Mode, double slow, double sup)
{
    return s(Mode) == 0 && s(Mode - slow) == 0 && s(Mode + sup) == 0;
}

bool Standing(const TLayer& l, int Z1, double M1, const TCalc& Calc, double Mode, double slow, double sup)
{
    return Standing(StoppingOf(l, Z1, M1, Calc), Mode, slow, sup);
}

void AddSignedSquare(double& acc, double Err) { acc += Err >= 0 ? Err * Err : -Err * Err; }

} // namespace

namespace Ulayer {

void NormaliseWidths(double& slow, double& sup)
{
    if (slow <= 0 && sup <= 0) {
        const double a = std::abs(slow), b = std::abs(sup);
        slow = b;
        sup = a;
    }
    if (slow <= 0 && sup >= 0) {
        sup = std::sqrt(slow * slow + sup * sup);
        slow = 0;
    }
    if (slow >= 0 && sup <= 0) {
        slow = std::sqrt(slow * slow + sup * sup);
        sup = 0;
    }
}

} // namespace Ulayer

// ---------------------------------------------------------------------------
// Stopping and straggling of the mixture

double TLayer::Stopping(int Z1, double M1, double E0, int ElectronicStoppingModel, int NuclearStoppingModel,
                        bool HighEStopping) const
{
    double s = 0;
    for (const auto& e : elements_)
        s += e->c * e->Stopping(Z1, M1, E0, ElectronicStoppingModel, NuclearStoppingModel, HighEStopping);
    return s * StopFactor.GetFactor(Z1);
}

double TLayer::Straggling(int Z1, double M1, double E0, int StragglingModel) const
{
    double s = 0;
    for (const auto& e : elements_)
        s += e->c * e->Straggling(Z1, M1, E0, StragglingModel);
    return s;
}

double TLayer::Straggling3Moment(int Z1, double M1, double E0, int StragglingModel, double dx) const
{
    double s;
    switch (StragglingModel) {
    case 1:
    case 2:
    case 3: s = Straggling(Z1, M1, E0, Straggling3MomentModel(StragglingModel)) * dx; break;
    default: s = 0; break;
    }
    return Straggling3Moment(M1, E0, s, Straggling(Z1, M1, E0, 1) * dx);
}

double TLayer::Straggling3Moment(double M1, double E0, double s, double bohr)
{
    const double B = std::sqrt(std::max(0.0, bohr));
    if (B == 0)
        return 0;
    const double w = std::max(s, 0.0);
    return (-2 * E0 / B) * kElectronMass / M1 * (w * std::sqrt(w)); // w^1.5
}

// ---------------------------------------------------------------------------
// Energy loss

double TLayer::EnergyLossRK_Single(int Z1, double M1, double E0, int ElectronicStoppingModel, int NuclearStoppingModel,
                                   bool HighEStopping, double dx, double& Err) const
{
    const LayerStopping s{*this, Z1, M1, ElectronicStoppingModel, NuclearStoppingModel, HighEStopping};
    return Transport::RKSingle(s, E0, dx, Err);
}

double TLayer::EnergyLossRK_Auto(int Z1, double M1, double E0, int ElectronicStoppingModel, int NuclearStoppingModel,
                                 bool HighEStopping, double dx, double dx0, double ErrMax, double& ErrTotal2) const
{
    const LayerStopping s{*this, Z1, M1, ElectronicStoppingModel, NuclearStoppingModel, HighEStopping};
    return Transport::RKAuto(s, E0, dx, dx0, ErrMax, ErrTotal2);
}

double TLayer::EnergyLoss(int Z1, double M1, double E0, const TCalc& Calc, double dx, double dEFixed,
                          bool AutoStepWidth, double& ErrTotal2) const
{
    return Transport::EnergyLoss(StoppingOf(*this, Z1, M1, Calc), E0, dx, dEFixed, AutoStepWidth, Calc.EMin,
                                 Calc.AccuracyRK, ErrTotal2);
}

namespace {

// The straggling of the layer for one projectile, TLayer::Straggling, with
// what does not change along a path worked out once: Bohr's straggling, and
// for Chu's the elements' Bohr factors and, as all the elements' correction
// tables share their energies, one search for the interval. The sums are
// formed in the layer's order with the same operations, so the values are
// the layer's own.
class TLayerStraggling {
public:
    static constexpr int MaxElements = 8;

    TLayerStraggling(const TLayer& l, int Z1, double M1) : l_(l), Z1_(Z1), M1_(M1)
    {
        const int n = l.NumElements();
        for (int i = 0; i < n; ++i) {
            const TElement& e = l.Element(i + 1);
            bohr_ += e.c * e.Straggling_Bohr(Z1);
        }
        if (n > MaxElements || !(M1 > 0))
            return;
        for (int i = 0; i < n; ++i) {
            const TElement& e = l.Element(i + 1);
            if (!e.StraggData || (i > 0 && e.StraggData->EValue != l.Element(1).StraggData->EValue))
                return;
            c_[i] = e.c;
            b_[i] = e.Straggling_Bohr(Z1);
            cf_[i] = e.StraggData->ChuFactor.data();
        }
        if (n > 0)
            ev_ = l.Element(1).StraggData->EValue.data();
        n_ = n;
    }

    double operator()(double E, int model) const
    {
        if (model == ElStraggBohr)
            return bohr_;
        if (model == ElStraggChu && n_ >= 0)
            return Chu(E / M1_);
        return l_.Straggling(Z1_, M1_, E, model);
    }

private:
    // TElement::Factor_Chu of every element at e, weighted with its amount
    // and Bohr factor.
    double Chu(double e) const
    {
        double s = 0;
        const double* ev = ev_;
        if (e >= ev[1] || e <= ev[14]) {
            const int k = e >= ev[1] ? 1 : 14;
            for (int i = 0; i < n_; ++i)
                s += c_[i] * (b_[i] * cf_[i][k]);
            return s;
        }
        const int lo = TStraggData::Interval(ev, e);
        const double x1 = ev[lo], x2 = ev[lo + 1];
        for (int i = 0; i < n_; ++i)
            s += c_[i] * (b_[i] * Simmath::Interpolate(x1, cf_[i][lo], x2, cf_[i][lo + 1], e));
        return s;
    }

    const TLayer& l_;
    int Z1_;
    double M1_;
    double bohr_ = 0;
    int n_ = -1; // -1: Chu's straggling is asked of the layer
    double c_[MaxElements] = {}, b_[MaxElements] = {};
    const double* cf_[MaxElements] = {};
    const double* ev_ = nullptr;
};

// A step of the Gaussian variance with the layer's stopping s and straggling w.
double GaussianSingleWith(const TLayerStraggling& w, const LayerStopping& s, double E0, double Stragg0, double E1,
                          const TCalc& Calc, double& Err)
{
    const int model = Calc.ElectronicStragglingModel;
    return Transport::GaussianSingle(
        s, [&](double E) { return w(E, model); }, E0, Stragg0, E1, Err);
}

// Gives st (of mean mu, variance V0 and third moment M30) the moments mu, V
// and M3: the moment fit of the new moments, moved by what sets st apart from
// the fit of its own. Away from the one-sided limit the fit returns a split
// normal's own widths and this is the plain fit; near it the fit blends and
// would pull a distribution a little at every step, so that the widths at the
// end of a path would depend on the number of its steps (even of one of zero
// length). Here a step that changes the moments little changes the widths
// little.
void SetMomentsFrom(TaGauss& st, double mu, double V, double M3, double V0, double M30)
{
    double e0, sl, su, e00, sl0, su0;
    TaGauss::FitMoments(mu, V, M3, e0, sl, su);
    TaGauss::FitMoments(mu, V0, M30, e00, sl0, su0);
    sl = std::max(0.0, sl + (st.slow - sl0));
    su = std::max(0.0, su + (st.sup - su0));
    st.slow = sl;
    st.sup = su;
    st.E0 = mu - Uionstate::SqrtTwoOverPi * (su - sl);
}

// A step of the split normal with the layer's stopping s and straggling w.
void AsymGaussianSingleWith(const TLayerStraggling& w, const LayerStopping& s, TIonState& Ion, double dy,
                            const TCalc& Calc)
{
    TStraggling& st = Ion.Straggling;
    double err;
    const double E0 = st.E0;
    const double mode = E0 + Transport::RKSingle(s, E0, dy, err);
    // An edge at the mode (no width on that side) moves with the mode.
    const double lowE = E0 - st.slow;
    const double lower = lowE == E0 ? mode : lowE + Transport::RKSingle(s, lowE, dy, err);
    const double upE = E0 + st.sup;
    const double upper = upE == E0 ? mode : upE + Transport::RKSingle(s, upE, dy, err);
    st.E0 = mode;
    st.slow = mode - lower;
    st.sup = upper - mode;

    const double V0 = st.Variance(), M30 = st.Moment3(1);
    double V = V0;
    const double mu = st.Mean();
    double M3 = M30;
    const double Em = (E0 + mode) / 2;
    const int model = Calc.ElectronicStragglingModel;
    const double W = w(Em, model);
    V += W * dy;
    // The third moment asks for the straggling of the same energy: with the
    // same model (all but Yang's, which takes Chu's) the value above serves.
    if (model >= 1 && model <= 3) {
        const int model3 = TLayer::Straggling3MomentModel(model);
        const double W3 = model3 == model ? W : w(Em, model3);
        const double bohr = model == 1 ? W : w(Em, 1);
        M3 += TLayer::Straggling3Moment(Ion.M, Em, W3 * dy, bohr * dy);
    } else {
        M3 += TLayer::Straggling3Moment(Ion.M, Em, 0, w(Em, 1) * dy);
    }
    SetMomentsFrom(st, mu, V, M3, V0, M30);
    if (st.sup < 0) {
        st.sup = 0;
        st.slow = std::sqrt(V * 2.751938393902);
        st.E0 = mu + st.slow * kSqrt2OverPi;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Gaussian straggling

double TLayer::PropagateStraggling_Gaussian_Single(int Z, double M, double E0, double Stragg0, double E1,
                                                   const TCalc& Calc, double& Err) const
{
    return GaussianSingleWith(TLayerStraggling(*this, Z, M), StoppingOf(*this, Z, M, Calc), E0, Stragg0, E1, Calc, Err);
}

namespace {

// The Gaussian carried from E0 down to E1 with the layer's stopping s.
void GaussianPathWith(const TLayer& l, const LayerStopping& s, TIonState& Ion, double E0, double E1, const TCalc& Calc,
                      bool AutoStepWidth, double dEFixed)
{
    const TLayerStraggling stragg(l, Ion.Z, Ion.M);
    double w = E0 - E1;
    if (!AutoStepWidth && dEFixed < E0 - E1)
        w = dEFixed;
    TStraggling& st = Ion.Straggling;
    do {
        if (E0 - w < E1)
            w = E0 - E1;
        double v = 0, Err = 0;
        int halvings = 0;
        do {
            v = GaussianSingleWith(stragg, s, E0, st.Variance(), E0 - w, Calc, Err);
            w /= 2;
        } while (!(Calc.AccuracyStragg * v > std::abs(Err) || !(w > 1) || ++halvings > kMaxHalvings));
        w *= 2;
        E0 -= w;
        st.slow = st.sup = std::sqrt(std::max(v, 0.0));
        AddSignedSquare(st.StraggErr4, Err);
        // Each step takes at least 1 keV (or the rest) off E0; an energy that
        // is not a number ends the walk.
    } while (E0 >= Calc.EMin && E0 > E1);
}

} // namespace

void TLayer::PropagateStraggling_Gaussian(TIonState& Ion, double E0, double E1, const TCalc& Calc, bool AutoStepWidth,
                                          double dEFixed) const
{
    GaussianPathWith(*this, StoppingOf(*this, Ion.Z, Ion.M, Calc), Ion, E0, E1, Calc, AutoStepWidth, dEFixed);
}

// ---------------------------------------------------------------------------
// Asymmetric (split-normal) straggling

void TLayer::PropagateStraggling_asymGaussian_Single(TIonState& Ion, double dy, const TCalc& Calc) const
{
    AsymGaussianSingleWith(TLayerStraggling(*this, Ion.Z, Ion.M), StoppingOf(*this, Ion.Z, Ion.M, Calc), Ion, dy, Calc);
}

namespace {

// The split normal carried along the path dyTotal with the layer's stopping s,
// one function for the whole path: it remembers the stopping at the mode,
// which every step asks for again.
void AsymGaussianPathWith(const TLayer& l, const LayerStopping& s, TIonState& Ion, double dyTotal, const TCalc& Calc)
{
    TStraggling& st = Ion.Straggling;
    const double S = s(st.E0);
    if (S <= 0) {
        st.E0 = 0;
        return;
    }
    const TLayerStraggling stragg(l, Ion.Z, Ion.M);
    double b = S * dyTotal, done = 0;
    do {
        double v = 0, Err = 0;
        int halvings = 0;
        do {
            v = GaussianSingleWith(stragg, s, st.E0, st.Variance(), st.E0 - b, Calc, Err);
            b /= 2;
        } while (!(Calc.AccuracyStragg * v > std::abs(Err) || !(b > 1) || ++halvings > kMaxHalvings));
        AddSignedSquare(st.StraggErr4, Err);
        b *= 2;
        double h = std::min(b / S, dyTotal - done);
        // A distribution without stopping at its mode and both edges (a table
        // below its first energy) no longer moves: the rest of the path is one
        // step, whose added variance and third moment grow linearly with its
        // length as those of the small steps would.
        if (h < dyTotal - done && Standing(s, st.E0, st.slow, st.sup))
            h = dyTotal - done;
        if (!(h > 0))
            break;
        AsymGaussianSingleWith(stragg, s, Ion, h, Calc);
        done += h;
        // Every step moves the mode by about b (at least 1 keV) or ends the
        // path; a mean below the cut-off (the particle stops) or one that is
        // not a number ends it too.
    } while (st.Mean() >= Calc.EMin && done < dyTotal);
}

} // namespace

void TLayer::PropagateStraggling_asymGaussian(TIonState& Ion, double dyTotal, const TCalc& Calc) const
{
    AsymGaussianPathWith(*this, StoppingOf(*this, Ion.Z, Ion.M, Calc), Ion, dyTotal, Calc);
}

// ---------------------------------------------------------------------------
// Porosity straggling

double TLayer::PropagatePorosityStraggling_Gaussian_Single(int Z, double M, double E0, double Stragg0, double E1,
                                                           const TCalc& Calc, double& Err) const
{
    Err = 0;
    if (!Porosity.HasPorosity)
        return 0;
    const LayerStopping s = StoppingOf(*this, Z, M, Calc);
    const double S0 = s(E0), S1 = s(E1);
    if (S0 <= 1e-6 || S1 <= 1e-6)
        return Stragg0;
    const double q = S1 / S0;
    const double r = q * q;
    const double Sm = (S0 + S1) / 2;
    const double dV = Sm * Sm * Porosity.V() * ((E0 - E1) / Sm) / (1 - Porosity.F());
    Err = std::max(std::abs(1 - r), 0.03) * dV;
    if (r > 1)
        Err = -Err;
    return Stragg0 * r + dV;
}

void TLayer::PropagatePorosityStraggling_asymGaussian_Single(int IonZ, double IonM, double& E0, TPorosityStraggling& P,
                                                             double dy, const TCalc& Calc) const
{
    if (!Porosity.HasPorosity)
        return;
    const LayerStopping s = StoppingOf(*this, IonZ, IonM, Calc);
    double err;
    const double modeE = E0 + P.E0;
    const double dMode = Transport::RKSingle(s, modeE, dy, err);
    const double mode = modeE + dMode;
    const double lowE = modeE - P.slow;
    const double lower = lowE == modeE ? mode : lowE + Transport::RKSingle(s, lowE, dy, err);
    const double upE = modeE + P.sup;
    const double upper = upE == modeE ? mode : upE + Transport::RKSingle(s, upE, dy, err);
    P.slow = mode - lower;
    P.sup = upper - mode;
    if (Calc.StragglingShape == StraggShapeGaussian)
        P.slow = P.sup = (P.slow + P.sup) / 2;
    E0 += dMode;
    const double S = s((modeE + mode) / 2);
    const double oneMinusF = 1 - Porosity.F();
    const double V = P.Variance() + S * S * Porosity.V() * dy / oneMinusF;
    const double M3 =
        Calc.StragglingShape == StraggShapeGaussian ? 0 : P.Moment3(1) + S * S * S * Porosity.M() * dy / oneMinusF;
    P.SetMoments(0, V, M3);
}

void TLayer::PropagatePorosityStraggling_asymGaussian(int IonZ, double IonM, double E0, TPorosityStraggling& P,
                                                      double dyTotal, const TCalc& Calc) const
{
    if (!Porosity.HasPorosity)
        return;
    // E is the reference energy the offsets of P refer to; the mode of the
    // spread lies at E + P.E0, where its stopping is taken (once).
    const LayerStopping s = StoppingOf(*this, IonZ, IonM, Calc);
    const double S = s(E0 + P.E0);
    // Without stopping the spread cannot grow along the path.
    if (!(S > 0))
        return;
    double E = E0;
    double b = S * dyTotal, done = 0;
    do {
        double v = 0, Err = 0;
        const double modeE = E + P.E0;
        int halvings = 0;
        do {
            v = PropagatePorosityStraggling_Gaussian_Single(IonZ, IonM, modeE, P.Variance(), modeE - b, Calc, Err);
            b /= 2;
        } while (!(Calc.AccuracyStragg * v > std::abs(Err) || !(b > 1) || ++halvings > kMaxHalvings));
        AddSignedSquare(P.StraggErr4, Err);
        b *= 2;
        double h = std::min(b / S, dyTotal - done);
        if (h < dyTotal - done && Standing(*this, IonZ, IonM, Calc, E + P.E0, P.slow, P.sup))
            h = dyTotal - done;
        if (!(h > 0))
            break;
        PropagatePorosityStraggling_asymGaussian_Single(IonZ, IonM, E, P, h, Calc);
        done += h;
    } while (E + P.E0 >= Calc.EMin && E + P.E0 > 0 && done < dyTotal);
}

// ---------------------------------------------------------------------------
// Multiple scattering

void TLayer::MultipleScattering(TIonState& Ion, double D) const
{
    TMSStraggling& ms = Ion.MSStraggling;
    const double mode = Ion.Straggling.E0;
    for (const auto& e : elements_) {
        const double phiRed = e->PhiToPhiRed(Ion.Z, mode, ms.AngleMS);
        const double tau = MSData->Tau(phiRed) + e->DToTau(Ion.Z, e->c * D);
        ms.AngleMS = e->PhiRedToPhi(Ion.Z, mode, MSData->DeltaPhi(tau));
    }
    for (const auto& e : elements_) {
        const double tauEl = e->DToTau(Ion.Z, e->c * D);
        const double mu = e->Mu(Ion.Z, mode);
        const double w = mu > 0 ? tauEl / std::pow(mu, 1.65) : 0;
        ms.Mu_Sum1 += w * mu;
        ms.Mu_Sum2 += w;
    }
    if (ms.Mu_Sum2 > 0)
        ms.Mu_eff = ms.Mu_Sum1 / ms.Mu_Sum2;
    ms.Tau_eff = MSData->Tau(ms.Mu_eff * ms.AngleMS);
}

void TLayer::MSStraggling(double E0, double dyc, double cosAngle, TIonState& Ion, const TCalc& Calc) const
{
    const double dL = Ion.ELoss();
    const double cap = 1.5 * dL;
    TStraggling& st = Ion.Straggling;
    const double savedMode = st.E0;
    st.E0 = (E0 + savedMode) / 2;
    MultipleScattering(Ion, dyc);
    st.E0 = savedMode;

    TMSStraggling& ms = Ion.MSStraggling;
    const double eps = MSData->DeltaEpsilon(ms.AngleMS, ms.Tau_eff);
    const double psi = std::acos(std::min(1.0, std::abs(cosAngle)));
    const double psiLow = std::min(std::abs(psi - eps / 2), 1.5707963267948966);
    const double psiHigh = std::min(psi + eps / 2, 1.5707963267948966);
    auto lossAt = [&](double p) {
        const double L = p < 1.569225530468 ? dL * std::abs(cosAngle / std::cos(p)) : cap;
        return std::min(L, cap);
    };
    const double Llow = lossAt(psiLow), Lhigh = lossAt(psiHigh);

    const double mu = st.Mean();
    TaGauss& para = ms.EPara;
    para.E0 = 0;
    if (Calc.StragglingShape == StraggShapeGaussian) {
        para.slow = para.sup = (std::abs(Lhigh - dL) + std::abs(Llow - dL)) / 2 * Units::HWHMToSigma;
    } else {
        para.sup = ((Ion.EInitial - Llow) - mu) * Units::HWHMToSigma;
        para.slow = (mu - (Ion.EInitial - Lhigh)) * Units::HWHMToSigma;
        Ulayer::NormaliseWidths(para.slow, para.sup);
    }

    const double Lperp = std::min(dL / std::cos(eps / 2), cap);
    TaGauss& perp = ms.EPerp;
    perp.E0 = 0;
    if (Calc.StragglingShape == StraggShapeGaussian) {
        perp.slow = perp.sup = std::abs(Lperp - dL) * Units::HWHMToSigma;
    } else {
        perp.slow = (mu - (Ion.EInitial - Lperp)) * Units::HWHMToSigma;
        perp.sup = -perp.slow;
        Ulayer::NormaliseWidths(perp.slow, perp.sup);
    }
}

// ---------------------------------------------------------------------------
// Entry points

void TLayer::MoveIon(TIonState& Ion, double dy, double cosAngle, double dE, const TCalc& Calc, bool AutoStepWidth,
                     bool EnergyLossOnly) const
{
    TStraggling& st = Ion.Straggling;
    const double K = st.E0;
    const double a = st.Mean();
    if (cosAngle > 0)
        Ion.x -= dy;
    else
        Ion.x += dy;
    const double p = std::abs(dy / cosAngle);

    // One stopping function for the energy loss and the spread of the step.
    const LayerStopping stop = StoppingOf(*this, Ion.Z, Ion.M, Calc);
    auto energyLoss = [&](double E) {
        return Transport::EnergyLoss(stop, E, p, dE, AutoStepWidth, Calc.EMin, Calc.AccuracyRK, Ion.ELossErr2);
    };
    if (EnergyLossOnly) {
        st.E0 += energyLoss(st.E0);
        return;
    }
    if (Calc.StragglingShape == StraggShapeGaussian) {
        st.E0 += energyLoss(st.E0);
        // A particle that stops in this step is reset below; its spread does not matter.
        if (!(st.E0 < Calc.EMin))
            GaussianPathWith(*this, stop, Ion, K, st.E0, Calc, AutoStepWidth, dE);
    } else {
        const double newMean = a + energyLoss(a);
        if (newMean < Calc.EMin || newMean <= 0) {
            st.Reset();
        } else {
            // The mean of the more accurate integration, the widths of the path.
            AsymGaussianPathWith(*this, stop, Ion, p, Calc);
            st.E0 = newMean - Uionstate::SqrtTwoOverPi * (st.sup - st.slow);
        }
    }
    if (st.Stopped(Calc.EMin)) {
        st.Reset();
        Ion.MSStraggling.Reset();
        return;
    }

    PropagatePorosityStraggling_asymGaussian(Ion.Z, Ion.M, a, Ion.PorosityStraggling, p, Calc);

    if (!Calc.MultipleScattering)
        return;
    double q = dE;
    if (AutoStepWidth)
        q = std::max(0.05 * a, 1.0);
    TIonState copy;
    copy.SetEqual(Ion);
    const double newMean = st.Mean();
    double e = a, s = 0;
    do {
        const double S =
            Stopping(Ion.Z, Ion.M, e, Calc.ElectronicStoppingModel, Calc.NuclearStoppingModel, Calc.HighEStopping);
        double h = S > 0 ? q / S : p - s;
        if (s + h > p) {
            h = p - s;
            q = e - newMean;
        }
        copy.Straggling.Set_Mean(e - q);
        MSStraggling(e, h, cosAngle, copy, Calc);
        e -= q;
        s += h;
        if (!(h > 0) && !(q > 0))
            break; // nothing left to move
    } while (e >= Calc.EMin && s < p);
    Ion.MSStraggling.SetEqual(copy.MSStraggling);
}

void TLayer::EnergyAtSurface(TIonState& Ion, double dE, double cosAngle, const TCalc& Calc, bool EnergyLossOnly) const
{
    if (D <= 0)
        return;
    if (Ion.Z == 0) {
        Ion.x = cosAngle < 0 ? x1 : x0;
        return;
    }
    if ((cosAngle > 0 && Ion.x <= x0) || (cosAngle < 0 && Ion.x >= x1))
        return;
    const bool infinite = std::isinf(D);
    if (std::abs(cosAngle) < 1e-6 || (infinite && cosAngle < 0 && Ion.x <= x0) ||
        (infinite && cosAngle > 0 && Ion.x >= x1) || !(Ion.Straggling.Mean() > Calc.EMin)) {
        Ion.Straggling.Reset();
        Ion.MSStraggling.Reset();
        return;
    }
    const double boundary = cosAngle > 0 ? x0 : x1;
    MoveIon(Ion, std::abs(boundary - Ion.x), cosAngle, dE, Calc, Calc.AutoStepWidthOut, EnergyLossOnly);
}
