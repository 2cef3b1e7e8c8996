// Writes the example document with the program's own writer: 2 MeV 4He at
// 165 degrees on 100 nm of gold (590e15 atoms/cm^2) on silicon, a
// measured-like spectrum (the calculation with Poisson noise of a fixed
// seed) and the calculated spectrum, Rutherford cross sections chosen.
//
//   build/bin/tarvex_make_example examples/Au-on-Si.xtvd
//
// It starts the program's model offscreen; its messages go to standard error.

#include "desktop/chart/rbschart.h"
#include "desktop/dialogs/reactform.h"
#include "desktop/mainwindow/mainform.h"
#include "desktop/startup.h"
#include "engine/modelobjects.h"
#include "engine/simulate.h"
#include "engine/spectrum.h"
#include "foundation/globals.h"
#include "physics/crsecdata.h"
#include "physics/element.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"
#include "platform/presenters.h"

#include <QApplication>

#include <cstdio>
#include <random>
#include <string>

namespace {

void AddLayer(int Z, double D)
{
    TLayer layer;
    TElement e;
    e.GetAtomData(Z, true);
    e.c = 1.0;
    layer.AddElement(&e);
    layer.D = D;
    Target->AddLayer(&layer);
}

bool Make(TMainForm& form, const std::string& fileName)
{
    constexpr double kDeg = 3.141592653589793 / 180;
    Target->Reset();
    AddLayer(79, 590);   // 100 nm of gold: 19.32 g/cm^3, 196.97 g/mol
    AddLayer(14, 20000); // silicon substrate
    Setup->E0 = 2000;
    Setup->SetAlpha(0);
    Setup->SetBeta(15 * kDeg);
    Setup->SetTheta(165 * kDeg);
    Setup->Calibration.Set_a(2.0);
    Setup->Calibration.Set_b(50);
    Setup->SSDEnergyResolution.SetFWHM(15);
    Setup->NdO = 2e10;
    // Rutherford cross sections for every element, as the "Rutherford" button.
    SetReactDialogHook([](TReactForm& f) {
        ListOfCrSecs->SelectRutherfordAll();
        return int(f.OkClick() ? QDialog::Accepted : QDialog::Rejected);
    });
    form.ReactionsMenuClick();
    SetReactDialogHook(nullptr);
    if (!ReactionsChoosen || !form.SimulateSpectrum())
        return false;

    TSpectrum measured;
    SeriesToSpectrum(form.RBSChart()->SimSeries, &measured);
    std::mt19937 rng(20261213);
    for (int c = 0; c <= measured.HighChannel; ++c)
        if (measured.Data[size_t(c)] > 0)
            measured.Data[size_t(c)] = double(std::poisson_distribution<long>(measured.Data[size_t(c)])(rng));
    measured.FileName = "Au on Si, 2 MeV He";
    SpectrumToExpSeries(&measured, form.RBSChart()->ExpSeries);
    form.RBSChart()->ExpSeries->setName(QString::fromStdString(measured.FileName));
    form.RBSChart()->Scale(nullptr); // the axes hold the measured counts too
    return form.SaveTVDFile(fileName);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s <document.xtvd>\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    HeadlessMessagePresenter().Echo = true;
    Tarvex::Startup();
    bool ok = false;
    {
        TMainForm form;
        ok = Make(form, argv[1]);
        DataSaved = true;
    }
    Tarvex::Shutdown();
    if (!ok)
        std::fprintf(stderr, "The example document could not be made.\n");
    return ok ? 0 : 1;
}
