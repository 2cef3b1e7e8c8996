#pragma once
// The model values a spectrum calculation reads, checked where they enter.
//
// Values that are not numbers, infinities where the model has no use for one
// (an infinite thickness or depth limit is a model value) and negative
// amounts (thicknesses, concentrations, energies, masses, widths, times) are
// refused: the readers refuse a file holding one as a whole, and the
// calculation checks its context once more before it starts (a model built by
// other means: a plug-in, a test, a value changed in memory), so that no such
// value reaches the transport, whose loops could not end with it.
//
// A finding reads "<part> <field> = <value>", e.g.
// "Target layer 2 element 1 concentration = nan" or "Setup incident energy = -Inf",
// followed by the limit in brackets where the value has limits of its own:
// "Setup calibration energy per channel = 1e-09 (at least 0.001 keV per channel)".
//
// Every entry holds the values below to the same limits: the setup dialog,
// the documents and imports, the automation objects and the check before a
// calculation.

#include <limits>
#include <string>
#include <vector>

struct TCalcContext;
class TSetup;
class TCalc;
class TElement;
class TTarget;
class TLayer;

namespace Modelcheck {

// The beam energy (keV). The stopping tables begin at 1 keV; above 1 GeV no
// model of the program holds.
inline constexpr double MinBeamEnergy = 1;
inline constexpr double MaxBeamEnergy = 1e6;
// The energy where particles are given up (keV): 0 to MaxBeamEnergy.
bool MinimumEnergyAllowed(double EMin);
std::string MinimumEnergyLimits(); // "0 to 1000000 keV"
// The energy per channel (keV): above 0, and large enough that the channel of
// every energy up to MaxBeamEnergy is a number far within the integer range
// (1e9 channels at most); at most the largest beam energy in one channel.
inline constexpr double MinEnergyPerChannel = 1e-3;
inline constexpr double MaxEnergyPerChannel = MaxBeamEnergy;
// The calibration offset (keV) and quadratic term (keV per channel squared)
// lie within +-MaxBeamEnergy: with the limits of the energy per channel every
// energy and channel a calculation works out is then a finite number.
inline constexpr double MaxCalibrationOffset = MaxBeamEnergy;
inline constexpr double MaxCalibrationQuadratic = MaxBeamEnergy;

// The angles every entry and the calculation hold to (degrees): alpha from
// the normal (90: grazing incidence), beta of the exit direction from the
// normal (above 90: through the back, a transmission geometry), theta from
// the beam direction. A transmission exit is written as its angle, never
// folded from beyond 180 degrees.
inline constexpr double MaxAlphaDeg = 90;
inline constexpr double MaxBetaDeg = 180;
inline constexpr double MinThetaDeg = 0.01;
inline constexpr double MaxThetaDeg = 180;
// "0 to 90°", "0 to 180°", "0.01 to 180°".
std::string AlphaLimits();
std::string BetaLimits();
std::string ThetaLimits();

// The detector resolution and the beam energy spread (keV FWHM): widths
// beyond the largest beam energy spread every count over the whole spectrum.
inline constexpr double MaxEnergyWidth = MaxBeamEnergy;
std::string EnergyWidthLimits(); // "0 to 1000000 keV"

// The step widths of the energy loss of incident and outgoing ions and the
// accuracy of the energy loss (keV): no step is wider than the largest beam
// energy. A document holds them in keV and its reader works in eV; the limit
// keeps them far from the largest numbers on the way.
inline constexpr double MaxEnergyStep = MaxBeamEnergy;
bool EnergyStepAllowed(double dE); // 0 to MaxEnergyStep
std::string EnergyStepLimits();    // "0 to 1000000 keV"

// The times of the electronics (s): a pulse's rise time, the pair resolution
// of the pile-up rejector and the time resolution (FWHM) of a time-of-flight
// detector are nano- to microseconds; one second is beyond any. A document
// holds them in µs or ns: the limit keeps them far from the largest numbers
// there.
inline constexpr double MaxElectronicsTime = 1;
bool ElectronicsTimeAllowed(double Seconds); // 0 to MaxElectronicsTime
std::string ElectronicsTimeLimits();         // "0 to 1 s"
// The fudge time parameter of the fast pile-up model stands for a pulse
// length and holds to the same limit; the dialog gives it in µs, and so do
// the findings: "Setup fudge time parameter of the fast pile-up model =
// 1e+308 (0 to 1000000 µs)".
inline constexpr const char* FastTimeField = "fudge time parameter of the fast pile-up model";
std::string FastTimeLimits(); // "0 to 1000000 µs"

// A layer's stopping factor for an ion (S = factor * S_Bragg) corrects the
// stopping of a compound for deviations from Bragg's rule, for chemical and
// phase effects or a density the layer does not hold: every such correction
// lies well within 0 to 1000. Far beyond it (1.7e308) a calculation of a
// few layers did not end within 40 minutes.
inline constexpr double MaxStoppingFactor = 1000;
bool StoppingFactorAllowed(double Factor); // 0 to MaxStoppingFactor
std::string StoppingFactorLimits();        // "0 to 1000"

// The roughness of a layer: the FWHM of its thickness distribution (1e15
// at/cm²), which the model holds as the variance, the square of the FWHM over
// 8 ln 2. A layer's thickness has no finite limit of its own (it may be
// infinite), so the width has one: 1e100 is beyond any target and keeps the
// variance (1.8e199) and every conversion of a document (a sigma, µg/cm²)
// far from the largest numbers.
inline constexpr double MaxLayerRoughness = 1e100;
bool LayerRoughnessAllowed(double FWHM); // 0 to MaxLayerRoughness
std::string LayerRoughnessLimits();      // "0 to 1e+100 ×1e15 at/cm²"

// The roughness of a substrate: the FWHM (degrees) of the distribution of
// its local tilt angles, which the model holds in radians. A surface tilts by
// at most 90 degrees either way, so a width wider than that half-circle of
// tilts describes no surface; beyond it the distribution spreads nearly every
// tilt out of the geometry and the spectrum is left without counts.
inline constexpr double MaxSubstrateRoughnessDeg = 180;
bool SubstrateRoughnessAllowed(double FWHMDeg); // 0 to MaxSubstrateRoughnessDeg
std::string SubstrateRoughnessLimits();         // "0 to 180°"

// Particles times solid angle (sr): far beyond any beam and detector and
// short of the largest numbers (a fit that scales it to absurd counts meets
// a chi-square out of range, not this limit); counts beyond the range of
// numbers are the calculation's own engine error.
inline constexpr double MaxParticlesSr = 1e300;
bool ParticlesSrAllowed(double NdO); // 0 to MaxParticlesSr
std::string ParticlesSrLimits();     // "0 to 1e+300"

// A detector sensitivity: factors of 0 to TSensitivity::MaxFactor
// (physics/setup.h, where its file reader holds them too); a calculation
// takes a table of TSensitivity::MinPoints points or more.
bool DetectorSensitivityAllowed(double Factor);
std::string DetectorSensitivityLimits(); // "0 to 10"

// A calibration E(ch) = a ch + b + c ch^2 must give an energy that rises
// from channel 0 to the end of the last channel a spectrum holds, and a
// finite one there.
inline constexpr int CalibrationChannels = 8193;
std::string CalibrationRiseLimit(); // "the energy must rise up to channel 8193"

// A choice or count option: the whole numbers Min..Max it may hold. Every
// entry that takes the option holds it to these; the check before a
// calculation too.
struct TOption {
    const char* Field; // as a finding and a refusal name it: "screening model"
    int Min;
    int Max;
    bool Allows(long long Value) const { return Value >= Min && Value <= Max; }
};
// "0 to 3", "0 or 1".
std::string OptionLimits(const TOption& Option);
// "<Part> <field> = <value> (<limits>)" for a value outside Option, else "".
std::string OptionFinding(const char* Part, const TOption& Option, long long Value);

namespace Options {
// Calculation options (physics/calc.h gives the meaning of each code).
inline constexpr TOption ElectronicStoppingModel{"electronic stopping model", 0, 4};
inline constexpr TOption NuclearStoppingModel{"nuclear stopping model", 0, 1};
inline constexpr TOption StragglingModel{"energy-loss straggling model", 0, 3};
inline constexpr TOption StragglingShape{"shape of straggling distributions", 0, 1};
// Code 4, every Rutherford cross section 1, is the engine's test mode: no
// entry takes it, the check before a calculation lets it pass.
inline constexpr TOption ScreeningModel{"screening model", 0, 3};
inline constexpr TOption CrossSecStraggling{"weighting of cross sections by straggling", 1, 2};
inline constexpr TOption Accuracy{"accuracy", 0, 2};
inline constexpr TOption SubstrateRoughnessDimension{"dimension of substrate roughness", 0, 2};
// None, Lorentz, Gauss.
inline constexpr TOption SubstrateRoughnessDistribution{"substrate roughness distribution", 0, 2};
inline constexpr TOption DualScatteringRoughness{"calculation of dual scattering and roughness", 0, 1};
inline constexpr TOption PileupModel{"pile-up model", 0, 1};
// Each thickness step is one more whole calculation.
inline constexpr TOption ThicknessVariations{"number of thickness steps", 1, 1000};
// Groups of the 181 one-degree tilts of a rough substrate.
inline constexpr TOption AngleVariations{"number of angular steps", 1, 181};
// The grid of first-scattering directions of dual scattering: polar bands of
// equal solid angle and azimuth sectors. Each cell is one more pass of the
// second generation for every depth step and element; finer than about a
// degree in either direction adds nothing to passes run at low accuracy, and
// the finest grid (64800 cells) is already 540 times the work of the default
// (10 by 12).
inline constexpr TOption DualScatteringPsiIntervals{"number of dual scattering psi intervals", 1, 180};
inline constexpr TOption DualScatteringPhiIntervals{"number of dual scattering phi intervals", 1, 360};
// Passes of the pile-up subtraction from a measured spectrum, each one
// pile-up calculation of the whole spectrum.
inline constexpr TOption PileupIterations{"number of pile-up iterations", 1, 1000000};
// 0: every layer; n: layer n only, which the target must have (a cross-field rule of the calculation).
inline constexpr TOption SpectrumFromLayer{"layer to calculate the spectrum from", 0, 10000};
// Setup: 0 solid state, 1 time of flight, 2 electrostatic.
inline constexpr TOption DetectorType{"detector type", 0, 2};
// The standard geometries an exit angle is worked out for: 0 IBM, 1 Cornell.
inline constexpr TOption StandardGeometry{"geometry", 0, 1};
} // namespace Options

// "<Value> keV" style limit texts: "1 to 1000000 keV", "at least 0.001 keV per channel".
std::string LimitText(double Value);
// The limits of the beam energy and of the energy per channel, as the findings and messages give them.
std::string BeamEnergyLimits();     // "1 to 1000000 keV"
std::string EnergyPerChannelLimit(); // "0.001 to 1000000 keV per channel"
std::string CalibrationOffsetLimits();    // "-1000000 to 1000000 keV"
std::string CalibrationQuadraticLimits(); // "-1000000 to 1000000 keV per channel squared"
// Whether a value lies within the limits above (false for nan and the infinities).
bool EnergyPerChannelAllowed(double a);
bool CalibrationOffsetAllowed(double b);
bool CalibrationQuadraticAllowed(double c);
bool EnergyWidthAllowed(double FWHM);

// "unset", "nan", "+Inf", "-Inf" or the number in the shortest form that reads back.
std::string ValueText(double Value);

// The value of a field that a document gives as text its reader cannot use
// (blank, no number, a unit it does not know): a not-a-number of its own
// kind, which arithmetic carries along (a unit conversion, a derived value)
// and which differs from a "nan" the document holds. The reader says so in
// a remark; the check of a document lets it pass (TLimits::Document), the
// check before a calculation refuses it by name ("... = unset").
double Unset();
bool IsUnset(double Value);

// How strictly values are held.
enum class TLimits {
    // What a calculation can work with: every number finite (thicknesses
    // and the depth limit may be +Inf), amounts not negative, a projectile
    // with a mass, every value with limits of its own above within them
    // (angles, beam energy, calibration, widths, options), particles times
    // solid angle above 0, and the values that must fit together: a beam
    // above the energy where particles are given up, a calibration whose
    // energy rises over the spectrum, a live time not above the real time
    // when the live time is corrected, a layer to calculate from that the
    // target has.
    Calculation,
    // What a file, a dialog or a put may hold: each value within its own
    // limits; a file without a projectile (mass 0), without a beam energy
    // (0: the user sets it before a calculation) or with no particles (0)
    // is no error, nor are values that only do not fit together (the
    // calculation refuses them, so that the order of a script's puts never
    // matters).
    File,
    // What a document may hold: the above, and any value its reader left
    // unset (Unset()) with a remark; the calculation refuses such a value by
    // name until it is set.
    Document,
};

// The first value the checks refuse, as "<part> <field> = <value>"; empty
// when every value is usable.
std::string FirstInvalidSetupValue(const TSetup& Setup, TLimits Limits);
// The numbers of the calculation options (a reader's check: the choice and
// count options are left to FirstInvalidCalcOption and the calculation).
std::string FirstInvalidCalcValue(const TCalc& Calc, TLimits Limits = TLimits::Calculation);
// The first choice or count option outside its values (Options above).
std::string FirstInvalidCalcOption(const TCalc& Calc);
// The values the pile-up of a measured spectrum uses, which calculates
// nothing from the model: the times (a live time at most the real time), the
// pile-up model and the number of passes.
std::string FirstInvalidPileupValue(const TSetup& Setup, const TCalc& Calc);
std::string FirstInvalidProjectileValue(const TElement& Projectile, TLimits Limits);
// Part names the target: "Target", "Foil", "Window", ...
std::string FirstInvalidTargetValue(const char* Part, const TTarget& Target, TLimits Limits = TLimits::Calculation);
// Part names the layer: "Layer", "Detector", ...
std::string FirstInvalidLayerValue(const char* Part, const TLayer& Layer, TLimits Limits = TLimits::Calculation);

// Every object of a calculation context.
std::string FirstInvalidValue(const TCalcContext& C);

// A value of the model a calculation uses.
enum class TValueKind {
    Model,
    // The detector effects applied after the passes: the pile-up and the
    // live-time correction, their switches, times and model.
    DetectorEffect,
    // The switch and the options of dual scattering.
    DualScattering,
};
struct TModelValue {
    std::string Name; // as the check before a calculation names it: "Target layer 1 thickness"
    double Value = 0;
    std::string Unit;      // "°" for the angles, which are given in degrees
    TValueKind Kind = TValueKind::Model;
    std::string Key; // the name, with "#1", "#2" ... for a name given again
    // The value a model has that does not list this one (a stopping factor
    // is listed only where it is not 1); not a number: none.
    double Unlisted = std::numeric_limits<double>::quiet_NaN();
};
// The same value of the same field (not-a-number equal to itself).
bool operator==(const TModelValue& A, const TModelValue& B);
// Every value of the model that the check before a calculation walks (also
// those it does not judge: switches, atomic numbers, shapes), and the
// energies of each cross section chosen: two models with the same values
// give the same spectrum. The counting times are listed only while the
// pile-up or the live-time correction is on.
std::vector<TModelValue> ModelValues(const TCalcContext& C);

// A value as a model's listing gives it (ModelValues), judged by the limits a
// calculation holds its field to (the field known by its name): "" when a
// calculation could have used it, else the finding as the check before a
// calculation gives it ("Setup live time = -5", "Setup incident energy = nan
// (1 to 1000000 keV)"). Not a number is never usable, an infinity only where
// the field takes one (a thickness, the maximum depth); a field the judge
// does not know is held to a finite number.
std::string ListedValueFinding(const TModelValue& Value);
// The rules between the values of a listed model a calculation holds to: the
// counting times are listed while the pile-up or the live-time correction is
// on ("Setup live time not listed (with the live-time correction on)"), and
// the live time is at most the real time with the correction on.
std::string ListedModelFinding(const std::vector<TModelValue>& Model);
// Whether a live time fits the real time it was counted in, with the
// live-time correction on (a time below a microsecond is no time: no
// correction).
bool LiveTimeFitsRealTime(double Live, double Real);

// Throws EInvalidValue ("Problem calculating spectrum: invalid value: <finding>",
// engine/simulate.h) for the first finding of FirstInvalidValue.
void CheckCalculationValues(const TCalcContext& C);

} // namespace Modelcheck
