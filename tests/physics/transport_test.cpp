// Transport through a layer: energy-loss integration against closed forms,
// Gaussian variance propagation, loops that must end, and particles moved
// through a silicon layer with the element's own stopping.

#include "physics/layer.h"
#include "physics/transport.h"

#include "physics/calc.h"
#include "physics/element.h"
#include "physics/ionstate.h"
#include "physics/msdata.h"
#include "physics/stopdata.h"

#include "physics_fixture.h"

#include "foundation/tpath.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// The integrator alone, with stopping functions of known solution

TEST(EnergyLossIntegration, ClosedForms)
{
    const double E0 = 2000, x = 150;
    struct Case {
        const char* name;
        std::function<double(double)> S;
        double exact;
    };
    const double k1 = 0.6, k2 = 4000, k3 = 0.002;
    const Case cases[] = {
        {"constant", [&](double) { return k1; }, E0 - k1 * x},
        {"k/E", [&](double E) { return k2 / E; }, std::sqrt(E0 * E0 - 2 * k2 * x)},
        {"kE", [&](double E) { return k3 * E; }, E0 * std::exp(-k3 * x)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool automatic : {true, false}) {
            double err2 = 0;
            const double dE = Transport::EnergyLoss(c.S, E0, x, 100, automatic, 10, 1e-6, err2);
            EXPECT_NEAR(E0 + dE, c.exact, 1e-8 * c.exact);
            EXPECT_LT(err2, 1e-10);
        }
    }
}

TEST(EnergyLossIntegration, ConstantStoppingIsExactAndStepsGrowFivefold)
{
    const auto S = [](double) { return 0.5; };
    double err = 1;
    EXPECT_DOUBLE_EQ(Transport::RKSingle(S, 1000, 40, err), -20);
    EXPECT_NEAR(err, 0, 1e-13);
    // with exact steps the adaptive loop needs 1 + 5 + 25 + ... step lengths
    int calls = 0;
    const auto counted = [&](double) {
        ++calls;
        return 0.5;
    };
    double err2 = 0;
    EXPECT_DOUBLE_EQ(Transport::RKAuto(counted, 1000, 31, 1, 1e-3, err2), -15.5);
    EXPECT_EQ(calls, 3 * 6); // steps of 1, 5 and 25
}

TEST(EnergyLossIntegration, ZeroAccuracyAndZeroCutOffStillEnd)
{
    // an accuracy of 0 asks for an exact step; the error floor accepts converged steps
    const auto S = [](double E) { return 3000 / E + 0.01 * E; };
    double err2 = 0;
    const double dE = Transport::RKAuto(S, 2000, 100, 100, 0.0, err2);
    EXPECT_NEAR(2000 + dE, 2000 + Transport::RKAuto(S, 2000, 100, 1, 1e-7, err2), 1e-5);

    // S = kE never reaches 0: with a cut-off of 0 the loop still ends after the path
    const auto lin = [](double E) { return 0.05 * E; };
    const double dLin = Transport::EnergyLoss(lin, 2000, 400, 10, true, 0.0, 1e-3, err2);
    EXPECT_NEAR(2000 + dLin, 2000 * std::exp(-20.0), 1e-6);

    // S = k/E stops the particle inside the path: result -E0
    const auto inv = [](double E) { return E > 0 ? 4000 / E : 0.0; };
    EXPECT_EQ(Transport::EnergyLoss(inv, 2000, 600, 10, true, 0.0, 1e-3, err2), -2000);
    EXPECT_EQ(Transport::EnergyLoss(inv, 2000, 600, 10, true, 10, 1e-3, err2), -2000);
    // no stopping at the start energy: no change
    EXPECT_EQ(Transport::EnergyLoss([](double) { return 0.0; }, 2000, 600, 10, true, 10, 1e-3, err2), 0);

    // A stopping that is not a number (the classical high-energy hydrogen
    // formula beyond its range) ends the integration with a result that is not
    // a number, for the caller to report, instead of shrinking the step for ever.
    const auto broken = [](double E) { return E > 1000 ? std::nan("") : 0.05; };
    EXPECT_TRUE(std::isnan(Transport::RKAuto(broken, 2000, 100, 100, 1e-3, err2)));
    EXPECT_TRUE(std::isnan(Transport::EnergyLoss(broken, 2000, 100, 10, true, 10, 1e-3, err2)));
    err2 = 0;

    // A stopping that vanishes below 1 keV (as a table does below its first
    // energy) leaves the particle there with a cut-off below it; the rest of a
    // long path costs nothing.
    for (bool automatic : {true, false}) {
        int calls = 0;
        const auto step = [&](double E) {
            ++calls;
            return E > 1 ? 1.0 : 0.0;
        };
        const double dStep = Transport::EnergyLoss(step, 2, 1e6, 10, automatic, 0.5, 1e-3, err2);
        EXPECT_NEAR(2 + dStep, 1, 0.01) << automatic;
        EXPECT_LT(calls, 10000) << automatic;
    }
}

TEST(GaussianStraggling, ConstantStoppingAddsOmegaSquaredTimesPath)
{
    const double S = 0.4, omega2 = 2.5;
    const auto s = [&](double) { return S; };
    const auto w = [&](double) { return omega2; };
    double err = 0;
    const double v = Transport::GaussianSingle(s, w, 1500, 30, 1500 - 80, err);
    EXPECT_DOUBLE_EQ(v, 30 + omega2 * (80 / S)); // path = energy loss / S
    EXPECT_DOUBLE_EQ(err, 0.03 * omega2 * 200);
    // S = kE: the variance scales by (S1/S0)^2
    const auto lin = [](double E) { return 0.001 * E; };
    const auto none = [](double) { return 0.0; };
    EXPECT_NEAR(Transport::GaussianSingle(lin, none, 1000, 16, 500, err), 4, 1e-12);
    // no stopping at one end: the incoming variance stays
    const auto zero = [](double) { return 0.0; };
    EXPECT_EQ(Transport::GaussianSingle(zero, w, 1000, 16, 900, err), 16);
    EXPECT_EQ(err, 0);
}

TEST(SplitNormalWidths, Normalising)
{
    struct Case {
        double slow, sup, eslow, esup;
    };
    const Case cases[] = {{-2, -1, 1, 2}, {-3, 4, 0, 5}, {3, -4, 5, 0}, {1, 2, 1, 2}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        double a = c.slow, b = c.sup;
        Ulayer::NormaliseWidths(a, b);
        EXPECT_DOUBLE_EQ(a, c.eslow) << c.slow << " " << c.sup;
        EXPECT_DOUBLE_EQ(b, c.esup) << c.slow << " " << c.sup;
    }
}

// ---------------------------------------------------------------------------
// A silicon layer with the element's Andersen-Ziegler stopping

class LayerTransportTest : public PhysicsFixture {
protected:
    void SetUp() override
    {
        PhysicsFixture::SetUp();
        TElement si;
        si.GetAtomData("Si", true);
        si.c = 1;
        layer.AddElement(&si);
        layer.D = 1000;
        layer.x0 = 0;
        layer.x1 = 1000;
        He = ListOfElements->MHe4();
        TZandMList proj;
        proj[0] = TZandM{2, He};
        ASSERT_TRUE(layer.InitStop(proj, 1, *ListOfStops, 0, 0));
        layer.InitStragg(proj, 1, *ListOfStraggs);
        calc.Reset();
        calc.ElectronicStoppingModel = 0;
        calc.NuclearStoppingModel = 0;
        calc.HighEStopping = false;
        calc.ElectronicStragglingModel = 1; // Bohr: constant in energy
    }
    void Start(TIonState& ion, double E, double x = 0)
    {
        ion.Reset();
        ion.Z = 2;
        ion.M = He;
        ion.x = x;
        ion.Straggling.E0 = E;
        ion.EInitial = E;
    }
    double S(double E) const { return layer.Element(1).Stopping(2, He, E, 0, 0, false); }

    TLayer layer;
    TCalc calc;
    double He = 4;
};

TEST_F(LayerTransportTest, ExitEnergyAgreesWithAnIndependentIntegration)
{
    // 2 MeV helium in silicon: some 40-60 eV per 10^15 atoms/cm^2
    ASSERT_GT(S(2000), 0.03);
    ASSERT_LT(S(2000), 0.08);
    // classical fourth-order Runge-Kutta with fixed small steps
    double E = 2000;
    const int n = 20000;
    const double h = 1000.0 / n;
    for (int i = 0; i < n; ++i) {
        const double k1 = -S(E), k2 = -S(E + h / 2 * k1), k3 = -S(E + h / 2 * k2), k4 = -S(E + h * k3);
        E += h / 6 * (k1 + 2 * k2 + 2 * k3 + k4);
    }
    double err2 = 0;
    const double dE = layer.EnergyLoss(2, He, 2000, calc, 1000, calc.dEout, true, err2);
    EXPECT_NEAR(2000 + dE, E, 0.01);

    // the same through MoveIon perpendicular to the surface, in either shape
    for (int shape : {0, 1}) {
        calc.StragglingShape = shape;
        TIonState ion;
        Start(ion, 2000);
        layer.MoveIon(ion, 1000, -1, calc.dEin, calc, true, false);
        EXPECT_EQ(ion.x, 1000);
        EXPECT_NEAR(shape == 0 ? ion.Straggling.E0 : ion.Straggling.Mean(), E, 0.01) << shape;
        EXPECT_GT(ion.Straggling.Variance(), 0);
    }
}

// 60 MeV helium lies above 50 MeV, where the generated tables of light ions
// used to end: 10 um of silicon must take the energy the Ziegler-Biersack
// formula gives, and Bethe's formula agrees at this speed.
TEST_F(LayerTransportTest, FastHeliumLosesTheEnergyTheFormulaGives)
{
    TZandMList proj;
    proj[0] = TZandM{2, He};
    ASSERT_TRUE(layer.InitStop(proj, 1, *ListOfStops, 1, 0));
    calc.ElectronicStoppingModel = 1;
    const double D = 10e-4 * 2.329 * 6.02214076e23 / 28.0855 / 1e15; // 10 um Si, 1e15 atoms/cm^2
    layer.D = layer.x1 = D;
    TStopData zb;
    zb.Z1 = 2;
    zb.M1 = He;
    zb.Z2 = 14;
    ASSERT_TRUE(zb.ReadCoeff_ZB());
    const auto formula = [&](double E) { return layer.Element(1).Stopping_ZB(zb, E); };
    double E = 60000;
    const int n = 1000;
    const double h = D / n;
    for (int i = 0; i < n; ++i) {
        const double k1 = -formula(E), k2 = -formula(E + h / 2 * k1), k3 = -formula(E + h / 2 * k2),
                     k4 = -formula(E + h * k3);
        E += h / 6 * (k1 + 2 * k2 + 2 * k3 + k4);
    }
    const double expected = 60000 - E;
    double err2 = 0;
    const double loss = -layer.EnergyLoss(2, He, 60000, calc, D, calc.dEout, true, err2);
    EXPECT_NEAR(loss, expected, 0.01 * expected);

    // Bethe: K z^2 Z2 / beta^2 [ln(2 m c^2 beta^2 gamma^2 / I) - beta^2], I = 173 eV.
    const double gamma = 1 + 60.0 / (He * 931.494), beta2 = 1 - 1 / (gamma * gamma);
    const double L = std::log(2 * 0.51099895e6 * beta2 * gamma * gamma / 173.0) - beta2;
    const double bethe = 0.307075 * 4 * 14 / beta2 * L / 6.02214076e23 * 1e15 * 1e3; // keV per 1e15 atoms/cm^2
    EXPECT_NEAR(loss, bethe * D, 0.03 * bethe * D);
}

TEST_F(LayerTransportTest, GaussianStragglingInTheLayer)
{
    calc.StragglingShape = 0;
    TIonState ion;
    Start(ion, 2000);
    layer.MoveIon(ion, 200, -1, calc.dEin, calc, true, false);
    EXPECT_EQ(ion.Straggling.slow, ion.Straggling.sup);
    // Bohr straggling is constant; with the stopping almost constant over the
    // step the variance is close to Omega^2 times the path
    const double omega2 = layer.Straggling(2, He, 2000, 1);
    EXPECT_NEAR(ion.Straggling.Variance(), omega2 * 200, 0.05 * omega2 * 200);

    // a step of 0 changes neither energy nor widths
    const TStraggling before = ion.Straggling;
    layer.MoveIon(ion, 0, -1, calc.dEin, calc, true, false);
    EXPECT_EQ(ion.Straggling.E0, before.E0);
    EXPECT_DOUBLE_EQ(ion.Straggling.slow, before.slow);
    EXPECT_DOUBLE_EQ(ion.Straggling.sup, before.sup);
    EXPECT_EQ(ion.x, 200);

    calc.StragglingShape = 1;
    const double mean = ion.Straggling.Mean();
    layer.MoveIon(ion, 0, -1, calc.dEin, calc, true, false);
    EXPECT_NEAR(ion.Straggling.Mean(), mean, 1e-9);
}

// Through a thick layer the stopping changes along the path and the variance
// follows dV/dx = W(E) - 2 S'(E) V (a particle ahead loses less where S grows
// towards lower energies); its solution V = S(E)^2 * integral of W/S^2 dx
// is integrated here independently, with the same element stopping and Chu
// straggling.
TEST_F(LayerTransportTest, VarianceFollowsTheStoppingAlongAThickLayer)
{
    TZandMList proj;
    proj[0] = TZandM{2, He};
    ASSERT_TRUE(layer.InitStragg(proj, 1, *ListOfStraggs));
    calc.ElectronicStragglingModel = 2;
    const TElement& si = layer.Element(1);
    const auto W = [&](double E) { return si.Straggling(2, He, E, 2); };
    const double x = 25000;
    double E = 2000, I = 0;
    const int n = 40000;
    const double h = x / n;
    auto f = [&](double e) { return W(e) / (S(e) * S(e)); };
    for (int i = 0; i < n; ++i) {
        // classical Runge-Kutta for E and the integral of W/S^2 together
        const double k1 = -S(E), j1 = f(E);
        const double k2 = -S(E + h / 2 * k1), j2 = f(E + h / 2 * k1);
        const double k3 = -S(E + h / 2 * k2), j3 = f(E + h / 2 * k2);
        const double k4 = -S(E + h * k3), j4 = f(E + h * k3);
        E += h / 6 * (k1 + 2 * k2 + 2 * k3 + k4);
        I += h / 6 * (j1 + 2 * j2 + 2 * j3 + j4);
    }
    const double expected = S(E) * S(E) * I;
    ASSERT_LT(E, 1000); // the stopping has changed a lot on the way
    for (int shape : {0, 1}) {
        calc.StragglingShape = shape;
        TIonState ion;
        Start(ion, 2000);
        layer.MoveIon(ion, x, -1, calc.dEin, calc, true, false);
        EXPECT_NEAR(ion.Straggling.Mean(), E, 0.01) << shape;
        EXPECT_NEAR(ion.Straggling.Variance(), expected, 0.005 * expected) << shape;
    }
}

TEST_F(LayerTransportTest, AsymmetricStragglingHasALowEnergyTail)
{
    calc.StragglingShape = 1;
    TIonState ion;
    Start(ion, 2000);
    layer.MoveIon(ion, 500, -1, calc.dEin, calc, true, false);
    EXPECT_GT(ion.Straggling.slow, ion.Straggling.sup);
    EXPECT_LT(ion.Straggling.Moment3(1), 0);
}

TEST_F(LayerTransportTest, MultipleScatteringSpreadsTheEnergy)
{
    calc.StragglingShape = 1;
    TIonState plain, ms;
    Start(plain, 2000);
    Start(ms, 2000);
    layer.MoveIon(plain, 400, -0.5, calc.dEin, calc, true, false);
    calc.MultipleScattering = true;
    layer.MoveIon(ms, 400, -0.5, calc.dEin, calc, true, false);
    // the main distribution is the same; the angular spread adds its own parts
    EXPECT_EQ(ms.Straggling.E0, plain.Straggling.E0);
    EXPECT_EQ(ms.Straggling.slow, plain.Straggling.slow);
    EXPECT_GT(ms.MSStraggling.AngleMS, 0);
    EXPECT_GT(ms.MSStraggling.EPara.Variance(), 0);
    EXPECT_GT(ms.MSStraggling.EPerp.Variance(), 0);
    EXPECT_GT(ms.EVariance(), plain.EVariance());
    EXPECT_EQ(plain.MSStraggling.AngleMS, 0);
}

TEST_F(LayerTransportTest, StoppedParticles)
{
    for (int shape : {0, 1}) {
        calc.StragglingShape = shape;
        calc.MultipleScattering = true;
        TIonState ion;
        Start(ion, 300);
        ion.MSStraggling.AngleMS = 0.01;
        ion.x = 10;
        layer.MoveIon(ion, 20000, -1, calc.dEin, calc, true, false);
        EXPECT_EQ(ion.Straggling.E0, 0) << shape;
        EXPECT_EQ(ion.Straggling.slow, 0);
        EXPECT_EQ(ion.Straggling.sup, 0);
        EXPECT_EQ(ion.MSStraggling.AngleMS, 0);
        EXPECT_EQ(ion.x, 20010); // the depth still moves
    }
}

// Near the end of the range the split normal of light ions is skewed so far
// that its mode lies below the cut-off while most particles still move: such
// a particle goes on, with its mean energy slowed down as a particle of that
// energy is. A distribution whose mean is below the cut-off stops even when
// its mode is above it.
TEST_F(LayerTransportTest, TheMeanEnergyDecidesWhetherASkewedParticleStops)
{
    calc.StragglingShape = 1;
    calc.EMin = 10;
    struct Case {
        double mode, slow, sup;
        bool moves;
    } cases[] = {
        {4, 3, 80, true},    // mean 65 keV
        {-6, 20, 90, true},  // mean 82 keV, mode below zero
        {12, 10, 0, false},  // mean 4 keV
        {30, 40, 10, false}, // mean 6 keV
    };
    const double path = 200; // some 6 keV at 65 keV
    for (const Case& c : cases) {
        for (bool outward : {false, true}) {
            SCOPED_TRACE(std::to_string(c.mode) + (outward ? " outward" : " inward"));
            TIonState ion;
            Start(ion, c.mode, outward ? path : 0);
            ion.Straggling.slow = c.slow;
            ion.Straggling.sup = c.sup;
            const double mean = ion.Straggling.Mean();
            if (outward)
                layer.EnergyAtSurface(ion, calc.dEout, 1, calc, false);
            else
                layer.MoveIon(ion, path, -1, calc.dEin, calc, true, false);
            if (!c.moves) {
                EXPECT_EQ(ion.Straggling.Mean(), 0);
                continue;
            }
            // classical fourth-order Runge-Kutta with fixed small steps from the mean
            double E = mean;
            const int n = 2000;
            const double h = path / n;
            for (int i = 0; i < n; ++i) {
                const double k1 = -S(E), k2 = -S(E + h / 2 * k1), k3 = -S(E + h / 2 * k2), k4 = -S(E + h * k3);
                E += h / 6 * (k1 + 2 * k2 + 2 * k3 + k4);
            }
            ASSERT_GT(E, calc.EMin);
            ASSERT_LT(E, mean - 3);
            EXPECT_NEAR(ion.Straggling.Mean(), E, 0.01);
            EXPECT_GE(ion.Straggling.Variance(), (c.slow * c.slow + c.sup * c.sup) / 4);
        }
    }
}

TEST_F(LayerTransportTest, EnergyAtSurface)
{
    TIonState ion;
    // already at the upper boundary, moving out: nothing happens
    Start(ion, 1500, 0);
    layer.EnergyAtSurface(ion, calc.dEout, 0.8, calc, false);
    EXPECT_EQ(ion.Straggling.E0, 1500);
    EXPECT_EQ(ion.x, 0);

    // from inside, outward: the path is the depth over the cosine
    Start(ion, 1500, 400);
    TIonState ref;
    Start(ref, 1500, 400);
    layer.EnergyAtSurface(ion, calc.dEout, 0.5, calc, true);
    layer.MoveIon(ref, 400, 0.5, calc.dEout, calc, calc.AutoStepWidthOut, true);
    EXPECT_EQ(ion.x, 0);
    EXPECT_EQ(ion.Straggling.E0, ref.Straggling.E0);
    double err2 = 0;
    EXPECT_NEAR(ion.Straggling.E0, 1500 + layer.EnergyLoss(2, He, 1500, calc, 800, 200, true, err2), 1e-9);

    // Z = 0 only moves
    Start(ion, 1500, 400);
    ion.Z = 0;
    layer.EnergyAtSurface(ion, calc.dEout, -0.5, calc, false);
    EXPECT_EQ(ion.x, 1000);
    EXPECT_EQ(ion.Straggling.E0, 1500);

    // parallel to the surface: stopped, also with a cut-off of 0
    calc.EMin = 0;
    Start(ion, 1500, 400);
    layer.EnergyAtSurface(ion, calc.dEout, 0, calc, false);
    EXPECT_EQ(ion.Straggling.E0, 0);

    // into an infinitely thick layer: stopped
    TLayer thick;
    thick.SetEqual(layer);
    thick.D = std::numeric_limits<double>::infinity();
    thick.x1 = thick.D;
    Start(ion, 1500, 0);
    thick.EnergyAtSurface(ion, calc.dEout, -1, calc, false);
    EXPECT_EQ(ion.Straggling.E0, 0);
}

TEST_F(LayerTransportTest, PorosityWidensTheDistribution)
{
    calc.StragglingShape = 1;
    layer.Porosity.HasPorosity = true;
    layer.Porosity.Set_D(50);
    layer.Porosity.Set_cV(0.1);
    TIonState ion;
    Start(ion, 2000);
    layer.MoveIon(ion, 500, -1, calc.dEin, calc, true, false);
    EXPECT_GT(ion.PorosityStraggling.Variance(), 0);
    EXPECT_NEAR(ion.PorosityStraggling.Mean(), 0, 1e-9);

    // without stopping the porosity propagation returns at once
    TLayer empty;
    empty.D = 100;
    empty.Porosity.HasPorosity = true;
    empty.Porosity.Set_D(50);
    empty.Porosity.Set_cV(0.1);
    TPorosityStraggling p;
    empty.PropagatePorosityStraggling_asymGaussian(2, He, 1000, p, 100, calc);
    EXPECT_EQ(p.Variance(), 0);
}

// A user table that starts at 50 keV gives no stopping below. With the cut-off
// below the table and no energy-loss straggling, a particle that has come to
// rest there keeps its energy for any further path, and a long path must not be
// walked in steps of a keV's worth of the stopping it no longer has (were it
// walked so, the 1e9 path would not finish within the suite's timeout).
TEST_F(LayerTransportTest, BelowTheStoppingTableTheRestOfThePathIsOneStep)
{
    Path->StopDataPath = path("Stop") + "/";
    testsupport::writeFile(Path->StopDataPath + "STOP_2_4_14.DAT", "50 0.05\n100 0.06\n500 0.09\n");
    ListOfStops->Reset();
    TZandMList proj;
    proj[0] = TZandM{2, He};
    ASSERT_TRUE(layer.InitStop(proj, 1, *ListOfStops, 3, 0));
    calc.ElectronicStoppingModel = 3;
    calc.ElectronicStragglingModel = 0;
    calc.EMin = 1;
    layer.Porosity.HasPorosity = true;
    layer.Porosity.Set_D(50);
    layer.Porosity.Set_cV(0.1);
    layer.D = layer.x1 = 1e12;

    for (int shape : {0, 1}) {
        SCOPED_TRACE(shape);
        calc.StragglingShape = shape;
        TIonState shorter, longer;
        Start(shorter, 60);
        Start(longer, 60);
        layer.MoveIon(shorter, 1e4, -1, calc.dEin, calc, true, false);
        layer.MoveIon(longer, 1e9, -1, calc.dEin, calc, true, false);

        EXPECT_GT(longer.Straggling.Mean(), calc.EMin);
        EXPECT_LE(longer.Straggling.Mean(), 50);
        EXPECT_EQ(longer.Straggling.Mean(), shorter.Straggling.Mean());
        EXPECT_EQ(longer.Straggling.Variance(), 0);
        EXPECT_TRUE(std::isfinite(longer.PorosityStraggling.Variance()));
    }
}

TEST_F(LayerTransportTest, ThirdMomentOfStraggling)
{
    EXPECT_EQ(layer.Straggling3Moment(2, He, 1000, 0, 10), 0);
    const double s = layer.Straggling(2, He, 1000, 2) * 10; // Chu
    const double B = std::sqrt(layer.Straggling(2, He, 1000, 1) * 10);
    const double expected = (-2 * 1000 / B) * 0.00054857990943 / He * std::pow(s, 1.5);
    EXPECT_DOUBLE_EQ(layer.Straggling3Moment(2, He, 1000, 3, 10), expected);
}

// One split-normal step with each straggling model adds the model's variance
// and the third moment of the model's own rule (Chu's straggling for Yang's)
// to the distribution carried by the three energies.
TEST_F(LayerTransportTest, SplitNormalStepAddsEachModelsMoments)
{
    // Yang's and Chu's straggling must differ here, or a swap would go unseen
    ASSERT_NE(layer.Straggling(2, He, 1500, 3), layer.Straggling(2, He, 1500, 2));
    ASSERT_NE(layer.Straggling(2, He, 1500, 2), layer.Straggling(2, He, 1500, 1));
    const auto S = [&](double E) { return this->S(E); };
    const double dy = 40;
    for (int model : {0, 1, 2, 3}) {
        SCOPED_TRACE(model);
        calc.ElectronicStragglingModel = model;
        TIonState ion;
        Start(ion, 1500);
        ion.Straggling.slow = 6;
        ion.Straggling.sup = 4;
        layer.PropagateStraggling_asymGaussian_Single(ion, dy, calc);

        double err = 0;
        const double mode = 1500 + Transport::RKSingle(S, 1500, dy, err);
        const double lower = 1494 + Transport::RKSingle(S, 1494, dy, err);
        const double upper = 1504 + Transport::RKSingle(S, 1504, dy, err);
        TStraggling moved;
        moved.E0 = mode;
        moved.slow = mode - lower;
        moved.sup = upper - mode;
        const double Em = (1500 + mode) / 2;
        const double V = moved.Variance() + layer.Straggling(2, He, Em, model) * dy;
        const double M3 = moved.Moment3(1) + layer.Straggling3Moment(2, He, Em, model, dy);
        TStraggling expected;
        expected.SetMoments(moved.Mean(), V, M3);

        EXPECT_NEAR(ion.Straggling.E0, expected.E0, 1e-9);
        EXPECT_NEAR(ion.Straggling.slow, expected.slow, 1e-9);
        EXPECT_NEAR(ion.Straggling.sup, expected.sup, 1e-9);
        EXPECT_NEAR(ion.Straggling.Moment3(1), M3, 1e-9 * std::abs(M3) + 1e-12);
    }
}

// Chu's straggling of a layer of several elements is the sum of the elements'
// Chu straggling weighted with their amounts, at every energy of the
// correction tables, inside every interval and beyond both ends. A Gaussian
// step with Chu's model and the same step with Bohr's share their path, so the
// ratio of the two added variances is the ratio of the two straggling values.
TEST_F(LayerTransportTest, ChuStragglingOfAMixtureIsTheElementsWeightedSum)
{
    TLayer mix;
    TElement si, au;
    si.GetAtomData("Si", true);
    si.c = 0.3;
    au.GetAtomData("Au", true);
    au.c = 0.7;
    mix.AddElement(&si);
    mix.AddElement(&au);
    mix.D = 1000;
    mix.x1 = 1000;
    TZandMList proj;
    proj[0] = TZandM{2, He};
    ASSERT_TRUE(mix.InitStop(proj, 1, *ListOfStops, 0, 0));
    mix.InitStragg(proj, 1, *ListOfStraggs);
    const TElement& e1 = mix.Element(1);
    const TElement& e2 = mix.Element(2);
    ASSERT_NE(e1.Factor_Chu(300), e2.Factor_Chu(300)); // the weights must matter
    const double bohr = 0.3 * e1.Straggling_Bohr(2) + 0.7 * e2.Straggling_Bohr(2);

    // Energies per mass of the correction tables (keV/amu), falling.
    const double table[14] = {10000, 5000, 3000, 2000, 1500, 1000, 700, 500, 300, 200, 100, 50, 25, 10};
    std::vector<double> perMass = {5, 12000};
    for (int k = 0; k < 14; ++k) {
        perMass.push_back(table[k]);
        if (k < 13)
            for (double t : {1.0 / 3, 2.0 / 3})
                perMass.push_back(table[k] + t * (table[k + 1] - table[k]));
    }
    int checked = 0;
    for (double e : perMass) {
        SCOPED_TRACE(e);
        // A step of 1 keV centred on the energy.
        const double Em = e * He;
        TCalc k;
        k.SetEqual(calc);
        double err = 0;
        k.ElectronicStragglingModel = 1;
        const double vBohr = mix.PropagateStraggling_Gaussian_Single(2, He, Em + 0.5, 0, Em - 0.5, k, err);
        k.ElectronicStragglingModel = 2;
        const double vChu = mix.PropagateStraggling_Gaussian_Single(2, He, Em + 0.5, 0, Em - 0.5, k, err);
        if (vBohr == 0)
            continue; // no stopping there: the step adds nothing
        const double chu =
            0.3 * e1.Straggling_Bohr(2) * e1.Factor_Chu(e) + 0.7 * e2.Straggling_Bohr(2) * e2.Factor_Chu(e);
        EXPECT_NEAR(vChu / vBohr, chu / bohr, 1e-12);
        ++checked;
    }
    EXPECT_GE(checked, static_cast<int>(perMass.size()) - 2);
}

TEST_F(LayerTransportTest, MultipleScatteringOfOneElement)
{
    TIonState ion;
    Start(ion, 2000);
    layer.MultipleScattering(ion, 300);
    const TElement& si = layer.Element(1);
    const double expected = si.PhiRedToPhi(2, 2000, MSData->DeltaPhi(si.DToTau(2, 300)));
    EXPECT_NEAR(ion.MSStraggling.AngleMS, expected, 1e-6 * expected);
    EXPECT_GT(ion.MSStraggling.AngleMS, 0);
    EXPECT_NEAR(ion.MSStraggling.Mu_eff, si.Mu(2, 2000), 1e-12);
}

// Values that are not numbers, or infinite, must not keep a walk along a path
// from ending (the readers refuse them; this is the transport on its own).
// Every combination below returns; a hang is caught by the test's timeout.
TEST_F(LayerTransportTest, NonFiniteValuesEndEveryWalk)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::function<void(TIonState&, TLayer&, TCalc&, double&)> set; // the last one is the path
    };
    const Case cases[] = {
        {"energy NaN", [&](TIonState& i, TLayer&, TCalc&, double&) { i.Straggling.E0 = nan; }},
        {"energy +Inf", [&](TIonState& i, TLayer&, TCalc&, double&) { i.Straggling.E0 = inf; }},
        {"energy spread NaN", [&](TIonState& i, TLayer&, TCalc&, double&) { i.Straggling.slow = nan; }},
        {"energy spread +Inf", [&](TIonState& i, TLayer&, TCalc&, double&) { i.Straggling.sup = inf; }},
        {"concentration NaN", [&](TIonState&, TLayer& l, TCalc&, double&) { l.Element(1).c = nan; }},
        {"concentration +Inf", [&](TIonState&, TLayer& l, TCalc&, double&) { l.Element(1).c = inf; }},
        {"stopping factor NaN", [&](TIonState&, TLayer& l, TCalc&, double&) { l.StopFactor.SetFactor(2, nan); }},
        {"path NaN", [&](TIonState&, TLayer&, TCalc&, double& p) { p = nan; }},
        {"path +Inf", [&](TIonState&, TLayer&, TCalc&, double& p) { p = inf; }},
        {"cut-off NaN", [&](TIonState&, TLayer&, TCalc& c, double&) { c.EMin = nan; }},
        {"step NaN", [&](TIonState&, TLayer&, TCalc& c, double&) { c.dEin = nan; }},
        {"straggling accuracy NaN", [&](TIonState&, TLayer&, TCalc& c, double&) { c.AccuracyStragg = nan; }},
        {"energy-loss accuracy NaN", [&](TIonState&, TLayer&, TCalc& c, double&) { c.AccuracyRK = nan; }},
    };
    for (const Case& c : cases) {
        for (int shape : {0, 1}) {
            for (bool automatic : {true, false}) {
                for (bool ms : {false, true}) {
                    SCOPED_TRACE(std::string(c.name) + " shape " + std::to_string(shape) +
                                 (automatic ? " automatic" : " fixed") + (ms ? " with" : " without") +
                                 " multiple scattering");
                    TLayer l;
                    l.SetEqual(layer);
                    l.Porosity.HasPorosity = true;
                    l.Porosity.Set_D(50);
                    l.Porosity.Set_cV(0.1);
                    TCalc k;
                    k.SetEqual(calc);
                    k.StragglingShape = shape;
                    k.MultipleScattering = ms;
                    TIonState ion;
                    Start(ion, 2000);
                    ion.Straggling.slow = ion.Straggling.sup = 5;
                    double p = 500;
                    c.set(ion, l, k, p);
                    l.MoveIon(ion, p, -1, k.dEin, k, automatic, false);
                    l.PropagateStraggling_asymGaussian(ion, p, k);
                    l.PropagateStraggling_Gaussian(ion, 2000, 1000, k, automatic, k.dEin);
                    TPorosityStraggling por;
                    l.PropagatePorosityStraggling_asymGaussian(2, He, ion.Straggling.E0, por, p, k);
                    l.EnergyAtSurface(ion, k.dEout, -1, k, false);
                }
            }
        }
    }
}

} // namespace
