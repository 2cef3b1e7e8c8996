// Elastic and reaction kinematics of an isotope as target.

#include "physics/isotope.h"

#include <cmath>

using namespace Uisotope;

// The first-solution factor is k^2 with k = (cos Theta + sqrt(b^2 - sin^2 Theta)) / (1 + b) and b
// = M2/M1. For example, M1 4, M2 28 and Theta pi give k = 6/8 and a factor of 0.5625.
double TIsotope::K_Projectile1(double M1, double Theta) const
{
    const double M2 = F_M;
    const double b = M2 / M1;
    // Only a projectile heavier than the target has a largest angle; at it and beyond, the factor
    // is 0.
    if (M1 > M2 && Theta >= MaxAngleFactor * std::asin(b))
        return 0;
    const double st = std::sin(Theta);
    const double k = (std::cos(Theta) + std::sqrt(b * b - st * st)) / (1 + b);
    return k * k;
}

double TIsotope::K_Projectile2(double M1, double Theta) const
{
    const double M2 = F_M;
    const double b = M2 / M1;
    // The second solution, with the minus sign, exists only for M1 > M2 and below the largest
    // angle.
    if (M1 <= M2 || Theta >= MaxAngleFactor * std::asin(b))
        return 0;
    const double st = std::sin(Theta);
    const double k = (std::cos(Theta) - std::sqrt(b * b - st * st)) / (1 + b);
    return k * k;
}

double TIsotope::K_Projectile_Deriv(double M1, double Theta) const
{
    const double M2 = F_M;
    const double st = M1 * std::sin(Theta);
    const double a = M2 * M2 - st * st;
    // Near the largest angle the slope becomes infinite; when a is below 1e-7 it is returned as 0
    // instead.
    const double factor = a < 1e-7 ? 0.0 : -2 * st / std::sqrt(a);
    return factor * K_Projectile1(M1, Theta);
}

double TIsotope::K_Recoil(double M1, double Theta) const
{
    // For example, equal masses at 30 degrees give 1 * cos^2 = 0.75; beyond just above 90 degrees
    // the result is 0.
    if (Theta > RecoilKinematicLimit)
        return 0;
    const double M2 = F_M;
    const double ct = std::cos(Theta);
    return 4 * M1 * M2 / ((M1 + M2) * (M1 + M2)) * ct * ct;
}

double TIsotope::K_Recoil_Deriv(double M1, double Theta) const
{
    if (Theta > RecoilKinematicLimit)
        return 0;
    // The derivative of cos^2 Theta is -2 tan Theta cos^2 Theta, so the slope is K_Recoil times -2
    // tan Theta.
    return -2 * std::tan(Theta) * K_Recoil(M1, Theta);
}

namespace {

// Energy of a reaction product at Theta; light selects the lighter product.
double ProductEnergy(const TCrSecData& D, double E, double Theta, bool light)
{
    if (E < EnergyFloor)
        return 0;
    // The two products are ordered by mass, and light selects m3, the smaller one.
    const double m3 = std::min(D.MB, D.MBB);
    const double m4 = std::max(D.MB, D.MBB);
    const double ET = E + D.Q;
    // A total energy E + Q of about 0 would divide by zero below, so it returns 0.
    if (std::fabs(ET) < EnergyFloor)
        return 0;
    const double K = (D.MA + D.MAA) * (m3 + m4);
    const double st = std::sin(Theta);
    const double ct = std::cos(Theta);
    const double f = 1 + D.MA * D.Q / (D.MAA * ET);
    if (light) {
        const double B = D.MA * m3 * E / (K * ET);
        const double Dd = D.MAA * m4 * f / K;
        const double s = Dd / B - st * st;
        // A negative s means this product cannot reach Theta, so its energy is 0.
        if (s < 0)
            return 0;
        const double r = ct + std::sqrt(s);
        return B * r * r * ET;
    }
    const double A = D.MA * m4 * E / (K * ET);
    const double C = D.MAA * m3 * f / K;
    const double s = C / A - st * st;
    if (s < 0)
        return 0;
    const double r = ct + std::sqrt(s);
    return A * r * r * ET;
}

} // namespace

double TIsotope::E_Light(double E, double Theta, int32_t CrSecNumber) const
{
    // CrSecNumber must be a bound index 1..NumCrSecs; the pointer is dereferenced without a check.
    return ProductEnergy(*CrSecData[CrSecNumber], E, Theta, true);
}

double TIsotope::E_Heavy(double E, double Theta, int32_t CrSecNumber) const
{
    return ProductEnergy(*CrSecData[CrSecNumber], E, Theta, false);
}

double TIsotope::K_NRA_Deriv(double E, double Theta, int32_t CrSecNumber) const
{
    const TCrSecData& D = *CrSecData[CrSecNumber];
    const double sum = D.MA + D.MAA;
    const double d = std::sqrt(D.MA * D.MB * E) / sum;
    const double dc = d * std::cos(Theta);
    const double e = dc * dc + ((sum - D.MB) / sum) * D.Q + ((D.MAA - D.MB) / sum) * E;
    // A negative or zero discriminant gives 0 rather than dividing by f.
    const double f = e < 0 ? 0.0 : std::sqrt(e);
    if (f == 0)
        return 0;
    return -2 * d * std::sin(Theta) * (dc + f) * (dc + f) / f;
}

bool Uisotope::ReactionPossible(const TCrSecData& CrSecData, double Theta)
{
    const double M1 = CrSecData.MA;
    const double M2 = CrSecData.MAA;
    const double A = M2 / M1;
    // Types 0 and 2 use the first elastic solution, 1 and 3 the recoil factor, and 5 the second
    // solution. Types 4, 6 and 7 are always possible, and any other type never is.
    switch (CrSecData.Typ) {
    case 0:
    case 2: {
        if (M1 > M2 && Theta >= MaxAngleFactor * std::asin(A))
            return false;
        const double st = std::sin(Theta);
        const double k = (std::cos(Theta) + std::sqrt(A * A - st * st)) / (1 + A);
        return k * k > 0;
    }
    case 1:
    case 3: {
        const double ct = std::cos(Theta);
        return Theta <= RecoilKinematicLimit && 4 * M1 * M2 / ((M1 + M2) * (M1 + M2)) * ct * ct > 0;
    }
    case 5: {
        if (!(M1 > M2) || !(Theta < MaxAngleFactor * std::asin(A)))
            return false;
        const double st = std::sin(Theta);
        const double k = (std::cos(Theta) - std::sqrt(A * A - st * st)) / (1 + A);
        return k * k > 0;
    }
    case 4:
    case 6:
    case 7: return true;
    default: return false;
    }
}
