/*
 * Checks channel regions and their set: bounds are clamped to 0..8192, and the region count to
 * 1..20. Region(i) accepts any i in 1..20, even beyond the count in use, and throws outside it.
 * The set's channel count, scaling and copying act only on the regions in use.
 */
#include "engine/regions.h"

#include <gtest/gtest.h>

namespace {

TEST(Regions, BoundsAndCountAreClamped)
{
    TRegions r;
    EXPECT_EQ(r.NumRegions(), 1);
    // Region 20 is reachable while only one region is in use, and it holds the default bounds 0
    // and 8192.
    EXPECT_EQ(r.Region(20).MinChannel(), 0);
    EXPECT_EQ(r.Region(20).MaxChannel(), 8192);
    r.Region(1).SetMinChannel(-3);
    r.Region(1).SetMaxChannel(9000);
    EXPECT_EQ(r.Region(1).MinChannel(), 0);
    EXPECT_EQ(r.Region(1).MaxChannel(), 8192);
    r.SetNumRegions(0);
    EXPECT_EQ(r.NumRegions(), 1);
    r.SetNumRegions(25);
    EXPECT_EQ(r.NumRegions(), 20);
    EXPECT_THROW(r.Region(0), std::out_of_range);
    EXPECT_THROW(r.Region(21), std::out_of_range);
}

TEST(Regions, ChannelCountNormalizeAndScale)
{
    TRegions r;
    r.SetNumRegions(2);
    r.Region(1).SetMinChannel(100);
    r.Region(1).SetMaxChannel(199);
    r.Region(2).SetMinChannel(50);
    r.Region(2).SetMaxChannel(40); // not normalised: the 11 channels between the bounds
    // A reversed region still counts |50 − 40| + 1 = 11 channels.
    EXPECT_EQ(r.NumChannels(), 100 + 11);
    r.Region(2).Normalize();
    EXPECT_EQ(r.Region(2).MinChannel(), 40);
    EXPECT_EQ(r.Region(2).MaxChannel(), 50);

    // Halves go to the even neighbour: 2.5 -> 2, 3.5 -> 4.
    struct Case {
        int32_t lo, hi;
        double alpha;
        int32_t lo2, hi2;
    } cases[] = {{5, 7, 0.5, 2, 4}, {100, 5000, 2.0, 200, 8192}, {3, 9, 1.0 / 3.0, 1, 3}};
    for (const auto& c : cases) {
        TRegion g;
        g.SetMinChannel(c.lo);
        g.SetMaxChannel(c.hi);
        g.Scale(c.alpha);
        EXPECT_EQ(g.MinChannel(), c.lo2) << c.lo << " x " << c.alpha;
        EXPECT_EQ(g.MaxChannel(), c.hi2) << c.hi << " x " << c.alpha;
    }

    // Region 1 goes from 100 to 200, while region 3, not in use, keeps its default 8192.
    r.Scale(2.0); // only regions in use
    EXPECT_EQ(r.Region(1).MinChannel(), 200);
    EXPECT_EQ(r.Region(3).MaxChannel(), 8192);
}

TEST(Regions, SetEqualCopiesTheRegionsInUse)
{
    TRegions a, b;
    a.SetNumRegions(2);
    a.Region(1).SetMinChannel(10);
    a.Region(2).SetMaxChannel(20);
    a.Region(3).SetMinChannel(30);
    a.Chi2Evaluation = 1;
    a.Chi2 = 5;
    a.Chi2Red = 0.5;
    b.Region(3).SetMinChannel(7);
    // Region 3 lies beyond a's two regions, so b keeps its own value 7 while the chi-square fields
    // are copied.
    b.SetEqual(a);
    EXPECT_EQ(b.NumRegions(), 2);
    EXPECT_EQ(b.Region(1).MinChannel(), 10);
    EXPECT_EQ(b.Region(2).MaxChannel(), 20);
    EXPECT_EQ(b.Region(3).MinChannel(), 7);
    EXPECT_EQ(b.Chi2Evaluation, 1);
    EXPECT_EQ(b.Chi2, 5);
    EXPECT_EQ(b.Chi2Red, 0.5);
    // Reset brings back one region, clears unused regions too (region 3 returns to 0) and zeroes
    // Chi2Evaluation.
    b.Reset();
    EXPECT_EQ(b.NumRegions(), 1);
    EXPECT_EQ(b.Region(3).MinChannel(), 0);
    EXPECT_EQ(b.Chi2Evaluation, 0);
}

} // namespace
