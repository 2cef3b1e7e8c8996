// bench-libs: tarvex_foundation
// The numeric kernels of the spectrum calculation on realistic sizes.

#include "foundation/distributions.h"
#include "foundation/numerics.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Spreading one depth step's contribution over the channels of its peak: a
// split-normal detector-and-straggling profile (widths 14 and 19 keV) at the
// 1024 channel energies (2 keV apart) around its mode.
void BM_aGaussOverSpectrumChannels(benchmark::State& state)
{
    std::vector<double> e(1024);
    for (std::size_t i = 0; i < e.size(); ++i)
        e[i] = 2.0 * i + 1.0 + 480.0;
    for (auto _ : state) {
        double s = 0.0;
        for (double x : e)
            s += Fastexp_libmm::aGauss(x, 1480.0, 14.0, 19.0);
        benchmark::DoNotOptimize(s);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(e.size()));
}
BENCHMARK(BM_aGaussOverSpectrumChannels);

// The same profile with the library exponential, for comparison (glibc's
// table-driven exp is about as fast as the rational form on current x86).
void BM_LibraryExpGaussOverSpectrumChannels(benchmark::State& state)
{
    std::vector<double> e(1024);
    for (std::size_t i = 0; i < e.size(); ++i)
        e[i] = 2.0 * i + 1.0 + 480.0;
    for (auto _ : state) {
        double s = 0.0;
        for (double x : e) {
            const double sg = x > 1480.0 ? 19.0 : 14.0;
            const double u = (x - 1480.0) / sg;
            const double f = -0.5 * u * u;
            s += f < -707.0 ? 0.0 : std::exp(f) * (0.7978845608028654 / 33.0);
        }
        benchmark::DoNotOptimize(s);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(e.size()));
}
BENCHMARK(BM_LibraryExpGaussOverSpectrumChannels);

// Cross-section look-up along a depth path: 2000-point table, energies
// decreasing slowly from step to step (cached interval search).
void BM_ArrayInterpolate1AlongDepthSteps(benchmark::State& state)
{
    std::vector<double> E(2000), S(2000);
    for (int i = 0; i < 2000; ++i) {
        E[i] = 100.0 + 1.5 * i;
        S[i] = 1.0 + std::sin(i * 0.01);
    }
    for (auto _ : state) {
        double s = 0.0;
        for (double e = 3000.0; e > 150.0; e -= 0.7)
            s += Simmath::ArrayInterpolate1(E, S, e);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_ArrayInterpolate1AlongDepthSteps);

// Substrate-roughness weights: Lorentz integrals over 1-degree bins.
void BM_LorentzIntegralsOverTiltBins(benchmark::State& state)
{
    const double deg = 3.141592653589793 / 180.0;
    for (auto _ : state) {
        double s = 0.0;
        for (int k = -89; k <= 89; ++k)
            s += Distribution::LorentzDistributionInt(0.0, 20.0 * deg, (k - 0.5) * deg, (k + 0.5) * deg);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_LorentzIntegralsOverTiltBins);

} // namespace
