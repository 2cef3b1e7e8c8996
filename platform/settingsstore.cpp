/*
 * Maps a scope to an INI file named from XDG environment variables and reads or writes values
 * under the key "group/name" through QSettings. Each call opens its own QSettings on that path, so
 * it sees the file as it is on disk at that moment. Reads answer false on a missing file without
 * creating one, while writes first create the folder and then sync, reporting QSettings' status as
 * their success.
 */
#include "platform/settingsstore.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <cstdlib>

namespace {

std::string EnvOrDefault(const char* name, const std::string& fallback)
{
    const char* v = std::getenv(name);
    // A variable that is set but empty counts as unset.
    return (v && *v) ? std::string(v) : fallback;
}

QString Key(const std::string& group, const std::string& name)
{
    return QString::fromStdString(group) + "/" + QString::fromStdString(name);
}

} // namespace

TSettingsStore::TSettingsStore(TSettingsScope scope, std::string group) : scope_(scope), group_(std::move(group)) {}

std::string TSettingsStore::FileNameFor(TSettingsScope scope)
{
    std::string dir;
    if (scope == TSettingsScope::CurrentUser) {
        // With XDG_CONFIG_HOME unset and HOME=/home/u the file is
        // /home/u/.config/Orlavik/TARVEX.conf; with HOME unset as well it is
        // /tmp/.config/Orlavik/TARVEX.conf.
        dir = EnvOrDefault("XDG_CONFIG_HOME", EnvOrDefault("HOME", "/tmp") + "/.config");
    } else {
        dir = EnvOrDefault("XDG_CONFIG_DIRS", "/etc/xdg");
        // Only the first folder of the colon list is used: "/a:/b" gives "/a".
        const auto colon = dir.find(':');
        if (colon != std::string::npos)
            dir.erase(colon);
    }
    return dir + "/Orlavik/TARVEX.conf";
}

std::string TSettingsStore::FileName() const { return FileNameFor(scope_); }

bool TSettingsStore::KeyExists() const
{
    const QString file = QString::fromStdString(FileName());
    if (!QFileInfo::exists(file))
        return false;
    QSettings s(file, QSettings::IniFormat);
    s.beginGroup(QString::fromStdString(group_));
    return !s.allKeys().isEmpty();
}

bool TSettingsStore::ValueExists(const std::string& name) const
{
    const QString file = QString::fromStdString(FileName());
    if (!QFileInfo::exists(file))
        return false;
    QSettings s(file, QSettings::IniFormat);
    return s.contains(Key(group_, name));
}

bool TSettingsStore::ReadString(const std::string& name, std::string& value) const
{
    const QString file = QString::fromStdString(FileName());
    if (!QFileInfo::exists(file))
        return false;
    QSettings s(file, QSettings::IniFormat);
    const QVariant v = s.value(Key(group_, name));
    if (!v.isValid())
        return false;
    value = v.toString().toStdString();
    return true;
}

bool TSettingsStore::ReadInteger(const std::string& name, int& value) const
{
    const QString file = QString::fromStdString(FileName());
    if (!QFileInfo::exists(file))
        return false;
    QSettings s(file, QSettings::IniFormat);
    const QVariant v = s.value(Key(group_, name));
    if (!v.isValid())
        return false;
    bool ok = false;
    // Going through the string with trimmed() makes " 42 " read as 42; text such as "4x" fails and
    // leaves `value` untouched.
    const int i = v.toString().trimmed().toInt(&ok);
    if (!ok)
        return false;
    value = i;
    return true;
}

namespace {
bool WriteValue(const std::string& fileName, const QString& key, const QVariant& value)
{
    const QString file = QString::fromStdString(fileName);
    // mkpath creates the Orlavik folder when it is missing, so a first write on a fresh account
    // can succeed.
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    QSettings s(file, QSettings::IniFormat);
    if (!s.isWritable())
        return false;
    s.setValue(key, value);
    s.sync();
    return s.status() == QSettings::NoError;
}
} // namespace

bool TSettingsStore::WriteString(const std::string& name, const std::string& value)
{
    return WriteValue(FileName(), Key(group_, name), QString::fromStdString(value));
}

bool TSettingsStore::WriteInteger(const std::string& name, int value)
{
    return WriteValue(FileName(), Key(group_, name), value);
}

bool TSettingsStore::DeleteKey()
{
    const QString file = QString::fromStdString(FileName());
    // A missing file counts as a key already deleted.
    if (!QFileInfo::exists(file))
        return true;
    QSettings s(file, QSettings::IniFormat);
    if (!s.isWritable())
        return false;
    // Removing the group name removes every value below it.
    s.remove(QString::fromStdString(group_));
    s.sync();
    return s.status() == QSettings::NoError;
}
