/*
 * Implements elements and the atom-data table. A TElement owns deep copies of its isotopes in
 * slots 1..NumIsotopes and gets its identity and abundances from the global ListOfElements through
 * GetAtomData. It only borrows the stopping and straggling sets it finds in the lists passed to
 * Init, so those lists must outlive the binding. Every change to the StopData references is
 * followed by TStopData::NoteListChange. Until InitListOfElements has made and filled
 * ListOfElements, lookups return empty or zero values, and an element asked for atom data ends up
 * reset with its fraction c kept.
 */
#include "physics/element.h"

#include "foundation/umisc.h"
#include "foundation/textio.h"
#include "physics/crsecdata.h"
#include "physics/isotope.h"
#include "physics/physicsio.h"
#include "physics/stopdata.h"
#include "platform/fileresolver.h"

#include <cctype>
#include <algorithm>
#include <cmath>

// Null until InitListOfElements; nearly every use below checks it first.
TListOfElements* ListOfElements = nullptr;

namespace {

// Access to the isotope's identity (writing it clears the isotope's caches).
inline int32_t IsoZ(const TIsotope& i) { return i.Z(); }
inline double IsoM(const TIsotope& i) { return i.M(); }
inline void IsoSetZM(TIsotope& i, int32_t z, double m) { i.SetZAndM(z, m); }

// Mass numbers are compared through this rounding, e.g. 28.0855 gives 28. The current rounding
// mode applies, by default ties to even.
inline int RoundI(double v) { return static_cast<int>(std::nearbyint(v)); }

// Symbol as compared: first 3 characters, blanks removed, a one-letter
// symbol padded with a blank.
std::string NormaliseSymbol(const std::string& s, bool Upper)
{
    std::string r;
    for (std::size_t k = 0; k < s.size() && k < 3; ++k) {
        char ch = s[k];
        if (ch == ' ')
            continue;
        if (Upper && ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 'a' + 'A');
        r += ch;
    }
    if (r.size() == 1)
        r += ' ';
    return r;
}

} // namespace

// ---------------------------------------------------------------------------
// Life cycle and isotopes
// ---------------------------------------------------------------------------

TElement::TElement() : StopData(1, nullptr) { TStopData::NoteListChange(); }

// Reset releases the owned isotopes and drops the stopping references.
TElement::~TElement() { Reset(); }

void TElement::ClearIsotopes()
{
    for (int i = NumIsotopes; i >= 1; --i)
        Isotope[i].reset();
    NumIsotopes = 0;
}

void TElement::ClearStopRefs()
{
    NumStops = 0;
    // Slot 0 stays a null entry so that the sets sit at indices 1..NumStops.
    StopData.assign(1, nullptr);
    StraggData = nullptr;
    TStopData::NoteListChange();
}

// The atomic fraction c is cleared too, so callers that must keep it save it around this call.
void TElement::Reset()
{
    ClearIsotopes();
    Name = "XX";
    Z = -1;
    M = 0;
    Rho = 0;
    c = 0;
    ClearStopRefs();
}

void TElement::SetEqual(const TElement& Element)
{
    // Without this check, Reset would empty the source before it is copied.
    if (&Element == this)
        return;
    Reset();
    Name = Element.Name;
    M = Element.M;
    Z = Element.Z;
    Rho = Element.Rho;
    c = Element.c;
    // Isotopes are copied one by one into new objects, while the stopping and straggling pointers
    // below are shared with the source.
    for (int i = 1; i <= Element.NumIsotopes; ++i)
        AddIsotope(Element.Isotope[i].get());
    NumStops = Element.NumStops;
    StopData = Element.StopData;
    TStopData::NoteListChange();
    StraggData = Element.StraggData;
}

// Returns false once MaxIsotopes slots are filled; a null argument adds a default isotope.
bool TElement::AddIsotope(const TIsotope* NewIsotope)
{
    if (NumIsotopes >= MaxIsotopes)
        return false;
    auto iso = std::make_unique<TIsotope>();
    if (NewIsotope)
        iso->SetEqual(*NewIsotope);
    Isotope[++NumIsotopes] = std::move(iso);
    return true;
}

void TElement::InsertIsotope(int IsotopeNr, const TIsotope* NewIsotope)
{
    if (IsotopeNr <= 0 || NumIsotopes >= MaxIsotopes)
        return;
    // A position past the end appends. Otherwise the entries move up one slot, e.g. with 3
    // isotopes and position 2, slot 4 takes 3 and slot 3 takes 2, and the new isotope fills slot
    // 2. The capacity check above keeps slot NumIsotopes+1 in range.
    if (IsotopeNr > NumIsotopes) {
        AddIsotope(NewIsotope);
        return;
    }
    auto iso = std::make_unique<TIsotope>();
    if (NewIsotope)
        iso->SetEqual(*NewIsotope);
    for (int i = NumIsotopes + 1; i > IsotopeNr; --i)
        Isotope[i] = std::move(Isotope[i - 1]);
    Isotope[IsotopeNr] = std::move(iso);
    ++NumIsotopes;
}

bool TElement::DeleteIsotope(int iso)
{
    if (iso < 1 || iso > NumIsotopes)
        return false;
    // The entries above iso move down one slot, and the emptied top slot is released.
    for (int i = iso; i < NumIsotopes; ++i)
        Isotope[i] = std::move(Isotope[i + 1]);
    Isotope[NumIsotopes].reset();
    --NumIsotopes;
    return true;
}

std::string TElement::IsotopeName(int iso) const
{
    if (iso < 1 || iso > NumIsotopes)
        return {};
    // Mass number followed by the stored symbol, e.g. mass 12.0 and Name "C " give "12C ".
    return std::to_string(RoundI(IsoM(*Isotope[iso]))) + Name;
}

void TElement::NormaliseIsotopes()
{
    double sum = 0;
    for (int i = 1; i <= NumIsotopes; ++i)
        sum += Isotope[i]->c;
    // Scales the abundances to a sum of 1, e.g. 2 and 2 become 0.5 and 0.5. A sum of zero or less
    // reloads the natural abundances, and GetAtomData keeps c while doing so.
    if (sum > 0) {
        for (int i = 1; i <= NumIsotopes; ++i)
            Isotope[i]->c /= sum;
    } else {
        GetAtomData(Z, true);
    }
}

bool TElement::ContainsIsotope(int32_t Z0, double M0) const
{
    for (int i = 1; i <= NumIsotopes; ++i)
        if (IsoZ(*Isotope[i]) == Z0 && RoundI(IsoM(*Isotope[i])) == RoundI(M0))
            return true;
    return false;
}

// Matches the rounded mass only, without checking Z; the first hit wins.
TIsotope* TElement::GetIsotope(int M0) const
{
    for (int i = 1; i <= NumIsotopes; ++i)
        if (RoundI(IsoM(*Isotope[i])) == M0)
            return Isotope[i].get();
    return nullptr;
}

void TElement::MakeListOfIsotopes(int32_t& TotalNumber, TZandMList& IsotopeList) const
{
    TotalNumber = 0;
    // Stops at the capacity of IsotopeList. Every entry takes the element's Z, not the isotope's
    // own.
    for (int i = 1; i <= NumIsotopes && TotalNumber < static_cast<int32_t>(IsotopeList.size()); ++i) {
        IsotopeList[TotalNumber].Z = Z;
        IsotopeList[TotalNumber].M = IsoM(*Isotope[i]);
        ++TotalNumber;
    }
}

double TElement::MeanM() const
{
    double m = 0;
    // The weighted sum is not divided by the sum of the abundances, so it is the mean mass only
    // when they add to 1.
    for (int i = 1; i <= NumIsotopes; ++i)
        m += Isotope[i]->c * IsoM(*Isotope[i]);
    return m;
}

void TElement::SetNoIsotopes()
{
    // The mean is taken before the isotopes are deleted. The element is left as one isotope of
    // that mass with abundance 1, e.g. 0.199 × 10.0129 + 0.801 × 11.0093 gives about 10.81 for
    // boron.
    M = MeanM();
    while (NumIsotopes > 1)
        DeleteIsotope(NumIsotopes);
    if (NumIsotopes == 0)
        AddIsotope();
    Isotope[1]->Reset();
    IsoSetZM(*Isotope[1], Z, M);
    Isotope[1]->c = 1.0;
}

void TElement::SetToAbundantIsotope()
{
    SetNoIsotopes();
    // Without a list of elements the mass becomes 0.
    const double m = ListOfElements ? ListOfElements->IsotopeAbundantM(Z) : 0.0;
    M = m;
    IsoSetZM(*Isotope[1], Z, m);
}

bool TElement::SetToIsotope(double M0)
{
    // IsotopeM returns 0 when no isotope has that mass number. The check comes before
    // SetNoIsotopes, so a refusal leaves the element as it was.
    const double m = ListOfElements ? ListOfElements->IsotopeM(Z, M0) : 0.0;
    if (m <= 0) {
        physicsio::ShowInputError("Cannot set isotope: " + Name + " has no isotope of mass number " +
                                  std::to_string(RoundI(M0)));
        return false;
    }
    SetNoIsotopes();
    M = m;
    IsoSetZM(*Isotope[1], Z, m);
    return true;
}

bool TElement::Natural() const
{
    if (!ListOfElements || Z < 0 || Z > TListOfElements::MaxZ || !ListOfElements->Element[Z])
        return false;
    const TElement& a = *ListOfElements->Element[Z];
    // Abundances are compared slot by slot with the same index in the atom-data entry, with a
    // tolerance of 1e-6. Having more isotopes than that entry gives false.
    for (int i = 1; i <= NumIsotopes; ++i) {
        if (i > a.NumIsotopes)
            return false;
        if (std::fabs(Isotope[i]->c - a.Isotope[i]->c) > 1e-6)
            return false;
    }
    return true;
}

double TElement::ARho() const
{
    // Avoids a division by zero for an element without mass.
    if (M <= 0.001)
        return 0.0;
    // Turns g/cm3 and g/mol into atoms/cm3, e.g. silicon 2.33 / 28.0855 × 6.022e23 ≈ 4.996e22.
    return Rho / M * 6.02214129e23;
}

// ---------------------------------------------------------------------------
// Atom data
// ---------------------------------------------------------------------------

void TElement::GetAtomData(TElementName ElementName, bool BIsotopes)
{
    // Reset clears c, which is the element's fraction in its layer and must survive the lookup.
    const double keepC = c;
    Reset();
    c = keepC;
    if (!ListOfElements)
        return;
    const TListOfElements& L = *ListOfElements;
    const std::string exact = NormaliseSymbol(ElementName, false);
    const std::string upper = NormaliseSymbol(ElementName, true);
    if (upper.empty())
        return;

    // Exact spelling first, then any letter case; real elements before Z = 0,
    // so that "N" is nitrogen even when a neutron record "n " exists.
    const int last = std::max(0, std::min<int>(L.NumberOfElements - 1, TListOfElements::MaxZ));
    auto search = [&](bool exactCase) -> int {
        auto matches = [&](int z) {
            const TElement* e = L.Element[z].get();
            if (!e)
                return false;
            return exactCase ? e->Name == exact : NormaliseSymbol(e->Name, true) == upper;
        };
        for (int z = 1; z <= last; ++z)
            if (matches(z))
                return z;
        return matches(0) ? 0 : -1;
    };
    // A name such as "si" misses the exact pass and then matches "Si" in the pass that ignores
    // letter case.
    int z = search(true);
    if (z < 0)
        z = search(false);
    if (z >= 0) {
        SetEqual(*L.Element[z]);
        c = keepC;
        // Without isotopes, the element becomes one isotope carrying the mean mass.
        if (!BIsotopes) {
            ClearIsotopes();
            AddIsotope();
            IsoSetZM(*Isotope[1], Z, M);
            Isotope[1]->c = 1.0;
        }
        return;
    }

    struct Alias {
        const char* name;
        int z;
        int iso;
    };
    // Symbol, atomic number and isotope index within that element's atom-data record, e.g. "D "
    // picks the second isotope of Z = 1. The symbol is compared in upper case, so "d" also
    // matches.
    static constexpr Alias aliases[] = {{"D ", 1, 2}, {"T ", 1, 3}, {"A ", 2, 2}};
    for (const Alias& a : aliases) {
        if (upper != a.name)
            continue;
        const TElement* rec = (a.z <= last) ? L.Element[a.z].get() : nullptr;
        // A missing record or too few isotopes leaves the loop, and the element ends up reset
        // below.
        if (!rec || rec->NumIsotopes < a.iso)
            break;
        SetEqual(*rec);
        c = keepC;
        TIsotope named;
        named.SetEqual(*rec->Isotope[a.iso]);
        while (NumIsotopes > 1)
            DeleteIsotope(NumIsotopes);
        // The chosen isotope takes slot 1 with abundance 1, and the element's mass and name become
        // those of the isotope and the alias.
        Isotope[1]->SetEqual(named);
        Isotope[1]->c = 1.0;
        M = IsoM(named);
        Name = a.name;
        return;
    }
    Reset();
    c = keepC;
}

void TElement::GetAtomData(int32_t Z0, bool BIsotopes)
{
    const double keepC = c;
    // The index must also lie below NumberOfElements, not only within MaxZ.
    if (ListOfElements && Z0 >= 0 && Z0 <= ListOfElements->HighestElement() && Z0 <= TListOfElements::MaxZ &&
        ListOfElements->Element[Z0]) {
        SetEqual(*ListOfElements->Element[Z0]);
        c = keepC;
        if (!BIsotopes) {
            while (NumIsotopes > 1)
                DeleteIsotope(NumIsotopes);
            if (NumIsotopes == 0)
                AddIsotope();
            Isotope[1]->Reset();
            IsoSetZM(*Isotope[1], Z, M);
            Isotope[1]->c = 1.0;
        }
        return;
    }
    Reset();
    c = keepC;
}

void TElement::GetHydrogenIsotopeData(double M0)
{
    // Unlike GetAtomData, this clears the atomic fraction c as well, and a mass number outside
    // 1..3 leaves the element reset.
    Reset();
    const int m = RoundI(M0);
    if (m < 1 || m > 3)
        return;
    GetAtomData(1, true);
    // Deleting from the top keeps the lower indices valid. For example, M0 = 2.014 keeps only
    // deuterium, which is then named "D ".
    for (int i = NumIsotopes; i >= 1; --i)
        if (RoundI(IsoM(*Isotope[i])) != m)
            DeleteIsotope(i);
    if (NumIsotopes >= 1) {
        Isotope[1]->c = 1.0;
        // Reached only after GetAtomData found hydrogen, so ListOfElements exists here.
        Name = ListOfElements->HydrogenIsotopeName(M0);
    }
}

void TElement::UpdateAtomData(bool BIsotopes)
{
    // The atom-data entry is fetched again by name. Every abundance is zeroed, then taken from
    // this element's isotope of the same mass number. For example, 28Si 0.5 and 29Si 0.5 give 0.5,
    // 0.5 and 0 for 30Si. Isotopes missing from the atom data are dropped.
    TElement t;
    t.c = c;
    t.GetAtomData(Name, BIsotopes);
    for (int j = 1; j <= t.NumIsotopes; ++j)
        t.Isotope[j]->c = 0;
    for (int i = 1; i <= NumIsotopes; ++i)
        for (int j = 1; j <= t.NumIsotopes; ++j)
            if (RoundI(IsoM(*t.Isotope[j])) == RoundI(IsoM(*Isotope[i])))
                t.Isotope[j]->c = Isotope[i]->c;
    SetEqual(t);
    // The stopping references are cleared, so the element must be initialised again before a
    // calculation.
    ClearStopRefs();
}

// ---------------------------------------------------------------------------
// Binding for a calculation
// ---------------------------------------------------------------------------

void TElement::InitData()
{
    // Isotopes carrying another Z are given the element's Z, with their mass unchanged.
    M = MeanM();
    for (int i = 1; i <= NumIsotopes; ++i)
        if (IsoZ(*Isotope[i]) != Z)
            IsoSetZM(*Isotope[i], Z, IsoM(*Isotope[i]));
}

void TElement::InitCrSec(TListOfCrSecs& ListOfCrSecs)
{
    for (int i = 1; i <= NumIsotopes; ++i)
        Isotope[i]->Init(ListOfCrSecs);
}

bool TElement::InitStop(const TZandMList& ProjList, int32_t NumProj, TListOfStops& Stops,
                        int32_t ElectronicStoppingModel, int32_t NuclearStoppingModel)
{
    bool ok = true;
    // One set per projectile is requested; the first failure stops the requests but not the
    // rebinding below.
    for (int32_t k = 0; k < NumProj && k < static_cast<int32_t>(ProjList.size()); ++k)
        if (!Stops.AddData(ProjList[k].Z, ProjList[k].M, Z, ElectronicStoppingModel, NuclearStoppingModel)) {
            ok = false;
            break;
        }
    NumStops = 0;
    StopData.assign(1, nullptr);
    // Binds every set in the list whose target Z2 is this element, not only those just added, up
    // to MaxStops.
    for (int i = 1; i <= Stops.NumberOfStops; ++i)
        if (Stops.StopData[i]->Z2 == Z && NumStops < MaxStops) {
            StopData.push_back(Stops.StopData[i]);
            ++NumStops;
        }
    TStopData::NoteListChange();
    return ok;
}

bool TElement::InitStragg(const TZandMList& ProjList, int32_t NumProj, TListOfStraggs& Straggs)
{
    bool ok = true;
    for (int32_t k = 0; k < NumProj && k < static_cast<int32_t>(ProjList.size()); ++k)
        if (!Straggs.AddData(Z)) {
            ok = false;
            break;
        }
    // The search runs from the end, so the last matching set is bound.
    for (int i = Straggs.NumberOfStraggs; i >= 1; --i)
        if (Straggs.StraggData[i]->Z2 == Z) {
            StraggData = Straggs.StraggData[i];
            break;
        }
    return ok;
}

bool TElement::Init(TListOfCrSecs& ListOfCrSecs, TListOfStops& Stops, TListOfStraggs& Straggs,
                    int32_t ElectronicStoppingModel, int32_t NuclearStoppingModel)
{
    // The order matters. InitData sets the masses and the isotopes' Z before the cross sections
    // are bound, and the projectile list comes from the cross sections, so InitCrSec must come
    // before the stopping. A stopping failure skips the straggling.
    InitData();
    InitCrSec(ListOfCrSecs);
    TZandMList proj{};
    int32_t numProj = 0;
    ListOfCrSecs.MakeListOfProjectiles(numProj, proj);
    if (!InitStop(proj, numProj, Stops, ElectronicStoppingModel, NuclearStoppingModel))
        return false;
    return InitStragg(proj, numProj, Straggs);
}

void TElement::AddRBSRutherford(int32_t Z1, double M1, int32_t RBSTyp, TListOfCrSecs& ListOfCrSecs)
{
    for (int i = 1; i <= NumIsotopes; ++i)
        Isotope[i]->AddRBSRutherford(Z1, M1, RBSTyp, ListOfCrSecs);
}

void TElement::AddERDRutherford(int32_t Z1, double M1, TListOfCrSecs& ListOfCrSecs)
{
    for (int i = 1; i <= NumIsotopes; ++i)
        Isotope[i]->AddERDRutherford(Z1, M1, ListOfCrSecs);
}

// ---------------------------------------------------------------------------
// Kinematics and cross section
// ---------------------------------------------------------------------------

double TElement::K_Projectile(double M1, double Theta) const
{
    // When M1 > M, scattering is possible only up to asin(M/M1); the factor 0.999999 keeps the
    // square root's argument non-negative. For example, M1 = 4, M = 28 and Theta = pi give ((-1 +
    // 7)/8)² = 0.5625.
    const double mu = M / M1;
    if (M1 > M && Theta >= 0.999999 * std::asin(mu))
        return 0.0;
    const double s = std::sin(Theta);
    const double k = (std::cos(Theta) + std::sqrt(mu * mu - s * s)) / (1.0 + mu);
    return k * k;
}

double TElement::K_Recoil(double M1, double Theta) const
{
    // Recoils go forward only; beyond about pi/2 the factor is 0. For example, M1 = 4, M = 1 and
    // Theta = 0 give 16/25 = 0.64.
    if (Theta > 1.570795)
        return 0.0;
    const double ct = std::cos(Theta);
    return 4.0 * M1 * M / ((M1 + M) * (M1 + M)) * ct * ct;
}

double TElement::CrossSecRutherford(int32_t Z1, double M1, double E0, double Theta, int32_t ScreeningModel) const
{
    // A temporary isotope with the element's Z and mean mass and a single Rutherford entry yields
    // the cross section.
    TIsotope iso;
    IsoSetZM(iso, Z, M);
    TCrSecData entry;
    entry.SetRBSRutherford(Z1, M1, Z, M, 0);
    iso.NumCrSecs = 1;
    iso.CrSecData[1] = &entry;
    return iso.CrossSec(E0, Theta, 1, ScreeningModel);
}

void TElement::WriteFile(TTextWriter& F) const
{
    // The first line holds the name and fraction, the second holds each isotope's mass number,
    // symbol and abundance.
    F.Writeln(Name + " " + FloatToFixedW(c, 6, 4));
    std::string line;
    for (int i = 1; i <= NumIsotopes; ++i)
        line += std::to_string(RoundI(IsoM(*Isotope[i]))) + Name + " " + FloatToFixedW(Isotope[i]->c, 6, 4) + "   ";
    F.Writeln(line);
}

// ---------------------------------------------------------------------------
// TListOfElements
// ---------------------------------------------------------------------------

TListOfElements::TListOfElements() = default;

TListOfElements::~TListOfElements() { Reset(); }

void TListOfElements::Reset()
{
    for (auto& e : Element)
        e.reset();
    NumberOfElements = 0;
    Problem.clear();
}

bool TListOfElements::ReadData()
{
    Reset();
    const std::string path = ResolveFileNameIn(physicsio::AtomDataDir(), "ATOMDATA.DAT");
    TTextReader r;
    if (!r.OpenFile(path)) {
        Problem = "Unable to read file " + path + ". The file could not be found.";
        physicsio::ShowError("Unable to read file", "File " + path +
                                                        " could not be found.\r\n"
                                                        "Please check the path in Options:Preferences:Directories.");
        return false;
    }
    // Stored elements stay in Element, but NumberOfElements becomes 0.
    auto corrupt = [&] {
        NumberOfElements = 0;
        Problem = "Unable to read file " + path + ". The file is corrupt or has a wrong format.";
        physicsio::ShowError("Unable to read file", "File " + path +
                                                        " is either corrupt or has a wrong format.\r\n"
                                                        "Please reinstall TARVEX.");
        return false;
    };
    int lastZ = -1;
    while (!r.SeekEof()) {
        int z = 0;
        if (!r.Read(z))
            return corrupt();
        // The characters after the first of this field form the symbol, padded to two, e.g. " H"
        // gives "H ".
        const std::string field = r.ReadString(3);
        r.Readln();
        if (z < 0)
            return corrupt();
        if (z > MaxZ)
            continue;
        auto e = std::make_unique<TElement>();
        e->Z = z;
        std::string sym = field.size() > 1 ? field.substr(1) : std::string();
        sym.resize(2, ' ');
        e->Name = sym;
        if (r.SeekEof() || !r.Read(e->Rho))
            return corrupt();
        r.Readln();
        // Each line holds a mass and an abundance. After Readln, SeekEoln finding an empty line
        // ends this element.
        while (e->NumIsotopes < TElement::MaxIsotopes) {
            double m = 0, a = 0;
            if (r.SeekEof() || !r.Read(m) || !r.Read(a))
                return corrupt();
            r.Readln();
            e->AddIsotope();
            IsoSetZM(*e->Isotope[e->NumIsotopes], z, m);
            e->Isotope[e->NumIsotopes]->c = a;
            if (r.SeekEoln())
                break; // a blank line (or the end) closes the isotope list
        }
        // Published abundances are rounded and may sum to a little more or
        // less than 1 (silicon's to 1.000001). A natural element is the mix
        // scaled to a sum of 1, so that its amount is the amount given and a
        // mix edited from it that sums to 1 is saved and read back as it is.
        double sum = 0;
        for (int i = 1; i <= e->NumIsotopes; ++i)
            sum += e->Isotope[i]->c;
        if (sum > 0 && sum != 1)
            for (int i = 1; i <= e->NumIsotopes; ++i)
                e->Isotope[i]->c /= sum;
        // The mean mass is taken from the scaled abundances.
        e->M = e->MeanM();
        Element[z] = std::move(e);
        lastZ = z;
    }
    // A file without a record (an empty one) is no table of no elements.
    if (lastZ < 0)
        return corrupt();
    // The count comes from the last record read, so the records are expected in ascending Z.
    NumberOfElements = lastZ + 1;
    if (Element[2] && Element[2]->NumIsotopes >= 2)
        MHe4_ = IsoM(*Element[2]->Isotope[2]);
    return true;
}

TElementName TListOfElements::ElementName(int32_t Z) const
{
    if (Z < 0 || Z > MaxZ || !Element[Z])
        return "XX";
    return Element[Z]->Name;
}

TElementName TListOfElements::HydrogenIsotopeName(double M) const
{
    switch (RoundI(M)) {
    case 1: return "H ";
    case 2: return "D ";
    case 3: return "T ";
    default: return "XX";
    }
}

double TListOfElements::ElementM(int32_t Z) const { return (Z < 0 || Z > MaxZ || !Element[Z]) ? 0.0 : Element[Z]->M; }

double TListOfElements::ElementRho(int32_t Z) const
{
    return (Z < 0 || Z > MaxZ || !Element[Z]) ? 0.0 : Element[Z]->Rho;
}

int32_t TListOfElements::ElementZ(const TElementName& ElementName) const
{
    TElement e;
    // Through GetAtomData, so "D " and "T " give 1, "A " gives 2 and unknown names give -1.
    e.GetAtomData(ElementName, false);
    return e.Z;
}

double TListOfElements::IsotopeM(int32_t Z, double M) const
{
    if (Z < 0 || Z > MaxZ || !Element[Z])
        return 0.0;
    const TElement& e = *Element[Z];
    double r = 0;
    // When several isotopes match, the last one wins; no match gives 0.
    for (int i = 1; i <= e.NumIsotopes; ++i)
        if (RoundI(IsoM(*e.Isotope[i])) == RoundI(M))
            r = IsoM(*e.Isotope[i]);
    return r;
}

double TListOfElements::IsotopeAbundantM(int32_t Z) const
{
    if (Z < 0 || Z > MaxZ || !Element[Z])
        return 0.0;
    const TElement& e = *Element[Z];
    double best = 0, m = 0;
    for (int i = 1; i <= e.NumIsotopes; ++i)
        if (e.Isotope[i]->c > best) {
            best = e.Isotope[i]->c;
            m = IsoM(*e.Isotope[i]);
        }
    return m;
}

int32_t TListOfElements::IsotopeIso(int32_t Z, double M) const
{
    if (Z < 0 || Z > MaxZ || !Element[Z])
        return 0;
    const TElement& e = *Element[Z];
    // Returns the 1-based slot, or 0 when none matches.
    for (int i = 1; i <= e.NumIsotopes; ++i)
        if (RoundI(IsoM(*e.Isotope[i])) == RoundI(M))
            return i;
    return 0;
}

double TListOfElements::MHe4() const { return MHe4_; }

std::string AtomDataProblem(const std::string& Needs)
{
    // (a program that made no list of elements, as some tests, asked no reader)
    if (!ListOfElements || ListOfElements->Problem.empty())
        return {};
    return ListOfElements->Problem + " " + Needs;
}

void InitListOfElements()
{
    DoneListOfElements();
    // The list stays in place even when reading fails; Problem then gives the reason.
    ListOfElements = new TListOfElements();
    ListOfElements->ReadData();
}

void DoneListOfElements()
{
    delete ListOfElements;
    ListOfElements = nullptr;
}
