/*
 * Stores an axis's desired tick increment as a dynamic Qt property on the axis itself, so each
 * axis carries its own value with no side table. UpdateTicker rebuilds the ticker from that
 * property and the axis's scale type. SetAxisScale sets the scale type before the increment, so
 * the rebuilt ticker matches the new scale; the range is set last.
 */
#include "desktop/chartkit/axisscale.h"

#include <qcustomplot.h>

#include <utility>

namespace {
const char* const kIncrementProperty = "rbsIncrement";
}

namespace Chartkit {

// An axis never given an increment has no such property, and the invalid QVariant converts to 0,
// meaning automatic.
double AxisIncrement(const QCPAxis* Axis) { return Axis->property(kIncrementProperty).toDouble(); }

void SetAxisIncrement(QCPAxis* Axis, double Increment)
{
    Axis->setProperty(kIncrementProperty, Increment > 0 ? Increment : 0.0);
    UpdateTicker(Axis);
}

void UpdateTicker(QCPAxis* Axis)
{
    const double inc = AxisIncrement(Axis);
    // Tested first, so a stored increment is kept but ignored on a logarithmic axis; it applies
    // again once the axis turns linear.
    if (Axis->scaleType() == QCPAxis::stLogarithmic) {
        Axis->setTicker(QSharedPointer<QCPAxisTickerLog>(new QCPAxisTickerLog));
    } else if (inc > 0) {
        QSharedPointer<QCPAxisTickerFixed> fixed(new QCPAxisTickerFixed);
        fixed->setTickStep(inc);
        // Never thousands of ticks for a small increment over a wide range.
        fixed->setScaleStrategy(QCPAxisTickerFixed::ssMultiples);
        Axis->setTicker(fixed);
    } else {
        Axis->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
    }
}

void SetAxisScale(QCPAxis* Axis, double Min, double Max, double Increment, bool Logarithmic, bool Grid,
                  double LogMinimum)
{
    Axis->grid()->setVisible(Grid);
    Axis->setScaleType(Logarithmic ? QCPAxis::stLogarithmic : QCPAxis::stLinear);
    SetAxisIncrement(Axis, Increment);
    if (Max < Min)
        std::swap(Min, Max);
    if (Logarithmic && Min <= 0)
        Min = LogMinimum;
    Axis->setRange(Min, Max);
}

// For example 0x0000FF gives pure red and 0xFF0000 pure blue.
QColor ColorOfValue(int32_t Value) { return QColor(Value & 0xff, (Value >> 8) & 0xff, (Value >> 16) & 0xff); }

Qt::PenStyle PenStyleOfValue(int32_t Value)
{
    switch (Value) {
    case 1: return Qt::DashLine;
    case 2: return Qt::DotLine;
    case 3: return Qt::DashDotLine;
    case 4: return Qt::DashDotDotLine;
    default: return Qt::SolidLine;
    }
}

} // namespace Chartkit
