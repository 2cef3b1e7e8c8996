/*
 * Builds the catalogue of cross-section data files and reads it back. The catalogue writer walks
 * the shipped data folder and then the user's folder and reads the header of each ".r33" file. It
 * writes a seven-line record for every usable file and collects files whose header reports an
 * error for a list shown at the end. ReadItemInCrSecList parses the same seven-line record. The
 * progress and ignored-file forms come from replaceable factories held in function-local statics,
 * and the scan checks the progress form's Abort flag between files and folders; an aborted scan
 * writes no catalogue.
 */
#include "physics/crseclistio.h"

#include "foundation/fileutils.h"
#include "foundation/globals.h"
#include "foundation/textio.h"
#include "physics/crsecdata.h"
#include "physics/r33io.h"
#include "platform/fileresolver.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <cmath>

namespace {

Crseclistio::ProgressFormFactory& progressFactory()
{
    // The factory is created on first use and stays empty until SetFormFactories assigns one;
    // WriteCrSecList tests it before calling.
    static Crseclistio::ProgressFormFactory f;
    return f;
}

Crseclistio::IgnoredFormFactory& ignoredFactory()
{
    static Crseclistio::IgnoredFormFactory f;
    return f;
}

QString q(const std::string& s) { return QString::fromStdString(s); }

// Reads the next line of a record; false at the end of the text.
bool recordLine(TTextReader& F, std::string& line)
{
    // End of text is checked before reading, so a record cut short fails instead of yielding empty
    // lines.
    if (F.Eof())
        return false;
    line = F.ReadLine();
    return true;
}

// Splits a line into numbers separated by blanks or tabs.
bool parseNumbers(const std::string& line, std::vector<double>& out, std::size_t count)
{
    out.clear();
    std::size_t pos = 0;
    // Exactly count tokens are read and anything after them is ignored: "3 1 x" with count 2 gives
    // {3, 1}.
    while (out.size() < count) {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
            ++pos;
        // A line with fewer tokens than count fails.
        if (pos >= line.size())
            return false;
        const std::size_t start = pos;
        while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t')
            ++pos;
        double v = 0;
        if (!TryStrToFloat(std::string_view(line).substr(start, pos - start), v))
            return false;
        out.push_back(v);
    }
    return true;
}

bool parseInts(const std::string& line, std::vector<int>& out, std::size_t count)
{
    std::vector<double> v;
    if (!parseNumbers(line, v, count))
        return false;
    out.clear();
    for (double d : v) {
        // Values like 2.5 are rejected, and so are magnitudes beyond the int range, because
        // casting such a double to int is undefined.
        if (d != std::trunc(d) || std::fabs(d) > 2147483647.0)
            return false;
        out.push_back(static_cast<int>(d));
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------

void TReactListProgressForm::FormShow()
{
    // The counters are reset at every showing, so a second scan starts its caption and percentage
    // from zero.
    NumFileNames_ = 0;
    MaxFileNames_ = 0;
    Progress_ = 0;
    Abort = false;
    Changed();
}

void TReactListProgressForm::SetBaseDirNameLabel(const std::string& BaseDirName)
{
    // This count is the denominator of the caption and of the percentage.
    MaxFileNames_ = Fileutils::NumberOfFilesX(BaseDirName, "r33");
    BaseDirNameLabel_ = "Base directory: " + BaseDirName;
    Changed();
}

void TReactListProgressForm::SetFileNameLabel(const std::string& Value)
{
    ++NumFileNames_;
    Caption_ = "Creating list of cross-section data files: Processing file " + std::to_string(NumFileNames_) + " of " +
               std::to_string(MaxFileNames_);
    FileNameLabel_ = "Processing file: " + Value;
    if (MaxFileNames_ > 0)
        Progress_ = static_cast<int>(Round(100.0 * NumFileNames_ / MaxFileNames_));
    Changed();
}

int TReactIgnoredForm::ShowModal()
{
    // No dialog is shown: each call is only counted, and OK (1) is returned.
    ++TimesShown;
    return 1; // OK
}

namespace Crseclistio {

void SetFormFactories(ProgressFormFactory Progress, IgnoredFormFactory Ignored)
{
    progressFactory() = std::move(Progress);
    ignoredFactory() = std::move(Ignored);
}

std::string AbsPathToRelPath(const std::string& FullPath)
{
    // Files of the user's cross-section folder are named relative to it.
    const std::string user = Path->UserFolder(TDataFolder::CrSec);
    // rfind with position 0 is a prefix test, and the user folder is tried before the shipped data
    // path.
    if (!user.empty() && FullPath.rfind(user, 0) == 0)
        return FullPath.substr(user.size());
    const std::string& base = Path->CrSecDataPath;
    if (base.empty())
        return std::string();
    // The shipped path is searched anywhere in the name, not only at its start; a path under
    // neither folder yields the empty string.
    const std::size_t p = FullPath.find(base);
    if (p == std::string::npos)
        return std::string();
    return FullPath.substr(p + base.size());
}

void WriteItemInCrSecList(TTextWriter& F, const TCrSecData& d)
{
    F.Writeln(d.FileName);
    F.Writeln(d.Reaction);
    F.Writeln(d.Source);
    // The seven lines must keep this order, because ReadItemInCrSecList expects exactly these
    // fields line by line.
    F.Writeln(std::to_string(d.Typ) + " " + std::to_string(d.DataTyp));
    F.Writeln(std::to_string(d.ZAA) + " " + std::to_string(d.ZA) + " " + std::to_string(d.ZB) + " " +
              std::to_string(d.ZBB));
    F.Writeln(FloatToExp23(d.MAA) + " " + FloatToExp23(d.MA) + " " + FloatToExp23(d.MB) + " " + FloatToExp23(d.MBB) +
              " " + FloatToExp23(d.Q));
    F.Writeln(FloatToExp23(d.EMin) + " " + FloatToExp23(d.EMax));
}

bool ReadItemInCrSecList(TTextReader& F, TCrSecData& d)
{
    std::string fileName, reaction, source, line;
    if (!recordLine(F, fileName) || !recordLine(F, reaction) || !recordLine(F, source))
        return false;
    d.FileName = fileName;
    d.Reaction = reaction;
    d.Source = source;
    std::vector<int> ints;
    std::vector<double> reals;
    // Any failed line returns false, leaving d filled only up to that line.
    if (!recordLine(F, line) || !parseInts(line, ints, 2))
        return false;
    d.Typ = ints[0];
    d.DataTyp = ints[1];
    if (!recordLine(F, line) || !parseInts(line, ints, 4))
        return false;
    d.ZAA = ints[0];
    d.ZA = ints[1];
    d.ZB = ints[2];
    d.ZBB = ints[3];
    if (!recordLine(F, line) || !parseNumbers(line, reals, 5))
        return false;
    d.MAA = reals[0];
    d.MA = reals[1];
    d.MB = reals[2];
    d.MBB = reals[3];
    d.Q = reals[4];
    if (!recordLine(F, line) || !parseNumbers(line, reals, 2))
        return false;
    d.EMin = reals[0];
    d.EMax = reals[1];
    return true;
}

bool WriteCrSecListFromDir(const std::string& Dir, TTextWriter& F, TReactListProgressForm& ProgressForm,
                           TReactIgnoredForm& IgnoredForm)
{
    bool ignored = false;
    const QDir dir(q(Dir));
    // Sorting by name fixes the order of records in the catalogue; hidden files are included.
    const QStringList files = dir.entryList({QStringLiteral("*.r33")}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : files) {
        // A fresh set for every file: a header that lacks a line must not
        // inherit the value the previous file left.
        TCrSecData data(0, false);
        // Dir must end with a separator, because the file name is appended directly; scanTree
        // supplies "/".
        data.FileName = AbsPathToRelPath(Dir + name.toStdString());
        ProgressForm.SetFileNameLabel(data.FileName);
        ProgressForm.ProcessMessages();
        bool error = false;
        bool usable = true;
        R33io::ReadR33FileHeader(data, error, usable);
        // Files without error are written, files with an error but still usable are listed, and
        // unusable files are skipped without notice.
        if (!error && usable) {
            WriteItemInCrSecList(F, data);
        } else if (error && usable) {
            IgnoredForm.ListBox.push_back(data.FileName);
            ignored = true;
        }
        // Abort is checked after each file, so the file being processed is always finished first.
        if (ProgressForm.Abort)
            break;
    }
    return ignored;
}

namespace {

// The tree scan; folders already visited (reached again through a link) are
// skipped, so a link that points upwards cannot make the scan endless.
bool scanTree(const std::string& Dir, TTextWriter& F, TReactListProgressForm& ProgressForm,
              TReactIgnoredForm& IgnoredForm, QSet<QString>& visited)
{
    const QString canonical = QFileInfo(q(Dir)).canonicalFilePath();
    // A folder with no canonical path is not recorded, and its scan still proceeds.
    if (!canonical.isEmpty()) {
        if (visited.contains(canonical))
            return false;
        visited.insert(canonical);
    }
    bool ignored = false;
    const QDir dir(q(Dir));
    const QStringList subDirs = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    // Subfolders are scanned depth-first before the folder's own files, so deeper files come
    // earlier in the catalogue.
    for (const QString& name : subDirs) {
        if (ProgressForm.Abort)
            break;
        if (scanTree(Dir + name.toStdString() + "/", F, ProgressForm, IgnoredForm, visited))
            ignored = true;
    }
    if (ProgressForm.Abort)
        return ignored;
    if (WriteCrSecListFromDir(Dir, F, ProgressForm, IgnoredForm))
        ignored = true;
    return ignored;
}

} // namespace

bool WriteCrSecListFromDirX(const std::string& Dir, TTextWriter& F, TReactListProgressForm& ProgressForm,
                            TReactIgnoredForm& IgnoredForm)
{
    QSet<QString> visited;
    return scanTree(Dir, F, ProgressForm, IgnoredForm, visited);
}

bool CrSecListExists() { return DataFileExists(Path->FindDataFile(TDataFolder::CrSec, "CRSEC.LST")); }

bool WriteCrSecList()
{
    // The installed factory is used when one is set; otherwise the plain form classes are used.
    std::unique_ptr<TReactListProgressForm> progress =
        progressFactory() ? progressFactory()() : std::make_unique<TReactListProgressForm>();
    std::unique_ptr<TReactIgnoredForm> ignoredForm =
        ignoredFactory() ? ignoredFactory()() : std::make_unique<TReactIgnoredForm>();

    progress->FormShow();
    progress->SetBaseDirNameLabel(Path->CrSecDataPath);
    // The ignored list is cleared first, so it holds only files from this run.
    ignoredForm->ListBox.clear();

    TTextWriter list(TTextWriter::LineEnd::LF);
    bool ignored = WriteCrSecListFromDirX(Path->CrSecDataPath, list, *progress, *ignoredForm);
    // Then the user's own data sets (SigmaCalc results among them).
    const std::string user = Path->UserFolder(TDataFolder::CrSec);
    const QFileInfo shippedInfo(q(Path->CrSecDataPath)), userInfo(q(user));
    // The user folder is scanned only when it exists and differs canonically from the shipped
    // folder, so the same files are not listed twice.
    if (!progress->Abort && !user.empty() && userInfo.isDir() &&
        userInfo.canonicalFilePath() != shippedInfo.canonicalFilePath())
        ignored = WriteCrSecListFromDirX(user, list, *progress, *ignoredForm) || ignored;
    const bool complete = !progress->Abort;
    bool written = false;
    if (complete) {
        // The catalogue is the user's: the shipped folder stays read-only.
        std::string fileName = Path->WritableDataFile(TDataFolder::CrSec, "CRSEC.LST");
        if (fileName.empty())
            fileName = Path->UserFolder(TDataFolder::CrSec) + "CRSEC.LST";
        written = list.SaveToFile(fileName);
        if (!written)
            MessageDlgX->ShowError("Unable to write file", SaveFailureText(fileName));
    }
    progress->Close();
    // The ignored list is shown after the progress form closes, even when the scan was aborted.
    if (ignored)
        ignoredForm->ShowModal();
    // The result is false after an abort or a failed save.
    return written;
}

} // namespace Crseclistio
