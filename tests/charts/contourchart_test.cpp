// The contour window: levels, their look and legend, the data text, the
// z-axis dialog and drawing without a matrix.
#include "chartsfixture.h"

#include "companions/charts/contourchartform.h"
#include "companions/charts/zaxisdialog.h"
#include "desktop/chartkit/axisscale.h"
#include "engine/rbscolors.h"
#include "foundation/windowkit/numedit.h"

#include <qcustomplot.h>

#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// z = x + y over x = 0..30, y = 0..18: every level from 1 to 47 is crossed.
TDataMatrix Plane()
{
    // 31 × 19 points filled with 0. x and y equal their indices, so z = x + y gives straight
    // levels.
    TDataMatrix m;
    m.SetSize(31, 19, 0);
    for (int i = 0; i < 31; ++i)
        m.x[i] = i;
    for (int j = 0; j < 19; ++j)
        m.y[j] = j;
    for (int i = 0; i < 31; ++i)
        for (int j = 0; j < 19; ++j)
            m.z[i][j] = i + j;
    return m;
}

class ContourChartTest : public ChartsTest {
protected:
    void Draw(const TDataMatrix& m, double Min, double Max, int nc)
    {
        // Draws the whole matrix, indices 0 to nx-1 and 0 to ny-1.
        form.DrawContours(m.z, 0, m.nx() - 1, 0, m.ny() - 1, m.x, m.y, Min, Max, nc);
    }
    // Finds a level's line by its name, the level printed with two decimals.
    QCPCurve* Level(const QString& name)
    {
        for (QCPCurve* c : form.LineSeriesArray)
            if (c->name() == name)
                return c;
        return nullptr;
    }
    // Collects the names of plottable legend items only.
    std::vector<QString> LegendTexts()
    {
        std::vector<QString> t;
        for (int k = 0; k < form.Chart()->legend->itemCount(); ++k)
            if (auto* item = qobject_cast<QCPPlottableLegendItem*>(form.Chart()->legend->item(k)))
                t.push_back(item->plottable()->name());
        return t;
    }
    TContourChartForm form;
};

TEST_F(ContourChartTest, LevelsBetweenTheLimitsEveryFifthEmphasised)
{
    const TDataMatrix m = Plane();
    // Levels are Min + k·(Max − Min)/(nc + 1) for k = 1..nc. Here 26/26 gives a step of 1, so the
    // levels are 1 to 25.
    Draw(m, 0, 26, 25);
    EXPECT_EQ(form.NumContours, 25);
    ASSERT_EQ(form.LineSeriesArray.size(), 25u);
    for (int level = 1; level <= 25; ++level) {
        QCPCurve* c = Level(QString::number(level) + ".00");
        ASSERT_NE(c, nullptr) << level;
        // Every fifth level counting from the first is drawn wide: 1, 6, 11, 16 and 21. These take
        // their colour from ColorOfValue, and all others are black.
        const bool wide = (level - 1) % 5 == 0;
        EXPECT_EQ(c->pen().width(), wide ? 2 : 1) << level;
        EXPECT_EQ(c->pen().color(), wide ? Chartkit::ColorOfValue(RBSColor(level - 2)) : QColor(Qt::black)) << level;
        // Every point of the level's segments lies on x + y = level.
        for (auto it = c->data()->constBegin(); it != c->data()->constEnd(); ++it)
            if (!std::isnan(it->key)) {
                EXPECT_NEAR(it->key + it->value, level, 1e-9);
            }
    }
    // The legend lists only the emphasised levels, with one decimal.
    EXPECT_EQ(LegendTexts(),
              (std::vector<QString>{"Depth resolution 1.0", "Depth resolution 6.0", "Depth resolution 11.0",
                                    "Depth resolution 16.0", "Depth resolution 21.0"}));
    // Axes exactly over the lines, which reach the corner (0, 0) only at level 0.
    EXPECT_DOUBLE_EQ(form.Chart()->xAxis->range().lower, 0);
    // The highest level, 25, meets y = 0 at x = 25 and reaches the top of the grid, y = 18, at x =
    // 7.
    EXPECT_DOUBLE_EQ(form.Chart()->xAxis->range().upper, 25);
    EXPECT_DOUBLE_EQ(form.Chart()->yAxis->range().upper, 18);

    // The answer to the box is armed before the double click opens it. The box shows the level in
    // exponent form with the unit.
    auto message = chartstest::TakeMessage();
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    Q_EMIT form.Chart()->plottableDoubleClick(Level("6.00"), 0, &click);
    EXPECT_EQ(*message, "Depth resolution 6.00E15 at./cm2");
}

TEST_F(ContourChartTest, DataTextIsTheMatrixRowByYIndex)
{
    // z is indexed [x][y].
    TDataMatrix m;
    m.SetSize(2, 3, 0);
    m.SetX(std::vector<double>{100, 200});
    m.SetY(std::vector<double>{5, 10, 15});
    m.z = {{1, 2, 3}, {4.5, 5, 6}};
    Draw(m, 0, 7, 3);
    form.SetTitle("RBS : Final depth resolution [1E15 at./cm2]");
    // One line per y index, the x columns separated by tabs, each line ending in CRLF. 4.5 is
    // printed without trailing zeros.
    EXPECT_EQ(form.DataText(), "1\t4.5\r\n2\t5\r\n3\t6\r\n");
    EXPECT_EQ(form.Title(), "RBS : Final depth resolution [1E15 at./cm2]");
}

TEST_F(ContourChartTest, RedrawingTheHeldMatrixAndTheZAxisDialog)
{
    const TDataMatrix m = Plane();
    Draw(m, 0, 26, 25);
    form.SetTitle("kept");
    // Drawn again from its own matrix: the same lines and values.
    form.NumContours = 4;
    form.ScaleZ();
    ASSERT_NE(form.M, nullptr);
    // M holds the same values as the matrix drawn.
    EXPECT_EQ(form.M->z, m.z);
    EXPECT_EQ(form.Title(), "kept");
    EXPECT_EQ(form.LineSeriesArray.size(), 4u);
    EXPECT_NE(Level("9.60"), nullptr); // 0 + 48 / 5 · 1

    // The dialog opens showing the current limits and count. It is answered with a maximum of 20
    // and a count of 1.6.
    testapp::WhenModal([](QWidget* w) {
        auto* d = qobject_cast<TzAxisDialog*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->MinEdit->text(), "0.000");
        EXPECT_EQ(d->MaxEdit->text(), "48.000");
        EXPECT_EQ(d->NumContoursEdit->text(), "4");
        d->MaxEdit->setText("20");
        Q_EMIT d->MaxEdit->textEdited("20");
        d->NumContoursEdit->setText("1.6");
        Q_EMIT d->NumContoursEdit->textEdited("1.6");
        d->OkButton->click();
    });
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // A double click on the legend opens the z-axis dialog.
    Q_EMIT form.Chart()->legendDoubleClick(form.Chart()->legend, nullptr, &click);
    // 1.6 is rounded to 2 levels: 20/3 apart.
    EXPECT_EQ(form.NumContours, 2);
    EXPECT_EQ(form.LineSeriesArray.size(), 2u);
    EXPECT_NE(Level("6.67"), nullptr); // 0 + 20 / 3 · 1
    EXPECT_NE(Level("13.33"), nullptr);
}

TEST_F(ContourChartTest, NoLevelsOrNoMatrixDrawNothing)
{
    // Without a matrix neither the z scaling nor the z-axis dialog act (a
    // dialog would block the test).
    form.ScaleZ();
    // Without a matrix the dialog is not shown and false is returned.
    EXPECT_FALSE(form.ShowZAxisDialog());
    EXPECT_EQ(form.M, nullptr);
    EXPECT_EQ(form.Title(), "");
    form.SetTitle("nowhere");
    EXPECT_EQ(form.MinZ(), 0);

    const TDataMatrix m = Plane();
    // Zero or negative counts draw no lines and no legend, but the matrix is still kept.
    for (int nc : {0, -3}) {
        Draw(m, 0, 26, nc);
        EXPECT_TRUE(form.LineSeriesArray.empty()) << nc;
        EXPECT_TRUE(form.LegendSeriesArray.empty()) << nc;
        ASSERT_NE(form.M, nullptr);
    }
    // Dropping the matrix also leaves the data text empty.
    form.DeleteMatrixSeries();
    EXPECT_EQ(form.M, nullptr);
    EXPECT_EQ(form.DataText(), "");
}

} // namespace
