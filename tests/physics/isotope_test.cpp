#include "physics/isotope.h"

#include "foundation/globals.h"
#include "foundation/units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double MassHe4 = 4.0026, MassSi28 = 27.977, MassAu197 = 196.966552, MassH1 = 1.0078;

struct Iso : TIsotope {
    Iso(int32_t z, double m) { SetZAndM(z, m); }
};

} // namespace

TEST(Kinematics, ElasticKinematicFactorsAgreeWithTheClosedFormula)
{
    struct Case {
        double M1, M2, thetaDeg, K;
    } cases[] = {
        {4.002603, 27.976927, 170, 0.564465},
        {4.002603, 196.966552, 165, 0.92320},
        {4.002603, 12.0, 165, 0.25551},
    };
    for (const Case& c : cases) {
        Iso iso(6, c.M2);
        EXPECT_NEAR(iso.K_Projectile1(c.M1, c.thetaDeg * Units::DegToRad), c.K, 1e-4 * c.K) << c.M2;
        EXPECT_EQ(iso.K_Projectile2(c.M1, c.thetaDeg * Units::DegToRad), 0); // only for M1 > M2
    }
}

TEST(Kinematics, DerivativesMatchDifferenceQuotients)
{
    Iso si(14, MassSi28);
    Iso h(1, MassH1);
    const double t = 150 * Units::DegToRad, d = 1e-6;
    EXPECT_NEAR(si.K_Projectile_Deriv(MassHe4, t),
                (si.K_Projectile1(MassHe4, t + d) - si.K_Projectile1(MassHe4, t - d)) / (2 * d), 1e-7);
    const double r = 30 * Units::DegToRad;
    EXPECT_NEAR(h.K_Recoil_Deriv(MassHe4, r), (h.K_Recoil(MassHe4, r + d) - h.K_Recoil(MassHe4, r - d)) / (2 * d),
                1e-7);
    EXPECT_NEAR(h.K_Recoil(MassHe4, r), 4 * MassHe4 * MassH1 / ((MassHe4 + MassH1) * (MassHe4 + MassH1)) * 0.75, 1e-14);
    EXPECT_EQ(h.K_Recoil(MassHe4, 91 * Units::DegToRad), 0);
}

TEST(Kinematics, HeliumOnHydrogenHasTwoSolutionsUpToTheLargestAngle)
{
    Iso h(1, 1.00782503);
    const double maxAngle = std::asin(1.00782503 / 4.0026);
    EXPECT_NEAR(maxAngle / Units::DegToRad, 14.5836, 1e-4);
    const double below = 0.99 * maxAngle, above = 1.0001 * maxAngle;
    EXPECT_GT(h.K_Projectile1(4.0026, below), h.K_Projectile2(4.0026, below));
    EXPECT_GT(h.K_Projectile2(4.0026, below), 0);
    EXPECT_EQ(h.K_Projectile1(4.0026, above), 0);
    EXPECT_EQ(h.K_Projectile2(4.0026, above), 0);
    EXPECT_GT(h.RBSRutherford0(2, 4.0026, 2000, below), 0);
    EXPECT_GT(h.RBSRutherford3(2, 4.0026, 2000, below), 0);
    EXPECT_EQ(h.RBSRutherford0(2, 4.0026, 2000, above), 0);
    EXPECT_EQ(h.RBSRutherford3(2, 4.0026, 2000, above), 0);
}

TEST(Kinematics, ReactionProductEnergyOfCarbonDeuteronProton)
{
    // 12C(d,p)13C, Q = 2721.6 keV, Ed = 1000 keV, 150 degrees: Ep = 3004.9 keV.
    TCrSecData d(2, false);
    d.ZAA = 6;
    d.MAA = 12.0;
    d.ZA = 1;
    d.MA = 2.014102;
    d.ZB = 1;
    d.MB = 1.007825;
    d.ZBB = 6;
    d.MBB = 13.003355;
    d.Q = 2721.6;
    d.Typ = CrSecTypNRA;
    Iso c(6, 12.0);
    c.NumCrSecs = 1;
    c.CrSecData[1] = &d;
    EXPECT_NEAR(c.E_Light(1000, 150 * Units::DegToRad, 1), 3004.9, 0.05);
    // The heavy product goes forward with the rest of the energy.
    const double Eheavy = c.E_Heavy(1000, 20 * Units::DegToRad, 1);
    EXPECT_GT(Eheavy, 0);
    EXPECT_LT(Eheavy, 1000 + 2721.6);
    // Derivative of E_B with respect to the angle, by difference quotient.
    const double t = 150 * Units::DegToRad, h = 1e-6;
    EXPECT_NEAR(c.K_NRA_Deriv(1000, t, 1), (c.E_Light(1000, t + h, 1) - c.E_Light(1000, t - h, 1)) / (2 * h),
                1e-4 * std::fabs(c.K_NRA_Deriv(1000, t, 1)));
    EXPECT_EQ(c.E_Light(5e-7, t, 1), 0);
}

// The values follow from the Rutherford formula in the laboratory frame
// (Chu, Mayer and Nicolet, Backscattering Spectrometry, 1978, ch. 2), with
// e^2 = 1.439964 MeV fm and r = sqrt(1 - (M1/M2 sin theta)^2):
//   sigma = (Z1 Z2 e^2 / 4E)^2 * 4 / sin^4(theta) * (r + cos theta)^2 / r,
// for 2 MeV 4He: 252.58 mb/sr on 28Si at 165 degrees, 247.61 at 170, 8364.05
// on 197Au at 165 (Tesmer's form of the formula gives the same). Screened:
// Andersen's factor (Phys. Rev. A 21 (1980) 1891), 0.99788 for 28Si at 165,
// gives 252.05; L'Ecuyer's, 1 - 0.04873 Z1 Z2^(4/3) / E_cm[keV] = 0.99812
// (Nucl. Instrum. Methods 160 (1979) 337), gives 252.11.
TEST(Rutherford, PublishedValuesForHeliumOnSiliconAndGold)
{
    Iso si(14, MassSi28);
    Iso au(79, MassAu197);
    struct Case {
        TIsotope* iso;
        TFunc4 F;
        double thetaDeg, value;
    } cases[] = {
        {&si, &TIsotope::RBSRutherford0, 165, 252.58},      {&si, &TIsotope::RBSRutherford0, 170, 247.61},
        {&si, &TIsotope::RBSRutherford1, 165, 252.05},      {&si, &TIsotope::RBSRutherford4, 165, 252.11},
        {&si, &TIsotope::RBSRutherfordTesmer, 165, 252.58}, {&au, &TIsotope::RBSRutherford0, 165, 8364.05},
    };
    for (const Case& c : cases) {
        const double first = (c.iso->*c.F)(2, MassHe4, 2000, c.thetaDeg * Units::DegToRad);
        EXPECT_NEAR(first, c.value, 1e-4 * c.value) << c.thetaDeg;
        // The second evaluation comes through the angle cache and is identical.
        EXPECT_EQ((c.iso->*c.F)(2, MassHe4, 2000, c.thetaDeg * Units::DegToRad), first);
    }
}

TEST(Rutherford, RecoilOfHydrogenByHelium)
{
    // (Z1 Z2 e^2 (M1 + M2) / (2 M2 E))^2 / cos^3(phi) with the exact e^2 (the
    // same as in the backscattering formula): 197.26 mb/sr.
    Iso h(1, MassH1);
    EXPECT_NEAR(h.ERDRutherford0(2, MassHe4, 2000, 30 * Units::DegToRad), 197.26, 0.01);
    EXPECT_NEAR(h.ERDRutherford0(2, MassHe4, 2000, 30 * Units::DegToRad), 197.26, 0.01);
    EXPECT_EQ(h.ERDRutherford0(2, MassHe4, 2000, 1.5708), 0);
    // Andersen screening lowers the recoil cross section a little.
    const double a = h.ERDRutherford1(2, MassHe4, 2000, 30 * Units::DegToRad);
    EXPECT_LT(a, 197.26);
    EXPECT_GT(a, 0.99 * 197.26);
    EXPECT_EQ(h.ERDRutherford1(2, MassHe4, 2000, std::numbers::pi / 2), 0);
}

TEST(Rutherford, FloorsAndImpossibleSolutions)
{
    Iso si(14, MassSi28);
    for (TFunc4 F : {&TIsotope::RBSRutherford0, &TIsotope::RBSRutherford1, &TIsotope::RBSRutherford4}) {
        EXPECT_EQ((si.*F)(2, MassHe4, 2000, 0.0001), 0);
        EXPECT_EQ((si.*F)(2, MassHe4, 5e-7, 2.0), 0);
    }
    // L'Ecuyer's factor vanishes below E_CM = 0.04873*2*14^(4/3) = 3.288 keV (lab 3.759 keV).
    EXPECT_EQ(si.RBSRutherford4(2, MassHe4, 3.75, 2.5), 0);
    EXPECT_GT(si.RBSRutherford4(2, MassHe4, 3.77, 2.5), 0);
    // No second solution when the projectile is lighter, nor for equal masses.
    EXPECT_EQ(si.RBSRutherford3(2, MassHe4, 2000, 0.1), 0);
    Iso h(1, 1.007825);
    EXPECT_EQ(h.RBSRutherford2(1, 1.007825, 2000, 0.3), 0);
    EXPECT_EQ(h.RBSRutherford0(1, 1.007825, 2000, 0.999999 * std::numbers::pi / 2 + 1e-6), 0);
    EXPECT_GT(h.RBSRutherford0(1, 1.007825, 2000, 1.0), 0);
}

TEST(Rutherford, WritingTheMassClearsTheCaches)
{
    Iso iso(14, MassSi28);
    const double si = iso.RBSRutherford0(2, MassHe4, 2000, 165 * Units::DegToRad);
    iso.Set_M(MassAu197);
    iso.Set_Z(79);
    const double au = iso.RBSRutherford0(2, MassHe4, 2000, 165 * Units::DegToRad);
    EXPECT_NEAR(au, 8364.05, 1.0);
    EXPECT_NE(si, au);
}

TEST(Rutherford, FivePointIntegral)
{
    Iso si(14, MassSi28);
    // The rule's weights sum to 2.0000000089.
    EXPECT_NEAR(si.Rutherford_Integral(100, 300, 2, MassHe4, 1, &TIsotope::TestRutherford), 200.00000089, 1e-9);
    EXPECT_NEAR(si.Rutherford_Integral(300, 100, 2, MassHe4, 1, &TIsotope::TestRutherford), -200.00000089, 1e-9);
    // The unscreened cross section goes as 1/E^2: the exact integral is c*(1/a - 1/b).
    const double c = si.RBSRutherford0(2, MassHe4, 1000, 2.5) * 1000 * 1000;
    const double exact = c * (1.0 / 1000 - 1.0 / 1100);
    EXPECT_NEAR(si.Rutherford_Integral(1000, 1100, 2, MassHe4, 2.5, &TIsotope::RBSRutherford0), exact, 1e-7 * exact);
}

TEST(IsotopeBinding, InitBindsChosenEntriesOfTheIsotopeOrItsElement)
{
    TListOfCrSecs list;
    list.AddRBSRutherford(2, MassHe4, 14, 27.977, 0);
    list.AddRBSRutherford(2, MassHe4, 14, 28.976, 0);
    list.AddRBSRutherford(2, MassHe4, 6, 12.0, 0);
    TCrSecData nat(4, false);
    nat.ZAA = 14;
    nat.MAA = 28.0855;
    nat.AllIsotopes = true;
    nat.Typ = CrSecTypRBSData;
    nat.FileName = "si_nat.r33";
    list.AddCrSec(nat, true);
    TCrSecData off(4, false);
    off.SetEqual(nat);
    off.FileName = "si_other.r33";
    list.AddCrSec(off, false);

    Iso si29(14, 28.976);
    si29.Init(list);
    ASSERT_EQ(si29.NumCrSecs, 2);
    EXPECT_EQ(si29.CrSecData[1], list.CrSecData[2].get());
    EXPECT_EQ(si29.CrSecData[2], list.CrSecData[4].get());

    Iso copy(0, 0);
    copy.SetEqual(si29);
    EXPECT_EQ(copy.Z(), 14);
    EXPECT_EQ(copy.NumCrSecs, 2);
    EXPECT_EQ(copy.CrSecData[2], si29.CrSecData[2]);

    Iso c12(6, 12.0);
    c12.AddERDRutherford(2, MassHe4, list);
    EXPECT_EQ(c12.NumCrSecs, 2);
    EXPECT_EQ(c12.CrSecData[2]->Typ, CrSecTypERDRutherford);
}

TEST(IsotopeBinding, MoreThanTwentyMatchingSetsAreRefusedWithAMessage)
{
    InitFoundationGlobals();
    MessageDlgX->ShowMessage = false;
    TListOfCrSecs list;
    for (int k = 0; k < 25; ++k) {
        TCrSecData d(4, false);
        d.ZAA = 8;
        d.MAA = 16;
        d.Typ = CrSecTypRBSData;
        d.FileName = "o16_" + std::to_string(k) + ".r33";
        list.AddCrSec(d, true);
    }
    Iso o(8, 16);
    o.Init(list);
    EXPECT_EQ(o.NumCrSecs, 20);
    EXPECT_EQ(o.CrSecData[20], list.CrSecData[20].get());
    EXPECT_NE(MessageDlgX->Get_LastMessage().find("20 cross sections"), std::string::npos);
}

TEST(Rutherford, LaboratoryFactorIsTheSolidAngleJacobian)
{
    // sigma_lab / sigma_CM = d(cos theta_CM)/d(cos theta) for both kinematic
    // solutions, by difference quotient of theta_CM(theta).
    const double M1 = 7.016, M2 = 1.007825, E = 3000;
    Iso h(1, M2);
    const double x = M1 / M2;
    const double ECM = E * M2 / (M1 + M2);
    auto cm = [&](double t, bool second) {
        const double a = std::asin(x * std::sin(t));
        return second ? t - a + std::numbers::pi : t + a;
    };
    auto sigmaCM = [&](double tcm) {
        const double s = std::sin(0.5 * tcm);
        return std::pow(3.0 * 1 / ECM, 2) * Uisotope::RutherfordConst / (s * s * s * s);
    };
    for (double deg : {3.0, 6.0, 8.0}) {
        const double t = deg * Units::DegToRad, d = 1e-7;
        for (bool second : {false, true}) {
            const double jac = std::fabs((std::cos(cm(t + d, second)) - std::cos(cm(t - d, second))) /
                                         (std::cos(t + d) - std::cos(t - d)));
            const double lab = second ? h.RBSRutherford3(3, M1, E, t) : h.RBSRutherford0(3, M1, E, t);
            EXPECT_NEAR(lab / sigmaCM(cm(t, second)), jac, 1e-6 * jac) << deg << " " << second;
            // Energy after scattering from the centre-of-mass angle.
            const double K = (M1 * M1 + M2 * M2 + 2 * M1 * M2 * std::cos(cm(t, second))) / ((M1 + M2) * (M1 + M2));
            EXPECT_NEAR(second ? h.K_Projectile2(M1, t) : h.K_Projectile1(M1, t), K, 1e-12) << deg;
        }
    }
}
