/*
 * Connects the physics readers to the application's configured paths, its user settings and its
 * message dialog. Each function returns an empty value or does nothing when the global Path or
 * MessageDlgX is not set.
 */
#include "physics/physicsio.h"

#include "foundation/globals.h"
#include "foundation/tpath.h"
#include "foundation/uregistry.h"
#include "physics/stopgen.h"
#include "platform/fileresolver.h"
#include "platform/settingsstore.h"

#include <QDir>
#include <QString>

namespace physicsio {

std::string StopDataDir() { return Path ? Path->StopDataPath : std::string(); }

// Falls back to the configured stopping path when no user folder is known. The user folder is
// created before it is returned, so callers can write into it at once.
std::string WritableStopDataDir()
{
    if (!Path)
        return {};
    const std::string dir = Path->UserFolder(TDataFolder::Stop);
    if (dir.empty())
        return Path->StopDataPath;
    QDir().mkpath(QString::fromStdString(dir));
    return dir;
}

std::string StopDataFile(const std::string& Name)
{
    return Path ? Path->FindDataFile(TDataFolder::Stop, Name) : ResolveFileNameIn(std::string(), Name);
}

std::string AtomDataDir() { return Path ? Path->AtomDataPath : std::string(); }

std::string SRIMModuleDir() { return Path ? Path->SRIM2003ModulePath() : std::string(); }

// A setting that is missing or cannot be read gives an empty string.
std::string SRIMLauncherSetting()
{
    std::string value;
    TSettingsStore store(TSettingsScope::CurrentUser, Uregistry::VersionGroup());
    if (!store.ReadString(Srim2003::LauncherSettingName, value))
        value.clear();
    return value;
}

// Without a message dialog, the message is dropped.
void ShowError(const std::string& Title, const std::string& Msg)
{
    if (MessageDlgX)
        MessageDlgX->ShowError(Title, Msg);
}

void ShowWarning(const std::string& Title, const std::string& Msg)
{
    if (MessageDlgX)
        MessageDlgX->ShowWarning(Title, Msg);
}

void ShowInputError(const std::string& Msg)
{
    if (MessageDlgX)
        MessageDlgX->ShowInputError(Msg);
}

} // namespace physicsio
