#include "automation/stopping.h"
#include "automation/argcheck.h"

#include "desktop/calculators/calcroutines.h"
#include "desktop/calculators/calculatorforms.h"
#include "engine/modelobjects.h"
#include "foundation/messagedlgx.h"
#include "foundation/units.h"
#include "physics/calc.h"
#include "physics/element.h"
#include "physics/target.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace uOleAuto {

namespace {

void CheckZ(const char* Name, int Z)
{
    if (Z < 1 || Z > 100)
        throw Automation::EInvalidIndex(std::string(Name) + " = " + std::to_string(Z) +
                                        " is no atomic number: it must lie within 1..100.");
}

// The object of id; null for any other id. Layer lay must exist in it.
const ::TTarget* LayerObject(int id, int lay)
{
    const ::TTarget* t = id == 1 ? ::Target : id == 2 ? ::Foil : id == 3 ? ::Window : nullptr;
    if (t && (lay < 1 || lay > t->NumLayers()))
        throw Automation::EInvalidIndex("Layer " + std::to_string(lay) + " does not exist: the object has " +
                                        std::to_string(t->NumLayers()) + " layers.");
    return t;
}

struct TLoss {
    double EnergyLoss = 0, Variance = 0;
};

// The loss as a calculation with the options gives it; 0 and 0 where such a
// calculation would not follow the particle, the cause in LastMessage.
TLoss LossInLayer(int Z1, double M1, double E, const ::TTarget& t, int lay)
{
    TLoss l;
    const Calcroutines::TLossRefusal refused =
        TCalculationStoppingForm::EnergyLossInLayer(Z1, M1, E, t, lay, *::Calc, l.EnergyLoss, l.Variance);
    if (!refused.Cause.empty())
        MessageDlgX->ShowError(Calcroutines::RefusedLossTitle, refused.Cause);
    return l;
}

// The projectile's mass (u) and energy (keV) of a stopping or energy-loss question.
void CheckIon(double M1, double E)
{
    CheckNumber(M1, "projectile mass", TAllowed::Positive);
    CheckNumber(E, "energy", TAllowed::NonNegative);
}

// The stopping in an element or a layer needs the element's atom data:
// without them the answer is 0, the cause in LastMessage.
bool RefusedWithoutAtomData()
{
    const std::string problem = AtomDataProblem("The stopping in an element needs it.");
    if (!problem.empty())
        MessageDlgX->ShowError("Stopping not calculated", problem);
    return !problem.empty();
}

} // namespace

TStopping::TStopping(QObject* parent) : TAutomationObject(parent) {}

double TStopping::StoppingInElement(int Z1, double M1, double E, int Z2)
{
    return Guarded([&] {
        CheckZ("Z1", Z1);
        CheckZ("Z2", Z2);
        CheckIon(M1, E);
        if (RefusedWithoutAtomData())
            return 0.0;
        return TCalculationStoppingForm::StoppingInElement(Z1, M1, E, Z2, *::Calc);
    });
}

double TStopping::StoppingInLayer(int Z1, double M1, double E, int id, int lay)
{
    return Guarded([&] {
        CheckZ("Z1", Z1);
        CheckIon(M1, E);
        const ::TTarget* t = LayerObject(id, lay);
        if (RefusedWithoutAtomData())
            return 0.0;
        return t ? TCalculationStoppingForm::StoppingInLayer(Z1, M1, E, *t, lay, *::Calc) : 0.0;
    });
}

double TStopping::StragglingInLayer(int Z1, double M1, double E, int id, int lay)
{
    return Guarded([&] {
        CheckZ("Z1", Z1);
        CheckIon(M1, E);
        const ::TTarget* t = LayerObject(id, lay);
        return t ? std::sqrt(std::max(0.0, LossInLayer(Z1, M1, E, *t, lay).Variance)) * Units::SigmaToFWHM : 0.0;
    });
}

double TStopping::EnergylossInLayer(int Z1, double M1, double E, int id, int lay)
{
    return Guarded([&] {
        CheckZ("Z1", Z1);
        CheckIon(M1, E);
        const ::TTarget* t = LayerObject(id, lay);
        return t ? LossInLayer(Z1, M1, E, *t, lay).EnergyLoss : 0.0;
    });
}

} // namespace uOleAuto
