// Holvanta's main window on the Tarvex in memory: one point with Tarvex's
// options set for it, the scans and their abort, the commands that wait
// while a scan runs, the messages without a document, the failed claim, and
// the server's members without a bus.

#include "holvantafixture.h"

#include "companions/holvanta/logviewform.h"
#include "companions/holvanta/oleauto.h"
#include "companions/holvanta/scanforms.h"
#include "platform/dbus/automation.h"
#include "support/faketarvex.h"
#include "support/logtext.h"
#include "support/menuletters.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMdiArea>
#include <QScreen>

#include <charconv>
#include <cmath>
#include <memory>

using holvantatest::Boxes;
using testsupport::TFakeTarvex;

namespace {

// The boxes the first calculation shows when it switches off an option a depth-resolution
// calculation does not use; their lines are joined by CRLF.
const std::string RoughnessOff =
    "HOLVANTA does not support target roughness.\r\nTarget roughness has been switched OFF.";
const std::string DualOff = "Dual scattering has been switched OFF.\r\nDual scattering has no influence on depth "
                            "resolution calculations and slows down the calculation considerably.";
const std::string PileUpOff = "Pile-up calculation has been switched OFF.\r\nPile-up has no influence on depth "
                              "resolution calculations and slows down the calculation considerably.";
const std::string WeightingFast =
    "Weighting of cross-sections by straggling has been set to FAST\r\nDepth resolution calculations are "
    "numerically less stable if \"Weighting of cross-sections by straggling\" is set to accurate.";

// A log of two reactions, each like the fake's default one.
std::string TwoReactionLog(double Energy, double Alpha, double Depth)
{
    // S is how fast the detected energies fall with depth, growing by 1/cos of the angle; at 2000
    // keV and 0° it is 0.3 + 0.15 = 0.45. Rows run every 10 depth units up to the depth, at most
    // 500, and the 1e-9 lets a depth of 100 keep its own row, so x = 0..100 gives 11 rows. The
    // energy resolutions of the two reactions differ by 1, so their values can be told apart.
    const double S = (0.3 + 300 / Energy) / std::cos(Alpha * 3.14159265358979 / 180);
    const double last = std::min(Depth, 500.0);
    std::vector<std::vector<double>> rows;
    for (int k = 0; 10.0 * k <= last + 1e-9; ++k) {
        const double x = 10.0 * k;
        rows.push_back({x, std::max(Energy - 0.1 * x, 0.0), std::max(0.566 * Energy - S * x, 0.0), 15, 15 + 0.05 * x,
                        std::max(0.4 * Energy - S * x, 0.0), 15, 16 + 0.05 * x});
    }
    const std::vector<std::string> titles{"Detected energy [keV]", "Detector resolution [keV FWHM]",
                                          "Energy resolution (straggling + detector) [keV FWHM]"};
    return testsupport::LogText()
        .Layer(1, {"Energy-loss of projectiles, mean energy [keV]"},
               {{"RBS 28Si(4He,4He)28Si", titles}, {"RBS 16O(4He,4He)16O", titles}}, rows, 6)
        .line("End data")
        .text;
}

} // namespace

class LogViewFormTest : public HolvantaTest {
protected:
    void SetUp() override
    {
        HolvantaTest::SetUp();
        // A document in the test's temporary directory, for OpenFile.
        doc = path("doc.xtvd");
        testsupport::writeFile(doc, "<idf/>");
    }
    void TearDown() override
    {
        // The form, and with it the fake it took over, goes before the base class's tear-down.
        form.reset();
        HolvantaTest::TearDown();
    }

    // A main window on a new fake, prepared by Prepare before the claim.
    void Make(const std::function<void(TFakeTarvex&)>& Prepare = {})
    {
        // The factory hands out the one fake. The shared pointer keeps it reachable from the
        // copied lambda, and the first call moves it out. A second call finds it empty and throws,
        // while fake stays a raw pointer to the object the form then owns.
        auto made = std::make_shared<std::unique_ptr<TFakeTarvex>>(std::make_unique<TFakeTarvex>());
        fake = made->get();
        // Prepare runs before the form is built, so its settings are in place when the form claims
        // Tarvex.
        if (Prepare)
            Prepare(*fake);
        form = std::make_unique<Holvanta::TLogViewForm>([made]() -> std::unique_ptr<TTarvexClient> {
            if (!*made)
                throw ETarvexCallError("no second Tarvex");
            return std::move(*made);
        });
        // Scan dialogs are not shown: each one is counted and accepted with the values it starts
        // with.
        form->RunScanDialog = [this](Holvanta::TScanForm&) {
            ++dialogs;
            return int(QDialog::Accepted);
        };
        // Boxes shown while the form was built are dropped, so each test sees only its own.
        HeadlessMessagePresenter().Shown.clear();
    }

    // Records Tarvex's energy and angle at each calculation (the point's
    // number from 1 goes to OnPoint) without changing its answer.
    void Watch(std::function<void(int)> OnPoint = {})
    {
        // A Failures entry whose condition returns false never fails. Here it only serves as a
        // hook at each calculation call, recording Tarvex's energy and angle at that moment.
        for (const char* member : {"CalculateSpectrum", "CalculateSpectrumToDepth"})
            fake->Failures[member] = {"", false, [this, OnPoint](const TFakeTarvex& t) {
                                          energies.push_back(t.Energy);
                                          alphas.push_back(t.Alpha);
                                          // The number of angles recorded so far is the point's
                                          // number, counted from 1.
                                          if (OnPoint)
                                              OnPoint(int(alphas.size()));
                                          return false;
                                      }};
    }

    // The angles the scans put into Tarvex, in order.
    std::vector<double> PutAngles() const
    {
        std::vector<double> a;
        const std::string put = "put_Alpha(";
        // Each call is recorded as text such as "put_Alpha(45)", with the value between the prefix
        // and the closing parenthesis. rfind at position 0 matches only the start of the text.
        for (const std::string& c : fake->Calls)
            if (c.rfind(put, 0) == 0) {
                double v = 0;
                std::from_chars(c.data() + put.size(), c.data() + c.size() - 1, v);
                a.push_back(v);
            }
        return a;
    }

    // The box of a point whose value Tarvex refused.
    std::string Refused(const std::string& Why) const
    {
        // Built from the document's absolute path, a CRLF, then Tarvex's reason.
        return "Error calculating data from file " +
               QFileInfo(QString::fromStdString(doc)).absoluteFilePath().toStdString() + "\r\n" + Why;
    }

    int Windows() const
    {
        // Closed windows leave null slots in both lists, so only entries that are not null are
        // counted.
        int n = 0;
        for (const auto& w : form->DataWindow)
            n += w != nullptr;
        for (const auto& w : form->ContourDataWindow)
            n += w != nullptr;
        return n;
    }

    std::string doc;
    TFakeTarvex* fake = nullptr;
    std::unique_ptr<Holvanta::TLogViewForm> form;
    int dialogs = 0;
    std::vector<double> energies, alphas;
};

TEST_F(LogViewFormTest, TheFirstPointSwitchesOffWhatDepthResolutionCannotUseOnce)
{
    const struct {
        const char* name;
        std::function<void(TFakeTarvex&)> set;
        std::string box;
        std::function<bool(const TFakeTarvex&)> off;
    } cases[] = {
        {"layer roughness",
         [](TFakeTarvex& t) {
             // One rough layer is enough to raise the box; afterwards every layer and the
             // substrate are smooth.
             t.LayerRoughness = {false, true};
         },
         RoughnessOff,
         [](const TFakeTarvex& t) { return !t.LayerRoughness[0] && !t.LayerRoughness[1] && !t.SubstrateRoughness; }},
        {"substrate roughness", [](TFakeTarvex& t) { t.SubstrateRoughness = true; }, RoughnessOff,
         [](const TFakeTarvex& t) { return !t.SubstrateRoughness; }},
        {"dual scattering", [](TFakeTarvex& t) { t.DualScattering = true; }, DualOff,
         [](const TFakeTarvex& t) { return !t.DualScattering; }},
        {"pile-up", [](TFakeTarvex& t) { t.PUCalculation = true; }, PileUpOff,
         [](const TFakeTarvex& t) { return !t.PUCalculation; }},
        {"accurate weighting", [](TFakeTarvex& t) { t.CrossSecStraggling = 2; }, WeightingFast,
         [](const TFakeTarvex& t) { return t.CrossSecStraggling == 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts a new fake with one option set, and opening the document calculates the
        // first point.
        Make(c.set);
        ASSERT_TRUE(form->OpenFile(doc));
        form->CalculateAngleScan(0, 30, 3, 1, 100);
        // Only one box, although four points were calculated: the opening point and three scan
        // points.
        EXPECT_EQ(Boxes(), std::vector<std::string>{c.box});
        EXPECT_TRUE(c.off(*fake));
        // The opening's depth window and the scan's curve window.
        EXPECT_EQ(Windows(), 2);
        // The log and spectrum switches come back, the document is not "changed".
        EXPECT_FALSE(fake->LogFile);
        EXPECT_TRUE(fake->CreateSpectrum);
        EXPECT_FALSE(fake->SpectrumChanged);
        // Four calculations ran here (the opening point and three scan points), and
        // put_SpectrumChanged is expected four times.
        EXPECT_EQ(fake->CallCount("put_SpectrumChanged"), 4);
    }
}

TEST_F(LogViewFormTest, OnePointKeepsOnlyDepthResolutionsAndRestoresTheSwitchesAlsoAfterAFailure)
{
    // The switches start opposite to what a calculation wants, so the test can see them put back.
    Make([](TFakeTarvex& t) {
        t.LogFile = true;
        t.CreateSpectrum = false;
    });
    ASSERT_TRUE(form->OpenFile(doc));
    ASSERT_EQ(Windows(), 1);
    const TSimData& data = *form->DataWindow[0]->Data;
    ASSERT_GT(data.NumberOfColums(), 0);
    for (int j = 0; j < data.NumberOfColums(); ++j)
        EXPECT_EQ(data.Get_Category(j), cat_DepthResolution) << data.GetTitle(j);
    // The fake's default log has one reaction, hence one final resolution column.
    EXPECT_EQ(data.NumberOfFinalResolutionColums(), 1);
    EXPECT_DOUBLE_EQ(data.Energy, 2000);
    EXPECT_DOUBLE_EQ(data.Angle, 0);

    const struct {
        bool Throw;
        std::string box;
    } failures[] = {
        {false, "Error calculating data from file " +
                    QFileInfo(QString::fromStdString(doc)).absoluteFilePath().toStdString() + "\r\nOut of memory"},
        {true, "Out of memory"},
    };
    // A reported failure gives the box with the file name, while a thrown one shows only its
    // message. Either way no window opens, LogFile and CreateSpectrum are put back,
    // SpectrumChanged ends false though it was set true just before, and the wait cursor is gone.
    for (const auto& f : failures) {
        SCOPED_TRACE(f.box);
        fake->Failures["CalculateSpectrum"] = {"Out of memory", f.Throw, {}};
        fake->SpectrumChanged = true;
        HeadlessMessagePresenter().Shown.clear();
        // The hook accepts any dialog without counting it.
        form->RunScanDialog = [](Holvanta::TScanForm&) { return int(QDialog::Accepted); };
        form->CalculateDepthResolutionClick();
        EXPECT_EQ(Boxes(), std::vector<std::string>{f.box});
        EXPECT_EQ(Windows(), 1); // no window for the failed attempt
        EXPECT_TRUE(fake->LogFile);
        EXPECT_FALSE(fake->CreateSpectrum);
        EXPECT_FALSE(fake->SpectrumChanged);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}

TEST_F(LogViewFormTest, ScanPointsLieEvenlyFromTheFirstToExactlyTheLast)
{
    Make();
    ASSERT_TRUE(form->OpenFile(doc));
    const int before = Windows();
    Watch();
    fake->Calls.clear();
    // Twenty points from 0 to 90 lie at 90·i/19, about 4.74 apart, and the last must be exactly 90
    // rather than a sum of steps.
    form->CalculateAngleScan(0, 90, 20, 1, 100);
    const std::vector<double> put = PutAngles();
    ASSERT_EQ(put.size(), 20u);
    for (size_t i = 0; i < 20; ++i)
        EXPECT_NEAR(put[i], 90.0 * double(i) / 19, 1e-12) << i;
    EXPECT_EQ(put.back(), 90.0);
    // Tarvex takes no incidence of 90°: the other points are calculated
    EXPECT_EQ(alphas, std::vector<double>(put.begin(), put.end() - 1));
    // The refused 90° costs only its own point, and the window still opens.
    EXPECT_EQ(Windows(), before + 1);
    EXPECT_EQ(Boxes(),
              std::vector<std::string>{Refused("The incident angle must be in the range 0° to 89.99°, not 90")});
    HeadlessMessagePresenter().Shown.clear();

    const struct {
        int steps;
        size_t points;
        int windows;
    } counts[] = {{1, 1, 1}, {0, 0, 0}, {-3, 0, 0}};
    // One step gives only the start value and one window per scan. Zero or negative steps
    // calculate nothing, open nothing and show no box. Each round runs three scans, hence three
    // windows for each counted one.
    for (const auto& c : counts) {
        SCOPED_TRACE(c.steps);
        energies.clear();
        alphas.clear();
        const int n = Windows();
        form->CalculateEnergyScan(1000, 3000, c.steps, 100);
        EXPECT_EQ(energies.size(), c.points);
        if (c.points) {
            EXPECT_EQ(energies[0], 1000.0);
        }
        alphas.clear();
        form->CalculateAngleScan(10, 50, c.steps, 1, 100);
        EXPECT_EQ(alphas.size(), c.points);
        if (c.points) {
            EXPECT_EQ(alphas[0], 10.0);
        }
        energies.clear();
        form->CalculateAngleEnergyScan(1000, 3000, c.steps, 10, 50, c.steps, 1, 100);
        EXPECT_EQ(energies.size(), c.points);
        EXPECT_EQ(Windows(), n + 3 * c.windows);
    }
    EXPECT_TRUE(Boxes().empty());
}

// The dialogs offer 90° as the last angle, which Tarvex does not take: the
// scan shows the curve (or the grid) of the angles it takes, says once why
// the last one is missing, and puts Tarvex's values back.
TEST_F(LogViewFormTest, AScanAtTheDialogsDefaultsShowsTheAnglesTarvexTakes)
{
    // The expected axes of the dialogs' start values with the refused 90° dropped: angles 90·i/19
    // for i < 19; grid angles 0, 3, ..., 87; and energies 500 to 5000 in steps of 250.
    std::vector<double> angles19, angles30, energies;
    for (int i = 0; i < 19; ++i)
        angles19.push_back(90.0 * i / 19);
    for (int i = 0; i < 30; ++i)
        angles30.push_back(3.0 * i);
    for (int j = 0; j < 19; ++j)
        energies.push_back(500 + 250.0 * j);
    const std::string box = Refused("The incident angle must be in the range 0° to 89.99°, not 90");

    Make();
    ASSERT_TRUE(form->OpenFile(doc));
    // each dialog shows its start values and is accepted as it stands
    form->RunScanDialog = [this](Holvanta::TScanForm& f) {
        ++dialogs;
        f.show();
        f.accept();
        return int(QDialog::Accepted);
    };
    // Tarvex's own energy and angle, set here, must be back after each scan.
    fake->Energy = 1500;
    fake->Alpha = 7;
    HeadlessMessagePresenter().Shown.clear();
    form->CalculateAngleDistributionClick();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(Boxes(), std::vector<std::string>{box});
    // The opening's window and the angle curve window, which has DataType 2.
    ASSERT_EQ(form->DataWindow.size(), 2u);
    const TDataWindow& angle = *form->DataWindow[1];
    EXPECT_EQ(angle.DataType, 2);
    EXPECT_TRUE(angle.Window->isVisibleTo(form.get()));
    ASSERT_EQ(angle.Data->NumberOfFinalResolutionColums(), 1);
    EXPECT_GT(angle.Window->NumberOfSeries(), 0);
    for (int j = 0; j < angle.Data->NumberOfColums(); ++j) {
        SCOPED_TRACE(angle.Data->GetTitle(j));
        const TDataColumn& c = *angle.Data->Column[size_t(j)];
        ASSERT_EQ(c.x.size(), angles19.size());
        for (size_t i = 0; i < c.x.size(); ++i)
            EXPECT_NEAR(c.x[i], angles19[i], 1e-12);
    }
    EXPECT_EQ(fake->Energy, 1500);
    EXPECT_EQ(fake->Alpha, 7);

    HeadlessMessagePresenter().Shown.clear();
    form->CalculateAngleEnergyDistributionClick();
    EXPECT_EQ(dialogs, 2);
    // 19 energies meet the same refusal: one box
    EXPECT_EQ(Boxes(), std::vector<std::string>{box});
    ASSERT_EQ(form->ContourDataWindow.size(), 1u);
    const TContourDataWindow& grid = *form->ContourDataWindow[0];
    // DataType 11 is the angle-and-energy grid.
    EXPECT_EQ(grid.DataType, 11);
    EXPECT_TRUE(grid.Window->isVisibleTo(form.get()));
    ASSERT_GT(grid.Data->NumberOfMatrices(), 0);
    for (const auto& m : grid.Data->Matrix) {
        SCOPED_TRACE(m->Title);
        ASSERT_EQ(m->x.size(), angles30.size());
        for (size_t i = 0; i < m->x.size(); ++i)
            EXPECT_NEAR(m->x[i], angles30[i], 1e-12);
        ASSERT_EQ(m->y.size(), energies.size());
        for (size_t j = 0; j < m->y.size(); ++j)
            EXPECT_NEAR(m->y[j], energies[j], 1e-9);
    }
    EXPECT_EQ(fake->Energy, 1500);
    EXPECT_EQ(fake->Alpha, 7);
}

// A value Tarvex refuses leaves out its point and the scan goes on, each
// refusal said once; a Tarvex that no longer answers ends the scan at once.
TEST_F(LogViewFormTest, ARefusedPointIsLeftOutUnlessTarvexIsGone)
{
    // second fails put_Energy on its second call, the middle energy 2000 of 1000, 2000 and 3000;
    // gone fails every put_Alpha.
    const auto second = [](const TFakeTarvex& t) { return t.CallCount("put_Energy") == 2; };
    const auto gone = [](const TFakeTarvex& t) { return t.CallCount("put_Alpha") > 0; };
    const struct {
        const char* name;
        std::function<void(TFakeTarvex&)> fail;
        std::function<void(Holvanta::TLogViewForm&)> scan;
        std::vector<std::string> boxes;
        std::vector<double> x; // of the new window's curves; empty: no window
        int puts;              // put_Alpha or put_Energy calls
    } cases[] = {
        {"two angles refused",
         {},
         [](Holvanta::TLogViewForm& f) { f.CalculateAngleScan(-10, 90, 3, 1, 100); },
         {Refused("The incident angle must be in the range 0° to 89.99°, not -10"),
          Refused("The incident angle must be in the range 0° to 89.99°, not 90")},
         {40},
         3},
        {"the last angle Tarvex takes",
         [](TFakeTarvex& t) {
             // a log as at normal incidence, so that the grazing points have a resolution
             t.LogBuilder = [](double E, double, double D) { return testsupport::FakeTarvexLog(E, 0, D); };
         },
         [](Holvanta::TLogViewForm& f) { f.CalculateAngleScan(89.98, 89.99, 2, 1, 0); },
         {},
         {89.98, 89.99},
         2},
        {"an energy refused",
         [&](TFakeTarvex& t) {
             // The second energy is refused by throwing, and the scan keeps 1000 and 3000.
             t.Failures["put_Energy"] = {"The incident energy is out of range", true, second};
         },
         [](Holvanta::TLogViewForm& f) { f.CalculateEnergyScan(1000, 3000, 3, 100); },
         {Refused("The incident energy is out of range")},
         {1000, 3000},
         3},
        {"Tarvex gone",
         [&](TFakeTarvex& t) {
             // With get_FileName failing as well, the scan ends after its first put. Its message
             // comes bare, without the file line, and no window opens.
             t.Failures["put_Alpha"] = {"Tarvex is gone", true, gone};
             t.Failures["get_FileName"] = {"Tarvex is gone", true, gone};
         },
         [](Holvanta::TLogViewForm& f) { f.CalculateAngleDistributionClick(); },
         {"Tarvex is gone"},
         {},
         1},
    };
    // In the first case the angles are -10, 40 and 90. Only 40 is taken, so the curves have that
    // single x and each refusal has its own box.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Make();
        ASSERT_TRUE(form->OpenFile(doc));
        if (c.fail)
            c.fail(*fake);
        fake->Calls.clear();
        HeadlessMessagePresenter().Shown.clear();
        c.scan(*form);
        EXPECT_EQ(Boxes(), c.boxes);
        EXPECT_EQ(fake->CallCount("put_Alpha") + fake->CallCount("put_Energy"), c.puts);
        // The opening window is always there, and a scan that keeps points adds one more.
        EXPECT_EQ(form->DataWindow.size(), c.x.empty() ? 1u : 2u);
        if (form->DataWindow.size() < 2)
            continue;
        const TSimData& data = *form->DataWindow[1]->Data;
        ASSERT_GT(data.NumberOfColums(), 0);
        for (int j = 0; j < data.NumberOfColums(); ++j)
            EXPECT_EQ(data.Column[size_t(j)]->x, c.x) << data.GetTitle(j);
    }
}

TEST_F(LogViewFormTest, EscDuringAScanLeavesNoWindowForIt)
{
    const struct {
        const char* name;
        std::function<void(Holvanta::TLogViewForm&)> scan;
    } scans[] = {
        {"angle", [](Holvanta::TLogViewForm& f) { f.CalculateAngleScan(0, 60, 6, 1, 100); }},
        {"energy", [](Holvanta::TLogViewForm& f) { f.CalculateEnergyScan(1000, 3000, 6, 100); }},
        {"energy and angle",
         [](Holvanta::TLogViewForm& f) { f.CalculateAngleEnergyScan(1000, 3000, 3, 0, 60, 3, 1, 100); }},
    };
    for (const auto& s : scans) {
        SCOPED_TRACE(s.name);
        Make();
        ASSERT_TRUE(form->OpenFile(doc));
        alphas.clear();
        // Esc (AbortItem) is triggered during the third point's calculation; that call still
        // completes, later points make none.
        Watch([this](int point) {
            if (point == 3)
                form->AbortItem->trigger();
        });
        // The abort flag starts cleared, so only the trigger inside the calculation stops the
        // scan.
        form->AbortCalculation = false;
        s.scan(*form);
        EXPECT_EQ(alphas.size(), 3u); // the later points do not call Tarvex
        EXPECT_EQ(Windows(), 1);      // the depth window of the opening only
    }
}

TEST_F(LogViewFormTest, TwoReactionsGiveTwoContourWindowsNumberedConsecutively)
{
    // Two reactions in the log give one contour window for each reaction.
    Make([](TFakeTarvex& t) { t.LogBuilder = TwoReactionLog; });
    ASSERT_TRUE(form->OpenFile(doc));
    // Three energies by four angles.
    form->CalculateAngleEnergyScan(1000, 3000, 3, 0, 60, 4, 1, 100);
    ASSERT_EQ(form->ContourDataWindow.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const auto& w = form->ContourDataWindow[size_t(i)];
        // The windows are numbered 0 and 1 in list order.
        EXPECT_EQ(w->Window->Number, i);
        EXPECT_EQ(w->DataType, 11);
        EXPECT_TRUE(w->Window->isVisibleTo(form.get()));
    }
    // Each window holds a different reaction.
    EXPECT_NE(form->ContourDataWindow[0]->Data->Get_Reaction(0), form->ContourDataWindow[1]->Data->Get_Reaction(0));
}

TEST_F(LogViewFormTest, WhileAScanRunsTheFreeingCommandsWaitAndClosingWaitsForItsEnd)
{
    Make();
    form->show();
    ASSERT_TRUE(form->OpenFile(doc));
    // The form's automation object, through which Open is called during the scan.
    Holvanta::TApp app(form.get());
    bool checked = false;
    // The checks run at the second point of the angle dialog's scan, while it is still going.
    Watch([&](int point) {
        if (point != 2)
            return;
        checked = true;
        EXPECT_TRUE(form->Busy());
        for (QAction* a : {form->NewItem, form->OpenItem, form->CloseAllWindowsItem, form->AngleItem})
            EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
        // Opening a file through automation is refused with EBusy while the scan runs.
        EXPECT_THROW(app.Open(QString::fromStdString(doc)), Automation::EBusy);
        // The scan's window is not shown yet, so nobody can close it.
        EXPECT_EQ(form->MdiArea->subWindowList().size(), 1);
        // Closing the main window aborts the scan and waits for its end.
        EXPECT_FALSE(form->close());
        EXPECT_TRUE(form->isVisible());
    });
    // The dialog's default scan has 20 points; the close request aborts it after the second, and
    // the form closes once it ends.
    form->CalculateAngleDistributionClick();
    EXPECT_TRUE(checked);
    EXPECT_EQ(alphas.size(), 2u);
    EXPECT_FALSE(form->isVisible()); // closed once the scan ended
    EXPECT_FALSE(form->Busy());
    EXPECT_TRUE(form->NewItem->isEnabled());
}

TEST_F(LogViewFormTest, WithoutADocumentTheCommandsSaySoAndAskNothing)
{
    const struct {
        // Each command is reached through a member pointer so the same checks apply. The texts
        // differ in how they name the file.
        void (Holvanta::TLogViewForm::*click)();
        const char* box;
    } cases[] = {
        {&Holvanta::TLogViewForm::CalculateDepthResolutionClick,
         "Cannot calculate depth resolution.\r\nPlease open a TARVEX data file using File:Open... before performing "
         "depth-resolution calculations."},
        {&Holvanta::TLogViewForm::CalculateAngleDistributionClick,
         "Cannot calculate depth resolution.\r\nPlease open a file using File:Open... before performing "
         "depth-resolution calculations."},
        {&Holvanta::TLogViewForm::CalculateEnergyDistributionClick,
         "Cannot calculate depth resolution.\r\nPlease open a tvd-file using File:Open... before performing "
         "depth-resolution calculations."},
        {&Holvanta::TLogViewForm::CalculateAngleEnergyDistributionClick,
         "Cannot calculate depth resolution.\r\nPlease open a tvd-file using File:Open... before performing "
         "depth-resolution calculations."},
    };
    // One form serves all four commands.
    Make();
    for (const auto& c : cases) {
        HeadlessMessagePresenter().Shown.clear();
        (form.get()->*c.click)();
        EXPECT_EQ(Boxes(), std::vector<std::string>{c.box});
    }
    EXPECT_EQ(dialogs, 0);
    // Neither a dialog nor any calculation reaches Tarvex.
    EXPECT_EQ(fake->CallCount("CalculateSpectrum") + fake->CallCount("CalculateSpectrumToDepth"), 0);
}

TEST_F(LogViewFormTest, AFileTarvexCannotReadIsNamedAndNotCalculated)
{
    Make();
    // A path with no file behind it.
    const std::string missing = path("missing.xtvd");
    EXPECT_FALSE(form->OpenFile(missing));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Error reading file " + missing});
    EXPECT_EQ(fake->CallCount("CalculateSpectrum"), 0);
    EXPECT_EQ(Windows(), 0);
    // The title and status bar still name the file and show Ready, yet no window opens.
    EXPECT_EQ(form->windowTitle().toStdString(), "Holvanta - " + missing);
    EXPECT_EQ(form->StatusPanel1->text(), QStringLiteral("Ready"));

    // Tarvex's reason follows on the second line.
    HeadlessMessagePresenter().Shown.clear();
    // Tarvex's reason has two lines, and only what follows its first CRLF is appended, as the
    // expected box shows.
    fake->Failures["OpenAs"] = {
        "Unable to read file Unable to read file a.xtvd.\r\nFile a.xtvd is not a regular file.", false, {}};
    EXPECT_FALSE(form->OpenFile(missing));
    EXPECT_EQ(Boxes(),
              std::vector<std::string>{"Error reading file " + missing + "\r\nFile a.xtvd is not a regular file."});
    EXPECT_EQ(fake->CallCount("CalculateSpectrum"), 0);
}

TEST_F(LogViewFormTest, AFailedClaimOpensTheWindowAndLaterCommandsShowItsError)
{
    // The factory throws at once, so the claim fails while the form is built.
    form = std::make_unique<Holvanta::TLogViewForm>([]() -> std::unique_ptr<TTarvexClient> {
        throw ETarvexCallError("The name org.orlavik.Tarvex was not provided");
    });
    // Building the form shows exactly one box; only its opening words are checked.
    ASSERT_EQ(Boxes().size(), 1u);
    const std::string error = Boxes()[0];
    EXPECT_EQ(error.rfind("No connection to TARVEX could be made.", 0), 0u) << error;
    EXPECT_EQ(form->TARVEX, nullptr);
    form->show();
    EXPECT_TRUE(form->isVisible());

    HeadlessMessagePresenter().Shown.clear();
    EXPECT_FALSE(form->OpenFile(doc));
    form->CalculateAngleDistributionClick();
    // Each later command repeats the claim's box instead of calculating.
    EXPECT_EQ(Boxes(), (std::vector<std::string>{error, error}));
    EXPECT_EQ(Windows(), 0);
}

TEST_F(LogViewFormTest, TheServerReadsTheFinalResolutionsOfTheDepthWindows)
{
    Make([](TFakeTarvex& t) { t.LogBuilder = TwoReactionLog; });
    // TDepthResolutions counts from 1. Index 0 and indexes past Count give empty titles and zeros
    // below.
    Holvanta::TDepthResolutions dr(form.get());
    Holvanta::TApp app(form.get());
    EXPECT_EQ(dr.Count(), 0);
    ASSERT_TRUE(app.Open(QString::fromStdString(doc)));
    EXPECT_EQ(app.get_FileName(), QFileInfo(QString::fromStdString(doc)).absoluteFilePath());
    // Two reactions give two final resolutions from the one depth window.
    EXPECT_EQ(dr.Count(), 2);
    EXPECT_TRUE(dr.Title(1).endsWith(QStringLiteral("Final depth resolution [1E15 at./cm2]")))
        << dr.Title(1).toStdString();
    EXPECT_EQ(dr.Reaction(1), QStringLiteral("RBS 28Si(4He,4He)28Si"));
    EXPECT_EQ(dr.Reaction(2), QStringLiteral("RBS 16O(4He,4He)16O"));
    // The fake's first reaction: (15 + 0.05 x) / S, S = 0.3 + 300/2000 at normal incidence.
    EXPECT_NEAR(dr.Resolution(1, 100), (15 + 0.05 * 100) / 0.45, 1e-3);
    EXPECT_GT(dr.NodeCount(1), 2);
    // Nodes count from 1 as well: node 1 lies at depth 0 with 15/0.45 ≈ 33.33.
    EXPECT_DOUBLE_EQ(dr.NodeDepth(1, 1), 0);
    EXPECT_NEAR(dr.NodeResolution(1, 1), 15 / 0.45, 1e-3);

    EXPECT_EQ(dr.Title(3), QString());
    EXPECT_EQ(dr.Title(0), QString());
    EXPECT_EQ(dr.Resolution(3, 100), 0);
    EXPECT_EQ(dr.NodeCount(3), 0);
    EXPECT_FALSE(dr.NodeBreak(1, 0));
    // A node past the end gives depth 0.
    EXPECT_EQ(dr.NodeDepth(1, 10000), 0);

    // A second depth window, then the first closes.
    form->CalculateDepthResolutionClick();
    // The second depth window adds two more, four in all.
    EXPECT_EQ(dr.Count(), 4);
    form->DataWindow[0]->Window->close();
    // The close takes effect through posted events. Once they are delivered the slot is null and
    // the count drops to the remaining window's 2, whose second entry is again the 16O reaction.
    QCoreApplication::sendPostedEvents(form.get());
    EXPECT_EQ(form->DataWindow[0], nullptr);
    EXPECT_EQ(dr.Count(), 2);
    EXPECT_EQ(dr.Reaction(2), QStringLiteral("RBS 16O(4He,4He)16O"));
}

namespace {

TEST_F(LogViewFormTest, MenuPicturesFollowTheResolutionAndTheWindowLiesInTheWorkArea)
{
    const struct {
        // The menu picture edge is dpi / 6 up to 48: 96 gives 16 and 192 gives 32, while 288 and
        // above all give 48.
        int dpi, size;
    } cases[] = {{96, 16}, {144, 24}, {192, 32}, {288, 48}, {384, 48}, {576, 48}};
    for (const auto& c : cases)
        EXPECT_EQ(Holvanta::TLogViewForm::MenuImageSize(c.dpi), c.size) << c.dpi;
    Make();
    for (QAction* a : {form->NewItem, form->OpenItem, form->WriteDataItem, form->CopyDataItem, form->SelectDataItem,
                       form->DuplicateWindowItem})
        EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
    // 192 dpi gives 32-pixel pictures, the first size the icons then offer.
    form->SetMenuImages(192);
    EXPECT_EQ(form->CurrentMenuImageSize(), 32);
    EXPECT_EQ(form->OpenItem->icon().availableSizes().value(0), QSize(32, 32));

    // Four fifths of the work area, the whole frame inside it.
    form->show();
    QCoreApplication::processEvents();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(area.contains(form->frameGeometry())) << form->frameGeometry().y() << " " << area.height();
    // The width is four fifths of the work area, rounded to the nearest pixel.
    EXPECT_EQ(form->width(), int(std::nearbyint(area.width() * 0.8)));
}

TEST_F(LogViewFormTest, NoAcceleratorLetterTwiceInOneMenu)
{
    Make();
    // At least seven menus, none with an accelerator letter used twice.
    EXPECT_GE(menuletters::MenuCount(*form), 7);
    EXPECT_EQ(menuletters::Clashes(*form, "Holvanta"), std::vector<std::string>{});
}

} // namespace
