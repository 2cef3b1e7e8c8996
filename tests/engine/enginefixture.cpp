/*
 * Sets up a fresh model for each engine test and runs it. The constructor picks the data folders,
 * and SetUp starts each test from an emptied target. The helpers append layers, write flat
 * stopping tables, and set options and cross sections. Calculate runs one full simulation and
 * returns its spectrum. HalfHeightChannel finds where a falling edge crosses half a height,
 * interpolating between channels.
 */
#include "enginefixture.h"
#include "support/referencecases.h"

#include "engine/modelobjects.h"
#include "engine/simulate.h"
#include "foundation/globals.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/element.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"

EngineTest::EngineTest()
    : ModelFixture({.atom = testsupport::DataFolder::Shipped,
                    .stop = testsupport::DataFolder::Links,
                    .crSec = testsupport::DataFolder::Shipped,
                    .privateFolders = true,
                    .objects = testsupport::EngineObjects()})
{}

void EngineTest::SetUp()
{
    ModelFixture::SetUp();
    // The target is reset after the base SetUp, so each test builds its layers from nothing.
    Target->Reset();
}

void EngineTest::AddLayer(TTarget& T, const std::vector<std::pair<int, double>>& Elements, double D)
{
    refcases::addLayer(T, Elements, D);
}

bool EngineTest::AddIsotopeLayer(TTarget& T, int Z, int A, double D)
{
    TLayer layer;
    TElement e;
    e.GetAtomData(Z, true);
    // If A is not an isotope of Z, the function returns before a layer is added, so the target is
    // left unchanged.
    if (!e.SetToIsotope(A))
        return false;
    e.c = 1;
    layer.AddElement(&e);
    layer.D = D;
    T.AddLayer(&layer);
    return true;
}

void EngineTest::WriteConstantStopping(int Z1, int M1, int Z2, double S)
{
    std::string text = "Energy Stopping\n";
    // Writes 21 rows, at E = 0, 1000, ..., 20000, each holding the same value S.
    for (double E = 0; E <= 20000; E += 1000)
        text += std::to_string(E) + " " + std::to_string(S) + "\n";
    // For example, Z1 2, M1 4 and Z2 14 give "STOP_2_4_14.DAT" in the stopping data folder.
    testsupport::writeFile(Path->StopDataPath + "STOP_" + std::to_string(Z1) + "_" + std::to_string(M1) + "_" +
                               std::to_string(Z2) + ".DAT",
                           text);
}

void EngineTest::UseAnalyticModel()
{
    Calc->ElectronicStoppingModel = 3;
    Calc->NuclearStoppingModel = 0;
    Calc->Straggling = false;
    Calc->ElectronicStragglingModel = 0;
    Calc->ScreeningModel = 4;
    ::Setup->SSDEnergyResolution.SetFWHM(0);
}

void EngineTest::AddRutherford() { Target->AddRBSRutherford(Projectile->Z, Projectile->M, 0, *ListOfCrSecs); }

TSpectrum EngineTest::Calculate()
{
    // Both flags are cleared so that an abort or overflow from an earlier run does not carry into
    // this one.
    Simulate->SimulationAborted = false;
    Simulate->DataOverflow = false;
    Simulate->CreateSpectrum(0, {});
    Simulate->OpenLogFile();
    Simulate->StartCalculateSpectrum();
    TSpectrum result;
    // The spectrum is copied before DoneSpectrum is called, so the result holds this run's values.
    result.SetEqual(*Spectrum);
    Simulate->DoneSpectrum();
    return result;
}

double HalfHeightChannel(const TSpectrum& S, int lo, int hi, double H)
{
    const double half = H * 0.5;
    for (int i = lo; i < hi; ++i) {
        const double a = S.Data[size_t(i)], b = S.Data[size_t(i + 1)];
        if (a >= half && b < half)
            return i + 0.5 + (a - half) / (a - b);
    }
    // -1 means no channel in the range falls across half of H.
    return -1;
}
