// bench-libs: tarvex_companions_charts
// Contour drawing as Holvanta shows a result over angle and energy: a matrix
// of 31 angles × 19 energies, 25 levels, traced, put into the chart and
// replotted offscreen. Target: well under a second per drawing.

#include "companions/charts/contourchartform.h"

#include <benchmark/benchmark.h>

#include <qcustomplot.h>

#include <QApplication>

#include <cmath>

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "bench_contours";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

void BM_DrawContours_31x19_25Levels(benchmark::State& state)
{
    App();
    TDataMatrix m;
    m.SetSize(31, 19, 0);
    for (int i = 0; i < 31; ++i)
        m.x[i] = 3 * i;
    for (int j = 0; j < 19; ++j)
        m.y[j] = 500 + 100 * j;
    for (int i = 0; i < 31; ++i)
        for (int j = 0; j < 19; ++j)
            m.z[i][j] = 5 + 40 * std::exp(-std::pow((m.x[i] - 60) / 25, 2)) * (1 + 0.5 * std::sin(m.y[j] / 300));
    TContourChartForm form;
    form.resize(934, 611);
    form.Chart()->resize(934, 611);
    for (auto _ : state)
        form.DrawContours(m.z, 0, 30, 0, 18, m.x, m.y, m.MinZ(), m.MaxZ(), 25);
    state.counters["levels"] = double(form.LineSeriesArray.size());
}
BENCHMARK(BM_DrawContours_31x19_25Levels)->Unit(benchmark::kMillisecond);

} // namespace
