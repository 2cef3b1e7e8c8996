// Grivola's main window over the TARVEX in memory: which files reach TARVEX
// and how, the refusals and failures with the state they leave, the chart
// windows and their numbers, "&Update data", the command line, a drop and
// a failed claim.

#include "grivolafixture.h"

#include "companions/common/readlogfile.h"
#include "foundation/globals.h"
#include "foundation/windowkit/filedialogs.h"
#include "support/menuletters.h"

#include <QDir>
#include <QDropEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using namespace grivolatest;
using Grivola::TLogViewForm;

// Collects the caption of each slot in DataWindow, in slot order. A null slot gives an empty
// string, so a closed window whose number is still held shows up as a gap, as in {"Data1", "",
// "Data3"}.
std::vector<std::string> Captions(const TLogViewForm& f)
{
    std::vector<std::string> t;
    for (const auto& w : f.DataWindow)
        t.push_back(w ? w->windowTitle().toStdString() : "");
    return t;
}

// Prepare hooks OnRelease before the window claims the fake, so the release is seen. Resetting
// form destroys the main window, and that alone must set released. Before that, the claim must
// leave no box behind.
TEST_F(GrivolaTest, TheClaimNamesAndHidesTarvexAndClosingReleasesIt)
{
    bool released = false;
    Make([&](TFakeTarvex& t) { t.OnRelease = [&](TFakeTarvex&) { released = true; }; });
    ASSERT_NE(form->TARVEX, nullptr);
    EXPECT_EQ(fake->OLEUser, "Grivola");
    EXPECT_FALSE(fake->Visible);
    EXPECT_EQ(form->windowTitle(), "Grivola");
    EXPECT_TRUE(Boxes().empty());
    form.reset();
    EXPECT_TRUE(released);
}

TEST_F(GrivolaTest, ALogIsReadDirectlyWithoutTarvex)
{
    Make();
    // Calls made while claiming. Reading a log must add none, and on failure the last call is
    // printed to name the one that slipped through.
    const size_t claimCalls = fake->Calls.size();
    const std::string log = File("run.log", TwoReactionLog());
    form->OpenFile(log);
    EXPECT_EQ(fake->Calls.size(), claimCalls) << fake->Calls.back();
    EXPECT_EQ(form->windowTitle().toStdString(), "Grivola - " + log);
    EXPECT_EQ(Captions(*form), std::vector<std::string>{"Data1"});
    // The first group of the select dialog is drawn at once: the beam's energy.
    EXPECT_EQ(Curves(*form->DataWindow[0]), std::vector<std::string>{"Projectile data : " + BeamE});
    // The beam's mean energy is highest at depth 0, where energy(2000, 0.3, 0, 1) = 2000 keV. The
    // expected top of the axis is 3 % above that value.
    EXPECT_NEAR(form->DataWindow[0]->Chart()->yAxis->range().upper, 1.03 * 2000, 1e-9);
    EXPECT_EQ(form->DataWindow[0]->GetXAxisTitle(), "Depth (10¹⁵ atoms/cm²)");
    EXPECT_EQ(form->DataWindow[0]->GetYAxisTitle(), "");
    EXPECT_GE(form->Data.Index(Au + " : " + SurfE), 0);
    EXPECT_GE(form->Data.Index("Projectile data : " + BeamW), 0);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(GrivolaTest, DataFilesAreOpenedCalculatedWithTheLogOnAndItsLogRead)
{
    // Every calculation answers with the same two-reaction log, whatever the three numbers passed,
    // so each document yields the same columns.
    Make([](TFakeTarvex& t) { t.LogBuilder = [](double, double, double) { return TwoReactionLog(); }; });
    const struct {
        const char* name;
    } cases[] = {{"run.xtvd"}, {"old.TVD"}, {"run.stvd"}, {"foreign.xml"}, {"foreign.IDF"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both are reset for each case, so the checks below see only this open's calls and show
        // that this open switched the log on.
        fake->Calls.clear();
        fake->LogFile = false;
        // The file holds only "document"; its extension alone decides where it goes.
        const std::string name = File(c.name);
        // Handed over by a name relative to the working folder: TARVEX gets it absolute.
        const QString here = QDir::currentPath();
        // Working from the temporary folder makes the bare name c.name resolve to name. The folder
        // is restored before the checks so later cases start from the same place.
        QDir::setCurrent(QString::fromStdString(dir()));
        form->OpenFile(c.name);
        QDir::setCurrent(here);
        // The document is opened first, and by its absolute path, even though only the relative
        // name was handed over.
        EXPECT_EQ(fake->Calls.front(), "OpenAs(" + name + ", -1)");
        EXPECT_EQ(fake->CallCount("CalculateSpectrum"), 1);
        EXPECT_TRUE(fake->LogFile);
        // After the calculation and the read, the last call marks the spectrum unchanged.
        EXPECT_EQ(fake->Calls.back(), "put_SpectrumChanged(false)");
        EXPECT_FALSE(fake->SpectrumChanged);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(form->windowTitle().toStdString(), "Grivola - " + name);
        EXPECT_EQ(form->ActiveFileName, name);
        EXPECT_GE(form->Data.Index(Si + " : " + DetE), 0);
        // The log has no stopping-power column, so this one can only come from the columns derived
        // after the read.
        EXPECT_GE(form->Data.Index(Si + " : Effective stopping power [keV/1E15 at./cm2]"), 0);
        EXPECT_EQ(Captions(*form), std::vector<std::string>{"Data1"});
    }
    // The streamed message is evaluated only when the check fails, and then Boxes() is not empty,
    // so front() has an element.
    EXPECT_TRUE(Boxes().empty()) << Boxes().front();
}

// Every refusal and failure: its message, no data, the document left open
// in TARVEX, its spectrum marked unchanged and the hourglass gone (it was
// there while TARVEX worked).
TEST_F(GrivolaTest, RefusedAndFailedDocumentsLeaveNoDataAndNoHourglass)
{
    // Messages join prefix, the file's name and suffix. A reason, where there is one, follows a CR
    // LF.
    const std::string crlf = "\r\n";
    const std::string usingFile = "Error using file ", reading = "Error reading file ",
                      calculating = "Error calculating data from file ";
    const struct {
        const char* what;
        std::function<void(TFakeTarvex&)> setup;
        std::string prefix, suffix; // of the message, around the file's name
        bool opened;                // the document stays open in TARVEX
    } cases[] = {
        {"roughness in layer 2 only",
         [](TFakeTarvex& t) {
             // Only the second of three layer entries is rough; a single rough layer is enough for
             // the refusal.
             t.LayerRoughness = {false, true, false};
         },
         usingFile, crlf + "GRIVOLA does not support target roughness", true},
        {"substrate roughness", [](TFakeTarvex& t) { t.SubstrateRoughness = true; }, usingFile,
         crlf + "GRIVOLA does not support target roughness", true},
        {"dual scattering", [](TFakeTarvex& t) { t.DualScattering = true; }, usingFile,
         crlf + "GRIVOLA does not support dual scattering", true},
        {"calculation fails",
         [](TFakeTarvex& t) {
             // The document opens, so it stays open in TARVEX, and only the calculation fails. The
             // prefix is that of calculating, with no suffix.
             t.Failures["CalculateSpectrum"] = {"Out of memory", false, {}};
         },
         calculating, "", true},
        {"open fails",
         [](TFakeTarvex& t) {
             // Here the open itself fails, so nothing stays open in TARVEX and the prefix is that
             // of reading.
             t.Failures["OpenAs"] = {"Unable to read file", false, {}};
         },
         reading, "", false},
        {"open refused with Tarvex's reason",
         [](TFakeTarvex& t) {
             // The reason repeats "Unable to read file" and a name before a CR LF. The expected
             // message keeps only the part after the CR LF, appended after the window's own prefix
             // and name.
             t.Failures["OpenAs"] = {"Unable to read file Unable to read file rough.xtvd.\r\nLayer 1 element Si "
                                     "concentration = nan",
                                     false,
                                     {}};
         },
         reading, crlf + "Layer 1 element Si concentration = nan", false},
        {"a call throws",
         [](TFakeTarvex& t) {
             // This is the only case that sets the middle field, and its text "Bus gone" appears
             // after the using-file prefix.
             t.Failures["get_NumberOfLayers"] = {"Bus gone", true, {}};
         },
         usingFile, crlf + "Bus gone", true},
    };
    // Each case calls Make, which replaces form, so every case starts with a fresh window over a
    // fresh fake.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool hourglass = false;
        Make([&](TFakeTarvex& t) {
            c.setup(t);
            // Looks at the cursor while TARVEX calculates (or would).
            t.Failures.emplace("get_HasSubstrateRoughness",
                               testsupport::TFakeFailure{"", false, [&](const TFakeTarvex&) {
                                                             hourglass = QGuiApplication::overrideCursor() != nullptr;
                                                             return false;
                                                         }});
        });
        // Cleared after Make, so exactly the box from this open is counted.
        HeadlessMessagePresenter().Shown.clear();
        const std::string name = File("rough.xtvd");
        form->OpenFile(name);
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0], c.prefix + name + c.suffix);
        EXPECT_EQ(HeadlessMessagePresenter().Shown[0].Kind, TMsgDlgType::mtError);
        EXPECT_EQ(form->Data.NumberOfColums(), 0);
        // FileName is empty exactly in the cases whose open failed.
        EXPECT_EQ(fake->FileName.empty(), !c.opened);
        EXPECT_EQ(fake->Calls.back(), "put_SpectrumChanged(false)");
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        // The cursor is checked only where the document opened. Where the open failed, the
        // roughness query that records it need not have run.
        if (c.opened) {
            EXPECT_TRUE(hourglass);
        }
        // The command goes on as after a read: caption and an empty window.
        EXPECT_EQ(Captions(*form), std::vector<std::string>{"Data1"});
    }
}

TEST_F(GrivolaTest, OtherExtensionsReachNeitherTarvexNorTheLogReader)
{
    Make();
    const size_t claimCalls = fake->Calls.size();
    // "run.xtvd.bak" shows that only the last extension counts; a known one earlier in the name is
    // not enough.
    for (const char* n : {"notes.txt", "noextension", "run.xtvd.bak"}) {
        SCOPED_TRACE(n);
        HeadlessMessagePresenter().Shown.clear();
        const std::string name = File(n, TwoReactionLog());
        form->OpenFile(name);
        ASSERT_EQ(Boxes().size(), 1u);
        // rfind with position 0 is a prefix test: the message must begin with the prefix, the name
        // and a CR LF, and may carry any reason after it.
        EXPECT_EQ(Boxes()[0].rfind("Error reading file " + name + "\r\n", 0), 0u) << Boxes()[0];
        EXPECT_EQ(form->Data.NumberOfColums(), 0);
        EXPECT_EQ(fake->Calls.size(), claimCalls);
    }
    const struct {
        const char* name;
        Grivola::TFileRoute route;
    } routes[] = {{"a.xtvd", Grivola::TFileRoute::Document}, {"a.Tvd", Grivola::TFileRoute::Document},
                  {"a.xml", Grivola::TFileRoute::Document},  {"a.idf", Grivola::TFileRoute::Document},
                  {"a.LOG", Grivola::TFileRoute::Log},       {"a.xlog", Grivola::TFileRoute::Log},
                  {"a.xmlx", Grivola::TFileRoute::None},     {"log", Grivola::TFileRoute::None}};
    // Extensions match in any case ("Tvd", "LOG"). "xmlx" is not "xml", and a bare "log" has no
    // extension at all.
    for (const auto& r : routes)
        EXPECT_EQ(Grivola::FileRoute(r.name), r.route) << r.name;
}

TEST_F(GrivolaTest, AnUnreadableLogIsShownAndNoWindowFollows)
{
    Make();
    // A chart window exists before the failed read, and the check below requires it to be gone
    // afterwards.
    form->NewDataWindow();
    const std::string missing = path("gone.log");
    form->OpenFile(missing);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].find(missing), std::string::npos);
    EXPECT_EQ(form->windowTitle(), "Grivola");
    EXPECT_TRUE(form->DataWindow.empty());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(GrivolaTest, SelectingBeforeAnyReadWarns)
{
    Make();
    // Data has not been read yet, so the command warns and opens neither a dialog nor a window.
    form->Selectdata1Click();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], "No data available. Use File:Open... to read some data.");
    EXPECT_EQ(HeadlessMessagePresenter().Shown[0].Kind, TMsgDlgType::mtWarning);
    EXPECT_TRUE(form->DataWindow.empty());
}

// A closed window keeps its slot and number: after Data2 closes the next window is Data4. Only
// once all windows are closed does numbering start again at 1.
TEST_F(GrivolaTest, WindowNumbersAreNotReusedUntilAllAreClosed)
{
    Make();
    form->show();
    for (int i = 0; i < 3; ++i)
        form->Action("&Window/&New window")->trigger();
    EXPECT_EQ(Captions(*form), (std::vector<std::string>{"Data1", "Data2", "Data3"}));
    // The user closes Data2 by its frame.
    form->MdiArea()->subWindowList()[1]->close();
    Settle();
    EXPECT_EQ(Captions(*form), (std::vector<std::string>{"Data1", "", "Data3"}));
    EXPECT_EQ(form->MdiArea()->subWindowList().size(), 2);
    form->Action("&Window/&New window")->trigger();
    EXPECT_EQ(Captions(*form), (std::vector<std::string>{"Data1", "", "Data3", "Data4"}));
    EXPECT_EQ(form->ActiveChart(), form->DataWindow[3]);
    form->Action("&Window/&Close all windows")->trigger();
    Settle();
    EXPECT_TRUE(form->DataWindow.empty());
    EXPECT_TRUE(form->MdiArea()->subWindowList().empty());
    form->Action("&Window/&New window")->trigger();
    EXPECT_EQ(Captions(*form), std::vector<std::string>{"Data1"});
}

// scale is captured by reference, so changing it later changes the log of the next calculation.
TEST_F(GrivolaTest, UpdateCalculatesAgainWithoutOpeningAndReplacesExactlyTheCurvesShown)
{
    double scale = 1;
    Make([&](TFakeTarvex& t) { t.LogBuilder = [&](double, double, double) { return TwoReactionLog(scale); }; });
    const std::string name = File("run.xtvd");
    form->OpenFile(name);

    // After "&New": calculated once more, not opened again, nothing plotted.
    form->Action("&File/&New")->trigger();
    // &New empties the data but leaves the document open in TARVEX, so an update only has to
    // calculate it again.
    EXPECT_EQ(form->Data.NumberOfColums(), 0);
    form->Action("&Plot/&Update data")->trigger();
    EXPECT_EQ(fake->CallCount("OpenAs"), 1);
    EXPECT_EQ(fake->CallCount("CalculateSpectrum"), 2);
    EXPECT_GT(form->Data.NumberOfColums(), 0);
    EXPECT_TRUE(form->DataWindow.empty());
    EXPECT_EQ(form->windowTitle().toStdString(), "Grivola - " + name);

    // Two curves shown; the update replaces their points and adds nothing.
    TXYChartForm* w = form->NewDataWindow();
    const std::string a = Au + " : " + SurfW, b = Si + " : " + SurfW;
    WhenSelecting([&](Grivola::TDataSelectForm& f) {
        f.AddSelected(a);
        f.AddSelected(b);
    });
    form->Selectdata1Click();
    ASSERT_EQ(Curves(*w), (std::vector<std::string>{a, b}));
    // The curves are the straggling widths Scale × (8 + 0.03x) and Scale × (7 + 0.04x). At x = 400
    // they are 20 and 23, so MaxY goes from 23 to 46 once scale is 2.
    const double before = w->MaxY();
    scale = 2;
    form->UpdateDataClick();
    EXPECT_EQ(fake->CallCount("CalculateSpectrum"), 3);
    EXPECT_EQ(Curves(*w), (std::vector<std::string>{a, b}));
    EXPECT_DOUBLE_EQ(w->MaxY(), 2 * before);
    EXPECT_EQ(fake->Calls.back(), "put_SpectrumChanged(false)");
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(GrivolaTest, UpdateOfALogReadsItAgain)
{
    Make();
    const std::string log = File("run.log", TwoReactionLog());
    form->OpenFile(log);
    TXYChartForm* w = form->DataWindow[0];
    w->ClearAllSeries(); // instead of the beam's energy drawn at the opening
    const std::string a = Au + " : " + SurfW;
    w->AddColumn(*form->Data.Column[size_t(form->Data.Index(a))]);
    testsupport::writeFile(log, TwoReactionLog(3));
    const size_t calls = fake->Calls.size();
    form->UpdateDataClick();
    EXPECT_EQ(fake->Calls.size(), calls);
    // The log was rewritten with Scale 3, so gold's surface straggling at x = 400 is 3 × 20 = 60.
    // The unchanged call count shows the re-read went past TARVEX.
    EXPECT_DOUBLE_EQ(w->MaxY(), 3 * (8 + 0.03 * 400));
}

TEST_F(GrivolaTest, TheFirstArgumentAndADropOpenWhateverTheyBeginWith)
{
    const std::string text = TwoReactionLog();
    // The name starts with a dash, like an option, and FirstArgument still takes it and ignores
    // "more". The working folder is set before the window shows, and Settle lets the queued open
    // run.
    File("-a.log", text);
    const QString here = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(dir()));
    Make();
    form->FirstArgument = Grivola::FirstArgument({"grivola", "-a.log", "more"});
    form->show();
    Settle();
    QDir::setCurrent(here);
    EXPECT_EQ(form->windowTitle(), "Grivola - -a.log");
    EXPECT_GT(form->Data.NumberOfColums(), 0);
    // With only the program's name there is no file to open.
    EXPECT_EQ(Grivola::FirstArgument({"grivola"}), "");

    const std::string dropped = File("dropped.log", text);
    QMimeData mime;
    // The second URL names a file that does not exist. The caption names the first, and no box
    // appears, so the missing file is not read.
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(dropped)), QUrl::fromLocalFile("/elsewhere.log")});
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Straight to the window (the application passes drops only while a drag runs).
    static_cast<QObject*>(form.get())->event(&drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(form->windowTitle().toStdString(), "Grivola - " + dropped);
    EXPECT_TRUE(Boxes().empty());
}

// Two ways the claim fails: the connector throws, or the instance it returns is already held by
// another user. Either way the window is still built, with no TARVEX and ClaimError shown once.
TEST_F(GrivolaTest, WithoutATarvexTheWindowOpensAndStillReadsLogs)
{
    const struct {
        const char* what;
        TTarvexConnector connect;
    } cases[] = {
        {"no server", []() -> std::unique_ptr<TTarvexClient> { throw ETarvexCallError("No such service"); }},
        {"every instance taken",
         [] {
             auto t = std::make_unique<TFakeTarvex>(tcApp | tcCalc | tcTarget);
             t->OLEUser = "User";
             return t;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HeadlessMessagePresenter().Shown.clear();
        form = std::make_unique<TLogViewForm>(c.connect);
        EXPECT_EQ(form->TARVEX, nullptr);
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0], form->ClaimError);
        EXPECT_FALSE(form->ClaimError.empty());

        const std::string log = File("run.log", TwoReactionLog());
        form->OpenFile(log);
        EXPECT_GT(form->Data.NumberOfColums(), 0);
        // Reading a log adds no box, even without TARVEX.
        EXPECT_EQ(Boxes().size(), 1u);

        const std::string doc = File("run.xtvd");
        form->OpenFile(doc);
        ASSERT_EQ(Boxes().size(), 2u);
        // Without TARVEX a document is refused with the reading prefix, followed by a reason.
        EXPECT_EQ(Boxes()[1].rfind("Error reading file " + doc + "\r\n", 0), 0u) << Boxes()[1];
        EXPECT_EQ(form->Data.NumberOfColums(), 0);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        form->UpdateDataClick(); // the same answer, nothing else
        // The update gives the same kind of answer again, and that is all it does: one more box.
        EXPECT_EQ(Boxes().size(), 3u);
    }
}

TEST_F(GrivolaTest, MenuPicturesFollowTheResolution)
{
    const struct {
        int dpi, size;
    } cases[] = {{96, 16}, {144, 24}, {192, 32}, {288, 48}, {384, 48}, {576, 48}};
    for (const auto& c : cases)
        EXPECT_EQ(TLogViewForm::MenuImageSize(c.dpi), c.size) << c.dpi;
    Make();
    form->SetMenuImages(192);
    EXPECT_EQ(form->CurrentMenuImageSize(), 32);
    EXPECT_FALSE(form->Action("&File/&Open...")->icon().isNull());
}

} // namespace

namespace {

using namespace grivolatest;

// The fake dialogs record each request in Asked and return the answer queued before it.
TEST_F(GrivolaTest, FileDialogsOpenAndWriteAndChartCommandsNeedAChartWindow)
{
    Make();
    Filedialogs::TFakeFileDialogs dialogs;
    // Without a chart window these do nothing, not even ask for a name.
    for (const char* a : {"&File/&Write data...", "&Edit/&Copy data", "&Edit/Copy &page", "&Plot/Rescale x-axis",
                          "&Plot/Rescale y-axis", "&Plot/x-axis...", "&Plot/y-axis...", "&Plot/Show marks"}) {
        ASSERT_NE(form->Action(a), nullptr) << a;
        form->Action(a)->trigger();
    }
    EXPECT_TRUE(dialogs.Asked.empty());
    EXPECT_TRUE(Boxes().empty());

    const std::string log = File("run.log", TwoReactionLog());
    dialogs.Answer(QString::fromStdString(log));
    form->Action("&File/&Open...")->trigger();
    ASSERT_EQ(dialogs.Asked.size(), 1u);
    EXPECT_EQ(dialogs.Asked[0].Filter.toStdString(), Grivola::OpenFilter);
    EXPECT_EQ(form->windowTitle().toStdString(), "Grivola - " + log);

    TXYChartForm* w = form->ActiveChart();
    w->AddColumn(*form->Data.Column[size_t(form->Data.Index(Au + " : " + DetE))]);
    form->Action("&Plot/Show marks")->trigger();
    EXPECT_TRUE(w->MarksVisible());
    dialogs.Answer(QString::fromStdString(path("curves.dat")));
    form->Action("&File/&Write data...")->trigger();
    ASSERT_EQ(dialogs.Asked.size(), 2u);
    EXPECT_EQ(dialogs.Asked[1].Kind, Filedialogs::TDialogKind::Save);
    EXPECT_EQ(dialogs.Asked[1].Filter.toStdString(), Grivola::WriteDataFilter);
    // What is written is exactly the chart's own DataText.
    EXPECT_EQ(testsupport::readFile(path("curves.dat")), w->DataText());
}

} // namespace

namespace {

// InitFoundationGlobals makes Path usable here, and DoneFoundationGlobals ends that use. With only
// TARVEX's guide present it is chosen; once Grivola's own exists, that one wins.
TEST_F(GrivolaTest, TheGuideIsGrivolasOwnElseTarvexsWithItsGrivolaChapter)
{
    InitFoundationGlobals();
    Path->ManualPath = dir() + "/";
    const std::string own = path("GRIVOLA-Users-Guide.pdf"), tarvex = path("TARVEX-Users-Guide.pdf");
    File("TARVEX-Users-Guide.pdf", "%PDF");
    EXPECT_EQ(Grivola::UsersGuide(), tarvex);
    File("GRIVOLA-Users-Guide.pdf", "%PDF");
    EXPECT_EQ(Grivola::UsersGuide(), own);
    DoneFoundationGlobals();
}

} // namespace

namespace {

using namespace grivolatest;

// At least six menus are checked, the chart window's pop-ups included, and no letter may repeat
// within any of them.
TEST_F(GrivolaTest, NoAcceleratorLetterTwiceInOneMenu)
{
    // The main window with a chart window open (its pop-up menus count too).
    Make();
    form->OpenFile(File("run.log", TwoReactionLog()));
    EXPECT_GE(menuletters::MenuCount(*form), 6);
    EXPECT_EQ(menuletters::Clashes(*form, "Grivola"), std::vector<std::string>{});
}

} // namespace
