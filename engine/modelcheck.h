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
// "Target layer 2 element 1 concentration = nan" or "Setup incident energy = -Inf".

#include <string>

struct TCalcContext;
class TSetup;
class TCalc;
class TElement;
class TTarget;
class TLayer;

namespace Modelcheck {

// "nan", "+Inf", "-Inf" or the number in the shortest form that reads back.
std::string ValueText(double Value);

// How strictly values are held.
enum class TLimits {
    // What a calculation can work with: every number finite (thicknesses
    // and the depth limit may be +Inf), amounts not negative, a projectile
    // with a mass.
    Calculation,
    // What a file may hold: the above, and the angles within the limits of
    // the setup dialog (alpha 0..90°, beta 0..180°, theta 0..180°); a file
    // without a projectile (mass 0) is no error.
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

// Throws EEngineError ("Problem calculating spectrum: invalid value: <finding>")
// for the first finding of FirstInvalidValue.
void CheckCalculationValues(const TCalcContext& C);

} // namespace Modelcheck
