#pragma once
// Reader of the calculation log "TARVEX.LOG" that the main program writes
// while its calculation option LogFile is on.
//
// Every logged quantity becomes a curve over depth (x = depth in 1e15 at/cm^2,
// the first number of each data row) titled header + " : " + quantity, the
// header being "Projectile data" for the beam and the reaction's name line for
// the quantities of a reaction. The pieces of a quantity from different layers
// are joined into one curve with a break on the last point of every piece but
// the last. Two kinds of columns are derived: effective stopping powers
// |dE/dx| of the reactions' energies (category cat_Stopping) and depth
// resolutions = energy spread / effective stopping (cat_DepthResolution).
//
// The log is read by its words: lines holding "Layer", "Column", ": ",
// "Begin data", and a data block ending at the first line that does not start
// with a number.

#include "companions/common/simdata.h"

#include <stdexcept>
#include <string>

// The log could not be read: missing or unreadable file, or a data row whose
// values after the depth are not numbers.
class ELogReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Header line of the beam's block and of its column titles.
inline constexpr const char* ProjectileDataHeader = "Projectile data";

// The message shown when a depth resolution finds no matching stopping power.
inline constexpr const char* LogIncompatibilityText =
    "Incompatibility with used version of TARVEX detected.\r\n"
    "Results for effective stopping powers and depth resolutions may be incorrect.";

// Resets Data and reads the log into it. Energy, Angle and Depth of Data stay
// -1 (the caller knows them). Throws ELogReadError; Data then keeps what was
// read so far.
void ReadLogFile(const std::string& FileName, TSimData& Data);

// The steps after reading, exposed for callers that build a TSimData from
// other sources.
namespace Ureadlogfile {
// Joins later columns of exactly the same title into the first one, with a
// break on its last point before each joined part.
void MergeEqualTitleColumns(TSimData& Data);
// Effective stopping powers of the reactions' energy columns.
void AddEffectiveStoppingColumns(TSimData& Data);
// Depth resolutions of the reactions' straggling columns; a straggling column
// without its stopping power shows the incompatibility message (once per
// column) and adds nothing.
void AddDepthResolutionColumns(TSimData& Data);
} // namespace Ureadlogfile
