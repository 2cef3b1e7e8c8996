#pragma once
// Building the cross-section list of a document from projectile, target, setup
// and calculation options, and the names of reactions.

#include <string>

class TCalc;
class TCrSecData;
class TElement;
class TListOfCrSecs;
class TSetup;
class TTarget;

namespace Crsecio {

// Brings ListOfCrSecs in line with the projectile, the isotopes of the target,
// the scattering angle of the setup and the isotope option of the calculation:
// entries of other projectiles and of nuclei no longer in the target leave
// the list; the Rutherford entries (backscattering, its low-energy solution,
// recoil) that the kinematics allow are offered selected and the impossible
// ones deleted; with the isotope option the catalogue "CRSEC.LST" offers the
// data files of the target's isotopes, unselected. Entries marked
// user-selected keep their selection.
void MakeListOfCrSecs(const TElement& Projectile, const TTarget& Target, const TSetup& Setup, const TCalc& Calc,
                      TListOfCrSecs& ListOfCrSecs);

// Prefix + target(incident,outgoing)residual with the symbols of the atom
// data, each preceded by its mass number when WithMasses:
// "RBS 28Si(4He,4He)28Si" or "RBS Si(He,He)Si".
std::string MakeName(const std::string& Prefix, const TCrSecData& CrSecData, bool WithMasses);

// Converts the name of a Rutherford entry stored by older documents: the
// reaction part between the "RBS "/"ERD " prefix and "Rutherford cross
// section" loses its blanks. Other names are returned unchanged.
std::string OldName2NewName(const std::string& Name);

} // namespace Crsecio
