/*
 * Models one layer of a sample: its elements and their fractions, thickness D with variance s2,
 * per-element stopping power correction factors, thickness roughness (none, a gamma distribution,
 * or a table read from a file) and porosity. TLayer owns its elements through unique_ptr and holds
 * one each of TStopFactor, TLayerRoughness and TLayerPorosity. Composition work (normalising,
 * merging entries of one Z, amounts, canonical ordering) edits elements_ directly. The amounts set
 * by SetElementAmount are kept in given_ together with the D and fractions they were set under,
 * and are used only while those still match exactly. DDistribution splits the thickness
 * distribution into Num steps, each a mean thickness and a portion, through the roughness
 * integrals or, for wide gamma distributions, through gamma quantiles.
 */
#include "physics/layer.h"

#include "physics/isotope.h"

#include "foundation/distributions.h"
#include "foundation/fileutils.h"
#include "foundation/globals.h"
#include "foundation/numerics.h"
#include "foundation/textio.h"
#include "foundation/umisc.h"
#include "foundation/units.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <span>

namespace {
// Serves as the open ends of integrals over a whole roughness table and as the unit cell length of
// a layer with no pores, which makes every porosity moment 0.
constexpr double kInf = std::numeric_limits<double>::infinity();
}

// ---------------------------------------------------------------------------
// TStopFactor

void TStopFactor::Reset() { Factor.fill(1.0); }

// Z outside LowBoundary..HighBoundary is ignored without a message, so Factor is never indexed out
// of range.
void TStopFactor::SetFactor(int Z, double Value)
{
    if (Z >= LowBoundary && Z <= HighBoundary)
        Factor[Z] = Value;
}

bool TStopFactor::Use(int Z) const
{
    if (Z < LowBoundary || Z > HighBoundary)
        return false;
    return !(Factor[Z] == 1.0); // a NaN counts as a correction
}

// Counts the Z in range whose factor differs from 1.0, in the same way Use decides.
int TStopFactor::NumFactors() const
{
    int n = 0;
    for (int z = LowBoundary; z <= HighBoundary; ++z)
        n += Use(z) ? 1 : 0;
    return n;
}

// Returns the Z of the i-th corrected element (1-based), counted in ascending Z; for example with
// factors at Z 6 and 14, GetZ(2) is 14. Gives -1 for i below 1 or above the count.
int TStopFactor::GetZ(int i) const
{
    if (i < 1)
        return -1;
    int n = 0;
    for (int z = LowBoundary; z <= HighBoundary; ++z)
        if (Use(z) && ++n == i)
            return z;
    return -1;
}

void TStopFactor::WriteFile(TTextWriter& F) const
{
    if (NumFactors() == 0) {
        F.Writeln("Stopping power correction factors: None");
        return;
    }
    F.Writeln("Stopping power correction factors:");
    for (int z = LowBoundary; z <= HighBoundary; ++z) {
        if (!Use(z))
            continue;
        std::string name = ListOfElements->ElementName(z);
        // The symbol is padded or cut to two characters so the factor column lines up for one- and
        // two-letter elements.
        name.resize(2, ' ');
        F.Writeln(std::string(name) + " " + FloatToFixedW(Factor[z], 8, 4));
    }
}

// ---------------------------------------------------------------------------
// TLayerRoughness

void TLayerRoughness::Reset()
{
    FreeRoughnessData();
    FileName.clear();
    RoughnessType = RoughnessTypNone;
}

void TLayerRoughness::FreeRoughnessData()
{
    x.clear();
    y.clear();
}

// Reset runs first, so a source without data leaves this object with empty x and y rather than
// keeping its own old points.
void TLayerRoughness::SetEqual(const TLayerRoughness& Other)
{
    Reset();
    FileName = Other.FileName;
    RoughnessType = Other.RoughnessType;
    if (!Other.x.empty() || !Other.y.empty()) {
        x = Other.x;
        y = Other.y;
    }
}

// Returns an empty string on success, otherwise a message naming the file. RoughnessType becomes
// RoughnessTypFile before any check, so it stays set even when reading fails. Each line must give
// two numbers: a thickness and a probability.
std::string TLayerRoughness::ReadFile()
{
    RoughnessType = RoughnessTypFile;
    FreeRoughnessData();
    const Fileutils::TNumberLines f = Fileutils::ReadNumberLines(FileName, 2, Fileutils::MaxNamedDataFileSize);
    const std::string file = "File " + FileName;
    if (!f.Problem.empty()) {
        // A problem that already starts with "File " names the file itself and is passed on
        // unchanged.
        if (f.Problem.rfind("File ", 0) == 0)
            return f.Problem;
        std::string problem = f.Problem;
        // A leading "Line " is lowercased because it follows "File <name>: " in the message built
        // below.
        if (problem.rfind("Line ", 0) == 0)
            problem[0] = 'l';
        return file + ": " + problem;
    }
    if (f.Points.empty())
        return file + " holds no line of thickness and probability.";
    // More than MaxPoints rows is an error, not a truncation: nothing is stored.
    if (f.Points.size() > std::size_t(MaxPoints))
        return file + " holds " + std::to_string(f.Points.size()) + " points of thickness and probability; at most " +
               std::to_string(MaxPoints) + " are read.";
    for (const Fileutils::TNumberLine& p : f.Points) {
        const std::string line = file + ": line " + std::to_string(p.Line) + " " + f.Quote(p.Line);
        // All rows are checked before any is stored, so a bad row leaves x and y empty.
        if (!std::isfinite(p.Values[0]) || !std::isfinite(p.Values[1]))
            return line + " gives a thickness or probability that is not a finite number.";
        if (p.Values[1] < 0)
            return line + " gives a negative probability.";
    }
    x.resize(f.Points.size());
    y.resize(f.Points.size());
    for (std::size_t i = 0; i < f.Points.size(); ++i) {
        x[i] = f.Points[i].Values[0];
        y[i] = f.Points[i].Values[1];
    }
    // Thickness and probability are put in order together by Sort2 before Normalize integrates
    // them.
    Simmath::Sort2(x, y);
    // On failure the points are freed, so a file whose probabilities integrate to 0 leaves no data
    // behind.
    if (!Normalize()) {
        FreeRoughnessData();
        return file + " gives a distribution whose integral is not above 0 (at least two points of thickness with a "
                      "probability above 0 are needed).";
    }
    return {};
}

bool TLayerRoughness::ReadFromFile()
{
    const std::string problem = ReadFile();
    if (problem.empty())
        return true;
    MessageDlgX->ShowError("Unable to read file", "Unable to read file " + FileName + ".\r\n" + problem);
    return false;
}

// Scales y so that its integral over the whole table is 1; if IntegrateXY gives 2, each y is
// halved. Returns false for a type other than file, for no points, or for an integral that is not
// above 0, NaN included, and then leaves y unchanged.
bool TLayerRoughness::Normalize()
{
    if (RoughnessType != RoughnessTypFile || x.empty())
        return false;
    const double I = Simmath::IntegrateXY(-kInf, kInf, x, y);
    if (!(I > 0))
        return false;
    const double f = 1 / I;
    for (double& v : y)
        v *= f;
    return true;
}

// Density at x0. With no roughness it is a spike at d (infinite there, 0 elsewhere); the gamma
// case uses d and s2; the file table ignores d and s2 and interpolates its own points.
double TLayerRoughness::Probability(double x0, double d, double s2) const
{
    switch (RoughnessType) {
    case RoughnessTypNone: return x0 == d ? kInf : 0;
    case RoughnessTypGamma: return Distribution::GammaDistribution(x0, d, s2);
    case RoughnessTypFile: return Simmath::ArrayInterpolate(x, y, x0);
    default: return 0;
    }
}

// Probability of the thickness lying in [xlow, xup]. With no roughness it is 1 when d lies in the
// interval, both ends included, so two intervals meeting at d both report 1.
double TLayerRoughness::ProbabilityInt(double xlow, double xup, double d, double s2) const
{
    switch (RoughnessType) {
    case RoughnessTypNone: return (xlow <= d && d <= xup) ? 1 : 0;
    case RoughnessTypGamma: return Distribution::GammaDistributionInt(d, s2, xlow, xup);
    case RoughnessTypFile: return Simmath::IntegrateXY(xlow, xup, x, y);
    default: return 0;
    }
}

// First moment of the thickness over [xlow, xup]. DDistribution divides it by ProbabilityInt over
// the same interval to get the mean thickness of a step; with no roughness that gives d.
double TLayerRoughness::xProbabilityInt(double xlow, double xup, double d, double s2) const
{
    switch (RoughnessType) {
    case RoughnessTypNone: return (xlow <= d && d <= xup) ? d : 0;
    case RoughnessTypGamma: return Distribution::xGammaDistributionInt(d, s2, xlow, xup);
    case RoughnessTypFile: return Simmath::IntegratexXY(xlow, xup, x, y);
    default: return 0;
    }
}

// Only a file table has a mean of its own here; the other types report 0.
double TLayerRoughness::Mean() const
{
    if (RoughnessType != RoughnessTypFile)
        return 0;
    return Simmath::IntegratexXY(-kInf, kInf, x, y);
}

// ---------------------------------------------------------------------------
// TLayerPorosity

void TLayerPorosity::Reset()
{
    // Defaults are spherical, overlapping pores with zero volume fraction and diameter;
    // Set_AllValues then gives an infinite cell length and zero moments.
    HasPorosity = false;
    PoreShape_ = PoreShapeSpherical;
    Overlapping_ = true;
    cV_ = 0;
    D_ = 0;
    // Every setter and SetEqual end in Set_AllValues, so L_, c_, F_, V_ and M_ always follow cV_,
    // D_, the shape and the overlap flag. HasPorosity is not part of that calculation.
    Set_AllValues();
}

void TLayerPorosity::SetEqual(const TLayerPorosity& Other)
{
    HasPorosity = Other.HasPorosity;
    PoreShape_ = Other.PoreShape_;
    Overlapping_ = Other.Overlapping_;
    cV_ = Other.cV_;
    D_ = Other.D_;
    Set_AllValues();
}

void TLayerPorosity::Set_cV(double Value)
{
    cV_ = Value;
    Set_AllValues();
}

void TLayerPorosity::Set_PoreShape(int Value)
{
    PoreShape_ = Value;
    Set_AllValues();
}

void TLayerPorosity::Set_D(double Value)
{
    D_ = Value;
    Set_AllValues();
}

void TLayerPorosity::Set_Overlapping(bool Value)
{
    Overlapping_ = Value;
    Set_AllValues();
}

// Edge length of the cell that holds one pore at volume fraction cV. For cubical pores D = 1 and
// cV = 0.125 give 1 * 8^(1/3) = 2. A fraction or diameter below 1e-9 yields infinity, which
// downstream means no pores; an unknown shape does too.
double TLayerPorosity::UnitCellLength(int PoreShape, double cV, double D)
{
    if (cV < 1e-9 || D < 1e-9)
        return kInf;
    switch (PoreShape) {
    case PoreShapeSpherical: return (D / 2) * std::pow(12.566370614359172 / (3 * cV), 0.33333333333333);
    case PoreShapeCubical: return D * std::pow(1 / cV, 0.33333333333333);
    case PoreShapeCircular: return (D / 2) * std::sqrt(3.141592653589793 / cV);
    default: return kInf;
    }
}

// Chance that a straight path through one cell meets the pore. For cubical pores cV = 0.125 gives
// 0.125^(2/3) = 0.25. Zero below a fraction of 1e-9 and for an unknown shape.
double TLayerPorosity::HitProbability(int PoreShape, double cV)
{
    if (cV < 1e-9)
        return 0;
    switch (PoreShape) {
    case PoreShapeSpherical: return 1.20899396551 * std::pow(cV, 0.6666666666666);
    case PoreShapeCubical: return std::pow(cV, 0.6666666666666);
    case PoreShapeCircular: return 1.128379167095 * std::sqrt(cV);
    default: return 0;
    }
}

void TLayerPorosity::Set_AllValues()
{
    // L_ and c_ must be computed first: GetPorosityMoments takes both as inputs.
    L_ = UnitCellLength(PoreShape_, cV_, D_);
    c_ = HitProbability(PoreShape_, cV_);
    Ulayer::GetPorosityMoments(cV_, c_, D_, PoreShape_, Overlapping_, L_, F_, V_, M_);
}

void TLayerPorosity::WriteFile(TTextWriter& F) const
{
    // The fraction is stored as 0..1 and written as a percentage.
    F.Writeln(std::string("Porosity volume fraction (%): ") + FloatToFixedW(cV_ * 100, 9, 4));
    F.Write("Porosity shape: ");
    switch (PoreShape_) {
    case PoreShapeSpherical: F.Write("Spherical"); break;
    case PoreShapeCubical: F.Write("Cubical"); break;
    case PoreShapeCircular: F.Write("Circular"); break;
    // An unknown shape writes nothing after the label, leaving the line empty.
    default: break;
    }
    F.Writeln();
    F.Writeln(std::string("Porosity diameter: ") + FloatToFixedW(D_, 9, 4));
    F.Writeln(std::string("Porosity overlap: ") + (Overlapping_ ? "Overlap" : "No overlap"));
}

namespace {

// Views onto one pair of tables for a shape and overlap mode; T2 and T3 hold one value per entry
// of cV.
struct PoreTable {
    std::span<const double> cV, T2, T3;
};

// Path-length moments of dense pores (cV ascending).
constexpr double kSphereCV[] = {4e-06,  5.6e-05, 0.000512, 0.00174, 0.00417, 0.00814, 0.01414, 0.0224,  0.0334,
                                0.0476, 0.06526, 0.08684,  0.11308, 0.14365, 0.17958, 0.22059, 0.26776, 0.32115};
constexpr double kSphereT2[] = {0.000150042, 0.000831832, 0.00385, 0.00865, 0.01543, 0.02397,
                                0.03411,     0.0455,      0.05759, 0.07033, 0.08317, 0.09559,
                                0.10648,     0.11557,     0.12127, 0.12398, 0.12484, 0.12362};
constexpr double kSphereT3[] = {0.000125106, 0.000639601, 0.00307, 0.00684, 0.01199, 0.01849,
                                0.02546,     0.03298,     0.03915, 0.04441, 0.0485,  0.05062,
                                0.04792,     0.04387,     0.03446, 0.02575, 0.01477, 0.00724};

// The overlapping tables run up to a volume fraction of 1, where both moments are 0; the tables
// for separate pores stop at lower fractions.
constexpr double kSphereOvCV[] = {4e-06,   5.59979e-05, 0.000511878, 0.00173, 0.00416, 0.00811, 0.01404, 0.02215,
                                  0.03285, 0.04648,     0.06319,     0.08327, 0.10698, 0.13389, 0.16442, 0.19815,
                                  0.23528, 0.27466,     0.31765,     0.36166, 0.40805, 0.50199, 0.59654, 0.6846,
                                  0.76373, 0.83168,     0.88463,     0.92535, 0.95398, 0.97337, 0.98616, 1.0};
constexpr double kSphereOvT2[] = {0.000150025, 0.000831321, 0.00385, 0.00865, 0.0155,  0.02405, 0.03451, 0.04582,
                                  0.05921,     0.07268,     0.08684, 0.10218, 0.11607, 0.12897, 0.14109, 0.15059,
                                  0.15773,     0.16187,     0.16411, 0.16303, 0.16082, 0.14535, 0.12319, 0.09576,
                                  0.06929,     0.04679,     0.0295,  0.01713, 0.0093,  0.00441, 0.00196, 0.0};
constexpr double kSphereOvT3[] = {
    0.00012506, 0.000638454, 0.00307,  0.00685, 0.01219,  0.01877,  0.02661, 0.03408,  0.0437,       0.05088, 0.05733,
    0.0643,     0.06675,     0.0682,   0.06625, 0.06197,  0.05376,  0.04343, 0.02981,  0.01818,      0.00386, -0.01754,
    -0.03261,   -0.03492,    -0.03107, -0.0234, -0.01561, -0.00905, -0.0047, -0.00194, -0.000818688, 0.0};

constexpr double kCubeCV[] = {8e-06, 0.000125, 0.001, 0.00337, 0.008, 0.01563, 0.027, 0.04288,
                              0.064, 0.09113,  0.125, 0.16638, 0.216, 0.27463, 0.343};
constexpr double kCubeT2[] = {0.000400124, 0.0025,  0.01,    0.02231, 0.03932, 0.06047, 0.08515, 0.11245,
                              0.14076,     0.16771, 0.19359, 0.21751, 0.23811, 0.25285, 0.2632};
constexpr double kCubeT3[] = {0.00040037, 0.0025,  0.00999, 0.02195, 0.038,   0.05659, 0.07616, 0.09408,
                              0.10772,    0.11174, 0.10959, 0.10026, 0.08171, 0.056,   0.02469};

constexpr double kCubeOvCV[] = {8e-06,   0.00012499, 0.000999548, 0.00337, 0.00797, 0.0155,  0.02664, 0.04197,
                                0.06201, 0.08709,    0.11748,     0.15344, 0.19443, 0.24009, 0.2906,  0.34474,
                                0.40213, 0.45932,    0.51807,     0.5776,  0.63404, 0.7369,  0.82356, 0.89181,
                                0.93707, 0.96711,    0.98443,     0.99335, 0.9972,  0.99919, 0.99977, 1.0};
constexpr double kCubeOvT2[] = {0.000400032, 0.0025,  0.00996, 0.02233, 0.03944,     0.0605,     0.08577,     0.11378,
                                0.14293,     0.17337, 0.20092, 0.22747, 0.24718,     0.26525,    0.27209,     0.27594,
                                0.27132,     0.25605, 0.23783, 0.21331, 0.18765,     0.13221,    0.08478,     0.04625,
                                0.02418,     0.01059, 0.00409, 0.00142, 0.000506507, 0.00011422, 2.62095e-05, 0.0};
constexpr double kCubeOvT3[] = {0.000400095,  0.0025,       0.00989,      0.02208,  0.03855,  0.05734,  0.07944,
                                0.1011,       0.11771,      0.13433,      0.13742,  0.1338,   0.12195,  0.10379,
                                0.07109,      0.04091,      0.00351,      -0.02792, -0.05462, -0.07154, -0.08111,
                                -0.07871,     -0.0603,      -0.03368,     -0.01823, -0.00727, -0.00249, -0.000744075,
                                -0.000241408, -4.38369e-05, -8.31958e-06, 0.0};

constexpr double kCircleCV[] = {0.0003, 0.0016, 0.0079, 0.0172, 0.0315, 0.0484, 0.0707, 0.0952, 0.1255,
                                0.1576, 0.1959, 0.2348, 0.2819, 0.33,   0.3851, 0.4404, 0.5023};
constexpr double kCircleT2[] = {0.01247, 0.02542, 0.06682, 0.09238, 0.12427, 0.14454, 0.16739, 0.18056, 0.1936,
                                0.19749, 0.19938, 0.19415, 0.18657, 0.17345, 0.15819, 0.14022, 0.12266};
constexpr double kCircleT3[] = {0.01117, 0.02006, 0.05626, 0.07289, 0.09371,     0.09876,  0.10236,  0.09624, 0.08602,
                                0.07009, 0.05318, 0.03637, 0.01583, 5.27295e-05, -0.01111, -0.01824, -0.02184};

constexpr double kCircleOvCV[] = {0.000299953, 0.0016,  0.00787, 0.01705, 0.03101, 0.04726, 0.06829, 0.09085,
                                  0.11804,     0.14591, 0.17815, 0.20949, 0.24591, 0.28149, 0.32004, 0.35688,
                                  0.39561,     0.43347, 0.4717,  0.50826, 0.54508, 0.61406, 0.67849, 0.73728,
                                  0.78769,     0.83188, 0.8689,  0.89901, 0.92379, 0.9435,  0.95883, 1.0};
constexpr double kCircleOvT2[] = {0.01248, 0.02542, 0.06683, 0.09316, 0.12577, 0.14806, 0.17349, 0.19013,
                                  0.20961, 0.21854, 0.22882, 0.23171, 0.23598, 0.23488, 0.23222, 0.2241,
                                  0.21764, 0.20434, 0.19425, 0.1804,  0.16584, 0.13889, 0.11219, 0.08771,
                                  0.06648, 0.04927, 0.03562, 0.02519, 0.01734, 0.01155, 0.00761, 0.0};
constexpr double kCircleOvT3[] = {0.01121,  0.02004,  0.05671,  0.07529,  0.09917,  0.10925,  0.11988,  0.1213,
                                  0.12366,  0.11279,  0.10315,  0.09103,  0.0741,   0.05846,  0.04075,  0.02428,
                                  0.00921,  -0.00344, -0.01524, -0.02507, -0.03055, -0.03969, -0.03991, -0.03751,
                                  -0.03098, -0.0244,  -0.01835, -0.01301, -0.0087,  -0.00569, -0.0036,  0.0};

// Any shape other than spherical or cubical gets the circular tables; GetPorosityMoments screens
// shapes before calling, so only the three known shapes reach here.
PoreTable TableOf(int PoreShape, bool Overlapping)
{
    switch (PoreShape) {
    case PoreShapeSpherical:
        return Overlapping ? PoreTable{kSphereOvCV, kSphereOvT2, kSphereOvT3}
                           : PoreTable{kSphereCV, kSphereT2, kSphereT3};
    case PoreShapeCubical:
        return Overlapping ? PoreTable{kCubeOvCV, kCubeOvT2, kCubeOvT3} : PoreTable{kCubeCV, kCubeT2, kCubeT3};
    default:
        return Overlapping ? PoreTable{kCircleOvCV, kCircleOvT2, kCircleOvT3}
                           : PoreTable{kCircleCV, kCircleT2, kCircleT3};
    }
}

} // namespace

namespace Ulayer {

// Moments of the path length through pores for sparse pores, each proportional to the hit
// probability c and the matching power of D, then divided by the cell length L. Cubical pores with
// c = 0.25, D = 1 and L = 2 give F = V = M = 0.125. An infinite L or an unknown shape leaves all
// three at 0.
void GetPorosityMomentsPoisson(double c, double D, int PoreShape, double L, double& F, double& V, double& M)
{
    F = V = M = 0;
    if (std::isinf(L))
        return;
    switch (PoreShape) {
    case PoreShapeSpherical:
        F = 0.666666666666 * c * D;
        V = 0.5 * c * D * D;
        M = 0.4 * c * D * D * D;
        break;
    case PoreShapeCubical:
        F = c * D;
        V = c * D * D;
        M = c * D * D * D;
        break;
    case PoreShapeCircular:
        F = 0.7853981633974483 * c * D;
        V = 0.666666666666 * c * D * D;
        M = 0.5890486225480862 * c * D * D * D;
        break;
    default: return;
    }
    F /= L;
    V /= L;
    M /= L;
}

// Starts from the sparse-pore values, then replaces V and M by the table values for dense pores,
// interpolated at cV and scaled by D^2 / L and D^3 / L. F always keeps its sparse-pore value.
void GetPorosityMoments(double cV, double c, double D, int PoreShape, bool Overlapping, double L, double& F, double& V,
                        double& M)
{
    F = V = M = 0;
    if (std::isinf(L))
        return;
    GetPorosityMomentsPoisson(c, D, PoreShape, L, F, V, M);
    // Only the three known shapes have tables; for the rest the sparse-pore result is final.
    if (PoreShape < PoreShapeSpherical || PoreShape > PoreShapeCircular)
        return;
    const PoreTable t = TableOf(PoreShape, Overlapping);
    // Below the first tabulated fraction, and above the last for non-overlapping pores, the
    // sparse-pore values stand; the overlapping tables reach a fraction of 1.
    if (cV < t.cV.front() || (!Overlapping && cV > t.cV.back()))
        return;
    V = Simmath::ArrayInterpolate(t.cV, t.T2, cV) * D * D / L;
    M = Simmath::ArrayInterpolate(t.cV, t.T3, cV) * D * D * D / L;
}

} // namespace Ulayer

// ---------------------------------------------------------------------------
// TLayer: composition

TLayer::TLayer() { Reset(); }

TLayer::~TLayer() = default;

void TLayer::Reset()
{
    // Popping the owners destroys each element; the layer holds the only unique_ptr to them.
    while (!elements_.empty())
        elements_.pop_back();
    D = x0 = x1 = s2 = 0;
    StopFactor.Reset();
    LayerRoughness.Reset();
    Porosity.Reset();
    given_ = TGivenAmounts{};
}

// The self-check matters: without it Reset would empty Other's elements before they are copied.
void TLayer::SetEqual(const TLayer& Other)
{
    if (&Other == this)
        return;
    Reset();
    D = Other.D;
    s2 = Other.s2;
    x0 = Other.x0;
    x1 = Other.x1;
    elements_.reserve(Other.elements_.size());
    // Each element is copied through AddElement, so the copy owns new elements and the MaxElements
    // limit still applies.
    for (const auto& e : Other.elements_)
        AddElement(e.get());
    StopFactor.SetEqual(Other.StopFactor);
    LayerRoughness.SetEqual(Other.LayerRoughness);
    Porosity.SetEqual(Other.Porosity);
    given_ = Other.given_;
}

// Adds a copy of NewElement, or a default element when it is null. Returns false, adding nothing,
// once MaxElements is reached; the caller keeps ownership of NewElement.
bool TLayer::AddElement(const TElement* NewElement)
{
    if (NumElements() >= MaxElements)
        return false;
    auto e = std::make_unique<TElement>();
    if (NewElement)
        e->SetEqual(*NewElement);
    elements_.push_back(std::move(e));
    return true;
}

// el is 1-based; an index out of range returns false and leaves the list unchanged.
bool TLayer::DeleteElement(int el)
{
    if (el < 1 || el > NumElements())
        return false;
    elements_.erase(elements_.begin() + (el - 1));
    return true;
}

namespace {

// Scales the amounts of the elements to a sum of 1 (equal shares when none is
// above 0). Amounts that sum to 1 already are kept to the last bit (a layer
// read from a document is the layer that was saved). Otherwise they are
// divided by their sum; where that sum is too small for its reciprocal (a
// single element at 1e-320) or too large to add up (1e308 twice), the amounts
// are taken relative to the largest first, which still gives the fractions.
void ScaleToSumOfOne(std::vector<std::unique_ptr<TElement>>& Elements)
{
    // largest and plain are gathered in one pass: plain is the ordinary sum, largest the guard for
    // the fallback below.
    double largest = 0;
    double plain = 0;
    for (const auto& e : Elements) {
        largest = std::max(largest, e->c);
        plain += e->c;
    }
    if (largest > 0 && std::isfinite(plain) && plain >= std::numeric_limits<double>::min()) {
        // A sum exactly 1 is left alone, so normalising a saved layer changes no fraction.
        if (plain != 1)
            for (auto& e : Elements)
                e->c /= plain;
        return;
    }
    double sum = 0;
    if (largest > 0)
        for (const auto& e : Elements)
            sum += e->c / largest;
    // Fallback examples: a single element at 1e-320 gives sum 1 and fraction 1; two at 1e308 give
    // sum 2 and 0.5 each; when no amount is above 0, each of n elements gets 1 / n.
    for (auto& e : Elements)
        e->c = sum > 0 ? e->c / largest / sum : 1.0 / static_cast<double>(Elements.size());
}

} // namespace

void TLayer::NormaliseElements() { ScaleToSumOfOne(elements_); }

// Builds a normalised copy in which each Z appears once, taken from the atom data, holding the
// weighted isotope shares of every entry of that Z; optionally splits hydrogen with a non-natural
// mix into one element per isotope. Returns false after showing an input error when an isotope is
// not in the atom data or the result has more than MaxElements entries; elements_ is replaced only
// on success.
bool TLayer::Normalise(bool SplitHydrogen)
{
    // Everything happens on a copy; this layer changes only when the result fits.
    std::vector<std::unique_ptr<TElement>> src;
    src.reserve(elements_.size());
    for (const auto& e : elements_) {
        auto c = std::make_unique<TElement>();
        c->SetEqual(*e);
        // Isotope shares are normalised within each entry first, so the weights summed below are
        // fractions of that entry.
        c->NormaliseIsotopes();
        src.push_back(std::move(c));
    }
    ScaleToSumOfOne(src);

    // The distinct Z in ascending order, so the result is ordered by Z.
    std::vector<int> zs;
    for (const auto& e : src)
        if (std::find(zs.begin(), zs.end(), e->Z) == zs.end())
            zs.push_back(e->Z);
    std::sort(zs.begin(), zs.end());

    std::vector<std::unique_ptr<TElement>> work;
    for (int z : zs) {
        auto e = std::make_unique<TElement>();
        // A fresh element from the atom data supplies the isotope list; its fraction and isotope
        // shares are zeroed so they can serve as sums.
        e->GetAtomData(z, true);
        e->c = 0;
        for (int j = 1; j <= e->NumIsotopes; ++j)
            e->Isotope[j]->c = 0;
        work.push_back(std::move(e));
    }
    for (const auto& p : src) {
        for (auto& q : work) {
            if (q->Z != p->Z)
                continue;
            q->c += p->c;
            for (int i = 1; i <= p->NumIsotopes; ++i) {
                bool known = false;
                for (int j = 1; j <= q->NumIsotopes; ++j)
                    if (Round(p->Isotope[i]->M()) == Round(q->Isotope[j]->M())) {
                        // Each isotope gets its entry's share times its own share. Two Si entries
                        // at 0.3 and 0.2, each with 0.9 of mass 28, give the element 0.5 and that
                        // isotope 0.27 + 0.18 = 0.45, which NormaliseIsotopes below turns into
                        // 0.9.
                        q->Isotope[j]->c += p->c * p->Isotope[i]->c;
                        known = true;
                    }
                // An isotope the atom data do not hold is never replaced by
                // the others of its element.
                if (!known && p->Isotope[i]->c > 0) {
                    std::string symbol = p->Name;
                    symbol.erase(std::remove(symbol.begin(), symbol.end(), ' '), symbol.end());
                    MessageDlgX->ShowInputError("Cannot normalise layer: the isotope " +
                                                std::to_string(Round(p->Isotope[i]->M())) + symbol +
                                                " is not in the atom data");
                    return false;
                }
            }
        }
    }
    // Converts the summed isotope weights into fractions within each element.
    for (auto& q : work)
        q->NormaliseIsotopes();
    // Entries of one element that share their isotope mix merge into that mix
    // to the last bit (the sums above round it).
    for (auto& q : work) {
        const TElement* first = nullptr;
        bool same = true;
        for (const auto& p : src) {
            if (p->Z != q->Z)
                continue;
            if (!first) {
                first = p.get();
                continue;
            }
            // Entries count as the same only if they hold the same number of isotopes with exactly
            // equal shares and masses, compared index by index.
            same = same && p->NumIsotopes == first->NumIsotopes;
            for (int i = 1; same && i <= p->NumIsotopes; ++i)
                same = p->Isotope[i]->c == first->Isotope[i]->c && p->Isotope[i]->M() == first->Isotope[i]->M();
        }
        if (!first || !same)
            continue;
        // Each isotope of the merged element takes the summed share of the first entry's isotopes
        // with the same rounded mass.
        for (int j = 1; j <= q->NumIsotopes; ++j) {
            double c = 0;
            for (int i = 1; i <= first->NumIsotopes; ++i)
                if (Round(first->Isotope[i]->M()) == Round(q->Isotope[j]->M()))
                    c += first->Isotope[i]->c;
            q->Isotope[j]->c = c;
        }
    }
    // An element given once with its natural isotopes keeps the atom data's
    // own mix and mass, as a new element of that kind has them: the layer
    // normalised is the layer that was built, not a rounding away from it.
    for (auto& q : work) {
        TElement atom;
        atom.GetAtomData(q->Z, true);
        int entries = 0;
        bool natural = true;
        // Counts the entries of this Z in the layer as it stood before normalising, not in the
        // copy.
        for (const auto& e : elements_)
            if (e->Z == q->Z) {
                ++entries;
                natural = natural && e->NumIsotopes > 1 && e->NumIsotopes == atom.NumIsotopes && e->Natural();
            }
        if (entries == 1 && natural) {
            // Only the fraction computed above survives; isotopes and mass come from the atom
            // data.
            atom.c = q->c;
            q->SetEqual(atom);
        }
    }

    // Runs backwards so erasing entry k and appending split entries at the end never shifts an
    // entry not yet visited; appended entries lie above k and are not revisited. Hydrogen at 0.4
    // with two isotopes at 0.5 each becomes two elements at 0.2, placed after all the others;
    // isotopes with no share are dropped.
    for (int k = static_cast<int>(work.size()) - 1; k >= 0; --k) {
        TElement& h = *work[k];
        if (h.Z != 1 || h.Natural() || !SplitHydrogen)
            continue;
        for (int i = 1; i <= h.NumIsotopes; ++i) {
            auto e = std::make_unique<TElement>();
            e->GetHydrogenIsotopeData(h.Isotope[i]->M());
            e->c = h.c * h.Isotope[i]->c;
            if (e->c > 0)
                work.push_back(std::move(e));
        }
        work.erase(work.begin() + k);
    }

    // Checked after the hydrogen split, since splitting can add entries.
    if (static_cast<int>(work.size()) > MaxElements) {
        MessageDlgX->ShowInputError("Cannot normalise layer: Maximum number of elements reached");
        return false;
    }
    elements_ = std::move(work);
    return true;
}

void TLayer::InitCrSec(TListOfCrSecs& ListOfCrSecs)
{
    for (auto& e : elements_)
        e->InitCrSec(ListOfCrSecs);
}

bool TLayer::InitStop(const TZandMList& ProjList, int NumProj, TListOfStops& ListOfStops, int ElectronicStoppingModel,
                      int NuclearStoppingModel)
{
    // Stops at the first element that fails; the elements after it are left untouched.
    for (auto& e : elements_)
        if (!e->InitStop(ProjList, NumProj, ListOfStops, ElectronicStoppingModel, NuclearStoppingModel))
            return false;
    return true;
}

bool TLayer::InitStragg(const TZandMList& ProjList, int NumProj, TListOfStraggs& ListOfStraggs)
{
    bool ok = true;
    for (auto& e : elements_)
        ok = e->InitStragg(ProjList, NumProj, ListOfStraggs) && ok;
    return ok;
}

bool TLayer::Init(TListOfCrSecs& ListOfCrSecs, TListOfStops& ListOfStops, TListOfStraggs& ListOfStraggs,
                  int ElectronicStoppingModel, int NuclearStoppingModel)
{
    // Like InitStop, stops at the first element that fails.
    for (auto& e : elements_)
        if (!e->Init(ListOfCrSecs, ListOfStops, ListOfStraggs, ElectronicStoppingModel, NuclearStoppingModel))
            return false;
    return true;
}

void TLayer::GetAtomData(bool Isotopes)
{
    for (auto& e : elements_) {
        const std::string name = e->Name;
        // Each element is reloaded from the atom data by its name, with or without isotopes as
        // asked.
        e->GetAtomData(name, Isotopes);
    }
}

void TLayer::MakeListOfElements(int& TotalNumber, TElementZList& ElementZList) const
{
    // TotalNumber restarts at 0 on every call; each element's Z is then passed to
    // AddToElementZList.
    TotalNumber = 0;
    for (const auto& e : elements_)
        Umisc::AddToElementZList(ElementZList, TotalNumber, e->Z, false);
}

void TLayer::MakeListOfIsotopes(int& TotalNumber, TZandMList& IsotopeList) const
{
    TotalNumber = 0;
    TZandMList own;
    for (const auto& e : elements_) {
        int n = 0;
        // Each element's isotopes are first listed in own, reused for every element, and then
        // passed one by one into IsotopeList through AddToZandMList.
        e->MakeListOfIsotopes(n, own);
        for (int i = 0; i < n; ++i)
            Umisc::AddToZandMList(IsotopeList, TotalNumber, own[i]);
    }
}

// Fraction-weighted mass; it is the mean atomic mass only when the fractions sum to 1.
double TLayer::MeanM() const
{
    double m = 0;
    for (const auto& e : elements_)
        m += e->c * e->M;
    return m;
}

void TLayer::SetNoIsotopes()
{
    for (auto& e : elements_)
        e->SetNoIsotopes();
}

int TLayer::MaxOutgoingZ() const
{
    // Highest ZB over all cross sections of all isotopes; -1 when there are none.
    int z = -1;
    for (const auto& e : elements_)
        for (int i = 1; i <= e->NumIsotopes; ++i) {
            const TIsotope& iso = *e->Isotope[i];
            for (int k = 1; k <= iso.NumCrSecs; ++k)
                z = std::max(z, iso.CrSecData[k]->ZB);
        }
    return z;
}

void TLayer::AddRBSRutherford(int Z1, double M1, int RBSTyp, TListOfCrSecs& ListOfCrSecs)
{
    for (auto& e : elements_)
        e->AddRBSRutherford(Z1, M1, RBSTyp, ListOfCrSecs);
}

void TLayer::AddERDRutherford(int Z1, double M1, TListOfCrSecs& ListOfCrSecs)
{
    for (auto& e : elements_)
        e->AddERDRutherford(Z1, M1, ListOfCrSecs);
}

bool TLayer::GivenAmountsStand() const
{
    // The stored amounts apply only while the element count, D and every fraction are exactly
    // those recorded by SetElementAmount; any other change to the layer makes them lapse, and a
    // NaN never compares equal.
    if (given_.amount.size() != elements_.size() || !(given_.D == D))
        return false;
    for (std::size_t k = 0; k < elements_.size(); ++k)
        if (!(given_.c[k] == elements_[k]->c))
            return false;
    return true;
}

double TLayer::GetElementAmount(int el) const
{
    if (el < 1 || el > NumElements())
        return 0;
    // While the stored amounts stand they are returned as given, instead of D * c, which may
    // differ in the last digits.
    if (GivenAmountsStand())
        return given_.amount[static_cast<std::size_t>(el - 1)];
    return D * Element(el).c;
}

double TLayer::GetIsotopeAmount(int el, int iso) const
{
    if (el < 1 || el > NumElements())
        return 0;
    const TElement& e = Element(el);
    if (iso < 1 || iso > e.NumIsotopes)
        return 0;
    // Amount of one isotope: thickness times the element's fraction times the isotope's share.
    // Both indices are 1-based; out of range gives 0.
    return D * e.c * e.Isotope[iso]->c;
}

double TLayer::GetElementAmountbyZ(int Z) const
{
    double a = 0;
    // Sums over every entry with this Z, since one element can be listed more than once.
    for (int el = 1; el <= NumElements(); ++el)
        if (Element(el).Z == Z)
            a += GetElementAmount(el);
    return a;
}

// Sets one element's amount; D becomes the sum of all amounts and the fractions follow. With D =
// 10 and two elements at 0.5, setting element 1 to 15 gives D = 20, fractions 0.75 and 0.25, and
// stored amounts 15 and 5. If the sum is not above 0, D takes it while fractions and stored
// amounts are left as they were.
void TLayer::SetElementAmount(int el, double Value)
{
    if (el < 1 || el > NumElements())
        return;
    // The other elements keep the amounts given to them, when they stand:
    // amounts recomputed from the thickness and fractions would differ from
    // them in the last digits, by how the layer came to hold them.
    std::vector<double> a(elements_.size());
    for (std::size_t k = 0; k < a.size(); ++k)
        a[k] = GetElementAmount(int(k) + 1);
    a[static_cast<std::size_t>(el - 1)] = Value;
    double s = 0;
    for (double v : a)
        s += v;
    D = s;
    if (!(D > 0))
        return;
    const double f = 1 / D;
    given_.c.resize(a.size());
    for (std::size_t k = 0; k < a.size(); ++k)
        given_.c[k] = elements_[k]->c = a[k] * f;
    given_.D = D;
    given_.amount = std::move(a);
}

// Rescales the fractions to sum 1 while keeping each amount D * c, moving the excess into D. With
// D = 10 and fractions 0.3 and 0.5, s = 8, the fractions become 0.375 and 0.625, and D becomes 8.
// A sum of 0 leaves everything unchanged.
void TLayer::AdjustElementConcentrations()
{
    double s = 0;
    for (const auto& e : elements_)
        s += D * e->c;
    if (s == 0)
        return;
    const double f = 1 / s;
    for (auto& e : elements_)
        e->c = D * e->c * f;
    D = s;
}

bool TLayer::ContainsUnknownElement() const
{
    // The name "XX" marks an element not identified.
    return std::any_of(elements_.begin(), elements_.end(), [](const auto& e) { return e->Name == "XX"; });
}

bool TLayer::ContainsElement(int Z) const
{
    return std::any_of(elements_.begin(), elements_.end(), [Z](const auto& e) { return e->Z == Z; });
}

bool TLayer::ContainsIsotope(int Z, double M) const
{
    return std::any_of(elements_.begin(), elements_.end(), [Z, M](const auto& e) { return e->ContainsIsotope(Z, M); });
}

bool TLayer::ConcentrationOK() const
{
    double s = 0;
    for (const auto& e : elements_)
        s += e->c;
    // The fractions may be off from 1 by at most 0.001.
    return std::abs(s - 1) <= 0.001;
}

// Returns the 1-based index of the first element whose isotope shares miss a sum of 1 by more than
// 0.001, NaN counting as a miss; elements without isotopes are skipped. Returns 0 when all pass.
int TLayer::IsotopeMixNotSummingToOne() const
{
    for (size_t k = 0; k < elements_.size(); ++k) {
        const TElement& e = *elements_[k];
        if (e.NumIsotopes < 1)
            continue;
        double s = 0;
        for (int i = 1; i <= e.NumIsotopes; ++i)
            s += e.Isotope[size_t(i)]->c;
        if (!(std::abs(s - 1) <= 0.001))
            return int(k) + 1;
    }
    return 0;
}

namespace {
// Orders by Z, then by the mass of the first isotope (the element's mass when it has none), then
// by fraction.
bool CanonicallyBefore(const TElement& a, const TElement& b)
{
    if (a.Z != b.Z)
        return a.Z < b.Z;
    const double ma = a.NumIsotopes > 0 ? a.Isotope[1]->M() : a.M;
    const double mb = b.NumIsotopes > 0 ? b.Isotope[1]->M() : b.M;
    if (ma != mb)
        return ma < mb;
    return a.c < b.c;
}
} // namespace

bool TLayer::ElementsInCanonicalOrder() const
{
    // Checking neighbours is enough for this ordering; equal neighbours are allowed.
    for (size_t k = 1; k < elements_.size(); ++k)
        if (CanonicallyBefore(*elements_[k], *elements_[k - 1]))
            return false;
    return true;
}

// Sorts elements_ and returns places, where places[k] is the former index of the element now at k;
// RestoreElementOrder takes that vector to undo the sort.
std::vector<int> TLayer::SortElementsCanonically()
{
    std::vector<int> places(elements_.size());
    for (size_t k = 0; k < places.size(); ++k)
        places[k] = int(k);
    // elements alike keep their order (a sort without the temporary buffer
    // of a stable one: no allocation beside the places)
    std::sort(places.begin(), places.end(), [this](int a, int b) {
        const TElement& ea = *elements_[size_t(a)];
        const TElement& eb = *elements_[size_t(b)];
        if (CanonicallyBefore(ea, eb))
            return true;
        if (CanonicallyBefore(eb, ea))
            return false;
        // Ties fall back to the former index, which makes std::sort give the order a stable sort
        // would.
        return a < b;
    });
    std::vector<std::unique_ptr<TElement>> sorted(elements_.size());
    for (size_t k = 0; k < places.size(); ++k)
        sorted[k] = std::move(elements_[size_t(places[k])]);
    elements_ = std::move(sorted);
    return places;
}

// Puts each element back at its former index. It needs the vector from SortElementsCanonically
// with the same element count; a vector of another size is ignored.
void TLayer::RestoreElementOrder(const std::vector<int>& OldPlaces)
{
    if (OldPlaces.size() != elements_.size())
        return;
    std::vector<std::unique_ptr<TElement>> restored(elements_.size());
    for (size_t k = 0; k < OldPlaces.size(); ++k)
        restored[size_t(OldPlaces[k])] = std::move(elements_[k]);
    elements_ = std::move(restored);
}

double TLayer::ARho() const
{
    double r = 0;
    // Fraction-weighted sum of the elements' ARho values.
    for (const auto& e : elements_)
        r += e->c * e->ARho();
    return r;
}

void TLayer::WriteFile(TTextWriter& F) const
{
    F.Writeln(std::string("Layer thickness (1E15 at/cm2): ") + FloatToFixedW(D, 9, 2));
    // The variation is stored as a variance and written as an FWHM: sqrt(s2) times
    // Units::SigmaToFWHM. Roughness data are not written here.
    if (HasDDistribution())
        F.Writeln(std::string("Thickness variation FWHM(1E15 at/cm2): ") +
                  FloatToFixedW(std::sqrt(s2) * Units::SigmaToFWHM, 9, 2));
    for (const auto& e : elements_)
        e->WriteFile(F);
    StopFactor.WriteFile(F);
    Porosity.WriteFile(F);
}

namespace {

// The probability of the part [lo, hi] (in units of the scale) of a gamma
// distribution of shape a, from whichever side is accurate.
double GammaPartOf(double a, double lo, double hi)
{
    double Plo, Qlo, Phi, Qhi;
    Distribution::GammaProbabilities(a, lo, Plo, Qlo);
    Distribution::GammaProbabilities(a, hi, Phi, Qhi);
    // Below the median-side point the difference of lower-tail values is used, otherwise that of
    // upper-tail values, so a small difference is never taken between two values near 1. A
    // negative result from rounding is clamped to 0.
    return std::max(Plo < 0.5 ? Phi - Plo : Qlo - Qhi, 0.0);
}

// The step of the part [lo, hi] (in units of the scale) of a Gamma
// distribution of mean D and shape a: its probability and its mean
// thickness, the first moment over D being a gamma distribution of shape
// a + 1.
void GammaStepOf(double a, double D, double lo, double hi, double& Thickness, double& Portion)
{
    Portion = GammaPartOf(a, lo, hi);
    // A non-finite mean thickness zeroes both outputs, so a step either counts fully or not at
    // all.
    Thickness = Portion > 0 ? D * (GammaPartOf(a + 1, lo, hi) / Portion) : 0;
    if (!std::isfinite(Thickness)) {
        Thickness = 0;
        Portion = 0;
    }
}

// The band of widths below the one where the window around the mean reaches
// down to no thickness, as a fraction of that width, over which the window's
// steps turn into the steps of the whole distribution.
constexpr double GammaBlendBand = 0.25;

// The share of the steps of the whole distribution in the steps of a Gamma
// distribution of standard deviation SigmaOverD times its mean in Num steps:
// 0 below the band, where the window around the mean applies alone, rising
// to 1 where the window reaches down to no thickness.
double GammaStepBlend(int Num, double SigmaOverD)
{
    // the window reaches down to 0 at sigma = D / (2 + r / sigma)
    const double reach = 2 + (Num <= 10 ? 0 : (Num - 10) * 0.05);
    // u is 0 where sigma / D reaches 0.75 / reach and 1 where it reaches 1 / reach, the width at
    // which the low edge of the window hits 0. With Num = 10, reach = 2; sigma / D = 0.45 gives u
    // = 0.6 and a blend of 0.216 * 3.16 = 0.68256.
    const double u = (SigmaOverD * reach - (1 - GammaBlendBand)) / GammaBlendBand;
    if (!(u > 0))
        return 0;
    if (u >= 1)
        return 1;
    // rises from 0 to 1 with its first and second derivatives 0 at both ends
    return u * u * u * (10 + u * (-15 + 6 * u));
}

} // namespace

// Gives step i (1-based) of Num: a mean thickness and its share of the surface. For a gamma
// distribution a window from D - 2 sigma - r to D + 3 sigma + r is split evenly into Num - 2
// steps, with one lower and one upper tail step outside it; r widens the window once Num exceeds
// 10. Wider distributions go to BlendedGammaStep or WideGammaStep. A file table's thickness range
// is split evenly; with no distribution every step is the whole layer with portion 1 / Num.
void TLayer::DDistribution(int i, int Num, double& Thickness, double& Portion) const
{
    double lower = 0, upper = 0;
    if (LayerRoughness.RoughnessType == RoughnessTypGamma) {
        const double sigma = std::sqrt(std::max(s2, 0.0));
        // Without a width there is nothing to split: every step is the whole layer, so the
        // portions still add up to 1.
        if (s2 <= 0 || D <= 0) {
            Thickness = D;
            Portion = Num > 0 ? 1.0 / Num : 1.0;
            return;
        }
        if (Num <= 1) {
            Thickness = D;
            Portion = 1;
            return;
        }
        const double r = Num <= 10 ? 0 : (Num - 10) * 0.05 * sigma;
        const double low = D - 2 * sigma - r;
        // The window would reach 0 or below; the steps cover the whole distribution instead.
        if (!(low > 0)) {
            WideGammaStep(i, Num, Thickness, Portion);
            return;
        }
        const double high = D + 3 * sigma + r;
        const double blend = GammaStepBlend(Num, sigma / D);
        if (blend > 0) {
            BlendedGammaStep(i, Num, low, high, blend, Thickness, Portion);
            return;
        }
        if (Num == 2) {
            if (i == 1) {
                lower = low;
                upper = D;
            } else {
                lower = D;
                upper = high;
            }
        } else if (i <= 1) {
            // The lower tail step runs below low over 1.5 times the gap between low and D, clipped
            // at 0. With D = 100, sigma = 10 and Num = 6: low = 80, high = 130, tail [50, 80],
            // middle steps 12.5 wide, upper tail [130, 160].
            lower = std::max(2.5 * low - 1.5 * D, 0.0);
            upper = low;
        } else if (i >= Num) {
            lower = high;
            upper = 2 * high - D;
        } else {
            const double w = (high - low) / (Num - 2);
            lower = low + (i - 2) * w;
            upper = low + (i - 1) * w;
        }
    } else if (LayerRoughness.RoughnessType == RoughnessTypFile && !LayerRoughness.x.empty() && Num > 0) {
        const double first = LayerRoughness.x.front();
        // The span from the first to the last tabulated thickness is cut into Num equal steps;
        // values outside the table belong to no step.
        const double w = (LayerRoughness.x.back() - first) / Num;
        lower = first + (i - 1) * w;
        upper = lower + w;
    } else {
        // No distribution: the layer itself, whole.
        Thickness = D;
        Portion = Num > 0 ? 1.0 / Num : 1.0;
        return;
    }
    Portion = LayerRoughness.ProbabilityInt(lower, upper, D, s2);
    // The step's thickness is its mean: the first moment over the interval divided by its
    // probability, or 0 for an empty step.
    Thickness = Portion > 0 ? LayerRoughness.xProbabilityInt(lower, upper, D, s2) / Portion : 0;
}

// The share of the distribution that the Num steps leave out, mainly the tails beyond the window:
// one minus the summed portions, clamped to 0..1. It is 0 for anything but a gamma distribution
// with positive D and s2.
double TLayer::DDistributionShareLeftOut(int Num) const
{
    if (LayerRoughness.RoughnessType != RoughnessTypGamma || !(s2 > 0) || !(D > 0) || Num < 1)
        return 0;
    double covered = 0;
    for (int i = 1; i <= Num; ++i) {
        double thickness = 0, portion = 0;
        DDistribution(i, Num, thickness, portion);
        covered += portion;
    }
    return std::clamp(1 - covered, 0.0, 1.0);
}

void TLayer::BlendedGammaStep(int i, int Num, double low, double high, double Blend, double& Thickness,
                              double& Portion) const
{
    // The bounds of the window's steps and those of the steps of the whole
    // distribution (see WideGammaStep), taken as the fractions of the mean of
    // the distribution and of its first moment that lie below them, are
    // mixed in the proportions 1 - Blend and Blend: as Blend rises from 0 to
    // 1 the window's steps turn smoothly into those of the whole
    // distribution, and the spectrum follows the width without a jump.
    const double shape = D * D / s2, scale = s2 / D;
    // The window bounds of step k, the same bounds DDistribution uses; k = 0 is the lower edge of
    // the first step.
    auto window = [&](int k) {
        if (Num == 2)
            return k <= 0 ? low : k == 1 ? D : high;
        if (k <= 0)
            return std::max(2.5 * low - 1.5 * D, 0.0);
        if (k >= Num)
            return 2 * high - D;
        return low + (k - 1) * (high - low) / (Num - 2);
    };
    auto bound = [&](int k) {
        double P0, Q0, P1, Q1;
        const double x = window(k) / scale;
        Distribution::GammaProbabilities(shape, x, P0, Q0);
        Distribution::GammaProbabilities(shape + 1, x, P1, Q1);
        // The fraction below the window bound, averaged over surface and material, is mixed with
        // the k / Num used for the whole-distribution steps; the quantile of that mix is the
        // blended bound, in units of the scale as GammaStepOf expects.
        const double f = (1 - Blend) * (P0 + P1) / 2 + Blend * k / Num;
        if (!(f > 0))
            return 0.0;
        // A fraction of 1 or more maps to an open upper end rather than a quantile that cannot be
        // computed.
        if (!(f < 1))
            return std::numeric_limits<double>::infinity();
        return Distribution::GammaMixtureQuantile(shape, f);
    };
    GammaStepOf(shape, D, bound(i - 1), bound(i), Thickness, Portion);
}

void TLayer::WideGammaStep(int i, int Num, double& Thickness, double& Portion) const
{
    // The steps of a distribution wider than half its mean: a window around
    // the mean would cut off the part of the surface that is nearly bare and
    // give a single step the thinnest part of the layer as a whole. The steps
    // here cover all thicknesses from 0 to infinity, and each holds at most
    // 2 / Num of the material and at most 2 / Num of the surface: their
    // bounds are the quantiles of the mean of the distribution and of its
    // first moment. (Bounds below 1e-300 of the scale are 0; the thinnest
    // step then takes all of the surface below its upper bound, and the
    // steps below it are empty.) In units of the scale s2 / D the distribution is a gamma
    // distribution of shape D^2 / s2, its first moment over D one of shape
    // D^2 / s2 + 1, so the portions add up to 1 and the step thicknesses
    // times the portions to D.
    const double shape = D * D / s2;
    // Bound j is the quantile at j / Num, with the first step starting at 0 and the last open to
    // infinity, so every thickness falls in exactly one step.
    auto bound = [&](int j) {
        if (j <= 0)
            return 0.0;
        if (j >= Num)
            return std::numeric_limits<double>::infinity();
        return Distribution::GammaMixtureQuantile(shape, double(j) / Num);
    };
    GammaStepOf(shape, D, bound(i - 1), bound(i), Thickness, Portion);
}
