#pragma once
// The QApplication of the window-kit tests (offscreen platform) and a way to
// answer a modal window from inside its event loop.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace testapp {

inline QApplication& App()
{
    static int argc = 1;
    static char name[] = "windowkit_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv); // lives to the end of the run
    return *app;
}

// Runs `act` on the modal window as soon as one shows (polling its event
// loop); a window that never shows fails the test after about two seconds.
inline void WhenModal(std::function<void(QWidget*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            act(modal);
        } else if (++*tries > 400) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal window showed";
        }
    });
    timer->start();
}

} // namespace testapp
