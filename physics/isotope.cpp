/*
 * Implements an isotope's identity, the binding of its cross-section data sets and its Rutherford
 * cross sections. Z and M are written only through Set_Z, Set_M and SetZAndM, which clear the
 * angle caches, because every cached value also depends on the target's Z and M. Init rebuilds the
 * bound references from a TListOfCrSecs, and the two Add routines append a Rutherford entry to
 * that list and then rebind. Each Rutherford routine returns 0 outside its energy, angle or
 * kinematic limits. Otherwise it fills its own cache slot on a key miss and evaluates from the
 * cached angle part.
 */
#include "physics/isotope.h"
#include "physics/rutherfordparts.h"

#include "foundation/globals.h"

#include <cmath>
#include <numbers>

using namespace Uisotope;

TIsotope::TIsotope()
{
    // Reset leaves the caches alone, so the constructor clears them explicitly.
    ResetCaches();
    Reset();
}

void TIsotope::Reset()
{
    F_Z = -1;
    F_M = 0;
    c = 0;
    NumCrSecs = 0;
}

void TIsotope::SetEqual(const TIsotope& Isotope)
{
    // Copying onto itself returns at once and keeps its caches.
    if (&Isotope == this)
        return;
    // Going through SetZAndM clears this object's caches, which hold values for the old Z and M;
    // the caches themselves are not copied.
    SetZAndM(Isotope.F_Z, Isotope.F_M);
    c = Isotope.c;
    NumCrSecs = Isotope.NumCrSecs;
    // Only the pointers are copied; the data sets stay owned by their list.
    CrSecData = Isotope.CrSecData;
}

void TIsotope::ResetCaches()
{
    for (auto& cache : RBSCache)
        cache.Reset();
}

void TIsotope::Set_Z(int32_t Value)
{
    F_Z = Value;
    ResetCaches();
}

void TIsotope::Set_M(double Value)
{
    F_M = Value;
    ResetCaches();
}

void TIsotope::SetZAndM(int32_t Z0, double M0)
{
    F_Z = Z0;
    F_M = M0;
    ResetCaches();
}

void TIsotope::Init(const TListOfCrSecs& ListOfCrSecs)
{
    NumCrSecs = 0;
    // Binding starts empty; slot 0 stays nullptr because entries are numbered from 1, as in the
    // list.
    CrSecData.fill(nullptr);
    bool refused = false;
    for (int32_t i = 1; i <= ListOfCrSecs.NumberOfCrSecs; ++i) {
        TCrSecData* d = ListOfCrSecs.CrSecData[i].get();
        if (!ListOfCrSecs.Choose[i] || d->ZAA != F_Z)
            continue;
        // A data set for a single isotope binds only when SameRoundedMass accepts the two masses;
        // AllIsotopes sets bind to every isotope of the element.
        if (!d->AllIsotopes && !SameRoundedMass(F_M, d->MAA))
            continue;
        // Matching entries beyond MaxCrSecsPerIsotope are skipped, and only a flag is set, so one
        // message appears after the loop instead of one per entry.
        if (NumCrSecs >= MaxCrSecsPerIsotope) {
            refused = true;
            continue;
        }
        CrSecData[++NumCrSecs] = d;
    }
    if (refused && MessageDlgX)
        MessageDlgX->ShowInputError("Cannot use more than 20 cross sections for one isotope: "
                                    "further cross sections are ignored");
}

void TIsotope::AddRBSRutherford(int32_t Z1, double M1, int32_t RBSTyp, TListOfCrSecs& ListOfCrSecs)
{
    ListOfCrSecs.AddRBSRutherford(Z1, M1, F_Z, F_M, RBSTyp);
    // The whole list is rebound, so the new entry is taken up together with all chosen entries
    // before it.
    Init(ListOfCrSecs);
}

void TIsotope::AddERDRutherford(int32_t Z1, double M1, TListOfCrSecs& ListOfCrSecs)
{
    ListOfCrSecs.AddERDRutherford(Z1, M1, F_Z, F_M);
    Init(ListOfCrSecs);
}

// ---------------------------------------------------------------------------
// Rutherford cross sections

double TIsotope::RBSRutherford0(int32_t Z1, double M1, double E, double Theta)
{
    // The cross section grows without bound as E or Theta approach 0, so below 1e-6 keV or about
    // 0.01 degree it is returned as 0.
    if (E < EnergyFloor || Theta < AngleFloor)
        return 0;
    const double M2 = F_M;
    // A projectile at least as heavy as the target cannot scatter beyond asin(M2/M1); for example,
    // with M1 4 and M2 2 the limit is 30 degrees. The factor 0.999999 keeps the edge itself out.
    if (M1 >= M2 && Theta > MaxAngleFactor * std::asin(M2 / M1))
        return 0;
    // RBSRutherford4 also reaches slot 1 through its call to this routine.
    TRBSCache& k = RBSCache[1];
    if (!k.Matches(Z1, M1, Theta))
        FillBackscatterCache(k, Z1, M1, Theta, M2, false, false, F_Z);
    // For example, E 2000 keV, M1 4 and M2 12 give ECM = 2000 * 12 / 16 = 1500 keV.
    const double ECM = E * M2 / (M1 + M2);
    return k.G * CMRutherford(Z1, F_Z, ECM, k.sinTheta_CM2);
}

double TIsotope::RBSRutherford1(int32_t Z1, double M1, double E, double Theta)
{
    if (E < EnergyFloor || Theta < AngleFloor)
        return 0;
    const double M2 = F_M;
    if (M1 >= M2 && Theta > MaxAngleFactor * std::asin(M2 / M1))
        return 0;
    TRBSCache& k = RBSCache[2];
    if (!k.Matches(Z1, M1, Theta))
        FillBackscatterCache(k, Z1, M1, Theta, M2, false, true, F_Z);
    const double ECM = E * M2 / (M1 + M2);
    // The Andersen factor depends on V1LJ/ECM, so only V1LJ and the angle terms are cached and the
    // energy part is computed on every call.
    return AndersenFactor(k.V1LJ / ECM, k.sinTheta_CM2) * k.G * CMRutherford(Z1, F_Z, ECM, k.sinTheta_CM2);
}

double TIsotope::RBSRutherford4(int32_t Z1, double M1, double E, double Theta)
{
    if (E <= 0)
        return 0;
    const double M2 = F_M;
    const double ECM = E * M2 / (M1 + M2);
    // For example, Z1 2 and Z2 14 give 0.04873 * 2 * 14^(4/3) ≈ 3.29 keV, so FL ≈ 0.9967 at ECM
    // 1000 keV. The result falls to 0 once ECM drops to 3.29 keV.
    const double FL = 1 - AndersenCoeff * Z1 * std::pow(static_cast<double>(F_Z), LEcuyerExponent) / ECM;
    if (FL <= 0)
        return 0;
    return FL * RBSRutherford0(Z1, M1, E, Theta);
}

double TIsotope::RBSSecondSolution(int32_t Z1, double M1, double E, double Theta, bool Andersen)
{
    const double M2 = F_M;
    // The second solution exists only when the projectile is strictly heavier and the angle lies
    // below the limit; equal masses give 0.
    if (M1 <= M2 || Theta > MaxAngleFactor * std::asin(M2 / M1))
        return 0;
    const double ECM = E * M2 / (M1 + M2);
    // The negated test also returns 0 for a NaN energy.
    if (!(ECM > 0))
        return 0; // no value at zero energy
    // The two variants use separate slots because they fill them with different flags. A shared
    // slot would match the key and return the other variant's values.
    TRBSCache& k = RBSCache[Andersen ? 3 : 4];
    if (!k.Matches(Z1, M1, Theta))
        FillBackscatterCache(k, Z1, M1, Theta, M2, true, Andersen, F_Z);
    const double s = k.G * CMRutherford(Z1, F_Z, ECM, k.sinTheta_CM2);
    return Andersen ? AndersenFactor(k.V1LJ / ECM, k.sinTheta_CM2) * s : s;
}

double TIsotope::RBSRutherford3(int32_t Z1, double M1, double E, double Theta)
{
    return RBSSecondSolution(Z1, M1, E, Theta, false);
}

double TIsotope::RBSRutherford2(int32_t Z1, double M1, double E, double Theta)
{
    return RBSSecondSolution(Z1, M1, E, Theta, true);
}

double TIsotope::ERDRutherford0(int32_t Z1, double M1, double E, double Theta)
{
    const double M2 = F_M;
    // Near 90 degrees cos Theta tends to 0 and the 1/cos^3 factor diverges, so angles above the
    // cutoff give 0.
    if (E < EnergyFloor || M2 <= 0 || Theta > RecoilCutoff)
        return 0;
    TRBSCache& k = RBSCache[5];
    if (!k.Matches(Z1, M1, Theta)) {
        k.Z1 = Z1;
        k.M1 = M1;
        k.Theta = Theta;
        k.cosTheta = std::cos(Theta);
    }
    // The result is (Z1 Z2 (M1+M2))^2 RecoilConst / ((2 M2 E)^2 cos^3 Theta).
    const double a = static_cast<double>(Z1 * F_Z) * (M1 + M2);
    const double b = 2 * M2 * E;
    const double cs = k.cosTheta;
    return a * a * RecoilConst / (b * b * cs * cs * cs);
}

double TIsotope::ERDRutherford1(int32_t Z1, double M1, double E, double Theta)
{
    const double M2 = F_M;
    const double ECM = E * M2 / (M1 + M2);
    if (!(ECM > 0))
        return 0;
    TRBSCache& k = RBSCache[6];
    if (!k.Matches(Z1, M1, Theta)) {
        k.Z1 = Z1;
        k.M1 = M1;
        k.Theta = Theta;
        k.sinTheta = std::sin(Theta);
        k.cosTheta = std::cos(Theta);
        // A recoil at laboratory angle Theta belongs to the centre-of-mass angle pi - 2 Theta; for
        // example, 30 degrees gives 120 degrees.
        k.Theta_CM = std::numbers::pi - 2 * Theta;
        k.sinTheta_CM2 = 1 / std::sin(0.5 * k.Theta_CM);
        k.G = 4 * k.cosTheta;
        k.V1LJ = AndersenV1(Z1, F_Z);
    }
    // At and beyond 90 degrees no recoil reaches the angle (the centre-of-mass
    // angle would be 0 or negative).
    if (!(k.cosTheta > 0) || !(k.Theta_CM > 0))
        return 0;
    return k.G * CMRutherford(Z1, F_Z, ECM, k.sinTheta_CM2) * AndersenFactor(k.V1LJ / ECM, k.sinTheta_CM2);
}

double TIsotope::RBSRutherfordTesmer(int32_t Z1, double M1, double E, double Theta)
{
    if (E < EnergyFloor || Theta < AngleFloor)
        return 0;
    // Clamping the angle just below pi keeps sin Theta nonzero in the Pow4 denominator.
    if (Theta > 3.1415895)
        Theta = 3.1415895;
    const double M2 = F_M;
    const double st = std::sin(Theta);
    const double arg = M2 * M2 - M1 * M1 * st * st;
    // A non-positive arg means M1 sin Theta reaches M2, beyond the largest angle for a heavier
    // projectile; the negated test also catches NaN.
    if (!(arg > 0))
        return 0; // beyond the largest scattering angle
    const double r = std::sqrt(arg);
    const double zz = static_cast<double>(Z1 * F_Z) / E;
    const double q = r + M2 * std::cos(Theta);
    return zz * zz * TesmerConst * q * q / (M2 * Pow4(st) * r);
}

// This returns 1 for any input, so Rutherford_Integral with it returns Eup - Elow.
double TIsotope::TestRutherford(int32_t, double, double, double) { return 1; }

double TIsotope::Rutherford_Integral(double Elow, double Eup, int32_t Z1, double M1, double Theta, TFunc4 F)
{
    // These are the five-point Gauss-Legendre nodes 0, ±x2 and ±x3 on [-1, 1] with their weights,
    // exact for polynomials up to degree 9. The nodes are mapped to the interval by m and h, so
    // Eup below Elow gives a negative integral.
    constexpr double x2 = 0.53846931, x3 = 0.90617985;
    constexpr double w1 = 0.5688888889, w2 = 0.47862867, w3 = 0.23692689;
    const double m = 0.5 * (Elow + Eup);
    const double h = 0.5 * (Eup - Elow);
    auto f = [&](double e) { return (this->*F)(Z1, M1, e, Theta); };
    return h * (w1 * f(m) + w2 * (f(m + h * x2) + f(m - h * x2)) + w3 * (f(m + h * x3) + f(m - h * x3)));
}
