// Measured-spectrum import: every text format read from small files written
// by the tests, the plug-in, CAM and AVA paths, and the document-level rules.

#include "datafiles/import/ava.h"
#include "datafiles/import/camio.h"
#include "datafiles/import/dataio.h"
#include "datafiles/import/importdates.h"
#include "engine/spectrum.h"
#include "foundation/datetime.h"
#include "foundation/globals.h"
#include "foundation/numerics.h"
#include "foundation/tpath.h"
#include "physics/element.h"
#include "physics/globals.h"
#include "physics/setup.h"
#include "platform/presenters.h"
#include "support/modelfixture.h"

#include <bit>
#include <cmath>
#include <functional>
#include <numeric>
#include <sstream>

namespace {

using testsupport::writeFile;

// Fixture with the physics objects loaded; every test writes its input files into the fixture's
// temporary directory through path().
class ImportTest : public testsupport::ModelFixture {
protected:
    ImportTest() : ModelFixture({.objects = testsupport::PhysicsObjects()}) {}
    // Presenters and the CAM factory are global, while the fakes live on a test's stack; setting
    // them back to null after each test keeps one test's fake from reaching the next test.
    void TearDown() override
    {
        SetPickListPresenter(nullptr);
        SetRebinPresenter(nullptr);
        SetCAMReaderFactory(nullptr);
        ModelFixture::TearDown();
    }
    // Writes the content under the given name in the temporary directory and returns the full
    // path; the same name again overwrites the earlier file.
    std::string File(const std::string& name, const std::string& content)
    {
        const std::string p = path(name);
        writeFile(p, content);
        return p;
    }
    // Total of all channel counts as a double; compared with the file's total to show that
    // re-binning keeps every count.
    static double Sum(const TSpectrum& s) { return std::accumulate(s.Data.begin(), s.Data.end(), 0.0); }
};

// Joins line(i) for i = 0..n-1, each ended by a newline; n = 0 gives an empty string.
std::string Lines(int n, const std::function<std::string(int)>& line)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += line(i) + "\n";
    return s;
}

// Ten values a line, values 1..n.
std::string TenPerLine(int n)
{
    std::string s;
    for (int i = 1; i <= n; ++i) {
        s += std::to_string(i);
        // A newline follows every tenth value and the last one. For example, n = 12 gives "1 2 ...
        // 10\n11 12\n".
        s += (i % 10 == 0 || i == n) ? "\n" : " ";
    }
    return s;
}

std::string Header(int n)
{
    return Lines(n, [](int i) { return "header line " + std::to_string(i); });
}

// One row of TextFormatsTable; format picks the reader in that test's switch.
struct TFormatCase {
    const char* name;
    int format;
    std::string content;
    // A negative value skips the check of channel contents; only failed rows use it.
    int firstChannel;   // channel of the first count (value 1 in these files)
    // The expected HighChannel, checked only when the row is not expected to fail.
    int highChannel;
    bool failed;
    const char* message; // part of the last message ("" for none)
};

std::vector<TFormatCase> FormatCases()
{
    std::vector<TFormatCase> c;
    // The first line declares 20 channels; value 1 lands in channel 1, so channel 0 stays 0 and
    // HighChannel is 20.
    c.push_back({"ORV", 0, "20\n" + Header(9) + TenPerLine(20), 1, 20, false, ""});
    // 9000 channels are declared and given; the read still succeeds, keeps up to channel 8192 and
    // leaves a remark.
    c.push_back({"ORV cut at 8192", 0, "9000\n" + Header(9) + TenPerLine(9000), 1, 8192, false,
                 "Channels > 8192 are ignored."});
    c.push_back({"ORV corrupt count", 0, "20\n" + Header(9) + "1 2 x 4\n", 1, 0, true,
                 "Invalid numeric format \"x\" in line 11."});
    // After the header line each line holds a channel and a count. Channel 9000 lies beyond 8192
    // and is dropped, while channels 5 and 7 are kept, so value 1 sits in channel 5 and
    // HighChannel is 7.
    c.push_back({"ASCII two columns", 1, "channel counts\n5 1\n7 2\n9000 3\n", 5, 7, false, ""});
    // When every channel lies beyond 8192 nothing usable remains and the read fails.
    c.push_back({"ASCII two columns nothing useful", 1, "9000 1\n9001 2\n", -1, 0, true,
                 "does not contain useful spectrum data"});
    // 15 header lines and then counts from channel 1, with no line that declares the number of
    // channels.
    c.push_back({"ISI", 3, Header(15) + TenPerLine(25), 1, 25, false, ""});
    // A last line without a newline still gives its values: 15 values give HighChannel 15.
    c.push_back({"ISI no trailing newline", 3, Header(15) + "1 2 3 4 5 6 7 8 9 10\n11 12 13 14 15", 1, 15, false, ""});
    // Counts follow the "SWALLOW" line and start at channel 0, so 5 values give HighChannel 4; the
    // title line before the keyword is passed over.
    c.push_back({"Swallow", 7, "title\nSWALLOW data\n1 2 3\n4 5\n", 0, 4, false, ""});
    // A count that is no number fails the read; with an empty message and failed set, the table
    // checks no text.
    c.push_back({"Swallow bad count", 7, "swallow\n1 2 x\n", 0, 0, true, ""});
    // 8200 values from channel 0: channels 0..8191 are kept, so HighChannel is 8191 while the
    // remark still names 8192.
    c.push_back(
        {"Swallow too many", 7, "SWALLOW\n" + TenPerLine(8200), 0, 8191, false, "Channels > 8192 are ignored."});
    // One header line and then one count a line from channel 0, so three counts give HighChannel
    // 2.
    c.push_back({"ASCII one column", 12, "counts\n1\n2\n3\n", 0, 2, false, ""});
    // "$DATA:" is followed by the first and last channel ("0 3") and then one count a line; the
    // date and the times are read on the way.
    c.push_back({"IAEA", 13,
                 "$SPEC_ID:\nx\n$DATE_MEA:\n07/31/2017 10:20:00\n$MEAS_TIM:\n290 300\n$DATA:\n0 3\n1\n2\n3\n4\n", 0, 3,
                 false, ""});
    // Channels 0..16383 are declared and given: value 1 stays in channel 0, HighChannel is 8192
    // and a remark is left.
    c.push_back({"IAEA cut", 13, "$DATA:\n0 16383\n" + Lines(16384, [](int i) { return std::to_string(i + 1); }), 0,
                 8192, false, "Channels > 8192 are ignored."});
    // A file without a "$DATA:" line is refused.
    c.push_back({"IAEA without data", 13, "$DATE_MEA:\n07/31/2017 10:20:00\n", -1, 0, true, ""});
    return c;
}

// Runs every row with its reader. The message call before the read discards what an earlier row
// left, so the message compared afterwards is the one this read gave.
TEST_F(ImportTest, TextFormatsTable)
{
    for (const TFormatCase& fc : FormatCases()) {
        SCOPED_TRACE(fc.name);
        const std::string file = File("spectrum.dat", fc.content);
        TSpectrum s;
        s.FileName = file;
        bool failed = false;
        TSetup setup;
        double treal = 0, tlive = 0;
        MessageDlgX->Get_LastMessage();
        switch (fc.format) {
        // Each reader returns a TReadResult; anything but Ok counts as a failure here.
        case 0: failed = Dataio::ReadORVFile(s) != TReadResult::Ok; break;
        case 1: failed = Dataio::ReadASCIIFile(s) != TReadResult::Ok; break;
        case 3: failed = Dataio::ReadISIFile(s) != TReadResult::Ok; break;
        case 7: failed = Dataio::ReadSwallowFile(s) != TReadResult::Ok; break;
        case 12: failed = Dataio::ReadASCIIFileOneColumn(s) != TReadResult::Ok; break;
        case 13: failed = Dataio::ReadIAEAFile(s, treal, tlive) != TReadResult::Ok; break;
        // A format number the switch does not know fails the test at once.
        default: FAIL();
        }
        EXPECT_EQ(failed, fc.failed);
        const std::string msg = MessageDlgX->Get_LastMessage();
        // Rows with a message need it as a substring. Successful rows without one must leave no
        // message at all, and failed rows without one check none.
        if (*fc.message) {
            EXPECT_NE(msg.find(fc.message), std::string::npos) << msg;
        } else if (!fc.failed) {
            EXPECT_EQ(msg, "");
        }
        if (!fc.failed) {
            EXPECT_EQ(s.HighChannel, fc.highChannel);
            // Value 1 must sit in firstChannel and the channel before it must stay 0, which fixes
            // where the reader starts counting.
            if (fc.firstChannel >= 0) {
                EXPECT_EQ(s.Data[static_cast<size_t>(fc.firstChannel)], 1.0);
                if (fc.firstChannel > 0) {
                    EXPECT_EQ(s.Data[static_cast<size_t>(fc.firstChannel - 1)], 0.0);
                }
            }
        }
    }
}

// Each reader has its own wording for a missing file (ISI writes "File"), so each row checks its
// own text.
TEST_F(ImportTest, MissingFilesFailWithTheirFormatsMessage)
{
    struct Case {
        int format;
        const char* text;
    };
    const Case cases[] = {{0, "The file could not be found."},
                          {3, "The File could not be found."},
                          {7, "The file could not be found."},
                          {1, "could not be found."},
                          {12, "could not be found."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        TSpectrum s;
        s.FileName = path("missing.dat");
        bool failed = false;
        switch (c.format) {
        case 0: failed = Dataio::ReadORVFile(s) != TReadResult::Ok; break;
        case 1: failed = Dataio::ReadASCIIFile(s) != TReadResult::Ok; break;
        case 3: failed = Dataio::ReadISIFile(s) != TReadResult::Ok; break;
        case 7: failed = Dataio::ReadSwallowFile(s) != TReadResult::Ok; break;
        case 12: failed = Dataio::ReadASCIIFileOneColumn(s) != TReadResult::Ok; break;
        }
        EXPECT_TRUE(failed);
        EXPECT_NE(MessageDlgX->Get_LastMessage().find(c.text), std::string::npos);
    }
}

TEST_F(ImportTest, IAEAKeywordsAreSearchedInOrder)
{
    // "$MEAS_TIM:" gives the live time first (290) and then the real time (300); "$DATA:" "2 3"
    // puts 7 and 8 into channels 2 and 3.
    const std::string file = File("a.spe", "$DATE_MEA:\n07/31/2017 10:20:00\n$MEAS_TIM:\n290 300\n$DATA:\n2 3\n7\n8\n");
    TSpectrum s;
    s.FileName = file;
    double treal = -1, tlive = -1;
    bool failed = Dataio::ReadIAEAFile(s, treal, tlive) != TReadResult::Ok;
    ASSERT_FALSE(failed);
    EXPECT_EQ(tlive, 290);
    EXPECT_EQ(treal, 300);
    EXPECT_EQ(s.Data[2], 7);
    EXPECT_EQ(s.Data[3], 8);
    EXPECT_EQ(s.HighChannel, 3);
    // The start comes from "$DATE_MEA:"; the end is the start plus the real time in days, 300 s /
    // 86400 s.
    const double expectStart = EncodeDateTime(2017, 7, 31, 10, 20, 0);
    EXPECT_NEAR(s.StartAcquisition, expectStart, 1e-9);
    EXPECT_NEAR(s.EndAcquisition - s.StartAcquisition, 300.0 / 86400.0, 1e-9);

    // The times stand before the date: searched after the date they are not
    // found (times 0), and the data are then searched from the top again.
    const std::string swapped =
        File("b.spe", "$MEAS_TIM:\n290 300\n$DATE_MEA:\n07/31/2017 10:20:00\n$DATA:\n0 1\n7\n8\n");
    s.FileName = swapped;
    failed = Dataio::ReadIAEAFile(s, treal, tlive) != TReadResult::Ok;
    ASSERT_FALSE(failed);
    EXPECT_EQ(treal, 0);
    EXPECT_EQ(tlive, 0);
    // With "$DATA:" "0 1", the second count, 8, lands in channel 1.
    EXPECT_EQ(s.Data[1], 8);

    // $DATA before the times: not found after them, so the import fails.
    const std::string late = File("c.spe", "$DATA:\n0 1\n7\n8\n$MEAS_TIM:\n290 300\n");
    s.FileName = late;
    failed = Dataio::ReadIAEAFile(s, treal, tlive) != TReadResult::Ok;
    EXPECT_TRUE(failed);
}

TEST_F(ImportTest, USDateTexts)
{
    double a, b;
    // "1:05:00 PM" becomes 13:05; month 13 and text that is no date both return false.
    ASSERT_TRUE(ImportDates::USDateTimeToDateTime("7/31/2017 1:05:00 PM", a));
    b = EncodeDateTime(2017, 7, 31, 13, 5, 0);
    EXPECT_NEAR(a, b, 1e-9);
    EXPECT_FALSE(ImportDates::USDateTimeToDateTime("31/13/2017", a));
    EXPECT_FALSE(ImportDates::USDateTimeToDateTime("yesterday", a));
}

TEST_F(ImportTest, MCERDPlacesEnergiesInTheirChannels)
{
    // 0.01, 0.02, 0.03 MeV: a = 10 keV and the points in channels 1, 2, 3;
    // b becomes a/2 afterwards.
    const std::string file = File("mcerd.out", "0.01 5\n0.02 6\n0.03 7\n");
    TSpectrum s;
    s.FileName = file;
    TSetup setup;
    bool failed = Dataio::ReadMCERDFile(s, setup) != TReadResult::Ok;
    ASSERT_FALSE(failed);
    EXPECT_NEAR(setup.Calibration.a(), 10.0, 1e-9);
    EXPECT_NEAR(setup.Calibration.b(), 5.0, 1e-9);
    EXPECT_EQ(setup.Calibration.c(), 0.0);
    // Each count lands in the channel of its energy, so channel 0 stays empty and HighChannel is
    // 3.
    EXPECT_EQ(s.Data[1], 5);
    EXPECT_EQ(s.Data[2], 6);
    EXPECT_EQ(s.Data[3], 7);
    EXPECT_EQ(s.HighChannel, 3);
}

TEST_F(ImportTest, EnergyFileRebinsKeepingEveryCount)
{
    // The seed is fixed before the read so that the run repeats exactly.
    Simmath::SetRandomSeed(12345);
    // Unequal widths: the re-bin question is asked with the mean of the
    // smallest and largest step as proposal.
    std::string content = "E counts\n";
    double e = 0, total = 0;
    // The energy steps alternate between 2.5 and 1.5 keV, so the smallest step is 1.5, the largest
    // 2.5 and their mean 2.0, which is the proposal checked below; the counts run from 1000 to
    // 1444.
    for (int i = 0; i < 500; ++i) {
        const int counts = 1000 + 37 * (i % 13);
        content += std::to_string(e) + " " + std::to_string(counts) + "\n";
        total += counts;
        e += (i % 2) ? 1.5 : 2.5;
    }
    // Fake dialog that records the proposed width and answers 3.0 keV with OK.
    struct Rebin : TRebinPresenter {
        double proposed = 0;
        int Present(double& w) override
        {
            proposed = w;
            w = 3.0;
            return mrOk;
        }
    } rebin;
    SetRebinPresenter(&rebin);
    MessageDlgX->ShowMessage = true;
    const std::string file = File("energy.dat", content);
    TSpectrum s;
    s.FileName = file;
    TSetup setup;
    ASSERT_EQ(Dataio::ReadEnergyFile(s, setup), TReadResult::Ok);
    // The chosen 3.0 keV becomes calibration a, and the sum of all channels must equal the file's
    // total, so re-binning neither drops nor doubles counts.
    EXPECT_DOUBLE_EQ(rebin.proposed, 2.0);
    EXPECT_DOUBLE_EQ(setup.Calibration.a(), 3.0);
    EXPECT_EQ(Sum(s), total);
}

TEST_F(ImportTest, EnergyFileOutOfRangeLinesAreCorrupt)
{
    // The reason names the data point and its value.
    const std::pair<std::string, std::string> cases[] = {
        // more counts than the channels can sum
        {"0 2000000000\n1 2000000000\n10 2000000000\n",
         "Data point 2 (1 keV, 2000000000 counts): the counts up to here add up to more than 2147483647."},
        {"0 5\n10 -5\n20 5\n", "Data point 2 (10 keV, -5 counts): the counts are negative."},
        // counts that are no number are named with their point
        {"0 5\n10 nan\n20 5\n",
         "Data point 2 (10 keV, NAN counts): the counts are not a number of at most 2147483647."},
        // energies far beyond the last channel, and far below 0
        {"1e12 5\n1000000000010 5\n1000000000020 5\n",
         "Data point 1 (1000000000000 keV, 5 counts): the energy lies beyond channel 819300 of the bin width 10 keV."},
        {"-1e12 5\n-999999999990 5\n-999999999980 5\n",
         "Data point 1 (-1000000000000 keV, 5 counts): the energy lies beyond channel 819300 of the bin width 10 "
         "keV."},
        // falling energies
        {"30 5\n20 5\n10 5\n", "The bin width -10 keV is not positive: the energies must rise from point to point."},
    };
    // Each case must return Failed with the single message: the refusal text with the file name,
    // and the reason after a CRLF.
    for (const auto& [content, reason] : cases) {
        SCOPED_TRACE(content);
        TSpectrum s;
        s.FileName = File("energy.dat", content);
        TSetup setup;
        EXPECT_EQ(Dataio::ReadEnergyFile(s, setup), TReadResult::Failed);
        EXPECT_EQ(MessageDlgX->Get_LastMessage(),
                  "Unable to read file Unable to read file " + s.FileName + ".\r\n" + reason);
    }
}

// Cancelling the re-bin question must return Cancelled and leave the document and the calibration
// as they were.
TEST_F(ImportTest, CancelledRebinLeavesTheDocumentUnchanged)
{
    struct Cancel : TRebinPresenter {
        int Present(double&) override { return mrCancel; }
    } cancel;
    SetRebinPresenter(&cancel);
    MessageDlgX->ShowMessage = true;
    // The steps of 1 and 2 keV are unequal, so the re-bin question is asked; format 8 is read like
    // the energy files above.
    const std::string file = File("energy.dat", "1 10\n2 10\n4 10\n");
    TSpectrum doc;
    doc.Data[5] = 42;
    doc.HighChannel = 5;
    TSetup setup;
    setup.Calibration.Set_a(2.5);
    TElement projectile;
    EXPECT_EQ(Dataio::ReadSpectrumData(8, file, doc, projectile, setup), TReadResult::Cancelled);
    EXPECT_EQ(doc.Data[5], 42);
    EXPECT_EQ(setup.Calibration.a(), 2.5);
}

// Two ADCs of range 4 with their times and data blocks, DATA0 holding 1..4 and DATA1 holding 5..8.
// When secondActive is false, "active=0" switches off ADC2, so only ADC1 remains.
std::string MPAFile(bool secondActive)
{
    return "[MPA4A] 3\nmpafmt=asc\n[ADC1]\nrange=4\nREPORT-FILE from 07/31/2017 10:20:00 written 07/31/2017 "
           "10:25:00\nrealtime=300\nlivetime=290\n[ADC2]\nrange=4\nrealtime=100\nlivetime=90\n" +
           std::string(secondActive ? "" : "active=0\n") + "[DATA0,4 ]\n1\n2\n3\n4\n[DATA1,4 ]\n5\n6\n7\n8\n";
}

TEST_F(ImportTest, MPAInactiveADCIsNotOffered)
{
    // With one active ADC no choice is offered. ADC1's data and times are read, and its name is
    // added to the file name.
    const std::string file = File("a.mpa", MPAFile(false));
    TSpectrum s;
    s.FileName = file;
    TSetup setup;
    bool failed = Dataio::ReadMPAFile(s, setup) != TReadResult::Ok;
    ASSERT_FALSE(failed);
    EXPECT_EQ(s.Data[0], 1);
    EXPECT_EQ(s.HighChannel, 4);
    EXPECT_EQ(setup.TReal, 300);
    EXPECT_EQ(setup.TLive, 290);
    EXPECT_EQ(s.FileName, file + " [ADC1]");
    // The end comes from the "written" stamp of the REPORT-FILE line, and the start is the end
    // less the real time of 300 s.
    const double end = EncodeDateTime(2017, 7, 31, 10, 25, 0);
    EXPECT_NEAR(s.EndAcquisition, end, 1e-9);
    EXPECT_NEAR(s.StartAcquisition, end - 300.0 / 86400.0, 1e-9);
}

TEST_F(ImportTest, MPAChooserPicksTheSecondADC)
{
    // Fake picker that records the offered items and picks the second one, so DATA1 (first count
    // 5) and ADC2's real time of 100 are read.
    struct Pick : TPickListPresenter {
        std::vector<std::string> items;
        int Present(const TPickListRequest& r, int& index) override
        {
            items = r.Items;
            index = 1;
            return mrOk;
        }
    } pick;
    SetPickListPresenter(&pick);
    MessageDlgX->ShowMessage = true;
    const std::string file = File("a.mpa", MPAFile(true));
    TSpectrum s;
    s.FileName = file;
    TSetup setup;
    bool failed = Dataio::ReadMPAFile(s, setup) != TReadResult::Ok;
    ASSERT_FALSE(failed);
    EXPECT_EQ(pick.items, (std::vector<std::string>{"[ADC1]", "[ADC2]"}));
    EXPECT_EQ(s.Data[0], 5);
    EXPECT_EQ(setup.TReal, 100);
}

// Without "mpafmt=asc" the file is refused as not ASCII; without an [ADC] section it has no ADCs;
// an ADC without a data block leaves no spectrum to find.
TEST_F(ImportTest, MPARefusals)
{
    struct Case {
        std::string content;
        const char* text;
    };
    const Case cases[] = {
        {"[ADC1]\n[DATA0]\n1\n", "Only ASCII data encoding is supported."},
        {"mpafmt=asc\n[DATA0]\n1\n", "The file contains no ADCs."},
        {"mpafmt=asc\n[ADC1]\nrealtime=3\n", "The spectrum could not be found in file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TSpectrum s;
        s.FileName = File("b.mpa", c.content);
        TSetup setup;
        bool failed = Dataio::ReadMPAFile(s, setup) != TReadResult::Ok;
        EXPECT_TRUE(failed);
        EXPECT_NE(MessageDlgX->Get_LastMessage().find(c.text), std::string::npos);
    }
}

TEST_F(ImportTest, AVAStartDateAppliesTheZone)
{
    double expect = EncodeDateTime(2017, 7, 31, 8, 20, 30);
    // The zone offset is taken off to give the time without zone: 10:20:30 at +0200 becomes
    // 08:20:30 and at -0530 becomes 15:50:30; text that does not parse gives 0.
    EXPECT_NEAR(Uava::AVAStrToDateTime("Mon Jul 31 10:20:30 GMT+0200 2017"), expect, 1e-9);
    expect = EncodeDateTime(2017, 7, 31, 15, 50, 30);
    EXPECT_NEAR(Uava::AVAStrToDateTime("Mon Jul 31 10:20:30 GMT-0530 2017"), expect, 1e-9);
    EXPECT_EQ(Uava::AVAStrToDateTime("not a date"), 0.0);
}

TEST_F(ImportTest, AVADocument)
{
    // Counts separated by comma, semicolon, tab, newline and space are all read; the parameter
    // names hold the micro sign in UTF-8.
    const std::string file = File("a.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                           "<mcadata xmlns=\"http://www.canberra.com/mca\">\n"
                                           " <parameter name=\"Rise Time (\xCE\xBCs)\" value=\"2\"/>\n"
                                           " <parameter name=\"Flat Top (\xCE\xBCs)\" value=\"1\"/>\n"
                                           " <spectrum elapsed_real=\"300\" elapsed_live=\"290.5\" "
                                           "start=\"Mon Jul 31 10:20:30 GMT+0200 2017\">1, 2;3\t4\n5 0</spectrum>\n"
                                           "</mcadata>\n");
    TSpectrum s;
    s.FileName = file;
    double treal = 0, tlive = 0, rise = 0;
    bool pur = false;
    bool failed = Uava::ReadAVAFile(s, treal, tlive, rise, pur) != TReadResult::Ok;
    ASSERT_FALSE(failed);
    EXPECT_EQ(s.HighChannel, 5);
    EXPECT_EQ(s.Data[0], 1);
    EXPECT_EQ(s.Data[4], 5);
    EXPECT_EQ(s.Data[5], 0);
    EXPECT_EQ(treal, 300);
    EXPECT_EQ(tlive, 290.5);
    // Rise time 2 µs comes back in seconds, and pur comes out true for this file.
    EXPECT_NEAR(rise, 2e-6, 1e-15);
    EXPECT_TRUE(pur);

    // A file whose root is not "mcadata" fails.
    const std::string other = File("b.xml", "<other/>");
    s.FileName = other;
    failed = Uava::ReadAVAFile(s, treal, tlive, rise, pur) != TReadResult::Ok;
    EXPECT_TRUE(failed);

    // A count or a time that is no number refuses the file (it used to read as 0).
    for (const std::string& spectrum : {std::string("<spectrum elapsed_real=\"300\">1 2 x 4</spectrum>"),
                                        std::string("<spectrum elapsed_real=\"3OO\">1 2 3 4</spectrum>")}) {
        SCOPED_TRACE(spectrum);
        s.FileName = File("c.xml", "<?xml version=\"1.0\"?>\n<mcadata>" + spectrum + "</mcadata>\n");
        EXPECT_EQ(Uava::ReadAVAFile(s, treal, tlive, rise, pur), TReadResult::Failed);
    }
}

class FakeCAM : public TCAMReader {
public:
    bool open = true, spectrum = true;
    std::vector<double> counts = {1, 2, 3};
    int32_t low = 0;
    float p1 = 2, p2 = 1, p3 = 0;
    int32_t m = 0;
    double real = 300, live = 290;
    bool OpenFileDataSource(const std::string&) override { return open; }
    bool GetParam_Double(int32_t code, double& v) override
    {
        if (code == CAMParam::RealTime)
            v = real;
        else if (code == CAMParam::LiveTime)
            v = live;
        else if (code == CAMParam::AcquisitionStart)
            v = 5008176000.0;
        else
            return false;
        return true;
    }
    bool GetParam_Float(int32_t code, float& v) override
    {
        // Rise time gets p1, flat top gets p2 and every other float code gets p3; p3 starts at 0.
        v = code == CAMParam::RiseTime ? p1 : code == CAMParam::FlatTop ? p2 : p3;
        return true;
    }
    bool GetParam_Long(int32_t, int32_t& v) override
    {
        // Every long parameter, whatever its code, gets m.
        v = m;
        return true;
    }
    bool GetSpectrum(std::vector<double>& c, int32_t& lowBound) override
    {
        // Hands back the counts and the lower bound, and reports success through the spectrum
        // flag.
        c = counts;
        lowBound = low;
        return spectrum;
    }
    bool CloseFileDataSource() override { return true; }
    std::string GetLastError() override { return "CAM says no"; }
};

TEST_F(ImportTest, CAMThroughAProvider)
{
    FakeCAM* last = nullptr;
    std::function<void(FakeCAM&)> configure = [](FakeCAM&) {};
    // The factory builds a new fake for each read and passes it through configure, so assigning
    // configure again changes only the reads that follow.
    SetCAMReaderFactory([&]() {
        auto r = std::make_unique<FakeCAM>();
        configure(*r);
        last = r.get();
        return std::unique_ptr<TCAMReader>(std::move(r));
    });
    TSpectrum s;
    s.FileName = "x.cnf";
    double treal = 0, tlive = 0, rise = 0;
    bool pur = false;
    bool failed = Camio::ReadCAMFile(s, treal, tlive, rise, pur) != TReadResult::Ok;
    ASSERT_FALSE(failed);
    EXPECT_EQ(s.HighChannel, 2);
    EXPECT_EQ(s.Data[2], 3);
    EXPECT_NEAR(rise, 2e-6, 1e-15); // (p1 + p2/2) * 0.8 us
    EXPECT_TRUE(pur);
    const double start = EncodeDateTime(2017, 7, 31, 0, 0, 0);
    EXPECT_NEAR(s.StartAcquisition, start, 1e-9);
    EXPECT_NEAR(s.EndAcquisition - s.StartAcquisition, 300.0 / 86400.0, 1e-9);
    (void)last;

    // The pulse-time parameter wins; too long an array is cut with a warning.
    configure = [](FakeCAM& f) {
        f.p3 = 1;
        f.counts.assign(9000, 1.0);
        // 9000 counts of 1 are more than 8192 channels can hold, and the lower bound of -2 is
        // handed back with them.
        f.low = -2;
    };
    TSpectrum s2;
    s2.FileName = "y.cnf";
    failed = Camio::ReadCAMFile(s2, treal, tlive, rise, pur) != TReadResult::Ok;
    ASSERT_FALSE(failed);
    EXPECT_NEAR(rise, 1.9e-6, 1e-15);
    EXPECT_EQ(s2.HighChannel, 8192);
    EXPECT_NE(MessageDlgX->Get_LastMessage().find("Channels > 8192 are ignored."), std::string::npos);

    // When opening fails, the read fails and the reader's GetLastError text appears in the
    // message.
    configure = [](FakeCAM& f) { f.open = false; };
    TSpectrum s3;
    failed = Camio::ReadCAMFile(s3, treal, tlive, rise, pur) != TReadResult::Ok;
    EXPECT_TRUE(failed);
    EXPECT_NE(MessageDlgX->Get_LastMessage().find("CAM says no"), std::string::npos);
}

// No factory is set, so the read fails with its own message; the CAM time conversion is then
// checked on its own.
TEST_F(ImportTest, CAMWithoutProviderReportsIt)
{
    TSpectrum s;
    double treal = 0, tlive = 0, rise = 0;
    bool pur = false;
    bool failed = Camio::ReadCAMFile(s, treal, tlive, rise, pur) != TReadResult::Ok;
    EXPECT_TRUE(failed);
    EXPECT_NE(MessageDlgX->Get_LastMessage().find("CAMBrantel could not be created"), std::string::npos);
    EXPECT_NEAR(Usad::CAMTimeToDateTime(5008176000.0), 42947.0, 1e-9); // 2017-07-31
}

TEST_F(ImportTest, UserPlugin)
{
    // The test plug-in is looked up in the directory given by UserDllPath.
    Path->UserDllPath = std::string(TARVEX_TEST_PLUGIN_DIR) + "/";
    const std::string file = File("plugin.dat", "");
    TSpectrum s;
    s.FileName = file;
    bool failed = Dataio::ReadUserFile(s) != TReadResult::Ok;
    ASSERT_FALSE(failed) << MessageDlgX->Get_LastMessage();
    // The test plug-in writes count = 2 * channel for channels 0..10.
    EXPECT_EQ(s.HighChannel, 10);
    EXPECT_EQ(s.Data[10], 20);

    // A directory without the library fails the read with "not found".
    Path->UserDllPath = path("nowhere") + "/";
    failed = Dataio::ReadUserFile(s) != TReadResult::Ok;
    EXPECT_TRUE(failed);
    EXPECT_NE(MessageDlgX->Get_LastMessage().find("The library was not found."), std::string::npos);
}

// An IAEA file (format 13) with both times switches the live-time correction on, an ASCII file
// leaves it off, and a failed read leaves channel 1 at 77.
TEST_F(ImportTest, DocumentLevelLiveTimeSwitch)
{
    const std::string file = File("a.spe", "$MEAS_TIM:\n290 300\n$DATA:\n0 1\n4\n5\n");
    TSpectrum doc;
    TSetup setup;
    TElement projectile;
    ASSERT_EQ(Dataio::ReadSpectrumData(13, file, doc, projectile, setup), TReadResult::Ok);
    EXPECT_TRUE(setup.CalculateLiveTimeCorrection);
    EXPECT_EQ(setup.TReal, 300);
    EXPECT_EQ(doc.Data[1], 5);

    TSetup other;
    const std::string ascii = File("b.dat", "0 1\n1 2\n");
    ASSERT_EQ(Dataio::ReadSpectrumData(1, ascii, doc, projectile, other), TReadResult::Ok);
    EXPECT_FALSE(other.CalculateLiveTimeCorrection);

    doc.Data[1] = 77;
    EXPECT_EQ(Dataio::ReadSpectrumData(0, path("missing"), doc, projectile, other), TReadResult::Failed);
    EXPECT_EQ(doc.Data[1], 77);
}

TEST_F(ImportTest, FilesOfAnotherKindAreRefusedLeavingTheDocumentAlone)
{
    // Each reader meets a file of another kind: a two-column channel/counts
    // file, an XML document and an ORV file read as something else.
    std::string channels = Lines(40, [](int i) { return std::to_string(i) + " " + std::to_string(100 + i); });
    // An XML document of 20 empty elements, which no text reader should take as counts.
    const std::string xml = "<?xml version=\"1.0\"?>\n<idf>\n" + Lines(20, [](int) { return "<a/>"; }) + "</idf>\n";
    const std::string orv = "20\n" + Header(9) + TenPerLine(20);
    struct TCase {
        int format;
        std::string content;
        const char* kind;
    };
    const TCase cases[] = {
        {0, channels, "ORV"},
        {0, xml, "ORV"},
        {3, channels, "ISI"},
        {3, xml, "ISI"},
        {7, channels, "Swallow"},
        {6, channels, "MCERD energy spectrum"},
        {6, orv, "MCERD energy spectrum"},
    };
    for (const TCase& c : cases) {
        // The trace shows the format and the first 12 characters, enough to tell the rows apart.
        SCOPED_TRACE(std::to_string(c.format) + " " + c.content.substr(0, 12));
        const std::string file = File("other.dat", c.content);
        TSpectrum doc;
        doc.Data[1] = 77;
        TSetup setup;
        setup.Calibration.Set_a(2.5);
        setup.Calibration.Set_b(30);
        TElement projectile;
        MessageDlgX->ShowMessage = true;
        // Shown is cleared so that only this read's messages are searched; ShowMessage is turned
        // off again after the read.
        HeadlessMessagePresenter().Shown.clear();
        EXPECT_EQ(Dataio::ReadSpectrumData(c.format, file, doc, projectile, setup), TReadResult::Failed);
        MessageDlgX->ShowMessage = false;
        std::string messages;
        for (const TMessageRequest& m : HeadlessMessagePresenter().Shown)
            messages += m.Text + "\n";
        EXPECT_NE(messages.find(std::string("is not a valid ") + c.kind + " file"), std::string::npos) << messages;
        // A refused read must leave the document's channel and both calibration values as they
        // were set before it.
        EXPECT_EQ(doc.Data[1], 77);
        EXPECT_EQ(setup.Calibration.a(), 2.5);
        EXPECT_EQ(setup.Calibration.b(), 30);
    }
}

} // namespace

// CAM and AVA files switch the live-time correction on only when they hold
// both times: a zero time would let times typed later scale every spectrum.
TEST_F(ImportTest, LiveTimeCorrectionNeedsBothAcquisitionTimes)
{
    // Format 2 is CAM, read through FakeCAM; format 10 is an AVA file written here. Only cases
    // with both times nonzero must switch the correction on.
    struct Case {
        int format;
        double real, live;
        bool on;
    } cases[] = {
        {2, 300, 290, true},  {2, 300, 0, false},  {2, 0, 0, false},
        {10, 300, 290, true}, {10, 300, 0, false}, {10, 0, 290, false},
    };
    double real = 0, live = 0;
    // The lambda reads real and live through the captured references when it is called, so the
    // values set for each case reach the fake.
    SetCAMReaderFactory([&]() {
        auto r = std::make_unique<FakeCAM>();
        r->real = real;
        r->live = live;
        return std::unique_ptr<TCAMReader>(std::move(r));
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + " " + std::to_string(c.real) + " " + std::to_string(c.live));
        real = c.real;
        live = c.live;
        std::string file = "x.cnf";
        // For AVA the times go into the spectrum's attributes; the CAM read takes them from the
        // fake and leaves the file name unread.
        if (c.format == 10) {
            std::ostringstream ava;
            ava << "<?xml version=\"1.0\"?>\n<mcadata xmlns=\"http://www.canberra.com/mca\">\n"
                << " <spectrum elapsed_real=\"" << c.real << "\" elapsed_live=\"" << c.live << "\">1 2 3</spectrum>\n"
                << "</mcadata>\n";
            file = File("a.ava", ava.str());
        }
        TSpectrum doc;
        TSetup setup;
        TElement projectile;
        ASSERT_EQ(Dataio::ReadSpectrumData(c.format, file, doc, projectile, setup), TReadResult::Ok);
        EXPECT_EQ(setup.TLive, c.live);
        EXPECT_EQ(setup.CalculateLiveTimeCorrection, c.on);
    }
}

namespace {

// A RUMP binary file from its words (stored most significant byte first).
std::string RumpBytes(std::initializer_list<uint32_t> words)
{
    std::string bytes;
    // Each word gives four bytes, highest first; 0x10211210 gives 10 21 12 10.
    for (uint32_t w : words)
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<char>((w >> shift) & 0xFF));
    return bytes;
}

// Bit pattern of a float as a word, so float values can be placed in RUMP records.
uint32_t FloatWord(float f) { return std::bit_cast<uint32_t>(f); }

} // namespace

// Every refusal of an import says why on the second line of the one
// "Unable to read file" message it gives: which record or line, which value.
TEST_F(ImportTest, EveryRefusalSaysWhichRecordAndWhichValue)
{
    // The file mark the RUMP reader expects, as the refusal message shows.
    const uint32_t id = 0x10211210;
    struct TCase {
        int format;
        std::string content;
        std::string reason;
    };
    // A RUMP record begins with its length in words. The first record of 4 words carries the file
    // mark as its third word, which is why a second record begins at byte 16.
    const TCase cases[] = {
        {0, "20\n" + Header(9) + TenPerLine(15), "The file ends after channel 15 of 20."},
        {0, "20\n" + Header(9) + "1 2 x 4\n", "Invalid numeric format \"x\" in line 11."},
        {4, RumpBytes({2000, 0}), "The record at byte 0 gives the length 2000 words, outside 3..1027."},
        {4, RumpBytes({4, 0, 0x12345678, 0}),
         "RUMP data file format is not valid: the file mark is $12345678, not $10211210."},
        {4, RumpBytes({4, 0, id, 0, 10, 16}),
         "The record at byte 16 (10 words) runs past the end of the file (24 bytes)."},
        {4, RumpBytes({4, 0, id, 0, 8, 273, FloatWord(2.0f), 2, FloatWord(1e6f), 1, FloatWord(1.0f), 0}),
         "Accelerator parameters are corrupt: the projectile mass 1000000 lies outside 0..300."},
        {4, RumpBytes({4, 0, id, 0, 4, 16, 7, 0}), "The record of type 16 at byte 16 holds 1 values; it needs 2."},
        {6, "0.01 5\n0.01 3\n", "The energy of data point 2 (0.01 MeV) is not above that of data point 1 (0.01 MeV)."},
        {7, "SWALLOW\n1 2 x3\n", "Invalid numeric format \"x3\" in line 2."},
        {8, "100 5\n200 -3\n300 4\n", "Data point 2 (200 keV, -3 counts): the counts are negative."},
        {8, "100 5\n", "The file holds 1 data point; at least two are needed."},
        {10, "<?xml version=\"1.0\"?><other/>", "The root element is not \"mcadata\": this is no Canberra AVA file."},
        {10, "<?xml version=\"1.0\"?><mcadata/>", "The file holds no \"spectrum\" element."},
        {10, "no XML at all", "The file is not an XML document."},
        {13, "$DATE_MEA:\n07/31/2017 10:20:00\n", "The file holds no \"$DATA:\" line followed by the channel range."},
        {13, "$DATA:\n0 3\n1\n2\nabc\n4\n", "Line 5 \"abc\" holds no count of channel 2."},
        {13, "$DATA:\n0 3\n1\n2\n", "The file ends before channel 2."},
        {13, "$DATA:\nfirst last\n1\n", "Line 2 \"first last\" does not hold the first and the last channel."},
    };
    // Each case must show exactly one error, whose title and text are the refusal with the file
    // name followed by the reason; channel 1 must stay 77.
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + ": " + c.reason);
        const std::string file = File("refused.dat", c.content);
        TSpectrum doc;
        doc.Data[1] = 77;
        TSetup setup;
        TElement projectile;
        MessageDlgX->ShowMessage = true;
        HeadlessMessagePresenter().Shown.clear();
        EXPECT_EQ(Dataio::ReadSpectrumData(c.format, file, doc, projectile, setup), TReadResult::Failed);
        MessageDlgX->ShowMessage = false;
        std::vector<std::string> errors;
        for (const TMessageRequest& m : HeadlessMessagePresenter().Shown)
            if (m.Kind == TMsgDlgType::mtError)
                errors.push_back(m.Title + " " + m.Text);
        EXPECT_EQ(errors,
                  std::vector<std::string>{"Unable to read file Unable to read file " + file + ".\r\n" + c.reason});
        EXPECT_EQ(doc.Data[1], 77);
    }
}

// A million channels in each text format: what is kept ends at channel 8192,
// and the user is told that the rest is ignored (or why the file is refused).
TEST_F(ImportTest, AMillionChannelsAreCutWithARemarkInEveryTextFormat)
{
    constexpr int million = 1000000;
    const std::string counts = TenPerLine(million);
    const std::string column = Lines(million, [](int i) { return std::to_string(i % 50); });
    std::string mcerd, energy;
    for (int i = 1; i <= million; ++i) {
        // MCERD: MeV in steps of 1 keV; energy file: keV in steps of 1 keV.
        mcerd += std::to_string(i / 1000) + "." + std::to_string(1000 + i % 1000).substr(1) + " 3\n";
        energy += std::to_string(i) + " 3\n";
    }
    const struct {
        int format;
        std::string content;
        std::string remark; // a part of the message
    } cases[] = {
        {0, std::to_string(million) + "\n" + Header(9) + counts, "Channels > 8192 are ignored."},
        {1, Lines(million, [](int i) { return std::to_string(i) + " 5"; }), "are ignored."},
        {3, Header(15) + counts, "Channels > 8192 are ignored."},
        {6, mcerd, "are ignored."},
        {7, "SWALLOW\n" + counts, "Channels > 8192 are ignored."},
        {8, energy, "are ignored."},
        {12, column, "are ignored."},
        {13, "$DATA:\n0 " + std::to_string(million - 1) + "\n" + column, "Channels > 8192 are ignored."},
    };
    // A refused read must still leave the remark; only a successful read has a HighChannel to
    // check.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const std::string file = File("million.dat", c.content);
        TSpectrum doc;
        TSetup setup;
        TElement projectile;
        (void)MessageDlgX->Get_LastMessage();
        const TReadResult read = Dataio::ReadSpectrumData(c.format, file, doc, projectile, setup);
        const std::string msg = MessageDlgX->Get_LastMessage();
        EXPECT_NE(msg.find(c.remark), std::string::npos) << msg;
        if (read == TReadResult::Ok) {
            EXPECT_LE(doc.HighChannel, 8192);
        }
    }
}

// Counts no detector gives (1e308, not a number) are left out with a remark
// naming the channel and the value; the other channels are read. A file
// that holds no channel at all is refused naming the file (it used to read
// as an empty spectrum).
TEST_F(ImportTest, UnusableCountsAreLeftOutAndEmptyFilesRefused)
{
    // An empty remark marks a file that must be refused, naming the file and leaving channel 1 at
    // 77; other rows must read, with channel 0 holding 5 and the unusable channel 1 left at 0.
    const struct {
        int format;
        std::string content;
        std::string remark; // "": the file is refused
    } cases[] = {
        {1, "0 5\n1 1e308\n2 7\n",
         "Line 2 (channel 1, 1e+308) gives a count that no detector gives (not a finite number, or more than 1e+12 "
         "in a channel); the channel is left out of the spectrum and of the chi-square."},
        {12, "5\n1e308\n7\n", "Line 2 (channel 1, 1e+308) gives a count"},
        {1, "0 5\n1 -1e300\n2 1e15\n", "Line 2 (channel 1, -1e+300) and line 3 (channel 2, 1e+15) give counts"},
        {1, "", ""},
        {1, "channel counts\n", ""},
        {12, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + " " + c.content);
        const std::string file = File("counts.dat", c.content);
        TSpectrum doc;
        doc.Data[1] = 77;
        TSetup setup;
        TElement projectile;
        (void)MessageDlgX->Get_LastMessage();
        const TReadResult read = Dataio::ReadSpectrumData(c.format, file, doc, projectile, setup);
        const std::string msg = MessageDlgX->Get_LastMessage();
        if (c.remark.empty()) {
            EXPECT_EQ(read, TReadResult::Failed);
            EXPECT_NE(msg.find("Unable to read file " + file + "."), std::string::npos) << msg;
            EXPECT_EQ(doc.Data[1], 77);
        } else {
            ASSERT_EQ(read, TReadResult::Ok) << msg;
            EXPECT_NE(msg.find(c.remark), std::string::npos) << msg;
            EXPECT_EQ(doc.Data[0], 5);
            EXPECT_EQ(doc.Data[1], 0);
        }
    }
}

// A spectrum of more channels than 8193 is cut, and the user is told so.
TEST_F(ImportTest, ChannelsBeyond8192AreNeverDroppedSilently)
{
    // 9000 counts separated by spaces for the AVA spectrum element.
    std::string counts;
    for (int i = 0; i < 9000; ++i)
        counts += std::to_string(i % 50) + " ";
    struct TCase {
        int format;
        std::string content;
        std::string remark;
    };
    const TCase cases[] = {
        {1, Lines(9000, [](int i) { return std::to_string(i) + " 5"; }),
         "807 data lines (from line 8194) give channels above 8192: channels > 8192 are ignored."},
        {12, Lines(9000, [](int) { return "5"; }), "Channels > 8192 are ignored."},
        {10, "<?xml version=\"1.0\"?>\n<mcadata><spectrum>" + counts + "</spectrum></mcadata>\n",
         "The file contains 9000 channels. Channels > 8192 are ignored."},
        {13, "$DATA:\n0 8999\n" + Lines(9000, [](int) { return "5"; }), "Channels > 8192 are ignored."},
        // 8.000 to 8.400 MeV in steps of 1 keV: channels 8000 to 8400, of which 8193 to 8400 are cut.
        {6, Lines(401, [](int i) { return "8." + std::to_string(1000 + i).substr(1) + " 3"; }),
         "208 of 401 data points lie beyond channel 8192"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.format);
        const std::string file = File("long.dat", c.content);
        TSpectrum doc;
        TSetup setup;
        TElement projectile;
        ASSERT_EQ(Dataio::ReadSpectrumData(c.format, file, doc, projectile, setup), TReadResult::Ok);
        // Every format must succeed, keep channels up to exactly 8192 and say that the rest is
        // ignored.
        EXPECT_EQ(doc.HighChannel, 8192);
        const std::string msg = MessageDlgX->Get_LastMessage();
        EXPECT_NE(msg.find(c.remark), std::string::npos) << msg;
    }
}
