/*
 * Tests TIsotope's cross-section evaluation against TCrSecData sets built by hand. It covers the
 * conversion of a total cross section to a laboratory differential one, Rutherford values by
 * screening code, interpolation in tabulated points, kinds of tabulated data, and integrals over
 * energy. The Bench helper owns each data set and puts its raw pointer in the isotope's CrSecData
 * table. It returns the index that CrossSec, CrSecTotalToDiff and the integral methods take to
 * pick the set. So a Bench must outlive every call that uses its indices.
 */
#include "foundation/units.h"
#include "physics/isotope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// Masses of 4He and 28Si in atomic mass units.
constexpr double HeMass = 4.0026, MSi = 27.977;

// An isotope with its own data sets bound.
struct Bench : TIsotope {
    // The unique_ptrs keep ownership while CrSecData holds only raw pointers into them.
    std::vector<std::unique_ptr<TCrSecData>> sets;
    Bench(int32_t z, double m) { SetZAndM(z, m); }
    int32_t Bind(std::unique_ptr<TCrSecData> d)
    {
        sets.push_back(std::move(d));
        // The pre-increment puts the new set in the slot after the last one, and that slot number
        // is returned.
        CrSecData[++NumCrSecs] = sets.back().get();
        return NumCrSecs;
    }
    int32_t Rutherford(int32_t typ)
    {
        auto d = std::make_unique<TCrSecData>(0, false);
        // The ERD setter takes no type, while the RBS setter receives typ.
        if (typ == CrSecTypERDRutherford)
            d->SetERDRutherford(2, HeMass, Z(), M());
        else
            d->SetRBSRutherford(2, HeMass, Z(), M(), typ);
        return Bind(std::move(d));
    }
    int32_t Points(int32_t typ, int32_t kind, std::initializer_list<std::pair<double, double>> pts)
    {
        // Incoming and outgoing particle are both helium, and target and residual are both the
        // isotope, so the kinematics are elastic. EMin 0 and EMax 1e6 leave the points alone to
        // bound the energy range.
        auto d = std::make_unique<TCrSecData>(2, false);
        d->ZA = 2;
        d->MA = HeMass;
        d->ZAA = Z();
        d->MAA = M();
        d->ZB = 2;
        d->MB = HeMass;
        d->ZBB = Z();
        d->MBB = M();
        d->Typ = typ;
        d->CrSecDataTyp = kind;
        d->EMin = 0;
        d->EMax = 1e6;
        // Points are added in list order, and a repeated energy forms a step.
        for (auto [e, s] : pts)
            d->AddDataPoint(e, s, 0, 0, false);
        return Bind(std::move(d));
    }
};

} // namespace

TEST(CrossSection, TotalToDifferentialForAnIsotropicCentreOfMassDistribution)
{
    Bench si(14, MSi);
    // Kind 1 is read as a total cross section, flat at 1000 mb from 1000 to 3000 keV.
    const int32_t k = si.Points(CrSecTypNRA, 1, {{1000, 1000}, {3000, 1000}});
    // Helium on silicon-28 treated as a total cross section of 1000 mb.
    EXPECT_NEAR(si.CrSecTotalToDiff(1000, 2000, 165 * Units::DegToRad, k), 59.050, 1e-4 * 59.050);
    // CrossSec on kind-1 data gives the same 59.050 as the direct conversion.
    EXPECT_NEAR(si.CrossSec(2000, 165 * Units::DegToRad, k, 1), 59.050, 1e-4 * 59.050);

    // An exothermic reaction whose data start at 0 keV: a projectile at rest
    // makes the products isotropic in the laboratory, sigma/(4 pi), the limit of
    // the conversion at small energies; the interval integral stays finite.
    Bench c(6, 12.0);
    auto d = std::make_unique<TCrSecData>(2, false);
    d->ZA = 1;
    d->MA = 2.014102;
    d->ZAA = 6;
    d->MAA = 12.0;
    d->ZB = 1;
    d->MB = 1.007825;
    d->ZBB = 6;
    d->MBB = 13.003355;
    d->Q = 2721.6;
    d->Typ = CrSecTypNRA;
    d->CrSecDataTyp = 1;
    d->EMin = 0;
    d->EMax = 1e6;
    // The data start at 0 keV, so the conversion and the integral are both asked about a
    // projectile at rest.
    d->AddDataPoint(0, 100, 0, 0, false);
    d->AddDataPoint(1000, 300, 0, 0, false);
    const int32_t r = c.Bind(std::move(d));
    for (double angle : {30 * Units::DegToRad, 150 * Units::DegToRad}) {
        // At exactly 0 keV the result is 100/(4 pi), about 7.958, and at 1e-6 keV it stays within
        // 1e-4 of that, so the conversion is continuous at zero.
        EXPECT_DOUBLE_EQ(c.CrSecTotalToDiff(100, 0, angle, r), 100 / (4 * std::numbers::pi));
        EXPECT_NEAR(c.CrSecTotalToDiff(100, 1e-6, angle, r), 100 / (4 * std::numbers::pi), 1e-4);
        EXPECT_TRUE(std::isfinite(c.CrossSec_Integral(0, 500, angle, r, 1)));
    }
}

TEST(CrossSection, LaboratoryCrossSectionOverTheSphereGivesTheTotal)
{
    struct Reaction {
        double MA, MAA, MB, MBB, Q, E;
    } cases[] = {
        {4.0026, 27.977, 4.0026, 27.977, 0, 2000},          // elastic
        {2.014102, 12.0, 1.007825, 13.003355, 2721.6, 1000}, // 12C(d,p)13C
        {1.007825, 7.016004, 4.002603, 4.002603, 17346, 800}, // 7Li(p,a)4He, equal products
    };
    for (const Reaction& r : cases) {
        Bench iso(6, r.MAA);
        auto d = std::make_unique<TCrSecData>(2, false);
        d->MA = r.MA;
        d->MAA = r.MAA;
        d->MB = r.MB;
        d->MBB = r.MBB;
        d->Q = r.Q;
        d->Typ = CrSecTypNRA;
        const int32_t k = iso.Bind(std::move(d));
        // Simpson over the laboratory angle of sigma_lab * 2 pi sin(theta).
        const int n = 20000;
        const double h = std::numbers::pi / n;
        double sum = 0;
        for (int i = 0; i <= n; ++i) {
            const double t = i * h;
            const double w = (i == 0 || i == n) ? 1 : (i % 2 ? 4 : 2);
            sum += w * iso.CrSecTotalToDiff(1000, r.E, t, k) * 2 * std::numbers::pi * std::sin(t);
        }
        // The tolerance 1e-4 * 1000 allows 0.1 mb against a total of 1000 mb for each reaction.
        EXPECT_NEAR(sum * h / 3, 1000, 1e-4 * 1000) << r.MB << " " << r.Q;
    }
}

TEST(CrossSection, RutherfordEntriesByScreeningModel)
{
    Bench si(14, MSi);
    const int32_t rbs = si.Rutherford(CrSecTypRBSRutherford);
    const int32_t erd = si.Rutherford(CrSecTypERDRutherford);
    const double t = 165 * Units::DegToRad;
    // 2 MeV 4He on 28Si at 165 degrees: Rutherford in the laboratory frame
    // 252.58 mb/sr, with Andersen's screening 252.05, with L'Ecuyer's 252.11
    // (the formulas and sources at Rutherford.PublishedValuesForHeliumOnSiliconAndGold).
    EXPECT_NEAR(si.CrossSec(2000, t, rbs, 0), 252.58, 0.03);
    EXPECT_NEAR(si.CrossSec(2000, t, rbs, 1), 252.05, 0.03);
    EXPECT_NEAR(si.CrossSec(2000, t, rbs, 2), 252.11, 0.03);
    // Code 4 gives a constant 1 and code 5 gives 0.
    EXPECT_EQ(si.CrossSec(2000, t, rbs, 4), 1);
    EXPECT_EQ(si.CrossSec(2000, t, rbs, 5), 0);
    // The cut-off lies between 0.0005 and 0.001 keV: 0.0005 gives 0 and 0.001 already gives a
    // positive value.
    EXPECT_EQ(si.CrossSec(0.0005, t, rbs, 0), 0);
    EXPECT_GT(si.CrossSec(0.001, t, rbs, 0), 0);
    // L'Ecuyer applies to first-solution backscattering only.
    EXPECT_EQ(si.CrossSec(2000, 30 * Units::DegToRad, erd, 2), si.CrossSec(2000, 30 * Units::DegToRad, erd, 1));
    // 1.5707960 passes the evaluation's cut-off, but not the unscreened recoil formula's.
    EXPECT_EQ(si.CrossSec(2000, 1.5707960, erd, 0), 0);
    // 1.5707964 is above pi/2, where no recoil reaches, so even screened code 1 gives 0.
    EXPECT_EQ(si.CrossSec(2000, 1.5707964, erd, 1), 0);
    // With code 4's constant 1, the integral over 200 keV is pinned to 200.00000089 within 1e-9.
    // Code 7 yields 0 throughout.
    EXPECT_NEAR(si.CrossSec_Integral(100, 300, t, rbs, 4), 200.00000089, 1e-9);
    EXPECT_EQ(si.CrossSec_Integral(100, 300, t, rbs, 7), 0);
}

TEST(CrossSection, InterpolationInTheDataPoints)
{
    Bench o(8, 15.995);
    // A step at 2000 keV: from the step on, the upper branch holds.
    const int32_t k = o.Points(CrSecTypRBSData, 0, {{1000, 10}, {2000, 30}, {2000, 50}, {3000, 10}});
    struct Case {
        double E, value;
    } cases[] = {{999, 0}, {1000, 10}, {1500, 20}, {1999, 29.98}, {2000, 50}, {2500, 30}, {3000, 10}, {3001, 0}};
    for (const Case& c : cases)
        EXPECT_NEAR(o.CrossSec(c.E, 2.8, k, 1), c.value, 1e-11) << c.E;
    // Points are counted from 1. The index is the last point whose energy does not exceed E, so
    // 2000 lands on point 3, the upper branch, and 999 gives 0.
    EXPECT_EQ(o.CrSecPoints_Index(999, k), 0);
    EXPECT_EQ(o.CrSecPoints_Index(2000, k), 3);
    EXPECT_EQ(o.CrSecPoints_Index(3000, k), 4);

    const int32_t one = o.Points(CrSecTypRBSData, 0, {{1000, 10}});
    // A single point cannot be interpolated, so even its own energy gives 0.
    EXPECT_EQ(o.CrossSec(1000, 2.8, one, 1), 0);
    // Raising EMin to 1500 cuts off 1400, while 1500 itself still interpolates to 20.
    o.CrSecData[k]->EMin = 1500;
    EXPECT_EQ(o.CrossSec(1400, 2.8, k, 1), 0);
    EXPECT_NEAR(o.CrossSec(1500, 2.8, k, 1), 20, 1e-12);
}

TEST(CrossSection, KindsOfTabulatedValues)
{
    Bench si(14, MSi);
    const double t = 165 * Units::DegToRad;
    // Kind 2 holds ratios to the Rutherford value.
    const int32_t ratio = si.Points(CrSecTypRBSData, 2, {{1000, 1.5}, {3000, 1.5}});
    // 1.5 times the unscreened Rutherford value of 2 MeV 4He on 28Si at 165 degrees.
    EXPECT_NEAR(si.CrossSec(2000, t, ratio, 3), 1.5 * 252.58, 1.5 * 0.03); // always unscreened
    const int32_t ratioNRA = si.Points(CrSecTypNRA, 2, {{1000, 1.5}, {3000, 1.5}});
    // A ratio on an NRA entry gives 0, as does kind 3 data.
    EXPECT_EQ(si.CrossSec(2000, t, ratioNRA, 1), 0);
    const int32_t arbitrary = si.Points(CrSecTypRBSData, 3, {{1000, 1.5}, {3000, 1.5}});
    EXPECT_EQ(si.CrossSec(2000, t, arbitrary, 1), 0);
}

TEST(CrossSection, IntegralsOverEnergyIntervals)
{
    Bench o(8, 15.995);
    const int32_t k = o.Points(CrSecTypRBSData, 0, {{1000, 10}, {2000, 30}, {3000, 10}});
    const TCrSecData& d = *o.CrSecData[k];
    // This snapshot shows the integrals leave the points untouched. The comparison is by bytes, so
    // even a change in the sign of zero counts.
    double before[6];
    for (int i = 1; i <= 3; ++i) {
        before[2 * i - 2] = d.PointE(i);
        before[2 * i - 1] = d.PointS(i);
    }
    // Piecewise-linear data integrate exactly.
    EXPECT_NEAR(o.CrossSec_Integral(1500, 2500, 2.8, k, 1), 25000, 1e-9);
    EXPECT_NEAR(o.CrossSec_Integral(2500, 1500, 2.8, k, 1), 25000, 1e-9);
    EXPECT_NEAR(o.CrossSec_Integral(1200, 1700, 2.8, k, 1), 0.5 * (14 + 24) * 500, 1e-9);
    // 0–5000 is clipped to the data range 1000–3000, giving 20000 + 20000 = 40000.
    EXPECT_NEAR(o.CrossSec_Integral(0, 5000, 2.8, k, 1), 40000, 1e-9);
    EXPECT_EQ(o.CrossSec_Integral(3000, 4000, 2.8, k, 1), 0);
    // The integral between points 1 and 2 is (10+30)/2 * 1000 = 20000.
    EXPECT_NEAR(o.CrSec2Points_Integral(1, 2.8, k), 20000, 1e-9);
    // With EMax at 2500, 1500–3500 is clipped to 1500–2500, giving 25000.
    o.CrSecData[k]->EMax = 2500;
    EXPECT_NEAR(o.CrossSec_Integral(1500, 3500, 2.8, k, 1), 25000, 1e-9);
    for (int i = 1; i <= 3; ++i) {
        const double e = d.PointE(i), s = d.PointS(i);
        EXPECT_EQ(std::memcmp(&before[2 * i - 2], &e, sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(&before[2 * i - 1], &s, sizeof(double)), 0);
    }

    // Rutherford entries use the five-point rule inside [EMin, EMax].
    Bench si(14, MSi);
    const int32_t r = si.Rutherford(CrSecTypRBSRutherford);
    si.CrSecData[r]->EMin = 1500;
    // The Rutherford value falls as 1/E². So c, the 1000 keV value times 1000², gives sigma(E) =
    // c/E², which integrates from EMin 1500 to 2000 as c(1/1500 − 1/2000).
    const double c = si.RBSRutherford0(2, HeMass, 1000, 2.8) * 1e6;
    EXPECT_NEAR(si.CrossSec_Integral(1000, 2000, 2.8, r, 0), c * (1 / 1500.0 - 1 / 2000.0), 1e-7 * c / 1500);
}
