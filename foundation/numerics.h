#pragma once
// Numeric toolbox: sorting with companion arrays, interval search in ascending
// tables, running medians and the spectrum smoother, the normal density,
// Gauss-Legendre and adaptive integration, integrals of tabulated curves,
// linear and cubic-spline interpolation, and random re-binning of counts.
//
// Arrays are passed as spans: element 0 is the first, High = size() - 1 is the
// highest index.  A table numbered from 1 is passed as a sub-span
// (std::span(v).subspan(1, n)); the results are then relative to that span.
// Routines that sort or change an array work on the caller's storage.
// Companion arrays must be at least as long as their key array.

#include <cmath>
#include <cstdint>
#include <span>
#include <tuple>
#include <vector>

namespace Simmath {

// ---------------------------------------------------------------------------
// Comparison, removal and sorting
// ---------------------------------------------------------------------------

void Swap(double& a, double& b);
void Swap(int& a, int& b);

// True when |a - b| < |(a + b)/2|*eps, or when |a|, |b| and |a - b| are all
// below eps.
bool FloatEqual(double a, double b, double eps);

// For 0 <= k <= High: shifts A[k+1..High] down by one and sets A[High] to 0;
// any other k does nothing.
void RemoveValue(std::span<double> A, int k);
// N starts at the length; every entry that FloatEqual(entry, v, eps) finds
// equal is removed (index form above), N counting the entries left.
void RemoveValue(std::span<double> A, double v, double eps, int& N);
// N starts at the length; for each entry in turn every later entry j with
// |A[i] - A[j]| <= t*(A[i] + A[j])/2 is removed.  N = entries left.
void RemoveDuplicate(std::span<double> A, double t, int& N);

// True when every entry is <= its successor (0 or 1 entries are sorted).
bool Sorted(std::span<const double> A);
bool SortedI(std::span<const int> A);

// Ascending, stable straight insertion; returns at once for sorted input.
void Sort(std::span<double> A);
void SortI(std::span<int> A);
// Sort by Key, moving the companion entries along.
void Sort2(std::span<double> Key, std::span<double> C);
void Sort2I(std::span<double> Key, std::span<int> C);
void Sort4(std::span<double> Key, std::span<double> C1, std::span<double> C2, std::span<double> C3);

namespace detail {
template <class... Cs>
void InsertionSortBy(std::span<double> key, Cs... comp)
{
    const std::size_t n = key.size();
    for (std::size_t i = 1; i < n; ++i) {
        if (!(key[i] < key[i - 1]))
            continue;
        const double k = key[i];
        auto saved = std::make_tuple(comp[i]...);
        std::size_t j = i;
        while (j > 0 && key[j - 1] > k) {
            key[j] = key[j - 1];
            ((comp[j] = comp[j - 1]), ...);
            --j;
        }
        key[j] = k;
        std::apply([&](auto... v) { ((comp[j] = v), ...); }, saved);
    }
}
} // namespace detail

// Sort by Key, moving a companion array of object pointers along.
template <class T>
void Sort2P(std::span<double> Key, std::span<T*> Items)
{
    if (Sorted(Key))
        return;
    detail::InsertionSortBy(Key, Items.first(Key.size()));
}
template <class T>
void Sort2P(std::span<double> Key, std::vector<T*>& Items)
{
    Sort2P(Key, std::span<T*>(Items));
}

// ---------------------------------------------------------------------------
// Interval search
// ---------------------------------------------------------------------------

// The interval of an ascending array holding x: 0 when x < A[0] (or A is
// empty), High + 1 when x >= A[High], otherwise k (1 <= k <= High) with
// A[k-1] <= x < A[k].
int Index(double x, std::span<const double> A);

// The program-wide cache of Index1: the 0-based index of the last interval
// found, -1 at start.  Shared by every array; a hit is always tested against
// the array at hand, so the cache changes speed only.
inline int Index1Cache = -1;

// As Index, but first tries the cached interval (successive look-ups at
// nearby abscissas).
inline int Index1(double x, std::span<const double> A)
{
    const int c = Index1Cache;
    if (c >= 0 && static_cast<std::size_t>(c) + 1 < A.size() && A[c] <= x && x < A[c + 1])
        return c + 1;
    const int k = Index(x, A);
    Index1Cache = k - 1;
    return k;
}

// ---------------------------------------------------------------------------
// Medians and smoothing
// ---------------------------------------------------------------------------

// The median of A, sorting A in place; 0 for an empty array.
double Median(std::span<double> A);
// The median of A[Lo..Hi] (Lo raised to 0, Hi lowered to High); A unchanged.
// 0 when the range is empty.
double Median(std::span<const double> A, int Lo, int Hi);
// Running median of A into B (nothing unless both have the same length).
// The window of entry i is i - Width/2 .. i + Width/2 - ((Width + 1) mod 2):
// an odd width is centred, an even one reaches one entry further left.
void MedianArray(std::span<const double> A, std::span<double> B, int Width);
// The spectrum smoother "(N-1)2N3H" of A into B (running medians of widths
// N, 2, N + 1 and 3, then Hanning).  Nothing for an empty A or different
// lengths.
void SmoothN23HArray(std::span<const double> A, std::span<double> B, int N);
// Its twiced form: B = smooth(A) + smooth(A - smooth(A)).
void SmoothN23HTArray(std::span<const double> A, std::span<double> B, int N);

// ---------------------------------------------------------------------------
// Normal density and integration
// ---------------------------------------------------------------------------

// Normal density with mean Mean and standard deviation Sigma.
inline double Gauss(double x, double Mean, double Sigma)
{
    const double t = (x - Mean) / Sigma;
    return (1.0 / Sigma) * 0.3989422804014 * std::exp(-0.5 * t * t);
}

// Normal density divided by cos x; the largest double when |cos x| <= 1e-300.
inline double GaussCos1(double x, double Mean, double Sigma)
{
    const double c = std::cos(x);
    if (std::abs(c) > 1e-300)
        return Gauss(x, Mean, Sigma) / c;
    return 1.7976931348623157e308;
}

// Integrand with two parameters, f(x, p1, p2).
using TFunc2 = double (*)(double x, double p1, double p2);

// 10-point Gauss-Legendre nodes (positive half) and weights.
inline constexpr double GLx[5] = {0.1488743389, 0.4333953941, 0.6794095682, 0.8650633666, 0.9739065285};
inline constexpr double GLw[5] = {0.2955242247, 0.2692667193, 0.2190863625, 0.1494513491, 0.0666713443};

// 10-point Gauss-Legendre integral of f(x, p1, p2) over [a, b].
template <class F>
double Integrate1D10Par2(double a, double b, double p1, double p2, F&& f)
{
    const double m = 0.5 * (a + b);
    const double r = 0.5 * (b - a);
    double s = 0.0;
    for (int i = 0; i < 5; ++i) {
        const double d = r * GLx[i];
        s += GLw[i] * (f(m + d, p1, p2) + f(m - d, p1, p2));
    }
    return r * s;
}

// Limits of the adaptive integration: no interval is halved more often than
// MaxIntegrationDepth times and no more than MaxIntegrationIntervals halvings
// are done in one call.  The result at a limit is the best estimate so far.
inline constexpr int MaxIntegrationDepth = 48;
inline constexpr long MaxIntegrationIntervals = 200000;

namespace detail {
template <class F>
double AdaptiveStep(double a, double b, double p1, double p2, double eps, F& f, double S, int depth, long& budget)
{
    const double m = 0.5 * (a + b);
    const double L = Integrate1D10Par2(a, m, p1, p2, f);
    const double R = Integrate1D10Par2(m, b, p1, p2, f);
    const double S2 = L + R;
    if (!std::isfinite(S2))
        return S2; // a NaN or infinite integrand cannot be refined
    if (std::abs(S - S2) <= std::abs(eps * S2) || depth >= MaxIntegrationDepth || budget <= 0 || !(a < m && m < b))
        return S2;
    --budget;
    return AdaptiveStep(a, m, p1, p2, eps, f, L, depth + 1, budget) +
           AdaptiveStep(m, b, p1, p2, eps, f, R, depth + 1, budget);
}
} // namespace detail

// Adaptive integral of f(x, p1, p2) over [a, b] to relative accuracy Eps:
// the 10-point rule over [a, b] is compared with the sum over both halves;
// when they differ by more than |Eps*sum| each half is integrated the same
// way.  a = b gives 0.  The recursion is bounded (see above) and a
// non-finite partial result ends it, so a NaN integrand returns NaN.
template <class F>
double Integrate1DPar2(double a, double b, double p1, double p2, double Eps, F&& f)
{
    if (a == b)
        return 0.0;
    const double S = Integrate1D10Par2(a, b, p1, p2, f);
    long budget = MaxIntegrationIntervals;
    return detail::AdaptiveStep(a, b, p1, p2, Eps, f, S, 0, budget);
}

// 10-point integrals of Gauss and GaussCos1 (centre Mean, width Sigma) over
// [a, b].  Sigma <= 0: 1 (resp. 1/cos Mean) when a <= Mean < b, else 0.
double GaussInt10(double Mean, double Sigma, double a, double b);
double GaussCos1Int10(double Mean, double Sigma, double a, double b);

// Mean of 1/cos over a normal distribution of angles (radians) with mean
// Mean and standard deviation Sigma: the path-length factor of a spread of
// tilted directions.  1/cos Mean for Sigma <= 0 or |Mean| beyond 89 degrees.
double GaussCos1Mean(double Mean, double Sigma);

// Integrals of y and of x*y over [a, b] for a curve given by points (X
// ascending, Y as long as X, linear between points).  0 for a single point
// or when [a, b] lies beyond the table; [a, b] is cut to the table.
double IntegrateXY(double a, double b, std::span<const double> X, std::span<const double> Y);
double IntegratexXY(double a, double b, std::span<const double> X, std::span<const double> Y);

// Integral of a*x + b over the part of [x1, x2] inside [Lo, Hi] (the overlap
// is not tested).
double LinInt(double x1, double x2, double a, double b, double Lo, double Hi);

// ---------------------------------------------------------------------------
// Interpolation
// ---------------------------------------------------------------------------

// The straight line through (x1, y1) and (x2, y2) at x; the mean of y1 and y2
// when x1 = x2.
inline double Interpolate(double x1, double y1, double x2, double y2, double x)
{
    if (x1 == x2)
        return 0.5 * (y1 + y2);
    return y1 + (y2 - y1) * (x - x1) / (x2 - x1);
}

// Linear interpolation in the table (X ascending): 0 when x < X[0] or
// x > X[High]; the last interval is used at x = X[High].
double ArrayInterpolate(std::span<const double> X, std::span<const double> Y, double x);

// As ArrayInterpolate, through the cached interval search Index1.
inline double ArrayInterpolate1(std::span<const double> X, std::span<const double> Y, double x)
{
    const std::size_t n = X.size();
    if (n == 0 || x < X[0] || x > X[n - 1])
        return 0.0;
    if (n == 1)
        return Y[0];
    int k = Index1(x, X) - 1;
    if (k >= static_cast<int>(n) - 1)
        k = static_cast<int>(n) - 2;
    return Interpolate(X[k], Y[k], X[k + 1], Y[k + 1], x);
}

// Slopes at or above this value ask for a natural spline end (zero second
// derivative); callers pass 1e50.
inline constexpr double SplineNaturalSlope = 9.9e29;

// Second derivatives Y2 (as long as X) of the cubic spline through (X, Y)
// with start slope YP1 and end slope YPN.  Any number of points; fewer than
// two give Y2 = 0.  The abscissas must be distinct.
void SplinePreset(std::span<const double> X, std::span<const double> Y, double YP1, double YPN, std::span<double> Y2);
// The spline's value at x (the end intervals' cubics extrapolate).
void SplineInterpolate(std::span<const double> X, std::span<const double> Y, std::span<const double> Y2, double x,
                       double& y);
double SplineInterpolate(std::span<const double> X, std::span<const double> Y, std::span<const double> Y2, double x);

// ---------------------------------------------------------------------------
// Random numbers and re-binning
// ---------------------------------------------------------------------------

// The program-wide random generator: uniform doubles in [0, 1).  It is seeded
// from the clock on first use; tests and reproducible runs seed it.
double Random();
void SetRandomSeed(std::uint64_t Seed);
void RandomizeFromClock();

// Spreads NumCounts counts over Bins at random, count k landing in bin j with
// probability P[j] (cumulative sums of P).  Bins is cleared first; counts
// beyond the last cumulative sum (P summing to less than 1) are dropped.
void RedistributeBin(int NumCounts, std::span<int> Bins, std::span<const double> P);

// The number of new bins of width Width for the lower edges X:
// Trunc(X[High]/Width) + 1; 0 for an empty X or Width <= 0.
int RedistributeArrayLength(std::span<const double> X, double Width);

// Re-binning of a spectrum given by channel edges.  X holds the ascending
// lower edges of the old channels (channel i spans X[i] .. X[i+1], the last
// one has no upper edge), Counts their counts; the new bins have width Width
// and start at 0 (bin k covers [k*Width, (k+1)*Width)).  NewCounts is
// cleared and receives every count: the counts of channel i are spread at
// random over the new bins it overlaps, weighted by the overlap; a channel of
// zero width gives all its counts to the bin holding it; the counts of the
// last channel go whole to bin Trunc(X[High]/Width).
//
// Refused (false, NewCounts untouched, message) when Width <= 0, X is not
// ascending, Counts is shorter than X or NewCounts shorter than
// RedistributeArrayLength.  Negative counts and the part of a channel that
// lies below energy 0 cannot be placed: they are dropped and reported, and
// the result is still true.  Fewer than two edges do nothing (true).
bool RedistributeArray(std::span<const double> X, std::span<const int> Counts, std::span<int> NewCounts, double Width);

} // namespace Simmath
