// The axis settings and the axis dialog shared by every chart.
#include "desktop/chartkit/axisdialog.h"
#include "desktop/chartkit/axisscale.h"
#include "foundation/windowkit/numedit.h"
#include "windowkit/testapp.h"

#include <qcustomplot.h>

#include <QCheckBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

class AxisTest : public ::testing::Test {
protected:
    // The comma operator calls testapp::App() first and stores 0. Because app is declared before
    // plot, the application exists before the QCustomPlot widget is built.
    AxisTest() : app((testapp::App(), 0)) { plot.resize(600, 400); }
    int app;
    QCustomPlot plot;
};

TEST_F(AxisTest, ScaleSetsRangeTicksGridAndKeepsLogarithmicAxesPositive)
{
    QCPAxis* a = plot.xAxis;
    // On a logarithmic axis a lower limit that is not positive is replaced: -5 becomes 0.8.
    Chartkit::SetAxisScale(a, -5, 100, 0, true, true);
    EXPECT_EQ(a->scaleType(), QCPAxis::stLogarithmic);
    EXPECT_EQ(a->range(), QCPRange(0.8, 100));
    EXPECT_TRUE(a->grid()->visible());
    EXPECT_TRUE(a->ticker().dynamicCast<QCPAxisTickerLog>());

    // Limits given high then low are swapped into 0..30.
    Chartkit::SetAxisScale(a, 30, 0, 5, false, false); // given the wrong way round
    EXPECT_EQ(a->scaleType(), QCPAxis::stLinear);
    EXPECT_EQ(a->range(), QCPRange(0, 30));
    EXPECT_FALSE(a->grid()->visible());
    EXPECT_EQ(Chartkit::AxisIncrement(a), 5);
    // The tick vector is only filled by a replot.
    plot.replot();
    const QVector<double> ticks = a->tickVector();
    ASSERT_GE(ticks.size(), 6);
    for (int k = 1; k < ticks.size(); ++k)
        EXPECT_NEAR(ticks[k] - ticks[k - 1], 5, 1e-9);

    // A negative increment leaves tick placement to the ticker, and AxisIncrement reports 0.
    Chartkit::SetAxisScale(a, 0, 30, -1, false, false); // no increment: the ticker chooses
    EXPECT_EQ(Chartkit::AxisIncrement(a), 0);
    EXPECT_FALSE(a->ticker().dynamicCast<QCPAxisTickerFixed>());
}

TEST_F(AxisTest, DialogShowsTheAxisAndReturnsWhatWasTyped)
{
    Chartkit::SetAxisScale(plot.yAxis, 1, 1000, 0, true, true);
    TAxisDialog d;
    d.FromAxis(plot.yAxis);
    EXPECT_EQ(d.MinEdit->text(), "1.000");
    EXPECT_EQ(d.MaxEdit->text(), "1000.000");
    EXPECT_TRUE(d.LogarithmicCheck->isChecked());
    EXPECT_TRUE(d.GridCheck->isChecked());
    testapp::WhenModal([](QWidget* w) {
        auto* dialog = qobject_cast<TAxisDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        dialog->IncEdit->setText("250");
        // Emits textEdited as typing does. The value must be taken on OK, without the field ever
        // losing focus.
        Q_EMIT dialog->IncEdit->textEdited("250"); // typed, not yet left
        dialog->OkButton->click();
    });
    ASSERT_EQ(d.exec(), QDialog::Accepted);
    EXPECT_EQ(d.IncValue, 250);
    EXPECT_EQ(d.MinValue, 1);
}

} // namespace
