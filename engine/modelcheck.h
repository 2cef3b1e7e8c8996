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

#include <string>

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
// The energy per channel (keV): above 0, and large enough that the channel of
// every energy up to MaxBeamEnergy is a number far within the integer range
// (1e9 channels at most).
inline constexpr double MinEnergyPerChannel = 1e-3;

// "<Value> keV" style limit texts: "1 to 1000000 keV", "at least 0.001 keV per channel".
std::string LimitText(double Value);
// The limits of the beam energy and of the energy per channel, as the findings and messages give them.
std::string BeamEnergyLimits();     // "1 to 1000000 keV"
std::string EnergyPerChannelLimit(); // "at least 0.001 keV per channel"

// "nan", "+Inf", "-Inf" or the number in the shortest form that reads back.
std::string ValueText(double Value);

// How strictly values are held.
enum class TLimits {
    // What a calculation can work with: every number finite (thicknesses
    // and the depth limit may be +Inf), amounts not negative, a projectile
    // with a mass, a beam energy and an energy per channel within their
    // limits above.
    Calculation,
    // What a file may hold: the above, and the angles within the limits of
    // the setup dialog (alpha 0..90°, beta 0..180°, theta 0..180°); a file
    // without a projectile (mass 0) or without a beam energy (0: the user
    // sets it before a calculation) is no error.
    File,
};

// The first value the checks refuse, as "<part> <field> = <value>"; empty
// when every value is usable.
std::string FirstInvalidSetupValue(const TSetup& Setup, TLimits Limits);
std::string FirstInvalidCalcValue(const TCalc& Calc);
std::string FirstInvalidProjectileValue(const TElement& Projectile, TLimits Limits);
// Part names the target: "Target", "Foil", "Window", ...
std::string FirstInvalidTargetValue(const char* Part, const TTarget& Target);
// Part names the layer: "Layer", "Detector", ...
std::string FirstInvalidLayerValue(const char* Part, const TLayer& Layer);

// Every object of a calculation context.
std::string FirstInvalidValue(const TCalcContext& C);

// Throws EInvalidValue ("Problem calculating spectrum: invalid value: <finding>",
// engine/simulate.h) for the first finding of FirstInvalidValue.
void CheckCalculationValues(const TCalcContext& C);

} // namespace Modelcheck
