// Paths of the second generation of dual scattering: beams that move towards
// the surface after their first scattering, the count of every direction cell
// in a thin film, and the spectra of a table of geometries.

#include "enginefixture.h"

#include "engine/dsgrid.h"
#include "engine/modelobjects.h"
#include "engine/simulate.h"
#include "engine/spectrum.h"
#include "foundation/globals.h"
#include "foundation/tpath.h"
#include "foundation/units.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/stopdata.h"
#include "physics/target.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <numbers>

namespace {

// Kinematic factor of elastic scattering (closed formula, M2 > M1).
double KinematicK(double M1, double M2, double theta)
{
    const double A = M2 / M1;
    const double s = std::sin(theta);
    const double r = (std::cos(theta) + std::sqrt(A * A - s * s)) / (1 + A);
    return r * r;
}

using Vec = std::array<double, 3>;

// Unit vector of polar angle psi against the outward normal and azimuth phi.
Vec DirectionOf(double psi, double phi)
{
    return {std::sin(psi) * std::cos(phi), std::sin(psi) * std::sin(phi), std::cos(psi)};
}

double Angle(const Vec& a, const Vec& b)
{
    return std::acos(std::clamp(a[0] * b[0] + a[1] * b[1] + a[2] * b[2], -1.0, 1.0));
}

// Key of a cell by the centre (phi, psi) in degrees, to 0.1 degree.
std::string CellKey(double phiDeg, double psiDeg)
{
    return std::to_string(std::lround(phiDeg * 10)) + " " + std::to_string(std::lround(psiDeg * 10));
}

class DualScatteringPaths : public EngineTest {
protected:
    // One gold layer with the constant stopping S, test cross sections of 1
    // mb/sr, no straggling and no detector resolution.
    // (Layers > 1: the same thickness D in that many equal gold layers.)
    void AnalyticGold(double D, double S, int Layers = 1)
    {
        Target->Reset();
        ListOfCrSecs->Reset();
        for (int i = 0; i < Layers; ++i)
            AddLayer(*Target, {{79, 1.0}}, D / Layers);
        UseAnalyticModel();
        WriteConstantStopping(2, 4, 79, S);
        WriteConstantStopping(2, 4, 14, S);
        ListOfStops->SetUnused(); // the tables are read again
        ListOfStops->DeleteUnusedData();
        AddRutherford();
        ::Setup->Calibration.Set_a(1);
        ::Setup->Calibration.Set_b(0);
    }

    // Counts of every second-generation pass in the log, keyed by the
    // cell's "phi psi" text, summed over all depth steps; the solid angle the
    // log gives for each cell.
    struct TCellCounts {
        std::map<std::string, double> counts;
        std::map<std::string, double> solidAngle;
        std::map<std::string, double> theta1;
        std::map<std::string, double> alpha2, theta2; // angles of the second-generation pass
    };
    TCellCounts CellCountsFromLog()
    {
        TCellCounts r;
        std::istringstream in(testsupport::readFile(Path->LogFilePath + "TARVEX.LOG"));
        std::string line, cell;
        const std::string cellTag = "Dual scattering: Phi, Psi : ";
        const std::string firstTag = "Dual scattering: First scatter: Scattering angle, cross-section, solid angle ";
        const std::string countTag = "Dual scattering: Number of counts ";
        const std::string anglesTag = "Alpha, Beta, Theta, Phi, PhiAlphaBeta [deg]: ";
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.rfind(cellTag, 0) == 0) {
                std::istringstream s(line.substr(cellTag.size()));
                double phi = 0, psi = 0;
                s >> phi >> psi;
                cell = CellKey(phi, psi);
            } else if (line.rfind(firstTag, 0) == 0) {
                std::istringstream s(line.substr(firstTag.size()));
                double th = 0, cr = 0, om = 0;
                s >> th >> cr >> om;
                r.theta1[cell] = th;
                r.solidAngle[cell] = om;
            } else if (line.rfind(anglesTag, 0) == 0 && !cell.empty()) {
                std::istringstream s(line.substr(anglesTag.size()));
                double a = 0, b = 0, th = 0;
                s >> a >> b >> th;
                r.alpha2[cell] = a;
                r.theta2[cell] = th;
            } else if (line.rfind(countTag, 0) == 0) {
                r.counts[cell] += std::stod(line.substr(countTag.size()));
            }
        }
        return r;
    }
};

} // namespace

// A second-generation beam starts inside the target. Moving towards the
// surface (incidence angle above 90 degrees) it meets the depths between its
// start X and the surface; moving inwards, those between X and the back. With
// constant stopping and a constant cross section every depth adds the same
// count per path length, so the spectrum is a rectangle: total
// NdO*1e-12*(depths crossed)/|cos(alpha)|, its two ends at the detected energies
// of the reactions at the start and at the end of the beam's path.
TEST_F(DualScatteringPaths, SecondGenerationBeamTowardsTheSurfaceGivesTheConstantStoppingRectangle)
{
    const double D = 2000, S = 0.1, E0 = 2000;
    const struct {
        double alpha, beta, theta, X;
        int layers;
    } cases[] = {
        {120, 15, 150, 1000, 1},  // towards the surface, detector in front
        {100, 15, 150, 100, 1},   // towards the surface, close to grazing
        {150, 30, 100, 500, 1},   // towards the surface, steep
        {120, 140, 60, 1000, 1},  // towards the surface, detector behind the target
        {60, 15, 150, 1000, 1},   // inwards, for comparison
        {45, 135, 60, 800, 1},    // inwards, detector behind the target
        {120, 15, 150, 1700, 4},  // towards the surface across three layer boundaries
        {130, 140, 60, 1300, 4},  // the same with the detector behind the target
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "alpha " << c.alpha << " beta " << c.beta << " X " << c.X << " layers "
                                        << c.layers);
        AnalyticGold(D, S, c.layers);
        ::Setup->E0 = E0;
        ::Setup->NdO = 1e12;
        ::Setup->SetAlpha(0);
        ::Setup->SetBeta(c.beta * Units::DegToRad);
        ::Setup->SetTheta(c.theta * Units::DegToRad);
        Calculate(); // a primary calculation prepares target, foil and window

        Simulate->CreateSpectrum(0, {});
        ::Setup->SetAlpha(c.alpha * Units::DegToRad);
        ::Setup->SetTheta(c.theta * Units::DegToRad);
        Simulate->NumberOfScatters = 2;
        Simulate->StartingDepth = c.X;
        Simulate->StartingStraggling.Reset();
        Simulate->CalculateSpectrumSingle();
        Simulate->NumberOfScatters = 1;
        TSpectrum s;
        s.SetEqual(*Spectrum);
        Simulate->DoneSpectrum();

        const double K = KinematicK(Projectile->M, Target->Layer(1).Element(1).M, c.theta * Units::DegToRad);
        const double ca = std::cos(c.alpha * Units::DegToRad), cb = std::cos(c.beta * Units::DegToRad);
        const double xEnd = ca < 0 ? 0.0 : D;
        const double path = std::fabs(xEnd - c.X) / std::fabs(ca);
        const auto exitPath = [&](double x) { return (cb > 0 ? x : D - x) / std::fabs(cb); };
        const double Estart = K * E0 - S * exitPath(c.X);
        const double Eend = K * (E0 - S * path) - S * exitPath(xEnd);
        const double Elo = std::min(Estart, Eend), Ehi = std::max(Estart, Eend);
        const double total = 1e12 * 1e-12 * path;

        EXPECT_NEAR(s.Sum(), total, 1e-6 * total);
        // (a step narrower than 0.1 keV on the detector is widened downwards by 0.1 keV)
        for (int i = 0; i <= MaxSpectrumChannel; ++i) {
            if (i < int(Elo - 0.1) || i > int(Ehi)) {
                ASSERT_EQ(s.Data[size_t(i)], 0.0) << "channel " << i;
            }
        }
        if (Ehi - Elo > 10) {
            const double top = total / (Ehi - Elo);
            for (int i = int(Elo) + 1; i < int(Ehi); ++i)
                ASSERT_NEAR(s.Data[size_t(i)], top, 1e-6 * top) << "channel " << i;
        }
    }
}

// In a thin film with constant cross sections (1 mb/sr for the first and the
// second scattering) every direction cell hands N1 = 1e-12*NdO*dx*w*dOmega
// particles to its second generation at each depth x of the film, and that
// beam meets the atoms on its way to the surface (x/|cos psi|) or to the back
// (t - x)/|cos psi|). Summed over the film both give
//   1e-24 * NdO * w * dOmega * t^2 / (2 |cos psi|),
// so a cell moving towards the surface counts as much as its mirror cell
// moving inwards.
TEST_F(DualScatteringPaths, EveryCellOfAThinFilmCountsItsPathToTheSurfaceOrToTheBack)
{
    const double t = 100, NdO = 1e24;
    AnalyticGold(t, 0.1);
    ::Setup->E0 = 2000;
    ::Setup->NdO = NdO;
    ::Setup->SetAlpha(0);
    ::Setup->SetBeta(15 * Units::DegToRad);
    ::Setup->SetTheta(165 * Units::DegToRad);
    const int nPsi = 4, nPhi = 8;
    ::Setup->DS_PsiIntervals = nPsi;
    ::Setup->DS_PhiIntervals = nPhi;
    const double cutOff0 = ::Setup->DS_ThetaCutOff();
    ASSERT_TRUE(::Setup->IsIBMGeometry());
    const double w = 2; // IBM geometry: half the azimuths, counted twice
    const double cellOmega = (2.0 / nPsi) * (2 * std::numbers::pi / nPhi);

    Calc->DualScattering = true;
    Calc->LogFile = true;
    Calculate();
    const TCellCounts cells = CellCountsFromLog();

    const Vec beam = DirectionOf(std::numbers::pi, 0);               // normal incidence, moving inwards
    const Vec detector =
        DirectionOf(15 * Units::DegToRad, std::numbers::pi / 2); // exit angle 15 degrees in the plane of incidence
    int outward = 0, inward = 0;
    // The bands 1..3 (psi up to 120 degrees) lie at least 60 degrees away from
    // the beam: all their directions are valid first scatterings.
    for (int i = 1; i <= nPsi - 1; ++i) {
        const double cosMid = 1 - (i - 0.5) * 2.0 / nPsi;
        const double psi = std::acos(cosMid);
        for (int j = nPhi / 4; j < 3 * nPhi / 4; ++j) {
            const double phi = (j + 0.5) * 2 * std::numbers::pi / nPhi;
            const std::string key = CellKey(phi / Units::DegToRad, psi / Units::DegToRad);
            SCOPED_TRACE(key);
            const double theta2 = Angle(DirectionOf(psi, phi), detector);
            if (!(theta2 > cutOff0)) {
                EXPECT_EQ(cells.counts.count(key), 0u);
                continue;
            }
            ASSERT_EQ(cells.counts.count(key), 1u);
            EXPECT_NEAR(cells.theta1.at(key), Angle(beam, DirectionOf(psi, phi)) / Units::DegToRad, 2e-3);
            EXPECT_NEAR(cells.solidAngle.at(key), cellOmega, 1e-3);
            // the second generation moves along the cell's direction and is
            // scattered from there into the detector
            EXPECT_NEAR(cells.alpha2.at(key), 180 - psi / Units::DegToRad, 2e-3);
            EXPECT_NEAR(cells.theta2.at(key), theta2 / Units::DegToRad, 2e-3);
            const double expected = 1e-24 * NdO * w * cellOmega * t * t / (2 * std::fabs(cosMid));
            EXPECT_NEAR(cells.counts.at(key), expected, 1e-4 * expected);
            (cosMid > 0 ? outward : inward) += 1;
        }
    }
    EXPECT_GT(outward, 0);
    EXPECT_GT(inward, 0);
}

// With an odd number of bands the middle band lies in the surface plane: its
// particles move partly towards the surface and partly inwards, and none of
// them runs along the surface. In the thin film of the test above (every
// direction valid, constant cross sections) that band of a grid of 3 bands
// counts as much as the two middle bands of a grid of 6 bands, which cover the
// same directions; a beam sent along the surface plane itself would instead
// cross the film sideways and count hundreds of times more.
TEST_F(DualScatteringPaths, BandInTheSurfacePlaneCountsLikeItsTwoHalves)
{
    const double t = 100;
    AnalyticGold(t, 0.1);
    ::Setup->E0 = 2000;
    ::Setup->NdO = 1e24;
    ::Setup->SetAlpha(0);
    ::Setup->SetBeta(15 * Units::DegToRad);
    ::Setup->SetTheta(165 * Units::DegToRad);
    ::Setup->DS_PhiIntervals = 4;
    Calc->DualScattering = true;
    Calc->LogFile = true;

    ::Setup->DS_PsiIntervals = 3;
    Calculate();
    const TCellCounts three = CellCountsFromLog();
    ::Setup->DS_PsiIntervals = 6;
    Calculate();
    const TCellCounts six = CellCountsFromLog();

    const double psiOut = std::acos(1.0 / 6) / Units::DegToRad, psiIn = std::acos(-1.0 / 6) / Units::DegToRad;
    int compared = 0;
    for (double phi : {135.0, 225.0}) { // the azimuth sectors of the IBM half
        SCOPED_TRACE(phi);
        const std::string middle = CellKey(phi, 90);
        const std::string out = CellKey(phi, psiOut), in = CellKey(phi, psiIn);
        ASSERT_EQ(three.counts.count(middle), 1u);
        ASSERT_EQ(six.counts.count(out), 1u);
        ASSERT_EQ(six.counts.count(in), 1u);
        const double halves = six.counts.at(out) + six.counts.at(in);
        EXPECT_NEAR(three.counts.at(middle), halves, 1e-4 * halves);
        ++compared;
    }
    EXPECT_EQ(compared, 2);
}

// The grid places the beam in the plane of azimuth 90 degrees and the detector
// at the exit angle Beta and the azimuth Phi of the setup. For any valid
// geometry the two directions then lie at the scattering angle Theta from
// each other, so that a path through a cell turns the beam by theta1 + theta2
// >= Theta.
TEST_F(DualScatteringPaths, DetectorOfTheGridLiesAtTheScatteringAngleFromTheBeam)
{
    const struct {
        double alpha, beta, theta;
    } cases[] = {{0, 15, 165}, {60, 45, 165}, {60, 61.1, 165}, {30, 40, 150}, {10, 85, 95},
                 {0, 150, 30}, {20, 140, 30}, {45, 60, 100},   {70, 20, 120}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.alpha << " " << c.beta << " " << c.theta);
        ::Setup->SetAlpha(c.alpha * Units::DegToRad);
        ::Setup->SetBeta(c.beta * Units::DegToRad);
        ::Setup->SetTheta(c.theta * Units::DegToRad);
        const Vec beam = DirectionOf(std::numbers::pi - c.alpha * Units::DegToRad, std::numbers::pi / 2);
        const Vec detector = DirectionOf(c.beta * Units::DegToRad, ::Setup->Phi());
        EXPECT_NEAR(Angle(beam, detector), c.theta * Units::DegToRad, 2e-3);
        EXPECT_NEAR(Dsgrid::Theta2(c.beta * Units::DegToRad, ::Setup->Phi(),
                                   std::numbers::pi - c.alpha * Units::DegToRad, std::numbers::pi / 2),
                    c.theta * Units::DegToRad, 2e-3);
    }
}

// No second-generation beam runs along the surface: every beam of every cell
// has an incidence cosine of at least a quarter of its band's width in cos psi,
// and a band split in two sends its first half towards the surface (incidence
// above 90 degrees) and its second half inwards.
TEST_F(DualScatteringPaths, NoSecondGenerationBeamRunsAlongTheSurface)
{
    for (int32_t n : {1, 2, 3, 5, 10, 11, 25}) {
        SCOPED_TRACE(n);
        const Dsgrid::TGrid grid = Dsgrid::MakeGrid(n, 4, false);
        for (const Dsgrid::TCell& cell : grid.Cells) {
            Dsgrid::TBeam beams[2];
            const int32_t k = Dsgrid::SecondGenerationBeams(cell, beams);
            ASSERT_TRUE(k == 1 || k == 2);
            double share = 0;
            for (int32_t b = 0; b < k; ++b) {
                ASSERT_GE(std::fabs(std::cos(beams[b].Alpha)), 0.25 * 2.0 / n * 0.999) << cell.i;
                share += beams[b].Share;
            }
            EXPECT_DOUBLE_EQ(share, 1.0);
            if (k == 2) {
                // the half of the band towards the surface, then the inward half
                EXPECT_LT(std::cos(beams[0].Alpha), 0.0);
                EXPECT_GT(std::cos(beams[1].Alpha), 0.0);
            } else
                EXPECT_NEAR(beams[0].Alpha, std::numbers::pi - cell.PsiMid, 1e-12);
        }
    }
}

// Real physics (Rutherford cross sections, tabulated stopping, straggling and
// a 15 keV detector) over a table of geometries: the spectrum with dual
// scattering is finite and non-negative in every channel; the second
// generation adds counts only below K(theta/2)^2 * E0 (two scatterings of
// theta/2 lose the least energy of all paths that turn the beam by theta, the
// spherical triangle inequality giving theta1 + theta2 >= theta) plus the
// spreads (the straggling of the longest paths reaches some 60 keV higher
// here, the detector adding none); the primary beam loses only a small share to it; every
// cell, also those moving towards the surface, adds a finite non-negative count.
TEST_F(DualScatteringPaths, GeometryTableGivesFiniteNonNegativeSpectra)
{
    const struct {
        const char* name;
        double alpha, beta, theta, E0, D;
        bool cells; // the counts of the cells are taken from the log
    } cases[] = {
        {"normal incidence", 0, 15, 165, 1000, 1500, true}, {"thick gold", 0, 15, 165, 1000, 20000, false},
        {"alpha 60, IBM", 60, 45, 165, 1000, 1500, true},   {"alpha 60, Cornell", 60, 61.1, 165, 1000, 1500, false},
        {"general", 30, 40, 150, 1500, 1500, false},        {"grazing exit", 10, 85, 95, 1000, 800, false},
        {"transmission", 0, 150, 30, 2000, 300, true},      {"transmission, tilted", 20, 140, 20, 2000, 300, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Target->Reset();
        ListOfCrSecs->Reset();
        AddLayer(*Target, {{79, 1.0}}, c.D);
        AddRutherford();
        ::Setup->E0 = c.E0;
        ::Setup->SetAlpha(c.alpha * Units::DegToRad);
        ::Setup->SetBeta(c.beta * Units::DegToRad);
        ::Setup->SetTheta(c.theta * Units::DegToRad);
        ::Setup->Calibration.Set_a(1);
        ::Setup->Calibration.Set_b(0);
        ::Setup->NdO = 1e12;
        ::Setup->DS_PsiIntervals = 4;
        // (in transmission the net count the second generation adds takes its
        // sign only from 12 sectors on: 6 and 8 give -6e4 and -4e4 of 2.8e9)
        ::Setup->DS_PhiIntervals = 12;
        Calc->DualScattering = false;
        Calc->LogFile = false;
        const TSpectrum single = Calculate();
        Calc->DualScattering = true;
        Calc->LogFile = c.cells;
        const TSpectrum dual = Calculate();
        Calc->LogFile = false;

        double peak = 0;
        for (int i = 0; i <= MaxSpectrumChannel; ++i)
            peak = std::max(peak, single.Data[size_t(i)]);
        ASSERT_GT(peak, 0);
        const double K2 =
            std::pow(KinematicK(Projectile->M, Target->Layer(1).Element(1).M, c.theta * Units::DegToRad / 2), 2);
        const int top = int(K2 * c.E0 + 70);
        double added = 0, worstLoss = 0;
        for (int i = 0; i <= MaxSpectrumChannel; ++i) {
            const double d = dual.Data[size_t(i)], s = single.Data[size_t(i)];
            ASSERT_TRUE(std::isfinite(d)) << "channel " << i;
            ASSERT_GE(d, 0.0) << "channel " << i;
            if (i > top) {
                ASSERT_NEAR(d, s, 1e-9 * peak) << "channel " << i;
            }
            // Seen in reflection, what the second generation adds outweighs
            // what the primary beam loses to it in every channel.
            if (c.beta < 90) {
                ASSERT_GE(d - s, -1e-6 * peak) << "channel " << i;
            }
            added += d - s;
            if (s > 0.01 * peak)
                worstLoss = std::max(worstLoss, (s - d) / s);
        }
        EXPECT_GT(added, 0);
        EXPECT_LT(worstLoss, 0.01);

        if (!c.cells)
            continue;
        const TCellCounts cells = CellCountsFromLog();
        double outward = 0, inward = 0;
        for (const auto& [key, n] : cells.counts) {
            ASSERT_TRUE(std::isfinite(n)) << key;
            ASSERT_GE(n, 0.0) << key;
            const double psi = std::stod(key.substr(key.find(' ') + 1)) / 10;
            (psi < 90 ? outward : inward) += n;
        }
        EXPECT_GT(outward, 0);
        EXPECT_GT(inward, 0);
    }
}

// A rough substrate with dual scattering: every tilt of the surface runs its
// own passes (or, with the background taken from the smooth target, only the
// smooth ones run the second generation). Whatever the roughness model and
// dimension, the spectra are finite and non-negative and the second
// generation adds counts below the surface edge.
TEST_F(DualScatteringPaths, RoughSubstrateGivesFiniteNonNegativeSpectra)
{
    const struct {
        int model, dim, background;
    } cases[] = {{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 2, 0}, {2, 0, 1}, {1, 2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.model << " dim " << c.dim << " background " << c.background);
        Target->Reset();
        ListOfCrSecs->Reset();
        AddLayer(*Target, {{79, 1.0}}, 800);
        AddRutherford();
        ::Setup->E0 = 1000;
        ::Setup->SetAlpha(20 * Units::DegToRad);
        ::Setup->SetBeta(5 * Units::DegToRad);
        ::Setup->SetTheta(165 * Units::DegToRad);
        ::Setup->Calibration.Set_a(1);
        ::Setup->Calibration.Set_b(0);
        ::Setup->NdO = 1e12;
        ::Setup->DS_PsiIntervals = 3;
        ::Setup->DS_PhiIntervals = 4;
        Target->SubstrateRoughness = c.model;
        Target->RoughnessFWHM = 20 * Units::DegToRad;
        Calc->SubstrateRoughnessDim = c.dim;
        Calc->NumAlphaVariation = 3;
        Calc->DualScatteringRoughness = c.background;

        Calc->DualScattering = false;
        const TSpectrum single = Calculate();
        Calc->DualScattering = true;
        Simulate->SimulationAborted = false;
        Simulate->DataOverflow = false;
        Simulate->CreateSpectrum(0, {});
        Simulate->StartCalculateSpectrum();
        TSpectrum dual;
        dual.SetEqual(*Spectrum);
        if (c.background == 1) {
            ASSERT_TRUE(DSBackground);
            for (int i = 0; i <= MaxSpectrumChannel; ++i)
                ASSERT_TRUE(std::isfinite(DSBackground->Data[size_t(i)])) << "channel " << i;
        }
        Simulate->DoneSpectrum();
        EXPECT_EQ(Target->SubstrateRoughness, c.model);

        ASSERT_GT(single.Sum(), 0);
        double added = 0;
        for (int i = 0; i <= MaxSpectrumChannel; ++i) {
            const double d = dual.Data[size_t(i)];
            ASSERT_TRUE(std::isfinite(d)) << "channel " << i;
            ASSERT_GE(d, 0.0) << "channel " << i;
            if (i < 900)
                added += d - single.Data[size_t(i)];
        }
        EXPECT_GT(added, 0);
    }
}
