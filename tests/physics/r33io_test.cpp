// Reading R33 cross-section files: keyword scanner, header cases, data rows
// and the two published sample files.

#include "foundation/units.h"
#include "physics/r33io.h"

#include "crosssection_fixture.h"
#include "physics/crsecdata.h"
#include "physics/isotope.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using testsupport::CrossSectionFixture;

// ---------------------------------------------------------------------------
// Keyword scanner

struct TokenCase {
    // The line given to the scanner; each case checks both outputs, so a keyword case also fixes
    // what is left of the line.
    const char* line;
    // The token id the scanner should return; -1 marks a line that holds no keyword.
    int token;
    // The text expected after the keyword, trimmed; it is empty for a bare keyword and for a line
    // with no keyword.
    const char* rest;
};

// The cases fix how keywords are told apart. A keyword needs its colon, except the data keyword,
// which may lack it when at most one character follows. A longer keyword such as "Theta_CM:" must
// win over its prefix "Theta:".
TEST(R33Scanner, KeywordsAndRests)
{
    const TokenCase cases[] = {
        {"Reaction: 16O(a,a0)16O", 7, "16O(a,a0)16O"},
        {"  units:   rr  ", 16, "rr"},          // any case, trimmed, blanks after the keyword dropped
        {"COMMENT:x", 1, "x"},
        {"Address1: Institute of Physics", 5, "Institute of Physics"}, // digit and colon dropped
        {"Serial Number: 0", 6, "0"},
        {"Theta: 160.0", 13, "160.0"},
        {"Theta_CM: 30", 21, "30"},              // not taken for "THETA:"
        {"Nvalues: 12", 18, "12"},
        {"Data:", 19, ""},
        {"Data", 19, ""},                        // bare "DATA" is the data keyword
        {"Data.", 19, "."},                      // one character left: still the data keyword
        {"Data x", 23, "x"},                     // two left: an ignored line
        {"Datasets follow", 23, "sets follow"},  // longer words are not
        {"EndData:", 20, ""},
        {"Enfactors: 1.00, 0.00", 17, "1.00, 0.00"},
        {"Energy: 1000", 14, "1000"},
        {"Subfile: 2", 22, "2"},
        {"Zeds: 2, 8, 2, 8", 9, "2, 8, 2, 8"},
        {"1769.0 0.0 1.006 0.0", -1, ""},
        {"", -1, ""},
        {"Masses are given below", -1, ""},      // keyword without its colon
    };
    for (const auto& c : cases) {
        int token = 0;
        // The rest is preset to a non-empty value, so the cases that expect "" show the scanner
        // writes the rest even when it finds no keyword.
        std::string rest = "junk";
        R33io::StrToToken(c.line, token, rest);
        EXPECT_EQ(token, c.token) << c.line;
        EXPECT_EQ(rest, c.rest) << c.line;
    }
}

// ---------------------------------------------------------------------------
// Field parsers

TEST(R33Fields, ReactionSymbolsAndAliases)
{
    // Each case lists the four symbols in reaction order: the one before the parenthesis, the two
    // inside it and the one after it. Mass numbers and trailing digits are dropped, "p" becomes
    // "H" and "h" becomes "He", while "d", "a" and "g" stay as written.
    struct Case {
        const char* rest;
        bool ok;
        const char *aa, *a, *b, *bb;
    } cases[] = {
        {"28Si(p,p)28Si", true, "Si", "H", "H", "Si"},
        {"12C(d,p0)13C", true, "C", "d", "H", "C"},           // digits removed: p0 -> p
        {"3He(h,h)3He", true, "He", "He", "He", "He"},
        {"16O(a,a0)16O", true, "O", "a", "a", "O"},
        {"27Al(p,ag-)24Mg", true, "Al", "H", "g", "Mg"},
        {"19F(p,pg-)19F", true, "F", "H", "g", "F"},
        {"natSi(p,p)natSi", true, "natSi", "H", "H", "natSi"}, // natural marker removed later
        {"28Si(p,p)", false, "", "", "", ""},
        {"", false, "", "", "", ""},
    };
    for (const auto& c : cases) {
        std::string aa, a, b, bb;
        const bool ok = R33io::GetReactionElements(c.rest, aa, a, b, bb);
        EXPECT_EQ(ok, c.ok) << c.rest;
        // The symbols are compared only on success; a refused line, such as "28Si(p,p)" with no
        // residual or an empty one, makes no promise about the outputs.
        if (ok) {
            EXPECT_EQ(aa, c.aa) << c.rest;
            EXPECT_EQ(a, c.a) << c.rest;
            EXPECT_EQ(b, c.b) << c.rest;
            EXPECT_EQ(bb, c.bb) << c.rest;
        }
    }
    // The natural marker may come before the symbol ("natSi") or after it capitalised ("CNat"). It
    // is stripped in place, and the return value says whether one was found, so "Na" is left
    // alone.
    std::string sym = "natSi";
    EXPECT_TRUE(R33io::GetElementNatural(sym));
    EXPECT_EQ(sym, "Si");
    sym = "CNat";
    EXPECT_TRUE(R33io::GetElementNatural(sym));
    EXPECT_EQ(sym, "C");
    sym = "Na";
    EXPECT_FALSE(R33io::GetElementNatural(sym));
}

TEST(R33Fields, QValuesAndUnits)
{
    double q = -1;
    // The expected values match the mean of the nonzero numbers among the first five: here (5000 +
    // 4000) / 2 = 4500. In the next case five zeros give 0.
    EXPECT_TRUE(R33io::GetQValues("0, 5000, 0, 4000, 0", q));
    EXPECT_DOUBLE_EQ(q, 4500);
    EXPECT_TRUE(R33io::GetQValues("0.00, 0.00, 0.00, 0.00, 0.00", q));
    EXPECT_EQ(q, 0);
    // Worked: (-2000 + 1 + 2 + 3 + 4) / 5 = -398, so the trailing 5 and 6 play no part.
    EXPECT_TRUE(R33io::GetQValues("-2000 1 2 3 4 5 6", q)); // a sixth value is ignored
    EXPECT_DOUBLE_EQ(q, (-2000.0 + 1 + 2 + 3 + 4) / 5);
    // q is first set to a nonzero value, so the case shows that an empty line both fails and
    // resets q to 0.
    q = 7;
    EXPECT_FALSE(R33io::GetQValues("", q));
    EXPECT_EQ(q, 0);
    // A word that is not a number fails; q is not checked after this call.
    EXPECT_FALSE(R33io::GetQValues("unknown", q));

    struct Case {
        const char* rest;
        bool ok;
        int kind;
    } units[] = {
        {"mb", true, 0}, {"mb/sr", true, 0}, {"MB/SR", true, 0}, {"rr", true, 2},     {"tot", true, 1},
        {"nu", true, 3}, {"yield", true, 3}, {"ru", true, 3},    {"barn", false, -9},
    };
    // kind is preset to -9, so the "barn" case shows a refused unit leaves kind untouched. The
    // other cases show that letter case is ignored ("MB/SR") and that "nu", "yield" and "ru" share
    // kind 3.
    for (const auto& c : units) {
        int kind = -9;
        EXPECT_EQ(R33io::GetUnits(c.rest, kind), c.ok) << c.rest;
        EXPECT_EQ(kind, c.kind) << c.rest;
    }
}

TEST(R33Fields, MassesTheta)
{
    double ma = 0, maa = 0, mb = 0, mbb = 0;
    bool all = false;
    // Four comma-separated masses are read with any spacing; only the projectile and target masses
    // are compared here.
    EXPECT_TRUE(R33io::GetMasses("4.0,   16.000,    4.000,   16.000", ma, maa, mb, mbb, all));
    EXPECT_EQ(ma, 4);
    EXPECT_EQ(maa, 16);
    EXPECT_FALSE(all);
    // Exactly four values are required: three fail and so do five.
    EXPECT_FALSE(R33io::GetMasses("1.0, 28.0, 1.0", ma, maa, mb, mbb, all));
    EXPECT_FALSE(R33io::GetMasses("1.0, 28.0, 1.0, 28.0, 5", ma, maa, mb, mbb, all));
    // "ALL" in the target columns sets the all flag and leaves those masses at 0, while the
    // numeric columns are still read.
    EXPECT_TRUE(R33io::GetMasses("1.008, ALL, 1.008, ALL", ma, maa, mb, mbb, all));
    EXPECT_TRUE(all);
    EXPECT_DOUBLE_EQ(ma, 1.008);
    EXPECT_EQ(maa, 0);

    double angle = 0;
    EXPECT_TRUE(R33io::GetTheta("165.0", angle));
    EXPECT_EQ(angle, 165);
    // "Total" yields the angle -1 instead of a number; the header case "total by Theta" shows such
    // a file is read with kind 1.
    EXPECT_TRUE(R33io::GetTheta("Total", angle));
    EXPECT_EQ(angle, -1);
    EXPECT_FALSE(R33io::GetTheta("TOTAL", angle)); // only "Total" as written counts
    EXPECT_FALSE(R33io::GetTheta("", angle));
}

// ---------------------------------------------------------------------------
// Header cases

// A small R33 file around a reaction line and extra keyword lines.
std::string r33(const std::string& reaction, const std::string& extra,
                const std::string& rows = "Data:\n1000.0 0.0 10.0 0.0\n2000.0 0.0 20.0 0.0\nEndData:\n")
{
    // Every generated file opens with Comment, Source and Reaction lines, so the extra header
    // lines start on the file's fourth line. The line numbers in the refusal messages below count
    // from there. The default rows give the range 1000 to 2000 that the header cases expect.
    return "Comment: test file\nSource: hand-made\nReaction: " + reaction + "\n" + extra + rows;
}

struct HeaderCase {
    const char* what;
    // The whole file text, header and rows together.
    std::string text;
    // Whether the header read must fail with a message.
    bool error;
    // A value of false with no error marks a file that reads but cannot serve a calculation, such
    // as one with an outgoing gamma or yield units. Each read starts from usable = true, so every
    // error case expects true.
    bool usable;
    // Charges in reaction order; -1 where the read stops before setting them.
    int zaa, za, zb, zbb;
    bool allIsotopes;
    int kind;  // CrSecDataTyp
    int typ;   // -1: not checked
};

// The fixture supplies writeCrSecFile and crSecDir, so each case writes its text to a file the
// reader finds by its bare name.
class R33HeaderTest : public CrossSectionFixture {};

TEST_F(R33HeaderTest, HeaderCases)
{
    // Base header for the silicon cases, with a Q line of five zeros.
    const std::string si = "Masses: 1.0, 28.0, 1.0, 28.0\nQvalue: 0 0 0 0 0\nTheta: 165\nUnits: mb\n";
    const HeaderCase cases[] = {
        {"proton on silicon", r33("28Si(p,p)28Si", si), false, true, 14, 1, 1, 14, false, 0, 2},
        {"h alias", r33("3He(h,h)3He", "Masses: 3, 3, 3, 3\nTheta: 150\nUnits: mb\n"), false, true, 2, 2, 2, 2, false,
         0, 3},
        {"a alias", r33("16O(a,a0)16O", "Masses: 4, 16, 4, 16\nTheta: 150\nUnits: rr\n"), false, true, 8, 2, 2, 8,
         false, 2, 2},
        {"d in, p out", r33("12C(d,p0)13C", "Masses: 2, 12, 1, 13\nQvalue: 2722\nTheta: 150\nUnits: mb/sr\n"), false,
         true, 6, 1, 1, 6, false, 0, 4},
        {"recoil", r33("1H(a,p)4He", "Masses: 4, 1, 1, 4\nTheta: 30\nUnits: mb\n"), false, true, 1, 2, 1, 2, false, 0,
         3},
        {"outgoing gamma", r33("27Al(p,g)28Si", "Masses: 1, 27, 0, 28\nTheta: 90\nUnits: mb\n"), false, false, -1, -1,
         -1, -1, false, 0, -1},
        {"outgoing ag-", r33("27Al(p,ag-)24Mg", "Masses: 1, 27, 4, 24\nTheta: 90\nUnits: mb\n"), false, false, -1, -1,
         -1, -1, false, 0, -1},
        {"outgoing x", r33("27Al(p,x)24Mg", "Masses: 1, 27, 4, 24\nTheta: 90\nUnits: mb\n"), false, false, -1, -1, -1,
         -1, false, 0, -1},
        {"NAT in the reaction", r33("natSi(p,p)natSi", "Masses: 1, 28, 1, 28\nTheta: 170\nUnits: mb\n"), false, true,
         14, 1, 1, 14, true, 0, 2},
        {"ALL masses", r33("28Si(p,p)28Si", "Masses: 1.0, ALL, 1.0, ALL\nTheta: 170\nUnits: mb\n"), false, true, 14, 1,
         1, 14, true, 0, -1},
        {"Natural composition", r33("Si(p,p)Si", "Composition: natural\nMasses: 1, 28, 1, 28\nTheta: 170\nUnits: mb\n"),
         false, true, 14, 1, 1, 14, true, 0, 2},
        {"THETA_CM", r33("28Si(p,p)28Si", "Masses: 1, 28, 1, 28\nTheta_CM: 165\nUnits: mb\n"), false, true, 14, 1, 1,
         14, false, 0, 2},
        {"total by Theta", r33("28Si(p,p)28Si", "Masses: 1, 28, 1, 28\nUnits: mb\nTheta: Total\n"), false, true, 14, 1,
         1, 14, false, 1, 2},
        {"TOTAL unreadable angle", r33("28Si(p,p)28Si", "Masses: 1, 28, 1, 28\nTheta: TOTAL\nUnits: mb\n"), false,
         false, -1, -1, -1, -1, false, 0, -1},
        {"units tot", r33("28Si(p,p)28Si", "Masses: 1, 28, 1, 28\nTheta: 170\nUnits: tot\n"), false, true, 14, 1, 1, 14,
         false, 1, 2},
        {"units nu", r33("28Si(p,p)28Si", "Masses: 1, 28, 1, 28\nTheta: 170\nUnits: nu\n"), false, false, -1, -1, -1,
         -1, false, 3, -1},
        {"units yield", r33("28Si(p,p)28Si", "Masses: 1, 28, 1, 28\nTheta: 170\nUnits: yield\n"), false, false, -1, -1,
         -1, -1, false, 3, -1},
        {"units ru", r33("28Si(p,p)28Si", "Masses: 1, 28, 1, 28\nTheta: 170\nUnits: ru\n"), false, false, -1, -1, -1,
         -1, false, 3, -1},
        {"unknown units", r33("28Si(p,p)28Si", "Masses: 1, 28, 1, 28\nTheta: 170\nUnits: barn\n"), true, true, -1, -1,
         -1, -1, false, 0, -1},
        {"three masses", r33("28Si(p,p)28Si", "Masses: 1, 28, 1\nTheta: 170\nUnits: mb\n"), true, true, -1, -1, -1, -1,
         false, 0, -1},
        {"empty Q line", r33("28Si(p,p)28Si", "Masses: 1, 28, 1, 28\nQvalue:\nTheta: 170\nUnits: mb\n"), true, true, -1,
         -1, -1, -1, false, 0, -1},
        {"three particles", r33("28Si(p,p)", "Masses: 1, 28, 1, 28\nTheta: 170\nUnits: mb\n"), true, true, -1, -1, -1,
         -1, false, 0, -1},
        {"unknown symbol", r33("28Xq(p,p)28Xq", "Masses: 1, 28, 1, 28\nTheta: 170\nUnits: mb\n"), true, true, -1, -1,
         -1, -1, false, 0, -1},
        {"no reaction line", "Masses: 1, 28, 1, 28\nTheta: 170\nUnits: mb\nData:\n1000 0 1 0\n", true, true, -1, -1, -1,
         -1, false, 0, -1},
        {"lower-case keywords",
         "reaction: 28Si(p,p)28Si\nmasses: 1, 28, 1, 28\ntheta: 170\nunits: mb\ndata:\n1000 0 1 0\n2000 0 1 "
         "0\nenddata:\n",
         false, true, 14, 1, 1, 14, false, 0, 2},
    };
    // Every case is written to the same file name and read into a fresh TCrSecData, so no state
    // passes from one case to the next through the data object.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeCrSecFile("case.r33", c.text);
        TCrSecData d(0, false);
        d.FileName = "case.r33";
        bool error = false, usable = true;
        R33io::ReadR33FileHeader(d, error, usable);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(usable, c.usable);
        EXPECT_EQ(d.ZAA, c.zaa);
        EXPECT_EQ(d.ZA, c.za);
        EXPECT_EQ(d.ZB, c.zb);
        EXPECT_EQ(d.ZBB, c.zbb);
        EXPECT_EQ(d.AllIsotopes, c.allIsotopes);
        EXPECT_EQ(d.CrSecDataTyp, c.kind);
        // Typ is compared only where a case gives it a non-negative value.
        if (c.typ >= 0) {
            EXPECT_EQ(d.Typ, c.typ);
        }
        // Only an accepted, usable header fills the range and the source. rfind at position 0
        // checks that Source begins with the file name followed by three blanks.
        if (!c.error && c.usable) {
            EXPECT_EQ(d.DataTyp, 2);
            EXPECT_EQ(d.EMin, 1000);
            EXPECT_EQ(d.EMax, 2000);
            EXPECT_EQ(d.Source.rfind("File: case.r33   ", 0), 0u) << d.Source;
        } else if (std::string(c.what) != "unknown symbol") { // names are made before the symbols resolve
            // In every other refused or unusable case, the reaction and source names stay empty.
            EXPECT_EQ(d.Reaction, "");
            EXPECT_EQ(d.Source, "");
        }
        // The message raised by a failing case is fetched here and not compared.
        MessageDlgX->Get_LastMessage();
    }
}

TEST_F(R33HeaderTest, SiliconFileFields)
{
    writeCrSecFile("sub/Si28pp.r33", r33("28Si(p,p)28Si", "Masses: 1.0, 28.0, 1.0, 28.0\nQvalue: 0 0 0 0 0\n"
                                                          "Theta: 165.0\nUnits: mb\n"));
    TCrSecData d(0, false);
    d.FileName = "sub/Si28pp.r33";
    bool error = false, usable = true;
    R33io::ReadR33FileHeader(d, error, usable);
    ASSERT_FALSE(error);
    ASSERT_TRUE(usable);
    EXPECT_EQ(d.Typ, 2);
    EXPECT_EQ(d.AngleSystem, 0);
    EXPECT_DOUBLE_EQ(d.DataAngle, 165 * Units::DegToRad);
    // The reaction name is the reaction text, three blanks, and the angle exactly as the file
    // wrote it ("165.0", not 165).
    EXPECT_EQ(d.Reaction, "28Si(p,p)28Si   Theta: 165.0");
    // The masses of the file are replaced by the exact isotope masses.
    EXPECT_NEAR(d.MA, 1.00782503, 1e-6);
    EXPECT_NEAR(d.MAA, 27.97692653, 1e-6);
    EXPECT_NEAR(d.MBB, 27.97692653, 1e-6);
}

TEST_F(R33HeaderTest, NaturalCompositionUsesMeanMasses)
{
    // The file gives mass 28, but the "nat" marker makes the reader set AllIsotopes and use the
    // element's mean mass instead.
    writeCrSecFile("nat.r33", r33("natSi(p,p)natSi", "Masses: 1, 28, 1, 28\nQvalue: 0\nTheta: 170\nUnits: mb\n"));
    TCrSecData d(0, false);
    d.FileName = "nat.r33";
    bool error = false, usable = true;
    R33io::ReadR33FileHeader(d, error, usable);
    ASSERT_FALSE(error);
    EXPECT_TRUE(d.AllIsotopes);
    EXPECT_NEAR(d.MAA, 28.0855, 2e-3); // standard atomic weight of silicon
    EXPECT_NEAR(d.MBB, 28.0855, 2e-3);
    // Natural composition adds a third part to the name, after another three blanks.
    EXPECT_EQ(d.Reaction, "natSi(p,p)natSi   Theta: 170   Natural isotopic ratio");
}

TEST_F(R33HeaderTest, EnergyRangeRules)
{
    // Each case supplies only the rows below a fixed header, plus the range the header pass must
    // find in them.
    struct Case {
        const char* what;
        std::string rows;
        double eMin, eMax;
    } cases[] = {
        // Energy factor applied; rows at or below 0 never extend the range ...
        {"factor and non-positive rows", "Enfactors: 1000\nData:\n1.5 0 1 0\n0 0 1 0\n-1 0 1 0\n2.5 0 1 0\nEndData:\n",
         1500, 2500},
        // ... except the first row of a block, which sets both ends.
        {"first row zero", "Data:\n0 0 1 0\n3000 0 1 0\n", 0, 3000},
        // "NVALUES:" followed by "DATA:": the block starts after the last keyword line.
        {"Nvalues then Data", "Nvalues: 3\nData:\n1200 0 1 0\n1100 0 1 0\n1300 0 1 0\nEndData:\n", 1100, 1300},
        // Blank lines and remarks inside the block are no points.
        {"blank and remark lines", "Data:\n\n1200 0 1 0\n% remark\n1300 0 1 0\n\nEndData:\n", 1200, 1300},
        // A later block starts the range anew.
        {"two blocks", "Data:\n100 0 1 0\n200 0 1 0\nEndData:\nData:\n700 0 1 0\n800 0 1 0\nEndData:\n", 700, 800},
    };
    // Worked: with Enfactors 1000, the rows 1.5 and 2.5 become 1500 and 2500 keV. The rows at 0
    // and -1 are passed over, so the range is 1500 to 2500.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The header never changes, so only the rows can move the range.
        writeCrSecFile("range.r33", r33("28Si(p,p)28Si", "Masses: 1, 28, 1, 28\nTheta: 170\nUnits: mb\n", c.rows));
        TCrSecData d(0, false);
        d.FileName = "range.r33";
        bool error = false, usable = true;
        R33io::ReadR33FileHeader(d, error, usable);
        ASSERT_FALSE(error);
        EXPECT_DOUBLE_EQ(d.EMin, c.eMin);
        EXPECT_DOUBLE_EQ(d.EMax, c.eMax);
    }
}

TEST_F(R33HeaderTest, RangeAndPointsComeFromEveryRow)
{
    // The 2100 rows, with energies 1 to 2100, check that neither pass stops short of the file's
    // end.
    std::string rows = "Data:\n";
    for (int i = 1; i <= 2100; ++i)
        rows += std::to_string(i) + " 0 1 0\n";
    writeCrSecFile("long.r33", r33("28Si(p,p)28Si", "Masses: 1, 28, 1, 28\nTheta: 170\nUnits: mb\n", rows));
    TCrSecData d(2, false);
    d.FileName = "long.r33";
    bool error = false, usable = true;
    R33io::ReadR33FileHeader(d, error, usable);
    ASSERT_FALSE(error);
    EXPECT_EQ(d.EMin, 1);
    EXPECT_EQ(d.EMax, 2100);
    R33io::ReadR33FileData(d, error, false);
    ASSERT_FALSE(error);
    EXPECT_EQ(d.NumPoints, 2100);
    // Points are numbered from 1, so PointE(2100) is the last row.
    EXPECT_EQ(d.PointE(2100), 2100);
}

// Rows no calculation can use refuse the file when it is read, naming the
// file and the row's line; neither pass leaves a usable set (the row pass
// refuses them as well, for a catalogue written before the file changed).
TEST_F(R33HeaderTest, UnusableRowsRefuseTheFile)
{
    const struct {
        const char* what;
        std::string rows;
        std::string reason;
    } cases[] = {
        {"one point", "Data:\n1000 0 10 0\nEndData:\n",
         "Its data block holds 1 row; a cross section needs at least 2."},
        {"no point", "Data:\nEndData:\n", "Its data block holds 0 rows; a cross section needs at least 2."},
        // Comment, Source, Reaction, Masses, Theta, Units, Data: the rows begin on line 8.
        {"energy nan", "Data:\n1000 0 10 0\nnan 0 12 0\n3000 0 14 0\nEndData:\n",
         "The data row on line 9 gives the energy nan, which is not a finite number."},
        {"value nan", "Data:\n1000 0 10 0\n2000 0 nan 0\n3000 0 14 0\nEndData:\n",
         "The data row on line 9 gives the value nan, which is not a finite number."},
        {"energy infinite", "Data:\n1000 0 10 0\ninf 0 12 0\nEndData:\n",
         "The data row on line 9 gives the energy +Inf, which is not a finite number."},
        {"value error infinite", "Data:\n1000 0 10 0\n2000 0 12 -inf\nEndData:\n",
         "The data row on line 9 gives the value error -Inf, which is not a finite number."},
        // Rows at one energy with two values: the interpolation would take
        // whichever the sort left beside its neighbours.
        {"one energy, two values", "Data:\n1000 0 10 0\n2000 0 12 0\n3000 0 14 0\n2000 0 19.2 0\nEndData:\n",
         "The data rows on lines 9 and 11 give the energy 2000 keV two different values, 12 and 19.2."},
        {"negative value", "Data:\n1000 0 10 0\n2000 0 -12 0\n3000 0 14 0\nEndData:\n",
         "The data row on line 9 gives the value -12; a cross section is not negative."},
        {"every value negative", "Data:\n1000 0 -10 0\n2000 0 -12 0\nEndData:\n",
         "The data row on line 8 gives the value -10; a cross section is not negative."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeCrSecFile("bad.r33", r33("28Si(p,p)28Si", "Masses: 1, 28, 1, 28\nTheta: 170\nUnits: mb\n", c.rows));
        // The expected text repeats the phrase "Unable to read file" around the full path from
        // crSecDir, then a line break and the case's reason. Both passes must produce it word for
        // word.
        const std::string message = "Unable to read file Unable to read file " + crSecDir() + "bad.r33.\r\n" + c.reason;
        TCrSecData d(2, false);
        d.FileName = "bad.r33";
        bool error = false, usable = true;
        R33io::ReadR33FileHeader(d, error, usable);
        EXPECT_TRUE(error);
        EXPECT_EQ(MessageDlgX->Get_LastMessage(), message);
        // error is cleared so the data pass must raise its own error rather than inherit the
        // header's.
        error = false;
        R33io::ReadR33FileData(d, error, false);
        EXPECT_TRUE(error);
        // A refused data pass keeps no points at all, not even the rows read before the bad one.
        EXPECT_EQ(d.NumPoints, 0);
        EXPECT_EQ(MessageDlgX->Get_LastMessage(), message);
    }
}

// A row that repeats another exactly contradicts nothing: the file is read.
TEST_F(R33HeaderTest, ARepeatedRowIsNoConflict)
{
    // The repeated 2000 keV row agrees in value, and the zero at 3000 keV is not negative, so no
    // refusal rule applies. Both copies are kept, giving 4 points.
    writeCrSecFile("twice.r33", r33("28Si(p,p)28Si", "Masses: 1, 28, 1, 28\nTheta: 170\nUnits: mb\n",
                                    "Data:\n1000 0 10 0\n2000 0 12 0\n2000 0 12 0\n3000 0 0 0\nEndData:\n"));
    TCrSecData d(2, false);
    d.FileName = "twice.r33";
    bool error = false, usable = true;
    R33io::ReadR33FileHeader(d, error, usable);
    ASSERT_FALSE(error);
    R33io::ReadR33FileData(d, error, false);
    ASSERT_FALSE(error);
    EXPECT_EQ(d.NumPoints, 4);
    // A clean read leaves no message behind.
    EXPECT_EQ(MessageDlgX->Get_LastMessage(), "");
}

TEST_F(R33HeaderTest, MissingFileAndMissingDataBlock)
{
    TCrSecData d(2, false);
    d.FileName = "absent.r33";
    // EMin is preset so the check below shows that a missing file leaves the range untouched.
    d.EMin = 11;
    bool error = false, usable = true;
    R33io::ReadR33FileHeader(d, error, usable);
    EXPECT_TRUE(error);
    EXPECT_EQ(MessageDlgX->Get_LastMessage(),
              "Unable to open file Unable to open file " + crSecDir() + "absent.r33.\r\nThe file could not be found.");
    EXPECT_EQ(d.EMin, 11);
    error = false;
    // The data pass on a missing file fails on its own as well.
    R33io::ReadR33FileData(d, error, false);
    EXPECT_TRUE(error);

    // Empty rows mean no data keyword at all. Unlike an empty data block, which the header
    // refuses, this header reads without error and keeps the preset range; only the data pass
    // fails.
    writeCrSecFile("nodata.r33", r33("28Si(p,p)28Si", "Masses: 1, 28, 1, 28\nTheta: 170\nUnits: mb\n", ""));
    d.FileName = "nodata.r33";
    d.EMin = 11;
    d.EMax = 12;
    error = false;
    R33io::ReadR33FileHeader(d, error, usable);
    EXPECT_FALSE(error);
    EXPECT_EQ(d.EMin, 11);
    EXPECT_EQ(d.EMax, 12);
    R33io::ReadR33FileData(d, error, false);
    EXPECT_TRUE(error);
}

TEST_F(R33HeaderTest, RowsWithFactorsErrorsAndSorting)
{
    // Sigfactors 2 scales values and their errors; Enfactors 1000 scales energies and their
    // errors. The columns are energy, energy error, value and value error. Worked: the row "2.0,
    // 0.01, 5.0, 0.5" becomes 2000 keV, 10 keV, 10 and 1.0.
    writeCrSecFile("rows.r33", r33("28Si(p,p)28Si",
                                   "Masses: 1, 28, 1, 28\nTheta: 170\nUnits: mb\nSigfactors: 2.0, 0\n"
                                   "Enfactors: 1000, 0, 0, 0\n",
                                   "Nvalues: 3\nData:\n2.0, 0.01, 5.0, 0.5\n\n1.0 0.02 4.0 0.4\n"
                                   "# a remark\n1.5\t0.03\t3.0\t0.3\nEndData:\n9 9 9 9\n"));
    TCrSecData d(2, true);
    d.FileName = "rows.r33";
    bool error = false, usable = true;
    R33io::ReadR33FileHeader(d, error, usable);
    ASSERT_FALSE(error);
    EXPECT_EQ(d.EMin, 1000);
    EXPECT_EQ(d.EMax, 2000);
    // Points come back sorted by energy: 1.0, 1.5 and 2.0 become 1000, 1500 and 2000 keV. Commas,
    // tabs, a blank line and a "#" remark are all accepted, and the row after EndData is not read.
    R33io::ReadR33FileData(d, error, true);
    ASSERT_FALSE(error);
    ASSERT_EQ(d.NumPoints, 3);
    const double e[] = {1000, 1500, 2000}, s[] = {8, 6, 10}, de[] = {20, 30, 10}, ds[] = {0.8, 0.6, 1.0};
    for (int i = 1; i <= 3; ++i) {
        EXPECT_DOUBLE_EQ(d.PointE(i), e[i - 1]);
        EXPECT_DOUBLE_EQ(d.PointS(i), s[i - 1]);
        EXPECT_DOUBLE_EQ(d.PointEErr(i), de[i - 1]);
        EXPECT_DOUBLE_EQ(d.PointSErr(i), ds[i - 1]);
    }
}

TEST_F(R33HeaderTest, RowWithoutAValueMakesTheFileCorrupt)
{
    // A second column that is not a number, a row of two values, and a row of one value each make
    // both passes refuse the file.
    for (const char* row : {"1500 abc 2.0 0.1", "1500 3.0", "1500"}) {
        SCOPED_TRACE(row);
        writeCrSecFile("corrupt.r33", r33("28Si(p,p)28Si", "Masses: 1, 28, 1, 28\nTheta: 170\nUnits: mb\n",
                                          std::string("Data:\n1000 0 1 0\n") + row + "\n2000 0 2 0\nEndData:\n"));
        TCrSecData d(2, true);
        d.FileName = "corrupt.r33";
        bool error = false, usable = true;
        R33io::ReadR33FileHeader(d, error, usable);
        EXPECT_TRUE(error);
        error = false;
        R33io::ReadR33FileData(d, error, true);
        EXPECT_TRUE(error);
        // After a refused data pass, neither the values nor their errors are held.
        EXPECT_EQ(d.NumPoints, 0);
        EXPECT_FALSE(d.HasData());
        EXPECT_FALSE(d.HasErrorData());
    }
    // A remark after the four values does not spoil a row.
    writeCrSecFile("remark.r33", r33("28Si(p,p)28Si", "Masses: 1, 28, 1, 28\nTheta: 170\nUnits: mb\n",
                                     "Data:\n1000 0 1 0 ! start\n2000 0 2\nEndData:\n"));
    TCrSecData d(2, true);
    d.FileName = "remark.r33";
    bool error = false, usable = true;
    R33io::ReadR33FileHeader(d, error, usable);
    R33io::ReadR33FileData(d, error, true);
    ASSERT_FALSE(error);
    ASSERT_EQ(d.NumPoints, 2);
    // The second row has only three values; it is still read, with its value error taken as 0.
    EXPECT_EQ(d.PointS(2), 2);
    EXPECT_EQ(d.PointSErr(2), 0);
}

// ---------------------------------------------------------------------------
// Published sample files

class R33SampleTest : public CrossSectionFixture {
protected:
    // The base set-up runs first. The sample directory is then chosen so the tests can name the
    // published files by relative path.
    void SetUp() override
    {
        CrossSectionFixture::SetUp();
        useSampleCrSecDir();
    }
};

TEST_F(R33SampleTest, Oxygen16AlphaElastic)
{
    TCrSecData d(2, false);
    d.FileName = "IBANDL/O16_aa0_160deg_SigmaCalc.r33";
    bool error = false, usable = true;
    R33io::ReadR33FileHeader(d, error, usable);
    ASSERT_FALSE(error);
    ASSERT_TRUE(usable);
    EXPECT_EQ(d.ZAA, 8);
    EXPECT_EQ(d.ZA, 2);
    EXPECT_EQ(d.ZB, 2);
    EXPECT_EQ(d.ZBB, 8);
    EXPECT_EQ(d.Typ, 2);
    EXPECT_EQ(d.CrSecDataTyp, 2); // ratio to Rutherford
    EXPECT_EQ(d.AngleSystem, 0);
    EXPECT_DOUBLE_EQ(d.DataAngle, 160 * Units::DegToRad);
    EXPECT_EQ(d.Q, 0);
    // The range runs from the first to the last energy of the sample's rows.
    EXPECT_EQ(d.EMin, 1769);
    EXPECT_EQ(d.EMax, 6890);
    EXPECT_EQ(d.Reaction, "16O(a,a0)16O   Theta: 160.0");
    EXPECT_EQ(d.Source, "File: IBANDL/O16_aa0_160deg_SigmaCalc.r33   Source: SigmaCalc 2.0. File created 11-10-2021");
    // The expected number matches the "SigmaCalc 2.0" in the Source text checked above.
    EXPECT_EQ(d.SigmaCalcVersionNr(), 2);

    R33io::ReadR33FileData(d, error, false);
    ASSERT_FALSE(error);
    ASSERT_EQ(d.NumPoints, 354);
    EXPECT_EQ(d.PointE(1), 1769);
    EXPECT_EQ(d.PointE(354), 6890);
    bool found = false;
    for (int i = 1; i <= d.NumPoints; ++i) {
        // The resonance point is found by exact match on its energy, 3039.
        if (d.PointE(i) == 3039) {
            found = true;
            EXPECT_DOUBLE_EQ(d.PointS(i), 19.113); // the resonance, far above Rutherford
        }
        // Each energy must exceed the one before it, so after sorting the sample holds no repeated
        // energy.
        if (i > 1) {
            EXPECT_LT(d.PointE(i - 1), d.PointE(i));
        }
    }
    EXPECT_TRUE(found);
}

// Unscreened laboratory Rutherford cross section (mb/sr), closed form.
double rutherfordLab(int z1, int z2, double m1, double m2, double e, double theta)
{
    // x is the projectile-to-target mass ratio times sin(theta). r = sqrt(1 - x^2) is real only
    // while x <= 1. Worked for 4 on 16 at 160 degrees: x = 0.25 * 0.342 = 0.0855, so r = 0.9963.
    const double x = m1 / m2 * std::sin(theta);
    const double r = std::sqrt(1 - x * x);
    // k is the charge product over the energy, so the result falls as 1/E^2.
    const double k = z1 * z2 / e;
    // k^2 is multiplied by the laboratory factor (r + cos(theta))^2 / (sin^4(theta) r).
    return 1295935.819480309 * k * k * 4 * std::pow(r + std::cos(theta), 2) / (std::pow(std::sin(theta), 4) * r);
}

TEST_F(R33HeaderTest, TotalCrossSectionStaysTotalWhateverTheKeywordOrder)
{
    // Two rows, 50 at 1000 and 70 at 3000, so the value requested at 2000 falls between them.
    const std::string rows = "Data:\n1000 0 50 0\n3000 0 70 0\nEndData:\n";
    const std::string masses = "Masses: 1, 28, 1, 28\n";
    // A total can be stated by "Theta: Total" or by "Distribution: Total", before or after the
    // Units line. All four orders must give kind 1 and the same cross section.
    const std::string orders[] = {
        masses + "Units: mb\nTheta: Total\n",
        masses + "Theta: Total\nUnits: mb\n",
        masses + "Theta: 170\nDistribution: Total\nUnits: mb\n",
        masses + "Theta: 170\nUnits: mb\nDistribution: Total\n",
    };
    // The value from the first order becomes the reference that every later order must match
    // exactly.
    double reference = -1;
    for (const std::string& header : orders) {
        SCOPED_TRACE(header);
        writeCrSecFile("total.r33", r33("28Si(p,p)28Si", header, rows));
        TCrSecData d(2, false);
        d.FileName = "total.r33";
        bool error = false, usable = true;
        R33io::ReadR33FileHeader(d, error, usable);
        R33io::ReadR33FileData(d, error, false);
        ASSERT_FALSE(error);
        ASSERT_TRUE(usable);
        EXPECT_EQ(d.CrSecDataTyp, 1);
        TListOfCrSecs list;
        // The set is added to a list, and the isotope is made silicon with the mass the header
        // found; Init must then pick up exactly this one set.
        list.AddCrSec(d, true);
        TIsotope si;
        si.SetZAndM(14, d.MAA);
        si.Init(list);
        ASSERT_EQ(si.NumCrSecs, 1);
        const double sigma = si.CrossSec(2000, 170 * Units::DegToRad, 1, 0);
        if (reference < 0)
            reference = sigma;
        EXPECT_DOUBLE_EQ(sigma, reference);
    }
}

TEST_F(R33SampleTest, RatioDataGiveRatioTimesRutherford)
{
    TListOfCrSecs list;
    TCrSecData d(2, false);
    d.FileName = "IBANDL/O16_aa0_160deg_SigmaCalc.r33";
    bool error = false, usable = true;
    R33io::ReadR33FileHeader(d, error, usable);
    R33io::ReadR33FileData(d, error, false);
    ASSERT_FALSE(error);
    list.AddCrSec(d, true);
    TIsotope o16;
    o16.SetZAndM(8, d.MAA);
    o16.Init(list);
    ASSERT_EQ(o16.NumCrSecs, 1);
    const double theta = 160 * Units::DegToRad;
    // At 3039 keV the sample's ratio is 19.113, so the isotope's cross section must equal that
    // ratio times the laboratory Rutherford value at 160 degrees, within one part in a million.
    const double sigma = o16.CrossSec(3039, theta, 1, 0);
    // MA and MAA are the masses the header set, and MAA also sets the isotope's mass above.
    const double ruth = rutherfordLab(2, 8, d.MA, d.MAA, 3039, theta);
    EXPECT_NEAR(sigma, 19.113 * ruth, 1e-6 * sigma);
    // This check holds regardless of the exact ratio: the resonance must lift the value well above
    // Rutherford.
    EXPECT_GT(sigma, 10 * ruth);
}

TEST_F(R33SampleTest, Lithium7ProtonAlphaWithErrors)
{
    // Constructed with true and read below with true, the sample's error columns reach PointEErr
    // and PointSErr.
    TCrSecData d(2, true);
    d.FileName = "IBANDL/Li7_pa0_160deg_Paneta2012.r33";
    bool error = false, usable = true;
    R33io::ReadR33FileHeader(d, error, usable);
    ASSERT_FALSE(error);
    ASSERT_TRUE(usable);
    EXPECT_EQ(d.ZAA, 3);
    EXPECT_EQ(d.ZA, 1);
    // The outgoing particle is an alpha, so ZB and ZBB are both 2.
    EXPECT_EQ(d.ZB, 2);
    EXPECT_EQ(d.ZBB, 2);
    EXPECT_EQ(d.Typ, 4);
    // The Q value is taken from the sample: 17346.82.
    EXPECT_DOUBLE_EQ(d.Q, 17346.82);
    EXPECT_EQ(d.CrSecDataTyp, 0);
    EXPECT_EQ(d.EMin, 1498);
    EXPECT_EQ(d.EMax, 6999);
    R33io::ReadR33FileData(d, error, true);
    ASSERT_FALSE(error);
    ASSERT_EQ(d.NumPoints, 66);
    EXPECT_DOUBLE_EQ(d.PointS(1), 2.21);
    EXPECT_DOUBLE_EQ(d.PointEErr(1), 3);
    EXPECT_DOUBLE_EQ(d.PointSErr(1), 0.09);
}

} // namespace
