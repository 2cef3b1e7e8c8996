// Holvanta's windows and dialogs as a user sees them. With TARVEX_SHOTS_DIR
// set the pictures are kept there as PNG files.

#include "holvantafixture.h"

#include "companions/holvanta/aboutbox.h"
#include "companions/holvanta/dataselectform.h"
#include "companions/holvanta/resolutiondata.h"
#include "companions/holvanta/scanforms.h"
#include "support/faketarvex.h"

#include <QPixmap>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

using namespace holvantatest;
using namespace Holvanta;

// Shows the widget, lets pending events run, grabs it as a pixmap and fails the test if the grab
// is empty; the picture is written to disk only when TARVEX_SHOTS_DIR is set.
void Keep(QWidget& w, const char* name)
{
    w.show();
    for (int i = 0; i < 5; ++i) // the window system's answers to the first show
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The grab comes after the event loop has run, so it shows the laid-out window rather than an
    // unpainted one.
    const QPixmap shot = w.grab();
    EXPECT_FALSE(shot.isNull()) << name;
    if (const char* dir = std::getenv("TARVEX_SHOTS_DIR"))
        shot.save(QString(dir) + "/" + name);
}

// A depth resolution that grows with depth and with the angle of incidence.
double Res(double x, double E, double a, double scale)
{
    // The angle term is cos(a) over cos(a)^1.6, which is cos(a)^-0.6, so the value rises as the
    // angle grows; at x 0, E 2000 keV, a 0 and scale 1 it is 8 × 1.2 = 9.6, and at x 100 it is 14
    // × 1.2 = 16.8.
    return scale * (8 + 0.04 * x + 0.0002 * x * x) * (1 + 400 / E) * std::cos(a * M_PI / 180) /
           std::pow(std::cos(a * M_PI / 180), 1.6);
}

// Appends one point for each energy and angle pair, energies outer and angles inner, and returns
// the same array so it can be passed straight to the Combine calls.
const TSimDataArray& Scan(TSimDataArray& points, const std::vector<double>& energies, const std::vector<double>& angles)
{
    for (double E : energies)
        for (double a : angles) {
            TSimData& p = *points.SimData[size_t(points.AddSimData())];
            p.Energy = E;
            p.Angle = a;
            AddCurve(p, FinalA, [=](double x) { return Res(x, E, a, 1); });
            // The second final curve is the first one scaled by 1.4, so each point carries two
            // distinct curves.
            AddCurve(p, FinalB, [=](double x) { return Res(x, E, a, 1.4); });
        }
    return points;
}

TEST_F(HolvantaTest, WindowsAndDialogsAsShown)
{
    TDataWindow depth(nullptr);
    depth.DataType = 1;
    TSimDataArray one;
    Scan(one, {2000}, {10});
    // The depth window starts as a copy of the single scan point at 2000 keV and 10 degrees, and a
    // surface curve is then added to it.
    depth.Data->SetEqual(*one.SimData[0]);
    AddCurve(*depth.Data, SurfaceA, [](double x) { return 5 + 0.01 * x; });
    depth.Data->Energy = 2000, depth.Data->Angle = 10;
    depth.PutFinalToWindow();
    depth.SetWindowCaption();
    depth.Window->resize(820, 520);
    EXPECT_EQ(depth.Window->NumberOfSeries(), 2);
    Keep(*depth.Window, "holvanta-depth-window.png");

    TDataWindow angle(nullptr);
    angle.DataType = 2;
    std::vector<double> angles;
    // 19 angles from 0 to 80 degrees in steps of 80/18, about 4.44 degrees.
    for (int i = 0; i < 19; ++i)
        angles.push_back(80.0 * i / 18);
    TSimDataArray angleScan;
    CombineByAngle(Scan(angleScan, {2000}, angles), *angle.Data, 100);
    angle.PutFinalToWindow();
    angle.SetWindowCaption();
    angle.Window->resize(820, 520);
    Keep(*angle.Window, "holvanta-angle-window.png");

    TContourDataWindow contour(nullptr);
    contour.DataType = 11;
    std::vector<double> energies, grid;
    // 19 energies from 500 to 5000 keV in 250 keV steps, and 31 angles from 0 to 80 degrees.
    for (int i = 0; i < 19; ++i)
        energies.push_back(500 + 250.0 * i);
    for (int i = 0; i < 31; ++i)
        grid.push_back(80.0 * i / 30);
    TSimDataArray gridScan;
    CombineByEnergyAndAngle(Scan(gridScan, energies, grid), *contour.Data, 100);
    contour.Data->DeleteReaction("RBS 16O(4He,4He)16O");
    contour.PutFinalToWindow();
    contour.SetWindowCaption();
    contour.Window->resize(820, 560);
    Keep(*contour.Window, "holvanta-contour-window.png");

    TDataSelectForm select;
    std::vector<bool> marks;
    // The marks come from the depth window and are handed to the selection dialog together with
    // its data.
    depth.MarkSelected(marks);
    select.SetValues(*depth.Data, marks);
    Keep(select, "holvanta-select-dialog.png");

    testsupport::TFakeTarvex tarvex;
    tarvex.Alpha = 10;
    tarvex.Theta = 165;
    TDepthForm depthForm;
    depthForm.Setup = &tarvex;
    // Geometry 0 with the fake's alpha of 10 and theta of 165 decides what the depth dialog's exit
    // angle box shows.
    depthForm.SetGeometry(0);
    Keep(depthForm, "holvanta-depth-dialog.png");
    depthForm.reject();
    TAngleForm angleForm;
    angleForm.Setup = &tarvex;
    Keep(angleForm, "holvanta-angle-dialog.png");
    angleForm.reject();
    TEnergyForm energyForm;
    energyForm.Setup = &tarvex;
    Keep(energyForm, "holvanta-energy-dialog.png");
    energyForm.reject();
    TAngleEnergyForm bothForm;
    bothForm.Setup = &tarvex;
    Keep(bothForm, "holvanta-angle-energy-dialog.png");
    bothForm.reject();

    TAboutBox about;
    about.TARVEXVersion = "6.84";
    Keep(about, "holvanta-about.png");
    about.close();
}

} // namespace
