#include "foundation/windowkit/changenotices.h"

const TChangeNoticeEvent* AsChangeNotice(const QEvent* event)
{
    if (!event)
        return nullptr;
    const int type = event->type();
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
    if (MainFormHandle() == mainForm_.data())
        SetMainFormHandle(nullptr);
}

bool TChangeNoticeReceiver::eventFilter(QObject* watched, QEvent* event)
{
    const TChangeNoticeEvent* notice = watched == mainForm_.data() ? AsChangeNotice(event) : nullptr;
    if (!notice)
        return QObject::eventFilter(watched, event);
    const int code = notice->Code();
    Q_EMIT Notice(notice->Message(), code);
    switch (notice->Message()) {
    case WM_TARGET_CHANGE:
        Q_EMIT TargetChange(code);
        break;
    case WM_SETUP_CHANGE:
        Q_EMIT SetupChange(code);
        break;
    case WM_CALC_CHANGE:
        Q_EMIT CalcChange(code);
        break;
    case WM_FIT_PERFORM:
        Q_EMIT FitPerform(code);
        break;
    case WM_PILEUP_CALCULATE:
        Q_EMIT PileupCalculate(code);
        break;
    case WM_SMOOTH_CHANGE:
        Q_EMIT SmoothChange(code);
        break;
    case WM_CHI2_CHANGE:
        Q_EMIT Chi2Change(code);
        break;
    }
    return true;
}
