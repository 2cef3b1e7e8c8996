/*
 * Provides the helpers and the fixture shared by the desktop tests. BeforeStart makes sure the one
 * application object exists and empties the headless presenter's records. SetUp starts the model
 * fixture, turns off preference backups and drops the start-up messages. It then installs a hook
 * that answers every reaction dialog and builds the main window last. TearDown undoes these steps
 * in reverse order, and TakeMessages and TakeNotices empty the buffers that collect message boxes
 * and change notices in between.
 */
#include "desktopfixture.h"
#include "support/referencecases.h"

#include "datafiles/globals.h"
#include "foundation/windowkit/application.h"
#include "desktop/chart/rbschart.h"
#include "desktop/dialogs/reactform.h"
#include "desktop/mainwindow/mainform.h"
#include "engine/globals.h"
#include "engine/modelobjects.h"
#include "engine/simulate.h"
#include "foundation/windowkit/changenotices.h"
#include "foundation/globals.h"
#include "physics/crsecdata.h"
#include "physics/element.h"
#include "physics/globals.h"
#include "physics/layer.h"
#include "physics/target.h"
#include "platform/presenters.h"
#include "windowkit/testapp.h"

#include <QCoreApplication>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QFile>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace desktoptest {
// The function-local statics create the application only on the first call; argc and argv are
// static because Qt keeps referring to them for as long as the application lives, and the object
// is never deleted.
QApplication& App()
{
    static int argc = 1;
    static char name[] = "desktop_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new TTarvexApplication(argc, argv); // lives to the end of the run
    return *app;
}

void WhenModal(std::function<void(QWidget*)> act) { testapp::WhenModal(std::move(act)); }

// An empty list gives false; an empty `part` matches any text, since find("") returns 0.
bool Contains(const std::vector<std::string>& texts, const std::string& part)
{
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

// An empty list gives an empty string; {"a", "b"} gives "a | b | ".
std::string Joined(const std::vector<std::string>& texts)
{
    std::string all;
    for (const std::string& t : texts)
        all += t + " | ";
    return all;
}

// Reads every Y value through the chart's own accessors, from index 0 to PointCount - 1.
std::vector<double> PointsOf(const QCPGraph* g)
{
    std::vector<double> v;
    for (int i = 0; i < TRBSChart::PointCount(g); ++i)
        v.push_back(TRBSChart::PointY(g, i));
    return v;
}

// A series without points sums to 0.
double SumOf(const QCPGraph* g)
{
    double s = 0;
    for (int i = 0; i < TRBSChart::PointCount(g); ++i)
        s += TRBSChart::PointY(g, i);
    return s;
}
// Does nothing unless TARVEX_SHOTS is set; a failed save is ignored.
void Shot(QWidget* w, const char* name)
{
    if (const char* dir = std::getenv("TARVEX_SHOTS"))
        w->grab().save(QDir(dir).filePath(name));
}

void ShotScreen(const char* name)
{
    const char* dir = std::getenv("TARVEX_SHOTS");
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!dir || !screen)
        return;
    // Pending paint events are handled first so the grab shows the windows as they are now;
    // grabWindow(0) takes the whole screen.
    QCoreApplication::processEvents();
    screen->grabWindow(0).save(QDir(dir).filePath(name));
}
} // namespace desktoptest

DesktopTest::DesktopTest() : ModelFixture(Options()) {}

DesktopTest::DesktopTest(testsupport::DataFolder atom) : ModelFixture(Options(atom)) {}

// The data of the source tree except an empty cross-section catalogue in a
// folder of the test (no data sets are offered and nothing is written into
// the source tree); message boxes go to the headless presenter.
testsupport::ModelOptions DesktopTest::Options(testsupport::DataFolder atom)
{
    using testsupport::DataFolder;
    std::vector<testsupport::ObjectStep> objects = testsupport::EngineObjects(true);
    // Preference globals are appended after the engine objects, so they come last in the start-up
    // list.
    objects.push_back({InitPreferenceGlobals, DonePreferenceGlobals});
    return {.atom = atom,
            .stop = DataFolder::Links,
            .crSec = DataFolder::Empty,
            .xml = DataFolder::Shipped,
            .privateFolders = true,
            .messages = true,
            .objects = std::move(objects)};
}

void DesktopTest::BeforeStart()
{
    desktoptest::App();
    // Resets the presenter and empties both the recorded boxes and any queued answers, so nothing
    // carries over from a previous test.
    SetMessagePresenter(nullptr);
    HeadlessMessagePresenter().Shown.clear();
    HeadlessMessagePresenter().Answers.clear();
}

void DesktopTest::SetUp()
{
    ModelFixture::SetUp();
    // Preferences written during the test create no backup files.
    SavePreferences->CreateBackup = false;
    TakeMessages(); // the default files written on this first start

    // Nobody sits at the reaction dialog: a list without any choice gets the
    // Rutherford cross sections (the "Rutherford" button for every element),
    // then OK.
    SetReactDialogHook([](TReactForm& f) {
        bool any = false;
        // Choose is indexed from 1 to NumberOfCrSecs inclusive; the loop stops testing once one
        // choice is found.
        for (int i = 1; i <= ListOfCrSecs->NumberOfCrSecs; ++i)
            any = any || ListOfCrSecs->Choose[size_t(i)];
        if (!any)
            ListOfCrSecs->SelectRutherfordAll();
        // If OK is refused, the dialog is cancelled and the hook reports Rejected.
        if (f.OkClick())
            return int(QDialog::Accepted);
        f.CancelClick();
        return int(QDialog::Rejected);
    });
    // The main window is built only after the hook is in place, so any reaction dialog it opens is
    // already answered.
    form = std::make_unique<TMainForm>();
}

void DesktopTest::TearDown()
{
    // The window is destroyed first, then the hook is removed, then the program objects are torn
    // down, which is the reverse of SetUp.
    form.reset();
    SetReactDialogHook(nullptr);
    ModelFixture::TearDown();
}

void DesktopTest::AddLayer(TTarget& T, const std::vector<std::pair<int, double>>& Elements, double D)
{
    refcases::addLayer(T, Elements, D);
}

std::vector<std::string> DesktopTest::TakeMessages()
{
    std::vector<std::string> texts;
    // A box without a title gives a text that starts with a space, as the tests expect.
    for (const TMessageRequest& r : HeadlessMessagePresenter().Shown)
        texts.push_back(r.Title + " " + r.Text);
    HeadlessMessagePresenter().Shown.clear();
    return texts;
}

void DesktopTest::RecordNotices(int message)
{
    // ASSERT_NE only returns from this function, so a missing receiver fails the test but the
    // caller goes on.
    auto* receiver = form->findChild<TChangeNoticeReceiver*>();
    ASSERT_NE(receiver, nullptr);
    // The lambda has no context object, so it stays connected for as long as the receiver exists;
    // it keeps only codes of the chosen message.
    QObject::connect(receiver, &TChangeNoticeReceiver::Notice, [this, message](int m, int code) {
        if (m == message)
            notices_.push_back(code);
    });
}

std::vector<int> DesktopTest::TakeNotices()
{
    // Queued notices are delivered before the swap, which both returns the codes and empties the
    // buffer.
    QCoreApplication::sendPostedEvents();
    std::vector<int> codes;
    codes.swap(notices_);
    return codes;
}
