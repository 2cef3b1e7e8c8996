// Brantel: serves "Brantel.TarvexBrantel" on the session bus, one object per
// process, without any window. Other programs hand it a Tarvex data file (by
// absolute name or as bytes) and read back setup, projectile, target, foil,
// window and the acquisition times of the measured spectrum.
//
//   brantel -Embedding              started by the bus for a client
//   brantel -RegServerPerUser       writes the activation file and ends
//   brantel -UnregServerPerUser     removes it (-RegServer, -UnregServer:
//                                   the same below the installation prefix)
//
// Messages of the start-up (a missing "ATOMDATA.DAT", say) go to standard
// error, which the bus daemon keeps in its log; Brantel serves regardless.

#include "tarvexbrantel_adaptor.h"

#include "companions/brantel/mainform.h"
#include "companions/brantel/tarvexbrantel.h"
#include "datafiles/startup.h"
#include "foundation/programstart.h"
#include "foundation/cmdline.h"
#include "platform/dbus/factory.h"
#include "platform/dbus/registration.h"
#include "platform/presenters.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    IgnoreFileSizeLimitSignal();
    QCoreApplication app(argc, argv);
    Ucmdlineutils::SetCommandLine(argc, argv);

    const QString lib = QStringLiteral("Brantel");
    const auto mode = Automation::startMode(Ucmdlineutils::FindSwitch);
    if (Automation::isRegistration(mode)) {
        const Automation::TRegistration reg{
            lib,
            QString::fromStdString(Ucmdlineutils::ProgramFileName()),
            {{QStringLiteral("TarvexBrantel"), QStringLiteral(":/dbus/org.orlavik.Brantel.ITarvexBrantel.xml")}}};
        return Automation::runRegistration(mode, reg);
    }

    // Nobody sees a box: what the start-up has to say goes to standard error.
    HeadlessMessagePresenter().Echo = true;
    Tarvex::StartupModel();
    int rc = 0;
    {
        Brantel::TMainForm form;
        Automation::TAutomationServer server(lib, Automation::TInstancing::SingleUse);
        server.addClass(QStringLiteral("TarvexBrantel"), [&form] {
            auto* object = new Brantel::TTarvexBrantel(form);
            new TarvexBrantelAdaptor(object);
            return object;
        });
        QString error;
        if (!server.start(mode == Automation::TStartMode::Automation, &error)) {
            std::fprintf(stderr, "brantel: %s\n", error.toLocal8Bit().constData());
            rc = 1;
        } else {
            rc = app.exec();
        }
    }
    Tarvex::ShutdownModel();
    return rc;
}
