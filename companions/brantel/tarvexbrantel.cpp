/*
 * Puts the D-Bus members of the automation object on top of one TMainForm. The read members first
 * make sure the atom data loaded and then pass the read to the holder. The getters read the
 * holder's objects at the moment of the call. Every body runs through Guarded, which hands it to
 * Automation::guarded together with this object. A std::runtime_error thrown inside, for missing
 * atom data or a missing measured spectrum, therefore ends in that function instead of escaping.
 */
#include "companions/brantel/tarvexbrantel.h"

#include "companions/brantel/mainform.h"
#include "engine/spectrum.h"
#include "foundation/units.h"
#include "physics/element.h"
#include "physics/setup.h"
#include "physics/target.h"
#include "platform/dbus/automation.h"

#include <QStringList>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace Brantel {

namespace {

// Throws instead of returning a default, so the acquisition getters never dereference an empty
// ExpSpectrum.
const TSpectrum& Measured(const TMainForm& form)
{
    if (!form.ListOfSpectra->ExpSpectrum)
        throw std::runtime_error("No experimental spectrum has been read.");
    return *form.ListOfSpectra->ExpSpectrum;
}

QString Text(const std::string& s) { return QString::fromStdString(s); }

// An element symbol without the blank that pads one-letter symbols.
QString Symbol(const std::string& name) { return Text(name).trimmed(); }

// The distinct elements, most abundant first, at most `maxElements`, then
// " ..." when there are more: "Si C N", "Si C ...", " ...".
QString ElementList(const TTarget& target, int maxElements)
{
    // MakeOrderedListOfElements fills total and the ordered Z list, and only the first min(total,
    // maxElements) symbols are used. A negative maxElements adds no symbols but still appends "
    // ...", because total is always larger, even for an empty target.
    int total = 0;
    TElementZList zs{};
    target.MakeOrderedListOfElements(total, zs);
    QStringList symbols;
    for (int k = 0; k < std::min(total, maxElements); ++k)
        symbols << Symbol(ListOfElements->ElementName(zs[size_t(k)]));
    QString list = symbols.join(QLatin1Char(' '));
    if (total > maxElements)
        list += QLatin1String(" ...");
    return list;
}

// A data file's projectile and targets are made of the atom data's
// elements: without them no read can give what the file holds, and the
// client is answered with the error naming ATOMDATA.DAT (a file that cannot
// be read answers false).
void RefuseWithoutAtomData()
{
    // An empty string from AtomDataProblem means the data is usable. Anything else is thrown as
    // the error text.
    if (const std::string problem = AtomDataProblem("Reading a data file's elements needs it."); !problem.empty())
        throw std::runtime_error(problem);
}

} // namespace

TTarvexBrantel::TTarvexBrantel(TMainForm& form, QObject* parent) : QObject(parent), form_(form) {}

// Kept in this source file, since only the members defined here call it.
template <class F>
auto TTarvexBrantel::Guarded(F&& member)
{
    return Automation::guarded(*this, std::forward<F>(member));
}

double TTarvexBrantel::get_Energy()
{
    return Guarded([&] { return form_.Setup->E0; });
}

bool TTarvexBrantel::ReadIDFFile(const QString& FileName)
{
    return Guarded([&] {
        // The check comes before the read, so missing atom data gives an error instead of a plain
        // false.
        RefuseWithoutAtomData();
        return form_.ReadIDFFile(FileName.toStdString());
    });
}

double TTarvexBrantel::get_Theta()
{
    // The setup holds angles in radians, which are turned into degrees here; Alpha and Beta do the
    // same.
    return Guarded([&] { return form_.Setup->Theta() * Units::RadToDeg; });
}
double TTarvexBrantel::get_Alpha()
{
    return Guarded([&] { return form_.Setup->Alpha() * Units::RadToDeg; });
}
double TTarvexBrantel::get_Beta()
{
    return Guarded([&] { return form_.Setup->Beta() * Units::RadToDeg; });
}

QString TTarvexBrantel::get_ProjectileName()
{
    // Symbol removes the padding blank of one-letter names.
    return Guarded([&] { return Symbol(form_.Projectile->Name); });
}

int TTarvexBrantel::get_TargetNumberOfLayers()
{
    return Guarded([&] { return form_.Target->NumberOfLayers(); });
}

int TTarvexBrantel::get_TargetNumberOfElements()
{
    return Guarded([&] {
        // Only the count is needed; the unordered Z list is thrown away.
        int total = 0;
        TElementZList zs{};
        form_.Target->MakeListOfElements(total, zs);
        return total;
    });
}

double TTarvexBrantel::get_TargetThickness()
{
    return Guarded([&] { return form_.Target->D; });
}
double TTarvexBrantel::get_FoilThickness()
{
    return Guarded([&] { return form_.Foil->D; });
}
double TTarvexBrantel::get_WindowThickness()
{
    return Guarded([&] { return form_.Window->D; });
}

bool TTarvexBrantel::ReadTVDFile(const QString& FileName)
{
    return Guarded([&] {
        RefuseWithoutAtomData();
        return form_.ReadTVDFile(FileName.toStdString());
    });
}

double TTarvexBrantel::get_ProjectileMass()
{
    return Guarded([&] { return form_.Projectile->M; });
}
int TTarvexBrantel::get_ProjectileZ()
{
    return Guarded([&] { return int(form_.Projectile->Z); });
}
int TTarvexBrantel::get_FoilNumberOfLayers()
{
    return Guarded([&] { return form_.Foil->NumLayers(); });
}
int TTarvexBrantel::get_WindowNumberOfLayers()
{
    return Guarded([&] { return form_.Window->NumLayers(); });
}

bool TTarvexBrantel::ReadIDFStream(const QByteArray& Stream)
{
    return Guarded([&] {
        RefuseWithoutAtomData();
        return form_.ReadIDFStream(Stream);
    });
}

bool TTarvexBrantel::ReadTVDStream(const QByteArray& Stream)
{
    return Guarded([&] {
        RefuseWithoutAtomData();
        return form_.ReadTVDStream(Stream);
    });
}

QString TTarvexBrantel::TargetElements(int MaxElements)
{
    // MaxElements goes to ElementList unchecked.
    return Guarded([&] { return ElementList(*form_.Target, MaxElements); });
}

QString TTarvexBrantel::FoilElements(int MaxElements)
{
    return Guarded([&] { return ElementList(*form_.Foil, MaxElements); });
}

QString TTarvexBrantel::WindowElements(int MaxElements)
{
    return Guarded([&] { return ElementList(*form_.Window, MaxElements); });
}

double TTarvexBrantel::get_StartAcquisition()
{
    // Measured throws when no measured spectrum has been read, so the client gets an error, not 0.
    return Guarded([&] { return Measured(form_).StartAcquisition; });
}

double TTarvexBrantel::get_EndAcquisition()
{
    return Guarded([&] { return Measured(form_).EndAcquisition; });
}

} // namespace Brantel
