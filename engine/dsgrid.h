#pragma once
// Geometry of dual scattering: the grid of directions into which the beam is
// scattered first, and the two scattering angles of a path beam -> direction
// -> detector.
//
// A direction (Psi, Phi) is given by its polar angle Psi against the outward
// surface normal (0: straight out of the target, pi: straight in) and its
// azimuth Phi. The beam comes in at the incidence angle Alpha in the plane
// Phi = 90 degrees; the detector is seen at the exit angle Beta and azimuth PhiDet.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace Dsgrid {

// Scattering angle between the beam (incidence angle Alpha) and the direction (Psi, Phi).
double Theta1(double Alpha, double Psi, double Phi);
// Scattering angle between the direction (Psi, Phi) and the detector direction (Beta, PhiDet).
double Theta2(double Beta, double PhiDet, double Psi, double Phi);

// One cell of the grid: polar band PsiLo..PsiHi (equal solid angle per band),
// azimuth sector PhiLo..PhiHi, their centres, and the number of times the
// cell counts (2 where it stands for its mirror image as well).
struct TCell {
    int32_t i = 0, j = 0; // polar band 1..PsiIntervals; whole sectors from Phi = 0 to the sector's start
    double PsiLo = 0, PsiHi = 0, PsiMid = 0;
    double PhiLo = 0, PhiHi = 0, PhiMid = 0;
    double Weight = 1;
};

struct TGrid {
    std::vector<TCell> Cells; // bands in order, sectors in order within a band
};

// The grid of PsiIntervals bands by PhiIntervals sectors of 360 / PhiIntervals
// degrees, each with weight 1. In an IBM geometry (beam, normal and detector
// in the plane Phi = 90 / 270 degrees) the directions Phi and 180 - Phi are
// alike, and only a half circle is listed: the sectors from Phi = 90 degrees
// on, those that lie wholly on one side of the plane with weight 2, and for
// an odd PhiIntervals the last one, centred on 270 degrees and its own mirror
// image, with weight 1 (for PhiIntervals = 1 the whole circle). For
// PhiIntervals a multiple of 4 these are the sectors
// PhiIntervals / 4 .. 3 PhiIntervals / 4 - 1 of the full grid, all with
// weight 2.
TGrid MakeGrid(int32_t PsiIntervals, int32_t PhiIntervals, bool IBMGeometry);

// Mean cross section of a cell over 10 x 10 sample directions (edges
// included, equally spaced in cos Psi and in Phi) and the solid angle that
// the valid samples cover. A sample is valid when its first scattering angle
// exceeds ThetaCutOff and Accept(theta) holds; CrSec(theta) is its cross
// section. CrSec is s/n for n >= 2 valid samples, else 0; SolidAngle =
// n/100 * |cos Psi1 - cos Psi2| * |Phi1 - Phi2|.
template <class TAccept, class TCrSecOf>
void AverageCrSec(double Alpha, double Psi1, double Psi2, double Phi1, double Phi2, double ThetaCutOff,
                  TAccept&& Accept, TCrSecOf&& CrSecOf, double& CrSec, double& SolidAngle)
{
    const double c1 = std::cos(Psi1), c2 = std::cos(Psi2);
    const double hc = (c2 - c1) / 9, hphi = (Phi2 - Phi1) / 9;
    int32_t n = 0;
    double s = 0;
    for (int32_t g = 1; g <= 10; ++g) {
        const double psi = std::acos(std::clamp(c1 + (g - 1) * hc, -1.0, 1.0));
        for (int32_t u = 1; u <= 10; ++u) {
            const double phi = Phi1 + (u - 1) * hphi;
            const double theta = Theta1(Alpha, psi, phi);
            if (theta > ThetaCutOff && Accept(theta)) {
                s += CrSecOf(theta);
                ++n;
            }
        }
    }
    CrSec = n >= 2 ? s / n : 0.0;
    SolidAngle = n * 0.01 * std::fabs(c1 - c2) * std::fabs(Phi1 - Phi2);
}

// Incidence angle of a second-generation beam travelling into the target along
// the direction of polar angle PsiMid: pi - PsiMid, moved to 0.001 rad short of
// grazing when closer to pi/2 than that.
double SecondGenerationAlpha(double PsiMid);

// The second-generation beams of a cell: one beam along the cell's centre, or,
// when that centre lies within 0.001 rad of the surface plane (an odd number of
// bands), one beam along the centre of the band's outward half and one along
// the centre of its inward half, each with half of the cell's particles. (A
// single beam moved just off grazing would cross the whole target sideways,
// running its full range at the depth where it started, and would count far
// more than the particles of that band meet on their ways to the surface or
// into the target.)
struct TBeam {
    double Alpha = 0; // incidence angle of the beam
    double Share = 1; // share of the cell's particles
};
int32_t SecondGenerationBeams(const TCell& Cell, TBeam (&Beams)[2]);

} // namespace Dsgrid
