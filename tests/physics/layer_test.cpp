// Layer model: composition, normalisation, stopping factors, thickness
// distributions, porosity and the report section.

#include "physics/layer.h"
#include "support/specialfunctions.h"

#include "foundation/distributions.h"
#include "foundation/numerics.h"
#include "physics/element.h"
#include "physics/isotope.h"

#include "physics_fixture.h"

#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>
#include "foundation/textio.h"

namespace {

constexpr double kPi = 3.141592653589793;

class LayerTest : public PhysicsFixture {
protected:
    // Appends element `name` (natural isotopes) with concentration c.
    static void Add(TLayer& l, const std::string& name, double c)
    {
        TElement e;
        e.GetAtomData(name, true);
        e.c = c;
        ASSERT_TRUE(l.AddElement(&e));
    }
    static std::vector<std::pair<std::string, double>> Composition(const TLayer& l)
    {
        std::vector<std::pair<std::string, double>> r;
        for (int el = 1; el <= l.NumElements(); ++el)
            r.emplace_back(l.Element(el).Name, l.Element(el).c);
        return r;
    }
};

TEST_F(LayerTest, ElementsAreAddedUpToFortyAndDeletedInOrder)
{
    TLayer l;
    for (int i = 0; i < 40; ++i)
        Add(l, "Si", 0.025);
    EXPECT_FALSE(l.AddElement());
    EXPECT_EQ(l.NumElements(), 40);

    TLayer m;
    Add(m, "C", 0.2);
    Add(m, "O", 0.3);
    Add(m, "Si", 0.5);
    EXPECT_FALSE(m.DeleteElement(0));
    EXPECT_FALSE(m.DeleteElement(4));
    EXPECT_TRUE(m.DeleteElement(1));
    ASSERT_EQ(m.NumElements(), 2);
    EXPECT_EQ(m.Element(1).Z, 8);
    EXPECT_EQ(m.Element(2).Z, 14);
}

TEST_F(LayerTest, ConcentrationsAndAmounts)
{
    struct Case {
        std::vector<double> in, out;
    };
    const Case cases[] = {
        {{0.5, 0.25, 0.25}, {0.5, 0.25, 0.25}},
        {{0, 0, 0}, {1.0 / 3, 1.0 / 3, 1.0 / 3}},
        {{2, 6}, {0.25, 0.75}},
    };
    for (const Case& c : cases) {
        TLayer l;
        for (double v : c.in)
            Add(l, "Si", v);
        l.NormaliseElements();
        for (std::size_t k = 0; k < c.out.size(); ++k)
            EXPECT_NEAR(l.Element(static_cast<int>(k) + 1).c, c.out[k], 1e-15);
    }

    TLayer l;
    Add(l, "Si", 0.5);
    Add(l, "O", 0.5009);
    EXPECT_TRUE(l.ConcentrationOK());
    l.Element(2).c = 0.5011;
    EXPECT_FALSE(l.ConcentrationOK());

    // amounts: D = 100, concentrations 0.6 and 0.6 -> D = 120, 0.5 each
    l.D = 100;
    l.Element(1).c = 0.6;
    l.Element(2).c = 0.6;
    l.AdjustElementConcentrations();
    EXPECT_DOUBLE_EQ(l.D, 120);
    EXPECT_DOUBLE_EQ(l.Element(1).c, 0.5);
    EXPECT_DOUBLE_EQ(l.GetElementAmount(2), 60);
    EXPECT_EQ(l.GetElementAmount(3), 0);
    l.SetElementAmount(1, 140);
    EXPECT_DOUBLE_EQ(l.D, 200);
    EXPECT_DOUBLE_EQ(l.Element(1).c, 0.7);
    EXPECT_DOUBLE_EQ(l.GetElementAmountbyZ(8), 60);
    const TElement& si = l.Element(1);
    EXPECT_NEAR(l.GetIsotopeAmount(1, 1), 140 * si.Isotope[1]->c, 1e-12);
    EXPECT_EQ(l.GetIsotopeAmount(1, 11), 0);

    TLayer single;
    Add(single, "Au", 1);
    single.D = 50;
    single.SetElementAmount(1, 0);
    EXPECT_EQ(single.D, 0);
    EXPECT_EQ(single.Element(1).c, 1);
}

// A fit sets a layer's amounts one element after the other and reads them
// back: the layer made from a set of amounts is the same to the last bit
// whatever amounts it held before, and answers them as given, so that the
// same amounts always give the same spectrum.
TEST_F(LayerTest, AmountsGiveTheSameLayerWhateverItHeldBefore)
{
    std::mt19937 rng(20261215);
    std::uniform_real_distribution<double> draw(50, 400);
    const auto make = [](TLayer& l) {
        Add(l, "Co", 0.5);
        Add(l, "Pt", 0.3);
        Add(l, "O", 0.2);
        l.D = 390;
    };
    const auto set = [](TLayer& l, const std::vector<double>& a) {
        for (std::size_t k = 0; k < a.size(); ++k)
            l.SetElementAmount(static_cast<int>(k) + 1, a[k]);
    };
    for (int trial = 0; trial < 200; ++trial) {
        const std::vector<double> x = {draw(rng), draw(rng), draw(rng)};
        const std::vector<double> before = {draw(rng), draw(rng), draw(rng)};
        TLayer direct, visited;
        make(direct);
        make(visited);
        set(direct, x);
        set(visited, before);
        set(visited, x);
        ASSERT_EQ(visited.D, direct.D) << trial;
        std::vector<double> back;
        for (int el = 1; el <= 3; ++el) {
            ASSERT_EQ(visited.Element(el).c, direct.Element(el).c) << trial << " " << el;
            ASSERT_EQ(visited.GetElementAmount(el), x[static_cast<std::size_t>(el - 1)]) << trial << " " << el;
            back.push_back(visited.GetElementAmount(el));
        }
        const double D = visited.D, c1 = visited.Element(1).c;
        set(visited, back);
        ASSERT_EQ(visited.D, D);
        ASSERT_EQ(visited.Element(1).c, c1);
    }
    // A thickness or fraction changed otherwise gives amounts from the fractions again.
    TLayer l;
    make(l);
    set(l, {100, 200, 300});
    l.D = 1200;
    EXPECT_DOUBLE_EQ(l.GetElementAmount(2), 400);
}

TEST_F(LayerTest, NormaliseMergesSortsAndSplitsHydrogen)
{
    TLayer l;
    Add(l, "C", 0.5);
    Add(l, "O", 0.25);
    Add(l, "C", 0.25);
    ASSERT_TRUE(l.Normalise());
    ASSERT_EQ(l.NumElements(), 2);
    EXPECT_EQ(l.Element(1).Z, 6);
    EXPECT_NEAR(l.Element(1).c, 0.75, 1e-15);
    EXPECT_EQ(l.Element(2).Z, 8);
    EXPECT_NEAR(l.Element(2).c, 0.25, 1e-15);
    EXPECT_TRUE(l.Element(1).Natural());

    // hydrogen of mass 1 and 2 at 0.5 each beside silicon: Si 0.8, then H 0.1 and D 0.1
    TLayer h;
    Add(h, "Si", 0.8);
    TElement hyd;
    hyd.GetAtomData("H", true);
    hyd.c = 0.2;
    while (hyd.NumIsotopes > 2)
        hyd.DeleteIsotope(hyd.NumIsotopes);
    hyd.Isotope[1]->c = 0.5;
    hyd.Isotope[2]->c = 0.5;
    ASSERT_TRUE(h.AddElement(&hyd));
    ASSERT_TRUE(h.Normalise());
    ASSERT_EQ(h.NumElements(), 3);
    EXPECT_EQ(h.Element(1).Z, 14);
    EXPECT_NEAR(h.Element(1).c, 0.8, 1e-12);
    EXPECT_EQ(h.Element(2).Name, "H ");
    EXPECT_NEAR(h.Element(2).c, 0.1, 1e-12);
    EXPECT_EQ(h.Element(3).Name, "D ");
    EXPECT_NEAR(h.Element(3).c, 0.1, 1e-12);
}

// A layer that sums to 1 is normalised to the last bit: the amounts stay as
// they are, and entries of one element that share an isotope mix merge into
// that mix exactly (a layer read from a document is then the layer saved).
// Entries of single isotopes, as a document lists a mix of its own, sum to
// their element's amount.
TEST_F(LayerTest, NormaliseKeepsALayerThatSumsToOneToTheLastBit)
{
    TElement carbon, silver;
    carbon.GetAtomData("C", true);
    silver.GetAtomData("Ag", true);

    TLayer twice;
    Add(twice, "C", 0.125);
    Add(twice, "C", 0.625);
    Add(twice, "Ag", 0.25);
    ASSERT_TRUE(twice.Normalise());
    ASSERT_EQ(twice.NumElements(), 2);
    EXPECT_EQ(twice.Element(1).c, 0.75);
    EXPECT_EQ(twice.Element(2).c, 0.25);
    for (const auto& [e, atom] : {std::pair{&twice.Element(1), &carbon}, std::pair{&twice.Element(2), &silver}}) {
        ASSERT_EQ(e->NumIsotopes, atom->NumIsotopes);
        for (int i = 1; i <= e->NumIsotopes; ++i)
            EXPECT_EQ(e->Isotope[size_t(i)]->c, atom->Isotope[size_t(i)]->c) << e->Name << i;
    }

    TLayer isotopes;
    for (const auto& [mass, c] : {std::pair{107, 0.625}, std::pair{109, 0.25}}) {
        TElement e;
        e.GetAtomData("Ag", true);
        ASSERT_TRUE(e.SetToIsotope(mass));
        e.c = c;
        ASSERT_TRUE(isotopes.AddElement(&e));
    }
    Add(isotopes, "C", 0.125);
    ASSERT_TRUE(isotopes.Normalise());
    ASSERT_EQ(isotopes.NumElements(), 2);
    EXPECT_EQ(isotopes.Element(1).c, 0.125);
    const TElement& ag = isotopes.Element(2);
    EXPECT_EQ(ag.c, 0.875);
    ASSERT_EQ(ag.NumIsotopes, 2);
    EXPECT_EQ(ag.Isotope[1]->c, 0.625 / 0.875);
    EXPECT_EQ(ag.Isotope[2]->c, 0.25 / 0.875);
}

// Amounts at the ends of the number range still give their fractions: the
// only element at 1e-320 has the fraction 1 (its reciprocal would be +Inf),
// two at 1e308 have 0.5 each (their sum would be +Inf).
TEST_F(LayerTest, NormaliseTakesAmountsAtTheEndsOfTheNumberRange)
{
    const struct {
        std::vector<std::pair<const char*, double>> amounts;
        std::vector<double> fractions;
    } cases[] = {
        {{{"Au", 1e-320}}, {1.0}},
        {{{"C", 1e308}, {"O", 1e308}}, {0.5, 0.5}},
        {{{"C", 3e-320}, {"O", 1e-320}}, {0.75, 0.25}},
    };
    for (const auto& c : cases) {
        TLayer l;
        for (const auto& [symbol, amount] : c.amounts)
            Add(l, symbol, amount);
        TLayer n;
        n.SetEqual(l);
        ASSERT_TRUE(l.Normalise());
        n.NormaliseElements();
        ASSERT_EQ(l.NumElements(), int(c.fractions.size()));
        for (int i = 1; i <= l.NumElements(); ++i) {
            EXPECT_NEAR(l.Element(i).c, c.fractions[size_t(i - 1)], 1e-12) << i;
            EXPECT_NEAR(n.Element(i).c, c.fractions[size_t(i - 1)], 1e-12) << i;
        }
    }
}

TEST_F(LayerTest, NormaliseRefusesAResultBeyondFortyElementsAndKeepsTheLayer)
{
    // 39 distinct elements and hydrogen of mass 1 and 2: the split would need 41
    TLayer l;
    for (int z = 2; z <= 40; ++z) {
        TElement e;
        e.GetAtomData(z, true);
        e.c = 0.02;
        ASSERT_TRUE(l.AddElement(&e));
    }
    TElement hyd;
    hyd.GetAtomData("H", true);
    hyd.c = 0.22;
    hyd.Isotope[1]->c = 0.5;
    hyd.Isotope[2]->c = 0.5;
    ASSERT_TRUE(l.AddElement(&hyd));
    const auto before = Composition(l);
    EXPECT_FALSE(l.Normalise());
    EXPECT_EQ(Composition(l), before);
    EXPECT_EQ(l.Element(40).Z, 1);
    EXPECT_NE(LastMessage().find("Maximum number of elements"), std::string::npos);
}

TEST_F(LayerTest, NormaliseRefusesAnIsotopeMissingFromTheAtomData)
{
    TLayer l;
    Add(l, "Si", 0.5);
    TElement c14;
    c14.GetAtomData("C", true);
    while (c14.NumIsotopes > 1)
        c14.DeleteIsotope(c14.NumIsotopes);
    c14.Isotope[1]->Set_M(14.003242);
    c14.Isotope[1]->c = 1;
    c14.c = 0.5;
    ASSERT_TRUE(l.AddElement(&c14));
    LastMessage();
    EXPECT_FALSE(l.Normalise());
    EXPECT_NE(LastMessage().find("14C"), std::string::npos);
    ASSERT_EQ(l.NumElements(), 2);
    ASSERT_EQ(l.Element(2).NumIsotopes, 1);
    EXPECT_NEAR(l.Element(2).Isotope[1]->M(), 14.003242, 1e-9);
    EXPECT_DOUBLE_EQ(l.Element(2).c, 0.5);
}

TEST_F(LayerTest, ListsAndQueries)
{
    TLayer l;
    Add(l, "Si", 0.4);
    Add(l, "O", 0.4);
    Add(l, "Si", 0.2);
    int n = 0;
    TElementZList zs{};
    l.MakeListOfElements(n, zs);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(zs[0], 14);
    EXPECT_EQ(zs[1], 8);
    TZandMList isos;
    l.MakeListOfIsotopes(n, isos);
    EXPECT_EQ(n, l.Element(1).NumIsotopes + l.Element(2).NumIsotopes);
    EXPECT_TRUE(l.ContainsElement(8));
    EXPECT_FALSE(l.ContainsElement(6));
    EXPECT_TRUE(l.ContainsIsotope(14, 28.2));
    EXPECT_FALSE(l.ContainsIsotope(14, 27));
    EXPECT_FALSE(l.ContainsUnknownElement());
    EXPECT_NEAR(l.MeanM(), 0.6 * l.Element(1).M + 0.4 * l.Element(2).M, 1e-12);
    TElement unknown;
    unknown.GetAtomData("X1", true);
    l.AddElement(&unknown);
    EXPECT_TRUE(l.ContainsUnknownElement());

    TLayer copy;
    l.D = 10;
    l.x0 = 5;
    l.x1 = 15;
    l.StopFactor.SetFactor(2, 0.9);
    l.Porosity.Set_cV(0.1);
    copy.SetEqual(l);
    EXPECT_EQ(copy.NumElements(), 4);
    EXPECT_EQ(copy.x1, 15);
    EXPECT_EQ(copy.StopFactor.GetFactor(2), 0.9);
    EXPECT_EQ(copy.Porosity.cV(), 0.1);
}

TEST_F(LayerTest, StopFactors)
{
    TStopFactor f;
    EXPECT_EQ(f.NumFactors(), 0);
    EXPECT_EQ(f.GetZ(1), -1);
    f.SetFactor(100, 1.1);
    f.SetFactor(101, 2);  // ignored
    f.SetFactor(-1, 2);   // ignored
    EXPECT_EQ(f.GetZ(1), 100);
    EXPECT_EQ(f.GetZ(0), -1);
    EXPECT_EQ(f.GetZ(2), -1);
    EXPECT_EQ(f.GetFactor(101), 1);
    EXPECT_FALSE(f.Use(101));
    f.SetFactor(2, std::nan(""));
    EXPECT_TRUE(f.Use(2));
    EXPECT_EQ(f.NumFactors(), 2);
    EXPECT_EQ(f.GetZ(1), 2);
    EXPECT_EQ(f.GetZ(2), 100);
}

TEST_F(LayerTest, GammaThicknessDistribution)
{
    TLayer l;
    l.D = 100;
    l.s2 = 100;
    l.LayerRoughness.RoughnessType = 3;
    // sigma = 10: intervals [50, 80], [80, 130], [130, 160]
    const double bounds[][2] = {{50, 80}, {80, 130}, {130, 160}};
    double total = 0;
    for (int i = 1; i <= 3; ++i) {
        double t = 0, p = 0;
        l.DDistribution(i, 3, t, p);
        const double lo = bounds[i - 1][0], hi = bounds[i - 1][1];
        EXPECT_NEAR(p, Distribution::GammaDistributionInt(100, 100, lo, hi), 1e-12) << i;
        EXPECT_GT(t, lo);
        EXPECT_LT(t, hi);
        total += p;
    }
    EXPECT_NEAR(total, 1, 1e-3);

    l.s2 = 0;
    for (int i = 1; i <= 4; ++i) {
        double t = 0, p = 0;
        l.DDistribution(i, 4, t, p);
        EXPECT_EQ(t, 100);
        EXPECT_EQ(p, 0.25);
    }
    EXPECT_TRUE(l.HasDDistribution());
}

// A Gamma distribution wider than half its mean is stepped from 0 to
// infinity: the portions add up to 1 and the thicknesses times the portions
// to the mean, no step holds more than 2 / Num of the material nor, but for
// the thinnest, of the surface, and the surface the steps place below a
// thickness x is that of the distribution within 2 / Num: for shape 1 (exponential) 1 - e^(-x/D),
// for shape 2 1 - e^(-u) (1 + u) with u = 2 x / D, and for a shape k far
// below 1 1 - k E1(x / scale), most of the surface nearly bare.
TEST_F(LayerTest, WideGammaThicknessDistributionIsSteppedWhole)
{
    const auto E1 = testsupport::ExponentialIntegralE1;
    struct Case {
        double D, s2;
        int Num;
        double x;   // a thickness
        double cdf; // the distribution's probability below x
    };
    const double k = 1e-6, D = 590, scale = D / k;
    const Case cases[] = {
        {100, 100 * 100, 10, 30, 1 - std::exp(-0.3)},
        {100, 100 * 100, 2, 100, 1 - std::exp(-1.0)},
        {100, 100 * 100 / 2, 10, 150, 1 - std::exp(-3.0) * 4},
        {100, 100 * 100 / 2, 1000, 40, 1 - std::exp(-0.8) * 1.8},
        {D, D * scale, 10, 10, 1 - k * E1(10 / scale)},
        {D, D * scale, 7, 1e6, 1 - k * E1(1e6 / scale)},
        {D, 1e200, 10, 1e-100, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "D " << c.D << " s2 " << c.s2 << " Num " << c.Num);
        TLayer l;
        l.D = c.D;
        l.s2 = c.s2;
        l.LayerRoughness.RoughnessType = 3;
        double surface = 0, material = 0, below = 0, last = 0;
        for (int i = 1; i <= c.Num; ++i) {
            double t = -1, p = -1;
            l.DDistribution(i, c.Num, t, p);
            ASSERT_TRUE(std::isfinite(t) && t >= last) << i;
            ASSERT_TRUE(p >= 0 && (p <= 2.0 / c.Num + 1e-12 || surface == 0)) << i;
            EXPECT_LE(p * t, 2 * c.D / c.Num * (1 + 1e-9)) << i;
            surface += p;
            material += p * t;
            if (t < c.x)
                below += p;
            last = t;
        }
        EXPECT_NEAR(surface, 1, 1e-12);
        EXPECT_NEAR(material, c.D, 1e-9 * c.D);
        EXPECT_NEAR(below, c.cdf, 2.0 / c.Num);
    }
}

// The steps of a Gamma distribution follow its width without a jump. Its
// window [D - 2 sigma - r, D + 3 sigma + r] (r = 0.05 (Num - 10) sigma above
// 10 steps) reaches down to no thickness at sigma_0 = D / (2 + r / sigma);
// there the steps of the whole distribution take over, and over the band of
// widths from 0.75 sigma_0 the window's steps turn into them. Below the band
// the steps are the window's intervals, bit for bit; across the band's ends
// and sigma_0 no step's surface or material moves by more than five times
// what a width step of 2e-7 moves it a little way off; within
// the band the steps stay in order and hold the mean amount as the window
// does.
TEST_F(LayerTest, GammaStepsFollowTheWidthWithoutAJump)
{
    const double D = 590;
    for (const int Num : {2, 3, 10, 20, 100}) {
        SCOPED_TRACE(Num);
        TLayer l;
        l.D = D;
        l.LayerRoughness.RoughnessType = RoughnessTypGamma;
        const double reach = 2 + (Num > 10 ? 0.05 * (Num - 10) : 0);
        const double sigma0 = D / reach;
        struct Step {
            double t, p;
        };
        auto steps = [&](double sigma) {
            l.s2 = sigma * sigma;
            std::vector<Step> v(static_cast<size_t>(Num));
            for (int i = 1; i <= Num; ++i)
                l.DDistribution(i, Num, v[size_t(i - 1)].t, v[size_t(i - 1)].p);
            return v;
        };
        // the window's intervals, below the band
        for (const double f : {0.5, 0.74}) {
            const double sigma = f * sigma0, r = Num > 10 ? 0.05 * (Num - 10) * sigma : 0;
            const double low = D - 2 * sigma - r, high = D + 3 * sigma + r;
            const double w = (high - low) / (Num - 2);
            auto interval = [&](int i) -> std::pair<double, double> {
                if (Num == 2)
                    return i == 1 ? std::pair{low, D} : std::pair{D, high};
                if (i == 1)
                    return {std::max(2.5 * low - 1.5 * D, 0.0), low};
                if (i == Num)
                    return {high, 2 * high - D};
                return {low + (i - 2) * w, low + (i - 1) * w};
            };
            const std::vector<Step> v = steps(sigma);
            for (int i = 1; i <= Num; ++i) {
                const auto [lo, hi] = interval(i);
                const double p = Distribution::GammaDistributionInt(D, sigma * sigma, lo, hi);
                EXPECT_EQ(v[size_t(i - 1)].p, p) << f << " " << i;
                EXPECT_EQ(v[size_t(i - 1)].t, Distribution::xGammaDistributionInt(D, sigma * sigma, lo, hi) / p)
                    << f << " " << i;
            }
        }
        // no jump at the band's ends nor at sigma_0
        const double h = 2e-7;
        auto largestMove = [&](double sigma) {
            const std::vector<Step> a = steps(sigma * (1 - h / 2)), b = steps(sigma * (1 + h / 2));
            double m = 0;
            for (size_t i = 0; i < a.size(); ++i)
                m = std::max({m, std::fabs(a[i].p * a[i].t - b[i].p * b[i].t) / D, std::fabs(a[i].p - b[i].p)});
            return m;
        };
        for (const double f : {0.75, 1.0}) {
            double elsewhere = 0;
            for (const double g : {-0.02, -0.01, 0.01, 0.02})
                elsewhere = std::max(elsewhere, largestMove((f + g) * sigma0));
            EXPECT_LE(largestMove(f * sigma0), 5 * elsewhere + 1e-5) << f;
        }
        // within the band: steps in order, the mean amount kept as well as
        // below it (the window leaves out the farthest tails)
        auto amount = [&](double sigma) {
            double m = 0;
            for (const Step& s : steps(sigma))
                m += s.p * s.t;
            return m;
        };
        const double below = amount(0.75 * sigma0);
        for (double f = 0.76; f < 1; f += 0.02) {
            const std::vector<Step> v = steps(f * sigma0);
            double surface = 0, material = 0, last = 0;
            for (const Step& s : v) {
                EXPECT_GE(s.t, last) << f;
                EXPECT_GE(s.p, 0) << f;
                surface += s.p;
                material += s.p * s.t;
                last = s.p > 0 ? s.t : last;
            }
            EXPECT_LE(surface, 1 + 1e-12) << f;
            EXPECT_GE(material, below - 1e-3 * D) << f;
            EXPECT_LE(material, D * (1 + 1e-9)) << f;
        }
    }
}

// The share of a thickness distribution its steps leave out, against the
// Gamma density integrated on its own: 2 steps cover D - 2 sigma to
// D + 3 sigma and leave out about 2 % (from 2.3 % for a narrow distribution
// to 1.5 % at a FWHM of half the thickness), noticeable; 3 steps reach from
// D - 5 sigma to D + 6 sigma, 20 from D - 6.25 sigma to D + 7 sigma, and
// leave out too little to name, as do 1 step (the layer itself, whole), a
// distribution of no width, one read from a file (its steps span its
// table) and a layer without one. A share is named from 0.1 % on.
TEST_F(LayerTest, TheShareOfTheThicknessDistributionTheStepsLeaveOut)
{
    const double D = 590;
    struct Case {
        int type;
        double fwhmOverD;
        int Num;
        double lo, hi; // in sigma from D: the span of the steps (lo == hi: nothing left out)
        bool noticeable;
    };
    const Case cases[] = {
        {RoughnessTypGamma, 0.1, 2, -2, 3, true},  {RoughnessTypGamma, 0.3, 2, -2, 3, true},
        {RoughnessTypGamma, 0.5, 2, -2, 3, true},  {RoughnessTypGamma, 0.3, 3, -5, 6, false},
        {RoughnessTypGamma, 0.8, 3, -5, 6, false}, {RoughnessTypGamma, 0.3, 20, -6.25, 7, false},
        {RoughnessTypGamma, 0.3, 1, 0, 0, false},  {RoughnessTypGamma, 0, 2, 0, 0, false},
        {RoughnessTypNone, 0.3, 2, 0, 0, false},   {RoughnessTypFile, 0.3, 2, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " FWHM/D " << c.fwhmOverD << " Num " << c.Num);
        TLayer l;
        l.D = D;
        const double sigma = c.fwhmOverD * D / 2.354820045031;
        l.s2 = sigma * sigma;
        l.LayerRoughness.RoughnessType = c.type;
        if (c.type == RoughnessTypFile) {
            l.LayerRoughness.x = {0, D, 2 * D};
            l.LayerRoughness.y = {0, 1 / D, 0};
        }
        const double expected =
            c.lo == c.hi ? 0 : 1 - testsupport::GammaProbabilityBetween(D, l.s2, D + c.lo * sigma, D + c.hi * sigma);
        const double share = l.DDistributionShareLeftOut(c.Num);
        EXPECT_NEAR(share, expected, 1e-9);
        EXPECT_EQ(TLayer::ShareLeftOutIsNoticeable(share), c.noticeable) << share;
    }
    // the seam: 0.1 % is named, just below it is not
    const double seam = TLayer::NoticeableShareLeftOut;
    EXPECT_EQ(seam, 1e-3);
    EXPECT_TRUE(TLayer::ShareLeftOutIsNoticeable(seam));
    EXPECT_TRUE(TLayer::ShareLeftOutIsNoticeable(std::nextafter(seam, 1.0)));
    EXPECT_FALSE(TLayer::ShareLeftOutIsNoticeable(std::nextafter(seam, 0.0)));
}

// Every point of a distribution file is read or the file is refused with
// its reason, naming the file and the line; nothing is shown by ReadFile.
TEST_F(LayerTest, ThicknessDistributionFileIsReadWholeOrRefused)
{
    TLayerRoughness r;
    const std::string file = path("rough.dat");
    r.FileName = file;
    // A comment inside the data no longer ends it: the triangle reaches 200.
    testsupport::writeFile(file, "thickness probability\n0 0\n100 2\n# second half\n\n150 1\n200 0\nend of table\n");
    EXPECT_EQ(r.ReadFile(), "");
    ASSERT_EQ(r.x.size(), 4u);
    EXPECT_EQ(r.x.back(), 200);
    EXPECT_NEAR(r.Mean(), 100, 1e-12);
    EXPECT_EQ(LastMessage(), "");

    const struct {
        const char* what;
        std::string content;
        std::string reason;
    } cases[] = {
        {"text inside the data", "0 0\n100 2\nabout here\n200 0\n",
         "File " + file + ": line 3 \"about here\" is neither numbers nor a comment."},
        {"nan", "0 0\n100 nan\n200 0\n",
         "File " + file + ": line 2 \"100 nan\" gives a thickness or probability that is not a finite number."},
        {"beyond a double", "0 0\n1e999 1\n200 0\n",
         "File " + file + ": line 2 \"1e999 1\" gives a thickness or probability that is not a finite number."},
        {"negative probability", "0 0\n100 -2\n200 0\n",
         "File " + file + ": line 2 \"100 -2\" gives a negative probability."},
        {"all zero", "0 0\n100 0\n200 0\n",
         "File " + file +
             " gives a distribution whose integral is not above 0 (at least two points of thickness with a "
             "probability above 0 are needed)."},
        {"no points", "thickness probability\n", "File " + file + " holds no line of thickness and probability."},
        {"one thickness", "9 8\n9 81\n",
         "File " + file +
             " gives a distribution whose integral is not above 0 (at least two points of thickness with a "
             "probability above 0 are needed)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::writeFile(file, c.content);
        EXPECT_EQ(r.ReadFile(), c.reason);
        EXPECT_TRUE(r.x.empty());
        EXPECT_EQ(r.RoughnessType, RoughnessTypFile);
        EXPECT_EQ(LastMessage(), "");
    }
}

TEST_F(LayerTest, ThicknessDistributionFromFile)
{
    TLayer l;
    auto& r = l.LayerRoughness;
    r.FileName = path("rough.dat");
    // a triangle over 0..200 with its peak at 100, points in descending order
    testsupport::writeFile(r.FileName, "200 0\n150 1\n100 2\n50 1\n0 0\n");
    ASSERT_TRUE(r.ReadFromFile());
    EXPECT_EQ(r.RoughnessType, 4);
    EXPECT_EQ(r.x.front(), 0);
    EXPECT_EQ(r.x.back(), 200);
    EXPECT_NEAR(Simmath::IntegrateXY(0, 200, r.x, r.y), 1, 1e-12);
    EXPECT_NEAR(r.Mean(), 100, 1e-12);
    EXPECT_NEAR(r.Probability(100, 0, 0), 0.01, 1e-12);
    EXPECT_EQ(r.Probability(250, 0, 0), 0);
    // sub-thicknesses of equal width, weighted by the probability of their interval
    double t = 0, p = 0;
    l.DDistribution(1, 2, t, p);
    EXPECT_NEAR(p, 0.5, 1e-12);
    EXPECT_NEAR(t, 200.0 / 3, 1e-9); // centroid of the rising half of the triangle

    // one point integrates to 0: refused with the reason
    testsupport::writeFile(r.FileName, "5 1\n");
    EXPECT_FALSE(r.ReadFromFile());
    EXPECT_EQ(LastMessage(), "Unable to read file Unable to read file " + r.FileName + ".\r\nFile " + r.FileName +
                                 " gives a distribution whose integral is not above 0 (at least two points of "
                                 "thickness with a probability above 0 are needed).");
    // a missing file
    r.FileName = path("nothing.dat");
    EXPECT_FALSE(r.ReadFromFile());
    EXPECT_EQ(LastMessage(), "Unable to read file Unable to read file " + r.FileName + ".\r\nFile " + r.FileName +
                                 " could not be found.");
    // A device named as the distribution is never read (it would never end).
    r.FileName = "/dev/zero";
    EXPECT_FALSE(r.ReadFromFile());
    EXPECT_EQ(LastMessage(),
              "Unable to read file Unable to read file /dev/zero.\r\nFile /dev/zero is not a regular file.");
    EXPECT_TRUE(r.x.empty());
    EXPECT_EQ(r.RoughnessType, 4);
}

TEST_F(LayerTest, PorosityUnitCellAndHitProbability)
{
    // A sphere's cross-section pi D^2/4 over the cell face L^2, and a circle's D over L
    EXPECT_NEAR(1.20899396551, std::cbrt(kPi) * std::pow(0.75, 2.0 / 3), 1e-10);
    EXPECT_NEAR(1.128379167095, 2 / std::sqrt(kPi), 1e-11);
    for (double cV : {0.01, 0.1, 0.3}) {
        const double D = 20;
        const double Ls = TLayerPorosity::UnitCellLength(0, cV, D);
        EXPECT_NEAR(kPi / 6 * D * D * D / (Ls * Ls * Ls), cV, 1e-12 * 1e3);
        EXPECT_NEAR(TLayerPorosity::HitProbability(0, cV), kPi * D * D / 4 / (Ls * Ls), 1e-10);
        const double Lc = TLayerPorosity::UnitCellLength(1, cV, D);
        EXPECT_NEAR(TLayerPorosity::HitProbability(1, cV), D * D / (Lc * Lc), 1e-10);
        const double L2 = TLayerPorosity::UnitCellLength(2, cV, D);
        EXPECT_NEAR(kPi * D * D / 4 / (L2 * L2), cV, 1e-12);
        EXPECT_NEAR(TLayerPorosity::HitProbability(2, cV), D / L2, 1e-10);
    }

    TLayerPorosity p;
    EXPECT_FALSE(p.HasPorosity);
    EXPECT_TRUE(std::isinf(p.L()));
    EXPECT_EQ(p.F(), 0);
    p.Set_D(10);
    EXPECT_TRUE(std::isinf(p.L())); // cV = 0
    p.Set_cV(0.2);
    p.Set_D(0);
    EXPECT_TRUE(std::isinf(p.L()));
    EXPECT_EQ(p.V(), 0);
    EXPECT_EQ(p.M(), 0);
}

TEST_F(LayerTest, PorosityMomentsOfIndependentPores)
{
    // Chord lengths through a pore of diameter 1 hit by random parallel lines
    // (Monte Carlo): a sphere gives 2/3, 1/2, 2/5; a circle pi/4, 2/3, 3 pi/16.
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> u(0, 1);
    const int n = 400000;
    double s[3] = {0, 0, 0}, ci[3] = {0, 0, 0};
    for (int i = 0; i < n; ++i) {
        const double ls = std::sqrt(1 - u(rng)); // squared impact parameter uniform over the disc
        const double b = 2 * u(rng) - 1;         // impact parameter uniform across the circle
        const double lc = std::sqrt(1 - b * b);
        for (int k = 0; k < 3; ++k) {
            s[k] += std::pow(ls, k + 1);
            ci[k] += std::pow(lc, k + 1);
        }
    }
    double F, V, M;
    Ulayer::GetPorosityMomentsPoisson(1, 1, 0, 1, F, V, M);
    EXPECT_NEAR(F, s[0] / n, 2e-3);
    EXPECT_NEAR(V, s[1] / n, 2e-3);
    EXPECT_NEAR(M, s[2] / n, 2e-3);
    Ulayer::GetPorosityMomentsPoisson(1, 1, 2, 1, F, V, M);
    EXPECT_NEAR(F, ci[0] / n, 2e-3);
    EXPECT_NEAR(V, ci[1] / n, 2e-3);
    EXPECT_NEAR(M, ci[2] / n, 2e-3);
    // cubes crossed parallel to an edge: every chord is D
    Ulayer::GetPorosityMomentsPoisson(0.5, 3, 1, 10, F, V, M);
    EXPECT_DOUBLE_EQ(F, 0.5 * 3 / 10);
    EXPECT_DOUBLE_EQ(M, 0.5 * 27 / 10);
    Ulayer::GetPorosityMomentsPoisson(0.5, 3, 0, std::numeric_limits<double>::infinity(), F, V, M);
    EXPECT_EQ(F + V + M, 0);

    // Poisson moments: the pore fraction of a path equals the volume fraction
    const double D = 50, cV = 0.001;
    TLayerPorosity p;
    p.Set_D(D);
    p.Set_Overlapping(false);
    p.Set_cV(cV);
    const double L = p.L(), c = p.c();
    EXPECT_NEAR(p.F(), cV, 1e-9);
    EXPECT_NEAR(p.F(), c * (2.0 / 3) * D / L, 1e-9 * p.F());
    // inside the table: V and M from the tabulated factors
    const double T2 = 0.00385 + (0.00865 - 0.00385) * (cV - 0.000512) / (0.00174 - 0.000512);
    EXPECT_NEAR(p.V(), T2 * D * D / L, 1e-12);

    // above the last tabulated cV without overlap: the Poisson values stay
    p.Set_cV(0.5);
    EXPECT_NEAR(p.V(), 0.5 * p.c() * D * D / p.L(), 1e-12);
    EXPECT_NEAR(p.M(), 0.4 * p.c() * D * D * D / p.L(), 1e-12);
    p.Set_Overlapping(true);
    const double T2o = 0.16082 + (0.14535 - 0.16082) * (0.5 - 0.40805) / (0.50199 - 0.40805);
    EXPECT_NEAR(p.V(), T2o * D * D / p.L(), 1e-12);

    TLayerPorosity q;
    q.SetEqual(p);
    EXPECT_EQ(q.cV(), 0.5);
    EXPECT_EQ(q.V(), p.V());
}

TEST_F(LayerTest, ReportSection)
{
    TLayer l;
    Add(l, "Si", 0.5);
    Add(l, "O", 0.5);
    l.D = 1234.5;
    l.s2 = 400;
    l.LayerRoughness.RoughnessType = 3;
    l.StopFactor.SetFactor(2, 1.05);
    l.Porosity.Set_cV(0.025);
    l.Porosity.Set_D(12);
    l.Porosity.Set_PoreShape(1);
    l.Porosity.Set_Overlapping(false);
    TTextWriter out(TTextWriter::LineEnd::LF);
    l.WriteFile(out);
    const std::string s = out.Text();
    EXPECT_EQ(
        s.rfind("Layer thickness (1E15 at/cm2):   1234.50\nThickness variation FWHM(1E15 at/cm2):     47.10\nSi", 0),
        0u);
    EXPECT_NE(s.find("Stopping power correction factors:\nHe   1.0500\n"), std::string::npos);
    EXPECT_NE(s.find("Porosity volume fraction (%):    2.5000\nPorosity shape: Cubical\nPorosity diameter:   12.0000\n"
                     "Porosity overlap: No overlap\n"),
              std::string::npos);

    TLayer empty;
    TTextWriter e(TTextWriter::LineEnd::LF);
    empty.WriteFile(e);
    EXPECT_NE(e.Text().find("Stopping power correction factors: None\nPorosity volume fraction (%):    0.0000\n"
                            "Porosity shape: Spherical\n"),
              std::string::npos);
}

} // namespace
