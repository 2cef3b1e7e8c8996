/*
 * Shows a spectrum in a QCustomPlot with fixed series: the measured spectrum, the simulated
 * spectrum, NumElementSeries element or isotope spectra, pile-up, smoothed and dual-scattering
 * background. Every change of the bottom or left range goes through RangesChanged. That function
 * copies the range to the top and right axes and redraws the energy scale on top from the setup's
 * calibration. The user zooms with a rectangle or pans with Shift held; each zoom pushes the old
 * ranges onto a stack that UndoZoom pops. Hovering shows a hint with the series title. Three
 * marker groups hold the data reader, the integration boundaries and the nearest elements. Free
 * functions copy spectra, lists of spectra and series looks to and from the series.
 */
#include "desktop/chart/rbschart.h"

#include <QPicture>

#include "desktop/chart/axisutils.h"
#include "desktop/chart/chartdialogs.h"
#include "desktop/chart/nearestz.h"
#include "desktop/chartkit/axisscale.h"
#include "engine/modelobjects.h"
#include "engine/spectrum.h"
#include "foundation/globals.h"
#include "foundation/messagedlgx.h"
#include "foundation/units.h"
#include "physics/element.h"
#include "physics/setup.h"

#include <QPainter>
#include <QPicture>
#include <QPrinter>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace {

// The symbol number is kept as a dynamic property of the series, because the scatter style holds
// only a shape. SeriesSymbolNumber reads it back and answers 1 when it is unset.
const char* const kSymbolProperty = "rbsSymbol";

QColor ToQColor(TRBSColorValue v) { return Chartkit::ColorOfValue(v); }

// The alpha channel is dropped; RBSColorNumber maps the red, green and blue values back to a
// colour number.
TRBSColorValue FromQColor(const QColor& c) { return RBSMakeColor(c.red(), c.green(), c.blue()); }

QCPScatterStyle::ScatterShape ToShape(TRBSPointStyle s)
{
    switch (s) {
    case TRBSPointStyle::Rectangle: return QCPScatterStyle::ssSquare;
    case TRBSPointStyle::Circle: return QCPScatterStyle::ssCircle;
    case TRBSPointStyle::Triangle: return QCPScatterStyle::ssTriangle;
    case TRBSPointStyle::DownTriangle: return QCPScatterStyle::ssTriangleInverted;
    case TRBSPointStyle::Cross: return QCPScatterStyle::ssPlus;
    case TRBSPointStyle::DiagonalCross: return QCPScatterStyle::ssCross;
    case TRBSPointStyle::Star: return QCPScatterStyle::ssStar;
    case TRBSPointStyle::Diamond: return QCPScatterStyle::ssDiamond;
    }
    // Fallback for a point style that none of the cases above matches.
    return QCPScatterStyle::ssSquare;
}

Qt::PenStyle ToPenStyle(TRBSPenStyle s) { return Chartkit::PenStyleOfValue(int32_t(s)); }

// Decides the kind of an element-list series by its title: a title containing a digit counts as an
// isotope series, one without any as an element series.
bool HasDigit(const QString& s)
{
    return std::any_of(s.begin(), s.end(), [](QChar c) { return c.isDigit(); });
}

constexpr double kInf = std::numeric_limits<double>::infinity();

} // namespace

TRBSChart::TRBSChart(QWidget* parent) : QCustomPlot(parent)
{
    // Series enter the legend only through RefreshLegend, which rebuilds it before every replot.
    setAutoAddPlottableToLegend(false);
    setBackground(Qt::white);
    ExpSeries = new TExpSeries(xAxis, yAxis);
    SimSeries = new TSimSeries(xAxis, yAxis);
    // The element series fill indices 1..NumElementSeries; every loop in this file skips index 0.
    for (int i = 1; i <= NumElementSeries; ++i)
        ElementSeries[size_t(i)] = new TSimSeries(xAxis, yAxis);
    PileupSeries = new QCPGraph(xAxis, yAxis);
    ExpSmoothSeries = new QCPGraph(xAxis, yAxis);
    DSBackgroundSeries = new QCPGraph(xAxis, yAxis);
    // The smoothed spectrum, in the measurement's colour and twice as wide,
    // is drawn beneath the other spectra so that it never hides the
    // simulation; the series keep their order everywhere else.
    addLayer(QStringLiteral("smoothed"), layer(QStringLiteral("main")), QCustomPlot::limBelow);
    ExpSmoothSeries->setLayer(QStringLiteral("smoothed"));

    // The energy scale on top and a closing line on the right.
    energyTicker_.reset(new QCPAxisTickerText);
    // The top axis places text ticks from energyTicker_ at channel positions; DrawEnergyAxis fills
    // them.
    xAxis2->setVisible(true);
    xAxis2->setTicker(energyTicker_);
    // The right axis has no ticks and no labels, so it only draws a frame line.
    yAxis2->setVisible(true);
    yAxis2->setTickLabels(false);
    yAxis2->setTicks(false);
    xAxis->setLabel("Channel");
    yAxis->setLabel("Counts");
    QFont titleFont = font();
    titleFont.setBold(true);
    xAxis->setLabelFont(titleFont);
    yAxis->setLabelFont(titleFont);
    xAxis2->setLabelFont(titleFont);

    legend->setVisible(true);
    legend->setBrush(QColor(255, 255, 255, 128));
    axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);

    // No interactions by default; mousePressEvent turns on range dragging for each press made with
    // Shift held.
    setInteractions({});
    setSelectionRectMode(QCP::srmZoom);
    selectionRect()->setPen(QPen(Qt::black, 2, Qt::DashLine));
    selectionRect()->setBrush(QColor(192, 192, 192, 96));

    // A range change from any source, including QCustomPlot's own zoom and drag, keeps the mirror
    // axes and the energy scale in step.
    connect(xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] { RangesChanged(); });
    connect(yAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] { RangesChanged(); });
    connect(this, &QCustomPlot::beforeReplot, this, &TRBSChart::RefreshLegend);
    connect(this, &QCustomPlot::axisDoubleClick, this, [this](QCPAxis* axis, QCPAxis::SelectablePart, QMouseEvent*) {
        if (axis == xAxis || axis == yAxis)
            ShowAxisDialog(axis);
    });
    connect(this, &QCustomPlot::plottableDoubleClick, this, [this](QCPAbstractPlottable* p, int, QMouseEvent*) {
        if (IsDataSeries(p))
            ShowSeriesDialog(qobject_cast<QCPGraph*>(p));
    });
    connect(this, &QCustomPlot::legendDoubleClick, this,
            [this](QCPLegend*, QCPAbstractLegendItem*, QMouseEvent*) { ShowLegendDialog(); });
    // The series hint goes two seconds after it appeared.
    HintClock = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    // The timer ticks every second and hides a hint older than 2000 ms, so a hint goes between 2
    // and 3 seconds after it appeared.
    auto* hintTimer = new QTimer(this);
    hintTimer->setInterval(1000);
    connect(hintTimer, &QTimer::timeout, this, &TRBSChart::HintTimerTick);
    hintTimer->start();
    // Reset runs last, after all series and axes exist, because it touches every one of them.
    Reset();
}

void TRBSChart::Reset()
{
    QFont labels = font();
    labels.setPointSize(9);
    for (QCPAxis* a : {xAxis, yAxis, xAxis2, yAxis2}) {
        a->setTickLabelFont(labels);
        a->setTickLengthIn(0);
        a->setTickLengthOut(6);
        a->setSubTickLengthIn(0);
        a->setSubTickLengthOut(3);
        a->grid()->setVisible(false);
    }
    QFont titles = xAxis->labelFont();
    titles.setPointSize(11);
    xAxis->setLabelFont(titles);
    yAxis->setLabelFont(titles);
    xAxis2->setLabelFont(titles);
    // Linear scales are set before the ranges, so SetXMinMax(0, ...) keeps its minimum of 0
    // instead of the logarithmic minimum.
    SetXLogarithmic(false);
    SetYLogarithmic(false);
    // After a reset, UndoZoom cannot return to the ranges that were shown before it.
    zoomHistory_.clear();
    for (int group = 0; group < int(markers_.size()); ++group)
        ClearMarkers(group);
    SetXMinMax(0, 1000);
    SetYMinMax(0, 1000);
    legend->setFont(labels);
    for (QCPAxis* a : {xAxis, yAxis})
        Chartkit::SetAxisIncrement(a, 0);
    // The first call builds the legend column to the right of the plot.
    SetLegendOutside(true);
    ResetSeries();
}

void TRBSChart::ResetSeries()
{
    struct Look {
        QCPGraph* s;
        bool shown;
        const char* title;
        int color;
        bool symbol;
    };
    // Colour numbers per fixed series: the smoothed spectrum shares colour 1 with the measurement,
    // and the dual-scattering background shares colour 2 with the simulation. Only the measurement
    // shows symbols.
    const Look looks[] = {
        {ExpSeries, true, "Experimental", 1, true},
        {SimSeries, true, "Simulated", 2, false},
        {PileupSeries, false, "Pile-up", 3, false},
        {ExpSmoothSeries, false, "Smoothed", 1, false},
        {DSBackgroundSeries, false, "Dual scattering", 2, false},
    };
    for (const Look& l : looks) {
        l.s->setVisible(l.shown);
        l.s->setName(l.title);
        // The colour comes first because SetSeriesSymbol takes the symbol's colour from the pen.
        SetSeriesColor(l.s, l.color);
        SetSeriesSymbol(l.s, 1, l.symbol);
        QPen p = l.s->pen();
        p.setStyle(Qt::SolidLine);
        p.setWidth(1);
        l.s->setPen(p);
    }
    // Widens the smoothed series' line after the loop has set every width to 1.
    QPen smooth = ExpSmoothSeries->pen();
    smooth.setWidth(2);
    ExpSmoothSeries->setPen(smooth);
    QPen ds = DSBackgroundSeries->pen();
    ds.setStyle(Qt::DashLine);
    DSBackgroundSeries->setPen(ds);
    for (int i = 1; i <= NumElementSeries; ++i) {
        TSimSeries* s = ElementSeries[size_t(i)];
        s->setVisible(false);
        s->setName(QString());
        // Element series take colour and line style from number 4 on: series 1 gets number 4 and
        // series 40 number 43.
        SetSeriesColor(s, i + 3);
        SetSeriesSymbol(s, 1, false);
        QPen p = s->pen();
        p.setStyle(ToPenStyle(RBSStyle(i + 3)));
        s->setPen(p);
    }
    // Applies the stored stairs setting to every data series again.
    SetStairs(stairs_);
}

// The fixed order used by the legend, the min/max scans and the series dialog: measured,
// simulated, element series 1..N, pile-up, smoothed, dual scattering.
std::vector<QCPGraph*> TRBSChart::DataSeries() const
{
    std::vector<QCPGraph*> v{ExpSeries, SimSeries};
    for (int i = 1; i <= NumElementSeries; ++i)
        v.push_back(ElementSeries[size_t(i)]);
    v.push_back(PileupSeries);
    v.push_back(ExpSmoothSeries);
    v.push_back(DSBackgroundSeries);
    return v;
}

bool TRBSChart::IsDataSeries(const QCPAbstractPlottable* Series) const
{
    if (!Series)
        return false;
    for (QCPGraph* g : DataSeries())
        if (g == Series)
            return true;
    return false;
}

// Only the numbered element series qualify, and only while they carry a title; the fixed series
// never count.
bool TRBSChart::IsElementSeries(const QCPAbstractPlottable* Series) const
{
    for (int i = 1; i <= NumElementSeries; ++i)
        if (ElementSeries[size_t(i)] == Series)
            return !Series->name().isEmpty() && !HasDigit(Series->name());
    return false;
}

bool TRBSChart::IsIsotopeSeries(const QCPAbstractPlottable* Series) const
{
    for (int i = 1; i <= NumElementSeries; ++i)
        if (ElementSeries[size_t(i)] == Series)
            return !Series->name().isEmpty() && HasDigit(Series->name());
    return false;
}

int TRBSChart::NumberOfElementSeries() const
{
    int n = 0;
    for (int i = 1; i <= NumElementSeries; ++i)
        n += IsElementSeries(ElementSeries[size_t(i)]);
    return n;
}

int TRBSChart::NumberOfIsotopeSeries() const
{
    int n = 0;
    for (int i = 1; i <= NumElementSeries; ++i)
        n += IsIsotopeSeries(ElementSeries[size_t(i)]);
    return n;
}

int TRBSChart::NumberOfFilledElementSeries() const
{
    int n = 0;
    for (int i = 1; i <= NumElementSeries; ++i)
        n += IsElementSeries(ElementSeries[size_t(i)]) && PointCount(ElementSeries[size_t(i)]) > 0;
    return n;
}

int TRBSChart::NumberOfFilledIsotopeSeries() const
{
    int n = 0;
    for (int i = 1; i <= NumElementSeries; ++i)
        n += IsIsotopeSeries(ElementSeries[size_t(i)]) && PointCount(ElementSeries[size_t(i)]) > 0;
    return n;
}

// Appends to the caller's list without clearing it, skips Z already present and Z <= 0, and
// reports the size of the whole list.
void TRBSChart::MakeListOfElements(int& TotalNumber, std::vector<int>& ElementZList) const
{
    for (int i = 1; i <= NumElementSeries; ++i) {
        const int Z = ElementSeries[size_t(i)]->Z;
        if (Z > 0 && std::find(ElementZList.begin(), ElementZList.end(), Z) == ElementZList.end())
            ElementZList.push_back(Z);
    }
    TotalNumber = int(ElementZList.size());
}

void TRBSChart::ClearAll()
{
    for (QCPGraph* g : DataSeries())
        g->data()->clear();
    SimOrigin.Clear();
}

void TRBSChart::ClearAllElementSeries()
{
    for (int i = 1; i <= NumElementSeries; ++i) {
        TSimSeries* s = ElementSeries[size_t(i)];
        s->data()->clear();
        s->setName(QString());
        // Z = 0 marks a free series, which MakeListOfElements skips.
        s->Z = 0;
        s->iso = 0;
    }
}

void TRBSChart::ApplyLineStyle(QCPGraph* Series)
{
    // Measured counts are points; every other series is a line.
    if (Series == ExpSeries && SeriesSymbolVisible(Series))
        Series->setLineStyle(QCPGraph::lsNone);
    else
        Series->setLineStyle(stairs_ ? QCPGraph::lsStepCenter : QCPGraph::lsLine);
}

void TRBSChart::SetStairs(bool Stairs)
{
    stairs_ = Stairs;
    for (QCPGraph* g : DataSeries())
        ApplyLineStyle(g);
}

// --- ranges ---

void TRBSChart::SetXMinMax(double Min, double Max)
{
    // A logarithmic axis cannot show zero or negative values, so such a minimum is replaced by
    // MinXValueLog().
    if (XLogarithmic() && Min <= 0)
        Min = MinXValueLog();
    xAxis->setRange(Min, Max);
    // setRange emits nothing when the range stays the same. This call still refreshes the mirror
    // axes and the energy scale, for example after a calibration change.
    RangesChanged();
}

void TRBSChart::SetYMinMax(double Min, double Max)
{
    if (YLogarithmic() && Min <= 0)
        Min = MinYValueLog();
    yAxis->setRange(Min, Max);
    RangesChanged();
}

void TRBSChart::RangesChanged()
{
    // setRange on the axes inside can emit rangeChanged again; the flag stops that nested call
    // from running the copy a second time.
    if (inRangeUpdate_)
        return;
    inRangeUpdate_ = true;
    xAxis2->setRange(xAxis->range());
    xAxis2->setScaleType(xAxis->scaleType());
    yAxis2->setRange(yAxis->range());
    yAxis2->setScaleType(yAxis->scaleType());
    DrawTopAxis();
    inRangeUpdate_ = false;
}

int TRBSChart::PointCount(const QCPGraph* Series) { return Series ? Series->data()->size() : 0; }

double TRBSChart::PointY(const QCPGraph* Series, int i)
{
    if (!Series || i < 0 || i >= PointCount(Series))
        return 0;
    return Series->data()->at(i)->value;
}

// Answers -infinity for an empty series; the callers check PointCount first.
double TRBSChart::SeriesMaxY(const QCPGraph* Series)
{
    double m = -kInf;
    for (auto it = Series->data()->constBegin(); it != Series->data()->constEnd(); ++it)
        m = std::max(m, it->value);
    return m;
}

double TRBSChart::SeriesMaxX(const QCPGraph* Series)
{
    // QCPGraph keeps its data sorted by key, so the last point holds the highest channel.
    return PointCount(Series) > 0 ? (Series->data()->constEnd() - 1)->key : -kInf;
}

double TRBSChart::MaxXValue() const
{
    double m = -kInf;
    for (QCPGraph* g : DataSeries())
        if (g->visible() && PointCount(g) > 0)
            m = std::max(m, SeriesMaxX(g));
    // 0 when no visible series has points, so callers never receive -infinity.
    return m == -kInf ? 0 : m;
}

double TRBSChart::MaxYValue() const
{
    double m = -kInf;
    for (QCPGraph* g : DataSeries())
        if (g->visible() && PointCount(g) > 0)
            m = std::max(m, SeriesMaxY(g));
    return m == -kInf ? 0 : m;
}

double TRBSChart::MinXValue() const
{
    double m = kInf;
    for (QCPGraph* g : DataSeries())
        if (g->visible() && PointCount(g) > 0)
            m = std::min(m, g->data()->constBegin()->key);
    // Unlike the maximum, this answers +infinity when no visible series has points.
    return m;
}

double TRBSChart::MinYValue() const
{
    double m = kInf;
    for (QCPGraph* g : DataSeries())
        if (g->visible())
            for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it)
                m = std::min(m, it->value);
    return m;
}

// Looks only at counts above 0, in the given series or, for null, in every visible one. The answer
// is +infinity when there are none.
double TRBSChart::MinYValueGT0(const QCPGraph* Series) const
{
    double m = kInf;
    auto scan = [&m](const QCPGraph* g) {
        for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it)
            if (it->value > 0)
                m = std::min(m, it->value);
    };
    if (Series)
        scan(Series);
    else
        for (QCPGraph* g : DataSeries())
            if (g->visible())
                scan(g);
    return m;
}

double TRBSChart::MinYValueLog() const
{
    const double m = MinYValueGT0(nullptr);
    // 80 % of the smallest positive count keeps the lowest point above the axis: a smallest count
    // of 5 gives a minimum of 4. With no positive count the minimum is 0.8.
    return std::isfinite(m) ? 0.8 * m : 0.8;
}

void TRBSChart::ScaleX(const QCPGraph* Series)
{
    const double min = XLogarithmic() ? MinXValueLog() : 0;
    // Null scales to all visible series. The highest channel is raised to at least 1, so the range
    // never has zero width.
    double max = Series ? (PointCount(Series) > 0 ? SeriesMaxX(Series) : 0) : MaxXValue();
    if (max < 1)
        max = 1;
    SetXMinMax(min, max);
}

void TRBSChart::ScaleY(const QCPGraph* Series)
{
    const double min = YLogarithmic() ? MinYValueLog() : 0;
    double top = Series ? (PointCount(Series) > 0 ? SeriesMaxY(Series) : 0) : MaxYValue();
    // 2 % headroom above the highest count: a top of 500 gives 510. The top is at least 1.
    double max = std::max(1.02 * top, 1.0);
    // When a logarithmic minimum reaches the top, the top becomes twice the minimum.
    if (min >= max)
        max = 2 * min;
    SetYMinMax(min, max);
}

void TRBSChart::Scale(const QCPGraph* Series)
{
    ScaleX(Series);
    ScaleY(Series);
}

void TRBSChart::SetXLogarithmic(bool Value)
{
    if (Value == XLogarithmic())
        return;
    xAxis->setScaleType(Value ? QCPAxis::stLogarithmic : QCPAxis::stLinear);
    Chartkit::UpdateTicker(xAxis);
    // Turning logarithmic on with a lower bound of 0 or below moves that bound to the smallest
    // positive value. The upper bound becomes at least 1.
    if (Value && xAxis->range().lower <= 0)
        SetXMinMax(MinXValueLog(), std::max(xAxis->range().upper, 1.0));
    RangesChanged();
}

void TRBSChart::SetYLogarithmic(bool Value)
{
    if (Value == YLogarithmic())
        return;
    yAxis->setScaleType(Value ? QCPAxis::stLogarithmic : QCPAxis::stLinear);
    Chartkit::UpdateTicker(yAxis);
    if (Value && yAxis->range().lower <= 0)
        SetYMinMax(MinYValueLog(), std::max(yAxis->range().upper, 1.0));
    RangesChanged();
}

bool TRBSChart::XLogarithmic() const { return xAxis->scaleType() == QCPAxis::stLogarithmic; }
bool TRBSChart::YLogarithmic() const { return yAxis->scaleType() == QCPAxis::stLogarithmic; }

// --- axis and legend settings ---

double TRBSChart::AxisIncrement(const QCPAxis* Axis) const { return Chartkit::AxisIncrement(Axis); }

void TRBSChart::SetAxisScale(QCPAxis* Axis, double Min, double Max, double Increment, bool Logarithmic, bool Grid)
{
    // Only the bottom and left axes can be set; the mirror axes follow them.
    if (Axis != xAxis && Axis != yAxis)
        return;
    Axis->grid()->setVisible(Grid);
    // The scale type is set before the range, so SetXMinMax and SetYMinMax check the minimum
    // against the new scale.
    if (Axis == xAxis)
        SetXLogarithmic(Logarithmic);
    else
        SetYLogarithmic(Logarithmic);
    Chartkit::SetAxisIncrement(Axis, Increment);
    // Reversed bounds from the dialog are swapped instead of refused.
    if (Max < Min)
        std::swap(Min, Max);
    if (Axis == xAxis)
        SetXMinMax(Logarithmic && Min <= 0 ? MinXValueLog() : Min, Max);
    else
        SetYMinMax(Logarithmic && Min <= 0 ? MinYValueLog() : Min, Max);
}

bool TRBSChart::ShowAxisDialog(QCPAxis* Axis)
{
    if (Axis != xAxis && Axis != yAxis)
        return false;
    TAxisDialog dialog(this);
    dialog.setWindowTitle(Axis == xAxis ? "x-Axis Scale" : "y-Axis Scale");
    dialog.FromAxis(Axis);
    // On Cancel nothing changes and no signal is sent.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    SetAxisScale(Axis, dialog.MinValue, dialog.MaxValue, dialog.IncValue, dialog.LogarithmicCheck->isChecked(),
                 dialog.GridCheck->isChecked());
    replot();
    Q_EMIT AxisSettingsChanged();
    return true;
}

std::vector<QCPGraph*> TRBSChart::ListActiveSeries() const
{
    std::vector<QCPGraph*> list;
    for (QCPGraph* g : DataSeries())
        if (g->visible())
            list.push_back(g);
    return list;
}

void TRBSChart::ShowSeriesDialog(const QCPGraph* Series)
{
    // Only visible series are offered; with none visible the dialog does not open.
    const std::vector<QCPGraph*> list = ListActiveSeries();
    if (list.empty())
        return;
    TSeriesDialogForm dialog(this, this);
    dialog.Init(list, Series);
    dialog.exec();
}

bool TRBSChart::ShowLegendDialog()
{
    TLegendDialog dialog(this);
    dialog.ExpEdit->setText(ExpSeries->name());
    dialog.SimEdit->setText(SimSeries->name());
    dialog.OutsideCheck->setChecked(LegendOutsideOfChart);
    if (dialog.exec() == QDialog::Accepted) {
        ExpSeries->setName(dialog.ExpEdit->text());
        SimSeries->setName(dialog.SimEdit->text());
        SetLegendOutside(dialog.OutsideCheck->isChecked());
        replot();
    }
    // Answers true whether the user pressed OK or Cancel.
    return true;
}

void TRBSChart::SetLegendOutside(bool Value)
{
    LegendOutsideOfChart = Value;
    // Rebuilds only when the place changes, or when the legend sits in no layout at all.
    if (Value == legendOutside_ && legend->layout())
        return;
    // The legend is taken out first, because removing the column deletes every element it still
    // holds.
    if (legend->layout())
        legend->layout()->take(legend);
    if (legendColumn_) {
        plotLayout()->remove(legendColumn_); // deletes the column with its spacer
        legendColumn_ = nullptr;
    }
    // Drops the empty column left behind by the removal.
    plotLayout()->simplify();
    if (Value) {
        // A narrow column right of the plot: the legend at its top, a spacer below.
        legendColumn_ = new QCPLayoutGrid;
        plotLayout()->addElement(0, plotLayout()->columnCount(), legendColumn_);
        // The tiny stretch factors give the column and the legend's row only their minimum size;
        // the plot and the spacer take the rest.
        plotLayout()->setColumnStretchFactor(plotLayout()->columnCount() - 1, 0.001);
        legendColumn_->addElement(0, 0, legend);
        legendColumn_->addElement(1, 0, new QCPLayoutElement(this));
        legendColumn_->setRowStretchFactor(0, 0.001);
        legendColumn_->setMargins(QMargins(0, 40, 4, 0));
    } else {
        axisRect()->insetLayout()->addElement(legend, Qt::AlignTop | Qt::AlignRight);
    }
    legendOutside_ = Value;
}

// --- zoom and pan ---

void TRBSChart::ClampYMinimum()
{
    // A linear count axis never starts below 0 after a zoom or pan. The upper bound of at least
    // 1e-9 keeps the range from collapsing to zero width.
    if (!YLogarithmic() && yAxis->range().lower < 0)
        yAxis->setRange(0, std::max(yAxis->range().upper, 1e-9));
}

void TRBSChart::ZoomTo(const QCPRange& x, const QCPRange& y)
{
    // Pushes the old ranges for UndoZoom. Unlike the rectangle zoom, this call leaves the replot
    // to the caller.
    zoomHistory_.emplace_back(xAxis->range(), yAxis->range());
    xAxis->setRange(x);
    yAxis->setRange(y);
    ClampYMinimum();
    RangesChanged();
    Q_EMIT RangesChangedByUser();
}

void TRBSChart::processRectZoom(QRect rect, QMouseEvent* event)
{
    const std::pair<QCPRange, QCPRange> before(xAxis->range(), yAxis->range());
    QCustomPlot::processRectZoom(rect, event);
    // A rectangle that left both ranges unchanged adds no undo step and sends no signal.
    if (before.first == xAxis->range() && before.second == yAxis->range())
        return;
    zoomHistory_.push_back(before);
    ClampYMinimum();
    RangesChanged();
    replot();
    Q_EMIT RangesChangedByUser();
}

bool TRBSChart::UndoZoom()
{
    if (zoomHistory_.empty())
        return false;
    // Restores the stored ranges exactly, without the clamp of the count axis.
    const auto [x, y] = zoomHistory_.back();
    zoomHistory_.pop_back();
    xAxis->setRange(x);
    yAxis->setRange(y);
    RangesChanged();
    Q_EMIT RangesChangedByUser();
    return true;
}

void TRBSChart::mousePressEvent(QMouseEvent* event)
{
    // Shift held: pan in both directions; otherwise the left button draws the zoom rectangle.
    // Other buttons (the right one opens the popup menu) neither zoom nor pan.
    const bool pan = event->modifiers() & Qt::ShiftModifier;
    const bool left = event->button() == Qt::LeftButton;
    // Shift or any button other than the left one turns the zoom rectangle off; only a plain left
    // press draws it.
    setSelectionRectMode(pan || !left ? QCP::srmNone : QCP::srmZoom);
    setInteraction(QCP::iRangeDrag, pan);
    QCustomPlot::mousePressEvent(event);
}

void TRBSChart::mouseReleaseEvent(QMouseEvent* event)
{
    // Read before the base handler runs. During the drag, the axes' signals already moved the
    // mirror axes; the clamp, replot and user signal follow once, at release.
    const bool panning = interactions().testFlag(QCP::iRangeDrag);
    QCustomPlot::mouseReleaseEvent(event);
    if (panning) {
        ClampYMinimum();
        RangesChanged();
        replot();
        Q_EMIT RangesChangedByUser();
    }
}

void TRBSChart::mouseMoveEvent(QMouseEvent* event)
{
    QCustomPlot::mouseMoveEvent(event);
    // No hint while a button is held, so zooming and panning never show one.
    if (event->buttons() != Qt::NoButton)
        return;
    auto* g = qobject_cast<QCPGraph*>(plottableAt(event->position(), false));
    if (!g || !IsDataSeries(g) || !g->visible() || g->name().isEmpty() || g->data()->isEmpty())
        return;
    // The point of the series nearest the cursor's channel.
    const double key = xAxis->pixelToCoord(event->position().x());
    // findBegin gives the first point at or after the cursor's channel; the point before it wins
    // when it lies closer. With points at 10 and 11, channel 10.4 picks 10. Past the last point,
    // the last point is taken.
    auto it = g->data()->findBegin(key, false);
    if (it == g->data()->constEnd())
        --it;
    if (it != g->data()->constBegin()) {
        auto before = it - 1;
        if (std::fabs(before->key - key) < std::fabs(it->key - key))
            it = before;
    }
    ShowSeriesHint(g, int(it - g->data()->constBegin()));
}

// --- series hint ---

void TRBSChart::ShowSeriesHint(const QCPGraph* Series, int PointIndex)
{
    if (!Series || PointIndex < 0 || PointIndex >= Series->dataCount())
        return;
    const auto point = Series->data()->at(PointIndex);
    const double x = point->key, y = point->value;
    // A hint near the point (1 % of either range) stays; another goes.
    if (hint_ && hint_->visible()) {
        const double dx = std::fabs(hintAt_.x() - x), dy = std::fabs(hintAt_.y() - y);
        // Near means within 1 % of both visible ranges: with channels 0..1000 shown, within 10
        // channels.
        const bool near = dx < 0.01 * xAxis->range().size() && dy < 0.01 * yAxis->range().size();
        // A hint for the same series near its point stays, and its clock is not restarted, so it
        // still goes 2 s after it first appeared.
        if (near && hint_->text() == Series->name())
            return;
        HideSeriesHint();
    }
    // The text item is made on first use and reused afterwards.
    if (!hint_) {
        hint_ = new QCPItemText(this);
        hint_->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
        hint_->setPadding(QMargins(4, 2, 4, 2));
        hint_->setBrush(QColor(255, 255, 255, 220));
        hint_->setClipToAxisRect(true);
        QFont f = font();
        f.setBold(true);
        hint_->setFont(f);
    }
    const QColor colour = Series->pen().color();
    hint_->setText(Series->name());
    hint_->setColor(colour);
    hint_->setPen(QPen(colour));
    hint_->position->setCoords(x, y);
    // Beside the point on the side with room, so that the plot's edges do not cut it.
    const QRect area = axisRect()->rect();
    const double px = xAxis->coordToPixel(x), py = yAxis->coordToPixel(y);
    // Anchors the text's right edge at the point in the right half of the plot, so the text runs
    // to the left. Within three text lines of the top, it anchors the top edge, so the text hangs
    // below.
    const Qt::Alignment horizontal = px > area.center().x() ? Qt::AlignRight : Qt::AlignLeft;
    const Qt::Alignment vertical =
        py < area.top() + 3 * QFontMetrics(hint_->font()).height() ? Qt::AlignTop : Qt::AlignBottom;
    hint_->setPositionAlignment(horizontal | vertical);
    hint_->setVisible(true);
    hintAt_ = QPointF(x, y);
    hintStart_ = HintClock();
    // A queued replot, so a stream of mouse moves leads to one repaint.
    replot(QCustomPlot::rpQueuedReplot);
}

void TRBSChart::HideSeriesHint()
{
    if (!hint_ || !hint_->visible())
        return;
    hint_->setVisible(false);
    replot(QCustomPlot::rpQueuedReplot);
}

void TRBSChart::HintTimerTick()
{
    if (hint_ && hint_->visible() && HintClock() - hintStart_ > 2000)
        HideSeriesHint();
}

QString TRBSChart::HintText() const { return hint_ && hint_->visible() ? hint_->text() : QString(); }

QPointF TRBSChart::HintPosition() const { return hintAt_; }

// --- energy scale ---

void TRBSChart::DrawEnergyAxis(int Z)
{
    // Without a setup the calibration is E = channel: a = 1, b = 0, c = 0.
    double a = 1, b = 0, c = 0;
    if (::Setup) {
        const TCalibration& cal = ::Setup->Calibration;
        // The element's own calibration applies only for Z in 1..MaxZ with its flag set; otherwise
        // the global one does.
        if (Z > 0 && Z <= TCalibration::MaxZ && cal.UseElementCalibration[size_t(Z)]) {
            const TCalibrationData& d = cal.ElementCalibration[size_t(Z)];
            a = d.a();
            b = d.b();
            c = d.c();
        } else {
            a = cal.a();
            b = cal.b();
            c = cal.c();
        }
    }
    energyTicker_->clear();
    const QCPRange r = xAxis->range();
    for (const TEnergyTick& t : EnergyTicks(r.lower, r.upper, a, b, c))
        energyTicker_->addTick(t.Channel, QLocale().toString(t.Energy, 'g', 8));
    xAxis2->setLabel(QString::fromStdString(EnergyAxisCaption));
}

// --- looks ---

void TRBSChart::SetSeriesColor(QCPGraph* Series, int ColorIndex)
{
    QPen p = Series->pen();
    p.setColor(ToQColor(RBSColor(ColorIndex)));
    Series->setPen(p);
    QCPScatterStyle s = Series->scatterStyle();
    // The symbol gets the pen's colour as outline and fill, so both kinds of series look keep one
    // colour.
    s.setPen(QPen(p.color()));
    s.setBrush(p.color());
    Series->setScatterStyle(s);
}

int TRBSChart::SeriesColorNumber(const QCPGraph* Series) { return RBSColorNumber(FromQColor(Series->pen().color())); }

void TRBSChart::SetSeriesSymbol(QCPGraph* Series, int SymbolIndex, bool Visible)
{
    // A number outside 1..NumRBSSymbols becomes 1. The number is stored even for hidden symbols,
    // so showing them again restores the choice.
    if (SymbolIndex < 1 || SymbolIndex > NumRBSSymbols)
        SymbolIndex = 1;
    Series->setProperty(kSymbolProperty, SymbolIndex);
    const QColor c = Series->pen().color();
    QCPScatterStyle s(Visible ? ToShape(RBSSymbol(SymbolIndex)) : QCPScatterStyle::ssNone, QPen(c), c, symbolSize_);
    Series->setScatterStyle(s);
    // The measured spectrum switches between points and line as its symbols are shown or hidden.
    ApplyLineStyle(Series);
}

int TRBSChart::SeriesSymbolNumber(const QCPGraph* Series)
{
    const QVariant v = Series->property(kSymbolProperty);
    return v.isValid() ? v.toInt() : 1;
}

bool TRBSChart::SeriesSymbolVisible(const QCPGraph* Series)
{
    return Series->scatterStyle().shape() != QCPScatterStyle::ssNone;
}

bool TRBSChart::HasCounts(const QCPGraph* Series)
{
    for (int i = 0; i < PointCount(Series); ++i)
        if (PointY(Series, i) != 0)
            return true;
    return false;
}

void TRBSChart::RefreshLegend()
{
    // An empty spectrum (a document without data holds one channel of 0) has no entry.
    legend->clearItems();
    for (QCPGraph* g : DataSeries())
        if (g->visible() && !g->name().isEmpty() && g != DSBackgroundSeries && HasCounts(g)) {
            g->addToLegend(legend);
            // QCustomPlot clips every layerable one pixel above its rectangle's
            // bottom, which is the row underscores are drawn in: a pixel of
            // margin below the text keeps them.
            if (QCPAbstractLegendItem* item = legend->itemWithPlottable(g))
                item->setMargins(QMargins(0, 0, 0, 1));
        }
    // No empty frame where there is nothing to name.
    legend->setVisible(legendWanted_ && legend->itemCount() > 0);
}

void TRBSChart::SetLegendVisible(bool Value)
{
    // The wish is kept, so the legend comes back as soon as a series has counts again.
    legendWanted_ = Value;
    RefreshLegend();
}

void TRBSChart::SetPixelsPerInch(int DPI)
{
    // 120 dpi is the reference: scale 1 gives 2*3 + 1 = 7 pixel symbols, and 96 dpi gives 2*2 + 1
    // = 5. The floor of 4 applies only below about 50 dpi.
    const double scale = DPI / 120.0;
    // Symbols 3 units from their centre, at least a few pixels across.
    symbolSize_ = std::max(4.0, 2 * std::nearbyint(3 * scale) + 1);
    for (QCPGraph* g : DataSeries()) {
        QCPScatterStyle st = g->scatterStyle();
        st.setSize(symbolSize_);
        g->setScatterStyle(st);
    }
    // The legend icons measure 25 by 12 pixels at 120 dpi.
    legend->setIconSize(int(std::nearbyint(50 * scale * 0.5)), int(std::nearbyint(12 * scale)));
    replot();
}

// --- markers ---

void TRBSChart::AddMarker(int Group, double x, double y, const QString& text, int arrow)
{
    // The arrow starts at the data point. Its end is placed in pixels relative to the start, so it
    // always rises `arrow` pixels above the point whatever the zoom. The spike at its start points
    // down at the point, and the label sits on the end.
    auto* line = new QCPItemLine(this);
    line->start->setCoords(x, y);
    line->end->setParentAnchor(line->start);
    line->end->setType(QCPItemPosition::ptAbsolute);
    line->end->setCoords(0, -arrow);
    line->setHead(QCPLineEnding::esNone);
    line->setTail(QCPLineEnding::esSpikeArrow);
    // Not clipped, so a marker near the top edge can reach above the plot area.
    line->setClipToAxisRect(false);
    auto* label = new QCPItemText(this);
    label->position->setParentAnchor(line->end);
    label->position->setType(QCPItemPosition::ptAbsolute);
    label->position->setCoords(0, 0);
    label->setPositionAlignment(Qt::AlignBottom | Qt::AlignHCenter);
    label->setText(text);
    label->setBrush(Qt::white);
    label->setPadding(QMargins(2, 1, 2, 1));
    label->setClipToAxisRect(false);
    // Groups used in this file: 0 the data reader, 1 the integration boundaries, 2 the nearest
    // elements.
    markers_[size_t(Group)].push_back({line, label});
}

void TRBSChart::ClearMarkers(int Group)
{
    for (const TMarker& m : markers_[size_t(Group)]) {
        removeItem(m.Label);
        removeItem(m.Arrow);
    }
    markers_[size_t(Group)].clear();
}

std::vector<std::string> TRBSChart::MarkerTexts(int Group) const
{
    std::vector<std::string> texts;
    for (const TMarker& m : markers_[size_t(Group)])
        texts.push_back(m.Label->text().toStdString());
    return texts;
}

double TRBSChart::DrawDataReader(const QCPGraph* Series, int chan)
{
    ClearMarkers(0);
    const double counts = PointY(Series, chan);
    // The data reader's arrow is 30 pixels long; the other markers use 50.
    AddMarker(0, chan, counts, "Counts: " + QLocale().toString(counts, 'g', 8), 30);
    replot();
    return counts;
}

void TRBSChart::HideDataReader()
{
    ClearMarkers(0);
    replot();
}

void TRBSChart::DrawIntegrationBoundaries(const QCPGraph* Series, int chan0, int chan1)
{
    ClearMarkers(1);
    for (int c : {chan0, chan1})
        AddMarker(1, c, PointY(Series, c), "Channel: " + QString::number(c), 50);
    replot();
}

void TRBSChart::HideIntegrationBoundaries()
{
    ClearMarkers(1);
    replot();
}

void TRBSChart::DrawNearestElements(const QCPGraph* Series, int Z, int chan)
{
    ClearMarkers(2);
    // The cursor's arrow stands at the channel's counts only for chan in 1..PointCount - 1;
    // otherwise it stands at 0. Its label is a blank.
    const double y0 = Series && chan > 0 && chan <= PointCount(Series) - 1 ? PointY(Series, chan) : 0;
    AddMarker(2, chan, y0, " ", 50);
    if (::Setup && Projectile) {
        // The same calibration choice as DrawEnergyAxis. Example: a = 2, b = 50, c = 0 and channel
        // 300 give E = 650 keV.
        double a = ::Setup->Calibration.a(), b = ::Setup->Calibration.b(), c = ::Setup->Calibration.c();
        if (Z > 0 && Z <= TCalibration::MaxZ && ::Setup->Calibration.UseElementCalibration[size_t(Z)]) {
            const TCalibrationData& d = ::Setup->Calibration.ElementCalibration[size_t(Z)];
            a = d.a();
            b = d.b();
            c = d.c();
        }
        const double E = (c * chan + a) * chan + b;
        // The detector's variance at E is turned into a FWHM; a negative variance counts as 0.
        const double FWHM =
            std::sqrt(std::max(0.0, ::Setup->DetectorResolution2(E, Z, Projectile->M))) * Units::SigmaToFWHM;
        for (const TClosestIsotope& iso :
             Unearestz::ClosestIsotopes(E, ::Setup->Theta(), ::Setup->E0, Projectile->M, FWHM)) {
            // Each candidate's energy is mapped back to a channel. The arrow height is
            // interpolated between the channels around it: x = 120.25 gives y120 + 0.25*(y121 -
            // y120). PointY answers 0 past the data.
            const double x = EnergyToChannel(iso.E, a, b, c);
            const int i = int(std::trunc(x));
            const double y = PointY(Series, i) + (PointY(Series, i + 1) - PointY(Series, i)) * (x - i);
            // The "\r" after an RBS or ERD prefix becomes a line break, so the kind stands above
            // the name.
            AddMarker(2, x, y, QString::fromStdString(iso.Name).replace('\r', '\n'), 50);
        }
    }
    replot();
}

void TRBSChart::HideNearestElements()
{
    ClearMarkers(2);
    replot();
}

bool TRBSChart::Print(QPrinter& Printer)
{
    if (width() <= 0 || height() <= 0)
        return false;
    QCPPainter painter;
    if (!painter.begin(&Printer))
        return false;
    PrintPage(painter, Printer);
    painter.end();
    return true;
}

void TRBSChart::PrintPage(QCPPainter& Painter, QPrinter& Printer)
{
    if (width() <= 0 || height() <= 0)
        return;
    // Drawn first at the screen's resolution, so that texts keep their size
    // against the lines, then scaled onto the page as vectors.
    QPicture picture;
    {
        QCPPainter recorder(&picture);
        recorder.setMode(QCPPainter::pmVectorized);
        recorder.setMode(QCPPainter::pmNoCaching);
        toPainter(&recorder, width(), height());
    }
    const QRect page = Printer.pageLayout().paintRectPixels(Printer.resolution());
    const QRect area(0, 0, page.width(), page.height());
    // The chart keeps its aspect ratio on the page. An 800x600 chart on a 4000x4000 area scales by
    // 5 to 4000x3000 and is shifted down by 500 to centre it.
    const double scale = std::min(double(area.width()) / width(), double(area.height()) / height());
    const int w = int(width() * scale), h = int(height() * scale);
    // A picture plays back at the page's resolution by itself.
    const double played = double(Printer.logicalDpiX()) / picture.logicalDpiX();
    Painter.save();
    Painter.translate((area.width() - w) / 2, (area.height() - h) / 2);
    Painter.scale(scale / played, scale / played);
    Painter.drawPicture(0, 0, picture);
    Painter.restore();
}

// --- spectra and series ---

void SpectrumToSeries(const TSpectrum* Spectrum, QCPGraph* Series)
{
    if (!Series)
        return;
    // Title and data are cleared first, so a null spectrum leaves an empty, untitled series.
    Series->setName(QString());
    Series->data()->clear();
    if (!Spectrum)
        return;
    // Points sit at keys 0..HighChannel, with HighChannel limited to 0..MaxSpectrumChannel. The
    // last argument tells QCustomPlot the keys are already sorted.
    const int n = std::clamp(Spectrum->HighChannel, 0, MaxSpectrumChannel) + 1;
    QVector<double> x(n), y(n);
    for (int i = 0; i < n; ++i) {
        x[i] = i;
        y[i] = Spectrum->Data[size_t(i)];
    }
    Series->setData(x, y, true);
    Series->setName(QString::fromStdString(Spectrum->FileName));
}

void SeriesToSpectrum(const QCPGraph* Series, TSpectrum* Spectrum)
{
    if (!Spectrum)
        return;
    Spectrum->Reset();
    if (!Series)
        return;
    const int n = TRBSChart::PointCount(Series);
    // An empty series gives HighChannel 0 on the reset data. At most NumSpectrumChannels points
    // are copied.
    Spectrum->HighChannel = std::min(n - 1, MaxSpectrumChannel);
    if (Spectrum->HighChannel < 0)
        Spectrum->HighChannel = 0;
    for (int i = 0; i < std::min(n, NumSpectrumChannels); ++i)
        Spectrum->Data[size_t(i)] = Series->data()->at(i)->value;
    Spectrum->FileName = Series->name().toStdString();
}

void SpectrumToExpSeries(const TSpectrum* Spectrum, TExpSeries* Series)
{
    SpectrumToSeries(Spectrum, Series);
    if (Series) {
        Series->StartAcquisition = Spectrum ? Spectrum->StartAcquisition : 0;
        Series->EndAcquisition = Spectrum ? Spectrum->EndAcquisition : 0;
        Series->LeftOut.clear();
        // The left-out channels are listed only up to HighChannel.
        if (Spectrum && Spectrum->AnyLeftOut())
            for (int32_t ch = 0; ch <= Spectrum->HighChannel; ++ch)
                if (Spectrum->IsLeftOut(ch))
                    Series->LeftOut.push_back(ch);
    }
}

void ExpSeriesToSpectrum(const TExpSeries* Series, TSpectrum* Spectrum)
{
    SeriesToSpectrum(Series, Spectrum);
    if (Spectrum && Series) {
        Spectrum->StartAcquisition = Series->StartAcquisition;
        Spectrum->EndAcquisition = Series->EndAcquisition;
        // Left-out channels above the copied HighChannel are dropped.
        for (int32_t ch : Series->LeftOut)
            if (ch <= Spectrum->HighChannel)
                Spectrum->LeaveOut(ch);
    }
}

void SpectrumToSimSeries(const TSpectrum* Spectrum, int Z, int iso, TSimSeries* Series)
{
    SpectrumToSeries(Spectrum, Series);
    if (Series) {
        Series->Z = Z;
        Series->iso = iso;
    }
}

void RBSChartToListOfSpectra(const TRBSChart& Chart, TListOfSpectra& List)
{
    List.Reset();
    List.CreateEmptySpectra();
    ExpSeriesToSpectrum(Chart.ExpSeries, List.ExpSpectrum.get());
    SeriesToSpectrum(Chart.SimSeries, List.SimSpectrum.get());
    // A pile-up series of no counts is one the document holds; none is none.
    if (TRBSChart::PointCount(Chart.PileupSeries) > 0)
        SeriesToSpectrum(Chart.PileupSeries, List.PileupSpectrum.get());
    else
        List.PileupSpectrum.reset();
    SeriesToSpectrum(Chart.ExpSmoothSeries, List.ExpSmoothSpectrum.get());
    SeriesToSpectrum(Chart.DSBackgroundSeries, List.DSBackgroundSpectrum.get());
    for (int i = 1; i <= TRBSChart::NumElementSeries; ++i) {
        const TSimSeries* s = Chart.ElementSeries[size_t(i)];
        // Only titled element series are stored, in series order, so a gap in the series closes up
        // in the list.
        if (!s->name().isEmpty())
            SeriesToSpectrum(s, List.AddSpectrum());
    }
}

void ListOfSpectraToRBSChart(const TListOfSpectra& List, TRBSChart& Chart)
{
    SpectrumToExpSeries(List.ExpSpectrum.get(), Chart.ExpSeries);
    // The document carries no Z or isotope here, so each series gets 0 for both.
    SpectrumToSimSeries(List.SimSpectrum.get(), 0, 0, Chart.SimSeries);
    SpectrumToSeries(List.PileupSpectrum.get(), Chart.PileupSeries);
    SpectrumToSeries(List.ExpSmoothSpectrum.get(), Chart.ExpSmoothSeries);
    SpectrumToSeries(List.DSBackgroundSpectrum.get(), Chart.DSBackgroundSeries);
    // Series titles double as legend texts: fixed series keep theirs when
    // the file named none.
    const std::pair<QCPGraph*, const char*> titles[] = {{Chart.ExpSeries, "Experimental"},
                                                        {Chart.SimSeries, "Simulated"},
                                                        {Chart.PileupSeries, "Pile-up"},
                                                        {Chart.ExpSmoothSeries, "Smoothed"},
                                                        {Chart.DSBackgroundSeries, "Dual scattering"}};
    for (const auto& [s, t] : titles)
        if (s->name().isEmpty())
            s->setName(t);
    // Spectra beyond NumElementSeries are not shown; the warning below names both counts.
    const int n = std::min<int>(int(List.Spectrum.size()), TRBSChart::NumElementSeries);
    for (int k = 0; k < n; ++k)
        SpectrumToSimSeries(List.Spectrum[size_t(k)].get(), 0, 0, Chart.ElementSeries[size_t(k + 1)]);
    // The chart has room for 40 element or isotope spectra; say so when more are dropped.
    if (int(List.Spectrum.size()) > TRBSChart::NumElementSeries && MessageDlgX)
        MessageDlgX->ShowWarning("Too many spectra",
                                 "Too many individual spectra of elements or isotopes. Only the first " +
                                     std::to_string(TRBSChart::NumElementSeries) + " of " +
                                     std::to_string(List.Spectrum.size()) + " spectra are displayed.");
}

void RBSChartToSpectrumGraphic(const TRBSChart& Chart, TSpectrumGraphic& Graphic)
{
    Graphic.Reset();
    auto take = [](const QCPGraph* s, int32_t& color, int32_t& symbol, bool& visible, bool& active) {
        color = TRBSChart::SeriesColorNumber(s);
        symbol = TRBSChart::SeriesSymbolNumber(s);
        visible = TRBSChart::SeriesSymbolVisible(s);
        active = s->visible();
    };
    take(Chart.ExpSeries, Graphic.ExpColor, Graphic.ExpSymbol, Graphic.ExpSymbolVisible, Graphic.ExpActive);
    take(Chart.ExpSmoothSeries, Graphic.SmoothColor, Graphic.SmoothSymbol, Graphic.SmoothSymbolVisible,
         Graphic.SmoothActive);
    take(Chart.SimSeries, Graphic.SimColor, Graphic.SimSymbol, Graphic.SimSymbolVisible, Graphic.SimActive);
    take(Chart.PileupSeries, Graphic.PileupColor, Graphic.PileupSymbol, Graphic.PileupSymbolVisible,
         Graphic.PileupActive);
    // Entries are appended only for titled element series, in the same order
    // RBSChartToListOfSpectra uses, so they line up with the stored spectra.
    for (int i = 1; i <= TRBSChart::NumElementSeries; ++i) {
        const TSimSeries* s = Chart.ElementSeries[size_t(i)];
        if (s->name().isEmpty())
            continue;
        Graphic.AddElementColor(TRBSChart::SeriesColorNumber(s));
        Graphic.AddElementSymbol(TRBSChart::SeriesSymbolNumber(s));
        Graphic.AddElementSymbolVisible(TRBSChart::SeriesSymbolVisible(s));
        Graphic.AddElementActive(s->visible());
    }
}

void SpectrumGraphicToRBSChart(const TSpectrumGraphic& Graphic, TRBSChart& Chart)
{
    auto apply = [&Chart](QCPGraph* s, int color, int symbol, bool visible, bool active) {
        // The colour comes first because SetSeriesSymbol colours the symbol from the pen.
        TRBSChart::SetSeriesColor(s, color);
        Chart.SetSeriesSymbol(s, symbol, visible);
        s->setVisible(active);
    };
    apply(Chart.ExpSeries, Graphic.ExpColor, Graphic.ExpSymbol, Graphic.ExpSymbolVisible, Graphic.ExpActive);
    apply(Chart.ExpSmoothSeries, Graphic.SmoothColor, Graphic.SmoothSymbol, Graphic.SmoothSymbolVisible,
          Graphic.SmoothActive);
    apply(Chart.SimSeries, Graphic.SimColor, Graphic.SimSymbol, Graphic.SimSymbolVisible, Graphic.SimActive);
    apply(Chart.PileupSeries, Graphic.PileupColor, Graphic.PileupSymbol, Graphic.PileupSymbolVisible,
          Graphic.PileupActive);
    // The colour list decides the count. Shorter symbol or visibility lists fall back to symbol 1,
    // hidden symbols and a visible series.
    const size_t n = std::min<size_t>(Graphic.ElementColor.size(), TRBSChart::NumElementSeries);
    for (size_t k = 0; k < n; ++k) {
        auto at = [k](const auto& v, auto dflt) { return k < v.size() ? v[k] : dflt; };
        apply(Chart.ElementSeries[k + 1], at(Graphic.ElementColor, 1), at(Graphic.ElementSymbol, 1),
              at(Graphic.ElementSymbolVisible, false), at(Graphic.ElementActive, true));
    }
}
