#include "foundation/version.h"

#include <gtest/gtest.h>

TEST(Version, HasThreeNumbers)
{
    const std::string v = TarvexVersion();
    EXPECT_EQ(std::count(v.begin(), v.end(), '.'), 2);
}
