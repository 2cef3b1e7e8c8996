/*
 * Builds a document's cross-section list from the projectile, the target's isotopes and the
 * setup's angle. For each isotope it computes the Rutherford kinematic factors for backscattering
 * (both solutions) and for recoil. It offers each entry whose factor is positive and deletes the
 * entry whose factor is not. With the isotope option it then walks the catalogue and adds the
 * matching data files, read through the R33 routines. Small 1-based string helpers serve the name
 * conversion, and names are built from the symbols of the global element list.
 */
#include "physics/crsecio.h"

#include "foundation/umisc.h"
#include "foundation/globals.h"
#include "foundation/textio.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/crseclistio.h"
#include "physics/element.h"
#include "physics/r33io.h"
#include "physics/setup.h"
#include "physics/target.h"
#include "platform/fileresolver.h"

#include <cmath>
#include <memory>

namespace {

// Characters Index.. (1-based) of S, at most Count of them; empty when out of range.
std::string copy(const std::string& S, long Index, long Count)
{
    // An index below 1 is clamped to 1, so copy(S, 0, 3) yields the first three characters; substr
    // clamps Count at the end, so copy("abc", 2, 10) gives "bc".
    if (Index < 1)
        Index = 1;
    if (Count <= 0 || Index > static_cast<long>(S.size()))
        return std::string();
    return S.substr(static_cast<std::size_t>(Index - 1), static_cast<std::size_t>(Count));
}

// 1-based position of Sub in S; 0 when absent.
long pos(const std::string& Sub, const std::string& S)
{
    const std::size_t p = S.find(Sub);
    // The +1 makes positions 1-based and leaves 0 free for "absent".
    return p == std::string::npos ? 0 : static_cast<long>(p) + 1;
}

std::string symbolText(int Z)
{
    std::string s = ListOfElements->ElementName(Z);
    const auto b = s.find_first_not_of(' ');
    const auto e = s.find_last_not_of(' ');
    // Blanks are stripped on both sides; an all-blank name yields the empty string.
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// The mass is rounded to a whole number, so 4.0026 gives "4".
std::string massNumberText(double M) { return std::to_string(Round(M)); }

// Offers entry to the list when the kinematics allow it (K > 0), otherwise
// removes an identical entry from it.
void offerOrDelete(TListOfCrSecs& List, const TCrSecData& Entry, double K)
{
    if (K > 0) {
        List.AddCrSec(Entry, true);
    } else {
        // Only a positive index from CrSecInList leads to a deletion; 0 means the entry is not in
        // the list.
        const int k = List.CrSecInList(Entry);
        if (k > 0)
            List.DeleteCrSec(k);
    }
}

// A catalogue record of the natural element: its target mass is the
// element's mean mass (which may round to a mass number of no isotope, as
// copper's 63.546 does).
bool naturalRecord(const TCrSecData& Record)
{
    if (!ListOfElements || Record.ZAA <= 0)
        return false;
    // A tolerance of 0.01 mass units separates the mean mass from nearby isotope masses.
    return std::fabs(Record.MAA - ListOfElements->ElementM(Record.ZAA)) <= 0.01;
}

} // namespace

namespace Crsecio {

std::string MakeName(const std::string& Prefix, const TCrSecData& d, bool WithMasses)
{
    auto part = [WithMasses](double M, int Z) {
        return (WithMasses ? massNumberText(M) : std::string()) + symbolText(Z);
    };
    return Prefix + part(d.MAA, d.ZAA) + "(" + part(d.MA, d.ZA) + "," + part(d.MB, d.ZB) + ")" + part(d.MBB, d.ZBB);
}

std::string OldName2NewName(const std::string& Name)
{
    const long i = pos("Rutherford cross section", Name);
    long p = pos("RBS ", Name);
    if (p == 0)
        p = pos("ERD ", Name);
    if (i == 0 || p == 0)
        return Name;
    // Trace with "RBS Si (He,He) Si Rutherford cross section": p = 1, i = 19, so the copy takes 13
    // characters from position 5, "Si (He,He) Si", stopping before the blank ahead of
    // "Rutherford".
    std::string middle = copy(Name, p + 4, i - 6);
    std::string packed;
    for (char c : middle)
        if (c != ' ')
            packed.push_back(c);
    // The first four characters keep the prefix, giving "RBS Si(He,He)Si Rutherford cross section"
    // for the traced example.
    return copy(Name, 1, 4) + packed + " " + copy(Name, i, static_cast<long>(Name.size()));
}

void MakeListOfCrSecs(const TElement& Projectile, const TTarget& Target, const TSetup& Setup, const TCalc& Calc,
                      TListOfCrSecs& ListOfCrSecs)
{
    // With the placeholder name "XX" or a non-positive charge or mass the list is left exactly as
    // it was.
    if (Projectile.Name == "XX" || Projectile.Z <= 0 || Projectile.M <= 0)
        return;
    const int Z1 = Projectile.Z;
    const double M1 = Projectile.M;
    const double theta = Setup.Theta();
    const bool withMasses = Calc.Isotopes;

    ListOfCrSecs.KeepProjectile(Z1, M1);
    int numIsotopes = 0;
    auto isotopeList = std::make_unique<TZandMList>();
    TZandMList& isotopes = *isotopeList;
    // numIsotopes is filled here and bounds every loop below over isotopes.
    Target.MakeListOfIsotopes(numIsotopes, isotopes);
    ListOfCrSecs.KeepIsotopes(isotopes, numIsotopes);

    const double sinT = std::sin(theta);
    const double cosT = std::cos(theta);
    // Beyond the limit angle a heavier projectile is not scattered backwards
    // off a lighter nucleus.
    auto beyondLimit = [&](double A) { return A < 1 && theta >= 0.999999 * std::asin(A); };

    // Backscattering, first kinematic solution.
    for (int k = 0; k < numIsotopes; ++k) {
        const int Z2 = isotopes[k].Z;
        const double M2 = isotopes[k].M;
        const double A = M2 / M1;
        TCrSecData entry(0, false);
        entry.SetRBSRutherford(Z1, M1, Z2, M2, CrSecTypRBSRutherford);
        entry.Reaction = MakeName("RBS ", entry, withMasses) + " Rutherford cross section";
        double K = 0;
        if (!(M2 < M1 && beyondLimit(A))) {
            // max(0, …) keeps rounding near the limit angle from taking the root of a tiny
            // negative number.
            const double root = std::sqrt(std::max(0.0, A * A - sinT * sinT));
            // Trace for 4He on 28Si at 170°: A = 7, root = √(49 − 0.030) ≈ 6.998, (−0.985 +
            // 6.998)/8 ≈ 0.752, so K ≈ 0.565.
            K = std::pow((cosT + root) / (1 + A), 2);
        }
        offerOrDelete(ListOfCrSecs, entry, K);
    }
    // Backscattering, second (low-energy) solution off lighter nuclei.
    for (int k = 0; k < numIsotopes; ++k) {
        const int Z2 = isotopes[k].Z;
        const double M2 = isotopes[k].M;
        const double A = M2 / M1;
        TCrSecData entry(0, false);
        entry.SetRBSRutherford(Z1, M1, Z2, M2, CrSecTypRBS2Rutherford);
        entry.Reaction = MakeName("RBS ", entry, withMasses) + " Rutherford cross section (low energy solution)";
        double K2 = 0;
        // The second solution exists only for a target lighter than the projectile and within the
        // limit angle; otherwise K2 stays 0 and any such entry is deleted.
        if (M2 < M1 && !beyondLimit(A)) {
            const double root = std::sqrt(std::max(0.0, A * A - sinT * sinT));
            // The root is subtracted, which gives the smaller of the two energies for the same
            // angle.
            K2 = std::pow((cosT - root) / (1 + A), 2);
        }
        offerOrDelete(ListOfCrSecs, entry, K2);
    }
    // Recoils.
    for (int k = 0; k < numIsotopes; ++k) {
        const int Z2 = isotopes[k].Z;
        const double M2 = isotopes[k].M;
        TCrSecData entry(0, false);
        entry.SetERDRutherford(Z1, M1, Z2, M2);
        entry.Reaction = MakeName("ERD ", entry, withMasses) + " Rutherford cross section";
        // 1.570795 sits just below π/2, so recoils at 90° and beyond get K = 0. Trace for 4He on
        // 1H at 30°: 4·4·1·0.75/25 = 0.48.
        const double KERD = theta > 1.570795 ? 0.0 : 4 * M1 * M2 * cosT * cosT / ((M1 + M2) * (M1 + M2));
        offerOrDelete(ListOfCrSecs, entry, KERD);
    }

    if (!Calc.Isotopes)
        return;
    TTextReader catalogue;
    // A missing catalogue leaves the Rutherford entries as they are, with no message.
    if (!catalogue.OpenFile(Path->FindDataFile(TDataFolder::CrSec, "CRSEC.LST")))
        return;
    while (!catalogue.SeekEof()) {
        TCrSecData record(0, false);
        // A record that cannot be read ends the whole scan, because the reader's position inside
        // the catalogue is no longer known.
        if (!Crseclistio::ReadItemInCrSecList(catalogue, record))
            break;
        // Only records whose DataTyp is 2 are considered.
        if (record.DataTyp != 2)
            continue;
        for (int k = 0; k < numIsotopes; ++k) {
            // The projectile must match in charge and in rounded mass, and the target in charge.
            if (record.ZA != Z1 || record.ZAA != isotopes[k].Z || Round(record.MA) != Round(M1))
                continue;
            if (Round(record.MAA) != Round(isotopes[k].M) && !naturalRecord(record))
                continue;
            // CreateData runs before the header is read, so the header and data readers have
            // storage to fill.
            record.CreateData(false);
            bool error = false;
            bool usable = true;
            R33io::ReadR33FileHeader(record, error, usable);
            if (!error && usable)
                R33io::ReadR33FileData(record, error, false);
            if (!error && usable)
                ListOfCrSecs.AddCrSec(record, false);
            // The break adds a record at most once, even when a natural-element record matches
            // several isotopes of its element.
            break;
        }
    }
}

} // namespace Crsecio
