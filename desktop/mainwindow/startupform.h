#pragma once
// The start-up window: borderless, white, centred, with the program icon,
// "TARVEX", the version, the author and the copyright lines. It stays at
// least MinimumShowTime ms on the screen; the rest of that time passes with
// window events running (never a sleep), so the main window can finish
// building meanwhile.

#include <QWidget>

#include <cstdint>
#include <functional>

class QLabel;

class TStartUpForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int64_t MinimumShowTime = 3000; // ms

    // Milliseconds of a steady clock; tests hand in their own.
    using TClock = std::function<int64_t()>;
    explicit TStartUpForm(TClock Clock = {});

    // Shows the window and paints it at once; StartTime := now.
    void ShowSplash();
    // Milliseconds still to wait when it is hidden now: MinimumShowTime
    // minus the time shown when that lies between 0 and MinimumShowTime,
    // else 0.
    int64_t RemainingTime() const;
    // Waits out RemainingTime with events running, then hides the window.
    void HideSplash();

    int64_t StartTime = 0;
    int64_t ShowTime = 0;

    QLabel* TARVEXLabel;
    QLabel* VersionLabel;
    QLabel* AuthorLabel;
    QLabel* CopyrightLabel1;
    QLabel* CopyrightLabel2;
    QLabel* Image;

private:
    TClock clock_;
};

// The program icon (from the program's resources).
class QIcon;
QIcon ProgramIcon();
