#include "platform/notices.h"

#include <QCoreApplication>
#include <QPointer>

TChangeNoticeEvent::TChangeNoticeEvent(int message, int code) : QEvent(TypeOf(message)), message_(message), code_(code)
{}

QEvent::Type TChangeNoticeEvent::TypeOf(int message)
{
    return static_cast<QEvent::Type>(QEvent::User + (message - WM_APP));
}

namespace {
QPointer<QObject>& Receiver()
{
    static QPointer<QObject> receiver;
    return receiver;
}
} // namespace

void SetMainFormHandle(QObject* mainForm) { Receiver() = mainForm; }
QObject* MainFormHandle() { return Receiver().data(); }

void PostChangeNotice(int message, int code)
{
    QObject* target = Receiver().data();
    if (!target || !QCoreApplication::instance())
        return;
    QCoreApplication::postEvent(target, new TChangeNoticeEvent(message, code));
}
