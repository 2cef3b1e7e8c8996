// The chart window of curves: data text, scaling, marks, breaks, axes,
// picture and file output, and the closing notice.
#include "chartsfixture.h"

#include "companions/charts/contourchartform.h"
#include "companions/charts/xychartform.h"
#include "desktop/chartkit/axisdialog.h"
#include "desktop/chartkit/axisscale.h"
#include "engine/rbscolors.h"
#include "foundation/windowkit/filedialogs.h"
#include "foundation/windowkit/numedit.h"

#include <qcustomplot.h>

#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using V = std::vector<double>;
using B = std::vector<bool>;

class XYChartTest : public ChartsTest {
protected:
    TXYChartForm form;
};

// Each curve fills two tab-separated columns (x, then y), and each row ends in CR LF. The row
// count is that of the longest curve, so the three-point curve is padded with "-\t-" in rows 4 and
// 5.
TEST_F(XYChartTest, DataTextFillsShortCurvesAndMarksBreaks)
{
    form.AddData(V{1, 2, 3}, V{10, 20, 30}, B{}, "three");
    form.AddData(V{0.5, 1.5, 2.5, 3.5, 4.5}, V{5, 6, 7, 8, 9}, B(5, false), "five");
    EXPECT_EQ(form.DataText(), "1\t10\t0.5\t5\r\n"
                               "2\t20\t1.5\t6\r\n"
                               "3\t30\t2.5\t7\r\n"
                               "-\t-\t3.5\t8\r\n"
                               "-\t-\t4.5\t9\r\n");

    form.ClearAllSeries();
    // The true break flag on the second point inserts a "-\t-" row after it. The three points
    // therefore give four rows, and 1e-20 is written with a capital E exponent.
    form.AddData(V{1, 2, 3}, V{-1, -2, 1e-20}, B{false, true, false}, "broken");
    EXPECT_EQ(form.DataText(), "1\t-1\r\n2\t-2\r\n-\t-\r\n3\t1E-20\r\n");

    // Decimal commas where the user writes them.
    const QLocale old;
    // QLocale::setDefault changes the locale for the whole process, so the previous default is
    // saved above and restored below.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    form.ClearAllSeries();
    form.AddData(V{0.25, 1500.5}, V{2.5, 3}, B{}, "de");
    // The text is captured before the locale is restored, and compared only afterwards, so the
    // check sees German formatting while later tests run under the old default. The expected
    // "1500,5" shows that no group separator is written.
    const std::string text = form.DataText();
    QLocale::setDefault(old);
    EXPECT_EQ(text, "0,25\t2,5\r\n1500,5\t3\r\n");
}

TEST_F(XYChartTest, ScalingExtremesAndCurvesTooShortToDraw)
{
    // With no curve loaded, MaxX returns 0 instead of failing.
    EXPECT_EQ(form.MaxX(), 0); // no curve
    form.AddData(V{0, 20, 50}, V{3, -2, 4}, B{false, true, false}, "a");
    form.AddData(V{10, 30}, V{10, 0}, B{}, "b");
    // The expected ranges equal each data extreme times 1.03. The x upper bound is 50 → 51.5 and x
    // lower is 0 → 0. For y, -2 → -2.06 and 10 → 10.3, and the -2 comes from the point flagged as
    // a break, so it still counts.
    form.ScaleX();
    form.ScaleY();
    EXPECT_EQ(form.Chart()->xAxis->range().lower, 0);
    EXPECT_DOUBLE_EQ(form.Chart()->xAxis->range().upper, 51.5);
    EXPECT_DOUBLE_EQ(form.Chart()->yAxis->range().lower, -2.06);
    EXPECT_DOUBLE_EQ(form.Chart()->yAxis->range().upper, 10.3);

    // One point draws nothing, but the curve keeps its legend entry.
    form.AddData(V{7}, V{7}, B{}, "single");
    // The one-point curve is still counted as a series, although it has no data.
    ASSERT_EQ(form.NumberOfSeries(), 3);
    EXPECT_TRUE(form.LineSeriesArray[2]->data()->isEmpty());
    EXPECT_TRUE(form.Chart()->legend->hasItemWithPlottable(form.LineSeriesArray[2]));
    EXPECT_EQ(form.Chart()->legend->itemWithPlottable(form.LineSeriesArray[2])->plottable()->name(), "single");
    // Colours and pen styles follow the series tables.
    EXPECT_EQ(form.LineSeriesArray[1]->pen().color(), Chartkit::ColorOfValue(RBSColor(2)));
    EXPECT_EQ(form.LineSeriesArray[1]->pen().width(), 2);
}

TEST_F(XYChartTest, UpdateReplacesOnlyTheLastCurveOfThatTitle)
{
    form.AddData(V{1, 2}, V{1, 1}, B{}, "same");
    form.AddData(V{1, 2}, V{2, 2}, B{}, "same");
    form.AddData(V{1, 2}, V{3, 3}, B{}, "other");
    form.UpdateData(V{5, 6, 7}, V{9, 9, 9}, B{}, "same");
    form.UpdateData(V{5, 6}, V{0, 0}, B{}, "missing");
    EXPECT_EQ(form.DataText(), "1\t1\t5\t9\t1\t3\r\n"
                               "2\t1\t6\t9\t2\t3\r\n"
                               "-\t-\t7\t9\t-\t-\r\n");
}

TEST_F(XYChartTest, MarksReadXAndYWithThreeDecimals)
{
    form.AddData(V{1.5, 2}, V{2, 0.25}, B{true, false}, "m");
    EXPECT_FALSE(form.MarksVisible());
    // A right click on the curve switches its marks on, another one off.
    QMouseEvent right(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    // A right click is simulated by emitting the plot's click signal with a right-button release.
    // The same emission a second time switches the marks off.
    Q_EMIT form.Chart()->plottableClick(form.LineSeriesArray[0], 0, &right);
    EXPECT_TRUE(form.MarksVisible());
    // Each mark shows x and y on separate lines with three decimals each.
    EXPECT_EQ(form.MarkTexts(0), (std::vector<QString>{"x: 1.500\ny: 2.000", "x: 2.000\ny: 0.250"}));
    Q_EMIT form.Chart()->plottableClick(form.LineSeriesArray[0], 0, &right);
    EXPECT_FALSE(form.MarksVisible());
    form.ShowAllMarks();
    EXPECT_EQ(form.MarkTexts(0).size(), 2u); // the gap carries no mark
    form.HideAllMarks();
    // Hiding removes the mark texts, so MarkTexts returns an empty list.
    EXPECT_TRUE(form.MarkTexts(0).empty());
}

TEST_F(XYChartTest, DoubleClicksShowTheCurveTitleAndTheAxisDialog)
{
    form.AddData(V{1, 2}, V{1, 2}, B{}, "Projectile data : Energy [keV]");
    // The message capture is taken before the double click fires, so the text can be read through
    // it afterwards.
    auto message = chartstest::TakeMessage();
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    Q_EMIT form.Chart()->plottableDoubleClick(form.LineSeriesArray[0], 0, &click);
    EXPECT_EQ(*message, "Projectile data : Energy [keV]");

    // A logarithmic axis asked to start at -5 starts at 0.8.
    testapp::WhenModal([](QWidget* w) {
        auto* d = qobject_cast<TAxisDialog*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), "y-Axis Scale");
        // The edit signal is emitted by hand after setText, as a typed entry would produce it, for
        // a dialog that reacts to edits.
        d->MinEdit->setText("-5");
        Q_EMIT d->MinEdit->textEdited("-5");
        d->MaxEdit->setText("100");
        Q_EMIT d->MaxEdit->textEdited("100");
        d->LogarithmicCheck->setChecked(true);
        d->OkButton->click();
    });
    // The modal handler must be registered before this emission, because the dialog opens and
    // blocks inside the axis double-click slot.
    Q_EMIT form.Chart()->axisDoubleClick(form.Chart()->yAxis, QCPAxis::spAxis, &click);
    EXPECT_EQ(form.Chart()->yAxis->scaleType(), QCPAxis::stLogarithmic);
    EXPECT_EQ(form.Chart()->yAxis->range(), QCPRange(0.8, 100));

    testapp::WhenModal([](QWidget* w) {
        auto* d = qobject_cast<TAxisDialog*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), "x-Axis Scale");
        d->IncEdit->setText("5");
        Q_EMIT d->IncEdit->textEdited("5");
        d->OkButton->click();
    });
    Q_EMIT form.Chart()->axisDoubleClick(form.Chart()->xAxis, QCPAxis::spAxis, &click);
    // An increment typed in the dialog replaces the axis ticker with a fixed-step ticker whose
    // step is that increment.
    EXPECT_EQ(Chartkit::AxisIncrement(form.Chart()->xAxis), 5);
    auto fixed = form.Chart()->xAxis->ticker().dynamicCast<QCPAxisTickerFixed>();
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->tickStep(), 5);
}

TEST_F(XYChartTest, ZoomNeverShowsAForbiddenNegativeSide)
{
    // The form is shown, events are processed and the chart is replotted so that coordToPixel
    // works on real widget geometry.
    form.show();
    QCoreApplication::processEvents();
    form.Chart()->replot();
    form.Chart()->xAxis->setRange(0, 10);
    form.Chart()->yAxis->setRange(0, 10);
    form.NegativeXAllowed = false;
    QCPAxisRect* r = form.Chart()->axisRect();
    // Pixel y grows downward, so the zoom rectangle's top-left corner is (x0, y1) and its
    // bottom-right corner is (x1, y0).
    auto zoomTo = [&](double x0, double x1, double y0, double y1) {
        r->zoom(QRectF(QPointF(form.Chart()->xAxis->coordToPixel(x0), form.Chart()->yAxis->coordToPixel(y1)),
                       QPointF(form.Chart()->xAxis->coordToPixel(x1), form.Chart()->yAxis->coordToPixel(y0))));
    };
    // With negative x forbidden, the requested x range -5..5 is clamped to 0..5, while y keeps its
    // -3.
    zoomTo(-5, 5, -3, 5);
    EXPECT_EQ(form.Chart()->xAxis->range().lower, 0);
    EXPECT_NEAR(form.Chart()->xAxis->range().upper, 5, 1e-9);
    EXPECT_NEAR(form.Chart()->yAxis->range().lower, -3, 1e-9); // negative y allowed

    // A zoom by the mouse rectangle can be undone.
    const QCPRange x0 = form.Chart()->xAxis->range(), y0 = form.Chart()->yAxis->range();
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
    // The rectangle spans x 1..3 and y 1..4 in pixels, truncated to int. The range check that
    // follows therefore allows some slack instead of expecting exactly 2.
    const QRect rect(QPoint(int(form.Chart()->xAxis->coordToPixel(1)), int(form.Chart()->yAxis->coordToPixel(4))),
                     QPoint(int(form.Chart()->xAxis->coordToPixel(3)), int(form.Chart()->yAxis->coordToPixel(1))));
    // Emitting accepted on the selection rectangle stands in for the end of a mouse drag.
    Q_EMIT form.Chart()->selectionRect()->accepted(rect, &release);
    EXPECT_LT(form.Chart()->xAxis->range().size(), 3);
    // Undo restores the ranges from before the rectangle zoom and returns true. The next call
    // finds nothing more to undo and returns false.
    EXPECT_TRUE(form.UndoZoom());
    EXPECT_EQ(form.Chart()->xAxis->range(), x0);
    EXPECT_EQ(form.Chart()->yAxis->range(), y0);
    EXPECT_FALSE(form.UndoZoom());
}

TEST_F(XYChartTest, FileAndClipboardGetTheDataAndThePicture)
{
    form.AddData(V{1, 2}, V{3, 4}, B{}, "c");
    const std::string name = path("data.txt");
    // The file holds the same text as DataText, with tabs and CR LF.
    ASSERT_TRUE(form.WriteDataToFile(name));
    QFile f(QString::fromStdString(name));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), "1\t3\r\n2\t4\r\n");

    auto message = chartstest::TakeMessage();
    const std::string bad = path("missing/folder/data.txt");
    // A path inside a folder that does not exist makes the write return false and show the message
    // checked below.
    EXPECT_FALSE(form.WriteDataToFile(bad));
    EXPECT_EQ(*message, QString::fromStdString("Unable to write file " + bad + "."));

    // Saving asks for the name through the file dialogs.
    {
        // The fake dialogs are confined to this block. The first save is cancelled and writes
        // nothing, and the second one writes to the answered path.
        Filedialogs::TFakeFileDialogs dialogs;
        dialogs.Cancel();
        form.SaveDataAs();
        dialogs.Answer(QString::fromStdString(path("saved.dat")));
        form.SaveDataAs();
        // Both calls asked for a name, including the cancelled one, and the first request was a
        // Save dialog.
        ASSERT_EQ(dialogs.Asked.size(), 2u);
        EXPECT_EQ(dialogs.Asked[0].Kind, Filedialogs::TDialogKind::Save);
    }
    QFile saved(QString::fromStdString(path("saved.dat")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll().toStdString(), "1\t3\r\n2\t4\r\n");

    form.WriteDataToClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "1\t3\r\n2\t4\r\n");
    // Copying the page puts an SVG rendering and a bitmap on the clipboard together.
    form.CopyPageToClipboard();
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_TRUE(mime->data("image/svg+xml").contains("<svg"));
    EXPECT_TRUE(mime->hasImage());
}

// Receives the closing notices and frees the window as an owner does.
class Owner : public QObject {
public:
    // Each received notice is stored as its event type and the form Number it carries.
    std::vector<std::pair<int, int>> Notices; // type, number
    // Owned here and deleted inside event when the closed notice arrives, then set to null.
    TXYChartForm* Form = nullptr;

protected:
    bool event(QEvent* e) override
    {
        // AsChartClosed yields null for every other event, and those events go on to
        // QObject::event.
        if (const TChartClosedEvent* c = AsChartClosed(e)) {
            Notices.emplace_back(int(c->type()), c->Number());
            EXPECT_EQ(c->WParam(), 0);
            delete Form;
            Form = nullptr;
            // Returning true marks the notice as handled.
            return true;
        }
        return QObject::event(e);
    }
};

TEST_F(ChartsTest, ClosingTellsTheOwnerOnceWhichFreesTheWindow)
{
    Owner owner;
    QMdiArea area;
    area.resize(1200, 800);
    area.show();
    owner.Form = new TXYChartForm;
    // The closed notice is sent to ParentFormHandle, so the owner receives it.
    owner.Form->ParentFormHandle = &owner;
    owner.Form->Number = 7;
    owner.Form->AddData(V{1, 2}, V{1, 2}, B{}, "c");
    // A QPointer is used so the test can observe the sub-window being deleted.
    QPointer<QMdiSubWindow> sub = owner.Form->ShowInMdiArea(&area);
    ASSERT_EQ(area.subWindowList().size(), 1);
    sub->close();
    owner.Form->close(); // a second close posts nothing more
    // processEvents delivers the posted closed notice, and the owner deletes the form in its
    // handler.
    QCoreApplication::processEvents();
    // Pending deferred deletions are flushed explicitly so that the sub-window has been destroyed
    // before the checks below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(owner.Notices.size(), 1u);
    // Exactly one notice arrives even though close was called twice, and it carries type User + 1
    // and form number 7.
    EXPECT_EQ(owner.Notices[0], std::make_pair(int(QEvent::User) + 1, 7));
    EXPECT_EQ(owner.Form, nullptr);
    EXPECT_TRUE(sub.isNull());
    EXPECT_TRUE(area.subWindowList().isEmpty());
}

} // namespace

namespace {

TEST_F(ChartsTest, MarginsFollowTheResolution)
{
    TXYChartForm xy;
    TContourChartForm contour;
    xy.SetPixelsPerInch(240); // twice the reference resolution
    contour.SetPixelsPerInch(240);
    EXPECT_EQ(xy.Chart()->plotLayout()->margins(), QMargins(52, 4, 4, 52));
    // Both chart kinds scale their margins by the same resolution. The contour chart keeps a much
    // wider left margin.
    EXPECT_EQ(contour.Chart()->plotLayout()->margins(), QMargins(160, 4, 4, 52));
}

} // namespace

namespace {

// New chart windows come at the chart's design size, each a title bar
// further down and right, and never larger than the workspace.
TEST_F(ChartsTest, ChartWindowsCascadeAtTheirDesignSizeInsideTheWorkspace)
{
    // The first workspace is wide enough for cascading. The second is smaller than a chart's
    // design size, so the windows must shrink to fit.
    for (const QSize room : {QSize(1400, 1000), QSize(600, 400)}) {
        // SCOPED_TRACE labels any failure with the workspace width being tested.
        SCOPED_TRACE(room.width());
        QMdiArea area;
        area.resize(room);
        area.show();
        std::vector<QMdiSubWindow*> subs;
        int design = 0;
        for (int i = 0; i < 3; ++i) {
            auto* form = new TXYChartForm(&area);
            design = form->DesignWidth();
            subs.push_back(form->ShowInMdiArea(&area));
        }
        // Layout of the sub-windows happens in the event loop, so events are processed before
        // sizes are read.
        QCoreApplication::processEvents();
        const QSize viewport = area.viewport()->size();
        for (QMdiSubWindow* s : subs) {
            EXPECT_LE(s->width(), viewport.width());
            EXPECT_LE(s->height(), viewport.height());
            // The chart fills the sub-window: its design width, or what the workspace leaves.
            EXPECT_GE(s->widget()->width(), std::min(design, viewport.width() - 40));
        }
        EXPECT_EQ(subs[0]->pos(), QPoint(0, 0));
        // The cascade steps are only checked in the wide workspace. The doubled offset of the
        // third window shows that each new window moves by the same step.
        if (room.width() > 1000) {
            EXPECT_GT(subs[1]->pos().x(), 0);
            EXPECT_EQ(subs[2]->pos(), 2 * subs[1]->pos());
        }
    }
}

} // namespace

namespace {

// A chart without curves (a new window) has an empty legend; the plot still
// takes the window's whole width.
TEST_F(ChartsTest, AChartWithoutCurvesUsesTheWholeWidth)
{
    TXYChartForm form;
    form.resize(900, 600);
    form.show();
    QCoreApplication::processEvents();
    form.Chart()->replot();
    // With no curves the empty legend takes no room, so the axis rect keeps more than 80% of the
    // chart width.
    EXPECT_GT(form.Chart()->axisRect()->width(), 0.8 * form.Chart()->width());
    form.AddData(V{0, 1}, V{0, 1}, B{}, "c");
    // After a curve is added and cleared, the chart must return to the no-curve layout checked
    // below.
    form.ClearAllSeries();
    form.Chart()->replot();
    EXPECT_GT(form.Chart()->axisRect()->width(), 0.8 * form.Chart()->width());
}

} // namespace

namespace {

// Fifteen curves of one reaction with the long titles of a real log, in a
// chart window of the size Grivola opens: the legend names the reaction once
// and keeps to the top third of the chart, and no entry runs past its edge.
TEST_F(ChartsTest, ALongLegendStaysCompactAndInsideTheChart)
{
    const QString reaction = QStringLiteral("RBS 197Au(4He,4He)197Au");
    const QStringList types = {"Energy at surface, total (all contributions), mean energy [keV]",
                               "Energy at surface, total (all contributions), most probable energy [keV]",
                               "Energy at surface, incident beam contribution, mean energy [keV]",
                               "Energy at surface, energy-loss straggling contribution, mean energy [keV]",
                               "Energy at surface, multiple scattering contribution, mean energy [keV]",
                               "Energy at surface, geometrical straggling contribution, mean energy [keV]",
                               "Energy behind foil, total (all contributions), mean energy [keV]",
                               "Energy behind foil, most probable energy [keV]",
                               "Detected energy [keV]",
                               "Detected energy, most probable [keV]",
                               "Energy of recoils at creation, mean energy [keV]",
                               "Energy of scattered particles at creation, mean energy [keV]",
                               "Energy at the depth of scattering, incident beam, mean energy [keV]",
                               "Energy at the depth of scattering, incident beam, most probable energy [keV]",
                               "Energy after the exit path through the layer stack, mean energy [keV]"};
    TXYChartForm form;
    form.resize(934, 611);
    form.show();
    // Each curve is lowered by its index so that no two curves coincide.
    for (int i = 0; i < types.size(); ++i)
        form.AddData(V{0, 100, 200}, V{1800.0 - i, 1700.0 - i, 1600.0 - i}, B{},
                     (reaction + " : " + types[i]).toStdString());
    QCoreApplication::processEvents();
    form.Chart()->replot();

    // The first legend entry is a heading with the part shared by all titles. Then comes one
    // shortened entry per curve, with the shared part removed.
    const QStringList shown = form.LegendTexts();
    ASSERT_EQ(shown.size(), types.size() + 1);
    EXPECT_EQ(shown[0], reaction);
    for (int i = 0; i < types.size(); ++i) {
        EXPECT_FALSE(shown[i + 1].contains("197Au")) << shown[i + 1].toStdString();
        // Shortened in the middle: the beginning and the unit stay.
        EXPECT_TRUE(shown[i + 1].startsWith(types[i].left(6))) << shown[i + 1].toStdString();
        EXPECT_TRUE(shown[i + 1].endsWith("[keV]")) << shown[i + 1].toStdString();
        // The curve keeps its whole title.
        EXPECT_EQ(form.LineSeriesArray[size_t(i)]->name(), reaction + " : " + types[i]);
    }
    const QCPLegend* legend = form.Chart()->legend;
    // The legend may use up to a third of the chart height, plus 30 pixels of slack.
    EXPECT_LE(legend->outerRect().height(), form.Chart()->height() / 3 + 30);
    // Null legend items are skipped. Every other item must end inside the chart's right edge.
    for (int k = 0; k < legend->itemCount(); ++k)
        if (const QCPAbstractLegendItem* item = legend->item(k)) {
            EXPECT_LE(item->outerRect().right(), form.Chart()->width()) << k;
        }
    EXPECT_GT(form.Chart()->axisRect()->height(), form.Chart()->height() / 2);

    // Titles of several reactions have no shared part: no heading.
    form.AddData(V{0, 100}, V{1100, 1000}, B{}, "RBS 28Si(4He,4He)28Si : Detected energy [keV]");
    form.Chart()->replot();
    // With no shared part there is no heading, so 16 curves still give 16 entries and the first
    // entry begins with the full title.
    EXPECT_EQ(form.LegendTexts().size(), types.size() + 1);
    EXPECT_TRUE(form.LegendTexts()[0].startsWith("RBS 197Au")) << form.LegendTexts()[0].toStdString();
    form.ClearAllSeries();
    form.Chart()->replot();
    // Once every curve is cleared, the heading goes too and the legend lists nothing.
    EXPECT_TRUE(form.LegendTexts().isEmpty());
}

} // namespace
