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

// Data files a document names (spectrum data files, a layer's roughness
// distribution) hold at most a few thousand lines; anything much larger is
// refused before it is read.
constexpr unsigned long long MaxNamedDataFileSize = 64ull * 1024 * 1024;
// Empty when FileName is a regular file of at most MaxNamedDataFileSize
// bytes; otherwise the reason for the user ("File x is not a regular file.",
// "File x is larger than 64 MB.", "File x could not be found.").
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
