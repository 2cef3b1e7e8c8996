/*
 * Holds one shared TMSData, made by InitMSData and freed by DoneMSData, whose functions are
 * closed-form fits in the reduced thickness Tau. Nu, DeltaPhi and m return fixed end values at
 * very small Tau, and Nu and DeltaPhi also at very large Tau. Tau inverts DeltaPhi numerically,
 * and DeltaEpsilon and ScalingFactor use Nu's shape parameter.
 */
#include "physics/msdata.h"

#include <cmath>

TMSData* MSData = nullptr;

TMSData::TMSData() : a1(0.6292), a2(0.27958), a3(0.55575), a4(1.20229), a5(0.03047), a1a2(0.6292 / 0.27958) {}

double TMSData::Nu(double Tau) const
{
    if (Tau < 1e-6)
        return 0.5466;
    if (Tau > 2000.0)
        return 1.745;
    return 1.0 / (a4 - a1 * std::tanh(a2 * std::log(Tau) + a3));
}

double TMSData::DeltaPhi(double Tau) const
{
    if (Tau <= 1e-6)
        return 0.0;
    const double lt = std::log(Tau);
    if (Tau > 2000.0)
        return std::exp(0.573 * lt + 0.329);
    return std::exp(-a1a2 * std::log(std::cosh(a2 * lt + a3)) + a4 * lt + a5);
}

double TMSData::m(double Tau) const
{
    if (Tau <= 1e-6)
        return 4.500535537125;
    const double lt = std::log(Tau);
    return 0.05754 * lt * lt + 0.62037 * lt + 2.0887;
}

// Finds a decade bracket by stepping t from 10 by factors of 10, then doubles hi until
// DeltaPhi(hi) reaches dPhi, then bisects until the relative width falls below 1e-4 (at most 200
// steps). The search relies on DeltaPhi rising with Tau.
double TMSData::Tau(double dPhi) const
{
    if (dPhi < 1e-8)
        return 0.0;
    double t = 10.0;
    if (DeltaPhi(t) > dPhi) {
        while (dPhi < DeltaPhi(t) && t > 1e-300)
            t /= 10.0;
    } else {
        while (DeltaPhi(t) <= dPhi && t < 1e300)
            t *= 10.0;
        t /= 10.0;
    }
    double lo = t;
    double hi = 2.0 * lo;
    while (DeltaPhi(hi) < dPhi && hi < 1e300) {
        lo = hi;
        hi = 2.0 * lo;
    }
    double mid = 0.5 * (lo + hi);
    for (int guard = 0; guard < 200; ++guard) {
        mid = 0.5 * (lo + hi);
        if (dPhi >= DeltaPhi(mid))
            lo = mid;
        else
            hi = mid;
        if ((hi - lo) / mid < 1e-4)
            break;
    }
    return mid;
}

double TMSData::DeltaEpsilon(double DeltaPhi, double Tau) const
{
    const double nu = Nu(Tau);
    return DeltaPhi / std::pow(nu + 1.0, 1.0 / nu);
}

// Combines two widths in the nu-norm; for example, nu = 2 with widths 3 and 4 gives 5.
double TMSData::AddPhi(double Phi1, double Phi2, double nu) const
{
    return std::pow(std::pow(Phi1, nu) + std::pow(Phi2, nu), 1.0 / nu);
}

// A near-zero a gives DeltaEpsilon's scaling of b, and a near-zero b gives a. Otherwise, with nu =
// 1 and a = b = 1, r = 1 and p = 4, so the result is (4 - 1) / 2 = 1.5.
double TMSData::ScalingFactor(double a, double b, double nu) const
{
    if (std::fabs(a) < 1e-6)
        return b / std::pow(nu + 1.0, 1.0 / nu);
    if (std::fabs(b) < 1e-6)
        return a;
    const double r = b / a;
    const double p = std::pow(std::fabs(r + 1.0), nu + 1.0);
    if (r < -1.0)
        return a * std::pow(std::fabs((p + 1.0) / (r * (nu + 1.0))), 1.0 / nu);
    return a * std::pow(std::fabs((p - 1.0) / (r * (nu + 1.0))), 1.0 / nu);
}

// Frees any earlier instance first, so that calling it again does not leak.
void InitMSData()
{
    delete MSData;
    MSData = new TMSData();
}

void DoneMSData()
{
    delete MSData;
    MSData = nullptr;
}
