// Paths of the second generation of dual scattering: beams that move towards
// the surface after their first scattering, the count of every direction cell
// in a thin film, and the spectra of a table of geometries.

#include "enginefixture.h"

#include "engine/modelobjects.h"
#include "engine/simulate.h"
#include "engine/spectrum.h"
#include "foundation/globals.h"
#include "foundation/tpath.h"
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

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDeg = kPi / 180;

// Kinematic factor of elastic scattering (closed formula, M2 > M1).
double Kfactor(double M1, double M2, double theta)
{
    const double A = M2 / M1;
    const double s = std::sin(theta);
    const double r = (std::cos(theta) + std::sqrt(A * A - s * s)) / (1 + A);
    return r * r;
}

using Vec = std::array<double, 3>;

// Unit vector of polar angle psi against the outward normal and azimuth phi.
Vec Direction(double psi, double phi)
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
    void AnalyticGold(double D, double S)
    {
        Target->Reset();
        ListOfCrSecs->Reset();
        AddLayer(*Target, {{79, 1.0}}, D);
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
    } cases[] = {
        {120, 15, 150, 1000},  // towards the surface, detector in front
        {100, 15, 150, 100},   // towards the surface, close to grazing
        {150, 30, 100, 500},   // towards the surface, steep
        {120, 140, 60, 1000},  // towards the surface, detector behind the target
        {60, 15, 150, 1000},   // inwards, for comparison
        {45, 135, 60, 800},    // inwards, detector behind the target
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "alpha " << c.alpha << " beta " << c.beta << " X " << c.X);
        AnalyticGold(D, S);
        ::Setup->E0 = E0;
        ::Setup->NdO = 1e12;
        ::Setup->SetAlpha(0);
        ::Setup->SetBeta(c.beta * kDeg);
        ::Setup->SetTheta(c.theta * kDeg);
        Calculate(); // a primary calculation prepares target, foil and window

        Simulate->CreateSpectrum(0, {});
        ::Setup->SetAlpha(c.alpha * kDeg);
        ::Setup->SetTheta(c.theta * kDeg);
        Simulate->NumberOfScatters = 2;
        Simulate->StartingDepth = c.X;
        Simulate->StartingStraggling.Reset();
        Simulate->CalculateSpectrumSingle();
        Simulate->NumberOfScatters = 1;
        TSpectrum s;
        s.SetEqual(*Spectrum);
        Simulate->DoneSpectrum();

        const double K = Kfactor(Projectile->M, Target->Layer(1).Element(1).M, c.theta * kDeg);
        const double ca = std::cos(c.alpha * kDeg), cb = std::cos(c.beta * kDeg);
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
    ::Setup->SetBeta(15 * kDeg);
    ::Setup->SetTheta(165 * kDeg);
    const int nPsi = 4, nPhi = 8;
    ::Setup->DS_PsiIntervals = nPsi;
    ::Setup->DS_PhiIntervals = nPhi;
    const double cutOff0 = ::Setup->DS_ThetaCutOff();
    ASSERT_TRUE(::Setup->IsIBMGeometry());
    const double w = 2; // IBM geometry: half the azimuths, counted twice
    const double cellOmega = (2.0 / nPsi) * (2 * kPi / nPhi);

    Calc->DualScattering = true;
    Calc->LogFile = true;
    Calculate();
    const TCellCounts cells = CellCountsFromLog();

    const Vec beam = Direction(kPi, 0);               // normal incidence, moving inwards
    const Vec detector = Direction(15 * kDeg, kPi / 2); // exit angle 15 degrees in the plane of incidence
    int outward = 0, inward = 0;
    // The bands 1..3 (psi up to 120 degrees) lie at least 60 degrees away from
    // the beam: all their directions are valid first scatterings.
    for (int i = 1; i <= nPsi - 1; ++i) {
        const double cosMid = 1 - (i - 0.5) * 2.0 / nPsi;
        const double psi = std::acos(cosMid);
        for (int j = nPhi / 4; j < 3 * nPhi / 4; ++j) {
            const double phi = (j + 0.5) * 2 * kPi / nPhi;
            const std::string key = CellKey(phi / kDeg, psi / kDeg);
            SCOPED_TRACE(key);
            const double theta2 = Angle(Direction(psi, phi), detector);
            if (!(theta2 > cutOff0)) {
                EXPECT_EQ(cells.counts.count(key), 0u);
                continue;
            }
            ASSERT_EQ(cells.counts.count(key), 1u);
            EXPECT_NEAR(cells.theta1.at(key), Angle(beam, Direction(psi, phi)) / kDeg, 2e-3);
            EXPECT_NEAR(cells.solidAngle.at(key), cellOmega, 1e-3);
            // the second generation moves along the cell's direction and is
            // scattered from there into the detector
            EXPECT_NEAR(cells.alpha2.at(key), 180 - psi / kDeg, 2e-3);
            EXPECT_NEAR(cells.theta2.at(key), theta2 / kDeg, 2e-3);
            const double expected = 1e-24 * NdO * w * cellOmega * t * t / (2 * std::fabs(cosMid));
            EXPECT_NEAR(cells.counts.at(key), expected, 1e-4 * expected);
            (cosMid > 0 ? outward : inward) += 1;
        }
    }
    EXPECT_GT(outward, 0);
    EXPECT_GT(inward, 0);
}
