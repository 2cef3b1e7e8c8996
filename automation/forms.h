#pragma once
// "Tarvex.Forms": opens the main window's dialogs by running their menu
// commands. Each member returns once the dialog is shown, except
// ShowReactions, which returns when its modal dialog is closed (other
// clients are served meanwhile). The experiment, calculation, target, foil
// and window dialogs mark the document as changed. While a calculation or
// fit runs every member answers Busy (the menus are disabled then).

#include "automation/object.h"

#include <string>

namespace uOleAuto {

class TForms : public TAutomationObject {
    Q_OBJECT
public:
    explicit TForms(QObject* parent = nullptr);

public Q_SLOTS:
    void ShowSetupExperiment();
    void ShowSetupCalculation();
    void ShowSetupGeometry();
    void ShowSetupDetector();
    void ShowSetupPileup();
    void ShowReactions();
    void ShowTargetFoil();
    void ShowTargetWindow();
    void ShowToolsDataReader();
    void ShowToolsIntegrateSpectrum();
    void ShowToolsNearestElements();
    void ShowToolsSmoothed();
    void ShowTargetTarget();

private:
    // Runs the menu command at Path ("&Setup/&Experiment..."); MarksChanged
    // leaves the document unsaved.
    void Run(const std::string& Path, bool MarksChanged);
};

} // namespace uOleAuto
