// One spectrum's reactions split over threads: every channel of the total,
// element and isotope spectra equals the calculation of a single thread, bit
// for bit, whatever the number of threads; the helper threads are reused.

#include "enginefixture.h"

#include "engine/modelobjects.h"
#include "engine/parallelcalc.h"
#include "engine/passsplit.h"
#include "engine/simulate.h"
#include "engine/spectrum.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/element.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Multiplies an angle in degrees into radians; Geometry applies it before passing angles to the
// setup.
constexpr double kDeg = 0.017453292519943295;

// The spectra of one calculation: the total, then every element and isotope
// spectrum that exists, in slot order.
struct TResult {
    // After the element and isotope spectra, Run also appends the pile-up spectrum when one
    // exists, so the two runs must agree on which slots are filled.
    std::vector<TSpectrum> spectra;
    // DataOverflow as the calculation left it; it must not depend on the thread count.
    bool overflow = false;
};

class PassSplit : public EngineTest {
protected:
    // Puts the thread count back to 0 and split spectra off, so tests that follow start from the
    // single-path setting.
    void TearDown() override
    {
        SetCalculationThreads(0);
        SetSplitSpectra(false);
        EngineTest::TearDown();
    }

    // Split spectra are on only when more than one thread is asked for, so Run(1) is the
    // single-thread reference. The abort and overflow flags are cleared first, so one run's flags
    // never leak into the next. Every spectrum is copied before DoneSpectrum, so the result holds
    // values, not the engine's live spectra.
    TResult Run(int32_t threads)
    {
        SetCalculationThreads(threads);
        SetSplitSpectra(threads > 1);
        Simulate->SimulationAborted = false;
        Simulate->DataOverflow = false;
        Simulate->CreateSpectrum(0, {});
        Simulate->StartCalculateSpectrum();
        TResult r;
        r.overflow = Simulate->DataOverflow;
        r.spectra.emplace_back().SetEqual(*Spectrum);
        // Empty element slots are skipped, so only spectra that exist are compared, in the same
        // row and slot order for every run.
        for (const auto& row : SpectrumElements)
            for (const auto& s : row)
                if (s)
                    r.spectra.emplace_back().SetEqual(*s);
        if (PileupSpectrum)
            r.spectra.emplace_back().SetEqual(*PileupSpectrum);
        Simulate->DoneSpectrum();
        return r;
    }

    static void Geometry(double alpha, double beta, double theta)
    {
        ::Setup->SetAlpha(alpha * kDeg);
        ::Setup->SetBeta(beta * kDeg);
        ::Setup->SetTheta(theta * kDeg);
    }

    // CoPt (1:1) 390, SiO2 550, Si 4e6 in IBM geometry, 2.28 keV/channel + 105.5 keV.
    static void CaseB()
    {
        AddLayer(*Target, {{27, 0.5}, {78, 0.5}}, 390);
        AddLayer(*Target, {{14, 1.0 / 3}, {8, 2.0 / 3}}, 550);
        AddLayer(*Target, {{14, 1.0}}, 4e6);
        Geometry(30, 10, 140);
        ::Setup->Calibration.Set_a(2.28);
        ::Setup->Calibration.Set_b(105.5);
    }
};

// Each case builds its model from scratch and is calculated once with one thread. The runs with 2,
// 3 and 8 threads must then give the same spectra, compared by their bytes and not within a
// tolerance.
TEST_F(PassSplit, AnyNumberOfThreadsGivesTheSpectraOfOne)
{
    struct Case {
        std::string name;
        std::function<void()> build;
    };
    const std::vector<Case> cases = {
        {"A: Au on Si, high accuracy",
         [] {
             AddLayer(*Target, {{79, 1.0}}, 590);
             AddLayer(*Target, {{14, 1.0}}, 10000);
             Geometry(0, 15, 165);
             AddRutherford();
         }},
        {"A: low accuracy, pile-up",
         [] {
             AddLayer(*Target, {{79, 1.0}}, 590);
             AddLayer(*Target, {{14, 1.0}}, 10000);
             Geometry(0, 15, 165);
             // Accuracy 1 is the low-accuracy setting named by the case.
             Calc->Accuracy = 1;
             ::Setup->CalculatePileup = true;
             AddRutherford();
         }},
        {"B: CoPt, SiO2, Si, element and isotope spectra",
         [] {
             CaseB();
             ::Setup->NdO = 1.1e12;
             Calc->ElementSpectrum = true;
             Calc->IsotopeSpectrum = true;
             AddRutherford();
         }},
        {"B: low accuracy, multiple scattering, geometrical straggling",
         [] {
             CaseB();
             Calc->Accuracy = 1;
             Calc->MultipleScattering = true;
             Calc->GeometricalStraggling = true;
             AddRutherford();
         }},
        {"ERD: recoils of hydrogen and carbon from a polymer on Si",
         [] {
             AddLayer(*Target, {{1, 0.5}, {6, 0.5}}, 1500);
             AddLayer(*Target, {{14, 1.0}}, 5000);
             Geometry(75, 75, 30);
             Calc->ElementSpectrum = true;
             // The recoil case adds ERD Rutherford cross sections for the projectile, in place of
             // AddRutherford.
             Target->AddERDRutherford(Projectile->Z, Projectile->M, *ListOfCrSecs);
         }},
        {"dual scattering (the pass runs alone)",
         [] {
             AddLayer(*Target, {{79, 1.0}}, 590);
             AddLayer(*Target, {{14, 1.0}}, 2000);
             Geometry(0, 15, 165);
             Calc->Accuracy = 1;
             Calc->DualScattering = true;
             AddRutherford();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Target, cross sections and calculation settings are reset for every case. The pile-up
        // flag is cleared by hand, or the second case's pile-up would carry into the cases after
        // it.
        Target->Reset();
        ListOfCrSecs->Reset();
        Calc->Reset();
        ::Setup->CalculatePileup = false;
        c.build();
        const TResult one = Run(1);
        // Two empty spectra would compare equal, so the reference must have counts.
        ASSERT_GT(one.spectra[0].Sum(), 0.0);
        for (int32_t threads : {2, 3, 8}) {
            SCOPED_TRACE(threads);
            const TResult many = Run(threads);
            EXPECT_EQ(one.overflow, many.overflow);
            // Asserted, not expected, because the loop below indexes both lists by the same
            // position.
            ASSERT_EQ(one.spectra.size(), many.spectra.size());
            for (size_t s = 0; s < one.spectra.size(); ++s) {
                EXPECT_EQ(one.spectra[s].HighChannel, many.spectra[s].HighChannel) << s;
                // memcmp needs equal bits, so any change in rounding from a different order of
                // summation fails the test.
                EXPECT_EQ(std::memcmp(one.spectra[s].Data.data(), many.spectra[s].Data.data(),
                                      sizeof(double) * one.spectra[s].Data.size()),
                          0)
                    << "spectrum " << s;
            }
        }
    }
}

// Every unit is done once, by the caller or a helper, in job after job; a
// team asked for fewer helpers than it has uses only those.
TEST(WorkTeam, DoesEveryUnitOnceAndReusesItsThreads)
{
    TWorkTeam team;
    team.Grow(3);
    // Asking for fewer helpers than the team has keeps the existing three.
    team.Grow(2); // never shrinks
    EXPECT_EQ(team.Helpers(), 3);
    struct TJob {
        std::vector<std::atomic<int>> done;
        std::atomic<int> maxMember{0};
        explicit TJob(size_t n) : done(n) {}
    };
    // Units cycle 1..9 and helpers 0..3; with periods 9 and 4, every pair occurs within each 36
    // jobs.
    for (int job = 0; job < 2000; ++job) {
        const int32_t units = 1 + job % 9;
        const int32_t helpers = job % 4;
        TJob j{size_t(units)};
        team.Run(
            units, helpers,
            [](void* data, int32_t unit, int32_t member) {
                TJob& jj = *static_cast<TJob*>(data);
                jj.done[size_t(unit)].fetch_add(1);
                int m = jj.maxMember.load();
                // On failure compare_exchange_weak reloads m, so the loop stops once the stored
                // maximum is at least member.
                while (member > m && !jj.maxMember.compare_exchange_weak(m, member)) {
                }
            },
            &j);
        for (int32_t u = 0; u < units; ++u)
            ASSERT_EQ(j.done[size_t(u)].load(), 1) << job << " " << u;
        ASSERT_LE(j.maxMember.load(), helpers) << job;
    }
    // Running jobs does not add helpers.
    EXPECT_EQ(team.Helpers(), 3);
}

} // namespace
