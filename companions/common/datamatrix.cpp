/*
 * Stores z values over an x × y grid as titled matrices, collects them in an owning list, and
 * selects a scan's matrices by the reaction part of their titles. SetSize fixes the shape, with z
 * built as nx rows of ny values. SetX, SetY and SetZMatrix never resize; they write only as far as
 * both sides reach. Lists own their matrices through unique_ptr, so AddMatrix copies a matrix in
 * through SetEqual.
 */
#include "companions/common/datamatrix.h"

#include "companions/common/datacolumn.h"
#include "companions/common/simdata.h"
#include "foundation/numerics.h"

#include <algorithm>
#include <limits>

// ---------------------------------------------------------------------------
// TDataMatrix

TDataMatrix::TDataMatrix() = default;
TDataMatrix::~TDataMatrix() = default;

void TDataMatrix::SetSize(int nx, int ny, double Value)
{
    // Negative sizes become 0.
    nx = std::max(nx, 0);
    ny = std::max(ny, 0);
    Title.clear();
    x.resize(size_t(nx), 0.0);
    y.resize(size_t(ny), 0.0);
    // z is rebuilt whole, so every old value becomes Value even where x and y keep their entries.
    z.assign(size_t(nx), std::vector<double>(size_t(ny), Value));
}

void TDataMatrix::Reset()
{
    Title.clear();
    x.clear();
    y.clear();
    z.clear();
}

void TDataMatrix::SetX(std::span<const double> x0)
{
    // Never resizes x: a shorter x0 leaves the tail, and a longer one is cut.
    std::copy_n(x0.begin(), std::min(x0.size(), x.size()), x.begin());
}

void TDataMatrix::SetY(std::span<const double> y0)
{
    std::copy_n(y0.begin(), std::min(y0.size(), y.size()), y.begin());
}

void TDataMatrix::SetZ(double x0, double y0, double z0)
{
    for (size_t i = 0; i < x.size(); ++i) {
        // Compares with tolerance 1e-6; when this x matches but no y does, the search goes on with
        // later x entries.
        if (!Simmath::FloatEqual(x0, x[i], 1e-6))
            continue;
        for (size_t j = 0; j < y.size(); ++j)
            if (Simmath::FloatEqual(y0, y[j], 1e-6)) {
                z[i][j] = z0;
                return;
            }
    }
}

void TDataMatrix::SetZMatrix(const std::vector<std::vector<double>>& z0)
{
    // Ragged rows are copied as far as each pair of rows reaches.
    for (size_t i = 0; i < std::min(z.size(), z0.size()); ++i)
        std::copy_n(z0[i].begin(), std::min(z0[i].size(), z[i].size()), z[i].begin());
}

void TDataMatrix::SetEqual(const TDataMatrix& Source)
{
    if (&Source == this)
        return;
    Reset();
    // SetSize clears the title, so Title is assigned after it; x and y are then replaced whole.
    SetSize(Source.nx(), Source.ny(), 0);
    Title = Source.Title;
    x = Source.x;
    y = Source.y;
    SetZMatrix(Source.z);
}

double TDataMatrix::MinZ() const
{
    // Starts at the largest double, which stays the result when z holds no values.
    double m = std::numeric_limits<double>::max();
    for (const auto& row : z)
        for (double v : row)
            m = std::min(m, v);
    return m;
}

double TDataMatrix::MaxZ() const
{
    double m = -std::numeric_limits<double>::max();
    for (const auto& row : z)
        for (double v : row)
            m = std::max(m, v);
    return m;
}

// ---------------------------------------------------------------------------
// TDataMatrixArray

TDataMatrixArray::TDataMatrixArray() = default;

TDataMatrixArray::~TDataMatrixArray() { Reset(); }

void TDataMatrixArray::Reset() { Matrix.clear(); }

int TDataMatrixArray::CreateMatrix(int nx, int ny, double Value)
{
    auto m = std::make_unique<TDataMatrix>();
    m->SetSize(nx, ny, Value);
    Matrix.push_back(std::move(m));
    return NumberOfMatrices() - 1;
}

void TDataMatrixArray::DeleteMatrix(int i)
{
    if (ValidIndex(i))
        Matrix.erase(Matrix.begin() + i);
}

void TDataMatrixArray::DeleteMatrixSmaller(double Value)
{
    // Loops run backwards, so a deletion never shifts an unchecked matrix into an index already
    // passed.
    for (int i = NumberOfMatrices() - 1; i >= 0; --i)
        if (Matrix[size_t(i)]->x.empty())
            DeleteMatrix(i);
    for (int i = NumberOfMatrices() - 1; i >= 0; --i)
        if (Matrix[size_t(i)]->y.empty())
            DeleteMatrix(i);
    // The test is strictly greater, so a matrix whose largest value equals Value is removed as
    // well.
    for (int i = NumberOfMatrices() - 1; i >= 0; --i)
        if (!(Matrix[size_t(i)]->MaxZ() > Value))
            DeleteMatrix(i);
}

std::string TDataMatrixArray::GetTitle(int i) const { return ValidIndex(i) ? Matrix[size_t(i)]->Title : std::string(); }

void TDataMatrixArray::SetTitle(int i, const std::string& Value)
{
    if (ValidIndex(i))
        Matrix[size_t(i)]->Title = Value;
}

int TDataMatrixArray::Index(const std::string& T) const
{
    for (int i = 0; i < NumberOfMatrices(); ++i)
        if (Matrix[size_t(i)]->Title == T)
            return i;
    return -1;
}

// ---------------------------------------------------------------------------
// TSimMatrixData

TSimMatrixData::TSimMatrixData() = default;
TSimMatrixData::~TSimMatrixData() = default;

std::string TSimMatrixData::Get_Reaction(int i) const
{
    return ValidIndex(i) ? ReactionOfTitle(GetTitle(i)) : std::string();
}

std::string TSimMatrixData::Get_DataType(int i) const
{
    return ValidIndex(i) ? DataTypeOfTitle(GetTitle(i)) : std::string();
}

void TSimMatrixData::AddMatrix(const TDataMatrix& Matrix0)
{
    auto m = std::make_unique<TDataMatrix>();
    // The copy is finished before push_back, so a source held in this same list is read before the
    // list grows.
    m->SetEqual(Matrix0);
    Matrix.push_back(std::move(m));
}

void TSimMatrixData::DeleteReaction(const std::string& Reaction0)
{
    // Backwards, so a deletion does not skip the next matrix.
    for (int i = NumberOfMatrices() - 1; i >= 0; --i)
        if (Get_Reaction(i) == Reaction0)
            DeleteMatrix(i);
}

void TSimMatrixData::AddReaction(const std::string& Reaction0, const TSimMatrixData& Source)
{
    // Counted first: the source may be this list, which grows.
    const int n = Source.NumberOfMatrices();
    for (int i = 0; i < n; ++i)
        if (Source.Get_Reaction(i) == Reaction0)
            AddMatrix(*Source.Matrix[size_t(i)]);
}

bool TSimMatrixData::MatrixIsFinalResolution(int i) const
{
    // Reads the title through GetTitle, so an index out of range searches an empty title.
    return GetTitle(i).find(FinalDepthResolutionText) != std::string::npos;
}
