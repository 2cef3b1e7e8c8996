/*
 * Holds the column legends of the calculation log, the number formats of its cells, the header
 * written before each layer's data, and TLogFile, a buffered writer that throws ELogFileError on
 * any failure. A log is opened with Rewrite or Append, filled through Write and Writeln, and
 * closed by Close or the destructor. WriteLayerHeader lists the projectile columns, then one block
 * of reaction columns for each reaction name, and ends with a row of column numbers. From the
 * second layer on, it first closes the previous layer's block with "End data".
 */
#include "engine/calclog.h"

#include "foundation/textio.h"

#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

// Entry i is the legend of column i+1. Each text begins with ": " so it can follow "Column N"
// directly on one line.
const char* const kBeamLegend[NumLogBeamColumns] = {
    ": Depth of projectiles [1e15 atoms/cm^2]",
    ": Energy-loss of projectiles, mean energy [keV]",
    ": Energy-loss of projectiles, mean energy error estimate [keV]",
    ": Stopping power at mean energy due to energy loss [keV/1E15 at/cm^2]",
    ": Energy-loss straggling factor for projectiles [1E15 keV^2*cm^2]",
    ": Energy-loss straggling of projectiles [keV FWHM]",
    ": Energy-loss straggling of projectiles, error estimate [keV FWHM]",
    ": Energy-loss straggling of projectiles, asymmetry parameter [% Asymmetry]",
    ": Energy-loss straggling of projectiles, center energy [keV]",
    ": Energy-loss straggling of projectiles, HWHM_low [keV HWHM]",
    ": Energy-loss straggling of projectiles, HWHM_up [keV HWHM]",
    ": Straggling by porosity of projectiles [keV FWHM]",
    ": Straggling by porosity of projectiles, error estimate [keV FWHM]",
    ": Straggling by porosity of projectiles, asymmetry parameter [% Asymmetry]",
    ": Straggling by porosity of projectiles, center energy [keV]",
    ": Straggling by porosity of projectiles, HWHM_low [keV HWHM]",
    ": Straggling by porosity of projectiles, HWHM_up [keV HWHM]",
    ": Multiple scattering of projectiles, reduced depth tau [reduced units]",
    ": Multiple scattering of projectiles, shape parameter m [No units]",
    ": Multiple scattering of projectiles, exponent nu [No units]",
    ": Multiple scattering of projectiles, angular spread [deg FWHM]",
    ": Multiple scattering of projectiles, chord angle [deg FWHM]",
    ": Multiple scattering of projectiles, mean energy correction [keV]",
    ": Multiple scattering of projectiles, energy straggling [keV FWHM]",
    ": Multiple scattering of projectiles, asymmetry parameter [% Asymmetry]",
    ": Multiple scattering of projectiles, center energy [keV]",
    ": Multiple scattering of projectiles, HWHM_low [keV HWHM]",
    ": Multiple scattering of projectiles, HWHM_up [keV HWHM]",
    ": Energy of projectiles, all contributions, mean energy [keV]",
    ": Energy of projectiles, all contributions, energy straggling [keV FWHM]",
    ": Energy of projectiles, all contributions, asymmetry parameter [% Asymmetry]",
    ": Energy of projectiles, all contributions, center energy [keV]",
    ": Energy of projectiles, all contributions, HWHM_low [keV HWHM]",
    ": Energy of projectiles, all contributions, HWHM_up [keV HWHM]",
    ": Number of projectiles*solid angle [particles*sr]",
};

// One reaction's block of columns; entry j-1 is column j within that block, and the same legends
// repeat for every reaction.
const char* const kReactionLegend[NumLogReactionColumns] = {
    ": Cross section of reaction [mb/sr]",
    ": Energy after reaction, mean energy [keV]",
    ": Energy-loss straggling after reaction [keV FWHM]",
    ": Energy-loss straggling after reaction, error estimate [keV FWHM]",
    ": Energy-loss straggling after reaction, asymmetry parameter [% Asymmetry]",
    ": Energy after reaction, center energy [keV]",
    ": Energy-loss straggling after reaction, HWHM_low [keV HWHM]",
    ": Energy-loss straggling after reaction, HWHM_up [keV HWHM]",
    ": Straggling by porosity after reaction [keV FWHM]",
    ": Straggling by porosity after reaction, error estimate [keV FWHM]",
    ": Straggling by porosity after reaction, asymmetry parameter [% Asymmetry]",
    ": Straggling by porosity after reaction, center energy [keV]",
    ": Straggling by porosity after reaction, HWHM_low [keV HWHM]",
    ": Straggling by porosity after reaction, HWHM_up [keV HWHM]",
    ": Energy at surface, mean energy [keV]",
    ": Energy at surface, mean energy error estimate [keV]",
    ": Energy-loss straggling at surface [keV FWHM]",
    ": Energy-loss straggling at surface, error estimate [keV FWHM]",
    ": Energy-loss straggling at surface, asymmetry parameter [% Asymmetry]",
    ": Energy at surface, center energy [keV]",
    ": Energy-loss straggling at surface, HWHM_low [keV HWHM]",
    ": Energy-loss straggling at surface, HWHM_up [keV HWHM]",
    ": Straggling by porosity at surface [keV FWHM]",
    ": Straggling by porosity at surface, error estimate [keV FWHM]",
    ": Straggling by porosity at surface, asymmetry parameter [% Asymmetry]",
    ": Straggling by porosity at surface, center energy [keV]",
    ": Straggling by porosity at surface, HWHM_low [keV HWHM]",
    ": Straggling by porosity at surface, HWHM_up [keV HWHM]",
    ": Geometrical straggling at surface, mean energy correction [keV]",
    ": Geometrical straggling at surface [keV FWHM]",
    ": Geometrical straggling at surface, asymmetry parameter [% Asymmetry]",
    ": Geometrical straggling at surface, HWHM_low [keV HWHM]",
    ": Geometrical straggling at surface, HWHM_up [keV HWHM]",
    ": Multiple scattering at surface, angular spread [deg FWHM]",
    ": Multiple scattering at surface, energy straggling, path in, mean energy correction [keV]",
    ": Multiple scattering at surface, energy straggling, path in [keV FWHM]",
    ": Multiple scattering at surface, energy straggling, path in, asymmetry parameter [% Asymmetry]",
    ": Multiple scattering at surface, energy straggling, path in, center energy [keV]",
    ": Multiple scattering at surface, energy straggling, path in, HWHM_low [keV HWHM]",
    ": Multiple scattering at surface, energy straggling, path in, HWHM_up [keV HWHM]",
    ": Multiple scattering at surface, energy straggling, path out, mean energy correction [keV]",
    ": Multiple scattering at surface, energy straggling, path out [keV FWHM]",
    ": Multiple scattering at surface, energy straggling, path out, asymmetry parameter [% Asymmetry]",
    ": Multiple scattering at surface, energy straggling, path out, center energy [keV]",
    ": Multiple scattering at surface, energy straggling, path out, HWHM_low [keV HWHM]",
    ": Multiple scattering at surface, energy straggling, path out, HWHM_up [keV HWHM]",
    ": Multiple scattering at surface, energy straggling, path in + out, mean energy correction [keV]",
    ": Multiple scattering at surface, energy straggling, path in + out [keV FWHM]",
    ": Multiple scattering at surface, energy straggling, path in + out, asymmetry parameter [% Asymmetry]",
    ": Multiple scattering at surface, energy straggling, path in + out, center energy [keV]",
    ": Multiple scattering at surface, energy straggling, path in + out, HWHM_low [keV HWHM]",
    ": Multiple scattering at surface, energy straggling, path in + out, HWHM_up [keV HWHM]",
    ": Energy at surface, total (all contributions), mean energy [keV]",
    ": Energy straggling at surface, total (all contributions) [keV FWHM]",
    ": Energy straggling at surface, total (all contributions), asymmetry parameter [% Asymmetry]",
    ": Energy at surface, total (all contributions), center energy [keV]",
    ": Energy straggling at surface, total (all contributions), HWHM_low [keV HWHM]",
    ": Energy straggling at surface, total (all contributions), HWHM_up [keV HWHM]",
    ": Straggling by porosity after foil, mean energy correction [keV]",
    ": Straggling by porosity after foil [keV FWHM]",
    ": Straggling by porosity after foil, error estimate [keV FWHM]",
    ": Straggling by porosity after foil, asymmetry parameter [% Asymmetry]",
    ": Straggling by porosity after foil, center energy [keV]",
    ": Straggling by porosity after foil, HWHM_low [keV HWHM]",
    ": Straggling by porosity after foil, HWHM_up [keV HWHM]",
    ": Energy after foil, mean energy [keV]",
    ": Energy after foil, mean energy error estimate [keV]",
    ": Energy straggling after foil, total (all contributions) [keV FWHM]",
    ": Energy straggling after foil, total (all contributions), asymmetry parameter [% Asymmetry]",
    ": Energy after foil, total (all contributions), center energy [keV]",
    ": Energy straggling after foil, total (all contributions), HWHM_low [keV HWHM]",
    ": Energy straggling after foil, total (all contributions), HWHM_up [keV HWHM]",
    ": Multiple scattering in foil, angular spread [deg FWHM]",
    ": Multiple scattering in foil, energy straggling [keV FWHM]",
    ": Detected energy [keV]",
    ": Detected energy, error estimate [keV]",
    ": Energy-loss straggling in detector [keV FWHM]",
    ": Detector resolution [keV FWHM]",
    ": Energy resolution (straggling + detector) [keV FWHM]",
};

// Open gives the stream a buffer of this size, so most writes go to the file in large blocks
// rather than one call at a time.
constexpr size_t kBufferSize = 65536;

} // namespace

// Columns are counted from 1. Out of range gives an empty string, so the header line then reads
// just "Column N"; for example, column 0 gives "" and column 1 gives the first entry.
const char* LogBeamLegend(int Column)
{
    if (Column < 1 || Column > NumLogBeamColumns)
        return "";
    return kBeamLegend[Column - 1];
}

const char* LogReactionLegend(int Column)
{
    if (Column < 1 || Column > NumLogReactionColumns)
        return "";
    return kReactionLegend[Column - 1];
}

namespace Calclog {

std::string F(double Value, int Width)
{
    // Zero and non-finite values skip the range test and go straight to fixed form. Without the
    // zero check, 0 would fall below 1e-35 and be printed as an exponent.
    if (std::isfinite(Value) && Value != 0) {
        const double a = std::fabs(Value);
        // Beyond 2^119 or a decimal exponent outside -35..35: exponent form.
        if (a > 6.6461399789245794e35 || a < 1e-35)
            return E10(Value);
    }
    // Fixed form with three decimals, padded to Width; for example, 1e-40 is printed by E10, but 0
    // is printed here.
    return FloatToFixedW(Value, Width, 3);
}

std::string E(double Value) { return FloatToExp23(Value); }

std::string E10(double Value) { return FloatToExpW(Value, 10); }

std::string I(int64_t Value) { return std::to_string(Value); }

// The asymmetry in percent of the upper half width over the lower one; for example, slow 1 and sup
// 3 give 100*2/4 = 50. A sum at or below 1e-6 gives 0 instead of dividing by a value near zero.
double Asymmetry100(double slow, double sup)
{
    const double s = slow + sup;
    return s > 1e-6 ? 100.0 * (sup - slow) / s : 0.0;
}

// Numbers 1 to 99 each take an 11-character cell, so they sit centred over their columns; for
// example, N = 2 gives five spaces, "1", nine spaces, "2", then five spaces.
std::string ColumnNumberLine(int N)
{
    std::string line;
    line.reserve(size_t(N) * 12);
    for (int i = 1; i <= N; ++i) {
        line += i < 10 ? "     " : "    ";
        line += std::to_string(i);
        line += "     ";
    }
    return line;
}

void WriteLayerHeader(TLogFile& Log, int LayerNr, const std::vector<std::string>& ReactionNames)
{
    // The data block of the layer before is closed here, so layer 1 writes no "End data".
    if (LayerNr > 1)
        Log.Writeln("End data");
    Log.Writeln();
    Log.Writeln("Layer " + I(LayerNr));
    Log.Writeln("Projectile data");
    for (int i = 1; i <= NumLogBeamColumns; ++i)
        Log.Writeln("Column " + I(i) + LogBeamLegend(i));
    int r = 0;
    for (const auto& name : ReactionNames) {
        ++r;
        Log.Writeln();
        Log.Writeln(name);
        for (int j = 1; j <= NumLogReactionColumns; ++j)
            Log.Writeln("Column " + I(NumLogBeamColumns + NumLogReactionColumns * (r - 1) + j) + LogReactionLegend(j));
    }
    Log.Writeln();
    Log.Writeln("Begin data");
    // The number row covers every column: the projectile columns plus one reaction block for each
    // name.
    Log.Writeln(ColumnNumberLine(NumLogBeamColumns + NumLogReactionColumns * int(ReactionNames.size())));
}

} // namespace Calclog

TLogFile::TLogFile() = default;

TLogFile::~TLogFile() { Close(); }

// errno is read before the message is built, because building the strings may change it. The
// system's error text is added only when errno is non-zero. Fail always throws, so the call that
// failed does not go on.
void TLogFile::Fail(const char* What)
{
    const int err = errno;
    std::string msg = std::string(What) + " \"" + FFileName + "\"";
    if (err != 0)
        msg += std::string(": ") + std::strerror(err);
    throw ELogFileError(msg);
}

// Any open stream is closed first, so a reopen never leaks a handle or leaves the buffer in use.
// errno is cleared so that Fail reports only an error from this fopen.
void TLogFile::Open(const char* Mode)
{
    Close();
    errno = 0;
    FFile = std::fopen(FFileName.c_str(), Mode);
    if (!FFile)
        Fail("Unable to open the calculation log");
    // The buffer is sized before setvbuf, which must be called before any I/O on the new stream.
    // The buffer is a member, so it stays alive while the stream uses it; the destructor closes
    // the stream before the members are destroyed.
    FBuffer.resize(kBufferSize);
    std::setvbuf(FFile, FBuffer.data(), _IOFBF, FBuffer.size());
}

// Mode "wb" creates the file or empties an existing one.
void TLogFile::Rewrite() { Open("wb"); }

void TLogFile::Append(std::string_view FirstText)
{
    // Opening the file for reading only tests whether it exists, so FirstText, such as a file
    // heading, is written once, at the start of a new file. A file that exists but cannot be read
    // counts as new.
    std::FILE* probe = std::fopen(FFileName.c_str(), "rb");
    const bool exists = probe != nullptr;
    if (probe)
        std::fclose(probe);
    // In "ab" mode every write goes to the end of the file, whatever came before.
    Open("ab");
    if (!exists)
        Write(FirstText);
}

void TLogFile::Close()
{
    if (!FFile)
        return;
    // A failed close is not reported, so data still in the buffer can be lost without an error.
    std::fclose(FFile); // errors while closing are ignored
    FFile = nullptr;
}

void TLogFile::Write(std::string_view Text)
{
    if (!FFile) {
        // errno is cleared so the message carries no stale system error from an earlier call.
        errno = 0;
        Fail("The calculation log is not open:");
    }
    // Empty text writes nothing. A short write throws, carrying the system's reason when errno
    // gives one.
    if (!Text.empty() && std::fwrite(Text.data(), 1, Text.size(), FFile) != Text.size())
        Fail("Unable to write the calculation log");
}

void TLogFile::Writeln(std::string_view Text)
{
    Write(Text);
    // Lines always end in CR LF. The binary modes used in Open keep the C library from changing
    // these bytes on any platform.
    Write("\r\n");
}
