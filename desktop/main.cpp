// Tarvex program start. The desktop window is not part of this build yet:
// the program starts its model (reading or writing the default setup and
// calculation files), acts on the settings switches and ends.

#include "desktop/startup.h"
#include "foundation/cmdline.h"
#include "foundation/globals.h"
#include "foundation/registration.h"
#include "foundation/version.h"
#include "platform/presenters.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Tarvex %s\n", Progver::ProgramVersion().c_str());
            return 0;
        }
    }
    QCoreApplication app(argc, argv);
    Ucmdlineutils::SetCommandLine(argc, argv);
    // Without a window, messages go to standard error.
    HeadlessMessagePresenter().Echo = true;

    Tarvex::Startup();
    if (Ucmdlineutils::DoUnregister())
        UnregisterSettings();
    else if (Ucmdlineutils::DoRegister())
        RegisterSettingsDefaults();
    else
        std::printf("Tarvex %s\n", Progver::ProgramVersion().c_str());
    Tarvex::Shutdown();
    return 0;
}
