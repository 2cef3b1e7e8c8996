// Tarvex program start: the model starts in its order, the settings switches
// and the automation registration switches end the program without a window,
// otherwise the automation classes are offered on the session bus, the
// start-up window shows while the main window and its dialogs are made, the
// main window opens (with a document named as the first argument) and the
// message loop runs.
//
//   tarvex                          a user's start: window, splash, classes offered
//   tarvex -Embedding               started by the bus for a client (also
//                                   -Automation): no splash, the window hidden
//                                   until a client shows it, messages off; the
//                                   process ends when its last object is released
//   tarvex -RegServerPerUser        writes the activation file and the interface
//                                   descriptions for this user and ends
//   tarvex -UnregServerPerUser      removes them (-RegServer, -UnregServer: the
//                                   same below the installation prefix)

#include "automation/server.h"
#include "foundation/programstart.h"
#include "foundation/windowkit/application.h"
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
    IgnoreFileSizeLimitSignal();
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

    // The automation registration switches: the modules start as for any
    // start, then the registration is written or removed and the program ends.
    const auto mode = Automation::startMode(Ucmdlineutils::FindSwitch);
    if (Automation::isRegistration(mode)) {
        QCoreApplication app(argc, argv);
        HeadlessMessagePresenter().Echo = true;
        Tarvex::Startup();
        const int rc = Automation::runRegistration(
            mode, uOleAuto::Registration(QString::fromStdString(Ucmdlineutils::ProgramFileName())));
        Tarvex::Shutdown();
        return rc;
    }
    const bool automationStart = mode == Automation::TStartMode::Automation;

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
    // The notes of the start (e.g. the default files a first start creates)
    // show once the main window stands, not before the start-up window.
    TMessagePresenter& messages = MessagePresenter();
    TMessageHold startNotes(messages);
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<Automation::TAutomationServer> server;
    bool started = false;

    // The program's start: the model, then the main window (hidden for an
    // automation start) with its dialogs.
    auto startProgram = [&] {
        started = true;
        SetMessagePresenter(&startNotes);
        Tarvex::Startup();
        // The start-up window while the main window and its dialogs are made;
        // none for an automation start or an unattended start-up check.
        std::unique_ptr<TStartUpForm> splash;
        if (!quitAfterStart && !Oleutils::RunningAsOLEServer()) {
            splash = std::make_unique<TStartUpForm>();
            splash->ShowSplash();
        }
        form = std::make_unique<TMainForm>();
        form->AutomationObjectsAlive = [&server] { return server && server->objectsAlive(); };
        // The program ends with its main window, not with the last window
        // shown: a hidden Tarvex whose message box or dialog closes stays
        // with the clients that hold it.
        form->Closed = [] { QCoreApplication::quit(); };
        if (splash) {
            splash->HideSplash();
            splash.reset();
        }
        if (!Oleutils::RunningAsOLEServer())
            form->show();
        SetMessagePresenter(&messages);
        if (quitAfterStart) {
            std::printf("Main window shown\n");
            std::fflush(stdout);
        } else if (!startNotes.Held().empty()) {
            // The window appears before the first box.
            QCoreApplication::processEvents();
        }
        startNotes.Release();
    };

    // An automation start offers the classes before anything else and makes
    // the model and the window only when a client takes the process (or asks
    // it for an object): a Tarvex started ahead of its script, as the
    // successor of a taken one, reads the settings, the data folders and the
    // default files of the moment the script takes it. A user's start offers
    // them once the main window stands. A user's Tarvex without a session
    // bus works on without automation; an unattended start-up check offers
    // nothing.
    auto offer = [&server, automationStart, &startProgram] {
        server = uOleAuto::CreateServer();
        if (automationStart)
            server->setPrepare(startProgram);
        QString error;
        if (server->start(automationStart, &error))
            return true;
        std::fprintf(stderr, "tarvex: automation is not available: %s\n", error.toLocal8Bit().constData());
        server.reset();
        return false;
    };
    app.setQuitOnLastWindowClosed(false);

    int rc = 0;
    if (automationStart) {
        if (!offer())
            return 1;
    } else {
        startProgram();
        if (!quitAfterStart)
            offer();
        form->OpenCommandLineDocument();
        if (quitAfterStart)
            QTimer::singleShot(0, form.get(), [&form] {
                std::printf("Main window ready: %s\n", form->Caption().toStdString().c_str());
                std::fflush(stdout);
                DataSaved = true;
                form->close();
            });
    }
    rc = app.exec();
    if (form)
        form->AutomationObjectsAlive = nullptr;
    form.reset();
    server.reset();

    RemoveWidgetPresenters();
    if (started)
        Tarvex::Shutdown();
    return rc;
}
