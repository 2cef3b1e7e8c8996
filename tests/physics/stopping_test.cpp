// Element stopping, straggling and multiple scattering against independent
// values: published tables (NIST PSTAR/ASTAR), values computed from the same
// coefficients by an independent script, and closed formulas.

#include "physicsfixture.h"

#include "physics/stopgen.h"

#include <cmath>

namespace {

// Binds a fresh element of the atom data to the stopping set of one projectile.
void Bind(TElement& el, const char* symbol, int Z1, double M1, int model, int nuclear)
{
    el.GetAtomData(symbol, true);
    el.InitData();
    TZandMList proj{};
    proj[0].Z = Z1;
    proj[0].M = M1;
    ASSERT_TRUE(el.InitStop(proj, 1, *ListOfStops, model, nuclear)) << symbol << " Z1=" << Z1;
}

double MassH() { return ListOfElements->IsotopeM(1, 1); }
double HeliumMass() { return ListOfElements->IsotopeM(2, 4); }

} // namespace

using ElementStopping = PhysicsDataTest;

// Electronic stopping in eV/(1e15 atoms/cm2): within 1 % of the values computed
// from the shipped coefficients, within 5 % of NIST.
TEST_F(ElementStopping, LightIonsAgreeWithReferenceValuesUnderEachModel)
{
    struct Case {
        const char* target;
        int Z1;
        double E;
        int model;
        double expected; // from the coefficients
        double nist;     // 0 when not compared
    };
    const Case cases[] = {
        {"Si", 1, 1000, 0, 8.296, 8.175}, {"Si", 1, 1000, 1, 8.306, 8.175}, {"Si", 1, 100, 0, 24.19, 23.52},
        {"Si", 1, 100, 1, 26.30, 0},      {"Si", 2, 2000, 0, 47.87, 47.71}, {"Si", 2, 2000, 1, 48.63, 47.71},
        {"Si", 2, 1000, 0, 63.21, 0},     {"Si", 2, 1000, 1, 62.70, 0},     {"Au", 1, 1000, 0, 21.04, 20.58},
        {"Au", 1, 1000, 1, 20.96, 20.58}, {"Au", 2, 2000, 0, 108.7, 113.4}, {"Au", 2, 2000, 1, 110.0, 113.4},
        {"C", 2, 2000, 0, 27.04, 27.36},  {"C", 2, 2000, 1, 27.71, 27.36},  {"C", 1, 1000, 0, 4.608, 4.509},
        {"C", 1, 1000, 1, 4.575, 4.509},
    };
    for (const Case& k : cases) {
        TElement el;
        const double m1 = k.Z1 == 1 ? MassH() : HeliumMass();
        Bind(el, k.target, k.Z1, m1, k.model, 0);
        const double s = 1000.0 * el.Stopping(k.Z1, m1, k.E, k.model, 0, false);
        EXPECT_NEAR(s, k.expected, 0.01 * k.expected)
            << k.target << " Z1=" << k.Z1 << " E=" << k.E << " model " << k.model;
        if (k.nist > 0) {
            EXPECT_NEAR(s, k.nist, 0.05 * k.nist) << k.target << " Z1=" << k.Z1 << " model " << k.model;
        }
    }
}

// The hydrogen formulas join at 10 keV/amu; above 1000 keV/amu the high-energy
// form follows Bethe's formula.
TEST_F(ElementStopping, AndersenZieglerHydrogenRanges)
{
    TElement si;
    si.GetAtomData("Si", true);
    TStopData set;
    set.Z1 = 1;
    set.M1 = MassH();
    set.Z2 = 14;
    ASSERT_TRUE(set.ReadData(0, 0));
    const double at10 = si.Stopping_H_AZ(set, 10.0, false);
    EXPECT_DOUBLE_EQ(at10, 0.001 * set.A_AZ[1] * std::sqrt(10.0));
    EXPECT_NEAR(si.Stopping_H_AZ(set, 10.0 + 1e-9, false), at10, 1e-3 * at10);

    // Bethe: S = K Z2/A / beta^2 (ln(2 m c^2 beta^2 gamma^2 / I) - beta^2), I(Si) = 173 eV;
    // within 3 % where shell corrections are small and the fit's velocity
    // (taken without relativity) is still close.
    for (double e : {5000.0, 10000.0}) {
        const double gamma = 1.0 + e / 1000.0 / 938.272;
        const double b2 = 1.0 - 1.0 / (gamma * gamma);
        const double mevcm2g =
            0.307075 * 14.0 / 28.0855 / b2 * (std::log(2 * 0.51099895e6 * b2 * gamma * gamma / 173.0) - b2);
        const double bethe = mevcm2g * 28.0855 / 6.02214076e23 * 1e18; // keV per 1e15 atoms/cm2
        EXPECT_NEAR(si.Stopping_H_AZ(set, e, true), bethe, 0.03 * bethe) << e;
    }
    EXPECT_EQ(si.Stopping_H_AZ(set, 0.0, true), 0.0);
}

TEST_F(ElementStopping, HeavyIonsUnderZieglerBiersack)
{
    struct Case {
        int Z1;
        double M1, E, expected;
    };
    // 7Li 2 MeV, 12C 5 MeV, 127I 50 MeV in silicon.
    const Case cases[] = {{3, 7.016004, 2000, 104.4}, {6, 12.0, 5000, 246.8}, {53, 126.904473, 50000, 1642}};
    for (const Case& k : cases) {
        TElement el;
        Bind(el, "Si", k.Z1, k.M1, 1, 0);
        const double s = 1000.0 * el.Stopping(k.Z1, k.M1, k.E, 1, 0, false);
        EXPECT_NEAR(s, k.expected, 0.01 * k.expected) << "Z1=" << k.Z1;
    }
}

// Heavy ions under Andersen-Ziegler: hydrogen stopping at the same velocity
// times the square of the effective charge (Brandt-Kitagawa, with the target's
// Fermi velocity of all its electrons and the screening-length factors of
// LCORRHI.DAT); values computed from the shipped coefficients by an
// independent script.
TEST_F(ElementStopping, HeavyIonsUnderAndersenZiegler)
{
    struct Case {
        int Z1;
        double M1, E, expected;
    };
    const Case cases[] = {{3, 7.016004, 2000, 91.503}, {6, 12.0, 5000, 233.38}, {53, 126.904473, 50000, 1447.64}};
    for (const Case& k : cases) {
        TElement el;
        Bind(el, "Si", k.Z1, k.M1, 0, 0);
        const double s = 1000.0 * el.Stopping(k.Z1, k.M1, k.E, 0, 0, false);
        EXPECT_NEAR(s, k.expected, 1e-4 * k.expected) << "Z1=" << k.Z1;
    }
}

TEST_F(ElementStopping, KKKModelUsesItsOwnTablesForLightIonsInCarbonAndSilicon)
{
    const double m1 = MassH();
    TElement si;
    Bind(si, "Si", 1, m1, 2, 0);
    EXPECT_TRUE(StopFileExists(Kkkns::KKKNSStoppingFileName(1, m1, 14)));
    // 1 MeV protons in Si: NIST 8.175 eV/(1e15 atoms/cm2).
    EXPECT_NEAR(1000.0 * si.Stopping(1, m1, 1000, 2, 0, false), 8.175, 0.05 * 8.175);
    // Protons in aluminium fall back to the Ziegler-Biersack table.
    TElement al;
    Bind(al, "Al", 1, m1, 2, 0);
    EXPECT_TRUE(StopFileExists(Zb::ZBStoppingFileName(1, m1, 13)));
    EXPECT_FALSE(StopFileExists(Kkkns::KKKNSStoppingFileName(1, m1, 13)));
    EXPECT_GT(al.Stopping(1, m1, 1000, 2, 0, false), 0.0);
}

// At low velocity the Ziegler-Biersack electronic stopping follows power laws
// of the energy.
TEST_F(ElementStopping, ZieglerBiersackLowVelocityLaws)
{
    TElement el;
    el.GetAtomData("Si", true);
    struct Case {
        int Z1, Z2;
        double exponent; // S proportional to E^exponent
        double e1, e2;   // energies per mass (keV/amu)
    };
    const Case cases[] = {
        {1, 6, 0.35, 2.0, 8.0},   // protons in carbon below 10 keV/amu
        {1, 14, 0.45, 2.0, 8.0},  // protons in silicon below 10 keV/amu
        {3, 79, 0.55, 0.5, 2.0},  // lithium at low velocity
        {3, 14, 0.375, 0.5, 2.0}, // light ions (Z1 < 18) in silicon or germanium
        {3, 32, 0.375, 0.5, 2.0}, {8, 79, 0.47, 0.5, 1.5},  // oxygen in gold at low velocity
        {8, 14, 0.375, 0.5, 1.5}, // light ions in silicon
    };
    for (const Case& k : cases) {
        TStopData set;
        set.Z1 = k.Z1;
        set.Z2 = k.Z2;
        set.M1 = 1.0;
        ASSERT_TRUE(set.ReadCoeff_ZB());
        el.GetAtomData(k.Z2, true);
        double s1, s2;
        if (k.Z1 == 1) {
            s1 = el.Stopping_H_ZB(set, k.e1);
            s2 = el.Stopping_H_ZB(set, k.e2);
        } else {
            s1 = el.Stopping_HI_ZB(set, k.e1);
            s2 = el.Stopping_HI_ZB(set, k.e2);
        }
        ASSERT_GT(s1, 0.0);
        // Heavy ions: the small charge-state term exp(-(7.6 - ln E)^2) is < 1e-10 here.
        EXPECT_NEAR(s2 / s1, std::pow(k.e2 / k.e1, k.exponent), 1e-6) << "Z1=" << k.Z1 << " Z2=" << k.Z2;
    }
}

TEST_F(ElementStopping, UniversalNuclearStopping)
{
    EXPECT_NEAR(UniversalReducedNuclearStopping(1.0), 0.314278, 2e-6);
    // High-energy branch: ln(eps)/(2 eps).
    EXPECT_NEAR(UniversalReducedNuclearStopping(100.0), std::log(100.0) / 200.0, 1e-15);
    // The two branches differ by 5e-4 at 30: the junction is bridged without a
    // step and without a kink at 27, 30 and 33.
    for (double e : {27.0, 30.0, 33.0}) {
        const double sn = UniversalReducedNuclearStopping(e);
        EXPECT_NEAR(UniversalReducedNuclearStopping(e - 1e-9), sn, 1e-11) << e;
        EXPECT_NEAR(UniversalReducedNuclearStopping(e + 1e-9), sn, 1e-11) << e;
        const double h = 1e-4;
        const double left = (sn - UniversalReducedNuclearStopping(e - h)) / h;
        const double right = (UniversalReducedNuclearStopping(e + h) - sn) / h;
        EXPECT_NEAR(left, right, 1e-7) << e;
    }
    // 10 keV helium in gold: 2.358e-3 keV/(1e15 atoms/cm2).
    TElement au;
    au.GetAtomData("Au", true);
    EXPECT_NEAR(au.Stopping_Nuclear(10.0, 2, HeliumMass()), 2.358e-3, 0.001 * 2.358e-3);
}

TEST_F(ElementStopping, AndersenZieglerAddsNuclearStoppingAndNeutronsGetNone)
{
    const double m1 = MassH();
    TElement el;
    Bind(el, "Au", 1, m1, 0, 1);
    const double e = 50.0;
    EXPECT_NEAR(el.Stopping(1, m1, e, 0, 1, false), el.Stopping(1, m1, e, 0, 0, false) + el.Stopping_Nuclear(e, 1, m1),
                1e-12);
    EXPECT_GT(el.Stopping_Nuclear(e, 1, m1), 0.0);
    EXPECT_EQ(el.Stopping(1, m1, 0.0, 0, 1, false), 0.0);

    TElement n;
    Bind(n, "Si", 0, 1.0086649, 0, 1);
    EXPECT_EQ(n.Stopping(0, 1.0086649, 1000, 0, 1, false), 0.0);
}

TEST_F(ElementStopping, EffectiveChargeOfHelium)
{
    TElement el;
    el.GetAtomData("Si", true);
    EXPECT_EQ(el.QeffHe(2e4), 1.0);
    EXPECT_EQ(el.QeffHe(0.05), 0.0);
    // Table knots.
    EXPECT_NEAR(el.QeffHe(std::pow(10.0, 2.42357351973274)), 0.93893556754444, 1e-12);
    EXPECT_NEAR(el.QeffHe(1.0 / std::pow(10.0, 0.000464943884998182)), 0.497091540865463, 1e-12);
}

TEST_F(ElementStopping, StragglingModels)
{
    TElement si;
    const double m1 = HeliumMass();
    si.GetAtomData("Si", true);
    si.InitData();
    TZandMList proj{};
    proj[0].Z = 2;
    proj[0].M = m1;
    ASSERT_TRUE(si.InitStragg(proj, 1, *ListOfStraggs));
    // Bohr: 4 pi e^4 Z1^2 Z2 = 2.605e-4 Z1^2 Z2 keV2 per 1e15 atoms/cm2.
    EXPECT_NEAR(si.Straggling(2, m1, 2000, 1), 0.014588, 1e-6);
    EXPECT_EQ(si.Straggling(2, m1, 2000, 0), 0.0);
    EXPECT_EQ(si.Straggling(2, m1, 2000, 7), 0.0);
    // Chu's correction tends to 1 at high energy and reduces straggling at low energy.
    EXPECT_NEAR(si.Straggling(2, m1, 4.0e5, 2) / si.Straggling_Bohr(2), 1.0, 0.03);
    EXPECT_LT(si.Straggling(2, m1, 100, 2), 0.5 * si.Straggling_Bohr(2));
    // Outside its table the factor stays at the end values.
    const TStraggData& d = *si.StraggData;
    EXPECT_EQ(si.Factor_Chu(1e7), d.ChuFactor[1]);
    EXPECT_EQ(si.Factor_Chu(1.0), d.ChuFactor[14]);
    // Yang: the Chu part tends to 1 at high energy, the result to Bohr.
    EXPECT_NEAR(StraggDataYang->Straggling_Chu(14, 1e6), 1.0, 0.01);
    EXPECT_NEAR(si.Straggling(2, m1, 4.0e5, 3) / si.Straggling_Bohr(2), 1.0, 0.03);
    EXPECT_EQ(si.Straggling_Yang(2, m1, 1e-7), 0.0);
    // Mid-range values of helium in silicon, from the shipped CHU_CORR.DAT and
    // YANG_COEFF.DAT by an independent script (Yang: Bohr times
    // (gamma_He^2 H + Delta), gamma_He from the helium effective-charge table).
    struct Mid {
        double E;
        int model;
        double expected;
    };
    const Mid mids[] = {{500, 2, 0.0063109}, {2000, 2, 0.0103099}, {500, 3, 0.0087377}, {2000, 3, 0.0128944}};
    for (const Mid& k : mids)
        EXPECT_NEAR(si.Straggling(2, m1, k.E, k.model), k.expected, 1e-5 * k.expected) << k.E << " " << k.model;
    EXPECT_EQ(StraggDataYang->Straggling_Chu(14, 1e-7), 0.0);
    EXPECT_EQ(StraggDataYang->Straggling_Chu(1, 500), 1.0); // no coefficients for hydrogen
}

// Chu's factor of silicon is the straight line between the shipped table's
// values (CHU_CORR.DAT, Z = 14, typed in here) in every interval: at each
// tabulated energy and a third and two thirds of the way to the next.
TEST_F(ElementStopping, ChuFactorInEveryInterval)
{
    TElement si;
    si.GetAtomData("Si", true);
    si.InitData();
    TZandMList proj{};
    proj[0].Z = 2;
    proj[0].M = HeliumMass();
    ASSERT_TRUE(si.InitStragg(proj, 1, *ListOfStraggs));
    const double E[14] = {10000, 5000, 3000, 2000, 1500, 1000, 700, 500, 300, 200, 100, 50, 25, 10};
    const double F[14] = {0.98940, 0.96296, 0.93157, 0.89735, 0.86735, 0.81646, 0.76341,
                          0.70689, 0.61195, 0.53248, 0.39946, 0.28346, 0.19262, 0.11055};
    for (int k = 0; k < 14; ++k) {
        SCOPED_TRACE(E[k]);
        EXPECT_NEAR(si.Factor_Chu(E[k]), F[k], 1e-12);
        if (k == 13)
            break;
        for (double t : {1.0 / 3, 2.0 / 3}) {
            const double e = E[k] + t * (E[k + 1] - E[k]);
            EXPECT_NEAR(si.Factor_Chu(e), F[k] + t * (F[k + 1] - F[k]), 1e-12) << t;
        }
    }
}

TEST_F(ElementStopping, MultipleScatteringModel)
{
    const TMSData& ms = *MSData;
    EXPECT_NEAR(ms.DeltaPhi(1.0), 0.740424, 1e-6);
    for (double tau = 1e-3; tau <= 1e3; tau *= 3.7)
        EXPECT_NEAR(ms.Tau(ms.DeltaPhi(tau)) / tau, 1.0, 1e-4) << tau;
    EXPECT_NE(ms.Nu(2000.0), 1.745);
    EXPECT_EQ(ms.Nu(2000.0001), 1.745);
    EXPECT_EQ(ms.Tau(1e-9), 0.0);
    // Widths of independent contributions add in the nu-norm.
    EXPECT_NEAR(ms.AddPhi(3.0, 4.0, 2.0), 5.0, 1e-12);
    // The scaling factor is the nu-power mean of a width growing linearly from a
    // to a + b: (1/|b| integral of |x|^nu dx)^(1/nu), also when the ramp passes 0.
    struct Ramp {
        double a, b, nu;
    };
    const Ramp ramps[] = {{1.0, 2.0, 1.2}, {2.0, -1.0, 0.7}, {1.0, -3.0, 1.5}, {0.5, 1e-7, 1.0}, {0.0, 2.0, 1.745}};
    for (const Ramp& r : ramps) {
        const int n = 200000;
        double sum = 0;
        for (int i = 0; i < n; ++i)
            sum += std::pow(std::fabs(r.a + r.b * (i + 0.5) / n), r.nu);
        const double mean = std::pow(sum / n, 1.0 / r.nu);
        EXPECT_NEAR(ms.ScalingFactor(r.a, r.b, r.nu), mean, 1e-6 * (1 + mean)) << r.a << " " << r.b;
    }
    EXPECT_NEAR(ms.DeltaEpsilon(0.3, 5.0), ms.ScalingFactor(0.0, 0.3, ms.Nu(5.0)), 1e-15);

    // Reduced units: a thickness converts to tau and back.
    TElement au;
    au.GetAtomData("Au", true);
    EXPECT_NEAR(au.TauToD(2, au.DToTau(2, 1234.0)), 1234.0, 1e-9);
    EXPECT_NEAR(au.PhiRedToPhi(2, 2000, au.PhiToPhiRed(2, 2000, 0.01)), 0.01, 1e-15);
    // Thomas-Fermi screening radius of Lindhard-Scharff: 0.8853 a0 / sqrt(Z1^2/3 + Z2^2/3).
    EXPECT_NEAR(au.ScreeningRadius_LS(2),
                0.8853 * 0.529177e-8 / std::sqrt(std::pow(2.0, 2.0 / 3) + std::pow(79.0, 2.0 / 3)),
                1e-4 * au.ScreeningRadius_LS(2));
    EXPECT_GT(au.MS_DeltaPhi(2, 2000, 1000), au.MS_DeltaPhi(2, 2000, 100));
}
