/*
 * Computes ln Gamma and the upper incomplete gamma function Q(a, x). gammq checks its arguments
 * and picks one of two methods: gser sums a power series for P(a, x) when x < a + 1, and gcf
 * evaluates a continued fraction for Q(a, x) otherwise. Both get ln Gamma(a) from gammln and scale
 * their sum by exp(-x + a ln x - ln Gamma(a)), and both loops share the term limit and accuracy
 * constants.
 */
#include "foundation/gammafunction.h"

#include <cmath>

namespace Gamma {

namespace {
constexpr int MaxIterations = 100;
constexpr double Accuracy = 3e-7;
} // namespace

double gammln(double x)
{
    static constexpr double c[6] = {76.18009173, -86.50532033, 24.01409822, -1.231739516, 0.00120858003, -5.36382e-6};
    // The series is written in y = x - 1, so the returned value is ln Gamma(y + 1), that is ln
    // Gamma(x).
    const double y = x - 1.0;
    const double t = y + 5.5;
    double sum = 1.0;
    for (int j = 0; j < 6; ++j)
        sum += c[j] / (y + (j + 1));
    return (y + 0.5) * std::log(t) - t + std::log(2.50662827465 * sum);
}

void gser(double a, double x, double& GamSer, double& GLn)
{
    GLn = gammln(a);
    if (x <= 0.0) {
        GamSer = 0.0;
        return;
    }
    double sum = 1.0 / a;
    double del = sum;
    for (int n = 1; n <= MaxIterations; ++n) {
        // Each term is the previous one times x / (a + n), so term n is x^n / (a (a+1) ... (a+n));
        // the loop stops once a term is below Accuracy relative to the sum.
        del = del * x / (a + n);
        sum += del;
        if (std::abs(del) < std::abs(sum) * Accuracy)
            break;
    }
    GamSer = sum * std::exp(-x + a * std::log(x) - GLn);
}

void gcf(double a, double x, double& GamCF, double& GLn)
{
    GLn = gammln(a);
    double a0 = 1.0, a1 = x, b0 = 0.0, b1 = 1.0, fac = 1.0, gold = 0.0, g = 0.0;
    for (int n = 1; n <= MaxIterations; ++n) {
        const double an = n;
        const double ana = an - a;
        a0 = (a1 + a0 * ana) * fac;
        b0 = (b1 + b0 * ana) * fac;
        const double anf = an * fac;
        a1 = x * a0 + anf * a1;
        b1 = x * b0 + anf * b1;
        // The numerator and denominator are divided by a1 each step to keep them from overflowing;
        // a step with a1 == 0 skips that and the convergence test.
        if (a1 != 0.0) {
            fac = 1.0 / a1;
            g = b1 * fac;
            if (std::abs((g - gold) / g) < Accuracy)
                break;
            gold = g;
        }
    }
    GamCF = std::exp(-x + a * std::log(x) - GLn) * g;
}

double gammq(double a, double x)
{
    if (!(x >= 0.0) || !(a > 0.0))
        throw EInvalidArgument("Invalid arguments in gammq: a must be above 0 and x not below 0.");
    double value, gln;
    // For a = 2 and x = 2.5, x < 3, so the series gives P and Q = 1 - P; for x = 4 the continued
    // fraction gives Q directly.
    if (x < a + 1.0) {
        gser(a, x, value, gln);
        return 1.0 - value;
    }
    gcf(a, x, value, gln);
    return value;
}

} // namespace Gamma
