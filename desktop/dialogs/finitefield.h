#pragma once
// The numeric edit box gives the infinities for "+Inf" and "-Inf" (an
// infinite layer is a model value). Fields whose value must be a finite
// number refuse them before their own limits are checked:
//
//   const double v = EnergyEdit->GetNumber();
//   if (RefuseInfinite(v, "incident energy")) { SetValues(); return; }

#include "engine/modelcheck.h"
#include "foundation/globals.h"
#include "foundation/messagedlgx.h"

#include <cmath>
#include <string>

// True (after the input error "The <what> must be a finite number, not +Inf")
// when Value is not a finite number.
inline bool RefuseInfinite(double Value, const std::string& What)
{
    if (std::isfinite(Value))
        return false;
    MessageDlgX->ShowInputError("The " + What + " must be a finite number, not " + Modelcheck::ValueText(Value));
    return true;
}

// True (after the input error "The <what> must be in the range 0 to 1000000
// keV, not 2e+06") when a finite step width lies beyond its limit.
inline bool RefuseEnergyStep(double Value, const std::string& What)
{
    if (Modelcheck::EnergyStepAllowed(Value))
        return false;
    MessageDlgX->ShowInputError("The " + What + " must be in the range " + Modelcheck::EnergyStepLimits() + ", not " +
                                Modelcheck::ValueText(Value));
    return true;
}

// True (after the input error "The <field> must be in the range 1 to 1000000,
// not 0") when the whole number nearest a typed count lies outside Option.
inline bool RefuseCount(double Typed, const Modelcheck::TOption& Option)
{
    const double count = std::nearbyint(Typed);
    if (count >= Option.Min && count <= Option.Max)
        return false;
    MessageDlgX->ShowInputError(std::string("The ") + Option.Field + " must be in the range " +
                                Modelcheck::OptionLimits(Option) + ", not " + Modelcheck::ValueText(Typed));
    return true;
}
