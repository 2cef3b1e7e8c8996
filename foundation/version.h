#pragma once
// The program's version and legal notice.
//
// The version comes from the build (the CMake project version); every
// executable of the project carries the same strings. The file version has
// four parts "major.minor.release.build"; the display version joins major
// and minor with a point, a minor part of "0" being replaced by "0"
// followed by the release: 1.0.0.0 -> "1.00", 3.4.1.7 -> "3.4". The
// display version names the settings group of this version.

#include <string>

// The build's version as "major.minor.release" (e.g. "1.0.0").
std::string TarvexVersion();

namespace Progver {

// Keys of the version strings (1 to 10).
enum {
    viCompanyName = 1,
    viFileDescription,
    viFileVersion,
    viInternalName,
    viLegalCopyright,
    viLegalTradeMarks,
    viOriginalFilename,
    viProductName,
    viProductVersion,
    viComments
};

// One version string of an executable of this project: empty when the key
// is outside 1..10 or FileName names no existing file. An empty FileName
// means the running program.
std::string GetFileInfo(const std::string& FileName, int Key);

// Parts of a dotted version text "a.b.c.d": major is the text before the
// first point (empty when there is none); minor and release lie between the
// first and second and the second and third point (empty unless both points
// exist); build is the text after the third point.
std::string MajorVersion(const std::string& VersionText);
std::string MinorVersion(const std::string& VersionText);
std::string ReleaseVersion(const std::string& VersionText);
std::string BuildVersion(const std::string& VersionText);

// The display version of a dotted file version text ("3.0.2.45" -> "3.02",
// "" -> ".").
std::string DisplayVersion(const std::string& VersionText);

// The four parts of the file version of an executable (all empty when missing).
void ProgramVersionEx(const std::string& FileName, std::string& Major, std::string& Minor, std::string& Release,
                      std::string& Build);
// The display version of an executable ("." when it has none).
std::string ProgramVersion(const std::string& FileName);
// The display version of the running program.
std::string ProgramVersion();

// The legal notice, and the same split into two lines for the about box:
// when it contains "für", Line1 runs up to and including that word and the
// character after it and Line2 is the rest; otherwise Line1 is the whole
// text and Line2 is empty.
std::string CopyRightString(const std::string& FileName);
void CopyrightStringEx(const std::string& FileName, std::string& Line1, std::string& Line2);
// The split itself, on a given text.
void SplitCopyright(const std::string& Text, std::string& Line1, std::string& Line2);

} // namespace Progver
