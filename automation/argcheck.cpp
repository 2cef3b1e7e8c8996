/*
 * Holds automation arguments to the rules named by the caller. Each check builds a refusal naming
 * the argument, the rule and the value given, with numbers formatted by Modelcheck::ValueText, and
 * passes it to RefuseArgument, which shows it as an input error when a message service exists and
 * then throws std::invalid_argument.
 */
#include "automation/argcheck.h"

#include "engine/modelcheck.h"
#include "foundation/globals.h"
#include "foundation/messagedlgx.h"

#include <cmath>
#include <stdexcept>

namespace uOleAuto {

namespace {

// Limits in the shortest form that reads back (89.99, not 89.989999999999995).
std::string Number(double v) { return Modelcheck::ValueText(v); }

} // namespace

void RefuseArgument(const std::string& Text)
{
    // Without a message service, nothing is shown, but the throw still happens.
    if (MessageDlgX)
        MessageDlgX->ShowInputError(Text);
    throw std::invalid_argument(Text);
}

void CheckNumber(double Value, const std::string& What, TAllowed Allowed)
{
    const char* rule = nullptr;
    switch (Allowed) {
    case TAllowed::Finite:
        if (!std::isfinite(Value))
            rule = "a finite number";
        break;
    case TAllowed::NonNegative:
        if (!(std::isfinite(Value) && Value >= 0))
            rule = "a finite number larger than or equal to 0";
        break;
    case TAllowed::Positive:
        if (!(std::isfinite(Value) && Value > 0))
            rule = "a finite number larger than 0";
        break;
    case TAllowed::NonNegativeOrInfinite:
        // Any comparison with NaN is false, so NaN is refused here. +Inf passes and -Inf is
        // refused.
        if (!(Value >= 0))
            rule = "larger than or equal to 0";
        break;
    }
    if (rule)
        RefuseArgument("The " + What + " must be " + rule + ", not " + Number(Value));
}

void CheckRange(double Value, const std::string& What, double Min, double Max, const std::string& Unit)
{
    // The negated form refuses NaN as well as values outside the range. Min and Max count as
    // inside.
    if (!(std::isfinite(Value) && Value >= Min && Value <= Max))
        RefuseArgument("The " + What + " must be in the range " + Number(Min) + Unit + " to " + Number(Max) + Unit +
                       ", not " + Number(Value));
}

void CheckOption(int Value, const Modelcheck::TOption& Option)
{
    if (!Option.Allows(Value))
        RefuseArgument(std::string("The ") + Option.Field + " must be " +
                       (Option.Max == Option.Min + 1 ? "" : "in the range ") + Modelcheck::OptionLimits(Option) +
                       ", not " + std::to_string(Value));
}

void CheckText(const QString& Value, const std::string& What, qsizetype MaxLength)
{
    // QString::size counts UTF-16 code units, so a character outside the Basic Multilingual Plane
    // counts as two.
    if (Value.size() > MaxLength)
        RefuseArgument("The " + What + " is " + std::to_string(Value.size()) + " characters long; at most " +
                       std::to_string(MaxLength) + " are taken");
}

} // namespace uOleAuto
