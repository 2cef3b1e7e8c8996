#pragma once
// Results over two scan variables (Holvanta): a titled matrix z[i][j] over
// the grid x[i] × y[j] (TDataMatrix), a list of such matrices
// (TDataMatrixArray) and the matrices of one scan with its fixed energy,
// angle and depth (TSimMatrixData).
//
// Titles have the form reaction + " : " + data type, as the titles of curves
// (companions/common/datacolumn.h).

#include <memory>
#include <span>
#include <string>
#include <vector>

class TDataMatrix {
public:
    TDataMatrix();
    virtual ~TDataMatrix();

    // Clears the title; x gets nx entries, y ny entries (old entries kept,
    // new ones 0) and z nx × ny entries, all set to Value.
    void SetSize(int nx, int ny, double Value);
    // Empty title, no entries.
    void Reset();
    // Copy into the existing x / y; entries beyond the shorter of the two
    // arrays are left alone.
    void SetX(std::span<const double> x0);
    void SetY(std::span<const double> y0);
    // Stores z0 at the first grid point (i outer, j inner, ascending) whose
    // x and y equal x0 and y0 to a relative 1e-6; nothing when none does.
    void SetZ(double x0, double y0, double z0);
    // Copies the values of z0 into z (as far as both reach).
    void SetZMatrix(const std::vector<std::vector<double>>& z0);
    // Deep copy.
    void SetEqual(const TDataMatrix& Source);

    int nx() const { return int(x.size()); }
    int ny() const { return int(y.size()); }
    // Extreme z; for an empty matrix MinZ is the largest double and MaxZ its
    // negative.
    double MinZ() const;
    double MaxZ() const;

    std::string Title;
    std::vector<double> x;
    std::vector<double> y;
    // z[i][j] belongs to x[i], y[j].
    std::vector<std::vector<double>> z;
};

class TDataMatrixArray {
public:
    TDataMatrixArray();
    virtual ~TDataMatrixArray();
    TDataMatrixArray(const TDataMatrixArray&) = delete;
    TDataMatrixArray& operator=(const TDataMatrixArray&) = delete;

    // Frees every matrix.
    void Reset();
    int NumberOfMatrices() const { return int(Matrix.size()); }
    bool ValidIndex(int i) const { return i >= 0 && i < NumberOfMatrices(); }

    // Appends a matrix sized and filled by SetSize; returns its index.
    int CreateMatrix(int nx, int ny, double Value);
    // Removes matrix i, the later ones moving down; out of range does nothing.
    void DeleteMatrix(int i);
    // Removes every matrix without x values, without y values, or whose
    // largest value is not above Value.
    void DeleteMatrixSmaller(double Value);
    // Title of matrix i; out of range reads "" and writes nothing.
    std::string GetTitle(int i) const;
    void SetTitle(int i, const std::string& Value);
    // Index of the first matrix titled exactly T, -1 when none.
    int Index(const std::string& T) const;

    // Owned matrices, indices from 0.
    std::vector<std::unique_ptr<TDataMatrix>> Matrix;
};

class TSimMatrixData : public TDataMatrixArray {
public:
    TSimMatrixData();
    ~TSimMatrixData() override;

    // Reaction and data type of matrix i's title ("" out of range).
    std::string Get_Reaction(int i) const;
    std::string Get_DataType(int i) const;
    // Appends a copy.
    void AddMatrix(const TDataMatrix& Matrix0);
    // Deletes every matrix of that reaction.
    void DeleteReaction(const std::string& Reaction0);
    // Appends copies of the source's matrices of that reaction, in order.
    void AddReaction(const std::string& Reaction0, const TSimMatrixData& Source);
    // Matrix i holds a final depth resolution (its title holds
    // FinalDepthResolutionText).
    bool MatrixIsFinalResolution(int i) const;

    // Incident energy (keV), incident angle (deg) and depth (1e15 at/cm^2)
    // of the scan; -1 when not fixed.
    double Energy = -1;
    double Angle = -1;
    double Depth = -1;
};
