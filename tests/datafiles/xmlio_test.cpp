// XML layer: text forms, unit conversions, navigation, references and names.
#include "datafiles/globals.h"
#include "datafiles/xml/xmlio.h"

#include "support/testsupport.h"

#include <QLocale>

#include <clocale>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

using namespace Uidf;

namespace {

// Registered as a global environment, so InitDatafilesGlobals runs once before the first test and
// DoneDatafilesGlobals once after the last, not around each test.
class DatafilesEnvironment : public ::testing::Environment {
public:
    void SetUp() override { InitDatafilesGlobals(); }
    void TearDown() override { DoneDatafilesGlobals(); }
};
// AddGlobalTestEnvironment takes ownership of the environment; the constant exists only so the
// registration runs during static initialization, and maybe_unused keeps the otherwise unread name
// quiet.
[[maybe_unused]] ::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new DatafilesEnvironment);

// In the case tables NaN stands for "the default must come back", and it is also formatted itself
// as a value.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Owns a parsed document for one test.
struct Doc {
    // owned must be declared before doc because the initializer of doc reads owned.get(); when
    // parsing fails owned is empty, doc is null, and tests check doc before using it.
    explicit Doc(const std::string& text) : owned(IDFGetDocFromMemory(text)), doc(owned.get()) {}
    xmlNodePtr root() const { return xmlDocGetRootElement(doc); }
    TDocPtr owned;
    xmlDocPtr doc;
};

// Puts the body under an idf root with the IDF namespace as default and the tv prefix bound to the
// program namespace, so bodies can use unprefixed IDF elements next to tv: elements.
std::string Wrap(const std::string& body)
{
    return "<?xml version=\"1.0\"?>\n<idf xmlns=\"http://idf.schemas.itn.pt\" "
           "xmlns:tv=\"http://www.orlavik.org/tarvex\">" +
           body + "</idf>";
}

} // namespace

// ---------------------------------------------------------------------------
// Text forms

TEST(IdfTextForms, RealsAreWrittenIn23CharacterExponentForm)
{
    // Each value with its exact text: a sign column (blank for positive and for -0.0), a mantissa
    // of one digit and 14 decimals, E, then a signed four-digit exponent: 1 + 16 + 1 + 1 + 4 = 23
    // characters; Inf and NaN are right-aligned in the same width.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {1.5, " 1.50000000000000E+0000"},
        {-0.002, "-2.00000000000000E-0003"},
        {0.0, " 0.00000000000000E+0000"},
        {-0.0, " 0.00000000000000E+0000"},
        {12345.678, " 1.23456780000000E+0004"},
        {1e-300, " 1.00000000000000E-0300"},
        {-6.02214129e23, "-6.02214129000000E+0023"},
        {0.1234567890123456789, " 1.23456789012346E-0001"}, // mantissa rounded to 15 digits
        {9.999999999999999, " 1.00000000000000E+0001"},
        // 15 digits would round beyond the largest number: 17 (25 characters)
        {std::numeric_limits<double>::max(), " 1.7976931348623157E+0308"}, // reads back
        {HUGE_VAL, "                   +Inf"},
        {-HUGE_VAL, "                   -Inf"},
        {kNaN, "                    Nan"},
    };
    for (const auto& c : cases) {
        const std::string s = IDFFloatToStr(c.value);
        EXPECT_EQ(s, c.text) << c.value;
        // Only the largest double is longer: its 17-digit mantissa "1.7976931348623157" takes 18
        // characters, plus sign and the six-character exponent gives 25.
        EXPECT_EQ(s.size(), c.value == std::numeric_limits<double>::max() ? 25u : 23u);
    }
}

TEST(IdfTextForms, RealsReadBackAsWritten)
{
    // The fixed seed repeats the same 2000 values every run; mantissas in (-10, 10) times 10^-200
    // to 10^200 span about 400 decades.
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> mant(-10.0, 10.0);
    std::uniform_int_distribution<int> ex(-200, 200);
    for (int i = 0; i < 2000; ++i) {
        const double v = mant(rng) * std::pow(10.0, ex(rng));
        const double back = IDFStrToFloat(IDFFloatToStr(v), kNaN);
        // Fifteen significant digits lose up to half a unit in the last digit, about 5e-15
        // relative, so a relative tolerance of 1e-14 holds for every magnitude.
        EXPECT_NEAR(back, v, std::fabs(v) * 1e-14) << IDFFloatToStr(v);
        // Number lists are formatted straight into a buffer: same text as one by one.
        char buf[IDFFloatWidth];
        // The string is built from exactly IDFFloatWidth bytes, so no terminating zero is read
        // from buf.
        IDFFloatToChars(buf, v);
        EXPECT_EQ(std::string(buf, IDFFloatWidth), IDFFloatToStr(v));
    }
    // Infinite and NaN texts come back as infinity and NaN, not as the default 0.
    EXPECT_TRUE(std::isinf(IDFStrToFloat(IDFFloatToStr(-HUGE_VAL), 0)));
    EXPECT_TRUE(std::isnan(IDFStrToFloat(IDFFloatToStr(kNaN), 0)));
}

TEST(IdfTextForms, StrToFloatAcceptsOnlyPlainNumbers)
{
    const struct {
        const char* text;
        double expected; // NaN: the default (-7) comes back
    } cases[] = {
        {"1.5", 1.5},   {"  1.5", 1.5}, {"+2", 2},       {"-2.5e3", -2500}, {"1E-3", 0.001}, {".5", 0.5},  {"5.", 5},
        {"1.5 ", kNaN}, {"", kNaN},     {" ", kNaN},     {"1,5", kNaN},     {"abc", kNaN},   {"1e", kNaN}, {"e5", kNaN},
        {"--1", kNaN},  {"0x10", kNaN}, {"1.5.2", kNaN}, {"1e400", kNaN},   {"12abc", kNaN},
    };
    // For each rejected text both the default comes back unchanged and IDFStrIsFloat says false,
    // so the two functions agree on what a number is.
    for (const auto& c : cases) {
        const double got = IDFStrToFloat(c.text, -7.0);
        if (std::isnan(c.expected)) {
            EXPECT_EQ(got, -7.0) << '"' << c.text << '"';
            EXPECT_FALSE(IDFStrIsFloat(c.text)) << c.text;
        } else {
            EXPECT_DOUBLE_EQ(got, c.expected) << c.text;
            EXPECT_TRUE(IDFStrIsFloat(c.text)) << c.text;
        }
    }
}

// A leading $ reads hex ("$1F" is 31); 99999999999 overflows int and gives the default, while
// 2147483647, the largest int, is accepted.
TEST(IdfTextForms, StrToIntUsesDecimalIntegerRules)
{
    const struct {
        const char* text;
        int expected;
    } cases[] = {{"42", 42},
                 {"-17", -17},
                 {"+5", 5},
                 {" 7", 7},
                 {"$1F", 31},
                 {"", -1},
                 {"1.0", -1},
                 {"7 ", -1},
                 {"abc", -1},
                 {"99999999999", -1},
                 {"2147483647", 2147483647},
                 {"--3", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(IDFStrToInt(c.text, -1), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(IDFIntToStr(-12), "-12");
}

// Every character that cannot belong to a number separates, runs of separators give no empty
// entries, and an unreadable token such as "a" is skipped rather than ending the list.
TEST(IdfTextForms, NumberListsSplitOnAnySeparator)
{
    const struct {
        const char* text;
        std::vector<double> expected;
    } cases[] = {
        {"1, 2;\t3", {1, 2, 3}},       {"1,,2", {1, 2}}, {"1 a 3", {1, 3}},
        {"\r\n 4.5e1\n-1 ", {45, -1}}, {"", {}},         {" ;, ", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IDFStrToFloatArray(c.text), c.expected) << c.text;
    // The second argument is a list the parsed values are appended to: {1, 2} plus "3 4" gives 1 2
    // 3 4.
    EXPECT_EQ(IDFStrToFloatArray("3 4", {1, 2}), (std::vector<double>{1, 2, 3, 4}));

    const double v[] = {1.5, -0.002};
    // Values are written in the 23-character form joined by one blank; a count of 0 gives an empty
    // string.
    EXPECT_EQ(IDFFloatArrayToStr(v, 2), " 1.50000000000000E+0000 -2.00000000000000E-0003");
    EXPECT_EQ(IDFFloatArrayToStr(v, 0), "");
}

// Dates are fractional days since 1899-12-30, the time of day being the fraction: 05:06:07 is
// 18367 s / 86400 = 0.21258 of a day.
TEST(IdfTextForms, DatesUseFixedPatternWhateverTheLocale)
{
    // 2021-03-04 05:06:07 is day 44259 after 1899-12-30.
    const double dt = 44259.0 + (5 * 3600 + 6 * 60 + 7) / 86400.0;
    // The default locale is copied first and restored at the end, so later tests are not formatted
    // in German.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const char* c = std::setlocale(LC_ALL, "de_DE.UTF-8"); // used when installed
    EXPECT_EQ(IDFDateTimeToStr(dt), "2021-03-04 05:06:07");
    EXPECT_EQ(IDFFloatToStr(1.5), " 1.50000000000000E+0000");
    EXPECT_DOUBLE_EQ(IDFStrToFloat("1.5", 0), 1.5);
    EXPECT_NEAR(IDFStrToDateTime("2021-03-04 05:06:07"), dt, 1e-9);
    // setlocale returns null when the German locale is not installed; the C locale then stays in
    // force, so it is put back only when it was changed.
    if (c != nullptr)
        std::setlocale(LC_ALL, "C.UTF-8");
    QLocale::setDefault(saved);

    // The T separator, a time without seconds and a bare date are read; other patterns, 30
    // February, hour 25 and empty text all give 0.0.
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"2021-03-04T05:06:07", dt},
        {"2021-03-04 05:06", 44259.0 + (5 * 60 + 6) / 1440.0},
        {"2021-03-04", 44259.0},
        {"1899-12-30 00:00:00", 0.0},
        {"2000-02-29 12:00:00", 36585.5},
        {"04.03.2021 05:06:07", 0.0},
        {"2021-02-30 00:00:00", 0.0},
        {"2021-03-04 25:00:00", 0.0},
        {"", 0.0},
    };
    for (const auto& k : cases)
        EXPECT_NEAR(IDFStrToDateTime(k.text), k.expected, 1e-9) << k.text;
    EXPECT_EQ(IDFDateTimeToStr(36585.5), "2000-02-29 12:00:00");
    // 86399.9996 s is 0.4 ms before midnight; rounding to whole seconds carries into the date,
    // giving the next day at 00:00:00.
    EXPECT_EQ(IDFDateTimeToStr(44259.0 + 86399.9996 / 86400.0), "2021-03-05 00:00:00");
}

// A leading mass number and an element symbol, blanks around them ignored; any other form gives an
// empty symbol and mass 0.
TEST(IdfTextForms, ParseIsotopeSplitsMassNumberAndSymbol)
{
    const struct {
        const char* text;
        const char* symbol;
        int mass;
    } cases[] = {{"28Si", "Si", 28}, {"He", "He", 0}, {"12C", "C", 12}, {" 4 He ", "He", 4}, {"natSi", "", 0},
                 {"Si 28", "", 0},   {"", "", 0},     {"28", "", 0},    {"Si 1 O 2", "", 0}};
    // The outputs are preset to "junk" and -5, so the checks prove ParseIsotope overwrites both
    // even when it rejects the text.
    for (const auto& c : cases) {
        std::string s = "junk";
        int m = -5;
        ParseIsotope(c.text, s, m);
        EXPECT_EQ(s, c.symbol) << c.text;
        EXPECT_EQ(m, c.mass) << c.text;
    }
}

// ---------------------------------------------------------------------------
// Unit conversions against independent values

TEST(IdfUnits, PlainConvertersAcceptListedUnitsOnly)
{
    using Conv = std::function<double(std::string_view, std::string_view, double)>;
    // Returned for a unit not listed (matching is case-sensitive: "Degree" and "KeV" fail), an
    // empty unit, or text that is no number.
    const double def = -99;
    // Angles come out in radians, energies in eV, lengths in m, times in s, fractions from
    // percent, and cross sections in barn or barn per steradian: 1 cm2 is 1e24 b and 2 b/msr is
    // 2000 b/sr.
    const struct {
        Conv f;
        const char* text;
        const char* units;
        double expected;
    } cases[] = {
        {IDFConvertAngle, "180", "degree", M_PI},
        {IDFConvertAngle, "5", "mrad", 0.005},
        {IDFConvertAngle, "1", "Degree", def},
        {IDFConvertAngle2, "4", "degree^2", 4 * (M_PI / 180) * (M_PI / 180)},
        {IDFConvertEnergy, "2", "MeV", 2e6},
        {IDFConvertEnergy, "2", "KeV", def},
        {IDFConvertEnergy, "2", "", def},
        {IDFConvertEnergy, "two", "keV", def},
        {IDFConvertEnergy2, "3", "keV^2", 3e6},
        {IDFConvertEnergyChannel, "1.5", "keV/channel", 1500},
        {IDFConvertEnergyChannel2, "0.001", "keV/channel^2", 1},
        {IDFConvertLength, "100", "nm", 1e-7},
        {IDFConvertLength, "3", "Angstrom", 3e-10},
        {IDFConvertLength, "3", "A", 3e-10},
        {IDFConvertSolidAngle, "10", "msr", 0.01},
        {IDFConvertSolidAngle, "2", "srad", 2},
        {IDFConvertTime, "250", "ns", 2.5e-7},
        {IDFConvertTime, "3", "msec", 0.003},
        {IDFConvertTime2, "4", "us^2", 4e-12},
        {IDFConvertConcentration, "25", "at%", 0.25},
        {IDFConvertConcentration, "25", "vol%", def},
        {IDFConvertVolumeFraction, "25", "vol%", 0.25},
        {IDFConvertCrossSectionTotal, "1", "cm2", 1e24},
        {IDFConvertCrossSectionTotal, "5", "mb", 0.005},
        {IDFConvertCrossSectionDifferential, "1", "mb/sr", 0.001},
        {IDFConvertCrossSectionDifferential, "2", "b/msr", 2000},
        {IDFConvertCrossSectionDifferential, "1", "mb/foo", def},
        {IDFConvertCrossSectionDifferential, "1", "foo/sr", 0},
        {IDFConvertCrossSectionDifferential, "1", "mb", def},
    };
    // The tolerance is relative, 1e-12 of the expected value, so a case expecting 0 must match
    // exactly.
    for (const auto& c : cases)
        EXPECT_NEAR(c.f(c.text, c.units, def), c.expected, std::fabs(c.expected) * 1e-12) << c.text << " " << c.units;
}

TEST(IdfUnits, ArealDensityFluenceAndSolidAngle)
{
    // 1 ug/cm2 of Si: 1e-6 g / 28.0855 g/mol * 6.02214129e23 /mol = 21.442e15 atoms/cm2.
    EXPECT_NEAR(IDFConvertThickness("1", "ug/cm2", 28.0855, -1), 21.442, 0.001);
    // A thousand times the ug/cm2 result, as 1 mg is 1000 ug.
    EXPECT_NEAR(IDFConvertThickness("1", "mg/cm2", 28.0855, -1), 21442.2, 0.1);
    // Mass units need a molar mass: with 0 the default comes back, and a length unit is not an
    // areal density at all.
    EXPECT_EQ(IDFConvertThickness("1", "ug/cm2", 0.0, -1), -1);
    EXPECT_EQ(IDFConvertThickness("1", "nm", 28.0855, -1), -1);
    // 100 nm at 0.5e23 atoms/cm3: 1e-5 cm * 0.5e23 /cm3 = 500e15 atoms/cm2.
    const double density = IDFConvertDensity("0.5", "1e23at/cm3", 0, -1);
    // 1e10 turns m into cm (1e2) and the 1e23 and 1e15 units into each other (1e8): 0.5 * 1e10 *
    // 1e-7 m = 500.
    EXPECT_NEAR(density * 1e10 * IDFConvertLength("100", "nm", -1), 500.0, 1e-9);
    EXPECT_NEAR(IDFConvertDensity("5e22", "at/cm3", 0, -1), 0.5, 1e-12);
    EXPECT_NEAR(IDFConvertDensity("5", "1e22at/cm3", 0, -1), 0.5, 1e-12);
    // Silicon 2.33 g/cm3: 2.33 / 28.0855 * 6.02214129e23 = 0.49960e23 atoms/cm3.
    EXPECT_NEAR(IDFConvertDensity("2.33", "g/cm3", 28.0855, -1), 0.4996, 1e-4);
    // 2330 kg/m3 is the same 2.33 g/cm3, so the same result.
    EXPECT_NEAR(IDFConvertDensity("2330", "kg/m3", 28.0855, -1), 0.4996, 1e-4);
    EXPECT_EQ(IDFConvertDensity("2.33", "g/cm3", 0, -1), -1);
    // 1 uC of doubly charged ions: 1e-6 / (2 * 1.602176565e-19) = 3.1207e12 particles.
    EXPECT_NEAR(IDFConvertFluence("1", "uC", 2, -1) / 1e12, 3.1207, 1e-4);
    EXPECT_NEAR(IDFConvertFluence("1", "Coulomb", 1, -1), 6.2415e18, 1e15);
    // pCoulomb does not use the charge state: 1 with charge 2 gives the same 6.2415e18 as 1
    // Coulomb with charge 1.
    EXPECT_NEAR(IDFConvertFluence("1", "pCoulomb", 2, -1), 6.2415e18, 1e15);
    // #particles passes through unchanged, whatever the charge state.
    EXPECT_EQ(IDFConvertFluence("1e9", "#particles", 2, -1), 1e9);
    // Charge units need a non-zero charge state; mC is not among the listed units.
    EXPECT_EQ(IDFConvertFluence("1", "uC", 0, -1), -1);
    EXPECT_EQ(IDFConvertFluence("1", "mC", 1, -1), -1);
    // A 10 mm x 10 mm aperture at 100 mm subtends 100 mm2 / (100 mm)2 = 10 msr.
    EXPECT_NEAR(IDFConvertSolidAngle("10", "msr", -1), 100.0 / (100.0 * 100.0), 1e-15);
}

// Every mode ends as a FWHM: sigma is multiplied by 2.35482, a variance first has its square root
// taken: 4 keV^2 gives 2 keV sigma, then 2 * 2.35482 * 1000 eV.
TEST(IdfUnits, SpreadsConvertToFWHM)
{
    const double def = -1;
    const double fwhmPerSigma = 2.0 * std::sqrt(2.0 * std::log(2.0)); // 2.35482...
    const struct {
        const char* text;
        const char* units;
        const char* mode;
        double expected;
    } cases[] = {
        {"4", "keV^2", "variance", 2 * fwhmPerSigma * 1000},
        {"1", "keV", "sigma", fwhmPerSigma * 1000},
        {"1", "keV", "FWHM", 1000},
        {"1", "keV", "fwhm", 1000},
        {"1", "keV", "", 1000},
        {"1", "keV", "HWHM", def},
        {"4", "keV", "variance", def}, // a plain unit is no variance unit
        {"-4", "keV^2", "variance", def},
        {"1", "keV^2", "sigma", def},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(IDFConvertEnergySpread(c.text, c.units, c.mode, def), c.expected, 1e-6)
            << c.text << " " << c.units << " " << c.mode;
    EXPECT_NEAR(IDFConvertEnergySpread("1", "keV", "sigma", def), 2354.82004503, 1e-8);
    // sqrt(1 ns^2) is 1e-9 s of sigma, times 2.35482 for the FWHM in seconds.
    EXPECT_NEAR(IDFConvertTimeSpread("1", "ns^2", "variance", def), 1e-9 * fwhmPerSigma, 1e-18);
    EXPECT_NEAR(IDFConvertAngleSpread("1", "degree", "sigma", def), M_PI / 180 * fwhmPerSigma, 1e-12);
    // Uniformity: sigma converts, every other mode keeps the value.
    EXPECT_NEAR(IDFConvertUniformity("10", "1e15at/cm2", "sigma", 0, def), 23.5482004503, 1e-9);
    EXPECT_EQ(IDFConvertUniformity("10", "1e15at/cm2", "variance", 0, def), 10);
    EXPECT_EQ(IDFConvertUniformity("10", "1e15at/cm2", "HWHM", 0, def), 10);
    EXPECT_EQ(IDFConvertUniformity("10", "ug/cm2", "sigma", 0, def), def);
}

// ---------------------------------------------------------------------------
// Documents, navigation and typed getters

TEST(IdfDocuments, RootMustBeIdf)
{
    // Each of these fails to give a document: a root other than idf, malformed XML, empty text and
    // a file that does not exist.
    EXPECT_EQ(IDFGetDocFromMemory("<?xml version=\"1.0\"?><other/>"), nullptr);
    EXPECT_EQ(IDFGetDocFromMemory("<idf><unclosed></idf>"), nullptr);
    EXPECT_EQ(IDFGetDocFromMemory(""), nullptr);
    EXPECT_EQ(IDFGetDoc("/nonexistent/file.xml"), nullptr);
    // A root named idf in no namespace is accepted, but nothing IDF is found in it.
    Doc plain("<idf><sample/></idf>");
    ASSERT_NE(plain.doc, nullptr);
    EXPECT_TRUE(IDFCheckDoc(plain.doc));
    EXPECT_EQ(IDFNumberOfSamples(plain.doc), 0);
    EXPECT_FALSE(IDFCheckDoc(nullptr));
}

TEST(IdfDocuments, EntitiesOfADocumentAreNotExpanded)
{
    // Ten levels of ten references each would expand to 10^10 characters.
    std::string dtd = "<!DOCTYPE idf [<!ENTITY l0 \"lol\">";
    for (int i = 1; i <= 10; ++i) {
        dtd += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k)
            dtd += "&l" + std::to_string(i - 1) + ";";
        dtd += "\">";
    }
    dtd += "]>";
    Doc d("<?xml version=\"1.0\"?>" + dtd +
          "<idf xmlns=\"http://idf.schemas.itn.pt\"><description>a&l10;b</description><x>1 &l10; 2</x></idf>");
    // The test is passed either by the parser refusing the document or by the references being
    // dropped.
    if (d.doc == nullptr)
        return; // refused by the parser: just as good
    // The reference contributes no text, so only the characters around it remain.
    EXPECT_EQ(IDFGetContent(IDFGetFirstChild(d.root(), "description")), "ab");
    EXPECT_EQ(IDFGetDoubleArray(IDFGetFirstChild(d.root(), "x")), (std::vector<double>{1, 2}));
}

TEST(IdfDocuments, NavigationRespectsNamespaces)
{
    // Two IDF b elements enclose a b in the program namespace, followed by an IDF c.
    Doc d(Wrap("<a><b>idf b</b><tv:b>tarvex b</tv:b><b>second idf b</b><c/></a>"));
    ASSERT_NE(d.doc, nullptr);
    xmlNodePtr a = IDFGetFirstChild(d.root(), "a");
    ASSERT_NE(a, nullptr);
    xmlNodePtr b1 = IDFGetFirstChild(a, "b");
    EXPECT_EQ(IDFGetContent(b1), "idf b");
    // The next-child search skips the tv:b between the two IDF b elements.
    EXPECT_EQ(IDFGetContent(IDFGetNextChild(b1, "b")), "second idf b");
    EXPECT_EQ(IDFGetContent(TARVEXGetFirstChild(a, "b")), "tarvex b");
    // There is only one tv:b, and the IDF c is not found by a program-namespace search.
    EXPECT_EQ(TARVEXGetNextChild(TARVEXGetFirstChild(a, "b"), "b"), nullptr);
    EXPECT_EQ(TARVEXGetFirstChild(a, "c"), nullptr);
    EXPECT_EQ(IDFGetParent(b1), a);
    EXPECT_EQ(IDFGetParent(TARVEXGetFirstChild(a, "b")), nullptr); // the node itself is not in the IDF namespace
    EXPECT_EQ(IDFGetName(b1), "b");
    EXPECT_EQ(IDFGetName(nullptr), "");
    // After the first b is deleted the former second b is the first; deleting null does nothing.
    Xmlutils::DeleteNode(b1);
    Xmlutils::DeleteNode(nullptr);
    EXPECT_EQ(IDFGetContent(IDFGetFirstChild(a, "b")), "second idf b");
    // Chains through missing nodes need no tests in between.
    EXPECT_EQ(IDFGetContent(IDFGetFirstChild(IDFGetFirstChild(nullptr, "x"), "y")), "");
    // A missing node gives the default, not an error.
    EXPECT_EQ(IDFGetEnergy(IDFGetFirstChild(d.root(), "missing"), 7.0), 7.0);
}

// The query uses the prefixes idf and tarvex, not the document's tv: they are matched by
// namespace, whatever prefix the document declares.
TEST(IdfDocuments, NodeSetsUseRegisteredPrefixes)
{
    Doc d(Wrap("<sample/><sample><tv:x/></sample><sample/>"));
    const TNodeSetPtr set = Xmlutils::GetNodeSet(d.doc, "//idf:idf/idf:sample");
    EXPECT_EQ(Xmlutils::NumberOfNodesInSet(set), 3);
    // Set positions count from 1, so 0 and 4 give null for three nodes, while 3 is the last.
    EXPECT_EQ(Xmlutils::GetNodeFromSet(set, 0), nullptr);
    EXPECT_EQ(Xmlutils::GetNodeFromSet(set, 4), nullptr);
    EXPECT_NE(Xmlutils::GetNodeFromSet(set, 3), nullptr);
    // A query with no match gives a null set, not an empty one, and counting a null set gives 0.
    EXPECT_EQ(Xmlutils::GetNodeSet(d.doc, "//idf:nothing"), nullptr);
    EXPECT_EQ(Xmlutils::NumberOfNodesInSet(Xmlutils::GetNodeSet(d.doc, "//tarvex:x")), 1);
    EXPECT_EQ(IDFNumberOfSamples(d.doc), 3);
    // IDFSamplePtr also counts from 1: sample 2 is the one after the first.
    EXPECT_EQ(IDFSamplePtr(d.doc, 2), IDFGetNextChild(IDFGetFirstChild(d.root(), "sample"), "sample"));
    EXPECT_EQ(Xmlutils::NumberOfNodesInSet(nullptr), 0);
}

TEST(IdfDocuments, TypedGettersReadContentUnitsAndMode)
{
    // Blanks around the units attribute and around numbers and strings are trimmed before use; bad
    // has a unit in the wrong case and nounit no units attribute.
    Doc d(Wrap("<e units=\" keV \">  2.5 </e><bad units=\"KeV\">1</bad><nounit>1</nounit>"
               "<s units=\"keV^2\" mode=\"variance\">4</s><b> TRUE </b><i>12</i><f>x</f>"
               "<t units=\"nm\">100</t><q><x>1 2</x><y>1 1</y></q><q2><x>1 2 3</x><y>3 1</y></q2>"
               "<fl units=\"uC\">1</fl><str>  text  </str><empty/>"));
    xmlNodePtr r = d.root();
    EXPECT_DOUBLE_EQ(IDFGetEnergy(IDFGetFirstChild(r, "e"), 0), 2500);
    EXPECT_EQ(IDFGetEnergy(IDFGetFirstChild(r, "bad"), -1), -1);
    EXPECT_EQ(IDFGetEnergy(IDFGetFirstChild(r, "nounit"), -1), -1);
    // 4 keV^2 variance is 2 keV sigma, 2000 eV * 2.35482 as FWHM.
    EXPECT_NEAR(IDFGetEnergySpread(IDFGetFirstChild(r, "s"), 0), 2000 * 2.354820045031, 1e-6);
    EXPECT_TRUE(IDFGetBoolean(IDFGetFirstChild(r, "b"), false));
    EXPECT_TRUE(IDFGetBoolean(IDFGetFirstChild(r, "i"), true));
    EXPECT_EQ(IDFGetInteger(IDFGetFirstChild(r, "i"), 0), 12);
    // Empty content or content that is no number gives the default.
    EXPECT_EQ(IDFGetInteger(IDFGetFirstChild(r, "empty"), 5), 5);
    EXPECT_EQ(IDFGetDouble(IDFGetFirstChild(r, "f"), 3.0), 3.0);
    EXPECT_DOUBLE_EQ(IDFGetLength(IDFGetFirstChild(r, "t"), 0), 1e-7);
    EXPECT_EQ(IDFGetString(IDFGetFirstChild(r, "str"), "d"), "text");
    EXPECT_EQ(IDFGetString(IDFGetFirstChild(r, "empty"), "d"), "d");
    EXPECT_EQ(IDFGetUnits(IDFGetFirstChild(r, "e")), "keV");
    // Charge states 1 and 2 with equal weights give 1.5; the fluence uses it.
    xmlNodePtr q = IDFGetFirstChild(r, "q");
    EXPECT_DOUBLE_EQ(IDFGetChargeState(q, 1), 1.5);
    // The fluence uses the averaged state 1.5: 1e-6 C / (1.5 * 1.602176565e-19) is about 4.16e12,
    // so 1e3 is a tight tolerance.
    EXPECT_NEAR(IDFGetFluence(IDFGetFirstChild(r, "fl"), IDFGetChargeState(q, 1), 0), 1e-6 / (1.5 * 1.602176565e-19),
                1e3);
    // A charge state without weight counts with weight 0: (1*3 + 2*1) / 4.
    EXPECT_DOUBLE_EQ(IDFGetChargeState(IDFGetFirstChild(r, "q2"), 1), 1.25);
    // Without a node the given default charge state comes back.
    EXPECT_EQ(IDFGetChargeState(nullptr, 1), 1);
}

namespace {
// The document as libxml2 dumps it.
std::string Dump(xmlDocPtr doc)
{
    // On success the buffer holds the document bytes and size their count; owned frees it, and a
    // failed dump leaves mem null and gives an empty string.
    xmlChar* mem = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(doc, &mem, &size, "UTF-8");
    const TXmlStringPtr owned(mem);
    return owned ? std::string(reinterpret_cast<char*>(mem), static_cast<size_t>(size)) : std::string();
}
} // namespace

TEST(IdfDocuments, WrittenTextIsEscapedAndReadBackEqual)
{
    Doc d(Wrap("<description/><n/>"));
    // Holds every character XML must escape, a literal &amp; that must survive as five characters,
    // and UTF-8 for a-umlaut and micro.
    const std::string text = "Fe & Cr <oxide> \"a\" 'b' &amp; \xC3\xA4 \xC2\xB5m";
    IDFWriteContentAndUnitsAndMode(IDFGetFirstChild(d.root(), "description"), text, "a&b", "<m>");
    IDFWriteContentAndUnits(IDFGetFirstChild(d.root(), "n"), 1.5, "keV");
    const std::string saved = Dump(d.doc);
    Doc back(saved);
    ASSERT_NE(back.doc, nullptr) << saved;
    xmlNodePtr desc = IDFGetFirstChild(back.root(), "description");
    EXPECT_EQ(IDFGetContent(desc), text);
    EXPECT_EQ(IDFGetUnits(desc), "a&b");
    EXPECT_EQ(IDFGetMode(desc), "<m>");
    // Numbers are written with the blank sign column in front, the raw dump shows it, and reading
    // content trims it off.
    EXPECT_EQ(IDFGetContent(IDFGetFirstChild(back.root(), "n")), "1.50000000000000E+0000"); // trimmed
    EXPECT_NE(saved.find("> 1.50000000000000E+0000<"), std::string::npos);
    // Text that XML cannot carry as it stands: control characters become
    // blanks, bytes that are no UTF-8 are taken as Latin-1 (older files).
    xmlNodePtr dn = IDFGetFirstChild(back.root(), "description");
    // The tab is kept, \x01 and \x1A each become a blank, and the lone \xB5 is taken as Latin-1
    // micro and stored as its UTF-8 pair.
    IDFWriteContent(dn, std::string("tab\there\x01\x1A end \xB5m"));
    IDFWriteUnits(dn, std::string("\xB5m"));
    Doc again(Dump(back.doc));
    ASSERT_NE(again.doc, nullptr);
    EXPECT_EQ(IDFGetContent(IDFGetFirstChild(again.root(), "description")), "tab\there   end \xC2\xB5m");
    EXPECT_EQ(IDFGetUnits(IDFGetFirstChild(again.root(), "description")), "\xC2\xB5m");

    // Overwriting replaces the content, also content made of several nodes.
    xmlNodePtr n = IDFGetFirstChild(back.root(), "n");
    // Each writer replaces whatever content there was, so each read sees only the latest value.
    IDFWriteContent(n, 3);
    EXPECT_EQ(IDFGetContent(n), "3");
    IDFWriteBoolean(n, false);
    EXPECT_EQ(IDFGetContent(n), "false");
    const double values[] = {1, 2, 3};
    IDFWriteDoubleArray(n, values, 3);
    EXPECT_EQ(IDFGetDoubleArray(n), (std::vector<double>{1, 2, 3}));
    // Both ends are included: 0 to 3 writes four numbers.
    IDFWriteIntegerRange(n, 0, 3);
    EXPECT_EQ(IDFGetContent(n), "0 1 2 3");
}

TEST(IdfDocuments, ProgramNamespaceIsDeclaredOnDemand)
{
    // Cleared first so no namespace pointer from an earlier document is reused; this document
    // declares only the IDF namespace.
    TarvexNS = nullptr;
    Doc d("<idf xmlns=\"http://idf.schemas.itn.pt\"><a/></idf>");
    xmlNodePtr a = IDFGetFirstChild(d.root(), "a");
    EXPECT_EQ(TARVEXNewChildNode(a, "x"), nullptr); // not declared yet
    EXPECT_EQ(TARVEXGetNS(d.doc), nullptr);
    // Adds the program namespace declaration and caches it in TarvexNS; from then on new
    // program-namespace nodes can be made.
    ASSERT_TRUE(TARVEXEnforceNS(d.doc));
    EXPECT_EQ(TARVEXGetNS(d.doc), TarvexNS);
    xmlNodePtr x = TARVEXNewChildNode(a, "x");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(TARVEXGetFirstChild(a, "x"), x);
    xmlNodePtr y = IDFNewChildNode(x, "y"); // takes the parent's namespace
    EXPECT_EQ(TARVEXGetFirstChild(x, "y"), y);
    // A node made under a in the IDF namespace is found by the IDF search.
    xmlNodePtr z = IDFNewChildNode(a, "z");
    EXPECT_EQ(IDFGetFirstChild(a, "z"), z);
    // An existing declaration (any prefix) is reused.
    Doc e(Wrap("<a/>"));
    xmlNsPtr existing = TARVEXGetNS(e.doc);
    ASSERT_NE(existing, nullptr);
    EXPECT_TRUE(TARVEXEnforceNS(e.doc));
    EXPECT_EQ(TarvexNS, existing);
    // TarvexNS points into a namespace of document e, which is freed at the end of this test, so
    // it is cleared to keep later tests from using it.
    TarvexNS = nullptr;
}

// ---------------------------------------------------------------------------
// Fixed places, references and spectrum names

namespace {
// The repository holds beam b1, geometry g1 and calibration c2, found by id; spectrum 1 has
// everything inline plus a ref to c2 and a ref to no id, spectrum 2 only refs, and sample 2 just
// data. 2.8797932657906435 rad is 165 degrees.
const char* const kTwoSamples = R"(
<repository>
  <beamrepository><beam id="b1"><beamenergy units="MeV">3</beamenergy></beam></beamrepository>
  <geometryrepository><geometry id="g1"><scatteringangle units="degree">150</scatteringangle></geometry></geometryrepository>
  <calibrationsrepository>
    <energycalibration id="c2"><calibrationion>He</calibrationion></energycalibration>
  </calibrationsrepository>
</repository>
<sample>
  <description>first &amp; only</description>
  <spectra>
    <spectrum>
      <beam><beamparticle>4He</beamparticle><beamenergy units="MeV">2</beamenergy></beam>
      <geometry><incidenceangle units="degree">0</incidenceangle><scatteringangle units="rad">2.8797932657906435</scatteringangle></geometry>
      <calibrations><energycalibrations>
        <energycalibration><calibrationmode>energy</calibrationmode></energycalibration>
        <energycalibration ref="c2"/>
        <energycalibration ref="nothing"><calibrationion>Li</calibrationion></energycalibration>
      </energycalibrations></calibrations>
      <data/>
      <tv:processeddata><tv:smootheddata/></tv:processeddata>
      <process><simulations>
        <simulation><simulationtype>total</simulationtype></simulation>
        <simulation><simulationtype> pileup </simulationtype></simulation>
      </simulations></process>
    </spectrum>
    <spectrum>
      <beam ref="b1"/><geometry ref="g1"/><detection ref="missing"/>
      <process><simulations><simulation><simulationtype>partialelement</simulationtype></simulation></simulations></process>
    </spectrum>
  </spectra>
</sample>
<sample><spectra><spectrum><data/></spectrum></spectra></sample>
)";
}

TEST(IdfPlaces, ReferencesResolveInTheRepository)
{
    Doc d(Wrap(kTwoSamples));
    ASSERT_NE(d.doc, nullptr);
    const TNodeSetPtr spectra = IDFGetSpectrumSet(d.doc);
    // The spectrum set covers all samples: two spectra in sample 1 and one in sample 2.
    ASSERT_EQ(Xmlutils::NumberOfNodesInSet(spectra), 3);
    xmlNodePtr s1 = Xmlutils::GetNodeFromSet(spectra, 1);
    xmlNodePtr s2 = Xmlutils::GetNodeFromSet(spectra, 2);
    EXPECT_EQ(IDFSpectrumPtr(d.doc, 2), s2);

    // The inline beam is 2 MeV; spectrum 2 reaches b1 in the repository, 3 MeV.
    EXPECT_DOUBLE_EQ(IDFGetEnergy(IDFGetFirstChild(IDFBeamPtr(d.doc, s1), "beamenergy"), 0), 2e6);
    EXPECT_DOUBLE_EQ(IDFGetEnergy(IDFGetFirstChild(IDFBeamPtr(d.doc, s2), "beamenergy"), 0), 3e6);
    EXPECT_NE(IDFGeometryPtr(d.doc, s2), nullptr);
    EXPECT_EQ(IDFDetectionPtr(d.doc, s2), nullptr); // ref to no id
    EXPECT_EQ(IDFDetectionPtr(d.doc, s1), nullptr); // no element
    EXPECT_EQ(IDFGetContent(IDFGetFirstChild(IDFEnergyCalibrationPtr(d.doc, s1, 1), "calibrationmode")), "energy");
    // Index 0 gives the same calibration as index 1, the first; index 2 follows the ref to c2.
    EXPECT_EQ(IDFEnergyCalibrationPtr(d.doc, s1, 0), IDFEnergyCalibrationPtr(d.doc, s1, 1));
    EXPECT_EQ(IDFGetContent(IDFGetFirstChild(IDFEnergyCalibrationPtr(d.doc, s1, 2), "calibrationion")), "He");
    // A ref pointing nowhere gives nothing even though the inline element is usable.
    EXPECT_EQ(IDFEnergyCalibrationPtr(d.doc, s1, 3), nullptr);
    // Only three calibrations exist, so index 4 gives nothing.
    EXPECT_EQ(IDFEnergyCalibrationPtr(d.doc, s1, 4), nullptr);

    xmlNodePtr data = IDFDataPtr(d.doc, s1);
    EXPECT_EQ(IDFSpectrumPtrForData(data), s1);
    EXPECT_EQ(IDFSamplePtrForSpectrum(s1), IDFSamplePtr(d.doc, 1));
    // Smoothed data sits under processeddata, so no spectrum is found for it.
    EXPECT_EQ(IDFSpectrumPtrForData(IDFSmoothedDataPtr(d.doc, s1)), nullptr);
    xmlNodePtr pileup = IDFSimulationPtr(d.doc, s1, 2);
    EXPECT_EQ(IDFSpectrumPtrForSimulation(pileup), s1);
    // The blanks around pileup do not stop the type test.
    EXPECT_TRUE(IDFIsSimulationPileup(pileup));
    EXPECT_TRUE(IDFIsSimulationTotal(IDFSimulationPtr(d.doc, s1, 1)));
    EXPECT_TRUE(IDFIsSimulationPartial(IDFSimulationPtr(d.doc, s2, 1)));
    EXPECT_FALSE(IDFIsSimulationTotal(data));
    EXPECT_EQ(IDFSpectrumPtrForSimulation(data), nullptr);
}

TEST(IdfPlaces, SpectraAreListedWithReadableNames)
{
    Doc d(Wrap(kTwoSamples));
    TNodeNames names;
    // The stale entry must be gone afterwards, so the list is cleared before being filled.
    names.push_back({"stale", nullptr});
    IDFGetNamesOfSpectra(d.doc, names);
    const std::string first = "Sample 1,  first & only,  ";
    const std::string spectrum1 = "2000 keV 4He,  Incidence 0.0\u00B0,  Scattering 165.0\u00B0";
    // One entry per data set in order: experimental, smoothed, each simulation, then the next
    // spectrum; spectrum 2 has no data, so only its simulation is listed. Parts are joined by a
    // comma and two blanks, the energy given in keV and angles in degrees with one decimal.
    const std::vector<std::string> expected = {
        first + "Experimental,  " + spectrum1, first + "Experimental (Smoothed),  " + spectrum1,
        first + "Simulated,  " + spectrum1,    first + "Simulated,  " + spectrum1,
        first + "Simulated,  3000 keV ", // the referenced beam gives no particle
        "Sample 2,  Experimental,  ",
    };
    ASSERT_EQ(names.size(), expected.size());
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(names[i].Name, expected[i]);
    EXPECT_EQ(IDFGetName(names[1].Node), "smootheddata");
    // Four techniques in one file: each named with its beam, detector angle,
    // technique and data file or title.
    const auto spectrum = [](const std::string& technique, const std::string& particle, int theta,
                             const std::string& extra) {
        // Each spectrum has a technique, a keV beam energy and a scattering angle in degrees, but
        // no incidence angle, so its name has no Incidence part.
        return "<spectrum><technique>" + technique + "</technique><beam><beamparticle>" + particle +
               "</beamparticle><beamenergy units=\"keV\">2000</beamenergy></beam><geometry><scatteringangle "
               "units=\"degree\">" +
               std::to_string(theta) + "</scatteringangle></geometry>" + extra + "</spectrum>";
    };
    Doc four(Wrap("<sample><spectra>" +
                  spectrum("RBS", "4He", 165, "<data><datafile><filename>rbs.dat</filename></datafile></data>") +
                  spectrum("ERDA", "4He", 30, "<title>recoils</title><data/>") + spectrum("NRA", "1H", 150, "<data/>") +
                  spectrum("PIXE", "1H", 135, "<data/>") + "</spectra></sample>"));
    // The same list is filled again; the six earlier entries are replaced by four.
    IDFGetNamesOfSpectra(four.doc, names);
    // After the technique comes the data file name or else the title; with neither the name ends
    // at the technique.
    const std::vector<std::string> picks = {
        "Sample 1,  Experimental,  2000 keV 4He,  Scattering 165.0\u00B0,  RBS,  rbs.dat",
        "Sample 1,  Experimental,  2000 keV 4He,  Scattering 30.0\u00B0,  ERDA,  recoils",
        "Sample 1,  Experimental,  2000 keV 1H,  Scattering 150.0\u00B0,  NRA",
        "Sample 1,  Experimental,  2000 keV 1H,  Scattering 135.0\u00B0,  PIXE",
    };
    ASSERT_EQ(names.size(), picks.size());
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(names[i].Name, picks[i]);
    EXPECT_EQ(IDFGetSpectrumName(nullptr), "");
    // The names are display text in the user's number format.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The name is built with the current default locale, so in German the angles show a decimal
    // comma.
    EXPECT_EQ(IDFGetSpectrumName(IDFSpectrumPtr(d.doc, 1)),
              "2000 keV 4He,  Incidence 0,0\u00B0,  Scattering 165,0\u00B0");
    QLocale::setDefault(saved);
}
