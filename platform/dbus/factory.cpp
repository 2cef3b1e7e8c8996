#include "platform/dbus/factory.h"

#include "platform/dbus/automation.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

#include <stdexcept>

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
    void Acquire(const QString& className) { server_->serveAcquire(className, QString()); }
    QDBusObjectPath CreateObject(const QString& className) { return server_->CreateObject(className); }
    void ReleaseObject(const QDBusObjectPath& path) { server_->ReleaseObject(path); }
    void AcquireFor(const QString& className, const QString& client) { server_->serveAcquire(className, client); }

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

    const auto reply = connection_.interface()->registerService(busName(lib_), QDBusConnectionInterface::QueueService,
                                                                QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid())
        return fail(reply.error().message());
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
        path = objectFor(cls);
        addReference(client, path.path());
        if (instancing_ == TInstancing::SingleUse) {
            offering_ = false;
            // Given up before the reply is sent, so the bus has let go of
            // the name when the client reads the answer; through the
            // connection, so that a call to the name from here (an Acquire
            // passed on) goes to the bus and not back to this process.
            connection_.unregisterService(busName(lib_));
        }
        return connection_.baseService();
    });
}

void TAutomationServer::serveAcquire(const QString& cls, const QString& forClient)
{
    const QString client = forClient.isEmpty() ? message().service() : forClient;
    // A client that found this process through the library's name while it
    // still held it (two clients asking at the same moment) is not turned
    // away: its Acquire is passed on to the library's name, which by now
    // leads to another process or starts one, and that process's answer is
    // the client's.
    if (!offering_ && instancing_ == TInstancing::SingleUse && makers_.contains(cls)) {
        forwardAcquire(cls, client);
        return;
    }
    QDBusObjectPath path;
    const QString unique = acquireFor(cls, client, path);
    if (isDelayedReply()) // answered with an error
        return;
    setDelayedReply(true);
    connection().send(message().createReply(QVariantList{unique, QVariant::fromValue(path)}));
}

void TAutomationServer::forwardAcquire(const QString& cls, const QString& client)
{
    setDelayedReply(true);
    const QDBusMessage request = message();
    QDBusMessage call = QDBusMessage::createMethodCall(busName(lib_), factoryPath(lib_),
                                                       QLatin1String(FactoryInterface), QStringLiteral("AcquireFor"));
    call << cls << client;
    // Starting a process may take a while on a busy machine.
    constexpr int StartMs = 120000;
    auto* pending = new QDBusPendingCallWatcher(connection_.asyncCall(call, StartMs), this);
    ++forwards_;
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, request](QDBusPendingCallWatcher* done) {
        const QDBusMessage reply = done->reply();
        if (reply.type() == QDBusMessage::ReplyMessage)
            connection_.send(request.createReply(reply.arguments()));
        else
            connection_.send(request.createErrorReply(reply.errorName(), reply.errorMessage()));
        done->deleteLater();
        --forwards_;
        checkEnd();
    });
}

QDBusObjectPath TAutomationServer::CreateObject(const QString& cls)
{
    return guarded(*this, [&] {
        const QString client = message().service();
        if (!offering_ && !refs_.contains(client))
            throw ENotOffered();
        const QDBusObjectPath path = objectFor(cls);
        addReference(client, path.path());
        return path;
    });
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
    // A process that gave its name away may still get an Acquire from a
    // client that looked the name up just before: it stays a moment to pass
    // that on instead of leaving the client without an answer.
    QTimer::singleShot(offering_ ? 0 : LingerMs, this, &TAutomationServer::exitWhenAnswered);
}

void TAutomationServer::exitWhenAnswered()
{
    if (forwards_ > 0) {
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
