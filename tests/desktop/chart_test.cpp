// The spectrum chart: round axis numbers, the energy scale, scaling rules,
// zoom history and the conversions between spectra and series.
#include "desktop/chart/axisutils.h"
#include "desktop/chart/chartdialogs.h"
#include "foundation/windowkit/numedit.h"
#include "desktop/chart/rbschart.h"
#include "desktopfixture.h"

#include "engine/rbscolors.h"
#include "engine/spectrum.h"
#include "foundation/globals.h"

#include <QComboBox>
#include <QCheckBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>

using namespace Axisutils;

// Frexp10 writes x as m × 10^e with |m| in (0.1, 1]. For example, 100 gives 1 and 2 rather than
// 0.1 and 3, and 0.05 gives 0.5 and -1. The sign stays in m, and 0 gives 0 and 0.
TEST(Axisutils, Frexp10SplitsIntoMantissaAndDecade)
{
    struct Case {
        double x, m;
        int e;
    } cases[] = {{2000, 0.2, 4}, {100, 1, 2}, {0, 0, 0}, {0.05, 0.5, -1}, {-300, -0.3, 3}, {1, 1, 0}, {0.1, 1, -1}};
    for (const Case& c : cases) {
        double m;
        int e;
        Frexp10(c.x, m, e);
        EXPECT_NEAR(m, c.m, 1e-12) << c.x;
        EXPECT_EQ(e, c.e) << c.x;
    }
}

// Each value maps to numbers of the form 1, 2 or 5 times a power of ten. Ties go to the smaller
// number: 150 is halfway between 100 and 200 and 350 is halfway between 200 and 500, and both take
// the smaller. Negative values mirror the positive ones. The tolerance scales with |x| but is
// never below 1e-9.
TEST(Axisutils, WholeNumbersAreOneTwoOrFiveTimesAPowerOfTen)
{
    struct Case {
        double x, smaller, larger, nearest;
    } cases[] = {
        {0, 0, 0.1, 0},        {100, 50, 100, 100},      {20, 20, 50, 20},         {2000, 2000, 5000, 2000},
        {130, 100, 200, 100},  {150, 100, 200, 100},     {170, 100, 200, 200},     {350, 200, 500, 200},
        {700, 500, 1000, 500}, {0.03, 0.02, 0.05, 0.02}, {-130, -200, -100, -100}, // mirrored
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(SmallerWholeNumber(c.x), c.smaller, 1e-9 * std::max(1.0, std::fabs(c.x))) << c.x;
        EXPECT_NEAR(LargerWholeNumber(c.x), c.larger, 1e-9 * std::max(1.0, std::fabs(c.x))) << c.x;
        EXPECT_NEAR(NearestWholeNumber(c.x), c.nearest, 1e-9 * std::max(1.0, std::fabs(c.x))) << c.x;
    }
}

TEST(EnergyScale, TicksFallOnRoundEnergiesAtTheirChannels)
{
    // 2 keV per channel over channels 0..1000: every 200 keV from 2000 down to 0.
    const auto ticks = EnergyTicks(0, 1000, 2, 0, 0);
    ASSERT_EQ(ticks.size(), 11u);
    for (size_t k = 0; k < ticks.size(); ++k) {
        EXPECT_NEAR(ticks[k].Energy, 2000 - 200.0 * double(k), 1e-9);
        EXPECT_NEAR(ticks[k].Channel, 1000 - 100.0 * double(k), 1e-9);
    }
    // An offset of 100 keV: the channel of an energy below it would be negative.
    EXPECT_EQ(EnergyToChannel(0, 2, 100, 0), 0);
    EXPECT_NEAR(EnergyToChannel(300, 2, 100, 0), 100, 1e-12);
    // Quadratic calibration E = 0.001 x^2 + 2 x: the root near the linear estimate.
    const double x = EnergyToChannel(1000 * 0.001 * 1000 + 2 * 1000, 2, 0, 0.001);
    EXPECT_NEAR(x, 1000, 1e-9);
    // No real root: channel 0.
    EXPECT_EQ(EnergyToChannel(-5000, 2, 0, 0.001), 0);
    // A quadratic term near 0 of either sign leaves the linear channels on
    // the scale and at the marks (the closed root cancelled to channel 0).
    for (double c : {5e-324, 1e-20, -1e-20, 1e-16}) {
        EXPECT_NEAR(EnergyToChannel(1000, 2, 50, c), 475, 1e-9) << c;
        EXPECT_NEAR(EnergyToChannel(1000, 2, 50, c, 0, 1000), 475, 1e-9) << c;
        const auto near = EnergyTicks(0, 1000, 2, 0, c);
        ASSERT_EQ(near.size(), ticks.size()) << c;
        for (size_t k = 0; k < near.size(); ++k)
            EXPECT_NEAR(near[k].Channel, ticks[k].Channel, 1e-9) << c;
    }
}

TEST(EnergyScale, AnyCalibrationGivesTicksInsideTheShownChannels)
{
    // E = (c x + a) x + b over channels 0..1000.
    struct Case {
        const char* What;
        double a, b, c;
        size_t Count;       // expected number of ticks
        double E, Channel;  // one tick checked against the closed form (E < 0: none)
    } cases[] = {
        {"linear", 2, 0, 0, 11, 1000, 500},
        {"pure square: 1000 ... 0 keV by 100", 0, 0, 0.001, 11, 100, std::sqrt(100 / 0.001)},
        {"falling square", 0, 1000, -0.001, 11, 500, std::sqrt(500 / 0.001)},
        {"rises, then falls below the start", 0.1, 400, -0.0002, 11, 300, 1000},
        {"constant", 0, 250, 0, 0, -1, 0},
    };
    // For each calibration, every tick must lie on channels 0..1000 and carry the energy the
    // formula gives at its channel. One named tick is also checked against its closed-form
    // channel. In the last curved case, 300 keV is met only at channel 1000, since E(1000) = −200
    // + 100 + 400.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const auto ticks = EnergyTicks(0, 1000, c.a, c.b, c.c);
        EXPECT_EQ(ticks.size(), c.Count);
        for (const TEnergyTick& t : ticks) {
            EXPECT_GE(t.Channel, 0);
            EXPECT_LE(t.Channel, 1000);
            const double E = (c.c * t.Channel + c.a) * t.Channel + c.b;
            EXPECT_NEAR(E, t.Energy, 1e-9 * std::max(1.0, std::fabs(t.Energy))) << t.Energy;
        }
        // The constant case has no ticks, so it has no named tick to find.
        if (c.E < 0)
            continue;
        bool found = false;
        for (const TEnergyTick& t : ticks)
            if (std::fabs(t.Energy - c.E) < 1e-9) {
                found = true;
                EXPECT_NEAR(t.Channel, c.Channel, 1e-3);
            }
        EXPECT_TRUE(found) << c.E;
    }
    // The pure square runs from 1000 down to 0 keV in steps of 100.
    const auto square = EnergyTicks(0, 1000, 0, 0, 0.001);
    ASSERT_EQ(square.size(), 11u);
    for (size_t k = 0; k < square.size(); ++k)
        EXPECT_NEAR(square[k].Energy, 1000 - 100.0 * double(k), 1e-9);
    // Far from zero a narrow range still finds its ticks at once.
    const auto far = EnergyTicks(0, 1000, 0.01, 1.9e6, 0);
    ASSERT_EQ(far.size(), 11u);
    EXPECT_NEAR(far.front().Energy, 1.90001e6, 1e-6);
}

class ChartTest : public ::testing::Test {
protected:
    // The application object must exist before the chart widget is built. Each test gets its own
    // chart.
    void SetUp() override
    {
        desktoptest::App();
        owner = std::make_unique<TRBSChart>();
    }
    std::unique_ptr<TRBSChart> owner;
    // The x values are the point indices 0, 1, 2 and so on. Passing true tells the graph the keys
    // are already sorted.
    static void Fill(QCPGraph* g, std::initializer_list<double> ys)
    {
        QVector<double> x, y;
        for (double v : ys) {
            x.push_back(x.size());
            y.push_back(v);
        }
        g->setData(x, y, true);
    }
    TRBSChart& chart_() { return *owner; }
};

TEST_F(ChartTest, ScalingFollowsTheShownSeries)
{
    // An empty chart scales to 0..1 on both axes.
    chart_().Scale(nullptr);
    EXPECT_EQ(chart_().xAxis->range(), QCPRange(0, 1));
    EXPECT_EQ(chart_().yAxis->range(), QCPRange(0, 1));

    Fill(chart_().SimSeries, {0, 100, 500, 20});
    chart_().ScaleY(nullptr);
    // The largest count is 500, and the top of the y range is 510 = 1.02 × 500. The x range spans
    // indices 0..3.
    EXPECT_DOUBLE_EQ(chart_().yAxis->range().upper, 510);
    chart_().ScaleX(nullptr);
    EXPECT_EQ(chart_().xAxis->range(), QCPRange(0, 3));

    Fill(chart_().SimSeries, {0, 0.3});
    chart_().ScaleY(chart_().SimSeries);
    EXPECT_EQ(chart_().yAxis->range(), QCPRange(0, 1));

    // Hidden series do not count.
    Fill(chart_().PileupSeries, {1e6});
    chart_().ScaleY(nullptr);
    EXPECT_EQ(chart_().yAxis->range(), QCPRange(0, 1));

    // Logarithmic: the range starts at 0.8 of the smallest positive count.
    Fill(chart_().SimSeries, {0, 2, 50});
    chart_().SetYLogarithmic(true);
    chart_().ScaleY(nullptr);
    // The smallest positive count is 2, and 0.8 × 2 = 1.6.
    EXPECT_DOUBLE_EQ(chart_().yAxis->range().lower, 1.6);
    chart_().SetYMinMax(0, 100);
    // On a logarithmic axis a requested lower bound of 0 is replaced by a positive one.
    EXPECT_GT(chart_().yAxis->range().lower, 0);
}

TEST_F(ChartTest, TheSimulationIsDrawnAboveTheSmoothedSpectrum)
{
    // The smoothed and the simulated spectrum on one flat line: where they
    // overlap the simulation's colour shows, not the wider smoothed line.
    TRBSChart& c = chart_();
    c.resize(400, 300);
    std::initializer_list<double> flat = {50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50};
    Fill(c.ExpSmoothSeries, flat);
    Fill(c.SimSeries, flat);
    c.ExpSmoothSeries->setVisible(true);
    c.SimSeries->setVisible(true);
    c.ExpSeries->setVisible(false);
    c.legend->setVisible(false);
    c.setNotAntialiasedElements(QCP::aeAll); // whole pixels in the lines' colours
    c.SetXMinMax(0, 10);
    c.SetYMinMax(0, 100);
    const QColor sim = c.SimSeries->pen().color(), smooth = c.ExpSmoothSeries->pen().color();
    ASSERT_NE(sim, smooth);
    const QImage picture = c.toPixmap(400, 300).toImage();
    // The pixel under the point (5, 50), where both flat lines run.
    const QPoint middle(int(c.xAxis->coordToPixel(5)), int(c.yAxis->coordToPixel(50)));
    EXPECT_EQ(picture.pixelColor(middle).rgb(), sim.rgb());
    // The smoothed line, twice as wide, still shows beside it.
    const int wide = c.ExpSmoothSeries->pen().width();
    ASSERT_GE(wide, 2 * c.SimSeries->pen().width());
    bool smoothSeen = false;
    // Scans up to the smoothed pen's width above and below the middle pixel for its colour.
    for (int dy = -wide; dy <= wide; ++dy)
        smoothSeen = smoothSeen || picture.pixelColor(middle + QPoint(0, dy)).rgb() == smooth.rgb();
    EXPECT_TRUE(smoothSeen);
}

TEST_F(ChartTest, ZoomCanBeUndoneStepByStep)
{
    chart_().SetXMinMax(0, 1000);
    chart_().SetYMinMax(0, 500);
    // The lower y bound of −20 is raised to 0 before the zoom is applied.
    chart_().ZoomTo(QCPRange(100, 200), QCPRange(-20, 50));
    EXPECT_EQ(chart_().xAxis->range(), QCPRange(100, 200));
    EXPECT_EQ(chart_().yAxis->range().lower, 0); // never below zero counts
    chart_().ZoomTo(QCPRange(120, 130), QCPRange(10, 20));
    // Each zoom adds one step to the history, and each undo restores the ranges saved before that
    // step. With the history empty, UndoZoom returns false.
    EXPECT_EQ(chart_().ZoomDepth(), 2);
    EXPECT_TRUE(chart_().UndoZoom());
    EXPECT_EQ(chart_().xAxis->range(), QCPRange(100, 200));
    EXPECT_TRUE(chart_().UndoZoom());
    EXPECT_EQ(chart_().xAxis->range(), QCPRange(0, 1000));
    EXPECT_EQ(chart_().yAxis->range(), QCPRange(0, 500));
    EXPECT_FALSE(chart_().UndoZoom());
    // The top axis follows the bottom one.
    EXPECT_EQ(chart_().xAxis2->range(), chart_().xAxis->range());
}

TEST_F(ChartTest, SpectraTravelThroughSeriesUnchanged)
{
    TListOfSpectra list;
    list.CreateEmptySpectra();
    list.ExpSpectrum->HighChannel = 3;
    // Starts from all zeros, so only channels 0..3 hold 10, 20, 30 and 40.
    list.ExpSpectrum->Data = {};
    for (int i = 0; i <= 3; ++i)
        list.ExpSpectrum->Data[size_t(i)] = 10.0 * (i + 1);
    list.ExpSpectrum->FileName = "run1.dat";
    list.ExpSpectrum->StartAcquisition = 45000.5;
    list.SimSpectrum->HighChannel = 2;
    list.SimSpectrum->Data[1] = 7;
    TSpectrum si, si28;
    si.FileName = "Si";
    si.HighChannel = 1;
    si.Data[1] = 3;
    si28.FileName = "28Si";
    si28.HighChannel = 1;
    si28.Data[0] = 2;
    list.AddSpectrum(&si);
    list.AddSpectrum(&si28);

    // The measured spectrum becomes 4 points ending at 40, and its file name and acquisition start
    // travel with the series. Of the two added spectra, "Si" lands in element series 1 as an
    // element and "28Si" in series 2 as an isotope. Series 3 stays unused.
    ListOfSpectraToRBSChart(list, chart_());
    EXPECT_EQ(TRBSChart::PointCount(chart_().ExpSeries), 4);
    EXPECT_EQ(TRBSChart::PointY(chart_().ExpSeries, 3), 40);
    EXPECT_EQ(chart_().ExpSeries->name(), "run1.dat");
    EXPECT_EQ(chart_().ExpSeries->StartAcquisition, 45000.5);
    EXPECT_TRUE(chart_().IsElementSeries(chart_().ElementSeries[1]));
    EXPECT_TRUE(chart_().IsIsotopeSeries(chart_().ElementSeries[2]));
    EXPECT_FALSE(chart_().IsElementSeries(chart_().ElementSeries[3])); // free
    EXPECT_EQ(chart_().NumberOfElementSeries(), 1);
    EXPECT_EQ(chart_().NumberOfIsotopeSeries(), 1);

    TListOfSpectra back;
    // Back in spectrum form, the added spectra come out as two again, and the second is "28Si"
    // with its data.
    RBSChartToListOfSpectra(chart_(), back);
    EXPECT_EQ(back.ExpSpectrum->HighChannel, 3);
    EXPECT_EQ(back.ExpSpectrum->Data[2], 30);
    EXPECT_EQ(back.ExpSpectrum->StartAcquisition, 45000.5);
    EXPECT_EQ(back.SimSpectrum->Data[1], 7);
    ASSERT_EQ(back.NumberOfSpectra(), 2);
    EXPECT_EQ(back.Spectrum[1]->FileName, "28Si");
    EXPECT_EQ(back.Spectrum[1]->Data[0], 2);
}

TEST_F(ChartTest, SeriesLongerThanASpectrumAreCut)
{
    QVector<double> x(9000), y(9000);
    for (int i = 0; i < 9000; ++i) {
        x[i] = i;
        y[i] = i;
    }
    // The points' y equals their x, so the value at the last kept channel must equal that channel.
    chart_().SimSeries->setData(x, y, true);
    TSpectrum s;
    SeriesToSpectrum(chart_().SimSeries, &s);
    EXPECT_EQ(s.HighChannel, MaxSpectrumChannel);
    EXPECT_EQ(s.Data[MaxSpectrumChannel], MaxSpectrumChannel);
}

TEST_F(ChartTest, SeriesLooksRoundTripThroughTheStoredRecord)
{
    TSpectrumGraphic g;
    g.ExpColor = 5;
    g.ExpSymbol = 3;
    g.ExpSymbolVisible = true;
    g.SimColor = 7;
    g.SimSymbol = 2;
    g.SimSymbolVisible = false;
    // An inactive simulation in the record hides the simulated series once the record is applied.
    g.SimActive = false;
    g.PileupColor = 3;
    g.SmoothColor = 1;
    chart_().ElementSeries[1]->setName("Si");
    // One entry per element list, for the one titled element series. It comes back as exactly one
    // entry.
    g.AddElementColor(9);
    g.AddElementSymbol(4);
    g.AddElementSymbolVisible(true);
    g.AddElementActive(true);
    SpectrumGraphicToRBSChart(g, chart_());
    EXPECT_FALSE(chart_().SimSeries->visible());

    TSpectrumGraphic back;
    RBSChartToSpectrumGraphic(chart_(), back);
    EXPECT_EQ(back.ExpColor, 5);
    EXPECT_EQ(back.ExpSymbol, 3);
    EXPECT_TRUE(back.ExpSymbolVisible);
    EXPECT_EQ(back.SimColor, 7);
    EXPECT_FALSE(back.SimActive);
    ASSERT_EQ(back.ElementColor.size(), 1u);
    EXPECT_EQ(back.ElementColor[0], 9);
    EXPECT_EQ(back.ElementSymbol[0], 4);
    EXPECT_TRUE(back.ElementSymbolVisible[0]);
    // The colour drawn is the table's colour.
    const TRBSColorValue c = RBSColor(9);
    // The colour value holds red in its low byte, green in the next byte and blue in the third.
    EXPECT_EQ(chart_().ElementSeries[1]->pen().color(), QColor(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff));
}

TEST_F(ChartTest, AxisSettingsKeepLogarithmicAxesPositive)
{
    // Arguments: axis, minimum, maximum, tick step, logarithmic, grid. A minimum of 0 on a
    // logarithmic axis becomes 0.8.
    chart_().SetAxisScale(chart_().yAxis, 0, 100, 0, true, true);
    EXPECT_TRUE(chart_().YLogarithmic());
    EXPECT_DOUBLE_EQ(chart_().yAxis->range().lower, 0.8);
    EXPECT_TRUE(chart_().yAxis->grid()->visible());
    // The bounds are swapped into order, and a non-zero step gives a fixed ticker with that step.
    // A step of 0 removes the fixed ticker again.
    chart_().SetAxisScale(chart_().xAxis, 500, 100, 25, false, false); // given the wrong way round
    EXPECT_EQ(chart_().xAxis->range(), QCPRange(100, 500));
    auto fixed = chart_().xAxis->ticker().dynamicCast<QCPAxisTickerFixed>();
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->tickStep(), 25);
    chart_().SetAxisScale(chart_().xAxis, 0, 100, 0, false, false);
    EXPECT_FALSE(chart_().xAxis->ticker().dynamicCast<QCPAxisTickerFixed>());
}

TEST_F(ChartTest, AxisDialogAppliesWhatWasTyped)
{
    chart_().SetXMinMax(0, 1000);
    desktoptest::WhenModal([](QWidget* w) {
        auto* d = qobject_cast<TAxisDialog*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), "x-Axis Scale");
        // The current maximum is shown with three decimals.
        EXPECT_EQ(d->MaxEdit->text(), "1000.000");
        d->MinEdit->setText("200");
        d->MaxEdit->setText("300");
        d->LogarithmicCheck->setChecked(true);
        // OK commits the boxes that were typed in but not left.
        Q_EMIT d->MinEdit->textEdited("200");
        Q_EMIT d->MaxEdit->textEdited("300");
        d->OkButton->click();
    });
    // ShowAxisDialog returns true after OK and applies the range and the logarithmic flag.
    EXPECT_TRUE(chart_().ShowAxisDialog(chart_().xAxis));
    EXPECT_EQ(chart_().xAxis->range(), QCPRange(200, 300));
    EXPECT_TRUE(chart_().XLogarithmic());
}

TEST_F(ChartTest, LegendMovesBesideOrIntoThePlot)
{
    chart_().SetLegendOutside(false);
    // Inside the plot the legend sits in the axis rect's inset layout. Outside, it moves to
    // another layout.
    EXPECT_EQ(chart_().legend->layout(), chart_().axisRect()->insetLayout());
    chart_().SetLegendOutside(true);
    EXPECT_NE(chart_().legend->layout(), chart_().axisRect()->insetLayout());
    EXPECT_NE(chart_().legend->layout(), nullptr);
    EXPECT_TRUE(chart_().LegendOutsideOfChart);
    // Only shown series with a title and data are listed.
    chart_().replot();
    EXPECT_EQ(chart_().legend->itemCount(), 0);
    Fill(chart_().SimSeries, {1, 2});
    Fill(chart_().PileupSeries, {1, 2}); // hidden
    chart_().replot();
    ASSERT_EQ(chart_().legend->itemCount(), 1);
    EXPECT_TRUE(chart_().legend->hasItemWithPlottable(chart_().SimSeries));
}

TEST_F(ChartTest, SeriesDialogChangesTheChosenSeriesAtOnce)
{
    TRBSChart& c = chart_();
    c.ExpSeries->setName("run1.dat");
    c.SimSeries->setName("Simulated");
    // Only shown series are offered.
    desktoptest::WhenModal([&c](QWidget* w) {
        auto* d = qobject_cast<TSeriesDialogForm*>(w);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->SeriesBox->count(), 2);
        EXPECT_EQ(d->SeriesBox->currentText(), "Simulated");
        // The colour box is 0-based and colour numbers are 1-based, so index 6 gives colour 7 and
        // symbol index 2 gives symbol 3.
        EXPECT_EQ(d->ColorBox->currentIndex() + 1, TRBSChart::SeriesColorNumber(c.SimSeries));
        EXPECT_FALSE(d->SymbolBox->isEnabled());
        d->ColorBox->setCurrentIndex(6);
        d->SymbolCheck->setChecked(true);
        d->SymbolBox->setCurrentIndex(2);
        // Switching the series shows that series' look.
        d->SeriesBox->setCurrentIndex(0);
        EXPECT_EQ(d->ColorBox->currentIndex() + 1, TRBSChart::SeriesColorNumber(c.ExpSeries));
        EXPECT_TRUE(d->SymbolCheck->isChecked());
        d->OkButton->click();
    });
    c.ShowSeriesDialog(c.SimSeries);
    EXPECT_EQ(TRBSChart::SeriesColorNumber(c.SimSeries), 7);
    EXPECT_TRUE(TRBSChart::SeriesSymbolVisible(c.SimSeries));
    EXPECT_EQ(TRBSChart::SeriesSymbolNumber(c.SimSeries), 3);
    // The experimental series kept its look.
    EXPECT_EQ(TRBSChart::SeriesColorNumber(c.ExpSeries), 1);

    // Nothing shown: no dialog.
    c.ExpSeries->setVisible(false);
    c.SimSeries->setVisible(false);
    c.ShowSeriesDialog(nullptr);
}

TEST_F(ChartTest, TheSeriesHintStaysNearItsPointForTwoSeconds)
{
    TRBSChart& c = chart_();
    c.resize(800, 500);
    c.SetXMinMax(0, 1000);
    c.SetYMinMax(0, 1000);
    QVector<double> x, y;
    for (int i = 0; i <= 1000; ++i) {
        x.push_back(i);
        y.push_back(500);
    }
    c.SimSeries->setData(x, y, true);
    c.SimSeries->setName("Simulated");
    qint64 now = 0;
    // An injected clock, so the test sets the time instead of waiting.
    c.HintClock = [&now] { return now; };

    c.ShowSeriesHint(c.SimSeries, 100);
    EXPECT_EQ(c.HintText(), "Simulated");
    EXPECT_EQ(c.HintPosition(), QPointF(100, 500));
    // 0.5 % of the range away: the hint stays where it was.
    now = 300;
    // Moving from point 100 to 105 is 5 of a 1000-wide range, 0.5 %, so the hint keeps its old
    // point.
    c.ShowSeriesHint(c.SimSeries, 105);
    EXPECT_EQ(c.HintPosition(), QPointF(100, 500));
    // The timer keeps it until 2000 ms have passed since it appeared.
    now = 1500;
    c.HintTimerTick();
    EXPECT_EQ(c.HintText(), "Simulated");
    // 2100 ms have passed since the hint appeared at 0, which is more than 2000, so the tick
    // clears it.
    now = 2100;
    c.HintTimerTick();
    EXPECT_EQ(c.HintText(), "");
    // 2 % away: a new hint at the new point, timed from now.
    c.ShowSeriesHint(c.SimSeries, 100);
    now = 2500;
    // Moving from 100 to 120 is 2 % of the range, so a new hint appears and its time restarts at
    // 2500. At 4000 only 1500 ms have passed, so it is kept.
    c.ShowSeriesHint(c.SimSeries, 120);
    EXPECT_EQ(c.HintText(), "Simulated");
    EXPECT_EQ(c.HintPosition(), QPointF(120, 500));
    now = 4000;
    c.HintTimerTick();
    EXPECT_EQ(c.HintText(), "Simulated");
    // The label wears the series' colour.
    int labels = 0;
    // Exactly one visible text item carries the series name, and its colour is the series' pen
    // colour.
    for (int i = 0; i < c.itemCount(); ++i)
        if (auto* t = qobject_cast<QCPItemText*>(c.item(i)); t && t->visible() && t->text() == "Simulated") {
            ++labels;
            EXPECT_EQ(t->color(), c.SimSeries->pen().color());
        }
    EXPECT_EQ(labels, 1);
    desktoptest::Shot(&c, "serieshint-chart.png");
}

class ChartMessagesTest : public DesktopTest {};

TEST_F(ChartMessagesTest, ADocumentOfMoreThanFortyElementSpectraWarns)
{
    TListOfSpectra list;
    list.CreateEmptySpectra();
    // Spectrum k holds the value k at channel 5, so each series shows which spectrum it received.
    for (int k = 1; k <= 45; ++k) {
        TSpectrum* s = list.AddSpectrum();
        s->HighChannel = 9;
        s->Data[5] = k;
    }
    TRBSChart& c = *form->RBSChart();
    TakeMessages();
    ListOfSpectraToRBSChart(list, c);
    // The element series take the first spectra in order: series i holds value i. The remaining
    // ones only trigger the warning.
    for (int i = 1; i <= TRBSChart::NumElementSeries; ++i)
        EXPECT_EQ(TRBSChart::PointY(c.ElementSeries[size_t(i)], 5), i) << i;
    EXPECT_TRUE(desktoptest::Contains(TakeMessages(), "Too many spectra"));
    // Forty fit without a word.
    list.Spectrum.resize(40);
    ListOfSpectraToRBSChart(list, c);
    EXPECT_TRUE(TakeMessages().empty());
}
