// bench-libs: tarvex_physics
// Cross sections averaged over the energy distribution of a depth step, as the
// spectrum calculation evaluates them for helium in a SiO2-like target: one
// Rutherford set (Andersen and universal screening) and one data set of 600
// points with a narrow resonance, energies falling from 3000 keV in 2 keV steps
// with straggling widths growing along the path; and one average of a very
// asymmetric distribution in a long data interval.

#include "physics/isotope.h"
#include "physics/universal.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

constexpr double MHe = 4.0026;

// A data set of elastic backscattering of 4He on 16O.
void heliumOnOxygen(TCrSecData& d)
{
    d.ZA = d.ZB = 2;
    d.MA = d.MB = MHe;
    d.ZAA = d.ZBB = 8;
    d.MAA = d.MBB = 15.995;
    d.Typ = CrSecTypRBSData;
}

struct Setup {
    TIsotope oxygen;
    std::unique_ptr<TCrSecData> rutherford, resonance;
    Setup()
    {
        oxygen.SetZAndM(8, 15.995);
        rutherford = std::make_unique<TCrSecData>(0, false);
        rutherford->SetRBSRutherford(2, MHe, 8, 15.995, 0);
        resonance = std::make_unique<TCrSecData>(2, false);
        TCrSecData& d = *resonance;
        heliumOnOxygen(d);
        d.CrSecDataTyp = 2;
        d.EMin = 1000;
        d.EMax = 4000;
        for (int i = 0; i < 600; ++i) {
            const double e = 1000 + 5.0 * i;
            const double x = (e - 3038) / 5;
            d.AddDataPoint(e, 1 + 20 / (1 + x * x), 0, 0, false);
        }
        oxygen.NumCrSecs = 2;
        oxygen.CrSecData[1] = rutherford.get();
        oxygen.CrSecData[2] = resonance.get();
    }
};

void DepthSteps(benchmark::State& state, int32_t set, int32_t screening)
{
    Setup s;
    const double theta = 165 * 3.141592653589793 / 180;
    for (auto _ : state) {
        double sum = 0;
        double w2 = 4; // keV^2 at the surface
        for (double E = 3000; E > 1200; E -= 2) {
            const double w2next = w2 + 1.5;
            sum += s.oxygen.CrossSec_aGauss_Integral(E, w2, 1.3 * w2, E - 2, w2next, 1.3 * w2next, theta, set,
                                                     screening, 0);
            w2 = w2next;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 900);
}

void BM_RutherfordAndersenSteps(benchmark::State& state) { DepthSteps(state, 1, 1); }
void BM_RutherfordUniversalSteps(benchmark::State& state)
{
    Universal = new TUniversal(std::string(TARVEX_SOURCE_DATA_DIR) + "/Crsec/Universal/Universal_CS.dat");
    DepthSteps(state, 1, 3);
    DoneUniversal();
}
void BM_ResonanceDataSteps(benchmark::State& state) { DepthSteps(state, 2, 1); }

// One data interval of 2000 keV holding the mode of a very asymmetric split
// normal (low width 1e-5 keV, high width 300 keV): each side is divided by
// its own width only as far as the distribution reaches, so an average takes
// a few sub-intervals, not one per 1e-5 keV.
void BM_AsymmetricWidthInLongInterval(benchmark::State& state)
{
    TIsotope oxygen;
    oxygen.SetZAndM(8, 15.995);
    TCrSecData d(2, false);
    heliumOnOxygen(d);
    d.EMin = 0;
    d.EMax = 1e6;
    d.AddDataPoint(1000, 30, 0, 0, false);
    d.AddDataPoint(3000, 50, 0, 0, false);
    oxygen.NumCrSecs = 1;
    oxygen.CrSecData[1] = &d;
    for (auto _ : state)
        benchmark::DoNotOptimize(oxygen.CrSec2Points_aGauss4(1, 2.8, 1, 1500, 1e-5, 300));
}

} // namespace

BENCHMARK(BM_RutherfordAndersenSteps);
BENCHMARK(BM_RutherfordUniversalSteps);
BENCHMARK(BM_ResonanceDataSteps);
BENCHMARK(BM_AsymmetricWidthInLongInterval);
