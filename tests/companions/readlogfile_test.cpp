// The log reader on small hand-made logs laid out like the main program's
// (CR LF lines, numbered legends, "Begin data" ... "End data" blocks), with
// fewer columns than a real log so that every number is known.

#include "companions/common/readlogfile.h"

#include "platform/presenters.h"
#include "support/logtext.h"
#include "support/pipeguard.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>

#include <sys/stat.h>

namespace {

using testsupport::LogText;
using testsupport::TReactionBlock;

const std::string kE = "Energy-loss of projectiles, mean energy [keV]";
const std::string kSurfE = "Energy at surface, total (all contributions), mean energy [keV]";
const std::string kSurfW = "Energy straggling at surface, total (all contributions) [keV FWHM]";
const std::string kDetE = "Detected energy [keV]";
const std::string kDetW = "Detector resolution [keV FWHM]";
const std::string kRes = "Energy resolution (straggling + detector) [keV FWHM]";
const std::string kRBS = "RBS 197Au(4He,4He)197Au";

class LogReader : public testsupport::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        HeadlessMessagePresenter().Shown.clear();
    }
    const TSimData& Read(const std::string& text)
    {
        testsupport::writeFile(path("TARVEX.LOG"), text);
        ReadLogFile(path("TARVEX.LOG"), data);
        return data;
    }
    static const TDataColumn& Col(const TSimData& d, const std::string& title)
    {
        const int i = d.Index(title);
        EXPECT_GE(i, 0) << title;
        static TDataColumn none;
        return i < 0 ? none : *d.Column[size_t(i)];
    }
    static size_t Messages() { return HeadlessMessagePresenter().Shown.size(); }

    TSimData data;
};

// Two layers that both hold the reaction: E(x) of the beam falls by 1 keV per
// unit depth, the energy at the surface by 2 per unit, the detected energy by
// 2.5; straggling 10 keV FWHM at the surface, detector resolution 15 keV.
TEST_F(LogReader, TwoLayersJoinIntoCurvesWithABreakAtTheSeam)
{
    const std::vector<std::string> beam = {kE};
    const TReactionBlock rbs{kRBS, {kSurfE, kSurfW, kDetE, kDetW, kRes}};
    auto row = [](double x) { return std::vector<double>{x, 2000 - x, 1800 - 2 * x, 10, 1700 - 2.5 * x, 15, 15}; };
    const std::string text = LogText()
                                 .Layer(1, beam, {rbs}, {row(0), row(10), row(20)})
                                 .Layer(2, beam, {rbs}, {row(20), row(40), row(60), row(80)})
                                 .line("Time needed for calculation (Sim): 3 ms")
                                 .text;
    const TSimData& d = Read(text);
    EXPECT_EQ(Messages(), 0u);
    EXPECT_EQ(d.Energy, -1);
    EXPECT_EQ(d.Depth, -1);

    const TDataColumn& e = Col(d, "Projectile data : " + kE);
    EXPECT_EQ(e.x, (std::vector<double>{0, 10, 20, 20, 40, 60, 80}));
    EXPECT_EQ(e.y[6], 1920);
    EXPECT_FALSE(e.HasBreak());
    EXPECT_EQ(d.Get_Category(d.Index("Projectile data : " + kE)), cat_Energy);

    const TDataColumn& s = Col(d, kRBS + " : " + kSurfE);
    ASSERT_EQ(s.NumPoints, 7);
    EXPECT_EQ(s.x.size(), 7u); // trimmed
    EXPECT_EQ(s.Break, (std::vector<bool>{false, false, true, false, false, false, false}));
    EXPECT_EQ(s.y[3], 1760);

    // Effective stopping powers |dE/dx| of the three kinds of energy.
    const struct {
        std::string title;
        double slope;
    } stopping[] = {
        {kRBS + " : Effective stopping power at surface [keV/1E15 at./cm2]", 2},
        {kRBS + " : Effective stopping power [keV/1E15 at./cm2]", 2.5},
    };
    for (const auto& st : stopping) {
        const int i = d.Index(st.title);
        ASSERT_GE(i, 0) << st.title;
        EXPECT_EQ(d.Get_Category(i), cat_Stopping);
        const TDataColumn& c = *d.Column[size_t(i)];
        ASSERT_EQ(c.NumPoints, 7);
        for (int j = 0; j < 7; ++j)
            EXPECT_NEAR(c.y[size_t(j)], st.slope, 1e-9) << st.title << " point " << j;
        EXPECT_TRUE(c.Break[2]);
    }

    // Depth resolutions: spread / stopping.
    const struct {
        std::string title;
        double value;
    } resolution[] = {
        {kRBS + " : Total depth resolution at surface [1E15 at./cm2]", 10 / 2.0},
        {kRBS + " : Final depth resolution, contribution of detector resolution [1E15 at./cm2]", 15 / 2.5},
        {kRBS + " : Final depth resolution [1E15 at./cm2]", 15 / 2.5},
    };
    for (const auto& r : resolution) {
        const int i = d.Index(r.title);
        ASSERT_GE(i, 0) << r.title;
        EXPECT_EQ(d.Get_Category(i), cat_DepthResolution);
        const TDataColumn& c = *d.Column[size_t(i)];
        ASSERT_EQ(c.NumPoints, 7);
        EXPECT_EQ(c.x, e.x);
        EXPECT_TRUE(c.Break[2]);
        for (int j = 0; j < 7; ++j)
            EXPECT_NEAR(c.y[size_t(j)], r.value, 1e-9) << r.title;
    }
    EXPECT_EQ(d.NumberOfFinalResolutionColums(), 1);
    // 1 beam + 5 reaction columns, 2 stopping powers, 3 depth resolutions.
    EXPECT_EQ(d.NumberOfColums(), 1 + 5 + 2 + 3);
}

TEST_F(LogReader, AReactionOfTheSecondLayerOnlyStartsThereWithoutBreak)
{
    const std::vector<std::string> beam = {kE};
    const TReactionBlock si{"RBS 28Si(4He,4He)28Si", {kSurfE}};
    const TReactionBlock au{kRBS, {kSurfE}};
    const std::string text = LogText()
                                 .Layer(1, beam, {si}, {{0, 2000, 1500}, {10, 1990, 1490}})
                                 .Layer(2, beam, {au, si}, {{10, 1990, 1800, 1480}, {30, 1970, 1760, 1460}})
                                 .line("End data")
                                 .text;
    const TSimData& d = Read(text);
    const TDataColumn& a = Col(d, kRBS + " : " + kSurfE);
    EXPECT_EQ(a.x, (std::vector<double>{10, 30}));
    EXPECT_EQ(a.y, (std::vector<double>{1800, 1760}));
    EXPECT_FALSE(a.HasBreak());
    // The reaction of both layers is one curve even though its position in
    // the row changed.
    const TDataColumn& s = Col(d, "RBS 28Si(4He,4He)28Si : " + kSurfE);
    EXPECT_EQ(s.y, (std::vector<double>{1500, 1490, 1480, 1460}));
    EXPECT_EQ(s.Break, (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(d.Get_Reaction(d.Index(kRBS + " : " + kSurfE)), kRBS);
}

// Where the particles have stopped (mean energy 0) the stopping power is 0 at
// that point and the one before, and the depth resolution has no point there.
TEST_F(LogReader, StoppedParticlesLeaveNoDepthResolution)
{
    const TReactionBlock rbs{kRBS, {kSurfE, kSurfW}};
    const std::string text =
        LogText()
            .Layer(1, {kE}, {rbs}, {{0, 2000, 30, 12}, {10, 1990, 20, 12}, {20, 1980, 10, 12}, {30, 1970, 0, 0}})
            .text;
    const TSimData& d = Read(text);
    const TDataColumn& st = Col(d, kRBS + " : Effective stopping power at surface [keV/1E15 at./cm2]");
    ASSERT_EQ(st.NumPoints, 4);
    EXPECT_NEAR(st.y[0], 1, 1e-12);
    EXPECT_NEAR(st.y[1], 1, 1e-12);
    EXPECT_EQ(st.y[2], 0);
    EXPECT_EQ(st.y[3], 0);
    const TDataColumn& r = Col(d, kRBS + " : Total depth resolution at surface [1E15 at./cm2]");
    EXPECT_EQ(r.x, (std::vector<double>{0, 10}));
    EXPECT_NEAR(r.y[0], 12, 1e-12);
}

TEST_F(LogReader, StragglingWithoutItsEnergyReportsOncePerColumn)
{
    const TReactionBlock rbs{kRBS, {kSurfW, "Energy-loss straggling at surface [keV FWHM]", kDetW}};
    const TReactionBlock other{"RBS 28Si(4He,4He)28Si", {kDetE, kDetW}};
    const std::string text =
        LogText().Layer(1, {kE}, {rbs, other}, {{0, 2000, 5, 6, 15, 1500, 15}, {10, 1990, 5, 6, 15, 1480, 15}}).text;
    const TSimData& d = Read(text);
    ASSERT_EQ(Messages(), 3u);
    for (const auto& m : HeadlessMessagePresenter().Shown) {
        EXPECT_EQ(m.Text, "Incompatibility with used version of TARVEX detected.\r\n"
                          "Results for effective stopping powers and depth resolutions may be incorrect.");
        EXPECT_EQ(m.Kind, TMsgDlgType::mtError);
        EXPECT_EQ(m.Buttons, unsigned(mbOK));
    }
    // The reaction that has its energy still gets its depth resolution.
    const TDataColumn& r =
        Col(d, "RBS 28Si(4He,4He)28Si : Final depth resolution, contribution of detector resolution [1E15 at./cm2]");
    EXPECT_NEAR(r.y[0], 15 / 2.0, 1e-12);
    for (int i = 0; i < d.NumberOfColums(); ++i) {
        if (d.Get_Category(i) == cat_DepthResolution) {
            EXPECT_NE(d.Get_Reaction(i), kRBS);
        }
    }
}

TEST_F(LogReader, FreeTextEndsAndBadLayerLines)
{
    // No "Layer" line at all: nothing, and no message.
    EXPECT_EQ(Read("TARVEX 6.84 \r\nGeneration: 1\r\n").NumberOfColums(), 0);
    EXPECT_EQ(Read("").NumberOfColums(), 0);
    EXPECT_EQ(Messages(), 0u);

    // A layer line whose number does not convert: its block is free text.
    LogText bad;
    bad.Layer(1, {kE}, {}, {{0, 2000}, {10, 1990}});
    std::string text = bad.text;
    text.replace(text.find("Layer 1"), 7, "Layer one");
    EXPECT_EQ(Read(text).NumberOfColums(), 0);

    // A log that ends right after the column-number line.
    LogText cut;
    cut.Layer(1, {kE}, {}, {});
    const TSimData& c = Read(cut.text);
    ASSERT_EQ(c.NumberOfColums(), 1);
    EXPECT_EQ(c.Column[0]->NumPoints, 0);
}

TEST_F(LogReader, ErrorsReachTheCaller)
{
    TSimData d;
    d.CreateColumn();
    EXPECT_THROW(ReadLogFile(path("missing.log"), d), ELogReadError);

    // A value after the depth that is not a number: the rows before it stay.
    LogText t;
    t.Layer(1, {kE, "Energy-loss straggling of projectiles [keV FWHM]"}, {}, {{0, 2000, 1}, {10, 1990, 2}});
    t.line("20 1980 x");
    testsupport::writeFile(path("TARVEX.LOG"), t.text);
    EXPECT_THROW(ReadLogFile(path("TARVEX.LOG"), d), ELogReadError);
    ASSERT_EQ(d.NumberOfColums(), 2);
    EXPECT_EQ(d.Column[0]->NumPoints, 3);
    EXPECT_EQ(d.Column[1]->NumPoints, 2);
}

// A named pipe, a device or a folder given as a log: refused at once, and
// the message says why.
TEST_F(LogReader, NoRegularFileIsReadAndTheMessageSaysWhy)
{
    const std::string pipe = path("pipe.log");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& name : {pipe, std::string("/dev/zero"), dir()}) {
        SCOPED_TRACE(name);
        TSimData d;
        std::string what;
        ASSERT_TRUE(testsupport::returnsWithoutWaitingOnPipe(pipe, [&] {
            try {
                ReadLogFile(name, d);
            } catch (const ELogReadError& e) {
                what = e.what();
            }
        }));
        EXPECT_EQ(what,
                  "Unable to read the calculation log \"" + name + "\".\r\nFile " + name + " is not a regular file.");
    }
}

// A calculation of several passes (thickness or angle variants) logs each
// pass from its layer 1 on: every pass reads into its own columns, which then
// join the first pass's curves with a break.
TEST_F(LogReader, SeveralPassesJoinWithBreaks)
{
    const TReactionBlock rbs{kRBS, {kSurfE}};
    LogText t;
    t.Layer(1, {kE}, {rbs}, {{0, 2000, 1800}, {10, 1990, 1780}});
    t.line("Time needed for calculation (Sim): 3 ms");
    t.line("");
    t.line("Generation: 1");
    t.Layer(1, {kE}, {rbs}, {{0, 2100, 1900}, {10, 2090, 1880}, {20, 2080, 1860}});
    const TSimData& d = Read(t.text);
    const TDataColumn& e = Col(d, "Projectile data : " + kE);
    EXPECT_EQ(e.y, (std::vector<double>{2000, 1990, 2100, 2090, 2080}));
    EXPECT_EQ(e.Break, (std::vector<bool>{false, true, false, false, false}));
    const TDataColumn& s = Col(d, kRBS + " : " + kSurfE);
    EXPECT_EQ(s.y, (std::vector<double>{1800, 1780, 1900, 1880, 1860}));
    EXPECT_EQ(d.NumberOfColums(), 2 + 1);
}

TEST(MergeEqualTitleColumns, PartsJoinInColumnOrderAndKeepTheFirstPlace)
{
    TSimData d;
    const struct {
        const char* title;
        std::vector<double> x;
        TCategory category;
    } parts[] = {
        {"A : e", {0, 1}, cat_Energy}, {"B : w", {0}, cat_Straggling}, {"A : e", {}, cat_Unknown},
        {"C : s", {5}, cat_Stopping},  {"A : e", {2, 3}, cat_Angle},   {"B : w", {1, 2}, cat_Unknown},
        {"A : e", {4}, cat_Unknown},
    };
    for (const auto& p : parts) {
        const int i = d.CreateColumn();
        d.SetTitle(i, p.title);
        d.Column[size_t(i)]->AddXYArray(p.x, p.x);
        d.Set_Category(i, p.category);
    }
    Ureadlogfile::MergeEqualTitleColumns(d);
    ASSERT_EQ(d.NumberOfColums(), 3);
    EXPECT_EQ(d.GetTitle(0), "A : e");
    EXPECT_EQ(d.GetTitle(1), "B : w");
    EXPECT_EQ(d.GetTitle(2), "C : s");
    EXPECT_EQ(d.Get_Category(0), cat_Energy);
    EXPECT_EQ(d.Get_Category(1), cat_Straggling);
    EXPECT_EQ(d.Get_Category(2), cat_Stopping);
    const TDataColumn& a = *d.Column[0];
    EXPECT_EQ(a.x, (std::vector<double>{0, 1, 2, 3, 4}));
    // A break closes every part but the last; an empty part adds a break
    // on the point before it only once.
    EXPECT_EQ(a.Break, (std::vector<bool>{false, true, false, true, false}));
    EXPECT_EQ(d.Column[1]->Break, (std::vector<bool>{true, false, false}));
    EXPECT_FALSE(d.Column[2]->HasBreak());
}

} // namespace
