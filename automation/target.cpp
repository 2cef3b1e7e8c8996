/*
 * Carries the automation members shared by the target, foil, window and outgoing-particle target.
 * Each subclass supplies Model(), one of the program-wide model objects, and, where it has one,
 * Editor(), its editor form. Layers, elements and isotopes are numbered from 1 through Layer,
 * Element and IsotopeOf, which refuse a missing number with InvalidIndex and give the count. Puts
 * run through ChangeModel and end with TellTarget: ncValue for a plain value, tcLayers when
 * elements change, tcStopFactors for stopping factors. Members that add or delete refuse while the
 * model is busy and notify through Restructured. File reads go through the bound editor form.
 */
#include "automation/target.h"

#include "automation/app.h"
#include "automation/argcheck.h"
#include "automation/busy.h"
#include "datafiles/xml/idfio.h"
#include "desktop/dialogs/targetform.h"
#include "desktop/mainwindow/mainform.h"
#include "engine/modelcheck.h"
#include "engine/modelobjects.h"
#include "engine/status.h"
#include "foundation/globals.h"
#include "foundation/messagedlgx.h"
#include "foundation/tpath.h"
#include "foundation/units.h"
#include "physics/calc.h"
#include "physics/element.h"
#include "physics/isotope.h"
#include "physics/target.h"
#include "platform/dbus/automation.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

namespace uOleAuto {

namespace {

std::string ToStd(const QString& s) { return s.toStdString(); }

// Variance of a layer's thickness per FWHM², the exact inverse of the
// reading's factor (Units::SigmaToFWHM) as the document reader takes it.
constexpr double RoughnessFWHM2ToSigma2 = 1 / (Units::SigmaToFWHM * Units::SigmaToFWHM);

// With no calculation options, element lookups run without the isotopes option.
bool IsotopesOption() { return Calc && Calc->Isotopes; }

// The target editors' notice for a change (foundation/umessages.h): new
// layers or elements drop a reaction choice that does not cover them.
void TellTarget(int Code) { Notify(Umessages::SendMessageTargetChange, Code); }

// Runs a change of layers, elements or isotopes and tells it; the answer is
// the change's own.
template <class F>
auto Restructured(F&& change)
{
    // The change runs first and the notice follows whatever it answers: AddLayers refused at its
    // third layer has still added two, and editors hear of it.
    auto result = change();
    TellTarget(tcLayers);
    return result;
}

[[noreturn]] void NoSuch(const char* what, int number, int count, const char* where)
{
    // For example, NoSuch("Layer", 7, 3, "the number of layers") throws "Layer 7 does not exist:
    // the number of layers has 3.".
    throw Automation::EInvalidIndex(std::string(what) + " " + std::to_string(number) + " does not exist: " + where +
                                    " has " + std::to_string(count) + ".");
}

} // namespace

TTargetFamily::TTargetFamily(QObject* parent) : QObject(parent) {}

template <class F>
auto TTargetFamily::Guarded(F&& member)
{
    // The member's result, or the refusal it throws, is handled by Automation::guarded on this
    // object.
    return Automation::guarded(*this, std::forward<F>(member));
}

void TTargetFamily::RefuseWhileBusy()
{
    // Members that restructure the model call this first, so a refused call changes nothing while
    // the model is in use.
    if (TApp::ModelInUse())
        throw Automation::EBusy(TApp::BusyText());
}

TLayer& TTargetFamily::Layer(int lay) const
{
    ::TTarget& t = Model();
    // Numbering starts at 1: lay 0, or lay above NumLayers(), throws through NoSuch, which never
    // returns.
    if (lay < 1 || lay > t.NumLayers())
        NoSuch("Layer", lay, t.NumLayers(), "the number of layers");
    return t.Layer(lay);
}

TElement& TTargetFamily::Element(int lay, int el) const
{
    // The layer is checked first, so a bad layer is reported even when el is also out of range.
    TLayer& l = Layer(lay);
    if (el < 1 || el > l.NumElements())
        NoSuch("Element", el, l.NumElements(), "the number of elements of the layer");
    return l.Element(el);
}

namespace {

TIsotope& IsotopeOf(TElement& e, int iso)
{
    // Like Layer, numbering starts at 1 and NoSuch throws for 0 or anything above NumIsotopes.
    if (iso < 1 || iso > e.NumIsotopes)
        NoSuch("Isotope", iso, e.NumIsotopes, "the number of isotopes of the element");
    return *e.Isotope[size_t(iso)];
}

// Appends Count default elements, stopping at the first refusal.
bool AppendElements(TLayer& l, int Count)
{
    bool ok = true;
    // Elements added before a refusal stay: Count 3 with the second refused leaves one new element
    // and answers false.
    for (int i = 0; i < Count && ok; ++i)
        ok = l.AddElement();
    return ok;
}

// Element k takes the atomic number at index k-1 (unknown ones give the
// default element); the concentrations stay.
// The element of the atom data by symbol or atomic number, with the
// isotopes option.
// Without the atom data no symbol or atomic number becomes an element: the
// put is refused naming ATOMDATA.DAT, and the element stays as it was.
void RefuseElementWithoutAtomData()
{
    if (const std::string problem = AtomDataProblem("The target's elements need it."); !problem.empty())
        RefuseArgument(problem);
}

template <class Key>
void BecomeElement(TElement& e, const Key& key)
{
    RefuseElementWithoutAtomData();
    // The key is an int32_t or a std::string, and it selects the GetAtomData overload, so one
    // template serves lookups by symbol and by atomic number.
    e.GetAtomData(key, IsotopesOption());
}

void PutZArray(TLayer& l, const QList<int>& Z)
{
    // Z[k] goes to element k + 1 and elements past the array keep their identity: Z {14, 8} on a
    // three-element layer changes elements 1 and 2 only. l.Element is not range-checked here, so
    // callers check the size first.
    for (qsizetype k = 0; k < Z.size(); ++k)
        BecomeElement(l.Element(int(k) + 1), int32_t(Z[k]));
}

void PutConcentrationArray(TLayer& l, const QList<double>& c)
{
    // Values are stored as given; the callers check the array's size and sign before this runs.
    for (qsizetype k = 0; k < c.size(); ++k)
        l.Element(int(k) + 1).c = c[k];
}

// Refuses an array longer than the layer's list of elements.
void CheckArray(qsizetype size, const TLayer& l)
{
    // A shorter array is allowed and changes only the first entries; an equal size covers every
    // element.
    if (size > l.NumElements())
        throw Automation::EInvalidIndex("The array has " + std::to_string(size) + " entries, the layer only " +
                                        std::to_string(l.NumElements()) + " elements.");
}

} // namespace

TTargetForm& TTargetFamily::BoundEditor() const
{
    TTargetForm* editor = Editor();
    if (!editor)
        throw std::runtime_error("Tarvex has no editor for this object.");
    // TargetFoil() is reset to 0 before binding, and the XML retry in ReadWhole requires exactly
    // that value.
    if (editor == TargetForm)
        editor->SetTargetFoil(0);
    // The editor is pointed at this object's model, so its file routines read into or write from
    // the model this member names.
    editor->SetTarget(&Model());
    return *editor;
}

void TTargetFamily::ReadWhole(const QString& FileName)
{
    RefuseWhileBusy();
    TTargetForm& editor = BoundEditor();
    const std::string name = ToStd(FileName);
    // The readers say why they refuse a file; the reason is the client's LastMessage.
    const std::string before = MessageDlgX->PeekLastMessage();
    // LastMessage is cleared so that any message set afterwards must have come from the readers.
    MessageDlgX->Set_LastMessage("");
    // Format -1 is tried first; 1 is tried only by the retry below.
    bool ok = editor.ReadTargetFromFile(name, -1);
    // An old text name that is no old target file may still be XML; the
    // reason the old reader gave for another file stands.
    if (!ok && editor.TargetFoil() == 0 && Idfio::TVDFileType(name) == TVDFileTypText && Idfio::LooksLikeXMLFile(name))
        ok = editor.ReadTargetFromFile(name, 1);
    // A message set by a reader stands as it is, whether the read succeeded or failed.
    if (!MessageDlgX->PeekLastMessage().empty())
        return;
    if (ok)
        MessageDlgX->Set_LastMessage(before);
    else
        MessageDlgX->ShowError("Unable to read file", "Unable to read file " + name + ".");
}

// --- layers ---

double TTargetFamily::get_LayerThickness(int lay)
{
    return Guarded([&] { return Layer(lay).D; });
}

void TTargetFamily::put_LayerThickness(int lay, double Value)
{
    ChangeModel(*this, [&] {
        // The layer is checked before the value, so a bad layer is reported even when the value is
        // also bad; the value may be infinite.
        TLayer& l = Layer(lay);
        CheckNumber(Value, "layer thickness", TAllowed::NonNegativeOrInfinite);
        l.D = Value;
        TellTarget(ncValue);
    });
}

int TTargetFamily::get_NumberOfLayers()
{
    return Guarded([&] { return Model().NumberOfLayers(); });
}

bool TTargetFamily::AddLayer()
{
    return Guarded([&] {
        RefuseWhileBusy();
        return Restructured([&] { return Model().AddLayer(); });
    });
}

bool TTargetFamily::InsertLayer(int lay)
{
    return Guarded([&] {
        RefuseWhileBusy();
        return Restructured([&] { return Model().InsertLayer(lay); });
    });
}

bool TTargetFamily::DeleteLayer(int lay)
{
    return Guarded([&] {
        RefuseWhileBusy();
        return Restructured([&] { return Model().DeleteLayer(lay); });
    });
}

bool TTargetFamily::DeleteAllLayer()
{
    return Guarded([&] {
        RefuseWhileBusy();
        // No result from the model is needed, so the notice goes directly and the answer is always
        // true.
        Model().DeleteAllLayer();
        TellTarget(tcLayers);
        return true;
    });
}

bool TTargetFamily::AddLayers(int NumLayers)
{
    return Guarded([&] {
        RefuseWhileBusy();
        return Restructured([&] {
            bool ok = true;
            // A NumLayers of 0 or less adds nothing and answers true.
            for (int i = 0; i < NumLayers && ok; ++i)
                ok = Model().AddLayer();
            return ok;
        });
    });
}

double TTargetFamily::get_Thickness()
{
    return Guarded([&] {
        // The boundaries are recomputed: the engine reads them.
        RefuseWhileBusy();
        ::TTarget& t = Model();
        t.SetLayerBoundary();
        return t.D;
    });
}

int TTargetFamily::get_TotalNumberOfElements()
{
    return Guarded([&] {
        int total = 0;
        TElementZList list{};
        // Only the count is returned; the list is a scratch buffer.
        Model().MakeListOfElements(total, list);
        return total;
    });
}

// --- roughness ---

double TTargetFamily::get_LayerRoughness(int lay)
{
    return Guarded([&] {
        const TLayer& l = Layer(lay);
        // The stored value is the variance s2; the width read out is sqrt(s2) * SigmaToFWHM, and 0
        // when the layer has no thickness distribution.
        return l.HasDDistribution() ? std::sqrt(l.s2) * Units::SigmaToFWHM : 0.0;
    });
}

void TTargetFamily::put_LayerRoughness(int lay, double Value)
{
    ChangeModel(*this, [&] {
        TLayer& l = Layer(lay);
        CheckNumber(Value, "layer roughness", TAllowed::NonNegative);
        if (!Modelcheck::LayerRoughnessAllowed(Value))
            RefuseArgument("The layer roughness must be in the range " + Modelcheck::LayerRoughnessLimits() + ", not " +
                           Modelcheck::ValueText(Value));
        // The width as read again changes nothing (the conversion there and
        // back is not exact); a new width takes the exact inverse of the
        // reading, as the document reader does, so that a saved width
        // reopens to the same variance.
        if (l.HasDDistribution() && Value == std::sqrt(l.s2) * Units::SigmaToFWHM)
            return;
        // A width W is stored as W² / SigmaToFWHM²: a width of 10 gives s2 = 100 *
        // RoughnessFWHM2ToSigma2.
        l.s2 = Value * Value * RoughnessFWHM2ToSigma2;
        TellTarget(ncValue);
    });
}

bool TTargetFamily::get_HasLayerRoughness(int lay)
{
    return Guarded([&] { return Layer(lay).LayerRoughness.RoughnessType != RoughnessTypNone; });
}

void TTargetFamily::put_HasLayerRoughness(int lay, bool Value)
{
    ChangeModel(*this, [&] {
        // Any type other than None reads as true; putting true always sets Gamma, and putting
        // false sets None.
        Layer(lay).LayerRoughness.RoughnessType = Value ? RoughnessTypGamma : RoughnessTypNone;
        TellTarget(ncValue);
    });
}

double TTargetFamily::get_SubstrateRoughness()
{
    // Stored in radians, read and written in degrees.
    return Guarded([&] { return Model().RoughnessFWHM * Units::RadToDeg; });
}

void TTargetFamily::put_SubstrateRoughness(double Value)
{
    ChangeModel(*this, [&] {
        CheckNumber(Value, "substrate roughness", TAllowed::NonNegative);
        if (!Modelcheck::SubstrateRoughnessAllowed(Value))
            RefuseArgument("The substrate roughness must be in the range " + Modelcheck::SubstrateRoughnessLimits() +
                           ", not " + Modelcheck::ValueText(Value));
        // Compared in degrees, so a value that was just read and is put back changes nothing and
        // sends no notice.
        if (Value == Model().RoughnessFWHM * Units::RadToDeg)
            return;
        Model().RoughnessFWHM = Value * Units::DegToRad;
        TellTarget(ncValue);
    });
}

bool TTargetFamily::get_HasSubstrateRoughness()
{
    return Guarded([&] { return Model().SubstrateRoughness != SubstrateRoughnessNone; });
}

void TTargetFamily::put_HasSubstrateRoughness(bool Value)
{
    ChangeModel(*this, [&] {
        // Putting true chooses Lorentz; the other distributions can be chosen only through
        // put_SubstrateRoughnessDistribution.
        Model().SubstrateRoughness = Value ? SubstrateRoughnessLorentz : SubstrateRoughnessNone;
        TellTarget(ncValue);
    });
}

int TTargetFamily::get_SubstrateRoughnessDistribution()
{
    // Answers the stored distribution code as it is, the same code the Distribution put accepts.
    return Guarded([&] { return Model().SubstrateRoughness; });
}

void TTargetFamily::put_SubstrateRoughnessDistribution(int Value)
{
    ChangeModel(*this, [&] {
        // Only codes among the options Modelcheck lists for this field are taken.
        CheckOption(Value, Modelcheck::Options::SubstrateRoughnessDistribution);
        Model().SubstrateRoughness = Value;
        TellTarget(ncValue);
    });
}

// --- porosity and stopping factors ---

bool TTargetFamily::get_HasLayerPorosity(int lay)
{
    return Guarded([&] { return Layer(lay).Porosity.HasPorosity; });
}

void TTargetFamily::put_HasLayerPorosity(int lay, bool Value)
{
    ChangeModel(*this, [&] {
        Layer(lay).Porosity.HasPorosity = Value;
        TellTarget(ncValue);
    });
}

double TTargetFamily::get_PorosityFraction(int lay)
{
    return Guarded([&] { return Layer(lay).Porosity.cV(); });
}

void TTargetFamily::put_PorosityFraction(int lay, double Value)
{
    ChangeModel(*this, [&] {
        TLayer& l = Layer(lay);
        // Fractions outside 0..1 are refused before anything is stored.
        CheckRange(Value, "porosity fraction", 0, 1);
        l.Porosity.Set_cV(Value);
        TellTarget(ncValue);
    });
}

double TTargetFamily::get_PoreDiameter(int lay)
{
    return Guarded([&] { return Layer(lay).Porosity.D(); });
}

void TTargetFamily::put_PoreDiameter(int lay, double Value)
{
    ChangeModel(*this, [&] {
        TLayer& l = Layer(lay);
        CheckNumber(Value, "pore diameter", TAllowed::NonNegative);
        l.Porosity.Set_D(Value);
        TellTarget(ncValue);
    });
}

double TTargetFamily::get_StoppingFactor(int lay, int Z)
{
    return Guarded([&] { return Layer(lay).StopFactor.GetFactor(Z); });
}

void TTargetFamily::put_StoppingFactor(int lay, int Z, double Value)
{
    ChangeModel(*this, [&] {
        TLayer& l = Layer(lay);
        CheckNumber(Value, "stopping factor", TAllowed::NonNegative);
        if (!Modelcheck::StoppingFactorAllowed(Value))
            RefuseArgument("The stopping factor must be in the range " + Modelcheck::StoppingFactorLimits() + ", not " +
                           Modelcheck::ValueText(Value));
        l.StopFactor.SetFactor(Z, Value);
        // Stopping factors have a notice of their own, tcStopFactors, rather than ncValue.
        TellTarget(tcStopFactors);
    });
}

// --- elements ---

int TTargetFamily::get_NumberOfElements(int lay)
{
    return Guarded([&] { return Layer(lay).NumElements(); });
}

bool TTargetFamily::AddElement(int lay)
{
    return Guarded([&] {
        RefuseWhileBusy();
        TLayer& l = Layer(lay);
        return Restructured([&] { return l.AddElement(); });
    });
}

bool TTargetFamily::AddElements(int lay, int NumElements)
{
    return Guarded([&] {
        RefuseWhileBusy();
        TLayer& l = Layer(lay);
        return Restructured([&] { return AppendElements(l, NumElements); });
    });
}

bool TTargetFamily::DeleteElement(int lay, int el)
{
    return Guarded([&] {
        RefuseWhileBusy();
        TLayer& l = Layer(lay);
        return Restructured([&] { return l.DeleteElement(el); });
    });
}

double TTargetFamily::get_ElementConcentration(int lay, int el)
{
    return Guarded([&] { return Element(lay, el).c; });
}

void TTargetFamily::put_ElementConcentration(int lay, int el, double Value)
{
    ChangeModel(*this, [&] {
        TElement& e = Element(lay, el);
        CheckNumber(Value, "element concentration", TAllowed::NonNegative);
        // The concentration is stored as given; nothing here rescales the other elements.
        e.c = Value;
        TellTarget(ncValue);
    });
}

QString TTargetFamily::get_ElementName(int lay, int el)
{
    return Guarded([&] { return QString::fromStdString(Element(lay, el).Name); });
}

void TTargetFamily::put_ElementName(int lay, int el, const QString& Value)
{
    ChangeModel(*this, [&] {
        CheckText(Value, "element name", MaxCaptionLength);
        // Unknown symbols give the default element; the concentration stays.
        BecomeElement(Element(lay, el), ToStd(Value));
        // tcLayers and not ncValue, because a new element can drop a reaction choice that no
        // longer covers the layer.
        TellTarget(tcLayers);
    });
}

int TTargetFamily::get_ElementZ(int lay, int el)
{
    return Guarded([&] { return int(Element(lay, el).Z); });
}

void TTargetFamily::put_ElementZ(int lay, int el, int Value)
{
    ChangeModel(*this, [&] {
        // Unknown atomic numbers give the default element; the concentration stays.
        BecomeElement(Element(lay, el), int32_t(Value));
        TellTarget(tcLayers);
    });
}

double TTargetFamily::get_ElementAmount(int lay, int el)
{
    return Guarded([&] {
        const TLayer& l = Layer(lay);
        // Unlike the other element members, an el outside the layer answers 0 instead of
        // InvalidIndex; the put ignores such an el in the same way.
        return el >= 1 && el <= l.NumElements() ? l.GetElementAmount(el) : 0.0;
    });
}

void TTargetFamily::put_ElementAmount(int lay, int el, double Value)
{
    ChangeModel(*this, [&] {
        TLayer& l = Layer(lay);
        CheckNumber(Value, "element amount", TAllowed::NonNegative);
        // The amount as read again changes nothing: the layer's thickness
        // and concentrations recomputed from it would move in their last digits.
        if (el >= 1 && el <= l.NumElements() && Value != l.GetElementAmount(el)) {
            l.SetElementAmount(el, Value);
            TellTarget(ncValue);
        }
    });
}

QList<int> TTargetFamily::get_ElementZArray(int lay)
{
    return Guarded([&] {
        const TLayer& l = Layer(lay);
        QList<int> z;
        z.reserve(l.NumElements());
        for (int el = 1; el <= l.NumElements(); ++el)
            z.append(int(l.Element(el).Z));
        return z;
    });
}

void TTargetFamily::put_ElementZArray(int lay, const QList<int>& Value)
{
    ChangeModel(*this, [&] {
        TLayer& l = Layer(lay);
        // The size is checked before any element changes, so a long array refuses the whole put.
        CheckArray(Value.size(), l);
        PutZArray(l, Value);
        TellTarget(tcLayers);
    });
}

QList<double> TTargetFamily::get_ElementConcentrationArray(int lay)
{
    return Guarded([&] {
        const TLayer& l = Layer(lay);
        QList<double> c;
        c.reserve(l.NumElements());
        for (int el = 1; el <= l.NumElements(); ++el)
            c.append(l.Element(el).c);
        return c;
    });
}

void TTargetFamily::put_ElementConcentrationArray(int lay, const QList<double>& Value)
{
    ChangeModel(*this, [&] {
        TLayer& l = Layer(lay);
        CheckArray(Value.size(), l);
        // Every entry is checked before any is stored, so one negative entry leaves all
        // concentrations as they were.
        for (double c : Value)
            CheckNumber(c, "element concentration", TAllowed::NonNegative);
        PutConcentrationArray(l, Value);
        TellTarget(ncValue);
    });
}

bool TTargetFamily::AddElementProperties(int lay, const QList<int>& Z, const QList<double>& c)
{
    return Guarded([&] {
        RefuseWhileBusy();
        TLayer& l = Layer(lay);
        // Both arrays must fit the layer as it will be, before anything is added.
        const qsizetype after = l.NumElements() + Z.size();
        // The concentration array may cover the existing and new elements together: with 2
        // elements and a Z array of 1 entry, after is 3 and 4 concentrations are refused.
        if (c.size() > after)
            throw Automation::EInvalidIndex("The concentration array has " + std::to_string(c.size()) +
                                            " entries, the layer will have only " + std::to_string(after) +
                                            " elements.");
        for (double v : c)
            CheckNumber(v, "element concentration", TAllowed::NonNegative);
        if (!Z.isEmpty())
            RefuseElementWithoutAtomData();
        return Restructured([&] {
            // When appending is refused, neither array is applied; elements appended before the
            // refusal stay in the layer.
            if (!AppendElements(l, int(Z.size())))
                return false;
            PutZArray(l, Z);
            PutConcentrationArray(l, c);
            return true;
        });
    });
}

// --- isotopes ---

int TTargetFamily::get_NumberOfIsotopes(int lay, int el)
{
    return Guarded([&] { return int(Element(lay, el).NumIsotopes); });
}

double TTargetFamily::get_IsotopeConcentration(int lay, int el, int iso)
{
    return Guarded([&] { return IsotopeOf(Element(lay, el), iso).c; });
}

void TTargetFamily::put_IsotopeConcentration(int lay, int el, int iso, double Value)
{
    ChangeModel(*this, [&] {
        TIsotope& i = IsotopeOf(Element(lay, el), iso);
        CheckNumber(Value, "isotope concentration", TAllowed::NonNegative);
        i.c = Value;
        TellTarget(ncValue);
    });
}

double TTargetFamily::get_IsotopeMass(int lay, int el, int iso)
{
    return Guarded([&] { return IsotopeOf(Element(lay, el), iso).M(); });
}

void TTargetFamily::put_IsotopeMass(int lay, int el, int iso, double Value)
{
    ChangeModel(*this, [&] {
        TIsotope& i = IsotopeOf(Element(lay, el), iso);
        CheckNumber(Value, "isotope mass", TAllowed::Positive);
        i.Set_M(Value);
        TellTarget(ncValue);
    });
}

bool TTargetFamily::AddIsotope(int lay, int el)
{
    return Guarded([&] {
        RefuseWhileBusy();
        TElement& e = Element(lay, el);
        return Restructured([&] { return e.AddIsotope(); });
    });
}

bool TTargetFamily::DeleteIsotope(int lay, int el, int iso)
{
    return Guarded([&] {
        RefuseWhileBusy();
        TElement& e = Element(lay, el);
        return Restructured([&] { return e.DeleteIsotope(iso); });
    });
}

// --- layer files ---

void TTargetFamily::ReadLayer(const QString& FileName, int LayerNr)
{
    Guarded([&] {
        RefuseWhileBusy();
        // Called only to refuse a missing layer with InvalidIndex before the editor reads
        // anything.
        Layer(LayerNr);
        BoundEditor().ReadLayerFromFile(ToStd(FileName), LayerNr, -1);
    });
}

void TTargetFamily::SaveLayerAs(const QString& FileName, int LayerNr)
{
    Guarded([&] {
        // Saving only reads the model, so unlike ReadLayer it is not refused while busy.
        Layer(LayerNr);
        BoundEditor().WriteLayerToFile(ToStd(FileName), LayerNr);
    });
}

// --- the four classes ---

TTarget::TTarget(QObject* parent) : TTargetFamily(parent) {}

::TTarget& TTarget::Model() const
{
    // Thrown when the program has no target object at all; every member that needs the model then
    // fails with this error.
    if (!::Target)
        throw std::runtime_error("Tarvex has no target.");
    return *::Target;
}

TTargetForm* TTarget::Editor() const { return TargetForm; }

void TTarget::ReadTarget(const QString& FileName)
{
    Guarded([&] { ReadWhole(FileName); });
}

void TTarget::SaveTargetAs(const QString& FileName)
{
    // The file is written from the IDF template file named by Path.
    Guarded([&] { Idfio::WriteIDFTargetFile(Path->IDFTemplateFileName(), ToStd(FileName), &Model()); });
}

TFoil::TFoil(QObject* parent) : TTargetFamily(parent) {}

::TTarget& TFoil::Model() const
{
    if (!::Foil)
        throw std::runtime_error("Tarvex has no foil.");
    return *::Foil;
}

TTargetForm* TFoil::Editor() const { return FoilForm; }

void TFoil::ReadFoil(const QString& FileName)
{
    Guarded([&] { ReadWhole(FileName); });
}

void TFoil::SaveFoilAs(const QString& FileName)
{
    Guarded([&] { Idfio::WriteIDFFoilFile(Path->IDFTemplateFileName(), ToStd(FileName), &Model()); });
}

TWindow::TWindow(QObject* parent) : TTargetFamily(parent) {}

::TTarget& TWindow::Model() const
{
    if (!::Window)
        throw std::runtime_error("Tarvex has no window.");
    return *::Window;
}

TTargetForm* TWindow::Editor() const { return WindowForm; }

void TWindow::ReadWindow(const QString& FileName)
{
    Guarded([&] { ReadWhole(FileName); });
}

void TWindow::SaveWindowAs(const QString& FileName)
{
    Guarded([&] { Idfio::WriteIDFWindowFile(Path->IDFTemplateFileName(), ToStd(FileName), &Model()); });
}

TTargetOut::TTargetOut(QObject* parent) : TTargetFamily(parent) {}

::TTarget& TTargetOut::Model() const
{
    if (!::TargetOut)
        throw std::runtime_error("Tarvex has no target.");
    return *::TargetOut;
}

void TTargetOut::ReleaseEditor()
{
    // Nothing to do when TargetOut is the Target itself, when there is no target editor, or when
    // the editor is on another object.
    if (::TargetOut == ::Target || !TargetForm || TargetForm->EditedTarget() != ::TargetOut)
        return;
    TargetForm->CloseForms(1);
    // The editor closes its forms and goes back to Target before the global TargetOut is created
    // or destroyed.
    TargetForm->SetTarget(::Target);
}

void TTargetOut::CreateTargetOut()
{
    Guarded([&] {
        RefuseWhileBusy();
        ReleaseEditor();
        ::CreateTargetOut();
    });
}

void TTargetOut::DestroyTargetOut()
{
    Guarded([&] {
        RefuseWhileBusy();
        ReleaseEditor();
        ::DestroyTargetOut();
    });
}

double TTargetOut::get_Shift()
{
    return Guarded([&] { return Model().TargetOutShift; });
}

void TTargetOut::put_Shift(double Value)
{
    ChangeModel(*this, [&] {
        // Any finite shift is taken, negative ones included.
        CheckNumber(Value, "shift of the target for outgoing particles", TAllowed::Finite);
        Model().TargetOutShift = Value;
        TellTarget(ncValue);
    });
}

} // namespace uOleAuto
