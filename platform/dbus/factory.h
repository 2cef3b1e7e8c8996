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
//       multi-use server keeps its name and serves every Acquire. A
//       single-use server takes one Acquire: it starts its successor (a new
//       process of its own program) and keeps the library's name, allowing
//       the successor to replace it, until the successor owns it; only then
//       is the Acquire answered. So a client looking the name up at any
//       moment finds an owner, and the owner is never a process a client
//       holds (which its client may end, even by SIGKILL, right after the
//       answer). A successor that ends before it owns the name, or does not
//       own it within a minute, is given up: the name is released and the
//       answer sent. A later Acquire that reaches a taken server (a client
//       that looked the name up before) is passed on as AcquireFor to the
//       name's owner once that is another process, or to the bus's
//       activation when the name has none. The client gets that process's
//       answer.
//   CreateObject(s class) -> (o path)
//       A further object (Setup, Calc, ... beside App) in this process, for a
//       client that holds a reference here already. From a client that holds
//       none it is that client's first object: a process that offers is
//       taken by it as by an Acquire (a single-use one starts its successor
//       and answers once the successor owns the name, so the objects of one
//       process serve one client); one that offers no more answers
//       NotOffered. Counts a reference.
//   ReleaseObject(o path)
//       The caller lets go of one of its references to the object at path;
//       a path it holds no reference to is answered with an error and
//       changes nothing.
//   AcquireFor(s class, s client) -> (s unique, o path)
//       Acquire on behalf of `client`, passed on by a single-use server that
//       was taken: the reference is the client's. Taken only from a process
//       of the same program under the same user (anyone else is answered
//       org.freedesktop.DBus.Error.AccessDenied) and only for a unique name
//       (":1.n") that is on the bus and is not the server's own (else
//       InvalidArgs): a caller cannot make the server hold itself alive for
//       a name it does not own. A server that is taken itself passes it on
//       again.
//
// The name is requested with the queue and the wish to replace its owner:
// a process that offers keeps the name and a newcomer queues behind it; one
// that was taken allows the replacement and leaves the queue with it, so
// the name goes from the taken process to the next one without a moment
// between.
//
// Unknown classes are answered ClassNotRegistered. References are kept per
// client; a client that leaves the bus loses all of its references.
//
// Each class has one object per process (all objects of one process act on
// its one document), exported with its adaptors at /org/orlavik/<Lib>/<Class>
// when it is first created.
//
// A process may put off its start-up (setPrepare()): it then owns the name
// and answers the factory before its model exists, and makes it at the first
// Acquire or CreateObject that needs an object, so that a successor started
// ahead of its client reads the state of the moment it is taken.
//
// An automation-started process (EMBEDDING or AUTOMATION) ends through a
// queued QCoreApplication::exit(0), never by closing windows:
//   - when its last reference goes (ReleaseObject or the client vanishing),
//     a second later (an Acquire that a client sent it meanwhile is passed
//     on, and answered before it ends); a taken single-use server whose
//     successor does not own the name yet (its client left before the
//     answer) stays until it does,
//   - when no client acquired it within the idle time (60 s; the environment
//     variable TARVEX_AUTOMATION_IDLE_MS or setIdleTimeout() change it); it
//     gives the name up and stays a second as well. The idle time ends when
//     an Acquire takes the process, before its start-up runs: however long
//     that takes, the process is its client's,
//   - when its bus connection goes.
// A user-started process stays; objectsAlive() tells its main window whether
// clients still hold objects when the user closes it.
//
// For the tests only: TARVEX_TEST_START_DELAY_MS makes start() wait that long
// before it requests the name, as a process on a loaded machine does.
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
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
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
    // Before start(): what has to run once before the first object is made
    // (the program's start-up); it runs inside the first Acquire or
    // CreateObject that makes an object, after it has taken the
    // process (further Acquires are passed on meanwhile).
    void setPrepare(std::function<void()> prepare) { prepare_ = std::move(prepare); }
    // The start-up given to setPrepare() has run.
    bool prepared() const { return prepared_; }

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
    void nameAcquired(const QString& name);
    void nameLost(const QString& name);

private:
    friend class TFactoryAdaptor;
    // An Acquire passed on and not yet answered: the call to answer and what
    // it asked for.
    struct TForward {
        QDBusMessage request;
        QString cls;
        QString client;
    };
    // Acquire for the caller, or (passedOn) AcquireFor `client`.
    void serveAcquire(const QString& cls, const QString& client, bool passedOn);
    // Why AcquireFor(client) from the caller is refused (an error reply is
    // sent); false when it may be served.
    bool refuseAcquireFor(const QString& client);
    QString acquireFor(const QString& cls, const QString& client, QDBusObjectPath& path);
    void forwardAcquire(const QString& cls, const QString& client);
    void sendForward(const TForward& forward);
    void sendWaitingForwards();
    // Takes the process for one client: it offers no more and hands the
    // name to its successor.
    void take();
    // Runs the start-up given to setPrepare() (once).
    void prepare();
    // Requests the name: `flags` as in RequestName.
    uint requestName(uint flags);
    void releaseName();
    // The name is no longer this process's.
    void nameLeft();
    // Starts the process that takes the name over (once).
    void startSuccessor();
    void giveUpSuccessor();
    QDBusObjectPath objectFor(const QString& cls);
    void addReference(const QString& client, const QString& path);
    void dropClient(const QString& client);
    void checkEnd();
    void endProcess();
    void exitWhenAnswered();
    // How long a process that let its name go stays after its last
    // reference, passing on Acquires that were on their way to it.
    static constexpr int LingerMs = 1000;
    // How long a successor may take to own the name before this process
    // gives the name up (an Acquire it passes on then activates a process
    // through the bus, or learns why none starts).
    static constexpr int SuccessorMs = 60000;
    // How often the successor is looked at until it owns the name.
    static constexpr int SuccessorWatchMs = 200;

    QString lib_;
    TInstancing instancing_;
    QDBusConnection connection_;
    QHash<QString, ObjectMaker> makers_;
    QHash<QString, QObject*> objects_;
    // References per client (unique bus name) and object path.
    QHash<QString, QHash<QString, int>> refs_;
    QDBusServiceWatcher* watcher_ = nullptr;
    QTimer idleTimer_;
    QTimer successorTimer_;
    QTimer successorWatch_;
    std::function<void()> prepare_;
    bool prepared_ = false;
    int idleMs_ = 60000;
    bool automationStarted_ = false;
    bool offering_ = true;
    bool ending_ = false;
    // This process is the primary owner of the library's name.
    bool ownsName_ = false;
    // Since the name left this process.
    QElapsedTimer nameLeftAt_;
    bool successorStarted_ = false;
    qint64 successorPid_ = 0;
    // Answers to Acquires sent once the successor owns the name.
    QList<QDBusMessage> handovers_;
    // Acquires passed on and not yet answered (those waiting for the
    // successor included).
    int forwards_ = 0;
    // Acquires waiting until another process owns the name.
    QList<TForward> waiting_;
};

} // namespace Automation
