// Target: layer stack and boundaries, layer look-up, composition lists,
// transport out to the surface, report and depth profile.

#include "physics/target.h"

#include "physics/calc.h"
#include "physics/element.h"
#include "physics/ionstate.h"
#include "physics/isotope.h"
#include "physics/stopdata.h"

#include "physics_fixture.h"

#include <malloc.h>
#include <memory>
#include <random>
#include "foundation/textio.h"

namespace {

// Fixture with two helpers: MakeLayer builds layers for the stack, and LinearLayerNr is a slow,
// plain reference that the tests compare TTarget::LayerNr against.
class TargetTest : public PhysicsFixture {
protected:
    // Returns an owning pointer, and tests pass l.get() to AddLayer or InsertLayer. Some tests add
    // the same object several times and change D or the roughness between adds.
    static std::unique_ptr<TLayer> MakeLayer(double D, std::initializer_list<std::pair<const char*, double>> elements)
    {
        auto l = std::make_unique<TLayer>();
        l->D = D;
        for (const auto& [name, c] : elements) {
            TElement e;
            // The element is looked up by symbol before its concentration is set; AddElement then
            // receives the address of this local element.
            e.GetAtomData(name, true);
            e.c = c;
            l->AddElement(&e);
        }
        return l;
    }
    // Reference look-up: the first layer with x0 <= d < x1, the last when d >= D.
    static int LinearLayerNr(const TTarget& t, double d)
    {
        // Any depth at or beyond the total thickness maps to the last layer, even a layer of zero
        // thickness. For layers of 100, 50 and 0, a depth of 150 gives layer 3.
        if (d >= t.D)
            return t.NumLayers();
        // A zero-thickness layer has x0 == x1, so the half-open test never matches it and the scan
        // moves on to the next layer. Negative depths fall through to -1.
        for (int lay = 1; lay <= t.NumLayers(); ++lay)
            if (t.Layer(lay).x0 <= d && d < t.Layer(lay).x1)
                return lay;
        return -1;
    }
};

TEST_F(TargetTest, BoundariesAndLayerLookUp)
{
    TTarget t;
    // The stack is 0–100, 100–150 and 150–150, so the last layer is empty and sits exactly at the
    // total thickness D = 150.
    for (double D : {100.0, 50.0, 0.0}) {
        auto l = MakeLayer(D, {{"Si", 1}});
        ASSERT_TRUE(t.AddLayer(l.get()));
    }
    EXPECT_EQ(t.Layer(2).x0, 100);
    EXPECT_EQ(t.Layer(2).x1, 150);
    EXPECT_EQ(t.Layer(3).x0, 150);
    EXPECT_EQ(t.Layer(3).x1, 150);
    EXPECT_EQ(t.D, 150);
    struct Case {
        double depth;
        int layer;
    };
    // Depths of 150 and 1e9 both go to layer 3 through the d >= D rule, not through the interval
    // test.
    for (const Case& c : {Case{0, 1}, Case{99.999, 1}, Case{100, 2}, Case{149.9, 2}, Case{150, 3}, Case{1e9, 3}})
        EXPECT_EQ(t.LayerNr(c.depth), c.layer) << c.depth;

    // a thickness changed through the layer reaches the boundaries with SetLayerBoundary
    t.Layer(1).D = 10;
    // Changing D alone leaves the stored boundaries stale. SetLayerBoundary then gives 10 + 50 + 0
    // = 60.
    EXPECT_EQ(t.Layer(2).x0, 100);
    t.SetLayerBoundary();
    EXPECT_EQ(t.Layer(2).x0, 10);
    EXPECT_EQ(t.D, 60);
}

TEST_F(TargetTest, BinarySearchAgreesWithTheDefinitionOnManyLayers)
{
    std::mt19937 rng(7);
    // Thicknesses are 0, 2.5, 5 or 7.5, so about a quarter of the layers are empty and share their
    // x0 with a neighbour. The fixed seed makes any failing depth reproducible.
    std::uniform_int_distribution<int> thick(0, 3); // many zero-thickness layers
    TTarget t;
    auto l = MakeLayer(1, {{"C", 1}});
    for (int i = 0; i < 3000; ++i) {
        l->D = thick(rng) * 2.5;
        ASSERT_TRUE(t.AddLayer(l.get()));
    }
    // The range runs 1 % past D so that depths below the whole stack are probed too.
    std::uniform_real_distribution<double> depth(0, t.D * 1.01);
    for (int i = 0; i < 5000; ++i) {
        // Every third probe lands exactly on a layer start, where the empty layers make the
        // half-open rule matter most.
        const double d = i % 3 == 0 ? t.Layer(1 + i % t.NumLayers()).x0 : depth(rng);
        ASSERT_EQ(t.LayerNr(d), LinearLayerNr(t, d)) << d;
    }
    // walking down in small steps (the usual calling pattern)
    for (double d = 0; d < t.D; d += 0.7)
        ASSERT_EQ(t.LayerNr(d), LinearLayerNr(t, d)) << d;
}

TEST_F(TargetTest, AddInsertDelete)
{
    TTarget t;
    auto a = MakeLayer(10, {{"C", 1}});
    auto b = MakeLayer(20, {{"O", 1}});
    auto c = MakeLayer(30, {{"Si", 1}});
    t.AddLayer(a.get());
    t.AddLayer(b.get());
    // With two layers, position 5 lies past the end and the layer is appended. The later insert at
    // 1 gives 30, 10, 20, 30, so layer 2 starts at 30 and D = 90.
    EXPECT_TRUE(t.InsertLayer(5, c.get())); // beyond the end: appended
    ASSERT_EQ(t.NumLayers(), 3);
    EXPECT_EQ(t.Layer(3).Element(1).Z, 14);
    EXPECT_TRUE(t.InsertLayer(1, c.get()));
    EXPECT_EQ(t.Layer(1).Element(1).Z, 14);
    EXPECT_EQ(t.Layer(2).x0, 30);
    EXPECT_EQ(t.D, 90);

    // Position 0 is refused, the message is recorded, and the count stays at 4.
    EXPECT_FALSE(t.InsertLayer(0, c.get()));
    EXPECT_EQ(LastMessage(), " Cannot insert layer: Invalid layer number");
    EXPECT_EQ(t.NumLayers(), 4);

    // Position 5 does not exist among 4 layers. Removing the first Si leaves 10, 20 and 30 with D
    // = 60.
    EXPECT_FALSE(t.DeleteLayer(5));
    EXPECT_TRUE(t.DeleteLayer(1));
    EXPECT_EQ(t.Layer(1).x0, 0);
    EXPECT_EQ(t.D, 60);
    // Passing false skips the boundary update, so the new first layer still starts at 10.
    EXPECT_TRUE(t.DeleteLayer(1, false));
    EXPECT_EQ(t.Layer(1).x0, 10); // left to the caller
    EXPECT_TRUE(t.DeleteAllLayer());
    EXPECT_EQ(t.NumLayers(), 0);
    EXPECT_EQ(t.D, 0);
}

TEST_F(TargetTest, TenThousandLayersAtMost)
{
    TTarget t;
    auto l = MakeLayer(1, {{"Si", 1}});
    // mallinfo2 reports the bytes the heap has in use. The difference over all layers gives the
    // memory cost of one layer.
    const std::size_t heapBefore = mallinfo2().uordblks;
    for (int i = 0; i < TTarget::MaxLayers; ++i)
        ASSERT_TRUE(t.AddLayer(l.get()));
    // storage grows with the content: one element of three isotopes per layer
    // needs a few kilobytes, not room for 40 elements of 10 isotopes each
    const double perLayer = static_cast<double>(mallinfo2().uordblks - heapBefore) / TTarget::MaxLayers;
    EXPECT_LT(perLayer, 16e3);
    // Ten thousand layers of thickness 1 give D = 10000. Depth 5000.5 lies in the layer from 5000
    // to 5001, which is number 5001.
    EXPECT_EQ(t.D, 10000);
    EXPECT_FALSE(t.AddLayer(l.get()));
    EXPECT_EQ(LastMessage(), " Cannot add layer: Maximum number of layers reached");
    EXPECT_FALSE(t.InsertLayer(3, l.get()));
    EXPECT_EQ(LastMessage(), " Cannot insert layer: Maximum number of layers reached");
    EXPECT_EQ(t.NumLayers(), TTarget::MaxLayers);
    EXPECT_EQ(t.LayerNr(5000.5), 5001);

    TTarget copy;
    // The copy must hold the full count and the same boundaries, so layer 10000 starts at 9999.
    copy.SetEqual(t);
    EXPECT_EQ(copy.NumLayers(), TTarget::MaxLayers);
    EXPECT_EQ(copy.Layer(10000).x0, 9999);
}

TEST_F(TargetTest, CompositionLists)
{
    TTarget t;
    auto top = MakeLayer(100, {{"O", 0.6}, {"Si", 0.4}});
    auto mid = MakeLayer(50, {{"Au", 1}});
    auto bottom = MakeLayer(300, {{"Si", 1}});
    t.AddLayer(top.get());
    t.AddLayer(mid.get());
    t.AddLayer(bottom.get());
    int n = 0;
    TElementZList z{};
    // This list comes out by atomic number. The next call orders by the summed amount c·D: Si is
    // 0.4·100 + 300 = 340, O is 60, and Au is 50.
    t.MakeListOfElements(n, z);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(z[0], 8);
    EXPECT_EQ(z[1], 14);
    EXPECT_EQ(z[2], 79);
    // by decreasing amount: Si 340, O 60, Au 50
    t.MakeOrderedListOfElements(n, z);
    EXPECT_EQ(z[0], 14);
    EXPECT_EQ(z[1], 8);
    EXPECT_EQ(z[2], 79);
    // Symbols are padded to two characters, and "..." marks elements beyond the count asked for.
    EXPECT_EQ(t.OrderedListOfElements(2), "Si O  ...");
    EXPECT_EQ(t.OrderedListOfElements(3), "Si O  Au");

    TTarget other;
    auto all = MakeLayer(10, {{"Au", 0.2}, {"Si", 0.4}, {"O", 0.4}});
    other.AddLayer(all.get());
    EXPECT_TRUE(t.IdenticalElements(other));
    EXPECT_TRUE(t.ContainsElements(other));
    // After the deletion, other has only Si and O. So every element of other is still found in t,
    // but t's Au is not found in other.
    other.Layer(1).DeleteElement(1);
    EXPECT_FALSE(t.IdenticalElements(other));
    EXPECT_FALSE(t.ContainsElements(other));
    EXPECT_TRUE(other.ContainsElements(t));

    TZandMList isos;
    t.MakeListOfIsotopes(n, isos);
    // Counts isotopes, not elements: three each for O and Si, one for Au.
    EXPECT_EQ(n, 3 + 3 + 1); // O 16/17/18, Si 28/29/30, Au 197
    EXPECT_TRUE(t.ContainsIsotope(79, 197));
    EXPECT_FALSE(t.ContainsElement(6));

    // -1 means every layer sums to 1. A first-layer sum of 1.1 is reported as the layer number, 1.
    EXPECT_EQ(t.ConcentrationOK(), -1);
    t.Layer(1).Element(1).c = 0.7;
    EXPECT_EQ(t.ConcentrationOK(), 1);
    EXPECT_EQ(t.ContainsUnknownElement(), -1);
    // An element whose atom data was never loaded counts as unknown, and the result names its
    // layer.
    TElement xx;
    t.Layer(2).AddElement(&xx);
    EXPECT_EQ(t.ContainsUnknownElement(), 2);
}

TEST_F(TargetTest, ThicknessDistributions)
{
    TTarget t;
    auto a = MakeLayer(100, {{"Si", 1}});
    t.AddLayer(a.get());
    a->LayerRoughness.RoughnessType = 3; // Gamma without variance
    t.AddLayer(a.get());
    // With roughness type 3 but no variance, the target has no distribution yet, although layer 2
    // is already found as the next layer with that type. Setting s2 = 25 makes it count.
    EXPECT_FALSE(t.HasDDistribution());
    EXPECT_EQ(t.NextLayerWithDDistribution(-5), 2);
    EXPECT_EQ(t.NextLayerWithDDistribution(2), -1);
    t.Layer(2).s2 = 25;
    EXPECT_TRUE(t.HasDDistribution());
    t.SetNoDDistribution();
    EXPECT_FALSE(t.HasDDistribution());
    EXPECT_EQ(t.NextLayerWithDDistribution(0), -1);

    // Type 4 reads its distribution from a file. A missing file makes the read fail.
    t.Layer(1).LayerRoughness.RoughnessType = 4;
    t.Layer(1).LayerRoughness.FileName = path("missing.dat");
    EXPECT_FALSE(t.ReadLayerRoughnessFromFile());
}

TEST_F(TargetTest, DepthProfile)
{
    TTarget t;
    auto l = MakeLayer(100, {{"Si", 0.5}, {"O", 0.5}});
    t.AddLayer(l.get());
    std::string s;
    t.DepthProfileToStr(s);
    // Columns are the elements in Z order. Rows run from a zero row at depth 0, then a start and
    // end row per layer.
    EXPECT_EQ(s, "Depth\tO \tSi\r\n0\t0\t0\r\n0\t0.5\t0.5\r\n100\t0.5\t0.5\r\n");
    auto m = MakeLayer(20.25, {{"Si", 1}});
    t.AddLayer(m.get());
    // With ',' only the decimal point changes: 100 + 20.25 is written "120,25", while fields stay
    // tab-separated.
    t.DepthProfileToStr(s, ',');
    EXPECT_NE(s.find("100\t0\t1\r\n120,25\t0\t1\r\n"), std::string::npos);
}

TEST_F(TargetTest, Report)
{
    TTarget t;
    TTextWriter empty(TTextWriter::LineEnd::LF);
    t.WriteFile(empty);
    // An empty target writes "None" and a blank line.
    EXPECT_EQ(empty.Text(), "None\n\n");
    auto l = MakeLayer(100, {{"Si", 1}});
    t.AddLayer(l.get());
    t.AddLayer(l.get());
    TTextWriter out(TTextWriter::LineEnd::LF);
    t.WriteFile(out);
    EXPECT_EQ(out.Text().rfind("Layer 1\nLayer thickness (1E15 at/cm2):    100.00\n", 0), 0u);
    EXPECT_NE(out.Text().find("Layer 2\n"), std::string::npos);
}

class TargetTransportTest : public TargetTest {
protected:
    void SetUp() override
    {
        TargetTest::SetUp();
        He = ListOfElements->MHe4();
        for (const char* name : {"C", "Si", "Au"}) {
            // Carbon 0–300, silicon 300–600 and gold 600–700, each given 4He stopping under the
            // same models set in calc below.
            auto l = MakeLayer(name[0] == 'A' ? 100 : 300, {{name, 1}});
            target.AddLayer(l.get());
        }
        TZandMList proj;
        proj[0] = TZandM{2, He};
        for (int lay = 1; lay <= target.NumLayers(); ++lay)
            ASSERT_TRUE(target.Layer(lay).InitStop(proj, 1, *ListOfStops, 0, 0));
        calc.Reset();
        calc.ElectronicStoppingModel = 0;
        calc.NuclearStoppingModel = 0;
        calc.HighEStopping = false;
    }
    void Start(TIonState& ion, double E, double x)
    {
        ion.Reset();
        ion.Z = 2;
        ion.M = He;
        ion.x = x;
        ion.Straggling.E0 = E;
        ion.EInitial = E;
    }
    TTarget target;
    TCalc calc;
    double He = 4;
};

TEST_F(TargetTransportTest, StoppingByDepth)
{
    // Depth 150 is inside carbon and 300 is the first depth of silicon. Depths -1 and 701 lie
    // outside the stack and give no stopping.
    const double sC = target.Layer(1).Stopping(2, He, 1000, 0, 0, false);
    EXPECT_EQ(target.Stopping(150, 2, He, 1000, 0, 0, false), sC);
    EXPECT_EQ(target.Stopping(300, 2, He, 1000, 0, 0, false), target.Layer(2).Stopping(2, He, 1000, 0, 0, false));
    EXPECT_EQ(target.Stopping(-1, 2, He, 1000, 0, 0, false), 0);
    EXPECT_EQ(target.Stopping(701, 2, He, 1000, 0, 0, false), 0);
}

TEST_F(TargetTransportTest, EnergyAtSurfaceWalksOutThroughTheLayers)
{
    TIonState ion;
    // at the surface moving outward: nothing
    Start(ion, 1500, 0);
    target.EnergyAtSurface(ion, calc.dEout, 1, calc, true);
    EXPECT_EQ(ion.Straggling.E0, 1500);

    // from the middle of the gold layer: through half of it, then silicon and carbon
    Start(ion, 1500, 650);
    // Depth 650 leaves 50 of gold to cross, then the whole of silicon and carbon. The reference
    // adds the layers' losses in that order.
    target.EnergyAtSurface(ion, calc.dEout, 1, calc, true);
    double err2 = 0, E = 1500;
    E += target.Layer(3).EnergyLoss(2, He, E, calc, 50, calc.dEout, true, err2);
    E += target.Layer(2).EnergyLoss(2, He, E, calc, 300, calc.dEout, true, err2);
    E += target.Layer(1).EnergyLoss(2, He, E, calc, 300, calc.dEout, true, err2);
    EXPECT_NEAR(ion.Straggling.E0, E, 1e-9);
    EXPECT_NEAR(ion.x, 0, 1e-6);

    // exactly on the boundary between layers 2 and 3: starts in layer 2, 1e-6 above
    Start(ion, 1500, 600);
    // A start on a boundary is taken as 1e-6 inside the upper layer, which is why the reference
    // uses 300 − 1e-6 of silicon.
    target.EnergyAtSurface(ion, calc.dEout, 1, calc, true);
    E = 1500;
    E += target.Layer(2).EnergyLoss(2, He, E, calc, 300 - 1e-6, calc.dEout, true, err2);
    E += target.Layer(1).EnergyLoss(2, He, E, calc, 300, calc.dEout, true, err2);
    EXPECT_NEAR(ion.Straggling.E0, E, 1e-9);

    // the shift of an output target moves the start deeper
    target.TargetOutShift = 50;
    // With a shift of 50 the path out is longer, so the exit energy is lower.
    Start(ion, 1500, 600);
    target.EnergyAtSurface(ion, calc.dEout, 1, calc, true);
    EXPECT_LT(ion.Straggling.E0, E);
    target.TargetOutShift = 0;

    // parallel to the surface with a cut-off of 0: stopped, and the walk ends
    calc.EMin = 0;
    Start(ion, 1500, 200);
    // A cosine of 0 means the particle never reaches the surface, so it is set to zero energy.
    target.EnergyAtSurface(ion, calc.dEout, 0, calc, false);
    EXPECT_EQ(ion.Straggling.E0, 0);

    // a particle stopped on the way stays stopped
    calc.EMin = 100;
    // 110 keV at depth 690 falls below the 100 keV cut-off on the way out and ends at 0.
    Start(ion, 110, 690);
    target.EnergyAtSurface(ion, calc.dEout, 1, calc, false);
    EXPECT_EQ(ion.Straggling.E0, 0);
}

TEST_F(TargetTransportTest, ScatterUsesTheAddressedIsotope)
{
    // gold has one isotope; backscattering at 170 degrees with a Rutherford entry
    TListOfCrSecs list;
    // Layer 3, element 1, isotope 1 is the single gold isotope. The target call must give exactly
    // what the isotope's own Scatter gives.
    target.AddRBSRutherford(2, He, 0, list);
    const double theta = 170 * 3.141592653589793 / 180;
    TIonState ion, ref;
    Start(ion, 2000, 650);
    Start(ref, 2000, 650);
    TIsotope& au = *target.Layer(3).Element(1).Isotope[1];
    ASSERT_GE(au.NumCrSecs, 1);
    target.Scatter(3, 1, 1, 1, ion, theta);
    au.Scatter(ref, theta, 1);
    EXPECT_EQ(ion.Straggling.E0, ref.Straggling.E0);
    EXPECT_EQ(ion.Z, ref.Z);
    // the kinematic factor of 4He on 197Au at 170 degrees
    const double m = au.M() / He;
    // With m = M(Au)/M(He) ≈ 49.2, k is about 0.923, so 2000 keV becomes about 1845 keV.
    const double k = std::pow((std::cos(theta) + std::sqrt(m * m - std::sin(theta) * std::sin(theta))) / (1 + m), 2);
    EXPECT_NEAR(ion.Straggling.E0, 2000 * k, 1e-6);
}

} // namespace
