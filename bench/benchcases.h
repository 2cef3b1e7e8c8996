#pragma once
// Shared set-up of the engine benchmarks: the program's objects with the
// shipped data (stopping tables generated into a temporary folder once), and
// the two reference cases:
//   case A: 2 MeV 4He, theta 165, alpha 0, 590e15 Au on 10000e15 Si, 1 keV/channel
//           from 0, 15 keV FWHM, NdO 1e12, Ziegler-Biersack, Chu, Andersen;
//   case B: 2 MeV 4He, IBM alpha 30, theta 140, CoPt (1:1) 390, SiO2 550,
//           Si 4e6 (1e15 at/cm^2), 2.28 keV/channel + 105.5 keV, 15 keV FWHM;
//   sublayers(N): the setup of case A, default options, N alternating Au and Si
//           sublayers (Au first) of 2000e15 in all on 10000e15 Si.

#include "engine/globals.h"
#include "engine/modelobjects.h"
#include "engine/simulate.h"
#include "foundation/globals.h"
#include "foundation/tpath.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/element.h"
#include "physics/globals.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <utility>
#include <vector>

namespace benchcases {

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

inline Program& program()
{
    static Program p;
    return p;
}

inline void addLayer(const std::vector<std::pair<int, double>>& elements, double D)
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

// The setup of case A on an empty target with default options.
inline void caseASetup()
{
    Target->Reset();
    ListOfCrSecs->Reset();
    Calc->Reset();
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
    Target->Reset();
    ListOfCrSecs->Reset();
    Calc->Reset();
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
    caseASetup();
    for (int i = 0; i < N; ++i)
        addLayer({{i % 2 == 0 ? 79 : 14, 1.0}}, 2000.0 / N);
    addLayer({{14, 1.0}}, 10000);
    Target->AddRBSRutherford(Projectile->Z, Projectile->M, 0, *ListOfCrSecs);
}

} // namespace benchcases
