/*
 * Backs the automation object's calculation options with the program-wide Calc record. Each getter
 * runs through Guarded. Each put runs through ChangeModel: it checks the value where the field has
 * limits, stores it, and posts the calculation dialog's change notice with a code chosen per
 * field. Three macros generate the plain, option and step-width accessors. The plot menu's marks
 * are the main window's checkable actions, and the two model puts also reset the loaded stopping
 * or straggling list.
 */
#include "automation/calc.h"

#include "automation/argcheck.h"
#include "automation/busy.h"
#include "engine/modelcheck.h"
#include "engine/modelobjects.h"
#include "physics/calc.h"
#include "physics/stopdata.h"

#include <QAction>
#include <QSignalBlocker>

#include <stdexcept>
#include <string>
#include <utility>

namespace uOleAuto {

TCalc::TCalc(QObject* parent) : QObject(parent) {}

template <class F>
auto TCalc::Guarded(F&& member)
{
    // Hands the callable on to Automation::guarded together with this object, so the getter bodies
    // all run inside it and the returned type follows whatever the lambda returns.
    return Automation::guarded(*this, std::forward<F>(member));
}

namespace {
// The calculation dialog's notice for a changed option (foundation/umessages.h).
void TellCalc(int Code) { Notify(Umessages::SendMessageCalcChange, Code); }
} // namespace

// A property that is one field of Calc; a put posts the notice of the
// dialog's field.
#define CALC_FIELD(Member, Type, Field, Notice)                                                                        \
    Type TCalc::get_##Member()                                                                                         \
    {                                                                                                                  \
        return Guarded([&] { return Type(::Calc->Field); });                                                           \
    }                                                                                                                  \
    void TCalc::put_##Member(Type Value)                                                                               \
    {                                                                                                                  \
        ChangeModel(*this, [&] {                                                                                       \
            ::Calc->Field = Value;                                                                                     \
            TellCalc(Notice);                                                                                          \
        });                                                                                                            \
    }

// A choice or count option of Calc: a put outside the values the option may
// hold is refused (the layer to calculate from is held to the target's
// layers by the calculation, so that it may be put before the layers).
#define CALC_OPTION(Member, Field, Option, Notice)                                                                     \
    int TCalc::get_##Member()                                                                                          \
    {                                                                                                                  \
        return Guarded([&] { return int(::Calc->Field); });                                                            \
    }                                                                                                                  \
    void TCalc::put_##Member(int Value)                                                                                \
    {                                                                                                                  \
        ChangeModel(*this, [&] {                                                                                       \
            CheckOption(Value, Modelcheck::Options::Option);                                                           \
            ::Calc->Field = Value;                                                                                     \
            TellCalc(Notice);                                                                                          \
        });                                                                                                            \
    }

// A step width of Calc: a finite number larger than 0 (as in the calculation
// dialog), at most the largest beam energy.
#define CALC_ENERGY(Member, Field, What, Allowed, Notice)                                                              \
    double TCalc::get_##Member()                                                                                       \
    {                                                                                                                  \
        return Guarded([&] { return ::Calc->Field; });                                                                 \
    }                                                                                                                  \
    void TCalc::put_##Member(double Value)                                                                             \
    {                                                                                                                  \
        ChangeModel(*this, [&] {                                                                                       \
            CheckNumber(Value, What, Allowed);                                                                         \
            if (!Modelcheck::EnergyStepAllowed(Value))                                                                 \
                RefuseArgument(std::string("The ") + What + " must be in the range " +                                 \
                               Modelcheck::EnergyStepLimits() + ", not " + Modelcheck::ValueText(Value));              \
            ::Calc->Field = Value;                                                                                     \
            TellCalc(Notice);                                                                                          \
        });                                                                                                            \
    }

// Each step width runs two tests: CheckNumber with Positive refuses 0, negatives and non-finite
// values, then EnergyStepAllowed refuses the rest outside the engine's range, with the range and
// the value in the message. The incident width posts ncValue, while the outgoing width posts
// ccStopping.
CALC_ENERGY(dEin, dEin, "step width for incident ions", TAllowed::Positive, ncValue)
CALC_ENERGY(dEout, dEout, "step width for outgoing ions", TAllowed::Positive, ccStopping)
#undef CALC_ENERGY

double TCalc::get_Emin()
{
    // Returns the stored minimum energy as it stands, with no conversion.
    return Guarded([&] { return ::Calc->EMin; });
}
void TCalc::put_Emin(double Value)
{
    ChangeModel(*this, [&] {
        // The minimum energy gets no CheckNumber, so MinimumEnergyAllowed is its only test, and a
        // refusal names that range and the value. The field is left unchanged because
        // RefuseArgument comes before the store.
        if (!Modelcheck::MinimumEnergyAllowed(Value))
            RefuseArgument("The minimum energy must be in the range " + Modelcheck::MinimumEnergyLimits() + ", not " +
                           Modelcheck::ValueText(Value));
        ::Calc->EMin = Value;
        // Posts only the generic value notice, not a stopping notice.
        TellCalc(ncValue);
    });
}

// Each line generates one get/put pair. The last argument is the notice the put posts: for
// example, MultipleScattering posts ccStraggling, AutoStepwidthOut posts ccStopping, and
// ScreeningModel posts ccScreening. In CALC_OPTION lines the third argument names the
// Modelcheck::Options table that CheckOption holds the value to before storing it.
CALC_FIELD(Straggling, bool, Straggling, ccStraggling)
CALC_FIELD(Isotopes, bool, Isotopes, ccIsotopes)
CALC_FIELD(DualScattering, bool, DualScattering, ncValue)
CALC_FIELD(MultipleScattering, bool, MultipleScattering, ccStraggling)
CALC_FIELD(AutoStepwidthIn, bool, AutoStepWidthIn, ncValue)
CALC_FIELD(AutoStepwidthOut, bool, AutoStepWidthOut, ccStopping)
CALC_OPTION(NumberOfDVariations, NumDVariation, ThicknessVariations, ncValue)
CALC_OPTION(NumberOfAngleVariations, NumAlphaVariation, AngleVariations, ncValue)
CALC_FIELD(HighEnergyStopping, bool, HighEStopping, ccStopping)
CALC_OPTION(SubstrateRoughnessDimension, SubstrateRoughnessDim, SubstrateRoughnessDimension, ncValue)
CALC_OPTION(ScreeningModel, ScreeningModel, ScreeningModel, ccScreening)
CALC_OPTION(PUModel, PUModel, PileupModel, ccPileupModel)
CALC_FIELD(LogFile, bool, LogFile, ncValue)
CALC_FIELD(CreateSpectrum, bool, CreateSpectrum, ncValue)
CALC_OPTION(CrossSecStraggling, AccuracyCrSecStragg, CrossSecStraggling, ccStraggling)
CALC_OPTION(StragglingShape, StragglingShape, StragglingShape, ccStraggling)
CALC_OPTION(DualScatteringRoughness, DualScatteringRoughness, DualScatteringRoughness, ncValue)
CALC_OPTION(NuclearStoppingModel, NuclearStoppingModel, NuclearStoppingModel, ncValue)
CALC_OPTION(CreateSpectrumFromLayerNr, CreateSpectrumFromLayerNr, SpectrumFromLayer, ncValue)
CALC_FIELD(CalculateToEMin, bool, CalculateToEMin, ncValue)

#undef CALC_FIELD
#undef CALC_OPTION

int TCalc::get_Accuracy()
{
    // Accuracy is read-only here and no put is defined, so the int cast only converts whatever
    // Calc holds.
    return Guarded([&] { return int(::Calc->Accuracy); });
}

// --- the plot menu's marks ---

namespace {

// The captions must equal the menu entries' text once ampersands are removed. Renaming an entry
// without changing its caption here makes Mark throw.
const char* const ElementSpectraMark = "Show simulated element spectra";
const char* const IsotopeSpectraMark = "Show simulated isotope spectra";

// The checkable entry `caption` of the main window's menus.
QAction& Mark(const char* caption)
{
    // Takes the first checkable action among all of the main window's QAction children whose text
    // matches once every '&' is stripped. For example, "Show simulated &element spectra" matches
    // ElementSpectraMark.
    for (QAction* a : MainWindow().findChildren<QAction*>())
        if (a->isCheckable() && a->text().remove(QLatin1Char('&')) == QLatin1String(caption))
            return *a;
    // Thrown when no matching checkable entry exists, so both the getter and the put for that mark
    // fail instead of defaulting.
    throw std::runtime_error(std::string("The main window has no menu entry \"") + caption + "\".");
}

// Sets the mark without running its menu command: the shown series follow
// at the next calculation.
void SetMark(const char* caption, bool Value)
{
    QAction& a = Mark(caption);
    // Blocks the action's signals until the end of the scope, so toggled is not emitted and no
    // menu handler runs. The blocker restores the previous signal state when it goes out of scope.
    const QSignalBlocker quiet(&a);
    a.setChecked(Value);
}

} // namespace

// Reads the menu's check state, not a Calc field.
bool TCalc::get_ElementSpectra()
{
    return Guarded([&] { return Mark(ElementSpectraMark).isChecked(); });
}

// Uses Guarded and not ChangeModel, because only the action's check state changes and the model is
// left as it is.
void TCalc::put_ElementSpectra(bool Value)
{
    Guarded([&] { SetMark(ElementSpectraMark, Value); });
}

bool TCalc::get_IsotopeSpectra()
{
    return Guarded([&] { return Mark(IsotopeSpectraMark).isChecked(); });
}

void TCalc::put_IsotopeSpectra(bool Value)
{
    Guarded([&] { SetMark(IsotopeSpectraMark, Value); });
}

// --- stopping and straggling models ---

bool TCalc::get_ZBStopping()
{
    // Reads true only for the Ziegler-Biersack code. Any other stopping model, including ones
    // outside this pair, reads false.
    return Guarded([&] { return ::Calc->ElectronicStoppingModel == ElStopZieglerBiersack; });
}

// False always stores ElStopAndersenZiegler, whatever model was set before. A get_StoppingModel
// after put_ZBStopping(false) therefore returns that code, not the earlier one.
void TCalc::put_ZBStopping(bool Value)
{
    // The stopping tables are kept by model: the loaded ones stay (no
    // stopping notice, which would drop them all).
    ChangeModel(*this, [&] {
        ::Calc->ElectronicStoppingModel = Value ? ElStopZieglerBiersack : ElStopAndersenZiegler;
        TellCalc(ncValue);
    });
}

int TCalc::get_StoppingModel()
{
    // Returns the raw model code, which may be one that ZBStopping reports as false.
    return Guarded([&] { return int(::Calc->ElectronicStoppingModel); });
}

void TCalc::put_StoppingModel(int Value)
{
    ChangeModel(*this, [&] {
        // The check comes before the store, so a refused code leaves both the field and the loaded
        // stopping list untouched.
        CheckOption(Value, Modelcheck::Options::ElectronicStoppingModel);
        ::Calc->ElectronicStoppingModel = Value;
        // Empties the loaded stopping data after the new model is stored. Unlike the ZBStopping
        // put, this put then posts ccStopping.
        ListOfStops->Reset();
        TellCalc(ccStopping);
    });
}

int TCalc::get_StragglingModel()
{
    // Returns the raw electronic straggling model code.
    return Guarded([&] { return int(::Calc->ElectronicStragglingModel); });
}

void TCalc::put_StragglingModel(int Value)
{
    ChangeModel(*this, [&] {
        // A refused straggling code is thrown before anything changes.
        CheckOption(Value, Modelcheck::Options::StragglingModel);
        ::Calc->ElectronicStragglingModel = Value;
        // Drops the loaded straggling data of the previous model before the ccStraggling notice.
        ListOfStraggs->Reset();
        TellCalc(ccStraggling);
    });
}

} // namespace uOleAuto
