#include "desktop/chart/axisutils.h"

#include "physics/setup.h"

#include <algorithm>
#include <cmath>

namespace Axisutils {

void Frexp10(double x, double& m, int& e)
{
    if (x == 0) {
        m = 0;
        e = 0;
        return;
    }
    e = int(std::ceil(std::log10(std::fabs(x))));
    m = x / std::pow(10.0, e);
    // Guard the boundaries against rounding of the logarithm.
    if (std::fabs(m) > 1) {
        ++e;
        m /= 10;
    } else if (std::fabs(m) <= 0.1) {
        --e;
        m *= 10;
    }
}

static void Bracket(double x, double& lo, double& hi)
{
    double m;
    int e;
    Frexp10(x, m, e);
    if (m == 0) {
        lo = 0;
        hi = 0.1;
        return;
    }
    const double P = std::pow(10.0, e);
    if (m < 0.2) {
        lo = 0.1 * P;
        hi = 0.2 * P;
    } else if (m < 0.5) {
        lo = 0.2 * P;
        hi = 0.5 * P;
    } else {
        lo = 0.5 * P;
        hi = P;
    }
}

double SmallerWholeNumber(double x)
{
    double lo, hi;
    if (x < 0) {
        Bracket(-x, lo, hi);
        return -hi;
    }
    Bracket(x, lo, hi);
    return lo;
}

double LargerWholeNumber(double x)
{
    double lo, hi;
    if (x < 0) {
        Bracket(-x, lo, hi);
        return -lo;
    }
    Bracket(x, lo, hi);
    return hi;
}

double NearestWholeNumber(double x)
{
    const double s = SmallerWholeNumber(x), l = LargerWholeNumber(x);
    return std::fabs(x - s) <= std::fabs(l - x) ? s : l;
}

} // namespace Axisutils

double EnergyToChannel(double E, double a, double b, double c)
{
    const double linear = a != 0 ? (E - b) * (1 / a) : 0;
    double x = linear;
    if (c != 0) {
        double x1, x2;
        if (!CalibrationRoots(E, a, b, c, x1, x2))
            return 0;
        x = std::fabs(x2 - linear) < std::fabs(x1 - linear) ? x2 : x1;
    }
    if (!std::isfinite(x) || x < 0)
        return 0;
    return x;
}

double EnergyToChannel(double E, double a, double b, double c, double xmin, double xmax)
{
    // The candidate channels of energy E.
    double roots[2];
    int n = 0;
    if (c != 0) {
        if (!CalibrationRoots(E, a, b, c, roots[0], roots[1]))
            return EnergyToChannel(E, a, b, c);
        n = 2;
    } else if (a != 0) {
        roots[n++] = (E - b) / a;
    } else {
        return 0;
    }
    // Inside the range (or nearest to it); of two inside, the one nearer
    // the linear estimate, or without a linear term the one not below 0.
    auto outside = [&](double x) { return x < xmin ? xmin - x : x > xmax ? x - xmax : 0.0; };
    auto rank = [&](double x) {
        if (a != 0)
            return std::fabs(x - (E - b) / a);
        return x >= 0 ? 0.0 : 1.0;
    };
    double best = roots[0];
    for (int i = 1; i < n; ++i) {
        const double x = roots[i];
        const double dx = outside(x), db = outside(best);
        if (dx < db || (dx == db && rank(x) < rank(best)))
            best = x;
    }
    if (!std::isfinite(best))
        return 0;
    return std::clamp(best, xmin, xmax);
}

std::vector<TEnergyTick> EnergyTicks(double xmin, double xmax, double a, double b, double c)
{
    std::vector<TEnergyTick> ticks;
    auto energy = [&](double x) { return (c * x + a) * x + b; };
    // A calibration may fall over the range: the ticks run over the energies
    // of the two ends in either order.
    const double E1 = std::min(energy(xmin), energy(xmax)), E2 = std::max(energy(xmin), energy(xmax));
    if (!std::isfinite(E1) || !std::isfinite(E2) || !(E2 > E1))
        return ticks;
    double step = Axisutils::NearestWholeNumber((E2 - E1) / 10);
    if (step <= 0)
        step = 1;
    const double lowest = Axisutils::SmallerWholeNumber(E1);
    double o = Axisutils::LargerWholeNumber(E2);
    // Down the round numbers to the highest one shown without counting
    // through the ones above the range.
    if (o > E2)
        o -= std::floor((o - E2) / step) * step;
    // A round tenth of the range gives about ten ticks; the bound keeps odd
    // ranges from running long.
    for (int guard = 0; guard < 1000; ++guard) {
        if (o >= E1 && o <= E2)
            ticks.push_back({EnergyToChannel(o, a, b, c, xmin, xmax), o});
        if (!(o > lowest) || o < E1)
            break;
        o -= step;
    }
    return ticks;
}
