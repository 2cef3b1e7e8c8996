#pragma once
// Stopping-power and straggling data: the coefficient sets and tables that the
// element formulas evaluate, and the caches shared by all elements of a
// calculation (ListOfStops, ListOfStraggs).

#include "foundation/numerics.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <memory>
#include <string>
#include <vector>

// Coefficient arrays numbered from 1 (element 0 unused).
using TAZ_Array = std::array<double, 13>;
using TZB_Array = std::array<double, 13>;

// KKK coefficients of one projectile/target pair.
struct TKKKNS_Data {
    double s = 0, a0 = 0, a1 = 0, a2 = 0, a3 = 0, b = 0;
};

// The KKK pairs: 1 H in C, 2 He in C, 3 H in Si, 4 He in Si (index 0 unused).
extern const TKKKNS_Data KKKNS_Coefficients[5];
// Index of the KKK pair of (Z1, Z2), 0 when the pair has no KKK coefficients.
int KKKNS_Pair(int Z1, int Z2);

// Natural cubic spline of the ion screening parameter over the ionisation fraction q.
class TIonLambda {
public:
    static constexpr int NumPoints = 18;
    double x[NumPoints] = {};
    double y[NumPoints] = {};
    double SplineCoeff[NumPoints] = {};
    void Init();
    double Interpolate(double Q) const;
};

// Natural cubic spline of the Fermi-velocity correction over log10(E).
class TvFermiCorr {
public:
    static constexpr int NumPoints = 14;
    double x[NumPoints] = {};
    double y[NumPoints] = {};
    double SplineCoeff[NumPoints] = {};
    // Replaces every positive x by log10(x), then prepares the spline.
    void Init();
    // Spline at log10(E); 1 for E <= 0.
    double Interpolate(double E) const;
};

// Heavy-ion screening-length correction per projectile atomic number.
class TLambdaCorr {
public:
    TLambdaCorr();
    std::array<double, 101> Data; // 1..100
    // Reads "LCORRHI.DAT"; a missing file leaves all factors at 1 and says
    // nothing, a damaged one (an empty one too) says so naming the line.
    // Elements without a line keep the factor 1. Either way Problem
    // says why, and what needs the factors (the Andersen-Ziegler stopping
    // and Yang's straggling of heavy ions) is refused with it.
    bool ReadData();
    std::string Problem;
    double Factor(int Z1) const;
    // Whether the file gave Z1 a line (an element without one has factor 1).
    bool Lists(int Z1) const { return Z1 >= 1 && Z1 <= 100 && Listed[size_t(Z1)]; }
    std::array<bool, 101> Listed{};
};

// Yang's fit of Chu's straggling correction, per target element 1..100.
class TStraggDataYang {
public:
    std::array<double, 101> A1{}, A2{}, A3{}, A4{};
    // Reads "YANG_COEFF.DAT"; false (no message) when missing, false after a
    // message naming the line when damaged (as is a file without a record
    // after its three header lines). Either way Problem says why, and
    // a calculation with Chu + Yang straggling is refused with it.
    bool ReadData();
    std::string Problem;
    // Whether the file gave Z2 a line (an element without one has factor 1).
    bool Lists(int Z2) const { return Z2 >= 1 && Z2 <= 100 && Listed[size_t(Z2)]; }
    std::array<bool, 101> Listed{};
    // Correction factor at energy per mass E (keV/amu); 0 below 1e-6.
    double Straggling_Chu(int Z2, double E) const;
};

// The stopping data of one projectile/target pair for one stopping model.
class TStopData {
public:
    TStopData();
    ~TStopData();
    TStopData(const TStopData&) = delete;
    TStopData& operator=(const TStopData&) = delete;

    std::string FileName;
    int Z1 = -1;
    int Z2 = -1;
    double M1 = 0;
    // Model codes the set was read for (part of the cache key); -1 before a read.
    int ElectronicStoppingModel = -1;
    int NuclearStoppingModel = -1;

    TAZ_Array A_AZ{};
    double LambdaCorr_AZ = 0;
    TZB_Array A_ZB{};
    double vFermi = 0;
    std::unique_ptr<TIonLambda> IonLambda;
    std::unique_ptr<TvFermiCorr> vFermiCorr;
    TKKKNS_Data KKKNS_Data;

    // Table of energies (keV) and stopping (keV per 1e15 atoms/cm2), points 0..NumXY-1.
    static constexpr int MaxXY = 1000;
    // The stopping a table may give (keV per 1e15 atoms/cm2). Real stopping
    // powers lie between some 1e-6 (protons near 1 GeV in hydrogen) and a few
    // (the heaviest ions near their maximum in heavy targets); a table of 0
    // lets the beam pass every layer without losing energy, and values far
    // beyond either bound pile the counts into a few channels or spread them
    // to nothing. Read tables hold their stopping within these bounds.
    static constexpr double MinStopping = 1e-9;
    static constexpr double MaxStopping = 1e3;
    int NumXY = 0;
    std::vector<double> StoppingXY_E;
    std::vector<double> StoppingXY_S;

    // The cache key: same Z1 and rounded mass, read for these model codes
    // (the nuclear code counts only for the tables that hold the nuclear
    // part; a neutron's empty set fits every model).
    bool Matches(int Z1, int RoundedM1, int ElectronicStoppingModel, int NuclearStoppingModel) const;

    // Reads the set of the model; false after a message (its text also in
    // Problem, on one line) when a file cannot be read or used: a table is
    // refused whole, naming file and line, rather than used cut short.
    bool ReadData(int ElectronicStoppingModel, int NuclearStoppingModel);
    std::string Problem;
    bool ReadData_AZ();
    // Reads the Ziegler-Biersack coefficients and both splines; false (after a
    // message) when the coefficient files cannot be read or the pair is not covered.
    bool ReadCoeff_ZB();
    void ReadCoeff_KKKNS();
    bool ReadData_ZB(int NuclearStoppingModel);
    bool ReadData_KKKNS(int NuclearStoppingModel);
    bool ReadData_SRIM2003(int NuclearStoppingModel);
    bool ReadData_XY();

    // Linear interpolation in the table: 0 below it; above it the last value
    // (with one warning per table: the table ends below the energy asked
    // for). The interval is found
    // through the lookup prepared when the table was read, else by starting
    // from the interval of the previous call.
    [[gnu::always_inline]] inline double InterpolateXY(double E) const;

    // Prepares the constant-time interval lookup of InterpolateXY for the
    // current table (called by the readers; call again after changing the
    // table by hand: a stale lookup only costs speed, but the layers' merged
    // stopping tables are made again only for a new revision).
    void PrepareLookup();
    // Changes at every PrepareLookup, and no two sets share one: what is made
    // from the table (a layer's merged stopping) is made again when it differs.
    unsigned long long Revision() const { return Revision_; }
    // Grows with every new revision of any set and with every change of an
    // element's list of sets (TElement::InitStop, SetEqual, ClearStopRefs, a
    // new element): what was found in the elements' lists (a layer's sets for
    // one projectile) holds while it stays the same.
    static unsigned long long Generation();
    // Marks a change of an element's list of sets.
    static void NoteListChange();

private:
    enum class TableKind { ZB, KKKNS, SRIM };
    bool ReadGeneratedTable(TableKind Kind, int NuclearStoppingModel);
    // Shows Text under Title, keeps it in Problem and gives false.
    bool Refuse(const std::string& Title, const std::string& Text);
    // The interval k (0 <= k <= n - 2) with X[k] <= E < X[k + 1] (or k = n - 2
    // at E = X[n - 1]) for X[0] <= E <= X[n - 1] by a search from the interval
    // of the previous call.
    int SearchInterval(double E) const;
    // Shared by all calculations that read the table, also at the same time
    // from several threads: only a hint where to start, any value is correct.
    mutable std::atomic<int> LastInterval{0};
    mutable std::atomic<bool> BeyondTableWarned{false};
    // The stopping above the table's last energy: its last value, warned once.
    [[gnu::cold]] double BeyondTable(double E) const;
    // The interval lookup: the bit patterns of positive doubles grow with
    // their values, so their leading bits (exponent and the leading bits of
    // the mantissa) cut the energy axis into nearly logarithmic buckets.
    // Lookup_ holds the interval at the low end of each bucket; the buckets
    // are narrow enough that at most one table energy lies inside one, so an
    // energy's interval is the bucket's or the next. A lookup that does not
    // hold (a table changed by hand since) falls back to the search.
    std::vector<int> Lookup_;
    unsigned long long Revision_;
    unsigned LookupShift_ = 63;
    unsigned long long LookupBase_ = 0;
};

inline double TStopData::InterpolateXY(double E) const
{
    const int n = NumXY;
    if (n < 1 || E < StoppingXY_E[0])
        return 0.0;
    if (E > StoppingXY_E[n - 1])
        return BeyondTable(E);
    if (n == 1)
        return StoppingXY_S[0];
    const double* X = StoppingXY_E.data();
    const double* S = StoppingXY_S.data();
    int k;
    const unsigned long long j = (std::bit_cast<unsigned long long>(E) >> LookupShift_) - LookupBase_;
    if (j < Lookup_.size()) {
        k = std::min(Lookup_[j], n - 2);
        if (k < n - 2 && X[k + 1] <= E)
            ++k;
        if (!(X[k] <= E && (E < X[k + 1] || k == n - 2)))
            k = SearchInterval(E);
    } else {
        k = SearchInterval(E);
    }
    return Simmath::Interpolate(X[k], S[k], X[k + 1], S[k + 1], E);
}

// Round(M1) as used in the cache key and in table names (halves to even).
int RoundMass(double M1);

class TListOfStops {
public:
    static constexpr int MaxStops = 1000;
    TListOfStops();
    ~TListOfStops();
    TListOfStops(const TListOfStops&) = delete;
    TListOfStops& operator=(const TListOfStops&) = delete;

    int NumberOfStops = 0;
    // 1-based: StopData[i], Used[i] for i = 1..NumberOfStops (slot 0 unused).
    std::vector<TStopData*> StopData;
    std::vector<bool> Used;

    // Finds the set of (Z1, round(M1), Z2, models) or loads it; false when the
    // read fails (the list is then unchanged, the reason in Problem) or the
    // list is full.
    bool AddData(int Z1, double M1, int Z2, int ElectronicStoppingModel, int NuclearStoppingModel);
    // Why the last AddData that failed did so (a calculation names it).
    std::string Problem;
    // Position of the set with this key, 0 when absent.
    int Find(int Z1, double M1, int Z2, int ElectronicStoppingModel, int NuclearStoppingModel) const;
    void Reset();
    void DeleteData(int i);
    void SetUnused();
    void DeleteUnusedData();
};

// Chu's straggling correction of one target element.
class TStraggData {
public:
    int Z2 = -1;
    std::array<double, 15> EValue{};    // 1..14, falling
    std::array<double, 15> ChuFactor{}; // 1..14
    // Reads the factors of Z2 from "CHU_CORR.DAT"; false after a message
    // naming the file and the line that cannot be used (kept in Problem).
    bool ReadData();
    std::string Problem;

    // For EValue[1] > E > EValue[14] (the energies fall): the last index lo
    // whose energy is not below E, so that E lies in [EValue[lo+1], EValue[lo]].
    // Four halvings without a branch; EValue[14] is below E, so the probe that
    // could pass it stops there.
    static int Interval(const double* ev, double E)
    {
        int lo = E <= ev[9] ? 9 : 1;
        lo = E <= ev[lo + 4] ? lo + 4 : lo;
        const int k = lo + 2 < 14 ? lo + 2 : 14;
        lo = E <= ev[k] ? k : lo;
        return E <= ev[lo + 1] ? lo + 1 : lo;
    }
};

class TListOfStraggs {
public:
    static constexpr int MaxStraggs = 100;
    TListOfStraggs();
    ~TListOfStraggs();
    TListOfStraggs(const TListOfStraggs&) = delete;
    TListOfStraggs& operator=(const TListOfStraggs&) = delete;

    int NumberOfStraggs = 0;
    std::vector<TStraggData*> StraggData; // 1-based
    std::vector<bool> Used;

    // False when the read fails, the reason in Problem (as above).
    bool AddData(int Z2);
    std::string Problem;
    void Reset();
    void DeleteData(int Z2);
    void DeleteDataByIndex(int Index);
    void SetUnused();
    void DeleteUnusedData();
};

// Why a calculation cannot use the straggling it is asked for: Chu + Yang
// straggling needs Yang's coefficients, and for heavy ions (HeaviestZ1 3 or
// more) the factors of LCORRHI.DAT; empty when it can.
std::string StragglingCorrectionProblem(int StragglingModel, int HeaviestZ1);

extern TLambdaCorr* LambdaCorr;
extern TStraggDataYang* StraggDataYang;
extern TListOfStops* ListOfStops;
extern TListOfStraggs* ListOfStraggs;

// Creates and reads LambdaCorr and StraggDataYang, then the empty lists.
void InitStoppingData();
void DoneStoppingData();
