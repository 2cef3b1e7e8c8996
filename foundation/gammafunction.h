#pragma once
// ln Gamma and the incomplete gamma function Q(a, x) = 1 - P(a, x), used for
// the probability of a fit's chi-square.  Series and continued fraction stop
// after 100 terms or at a relative accuracy of 3e-7; a series that has not
// converged by then returns its last value.

#include <stdexcept>

namespace Gamma {

// Raised by gammq for a <= 0, x < 0 or a NaN argument.
class EInvalidArgument : public std::domain_error {
public:
    using std::domain_error::domain_error;
};

// ln Gamma(x) for x > 0 (Lanczos-type series; about 2e-10 absolute for
// x >= 0.1).
double gammln(double x);

// Series for P(a, x): GamSer = P(a, x) (0 for x <= 0), GLn = ln Gamma(a).
void gser(double a, double x, double& GamSer, double& GLn);

// Continued fraction for Q(a, x) (for x >= a + 1): GamCF = Q(a, x),
// GLn = ln Gamma(a).
void gcf(double a, double x, double& GamCF, double& GLn);

// Q(a, x) = 1 - P(a, x), the probability that chi-square with 2a degrees of
// freedom exceeds 2x.  Throws EInvalidArgument for x < 0 or a <= 0.
double gammq(double a, double x);

} // namespace Gamma
