/*
 * Builds every long-lived dialog from one ordered table in which each entry pairs an instance name
 * with a creator that does nothing once the dialog exists. CreateForms runs the creators in table
 * order, and FormNames returns the names in that same order. The fit-result window is the one
 * special case: a link object owned by the form hands the form and an adapter to globals, and
 * clears them when the form is destroyed. The FoilForm and WindowForm entries do nothing, because
 * the TargetForm entry makes those dialogs.
 */
#include "desktop/mainwindow/forms.h"

#include "desktop/calculators/calculatorforms.h"
#include "desktop/dialogs/calibrationform.h"
#include "desktop/dialogs/chi2form.h"
#include "desktop/dialogs/deadtimeform.h"
#include "desktop/dialogs/detectorform.h"
#include "desktop/dialogs/espreadform.h"
#include "desktop/dialogs/fitform.h"
#include "desktop/dialogs/geometryform.h"
#include "desktop/dialogs/pileupsubtractform.h"
#include "desktop/dialogs/reactform.h"
#include "desktop/dialogs/resolutionform.h"
#include "desktop/dialogs/setupcalculationform.h"
#include "desktop/dialogs/setupexperimentform.h"
#include "desktop/dialogs/smallforms.h"
#include "desktop/dialogs/smoothform.h"
#include "desktop/dialogs/spectrumtools.h"
#include "desktop/dialogs/targetform.h"
#include "desktop/dialogs/targetsubforms.h"
#include "engine/fitresult.h"
#include "engine/modelobjects.h"
#include "foundation/windowkit/fitresultform.h"

#include <QWidget>

#include <memory>

// Set and cleared only by TFitResultLink, so a non-null value means the fit-result form is still
// alive.
TFitResultForm* FitResultWindowForm = nullptr;

namespace {

// The engine's fit shows its results in the window.
class TFitResultWindow : public IFitResultWindow {
public:
    explicit TFitResultWindow(TFitResultForm* form) : form_(form) {}
    // With a null form the results are dropped, not shown.
    void ShowResults(const TFitResultTexts& Texts) override
    {
        if (form_)
            form_->ShowResults(Texts);
    }

private:
    TFitResultForm* form_;
};

// Hands the fit-result window to the engine while it exists.
class TFitResultLink : public QObject {
public:
    // Making the form the parent destroys this link together with the form, so the destructor
    // below runs exactly when the window goes.
    explicit TFitResultLink(TFitResultForm* form) : QObject(form), window_(form)
    {
        FitResultWindowForm = form;
        FitResultForm = &window_;
    }
    ~TFitResultLink() override
    {
        // Clears the engine's pointer only if it still points at this adapter, so a window
        // installed elsewhere since then keeps its link.
        if (FitResultForm == &window_)
            FitResultForm = nullptr;
        FitResultWindowForm = nullptr;
    }

private:
    // Held by value: the adapter that FitResultForm points at lives exactly as long as this link.
    TFitResultWindow window_;
};

struct TFormEntry {
    const char* Name;
    // Makes the dialog as a child of the owner unless it exists already.
    void (*Create)(QWidget* owner);
};

// Instance is the address of the dialog's global pointer, so one template serves every plain
// dialog; a set pointer makes the call a no-op.
template <class T, T** Instance>
void Make(QWidget* owner)
{
    if (!*Instance)
        new T(owner); // the constructor registers the instance
}

void MakeFitResult(QWidget* owner)
{
    // A second call after the window exists returns here, because the link set this pointer.
    if (FitResultWindowForm)
        return;
    auto* form = new TFitResultForm(owner);
    // The link is not stored: its parent, the form, owns and frees it.
    new TFitResultLink(form);
}

void MakeTargetForms(QWidget* owner)
{
    if (!TargetForm)
        CreateTargetForms(owner);
}

// The order in which the dialogs are made.
const TFormEntry kForms[] = {
    {"ConversionForm", Make<TConversionForm, &ConversionForm>},
    {"FitForm", Make<TFitForm, &FitForm>},
    {"FitResultForm", MakeFitResult},
    {"AboutBox", Make<TAboutBox, &AboutBox>},
    {"IntegrateForm", Make<TIntegrateForm, &IntegrateForm>},
    {"IsotopeForm", Make<TIsotopeForm, &IsotopeForm>},
    {"KinematikForm", Make<TKinematikForm, &KinematikForm>},
    {"ParticlesSrForm", Make<TParticlesSrForm, &ParticlesSrForm>},
    {"ReactForm", Make<TReactForm, &ReactForm>},
    {"DataReaderForm", Make<TDataReaderForm, &DataReaderForm>},
    {"SetupExperimentForm", Make<TSetupExperimentForm, &SetupExperimentForm>},
    {"SetupCalculationForm", Make<TSetupCalculationForm, &SetupCalculationForm>},
    {"CalculationStoppingForm", Make<TCalculationStoppingForm, &CalculationStoppingForm>},
    {"TargetSummaryForm", Make<TTargetSummaryForm, &TargetSummaryForm>},
    {"PorosityForm", Make<TPorosityForm, &PorosityForm>},
    {"SmoothForm", Make<TSmoothForm, &SmoothForm>},
    {"Chi2Form", Make<TChi2Form, &Chi2Form>},
    {"TargetForm", MakeTargetForms},
    {"FoilForm", [](QWidget*) {}},   // made with TargetForm
    {"WindowForm", [](QWidget*) {}}, // made with TargetForm
    {"GeometryForm", Make<TGeometryForm, &GeometryForm>},
    {"ResolutionForm", Make<TResolutionForm, &ResolutionForm>},
    {"StopCorrectionForm", Make<TStopCorrectionForm, &StopCorrectionForm>},
    {"CalibrationForm", Make<TCalibrationForm, &CalibrationForm>},
    {"PrintWhatForm", Make<TPrintWhatForm, &PrintWhatForm>},
    {"PreferencesForm", Make<TPreferencesForm, &PreferencesForm>},
    {"RoughnessForm", Make<TRoughnessForm, &RoughnessForm>},
    {"CrossSecForm", Make<TCrossSecForm, &CrossSecForm>},
    {"BetaForm", Make<TBetaForm, &BetaForm>},
    {"DeadTimeForm", Make<TDeadTimeForm, &DeadTimeForm>},
    {"WriteDataForm", Make<TWriteDataForm, &WriteDataForm>},
    {"PileupSubtractForm", Make<TPileupSubtractForm, &PileupSubtractForm>},
    {"DetectorForm", Make<TDetectorForm, &DetectorForm>},
    {"NearestElementForm", Make<TNearestElementForm, &NearestElementForm>},
    {"ESpreadForm", Make<TESpreadForm, &ESpreadForm>},
};

} // namespace

// Safe to call again: existing dialogs are skipped, which is how the Reactions and Write-data
// commands make a dialog still missing.
void CreateForms(QWidget* owner)
{
    for (const TFormEntry& f : kForms)
        f.Create(owner);
}

// Lists every table entry, including the two that create nothing.
std::vector<std::string> FormNames()
{
    std::vector<std::string> names;
    for (const TFormEntry& f : kForms)
        names.push_back(f.Name);
    return names;
}
