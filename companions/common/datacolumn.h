#pragma once
// Titled curves of the companion programs: a column of x/y points with break
// marks (TDataColumn) and a list of such columns (TDataColumnArray).
//
// Titles have the form reaction + " : " + data type, for example
// "Projectile data : Energy-loss of projectiles, mean energy [keV]";
// ReactionOfTitle and DataTypeOfTitle split them.
//
// Break[i] set means the curve is interrupted after point i: no line joins
// point i to point i + 1. x, y and Break always have the same length, at
// least NumPoints (more while points are being appended with AddXYFast) and
// exactly NumPoints after Trim. Points keep their insertion order.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// The text before the first " : " (empty when there is none).
std::string ReactionOfTitle(const std::string& Title);
// The text from three characters after the first " : " to the end. A title
// without " : " gives the title less its first two characters.
std::string DataTypeOfTitle(const std::string& Title);

class TDataColumn {
public:
    TDataColumn();
    virtual ~TDataColumn();

    // Empty title, no points.
    void Reset();
    // Deep copy (title, points and breaks).
    void SetEqual(const TDataColumn& Source);

    // Appends one point, growing the arrays by exactly one entry.
    void AddXY(double x0, double y0, bool IsBreak = false);
    // Appends one point; full arrays first grow by 100 entries (call Trim
    // when done).
    void AddXYFast(double x0, double y0, bool IsBreak = false);
    // Appends the pairs without breaks, then trims.
    void AddXYArray(std::span<const double> x0, std::span<const double> y0);
    // Appends the triples, then trims.
    void AddXYBreakArray(std::span<const double> x0, std::span<const double> y0, const std::vector<bool>& Break0);
    // Cuts the arrays to NumPoints.
    void Trim();

    // Removes point i; an index outside the arrays does nothing.
    void DeleteXY(int i);
    // Folds later points with exactly the same x as point i into it: y[i]
    // becomes the running pairwise mean (y[i] + y[k]) / 2.
    void DeleteIdenticalX();
    // True when any point carries a break.
    bool HasBreak() const;

    // Replaces y by dy/dx, segment by segment (segments end at breaks):
    // central quotients inside, three-point one-sided formulas at segment
    // ends, two-point quotients where a segment is too short.
    void Differentiate();
    // Replaces every y by its absolute value.
    void Abs();
    // Value of the curve at xs (x ascending): 0 outside the curve and inside
    // a gap after a break; the mean of a doubled point.
    double Interpolate(double xs) const;

    // Extremes over the points; 0 for an empty column.
    double MinX() const;
    double MaxX() const;
    double MinY() const;
    double MaxY() const;

    std::string Title;
    std::vector<double> x;
    std::vector<double> y;
    std::vector<bool> Break;
    int32_t NumPoints = 0;

private:
    void Grow(size_t NewLength);
};

class TDataColumnArray {
public:
    TDataColumnArray();
    virtual ~TDataColumnArray();
    TDataColumnArray(const TDataColumnArray&) = delete;
    TDataColumnArray& operator=(const TDataColumnArray&) = delete;

    // Frees every column.
    void Reset();
    // Deep copy of every column, in order.
    void SetEqual(const TDataColumnArray& Source);

    int NumberOfColums() const { return int(Column.size()); }
    // Appends an empty column and returns its index.
    int CreateColumn();
    // Frees column i and closes the gap; out of range does nothing.
    void DeleteColumn(int i);
    // Title of column i; out of range reads "" and writes nothing.
    std::string GetTitle(int i) const;
    void SetTitle(int i, const std::string& Value);
    // Index of the first column titled exactly T (case-sensitive), -1 when
    // none.
    int Index(const std::string& T) const;
    // Trim on every column.
    void TrimAll();

    bool ValidIndex(int i) const { return i >= 0 && i < NumberOfColums(); }

    // Owned columns, indices from 0.
    std::vector<std::unique_ptr<TDataColumn>> Column;
};
