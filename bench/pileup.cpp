// bench-libs: tarvex_engine
// Pile-up of a full 2048-channel backscattering spectrum (every channel
// filled), accurate and fast models, as after a calculation with pile-up on.

#include "engine/spectrum.h"
#include "engine/upileup.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// A thick-target spectrum over 2048 channels: a rising plateau with a heavy
// element's surface peak near the top.
TSpectrum FullSpectrum()
{
    TSpectrum s;
    s.HighChannel = 2048;
    for (int32_t c = 1; c <= 2048; ++c)
        s.Data[c] = 800.0 + 0.5 * c + 6000.0 * std::exp(-0.5 * std::pow((c - 1800) / 12.0, 2));
    return s;
}

Upileup::TPileupSettings Settings(bool pur)
{
    Upileup::TPileupSettings t;
    t.TReal = 600;
    t.PulseRiseTime = 1.5e-6;
    t.PUROn = pur;
    t.PURTime = 4e-7;
    t.PulseLength = 1.5e-6;
    return t;
}

void BM_PileupAccurate2048(benchmark::State& state)
{
    const TSpectrum s = FullSpectrum();
    const Upileup::TPileupSettings set = Settings(state.range(0) != 0);
    TSpectrum work, p;
    for (auto _ : state) {
        work = s;
        Upileup::CalculatePileup(work, p, 0, true, set);
        benchmark::DoNotOptimize(p.Data[2000]);
    }
}
BENCHMARK(BM_PileupAccurate2048)->Arg(0)->Arg(1)->ArgName("PUR")->Unit(benchmark::kMillisecond);

void BM_PileupFast2048(benchmark::State& state)
{
    const TSpectrum s = FullSpectrum();
    const Upileup::TPileupSettings set = Settings(false);
    TSpectrum work, p;
    for (auto _ : state) {
        work = s;
        Upileup::CalculatePileup(work, p, 1, true, set);
        benchmark::DoNotOptimize(p.Data[2000]);
    }
}
BENCHMARK(BM_PileupFast2048)->Unit(benchmark::kMillisecond);

} // namespace
