/*
 * Draws a contour chart of a matrix of values that the window keeps in M. DrawContours copies its
 * input into a new matrix and clears the old curves. It then lets ConRec trace the levels, and
 * each segment passes through AddLine into one curve per level found by LevelCurve. The axes are
 * then fitted to the traced points and the chart is redrawn. ScaleZ and the z-axis dialog redraw
 * from a copy of M. Double-clicking a curve reports its level, and double-clicking the legend
 * opens the z-axis dialog.
 */
#include "companions/charts/contourchartform.h"

#include "companions/charts/zaxisdialog.h"
#include "companions/common/conrec.h"
#include "desktop/chartkit/axisscale.h"
#include "engine/rbscolors.h"
#include "foundation/windowkit/waitcursor.h"

#include <qcustomplot.h>

#include <QApplication>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Formats in the user's locale without group separators, so 1234.5 with one decimal gives
// "1234.5", or "1234,5" where the comma is the decimal point.
QString Fixed(double v, int decimals)
{
    QLocale l;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l.toString(v, 'f', decimals);
}

// Skips the NaN points that AddLine puts between segments, so extents only see real coordinates.
template <class F>
void ForEachContourPoint(const std::vector<QCPCurve*>& curves, F f)
{
    for (const QCPCurve* c : curves)
        for (auto it = c->data()->constBegin(); it != c->data()->constEnd(); ++it)
            if (!std::isnan(it->key) && !std::isnan(it->value))
                f(it->key, it->value);
}

// Each level curve carries its z value under this property, so LevelCurve can find it again.
const char* const kLevelProperty = "contourLevel";

} // namespace

TContourChartForm::TContourChartForm(QWidget* parent) : TChartForm(TChartClosedEvent::ContourChartClosed, 80, parent)
{
    connect(Chart(), &QCustomPlot::plottableDoubleClick, this,
            [this](QCPAbstractPlottable* p, int, QMouseEvent*) { ShowLevel(p); });
    connect(Chart(), &QCustomPlot::legendDoubleClick, this,
            [this](QCPLegend*, QCPAbstractLegendItem*, QMouseEvent*) { ShowZAxisDialog(); });
}

TContourChartForm::~TContourChartForm() = default;

// Without a matrix the title is empty, and SetTitle does nothing.
std::string TContourChartForm::Title() const { return M ? M->Title : std::string(); }

void TContourChartForm::SetTitle(const std::string& Value)
{
    if (M)
        M->Title = Value;
}

void TContourChartForm::DrawContours(const std::vector<std::vector<double>>& D, int ilb, int iub, int jlb, int jub,
                                     std::span<const double> x0, std::span<const double> y0, double Min, double Max,
                                     int nc)
{
    TWaitCursor wait;
    // The copy is taken before the old matrix goes: D, x0 and y0 may be its own.
    auto copy = std::make_unique<TDataMatrix>();
    copy->SetSize(int(x0.size()), int(y0.size()), 0);
    copy->SetX(x0);
    copy->SetY(y0);
    copy->SetZMatrix(D);
    // The title carries over from one drawing to the next.
    if (M)
        copy->Title = M->Title;
    ClearAllSeries();
    M = std::move(copy);
    NumContours = nc;

    // A negative count gives no levels at all.
    const int n = std::max(nc, 0);
    std::vector<double> levels(static_cast<size_t>(n));
    std::vector<int> widths(static_cast<size_t>(n), 1);
    std::vector<int32_t> colours(static_cast<size_t>(n), RBSMakeColor(0, 0, 0));
    // The levels are spaced evenly and strictly inside Min and Max. With Min 0, Max 10 and nc 4
    // the step is 2, giving 2, 4, 6 and 8.
    for (int i = 1; i <= n; ++i)
        levels[size_t(i - 1)] = Min + (Max - Min) / (nc + 1) * i;
    // Every fifth level, starting with the first, is drawn twice as wide in a colour from
    // RBSColor.
    for (int k = 0; k < n; k += 5) {
        widths[size_t(k)] = 2;
        colours[size_t(k)] = RBSColor(k - 1);
    }
    ConRec(M->z, ilb, iub, jlb, jub, M->x, M->y, nc, levels, widths, colours,
           [this](double xa, double ya, double xb, double yb, int w, int32_t c, double z) {
               AddLine(xa, ya, xb, yb, w, c, z);
           });
    // The axes follow the traced lines, not the matrix's x and y.
    ScaleX();
    ScaleY();
    // These curves hold no data and cannot be selected. They only give every fifth level a legend
    // entry, for example "Depth resolution 2.0".
    for (int k = 0; k < n; k += 5) {
        auto* entry = new QCPCurve(Chart()->xAxis, Chart()->yAxis);
        entry->setName("Depth resolution " + Fixed(levels[size_t(k)], 1));
        entry->setPen(QPen(Chartkit::ColorOfValue(colours[size_t(k)]), widths[size_t(k)]));
        entry->setSelectable(QCP::stNone);
        LegendSeriesArray.push_back(entry);
    }
    Chart()->replot();
}

// Levels are matched by exact equality. A curve that already exists keeps the pen it was made
// with, and later thickness or colour arguments are ignored.
QCPCurve* TContourChartForm::LevelCurve(double z, int LineThickness, int32_t LineColor)
{
    // The tracing meets the levels cell by cell: the curve of z is usually
    // among the last ones made.
    for (auto it = LineSeriesArray.rbegin(); it != LineSeriesArray.rend(); ++it)
        if ((*it)->property(kLevelProperty).toDouble() == z)
            return *it;
    auto* curve = new QCPCurve(Chart()->xAxis, Chart()->yAxis);
    curve->setProperty(kLevelProperty, z);
    curve->setName(Fixed(z, 2));
    curve->setPen(QPen(Chartkit::ColorOfValue(LineColor), LineThickness, Qt::SolidLine));
    // Level curves stay out of the legend; the entries made in DrawContours stand in for them.
    curve->removeFromLegend();
    curve->setSelectable(QCP::stWhole);
    LineSeriesArray.push_back(curve);
    return curve;
}

void TContourChartForm::AddLine(double x0, double y0, double x1, double y1, int LineThickness, int32_t LineColor,
                                double z)
{
    QCPCurve* curve = LevelCurve(z, LineThickness, LineColor);
    // QCPCurve orders points by t, so t continues past the last point. If the last t is 5, the gap
    // gets 6 and the segment gets 7 and 8.
    double t = curve->data()->isEmpty() ? 0 : (curve->data()->constEnd() - 1)->t + 1;
    if (!curve->data()->isEmpty()) {
        // A NaN point breaks the line, so separate segments of one level are not joined.
        const double gap = std::numeric_limits<double>::quiet_NaN();
        curve->data()->add(QCPCurveData(t++, gap, gap));
    }
    curve->data()->add(QCPCurveData(t++, x0, y0));
    curve->data()->add(QCPCurveData(t, x1, y1));
}

void TContourChartForm::ClearAllSeries()
{
    // QCustomPlot frees each removed plottable, so the lists are emptied right after.
    for (QCPCurve* c : LineSeriesArray)
        Chart()->removePlottable(c);
    for (QCPCurve* c : LegendSeriesArray)
        Chart()->removePlottable(c);
    LineSeriesArray.clear();
    LegendSeriesArray.clear();
}

// Only the matrix goes; the drawn curves stay until ClearAllSeries.
void TContourChartForm::DeleteMatrix() { M.reset(); }

void TContourChartForm::DeleteMatrixSeries()
{
    DeleteMatrix();
    ClearAllSeries();
}

double TContourChartForm::MinX() const
{
    double m = std::numeric_limits<double>::infinity();
    ForEachContourPoint(LineSeriesArray, [&](double x, double) { m = std::min(m, x); });
    // With no traced points the extent is 0.
    return std::isinf(m) ? 0 : m;
}

double TContourChartForm::MaxX() const
{
    double m = -std::numeric_limits<double>::infinity();
    ForEachContourPoint(LineSeriesArray, [&](double x, double) { m = std::max(m, x); });
    return std::isinf(m) ? 0 : m;
}

double TContourChartForm::MinY() const
{
    double m = std::numeric_limits<double>::infinity();
    ForEachContourPoint(LineSeriesArray, [&](double, double y) { m = std::min(m, y); });
    return std::isinf(m) ? 0 : m;
}

double TContourChartForm::MaxY() const
{
    double m = -std::numeric_limits<double>::infinity();
    ForEachContourPoint(LineSeriesArray, [&](double, double y) { m = std::max(m, y); });
    return std::isinf(m) ? 0 : m;
}

double TContourChartForm::MinZ() const { return M ? M->MinZ() : 0; }

double TContourChartForm::MaxZ() const { return M ? M->MaxZ() : 0; }

void TContourChartForm::ScaleX() { Chart()->xAxis->setRange(MinX(), MaxX()); }

void TContourChartForm::ScaleY() { Chart()->yAxis->setRange(MinY(), MaxY()); }

void TContourChartForm::ScaleZ()
{
    if (!M)
        return;
    const TDataMatrix held = *M; // DrawContours replaces M
    // Redraws over the matrix's full range of values, keeping the current number of contours.
    DrawContours(held.z, 0, held.nx() - 1, 0, held.ny() - 1, held.x, held.y, held.MinZ(), held.MaxZ(), NumContours);
}

bool TContourChartForm::ShowZAxisDialog()
{
    if (!M)
        return false;
    TzAxisDialog dialog(this);
    dialog.MinValue = MinZ();
    dialog.MaxValue = MaxZ();
    dialog.NumContours = NumContours;
    // M is checked again because it may be deleted while the modal dialog runs its event loop.
    if (dialog.exec() != QDialog::Accepted || !M)
        return false;
    const TDataMatrix held = *M;
    DrawContours(held.z, 0, held.nx() - 1, 0, held.ny() - 1, held.x, held.y, dialog.MinValue, dialog.MaxValue,
                 dialog.NumContours);
    return true;
}

std::string TContourChartForm::DataText() const
{
    std::string text;
    if (!M)
        return text;
    // Each output row is one y index and each column one x index, while z is stored as [x][y].
    for (int j = 0; j < M->ny(); ++j) {
        for (int i = 0; i < M->nx(); ++i) {
            if (i > 0)
                text += '\t';
            text += ChartNumberText(M->z[size_t(i)][size_t(j)]);
        }
        text += "\r\n";
    }
    return text;
}

void TContourChartForm::ShowLevel(QCPAbstractPlottable* p)
{
    // Only level curves answer. Their name holds the level to two decimals, so "2.00" shows as
    // "Depth resolution 2.00E15 at./cm2".
    if (std::find(LineSeriesArray.begin(), LineSeriesArray.end(), p) != LineSeriesArray.end())
        ShowMessage("Depth resolution " + p->name() + "E15 at./cm2");
}
