/*
 * Implements the setup classes declared in setup.h. TResolution keeps a FWHM and its variance in
 * step. The per-species tables TDetectorResolution and TCalibration work the same way: their
 * default setters write the default and every entry whose Use flag is clear, so an entry without
 * its own value always holds the last default written. TSetup caches the sine and cosine of each
 * angle and recomputes Phi whenever Alpha, Beta or Theta changes. It turns channels into energies
 * and back with the calibration of the detected species, and gives the detector variance for each
 * detector type. The Usetup routines fold angles and give the local angles on a tilted facet.
 */
#include "physics/setup.h"

#include "physics/element.h"

#include "foundation/fileutils.h"
#include "foundation/globals.h"
#include "foundation/numerics.h"
#include "foundation/textio.h"
#include "foundation/units.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// Short names for the two number formats of the report lines; the width and decimal arguments are
// passed through unchanged.
std::string Fixed(double v, int w, int d) { return FloatToFixedW(v, w, d); }
std::string Sci(double v) { return FloatToExp23(v); }
} // namespace

// ---------------------------------------------------------------------------
// TResolution

void TResolution::SetFWHM(double Value)
{
    // Both values are always written together, so FWHM and variance never disagree as long as they
    // change only through these setters.
    FWHM_ = Value;
    Sigma2_ = Value * Value * Units::FWHM2ToSigma2;
}

void TResolution::SetSigma2(double Value)
{
    // Value is a variance; its square root is sigma, scaled to a FWHM.
    Sigma2_ = Value;
    FWHM_ = std::sqrt(Value) * Units::SigmaToFWHM;
}

// ---------------------------------------------------------------------------
// TDetectorResolution

TDetectorResolution::TDetectorResolution() { Reset(); }

void TDetectorResolution::Reset()
{
    // No species keeps its own value after a reset; the default and every entry start at 15 keV
    // FWHM.
    UseElementResolution.fill(false);
    Default_.SetFWHM(15);
    for (auto& r : ElementResolution)
        r.SetFWHM(15);
}

void TDetectorResolution::SetEqual(const TDetectorResolution& Other)
{
    // Copies through SetFWHM, so each variance is recomputed from the copied FWHM rather than
    // copied.
    Default_.SetFWHM(Other.Default_.FWHM());
    for (int z = 0; z <= MaxZ; ++z) {
        UseElementResolution[z] = Other.UseElementResolution[z];
        ElementResolution[z].SetFWHM(Other.ElementResolution[z].FWHM());
    }
}

void TDetectorResolution::SetFWHM(double Value)
{
    // Entries flagged in UseElementResolution keep their own value. An entry whose flag is cleared
    // later keeps its old value until the next default write.
    Default_.SetFWHM(Value);
    for (int z = 0; z <= MaxZ; ++z)
        if (!UseElementResolution[z])
            ElementResolution[z].SetFWHM(Value);
}

void TDetectorResolution::SetSigma2(double Value)
{
    Default_.SetSigma2(Value);
    for (int z = 0; z <= MaxZ; ++z)
        if (!UseElementResolution[z])
            ElementResolution[z].SetSigma2(Value);
}

double TDetectorResolution::MaxResolution() const
{
    // Only the default and flagged entries count; unflagged entries are not consulted.
    double r = Default_.FWHM();
    for (int z = 0; z <= MaxZ; ++z)
        if (UseElementResolution[z])
            r = std::max(r, ElementResolution[z].FWHM());
    return r;
}

double TDetectorResolution::MinResolution() const
{
    double r = Default_.FWHM();
    for (int z = 0; z <= MaxZ; ++z)
        if (UseElementResolution[z])
            r = std::min(r, ElementResolution[z].FWHM());
    return r;
}

int TDetectorResolution::NumResolution() const
{
    // The number of species with their own resolution.
    return static_cast<int>(std::count(UseElementResolution.begin(), UseElementResolution.end(), true));
}

void TDetectorResolution::WriteFile(TTextWriter& F) const
{
    // One line for the default, then one per flagged species, named through ListOfElements.
    F.Writeln(std::string("Detector resolution (FWHM, keV): ") + Fixed(FWHM(), 7, 3));
    for (int z = 0; z <= MaxZ; ++z)
        if (UseElementResolution[z])
            F.Writeln(std::string("Detector resolution (FWHM, keV) for ") + ListOfElements->ElementName(z) + ": " +
                      Fixed(ElementResolution[z].FWHM(), 7, 3));
}

// ---------------------------------------------------------------------------
// TCalibrationData / TCalibration

void TCalibrationData::Reset()
{
    // The identity calibration, one keV per channel with no offset; a_1 is kept equal to 1/a.
    a_ = 1;
    b_ = 0;
    c_ = 0;
    a_1_ = 1;
}

void TCalibrationData::SetEqual(const TCalibrationData& Other)
{
    a_ = Other.a_;
    b_ = Other.b_;
    c_ = Other.c_;
    a_1_ = Other.a_1_;
}

void TCalibrationData::Set_a(double Value)
{
    a_ = Value;
    // With a = 0 the reciprocal is 0, so RChannel's linear estimate (E - b) * a_1 becomes 0.
    a_1_ = Value != 0 ? 1 / Value : 0;
}

TCalibration::TCalibration() { Reset(); }

void TCalibration::Reset()
{
    Default_.Reset();
    for (auto& e : ElementCalibration)
        e.Reset();
    UseElementCalibration.fill(false);
}

void TCalibration::SetEqual(const TCalibration& Other)
{
    // Entries and flags are copied before the default; each entry is copied whole, so its a_1
    // comes along.
    for (int z = 0; z <= MaxZ; ++z) {
        ElementCalibration[z].SetEqual(Other.ElementCalibration[z]);
        UseElementCalibration[z] = Other.UseElementCalibration[z];
    }
    Default_.SetEqual(Other.Default_);
}

void TCalibration::Set_a(double Value)
{
    // The same propagation rule as the resolution: flagged entries keep their own coefficients.
    Default_.Set_a(Value);
    for (int z = 0; z <= MaxZ; ++z)
        if (!UseElementCalibration[z])
            ElementCalibration[z].Set_a(Value);
}

void TCalibration::Set_b(double Value)
{
    Default_.Set_b(Value);
    for (int z = 0; z <= MaxZ; ++z)
        if (!UseElementCalibration[z])
            ElementCalibration[z].Set_b(Value);
}

void TCalibration::Set_c(double Value)
{
    Default_.Set_c(Value);
    for (int z = 0; z <= MaxZ; ++z)
        if (!UseElementCalibration[z])
            ElementCalibration[z].Set_c(Value);
}

double TCalibration::Min_a() const
{
    // The smallest channel width over the default and the flagged entries.
    double r = Default_.a();
    for (int z = 0; z <= MaxZ; ++z)
        if (UseElementCalibration[z])
            r = std::min(r, ElementCalibration[z].a());
    return r;
}

int TCalibration::NumCalibration() const
{
    return static_cast<int>(std::count(UseElementCalibration.begin(), UseElementCalibration.end(), true));
}

bool TCalibration::MultipleCalibration() const
{
    // A flagged entry with exactly the default coefficients does not count. For example, a species
    // flagged with a = 2, b = 0, c = 0 under the same default gives false.
    for (int z = 0; z <= MaxZ; ++z) {
        if (!UseElementCalibration[z])
            continue;
        const auto& e = ElementCalibration[z];
        if (e.a() != Default_.a() || e.b() != Default_.b() || e.c() != Default_.c())
            return true;
    }
    return false;
}

bool TCalibration::NonLinearCalibration() const
{
    // A quadratic default term suffices. Otherwise, once the calibrations differ, the loop checks
    // every entry, flagged or not, for a non-zero c.
    if (Default_.c() != 0)
        return true;
    if (MultipleCalibration())
        for (const auto& e : ElementCalibration)
            if (e.c() != 0)
                return true;
    return false;
}

void TCalibration::WriteFile(TTextWriter& F) const
{
    // The default line shows b, a and c. The individual lines follow only when at least one
    // species is flagged; otherwise the report says "None".
    F.Writeln("Default energy calibration:");
    F.Writeln(std::string("Offset (keV): ") + Fixed(b(), 7, 3) + " Energy per channel (keV/ch): " + Fixed(a(), 7, 3) +
              " Quadratic term: (keV/ch^2)" + Sci(c()));
    F.Write("Individual energy calibration(s): ");
    if (NumCalibration() == 0) {
        F.Writeln("None");
        return;
    }
    F.Writeln();
    for (int z = 0; z <= MaxZ; ++z) {
        if (!UseElementCalibration[z])
            continue;
        const auto& e = ElementCalibration[z];
        F.Writeln(std::string(ListOfElements->ElementName(z)) + " " + "Offset " + Fixed(e.b(), 7, 3) +
                  " Energy per channel " + Fixed(e.a(), 7, 3) + " Quadratic term " + Sci(e.c()));
    }
}

// ---------------------------------------------------------------------------
// TDetectorGeometry

void TDetectorGeometry::Reset()
{
    // Zero sizes with rectangular beam and aperture shapes (code 1).
    BeamWidth = BeamHeight = 0;
    BeamShape = 1;
    ApertureWidth = ApertureHeight = 0;
    ApertureShape = 1;
    Distance = 0;
}

void TDetectorGeometry::SetEqual(const TDetectorGeometry& Other)
{
    BeamWidth = Other.BeamWidth;
    BeamHeight = Other.BeamHeight;
    BeamShape = Other.BeamShape;
    ApertureWidth = Other.ApertureWidth;
    ApertureHeight = Other.ApertureHeight;
    ApertureShape = Other.ApertureShape;
    Distance = Other.Distance;
}

// Codes other than 0 and 1 give nullptr, and WriteFile then leaves out that shape line.
static const char* ShapeName(int Shape)
{
    switch (Shape) {
    case 0: return "Circular";
    case 1: return "Rectangular";
    default: return nullptr;
    }
}

void TDetectorGeometry::WriteFile(TTextWriter& F) const
{
    F.Writeln("Detector Geometry:");
    F.Writeln(std::string("Width incident beam (mm): ") + Fixed(BeamWidth, 6, 3));
    F.Writeln(std::string("Height incident beam (mm): ") + Fixed(BeamHeight, 6, 3));
    if (const char* s = ShapeName(BeamShape))
        F.Writeln(std::string("Shape of incident beam: ") + s);
    F.Writeln(std::string("Width detector aperture (mm): ") + Fixed(ApertureWidth, 6, 3));
    F.Writeln(std::string("Height detector aperture (mm): ") + Fixed(ApertureHeight, 6, 3));
    if (const char* s = ShapeName(ApertureShape))
        F.Writeln(std::string("Shape of detector aperture: ") + s);
    F.Writeln(std::string("Distance sample-aperture (mm): ") + Fixed(Distance, 6, 3));
}

// ---------------------------------------------------------------------------
// TSensitivity

void TSensitivity::Reset()
{
    E_.clear();
    S_.clear();
    FileName.clear();
}

bool TSensitivity::AddPoint(double E0, double S0)
{
    // A full table is refused with a dialog and left unchanged.
    if (NumPoints() >= MaxPoints) {
        MessageDlgX->ShowInputError("Too many data points");
        return false;
    }
    E_.push_back(E0);
    S_.push_back(S0);
    return true;
}

bool TSensitivity::AddArray(const std::vector<double>& E0, const std::vector<double>& S0)
{
    // Stops at the first refused pair; the pairs added before it stay in the table.
    const std::size_t n = std::min(E0.size(), S0.size());
    for (std::size_t i = 0; i < n; ++i)
        if (!AddPoint(E0[i], S0[i]))
            return false;
    return true;
}

void TSensitivity::SetEqual(const TSensitivity& Other)
{
    E_ = Other.E_;
    S_ = Other.S_;
    FileName = Other.FileName;
}

bool TSensitivity::ReadData(const std::string& Name)
{
    // The range limits apply to column 1, the factors, which are moved into S_ below. Energies are
    // sorted by the reader.
    Fileutils::TNumberTableRules rules;
    rules.MinPoints = MinPoints;
    rules.MaxPoints = MaxPoints;
    rules.Sorted = true;
    rules.RangeColumn = 1;
    rules.MinValue = 0;
    rules.MaxValue = MaxFactor;
    rules.ValueName = "a sensitivity";
    Fileutils::TNumberTable t = Fileutils::ReadNumberTable(Name, rules);
    // On failure both columns are emptied, which gives unity sensitivity. FileName is left as it
    // was.
    if (!t.Problem.empty()) {
        E_.clear();
        S_.clear();
        MessageDlgX->ShowError("Unable to read file", "Unable to read file " + Name + ".\r\n" + t.Problem);
        return false;
    }
    E_ = std::move(t.Columns[0]);
    S_ = std::move(t.Columns[1]);
    return true;
}

double TSensitivity::Sensitivity(double E0) const
{
    // An empty table, or an energy outside the tabulated range, counts every particle (factor 1).
    // Inside the range, ArrayInterpolate1 works on E_, which ReadData leaves sorted.
    if (E_.empty() || E0 < E_.front() || E0 > E_.back())
        return 1;
    return Simmath::ArrayInterpolate1(E_, S_, E0);
}

void TSensitivity::WriteFile(TTextWriter& F) const
{
    // An empty table is reported as unity, whatever FileName holds.
    if (NumPoints() <= 0)
        F.Writeln("Detector sensitivity: Unity");
    else
        F.Writeln(std::string("Detector sensitivity from file ") + FileName);
}

// ---------------------------------------------------------------------------
// TSetup

TSetup::TSetup() { Reset(); }

void TSetup::Reset()
{
    // Each angle setter recomputes Phi from all three stored angles. Once Alpha and Beta are 0,
    // their sines are below 1e-6 and PhiFunc gives asin(1) = pi/2.
    SetTheta(3.141592653589793);
    SetAlpha(0);
    SetBeta(0);
    E0 = 0;
    NdO = 0;
    DetectorType = 0;
    TOFLength = 1;
    // 3e-10 s, reported as 300 ps FWHM. The pile-up times below are 0.4 microseconds each.
    TOFTimeResolution.SetFWHM(3e-10);
    ESDRatio = 0;
    BeamSpread.Reset();
    TReal = 0;
    TLive = 0;
    PulseRiseTime = 0;
    PUROn = false;
    PURTime = 4e-7;
    FastTime = 4e-7;
    CalculateLiveTimeCorrection = false;
    CalculatePileup = false;
    DS_PsiIntervals = 10;
    DS_PhiIntervals = 12;
    DS_ThetaCutOffLength = 1.5;
    // The cut-off limits are 0.01 degree and about 20 degrees in radians; DS_ThetaCutOff clamps to
    // them.
    DS_ThetaCutOffMin = 0.00017453292519943296;
    DS_ThetaCutOffMax = 0.3490658402442932;
    SSDEnergyResolution.Reset();
    DetectorGeometry.Reset();
    ForcedGeometry = 0;
    ResetDetectorLayer();
    DetectorSensitivity.Reset();
    Calibration.Reset();
}

void TSetup::ResetDetectorLayer()
{
    // A single pure silicon element of infinite thickness, with x0..x1 covering the whole layer. D
    // >= 1e10 makes IsThickDetector true even for a solid-state detector.
    DetectorLayer.Reset();
    TElement si;
    si.GetAtomData("Si", true);
    si.c = 1;
    DetectorLayer.AddElement(&si);
    DetectorLayer.D = std::numeric_limits<double>::infinity();
    DetectorLayer.x0 = 0;
    DetectorLayer.x1 = DetectorLayer.D;
}

void TSetup::SetEqual(const TSetup& Other)
{
    // The angles and cached sines are copied directly, not through the setters, so a Phi set by
    // SetPhi on Other is kept rather than recomputed.
    Alpha_ = Other.Alpha_;
    Beta_ = Other.Beta_;
    Theta_ = Other.Theta_;
    Phi_ = Other.Phi_;
    sinAlpha = Other.sinAlpha;
    cosAlpha = Other.cosAlpha;
    sinBeta = Other.sinBeta;
    cosBeta = Other.cosBeta;
    sinTheta = Other.sinTheta;
    cosTheta = Other.cosTheta;
    sinPhi = Other.sinPhi;
    cosPhi = Other.cosPhi;
    E0 = Other.E0;
    NdO = Other.NdO;
    DetectorType = Other.DetectorType;
    TOFLength = Other.TOFLength;
    // Copied through SetFWHM, so the time variance is recomputed from the FWHM.
    TOFTimeResolution.SetFWHM(Other.TOFTimeResolution.FWHM());
    // The electrostatic detector's ratio is copied as well, so that restoring a
    // saved copy (a cancelled dialog) also restores it.
    ESDRatio = Other.ESDRatio;
    CalculateLiveTimeCorrection = Other.CalculateLiveTimeCorrection;
    CalculatePileup = Other.CalculatePileup;
    TReal = Other.TReal;
    TLive = Other.TLive;
    PulseRiseTime = Other.PulseRiseTime;
    PUROn = Other.PUROn;
    PURTime = Other.PURTime;
    FastTime = Other.FastTime;
    DS_PsiIntervals = Other.DS_PsiIntervals;
    DS_PhiIntervals = Other.DS_PhiIntervals;
    DS_ThetaCutOffLength = Other.DS_ThetaCutOffLength;
    DS_ThetaCutOffMin = Other.DS_ThetaCutOffMin;
    DS_ThetaCutOffMax = Other.DS_ThetaCutOffMax;
    BeamSpread.SetEqual(Other.BeamSpread);
    SSDEnergyResolution.SetEqual(Other.SSDEnergyResolution);
    DetectorGeometry.SetEqual(Other.DetectorGeometry);
    ForcedGeometry = Other.ForcedGeometry;
    DetectorLayer.SetEqual(Other.DetectorLayer);
    DetectorSensitivity.SetEqual(Other.DetectorSensitivity);
    Calibration.SetEqual(Other.Calibration);
}

void TSetup::SetAlpha(double Value)
{
    Alpha_ = Value;
    sinAlpha = std::sin(Value);
    cosAlpha = std::cos(Value);
    // Any Phi written earlier by SetPhi is overwritten here; SetPhi must come after the last angle
    // setter to last.
    SetPhi(Usetup::PhiFunc(Alpha_, Beta_, Theta_));
}

void TSetup::SetBeta(double Value)
{
    Beta_ = Value;
    sinBeta = std::sin(Value);
    cosBeta = std::cos(Value);
    SetPhi(Usetup::PhiFunc(Alpha_, Beta_, Theta_));
}

void TSetup::SetTheta(double Value)
{
    Theta_ = Value;
    sinTheta = std::sin(Value);
    cosTheta = std::cos(Value);
    SetPhi(Usetup::PhiFunc(Alpha_, Beta_, Theta_));
}

void TSetup::SetPhi(double Value)
{
    Phi_ = Value;
    sinPhi = std::sin(Value);
    cosPhi = std::cos(Value);
}

static const TCalibrationData& CalibrationOf(const TCalibration& c, int Z)
{
    // Out-of-range Z uses the nearest end entry (negative uses entry 0, above 100 uses entry 100).
    // Unflagged entries hold the default coefficients.
    return c.ElementCalibration[std::clamp(Z, 0, TCalibration::MaxZ)];
}

double TSetup::EnergyMin(double Channel, int Z) const
{
    const auto& k = CalibrationOf(Calibration, Z);
    // Horner form of c ch^2 + a ch + b. For a = 2, b = 10, c = 0, channel 5 gives 20 keV.
    return (k.c() * Channel + k.a()) * Channel + k.b();
}

// The upper edge of a channel is the lower edge of the next one. With the numbers above, channel 5
// spans 20 to 22 keV with mean 21.
double TSetup::EnergyMax(double Channel, int Z) const { return EnergyMin(Channel + 1, Z); }

double TSetup::EnergyMean(double Channel, int Z) const { return (EnergyMin(Channel, Z) + EnergyMax(Channel, Z)) * 0.5; }

bool CalibrationRoots(double E, double a, double b, double c, double& Minus, double& Plus)
{
    // Worked example: E = 20, a = 2, b = 10, c = 0.01 gives d = 10, D = 4.4 and sq = 2.0976. Then
    // q = -2.0488, far = -204.88 and near = 4.881, so Minus = -204.88 and Plus = 4.881.
    const double d = E - b;
    const double D = a * a + 4 * c * d;
    if (D < 0)
        return false;
    const double sq = std::sqrt(D);
    // q = -(a + sign(a) sqrt(D)) / 2 adds two numbers of one sign; q / c is
    // the root on the side away from a, -d / q the other one.
    const double q = a < 0 ? 0.5 * (sq - a) : -0.5 * (a + sq);
    if (q == 0) { // a = 0 and no 4c(E - b): a double root at 0
        Minus = Plus = 0;
        return true;
    }
    const double far = q / c, near = -d / q;
    // Which of far and near carries -sqrt(D) depends on the sign of a; this assignment keeps Minus
    // as the root with -sqrt(D).
    Minus = a < 0 ? near : far;
    Plus = a < 0 ? far : near;
    return true;
}

double TSetup::RChannel(double E, int Z) const
{
    const auto& k = CalibrationOf(Calibration, Z);
    const double a = k.a(), b = k.b(), c = k.c();
    // L is the channel of the linear calibration, used to pick the right quadratic root. In the
    // example above L = 5, so 4.881 is taken over -204.88.
    const double L = (E - b) * k.a_1();
    double r = L;
    if (c != 0) {
        double r1, r2;
        // No channel has this energy; 0 is returned.
        if (!CalibrationRoots(E, a, b, c, r1, r2))
            return 0;
        if (a == 0)
            r = std::max(r1, r2); // no linear term to choose by: the non-negative root
        else
            r = std::abs(r1 - L) > std::abs(r2 - L) ? r2 : r1;
    }
    // Energies below the calibration's channel 0 are clamped to channel 0.
    return r < 0 ? 0 : r;
}

// RChannel is never negative, so truncation rounds down: 4.881 gives channel 4.
int TSetup::Channel(double E, int Z) const { return static_cast<int>(std::trunc(RChannel(E, Z))); }

double TSetup::DetectorResolution2(double E, int Z, double M) const
{
    switch (DetectorType) {
    // Solid state: the stored variance of the species, Z clamped as in CalibrationOf.
    case 0: return SSDEnergyResolution.ElementResolution[std::clamp(Z, 0, TDetectorResolution::MaxZ)].Sigma2();
    case 1: {
        // Time of flight: a non-positive mass or flight path gives no broadening.
        if (M <= 0 || TOFLength <= 0)
            return 0;
        const double r = E / TOFLength;
        // The terms (E/L)^2 * 4 * (constant * E/M) * time variance make the energy variance grow
        // as E^3/M at a fixed flight path and time resolution.
        return r * r * 4 * (192970675847.07108 * E / M) * TOFTimeResolution.Sigma2();
    }
    case 2: {
        // Electrostatic: the FWHM is proportional to E. For example, ESDRatio 0.01 at 1000 keV
        // gives a 10 keV FWHM, converted to a variance.
        const double w = ESDRatio * E;
        return w * w * Units::FWHM2ToSigma2;
    }
    default: return 0;
    }
}

// Every detector other than solid state counts as thick, as does an active layer of 1e10 or more,
// including the infinite default.
bool TSetup::IsThickDetector() const { return DetectorType != 0 || DetectorLayer.D >= 1e10; }

double TSetup::PulseLength(int PUModel) const
{
    // Model 0 is the accurate model (pulse rise time) and 1 the fast one (fudge time), as labelled
    // in WriteFile; other codes give 0.
    switch (PUModel) {
    case 0: return PulseRiseTime;
    case 1: return FastTime;
    default: return 0;
    }
}

double TSetup::DS_ThetaCutOff() const
{
    // The clamp keeps acos defined when the cut-off length is below |cos Alpha|. At Alpha = 0,
    // acos(1/1.5) = 0.841 rad, which exceeds the maximum, so the result is 0.349.
    const double x = std::clamp(cosAlpha / DS_ThetaCutOffLength, -1.0, 1.0);
    double d = std::abs(std::acos(x) - Alpha_);
    if (d < DS_ThetaCutOffMin)
        d = DS_ThetaCutOffMin;
    if (d > DS_ThetaCutOffMax)
        d = DS_ThetaCutOffMax;
    return d;
}

void TSetup::WriteFile(TTextWriter& F, bool WithGeometry) const
{
    F.Writeln("Experimental Setup");
    F.Writeln(std::string("Energy of incident ion (keV): ") + Fixed(E0, 8, 2));
    F.Writeln(std::string("Geometry: Alpha (deg): ") + Fixed(Alpha_ * Units::RadToDeg, 6, 2) + "   Beta (deg): " +
              Fixed(Beta_ * Units::RadToDeg, 6, 2) + "   Theta (deg): " + Fixed(Theta_ * Units::RadToDeg, 6, 2));
    // Detector type 2 prints no detector line and no calibration.
    if (DetectorType == 0) {
        F.Writeln("Detector: Solid state");
        Calibration.WriteFile(F);
    } else if (DetectorType == 1) {
        F.Writeln("Detector: Time-of-flight");
        F.Writeln(std::string("Flight path (m): ") + Fixed(TOFLength, 7, 3));
        F.Writeln(std::string("Time resolution (FWHM ps): ") + Fixed(TOFTimeResolution.FWHM() * 1e12, 7, 3));
    }
    DetectorSensitivity.WriteFile(F);
    // The two halves of the beam's energy distribution, slow and sup, each converted by
    // SigmaToHWHM, sum to one FWHM.
    F.Writeln(std::string("Energy spread of incident beam (FWHM, keV): ") +
              Fixed((BeamSpread.slow + BeamSpread.sup) * Units::SigmaToHWHM, 7, 3));
    F.Writeln(std::string("Particles*sr: ") + Sci(NdO));
    SSDEnergyResolution.WriteFile(F);
    if (WithGeometry)
        DetectorGeometry.WriteFile(F);
    if (CalculateLiveTimeCorrection) {
        F.Writeln("live time correction: Yes");
        F.Writeln(std::string("Real time (s): ") + Fixed(TReal, 7, 3));
        F.Writeln(std::string("live time (s): ") + Fixed(TLive, 7, 3));
    } else {
        F.Writeln("Live time correction: No");
    }
    if (CalculatePileup) {
        F.Writeln("Pile-up calculation: Yes");
        F.Writeln(std::string("Fudge parameter for Fast model (microseconds): ") + Fixed(FastTime * 1e6, 6, 3));
        F.Writeln(std::string("Pulse rise time for Accurate model (microseconds): ") +
                  Fixed(PulseRiseTime * 1e6, 6, 3));
        F.Writeln(std::string("Pile-up rejector (Accurate model): ") + (PUROn ? "On" : "off"));
        if (PUROn)
            F.Writeln(std::string("\u00b4PUR pair resolution time (Accurate model) (microseconds): ") +
                      Sci(PURTime * 1e6));
    } else {
        F.Writeln("Pile-up calculation: No");
    }
    F.Writeln();
}

// ---------------------------------------------------------------------------
// Free routines

namespace Usetup {

void AdjustBeta(double& Beta)
{
    // Examples: 4 rad becomes 2pi - 4 = 2.283, -1 becomes 1, and 7 becomes 2pi - 7 = -0.717, then
    // 0.717.
    if (Beta > 3.141592653589793)
        Beta = 2 * 3.141592653589793 - Beta;
    if (Beta < 0)
        Beta = std::abs(Beta);
}

void AdjustTheta(double& Theta)
{
    AdjustBeta(Theta);
    // Theta is kept at about 0.01 degree or more, so an exact forward or zero angle is never
    // returned.
    if (Theta <= 0.00017453278)
        Theta = 0.00017453278;
}

double PhiFunc(double Alpha, double Beta, double Theta)
{
    const double sa = std::sin(Alpha), sb = std::sin(Beta);
    double x = 1;
    // When either sine is below 1e-6, incidence or exit lies along the normal and x stays 1, so
    // Phi = pi/2. The clamp absorbs rounding just outside -1..1.
    if (!(sa < 1e-6 || sb < 1e-6))
        x = (std::cos(Theta) + std::cos(Alpha) * std::cos(Beta)) / (sa * sb);
    return std::asin(std::clamp(x, -1.0, 1.0));
}

double LocalAlpha(double Alpha, double Phi, double Psi)
{
    // Cosine of the angle between the beam and the tilted normal. Psi = 0 gives back Alpha for
    // Alpha in 0..pi.
    const double x = std::sin(Alpha) * std::sin(Psi) * std::cos(Phi) + std::cos(Alpha) * std::cos(Psi);
    return std::acos(std::clamp(x, -1.0, 1.0));
}

double LocalBeta(double Alpha, double Beta, double Theta, double Phi, double Psi)
{
    // Phi is recomputed from the three angles, not taken from a stored value; Psi = 0 gives back
    // Beta for Beta in 0..pi.
    const double P = PhiFunc(Alpha, Beta, Theta);
    const double x = std::sin(Beta) * std::sin(Psi) * (std::cos(P) * std::sin(Phi) - std::sin(P) * std::cos(Phi)) +
                     std::cos(Beta) * std::cos(Psi);
    return std::acos(std::clamp(x, -1.0, 1.0));
}

} // namespace Usetup
