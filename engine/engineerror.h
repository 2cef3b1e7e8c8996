#pragma once
// The typed error of the engine, thrown by the model check and by a
// calculation (engine/modelcheck.h, engine/simulate.h).

#include <stdexcept>
#include <string>

// An error raised by the engine: "Problem initialising target, foil or
// window" when the data of a calculation cannot be prepared, "Problem
// calculating spectrum" when a pass produced a non-finite yield, followed by
// ": invalid value: <part> <field> = <value>" when a model value cannot be
// calculated with (engine/modelcheck.h) and by the reason when a pass cannot
// go on (its beam stands still or its depth or energy is not a number).
class EEngineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The check before a calculation refused a model value (engine/modelcheck.h):
// nothing was calculated and the model is as it was, so that a fit can tell a
// trial point out of bounds from a calculation that failed. Finding is
// "<part> <field> = <value>", with the limit where the value has one.
class EInvalidValue : public EEngineError {
public:
    explicit EInvalidValue(const std::string& Finding);
    std::string Finding;
};

inline constexpr const char* ProblemInitialisingText = "Problem initialising target, foil or window";
inline constexpr const char* ProblemCalculatingText = "Problem calculating spectrum";
