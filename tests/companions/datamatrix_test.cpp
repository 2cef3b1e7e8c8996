/*
 * Tests of TDataMatrix, a grid of z values over an x and a y axis, of TDataMatrixArray, which owns
 * matrices by index and title, and of TSimMatrixData, which adds Energy, Angle and Depth and picks
 * matrices by the reaction part of their titles. Grid gives each case a fresh 3×2 matrix with x
 * 10, 20, 30, y 1000, 2000 and all z 0, so a write in one case cannot show up in another.
 */
#include "companions/common/datamatrix.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TDataMatrix Grid()
{
    TDataMatrix m;
    m.SetSize(3, 2, 0);
    m.SetX(std::vector<double>{10, 20, 30});
    m.SetY(std::vector<double>{1000, 2000});
    return m;
}

TEST(DataMatrix, SetZHitsTheGridPointWithinOnePartPerMillion)
{
    const struct {
        double x, y;
        int i, j; // -1: no grid point
    } cases[] = {
        {30, 2000, 2, 1},       {30.0000001, 2000, 2, 1}, {10, 1000.0005, 0, 0}, // within 1e-6
        {30.001, 2000, -1, -1}, {25, 1000, -1, -1},       {20, 1500, -1, -1},    // off the grid
    };
    for (const auto& c : cases) {
        TDataMatrix m = Grid();
        // SetZ matches x and y against the axes within one part per million of the value.
        // 30.0000001 and 1000.0005 hit, since 0.0005 is 5e-7 of 1000, while 30.001 misses. A miss
        // on either axis writes nothing at all.
        m.SetZ(c.x, c.y, 7);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 2; ++j)
                EXPECT_EQ(m.z[i][j], i == c.i && j == c.j ? 7 : 0) << c.x << " " << c.y << " at " << i << "," << j;
    }
}

TEST(DataMatrix, SizeCopyAndExtremes)
{
    TDataMatrix m = Grid();
    m.Title = "RBS : Final depth resolution [1E15 at./cm2]";
    m.z = {{1, -4}, {2, 3}, {9, 0}};
    // MinZ and MaxZ scan every z entry across all rows.
    EXPECT_EQ(m.MinZ(), -4);
    EXPECT_EQ(m.MaxZ(), 9);

    TDataMatrix copy;
    copy.SetEqual(m);
    EXPECT_EQ(copy.Title, m.Title);
    EXPECT_EQ(copy.x, m.x);
    EXPECT_EQ(copy.y, m.y);
    EXPECT_EQ(copy.z, m.z);

    // Resizing keeps old axis values, zeroes new ones, clears the title and fills z.
    copy.SetSize(4, 1, 5);
    EXPECT_EQ(copy.Title, "");
    EXPECT_EQ(copy.x, (std::vector<double>{10, 20, 30, 0}));
    EXPECT_EQ(copy.y, (std::vector<double>{1000}));
    EXPECT_EQ(copy.z, (std::vector<std::vector<double>>(4, {5})));

    TDataMatrix empty;
    // An empty matrix returns the scan's start values, so MinZ > MaxZ tells that there was nothing
    // to scan.
    EXPECT_EQ(empty.MinZ(), std::numeric_limits<double>::max());
    EXPECT_EQ(empty.MaxZ(), -std::numeric_limits<double>::max());
}

TEST(DataMatrixArray, DeletingKeepsTheOrderAndDropsMatricesWithoutValuesAboveTheLimit)
{
    TDataMatrixArray a;
    const struct {
        const char* title;
        int nx, ny;
        double value;
        bool kept;
    } cases[] = {
        {"positive", 2, 2, 3, true}, {"all zero", 2, 2, 0, false}, {"negative", 3, 1, -2, false},
        {"no x", 0, 2, 5, false},    {"no y", 2, 0, 5, false},     {"tiny", 1, 1, 1e-9, true},
    };
    for (const auto& c : cases)
        a.SetTitle(a.CreateMatrix(c.nx, c.ny, c.value), c.title);
    // Only matrices with some z above the limit survive: all-zero and negative matrices go, and so
    // do those without x or without y, which hold no values. The 1e-9 matrix stays, and the
    // survivors keep their order.
    a.DeleteMatrixSmaller(0);
    std::vector<std::string> left;
    for (int i = 0; i < a.NumberOfMatrices(); ++i)
        left.push_back(a.GetTitle(i));
    EXPECT_EQ(left, (std::vector<std::string>{"positive", "tiny"}));

    for (const char* t : {"c", "d"})
        a.SetTitle(a.CreateMatrix(1, 1, 1), t);
    // After "c" and "d" are added the order is positive, tiny, c, d, so this removes "tiny"; 7 and
    // -1 are ignored.
    a.DeleteMatrix(1);
    a.DeleteMatrix(7); // out of range
    a.DeleteMatrix(-1);
    ASSERT_EQ(a.NumberOfMatrices(), 3);
    EXPECT_EQ(a.GetTitle(0), "positive");
    EXPECT_EQ(a.GetTitle(1), "c");
    EXPECT_EQ(a.GetTitle(2), "d");
    EXPECT_EQ(a.Index("d"), 2);
    // Index compares titles case-sensitively.
    EXPECT_EQ(a.Index("D"), -1);
    EXPECT_EQ(a.GetTitle(3), "");
}

TEST(SimMatrixData, ReactionsAreAddedAndDeletedByTheTitle)
{
    TSimMatrixData source;
    EXPECT_EQ(source.Energy, -1);
    EXPECT_EQ(source.Angle, -1);
    EXPECT_EQ(source.Depth, -1);
    const char* titles[] = {
        "RBS Si : Final depth resolution [1E15 at./cm2]",
        "RBS Au : Final depth resolution [1E15 at./cm2]",
        "RBS Si : Energy straggling [keV FWHM]",
        "Projectile data : Energy-loss of projectiles, mean energy [keV]",
    };
    for (int k = 0; k < 4; ++k) {
        const int i = source.CreateMatrix(2, 2, k);
        source.SetTitle(i, titles[k]);
    }
    EXPECT_EQ(source.Get_Reaction(1), "RBS Au");
    EXPECT_EQ(source.Get_DataType(2), "Energy straggling [keV FWHM]");
    EXPECT_EQ(source.Get_Reaction(9), "");
    // MatrixIsFinalResolution here goes by the title alone; index 9 past the end gives false.
    EXPECT_TRUE(source.MatrixIsFinalResolution(0));
    EXPECT_FALSE(source.MatrixIsFinalResolution(2));
    EXPECT_FALSE(source.MatrixIsFinalResolution(9));

    TSimMatrixData d;
    // AddReaction copies every matrix of the source whose reaction equals the name, in source
    // order: matrices 0 and 2.
    d.AddReaction("RBS Si", source);
    ASSERT_EQ(d.NumberOfMatrices(), 2);
    EXPECT_EQ(d.GetTitle(0), titles[0]);
    EXPECT_EQ(d.GetTitle(1), titles[2]);
    EXPECT_EQ(d.Matrix[1]->z[1][1], 2); // a copy of the values
    // The receiver holds its own copy, so changing the source later leaves its values at 2.
    source.Matrix[2]->z[1][1] = 99;
    EXPECT_EQ(d.Matrix[1]->z[1][1], 2); // owned by the receiver

    // Only the matrices held before the call are copied; the ones added during the call are not
    // picked up again, so 2 become 4.
    d.AddReaction("RBS Si", d); // from itself: the two it holds, once
    EXPECT_EQ(d.NumberOfMatrices(), 4);
    d.AddMatrix(*source.Matrix[3]);
    // All four "RBS Si" matrices go; the projectile matrix added by AddMatrix remains.
    d.DeleteReaction("RBS Si");
    ASSERT_EQ(d.NumberOfMatrices(), 1);
    EXPECT_EQ(d.Get_Reaction(0), "Projectile data");
}

} // namespace
