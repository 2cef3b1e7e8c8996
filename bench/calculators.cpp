// bench-libs: tarvex_desktop
// One recalculation of the stopping calculator's results: 2 MeV 4He, the
// stopping in an element, in a three-element layer (its stopping, energy loss
// and straggling) and the energy loss through a one-layer foil. Every
// recalculation loads its stopping and straggling data afresh into private
// lists, as the dialog does on each field change.

#include "benchcases.h"
#include "desktop/calculators/calcroutines.h"

#include <benchmark/benchmark.h>

namespace {

struct Case {
    QTemporaryDir data;
    double He = 4.0026;
    Case()
    {
        // Generated stopping tables go to a private user folder.
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        benchcases::program();
        He = ListOfElements->MHe4();
        Calc->Reset();
        Calc->ElectronicStoppingModel = 1;
        Calc->ElectronicStragglingModel = 2;
        Calc->Straggling = true;
        Target->Reset();
        benchcases::addLayer({{14, 0.4}, {8, 0.3}, {7, 0.3}}, 1000);
        Foil->Reset();
        TLayer foil;
        TElement c;
        c.GetAtomData(6, true);
        c.c = 1;
        foil.AddElement(&c);
        foil.D = 500;
        Foil->AddLayer(&foil);
    }
};

void BM_StoppingDialogRecalculation(benchmark::State& state)
{
    static Case c;
    for (auto _ : state) {
        double loss = 0, variance = 0, foilLoss = 0, foilVariance = 0;
        const double S = Calcroutines::StoppingInElement(2, c.He, 2000, 14, *Calc);
        const double SL = Calcroutines::StoppingInLayer(2, c.He, 2000, *Target, 1, *Calc);
        Calcroutines::EnergyLossInLayer(2, c.He, 2000, *Target, 1, *Calc, loss, variance);
        Calcroutines::EnergyLossInFoil(2, c.He, 2000, *Foil, *Calc, foilLoss, foilVariance);
        benchmark::DoNotOptimize(S + SL + loss + variance + foilLoss + foilVariance);
    }
}
BENCHMARK(BM_StoppingDialogRecalculation)->Unit(benchmark::kMillisecond);

} // namespace
