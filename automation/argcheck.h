#pragma once
// Arguments of automation members held to sense before they reach the model.
//
// A refused argument is an input error through the message service (so it is
// the client's LastMessage, and a dialog when messages are on) and the
// member's error reply; the model is left as it was. Numbers that are not
// numbers, infinities where the model has no use for them and values outside
// the limits the program's own dialog fields hold to are refused; so are texts
// longer than a caption or a path can sensibly be.
//
//   CheckNumber(Value, "incident energy", TAllowed::Positive);      // > 0, finite
//   CheckRange(Value, "incident angle alpha", 0, 89.99, "°");       // degrees as given
//   CheckText(Value, "top axis caption", MaxCaptionLength);
//   CheckOption(Value, Modelcheck::Options::ScreeningModel);          // 0 to 3

#include "engine/modelcheck.h"

#include <QString>

#include <string>

namespace uOleAuto {

enum class TAllowed {
    Finite,               // any finite number
    NonNegative,          // finite, >= 0
    Positive,             // finite, > 0
    NonNegativeOrInfinite // >= 0 or +Inf (a thickness, a depth)
};

inline constexpr qsizetype MaxCaptionLength = 1000; // captions, titles, names
inline constexpr qsizetype MaxPathLength = 4096;    // folders and file names

// Shows Text as an input error and throws it as the member's error.
[[noreturn]] void RefuseArgument(const std::string& Text);

// "The <What> must be ..., not <value>" when Value is not allowed.
void CheckNumber(double Value, const std::string& What, TAllowed Allowed);
// A finite Value within [Min, Max]; the limits are shown with Unit.
void CheckRange(double Value, const std::string& What, double Min, double Max, const std::string& Unit = "");
// A choice or count option outside the whole numbers it may hold
// (engine/modelcheck.h): "The screening model must be in the range 0 to 3, not 7".
void CheckOption(int Value, const Modelcheck::TOption& Option);
// Texts longer than MaxLength characters are refused.
void CheckText(const QString& Value, const std::string& What, qsizetype MaxLength);

} // namespace uOleAuto
