/*
 * Stores cross-section data sets, each with four particles given as Z and mass (AA, A, B, BB), a Q
 * value, an energy range in keV, a type, and optional energy/value columns with errors. They are
 * kept in a 1-based list of fixed capacity, with a Choose flag and a UserSelected flag per slot.
 * Entries enter through AddCrSec, which merges duplicates found by Ucrosssec::IdenticalCrSecData,
 * or through ForcedAddCrSec, which always copies; deletions shift later entries down. Selection
 * methods flip Choose and set UserSelected, and SetEntry then leaves such entries alone unless
 * forced. Choosing a SigmaCalc entry trims the matching Rutherford entry's EMax and the start of
 * other data, and UnselectOtherAngles and ExtendRutherfordOverUnchosenSigmaCalc extend such cut
 * Rutherford entries again. Two global tables read from Replace.lst and Replace640.lst map old
 * data file names to new ones.
 */
#include "physics/crsecdata.h"

#include "foundation/globals.h"
#include "foundation/numerics.h"
#include "foundation/stringutils.h"
#include "foundation/textio.h"
#include "physics/datapaths.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <stdexcept>

namespace {

inline bool SameMass(double a, double b) { return SameRoundedMass(a, b); }

// Case-insensitive comparison. Pure ASCII pairs are compared byte by byte with std::tolower. As
// soon as either string shows a byte of 0x80 or more, Qt's Unicode-aware comparison decides
// instead, because case-folded UTF-8 text can differ in byte length.
bool SameText(const std::string& a, const std::string& b)
{
    // Strings of equal byte length take the fast byte-wise path; a mismatch there still falls
    // through to the non-ASCII check below.
    if (a.size() == b.size()) {
        bool same = true;
        for (size_t i = 0; i < a.size() && same; ++i) {
            unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
            if (x >= 0x80 || y >= 0x80)
                return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
            same = std::tolower(x) == std::tolower(y);
        }
        if (same)
            return true;
    }
    // With differing lengths or an ASCII mismatch, only a non-ASCII byte in a can still lead to a
    // match, through the QString comparison.
    for (unsigned char c : a)
        if (c >= 0x80)
            return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
    return false;
}

// Entries from this combined data file are further told apart by their TagNr (see
// IdenticalCrSecData and TReplaceCrSecFiles::InList).
bool IsCrsda(const std::string& name) { return SameText(name, "CRSDA.DAT"); }

} // namespace

// ---------------------------------------------------------------------------
// TCrSecData

TCrSecData::TCrSecData(int32_t NewDataTyp, bool CreateErrorPoints)
{
    // Reset runs before DataTyp is set because CreateData reads DataTyp to decide whether point
    // columns exist.
    Reset();
    DataTyp = NewDataTyp;
    CreateData(CreateErrorPoints);
}

TCrSecData::~TCrSecData() { DestroyData(); }

// Puts every description field back to its empty state. Z values become -1 rather than 0, and both
// scale factors become 1. Point vectors are not touched here.
void TCrSecData::Reset()
{
    FileName.clear();
    TagNr = 0;
    Reaction.clear();
    Source.clear();
    DataAngle = 0;
    AngleSystem = 0;
    MAA = MA = MB = MBB = 0;
    ZAA = ZA = ZB = ZBB = -1;
    Q = 0;
    n = 0;
    EMin = EMax = 0;
    Typ = 0;
    AllIsotopes = false;
    NumPoints = 0;
    CrSecDataTyp = 0;
    EnFactor = 1;
    SigFactor = 1;
}

// Only records which columns the object may hold: data types 2 and 4 carry points. The vectors
// themselves grow lazily through Slot and FitStorage.
void TCrSecData::CreateData(bool CreateErrorPoints)
{
    HasPoints_ = DataTyp == 2 || DataTyp == 4;
    HasErrors_ = CreateErrorPoints;
}

// Swapping with empty temporaries releases the vectors' memory, which clear() would keep.
void TCrSecData::DestroyData()
{
    HasPoints_ = false;
    HasErrors_ = false;
    std::vector<double>().swap(Energy_);
    std::vector<double>().swap(Value_);
    std::vector<double>().swap(EnergyErr_);
    std::vector<double>().swap(ValueErr_);
}

double& TCrSecData::Slot(std::vector<double>& v, int32_t i)
{
    if (i < 1 || i > MaxPoints)
        throw std::out_of_range("cross-section data point number out of range");
    if (static_cast<size_t>(i) > v.size())
        v.resize(static_cast<size_t>(i), 0.0);
    return v[static_cast<size_t>(i - 1)];
}

// Pads every column to NumPoints entries, so that index arithmetic over the first NumPoints values
// stays within bounds. Error columns are padded only when the object holds errors. A negative
// NumPoints counts as 0.
void TCrSecData::FitStorage()
{
    const size_t n0 = static_cast<size_t>(std::max(NumPoints, 0));
    if (Energy_.size() < n0)
        Energy_.resize(n0, 0.0);
    if (Value_.size() < n0)
        Value_.resize(n0, 0.0);
    if (HasErrors_) {
        if (EnergyErr_.size() < n0)
            EnergyErr_.resize(n0, 0.0);
        if (ValueErr_.size() < n0)
            ValueErr_.resize(n0, 0.0);
    }
}

// Deep copy of another entry. Its own vectors are released first, and CreateData then re-derives
// the column flags from the copied DataTyp and the source's HasErrors_. Point columns are copied
// only for data types 2 and 4.
void TCrSecData::SetEqual(const TCrSecData& CrSecData)
{
    if (&CrSecData == this)
        return;
    DestroyData();
    FileName = CrSecData.FileName;
    TagNr = CrSecData.TagNr;
    Reaction = CrSecData.Reaction;
    Source = CrSecData.Source;
    DataAngle = CrSecData.DataAngle;
    AngleSystem = CrSecData.AngleSystem;
    MAA = CrSecData.MAA;
    MA = CrSecData.MA;
    MB = CrSecData.MB;
    MBB = CrSecData.MBB;
    ZAA = CrSecData.ZAA;
    ZA = CrSecData.ZA;
    ZB = CrSecData.ZB;
    ZBB = CrSecData.ZBB;
    Q = CrSecData.Q;
    n = CrSecData.n;
    EMin = CrSecData.EMin;
    EMax = CrSecData.EMax;
    Typ = CrSecData.Typ;
    DataTyp = CrSecData.DataTyp;
    CrSecDataTyp = CrSecData.CrSecDataTyp;
    AllIsotopes = CrSecData.AllIsotopes;
    NumPoints = CrSecData.NumPoints;
    CreateData(CrSecData.HasErrors_);
    if (DataTyp == 2 || DataTyp == 4) {
        Energy_ = CrSecData.Energy_;
        Value_ = CrSecData.Value_;
    }
    if (HasErrors_) {
        EnergyErr_ = CrSecData.EnergyErr_;
        ValueErr_ = CrSecData.ValueErr_;
    }
}

// Builds the internal formula entry for elastic scattering: Z1/M1 fill A and B, Z2/M2 fill AA and
// BB, and Q is 0. The range spans 0.001 to 1000000 keV. Source is fixed to "File: Internal" and
// FileName is empty, so the entry matches no data file.
void TCrSecData::SetRBSRutherford(int32_t Z1, double M1, int32_t Z2, double M2, int32_t RBSTyp)
{
    ZA = ZB = Z1;
    ZAA = ZBB = Z2;
    MA = MB = M1;
    MAA = MBB = M2;
    Typ = RBSTyp;
    DataTyp = 0;
    AllIsotopes = false;
    TagNr = 0;
    Q = 0;
    n = 0;
    EMin = 0.001;
    EMax = 1000000;
    Reaction.clear();
    FileName.clear();
    Source = "File: Internal";
}

// Like SetRBSRutherford, but B and BB are swapped so that the outgoing particle B carries Z2/M2
// and BB carries Z1/M1. Typ is always CrSecTypERDRutherford.
void TCrSecData::SetERDRutherford(int32_t Z1, double M1, int32_t Z2, double M2)
{
    ZA = Z1;
    ZAA = Z2;
    ZB = Z2;
    ZBB = Z1;
    MA = M1;
    MAA = M2;
    MB = M2;
    MBB = M1;
    Typ = CrSecTypERDRutherford;
    DataTyp = 0;
    AllIsotopes = false;
    TagNr = 0;
    Q = 0;
    n = 0;
    EMin = 0.001;
    EMax = 1000000;
    Reaction.clear();
    FileName.clear();
    Source = "File: Internal";
}

// Appends one point as number NumPoints+1 and silently ignores points beyond MaxPoints. FitStorage
// first makes every column as long as NumPoints, so the new point lands right after the last one
// even if a column was short.
void TCrSecData::AddDataPoint(double E, double Sigma, double EErr, double SigmaErr, bool AddErrorPoints)
{
    if (NumPoints >= MaxPoints)
        return;
    FitStorage();
    const int32_t i = NumPoints + 1;
    PointE(i) = E;
    PointS(i) = Sigma;
    if (HasErrors_) {
        // Without AddErrorPoints the error slots keep whatever they held.
        double& ee = PointEErr(i);
        double& se = PointSErr(i);
        if (AddErrorPoints) {
            ee = EErr;
            se = SigmaErr;
        }
    }
    // NumPoints moves only after all columns are written, so a throw from the accessors leaves the
    // count unchanged.
    NumPoints = i;
}

// Removes 1-based point i from every column that holds it, error columns included. Numbers outside
// 1..NumPoints are ignored.
void TCrSecData::DeleteDataPoint(int32_t i)
{
    if (i < 1 || i > NumPoints)
        return;
    FitStorage();
    // A column shorter than i keeps its length; after FitStorage only error columns of an object
    // without errors can be that short.
    auto drop = [i](std::vector<double>& v) {
        if (static_cast<size_t>(i) <= v.size())
            v.erase(v.begin() + (i - 1));
    };
    drop(Energy_);
    drop(Value_);
    drop(EnergyErr_);
    drop(ValueErr_);
    --NumPoints;
}

// Orders the first NumPoints points by ascending energy and keeps values and errors paired with
// their energies. Points with equal energies keep their relative order.
void TCrSecData::Sort()
{
    if (NumPoints < 2)
        return;
    FitStorage();
    const size_t n0 = static_cast<size_t>(NumPoints);
    // An already ordered set returns at once, without the O(n) scratch vectors.
    if (std::is_sorted(Energy_.begin(), Energy_.begin() + std::ptrdiff_t(n0)))
        return;
    // A stable sort of the point numbers, then every column in that order:
    // a data set may hold a million points.
    std::vector<size_t> order(n0);
    for (size_t i = 0; i < n0; ++i)
        order[i] = i;
    // (an energy that is no number goes last, so that the order stays strict)
    auto key = [this](size_t i) {
        return std::isnan(Energy_[i]) ? std::numeric_limits<double>::infinity() : Energy_[i];
    };
    std::stable_sort(order.begin(), order.end(), [&key](size_t a, size_t b) { return key(a) < key(b); });
    // Builds each column anew in sorted order. Values past NumPoints are copied unchanged to the
    // same positions. For example, energies 3, 1, 2 give order 1, 2, 0, and the values follow the
    // same permutation.
    auto arrange = [&](std::vector<double>& column) {
        std::vector<double> sorted(column.size());
        for (size_t i = 0; i < n0; ++i)
            sorted[i] = column[order[i]];
        std::copy(column.begin() + std::ptrdiff_t(n0), column.end(), sorted.begin() + std::ptrdiff_t(n0));
        column.swap(sorted);
    };
    arrange(Energy_);
    arrange(Value_);
    if (HasErrors_) {
        arrange(EnergyErr_);
        arrange(ValueErr_);
    }
}

// Strips everything up to the last backslash, slash or colon. For example, "C:\data\x.r33" gives
// "x.r33", and a name without a separator comes back whole.
std::string TCrSecData::GenericFileName() const
{
    const size_t p = FileName.find_last_of("\\/:");
    return p == std::string::npos ? FileName : FileName.substr(p + 1);
}

// Classifies the reaction from masses and Q: 2 when A equals B and AA equals BB with Q 0, 3 when
// the masses cross over (AA equals B, A equals BB) with Q 0, and 4 otherwise. When all four masses
// agree, both tests pass and 3 wins, since it is tested last.
int32_t TCrSecData::ReactionTyp() const
{
    int32_t r = 4;
    if (SameMass(MAA, MBB) && SameMass(MA, MB) && Q == 0)
        r = 2;
    if (SameMass(MAA, MB) && SameMass(MA, MBB) && Q == 0)
        r = 3;
    return r;
}

// Any occurrence of "SigmaCalc" anywhere in Source marks the entry.
bool TCrSecData::IsSigmaCalc() const { return Source.find("SigmaCalc") != std::string::npos; }

bool TCrSecData::IsSigmaCalc(double Theta) const
{
    // Requires angle system 0 and a data angle within 0.001745329251994 of Theta, in addition to
    // the Source test.
    return AngleSystem == 0 && std::fabs(Theta - DataAngle) < 0.001745329251994 && IsSigmaCalc();
}

// Tests whether this entry is SigmaCalc data for the given reaction and angle. All four Z values
// must match exactly, the A and B masses must match after rounding, and the AllIsotopes flags must
// agree. The AA and BB masses are compared only for per-isotope entries, since an all-isotope
// entry stands for every mass of its element.
bool TCrSecData::IsSigmaCalc(int32_t ZAA0, int32_t ZA0, int32_t ZB0, int32_t ZBB0, double MAA0, double MA0, double MB0,
                             double MBB0, double Q0, bool AllIsotopes0, double Theta) const
{
    if (!IsSigmaCalc(Theta))
        return false;
    if (ZAA != ZAA0 || ZA != ZA0 || ZB != ZB0 || ZBB != ZBB0)
        return false;
    if (!SameMass(MA, MA0) || !SameMass(MB, MB0))
        return false;
    // Relative tolerance on the magnitude, so that negative Q values match too.
    if (std::fabs(Q - Q0) > std::max(0.001 * std::fabs(Q), 1e-6))
        return false;
    if (AllIsotopes != AllIsotopes0)
        return false;
    if (!AllIsotopes && (!SameMass(MAA, MAA0) || !SameMass(MBB, MBB0)))
        return false;
    return true;
}

// Reads the three characters that follow "Source: SigmaCalc" and one separator as a number. For
// example, "Source: SigmaCalc 2.0" yields 2.0. A missing key, a truncated string, or text that
// does not parse to a finite number yields 0.
double TCrSecData::SigmaCalcVersionNr() const
{
    static const std::string key = "Source: SigmaCalc";
    const size_t p = Source.find(key);
    if (p == std::string::npos)
        return 0;
    const size_t from = p + key.size() + 1;
    if (from >= Source.size())
        return 0;
    double v = 0;
    if (!TryStrToFloat(Source.substr(from, 3), v) || !std::isfinite(v))
        return 0;
    return v;
}

// ---------------------------------------------------------------------------

bool Ucrosssec::IdenticalCrSecData(const TCrSecData& a, const TCrSecData& b)
{
    // Two entries are the same data set when the file name matches case-insensitively, Typ and all
    // four Z values are equal, the masses match after rounding, Q differs by at most 1 and the
    // AllIsotopes flags agree. The tag number is compared only when both come from CRSDA.DAT,
    // which holds several data sets.
    if (!SameText(a.FileName, b.FileName))
        return false;
    if (a.Typ != b.Typ || a.ZA != b.ZA || a.ZAA != b.ZAA || a.ZB != b.ZB || a.ZBB != b.ZBB)
        return false;
    if (!SameMass(a.MA, b.MA) || !SameMass(a.MAA, b.MAA) || !SameMass(a.MB, b.MB) || !SameMass(a.MBB, b.MBB))
        return false;
    if (std::fabs(a.Q - b.Q) > 1)
        return false;
    if (a.AllIsotopes != b.AllIsotopes)
        return false;
    if (IsCrsda(a.FileName) && IsCrsda(b.FileName) && a.TagNr != b.TagNr)
        return false;
    return true;
}

// ---------------------------------------------------------------------------
// TListOfCrSecs

TListOfCrSecs::~TListOfCrSecs() { Reset(); }

// Frees every entry and clears both flag arrays. Slots above NumberOfCrSecs are reset too, so no
// stray entry survives. Clearing FullReported_ lets the next overflow show its message again.
void TListOfCrSecs::Reset()
{
    for (int32_t i = NumberOfCrSecs; i >= 1; --i)
        CrSecData[i].reset();
    for (auto& p : CrSecData)
        p.reset();
    Choose.fill(false);
    UserSelected.fill(false);
    NumberOfCrSecs = 0;
    FullReported_ = false;
}

// Rebuilds this list as a deep copy and keeps each entry's Choose and UserSelected flags.
// Self-assignment is ignored, since Reset would otherwise destroy the source.
void TListOfCrSecs::SetEqual(const TListOfCrSecs& ListOfCrSecs)
{
    if (&ListOfCrSecs == this)
        return;
    Reset();
    for (int32_t i = 1; i <= ListOfCrSecs.NumberOfCrSecs; ++i)
        ForcedAddCrSec(*ListOfCrSecs.CrSecData[i], ListOfCrSecs.Choose[i], ListOfCrSecs.UserSelected[i]);
}

// Returns true when the list holds MaxCrSecs entries. The message box appears only on the first
// refusal until DeleteCrSec or Reset clears FullReported_, and only when MessageDlgX exists.
bool TListOfCrSecs::RefuseWhenFull()
{
    if (NumberOfCrSecs < MaxCrSecs)
        return false;
    if (!FullReported_ && MessageDlgX)
        MessageDlgX->ShowInputError("Cannot add cross section: Maximum number of cross sections reached");
    FullReported_ = true;
    return true;
}

// Appends a deep copy without a duplicate check. The new slot is NumberOfCrSecs+1, since slot 0 is
// never used.
bool TListOfCrSecs::ForcedAddCrSec(const TCrSecData& NewCrSecData, bool NewChoose, bool NewUserSelected)
{
    if (RefuseWhenFull())
        return false;
    auto p = std::make_unique<TCrSecData>(NewCrSecData.DataTyp, false);
    p->SetEqual(NewCrSecData);
    ++NumberOfCrSecs;
    CrSecData[NumberOfCrSecs] = std::move(p);
    Choose[NumberOfCrSecs] = NewChoose;
    UserSelected[NumberOfCrSecs] = NewUserSelected;
    return true;
}

// Adds only entries not yet listed. For a duplicate, Choose is updated unless the user had set it,
// and false is returned. When the list is full, nothing changes at all, not even a duplicate's
// Choose.
bool TListOfCrSecs::AddCrSec(const TCrSecData& NewCrSecData, bool NewChoose)
{
    if (RefuseWhenFull())
        return false;
    const int32_t k = CrSecInList(NewCrSecData);
    if (k > 0) {
        if (!UserSelected[k])
            Choose[k] = NewChoose;
        return false;
    }
    return ForcedAddCrSec(NewCrSecData, NewChoose, false);
}

// Both Rutherford helpers add their entry as chosen, through the same duplicate check as data
// files.
bool TListOfCrSecs::AddRBSRutherford(int32_t Z1, double M1, int32_t Z2, double M2, int32_t RBSTyp)
{
    TCrSecData d(0, false);
    d.SetRBSRutherford(Z1, M1, Z2, M2, RBSTyp);
    return AddCrSec(d, true);
}

bool TListOfCrSecs::AddERDRutherford(int32_t Z1, double M1, int32_t Z2, double M2)
{
    TCrSecData d(0, false);
    d.SetERDRutherford(Z1, M1, Z2, M2);
    return AddCrSec(d, true);
}

// Out-of-range numbers are ignored. Because later entries are copied down, pointers taken to
// entries stay valid, but each pointer then refers to the entry that moved into its slot.
void TListOfCrSecs::DeleteCrSec(int32_t CrSecNr)
{
    if (CrSecNr < 1 || CrSecNr > NumberOfCrSecs)
        return;
    // Entry objects stay in their slots: later entries are copied one slot down.
    for (int32_t k = CrSecNr; k < NumberOfCrSecs; ++k) {
        CrSecData[k]->SetEqual(*CrSecData[k + 1]);
        Choose[k] = Choose[k + 1];
        UserSelected[k] = UserSelected[k + 1];
    }
    CrSecData[NumberOfCrSecs].reset();
    Choose[NumberOfCrSecs] = false;
    UserSelected[NumberOfCrSecs] = false;
    --NumberOfCrSecs;
    // One slot is now free, so the next overflow may report again.
    FullReported_ = false;
}

// Deletes every entry whose AA particle has charge Z and, after rounding, mass M.
void TListOfCrSecs::DeleteIsotope(int32_t Z, double M)
{
    DeleteWhere([&](const TCrSecData& d) { return d.ZAA == Z && SameMass(d.MAA, M); });
}

void TListOfCrSecs::DeleteElement(int32_t Z)
{
    DeleteWhere([&](const TCrSecData& d) { return d.ZAA == Z; });
}

// Keeps only entries whose A particle has charge Z and mass M; every other entry is deleted.
void TListOfCrSecs::KeepProjectile(int32_t Z, double M)
{
    DeleteWhere([&](const TCrSecData& d) { return d.ZA != Z || !SameMass(d.MA, M); });
}

// Keeps only entries whose AA particle matches one of the first NumIsotopes list items by Z and
// rounded mass. The count is clamped to the list's size, and a count of 0 or less deletes every
// entry.
void TListOfCrSecs::KeepIsotopes(const TZandMList& IsotopeList, int32_t NumIsotopes)
{
    const int32_t n = std::min<int32_t>(NumIsotopes, static_cast<int32_t>(IsotopeList.size()));
    DeleteWhere([&](const TCrSecData& d) {
        for (int32_t k = 0; k < n; ++k)
            if (IsotopeList[k].Z == d.ZAA && SameMass(IsotopeList[k].M, d.MAA))
                return false;
        return true;
    });
}

// Same as KeepIsotopes, but by Z alone, so every isotope of a listed element stays.
void TListOfCrSecs::KeepElements(const TElementZList& ElementZList, int32_t NumElements)
{
    const int32_t n = std::min<int32_t>(NumElements, static_cast<int32_t>(ElementZList.size()));
    DeleteWhere([&](const TCrSecData& d) {
        for (int32_t k = 0; k < n; ++k)
            if (ElementZList[k] == d.ZAA)
                return false;
        return true;
    });
}

// Collects the distinct particles A and B of chosen entries, compared by Z and rounded mass, in
// list order. Particles beyond the capacity of ProjList are dropped without notice.
void TListOfCrSecs::MakeListOfProjectiles(int32_t& NumProj, TZandMList& ProjList) const
{
    NumProj = 0;
    const int32_t cap = static_cast<int32_t>(ProjList.size());
    auto add = [&](int32_t Z, double M) {
        for (int32_t k = 0; k < NumProj; ++k)
            if (ProjList[k].Z == Z && SameMass(ProjList[k].M, M))
                return;
        if (NumProj >= cap)
            return;
        ProjList[NumProj].Z = Z;
        ProjList[NumProj].M = M;
        ++NumProj;
    };
    for (int32_t i = 1; i <= NumberOfCrSecs; ++i)
        if (Choose[i]) {
            add(CrSecData[i]->ZA, CrSecData[i]->MA);
            add(CrSecData[i]->ZB, CrSecData[i]->MB);
        }
}

// Returns the 1-based number of the first entry identical to NewCrSecData, or 0 when there is
// none.
int32_t TListOfCrSecs::CrSecInList(const TCrSecData& NewCrSecData) const
{
    for (int32_t i = 1; i <= NumberOfCrSecs; ++i)
        if (Ucrosssec::IdenticalCrSecData(*CrSecData[i], NewCrSecData))
            return i;
    return 0;
}

// Whether entries i and j describe the same reaction. Typ must be equal or form the pair 0/2 or
// 1/3, the AA and B particles must agree, and Q must differ by less than 1. If either entry covers
// all isotopes, the masses are ignored. The A particles are not compared, and invalid numbers give
// false.
bool TListOfCrSecs::IdenticalReaction(int32_t i, int32_t j) const
{
    if (i < 1 || i > NumberOfCrSecs || j < 1 || j > NumberOfCrSecs)
        return false;
    const TCrSecData& a = *CrSecData[i];
    const TCrSecData& b = *CrSecData[j];
    auto pair = [&](int32_t x, int32_t y) { return (a.Typ == x && b.Typ == y) || (a.Typ == y && b.Typ == x); };
    if (!(a.Typ == b.Typ || pair(0, 2) || pair(1, 3)))
        return false;
    const bool sameQ = std::fabs(a.Q - b.Q) < 1;
    if (a.ZAA == b.ZAA && SameMass(a.MAA, b.MAA) && a.ZB == b.ZB && SameMass(a.MB, b.MB) && sameQ)
        return true;
    if ((a.AllIsotopes || b.AllIsotopes) && a.ZAA == b.ZAA && a.ZB == b.ZB && sameQ)
        return true;
    return false;
}

bool TListOfCrSecs::Overlap() const
{
    int32_t first = 0, second = 0;
    return Overlap(first, second);
}

// Finds the first pair i < j of chosen entries with the same reaction whose energy ranges
// intersect, and reports it through First and Second. Touching ends count: [100, 500] and [500,
// 900] overlap. On false, First and Second are left unchanged.
bool TListOfCrSecs::Overlap(int32_t& First, int32_t& Second) const
{
    for (int32_t i = 1; i <= NumberOfCrSecs; ++i) {
        if (!Choose[i])
            continue;
        for (int32_t j = i + 1; j <= NumberOfCrSecs; ++j) {
            if (!Choose[j] || !IdenticalReaction(i, j))
                continue;
            const TCrSecData& a = *CrSecData[i];
            const TCrSecData& b = *CrSecData[j];
            if ((a.EMin >= b.EMin && a.EMin <= b.EMax) || (b.EMin >= a.EMin && b.EMin <= a.EMax)) {
                First = i;
                Second = j;
                return true;
            }
        }
    }
    return false;
}

namespace {

// Data of one scattering angle in the laboratory system: not a formula, not
// a total cross section, not data without an angle.
bool MeasuredAtAnAngle(const TCrSecData& d)
{
    return d.DataTyp != 0 && d.CrSecDataTyp != 1 && d.DataAngle > 0 && d.AngleSystem == 0 &&
           (d.Typ == CrSecTypRBSData || d.Typ == CrSecTypERDData || d.Typ == CrSecTypNRA);
}

} // namespace

// Returns the first chosen angle-bound data entry after After whose angle differs from Theta by
// more than AngleTolerance, or 0 when there is none.
int32_t TListOfCrSecs::NextChosenAtOtherAngle(double Theta, int32_t After) const
{
    for (int32_t i = std::max(After + 1, 1); i <= NumberOfCrSecs; ++i) {
        const TCrSecData& d = *CrSecData[i];
        if (Choose[i] && MeasuredAtAnAngle(d) && std::fabs(d.DataAngle - Theta) > AngleTolerance)
            return i;
    }
    return 0;
}

// Unchooses every such entry, clears its UserSelected mark and returns how many were unchosen. The
// loop resumes after i, and i is no longer chosen.
int32_t TListOfCrSecs::UnselectOtherAngles(double Theta)
{
    int32_t count = 0;
    for (int32_t i = NextChosenAtOtherAngle(Theta); i > 0; i = NextChosenAtOtherAngle(Theta, i)) {
        Choose[i] = false;
        UserSelected[i] = false;
        ++count;
        // Choosing the data set had ended the Rutherford entry of its reaction
        // just below the data's range (SelectSigmaCalcByIndex).
        const double cut = CrSecData[i]->EMin - 0.001;
        for (int32_t j = 1; j <= NumberOfCrSecs; ++j) {
            TCrSecData& r = *CrSecData[j];
            if ((r.Typ != CrSecTypRBSRutherford && r.Typ != CrSecTypERDRutherford) || r.EMax != cut ||
                !IdenticalReaction(i, j))
                continue;
            TCrSecData whole(0, false);
            if (r.Typ == CrSecTypRBSRutherford)
                whole.SetRBSRutherford(r.ZA, r.MA, r.ZAA, r.MAA, r.Typ);
            else
                whole.SetERDRutherford(r.ZA, r.MA, r.ZAA, r.MAA);
            r.EMax = whole.EMax;
            Choose[j] = true;
        }
    }
    return count;
}

void TListOfCrSecs::SetUserSelected(bool Value)
{
    for (int32_t i = 1; i <= NumberOfCrSecs; ++i)
        UserSelected[i] = Value;
}

// True when any chosen entry is of type CrSecTypNRA.
bool TListOfCrSecs::NRAChoosen() const
{
    for (int32_t i = 1; i <= NumberOfCrSecs; ++i)
        if (Choose[i] && CrSecData[i]->Typ == CrSecTypNRA)
            return true;
    return false;
}

// True when a chosen CrSecTypNRA entry starts below E; E equal to EMin does not count.
bool TListOfCrSecs::NRAChoosenLowerEnergy(double E) const
{
    for (int32_t i = 1; i <= NumberOfCrSecs; ++i)
        if (Choose[i] && CrSecData[i]->Typ == CrSecTypNRA && E > CrSecData[i]->EMin)
            return true;
    return false;
}

// True when any chosen entry has Typ 2, 3 or 4.
bool TListOfCrSecs::NonRBSChoosen() const
{
    for (int32_t i = 1; i <= NumberOfCrSecs; ++i) {
        const int32_t t = CrSecData[i]->Typ;
        if (Choose[i] && (t == 2 || t == 3 || t == 4))
            return true;
    }
    return false;
}

// Writes a heading line, then three lines per chosen entry: reaction, source, and the range with
// two decimals in fields of width 8.
void TListOfCrSecs::WriteFile(TTextWriter& F) const
{
    F.Writeln("Reactions in the spectrum");
    for (int32_t i = 1; i <= NumberOfCrSecs; ++i) {
        if (!Choose[i])
            continue;
        const TCrSecData& d = *CrSecData[i];
        F.Writeln(d.Reaction);
        F.Writeln(d.Source);
        F.Writeln("From Emin (keV): " + FloatToFixedW(d.EMin, 8, 2) +
                  "   To Emax (keV): " + FloatToFixedW(d.EMax, 8, 2));
    }
}

// Largest Z of particle B over the chosen entries; -1 when none is chosen.
int32_t TListOfCrSecs::MaxOutgoingZ() const
{
    int32_t z = -1;
    bool any = false;
    for (int32_t i = 1; i <= NumberOfCrSecs; ++i) {
        if (!Choose[i])
            continue;
        if (!any || CrSecData[i]->ZB > z)
            z = CrSecData[i]->ZB;
        any = true;
    }
    return z;
}

// Returns whichever chosen range end, EMin or EMax, lies nearest to E. For example, E = 1000 with
// one range [500, 1200] gives distance 500, then 200, so the result is 1200. Ties keep the end
// found first, and the result is 0 when nothing is chosen.
double TListOfCrSecs::NearestBreakEnergy(double E) const
{
    double best = 0;
    double dist = std::numeric_limits<double>::infinity();
    for (int32_t i = 1; i <= NumberOfCrSecs; ++i) {
        if (!Choose[i])
            continue;
        const TCrSecData& d = *CrSecData[i];
        if (std::fabs(d.EMin - E) < dist) {
            dist = std::fabs(d.EMin - E);
            best = d.EMin;
        }
        if (std::fabs(d.EMax - E) < dist) {
            dist = std::fabs(d.EMax - E);
            best = d.EMax;
        }
    }
    return best;
}

// Both overloads look only at chosen entries and at particle AA.
bool TListOfCrSecs::CrSecSeleced(int32_t Z) const
{
    for (int32_t i = 1; i <= NumberOfCrSecs; ++i)
        if (Choose[i] && CrSecData[i]->ZAA == Z)
            return true;
    return false;
}

bool TListOfCrSecs::CrSecSeleced(int32_t Z, double M) const
{
    for (int32_t i = 1; i <= NumberOfCrSecs; ++i)
        if (Choose[i] && CrSecData[i]->ZAA == Z && SameMass(CrSecData[i]->MAA, M))
            return true;
    return false;
}

// The UnselectAll overloads change only Choose; UserSelected marks stay as they were.
void TListOfCrSecs::UnselectAll()
{
    for (int32_t i = 1; i <= NumberOfCrSecs; ++i)
        Choose[i] = false;
}

void TListOfCrSecs::UnselectAll(int32_t Z)
{
    for (int32_t i = 1; i <= NumberOfCrSecs; ++i)
        if (CrSecData[i]->ZAA == Z)
            Choose[i] = false;
}

void TListOfCrSecs::UnselectAll(int32_t Z, double M)
{
    for (int32_t i = 1; i <= NumberOfCrSecs; ++i)
        if (CrSecData[i]->ZAA == Z && SameMass(CrSecData[i]->MAA, M))
            Choose[i] = false;
}

// --- Rutherford selectors ---------------------------------------------------

namespace {
// A NaN mass passed to Of or the selectors matches every mass of the element.
constexpr double MassAny = std::numeric_limits<double>::quiet_NaN();
}

// No range check: i must lie in 1..NumberOfCrSecs.
bool TListOfCrSecs::Of(int32_t i, int32_t Z, double M) const
{
    const TCrSecData& d = *CrSecData[i];
    return d.ZAA == Z && (std::isnan(M) || SameMass(d.MAA, M));
}

// For entries of AA particle Z (and mass M unless NaN): types TypOff1 and TypOff2 are unchosen,
// and type TypOn is chosen with its range reset to 0.001 to 1000000 keV. Either way, the entry is
// marked as set by the user. Callers pass -1 where no second type is to be unchosen.
void TListOfCrSecs::SelectTyp(int32_t Z, double M, int32_t TypOn, int32_t TypOff1, int32_t TypOff2)
{
    for (int32_t i = 1; i <= NumberOfCrSecs; ++i) {
        if (!Of(i, Z, M))
            continue;
        TCrSecData& d = *CrSecData[i];
        if (d.Typ == TypOff1 || d.Typ == TypOff2) {
            Choose[i] = false;
            UserSelected[i] = true;
        } else if (d.Typ == TypOn) {
            Choose[i] = true;
            UserSelected[i] = true;
            d.EMin = 0.001;
            d.EMax = 1000000;
        }
    }
}

// Sets Choose of every matching entry of the given type to Value and marks it as set by the user.
// Ranges stay as they are.
void TListOfCrSecs::SetTyp(int32_t Z, double M, int32_t Typ, bool Value)
{
    for (int32_t i = 1; i <= NumberOfCrSecs; ++i)
        if (Of(i, Z, M) && CrSecData[i]->Typ == Typ) {
            Choose[i] = Value;
            UserSelected[i] = true;
        }
}

// Choosing type 0 entries unchooses type 2 and 4 entries of the same AA particle, and choosing
// type 1 unchooses type 3. Type 5 is chosen alone.
void TListOfCrSecs::SelectRBSRutherford(int32_t Z) { SelectTyp(Z, MassAny, 0, 2, 4); }
void TListOfCrSecs::SelectRBSRutherford(int32_t Z, double M) { SelectTyp(Z, M, 0, 2, 4); }
void TListOfCrSecs::SelectRBS2Rutherford(int32_t Z) { SelectTyp(Z, MassAny, 5, -1, -1); }
void TListOfCrSecs::SelectRBS2Rutherford(int32_t Z, double M) { SelectTyp(Z, M, 5, -1, -1); }
void TListOfCrSecs::SelectERDRutherford(int32_t Z) { SelectTyp(Z, MassAny, 1, 3, -1); }
void TListOfCrSecs::SelectERDRutherford(int32_t Z, double M) { SelectTyp(Z, M, 1, 3, -1); }

void TListOfCrSecs::SelectRutherford(int32_t Z)
{
    SelectRBSRutherford(Z);
    SelectRBS2Rutherford(Z);
    SelectERDRutherford(Z);
}

void TListOfCrSecs::SelectRutherford(int32_t Z, double M)
{
    SelectRBSRutherford(Z, M);
    SelectRBS2Rutherford(Z, M);
    SelectERDRutherford(Z, M);
}

// Applies to charges 1 through 100 only.
void TListOfCrSecs::SelectRutherfordAll()
{
    for (int32_t Z = 1; Z <= 100; ++Z)
        SelectRutherford(Z);
}

void TListOfCrSecs::UnselectRBSRutherford(int32_t Z) { SetTyp(Z, MassAny, 0, false); }
void TListOfCrSecs::UnselectRBSRutherford(int32_t Z, double M) { SetTyp(Z, M, 0, false); }
void TListOfCrSecs::UnselectRBS2Rutherford(int32_t Z) { SetTyp(Z, MassAny, 5, false); }
void TListOfCrSecs::UnselectRBS2Rutherford(int32_t Z, double M) { SetTyp(Z, M, 5, false); }
void TListOfCrSecs::UnselectERDRutherford(int32_t Z) { SetTyp(Z, MassAny, 1, false); }
void TListOfCrSecs::UnselectERDRutherford(int32_t Z, double M) { SetTyp(Z, M, 1, false); }

void TListOfCrSecs::UnselectRutherford(int32_t Z)
{
    UnselectRBSRutherford(Z);
    UnselectRBS2Rutherford(Z);
    UnselectERDRutherford(Z);
}

void TListOfCrSecs::UnselectRutherford(int32_t Z, double M)
{
    UnselectRBSRutherford(Z, M);
    UnselectRBS2Rutherford(Z, M);
    UnselectERDRutherford(Z, M);
}

void TListOfCrSecs::UnselectRutherfordAll()
{
    for (int32_t Z = 1; Z <= 100; ++Z)
        UnselectRutherford(Z);
}

// The NoUnselect variants choose the type-0 or type-1 entries without resetting their ranges or
// touching other types.
void TListOfCrSecs::SelectRBSRutherfordNoUnselect(int32_t Z) { SetTyp(Z, MassAny, 0, true); }
void TListOfCrSecs::SelectRBSRutherfordNoUnselect(int32_t Z, double M) { SetTyp(Z, M, 0, true); }
void TListOfCrSecs::SelectERDRutherfordNoUnselect(int32_t Z) { SetTyp(Z, MassAny, 1, true); }
void TListOfCrSecs::SelectERDRutherfordNoUnselect(int32_t Z, double M) { SetTyp(Z, M, 1, true); }

// For entries of the given Typ: when EMin is at or above the entry's EMax, the entry is unchosen;
// otherwise, a chosen entry's EMin is raised to EMin. For example, with EMin 3000.001, [1000,
// 5000] becomes [3000.001, 5000], while [1000, 3000] is unchosen. Entries are marked as set by the
// user either way. KeepSigmaCalc spares SigmaCalc entries.
void TListOfCrSecs::UnselectNoRutherford(int32_t Z, double M, int32_t Typ, double EMin, bool KeepSigmaCalc)
{
    for (int32_t i = 1; i <= NumberOfCrSecs; ++i) {
        if (!Of(i, Z, M))
            continue;
        TCrSecData& d = *CrSecData[i];
        if (d.Typ != Typ || (KeepSigmaCalc && d.IsSigmaCalc()))
            continue;
        if (EMin >= d.EMax)
            Choose[i] = false;
        else if (Choose[i])
            d.EMin = std::max(d.EMin, EMin);
        UserSelected[i] = true;
    }
}

// Type 2 is the data type used with RBS and type 3 the one used with ERD in these helpers.
void TListOfCrSecs::UnselectRBSNoRutherford(int32_t Z, double EMin, bool KeepSigmaCalc)
{
    UnselectNoRutherford(Z, MassAny, 2, EMin, KeepSigmaCalc);
}
void TListOfCrSecs::UnselectRBSNoRutherford(int32_t Z, double M, double EMin, bool KeepSigmaCalc)
{
    UnselectNoRutherford(Z, M, 2, EMin, KeepSigmaCalc);
}
void TListOfCrSecs::UnselectERDNoRutherford(int32_t Z, double EMin, bool KeepSigmaCalc)
{
    UnselectNoRutherford(Z, MassAny, 3, EMin, KeepSigmaCalc);
}
void TListOfCrSecs::UnselectERDNoRutherford(int32_t Z, double M, double EMin, bool KeepSigmaCalc)
{
    UnselectNoRutherford(Z, M, 3, EMin, KeepSigmaCalc);
}

// Returns the first entry of type 0, 1 or 5 with this AA particle and rounded mass. Other types
// and failures give -1.
int32_t TListOfCrSecs::FindRutherford(int32_t Z, double M, int32_t Typ) const
{
    if (Typ != 0 && Typ != 1 && Typ != 5)
        return -1;
    for (int32_t i = 1; i <= NumberOfCrSecs; ++i) {
        const TCrSecData& d = *CrSecData[i];
        if (d.ZAA == Z && SameMass(d.MAA, M) && d.Typ == Typ)
            return i;
    }
    return -1;
}

void TListOfCrSecs::SetRutherfordEMin(int32_t Z, double M, int32_t Typ, double EMin)
{
    const int32_t k = FindRutherford(Z, M, Typ);
    if (k > 0)
        CrSecData[k]->EMin = EMin;
}

void TListOfCrSecs::SetRutherfordEMax(int32_t Z, double M, int32_t Typ, double EMax)
{
    const int32_t k = FindRutherford(Z, M, Typ);
    if (k > 0)
        CrSecData[k]->EMax = EMax;
}

// These overloads ignore the mass and set the limit on every entry of that Z and type, whether
// chosen or not.
void TListOfCrSecs::SetRutherfordEMin(int32_t Z, int32_t Typ, double EMin)
{
    for (int32_t i = 1; i <= NumberOfCrSecs; ++i)
        if (CrSecData[i]->ZAA == Z && CrSecData[i]->Typ == Typ)
            CrSecData[i]->EMin = EMin;
}

void TListOfCrSecs::SetRutherfordEMax(int32_t Z, int32_t Typ, double EMax)
{
    for (int32_t i = 1; i <= NumberOfCrSecs; ++i)
        if (CrSecData[i]->ZAA == Z && CrSecData[i]->Typ == Typ)
            CrSecData[i]->EMax = EMax;
}

// --- SigmaCalc ---------------------------------------------------------------

int32_t TListOfCrSecs::FindFirstSigmaCalc(int32_t ZAA, int32_t ZA, int32_t ZB, int32_t ZBB, double MAA, double MA,
                                          double MB, double MBB, double Q, bool AllIsotopes, double Theta) const
{
    return FindNextSigmaCalc(ZAA, ZA, ZB, ZBB, MAA, MA, MB, MBB, Q, AllIsotopes, Theta, 0);
}

// Scans from iStart+1 onward and returns -1 when no entry matches; 0 is never returned.
int32_t TListOfCrSecs::FindNextSigmaCalc(int32_t ZAA, int32_t ZA, int32_t ZB, int32_t ZBB, double MAA, double MA,
                                         double MB, double MBB, double Q, bool AllIsotopes, double Theta,
                                         int32_t iStart) const
{
    for (int32_t i = std::max(iStart + 1, 1); i <= NumberOfCrSecs; ++i)
        if (CrSecData[i]->IsSigmaCalc(ZAA, ZA, ZB, ZBB, MAA, MA, MB, MBB, Q, AllIsotopes, Theta))
            return i;
    return -1;
}

// Among matching SigmaCalc entries, picks the one with the highest version number. On a tie, the
// earlier entry wins, so an entry without a readable version (0) is picked only when every match
// has version 0.
int32_t TListOfCrSecs::FindHighestVersionSigmaCalc(int32_t ZAA, int32_t ZA, int32_t ZB, int32_t ZBB, double MAA,
                                                   double MA, double MB, double MBB, double Q, bool AllIsotopes,
                                                   double Theta) const
{
    int32_t best = -1;
    double bestVersion = 0;
    for (int32_t i = FindFirstSigmaCalc(ZAA, ZA, ZB, ZBB, MAA, MA, MB, MBB, Q, AllIsotopes, Theta); i > 0;
         i = FindNextSigmaCalc(ZAA, ZA, ZB, ZBB, MAA, MA, MB, MBB, Q, AllIsotopes, Theta, i)) {
        const double v = CrSecData[i]->SigmaCalcVersionNr();
        if (best < 0 || v > bestVersion) {
            best = i;
            bestVersion = v;
        }
    }
    return best;
}

// A forced call sets Choose and marks the entry as set by the user. An unforced call changes
// Choose only on entries the user has not set, so earlier user choices survive automatic
// selection.
void TListOfCrSecs::SetEntry(int32_t i, bool v, bool ForcedSelect)
{
    if (ForcedSelect) {
        Choose[i] = v;
        UserSelected[i] = true;
    }
    if (!UserSelected[i])
        Choose[i] = v;
}

// Chooses entry i only when it is the highest-version SigmaCalc entry for its reaction and Theta.
// It then unchooses SigmaCalc entries of the other isotope kind, and shapes the neighbouring
// ranges for Typ 2 or Typ 3.
void TListOfCrSecs::SelectSigmaCalcByIndex(int32_t i, double Theta, bool ForcedSelect)
{
    if (i < 1 || i > NumberOfCrSecs)
        return;
    const TCrSecData& E = *CrSecData[i];
    if (FindHighestVersionSigmaCalc(E.ZAA, E.ZA, E.ZB, E.ZBB, E.MAA, E.MA, E.MB, E.MBB, E.Q, E.AllIsotopes, Theta) != i)
        return;
    SetEntry(i, true, ForcedSelect);
    if (!Choose[i])
        return;
    // Copies: the operations below may change the entry's range.
    const int32_t ZAA = E.ZAA, Typ = E.Typ;
    const double MAA = E.MAA, EMin = E.EMin, EMax = E.EMax;
    const bool all = E.AllIsotopes;
    if (all)
        UnselectSigmaCalcIsotopes(ZAA, Theta, Typ, ForcedSelect);
    else
        UnselectSigmaCalcAllIsotopes(ZAA, Theta, Typ, ForcedSelect);
    // Example: SigmaCalc data covering 1000–3000 keV set the Rutherford entry's EMax to 999.999.
    // Other non-SigmaCalc data of that type then start at 3000.001 or are unchosen if they end
    // there or below.
    if (Typ == 2) {
        if (all) {
            SelectRBSRutherfordNoUnselect(ZAA);
            SetRBSRutherfordEMax(ZAA, EMin - 0.001);
            UnselectRBSNoRutherford(ZAA, EMax + 0.001, true);
        } else {
            SelectRBSRutherfordNoUnselect(ZAA, MAA);
            SetRBSRutherfordEMax(ZAA, MAA, EMin - 0.001);
            UnselectRBSNoRutherford(ZAA, MAA, EMax + 0.001, true);
        }
    } else if (Typ == 3) {
        if (all) {
            SelectERDRutherfordNoUnselect(ZAA);
            SetERDRutherfordEMax(ZAA, EMin - 0.001);
            UnselectERDNoRutherford(ZAA, EMax + 0.001, true);
        } else {
            SelectERDRutherfordNoUnselect(ZAA, MAA);
            SetERDRutherfordEMax(ZAA, MAA, EMin - 0.001);
            UnselectERDNoRutherford(ZAA, MAA, EMax + 0.001, true);
        }
    }
}

// Per-isotope entries are handled in pass 0 and all-isotope entries in pass 1. Since pass 1
// unchooses per-isotope SigmaCalc entries, the all-isotope data end up chosen where both exist.
void TListOfCrSecs::SelectSigmaCalc(int32_t Z, double Theta, bool ForcedSelect)
{
    for (int pass = 0; pass < 2; ++pass)
        for (int32_t i = 1; i <= NumberOfCrSecs; ++i) {
            const TCrSecData& d = *CrSecData[i];
            if (d.IsSigmaCalc(Theta) && d.ZAA == Z && d.AllIsotopes == (pass == 1))
                SelectSigmaCalcByIndex(i, Theta, ForcedSelect);
        }
}

void TListOfCrSecs::SelectSigmaCalc(double Theta, bool ForcedSelect)
{
    for (int pass = 0; pass < 2; ++pass)
        for (int32_t i = 1; i <= NumberOfCrSecs; ++i) {
            const TCrSecData& d = *CrSecData[i];
            if (d.IsSigmaCalc(Theta) && d.AllIsotopes == (pass == 1))
                SelectSigmaCalcByIndex(i, Theta, ForcedSelect);
        }
}

// Unchooses the per-isotope SigmaCalc entries of element Z and type Typ, through SetEntry so that
// unforced calls respect user choices.
void TListOfCrSecs::UnselectSigmaCalcIsotopes(int32_t Z, double /*Theta*/, int32_t Typ, bool ForcedSelect)
{
    for (int32_t i = 1; i <= NumberOfCrSecs; ++i) {
        const TCrSecData& d = *CrSecData[i];
        if (d.IsSigmaCalc() && d.Typ == Typ && d.ZAA == Z && !d.AllIsotopes)
            SetEntry(i, false, ForcedSelect);
    }
}

// Counterpart that unchooses the all-isotope SigmaCalc entries of element Z and type Typ.
void TListOfCrSecs::UnselectSigmaCalcAllIsotopes(int32_t Z, double /*Theta*/, int32_t Typ, bool ForcedSelect)
{
    for (int32_t i = 1; i <= NumberOfCrSecs; ++i) {
        const TCrSecData& d = *CrSecData[i];
        if (d.IsSigmaCalc() && d.Typ == Typ && d.ZAA == Z && d.AllIsotopes)
            SetEntry(i, false, ForcedSelect);
    }
}

// After SigmaCalc entries of Z are unchosen, Rutherford entries cut short for them are stretched
// back.
void TListOfCrSecs::UnselectSigmaCalc(int32_t Z, bool ForcedSelect)
{
    for (int32_t i = 1; i <= NumberOfCrSecs; ++i)
        if (CrSecData[i]->IsSigmaCalc() && CrSecData[i]->ZAA == Z)
            SetEntry(i, false, ForcedSelect);
    ExtendRutherfordOverUnchosenSigmaCalc(Z);
}

void TListOfCrSecs::UnselectSigmaCalcAll(bool ForcedSelect)
{
    for (int32_t i = 1; i <= NumberOfCrSecs; ++i)
        if (CrSecData[i]->IsSigmaCalc())
            SetEntry(i, false, ForcedSelect);
    // -1 tells ExtendRutherfordOverUnchosenSigmaCalc to treat every element.
    ExtendRutherfordOverUnchosenSigmaCalc(-1);
}

// For each unchosen SigmaCalc RBS or ERD data entry, finds chosen Rutherford entries of the same
// kind and element that end 0.001 keV below it. It raises their EMax to the full formula range,
// but stops 0.001 keV below the lowest start of any other chosen entry of the same reaction above.
// For example, with EMax 999.999, SigmaCalc starting at 1000 and other chosen data starting at
// 3000, EMax becomes 2999.999.
void TListOfCrSecs::ExtendRutherfordOverUnchosenSigmaCalc(int32_t Z)
{
    // Choosing SigmaCalc data ended the Rutherford entry of their reaction
    // 0.001 keV below them (SelectSigmaCalcByIndex); a range saved in a
    // document and read again may differ from that in its last digits.
    constexpr double kSameEnd = 0.0005;
    for (int32_t s = 1; s <= NumberOfCrSecs; ++s) {
        const TCrSecData& sc = *CrSecData[s];
        if (Choose[s] || !sc.IsSigmaCalc() || (Z >= 0 && sc.ZAA != Z) ||
            (sc.Typ != CrSecTypRBSData && sc.Typ != CrSecTypERDData))
            continue;
        const int32_t rutherford = sc.Typ == CrSecTypRBSData ? CrSecTypRBSRutherford : CrSecTypERDRutherford;
        for (int32_t r = 1; r <= NumberOfCrSecs; ++r) {
            TCrSecData& ru = *CrSecData[r];
            if (!Choose[r] || ru.Typ != rutherford || ru.ZAA != sc.ZAA ||
                (!sc.AllIsotopes && !SameRoundedMass(ru.MAA, sc.MAA)) ||
                !(std::fabs(ru.EMax - (sc.EMin - 0.001)) <= kSameEnd))
                continue;
            TCrSecData whole(0, false);
            if (rutherford == CrSecTypRBSRutherford)
                whole.SetRBSRutherford(ru.ZA, ru.MA, ru.ZAA, ru.MAA, rutherford);
            else
                whole.SetERDRutherford(ru.ZA, ru.MA, ru.ZAA, ru.MAA);
            double top = whole.EMax;
            // Other chosen data of the reaction above keep their range.
            for (int32_t j = 1; j <= NumberOfCrSecs; ++j)
                if (j != r && Choose[j] && IdenticalReaction(r, j) && CrSecData[j]->EMin > ru.EMax)
                    top = std::min(top, CrSecData[j]->EMin - 0.001);
            // max() ensures the end is only ever raised, never lowered.
            ru.EMax = std::max(ru.EMax, top);
        }
    }
}

// Reports, for each of the first NumIsotopes isotopes and for both the RBS and the ERD kind,
// stretches of [EFrom, ETo] covered by no chosen Rutherford or data entry. A kind with no chosen
// range at all is skipped and never reported. Gaps up to JoinGap are ignored. An empty or inverted
// interval gives no result.
std::vector<TListOfCrSecs::TUncoveredRange>
TListOfCrSecs::UncoveredRanges(const TZandMList& IsotopeList, int32_t NumIsotopes, double EFrom, double ETo) const
{
    std::vector<TUncoveredRange> result;
    if (!(EFrom < ETo))
        return result;
    std::vector<std::pair<double, double>> ranges;
    for (int32_t k = 0; k < NumIsotopes && k < int32_t(IsotopeList.size()); ++k) {
        const int32_t Z = IsotopeList[size_t(k)].Z;
        const double M = IsotopeList[size_t(k)].M;
        for (const bool recoil : {false, true}) {
            const int32_t rutherford = recoil ? CrSecTypERDRutherford : CrSecTypRBSRutherford;
            const int32_t data = recoil ? CrSecTypERDData : CrSecTypRBSData;
            ranges.clear();
            for (int32_t i = 1; i <= NumberOfCrSecs; ++i) {
                const TCrSecData& d = *CrSecData[i];
                // All-isotope entries count for every isotope of their element, and entries with
                // inverted ranges are left out.
                if (Choose[i] && (d.Typ == rutherford || d.Typ == data) && d.ZAA == Z &&
                    (d.AllIsotopes || SameRoundedMass(d.MAA, M)) && d.EMin <= d.EMax)
                    ranges.emplace_back(d.EMin, d.EMax);
            }
            if (ranges.empty())
                continue;
            std::sort(ranges.begin(), ranges.end());
            // Walk up from EFrom: `covered` is the highest energy reached so far.
            double covered = EFrom;
            for (const auto& [lo, hi] : ranges) {
                if (covered >= ETo)
                    break;
                // Example: ranges [0, 1000] and [2000, 3000] with EFrom 0 and ETo 5000 report
                // 1000–2000 here and 3000–5000 after the loop, as long as JoinGap is smaller than
                // these gaps.
                if (lo - covered > JoinGap)
                    result.push_back({Z, M, recoil, covered, std::min(lo, ETo)});
                covered = std::max(covered, hi);
            }
            if (ETo - covered > JoinGap)
                result.push_back({Z, M, recoil, covered, ETo});
        }
    }
    return result;
}

// Returns the first entry whose name without path equals FileName case-insensitively, when both
// are non-empty. Otherwise, an entry matches when its Reaction equals Name1 exactly and the names
// also match, which includes two empty names. The result is -1 when there is no match.
int32_t TListOfCrSecs::FindCrSec(const std::string& FileName, const std::string& Name1) const
{
    for (int32_t i = 1; i <= NumberOfCrSecs; ++i) {
        const TCrSecData& d = *CrSecData[i];
        const std::string g = d.GenericFileName();
        if (!g.empty() && !FileName.empty() && SameText(g, FileName))
            return i;
        if (d.Reaction == Name1 && SameText(g, FileName))
            return i;
    }
    return -1;
}

// Lists every pair i < j of entries whose names without path match case-insensitively, with the
// full names stored in parallel. An entry shared three times yields three pairs.
void TListOfCrSecs::DuplicateFileNames(TFileNames& ListOfFiles1, TFileNames& ListOfFiles2) const
{
    ListOfFiles1.clear();
    ListOfFiles2.clear();
    for (int32_t i = 1; i <= NumberOfCrSecs; ++i) {
        const std::string gi = CrSecData[i]->GenericFileName();
        if (gi.empty())
            continue; // entries without a file (Rutherford) share no file
        for (int32_t j = i + 1; j <= NumberOfCrSecs; ++j)
            if (SameText(gi, CrSecData[j]->GenericFileName())) {
                ListOfFiles1.push_back(CrSecData[i]->FileName);
                ListOfFiles2.push_back(CrSecData[j]->FileName);
            }
    }
}

// ---------------------------------------------------------------------------
// TReplaceCrSecFiles

TReplaceCrSecFiles* ReplaceCrSecFiles = nullptr;
// Both tables are created by InitReplaceCrSecFiles and freed by DoneReplaceCrSecFiles; they are
// null outside that span.
TReplaceCrSecFiles* ReplaceCrSecFiles640 = nullptr;

void TReplaceCrSecFiles::ReadData(const std::string& FileName) { ReadDataFromFile(CrSecDataFile(FileName)); }

// Reads one rule per line as "old, new, tag", splitting at the last two commas. For example,
// "a.r33, b.r33, 7" gives old a.r33, new b.r33 and tag 7. With one comma, only the new name and
// the tag are set; with none, only the tag. A tag that is not an integer becomes 0. Every line,
// blank ones too, adds a rule, and a file that fails to open leaves the table empty.
void TReplaceCrSecFiles::ReadDataFromFile(const std::string& FullName)
{
    NumberOfFiles = 0;
    FileName1.clear();
    FileName2.clear();
    TagNr.clear();
    TTextReader r;
    if (!r.OpenFile(FullName))
        return;
    // A line is read before the end test: an empty file gives one empty line.
    do {
        std::string s = r.ReadLine();
        const size_t b = s.rfind(',');
        if (b != std::string::npos)
            s[b] = ' ';
        // The first comma is blanked already, so this finds the one before it. Any earlier commas
        // stay inside the old name.
        const size_t c = s.rfind(',');
        if (c != std::string::npos)
            s[c] = ' ';
        std::string oldName, newName, tag;
        if (b != std::string::npos && c != std::string::npos) {
            oldName = Stringutils::Trim(s.substr(0, c + 1));
            newName = Stringutils::Trim(s.substr(c, b - c));
            tag = Stringutils::Trim(s.substr(b));
        } else if (b != std::string::npos) {
            newName = Stringutils::Trim(s.substr(0, b));
            tag = Stringutils::Trim(s.substr(b));
        } else {
            tag = Stringutils::Trim(s);
        }
        int t = 0;
        if (!TryStrToInt(tag, t))
            t = 0;
        FileName1.push_back(oldName);
        FileName2.push_back(newName);
        TagNr.push_back(t);
        ++NumberOfFiles;
    } while (!r.Eof());
}

// Returns the last rule whose old name matches case-insensitively, or -1. Tags count only for
// CRSDA.DAT, and an empty name never matches.
int32_t TReplaceCrSecFiles::InList(const std::string& FileName, int32_t Tag) const
{
    if (FileName.empty())
        return -1;
    const bool crsda = IsCrsda(FileName);
    int32_t k = -1;
    for (int32_t i = 0; i < NumberOfFiles; ++i)
        if (SameText(FileName1[static_cast<size_t>(i)], FileName) && (!crsda || TagNr[static_cast<size_t>(i)] == Tag))
            k = i;
    return k;
}

// Overwrites FileName with the new name of the matching rule; on false it is left unchanged.
bool TReplaceCrSecFiles::Replace(std::string& FileName, int32_t Tag) const
{
    const int32_t k = InList(FileName, Tag);
    if (k < 0)
        return false;
    FileName = FileName2[static_cast<size_t>(k)];
    return true;
}

void InitReplaceCrSecFiles()
{
    // Frees earlier tables first, so initialising again does not leak them.
    DoneReplaceCrSecFiles();
    ReplaceCrSecFiles = new TReplaceCrSecFiles;
    ReplaceCrSecFiles->ReadData("Replace.lst");
    ReplaceCrSecFiles640 = new TReplaceCrSecFiles;
    ReplaceCrSecFiles640->ReadData("Replace640.lst");
}

void DoneReplaceCrSecFiles()
{
    delete ReplaceCrSecFiles640;
    ReplaceCrSecFiles640 = nullptr;
    delete ReplaceCrSecFiles;
    ReplaceCrSecFiles = nullptr;
}
