#pragma once
// Integration of the energy loss dE/dx = -S(E) and the propagation of a
// Gaussian energy variance, written for any stopping function S(E) (keV per
// 10^15 atoms/cm^2) and straggling function W(E) (keV^2 per 10^15 atoms/cm^2).
// TLayer runs them with its own stopping and straggling; paths in
// 10^15 atoms/cm^2, energies in keV.

#include <algorithm>
#include <cmath>

namespace Transport {

// Cash-Karp embedded Runge-Kutta pair of orders 4 and 5.
namespace CashKarp {
inline constexpr double b21 = 1.0 / 5.0;
inline constexpr double b31 = 3.0 / 40.0, b32 = 9.0 / 40.0;
inline constexpr double b41 = 3.0 / 10.0, b42 = -9.0 / 10.0, b43 = 6.0 / 5.0;
inline constexpr double b51 = -11.0 / 54.0, b52 = 5.0 / 2.0, b53 = -70.0 / 27.0, b54 = 35.0 / 27.0;
inline constexpr double b61 = 1631.0 / 55296.0, b62 = 175.0 / 512.0, b63 = 575.0 / 13824.0, b64 = 44275.0 / 110592.0,
                        b65 = 253.0 / 4096.0;
inline constexpr double c1 = 37.0 / 378.0, c3 = 250.0 / 621.0, c4 = 125.0 / 594.0, c6 = 512.0 / 1771.0;
inline constexpr double dc1 = c1 - 2825.0 / 27648.0, dc3 = c3 - 18575.0 / 48384.0, dc4 = c4 - 13525.0 / 55296.0,
                        dc5 = -277.0 / 14336.0, dc6 = c6 - 0.25;
} // namespace CashKarp

// Smallest error bound of the adaptive integration (keV): a requested accuracy
// of 0 (or one below the rounding noise of the energy) is raised to this.
inline double ErrorFloor(double E) { return std::max(1e-9, 1e-13 * std::abs(E)); }

// A stopping function that remembers the energies asked for last
// (TLayerStopping) gives its plain evaluation as Evaluate: the inner stages of a
// step land on energies no one asks for again, and passing them by its memory
// keeps the start energy of the step there.
template <class S>
double InnerStage(const S& s, double E)
{
    if constexpr (requires { s.Evaluate(E); })
        return s.Evaluate(E);
    else
        return s(E);
}

// One Cash-Karp step as RKSingle below, with the stopping at E0, S0, given.
template <class S>
double RKSingleFrom(const S& s, double E0, double S0, double dx, double& Err)
{
    using namespace CashKarp;
    const double k1 = dx * S0;
    const double k2 = dx * InnerStage(s, E0 - b21 * k1);
    const double k3 = dx * InnerStage(s, E0 - (b31 * k1 + b32 * k2));
    const double k4 = dx * InnerStage(s, E0 - (b41 * k1 + b42 * k2 + b43 * k3));
    const double k5 = dx * InnerStage(s, E0 - (b51 * k1 + b52 * k2 + b53 * k3 + b54 * k4));
    const double k6 = dx * InnerStage(s, E0 - (b61 * k1 + b62 * k2 + b63 * k3 + b64 * k4 + b65 * k5));
    Err = -(dc1 * k1 + dc3 * k3 + dc4 * k4 + dc5 * k5 + dc6 * k6);
    return -(c1 * k1 + c3 * k3 + c4 * k4 + c6 * k6);
}

// One Cash-Karp step over the path dx from E0. Returns the fifth-order energy
// change (negative for a positive stopping) and sets Err to the difference
// between the fifth- and fourth-order solutions.
template <class S>
double RKSingle(const S& s, double E0, double dx, double& Err)
{
    return RKSingleFrom(s, E0, s(E0), dx, Err);
}

// Energy change over the path dx with adaptive steps starting at dx0; the
// squared errors of the accepted steps are added to ErrTotal2. Steps grow by at
// most 5 and shrink by at most 10 per try.
template <class S>
double RKAuto(const S& s, double E0, double dx, double dx0, double ErrMax, double& ErrTotal2)
{
    if (!(dx > 0))
        return 0;
    const double errMax = std::max(std::abs(ErrMax), ErrorFloor(E0));
    const double hMin = dx * 1e-12;
    double h = std::min(dx, dx0);
    if (!(h > 0))
        h = dx;
    double done = 0, E = E0;
    while (done < dx) {
        double Err = 0;
        // A step that would take more than a quarter of the energy at the
        // start's stopping lands its inner stages near or below 0, where the
        // error estimate says nothing: such trials are shortened beforehand.
        const double S0 = s(E);
        if (S0 > 0 && E > 0 && h * S0 > 0.25 * E)
            h = std::max(0.25 * E / S0, hMin);
        const double dE = RKSingleFrom(s, E, S0, h, Err);
        const double aErr = std::abs(Err);
        // An error that is not a number (a stopping that is not one) cannot be
        // reduced by smaller steps: the step is taken and the result shows it.
        if (aErr <= errMax || h <= hMin || std::isnan(aErr)) {
            ErrTotal2 += Err * Err;
            E += dE;
            done += h;
            // The growth is capped at 5, which 0.9 * r^0.2 passes from
            // r = (5/0.9)^5 = 5292.5 on: above that the power is not needed.
            // A ratio that is not a number takes the power (and ends the walk).
            const double r = errMax / aErr;
            double next = aErr > 0 && !(r >= 5300) ? h * 0.9 * std::pow(r, 0.2) : 5 * h;
            next = std::min(next, 5 * h);
            h = std::min(next, dx - done);
            if (h <= 0)
                break;
            // A particle that came to rest has nothing left to lose.
            if (E <= 0)
                break;
        } else {
            // The shrinking is capped at 10, which 0.9 * r^0.25 passes below
            // r = (0.1/0.9)^4 = 1.52e-4. A ratio that is not a number (no
            // error bound) gives a step that is not one, which ends the walk.
            const double r = errMax / aErr;
            h = r <= 1.5e-4 ? 0.1 * h : std::max(h * 0.9 * std::pow(r, 0.25), 0.1 * h);
        }
    }
    return E - E0;
}

// Energy change over the path dx, integrated in intervals of the energy
// w/S(E0) (w = E with automatic steps, else the fixed step dEFixed while E is
// above it). Returns -E0 when the particle falls below EMin, 0 when S(E0) = 0.
template <class S>
double EnergyLoss(const S& s, double E0, double dx, double dEFixed, bool AutoStepWidth, double EMin, double AccuracyRK,
                  double& ErrTotal2)
{
    const double S0 = s(E0);
    if (S0 == 0)
        return 0;
    if (std::isnan(S0))
        return S0; // for the caller to report; no step can be chosen
    // Intervals never shrink below a thousandth of the start energy's path (or
    // the fixed step, when smaller), so a particle slowing towards 0 with a
    // cut-off of 0 still ends; the adaptive steps inside each interval keep the
    // accuracy whatever the interval.
    double wMin = 1e-3 * std::abs(E0);
    if (!AutoStepWidth && dEFixed > 0)
        wMin = std::min(wMin, dEFixed);
    double E = E0, done = 0;
    do {
        double w = AutoStepWidth ? E : (E > dEFixed ? dEFixed : E);
        w = std::max(w, wMin);
        const double h = std::min(w / S0, dx - done);
        if (!(h > 0))
            break;
        const double dE = RKAuto(s, E, h, h, AccuracyRK, ErrTotal2);
        E += dE;
        done += h;
        // Where the stopping vanishes (a table below its first energy) nothing
        // changes any more: the rest of the path keeps this energy.
        if (dE == 0)
            break;
    } while (!(E < EMin || E <= 0 || done >= dx));
    if (E < EMin || E <= 0)
        return -E0;
    return E - E0;
}

// Gaussian variance carried from E0 down to E1 (ratio of stopping powers
// squared) plus the straggling of the path in between. Err is the error
// estimate of the added straggling, negative when the variance shrinks.
// Where the stopping is not above 1e-6 the incoming variance stays as it is.
template <class S, class W>
double GaussianSingle(const S& s, const W& w, double E0, double Stragg0, double E1, double& Err)
{
    Err = 0;
    const double S0 = s(E0), S1 = s(E1);
    if (S0 <= 1e-6 || S1 <= 1e-6)
        return Stragg0;
    const double q = S1 / S0;
    const double r = q * q;
    const double dx = (E0 - E1) / ((S0 + S1) / 2);
    const double dV = w((E0 + E1) / 2) * dx;
    Err = std::max(std::abs(1 - r), 0.03) * dV;
    if (r > 1)
        Err = -Err;
    return Stragg0 * r + dV;
}

} // namespace Transport
