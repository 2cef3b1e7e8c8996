#pragma once
// Round numbers for axes (1, 2 or 5 times a power of ten) and the energy
// scale drawn along the chart's top edge.

#include <vector>

namespace Axisutils {

// x = m * 10^e with 0.1 < |m| <= 1; m = e = 0 for x = 0.
void Frexp10(double x, double& m, int& e);
// The round number just below / above x (0 -> 0 / 0.1); negative x mirror.
double SmallerWholeNumber(double x);
double LargerWholeNumber(double x);
// The closer of the two, the smaller on a tie.
double NearestWholeNumber(double x);

} // namespace Axisutils

// One tick of the energy scale: channel position and energy (keV).
struct TEnergyTick {
    double Channel;
    double Energy;
};

// Channel of energy E for the calibration E = (c*x + a)*x + b: the linear
// estimate, or with c != 0 the root of the quadratic closer to it; no real
// root or a negative channel give 0.
double EnergyToChannel(double E, double a, double b, double c);
// Channel of energy E inside the channel range xmin..xmax: of the roots the
// one inside the range (nearer the linear estimate when both are, the one not
// below 0 without a linear term); rounding is clamped into the range.
double EnergyToChannel(double E, double a, double b, double c, double xmin, double xmax);

// Ticks of the energy scale over the channel range xmin..xmax, from the
// highest round energy downwards, in steps of a round tenth of the energies
// at the two ends (in either order); none when both ends have one energy.
std::vector<TEnergyTick> EnergyTicks(double xmin, double xmax, double a, double b, double c);
