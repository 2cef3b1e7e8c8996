// Grivola: the quantities of TARVEX's calculation log charted over depth.
//
//   grivola [file]   the main window; opens the file when it first shows,
//                    whatever its name begins with: a ".log" is read
//                    directly, a TARVEX data file (.xtvd, .tvd, .xml, .idf)
//                    is calculated once by a hidden TARVEX of Grivola's own,
//                    reached through the session bus, and its log is read
//
// Without a TARVEX on the bus the window says so and still opens logs.

#include "companions/grivola/aboutbox.h"
#include "companions/grivola/dataselectform.h"
#include "companions/grivola/logviewform.h"
#include "companions/tarvexclient/dbusclient.h"
#include "foundation/programstart.h"
#include "foundation/cmdline.h"
#include "foundation/globals.h"
#include "foundation/windowkit/application.h"
#include "foundation/windowkit/widgetpresenters.h"

#include <QIcon>

int main(int argc, char** argv)
{
    IgnoreFileSizeLimitSignal();
    TTarvexApplication app(argc, argv);
    Ucmdlineutils::SetCommandLine(argc, argv);
    // The name only, no display name: the desktop would add " — Grivola" to
    // every window title, which names the program itself ("Grivola - <file>").
    QApplication::setApplicationName(QStringLiteral("Grivola"));
    QApplication::setWindowIcon(QIcon(QString::fromLatin1(Grivola::ProgramIconResource)));

    InitFoundationGlobals();
    InstallWidgetPresenters();
    int rc = 0;
    {
        // App, Target and Calc of one TARVEX: all Grivola asks of it.
        Grivola::TLogViewForm form([] { return ConnectTarvex(tcApp | tcTarget | tcCalc); });
        Grivola::TDataSelectForm select(&form);
        Grivola::TAboutBox about(&form);
        form.FirstArgument = Grivola::FirstArgument(QApplication::arguments());
        form.show();
        rc = QApplication::exec();
    } // the window lets go of its TARVEX, which then ends
    RemoveWidgetPresenters();
    DoneFoundationGlobals();
    return rc;
}
