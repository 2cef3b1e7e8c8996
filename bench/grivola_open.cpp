// bench-libs: tarvex_grivola tarvex_engine
// Grivola opening the large log of largelog.h (2000 depth steps, 351
// columns) through its main window (no TARVEX involved) and filling the
// select dialog's tree with its columns, offscreen.
// Target: under 1 s for both.

#include "largelog.h"

#include "companions/charts/xychartform.h"
#include "companions/grivola/dataselectform.h"
#include "companions/grivola/logviewform.h"
#include "platform/presenters.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTreeWidget>

#include <memory>
#include <stdexcept>

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "bench_grivola_open";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

void BM_GrivolaOpenLogAndFillTree_2000x351(benchmark::State& state)
{
    App();
    QTemporaryDir dir;
    const std::string name = WriteLargeLog(dir);
    // Unconnected: the claim's failure goes to the headless message boxes.
    Grivola::TLogViewForm form([]() -> std::unique_ptr<TTarvexClient> { throw std::runtime_error("no bus"); });
    Grivola::TDataSelectForm select(&form);
    for (auto _ : state) {
        form.OpenFile(name);
        select.SetValues(form.Data, form.ActiveChart()->ShownColumns(form.Data));
        benchmark::DoNotOptimize(select.AvailableTreeView->topLevelItemCount());
    }
    state.counters["columns"] = double(form.Data.NumberOfColums());
}
BENCHMARK(BM_GrivolaOpenLogAndFillTree_2000x351)->Unit(benchmark::kMillisecond);

// The tree alone, for a log already read.
void BM_GrivolaFillTree_2000x351(benchmark::State& state)
{
    App();
    QTemporaryDir dir;
    const std::string name = WriteLargeLog(dir);
    Grivola::TLogViewForm form([]() -> std::unique_ptr<TTarvexClient> { throw std::runtime_error("no bus"); });
    Grivola::TDataSelectForm select(&form);
    form.OpenFile(name);
    for (auto _ : state)
        select.SetValues(form.Data, form.ActiveChart()->ShownColumns(form.Data));
}
BENCHMARK(BM_GrivolaFillTree_2000x351)->Unit(benchmark::kMillisecond);

} // namespace
