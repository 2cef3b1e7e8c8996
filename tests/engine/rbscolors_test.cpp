/*
 * Checks the lookup tables that give spectrum plots their colours, point symbols and line styles.
 * Indices map to names, packed colour values and symbol enums, including indices at or below 0 and
 * past the tables' lengths. Reverse lookups by name or by value must return the index, and unknown
 * ones return 0. TSpectrumGraphic.Reset must restore the default plot settings and empty the
 * per-element lists.
 */
#include "engine/rbscolors.h"

#include <gtest/gtest.h>

namespace {

// Indices -3, 0 and 1 all give Red Circle, so indices up to 1 fold to the first entry.
TEST(RBSColors, IndexesFoldIntoTheTables)
{
    struct Case {
        int32_t index;
        const char* colour;
        const char* symbol;
    } cases[] = {
        {-3, "Red", "Circle"}, {0, "Red", "Circle"},    {1, "Red", "Circle"},
        {8, "Navy", "Star"},   {9, "Lime", "Triangle"}, {14, "Black", "Diagonal Cross"},
        {15, "Blue", "Star"},  {28, "Red", "Diamond"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RBSColorName(c.index), c.colour) << c.index;
        EXPECT_EQ(RBSSymbolName(c.index), c.symbol) << c.index;
    }
    // Colours are packed with red in the low byte, green in the middle and blue in the high byte,
    // as the sky-blue value below spells out.
    EXPECT_EQ(RBSColor(15), 0xFF0000);           // blue in the high byte
    EXPECT_EQ(RBSColor(0), 0x0000FF);            // red in the low byte
    EXPECT_EQ(RBSColor(10), 166 | 202 << 8 | 240 << 16);
    EXPECT_EQ(RBSSymbol(9), TRBSPointStyle::Triangle);
    // These pin the enum's underlying values, which differ from the table positions 4 and 5.
    EXPECT_EQ(int(RBSSymbol(4)), 0);
    EXPECT_EQ(int(RBSSymbol(5)), 7);
}

// Series 0–13 are solid, and the style changes every 14 series. After DashDotDot at 56–69, series
// 70–83 return to Dot rather than Solid.
TEST(RBSColors, LineStylesPerSeriesNumber)
{
    struct Case {
        int32_t series;
        TRBSPenStyle style;
    } cases[] = {{0, TRBSPenStyle::Solid},       {13, TRBSPenStyle::Solid},      {14, TRBSPenStyle::Dot},
                 {27, TRBSPenStyle::Dot},        {28, TRBSPenStyle::Dash},       {42, TRBSPenStyle::DashDot},
                 {56, TRBSPenStyle::DashDotDot}, {69, TRBSPenStyle::DashDotDot}, {70, TRBSPenStyle::Dot},
                 {83, TRBSPenStyle::Dot}};
    for (const auto& c : cases)
        EXPECT_EQ(RBSStyle(c.series), c.style) << c.series;
    EXPECT_EQ(int(TRBSPenStyle::Dot), 2);
    EXPECT_EQ(RBSStyleName(14), "Dot");
}

// Name lookup ignores case; an unknown name or colour gives 0. The loops check the round trip
// index to value to index for every table entry.
TEST(RBSColors, LookUpByValueAndName)
{
    EXPECT_EQ(RBSColorNumber(std::string("sky blue")), 10);
    EXPECT_EQ(RBSColorNumber(std::string("BLACK")), 14);
    EXPECT_EQ(RBSColorNumber(std::string("Pink")), 0);
    EXPECT_EQ(RBSColorNumber(RBSMakeColor(0, 128, 128)), 5);
    EXPECT_EQ(RBSColorNumber(RBSMakeColor(1, 2, 3)), 0);
    EXPECT_EQ(RBSSymbolNumber(std::string("Hexagon")), 0);
    EXPECT_EQ(RBSSymbolNumber(std::string("diagonal cross")), 7);
    EXPECT_EQ(RBSSymbolNumber(TRBSPointStyle::Rectangle), 4);
    for (int32_t i = 1; i <= NumRBSColors; ++i)
        EXPECT_EQ(RBSColorNumber(RBSColor(i)), i);
    for (int32_t i = 1; i <= NumRBSSymbols; ++i)
        EXPECT_EQ(RBSSymbolNumber(RBSSymbol(i)), i);
}

TEST(SpectrumGraphic, ResetValues)
{
    TSpectrumGraphic g;
    g.SimColor = 3;
    g.PileupActive = false;
    g.ExpSymbolVisible = true;
    // Each Add appends one entry to its per-element list.
    g.AddElementColor(2);
    g.AddElementSymbol(4);
    g.AddElementSymbolVisible(true);
    g.AddElementActive(false);
    EXPECT_EQ(g.ElementColor.size(), 1u);
    g.Reset();
    EXPECT_EQ(g.SimColor, 0);
    EXPECT_TRUE(g.PileupActive);
    EXPECT_FALSE(g.ExpSymbolVisible);
    EXPECT_TRUE(g.ElementColor.empty() && g.ElementSymbol.empty() && g.ElementSymbolVisible.empty() &&
                g.ElementActive.empty());
}

} // namespace
