/*
 * Creates and releases a server's automation objects over D-Bus, and remembers for each library
 * the process this client holds and the classes it has made there. create() sends either Acquire
 * to the library's bus name or CreateObject to the held process, and records the answer in held_.
 * release() sends ReleaseObject and forgets the process once none of its classes are left.
 */
#include "platform/dbus/client.h"

#include <QDBusMessage>
#include <QFileInfo>
#include <QThread>

namespace Automation {

TAutomationClient::TAutomationClient(const QDBusConnection& connection) : connection_(connection) { registerTypes(); }

TAutomationObject TAutomationClient::create(const QString& progId)
{
    TAutomationObject object;
    // A ProgID that splitProgId cannot split is answered with InvalidArgs and no bus call; the
    // result stays false because service is empty.
    if (!splitProgId(progId, &object.lib, &object.cls)) {
        object.error = QDBusError(QDBusError::InvalidArgs, QStringLiteral("Not a ProgID: \"") + progId + '"');
        return object;
    }
    // operator[] adds an empty entry for a new library; if the call below fails, service stays
    // empty, so the next create() acquires again.
    THeld& held = held_[object.lib];
    // Example: held is Tarvex with {App}. create("Tarvex.App") acquires a new process, while
    // create("Tarvex.Setup") sends CreateObject to the held one.
    const bool acquire = held.service.isEmpty() || held.classes.contains(object.cls);

    if (!acquire) {
        QDBusMessage call = QDBusMessage::createMethodCall(held.service, factoryPath(object.lib), FactoryInterface,
                                                           QStringLiteral("CreateObject"));
        call << object.cls;
        const QDBusMessage reply = connection_.call(call, QDBus::Block, INT_MAX);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
            object.error = QDBusError(reply);
            return object;
        }
        object.service = held.service;
        object.path = reply.arguments().at(0).value<QDBusObjectPath>();
        held.classes.insert(object.cls);
        return object;
    }

    QDBusMessage reply;
    for (int attempt = 1; attempt <= AcquireAttempts; ++attempt) {
        QDBusMessage call = QDBusMessage::createMethodCall(busName(object.lib), factoryPath(object.lib),
                                                           FactoryInterface, QStringLiteral("Acquire"));
        call << object.cls;
        reply = connection_.call(call, QDBus::Block, INT_MAX);
        // Another client took the process a moment earlier, or the process
        // the name led to left the bus before it answered (it was killed,
        // and the bus had not noticed yet): the name leads elsewhere now.
        const bool again = reply.type() == QDBusMessage::ErrorMessage &&
                           (reply.errorName() == errorName(NotOffered) ||
                            reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply"));
        if (!again)
            break;
        // Waits 20, 40 … 160 ms between attempts, 720 ms at most.
        QThread::msleep(20 * attempt);
    }
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
        object.error = QDBusError(reply);
        return object;
    }
    object.service = reply.arguments().at(0).toString();
    object.path = reply.arguments().at(1).value<QDBusObjectPath>();
    // A newly acquired process replaces the held one, so its class set restarts with this class
    // only.
    held.service = object.service;
    held.classes = {object.cls};
    return object;
}

bool TAutomationClient::release(const TAutomationObject& object)
{
    if (!object)
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(object.service, factoryPath(object.lib), FactoryInterface,
                                                       QStringLiteral("ReleaseObject"));
    call << QVariant::fromValue(object.path);
    const QDBusMessage reply = connection_.call(call, QDBus::Block, INT_MAX);
    // Once the held process has none of this client's objects left, the
    // next object of the library is acquired anew.
    auto it = held_.find(object.lib);
    // An object from an earlier held process leaves the current entry untouched.
    if (it != held_.end() && it->service == object.service) {
        it->classes.remove(object.cls);
        if (it->classes.isEmpty())
            held_.erase(it);
    }
    return reply.type() == QDBusMessage::ReplyMessage;
}

QString TAutomationClient::absoluteFileName(const QString& fileName)
{
    // An empty name stays empty instead of becoming the current folder.
    return fileName.isEmpty() ? fileName : QFileInfo(fileName).absoluteFilePath();
}

} // namespace Automation
