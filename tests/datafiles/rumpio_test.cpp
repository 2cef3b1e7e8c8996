// RUMP files: binary data files built here from the documented record
// layout, and sample descriptions read, written and read back.

#include "datafiles/legacy/rumpio.h"
#include "engine/spectrum.h"
#include "foundation/globals.h"
#include "physics/element.h"
#include "physics/globals.h"
#include "physics/isotope.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"
#include "support/modelfixture.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

// Turns the angles in degrees, as the geometry records hold them, into the radians the setup
// returns.
constexpr double Pi = 3.14159265358979323846;

// Builds a binary data file word by word (most significant byte first).
class RBSBuilder {
public:
    // A record is a length word, a type word, the data words and a closing zero word, so the
    // length is the data count plus 3. For example, an identification record with one data word
    // takes 4 words, 16 bytes. The byte offsets named in the messages of the tests below follow
    // from these sizes.
    RBSBuilder& Record(int32_t type, const std::vector<uint32_t>& data)
    {
        Word(static_cast<uint32_t>(data.size() + 3));
        Word(static_cast<uint32_t>(type));
        for (uint32_t w : data)
            Word(w);
        Word(0);
        return *this;
    }
    // The single data word is the file mark. A type 0 record with any other word is refused as a
    // bad identification (see DamagedFilesAreRefused).
    RBSBuilder& Identification() { return Record(0, {0x10211210}); }
    // Raw bytes as the data of a record (padded to whole words).
    RBSBuilder& ByteRecord(int32_t type, std::vector<unsigned char> bytes)
    {
        // Zero bytes fill the last word. For example, the 7 bytes of the overflow case become 8,
        // that is 2 words, and the record becomes 5 words.
        while (bytes.size() % 4)
            bytes.push_back(0);
        // Four bytes make one word with the first byte most significant, so Word writes them back
        // in the order given.
        std::vector<uint32_t> words;
        for (size_t i = 0; i < bytes.size(); i += 4)
            words.push_back((uint32_t(bytes[i]) << 24) | (uint32_t(bytes[i + 1]) << 16) |
                            (uint32_t(bytes[i + 2]) << 8) | bytes[i + 3]);
        return Record(type, words);
    }
    std::string Bytes() const { return bytes_; }

private:
    // The shifts 24, 16, 8 and 0 emit the bytes from the most significant down. For example, a
    // length of 4 goes out as 00 00 00 04.
    void Word(uint32_t w)
    {
        for (int s = 24; s >= 0; s -= 8)
            bytes_ += static_cast<char>((w >> s) & 0xFF);
    }
    std::string bytes_;
};

// The float's IEEE bit pattern as a word. For example, R(1.5f) is 0x3FC00000, the word that
// Word2Real turns back into 1.5 in WordRoutines.
uint32_t R(float f) { return std::bit_cast<uint32_t>(f); }
// A negative value keeps its two's-complement bits: I(-2) is 0xFFFFFFFE, which Word2Integer reads
// back as -2.
uint32_t I(int32_t i) { return static_cast<uint32_t>(i); }

class RumpTest : public testsupport::ModelFixture {
protected:
    RumpTest() : ModelFixture({.objects = testsupport::PhysicsObjects()}) {}
    struct Result {
        TElement projectile;
        TSetup setup;
        TSpectrum spectrum;
        bool error = false;
        std::string message;
    };
    // Every call writes the same data.rbs, replacing the last one. The result keeps whether the
    // read gave anything but Ok, and the last message, which holds a refusal's reason or a
    // warning.
    void Read(const RBSBuilder& b, Result& r)
    {
        const std::string file = path("data.rbs");
        testsupport::writeFile(file, b.Bytes());
        r.spectrum.FileName = file;
        r.error = Rumpio::ReadRUMP_RBSFile(r.projectile, r.setup, r.spectrum) != TReadResult::Ok;
        r.message = MessageDlgX->Get_LastMessage();
    }
};

TEST_F(RumpTest, WordRoutines)
{
    EXPECT_EQ(Rumpio::SwapBytes(0x1234), 0x3412);
    EXPECT_EQ(Rumpio::ReverseBytes(0x11223344u), 0x44332211u);
    EXPECT_EQ(Rumpio::Word2Real(0x3FC00000u), 1.5f);
    EXPECT_EQ(Rumpio::Word2Integer(0xFFFFFFFEu), -2);
    // ReverseBytes undoes Word2Word here, so on this platform Word2Word reverses the byte order of
    // a word.
    EXPECT_EQ(Rumpio::ReverseBytes(Rumpio::Word2Word(0x01020304)), 0x01020304u);
}

TEST_F(RumpTest, OverflowingValuesAreCorrupt)
{
    // A differential step past 2^31 - 1, and a projectile mass of 1e10 u.
    RBSBuilder diff, mass;
    // The differential record starts at byte 36: 16 bytes of identification plus 20 bytes for the
    // type 16 record with two data words. Its first four bytes give the largest 32-bit value, and
    // the following step would take it past 2^31 - 1.
    diff.Identification().Record(16, {I(2), I(4)}).ByteRecord(20, {0x7F, 0xFF, 0xFF, 0xFF, 0x01, 0x01, 0x01});
    // The values are the energy in MeV, atomic number, mass, charge state and charge, in the order
    // FullFileWithEveryRecordKind reads them. A mass of 1e10 must be refused, not converted.
    mass.Identification().Record(273, {R(2.0f), I(2), R(1e10f), I(1), R(1.0f)});
    const std::pair<const RBSBuilder*, const char*> cases[] = {
        {&diff, "The compressed data record at byte 36 is damaged (channel 0)."},
        {&mass, "Accelerator parameters are corrupt: the projectile mass 10000000000 lies outside 0..300."}};
    for (const auto& [b, reason] : cases) {
        Result r;
        Read(*b, r);
        EXPECT_TRUE(r.error);
        EXPECT_NE(r.message.find(reason), std::string::npos) << r.message;
    }
}

TEST_F(RumpTest, FullFileWithEveryRecordKind)
{
    RBSBuilder b;
    // The four values 1..4 of the type 19 record come back doubled and one channel up. For
    // example, value 4 becomes 8 in channel 4, channel 0 stays 0 and HighChannel is 5. Record
    // 274's first two values become calibration a and b.
    b.Identification()
        .Record(1, {7})
        .Record(273, {R(2.0f), I(2), R(4.0f), I(1), R(1.0f)}) // 2 MeV 4He, charge 1 uC
        .Record(121, {I(0), R(10.0f), R(15.0f), R(0.0f), R(1.0f)}) // 1 msr
        .Record(274, {R(2.0f), R(100.0f), R(1.0f), R(18.0f)})
        .Record(272, {R(2.0f)})
        .Record(16, {I(1), I(4)})
        .Record(19, {I(1), I(2), I(3), I(4)});
    Result r;
    Read(b, r);
    ASSERT_FALSE(r.error) << r.message;
    // E0 is kept in keV: the record's 2 MeV times 1000.
    EXPECT_EQ(r.setup.E0, 2000.0);
    EXPECT_EQ(r.projectile.Z, 2);
    // The mass is the atom data's 4He mass, not the 4.0 written in the record.
    EXPECT_NEAR(r.projectile.M, 4.002603, 1e-5);
    // 1 uC at charge state 1 into 1 msr.
    EXPECT_NEAR(r.setup.NdO, 1e-6 / 1.602176565e-19 * 1e-3, 1e3);
    EXPECT_NEAR(r.setup.NdO, 6.2415e9, 1e6);
    EXPECT_EQ(r.setup.Calibration.a(), 2.0);
    EXPECT_EQ(r.setup.Calibration.b(), 100.0);
    // Scale 2 and a shift by one channel.
    EXPECT_EQ(r.spectrum.Data[0], 0);
    EXPECT_EQ(r.spectrum.Data[1], 2);
    EXPECT_EQ(r.spectrum.Data[4], 8);
    EXPECT_EQ(r.spectrum.HighChannel, 5);
    // Geometry kind 0: beta = arccos(cos(alpha) cos(phi)), theta = pi - phi.
    EXPECT_NEAR(r.setup.Alpha(), 10 * Pi / 180, 1e-6);
    EXPECT_NEAR(r.setup.Theta(), Pi - 15 * Pi / 180, 1e-6);
    EXPECT_NEAR(r.setup.Beta(), std::acos(std::cos(10 * Pi / 180) * std::cos(15 * Pi / 180)), 1e-6);
}

TEST_F(RumpTest, ChargeTimesSolidAngleWhicheverRecordComesFirst)
{
    RBSBuilder b;
    // There is no identification record here, and the geometry record comes before the accelerator
    // record, so the product must not depend on the order. For example, 3 uC at charge state 2
    // into 2 msr gives about 1.87e10.
    b.Record(121, {I(1), R(0.0f), R(20.0f), R(0.0f), R(2.0f)})
        .Record(273, {R(1.0f), I(1), R(1.0f), I(2), R(3.0f)})
        .Record(16, {I(0), I(1)})
        .Record(18, {R(5.5f)});
    Result r;
    Read(b, r);
    ASSERT_FALSE(r.error) << r.message;
    EXPECT_NEAR(r.setup.NdO, 3e-6 / 1.602176565e-19 / 2 * 2e-3, 1e3);
    EXPECT_EQ(r.spectrum.Data[0], 5.5);
    EXPECT_NEAR(r.setup.Beta(), 20 * Pi / 180, 1e-6); // kind 1: phi + alpha
}

TEST_F(RumpTest, DifferentialRecordsWithEveryEscape)
{
    // First value 1000, then +5, -3 (signed bytes), +300 (80 escape, 16 bit),
    // then the value 70000 itself (80 80, a byte passed over, 4 bytes).
    RBSBuilder b;
    // Method 2 over five channels. The 16 bytes fill exactly 4 words, so no padding is added.
    // Traced: 00 00 03 E8 gives 1000, the bytes 05 and FD give +5 and -3, 80 01 2C gives +300, and
    // 80 80 with the skipped 00 then reads 00 01 11 70, which is 70000.
    b.Record(16, {I(2), I(5)})
        .ByteRecord(20,
                    {0x00, 0x00, 0x03, 0xE8, 0x05, 0xFD, 0x80, 0x01, 0x2C, 0x80, 0x80, 0x00, 0x00, 0x01, 0x11, 0x70});
    Result r;
    Read(b, r);
    ASSERT_FALSE(r.error) << r.message;
    const double expect[] = {1000, 1005, 1002, 1302, 70000};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(r.spectrum.Data[static_cast<size_t>(i)], expect[i]) << i;
    // HighChannel equals the channel count given in the type 16 record.
    EXPECT_EQ(r.spectrum.HighChannel, 5);
}

TEST_F(RumpTest, MissingGeometryKeepsTheSetupDefaults)
{
    // A default setup holds the angles that must stay when no type 121 record is present.
    TSetup defaults;
    RBSBuilder b;
    b.Record(16, {I(1), I(2)}).Record(19, {I(1), I(2)});
    Result r;
    Read(b, r);
    ASSERT_FALSE(r.error) << r.message;
    EXPECT_EQ(r.setup.Alpha(), defaults.Alpha());
    EXPECT_EQ(r.setup.Beta(), defaults.Beta());
    EXPECT_EQ(r.setup.Theta(), defaults.Theta());
}

TEST_F(RumpTest, DamagedFilesAreRefused)
{
    struct Case {
        const char* name;
        RBSBuilder file;
        const char* reason;
    };
    std::vector<Case> cases;
    // The message shows the word found and the mark expected, both in hex after "$".
    cases.push_back({"bad identification", RBSBuilder().Record(0, {0x12345678}),
                     "RUMP data file format is not valid: the file mark is $12345678, not $10211210."});
    cases.push_back(
        {"unknown method", RBSBuilder().Record(16, {I(5), I(4)}), "The data compression method 5 is not known."});
    cases.push_back({"two spectra", RBSBuilder().Record(32, {I(1), I(4), I(2)}),
                     "More than one spectrum per file is not possible (the file holds 2)."});
    // The second record starts at byte 20, because the type 16 record with two data words takes 5
    // words. A data record of type 21 does not match method 1.
    cases.push_back({"data of type 21", RBSBuilder().Record(16, {I(1), I(2)}).Record(21, {I(1), I(2)}),
                     "Unknown data compression method: the record at byte 20 has the type 21."});
    // The message repeats all three values, whether the charge state or the atomic number is the
    // bad one.
    cases.push_back({"charge state 0", RBSBuilder().Record(273, {R(2.0f), I(2), R(4.0f), I(0), R(1.0f)}),
                     "Accelerator parameters are corrupt: atomic number 2, mass 4, charge state 0."});
    cases.push_back({"unknown element", RBSBuilder().Record(273, {R(2.0f), I(150), R(4.0f), I(1), R(1.0f)}),
                     "Accelerator parameters are corrupt: atomic number 150, mass 4, charge state 1."});
    // Ten channels of method 2 but only five bytes, padded to two words. The damaged record sits
    // at byte 20, after the 20 bytes of the type 16 record.
    cases.push_back({"short compressed record", RBSBuilder().Record(16, {I(2), I(10)}).ByteRecord(20, {0, 0, 0, 1, 2}),
                     "The compressed data record at byte 20 is damaged (channel 0)."});
    // Without an identification record the first record starts at byte 0. Record 273 needs five
    // values and gets one.
    cases.push_back({"short accelerator record", RBSBuilder().Record(273, {R(2.0f)}),
                     "The record of type 273 at byte 0 holds 1 values; it needs 5."});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result r;
        Read(c.file, r);
        EXPECT_TRUE(r.error);
        EXPECT_NE(r.message.find(c.reason), std::string::npos) << r.message;
    }
    // A record length outside 3..1027.
    std::string raw(8, '\0');
    raw[3] = 2;
    testsupport::writeFile(path("bad.rbs"), raw);
    Result r;
    r.spectrum.FileName = path("bad.rbs");
    r.error = Rumpio::ReadRUMP_RBSFile(r.projectile, r.setup, r.spectrum) != TReadResult::Ok;
    EXPECT_TRUE(r.error);
    EXPECT_EQ(MessageDlgX->Get_LastMessage(),
              "Unable to read file Unable to read file " + path("bad.rbs") +
                  ".\r\nThe record at byte 0 gives the length 2 words, outside 3..1027.");
}

TEST_F(RumpTest, LongSpectraAreCutAt8192WithAWarning)
{
    // Nine records of 1000 ones make 9000 values against a limit of 8192 channels, so 808 values
    // are dropped with a warning.
    std::vector<uint32_t> values(1000, I(1));
    RBSBuilder b;
    b.Record(16, {I(1), I(9000)});
    for (int i = 0; i < 9; ++i)
        b.Record(19, values);
    Result r;
    Read(b, r);
    ASSERT_FALSE(r.error) << r.message;
    // Channels 0..8191 hold the first 8192 values; channel 8192 stays empty.
    EXPECT_EQ(r.spectrum.HighChannel, 8192);
    EXPECT_EQ(r.spectrum.Data[8191], 1);
    EXPECT_EQ(r.spectrum.Data[8192], 0);
    EXPECT_NE(r.message.find("Channels > 8192 are ignored."), std::string::npos);
}

TEST_F(RumpTest, UnknownRecordsAreSkippedWithAWarning)
{
    // With ShowMessage on, every box reaches the headless presenter, so the first box can be
    // checked and not only the last message.
    MessageDlgX->ShowMessage = true; // the headless presenter records the boxes
    HeadlessMessagePresenter().Shown.clear();
    RBSBuilder b;
    // The unknown record comes first and the read still succeeds; its warning is the first box
    // shown.
    b.Record(999, {1, 2}).Record(16, {I(1), I(1)}).Record(19, {I(7)});
    Result r;
    Read(b, r);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.spectrum.Data[0], 7);
    ASSERT_FALSE(HeadlessMessagePresenter().Shown.empty());
    EXPECT_NE(HeadlessMessagePresenter().Shown.front().Text.find("Record number = 999"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Sample descriptions

TEST_F(RumpTest, SampleDescriptionUnitsAndAbsorber)
{
    const std::string file = path("s.lcm");
    // "ABS 1" makes layer 1 the foil's one layer, so the target keeps the three others. The "/CM2"
    // thickness is taken as written (10). NM and A go through the density of Si: 100 nm gives
    // 499.4 and 500 A (50 nm) half of that, 249.7. M/CM2 counts molecules, so 10 of SiO2 gives 30.
    testsupport::writeFile(file, "SIM RESET\n"
                                 "LA 1 COMP C 1 / TH 10 /CM2\n"
                                 "ABS 1\n"
                                 "LAYER 2 COMPOSITION Si 1 / THICK 100 NM\n"
                                 "NE COMP Si 1 / TH 500 A\n"
                                 "NE COMP Si 1 O 2 / TH 10 M/CM2\n"
                                 "MAX 7 STH 1 2 SU 3\n");
    TTarget target, foil;
    Rumpio::ReadRUMP_LCMFile(target, foil, file);
    ASSERT_EQ(foil.NumLayers(), 1);
    ASSERT_EQ(target.NumLayers(), 3);
    EXPECT_DOUBLE_EQ(foil.Layer(1).D, 10);
    // 100 nm of Si at 2.329 g/cm3 and 500 A.
    EXPECT_NEAR(target.Layer(1).D, 499.4, 0.5);
    EXPECT_NEAR(target.Layer(2).D, 249.7, 0.3);
    // 10e15 molecules of SiO2 = 30e15 atoms; concentrations 1/3 and 2/3
    // (the elements of a layer read are ordered by Z).
    EXPECT_NEAR(target.Layer(3).D, 30, 1e-9);
    EXPECT_EQ(target.Layer(3).Element(1).Z, 8);
    EXPECT_NEAR(target.Layer(3).Element(1).c, 2.0 / 3.0, 1e-12);
    EXPECT_NE(MessageDlgX->Get_LastMessage().find("Number of layers in target: 3."), std::string::npos);
}

TEST_F(RumpTest, SampleDescriptionOpenInsertsALayer)
{
    const std::string file = path("op.lcm");
    testsupport::writeFile(file, "SIM RESET\nLA 1 COMP Au 1 / TH 5 /CM2\nLA 2 COMP Si 1 / TH 7 /CM2\n"
                                 "LA 1 OP COMP C 1 / TH 3 /CM2\n");
    TTarget target, foil;
    Rumpio::ReadRUMP_LCMFile(target, foil, file);
    ASSERT_EQ(target.NumLayers(), 3);
    EXPECT_EQ(target.Layer(1).Element(1).Z, 6);
    EXPECT_EQ(target.Layer(2).Element(1).Z, 79);
    EXPECT_EQ(target.Layer(3).Element(1).Z, 14);
}

TEST_F(RumpTest, SampleDescriptionMessages)
{
    TTarget target, foil;
    // The target starts with one layer. A missing file, or one with no sample description, must
    // leave it as it is.
    target.AddLayer();
    Rumpio::ReadRUMP_LCMFile(target, foil, path("missing.lcm"));
    EXPECT_NE(MessageDlgX->Get_LastMessage().find("The file could not be found."), std::string::npos);

    testsupport::writeFile(path("none.lcm"), "hello world\n");
    Rumpio::ReadRUMP_LCMFile(target, foil, path("none.lcm"));
    EXPECT_NE(MessageDlgX->Get_LastMessage().find("no valid RUMP sample description"), std::string::npos);
    EXPECT_EQ(target.NumLayers(), 1);

    MessageDlgX->ShowMessage = true;
    HeadlessMessagePresenter().Shown.clear();
    // The whole description is on one line. Xq is no element and is dropped, leaving only Si; SP
    // is reported as unsupported. Both remarks arrive as box titles.
    testsupport::writeFile(path("sp.lcm"), "SIM RESET LA 1 COMP Xq 1 Si 1 / TH 1 /CM2 SP x y /\n");
    Rumpio::ReadRUMP_LCMFile(target, foil, path("sp.lcm"));
    std::string all;
    for (const auto& m : HeadlessMessagePresenter().Shown)
        all += m.Title + "|";
    EXPECT_NE(all.find("Unknown element in file"), std::string::npos);
    EXPECT_NE(all.find("Unsupported commands in file"), std::string::npos);
    ASSERT_EQ(target.NumLayers(), 1);
    EXPECT_EQ(target.Layer(1).NumElements(), 1);
}

TEST_F(RumpTest, WrittenSampleDescriptionReadsBack)
{
    TTarget target, foil;
    TLayer layer;
    TElement si, d;
    si.GetAtomData("Si", true);
    si.c = 0.75;
    d.GetAtomData("D", true);
    d.c = 0.25;
    layer.AddElement(&si);
    layer.AddElement(&d);
    layer.D = 1234.5;
    target.AddLayer(&layer);
    TLayer f;
    TElement c;
    c.GetAtomData("C", true);
    // Carbon set to one isotope is written as "13C ", as deuterium is written as "2H ", and the
    // foil is written as "Absorber 1".
    c.SetToIsotope(13);
    c.c = 1;
    f.AddElement(&c);
    f.D = 50;
    foil.AddLayer(&f);

    const std::string file = path("out.lcm");
    Rumpio::WriteRUMP_LCMFile(target, foil, file);
    const std::string text = testsupport::readFile(file);
    EXPECT_NE(text.find("Absorber 1"), std::string::npos);
    EXPECT_NE(text.find("2H "), std::string::npos);
    EXPECT_NE(text.find("13C "), std::string::npos);

    TTarget t2, f2;
    Rumpio::ReadRUMP_LCMFile(t2, f2, file);
    ASSERT_EQ(t2.NumLayers(), 1);
    ASSERT_EQ(f2.NumLayers(), 1);
    EXPECT_NEAR(t2.Layer(1).D, 1234.5, 1e-9);
    ASSERT_EQ(t2.Layer(1).NumElements(), 2);
    EXPECT_EQ(t2.Layer(1).Element(1).Z, 14);
    EXPECT_NEAR(t2.Layer(1).Element(1).c, 0.75, 1e-12);
    const TElement& deut = t2.Layer(1).Element(2);
    EXPECT_EQ(deut.Z, 1);
    ASSERT_EQ(deut.NumIsotopes, 1);
    // Each single-isotope element reads back with one isotope and the atom data's mass for it.
    EXPECT_NEAR(deut.Isotope[1]->M(), 2.014, 1e-3);
    const TElement& c13 = f2.Layer(1).Element(1);
    ASSERT_EQ(c13.NumIsotopes, 1);
    EXPECT_NEAR(c13.Isotope[1]->M(), 13.00335, 1e-4);

    TTarget empty1, empty2;
    // An empty target and foil give nothing to write: no file is made and the message says so.
    Rumpio::WriteRUMP_LCMFile(empty1, empty2, path("empty.lcm"));
    EXPECT_NE(MessageDlgX->Get_LastMessage().find("was not created."), std::string::npos);
}

TEST_F(RumpTest, IsotopicElementsReadBackAsOneElement)
{
    TTarget target, foil;
    TLayer layer;
    TElement c, d;
    c.GetAtomData("C", true);
    // Isotope indices start at 1. A 0.9/0.1 mix that is not natural makes the writer keep both
    // carbon isotopes; reading merges them back into one element with concentration 0.6.
    c.Isotope[1]->c = 0.9; // 12C
    c.Isotope[2]->c = 0.1; // 13C: not the natural ratio
    c.c = 0.6;
    d.GetAtomData("D", true);
    d.c = 0.4;
    layer.AddElement(&c);
    layer.AddElement(&d);
    layer.D = 100;
    target.AddLayer(&layer);
    const std::string file = path("iso.lcm");
    Rumpio::WriteRUMP_LCMFile(target, foil, file);

    TTarget t2, f2;
    Rumpio::ReadRUMP_LCMFile(t2, f2, file);
    ASSERT_EQ(t2.NumLayers(), 1);
    const TLayer& l = t2.Layer(1);
    ASSERT_EQ(l.NumElements(), 2);
    const TElement& carbon = l.Element(1);
    EXPECT_EQ(carbon.Z, 6);
    EXPECT_NEAR(carbon.c, 0.6, 1e-12);
    ASSERT_EQ(carbon.NumIsotopes, 2);
    EXPECT_NEAR(carbon.Isotope[1]->c, 0.9, 1e-12);
    EXPECT_NEAR(carbon.Isotope[2]->c, 0.1, 1e-12);
    // The name read back keeps its trailing blank.
    EXPECT_EQ(l.Element(2).Name, "D ");
    EXPECT_NEAR(l.Element(2).c, 0.4, 1e-12);
}

} // namespace
