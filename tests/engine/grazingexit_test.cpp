// Exit angles close to 90°: a thick target's counts follow the closed form of
// constant stopping, and with real stopping they keep following |cos(beta)|,
// down to the grazing exit itself.

#include "enginefixture.h"

#include "engine/modelobjects.h"
#include "engine/simulate.h"
#include "foundation/units.h"
#include "physics/calc.h"
#include "physics/element.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace {

// Kinematic factor of elastic backscattering (closed formula).
double GrazingKfactor(double M1, double M2, double theta)
{
    const double A = M2 / M1;
    const double s = std::sin(theta);
    const double r = (std::cos(theta) + std::sqrt(A * A - s * s)) / (1 + A);
    return r * r;
}

class GrazingExit : public EngineTest {
protected:
    // IBM geometry with normal incidence: theta = 180° - beta.
    static void ExitAt(double betaDeg)
    {
        ::Setup->SetAlpha(0);
        ::Setup->SetBeta(betaDeg * Units::DegToRad);
        ::Setup->SetTheta((180 - betaDeg) * Units::DegToRad);
    }
};

// 2 MeV 4He on thick Au with constant stopping S and cross section 1: the
// particles that leave above the minimum energy come from depths up to
// (K*E0 - EMin)/(K*S/cos(alpha) + S/|cos(beta)|), which gives the count
// NdO*1e-12*depth/cos(alpha). Once a grazing exit gave an empty spectrum
// from 89.99° on (its first depth step already lost its particles).
TEST_F(GrazingExit, ThickTargetCountsFollowTheClosedForm)
{
    const double S = 0.1, E0 = 2000;
    AddLayer(*Target, {{79, 1.0}}, 1e6);
    UseAnalyticModel();
    WriteConstantStopping(2, 4, 79, S);
    WriteConstantStopping(2, 4, 14, S);
    AddRutherford();
    ::Setup->E0 = E0;
    ::Setup->NdO = 1e12;
    ::Setup->Calibration.Set_a(1);
    ::Setup->Calibration.Set_b(0);
    for (double beta : {60.0, 89.0, 89.9, 89.99, 89.999}) {
        SCOPED_TRACE(beta);
        ExitAt(beta);
        const TSpectrum s = Calculate();
        const double K = GrazingKfactor(Projectile->M, Target->Layer(1).Element(1).M, ::Setup->Theta());
        const double depth = (K * E0 - Calc->EMin) / (K * S + S / std::cos(beta * Units::DegToRad));
        const double count = 1e12 * 1e-12 * depth;
        // (the last step, whose particles fall below the minimum energy, adds
        // nothing: one step of about a hundred)
        EXPECT_NEAR(s.Sum(), count, 0.015 * count);
    }
}

// Real stopping, straggling and resolution (2 MeV 4He, thick Si under a
// layer of Au): near 90° the depth from which particles still leave shrinks
// as |cos(beta)|, so that the counts divided by |cos(beta)| stay the same
// from 89.9° to 89.999° (the counts of one exit 10 times those of the next),
// and an exit along the surface gives no counts.
TEST_F(GrazingExit, CountsKeepFollowingTheCosineOfTheExitAngle)
{
    AddLayer(*Target, {{14, 1.0}}, 1e4);
    AddLayer(*Target, {{79, 1.0}}, 1e7);
    Calc->ElectronicStoppingModel = ElStopZieglerBiersack;
    Calc->ElectronicStragglingModel = ElStraggChu;
    AddRutherford();
    ::Setup->E0 = 2000;
    ::Setup->NdO = 1e12;
    ::Setup->Calibration.Set_a(2);
    ::Setup->Calibration.Set_b(0);
    ::Setup->SSDEnergyResolution.SetFWHM(15);
    double perCosine = 0;
    for (double beta : {89.9, 89.99, 89.999}) {
        SCOPED_TRACE(beta);
        ExitAt(beta);
        const double v = Calculate().Sum() / std::cos(beta * Units::DegToRad);
        if (perCosine > 0)
            EXPECT_NEAR(v, perCosine, 0.01 * perCosine);
        else
            EXPECT_GT(v, 0.0);
        perCosine = v;
    }
    ExitAt(90);
    EXPECT_EQ(Calculate().Sum(), 0.0);
}

} // namespace
