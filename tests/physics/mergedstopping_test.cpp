// The merged stopping table of a layer: within the energies all the elements'
// tables cover it gives the weighted sum of the elements' linear
// interpolations at every energy, whatever their grids; tables it cannot
// merge leave every energy to the elements; and a layer makes it again when
// an amount, the factor or a table changes, and shares it with the layers of
// the same composition.

#include "physics/layer.h"
#include "physics/layerstopping.h"
#include "physics/stopdata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

std::unique_ptr<TStopData> MakeTable(const std::vector<double>& E, double (*S)(double))
{
    auto t = std::make_unique<TStopData>();
    t->NumXY = static_cast<int>(E.size());
    t->StoppingXY_E = E;
    for (double e : E)
        t->StoppingXY_S.push_back(S(e));
    t->PrepareLookup();
    return t;
}

// The straight line through the table points around E, by a plain scan.
double Linear(const TStopData& t, double E)
{
    const std::vector<double>& X = t.StoppingXY_E;
    const std::vector<double>& Y = t.StoppingXY_S;
    int k = 0;
    while (k < t.NumXY - 2 && X[k + 1] <= E)
        ++k;
    return Y[k] + (Y[k + 1] - Y[k]) * (E - X[k]) / (X[k + 1] - X[k]);
}

// Geometric grid of n energies from e0 with ratio r.
std::vector<double> Geometric(double e0, double r, int n)
{
    std::vector<double> E;
    for (int i = 0; i < n; ++i)
        E.push_back(e0 * std::pow(r, i));
    return E;
}

double Heavy(double e) { return 0.9 * std::sqrt(e) / (1 + 2e-3 * e) + 0.05; }
double Light(double e) { return 0.2 * std::sqrt(e) / (1 + 1e-3 * e); }
double Oxygen(double e) { return 0.35 * std::log1p(e) / (1 + 5e-4 * e); }

// Every table energy, the doubles beside it, midpoints and thirds.
std::vector<double> Probes(const std::vector<const TStopData*>& sets)
{
    std::vector<double> p;
    for (const TStopData* t : sets)
        for (int i = 0; i < t->NumXY; ++i) {
            const double x = t->StoppingXY_E[i];
            p.push_back(x);
            p.push_back(std::nextafter(x, 0.0));
            p.push_back(std::nextafter(x, 1e300));
            if (i + 1 < t->NumXY) {
                p.push_back(0.5 * (x + t->StoppingXY_E[i + 1]));
                p.push_back(x + (t->StoppingXY_E[i + 1] - x) / 3);
            }
        }
    return p;
}

} // namespace

TEST(MergedStopping, SumOfTheElementsAtEveryCoveredEnergy)
{
    // Grids shared, shifted against each other, of other densities and
    // ranges, one of them uneven.
    const auto shared1 = MakeTable(Geometric(1, 1.013, 1000), Heavy);
    const auto shared2 = MakeTable(Geometric(1, 1.013, 1000), Light);
    const auto shifted = MakeTable(Geometric(1.006, 1.013, 900), Light);
    const auto coarse = MakeTable(Geometric(0.3, 1.2, 60), Oxygen);
    const auto uneven = MakeTable({2.0, 2.0001, 5.0, 40.0, 40.5, 700.0, 701.0, 9000.0}, Light);
    struct Case {
        const char* what;
        std::vector<const TStopData*> sets;
        std::vector<double> c;
        double factor;
    };
    const Case cases[] = {
        {"one element", {shared1.get()}, {1.0}, 1.0},
        {"one element with a factor", {shared1.get()}, {1.0}, 1.07},
        {"shared grid", {shared1.get(), shared2.get()}, {0.5, 0.5}, 1.0},
        {"shifted grids", {shared1.get(), shifted.get()}, {0.3, 0.7}, 0.95},
        {"three grids", {shared1.get(), coarse.get(), uneven.get()}, {0.2, 0.5, 0.3}, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int n = static_cast<int>(c.sets.size());
        const TMergedStopping merged(n, c.c.data(), c.sets.data(), c.factor);
        double low = 0, high = 1e300;
        for (const TStopData* t : c.sets) {
            low = std::max(low, t->StoppingXY_E.front());
            high = std::min(high, t->StoppingXY_E[t->NumXY - 1]);
        }
        EXPECT_TRUE(merged.Covers(low));
        EXPECT_TRUE(merged.Covers(high));
        EXPECT_FALSE(merged.Covers(std::nextafter(low, 0.0)));
        EXPECT_FALSE(merged.Covers(std::nextafter(high, 1e300)));
        for (double E : Probes(c.sets)) {
            if (!merged.Covers(E))
                continue;
            double sum = 0;
            for (int i = 0; i < n; ++i)
                sum += c.c[i] * Linear(*c.sets[i], E);
            sum *= c.factor;
            ASSERT_NEAR(merged(E), sum, 1e-14 * sum) << "E = " << E;
        }
    }
}

TEST(MergedStopping, TablesThatCannotBeMergedCoverNothing)
{
    const auto good = MakeTable(Geometric(1, 1.013, 500), Heavy);
    const auto single = MakeTable({100.0}, Heavy);
    const auto falling = MakeTable({1.0, 50.0, 20.0, 300.0}, Light);
    const auto above = MakeTable(Geometric(1000, 1.05, 50), Light); // starts beyond the good one's end
    struct Case {
        const char* what;
        std::vector<const TStopData*> sets;
    };
    const Case cases[] = {
        {"missing table", {good.get(), nullptr}},
        {"one energy", {good.get(), single.get()}},
        {"energies not rising", {falling.get()}},
        {"no common energies", {good.get(), above.get()}},
        {"no element", {}},
    };
    const std::vector<double> c(2, 0.5);
    for (const Case& k : cases) {
        const TMergedStopping merged(static_cast<int>(k.sets.size()), c.data(), k.sets.data(), 1.0);
        for (double E : {0.5, 1.0, 10.0, 150.0, 1000.0, 5000.0})
            EXPECT_FALSE(merged.Covers(E)) << k.what << " at E = " << E;
    }
}

TEST(MergedStopping, LayerMakesItAgainWhenItsInputsChange)
{
    const auto a = MakeTable(Geometric(1, 1.013, 800), Heavy);
    const auto b = MakeTable(Geometric(1, 1.013, 800), Light);
    const TStopData* sets[] = {a.get(), b.get()};
    double c[] = {0.4, 0.6};
    TLayer layer;
    const auto first = layer.MergedStopping(2, c, sets, 1.0);
    EXPECT_EQ(layer.MergedStopping(2, c, sets, 1.0), first);

    const double E = 123.4;
    auto expect = [&](const TMergedStopping& m, double factor, const char* what) {
        const double sum = factor * (c[0] * Linear(*a, E) + c[1] * Linear(*b, E));
        EXPECT_NEAR(m(E), sum, 1e-14 * sum) << what;
    };
    c[0] = 0.5;
    c[1] = 0.5;
    const auto amounts = layer.MergedStopping(2, c, sets, 1.0);
    EXPECT_NE(amounts, first);
    expect(*amounts, 1.0, "amounts changed");
    const auto factor = layer.MergedStopping(2, c, sets, 0.9);
    expect(*factor, 0.9, "factor changed");
    // A table changed by hand and prepared again.
    const double before = (*amounts)(E);
    for (double& s : a->StoppingXY_S)
        s *= 2;
    a->PrepareLookup();
    expect(*layer.MergedStopping(2, c, sets, 0.9), 0.9, "table changed");
    // The tables made before stay as they were for those still using them.
    EXPECT_EQ((*amounts)(E), before);
    // Many projectiles in turn: each is right, whether kept or made again.
    std::vector<std::unique_ptr<TStopData>> many;
    for (int i = 0; i < 40; ++i)
        many.push_back(MakeTable(Geometric(1 + 0.01 * i, 1.02, 300), Light));
    for (int round = 0; round < 2; ++round)
        for (const auto& t : many) {
            const TStopData* one[] = {t.get()};
            const double all[] = {1.0};
            EXPECT_NEAR((*layer.MergedStopping(1, all, one, 1.0))(E), Linear(*t, E), 1e-14 * Linear(*t, E));
        }
}

TEST(MergedStopping, LayersOfOneCompositionShareOneTable)
{
    const auto a = MakeTable(Geometric(1, 1.013, 800), Heavy);
    const auto b = MakeTable(Geometric(1, 1.013, 800), Light);
    const TStopData* sets[] = {a.get(), b.get()};
    const double c[] = {0.4, 0.6}, other[] = {0.6, 0.4};
    const double E = 321.0;
    const auto sum = [&](const double* amounts) { return amounts[0] * Linear(*a, E) + amounts[1] * Linear(*b, E); };

    TLayer first, second, third;
    const auto t1 = first.MergedStopping(2, c, sets, 1.0);
    EXPECT_EQ(second.MergedStopping(2, c, sets, 1.0), t1);
    const auto t3 = third.MergedStopping(2, other, sets, 1.0);
    EXPECT_NE(t3, t1);
    EXPECT_NEAR((*t3)(E), sum(other), 1e-14 * sum(other));

    // A table prepared again after a change is not taken from another layer.
    for (double& s : a->StoppingXY_S)
        s *= 3;
    a->PrepareLookup();
    const auto changed = third.MergedStopping(2, c, sets, 1.0);
    EXPECT_NE(changed, t1);
    EXPECT_NEAR((*changed)(E), sum(c), 1e-14 * sum(c));
    EXPECT_EQ(first.MergedStopping(2, c, sets, 1.0), changed);

    // The tables are not kept beyond the layers holding them.
    std::weak_ptr<const TMergedStopping> gone;
    {
        TLayer temporary;
        const auto t = temporary.MergedStopping(2, other, sets, 0.5);
        EXPECT_NEAR((*t)(E), 0.5 * sum(other), 1e-14 * sum(other));
        gone = t;
    }
    EXPECT_TRUE(gone.expired());
}

TEST(MergedStopping, LayersOfOneSetOfTablesShareTheGridNotTheValues)
{
    // Two elements on grids shifted against each other (their merged grid is
    // the union), a third on a coarse grid.
    const auto a = MakeTable(Geometric(1, 1.013, 800), Heavy);
    const auto b = MakeTable(Geometric(1.004, 1.017, 600), Light);
    const auto o = MakeTable(Geometric(0.3, 1.2, 60), Oxygen);
    const TStopData* ab[] = {a.get(), b.get()};
    const TStopData* ao[] = {a.get(), o.get()};
    auto expectSum = [](const TMergedStopping& m, const TStopData* const* sets, const double* c, double factor,
                        const std::string& what) {
        SCOPED_TRACE(what);
        ASSERT_GT(m.Size(), 1);
        int probed = 0;
        for (double E : Probes({sets[0], sets[1]})) {
            if (!m.Covers(E))
                continue;
            const double sum = factor * (c[0] * Linear(*sets[0], E) + c[1] * Linear(*sets[1], E));
            ASSERT_NEAR(m(E), sum, 1e-14 * sum) << "E = " << E;
            ++probed;
        }
        EXPECT_GT(probed, 1000);
    };

    // A graded stack: every layer its own amounts of the same two tables.
    const double x[] = {1.0, 0.9, 0.5, 0.25, 0.01, 0.0};
    std::vector<TLayer> stack(std::size(x));
    std::vector<std::shared_ptr<const TMergedStopping>> tables;
    for (std::size_t i = 0; i < std::size(x); ++i) {
        const double c[] = {x[i], 1 - x[i]};
        tables.push_back(stack[i].MergedStopping(2, c, ab, 1.1));
        expectSum(*tables.back(), ab, c, 1.1, "graded layer " + std::to_string(i));
        EXPECT_EQ(tables.back()->Grid(), tables.front()->Grid()) << "layer " << i;
        if (i > 0) {
            EXPECT_NE(tables.back(), tables[i - 1]);
        }
    }
    // Another set of tables has a grid of its own; so has the same layer for
    // it, which keeps both.
    const double half[] = {0.5, 0.5};
    const auto other = stack[2].MergedStopping(2, half, ao, 1.0);
    EXPECT_NE(other->Grid(), tables[2]->Grid());
    expectSum(*other, ao, half, 1.0, "other set");
    const double fitted[] = {0.45, 0.55};
    const auto refit = stack[2].MergedStopping(2, fitted, ab, 1.1);
    EXPECT_EQ(refit->Grid(), tables[2]->Grid());
    expectSum(*refit, ab, fitted, 1.1, "new amounts in one layer");

    // A table read again with other energies: the grid made before is stale,
    // for every layer, also where only the layer's own tables know it.
    const double before = (*tables[2])(77.7);
    std::vector<double> E = Geometric(1.002, 1.019, 540);
    b->StoppingXY_E = E;
    b->StoppingXY_S.clear();
    for (double e : E)
        b->StoppingXY_S.push_back(Oxygen(e));
    b->NumXY = static_cast<int>(E.size());
    b->PrepareLookup();
    for (std::size_t i : {std::size_t{0}, std::size_t{2}, std::size_t{4}}) {
        const double c[] = {x[i], 1 - x[i]};
        const auto t = stack[i].MergedStopping(2, c, ab, 1.1);
        EXPECT_NE(t->Grid(), tables[i]->Grid()) << "layer " << i;
        expectSum(*t, ab, c, 1.1, "after the change, layer " + std::to_string(i));
    }
    TLayer fresh;
    const auto made = fresh.MergedStopping(2, fitted, ab, 1.1);
    expectSum(*made, ab, fitted, 1.1, "after the change, a new layer");
    // The tables made before stay as they were for those still using them.
    EXPECT_EQ((*tables[2])(77.7), before);
}

// A layer's stopping for one projectile keeps the elements' sets and the
// merged table it found, and finds them again after any change of what they
// are made from: the amounts, the factor, the projectile, a set prepared
// again or an element's list of sets.
TEST(MergedStopping, LayerStoppingFollowsEveryChangeOfItsInputs)
{
    constexpr int He = 2, H = 1, Srim = 4, Nuclear = 1;
    auto table = [](int z1, double m1, std::vector<double> E, double (*S)(double)) {
        auto t = MakeTable(E, S);
        t->Z1 = z1;
        t->M1 = m1;
        t->ElectronicStoppingModel = Srim;
        t->NuclearStoppingModel = Nuclear;
        return t;
    };
    const auto heInSi = table(He, 4.0026, Geometric(1, 1.013, 800), Heavy);
    const auto hInSi = table(H, 1.0078, Geometric(1.5, 1.011, 900), Oxygen);
    const auto heInC = table(He, 4.0026, Geometric(1.2, 1.017, 600), Light);
    const auto hInC = table(H, 1.0078, Geometric(1, 1.02, 500), Light);
    const auto heInO = table(He, 4.0026, Geometric(1, 1.015, 700), Oxygen);
    // Helium-3 and tritons: one mass, told apart by the charge alone.
    const auto he3InSi = table(He, 3.016, Geometric(1.1, 1.012, 850), Heavy);
    const auto tInSi = table(H, 3.016, Geometric(1, 1.014, 700), Light);
    const auto he3InC = table(He, 3.016, Geometric(1, 1.016, 600), Oxygen);
    const auto tInC = table(H, 3.016, Geometric(1.3, 1.01, 900), Heavy);

    TLayer layer;
    ASSERT_TRUE(layer.AddElement());
    ASSERT_TRUE(layer.AddElement());
    // An element's list of sets is replaced as a whole, as when a target is
    // copied.
    auto setList = [](TElement& e, std::vector<const TStopData*> sets) {
        TElement source;
        source.c = e.c;
        for (const TStopData* s : sets) {
            source.StopData.push_back(const_cast<TStopData*>(s));
            ++source.NumStops;
        }
        e.SetEqual(source);
    };
    setList(layer.Element(1), {hInSi.get(), heInSi.get(), he3InSi.get(), tInSi.get()});
    setList(layer.Element(2), {tInC.get(), heInC.get(), hInC.get(), he3InC.get()});
    layer.Element(1).c = 0.3;
    layer.Element(2).c = 0.7;

    // The stopping of the layer at the probes against a sum of plain-scan
    // interpolations of the tables the layer should use now.
    auto check = [&](int z1, double m1, const TStopData& first, const TStopData& second, const char* what) {
        const double f = layer.StopFactor.GetFactor(z1);
        const double c1 = layer.Element(1).c, c2 = layer.Element(2).c;
        for (int round = 0; round < 2; ++round) {
            const TLayerStopping S(layer, z1, m1, Srim, Nuclear, false);
            for (double E : {2.0, 17.3, 123.4, 250.0, 399.9}) {
                const double expected = f * (c1 * Linear(first, E) + c2 * Linear(second, E));
                EXPECT_NEAR(S(E), expected, 1e-14 * expected) << what << " at " << E << " keV";
            }
        }
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        int z1;
        double m1;
        const TStopData *first, *second;
    };
    const Step steps[] = {
        {"helium", [] {}, He, 4.0026, heInSi.get(), heInC.get()},
        {"protons after helium", [] {}, H, 1.0078, hInSi.get(), hInC.get()},
        {"helium again", [] {}, He, 4.0026, heInSi.get(), heInC.get()},
        {"helium-3", [] {}, He, 3.016, he3InSi.get(), he3InC.get()},
        {"tritons after helium-3", [] {}, H, 3.016, tInSi.get(), tInC.get()},
        {"new amounts",
         [&] {
             layer.Element(1).c = 0.55;
             layer.Element(2).c = 0.45;
         },
         He, 4.0026, heInSi.get(), heInC.get()},
        {"new factor", [&] { layer.StopFactor.SetFactor(He, 0.93); }, He, 4.0026, heInSi.get(), heInC.get()},
        {"a table read again",
         [&] {
             for (double& s : heInSi->StoppingXY_S)
                 s *= 1.7;
             heInSi->PrepareLookup();
         },
         He, 4.0026, heInSi.get(), heInC.get()},
        {"protons after the change", [] {}, H, 1.0078, hInSi.get(), hInC.get()},
        {"another list of sets",
         [&] {
             setList(layer.Element(2), {hInC.get(), heInO.get()});
         },
         He, 4.0026, heInSi.get(), heInO.get()},
        {"another list of one set",
         [&] {
             setList(layer.Element(1), {heInC.get()});
             layer.Element(1).c = 0.25;
             layer.Element(2).c = 0.75;
         },
         He, 4.0026, heInC.get(), heInO.get()},
    };
    for (const Step& s : steps) {
        s.change();
        check(s.z1, s.m1, *s.first, *s.second, s.what);
    }

    // Unchanged, the layer's stopping uses the same merged table again.
    const TLayerStopping a(layer, He, 4.0026, Srim, Nuclear, false), b(layer, He, 4.0026, Srim, Nuclear, false);
    ASSERT_TRUE(a.merged);
    EXPECT_EQ(a.merged, b.merged);
}
