// bench-libs: tarvex_physics
// Transport of 2 MeV 4He through a five-layer target (C / SiO2 / Ni / Au / Si),
// the innermost work of a spectrum calculation: the mixture's stopping power,
// depth steps of the incident beam, and outgoing particles walked out to the
// surface.

#include "foundation/globals.h"
#include "physics/calc.h"
#include "physics/element.h"
#include "physics/globals.h"
#include "physics/ionstate.h"
#include "physics/stopdata.h"
#include "physics/target.h"

#include <benchmark/benchmark.h>

namespace {

struct Fixture {
    TTarget target;
    TCalc calc;
    double He = 4.0026;

    Fixture()
    {
        InitFoundationGlobals();
        MessageDlgX->ShowMessage = false;
        InitPhysicsGlobals();
        He = ListOfElements->MHe4();
        struct Part {
            const char* name;
            double c;
        };
        struct LayerDef {
            double D;
            int n;
            Part parts[2];
        };
        const LayerDef layers[] = {
            {200, 1, {{"C", 1}, {"", 0}}},  {1500, 2, {{"Si", 1.0 / 3}, {"O", 2.0 / 3}}},
            {300, 1, {{"Ni", 1}, {"", 0}}}, {100, 1, {{"Au", 1}, {"", 0}}},
            {1e5, 1, {{"Si", 1}, {"", 0}}},
        };
        for (const LayerDef& s : layers) {
            TLayer l;
            l.D = s.D;
            for (int k = 0; k < s.n; ++k) {
                TElement e;
                e.GetAtomData(s.parts[k].name, true);
                e.c = s.parts[k].c;
                l.AddElement(&e);
            }
            target.AddLayer(&l);
        }
        TZandMList proj;
        proj[0] = TZandM{2, He};
        for (int lay = 1; lay <= target.NumLayers(); ++lay) {
            target.Layer(lay).InitStop(proj, 1, *ListOfStops, 0, 1);
            target.Layer(lay).InitStragg(proj, 1, *ListOfStraggs);
        }
        calc.Reset();
        calc.ElectronicStoppingModel = 0;
    }
    void Start(TIonState& ion, double E, double x) const
    {
        ion.Reset();
        ion.Z = 2;
        ion.M = He;
        ion.x = x;
        ion.Straggling.E0 = E;
        ion.EInitial = E;
    }
};

Fixture& F()
{
    static Fixture f;
    return f;
}

// The SiO2 layer's stopping for 4He at 1.5 MeV (two elements).
void BM_LayerStopping(benchmark::State& state)
{
    const TLayer& l = F().target.Layer(2);
    double E = 1500;
    for (auto _ : state) {
        benchmark::DoNotOptimize(l.Stopping(2, F().He, E, 0, 1, true));
        E = E < 1600 ? E + 0.01 : 1500;
    }
}
BENCHMARK(BM_LayerStopping);

// The incident beam in depth steps of 10 x 10^15 atoms/cm^2 through the first
// four layers (2100 x 10^15 atoms/cm^2), asymmetric straggling.
void BM_IncidentBeamDepthSteps(benchmark::State& state)
{
    Fixture& f = F();
    f.calc.StragglingShape = static_cast<int>(state.range(0));
    f.calc.MultipleScattering = state.range(1) != 0;
    TIonState ion;
    for (auto _ : state) {
        f.Start(ion, 2000, 0);
        while (ion.x < 2100 && ion.Straggling.E0 > f.calc.EMin) {
            const int lay = f.target.LayerNr(ion.x);
            f.target.Layer(lay).MoveIon(ion, 10, -0.9848, f.calc.dEin, f.calc, true, false);
        }
        benchmark::DoNotOptimize(ion.Straggling.E0);
    }
    f.calc.MultipleScattering = false;
}
BENCHMARK(BM_IncidentBeamDepthSteps)->Args({0, 0})->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMicrosecond);

// A backscattered particle (1.2 MeV) from the gold layer walked out to the surface.
void BM_OutgoingToSurface(benchmark::State& state)
{
    Fixture& f = F();
    f.calc.StragglingShape = 1;
    TIonState ion;
    for (auto _ : state) {
        f.Start(ion, 1200, 2050);
        ion.Straggling.slow = ion.Straggling.sup = 3;
        f.target.EnergyAtSurface(ion, f.calc.dEout, 0.9848, f.calc, false);
        benchmark::DoNotOptimize(ion.Straggling.E0);
    }
}
BENCHMARK(BM_OutgoingToSurface)->Unit(benchmark::kMicrosecond);

} // namespace
