/*
 * Opens the main window's dialogs for automation clients by triggering their menu actions. A
 * constant table holds one TCommand row per Show member, and each member passes its row to Run.
 * Inside Guarded, Run refuses while busy, looks the action up by path and triggers it. It then
 * marks the document unsaved when the row says so, and hands a window still visible afterwards to
 * TApp::HoldForCaller. ShowReactions first calls RefuseDialogNobodySees and then runs its row,
 * whose window function yields null.
 */
#include "automation/forms.h"

#include "automation/busy.h"

#include "desktop/dialogs/deadtimeform.h"
#include "desktop/dialogs/detectorform.h"
#include "desktop/dialogs/geometryform.h"
#include "desktop/dialogs/setupcalculationform.h"
#include "desktop/dialogs/setupexperimentform.h"
#include "desktop/dialogs/smoothform.h"
#include "desktop/dialogs/spectrumtools.h"
#include "desktop/dialogs/targetform.h"

#include <QAction>

#include <stdexcept>
#include <string>

namespace uOleAuto {

// What a member opens: the menu command it runs, whether that leaves the
// document unsaved, and the window the command shows and leaves open (none
// for the Reactions dialog, whose command returns only once it is closed).
struct TForms::TCommand {
    const char* Path;
    bool MarksChanged;
    // A function, not the widget itself: the form globals are read only when Run calls it after
    // the action has run, not when the table is initialized at start-up.
    QWidget* (*Window)();
};

namespace {

using TCommand = TForms::TCommand;

// The Reactions row's window function; its null makes Run skip the hold.
QWidget* NoWindow() { return nullptr; }

// The table of the members' commands, a row per member.
const struct {
    // One named field per member, so each Show member names its own row; C++ designated
    // initializers below must follow this declaration order.
    TCommand SetupExperiment, SetupCalculation, SetupGeometry, SetupDetector, SetupPileup, Reactions, TargetTarget,
        TargetFoil, TargetWindow, ToolsDataReader, ToolsIntegrateSpectrum, ToolsNearestElements, ToolsSmoothed;
} Commands{
    .SetupExperiment = {"&Setup/&Experiment...", true, []() -> QWidget* { return SetupExperimentForm; }},
    .SetupCalculation = {"&Setup/&Calculation...", true, []() -> QWidget* { return SetupCalculationForm; }},
    .SetupGeometry = {"&Setup/Experiment: More options/Detector geometry...", false,
                      []() -> QWidget* { return GeometryForm; }},
    .SetupDetector = {"&Setup/Experiment: More options/Detector type...", false,
                      []() -> QWidget* { return DetectorForm; }},
    .SetupPileup = {"&Setup/Experiment: More options/Live time and pile-up...", false,
                    []() -> QWidget* { return DeadTimeForm; }},
    .Reactions = {"&Reactions/&Reactions...", false, NoWindow},
    .TargetTarget = {"&Target/&Target...", true, []() -> QWidget* { return TargetForm; }},
    .TargetFoil = {"&Target/&Foil...", true, []() -> QWidget* { return FoilForm; }},
    .TargetWindow = {"&Target/&Window...", true, []() -> QWidget* { return WindowForm; }},
    .ToolsDataReader = {"Too&ls/&Data reader...", false, []() -> QWidget* { return DataReaderForm; }},
    .ToolsIntegrateSpectrum = {"Too&ls/&Integrate spectrum...", false, []() -> QWidget* { return IntegrateForm; }},
    .ToolsNearestElements = {"Too&ls/&Nearest elements...", false, []() -> QWidget* { return NearestElementForm; }},
    .ToolsSmoothed = {"Too&ls/&Smoothed experimental spectrum...", false, []() -> QWidget* { return SmoothForm; }},
};

} // namespace

TForms::TForms(QObject* parent) : TAutomationObject(parent) {}

void TForms::Run(const TCommand& Command)
{
    Guarded([&] {
        TMainForm& form = MainWindow();
        // Checked before the action is looked up or triggered, so nothing opens while the engine
        // is busy.
        RefuseWhileBusy();
        QAction* action = form.Action(Command.Path);
        // An unknown path throws; Guarded turns the text into the member's error reply.
        if (!action)
            throw std::runtime_error("The main window has no menu command \"" + std::string(Command.Path) + "\".");
        action->trigger();
        // Set from the row alone, after triggering, whether or not the person changes anything in
        // the dialog.
        if (Command.MarksChanged)
            DataSaved = false;
        // The window left open waits for a person on behalf of this client,
        // as a box does while its member waits.
        if (QWidget* window = Command.Window(); window && window->isVisible())
            TApp::HoldForCaller(window);
    });
}

void TForms::ShowSetupExperiment() { Run(Commands.SetupExperiment); }
void TForms::ShowSetupCalculation() { Run(Commands.SetupCalculation); }
void TForms::ShowSetupGeometry() { Run(Commands.SetupGeometry); }
void TForms::ShowSetupDetector() { Run(Commands.SetupDetector); }
void TForms::ShowSetupPileup() { Run(Commands.SetupPileup); }
void TForms::ShowReactions()
{
    Guarded([&] {
        // Refused before Run, since the Reactions command returns only when its dialog closes.
        RefuseDialogNobodySees();
        Run(Commands.Reactions);
    });
}
void TForms::ShowTargetFoil() { Run(Commands.TargetFoil); }
void TForms::ShowTargetWindow() { Run(Commands.TargetWindow); }
void TForms::ShowToolsDataReader() { Run(Commands.ToolsDataReader); }
void TForms::ShowToolsIntegrateSpectrum() { Run(Commands.ToolsIntegrateSpectrum); }
void TForms::ShowToolsNearestElements() { Run(Commands.ToolsNearestElements); }
void TForms::ShowToolsSmoothed() { Run(Commands.ToolsSmoothed); }
void TForms::ShowTargetTarget() { Run(Commands.TargetTarget); }

} // namespace uOleAuto
