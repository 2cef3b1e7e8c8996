#pragma once
// "Tarvex.Forms": opens the main window's dialogs by running their menu
// commands. Each member returns once the dialog is shown, except
// ShowReactions, which returns when its modal dialog is closed. A dialog
// shown waits for a person on behalf of the client that opened it: until it
// is closed, other clients' members that change or use the model answer
// Busy naming it (TApp::HoldForCaller()), as while the Reactions dialog
// waits; the opener's own members are served. The experiment, calculation,
// target, foil and window dialogs mark the document as changed. While a
// calculation or fit runs every member answers Busy (the menus are disabled
// then).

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

public:
    // A member's row in the table of commands (forms.cpp).
    struct TCommand;

private:
    // Runs the menu command of a member.
    void Run(const TCommand& Command);
};

} // namespace uOleAuto
