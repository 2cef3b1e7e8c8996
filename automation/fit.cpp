/*
 * Backs the automation object for the fit with the fit dialog and the program-wide Regions.
 * Getters run through Guarded and puts through ChangeModel. Dialog() supplies the dialog or throws
 * when FitForm is null, and RegionAt resolves a 1-based region number after checking it against
 * MaxRegions. Most properties read or write one check box or field of the dialog, while the
 * chi-square method is set through the regions editor's button group.
 */
#include "automation/fit.h"

#include "automation/argcheck.h"
#include "automation/busy.h"
#include "desktop/chart/rbschart.h"
#include "desktop/dialogs/fitform.h"
#include "desktop/dialogs/regionsinput.h"
#include "engine/modelobjects.h"
#include "engine/regions.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>

#include <stdexcept>
#include <string>

namespace uOleAuto {

namespace {

TFitForm& Dialog()
{
    // With no fit dialog every dialog-backed member throws this error rather than reading or
    // writing anything.
    if (!FitForm)
        throw std::runtime_error("Tarvex has no fit dialog.");
    return *FitForm;
}

TRegion& RegionAt(int reg)
{
    // The index is tested against MaxRegions, not the current NumRegions, so a region past the
    // count but within the maximum is still reached. Region 0 gives "Region 0 does not exist:
    // regions are numbered 1..MaxRegions." with the number filled in.
    if (reg < 1 || reg > MaxRegions)
        throw Automation::EInvalidIndex("Region " + std::to_string(reg) + " does not exist: regions are numbered 1.." +
                                        std::to_string(MaxRegions) + ".");
    // Returns a reference into Regions, so the channel puts change the stored region itself.
    return Regions->Region(reg);
}

} // namespace

TFit::TFit(QObject* parent) : TAutomationObject(parent) {}

// A property that is one check box of the fit dialog.
#define FIT_CHECK(Member, Box)                                                                                         \
    bool TFit::get_##Member()                                                                                          \
    {                                                                                                                  \
        return Guarded([&] { return Dialog().Box->isChecked(); });                                                     \
    }                                                                                                                  \
    void TFit::put_##Member(bool Value)                                                                                \
    {                                                                                                                  \
        ChangeModel(*this, [&] { Dialog().Box->setChecked(Value); });                                                  \
    }

// Each line pairs a property with a dialog check box. The put calls setChecked, which emits the
// box's toggled signal like a change made in the dialog.
FIT_CHECK(EnergyCalibration, CalibCheck)
FIT_CHECK(ParticlesSr, NdOCheck)
FIT_CHECK(LayerThickness, CompositionCheck)
FIT_CHECK(LayerComposition, CompositionCheck)
FIT_CHECK(LayerRoughness, RoughnessCheck)

#undef FIT_CHECK

// A property that is one field of the fit dialog, stored as given.
#define FIT_FIELD(Member, Type, Field)                                                                                 \
    Type TFit::get_##Member()                                                                                          \
    {                                                                                                                  \
        return Guarded([&] { return Type(Dialog().Field); });                                                          \
    }                                                                                                                  \
    void TFit::put_##Member(Type Value)                                                                                \
    {                                                                                                                  \
        ChangeModel(*this, [&] { Dialog().Field = Value; });                                                           \
    }

FIT_FIELD(LayerNr, int, LayerNr)
FIT_FIELD(MaxIterations, int, MaxIterations)

#undef FIT_FIELD

double TFit::get_Accuracy()
{
    // The accuracy property is the dialog's MaxError field.
    return Guarded([&] { return Dialog().MaxError; });
}

// The accuracy scales the simplex's first steps: a simplex of no size or of
// no number never converges.
void TFit::put_Accuracy(double Value)
{
    ChangeModel(*this, [&] {
        // The dialog is looked up before the number is checked, so a missing dialog is reported
        // ahead of a bad value. An accuracy of 0 or NaN is refused by CheckNumber.
        TFitForm& dialog = Dialog();
        CheckNumber(Value, "fit accuracy", TAllowed::Positive);
        dialog.MaxError = Value;
    });
}

// --- regions ---

int TFit::get_NumberOfRegions()
{
    // The count comes from the region store, not from the dialog.
    return Guarded([&] { return int(Regions->NumRegions()); });
}

void TFit::put_NumberOfRegions(int Value)
{
    // The value is passed on unchecked, so SetNumRegions alone decides what happens with 0,
    // negatives or counts above MaxRegions.
    ChangeModel(*this, [&] { Regions->SetNumRegions(Value); });
}

int TFit::get_RegionMinChannel(int reg)
{
    return Guarded([&] { return int(RegionAt(reg).MinChannel()); });
}

void TFit::put_RegionMinChannel(int reg, int Value)
{
    ChangeModel(*this, [&] {
        TRegion& r = RegionAt(reg);
        // RegionAt validates only the region number, and SetMinChannel decides about the channel
        // value.
        r.SetMinChannel(Value);
    });
}

int TFit::get_RegionMaxChannel(int reg)
{
    return Guarded([&] { return int(RegionAt(reg).MaxChannel()); });
}

void TFit::put_RegionMaxChannel(int reg, int Value)
{
    ChangeModel(*this, [&] {
        TRegion& r = RegionAt(reg);
        // Likewise the upper channel is left to SetMaxChannel, which is not cross-checked here
        // against the lower channel.
        r.SetMaxChannel(Value);
    });
}

// --- chi-square ---

double TFit::Chi2()
{
    return Guarded([&] {
        TMainForm& form = MainWindow();
        const TRBSChart& chart = *form.RBSChart();
        // Without experimental or simulated points the result is 0.0 and form.Chi2 is not called.
        if (TRBSChart::PointCount(chart.ExpSeries) == 0 || TRBSChart::PointCount(chart.SimSeries) == 0)
            return 0.0;
        double chi2 = 0, norm = 0;
        // Chi2 fills both outputs, and the normalisation is discarded.
        form.Chi2(chi2, norm);
        return chi2;
    });
}

int TFit::get_Chi2Evaluation()
{
    // QButtonGroup::checkedId returns -1 when no button is checked, which is the value
    // put_Chi2Evaluation treats as "no item".
    return Guarded([&] { return Dialog().RegionsEditor->Chi2MethodGroup->checkedId(); });
}

void TFit::put_Chi2Evaluation(int Value)
{
    ChangeModel(*this, [&] {
        QButtonGroup* group = Dialog().RegionsEditor->Chi2MethodGroup;
        if (Value < 0) {
            // No item: the group lets go of its checked button only while
            // it is not exclusive.
            group->setExclusive(false);
            for (QAbstractButton* b : group->buttons())
                b->setChecked(false);
            group->setExclusive(true);
            return;
        }
        // Values above 1 are clamped to button 1, so 5 selects the same method as 1. A value of 0
        // or 1 selects its own button.
        QAbstractButton* item = group->button(Value > 1 ? 1 : Value);
        // Thrown when the group has no button with that id.
        if (!item)
            throw std::runtime_error("The fit dialog has no chi-square method " + std::to_string(Value) + ".");
        // A click as the user's: the dialog's handler sets the method and
        // posts the chi-square notice.
        if (!item->isChecked())
            item->click();
    });
}

} // namespace uOleAuto
