#pragma once
// Several spectra calculated at once, each on a private copy of the
// program's model, for a caller (the fit) that waits for independent spectra.
//
// Every copy is taken from the program-wide objects when the workers are
// first used; a job sets the values it varies in its copy and reads its
// spectrum. A spectrum calculated on a copy is bit-identical to the same
// calculation on the program's objects, whatever thread runs it. Calculations
// on copies report no progress, write no log and show no messages; while
// they run, the program's own objects are not used. The copies are
// calculated on the program's thread pool; the calling thread waits for them
// and meanwhile runs the caller's routine (the event pump), so a fit keeps
// its window alive, and an abort seen there stops the spectra under way after
// their step under way.

#include "engine/simplexfit.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct TCalcContext;
class TSpectrum;

// Threads for spectra calculated at once: 0 the machine's cores, 1 (the
// default) one spectrum after the other.
int32_t CalculationThreads();
void SetCalculationThreads(int32_t Threads);
// The number CalculationThreads stands for (at least 1).
int32_t EffectiveCalculationThreads();

class TParallelSpectra {
public:
    // Threads: at most this many spectra at once (0: EffectiveCalculationThreads()).
    explicit TParallelSpectra(int32_t Threads = 0);
    ~TParallelSpectra();
    TParallelSpectra(const TParallelSpectra&) = delete;
    TParallelSpectra& operator=(const TParallelSpectra&) = delete;

    // The number of spectra calculated at once; 1 when the program's
    // calculation writes a log (the log keeps its order).
    int32_t Threads() const;

    // Calculates one spectrum per job j = 0 .. NumJobs - 1: Apply(ctx, j)
    // sets job j's values in a copy, Use(spectrum, j) reads the result (both
    // run in a worker thread; Use must only touch what belongs to job j). The
    // first error of a job, in job order, is thrown once all jobs have ended.
    //
    // Wait (when not empty) runs in the calling thread each time a spectrum
    // is done and at least every PumpInterval while spectra are calculated;
    // when it answers true, the jobs not yet started are left out, the
    // spectra under way stop after their step under way (Use is not called
    // for them) and Run returns false. An exception of Wait also leaves them
    // out and passes on after them. True: every job ran.
    bool Run(int32_t NumJobs, const std::function<void(TCalcContext&, int32_t)>& Apply,
             const std::function<void(const TSpectrum&, int32_t)>& Use, const std::function<bool()>& Wait = {});

    // The longest time between two calls of Wait.
    static constexpr std::chrono::milliseconds PumpInterval{50};

private:
    struct TCopy;
    int32_t FThreads;
    std::vector<std::unique_ptr<TCopy>> FCopies;
};

// A fit whose chi-square compares one calculated spectrum: Apply sets the
// parameters x in a context's model (the program's for Chi2, a private copy
// for Chi2Many); Chi2OfSpectrum compares a spectrum and may run in any thread.
//
// The spectrum is proportional to NdO: a point that differs from the last
// calculated one in NdO alone (NdOParameter(), both NdO positive) takes that
// spectrum scaled instead of a calculation, unless pile-up is calculated.
// Chi2 and Chi2Many decide this in the order of the points, so a fit takes
// the same path with any number of threads.
//
// Between any two spectra, and while spectra are calculated side by side,
// the program's event pump runs (Status); an abort asked for there (the
// Status's AbortCalculation) or inside a calculation of the program's own
// ends every later Chi2 and Chi2Many at once with Aborted: no spectrum is
// started after it. An abort asked for before the problem was made is
// forgotten.
class TSpectrumFitProblem : public Simfit::TFitProblem {
public:
    // Threads: as for TParallelSpectra.
    explicit TSpectrumFitProblem(int32_t Threads = 0);
    ~TSpectrumFitProblem() override;
    double Chi2(const std::vector<double>& x, bool& Aborted) override;
    int32_t Parallel() const override { return FWorkers.Threads(); }
    std::vector<double> Chi2Many(const std::vector<std::vector<double>>& X, bool& Aborted) override;
    // The model check's finding at x (the model set to x), empty when the
    // point can be calculated.
    std::string Refuses(const std::vector<double>& x) override;
    // NdO (NdOParameter) is profiled where the spectrum is proportional to
    // it (no pile-up) and it is not held: each spectrum is calculated at the
    // point's NdO (1 where that is not positive) and compared at the NdO of
    // its lowest chi-square (ProfiledChi2OfSpectrum).
    int32_t Profile(bool On, int32_t Held) override;
    bool Profiled(std::vector<double>& x) override;
    bool Residuals(const std::vector<std::vector<double>>& X, std::vector<std::vector<double>>& R,
                   bool& Aborted) override;
    // Whether NdO is profiled now.
    bool ProfilingNdO() const { return FProfiled >= 0; }
    // The chi-square of the spectrum of x as calculated (NdO as in x), when x
    // was calculated while profiling; NaN otherwise.
    double UnprofiledChi2(const std::vector<double>& x) const;
    // The spectrum of the first point of the last Residuals when that point
    // was x, else none.
    const TSpectrum* ResidualSpectrum(const std::vector<double>& x) const
    {
        return FResidualSpectrum && FResidualX == x ? FResidualSpectrum.get() : nullptr;
    }

    int32_t Evaluations = 0; // spectra calculated
    int32_t Scaled = 0;      // spectra scaled from the last one instead
    // Whether the user aborted; the lowest chi-square calculated so far.
    bool Aborted() const { return FAborted; }
    double BestChi2() const { return FBest; }

protected:
    virtual void Apply(TCalcContext& Ctx, const std::vector<double>& x) = 0;
    virtual double Chi2OfSpectrum(const TSpectrum& Simulated) const = 0;
    // The parameter that is NdO; -1 none.
    virtual int32_t NdOParameter() const { return -1; }
    // Whether the problem can profile NdO (ProfiledChi2OfSpectrum); the
    // default cannot.
    virtual bool CanProfileNdO() const { return false; }
    // The chi-square of Simulated scaled by the factor that gives it its
    // lowest chi-square (Factor: that factor, never negative; 1 where the
    // spectrum has nothing to scale). The default scales nothing.
    virtual double ProfiledChi2OfSpectrum(const TSpectrum& Simulated, double& Factor) const;
    // The weighted residuals of Simulated (the chi-square is the sum of their
    // squares); the default has none.
    virtual bool ResidualsOfSpectrum(const TSpectrum& Simulated, std::vector<double>& R) const;
    // Shows the lowest chi-square so far when it fell (the default shows nothing).
    virtual void ShowBestChi2(double Chi2);
    // Lets pending messages run; true once the user has aborted.
    bool Pump();
    // Keeps the abort of a calculation of the program's own.
    void NoteAborted() { FAborted = true; }
    // The spectrum calculated last when it was calculated at x (kept only
    // where a parameter is NdO), else none.
    const TSpectrum* KeptSpectrum(const std::vector<double>& x) const
    {
        return FLast && !FLastX.empty() && FLastX == x ? FLast.get() : nullptr;
    }

private:
    // Whether x differs from the calculated point Last in NdO alone.
    bool OnlyNdO(const std::vector<double>& x, const std::vector<double>& Last) const;
    // Keeps the spectrum of the calculated point x.
    void Remember(const std::vector<double>& x, const TSpectrum& S);
    // Takes a chi-square calculated in the calling thread.
    double Note(double Chi2);
    // Sets x in a context's model (NdO at the profile's base while profiling).
    void ApplyPoint(TCalcContext& Ctx, const std::vector<double>& x);
    // Keeps the profile's factor of the point x.
    void Keep(const std::vector<double>& x, double Factor, double Plain);
    // The chi-square of spectrum S calculated at x (run in any thread):
    // profiled or not; Factor the profile's factor, Plain the chi-square of
    // S as calculated.
    double Score(const TSpectrum& S, double& Factor, double& Plain) const;
    // The NdO a point's spectrum is calculated at while profiling.
    static double ProfileBase(double NdO) { return NdO > 0 && std::isfinite(NdO) ? NdO : 1.0; }

    TParallelSpectra FWorkers;
    std::vector<double> FLastX; // empty: no spectrum kept
    std::unique_ptr<TSpectrum> FLast;
    bool FAborted = false;
    double FBest = std::numeric_limits<double>::infinity();
    int32_t FProfiled = -1;
    std::vector<double> FResidualX;
    std::unique_ptr<TSpectrum> FResidualSpectrum;
    // the profile's factor and the chi-square as calculated of each point
    // calculated while profiling
    std::map<std::vector<double>, std::pair<double, double>> FFactors;
};

// Spectrum S calculated at NdO From, scaled to NdO To.
void ScaleToNdO(TSpectrum& S, double From, double To);
