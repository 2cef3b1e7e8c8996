/*
 * Checks the date serial functions: a calendar date and time is encoded into a day count, written
 * as text, parsed back and decoded into its parts, and each step must agree with the case table. A
 * second test pins down which texts the parser rejects and how times that arithmetic leaves just
 * below a whole day are shown.
 */
#include "foundation/datetime.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(DateTime, DaySerialsOfKnownDates)
{
    // Day numbers of the 1899-12-30 epoch, as spreadsheets count them from March 1900 on.
    struct Case {
        int y, m, d, h, n, s;
        double serial;
        const char* text;
    };
    // The last case shows how negative serials work: the whole part -1 picks the day before the
    // epoch, and the fraction 0.25 still adds six hours, so the serial is -1.25 rather than -0.75.
    const Case cases[] = {
        {1899, 12, 30, 0, 0, 0, 0.0, "1899-12-30 00:00:00"},
        {1900, 1, 1, 0, 0, 0, 2.0, "1900-01-01 00:00:00"},
        {2000, 1, 1, 12, 0, 0, 36526.5, "2000-01-01 12:00:00"},
        {2017, 7, 31, 10, 20, 30, 42947 + (10 * 3600 + 20 * 60 + 30) / 86400.0, "2017-07-31 10:20:30"},
        {2024, 2, 29, 23, 59, 59, 45351 + 86399 / 86400.0, "2024-02-29 23:59:59"},
        {1899, 12, 29, 6, 0, 0, -1.25, "1899-12-29 06:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TDateTime t = EncodeDateTime(c.y, c.m, c.d, c.h, c.n, c.s);
        EXPECT_NEAR(t, c.serial, 1e-9);
        EXPECT_EQ(DateTimeToXMLText(t), c.text);
        // Seeded with 99 so that a parse which reports success but never writes the value fails
        // the comparison.
        TDateTime back = 99;
        ASSERT_TRUE(XMLTextToDateTime(c.text, back));
        EXPECT_NEAR(back, c.serial, 1e-9);
        int y, m, d, h, n, s, ms;
        DecodeDateTime(t, y, m, d, h, n, s, ms);
        // Every case has whole seconds, so the decoded milliseconds must be 0.
        EXPECT_EQ((std::vector<int>{y, m, d, h, n, s, ms}), (std::vector<int>{c.y, c.m, c.d, c.h, c.n, c.s, 0}));
    }
}

TEST(DateTime, TextRulesAndRounding)
{
    TDateTime t = 5;
    // Rejected in turn: a leap day in a common year, hour 24, another date order, missing seconds,
    // an empty string, an unpadded month and trailing text.
    for (const char* bad : {"2017-02-29 00:00:00", "2017-07-31 24:00:00", "31.07.2017", "2017-07-31 10:20", "",
                            "2017-7-31 10:20:30", "2017-07-31 10:20:30x"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(XMLTextToDateTime(bad, t));
        // A rejected text leaves the target at its old value of 5.
        EXPECT_EQ(t, 5);
    }
    // Surrounding blanks and a T between date and time are accepted.
    ASSERT_TRUE(XMLTextToDateTime(" 2017-07-31T10:20:30 ", t));
    ASSERT_TRUE(XMLTextToDateTime("2017-07-31", t));
    // A date without a time reads as midnight, the whole serial 42947.
    EXPECT_EQ(t, 42947);
    // A time a hair below midnight (as left by arithmetic) still reads as the next day.
    EXPECT_EQ(DateTimeToXMLText(42947.0 - 1e-11), "2017-07-31 00:00:00");
    // The 999 milliseconds are cut off, not rounded up to the next second.
    EXPECT_EQ(DateTimeToXMLText(EncodeDateTime(2017, 7, 31, 10, 20, 30, 999)), "2017-07-31 10:20:30");
    EXPECT_GT(Now(), EncodeDateTime(2020, 1, 1));
}

} // namespace
