// Cross sections averaged over split-normal energy distributions, and the
// scattering of a particle state by an isotope.

#include "foundation/fastexp.h"
#include "physics/ionstate.h"
#include "physics/isotope.h"
#include "physics/rutherfordparts.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Uisotope;
using Fastexp_libmm::aGauss;

namespace {

constexpr double X5[3] = {0, 0.53846931, 0.90617985};
constexpr double W5[3] = {0.5688888889, 0.47862867, 0.23692689};
constexpr double X10[5] = {0.1488743389, 0.4333953941, 0.6794095682, 0.8650633666, 0.9739065285};
constexpr double W10[5] = {0.2955242247, 0.2692667193, 0.2190863625, 0.1494513491, 0.0666713443};

// Adds w * v * (1, e, e^2, e^3) to R.
inline void AddMoments(TArray4& R, double w, double v, double e)
{
    const double t = w * v;
    R[0] += t;
    R[1] += t * e;
    R[2] += t * e * e;
    R[3] += t * e * e * e;
}

inline TArray4 Powers(double v, double E) { return {v, v * E, v * E * E, v * E * E * E}; }

inline void Scale(TArray4& R, double f)
{
    for (double& r : R)
        r *= f;
}

inline void AddTo(TArray4& R, const TArray4& S)
{
    for (int j = 0; j < 4; ++j)
        R[j] += S[j];
}

// Five-point rule on [a, b] of f(e) * (1, e, e^2, e^3); f gives the
// integrand's weight (cross section times density) at e.
template <class F>
TArray4 Rule5(double a, double b, F&& f)
{
    TArray4 R{};
    const double m = 0.5 * (a + b), h = 0.5 * (b - a);
    AddMoments(R, W5[0], f(m), m);
    for (int k = 1; k < 3; ++k) {
        const double e1 = m + h * X5[k], e2 = m - h * X5[k];
        AddMoments(R, W5[k], f(e1), e1);
        AddMoments(R, W5[k], f(e2), e2);
    }
    Scale(R, h);
    return R;
}

inline double Clamp(double x, double lo, double hi) { return std::min(std::max(x, lo), hi); }

// Tabulated (raw) value at e inside interval k (1-based).
inline double RawAt(const double* e, const double* s, int32_t k, double x)
{
    const double e1 = e[k - 1], e2 = e[k];
    if (e1 == e2)
        return 0.5 * (s[k - 1] + s[k]);
    return s[k - 1] + (s[k] - s[k - 1]) * (x - e1) / (e2 - e1);
}

// Interval k with E_k <= x < E_(k+1) for E_1 <= x < E_n (bisection).
inline int32_t Interval(const double* e, int32_t n, double x)
{
    int32_t lo = 1, hi = n;
    while (hi != lo + 1) {
        const int32_t mid = (lo + hi) / 2;
        if (x >= e[mid - 1])
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

// Sub-intervals are at most this far from the mode (in widths); the density
// there is below 1e-20 of its peak.
constexpr double ReachInWidths = 10.0;

} // namespace

// ---------------------------------------------------------------------------

namespace {

// The points of the averaging rule of a split normal (E, slow, sup) cut to
// [EMin, EMax]: panels [E - 4 slow, E - 2 slow] and [E + 2 sup, E + 4 sup] (the
// tails, 5 points, credited with the tail factor) and [E - 2 slow, E] and
// [E, E + 2 sup] (10 points). weight[i] is the whole factor of the integrand
// at e[i]: rule weight, half-length and tail factor of its panel, and density.
struct TAveragePoints {
    int n = 0;
    double e[38];
    double weight[38];
};

// Offsets (in widths of their side) of the 30 points of a distribution that
// the cut does not reach, and their weights per width without the
// normalisation sqrt(2/pi)/(slow + sup): the same for every distribution.
struct TUncutRule {
    double u[30] = {};
    double k[30] = {};
    TUncutRule()
    {
        int n = 0;
        const auto add = [&](double u0, double x, double w, double f) {
            u[n] = u0 + x;
            k[n] = w * f * Fastexp_libmm::FastExp(-0.5 * u[n] * u[n]);
            ++n;
            if (x != 0) {
                u[n] = u0 - x;
                k[n] = w * f * Fastexp_libmm::FastExp(-0.5 * u[n] * u[n]);
                ++n;
            }
        };
        for (int q = 0; q < 3; ++q)
            add(-3, X5[q], W5[q], TailFactor);
        for (int q = 0; q < 5; ++q)
            add(-1, X10[q], W10[q], 1);
        for (int q = 0; q < 5; ++q)
            add(1, X10[q], W10[q], 1);
        for (int q = 0; q < 3; ++q)
            add(3, X5[q], W5[q], TailFactor);
    }
};

// The Gauss rule of kShortPoints points for the upper half of the uncut rule
// taken as a weight (15 offsets u >= 0 with their weights): it gives the same
// sum as the 15 points for every polynomial in u up to degree
// 2*kShortPoints - 1. The lower half is its mirror image. For a smooth
// integrand whose nearest singularity lies a distance D from the mode the two
// differ by about (D/(2s))^(-2*kShortPoints) relative.
constexpr int kShortPoints = 5;

struct TShortRule {
    double u[kShortPoints] = {};
    double k[kShortPoints] = {};
    explicit TShortRule(const TUncutRule& full) : TShortRule(full.u + 15, full.k + 15, 15) {}
    // The Gauss rule for the weight of the m points x[i] >= 0 with weights w[i].
    TShortRule(const double* x, const double* w, int m)
    {
        constexpr int n = kShortPoints;
        constexpr int maxPoints = 32;
        // Three-term recurrence of the polynomials orthogonal on the m points
        // (discretised Stieltjes procedure, exact for a discrete weight).
        double a[n], b[n], norm[n];
        double p0[maxPoints], p1[maxPoints];
        for (int i = 0; i < m; ++i) {
            p0[i] = 0;
            p1[i] = 1;
        }
        for (int j = 0; j < n; ++j) {
            double s0 = 0, s1 = 0;
            for (int i = 0; i < m; ++i) {
                s0 += w[i] * p1[i] * p1[i];
                s1 += w[i] * x[i] * p1[i] * p1[i];
            }
            norm[j] = s0;
            a[j] = s1 / s0;
            b[j] = j == 0 ? 0 : s0 / norm[j - 1];
            for (int i = 0; i < m; ++i) {
                const double next = (x[i] - a[j]) * p1[i] - b[j] * p0[i];
                p0[i] = p1[i];
                p1[i] = next;
            }
        }
        // p_0 .. p_n at t.
        const auto poly = [&](double t, double* p) {
            double q0 = 0, q1 = 1;
            for (int j = 0; j < n; ++j) {
                p[j] = q1;
                const double next = (t - a[j]) * q1 - b[j] * q0;
                q0 = q1;
                q1 = next;
            }
            return q1;
        };
        // The nodes are the n simple roots of p_n between the smallest and the
        // largest offset: sign changes on a fine grid, then bisection.
        double p[n];
        double lo = x[0], hi = x[0];
        for (int i = 1; i < m; ++i) {
            lo = x[i] < lo ? x[i] : lo;
            hi = x[i] > hi ? x[i] : hi;
        }
        int found = 0;
        constexpr int grid = 20000;
        double t0 = lo, f0 = poly(t0, p);
        for (int g = 1; g <= grid && found < n; ++g) {
            const double t1 = lo + (hi - lo) * g / grid;
            const double f1 = poly(t1, p);
            if ((f0 < 0) != (f1 < 0) || f1 == 0) {
                double l = t0, h = t1, fl = f0;
                for (int it = 0; it < 200 && l < h; ++it) {
                    const double m = 0.5 * (l + h);
                    if (m <= l || m >= h)
                        break;
                    const double fm = poly(m, p);
                    if ((fm < 0) == (fl < 0)) {
                        l = m;
                        fl = fm;
                    } else {
                        h = m;
                    }
                }
                u[found++] = 0.5 * (l + h);
            }
            t0 = t1;
            f0 = f1;
        }
        // Christoffel numbers.
        for (int r = 0; r < n; ++r) {
            poly(u[r], p);
            double sum = 0;
            for (int j = 0; j < n; ++j)
                sum += p[j] * p[j] / norm[j];
            k[r] = 1 / sum;
        }
    }
};

// The short rule is used when the widths are at most this part of the mode
// energy; the cross sections it serves have their singularities at or below
// zero energy, so it then stays within about 1e-11 relative of the 30 points.
constexpr double kShortRuleWidth = 1.0 / 16;

template <int N>
void addRule(TAveragePoints& P, double a, double b, const double (&X)[N], const double (&W)[N], double f, double E,
             double s, double norm)
{
    if (!(b > a))
        return;
    const double m = 0.5 * (a + b), h = 0.5 * (b - a);
    const auto add = [&](double e, double w) {
        const double u = (e - E) / s;
        const double x = -0.5 * u * u;
        P.e[P.n] = e;
        P.weight[P.n] = (x >= -707.0) ? w * h * f * Fastexp_libmm::FastExp(x) * norm : 0.0;
        ++P.n;
    };
    // The five-point rule has the middle point first, then pairs; the
    // ten-point rule only pairs.
    int k = 0;
    if (X[0] == 0) {
        add(m, W[0]);
        k = 1;
    }
    for (; k < N; ++k) {
        add(m + h * X[k], W[k]);
        add(m - h * X[k], W[k]);
    }
}

// The m points of a rule (offsets u >= 0 in widths, weights k per width) on
// both sides of the mode E of a split normal: below it first, then above
// (norm: the density's normalisation sqrt(2/pi)/(slow + sup)).
void putSides(TAveragePoints& P, const double* u, const double* k, int m, double E, double slow, double sup,
              double norm)
{
    const double fl = slow * norm, fu = sup * norm;
    for (int i = 0; i < m; ++i) {
        P.e[i] = E - slow * u[i];
        P.weight[i] = fl * k[i];
        P.e[m + i] = E + sup * u[i];
        P.weight[m + i] = fu * k[i];
    }
    P.n = 2 * m;
}

// shortRule: the integrand is smooth enough for the short rule (see kShortRuleWidth).
void averagePoints(TAveragePoints& P, double E, double slow, double sup, double EMin, double EMax, bool shortRule)
{
    const double norm = 0.7978845608028654 / (slow + sup);
    P.n = 0;
    if (slow > 0 && sup > 0 && E - 4 * slow >= EMin && E + 4 * sup <= EMax) {
        // The usual case: the points are fixed offsets of the mode.
        static const TUncutRule rule;
        if (shortRule && slow <= kShortRuleWidth * E && sup <= kShortRuleWidth * E) {
            static const TShortRule rule5(rule);
            putSides(P, rule5.u, rule5.k, kShortPoints, E, slow, sup, norm);
            return;
        }
        const double fl = slow * norm, fu = sup * norm;
        for (int i = 0; i < 15; ++i) {
            P.e[i] = E + slow * rule.u[i];
            P.weight[i] = fl * rule.k[i];
        }
        for (int i = 15; i < 30; ++i) {
            P.e[i] = E + sup * rule.u[i];
            P.weight[i] = fu * rule.k[i];
        }
        P.n = 30;
        return;
    }
    const double b0 = Clamp(E - 4 * slow, EMin, EMax);
    const double b1 = Clamp(E - 2 * slow, EMin, EMax);
    const double b2 = Clamp(E, EMin, EMax);
    const double b3 = Clamp(E + 2 * sup, EMin, EMax);
    const double b4 = Clamp(E + 4 * sup, EMin, EMax);
    addRule(P, b0, b1, X5, W5, TailFactor, E, slow, norm);
    addRule(P, b1, b2, X10, W10, 1.0, E, slow, norm);
    addRule(P, b2, b3, X10, W10, 1.0, E, sup, norm);
    addRule(P, b3, b4, X5, W5, TailFactor, E, sup, norm);
}

// Gauss-Legendre rules of 10, 5 and 4 points on [-1, 1]: the nodes >= 0 and
// their weights.
constexpr double G10X[5] = {0.14887433898163122, 0.43339539412924716, 0.6794095682990244, 0.8650633666889845,
                            0.9739065285171716};
constexpr double G10W[5] = {0.2955242247147529, 0.26926671930999624, 0.21908636251598207, 0.14945134915058053,
                            0.06667134430868844};
constexpr double G5X[3] = {0, 0.5384693101056831, 0.906179845938664};
constexpr double G5W[3] = {0.5688888888888889, 0.47862867049936647, 0.236926885056189};
constexpr double G4X[2] = {0.3399810435848563, 0.8611363115940526};
constexpr double G4W[2] = {0.6521451548625461, 0.34785484513745374};

// A skewed split normal is averaged over each side of its mode whole: panels
// [0, 2], [2, 4] and [4, 6] widths of that side with 10, 5 and 4 points. Beyond
// six widths lies 1e-9 of a side's probability. Nothing is moved from the
// tails to the middle, so a cross section that changes over the tails is
// weighted there as the distribution is, and the rule changes smoothly with
// the widths and the mode.
constexpr int kSidePoints = 19;
constexpr double kSideReach = 6;

// The points of one side of an uncut skewed distribution: offsets u >= 0 in
// widths of the side and weights per width without the normalisation
// sqrt(2/pi)/(slow + sup). The weights are scaled to add up to the side's
// integral sqrt(pi/2) exactly (they miss it by 1e-7 otherwise), so that a
// constant cross section comes out as itself; scale is that factor.
struct TSkewRule {
    double u[kSidePoints] = {};
    double k[kSidePoints] = {};
    double scale = 1;
    TSkewRule()
    {
        int n = 0;
        const auto add = [&](double m, double x, double w) {
            const auto put = [&](double t) {
                u[n] = t;
                k[n] = w * Fastexp_libmm::FastExp(-0.5 * t * t);
                ++n;
            };
            put(m + x);
            if (x != 0)
                put(m - x);
        };
        for (int q = 0; q < 5; ++q)
            add(1, G10X[q], G10W[q]);
        for (int q = 0; q < 3; ++q)
            add(3, G5X[q], G5W[q]);
        for (int q = 0; q < 2; ++q)
            add(5, G4X[q], G4W[q]);
        double sum = 0;
        for (int i = 0; i < kSidePoints; ++i)
            sum += k[i];
        scale = 1.2533141373155003 / sum;
        for (double& w : k)
            w *= scale;
    }
};

// The points of the averaging rule of a skewed split normal (E, slow, sup),
// slow != sup, cut to [EMin, EMax]; as averagePoints otherwise.
void skewedPoints(TAveragePoints& P, double E, double slow, double sup, double EMin, double EMax, bool shortRule)
{
    static const TSkewRule rule;
    const double norm = 0.7978845608028654 / (slow + sup);
    P.n = 0;
    if (slow > 0 && sup > 0 && E - kSideReach * slow >= EMin && E + kSideReach * sup <= EMax) {
        if (shortRule && slow <= kShortRuleWidth * E && sup <= kShortRuleWidth * E) {
            static const TShortRule rule5(rule.u, rule.k, kSidePoints);
            putSides(P, rule5.u, rule5.k, kShortPoints, E, slow, sup, norm);
            return;
        }
        putSides(P, rule.u, rule.k, kSidePoints, E, slow, sup, norm);
        return;
    }
    // Cut by the range of the cross section: the distribution ends there, the
    // panels shrink with it.
    const double f = rule.scale;
    const auto side = [&](double s, double dir) {
        double b[4];
        for (int j = 0; j < 4; ++j)
            b[j] = Clamp(E + dir * (2 * j) * s, EMin, EMax);
        const auto panel = [&](int j, const auto& X, const auto& W) {
            addRule(P, std::min(b[j], b[j + 1]), std::max(b[j], b[j + 1]), X, W, f, E, s, norm);
        };
        panel(0, G10X, G10W);
        panel(1, G5X, G5W);
        panel(2, G4X, G4W);
    };
    if (slow > 0)
        side(slow, -1);
    if (sup > 0)
        side(sup, 1);
}

// The averaging points of a split normal: a symmetric one (the Gaussian
// shape) by averagePoints, a skewed one by skewedPoints.
inline void distributionPoints(TAveragePoints& P, double E, double slow, double sup, double EMin, double EMax,
                               bool shortRule)
{
    if (slow == sup)
        averagePoints(P, E, slow, sup, EMin, EMax, shortRule);
    else
        skewedPoints(P, E, slow, sup, EMin, EMax, shortRule);
}

} // namespace

TArray4 TIsotope::Rutherford_aGauss4(int32_t Z1, double M1, double E, double Theta, TFunc4 F, double slow, double sup,
                                     double EMin, double EMax)
{
    TArray4 R{};
    if (E <= 0 || F == nullptr)
        return R;
    if (slow == 0 && sup == 0)
        return Powers((this->*F)(Z1, M1, E, Theta), E);
    TAveragePoints P;
    double sigma[38];
    const double M2 = F_M;
    if (F == &TIsotope::RBSRutherford1 && Theta >= AngleFloor &&
        !(M1 >= M2 && Theta > MaxAngleFactor * std::asin(M2 / M1))) {
        distributionPoints(P, E, slow, sup, EMin, EMax, true);
        // RBSRutherford1 with its angle part looked up once. With the
        // centre-of-mass energy e*mr and u = c1/e, the Andersen factor times
        // Rutherford's 1/e^2 is ((e + c1/2) / (e^2 + c1*e + (c1/2 / sin(theta_CM/2))^2))^2:
        // one division per point.
        TRBSCache& k = RBSCache[2];
        if (!k.Matches(Z1, M1, Theta))
            FillBackscatterCache(k, Z1, M1, Theta, M2, false, true, F_Z);
        const double mr = M2 / (M1 + M2);
        const double c1 = k.V1LJ / mr, hc = 0.5 * c1;
        const double q = hc * k.sinTheta_CM2 * (hc * k.sinTheta_CM2);
        const double zz = static_cast<double>(Z1 * F_Z) / mr;
        const double C0 = k.G * RutherfordConst * Pow4(k.sinTheta_CM2) * (zz * zz);
        for (int i = 0; i < P.n; ++i) {
            const double e = P.e[i];
            const double t = (e + hc) / (e * (e + c1) + q);
            sigma[i] = e < EnergyFloor ? 0.0 : C0 * (t * t);
        }
    } else {
        distributionPoints(P, E, slow, sup, EMin, EMax, false);
        for (int i = 0; i < P.n; ++i)
            sigma[i] = (this->*F)(Z1, M1, P.e[i], Theta);
    }
    for (int i = 0; i < P.n; ++i)
        AddMoments(R, P.weight[i], sigma[i], P.e[i]);
    return R;
}

TArray4 TIsotope::IntervalAGauss4(double ea, double sa, double eb, double sb, double E, double slow, double sup) const
{
    TArray4 R{};
    if (ea == eb)
        return R;
    const double sl = slow == 0 ? 1e-6 : slow;
    const double su = sup == 0 ? 1e-6 : sup;
    const double slope = (sb - sa) / (eb - ea);
    auto sigma = [&](double e) { return sa + slope * (e - ea); };
    if (sl <= 1e-6 && su <= 1e-6) {
        // A sharp energy.
        if (ea <= E && E <= eb)
            return Powers(sigma(E), E);
        return R;
    }
    auto f = [&](double e) { return sigma(e) * aGauss(e, E, sl, su); };
    // Integrates [a, b] lying on one side of the mode, with sub-intervals of at
    // most one width of that side.
    auto side = [&](double a, double b, double w) {
        if (w <= 1e-6) {
            // A side without width holds the probability w/(sl + su) at the mode.
            if (a <= E && E <= b)
                AddTo(R, Powers(sigma(E) * w / (sl + su), E));
            return;
        }
        a = std::max(a, E - ReachInWidths * w);
        b = std::min(b, E + ReachInWidths * w);
        if (!(b > a))
            return;
        const int n = static_cast<int>(std::ceil((b - a) / w));
        const double h = (b - a) / n;
        for (int k = 0; k < n; ++k) {
            const double x0 = a + k * h;
            const double x1 = k == n - 1 ? b : x0 + h;
            AddTo(R, Rule5(x0, x1, f));
        }
    };
    // Each side of the mode is divided by its own width.
    if (eb <= E) {
        side(ea, eb, sl);
    } else if (ea >= E) {
        side(ea, eb, su);
    } else {
        side(ea, E, sl);
        side(E, eb, su);
    }
    return R;
}

TArray4 TIsotope::CrSec2Points_aGauss4(int32_t i, double Angle, int32_t CrSecNumber, double E, double slow, double sup)
{
    const TCrSecData& D = *CrSecData[CrSecNumber];
    const double e1 = D.PointE(i), e2 = D.PointE(i + 1);
    const double s1 = CrSecPointToDiff(D.PointS(i), e1, Angle, CrSecNumber);
    const double s2 = CrSecPointToDiff(D.PointS(i + 1), e2, Angle, CrSecNumber);
    return IntervalAGauss4(e1, s1, e2, s2, E, slow, sup);
}

TArray4 TIsotope::CrSecPoints_aGauss4(double Angle, int32_t CrSecNumber, double E, double slow, double sup)
{
    TArray4 R{};
    const TCrSecData& D = *CrSecData[CrSecNumber];
    const int32_t n = D.NumPoints;
    if (n < 2)
        return R;
    const double* e = D.Energies();
    const double* s = D.Values();
    if (slow == 0 && sup == 0) {
        if (E < e[0] || E > e[n - 1])
            return R;
        const double raw = E == e[n - 1] ? s[n - 1] : RawAt(e, s, Interval(e, n, E), E);
        return Powers(CrSecPointToDiff(raw, E, Angle, CrSecNumber), E);
    }
    double lo = E - 4 * slow, hi = E + 4 * sup;
    if (hi <= e[0] || lo >= e[n - 1])
        return R;
    lo = std::max(lo, e[0]);
    hi = std::min(hi, e[n - 1]);
    const int32_t kLo = Interval(e, n, lo);
    const int32_t kHi = hi >= e[n - 1] ? n - 1 : Interval(e, n, hi);
    const double lowerTail = E - 2 * slow, upperTail = E + 2 * sup;
    // The first interval starts at lo and the last ends at hi; the data set is
    // not touched.
    double ea = lo;
    double sa = CrSecPointToDiff(RawAt(e, s, kLo, lo), lo, Angle, CrSecNumber);
    for (int32_t k = kLo; k <= kHi; ++k) {
        const bool last = k == kHi;
        const double eb = last ? hi : e[k];
        const double sb = CrSecPointToDiff(last ? RawAt(e, s, kHi, hi) : s[k], eb, Angle, CrSecNumber);
        // Parts beyond two widths are credited with the tail factor; an interval
        // that straddles E - 2 slow or E + 2 sup is cut there so that only its
        // outer part is.
        double pa = ea, qa = sa;
        auto piece = [&](double pb) {
            if (!(pb > pa))
                return;
            const double qb = eb == ea ? 0.5 * (sa + sb) : sa + (sb - sa) * (pb - ea) / (eb - ea);
            TArray4 part = IntervalAGauss4(pa, qa, pb, pb == eb ? sb : qb, E, slow, sup);
            if (pb <= lowerTail || pa >= upperTail)
                Scale(part, TailFactor);
            AddTo(R, part);
            pa = pb;
            qa = pb == eb ? sb : qb;
        };
        if (ea < lowerTail && lowerTail < eb)
            piece(lowerTail);
        if (ea < upperTail && upperTail < eb)
            piece(upperTail);
        piece(eb);
        ea = eb;
        sa = sb;
    }
    return R;
}

TIsotope::TRoute TIsotope::RouteFor(int32_t CrSecNumber, int32_t ScreeningModel, double Theta) const
{
    TRoute r;
    const TCrSecData& D = *CrSecData[CrSecNumber];
    r.D = &D;
    if (IsRecoil(D.Typ) && Theta > RecoilDispatchCutoff)
        return r;
    if (D.Typ == CrSecTypRBSRutherford || D.Typ == CrSecTypERDRutherford || D.Typ == CrSecTypRBS2Rutherford) {
        r.F = RutherfordRoutine(ScreeningModel, D.Typ);
        if (r.F)
            r.kind = TRoute::Rutherford;
        return r;
    }
    if ((D.Typ == 2 || D.Typ == 3 || D.Typ == 4) && (D.DataTyp == 2 || D.DataTyp == 4))
        r.kind = TRoute::Points;
    return r;
}

TArray4 TIsotope::RouteAGauss4(const TRoute& r, int32_t CrSecNumber, double Theta, double E, double slow, double sup,
                               double EStop)
{
    const TCrSecData& D = *r.D;
    if (r.kind == TRoute::Rutherford && slow != sup) {
        // A skewed distribution reaches six widths from its mode
        // (skewedPoints) and ends at EStop: below it the Rutherford cross
        // section grows without bound, and the particles are not followed.
        const double lo = std::max(D.EMin, EStop);
        if (E < lo - kSideReach * sup || E > D.EMax + kSideReach * slow)
            return TArray4{};
        return Rutherford_aGauss4(D.ZA, D.MA, E, Theta, r.F, slow, sup, lo, D.EMax);
    }
    if (r.kind == TRoute::None || E < D.EMin - 4 * sup || E > D.EMax + 4 * slow)
        return TArray4{};
    if (r.kind == TRoute::Rutherford)
        return Rutherford_aGauss4(D.ZA, D.MA, E, Theta, r.F, slow, sup, D.EMin, D.EMax);
    return CrSecPoints_aGauss4(Theta, CrSecNumber, E, slow, sup);
}

TArray4 TIsotope::CrossSec_aGauss4(double Theta, int32_t CrSecNumber, int32_t ScreeningModel, double E, double slow,
                                   double sup, double EStop)
{
    return RouteAGauss4(RouteFor(CrSecNumber, ScreeningModel, Theta), CrSecNumber, Theta, E, slow, sup, EStop);
}

double TIsotope::Rutherford_aGauss(int32_t Z1, double M1, double E, double Theta, TFunc4 F, double slow, double sup,
                                   double EMin, double EMax, int32_t p)
{
    if (p < 0 || p > 3)
        return 0;
    return Rutherford_aGauss4(Z1, M1, E, Theta, F, slow, sup, EMin, EMax)[static_cast<size_t>(p)];
}

double TIsotope::CrSec2Points_aGauss(int32_t i, double Angle, int32_t CrSecNumber, double E, double slow, double sup,
                                     int32_t p)
{
    if (p < 0 || p > 3)
        return 0;
    return CrSec2Points_aGauss4(i, Angle, CrSecNumber, E, slow, sup)[static_cast<size_t>(p)];
}

double TIsotope::CrSecPoints_aGauss(double Angle, int32_t CrSecNumber, double E, double slow, double sup, int32_t p)
{
    if (p < 0 || p > 3)
        return 0;
    return CrSecPoints_aGauss4(Angle, CrSecNumber, E, slow, sup)[static_cast<size_t>(p)];
}

double TIsotope::CrossSec_aGauss(double Theta, int32_t CrSecNumber, int32_t ScreeningModel, double E, double slow,
                                 double sup, int32_t p)
{
    if (p < 0 || p > 3)
        return 0;
    return CrossSec_aGauss4(Theta, CrSecNumber, ScreeningModel, E, slow, sup)[static_cast<size_t>(p)];
}

// The averaged cross section of a split normal given by its mean energy E
// and variances: its mode lies (sup - slow)*sqrt(2/pi) below the mean.
TArray4 TIsotope::MeanEnergyAGauss4(const TRoute& r, int32_t CrSecNumber, double Theta, double E, double Vlow,
                                    double Vup, double EStop)
{
    const double sl = std::sqrt(std::max(Vlow, 0.0));
    const double su = std::sqrt(std::max(Vup, 0.0));
    const double mode = E - (su - sl) * 0.7978845608028654;
    return RouteAGauss4(r, CrSecNumber, Theta, mode, sl, su, EStop);
}

double TIsotope::CrossSec_aGauss_Integral(double E1, double Vlow1, double Vup1, double E2, double Vlow2, double Vup2,
                                          double Theta, int32_t CrSecNumber, int32_t ScreeningModel, int32_t p,
                                          double EStop)
{
    if (p < 0 || p > 3 || E1 == E2)
        return 0;
    if (E1 > E2) {
        std::swap(E1, E2);
        std::swap(Vlow1, Vlow2);
        std::swap(Vup1, Vup2);
    }
    // The route is decided once for the five nodes.
    const TRoute route = RouteFor(CrSecNumber, ScreeningModel, Theta);
    if (route.kind == TRoute::None)
        return 0;
    const double m = 0.5 * (E1 + E2), h = 0.5 * (E2 - E1);
    const double dLow = (Vlow2 - Vlow1) / (E2 - E1), dUp = (Vup2 - Vup1) / (E2 - E1);
    auto node = [&](double e) {
        return MeanEnergyAGauss4(route, CrSecNumber, Theta, e, Vlow1 + dLow * (e - E1), Vup1 + dUp * (e - E1),
                                 EStop)[static_cast<size_t>(p)];
    };
    double sum = W5[0] * node(m);
    for (int k = 1; k < 3; ++k)
        sum += W5[k] * (node(m + h * X5[k]) + node(m - h * X5[k]));
    return h * sum;
}

double TIsotope::CrossSec_aGauss_Mean(double E1, double Vlow1, double Vup1, double E2, double Vlow2, double Vup2,
                                      double Theta, int32_t CrSecNumber, int32_t ScreeningModel, double EStop)
{
    // At a billionth of the energy the two ways differ by some 1e-7 of the
    // change of the variances' term (the roundings of the nodes' places) and
    // far less through the energy.
    if (std::fabs(E1 - E2) > 1e-9 * std::fabs(E1))
        return CrossSec_aGauss_Integral(E1, Vlow1, Vup1, E2, Vlow2, Vup2, Theta, CrSecNumber, ScreeningModel, 0,
                                        EStop) /
               std::fabs(E1 - E2);
    const double Em = 0.5 * (E1 + E2);
    const TRoute route = RouteFor(CrSecNumber, ScreeningModel, Theta);
    if (route.kind == TRoute::None)
        return 0;
    // The rule of the integral with its nodes at one energy: the variances
    // at the nodes' places between the two ends.
    auto node = [&](double x) {
        const double t = 0.5 * (1 + x);
        return MeanEnergyAGauss4(route, CrSecNumber, Theta, Em, Vlow1 + (Vlow2 - Vlow1) * t, Vup1 + (Vup2 - Vup1) * t,
                                 EStop)[0];
    };
    double sum = W5[0] * node(0);
    for (int k = 1; k < 3; ++k)
        sum += W5[k] * (node(X5[k]) + node(-X5[k]));
    return 0.5 * sum;
}

void TIsotope::StragglingByCrossSec(TIonState& Ion, double Theta, double& CrSec, int32_t CrSecNumber,
                                    int32_t ScreeningModel, int32_t AccuracyCrSecStragg, double EStop)
{
    if (AccuracyCrSecStragg == 1) {
        CrSec = CrossSec(Ion.EMean(), Theta, CrSecNumber, ScreeningModel);
        return;
    }
    if (AccuracyCrSecStragg != 2)
        return;
    double E, slow, sup;
    Ion.EParameters(E, slow, sup);
    const TArray4 R = CrossSec_aGauss4(Theta, CrSecNumber, ScreeningModel, E, slow, sup, EStop);
    CrSec = R[0];
    double mu, V, M3;
    if (R[0] > 0) {
        // Moments of the energies at which the scattering happens, less the parts
        // of the particle that stay separate.
        const double m = R[1] / R[0];
        const double v = R[2] / R[0] - m * m;
        double t = R[3] / R[0] - m * m * m - 3 * m * v;
        // The third moment is the small difference of sums of the energies'
        // third powers: where it is not well above their rounding it is
        // noise, whose size and sign change with every bit of the energies,
        // and it fades out smoothly (a nearly symmetric distribution stays
        // so instead of taking a skew that jumps from step to step).
        const double noise = 64 * std::numeric_limits<double>::epsilon() * std::fabs(m * m * m);
        if (t * t + noise * noise > 0)
            t = t * t * t / (t * t + noise * noise);
        mu = m - Ion.MSStraggling.Mean() - Ion.PorosityStraggling.Mean();
        V = v - Ion.MSStraggling.Variance() - Ion.PorosityStraggling.Variance();
        M3 = t - Ion.MSStraggling.Moment3(0) - Ion.PorosityStraggling.Moment3(0);
    } else {
        mu = Ion.EMean();
        V = Ion.EVariance();
        M3 = Ion.EMoment3(0);
    }
    Ion.Straggling.SetMoments(mu, V, M3);
}

namespace {
// Widths of a distribution mapped through a falling energy map are made valid again.
inline void NormaliseWidths(TaGauss& g)
{
    if (g.slow <= 0 && g.sup <= 0) {
        const double a = std::fabs(g.slow), b = std::fabs(g.sup);
        g.slow = b;
        g.sup = a;
    }
    if (g.slow <= 0 && g.sup >= 0) {
        g.sup = std::sqrt(g.slow * g.slow + g.sup * g.sup);
        g.slow = 0;
    }
    if (g.slow >= 0 && g.sup <= 0) {
        g.slow = std::sqrt(g.slow * g.slow + g.sup * g.sup);
        g.sup = 0;
    }
}
} // namespace

void TIsotope::Scatter(TIonState& Ion, double Theta, int32_t CrSecNumber) const
{
    const TCrSecData& D = *CrSecData[CrSecNumber];
    const TStraggling inS = Ion.Straggling;
    const TPorosityStraggling inP = Ion.PorosityStraggling;
    const double inELossErr2 = Ion.ELossErr2;
    const double M1 = Ion.M;
    const double M2 = F_M;
    Ion.MSStraggling.Reset();

    if (D.Typ != CrSecTypNRA) {
        double K = 0;
        const double A = M2 / M1;
        const double st = std::sin(Theta), ct = std::cos(Theta);
        switch (D.Typ) {
        case 0:
        case 2:
            if (!(M1 > M2 && Theta >= MaxAngleFactor * std::asin(A))) {
                const double k = (ct + std::sqrt(A * A - st * st)) / (1 + A);
                K = k * k;
            }
            break;
        case 1:
        case 3:
            Ion.Z = D.ZB;
            Ion.M = D.MB;
            if (Theta <= RecoilKinematicLimit)
                K = 4 * M1 * M2 / ((M1 + M2) * (M1 + M2)) * ct * ct;
            break;
        case 5:
            if (M1 > M2 && Theta < MaxAngleFactor * std::asin(A)) {
                const double k = (ct - std::sqrt(A * A - st * st)) / (1 + A);
                K = k * k;
            }
            break;
        default: break;
        }
        const double K2 = K * K;
        Ion.Straggling.E0 = K * inS.E0;
        Ion.Straggling.slow = K * inS.slow;
        Ion.Straggling.sup = K * inS.sup;
        Ion.Straggling.StraggErr4 = K2 * K2 * inS.StraggErr4;
        Ion.PorosityStraggling.E0 = K * inP.E0;
        Ion.PorosityStraggling.slow = K * inP.slow;
        Ion.PorosityStraggling.sup = K * inP.sup;
        Ion.PorosityStraggling.StraggErr4 = K2 * K2 * inP.StraggErr4;
        Ion.ELossErr2 = K2 * inELossErr2;
        Ion.EInitial = Ion.Straggling.Mean();
        return;
    }

    // Nuclear reaction AA(A,B)BB: the detected product B leaves.
    Ion.Z = D.ZB;
    Ion.M = D.MB;
    const bool light = D.MB <= D.MBB;
    auto EB = [&](double e) { return light ? E_Light(e, Theta, CrSecNumber) : E_Heavy(e, Theta, CrSecNumber); };
    const double E0 = inS.E0;
    const double E0n = EB(E0);
    TStraggling& S = Ion.Straggling;
    S.E0 = E0n;
    S.slow = E0n - EB(E0 - inS.slow);
    S.sup = EB(E0 + inS.sup) - E0n;
    TPorosityStraggling& P = Ion.PorosityStraggling;
    const double P0n = EB(E0 + inP.E0) - E0n;
    P.E0 = P0n;
    P.slow = E0n + P0n - EB(E0 + inP.E0 - inP.slow);
    P.sup = EB(E0 + inP.E0 + inP.sup) - E0n - P0n;
    const double sigma = std::sqrt(inELossErr2);
    const double d = 0.5 * (EB(E0 - sigma) - EB(E0 + sigma));
    auto err4 = [](double Vin, double Vout, double e4) {
        if (Vin == 0)
            return 0.0;
        const double q = Vout / Vin;
        return q * q * e4;
    };
    S.StraggErr4 = err4(inS.Variance(), S.Variance(), inS.StraggErr4);
    P.StraggErr4 = err4(inP.Variance(), P.Variance(), inP.StraggErr4);
    Ion.ELossErr2 = d * d;
    NormaliseWidths(S);
    NormaliseWidths(P);
    Ion.EInitial = S.Mean();
}
