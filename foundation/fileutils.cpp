/*
 * Reads whole files only after checking that they are regular and within a size limit, then parses
 * them into number columns, checked line lists or validated tables, with helpers for temporary
 * files, line endings and file names. ReadRegularFile is the one path to file contents:
 * OpenTextFile hands its buffer to a TTextReader, and ReadColumns, ReadNumberLines and
 * ReadNumberTable read lines from that reader. Failures come back as user-facing sentences built
 * by the *Text helpers, so IsFileMissing can spot the not-found case by comparing text. The line
 * tests (IsNumericLine, NumberFileValues, NumberFileComment, NumberFileBlank) decide where data
 * begin and end in all three readers.
 */
#include "foundation/fileutils.h"

#include "foundation/globals.h"
#include "foundation/stringutils.h"
#include "foundation/textio.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace Fileutils {

namespace {

std::string SystemReason(int err)
{
    // strerrordesc_np gives the system's description or null for an unknown code, in which case
    // the bare number is reported.
    const char* text = strerrordesc_np(err);
    return text ? std::string(text) : "Error " + std::to_string(err);
}

std::string NotFoundText(const std::string& name) { return "File " + name + " could not be found."; }
std::string NotRegularText(const std::string& name) { return "File " + name + " is not a regular file."; }
std::string TooLargeText(const std::string& name, unsigned long long maxSize)
{
    // A limit of whole mebibytes reads as MB: MaxNamedDataFileSize (67108864) gives "64 MB."; any
    // other limit is given in bytes.
    constexpr unsigned long long MB = 1024 * 1024;
    return "File " + name + " is larger than " +
           (maxSize % MB == 0 ? std::to_string(maxSize / MB) + " MB." : std::to_string(maxSize) + " bytes.");
}
std::string UnreadableText(const std::string& name, int err)
{
    return "File " + name + " could not be read: " + SystemReason(err) + ".";
}

// The reason for a failed stat() or open() of a file to be read.
std::string OpenFailureText(const std::string& name, int err)
{
    // A loop of symbolic links is there but leads nowhere: its own reason.
    return err == ENOENT || err == ENOTDIR || err == ENAMETOOLONG ? NotFoundText(name) : UnreadableText(name, err);
}

void ReportError(const std::string& title, const std::string& text)
{
    // With MessageDlgX null nothing is shown, and the readers still return their result.
    if (MessageDlgX)
        MessageDlgX->ShowError(title, text);
}

void ReportWarning(const std::string& title, const std::string& text)
{
    if (MessageDlgX)
        MessageDlgX->ShowWarning(title, text);
}

// Reads `columns` numbers of each data line into the first `columns` vectors.
bool ReadColumns(const std::string& FileName, std::vector<double>* X, std::vector<double>* Y, int& N)
{
    // A null X selects the one-column form: values go to Y only, and a data line needs one number
    // instead of two.
    const bool twoColumns = X != nullptr;
    N = 0;
    // Refused before the file is looked at line by line: these tables hold at
    // most a few thousand points, and a huge file would hold the program for
    // minutes only to have its points above the capacity ignored.
    if (const std::string problem = RegularFileProblem(FileName, MaxDataFileSize); !problem.empty()) {
        ReportError("Unable to read file", problem);
        return false;
    }
    // The file is scanned once here to count header and data lines, then read again through
    // OpenTextFile; both passes use IsNumericLine with the same separator rule, so the header
    // counts agree.
    int header = 0, data = 0;
    AnalyseASCIIFileXY(FileName, header, data, twoColumns);

    TTextReader reader;
    if (const std::string problem = OpenTextFile(reader, FileName, MaxDataFileSize); !problem.empty()) {
        // "File <name> could not be found." or why else it cannot be read.
        ReportError("Unable to read file", problem);
        return false;
    }
    for (int i = 0; i < header; ++i)
        reader.Readln();

    // Example: X of 8193 and Y of 8000 give a capacity of 8000, so at most 8000 lines are read.
    const std::size_t capacity = twoColumns ? std::min(X->size(), Y->size()) : Y->size();
    const int toRead = std::min<long long>(data, static_cast<long long>(capacity));
    for (int i = 0; i < toRead; ++i) {
        double v1, v2, v3, v4, v5;
        int n = 0;
        // StrToVal reads up to five numbers and reports their count in n; only the first one or
        // two are kept.
        Stringutils::StrToVal(reader.ReadLine(), v1, v2, v3, v4, v5, n);
        // On a corrupt line N keeps the points read so far, which the caller gets along with
        // false.
        if (n < (twoColumns ? 2 : 1)) {
            ReportError("Unable to read file", "Unable to read file " + FileName + ".\r\nThe file is corrupt.");
            return false;
        }
        if (twoColumns) {
            (*X)[std::size_t(i)] = v1;
            (*Y)[std::size_t(i)] = v2;
        } else {
            (*Y)[std::size_t(i)] = v1;
        }
        ++N;
    }
    // Excess lines only bring a warning: the result stays true, with N equal to capacity.
    if (static_cast<std::size_t>(data) > capacity) {
        ReportWarning("File contains too many data points",
                      "File " + FileName + " contains too many data points.\r\nPoints > " +
                          std::to_string(static_cast<long long>(capacity) - 1) + " are ignored.");
    }
    return true;
}

} // namespace

bool CopyFile(const std::string& Source, const std::string& Dest)
{
    std::string content;
    if (std::string problem = ReadRegularFile(Source, content); !problem.empty()) {
        // The reason without its closing point: the save failure text adds one.
        problem.pop_back();
        // A failed read is reported through the same save error as a failed write, so callers look
        // in one place.
        SetLastSaveError(problem);
        return false;
    }
    return SaveFileReplacing(Dest, content);
}

bool IsNumericLine(const std::string& Line, bool NeedSeparator)
{
    // An empty line is never numeric, so it ends a data block in AnalyseASCIIFileXY.
    if (Line.empty())
        return false;
    bool hasSeparator = false;
    // This first pass cheaply rejects any character outside numbers and separators; "1.2.3 4"
    // passes it and fails only in the token parse below.
    for (char c : Line) {
        if (c == ' ' || c == '\t')
            hasSeparator = true;
        else if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e'))
            return false;
    }
    if (NeedSeparator && !hasSeparator)
        return false;
    // Every token must be a number.
    std::size_t i = 0, tokens = 0;
    while (i < Line.size()) {
        while (i < Line.size() && (Line[i] == ' ' || Line[i] == '\t'))
            ++i;
        const std::size_t start = i;
        while (i < Line.size() && Line[i] != ' ' && Line[i] != '\t')
            ++i;
        if (i > start) {
            double v = 0;
            if (!TryStrToFloat(std::string_view(Line).substr(start, i - start), v))
                return false;
            ++tokens;
        }
    }
    // A line of only blanks and tabs passes both passes but holds no token, so it is not numeric.
    return tokens > 0;
}

namespace {

bool NumberFileComment(std::string_view Line)
{
    const std::size_t p = Line.find_first_not_of(" \t");
    // Only the first non-blank character decides: "  # x" is a comment, "1 # x" is not.
    return p != std::string_view::npos && std::string_view("#%;!*").find(Line[p]) != std::string_view::npos;
}

// A carriage return counts as blank, so the empty line of a CRLF file is blank too.
bool NumberFileBlank(std::string_view Line) { return Line.find_first_not_of(" \t\r") == std::string_view::npos; }

// The numbers of a line split at blanks and tabs; false when a token is no
// number (nan and inf are numbers here, 1e400 reads as an infinity).
bool NumberFileValues(std::string_view Line, std::vector<double>& Values)
{
    Values.clear();
    std::size_t i = 0;
    while (i < Line.size()) {
        // Unlike IsNumericLine, '\r' separates tokens here, so the trailing CR of a DOS line does
        // not spoil the last number.
        while (i < Line.size() && (Line[i] == ' ' || Line[i] == '\t' || Line[i] == '\r'))
            ++i;
        const std::size_t start = i;
        while (i < Line.size() && Line[i] != ' ' && Line[i] != '\t' && Line[i] != '\r')
            ++i;
        if (i == start)
            break;
        const std::string_view token = Line.substr(start, i - start);
        double v = 0;
        if (!TryStrToFloat(token, v)) {
            // Beyond the range of a double: an infinity of its sign.
            std::string_view body = token;
            const bool negative = !body.empty() && body[0] == '-';
            // from_chars takes no leading '+', so the sign is stripped for the retry and restored
            // in the result.
            if (!body.empty() && (body[0] == '+' || body[0] == '-'))
                body.remove_prefix(1);
            double w = 0;
            const auto res = std::from_chars(body.data(), body.data() + body.size(), w);
            // Only a token parsed over its whole length and merely out of range becomes an
            // infinity: "1e400" gives +infinity, "-1e400" gives -infinity.
            if (res.ec != std::errc::result_out_of_range || res.ptr != body.data() + body.size())
                return false;
            v = negative ? -HUGE_VAL : HUGE_VAL;
        }
        Values.push_back(v);
    }
    return true;
}

} // namespace

std::string TNumberLines::Quote(int Line) const
{
    // Lines count from 1; a number outside the text gives an empty quoted string instead of an
    // index error.
    if (Line < 1 || std::size_t(Line) > Text.size())
        return "\"\"";
    std::string t = Stringutils::Trim(Text[std::size_t(Line - 1)]);
    // Example: a line of 60 characters is quoted as its first 40 followed by "...".
    if (t.size() > 40)
        t = t.substr(0, 40) + "...";
    return "\"" + t + "\"";
}

TNumberLines ReadNumberLines(const std::string& FileName, int MinNumbers, unsigned long long MaxSize)
{
    TNumberLines r;
    TTextReader reader;
    if (r.Problem = OpenTextFile(reader, FileName, MaxSize); !r.Problem.empty())
        return r;
    // Every line is kept in Text so that Quote can cite any line in a later message.
    while (!reader.Eof())
        r.Text.push_back(reader.ReadLine());
    const bool needSeparator = MinNumbers > 1;
    // The data begin at the first line of numbers, "nan" and "inf" among them
    // (a count a writer marks as none is data, not header).
    std::vector<double> values;
    // The data start at a line that passes the strict numeric test or parses into enough numbers,
    // so "nan 0.2" starts the data though its letters fail IsNumericLine.
    auto firstDataLine = [&](const std::string& line) {
        return IsNumericLine(line, needSeparator) ||
               (NumberFileValues(line, values) && values.size() >= (needSeparator ? 2u : 1u));
    };
    std::size_t first = 0;
    while (first < r.Text.size() && !firstDataLine(r.Text[first]))
        ++first;
    // The last line holding numbers ends the data.
    std::size_t last = r.Text.size();
    // Scanning back from the end finds the last line of numbers; lines after it are never parsed.
    for (std::size_t i = r.Text.size(); i > first; --i)
        if (!NumberFileBlank(r.Text[i - 1]) && !NumberFileComment(r.Text[i - 1]) &&
            NumberFileValues(r.Text[i - 1], values) && !values.empty()) {
            last = i - 1;
            break;
        }
    // With no data line, Points and Problem stay empty: a file without points, not a refusal.
    if (first >= r.Text.size() || last >= r.Text.size())
        return r;
    for (std::size_t i = first; i <= last; ++i) {
        const std::string& line = r.Text[i];
        const int number = int(i) + 1;
        if (NumberFileBlank(line))
            continue;
        if (NumberFileComment(line)) {
            r.CommentLines.push_back(number);
            continue;
        }
        // Every refusal clears Points, so a refused file never hands back part of its data.
        if (!NumberFileValues(line, values)) {
            r.Problem = "Line " + std::to_string(number) + " " + r.Quote(number) + " is neither numbers nor a comment.";
            r.Points.clear();
            return r;
        }
        if (int(values.size()) < MinNumbers) {
            r.Problem = "Line " + std::to_string(number) + " " + r.Quote(number) + " holds " +
                        std::to_string(values.size()) + " number" + (values.size() == 1 ? "" : "s") + "; " +
                        std::to_string(MinNumbers) + " are needed.";
            r.Points.clear();
            return r;
        }
        // Each point keeps its line number for the caller's later messages.
        r.Points.push_back({number, values});
    }
    return r;
}

namespace {

// A line outside the data of a table that a reader would take for a point
// written wrongly, not for a header or closing text.
bool BeginsLikeNumber(std::string_view Line)
{
    const std::size_t p = Line.find_first_not_of(" \t");
    if (p == std::string_view::npos)
        return false;
    // A leading digit, sign or point is enough: "1,5 0.3" begins like a number though it fails to
    // parse.
    if (std::string_view("0123456789+-.").find(Line[p]) != std::string_view::npos)
        return true;
    std::size_t e = Line.find_first_of(" \t\r", p);
    if (e == std::string_view::npos)
        e = Line.size();
    // Otherwise the first token is tried whole, which catches a line such as "nan 0.2".
    double v = 0;
    return TryStrToFloat(Line.substr(p, e - p), v);
}

// A value as a refusal quotes it: the shortest text that reads back to it.
std::string NumberText(double v)
{
    // to_chars without a format gives the shortest text that reads back to v; 32 characters hold
    // any double.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    return std::string(text, end);
}

} // namespace

TNumberTable ReadNumberTable(const std::string& FileName, const TNumberTableRules& Rules)
{
    TNumberTable r;
    const std::string file = "File " + FileName;
    // Used only for its Text and Quote, so messages quote lines the way ReadNumberLines does.
    TNumberLines text; // for its quotes
    TTextReader reader;
    if (r.Problem = OpenTextFile(reader, FileName, MaxDataFileSize); !r.Problem.empty())
        return r;
    while (!reader.Eof())
        text.Text.push_back(reader.ReadLine());
    const std::vector<std::string>& lines = text.Text;
    auto lineText = [&](std::size_t i) {
        return file + ": line " + std::to_string(i + 1) + " " + text.Quote(int(i) + 1);
    };
    // Each refusal clears Columns and returns a copy of r, so no partial table leaves with a
    // Problem.
    auto refuse = [&](std::string problem) {
        r.Columns.clear();
        r.Problem = std::move(problem);
        return r;
    };
    std::size_t first = 0;
    if (Rules.HeaderLines >= 0) {
        // A fixed header count is clamped to the file length; with more header lines than lines
        // there are no points and MinPoints decides.
        first = std::min(lines.size(), std::size_t(Rules.HeaderLines));
    } else {
        while (first < lines.size() && !IsNumericLine(lines[first], Rules.Columns > 1))
            ++first;
        // A skipped header line that begins like a number is taken for a mistyped point, so "1,5
        // 0.3" before "1.5 0.3" refuses the file instead of being dropped.
        for (std::size_t i = 0; i < first; ++i)
            if (!NumberFileComment(lines[i]) && BeginsLikeNumber(lines[i]))
                return refuse(lineText(i) + " is neither numbers nor a comment.");
    }
    // The last line holding numbers ends the data.
    std::vector<double> values;
    // end is one past the last line of numbers; left at first it means no points.
    std::size_t end = first;
    for (std::size_t i = lines.size(); i > first; --i)
        if (!NumberFileBlank(lines[i - 1]) && !NumberFileComment(lines[i - 1]) &&
            NumberFileValues(lines[i - 1], values) && !values.empty()) {
            end = i;
            break;
        }
    // Text after the data may be a closing line, but one that begins like a number would be a
    // point lost without a word, so it refuses.
    for (std::size_t i = end; i < lines.size(); ++i)
        if (!NumberFileComment(lines[i]) && BeginsLikeNumber(lines[i]))
            return refuse(lineText(i) + " is neither numbers nor a comment.");

    // A Columns below 1 counts as 1.
    const std::size_t columns = std::size_t(std::max(1, Rules.Columns));
    std::vector<std::vector<double>> points;
    std::vector<std::size_t> lineOf;
    for (std::size_t i = first; i < end; ++i) {
        const std::string& line = lines[i];
        if (NumberFileBlank(line) || NumberFileComment(line))
            continue;
        if (!NumberFileValues(line, values))
            return refuse(lineText(i) + " is neither numbers nor a comment.");
        if (values.size() < columns)
            return refuse(lineText(i) + " holds " + std::to_string(values.size()) + " number" +
                          (values.size() == 1 ? "" : "s") + "; " + std::to_string(columns) + " are needed.");
        // Numbers beyond Columns are dropped before the checks, so only values in use are checked.
        values.resize(columns);
        for (double v : values) {
            if (!std::isfinite(v))
                return refuse(lineText(i) + " gives a value that is not a finite number.");
            if (v < 0)
                return refuse(lineText(i) + " gives a negative value.");
        }
        // Column 0, the energy, is never range-checked, and a RangeColumn not below columns turns
        // the check off.
        if (Rules.RangeColumn > 0 && std::size_t(Rules.RangeColumn) < columns) {
            const double v = values[std::size_t(Rules.RangeColumn)];
            // Both limits are inclusive.
            if (!(v >= Rules.MinValue && v <= Rules.MaxValue))
                return refuse(lineText(i) + " gives " + Rules.ValueName + " of " + NumberText(v) + ", outside " +
                              NumberText(Rules.MinValue) + " to " + NumberText(Rules.MaxValue) + Rules.ValueUnit + ".");
        }
        // Without Sorted the energies must rise strictly: an equal energy refuses as well, naming
        // the previous point's line.
        if (!Rules.Sorted && !points.empty() && !(values[0] > points.back()[0]))
            return refuse(lineText(i) + " gives an energy not above the one of line " +
                          std::to_string(lineOf.back() + 1) + ".");
        points.push_back(values);
        lineOf.push_back(i);
    }
    // The counts are checked only after every line has passed, so a file is refused for too many
    // points by its total.
    if (points.size() > std::size_t(Rules.MaxPoints))
        return refuse(file + " holds " + std::to_string(points.size()) + " points; at most " +
                      std::to_string(Rules.MaxPoints) + " are read.");
    // A negative MinPoints counts as 0.
    if (points.size() < std::size_t(std::max(0, Rules.MinPoints)))
        return refuse(file + " holds " + std::to_string(points.size()) + " point" + (points.size() == 1 ? "" : "s") +
                      "; at least " + std::to_string(Rules.MinPoints) + " are needed.");
    // Sorting moves these indices, not the points, so lineOf still maps each point to its line.
    std::vector<std::size_t> order(points.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    if (Rules.Sorted) {
        // stable_sort keeps file order among equal energies, and after sorting a repeated energy
        // sits next to its twin, so one pass over neighbours finds every repeat; the later line in
        // the file is named.
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return points[a][0] < points[b][0]; });
        for (std::size_t k = 1; k < order.size(); ++k)
            if (points[order[k]][0] == points[order[k - 1]][0]) {
                const std::size_t a = std::min(lineOf[order[k]], lineOf[order[k - 1]]);
                const std::size_t b = std::max(lineOf[order[k]], lineOf[order[k - 1]]);
                return refuse(lineText(b) + " repeats the energy of line " + std::to_string(a + 1) + ".");
            }
    }
    // Points are turned into one vector per column in sorted order, Columns[0] holding the
    // energies.
    r.Columns.assign(columns, std::vector<double>(points.size()));
    for (std::size_t k = 0; k < order.size(); ++k)
        for (std::size_t c = 0; c < columns; ++c)
            r.Columns[c][k] = points[order[k]][c];
    return r;
}

void AnalyseASCIIFileXY(const std::string& FileName, int& NumHeaderLines, int& NumDataLines, bool NeedSeparator)
{
    // Both counts are reset first, so a file that cannot be opened leaves 0 and 0.
    NumHeaderLines = 0;
    NumDataLines = 0;
    TTextReader reader;
    // OpenFile is called directly, without ReadRegularFile's checks; ReadColumns checks the file
    // before calling this.
    if (!reader.OpenFile(FileName))
        return;
    bool found = false;
    while (!reader.Eof()) {
        if (IsNumericLine(reader.ReadLine(), NeedSeparator)) {
            found = true;
            break;
        }
        // A file with no numeric line gives NumHeaderLines equal to its line count and no data
        // lines.
        ++NumHeaderLines;
    }
    if (!found)
        return;
    // The line that ended the header is the first data line; counting stops at the first
    // non-numeric line, so a later block is not counted.
    NumDataLines = 1;
    while (!reader.Eof() && IsNumericLine(reader.ReadLine(), NeedSeparator))
        ++NumDataLines;
}

bool ReadASCIIFileXY(const std::string& FileName, std::vector<double>& X, std::vector<double>& Y, int& N)
{
    return ReadColumns(FileName, &X, &Y, N);
}

bool ReadASCIIFileY(const std::string& FileName, std::vector<double>& Y, int& N)
{
    return ReadColumns(FileName, nullptr, &Y, N);
}

std::string RegularFileProblem(const std::string& FileName, unsigned long long MaxSize)
{
    if (FileName.empty())
        return NotFoundText(FileName);
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file passes.
    if (stat(FileName.c_str(), &st) != 0)
        return OpenFailureText(FileName, errno);
    if (!S_ISREG(st.st_mode))
        return NotRegularText(FileName);
    if (static_cast<unsigned long long>(st.st_size) > MaxSize)
        return TooLargeText(FileName, MaxSize);
    return {};
}

std::string OpenTextFile(TTextReader& Reader, const std::string& FileName, unsigned long long MaxSize)
{
    // Closing first means a failed open leaves the reader closed rather than on an earlier file.
    Reader.Close();
    std::string text;
    std::string problem = ReadRegularFile(FileName, text, MaxSize);
    if (problem.empty())
        Reader.OpenBuffer(std::move(text));
    return problem;
}

bool IsFileMissing(const std::string& FileName, const std::string& Problem)
{
    // This relies on every not-found reason being built by NotFoundText from the same name.
    return Problem == NotFoundText(FileName);
}

std::string NamedDataFileProblem(const std::string& FileName)
{
    return RegularFileProblem(FileName, MaxNamedDataFileSize);
}

std::string ReadRegularFile(const std::string& FileName, std::string& Content, unsigned long long MaxSize)
{
    Content.clear();
    // Checked before the open as well: opening some devices does something
    // (a tape rewinds, a terminal becomes the controlling one).
    if (std::string problem = RegularFileProblem(FileName, MaxSize); !problem.empty())
        return problem;
    // O_NONBLOCK keeps the open of a FIFO that appeared after the stat from waiting for a writer,
    // O_NOCTTY keeps a terminal from becoming the controlling one, O_CLOEXEC keeps the descriptor
    // out of child processes.
    const int fd = ::open(FileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return OpenFailureText(FileName, errno);
    // Closer closes the descriptor on every return below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // The checks are repeated on the open descriptor because the name may now lead to another file
    // than the one stat saw.
    if (fstat(fd, &st) != 0)
        return UnreadableText(FileName, errno);
    if (!S_ISREG(st.st_mode))
        return NotRegularText(FileName);
    if (static_cast<unsigned long long>(st.st_size) > MaxSize)
        return TooLargeText(FileName, MaxSize);
    // One read into a buffer of the file's size (logs run to many
    // megabytes); files that tell no size (/proc) are read piecewise.
    std::string text;
    // Example: a 100-byte file gets a 100-byte buffer; the first read fills it, the loop then
    // grows it by 65536 so that the next read can report the end.
    text.resize(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : std::size_t(65536));
    std::size_t used = 0;
    while (true) {
        if (used == text.size()) {
            // Growth stops once the content already passes MaxSize, so a file that grows while it
            // is read is cut off near the limit.
            if (used > MaxSize)
                return TooLargeText(FileName, MaxSize);
            // Each growth adds half the buffer or 64 KiB, whichever is more: 65536, 131072,
            // 196608, 294912 for a file that tells no size.
            text.resize(text.size() + std::max<std::size_t>(65536, text.size() / 2));
        }
        const ssize_t n = ::read(fd, text.data() + used, text.size() - used);
        if (n < 0) {
            // A read interrupted by a signal is retried.
            if (errno == EINTR)
                continue;
            return UnreadableText(FileName, errno);
        }
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    // This catches a file that passed MaxSize but ended before the buffer was full.
    if (used > MaxSize)
        return TooLargeText(FileName, MaxSize);
    text.resize(used);
    Content = std::move(text);
    return {};
}

std::string CreateTempPath()
{
    const char* env = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp.
    std::string dir = (env && *env) ? env : "/tmp";
    if (dir.back() != '/')
        dir.push_back('/');
    return dir;
}

std::string CreateTempFileName()
{
    std::string pattern = CreateTempPath() + "tvxXXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    // mkstemp replaces the six X's in place, so it needs a writable, null-terminated copy; it
    // creates the file exclusively, so the name is new.
    const int fd = mkstemp(buf.data());
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "Unable to create a temporary file");
    ::close(fd);
    return std::string(buf.data());
}

TTempFile::TTempFile()
{
    try {
        name_ = CreateTempFileName();
    } catch (const std::system_error&) {
        // A failed creation is swallowed; an empty Name() tells the caller.
        name_.clear();
    }
}

TTempFile::~TTempFile()
{
    // Only a file this object made is removed.
    if (!name_.empty())
        std::remove(name_.c_str());
}

bool Unix2DOS(const std::string& Source, const std::string& Dest)
{
    std::string text;
    // The source goes through ReadRegularFile, so a source that is not a regular file fails as
    // well.
    if (!ReadRegularFile(Source, text).empty())
        return false;
    std::ofstream out(Dest, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    std::string converted;
    // The reserve allows one added CR per 16 characters; more only costs a reallocation.
    converted.reserve(text.size() + text.size() / 16);
    // previous starts as a blank so that an LF at the very start also gets its CR; an existing
    // "\r\n" is left as it is.
    char previous = ' ';
    for (char c : text) {
        if (c == '\n' && previous != '\r')
            converted.push_back('\r');
        converted.push_back(c);
        previous = c;
    }
    out << converted;
    out.close();
    // close flushes the stream, so checking fail after it also catches write errors.
    return !out.fail();
}

std::string ExtractFileExt(const std::string& FileName)
{
    const std::size_t dot = FileName.find_last_of('.');
    const std::size_t slash = FileName.find_last_of("/\\");
    // A dot before the last separator belongs to a folder: "/d.x/file" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return FileName.substr(dot);
}

std::string BackupFileName(const std::string& FileName)
{
    const std::string ext = ExtractFileExt(FileName);
    // The extension is cut off and put back after ".bak".
    return FileName.substr(0, FileName.size() - ext.size()) + ".bak" + ext;
}

std::string IncludeFileExtension(const std::string& FileName, const std::string& Ext)
{
    std::string result = FileName;
    // "a." has the extension ".", so only Ext is appended, giving "a.xsetup"; the two tests below
    // then leave it as it is.
    if (ExtractFileExt(result) == ".")
        result += Ext;
    if (ExtractFileExt(result).empty())
        result += "." + Ext;
    // A different extension is kept and Ext appended after it.
    if (!Stringutils::SameText(ExtractFileExt(result), "." + Ext))
        result += "." + Ext;
    return result;
}

int NumberOfFilesX(const std::string& Dir, const std::string& Ext)
{
    std::string dir = Dir;
    // Trailing slashes are removed except for a lone "/", so the root stays a folder name.
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    const QString qdir = QString::fromStdString(dir);
    if (dir.empty() || !QFileInfo(qdir).isDir())
        return 0;
    const QString suffix = "." + QString::fromStdString(Ext);
    int count = 0;
    // Subfolders and hidden files are searched; only files are counted, not folders.
    QDirIterator it(qdir, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileName().endsWith(suffix, Qt::CaseInsensitive))
            ++count;
    }
    return count;
}

} // namespace Fileutils
