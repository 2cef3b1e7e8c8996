// bench-libs: tarvex_engine
// Case A (2 MeV 4He, theta 165, alpha 0, 590e15 Au on 10000e15 Si, 1 keV per
// channel, 15 keV FWHM, NdO 1e12, Ziegler-Biersack, Chu, Andersen) with
//   - substrate roughness (Lorentz, 10 degrees FWHM, default subdivisions),
//   - layer roughness (Gamma thickness distribution of the Au layer, 10 %),
//   - dual scattering (default 10 x 12 grid),
// the calculation alone (data loaded), at high and low accuracy.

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

constexpr double kDeg = 0.017453292519943295;

struct Program {
    QTemporaryDir tmp;
    Program()
    {
        qputenv("XDG_CONFIG_HOME", (tmp.path() + "/config").toUtf8());
        InitFoundationGlobals();
        MessageDlgX->ShowMessage = false;
        const std::string data = std::string(TARVEX_SOURCE_DATA_DIR) + "/";
        const std::string stop = tmp.path().toStdString() + "/Stop/";
        QDir().mkpath(QString::fromStdString(stop));
        for (const char* f : {"CHU_CORR.DAT", "LCORRHI.DAT", "SCOEF.95A", "SCOEF.95B", "STOPH.DAT", "STOPHE.DAT",
                              "YANG_COEFF.DAT"})
            QFile::link(QString::fromStdString(data + "Stop/" + f), QString::fromStdString(stop + f));
        Path->AtomDataPath = data + "Atom/";
        Path->CrSecDataPath = data + "Crsec/";
        Path->StopDataPath = stop;
        Path->LogFilePath = tmp.path().toStdString() + "/";
        Path->DefaultPath = tmp.path().toStdString() + "/Default/";
        InitPhysicsGlobals();
        InitEngineGlobals();
        InitSimulate();
    }
    ~Program()
    {
        DoneEngineGlobals();
        DonePhysicsGlobals();
        DoneFoundationGlobals();
    }
};

Program& program()
{
    static Program p;
    return p;
}

void addLayer(const std::vector<std::pair<int, double>>& elements, double D)
{
    TLayer layer;
    for (const auto& [Z, c] : elements) {
        TElement e;
        e.GetAtomData(Z, true);
        e.c = c;
        layer.AddElement(&e);
    }
    layer.D = D;
    Target->AddLayer(&layer);
}

void caseA()
{
    Target->Reset();
    ListOfCrSecs->Reset();
    Calc->Reset();
    Calc->ElectronicStoppingModel = 1;
    Calc->ElectronicStragglingModel = 2;
    Calc->ScreeningModel = 1;
    Setup->E0 = 2000;
    Setup->SetAlpha(0);
    Setup->SetBeta(15 * kDeg);
    Setup->SetTheta(165 * kDeg);
    Setup->Calibration.Set_a(1);
    Setup->Calibration.Set_b(0);
    Setup->SSDEnergyResolution.SetFWHM(15);
    Setup->NdO = 1e12;
    addLayer({{79, 1.0}}, 590);
    addLayer({{14, 1.0}}, 10000);
    Target->AddRBSRutherford(Projectile->Z, Projectile->M, 0, *ListOfCrSecs);
}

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
