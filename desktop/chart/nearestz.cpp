/*
 * Finds the element whose backscattered or recoiled energy K*E0 lies closest to a given energy,
 * then lists that element and its two neighbours. NearestZ scans every element of the global
 * ListOfElements, indexed by Z from 1. ClosestIsotopes runs NearestZ once for each kind and keeps
 * the closer kind. For each neighbour it then gives either one entry for the element or one entry
 * per isotope, depending on the detector's FWHM.
 */
#include "desktop/chart/nearestz.h"

#include "foundation/stringutils.h"
#include "physics/element.h"
#include "physics/isotope.h"

#include <algorithm>
#include <cmath>

namespace Unearestz {

namespace {

// Returns null outside 1..HighestElement, so ClosestIsotopes can step to Zc - 1 and Zc + 1 at the
// ends of the table.
const TElement* AtomData(int Z)
{
    if (!ListOfElements || Z < 1 || Z > ListOfElements->HighestElement())
        return nullptr;
    return ListOfElements->Element[size_t(Z)].get();
}

} // namespace

void NearestZ(double E, double Theta, double E0, double M1, int Kind, int& Z, double& EPrime)
{
    Z = -1;
    EPrime = 0;
    if ((Kind != 0 && Kind != 1) || !ListOfElements)
        return;
    // Only differences below max(E, E0) can win. Example: E = 1000, E0 = 2000, K = 0.6 gives d =
    // 200 < 2000. The strict < keeps the first element on a tie.
    double best = std::max(E, E0);
    int winner = -1;
    double winnerE = 0;
    // A winner counts only when some element's K exceeds 1e-6. With E = 50 and E0 = 100, every K
    // of 0 still gives d = 50 < 100, yet no Z is reported.
    bool anyK = false;
    for (int z = 1; z <= ListOfElements->HighestElement(); ++z) {
        const TElement* el = AtomData(z);
        if (!el)
            continue;
        const double K = Kind == 0 ? el->K_Projectile(M1, Theta) : el->K_Recoil(M1, Theta);
        if (K > 1e-6)
            anyK = true;
        const double d = std::fabs(E - K * E0);
        if (d < best) {
            best = d;
            winner = z;
            winnerE = K * E0;
        }
    }
    if (anyK && winner > 0) {
        Z = winner;
        EPrime = winnerE;
    }
}

std::vector<TClosestIsotope> ClosestIsotopes(double E, double Theta, double E0, double M1, double FWHM)
{
    std::vector<TClosestIsotope> list;
    int Z0, Z1;
    double E0p, E1p;
    NearestZ(E, Theta, E0, M1, 0, Z0, E0p);
    NearestZ(E, Theta, E0, M1, 1, Z1, E1p);
    // Recoil wins only when strictly closer. A failed search leaves EPrime at 0, so its distance
    // is E itself.
    const bool recoil = std::fabs(E1p - E) < std::fabs(E0p - E);
    const int Zc = recoil ? Z1 : Z0;
    if (!ListOfElements || Zc < 0 || Zc > ListOfElements->HighestElement())
        return list;
    const std::string prefix = (Z0 < 0 || Z1 < 0) ? "" : (recoil ? "ERD\r" : "RBS\r");
    const double cos2 = std::cos(Theta) * std::cos(Theta);
    for (int z = Zc - 1; z <= Zc + 1; ++z) {
        const TElement* el = AtomData(z);
        if (!el || el->NumIsotopes < 1)
            continue;
        const TIsotope& first = *el->Isotope[1];
        const TIsotope& last = *el->Isotope[size_t(el->NumIsotopes)];
        // The spread compares the backscattered energies of the first and last isotope, for either
        // kind. A spread of at least FWHM lists the isotopes one by one.
        const double u = std::fabs(last.K_Projectile1(M1, Theta) * E0 - first.K_Projectile1(M1, Theta) * E0);
        if (u >= FWHM) {
            for (int iso = 1; iso <= el->NumIsotopes; ++iso) {
                const TIsotope& i = *el->Isotope[size_t(iso)];
                if (i.c <= 0)
                    continue;
                double K;
                if (recoil) {
                    const double M2 = i.M();
                    // The recoil factor 4*M1*M2*cos²θ/(M1+M2)² is computed here from the isotope's
                    // mass. Example: M1 = 4, M2 = 12, θ = 30°: 4*4*12*0.75/256 = 0.5625. Angles
                    // above 1.570795 give 0.
                    K = Theta > 1.570795 ? 0 : 4 * M1 * M2 * cos2 / ((M1 + M2) * (M1 + M2));
                } else {
                    K = i.K_Projectile1(M1, Theta);
                }
                // The cap is checked before each entry. Once 30 entries are stored, further
                // isotopes and elements are passed over without stopping the loops.
                if (int(list.size()) < MaxClosestIsotopes)
                    list.push_back({prefix + Stringutils::Trim(el->IsotopeName(iso)), K * E0});
            }
        } else {
            const double K = recoil ? el->K_Recoil(M1, Theta) : el->K_Projectile(M1, Theta);
            if (int(list.size()) < MaxClosestIsotopes)
                list.push_back({prefix + Stringutils::Trim(el->Name), K * E0});
        }
    }
    return list;
}

} // namespace Unearestz
