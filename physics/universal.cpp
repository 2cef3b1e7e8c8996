/*
 * Turns the universal-potential tables into screening factors that multiply an unscreened
 * Rutherford cross section. ReadData fills the tables, each with one reduced energy C and its
 * angle and cross-section nodes, and each table's Prepare turns its nodes into
 * screened-over-unscreened ratios. ScreeningFactorCM interpolates linearly in angle within a table
 * and quadratically in ln C across three neighbouring tables. The free functions and the TIsotope
 * routines read the global Universal, and give 0 while it is null. Between EMax and three times
 * EMax the isotope routines blend the table factor into RBSRutherford1 or RBSRutherford2.
 */
#include "physics/universal.h"

#include "foundation/globals.h"
#include "foundation/numerics.h"
#include "foundation/textio.h"
#include "foundation/units.h"
#include "physics/calc.h"
#include "physics/datapaths.h"
#include "physics/isotope.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>

using namespace Uuniversal;

using Uisotope::AngleFloor;
using Uisotope::EnergyFloor;
using Uisotope::RutherfordConst;

// Created by InitUniversal and deleted by DoneUniversal; null before the first and after the
// second.
TUniversal* Universal = nullptr;

// ---------------------------------------------------------------------------

double TUniversalData::ScreeningLength(int32_t Z1, int32_t Z2)
{
    // For Z1 = Z2 = 1 both powers are 1, so a is half of ScreeningLengthCoeff; larger atomic
    // numbers give a shorter length.
    return ScreeningLengthCoeff / (std::pow(static_cast<double>(Z1), 0.23) + std::pow(static_cast<double>(Z2), 0.23));
}

double TUniversalData::Rutherford_CM(int32_t Z1, int32_t Z2, double E, double Theta)
{
    // Below either floor the cross section is 0, which also keeps sin(Theta/2) away from 0 in the
    // division.
    if (E < EnergyFloor || Theta < AngleFloor)
        return 0;
    const double zz = static_cast<double>(Z1 * Z2) / E;
    const double s = std::sin(0.5 * Theta);
    const double s2 = s * s;
    // At Theta = pi the sine is 1, so the result is (Z1*Z2/E)^2 * RutherfordConst.
    return zz * zz * RutherfordConst / (s2 * s2);
}

// Needs T and CS already read; ReadData calls it for every table only after the whole file was
// read without error.
void TUniversalData::Prepare()
{
    // Rutherford_CM at the table's own energy C*Z1*Z2*e^2/a is
    // RutherfordConst*(a/(C e^2))^2/sin^4(T/2), so the node ratio
    // CS*a^2*1e27/Rutherford_CM is the same for every pair of particles.
    const double k = C * C * E2 * E2 * 1e27 / RutherfordConst;
    // Nodes run 1..NumAngles; index 0 of every array is unused.
    for (int i = 1; i <= NumAngles; ++i) {
        if (T[i] < AngleFloor) {
            NodeFactor_[i] = 0; // no unscreened value: counts as fully screened
            continue;
        }
        const double s = std::sin(0.5 * T[i]);
        const double s2 = s * s;
        // Multiplying by sin^4(T/2) cancels the unscreened angular dependence; at T = pi the
        // factor is just CS[i]*k.
        NodeFactor_[i] = CS[i] * k * s2 * s2;
    }
}

// Computes a on every call; TUniversal passes its cached length to the other overload instead.
double TUniversalData::Screening(int32_t Z1, int32_t Z2, double Theta_CM) const
{
    return Screening(Z1, Z2, ScreeningLength(Z1, Z2), Theta_CM);
}

double TUniversalData::Screening(int32_t Z1, int32_t Z2, double a, double Theta_CM) const
{
    if (Theta_CM < AngleFloor)
        return 0;
    // k is used as the lower node of the bracket T[k]..T[k+1]; 0 gives no bracket and a factor of
    // 0, and NumAngles is moved down one so that k+1 stays inside the array.
    int k = Simmath::Index(Theta_CM, std::span<const double>(T.data() + 1, NumAngles));
    if (k == 0)
        return 0;
    if (k == NumAngles)
        k = NumAngles - 1;
    // The table's energy for the pair; below the energy floor no node has a value.
    if (C * Z1 * Z2 * E2 / a < EnergyFloor)
        return 0;
    const double f1 = NodeFactor_[k], f2 = NodeFactor_[k + 1];
    // Two nodes at the same angle would divide by zero; their mean is taken instead.
    if (T[k] == T[k + 1])
        return 0.5 * (f1 + f2);
    // With f1 = 0.8, f2 = 0.6 and Theta_CM halfway between the nodes, the factor is 0.7.
    return f1 + (f2 - f1) * (Theta_CM - T[k]) / (T[k + 1] - T[k]);
}

// ---------------------------------------------------------------------------

TUniversal::TUniversal() { ReadData(CrSecDataFile("Universal/" + CSFileName)); }

TUniversal::TUniversal(const std::string& FullFileName) { ReadData(FullFileName); }

// Back to the not-read state: ReadData calls it first, and again on a damaged file, so that no
// partly read table stays usable.
void TUniversal::Clear()
{
    C.fill(0);
    lnC.fill(0);
    for (auto& t : UniversalData)
        t = TUniversalData();
    Loaded_ = false;
    Problem_.clear();
}

// Expected layout per table: one line with C, then NumAngles lines each holding an angle in
// degrees and a cross section.
void TUniversal::ReadData(const std::string& FullFileName)
{
    Clear();
    TTextReader r;
    if (!r.OpenFile(FullFileName)) {
        // No tables: a calculation with universal screening is refused.
        Problem_ = "Unable to read file " + FullFileName + ". The file could not be found.";
        return;
    }
    try {
        // Every number finite; the reduced energy above 0, the angles rising
        // within a table, the cross sections not negative: the tables are
        // interpolated, and one wrong number would change every screening.
        auto next = [&r](const char* what, double above) {
            if (r.SeekEof())
                throw ETextReadError("unexpected end of the file");
            const int line = r.LineNumber();
            const double v = r.ReadReal();
            if (!std::isfinite(v) || !(v > above)) {
                char text[32];
                const auto end = std::to_chars(text, text + sizeof text, v).ptr;
                throw ETextReadError("line " + std::to_string(line) + " holds " + std::string(text, end) + ", not " +
                                     what);
            }
            return v;
        };
        for (int i = 1; i <= NumTables; ++i) {
            TUniversalData& t = UniversalData[i];
            t.C = next("a reduced energy above 0", 0);
            r.Readln();
            t.lnC = std::log(t.C);
            // Starting at -1 lets a first angle of 0 pass; every later angle must exceed the one
            // before.
            double angle = -1; // degrees
            for (int j = 1; j <= NumAngles; ++j) {
                angle = next("an angle above the one before", angle);
                t.T[j] = angle * Units::DegToRad;
                // A bound just below 0 lets a cross section of exactly 0 through while negative
                // values are rejected.
                t.CS[j] = next("a cross section of at least 0", -std::numeric_limits<double>::min());
                r.Readln();
            }
        }
    } catch (const ETextReadError& e) {
        // A damaged table must not stop the program: it is reported, and a
        // calculation with universal screening is refused naming the line.
        Clear();
        Problem_ =
            "Unable to read file " + FullFileName + ". " + e.what() + ": the universal screening tables are damaged.";
        // The dialog is only shown when a message sink exists; Problem_ is set either way.
        if (MessageDlgX)
            MessageDlgX->ShowError("Unable to read file", "Unable to read file " + FullFileName + ".\r\n" + e.what() +
                                                              ": the universal screening tables are damaged.");
        return;
    }
    // C and lnC copies are what ScreeningFactorCM searches; they stay 0 unless the whole file was
    // read.
    for (int i = 1; i <= NumTables; ++i) {
        UniversalData[i].Prepare();
        C[i] = UniversalData[i].C;
        lnC[i] = UniversalData[i].lnC;
    }
    Loaded_ = true;
}

// Only the pair of atomic numbers is the key, so every TUniversal in a thread shares the cached
// value; that holds because a depends on Z1 and Z2 alone.
double TUniversal::ScreeningLength(int32_t Z1, int32_t Z2) const
{
    // the value of the last pair, kept per thread: spectra calculated at
    // once share these tables
    thread_local int32_t lastZ1 = -1, lastZ2 = -1;
    thread_local double lastA = 0;
    if (Z1 != lastZ1 || Z2 != lastZ2) {
        lastA = TUniversalData::ScreeningLength(Z1, Z2);
        lastZ1 = Z1;
        lastZ2 = Z2;
    }
    return lastA;
}

// Reduced energy C = a * E_CM / (Z1 * Z2 * e^2); CToE is its inverse after converting to the
// laboratory energy.
double TUniversal::ECMToC(int32_t Z1, int32_t Z2, double E_CM) const
{
    return ScreeningLength(Z1, Z2) * E_CM / (Z1 * Z2 * E2);
}

double TUniversal::EToC(int32_t Z1, double M1, int32_t Z2, double M2, double E) const
{
    // E * M2 / (M1 + M2) is the centre-of-mass energy of a projectile M1 striking M2 at rest.
    return ECMToC(Z1, Z2, E * M2 / (M1 + M2));
}

double TUniversal::CToE(int32_t Z1, double M1, int32_t Z2, double M2, double C0) const
{
    return (M1 + M2) / M2 * C0 * Z1 * Z2 * E2 / ScreeningLength(Z1, Z2);
}

double TUniversal::EMax(int32_t Z1, double M1, int32_t Z2, double M2) const
{
    // The laboratory energy at which C reaches the largest table's C, so the tables cover energies
    // up to it.
    return C[NumTables] * (M1 + M2) * Z1 * Z2 * E2 / (M2 * ScreeningLength(Z1, Z2));
}

double TUniversal::ScreeningFactorCM(int32_t Z1, int32_t Z2, double E_CM, double Theta_CM) const
{
    if (E_CM < EnergyFloor || Theta_CM < AngleFloor)
        return 0;
    const double c = ECMToC(Z1, Z2, E_CM);
    // Above the largest tabulated energy, or without tables, the factor is 0; the isotope routines
    // do not use it above EMax.
    if (!Loaded_ || c > C[NumTables])
        return 0;
    // Below the first table the first table's factor holds: the factor falls
    // towards low energies, and 0 would remove the scattering altogether.
    const double a = ScreeningLength(Z1, Z2);
    if (c < C[1])
        return UniversalData[1].Screening(Z1, Z2, a, Theta_CM);
    int k = Simmath::Index(c, std::span<const double>(C.data() + 1, NumTables));
    // Clamping k to 2..NumTables-1 guarantees the three tables k-1, k and k+1 exist.
    if (k <= 1)
        k = 2;
    if (k >= NumTables)
        k = NumTables - 1;
    const double S1 = UniversalData[k - 1].Screening(Z1, Z2, a, Theta_CM);
    const double S2 = UniversalData[k].Screening(Z1, Z2, a, Theta_CM);
    const double S3 = UniversalData[k + 1].Screening(Z1, Z2, a, Theta_CM);
    const double y1 = lnC[k - 1], y2 = lnC[k], y3 = lnC[k + 1];
    // Equal ln C values would divide by zero; the mean of the three factors is used instead.
    if (y1 == y2 || y1 == y3 || y2 == y3)
        return (S1 + S2 + S3) * 0.333333333;
    const double y = std::log(c);
    // Lagrange quadratic in ln C: at y = y2 the first and third terms vanish and the result is S2.
    return S1 * (y - y2) * (y - y3) / ((y1 - y2) * (y1 - y3)) + S2 * (y - y1) * (y - y3) / ((y2 - y1) * (y2 - y3)) +
           S3 * (y - y1) * (y - y2) / ((y3 - y1) * (y3 - y2));
}

double TUniversal::ScreeningFactor(int32_t Z1, double M1, int32_t Z2, double M2, double E, double Theta) const
{
    if (E < EnergyFloor || Theta < AngleFloor)
        return 0;
    const double ECM = E * M2 / (M1 + M2);
    // Lab-to-centre-of-mass angle: Theta_CM = Theta + asin(M1/M2 sin Theta); the clamp keeps
    // asin's argument in range. For M1 = M2 and Theta = 30 degrees, Theta_CM is 60 degrees.
    const double s = std::clamp(M1 / M2 * std::sin(Theta), -1.0, 1.0);
    return ScreeningFactorCM(Z1, Z2, ECM, Theta + std::asin(s));
}

double TUniversal::ScreeningFactor2(int32_t Z1, double M1, int32_t Z2, double M2, double E, double Theta) const
{
    // The second kinematic solution exists only for a projectile heavier than the target and below
    // the limiting angle asin(M2/M1).
    if (E < EnergyFloor || Theta < AngleFloor || M1 <= M2 || Theta > 0.999999 * std::asin(M2 / M1))
        return 0;
    const double ECM = E * M2 / (M1 + M2);
    const double s = std::clamp(M1 / M2 * std::sin(Theta), -1.0, 1.0);
    return ScreeningFactorCM(Z1, Z2, ECM, Theta - std::asin(s) + std::numbers::pi);
}

// ---------------------------------------------------------------------------

void InitUniversal()
{
    // Repeated calls keep the first instance.
    if (!Universal)
        Universal = new TUniversal();
}

void DoneUniversal()
{
    delete Universal;
    Universal = nullptr;
}

std::string UniversalScreeningProblem(int32_t ScreeningModel)
{
    // Other models never need the tables, so they report no problem.
    if (ScreeningModel != ScreeningUniversal)
        return {};
    if (!Universal)
        return "The universal screening tables are not read.";
    if (!Universal->Loaded())
        return Universal->Problem() + " Universal screening needs it.";
    return {};
}

double UniversalEMax(int32_t Z1, double M1, int32_t Z2, double M2)
{
    return Universal ? Universal->EMax(Z1, M1, Z2, M2) : 0.0;
}

double UniversalScreeningFactor(int32_t Z1, double M1, int32_t Z2, double M2, double E, double Theta)
{
    return Universal ? Universal->ScreeningFactor(Z1, M1, Z2, M2, E, Theta) : 0.0;
}

double UniversalScreeningFactor2(int32_t Z1, double M1, int32_t Z2, double M2, double E, double Theta)
{
    return Universal ? Universal->ScreeningFactor2(Z1, M1, Z2, M2, E, Theta) : 0.0;
}

// ---------------------------------------------------------------------------
// Isotope cross sections with universal screening

using Uisotope::RecoilCutoff;

double TIsotope::RBSRutherfordUniversal(int32_t Z1, double M1, double E, double Theta)
{
    if (E < EnergyFloor || Theta < AngleFloor)
        return 0;
    const int32_t Z2 = F_Z;
    const double M2 = F_M;
    const double Em = UniversalEMax(Z1, M1, Z2, M2);
    // Up to EMax the tables give the factor directly.
    if (E <= Em)
        return RBSRutherford0(Z1, M1, E, Theta) * UniversalScreeningFactor(Z1, M1, Z2, M2, E, Theta);
    if (E <= 3 * Em) {
        // Evaluated a little below Em, inside the tabulated range of reduced energies.
        const double SU = UniversalScreeningFactor(Z1, M1, Z2, M2, Em * 0.9999999, Theta);
        const double s3 = RBSRutherford0(Z1, M1, 3 * Em, Theta);
        if (s3 <= 0)
            return 0;
        const double SA = RBSRutherford1(Z1, M1, 3 * Em, Theta) / s3;
        const double l1 = std::log(Em), l3 = std::log(3 * Em);
        // Linear in ln E: S is SU at E = Em and SA at E = 3*Em, so the result joins both
        // neighbouring ranges; E = sqrt(3)*Em gives the midpoint of SU and SA.
        const double S = l1 == l3 ? 0.5 * (SU + SA) : SU + (SA - SU) * (std::log(E) - l1) / (l3 - l1);
        return S * RBSRutherford0(Z1, M1, E, Theta);
    }
    return RBSRutherford1(Z1, M1, E, Theta);
}

double TIsotope::RBSRutherford2Universal(int32_t Z1, double M1, double E, double Theta)
{
    if (E < EnergyFloor || Theta < AngleFloor)
        return 0;
    const int32_t Z2 = F_Z;
    const double M2 = F_M;
    const double Em = UniversalEMax(Z1, M1, Z2, M2);
    if (E <= Em)
        return RBSRutherford3(Z1, M1, E, Theta) * UniversalScreeningFactor2(Z1, M1, Z2, M2, E, Theta);
    if (E <= 3 * Em) {
        const double SU = UniversalScreeningFactor2(Z1, M1, Z2, M2, Em * 0.9999999, Theta);
        const double s3 = RBSRutherford3(Z1, M1, 3 * Em, Theta);
        if (s3 <= 0)
            return 0;
        const double SA = RBSRutherford2(Z1, M1, 3 * Em, Theta) / s3;
        const double l1 = std::log(Em), l3 = std::log(3 * Em);
        const double S = l1 == l3 ? 0.5 * (SU + SA) : SU + (SA - SU) * (std::log(E) - l1) / (l3 - l1);
        return S * RBSRutherford3(Z1, M1, E, Theta);
    }
    return RBSRutherford2(Z1, M1, E, Theta);
}

double TIsotope::ERDRutherfordUniversal(int32_t Z1, double M1, double E0, double Theta)
{
    const double M2 = F_M;
    if (E0 < EnergyFloor || M2 <= 0 || Theta > RecoilCutoff)
        return 0;
    const double phi = std::max(Theta, 0.0001745329251994);
    // The inverse collision: the target atom moves with the same relative
    // velocity against the projectile at rest; it has caches of its own.
    const double Ep = M2 / M1 * E0;
    const double thetaP = std::atan2(std::sin(2 * phi), M2 / M1 - std::cos(2 * phi));
    // The recoil leaves at phi in the laboratory, so the centre-of-mass scattering angle is pi -
    // 2*phi.
    const double thetaCM = std::numbers::pi - 2 * phi;
    // A separate isotope with the projectile's Z and M, so the collision is evaluated with the
    // roles of the two particles swapped.
    TIsotope inverse;
    inverse.SetZAndM(Z1, M1);
    const double e = inverse.RBSRutherfordUniversal(F_Z, M2, Ep, thetaP);
    const double q = std::sin(thetaP) / std::sin(thetaCM);
    return q * q * std::cos(thetaCM - thetaP) * 4 * std::cos(phi) * e;
}
