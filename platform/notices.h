#pragma once
// Change notices posted between windows.
//
// A dialog that changed the model posts a notice to the main window; the
// main window refreshes the other dialogs and the chart. A notice is a
// TChangeNoticeEvent (event type QEvent::User + N for the message WM_APP + N)
// carrying the code, posted with QCoreApplication::postEvent to the object
// registered by SetMainFormHandle: delivery is asynchronous and in posting
// order. Before a main window is registered (or without an application
// object) notices go nowhere.
//
// The senders with their message numbers and the meaning of the code bits
// are in foundation/umessages.h.

#include <QEvent>
#include <QObject>

constexpr int WM_APP = 0x8000;

class TChangeNoticeEvent : public QEvent {
public:
    // `message` is WM_APP + 1 .. WM_APP + 7.
    TChangeNoticeEvent(int message, int code);
    int Message() const { return message_; }
    int Code() const { return code_; }
    // The Qt event type of a message (QEvent::User + message - WM_APP).
    static QEvent::Type TypeOf(int message);

private:
    int message_;
    int code_;
};

// The receiver of the notices (the main window); nullptr unregisters it.
void SetMainFormHandle(QObject* mainForm);
QObject* MainFormHandle();

// Posts a notice to the registered receiver; returns at once.
void PostChangeNotice(int message, int code);
// How many notices were posted since the program started (a dialog that
// posted none while it was shown changed nothing).
unsigned long long ChangeNoticesPosted();
