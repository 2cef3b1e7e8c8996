#include "engine/modelcheck.h"

#include "engine/calccontext.h"
#include "engine/engineerror.h"
#include "foundation/units.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/element.h"
#include "physics/isotope.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

namespace Modelcheck {

namespace {

enum class TRange {
    Any,          // every finite number
    NonNegative,  // finite and >= 0
    Positive,     // finite and > 0
    UpToInfinity, // >= 0, +Inf allowed (a thickness, a depth limit)
};

bool Usable(double v, TRange r)
{
    if (std::isnan(v))
        return false;
    switch (r) {
    case TRange::Any: return std::isfinite(v);
    case TRange::NonNegative: return std::isfinite(v) && v >= 0;
    case TRange::Positive: return std::isfinite(v) && v > 0;
    case TRange::UpToInfinity: return v >= 0;
    }
    return false;
}

// An angle (degrees) within [MinDeg, MaxDeg]: one given at a limit may come
// back from radians a rounding beyond it.
bool AngleWithin(double Deg, double MinDeg, double MaxDeg)
{
    return std::isfinite(Deg) && Deg >= MinDeg - 1e-6 && Deg <= MaxDeg + 1e-9;
}

// A time (s) in µs: the shortest number of µs that gives this time, as the
// dialog and a document in µs convert it (1e+308, not the 9.999999999999998e+307
// the product gives back); a time too long to be written in µs stays in s.
std::string MicrosecondsText(double Seconds)
{
    const double us = Seconds * 1e6;
    if (!std::isfinite(us))
        return std::isfinite(Seconds) ? ValueText(Seconds) + " s" : ValueText(us);
    for (int digits = 1; digits <= 17; ++digits) {
        char buf[40];
        const auto end = std::to_chars(buf, buf + sizeof buf, us, std::chars_format::general, digits).ptr;
        double given = 0;
        std::from_chars(buf, end, given);
        if (given * 1e-6 == Seconds)
            return ValueText(given);
    }
    return ValueText(us);
}

// Collects the first unusable value. The name is only put together for that
// value: a check of a sound model (every calculation of a fit) allocates nothing.
//
// Made with a list of values instead, it judges nothing: it lists every value
// it walks, with the name its finding would give (ModelValues).
class TChecker {
public:
    explicit TChecker(TLimits Limits = TLimits::Calculation) : FUnsetAllowed(Limits == TLimits::Document) {}
    explicit TChecker(std::vector<TModelValue>& Values) : FUnsetAllowed(true), FValues(&Values) {}

    void Check(const char* Name, double Value, TRange Range)
    {
        if (Listed(Name, Value) || (FUnsetAllowed && IsUnset(Value)))
            return;
        if (!FFound && !Usable(Value, Range))
            FFound = Where() + Name + " = " + ValueText(Value);
    }
    // A value outside limits of its own: the finding names the limit (built only then).
    void CheckLimit(const char* Name, double Value, bool Ok, std::string (*Limit)())
    {
        if (Listed(Name, Value) || (FUnsetAllowed && IsUnset(Value)))
            return;
        if (!FFound && !Ok)
            FFound = Where() + Name + FSuffix + " = " + ValueText(Value) + " (" + Limit() + ")";
    }
    // A time (s) within limits of its own that its finding and its listing
    // give in µs, as the dialog does.
    void CheckMicroseconds(const char* Name, double Seconds, bool Ok, std::string (*Limit)())
    {
        if (Listed(Name, Seconds * 1e6, " µs") || (FUnsetAllowed && IsUnset(Seconds)))
            return;
        if (!FFound && !Ok)
            FFound = Where() + Name + " = " + MicrosecondsText(Seconds) + " (" + Limit() + ")";
    }
    // A choice or count option outside its whole numbers.
    void CheckOption(const TOption& Option, long long Value)
    {
        if (Listed(Option.Field, double(Value)))
            return;
        if (!FFound && !Option.Allows(Value))
            FFound = Where() + Option.Field + " = " + std::to_string(Value) + " (" + OptionLimits(Option) + ")";
    }
    // An angle (radians) within [MinDeg, MaxDeg]; the finding gives degrees and the limit.
    void CheckAngle(const char* Name, double Value, double MinDeg, double MaxDeg, std::string (*Limit)())
    {
        const double deg = Value * Units::RadToDeg;
        if (Listed(Name, deg, "°") || (FUnsetAllowed && IsUnset(Value)))
            return;
        if (!FFound && !AngleWithin(deg, MinDeg, MaxDeg))
            FFound = Where() + Name + " = " + ValueText(deg) + " (" + Limit() + ")";
    }
    // A finding of its own, built only when nothing was found before.
    template <class F>
    void Refuse(bool Ok, F&& Finding)
    {
        if (!FValues && !FFound && !Ok)
            FFound = Where() + Finding();
    }
    // A value of the model without limits to check (a switch, an atomic
    // number): only listed.
    void Record(const char* Name, double Value) { Listed(Name, Value); }
    // Listed only when it is not Default, the value a model that does not
    // list it has.
    void RecordUnlessDefault(const char* Name, double Value, double Default)
    {
        if (Value == Default)
            return;
        FUnlisted = Default;
        Listed(Name, Value);
        FUnlisted = std::numeric_limits<double>::quiet_NaN();
    }
    bool Listing() const { return FValues != nullptr; }
    // What the values listed next are (TModelValue::Kind).
    void Kind(TValueKind Kind) { FKind = Kind; }
    // Said after the names of the values listed next (" of Z 14").
    void Suffix(std::string Text) { FSuffix = std::move(Text); }
    bool Found() const { return FFound.has_value(); }
    std::string Result() const { return FFound.value_or(std::string()); }

    void CheckLayer(const TLayer& l)
    {
        Check("thickness", l.D, TRange::UpToInfinity);
        Check("thickness variance", l.s2, TRange::NonNegative);
        // The model holds the variance an entry worked out from the width it
        // took: the width it gives back may lie a rounding above it.
        if (!Found() && !(FUnsetAllowed && IsUnset(l.s2))) {
            const double fwhm = std::sqrt(l.s2) * Units::SigmaToFWHM;
            CheckLimit("roughness", fwhm, LayerRoughnessAllowed(fwhm / (1 + 1e-9)), LayerRoughnessLimits);
        }
        Record("porosity", l.Porosity.HasPorosity);
        Record("pore shape", l.Porosity.PoreShape());
        Record("overlapping pores", l.Porosity.Overlapping());
        Check("porosity volume fraction", l.Porosity.cV(), TRange::NonNegative);
        Check("pore diameter", l.Porosity.D(), TRange::NonNegative);
        for (int z = 0; z <= TStopFactor::HighBoundary; ++z) {
            // (listed where there is a correction: a target of many layers
            // lists a few values per layer)
            if (Listing()) {
                Suffix(" of Z " + std::to_string(z));
                RecordUnlessDefault("stopping factor", l.StopFactor.GetFactor(z), 1);
            } else if (const double f = l.StopFactor.GetFactor(z); !Found() && !StoppingFactorAllowed(f)) {
                // (the ion is named only for a factor refused)
                Suffix(" of Z " + std::to_string(z));
                CheckLimit("stopping factor", f, false, StoppingFactorLimits);
            }
        }
        Suffix({});
        Record("roughness distribution type", l.LayerRoughness.RoughnessType);
        for (size_t i = 0; i < l.LayerRoughness.x.size(); ++i) {
            if (Listing())
                Suffix(" point " + std::to_string(i + 1));
            Check("roughness distribution", l.LayerRoughness.x[i], TRange::Any);
        }
        for (size_t i = 0; i < l.LayerRoughness.y.size(); ++i) {
            if (Listing())
                Suffix(" weight " + std::to_string(i + 1));
            Check("roughness distribution", l.LayerRoughness.y[i], TRange::NonNegative);
        }
        Suffix({});
        for (int el = 1; el <= l.NumElements(); ++el) {
            const TElement& e = l.Element(el);
            FElement = el;
            Record("atomic number", e.Z);
            Check("concentration", e.c, TRange::NonNegative);
            Check("mass", e.M, TRange::NonNegative);
            for (int iso = 1; iso <= e.NumIsotopes; ++iso) {
                const TIsotope* i = e.Isotope[size_t(iso)].get();
                if (!i)
                    continue;
                FIsotope = iso;
                Check("abundance", i->c, TRange::NonNegative);
                Check("mass", i->M(), TRange::NonNegative);
            }
            FIsotope = 0;
        }
        FElement = 0;
    }

    void CheckTarget(const char* Name, const TTarget& t)
    {
        FPart = Name;
        // The width in degrees, as every entry takes it; one given at the
        // limit may come back from radians a rounding above it.
        if (!(FUnsetAllowed && IsUnset(t.RoughnessFWHM))) {
            const double fwhmDeg = t.RoughnessFWHM * Units::RadToDeg;
            CheckLimit("substrate roughness", fwhmDeg, SubstrateRoughnessAllowed(fwhmDeg / (1 + 1e-9)),
                       SubstrateRoughnessLimits);
        }
        CheckOption(Options::SubstrateRoughnessDistribution, t.SubstrateRoughness);
        Check("shift of outgoing particles", t.TargetOutShift, TRange::Any);
        for (int lay = 1; lay <= t.NumLayers(); ++lay) {
            FLayer = lay;
            CheckLayer(t.Layer(lay));
        }
        FLayer = 0;
        FPart = nullptr;
    }

    // Values of one part of the model ("Setup", "Detector", ...).
    void Part(const char* Name) { FPart = Name; }

private:
    bool Listed(const char* Name, double Value, const char* Unit = "")
    {
        if (!FValues)
            return false;
        FValues->push_back({Where() + Name + FSuffix, Value, Unit, FKind, {}, FUnlisted});
        return true;
    }
    std::string Where() const
    {
        std::string w;
        if (FPart)
            w = std::string(FPart) + " ";
        if (FLayer > 0)
            w += "layer " + std::to_string(FLayer) + " ";
        if (FElement > 0)
            w += "element " + std::to_string(FElement) + " ";
        if (FIsotope > 0)
            w += "isotope " + std::to_string(FIsotope) + " ";
        return w;
    }

    std::optional<std::string> FFound;
    bool FUnsetAllowed;
    std::vector<TModelValue>* FValues = nullptr;
    TValueKind FKind = TValueKind::Model;
    std::string FSuffix;
    double FUnlisted = std::numeric_limits<double>::quiet_NaN();
    const char* FPart = nullptr;
    int FLayer = 0, FElement = 0, FIsotope = 0;
};

} // namespace

namespace {
// A quiet not-a-number with a payload of its own.
constexpr std::uint64_t kUnsetBits = 0x7FF8'0000'0DEF'0DEFull;
} // namespace

double Unset() { return std::bit_cast<double>(kUnsetBits); }

bool IsUnset(double Value)
{
    // (an operation may set the quiet bit or the sign; the payload stays)
    return std::isnan(Value) &&
           (std::bit_cast<std::uint64_t>(Value) & 0x0007'FFFF'FFFF'FFFFull) == (kUnsetBits & 0x0007'FFFF'FFFF'FFFFull);
}

std::string ValueText(double Value)
{
    if (IsUnset(Value))
        return "unset";
    if (std::isnan(Value))
        return "nan";
    if (std::isinf(Value))
        return Value > 0 ? "+Inf" : "-Inf";
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, Value);
    return std::string(buf, res.ptr);
}

std::string LimitText(double Value)
{
    // Fixed-point where it reads well, the shortest form otherwise.
    if (std::isfinite(Value) && std::fabs(Value) >= 1e-4 && std::fabs(Value) < 1e15) {
        char buf[48];
        const auto res = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::fixed);
        return std::string(buf, res.ptr);
    }
    return ValueText(Value);
}

std::string BeamEnergyLimits() { return LimitText(MinBeamEnergy) + " to " + LimitText(MaxBeamEnergy) + " keV"; }

std::string EnergyPerChannelLimit()
{
    return LimitText(MinEnergyPerChannel) + " to " + LimitText(MaxEnergyPerChannel) + " keV per channel";
}

std::string CalibrationOffsetLimits()
{
    return LimitText(-MaxCalibrationOffset) + " to " + LimitText(MaxCalibrationOffset) + " keV";
}

std::string CalibrationQuadraticLimits()
{
    return LimitText(-MaxCalibrationQuadratic) + " to " + LimitText(MaxCalibrationQuadratic) +
           " keV per channel squared";
}

bool EnergyPerChannelAllowed(double a) { return a >= MinEnergyPerChannel && a <= MaxEnergyPerChannel; }
bool CalibrationOffsetAllowed(double b) { return std::fabs(b) <= MaxCalibrationOffset; }
bool CalibrationQuadraticAllowed(double c) { return std::fabs(c) <= MaxCalibrationQuadratic; }
bool EnergyWidthAllowed(double FWHM) { return FWHM >= 0 && FWHM <= MaxEnergyWidth; }

bool MinimumEnergyAllowed(double EMin) { return EMin >= 0 && EMin <= MaxBeamEnergy; }
std::string MinimumEnergyLimits() { return "0 to " + LimitText(MaxBeamEnergy) + " keV"; }

bool EnergyStepAllowed(double dE) { return dE >= 0 && dE <= MaxEnergyStep; }
std::string EnergyStepLimits() { return "0 to " + LimitText(MaxEnergyStep) + " keV"; }

bool ElectronicsTimeAllowed(double Seconds) { return Seconds >= 0 && Seconds <= MaxElectronicsTime; }
std::string ElectronicsTimeLimits() { return "0 to " + LimitText(MaxElectronicsTime) + " s"; }
std::string FastTimeLimits() { return "0 to " + LimitText(MaxElectronicsTime * 1e6) + " µs"; }

bool LayerRoughnessAllowed(double FWHM) { return FWHM >= 0 && FWHM <= MaxLayerRoughness; }
std::string LayerRoughnessLimits() { return "0 to " + LimitText(MaxLayerRoughness) + " ×1e15 at/cm²"; }

bool StoppingFactorAllowed(double Factor) { return Factor >= 0 && Factor <= MaxStoppingFactor; }
std::string StoppingFactorLimits() { return "0 to " + LimitText(MaxStoppingFactor); }

bool SubstrateRoughnessAllowed(double FWHMDeg) { return FWHMDeg >= 0 && FWHMDeg <= MaxSubstrateRoughnessDeg; }
std::string SubstrateRoughnessLimits() { return "0 to " + ValueText(MaxSubstrateRoughnessDeg) + "°"; }

bool ParticlesSrAllowed(double NdO) { return NdO >= 0 && NdO <= MaxParticlesSr; }
std::string ParticlesSrLimits() { return "0 to " + ValueText(MaxParticlesSr); }

bool DetectorSensitivityAllowed(double Factor) { return Factor >= 0 && Factor <= TSensitivity::MaxFactor; }
std::string DetectorSensitivityLimits() { return "0 to " + ValueText(TSensitivity::MaxFactor); }

std::string AlphaLimits() { return "0 to " + ValueText(MaxAlphaDeg) + "°"; }
std::string BetaLimits() { return "0 to " + ValueText(MaxBetaDeg) + "°"; }
std::string ThetaLimits() { return ValueText(MinThetaDeg) + " to " + ValueText(MaxThetaDeg) + "°"; }

std::string EnergyWidthLimits() { return "0 to " + LimitText(MaxEnergyWidth) + " keV"; }

std::string CalibrationRiseLimit()
{
    return "the energy must rise up to channel " + std::to_string(CalibrationChannels);
}

std::string OptionFinding(const char* Part, const TOption& Option, long long Value)
{
    TChecker k;
    k.Part(Part);
    k.CheckOption(Option, Value);
    return k.Result();
}

std::string OptionLimits(const TOption& Option)
{
    const std::string lo = std::to_string(Option.Min), hi = std::to_string(Option.Max);
    return Option.Max == Option.Min + 1 ? lo + " or " + hi : lo + " to " + hi;
}

namespace {

bool BeamEnergyUsable(double E) { return E >= MinBeamEnergy && E <= MaxBeamEnergy; }

// The live time must not exceed the real time it was counted in.
std::string LiveTimeAboveRealTime(double Live, double Real, const std::string& When)
{
    return "live time = " + ValueText(Live) + " (above the real time, " + ValueText(Real) + " s: " + When +
           "the live time is at most the real time)";
}

// Each calibration's own limits, and in a calculation an energy that rises
// over every channel a spectrum holds (E' = a + 2 c ch > 0 up to the last one).
void CheckCalibration(TChecker& k, const TCalibrationData& d, TLimits Limits)
{
    k.CheckLimit("calibration energy per channel", d.a(), EnergyPerChannelAllowed(d.a()), EnergyPerChannelLimit);
    k.CheckLimit("calibration offset", d.b(), CalibrationOffsetAllowed(d.b()), CalibrationOffsetLimits);
    k.CheckLimit("calibration quadratic term", d.c(), CalibrationQuadraticAllowed(d.c()), CalibrationQuadraticLimits);
    if (Limits != TLimits::Calculation || k.Found())
        return;
    const double a = d.a(), c = d.c(), n = CalibrationChannels;
    k.Refuse(a + 2 * c * n > 0, [&] {
        const double least = -a / (2 * n);
        return "calibration quadratic term = " + ValueText(c) + " (" + (c < least ? "below " : "at ") +
               ValueText(least) + " keV per channel squared, the limit with " + ValueText(a) +
               " keV per channel: " + CalibrationRiseLimit() + ")";
    });
}
std::string AboveZeroParticles() { return "above 0, at most " + ValueText(MaxParticlesSr); }
std::string NoBeamEnergy() { return "no beam energy is set; the limits are " + BeamEnergyLimits(); }

} // namespace

bool LiveTimeFitsRealTime(double Live, double Real) { return !(Real > 1e-6 && Live > 1e-6 && Live > Real); }

namespace {

// The times of the counting electronics. With LiveTimeRule a live time above
// the real time is refused, the refusal saying Why the rule holds ("" or
// "with the live-time correction on, "): the counts are scaled by live time
// / real time (times below a microsecond are no times: no correction).
void CheckCountingTimes(TChecker& k, const TSetup& s, bool LiveTimeRule, const char* Why)
{
    // Listed, they are values of the detector effects, and only while an
    // effect uses them.
    if (k.Listing() && !s.CalculatePileup && !s.CalculateLiveTimeCorrection)
        return;
    k.Kind(TValueKind::DetectorEffect);
    k.Check("real time", s.TReal, TRange::NonNegative);
    k.Check("live time", s.TLive, TRange::NonNegative);
    if (LiveTimeRule)
        k.Refuse(LiveTimeFitsRealTime(s.TLive, s.TReal), [&] { return LiveTimeAboveRealTime(s.TLive, s.TReal, Why); });
    k.CheckLimit("pulse rise time", s.PulseRiseTime, ElectronicsTimeAllowed(s.PulseRiseTime), ElectronicsTimeLimits);
    k.CheckLimit("pile-up rejection time", s.PURTime, ElectronicsTimeAllowed(s.PURTime), ElectronicsTimeLimits);
    k.CheckMicroseconds(FastTimeField, s.FastTime, ElectronicsTimeAllowed(s.FastTime), FastTimeLimits);
    k.Kind(TValueKind::Model);
}

void CheckSetup(TChecker& k, const TSetup& s, TLimits Limits)
{
    k.Part("Setup");
    // A document may leave the beam energy to the user (0); a calculation needs one.
    if (s.E0 == 0)
        k.CheckLimit("incident energy", s.E0, Limits != TLimits::Calculation, NoBeamEnergy);
    else
        k.CheckLimit("incident energy", s.E0, BeamEnergyUsable(s.E0), BeamEnergyLimits);
    // (listed as the width below, and the sigmas' difference)
    if (k.Listing()) {
        k.Record("beam energy spread asymmetry", s.BeamSpread.sup - s.BeamSpread.slow);
    } else {
        k.Check("beam energy spread", s.BeamSpread.slow, TRange::NonNegative);
        k.Check("beam energy spread", s.BeamSpread.sup, TRange::NonNegative);
    }
    // The model holds the spread as the sigmas an entry worked out from the
    // width it took: the width they give back may lie a rounding above it.
    const double spread = (s.BeamSpread.slow + s.BeamSpread.sup) * Units::SigmaToHWHM;
    k.CheckLimit("beam energy spread", spread, EnergyWidthAllowed(spread / (1 + 1e-9)), EnergyWidthLimits);
    k.CheckAngle("incident angle alpha", s.Alpha(), 0, MaxAlphaDeg, AlphaLimits);
    k.CheckAngle("exit angle beta", s.Beta(), 0, MaxBetaDeg, BetaLimits);
    k.CheckAngle("scattering angle theta", s.Theta(), MinThetaDeg, MaxThetaDeg, ThetaLimits);
    k.Check("angle phi", s.Phi(), TRange::Any);
    // A file or a put may leave no particles (0); a calculation of none counts nothing.
    if (Limits != TLimits::Calculation)
        k.CheckLimit("particles * solid angle", s.NdO, ParticlesSrAllowed(s.NdO), ParticlesSrLimits);
    else
        k.CheckLimit("particles * solid angle", s.NdO, ParticlesSrAllowed(s.NdO) && s.NdO > 0, AboveZeroParticles);
    {
        // the calibration of every particle without one of its own
        TCalibrationData d;
        d.Set_a(s.Calibration.a());
        d.Set_b(s.Calibration.b());
        d.Set_c(s.Calibration.c());
        CheckCalibration(k, d, Limits);
    }
    for (int z = 0; z <= TCalibration::MaxZ; ++z) {
        if (k.Listing())
            k.Suffix(" of Z " + std::to_string(z));
        CheckCalibration(k, s.Calibration.ElementCalibration[size_t(z)], Limits);
    }
    k.Suffix({});
    k.CheckOption(Options::DetectorType, s.DetectorType);
    k.CheckLimit("detector resolution", s.SSDEnergyResolution.FWHM(), EnergyWidthAllowed(s.SSDEnergyResolution.FWHM()),
                 EnergyWidthLimits);
    for (int z = 0; z <= TDetectorResolution::MaxZ; ++z) {
        const double w = s.SSDEnergyResolution.ElementResolution[size_t(z)].FWHM();
        if (k.Listing())
            k.Suffix(" of Z " + std::to_string(z));
        k.CheckLimit("detector resolution", w, EnergyWidthAllowed(w), EnergyWidthLimits);
    }
    k.Suffix({});
    k.CheckLimit("time resolution", s.TOFTimeResolution.FWHM(), ElectronicsTimeAllowed(s.TOFTimeResolution.FWHM()),
                 ElectronicsTimeLimits);
    k.Check("flight length", s.TOFLength, TRange::NonNegative);
    k.Check("electrostatic detector resolution", s.ESDRatio, TRange::NonNegative);
    const TDetectorGeometry& g = s.DetectorGeometry;
    k.Record("beam shape", g.BeamShape);
    k.Record("aperture shape", g.ApertureShape);
    k.Record("forced geometry", s.ForcedGeometry);
    k.Check("beam width", g.BeamWidth, TRange::NonNegative);
    k.Check("beam height", g.BeamHeight, TRange::NonNegative);
    k.Check("aperture width", g.ApertureWidth, TRange::NonNegative);
    k.Check("aperture height", g.ApertureHeight, TRange::NonNegative);
    k.Check("detector distance", g.Distance, TRange::NonNegative);
    for (double v : s.DetectorSensitivity.EArray())
        k.Check("detector sensitivity energy", v, TRange::Any);
    for (double v : s.DetectorSensitivity.SArray())
        k.CheckLimit("detector sensitivity", v, DetectorSensitivityAllowed(v), DetectorSensitivityLimits);
    if (Limits == TLimits::Calculation)
        k.Refuse(s.DetectorSensitivity.NumPoints() != 1, [] {
            return "detector sensitivity = 1 point (at least " + std::to_string(TSensitivity::MinPoints) + ")";
        });
    k.Kind(TValueKind::DetectorEffect);
    k.Record("live-time correction", s.CalculateLiveTimeCorrection);
    k.Record("pile-up", s.CalculatePileup);
    if (s.CalculatePileup)
        k.Record("pile-up rejector", s.PUROn);
    k.Kind(TValueKind::Model);
    CheckCountingTimes(k, s, Limits == TLimits::Calculation && s.CalculateLiveTimeCorrection,
                       "with the live-time correction on, ");
    k.Kind(TValueKind::DualScattering);
    k.Check("dual scattering cut-off length", s.DS_ThetaCutOffLength, TRange::NonNegative);
    k.Check("dual scattering minimum cut-off angle", s.DS_ThetaCutOffMin, TRange::NonNegative);
    k.Check("dual scattering maximum cut-off angle", s.DS_ThetaCutOffMax, TRange::NonNegative);
    k.CheckOption(Options::DualScatteringPsiIntervals, s.DS_PsiIntervals);
    k.CheckOption(Options::DualScatteringPhiIntervals, s.DS_PhiIntervals);
    k.Kind(TValueKind::Model);
    k.Part("Detector");
    k.CheckLayer(s.DetectorLayer);
}

void CheckCalc(TChecker& k, const TCalc& c)
{
    k.Part("Calculation");
    k.CheckLimit("step width of incident ions", c.dEin, EnergyStepAllowed(c.dEin), EnergyStepLimits);
    k.CheckLimit("step width of outgoing ions", c.dEout, EnergyStepAllowed(c.dEout), EnergyStepLimits);
    k.CheckLimit("minimum energy", c.EMin, MinimumEnergyAllowed(c.EMin), MinimumEnergyLimits);
    k.CheckLimit("accuracy of the energy loss", c.AccuracyRK, EnergyStepAllowed(c.AccuracyRK), EnergyStepLimits);
    k.Check("accuracy of the straggling", c.AccuracyStragg, TRange::NonNegative);
    k.Check("maximum depth", c.MaxDepth, TRange::UpToInfinity);
}

// The choice and count options of a calculation.
void CheckCalcOptions(TChecker& k, const TCalc& c)
{
    k.Part("Calculation");
    k.CheckOption(Options::ElectronicStoppingModel, c.ElectronicStoppingModel);
    k.CheckOption(Options::NuclearStoppingModel, c.NuclearStoppingModel);
    k.CheckOption(Options::StragglingModel, c.ElectronicStragglingModel);
    k.CheckOption(Options::StragglingShape, c.StragglingShape);
    if (c.ScreeningModel != ScreeningTestMode)
        k.CheckOption(Options::ScreeningModel, c.ScreeningModel);
    k.CheckOption(Options::CrossSecStraggling, c.AccuracyCrSecStragg);
    k.CheckOption(Options::Accuracy, c.Accuracy);
    k.CheckOption(Options::SubstrateRoughnessDimension, c.SubstrateRoughnessDim);
    k.Kind(TValueKind::DualScattering);
    k.CheckOption(Options::DualScatteringRoughness, c.DualScatteringRoughness);
    k.Kind(TValueKind::DetectorEffect);
    k.CheckOption(Options::PileupModel, c.PUModel);
    k.Kind(TValueKind::Model);
    k.CheckOption(Options::ThicknessVariations, c.NumDVariation);
    k.CheckOption(Options::AngleVariations, c.NumAlphaVariation);
    k.CheckOption(Options::SpectrumFromLayer, c.CreateSpectrumFromLayerNr);
    // The passes of the pile-up of a measured spectrum: no value of a calculation.
    if (!k.Listing())
        k.CheckOption(Options::PileupIterations, c.NumberofPUIterations);
    // The switches of a calculation.
    k.Record("straggling", c.Straggling);
    k.Record("geometrical straggling", c.GeometricalStraggling);
    k.Record("isotopes", c.Isotopes);
    k.Record("high-energy stopping", c.HighEStopping);
    k.Record("multiple scattering", c.MultipleScattering);
    k.Record("automatic step width of incident ions", c.AutoStepWidthIn);
    k.Record("automatic step width of outgoing ions", c.AutoStepWidthOut);
    k.Record("spectrum of one layer", c.CreateSpectrum);
    k.Record("calculation down to the minimum energy", c.CalculateToEMin);
    k.Kind(TValueKind::DualScattering);
    k.Record("dual scattering", c.DualScattering);
    k.Kind(TValueKind::Model);
}

void CheckProjectile(TChecker& k, const TElement& p, TLimits Limits)
{
    k.Part("Projectile");
    k.Record("atomic number", p.Z);
    k.Check("mass", p.M, Limits != TLimits::Calculation ? TRange::NonNegative : TRange::Positive);
}

} // namespace

std::string FirstInvalidSetupValue(const TSetup& Setup, TLimits Limits)
{
    TChecker k(Limits);
    CheckSetup(k, Setup, Limits);
    return k.Result();
}

std::string FirstInvalidCalcValue(const TCalc& Calc, TLimits Limits)
{
    TChecker k(Limits);
    CheckCalc(k, Calc);
    return k.Result();
}

std::string FirstInvalidCalcOption(const TCalc& Calc)
{
    TChecker k;
    CheckCalcOptions(k, Calc);
    return k.Result();
}

std::string FirstInvalidPileupValue(const TSetup& Setup, const TCalc& Calc)
{
    TChecker k;
    k.Part("Setup");
    CheckCountingTimes(k, Setup, true, "");
    k.Part("Calculation");
    k.CheckOption(Options::PileupModel, Calc.PUModel);
    k.CheckOption(Options::PileupIterations, Calc.NumberofPUIterations);
    return k.Result();
}

std::string FirstInvalidProjectileValue(const TElement& Projectile, TLimits Limits)
{
    TChecker k(Limits);
    CheckProjectile(k, Projectile, Limits);
    return k.Result();
}

std::string FirstInvalidTargetValue(const char* Part, const TTarget& Target, TLimits Limits)
{
    TChecker k(Limits);
    k.CheckTarget(Part, Target);
    return k.Result();
}

std::string FirstInvalidLayerValue(const char* Part, const TLayer& Layer, TLimits Limits)
{
    TChecker k(Limits);
    k.Part(Part);
    k.CheckLayer(Layer);
    return k.Result();
}

namespace {
// Walks every value of a calculation's model, in the order the check names them.
void WalkModel(TChecker& k, const TCalcContext& C)
{
    if (C.Projectile)
        CheckProjectile(k, *C.Projectile, TLimits::Calculation);
    if (C.Setup)
        CheckSetup(k, *C.Setup, TLimits::Calculation);
    if (C.Calc) {
        CheckCalc(k, *C.Calc);
        CheckCalcOptions(k, *C.Calc);
    }
    if (C.Target)
        k.CheckTarget("Target", *C.Target);
    if (C.TargetOut && C.TargetOut != C.Target)
        k.CheckTarget("Target of outgoing particles", *C.TargetOut);
    if (C.Foil)
        k.CheckTarget("Foil", *C.Foil);
    if (C.Window)
        k.CheckTarget("Window", *C.Window);
}
} // namespace

std::string FirstInvalidValue(const TCalcContext& C)
{
    TChecker k;
    WalkModel(k, C);
    // A beam that starts at or below the energy where particles are given up
    // makes no spectrum: the cut-off breaks the rule (the beam energy has
    // limits of its own, which it kept).
    if (!k.Found() && C.Setup && C.Calc && !(C.Setup->E0 > C.Calc->EMin))
        return "Calculation minimum energy = " + ValueText(C.Calc->EMin) +
               " (the cut-off must lie below the incident energy; the incident energy, " + LimitText(C.Setup->E0) +
               " keV, lies " + (C.Setup->E0 < C.Calc->EMin ? "below" : "at") + " it)";
    // A spectrum of one layer needs that layer.
    if (!k.Found() && C.Calc && C.Target && C.Calc->CreateSpectrumFromLayerNr > C.Target->NumLayers())
        return "Calculation " + std::string(Options::SpectrumFromLayer.Field) + " = " +
               std::to_string(C.Calc->CreateSpectrumFromLayerNr) + " (0 to " + std::to_string(C.Target->NumLayers()) +
               ": the target has " + std::to_string(C.Target->NumLayers()) +
               (C.Target->NumLayers() == 1 ? " layer)" : " layers)");
    return k.Result();
}

bool operator==(const TModelValue& A, const TModelValue& B)
{
    return A.Key == B.Key && A.Kind == B.Kind && A.Unit == B.Unit &&
           (A.Value == B.Value || (std::isnan(A.Value) && std::isnan(B.Value)));
}

std::vector<TModelValue> ModelValues(const TCalcContext& C)
{
    std::vector<TModelValue> values;
    TChecker k(values);
    WalkModel(k, C);
    // The cross sections chosen, with the energies they are used between.
    if (C.ListOfCrSecs)
        for (int32_t i = 1; i <= C.ListOfCrSecs->NumberOfCrSecs; ++i) {
            const TCrSecData* d = C.ListOfCrSecs->CrSecData[std::size_t(i)].get();
            if (!d || !C.ListOfCrSecs->Choose[std::size_t(i)])
                continue;
            const std::string name = "Reactions " + (d->FileName.empty() ? d->Reaction : d->FileName);
            const double none = std::numeric_limits<double>::quiet_NaN();
            values.push_back({name + " from", d->EMin, " keV", TValueKind::Model, {}, none});
            values.push_back({name + " to", d->EMax, " keV", TValueKind::Model, {}, none});
        }
    // A name given twice (a layer's roughness points of one value) is told apart by its count.
    std::map<std::string, int> seen;
    for (TModelValue& v : values) {
        const int n = seen[v.Name]++;
        v.Key = n == 0 ? v.Name : v.Name + "#" + std::to_string(n);
    }
    return values;
}

namespace {

// How a calculation holds a field of a listed model.
struct TListedLimit {
    const char* Field;
    // Null: a number (Range alone); else the limits of its own.
    bool (*Allowed)(double) = nullptr;
    std::string (*Limits)() = nullptr;
    TRange Range = TRange::Any;
};

bool Switch(double v) { return v == 0 || v == 1; }
std::string SwitchLimits() { return "0 or 1"; }
// The widths the model holds as sigmas, given back a rounding above the width taken.
bool EnergyWidthRounded(double v) { return EnergyWidthAllowed(v / (1 + 1e-9)); }
bool LayerRoughnessRounded(double v) { return LayerRoughnessAllowed(v / (1 + 1e-9)); }
// A layer's thickness variance: that of a roughness within its limits.
bool VarianceAllowed(double v) { return v >= 0 && LayerRoughnessRounded(std::sqrt(v) * Units::SigmaToFWHM); }
bool SubstrateRoughnessRounded(double v) { return SubstrateRoughnessAllowed(v / (1 + 1e-9)); }
// Listed in µs.
bool FastTimeAllowed(double us) { return ElectronicsTimeAllowed(us * 1e-6); }
bool ParticlesUsable(double v) { return ParticlesSrAllowed(v) && v > 0; }
bool AlphaAllowed(double v) { return AngleWithin(v, 0, MaxAlphaDeg); }
bool BetaAllowed(double v) { return AngleWithin(v, 0, MaxBetaDeg); }
bool ThetaAllowed(double v) { return AngleWithin(v, MinThetaDeg, MaxThetaDeg); }

// The setup's fields, after "Setup ".
const TListedLimit SetupLimits[] = {
    {"incident energy", BeamEnergyUsable, BeamEnergyLimits},
    {"beam energy spread", EnergyWidthRounded, EnergyWidthLimits},
    {"incident angle alpha", AlphaAllowed, AlphaLimits},
    {"exit angle beta", BetaAllowed, BetaLimits},
    {"scattering angle theta", ThetaAllowed, ThetaLimits},
    {"particles * solid angle", ParticlesUsable, AboveZeroParticles},
    {"calibration energy per channel", EnergyPerChannelAllowed, EnergyPerChannelLimit},
    {"calibration offset", CalibrationOffsetAllowed, CalibrationOffsetLimits},
    {"calibration quadratic term", CalibrationQuadraticAllowed, CalibrationQuadraticLimits},
    {"detector resolution", EnergyWidthAllowed, EnergyWidthLimits},
    {"time resolution", ElectronicsTimeAllowed, ElectronicsTimeLimits},
    {"flight length", nullptr, nullptr, TRange::NonNegative},
    {"electrostatic detector resolution", nullptr, nullptr, TRange::NonNegative},
    {"beam width", nullptr, nullptr, TRange::NonNegative},
    {"beam height", nullptr, nullptr, TRange::NonNegative},
    {"aperture width", nullptr, nullptr, TRange::NonNegative},
    {"aperture height", nullptr, nullptr, TRange::NonNegative},
    {"detector distance", nullptr, nullptr, TRange::NonNegative},
    {"detector sensitivity", DetectorSensitivityAllowed, DetectorSensitivityLimits},
    {"live-time correction", Switch, SwitchLimits},
    {"pile-up", Switch, SwitchLimits},
    {"pile-up rejector", Switch, SwitchLimits},
    {"real time", nullptr, nullptr, TRange::NonNegative},
    {"live time", nullptr, nullptr, TRange::NonNegative},
    {"pulse rise time", ElectronicsTimeAllowed, ElectronicsTimeLimits},
    {"pile-up rejection time", ElectronicsTimeAllowed, ElectronicsTimeLimits},
    {FastTimeField, FastTimeAllowed, FastTimeLimits},
    {"dual scattering cut-off length", nullptr, nullptr, TRange::NonNegative},
    {"dual scattering minimum cut-off angle", nullptr, nullptr, TRange::NonNegative},
    {"dual scattering maximum cut-off angle", nullptr, nullptr, TRange::NonNegative},
};

// The calculation's fields, after "Calculation ".
const TListedLimit CalcLimits[] = {
    {"step width of incident ions", EnergyStepAllowed, EnergyStepLimits},
    {"step width of outgoing ions", EnergyStepAllowed, EnergyStepLimits},
    {"minimum energy", MinimumEnergyAllowed, MinimumEnergyLimits},
    {"accuracy of the energy loss", EnergyStepAllowed, EnergyStepLimits},
    {"accuracy of the straggling", nullptr, nullptr, TRange::NonNegative},
    {"maximum depth", nullptr, nullptr, TRange::UpToInfinity},
    {"straggling", Switch, SwitchLimits},
    {"geometrical straggling", Switch, SwitchLimits},
    {"isotopes", Switch, SwitchLimits},
    {"high-energy stopping", Switch, SwitchLimits},
    {"multiple scattering", Switch, SwitchLimits},
    {"automatic step width of incident ions", Switch, SwitchLimits},
    {"automatic step width of outgoing ions", Switch, SwitchLimits},
    {"spectrum of one layer", Switch, SwitchLimits},
    {"calculation down to the minimum energy", Switch, SwitchLimits},
    {"dual scattering", Switch, SwitchLimits},
};

// The fields of a target's, a layer's, an element's and an isotope's (the
// target, the foil, the window, the detector), ending the name.
const TListedLimit LayerLimits[] = {
    {"substrate roughness", SubstrateRoughnessRounded, SubstrateRoughnessLimits},
    {"thickness", nullptr, nullptr, TRange::UpToInfinity},
    {"thickness variance", VarianceAllowed, LayerRoughnessLimits},
    {"roughness", LayerRoughnessRounded, LayerRoughnessLimits},
    {"porosity volume fraction", nullptr, nullptr, TRange::NonNegative},
    {"pore diameter", nullptr, nullptr, TRange::NonNegative},
    {"concentration", nullptr, nullptr, TRange::NonNegative},
    {"mass", nullptr, nullptr, TRange::NonNegative},
    {"abundance", nullptr, nullptr, TRange::NonNegative},
    {"stopping factor", StoppingFactorAllowed, StoppingFactorLimits},
};

// The choice and count options, with the part that lists them.
struct TListedOption {
    const char* Part;
    const TOption* Option;
};
const TListedOption ListedOptions[] = {
    {"Setup", &Options::DetectorType},
    {"Setup", &Options::DualScatteringPsiIntervals},
    {"Setup", &Options::DualScatteringPhiIntervals},
    {"Calculation", &Options::ElectronicStoppingModel},
    {"Calculation", &Options::NuclearStoppingModel},
    {"Calculation", &Options::StragglingModel},
    {"Calculation", &Options::StragglingShape},
    {"Calculation", &Options::CrossSecStraggling},
    {"Calculation", &Options::Accuracy},
    {"Calculation", &Options::SubstrateRoughnessDimension},
    {"Calculation", &Options::DualScatteringRoughness},
    {"Calculation", &Options::PileupModel},
    {"Calculation", &Options::ThicknessVariations},
    {"Calculation", &Options::AngleVariations},
    {"Calculation", &Options::SpectrumFromLayer},
};

bool EndsWith(std::string_view Text, std::string_view End)
{
    return Text.size() > End.size() && Text.ends_with(End) && Text[Text.size() - End.size() - 1] == ' ';
}

// The name without the particle it is of (" of Z 2").
std::string_view FieldName(std::string_view Name)
{
    const size_t of = Name.rfind(" of Z ");
    if (of != std::string_view::npos && of + 6 < Name.size() &&
        Name.find_first_not_of("0123456789", of + 6) == std::string_view::npos)
        return Name.substr(0, of);
    return Name;
}

std::string Judged(const TModelValue& V, const TListedLimit& L)
{
    const double v = V.Value;
    const bool infinite = L.Range == TRange::UpToInfinity && v == std::numeric_limits<double>::infinity();
    if (!infinite && !std::isfinite(v))
        return V.Name + " = " + ValueText(v) + (L.Limits ? " (" + L.Limits() + ")" : "");
    if (L.Allowed)
        return L.Allowed(v) ? std::string() : V.Name + " = " + ValueText(v) + " (" + L.Limits() + ")";
    return Usable(v, L.Range) ? std::string() : V.Name + " = " + ValueText(v);
}

} // namespace

std::string ListedValueFinding(const TModelValue& Value)
{
    const std::string_view name = FieldName(Value.Name);
    auto within = [&](std::string_view Part, const auto& Limits) -> const TListedLimit* {
        if (!name.starts_with(Part) || name.size() <= Part.size() || name[Part.size()] != ' ')
            return nullptr;
        const std::string_view field = name.substr(Part.size() + 1);
        for (const TListedLimit& l : Limits)
            if (field == l.Field)
                return &l;
        return nullptr;
    };
    const TListedLimit* limit = within("Setup", SetupLimits);
    if (!limit)
        limit = within("Calculation", CalcLimits);
    if (!limit && name == "Projectile mass") {
        static const TListedLimit mass{"mass", nullptr, nullptr, TRange::Positive};
        limit = &mass;
    }
    if (!limit && !name.starts_with("Setup ") && !name.starts_with("Calculation ") &&
        !name.starts_with("Projectile ") && !name.starts_with("Reactions "))
        for (const TListedLimit& l : LayerLimits)
            if (EndsWith(name, l.Field)) {
                limit = &l;
                break;
            }
    if (limit)
        return Judged(Value, *limit);
    for (const TListedOption& o : ListedOptions) {
        if (!name.starts_with(o.Part) ||
            name.substr(std::string_view(o.Part).size()) != " " + std::string(o.Option->Field))
            continue;
        if (Value.Value == std::floor(Value.Value) && o.Option->Allows(static_cast<long long>(Value.Value)))
            return {};
        return Value.Name + " = " + ValueText(Value.Value) + " (" + OptionLimits(*o.Option) + ")";
    }
    if (EndsWith(name, "substrate roughness distribution")) {
        const TOption& o = Options::SubstrateRoughnessDistribution;
        if (Value.Value == std::floor(Value.Value) && o.Allows(static_cast<long long>(Value.Value)))
            return {};
        return Value.Name + " = " + ValueText(Value.Value) + " (" + OptionLimits(o) + ")";
    }
    // A field of no limits of its own: a number.
    return std::isfinite(Value.Value) ? std::string() : Value.Name + " = " + ValueText(Value.Value);
}

std::string ListedModelFinding(const std::vector<TModelValue>& Model)
{
    const TModelValue *correction = nullptr, *pileup = nullptr, *real = nullptr, *live = nullptr;
    for (const TModelValue& v : Model) {
        if (v.Key == "Setup live-time correction")
            correction = &v;
        else if (v.Key == "Setup pile-up")
            pileup = &v;
        else if (v.Key == "Setup real time")
            real = &v;
        else if (v.Key == "Setup live time")
            live = &v;
    }
    const bool corrected = correction && correction->Value == 1;
    if (corrected || (pileup && pileup->Value == 1)) {
        const char* with = corrected ? "with the live-time correction on" : "with the pile-up on";
        if (!real)
            return std::string("Setup real time not listed (") + with + ")";
        if (!live)
            return std::string("Setup live time not listed (") + with + ")";
    }
    if (corrected && !LiveTimeFitsRealTime(live->Value, real->Value))
        return "Setup " + LiveTimeAboveRealTime(live->Value, real->Value, "with the live-time correction on, ");
    return {};
}

void CheckCalculationValues(const TCalcContext& C)
{
    const std::string bad = FirstInvalidValue(C);
    if (!bad.empty())
        throw EInvalidValue(bad);
}

} // namespace Modelcheck

EInvalidValue::EInvalidValue(const std::string& Finding)
    : EEngineError(std::string(ProblemCalculatingText) + ": invalid value: " + Finding), Finding(Finding)
{}
