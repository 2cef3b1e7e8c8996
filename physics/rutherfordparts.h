#pragma once
// Parts of the Rutherford cross sections shared by the routines of one energy
// and the averages over an energy distribution, and the test of a recoil data
// set (TIsotope's own files only).
// Energies keV, angles radians, cross sections mb/sr.

#include "physics/isotope.h"

#include <cmath>
#include <numbers>

namespace Uisotope {

// A data set of recoils (ERD), Rutherford or tabulated.
inline bool IsRecoil(int32_t Typ) { return Typ == CrSecTypERDRutherford || Typ == CrSecTypERDData; }

inline double Pow4(double x)
{
    const double x2 = x * x;
    return x2 * x2;
}

inline double AndersenV1(int32_t Z1, int32_t Z2)
{
    return AndersenCoeff * Z1 * Z2 *
           std::sqrt(std::pow(static_cast<double>(Z1), TwoThirds) + std::pow(static_cast<double>(Z2), TwoThirds));
}

// Andersen's correction factor for V1/E_CM = u.
inline double AndersenFactor(double u, double invSinHalf)
{
    const double a = 1 + 0.5 * u;
    const double b = 0.5 * u * invSinHalf;
    const double d = 1 + u + b * b;
    return a * a / (d * d);
}

// Angle part of first- or second-solution backscattering.
inline void FillBackscatterCache(TRBSCache& k, int32_t Z1, double M1, double Theta, double M2, bool second,
                                 bool andersen, int32_t Z2)
{
    const double x = M1 / M2;
    k.Z1 = Z1;
    k.M1 = M1;
    k.Theta = Theta;
    k.sinTheta = std::sin(Theta);
    k.cosTheta = std::cos(Theta);
    const double s = x * k.sinTheta;
    const double w = std::sqrt(1 - s * s);
    const double xc = x * k.cosTheta;
    const double t = (1 - (s * s - xc * xc)) / w;
    if (!second) {
        k.G = 2 * xc + t;
        k.Theta_CM = Theta + std::asin(s);
    } else {
        k.G = std::fabs(2 * xc - t);
        k.Theta_CM = Theta - std::asin(s) + std::numbers::pi;
    }
    k.sinTheta_CM2 = 1 / std::sin(0.5 * k.Theta_CM);
    if (andersen)
        k.V1LJ = AndersenV1(Z1, Z2);
}

inline double CMRutherford(int32_t Z1, int32_t Z2, double ECM, double invSinHalf)
{
    const double zz = static_cast<double>(Z1 * Z2) / ECM;
    return zz * zz * RutherfordConst * Pow4(invSinHalf);
}

} // namespace Uisotope
