/*
 * Hands change notices to one registered receiver as queued Qt events, and counts every call
 * whether it is delivered or not.
 */
#include "platform/notices.h"

#include <QCoreApplication>
#include <QPointer>

TChangeNoticeEvent::TChangeNoticeEvent(int message, int code) : QEvent(TypeOf(message)), message_(message), code_(code)
{}

QEvent::Type TChangeNoticeEvent::TypeOf(int message)
{
    // Example: WM_APP + 3 becomes QEvent::User + 3.
    return static_cast<QEvent::Type>(QEvent::User + (message - WM_APP));
}

namespace {
unsigned long long posted = 0;

QPointer<QObject>& Receiver()
{
    // This is a QPointer, so a destroyed main window reads as null and later notices are dropped.
    static QPointer<QObject> receiver;
    return receiver;
}
} // namespace

void SetMainFormHandle(QObject* mainForm) { Receiver() = mainForm; }
QObject* MainFormHandle() { return Receiver().data(); }

unsigned long long ChangeNoticesPosted() { return posted; }

void PostChangeNotice(int message, int code)
{
    ++posted;
    QObject* target = Receiver().data();
    if (!target || !QCoreApplication::instance())
        return;
    QCoreApplication::postEvent(target, new TChangeNoticeEvent(message, code));
}
