#pragma once
// The calculation log "TARVEX.LOG": the text file that records, for every
// simulation pass and depth step, the incident beam and the outgoing particle
// of every reaction. Companion programs read it by its column legend, so the
// legend texts, their order, the block lines and the number layout below must
// not change. Lines end with CR LF.
//
// Number forms of the log:
//   F    fixed, 3 decimals, right-aligned in 10 characters (wider when needed);
//        magnitudes above 2^119 or decimal exponents beyond +-35 use E10;
//        infinities and not-a-number give "+Inf", "-Inf", "Nan"
//   F18  the same in 18 characters, F6 in 6 characters
//   E    23-character exponent form (" 1.23450000000000E+0003")
//   E10  10-character exponent form (" 1.0E+0012")
//   I    decimal integer without padding

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// File name of the log inside the log directory.
inline constexpr const char* LogFileName = "TARVEX.LOG";

// Number of beam columns and of columns per reaction.
inline constexpr int NumLogBeamColumns = 35;
inline constexpr int NumLogReactionColumns = 79;

// Legend texts (each begins with ": "), 1-based through the accessors.
const char* LogBeamLegend(int Column);      // 1..35
const char* LogReactionLegend(int Column);  // 1..79

namespace Calclog {
std::string F(double Value, int Width = 10);
inline std::string F18(double Value) { return F(Value, 18); }
inline std::string F6(double Value) { return F(Value, 6); }
std::string E(double Value);
std::string E10(double Value);
std::string I(int64_t Value);
// Split-normal quantities as the log writes them.
double Asymmetry100(double slow, double sup);
} // namespace Calclog

// An input/output error of the log file (creating, appending, writing).
class ELogFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The log file handle: a path bound once, opened for one write group at a
// time (created empty or appended to), with a 65536-byte buffer.
class TLogFile {
public:
    TLogFile();
    ~TLogFile();
    TLogFile(const TLogFile&) = delete;
    TLogFile& operator=(const TLogFile&) = delete;

    void Assign(const std::string& FileName) { FFileName = FileName; }
    const std::string& FileName() const { return FFileName; }
    bool IsOpen() const { return FFile != nullptr; }

    // Creates the file empty (replacing an old one) and opens it for writing.
    void Rewrite();
    // Opens the file for appending; a missing file is created with FirstText
    // written first (the log's version line).
    void Append(std::string_view FirstText);
    // Flushes and closes; input/output errors while closing are ignored.
    void Close();

    void Write(std::string_view Text);
    void Writeln(std::string_view Text = {});
    // One value followed by one blank (the layout of the data rows).
    void Value(std::string_view Text)
    {
        Write(Text);
        Write(" ");
    }

private:
    void Open(const char* Mode);
    void Fail(const char* What);

    std::string FFileName;
    std::FILE* FFile = nullptr;
    std::vector<char> FBuffer;
};

namespace Calclog {
// Column-number line of a data block with N columns (without the line end).
std::string ColumnNumberLine(int N);
// Layer block header: "End data" (layer > 1), empty line, "Layer n",
// "Projectile data", the beam legend, one legend block per reaction (named by
// ReactionNames), empty line, "Begin data" and the column-number line.
void WriteLayerHeader(TLogFile& Log, int LayerNr, const std::vector<std::string>& ReactionNames);
} // namespace Calclog
