/*
 * Numeric helpers for spectra: tolerance comparison and in-place removal, insertion sorts that
 * carry companion arrays, and an interval search that interpolation and curve integration build
 * on. Further groups cover medians and median-based smoothing, Gaussian-weighted integrals, linear
 * and cubic-spline interpolation, and re-binning. Random, RedistributeBin and the multinomial
 * split of RedistributeArray all draw from one shared generator, so SetRandomSeed makes their
 * results repeatable. RedistributeArray reports rejected input and dropped counts through
 * MessageDlgX when it exists.
 */
#include "foundation/numerics.h"

#include "foundation/globals.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <random>
#include <string>
#include <vector>

namespace Simmath {

// ---------------------------------------------------------------------------
// Comparison, removal and sorting
// ---------------------------------------------------------------------------

void Swap(double& a, double& b) { std::swap(a, b); }
void Swap(int& a, int& b) { std::swap(a, b); }

// The relative test fails when the mean is near zero, so small values are also equal when both and
// their difference are below eps; for a = 1e-9, b = -1e-9, eps = 1e-6 the mean is 0 but the
// absolute test passes.
bool FloatEqual(double a, double b, double eps)
{
    const double d = std::abs(a - b);
    if (d < std::abs((a + b) / 2.0) * eps)
        return true;
    return std::abs(a) < eps && std::abs(b) < eps && d < eps;
}

// The span keeps its length: later values move one place left and the freed last slot is set to 0;
// an out-of-range k changes nothing.
void RemoveValue(std::span<double> A, int k)
{
    const int n = static_cast<int>(A.size());
    if (k < 0 || k >= n)
        return;
    for (int i = k; i < n - 1; ++i)
        A[i] = A[i + 1];
    A[n - 1] = 0.0;
}

// N ends as the number of kept values, which sit at the front; for A = {1, 2, 1} and v = 1 the
// result is {2, 0, 0} with N = 1.
void RemoveValue(std::span<double> A, double v, double eps, int& N)
{
    N = static_cast<int>(A.size());
    int i = 0;
    while (i < N) {
        if (FloatEqual(A[i], v, eps)) {
            RemoveValue(A, i);
            --N;
        } else {
            ++i;
        }
    }
}

// Of two values within t times their mean of each other, the later one is removed; for A = {10,
// 10.05, 20} and t = 0.01, 0.05 <= 0.10025, so the result is {10, 20, 0} with N = 2.
void RemoveDuplicate(std::span<double> A, double t, int& N)
{
    N = static_cast<int>(A.size());
    if (N < 2)
        return;
    for (int i = 0; i < N; ++i) {
        int j = i + 1;
        while (j < N) {
            if (std::abs(A[i] - A[j]) <= t * (A[i] + A[j]) / 2.0) {
                RemoveValue(A, j);
                --N;
            } else {
                ++j;
            }
        }
    }
}

bool Sorted(std::span<const double> A)
{
    for (std::size_t i = 1; i < A.size(); ++i)
        if (A[i - 1] > A[i])
            return false;
    return true;
}

bool SortedI(std::span<const int> A)
{
    for (std::size_t i = 1; i < A.size(); ++i)
        if (A[i - 1] > A[i])
            return false;
    return true;
}

// An already ordered array is left alone after one linear pass.
void Sort(std::span<double> A)
{
    if (Sorted(A))
        return;
    detail::InsertionSortBy(A);
}

void SortI(std::span<int> A)
{
    if (SortedI(A))
        return;
    // The strict comparison stops at equal values, so equal entries keep their order.
    for (std::size_t i = 1; i < A.size(); ++i) {
        const int k = A[i];
        std::size_t j = i;
        while (j > 0 && A[j - 1] > k) {
            A[j] = A[j - 1];
            --j;
        }
        A[j] = k;
    }
}

void Sort2(std::span<double> Key, std::span<double> C)
{
    if (Sorted(Key))
        return;
    // C is cut to the length of Key, so it must hold at least that many values; only those move
    // with the keys.
    detail::InsertionSortBy(Key, C.first(Key.size()));
}

void Sort2I(std::span<double> Key, std::span<int> C)
{
    if (Sorted(Key))
        return;
    detail::InsertionSortBy(Key, C.first(Key.size()));
}

void Sort4(std::span<double> Key, std::span<double> C1, std::span<double> C2, std::span<double> C3)
{
    if (Sorted(Key))
        return;
    const std::size_t n = Key.size();
    detail::InsertionSortBy(Key, C1.first(n), C2.first(n), C3.first(n));
}

// ---------------------------------------------------------------------------
// Interval search
// ---------------------------------------------------------------------------

int Index(double x, std::span<const double> A)
{
    // Returns the position of the first entry above x in ascending A: 0 below A[0], n at or above
    // the last entry; for A = {0, 1, 2, 3}, x = 1.5 gives 2 and x = 3 gives 4.
    const int n = static_cast<int>(A.size());
    if (n == 0 || x < A[0])
        return 0;
    const int high = n - 1;
    if (x >= A[high])
        return n;
    if (n == 2)
        return 1;
    int lo = 0;
    int hi = high;
    // The loop keeps A[lo] <= x < A[hi] and ends with the two adjacent.
    while (hi != lo + 1) {
        const int mid = (lo + hi) / 2;
        if (x >= A[mid])
            lo = mid;
        else
            hi = mid;
    }
    return lo + 1;
}

// ---------------------------------------------------------------------------
// Medians and smoothing
// ---------------------------------------------------------------------------

namespace {

// Median of A[lo..hi] (already clamped) using buf as work space.
double RangeMedian(std::span<const double> A, int lo, int hi, std::vector<double>& buf)
{
    if (lo > hi)
        return 0.0;
    buf.assign(A.begin() + lo, A.begin() + hi + 1);
    std::sort(buf.begin(), buf.end());
    const int high = static_cast<int>(buf.size()) - 1;
    // For an odd count both indices hit the middle value; for four values high = 3 and the median
    // is the mean of buf[1] and buf[2].
    return 0.5 * (buf[high / 2] + buf[(high + 1) / 2]);
}

void RunningMedian(std::span<const double> A, std::span<double> B, int Width, std::vector<double>& buf)
{
    const int high = static_cast<int>(A.size()) - 1;
    // Width 3 takes one value on each side; width 4 takes two before and one after, so an even
    // window leans left; windows are cut at the array ends.
    const int left = Width / 2;
    const int right = Width / 2 - ((Width + 1) % 2);
    for (int i = 0; i <= high; ++i)
        B[i] = RangeMedian(A, std::max(i - left, 0), std::min(i + right, high), buf);
}

} // namespace

double Median(std::span<double> A)
{
    if (A.empty())
        return 0.0;
    // A is sorted in place.
    Sort(A);
    const std::size_t high = A.size() - 1;
    return 0.5 * (A[high / 2] + A[(high + 1) / 2]);
}

double Median(std::span<const double> A, int Lo, int Hi)
{
    std::vector<double> buf;
    // The bounds are clipped to the array; a range that is empty after clipping gives 0.
    return RangeMedian(A, std::max(Lo, 0), std::min(Hi, static_cast<int>(A.size()) - 1), buf);
}

void MedianArray(std::span<const double> A, std::span<double> B, int Width)
{
    if (A.size() != B.size())
        return;
    std::vector<double> buf;
    // When B is A, medians are taken from a copy, since writing B[i] would change inputs that
    // later windows still read.
    if (A.data() == B.data()) {
        const std::vector<double> copy(A.begin(), A.end());
        RunningMedian(copy, B, Width, buf);
    } else {
        RunningMedian(A, B, Width, buf);
    }
}

void SmoothN23HArray(std::span<const double> A, std::span<double> B, int N)
{
    if (A.empty() || A.size() != B.size())
        return;
    const int high = static_cast<int>(A.size()) - 1;
    std::vector<double> buf;
    std::vector<double> T(A.size());
    std::vector<double> W(A.size());

    RunningMedian(A, W, N, buf);                       // 1. width N
    // A width-2 window covers i - 1 and i, so shifting by one makes W[i] the median of positions i
    // and i + 1; the last position has no successor and takes the input value.
    RunningMedian(W, T, 2, buf);                       // 2. width 2, re-centred
    for (int i = 0; i < high; ++i)
        W[i] = T[i + 1];
    W[high] = A[high];
    RunningMedian(W, T, N + 1, buf);                   // 3. width N + 1
    RunningMedian(T, W, 3, buf);                       // 4. width 3, then Hanning
    // Hanning weights 1/4, 1/2, 1/4 over the neighbours; the two end values are copied as they
    // are.
    B[0] = W[0];
    B[high] = W[high];
    for (int i = 1; i < high; ++i)
        B[i] = 0.25 * W[i - 1] + 0.5 * W[i] + 0.25 * W[i + 1];
}

void SmoothN23HTArray(std::span<const double> A, std::span<double> B, int N)
{
    if (A.size() != B.size() || A.empty())
        return;
    std::vector<double> smooth(A.size());
    SmoothN23HArray(A, smooth, N);
    std::vector<double> residual(A.size());
    // The part the first pass removed is smoothed as well and added back.
    for (std::size_t i = 0; i < A.size(); ++i)
        residual[i] = A[i] - smooth[i];
    std::vector<double> s(A.size());
    SmoothN23HArray(residual, s, N);
    for (std::size_t i = 0; i < A.size(); ++i)
        B[i] = smooth[i] + s[i];
}

// ---------------------------------------------------------------------------
// Integration
// ---------------------------------------------------------------------------

double GaussInt10(double Mean, double Sigma, double a, double b)
{
    // A zero or negative Sigma is treated as all weight at Mean, counted only when Mean lies in
    // [a, b).
    if (Sigma <= 0.0)
        return (a <= Mean && Mean < b) ? 1.0 : 0.0;
    // Integrates Gauss from a to b with Mean and Sigma passed as its two parameters.
    return Integrate1D10Par2(a, b, Mean, Sigma, Gauss);
}

double GaussCos1Int10(double Mean, double Sigma, double a, double b)
{
    if (Sigma <= 0.0)
        return (a <= Mean && Mean < b) ? 1.0 / std::cos(Mean) : 0.0;
    return Integrate1D10Par2(a, b, Mean, Sigma, GaussCos1);
}

double GaussCos1Mean(double Mean, double Sigma)
{
    // Beyond this angle 1/cos grows without bound, so such means and a zero Sigma return the
    // secant of the mean itself.
    constexpr double Limit = 1.553343034275; // 89 degrees
    if (Sigma <= 0.0 || std::abs(Mean) > Limit)
        return 1.0 / std::cos(Mean);
    double lo = Mean - 2.0 * Sigma;
    double hi = Mean + 2.0 * Sigma;
    bool clamped = false;
    if (lo < -Limit) {
        lo = -Limit;
        clamped = true;
    }
    if (hi > Limit) {
        hi = Limit;
        clamped = true;
    }
    if (!clamped)
        return GaussCos1Int10(Mean, Sigma, lo, hi) * 1.047669; // 1/P(|t| < 2 sigma)
    // When a window end was clipped, dividing by the Gaussian weight inside the clipped window
    // gives the mean of 1/cos over what is left.
    return GaussCos1Int10(Mean, Sigma, lo, hi) / GaussInt10(Mean, Sigma, lo, hi);
}

namespace {

// Calls segment(x0, y0, x1, y1) for every piece of the curve inside [a, b]
// (the pieces of the first and last interval cut at a and b).  Returns false
// when there is nothing to integrate.
template <class Seg>
bool ForCurvePieces(double a, double b, std::span<const double> X, std::span<const double> Y, Seg&& segment)
{
    const int n = static_cast<int>(std::min(X.size(), Y.size()));
    if (n < 2)
        return false;
    const int high = n - 1;
    if (b <= X[0] || a >= X[high])
        return false;
    a = std::max(a, X[0]);
    b = std::min(b, X[high]);
    // (an empty range holds no piece; every abscissa equal makes one)
    if (!(a < b))
        return false;
    const auto Xs = X.first(n);
    // Index returns the first abscissa above a, so t is the interval holding a; since a < X[high],
    // t <= high - 1.
    const int t = Index(a, Xs) - 1;
    int u = Index(b, Xs) - 1;
    // For b equal to the last abscissa Index gives n, so u is pulled back to the last interval;
    // for X = {0, 1, 2}, a = 0.5, b = 2 the pieces are [0.5, 1] and [1, 2].
    if (u == high)
        u = high - 1;
    const double ya = Interpolate(X[t], Y[t], X[t + 1], Y[t + 1], a);
    const double yb = Interpolate(X[u], Y[u], X[u + 1], Y[u + 1], b);
    for (int k = t; k <= u; ++k) {
        const double x0 = (k == t) ? a : X[k];
        const double y0 = (k == t) ? ya : Y[k];
        const double x1 = (k == u) ? b : X[k + 1];
        const double y1 = (k == u) ? yb : Y[k + 1];
        segment(x0, y0, x1, y1);
    }
    return true;
}

} // namespace

double IntegrateXY(double a, double b, std::span<const double> X, std::span<const double> Y)
{
    double s = 0.0;
    // The trapezoid rule is exact on each linear piece.
    ForCurvePieces(a, b, X, Y, [&](double x0, double y0, double x1, double y1) { s += (y0 + y1) / 2.0 * (x1 - x0); });
    return s;
}

double IntegratexXY(double a, double b, std::span<const double> X, std::span<const double> Y)
{
    double s = 0.0;
    ForCurvePieces(a, b, X, Y, [&](double x0, double y0, double x1, double y1) {
        // The exact integral of x times a linearly varying y; with x0 = 0, x1 = 1 and y = 1 it
        // gives 1/6 * 3 = 0.5, the integral of x.
        s += (x1 - x0) * 0.16666666666666666 * (x0 * (2.0 * y0 + y1) + x1 * (y0 + 2.0 * y1));
    });
    return s;
}

// Integrates a x + b over the part of [x1, x2] inside [Lo, Hi]; for x1 = 0, x2 = 2, a = 1, b = 0,
// Lo = 1, Hi = 5 it gives 0.5 * (4 - 1) = 1.5.
double LinInt(double x1, double x2, double a, double b, double Lo, double Hi)
{
    const double low = std::max(std::min(x1, x2), Lo);
    const double high = std::min(std::max(x1, x2), Hi);
    return a / 2.0 * (high * high - low * low) + b * (high - low);
}

// ---------------------------------------------------------------------------
// Interpolation
// ---------------------------------------------------------------------------

double ArrayInterpolate(std::span<const double> X, std::span<const double> Y, double x)
{
    const std::size_t n = X.size();
    // Outside the tabulated range the result is 0, not an extrapolation.
    if (n == 0 || x < X[0] || x > X[n - 1])
        return 0.0;
    if (n == 1)
        return Y[0];
    int k = Index(x, X) - 1;
    // x equal to the last abscissa gives Index n, so k is pulled back to the last interval.
    if (k >= static_cast<int>(n) - 1)
        k = static_cast<int>(n) - 2;
    return Interpolate(X[k], Y[k], X[k + 1], Y[k + 1], x);
}

// Solves the tridiagonal system for the second derivatives of a cubic spline through (X, Y); a
// boundary slope above SplineNaturalSlope gives that end a zero second derivative. Y2 must hold at
// least as many values as X.
void SplinePreset(std::span<const double> X, std::span<const double> Y, double YP1, double YPN, std::span<double> Y2)
{
    const int n = static_cast<int>(X.size());
    std::fill(Y2.begin(), Y2.end(), 0.0);
    if (n < 2)
        return;
    const int high = n - 1;
    std::vector<double> u(n, 0.0);
    if (YP1 > SplineNaturalSlope) {
        Y2[0] = 0.0;
        u[0] = 0.0;
    } else {
        Y2[0] = -0.5;
        u[0] = 3.0 / (X[1] - X[0]) * ((Y[1] - Y[0]) / (X[1] - X[0]) - YP1);
    }
    // Forward elimination; Y2 holds the eliminated coefficients and u the right-hand sides until
    // the back substitution below replaces them with second derivatives.
    for (int i = 1; i < high; ++i) {
        const double sig = (X[i] - X[i - 1]) / (X[i + 1] - X[i - 1]);
        const double p = sig * Y2[i - 1] + 2.0;
        Y2[i] = (sig - 1.0) / p;
        u[i] = (6.0 * ((Y[i + 1] - Y[i]) / (X[i + 1] - X[i]) - (Y[i] - Y[i - 1]) / (X[i] - X[i - 1])) /
                    (X[i + 1] - X[i - 1]) -
                sig * u[i - 1]) /
               p;
    }
    double qn = 0.0;
    double un = 0.0;
    if (!(YPN > SplineNaturalSlope)) {
        qn = 0.5;
        un = 3.0 / (X[high] - X[high - 1]) * (YPN - (Y[high] - Y[high - 1]) / (X[high] - X[high - 1]));
    }
    Y2[high] = (un - qn * u[high - 1]) / (qn * Y2[high - 1] + 1.0);
    for (int k = high - 1; k >= 0; --k)
        Y2[k] = Y2[k] * Y2[k + 1] + u[k];
}

double SplineInterpolate(std::span<const double> X, std::span<const double> Y, std::span<const double> Y2, double x)
{
    const int n = static_cast<int>(X.size());
    if (n == 0)
        return 0.0;
    if (n == 1)
        return Y[0];
    int lo = 0;
    int hi = n - 1;
    // Bisection ends with X[lo] <= x < X[hi] inside the table; beyond either end it keeps the end
    // interval, so the cubic is extrapolated.
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (x < X[mid])
            hi = mid;
        else
            lo = mid;
    }
    const double h = X[hi] - X[lo];
    const double A = (X[hi] - x) / h;
    const double B = (x - X[lo]) / h;
    // A and B are the linear weights of the two ends, summing to 1; the second term adds the cubic
    // correction from the second derivatives.
    return A * Y[lo] + B * Y[hi] + ((A * A * A - A) * Y2[lo] + (B * B * B - B) * Y2[hi]) * h * h / 6.0;
}

void SplineInterpolate(std::span<const double> X, std::span<const double> Y, std::span<const double> Y2, double x,
                       double& y)
{
    y = SplineInterpolate(X, Y, Y2, x);
}

// ---------------------------------------------------------------------------
// Random numbers and re-binning
// ---------------------------------------------------------------------------

namespace {

std::mt19937_64& Generator()
{
    // Created on first use, seeded from the clock, and shared by every function in this file that
    // draws random numbers.
    static std::mt19937_64 gen(
        static_cast<std::uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    return gen;
}

} // namespace

// The top 53 bits scaled by 2^-53 give a uniform value in [0, 1) at full double precision.
double Random() { return static_cast<double>(Generator()() >> 11) * 0x1.0p-53; }

void SetRandomSeed(std::uint64_t Seed) { Generator().seed(Seed); }

void RandomizeFromClock()
{
    Generator().seed(static_cast<std::uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
}

void RedistributeBin(int NumCounts, std::span<int> Bins, std::span<const double> P)
{
    const std::size_t n = Bins.size();
    if (n == 0)
        return;
    std::fill(Bins.begin(), Bins.end(), 0);
    std::vector<double> C(n + 1, 0.0);
    // C[j] is the sum of the first j probabilities; missing entries of P count as 0.
    for (std::size_t j = 1; j <= n; ++j)
        C[j] = C[j - 1] + (j - 1 < P.size() ? P[j - 1] : 0.0);
    for (int c = 0; c < NumCounts; ++c) {
        const double x = Random();
        // first k >= 1 with x < C[k]; then C[k-1] <= x
        const auto it = std::upper_bound(C.begin() + 1, C.end(), x);
        if (it != C.end())
            ++Bins[static_cast<std::size_t>(it - C.begin()) - 1];
    }
}

// The bins of Width from 0 that reach the last energy; for a last energy of 10 and Width 3 that is
// 3 + 1 = 4 bins, with INT_MAX as the ceiling and 0 as the floor.
int RedistributeArrayLength(std::span<const double> X, double Width)
{
    if (X.empty() || !(Width > 0.0))
        return 0;
    const double q = X.back() / Width;
    if (!(q < static_cast<double>(INT_MAX)))
        return INT_MAX;
    return std::max(static_cast<int>(q) + 1, 0);
}

namespace {

// Spreads n counts over the bins of weights w[0..] (w >= 0, some w > 0) as
// one multinomial draw: every count lands in exactly one bin.
void Multinomial(long long n, const std::vector<double>& w, std::vector<long long>& out)
{
    out.assign(w.size(), 0);
    double remainingWeight = 0.0;
    for (double v : w)
        remainingWeight += v;
    // The last bin with positive weight takes whatever is left, so all n counts are placed.
    std::size_t last = w.size() - 1;
    while (last > 0 && w[last] <= 0.0)
        --last;
    for (std::size_t k = 0; k < last && n > 0; ++k) {
        if (w[k] <= 0.0)
            continue;
        // Drawing each bin from the counts still left, with its share of the weight still left,
        // gives one multinomial draw; for n = 10, w = {1, 1} bin 0 gets Binomial(10, 0.5) and bin
        // 1 the rest.
        const double p = std::clamp(w[k] / remainingWeight, 0.0, 1.0);
        std::binomial_distribution<long long> draw(n, p);
        const long long got = draw(Generator());
        out[k] = got;
        n -= got;
        remainingWeight -= w[k];
    }
    out[last] += n;
}

} // namespace

// Channel i spans X[i] to X[i + 1] and its counts are spread at random over the new bins of Width
// from energy 0 in proportion to overlap; the last channel is a single point. Invalid input shows
// an error and returns false; fewer than two energies return true with NewCounts untouched.
bool RedistributeArray(std::span<const double> X, std::span<const int> Counts, std::span<int> NewCounts, double Width)
{
    const std::size_t n = X.size();
    if (n < 2)
        return true;
    const int high = static_cast<int>(n) - 1;

    std::string problem;
    if (!(Width > 0.0) || !std::isfinite(Width))
        problem = "The bin width must be greater than 0.";
    else if (Counts.size() < n)
        problem = "There are fewer counts than energies.";
    else {
        for (std::size_t i = 0; i < n && problem.empty(); ++i) {
            // Equal neighbouring energies are allowed; they form zero-width channels.
            if (!std::isfinite(X[i]) || (i > 0 && X[i] < X[i - 1]))
                problem = "The energies must be in ascending order.";
        }
        // NewCounts must hold every bin up to the one holding the last energy.
        if (problem.empty() && static_cast<std::size_t>(RedistributeArrayLength(X, Width)) > NewCounts.size())
            problem = "Too many new channels for the spectrum.";
    }
    if (!problem.empty()) {
        if (MessageDlgX)
            MessageDlgX->ShowError("Unable to re-bin the spectrum", problem);
        return false;
    }

    std::fill(NewCounts.begin(), NewCounts.end(), 0);
    long long droppedBelowZero = 0;
    long long droppedNegative = 0;
    std::vector<double> w;
    std::vector<long long> got;

    for (int i = 0; i < high; ++i) {
        const long long c = Counts[i];
        if (c < 0) {
            droppedNegative += -c;
            continue;
        }
        if (c == 0)
            continue;
        const double x0 = X[i];
        const double x1 = X[i + 1];
        if (x1 < 0.0 || (x1 == 0.0 && x0 < 0.0)) {
            droppedBelowZero += c; // the whole channel lies below energy 0
            continue;
        }
        if (x0 == x1) { // zero width: all counts into the bin holding it
            NewCounts[static_cast<int>(x0 / Width)] += static_cast<int>(c);
            continue;
        }
        // Weights: [0] the part below energy 0, [1 + k - lo] bin k.
        const double start = std::max(x0, 0.0);
        const int lo = static_cast<int>(start / Width);
        const int hi = static_cast<int>(x1 / Width);
        w.assign(static_cast<std::size_t>(hi - lo) + 2, 0.0);
        // Weights are in units of bins; for X0 = -1, X1 = 5, Width 2 they are {0.5, 1, 1, 0.5},
        // summing to the channel width of 3 bins.
        w[0] = (x0 < 0.0) ? -x0 / Width : 0.0;
        if (hi == lo) {
            w[1] = (x1 - start) / Width;
        } else {
            w[1] = std::max(((lo + 1) * Width - start) / Width, 0.0);
            for (int k = lo + 1; k < hi; ++k)
                w[static_cast<std::size_t>(k - lo) + 1] = 1.0;
            // When x1 falls exactly on a bin edge this weight is 0.
            w.back() = std::max((x1 - hi * Width) / Width, 0.0);
        }
        double sum = 0.0;
        for (double v : w)
            sum += v;
        if (!(sum > 0.0)) {
            // With no weight anywhere the counts stay whole in bin lo.
            NewCounts[lo] += static_cast<int>(c);
            continue;
        }
        Multinomial(c, w, got);
        // Counts drawn into the below-zero slot are only counted, not placed.
        droppedBelowZero += got[0];
        for (int k = lo; k <= hi; ++k)
            NewCounts[k] += static_cast<int>(got[static_cast<std::size_t>(k - lo) + 1]);
    }

    // The last channel has no upper edge, so its counts go whole to the bin holding its energy.
    const long long last = Counts[high];
    if (last < 0)
        droppedNegative += -last;
    else if (X[high] < 0.0)
        droppedBelowZero += last;
    else
        NewCounts[static_cast<int>(X[high] / Width)] += static_cast<int>(last);

    // One warning sums both kinds of dropped counts, each on its own line.
    if (MessageDlgX && (droppedBelowZero > 0 || droppedNegative > 0)) {
        std::string text;
        if (droppedBelowZero > 0)
            text = std::to_string(droppedBelowZero) + " counts below energy 0 were dropped.";
        if (droppedNegative > 0) {
            if (!text.empty())
                text += "\n";
            text += std::to_string(droppedNegative) + " negative counts were dropped.";
        }
        MessageDlgX->ShowWarning("Re-binning", text);
    }
    return true;
}

} // namespace Simmath
