#include "companions/common/conrec.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Segment {
    double x0, y0, x1, y1;
    int w;
    int32_t c;
    double z;
};

std::vector<Segment> Trace(const std::vector<std::vector<double>>& D, const std::vector<double>& x,
                           const std::vector<double>& y, const std::vector<double>& levels)
{
    std::vector<Segment> out;
    const std::vector<int> w(levels.size(), 2);
    const std::vector<int32_t> c(levels.size(), 0xff);
    ConRec(D, 0, int(x.size()) - 1, 0, int(y.size()) - 1, x, y, int(levels.size()), levels, w, c,
           [&](double x0, double y0, double x1, double y1, int lw, int32_t lc, double z) {
               out.push_back({x0, y0, x1, y1, lw, lc, z});
           });
    return out;
}

TEST(ConRec, UnitCellWithALevelThroughTheCentre)
{
    // z = y on the unit square; level 0.5 passes the centre and crosses the
    // two upright edges at mid-height: a segment from the centre to each.
    const auto s = Trace({{0, 1}, {0, 1}}, {0, 1}, {0, 1}, {0.5});
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].x0, 0.5);
    EXPECT_EQ(s[0].y0, 0.5);
    EXPECT_EQ(s[0].x1, 1);
    EXPECT_EQ(s[0].y1, 0.5);
    EXPECT_EQ(s[1].x0, 0.5);
    EXPECT_EQ(s[1].y0, 0.5);
    EXPECT_EQ(s[1].x1, 0);
    EXPECT_EQ(s[1].y1, 0.5);
    for (const Segment& g : s) {
        EXPECT_EQ(g.z, 0.5);
        EXPECT_EQ(g.w, 2);
        EXPECT_EQ(g.c, 0xff);
    }
}

TEST(ConRec, NothingForAFlatCellOnTheLevelOrWithoutLevels)
{
    EXPECT_TRUE(Trace({{0.5, 0.5}, {0.5, 0.5}}, {0, 1}, {0, 1}, {0.5}).empty());
    // No level at all (a contour count of 0 or less) draws nothing.
    EXPECT_TRUE(Trace({{0, 1}, {0, 1}}, {0, 1}, {0, 1}, {}).empty());
    std::vector<Segment> s;
    const std::vector<double> x{0, 1}, z{0.5};
    const std::vector<int> w{1};
    const std::vector<int32_t> c{0};
    ConRec({{0, 1}, {0, 1}}, 0, 1, 0, 1, x, x, -3, z, w, c,
           [&](double, double, double, double, int, int32_t, double) { s.push_back({}); });
    EXPECT_TRUE(s.empty());
}

TEST(ConRec, LinearSurfaceGivesTheExactStraightContour)
{
    // z = x + y on the grid 0..2 × 0..2: the level 1.5 is the line from
    // (1.5, 0) to (0, 1.5), of length 1.5·√2.
    std::vector<double> g{0, 1, 2};
    std::vector<std::vector<double>> D(3, std::vector<double>(3));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            D[i][j] = g[i] + g[j];
    const auto s = Trace(D, g, g, {1.5});
    ASSERT_FALSE(s.empty());
    double length = 0;
    for (const Segment& e : s) {
        EXPECT_NEAR(e.x0 + e.y0, 1.5, 1e-12);
        EXPECT_NEAR(e.x1 + e.y1, 1.5, 1e-12);
        length += std::hypot(e.x1 - e.x0, e.y1 - e.y0);
    }
    EXPECT_NEAR(length, 1.5 * std::sqrt(2.0), 1e-12);
}

} // namespace
