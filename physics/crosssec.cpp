// Laboratory differential cross sections of the data sets bound to an isotope.

#include "physics/calc.h"
#include "physics/isotope.h"
#include "physics/rutherfordparts.h"

#include <cmath>

using namespace Uisotope;

TFunc4 TIsotope::RutherfordRoutine(int32_t ScreeningModel, int32_t Typ)
{
    // Rows: screening model 0..4; columns: Typ 0 (first solution), 5 (second), 1 (recoil).
    static constexpr TFunc4 table[5][3] = {
        {&TIsotope::RBSRutherford0, &TIsotope::RBSRutherford3, &TIsotope::ERDRutherford0},
        {&TIsotope::RBSRutherford1, &TIsotope::RBSRutherford2, &TIsotope::ERDRutherford1},
        {&TIsotope::RBSRutherford4, &TIsotope::RBSRutherford2, &TIsotope::ERDRutherford1},
        {&TIsotope::RBSRutherfordUniversal, &TIsotope::RBSRutherford2Universal, &TIsotope::ERDRutherfordUniversal},
        {&TIsotope::TestRutherford, &TIsotope::TestRutherford, &TIsotope::TestRutherford},
    };
    if (ScreeningModel < ScreeningNone || ScreeningModel > ScreeningTestMode)
        return nullptr;
    switch (Typ) {
    case CrSecTypRBSRutherford: return table[ScreeningModel][0];
    case CrSecTypRBS2Rutherford: return table[ScreeningModel][1];
    case CrSecTypERDRutherford: return table[ScreeningModel][2];
    default: return nullptr;
    }
}

namespace {
inline bool IsRutherford(int32_t Typ)
{
    return Typ == CrSecTypRBSRutherford || Typ == CrSecTypERDRutherford || Typ == CrSecTypRBS2Rutherford;
}
inline bool HasPointsRoute(const TCrSecData& D)
{
    return (D.Typ == 2 || D.Typ == 3 || D.Typ == 4) && (D.DataTyp == 2 || D.DataTyp == 4);
}

// Tabulated (raw) value at E0 inside interval i (1-based), as in the points'
// linear interpolation; a step in the data gives the mean of its two values.
inline double RawAtPoint(const TCrSecData& D, int32_t i, double E0)
{
    const double* e = D.Energies();
    const double* s = D.Values();
    const double e1 = e[i - 1], e2 = e[i];
    if (e1 == e2)
        return 0.5 * (s[i - 1] + s[i]);
    return s[i - 1] + (s[i] - s[i - 1]) * (E0 - e1) / (e2 - e1);
}

// Interval of the points holding E0: 0 below the first point, n at or above
// the last one, otherwise i with E_i <= E0 < E_(i+1).
inline int32_t PointIndex(const TCrSecData& D, double E0)
{
    const int32_t n = D.NumPoints;
    if (n <= 0)
        return 0;
    const double* e = D.Energies();
    if (E0 < e[0])
        return 0;
    if (E0 >= e[n - 1])
        return n;
    if (n < 3)
        return 1;
    int32_t lo = 1, hi = n;
    while (hi != lo + 1) {
        const int32_t mid = (lo + hi) / 2;
        if (E0 >= e[mid - 1])
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}
} // namespace

int32_t TIsotope::CrSecPoints_Index(double E0, int32_t CrSecNumber) const
{
    return PointIndex(*CrSecData[CrSecNumber], E0);
}

double TIsotope::CrSecPoints(double E0, double Theta, int32_t CrSecNumber)
{
    const TCrSecData& D = *CrSecData[CrSecNumber];
    const int32_t n = D.NumPoints;
    if (n <= 1 || E0 < D.PointE(1) || E0 > D.PointE(n))
        return 0;
    const int32_t i = PointIndex(D, E0);
    const double sigma = i == n ? D.PointS(n) : RawAtPoint(D, i, E0);
    return CrSecPointToDiff(sigma, E0, Theta, CrSecNumber);
}

double TIsotope::CrossSec(double E0, double Theta, int32_t CrSecNumber, int32_t ScreeningModel)
{
    const TCrSecData& D = *CrSecData[CrSecNumber];
    if (E0 < D.EMin || E0 > D.EMax)
        return 0;
    if (IsRecoil(D.Typ) && Theta > RecoilDispatchCutoff)
        return 0;
    if (IsRutherford(D.Typ)) {
        const TFunc4 F = RutherfordRoutine(ScreeningModel, D.Typ);
        return F ? (this->*F)(D.ZA, D.MA, E0, Theta) : 0.0;
    }
    if (HasPointsRoute(D))
        return CrSecPoints(E0, Theta, CrSecNumber);
    return 0;
}

double TIsotope::CrSecPointToDiff(double CS, double E, double Theta, int32_t CrSecNumber)
{
    const TCrSecData& D = *CrSecData[CrSecNumber];
    switch (D.CrSecDataTyp) {
    case 0: return CS;
    case 1: return CrSecTotalToDiff(CS, E, Theta, CrSecNumber);
    case 2:
        if (D.Typ == CrSecTypRBSData)
            return CS * RBSRutherford0(D.ZA, D.MA, E, Theta);
        if (D.Typ == CrSecTypERDData)
            return CS * ERDRutherford0(D.ZA, D.MA, E, Theta);
        return 0;
    default: return 0;
    }
}

double TIsotope::CrSecTotalToDiff(double CS, double E, double Angle, int32_t CrSecNumber) const
{
    // An isotropic total cross section in the centre-of-mass frame, carried into
    // the laboratory for the outgoing particle B ("+" root):
    // sigma_lab = sigma_tot/(4 pi) * f / sqrt(A C s), f = E_B/E_T.
    const TCrSecData& D = *CrSecData[CrSecNumber];
    const double m3 = std::min(D.MB, D.MBB);
    const double m4 = std::max(D.MB, D.MBB);
    const double ET = E + D.Q;
    if (ET == 0)
        return 0;
    // A projectile at rest: the centre of mass is the laboratory, the products
    // leave isotropically (the limit of the formula below, which would divide
    // 0 by 0 here).
    if (E <= 0)
        return ET > 0 ? CS * OneOver4Pi : 0.0;
    const double K = (D.MA + D.MAA) * (m3 + m4);
    const double g = 1 + D.MA * D.Q / (D.MAA * ET);
    const double A = D.MA * m4 * E / (K * ET);
    const double B = D.MA * m3 * E / (K * ET);
    const double C = D.MAA * m3 * g / K;
    const double Dd = D.MAA * m4 * g / K;
    const double st = std::sin(Angle);
    const double ct = std::cos(Angle);
    double s, f;
    if (D.MBB >= D.MB) {
        s = Dd / B - st * st;
        if (s <= 0)
            return 0;
        const double r = ct + std::sqrt(s);
        f = B * r * r;
    } else {
        s = C / A - st * st;
        if (s <= 0)
            return 0;
        const double r = ct + std::sqrt(s);
        f = A * r * r;
    }
    const double ac = A * C;
    if (!(ac > 0))
        return 0;
    return CS * OneOver4Pi * f / std::sqrt(ac * s);
}

double TIsotope::CrSec2Points_Integral(int32_t i, double Angle, int32_t CrSecNumber)
{
    const TCrSecData& D = *CrSecData[CrSecNumber];
    const double e1 = D.PointE(i), e2 = D.PointE(i + 1);
    const double v1 = CrSecPointToDiff(D.PointS(i), e1, Angle, CrSecNumber);
    const double v2 = CrSecPointToDiff(D.PointS(i + 1), e2, Angle, CrSecNumber);
    return 0.5 * (v1 + v2) * (e2 - e1);
}

double TIsotope::CrSecPoints_Integral(double Elow, double Eup, double Angle, int32_t CrSecNumber)
{
    const TCrSecData& D = *CrSecData[CrSecNumber];
    const int32_t n = D.NumPoints;
    if (n <= 1)
        return 0;
    const double* e = D.Energies();
    const double* s = D.Values();
    if (Eup <= e[0] || Elow >= e[n - 1])
        return 0;
    Elow = std::max(Elow, e[0]);
    Eup = std::min(Eup, e[n - 1]);
    int32_t i = PointIndex(D, Elow);
    int32_t j = PointIndex(D, Eup);
    if (i >= n)
        i = n - 1;
    if (j >= n)
        j = n - 1;
    const double sLow = RawAtPoint(D, i, Elow);
    const double sUp = RawAtPoint(D, j, Eup);
    // Trapezoids over intervals i..j, the first starting at (Elow, sLow) and the
    // last ending at (Eup, sUp); the data set itself is not touched.
    double sum = 0;
    double ea = Elow;
    double va = CrSecPointToDiff(sLow, Elow, Angle, CrSecNumber);
    for (int32_t k = i; k <= j; ++k) {
        const bool last = k == j;
        const double eb = last ? Eup : e[k];
        const double vb = CrSecPointToDiff(last ? sUp : s[k], eb, Angle, CrSecNumber);
        sum += 0.5 * (va + vb) * (eb - ea);
        ea = eb;
        va = vb;
    }
    return sum;
}

double TIsotope::CrossSec_Mean(double Elow, double Eup, double Theta, int32_t CrSecNumber, int32_t ScreeningModel)
{
    if (Elow != Eup)
        return CrossSec_Integral(Elow, Eup, Theta, CrSecNumber, ScreeningModel) / std::fabs(Elow - Eup);
    return CrossSec(Elow, Theta, CrSecNumber, ScreeningModel);
}

double TIsotope::CrossSec_Integral(double Elow, double Eup, double Theta, int32_t CrSecNumber, int32_t ScreeningModel)
{
    if (Elow > Eup)
        std::swap(Elow, Eup);
    const TCrSecData& D = *CrSecData[CrSecNumber];
    if (D.EMin > Eup || Elow > D.EMax)
        return 0;
    Elow = std::max(Elow, D.EMin);
    Eup = std::min(Eup, D.EMax);
    if (IsRecoil(D.Typ) && Theta > RecoilDispatchCutoff)
        return 0;
    if (IsRutherford(D.Typ)) {
        const TFunc4 F = RutherfordRoutine(ScreeningModel, D.Typ);
        return F ? Rutherford_Integral(Elow, Eup, D.ZA, D.MA, Theta, F) : 0.0;
    }
    if (HasPointsRoute(D))
        return CrSecPoints_Integral(Elow, Eup, Theta, CrSecNumber);
    return 0;
}
