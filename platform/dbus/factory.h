#pragma once
// The server side of automation: the class factory of one library ("Tarvex",
// "Brantel", "Holvanta") and the reference count that decides when an
// automation-started process ends.
//
// The factory lives at /org/orlavik/<Lib> with the interface
// org.orlavik.Automation.Factory:
//
//   Acquire(s class) -> (s unique, o path)
//       The first object of a client. Answers the process's unique bus name
//       and the object's path and counts a reference for the caller. A
//       single-use server takes one Acquire and then gives up its well-known
//       name, so that the next client's Acquire activates a new process. A
//       later Acquire that still reaches it (a client that looked the name
//       up while this process held it) is passed on as AcquireFor to the
//       library's name, which leads to another process or starts one; the
//       client gets that process's answer. A multi-use server keeps its name
//       and serves every Acquire.
//   CreateObject(s class) -> (o path)
//       A further object (Setup, Calc, ... beside App) in this process, for a
//       client that holds a reference here already, or for anyone while the
//       process still offers; otherwise NotOffered. Counts a reference.
//   ReleaseObject(o path)
//       The caller lets go of one of its references to the object at path;
//       a path it holds no reference to is answered with an error and
//       changes nothing.
//   AcquireFor(s class, s client) -> (s unique, o path)
//       Acquire on behalf of `client` (a unique bus name), passed on by a
//       single-use server that was taken: the reference is the client's.
//       A server that is taken itself passes it on again.
//
// Unknown classes are answered ClassNotRegistered. References are kept per
// client; a client that leaves the bus loses all of its references.
//
// Each class has one object per process (all objects of one process act on
// its one document), exported with its adaptors at /org/orlavik/<Lib>/<Class>
// when it is first created.
//
// An automation-started process (EMBEDDING or AUTOMATION) ends through a
// queued QCoreApplication::exit(0), never by closing windows:
//   - when its last reference goes (ReleaseObject or the client vanishing),
//     a second later when it had given its name away (an Acquire that a
//     client sent it meanwhile is passed on, and answered before it ends),
//   - when no client acquired it within the idle time (60 s; the environment
//     variable TARVEX_AUTOMATION_IDLE_MS or setIdleTimeout() change it),
//   - when its bus connection goes.
// A user-started process stays; objectsAlive() tells its main window whether
// clients still hold objects when the user closes it.
//
// A server's start (tests/dbus/dummy/ is a complete one):
//
//   const auto mode = Automation::startMode(Ucmdlineutils::FindSwitch);
//   if (Automation::isRegistration(mode))
//       return Automation::runRegistration(mode, {"Tarvex", exe, {{"App", ":/dbus/org.orlavik.Tarvex.IApp.xml"}, ...}});
//   Automation::mapException<EEngineBusy>(Automation::Busy);
//   Automation::TAutomationServer server("Tarvex", Automation::TInstancing::SingleUse);
//   server.addClass("App", [] { auto* app = new uOleAuto::TApp; new IAppAdaptor(app); return app; });
//   ...
//   server.start(mode == Automation::TStartMode::Automation, &error);
//   return app.exec();
//
// The adaptors come from the interface XML with qt_add_dbus_adaptor; every
// member of the class they call runs inside Automation::guarded().

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QDBusServiceWatcher;

namespace Automation {

enum class TInstancing {
    SingleUse, // one Acquire per process (Tarvex, Brantel)
    MultiUse, // any number (Holvanta)
};

class TAutomationServer : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    // Makes the object of a class; the server takes ownership. Its adaptors
    // (generated from the interface XML) are exported with it.
    using ObjectMaker = std::function<QObject*()>;

    TAutomationServer(const QString& lib, TInstancing instancing,
                      const QDBusConnection& connection = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~TAutomationServer() override;

    // Before start(): the classes this library offers.
    void addClass(const QString& cls, ObjectMaker make);

    // Exports the factory and requests org.orlavik.<Lib> (queued behind a
    // process that holds it). False, with the reason, when the bus refuses.
    bool start(bool automationStarted, QString* error = nullptr);

    void setIdleTimeout(int milliseconds);
    int idleTimeout() const { return idleMs_; }

    const QString& library() const { return lib_; }
    bool automationStarted() const { return automationStarted_; }
    // True while an Acquire would be served.
    bool offering() const { return offering_; }
    // References held by all clients.
    int references() const;
    bool objectsAlive() const { return references() > 0; }
    QDBusConnection connection() const { return connection_; }

    // The factory's members (served through its adaptor; callable from C++
    // only inside a D-Bus call).
    QString Acquire(const QString& cls, QDBusObjectPath& path);
    QDBusObjectPath CreateObject(const QString& cls);
    void ReleaseObject(const QDBusObjectPath& path);

signals:
    void referencesChanged(int references);

private slots:
    void busDisconnected();

private:
    friend class TFactoryAdaptor;
    // Acquire for `client` (the caller when empty), or passed on.
    void serveAcquire(const QString& cls, const QString& client);
    QString acquireFor(const QString& cls, const QString& client, QDBusObjectPath& path);
    void forwardAcquire(const QString& cls, const QString& client);
    QDBusObjectPath objectFor(const QString& cls);
    void addReference(const QString& client, const QString& path);
    void dropClient(const QString& client);
    void checkEnd();
    void endProcess();
    void exitWhenAnswered();
    // How long a process that gave its name away stays after its last
    // reference, passing on Acquires that were on their way to it.
    static constexpr int LingerMs = 1000;

    QString lib_;
    TInstancing instancing_;
    QDBusConnection connection_;
    QHash<QString, ObjectMaker> makers_;
    QHash<QString, QObject*> objects_;
    // References per client (unique bus name) and object path.
    QHash<QString, QHash<QString, int>> refs_;
    QDBusServiceWatcher* watcher_ = nullptr;
    QTimer idleTimer_;
    int idleMs_ = 60000;
    bool automationStarted_ = false;
    bool offering_ = true;
    bool ending_ = false;
    // Acquires passed on and not yet answered.
    int forwards_ = 0;
};

} // namespace Automation
