#pragma once
// The base of the automation objects that hold nothing of their own: a
// QObject served on the bus whose members run inside Automation::guarded()
// (an exception becomes an error reply on the bus and is passed on to a C++
// caller).
//
//   double TFit::Chi2() { return Guarded([&] { return ...; }); }

#include "platform/dbus/automation.h"

#include <QDBusContext>
#include <QObject>

#include <utility>

namespace uOleAuto {

class TAutomationObject : public QObject, protected QDBusContext {
    // The meta-object names QDBusContext, so that QtDBus finds the context
    // of a call in every derived object.
    Q_OBJECT
protected:
    explicit TAutomationObject(QObject* parent) : QObject(parent) {}

    template <class F>
    auto Guarded(F&& member)
    {
        return Automation::guarded(*this, std::forward<F>(member));
    }
};

} // namespace uOleAuto
