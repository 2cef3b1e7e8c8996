/*
 * Tests the calculation log's fixed-width number texts, its column-number line, its column legends
 * and the log file class. The number functions return strings whose width the cases pin down,
 * including infinities, NaN and an exponent form for very large or very small values. Legends are
 * looked up by column index: the beam table and the reaction table each have their own range, and
 * any index outside it gives an empty string. A TLogFile is given its path with Assign, then
 * opened by Rewrite or Append, written to, and closed; WriteLayerHeader builds a whole header
 * block from these calls.
 */
#include "engine/calclog.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(CalcLogNumbers, FormsOfTheLog)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Each case keeps the produced text beside the expected one, so a single loop compares them
    // all and a failure shows both strings.
    struct Case {
        std::string got, want;
    } cases[] = {
        {Calclog::F(1234.5), "  1234.500"},
        {Calclog::F(-0.25), "    -0.250"},
        {Calclog::F(0), "     0.000"},
        {Calclog::F(12345678.125), "12345678.125"}, // wider than the field
        {Calclog::F(inf), "      +Inf"},
        {Calclog::F(-inf), "      -Inf"},
        {Calclog::F(std::numeric_limits<double>::quiet_NaN()), "       Nan"},
        {Calclog::F(1e36), " 1.0E+0036"},  // beyond 2^119
        {Calclog::F(-7e35), "-7.0E+0035"}, // beyond 2^119
        {Calclog::F(1e-40), " 1.0E-0040"}, // decimal exponent below -35
        {Calclog::F(1e20), "100000000000000000000.000"},
        {Calclog::F18(1e12), " 1000000000000.000"},
        {Calclog::F6(12.5), "12.500"},
        {Calclog::F6(2), " 2.000"},
        {Calclog::E(1234.5), " 1.23450000000000E+0003"},
        {Calclog::E(-1e-5), "-1.00000000000000E-0005"},
        {Calclog::E10(1e12), " 1.0E+0012"},
        {Calclog::E10(inf), "      +Inf"},
        {Calclog::I(-12), "-12"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want);
    EXPECT_DOUBLE_EQ(Calclog::Asymmetry100(1, 3), 50.0);
    // The second case expects exactly zero for this pair, not a ratio.
    EXPECT_EQ(Calclog::Asymmetry100(0, 1e-7), 0.0);
}

TEST(CalcLogLayout, ColumnNumberLine)
{
    // Each column takes 11 characters with its number ending in the sixth, so three columns make
    // 33 characters.
    EXPECT_EQ(Calclog::ColumnNumberLine(3), "     1          2          3     ");
    const std::string l = Calclog::ColumnNumberLine(35);
    // Column 10 starts after nine 11-character fields, at offset 99.
    EXPECT_EQ(l.substr(9 * 11, 11), "    10     ");
    EXPECT_EQ(l.size(), 9 * 11 + 26 * 11u);
}

TEST(CalcLogLegend, TablesHaveTheirCountsAndEnds)
{
    // Beam legends run from 1 to 35 and reaction legends from 1 to 79; indices 36 and 0 fall
    // outside and give empty strings.
    EXPECT_STREQ(LogBeamLegend(1), ": Depth of projectiles [1e15 atoms/cm^2]");
    EXPECT_STREQ(LogBeamLegend(35), ": Number of projectiles*solid angle [particles*sr]");
    EXPECT_STREQ(LogReactionLegend(1), ": Cross section of reaction [mb/sr]");
    EXPECT_STREQ(LogReactionLegend(47),
                 ": Multiple scattering at surface, energy straggling, path in + out, mean energy correction [keV]");
    EXPECT_STREQ(LogReactionLegend(79), ": Energy resolution (straggling + detector) [keV FWHM]");
    EXPECT_STREQ(LogBeamLegend(36), "");
    EXPECT_STREQ(LogReactionLegend(0), "");
    // Every legend in range starts with ": ", which the header puts after "Column n".
    for (int i = 1; i <= NumLogBeamColumns; ++i)
        EXPECT_EQ(std::string(LogBeamLegend(i)).rfind(": ", 0), 0u) << i;
    for (int j = 1; j <= NumLogReactionColumns; ++j)
        EXPECT_EQ(std::string(LogReactionLegend(j)).rfind(": ", 0), 0u) << j;
}

class CalcLogFile : public testsupport::TempDirTest {};

TEST_F(CalcLogFile, AppendCreatesAMissingFileWithItsVersionLine)
{
    TLogFile log;
    log.Assign(path("TARVEX.LOG"));
    // The file does not exist yet, so Append writes the version text as its first line.
    log.Append("TARVEX 1.00 ");
    log.Writeln();
    log.Write("x");
    log.Close();
    EXPECT_EQ(testsupport::readFile(path("TARVEX.LOG")), "TARVEX 1.00 \r\nx");
    // The file now exists, so Append adds no version line and "y" follows "x" directly.
    log.Append("TARVEX 1.00 ");
    log.Writeln("y");
    log.Close();
    EXPECT_EQ(testsupport::readFile(path("TARVEX.LOG")), "TARVEX 1.00 \r\nxy\r\n");
    // Rewrite empties the file before writing.
    log.Rewrite();
    log.Write("new");
    log.Close();
    EXPECT_EQ(testsupport::readFile(path("TARVEX.LOG")), "new");
}

TEST_F(CalcLogFile, ErrorsRaiseAndClosingTwiceIsHarmless)
{
    TLogFile log;
    // The directory does not exist, so every way of opening or writing throws, and closing a log
    // that never opened throws nothing.
    log.Assign(path("missing/dir/TARVEX.LOG"));
    EXPECT_THROW(log.Rewrite(), ELogFileError);
    EXPECT_THROW(log.Append("v"), ELogFileError);
    EXPECT_THROW(log.Write("x"), ELogFileError);
    log.Close();
    log.Close();
}

TEST_F(CalcLogFile, LayerHeaderBlock)
{
    TLogFile log;
    log.Assign(path("h.log"));
    log.Rewrite();
    Calclog::WriteLayerHeader(log, 2, {"RBS 28Si(4He,4He)28Si"});
    log.Close();
    const std::string text = testsupport::readFile(path("h.log"));
    std::vector<std::string> lines;
    size_t p = 0;
    // p stops at the start of any text after the last CR LF, so it equals the size only if the
    // text ends with one.
    for (size_t q; (q = text.find("\r\n", p)) != std::string::npos; p = q + 2)
        lines.push_back(text.substr(p, q - p));
    EXPECT_EQ(p, text.size()); // every line ends with CR LF
    // Four opening lines, 35 beam legends, a blank and the reaction name, 79 reaction legends,
    // then a blank, "Begin data" and the column-number line: 123 in all.
    ASSERT_EQ(lines.size(), 4u + 35 + 2 + 79 + 3);
    EXPECT_EQ(lines[0], "End data");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "Layer 2");
    EXPECT_EQ(lines[3], "Projectile data");
    EXPECT_EQ(lines[4], "Column 1: Depth of projectiles [1e15 atoms/cm^2]");
    EXPECT_EQ(lines[38], "Column 35: Number of projectiles*solid angle [particles*sr]");
    EXPECT_EQ(lines[39], "");
    EXPECT_EQ(lines[40], "RBS 28Si(4He,4He)28Si");
    EXPECT_EQ(lines[41], "Column 36: Cross section of reaction [mb/sr]");
    // Reaction columns are numbered on from 36, so the 79th reads 114.
    EXPECT_EQ(lines[119], "Column 114: Energy resolution (straggling + detector) [keV FWHM]");
    EXPECT_EQ(lines[120], "");
    EXPECT_EQ(lines[121], "Begin data");
    EXPECT_EQ(lines[122], Calclog::ColumnNumberLine(114));

    log.Rewrite();
    // For layer 1 the block opens with the empty line, without "End data".
    Calclog::WriteLayerHeader(log, 1, {});
    log.Close();
    const std::string first = testsupport::readFile(path("h.log"));
    EXPECT_EQ(first.rfind("\r\nLayer 1\r\n", 0), 0u);
}

} // namespace
