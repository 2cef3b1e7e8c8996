// The log reader on the log of a real calculation by the engine: the words,
// legend texts and number layout the writer uses must be the ones the reader
// relies on.
//
// 2 MeV 4He, alpha 0, beta 15 deg, theta 165 deg, on 100e15 Au over 200e15
// AuC (1:1); constant stopping 0.1 keV/1e15 for every element, no straggling,
// detector resolution 15 keV FWHM, fixed steps of 5 keV (50e15 at/cm^2).
// Then the beam's mean energy is 2000 - 0.1 x, every energy of the
// backscattered particles falls with the effective stopping
// S = 0.1 K / cos(alpha) + 0.1 / cos(beta), and the final depth resolution is
// 15 keV / S.

#include "companions/common/readlogfile.h"

#include "../engine/enginefixture.h"
#include "engine/modelobjects.h"
#include "engine/simulate.h"
#include "foundation/globals.h"
#include "foundation/tpath.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/setup.h"
#include "physics/target.h"
#include "platform/presenters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

class CalculationLog : public EngineTest {
protected:
    // The analytic model with constant stopping for 4He in gold, carbon and
    // the silicon of the detector; Rutherford backscattering from the gold
    // only. Returns the name of the gold reaction.
    std::string PrepareAnalytic()
    {
        UseAnalyticModel();
        for (int Z : {79, 6, 14})
            WriteConstantStopping(2, 4, Z, 0.1);
        AddRutherford();
        std::string reaction;
        int chosen = 0;
        for (int i = 1; i <= ListOfCrSecs->NumberOfCrSecs; ++i) {
            if (ListOfCrSecs->CrSecData[size_t(i)]->ZAA == 6) {
                ListOfCrSecs->Choose[size_t(i)] = false; // carbon holds no reaction
            } else if (ListOfCrSecs->Choose[size_t(i)]) {
                reaction = ListOfCrSecs->CrSecData[size_t(i)]->Reaction;
                ++chosen;
            }
        }
        EXPECT_EQ(chosen, 1); // gold has one isotope
        Calc->AutoStepWidthIn = false;
        Calc->dEin = 5;
        Calc->LogFile = true;
        HeadlessMessagePresenter().Shown.clear();
        return reaction;
    }

    void ReadLog()
    {
        ReadLogFile(Path->LogFilePath + "TARVEX.LOG", d);
        EXPECT_TRUE(HeadlessMessagePresenter().Shown.empty()); // every depth resolution found its stopping
    }

    const TDataColumn& Col(const std::string& title)
    {
        const int i = d.Index(title);
        EXPECT_GE(i, 0) << title;
        static TDataColumn none;
        return i < 0 ? none : *d.Column[size_t(i)];
    }

    TSimData d;
};

const std::string kBeamEnergy = "Projectile data : Energy-loss of projectiles, mean energy [keV]";

// Elastic kinematic factor from the masses (u) and the scattering angle.
double KinematicFactor(double M1, double M2, double theta)
{
    const double s = std::sin(theta), c = std::cos(theta);
    const double r = (std::sqrt(M2 * M2 - M1 * M1 * s * s) + M1 * c) / (M1 + M2);
    return r * r;
}

TEST_F(CalculationLog, ReaderTakesTheEngineLogApart)
{
    AddLayer(*Target, {{79, 1.0}}, 100);
    AddLayer(*Target, {{79, 0.5}, {6, 0.5}}, 200);
    const std::string reaction = PrepareAnalytic();
    ::Setup->SSDEnergyResolution.SetFWHM(15);
    Calculate();
    ReadLog();
    EXPECT_EQ(d.Energy, -1);

    // One header for the beam and one for the reaction, nothing else.
    int beamColumns = 0, reactionColumns = 0;
    for (int i = 0; i < d.NumberOfColums(); ++i) {
        const std::string r = d.Get_Reaction(i);
        if (r == "Projectile data")
            ++beamColumns;
        else if (r == reaction)
            ++reactionColumns;
        else
            ADD_FAILURE() << "unexpected column " << d.GetTitle(i);
    }
    // 34 beam quantities (the depth is the x of every column); 79 reaction
    // quantities with 3 effective stopping powers and 10 depth resolutions.
    EXPECT_EQ(beamColumns, 34);
    EXPECT_EQ(reactionColumns, 79 + 3 + 10);
    EXPECT_EQ(d.NumberOfFinalResolutionColums(), 1);

    // The beam: depth from 0 to the back of the target, the entry row of
    // layer 2 repeating the depth of the seam; energy 2000 - 0.1 x.
    const int ie = d.Index(kBeamEnergy);
    ASSERT_GE(ie, 0);
    EXPECT_EQ(d.Get_Category(ie), cat_Energy);
    const TDataColumn& e = *d.Column[size_t(ie)];
    ASSERT_GE(e.NumPoints, 5);
    EXPECT_EQ(e.x[0], 0);
    EXPECT_EQ(e.y[0], 2000);
    EXPECT_FALSE(e.HasBreak());
    int seams = 0;
    for (int i = 1; i < e.NumPoints; ++i) {
        EXPECT_GE(e.x[size_t(i)], e.x[size_t(i - 1)]) << i;
        if (e.x[size_t(i)] == e.x[size_t(i - 1)]) {
            ++seams;
            EXPECT_NEAR(e.x[size_t(i)], 100, 1e-3);
        } else {
            EXPECT_LT(e.y[size_t(i)], e.y[size_t(i - 1)]) << i;
        }
        EXPECT_NEAR(e.y[size_t(i)], 2000 - 0.1 * e.x[size_t(i)], 2e-3) << "depth " << e.x[size_t(i)];
    }
    EXPECT_EQ(seams, 1); // two layers
    EXPECT_NEAR(e.MaxX(), 300, 1e-3);
    const int in = d.Index("Projectile data : Number of projectiles*solid angle [particles*sr]");
    ASSERT_GE(in, 0);
    EXPECT_EQ(d.Column[size_t(in)]->y[0], 1e12);

    // The reaction's curves: one break, at the seam.
    const double deg = std::numbers::pi / 180;
    const double S = 0.1 * KinematicFactor(4.002603, 196.966570, 165 * deg) + 0.1 / std::cos(15 * deg);
    const int idet = d.Index(reaction + " : Detected energy [keV]");
    ASSERT_GE(idet, 0);
    const TDataColumn& det = *d.Column[size_t(idet)];
    ASSERT_EQ(det.NumPoints, e.NumPoints);
    for (int i = 0; i < det.NumPoints; ++i)
        EXPECT_EQ(det.Break[size_t(i)], i + 1 < det.NumPoints && det.x[size_t(i + 1)] == det.x[size_t(i)]) << i;

    const struct {
        const char* quantity;
        TCategory category;
        double value;
    } derived[] = {
        {"Effective stopping power at surface [keV/1E15 at./cm2]", cat_Stopping, S},
        {"Effective stopping power after foil [keV/1E15 at./cm2]", cat_Stopping, S},
        {"Effective stopping power [keV/1E15 at./cm2]", cat_Stopping, S},
        {"Final depth resolution [1E15 at./cm2]", cat_DepthResolution, 15 / S},
        {"Final depth resolution, contribution of detector resolution [1E15 at./cm2]", cat_DepthResolution, 15 / S},
        {"Final depth resolution, contribution of energy-loss straggling in detector [1E15 at./cm2]",
         cat_DepthResolution, 0},
        {"Total depth resolution at surface [1E15 at./cm2]", cat_DepthResolution, 0},
        {"Total depth resolution after foil [1E15 at./cm2]", cat_DepthResolution, 0},
        {"Depth resolution at surface, contribution of energy-loss straggling [1E15 at./cm2]", cat_DepthResolution, 0},
        {"Depth resolution at surface, contribution of geometrical straggling [1E15 at./cm2]", cat_DepthResolution, 0},
        {"Depth resolution at surface, contribution of multiple scattering, path in [1E15 at./cm2]",
         cat_DepthResolution, 0},
        {"Depth resolution at surface, contribution of multiple scattering, path out [1E15 at./cm2]",
         cat_DepthResolution, 0},
        {"Depth resolution at surface, contribution of multiple scattering, path in + out [1E15 at./cm2]",
         cat_DepthResolution, 0},
    };
    for (const auto& q : derived) {
        const int i = d.Index(reaction + " : " + q.quantity);
        ASSERT_GE(i, 0) << q.quantity;
        EXPECT_EQ(d.Get_Category(i), q.category) << q.quantity;
        const TDataColumn& c = *d.Column[size_t(i)];
        ASSERT_EQ(c.NumPoints, det.NumPoints) << q.quantity;
        EXPECT_EQ(c.Break, det.Break) << q.quantity;
        for (int j = 0; j < c.NumPoints; ++j)
            EXPECT_NEAR(c.y[size_t(j)], q.value, q.value == 0 ? 1e-12 : 5e-4 * q.value)
                << q.quantity << " at " << c.x[size_t(j)];
    }
}

// A layer without reactions: the beam's curves go on through it, the
// reaction's end with the layer that holds it.
TEST_F(CalculationLog, ALayerWithoutReactionsCarriesOnlyTheBeam)
{
    AddLayer(*Target, {{79, 1.0}}, 100);
    AddLayer(*Target, {{6, 1.0}}, 200);
    const std::string reaction = PrepareAnalytic();
    Calc->CalculateToEMin = true; // on through the carbon to its back
    Calculate();
    ReadLog();
    const TDataColumn& e = Col(kBeamEnergy);
    ASSERT_GE(e.NumPoints, 4);
    EXPECT_NEAR(e.MaxX(), 300, 1e-3);
    EXPECT_FALSE(e.HasBreak());
    const TDataColumn& det = Col(reaction + " : Detected energy [keV]");
    EXPECT_FALSE(det.HasBreak());
    ASSERT_GE(det.NumPoints, 2);
    EXPECT_NEAR(det.MaxX(), 100, 1e-3);
    EXPECT_EQ(det.NumPoints, 3); // entry row and steps of 50 through 100
}

// A layer with a thickness distribution is calculated as several passes, each
// logged from the surface on: every pass joins the curves after a break and
// keeps the closed-form beam energy.
TEST_F(CalculationLog, PassesOfAThicknessDistributionJoinWithBreaks)
{
    AddLayer(*Target, {{79, 1.0}}, 200);
    const std::string reaction = PrepareAnalytic();
    Target->Layer(1).LayerRoughness.RoughnessType = 3;
    Target->Layer(1).s2 = 40 * 40;
    Calc->NumDVariation = 3;
    Calculate();
    ReadLog();
    EXPECT_EQ(d.Index(kBeamEnergy), 0); // the first quantity after the depth
    const TDataColumn& e = Col(kBeamEnergy);
    int passes = 1;
    ASSERT_GE(e.NumPoints, 2);
    EXPECT_EQ(e.x[0], 0);
    for (int i = 0; i < e.NumPoints; ++i) {
        EXPECT_NEAR(e.y[size_t(i)], 2000 - 0.1 * e.x[size_t(i)], 2e-3) << i;
        if (e.Break[size_t(i)]) {
            ++passes;
            ASSERT_LT(i + 1, e.NumPoints);
            EXPECT_EQ(e.x[size_t(i + 1)], 0) << "a pass starts at the surface";
        }
    }
    EXPECT_GE(passes, 3);
    const TDataColumn& det = Col(reaction + " : Detected energy [keV]");
    EXPECT_EQ(det.x, e.x);
    EXPECT_EQ(det.Break, e.Break);
    // 34 beam and 79 + 3 + 10 reaction columns, as for a single pass.
    EXPECT_EQ(d.NumberOfColums(), 34 + 79 + 3 + 10);
}

} // namespace
