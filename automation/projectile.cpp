#include "automation/projectile.h"

#include "automation/argcheck.h"
#include "automation/busy.h"
#include "engine/modelobjects.h"
#include "foundation/messagedlgx.h"
#include "physics/element.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace uOleAuto {

namespace {

// Reports an input error through the message service and answers it as the
// member's error.
[[noreturn]] void Refuse(const std::string& text)
{
    MessageDlgX->ShowInputError(text);
    throw std::runtime_error(text);
}

// The projectile is an element of the atom data: without them every put
// of it is refused, naming ATOMDATA.DAT.
void RefuseProjectileWithoutAtomData()
{
    if (const std::string problem = AtomDataProblem("The projectile needs it."); !problem.empty())
        Refuse(problem);
}

// Runs a change of the projectile; a new ion drops the reaction choice and
// the cross-section list as the setup dialog's choice of ion does.
template <class F>
void ChangeProjectile(F&& change)
{
    const std::string name = Projectile->Name;
    const int32_t Z = Projectile->Z;
    const double M = Projectile->M;
    change();
    if (Projectile->Name != name || Projectile->Z != Z || Projectile->M != M)
        Notify(Umessages::SendMessageSetupChange, scProjectile);
}

// Makes the projectile `found`, with the exact mass of its most abundant
// isotope; `found` is a scratch element the atom data were read into.
void Become(TElement& found)
{
    found.SetToAbundantIsotope();
    ChangeProjectile([&] { Projectile->SetEqual(found); });
}

} // namespace

TProjectile::TProjectile(QObject* parent) : QObject(parent) {}

template <class F>
auto TProjectile::Guarded(F&& member)
{
    return Automation::guarded(*this, std::forward<F>(member));
}

QString TProjectile::get_Name()
{
    return Guarded([&] { return QString::fromStdString(Projectile->Name); });
}

void TProjectile::put_Name(const QString& Value)
{
    ChangeModel(*this, [&] {
        CheckText(Value, "projectile name", MaxCaptionLength);
        RefuseProjectileWithoutAtomData();
        const std::string name = Value.left(3).toStdString();
        TElement found;
        found.GetAtomData(name, false);
        if (found.Z < 0 || found.NumIsotopes < 1)
            Refuse("The projectile " + name + " is not an element of the atom data");
        Become(found);
    });
}

int TProjectile::get_Charge()
{
    return Guarded([&] { return int(Projectile->Z); });
}

void TProjectile::put_Charge(int Value)
{
    ChangeModel(*this, [&] {
        RefuseProjectileWithoutAtomData();
        TElement found;
        found.GetAtomData(int32_t(Value), false);
        if (found.Z < 0 || found.NumIsotopes < 1)
            Refuse("The atom data hold no element of atomic number " + std::to_string(Value));
        Become(found);
    });
}

double TProjectile::get_Mass()
{
    return Guarded([&] { return Projectile->M; });
}

void TProjectile::put_Mass(double Value)
{
    ChangeModel(*this, [&] {
        if (Projectile->Z < 0)
            Refuse("The projectile is no element: set its name or charge first");
        // The mass number is the rounded mass: only a finite mass has one.
        CheckRange(Value, "projectile mass", 0.5, 300);
        // Refused by the element itself (input error, mass kept) when the
        // atom data have no isotope of that mass number.
        bool found = true;
        ChangeProjectile([&] { found = Projectile->SetToIsotope(Value); });
        if (!found) {
            std::string text = MessageDlgX->PeekLastMessage();
            if (!text.empty() && text.front() == ' ')
                text.erase(0, 1);
            throw std::runtime_error(text);
        }
    });
}

} // namespace uOleAuto
