// bench-libs: tarvex_engine
// Case A (2 MeV 4He, theta 165, alpha 0, 590e15 Au on 10000e15 Si, 1 keV per
// channel, 15 keV FWHM, NdO 1e12, Ziegler-Biersack, Chu, Andersen) with
//   - substrate roughness (Lorentz, 10 degrees FWHM, default subdivisions),
//   - layer roughness (Gamma thickness distribution of the Au layer, 10 %),
//   - dual scattering (default 10 x 12 grid),
// the calculation alone (data loaded), at high and low accuracy.

#include "benchcases.h"
#include "engine/globals.h"
#include "engine/modelobjects.h"
#include "engine/simulate.h"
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

#include <utility>
#include <vector>

namespace {

using namespace benchcases;

void substrateRoughness()
{
    caseA();
    Target->SubstrateRoughness = 1;
    Target->RoughnessFWHM = 10 * kDeg;
}

void layerRoughness()
{
    caseA();
    Target->Layer(1).LayerRoughness.RoughnessType = 3;
    Target->Layer(1).s2 = 59.0 * 59.0;
}

void dualScattering()
{
    caseA();
    Calc->DualScattering = true;
}

void run(benchmark::State& state, void (*build)(), int accuracy)
{
    program();
    build();
    Calc->Accuracy = accuracy;
    Simulate->SimulationAborted = false;
    Simulate->CreateSpectrum(0, {});
    Simulate->StartCalculateSpectrum(); // loads and generates the stopping data once
    for (auto _ : state) {
        Simulate->ResetSpectrumData(true, true);
        Simulate->CalculateSpectrum();
        benchmark::DoNotOptimize(Spectrum->Data[100]);
    }
    state.counters["counts"] = Spectrum->Sum();
    Simulate->DoneSpectrum();
}

void CaseA_SubstrateRoughness_High(benchmark::State& s) { run(s, substrateRoughness, 0); }
void CaseA_SubstrateRoughness_Low(benchmark::State& s) { run(s, substrateRoughness, 1); }
void CaseA_LayerRoughness_High(benchmark::State& s) { run(s, layerRoughness, 0); }
void CaseA_LayerRoughness_Low(benchmark::State& s) { run(s, layerRoughness, 1); }
void CaseA_DualScattering_High(benchmark::State& s) { run(s, dualScattering, 0); }
void CaseA_DualScattering_Low(benchmark::State& s) { run(s, dualScattering, 1); }

} // namespace

BENCHMARK(CaseA_SubstrateRoughness_High)->Unit(benchmark::kMillisecond);
BENCHMARK(CaseA_SubstrateRoughness_Low)->Unit(benchmark::kMillisecond);
BENCHMARK(CaseA_LayerRoughness_High)->Unit(benchmark::kMillisecond);
BENCHMARK(CaseA_LayerRoughness_Low)->Unit(benchmark::kMillisecond);
BENCHMARK(CaseA_DualScattering_High)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(CaseA_DualScattering_Low)->Unit(benchmark::kMillisecond)->Iterations(2);
