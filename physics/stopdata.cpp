/*
 * Loads and holds the stopping-power and straggling data that a calculation needs. There are
 * global tables of heavy-ion screening factors and Yang straggling coefficients, plus lists of
 * stopping sets per projectile, target and model, and of Chu factors per target element.
 * InitStoppingData reads the two tables and creates empty lists. The lists' AddData reuses a
 * matching set or reads a new one, and SetUnused followed by DeleteUnusedData drops whatever a
 * pass did not ask for. A stopping set reads coefficient files or an energy-stopping table,
 * creating generated tables on demand, and indexes the table energies for fast interval search.
 */
#include "physics/calc.h"
#include "physics/stopdata.h"

#include "foundation/fileutils.h"
#include "foundation/numerics.h"
#include "foundation/textio.h"
#include "physics/physicsio.h"
#include "physics/stopgen.h"
#include "platform/fileresolver.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <span>
#include <string>

// Owned here: created in InitStoppingData and deleted in DoneStoppingData; null outside that span.
TLambdaCorr* LambdaCorr = nullptr;
TStraggDataYang* StraggDataYang = nullptr;
TListOfStops* ListOfStops = nullptr;
TListOfStraggs* ListOfStraggs = nullptr;

namespace {

const char* const ReadErrorTitle = "Unable to read file";
const char* const NotFoundText = "The file could not be found.";
const char* const CorruptText = "The file is corrupt.";

// A file of the stopping directory; the letter case of the name on disk may differ.
std::string StopFile(const std::string& Name) { return physicsio::StopDataFile(Name); }

} // namespace

// ---------------------------------------------------------------------------
// KKK coefficients
// ---------------------------------------------------------------------------

const TKKKNS_Data KKKNS_Coefficients[5] = {
    {},
    {0.55, 0.013, -0.0185, 0.081, 0.72, 36.5},      // H in C
    {0.46, 0.00988, -0.00901, 0.0382, 0.16, 36.5},  // He in C
    {0.68, 0.00364, -0.0097, 0.059, 0.312, 15.7},   // H in Si
    {0.63, 0.00273, -0.00495, 0.0232, 0.0703, 15.7} // He in Si
};

// The pair number indexes KKKNS_Coefficients, whose entry 0 is empty. 0 means no coefficients for
// the pair, and ReadData then falls back to the Ziegler-Biersack table.
int KKKNS_Pair(int Z1, int Z2)
{
    if (Z1 == 1 && Z2 == 6)
        return 1;
    if (Z1 == 2 && Z2 == 6)
        return 2;
    if (Z1 == 1 && Z2 == 14)
        return 3;
    if (Z1 == 2 && Z2 == 14)
        return 4;
    return 0;
}

int RoundMass(double M1) { return static_cast<int>(std::nearbyint(M1)); }

// ---------------------------------------------------------------------------
// Splines
// ---------------------------------------------------------------------------

void TIonLambda::Init() { Simmath::SplinePreset(x, y, 1e50, 1e50, SplineCoeff); }

double TIonLambda::Interpolate(double Q) const { return Simmath::SplineInterpolate(x, y, SplineCoeff, Q); }

// Positive energies are turned into log10 in place, so Init must run once per filled x. A second
// call would take logarithms of logarithms. Values of 0 or less stay as they are.
void TvFermiCorr::Init()
{
    for (double& v : x)
        if (v > 0)
            v = std::log10(v);
    Simmath::SplinePreset(x, y, 1e50, 1e50, SplineCoeff);
}

double TvFermiCorr::Interpolate(double E) const
{
    // An energy of 0 or less gives 1 instead of taking log10 of it.
    if (E <= 0)
        return 1.0;
    return Simmath::SplineInterpolate(x, y, SplineCoeff, std::log10(E));
}

// ---------------------------------------------------------------------------
// LambdaCorr and Yang coefficients
// ---------------------------------------------------------------------------

TLambdaCorr::TLambdaCorr() { Data.fill(1.0); }

// When the file is missing, only Problem is set, with no message, and the factors keep their
// earlier values.
bool TLambdaCorr::ReadData()
{
    TTextReader f;
    Problem.clear();
    if (!f.OpenFile(StopFile("LCORRHI.DAT"))) {
        Problem = std::string("Unable to read file LCORRHI.DAT. ") + NotFoundText;
        return false;
    }
    // An empty file is no table of factors 1: it is refused as a damaged
    // one, naming the line where the first record should be.
    Listed.fill(false);
    // A refusal resets every factor to 1 and clears Listed, so a partly read file never takes
    // effect.
    auto refuse = [&](int Line, const char* After) {
        Data.fill(1.0);
        Listed.fill(false);
        const std::string reason = std::string(CorruptText) + " Line " + std::to_string(Line) +
                                   " holds no element and factor that is finite and not negative" + After + ".";
        Problem = "Unable to read file " + StopFile("LCORRHI.DAT") + ". " + reason;
        physicsio::ShowError(ReadErrorTitle, "Unable to read file " + StopFile("LCORRHI.DAT") + ".\r\n" + reason);
        return false;
    };
    int records = 0;
    while (!f.SeekEof()) {
        const int line = f.LineNumber();
        int z = 0;
        double v = 0;
        // Each record is an element number and a finite, non-negative factor. A single bad record
        // refuses the whole file.
        if (!f.Read(z) || !f.Read(v) || !std::isfinite(v) || v < 0)
            return refuse(line, "");
        f.Readln();
        ++records;
        // Elements outside 1–100 still count as records but are not stored.
        if (z >= 1 && z <= 100) {
            Data[z] = v;
            Listed[size_t(z)] = true;
        }
    }
    if (records == 0)
        return refuse(f.LineNumber(), ": the file ends before its first record");
    return true;
}

double TLambdaCorr::Factor(int Z1) const
{
    // Elements outside 1–100 get factor 1.
    if (Z1 >= 1 && Z1 <= 100)
        return Data[Z1];
    return 1.0;
}

// As in TLambdaCorr, a missing file sets Problem without a message.
bool TStraggDataYang::ReadData()
{
    TTextReader f;
    Problem.clear();
    if (!f.OpenFile(StopFile("YANG_COEFF.DAT"))) {
        Problem = std::string("Unable to read file YANG_COEFF.DAT. ") + NotFoundText;
        return false;
    }
    // An empty or header-only file is no table of coefficients 0: it is
    // refused as a damaged one, naming the line where the first record
    // should be.
    Listed.fill(false);
    // A refusal zeroes all four coefficient arrays and clears Listed, so no part of a damaged file
    // is used.
    auto refuse = [&](int Line, const char* After) {
        Listed.fill(false);
        A1.fill(0);
        A2.fill(0);
        A3.fill(0);
        A4.fill(0);
        const std::string reason = std::string(CorruptText) + " Line " + std::to_string(Line) +
                                   " holds no element and four finite coefficients" + After + ".";
        Problem = "Unable to read file " + StopFile("YANG_COEFF.DAT") + ". " + reason;
        physicsio::ShowError(ReadErrorTitle, "Unable to read file " + StopFile("YANG_COEFF.DAT") + ".\r\n" + reason);
        return false;
    };
    // Three header lines are skipped without any check.
    for (int i = 0; i < 3; ++i)
        f.Readln();
    int records = 0;
    while (!f.SeekEof()) {
        const int line = f.LineNumber();
        int z = 0;
        double a[4];
        // The chain stops reading at the first failure, so a short record never takes words from
        // the next line.
        bool ok = f.Read(z);
        for (double& v : a)
            ok = ok && f.Read(v) && std::isfinite(v);
        if (!ok)
            return refuse(line, "");
        f.Readln();
        ++records;
        if (z >= 1 && z <= 100) {
            Listed[size_t(z)] = true;
            A1[z] = a[0];
            A2[z] = a[1];
            A3[z] = a[2];
            A4[z] = a[3];
        }
    }
    if (records == 0)
        return refuse(f.LineNumber(), ": the file ends before its first record");
    return true;
}

// Returns empty text for models other than Yang's. Heavy ions (Z1 ≥ 3) also need the screening
// factors, but only if LambdaCorr exists and holds a problem is that reported.
std::string StragglingCorrectionProblem(int StragglingModel, int HeaviestZ1)
{
    if (StragglingModel != ElStraggYang)
        return {};
    if (!StraggDataYang)
        return "Yang's straggling coefficients are not read.";
    if (!StraggDataYang->Problem.empty())
        return StraggDataYang->Problem + " Chu + Yang straggling needs it.";
    if (HeaviestZ1 >= 3 && LambdaCorr && !LambdaCorr->Problem.empty())
        return LambdaCorr->Problem + " Chu + Yang straggling of heavy ions needs it.";
    return {};
}

// The energy is scaled by 0.001 before the fit. With A1 = 1, A2 = 1, A3 = 0 and E = 2000, e = 2
// and the factor is 1/(2 + 0 + 1) = 1/3. Elements outside 1–100 give 1.
double TStraggDataYang::Straggling_Chu(int Z2, double E) const
{
    if (E < 1e-6)
        return 0.0;
    if (Z2 < 1 || Z2 > 100)
        return 1.0;
    const double e = 0.001 * E;
    return 1.0 / (A1[Z2] * std::pow(e, A2[Z2]) + A3[Z2] * std::pow(e, A4[Z2]) + 1.0);
}

// ---------------------------------------------------------------------------
// TStopData
// ---------------------------------------------------------------------------

namespace {

// One counter shared by all stopping sets. Each new set and each PrepareLookup takes a fresh
// number, so a revision identifies one loaded table. Relaxed order is enough because only
// uniqueness is needed.
std::atomic<unsigned long long> GNextRevision{1};

unsigned long long NewRevision() { return GNextRevision.fetch_add(1, std::memory_order_relaxed); }

} // namespace

// Returns the next number to be handed out. It changes whenever any set is created or re-indexed,
// or NoteListChange runs.
unsigned long long TStopData::Generation() { return GNextRevision.load(std::memory_order_relaxed); }

void TStopData::NoteListChange() { NewRevision(); }

TStopData::TStopData()
    : IonLambda(std::make_unique<TIonLambda>()), vFermiCorr(std::make_unique<TvFermiCorr>()), Revision_(NewRevision())
{}

TStopData::~TStopData() = default;

// Problem gets the text with each CRLF turned into a blank, giving a one-line reason; the dialog
// shows the full text. Returning false lets callers return its result directly.
bool TStopData::Refuse(const std::string& Title, const std::string& Text)
{
    Problem = Text;
    for (std::size_t p = Problem.find("\r\n"); p != std::string::npos; p = Problem.find("\r\n", p))
        Problem.replace(p, 2, " ");
    physicsio::ShowError(Title, Text);
    return false;
}

// Projectile and rounded mass must match first. Neutron sets (Z1 = 0) match any model. The nuclear
// model matters only for the three kinds whose tables add nuclear stopping; Andersen-Ziegler and
// user tables ignore it.
bool TStopData::Matches(int Z1_, int RoundedM1, int Electronic, int Nuclear) const
{
    if (Z1 != Z1_ || RoundMass(M1) != RoundedM1)
        return false;
    if (Z1 == 0)
        return true;
    if (ElectronicStoppingModel != Electronic)
        return false;
    const bool tableWithNuclear =
        Electronic == ElStopZieglerBiersack || Electronic == ElStopKKK || Electronic == ElStopSRIM;
    return !tableWithNuclear || NuclearStoppingModel == Nuclear;
}

// The models are stored before any check, so a set describes the request it was read for. Z2 ≤ 0
// or Z1 < 0 reads nothing and fails.
bool TStopData::ReadData(int Electronic, int Nuclear)
{
    ElectronicStoppingModel = Electronic;
    NuclearStoppingModel = Nuclear;
    if (Z2 <= 0 || Z1 < 0)
        return false;
    if (Z1 == 0) {
        // A neutron loses no energy: an empty set that every model evaluates to 0.
        FileName = "None";
        return true;
    }
    switch (Electronic) {
    case ElStopAndersenZiegler: return ReadData_AZ();
    case ElStopZieglerBiersack: return ReadData_ZB(Nuclear);
    case ElStopKKK:
        // KKK stopping has its own table only for the four listed pairs; every other pair uses the
        // Ziegler-Biersack table.
        if (KKKNS_Pair(Z1, Z2) != 0) {
            ReadCoeff_KKKNS();
            return ReadData_KKKNS(Nuclear);
        }
        return ReadData_ZB(Nuclear);
    case ElStopUserTable: return ReadData_XY();
    case ElStopSRIM: return ReadData_SRIM2003(Nuclear);
    default: return false;
    }
}

bool TStopData::ReadData_AZ()
{
    if (Z1 == 0) {
        FileName = "None";
        return true;
    }
    // Helium uses STOPHE.DAT with 5 coefficients per line, and every other projectile uses
    // STOPH.DAT with 12.
    const std::string name = (Z1 == 2) ? "STOPHE.DAT" : "STOPH.DAT";
    const int n = (Z1 == 2) ? 5 : 12;
    FileName = name;
    TTextReader f;
    if (!f.OpenFile(StopFile(name))) {
        Refuse(ReadErrorTitle, "Unable to read file " + name + ".\r\n " + NotFoundText);
        return false;
    }
    bool found = false;
    // The search stops at the first line for Z2. Lines before it must be well formed, but lines
    // after it are never read.
    while (!found && !f.SeekEof()) {
        const int line = f.LineNumber();
        // The first two characters of each line are skipped unread before the element number.
        f.ReadString(2);
        int z = 0;
        bool ok = f.Read(z);
        TAZ_Array a{};
        for (int k = 1; k <= n && ok; ++k)
            ok = f.Read(a[k]) && std::isfinite(a[k]);
        if (!ok) {
            Refuse(ReadErrorTitle, "Unable to read file " + StopFile(name) + ".\r\n" + CorruptText + " Line " +
                                       std::to_string(line) + " holds no " + std::to_string(n) +
                                       " finite coefficients after the element.");
            return false;
        }
        f.Readln();
        if (z == Z2) {
            A_AZ = a;
            found = true;
        }
    }
    if (!found) {
        Refuse(ReadErrorTitle, "Unable to read file " + name + ".\r\n" + "The file holds no coefficients for element " +
                                   std::to_string(Z2) + ".");
        return false;
    }
    // Heavy ions are stopped with the screening-length factor of LCORRHI.DAT.
    if (Z1 >= 3 && LambdaCorr && !LambdaCorr->Problem.empty())
        return Refuse(ReadErrorTitle,
                      LambdaCorr->Problem + "\r\nThe Andersen-Ziegler stopping of heavy ions needs it.");
    // Without LambdaCorr the factor is 1. A problem in the screening factors refuses heavy ions
    // only.
    LambdaCorr_AZ = LambdaCorr ? LambdaCorr->Factor(Z1) : 1.0;
    return true;
}

// Both files are read row by row in parallel: 16 numbers from SCOEF.95A fill columns 1–16, and 38
// from SCOEF.95B fill columns 17–54; index 0 stays unused. All 93 rows must be present.
bool TStopData::ReadCoeff_ZB()
{
    if (Z1 == 0) {
        FileName = "None";
        return true;
    }
    const std::string both = "SCOEF.95A or SCOEF.95B";
    if (Z1 < 1 || Z1 > 92 || Z2 < 1 || Z2 > 92) {
        Refuse("Ziegler-Biersack stopping not available",
               "The Ziegler-Biersack stopping coefficients cover atomic numbers 1 "
               "to 92 only (projectile " +
                   std::to_string(Z1) + ", target " + std::to_string(Z2) + ").");
        return false;
    }
    FileName = "SCOEF.95A,SCOEF.95B";
    TTextReader fa, fb;
    if (!fa.OpenFile(StopFile("SCOEF.95A")) || !fb.OpenFile(StopFile("SCOEF.95B"))) {
        Refuse(ReadErrorTitle, "Unable to read file " + both + ".\r\n" + NotFoundText);
        return false;
    }
    for (int i = 0; i < 2; ++i) {
        fa.Readln();
        fb.Readln();
    }
    // Only the rows needed are kept: projectile, target and the grid row 93.
    double rowZ1[55] = {}, rowZ2[55] = {}, row93[55] = {};
    int rows = 0;
    for (int r = 1; r <= 93; ++r) {
        // A file that ends early stops the loop, and the check after it refuses fewer than 93
        // rows.
        if (fa.SeekEof() || fb.SeekEof())
            break;
        double row[55] = {};
        const int lineA = fa.LineNumber(), lineB = fb.LineNumber();
        bool okA = true, okB = true;
        for (int c = 1; c <= 16 && okA; ++c)
            okA = fa.Read(row[c]) && std::isfinite(row[c]);
        for (int c = 17; c <= 54 && okA && okB; ++c)
            okB = fb.Read(row[c]) && std::isfinite(row[c]);
        if (!okA || !okB) {
            // The message names the file that failed: if the A part was fine, the B line is
            // blamed.
            const std::string file = StopFile(okA ? "SCOEF.95B" : "SCOEF.95A");
            Refuse(ReadErrorTitle, "Unable to read file " + file + ".\r\n" + CorruptText + " Line " +
                                       std::to_string(okA ? lineB : lineA) + " holds no " + (okA ? "38" : "16") +
                                       " finite numbers.");
            return false;
        }
        fa.Readln();
        fb.Readln();
        if (r == Z1)
            std::copy(std::begin(row), std::end(row), rowZ1);
        if (r == Z2)
            std::copy(std::begin(row), std::end(row), rowZ2);
        if (r == 93)
            std::copy(std::begin(row), std::end(row), row93);
        rows = r;
    }
    if (rows < 93) {
        Refuse(ReadErrorTitle, "Unable to read file " + both + ".\r\n" + CorruptText);
        return false;
    }
    // Everything taken from the target's row: vFermi is column 7, and A_ZB[1..12] come from
    // columns 9–20 (k = 1 reads column 9).
    vFermi = rowZ2[7];
    for (int k = 1; k <= 12; ++k)
        A_ZB[k] = rowZ2[k + 8];
    // Spline points: x from row 93 and y from the projectile's or target's row, from column 22 for
    // IonLambda (i = 0 reads column 22) and from column 41 for vFermiCorr. Each Init follows its
    // filling.
    for (int i = 0; i < TIonLambda::NumPoints; ++i) {
        IonLambda->x[i] = row93[22 + i];
        IonLambda->y[i] = rowZ1[22 + i];
    }
    IonLambda->Init();
    for (int i = 0; i < TvFermiCorr::NumPoints; ++i) {
        vFermiCorr->x[i] = row93[41 + i];
        vFermiCorr->y[i] = rowZ2[41 + i];
    }
    vFermiCorr->Init();
    return true;
}

namespace {

// An energy in whole keV for a message; a table may hold any number, so
// values beyond the integers are written in exponent form instead of cast.
std::string WholeKeV(double E)
{
    // trunc cuts toward zero, so 1234.7 gives "1234". Adding 0.0 turns −0 into 0. Values of 1e15
    // or more print as "%.6g", e.g. "1e+20".
    char text[40];
    if (std::fabs(E) < 1e15)
        std::snprintf(text, sizeof text, "%.0f", std::trunc(E) + 0.0);
    else
        std::snprintf(text, sizeof text, "%.6g", E);
    return text;
}

} // namespace

double TStopData::BeyondTable(double E) const
{
    const double last = StoppingXY_E[NumXY - 1];
    // exchange returns the previous flag, so only the first call per set warns, even when several
    // threads arrive together. Every energy above the table gets the last stopping value.
    if (!BeyondTableWarned.exchange(true, std::memory_order_relaxed)) {
        physicsio::ShowWarning("Stopping power data end", "The stopping power table " + FileName + " ends at " +
                                                              WholeKeV(last) + " keV, below the " + WholeKeV(E) +
                                                              " keV asked for; its last value is used above its end.");
    }
    return StoppingXY_S[NumXY - 1];
}

void TStopData::ReadCoeff_KKKNS()
{
    const int pair = KKKNS_Pair(Z1, Z2);
    // Pairs without coefficients leave KKKNS_Data unchanged.
    if (pair != 0)
        KKKNS_Data = KKKNS_Coefficients[pair];
}

bool TStopData::ReadGeneratedTable(TableKind Kind, int Nuclear)
{
    // The arrays are cleared to MaxXY zeros first, so a failed read leaves an empty table.
    NumXY = 0;
    StoppingXY_E.assign(MaxXY, 0.0);
    StoppingXY_S.assign(MaxXY, 0.0);
    std::string name;
    switch (Kind) {
    case TableKind::ZB: name = Zb::ZBStoppingFileName(Z1, M1, Z2); break;
    case TableKind::KKKNS: name = Kkkns::KKKNSStoppingFileName(Z1, M1, Z2); break;
    case TableKind::SRIM: name = Srim2003::SRIM2003StoppingFileName(Z1, M1, Z2); break;
    }
    FileName = StopFile(name);
    TTextReader f;
    // A table that cannot be opened is generated, and then opened again. Only a failure to
    // generate or to reopen is refused.
    if (!f.OpenFile(FileName)) {
        bool made = false;
        switch (Kind) {
        case TableKind::ZB: made = Zb::CreateZBStopping(Z1, M1, Z2); break;
        case TableKind::KKKNS: made = Kkkns::CreateKKKNSStopping(Z1, M1, Z2); break;
        case TableKind::SRIM: made = Srim2003::CreateSRIM2003Stopping(Z1, M1, Z2); break;
        }
        if (made)
            FileName = StopFile(name);
        if (!made || !f.OpenFile(FileName)) {
            const std::string guide = "Consult the TARVEX User's Guide for trouble shooting.";
            switch (Kind) {
            case TableKind::ZB:
                Refuse("Unable to create stopping power data file",
                       "Unable to create Ziegler-Biersack stopping power data file.\r\n" + guide);
                break;
            case TableKind::KKKNS:
                Refuse("Unable to create stopping power data file",
                       "Unable to create KKKNS stopping power data file.\r\n" + guide);
                break;
            case TableKind::SRIM:
                Refuse("Unable to create stopping power data file.",
                       "Unable to create SRIM stopping power data file.\r\n"
                       "Consult the TARVEX User's Guide (\"Using SRIM stopping "
                       "powers\") for trouble shooting.");
                break;
            }
            return false;
        }
    }
    // The reader is closed because ReadNumberTable opens the file itself.
    f.Close();
    Fileutils::TNumberTableRules rules;
    rules.Columns = 3;
    // SRIM tables have 4 header lines; the generated ZB and KKKNS tables have none.
    rules.HeaderLines = Kind == TableKind::SRIM ? 4 : 0;
    rules.MinPoints = 2;
    rules.MaxPoints = MaxXY;
    // The electronic stopping, in the table's unit.
    const double scale = (Kind == TableKind::SRIM) ? 0.001 : 1.0;
    rules.RangeColumn = 1;
    // Bounds are converted into the file's unit, so a bound of 5 becomes 5000 for an SRIM table in
    // eV.
    rules.MinValue = MinStopping / scale;
    rules.MaxValue = MaxStopping / scale;
    rules.ValueName = "an electronic stopping";
    rules.ValueUnit = Kind == TableKind::SRIM ? " eV per 1e15 atoms/cm²" : " keV per 1e15 atoms/cm²";
    const Fileutils::TNumberTable t = Fileutils::ReadNumberTable(FileName, rules);
    if (!t.Problem.empty())
        return Refuse(ReadErrorTitle, "Unable to read file " + name + ".\r\n" + t.Problem);
    NumXY = int(t.Columns[0].size());
    for (int i = 0; i < NumXY; ++i) {
        // Stopping is (electronic + nuclear) × scale, with the third column dropped for
        // NuclStopNone. An SRIM row of 1000, 200, 5 gives (200 + 5) × 0.001 = 0.205.
        const double sn = Nuclear == NuclStopNone ? 0 : t.Columns[2][std::size_t(i)];
        StoppingXY_E[std::size_t(i)] = t.Columns[0][std::size_t(i)];
        StoppingXY_S[std::size_t(i)] = (t.Columns[1][std::size_t(i)] + sn) * scale;
    }
    // The search hint is reset because an old interval may lie outside the new table.
    LastInterval.store(0, std::memory_order_relaxed);
    PrepareLookup();
    return true;
}

bool TStopData::ReadData_ZB(int Nuclear) { return ReadGeneratedTable(TableKind::ZB, Nuclear); }

bool TStopData::ReadData_KKKNS(int Nuclear) { return ReadGeneratedTable(TableKind::KKKNS, Nuclear); }

bool TStopData::ReadData_SRIM2003(int Nuclear) { return ReadGeneratedTable(TableKind::SRIM, Nuclear); }

bool TStopData::ReadData_XY()
{
    NumXY = 0;
    StoppingXY_E.assign(MaxXY, 0.0);
    StoppingXY_S.assign(MaxXY, 0.0);
    // The user file name is built from Z1, rounded mass and Z2: Z1 = 2, M1 = 4.0026, Z2 = 14 gives
    // STOP_2_4_14.DAT.
    FileName = "STOP_" + std::to_string(Z1) + "_" + std::to_string(RoundMass(M1)) + "_" + std::to_string(Z2) + ".DAT";
    Fileutils::TNumberTableRules rules;
    rules.MinPoints = 2;
    rules.MaxPoints = MaxXY;
    rules.RangeColumn = 1;
    rules.MinValue = MinStopping;
    rules.MaxValue = MaxStopping;
    rules.ValueName = "a stopping";
    rules.ValueUnit = " keV per 1e15 atoms/cm²";
    const std::string file = StopFile(FileName);
    const Fileutils::TNumberTable t = Fileutils::ReadNumberTable(file, rules);
    bool ok = t.Problem.empty();
    if (ok) {
        NumXY = int(t.Columns[0].size());
        std::copy(t.Columns[0].begin(), t.Columns[0].end(), StoppingXY_E.begin());
        std::copy(t.Columns[1].begin(), t.Columns[1].end(), StoppingXY_S.begin());
    }
    // The index is rebuilt even on failure, so revision and index belong to the emptied table.
    LastInterval.store(0, std::memory_order_relaxed);
    PrepareLookup();
    if (!ok)
        return Refuse(ReadErrorTitle, "Unable to read file " + file + ".\r\n" + t.Problem);
    return true;
}

namespace {

// For positive finite doubles, bit patterns sort like the values, so shifting them right groups
// neighbouring energies into buckets.
inline unsigned long long BitsOf(double x) { return std::bit_cast<unsigned long long>(x); }

} // namespace

// Every call takes a new revision. Shift 63 with base 0 and an empty index mean "no index". An
// index is built only for at least 3 points, a positive first energy, a finite last one and
// strictly rising energies; otherwise SearchInterval searches.
void TStopData::PrepareLookup()
{
    Revision_ = NewRevision();
    Lookup_.clear();
    LookupShift_ = 63;
    LookupBase_ = 0;
    const int n = std::min<int>(NumXY, static_cast<int>(StoppingXY_E.size()));
    if (n < 3 || n > static_cast<int>(StoppingXY_S.size()))
        return;
    const double* X = StoppingXY_E.data();
    if (!(X[0] > 0) || !std::isfinite(X[n - 1]))
        return;
    for (int i = 1; i < n; ++i)
        if (!(X[i] > X[i - 1]))
            return;
    // The coarsest buckets with at most one table energy inside each, within a
    // bounded table size (else the finest allowed: a lookup that misses falls
    // back to the search).
    constexpr std::size_t MaxBuckets = 1 << 16;
    // Each step keeps bits mantissa bits: bits = 4 cuts each power-of-two range into 16 buckets,
    // so energies from 1024 to 2048 fall into buckets 64 wide. Finer steps follow while buckets
    // hold more than one table energy.
    for (unsigned bits = 4; bits <= 20; ++bits) {
        const unsigned shift = 52 - bits;
        const unsigned long long base = BitsOf(X[0]) >> shift;
        const std::size_t size = static_cast<std::size_t>((BitsOf(X[n - 1]) >> shift) - base) + 1;
        // When the table would pass 65536 entries, the last, finer table built stays in use.
        if (size > MaxBuckets)
            break;
        std::vector<int> lookup(size);
        int k = 0, steps = 0;
        for (std::size_t j = 0; j < size; ++j) {
            // Lowest energy of bucket j (the first one starts at the table).
            const double low = j == 0 ? X[0] : std::bit_cast<double>((base + j) << shift);
            const int k0 = k;
            // k becomes the last interval starting at or below the bucket's low edge, capped at n
            // − 2 so it is always a valid interval.
            while (k < n - 2 && X[k + 1] <= low)
                ++k;
            lookup[j] = k;
            // steps records how far the interval advanced across one bucket. At most 1 means a
            // lookup needs at most one step from the stored start.
            if (j > 0)
                steps = std::max(steps, k - k0);
        }
        // The last bucket reaches up to the end of the table.
        steps = std::max(steps, n - 2 - lookup[size - 1]);
        Lookup_ = std::move(lookup);
        LookupShift_ = shift;
        LookupBase_ = base;
        if (steps <= 1)
            return;
    }
}

// An interval i holds E when X[i] ≤ E < X[i + 1]. The last hit and its two neighbours are tried
// first, which suits energies that change step by step. Otherwise the search result is clamped to
// 0..n − 2, so energies below or above the table get the first or last interval.
int TStopData::SearchInterval(double E) const
{
    const int n = NumXY;
    const double* X = StoppingXY_E.data();
    auto holds = [&](int i) { return i >= 0 && i < n - 1 && X[i] <= E && E < X[i + 1]; };
    int k = LastInterval.load(std::memory_order_relaxed);
    if (!holds(k)) {
        if (holds(k - 1))
            k = k - 1;
        else if (holds(k + 1))
            k = k + 1;
        else {
            k = Simmath::Index(E, std::span<const double>(X, n)) - 1;
            if (k >= n - 1)
                k = n - 2;
            if (k < 0)
                k = 0;
        }
        // The hint only saves work: a stale value from another thread is checked again by holds
        // before use.
        LastInterval.store(k, std::memory_order_relaxed);
    }
    return k;
}

// ---------------------------------------------------------------------------
// TListOfStops
// ---------------------------------------------------------------------------

TListOfStops::TListOfStops() : StopData(1, nullptr), Used(1, false) {}

// The destructor frees every set through Reset.
TListOfStops::~TListOfStops() { Reset(); }

// Slot 0 is a placeholder, so 0 means not found.
int TListOfStops::Find(int Z1, double M1, int Z2, int Electronic, int Nuclear) const
{
    const int m = RoundMass(M1);
    for (int i = 1; i <= NumberOfStops; ++i) {
        const TStopData* s = StopData[i];
        if (s->Z2 == Z2 && s->Matches(Z1, m, Electronic, Nuclear))
            return i;
    }
    return 0;
}

bool TListOfStops::AddData(int Z1, double M1, int Z2, int Electronic, int Nuclear)
{
    // A set already loaded is reused and marked used instead of being read again.
    if (const int i = Find(Z1, M1, Z2, Electronic, Nuclear); i > 0) {
        Used[i] = true;
        return true;
    }
    if (NumberOfStops >= MaxStops) {
        Problem = "Too many stopping data sets (at most 1000).";
        physicsio::ShowError("Unable to load stopping data", Problem);
        return false;
    }
    // The list owns the new set. On a failed read it is deleted, and its Problem is kept on the
    // list.
    auto* s = new TStopData();
    s->Z1 = Z1;
    s->M1 = M1;
    s->Z2 = Z2;
    if (!s->ReadData(Electronic, Nuclear)) {
        Problem = s->Problem;
        delete s;
        return false;
    }
    ++NumberOfStops;
    StopData.push_back(s);
    Used.push_back(true);
    return true;
}

void TListOfStops::Reset()
{
    for (int i = 1; i <= NumberOfStops; ++i)
        delete StopData[i];
    NumberOfStops = 0;
    // Slot 0 is kept as the placeholder.
    StopData.assign(1, nullptr);
    Used.assign(1, false);
}

void TListOfStops::DeleteData(int i)
{
    if (i < 1 || i > NumberOfStops)
        return;
    delete StopData[i];
    // Erasing shifts later sets down by one, so indices held elsewhere become stale.
    StopData.erase(StopData.begin() + i);
    Used.erase(Used.begin() + i);
    --NumberOfStops;
}

void TListOfStops::SetUnused()
{
    // Meant to be followed by AddData for each set still needed, then DeleteUnusedData.
    for (int i = 1; i <= NumberOfStops; ++i)
        Used[i] = false;
}

void TListOfStops::DeleteUnusedData()
{
    // The backward walk keeps erasure from skipping the entry that moves into a freed slot.
    for (int i = NumberOfStops; i >= 1; --i)
        if (!Used[i])
            DeleteData(i);
}

// ---------------------------------------------------------------------------
// Chu straggling correction
// ---------------------------------------------------------------------------

bool TStraggData::ReadData()
{
    // Without a target element nothing is read, and the set counts as loaded.
    if (Z2 <= 0)
        return true;
    TTextReader f;
    const std::string file = StopFile("CHU_CORR.DAT");
    auto refuse = [this](const std::string& Text) {
        Problem = Text;
        physicsio::ShowError(ReadErrorTitle, Text);
        return false;
    };
    if (!f.OpenFile(file))
        return refuse("Unable to read file CHU_CORR.DAT. The file could not be found.");
    auto corrupt = [&](int Line, const char* What) {
        return refuse("Unable to read file " + file + ". The file is corrupt: line " + std::to_string(Line) + " " +
                      What + ".");
    };
    // The first 14 numbers are energies, each above 0 and below the one before, e.g. 1000, 800 and
    // so on. The rest of their line is skipped.
    for (int k = 1; k <= 14; ++k)
        if (!f.Read(EValue[k]) || !std::isfinite(EValue[k]) || !(EValue[k] > 0) ||
            (k > 1 && !(EValue[k] < EValue[k - 1])))
            return corrupt(f.LineNumber(), "holds no 14 falling energies above 0");
    f.Readln();
    bool found = false;
    // The search stops at the first record for Z2, and later lines are not checked. Its 14 factors
    // must be finite and not negative.
    while (!found && !f.SeekEof()) {
        const int line = f.LineNumber();
        int z = 0;
        bool ok = f.Read(z);
        std::array<double, 15> c{};
        for (int k = 1; k <= 14 && ok; ++k)
            ok = f.Read(c[k]) && std::isfinite(c[k]) && c[k] >= 0;
        if (!ok)
            return corrupt(line, "holds no element and 14 factors that are finite and not negative");
        f.Readln();
        if (z == Z2) {
            ChuFactor = c;
            found = true;
        }
    }
    // An element absent from the file gets factor 1 at all 14 energies, and reading still
    // succeeds.
    if (!found)
        for (int k = 1; k <= 14; ++k)
            ChuFactor[k] = 1.0;
    return true;
}

TListOfStraggs::TListOfStraggs() : StraggData(1, nullptr), Used(1, false) {}

TListOfStraggs::~TListOfStraggs() { Reset(); }

// Straggling sets are shared by target element alone.
bool TListOfStraggs::AddData(int Z2)
{
    for (int i = 1; i <= NumberOfStraggs; ++i)
        if (StraggData[i]->Z2 == Z2) {
            Used[i] = true;
            return true;
        }
    if (NumberOfStraggs >= MaxStraggs) {
        Problem = "Too many straggling data sets (at most 100).";
        physicsio::ShowError("Unable to load straggling data", Problem);
        return false;
    }
    auto* s = new TStraggData();
    s->Z2 = Z2;
    if (!s->ReadData()) {
        Problem = s->Problem;
        delete s;
        return false;
    }
    ++NumberOfStraggs;
    StraggData.push_back(s);
    Used.push_back(true);
    return true;
}

void TListOfStraggs::Reset()
{
    for (int i = 1; i <= NumberOfStraggs; ++i)
        delete StraggData[i];
    NumberOfStraggs = 0;
    StraggData.assign(1, nullptr);
    Used.assign(1, false);
}

void TListOfStraggs::DeleteData(int Z2)
{
    // Only the first set for the element is removed.
    for (int i = 1; i <= NumberOfStraggs; ++i)
        if (StraggData[i]->Z2 == Z2) {
            DeleteDataByIndex(i);
            return;
        }
}

void TListOfStraggs::DeleteDataByIndex(int Index)
{
    if (Index < 1 || Index > NumberOfStraggs)
        return;
    delete StraggData[Index];
    StraggData.erase(StraggData.begin() + Index);
    Used.erase(Used.begin() + Index);
    --NumberOfStraggs;
}

void TListOfStraggs::SetUnused()
{
    for (int i = 1; i <= NumberOfStraggs; ++i)
        Used[i] = false;
}

void TListOfStraggs::DeleteUnusedData()
{
    for (int i = NumberOfStraggs; i >= 1; --i)
        if (!Used[i])
            DeleteDataByIndex(i);
}

// ---------------------------------------------------------------------------
// Program-wide objects
// ---------------------------------------------------------------------------

void InitStoppingData()
{
    // Clearing first lets a second call replace all objects without leaking them. Read failures do
    // not stop start-up; their Problem texts remain for StragglingCorrectionProblem and the
    // Andersen-Ziegler reader.
    DoneStoppingData();
    LambdaCorr = new TLambdaCorr();
    LambdaCorr->ReadData();
    StraggDataYang = new TStraggDataYang();
    StraggDataYang->ReadData();
    ListOfStops = new TListOfStops();
    ListOfStraggs = new TListOfStraggs();
}

void DoneStoppingData()
{
    delete ListOfStraggs;
    ListOfStraggs = nullptr;
    delete ListOfStops;
    ListOfStops = nullptr;
    delete StraggDataYang;
    StraggDataYang = nullptr;
    delete LambdaCorr;
    LambdaCorr = nullptr;
}
