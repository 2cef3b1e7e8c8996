/*
 * Turns change-notice events posted to the main window into signals. The receiver filters the
 * window's events. A notice is delivered at once, or queued while Hold has been called more often
 * than Release; Release then delivers the queue in posting order.
 */
#include "foundation/windowkit/changenotices.h"

const TChangeNoticeEvent* AsChangeNotice(const QEvent* event)
{
    if (!event)
        return nullptr;
    const int type = event->type();
    // Only event types in the change-notice range reach the dynamic_cast, so ordinary events are
    // turned away by a compare.
    if (type < TChangeNoticeEvent::TypeOf(WM_TARGET_CHANGE) || type > TChangeNoticeEvent::TypeOf(WM_CHI2_CHANGE))
        return nullptr;
    return dynamic_cast<const TChangeNoticeEvent*>(event);
}

TChangeNoticeReceiver::TChangeNoticeReceiver(QObject* mainForm) : QObject(mainForm), mainForm_(mainForm)
{
    if (mainForm) {
        mainForm->installEventFilter(this);
        SetMainFormHandle(mainForm);
    }
}

TChangeNoticeReceiver::~TChangeNoticeReceiver()
{
    // Unregisters only if the handle still names this receiver's window, so a handle set by a
    // later receiver survives.
    if (MainFormHandle() == mainForm_.data())
        SetMainFormHandle(nullptr);
}

bool TChangeNoticeReceiver::eventFilter(QObject* watched, QEvent* event)
{
    const TChangeNoticeEvent* notice = watched == mainForm_.data() ? AsChangeNotice(event) : nullptr;
    if (!notice)
        return QObject::eventFilter(watched, event);
    if (held_ > 0)
        pending_.emplace_back(notice->Message(), notice->Code());
    else
        Deliver(notice->Message(), notice->Code());
    // Notices are consumed here, so the window itself never handles them.
    return true;
}

void TChangeNoticeReceiver::Release()
{
    // An unmatched Release leaves held_ at 0 and only drains the queue.
    if (held_ > 0)
        --held_;
    // A handler may start a long command that holds again: the rest waits for it.
    while (held_ == 0 && !pending_.empty()) {
        const auto [message, code] = pending_.front();
        pending_.pop_front();
        Deliver(message, code);
    }
}

void TChangeNoticeReceiver::Deliver(int Message, int code)
{
    // Notice goes out for every message before its specific signal; a message outside the seven
    // emits only Notice.
    Q_EMIT Notice(Message, code);
    switch (Message) {
    case WM_TARGET_CHANGE: Q_EMIT TargetChange(code); break;
    case WM_SETUP_CHANGE: Q_EMIT SetupChange(code); break;
    case WM_CALC_CHANGE: Q_EMIT CalcChange(code); break;
    case WM_FIT_PERFORM: Q_EMIT FitPerform(code); break;
    case WM_PILEUP_CALCULATE: Q_EMIT PileupCalculate(code); break;
    case WM_SMOOTH_CHANGE: Q_EMIT SmoothChange(code); break;
    case WM_CHI2_CHANGE: Q_EMIT Chi2Change(code); break;
    }
}
