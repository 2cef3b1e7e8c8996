#pragma once
// The reference cases of the benchmarks and of the engine tests, built in the
// program's model objects (Target, Setup, Calc, ListOfCrSecs):
//   case A: 2 MeV 4He, theta 165, alpha 0, 590e15 Au on 10000e15 Si, 1 keV/channel
//           from 0, 15 keV FWHM, NdO 1e12, Ziegler-Biersack, Chu, Andersen;
//   case B: 2 MeV 4He, IBM alpha 30, theta 140, CoPt (1:1) 390, SiO2 550,
//           Si 4e6 (1e15 at/cm^2), 2.28 keV/channel + 105.5 keV, 15 keV FWHM;
//   sublayers(N): the setup of case A, default options, N alternating Au and Si
//           sublayers (Au first) of 2000e15 in all on 10000e15 Si;
//   graded(N): the same with N sublayers of AuxSi1-x, x falling from 1 to 0
//           (N >= 2; every sublayer of a composition of its own, as in a depth
//           profile).
// Each case starts from an empty target, an empty cross-section list and the
// default calculation options.

#include "engine/modelobjects.h"
#include "engine/simulate.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/element.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <utility>
#include <vector>

namespace refcases {

constexpr double kDeg = 0.017453292519943295;

// Appends a layer of natural elements (Z, atomic fraction) of thickness D
// (1e15 at/cm^2) to the target T.
inline void addLayer(TTarget& T, const std::vector<std::pair<int, double>>& elements, double D)
{
    TLayer layer;
    for (const auto& [Z, c] : elements) {
        TElement e;
        e.GetAtomData(Z, true);
        e.c = c;
        layer.AddElement(&e);
    }
    layer.D = D;
    T.AddLayer(&layer);
}

// The same, to the program's target.
inline void addLayer(const std::vector<std::pair<int, double>>& elements, double D) { addLayer(*Target, elements, D); }

// An empty target, no cross sections, default calculation options.
inline void emptyModel()
{
    Target->Reset();
    ListOfCrSecs->Reset();
    Calc->Reset();
}

// The setup of case A: 2 MeV, alpha 0, beta 15, theta 165, 1 keV/channel
// from 0, 15 keV FWHM, NdO 1e12.
inline void caseASetup()
{
    Setup->E0 = 2000;
    Setup->SetAlpha(0);
    Setup->SetBeta(15 * kDeg);
    Setup->SetTheta(165 * kDeg);
    Setup->Calibration.Set_a(1);
    Setup->Calibration.Set_b(0);
    Setup->SSDEnergyResolution.SetFWHM(15);
    Setup->NdO = 1e12;
}

inline void caseA()
{
    emptyModel();
    caseASetup();
    Calc->ElectronicStoppingModel = 1;
    Calc->ElectronicStragglingModel = 2;
    Calc->ScreeningModel = 1;
    addLayer({{79, 1.0}}, 590);
    addLayer({{14, 1.0}}, 10000);
    Target->AddRBSRutherford(Projectile->Z, Projectile->M, 0, *ListOfCrSecs);
}

inline void caseB(double NdO)
{
    emptyModel();
    Setup->E0 = 2000;
    Setup->SetAlpha(30 * kDeg);
    Setup->SetBeta(10 * kDeg);
    Setup->SetTheta(140 * kDeg);
    Setup->Calibration.Set_a(2.28);
    Setup->Calibration.Set_b(105.5);
    Setup->SSDEnergyResolution.SetFWHM(15);
    Setup->NdO = NdO;
    addLayer({{27, 0.5}, {78, 0.5}}, 390);
    addLayer({{14, 1.0 / 3}, {8, 2.0 / 3}}, 550);
    addLayer({{14, 1.0}}, 4e6);
    Target->AddRBSRutherford(Projectile->Z, Projectile->M, 0, *ListOfCrSecs);
}

inline void caseB() { caseB(1e12); }

inline void sublayers(int N)
{
    emptyModel();
    caseASetup();
    for (int i = 0; i < N; ++i)
        addLayer({{i % 2 == 0 ? 79 : 14, 1.0}}, 2000.0 / N);
    addLayer({{14, 1.0}}, 10000);
    Target->AddRBSRutherford(Projectile->Z, Projectile->M, 0, *ListOfCrSecs);
}

inline void graded(int N)
{
    emptyModel();
    caseASetup();
    for (int i = 0; i < N; ++i) {
        const double x = 1.0 - double(i) / (N - 1);
        if (x >= 1 || x <= 0)
            addLayer({{x >= 1 ? 79 : 14, 1.0}}, 2000.0 / N);
        else
            addLayer({{79, x}, {14, 1 - x}}, 2000.0 / N);
    }
    addLayer({{14, 1.0}}, 10000);
    Target->AddRBSRutherford(Projectile->Z, Projectile->M, 0, *ListOfCrSecs);
}

} // namespace refcases
