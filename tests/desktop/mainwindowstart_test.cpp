// The program's start: the start-up window's minimum time, the dialogs made
// once with their help keys, the help menu, the window controls that
// automation uses and the hidden TargetOut entry.
#include "desktopfixture.h"

#include <algorithm>

#include "desktop/dialogs/targetform.h"
#include "desktop/mainwindow/forms.h"
#include "desktop/mainwindow/mainform.h"
#include "desktop/mainwindow/startupform.h"
#include "engine/modelobjects.h"
#include "foundation/globals.h"
#include "foundation/tpath.h"
#include "foundation/uregistry.h"
#include "foundation/version.h"
#include "physics/target.h"
#include "platform/presenters.h"
#include "platform/settingsstore.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QCloseEvent>

#include <gtest/gtest.h>

#include <tuple>

// A close from the window frame reaches the window as a spontaneous event;
// the test marks its event so (the name is the one QEvent befriends for tests).
class QSpontaneKeyEvent {
public:
    // QEvent::setSpontaneous is private to QEvent, so this call compiles only inside a class that
    // QEvent declares as a friend.
    static void setSpontaneous(QEvent* event) { event->setSpontaneous(); }
};

namespace {
// True when the window accepted a close from its frame.
bool CloseFromFrame(QWidget* window)
{
    QCloseEvent event;
    QSpontaneKeyEvent::setSpontaneous(&event);
    QCoreApplication::instance()->notify(window, &event); // sendEvent would clear the mark
    // A QCloseEvent starts out accepted, so a false result means the window's close handler
    // ignored it.
    return event.isAccepted();
}
} // namespace

TEST(StartUpForm, StaysAtLeastThreeSecondsAndNamesTheProgram)
{
    // The shared application object must exist before any widget is made.
    desktoptest::App();
    int64_t now = 100000;
    // The form reads time only through this lambda, so the test moves time by assigning now
    // instead of waiting.
    TStartUpForm splash([&now] { return now; });
    splash.ShowSplash();
    EXPECT_TRUE(splash.isVisible());
    EXPECT_EQ(splash.TARVEXLabel->text(), "TARVEX");
    EXPECT_EQ(splash.VersionLabel->text().toStdString(), "Version " + Progver::ProgramVersion());
    // Each pair is time shown and time still owed, so the owed time is 3000 minus the time shown,
    // never below zero: 1200 leaves 1800, 2999 leaves 1, and 3000 or 3500 leave 0.
    const std::pair<int64_t, int64_t> cases[] = {{1200, 1800}, {2999, 1}, {3000, 0}, {3500, 0}};
    for (const auto& [shown, rest] : cases) {
        // The offsets count from StartTime, so the cases hold whatever the clock read when the
        // splash appeared.
        now = splash.StartTime + shown;
        EXPECT_EQ(splash.RemainingTime(), rest) << shown;
    }

    // The rest of the time passes with events running.
    now = splash.StartTime + 2970;
    bool eventsRan = false;
    // A zero-delay single shot runs only when the event loop is pumped, so eventsRan shows that
    // HideSplash processed events while it waited out the last 30.
    QTimer::singleShot(0, [&eventsRan] { eventsRan = true; });
    splash.HideSplash();
    EXPECT_TRUE(eventsRan);
    EXPECT_FALSE(splash.isVisible());
    // The clock never advances, so the recorded shown time is the 2970 set before hiding.
    EXPECT_EQ(splash.ShowTime, 2970);
}

// Replaces the guide and web openers with recorders, so help actions are captured and checked
// instead of starting outside programs.
class MainWindowStartTest : public DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        // Each call is stored as file, page and destination; returning true reports success, and
        // the error-text argument is left alone.
        SetPdfOpener([this](const std::string& file, int page, const std::string& dest, std::string&) {
            pdfs.emplace_back(file, page, dest);
            return true;
        });
        SetUrlOpener([this](const std::string& url) {
            urls.push_back(url);
            return true;
        });
    }
    void TearDown() override
    {
        // The openers go back to nullptr before the base teardown, so no later test calls lambdas
        // that hold this destroyed fixture.
        SetPdfOpener(nullptr);
        SetUrlOpener(nullptr);
        DesktopTest::TearDown();
    }
    std::vector<std::tuple<std::string, int, std::string>> pdfs;
    std::vector<std::string> urls;
};

TEST_F(MainWindowStartTest, EveryDialogIsMadeOnceUnderItsNameAndItsHelpFindsItsPage)
{
    // The manual folder points into the test directory, so help lookups read the destination list
    // written below.
    Path->ManualPath = dir() + "/manual/";
    std::string list;
    const std::vector<std::string> names = FormNames();
    for (const std::string& name : names)
        list += "record\n" + name + "\nplace_of_" + name + "\n";
    testsupport::writeFile(Path->ManualPath + "destination.txt", list);

    const std::vector<std::string> order = {"ConversionForm",
                                            "FitForm",
                                            "FitResultForm",
                                            "AboutBox",
                                            "IntegrateForm",
                                            "IsotopeForm",
                                            "KinematikForm",
                                            "ParticlesSrForm",
                                            "ReactForm",
                                            "DataReaderForm",
                                            "SetupExperimentForm",
                                            "SetupCalculationForm",
                                            "CalculationStoppingForm",
                                            "TargetSummaryForm",
                                            "PorosityForm",
                                            "SmoothForm",
                                            "Chi2Form",
                                            "TargetForm",
                                            "FoilForm",
                                            "WindowForm",
                                            "GeometryForm",
                                            "ResolutionForm",
                                            "StopCorrectionForm",
                                            "CalibrationForm",
                                            "PrintWhatForm",
                                            "PreferencesForm",
                                            "RoughnessForm",
                                            "CrossSecForm",
                                            "BetaForm",
                                            "DeadTimeForm",
                                            "WriteDataForm",
                                            "PileupSubtractForm",
                                            "DetectorForm",
                                            "NearestElementForm",
                                            "ESpreadForm"};
    // The calculators have no help button either.
    const std::vector<std::string> withoutHelp = {
        "FitResultForm",           "IsotopeForm",  "TargetSummaryForm", "AboutBox",      "PrintWhatForm",
        "WriteDataForm",           "SmoothForm",   "ConversionForm",    "KinematikForm", "ParticlesSrForm",
        "CalculationStoppingForm", "CrossSecForm", "BetaForm"};
    // The names must match the expected creation order exactly, not merely as a set.
    EXPECT_EQ(names, order);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // Only direct children of the main form are searched; a count of one shows the dialog
        // exists once under its object name.
        const auto found = form->findChildren<QWidget*>(QString::fromStdString(name), Qt::FindDirectChildrenOnly);
        ASSERT_EQ(found.size(), 1);
        QPushButton* help = nullptr;
        for (QPushButton* b : found[0]->findChildren<QPushButton*>())
            if (b->text().remove('&') == "Help")
                help = b;
        if (std::find(withoutHelp.begin(), withoutHelp.end(), name) != withoutHelp.end()) {
            EXPECT_EQ(help, nullptr); // windows without help
            continue;
        }
        ASSERT_NE(help, nullptr);
        pdfs.clear();
        help->click();
        // One click must open the guide exactly once.
        ASSERT_EQ(pdfs.size(), 1u);
        EXPECT_EQ(std::get<0>(pdfs[0]), Path->ManualPath + "TARVEX-Users-Guide.pdf");
        // The destination must be the one listed for this form's own name, which shows the help
        // lookup goes by the dialog's name.
        EXPECT_EQ(std::get<2>(pdfs[0]), "place_of_" + name);
    }
    // Making them again adds none.
    const auto before = form->findChildren<QWidget*>().size();
    // A second creation pass must reuse the existing dialogs, so the number of descendant widgets
    // stays the same.
    CreateForms(form.get());
    EXPECT_EQ(form->findChildren<QWidget*>().size(), before);
}

TEST_F(MainWindowStartTest, HelpMenuOpensTheGuideAndTheWebPages)
{
    form->Action("&Help/&User's guide")->trigger();
    ASSERT_EQ(pdfs.size(), 1u);
    // The whole guide opens with page -1 and an empty destination.
    EXPECT_EQ(pdfs[0], std::make_tuple(Path->ManualPath + "TARVEX-Users-Guide.pdf", -1, std::string()));

    form->Action("&Help/&Home page")->trigger();
    form->Action("&Help/&IBANDL cross-sections")->trigger();
    // The addresses appear in trigger order, one per action.
    EXPECT_EQ(urls, (std::vector<std::string>{"https://www.orlavik.org/tarvex",
                                              "https://www-nds.iaea.org/exfor/ibandl.htm"}));
    // The addresses are settings.
    Uregistry::VersionStore().WriteString("HomePageURL", "https://example.org/ibalab");
    // The address is read when the action fires, so a setting changed after start-up takes effect
    // at once.
    form->Action("&Help/&Home page")->trigger();
    EXPECT_EQ(urls.back(), "https://example.org/ibalab");
}

TEST_F(MainWindowStartTest, CloseButtonFollowsAutomationAndTheWindowStaysShown)
{
    form->show();
    form->move(40, 30);
    // Pumping events lets the show and the move take effect before the position is read.
    QCoreApplication::processEvents();
    const QPoint place = form->pos();
    // Qt hides a widget when its window flags change, so the checks below ensure the window stays
    // visible and keeps its position.
    form->SetCloseButtonEnabled(false);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->pos(), place);
    // A close from the frame is refused; "&Exit" still closes.
    EXPECT_FALSE(CloseFromFrame(form.get()));
    form->SetCloseButtonEnabled(true);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->pos(), place);
    EXPECT_TRUE(CloseFromFrame(form.get()));
    // The accepted close hid the window, so it is shown again before testing Exit.
    form->show();
    form->SetCloseButtonEnabled(false);
    // Exit closes the window even with the frame's close button disabled.
    form->Action("&File/&Exit")->trigger();
    EXPECT_FALSE(form->isVisible());

    // A hidden window stays hidden.
    form->SetCloseButtonEnabled(true);
    // Turning the button back on must not show a window that was hidden.
    EXPECT_FALSE(form->isVisible());
    form->BringToRear(); // no effect on a hidden window, no failure
}

TEST_F(MainWindowStartTest, TargetOutEntryEditsTheOutgoingTarget)
{
    QAction* entry = form->Action("&Target/TargetOut...");
    ASSERT_NE(entry, nullptr);
    // The entry exists from start-up but stays hidden until a separate outgoing target is made
    // visible.
    EXPECT_FALSE(entry->isVisible());
    CreateTargetOut();
    // The outgoing target must be a separate object, or the check on the edited target below would
    // pass for Target too.
    ASSERT_NE(TargetOut, Target);
    form->SetTargetOutVisible(true);
    EXPECT_TRUE(entry->isVisible());
    // Setting the saved flag first shows that merely opening the editor does not mark data as
    // unsaved.
    DataSaved = true;
    entry->trigger();
    EXPECT_TRUE(TargetForm->isVisible());
    EXPECT_EQ(TargetForm->EditedTarget(), TargetOut);
    EXPECT_TRUE(DataSaved);
    // The editor opened by the entry is closed here so it does not outlive the test.
    TargetForm->CloseForms(0);
}
