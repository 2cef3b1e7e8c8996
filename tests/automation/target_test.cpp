// The target, foil, window and outgoing-target objects in-process, over a
// started program with its main window and editors (offscreen, no bus):
// roughness units, repeated additions, arrays, indexes that address nothing,
// the separate outgoing target and the editor that shows it, layer and
// whole-object files, and the members refused while a calculation runs.
#include "../desktop/desktopfixture.h"

#include "automation/app.h"
#include "automation/target.h"
#include "desktop/dialogs/targetform.h"
#include "desktop/mainwindow/mainform.h"
#include "engine/modelcheck.h"
#include "engine/modelobjects.h"
#include "engine/status.h"
#include "foundation/messagedlgx.h"
#include "foundation/globals.h"
#include "foundation/umessages.h"
#include "foundation/windowkit/numedit.h"
#include "physics/isotope.h"
#include "physics/layer.h"
#include "physics/target.h"
#include "platform/dbus/automation.h"

#include <QAction>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Formats a number with `digits` significant digits through printf's %g. At 17 digits any two
// different doubles give different text, so comparing the strings compares the values exactly. At
// 10 digits, differences smaller than the text a file stores disappear.
std::string Num(double v, int digits)
{
    // %.17g of any double, sign and exponent included, fits well within 40 characters; snprintf
    // would truncate rather than overrun.
    char b[40];
    std::snprintf(b, sizeof b, "%.*g", digits, v);
    return b;
}

// What a target file carries: layers with thickness, roughness and elements,
// and the substrate roughness (to `digits` significant digits).
std::string Composition(const ::TTarget& t, int digits = 10)
{
    // Starts with the substrate's roughness distribution number and its FWHM. Layers and elements
    // are then listed 1-based, so layer 1 is the first line after the substrate. With no layers
    // only the substrate line remains.
    std::string s = "substrate " + std::to_string(t.SubstrateRoughness) + " " + Num(t.RoughnessFWHM, digits) + "\n";
    for (int lay = 1; lay <= t.NumLayers(); ++lay) {
        const TLayer& l = t.Layer(lay);
        s += "layer " + Num(l.D, digits) + " s2 " + Num(l.s2, digits) + " type " +
             std::to_string(l.LayerRoughness.RoughnessType) + "\n";
        for (int el = 1; el <= l.NumElements(); ++el) {
            const TElement& e = l.Element(el);
            s += "  " + e.Name + " " + std::to_string(e.Z) + " " + Num(e.c, digits) + "\n";
        }
    }
    return s;
}

// Everything a member could change, exactly.
std::string Everything(const ::TTarget& t)
{
    // Uses 17 digits everywhere and adds the outgoing shift, porosity, every stopping factor and
    // every isotope. Tests take this string before and after a call: if it is equal, no field the
    // members can reach was changed, not even part of an array.
    std::string s = Composition(t, 17) + "shift " + Num(t.TargetOutShift, 17) + "\n";
    for (int lay = 1; lay <= t.NumLayers(); ++lay) {
        const TLayer& l = t.Layer(lay);
        s += "porosity " + std::to_string(l.Porosity.HasPorosity) + " " + Num(l.Porosity.cV(), 17) + " " +
             Num(l.Porosity.D(), 17) + " stop";
        // Every entry of the factor table is listed, whatever ion it belongs to, so a put that
        // reaches the wrong ion still changes the string.
        for (double f : l.StopFactor.Factor)
            s += " " + Num(f, 17);
        s += "\n";
        // Isotopes are addressed 1-based through size_t(iso), and entry 0 is never read.
        for (int el = 1; el <= l.NumElements(); ++el)
            for (int iso = 1; iso <= l.Element(el).NumIsotopes; ++iso)
                s += "  iso " + Num(l.Element(el).Isotope[size_t(iso)]->M(), 17) + " " +
                     Num(l.Element(el).Isotope[size_t(iso)]->c, 17) + "\n";
    }
    return s;
}

// Runs `call`; true when it threw the automation error E.
template <class E>
bool Throws(const std::function<void()>& call)
{
    // Only E is caught. Any other exception leaves this function and fails the test, so a wrong
    // error type cannot pass as "threw". A call that returns normally gives false.
    try {
        call();
    } catch (const E&) {
        return true;
    }
    return false;
}

} // namespace

// Drives the automation objects against the model globals Target, Foil, Window and TargetOut of a
// started desktop program.
class TargetObjectTest : public DesktopTest {
public:
    void SetUp() override
    {
        // The base set-up runs first. All three objects are then emptied, and the messages of
        // set-up are drained so each test sees only its own.
        DesktopTest::SetUp();
        // Every test builds its objects from nothing.
        for (::TTarget* t : {Target, Foil, Window})
            t->DeleteAllLayer();
        TakeMessages();
    }
    void TearDown() override
    {
        // The busy test installs a pump lambda that captures its locals by reference. Clearing it
        // here keeps later pumping from calling into a finished test's stack.
        Status->EventPump = nullptr;
        DesktopTest::TearDown();
    }

    // Two layers: 100 of C 0.4 / O 0.6 with natural isotopes, 500 of Si.
    static void TwoLayers(::TTarget& t)
    {
        // Layer 1: 100 thick, carbon 0.4 and oxygen 0.6; layer 2: 500 of silicon alone. Several
        // tests read back these thicknesses and element orders.
        AddLayer(t, {{6, 0.4}, {8, 0.6}}, 100);
        AddLayer(t, {{14, 1.0}}, 500);
    }
    std::string File(const std::string& name) const { return path(name); }
    QString QFileName(const std::string& name) const { return QString::fromStdString(path(name)); }
    // Drains the messages while searching them, so a second call does not see the first call's
    // messages again.
    bool HasMessage(const std::string& part) { return desktoptest::Contains(TakeMessages(), part); }

    // Automation objects, one per model object. Each test shows that they act on the corresponding
    // global, and `out` acts on TargetOut.
    uOleAuto::TTarget target;
    uOleAuto::TFoil foil;
    uOleAuto::TWindow window;
    uOleAuto::TTargetOut out;
};

// Numbers the model cannot take are refused with the field and the value,
// and leave the target as it was: once a NaN concentration hung the next
// calculation. An infinite layer is a model value and is taken.
TEST_F(TargetObjectTest, PutsRefuseNumbersTheModelCannotTake)
{
    // Two layers, so that index 1 addresses a layer with two elements and natural isotopes.
    TwoLayers(*Target);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct TRefused {
        const char* what;
        std::function<void(double)> put;
        std::vector<double> values;
    };
    // Each row pairs a member with values it must refuse. LayerThickness lists -inf but not +inf,
    // which is taken at the end. AddElementProperties lists NaN and -1 only.
    const std::vector<TRefused> refused = {
        {"LayerThickness", [&](double v) { target.put_LayerThickness(1, v); }, {nan, -inf, -1}},
        {"LayerRoughness", [&](double v) { target.put_LayerRoughness(1, v); }, {nan, inf, -1}},
        {"SubstrateRoughness", [&](double v) { target.put_SubstrateRoughness(v); }, {nan, inf, -1}},
        {"PorosityFraction", [&](double v) { target.put_PorosityFraction(1, v); }, {nan, inf, -0.1, 1.5}},
        {"PoreDiameter", [&](double v) { target.put_PoreDiameter(1, v); }, {nan, inf, -1}},
        // (beyond every correction of the stopping; 1000 is taken)
        {"StoppingFactor", [&](double v) { target.put_StoppingFactor(1, 2, v); }, {nan, inf, -1, 1000.001, 1.7e308}},
        {"ElementConcentration", [&](double v) { target.put_ElementConcentration(1, 1, v); }, {nan, inf, -0.4}},
        {"ElementAmount", [&](double v) { target.put_ElementAmount(1, 1, v); }, {nan, inf, -40}},
        {"ElementConcentrationArray",
         [&](double v) {
             // The first array entry is valid. The snapshot check below proves that it is not
             // written either when the second is refused.
             target.put_ElementConcentrationArray(1, {0.5, v});
         },
         {nan, inf, -0.5}},
        {"AddElementProperties", [&](double v) { target.AddElementProperties(2, {26}, {v}); }, {nan, -1}},
        {"IsotopeConcentration", [&](double v) { target.put_IsotopeConcentration(1, 1, 1, v); }, {nan, inf, -1}},
        {"IsotopeMass", [&](double v) { target.put_IsotopeMass(1, 1, 1, v); }, {nan, inf, 0, -12}},
        {"Shift", [&](double v) { out.put_Shift(v); }, {nan, inf}},
    };
    // Taken once: every refusal is compared with this same state, so no refusal may leave anything
    // behind for the next one.
    const std::string before = Everything(*Target);
    for (const TRefused& r : refused) {
        for (double v : r.values) {
            SCOPED_TRACE(std::string(r.what) + "(" + std::to_string(v) + ")");
            // Empties the message log so HasMessage below can only find this put's message.
            TakeMessages();
            std::string error;
            try {
                r.put(v);
            } catch (const std::invalid_argument& e) {
                error = e.what();
            }
            // rfind with position 0 matches only at the start, so this checks that the error text
            // begins with "The ".
            EXPECT_EQ(error.rfind("The ", 0), 0u) << error;
            // The value is formatted by Modelcheck::ValueText, the same formatting the check uses,
            // so NaN and infinities match their own spelling.
            EXPECT_NE(error.find(", not " + Modelcheck::ValueText(v)), std::string::npos) << error;
            // The same text must also have gone to the program's messages, not only to the
            // exception.
            EXPECT_TRUE(HasMessage(error));
            EXPECT_EQ(Everything(*Target), before);
        }
    }
    // An index that addresses nothing is still the index error.
    EXPECT_TRUE(Throws<Automation::EInvalidIndex>([&] { target.put_LayerThickness(9, nan); }));
    // +inf is a valid model thickness and is stored as it is.
    target.put_LayerThickness(1, inf);
    EXPECT_TRUE(std::isinf(Target->Layer(1).D));
}

// ---- roughness --------------------------------------------------------------

TEST_F(TargetObjectTest, RoughnessIsAFwhmOutsideAndAVarianceOrRadiansInside)
{
    struct TRow {
        const char* name;
        uOleAuto::TTargetFamily* object;
        ::TTarget* model;
    };
    // The three objects are used through their common TTargetFamily base, each next to the model
    // global it should change.
    const TRow rows[] = {{"Target", &target, Target}, {"Foil", &foil, Foil}, {"Window", &window, Window}};
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.name);
        // Set-up emptied every object, so the added layer is number 1.
        ASSERT_TRUE(r.object->AddLayer());
        const int lay = r.object->get_NumberOfLayers();
        ASSERT_EQ(lay, 1);
        TLayer& layer = r.model->Layer(lay);
        // The width is given as a FWHM and stored as a variance: 10 / 2.354820045031 is about
        // 4.2466, and squared this gives about 18.034. 2.354820045031 is the Gaussian
        // FWHM-to-sigma ratio, 2√(2 ln 2).
        r.object->put_LayerRoughness(lay, 10);
        // 10^2 / 2.354820045031^2: the exact inverse of the reading, as a
        // document is read
        EXPECT_DOUBLE_EQ(layer.s2, 100 / (2.354820045031 * 2.354820045031));
        // s2 is already set, but the getter reports 0 while the layer has no roughness
        // distribution.
        EXPECT_EQ(r.object->get_LayerRoughness(lay), 0.0); // no roughness yet
        EXPECT_FALSE(r.object->get_HasLayerRoughness(lay));
        // Switching roughness on picks distribution type 3, and the getter then converts the
        // stored variance back to the width of 10.
        r.object->put_HasLayerRoughness(lay, true);
        EXPECT_EQ(layer.LayerRoughness.RoughnessType, 3);
        // the width put, read back
        EXPECT_DOUBLE_EQ(r.object->get_LayerRoughness(lay), 10);
        // A distribution from a file becomes Gamma as well.
        layer.LayerRoughness.RoughnessType = 4;
        // Type 4 counts as having roughness, and switching it on again still resets it to 3.
        EXPECT_TRUE(r.object->get_HasLayerRoughness(lay));
        r.object->put_HasLayerRoughness(lay, true);
        EXPECT_EQ(layer.LayerRoughness.RoughnessType, 3);
        r.object->put_HasLayerRoughness(lay, false);
        // Switching off sets type 0.
        EXPECT_EQ(layer.LayerRoughness.RoughnessType, 0);
    }

    // The substrate roughness is given in degrees and stored in radians: 2° is 2π/180, about
    // 0.0349.
    target.put_SubstrateRoughness(2);
    EXPECT_NEAR(Target->RoughnessFWHM, 2 * M_PI / 180, 1e-15);
    // The tolerance covers the rounding of the conversion to radians and back.
    EXPECT_NEAR(target.get_SubstrateRoughness(), 2, 1e-13);
    EXPECT_FALSE(target.get_HasSubstrateRoughness());
    target.put_HasSubstrateRoughness(true);
    EXPECT_EQ(Target->SubstrateRoughness, 1); // Lorentz
    EXPECT_EQ(target.get_SubstrateRoughnessDistribution(), 1);
    // Choosing a distribution by number also switches substrate roughness on.
    target.put_SubstrateRoughnessDistribution(2);
    EXPECT_TRUE(target.get_HasSubstrateRoughness());
    // no distribution of that number: refused, the Gauss one kept
    for (int refused : {-1, 3})
        EXPECT_THROW(target.put_SubstrateRoughnessDistribution(refused), std::exception) << refused;
    // After the refused numbers, the earlier choice of 2 is still in place.
    EXPECT_EQ(Target->SubstrateRoughness, 2);
    target.put_HasSubstrateRoughness(false);
    EXPECT_EQ(Target->SubstrateRoughness, 0);
}

// ---- repeated additions -----------------------------------------------------

TEST_F(TargetObjectTest, RepeatedAdditionsStopAtTheFirstRefusal)
{
    // MaxLayers - 1 layers (9999, as the rows expect), which leaves room for exactly one more.
    for (int i = 0; i < ::TTarget::MaxLayers - 1; ++i)
        ASSERT_TRUE(Target->AddLayer());
    TakeMessages();
    struct TRow {
        const char* name;
        std::function<bool()> call;
        bool result;
        int layers;
        int refusals; // input errors "Cannot add layer: ..."
    };
    // A count of zero or below adds nothing and returns true without a message. AddLayers(3) adds
    // the one layer that fits and then stops with a single refusal, not one per missing layer.
    // AddLayer on a full target is refused with the same message.
    const TRow rows[] = {
        {"AddLayers(0)", [&] { return target.AddLayers(0); }, true, 9999, 0},
        {"AddLayers(-3)", [&] { return target.AddLayers(-3); }, true, 9999, 0},
        {"AddLayers(3)", [&] { return target.AddLayers(3); }, false, 10000, 1},
        {"AddLayer", [&] { return target.AddLayer(); }, false, 10000, 1},
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.call(), r.result);
        EXPECT_EQ(target.get_NumberOfLayers(), r.layers);
        int refusals = 0;
        // Counts messages that contain the refusal, so a call that reported the same refusal twice
        // would fail with a count of 2.
        for (const std::string& m : TakeMessages())
            refusals += m.find("Cannot add layer: Maximum number of layers reached") != std::string::npos;
        EXPECT_EQ(refusals, r.refusals);
    }

    // Inserting: refused below 1 with the input error, appended beyond the end.
    foil.AddLayer();
    // Position 0 is refused through the input-error message, and no layer is added.
    EXPECT_FALSE(foil.InsertLayer(0));
    EXPECT_TRUE(HasMessage("Cannot insert layer: "));
    EXPECT_EQ(foil.get_NumberOfLayers(), 1);
    // Marks the existing layer so that the next insert shows where the new layer went.
    Foil->Layer(1).D = 7;
    // Position 5 with one layer appends: the new layer is 2, and layer 1 still holds the thickness
    // 7.
    EXPECT_TRUE(foil.InsertLayer(5));
    EXPECT_EQ(foil.get_NumberOfLayers(), 2);
    EXPECT_EQ(foil.get_LayerThickness(1), 7);

    // Elements: 40 at most, the 41st refused without a message.
    EXPECT_TRUE(foil.AddElements(2, 0));
    EXPECT_FALSE(foil.AddElements(2, 41));
    EXPECT_EQ(foil.get_NumberOfElements(2), 40);
    EXPECT_EQ(foil.get_ElementName(2, 40), QStringLiteral("XX"));
    EXPECT_EQ(foil.get_ElementZ(2, 40), -1);
    EXPECT_TRUE(TakeMessages().empty());
}

// ---- arrays -------------------------------------------------------------------

TEST_F(TargetObjectTest, ArraysGoToTheElementsOfTheirIndexes)
{
    // Layer 3 stays empty and layer 4 has three elements, so both array edge cases can be tried in
    // the same target.
    TwoLayers(*Target);
    target.AddLayer(); // layer 3, empty
    AddLayer(*Target, {{6, 0.2}, {8, 0.3}, {14, 0.5}}, 50); // layer 4
    const std::string before = Everything(*Target);

    // An empty layer gives empty arrays, not an error.
    EXPECT_TRUE(target.get_ElementZArray(3).isEmpty());
    EXPECT_TRUE(target.get_ElementConcentrationArray(3).isEmpty());
    EXPECT_EQ(target.get_ElementZArray(4), (QList<int>{6, 8, 14}));

    // Longer than the layer: refused, nothing written.
    EXPECT_TRUE(Throws<Automation::EInvalidIndex>([&] {
        // Four values for three elements: the whole put is refused with the index error, not cut
        // short at the end of the layer.
        target.put_ElementConcentrationArray(4, {0.1, 0.1, 0.1, 0.7});
    }));
    EXPECT_TRUE(Throws<Automation::EInvalidIndex>([&] { target.put_ElementZArray(4, {1, 2, 3, 4}); }));
    // Two atomic numbers with three concentrations differ in length, and this is also refused as
    // an index error.
    EXPECT_TRUE(Throws<Automation::EInvalidIndex>([&] { target.AddElementProperties(3, {6, 8}, {0.5, 0.25, 0.25}); }));
    EXPECT_EQ(Everything(*Target), before);

    // Shorter: the rest keep their values.
    target.put_ElementConcentrationArray(4, {0.6, 0.1});
    EXPECT_EQ(target.get_ElementConcentrationArray(4), (QList<double>{0.6, 0.1, 0.5}));
    // Changing Z renames the element (26 becomes Fe) and leaves its concentration of 0.6.
    target.put_ElementZArray(4, {26});
    EXPECT_EQ(target.get_ElementName(4, 1), QStringLiteral("Fe"));
    EXPECT_EQ(target.get_ElementConcentration(4, 1), 0.6); // the fraction stays
    // An atomic number outside the atom data gives the unknown element.
    target.put_ElementZArray(4, {26, 200});
    EXPECT_EQ(target.get_ElementZ(4, 2), -1);
    EXPECT_EQ(target.get_ElementName(4, 2), QStringLiteral("XX"));
    EXPECT_EQ(target.get_ElementConcentration(4, 2), 0.1);

    // Appending with properties on an empty layer.
    EXPECT_TRUE(target.AddElementProperties(3, {6, 8}, {0.5, 0.5}));
    EXPECT_EQ(target.get_ElementZArray(3), (QList<int>{6, 8}));
    EXPECT_EQ(target.get_ElementName(3, 1).trimmed(), QStringLiteral("C"));
    EXPECT_EQ(target.get_ElementName(3, 2).trimmed(), QStringLiteral("O"));
    EXPECT_EQ(target.get_ElementConcentrationArray(3), (QList<double>{0.5, 0.5}));
    EXPECT_GT(target.get_NumberOfIsotopes(3, 1), 0);
    // On a layer with elements the arrays go to elements 1..; the appended
    // ones keep the default data.
    EXPECT_TRUE(target.AddElementProperties(3, {14}, {0.25}));
    EXPECT_EQ(target.get_ElementZArray(3), (QList<int>{14, 8, -1}));
    EXPECT_EQ(target.get_ElementConcentrationArray(3), (QList<double>{0.25, 0.5, 0}));
    // 40 elements at most: false, the arrays not written.
    EXPECT_FALSE(target.AddElementProperties(3, QList<int>(38, 6), {}));
    EXPECT_EQ(target.get_NumberOfElements(3), 40);
    EXPECT_EQ(target.get_ElementZ(3, 40), -1);

    // Distinct elements over all layers: C, O, Si, Fe and the unknown element, counted once
    // although it appears in layers 3 and 4.
    EXPECT_EQ(target.get_TotalNumberOfElements(), 5); // C O Si Fe, and the unknown element
}

// ---- indexes that address nothing ------------------------------------------------

TEST_F(TargetObjectTest, IndexesThatAddressNothingChangeNothing)
{
    TwoLayers(*Target);
    // The carbon of layer 1 has at least one isotope. `past` is one beyond its last, the first
    // isotope index that addresses nothing.
    const int isotopes = Target->Layer(1).Element(1).NumIsotopes;
    ASSERT_GT(isotopes, 0);
    const int past = isotopes + 1;
    // ReadLayer and SaveLayerAs get this path with bad layers. The check after the loop shows the
    // save wrote no file.
    const std::string file = File("layer.xlayer");
    auto& t = target;
    struct TRow {
        const char* name;
        std::function<void()> call;
    };
    // Layers 0 and 3 lie outside 1..2 and elements 0 and 3 outside layer 1's two elements. Getters
    // throw as well as puts. The foil has no layers after set-up, and `out` addresses Target here,
    // since no separate outgoing target exists.
    const TRow invalid[] = {
        {"get_LayerThickness 0", [&] { t.get_LayerThickness(0); }},
        {"put_LayerThickness 3", [&] { t.put_LayerThickness(3, 5); }},
        {"put_LayerRoughness 0", [&] { t.put_LayerRoughness(0, 1); }},
        {"put_HasLayerRoughness 3", [&] { t.put_HasLayerRoughness(3, true); }},
        {"get_NumberOfElements 3", [&] { t.get_NumberOfElements(3); }},
        {"put_ElementConcentration el 3", [&] { t.put_ElementConcentration(1, 3, 0.5); }},
        {"put_ElementConcentration lay 0", [&] { t.put_ElementConcentration(0, 1, 0.5); }},
        {"AddElement 3", [&] { t.AddElement(3); }},
        {"AddElements 0", [&] { t.AddElements(0, 2); }},
        {"DeleteElement lay 3", [&] { t.DeleteElement(3, 1); }},
        {"put_ElementName el 0", [&] { t.put_ElementName(1, 0, QStringLiteral("Si")); }},
        {"put_ElementZ el 3", [&] { t.put_ElementZ(1, 3, 14); }},
        {"get_ElementAmount lay 3", [&] { t.get_ElementAmount(3, 1); }},
        {"put_ElementAmount lay 0", [&] { t.put_ElementAmount(0, 1, 5); }},
        {"put_HasLayerPorosity 0", [&] { t.put_HasLayerPorosity(0, true); }},
        {"put_PorosityFraction 3", [&] { t.put_PorosityFraction(3, 0.2); }},
        {"put_PoreDiameter 0", [&] { t.put_PoreDiameter(0, 10); }},
        {"put_StoppingFactor 3", [&] { t.put_StoppingFactor(3, 2, 1.1); }},
        {"get_NumberOfIsotopes el 3", [&] { t.get_NumberOfIsotopes(1, 3); }},
        {"put_IsotopeConcentration iso past", [&] { t.put_IsotopeConcentration(1, 1, past, 0.5); }},
        {"put_IsotopeMass iso 0", [&] { t.put_IsotopeMass(1, 1, 0, 13); }},
        {"AddIsotope el 3", [&] { t.AddIsotope(1, 3); }},
        {"DeleteIsotope el 0", [&] { t.DeleteIsotope(1, 0, 1); }},
        {"put_ElementZArray 0", [&] { t.put_ElementZArray(0, {6}); }},
        {"put_ElementConcentrationArray 3", [&] { t.put_ElementConcentrationArray(3, {1}); }},
        {"AddElementProperties 3", [&] { t.AddElementProperties(3, {6}, {1}); }},
        {"ReadLayer 3", [&] { t.ReadLayer(QString::fromStdString(file), 3); }},
        {"SaveLayerAs 0", [&] { t.SaveLayerAs(QString::fromStdString(file), 0); }},
        {"Foil layer 1 of none", [&] { foil.put_LayerThickness(1, 5); }},
        {"TargetOut el 3", [&] { out.put_ElementZ(1, 3, 6); }},
    };
    const std::string before = Everything(*Target);
    for (const TRow& r : invalid) {
        SCOPED_TRACE(r.name);
        EXPECT_TRUE(Throws<Automation::EInvalidIndex>(r.call));
        // The target is compared after each call, so a call that threw after writing part of its
        // data would be caught.
        EXPECT_EQ(Everything(*Target), before);
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(file)));

    // The answers the model fixes.
    struct TFixed {
        const char* name;
        std::function<bool()> holds;
    };
    // These indexes are not errors. Deletions and the insert at 0 return false, a missing
    // element's amount reads 0, Z 101 reads the neutral factor 1, and the void puts are ignored;
    // the comma makes them yield true. The state check below proves the puts changed nothing.
    const TFixed fixed[] = {
        {"DeleteLayer 0", [&] { return !t.DeleteLayer(0); }},
        {"DeleteLayer 3", [&] { return !t.DeleteLayer(3); }},
        {"DeleteElement el 3", [&] { return !t.DeleteElement(1, 3); }},
        {"DeleteElement el 0", [&] { return !t.DeleteElement(2, 0); }},
        {"DeleteIsotope iso past", [&] { return !t.DeleteIsotope(1, 1, past); }},
        {"get_ElementAmount el 3", [&] { return t.get_ElementAmount(1, 3) == 0; }},
        {"put_ElementAmount el 0", [&] { return t.put_ElementAmount(1, 0, 99), true; }},
        {"InsertLayer 0", [&] { return !t.InsertLayer(0); }},
        {"get_StoppingFactor Z 101", [&] { return t.get_StoppingFactor(1, 101) == 1; }},
        {"put_StoppingFactor Z -1", [&] { return t.put_StoppingFactor(1, -1, 2), true; }},
    };
    for (const TFixed& r : fixed) {
        SCOPED_TRACE(r.name);
        EXPECT_TRUE(r.holds());
        EXPECT_EQ(Everything(*Target), before);
    }
}

// ---- the outgoing target -------------------------------------------------------

TEST_F(TargetObjectTest, TheOutgoingTargetIsTargetUntilCreated)
{
    TwoLayers(*Target);
    ::TTarget* const sample = Target;
    const std::string before = Everything(*Target);

    // Without a separate target TargetOut is Target itself.
    out.DestroyTargetOut();
    EXPECT_EQ(TargetOut, sample);
    EXPECT_EQ(Target, sample);
    EXPECT_EQ(Everything(*Target), before);
    EXPECT_EQ(out.get_NumberOfLayers(), 2);

    // A created outgoing target is a new, empty object, so its shift and layers are separate from
    // Target.
    out.CreateTargetOut();
    ASSERT_NE(TargetOut, Target);
    EXPECT_EQ(out.get_NumberOfLayers(), 0);
    out.put_Shift(100);
    EXPECT_EQ(TargetOut->TargetOutShift, 100);
    EXPECT_EQ(Target->TargetOutShift, 0);
    ASSERT_TRUE(out.AddLayer());
    EXPECT_TRUE(out.AddElementProperties(1, {79}, {1}));
    EXPECT_EQ(TargetOut->Layer(1).Element(1).Z, 79);
    EXPECT_EQ(Everything(*Target), before);

    // Once it is destroyed, `out` answers for Target again: the shift of 0 and the two layers.
    out.DestroyTargetOut();
    EXPECT_EQ(TargetOut, Target);
    EXPECT_EQ(out.get_Shift(), 0);
    EXPECT_EQ(out.get_NumberOfLayers(), 2);
}

TEST_F(TargetObjectTest, TheEditorOfAFreedOutgoingTargetShowsTheTarget)
{
    TwoLayers(*Target);
    // The outgoing-target view is made visible before its menu entry is triggered.
    form->SetTargetOutVisible(true);
    struct TRow {
        const char* name;
        std::function<void()> end; // ends the separate target the editor shows
    };
    // Each row ends the separate target in its own way. A second CreateTargetOut ends the one the
    // editor shows just as DestroyTargetOut does.
    const TRow rows[] = {
        {"DestroyTargetOut", [&] { out.DestroyTargetOut(); }},
        {"a second CreateTargetOut", [&] { out.CreateTargetOut(); }},
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.name);
        // A fresh separate target with 3 layers, so its contents differ from Target's two layers.
        out.CreateTargetOut();
        out.AddLayers(3);
        QAction* entry = form->Action("&Target/TargetOut...");
        ASSERT_NE(entry, nullptr);
        entry->trigger();
        ASSERT_TRUE(TargetForm->isVisible());
        ASSERT_EQ(TargetForm->EditedTarget(), TargetOut);

        r.end();
        // The editor must stop pointing at the ended target and show Target instead.
        EXPECT_EQ(TargetForm->EditedTarget(), Target);
        // The editor refreshes from the target, and Cancel restores it.
        TargetForm->SetValues();
        EXPECT_EQ(TargetForm->ActiveLayer, 1);
        EXPECT_EQ(TargetForm->DEdit->GetNumber(), 100);
        TargetForm->DEdit->setText("1234");
        // Emitting Exit commits the typed value into the model, as leaving the field would.
        Q_EMIT TargetForm->DEdit->Exit();
        ASSERT_EQ(Target->Layer(1).D, 1234);
        // Cancel undoes the edit made since the editor opened and hides it.
        TargetForm->CancelClick();
        EXPECT_EQ(Target->Layer(1).D, 100);
        EXPECT_FALSE(TargetForm->isVisible());
        // Ends the separate target so the next row starts from Target alone.
        out.DestroyTargetOut();
    }
}

// ---- files ----------------------------------------------------------------------

TEST_F(TargetObjectTest, LayerFilesGoThroughTheObjectsOwnEditor)
{
    TwoLayers(*Target);
    // The window's own layer, beryllium 20 thick, is what ReadLayer must replace.
    AddLayer(*Window, {{4, 1.0}}, 20);
    const QString layerFile = QFileName("si.xlayer");
    // Saves layer 2, silicon 500 thick, to a layer file.
    target.SaveLayerAs(layerFile, 2);
    ASSERT_TRUE(QFile::exists(layerFile));
    ::TTarget* const edited = TargetForm->EditedTarget();
    const std::string before = Everything(*Target);

    // Notices are recorded from here. Those raised by window.ReadLayer are drained at TakeNotices
    // below, so only target.ReadLayer's are checked at the end.
    RecordNotices(WM_TARGET_CHANGE);
    window.ReadLayer(layerFile, 1);
    // A tolerance, since the thickness passes through the file's written form.
    EXPECT_NEAR(Window->Layer(1).D, 500, 1e-6); // as the file writes it
    EXPECT_EQ(window.get_ElementZ(1, 1), 14);
    EXPECT_EQ(Everything(*Target), before);
    EXPECT_EQ(TargetForm->EditedTarget(), edited);
    EXPECT_EQ(WindowForm->EditedTarget(), Window);
    TakeNotices();

    target.ReadLayer(layerFile, 1);
    EXPECT_EQ(target.get_ElementZArray(1), (QList<int>{14}));
    EXPECT_NEAR(target.get_LayerThickness(1), 500, 1e-6);
    const std::vector<int> notices = TakeNotices();
    // The target's read must announce a change of its layers (tcLayers).
    EXPECT_NE(std::find(notices.begin(), notices.end(), tcLayers), notices.end());
}

TEST_F(TargetObjectTest, WholeObjectsReadBackWhatWasSaved)
{
    struct TRow {
        const char* name;
        ::TTarget* model;
        std::function<void(const QString&)> save, read;
    };
    const TRow rows[] = {
        {"Target", Target, [&](const QString& f) { target.SaveTargetAs(f); },
         [&](const QString& f) { target.ReadTarget(f); }},
        {"Foil", Foil, [&](const QString& f) { foil.SaveFoilAs(f); }, [&](const QString& f) { foil.ReadFoil(f); }},
        {"Window", Window, [&](const QString& f) { window.SaveWindowAs(f); },
         [&](const QString& f) { window.ReadWindow(f); }},
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.name);
        TwoLayers(*r.model);
        // Layer roughness is set directly, so the file must carry both the variance and the type.
        r.model->Layer(1).s2 = 18.03368801111;
        r.model->Layer(1).LayerRoughness.RoughnessType = 3;
        // Only Target has a substrate, so only its roughness is set here.
        if (r.model == Target) {
            target.put_HasSubstrateRoughness(true);
            target.put_SubstrateRoughness(2);
        }
        // Compared at 10 digits, since the file need not keep every bit of each number.
        const std::string saved = Composition(*r.model);
        // Any extension: the file is XML of the object's kind.
        const QString file = QFileName(std::string(r.name) + ".txt");
        r.save(file);
        ASSERT_TRUE(QFile::exists(file));
        // Layers and substrate roughness are cleared, so the comparison only passes if the read
        // restores all of them.
        r.model->DeleteAllLayer();
        r.model->SubstrateRoughness = 0;
        r.model->RoughnessFWHM = 0;
        r.read(file);
        EXPECT_EQ(Composition(*r.model), saved);
    }
}

TEST_F(TargetObjectTest, AFailedReadKeepsTheObject)
{
    TwoLayers(*Target);
    TwoLayers(*Foil);
    TwoLayers(*Window);
    // A shift that a failed read would change. With no separate outgoing target it belongs to
    // Target.
    Target->TargetOutShift = 5; // TargetOut is Target: the shift is the target's
    ::TTarget* const sample = Target;
    const QString oldText = QFileName("old.tvd");
    // A text file that cannot be read as an old target file.
    testsupport::writeFile(oldText.toStdString(), "an old text file\r\n");
    // An old text target whose only element has no usable concentration.
    const QString nanText = QFileName("nan.tar");
    // A structurally complete old text target whose only element has the concentration nan.
    testsupport::writeFile(nanText.toStdString(),
                           "Setup\n0 0.2 2.8\n2000 1e12\n2 100\n15 0\nCalculation\n10 200 10\n1 0\n"
                           "Projectile\n2 4\nTarget\n1\n1 100\nSi 14 28.0855 nan 1\n14 27.9769 1\nFoil\n0\n"
                           "Experimental\n0\nSimulated\n0\n");
    struct TRow {
        const char* name;
        ::TTarget* model;
        std::function<void()> read;
        std::string reason; // a part of the message: each refusal names its own reason
    };
    const TRow rows[] = {
        {"ReadTarget of a missing file", Target, [&] { target.ReadTarget(QFileName("missing.xtarget")); },
         "missing.xtarget.\r\nThe file does not exist"},
        {"ReadTarget of a broken old text file", Target, [&] { target.ReadTarget(oldText); },
         "Unable to read file " + oldText.toStdString() + ".\r\n"},
        {"ReadTarget of an old text file with a concentration nan", Target, [&] { target.ReadTarget(nanText); },
         "Target layer 1 element 1 concentration = nan"},
        {"ReadFoil of an old text name", Foil, [&] { foil.ReadFoil(oldText); },
         "Unable to read foil data from tvd files"},
        {"ReadWindow of an old text name", Window, [&] { window.ReadWindow(oldText); },
         "Unable to read window data from tvd files"},
        {"ReadWindow of a missing file", Window, [&] { window.ReadWindow(QFileName("missing.xwindow")); },
         "missing.xwindow.\r\nThe file does not exist"},
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string before = Everything(*r.model);
        // The last message is fetched and dropped before the read, so the one fetched afterwards
        // is compared with this row's reason.
        MessageDlgX->Get_LastMessage();
        r.read();
        // A refused read leaves the object exactly as it was.
        EXPECT_EQ(Everything(*r.model), before);
        const std::string message = MessageDlgX->Get_LastMessage();
        EXPECT_NE(message.find(r.reason), std::string::npos) << message;
    }
    // The failed reads also kept the same target object, and TargetOut still points at it.
    EXPECT_EQ(Target, sample);
    EXPECT_EQ(TargetOut, sample);
}

// ---- while a calculation runs -------------------------------------------------------

TEST_F(TargetObjectTest, WhileACalculationRunsMembersThatChangeTheTargetAnswerBusy)
{
    uOleAuto::TApp app;
    const std::string doc = File("thinfilm.xtvd");
    // The document is copied into the test directory before it is opened.
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(TARVEX_TEST_DATA_DIR "/automation/thinfilm.xtvd"), QString::fromStdString(doc)));
    ASSERT_TRUE(app.Open(QString::fromStdString(doc), -1));
    // A foil layer, so the foil rows have a layer to address.
    AddLayer(*Foil, {{6, 1.0}}, 10);
    // A thick layer makes the calculation long enough to report progress, and each report runs the
    // event pump.
    Target->Layer(1).D = 3000; // long enough for progress reports
    const QString layerFile = QFileName("layer.xlayer");
    // The layer and target files are saved before the calculation, so the read rows have real
    // files to refuse.
    target.SaveLayerAs(layerFile, 1);
    const QString targetFile = QFileName("target.xtarget");
    target.SaveTargetAs(targetFile);
    const std::string before = Everything(*Target), foilBefore = Everything(*Foil);
    ::TTarget* const out0 = TargetOut;

    auto& t = target;
    struct TRow {
        const char* name;
        std::function<void()> call;
    };
    // Every row is expected to answer EBusy during the calculation. get_Thickness is listed with
    // the members that change the target.
    const std::vector<TRow> rows = {
        {"AddLayer", [&] { t.AddLayer(); }},
        {"InsertLayer", [&] { t.InsertLayer(1); }},
        {"DeleteLayer", [&] { t.DeleteLayer(1); }},
        {"DeleteAllLayer", [&] { t.DeleteAllLayer(); }},
        {"AddLayers", [&] { t.AddLayers(1); }},
        {"AddElement", [&] { t.AddElement(1); }},
        {"AddElements", [&] { t.AddElements(1, 1); }},
        {"DeleteElement", [&] { t.DeleteElement(1, 1); }},
        {"AddIsotope", [&] { t.AddIsotope(1, 1); }},
        {"DeleteIsotope", [&] { t.DeleteIsotope(1, 1, 1); }},
        {"put_ElementName", [&] { t.put_ElementName(1, 1, QStringLiteral("C")); }},
        {"put_ElementZ", [&] { t.put_ElementZ(1, 1, 6); }},
        {"put_ElementZArray", [&] { t.put_ElementZArray(1, {6}); }},
        {"put_ElementConcentrationArray", [&] { t.put_ElementConcentrationArray(1, {0.5}); }},
        {"AddElementProperties", [&] { t.AddElementProperties(1, {6}, {1}); }},
        {"ReadLayer", [&] { t.ReadLayer(layerFile, 1); }},
        {"ReadTarget", [&] { t.ReadTarget(targetFile); }},
        {"Foil.DeleteAllLayer", [&] { foil.DeleteAllLayer(); }},
        {"Foil.ReadFoil", [&] { foil.ReadFoil(targetFile); }},
        {"Window.ReadWindow", [&] { window.ReadWindow(targetFile); }},
        {"CreateTargetOut", [&] { out.CreateTargetOut(); }},
        {"DestroyTargetOut", [&] { out.DestroyTargetOut(); }},
        {"get_Thickness", [&] { t.get_Thickness(); }},
        {"put_LayerThickness", [&] { t.put_LayerThickness(1, 10); }},
        {"put_ElementAmount", [&] { t.put_ElementAmount(1, 1, 10); }},
        {"Foil.put_LayerThickness", [&] { foil.put_LayerThickness(1, 10); }},
    };
    std::vector<std::string> answered;
    bool pumped = false;
    double thicknessDuring = 0;
    // The pump runs on every progress report; `pumped` makes the rows run only on the first.
    Status->EventPump = [&] {
        if (pumped)
            return;
        pumped = true;
        for (const TRow& r : rows)
            if (!Throws<Automation::EBusy>(r.call))
                answered.push_back(r.name);
        // A plain getter still answers during the calculation, with layer 1's 3000.
        thicknessDuring = t.get_LayerThickness(1);
    };
    EXPECT_TRUE(app.CalculateSpectrum());
    EXPECT_TRUE(pumped);
    // Names any member that answered instead of refusing.
    EXPECT_TRUE(answered.empty()) << ::testing::PrintToString(answered);
    EXPECT_EQ(thicknessDuring, 3000);
    // Target, foil and TargetOut are unchanged, so no refused call wrote anything before refusing.
    EXPECT_EQ(Everything(*Target), before);
    EXPECT_EQ(Everything(*Foil), foilBefore);
    EXPECT_EQ(TargetOut, out0);
    // Afterwards the same members work again.
    EXPECT_TRUE(t.AddLayer());
    // The added layer brings the total to no more than the 3000 of layer 1.
    EXPECT_NEAR(t.get_Thickness(), 3000, 1e-9);
}
