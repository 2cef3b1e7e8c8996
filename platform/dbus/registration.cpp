/*
 * Carries out an automation server's registration switches. It reads the start mode from the
 * command line and, for a registration mode, writes or deletes the D-Bus activation file and one
 * introspection file per class under a dbus-1 folder, then asks the session bus to reload.
 * registerServer and unregisterServer build the same paths through dbusDataDir, ServiceFile and
 * InterfaceFile, so whatever one writes the other removes. Both report the first failure through
 * Fail, and runRegistration turns it into the exit code.
 */
#include "platform/dbus/registration.h"

#include "platform/dbus/automation.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace Automation {

// The switches are tried in this fixed order and the first one present decides: a command line
// with both REGSERVER and EMBEDDING gives RegServer, and one with none of the six gives User.
TStartMode startMode(const std::function<bool(const std::string&)>& findSwitch)
{
    if (findSwitch("UNREGSERVER"))
        return TStartMode::UnregServer;
    if (findSwitch("REGSERVER"))
        return TStartMode::RegServer;
    if (findSwitch("UNREGSERVERPERUSER"))
        return TStartMode::UnregServerPerUser;
    if (findSwitch("REGSERVERPERUSER"))
        return TStartMode::RegServerPerUser;
    if (findSwitch("EMBEDDING") || findSwitch("AUTOMATION"))
        return TStartMode::Automation;
    return TStartMode::User;
}

bool isRegistration(TStartMode mode) { return mode != TStartMode::User && mode != TStartMode::Automation; }

QString dbusDataDir(bool perUser, const QString& executable)
{
    // Per user this is the writable generic data folder plus /dbus-1. Per machine it is
    // share/dbus-1 beside the program's folder, cleaned, so /opt/x/bin/tarvex gives
    // /opt/x/share/dbus-1.
    if (perUser)
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/dbus-1");
    const QDir bin = QFileInfo(executable).absoluteDir();
    return QDir::cleanPath(bin.absoluteFilePath(QStringLiteral("../share/dbus-1")));
}

namespace {

// The activation file's Exec line is split like a shell line: a program
// name with blanks or quoting characters goes in double quotes, with the
// characters that stay special there escaped.
QString QuotedProgram(const QString& exe)
{
    // Any one of these characters puts the whole name in quotes, and inside them only ", \, $ and
    // ` get a backslash. So /opt/my app/tarvex becomes "/opt/my app/tarvex", and a ' inside stays
    // as it is.
    static const QString special = QStringLiteral(" \t\n\"'\\$`;&|<>()*?[]#~");
    bool needs = false;
    for (QChar c : exe)
        needs = needs || special.contains(c);
    if (!needs)
        return exe;
    QString q = QStringLiteral("\"");
    for (QChar c : exe) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\') || c == QLatin1Char('$') || c == QLatin1Char('`'))
            q += QLatin1Char('\\');
        q += c;
    }
    return q + QLatin1Char('"');
}

bool Fail(QString* error, const QString& why)
{
    // The reason is stored only when the caller asked for one, and the result is always false so
    // callers can write return Fail(...).
    if (error)
        *error = why;
    return false;
}

bool WriteFile(const QString& fileName, const QByteArray& content, QString* error)
{
    if (!QDir().mkpath(QFileInfo(fileName).absolutePath()))
        return Fail(error, QStringLiteral("Unable to create the folder of ") + fileName);
    // QSaveFile::commit() alone does not notice that the last buffered part
    // could not be written (a full disk): flush and check before committing.
    QSaveFile out(fileName);
    // QSaveFile writes into a temporary file and cancelWriting() discards it, so on any failure
    // the file that was there before stays untouched.
    if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size() || !out.flush() ||
        out.error() != QFileDevice::NoError) {
        const QString why = out.errorString();
        out.cancelWriting();
        return Fail(error, QStringLiteral("Unable to write ") + fileName + QStringLiteral(": ") + why);
    }
    if (!out.commit())
        return Fail(error, QStringLiteral("Unable to write ") + fileName + QStringLiteral(": ") + out.errorString());
    return true;
}

bool RemoveFile(const QString& fileName, QString* error)
{
    const QByteArray native = QFile::encodeName(fileName);
    // A file that is already gone, or that this user may not delete, counts as removed; any other
    // errno is reported.
    if (::unlink(native.constData()) == 0 || errno == ENOENT || errno == EACCES || errno == EPERM)
        return true;
    return Fail(error, QStringLiteral("Unable to remove ") + fileName + QStringLiteral(": ") +
                           QString::fromLocal8Bit(std::strerror(errno)));
}

QString ServiceFile(const QString& dir, const QString& lib)
{
    return dir + QStringLiteral("/services/") + busName(lib) + QStringLiteral(".service");
}

QString InterfaceFile(const QString& dir, const QString& lib, const QString& cls)
{
    return dir + QStringLiteral("/interfaces/") + interfaceName(lib, cls) + QStringLiteral(".xml");
}

// The session bus, when there is one, picks the change up at once.
void ReloadBusConfig()
{
    // Without a session bus address no connection is tried. The reply is not looked at, and the
    // call blocks for at most two seconds.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    const QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReloadConfig"));
    bus.call(call, QDBus::Block, 2000);
}

} // namespace

QString serviceFileText(const QString& lib, const QString& executable)
{
    // The program is started by its absolute path with -Embedding, which startMode reads as an
    // automation start.
    return QStringLiteral("[D-BUS Service]\nName=") + busName(lib) + QStringLiteral("\nExec=") +
           QuotedProgram(QFileInfo(executable).absoluteFilePath()) + QStringLiteral(" -Embedding\n");
}

bool registerServer(const TRegistration& reg, bool perUser, QString* error)
{
    const QString dir = dbusDataDir(perUser, reg.executable);
    // Interface files come first and the activation file last, so an interface file that cannot be
    // read or written stops the run before a new service file exists; files already written stay.
    for (const auto& itf : reg.interfaces) {
        QFile xml(itf.xmlFile);
        if (!xml.open(QIODevice::ReadOnly))
            return Fail(error, QStringLiteral("Unable to read ") + itf.xmlFile);
        if (!WriteFile(InterfaceFile(dir, reg.lib, itf.cls), xml.readAll(), error))
            return false;
    }
    if (!WriteFile(ServiceFile(dir, reg.lib), serviceFileText(reg.lib, reg.executable).toUtf8(), error))
        return false;
    ReloadBusConfig();
    return true;
}

bool unregisterServer(const TRegistration& reg, bool perUser, QString* error)
{
    const QString dir = dbusDataDir(perUser, reg.executable);
    // The activation file is removed first, so the bus can no longer start the server before its
    // interface files go; the first failure stops the rest.
    if (!RemoveFile(ServiceFile(dir, reg.lib), error))
        return false;
    for (const auto& itf : reg.interfaces)
        if (!RemoveFile(InterfaceFile(dir, reg.lib, itf.cls), error))
            return false;
    ReloadBusConfig();
    return true;
}

int runRegistration(TStartMode mode, const TRegistration& reg)
{
    QString error;
    bool ok = true;
    // User and Automation are not registrations: nothing is done and the result is 0.
    switch (mode) {
    case TStartMode::RegServer: ok = registerServer(reg, false, &error); break;
    case TStartMode::RegServerPerUser: ok = registerServer(reg, true, &error); break;
    case TStartMode::UnregServer: ok = unregisterServer(reg, false, &error); break;
    case TStartMode::UnregServerPerUser: ok = unregisterServer(reg, true, &error); break;
    default: break;
    }
    if (!ok) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}

} // namespace Automation
