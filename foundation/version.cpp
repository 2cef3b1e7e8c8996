/*
 * Supplies the program's version strings and legal notice from build-time macros and fixed texts,
 * not from the named file. GetFileInfo checks only the key range and, for a non-empty name, that
 * the file exists. Field cuts the dotted file version into parts, which the Major, Minor, Release
 * and Build helpers wrap. DisplayVersion and ProgramVersion build on those parts, and
 * SplitCopyright breaks the notice into two lines for display.
 */
#include "foundation/version.h"

#include <QFileInfo>
#include <QString>

// Two levels are needed so the macro argument is expanded before it is stringised; with one level,
// TARVEX_STR(TARVEX_VERSION_MAJOR) would give the macro's name instead of its value.
#define TARVEX_STR2(x) #x
#define TARVEX_STR(x) TARVEX_STR2(x)

std::string TarvexVersion() { return TARVEX_VERSION_STRING; }

namespace Progver {

namespace {

const char* const kFileVersion =
    TARVEX_STR(TARVEX_VERSION_MAJOR) "." TARVEX_STR(TARVEX_VERSION_MINOR) "." TARVEX_STR(TARVEX_VERSION_PATCH) ".0";

std::string Field(const std::string& text, int index)
{
    // index 0..3; see the header for when a part is empty.
    const auto p1 = text.find('.');
    if (p1 == std::string::npos)
        return {};
    if (index == 0)
        return text.substr(0, p1);
    const auto p2 = text.find('.', p1 + 1);
    if (p2 == std::string::npos)
        return {};
    if (index == 1)
        return text.substr(p1 + 1, p2 - p1 - 1);
    const auto p3 = text.find('.', p2 + 1);
    if (p3 == std::string::npos)
        return {};
    if (index == 2)
        return text.substr(p2 + 1, p3 - p2 - 1);
    return text.substr(p3 + 1);
}

} // namespace

std::string GetFileInfo(const std::string& FileName, int Key)
{
    // Keys outside 1..10 answer empty before any file is looked at.
    if (Key < 1 || Key > 10)
        return {};
    // A named file only has to exist; its contents are never read, so any existing file gets this
    // program's strings.
    if (!FileName.empty() && !QFileInfo(QString::fromStdString(FileName)).isFile())
        return {};
    switch (Key) {
    case viCompanyName: return "Orlavik";
    case viFileDescription: return "Tarvex ion-beam analysis simulation";
    case viFileVersion: return kFileVersion;
    case viInternalName: return "TARVEX";
    case viLegalCopyright: return "Copyright \xC2\xA9 Orlavik";
    case viLegalTradeMarks: return {};
    case viOriginalFilename: return "tarvex";
    case viProductName: return "TARVEX";
    case viProductVersion: return kFileVersion;
    case viComments: return {};
    }
    // Every key in 1..10 has its own case, so this is reached only through the switch falling out.
    return {};
}

std::string MajorVersion(const std::string& VersionText) { return Field(VersionText, 0); }
std::string MinorVersion(const std::string& VersionText) { return Field(VersionText, 1); }
std::string ReleaseVersion(const std::string& VersionText) { return Field(VersionText, 2); }
std::string BuildVersion(const std::string& VersionText) { return Field(VersionText, 3); }

std::string DisplayVersion(const std::string& VersionText)
{
    std::string minor = MinorVersion(VersionText);
    if (minor == "0")
        minor += ReleaseVersion(VersionText);
    return MajorVersion(VersionText) + "." + minor;
}

void ProgramVersionEx(const std::string& FileName, std::string& Major, std::string& Minor, std::string& Release,
                      std::string& Build)
{
    // A single lookup serves all four parts; a missing file leaves v empty and so empties every
    // part.
    const std::string v = GetFileInfo(FileName, viFileVersion);
    Major = MajorVersion(v);
    Minor = MinorVersion(v);
    Release = ReleaseVersion(v);
    Build = BuildVersion(v);
}

std::string ProgramVersion(const std::string& FileName) { return DisplayVersion(GetFileInfo(FileName, viFileVersion)); }
std::string ProgramVersion() { return ProgramVersion(std::string()); }

std::string CopyRightString(const std::string& FileName) { return GetFileInfo(FileName, viLegalCopyright); }

void SplitCopyright(const std::string& Text, std::string& Line1, std::string& Line2)
{
    static const std::string word = "f\xC3\xBCr"; // "für" in UTF-8
    const auto p = Text.find(word);
    // Without the word, Line2 is cleared so that nothing the caller passed in stays in it.
    if (p == std::string::npos) {
        Line1 = Text;
        Line2.clear();
        return;
    }
    // end starts just past the word, and one more character is taken when text follows. For "A für
    // B" the word starts at byte 2 and is 4 bytes long, so end is 6; the space moves it to 7.
    // Line1 is then "A für " and Line2 is "B".
    std::size_t end = p + word.size();
    if (end < Text.size()) {
        // One character after the word (a whole UTF-8 sequence).
        ++end;
        // Bytes of the form 10xxxxxx continue a UTF-8 sequence, so a multi-byte character after
        // the word is never cut in half.
        while (end < Text.size() && (static_cast<unsigned char>(Text[end]) & 0xC0) == 0x80)
            ++end;
    }
    Line1 = Text.substr(0, end);
    Line2 = Text.substr(end);
}

void CopyrightStringEx(const std::string& FileName, std::string& Line1, std::string& Line2)
{
    SplitCopyright(CopyRightString(FileName), Line1, Line2);
}

} // namespace Progver
