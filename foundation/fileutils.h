#pragma once
// File helpers shared by the readers and writers.
//
// Number files: a numeric line holds only number characters (digits, '+',
// '-', '.', 'E', 'e') and separators (blank, TAB), and every blank- or
// TAB-separated token is a number ("-----", "e" or "1.2.3 4" are not).
// The ASCII readers skip the header (the lines before the first numeric
// line), then read numeric lines up to the first non-numeric one.

#include <string>
#include <vector>

class TTextReader;

namespace Fileutils {

// Copies a file, replacing an existing destination through SaveFileReplacing;
// true on success, else the reason in LastSaveError().
bool CopyFile(const std::string& Source, const std::string& Dest);

// The numeric-line test (see above); with NeedSeparator the line must also
// hold a blank or TAB.
bool IsNumericLine(const std::string& Line, bool NeedSeparator);

// Counts the header lines and the numeric lines that follow them; both 0
// when the file cannot be opened (nothing reported).
void AnalyseASCIIFileXY(const std::string& FileName, int& NumHeaderLines, int& NumDataLines, bool NeedSeparator);

// Two-column reader: X[i], Y[i] from the first two numbers of each data
// line, i from 0; N the number of points read. The capacity is the smaller
// of the two vector sizes (the caller sizes them, e.g. 8193); more data
// lines give the warning "File contains too many data points" and are
// ignored (result still true). Errors (result false, N points kept):
//   missing file  -> "Unable to read file" / "File <name> could not be found."
//   a data line without two numbers -> "Unable to read file" /
//                    "Unable to read file <name>.\r\nThe file is corrupt."
bool ReadASCIIFileXY(const std::string& FileName, std::vector<double>& X, std::vector<double>& Y, int& N);
// One-column reader: the first number of each data line; as above.
bool ReadASCIIFileY(const std::string& FileName, std::vector<double>& Y, int& N);

// A number-column file read whole for the spectrum imports and the roughness
// distributions, where a point lost without a word changes a result. The
// header is found as above (the lines before the first numeric line, which
// must hold a separator when MinNumbers > 1; "nan" and "inf" count as numbers
// here); from there on every line up to
// the last one that holds numbers is read:
//   - a blank line is passed over;
//   - a comment (its first character other than a blank is '#', '%', ';',
//     '!' or '*') is skipped and its number kept in CommentLines;
//   - a line of numbers is a point; its numbers may be "nan", "inf" or beyond
//     the range of a double (read as an infinity): the caller decides;
//   - a line of fewer than MinNumbers numbers, or any other text, refuses
//     the file: Problem names the line ("Line 12 \"abc\" is neither
//     numbers nor a comment.").
// Text after the last line of numbers (a closing line) is not read. A file
// that cannot be read gives the reason of ReadRegularFile in Problem. Lines
// are counted from 1.
struct TNumberLine {
    int Line = 0;
    std::vector<double> Values;
};
struct TNumberLines {
    std::vector<TNumberLine> Points;
    std::vector<int> CommentLines;
    std::string Problem;
    // The text of line Line (from 1) as a message quotes it: at most 40 characters.
    std::string Quote(int Line) const;
    std::vector<std::string> Text;
};
TNumberLines ReadNumberLines(const std::string& FileName, int MinNumbers, unsigned long long MaxSize);

// A table the calculation interpolates (a stopping table, a detector
// sensitivity), read whole: a line that would cut the table short or change
// it refuses the file instead, so that the calculation never runs with part
// of a table. The data begin after HeaderLines lines, or, with HeaderLines
// -1, at the first numeric line (see above), where a line before it that
// begins like a number ("1,5 0.3", "nan 0.2") refuses the file. From there
// on each line is blank, a comment (as for ReadNumberLines) or a point of at
// least Columns numbers, of which the first Columns are used: each finite
// and not negative. The first column is the energy: it rises from point to
// point, or, with Sorted, the points are sorted by it and no energy may
// repeat. Text after the last point that does not begin like a number (a
// closing line) is not read. MinPoints to MaxPoints points. With
// RangeColumn above 0 the values of that column lie within MinValue to
// MaxValue, the limits of what the table can hold (a stopping, a factor).
// Problem names the file and the line:
//   "File <name>: line 7 \"1,5 0.3\" is neither numbers nor a comment."
//   "File <name>: line 7 \"100 -0.3\" gives a negative value."
//   "File <name>: line 7 \"nan 0.3\" gives a value that is not a finite number."
//   "File <name>: line 7 \"90 0.3\" gives an energy not above the one of line 6."
//   "File <name>: line 7 \"90 0.3\" repeats the energy of line 3."
//   "File <name>: line 7 \"90 0\" gives a stopping of 0, outside 1e-09 to 1000 keV per 1e15 atoms/cm²."
//   "File <name> holds 1200 points; at most 1000 are read."
// or gives the reason of ReadRegularFile why the file cannot be read.
struct TNumberTableRules {
    int Columns = 2;
    int HeaderLines = -1;
    int MinPoints = 1;
    int MaxPoints = 1000;
    bool Sorted = false;
    int RangeColumn = 0;
    double MinValue = 0;
    double MaxValue = 0;
    const char* ValueName = "a value"; // "a stopping"
    const char* ValueUnit = "";        // " keV per 1e15 atoms/cm²", with its leading blank
};
struct TNumberTable {
    // Columns[c][i]: column c of point i, in the order of rising energy.
    std::vector<std::vector<double>> Columns;
    std::string Problem;
};
TNumberTable ReadNumberTable(const std::string& FileName, const TNumberTableRules& Rules);

// Reading whole files. Only regular files are ever read: a device may never
// end (/dev/zero), a named pipe without a writer holds an open until somebody
// writes to it, a folder has no content. The file is opened without waiting
// (O_NONBLOCK) and checked on the open descriptor, so that a name changed
// between a check and the open cannot slip a pipe in either.
//
// The reasons given to the user (the second line of "Unable to read file"):
//   "File <name> could not be found."
//   "File <name> is not a regular file."
//   "File <name> is larger than <n> MB."
//   "File <name> could not be read: <the system's reason>."
constexpr unsigned long long NoFileSizeLimit = ~0ull;
// Data files a document names (spectrum data files, a layer's roughness
// distribution) hold at most a few thousand lines; anything much larger is
// refused before it is read.
constexpr unsigned long long MaxNamedDataFileSize = 64ull * 1024 * 1024;
// Documents, the partial files (layer, target, setup, calculation) and
// measured spectra of every import format: 8193 channels a spectrum, even
// with hundreds of element and isotope spectra, stay far below this.
constexpr unsigned long long MaxDataFileSize = 256ull * 1024 * 1024;

// Reads the whole of FileName into Content; empty on success, else the reason
// (see above) and Content empty. A file that grows beyond MaxSize while it is
// read is refused as well.
std::string ReadRegularFile(const std::string& FileName, std::string& Content,
                            unsigned long long MaxSize = NoFileSizeLimit);
// Empty when FileName is a regular file of at most MaxSize bytes (links
// followed); otherwise the reason. Nothing is opened.
std::string RegularFileProblem(const std::string& FileName, unsigned long long MaxSize = NoFileSizeLimit);
// Opens Reader on the whole of FileName read as above; empty on success,
// else the reason.
std::string OpenTextFile(TTextReader& Reader, const std::string& FileName,
                         unsigned long long MaxSize = NoFileSizeLimit);
// True when Problem (a reason from the functions above) says that
// FileName could not be found: readers keep their own words for that case.
bool IsFileMissing(const std::string& FileName, const std::string& Problem);
// RegularFileProblem(FileName, MaxNamedDataFileSize).
std::string NamedDataFileProblem(const std::string& FileName);

// The user's temporary folder with a trailing '/'.
std::string CreateTempPath();
// Creates a new empty file with a unique name in the temporary folder and
// returns its full name; throws std::system_error when that fails.
std::string CreateTempFileName();

// A new empty temporary file (CreateTempFileName) that is removed when the
// object goes; Name() is empty when none could be made.
class TTempFile {
public:
    TTempFile();
    ~TTempFile();
    TTempFile(const TTempFile&) = delete;
    TTempFile& operator=(const TTempFile&) = delete;
    const std::string& Name() const { return name_; }

private:
    std::string name_;
};

// Copies a text file putting CR before every LF that has none; false when
// either file cannot be opened.
bool Unix2DOS(const std::string& Source, const std::string& Dest);

// Makes FileName end in "." + Ext (compared without regard to case):
// "a." and "a" become "a.xsetup", "a.txt" becomes "a.txt.xsetup", "a.XSETUP"
// stays.
std::string IncludeFileExtension(const std::string& FileName, const std::string& Ext);
// The backup copy of a document, beside it and of its kind:
// "/d/doc.xtvd" -> "/d/doc.bak.xtvd", "run.xml" -> "run.bak.xml", "notes" -> "notes.bak".
std::string BackupFileName(const std::string& FileName);
// The extension of a file name from its last point ("" when none, "." for "a.").
std::string ExtractFileExt(const std::string& FileName);

// Number of files "*." + Ext (case ignored) in Dir and all folders below; 0
// on any failure.
int NumberOfFilesX(const std::string& Dir, const std::string& Ext);

} // namespace Fileutils
