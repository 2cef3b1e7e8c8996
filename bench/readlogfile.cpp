// bench-libs: tarvex_companions_common tarvex_engine
// Reading a calculation log as the companions do: the large log of
// largelog.h (2000 depth steps, 351 columns).
// Target: under 0.3 s per read.

#include "largelog.h"

#include "companions/common/readlogfile.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_ReadLogFile_2000x351(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::string name = WriteLargeLog(dir);
    TSimData data;
    for (auto _ : state) {
        ReadLogFile(name, data);
        benchmark::DoNotOptimize(data.Column.data());
    }
    state.counters["columns"] = double(data.NumberOfColums());
    state.counters["points"] = double(data.Column.empty() ? 0 : data.Column[0]->NumPoints);
}
BENCHMARK(BM_ReadLogFile_2000x351)->Unit(benchmark::kMillisecond);

} // namespace
