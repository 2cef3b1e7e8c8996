#include "datafiles/import/dataio.h"

#include "datafiles/import/ava.h"
#include "datafiles/import/camio.h"
#include "datafiles/import/importdates.h"
#include "datafiles/legacy/rumpio.h"
#include "engine/modelcheck.h"
#include "engine/spectrum.h"
#include "foundation/fileutils.h"
#include "foundation/globals.h"
#include "foundation/messagedlgx.h"
#include "foundation/numerics.h"
#include "foundation/stringutils.h"
#include "foundation/textio.h"
#include "foundation/tpath.h"
#include "foundation/units.h"
#include "foundation/windowservices.h"
#include "physics/element.h"
#include "physics/setup.h"

#include <QFile>
#include <QLibrary>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <memory>

namespace Dataio {

const char* const UserLibraryName = "libuser.so";

namespace {

const std::string ImportCRLF = "\r\n";
constexpr int32_t MaxChannel = 8192;

TIDFSpectrumReader& IDFReader()
{
    static TIDFSpectrumReader reader;
    return reader;
}

// The reason a reader that fails quietly leaves for ReadSpectrumData.
std::string& FailureReason()
{
    thread_local std::string reason;
    return reason;
}

// Remarks of the read in progress (lines skipped, channels left out), shown
// by ReadSpectrumData once the file is taken.
std::vector<std::string>& PendingRemarks()
{
    thread_local std::vector<std::string> remarks;
    return remarks;
}

// "line 12", "lines 12 and 14", "lines 12, 14, 15, 17, 20 and 3 more".
std::string LineList(const std::vector<int>& lines)
{
    std::string s = lines.size() == 1 ? "line " : "lines ";
    const size_t shown = std::min<size_t>(lines.size(), 5);
    for (size_t i = 0; i < shown; ++i) {
        if (i > 0)
            s += (i + 1 == shown && lines.size() <= 5) ? " and " : ", ";
        s += std::to_string(lines[i]);
    }
    if (lines.size() > 5)
        s += " and " + std::to_string(lines.size() - 5) + " more";
    return s;
}

std::string Capitalised(std::string s)
{
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z')
        s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return s;
}

// The lines of a column file that were skipped: comments inside the data,
// and lines before or after the data that hold digits (a header or closing
// line that may be a damaged data line: the data would then begin or end a
// line away from where the file has them).
void RemarkSkippedLines(const Fileutils::TNumberLines& f)
{
    if (!f.CommentLines.empty())
        PendingRemarks().push_back(
            Capitalised(LineList(f.CommentLines)) + (f.CommentLines.size() == 1 ? " is a comment" : " are comments") +
            " inside the data and " + (f.CommentLines.size() == 1 ? "was" : "were") + " skipped.");
    if (f.Points.empty())
        return;
    auto remark = [&](int from, int to, const char* where, const char* asOne, const char* asMany) {
        std::vector<int> lines;
        for (int line = from; line <= to; ++line)
            if (f.Text[size_t(line - 1)].find_first_of("0123456789") != std::string::npos)
                lines.push_back(line);
        if (lines.empty())
            return;
        const bool one = lines.size() == 1;
        PendingRemarks().push_back(Capitalised(LineList(lines)) + " (" + (one ? "" : "the first ") +
                                   f.Quote(lines.front()) + "), " + where + " the data, " + (one ? "holds" : "hold") +
                                   " digits and " + (one ? "was" : "were") + " skipped as " + (one ? asOne : asMany) +
                                   "; check the file if " + (one ? "it was" : "they were") + " meant as data.");
    };
    remark(1, f.Points.front().Line - 1, "before", "a header", "a header");
    remark(f.Points.back().Line + 1, int(f.Text.size()), "after", "a closing line", "closing lines");
}

// Channels whose count in the file no detector gives (not a number, an
// infinity, beyond MaxChannelCounts): left out, named with their lines.
class TLeftOutChannels {
public:
    // True (and the channel left out) when Counts cannot be a measured count.
    bool Take(TSpectrum& s, int line, int channel, double counts)
    {
        if (std::fabs(counts) <= MaxChannelCounts)
            return false;
        s.LeaveOut(channel);
        if (FNamed.size() < 5)
            FNamed.push_back("line " + std::to_string(line) + " (channel " + std::to_string(channel) + ", " +
                             Modelcheck::ValueText(counts) + ")");
        ++FCount;
        return true;
    }
    void Remark() const
    {
        if (FCount == 0)
            return;
        std::string named;
        for (size_t i = 0; i < FNamed.size(); ++i)
            named += (i == 0 ? "" : i + 1 == FNamed.size() && FCount <= 5 ? " and " : ", ") + FNamed[i];
        if (FCount > 5)
            named += " and " + std::to_string(FCount - 5) + " more";
        PendingRemarks().push_back(Capitalised(named) + (FCount == 1 ? " gives a count" : " give counts") +
                                   " that no detector gives (not a finite number, or more than " +
                                   Modelcheck::ValueText(MaxChannelCounts) + " in a channel); " +
                                   (FCount == 1 ? "the channel is" : "these channels are") +
                                   " left out of the spectrum and of the chi-square.");
    }

private:
    std::vector<std::string> FNamed;
    int FCount = 0;
};

void ReadFailed(const std::string& name, const std::string& reason)
{
    MessageDlgX->ShowError("Unable to read file", "Unable to read file " + name + "." + ImportCRLF + reason);
}

// The first two numbers of each data line of a column file, at most
// `capacity` points (more are ignored with a warning); comments inside the
// data are skipped with a remark. False after reporting a file that cannot
// be read or holds text inside its data.
bool ReadPointColumns(const std::string& name, size_t capacity, std::vector<double>& x, std::vector<double>& y);

// A file that could not be opened: the reader's own words for a missing file,
// the reason (a pipe, a device, a folder, a huge file) otherwise.
void NotFound(const std::string& name, const std::string& problem, const char* reason = "The file could not be found.")
{
    ReadFailed(name, Fileutils::IsFileMissing(name, problem) || problem.empty() ? std::string(reason) : problem);
}

void Corrupt(const std::string& name, const std::string& why = "The file is corrupt.") { ReadFailed(name, why); }

// The text of a read error as a sentence ("Invalid numeric format "x" in line 12.").
std::string Sentence(const ETextReadError& e)
{
    std::string text = e.what();
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    if (text.empty() || text.back() != '.')
        text += '.';
    return text;
}

void TooMany(bool withThe)
{
    MessageDlgX->ShowWarning("Too many data points",
                             std::string(withThe ? "The file" : "File") +
                                 " contains too many data points. Channels > 8192 are ignored.");
}

bool ReadPointColumns(const std::string& name, size_t capacity, std::vector<double>& x, std::vector<double>& y)
{
    const Fileutils::TNumberLines f = Fileutils::ReadNumberLines(name, 2, Fileutils::MaxDataFileSize);
    if (!f.Problem.empty()) {
        ReadFailed(name, f.Problem);
        return false;
    }
    const size_t n = std::min(f.Points.size(), capacity);
    x.resize(n);
    y.resize(n);
    for (size_t i = 0; i < n; ++i) {
        x[i] = f.Points[i].Values[0];
        y[i] = f.Points[i].Values[1];
    }
    if (f.Points.size() > capacity)
        MessageDlgX->ShowWarning("File contains too many data points",
                                 "File " + name + " contains too many data points." + ImportCRLF + "Points > " +
                                     std::to_string(capacity - 1) + " are ignored.");
    RemarkSkippedLines(f);
    return true;
}

// Every line of an import file; empty on success, else the reason.
std::string ReadLines(const std::string& fileName, std::vector<std::string>& lines)
{
    TTextReader r;
    if (std::string problem = Fileutils::OpenTextFile(r, fileName, Fileutils::MaxDataFileSize); !problem.empty())
        return problem;
    lines.clear();
    while (!r.Eof())
        lines.push_back(r.ReadLine());
    return {};
}

// Opens an import file for the reader; empty on success, else the reason.
std::string OpenImport(TTextReader& r, const std::string& fileName)
{
    return Fileutils::OpenTextFile(r, fileName, Fileutils::MaxDataFileSize);
}

std::string TooFewPoints(int count)
{
    return "The file holds " + std::to_string(count) + " data point" + (count == 1 ? "" : "s") +
           "; at least two are needed.";
}

// A count of a text file: one real token.
bool ParseCount(const std::string& token, double& value)
{
    return TryStrToFloat(Stringutils::Trim(token), value) && std::isfinite(value);
}

bool Contains(const std::string& line, const char* word) { return line.find(word) != std::string::npos; }

// A file that is not of the reader's kind: refused before anything is read.
void NotOfKind(const std::string& name, const char* kind)
{
    ReadFailed(name, std::string("The file is not a valid ") + kind + " file.");
}

// The numbers of a line split at blanks and tabs; false when a token is no
// number (an empty line gives no numbers and true).
bool LineNumbers(const std::string& line, std::vector<double>& values)
{
    values.clear();
    std::string token;
    auto flush = [&] {
        if (token.empty())
            return true;
        double v = 0;
        if (!ParseCount(token, v))
            return false;
        values.push_back(v);
        token.clear();
        return true;
    };
    for (char c : line) {
        if (c == ' ' || c == '\t' || c == '\r') {
            if (!flush())
                return false;
        } else
            token.push_back(c);
    }
    return flush();
}

// Counts read from a counts file are never negative.
bool AllCounts(const std::vector<double>& values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return v >= 0; });
}

// Lines `first`.. of a file laid out as counts, `perLine` a line: every line
// (blank lines aside) holds 1..perLine non-negative numbers and only the last
// may hold fewer than perLine; at least one count. A token that is no number
// ends the check: in the first counts line (when `numbersFirst`) the file is
// not of the kind, later the reader reports the file as corrupt.
bool CountLines(const std::vector<std::string>& lines, size_t first, int perLine, bool numbersFirst)
{
    long long total = 0;
    std::vector<double> v;
    bool shortSeen = false;
    for (size_t i = first; i < lines.size(); ++i) {
        if (!LineNumbers(lines[i], v))
            return total > 0 || !numbersFirst;
        if (v.empty())
            continue;
        if (shortSeen || !AllCounts(v) || int(v.size()) > perLine)
            return false;
        shortSeen = int(v.size()) < perLine;
        total += static_cast<long long>(v.size());
    }
    return total > 0;
}

// ORV: line 1 holds the number of channels alone, nine header lines follow,
// then the counts ten a line.
bool LooksLikeORV(const std::vector<std::string>& lines)
{
    std::vector<double> first;
    if (lines.size() < 11 || !LineNumbers(lines[0], first) || first.size() != 1 || first[0] < 1 ||
        first[0] != std::floor(first[0]))
        return false;
    return CountLines(lines, 10, 10, false);
}

// ISI: fifteen header lines, then the counts ten a line.
bool LooksLikeISI(const std::vector<std::string>& lines) { return CountLines(lines, 15, 10, true); }

// Swallow: a line holding "SWALLOW", then counts; a negative number is no count.
bool LooksLikeSwallow(const std::vector<std::string>& lines)
{
    size_t i = 0;
    while (i < lines.size() && !Contains(Stringutils::UpperCase(lines[i]), "SWALLOW"))
        ++i;
    if (i == lines.size())
        return false;
    std::vector<double> v;
    for (++i; i < lines.size(); ++i) {
        if (!LineNumbers(lines[i], v))
            return true; // the reader reports the bad count
        if (!AllCounts(v))
            return false;
    }
    return true;
}

// MCERD: energies in MeV rising from 0 to at most 1000 MeV, not all whole
// numbers (that is a channel column), with non-negative counts.
bool LooksLikeMCERD(const std::vector<double>& e, const std::vector<double>& y, int count)
{
    bool fractional = false;
    for (int i = 0; i < count; ++i) {
        const double E = e[static_cast<size_t>(i)];
        if (!(E >= 0 && E <= 1000) || y[static_cast<size_t>(i)] < 0 || (i > 0 && !(E > e[static_cast<size_t>(i - 1)])))
            return false;
        fractional = fractional || E != std::floor(E);
    }
    return fractional;
}

// Reads counts `perLine` to a line, as the classic ten-per-line files do:
// after every `perLine`-th value the rest of the line is skipped. Stops at
// the end of the text or after `maxValues` values; `more` tells whether data
// remained. Throws ETextReadError on a malformed number.
int ReadCountsPerLine(TTextReader& r, TSpectrum& s, int firstChannel, int maxValues, int perLine, bool& more)
{
    int n = 0;
    more = false;
    while (true) {
        if (r.SeekEof())
            break;
        if (n >= maxValues) {
            more = true;
            break;
        }
        const double v = r.ReadReal();
        s.Data[static_cast<size_t>(firstChannel + n)] = v;
        ++n;
        if (n % perLine == 0)
            r.Readln();
    }
    return n;
}

} // namespace

void SetIDFSpectrumReader(TIDFSpectrumReader reader) { IDFReader() = std::move(reader); }

// ---------------------------------------------------------------------------
// Format 0: ORV counts file. Line 1 the number of channels, nine header
// lines, then the counts of channels 1..N, ten a line.
TReadResult ReadORVFile(TSpectrum& Spectrum)
{
    const std::string& name = Spectrum.FileName;
    TTextReader r;
    std::vector<std::string> lines;
    if (std::string problem = ReadLines(name, lines); !problem.empty() || !(problem = OpenImport(r, name)).empty()) {
        NotFound(name, problem);
        return TReadResult::Failed;
    }
    if (!LooksLikeORV(lines)) {
        NotOfKind(name, "ORV");
        return TReadResult::Failed;
    }
    try {
        int n = r.ReadInteger();
        r.Readln();
        if (n < 0)
            throw ETextReadError("The number of channels " + std::to_string(n) + " in line 1 is negative");
        bool tooMany = false;
        if (n > MaxChannel) {
            n = MaxChannel;
            tooMany = true;
        }
        for (int i = 0; i < 9; ++i)
            r.Readln();
        for (int ch = 1; ch <= n; ++ch) {
            if (r.SeekEof())
                throw ETextReadError("The file ends after channel " + std::to_string(ch - 1) + " of " +
                                     std::to_string(n));
            Spectrum.Data[static_cast<size_t>(ch)] = r.ReadReal();
            if (ch % 10 == 0)
                r.Readln();
        }
        Spectrum.HighChannel = n;
        if (tooMany)
            TooMany(false);
    } catch (const ETextReadError& e) {
        Corrupt(name, Sentence(e));
        return TReadResult::Failed;
    }
    return TReadResult::Ok;
}

// ---------------------------------------------------------------------------
// Formats 1 and 12: plain ASCII columns. The header is the lines before the
// first line of numbers; the data run to the last line of numbers. Inside
// them a comment is skipped and a count no detector gives is left out, each
// with a remark naming its line; any other text refuses the file.
TReadResult ReadASCIIFile(TSpectrum& Spectrum)
{
    const std::string& name = Spectrum.FileName;
    const Fileutils::TNumberLines f = Fileutils::ReadNumberLines(name, 2, Fileutils::MaxDataFileSize);
    if (!f.Problem.empty()) {
        ReadFailed(name, f.Problem);
        return TReadResult::Failed;
    }
    if (f.Points.size() < 2) {
        Corrupt(name, TooFewPoints(int(f.Points.size())));
        return TReadResult::Failed;
    }
    // The line each channel came from: a channel given twice refuses the file
    // (two spectra, or a column of energies).
    std::vector<int> lineOf(NumSpectrumChannels, 0);
    std::vector<int> noChannel;
    int above = 0, firstAbove = 0;
    TLeftOutChannels leftOut;
    int32_t high = -1;
    for (const Fileutils::TNumberLine& p : f.Points) {
        const double x = p.Values[0], y = p.Values[1];
        if (x > MaxChannel + 0.5) {
            if (above++ == 0)
                firstAbove = p.Line;
            continue;
        }
        if (!(x >= -0.5) || Round(x) < 0) {
            noChannel.push_back(p.Line);
            continue;
        }
        const int64_t ch = Round(x);
        int& seen = lineOf[static_cast<size_t>(ch)];
        if (seen != 0) {
            Corrupt(name, "Lines " + std::to_string(seen) + " and " + std::to_string(p.Line) + " both give channel " +
                              std::to_string(ch) + ".");
            return TReadResult::Failed;
        }
        seen = p.Line;
        high = std::max<int32_t>(high, static_cast<int32_t>(ch));
        if (!leftOut.Take(Spectrum, p.Line, static_cast<int>(ch), y))
            Spectrum.Data[static_cast<size_t>(ch)] = y;
    }
    if (high <= 0) {
        Corrupt(name, "The file does not contain useful spectrum data: no data line gives a channel from 1 to " +
                          std::to_string(MaxChannel) + ".");
        return TReadResult::Failed;
    }
    Spectrum.HighChannel = high;
    RemarkSkippedLines(f);
    if (!noChannel.empty())
        PendingRemarks().push_back(Capitalised(LineList(noChannel)) + (noChannel.size() == 1 ? " gives" : " give") +
                                   " no channel from 0 to " + std::to_string(MaxChannel) + " and " +
                                   (noChannel.size() == 1 ? "was" : "were") + " skipped.");
    if (above > 0)
        PendingRemarks().push_back(std::to_string(above) + " data line" + (above == 1 ? "" : "s") + " (from line " +
                                   std::to_string(firstAbove) + ") give" + (above == 1 ? "s" : "") +
                                   " channels above " + std::to_string(MaxChannel) + ": channels > " +
                                   std::to_string(MaxChannel) + " are ignored.");
    leftOut.Remark();
    return TReadResult::Ok;
}

TReadResult ReadASCIIFileOneColumn(TSpectrum& Spectrum)
{
    const std::string& name = Spectrum.FileName;
    const Fileutils::TNumberLines f = Fileutils::ReadNumberLines(name, 1, Fileutils::MaxDataFileSize);
    if (!f.Problem.empty()) {
        ReadFailed(name, f.Problem);
        return TReadResult::Failed;
    }
    if (f.Points.size() < 2) {
        Corrupt(name, TooFewPoints(int(f.Points.size())));
        return TReadResult::Failed;
    }
    const int count = static_cast<int>(std::min<size_t>(f.Points.size(), NumSpectrumChannels));
    TLeftOutChannels leftOut;
    for (int ch = 0; ch < count; ++ch) {
        const Fileutils::TNumberLine& p = f.Points[static_cast<size_t>(ch)];
        if (!leftOut.Take(Spectrum, p.Line, ch, p.Values[0]))
            Spectrum.Data[static_cast<size_t>(ch)] = p.Values[0];
    }
    Spectrum.HighChannel = count - 1;
    RemarkSkippedLines(f);
    leftOut.Remark();
    if (f.Points.size() > NumSpectrumChannels)
        TooMany(false);
    return TReadResult::Ok;
}

// ---------------------------------------------------------------------------
// Format 3: ISI. Fifteen header lines, then counts from channel 1, ten a line.
TReadResult ReadISIFile(TSpectrum& Spectrum)
{
    const std::string& name = Spectrum.FileName;
    TTextReader r;
    std::vector<std::string> lines;
    if (std::string problem = ReadLines(name, lines); !problem.empty() || !(problem = OpenImport(r, name)).empty()) {
        NotFound(name, problem, "The File could not be found.");
        return TReadResult::Failed;
    }
    if (!LooksLikeISI(lines)) {
        NotOfKind(name, "ISI");
        return TReadResult::Failed;
    }
    try {
        for (int i = 0; i < 15; ++i)
            r.Readln();
        bool more = false;
        const int n = ReadCountsPerLine(r, Spectrum, 1, MaxChannel - 1, 10, more);
        // The highest channel is the last one that received a count.
        Spectrum.HighChannel = n;
        if (more)
            TooMany(false);
    } catch (const ETextReadError& e) {
        Corrupt(name, Sentence(e));
        return TReadResult::Failed;
    }
    return TReadResult::Ok;
}

// ---------------------------------------------------------------------------
// Format 7: Swallow. The counts follow the line holding "SWALLOW".
TReadResult ReadSwallowFile(TSpectrum& Spectrum)
{
    const std::string& name = Spectrum.FileName;
    TTextReader r;
    std::vector<std::string> lines;
    if (std::string problem = ReadLines(name, lines); !problem.empty() || !(problem = OpenImport(r, name)).empty()) {
        NotFound(name, problem);
        return TReadResult::Failed;
    }
    if (!LooksLikeSwallow(lines)) {
        NotOfKind(name, "Swallow");
        return TReadResult::Failed;
    }
    bool found = false;
    while (!r.Eof()) {
        if (Contains(Stringutils::UpperCase(r.ReadLine()), "SWALLOW")) {
            found = true;
            break;
        }
    }
    if (!found) {
        r.Close();
        OpenImport(r, name);
    }
    int n = 0;
    bool more = false;
    try {
        while (!r.SeekEof()) {
            if (n >= MaxChannel) {
                more = true;
                break;
            }
            Spectrum.Data[static_cast<size_t>(n)] = r.ReadReal();
            ++n;
        }
    } catch (const ETextReadError& e) {
        FailureReason() = Sentence(e);
        return TReadResult::Failed;
    }
    Spectrum.HighChannel = std::max(n - 1, 0);
    if (more)
        TooMany(true);
    return TReadResult::Ok;
}

// ---------------------------------------------------------------------------
// Format 5: the user's plug-in library.
TReadResult ReadUserFile(TSpectrum& Spectrum)
{
    const std::string dir = Path ? Path->UserDllPath : std::string();
    const std::string libName = dir + UserLibraryName;
    QLibrary lib(QString::fromStdString(libName));
    if (!lib.load()) {
        MessageDlgX->ShowError("Unable to load library",
                               "Unable to load library " + libName + "." + ImportCRLF + "The library was not found.");
        return TReadResult::Failed;
    }
    auto readData = reinterpret_cast<TReadDataFunction>(lib.resolve("ReadData"));
    if (!readData) {
        MessageDlgX->ShowError("Unable to use library", "Unable to use library " + libName + ImportCRLF +
                                                            "The function ReadData was not found in the library.");
        lib.unload();
        return TReadResult::Failed;
    }
    const std::u16string fileName = QString::fromStdString(Spectrum.FileName).toStdU16String();
    std::array<int32_t, NumSpectrumChannels> counts{};
    int32_t last = 0;
    const int32_t code = readData(fileName.c_str(), &last, counts.data());
    lib.unload();
    if (code != 0) {
        MessageDlgX->ShowError("Unable to use library",
                               "Unable to use library " + libName + ImportCRLF +
                                   "Return code of function ReadData: " + std::to_string(code));
        return TReadResult::Failed;
    }
    const int32_t high = std::clamp(last, 0, MaxChannel);
    for (int32_t ch = 0; ch <= high; ++ch)
        Spectrum.Data[static_cast<size_t>(ch)] = counts[static_cast<size_t>(ch)];
    Spectrum.HighChannel = high;
    return TReadResult::Ok;
}

// ---------------------------------------------------------------------------
// Format 6: MCERD energy spectrum (energy in MeV, counts).
TReadResult ReadMCERDFile(TSpectrum& Spectrum, TSetup& Setup)
{
    std::vector<double> e, y;
    if (!ReadPointColumns(Spectrum.FileName, MaxChannel, e, y))
        return TReadResult::Failed;
    const int count = static_cast<int>(e.size());
    if (count < 2) {
        Corrupt(Spectrum.FileName, TooFewPoints(count));
        return TReadResult::Failed;
    }
    if (!(e[1] > e[0])) {
        Corrupt(Spectrum.FileName, "The energy of data point 2 (" + FloatToStr(e[1]) +
                                       " MeV) is not above that of data point 1 (" + FloatToStr(e[0]) + " MeV).");
        return TReadResult::Failed;
    }
    if (!LooksLikeMCERD(e, y, count)) {
        NotOfKind(Spectrum.FileName, "MCERD energy spectrum");
        return TReadResult::Failed;
    }
    for (int i = 0; i < count; ++i)
        e[static_cast<size_t>(i)] *= Units::KeVPerMeV;
    const double a = e[1] - e[0];
    Setup.Calibration.Set_a(a);
    Setup.Calibration.Set_b(0);
    Setup.Calibration.Set_c(0);
    int32_t high = 0;
    int beyond = 0;
    for (int i = 0; i < count; ++i) {
        // A tolerance keeps energies that are exact multiples of the width
        // from slipping into the channel below through rounding.
        const double rc = Setup.RChannel(e[static_cast<size_t>(i)], 1);
        const double ch = std::floor(rc + 1e-6);
        if (!(ch >= 0) || ch > MaxChannel) {
            ++beyond;
            continue;
        }
        Spectrum.Data[static_cast<size_t>(ch)] = y[static_cast<size_t>(i)];
        high = std::max(high, static_cast<int32_t>(ch));
    }
    Spectrum.HighChannel = high;
    if (beyond > 0)
        MessageDlgX->ShowWarning("Too many data points", "File " + Spectrum.FileName + ": " + std::to_string(beyond) +
                                                             " of " + std::to_string(count) +
                                                             " data points lie beyond channel 8192 of the bin width " +
                                                             FloatToStr(a) + " keV. Channels > 8192 are ignored.");
    Setup.Calibration.Set_b(a / 2);
    return TReadResult::Ok;
}

// ---------------------------------------------------------------------------
// Format 8: energy (keV) and counts, re-binned into channels of equal width.
TReadResult ReadEnergyFile(TSpectrum& Spectrum, TSetup& Setup)
{
    std::vector<double> e, y;
    if (!ReadPointColumns(Spectrum.FileName, NumSpectrumChannels, e, y))
        return TReadResult::Failed;
    const int count = static_cast<int>(e.size());
    if (count < 2) {
        Corrupt(Spectrum.FileName, TooFewPoints(count));
        return TReadResult::Failed;
    }
    double dmin = e[1] - e[0], dmax = dmin;
    for (int i = 2; i < count; ++i) {
        const double d = e[static_cast<size_t>(i)] - e[static_cast<size_t>(i - 1)];
        dmin = std::min(dmin, d);
        dmax = std::max(dmax, d);
    }
    double w = (dmin + dmax) / 2;
    if (dmax - dmin > 1E-6 * (dmax + dmin)) {
        TRebinForm rebin;
        rebin.BinWidth = w;
        if (rebin.ShowModal() != mrOk) {
            return TReadResult::Cancelled;
        }
        w = rebin.BinWidth;
    }
    if (!(w > 0)) {
        Corrupt(Spectrum.FileName,
                "The bin width " + FloatToStr(w) + " keV is not positive: the energies must rise from point to point.");
        return TReadResult::Failed;
    }
    // Counts are finite and not negative, and all of them together fit the
    // integer channels of the re-binning; every energy lies within the
    // channels a spectrum can hold (measured in bins, before any cast).
    std::vector<int> counts(static_cast<size_t>(count));
    int64_t total = 0;
    const double maxBins = 100.0 * NumSpectrumChannels;
    for (int i = 0; i < count; ++i) {
        const double c = y[static_cast<size_t>(i)];
        const double bin = e[static_cast<size_t>(i)] / w;
        const std::string point = "Data point " + std::to_string(i + 1) + " (" + FloatToStr(e[static_cast<size_t>(i)]) +
                                  " keV, " + FloatToStr(c) + " counts): ";
        if (!(c >= 0 && c <= INT32_MAX)) {
            Corrupt(Spectrum.FileName, point + (c < 0 ? "the counts are negative."
                                                      : "the counts are not a number of "
                                                        "at most 2147483647."));
            return TReadResult::Failed;
        }
        if (!(std::fabs(bin) <= maxBins)) {
            Corrupt(Spectrum.FileName, point + "the energy lies beyond channel " + FloatToStr(maxBins) +
                                           " of the bin width " + FloatToStr(w) + " keV.");
            return TReadResult::Failed;
        }
        counts[static_cast<size_t>(i)] = static_cast<int>(Round(c));
        total += counts[static_cast<size_t>(i)];
        if (total > INT32_MAX) {
            Corrupt(Spectrum.FileName, point + "the counts up to here add up to more than 2147483647.");
            return TReadResult::Failed;
        }
    }
    const int len = Simmath::RedistributeArrayLength(e, w);
    if (len <= 0 || len > 100 * NumSpectrumChannels) {
        Corrupt(Spectrum.FileName, "The energies from " + FloatToStr(e.front()) + " to " + FloatToStr(e.back()) +
                                       " keV do not fit 0 to " + std::to_string(100 * NumSpectrumChannels) +
                                       " channels of the bin width " + FloatToStr(w) + " keV.");
        return TReadResult::Failed;
    }
    std::vector<int> out(static_cast<size_t>(len), 0);
    if (!Simmath::RedistributeArray(e, counts, out, w)) {
        Corrupt(Spectrum.FileName, "The counts could not be re-binned into channels of " + FloatToStr(w) + " keV.");
        return TReadResult::Failed;
    }
    const int stored = std::min(len, NumSpectrumChannels);
    for (int ch = 0; ch < stored; ++ch)
        Spectrum.Data[static_cast<size_t>(ch)] = out[static_cast<size_t>(ch)];
    Spectrum.HighChannel = std::min(stored, MaxChannel);
    if (len > NumSpectrumChannels)
        TooMany(true);
    Setup.Calibration.Set_a(w);
    Setup.Calibration.Set_b(0);
    Setup.Calibration.Set_c(0);
    return TReadResult::Ok;
}

// ---------------------------------------------------------------------------
// Format 11: FAST MPA list file with ASCII data.
namespace {

double ExtractTime(const std::string& line)
{
    const size_t eq = line.find('=');
    if (eq == std::string::npos)
        return 0;
    double v;
    return TryStrToFloat(Stringutils::Trim(line.substr(eq + 1)), v) && std::isfinite(v) ? v : 0;
}

int ExtractADCNr(const std::string& line)
{
    const size_t a = line.find("[ADC");
    if (a == std::string::npos)
        return -1;
    const size_t b = line.find(']', a);
    if (b == std::string::npos)
        return -1;
    int n;
    return TryStrToInt(Stringutils::Trim(line.substr(a + 4, b - a - 4)), n) ? n : -1;
}

std::string ExtractMPATime(const std::string& line)
{
    const size_t w = line.find("written");
    if (w == std::string::npos)
        return {};
    const size_t from = w + 7 + 1;
    return from < line.size() ? Stringutils::Trim(line.substr(from)) : std::string();
}

} // namespace

TReadResult ReadMPAFile(TSpectrum& Spectrum, TSetup& Setup)
{
    const std::string name = Spectrum.FileName;
    std::vector<std::string> lines;
    if (const std::string problem = ReadLines(name, lines); !problem.empty()) {
        NotFound(name, problem);
        return TReadResult::Failed;
    }
    size_t i = 0;
    while (i < lines.size() && !Contains(lines[i], "mpafmt=asc"))
        ++i;
    if (i >= lines.size()) {
        MessageDlgX->ShowError("Unable to read MPA file format",
                               "Unable to read MPA file " + name + "." + ImportCRLF +
                                   "The data are encoded in an unknown or unsupported format. Only ASCII data "
                                   "encoding is supported.");
        return TReadResult::Failed;
    }
    std::vector<std::string> adcs;
    for (; i < lines.size() && !Contains(lines[i], "[DATA0"); ++i) {
        if (Contains(lines[i], "[ADC"))
            adcs.push_back(lines[i]);
        else if (Contains(lines[i], "active=0") && !adcs.empty())
            adcs.pop_back();
    }
    if (adcs.empty()) {
        MessageDlgX->ShowError("Unable to read ADCs", "Unable to read any ADCs from file " + name + "." + ImportCRLF +
                                                          "The file contains no ADCs.");
        return TReadResult::Failed;
    }
    size_t chosen = 0;
    if (adcs.size() > 1) {
        TMultipleSelectForm pick;
        pick.SetFileText(name);
        pick.SetMultipleItemText("spectra");
        pick.AddItems(adcs);
        const int index = pick.ShowModal() == mrOk ? pick.GetItemIndex() : 0;
        if (index >= 0 && static_cast<size_t>(index) < adcs.size())
            chosen = static_cast<size_t>(index);
    }
    const std::string adc = adcs[chosen];

    // Times of the chosen ADC.
    size_t k = 0;
    while (k < lines.size() && !Contains(lines[k], adc.c_str()))
        ++k;
    ++k;
    double treal = 0, tlive = 0, end = 0;
    int found = 0;
    for (; k < lines.size() && found < 3; ++k) {
        const std::string& line = lines[k];
        if (Contains(line, "[ADC"))
            break;
        if (Contains(line, "realtime")) {
            treal = ExtractTime(line);
            ++found;
        } else if (Contains(line, "livetime")) {
            tlive = ExtractTime(line);
            ++found;
        } else if (Contains(line, "REPORT-FILE")) {
            if (!ImportDates::USDateTimeToDateTime(ExtractMPATime(line), end)) {
                MessageDlgX->ShowError("Unable to read file", "Unable to read file " + name + "." + ImportCRLF +
                                                                  "The file content could not be read.");
                return TReadResult::Failed;
            }
            ++found;
        }
    }
    Setup.TReal = treal;
    Setup.TLive = tlive;
    Spectrum.EndAcquisition = end;
    Spectrum.StartAcquisition = end - treal / 86400.0;

    // Counts of the section [DATA n-1].
    const int adcNr = ExtractADCNr(adc);
    const std::string section = "[DATA" + std::to_string(adcNr - 1);
    size_t d = 0;
    while (d < lines.size() && !Contains(lines[d], section.c_str()))
        ++d;
    if (adcNr < 1 || d >= lines.size()) {
        MessageDlgX->ShowError("Unable to read spectrum", "Unable to read spectrum from " + adc + "." + ImportCRLF +
                                                              "The spectrum could not be found in file " + name + ".");
        return TReadResult::Failed;
    }
    // The counts run to the next section ("[...") or the end of the file;
    // a count no detector gives is left out, other text refuses the file.
    int n = 0;
    bool more = false;
    TLeftOutChannels leftOut;
    for (++d; d < lines.size(); ++d) {
        const std::string line = Stringutils::Trim(lines[d]);
        if (line.empty())
            continue;
        if (line[0] == '[')
            break;
        double v;
        if (!TryStrToFloat(line, v)) {
            FailureReason() = "Line " + std::to_string(d + 1) + " \"" + line.substr(0, 40) +
                              "\" holds no count of channel " + std::to_string(n) + ".";
            return TReadResult::Failed;
        }
        if (n > MaxChannel) {
            more = true;
            break;
        }
        if (!leftOut.Take(Spectrum, static_cast<int>(d + 1), n, v))
            Spectrum.Data[static_cast<size_t>(n)] = v;
        ++n;
    }
    leftOut.Remark();
    Spectrum.HighChannel = std::min(n, MaxChannel);
    Spectrum.FileName = name + " " + adc;
    if (more)
        TooMany(true);
    return TReadResult::Ok;
}

// ---------------------------------------------------------------------------
// Format 13: IAEA SPE.
TReadResult ReadIAEAFile(TSpectrum& Spectrum, double& TReal, double& TLive)
{
    const std::string& name = Spectrum.FileName;
    std::vector<std::string> lines;
    if (const std::string problem = ReadLines(name, lines); !problem.empty()) {
        NotFound(name, problem);
        return TReadResult::Failed;
    }
    size_t pos = 0;
    // Searches from the current position; when the keyword is missing there,
    // the next search starts again from the top of the file.
    auto findKeyWord = [&](const char* key) -> bool {
        for (size_t k = pos; k < lines.size(); ++k) {
            if (Contains(lines[k], key)) {
                pos = k + 1;
                return true;
            }
        }
        pos = 0;
        return false;
    };
    double start = 0;
    if (findKeyWord("$DATE_MEA:") && pos < lines.size()) {
        if (!ImportDates::USDateTimeToDateTime(Stringutils::Trim(lines[pos]), start))
            start = 0;
        ++pos;
    }
    TReal = 0;
    TLive = 0;
    if (findKeyWord("$MEAS_TIM:") && pos < lines.size()) {
        TTextReader r(lines[pos]);
        double live, real;
        if (!r.Read(live) || !r.Read(real) || !(std::isfinite(live) && live >= 0 && std::isfinite(real) && real >= 0)) {
            FailureReason() = "Line " + std::to_string(pos + 1) + " \"" + lines[pos].substr(0, 40) +
                              "\" does not give the live and the real time as two finite numbers of at least 0 s.";
            return TReadResult::Failed;
        }
        TLive = live;
        TReal = real;
        ++pos;
    }
    Spectrum.StartAcquisition = start;
    Spectrum.EndAcquisition = start + TReal / 86400.0;
    Spectrum.ResetData();
    if (!findKeyWord("$DATA:") || pos >= lines.size()) {
        FailureReason() = "The file holds no \"$DATA:\" line followed by the channel range.";
        return TReadResult::Failed;
    }
    TTextReader range(lines[pos++]);
    int first, last;
    if (!range.Read(first) || !range.Read(last) || range.Failed()) {
        FailureReason() = "Line " + std::to_string(pos) + " \"" + lines[pos - 1].substr(0, 40) +
                          "\" does not hold the first and the last channel.";
        return TReadResult::Failed;
    }
    const int top = std::min(last, MaxChannel);
    for (int ch = first; ch <= top; ++ch) {
        double v;
        if (pos >= lines.size() || !ParseCount(lines[pos], v)) {
            FailureReason() = pos >= lines.size()
                                  ? "The file ends before channel " + std::to_string(ch) + "."
                                  : "Line " + std::to_string(pos + 1) + " \"" + lines[pos].substr(0, 40) +
                                        "\" holds no count of channel " + std::to_string(ch) + ".";
            return TReadResult::Failed;
        }
        ++pos;
        if (ch >= 0)
            Spectrum.Data[static_cast<size_t>(ch)] = v;
    }
    Spectrum.HighChannel = std::max(top, 0);
    if (last > MaxChannel)
        TooMany(true);
    return TReadResult::Ok;
}

// ---------------------------------------------------------------------------
// Dispatcher.

namespace {
// The formats as the user knows them, by number.
const std::array<const char*, NumSpectrumFormats> FormatNames = {"ORV",
                                                                 "two-column ASCII",
                                                                 "Canberra CAM",
                                                                 "ISI",
                                                                 "RUMP",
                                                                 "user",
                                                                 "MCERD",
                                                                 "Swallow",
                                                                 "energy and counts",
                                                                 "IBA data format",
                                                                 "Canberra AVA",
                                                                 "FAST MPA",
                                                                 "one-column ASCII",
                                                                 "IAEA SPE"};
} // namespace

void SetReadFailureReason(std::string Reason) { FailureReason() = std::move(Reason); }

std::string TakeReadRemarks()
{
    std::string text;
    for (const std::string& r : PendingRemarks())
        text += (text.empty() ? "" : ImportCRLF) + r;
    PendingRemarks().clear();
    return text;
}

std::string LeaveOutUnusableCounts(TSpectrum& Spectrum)
{
    std::string named, negative;
    int count = 0, firstChannel = 0, negatives = 0;
    double firstValue = 0;
    for (int i = 0; i <= MaxSpectrumChannel; ++i) {
        const double v = Spectrum.Data[size_t(i)];
        if (std::fabs(v) <= MaxChannelCounts) {
            if (v < 0 && i <= Spectrum.HighChannel) {
                if (negatives < 5)
                    negative += (negatives > 0 ? ", " : "") + std::to_string(i) + " (" + Modelcheck::ValueText(v) + ")";
                ++negatives;
            }
            continue;
        }
        if (count == 0) {
            firstChannel = i;
            firstValue = v;
        }
        if (count < 5)
            named += (count > 0 ? ", " : "") + std::to_string(i) + " (" + Modelcheck::ValueText(v) + ")";
        ++count;
        Spectrum.LeaveOut(i);
    }
    std::string remark;
    const std::string limit =
        "no detector counts more than " + Modelcheck::ValueText(MaxChannelCounts) + " in a channel";
    if (count == 1)
        remark = "Channel " + std::to_string(firstChannel) + " of the measured spectrum holds " +
                 Modelcheck::ValueText(firstValue) + " counts (" + limit + "); the channel is left out.";
    else if (count > 1)
        remark = "Channels " + named + (count > 5 ? " and " + std::to_string(count - 5) + " more" : "") +
                 " of the measured spectrum hold counts that are no finite numbers or beyond the limit (" + limit +
                 "); they are left out.";
    if (negatives > 0)
        remark += std::string(remark.empty() ? "" : ImportCRLF) + (negatives == 1 ? "Channel " : "Channels ") +
                  negative + (negatives > 5 ? " and " + std::to_string(negatives - 5) + " more" : "") +
                  " of the measured spectrum " + (negatives == 1 ? "holds a negative count" : "hold negative counts") +
                  ", which no detector gives (a spectrum with a background taken off?); " +
                  (negatives == 1 ? "it is" : "they are") + " kept as read.";
    // Nothing left to compare a calculation with or to fit.
    if (Spectrum.AnyLeftOut() && Spectrum.NumLeftOut(0, Spectrum.HighChannel) > Spectrum.HighChannel)
        remark += std::string(remark.empty() ? "" : ImportCRLF) + "Every channel of the measured spectrum (0 to " +
                  std::to_string(Spectrum.HighChannel) +
                  ") is left out: it holds no count to compare with a calculation or to fit.";
    return remark;
}

TReadResult ReadSpectrumData(int Format, const std::string& FileName, TSpectrum& Spectrum, TElement& Projectile,
                             TSetup& Setup)
{
    if (Format < 0 || Format >= NumSpectrumFormats) {
        ReadFailed(FileName, "The spectrum format is not known.");
        return TReadResult::Failed;
    }
    // Only a regular file of a spectrum's size reaches a reader (or the CAM
    // object or the plug-in, which cannot be told to stop); a missing file is
    // each reader's to report in its own words.
    if (const std::string problem = Fileutils::RegularFileProblem(FileName, Fileutils::MaxDataFileSize);
        !problem.empty() && !Fileutils::IsFileMissing(FileName, problem)) {
        ReadFailed(FileName, problem);
        return TReadResult::Failed;
    }
    // A reader that reports its failure leaves its message: the last message
    // is set aside for the read and given back when nothing was said.
    FailureReason().clear();
    PendingRemarks().clear();
    const std::string lastMessage = MessageDlgX->PeekLastMessage();
    MessageDlgX->Set_LastMessage("");
    struct TRestore {
        const std::string& text;
        ~TRestore()
        {
            if (MessageDlgX->PeekLastMessage().empty())
                MessageDlgX->Set_LastMessage(text);
        }
    } restore{lastMessage};

    TSpectrum s;
    s.FileName = FileName;
    TReadResult read = TReadResult::Failed;
    double treal = Setup.TReal, tlive = Setup.TLive, rise = Setup.PulseRiseTime;
    bool pur = Setup.PUROn;
    // Readers that change the setup work on a copy that replaces the
    // document's setup only after a successful read.
    TSetup work;
    work.SetEqual(Setup);
    TElement projectile;
    bool setupChanged = false, projectileChanged = false, timesRead = false;

    switch (Format) {
    case SpectrumFormatORV: read = ReadORVFile(s); break;
    case SpectrumFormatASCII: read = ReadASCIIFile(s); break;
    case SpectrumFormatCAM:
        read = Camio::ReadCAMFile(s, treal, tlive, rise, pur);
        timesRead = true;
        break;
    case SpectrumFormatISI: read = ReadISIFile(s); break;
    case SpectrumFormatRUMP: {
        TSetup fresh;
        work.SetEqual(fresh);
        read = Rumpio::ReadRUMP_RBSFile(projectile, work, s);
        setupChanged = projectileChanged = true;
        break;
    }
    case SpectrumFormatUser: read = ReadUserFile(s); break;
    case SpectrumFormatMCERD:
        read = ReadMCERDFile(s, work);
        setupChanged = true;
        break;
    case SpectrumFormatSwallow: read = ReadSwallowFile(s); break;
    case SpectrumFormatEnergy:
        read = ReadEnergyFile(s, work);
        setupChanged = true;
        break;
    case SpectrumFormatIDF:
        if (!IDFReader()) {
            ReadFailed(FileName, "The reader of IBA data format files is not installed.");
            return TReadResult::Failed;
        }
        read = IDFReader()(s, work);
        setupChanged = true;
        break;
    case SpectrumFormatAVA:
        read = Uava::ReadAVAFile(s, treal, tlive, rise, pur);
        timesRead = true;
        break;
    case SpectrumFormatMPA:
        read = ReadMPAFile(s, work);
        setupChanged = true;
        break;
    case SpectrumFormatASCIIOneColumn: read = ReadASCIIFileOneColumn(s); break;
    case SpectrumFormatIAEA:
        read = ReadIAEAFile(s, treal, tlive);
        timesRead = true;
        break;
    default: break;
    }
    if (read == TReadResult::Cancelled)
        return TReadResult::Cancelled;
    if (read != TReadResult::Ok) {
        // A reader that reported its failure has said why; one that failed
        // quietly left its reason, or at least the file is not of the kind.
        if (MessageDlgX->PeekLastMessage().empty())
            ReadFailed(FileName, !FailureReason().empty() ? FailureReason()
                                                          : std::string("The file is not a valid ") +
                                                                FormatNames[static_cast<size_t>(Format)] + " file.");
        return TReadResult::Failed;
    }
    // A file that holds not a single channel beyond channel 0 is no spectrum.
    if (s.HighChannel <= 0) {
        ReadFailed(FileName, std::all_of(s.Data.begin(), s.Data.end(), [](double v) { return v == 0; })
                                 ? "The file holds no spectrum data."
                                 : "The file holds channel 0 alone, which is no spectrum.");
        return TReadResult::Failed;
    }
    // Acquisition times the file gave: a calculation with a negative one is
    // refused, so the file is refused now, naming it.
    if (timesRead) {
        const bool withRise = Format == SpectrumFormatCAM || Format == SpectrumFormatAVA;
        const std::pair<const char*, double> times[] = {
            {"real time", treal}, {"live time", tlive}, {"pulse rise time", withRise ? rise : 0.0}};
        for (const auto& [field, value] : times)
            if (!(value >= 0 && std::isfinite(value))) {
                ReadFailed(FileName, std::string("The file gives the ") + field + " " + Modelcheck::ValueText(value) +
                                         " s; an acquisition time is a finite number of at least 0 s.");
                return TReadResult::Failed;
            }
    }
    // A setup the file gave is held to the limits of every other entry.
    if (setupChanged) {
        if (const std::string invalid = Modelcheck::FirstInvalidSetupValue(work, Modelcheck::TLimits::File);
            !invalid.empty()) {
            ReadFailed(FileName, invalid);
            return TReadResult::Failed;
        }
    }
    if (const std::string remark = LeaveOutUnusableCounts(s); !remark.empty())
        PendingRemarks().push_back(remark);
    if (const std::string remarks = TakeReadRemarks(); !remarks.empty())
        MessageDlgX->ShowWarning("Spectrum read with remarks",
                                 "While reading " + FileName + ":" + ImportCRLF + remarks);
    if (setupChanged)
        Setup.SetEqual(work);
    if (timesRead) {
        Setup.TReal = treal;
        Setup.TLive = tlive;
        if (Format == SpectrumFormatCAM || Format == SpectrumFormatAVA) {
            Setup.PulseRiseTime = rise;
            Setup.PUROn = pur;
        }
    }
    // A file without an accelerator record keeps the document's projectile.
    if (projectileChanged && projectile.Z >= 0)
        Projectile.SetEqual(projectile);
    // Only real acquisition times switch the correction on: with a zero time
    // a real and live time typed later would scale every calculated spectrum.
    const bool carriesTimes = Format == SpectrumFormatCAM || Format == SpectrumFormatIDF ||
                              Format == SpectrumFormatAVA || Format == SpectrumFormatMPA ||
                              Format == SpectrumFormatIAEA;
    if (carriesTimes && Setup.TReal > 0 && Setup.TLive > 0)
        Setup.CalculateLiveTimeCorrection = true;
    Spectrum.SetEqual(s);
    return TReadResult::Ok;
}

} // namespace Dataio
