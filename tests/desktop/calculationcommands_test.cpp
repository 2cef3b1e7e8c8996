// The main window's calculation commands around the simulation: the
// cross-section catalogue with its progress and "Files Ignored" windows,
// SigmaCalc runs with their window, pile-up of the simulated and of the
// measured spectrum, pile-up subtraction and the dual-scattering background.
#include "desktopfixture.h"

#include "desktop/chart/rbschart.h"
#include "desktop/dialogs/crseclistforms.h"
#include "desktop/mainwindow/mainform.h"
#include "engine/modelcheck.h"
#include "engine/modelobjects.h"
#include "engine/simulate.h"
#include "engine/spectrum.h"
#include "engine/status.h"
#include "foundation/globals.h"
#include "foundation/tpath.h"
#include "foundation/umessages.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/element.h"
#include "physics/globals.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/sigmacalc.h"
#include "physics/target.h"
#include "physics/crsecdata.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace {

using desktoptest::Contains;
using desktoptest::PointsOf;
using desktoptest::SumOf;

// With TARVEX_GRAB_DIR set (a folder outside the repository), the windows
// the tests see are saved there as PNG files for a look by eye.
void GrabCommandWindow(QWidget* w, const char* name)
{
    // Nothing is saved unless the variable is set. The file is <dir>/<name>.png.
    const QByteArray dir = qgetenv("TARVEX_GRAB_DIR");
    if (!dir.isEmpty())
        w->grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

// Calls `act` for every event of the given type that reaches a widget of the
// given object name.
class TWatch : public QObject {
public:
    // The filter is installed on the application, so it sees events sent to every object. The
    // destructor removes it, which limits the watch to the TWatch's lifetime.
    TWatch(const char* objectName, QEvent::Type type, std::function<void(QWidget*)> act)
        : name_(objectName), type_(type), act_(std::move(act))
    {
        QApplication::instance()->installEventFilter(this);
    }
    ~TWatch() override { QApplication::instance()->removeEventFilter(this); }

protected:
    // The filter returns false, so the watched event still reaches its widget after `act` has run.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == type_ && o->isWidgetType() && o->objectName() == name_)
            act_(static_cast<QWidget*>(o));
        return false;
    }

private:
    QString name_;
    QEvent::Type type_;
    std::function<void(QWidget*)> act_;
};

// Returns the first top-level widget with this object name, or null. The tests use it to check
// that a command's window was closed and not just hidden under another.
QWidget* TopLevel(const char* objectName)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == objectName)
            return w;
    return nullptr;
}

// Builds a minimal R33 text with two data points, at 1000 and 2000. `masses` must end with its own
// newline.
std::string R33(const std::string& reaction, const std::string& masses)
{
    return "Source: hand-made\nReaction: " + reaction + "\n" + masses +
           "Theta: 170\nUnits: mb\nData:\n1000 0 1 0\n2000 0 2 0\nEndData:\n";
}

} // namespace

class CalculationCommandsTest : public DesktopTest {
protected:
    // The main form owns the chart; the reference is only as good as `form`.
    TRBSChart& Chart() { return *form->RBSChart(); }
    // Resets the shared target and gives it one layer of the given (Z, amount) pairs and thickness
    // D.
    static void OneLayerTarget(const std::vector<std::pair<int, double>>& Elements, double D)
    {
        Target->Reset();
        AddLayer(*Target, Elements, D);
    }
    // Ten R33 files of proton scattering on silicon, the last one unreadable.
    void WriteTenR33Files()
    {
        // The nine good files are f01 to f09. They sort before z_bad, so the unreadable file is
        // processed tenth.
        for (int i = 1; i <= 9; ++i)
            testsupport::writeFile(Path->CrSecDataPath + "f0" + std::to_string(i) + ".r33",
                                   R33("28Si(p,p)28Si", "Masses: 1, 28, 1, 28\n"));
        // The reaction "28Si(p,p)" has no product nucleus, so the catalogue run should ignore this
        // file and list it.
        testsupport::writeFile(Path->CrSecDataPath + "z_bad.r33", R33("28Si(p,p)", "Masses: 1, 28, 1, 28\n"));
    }
    // The catalogue is written into the user's cross-section folder.
    static std::string CatalogueFile() { return Path->UserFolder(TDataFolder::CrSec) + "CRSEC.LST"; }
    // Reads the catalogue as written into the user's cross-section folder.
    std::string Catalogue() { return testsupport::readFile(CatalogueFile()); }
};

TEST_F(CalculationCommandsTest, CatalogueShowsItsProgressStopsAndListsIgnoredFiles)
{
    WriteTenR33Files();
    testsupport::writeFile(CatalogueFile(), "old catalogue\n");
    QAction* create = form->Action("&Options/&Create list of cross-sections");
    ASSERT_NE(create, nullptr);

    // "Stop" after the third file: the old catalogue stays.
    std::string caption;
    int bar = -1;
    bool busyDuringRun = false;
    // When the progress window appears, a handler is tied to its progress signal. At file 3 it
    // records the title, the bar and the window's busy state, then clicks Stop.
    auto watch = std::make_unique<TWatch>("ReactListProgressForm", QEvent::Show, [&](QWidget* w) {
        auto* window = qobject_cast<TReactListProgressWindow*>(w);
        ASSERT_NE(window, nullptr);
        QObject::connect(window, &TReactListProgressWindow::ProgressChanged, window, [&, window] {
            // The Abort test keeps the handler from acting again after Stop has been clicked.
            if (window->NumFileNames() != 3 || window->Abort)
                return;
            caption = window->windowTitle().toStdString();
            bar = window->ProgressBar->value();
            // During the run the form must report busy, with File/Open disabled.
            busyDuringRun = form->Busy() && !form->Action("&File/&Open...")->isEnabled();
            GrabCommandWindow(window, "catalogue-progress");
            window->StopButton->click();
        });
    });
    create->trigger();
    // At file 3 of 10 the bar shows 3 * 100 / 10 = 30.
    EXPECT_EQ(caption, "Creating list of cross-section data files: Processing file 3 of 10");
    EXPECT_EQ(bar, 30);
    EXPECT_TRUE(busyDuringRun);
    // A stopped run must leave the old catalogue untouched.
    EXPECT_EQ(Catalogue(), "old catalogue\n");
    EXPECT_EQ(TopLevel("ReactListProgressForm"), nullptr);

    // A full run writes the catalogue and names the unreadable file.
    caption.clear();
    std::vector<std::string> ignored;
    // Handles the modal "Files Ignored" dialog: it collects the listed names, then closes the
    // dialog with OK so the command can return.
    desktoptest::WhenModal([&](QWidget* w) {
        auto* dialog = qobject_cast<TReactIgnoredWindow*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Files Ignored");
        for (int i = 0; i < dialog->ListBoxControl->count(); ++i)
            ignored.push_back(dialog->ListBoxControl->item(i)->text().toStdString());
        GrabCommandWindow(dialog, "files-ignored");
        dialog->OKButton->click();
    });
    // The first watch is removed so the full run is not stopped at file 3.
    watch.reset();
    bool stopped = true;
    // `stopped` starts true, so if the window never hides the check below fails.
    TWatch end("ReactListProgressForm", QEvent::Hide,
               [&](QWidget* w) { stopped = qobject_cast<TReactListProgressWindow*>(w)->Abort; });
    create->trigger();
    EXPECT_FALSE(stopped);
    // Only the file with the broken reaction is listed as ignored.
    EXPECT_EQ(ignored, std::vector<std::string>{"z_bad.r33"});
    const std::string list = Catalogue();
    EXPECT_NE(list.find("f09.r33"), std::string::npos);
    EXPECT_EQ(list.find("z_bad.r33"), std::string::npos);
    EXPECT_FALSE(form->Busy());
    EXPECT_TRUE(form->Action("&File/&Open...")->isEnabled());
}

TEST_F(CalculationCommandsTest, AMissingCatalogueIsAnnouncedAndWrittenBeforeTheList)
{
    for (int i = 1; i <= 2; ++i)
        testsupport::writeFile(Path->CrSecDataPath + "f0" + std::to_string(i) + ".r33",
                               R33("28Si(p,p)28Si", "Masses: 1, 28, 1, 28\n"));
    // Both the installed and the user catalogue are removed, so no catalogue exists when the list
    // is asked for.
    QFile::remove(QString::fromStdString(Path->CrSecDataPath + "CRSEC.LST"));
    QFile::remove(QString::fromStdString(CatalogueFile()));
    Projectile->GetAtomData(1, true);
    Projectile->SetToIsotope(1);
    OneLayerTarget({{14, 1.0}}, 1000);
    ReactionsChoosen = false;
    TakeMessages();
    // With no catalogue the command first announces one and writes it, then builds the list from
    // it.
    ASSERT_TRUE(form->CreateListOfCrSecs());
    EXPECT_TRUE(
        Contains(TakeMessages(), "A list with available nuclear reactions does not exist. It will be created now."));
    EXPECT_NE(Catalogue().find("f01.r33"), std::string::npos);
    // The list offers the fresh catalogue's data sets beside Rutherford.
    int data = 0;
    // The list is indexed from 1. Entries whose file name has .r33 are the data sets; Rutherford
    // entries have none.
    for (int i = 1; i <= ListOfCrSecs->NumberOfCrSecs; ++i)
        data += ListOfCrSecs->CrSecData[size_t(i)]->FileName.find(".r33") != std::string::npos ? 1 : 0;
    EXPECT_EQ(data, 2);

    // No element: nothing to list.
    Target->Reset();
    // An empty target gives nothing to list and a message saying so.
    EXPECT_FALSE(form->CreateListOfCrSecs());
    EXPECT_TRUE(Contains(TakeMessages(), "The Target contains no elements"));
}

TEST_F(CalculationCommandsTest, SigmaCalcRunsUnderItsWindowWhichGoesAlsoWhenTheProgramFails)
{
    // pi / 180, radians per degree.
    constexpr double kDeg = 0.017453292519943295;
    Path->ProgramPath = dir() + "/";
    QDir().mkpath(QString::fromStdString(Path->SigmaCalcPath));
    // The fake program appends its second argument to calls.txt, then prints oxygen cross-section
    // output. calls.txt existing is the sign that it ran.
    testsupport::installFakeSigmaCalc(Path->SigmaCalcPath, "echo \"$2\" >> calls.txt\n" +
                                                               testsupport::fakeSigmaCalcOxygenOutput() + "exit 0\n");
    testsupport::writeFile(Path->CrSecDataPath + "SCVersion.dat", "2.0\n");
    testsupport::writeFile(Path->CrSecDataPath + "SC.lst", "header\nheader\n8 1 1 8 16 1 1 16 0 0\n");
    // SigmaCalc is shut down and started again so it reads the version and list files just
    // written.
    DoneSigmaCalc();
    InitSigmaCalc();
    ASSERT_TRUE(Sigmacalc::SigmaCalcInstalled());

    Projectile->GetAtomData(1, true);
    Projectile->SetToIsotope(1);
    ::Setup->SetTheta(165 * kDeg);
    Calc->Isotopes = true;
    Target->Reset();
    Target->AddLayer();
    TElement oxygen;
    oxygen.GetAtomData(8, true);
    oxygen.SetToIsotope(16);
    oxygen.c = 1;
    Target->Layer(1).AddElement(&oxygen);
    Target->Layer(1).D = 1000;

    // What the window shows when it appears, and whether SigmaCalc had run by then.
    std::vector<std::string> shown;
    bool ranBeforeShown = false;
    TWatch watch("SigmaCalcProgressForm", QEvent::Show, [&](QWidget* w) {
        shown.push_back(w->windowTitle().toStdString() + " | " + w->findChild<QLabel*>()->text().toStdString());
        // If calls.txt already exists when the window shows, the program ran before its window
        // appeared.
        ranBeforeShown = QFileInfo::exists(QString::fromStdString(Path->SigmaCalcPath + "calls.txt"));
        GrabCommandWindow(w, "sigmacalc-progress");
    });
    ReactionsChoosen = false;
    ASSERT_TRUE(form->CreateAndSelectCrSecs());
    EXPECT_EQ(shown,
              std::vector<std::string>{"Calculating SigmaCalc cross-sections | Calculating O-16 pp cross-section..."});
    // The window must appear before the program runs.
    EXPECT_FALSE(ranBeforeShown);
    EXPECT_EQ(TopLevel("SigmaCalcProgressForm"), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Finds the SigmaCalc entry for 16O(p,p)16O at 165 degrees. An index above 0 means the run's
    // result was added to the list.
    int k =
        ListOfCrSecs->FindHighestVersionSigmaCalc(8, 1, 1, 8, 15.9949, 1.0078, 1.0078, 15.9949, 0, false, 165 * kDeg);
    ASSERT_GT(k, 0);
    EXPECT_EQ(ListOfCrSecs->CrSecData[size_t(k)]->FileName, "SigmaCalc/SC_16O_1H_1H_16O_165.0.r33");

    // A failing program: reported, and the window and hourglass still go.
    testsupport::installFakeSigmaCalc(Path->SigmaCalcPath, "exit 3\n");
    SigmaCalcVersionNr = 2.1;
    shown.clear();
    TakeMessages();
    // The failing run must report its exit code 3 and still close its window, restore the cursor
    // and leave the form idle.
    form->CreateSigmaCalcCrSecs();
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_TRUE(Contains(TakeMessages(), "ReturnValue: 3."));
    EXPECT_EQ(TopLevel("SigmaCalcProgressForm"), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(form->Busy());
}

TEST_F(CalculationCommandsTest, WithoutAutoScalingARecalculationKeepsTheZoom)
{
    OneLayerTarget({{79, 1.0}}, 500);
    QAction* autoScaling = form->Action("&Plot/&Auto scaling");
    ASSERT_NE(autoScaling, nullptr);
    // Auto scaling is checked when the program starts; the test depends on that.
    ASSERT_TRUE(autoScaling->isChecked()); // as a program starts
    form->CalculateSpectrumFastClick();
    ASSERT_GT(SumOf(Chart().SimSeries), 0);
    const QCPRange wholeX = Chart().xAxis->range(), wholeY = Chart().yAxis->range();

    // Zoomed in, unchecked: the next calculations keep the zoom.
    const QCPRange zoomX(1700, 1800), zoomY(0, 25);
    // The zoom is set first, then auto scaling is unchecked, so the zoomed ranges are the ones to
    // keep.
    Chart().ZoomTo(zoomX, zoomY);
    autoScaling->trigger();
    EXPECT_FALSE(form->AutoScaling());
    Target->Layer(1).D = 250;
    form->CalculateSpectrumFastClick();
    // Both the fast and the full calculation must leave the zoom as it was.
    form->CalculateSpectrumClick();
    EXPECT_EQ(Chart().xAxis->range(), zoomX);
    EXPECT_EQ(Chart().yAxis->range(), zoomY);

    // Checked again: a calculation shows the whole spectrum again.
    autoScaling->trigger();
    EXPECT_TRUE(form->AutoScaling());
    Target->Layer(1).D = 500;
    form->CalculateSpectrumFastClick();
    // Back to the ranges of the first calculation, since the target is the same again.
    EXPECT_EQ(Chart().xAxis->range(), wholeX);
    EXPECT_EQ(Chart().yAxis->range(), wholeY);
}

// Starts each pile-up test from a gold spectrum calculated without pile-up. It then turns pile-up
// on with real time 100, live time 90 and rise time 2e-6. DataSaved is set so a test can see a
// command clear it.
class PileupCommandsTest : public CalculationCommandsTest {
protected:
    void SetUp() override
    {
        CalculationCommandsTest::SetUp();
        OneLayerTarget({{79, 1.0}}, 500);
        ::Setup->CalculatePileup = false;
        form->CalculateSpectrumFastClick();
        ASSERT_GT(SumOf(Chart().SimSeries), 0);
        ::Setup->CalculatePileup = true;
        ::Setup->TReal = 100;
        ::Setup->TLive = 90;
        ::Setup->PulseRiseTime = 2e-6;
        DataSaved = true;
        TakeMessages();
    }
};

TEST_F(PileupCommandsTest, PileupOfTheSimulatedSpectrumFillsItsSeriesAndAnAbortKeepsThem)
{
    Calc->PUModel = 1;
    const std::vector<double> alone = PointsOf(Chart().SimSeries);
    // The fast model (PUModel 1) fills the pile-up series, which must hold some non-zero channel.
    ASSERT_TRUE(form->CalculatePileup());
    const std::vector<double> pileup = PointsOf(Chart().PileupSeries);
    ASSERT_TRUE(std::any_of(pileup.begin(), pileup.end(), [](double v) { return v != 0; }));
    // Pile-up moves counts: the simulated spectrum is the one before plus the pile-up.
    const std::vector<double> total = PointsOf(Chart().SimSeries);
    ASSERT_GE(total.size(), alone.size());
    // Channel 0 is skipped. Missing channels on either side count as 0, and the tolerance scales
    // with the values.
    for (size_t c = 1; c < total.size(); ++c) {
        const double a = c < alone.size() ? alone[c] : 0, p = c < pileup.size() ? pileup[c] : 0;
        EXPECT_NEAR(total[c], a + p, 1e-9 * (std::abs(a) + std::abs(p) + 1)) << c;
    }
    EXPECT_TRUE(Chart().PileupSeries->visible());
    EXPECT_FALSE(DataSaved);
    EXPECT_FALSE(form->Busy());

    // The accurate model reports its progress: Esc there aborts.
    const std::vector<double> simulated = PointsOf(Chart().SimSeries);
    Calc->PUModel = 0;
    // The event pump sets the abort flag the first time it is called, so the accurate model stops
    // at its first progress report.
    Status->EventPump = [] { Status->AbortCalculation = true; };
    TakeMessages();
    EXPECT_FALSE(form->CalculatePileup());
    Status->EventPump = nullptr;
    EXPECT_TRUE(Contains(TakeMessages(), "Calculation of pile-up spectrum was aborted."));
    // The aborted run leaves the pile-up and simulated series as the earlier run left them.
    EXPECT_EQ(PointsOf(Chart().PileupSeries), pileup);
    EXPECT_EQ(PointsOf(Chart().SimSeries), simulated);
    EXPECT_FALSE(form->CalculatingSpectrum);
}

// Subtraction runs over channels 1 to the pile-up's last channel. For example channel 20 holds 100
// - 20 = 80, while channels 21 to 50, past the pile-up's end, stay at 100. It then hides the
// pile-up and marks the data unsaved.
TEST_F(PileupCommandsTest, SubtractingPileupCoversTheChannelsBothSpectraHold)
{
    // Measured: 100 counts in channels 0..50; pile-up: c counts in channel c, 0..20.
    TSpectrum measured, pileup;
    measured.HighChannel = 50;
    for (int c = 0; c <= 50; ++c)
        measured.Data[size_t(c)] = 100;
    pileup.HighChannel = 20;
    for (int c = 0; c <= 20; ++c)
        pileup.Data[size_t(c)] = c;
    SpectrumToExpSeries(&measured, Chart().ExpSeries);
    SpectrumToSeries(&pileup, Chart().PileupSeries);
    Chart().PileupSeries->setVisible(true);
    form->SubtractPileup();
    const std::vector<double> e = PointsOf(Chart().ExpSeries);
    ASSERT_EQ(e.size(), 51u);
    EXPECT_EQ(e[0], 100); // channel 0 is left alone
    for (int c = 1; c <= 20; ++c)
        EXPECT_EQ(e[size_t(c)], 100 - c) << c;
    for (int c = 21; c <= 50; ++c)
        EXPECT_EQ(e[size_t(c)], 100) << c;
    EXPECT_FALSE(Chart().PileupSeries->visible());
    EXPECT_FALSE(DataSaved);
}

TEST_F(PileupCommandsTest, PileupOfTheMeasurementIsRefusedWithAReasonWithoutARealTimeOrAMeasurement)
{
    // A pile-up from an earlier calculation, which a refused one keeps.
    TSpectrum earlier;
    earlier.HighChannel = 10;
    earlier.Data[5] = 7;
    SpectrumToSeries(&earlier, Chart().PileupSeries);
    Chart().PileupSeries->setVisible(false);
    // These settings are valid, so only the missing measurement or real time can cause a refusal.
    Calc->NumberofPUIterations = 2;
    Calc->PUModel = 1;

    // No measured spectrum.
    Chart().ExpSeries->data()->clear();
    ::Setup->TReal = 100;
    DataSaved = true;
    TakeMessages();
    // With the measured series empty, the command refuses with its message.
    EXPECT_FALSE(form->CalculatePileupExp());
    EXPECT_TRUE(Contains(TakeMessages(), "There is no experimental spectrum to calculate the pile-up of."));

    // A measurement without its real and live time: the notice of the
    // dialog's OK with both actions ticked neither calculates nor subtracts.
    TSpectrum measured;
    measured.HighChannel = 200;
    for (int c = 1; c <= 200; ++c)
        measured.Data[size_t(c)] = 1000;
    SpectrumToExpSeries(&measured, Chart().ExpSeries);
    ::Setup->TReal = 0;
    ::Setup->TLive = 0;
    // The notice is sent as a message and handled in the event loop, so processEvents is needed
    // before looking at the result.
    Umessages::SendMessagePileupCalculate(pcCalculate | pcSubtract);
    QCoreApplication::processEvents();
    const std::vector<std::string> shown = TakeMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(Contains(shown, "Pile-up not calculated"));
    EXPECT_TRUE(Contains(shown, "needs the real time of the measurement, which is 0.")) << shown[0];
    // 200 channels of 1000 counts each: the refused command left the measurement as it was.
    EXPECT_EQ(SumOf(Chart().ExpSeries), 200 * 1000.0); // the measurement stays
    // The earlier pile-up, 7 counts in channel 5, is kept, and stays hidden.
    EXPECT_EQ(SumOf(Chart().PileupSeries), 7);
    EXPECT_FALSE(Chart().PileupSeries->visible());
    EXPECT_TRUE(DataSaved);

    // With a real time the same notice calculates and subtracts.
    ::Setup->TReal = 100;
    Umessages::SendMessagePileupCalculate(pcCalculate | pcSubtract);
    QCoreApplication::processEvents();
    EXPECT_TRUE(TakeMessages().empty());
    // With the real time set, the pile-up is recalculated and subtracted, and the data are marked
    // unsaved.
    EXPECT_NE(SumOf(Chart().PileupSeries), 7);
    EXPECT_NE(SumOf(Chart().ExpSeries), 200 * 1000.0);
    EXPECT_FALSE(DataSaved);
}

TEST_F(PileupCommandsTest, DualScatteringBackgroundIsAddedIntoTheSimulatedSeries)
{
    // The spectrum shown was calculated without pile-up: so is its background.
    ::Setup->CalculatePileup = false;
    const std::vector<double> before = PointsOf(Chart().SimSeries);
    // The background is added channel by channel into the simulated series. The series grows to
    // the longer of the two, and missing channels count as 0.
    ASSERT_TRUE(form->CalculateDSBackground(true));
    const std::vector<double> background = PointsOf(Chart().DSBackgroundSeries);
    const std::vector<double> after = PointsOf(Chart().SimSeries);
    EXPECT_GT(SumOf(Chart().DSBackgroundSeries), 0);
    ASSERT_EQ(after.size(), std::max(before.size(), background.size()));
    for (size_t c = 1; c < after.size(); ++c) {
        const double b = c < before.size() ? before[c] : 0, d = c < background.size() ? background[c] : 0;
        EXPECT_NEAR(after[c], b + d, 1e-9 * (b + d + 1)) << c;
    }
    // DataSaved stays true after this command, unlike after the pile-up commands.
    EXPECT_TRUE(DataSaved);
    EXPECT_FALSE(form->CalculatingSpectrum);
}

TEST_F(PileupCommandsTest, ThePileupNoticeCalculatesThenSubtractsTheMeasurementsPileup)
{
    // Channels 1 to 199 hold 5000 counts and 200 to 300 hold none, so pile-up can reach beyond
    // channel 199.
    TSpectrum measured;
    measured.HighChannel = 300;
    for (int c = 1; c <= 300; ++c)
        measured.Data[size_t(c)] = c < 200 ? 5000 : 0;
    SpectrumToExpSeries(&measured, Chart().ExpSeries);
    Calc->NumberofPUIterations = 1;
    Calc->PUModel = 1;
    Umessages::SendMessagePileupCalculate(pcCalculate | pcSubtract);
    QCoreApplication::processEvents();
    const std::vector<double> pileup = PointsOf(Chart().PileupSeries);
    ASSERT_TRUE(std::any_of(pileup.begin(), pileup.end(), [](double v) { return v != 0; }));
    const std::vector<double> e = PointsOf(Chart().ExpSeries);
    ASSERT_EQ(e.size(), 301u);
    for (int c = 1; c <= 300; ++c) {
        const double p = size_t(c) < pileup.size() ? pileup[size_t(c)] : 0;
        // Each measured channel loses exactly the calculated pile-up in that channel, within a
        // relative tolerance.
        EXPECT_NEAR(e[size_t(c)], measured.Data[size_t(c)] - p, 1e-9 * (5000 + std::abs(p))) << c;
    }
    EXPECT_FALSE(Chart().PileupSeries->visible());
    EXPECT_FALSE(DataSaved);
}

// The pile-up of a measurement calculates nothing from the model: it checks
// the values it uses (times, model, passes) and no others, and Esc ends its
// passes with the pile-up shown as it was, the window busy meanwhile.
TEST_F(PileupCommandsTest, PileupOfTheMeasurementChecksItsOwnValuesAndStopsAtEsc)
{
    TSpectrum earlier;
    earlier.HighChannel = 10;
    earlier.Data[5] = 7;
    TSpectrum measured;
    measured.HighChannel = 300;
    for (int c = 1; c <= 300; ++c)
        measured.Data[size_t(c)] = c < 200 ? 5000 : 0;
    SpectrumToExpSeries(&measured, Chart().ExpSeries);
    SpectrumToSeries(&earlier, Chart().PileupSeries);
    const std::vector<double> shown = PointsOf(Chart().PileupSeries);
    // Restores valid settings and the earlier pile-up before each case, so each case breaks
    // exactly one value.
    auto reset = [&] {
        SpectrumToSeries(&earlier, Chart().PileupSeries);
        ::Setup->TReal = 100;
        ::Setup->TLive = 90;
        ::Setup->PulseRiseTime = 2e-6;
        ::Setup->FastTime = 4e-7;
        Calc->PUModel = 1;
        Calc->NumberofPUIterations = 1;
        TakeMessages();
    };

    // Each case sets one invalid value. The command must refuse, name that value in the given
    // wording, and leave the shown pile-up unchanged.
    const struct {
        const char* Name;
        std::function<void()> Make;
        std::string Finding;
    } refusals[] = {
        {"live time above the real time", [] { ::Setup->TLive = 120; },
         "Setup live time = 120 (above the real time, 100 s: the live time is at most the real time)"},
        {"rise time of two seconds", [] { ::Setup->PulseRiseTime = 2; }, "Setup pulse rise time = 2 (0 to 1 s)"},
        {"fast time not a number", [] { ::Setup->FastTime = std::nan(""); },
         "Setup fudge time parameter of the fast pile-up model = nan"},
        {"pile-up model 2", [] { Calc->PUModel = 2; }, "Calculation pile-up model = 2 (0 or 1)"},
        {"no pass", [] { Calc->NumberofPUIterations = 0; },
         "Calculation number of pile-up iterations = 0 (1 to 1000000)"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.Name);
        reset();
        r.Make();
        EXPECT_FALSE(form->CalculatePileupExp());
        EXPECT_TRUE(Contains(TakeMessages(), r.Finding));
        EXPECT_EQ(PointsOf(Chart().PileupSeries), shown);
    }

    // A dropped reaction choice or a beam energy left unset is none of its values.
    reset();
    ReactionsChoosen = false;
    ::Setup->E0 = Modelcheck::Unset();
    EXPECT_TRUE(form->CalculatePileupExp());
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_NE(PointsOf(Chart().PileupSeries), shown);

    // A million passes: Esc at the first look at the window's events ends
    // them (the accurate model looks once more, within its pass).
    for (int model : {0, 1}) {
        SCOPED_TRACE(model);
        reset();
        Calc->PUModel = model;
        Calc->NumberofPUIterations = 1000000;
        int looks = 0;
        bool busy = false, openEnabled = true;
        Status->EventPump = [&] {
            ++looks;
            busy = form->Busy();
            openEnabled = form->Action("&File/&Open...")->isEnabled();
            Status->AbortCalculation = true;
        };
        EXPECT_FALSE(form->CalculatePileupExp());
        Status->EventPump = nullptr;
        // One look is enough to stop. The accurate model may look a second time inside its pass,
        // so up to two are allowed.
        EXPECT_GE(looks, 1);
        EXPECT_LE(looks, 2);
        EXPECT_TRUE(busy);
        EXPECT_FALSE(openEnabled);
        EXPECT_TRUE(Contains(TakeMessages(), "Calculation of pile-up spectrum was aborted."));
        EXPECT_EQ(PointsOf(Chart().PileupSeries), shown);
        // After the abort the form is idle again, with File/Open enabled.
        EXPECT_FALSE(form->Busy());
        EXPECT_TRUE(form->Action("&File/&Open...")->isEnabled());
    }
}
