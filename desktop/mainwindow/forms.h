#pragma once
// The dialogs that live for the whole run, made once at start in one place.
//
// CreateForms makes them in their fixed order, each as a child of the main
// window (so they go with it), each under its instance name: the object name
// is the key under which the user's guide lists the dialog's page. A new
// dialog of this kind gets one line in the table of forms.cpp, at its place
// in the order, and its global instance pointer next to its class.

#include <string>
#include <vector>

class QWidget;
class TFitResultForm;

// The fit-result window (the engine writes to it through FitResultForm).
extern TFitResultForm* FitResultWindowForm;

// Makes every long-lived dialog that does not exist yet.
void CreateForms(QWidget* owner);
// Their instance names in the order of creation (for checks).
std::vector<std::string> FormNames();
