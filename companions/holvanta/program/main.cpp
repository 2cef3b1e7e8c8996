// Holvanta: the depth resolution of a Tarvex document, calculated by a
// Tarvex of its own, over depth, incident angle and energy.
//
//   holvanta [file]                 the main window; opens the file
//   holvanta -Embedding             started by the bus for a client: hidden
//                                   until App.Show, ends after the last
//                                   client lets go (when shown, once the
//                                   user closes the window as well)
//   holvanta -RegServerPerUser      writes the activation file and ends
//   holvanta -UnregServerPerUser    removes it (-RegServer, -UnregServer:
//                                   the same below the installation prefix)

#include "app_adaptor.h"
#include "depthresolutions_adaptor.h"

#include "companions/holvanta/logviewform.h"
#include "companions/holvanta/oleauto.h"
#include "companions/tarvexclient/dbusclient.h"
#include "foundation/programstart.h"
#include "foundation/cmdline.h"
#include "foundation/globals.h"
#include "foundation/windowkit/application.h"
#include "foundation/windowkit/widgetpresenters.h"
#include "platform/dbus/factory.h"
#include "platform/dbus/registration.h"
#include "platform/presenters.h"

#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <cstdio>

namespace {

// Boxes show while the main window does; a hidden Holvanta serving a client
// writes them to standard error instead of waiting for a click nobody sees.
// A shown Holvanta serving a client leaves a box that only informs on the
// screen without waiting for it (the client's call ends meanwhile); a question
// gets the answer of a box nobody sees.
class TVisibleWindowPresenter : public TMessagePresenter {
public:
    int Present(const TMessageRequest& request) override
    {
        if (!Form || !Form->isVisible())
            return HeadlessMessagePresenter().Present(request);
        if (!Holvanta::ServingClient())
            return widget_.Present(request);
        const unsigned buttons = request.Buttons ? request.Buttons : unsigned(mbOK);
        if (buttons & ~unsigned(mbOK | mbClose))
            return HeadlessMessagePresenter().Present(request);
        ShowWithoutWaiting(request);
        return DefaultMessageAnswer(buttons);
    }
    QPointer<QWidget> Form;

private:
    void ShowWithoutWaiting(const TMessageRequest& request)
    {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        switch (request.Kind) {
        case TMsgDlgType::mtError: icon = QMessageBox::Critical; break;
        case TMsgDlgType::mtWarning: icon = QMessageBox::Warning; break;
        case TMsgDlgType::mtInformation: icon = QMessageBox::Information; break;
        default: break;
        }
        auto* box =
            new QMessageBox(icon, QString::fromStdString(request.Title),
                            QString::fromStdString(request.Text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                            QMessageBox::Ok, Form);
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        box->show();
        HeadlessMessagePresenter().Present(request); // also on standard error, as a hidden window's
    }

    TWidgetMessagePresenter widget_;
};

} // namespace

int main(int argc, char** argv)
{
    IgnoreFileSizeLimitSignal();
    TTarvexApplication app(argc, argv);
    Ucmdlineutils::SetCommandLine(argc, argv);
    // The name only, no display name: the desktop would add " — Holvanta" to
    // every window title, which names the program itself ("Holvanta - <file>").
    QApplication::setApplicationName(QStringLiteral("Holvanta"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/holvanta/holvanta.svg")));

    const QString lib = QStringLiteral("Holvanta");
    const auto mode = Automation::startMode(Ucmdlineutils::FindSwitch);
    if (Automation::isRegistration(mode)) {
        const Automation::TRegistration reg{
            lib,
            QString::fromStdString(Ucmdlineutils::ProgramFileName()),
            {{QStringLiteral("App"), QStringLiteral(":/dbus/org.orlavik.Holvanta.IApp.xml")},
             {QStringLiteral("DepthResolutions"),
              QStringLiteral(":/dbus/org.orlavik.Holvanta.IDepthResolutions.xml")}}};
        return Automation::runRegistration(mode, reg);
    }
    const bool embedded = mode == Automation::TStartMode::Automation;

    InitFoundationGlobals();
    InstallWidgetPresenters();
    HeadlessMessagePresenter().Echo = true;
    TVisibleWindowPresenter boxes;
    SetMessagePresenter(&boxes);

    int rc = 0;
    {
        Holvanta::TLogViewForm form([] { return ConnectTarvex(AllTarvexClasses); });
        boxes.Form = &form;
        Automation::TAutomationServer server(lib, Automation::TInstancing::MultiUse);
        server.addClass(QStringLiteral("App"), [&form] {
            auto* object = new Holvanta::TApp(&form);
            new AppAdaptor(object);
            return object;
        });
        server.addClass(QStringLiteral("DepthResolutions"), [&form] {
            auto* object = new Holvanta::TDepthResolutions(&form);
            new DepthResolutionsAdaptor(object);
            return object;
        });
        QString error;
        if (!server.start(embedded, &error)) {
            std::fprintf(stderr, "holvanta: %s\n", error.toLocal8Bit().constData());
            if (embedded)
                rc = 1;
        }
        if (rc == 0) {
            if (!embedded) {
                form.show();
                const QStringList args = QCoreApplication::arguments();
                if (args.size() > 1 && !args[1].startsWith(QLatin1Char('-'))) {
                    const std::string file = args[1].toStdString();
                    QTimer::singleShot(0, &form, [&form, file] { form.OpenFile(file); });
                }
            }
            // A user start ends with its window; an automation start when the
            // last client lets go (the server ends the loop).
            if (!embedded)
                QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QCoreApplication::quit);
            else
                app.setQuitOnLastWindowClosed(false);
            rc = app.exec();
            // A client showed the window: once the last client has let go,
            // it stays with the user until closed.
            if (embedded && form.isVisible()) {
                app.setQuitOnLastWindowClosed(true);
                rc = app.exec();
            }
        }
    }
    SetMessagePresenter(nullptr);
    RemoveWidgetPresenters();
    DoneFoundationGlobals();
    return rc;
}
