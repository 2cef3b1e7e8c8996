// The main window's exports: the chart thumbnail, the resize of the measured
// spectrum, the detector sensitivity read for automation.
#include "desktopfixture.h"

#include "desktop/chart/rbschart.h"
#include "desktop/dialogs/detectorform.h"
#include "desktop/mainwindow/mainform.h"
#include "engine/modelobjects.h"
#include "engine/regions.h"
#include "physics/element.h"
#include "foundation/globals.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace {

void Fill(QCPGraph* g, const std::vector<double>& ys)
{
    QVector<double> x, y;
    for (double v : ys) {
        x.push_back(x.size());
        y.push_back(v);
    }
    g->setData(x, y, true);
}

} // namespace

class ExportsTest : public DesktopTest {
protected:
    TRBSChart& Chart() { return *form->RBSChart(); }
};

TEST_F(ExportsTest, ThumbnailIsTheChartScaledDownAsABitmap)
{
    Fill(Chart().ExpSeries, {0, 10, 40, 30, 20});
    Chart().resize(800, 600);
    struct Case {
        std::string name;
        int W;
        bool written;
        int w, h;
    } cases[] = {
        {"big.bmp", 2000, true, 800, 600}, // never wider than the chart
        {"small.bmp", 400, true, 400, 300},
        {"zero.bmp", 0, false, 0, 0},
        {"", 400, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.W);
        const std::string file = c.name.empty() ? "" : path(c.name);
        EXPECT_EQ(form->SaveThumbnailAs(file, c.W), c.written);
        if (c.name.empty())
            continue;
        ASSERT_EQ(QFileInfo::exists(QString::fromStdString(file)), c.written);
        if (!c.written)
            continue;
        EXPECT_EQ(testsupport::readFile(file).substr(0, 2), "BM");
        const QImage image(QString::fromStdString(file), "BMP");
        EXPECT_EQ(image.size(), QSize(c.w, c.h));
    }
    // A folder that does not exist: one box, no file.
    TakeMessages();
    const std::string missing = path("no/such/dir/t.bmp");
    EXPECT_FALSE(form->SaveThumbnailAs(missing, 100));
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Unable to write to file Unable to write to file " + missing + "."});
}

TEST_F(ExportsTest, ResizeRebinsTheSpectrumAndEverythingThatCountsChannels)
{
    struct Case {
        const char* what;
        int channels;
        bool calibration;
        bool emptySpectrum;
        bool changes;
    } cases[] = {
        {"1024 -> 512 with calibration", 512, true, false, true},
        {"1024 -> 512 without calibration", 512, false, false, true},
        {"0 channels", 0, true, false, false},
        {"empty spectrum", 512, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> counts;
        if (!c.emptySpectrum)
            for (int i = 0; i < 1024; ++i)
                counts.push_back(double((i * 37) % 101));
        Fill(Chart().ExpSeries, counts);
        Chart().SimSeries->data()->clear();
        TCalibration& cal = ::Setup->Calibration;
        cal.Reset();
        cal.Set_a(2);
        cal.Set_b(50);
        cal.Set_c(0.001);
        cal.UseElementCalibration[1] = true;
        cal.ElementCalibration[1].Set_a(3);
        cal.ElementCalibration[1].Set_b(7);
        cal.ElementCalibration[1].Set_c(0.002);
        Chart().SetXMinMax(100, 900);
        Chart().SetYMinMax(10, 500);
        Regions->SetNumRegions(2);
        Regions->Region(1).SetMinChannel(200);
        Regions->Region(1).SetMaxChannel(601);
        Regions->Region(2).SetMinChannel(0);
        Regions->Region(2).SetMaxChannel(1023);
        DataSaved = true;

        EXPECT_EQ(form->ResizeSpectrum(c.channels, c.calibration), c.changes);
        const double f = c.changes ? 2 : 1, af = c.changes && c.calibration ? 2 : 1;
        EXPECT_EQ(TRBSChart::PointCount(Chart().ExpSeries), int(counts.size() / f));
        EXPECT_EQ(desktoptest::SumOf(Chart().ExpSeries), std::accumulate(counts.begin(), counts.end(), 0.0));
        if (c.changes) {
            // Channel k of the half-as-wide spectrum holds old channels 2k and 2k+1.
            for (int k : {0, 1, 100, 511})
                EXPECT_EQ(TRBSChart::PointY(Chart().ExpSeries, k), counts[size_t(2 * k)] + counts[size_t(2 * k + 1)]);
            EXPECT_EQ(TRBSChart::PointCount(Chart().ExpSmoothSeries), 512);
        }
        EXPECT_DOUBLE_EQ(cal.a(), 2 * af);
        EXPECT_DOUBLE_EQ(cal.b(), 50);
        EXPECT_DOUBLE_EQ(cal.c(), 0.001 * af * af);
        EXPECT_DOUBLE_EQ(cal.ElementCalibration[1].a(), 3 * af);
        EXPECT_DOUBLE_EQ(cal.ElementCalibration[1].b(), 7);
        EXPECT_DOUBLE_EQ(cal.ElementCalibration[1].c(), 0.002 * af * af);
        // Ions without a calibration of their own follow the default one.
        EXPECT_DOUBLE_EQ(cal.ElementCalibration[2].a(), 2 * af);
        EXPECT_DOUBLE_EQ(Chart().xAxis->range().lower, 100 / f);
        EXPECT_DOUBLE_EQ(Chart().xAxis->range().upper, 900 / f);
        EXPECT_DOUBLE_EQ(Chart().yAxis->range().lower, 10 * f);
        EXPECT_DOUBLE_EQ(Chart().yAxis->range().upper, 500 * f);
        // Halves round to even: 601 / 2 = 300.5 -> 300, 1023 / 2 = 511.5 -> 512.
        EXPECT_EQ(Regions->Region(1).MinChannel(), c.changes ? 100 : 200);
        EXPECT_EQ(Regions->Region(1).MaxChannel(), c.changes ? 300 : 601);
        EXPECT_EQ(Regions->Region(2).MaxChannel(), c.changes ? 512 : 1023);
        EXPECT_EQ(bool(DataSaved), !c.changes);
    }
}

TEST_F(ExportsTest, ResizeWithCalibrationCalculatesTheSimulationAgainWithoutAutoScaling)
{
    Target->Reset();
    AddLayer(*Target, {{14, 1.0}}, 1000);
    std::vector<double> counts(1024, 5.0);
    Fill(Chart().ExpSeries, counts);
    Fill(Chart().SimSeries, std::vector<double>(1024, 1.0));
    Chart().SetXMinMax(0, 1000);
    Chart().SetYMinMax(0, 100);
    ASSERT_TRUE(form->AutoScaling());
    const double a = ::Setup->Calibration.a();

    ASSERT_TRUE(form->ResizeSpectrum(512, true));
    EXPECT_DOUBLE_EQ(::Setup->Calibration.a(), 2 * a);
    // The calculated spectrum replaced the flat one: the silicon edge
    // sits at K * E0 / (2 a) channels with the doubled channel width.
    const double MSi = ListOfElements->ElementM(14), t = ::Setup->Theta(), M1 = Projectile->M;
    const double K = std::pow((M1 * std::cos(t) + std::sqrt(MSi * MSi - M1 * M1 * std::sin(t) * std::sin(t))) /
                                  (M1 + MSi),
                              2);
    const int edge = int((K * ::Setup->E0 - ::Setup->Calibration.b()) / (2 * a));
    const QCPGraph* sim = Chart().SimSeries;
    const double top = TRBSChart::SeriesMaxY(sim);
    ASSERT_GT(top, 1.0);
    EXPECT_GT(TRBSChart::PointY(sim, edge - 8), 0.5 * top);
    EXPECT_LT(TRBSChart::PointY(sim, edge + 8), 0.5 * top);
    EXPECT_EQ(TRBSChart::PointY(sim, edge + 60), 0.0); // above the heaviest isotope's edge
    // The ranges were not scaled to the new spectrum, only halved / doubled.
    EXPECT_DOUBLE_EQ(Chart().xAxis->range().upper, 500);
    EXPECT_DOUBLE_EQ(Chart().yAxis->range().upper, 200);
    EXPECT_TRUE(form->AutoScaling());
    EXPECT_FALSE(DataSaved);
}

TEST_F(ExportsTest, SensitivityIsReadThroughTheDetectorDialog)
{
    testsupport::writeFile(path("sens.dat"), "0 0.5\n10000 0.9\n");
    EXPECT_TRUE(form->ReadSensitivityFile(path("sens.dat"), 3));
    EXPECT_EQ(::Setup->DetectorSensitivity.FileName, path("sens.dat"));
    EXPECT_EQ(::Setup->DetectorSensitivity.NumPoints(), 2);
    ASSERT_NE(DetectorForm, nullptr);
    EXPECT_FALSE(form->ReadSensitivityFile(path("missing.dat"), 3));
}
