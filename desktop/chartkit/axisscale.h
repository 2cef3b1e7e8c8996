#pragma once
// Settings of one chart axis that the axis dialog edits: range, desired tick
// increment, logarithmic scale and grid; and the colours and pens of the
// stored series looks. Shared by Tarvex's spectrum chart and the companions'
// chart windows.
//
//   Chartkit::SetAxisScale(plot->xAxis, 0, 500, 50, false, true);
//   Chartkit::AxisIncrement(plot->xAxis) == 50

#include <cstdint>

#include <QColor>

class QCPAxis;

namespace Chartkit {

// The least value a logarithmic axis starts at when asked for 0 or less.
inline constexpr double LogAxisMinimum = 0.8;

// Desired distance of the ticks; 0 when the ticker chooses.
double AxisIncrement(const QCPAxis* Axis);
// Stores the increment (0 for none or a negative one) and renews the ticker.
void SetAxisIncrement(QCPAxis* Axis, double Increment);
// Ticker for the axis's scale type and increment: decades on a logarithmic
// axis, multiples of the increment on a linear one, else automatic.
void UpdateTicker(QCPAxis* Axis);

// Grid, scale type, increment, then the range (Min and Max swapped when given
// the wrong way round; on a logarithmic axis a Min of 0 or less becomes
// LogMinimum).
void SetAxisScale(QCPAxis* Axis, double Min, double Max, double Increment, bool Logarithmic, bool Grid,
                  double LogMinimum = LogAxisMinimum);

// The colour of a table value (red in the low byte, then green, then blue).
QColor ColorOfValue(int32_t Value);
// The pen of a line-style value: 0 solid, 1 dash, 2 dot, 3 dash-dot,
// 4 dash-dot-dot (anything else solid).
Qt::PenStyle PenStyleOfValue(int32_t Value);

} // namespace Chartkit
