#include "desktop/startup.h"

#include "datafiles/startup.h"
#include "desktop/mainwindow/mainform.h"
#include "engine/parallelcalc.h"
#include "engine/simulate.h"
#include "foundation/cmdline.h"
#include "foundation/globals.h"
#include "foundation/messagedlgx.h"
#include "platform/presenters.h"

#include <string>

namespace Tarvex {

void Startup()
{
    // A client names itself here once it holds an automation-started Tarvex.
    const bool automation = Oleutils::RunningAsOLEServer();
    OLEUser = automation ? "" : "User";
    // Nobody sees the window of an automation start, which runs inside the
    // client's Acquire: a box there (a table that cannot be read, the notes
    // of a first start) would wait for ever, and the client with it. Every
    // note of the start is kept, in order, as the last message, which the
    // client reads; a question takes the answer of a box nobody sees.
    THeadlessMessagePresenter notes;
    TMessagePresenter& shown = MessagePresenter();
    if (automation)
        SetMessagePresenter(&notes);
    StartupModel();
    InitSimulate();
    InitPreferenceGlobals();
    SetCalculationThreads(CalculationPreferences->Threads);
    if (automation) {
        SetMessagePresenter(&shown);
        MessageDlgX->ShowMessage = false;
        std::string text;
        for (const TMessageRequest& note : notes.Shown)
            text += (text.empty() ? "" : "\r\n") + note.Title + " " + note.Text;
        MessageDlgX->Set_LastMessage(text);
    }
}

void Shutdown()
{
    DonePreferenceGlobals();
    DoneSimulate();
    ShutdownModel();
}

} // namespace Tarvex
