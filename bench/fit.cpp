// bench-libs: tarvex_engine
// Fits of case B (2 MeV 4He, IBM alpha 30, theta 140, CoPt (1:1) 390, SiO2
// 550, Si 4e6 (1e15 at/cm^2), 2.28 keV/channel + 105.5 keV, 15 keV FWHM,
// NdO 1.1e12) against its spectrum with Poisson noise (fixed seed) in the
// regions of the Si and O signals and of Co and Pt, from NdO 1.045e12, 370,
// 580 and 2.27 keV/channel, at high and low accuracy:
//   - FourParameters: NdO, the thicknesses of the CoPt and SiO2 layers and the
//     calibration slope, through the simplex of the fit, with 1 to 8 threads
//     (spectra evaluated, spectra scaled in NdO, iterations, final
//     chi-square and whether the fit converged as counters; "to_0.1" and
//     "to_min": the spectra calculated until the lowest chi-square so far
//     first lay within 0.1 and within 0.01 of case B's minimum, that of a
//     fit at 1e-6 from the truth at the same calculation accuracy; -1 never);
//     FourParametersWithErrors adds the error estimate;
//   - CalibrationParticlesComposition: the fit command's choice of a, b, NdO
//     and the amounts of Co and Pt;
//   - Table: the fit problems of tests/support/fitproblems.h (Au/Si from
//     offsets 0, +1 and +5 keV, Ni/Ti/Ni, CoPt/SiO2/Si, a model that does
//     not match its data), ten seeded starts each, through the fit command's
//     choice, at the fit dialog's defaults (accuracy 0.01, 50 iterations) and
//     at 0.001 (5000 iterations); counters: the fits that converged, the
//     worst and the mean chi-square above the problem's minimum (the fit at
//     1e-6 from the truth) of the converged ones and of all, the mean
//     iterations and spectra evaluated;
//   - Starts: the groups of starts of tests/support/fitcheck.h (the Fe/Ni
//     layer's amounts with the calibration and particles*sr from 20 near
//     starts; Au/Si, Ni/Ti/Ni and CoPt/SiO2/Si from 10 starts of every value
//     times U(0.8, 1.2); Fe/Ni from 10 calibrations that put the signals
//     outside the regions; the thin Au layer from 10 starts with the offset
//     at 0; the rough Au layer from 10 near starts; each of the last three
//     from its minimum), with the test's checks: at tol 2 each start pressed
//     at the fit dialog's defaults until it converges (at most 8 presses),
//     at tol 3 one fit at 0.001 with 1000 iterations; counters: the starts
//     that converged ("within_1", "within_3": within so many presses),
//     "false_converged" the converged ends that fail the Gauss-Newton check,
//     lie above the minimum by more than max(1, reduced chi-square) or hold
//     less than half the measured counts in the regions, "repeats" the
//     presses that gave back their start values, the mean of the final
//     chi-square ("chi2"), of its excess above the minimum ("chi2_excess")
//     and of the iterations and spectra of a start's fits; the minimum
//     ("chi2_min").
//   - AbortLatency: that fit aborted from the event pump in the middle of
//     its simplex, with 1 or 8 threads; the time is the wait from the abort
//     to the end of the fit (the model restored), the counter "pumps" the
//     calls of the pump before the abort.

#include "benchcases.h"
#include "tests/support/fitcheck.h"
#include "tests/support/fitproblems.h"
#include "engine/globals.h"
#include "engine/calccontext.h"
#include "engine/modelobjects.h"
#include "engine/parallelcalc.h"
#include "engine/regions.h"
#include "engine/simfit.h"
#include "engine/simplexfit.h"
#include "engine/simulate.h"
#include "engine/status.h"
#include "foundation/globals.h"
#include "foundation/globals.h"
#include "foundation/messagedlgx.h"
#include "foundation/tpath.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/element.h"
#include "physics/globals.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <utility>
#include <vector>

namespace {

using namespace benchcases;

// Case B and the fit regions.
void fitCase(int accuracy)
{
    caseB(1.1e12);
    Calc->Accuracy = accuracy;
    const int regions[3][2] = {{150, 475}, {600, 655}, {725, 790}};
    Regions->SetNumRegions(3);
    for (int r = 1; r <= 3; ++r) {
        Regions->Region(r).SetMinChannel(regions[r - 1][0]);
        Regions->Region(r).SetMaxChannel(regions[r - 1][1]);
    }
}

TSpectrum syntheticMeasurement()
{
    Simulate->SimulationAborted = false;
    Simulate->CreateSpectrum(0, {});
    Simulate->StartCalculateSpectrum();
    TSpectrum s;
    s.SetEqual(*Spectrum);
    Simulate->DoneSpectrum();
    std::mt19937 rng(4242);
    for (int c = 0; c <= s.HighChannel; ++c)
        if (s.Data[size_t(c)] > 0) {
            std::poisson_distribution<long> p(s.Data[size_t(c)]);
            s.Data[size_t(c)] = double(p(rng));
        }
    return s;
}

// NdO, D(CoPt), D(SiO2), a; Threads spectra at once. With Minimum set, the
// spectra calculated until the lowest chi-square first lay within 0.1 and
// 0.01 of it are kept.
class TFourParameters : public TSpectrumFitProblem {
public:
    TFourParameters(const TSpectrum& m, int32_t Threads) : TSpectrumFitProblem(Threads), measured(m) {}
    int32_t NumParameters() const override { return 4; }
    std::vector<double> Values() override
    {
        return {Setup->NdO, Target->Layer(1).D, Target->Layer(2).D, Setup->Calibration.a()};
    }
    double Chi2(const std::vector<double>& x, bool& Aborted) override
    {
        const double y = TSpectrumFitProblem::Chi2(x, Aborted);
        NoteBest();
        return y;
    }
    std::vector<double> Chi2Many(const std::vector<std::vector<double>>& X, bool& Aborted) override
    {
        std::vector<double> y = TSpectrumFitProblem::Chi2Many(X, Aborted);
        NoteBest();
        return y;
    }
    const TSpectrum& measured;
    double Minimum = -std::numeric_limits<double>::infinity();
    int32_t ToWithin01 = -1, ToWithin001 = -1;

protected:
    void Apply(TCalcContext& C, const std::vector<double>& x) override
    {
        C.Setup->NdO = x[0];
        C.Target->Layer(1).D = x[1];
        C.Target->Layer(2).D = x[2];
        C.Setup->Calibration.Set_a(x[3]);
    }
    double Chi2OfSpectrum(const TSpectrum& S) const override { return Simfit::Chi2OfSpectra(measured, S, 0); }
    int32_t NdOParameter() const override { return 0; }

private:
    void NoteBest()
    {
        if (ToWithin01 < 0 && BestChi2() <= Minimum + 0.1)
            ToWithin01 = Evaluations;
        if (ToWithin001 < 0 && BestChi2() <= Minimum + 0.01)
            ToWithin001 = Evaluations;
    }
};

// Case B's minimum at a calculation accuracy: a fit at 1e-6 from the truth.
double caseBMinimum(const TSpectrum& measured, int accuracy)
{
    static std::map<int, double> minima;
    const auto found = minima.find(accuracy);
    if (found != minima.end())
        return found->second;
    fitCase(accuracy);
    TFourParameters problem(measured, 1);
    const double m = Simfit::RunSimplex(problem, -1, 5000, 1e-6).Chi2;
    minima[accuracy] = m;
    return m;
}

void startOff()
{
    Setup->NdO = 1.045e12;
    Target->Layer(1).D = 370;
    Target->Layer(2).D = 580;
    Setup->Calibration.Set_a(2.27);
}

// The fit, and with errors > 0 its error estimate after it.
void Fit(benchmark::State& state, bool errors)
{
    program();
    fitCase(int(state.range(0)));
    const TSpectrum measured = syntheticMeasurement();
    const double minimum = caseBMinimum(measured, int(state.range(0)));
    int evaluations = 0, scaled = 0, iterations = 0, converged = 0, to01 = -1, to001 = -1;
    double chi2 = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fitCase(int(state.range(0)));
        startOff();
        state.ResumeTiming();
        TFourParameters problem(measured, int32_t(state.range(2)));
        problem.Minimum = minimum;
        const double maxError = std::pow(10.0, -double(state.range(1)));
        const Simfit::TSimplexResult r = Simfit::RunSimplex(problem, -1, 500, maxError);
        if (errors)
            benchmark::DoNotOptimize(Simfit::ParameterErrors(problem, r.x, r.Chi2, 500, maxError).Errors);
        evaluations = problem.Evaluations;
        scaled = problem.Scaled;
        iterations = r.Iterations;
        converged = r.End == Simfit::TFitEnd::Converged ? 1 : 0;
        chi2 = r.Chi2;
        to01 = problem.ToWithin01;
        to001 = problem.ToWithin001;
        benchmark::DoNotOptimize(r.Chi2);
    }
    state.counters["to_0.1"] = to01;
    state.counters["to_min"] = to001;
    state.counters["evaluations"] = evaluations;
    state.counters["scaled"] = scaled;
    state.counters["iterations"] = iterations;
    state.counters["chi2"] = chi2;
    state.counters["converged"] = converged;
}

void FourParameters(benchmark::State& state) { Fit(state, false); }

void FourParametersWithErrors(benchmark::State& state) { Fit(state, true); }

void CalibrationParticlesComposition(benchmark::State& state)
{
    program();
    fitCase(int(state.range(0)));
    const TSpectrum measured = syntheticMeasurement();
    for (auto _ : state) {
        state.PauseTiming();
        fitCase(int(state.range(0)));
        startOff();
        state.ResumeTiming();
        double chi2 = 0;
        bool failed = false;
        std::string reason;
        Simfit::Fit(true, true, false, true, 1, 0, measured, 500, 1e-3, false, 0, chi2, failed, reason);
        benchmark::DoNotOptimize(chi2);
    }
}

// Problem range(0) (Au/Si: range(2) the offset group 0, 1, 5 keV), accuracy
// 10^-range(1).
void Table(benchmark::State& state)
{
    using namespace fitproblems;
    program();
    const size_t k = size_t(state.range(0));
    const double maxError = std::pow(10.0, -double(state.range(1)));
    const int32_t maxIterations = state.range(1) == 2 ? 50 : 5000;
    const TSpectrum measured = Measured(k, 0);
    Model(k, 0);
    const double chi2Min = fitproblems::Fit(k, measured, 5000, 1e-6).Chi2;
    int converged = 0, fits = 0;
    double worstConverged = 0, sumExcess = 0, iterations = 0, evaluations = 0;
    for (auto _ : state) {
        converged = fits = 0;
        worstConverged = sumExcess = iterations = evaluations = 0;
        for (int s = 0; s < 10; ++s) {
            Model(k, 0);
            SetValues(k, Start(k, s, std::string(Problems()[k].Name) == "Au/Si" ? double(state.range(2)) : -1));
            const TOutcome o = fitproblems::Fit(k, measured, maxIterations, maxError);
            ++fits;
            const double excess = o.Chi2 - chi2Min;
            if (o.End == Simfit::TFitEnd::Converged) {
                ++converged;
                worstConverged = std::max(worstConverged, excess);
            }
            sumExcess += excess;
            iterations += o.Iterations;
            evaluations += o.Evaluations;
        }
    }
    state.counters["converged"] = converged;
    state.counters["chi2_min"] = chi2Min;
    state.counters["chi2_excess_converged_max"] = worstConverged;
    state.counters["chi2_excess_mean"] = sumExcess / std::max(fits, 1);
    state.counters["iterations"] = iterations / std::max(fits, 1);
    state.counters["evaluations"] = evaluations / std::max(fits, 1);
}

// Case range(0) of fitproblems::StartCases(); at the fit dialog's defaults
// pressed until converged (range(1) 2) or one fit at 0.001 (3).
void Starts(benchmark::State& state)
{
    using namespace fitproblems;
    program();
    const TStartCase& c = StartCases()[size_t(state.range(0))];
    const bool presses = state.range(1) == 2;
    const size_t k = c.Problem;
    const int accuracy = Problems()[k].Accuracy;
    const TSpectrum measured = Measured(k, accuracy);
    const TMinimum minimum = FindMinimum(k, measured);
    const double regionCounts = RegionCounts(measured, measured);
    const int starts = c.Group == TStartGroup::AtMinimum ? 1 : c.Group == TStartGroup::NearCorrelated ? 20 : 10;
    int converged = 0, within1 = 0, within3 = 0, falseConverged = 0, repeats = 0;
    double chi2 = 0, excess = 0, iterations = 0, evaluations = 0;
    for (auto _ : state) {
        converged = within1 = within3 = falseConverged = repeats = 0;
        chi2 = excess = iterations = evaluations = 0;
        for (int s = 0; s < starts; ++s) {
            Model(k, accuracy);
            SetValues(k, CaseStart(c, s, minimum));
            TOutcome o;
            for (int press = 1; press <= (presses ? 8 : 1); ++press) {
                const std::vector<double> before = Values(k);
                o = presses ? fitproblems::Fit(k, measured, 50, 0.01) : fitproblems::Fit(k, measured, 1000, 0.001);
                iterations += o.Iterations;
                evaluations += o.Evaluations;
                if (o.End == Simfit::TFitEnd::Converged) {
                    ++converged;
                    within1 += press == 1 ? 1 : 0;
                    within3 += press <= 3 ? 1 : 0;
                    const TNewtonCheck n = NewtonCheck(k, measured, o.x);
                    const bool collapsed = !(RegionCounts(SpectrumAt(k, o.x), measured) >= 0.5 * regionCounts);
                    const bool above = c.Group != TStartGroup::Wide && !(o.Chi2 - minimum.Chi2 <= minimum.Bound);
                    if (!(n.Gain <= Simfit::ConvergenceTolerance(presses ? 0.01 : 0.001, n.Reduced)) || collapsed ||
                        above)
                        ++falseConverged;
                    break;
                }
                if (o.x == before) {
                    ++repeats;
                    break;
                }
                if (o.End != Simfit::TFitEnd::IterationLimit)
                    break;
            }
            chi2 += o.Chi2;
            excess += o.Chi2 - minimum.Chi2;
        }
    }
    state.counters["converged"] = converged;
    if (presses) {
        state.counters["within_1"] = within1;
        state.counters["within_3"] = within3;
        state.counters["repeats"] = repeats;
    }
    state.counters["false_converged"] = falseConverged;
    state.counters["chi2_min"] = minimum.Chi2;
    state.counters["chi2"] = chi2 / starts;
    state.counters["chi2_excess"] = excess / starts;
    state.counters["iterations"] = iterations / starts;
    state.counters["evaluations"] = evaluations / starts;
}

void AbortLatency(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    program();
    fitCase(int(state.range(0)));
    const TSpectrum measured = syntheticMeasurement();
    SetCalculationThreads(int32_t(state.range(1)));
    // the abort comes when the fit has calculated a few spectra
    const int32_t abortAt = state.range(1) > 1 ? 12 : 40;
    int32_t pumps = 0;
    double worst = 0;
    for (auto _ : state) {
        fitCase(int(state.range(0)));
        startOff();
        Clock::time_point asked{};
        pumps = 0;
        Status->EventPump = [&] {
            if (++pumps == abortAt) {
                Status->AbortCalculation = true;
                asked = Clock::now();
            }
        };
        double chi2 = 0;
        bool failed = false;
        std::string reason;
        Simfit::Fit(true, true, false, true, 1, 0, measured, 500, 1e-3, false, 0, chi2, failed, reason);
        const double wait = std::chrono::duration<double>(Clock::now() - asked).count();
        if (chi2 != -1 || asked == Clock::time_point{})
            state.SkipWithError("the fit was not aborted");
        state.SetIterationTime(wait);
        worst = std::max(worst, wait);
    }
    Status->EventPump = nullptr;
    SetCalculationThreads(0);
    state.counters["pumps"] = pumps;
    state.counters["worst_ms"] = 1000 * worst;
}

} // namespace

// accuracy 0 high, 1 low; fit accuracy (MaxError) 10^-tol
BENCHMARK(FourParameters)
    ->ArgsProduct({{0, 1}, {2, 3, 4}, {1, 2, 4, 8}})
    ->ArgNames({"accuracy", "tol", "threads"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(FourParametersWithErrors)
    ->ArgsProduct({{0, 1}, {4}, {1, 8}})
    ->ArgNames({"accuracy", "tol", "threads"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(CalibrationParticlesComposition)->Arg(0)->Arg(1)->ArgName("accuracy")->Unit(benchmark::kMillisecond);
// problem (0 Au/Si, 1 Ni/Ti/Ni, 2 CoPt/SiO2/Si, 3 mismatch), accuracy
// 10^-tol, Au/Si offset
BENCHMARK(Table)
    ->Args({0, 2, 0})
    ->Args({0, 3, 0})
    ->Args({0, 2, 1})
    ->Args({0, 3, 1})
    ->Args({0, 2, 5})
    ->Args({0, 3, 5})
    ->Args({1, 2, 0})
    ->Args({1, 3, 0})
    ->Args({2, 2, 0})
    ->Args({2, 3, 0})
    ->Args({3, 2, 0})
    ->Args({3, 3, 0})
    ->ArgNames({"problem", "tol", "offset"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
// case of fitproblems::StartCases() (0 Fe/Ni near, 1-3 Au/Si, Ni/Ti/Ni and
// CoPt/SiO2/Si wide, 4 Fe/Ni outside, 5 thin Au offset 0, 6 rough Au near,
// 7-9 Fe/Ni, thin Au and rough Au at the minimum); tol 2 presses at the
// defaults, 3 one fit at 0.001
BENCHMARK(Starts)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {2, 3}})
    ->ArgNames({"case", "tol"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(AbortLatency)
    ->ArgsProduct({{0, 1}, {1, 8}})
    ->ArgNames({"accuracy", "threads"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
