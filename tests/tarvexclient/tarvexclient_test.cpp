// The Tarvex in memory that the companions' tests talk to, and the claim of
// a free Tarvex instance.

#include "companions/common/readlogfile.h"
#include "companions/tarvexclient/claim.h"
#include "support/faketarvex.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <cmath>
#include <numbers>

namespace {

using testsupport::TFakeTarvex;

TEST(FakeTarvex, SetBetaGivesTheExitAngleOfTheGeometry)
{
    const struct {
        double alpha, theta;
        int geometry;
        double beta;
    } cases[] = {
        {10, 165, 0, 5},   // IBM: beta = |180 - (alpha + theta)|
        {30, 120, 0, 30},  {0, 170, 1, 10},   // Cornell, normal incidence: beta = 180 - theta
        {45, 135, 1, 60},  // Cornell: cos(beta) = 1/2
        {10, 165, 2, -90}, // no standard geometry
    };
    for (const auto& c : cases) {
        // A fresh fake for each case keeps a beta from an earlier case from carrying over; besides
        // the returned value, the Beta field and ForcedGeometry must both record the call.
        TFakeTarvex t;
        t.Alpha = c.alpha;
        t.Theta = c.theta;
        EXPECT_NEAR(t.SetBeta(c.geometry), c.beta, 1e-9) << c.alpha << " " << c.theta << " " << c.geometry;
        EXPECT_NEAR(t.Beta, c.beta, 1e-9);
        EXPECT_EQ(t.ForcedGeometry, c.geometry);
    }
}

// The reason a companion shows under "Error reading file X": the message
// service's LastMessage is the box's title, a space and its text.
TEST(OpenFailureReason, IsWhatTarvexSaidAfterItsFirstLine)
{
    // The title "Unable to read file" is followed by a repeated first line, and the reason is what
    // follows the first CRLF: a trailing CRLF is dropped and an inner one is kept, as in "nan"
    // CRLF "second line".
    const std::string crlf = "\r\n";
    const struct {
        const char* what;
        std::string lastMessage, reason;
        bool bridgeFails = false;
    } cases[] = {
        {"reader's refusal with a reason",
         "Unable to read file Unable to read file /d/a.xtvd." + crlf + "File /d/a.xtvd is not a regular file.",
         "File /d/a.xtvd is not a regular file."},
        {"reason over two lines",
         "Unable to read file Unable to read file a.tvd." + crlf + "Target layer 1 element 1 concentration = nan" +
             crlf + "second line" + crlf,
         "Target layer 1 element 1 concentration = nan" + crlf + "second line"},
        {"refusal without a reason", "Unable to read file Unable to read file /d/a.xtvd.", ""},
        {"one-line message of another kind", " No file name given: no document was opened",
         "No file name given: no document was opened"},
        {"nothing said", "", ""},
        {"question fails", "Unable to read file x" + crlf + "why", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TFakeTarvex t;
        t.LastMessage = c.lastMessage;
        // A true second field makes the call throw, as a lost bus would; the reason is then empty,
        // and LastMessage is not checked because it was never read.
        if (c.bridgeFails)
            t.Failures["get_LastMessage"] = {"Bus gone", true, {}};
        EXPECT_EQ(OpenFailureReason(t), c.reason);
        if (!c.bridgeFails) {
            EXPECT_EQ(t.LastMessage, ""); // read, and so cleared
        }
    }
}

class FakeTarvexFiles : public testsupport::TempDirTest {};

TEST_F(FakeTarvexFiles, OpensExistingFilesAndLogsEachCalculation)
{
    TFakeTarvex t;
    EXPECT_FALSE(t.OpenAs(path("missing.xtvd"), -1));
    EXPECT_NE(t.get_LastMessage(), "");
    EXPECT_EQ(t.get_LastMessage(), ""); // reading clears it
    EXPECT_EQ(t.get_FileName(), "");

    testsupport::writeFile(path("doc.xtvd"), "<idf/>");
    ASSERT_TRUE(t.OpenAs(path("doc.xtvd"), -1));
    // get_FileName must answer the absolute form of the opened name.
    EXPECT_EQ(t.get_FileName(), QFileInfo(QString::fromStdString(path("doc.xtvd"))).absoluteFilePath().toStdString());

    // Without the log switch no log is written.
    ASSERT_TRUE(t.CalculateSpectrum());
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path("TARVEX.LOG"))));

    // With it, the builder gets the energy, angle and depth of the calculation.
    std::vector<std::string> seen;
    // The builder records each call as energy/angle/depth, with WholeTarget shown as "whole", and
    // then returns the default fake log, so the file that is written stays the usual one.
    t.LogBuilder = [&](double E, double A, double D) {
        seen.push_back(std::to_string(int(E)) + "/" + std::to_string(int(A)) + "/" +
                       (D == testsupport::WholeTarget ? std::string("whole") : std::to_string(int(D))));
        return testsupport::FakeTarvexLog(E, A, D);
    };
    t.put_LogFile(true);
    t.put_Energy(1500);
    t.put_Alpha(60);
    ASSERT_TRUE(t.CalculateSpectrumToDepth(100));
    ASSERT_TRUE(t.CalculateSpectrum());
    EXPECT_EQ(seen, (std::vector<std::string>{"1500/60/100", "1500/60/whole"}));
    EXPECT_EQ(t.CallCount("put_Energy"), 1);
    // The last three recorded calls show the setting and the two calculations reaching the fake in
    // the order they were made.
    EXPECT_EQ(std::vector<std::string>(t.Calls.end() - 3, t.Calls.end()),
              (std::vector<std::string>{"put_Alpha(60)", "CalculateSpectrumToDepth(100)", "CalculateSpectrum()"}));

    // The default log reads as one reaction whose final depth resolution is
    // (15 + 0.05 x) / S with S = (0.3 + 300/E) / cos(alpha).
    ASSERT_TRUE(t.CalculateSpectrumToDepth(100));
    TSimData d;
    ReadLogFile(path("TARVEX.LOG"), d);
    const int i = d.Index(std::string(testsupport::FakeTarvexReaction) + " : " + FinalDepthResolutionText);
    ASSERT_GE(i, 0);
    const TDataColumn& c = *d.Column[size_t(i)];
    ASSERT_EQ(c.NumPoints, 11);
    // With E = 1500 and alpha = 60, cos alpha = 0.5, so S = (0.3 + 0.2) / 0.5 = 1; at x = 100 the
    // expected resolution is (15 + 5) / 1 = 20, and the eleven points end at the requested depth
    // of 100.
    const double S = (0.3 + 300 / 1500.0) / 0.5;
    for (int k = 0; k < c.NumPoints; ++k)
        EXPECT_NEAR(c.y[size_t(k)], (15 + 0.05 * c.x[size_t(k)]) / S, 1e-6) << c.x[size_t(k)];
    EXPECT_EQ(c.x.back(), 100);
}

TEST(FakeTarvex, ChosenCallsFailAsAsked)
{
    TFakeTarvex t;
    t.FileName = "/nonexistent/doc.xtvd";
    // Failures are keyed by method name. The second field chooses between a false result with the
    // text left in LastMessage and a thrown ETarvexCallError, and the optional predicate limits
    // the failure to states it accepts, here only an alpha above 80.
    t.Failures["CalculateSpectrum"] = {"Out of memory", false, [](const TFakeTarvex& f) { return f.Alpha > 80; }};
    t.Failures["CalculateSpectrumToDepth"] = {"Lost connection", true, {}};
    t.Failures["put_Energy"] = {"Energy out of range", false, {}};

    // Before alpha is raised, the predicate rejects the state, so this calculation succeeds.
    EXPECT_TRUE(t.CalculateSpectrum());
    t.Alpha = 85;
    EXPECT_FALSE(t.CalculateSpectrum());
    EXPECT_EQ(t.get_LastMessage(), "Out of memory");
    EXPECT_THROW(t.CalculateSpectrumToDepth(10), ETarvexCallError);
    try {
        t.put_Energy(-1);
        FAIL() << "no error";
    } catch (const ETarvexCallError& e) {
        EXPECT_STREQ(e.what(), "Energy out of range");
    }
    // A failing put_Energy leaves Energy at its earlier value of 2000 and is still counted as one
    // call.
    EXPECT_EQ(t.Energy, 2000);
    EXPECT_EQ(t.CallCount("put_Energy"), 1);

    // Indexes outside the layers and classes that were not made fail too.
    EXPECT_THROW(t.get_HasLayerRoughness(2), ETarvexCallError);
    // A fake made without the class that answers get_Energy throws for that property, while
    // get_NumberOfLayers, from a class it has, still answers.
    TFakeTarvex grivola(tcApp | tcCalc | tcTarget);
    EXPECT_THROW(grivola.get_Energy(), ETarvexCallError);
    EXPECT_NO_THROW(grivola.get_NumberOfLayers());
}

// Instances answer the OLEUser of the table in turn.
struct Instances {
    explicit Instances(std::vector<std::string> u) : users(std::move(u)) {}
    std::vector<std::string> users;
    int made = 0;
    std::vector<int> released;
    TFakeTarvex* last = nullptr;

    // Each call of the connector makes a new fake whose OLEUser is the next entry of `users`, with
    // the last entry repeating once the table is used up; its release records its creation number,
    // and `last` points at the newest fake.
    TTarvexConnector Connector()
    {
        return [this]() -> std::unique_ptr<TTarvexClient> {
            auto t = std::make_unique<TFakeTarvex>();
            t->OLEUser = users[size_t(std::min(made, int(users.size()) - 1))];
            const int nr = made++;
            t->OnRelease = [this, nr](TFakeTarvex&) { released.push_back(nr); };
            last = t.get();
            return t;
        };
    }
};

TEST(ClaimTarvex, TakesTheFirstFreeInstanceAndReleasesTheOthers)
{
    // The first two instances are taken ("User", "Grivola") and the third is free (empty OLEUser),
    // so three are made and the first two released before the claim returns; the third is released
    // only when the client is reset.
    Instances in({"User", "Grivola", ""});
    std::string error = "old";
    std::unique_ptr<TTarvexClient> t = ClaimTarvex(in.Connector(), "Holvanta", error);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(error, "");
    EXPECT_EQ(in.made, 3);
    EXPECT_EQ(in.released, (std::vector<int>{0, 1}));
    auto* fake = static_cast<TFakeTarvex*>(t.get());
    EXPECT_EQ(fake, in.last);
    EXPECT_EQ(fake->OLEUser, "Holvanta");
    EXPECT_FALSE(fake->Visible);
    EXPECT_EQ(fake->Calls, (std::vector<std::string>{"get_OLEUser()", "put_OLEUser(Holvanta)", "Hide()"}));
    t.reset();
    EXPECT_EQ(in.released, (std::vector<int>{0, 1, 2}));
}

TEST(ClaimTarvex, GivesUpWithAReason)
{
    // Every instance taken: the search ends after the bound.
    Instances busy({"User"});
    std::string error;
    EXPECT_EQ(ClaimTarvex(busy.Connector(), "Grivola", error), nullptr);
    // With a single busy entry every instance answers "User", so the claim makes and releases
    // exactly MaxClaimRounds of them.
    EXPECT_EQ(busy.made, MaxClaimRounds);
    EXPECT_EQ(int(busy.released.size()), MaxClaimRounds);
    EXPECT_NE(error.find("in use"), std::string::npos) << error;

    // No client can be made: at once, with the connector's text.
    int calls = 0;
    // A connector that throws ends the claim after one call, and its exception text is carried
    // into the error.
    EXPECT_EQ(ClaimTarvex(
                  [&]() -> std::unique_ptr<TTarvexClient> {
                      ++calls;
                      throw ETarvexCallError("The name org.orlavik.Tarvex was not provided by any .service files");
                  },
                  "Holvanta", error),
              nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_NE(error.find("was not provided"), std::string::npos) << error;

    calls = 0;
    // The comma expression counts the call and returns a null client, which also ends the claim
    // after one call with a non-empty error.
    EXPECT_EQ(ClaimTarvex([&] { return ++calls, std::unique_ptr<TTarvexClient>(); }, "Holvanta", error), nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_NE(error, "");

    // An instance that fails to answer ends the search as well.
    Instances broken({""});
    auto connect = [&]() -> std::unique_ptr<TTarvexClient> {
        auto t = broken.Connector()();
        // The failure is installed on each new fake before the claim sees it, so get_OLEUser
        // throws, the claim stops after one instance, and the failure's text ends up in the error.
        static_cast<TFakeTarvex*>(t.get())->Failures["get_OLEUser"] = {"No reply", true, {}};
        return t;
    };
    EXPECT_EQ(ClaimTarvex(connect, "Holvanta", error), nullptr);
    EXPECT_EQ(broken.made, 1);
    EXPECT_NE(error.find("No reply"), std::string::npos);
}

} // namespace
