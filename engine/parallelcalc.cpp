#include "engine/parallelcalc.h"

#include "engine/calccontext.h"
#include "engine/modelobjects.h"
#include "engine/simulate.h"
#include "engine/spectrum.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/element.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

namespace {

std::atomic<int32_t> GThreads{0};

} // namespace

int32_t CalculationThreads()
{
    return GThreads.load();
}

void SetCalculationThreads(int32_t Threads)
{
    GThreads.store(std::max(Threads, 0));
}

int32_t EffectiveCalculationThreads()
{
    const int32_t t = GThreads.load();
    if (t > 0)
        return t;
    return std::max(int32_t(std::thread::hardware_concurrency()), 1);
}

// A private copy of the program's model with its own spectra and simulation.
struct TParallelSpectra::TCopy {
    TElement Projectile;
    TSetup Setup;
    TCalc Calc;
    TTarget Target;
    std::unique_ptr<TTarget> TargetOut; // only when the program has a separate one
    TTarget Foil;
    TTarget Window;
    TListOfCrSecs CrSecs;
    TSpectrum Spectrum;
    std::unique_ptr<TSpectrum> Pileup;
    std::unique_ptr<TSpectrum> DSBackground;
    TSimulate Simulate;
    TCalcContext Ctx;

    TCopy()
    {
        Projectile.SetEqual(*::Projectile);
        Setup.SetEqual(*::Setup);
        Calc.SetEqual(*::Calc);
        Calc.LogFile = false;
        Target.SetEqual(*::Target);
        if (::TargetOut && ::TargetOut != ::Target) {
            TargetOut = std::make_unique<TTarget>();
            TargetOut->SetEqual(*::TargetOut);
        }
        Foil.SetEqual(*::Foil);
        Window.SetEqual(*::Window);
        CrSecs.SetEqual(*::ListOfCrSecs);
        if (Setup.CalculatePileup)
            Pileup = std::make_unique<TSpectrum>();
        Ctx.Projectile = &Projectile;
        Ctx.Setup = &Setup;
        Ctx.Calc = &Calc;
        Ctx.Target = &Target;
        Ctx.TargetOut = TargetOut ? TargetOut.get() : &Target;
        Ctx.Foil = &Foil;
        Ctx.Window = &Window;
        Ctx.ListOfCrSecs = &CrSecs;
        Ctx.Spectrum = &Spectrum;
        Ctx.PileupSpectrum = Pileup.get();
        Ctx.DSBackground = &DSBackground;
        Ctx.Private = true;
    }

    void Calculate()
    {
        Spectrum.ResetData();
        if (Pileup)
            Pileup->ResetData();
        DSBackground.reset();
        Simulate.SimulationAborted = false;
        Simulate.DataOverflow = false;
        Simulate.StartCalculateSpectrum(Ctx);
    }
};

TParallelSpectra::TParallelSpectra(int32_t Threads)
    : FThreads(Threads > 0 ? Threads : EffectiveCalculationThreads())
{
}

TParallelSpectra::~TParallelSpectra() = default;

int32_t TParallelSpectra::Threads() const
{
    return (::Calc && ::Calc->LogFile) ? 1 : FThreads;
}

void TParallelSpectra::Run(int32_t NumJobs, const std::function<void(TCalcContext&, int32_t)>& Apply,
                           const std::function<void(const TSpectrum&, int32_t)>& Use)
{
    if (NumJobs <= 0)
        return;
    const size_t workers = size_t(std::min(Threads(), NumJobs));
    while (FCopies.size() < workers)
        FCopies.push_back(std::make_unique<TCopy>());

    std::vector<std::exception_ptr> errors(static_cast<size_t>(NumJobs));
    std::atomic<int32_t> next{0};
    auto work = [&](TCopy& c) {
        for (int32_t j = next++; j < NumJobs; j = next++) {
            try {
                Apply(c.Ctx, j);
                c.Calculate();
                Use(c.Spectrum, j);
            } catch (...) {
                errors[size_t(j)] = std::current_exception();
            }
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(workers - 1);
    for (size_t w = 1; w < workers; ++w)
        threads.emplace_back(work, std::ref(*FCopies[w]));
    work(*FCopies[0]);
    for (std::thread& t : threads)
        t.join();
    for (const std::exception_ptr& e : errors)
        if (e)
            std::rethrow_exception(e);
}

double TSpectrumFitProblem::Chi2(const std::vector<double>& x, bool& Aborted)
{
    TCalcContext program = TCalcContext::Program();
    Apply(program, x);
    ++Evaluations;
    ::Simulate->SimulationAborted = false;
    ::Simulate->DataOverflow = false;
    ::Simulate->CreateSpectrum(0, {});
    struct TDone {
        ~TDone() { ::Simulate->DoneSpectrum(); }
    } done;
    ::Simulate->StartCalculateSpectrum();
    Aborted = ::Simulate->SimulationAborted;
    return Aborted ? 0.0 : Chi2OfSpectrum(*::Spectrum);
}

std::vector<double> TSpectrumFitProblem::Chi2Many(const std::vector<std::vector<double>>& X, bool& Aborted)
{
    Aborted = false;
    if (Parallel() <= 1)
        return TFitProblem::Chi2Many(X, Aborted);
    std::vector<double> y(X.size());
    Evaluations += int32_t(X.size());
    FWorkers.Run(
        int32_t(X.size()), [&](TCalcContext& Ctx, int32_t j) { Apply(Ctx, X[size_t(j)]); },
        [&](const TSpectrum& S, int32_t j) { y[size_t(j)] = Chi2OfSpectrum(S); });
    return y;
}
