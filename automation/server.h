#pragma once
// Tarvex as an automation server: its library "Tarvex" on the session bus,
// the thirteen classes of that library and the registration of the program.
//
//   auto server = uOleAuto::CreateServer();               // translators installed
//   server->start(automationStarted, &error);             // before any window
//
// Every class of the library is known to the factory. A class whose object
// this build does not make yet answers ClassNotRegistered with a text that
// says so. A class is added by giving its entry in Classes() (automation/
// server.cpp) a maker and its interface XML: the maker creates the object
// with its generated adaptor, the XML (a resource ":/dbus/...") goes into
// the registration and the installation.

#include "platform/dbus/factory.h"
#include "platform/dbus/registration.h"

#include <QDBusConnection>
#include <QString>

#include <memory>
#include <vector>

namespace uOleAuto {

// "Tarvex": the library name, bus name org.orlavik.Tarvex.
extern const char* const LibraryName;

struct TAutomationClass {
    QString Name;         // "App"
    QString InterfaceXml; // ":/dbus/org.orlavik.Tarvex.IApp.xml"; empty while not built
    Automation::TAutomationServer::ObjectMaker Make; // null while not built
};

// The thirteen classes, in the order of the library.
const std::vector<TAutomationClass>& Classes();

// Calls refused by the engine because a run holds it answer Busy (once per
// process; CreateServer() does it).
void InstallErrorTranslators();

// The factory of "Tarvex" with every class of Classes(), single use.
std::unique_ptr<Automation::TAutomationServer>
CreateServer(const QDBusConnection& connection = QDBusConnection::sessionBus());

// What REGSERVER and its siblings write for the program file `executable`.
Automation::TRegistration Registration(const QString& executable);

} // namespace uOleAuto
