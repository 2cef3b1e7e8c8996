// Values near 0 calculate as 0 does: a stopping factor towards 0 gives the
// spectrum of the factor 0 (a step that changes no digit of the beam's energy
// keeps its counts), and a quadratic calibration term towards 0 the channels
// of the linear calibration. Both on the example document's setup.
#include "support/modelfixture.h"

#include "datafiles/xml/idfio.h"
#include "engine/modelobjects.h"
#include "engine/simulate.h"
#include "engine/spectrum.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"
#include "support/referencecases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

const std::string kNearZeroExample = std::string(TARVEX_BUILD_DATA_DIR) + "/Examples/Au-on-Si.xtvd";

double NearZeroPeak(const TSpectrum& S) { return *std::max_element(S.Data.begin(), S.Data.end()); }

double NearZeroSum(const TSpectrum& S)
{
    double sum = 0;
    for (double v : S.Data)
        sum += v;
    return sum;
}

// The largest difference of a channel's counts.
double NearZeroWorst(const TSpectrum& A, const TSpectrum& B)
{
    double worst = 0;
    for (size_t i = 0; i < A.Data.size(); ++i)
        worst = std::max(worst, std::fabs(A.Data[i] - B.Data[i]));
    return worst;
}

// Channels up to the last one that holds counts.
int NearZeroChannels(const TSpectrum& S)
{
    int n = 0;
    for (size_t i = 0; i < S.Data.size(); ++i)
        if (S.Data[i] != 0)
            n = int(i) + 1;
    return n;
}

} // namespace

class NearZeroTest : public testsupport::ModelFixture {
protected:
    NearZeroTest()
        : ModelFixture({.atom = testsupport::DataFolder::Shipped,
                        .stop = testsupport::DataFolder::Links,
                        .crSec = testsupport::DataFolder::Shipped,
                        .privateFolders = true,
                        .objects = testsupport::EngineObjects(true)})
    {}

    // The example document's model in the program's objects.
    void OpenExample()
    {
        TListOfSpectra spectra;
        spectra.CreateEmptySpectra();
        Idfio::TDocumentObjects o;
        o.Setup = ::Setup;
        o.Calc = Calc;
        o.Projectile = Projectile;
        o.Target = Target;
        o.Foil = Foil;
        o.Window = Window;
        o.CrossSections = ListOfCrSecs;
        o.Spectra = &spectra;
        Idfio::TChartSettings chart;
        ASSERT_EQ(Idfio::ReadIDFFile(kNearZeroExample, o, chart), Idfio::TReadResult::Ok) << LastMessage();
    }

    // The example's setup and options on Au 100 / TiO2 400 / Si 5000
    // (1e15 at/cm^2), Rutherford cross sections.
    void OpenLayeredExample()
    {
        OpenExample();
        Target->Reset();
        ListOfCrSecs->Reset();
        refcases::addLayer({{79, 1.0}}, 100);
        refcases::addLayer({{22, 1.0 / 3}, {8, 2.0 / 3}}, 400);
        refcases::addLayer({{14, 1.0}}, 5000);
        Target->AddRBSRutherford(Projectile->Z, Projectile->M, 0, *ListOfCrSecs);
    }

    static TSpectrum Calculate()
    {
        Simulate->SimulationAborted = false;
        Simulate->DataOverflow = false;
        Simulate->CreateSpectrum(0, {});
        Simulate->OpenLogFile();
        Simulate->StartCalculateSpectrum();
        TSpectrum result;
        result.SetEqual(*Spectrum);
        Simulate->DoneSpectrum();
        return result;
    }
};

// Below some 1e-14 the beam's energy loss in a step of the whole 100e15 Au
// layer is below the rounding of its 2000 keV; the step's mean cross section
// was then taken as 0 and the layer's counts were lost (1.0 of the peak in
// layer 1, a share of TiO2's in layer 2); at 1e-14 in layer 2 the step
// changes the energy by a rounding, and the mean over it took the straggling
// of one end or the other. The factor 1e-6, which loses energy, is the
// yardstick of how near the factor 0 a small factor comes: like every factor
// above 0 it adds the layer's straggling, which 0 itself does not (some 3 % of
// the peak in layer 1).
TEST_F(NearZeroTest, AStoppingFactorTowardsZeroGivesTheSpectrumOfZero)
{
    OpenLayeredExample();
    ASSERT_EQ(Projectile->Z, 2);
    for (int layer : {1, 2}) {
        SCOPED_TRACE("layer " + std::to_string(layer));
        const auto spectrumOf = [&](double f) {
            Target->Layer(layer).StopFactor.SetFactor(2, f);
            return Calculate();
        };
        const TSpectrum zero = spectrumOf(0);
        const double peak = NearZeroPeak(zero);
        ASSERT_GT(peak, 0);
        const double yardstick = NearZeroWorst(spectrumOf(1e-6), zero) / peak;
        for (double f : {5e-324, 1e-320, 1e-16, 1e-14, 1e-12}) {
            SCOPED_TRACE(testing::Message() << "factor " << f);
            const TSpectrum s = spectrumOf(f);
            EXPECT_LE(NearZeroWorst(s, zero) / peak, yardstick);
            EXPECT_NEAR(NearZeroSum(s), NearZeroSum(zero), 1e-4 * NearZeroSum(zero));
        }
        Target->Layer(layer).StopFactor.SetFactor(2, 1);
    }
}

// A quadratic term of the calibration below some 1e-20 keV/channel^2 put the
// channel of every energy at 0 (the closed root cancelling to 0), so that the
// whole spectrum fell into 30 channels.
TEST_F(NearZeroTest, AQuadraticCalibrationTermTowardsZeroGivesTheLinearChannels)
{
    OpenExample();
    ASSERT_EQ(::Setup->Calibration.c(), 0);
    const TSpectrum linear = Calculate();
    const double peak = NearZeroPeak(linear);
    ASSERT_GT(peak, 0);
    ASSERT_GT(NearZeroChannels(linear), 900);
    for (double c : {5e-324, 1e-20, 1e-16}) {
        SCOPED_TRACE("c " + std::to_string(c));
        ::Setup->Calibration.Set_c(c);
        const TSpectrum s = Calculate();
        EXPECT_LE(NearZeroWorst(s, linear), 1e-4 * peak);
        EXPECT_EQ(NearZeroChannels(s), NearZeroChannels(linear));
        EXPECT_EQ(s.HighChannel, linear.HighChannel);
    }
}

// Terms well away from 0 keep their channels: the calibration only bins the
// energies, so the spectrum of c = +-1e-4 keV/channel^2 is the linear one's
// counts re-binned (its cumulative counts, linear within each channel, taken
// at the edges of the quadratic channels).
TEST_F(NearZeroTest, AQuadraticCalibrationTermRebinsTheLinearSpectrum)
{
    OpenExample();
    const double a = ::Setup->Calibration.a(), b = ::Setup->Calibration.b();
    const TSpectrum linear = Calculate();
    const double peak = NearZeroPeak(linear);
    ASSERT_GT(peak, 0);
    // Cumulative counts of the linear spectrum below energy E.
    const auto below = [&](double E) {
        const double x = (E - b) / a;
        if (x <= 0)
            return 0.0;
        double sum = 0;
        const int whole = std::min(int(x), NumSpectrumChannels);
        for (int i = 0; i < whole; ++i)
            sum += linear.Data[size_t(i)];
        if (whole < NumSpectrumChannels)
            sum += (x - whole) * linear.Data[size_t(whole)];
        return sum;
    };
    for (double c : {1e-4, -1e-4}) {
        SCOPED_TRACE("c " + std::to_string(c));
        ::Setup->Calibration.Set_c(c);
        const TSpectrum s = Calculate();
        double worst = 0;
        for (int i = 0; i < 1500; ++i) {
            const auto edge = [&](double x) { return (c * x + a) * x + b; };
            worst = std::max(worst, std::fabs(s.Data[size_t(i)] - (below(edge(i + 1)) - below(edge(i)))));
        }
        // (The counts are not linear within a linear channel at the edges
        // of the peaks: some 4e-3 of the peak.)
        EXPECT_LE(worst, 1e-2 * peak);
    }
}
