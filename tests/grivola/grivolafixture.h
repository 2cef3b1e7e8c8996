#pragma once
// Grivola's windows offscreen over the TARVEX in memory: the main window
// made with a fake as its claimed TARVEX, hand-made logs, and the boxes the
// windows showed.

#include "companions/charts/xychartform.h"
#include "companions/grivola/dataselectform.h"
#include "companions/grivola/logviewform.h"
#include "platform/presenters.h"
#include "support/faketarvex.h"
#include "support/logtext.h"
#include "support/testsupport.h"
#include "windowkit/testapp.h"

#include <qcustomplot.h>

#include <QGuiApplication>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace grivolatest {

using testsupport::LogText;
using testsupport::TFakeTarvex;
using testsupport::TReactionBlock;

inline const std::string BeamE = "Energy-loss of projectiles, mean energy [keV]";
inline const std::string BeamW = "Energy-loss straggling of projectiles [keV FWHM]";
inline const std::string SurfE = "Energy at surface, total (all contributions), mean energy [keV]";
inline const std::string SurfW = "Energy straggling at surface, total (all contributions) [keV FWHM]";
inline const std::string CrSec = "Cross-section [mb/sr]";
inline const std::string DetE = "Detected energy [keV]";
inline const std::string DetW = "Detector resolution [keV FWHM]";
inline const std::string Res = "Energy resolution (straggling + detector) [keV FWHM]";
inline const std::string Au = "RBS 197Au(4He,4He)197Au";
inline const std::string Si = "RBS 28Si(4He,4He)28Si";

// A log of two layers and two reactions (gold and silicon) with beam energy
// and straggling, energies at the surface and at the detector, cross
// sections and resolutions; the energies fall more slowly in the second
// layer. Scale multiplies the straggling widths, so a second calculation
// gives other curves.
inline std::string TwoReactionLog(double Scale = 1)
{
    const std::vector<std::string> beam = {BeamE, BeamW};
    const TReactionBlock au{Au, {SurfE, SurfW, CrSec, DetE, DetW, Res}};
    const TReactionBlock si{Si, {SurfE, SurfW, CrSec, DetE, DetW, Res}};
    // Energy at depth x falling by Slope per unit in layer 1 and half as
    // fast beyond x = 100 in layer 2.
    auto energy = [](double E0, double Slope, double x, int layer) {
        return layer == 1 ? E0 - Slope * x : E0 - Slope * 100 - 0.5 * Slope * (x - 100);
    };
    auto row = [&](double x, int l) {
        return std::vector<double>{x,
                                   energy(2000, 0.3, x, l),
                                   Scale * (5 + 0.02 * x),
                                   energy(1840, 0.7, x, l),
                                   Scale * (8 + 0.03 * x),
                                   900 + x,
                                   energy(1840, 0.75, x, l),
                                   15,
                                   17 + 0.03 * x,
                                   energy(1130, 0.6, x, l),
                                   Scale * (7 + 0.04 * x),
                                   280 + 0.1 * x,
                                   energy(1130, 0.65, x, l),
                                   15,
                                   16 + 0.04 * x};
    };
    std::vector<std::vector<double>> rows1, rows2;
    for (int k = 0; k <= 10; ++k)
        rows1.push_back(row(10.0 * k, 1));
    for (int k = 10; k <= 40; ++k)
        rows2.push_back(row(10.0 * k, 2));
    return LogText()
        .Layer(1, beam, {au, si}, rows1)
        .Layer(2, beam, {au, si}, rows2)
        .line("End data")
        .line("Time needed for calculation (Sim): 4 ms")
        .text;
}

// Texts of the boxes shown since the test began.
inline std::vector<std::string> Boxes()
{
    std::vector<std::string> t;
    for (const auto& m : HeadlessMessagePresenter().Shown)
        t.push_back(m.Text);
    return t;
}

inline std::vector<std::string> Curves(const TXYChartForm& w)
{
    std::vector<std::string> t;
    for (const QCPCurve* c : w.LineSeriesArray)
        t.push_back(c->name().toStdString());
    return t;
}

// Lets posted events (closing notices, queued opens, deletions) arrive.
inline void Settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Runs act on the select dialog once it shows modally, then presses OK.
inline void WhenSelecting(std::function<void(Grivola::TDataSelectForm&)> act)
{
    testapp::WhenModal([act](QWidget* w) {
        auto* form = qobject_cast<Grivola::TDataSelectForm*>(w);
        ASSERT_NE(form, nullptr);
        act(*form);
        form->OKButton->click();
    });
}

} // namespace grivolatest

class GrivolaTest : public testsupport::TempDirTest {
protected:
    GrivolaTest() { testapp::App(); }
    void SetUp() override
    {
        TempDirTest::SetUp();
        SetMessagePresenter(nullptr);
        HeadlessMessagePresenter().Shown.clear();
    }
    void TearDown() override
    {
        form.reset();
        TempDirTest::TearDown();
    }

    // The main window over a fake TARVEX that Prepare sets up first; fake
    // stays valid while the window holds it.
    Grivola::TLogViewForm& Make(std::function<void(testsupport::TFakeTarvex&)> Prepare = {})
    {
        form = std::make_unique<Grivola::TLogViewForm>([this, Prepare] {
            auto t = std::make_unique<testsupport::TFakeTarvex>(tcApp | tcCalc | tcTarget);
            if (Prepare)
                Prepare(*t);
            fake = t.get();
            return t;
        });
        return *form;
    }
    // A file in the temporary folder.
    std::string File(const std::string& name, const std::string& text = "document")
    {
        testsupport::writeFile(path(name), text);
        return path(name);
    }

    std::unique_ptr<Grivola::TLogViewForm> form;
    testsupport::TFakeTarvex* fake = nullptr;
};
