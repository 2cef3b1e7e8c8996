#pragma once
// Which elements and isotopes produce a signal at a given energy: the nearest
// element by backscattering or recoil kinematics, and the isotopes around it
// that the detector resolution can tell apart. Uses the atom data
// (ListOfElements).

#include <string>
#include <vector>

struct TClosestIsotope {
    std::string Name;
    double E = 0; // keV
};

namespace Unearestz {

constexpr int MaxClosestIsotopes = 30;

// Kind 0: backscattered projectiles (energy K*E0 with the element's mean
// mass), 1: recoils. Z is the element whose signal lies closest to E (the
// first on a tie; only differences below max(E, E0) count) and EPrime its
// energy; Z = -1 and EPrime = 0 when there is none or the kind is unknown.
void NearestZ(double E, double Theta, double E0, double M1, int Kind, int& Z, double& EPrime);

// The elements Zc - 1, Zc, Zc + 1 around the nearest one (by the kind whose
// energy lies closer to E, backscattering on a tie). An element whose
// isotopes spread less than FWHM is one entry (its symbol), otherwise each
// isotope with abundance > 0 is one entry (mass number and symbol). Names
// carry "RBS\r" or "ERD\r" in front when both kinds found an element.
// At most MaxClosestIsotopes entries.
std::vector<TClosestIsotope> ClosestIsotopes(double E, double Theta, double E0, double M1, double FWHM);

} // namespace Unearestz
