/*
 * Fills the program's directory fields from the executable's location and the user's writable data
 * location, then lets the main program override some of them from the per-version settings store
 * and save them back. Lookups try the per-user sub-folder first and fall back to the shipped one.
 * Writes always go to the per-user folder, whose folders are created on demand. SetDefault must
 * run before the other members, because the user and shipped folders are built from ProgramPath
 * and UserDataPath; ReadData calls it first.
 */
#include "foundation/tpath.h"

#include "foundation/cmdline.h"
#include "foundation/fileutils.h"
#include "foundation/uregistry.h"
#include "platform/fileresolver.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>

namespace {

// Adds '/' only when it is missing, so "a/" stays "a/"; an empty string stays empty rather than
// becoming "/".
std::string WithSlash(std::string dir)
{
    if (!dir.empty() && dir.back() != '/')
        dir.push_back('/');
    return dir;
}

// Returns false with the field as it was when the key is missing or the value is missing or empty.
// A non-empty value is stored with a trailing '/', so "/data/Stop" becomes "/data/Stop/".
bool ReadValue(const char* name, std::string& field)
{
    const std::string saved = field;
    TSettingsStore store = Uregistry::VersionStore();
    if (!store.KeyExists())
        return false;
    std::string value;
    if (!store.ReadString(name, value) || value.empty()) {
        field = saved;
        return false;
    }
    field = WithSlash(value);
    return true;
}

bool WriteValue(const char* name, const std::string& value)
{
    // While settings writes are suppressed, this reports success without touching the store, so
    // callers do not count it as a failure.
    if (Ucmdlineutils::SettingsWritesSuppressed())
        return true;
    TSettingsStore store = Uregistry::VersionStore();
    return store.WriteString(name, value);
}

} // namespace

std::string TPath::DefaultProgramPath()
{
    const QString exe = QString::fromStdString(Ucmdlineutils::ProgramFileName());
    const QString dir = QFileInfo(exe).absolutePath();
    // Example: "/opt/x/bin/tarvex" gives "/opt/x/bin/../share/tarvex", which is cleaned to
    // "/opt/x/share/tarvex/".
    return WithSlash(QDir::cleanPath(dir + "/../share/tarvex").toStdString());
}

std::string TPath::DefaultUserDataPath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return WithSlash(QDir::cleanPath(base + "/tarvex").toStdString());
}

namespace {

// The sub-folder names under UserDataPath; TDataFolder::Default falls through to "Default/".
const char* SubFolder(TDataFolder Folder)
{
    switch (Folder) {
    case TDataFolder::Atom: return "Atom/";
    case TDataFolder::CrSec: return "Crsec/";
    case TDataFolder::Stop: return "Stop/";
    case TDataFolder::Tools: return "Tools/";
    case TDataFolder::Default: break;
    }
    return "Default/";
}

} // namespace

std::string TPath::UserFolder(TDataFolder Folder) const
{
    // Without a user data folder, FindDataFile goes straight to the shipped folder and
    // WritableDataFile returns empty.
    if (UserDataPath.empty())
        return {};
    return UserDataPath + SubFolder(Folder);
}

std::string TPath::ShippedFolder(TDataFolder Folder) const
{
    switch (Folder) {
    case TDataFolder::Atom: return AtomDataPath;
    case TDataFolder::CrSec: return CrSecDataPath;
    case TDataFolder::Stop: return StopDataPath;
    case TDataFolder::Tools: return ToolsPath;
    case TDataFolder::Default: break;
    }
    // The shipped Default folder is built from ProgramPath rather than kept in a field; an empty
    // ProgramPath gives empty instead of a relative "Default/".
    return ProgramPath.empty() ? std::string() : ProgramPath + "Default/";
}

std::string TPath::FindDataFile(TDataFolder Folder, const std::string& Name) const
{
    const std::string user = UserFolder(Folder);
    if (!user.empty()) {
        // The resolver copes with names that differ in letter case; the user's copy wins only when
        // the resolved file exists.
        const std::string mine = ResolveFileNameIn(user, Name);
        if (DataFileExists(mine))
            return mine;
    }
    // The shipped path is returned whether or not the file exists there.
    return ResolveFileNameIn(ShippedFolder(Folder), Name);
}

std::string TPath::WritableDataFile(TDataFolder Folder, const std::string& Name) const
{
    const std::string user = UserFolder(Folder);
    if (user.empty())
        return {};
    const QString full = QString::fromStdString(user + NormalizeSeparators(Name));
    // mkpath creates every missing folder up to the file's parent; if it fails, the result is
    // empty.
    if (!QDir().mkpath(QFileInfo(full).absolutePath()))
        return {};
    return full.toStdString();
}

std::string TPath::DefaultAtomDataPath() const { return ProgramPath + "Atom/"; }
std::string TPath::DefaultCrSecDataPath() const { return ProgramPath + "Crsec/"; }
std::string TPath::DefaultStopDataPath() const { return ProgramPath + "Stop/"; }
std::string TPath::DefaultSRIM2003Path() const { return {}; }

void TPath::SetDefault()
{
    // ProgramPath comes first because most folders below are built from it, and UserDataPath is
    // set before DefaultPath because UserFolder reads it.
    ProgramPath = DefaultProgramPath();
    AtomDataPath = DefaultAtomDataPath();
    CrSecDataPath = DefaultCrSecDataPath();
    StopDataPath = DefaultStopDataPath();
    DLLPath = ProgramPath + "DLL/";
    UserDllPath = ProgramPath + "UserDLL/";
    UserDataPath = DefaultUserDataPath();
    DefaultPath = UserFolder(TDataFolder::Default);
    ManualPath = ProgramPath;
    const std::string temp = Fileutils::CreateTempPath();
    // Falls back to the program folder when CreateTempPath returns empty.
    LogFilePath = temp.empty() ? ProgramPath : temp;
    SRIM2003Path = DefaultSRIM2003Path();
    XMLPath = ProgramPath + "XML/";
    SigmaCalcPath = ProgramPath + "SigmaCalc/";
    ToolsPath = ProgramPath + "Tools/";
}

bool TPath::ReadAtomDataPath() { return ReadValue("AtomDataPath", AtomDataPath); }
bool TPath::ReadCrSecDataPath() { return ReadValue("CrSecDataPath", CrSecDataPath); }
bool TPath::ReadStopDataPath() { return ReadValue("StopDataPath", StopDataPath); }
bool TPath::ReadSRIM2003Path() { return ReadValue("SRIM2003Path", SRIM2003Path); }

bool TPath::WriteAtomDataPath() { return WriteValue("AtomDataPath", AtomDataPath); }
bool TPath::WriteCrSecDataPath() { return WriteValue("CrSecDataPath", CrSecDataPath); }
bool TPath::WriteStopDataPath() { return WriteValue("StopDataPath", StopDataPath); }
bool TPath::WriteSRIM2003Path() { return WriteValue("SRIM2003Path", SRIM2003Path); }

void TPath::ReadData()
{
    SetDefault();
    // Companion programs keep the defaults and never touch the store.
    if (!Ucmdlineutils::IsTARVEX())
        return;
    // The result is ignored: a missing SRIM path stays empty and is not written.
    ReadSRIM2003Path();
    // Each missing folder is written back with its default, so the store holds all three after the
    // first start.
    if (!ReadAtomDataPath())
        WriteAtomDataPath();
    if (!ReadCrSecDataPath())
        WriteCrSecDataPath();
    if (!ReadStopDataPath())
        WriteStopDataPath();
}

bool TPath::WriteData()
{
    if (!Ucmdlineutils::IsTARVEX())
        return true;
    // Each write is called before `&& ok`, so every value is attempted even after a failure; the
    // result is false if any write failed.
    bool ok = WriteAtomDataPath();
    ok = WriteCrSecDataPath() && ok;
    ok = WriteStopDataPath() && ok;
    ok = WriteSRIM2003Path() && ok;
    return ok;
}

std::string TPath::SRIM2003ModulePath() const { return SRIM2003Path + "SR Module/"; }
std::string TPath::IDFTemplateFileName() const { return XMLPath + "IDF_Template.xml"; }
