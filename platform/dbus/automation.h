#pragma once
// What the automation servers and their clients share on D-Bus: the names
// built from a ProgID "Lib.Class", the error replies and the guard that turns
// an exception inside a member into such a reply.
//
// Names for the ProgID "Tarvex.Setup":
//   bus name     org.orlavik.Tarvex
//   factory      /org/orlavik/Tarvex            (org.orlavik.Automation.Factory)
//   object       /org/orlavik/Tarvex/Setup
//   interface    org.orlavik.Tarvex.ISetup
//
// Every member of an adaptor runs inside guarded():
//
//   int TMyObject::get_Count()            // TMyObject : QObject, QDBusContext
//   {
//       return Automation::guarded(*this, [&] { return model.Count(); });
//   }
//
// An exception becomes the error reply org.orlavik.Automation.Error.<Name>
// with the exception's text: EBusy, EInvalidIndex, ENotOffered and
// EClassNotRegistered give their own names, exception types registered with
// mapException() the name given there, anything else "Unexpected". Nothing
// escapes to the event loop.

#include "platform/automationcall.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QMetaType>
#include <QString>

#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace Automation {

// ---- names ------------------------------------------------------------------

inline constexpr const char* FactoryInterface = "org.orlavik.Automation.Factory";

QString busName(const QString& lib);                            // org.orlavik.<Lib>
QString factoryPath(const QString& lib);                        // /org/orlavik/<Lib>
QString objectPath(const QString& lib, const QString& cls);     // /org/orlavik/<Lib>/<Class>
QString interfaceName(const QString& lib, const QString& cls);  // org.orlavik.<Lib>.I<Class>

// Splits "Lib.Class"; false when it is not of that form (both parts
// non-empty letters, digits or '_', one point).
bool splitProgId(const QString& progId, QString* lib, QString* cls);

// ---- errors -----------------------------------------------------------------

// Short error names; the reply's name is errorName(short).
inline constexpr const char* Unexpected = "Unexpected";
inline constexpr const char* Busy = "Busy";
inline constexpr const char* InvalidIndex = "InvalidIndex";
inline constexpr const char* NotOffered = "NotOffered";
inline constexpr const char* ClassNotRegistered = "ClassNotRegistered";

QString errorName(const char* shortName); // org.orlavik.Automation.Error.<Name>

// Base of the exceptions that carry their own error name.
class EAutomationError : public std::runtime_error {
public:
    EAutomationError(const char* shortName, const std::string& text) : std::runtime_error(text), name_(shortName) {}
    const char* shortName() const noexcept { return name_; }

private:
    const char* name_;
};

struct EBusy : EAutomationError {
    explicit EBusy(const std::string& text = "The program is busy.") : EAutomationError(Busy, text) {}
};
struct EInvalidIndex : EAutomationError {
    explicit EInvalidIndex(const std::string& text = "Index out of range.") : EAutomationError(InvalidIndex, text) {}
};
struct ENotOffered : EAutomationError {
    explicit ENotOffered(const std::string& text = "This instance is held by another client.")
        : EAutomationError(NotOffered, text)
    {}
};
struct EClassNotRegistered : EAutomationError {
    explicit EClassNotRegistered(const std::string& text) : EAutomationError(ClassNotRegistered, text) {}
};

// A translator looks at an exception that is none of the above and returns a
// short error name for it, or nullptr when it does not know it.
using ErrorTranslator = std::function<const char*(const std::exception&)>;
void installErrorTranslator(ErrorTranslator translator);
void removeErrorTranslators();

// Exceptions of type E (and derived types) answer with `shortName`.
template <class E>
void mapException(const char* shortName)
{
    installErrorTranslator([shortName](const std::exception& e) -> const char* {
        return dynamic_cast<const E*>(&e) ? shortName : nullptr;
    });
}

// The short name and text for the exception being handled (call inside a
// catch block).
std::pair<const char*, QString> describeCurrentException();

// Wakes the event dispatcher at the start of a member (see guarded()).
void wakeEventLoopForPendingCalls();

// The D-Bus calls this process is answering at this moment. A call answered
// while another waits in an event loop of its own (a message box or dialog
// it shows, the events a long command lets run) counts on top of it, so
// more than one means that the call being answered runs inside another.
// guarded() counts each call once, however deeply its members nest.
int callsBeingServed();
// The unique bus name of the client whose call is being answered (the
// innermost); empty outside a D-Bus call.
QString callerBeingServed();

class TServedCallScope {
public:
    explicit TServedCallScope(const QDBusContext& context);
    ~TServedCallScope();
    TServedCallScope(const TServedCallScope&) = delete;
    TServedCallScope& operator=(const TServedCallScope&) = delete;

private:
    bool counted_ = false;
};

// Runs `member`; an exception is answered as an error reply to the D-Bus call
// that `context` is serving, and a default value is returned (QtDBus then
// sends the error instead of that value). Outside a D-Bus call the exception
// is passed on to the C++ caller. While `member` runs,
// Platform::InAutomationCall() is true.
template <class F>
auto guarded(const QDBusContext& context, F&& member) -> std::invoke_result_t<F>
{
    using R = std::invoke_result_t<F>;
    wakeEventLoopForPendingCalls();
    const Platform::TAutomationCallScope call;
    const TServedCallScope served(context);
    try {
        return std::forward<F>(member)();
    } catch (...) {
        if (!context.calledFromDBus())
            throw;
        const auto [name, text] = describeCurrentException();
        context.sendErrorReply(errorName(name), text);
    }
    if constexpr (!std::is_void_v<R>)
        return R{};
}

// ---- calls ------------------------------------------------------------------

// Sends `call` on `bus` and returns its reply, or an error reply when none
// came within `timeoutMs`. While it waits, this thread's event loop runs
// (user input excluded): calls to this process's own objects are answered
// meanwhile, so two processes calling each other do not lock up. Use it in
// place of QDBusConnection::call(..., QDBus::BlockWithGui), whose wait can
// miss a reply that arrives just as it starts and then never ends.
QDBusMessage callServingEvents(const QDBusConnection& bus, const QDBusMessage& call, int timeoutMs);

// ---- values -----------------------------------------------------------------

// An object crossing the boundary as an argument: D-Bus type (so), the bus
// name of its process and its path.
struct TObjectRef {
    QString service;
    QDBusObjectPath path;
    bool operator==(const TObjectRef&) const = default;
};
QDBusArgument& operator<<(QDBusArgument& arg, const TObjectRef& ref);
const QDBusArgument& operator>>(const QDBusArgument& arg, TObjectRef& ref);

// Registers the value types above with QtDBus; servers and clients call it
// once before their first call (TAutomationServer and TAutomationClient do).
void registerTypes();

} // namespace Automation

Q_DECLARE_METATYPE(Automation::TObjectRef)
