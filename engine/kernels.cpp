#include "engine/kernels.h"

#include "engine/calccontext.h"
#include "engine/spectrum.h"
#include "foundation/fastexp.h"
#include "foundation/numerics.h"
#include "foundation/units.h"
#include "physics/calc.h"
#include "physics/ionstate.h"
#include "physics/isotope.h"
#include "physics/layer.h"
#include "physics/msdata.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

constexpr double kVarianceFactor = 0.3633802276325; // 1 - 2/pi
constexpr double kModeToMean = 0.7978845608028;
constexpr double kPiHalf = 1.5707963267948966;
constexpr double kInvSqrt2 = 0.7071067811865476;

// Gauss-Legendre points and weights of the 5-point rule (as stored).
constexpr double kAbscissa[5] = {-0.90617985, -0.53846931, 0.0, 0.53846931, 0.90617985};
constexpr double kWeight[5] = {0.23692689, 0.47862867, 0.5688888889, 0.47862867, 0.23692689};

double splitNormalVariance(const TaGauss& g)
{
    const double d = g.sup - g.slow;
    return g.slow * g.sup + d * d * kVarianceFactor;
}

// Mode of a particle's energy distribution.
double E(const TIonState& s) { return s.Straggling.E0; }

void moveModeToMean(TIonState& s) { s.Straggling.E0 += (s.Straggling.sup - s.Straggling.slow) * kModeToMean; }

void scatter(const TCalcContext& C, int lay, int el, int iso, int k, TIonState& s, double theta)
{
    C.Target->Layer(lay).Element(el).Isotope[size_t(iso)]->Scatter(s, theta, k);
}

// Carries a particle out to the surface along the given cosine through TargetOut
// (energy loss only).
void moveOut(const TCalcContext& C, TIonState& s, double c)
{
    C.TargetOut->EnergyAtSurface(s, C.Calc->dEout, c, *C.Calc, true);
}

// Split-normal density of x around the mode y. At x == y the density is the
// peak value even when the half on one side has zero width (a one-sided step).
inline double kernelDensity(double x, double y, double sl, double su)
{
    if (x == y) {
        const double s = sl + su;
        return s > 0 ? 0.7978845608028654 / s : 0.0;
    }
    return Fastexp_libmm::aGauss(x, y, sl, su);
}

// Result of one common step of the multiple-scattering spreads.
struct TScaling {
    double UA, UB;
};

TScaling scalingFactors(double KA, double KB, double dK, double SA, double SB, double dS, double a, double t)
{
    const double nu = MSData->Nu(t);
    double UA = std::fabs(MSData->ScalingFactor(KA, SA, nu)) * a;
    double UB = std::fabs(MSData->ScalingFactor(KB, SB, nu)) * a;
    const double lead = std::fabs(dK) > std::fabs(dS) ? dK : dS;
    if (lead < 0) {
        UA = -UA;
        UB = -UB;
    }
    const double sumAbs = std::fabs(dK) + std::fabs(dS);
    if (dK * dS < 0 && std::fabs(dK + dS) < 0.25 * sumAbs) {
        const double p = (std::fabs(dK + dS) / sumAbs - 0.25) * 2.0 + 1.0;
        const double ua = p * UA + (1.0 - p) * UB;
        const double ub = p * UB + (1.0 - p) * UA;
        UA = ua;
        UB = ub;
    }
    return {UA, UB};
}

// Incoming common step: the spread of the detected energy for the varied
// scattering angles thetaPlus/thetaMinus and the edge energies L, H.
TaGauss commonStepIn(const TCalcContext& C, int lay, int el, int iso, int k, const TIonState& ion,
                     const TIonState& nominal, double thetaPlus, double thetaMinus, double L, double H, double cosOut)
{
    const double theta = C.Setup->Theta();
    const double a = ion.MSStraggling.AngleMS;
    const double t = ion.MSStraggling.Tau_eff;

    TIonState Ctr, A, B;
    Ctr.SetEqual(ion);
    A.SetEqual(ion);
    B.SetEqual(ion);
    scatter(C, lay, el, iso, k, Ctr, theta);
    scatter(C, lay, el, iso, k, A, thetaPlus);
    scatter(C, lay, el, iso, k, B, thetaMinus);
    const double KA = 2.0 * (E(A) - E(Ctr)) / a;
    const double KB = 2.0 * (E(Ctr) - E(B)) / a;
    const double dK = E(A) - E(B);

    A.SetEqual(ion);
    B.SetEqual(ion);
    A.Straggling.E0 = L;
    B.Straggling.E0 = H;
    scatter(C, lay, el, iso, k, A, theta);
    scatter(C, lay, el, iso, k, B, theta);
    const double De = MSData->DeltaEpsilon(a, t);
    const double SA = 2.0 * (E(A) - E(Ctr)) / De;
    const double SB = 2.0 * (E(Ctr) - E(B)) / De;
    const double dS = E(A) - E(B);

    const TScaling u = scalingFactors(KA, KB, dK, SA, SB, dS, a, t);

    A.SetEqual(Ctr);
    B.SetEqual(Ctr);
    A.Straggling.E0 += u.UA * 0.5;
    B.Straggling.E0 += u.UB * 0.5;
    moveOut(C, A, cosOut);
    moveOut(C, B, cosOut);
    const double En = E(nominal);
    if (E(A) == 0)
        A.Straggling.E0 = 2.0 * En - E(B);
    if (E(B) == 0)
        B.Straggling.E0 = 2.0 * En - E(A);

    TaGauss r;
    if (C.Calc->StragglingShape == StraggShapeGaussian) {
        r.slow = r.sup = std::fabs(E(B) - E(A)) * 0.5 * Units::HWHMToSigma;
    } else if (C.Calc->StragglingShape == StraggShapeAsymGaussian) {
        r.slow = (En - E(A)) * Units::HWHMToSigma;
        r.sup = (En - E(B)) * Units::HWHMToSigma;
        Ulayer::NormaliseWidths(r.slow, r.sup);
    }
    return r;
}

// Outgoing common step.
TaGauss commonStepOut(const TCalcContext& C, int lay, int el, int iso, int k, const TIonState& ionIn,
                      const TIonState& ionOut, double En, double thetaPlus, double thetaMinus, double L, double H,
                      double cosOut)
{
    const double a = ionOut.MSStraggling.AngleMS;
    const double t = ionOut.MSStraggling.Tau_eff;

    TIonState A, B;
    A.SetEqual(ionIn);
    B.SetEqual(ionIn);
    scatter(C, lay, el, iso, k, A, thetaPlus);
    scatter(C, lay, el, iso, k, B, thetaMinus);
    moveOut(C, A, cosOut);
    moveOut(C, B, cosOut);
    if (E(A) == 0)
        A.Straggling.E0 = 2.0 * En - E(B);
    if (E(B) == 0)
        B.Straggling.E0 = 2.0 * En - E(A);
    const double KA = 2.0 * (E(A) - En) / a;
    const double KB = 2.0 * (En - E(B)) / a;
    const double dK = E(A) - E(B);
    const double De = MSData->DeltaEpsilon(a, t);
    const double SA = 2.0 * (L - En) / De;
    const double SB = 2.0 * (En - H) / De;
    const double dS = L - H;

    const TScaling u = scalingFactors(KA, KB, dK, SA, SB, dS, a, t);

    TaGauss r;
    if (C.Calc->StragglingShape == StraggShapeGaussian) {
        r.slow = r.sup = std::fabs((u.UA + u.UB) * 0.212330450073);
    } else if (C.Calc->StragglingShape == StraggShapeAsymGaussian) {
        r.slow = u.UB * Units::FWHMToSigma;
        r.sup = u.UA * Units::FWHMToSigma;
        Ulayer::NormaliseWidths(r.slow, r.sup);
    }
    return r;
}

// Edge energies of the parallel part around the energy Ec: for directions
// pointing into the target the lower edge lies below Ec.
void parallelEdges(const TaGauss& para, double Ec, bool inward, double& L, double& H)
{
    if (inward) {
        L = Ec - para.slow * Units::SigmaToHWHM;
        H = Ec + para.sup * Units::SigmaToHWHM;
        if (para.sup == 0)
            H = L;
    } else {
        L = Ec + para.sup * Units::SigmaToHWHM;
        H = Ec - para.slow * Units::SigmaToHWHM;
        if (para.sup == 0)
            L = H;
    }
}

// Nodes of the y integration of a step, prepared once per step: the channel
// loop then evaluates only exponentials. c holds the quadrature weight, the
// counts per keV at y and the density's normalisation; invLow and invUp are
// 1/(2 width^2) of the two halves (infinite for a zero width).
struct TYNode {
    double y, c, invLow, invUp;
};

constexpr int kMaxNodes = 5 * (Sim::MaxKernelPanels + 1);

inline double halfInverse(double w) { return w > 0 ? 0.5 / (w * w) : std::numeric_limits<double>::infinity(); }

// Appends the 5 nodes of the panel [y1, y2].
inline int addPanelNodes(TYNode* nodes, int n, double y1, double y2, double bl, double dl, double bu, double du,
                         double f, double e)
{
    const double m = (y1 + y2) * 0.5, h = (y2 - y1) * 0.5;
    for (int j = 0; j < 5; ++j) {
        const double y = m + h * kAbscissa[j];
        const double sl = bl * y + dl, su = bu * y + du;
        const double s = sl + su;
        nodes[n++] = {y, s > 0 ? kWeight[j] * h * (f * y + e) * 0.7978845608028654 / s : 0.0, halfInverse(sl),
                      halfInverse(su)};
    }
    return n;
}

// Sum over the nodes of c * exp(-(x - y)^2 / (2 width^2)); at x == y the peak
// value of the density (also when the half on one side has zero width).
inline double nodeSum(const TYNode* nodes, int n, double x)
{
    double sum = 0;
    for (int j = 0; j < n; ++j) {
        const double d = x - nodes[j].y;
        const double t = d == 0 ? 0.0 : d * d * (d > 0 ? nodes[j].invUp : nodes[j].invLow);
        if (t < 707.0)
            sum += nodes[j].c * Fastexp_libmm::FastExp(-t);
    }
    return sum;
}

// Density sums of the nodes at equally spaced points x_k = x0 + k*a,
// k = 0..n-1, times w, added into acc[k]. Each node's Gaussian is walked outwards from
// its mode with the recurrence g(k+1) = g(k)*r(k), r(k+1) = r(k)*q, so a node
// costs six exponentials whatever the number of channels; walking away from
// the mode keeps every factor at or below 1.
void addNodeSums(const TYNode* nodes, int numNodes, double x0, double a, int n, double* acc, double w = 1.0)
{
    for (int j = 0; j < numNodes; ++j) {
        const TYNode& nd = nodes[j];
        if (nd.c == 0)
            continue;
        const double c = w * nd.c;
        // First channel centre at or above the mode.
        double kf = std::ceil((nd.y - x0) / a);
        if (kf < 0)
            kf = 0;
        const int k0 = kf > n ? n : int(kf);
        // Upwards (x >= y).
        if (k0 < n) {
            const double d = x0 + k0 * a - nd.y;
            const double inv = nd.invUp;
            if (d == 0)
                acc[k0] += c;
            if (std::isfinite(inv)) {
                int k = k0;
                double g = Fastexp_libmm::FastExp(-std::min(d * d * inv, 708.0));
                if (d == 0) { // the mode itself is already counted
                    ++k;
                    g = Fastexp_libmm::FastExp(-std::min(a * a * inv, 708.0));
                }
                const double dk = x0 + k * a - nd.y;
                double r = Fastexp_libmm::FastExp(-std::min((2 * dk * a + a * a) * inv, 708.0));
                const double q = Fastexp_libmm::FastExp(-std::min(2 * a * a * inv, 708.0));
                for (; k < n && g > 1e-300; ++k) {
                    acc[k] += c * g;
                    g *= r;
                    r *= q;
                }
            }
        }
        // Downwards (x < y).
        if (k0 > 0 && std::isfinite(nd.invLow)) {
            const double inv = nd.invLow;
            int k = k0 - 1;
            const double d = x0 + k * a - nd.y; // negative
            double g = Fastexp_libmm::FastExp(-std::min(d * d * inv, 708.0));
            double r = Fastexp_libmm::FastExp(-std::min((a * a - 2 * d * a) * inv, 708.0));
            const double q = Fastexp_libmm::FastExp(-std::min(2 * a * a * inv, 708.0));
            for (; k >= 0 && g > 1e-300; --k) {
                acc[k] += c * g;
                g *= r;
                r *= q;
            }
        }
    }
}

// The five-point channel integrals of the full kernel: for the channels
// k = 0..n-1 with lower edges x0 + k*a, the sum over the nodes of
// sum_j kWeight[j] * density at x0 + k*a + (a/2)*(1 + kAbscissa[j]), added
// into acc[k]. All five points of a channel lie on the same side of a node's
// mode except in the channel holding the mode, so the five walks of each side
// run in one loop (each point with its own g and r, one common q); the
// channel of the mode is summed point by point. A walk ends where the largest
// of its points falls below 1e-30 of the node's peak.
void addNodeSums5(const TYNode* nodes, int numNodes, double x0, double a, int n, double* acc)
{
    constexpr int L = 5;
    double off[L];
    for (int j = 0; j < L; ++j)
        off[j] = 0.5 * a * (1 + kAbscissa[j]);
    const auto ex = [](double t) { return Fastexp_libmm::FastExp(-std::min(t, 708.0)); };
    for (int m = 0; m < numNodes; ++m) {
        const TYNode& nd = nodes[m];
        if (nd.c == 0)
            continue;
        const double c = nd.c;
        // The channel holding the mode: x0 + a*mc < y <= x0 + a*(mc + 1).
        const double kf = std::ceil((nd.y - x0) / a);
        const int up0 = kf < 0 ? 0 : (kf > n ? n : int(kf));
        const double mcf = kf - 1;
        if (mcf >= 0 && mcf < n) {
            const int mc = int(mcf);
            double sum = 0;
            for (int j = 0; j < L; ++j) {
                const double d = x0 + mc * a + off[j] - nd.y;
                if (d == 0) {
                    sum += kWeight[j];
                    continue;
                }
                const double inv = d > 0 ? nd.invUp : nd.invLow;
                if (std::isfinite(inv))
                    sum += kWeight[j] * ex(d * d * inv);
            }
            acc[mc] += c * sum;
        }
        // Upwards: every point at or above the mode; the first point is the largest.
        if (up0 < n && std::isfinite(nd.invUp)) {
            const double inv = nd.invUp;
            const double q = ex(2 * a * a * inv);
            double g[L], r[L];
#pragma GCC unroll 5
            for (int j = 0; j < L; ++j) {
                const double d = x0 + up0 * a + off[j] - nd.y;
                g[j] = ex(d * d * inv);
                r[j] = ex((2 * d * a + a * a) * inv);
            }
            for (int k = up0; k < n && g[0] > 1e-30; ++k) {
                double sum = 0;
#pragma GCC unroll 5
                for (int j = 0; j < L; ++j) {
                    sum += kWeight[j] * g[j];
                    g[j] *= r[j];
                    r[j] *= q;
                }
                acc[k] += c * sum;
            }
        }
        // Downwards: every point below the mode; the last point is the largest.
        const double dtop = mcf - 1;
        if (dtop >= 0 && std::isfinite(nd.invLow)) {
            const int down0 = dtop >= n - 1 ? n - 1 : int(dtop);
            const double inv = nd.invLow;
            const double q = ex(2 * a * a * inv);
            double g[L], r[L];
#pragma GCC unroll 5
            for (int j = 0; j < L; ++j) {
                const double d = x0 + down0 * a + off[j] - nd.y; // negative
                g[j] = ex(d * d * inv);
                r[j] = ex((a * a - 2 * d * a) * inv);
            }
            for (int k = down0; k >= 0 && g[L - 1] > 1e-30; --k) {
                double sum = 0;
#pragma GCC unroll 5
                for (int j = 0; j < L; ++j) {
                    sum += kWeight[j] * g[j];
                    g[j] *= r[j];
                    r[j] *= q;
                }
                acc[k] += c * sum;
            }
        }
    }
}

// A split normal holds all but about 1e-17 of its probability within this
// many widths of its mode.
constexpr double kCdfReach = 8.5;
constexpr int kMaxSpreadPanels = 16;
// Where the low-accuracy window starts and ends fading out, in widths
// beyond a step's ends.
constexpr double kTaperStart = 3.0;
constexpr double kTaperEnd = 3.5;
// Where the exact channel integrals hand a step over to the kernels: the
// contents are the exact ones alone up to this share of a channel's width
// in the narrowest width, a blend of both up to one channel width, and the
// kernels' alone from there on (see stepContent).
constexpr double kExactBelow = 0.5;

// Counts per keV y(E) = y0 + f (E - ya) on [ya, yb], each spread by a split
// normal of widths sl and su around E, seen through the probability G(d) that
// the detected energy lies below E + d: H(x) is the part of the counts
// detected below x,
//   H(x) = integral over E in [ya, yb] of y(E) G(x - E)
//        = y(x) (I0(x - ya) - I0(x - yb)) - f (I1(x - ya) - I1(x - yb)),
// I0 and I1 the integrals of G(d) and d G(d) from -infinity. With
// t = d/sl below the mode and u = d/su above it (Phi, phi the standard normal
// distribution and density, Q(u) = Phi(-u), p = width/(sl + su)):
//   d <= 0: I0 = 2 pl sl (t Phi(t) + phi(t)), I1 = pl sl^2 ((t^2 - 1) Phi(t) + t phi(t));
//   d > 0:  I0 = d + 2 pl sl phi(0) - 2 pu su (u Q(u) - phi(u) + phi(0)),
//           I1 = d^2/2 - pl sl^2/2 - pu su^2 ((u^2 - 1) Q(u) - u phi(u) + 1/2).
// A channel's content is the difference of H at its edges, so the channels
// together hold the whole count of the panel, however narrow the spread.
struct TSpreadPanel {
    double ya, yb, f, y0, sl, su, pl, pu;

    // f*E + e counts per keV.
    TSpreadPanel(double ya_, double yb_, double f_, double e, double sl_, double su_)
        : ya(ya_), yb(yb_), f(f_), y0(f_ * ya_ + e), sl(sl_), su(su_)
    {
        const double s = sl + su;
        pl = s > 0 ? sl / s : 0.0;
        pu = s > 0 ? su / s : 0.0;
    }

    void integrals(double d, double& I0, double& I1) const
    {
        constexpr double phi0 = 0.3989422804014327;
        if (d <= 0) {
            if (!(sl > 0)) {
                I0 = I1 = 0;
                return;
            }
            const double t = d / sl;
            const double Phi = 0.5 * std::erfc(-t * kInvSqrt2);
            const double phi = t > -40 ? phi0 * std::exp(-0.5 * t * t) : 0.0;
            I0 = 2 * pl * sl * (t * Phi + phi);
            I1 = pl * sl * sl * ((t * t - 1) * Phi + t * phi);
            return;
        }
        double Qpart0 = 0, Qpart1 = 0.5;
        if (su > 0) {
            const double u = d / su;
            const double Q = 0.5 * std::erfc(u * kInvSqrt2);
            const double phi = u < 40 ? phi0 * std::exp(-0.5 * u * u) : 0.0;
            Qpart0 = u * Q - phi + phi0;
            Qpart1 = (u * u - 1) * Q - u * phi + 0.5;
        } else {
            Qpart0 = phi0;
        }
        I0 = d + 2 * pl * sl * phi0 - 2 * pu * su * Qpart0;
        I1 = 0.5 * d * d - 0.5 * pl * sl * sl - pu * su * su * Qpart1;
    }

    double below(double x) const
    {
        double a0, a1, b0, b1;
        integrals(x - ya, a0, a1);
        integrals(x - yb, b0, b1);
        return (y0 + f * (x - ya)) * (a0 - b0) - f * (a1 - b1);
    }
};

// Adds the contents of the channels k = 0..n-1 between the edges x[k] and
// x[k + 1] of one panel into acc[k].
void addSpreadPanel(const TSpreadPanel& P, const double* x, int n, double* acc)
{
    // Channels from the one holding ya - reach*sl to the one holding yb + reach*su.
    const double lo = P.ya - kCdfReach * P.sl, hi = P.yb + kCdfReach * P.su;
    int k0 = int(std::upper_bound(x, x + n + 1, lo) - x) - 1;
    int k1 = int(std::lower_bound(x, x + n + 1, hi) - x) - 1;
    k0 = std::max(k0, 0);
    k1 = std::min(k1, n - 1);
    if (k0 > k1)
        return;
    double h0 = P.below(x[k0]);
    for (int k = k0; k <= k1; ++k) {
        const double h1 = P.below(x[k + 1]);
        acc[k] += h1 - h0;
        h0 = h1;
    }
}

// The share of a step's counts (per keV f*E + e on [E1, E2], widths linear in
// E) whose spread falls between lower and upper, by the five-point rule over
// the step.
double spreadShareBetween(double E1, double E2, double bl, double dl, double bu, double du, double f, double e,
                          double lower, double upper)
{
    const double m = (E1 + E2) * 0.5, h = (E2 - E1) * 0.5;
    double all = 0, inside = 0;
    for (int j = 0; j < 5; ++j) {
        const double y = m + h * kAbscissa[j];
        const double w = kWeight[j] * (f * y + e);
        const double sl = std::max(bl * y + dl, 0.0), su = std::max(bu * y + du, 0.0), s = sl + su;
        double share = 1;
        if (lower <= y)
            share -= sl > 0 ? sl / s * std::erfc((y - lower) * kInvSqrt2 / sl) : 0.0;
        else
            share -= su > 0 ? 1 - su / s * std::erfc((lower - y) * kInvSqrt2 / su) : 1.0;
        if (upper > y)
            share -= su > 0 ? su / s * std::erfc((upper - y) * kInvSqrt2 / su) : 0.0;
        else
            share -= sl > 0 ? 1 - sl / s * std::erfc((y - upper) * kInvSqrt2 / sl) : 1.0;
        all += w;
        inside += w * std::max(share, 0.0);
    }
    return all > 0 ? inside / all : 0.0;
}

// Number of panels of the full kernel (see IntegrateKernel).
inline int panelCount(double y1, double y2, double bl, double dl, double bu, double du)
{
    const double m = (y1 + y2) * 0.5;
    const double width = std::min(2.0 * (bl * m + dl), 2.0 * (bu * m + du));
    if (!(width > 0))
        return 0;
    const double r = (y2 - y1) / width;
    if (!(r >= 0))
        return 0;
    return r < Sim::MaxKernelPanels ? int(r) : Sim::MaxKernelPanels;
}

} // namespace

namespace Sim {

void StragglingGeometrical(const TCalcContext& C, int lay, int el, int iso, int CrsecNr, const TIonState& Ion,
                           TaGauss& Strag)
{
    Strag.Reset();
    const double theta = C.Setup->Theta();
    const double beta = C.Setup->Beta();

    TIonState S0;
    S0.SetEqual(Ion);
    scatter(C, lay, el, iso, CrsecNr, S0, theta);
    moveModeToMean(S0);
    moveOut(C, S0, C.Setup->cosBeta);
    const double E0 = E(S0);

    // One part (width or height) of the spread: G.E0 the shift of the mean of
    // the two varied energies, both widths half their difference.
    auto part = [&](double spread, double betaDeriv, double thetaDeriv, bool extraMove) {
        const double w = spread * Units::HWHMToSigma * 0.5;
        const double dBeta = betaDeriv * w;
        const double dTheta = thetaDeriv * w;
        double betaPlus = beta + dBeta, betaMinus = beta - dBeta;
        double thetaPlus = theta + dTheta, thetaMinus = theta - dTheta;
        Usetup::AdjustBeta(betaPlus);
        Usetup::AdjustBeta(betaMinus);
        Usetup::AdjustTheta(thetaPlus);
        Usetup::AdjustTheta(thetaMinus);

        double Eplus = E0;
        if (betaPlus != beta || thetaPlus != theta) {
            TIonState S;
            S.SetEqual(Ion);
            if (extraMove)
                moveModeToMean(S);
            scatter(C, lay, el, iso, CrsecNr, S, thetaPlus);
            moveModeToMean(S);
            moveOut(C, S, std::cos(betaPlus));
            Eplus = E(S);
        }
        double Eminus = E0;
        if (betaMinus != beta || thetaMinus != theta) {
            TIonState S;
            S.SetEqual(Ion);
            scatter(C, lay, el, iso, CrsecNr, S, thetaMinus);
            moveModeToMean(S);
            moveOut(C, S, std::cos(betaMinus));
            Eminus = E(S);
        }
        TaGauss g;
        g.E0 = (Eminus + Eplus) * 0.5 - E0;
        g.slow = g.sup = std::fabs(Eminus - Eplus) * 0.5;
        return g;
    };

    const TaGauss G1 =
        part(C.Setup->DeltaBetaWidth(), C.Setup->BetaDerivBetaWidth(), C.Setup->ThetaDerivBetaWidth(), true);
    const TaGauss G2 =
        part(C.Setup->DeltaBetaHeight(), C.Setup->BetaDerivBetaHeight(), C.Setup->ThetaDerivBetaHeight(), false);

    if (C.Calc->StragglingShape == StraggShapeGaussian) {
        Strag.E0 = 0;
        Strag.slow = Strag.sup = std::sqrt(splitNormalVariance(G1) + splitNormalVariance(G2));
    } else if (C.Calc->StragglingShape == StraggShapeAsymGaussian) {
        Strag.SetEqual(G1);
        Strag.Add(G2);
    }
}

void StragglingMSIn(const TCalcContext& C, int lay, int el, int iso, int CrsecNr, const TIonState& Ion, double CosOut,
                    TaGauss& Strag, bool& Negative)
{
    Strag.Reset();
    const double a = Ion.MSStraggling.AngleMS;
    if (a < 1e-6)
        return;
    const double theta = C.Setup->Theta();

    TIonState N;
    N.SetEqual(Ion);
    scatter(C, lay, el, iso, CrsecNr, N, theta);
    C.Target->EnergyAtSurface(N, C.Calc->dEout, C.Setup->cosBeta, *C.Calc, true);

    const double Ec = E(Ion);
    double L, H;
    parallelEdges(Ion.MSStraggling.EPara, Ec, C.Setup->Alpha() <= kPiHalf, L, H);
    if (L < 0 || H < 0)
        Negative = true;
    TaGauss P1 = commonStepIn(C, lay, el, iso, CrsecNr, Ion, N, theta + C.Setup->DeltaThetaDeltaAlphaParallel(a * 0.5),
                              theta + C.Setup->DeltaThetaDeltaAlphaParallel(-a * 0.5), L, H, CosOut);

    L = H = Ec - Ion.MSStraggling.EPerp.slow * Units::SigmaToHWHM;
    const TaGauss P2 =
        commonStepIn(C, lay, el, iso, CrsecNr, Ion, N, theta + C.Setup->DeltaThetaDeltaAlphaPerpendicular(a * 0.5),
                     theta + C.Setup->DeltaThetaDeltaAlphaPerpendicular(-a * 0.5), L, H, CosOut);
    P1.Add(P2);
    Strag.SetEqual(P1);
}

void StragglingMSOut(const TCalcContext& C, int lay, int el, int iso, int CrsecNr, const TIonState& IonIn,
                     const TIonState& IonOut, double CosOut, TaGauss& Strag, bool& Negative)
{
    Strag.Reset();
    const double a = IonOut.MSStraggling.AngleMS;
    if (a < 1e-6)
        return;
    const double theta = C.Setup->Theta();

    TIonState N;
    N.SetEqual(IonIn);
    scatter(C, lay, el, iso, CrsecNr, N, theta);
    C.Target->EnergyAtSurface(N, C.Calc->dEout, C.Setup->cosBeta, *C.Calc, true);
    const double En = E(N);

    double L, H;
    parallelEdges(IonOut.MSStraggling.EPara, En, C.Setup->Beta() <= kPiHalf, L, H);
    if (L < 0 || H < 0)
        Negative = true;
    TaGauss P1 = commonStepOut(C, lay, el, iso, CrsecNr, IonIn, IonOut, En,
                               theta + C.Setup->DeltaThetaDeltaBetaParallel(a * 0.5),
                               theta + C.Setup->DeltaThetaDeltaBetaParallel(-a * 0.5), L, H, CosOut);

    L = H = En - IonOut.MSStraggling.EPerp.slow * Units::SigmaToHWHM;
    const TaGauss P2 = commonStepOut(C, lay, el, iso, CrsecNr, IonIn, IonOut, En,
                                     theta + C.Setup->DeltaThetaDeltaBetaPerpendicular(a * 0.5),
                                     theta + C.Setup->DeltaThetaDeltaBetaPerpendicular(-a * 0.5), L, H, CosOut);
    P1.Add(P2);
    Strag.SetEqual(P1);
}

void MoveParticleOneStep(const TCalcContext& C, TIonState& Ion, double dx, double CosAngle, TTarget& ATarget,
                         bool& Boundary, bool EnergyLossOnly)
{
    Boundary = false;
    const double x = Ion.x;
    const double D = ATarget.D;
    if (x < 0) {
        Ion.x = 0;
        return;
    }
    if (x >= D) {
        Ion.x = D;
        return;
    }
    const int n = ATarget.LayerNr(x);
    const TLayer& layer = ATarget.Layer(n);
    double xNew = x + dx;
    if (xNew >= layer.x1) {
        xNew = layer.x1;
        Boundary = true;
    } else if (xNew <= layer.x0) {
        xNew = layer.x0 - 1e-6;
        Boundary = true;
    }
    const double c = dx >= 0 ? -std::fabs(CosAngle) : std::fabs(CosAngle);
    layer.MoveIon(Ion, std::fabs(x - xNew), c, C.Calc->dEin, *C.Calc, C.Calc->AutoStepWidthIn, EnergyLossOnly);
}

double Integrate2Dy5Kernel(double x, double y1, double y2, double bl, double dl, double bu, double du, double f,
                           double e)
{
    const double m = (y1 + y2) * 0.5;
    const double h = (y2 - y1) * 0.5;
    double sum = 0;
    for (int j = 0; j < 5; ++j) {
        const double y = m + h * kAbscissa[j];
        sum += kWeight[j] * kernelDensity(x, y, bl * y + dl, bu * y + du) * (f * y + e);
    }
    return sum * h;
}

double Integrate2D5Kernel(double x1, double x2, double y1, double y2, double bl, double dl, double bu, double du,
                          double f, double e)
{
    const double mx = (x1 + x2) * 0.5, hx = (x2 - x1) * 0.5;
    const double my = (y1 + y2) * 0.5, hy = (y2 - y1) * 0.5;
    double xs[5];
    for (int i = 0; i < 5; ++i)
        xs[i] = mx + hx * kAbscissa[i];
    double sum = 0;
    for (int j = 0; j < 5; ++j) {
        const double y = my + hy * kAbscissa[j];
        const double sl = bl * y + dl;
        const double su = bu * y + du;
        double inner = 0;
        for (int i = 0; i < 5; ++i)
            inner += kWeight[i] * kernelDensity(xs[i], y, sl, su);
        sum += kWeight[j] * inner * (f * y + e);
    }
    return sum * hx * hy;
}

double IntegrateKernel(double x1, double x2, double y1, double y2, double bl, double dl, double bu, double du, double f,
                       double e)
{
    const int n = panelCount(y1, y2, bl, dl, bu, du);
    const double panel = (y2 - y1) / (n + 1);
    double sum = 0;
    for (int i = 0; i <= n; ++i) {
        const double ya = y1 + panel * i;
        const double yb = (i == n) ? y2 : ya + panel;
        sum += Integrate2D5Kernel(x1, x2, ya, yb, bl, dl, bu, du, f, e);
    }
    // The panels together integrate the whole step; no further scaling (a
    // constant factor below 1 here would lose counts near every peak at high
    // accuracy that the low-accuracy kernel keeps).
    return sum;
}

} // namespace Sim

namespace {

// The channel holding a real channel number, held to the spectrum: one past
// its last channel stands for every channel above it, so that the channel of
// an energy far beyond the spectrum (a tiny energy per channel) is no integer
// conversion out of range.
inline int ChannelIndex(double Channel)
{
    constexpr double above = MaxSpectrumChannel + 1;
    return Channel < above ? (Channel > 0 ? int(Channel) : 0) : int(above);
}

// How a step's counts are spread over the channels: the way its narrowest
// width calls for, or one of the two ways alone (the kernels at the channel
// centres or at five points in them, or the exact channel integrals).
enum class TSpreadWay { Chosen, Kernels, Exact };

template <class TRange, class TContent, class TRow>
void blendedStepContent(const TCalcContext& C, const TaGauss& Strag1, const TaGauss& Strag2, double Yield1,
                        double Yield2, int Z, bool& Overflow, double kernelShare, TRange&& Range, TContent&& Content,
                        TRow&& Row);

// The counts of one step per channel: Range(i0, i1) is told the channels
// before Content(i, counts) is told their counts, channel by channel upwards,
// or Row(i0, n, counts) the counts of all n channels from i0 at once.
template <TSpreadWay Way, class TRange, class TContent, class TRow>
void stepContent(const TCalcContext& C, const TaGauss& Strag1, const TaGauss& Strag2, double Yield1, double Yield2,
                 int Z, bool& Overflow, TRange&& Range, TContent&& Content, TRow&& Row)
{
    TaGauss s1 = Strag1, s2 = Strag2;
    if (s1.E0 > s2.E0) {
        std::swap(s1, s2);
        std::swap(Yield1, Yield2);
    }
    double E1 = s1.E0;
    const double E2 = s2.E0;
    double dE = E2 - E1;
    if (dE < 0.1) {
        E1 -= 0.1;
        dE = E2 - E1;
    }
    const int accuracy = C.Calc->Accuracy;
    if (accuracy == AccuracyNoSpreading)
        s1.slow = s1.sup = s2.slow = s2.sup = 0;

    const TSetup& setup = *C.Setup;
    const int ch1 = ChannelIndex(setup.RChannel(E1, Z));
    const int ch2 = ChannelIndex(setup.RChannel(E2, Z));

    // Counts per keV linear over [E1, E2]; widths linear as well.
    const double f = (Yield2 - Yield1) / (dE * dE);
    const double e = Yield1 / dE - f * E1;
    const double bl = (s2.slow - s1.slow) / dE;
    const double dl = s1.slow - bl * E1;
    const double bu = (s2.sup - s1.sup) / dE;
    const double du = s1.sup - bu * E1;

    const double h = std::max(std::max(s1.slow, s1.sup), std::max(s2.slow, s2.sup));
    const int zc = (Z >= 0 && Z <= TCalibration::MaxZ) ? Z : 0;
    const double a = setup.Calibration.ElementCalibration[size_t(zc)].a();
    int R5 = 0, R3 = 0;
    if (a > 0 && h > 0) {
        const double r5 = std::nearbyint(5.0 * h / a);
        const double r3 = std::nearbyint(3.0 * h / a);
        R5 = r5 < NumSpectrumChannels ? int(r5) : NumSpectrumChannels;
        R3 = r3 < NumSpectrumChannels ? int(r3) : NumSpectrumChannels;
    }
    // At low accuracy a channel's share fades out between kTaperStart and
    // kTaperEnd widths beyond the step's ends (see windowShare).
    const bool tapered = accuracy == AccuracyLow && a > 0 && h > 0;
    if (accuracy == AccuracyLow) {
        const double r = std::ceil(kTaperEnd * h / a + 0.5);
        R5 = tapered ? (r < NumSpectrumChannels ? int(r) : NumSpectrumChannels) : 0;
        R3 = 0;
    }

    // Channel edges as TSetup::EnergyMin gives them.
    const TCalibrationData& edges = setup.Calibration.ElementCalibration[size_t(std::clamp(Z, 0, TCalibration::MaxZ))];
    const double ea = edges.a(), eb = edges.b(), ec = edges.c();
    const auto edge = [&](int k) {
        const double x = k;
        return (ec * x + ea) * x + eb;
    };

    // A kernel with a width below a channel's is integrated over every
    // channel exactly (the densities at a channel's centre or at five points
    // in it would miss or double much of a peak that narrow); it reaches
    // kCdfReach widths on each side. The ways meet gradually: from
    // kExactBelow of a channel's width to a whole one the contents are a
    // blend of both, the kernels' share rising smoothly from 0 to 1, so that
    // no channel jumps when the narrowest width passes the switch.
    const bool noWidth = h < 0.001;
    const double narrowest = std::min(std::min(s1.slow, s1.sup), std::min(s2.slow, s2.sup));
    const double channelWidth = edge(ch1 + 1) - edge(ch1);
    bool narrow = !noWidth && narrowest < channelWidth;
    if constexpr (Way == TSpreadWay::Chosen) {
        if (narrow && narrowest > kExactBelow * channelWidth) {
            const double t = (narrowest / channelWidth - kExactBelow) / (1.0 - kExactBelow);
            blendedStepContent(C, s1, s2, Yield1, Yield2, Z, Overflow, t * t * (3.0 - 2.0 * t), Range, Content, Row);
            return;
        }
    } else {
        narrow = !noWidth && Way == TSpreadWay::Exact;
    }

    int i0 = ch1 - R5;
    int i1 = ch2 + R5;
    if (narrow) {
        i0 = std::min(i0, ChannelIndex(setup.RChannel(E1 - kCdfReach * std::max(s1.slow, s2.slow), Z)));
        i1 = std::max(i1, ChannelIndex(setup.RChannel(E2 + kCdfReach * std::max(s1.sup, s2.sup), Z)));
    }
    const int chMin = ChannelIndex(setup.RChannel(C.Calc->EMin, Z));
    bool lowCut = false, highCut = false;
    if (i0 < chMin) {
        i0 = chMin;
        lowCut = true;
    }
    if (i0 > MaxSpectrumChannel) {
        Overflow = true;
        return;
    }
    if (i1 > MaxSpectrumChannel - 1) {
        Overflow = true;
        i1 = MaxSpectrumChannel - 1;
        highCut = true;
    }

    Range(i0, i1);

    const TSensitivity& sensitivity = setup.DetectorSensitivity;
    const bool unitSensitivity = sensitivity.NumPoints() == 0;

    if (narrow) {
        const int n = i1 - i0 + 1;
        if (n <= 0)
            return;
        thread_local double channelEdges[NumSpectrumChannels + 1];
        thread_local double channelSums[NumSpectrumChannels];
        for (int k = 0; k <= n; ++k)
            channelEdges[k] = edge(i0 + k);
        std::fill(channelSums, channelSums + n, 0.0);
        // The widths are taken as constant within each panel, at its middle;
        // the step has as many panels as its widths need to change by at most
        // a fiftieth of the wider one's from panel to panel.
        const double change = std::max(std::fabs(s2.slow - s1.slow), std::fabs(s2.sup - s1.sup));
        const double ratio = change / (0.02 * h);
        const int panels = ratio < kMaxSpreadPanels ? 1 + int(ratio) : kMaxSpreadPanels;
        const double width = (E2 - E1) / panels;
        for (int k = 0; k < panels; ++k) {
            const double ya = E1 + width * k, yb = k == panels - 1 ? E2 : ya + width;
            const double ym = 0.5 * (ya + yb);
            addSpreadPanel(TSpreadPanel(ya, yb, f, e, std::max(bl * ym + dl, 0.0), std::max(bu * ym + du, 0.0)),
                           channelEdges, n, channelSums);
        }
        if (unitSensitivity) {
            Row(i0, n, static_cast<const double*>(channelSums));
            return;
        }
        for (int k = 0; k < n; ++k)
            Content(i0 + k, channelSums[k] * sensitivity.Sensitivity((channelEdges[k] + channelEdges[k + 1]) * 0.5));
        return;
    }

    // The y nodes of the single integral (5 over the step) and of the full
    // kernel (5 per panel), prepared once for all channels.
    TYNode nodes1[5];
    TYNode nodesFull[kMaxNodes];
    int numFull = 0;
    if (!noWidth) {
        addPanelNodes(nodes1, 0, E1, E2, bl, dl, bu, du, f, e);
        if (accuracy == AccuracyHigh) {
            const int n = panelCount(E1, E2, bl, dl, bu, du);
            const double panel = (E2 - E1) / (n + 1);
            for (int k = 0; k <= n; ++k) {
                const double ya = E1 + panel * k;
                numFull = addPanelNodes(nodesFull, numFull, ya, k == n ? E2 : ya + panel, bl, dl, bu, du, f, e);
            }
        }
    }

    // With a linear calibration the channel centres are equally spaced and the
    // single integrals of all channels come from the node walks at once.
    const TCalibrationData& cal = setup.Calibration.ElementCalibration[size_t(zc)];
    thread_local double centreSums[NumSpectrumChannels];
    const bool walk = !noWidth && cal.c() == 0 && a > 0 && i1 >= i0;
    if (walk) {
        const int n = i1 - i0 + 1;
        std::fill(centreSums, centreSums + n, 0.0);
        addNodeSums(nodes1, 5, cal.b() + a * (i0 + 0.5), a, n, centreSums);
    }
    // The same for the full integrals near the step: the five points of every
    // channel lie at the same places within it, so each point's row of
    // channels is one walk per node, weighted with the point's weight.
    thread_local double fullSums[NumSpectrumChannels];
    const int f0 = std::max(i0, ch1 - R3), f1 = std::min(i1, ch2 + R3);
    const bool fullWalk = walk && accuracy == AccuracyHigh && f1 >= f0;
    if (fullWalk) {
        const int n = f1 - f0 + 1;
        std::fill(fullSums, fullSums + n, 0.0);
        addNodeSums5(nodesFull, numFull, cal.b() + a * f0, a, n, fullSums);
    }

    const int n = i1 - i0 + 1;
    if (n <= 0)
        return;
    const double inf = std::numeric_limits<double>::infinity();
    // The step's count less only what lies below the channel of EMin or
    // beyond the last channel.
    const auto wholeCount = [&] {
        return 0.5 * (Yield1 + Yield2) *
               (lowCut || highCut ? spreadShareBetween(E1, E2, bl, dl, bu, du, f, e, lowCut ? edge(i0) : -inf,
                                                       highCut ? edge(i1 + 1) : inf)
                                  : 1.0);
    };
    // A channel's share of its centre density at low accuracy: whole up to
    // kTaperStart widths beyond the step's ends, none beyond kTaperEnd,
    // smoothly between. A window cut at a whole channel would add or drop a
    // channel of about a hundredth of the peak density whenever a width or an
    // end moved across the cut, and a calculation would jump with it.
    const double invH = h > 0 ? 1.0 / h : 0.0;
    const auto windowShare = [&](double centre) {
        const double x = std::max(E1 - centre, centre - E2) * invH;
        if (x <= kTaperStart)
            return 1.0;
        if (x >= kTaperEnd)
            return 0.0;
        const double t = (x - kTaperStart) / (kTaperEnd - kTaperStart);
        return 1.0 - t * t * (3.0 - 2.0 * t);
    };
    if (walk && accuracy != AccuracyHigh) {
        // Every channel's density at its centre times its width a, in one
        // row. The channels hold the step's whole count: the tails beyond the
        // window are brought back in proportion.
        if (tapered) {
            // Only the channels beyond kTaperStart widths have shares below 1.
            const double first = cal.b() + a * (i0 + 0.5);
            const double lo = std::ceil((E1 - kTaperStart * h - first) / a);
            const double hi = std::floor((E2 + kTaperStart * h - first) / a) + 1;
            const int jLo = lo > 0 ? (lo < n ? int(lo) : n) : 0;
            const int jHi = hi > jLo ? (hi < n ? int(hi) : n) : jLo;
            for (int j = 0; j < jLo; ++j)
                centreSums[j] *= windowShare(first + a * j);
            for (int j = jHi; j < n; ++j)
                centreSums[j] *= windowShare(first + a * j);
        }
        double sum = 0;
        for (int j = 0; j < n; ++j)
            sum += centreSums[j];
        const double target = wholeCount();
        const double scale = sum > 0 && target > 0 ? target / sum : a;
        for (int j = 0; j < n; ++j)
            centreSums[j] *= scale;
        if (unitSensitivity) {
            Row(i0, n, static_cast<const double*>(centreSums));
            return;
        }
        double El = edge(i0);
        for (int j = 0; j < n; ++j) {
            const double Eh = edge(i0 + j + 1);
            Content(i0 + j, centreSums[j] * sensitivity.Sensitivity((El + Eh) * 0.5));
            El = Eh;
        }
        return;
    }
    // The channel contents before the detector's sensitivity.
    thread_local double rawContents[NumSpectrumChannels];
    double* raw = rawContents;
    double El = edge(i0);
    for (int j = 0; j < n; ++j) {
        const int i = i0 + j;
        const double Eh = edge(i + 1);
        double content;
        if (noWidth) {
            const double lo = std::max(El, E1);
            const double hi = std::min(Eh, E2);
            content = hi > lo ? Simmath::LinInt(El, Eh, f, e, E1, E2) : 0.0;
        } else if (accuracy != AccuracyHigh || i < ch1 - R3 || i > ch2 + R3) {
            // Density at the channel's centre times its width.
            content = (Eh - El) * (walk ? centreSums[j] : nodeSum(nodes1, 5, (El + Eh) * 0.5));
            if (tapered)
                content *= windowShare((El + Eh) * 0.5);
        } else {
            // Full integral over the channel: 5 points in x.
            const double mx = (El + Eh) * 0.5, hx = (Eh - El) * 0.5;
            double sum = 0;
            if (fullWalk) {
                sum = fullSums[i - f0];
            } else {
                for (int k = 0; k < 5; ++k)
                    sum += kWeight[k] * nodeSum(nodesFull, numFull, mx + hx * kAbscissa[k]);
            }
            content = sum * hx;
        }
        raw[j] = content;
        El = Eh;
    }
    if (!noWidth && accuracy != AccuracyHigh) {
        // As above: the tails beyond the window of three widths are brought
        // back in proportion. (At high accuracy the window of five widths and
        // the kernels already hold the count to some 1e-5, and the channels
        // are left as they are.)
        double sum = 0;
        for (int j = 0; j < n; ++j)
            sum += raw[j];
        const double target = wholeCount();
        if (sum > 0 && target > 0) {
            const double scale = target / sum;
            for (int j = 0; j < n; ++j)
                raw[j] *= scale;
        }
    }
    if (unitSensitivity) {
        Row(i0, n, static_cast<const double*>(raw));
        return;
    }
    El = edge(i0);
    for (int j = 0; j < n; ++j) {
        const double Eh = edge(i0 + j + 1);
        Content(i0 + j, raw[j] * sensitivity.Sensitivity((El + Eh) * 0.5));
        El = Eh;
    }
}

// The counts of a step whose narrowest width lies between kExactBelow of a
// channel's width and a whole one: the exact channel integrals times
// 1 - kernelShare plus the kernels' contents times kernelShare. The exact
// way's channels hold the kernels' window; each way holds the step's count,
// and so does the blend.
template <class TRange, class TContent, class TRow>
void blendedStepContent(const TCalcContext& C, const TaGauss& Strag1, const TaGauss& Strag2, double Yield1,
                        double Yield2, int Z, bool& Overflow, double kernelShare, TRange&& Range, TContent&& Content,
                        TRow&& Row)
{
    thread_local double blendContents[NumSpectrumChannels];
    double* const blended = blendContents;
    int first = 0, last = -1;
    bool ranged = false;
    double share = 1.0 - kernelShare;
    const auto range = [&](int i0, int i1) {
        if (ranged)
            return;
        ranged = true;
        first = i0;
        last = i1;
        if (last >= first)
            std::fill(blended, blended + (last - first + 1), 0.0);
    };
    const auto content = [&](int i, double counts) { blended[i - first] += share * counts; };
    const auto row = [&](int i0, int n, const double* counts) {
        double* to = blended + (i0 - first);
        for (int j = 0; j < n; ++j)
            to[j] += share * counts[j];
    };
    stepContent<TSpreadWay::Exact>(C, Strag1, Strag2, Yield1, Yield2, Z, Overflow, range, content, row);
    if (!ranged)
        return;
    share = kernelShare;
    stepContent<TSpreadWay::Kernels>(C, Strag1, Strag2, Yield1, Yield2, Z, Overflow, range, content, row);

    Range(first, last);
    const int n = last - first + 1;
    if (n <= 0)
        return;
    if (C.Setup->DetectorSensitivity.NumPoints() == 0) {
        Row(first, n, static_cast<const double*>(blended));
        return;
    }
    // The detector's sensitivity is in the parts already.
    for (int j = 0; j < n; ++j)
        Content(first + j, blended[j]);
}

// The spectra a step's counts go to: the total, the element's and the isotope's.
struct TTargets {
    TSpectrum* total = nullptr;
    TSpectrum* element = nullptr;
    TSpectrum* isotope = nullptr;

    TTargets(const TCalcContext& C, int ElementNr, int IsotopeNr, int i1) : total(C.Spectrum)
    {
        if (C.SpectrumElements && ElementNr >= 1 && ElementNr <= MaxSpectrumElementZ) {
            if (C.Calc->ElementSpectrum)
                element = (*C.SpectrumElements)[size_t(ElementNr)][0].get();
            if (C.Calc->IsotopeSpectrum && IsotopeNr >= 1 && IsotopeNr <= MaxIsotopeSlots)
                isotope = (*C.SpectrumElements)[size_t(ElementNr)][size_t(IsotopeNr)].get();
        }
        if (total->HighChannel < i1)
            total->HighChannel = i1;
        if (element)
            element->HighChannel = total->HighChannel;
        if (isotope)
            isotope->HighChannel = total->HighChannel;
    }
    void AddRow(int i0, int n, const double* content) const
    {
        for (TSpectrum* s : {total, element, isotope})
            if (s) {
                double* d = &s->Data[size_t(i0)];
                for (int j = 0; j < n; ++j)
                    d[j] += content[j];
            }
    }
    void Add(int i, double content) const
    {
        total->Data[size_t(i)] += content;
        if (element)
            element->Data[size_t(i)] += content;
        if (isotope)
            isotope->Data[size_t(i)] += content;
    }
};

} // namespace

namespace Sim {

void AddToSpectrum(const TCalcContext& C, const TaGauss& Strag1, const TaGauss& Strag2, double Yield1, double Yield2,
                   int ElementNr, int IsotopeNr, int Z, bool& Overflow)
{
    Overflow = false;
    if (!C.Spectrum)
        return;
    std::optional<TTargets> targets;
    stepContent<TSpreadWay::Chosen>(
        C, Strag1, Strag2, Yield1, Yield2, Z, Overflow,
        [&](int, int i1) { targets.emplace(C, ElementNr, IsotopeNr, i1); },
        [&](int i, double content) { targets->Add(i, content); },
        [&](int i0, int n, const double* content) { targets->AddRow(i0, n, content); });
}

} // namespace Sim
