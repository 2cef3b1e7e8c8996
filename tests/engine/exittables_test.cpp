// The tables of the way out through whole layers change no spectrum beyond
// the accuracy of the layer-by-layer way: every case is calculated with the
// tables and without them (each particle crossing the layers one by one).

#include "enginefixture.h"
#include "support/referencecases.h"

#include "engine/exittables.h"
#include "engine/modelobjects.h"
#include "engine/simulate.h"
#include "foundation/units.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/element.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

class ExitTables : public EngineTest {
protected:
    // The setup of case A with default options.
    static void BackscatteringSetup()
    {
        Calc->Reset();
        refcases::caseASetup();
    }

    struct TRun {
        TSpectrum spectrum;
        int64_t crossed = 0;
        int64_t runs = 0;
        std::size_t bytes = 0;
    };
    // The tables on (also for targets of few layers, which a calculation
    // leaves to the layers) or off.
    TRun Run(bool tables, int minLayers = 1)
    {
        Simulate->UseExitTables = tables;
        Simulate->ExitTables().MinLayers = minLayers;
        TRun r;
        r.spectrum = Calculate();
        r.crossed = Simulate->ExitTables().Crossed;
        r.runs = Simulate->ExitTables().Runs;
        r.bytes = Simulate->ExitTables().MemoryBytes();
        Simulate->UseExitTables = true;
        Simulate->ExitTables().MinLayers = TExitTables::kMinLayers;
        return r;
    }

    // Tables on and off at high and low accuracy: every channel within 0.1 %
    // of the peak, the totals within 0.05 %; the tables must have been used
    // unless every path crosses a thick layer (left to the layers). Channel:
    // besides, every channel holding at least 5 % of the peak within this
    // fraction of its own content (down to the cut-off energy).
    void ExpectAgreement(const std::function<void()>& build, const std::string& name, bool used = true,
                         double channel = 0)
    {
        build();
        for (int accuracy : {0, 1}) {
            SCOPED_TRACE(name + (accuracy ? " low accuracy" : " high accuracy"));
            Calc->Accuracy = accuracy;
            const TRun off = Run(false);
            const TRun on = Run(true);
            if (used) {
                EXPECT_GT(on.crossed, 0);
            }
            double peak = 0, sumOn = 0, sumOff = 0, worst = 0;
            int worstChannel = -1;
            for (int i = 0; i < MaxSpectrumChannel; ++i)
                peak = std::max(peak, off.spectrum.Data[size_t(i)]);
            ASSERT_GT(peak, 0.0);
            for (int i = 0; i < MaxSpectrumChannel; ++i) {
                const double a = on.spectrum.Data[size_t(i)], b = off.spectrum.Data[size_t(i)];
                sumOn += a;
                sumOff += b;
                if (std::fabs(a - b) > worst) {
                    worst = std::fabs(a - b);
                    worstChannel = i;
                }
            }
            EXPECT_LE(worst, 1e-3 * peak) << "channel " << worstChannel << " peak " << peak;
            EXPECT_NEAR(sumOn, sumOff, 5e-4 * sumOff);
            if (channel > 0) {
                double worstRel = 0;
                int at = -1;
                for (int i = 0; i < MaxSpectrumChannel; ++i) {
                    const double a = on.spectrum.Data[size_t(i)], b = off.spectrum.Data[size_t(i)];
                    if (b >= 0.05 * peak && std::fabs(a - b) > worstRel * b) {
                        worstRel = std::fabs(a - b) / b;
                        at = i;
                    }
                }
                EXPECT_LE(worstRel, channel) << "channel " << at;
            }
        }
    }
};

TEST_F(ExitTables, CasesAAndB)
{
    ExpectAgreement([] { refcases::caseA(); }, "case A", false);
    ExpectAgreement([] { refcases::caseB(); }, "case B");
}

TEST_F(ExitTables, ManySublayers)
{
    ExpectAgreement([] { refcases::sublayers(1); }, "1 sublayer", false);
    ExpectAgreement([] { refcases::sublayers(10); }, "10 sublayers");
    // A calculation leaves targets of fewer than 16 layers to the layers
    // themselves and takes the tables from there on.
    EXPECT_EQ(Run(true, TExitTables::kMinLayers).crossed, 0);
    refcases::sublayers(20);
    EXPECT_GT(Run(true, TExitTables::kMinLayers).crossed, 0);
    // Many thin layers: the channels of the particles leaving with little
    // energy (down to the cut-off) hold their counts as well as the others,
    // also where the particles leaving with less than 40 keV are handed over
    // from the tables to the layers (with either straggling shape).
    for (int n : {100, 1000})
        ExpectAgreement([n] { refcases::graded(n); }, std::to_string(n) + " graded sublayers", true, 2e-3);
    ExpectAgreement(
        [] {
            refcases::graded(1000);
            Calc->StragglingShape = StraggShapeGaussian;
        },
        "1000 graded sublayers, Gaussian straggling", true, 2e-3);
    // Runs through the rows of the top layers, in the deep stack and in a
    // shallow one, where the particles leave the runs with more energy.
    for (int n : {100, 1000}) {
        ExpectAgreement([n] { refcases::sublayers(n); }, std::to_string(n) + " sublayers", true, 2e-3);
        EXPECT_GT(Run(true).runs, 0) << n << " sublayers";
    }
    // Three kinds of layers repeating below the surface: a run of them is
    // crossed through the row of as many top layers, which must repeat the
    // run layer for layer. A thicker layer of gold on top breaks the
    // repetition there.
    for (int top : {0, 1}) {
        ExpectAgreement(
            [top] {
                refcases::emptyModel();
                refcases::caseASetup();
                for (int i = 0; i < top; ++i)
                    refcases::addLayer({{79, 1.0}}, 10);
                for (int i = 0; i < 600; ++i)
                    refcases::addLayer({{i % 3 == 0 ? 79 : i % 3 == 1 ? 14 : 6, 1.0}}, 3);
                refcases::addLayer({{14, 1.0}}, 10000);
                Target->AddRBSRutherford(Projectile->Z, Projectile->M, 0, *ListOfCrSecs);
            },
            "600 layers of three kinds under " + std::to_string(top) + " others", true, 2e-3);
        EXPECT_EQ(Run(true).runs > 0, top == 0);
    }
    // The tables of 1000 layers stay within a few MB.
    EXPECT_LT(Simulate->ExitTables().MemoryBytes(), std::size_t(8) << 20);
}

TEST_F(ExitTables, WindowFoilAndDetectorLayer)
{
    ExpectAgreement(
        [] {
            BackscatteringSetup();
            ::Setup->E0 = 3000;
            for (int i = 0; i < 6; ++i)
                AddLayer(*Target, {{i % 2 ? 14 : 26, 1.0}, {8, i % 2 ? 0.6 : 0.0}}, 150);
            AddLayer(*Target, {{6, 1.0}}, 20000);
            AddRutherford();
            // A beam window and a two-layer foil in front of the detector.
            AddLayer(*Window, {{22, 1.0}}, 300);
            AddLayer(*Foil, {{6, 0.5}, {1, 0.5}}, 800);
            AddLayer(*Foil, {{13, 1.0}}, 400);
        },
        "window and foil");
}

TEST_F(ExitTables, RecoilsThroughARangeFoil)
{
    ExpectAgreement(
        [] {
            Calc->Reset();
            ::Setup->E0 = 2600;
            ::Setup->SetAlpha(75 * Units::DegToRad);
            ::Setup->SetTheta(30 * Units::DegToRad);
            ::Setup->SetBeta(75 * Units::DegToRad);
            ::Setup->Calibration.Set_a(1.5);
            ::Setup->Calibration.Set_b(20);
            ::Setup->SSDEnergyResolution.SetFWHM(15);
            ::Setup->NdO = 1e12;
            for (int i = 0; i < 20; ++i)
                AddLayer(*Target, {{6, 0.5}, {1, 0.5 - 0.02 * i}, {8, 0.02 * i}}, 40);
            AddLayer(*Target, {{14, 1.0}}, 5000);
            Target->AddERDRutherford(Projectile->Z, Projectile->M, *ListOfCrSecs);
            // Mylar that stops the scattered helium.
            AddLayer(*Foil, {{6, 10.0 / 22}, {1, 8.0 / 22}, {8, 4.0 / 22}}, 90000);
        },
        "recoils");
}

// A change of one sublayer in a stack of repeated ones moves the spectrum as
// little as the change itself, whichever way the particles then take through
// the layers (a shared crossing or runs of repeating layers while the layer
// equals the others, its own crossing once it differs). The layers of two
// elements alternate with others of two; the middle one is changed.
TEST_F(ExitTables, OneSublayerChangedSlightly)
{
    enum TChange { kNone, kThicker, kMoreOfOneElement, kElementsReordered };
    const auto build = [](int n, TChange change, double E0 = 2000) {
        refcases::emptyModel();
        refcases::caseASetup();
        ::Setup->E0 = E0;
        for (int i = 1; i <= n; ++i) {
            std::vector<std::pair<int, double>> elements{{79, 0.4}, {14, 0.6}};
            if (i % 2 == 0)
                elements = {{14, 0.5}, {8, 0.5}};
            double D = 1000.0 / n;
            if (i == n / 2 + 1) {
                if (change == kThicker)
                    D *= 1 + 1e-6;
                else if (change == kMoreOfOneElement)
                    elements[0].second *= 1 + 1e-6;
                else if (change == kElementsReordered)
                    std::swap(elements[0], elements[1]);
            }
            refcases::addLayer(elements, D);
        }
        refcases::addLayer({{14, 1.0}}, 10000);
        Target->AddRBSRutherford(Projectile->Z, Projectile->M, 0, *ListOfCrSecs);
    };
    const auto spectrum = [this, &build](int n, TChange change, int accuracy, double E0 = 2000) {
        build(n, change, E0);
        Calc->Accuracy = accuracy;
        return Calculate();
    };
    struct TMove {
        double peak = 0, move = 0; // the largest channel before, the largest change
        int at = -1, changed = 0;  // the channel of the largest change, the channels changed
    };
    const auto compare = [](const TSpectrum& before, const TSpectrum& after) {
        TMove m;
        for (int i = 0; i < MaxSpectrumChannel; ++i) {
            m.peak = std::max(m.peak, before.Data[size_t(i)]);
            const double d = std::fabs(after.Data[size_t(i)] - before.Data[size_t(i)]);
            m.changed += d != 0;
            if (d > m.move) {
                m.move = d;
                m.at = i;
            }
        }
        return m;
    };
    for (int n : {10, 100, 200}) {
        for (int accuracy : {0, 1}) {
            const TSpectrum before = spectrum(n, kNone, accuracy);
            for (TChange change : {kThicker, kMoreOfOneElement, kElementsReordered}) {
                SCOPED_TRACE(std::to_string(n) + " sublayers, change " + std::to_string(int(change)) + ", accuracy " +
                             std::to_string(accuracy));
                const TMove m = compare(before, spectrum(n, change, accuracy));
                if (change == kElementsReordered)
                    EXPECT_EQ(m.changed, 0) << "largest move " << m.move / m.peak << " of the peak in channel " << m.at;
                else
                    EXPECT_LE(m.move, 1e-6 * m.peak) << "channel " << m.at;
            }
        }
    }
    // Other beam energies tip other steps across the edges of the spectrum
    // kernels' windows, which must not make a channel jump (before the
    // windows faded out, 6e-4 of the peak at 1925 keV). The runs of repeating
    // layers, which the changed one breaks, still move a few 1e-6.
    for (double E0 : {1920.0, 1925.0, 1980.0, 2030.0, 2090.0})
        for (int accuracy : {0, 1}) {
            SCOPED_TRACE(testing::Message() << E0 << " keV, accuracy " << accuracy);
            const TMove m = compare(spectrum(100, kNone, accuracy, E0), spectrum(100, kThicker, accuracy, E0));
            EXPECT_LE(m.move, 5e-6 * m.peak) << "channel " << m.at;
        }
}

} // namespace
