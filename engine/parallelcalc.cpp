/*
 * Calculates spectra for independent jobs on private copies of the program-wide model, and builds
 * on that a fit problem that turns parameter points into chi-squares. TParallelSpectra keeps a
 * growing set of copies, one per worker, and hands out job indices through an atomic counter,
 * while the calling thread's wait routine can raise a shared stop flag. TSpectrumFitProblem
 * calculates single points on the program's own objects (Chi2) and batches on the copies
 * (Chi2Many, Residuals). All three replace a calculation by scaling when a point differs from an
 * earlier calculated one in NdO alone. Between calls the problem keeps the last spectrum and its
 * point, the abort flag, the best chi-square and the profile factors.
 */
#include "engine/parallelcalc.h"

#include "engine/calccontext.h"
#include "engine/modelcheck.h"
#include "engine/modelobjects.h"
#include "engine/simulate.h"
#include "engine/spectrum.h"
#include "engine/status.h"
#include "engine/threadpool.h"
#include "foundation/messagedlgx.h"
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

// Shared by the whole program and atomic so any thread may read it; 0 means the machine's cores.
std::atomic<int32_t> GThreads{1};

} // namespace

int32_t CalculationThreads() { return GThreads.load(); }

// Negative values are stored as 0, so they also mean the machine's cores.
void SetCalculationThreads(int32_t Threads) { GThreads.store(std::max(Threads, 0)); }

int32_t EffectiveCalculationThreads()
{
    const int32_t t = GThreads.load();
    if (t > 0)
        return t;
    // hardware_concurrency may answer 0 when unknown; the max keeps the result at least 1.
    return std::max(int32_t(std::thread::hardware_concurrency()), 1);
}

// A private copy of the program's model with its own spectra and simulation.
struct TParallelSpectra::TCopy {
    TElement Projectile;
    TSetup Setup;
    TCalc Calc;
    TTarget Target;
    // Null means Ctx.TargetOut points to this copy's own Target, as the program's pointer did.
    std::unique_ptr<TTarget> TargetOut; // only when the program has a separate one
    TTarget Foil;
    TTarget Window;
    TListOfCrSecs CrSecs;
    TSpectrum Spectrum;
    // Exists only when the setup calculates pile-up; Ctx.PileupSpectrum is null otherwise.
    std::unique_ptr<TSpectrum> Pileup;
    std::unique_ptr<TSpectrum> DSBackground;
    TSimulate Simulate;
    // Points into this object's own members, so a copy must stay at its address; FCopies holds
    // each copy through a unique_ptr for that reason.
    TCalcContext Ctx;

    TCopy()
    {
        Projectile.SetEqual(*::Projectile);
        Setup.SetEqual(*::Setup);
        Calc.SetEqual(*::Calc);
        // A copy never writes the log, whatever the program's setting.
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
        // Points to the unique_ptr itself, not to a spectrum, so the calculation can create the
        // background; Calculate drops it before every job.
        Ctx.DSBackground = &DSBackground;
        Ctx.Private = true;
    }

    // Clears the spectra and the simulation's flags first, so a result or an abort of the previous
    // job on this copy cannot leak into the next.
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

// A non-positive count is resolved here once; later changes of the program's setting do not affect
// this object.
TParallelSpectra::TParallelSpectra(int32_t Threads) : FThreads(Threads > 0 ? Threads : EffectiveCalculationThreads()) {}

TParallelSpectra::~TParallelSpectra() = default;

// Read on every call, since the program's log setting may change between runs.
int32_t TParallelSpectra::Threads() const { return (::Calc && ::Calc->LogFile) ? 1 : FThreads; }

bool TParallelSpectra::Run(int32_t NumJobs, const std::function<void(TCalcContext&, int32_t)>& Apply,
                           const std::function<void(const TSpectrum&, int32_t)>& Use, const std::function<bool()>& Wait)
{
    // No jobs count as all done.
    if (NumJobs <= 0)
        return true;
    // No more workers than jobs. Copies persist and only grow: with 8 threads a 3-job run makes 3
    // copies, and a later 8-job run adds 5.
    const size_t workers = size_t(std::min(Threads(), NumJobs));
    while (FCopies.size() < workers)
        FCopies.push_back(std::make_unique<TCopy>());

    // One slot per job, so the error of the lowest job index is thrown whatever order the jobs
    // ended in.
    std::vector<std::exception_ptr> errors(static_cast<size_t>(NumJobs));
    std::atomic<int32_t> next{0};
    std::atomic<bool> stop{false};
    std::atomic<int32_t> done{0};
    // Member indexes FCopies, so each worker has a copy to itself; Step runs after every job.
    auto work = [&](int32_t Member, const std::function<void()>& Step) {
        TCopy& c = *FCopies[size_t(Member)];
        const TMessageDlgX::TQuietScope quiet;
        while (!stop.load()) {
            // The post-increment hands each index to one worker only; indices at or past NumJobs
            // end the worker.
            const int32_t j = next++;
            if (j >= NumJobs)
                break;
            bool stopped = false;
            try {
                Apply(c.Ctx, j);
                // The stop flag is visible to the calculation only while it runs; both paths clear
                // it.
                c.Ctx.Stop = &stop;
                c.Calculate();
                c.Ctx.Stop = nullptr;
                // a spectrum stopped part of the way is no result
                stopped = c.Simulate.SimulationAborted;
                if (!stopped)
                    Use(c.Spectrum, j);
            } catch (...) {
                c.Ctx.Stop = nullptr;
                errors[size_t(j)] = std::current_exception();
            }
            // A job that threw still counts here, but its error is thrown below; only a stopped
            // spectrum keeps Run from returning true.
            if (!stopped)
                ++done;
            Step();
        }
    };
    std::function<void()> whileWaiting;
    if (Wait)
        whileWaiting = [&] {
            try {
                if (Wait())
                    stop.store(true);
            } catch (...) {
                // The stop is set before the exception passes on, so workers take no further jobs.
                stop.store(true);
                throw;
            }
        };
    ThreadPool().Run(int32_t(workers), work, whileWaiting, PumpInterval);
    for (const std::exception_ptr& e : errors)
        if (e)
            std::rethrow_exception(e);
    return done.load() == NumJobs;
}

// The spectrum is proportional to NdO: calculated at 2 and wanted at 3, it is scaled by 1.5. From
// must not be 0; OnlyNdO requires both NdO positive.
void ScaleToNdO(TSpectrum& S, double From, double To) { S.Scale(To / From); }

TSpectrumFitProblem::TSpectrumFitProblem(int32_t Threads) : FWorkers(Threads)
{
    // Forgets an abort asked for before the problem was made.
    if (::Status)
        ::Status->AbortCalculation = false;
}

TSpectrumFitProblem::~TSpectrumFitProblem() = default;

// False when there is no NdO parameter, the sizes differ (an empty Last included), pile-up is
// calculated or either NdO is not positive. With n = 2, x = {1, 5, 2} and Last = {1, 5, 4} give
// true.
bool TSpectrumFitProblem::OnlyNdO(const std::vector<double>& x, const std::vector<double>& Last) const
{
    const int32_t n = NdOParameter();
    if (n < 0 || size_t(n) >= x.size() || Last.size() != x.size() || (::Setup && ::Setup->CalculatePileup))
        return false;
    if (!(x[size_t(n)] > 0 && Last[size_t(n)] > 0))
        return false;
    for (size_t p = 0; p < x.size(); ++p)
        if (p != size_t(n) && x[p] != Last[p])
            return false;
    return true;
}

void TSpectrumFitProblem::ShowBestChi2(double) {}

bool TSpectrumFitProblem::Pump()
{
    // Once aborted, every later call reports the abort without pumping again.
    if (FAborted)
        return true;
    if (::Status) {
        ::Status->ProcessMessages();
        // The next calculation of the program's own clears the flag at its
        // start: the fit keeps it.
        if (::Status->AbortCalculation)
            FAborted = true;
    }
    return FAborted;
}

double TSpectrumFitProblem::Note(double Chi2)
{
    // Only a strictly lower chi-square is shown.
    if (Chi2 < FBest) {
        FBest = Chi2;
        ShowBestChi2(FBest);
    }
    return Chi2;
}

void TSpectrumFitProblem::Remember(const std::vector<double>& x, const TSpectrum& S)
{
    // Kept only when a parameter is NdO, since the spectrum is needed only for scaling.
    if (NdOParameter() < 0)
        return;
    if (!FLast)
        FLast = std::make_unique<TSpectrum>();
    FLast->SetEqual(S);
    FLastX = x;
}

std::string TSpectrumFitProblem::Refuses(const std::vector<double>& x)
{
    // Checks on the program's own objects, which are left set to x.
    TCalcContext program = TCalcContext::Program();
    ApplyPoint(program, x);
    return Modelcheck::FirstInvalidValue(program);
}

void TSpectrumFitProblem::ApplyPoint(TCalcContext& Ctx, const std::vector<double>& x)
{
    Apply(Ctx, x);
    // While profiling, the model's NdO is replaced by its base: the value itself when positive and
    // finite, else 1.
    if (FProfiled >= 0 && size_t(FProfiled) < x.size())
        Ctx.Setup->NdO = ProfileBase(x[size_t(FProfiled)]);
}

double TSpectrumFitProblem::ProfiledChi2OfSpectrum(const TSpectrum& Simulated, double& Factor) const
{
    Factor = 1;
    return Chi2OfSpectrum(Simulated);
}

bool TSpectrumFitProblem::ResidualsOfSpectrum(const TSpectrum&, std::vector<double>&) const { return false; }

double TSpectrumFitProblem::Score(const TSpectrum& S, double& Factor, double& Plain) const
{
    Factor = 1;
    if (FProfiled < 0)
        return Plain = Chi2OfSpectrum(S);
    // Plain is always the chi-square as calculated; only the return value is profiled.
    Plain = Chi2OfSpectrum(S);
    return ProfiledChi2OfSpectrum(S, Factor);
}

void TSpectrumFitProblem::Keep(const std::vector<double>& x, double Factor, double Plain)
{
    // Stored only while profiling, keyed by the exact point vector.
    if (FProfiled >= 0)
        FFactors[x] = {Factor, Plain};
}

double TSpectrumFitProblem::UnprofiledChi2(const std::vector<double>& x) const
{
    const auto it = FFactors.find(x);
    return it == FFactors.end() ? std::numeric_limits<double>::quiet_NaN() : it->second.second;
}

int32_t TSpectrumFitProblem::Profile(bool On, int32_t Held)
{
    const int32_t n = NdOParameter();
    // Profiling is off when the problem cannot profile, there is no NdO parameter, NdO is held or
    // pile-up is calculated.
    FProfiled = On && CanProfileNdO() && n >= 0 && n != Held && !(::Setup && ::Setup->CalculatePileup) ? n : -1;
    // Factors from an earlier profile no longer apply.
    FFactors.clear();
    return FProfiled;
}

bool TSpectrumFitProblem::Profiled(std::vector<double>& x)
{
    if (FProfiled < 0 || size_t(FProfiled) >= x.size())
        return false;
    const auto it = FFactors.find(x);
    // A missing, zero, negative or NaN factor leaves x unchanged and answers false.
    if (it == FFactors.end() || !(it->second.first > 0))
        return false;
    // a factor of 1 within rounding leaves the value as it is, so that a
    // fit from its own result returns that result to the last bit
    if (std::fabs(it->second.first - 1) > 1e-12)
        x[size_t(FProfiled)] = ProfileBase(x[size_t(FProfiled)]) * it->second.first;
    return true;
}

bool TSpectrumFitProblem::Residuals(const std::vector<std::vector<double>>& X, std::vector<std::vector<double>>& R,
                                    bool& Aborted)
{
    Aborted = Pump();
    if (Aborted)
        return false;
    R.assign(X.size(), {});
    if (X.empty())
        return true;
    // points that differ from the first in NdO alone are scaled from its
    // spectrum
    const int32_t n = NdOParameter();
    std::vector<int32_t> calculated;
    std::vector<size_t> scaled;
    for (size_t j = 0; j < X.size(); ++j) {
        // Compared with X[0], not with the last calculated point; j > 0 makes X[0] itself always
        // calculated.
        if (j > 0 && OnlyNdO(X[j], X[0]))
            scaled.push_back(j);
        else
            calculated.push_back(int32_t(j));
    }
    if (!FResidualSpectrum)
        FResidualSpectrum = std::make_unique<TSpectrum>();
    // Cleared first, so ResidualSpectrum answers none when this run aborts.
    FResidualX.clear();
    TSpectrum& first = *FResidualSpectrum;
    // Atomic because Use runs in worker threads.
    std::atomic<bool> have{true};
    Evaluations += int32_t(calculated.size());
    const bool all = FWorkers.Run(
        int32_t(calculated.size()), [&](TCalcContext& Ctx, int32_t k) { Apply(Ctx, X[size_t(calculated[size_t(k)])]); },
        [&](const TSpectrum& S, int32_t k) {
            const size_t j = size_t(calculated[size_t(k)]);
            if (!ResidualsOfSpectrum(S, R[j]))
                have.store(false);
            // Index 0 is always calculated, so first holds X[0]'s spectrum before the scaling loop
            // below.
            if (j == 0)
                first.SetEqual(S);
        },
        [this] { return Pump(); });
    if (!all) {
        Aborted = true;
        return false;
    }
    // Set only once every spectrum succeeded.
    FResidualX = X[0];
    for (const size_t j : scaled) {
        ++Scaled;
        TSpectrum s;
        s.SetEqual(first);
        ScaleToNdO(s, X[0][size_t(n)], X[j][size_t(n)]);
        if (!ResidualsOfSpectrum(s, R[j]))
            have.store(false);
    }
    return have.load();
}

double TSpectrumFitProblem::Chi2(const std::vector<double>& x, bool& Aborted)
{
    Aborted = Pump();
    if (Aborted)
        return 0.0;
    TCalcContext program = TCalcContext::Program();
    ApplyPoint(program, x);
    // FLastX is empty after a calculation that did not finish, so that case always calculates.
    if (OnlyNdO(x, FLastX)) {
        ++Scaled;
        TSpectrum s;
        s.SetEqual(*FLast);
        ScaleToNdO(s, FLastX[size_t(NdOParameter())], x[size_t(NdOParameter())]);
        double factor = 1, plain = 0;
        const double y = Score(s, factor, plain);
        Keep(x, factor, plain);
        return Note(y);
    }
    // Cleared before calculating, so an aborted calculation leaves no kept point.
    FLastX.clear();
    ++Evaluations;
    ::Simulate->SimulationAborted = false;
    ::Simulate->DataOverflow = false;
    ::Simulate->CreateSpectrum(0, {});
    // Calls DoneSpectrum on every way out, exceptions included.
    struct TDone {
        ~TDone() { ::Simulate->DoneSpectrum(); }
    } done;
    TCalcContext ctx = TCalcContext::Program();
    ::Simulate->StartCalculateSpectrum(ctx);
    Aborted = ::Simulate->SimulationAborted;
    if (Aborted) {
        // An abort inside the program's own calculation ends every later call at once.
        FAborted = true;
        return 0.0;
    }
    Remember(x, *::Spectrum);
    double factor = 1, plain = 0;
    const double y = Score(*::Spectrum, factor, plain);
    Keep(x, factor, plain);
    return Note(y);
}

std::vector<double> TSpectrumFitProblem::Chi2Many(const std::vector<std::vector<double>>& X, bool& Aborted)
{
    Aborted = Pump();
    if (Aborted)
        return {};
    if (Parallel() <= 1)
        return TFitProblem::Chi2Many(X, Aborted);
    // Which points are calculated and which are scaled from the point
    // calculated last before them (-1: the one kept from earlier).
    std::vector<int32_t> calculated, from(X.size(), -2);
    {
        // Each point is compared with the last calculated point before it, starting from the kept
        // one. With nothing kept and X = {a, a', b, b'}, where the primes differ in NdO alone,
        // calculated = {0, 2} and from = {-2, 0, -2, 2}; -2 marks a calculated point.
        const std::vector<double>* last = &FLastX;
        int32_t lastIndex = -1;
        for (size_t j = 0; j < X.size(); ++j) {
            if (OnlyNdO(X[j], *last)) {
                from[j] = lastIndex;
            } else {
                calculated.push_back(int32_t(j));
                last = &X[j];
                lastIndex = int32_t(j);
            }
        }
    }
    // Spectra are kept only when scaling is possible.
    const bool keep = NdOParameter() >= 0;
    std::vector<double> y(X.size()), factors(X.size(), 1.0), plain(X.size(), 0.0);
    std::vector<std::unique_ptr<TSpectrum>> spectra(X.size());
    Evaluations += int32_t(calculated.size());
    const bool all = FWorkers.Run(
        int32_t(calculated.size()),
        [&](TCalcContext& Ctx, int32_t k) { ApplyPoint(Ctx, X[size_t(calculated[size_t(k)])]); },
        [&](const TSpectrum& S, int32_t k) {
            const size_t j = size_t(calculated[size_t(k)]);
            y[j] = Score(S, factors[j], plain[j]);
            if (keep) {
                spectra[j] = std::make_unique<TSpectrum>();
                spectra[j]->SetEqual(S);
            }
        },
        [this] { return Pump(); });
    if (!all) {
        Aborted = true;
        return {};
    }
    const int32_t n = NdOParameter();
    for (size_t j = 0; j < X.size(); ++j) {
        if (from[j] == -2)
            continue;
        ++Scaled;
        // A from of -1 means the kept spectrum; a non-negative from implies an NdO parameter, so
        // that point's spectrum was kept.
        const TSpectrum& base = from[j] < 0 ? *FLast : *spectra[size_t(from[j])];
        const std::vector<double>& baseX = from[j] < 0 ? FLastX : X[size_t(from[j])];
        TSpectrum s;
        s.SetEqual(base);
        ScaleToNdO(s, baseX[size_t(n)], X[j][size_t(n)]);
        y[j] = Score(s, factors[j], plain[j]);
    }
    // Keep and Note run here in point order in the calling thread, so FFactors and FBest change in
    // one thread only.
    for (size_t j = 0; j < X.size(); ++j) {
        Keep(X[j], factors[j], plain[j]);
        Note(y[j]);
    }
    // The last calculated point becomes the base for scaling in the next call.
    if (keep && !calculated.empty())
        Remember(X[size_t(calculated.back())], *spectra[size_t(calculated.back())]);
    return y;
}
