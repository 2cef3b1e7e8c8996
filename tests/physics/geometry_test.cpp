// Setup geometry: classification of angle sets, tilt derivatives, exit-angle
// spreads, local angles on rough surfaces.

#include "foundation/units.h"
#include "physics/setup.h"

#include "physics_fixture.h"

#include <cmath>
#include <numbers>

namespace {

class GeometryTest : public PhysicsFixture {
protected:
    void SetAngles(double aDeg, double bDeg, double tDeg)
    {
        setup.SetAlpha(aDeg * Units::DegToRad);
        setup.SetBeta(bDeg * Units::DegToRad);
        setup.SetTheta(tDeg * Units::DegToRad);
    }
    TSetup setup;
};

TEST_F(GeometryTest, ClassifiesStandardGeometries)
{
    struct Case {
        double a, b, t;
        int forced;
        int geometry;
        double phi;
    };
    // beta of the Cornell case from cos(beta) = -cos(theta) cos(alpha)
    const double cornellBeta =
        std::acos(-std::cos(150 * Units::DegToRad) * std::cos(30 * Units::DegToRad)) / Units::DegToRad;
    const Case cases[] = {
        {10, 10, 160, 0, kGeometryIBM1, std::numbers::pi / 2},
        {20, 10, 170, 0, kGeometryIBM2, -std::numbers::pi / 2}, // detector on the beam's side
        {20, 30, 170, 0, kGeometryIBM3, -std::numbers::pi / 2},
        {10, 175, 5, 0, kGeometryIBM4, std::numbers::pi / 2},   // transmission
        {30, cornellBeta, 150, 0, kGeometryCornell, std::nan("")},
        {30, 40, 150, 0, kGeometryGeneral, std::nan("")},
        // normal incidence with the detector in the plane: IBM 1 and Cornell at once
        {0, 10, 170, 3, kGeometryIBM2, std::numbers::pi / 2},
        {0, 10, 170, 7, kGeometryCornell, std::numbers::pi / 2},
        {0, 15, 165, 0, kGeometryIBM1, std::numbers::pi / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.t);
        SetAngles(c.a, c.b, c.t);
        setup.ForcedGeometry = c.forced;
        EXPECT_EQ(setup.Geometry(), c.geometry);
        if (!std::isnan(c.phi)) {
            EXPECT_NEAR(setup.Phi(), c.phi, 1e-6);
        }
    }
    EXPECT_NEAR(cornellBeta, 41.40962, 1e-4);
}

TEST_F(GeometryTest, AmbiguityAndExclusions)
{
    SetAngles(0, 10, 170);
    EXPECT_TRUE(setup.IsIBM1Geometry());
    EXPECT_TRUE(setup.IsCornellGeometry());
    EXPECT_TRUE(setup.IsAmbiguousGeometry());

    // IBM 1 needs a scattering angle of at least 0.1 degree
    SetAngles(89.98, 90, 0.02);
    EXPECT_FALSE(setup.IsIBM1Geometry());
    // IBM 3 excludes a scattering angle within 0.1 degree of 180
    setup.SetAlpha(10 * Units::DegToRad);
    setup.SetBeta(10 * Units::DegToRad);
    setup.SetTheta(179.95 * Units::DegToRad);
    setup.SetPhi(-std::numbers::pi / 2);
    EXPECT_FALSE(setup.IsIBM3Geometry());

    SetAngles(10, 100, 80);
    EXPECT_TRUE(setup.IsTransmissionGeometry());
    SetAngles(10, 80, 80);
    EXPECT_FALSE(setup.IsTransmissionGeometry());
}

TEST_F(GeometryTest, PhiFollowsTheAnglesAndSurvivesCopies)
{
    // Phi from the exit direction (sin b cos p, sin b sin p, cos b) at angle theta to the beam
    SetAngles(25, 40, 130);
    const double sa = std::sin(25 * Units::DegToRad), ca = std::cos(25 * Units::DegToRad);
    const double sb = std::sin(40 * Units::DegToRad), cb = std::cos(40 * Units::DegToRad);
    const double cosTheta = sa * sb * std::sin(setup.Phi()) - ca * cb; // beam (0, sa, -ca)
    EXPECT_NEAR(cosTheta, std::cos(130 * Units::DegToRad), 1e-12);
    EXPECT_NEAR(setup.sinPhi, std::sin(setup.Phi()), 1e-15);
    EXPECT_NEAR(setup.cosPhi, std::cos(setup.Phi()), 1e-15);
}

TEST_F(GeometryTest, TiltDerivatives)
{
    // In IBM 1, alpha + beta + theta = pi: an in-plane tilt of either direction
    // changes theta by minus the tilt.
    SetAngles(10, 10, 160);
    for (double d : {-0.01, 0.003, 0.02}) {
        EXPECT_NEAR(setup.DeltaThetaDeltaAlphaParallel(d), -d, 1e-9);
        EXPECT_NEAR(setup.DeltaThetaDeltaBetaParallel(d), -d, 1e-9);
    }
    // A tilt by d out of the plane of beam and exit direction: cos(theta') = cos(theta) cos(d).
    // (Phi comes from an arcsine near 1 and is good to some 1e-6 only.)
    for (double d : {-0.02, 0.001, 0.01, 0.02}) {
        const double expected = std::acos(std::cos(160 * Units::DegToRad) * std::cos(d)) - 160 * Units::DegToRad;
        EXPECT_NEAR(setup.DeltaThetaDeltaAlphaPerpendicular(d), expected, 1e-9);
        EXPECT_NEAR(setup.DeltaThetaDeltaBetaPerpendicular(d), expected, 1e-9);
    }
}

TEST_F(GeometryTest, ExitAngleSpreads)
{
    auto& g = setup.DetectorGeometry;
    g.Distance = 100;
    g.ApertureWidth = 4;
    g.ApertureHeight = 8;
    g.ApertureShape = 1;
    g.BeamWidth = 1;
    g.BeamHeight = 2;
    g.BeamShape = 0;

    SetAngles(10, 10, 160); // IBM 1
    const double wd = 0.68 * 4 / 100,
                 wb = 0.59 * 1 * std::cos(10 * Units::DegToRad) / (100 * std::cos(10 * Units::DegToRad));
    EXPECT_NEAR(setup.DeltaBetaWidth(), std::hypot(wd, wb), 1e-15);
    EXPECT_NEAR(setup.DeltaBetaHeight(), std::hypot(0.68 * 8 / 100, 0.59 * 2 / 100), 1e-15);
    EXPECT_EQ(setup.BetaDerivBetaWidth(), 1);
    EXPECT_EQ(setup.ThetaDerivBetaWidth(), -1);
    EXPECT_EQ(setup.BetaDerivBetaHeight(), 0);
    EXPECT_EQ(setup.ThetaDerivBetaHeight(), 0);

    SetAngles(20, 10, 170); // IBM 2: theta grows with beta
    EXPECT_EQ(setup.ThetaDerivBetaWidth(), 1);

    // Cornell: the beam height enters with cos(theta); theta changes with the height
    const double b = std::acos(-std::cos(150 * Units::DegToRad) * std::cos(30 * Units::DegToRad));
    setup.SetAlpha(30 * Units::DegToRad);
    setup.SetBeta(b);
    setup.SetTheta(150 * Units::DegToRad);
    ASSERT_EQ(setup.Geometry(), kGeometryCornell);
    EXPECT_NEAR(setup.DeltaBetaHeight(), std::hypot(0.68 * 8 / 100, 0.59 * 2 * std::cos(150 * Units::DegToRad) / 100),
                1e-15);
    EXPECT_EQ(setup.ThetaDerivBetaHeight(), -1);
    EXPECT_NEAR(setup.BetaDerivBetaWidth(),
                -std::sin(30 * Units::DegToRad) * std::cos(150 * Units::DegToRad) / std::sin(b), 1e-12);

    // zero: no distance, grazing incidence, general geometry
    SetAngles(10, 10, 160);
    g.Distance = 0;
    EXPECT_EQ(setup.DeltaBetaWidth(), 0);
    g.Distance = 100;
    setup.SetAlpha(std::numbers::pi / 2 - 0.0005);
    EXPECT_EQ(setup.DeltaBetaWidth(), 0);
    SetAngles(30, 40, 150);
    ASSERT_EQ(setup.Geometry(), kGeometryGeneral);
    EXPECT_EQ(setup.DeltaBetaWidth(), 0);
    EXPECT_EQ(setup.DeltaBetaHeight(), 0);
}

TEST_F(GeometryTest, LocalAnglesOnTiltedFacets)
{
    for (double a : {0.0, 0.3, 1.0})
        for (double psi : {-0.4, 0.0, 0.2, 0.9}) {
            EXPECT_NEAR(Usetup::LocalAlpha(a, 0, psi), std::abs(a - psi), 1e-7);
            // a facet tilted across the plane of incidence: cos = cos a cos psi
            EXPECT_NEAR(Usetup::LocalAlpha(a, std::numbers::pi / 2, psi), std::acos(std::cos(a) * std::cos(psi)),
                        1e-12);
        }
    // exit side: a tilt towards the exit azimuth reduces the exit angle by the tilt
    const double a = 10 * Units::DegToRad, b = 10 * Units::DegToRad, t = 160 * Units::DegToRad;
    const double phiExit = Usetup::PhiFunc(a, b, t);
    for (double psi : {0.05, 0.1})
        EXPECT_NEAR(Usetup::LocalBeta(a, b, t, phiExit + std::numbers::pi / 2, psi), std::abs(b - psi), 1e-7);
}

TEST_F(GeometryTest, AngleFolding)
{
    struct Case {
        double in, beta, theta;
    };
    const Case cases[] = {
        {-0.5, 0.5, 0.5},
        {0, 0, 0.00017453278},
        {3.5, 2 * std::numbers::pi - 3.5, 2 * std::numbers::pi - 3.5},
        {1e-5, 1e-5, 0.00017453278},
        {1.2, 1.2, 1.2},
    };
    for (const Case& c : cases) {
        double b = c.in, t = c.in;
        Usetup::AdjustBeta(b);
        Usetup::AdjustTheta(t);
        EXPECT_DOUBLE_EQ(b, c.beta) << c.in;
        EXPECT_DOUBLE_EQ(t, c.theta) << c.in;
    }
}

TEST_F(GeometryTest, AlphaDistributionBins)
{
    double psi = 1, portion = 0;
    setup.AlphaDistribution(1, 1, 0.2, psi, portion);
    EXPECT_EQ(psi, 0);
    EXPECT_EQ(portion, 1);

    // normal incidence: the density of tilts is even, the bins mirror each other
    setup.SetAlpha(0);
    const int n = 8;
    double sum = 0;
    std::vector<double> p(n + 1), s(n + 1);
    for (int i = 1; i <= n; ++i) {
        setup.AlphaDistribution(i, n, 0.3, s[i], p[i]);
        sum += p[i];
        const double w = std::numbers::pi / n, lo = (i - 1) * w - std::numbers::pi / 2;
        EXPECT_GE(s[i], lo);
        EXPECT_LE(s[i], lo + w);
    }
    EXPECT_NEAR(sum, 1, 1e-5);
    for (int i = 1; i <= n / 2; ++i) {
        EXPECT_NEAR(p[i], p[n + 1 - i], 1e-5);
        EXPECT_NEAR(s[i], -s[n + 1 - i], 1e-5);
    }

    // oblique incidence: portions of the bins that cover -pi/2 .. pi/2 - alpha add up to 1
    setup.SetAlpha(40 * Units::DegToRad);
    sum = 0;
    for (int i = 1; i <= 5; ++i) {
        double ps, po;
        setup.AlphaDistribution(i, 5, 0.5, ps, po);
        sum += po;
    }
    EXPECT_NEAR(sum, 1, 1e-5);
}

} // namespace
