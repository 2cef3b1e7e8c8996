#pragma once
// The client side of automation: creating and releasing a server's objects.
//
//   Automation::TAutomationClient client;                  // session bus
//   Automation::TAutomationObject app = client.create("Tarvex.App");
//   if (!app) { report(app.error.message()); return; }
//   auto setup = client.create("Tarvex.Setup");             // same process
//   auto proxy = client.proxy<OrgOrlavikTarvexIAppInterface>(app);
//   proxy->OpenAs(Automation::TAutomationClient::absoluteFileName(name), -1);
//   ...
//   client.release(setup);
//   client.release(app);    // the server ends after its last object
//
// create("Lib.Class") sends Acquire to org.orlavik.<Lib> when the client
// holds no instance of that library yet or has made that class there
// already (so a second "Tarvex.App" lands on another process); otherwise it
// sends CreateObject to the process it holds, so that a client's Setup, Calc
// ... belong to the document of its App. An Acquire answered NotOffered
// (another client took that process a moment earlier) or NoReply (the
// process the name led to left the bus before it answered: killed a moment
// before) is repeated a few times. The calls wait as long as the server needs (activation included).
//
// Proxies made by proxy() have no call timeout: a calculation may take
// minutes. Servers run in the bus's folder, so file names sent to them must
// be absolute (absoluteFileName()).

#include "platform/dbus/automation.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusObjectPath>
#include <QHash>
#include <QSet>
#include <QString>

#include <climits>
#include <memory>

namespace Automation {

// One object held by a client; false when creation failed (see error).
struct TAutomationObject {
    QString lib;            // "Tarvex"
    QString cls;            // "App"
    QString service;        // unique bus name of the serving process
    QDBusObjectPath path;   // /org/orlavik/Tarvex/App
    QDBusError error;       // why create() failed

    explicit operator bool() const { return !service.isEmpty(); }
    TObjectRef ref() const { return {service, path}; }
};

class TAutomationClient {
public:
    explicit TAutomationClient(const QDBusConnection& connection = QDBusConnection::sessionBus());

    TAutomationObject create(const QString& progId);
    // Lets go of the object (ReleaseObject); false when the server could not
    // be told (it has gone, for instance).
    bool release(const TAutomationObject& object);

    // A generated proxy for the object, without call timeout.
    template <class Proxy>
    std::unique_ptr<Proxy> proxy(const TAutomationObject& object) const
    {
        auto p = std::make_unique<Proxy>(object.service, object.path.path(), connection_);
        p->setTimeout(INT_MAX);
        return p;
    }

    // The process that serves this client's objects of `lib` (empty when it
    // holds none).
    QString heldService(const QString& lib) const { return held_.value(lib).service; }

    const QDBusConnection& connection() const { return connection_; }
    static QString absoluteFileName(const QString& fileName);

    // Attempts of one create() while the answer is NotOffered or NoReply.
    static constexpr int AcquireAttempts = 8;

private:
    struct THeld {
        QString service;
        QSet<QString> classes;
    };
    QDBusConnection connection_;
    QHash<QString, THeld> held_; // per library
};

} // namespace Automation
