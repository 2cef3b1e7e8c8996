#include "engine/dsgrid.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>

using namespace Dsgrid;

namespace {

constexpr double pi = std::numbers::pi;
constexpr double deg = pi / 180;

using GridVec = std::array<double, 3>;

// Unit vector of the direction (Psi, Phi), z along the outward normal.
GridVec Direction(double psi, double phi)
{
    return {std::sin(psi) * std::cos(phi), std::sin(psi) * std::sin(phi), std::cos(psi)};
}

double AngleBetween(const GridVec& a, const GridVec& b)
{
    const double d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    return std::acos(std::clamp(d, -1.0, 1.0));
}

} // namespace

TEST(DualScatteringGeometry, ScatteringAnglesAreTheAnglesBetweenTheDirections)
{
    EXPECT_DOUBLE_EQ(Theta1(0, 0, 0.3), pi);
    EXPECT_DOUBLE_EQ(Theta1(0, pi, 1.7), 0.0);
    EXPECT_NEAR(Theta1(0, 15 * deg, 2.0), 165 * deg, 1e-12); // normal incidence, detector at 15 degrees
    // The beam moves inward at Alpha in the plane Phi = 90 degrees: its own
    // direction is (pi - Alpha, 90 degrees).
    for (double alpha : {0.0, 10 * deg, 30 * deg, 60 * deg, 85 * deg}) {
        const GridVec beam = Direction(pi - alpha, 90 * deg);
        EXPECT_NEAR(Theta1(alpha, pi - alpha, 90 * deg), 0.0, 1e-7) << alpha;
        for (double psi : {0.1, 0.9, 1.6, 2.5, 3.0})
            for (double phi : {0.0, 1.0, 2.2, 4.0, 6.0})
                ASSERT_NEAR(Theta1(alpha, psi, phi), AngleBetween(beam, Direction(psi, phi)), 1e-12)
                    << alpha << " " << psi << " " << phi;
    }
    // The detector lies outward at Beta and azimuth PhiDet.
    for (double beta : {0.0, 15 * deg, 50 * deg, 80 * deg})
        for (double phiDet : {0.0, 90 * deg, 200 * deg}) {
            const GridVec det = Direction(beta, phiDet);
            EXPECT_NEAR(Theta2(beta, phiDet, beta, phiDet), 0.0, 1e-7);
            for (double psi : {0.2, 1.2, 2.9})
                for (double phi : {0.5, 3.3})
                    ASSERT_NEAR(Theta2(beta, phiDet, psi, phi), AngleBetween(det, Direction(psi, phi)), 1e-12);
        }
}

TEST(DualScatteringGeometry, GridCoversTheFullSphere)
{
    const struct {
        int32_t psi, phi;
        bool ibm;
        size_t cells;
    } cases[] = {{10, 12, false, 120},
                 {10, 12, true, 60},
                 {7, 5, false, 35},
                 {1, 1, false, 1},
                 {4, 8, true, 16},
                 // a single sector has no half to mirror: the whole circle once
                 {3, 1, true, 3}};
    auto always = [](double) { return true; };
    auto one = [](double) { return 1.0; };
    for (const auto& t : cases) {
        const TGrid g = MakeGrid(t.psi, t.phi, t.ibm);
        ASSERT_EQ(g.Cells.size(), t.cells) << t.psi << "x" << t.phi;
        double total = 0;
        for (const TCell& c : g.Cells) {
            double cr = 0, omega = 0;
            AverageCrSec(20 * deg, c.PsiLo, c.PsiHi, c.PhiLo, c.PhiHi, -1.0, always, one, cr, omega);
            EXPECT_EQ(cr, 1.0);
            EXPECT_EQ(c.Weight, t.ibm && t.phi > 1 ? 2.0 : 1.0);
            total += c.Weight * omega;
            // bands of equal solid angle
            ASSERT_NEAR(std::cos(c.PsiLo) - std::cos(c.PsiHi), 2.0 / t.psi, 1e-12);
            ASSERT_GT(c.PsiMid, c.PsiLo);
            ASSERT_LT(c.PsiMid, c.PsiHi);
        }
        EXPECT_NEAR(total, 4 * pi, 1e-12) << t.psi << "x" << t.phi << (t.ibm ? " IBM" : "");
        EXPECT_DOUBLE_EQ(g.Cells.front().PsiLo, 0.0);
        EXPECT_NEAR(g.Cells.back().PsiHi, pi, 1e-12);
    }
    // IBM with 12 sectors: sectors 3..8, each counted twice
    const TGrid ibm = MakeGrid(10, 12, true);
    EXPECT_EQ(ibm.Cells.front().j, 3);
    EXPECT_EQ(ibm.Cells[5].j, 8);
    EXPECT_NEAR(ibm.Cells.front().PhiLo, 90 * deg, 1e-12);
    EXPECT_NEAR(ibm.Cells[5].PhiHi, 270 * deg, 1e-12);
}

// In an IBM geometry the beam and the detector lie in the plane Phi = 90 /
// 270 degrees, and a direction Phi is alike to its mirror image 180 - Phi.
// For every count of sectors from 1 to 360 the listed sectors with their
// weights, each counting half for itself and half for its mirror image,
// cover every azimuth exactly once: a sector of weight 1 is its own mirror
// image (centred on the plane), one of weight 2 lies wholly on one side,
// and the weights times the sectors add up to the full circle. For a count
// that is a multiple of 4 the sectors are those of the full grid from 90 to
// 270 degrees, bit for bit, all with weight 2, as they have always been
// listed, so that their dual-scattering backgrounds stay the same.
TEST(DualScatteringGeometry, IBMGridIsAMirrorSymmetricHalfOfTheCircleForEveryCount)
{
    auto inside = [](double phi, const TCell& c) {
        const double u = std::fmod(phi - c.PhiLo, 2 * pi);
        return (u < 0 ? u + 2 * pi : u) < c.PhiHi - c.PhiLo;
    };
    for (int32_t P = 1; P <= 360; ++P) {
        SCOPED_TRACE(P);
        const TGrid g = MakeGrid(1, P, true);
        double circle = 0;
        for (const TCell& c : g.Cells) {
            ASSERT_TRUE(c.Weight == 1 || c.Weight == 2);
            ASSERT_NEAR(c.PhiHi - c.PhiLo, 2 * pi / P, 1e-12);
            circle += c.Weight * (c.PhiHi - c.PhiLo);
        }
        EXPECT_NEAR(circle, 2 * pi, 1e-12);
        const int samples = 997;
        for (int s = 0; s < samples; ++s) {
            const double phi = 2 * pi * (s + 0.3711) / samples;
            double covered = 0;
            for (const TCell& c : g.Cells)
                covered += c.Weight / 2 * ((inside(phi, c) ? 1 : 0) + (inside(pi - phi, c) ? 1 : 0));
            ASSERT_EQ(covered, 1.0) << phi / deg;
        }
        if (P % 4 == 0)
            for (const int32_t psi : {1, 7, 10}) {
                const TGrid ibm = MakeGrid(psi, P, true), full = MakeGrid(psi, P, false);
                ASSERT_EQ(ibm.Cells.size(), size_t(psi * P / 2));
                for (size_t k = 0; k < ibm.Cells.size(); ++k) {
                    const TCell &c = ibm.Cells[k], &f = full.Cells[size_t((c.i - 1) * P + P / 4) + k % size_t(P / 2)];
                    ASSERT_EQ(c.Weight, 2.0);
                    ASSERT_EQ(c.j, P / 4 + int32_t(k % size_t(P / 2)));
                    ASSERT_EQ(c.j, f.j);
                    ASSERT_EQ(c.i, f.i);
                    for (auto m :
                         {&TCell::PsiLo, &TCell::PsiHi, &TCell::PsiMid, &TCell::PhiLo, &TCell::PhiHi, &TCell::PhiMid})
                        ASSERT_EQ(c.*m, f.*m) << psi << " " << k;
                    ASSERT_EQ(c.PhiLo, c.j * (2 * pi / P));
                }
            }
    }
}

TEST(DualScatteringGeometry, CellAveragesOnlyOverValidDirections)
{
    const TGrid g = MakeGrid(10, 12, false);
    const TCell& c = g.Cells[57]; // a band near the surface plane
    const double full = std::fabs(std::cos(c.PsiLo) - std::cos(c.PsiHi)) * (c.PhiHi - c.PhiLo);
    double cr = 0, omega = 0;
    // half the samples rejected (by angle): the solid angle halves, the mean
    // is over the accepted samples
    int32_t calls = 0;
    auto everySecond = [&](double) { return calls++ % 2 == 0; };
    AverageCrSec(
        0.0, c.PsiLo, c.PsiHi, c.PhiLo, c.PhiHi, -1.0, everySecond, [](double th) { return 2.0 + 0 * th; }, cr, omega);
    EXPECT_NEAR(omega, 0.5 * full, 1e-14);
    EXPECT_DOUBLE_EQ(cr, 2.0);
    // fewer than two valid samples: no cross section, but the covered solid angle
    calls = 0;
    auto first = [&](double) { return calls++ == 0; };
    AverageCrSec(
        0.0, c.PsiLo, c.PsiHi, c.PhiLo, c.PhiHi, -1.0, first, [](double) { return 5.0; }, cr, omega);
    EXPECT_EQ(cr, 0.0);
    EXPECT_NEAR(omega, 0.01 * full, 1e-14);
    // the cut-off angle removes directions close to the beam: with normal
    // incidence the band containing the inward normal has angles below 1 rad only
    const TCell& inward = g.Cells.back();
    AverageCrSec(
        0.0, inward.PsiLo, inward.PsiHi, inward.PhiLo, inward.PhiHi, 1.0, [](double) { return true; },
        [](double) { return 1.0; }, cr, omega);
    EXPECT_EQ(omega, 0.0);
    EXPECT_EQ(cr, 0.0);
}

TEST(DualScatteringGeometry, SecondGenerationIncidenceStaysOffGrazing)
{
    EXPECT_DOUBLE_EQ(SecondGenerationAlpha(pi), 0.0);
    EXPECT_NEAR(SecondGenerationAlpha(2.5), pi - 2.5, 1e-15);
    EXPECT_NEAR(SecondGenerationAlpha(pi / 2), pi / 2 - 0.001, 1e-15);
    EXPECT_NEAR(SecondGenerationAlpha(pi / 2 + 0.0004), pi / 2 - 0.001, 1e-15);
    EXPECT_NEAR(SecondGenerationAlpha(pi / 2 - 0.0004), pi / 2 + 0.001, 1e-15);
    EXPECT_GT(std::fabs(std::cos(SecondGenerationAlpha(pi / 2))), 9e-4);
}
