#pragma once
// The main window's side of the change notices (foundation/umessages.h).
//
// The main window creates one receiver when it is created, before any
// dialog exists:
//   auto* notices = new TChangeNoticeReceiver(this);   // registers `this`
//   connect(notices, &TChangeNoticeReceiver::SetupChange, this, &TMainForm::SetupChanged);
// The receiver makes the window the target of every notice
// (SetMainFormHandle) and turns the notices posted to it into signals, in
// posting order; the code is the set of flags the sender gave (ncEverything
// = all). Destroying the receiver (with its window) unregisters the window.
//
// While a long command runs, notices are held instead of handled (Hold);
// the matching Release hands the held ones on in posting order. Holds nest.

#include "foundation/umessages.h"

#include <QObject>
#include <QPointer>

#include <deque>
#include <utility>

class TChangeNoticeReceiver : public QObject {
    Q_OBJECT
public:
    explicit TChangeNoticeReceiver(QObject* mainForm);
    ~TChangeNoticeReceiver() override;

    QObject* MainForm() const { return mainForm_; }

    void Hold() { ++held_; }
    void Release();
    bool Held() const { return held_ > 0; }

Q_SIGNALS:
    // Every notice: the message (WM_TARGET_CHANGE ... WM_CHI2_CHANGE) and its code.
    void Notice(int Message, int Code);
    void TargetChange(int Code);
    void SetupChange(int Code);
    void CalcChange(int Code);
    void FitPerform(int Code);
    void PileupCalculate(int Code);
    void SmoothChange(int Code);
    void Chi2Change(int Code);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Deliver(int Message, int Code);

    QPointer<QObject> mainForm_;
    int held_ = 0;
    std::deque<std::pair<int, int>> pending_; // message, code
};

// The notice an event carries, or nullptr when it is none.
const TChangeNoticeEvent* AsChangeNotice(const QEvent* event);
