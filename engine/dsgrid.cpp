#include "engine/dsgrid.h"

#include <numbers>

namespace Dsgrid {

double Theta1(double Alpha, double Psi, double Phi)
{
    const double c = std::sin(Alpha) * std::sin(Psi) * std::sin(Phi) - std::cos(Alpha) * std::cos(Psi);
    return std::fabs(std::acos(std::clamp(c, -1.0, 1.0)));
}

double Theta2(double Beta, double PhiDet, double Psi, double Phi)
{
    const double sb = std::sin(Beta), sp = std::sin(Psi);
    const double c = sb * std::cos(PhiDet) * sp * std::cos(Phi) + sb * std::sin(PhiDet) * sp * std::sin(Phi) +
                     std::cos(Beta) * std::cos(Psi);
    return std::fabs(std::acos(std::clamp(c, -1.0, 1.0)));
}

TGrid MakeGrid(int32_t PsiIntervals, int32_t PhiIntervals, bool IBMGeometry)
{
    TGrid g;
    if (PsiIntervals < 1 || PhiIntervals < 1)
        return g;
    // The sectors listed, from the one beginning start sectors from Phi = 0:
    // all of them once, or in an IBM geometry the half circle from the plane
    // of beam and detector (Phi = 90 degrees) to its other side, each sector
    // counted twice for its mirror image, an odd count's last sector, which
    // straddles the plane at 270 degrees and is its own mirror image, once.
    double start = 0;
    int32_t count = PhiIntervals, twice = 0;
    if (IBMGeometry) {
        start = PhiIntervals / 4.0;
        count = PhiIntervals / 2 + PhiIntervals % 2;
        twice = PhiIntervals / 2;
    }
    const double dc = 2.0 / PsiIntervals;
    const double dphi = 2 * std::numbers::pi / PhiIntervals;
    double psiPrev = 0;
    for (int32_t i = 1; i <= PsiIntervals; ++i) {
        const double psi = std::acos(std::clamp(1 - i * dc, -1.0, 1.0));
        const double psiMid = std::acos(std::clamp(1 - (i - 0.5) * dc, -1.0, 1.0));
        for (int32_t k = 0; k < count; ++k) {
            TCell c;
            c.i = i;
            c.j = int32_t(start) + k;
            c.PsiLo = psiPrev;
            c.PsiHi = psi;
            c.PsiMid = psiMid;
            c.PhiLo = (start + k) * dphi;
            c.PhiHi = (start + k + 1) * dphi;
            c.PhiMid = (c.PhiLo + c.PhiHi) / 2;
            c.Weight = k < twice ? 2 : 1;
            g.Cells.push_back(c);
        }
        psiPrev = psi;
    }
    return g;
}

double SecondGenerationAlpha(double PsiMid)
{
    constexpr double halfPi = std::numbers::pi / 2;
    const double a = std::numbers::pi - PsiMid;
    if (std::fabs(a - halfPi) < 0.001)
        return a > halfPi ? halfPi + 0.001 : halfPi - 0.001;
    return a;
}

int32_t SecondGenerationBeams(const TCell& Cell, TBeam (&Beams)[2])
{
    constexpr double halfPi = std::numbers::pi / 2;
    const double a = std::numbers::pi - Cell.PsiMid;
    if (std::fabs(a - halfPi) >= 0.001) {
        Beams[0] = {a, 1.0};
        return 1;
    }
    // centres (in cos psi) of the outward and the inward half of the band
    const double c1 = std::cos(Cell.PsiLo), cm = std::cos(Cell.PsiMid), c2 = std::cos(Cell.PsiHi);
    const double psiOut = std::acos(std::clamp((c1 + cm) / 2, -1.0, 1.0));
    const double psiIn = std::acos(std::clamp((cm + c2) / 2, -1.0, 1.0));
    Beams[0] = {SecondGenerationAlpha(psiOut), 0.5};
    Beams[1] = {SecondGenerationAlpha(psiIn), 0.5};
    return 2;
}

} // namespace Dsgrid
