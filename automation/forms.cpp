#include "automation/forms.h"

#include "automation/busy.h"

#include <QAction>

#include <stdexcept>
#include <string>

namespace uOleAuto {

TForms::TForms(QObject* parent) : TAutomationObject(parent) {}

void TForms::Run(const std::string& Path, bool MarksChanged)
{
    Guarded([&] {
        TMainForm& form = MainWindow();
        RefuseWhileBusy();
        QAction* command = form.Action(Path);
        if (!command)
            throw std::runtime_error("The main window has no menu command \"" + Path + "\".");
        command->trigger();
        if (MarksChanged)
            DataSaved = false;
    });
}

namespace {
const char* const MoreOptions = "&Setup/Experiment: More options/";
} // namespace

void TForms::ShowSetupExperiment() { Run("&Setup/&Experiment...", true); }
void TForms::ShowSetupCalculation() { Run("&Setup/&Calculation...", true); }
void TForms::ShowSetupGeometry() { Run(std::string(MoreOptions) + "Detector geometry...", false); }
void TForms::ShowSetupDetector() { Run(std::string(MoreOptions) + "Detector type...", false); }
void TForms::ShowSetupPileup() { Run(std::string(MoreOptions) + "Live time and pile-up...", false); }
void TForms::ShowReactions()
{
    Guarded([&] {
        RefuseDialogNobodySees();
        Run("&Reactions/&Reactions...", false);
    });
}
void TForms::ShowTargetFoil() { Run("&Target/&Foil...", true); }
void TForms::ShowTargetWindow() { Run("&Target/&Window...", true); }
void TForms::ShowToolsDataReader() { Run("Too&ls/&Data reader...", false); }
void TForms::ShowToolsIntegrateSpectrum() { Run("Too&ls/&Integrate spectrum...", false); }
void TForms::ShowToolsNearestElements() { Run("Too&ls/&Nearest elements...", false); }
void TForms::ShowToolsSmoothed() { Run("Too&ls/&Smoothed experimental spectrum...", false); }
void TForms::ShowTargetTarget() { Run("&Target/&Target...", true); }

} // namespace uOleAuto
