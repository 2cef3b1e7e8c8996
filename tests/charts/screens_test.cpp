// The chart windows as they are drawn: a break leaves a gap in its curve.
// With TARVEX_SHOTS_DIR set the pictures are kept there as PNG files.
#include "chartsfixture.h"

#include "companions/charts/contourchartform.h"
#include "companions/charts/xychartform.h"
#include "desktop/chartkit/axisscale.h"
#include "engine/rbscolors.h"

#include <qcustomplot.h>

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

void Keep(const QPixmap& p, const char* name)
{
    if (const char* dir = std::getenv("TARVEX_SHOTS_DIR"))
        p.save(QString(dir) + "/" + name);
}

// Whether a pixel around p (in a square of half-width r) has the colour c.
bool ColourNear(const QImage& img, QPoint p, const QColor& c, int r)
{
    for (int dx = -r; dx <= r; ++dx)
        for (int dy = -r; dy <= r; ++dy) {
            const QColor q = img.pixelColor(p + QPoint(dx, dy));
            if (std::abs(q.red() - c.red()) + std::abs(q.green() - c.green()) + std::abs(q.blue() - c.blue()) < 60)
                return true;
        }
    return false;
}

TEST_F(ChartsTest, CurvesWithABreakAndContoursAsShown)
{
    TXYChartForm xy;
    xy.setWindowTitle("Depth resolution over depth");
    xy.AddData(std::vector<double>{0, 100, 200, 300, 400}, std::vector<double>{2, 10, 10, 14, 12},
               std::vector<bool>{false, true, false, false, false}, "RBS 28Si : Final depth resolution [1E15 at./cm2]");
    xy.AddData(std::vector<double>{0, 100, 200, 300, 400}, std::vector<double>{1, 3, 5, 7, 9}, {},
               "Projectile data : Energy-loss straggling of projectiles [keV FWHM]");
    xy.SetXAxisTitle("Depth [1E15 at./cm2]");
    xy.SetYAxisTitle("Depth resolution [1E15 at./cm2]");
    xy.ScaleX();
    xy.ScaleY();
    xy.SetMarksVisible(0, true);
    xy.show();
    QCoreApplication::processEvents();
    xy.Chart()->replot();
    const QPixmap shot = xy.grab();
    Keep(shot, "xychart.png");

    // Pixels of the chart: the first segment is drawn, the one after the break is not.
    const QImage img = xy.Chart()->toPixmap().toImage();
    const QColor c0 = Chartkit::ColorOfValue(RBSColor(1));
    auto at = [&](double x, double y) {
        return QPoint(int(std::lround(xy.Chart()->xAxis->coordToPixel(x))),
                      int(std::lround(xy.Chart()->yAxis->coordToPixel(y))));
    };
    EXPECT_TRUE(ColourNear(img, at(50, 6), c0, 2));
    EXPECT_FALSE(ColourNear(img, at(150, 10), c0, 3));
    EXPECT_TRUE(ColourNear(img, at(250, 12), c0, 2));

    TContourChartForm contour;
    contour.setWindowTitle("Final depth resolution over angle and energy");
    TDataMatrix m;
    m.SetSize(31, 19, 0);
    for (int i = 0; i < 31; ++i)
        m.x[i] = 3 * i; // angle (deg)
    for (int j = 0; j < 19; ++j)
        m.y[j] = 500 + 100 * j; // energy (keV)
    for (int i = 0; i < 31; ++i)
        for (int j = 0; j < 19; ++j)
            m.z[i][j] = 5 + 40 * std::exp(-std::pow((m.x[i] - 60) / 25, 2)) * (1 + 0.5 * std::sin(m.y[j] / 300));
    contour.DrawContours(m.z, 0, 30, 0, 18, m.x, m.y, m.MinZ(), m.MaxZ(), 25);
    contour.SetXAxisTitle("Angle [deg]");
    contour.SetYAxisTitle("Energy [keV]");
    contour.show();
    QCoreApplication::processEvents();
    contour.Chart()->replot();
    Keep(contour.grab(), "contourchart.png");
    EXPECT_EQ(contour.LegendSeriesArray.size(), 5u);
}

} // namespace
