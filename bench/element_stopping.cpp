// bench-libs: tarvex_physics
// Stopping and straggling of helium in silicon as a depth-step loop evaluates
// them: energies falling from 2000 keV in small steps, under each stopping model.

#include "foundation/globals.h"
#include "foundation/textio.h"
#include "foundation/tpath.h"
#include "physics/element.h"
#include "physics/msdata.h"
#include "physics/stopdata.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Program-wide objects with a writable copy of the stopping data (the
// generated tables are made there once, before timing).
struct Data {
    // Holds the writable copy of the stopping data; the folder lives as long as the shared Data
    // object, which lasts until the program ends.
    QTemporaryDir tmp;
    Data()
    {
        InitFoundationGlobals();
        MessageDlgX->ShowMessage = false;
        const QString src = QStringLiteral(TARVEX_SOURCE_DATA_DIR "/Stop/");
        const QString dst = tmp.path() + "/Stop/";
        QDir().mkpath(dst);
        for (const QString& f : QDir(src).entryList(QDir::Files)) {
            QFile::copy(src + f, dst + f);
            // Gives the owner read and write access to each copy, whatever permissions the source
            // file had.
            QFile(dst + f).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        Path->AtomDataPath = TARVEX_SOURCE_DATA_DIR "/Atom/";
        // Stopping data is read from the copy, so the two generated tables below land there and
        // not in the source data folder.
        Path->StopDataPath = dst.toStdString();
        InitStoppingData();
        InitMSData();
        InitListOfElements();
        // The tabulated models read tables of the same shape: the user and
        // SRIM tables are written from the Ziegler-Biersack one.
        TElement si;
        si.GetAtomData("Si", true);
        TStopData zb;
        zb.Z1 = 2;
        zb.M1 = MHe();
        zb.Z2 = 14;
        zb.ReadData(1, 1);
        TTextWriter user, srim;
        // The SRIM-style table starts with four header lines, then one row per tabulated point.
        srim.Writeln("h").Writeln("h").Writeln("h").Writeln("h");
        for (int i = 0; i < zb.NumXY; ++i) {
            user.Writeln(FloatToExp23(zb.StoppingXY_E[i]) + " " + FloatToExp23(zb.StoppingXY_S[i]));
            // Each SRIM row is the Ziegler-Biersack energy, its stopping scaled by 1000, and a
            // zero third column.
            srim.Writeln(FloatToExp23(zb.StoppingXY_E[i]) + " " + FloatToExp23(1000 * zb.StoppingXY_S[i]) + " 0");
        }
        // Both table names follow Z1 2, mass number 4 and Z2 14, the helium-in-silicon pair
        // written here.
        user.SaveToFile(Path->StopDataPath + "STOP_2_4_14.DAT");
        srim.SaveToFile(Path->StopDataPath + "SRIM2003_2_4_14.dat");
    }
    // Helium-4's mass from the element list, so it is usable only after InitListOfElements has run
    // in the constructor.
    static double MHe() { return ListOfElements->IsotopeM(2, 4); }
};

Data& Shared()
{
    // A function-local static, so the data copy and table generation happen once, on the first
    // call, before any timed loop.
    static Data d;
    return d;
}

void BM_HeliumInSilicon(benchmark::State& state)
{
    // Called before Data::MHe so that the element list exists when the mass is looked up.
    Shared();
    const int model = static_cast<int>(state.range(0));
    const double m1 = Data::MHe();
    TElement si;
    si.GetAtomData("Si", true);
    si.InitData();
    TZandMList proj{};
    proj[0].Z = 2;
    proj[0].M = m1;
    // Stopping is set up for the chosen model and straggling for all; if either fails, the run is
    // reported as skipped rather than timed.
    if (!si.InitStop(proj, 1, *ListOfStops, model, 1) || !si.InitStragg(proj, 1, *ListOfStraggs)) {
        state.SkipWithError("stopping data not loaded");
        return;
    }
    for (auto _ : state) {
        double sum = 0;
        // From 2000 keV down by 1.9 keV while above 100 keV gives about 1000 energies, matching
        // the items counted below.
        for (double e = 2000.0; e > 100.0; e -= 1.9)
            sum += si.Stopping(2, m1, e, model, 1, false);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
// 0 Andersen-Ziegler, 1 Ziegler-Biersack, 2 KKK, 3 user table, 4 SRIM table.
BENCHMARK(BM_HeliumInSilicon)->DenseRange(0, 4)->ArgName("model");

void BM_HeliumStragglingInSilicon(benchmark::State& state)
{
    Shared();
    const int model = static_cast<int>(state.range(0));
    const double m1 = Data::MHe();
    TElement si;
    si.GetAtomData("Si", true);
    si.InitData();
    TZandMList proj{};
    proj[0].Z = 2;
    proj[0].M = m1;
    si.InitStragg(proj, 1, *ListOfStraggs);
    for (auto _ : state) {
        double sum = 0;
        for (double e = 2000.0; e > 100.0; e -= 1.9)
            sum += si.Straggling(2, m1, e, model);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
// 1 Bohr, 2 Chu, 3 Yang.
BENCHMARK(BM_HeliumStragglingInSilicon)->DenseRange(1, 3)->ArgName("model");

void BM_CarbonInSiliconAndersenZiegler(benchmark::State& state)
{
    Shared();
    const double m1 = 12.0;
    TElement si;
    si.GetAtomData("Si", true);
    si.InitData();
    TZandMList proj{};
    proj[0].Z = 6;
    proj[0].M = m1;
    // Always model 0, the Andersen-Ziegler one, for a carbon-12 projectile.
    si.InitStop(proj, 1, *ListOfStops, 0, 1);
    for (auto _ : state) {
        double sum = 0;
        // (5000 − 250) / 4.75 gives about 1000 energies, the same count as the helium loops.
        for (double e = 5000.0; e > 250.0; e -= 4.75)
            sum += si.Stopping(6, m1, e, 0, 1, false);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_CarbonInSiliconAndersenZiegler);

} // namespace
