// Dual scattering in a full calculation and the dual-scattering background.

#include "enginefixture.h"

#include "engine/modelobjects.h"
#include "engine/simulate.h"
#include "engine/spectrum.h"
#include "engine/status.h"
#include "foundation/globals.h"
#include "foundation/tpath.h"
#include "foundation/units.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

class DualScattering : public EngineTest {
protected:
    // 1 MeV 4He on thick gold at normal incidence, 165 degrees, 1 keV per
    // channel, default stopping; a coarse grid keeps the test fast.
    void ThickGold()
    {
        Target->Reset();
        ListOfCrSecs->Reset();
        AddLayer(*Target, {{79, 1.0}}, 1500);
        ::Setup->E0 = 1000;
        ::Setup->SetAlpha(0);
        ::Setup->SetBeta(15 * Units::DegToRad);
        ::Setup->SetTheta(165 * Units::DegToRad);
        ::Setup->Calibration.Set_a(1);
        ::Setup->Calibration.Set_b(0);
        ::Setup->NdO = 1e12;
        ::Setup->DS_PsiIntervals = 4;
        ::Setup->DS_PhiIntervals = 4;
        AddRutherford();
    }
};

} // namespace

TEST_F(DualScattering, AddsCountsBelowTheSurfaceEdgeOnly)
{
    ThickGold();
    const double dEin = Calc->dEin;
    Calc->DualScattering = false;
    const TSpectrum single = Calculate();
    Calc->DualScattering = true;
    const TSpectrum dual = Calculate();

    // surface edge of gold at K E0 = 923 keV (15 keV resolution)
    const int edge = 923;
    double peak = 0;
    for (int c = 0; c <= 1200; ++c)
        peak = std::max(peak, single.Data[size_t(c)]);
    ASSERT_GT(peak, 0);
    for (int c = edge + 40; c <= 1200; ++c)
        ASSERT_NEAR(dual.Data[size_t(c)], single.Data[size_t(c)], 1e-6 * peak) << c;
    double added = 0;
    for (int c = 1; c < edge; ++c)
        added += dual.Data[size_t(c)] - single.Data[size_t(c)];
    EXPECT_GT(added, 1e-4 * single.Sum());
    // low energies gain relative to the single-scattering spectrum
    double lowSingle = 0, lowDual = 0;
    for (int c = 100; c < 400; ++c) {
        lowSingle += single.Data[size_t(c)];
        lowDual += dual.Data[size_t(c)];
    }
    EXPECT_GT(lowDual, lowSingle);

    // the model is as before
    EXPECT_EQ(::Setup->E0, 1000);
    EXPECT_EQ(::Setup->Alpha(), 0.0);
    EXPECT_NEAR(::Setup->Theta(), 165 * Units::DegToRad, 1e-12);
    EXPECT_EQ(::Setup->NdO, 1e12);
    EXPECT_EQ(Calc->dEin, dEin);
    EXPECT_TRUE(Calc->DualScattering);
    EXPECT_EQ(Simulate->NumberOfScatters, 1);
}

TEST_F(DualScattering, BackgroundIsTheDifferenceOfBothCalculations)
{
    ThickGold();
    ::Setup->DS_PsiIntervals = 3;
    ::Setup->DS_PhiIntervals = 4;
    Calc->DualScattering = true;
    const TSpectrum dual = Calculate();
    Calc->DualScattering = false;
    const TSpectrum single = Calculate();
    Calc->ElementSpectrum = true;

    TSpectrum background;
    ASSERT_TRUE(Simulate->CalculateDSBackground(background));
    for (int c = 0; c <= 1200; ++c)
        ASSERT_NEAR(background.Data[size_t(c)], dual.Data[size_t(c)] - single.Data[size_t(c)], 1e-9) << c;
    EXPECT_FALSE(Calc->DualScattering);
    EXPECT_TRUE(Calc->ElementSpectrum);
    EXPECT_FALSE(Spectrum);
}

// Normal incidence at 165 degrees is an IBM geometry, whose grid lists a half
// circle of sectors counted for their mirror images as well: its background
// comes close to that of a fine grid at any number of sectors (12, 16 and 24
// agree within 1e-5), odd counts and those of 2 modulo 4 included, instead
// of counting a sector more or less (3 sectors: 4/3 of the circle, 5: 4/5,
// 7: 8/7) or a half circle shifted by half a sector.
TEST_F(DualScattering, BackgroundOfAnIBMGeometryComesCloseAtAnyNumberOfSectors)
{
    ThickGold();
    ASSERT_TRUE(::Setup->IsIBMGeometry());
    auto background = [](int32_t sectors) {
        ::Setup->DS_PhiIntervals = sectors;
        TSpectrum b;
        EXPECT_TRUE(Simulate->CalculateDSBackground(b));
        return b.Sum();
    };
    const double fine = background(24);
    EXPECT_NEAR(background(12), fine, 1e-5 * fine);
    EXPECT_NEAR(background(3), fine, 0.15 * fine);
    for (const int32_t sectors : {5, 6, 7, 10})
        EXPECT_NEAR(background(sectors), fine, 0.02 * fine) << sectors;
}

TEST_F(DualScattering, AbortInTheGridRestoresTheModel)
{
    ThickGold();
    const double dEin = Calc->dEin;
    Calc->DualScattering = true;
    Calc->StragglingShape = 1;
    Calc->MultipleScattering = true;
    const int shape = Calc->StragglingShape;
    const bool multiple = Calc->MultipleScattering;
    TStatusTextPanel aux;
    Status->AuxiliaryPanel = &aux;
    int cells = 0;
    Status->EventPump = [&] {
        if (aux.Text().rfind("Dual scattering", 0) == 0 && ++cells == 3)
            Status->AbortCalculation = true;
    };
    Simulate->SimulationAborted = false;
    Simulate->CreateSpectrum(0, {});
    Simulate->StartCalculateSpectrum();
    EXPECT_TRUE(Simulate->SimulationAborted);
    Simulate->DoneSpectrum();
    Status->EventPump = nullptr;
    Status->AuxiliaryPanel = nullptr;
    EXPECT_EQ(cells, 3);
    EXPECT_EQ(::Setup->E0, 1000);
    EXPECT_EQ(::Setup->Alpha(), 0.0);
    EXPECT_NEAR(::Setup->Theta(), 165 * Units::DegToRad, 1e-12);
    EXPECT_EQ(::Setup->NdO, 1e12);
    EXPECT_EQ(Calc->dEin, dEin);
    EXPECT_EQ(Calc->StragglingShape, shape);
    EXPECT_EQ(Calc->MultipleScattering, multiple);
    EXPECT_TRUE(Calc->DualScattering);
    EXPECT_EQ(Simulate->NumberOfScatters, 1);
    EXPECT_EQ(Window->NumLayers(), 0);
}

TEST_F(DualScattering, RoughTargetUsesTheSmoothBackgroundAndAnAbortLeavesItEmpty)
{
    ThickGold();
    ::Setup->DS_PsiIntervals = 3;
    ::Setup->DS_PhiIntervals = 4;
    Calc->DualScattering = true;
    Calc->DualScatteringRoughness = 1;
    Target->Layer(1).LayerRoughness.RoughnessType = 3;
    Target->Layer(1).s2 = 100 * 100;
    Calc->NumDVariation = 3;

    Simulate->SimulationAborted = false;
    Simulate->CreateSpectrum(0, {});
    Simulate->StartCalculateSpectrum();
    ASSERT_TRUE(DSBackground);
    EXPECT_EQ(DSBackground->FileName, "Dual scattering");
    double low = 0;
    for (int c = 100; c < 900; ++c)
        low += DSBackground->Data[size_t(c)];
    EXPECT_GT(low, 0);
    Simulate->DoneSpectrum();
    EXPECT_EQ(Target->Layer(1).LayerRoughness.RoughnessType, 3);
    EXPECT_TRUE(Calc->DualScattering);

    // an abort in the first smooth pass: the background stays empty
    Status->EventPump = [] { Status->AbortCalculation = true; };
    Simulate->SimulationAborted = false;
    Simulate->CreateSpectrum(0, {});
    Simulate->StartCalculateSpectrum();
    Status->EventPump = nullptr;
    EXPECT_TRUE(Simulate->SimulationAborted);
    ASSERT_TRUE(DSBackground);
    EXPECT_EQ(DSBackground->Sum(), 0.0);
    Simulate->DoneSpectrum();
    EXPECT_EQ(Target->Layer(1).LayerRoughness.RoughnessType, 3);
    EXPECT_EQ(Target->SubstrateRoughness, 0);
}

TEST_F(DualScattering, LogLinesOfTheSecondGeneration)
{
    ThickGold();
    Target->Layer(1).D = 300;
    ::Setup->DS_PsiIntervals = 2;
    ::Setup->DS_PhiIntervals = 4;
    Calc->DualScattering = true;
    Calc->LogFile = true;
    Calculate();
    const std::string log = testsupport::readFile(Path->LogFilePath + "TARVEX.LOG");
    auto count = [&](const std::string& what) {
        int n = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1))
            ++n;
        return n;
    };
    const int calls = count("Dual scattering: Cut-off angle ");
    EXPECT_GT(calls, 0);
    // normal incidence with the detector in the plane of incidence: an IBM geometry
    EXPECT_EQ(count("Dual scattering: IBM geometry detected"), calls);
    const int passes = count("Dual scattering: Phi, Psi : ");
    EXPECT_GT(passes, 0);
    EXPECT_EQ(count("Dual scattering: First scatter: Scattering angle, cross-section, solid angle "), passes);
    EXPECT_EQ(count("Dual scattering: Number of counts "), passes);
    EXPECT_EQ(count("Generation: 2"), passes);
    EXPECT_EQ(count("Generation: 1"), 1);
    // IBM geometry: only the azimuth sectors 1 and 2 of 4 (90..270 degrees)
    const int at135 = count("Dual scattering: Phi, Psi :    135.000"),
              at225 = count("Dual scattering: Phi, Psi :    225.000");
    EXPECT_GT(at135, 0);
    EXPECT_EQ(at135 + at225, passes);
}
