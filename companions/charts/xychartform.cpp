/*
 * Draws titled x-y curves with breaks on a QCustomPlot. Each AddData appends a QCPCurve to
 * LineSeriesArray and an empty list to marks_, so index k names the same curve in both, and every
 * change to the curve list must keep the two aligned. Points carry consecutive t parameters, and a
 * break is a NaN point; extremes, marks and data text walk that same data and skip or dash the
 * gaps. Marks are QCPItemText items rebuilt from scratch on each show, and a replot hook hides
 * those whose point lies outside the axes.
 */
#include "companions/charts/xychartform.h"

#include "companions/common/datacolumn.h"
#include "desktop/chartkit/axisscale.h"
#include "engine/rbscolors.h"

#include <qcustomplot.h>

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// "1.500": fixed with 3 decimals (exponent form from 12 digits before the
// point), the user's decimal separator, no digit grouping.
QString MarkNumber(double v)
{
    QLocale l;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    // In a locale with a point: 2.5 → "2.500", while 1.5e12 → "1.50000000000E+12".
    return std::fabs(v) >= 1e12 ? l.toString(v, 'E', 11) : l.toString(v, 'f', 3);
}

// Visits the points of a curve that carry a value.
template <class F>
void ForEachPoint(const QCPCurve* c, F f)
{
    for (auto it = c->data()->constBegin(); it != c->data()->constEnd(); ++it)
        if (!std::isnan(it->key) && !std::isnan(it->value))
            f(it->key, it->value);
}

} // namespace

TXYChartForm::TXYChartForm(QWidget* parent) : TChartForm(TChartClosedEvent::XYChartClosed, 26, parent)
{
    connect(Chart(), &QCustomPlot::plottableDoubleClick, this,
            [this](QCPAbstractPlottable* p, int, QMouseEvent*) { ShowTitle(p); });
    // Marks are not clipped, so on each replot their visibility is recomputed from the current
    // ranges; a mark panned out of view disappears.
    connect(Chart(), &QCustomPlot::beforeReplot, this, [this] {
        const QCPRange xr = Chart()->xAxis->range(), yr = Chart()->yAxis->range();
        for (const auto& marks : marks_)
            for (QCPItemText* m : marks)
                m->setVisible(xr.contains(m->position->key()) && yr.contains(m->position->value()));
    });
    connect(Chart(), &QCustomPlot::plottableClick, this, [this](QCPAbstractPlottable* p, int, QMouseEvent* e) {
        if (e->button() == Qt::RightButton)
            ToggleMarks(p);
    });
}

TXYChartForm::~TXYChartForm() = default;

int TXYChartForm::IndexOf(const QCPAbstractPlottable* p) const
{
    const auto it = std::find(LineSeriesArray.begin(), LineSeriesArray.end(), p);
    // −1 for any plottable that is not one of the curves.
    return it == LineSeriesArray.end() ? -1 : int(it - LineSeriesArray.begin());
}

void TXYChartForm::AddData(std::span<const double> x, std::span<const double> y, const std::vector<bool>& Break,
                           const std::string& Title)
{
    // The count is read before the push, so the new curve's index is n, and its colour and style
    // come from n + 1: the first curve uses RBSColor(1).
    const int n = NumberOfSeries();
    auto* curve = new QCPCurve(Chart()->xAxis, Chart()->yAxis);
    curve->setName(QString::fromStdString(Title));
    QPen pen(Chartkit::ColorOfValue(RBSColor(n + 1)));
    pen.setStyle(Chartkit::PenStyleOfValue(int32_t(RBSStyle(n + 1))));
    pen.setWidth(2);
    curve->setPen(pen);
    curve->setSelectable(QCP::stWhole);
    LineSeriesArray.push_back(curve);
    // The marks entry must exist before AddXYData, which reads marks_[SeriesNr].
    marks_.emplace_back();
    AddXYData(x, y, Break, n);
    Chart()->yAxis2->setVisible(true);
}

void TXYChartForm::AddXYData(std::span<const double> x, std::span<const double> y, const std::vector<bool>& Break,
                             int SeriesNr)
{
    // Only pairs up to the shorter span are used; the extra values of the longer one are ignored.
    const size_t n = std::min(x.size(), y.size());
    if (SeriesNr < 0 || SeriesNr >= NumberOfSeries() || n < 2)
        return;
    QCPCurve* curve = LineSeriesArray[size_t(SeriesNr)];
    QVector<QCPCurveData> points;
    // Room for one gap point per four points; more breaks simply grow the vector.
    points.reserve(int(n + n / 4));
    // t continues after the last stored point, so appended points sort after the old ones: a last
    // t of 9 makes the new ones start at 10.
    double t = curve->data()->isEmpty() ? 0 : (curve->data()->constEnd() - 1)->t + 1;
    const double gap = std::numeric_limits<double>::quiet_NaN();
    for (size_t i = 0; i < n; ++i) {
        // Break[i−1] is the break after point i−1, so the gap goes before point i. Three points
        // with Break {false, true, false} give t 0: p0, 1: p1, 2: NaN, 3: p2. Entries past Break's
        // end count as no break, and a break after the last point adds nothing.
        if (i > 0 && i - 1 < Break.size() && Break[i - 1])
            points.append(QCPCurveData(t++, gap, gap));
        points.append(QCPCurveData(t++, x[i], y[i]));
    }
    // Marked as sorted because t ascends.
    curve->data()->add(points, true);
    if (!marks_[size_t(SeriesNr)].empty())
        SetMarksVisible(SeriesNr, true);
}

void TXYChartForm::UpdateData(std::span<const double> x, std::span<const double> y, const std::vector<bool>& Break,
                              const std::string& Title)
{
    const QString title = QString::fromStdString(Title);
    // Searching from the end makes the last curve with that title the one replaced.
    for (int k = NumberOfSeries() - 1; k >= 0; --k) {
        if (LineSeriesArray[size_t(k)]->name() != title)
            continue;
        // Whether marks were on is saved before they are removed; afterwards marks_ is empty,
        // AddXYData will not rebuild them, so they are restored explicitly. With fewer than two
        // new points the curve stays empty.
        const bool marks = !marks_[size_t(k)].empty();
        SetMarksVisible(k, false);
        LineSeriesArray[size_t(k)]->data()->clear();
        AddXYData(x, y, Break, k);
        if (marks)
            SetMarksVisible(k, true);
        return;
    }
}

void TXYChartForm::AddColumn(const TDataColumn& Column)
{
    // Column.x, y and Break must each hold at least NumPoints entries.
    const size_t n = size_t(Column.NumPoints);
    AddData(std::span<const double>(Column.x.data(), n), std::span<const double>(Column.y.data(), n),
            std::vector<bool>(Column.Break.begin(), Column.Break.begin() + std::ptrdiff_t(n)), Column.Title);
}

void TXYChartForm::UpdateColumn(const TDataColumn& Column)
{
    const size_t n = size_t(Column.NumPoints);
    UpdateData(std::span<const double>(Column.x.data(), n), std::span<const double>(Column.y.data(), n),
               std::vector<bool>(Column.Break.begin(), Column.Break.begin() + std::ptrdiff_t(n)), Column.Title);
}

std::vector<bool> TXYChartForm::ShownColumns(const TDataColumnArray& Data) const
{
    std::vector<bool> shown(size_t(Data.NumberOfColums()), false);
    for (int j = 0; j < Data.NumberOfColums(); ++j) {
        const QString title = QString::fromStdString(Data.GetTitle(j));
        for (const QCPCurve* c : LineSeriesArray)
            if (!c->name().isEmpty() && title.contains(c->name()))
                shown[size_t(j)] = true;
    }
    return shown;
}

void TXYChartForm::ClearAllSeries()
{
    // Marks go first, as they are items of their own on the chart.
    for (int k = 0; k < NumberOfSeries(); ++k)
        SetMarksVisible(k, false);
    for (QCPCurve* c : LineSeriesArray)
        Chart()->removePlottable(c);
    LineSeriesArray.clear();
    marks_.clear();
}

double TXYChartForm::MinX() const
{
    double m = std::numeric_limits<double>::infinity();
    for (const QCPCurve* c : LineSeriesArray)
        ForEachPoint(c, [&](double x, double) { m = std::min(m, x); });
    // The infinity start survives only when no point has a value, which yields 0.
    return std::isinf(m) ? 0 : m;
}

double TXYChartForm::MaxX() const
{
    double m = -std::numeric_limits<double>::infinity();
    for (const QCPCurve* c : LineSeriesArray)
        ForEachPoint(c, [&](double x, double) { m = std::max(m, x); });
    return std::isinf(m) ? 0 : m;
}

double TXYChartForm::MinY() const
{
    double m = std::numeric_limits<double>::infinity();
    for (const QCPCurve* c : LineSeriesArray)
        ForEachPoint(c, [&](double, double y) { m = std::min(m, y); });
    return std::isinf(m) ? 0 : m;
}

double TXYChartForm::MaxY() const
{
    double m = -std::numeric_limits<double>::infinity();
    for (const QCPCurve* c : LineSeriesArray)
        ForEachPoint(c, [&](double, double y) { m = std::max(m, y); });
    return std::isinf(m) ? 0 : m;
}

// Curves left of 0 fall outside this range; ScaleToData handles that case.
void TXYChartForm::ScaleX() { Chart()->xAxis->setRange(0, 1.03 * MaxX()); }

// MinY −2 and MaxY 10 give −2.06 .. 10.3; all-positive data starts at 0.
void TXYChartForm::ScaleY() { Chart()->yAxis->setRange(1.03 * std::min(MinY(), 0.0), 1.03 * std::max(MaxY(), 0.0)); }

void TXYChartForm::ScaleToData()
{
    // MinX −5 and MaxX 20 give −5.15 .. 20.6.
    if (MinX() < 0)
        Chart()->xAxis->setRange(1.03 * MinX(), 1.03 * std::max(MaxX(), 0.0));
    else
        ScaleX();
    ScaleY();
    Chart()->replot();
}

bool TXYChartForm::MarksVisible() const
{
    return std::any_of(marks_.begin(), marks_.end(), [](const auto& m) { return !m.empty(); });
}

void TXYChartForm::ShowAllMarks()
{
    for (int k = 0; k < NumberOfSeries(); ++k)
        SetMarksVisible(k, true);
}

void TXYChartForm::HideAllMarks()
{
    for (int k = 0; k < NumberOfSeries(); ++k)
        SetMarksVisible(k, false);
}

void TXYChartForm::SetMarksVisible(int SeriesNr, bool Visible)
{
    if (SeriesNr < 0 || SeriesNr >= NumberOfSeries())
        return;
    // The old items are always removed first, so showing twice never doubles the marks.
    auto& marks = marks_[size_t(SeriesNr)];
    for (QCPItemText* m : marks)
        Chart()->removeItem(m);
    marks.clear();
    if (!Visible)
        return;
    const QCPCurve* curve = LineSeriesArray[size_t(SeriesNr)];
    QFont font = Chart()->font();
    font.setPointSize(8);
    // One mark per point with a value; an empty curve gets none.
    ForEachPoint(curve, [&](double x, double y) {
        auto* mark = new QCPItemText(Chart());
        mark->position->setType(QCPItemPosition::ptPlotCoords);
        mark->position->setAxes(Chart()->xAxis, Chart()->yAxis);
        mark->position->setCoords(x, y);
        // Bottom alignment puts the text above its point.
        mark->setPositionAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        mark->setText("x: " + MarkNumber(x) + "\ny: " + MarkNumber(y));
        mark->setColor(curve->pen().color());
        mark->setFont(font);
        mark->setPadding(QMargins(2, 1, 2, 4));
        mark->setSelectable(false);
        // Not cut at the plot's edge; hidden while its point is out of view.
        mark->setClipToAxisRect(false);
        marks.push_back(mark);
    });
}

std::vector<QString> TXYChartForm::MarkTexts(int SeriesNr) const
{
    std::vector<QString> texts;
    if (SeriesNr >= 0 && SeriesNr < NumberOfSeries())
        for (const QCPItemText* m : marks_[size_t(SeriesNr)])
            texts.push_back(m->text());
    return texts;
}

std::string TXYChartForm::DataText() const
{
    const std::string none = "-\t-";
    std::vector<std::vector<std::string>> cells;
    size_t rows = 0;
    for (const QCPCurve* c : LineSeriesArray) {
        auto& list = cells.emplace_back();
        for (auto it = c->data()->constBegin(); it != c->data()->constEnd(); ++it)
            list.push_back(std::isnan(it->key) || std::isnan(it->value)
                               ? none
                               : ChartNumberText(it->key) + "\t" + ChartNumberText(it->value));
        // rows counts stored points including gap points, so curves line up by storage index, not
        // by x.
        rows = std::max(rows, list.size());
    }
    std::string text;
    for (size_t r = 0; r < rows; ++r) {
        for (size_t k = 0; k < cells.size(); ++k) {
            if (k > 0)
                text += '\t';
            // With curves of 3 and 1 points, rows 2 and 3 of the second curve read "-\t-".
            text += r < cells[k].size() ? cells[k][r] : none;
        }
        text += "\r\n";
    }
    return text;
}

void TXYChartForm::ToggleMarks(QCPAbstractPlottable* p)
{
    const int k = IndexOf(p);
    if (k < 0)
        return;
    // An empty mark list means hidden, so this shows marks that are hidden and hides marks that
    // are shown.
    SetMarksVisible(k, marks_[size_t(k)].empty());
    Chart()->replot();
}

void TXYChartForm::ShowTitle(QCPAbstractPlottable* p)
{
    if (IndexOf(p) >= 0)
        ShowMessage(p->name());
}
