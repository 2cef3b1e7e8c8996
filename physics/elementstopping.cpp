// Stopping, straggling and multiple-scattering units of an element.

#include "physics/calc.h"
#include "physics/element.h"
#include "physics/msdata.h"
#include "physics/stopdata.h"

#include "foundation/numerics.h"
#include "foundation/units.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Powers of the projectile's atomic number used by the effective charges,
// tabulated once for Z 0..100.
struct ZPowers {
    // Each array is indexed by atomic number. Every caller gives PowZ the same exponent the table
    // was filled with, so a table lookup and the pow fallback agree.
    std::array<double, 101> p23{}, p13{}, p067{}, p033{}, p023{}, p15{}, p43{}, p0666667{}, sqrtz{};
    ZPowers()
    {
        for (int z = 0; z <= 100; ++z) {
            p15[z] = std::pow(double(z), 1.5);
            p43[z] = std::pow(double(z), 1.3333333333333);
            p0666667[z] = std::pow(double(z), 0.6666667);
            sqrtz[z] = std::sqrt(double(z));
            p23[z] = std::pow(double(z), 0.6666666666666);
            p13[z] = std::pow(double(z), 0.3333333333333);
            p067[z] = std::pow(double(z), 0.6667);
            p033[z] = std::pow(double(z), 0.33333);
            p023[z] = std::pow(double(z), 0.23);
        }
    }
};

// The table is built on the first call. C++ runs the constructor of a function-local static only
// once, even when several threads reach it at the same time.
const ZPowers& Pow()
{
    static const ZPowers p;
    return p;
}

inline double PowZ(const std::array<double, 101>& t, int z, double e)
{
    // Values outside 0..100 are computed with pow every time. For example, z = 120 never reads the
    // table.
    return (z >= 0 && z <= 100) ? t[z] : std::pow(double(z), e);
}

// Reduced universal nuclear stopping.
double ReducedSn(double x)
{
    // The two branches do not meet at 30. There the lower branch gives about 0.0572 and the upper
    // branch ln30/60 ≈ 0.0567, and SmoothReducedSn covers this step with SnJunction.
    if (x <= 30.0)
        return std::log(1.0 + 1.1383 * x) / (2.0 * (x + 0.01321 * std::pow(x, 0.21226) + 0.19593 * std::sqrt(x)));
    return std::log(x) / (2.0 * x);
}

// Cubic through the junction of both branches at x = 30, between 27 and 33.
struct SnJunction {
    double x[3] = {27.0, 30.0, 33.0};
    double y[3];
    double y2[3] = {};
    SnJunction()
    {
        y[0] = ReducedSn(27.0);
        // The middle point is the average of the two sides of the step, so the cubic goes halfway
        // through it.
        y[1] = 0.5 * (ReducedSn(30.0 - 1e-6) + ReducedSn(30.0 + 1e-6));
        y[2] = ReducedSn(33.0);
        // End slopes are taken by central differences 0.1 wide, so the cubic joins each branch
        // with a matching slope at 27 and at 33.
        const double yp1 = (ReducedSn(27.05) - ReducedSn(26.95)) / 0.1;
        const double ypn = (ReducedSn(33.05) - ReducedSn(32.95)) / 0.1;
        Simmath::SplinePreset(x, y, yp1, ypn, y2);
    }
};

double SmoothReducedSn(double eps)
{
    // Outside the window 27..33 the raw formula is used. Inside it, the spline replaces both
    // branches.
    if (eps <= 27.0 || eps >= 33.0)
        return ReducedSn(eps);
    // The spline is built on the first call that lands in the window.
    static const SnJunction j;
    return Simmath::SplineInterpolate(j.x, j.y, j.y2, eps);
}

// Fractional effective charge of helium over log10 of the energy per mass.
constexpr double QHeX[25] = {-1.0,
                             -0.000464943884998182,
                             0.269022334729234,
                             0.522157217406418,
                             0.733325688107994,
                             0.944625768345558,
                             1.16435285578444,
                             1.38201704257487,
                             1.56584781867352,
                             1.76117581315573,
                             1.90417436828416,
                             2.03221570329798,
                             2.15472820744016,
                             2.3023309286844,
                             2.42357351973274,
                             2.53554727917667,
                             2.66388929862266,
                             2.77771673860963,
                             2.9258790893015,
                             3.09881671704894,
                             3.24184520431478,
                             3.42439155441028,
                             3.60014487926452,
                             3.78675851840265,
                             4.0};
// The values are paired by index with QHeX. From index 20 on they stay at 1.0, so the curve is
// already flat before QeffHe's cut at 4.
constexpr double QHeY[25] = {0.244948974278318,
                             0.497091540865463,
                             0.553443764080868,
                             0.604979338490167,
                             0.645058136914806,
                             0.678896162899747,
                             0.707389567353096,
                             0.731505297315064,
                             0.751265598839718,
                             0.777045687202496,
                             0.802745289615579,
                             0.831203946092654,
                             0.864233764672499,
                             0.90598013223249,
                             0.93893556754444,
                             0.961821189203066,
                             0.981784090317214,
                             0.99267315869827,
                             0.998398717947895,
                             0.999949998749938,
                             1.0,
                             1.0,
                             1.0,
                             1.0,
                             1.0};

constexpr double SpeedOfLight2 = 8.98758e16;

} // namespace

// Exposed so that callers outside this file get the smoothed curve and not the raw branches with
// the step.
double UniversalReducedNuclearStopping(double eps) { return SmoothReducedSn(eps); }

// ---------------------------------------------------------------------------
// Stopping
// ---------------------------------------------------------------------------

const TStopData* TElement::FindStopData(int32_t Z1, double M1, int32_t StoppingModel,
                                        int32_t NuclearStoppingModel) const
{
    // Successive calls mostly ask for the same projectile: try the last hit
    // first, and without rounding masses when it was read for this very mass
    // and these very models.
    const int last = lastStop_.load(std::memory_order_relaxed);
    // StopData is read at indices 1..NumStops, and index 0 is never used here. lastStop_ is only a
    // hint, so a stale value written by another thread just leads to the slower searches below.
    if (last >= 1 && last <= NumStops) {
        const TStopData* s = StopData[last];
        // An exact mass match skips RoundMass. This is the common case when the same projectile is
        // asked for again and again.
        if (s && s->Z1 == Z1 && s->M1 == M1 && s->ElectronicStoppingModel == StoppingModel &&
            s->NuclearStoppingModel == NuclearStoppingModel)
            return s;
    }
    const int m = RoundMass(M1);
    if (last >= 1 && last <= NumStops) {
        const TStopData* s = StopData[last];
        if (s && s->Matches(Z1, m, StoppingModel, NuclearStoppingModel))
            return s;
    }
    // This is a linear scan, so if several entries match, the one with the lowest index is
    // returned and remembered.
    for (int i = 1; i <= NumStops; ++i) {
        const TStopData* s = StopData[i];
        if (s && s->Matches(Z1, m, StoppingModel, NuclearStoppingModel)) {
            lastStop_.store(i, std::memory_order_relaxed);
            return s;
        }
    }
    // Callers in this file treat a missing entry as zero stopping.
    return nullptr;
}

double TElement::Stopping(int32_t Z1, double M1, double E0, int32_t StoppingModel, int32_t NuclearStoppingModel,
                          bool HighEStopping) const
{
    // A non-positive energy, charge or mass returns 0 without searching for data.
    if (E0 <= 0 || Z1 <= 0 || M1 <= 0)
        return 0.0;
    const TStopData* s = FindStopData(Z1, M1, StoppingModel, NuclearStoppingModel);
    if (!s)
        return 0.0;
    switch (StoppingModel) {
    case ElStopAndersenZiegler: {
        double se;
        // Hydrogen is looked up by energy per mass. Helium is scaled to the mass of He-4 at the
        // same velocity: for example, He-3 with M1 = 3.016 at 3000 gives 3000 × 4.0026 / 3.016 ≈
        // 3981.
        if (Z1 == 1)
            se = Stopping_H_AZ(*s, E0 / M1, HighEStopping);
        else if (Z1 == 2)
            se = Stopping_He_AZ(*s, E0 * (ListOfElements ? ListOfElements->MHe4() : 4.0026032497) / M1, M1);
        else
            se = Stopping_HI_AZ(*s, E0, M1, HighEStopping);
        // Nuclear stopping is added only in the Andersen-Ziegler branch. The tabulated models
        // below return their table value unchanged.
        if (NuclearStoppingModel == NuclStopUniversal)
            se += Stopping_Nuclear(E0, Z1, M1);
        return se;
    }
    case ElStopZieglerBiersack:
    case ElStopKKK:
    case ElStopUserTable:
    case ElStopSRIM: return Stopping_All_XY(*s, E0);
    default: return 0.0;
    }
}

double TElement::Stopping_Nuclear(double E0, double Z0, double M0) const
{
    if (E0 <= 0 || Z0 <= 0 || Z <= 0)
        return 0.0;
    const int z0 = static_cast<int>(Z0);
    // The table is used only for a whole-number Z0. A charge such as 2.5 goes to pow.
    const double z0p = (z0 == Z0) ? PowZ(Pow().p023, z0, 0.23) : std::pow(Z0, 0.23);
    const double zz = z0p + PowZ(Pow().p023, Z, 0.23);
    // The reduced energy and the stopping returned both use the same screening sum zz and mass
    // ratio. So the smoothed universal curve is evaluated and scaled back with one consistent set
    // of factors.
    const double eps = 32.53 * M * E0 / (Z0 * Z * (M0 + M) * zz);
    const double sn = SmoothReducedSn(eps);
    return 0.008462 * Z0 * Z * M0 * sn / ((M0 + M) * zz);
}

double TElement::Stopping_H_AZ(const TStopData& SData, double E, bool HighEStopping) const
{
    const auto& A = SData.A_AZ;
    double S;
    if (E <= 0)
        return 0.0;
    // There are three regions. Up to 10, stopping goes as sqrt(E). Above that, the low and high
    // forms are mixed. The logarithmic form with the polynomial L is used only at 1000 and above
    // when HighEStopping is set. The coefficients are read from A[1] onward.
    if (E <= 10.0) {
        S = A[1] * std::sqrt(E);
    } else if (E < 1000.0 || !HighEStopping) {
        const double slow = A[2] * std::pow(E, 0.45);
        const double shigh = (A[3] / E) * std::log(1.0 + A[4] / E + A[5] * E);
        // This is a harmonic mix, so the smaller part dominates. For example, slow = 2 and shigh =
        // 6 give 1/(0.5 + 0.167) = 1.5.
        S = 1.0 / (1.0 / slow + 1.0 / shigh);
    } else {
        const double b2 = E * 1.92966e11 / SpeedOfLight2;
        const double l = std::log(E);
        const double L = A[8] + l * (A[9] + l * (A[10] + l * (A[11] + l * A[12])));
        S = (A[6] / b2) * (std::log(A[7] * b2 / (1.0 - b2)) - b2 - L);
    }
    // The 0.001 scale is applied in all three regions.
    return S * 0.001;
}

double TElement::Stopping_He_AZ(const TStopData& SData, double E0, double /*M0*/) const
{
    if (E0 <= 0)
        return 0.0;
    const auto& A = SData.A_AZ;
    // The low part takes E0 as given, while the high part uses E0 divided by Units::KeVPerMeV.
    // They are then mixed harmonically, as for hydrogen.
    const double slow = A[1] * std::pow(E0, A[2]);
    const double e = E0 / Units::KeVPerMeV;
    const double shigh = (A[3] / e) * std::log(1.0 + A[4] / e + A[5] * e);
    return 0.001 / (1.0 / slow + 1.0 / shigh);
}

double TElement::Stopping_HI_AZ(const TStopData& SData, double E0, double M0, bool HighEStopping) const
{
    const double e = (E0 * 1.007825 / M0) / 1.007825;
    const int z1 = SData.Z1;
    // The heavy-ion charge and the effective-charge fraction come from SData.Z1, not from the
    // caller's Z1. The result is hydrogen stopping times (Z1·g)², so for example Z1 = 6 and g =
    // 0.5 give a factor of 9.
    const double g = Qeff(z1, e);
    const double sh = Stopping_H_AZ(SData, e, HighEStopping);
    const double zg = z1 * g;
    return zg * zg * sh;
}

double TElement::Qeff(int32_t Z1, double E) const
{
    if (Z1 <= 0)
        return 0.0;
    // A negative energy is treated as 0, which makes u 0.
    if (E < 0)
        E = 0;
    const double u = std::sqrt(E * 192970672919.13736);
    const double vF = FermiVelocity();
    double vr;
    if (vF <= 0)
        vr = u;
    else if (u >= vF)
        vr = u * (1.0 + 0.2 * (vF / u) * (vF / u));
    else {
        const double r2 = (u / vF) * (u / vF);
        vr = 0.75 * vF * (1.0 + 0.6666666666666 * r2 - 0.06666666666667 * r2 * r2);
    }
    const double y = vr / (PowZ(Pow().p23, Z1, 0.6666666666666) * 2187700.0);
    const double y03 = std::pow(y, 0.3);
    const double q = 1.0 - std::exp(0.803 * y03 - 1.3167 * y03 * y03 - 0.38157 * y - 0.008983 * y * y);
    // With no Fermi velocity the screening term is skipped, and q is returned as it is.
    if (vF <= 0)
        return q;
    // LambdaCorr is optional. Without it the screening length is not corrected.
    const double lcorr = LambdaCorr ? LambdaCorr->Factor(Z1) : 1.0;
    const double lambda = 0.25 * 1.05835442184e-10 * std::pow(1.0 - q, 0.666666666666) /
                          (PowZ(Pow().p13, Z1, 0.3333333333333) * (1.0 - (1.0 - q) * 0.1428571428571)) * lcorr;
    const double t = 2.0 * lambda * vF / 0.00011576809843296841;
    const double w = 2187700.0 / vF;
    // The part of the charge not counted in q adds a logarithmic term, which grows with lambda·vF.
    return q + (1.0 - q) * 0.5 * w * w * std::log(1.0 + t * t);
}

double TElement::FermiVelocity() const
{
    // Not kept between calls: threads calculating one spectrum together ask
    // the same element.
    const double n = ARho() * 1e6; // atoms per m3
    // The value is the cube root of n·Z times a constant, so doubling the density raises it by
    // 2^(1/3) ≈ 1.26.
    return std::cbrt(n * Z * 29.608813203268078) * 0.00011576417005068284;
}

double TElement::QeffHe(double E0) const
{
    if (E0 <= 0)
        return 0.0;
    const double x = std::log10(E0);
    // Above log10 E0 = 4 the charge is taken as full. Below that, it is interpolated in QHeX/QHeY.
    if (x > 4.0)
        return 1.0;
    return Simmath::ArrayInterpolate(QHeX, QHeY, x);
}

double TElement::Stopping_ZB(const TStopData& SData, double E0) const
{
    if (SData.Z1 <= 0 || SData.M1 <= 0)
        return 0.0;
    // The model is chosen by the data's own Z1, using the energy per mass.
    const double e = E0 / SData.M1;
    if (SData.Z1 == 1)
        return Stopping_H_ZB(SData, e);
    if (SData.Z1 == 2)
        return Stopping_He_ZB(SData, e);
    return Stopping_HI_ZB(SData, e);
}

double TElement::Stopping_H_ZB(const TStopData& SData, double E) const
{
    if (E <= 0)
        return 0.0;
    const auto& A = SData.A_ZB;
    double S;
    // Above 10000, a series in x = ln E / E is used.
    if (E > 10000.0) {
        const double x = std::log(E) / E;
        S = A[9] + A[10] * x + A[11] * x * x + A[12] / x;
    } else {
        // Below 10, the value is computed at 10 and scaled by (E/10)^p, with p = 0.35 for Z2 ≤ 6
        // and 0.45 otherwise. For example, E = 2.5 with Z2 = 14 gives 0.25^0.45 ≈ 0.536.
        const double ee = std::max(E, 10.0);
        const double slow = A[1] * std::pow(ee, A[2]) + A[3] * std::pow(ee, A[4]);
        const double shigh = (A[5] / std::pow(ee, A[6])) * std::log(A[7] / ee + A[8] * ee);
        S = slow * shigh / (slow + shigh);
        if (E < 10.0)
            S *= std::pow(E / 10.0, SData.Z2 <= 6 ? 0.35 : 0.45);
    }
    return S * 0.001;
}

double TElement::Stopping_He_ZB(const TStopData& SData, double E) const
{
    if (E <= 0)
        return 0.0;
    // Below 1 the value is computed at 1 and scaled by sqrt(E). For example, E = 0.25 gives half
    // of the value at 1.
    const double he = std::max(E, 1.0);
    const double B = std::log(he);
    double A = 0.2865 + B * (0.1266 + B * (-0.001429 + B * (0.02402 + B * (-0.01135 + B * 0.001475))));
    // The cap stops the series from growing without limit at large ln E. At 30, exp(-A) is already
    // negligible.
    A = std::min(A, 30.0);
    const double d = 7.6 - B;
    // f is a Gaussian bump centred at ln E = 7.6, and its height grows with the target Z2.
    const double f = 1.0 + (0.007 + 0.00005 * SData.Z2) * std::exp(-d * d);
    const double g = (1.0 - std::exp(-A)) * f * f;
    double S = 4.0 * g * Stopping_H_ZB(SData, he);
    if (E < 1.0)
        S *= std::sqrt(E);
    return S;
}

double TElement::Stopping_HI_ZB(const TStopData& SData, double E) const
{
    if (E <= 0)
        return 0.0;
    const int z1 = SData.Z1;
    const int z2 = SData.Z2;
    const double vF = SData.vFermi;
    // Without the data's Fermi velocity there is no relative velocity, so the result is 0.
    if (z1 <= 0 || vF <= 0)
        return 0.0;
    const double v = std::sqrt(E / 25.0) / vF;
    double vr;
    // This is the same two-part averaging as in Qeff, written with v as a ratio. Both forms give
    // 1.2·vF at v = 1.
    if (v < 1.0)
        vr = 0.75 * vF * (1.0 + 0.6666666666666666 * v * v - 0.06666666666666667 * v * v * v * v);
    else
        vr = v * vF * (1.0 + 1.0 / (5.0 * v * v));
    const double z23 = PowZ(Pow().p067, z1, 0.6667);
    const double ymin = std::max(0.13, 1.0 / z23);
    double yr = vr / z23;
    // highVelocity is recorded before yr is raised to its floor. It decides later whether the
    // power-law extrapolation is used.
    const bool highVelocity = yr > ymin;
    yr = std::max(yr, ymin);
    const double y03 = std::pow(yr, 0.3);
    // Capping the exponent at 50 and clamping q to 0..1 keep q within range.
    const double a = std::min(-0.803 * y03 + 1.3167 * y03 * y03 + 0.38157 * yr + 0.008983 * yr * yr, 50.0);
    const double q = std::clamp(1.0 - std::exp(-a), 0.0, 1.0);
    const double lambda = SData.IonLambda->Interpolate(q) / PowZ(Pow().p033, z1, 0.33333);
    const double t = 4.0 * lambda * vF / 1.919;
    const double zeta0 = q + (1.0 - q) / (2.0 * vF * vF) * std::log(1.0 + t * t);
    const double d = 7.6 - std::max(std::log(E), 0.0);
    // This bump is also centred at ln E = 7.6. It is divided by Z1², so it matters most for light
    // ions.
    const double zeta = zeta0 * (1.0 + (0.08 + 0.0015 * z2) / (double(z1) * z1) * std::exp(-d * d));
    const double zz = zeta * z1;
    // Above the floor, the result is scaled proton stopping with a correction read at E, capped at
    // 9999 for the table.
    if (highVelocity)
        return zz * zz * Stopping_H_ZB(SData, E) * SData.vFermiCorr->Interpolate(std::min(E, 9999.0));
    const double vrmin = std::max(1.0, 0.13 * z23);
    // vmin is the velocity at which the reduced velocity reaches the floor. The square-root
    // argument is clamped at 0. The stopping at emin is then extended down as the power law
    // (E/emin)^p.
    const double vmin = 0.5 * (vrmin + std::sqrt(std::max(vrmin * vrmin - 0.8 * vF * vF, 0.0)));
    const double emin = 25.0 * vmin * vmin;
    const double shmin = Stopping_H_ZB(SData, emin) * SData.vFermiCorr->Interpolate(std::min(emin, 9999.0));
    double p = (z1 == 3) ? 0.55 : 0.47;
    // The later tests override the charge-based exponent: 0.375 for any Z2 below 7, and for Z1
    // below 18 in targets with Z2 14 or 32.
    if (z2 < 7)
        p = 0.375;
    if (z1 < 18 && (z2 == 14 || z2 == 32))
        p = 0.375;
    return shmin * zz * zz * std::pow(E / emin, p);
}

double TElement::Stopping_H_He_KKKNS(const TStopData& SData, double E0, double M0) const
{
    // Pairs with no coefficients, and non-positive energy or mass, give 0.
    if (KKKNS_Pair(SData.Z1, SData.Z2) == 0 || E0 <= 0 || M0 <= 0)
        return 0.0;
    const TKKKNS_Data& k = SData.KKKNS_Data;
    const double e = 0.001 * E0 / M0;
    // Adding Euler's number makes the logarithm equal 1 at e = 0, so it never turns negative.
    return 0.001 * std::pow(e, k.s) * std::log(k.b * e + 2.718281828459) /
           (k.a0 + k.a1 * std::sqrt(e) + k.a2 * e + k.a3 * std::pow(e, 1.0 + k.s));
}

double TElement::Stopping_All_XY(const TStopData& SData, double E0) const { return SData.InterpolateXY(E0); }

double TElement::Stopping_n(const TStopData& /*SData*/, double /*E0*/) const { return 0.0; }

// ---------------------------------------------------------------------------
// Straggling
// ---------------------------------------------------------------------------

double TElement::Straggling(int32_t Z1, double M1, double E0, int32_t StragglingModel) const
{
    // An unknown model gives 0.
    switch (StragglingModel) {
    case ElStraggBohr: return Straggling_Bohr(Z1);
    case ElStraggChu: return Straggling_Chu(Z1, M1, E0);
    case ElStraggYang: return Straggling_Yang(Z1, M1, E0);
    default: return 0.0;
    }
}

// This does not depend on energy. For example, Z1 = 2 in Z = 14 gives 4 × 14 × 2.605e-4 ≈ 0.0146.
double TElement::Straggling_Bohr(int32_t Z1) const { return double(Z1) * Z1 * 2.605e-4 * Z; }

double TElement::Straggling_Chu(int32_t Z1, double M1, double E0) const
{
    if (M1 <= 0)
        return 0.0;
    return Straggling_Bohr(Z1) * Factor_Chu(E0 / M1);
}

double TElement::Factor_Chu(double E) const
{
    // Without data the factor is 1, and Chu reduces to Bohr.
    if (!StraggData)
        return 1.0;
    const auto& ev = StraggData->EValue;
    const auto& cf = StraggData->ChuFactor;
    // EValue runs downward from index 1 to 14. Energies outside that span keep the end factors.
    if (E >= ev[1])
        return cf[1];
    if (E <= ev[14])
        return cf[14];
    const int lo = TStraggData::Interval(ev.data(), E);
    return Simmath::Interpolate(ev[lo], cf[lo], ev[lo + 1], cf[lo + 1], E);
}

double TElement::Straggling_Yang(int32_t Z1, double M1, double E0) const
{
    // Energies below 1e-6 give 0 straggling, which avoids the divisions by near-zero values below.
    if (E0 < 1e-6 || M1 <= 0)
        return 0.0;
    const double e = E0 / M1;
    const double ep = 0.001 * e;
    double gamma = 1.0, delta = 0.0;
    // Protons add only the correlation term delta, with gamma left at 1. For Z1 ≤ 0, both stay
    // neutral.
    if (Z1 == 1) {
        const double chi = 2.522 * (1.0 - std::exp(-1.04 * ep));
        const double d = ep - 0.6941;
        delta = 0.1955 * chi / (d * d + chi * chi);
    } else if (Z1 > 1) {
        const double eps = ep / (PowZ(Pow().p15, Z1, 1.5) * PowZ(Pow().sqrtz, Z, 0.5));
        const double chi = 0.3931 * (1.0 - std::exp(-3.812 * eps));
        const double d = eps - 0.03458;
        delta = 0.01273 * (PowZ(Pow().p43, Z1, 1.3333333333333) / PowZ(Pow().p13, Z, 0.3333333333333)) * chi /
                (d * d + chi * chi);
        // Helium takes its effective charge from the table. Other ions use Qeff at the same energy
        // per mass.
        gamma = (Z1 == 2) ? QeffHe(e) : Qeff(Z1, e);
    }
    // Without Yang data the Chu-like factor is 1.
    const double H = StraggDataYang ? StraggDataYang->Straggling_Chu(Z, e) : 1.0;
    return Straggling_Bohr(Z1) * (gamma * gamma * H + delta);
}

// ---------------------------------------------------------------------------
// Multiple scattering units
// ---------------------------------------------------------------------------

double TElement::ScreeningRadius_LS(int32_t Z0) const
{
    // The radius shrinks as the sum of both Z^(2/3) grows.
    return 4.6850175191591284e-9 / std::sqrt(PowZ(Pow().p0666667, Z0, 0.6666667) + PowZ(Pow().p0666667, Z, 0.6666667));
}

double TElement::Mu(int32_t Z0, double E0) const
{
    // The reduced energy is proportional to E0 and to the screening radius, and inversely
    // proportional to Z0·Z.
    return E0 * ScreeningRadius_LS(Z0) / (2.0 * Z0 * Z * 1.4399643437142792e-10);
}

double TElement::DToTau(int32_t Z0, double D) const
{
    const double a = ScreeningRadius_LS(Z0);
    // DToTau and TauToD are exact inverses for the same Z0.
    return a * a * 3141592653589793.0 * D;
}

double TElement::TauToD(int32_t Z0, double Tau) const
{
    const double a = ScreeningRadius_LS(Z0);
    return Tau / (a * a * 3141592653589793.0);
}

double TElement::PhiToPhiRed(int32_t Z0, double E0, double Phi) const { return Phi * Mu(Z0, E0); }

double TElement::PhiRedToPhi(int32_t Z0, double E0, double PhiRed) const { return PhiRed / Mu(Z0, E0); }

double TElement::MS_DeltaPhi(int32_t Z0, double E0, double D) const
{
    // The thickness is converted to reduced thickness, the reduced angular width is read from
    // MSData, and that width is converted back to an angle at E0.
    return PhiRedToPhi(Z0, E0, MSData->DeltaPhi(DToTau(Z0, D)));
}
