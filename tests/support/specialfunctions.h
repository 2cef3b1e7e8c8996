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

} // namespace testsupport
