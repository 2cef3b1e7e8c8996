// bench-libs: tarvex_engine
// The spectrum calculation alone (data loaded, tables generated, no start-up):
//   case A: 2 MeV 4He, theta 165, alpha 0, 590e15 Au on 10000e15 Si, 1 keV/channel
//           from 0, 15 keV FWHM, NdO 1e12, Ziegler-Biersack, Chu, Andersen;
//   case B: 2 MeV 4He, IBM alpha 30, theta 140, CoPt (1:1) 390, SiO2 550,
//           Si 4e6 (1e15 at/cm^2), 2.28 keV/channel + 105.5 keV, 15 keV FWHM;
//   sublayers N: the setup of case A with N alternating Au and Si sublayers of
//           2000e15 in all on 10000e15 Si (N = 1, 10, 100, 1000);
//   graded N: the same with N sublayers of AuxSi1-x, x falling from 1 to 0
//           (N = 10, 100, 1000; every sublayer a composition of its own);
// each at high and low accuracy, on one thread.

#include "benchcases.h"
#include "engine/exittables.h"
#include "engine/globals.h"
#include "engine/modelobjects.h"
#include "engine/simulate.h"
#include "foundation/globals.h"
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

#include <memory>
#include <utility>
#include <vector>

namespace {

using namespace benchcases;

void run(benchmark::State& state, void (*build)(), int accuracy, bool tables = true)
{
    program();
    build();
    Calc->Accuracy = accuracy;
    Simulate->UseExitTables = tables;
    Simulate->CreateSpectrum(0, {});
    Simulate->StartCalculateSpectrum(); // loads and generates the stopping data once
    for (auto _ : state) {
        Simulate->ResetSpectrumData(true, true);
        Simulate->CalculateSpectrum();
        benchmark::DoNotOptimize(Spectrum->Data[100]);
    }
    state.counters["counts"] = Spectrum->Sum();
    if (Simulate->UseExitTables) {
        state.counters["crossed"] = double(Simulate->ExitTables().Crossed);
        state.counters["layers"] = double(Simulate->ExitTables().LeftToLayers);
        state.counters["nodes"] = double(Simulate->ExitTables().NodesBuilt);
        state.counters["alone"] = double(Simulate->ExitTables().LayersAlone);
        state.counters["runs"] = double(Simulate->ExitTables().Runs);
        state.counters["MB"] = double(Simulate->ExitTables().MemoryBytes()) / (1 << 20);
    }
    Simulate->DoneSpectrum();
    Simulate->UseExitTables = true;
}

void CaseA_High(benchmark::State& s) { run(s, caseA, 0); }
void CaseA_Low(benchmark::State& s) { run(s, caseA, 1); }
void CaseB_High(benchmark::State& s) { run(s, caseB, 0); }
void CaseB_Low(benchmark::State& s) { run(s, caseB, 1); }

template <int N>
void buildSublayers()
{
    sublayers(N);
}
void (*const kSublayerBuilds[])() = {buildSublayers<1>, buildSublayers<10>, buildSublayers<100>, buildSublayers<1000>};
template <int N>
void buildGraded()
{
    graded(N);
}
void (*const kGradedBuilds[])() = {buildGraded<10>, buildGraded<100>, buildGraded<1000>};
void Graded_High(benchmark::State& s) { run(s, kGradedBuilds[s.range(0)], 0); }
void Graded_Low(benchmark::State& s) { run(s, kGradedBuilds[s.range(0)], 1); }
void Graded_LayerByLayer_High(benchmark::State& s) { run(s, kGradedBuilds[s.range(0)], 0, false); }
void Graded_LayerByLayer_Low(benchmark::State& s) { run(s, kGradedBuilds[s.range(0)], 1, false); }
void Sublayers_High(benchmark::State& s) { run(s, kSublayerBuilds[s.range(0)], 0); }
void Sublayers_Low(benchmark::State& s) { run(s, kSublayerBuilds[s.range(0)], 1); }
// The same without the exit tables: every particle crosses the layers one by one.
void Sublayers_LayerByLayer_High(benchmark::State& s) { run(s, kSublayerBuilds[s.range(0)], 0, false); }
void Sublayers_LayerByLayer_Low(benchmark::State& s) { run(s, kSublayerBuilds[s.range(0)], 1, false); }

} // namespace

BENCHMARK(CaseA_High)->Unit(benchmark::kMillisecond);
BENCHMARK(CaseA_Low)->Unit(benchmark::kMillisecond);
BENCHMARK(CaseB_High)->Unit(benchmark::kMillisecond);
BENCHMARK(CaseB_Low)->Unit(benchmark::kMillisecond);
// Argument: 0, 1, 2, 3 for N = 1, 10, 100, 1000 sublayers.
BENCHMARK(Sublayers_High)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(Sublayers_Low)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(Sublayers_LayerByLayer_High)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(Sublayers_LayerByLayer_Low)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
// Argument: 0, 1, 2 for N = 10, 100, 1000 graded sublayers.
BENCHMARK(Graded_High)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(Graded_Low)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(Graded_LayerByLayer_High)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(Graded_LayerByLayer_Low)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
