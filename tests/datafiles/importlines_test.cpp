// Spectrum imports read every channel a file holds or name it: comment lines
// and counts no detector gives inside the data, malformed files, negative
// times and counts, each through the whole import (ReadSpectrumData), and the
// chi-square of a spectrum with a channel left out, also after the spectrum
// went through a saved document.

#include "datafiles/import/dataio.h"
#include "datafiles/xml/idfio.h"
#include "engine/globals.h"
#include "engine/modelobjects.h"
#include "engine/regions.h"
#include "engine/simfit.h"
#include "engine/spectrum.h"
#include "foundation/globals.h"
#include "physics/element.h"
#include "physics/globals.h"
#include "physics/setup.h"
#include "support/documentmodel.h"
#include "support/modelfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using testsupport::writeFile;

// The engine's model objects for the chi-square regions; the reader of IBA
// data format spectra installed as the program installs it.
class ImportLines : public testsupport::ModelFixture {
protected:
    ImportLines()
        : ModelFixture({.objects = {{InitPhysicsGlobals, DonePhysicsGlobals}, {InitEngineGlobals, DoneEngineGlobals}}})
    {}
    void SetUp() override
    {
        ModelFixture::SetUp();
        Dataio::SetIDFSpectrumReader([](TSpectrum& spectrum, TSetup& setup) {
            const std::string name = spectrum.FileName;
            return Idfio::ReadIDFSpectrum(name, spectrum, setup.TReal, setup.TLive, setup.PulseRiseTime, setup.PUROn,
                                          setup.PURTime);
        });
    }
    void TearDown() override
    {
        Dataio::SetIDFSpectrumReader(nullptr);
        ModelFixture::TearDown();
    }
};

// Count of channel ch in the files below: distinct, never 0.
double ImportLinesCount(int ch) { return 1000 + 3 * ch; }

// Lines 0..n-1 made by `line`; `extra(i)` is put before line i ("" for none).
std::string ImportLinesText(
    int n, const std::function<std::string(int)>& line,
    const std::function<std::string(int)>& extra = [](int) { return std::string(); })
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += extra(i) + line(i) + "\n";
    return s;
}

std::string TwoColumns(int ch) { return std::to_string(ch) + " " + std::to_string(int(ImportLinesCount(ch))); }
std::string OneColumn(int ch) { return std::to_string(int(ImportLinesCount(ch))); }

struct TImportLineCase {
    const char* name;
    int format;
    std::string content;
    bool refused;
    std::vector<std::string> said; // parts of the last message, in any order
    int highChannel;               // when taken (-1: not checked)
    std::vector<int> leftOut;      // channels left out, when taken
    std::vector<int> read;         // channels that hold ImportLinesCount(ch), when taken
};

std::vector<TImportLineCase> ImportLineCases()
{
    auto commentBefore = [](int at) {
        return [at](int i) { return i == at ? std::string("# detector 2 restarted\n") : std::string(); };
    };
    std::vector<TImportLineCase> c;
    // Data begin on line 1: channel ch on line ch + 1, the comment on line 601.
    c.push_back({"comment in two columns",
                 SpectrumFormatASCII,
                 ImportLinesText(1359, TwoColumns, commentBefore(600)),
                 false,
                 {"Line 601 is a comment inside the data and was skipped."},
                 1358,
                 {},
                 {0, 599, 600, 1358}});
    c.push_back({"comment in one column",
                 SpectrumFormatASCIIOneColumn,
                 "counts\n" + ImportLinesText(1879, OneColumn, commentBefore(1000)),
                 false,
                 {"Line 1002 is a comment inside the data and was skipped."},
                 1878,
                 {},
                 {0, 999, 1000, 1878}});
    // A header line, channel ch on line ch + 2.
    c.push_back(
        {"nan in one column",
         SpectrumFormatASCIIOneColumn,
         "counts\n" + ImportLinesText(1879, [](int i) { return i == 1000 ? std::string("nan") : OneColumn(i); }),
         false,
         {"Line 1002 (channel 1000, nan) gives a count that no detector gives", "left out"},
         1878,
         {1000},
         {999, 1001, 1878}});
    c.push_back(
        {"inf and 1e400 in one column",
         SpectrumFormatASCIIOneColumn,
         ImportLinesText(20, [](int i) { return i == 3   ? std::string("inf")
                                                : i == 7 ? "-1e400"
                                                         : OneColumn(i); }),
         false,
         {"Line 4 (channel 3, +Inf) and line 8 (channel 7, -Inf) give counts"},
         19,
         {3, 7},
         {2, 4, 19}});
    // A count marked as none on the first data line is data, not header.
    c.push_back({"nan on the first data line",
                 SpectrumFormatASCII,
                 "channel counts\n0 nan\n" + ImportLinesText(20, [](int i) { return TwoColumns(i + 1); }),
                 false,
                 {"Line 2 (channel 0, nan) gives a count that no detector gives"},
                 20,
                 {0},
                 {1, 20}});
    c.push_back({"1e200 in two columns",
                 SpectrumFormatASCII,
                 ImportLinesText(100, [](int i) { return i == 50 ? std::string("50 1e200") : TwoColumns(i); }),
                 false,
                 {"Line 51 (channel 50, 1e+200)", "left out of the spectrum and of the chi-square"},
                 99,
                 {50},
                 {49, 51}});
    c.push_back({"text inside the data",
                 SpectrumFormatASCIIOneColumn,
                 "counts\n5\n7\nnot a count\n9\n11\n",
                 true,
                 {"Line 4 \"not a count\" is neither numbers nor a comment."},
                 0,
                 {},
                 {}});
    c.push_back({"a line of one number in two columns",
                 SpectrumFormatASCII,
                 "1 5\n2 7\n3\n4 9\n",
                 true,
                 {"Line 3 \"3\" holds 1 number; 2 are needed."},
                 0,
                 {},
                 {}});
    c.push_back({"one count among text",
                 SpectrumFormatASCIIOneColumn,
                 "\x01\x02garbage\n42\nmore garbage\n",
                 true,
                 {"The file holds 1 data point; at least two are needed."},
                 0,
                 {},
                 {}});
    c.push_back({"a channel given twice",
                 SpectrumFormatASCII,
                 "1 5\n2 7\n1 9\n",
                 true,
                 {"Lines 1 and 3 both give channel 1."},
                 0,
                 {},
                 {}});
    c.push_back({"channel 0 alone",
                 SpectrumFormatASCII,
                 "0 5\n9000 7\n",
                 true,
                 {"does not contain useful spectrum data"},
                 0,
                 {},
                 {}});
    c.push_back({"negative times",
                 SpectrumFormatIAEA,
                 "$SPEC_ID:\nx\n$MEAS_TIM:\n-290 -300\n$DATA:\n0 3\n1\n2\n3\n4\n",
                 true,
                 {"Line 4 \"-290 -300\" does not give the live and the real time"},
                 0,
                 {},
                 {}});
    c.push_back({"nan in an IAEA file",
                 SpectrumFormatIAEA,
                 "$MEAS_TIM:\n290 300\n$DATA:\n0 3\n1\nnan\n3\n4\n",
                 true,
                 {"Line 6 \"nan\" holds no count of channel 1."},
                 0,
                 {},
                 {}});
    c.push_back({"negative counts",
                 SpectrumFormatIAEA,
                 "$MEAS_TIM:\n290 300\n$DATA:\n0 3\n1\n-5\n3\n4\n",
                 false,
                 {"Channel 1 (-5) of the measured spectrum holds a negative count", "kept as read"},
                 3,
                 {},
                 {}});
    c.push_back({"negative counts in an IBA data format file",
                 SpectrumFormatIDF,
                 R"(<?xml version="1.0"?><idf xmlns="http://idf.schemas.itn.pt"><sample><spectra><spectrum>)"
                 "<data><simpledata><x>0 1 2 3</x><y>4 -5 6 -7</y></simpledata></data>"
                 "</spectrum></spectra></sample></idf>",
                 false,
                 {"Channels 1 (-5), 3 (-7) of the measured spectrum hold negative counts"},
                 3,
                 {},
                 {}});
    c.push_back(
        {"comment in an energy file",
         SpectrumFormatEnergy,
         ImportLinesText(
             10, [](int i) { return std::to_string(100 + 10 * i) + " " + std::to_string(5 + i); }, commentBefore(4)),
         false,
         {"Line 5 is a comment inside the data and was skipped."},
         -1,
         {},
         {}});
    // A line before or after the data that holds digits may be a damaged
    // data line: it is skipped as before (the one-column counts move a
    // channel down, a two-column channel stays empty), and named. A header
    // without digits ("counts", "channel counts" above) is not.
    c.push_back({"a damaged first line in one column",
                 SpectrumFormatASCIIOneColumn,
                 "10O0\n" + ImportLinesText(19, [](int i) { return OneColumn(i + 1); }),
                 false,
                 {"Line 1 (\"10O0\"), before the data, holds digits and was skipped as a header"},
                 18,
                 {},
                 {}});
    c.push_back({"a damaged first line in two columns",
                 SpectrumFormatASCII,
                 "O 1000\n" + ImportLinesText(19, [](int i) { return TwoColumns(i + 1); }),
                 false,
                 {"Line 1 (\"O 1000\"), before the data, holds digits and was skipped as a header"},
                 19,
                 {},
                 {1, 19}});
    c.push_back({"damaged last lines in two columns",
                 SpectrumFormatASCII,
                 ImportLinesText(19, TwoColumns) + "19 10S7\n# end of run 12\n",
                 false,
                 {"Lines 20 and 21 (the first \"19 10S7\"), after the data, hold digits and were skipped as "
                  "closing lines"},
                 18,
                 {},
                 {0, 18}});
    c.push_back({"a damaged first line in an energy file",
                 SpectrumFormatEnergy,
                 "9O 4\n" + ImportLinesText(10, [](int i) { return std::to_string(100 + 10 * i) + " 5"; }),
                 false,
                 {"Line 1 (\"9O 4\"), before the data, holds digits and was skipped as a header"},
                 -1,
                 {},
                 {}});
    return c;
}

TEST_F(ImportLines, EveryChannelIsReadOrNamedAndARefusedFileKeepsTheSpectrum)
{
    for (const TImportLineCase& c : ImportLineCases()) {
        SCOPED_TRACE(c.name);
        const std::string file = path("import.dat");
        writeFile(file, c.content);
        // The measured spectrum of the document before the import.
        TSpectrum measured;
        measured.FileName = "before.dat";
        measured.HighChannel = 10;
        measured.Data[5] = 77;
        TSetup setup;
        setup.TReal = 11;
        setup.TLive = 10;
        TElement projectile;
        MessageDlgX->Get_LastMessage();
        const TReadResult read = Dataio::ReadSpectrumData(c.format, file, measured, projectile, setup);
        const std::string said = MessageDlgX->Get_LastMessage();
        for (const std::string& part : c.said)
            EXPECT_NE(said.find(part), std::string::npos) << said;
        if (std::none_of(c.said.begin(), c.said.end(),
                         [](const std::string& part) { return part.find(" digits ") != std::string::npos; })) {
            EXPECT_EQ(said.find(" digits "), std::string::npos) << said;
        }
        if (c.refused) {
            EXPECT_EQ(read, TReadResult::Failed);
            EXPECT_EQ(said.rfind("Unable to read file", 0), 0u) << said;
            EXPECT_EQ(measured.FileName, "before.dat");
            EXPECT_EQ(measured.HighChannel, 10);
            EXPECT_EQ(measured.Data[5], 77);
            EXPECT_EQ(measured.Sum(), 77);
            EXPECT_EQ(setup.TReal, 11);
            EXPECT_EQ(setup.TLive, 10);
            continue;
        }
        ASSERT_EQ(read, TReadResult::Ok) << said;
        EXPECT_EQ(said.rfind("Spectrum read with remarks", 0), 0u) << said;
        if (c.highChannel >= 0) {
            EXPECT_EQ(measured.HighChannel, c.highChannel);
        }
        for (int ch : c.read)
            EXPECT_EQ(measured.Data[size_t(ch)], ImportLinesCount(ch)) << "channel " << ch;
        for (int ch = 0; ch <= MaxSpectrumChannel; ++ch) {
            const bool out = std::find(c.leftOut.begin(), c.leftOut.end(), ch) != c.leftOut.end();
            EXPECT_EQ(measured.IsLeftOut(ch), out) << "channel " << ch;
            if (out) {
                EXPECT_EQ(measured.Data[size_t(ch)], 0);
            }
        }
    }
}

// A channel left out adds nothing to the chi-square and is no data point: the
// chi-square over a region that holds it equals the chi-square over the same
// region split around it, with the channel's measured count whatever it was.
TEST_F(ImportLines, AChannelLeftOutCountsInNoChiSquare)
{
    const std::string file = path("import.dat");
    writeFile(file, ImportLinesText(100, [](int i) { return i == 50 ? std::string("50 1e200") : TwoColumns(i); }));
    TSpectrum measured;
    TSetup setup;
    TElement projectile;
    ASSERT_EQ(Dataio::ReadSpectrumData(SpectrumFormatASCII, file, measured, projectile, setup), TReadResult::Ok);
    ASSERT_TRUE(measured.IsLeftOut(50));
    // A calculated spectrum 10 % above the measured counts, and far off in channel 50.
    TSpectrum simulated;
    simulated.HighChannel = 99;
    for (int ch = 0; ch <= 99; ++ch)
        simulated.Data[size_t(ch)] = 1.1 * ImportLinesCount(ch);
    simulated.Data[50] = 1e6;
    for (int method : {0, 1}) {
        SCOPED_TRACE(method);
        Regions->SetNumRegions(1);
        Regions->Region(1).SetMinChannel(40);
        Regions->Region(1).SetMaxChannel(60);
        const double whole = Simfit::Chi2OfSpectra(measured, simulated, method);
        const int points = Simfit::NumDataPoints(measured, method);
        Regions->SetNumRegions(2);
        Regions->Region(1).SetMaxChannel(49);
        Regions->Region(2).SetMinChannel(51);
        Regions->Region(2).SetMaxChannel(60);
        if (method == 0) {
            EXPECT_DOUBLE_EQ(whole, Simfit::Chi2OfSpectra(measured, simulated, method));
            EXPECT_EQ(points, 20);
            // (0.1 c)^2 / c summed over the 20 channels measured.
            double expected = 0;
            for (int ch = 40; ch <= 60; ++ch)
                expected += ch == 50 ? 0 : 0.01 * ImportLinesCount(ch);
            EXPECT_NEAR(whole, expected, 1e-9 * expected);
        } else {
            // One region: the sums over its measured channels alone.
            double sum = 0;
            for (int ch = 40; ch <= 60; ++ch)
                sum += ch == 50 ? 0 : ImportLinesCount(ch);
            EXPECT_NEAR(whole, 0.01 * sum, 1e-9 * sum);
            EXPECT_EQ(points, 1);
        }
    }
    // Read as a measured 0 the channel would dominate the chi-square.
    TSpectrum zero;
    zero.SetEqual(measured);
    zero.ResetData();
    zero.HighChannel = 99;
    for (int ch = 0; ch <= 99; ++ch)
        zero.Data[size_t(ch)] = measured.Data[size_t(ch)];
    Regions->SetNumRegions(1);
    Regions->Region(1).SetMinChannel(40);
    Regions->Region(1).SetMaxChannel(60);
    EXPECT_GT(Simfit::Chi2OfSpectra(zero, simulated, 0), 1e10);
    EXPECT_EQ(Simfit::NumDataPoints(zero, 0), 21);
}

// A measured spectrum with channels left out, saved in a document and opened
// again, has the same channels left out, the same counts and the same
// chi-square; the document's data list holds 0 there for other readers.
TEST_F(ImportLines, ChannelsLeftOutOutliveTheDocument)
{
    const std::string file = path("import.dat"), document = path("saved.xtvd");
    writeFile(file, ImportLinesText(100, [](int i) {
                  return i == 50 ? std::string("50 1e200") : i == 51 ? std::string("51 nan") : TwoColumns(i);
              }));
    testsupport::TDocumentModel written;
    written.calc.Reset();
    written.spectra.CreateEmptySpectra();
    TSpectrum& measured = *written.spectra.ExpSpectrum;
    ASSERT_EQ(Dataio::ReadSpectrumData(SpectrumFormatASCII, file, measured, written.projectile, written.setup),
              TReadResult::Ok);
    ASSERT_TRUE(measured.IsLeftOut(50) && measured.IsLeftOut(51));
    ASSERT_TRUE(written.WriteFile(testsupport::sourceDataDir() + "/XML/IDF_Template.xml", document));
    const std::string text = testsupport::readFile(document);
    EXPECT_NE(text.find("<tarvex:leftoutchannels>50 51</tarvex:leftoutchannels>"), std::string::npos);

    testsupport::TDocumentModel read;
    ASSERT_EQ(read.ReadFile(document), TReadResult::Ok);
    const TSpectrum& reopened = *read.spectra.ExpSpectrum;
    ASSERT_EQ(reopened.HighChannel, 99);
    for (int ch = 0; ch <= MaxSpectrumChannel; ++ch) {
        EXPECT_EQ(reopened.IsLeftOut(ch), ch == 50 || ch == 51) << "channel " << ch;
        EXPECT_EQ(reopened.Data[size_t(ch)], measured.Data[size_t(ch)]) << "channel " << ch;
    }
    // Against a calculated spectrum 10 % above the counts and far off where
    // nothing was measured: the region 40..60 counts as 40..49 and 52..60.
    TSpectrum simulated;
    simulated.HighChannel = 99;
    for (int ch = 0; ch <= 99; ++ch)
        simulated.Data[size_t(ch)] = ch == 50 || ch == 51 ? 1e6 : 1.1 * ImportLinesCount(ch);
    Regions->SetNumRegions(2);
    Regions->Region(1).SetMinChannel(40);
    Regions->Region(1).SetMaxChannel(49);
    Regions->Region(2).SetMinChannel(52);
    Regions->Region(2).SetMaxChannel(60);
    const double split = Simfit::Chi2OfSpectra(reopened, simulated, 0);
    Regions->SetNumRegions(1);
    Regions->Region(1).SetMaxChannel(60);
    double expected = 0, sum = 0;
    for (int ch = 40; ch <= 60; ++ch)
        if (ch != 50 && ch != 51) {
            expected += 0.01 * ImportLinesCount(ch);
            sum += ImportLinesCount(ch);
        }
    EXPECT_NEAR(split, expected, 1e-9 * expected);
    EXPECT_DOUBLE_EQ(Simfit::Chi2OfSpectra(reopened, simulated, 0), split);
    EXPECT_EQ(Simfit::NumDataPoints(reopened, 0), 19);
    EXPECT_NEAR(Simfit::Chi2OfSpectra(reopened, simulated, 1), 0.01 * sum, 1e-9 * sum);

    // The list as another hand or program may leave it: entries that name no
    // channel of the spectrum are named and ignored, the others left out; a
    // document without the list reads its zeros as measured.
    struct TListCase {
        const char* list; // replaces "50 51"; nullptr: the element removed
        std::vector<int> leftOut;
        std::string remark; // part of the remark; empty: none
    };
    const std::vector<TListCase> cases = {
        {"51", {51}, ""},
        {"", {}, ""},
        {nullptr, {}, ""},
        {"50 abc",
         {50},
         "\"abc\" in the list of channels left out (leftoutchannels) is no channel of the spectrum "
         "(whole numbers from 0 to 99) and was ignored"},
        {"-1 5.5 100 51 1e400", {51}, "\"-1\", \"5.5\", \"100\" and \"1e400\" in the list"},
        {"50,51", {}, "\"50,51\" in the list"},
    };
    const std::string element = "<tarvex:leftoutchannels>50 51</tarvex:leftoutchannels>";
    for (const TListCase& c : cases) {
        SCOPED_TRACE(c.list ? c.list : "(none)");
        std::string edited = text;
        edited.replace(edited.find(element), element.size(),
                       c.list ? "<tarvex:leftoutchannels>" + std::string(c.list) + "</tarvex:leftoutchannels>" : "");
        MessageDlgX->Get_LastMessage();
        testsupport::TDocumentModel m;
        ASSERT_EQ(m.ReadText(edited), TReadResult::Ok);
        const std::string said = MessageDlgX->Get_LastMessage();
        if (c.remark.empty())
            EXPECT_EQ(said.find("leftoutchannels"), std::string::npos) << said;
        else
            EXPECT_NE(said.find("Experimental: " + c.remark), std::string::npos) << said;
        for (int ch = 0; ch <= 99; ++ch)
            EXPECT_EQ(m.spectra.ExpSpectrum->IsLeftOut(ch),
                      std::find(c.leftOut.begin(), c.leftOut.end(), ch) != c.leftOut.end())
                << "channel " << ch;
    }
}

// A copy and a shift carry the channels left out with the counts; a reset
// clears them.
TEST_F(ImportLines, ChannelsLeftOutTravelWithTheSpectrum)
{
    TSpectrum s;
    s.HighChannel = 20;
    s.Data[7] = 5;
    s.LeaveOut(7);
    EXPECT_EQ(s.Data[7], 0);
    TSpectrum copy;
    copy.SetEqual(s);
    EXPECT_TRUE(copy.IsLeftOut(7));
    EXPECT_EQ(copy.NumLeftOut(0, 20), 1);
    copy.Shift(3);
    EXPECT_FALSE(copy.IsLeftOut(7));
    EXPECT_TRUE(copy.IsLeftOut(10));
    copy.Reset();
    EXPECT_FALSE(copy.AnyLeftOut());
    EXPECT_FALSE(s.IsLeftOut(-1));
    EXPECT_FALSE(s.IsLeftOut(MaxSpectrumChannel + 1));
}

} // namespace
