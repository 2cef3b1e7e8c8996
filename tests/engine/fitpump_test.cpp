// A fit keeps the window alive and stops when the user aborts: the event pump
// runs between any two spectra and while workers compute, at one thread and
// at several, and an abort anywhere in the fit (simplex, error
// estimate) ends it with the model as it was before, bit for bit. The program's
// worker threads come from one pool that is made once.
//
// Nothing here is timed; a wait that never ends is cut off after minutes and
// reported, so a hang fails instead of stalling the suite.

#include "foundation/units.h"
#include "enginefixture.h"

#include "engine/calccontext.h"
#include "engine/modelobjects.h"
#include "engine/parallelcalc.h"
#include "engine/regions.h"
#include "engine/simfit.h"
#include "engine/simplexfit.h"
#include "engine/spectrum.h"
#include "engine/status.h"
#include "engine/threadpool.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Long enough for any honest wait on a loaded machine; only a hang reaches it.
constexpr auto kHang = std::chrono::minutes(3);

// Every member waits until the caller's routine has run Calls more times
// than when the member began; the routine can only run that often while the
// members compute.
TEST(ThreadPool, CallerRunsItsRoutineWhileMembersComputeAndThePoolIsReused)
{
    TThreadPool pool;
    std::mutex m;
    std::condition_variable cv;
    int32_t calls = 0;
    std::atomic<int32_t> ran{0}, cutOff{0};
    const auto work = [&](int32_t, const std::function<void()>&) {
        std::unique_lock<std::mutex> lock(m);
        const int32_t until = calls + 3;
        if (!cv.wait_for(lock, kHang, [&] { return calls >= until; }))
            ++cutOff;
        ++ran;
    };
    const auto routine = [&] {
        {
            const std::lock_guard<std::mutex> lock(m);
            ++calls;
        }
        cv.notify_all();
    };
    for (int32_t round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        pool.Run(4, work, routine, std::chrono::milliseconds(5));
        EXPECT_EQ(ran.load(), 4 * round);
        EXPECT_EQ(cutOff.load(), 0);
        // made once: the later rounds start no thread
        EXPECT_EQ(pool.Threads(), 4);
    }
    // fewer members than threads: the idle threads serve them
    pool.Run(2, work, routine, std::chrono::milliseconds(5));
    EXPECT_EQ(pool.Threads(), 4);

    // An exception of the routine passes on only after every member ended.
    std::atomic<int32_t> ended{0};
    bool stop = false;
    try {
        pool.Run(
            3,
            [&](int32_t, const std::function<void()>&) {
                std::unique_lock<std::mutex> lock(m);
                cv.wait_for(lock, kHang, [&] { return stop; });
                ++ended;
            },
            [&] {
                {
                    const std::lock_guard<std::mutex> lock(m);
                    stop = true;
                }
                cv.notify_all();
                throw std::runtime_error("pump failed");
            },
            std::chrono::milliseconds(5));
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "pump failed");
    }
    EXPECT_EQ(ended.load(), 3);

    // the program's pool is one object
    EXPECT_EQ(&ThreadPool(), &ThreadPool());
}

// At the process's thread limit the pool cannot start a thread. The second
// of eight workers fails to start here: the members left are done by the
// caller, Run returns normally, and no member runs once Run has returned (a
// member queued for a thread that never came would run later, on a frame that
// is gone).
TEST(ThreadPool, AThreadThatCannotStartLeavesNoTaskBehindItsCaller)
{
    int32_t starts = 0;
    TThreadPool pool([&](std::function<void()> loop) {
        if (++starts == 2)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(std::move(loop));
    });
    for (int32_t round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::atomic<int32_t>> ran(8);
        std::atomic<bool> returned{false};
        std::atomic<int32_t> late{0}, steps{0};
        std::mutex lock;
        std::condition_variable changed;
        // Member 0 holds its thread until member 1 has run: member 1 then
        // needs a thread of its own, and the second start is the one that fails.
        const auto work = [&](int32_t member, const std::function<void()>& step) {
            if (returned.load())
                ++late;
            if (member == 0) {
                std::unique_lock<std::mutex> hold(lock);
                EXPECT_TRUE(changed.wait_for(hold, kHang, [&] { return ran[1].load() > 0; }));
            }
            step();
            {
                const std::lock_guard<std::mutex> hold(lock);
                ++ran[size_t(member)];
            }
            changed.notify_all();
        };
        EXPECT_NO_THROW(pool.Run(
            8, work, [&] { ++steps; }, std::chrono::milliseconds(5)));
        returned = true;
        for (int32_t m = 0; m < 8; ++m)
            EXPECT_EQ(ran[size_t(m)].load(), 1) << "member " << m;
        EXPECT_EQ(late.load(), 0);
        EXPECT_GE(steps.load(), 1);
        // the failed start left no thread behind
        if (round == 1) {
            EXPECT_EQ(pool.Threads(), 1);
        }
    }
    EXPECT_LE(pool.Threads(), 8);
}

// The bits of every value the fit may change.
std::vector<uint64_t> ModelBits()
{
    std::vector<uint64_t> bits;
    auto add = [&](double v) { bits.push_back(std::bit_cast<uint64_t>(v)); };
    add(::Setup->Calibration.a());
    add(::Setup->Calibration.b());
    add(::Setup->NdO);
    for (int32_t l = 1; l <= Target->NumLayers(); ++l) {
        const TLayer& layer = Target->Layer(l);
        add(layer.D);
        add(layer.s2);
        for (int32_t el = 1; el <= layer.NumElements(); ++el)
            add(layer.GetElementAmount(el));
    }
    return bits;
}

class FitPump : public EngineTest {
protected:
    void TearDown() override
    {
        SetCalculationThreads(0);
        if (Status) {
            Status->EventPump = nullptr;
            Status->FitChi2Display = nullptr;
            Status->StatusPanel = nullptr;
            Status->CalculationStep = nullptr;
            Status->AbortCalculation = false;
        }
        EngineTest::TearDown();
    }

    // 2 MeV 4He, 165 degrees, CoPt (1:1) 390e15 at/cm^2 on silicon,
    // 2.28 keV/channel + 105.5 keV, low accuracy; the measurement with
    // Poisson noise; the start of the fit off the truth.
    TSpectrum Model()
    {
        Target->Reset();
        ListOfCrSecs->Reset();
        AddLayer(*Target, {{27, 0.5}, {78, 0.5}}, 390);
        AddLayer(*Target, {{14, 1.0}}, 3000);
        ::Setup->E0 = 2000;
        ::Setup->SetAlpha(0);
        ::Setup->SetBeta(15 * Units::DegToRad);
        ::Setup->SetTheta(165 * Units::DegToRad);
        ::Setup->Calibration.Set_a(2.28);
        ::Setup->Calibration.Set_b(105.5);
        ::Setup->NdO = 2e10;
        Calc->Accuracy = 1;
        AddRutherford();
        Regions->SetNumRegions(1);
        Regions->Region(1).SetMinChannel(300);
        Regions->Region(1).SetMaxChannel(800);
        TSpectrum s = Calculate();
        std::mt19937 rng(20261214);
        for (int c = 0; c <= s.HighChannel; ++c)
            if (s.Data[size_t(c)] > 0) {
                std::poisson_distribution<long> p(s.Data[size_t(c)]);
                s.Data[size_t(c)] = double(p(rng));
            }
        ::Setup->Calibration.Set_a(2.24);
        ::Setup->Calibration.Set_b(110);
        ::Setup->NdO = 2.2e10;
        Target->Layer(1).SetElementAmount(1, 180);
        Target->Layer(1).SetElementAmount(2, 225);
        return s;
    }

    struct TOutcome {
        double Chi2 = 0;
        bool Failed = false;
        std::string Reason;
    };
    // The fit of the calibration, NdO and the composition of layer 1 with the
    // dialog's accuracy (iterations enough to converge), its errors estimated.
    static TOutcome RunFit(const TSpectrum& Measured)
    {
        TOutcome o;
        Simfit::Fit(true, true, false, true, 1, 0, Measured, 500, 0.01, true, 0, o.Chi2, o.Failed, o.Reason);
        return o;
    }
};

// The pump runs at least once between any two spectra at one thread and at
// eight; the status it lets through names the iteration and the error
// estimate, and the chi-square panel follows the lowest chi-square so far.
TEST_F(FitPump, PumpRunsBetweenAnyTwoSpectraAtEveryThreadCount)
{
    for (int32_t threads : {1, 8}) {
        SCOPED_TRACE(threads);
        // The hooks of the previous round hold its locals: none may run while
        // the next measurement is made.
        Status->EventPump = nullptr;
        Status->FitChi2Display = nullptr;
        Status->StatusPanel = nullptr;
        const TSpectrum measured = Model();
        SetCalculationThreads(threads);
        TStatusTextPanel main;
        Status->StatusPanel = &main;
        int32_t pumps = 0, steps = 0, errorTexts = 0, lastStep = 0;
        Status->EventPump = [&] {
            ++pumps;
            const std::string& t = main.Text();
            if (t.rfind("Fitting step ", 0) == 0) {
                ++steps;
                lastStep = std::max(lastStep, std::stoi(t.substr(13)));
            }
            if (t == "Calculating fit errors...")
                ++errorTexts;
        };
        std::vector<double> shown;
        Status->FitChi2Display = [&](double Chi2, int32_t DataPoints, int32_t) {
            shown.push_back(Chi2);
            EXPECT_EQ(DataPoints, Simfit::NumDataPoints(measured, 0));
        };
        const TOutcome o = RunFit(measured);
        ASSERT_FALSE(o.Failed) << o.Reason;
        const Simfit::TFitSummary& s = Simfit::LastFitSummary();
        EXPECT_GE(pumps, s.Evaluations);
        EXPECT_GT(steps, 0);
        EXPECT_GT(lastStep, 1);
        EXPECT_GT(errorTexts, 0);
        ASSERT_FALSE(shown.empty());
        for (size_t k = 1; k < shown.size(); ++k)
            EXPECT_LT(shown[k], shown[k - 1]) << k;
        EXPECT_LE(shown.back(), o.Chi2);
    }
}

// Spectra calculated side by side: each one waits inside its worker until
// the pump has run twice more, which it can only do while they compute.
TEST_F(FitPump, PumpRunsWhileWorkersCompute)
{
    const TSpectrum measured = Model();
    struct TBlocking : TSpectrumFitProblem {
        explicit TBlocking(const TSpectrum& M) : TSpectrumFitProblem(4), measured(M) {}
        int32_t NumParameters() const override { return 1; }
        std::vector<double> Values() override { return {::Setup->NdO}; }
        const TSpectrum& measured;
        mutable std::mutex m;
        mutable std::condition_variable cv;
        mutable int32_t pumps = 0, cutOff = 0;

    protected:
        void Apply(TCalcContext& C, const std::vector<double>& x) override { C.Setup->Calibration.Set_a(x[0]); }
        double Chi2OfSpectrum(const TSpectrum& S) const override
        {
            std::unique_lock<std::mutex> lock(m);
            const int32_t until = pumps + 2;
            if (!cv.wait_for(lock, kHang, [&] { return pumps >= until; }))
                ++cutOff;
            return Simfit::Chi2OfSpectra(measured, S, 0);
        }
    } problem(measured);
    Status->EventPump = [&] {
        {
            const std::lock_guard<std::mutex> lock(problem.m);
            ++problem.pumps;
        }
        problem.cv.notify_all();
    };
    bool aborted = false;
    const std::vector<double> y = problem.Chi2Many({{2.26}, {2.27}, {2.28}, {2.29}}, aborted);
    EXPECT_FALSE(aborted);
    EXPECT_EQ(y.size(), 4u);
    EXPECT_EQ(problem.cutOff, 0);
    EXPECT_GE(problem.pumps, 2);
}

// An abort from the pump at one thread and at eight, early in the simplex,
// late in it (among the fresh simplices around the best point), in the error scans and in the re-fits
// of the error estimate: the fit fails with the abort's text and the model
// holds its values from before the fit in every bit. No calculation of the
// program's own starts after the abort (it would clear the abort flag).
TEST_F(FitPump, AbortRestoresTheModelBitForBit)
{
    enum TPhase { Simplex, LateStep, ErrorScan, ErrorRefit };
    struct TCase {
        int32_t threads;
        TPhase phase;
        const char* name;
    } cases[] = {
        {1, Simplex, "simplex"},    {8, Simplex, "simplex"},      {1, LateStep, "late step"},
        {8, LateStep, "late step"}, {1, ErrorScan, "error scan"}, {8, ErrorScan, "error scan"},
        {1, ErrorRefit, "re-fit"},  {8, ErrorRefit, "re-fit"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.name);
        const TSpectrum measured = Model();
        SetCalculationThreads(c.threads);
        Calc->ElementSpectrum = true;
        const std::vector<uint64_t> before = ModelBits();
        TStatusTextPanel main;
        Status->StatusPanel = &main;
        int32_t pumps = 0, pumpsAfter = -1;
        bool errors = false;
        Status->EventPump = [&] {
            ++pumps;
            if (pumpsAfter >= 0) {
                ++pumpsAfter;
                return;
            }
            const std::string& t = main.Text();
            bool now = false;
            switch (c.phase) {
            case Simplex: now = t == "Fitting step 3..."; break;
            case LateStep: now = !errors && t == "Fitting step 20..."; break;
            case ErrorScan: now = t == "Calculating fit errors..."; break;
            case ErrorRefit: now = errors && t == "Calculating fit errors: re-fit step 2..."; break;
            }
            if (t == "Calculating fit errors...")
                errors = true;
            if (now) {
                Status->AbortCalculation = true;
                pumpsAfter = 0;
            }
        };
        const TOutcome o = RunFit(measured);
        EXPECT_GE(pumpsAfter, 0) << "the abort was not reached";
        EXPECT_TRUE(o.Failed);
        EXPECT_EQ(o.Reason.rfind("The fit was aborted after ", 0), 0u) << o.Reason;
        EXPECT_EQ(Simfit::LastFitSummary().Ending.rfind("Fit aborted after ", 0), 0u);
        EXPECT_EQ(o.Chi2, -1);
        EXPECT_EQ(ModelBits(), before);
        EXPECT_TRUE(Calc->ElementSpectrum);
        EXPECT_TRUE(Status->AbortCalculation);
        // at most the pump of the pass under way once more
        EXPECT_LE(pumpsAfter, 1);
        EXPECT_FALSE(Status->Busy());
        Status->AbortCalculation = false;
        Status->StatusPanel = nullptr;
        Status->EventPump = nullptr;
    }
}

// A spectrum of many steps, with and without dual scattering (whose steps
// are long): an abort asked for from the step callback once the spectrum
// under way has reported k steps ends the fit after at most one further
// step of that spectrum, in the fit's first spectrum and in later ones; the
// fit says it was aborted and the model holds its values from before the fit
// in every bit.
TEST_F(FitPump, AnAbortInsideASpectrumEndsTheFitWithinOneStep)
{
    const TSpectrum measured = Model();
    SetCalculationThreads(1);
    Target->Layer(2).D = 1500;
    Calc->AutoStepWidthIn = false;
    Calc->dEin = 3; // many steps
    ::Setup->DS_PsiIntervals = 3;
    ::Setup->DS_PhiIntervals = 4;
    const std::vector<uint64_t> before = ModelBits();
    for (const bool dual : {true, false}) {
        Calc->DualScattering = dual;
        // the steps of one spectrum at the start values
        int32_t perSpectrum = 0;
        Status->CalculationStep = [&](int32_t Step) { perSpectrum = std::max(perSpectrum, Step); };
        Calculate();
        ASSERT_GT(perSpectrum, 20);

        const struct {
            int32_t spectrum; // the spectrum of the fit under way (from 1)
            int32_t k;        // its steps reported when the abort is asked for
        } abortCases[] = {{1, 1}, {1, perSpectrum / 2}, {2, 1}, {3, 7}};
        for (const auto& c : abortCases) {
            SCOPED_TRACE(testing::Message()
                         << (dual ? "dual scattering" : "single") << ", spectrum " << c.spectrum << ", step " << c.k);
            int32_t spectrum = 0, stepsAfter = -1;
            Status->CalculationStep = [&](int32_t Step) {
                if (Step == 1)
                    ++spectrum;
                if (stepsAfter >= 0) {
                    ++stepsAfter;
                } else if (spectrum == c.spectrum && Step == c.k) {
                    Status->AbortCalculation = true;
                    stepsAfter = 0;
                }
            };
            const TOutcome o = RunFit(measured);
            ASSERT_GE(stepsAfter, 0) << "the abort was not reached";
            EXPECT_LE(stepsAfter, 1);
            EXPECT_TRUE(o.Failed);
            EXPECT_EQ(Simfit::LastFitSummary().End, Simfit::TFitEnd::Aborted);
            EXPECT_EQ(o.Reason.rfind("The fit was aborted after ", 0), 0u) << o.Reason;
            EXPECT_EQ(ModelBits(), before);
            Status->AbortCalculation = false;
        }
    }
    Status->CalculationStep = nullptr;
}

// After an abort no spectrum is started: every later chi-square answers
// aborted at once, one by one and side by side.
TEST_F(FitPump, NoSpectrumStartsAfterTheAbort)
{
    const TSpectrum measured = Model();
    struct TCounted : TSpectrumFitProblem {
        TCounted(const TSpectrum& M, int32_t Threads) : TSpectrumFitProblem(Threads), measured(M) {}
        int32_t NumParameters() const override { return 3; }
        std::vector<double> Values() override
        {
            return {::Setup->Calibration.a(), ::Setup->Calibration.b(), Target->Layer(1).D};
        }
        const TSpectrum& measured;
        std::atomic<int32_t> started{0};

    protected:
        void Apply(TCalcContext& C, const std::vector<double>& x) override
        {
            ++started;
            C.Setup->Calibration.Set_a(x[0]);
            C.Setup->Calibration.Set_b(x[1]);
            C.Target->Layer(1).D = x[2];
        }
        double Chi2OfSpectrum(const TSpectrum& S) const override { return Simfit::Chi2OfSpectra(measured, S, 0); }
    };
    for (int32_t threads : {1, 8}) {
        SCOPED_TRACE(threads);
        ::Setup->Calibration.Set_a(2.24);
        ::Setup->Calibration.Set_b(110);
        Target->Layer(1).D = 420;
        TCounted problem(measured, threads);
        int32_t pumps = 0, startedAtAbort = -1;
        Status->EventPump = [&] {
            if (++pumps == 40 && startedAtAbort < 0) {
                Status->AbortCalculation = true;
                startedAtAbort = problem.started.load();
            }
        };
        const Simfit::TSimplexResult r = Simfit::RunSimplex(problem, -1, 500, 1e-4);
        EXPECT_EQ(r.End, Simfit::TFitEnd::Aborted);
        EXPECT_TRUE(problem.Aborted());
        ASSERT_GE(startedAtAbort, 0);
        EXPECT_EQ(problem.started.load(), startedAtAbort);
        bool aborted = false;
        problem.Chi2({2.28, 105.5, 390}, aborted);
        EXPECT_TRUE(aborted);
        EXPECT_TRUE(problem.Chi2Many({{2.28, 105.5, 390}, {2.27, 105.5, 390}}, aborted).empty());
        EXPECT_TRUE(aborted);
        const Simfit::TErrorResult e = Simfit::ParameterErrors(problem, {2.28, 105.5, 390}, 100, 500, 1e-4);
        EXPECT_TRUE(e.Aborted);
        EXPECT_EQ(problem.started.load(), startedAtAbort);
        Status->EventPump = nullptr;
        Status->AbortCalculation = false;
    }
}

} // namespace
