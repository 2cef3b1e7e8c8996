/*
 * Tests of the column containers: TDataColumn keeps parallel x, y and Break arrays counted by
 * NumPoints, TDataColumnArray owns columns by index and title, TSimData adds a category per column
 * plus Energy, Angle and Depth, and TSimDataArray holds slots of TSimData. Every object is filled
 * through the public appenders (AddXYFast, AddXY, AddXYBreakArray, CreateColumn, SetTitle,
 * Set_Category), and the results are checked against hand-computed values. The values cover
 * interpolation and differentiation across breaks, deleting points and columns, and copies made by
 * SetEqual.
 */
#include "companions/common/datacolumn.h"
#include "companions/common/simdata.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Builds a column from x and y of equal length; an empty break list becomes all false at x's
// length, so a case gives breaks only where it needs them.
TDataColumn MakeColumn(std::vector<double> x, std::vector<double> y, std::vector<bool> b = {})
{
    if (b.empty())
        b.assign(x.size(), false);
    TDataColumn c;
    c.AddXYBreakArray(x, y, b);
    return c;
}

// Titles split at the first " : ". In "a : b : c" the later separator stays in the data type.
// Without a separator the reaction is empty, so "ab" and the empty title give two empty parts, and
// " : x" gives an empty reaction with data type "x".
TEST(TitleParts, SplitAtTheFirstSeparator)
{
    const struct {
        const char* title;
        const char* reaction;
        const char* dataType;
    } cases[] = {
        {"Projectile data : Energy-loss of projectiles, mean energy [keV]", "Projectile data",
         "Energy-loss of projectiles, mean energy [keV]"},
        {"RBS 28Si(4He,4He)28Si : Detected energy [keV]", "RBS 28Si(4He,4He)28Si", "Detected energy [keV]"},
        {"a : b : c", "a", "b : c"},
        {"NoSeparator", "", "Separator"}, // the title less its first two characters
        {"ab", "", ""},
        {"", "", ""},
        {" : x", "", "x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReactionOfTitle(c.title), c.reaction) << c.title;
        EXPECT_EQ(DataTypeOfTitle(c.title), c.dataType) << c.title;
    }
}

// AddXYFast may leave the arrays longer than NumPoints, and Trim cuts all three back to NumPoints;
// after that, AddXY leaves x at exactly NumPoints (3 here). The optional third argument sets Break
// on that point, which HasBreak then reports.
TEST(DataColumn, AppendingKeepsTheArraysParallel)
{
    TDataColumn c;
    c.AddXYFast(1, 10);
    c.AddXYFast(2, 20, true);
    EXPECT_EQ(c.NumPoints, 2);
    EXPECT_GE(c.x.size(), 2u); // room for more until trimmed
    EXPECT_EQ(c.x.size(), c.y.size());
    EXPECT_EQ(c.x.size(), c.Break.size());
    c.Trim();
    EXPECT_EQ(c.x.size(), 2u);
    EXPECT_EQ(c.Break.size(), 2u);
    c.AddXY(3, 30);
    EXPECT_EQ(c.x.size(), 3u);
    EXPECT_EQ(c.y[2], 30);
    // The break set by the second AddXYFast survives both Trim and the later AddXY.
    EXPECT_TRUE(c.Break[1]);
    EXPECT_TRUE(c.HasBreak());

    // Many points: the arrays grow in blocks, nothing is lost.
    TDataColumn big;
    for (int i = 0; i < 1234; ++i)
        big.AddXYFast(i, 2.0 * i);
    big.Trim();
    ASSERT_EQ(big.NumPoints, 1234);
    EXPECT_EQ(big.x.size(), 1234u);
    EXPECT_EQ(big.y[1233], 2466);

    TDataColumn copy;
    // SetEqual takes its own copy of points and breaks: changing c's y or title afterwards leaves
    // copy as it was.
    copy.SetEqual(c);
    c.y[0] = -1;
    c.Title = "changed";
    EXPECT_EQ(copy.NumPoints, 3);
    EXPECT_EQ(copy.y[0], 10);
    EXPECT_TRUE(copy.Break[1]);
    EXPECT_TRUE(copy.Title.empty());

    // Reset empties the column, and its extremes then read 0 rather than any sentinel.
    c.Reset();
    EXPECT_EQ(c.NumPoints, 0);
    EXPECT_FALSE(c.HasBreak());
    EXPECT_EQ(c.MinX(), 0);
    EXPECT_EQ(c.MaxY(), 0);
}

TEST(DataColumn, DeletingPoints)
{
    TDataColumn c = MakeColumn({0, 1, 2, 3}, {5, 6, 7, 8}, {false, true, false, false});
    // DeleteXY ignores indexes outside 0..NumPoints-1, here -1 and 4.
    c.DeleteXY(-1);
    c.DeleteXY(4);
    EXPECT_EQ(c.NumPoints, 4);
    // Deleting index 1 removes its x, y and Break entries together and closes the gap.
    c.DeleteXY(1);
    ASSERT_EQ(c.NumPoints, 3);
    EXPECT_EQ(c.x, (std::vector<double>{0, 2, 3}));
    EXPECT_EQ(c.y, (std::vector<double>{5, 7, 8}));
    EXPECT_FALSE(c.HasBreak()); // the break went with its point

    // Doubled x values fold into the first point as a running pairwise mean.
    TDataColumn d = MakeColumn({1, 2, 1, 3, 1}, {4, 10, 8, 20, 2});
    d.DeleteIdenticalX();
    ASSERT_EQ(d.NumPoints, 3);
    EXPECT_EQ(d.x, (std::vector<double>{1, 2, 3}));
    // x = 1 appears at indexes 0, 2 and 4 with y 4, 8 and 2: first (4 + 8) / 2 = 6, then (6 + 2) /
    // 2 = 4. The later point therefore weighs more than it would in the plain mean 14/3.
    EXPECT_EQ(d.y, (std::vector<double>{((4 + 8) / 2.0 + 2) / 2, 10, 20}));
    TDataColumn one = MakeColumn({1}, {4});
    // A single point has nothing to fold into and stays.
    one.DeleteIdenticalX();
    EXPECT_EQ(one.NumPoints, 1);
}

TEST(DataColumn, ExtremesAndAbs)
{
    TDataColumn c = MakeColumn({3, -1, 7}, {-5, 2, 4});
    EXPECT_EQ(c.MinX(), -1);
    EXPECT_EQ(c.MaxX(), 7);
    EXPECT_EQ(c.MinY(), -5);
    EXPECT_EQ(c.MaxY(), 4);
    // Abs makes every y non-negative, so -5 becomes 5.
    c.Abs();
    EXPECT_EQ(c.y, (std::vector<double>{5, 2, 4}));
}

TEST(DataColumn, InterpolateRespectsBreaksAndDoubledPoints)
{
    // A break after point 3: the curve has a gap between x = 3 and x = 4.
    const TDataColumn c =
        MakeColumn({0, 1, 2, 3, 4, 5}, {0, 10, 20, 30, 100, 110}, {false, false, false, true, false, false});
    // Doubled point at x = 2 inside the curve.
    const TDataColumn d = MakeColumn({0, 1, 2, 2, 3}, {0, 10, 20, 40, 50});
    // Interpolate is linear between neighbouring points and exact at a point. It returns 0 outside
    // [first x, last x] and inside the gap after a break (3.5 gives 0). At the doubled x in d the
    // two values are averaged, (20 + 40) / 2 = 30; 2.5 lies between (2, 40) and (3, 50), which
    // gives 45.
    const struct {
        const TDataColumn* col;
        double xs, want;
    } cases[] = {
        {&c, 0.5, 5}, {&c, 2.5, 25}, {&c, 3, 30},  {&c, 3.5, 0}, {&c, 4, 100},  {&c, 4.5, 105}, {&c, 0, 0},
        {&c, 5, 110}, {&c, -0.1, 0}, {&c, 5.1, 0}, {&d, 2, 30},  {&d, 2.5, 45}, {&d, 1.5, 15},
    };
    for (const auto& k : cases)
        EXPECT_DOUBLE_EQ(k.col->Interpolate(k.xs), k.want) << "x = " << k.xs;
    // A column without points interpolates to 0.
    EXPECT_EQ(TDataColumn().Interpolate(1), 0);
}

// Differentiate replaces y by dy/dx in place and keeps x. For the parabola x 0, 1, 2 with y 0, 1,
// 4, the three-point forward formula gives (-3·0 + 4·1 - 4) / 2 = 0 and the central quotient gives
// (4 - 0) / 2 = 2. The backward formula gives (3·4 - 4·1 + 0) / 2 = 4. In the uneven case the
// central quotient at x = 1 is the chord (9 - 0) / (3 - 0) = 3.
TEST(DataColumn, DifferentiateBySegments)
{
    const struct {
        const char* name;
        std::vector<double> x, y;
        std::vector<bool> b;
        std::vector<double> want;
    } cases[] = {
        // y = x^2: three-point forward, central, three-point backward.
        {"parabola", {0, 1, 2}, {0, 1, 4}, {}, {0, 2, 4}},
        // A break after the middle point: two-point quotients on either side.
        {"break", {0, 1, 2}, {0, 1, 4}, {false, true, false}, {1, 1, 3}},
        {"two points", {1, 3}, {2, 8}, {}, {3, 3}},
        {"one point", {1}, {5}, {}, {0}},
        // Uneven steps: the one-sided three-point formulas are exact for a
        // parabola, the central quotients are chords.
        {"uneven parabola", {0, 1, 3, 4, 6}, {0, 1, 9, 16, 36}, {}, {0, 3, 5, 9, 12}},
        // Two segments of a straight line each, different slopes.
        {"two lines",
         {0, 1, 2, 3, 4, 5, 6},
         {0, 2, 4, 6, 5, 4, 3},
         {false, false, false, true, false, false, false},
         {2, 2, 2, 2, -1, -1, -1}},
        // A segment of a single point between two breaks gives 0 there.
        {"lone point",
         {0, 1, 2, 3, 4, 5},
         {0, 1, 9, 3, 4, 5},
         {false, true, true, false, false, false},
         {1, 1, 0, 1, 1, 1}},
        // Equal x inside: central quotient over a zero step is 0.
        {"zero step", {0, 1, 1, 2}, {0, 1, 3, 4}, {}, {1, 3, 3, 1}},
    };
    for (const auto& k : cases) {
        TDataColumn c = MakeColumn(k.x, k.y, k.b);
        c.Differentiate();
        ASSERT_EQ(c.NumPoints, int(k.want.size())) << k.name;
        for (size_t i = 0; i < k.want.size(); ++i)
            EXPECT_NEAR(c.y[i], k.want[i], 1e-12) << k.name << " point " << i;
        // Differentiation never moves the points: x comes out as it went in.
        EXPECT_EQ(c.x, k.x) << k.name;
    }
    TDataColumn empty;
    // An empty column stays empty rather than failing.
    empty.Differentiate();
    EXPECT_EQ(empty.NumPoints, 0);
}

TEST(DataColumnArray, ColumnsByIndexAndTitle)
{
    TDataColumnArray a;
    // CreateColumn returns the new column's index, counting from 0.
    EXPECT_EQ(a.CreateColumn(), 0);
    EXPECT_EQ(a.CreateColumn(), 1);
    EXPECT_EQ(a.CreateColumn(), 2);
    a.SetTitle(0, "A : x");
    a.SetTitle(1, "A : y");
    a.SetTitle(2, "A : x");
    // SetTitle ignores an index past the end, and GetTitle gives "" for indexes 3 and -1.
    a.SetTitle(3, "nowhere");
    EXPECT_EQ(a.GetTitle(3), "");
    EXPECT_EQ(a.GetTitle(-1), "");
    // Index returns the first column whose title matches exactly, so the duplicate "A : x" at 2 is
    // never found, and a match ignoring case is no match.
    EXPECT_EQ(a.Index("A : x"), 0);
    EXPECT_EQ(a.Index("a : X"), -1); // case-sensitive
    EXPECT_EQ(a.Index("A : y"), 1);
    a.Column[1]->AddXYFast(1, 2);
    a.TrimAll();
    EXPECT_EQ(a.Column[1]->x.size(), 1u);

    TDataColumnArray b;
    // b gets columns of its own. Deleting a's column 0 leaves b with three, and b's column 1 is a
    // different object from a's shifted column.
    b.SetEqual(a);
    a.DeleteColumn(0);
    // An index past the end is ignored.
    a.DeleteColumn(7);
    EXPECT_EQ(a.NumberOfColums(), 2);
    EXPECT_EQ(a.GetTitle(0), "A : y");
    ASSERT_EQ(b.NumberOfColums(), 3);
    EXPECT_EQ(b.GetTitle(0), "A : x");
    EXPECT_EQ(b.Column[1]->y[0], 2);
    EXPECT_NE(b.Column[1].get(), a.Column[0].get());
    // Reset drops every column.
    b.Reset();
    EXPECT_EQ(b.NumberOfColums(), 0);
}

TEST(SimData, CategoriesFromTheUnitText)
{
    const struct {
        const char* title;
        TCategory want;
    } cases[] = {
        {"Projectile data : Energy-loss of projectiles, mean energy [keV]", cat_Energy},
        {"Projectile data : Energy-loss straggling of projectiles, center energy [keV]", cat_Straggling_Shape},
        {"Projectile data : Energy-loss straggling of projectiles [keV FWHM]", cat_Straggling},
        {"Projectile data : Energy-loss straggling of projectiles, HWHM_low [keV HWHM]", cat_Straggling_Shape},
        {"Projectile data : Straggling by porosity of projectiles, asymmetry parameter [% Asymmetry]",
         cat_Straggling_Asymmetry},
        {"Projectile data : Multiple scattering of projectiles, angular spread [deg FWHM]", cat_Angle},
        {"Projectile data : Multiple scattering of projectiles, reduced depth tau [reduced units]", cat_ReducedUnits},
        {"Projectile data : Multiple scattering of projectiles, exponent nu [No units]", cat_NoUnits},
        {"Projectile data : Number of projectiles*solid angle [particles*sr]", cat_PartSr},
        {"R : Cross section of reaction [mb/sr]", cat_CrossSection},
        {"Projectile data : Energy-loss straggling factor for projectiles [1E15 keV^2*cm^2]", cat_StragglingFactor},
        {"Projectile data : Depth of projectiles [1e15 atoms/cm^2]", cat_Unknown},
        {"Projectile data : Stopping power at mean energy due to energy loss [keV/1E15 at/cm^2]", cat_Unknown},
        {"R : Effective stopping power [keV/1E15 at./cm2]", cat_Unknown},
    };
    TSimData d;
    for (const auto& c : cases)
        d.SetTitle(d.CreateColumn(), c.title);
    // This category is overwritten: CategorizeAll sets column 0 to cat_Energy from its title.
    d.Set_Category(0, cat_Stopping);
    // CategorizeAll sets each column's category from its title text. [keV FWHM] gives
    // cat_Straggling, while a straggling column in keV or keV HWHM gives cat_Straggling_Shape.
    // Titles it does not match, such as depth and stopping powers, become cat_Unknown.
    d.CategorizeAll();
    for (int i = 0; i < d.NumberOfColums(); ++i)
        EXPECT_EQ(d.Get_Category(i), cases[i].want) << cases[i].title;
}

TEST(SimData, CategoryListGrowsAndColumnsGoByCategory)
{
    TSimData d;
    // Energy, Angle and Depth start at -1, which Resolution treats as unset.
    EXPECT_EQ(d.Energy, -1);
    EXPECT_EQ(d.Angle, -1);
    EXPECT_EQ(d.Depth, -1);
    for (int i = 0; i < 5; ++i)
        d.SetTitle(d.CreateColumn(), "R : c" + std::to_string(i));
    EXPECT_EQ(d.Get_Category(4), cat_Unknown); // beyond the category list
    // Set_Category ignores a negative index.
    d.Set_Category(-1, cat_Energy);
    EXPECT_TRUE(d.fCategory.empty());
    // Set_Category grows fCategory up to the index and pads it with cat_Unknown, so setting index
    // 3 makes 4 entries.
    d.Set_Category(3, cat_Stopping);
    ASSERT_EQ(d.fCategory.size(), 4u);
    EXPECT_EQ(d.fCategory[0], cat_Unknown);
    d.Set_Category(1, cat_Stopping);
    d.Set_Category(2, cat_Energy);

    TSimData e;
    e.SetEqual(d);
    // Columns 1 and 3 hold cat_Stopping and are removed; the remaining columns close up with their
    // categories.
    e.DeleteCategory(cat_Stopping);
    ASSERT_EQ(e.NumberOfColums(), 3);
    EXPECT_EQ(e.GetTitle(0), "R : c0");
    EXPECT_EQ(e.GetTitle(1), "R : c2");
    EXPECT_EQ(e.Get_Category(1), cat_Energy); // categories moved with their columns
    EXPECT_EQ(e.GetTitle(2), "R : c4");

    TSimData f;
    f.SetEqual(d);
    // Only the columns whose category is in the set remain, in their old order.
    f.DeleteAllCategoriesExcept(CategorySet({cat_Stopping}));
    ASSERT_EQ(f.NumberOfColums(), 2);
    EXPECT_EQ(f.GetTitle(0), "R : c1");
    EXPECT_EQ(f.GetTitle(1), "R : c3");

    // Empty and all-zero columns.
    TSimData z;
    for (int i = 0; i < 4; ++i)
        z.CreateColumn();
    z.Column[1]->AddXY(1, 0);
    z.Column[1]->AddXY(2, 0);
    z.Column[2]->AddXY(1, 0);
    z.Column[2]->AddXY(2, -3);
    z.Column[3]->AddXY(1, 0);
    z.SetTitle(2, "kept");
    TSimData z2;
    z2.SetEqual(z);
    // Only column 0 has no points. Columns holding zeros still count as data, so three remain.
    z.DeleteAllNoDataColumns();
    EXPECT_EQ(z.NumberOfColums(), 3);
    // Here a column without points also counts as all zero, so only column 2, with its -3,
    // remains.
    z2.DeleteAllZeroColumns();
    ASSERT_EQ(z2.NumberOfColums(), 1);
    EXPECT_EQ(z2.GetTitle(0), "kept");
}

TEST(SimData, FinalResolutionAndValueAtDepth)
{
    TSimData d;
    d.SetTitle(d.CreateColumn(), "R : Final depth resolution [1E15 at./cm2]");
    d.SetTitle(d.CreateColumn(), "R : Final depth resolution, contribution of detector resolution [1E15 at./cm2]");
    d.SetTitle(d.CreateColumn(), "S : Final depth resolution [1E15 at./cm2]");
    d.Set_Category(0, cat_DepthResolution);
    d.Set_Category(1, cat_DepthResolution);
    d.Set_Category(2, cat_Energy); // right title, wrong category
    // ColumnIsFinalResolution needs both cat_DepthResolution and the final-resolution data type. A
    // contribution column with that category fails, the right title with cat_Energy fails, and
    // index 3 past the end gives false.
    EXPECT_TRUE(d.ColumnIsFinalResolution(0));
    EXPECT_FALSE(d.ColumnIsFinalResolution(1));
    EXPECT_FALSE(d.ColumnIsFinalResolution(2));
    EXPECT_FALSE(d.ColumnIsFinalResolution(3));
    EXPECT_EQ(d.NumberOfFinalResolutionColums(), 1);
    // Get_Reaction and Get_DataType split the column's title as ReactionOfTitle and
    // DataTypeOfTitle do; an index past the end gives "".
    EXPECT_EQ(d.Get_Reaction(2), "S");
    EXPECT_EQ(d.Get_DataType(0), "Final depth resolution [1E15 at./cm2]");
    EXPECT_EQ(d.Get_Reaction(5), "");

    d.Column[0]->AddXYArray(std::vector<double>{10, 20, 30}, std::vector<double>{1, 2, 4});
    d.Energy = 2000;
    d.Angle = 30;
    const std::string T = "R : Final depth resolution [1E15 at./cm2]";
    const struct {
        const char* name;
        std::string title;
        double E, Ang, D;
        bool success;
        double want;
    } cases[] = {
        {"inside", T, 2000, 30, 25, true, 3},
        {"at the first depth", T, 2000, 30, 10, true, 1},
        {"energy within 1e-6", T, 2000 + 5e-7, 30, 20, true, 2},
        {"other energy", T, 2000.01, 30, 20, false, -1},
        {"other angle", T, 2000, 30.01, 20, false, -1},
        {"above the curve", T, 2000, 30, 30.5, false, -1},
        {"below the curve", T, 2000, 30, 9, false, -1},
        {"unknown title", "R : nothing", 2000, 30, 20, false, -1},
        {"empty column", d.GetTitle(1), 2000, 30, 20, false, -1},
    };
    for (const auto& c : cases) {
        // ok starts at the opposite of the expected value, so each case shows that Resolution sets
        // it both ways.
        bool ok = !c.success;
        // Resolution finds the column by full title. It needs Energy and Angle to match within
        // 1e-6 and the depth to lie within the column's x range; then it returns the interpolated
        // y, so depth 25 between (20, 2) and (30, 4) gives 3. Otherwise it returns -1 and ok is
        // false, including for the column without points.
        EXPECT_DOUBLE_EQ(d.Resolution(c.title, c.E, c.Ang, c.D, ok), c.want) << c.name;
        EXPECT_EQ(ok, c.success) << c.name;
    }
    // A result at a fixed depth is no depth profile.
    d.Depth = 0;
    bool ok = true;
    // With Depth set (0 here), even depth 20, which succeeded above, now fails.
    EXPECT_EQ(d.Resolution(T, 2000, 30, 20, ok), -1);
    EXPECT_FALSE(ok);
}

TEST(SimDataArray, SlotsStayWhenDeleted)
{
    TSimDataArray a;
    EXPECT_EQ(a.AddSimData(), 0);
    EXPECT_EQ(a.AddSimData(), 1);
    a.SimData[1]->Energy = 500;
    // DeleteSimData frees the slot but leaves a null pointer in it, so index 1 still names the
    // same data; index 9 is ignored.
    a.DeleteSimData(0);
    a.DeleteSimData(9);
    ASSERT_EQ(a.SimData.size(), 2u);
    EXPECT_EQ(a.SimData[0], nullptr);
    EXPECT_EQ(a.SimData[1]->Energy, 500);
    // New data go to the end (2), not into the freed slot 0.
    EXPECT_EQ(a.AddSimData(), 2);
    a.Reset();
    EXPECT_TRUE(a.SimData.empty());
}

} // namespace
