/*
 * Keeps titled x/y curves with break marks and works on them in place: appending with optional
 * slack, trimming, deleting and merging points, differentiating segment by segment and
 * interpolating. While AddXYFast appends, a column's arrays may run longer than NumPoints. The
 * reading and computing methods look only at the first NumPoints entries, so callers that append
 * point by point must call Trim before relying on the array sizes. TDataColumnArray owns its
 * columns through unique_ptr and copies them deeply with TDataColumn::SetEqual.
 */
#include "companions/common/datacolumn.h"

#include "foundation/numerics.h"

#include <algorithm>
#include <cmath>

namespace {
// Three characters long, which DataTypeOfTitle relies on when it skips p + 3.
constexpr const char* kTitleSeparator = " : ";
}

std::string ReactionOfTitle(const std::string& Title)
{
    const size_t p = Title.find(kTitleSeparator);
    return p == std::string::npos ? std::string() : Title.substr(0, p);
}

std::string DataTypeOfTitle(const std::string& Title)
{
    const size_t p = Title.find(kTitleSeparator);
    // Example: "A : B" has the separator at 1, so the data type starts at 4 and reads "B"; a title
    // too short for the start index gives "".
    const size_t start = p == std::string::npos ? 2 : p + 3;
    return start >= Title.size() ? std::string() : Title.substr(start);
}

// ---------------------------------------------------------------------------
// TDataColumn

TDataColumn::TDataColumn() { Reset(); }

TDataColumn::~TDataColumn() = default;

void TDataColumn::Reset()
{
    Title.clear();
    x.clear();
    y.clear();
    Break.clear();
    NumPoints = 0;
}

void TDataColumn::SetEqual(const TDataColumn& Source)
{
    // Without this guard Reset would empty the source before it is copied.
    if (&Source == this)
        return;
    Reset();
    Title = Source.Title;
    // Only the first NumPoints entries are copied, so slack in the source does not carry over, and
    // AddXYBreakArray trims the copy.
    const size_t n = size_t(Source.NumPoints);
    AddXYBreakArray(std::span(Source.x).first(n), std::span(Source.y).first(n),
                    std::vector<bool>(Source.Break.begin(), Source.Break.begin() + std::ptrdiff_t(n)));
}

void TDataColumn::Grow(size_t NewLength)
{
    x.resize(NewLength, 0.0);
    y.resize(NewLength, 0.0);
    Break.resize(NewLength, false);
}

void TDataColumn::AddXY(double x0, double y0, bool IsBreak)
{
    // Grows from the array length, not from NumPoints, and writes at NumPoints, which lies within
    // the grown arrays.
    Grow(x.size() + 1);
    x[size_t(NumPoints)] = x0;
    y[size_t(NumPoints)] = y0;
    Break[size_t(NumPoints)] = IsBreak;
    ++NumPoints;
}

void TDataColumn::AddXYFast(double x0, double y0, bool IsBreak)
{
    // Amortised growth: a full array gains 100 entries at once, and the slack stays until Trim.
    if (x.size() < size_t(NumPoints) + 1)
        Grow(x.size() + 100);
    x[size_t(NumPoints)] = x0;
    y[size_t(NumPoints)] = y0;
    Break[size_t(NumPoints)] = IsBreak;
    ++NumPoints;
}

void TDataColumn::AddXYArray(std::span<const double> x0, std::span<const double> y0)
{
    // Surplus entries of the longer span are ignored.
    const size_t n = std::min(x0.size(), y0.size());
    for (size_t i = 0; i < n; ++i)
        AddXYFast(x0[i], y0[i], false);
    Trim();
}

void TDataColumn::AddXYBreakArray(std::span<const double> x0, std::span<const double> y0,
                                  const std::vector<bool>& Break0)
{
    const size_t n = std::min({x0.size(), y0.size(), Break0.size()});
    for (size_t i = 0; i < n; ++i)
        AddXYFast(x0[i], y0[i], Break0[i]);
    Trim();
}

// Grow also shrinks, cutting off the slack behind NumPoints.
void TDataColumn::Trim() { Grow(size_t(NumPoints)); }

void TDataColumn::DeleteXY(int i)
{
    // The bound is the array length, so a slack entry past NumPoints can be erased without
    // changing the count.
    if (i < 0 || size_t(i) >= x.size())
        return;
    x.erase(x.begin() + i);
    y.erase(y.begin() + i);
    Break.erase(Break.begin() + i);
    if (i < NumPoints)
        --NumPoints;
}

void TDataColumn::DeleteIdenticalX()
{
    if (NumPoints < 2)
        return;
    // NumPoints shrinks as points are deleted, so both loop bounds are re-read on every pass.
    for (int i = 0; i < NumPoints; ++i) {
        int k = i + 1;
        while (k < NumPoints) {
            if (x[size_t(k)] == x[size_t(i)]) {
                // Repeated folds weight later points more: y values 1, 3 and 5 at one x give (1 +
                // 3) / 2 = 2, then (2 + 5) / 2 = 3.5.
                y[size_t(i)] = (y[size_t(i)] + y[size_t(k)]) / 2;
                // k stays put, because the next point has moved into slot k.
                DeleteXY(k);
            } else {
                ++k;
            }
        }
    }
}

bool TDataColumn::HasBreak() const
{
    for (int i = 0; i < NumPoints; ++i)
        if (Break[size_t(i)])
            return true;
    return false;
}

namespace {

// One-sided and central difference quotients over the points of a column.
struct TDifferences {
    const std::vector<double>& x;
    const std::vector<double>& y;

    double Quotient(size_t a, size_t b) const // (y[b] - y[a]) / (x[b] - x[a])
    {
        const double h = x[b] - x[a];
        // Coincident x gives 0 instead of a division by zero.
        return h == 0 ? 0.0 : (y[b] - y[a]) / h;
    }
    double Forward2(size_t i) const { return Quotient(i, i + 1); }
    double Backward2(size_t i) const { return Quotient(i - 1, i); }
    double Forward3(size_t i) const
    {
        // Three-point one-sided formula for uneven steps; with equal steps h it reduces to (-3
        // y[i] + 4 y[i+1] - y[i+2]) / (2 h).
        const double h1 = x[i + 1] - x[i], h2 = x[i + 2] - x[i + 1], c = h1 + h2;
        if (c == 0)
            return 0.0;
        // A single zero step falls back to the two-point quotient over the other step; when both
        // steps are zero the result is 0.
        if (h1 == 0)
            return Quotient(i + 1, i + 2);
        if (h2 == 0)
            return Quotient(i, i + 1);
        return -(2 * h1 + h2) / (h1 * c) * y[i] + c / (h1 * h2) * y[i + 1] - h1 / (c * h2) * y[i + 2];
    }
    double Backward3(size_t i) const
    {
        // Mirror of Forward3; with equal steps h it is (y[i-2] - 4 y[i-1] + 3 y[i]) / (2 h).
        const double h1 = x[i - 1] - x[i - 2], h2 = x[i] - x[i - 1], c = h1 + h2;
        if (c == 0)
            return 0.0;
        if (h1 == 0)
            return Quotient(i - 1, i);
        if (h2 == 0)
            return Quotient(i - 2, i - 1);
        return h2 / (h1 * c) * y[i - 2] - c / (h1 * h2) * y[i - 1] + (h1 + 2 * h2) / (h2 * c) * y[i];
    }
};

} // namespace

void TDataColumn::Differentiate()
{
    const size_t n = size_t(NumPoints);
    if (n == 0)
        return;
    if (n == 1) {
        y[0] = 0;
        return;
    }
    const size_t last = n - 1;
    // q reads y while d collects the results, so y must stay unchanged until the final copy;
    // writing in place would feed derivatives into later quotients.
    const TDifferences q{x, y};
    std::vector<double> d(n, 0.0);

    // Forward3 reads three points, so the two-point quotient is used when n is 2 or when point 1
    // ends the first segment.
    d[0] = (n == 2 || Break[1]) ? q.Forward2(0) : q.Forward3(0);
    for (size_t i = 1; i < last; ++i) {
        // Break[i] set means a segment ends at i, and Break[i - 1] set means one starts at i; a
        // point with both is alone and gets slope 0.
        const bool ends = Break[i], starts = Break[i - 1];
        if (ends && starts)
            d[i] = 0;
        else if (starts)
            d[i] = (i + 1 == last || Break[i + 1]) ? q.Forward2(i) : q.Forward3(i);
        else if (ends)
            d[i] = (i == 1 || Break[i - 1]) ? q.Backward2(i) : q.Backward3(i);
        else
            d[i] = q.Quotient(i - 1, i + 1);
    }
    d[last] = (n == 2 || Break[last - 1]) ? q.Backward2(last) : q.Backward3(last);

    // Only the first n entries of y are replaced; slack beyond NumPoints is left as it was.
    std::copy(d.begin(), d.end(), y.begin());
}

void TDataColumn::Abs()
{
    for (int i = 0; i < NumPoints; ++i)
        y[size_t(i)] = std::fabs(y[size_t(i)]);
}

double TDataColumn::Interpolate(double xs) const
{
    const size_t n = size_t(NumPoints);
    if (n == 0)
        return 0.0;
    const size_t last = n - 1;
    // Outside [x[0], x[last]] the result is 0, not an extrapolation.
    if (xs < x[0] || xs > x[last])
        return 0.0;
    const std::span<const double> X(x.data(), n), Y(y.data(), n);
    double result = Simmath::ArrayInterpolate(X, Y, xs);
    if (xs != x[0] && xs != x[last]) {
        // The point at or below xs.
        const size_t p = size_t(Simmath::Index(xs, X) - 1);
        // A break at p means no line runs from p to p + 1, so an xs strictly between them lies in
        // a gap.
        if (Break[p])
            result = xs == x[p] ? y[p] : 0.0; // in the gap after a segment
        if (p > 1 && x[p - 1] == xs && x[p] == xs)
            result = (y[p - 1] + y[p]) / 2;
    }
    return result;
}

// Only the first NumPoints entries count, so slack zeros cannot become an extreme.
double TDataColumn::MinX() const { return NumPoints == 0 ? 0.0 : *std::min_element(x.begin(), x.begin() + NumPoints); }

double TDataColumn::MaxX() const { return NumPoints == 0 ? 0.0 : *std::max_element(x.begin(), x.begin() + NumPoints); }

double TDataColumn::MinY() const { return NumPoints == 0 ? 0.0 : *std::min_element(y.begin(), y.begin() + NumPoints); }

double TDataColumn::MaxY() const { return NumPoints == 0 ? 0.0 : *std::max_element(y.begin(), y.begin() + NumPoints); }

// ---------------------------------------------------------------------------
// TDataColumnArray

TDataColumnArray::TDataColumnArray() = default;

TDataColumnArray::~TDataColumnArray() { Reset(); }

void TDataColumnArray::Reset() { Column.clear(); }

void TDataColumnArray::SetEqual(const TDataColumnArray& Source)
{
    // Without this guard Reset would free the source's own columns first.
    if (&Source == this)
        return;
    Reset();
    for (const auto& c : Source.Column) {
        auto copy = std::make_unique<TDataColumn>();
        copy->SetEqual(*c);
        Column.push_back(std::move(copy));
    }
}

int TDataColumnArray::CreateColumn()
{
    Column.push_back(std::make_unique<TDataColumn>());
    return NumberOfColums() - 1;
}

void TDataColumnArray::DeleteColumn(int i)
{
    if (!ValidIndex(i))
        return;
    Column.erase(Column.begin() + i);
}

std::string TDataColumnArray::GetTitle(int i) const { return ValidIndex(i) ? Column[size_t(i)]->Title : std::string(); }

void TDataColumnArray::SetTitle(int i, const std::string& Value)
{
    if (ValidIndex(i))
        Column[size_t(i)]->Title = Value;
}

int TDataColumnArray::Index(const std::string& T) const
{
    for (int i = 0; i < NumberOfColums(); ++i)
        if (Column[size_t(i)]->Title == T)
            return i;
    return -1;
}

void TDataColumnArray::TrimAll()
{
    for (auto& c : Column)
        c->Trim();
}
