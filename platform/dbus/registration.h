#pragma once
// How an automation server was started, and the registration switches.
//
// Switches are "/" or "-" and the word in any case, as a whole argument
// (Ucmdlineutils::FindSwitch): REGSERVER, UNREGSERVER, REGSERVERPERUSER,
// UNREGSERVERPERUSER end the program after (un)registering; EMBEDDING or
// AUTOMATION mark an automation start; anything else is a user start.
//
// Registration writes, for the library <Lib> and each of its classes:
//   <dir>/dbus-1/services/org.orlavik.<Lib>.service
//       [D-BUS Service]
//       Name=org.orlavik.<Lib>
//       Exec=<absolute program file> -Embedding   (quoted when it holds blanks)
//   <dir>/dbus-1/interfaces/org.orlavik.<Lib>.I<Class>.xml
//       the class's introspection XML
// where <dir> is the installation prefix's share/ (beside bin/) for the
// machine and $XDG_DATA_HOME (~/.local/share) for the user. Removal deletes
// them; a file that is absent or may not be deleted (EACCES, EPERM) is no
// failure. Afterwards the session bus is asked to reload its configuration
// when one is reachable.

#include <QList>
#include <QString>

#include <functional>
#include <string>

namespace Automation {

enum class TStartMode {
    User,
    Automation,         // EMBEDDING or AUTOMATION
    RegServer,          // per machine
    UnregServer,
    RegServerPerUser,
    UnregServerPerUser,
};

// `findSwitch` is Ucmdlineutils::FindSwitch (or a stand-in in tests).
TStartMode startMode(const std::function<bool(const std::string&)>& findSwitch);
bool isRegistration(TStartMode mode);

struct TInterfaceFile {
    QString cls;     // "Setup"
    QString xmlFile; // its introspection XML (a file or a Qt resource)
};

struct TRegistration {
    QString lib;                        // "Tarvex"
    QString executable;                 // absolute file name of the server
    QList<TInterfaceFile> interfaces;   // one per class
};

// The dbus-1 folder for the machine (perUser false) or the current user.
QString dbusDataDir(bool perUser, const QString& executable);

// The text of the activation file.
QString serviceFileText(const QString& lib, const QString& executable);

bool registerServer(const TRegistration& reg, bool perUser, QString* error);
bool unregisterServer(const TRegistration& reg, bool perUser, QString* error);

// Carries out a registration mode; the exit code of the program: 0 on
// success, 1 after a failure (reported on standard error).
int runRegistration(TStartMode mode, const TRegistration& reg);

} // namespace Automation
