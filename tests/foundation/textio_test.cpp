/*
 * Checks the reader, the whole-text parsers and the formatters against fixed strings. Reader tests
 * feed a TTextReader a string or a scratch file, and the calls are made in a set order because
 * each call consumes text. Parser and formatter tests are tables of cases, each wrapped in
 * SCOPED_TRACE so that a failing row names its input. The formatter tables pin exact widths,
 * digits, rounding and the CRLF output of TTextWriter.
 */
#include "foundation/textio.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

namespace {
using TempDirTest = testsupport::TempDirTest;

const double kInf = std::numeric_limits<double>::infinity();
// NaN compares unequal to itself, so a NaN that is read back is checked with std::isnan. Elsewhere
// it appears only as input to the formatters.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// --- Number reading ---------------------------------------------------------

TEST(TextReader, NumbersSkipBlanksTabsAndLineEndsOfBothKinds)
{
    // The separators are mixed: a space, a tab, a CRLF followed by an empty line, and an LF. The
    // numbers include forms with no digit before or after the point (.5 and 5.), a plus sign and
    // an upper-case exponent.
    TTextReader r(" 1.5\t-2e3\r\n\r\n  .5 5.\n+7 1E-2");
    const double expected[] = {1.5, -2000, 0.5, 5, 7, 0.01};
    for (double e : expected) {
        // The -1 preset shows whether Read stored anything.
        double v = -1;
        ASSERT_TRUE(r.Read(v));
        EXPECT_DOUBLE_EQ(v, e);
    }
    // SeekEof skips any trailing whitespace before it reports the end. Here nothing follows 1E-2.
    EXPECT_TRUE(r.SeekEof());
    double v = -1;
    EXPECT_FALSE(r.Read(v)); // end of text: 0, not an error
    // At the end of the text, Read stores 0 and ReadReal returns 0, and neither sets Failed. A bad
    // token in BadTokensAreErrors does set it.
    EXPECT_EQ(v, 0);
    EXPECT_FALSE(r.Failed());
    EXPECT_EQ(r.ReadReal(), 0);
}

TEST(TextReader, ReadlnDropsRestOfLine)
{
    // Readln throws away the rest of the line, including the words after 3, so the next integer
    // comes from the next line.
    TTextReader r("1 2 3 comment\r\n4 5\n6");
    EXPECT_EQ(r.ReadInteger(), 1);
    r.Readln();
    EXPECT_EQ(r.ReadInteger(), 4);
    r.Readln();
    // Two Readln calls leave the reader on the third line, so LineNumber counts from 1.
    EXPECT_EQ(r.LineNumber(), 3);
    EXPECT_EQ(r.ReadInteger(), 6);
    EXPECT_TRUE(r.Eof());
}

TEST(TextReader, BadTokensAreErrors)
{
    // Each entry is malformed: an exponent with no digits, stray signs, a second point, a decimal
    // comma, letters, a hexadecimal float and a lone point.
    const char* bad[] = {"1e", "+-", "-----", "e", "1.2.3", "1,5", "abc", "0x1p3", "."};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        TTextReader r(text);
        // Only the return value and Failed are checked, not what Read leaves in v.
        double v = 7;
        EXPECT_FALSE(r.Read(v));
        EXPECT_TRUE(r.Failed());
        // This is a fresh reader, because the first has already failed on the token. On the same
        // input ReadReal throws ETextReadError instead of returning false.
        TTextReader r2(text);
        EXPECT_THROW(r2.ReadReal(), ETextReadError);
    }
    // A real is not an integer.
    TTextReader r("1.5");
    // ReadInteger throws here instead of cutting 1.5 down to 1.
    EXPECT_THROW(r.ReadInteger(), ETextReadError);
}

TEST(TextReader, SpecialRealsAndIntegerForms)
{
    // Inf and Nan are accepted with a sign and in mixed case. Integers take a $ prefix as well as
    // 0x, so $1F gives 31 and 0x10 gives 16.
    TTextReader r("+Inf -Inf Nan $1F 0x10 -12 2147483648");
    EXPECT_EQ(r.ReadReal(), kInf);
    EXPECT_EQ(r.ReadReal(), -kInf);
    EXPECT_TRUE(std::isnan(r.ReadReal()));
    EXPECT_EQ(r.ReadInteger(), 31);
    EXPECT_EQ(r.ReadInteger(), 16);
    EXPECT_EQ(r.ReadInteger(), -12);
    EXPECT_THROW(r.ReadInteger(), ETextReadError); // beyond 32 bits
}

TEST(TextReader, DecimalPointWhateverTheLocale)
{
    // A locale with a decimal comma must not change reading or writing.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // setlocale returns storage that a later call may overwrite, so the name is copied before the
    // locale changes. A null result falls back to C.
    std::string saved = old ? old : "C";
    // If the German locale is missing, C.UTF-8 is tried. If both are missing, the test runs under
    // the unchanged locale.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        std::setlocale(LC_NUMERIC, "C.UTF-8");
    TTextReader r("2.25");
    EXPECT_EQ(r.ReadReal(), 2.25);
    EXPECT_EQ(FloatToFixed(2.25, 2), "2.25");
    // The form has a sign column, which is blank for a positive value, then 14 decimals and a
    // four-digit exponent.
    EXPECT_EQ(FloatToExp23(2.25), " 2.25000000000000E+0000");
    // EXPECT failures do not return early, so the locale is always restored here.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(TextReader, StringsLineEndsAndEoln)
{
    // The three lines end in three ways: a CRLF after "rest", a lone CR after "xy", and nothing
    // after "last".
    TTextReader r("ABCDEFG rest\r\nxy\rlast");
    EXPECT_EQ(r.ReadString(3), "ABC");
    EXPECT_EQ(r.ReadString(3), "DEF");
    // ReadToEoln returns the rest of the line without its CRLF and leaves the reader at the line
    // end.
    EXPECT_EQ(r.ReadToEoln(), "G rest");
    EXPECT_TRUE(r.Eoln());
    EXPECT_EQ(r.ReadString(10), ""); // never past the line end
    r.Readln();
    EXPECT_EQ(r.ReadString(10), "xy");
    r.Readln(); // a lone CR ends a line too
    // The last line has no line end. Reading it leaves the reader at the end of the text, where
    // Eoln is also true and ReadLine returns an empty string.
    EXPECT_EQ(r.ReadLine(), "last");
    EXPECT_TRUE(r.Eof());
    EXPECT_TRUE(r.Eoln());
    EXPECT_EQ(r.ReadLine(), "");
}

TEST(TextReader, SeekEolnAndByteOrderMark)
{
    // The leading mark is skipped, so the first integer reads as 12. The literal is split because
    // a hex escape would otherwise swallow the digits 1 and 2.
    TTextReader r("\xEF\xBB\xBF"
                  "12  \t\r\n 3");
    EXPECT_EQ(r.ReadInteger(), 12);
    // SeekEoln skips the blanks and the tab and stops at the CRLF. SeekEof then returns false,
    // because 3 is still on the next line.
    EXPECT_TRUE(r.SeekEoln());
    EXPECT_FALSE(r.SeekEof());
    EXPECT_EQ(r.ReadInteger(), 3);
}

TEST_F(TempDirTest, TextReaderFromFile)
{
    TTextReader r;
    // A missing file makes OpenFile return false rather than throw.
    EXPECT_FALSE(r.OpenFile(path("missing.txt")));
    testsupport::writeFile(path("a.txt"), "1 2\r\n3 4\r\n");
    ASSERT_TRUE(r.OpenFile(path("a.txt")));
    double sum = 0;
    // Calling SeekEof before each read skips the final CRLF, so the loop stops after 4 and the sum
    // is 1+2+3+4.
    while (!r.SeekEof())
        sum += r.ReadReal();
    EXPECT_EQ(sum, 10);
}

TEST(TryStrToFloat, WholeTextRules)
{
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // 1e400 overflows and is rejected, while 1e-400 underflows to 0 and is accepted. Blank text,
    // two numbers and a decimal comma are all rejected: the whole text must be one number, with
    // optional blanks around it.
    const Case cases[] = {
        {"  1.5  ", true, 1.5}, {"-2.5E-3", true, -0.0025}, {"+7", true, 7},   {"1e400", false, 0}, {"1e-400", true, 0},
        {"", false, 0},         {"   ", false, 0},          {"1 2", false, 0}, {"1,5", false, 0},   {"inf", true, kInf},
        {"-INF", true, -kInf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The 99 preset shows that a failed parse leaves the output untouched.
        double v = 99;
        EXPECT_EQ(TryStrToFloat(c.text, v), c.ok);
        if (c.ok)
            EXPECT_EQ(v, c.value);
        else
            EXPECT_EQ(v, 99);
    }
    int i = 0;
    // The smallest int is accepted, but 2147483648 overflows.
    EXPECT_TRUE(TryStrToInt("-2147483648", i));
    EXPECT_EQ(i, -2147483648LL);
    EXPECT_FALSE(TryStrToInt("2147483648", i));
    EXPECT_FALSE(TryStrToInt("--1", i));
}

// --- Formatting ------------------------------------------------------------

TEST(Formatting, ExponentForm23)
{
    struct Case {
        double v;
        const char* text;
    };
    // Each result is 23 characters: a sign column, one digit, a point, 14 digits, E and a signed
    // four-digit exponent. Negative zero prints as plain zero, and the non-finite values are
    // right-aligned in the same width.
    const Case cases[] = {
        {1.5, " 1.50000000000000E+0000"},
        {-0.002, "-2.00000000000000E-0003"},
        {1234.5, " 1.23450000000000E+0003"},
        {125, " 1.25000000000000E+0002"},
        {1.0, " 1.00000000000000E+0000"},
        {0.0, " 0.00000000000000E+0000"},
        {-0.0, " 0.00000000000000E+0000"},
        {9.999999999999999, " 1.00000000000000E+0001"}, // rounds up into the next decade
        {1e-300, " 1.00000000000000E-0300"},
        {1.7976931348623157e308, " 1.79769313486232E+0308"},
        {kInf, "                   +Inf"},
        {-kInf, "                   -Inf"},
        {kNaN, "                    Nan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FloatToExp23(c.v), c.text);
        EXPECT_EQ(FloatToExp23(c.v).size(), 23u);
    }
    // Reads back to the value within the 15 digits kept.
    double back = 0;
    // Fifteen significant digits are kept, so the value read back is within 1e-14 of pi.
    ASSERT_TRUE(TryStrToFloat(FloatToExp23(M_PI), back));
    EXPECT_NEAR(back, M_PI, 1e-14);
}

TEST(Formatting, ExponentFormOfWidth)
{
    // The width fixes the number of decimals as width minus 9: width 10 gives 1 decimal, width 12
    // gives 3, and width 23 gives 14, which matches FloatToExp23.
    EXPECT_EQ(FloatToExpW(1e12, 10), " 1.0E+0012");
    EXPECT_EQ(FloatToExpW(-0.25, 12), "-2.500E-0001");
    EXPECT_EQ(FloatToExpW(1.5, 23), FloatToExp23(1.5));
}

TEST(Formatting, FixedForms)
{
    struct Case {
        double v;
        int w, d;
        const char* text;
    };
    // A width of 0 means no padding, and a text longer than the width is kept whole (42 in width
    // 2). Halves round away from zero here (0.125 gives 0.13, 2.5 gives 3), and -0.001 loses its
    // sign once it rounds to zero.
    const Case cases[] = {
        {3.14159, 8, 3, "   3.142"},
        {0.125, 0, 2, "0.13"},
        {-0.125, 0, 2, "-0.13"},
        {2.5, 0, 0, "3"},
        {0.5, 6, 4, "0.5000"},
        {-0.001, 0, 2, "0.00"},
        {999.996, 0, 2, "1000.00"},
        {1e20, 0, 1, "100000000000000000000.0"},
        {0.006, 0, 2, "0.01"},
        {0.004, 0, 2, "0.00"},
        {42, 2, 0, "42"},
        {kInf, 6, 2, "  +Inf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FloatToFixedW(c.v, c.w, c.d), c.text);
    }
    // IntToStrW pads on the left to the width and never cuts digits.
    EXPECT_EQ(IntToStrW(42, 6), "    42");
    EXPECT_EQ(IntToStrW(-1234567, 3), "-1234567");
}

TEST(Formatting, FloatToStrFForms)
{
    using F = TFloatFormat;
    struct Case {
        double v;
        F f;
        int p, d;
        const char* text;
    };
    // In ffFixed, the precision limits the significant digits before the decimals are padded (1/3
    // at precision 3 gives 0.33300). ffFixed switches to exponent form when the value needs more
    // digits than the precision (1e20). In ffGeneral, 0.0001 and 0.00012 stay plain while 1E-5 and
    // smaller use an exponent. Non-finite values print in upper case here.
    const Case cases[] = {
        {1234567, F::ffExponent, 3, 2, "1.23E+06"},
        {0.0005, F::ffExponent, 3, 2, "5.00E-04"},
        {-1.5, F::ffExponent, 4, 0, "-1.500E+0"},
        {12.3456, F::ffFixed, 15, 2, "12.35"},
        {0.05, F::ffFixed, 15, 4, "0.0500"},
        {1.0 / 3.0, F::ffFixed, 3, 5, "0.33300"},
        {1e20, F::ffFixed, 15, 2, "1E20"},
        {1234567.891, F::ffNumber, 15, 2, "1,234,567.89"},
        {1.5, F::ffGeneral, 15, 0, "1.5"},
        {100, F::ffGeneral, 15, 0, "100"},
        {0.0001, F::ffGeneral, 15, 0, "0.0001"},
        {0.000001, F::ffGeneral, 15, 0, "1E-6"},
        {0.00001, F::ffGeneral, 15, 0, "1E-5"},
        {0.00012, F::ffGeneral, 15, 0, "0.00012"},
        {0.1 + 0.2, F::ffGeneral, 15, 0, "0.3"},
        {-2.5e-7, F::ffGeneral, 15, 2, "-2.5E-07"},
        {0, F::ffGeneral, 15, 0, "0"},
        {kInf, F::ffFixed, 15, 2, "INF"},
        {-kInf, F::ffGeneral, 15, 2, "-INF"},
        {kNaN, F::ffExponent, 15, 2, "NAN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FloatToStrF(c.v, c.f, c.p, c.d), c.text);
    }
    // The optional last argument picks the decimal separator.
    EXPECT_EQ(FloatToStrF(12.3456, F::ffFixed, 15, 2, ','), "12,35");
    // At 1e15 FloatToStr switches to exponent form, while a 15-digit integer still prints in full.
    EXPECT_EQ(FloatToStr(1e15), "1E15");
    EXPECT_EQ(FloatToStr(123456789012345.0), "123456789012345");
}

TEST(Rounding, HalfToEvenTruncFrac)
{
    struct Case {
        double v;
        std::int64_t round, trunc;
    };
    // Round sends halves to the even neighbour (2.5 gives 2, 3.5 gives 4). Trunc cuts toward zero.
    // Values beyond int64 clamp to its limits, and NaN gives 0.
    const Case cases[] = {
        {2.5, 2, 2},
        {3.5, 4, 3},
        {-2.5, -2, -2},
        {0.5, 0, 0},
        {1.5, 2, 1},
        {-1.5, -2, -1},
        {2.4999, 2, 2},
        {-0.7, -1, 0},
        {1e30, INT64_MAX, INT64_MAX},
        {-1e30, INT64_MIN, INT64_MIN},
        {kNaN, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(Round(c.v), c.round);
        EXPECT_EQ(Trunc(c.v), c.trunc);
    }
    // Frac keeps the sign of its argument.
    EXPECT_DOUBLE_EQ(Frac(-1.25), -0.25);
    EXPECT_DOUBLE_EQ(Frac(3.75), 0.75);
}

TEST_F(TempDirTest, WriterUsesCrlfAndReplacesFilesSafely)
{
    TTextWriter w;
    // Write returns the writer, so calls chain. WriteReal uses the 23-character exponent form, and
    // a Writeln with no text just adds CRLF.
    w.Write("a").Writeln().WriteReal(1.5).Writeln();
    EXPECT_EQ(w.Text(), "a\r\n 1.50000000000000E+0000\r\n");
    const std::string f = path("out.txt");
    testsupport::writeFile(f, "old");
    // The old file is replaced, and only the written text remains.
    ASSERT_TRUE(w.SaveToFile(f));
    EXPECT_EQ(testsupport::readFile(f), w.Text());

    TTextWriter lf(TTextWriter::LineEnd::LF);
    lf.Writeln("x");
    EXPECT_EQ(lf.Text(), "x\n");
    // A folder that does not exist: failure, nothing created.
    EXPECT_FALSE(lf.SaveToFile(path("no/such/dir/out.txt")));
}

} // namespace
