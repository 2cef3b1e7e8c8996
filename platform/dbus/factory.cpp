#include "platform/dbus/factory.h"

#include "platform/dbus/automation.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <stdexcept>
#include <utility>

#include <signal.h>
#include <unistd.h>

namespace Automation {

// The factory interface on the server object. Acquire answers two values,
// which QtDBus cannot return from a slot: its reply is sent by hand.
class TFactoryAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.orlavik.Automation.Factory")
    Q_CLASSINFO("D-Bus Introspection", ""
                                       "  <interface name=\"org.orlavik.Automation.Factory\">\n"
                                       "    <method name=\"Acquire\">\n"
                                       "      <arg name=\"class\" type=\"s\" direction=\"in\"/>\n"
                                       "      <arg name=\"unique\" type=\"s\" direction=\"out\"/>\n"
                                       "      <arg name=\"path\" type=\"o\" direction=\"out\"/>\n"
                                       "    </method>\n"
                                       "    <method name=\"CreateObject\">\n"
                                       "      <arg name=\"class\" type=\"s\" direction=\"in\"/>\n"
                                       "      <arg name=\"path\" type=\"o\" direction=\"out\"/>\n"
                                       "    </method>\n"
                                       "    <method name=\"ReleaseObject\">\n"
                                       "      <arg name=\"path\" type=\"o\" direction=\"in\"/>\n"
                                       "    </method>\n"
                                       "    <method name=\"AcquireFor\">\n"
                                       "      <arg name=\"class\" type=\"s\" direction=\"in\"/>\n"
                                       "      <arg name=\"client\" type=\"s\" direction=\"in\"/>\n"
                                       "      <arg name=\"unique\" type=\"s\" direction=\"out\"/>\n"
                                       "      <arg name=\"path\" type=\"o\" direction=\"out\"/>\n"
                                       "    </method>\n"
                                       "  </interface>\n")
public:
    explicit TFactoryAdaptor(TAutomationServer* server) : QDBusAbstractAdaptor(server), server_(server) {}

public slots:
    void Acquire(const QString& className) { server_->serveAcquire(className, QString(), false); }
    QDBusObjectPath CreateObject(const QString& className) { return server_->CreateObject(className); }
    void ReleaseObject(const QDBusObjectPath& path) { server_->ReleaseObject(path); }
    void AcquireFor(const QString& className, const QString& client) { server_->serveAcquire(className, client, true); }

private:
    TAutomationServer* server_;
};

namespace {

int IdleFromEnvironment(int fallback)
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("TARVEX_AUTOMATION_IDLE_MS", &ok);
    return ok && ms > 0 ? ms : fallback;
}

// RequestName's flags and answers.
constexpr uint AllowReplacement = 0x1;
constexpr uint ReplaceExisting = 0x2;
constexpr uint DoNotQueue = 0x4;
constexpr uint PrimaryOwner = 1;
constexpr uint AlreadyOwner = 4;

// The program file a process runs. A file replaced since it started (an
// update installed meanwhile) still counts as the file of its name.
QString ProgramOf(const QString& pid)
{
    const QByteArray link = QFile::encodeName(QStringLiteral("/proc/") + pid + QStringLiteral("/exe"));
    char target[4096];
    const ssize_t n = ::readlink(link.constData(), target, sizeof target);
    if (n <= 0 || n == ssize_t(sizeof target))
        return {};
    const QString exe = QFile::decodeName(QByteArray(target, int(n)));
    const QString deleted = QStringLiteral(" (deleted)");
    return exe.endsWith(deleted) ? exe.chopped(deleted.size()) : exe;
}

// True when the process `pid` runs this program.
bool RunsThisProgram(uint pid)
{
    const QString program = ProgramOf(QString::number(pid));
    return !program.isEmpty() && program == ProgramOf(QStringLiteral("self"));
}

// True while the process `pid` runs (a zombie has ended).
bool ProcessRuns(qint64 pid)
{
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.size() < close + 3 || text.at(close + 2) != 'Z';
}

} // namespace

TAutomationServer::TAutomationServer(const QString& lib, TInstancing instancing, const QDBusConnection& connection,
                                     QObject* parent)
    : QObject(parent), lib_(lib), instancing_(instancing), connection_(connection)
{
    registerTypes();
    new TFactoryAdaptor(this);
    idleMs_ = IdleFromEnvironment(idleMs_);
    idleTimer_.setSingleShot(true);
    connect(&idleTimer_, &QTimer::timeout, this, [this] {
        if (references() == 0)
            endProcess();
    });
    successorTimer_.setSingleShot(true);
    connect(&successorTimer_, &QTimer::timeout, this, &TAutomationServer::giveUpSuccessor);
    // A successor that ended before it took the name over (it failed, or
    // was killed) takes nothing over: the name is given up at once.
    connect(&successorWatch_, &QTimer::timeout, this, [this] {
        if (successorPid_ > 0 && !ProcessRuns(successorPid_))
            giveUpSuccessor();
    });
}

TAutomationServer::~TAutomationServer()
{
    connection_.unregisterObject(factoryPath(lib_), QDBusConnection::UnregisterTree);
    qDeleteAll(objects_);
}

void TAutomationServer::addClass(const QString& cls, ObjectMaker make) { makers_.insert(cls, std::move(make)); }

bool TAutomationServer::start(bool automationStarted, QString* error)
{
    automationStarted_ = automationStarted;
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!connection_.isConnected())
        return fail(QStringLiteral("No D-Bus session bus: ") + connection_.lastError().message());
    if (!connection_.registerObject(factoryPath(lib_), this, QDBusConnection::ExportAdaptors))
        return fail(QStringLiteral("The object path ") + factoryPath(lib_) + QStringLiteral(" is taken."));

    watcher_ = new QDBusServiceWatcher(this);
    watcher_->setConnection(connection_);
    watcher_->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this, &TAutomationServer::dropClient);

    // The bus going away ends an automation-started process.
    connection_.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
                        QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"), this,
                        SLOT(busDisconnected()));

    // Whether this process owns the name follows the bus's own notices.
    const QString bus = QStringLiteral("org.freedesktop.DBus");
    const QString busPath = QStringLiteral("/org/freedesktop/DBus");
    connection_.connect(bus, busPath, bus, QStringLiteral("NameAcquired"), this, SLOT(nameAcquired(QString)));
    connection_.connect(bus, busPath, bus, QStringLiteral("NameLost"), this, SLOT(nameLost(QString)));

    // A loaded machine, where a new process takes seconds before it
    // registers, made on purpose for the tests (never set otherwise).
    if (const int delay = qEnvironmentVariableIntValue("TARVEX_TEST_START_DELAY_MS"); delay > 0)
        QThread::msleep(static_cast<unsigned long>(delay));

    // Queued behind a process that offers; in place of one that was taken.
    const QDBusReply<uint> reply =
        connection_.interface()->call(QStringLiteral("RequestName"), busName(lib_), ReplaceExisting);
    if (!reply.isValid())
        return fail(reply.error().message());
    ownsName_ = reply.value() == PrimaryOwner || reply.value() == AlreadyOwner;
    if (automationStarted_)
        idleTimer_.start(idleMs_);
    return true;
}

void TAutomationServer::setIdleTimeout(int milliseconds)
{
    idleMs_ = milliseconds;
    if (idleTimer_.isActive())
        idleTimer_.start(idleMs_);
}

int TAutomationServer::references() const
{
    int n = 0;
    for (const QHash<QString, int>& paths : refs_)
        for (int r : paths)
            n += r;
    return n;
}

QDBusObjectPath TAutomationServer::objectFor(const QString& cls)
{
    if (!makers_.contains(cls))
        throw EClassNotRegistered("The class \"" + (lib_ + QLatin1Char('.') + cls).toStdString() +
                                  "\" is not registered.");
    const QString path = objectPath(lib_, cls);
    if (!objects_.contains(cls)) {
        QObject* object = makers_.value(cls)();
        if (!object)
            throw std::runtime_error("The object of class " + cls.toStdString() + " could not be created.");
        objects_.insert(cls, object);
        if (!connection_.registerObject(path, object, QDBusConnection::ExportAdaptors))
            throw std::runtime_error("The object path " + path.toStdString() + " is taken.");
    }
    return QDBusObjectPath(path);
}

QString TAutomationServer::Acquire(const QString& cls, QDBusObjectPath& path)
{
    return acquireFor(cls, message().service(), path);
}

QString TAutomationServer::acquireFor(const QString& cls, const QString& client, QDBusObjectPath& path)
{
    return guarded(*this, [&] {
        if (!offering_)
            throw ENotOffered();
        if (!makers_.contains(cls))
            objectFor(cls); // answers ClassNotRegistered before anything is taken
        if (instancing_ == TInstancing::SingleUse)
            take();
        prepare();
        path = objectFor(cls);
        addReference(client, path.path());
        return connection_.baseService();
    });
}

void TAutomationServer::take()
{
    offering_ = false;
    // The process is its client's from here: the idle time no longer runs,
    // also while its start-up makes the first object (before the client's
    // reference is counted).
    idleTimer_.stop();
    // The name stays with this process only until its successor owns it:
    // asked before the answer goes out, so that the successor replaces it.
    // (A process only queued for the name leaves the queue.)
    const uint answer = requestName(AllowReplacement | DoNotQueue);
    if (answer == PrimaryOwner || answer == AlreadyOwner) {
        ownsName_ = true;
        startSuccessor();
    } else {
        nameLeft();
    }
}

void TAutomationServer::prepare()
{
    if (prepared_ || !prepare_)
        return;
    prepared_ = true;
    prepare_();
}

void TAutomationServer::serveAcquire(const QString& cls, const QString& forClient, bool passedOn)
{
    if (passedOn && refuseAcquireFor(forClient))
        return;
    const QString client = passedOn ? forClient : message().service();
    // A client that found this process through the library's name (two
    // clients asking at the same moment, or one that looked the name up
    // before) is not turned away: its Acquire is passed on to the next
    // process, and that process's answer is the client's.
    if (!offering_ && instancing_ == TInstancing::SingleUse && makers_.contains(cls)) {
        forwardAcquire(cls, client);
        return;
    }
    QDBusObjectPath path;
    const QString unique = acquireFor(cls, client, path);
    if (isDelayedReply()) { // answered with an error
        // A process taken for nothing (its object could not be made) ends.
        if (!offering_)
            checkEnd();
        return;
    }
    setDelayedReply(true);
    const QDBusMessage reply = message().createReply(QVariantList{unique, QVariant::fromValue(path)});
    // The client hears of this process only once the name is another's: a
    // client that ends this process (even by SIGKILL) right after its
    // answer leaves the name with a process that offers.
    if (instancing_ == TInstancing::SingleUse && ownsName_)
        handovers_.append(reply);
    else
        connection().send(reply);
}

bool TAutomationServer::refuseAcquireFor(const QString& client)
{
    // Only a server of this program passes an Acquire on; a reference
    // counted for anyone else's word would keep this process alive for a
    // name its caller does not own.
    const QString sender = message().service();
    QDBusConnectionInterface* bus = connection_.interface();
    const QDBusReply<uint> uid = bus->serviceUid(sender);
    const QDBusReply<uint> pid = bus->servicePid(sender);
    if (!uid.isValid() || !pid.isValid() || uid.value() != ::geteuid() || !RunsThisProgram(pid.value())) {
        sendErrorReply(QDBusError::AccessDenied,
                       QStringLiteral("AcquireFor is taken only from a %1 server passing an Acquire on, and %2 is "
                                      "none: nothing was acquired. A client acquires its object with Acquire.")
                           .arg(lib_, sender));
        return true;
    }
    // This process's own name is no client's: a reference for it would
    // never go.
    if (!client.startsWith(QLatin1Char(':')) || client == connection_.baseService() ||
        !bus->isServiceRegistered(client).value()) {
        sendErrorReply(QDBusError::InvalidArgs,
                       QStringLiteral("AcquireFor names the client \"%1\", which is not the unique name of a "
                                      "connection on the bus: nothing was acquired.")
                           .arg(client));
        return true;
    }
    return false;
}

void TAutomationServer::forwardAcquire(const QString& cls, const QString& client)
{
    setDelayedReply(true);
    ++forwards_;
    sendForward({message(), cls, client});
}

void TAutomationServer::sendForward(const TForward& forward)
{
    // Sent to the owner's unique name: QtDBus would deliver a call to the
    // library's name here for as long as it takes this process for its
    // owner.
    const QDBusReply<QString> owner = connection_.interface()->serviceOwner(busName(lib_));
    const QString next = owner.isValid() ? owner.value() : QString();
    if (next == connection_.baseService()) {
        // The Acquire waits until the successor owns the name.
        waiting_.append(forward);
        startSuccessor();
        return;
    }
    // Starting a process may take a while on a busy machine.
    constexpr int StartMs = 120000;
    const QDBusMessage request = forward.request;
    const auto answer = [this, request](const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ReplyMessage)
            connection_.send(request.createReply(reply.arguments()));
        else
            connection_.send(request.createErrorReply(reply.errorName(), reply.errorMessage()));
        --forwards_;
        checkEnd();
    };
    if (next.isEmpty()) {
        // Nobody owns the name: the bus starts a process for it first.
        const QDBusMessage start = QDBusMessage::createMethodCall(
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("StartServiceByName"))
                                   << busName(lib_) << 0u;
        auto* pending = new QDBusPendingCallWatcher(connection_.asyncCall(start, StartMs), this);
        connect(pending, &QDBusPendingCallWatcher::finished, this,
                [this, forward, answer](QDBusPendingCallWatcher* done) {
                    done->deleteLater();
                    const QDBusMessage reply = done->reply();
                    if (reply.type() == QDBusMessage::ReplyMessage)
                        sendForward(forward);
                    else
                        answer(reply);
                });
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(next, factoryPath(lib_), QLatin1String(FactoryInterface),
                                                       QStringLiteral("AcquireFor"));
    call << forward.cls << forward.client;
    auto* pending = new QDBusPendingCallWatcher(connection_.asyncCall(call, StartMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [answer](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        answer(done->reply());
    });
}

void TAutomationServer::sendWaitingForwards()
{
    const QList<TForward> waiting = std::exchange(waiting_, {});
    for (const TForward& forward : waiting)
        sendForward(forward);
}

uint TAutomationServer::requestName(uint flags)
{
    const QDBusReply<uint> reply = connection_.interface()->call(QStringLiteral("RequestName"), busName(lib_), flags);
    return reply.isValid() ? reply.value() : 0;
}

void TAutomationServer::releaseName()
{
    connection_.interface()->call(QStringLiteral("ReleaseName"), busName(lib_));
    nameLeft();
}

void TAutomationServer::nameLeft()
{
    if (ownsName_)
        nameLeftAt_.start();
    ownsName_ = false;
    successorTimer_.stop();
    successorWatch_.stop();
    const QList<QDBusMessage> answers = std::exchange(handovers_, {});
    for (const QDBusMessage& answer : answers)
        connection_.send(answer);
}

void TAutomationServer::startSuccessor()
{
    if (successorStarted_)
        return;
    successorStarted_ = true;
    // The bus may have handed the name on already (its notice is on the way).
    const QDBusReply<QString> owner = connection_.interface()->serviceOwner(busName(lib_));
    if (!owner.isValid() || owner.value() != connection_.baseService()) {
        nameLeft();
        sendWaitingForwards();
        return;
    }
    // The bus starts nothing for a name that has an owner: this process
    // starts the next one itself, as its activation file would, and that
    // one replaces it as the name's owner.
    qint64 pid = 0;
    if (!QProcess::startDetached(QCoreApplication::applicationFilePath(), {QStringLiteral("-Embedding")}, QString(),
                                 &pid)) {
        giveUpSuccessor();
        return;
    }
    successorPid_ = pid;
    successorTimer_.start(SuccessorMs);
    successorWatch_.start(SuccessorWatchMs);
}

void TAutomationServer::giveUpSuccessor()
{
    if (!ownsName_)
        return;
    releaseName();
    sendWaitingForwards();
}

void TAutomationServer::nameAcquired(const QString& name)
{
    if (name == busName(lib_))
        ownsName_ = true;
}

void TAutomationServer::nameLost(const QString& name)
{
    if (name != busName(lib_))
        return;
    nameLeft();
    sendWaitingForwards();
}

QDBusObjectPath TAutomationServer::CreateObject(const QString& cls)
{
    const QString client = message().service();
    // A client that holds nothing here asks for its first object: like an
    // Acquire, that takes a single-use process for it alone, so the name
    // goes on to a new process for the next client.
    const bool first = !refs_.contains(client);
    const bool takes = first && offering_ && instancing_ == TInstancing::SingleUse && makers_.contains(cls);
    const QDBusObjectPath path = guarded(*this, [&] {
        if (!offering_ && first)
            throw ENotOffered();
        if (takes)
            take();
        if (makers_.contains(cls))
            prepare();
        const QDBusObjectPath made = objectFor(cls);
        addReference(client, made.path());
        return made;
    });
    if (isDelayedReply()) { // answered with an error
        // A process taken for nothing (its object could not be made) ends.
        if (takes)
            checkEnd();
        return path;
    }
    // As for an Acquire, the client hears of this process only once the
    // name is another's.
    if (takes && ownsName_) {
        setDelayedReply(true);
        handovers_.append(message().createReply(QVariant::fromValue(path)));
    }
    return path;
}

void TAutomationServer::ReleaseObject(const QDBusObjectPath& path)
{
    guarded(*this, [&] {
        const QString client = message().service();
        auto it = refs_.find(client);
        auto object = it == refs_.end() ? QHash<QString, int>::iterator() : it->find(path.path());
        if (it == refs_.end() || object == it->end())
            throw std::invalid_argument("The object " + path.path().toStdString() +
                                        " is not held by this client: nothing was released.");
        if (--object.value() <= 0)
            it->erase(object);
        if (it->isEmpty()) {
            refs_.erase(it);
            watcher_->removeWatchedService(client);
        }
        emit referencesChanged(references());
        checkEnd();
    });
}

void TAutomationServer::addReference(const QString& client, const QString& path)
{
    if (!refs_.contains(client)) {
        watcher_->addWatchedService(client);
        // A client that left before the watcher started is dropped as well.
        auto* pending = new QDBusPendingCallWatcher(
            connection_.interface()->asyncCall(QStringLiteral("NameHasOwner"), client), this);
        connect(pending, &QDBusPendingCallWatcher::finished, this, [this, client](QDBusPendingCallWatcher* call) {
            const QDBusPendingReply<bool> reply = *call;
            if (reply.isValid() && !reply.value())
                dropClient(client);
            call->deleteLater();
        });
    }
    ++refs_[client][path];
    idleTimer_.stop();
    emit referencesChanged(references());
}

void TAutomationServer::dropClient(const QString& client)
{
    if (refs_.remove(client) == 0)
        return;
    watcher_->removeWatchedService(client);
    emit referencesChanged(references());
    checkEnd();
}

void TAutomationServer::checkEnd()
{
    // A client whose Acquire was passed on waits for its answer from here.
    if (references() == 0 && forwards_ == 0)
        endProcess();
}

void TAutomationServer::endProcess()
{
    if (!automationStarted_ || ending_)
        return;
    ending_ = true;
    idleTimer_.stop();
    if (instancing_ == TInstancing::MultiUse) {
        QTimer::singleShot(0, this, [] { QCoreApplication::exit(0); });
        return;
    }
    if (offering_) {
        // Nobody acquired it: it gives the name up (or leaves the queue). An
        // Acquire on its way to it meanwhile is passed on.
        offering_ = false;
        const bool owned = ownsName_;
        releaseName();
        QTimer::singleShot(owned ? LingerMs : 0, this, &TAutomationServer::exitWhenAnswered);
        return;
    }
    // A client that looked the name up a moment ago may still send its
    // Acquire here, or look the owner up only now: the process stays a
    // moment to pass that on, and until its successor owns the name.
    if (ownsName_)
        startSuccessor();
    QTimer::singleShot(LingerMs, this, &TAutomationServer::exitWhenAnswered);
}

void TAutomationServer::exitWhenAnswered()
{
    // A client that found this process as the name's owner a moment before
    // it left sends its Acquire still here.
    const bool justLeft = nameLeftAt_.isValid() && !nameLeftAt_.hasExpired(LingerMs);
    if (forwards_ > 0 || ownsName_ || justLeft) {
        QTimer::singleShot(50, this, &TAutomationServer::exitWhenAnswered);
        return;
    }
    QCoreApplication::exit(0);
}

void TAutomationServer::busDisconnected()
{
    if (!automationStarted_)
        return;
    ending_ = true;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

} // namespace Automation

#include "factory.moc"
