// Tarvex program start: the model starts in its order, the settings switches
// end the program without a window, otherwise the start-up window shows
// while the main window and its dialogs are made, the main window opens
// (with a document named as the first argument) and the message loop runs.

#include "desktop/mainwindow/application.h"
#include "desktop/mainwindow/mainform.h"
#include "desktop/mainwindow/startupform.h"
#include "desktop/startup.h"
#include "foundation/cmdline.h"
#include "foundation/globals.h"
#include "foundation/registration.h"
#include "foundation/version.h"
#include "foundation/windowkit/widgetpresenters.h"
#include "platform/presenters.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char** argv)
{
    bool quitAfterStart = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Tarvex %s\n", Progver::ProgramVersion().c_str());
            return 0;
        }
        // For start-up checks: the window closes as soon as the message loop runs.
        if (std::strcmp(argv[i], "--quit-after-start") == 0)
            quitAfterStart = true;
    }
    Ucmdlineutils::SetCommandLine(argc, argv);

    // REGISTER and UNREGISTER write or delete the settings and end without a window.
    if (Ucmdlineutils::DoUnregister() || Ucmdlineutils::DoRegister()) {
        QCoreApplication app(argc, argv);
        HeadlessMessagePresenter().Echo = true;
        Tarvex::Startup();
        if (Ucmdlineutils::DoUnregister())
            UnregisterSettings();
        else
            RegisterSettingsDefaults();
        Tarvex::Shutdown();
        return 0;
    }

    TTarvexApplication app(argc, argv);
    QApplication::setApplicationName("TARVEX");
    QApplication::setWindowIcon(ProgramIcon());
    // The menu entry this window belongs to (its icon in docks and task bars).
    QGuiApplication::setDesktopFileName("org.orlavik.Tarvex");
    // A start-up check runs unattended: its messages go to standard error.
    if (quitAfterStart)
        HeadlessMessagePresenter().Echo = true;
    else
        InstallWidgetPresenters();
    Tarvex::Startup();

    // The start-up window while the main window and its dialogs are made;
    // none for an automation start or an unattended start-up check.
    std::unique_ptr<TStartUpForm> splash;
    if (!quitAfterStart && !Oleutils::RunningAsOLEServer()) {
        splash = std::make_unique<TStartUpForm>();
        splash->ShowSplash();
    }

    int rc = 0;
    {
        TMainForm form;
        if (splash) {
            splash->HideSplash();
            splash.reset();
        }
        if (!Oleutils::RunningAsOLEServer())
            form.show();
        form.OpenCommandLineDocument();
        if (quitAfterStart)
            QTimer::singleShot(0, &form, [&form] {
                std::printf("Main window ready: %s\n", form.Caption().toStdString().c_str());
                std::fflush(stdout);
                DataSaved = true;
                form.close();
            });
        rc = app.exec();
    }

    RemoveWidgetPresenters();
    Tarvex::Shutdown();
    return rc;
}
