#pragma once
// Special functions the tests compare with, from their own series.

#include <cmath>

namespace testsupport {

// The exponential integral E1(x) = -gamma - ln x - sum (-x)^n / (n n!),
// accurate for x up to a few.
inline double ExponentialIntegralE1(double x)
{
    double sum = -0.57721566490153286 - std::log(x), term = 1;
    for (int n = 1; n < 60; ++n) {
        term *= -x / n;
        sum -= term / n;
    }
    return sum;
}

// The probability of [lo, hi] under a Gamma distribution of the given mean
// and variance (shape mean^2 / var, scale var / mean): its density
// integrated by Simpson's rule over n intervals (n even), for widths that
// span many intervals.
inline double GammaProbabilityBetween(double mean, double var, double lo, double hi, int n = 20000)
{
    const double shape = mean * mean / var, scale = var / mean;
    auto density = [&](double x) {
        if (!(x > 0))
            return 0.0;
        return std::exp((shape - 1) * std::log(x / scale) - x / scale - std::lgamma(shape)) / scale;
    };
    lo = std::fmax(lo, 0.0);
    const double h = (hi - lo) / n;
    double sum = density(lo) + density(hi);
    for (int i = 1; i < n; ++i)
        sum += density(lo + i * h) * (i % 2 ? 4 : 2);
    return sum * h / 3;
}

} // namespace testsupport
