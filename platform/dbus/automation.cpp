#include "platform/dbus/automation.h"

#include <QAbstractEventDispatcher>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QEventLoop>
#include <QList>
#include <QRegularExpression>

#include <exception>
#include <vector>

namespace Automation {

QString busName(const QString& lib) { return QStringLiteral("org.orlavik.") + lib; }
QString factoryPath(const QString& lib) { return QStringLiteral("/org/orlavik/") + lib; }
QString objectPath(const QString& lib, const QString& cls) { return factoryPath(lib) + QLatin1Char('/') + cls; }
QString interfaceName(const QString& lib, const QString& cls) { return busName(lib) + QStringLiteral(".I") + cls; }

bool splitProgId(const QString& progId, QString* lib, QString* cls)
{
    static const QRegularExpression form(QStringLiteral("^([A-Za-z0-9_]+)\\.([A-Za-z0-9_]+)$"));
    const auto m = form.match(progId);
    if (!m.hasMatch())
        return false;
    if (lib)
        *lib = m.captured(1);
    if (cls)
        *cls = m.captured(2);
    return true;
}

QString errorName(const char* shortName)
{
    return QStringLiteral("org.orlavik.Automation.Error.") + QLatin1String(shortName);
}

namespace {
std::vector<ErrorTranslator>& Translators()
{
    static std::vector<ErrorTranslator> list;
    return list;
}
} // namespace

void installErrorTranslator(ErrorTranslator translator) { Translators().push_back(std::move(translator)); }
void removeErrorTranslators() { Translators().clear(); }

std::pair<const char*, QString> describeCurrentException()
{
    try {
        throw;
    } catch (const EAutomationError& e) {
        return {e.shortName(), QString::fromUtf8(e.what())};
    } catch (const std::exception& e) {
        for (const auto& translate : Translators())
            if (const char* name = translate(e))
                return {name, QString::fromUtf8(e.what())};
        return {Unexpected, QString::fromUtf8(e.what())};
    } catch (...) {
        return {Unexpected, QStringLiteral("An unknown error occurred.")};
    }
}

// Calls that arrived together with this one wait as posted events behind
// it. When the member lets events run (a calculation's progress pump, a
// modal dialog's loop), the event loop would not look at them again until
// something new arrives: a wake-up makes it deliver them at once.
void wakeEventLoopForPendingCalls()
{
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
}

namespace {

// The calls being answered, the outermost first: each by its message, which
// stays in place while the call is answered.
QList<const QDBusMessage*>& ServedCalls()
{
    static QList<const QDBusMessage*> calls;
    return calls;
}

} // namespace

TServedCallScope::TServedCallScope(const QDBusContext& context)
{
    if (!context.calledFromDBus())
        return;
    const QDBusMessage* call = &context.message();
    QList<const QDBusMessage*>& calls = ServedCalls();
    if (!calls.isEmpty() && calls.constLast() == call)
        return;
    calls.append(call);
    counted_ = true;
}

TServedCallScope::~TServedCallScope()
{
    if (counted_)
        ServedCalls().removeLast();
}

int callsBeingServed() { return int(ServedCalls().size()); }

QString callerBeingServed()
{
    const QList<const QDBusMessage*>& calls = ServedCalls();
    return calls.isEmpty() ? QString() : calls.constLast()->service();
}

// QDBusConnection::call() with BlockWithGui looks at the reply, and only
// after that, without holding the pending call's lock, installs what is to
// end its event loop: a reply that arrives in between ends nothing, and the
// loop runs on for good (the timeout's error reply is lost the same way). A
// watcher registers under that lock and reports a call that has already
// finished, so the loop below ends on every reply, the timeout's included.
QDBusMessage callServingEvents(const QDBusConnection& bus, const QDBusMessage& call, int timeoutMs)
{
    QDBusPendingCallWatcher watcher(bus.asyncCall(call, timeoutMs));
    if (!watcher.isFinished()) {
        QEventLoop loop;
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    }
    return watcher.reply();
}

QDBusArgument& operator<<(QDBusArgument& arg, const TObjectRef& ref)
{
    arg.beginStructure();
    arg << ref.service << ref.path;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, TObjectRef& ref)
{
    arg.beginStructure();
    arg >> ref.service >> ref.path;
    arg.endStructure();
    return arg;
}

void registerTypes()
{
    static const bool done = [] {
        qDBusRegisterMetaType<TObjectRef>();
        return true;
    }();
    (void)done;
}

} // namespace Automation
