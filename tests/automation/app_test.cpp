// The application object in-process, over a started program with its main
// window (offscreen, no bus): the documented edge cases as one table, the
// calculations' answers (abort, depth limit, summing), the reaction dialog
// without a choice, and the members refused while a calculation runs.
#include "../desktop/desktopfixture.h"

#include "automation/app.h"
#include "automation/crosssec.h"
#include "automation/fit.h"
#include "automation/forms.h"
#include "automation/setup.h"
#include "automation/target.h"
#include "desktop/chart/rbschart.h"
#include "desktop/dialogs/fitform.h"
#include "desktop/dialogs/reactform.h"
#include "desktop/mainwindow/mainform.h"
#include "engine/modelobjects.h"
#include "engine/simulate.h"
#include "engine/status.h"
#include "foundation/globals.h"
#include "foundation/messagedlgx.h"
#include "foundation/preferences.h"
#include "foundation/tpath.h"
#include "foundation/windowkit/filedialogs.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"
#include "platform/dbus/automation.h"
#include "platform/automationcall.h"
#include "platform/presenters.h"
#include "support/pipeguard.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QScreen>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using desktoptest::SumOf;

// A saved document without the time it was written, which every save writes
// anew: two saves of one model compare equal so, in whatever second each ran.
std::string WithoutSaveTime(const std::string& document)
{
    return QString::fromStdString(document).remove(QRegularExpression("<createtime>[^<]*</createtime>")).toStdString();
}

// 10e15 Au/cm², 2 MeV 4He at 165°, alpha 0, NdO 1e12, screening off, Au
// Rutherford chosen.
const char* const ThinFilm = TARVEX_TEST_DATA_DIR "/automation/thinfilm.xtvd";

} // namespace

class AppTest : public DesktopTest {
public:
    void SetUp() override
    {
        DesktopTest::SetUp();
        app = std::make_unique<uOleAuto::TApp>();
        TakeMessages();
    }
    void TearDown() override
    {
        Status->EventPump = nullptr;
        app.reset();
        DesktopTest::TearDown();
    }

    // A copy of the thin-film document in the test's folder.
    std::string Document(const std::string& name = "thinfilm.xtvd")
    {
        const std::string file = path(name);
        QFile::remove(QString::fromStdString(file));
        EXPECT_TRUE(QFile::copy(ThinFilm, QString::fromStdString(file)));
        return file;
    }
    QString Doc(const std::string& name = "thinfilm.xtvd") { return QString::fromStdString(Document(name)); }
    QString File(const std::string& name) const { return QString::fromStdString(path(name)); }
    double Simulated() const { return SumOf(form->RBSChart()->SimSeries); }
    TMainForm& Form() { return *form; }

    std::unique_ptr<uOleAuto::TApp> app;
};

// ---- the edge cases, one row each ------------------------------------------

struct TEdgeCase {
    const char* Name;
    std::function<void(AppTest&, uOleAuto::TApp&)> Check;
};

class AppEdgeCase : public AppTest, public ::testing::WithParamInterface<TEdgeCase> {};

TEST_P(AppEdgeCase, Holds) { GetParam().Check(*this, *app); }

const TEdgeCase EdgeCases[] = {
    {"OpenTakesTheKindFromTheExtension",
     [](AppTest& t, uOleAuto::TApp& a) {
         const QString doc = t.Doc();
         EXPECT_TRUE(a.Open(doc, 1)); // 1 would be the IBA data format
         EXPECT_EQ(a.get_FileName(), doc);
         EXPECT_TRUE(ReactionsChoosen);
         EXPECT_EQ(Target->NumLayers(), 1);
         EXPECT_TRUE(a.OpenAs(doc, 7)); // acts as -1
         EXPECT_EQ(a.get_FileName(), doc);
     }},
    {"OpenWithoutANameChangesNothing",
     [](AppTest& t, uOleAuto::TApp& a) {
         const QString doc = t.Doc();
         ASSERT_TRUE(a.Open(doc, -1));
         EXPECT_FALSE(a.Open(QString(), -1));
         EXPECT_FALSE(a.OpenAs(QString(), 2));
         EXPECT_EQ(a.get_FileName(), doc);
         EXPECT_EQ(Target->NumLayers(), 1);
     }},
    // A document of another program may give no beam energy: the calculation
    // is refused with its reason and the spectra stay as they were.
    {"ACalculationWithoutABeamEnergyIsRefusedWithItsReason",
     [](AppTest& t, uOleAuto::TApp& a) {
         ASSERT_TRUE(a.Open(t.Doc(), -1));
         ASSERT_TRUE(a.CalculateSpectrum());
         const double before = t.Simulated();
         ::Setup->E0 = 0;
         (void)a.get_LastMessage();
         EXPECT_FALSE(a.CalculateSpectrum());
         EXPECT_EQ(a.get_LastMessage().toStdString(),
                   " Unable to calculate a spectrum: No beam energy is set: enter the incident energy in the setup");
         EXPECT_EQ(t.Simulated(), before);
     }},
    // As File -> Open: a missing file changes nothing, a file its reader
    // refuses leaves a new, empty document; either says why.
    {"AMissingFileChangesNothing",
     [](AppTest& t, uOleAuto::TApp& a) {
         const QString doc = t.Doc();
         ASSERT_TRUE(a.Open(doc, -1));
         const std::string missing = t.File("missing.xtvd").toStdString();
         EXPECT_FALSE(a.Open(QString::fromStdString(missing), -1));
         EXPECT_EQ(a.get_LastMessage().toStdString(), "Unable to read file Unable to read file " + missing +
                                                          ".\r\nFile " + missing + " could not be found.");
         EXPECT_EQ(a.get_FileName(), doc);
         EXPECT_TRUE(ReactionsChoosen);
         EXPECT_EQ(Target->NumLayers(), 1);
     }},
    {"ARefusedFileLeavesAResetModelWithoutNameAndItsReadersReason",
     [](AppTest& t, uOleAuto::TApp& a) {
         ASSERT_TRUE(a.Open(t.Doc(), -1));
         // An old text document whose only element has no usable concentration:
         // the old reader's reason, not the XML reader's "not a valid IBA data format".
         const QString damaged = t.File("damaged.tvd");
         testsupport::writeFile(damaged.toStdString(),
                                "Setup\n0 0.2 2.8\n2000 1e12\n2 100\n15 0\nCalculation\n10 200 10\n1 0\n"
                                "Projectile\n2 4\nTarget\n1\n1 100\nSi 14 28.0855 nan 1\n14 27.9769 1\nFoil\n0\n"
                                "Experimental\n0\nSimulated\n0\n");
         EXPECT_FALSE(a.Open(damaged, -1));
         const std::string message = a.get_LastMessage().toStdString();
         EXPECT_NE(message.find("Target layer 1 element 1 concentration = nan"), std::string::npos) << message;
         EXPECT_EQ(a.get_FileName(), QString());
         EXPECT_FALSE(ReactionsChoosen);
     }},
    {"NoRegularFileIsOpenedOrImportedAndTheDocumentStays",
     [](AppTest& t, uOleAuto::TApp& a) {
         const QString doc = t.Doc();
         ASSERT_TRUE(a.Open(doc, -1));
         const std::string pipe = t.File("pipe.xtvd").toStdString();
         ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
         const std::string folder = t.File("folder.xtvd").toStdString();
         ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
         for (const std::string& name : {pipe, std::string("/dev/zero"), folder}) {
             SCOPED_TRACE(name);
             const QString file = QString::fromStdString(name);
             testsupport::TPipeAlarm guard(pipe);
             EXPECT_FALSE(a.Open(file, -1));
             EXPECT_EQ(a.get_LastMessage().toStdString(), "Unable to read file Unable to read file " + name +
                                                              ".\r\nFile " + name + " is not a regular file.");
             EXPECT_FALSE(a.ReadSpectrumData(file, 9));
             EXPECT_FALSE(a.ReadSpectrumData(file, 10));
             EXPECT_EQ(a.get_LastMessage().toStdString(), "Unable to read file Unable to read file " + name +
                                                              ".\r\nFile " + name + " is not a regular file.");
             EXPECT_FALSE(guard.Fired()) << "waited on the pipe";
             EXPECT_EQ(a.get_FileName(), doc);
             EXPECT_TRUE(ReactionsChoosen);
             EXPECT_EQ(Target->NumLayers(), 1);
         }
     }},
    {"OpenStreamRefusesFileTypeMinusOneAndTextThatIsNotUtf8",
     [](AppTest& t, uOleAuto::TApp& a) {
         const QString doc = t.Doc();
         ASSERT_TRUE(a.Open(doc, -1));
         QFile f(doc);
         ASSERT_TRUE(f.open(QIODevice::ReadOnly));
         const QByteArray bytes = f.readAll();
         (void)a.get_LastMessage();
         EXPECT_FALSE(a.OpenStream(bytes, -1));
         EXPECT_EQ(a.get_LastMessage(),
                   QString(" The file type of a stream must be 0, 1 or 2, not -1: no document was opened"));
         QByteArray broken = bytes;
         broken.insert(broken.indexOf("<idf"), "\xC3\x28 \xFF"); // not UTF-8
         EXPECT_FALSE(a.OpenStream(broken, 2));
         EXPECT_EQ(a.get_LastMessage(), QString(" The stream is not UTF-8 text: no document was opened"));
         EXPECT_EQ(a.get_FileName(), doc);
         EXPECT_EQ(Target->NumLayers(), 1);
         EXPECT_TRUE(ReactionsChoosen);
     }},
    {"OpenStreamLeavesNoNameAndKeepsTheLogFolder",
     [](AppTest&, uOleAuto::TApp& a) {
         QFile f(QString::fromLatin1(ThinFilm));
         ASSERT_TRUE(f.open(QIODevice::ReadOnly));
         Path->LogFilePath = "/somewhere/";
         EXPECT_TRUE(a.OpenStream("\xEF\xBB\xBF" + f.readAll(), 2));
         EXPECT_EQ(a.get_FileName(), QString());
         EXPECT_EQ(Path->LogFilePath, "/somewhere/");
         EXPECT_EQ(Target->NumLayers(), 1);
         EXPECT_TRUE(ReactionsChoosen);
     }},
    {"SaveAsWithATvdNameWritesNativeXml",
     [](AppTest& t, uOleAuto::TApp& a) {
         ASSERT_TRUE(a.Open(t.Doc(), -1));
         const QString copy = t.File("copy.tvd");
         EXPECT_TRUE(a.SaveAs(copy, 0));
         EXPECT_EQ(a.get_FileName(), copy);
         const std::string text = testsupport::readFile(copy.toStdString());
         EXPECT_EQ(text.rfind("<?xml", 0), 0u);
         EXPECT_NE(text.find("xtvd"), std::string::npos);
         (void)a.get_LastMessage();
         EXPECT_FALSE(a.SaveAs(QString(), -1));
         EXPECT_EQ(a.get_LastMessage(), QString(" No file name given: the document was not saved"));
     }},
    {"SaveAsNeverDropsWhatAnotherProgramsFileHolds",
     [](AppTest& t, uOleAuto::TApp& a) {
         const QString foreign = t.File("run.xml");
         const std::string before =
             testsupport::readFile(testsupport::testDataFile("datafiles/foreign_two_spectra_notes.xml"));
         testsupport::writeFile(foreign.toStdString(), before);
         ASSERT_TRUE(a.Open(foreign, -1));
         (void)a.get_LastMessage();
         EXPECT_FALSE(a.SaveAs(foreign, 0));
         EXPECT_EQ(a.get_LastMessage().toStdString(),
                   " The document was not saved: the file " + foreign.toStdString() +
                       " holds what Tarvex does not keep (1 further spectrum, 1 simulation of another program and "
                       "2 notes), which saving over it would drop; save it under another name");
         EXPECT_EQ(testsupport::readFile(foreign.toStdString()), before);
         const QString other = t.File("run-tarvex.xml");
         EXPECT_TRUE(a.SaveAs(other, 0));
         EXPECT_TRUE(a.SaveAs(other, 0)); // a file of its own is saved over
         EXPECT_EQ(testsupport::readFile(foreign.toStdString()), before);
     }},
    {"FailingFileMembersSayWhyInLastMessage",
     [](AppTest& t, uOleAuto::TApp& a) {
         ASSERT_TRUE(a.Open(t.Doc(), -1));
         (void)a.get_LastMessage();
         EXPECT_FALSE(a.WriteSpectrumData(QString()));
         EXPECT_EQ(a.get_LastMessage(), QString(" No file name given: no spectrum data were written"));
         // a folder that does not exist cannot take the file
         const QString nowhere = t.File("no/such/folder/data.txt");
         EXPECT_FALSE(a.WriteSpectrumData(nowhere));
         EXPECT_TRUE(a.get_LastMessage().contains(QString("Unable to write to file ") + nowhere + "."));
         EXPECT_FALSE(a.Open(QString(), -1));
         EXPECT_EQ(a.get_LastMessage(), QString(" No file name given: no document was opened"));
         a.SaveThumbnailAs(QString(), 100);
         EXPECT_EQ(a.get_LastMessage(), QString(" No file name given: no thumbnail was saved"));
         a.SaveThumbnailAs(t.File("thumb.bmp"), -3);
         EXPECT_EQ(a.get_LastMessage(), QString(" The width of the thumbnail must be larger than 0, not -3"));
     }},
    {"TextPropertiesHaveALengthLimit",
     [](AppTest&, uOleAuto::TApp& a) {
         // Once a 5 MB caption made every redraw take seconds.
         const QString caption(1000, 'E');
         a.put_TopAxisCaption(caption);
         EXPECT_EQ(a.get_TopAxisCaption(), caption);
         const QString huge(5 * 1024 * 1024, 'E');
         EXPECT_THROW(a.put_TopAxisCaption(huge), std::invalid_argument);
         EXPECT_EQ(a.get_TopAxisCaption(), caption);
         EXPECT_EQ(a.get_LastMessage(), QString(" The top axis caption is 5242880 characters long; at most 1000 are "
                                                "taken"));
         a.put_OLEUser("client");
         EXPECT_THROW(a.put_OLEUser(QString(1001, 'c')), std::invalid_argument);
         EXPECT_EQ(a.get_OLEUser(), QString("client"));
         const QString folder = a.get_SRIMDirectory();
         EXPECT_THROW(a.put_SRIMDirectory(QString(5000, 'd')), std::invalid_argument);
         EXPECT_EQ(a.get_SRIMDirectory(), folder);
         EXPECT_THROW(a.CalculateSpectrumToDepth(std::numeric_limits<double>::quiet_NaN()), std::invalid_argument);
     }},
    {"CalculatingToADepthRestoresTheDepthLimitAlsoAfterAFailure",
     [](AppTest& t, uOleAuto::TApp& a) {
         ASSERT_TRUE(a.Open(t.Doc(), -1));
         Calc->MaxDepth = 123;
         EXPECT_TRUE(a.CalculateSpectrumToDepth(500));
         EXPECT_EQ(Calc->MaxDepth, 123);
         EXPECT_EQ(Calc->Accuracy, 0);
         Target->Reset(); // the input check fails now
         EXPECT_FALSE(a.CalculateSpectrumToDepth(500));
         EXPECT_EQ(Calc->MaxDepth, 123);
         EXPECT_EQ(a.get_LastMessage().left(33), QString(" Unable to calculate a spectrum: "));
     }},
    {"AnAbortedCalculationAnswersFalseAndKeepsTheChart",
     [](AppTest& t, uOleAuto::TApp& a) {
         ASSERT_TRUE(a.Open(t.Doc(), -1));
         ASSERT_TRUE(a.CalculateSpectrumFast());
         const double before = t.Simulated();
         ASSERT_GT(before, 0);
         Target->Layer(1).D = 3000; // long enough for progress reports
         Status->EventPump = [] { Status->AbortCalculation = true; };
         EXPECT_FALSE(a.CalculateSpectrum());
         EXPECT_EQ(a.get_LastMessage(), QString(" Calculation of spectrum was aborted."));
         EXPECT_EQ(t.Simulated(), before);
         EXPECT_FALSE(a.get_CalculatingSpectrum());
         EXPECT_TRUE(a.get_SpectrumChanged());
         Status->EventPump = nullptr;
         Status->AbortCalculation = false;
         EXPECT_TRUE(a.CalculateSpectrumFast());
         EXPECT_EQ(Calc->Accuracy, 1);
     }},
    {"WithoutDeletingTwoCalculationsShowTwiceOne",
     [](AppTest& t, uOleAuto::TApp& a) {
         ASSERT_TRUE(a.Open(t.Doc(), -1));
         EXPECT_TRUE(a.get_DeleteSpectrumOnCalculate());
         ASSERT_TRUE(a.CalculateSpectrum());
         const double once = t.Simulated();
         ASSERT_GT(once, 0);
         a.put_DeleteSpectrumOnCalculate(false);
         ASSERT_TRUE(a.CalculateSpectrum());
         EXPECT_NEAR(t.Simulated(), 2 * once, 1e-9 * once);
         a.put_DeleteSpectrumOnCalculate(true);
         ASSERT_TRUE(a.CalculateSpectrum());
         EXPECT_NEAR(t.Simulated(), once, 1e-9 * once);
     }},
    {"LastMessageIsReadOnce",
     [](AppTest& t, uOleAuto::TApp& a) {
         EXPECT_FALSE(a.Open(t.File("missing.xtvd"), -1));
         EXPECT_NE(a.get_LastMessage(), QString());
         EXPECT_EQ(a.get_LastMessage(), QString());
     }},
    {"ShowMessagesSwitchesTheProgressDisplayToo",
     [](AppTest& t, uOleAuto::TApp& a) {
         ASSERT_TRUE(a.Open(t.Doc(), -1));
         a.put_ShowMessages(false);
         EXPECT_FALSE(a.get_ShowMessages());
         EXPECT_FALSE(AppearancePreferences->ProgressVisible);
         ASSERT_TRUE(a.CalculateSpectrum());
         EXPECT_FALSE(Status->ShowProgress);
         a.put_ShowMessages(true);
         EXPECT_TRUE(MessageDlgX->ShowMessage);
         EXPECT_TRUE(AppearancePreferences->ProgressVisible);
         ASSERT_TRUE(a.CalculateSpectrum());
         EXPECT_TRUE(Status->ShowProgress);
     }},
    {"ControlsVisibleFalseHidesToolMenuAndStatusBar",
     [](AppTest&, uOleAuto::TApp& a) {
         EXPECT_TRUE(a.get_ToolbarVisible() && a.get_MenuVisible() && a.get_StatusbarVisible());
         a.put_ControlsVisible(false);
         EXPECT_FALSE(a.get_ToolbarVisible());
         EXPECT_FALSE(a.get_MenuVisible());
         EXPECT_FALSE(a.get_StatusbarVisible());
         a.put_MenuVisible(true);
         EXPECT_TRUE(a.get_MenuVisible());
         a.put_ControlsVisible(true);
         EXPECT_TRUE(a.get_ToolbarVisible() && a.get_MenuVisible() && a.get_StatusbarVisible());
     }},
    {"BorderStyleTwoChangesNothing",
     [](AppTest&, uOleAuto::TApp& a) {
         EXPECT_EQ(a.get_BorderStyle(), 0);
         a.put_BorderStyle(2);
         EXPECT_EQ(a.get_BorderStyle(), 0);
         a.put_BorderStyle(1);
         EXPECT_EQ(a.get_BorderStyle(), 1);
         a.put_BorderStyle(-1);
         EXPECT_EQ(a.get_BorderStyle(), 1);
         a.put_BorderStyle(0);
         EXPECT_EQ(a.get_BorderStyle(), 0);
     }},
    {"TargetOutItemFollowsPut",
     [](AppTest&, uOleAuto::TApp& a) {
         EXPECT_FALSE(a.get_TargetOutItemVisible());
         a.put_TargetOutItemVisible(true);
         EXPECT_TRUE(a.get_TargetOutItemVisible());
         a.put_TargetOutItemVisible(false);
         EXPECT_FALSE(a.get_TargetOutItemVisible());
     }},
    {"SRIMDirectoryIsStoredAsGiven",
     [](AppTest&, uOleAuto::TApp& a) {
         a.put_SRIMDirectory(QStringLiteral("C:\\SRIM\\"));
         EXPECT_EQ(a.get_SRIMDirectory(), QStringLiteral("C:\\SRIM\\"));
         EXPECT_EQ(Path->SRIM2003ModulePath().rfind("C:\\SRIM\\SR Module", 0), 0u);
     }},
    {"WindowAndChartMembersAnswer",
     [](AppTest&, uOleAuto::TApp& a) {
         EXPECT_FALSE(a.get_Visible());
         a.Show();
         EXPECT_TRUE(a.get_Visible());
         a.put_Width(700);
         a.put_Height(500);
         EXPECT_EQ(a.get_Width(), 700);
         EXPECT_EQ(a.get_Height(), 500);
         a.Hide();
         EXPECT_FALSE(a.get_Visible());
         a.put_LegendVisible(false);
         EXPECT_FALSE(a.get_LegendVisible());
         a.put_LegendVisible(true);
         EXPECT_TRUE(a.get_LegendVisible());
         a.put_LegendOutsideOfChart(false);
         EXPECT_FALSE(a.get_LegendOutsideOfChart());
         a.put_TopAxisCaption(QStringLiteral("E (keV)"));
         EXPECT_EQ(a.get_TopAxisCaption(), QStringLiteral("E (keV)"));
         EXPECT_TRUE(a.Standalone());
         EXPECT_FALSE(a.get_Version().isEmpty());
         a.put_OLEUser(QStringLiteral("Holvanta"));
         EXPECT_EQ(a.get_OLEUser(), QStringLiteral("Holvanta"));
         a.put_IncidentIonEnergyIsZero(true);
         EXPECT_TRUE(a.get_IncidentIonEnergyIsZero());
     }},
    {"ThumbnailIsScaledToTheWidthAndNeedsANameAndAWidth",
     [](AppTest& t, uOleAuto::TApp& a) {
         ASSERT_TRUE(a.Open(t.Doc(), -1));
         ASSERT_TRUE(a.CalculateSpectrum());
         a.Show();
         const QString thumb = t.File("thumb.bmp");
         a.SaveThumbnailAs(thumb, 0);
         a.SaveThumbnailAs(QString(), 200);
         EXPECT_FALSE(QFile::exists(thumb));
         a.SaveThumbnailAs(thumb, 200);
         const QImage picture(thumb);
         EXPECT_EQ(picture.width(), 200);
         const QSize chart = t.Form().RBSChart()->size();
         EXPECT_NEAR(picture.height(), 200.0 * chart.height() / chart.width(), 1.0);
     }},
    {"ResizeSpreadsTheMeasuredSpectrumOverTheChannels",
     [](AppTest& t, uOleAuto::TApp& a) {
         std::string counts;
         for (int c = 0; c < 200; ++c)
             counts += std::to_string(c) + " 10\n";
         testsupport::writeFile(t.File("run.dat").toStdString(), counts);
         ASSERT_TRUE(a.ReadSpectrumData(t.File("run.dat"), 1));
         const double total = SumOf(t.Form().RBSChart()->ExpSeries);
         ASSERT_GT(total, 0);
         a.ResizeSpectrum(0, true); // nothing
         EXPECT_EQ(TRBSChart::PointCount(t.Form().RBSChart()->ExpSeries), 200);
         a.ResizeSpectrum(100, false);
         EXPECT_EQ(TRBSChart::PointCount(t.Form().RBSChart()->ExpSeries), 100);
         EXPECT_NEAR(SumOf(t.Form().RBSChart()->ExpSeries), total, 1e-9 * total);
     }},
    {"FitSpectrumMakesNoFitErrors",
     [](AppTest& t, uOleAuto::TApp& a) {
         ASSERT_TRUE(a.Open(t.Doc(), -1));
         FitForm->ShowErrorCheck->setChecked(true);
         a.FitSpectrum();
         EXPECT_FALSE(FitForm->ShowErrorCheck->isChecked());
         EXPECT_FALSE(a.get_CalculatingSpectrum());
     }},
};

INSTANTIATE_TEST_SUITE_P(EdgeCases, AppEdgeCase, ::testing::ValuesIn(EdgeCases),
                         [](const ::testing::TestParamInfo<TEdgeCase>& info) { return std::string(info.param.Name); });

// ---- the reaction dialog without a choice ----------------------------------

TEST_F(AppTest, WithoutAChoiceTheReactionDialogDecidesWhileMessagesAreOn)
{
    ASSERT_TRUE(app->Open(Doc(), -1));
    app->put_ShowMessages(true);
    int shown = 0;
    auto closeWith = [&](bool ok) {
        SetReactDialogHook([&shown, ok](TReactForm& f) {
            ++shown;
            if (ok && f.OkClick())
                return int(QDialog::Accepted);
            f.CancelClick();
            return int(QDialog::Rejected);
        });
    };

    // Cancel: nothing is chosen, the input check fails and says why.
    ReactionsChoosen = false;
    for (int i = 1; i <= ListOfCrSecs->NumberOfCrSecs; ++i)
        ListOfCrSecs->Choose[size_t(i)] = false;
    closeWith(false);
    EXPECT_FALSE(app->CalculateSpectrum());
    EXPECT_EQ(shown, 1);
    const QString why = app->get_LastMessage();
    EXPECT_TRUE(why.startsWith(QStringLiteral(" Unable to calculate a spectrum: "))) << why.toStdString();
    EXPECT_EQ(Simulated(), 0);

    // OK with Rutherford chosen: the calculation runs.
    ListOfCrSecs->SelectRutherfordAll();
    closeWith(true);
    EXPECT_TRUE(app->CalculateSpectrum());
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(ReactionsChoosen);
    EXPECT_GT(Simulated(), 0);
}

// With messages off nobody sees a dialog: a calculation or fit without a
// choice answers false at once, naming what dropped the choice, the members
// that would show the reaction dialog are refused, and no modal window
// opens. The same choice made through CrossSec gives the spectrum of that
// choice made in the dialog.
TEST_F(AppTest, WithMessagesOffACalculationWithoutAChoiceAnswersAtOnce)
{
    int asked = 0;
    SetReactDialogHook([&asked](TReactForm& f) {
        ++asked;
        for (int k = 1; k <= f.NumElements; ++k) {
            f.RutherfordClick();
            f.NextElementClick();
        }
        return f.OkClick() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    uOleAuto::TSetup setup;
    uOleAuto::TCrossSec crossSec;
    uOleAuto::TForms forms;
    const int modalBefore = Platform::ModalWindowsInAutomationCalls();

    ASSERT_TRUE(app->Open(Doc(), -1));
    app->put_ShowMessages(false);
    setup.put_Theta(150);
    EXPECT_FALSE(ReactionsChoosen);
    EXPECT_FALSE(app->CalculateSpectrum());
    const std::string why = app->get_LastMessage().toStdString();
    EXPECT_EQ(why.rfind(" Unable to calculate a spectrum: No reactions are chosen: the choice was dropped because "
                        "the scattering angle changed from 165",
                        0),
              0u)
        << why;
    EXPECT_NE(why.find("CrossSec"), std::string::npos) << why;
    uOleAuto::TFit fit;
    fit.put_ParticlesSr(true);
    EXPECT_FALSE(app->FitSpectrum());
    const QString fitWhy = app->get_LastMessage();
    EXPECT_NE(fitWhy.indexOf(QStringLiteral("No reactions are chosen")), -1) << fitWhy.toStdString();
    EXPECT_THROW(crossSec.SelectReactions(), std::runtime_error);
    EXPECT_THROW(forms.ShowReactions(), std::runtime_error);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(Platform::ModalWindowsInAutomationCalls(), modalBefore);
    EXPECT_EQ(Simulated(), 0);

    crossSec.SelectRutherfordAll();
    ASSERT_TRUE(app->CalculateSpectrum()) << app->get_LastMessage().toStdString();
    const QCPGraph* sim = Form().RBSChart()->SimSeries;
    std::vector<double> throughCrossSec;
    for (int i = 0; i < TRBSChart::PointCount(sim); ++i)
        throughCrossSec.push_back(TRBSChart::PointY(sim, i));
    ASSERT_FALSE(throughCrossSec.empty());

    // The same choice in the dialog, which shows while messages are on.
    ASSERT_TRUE(app->Open(Doc(), -1));
    setup.put_Theta(150);
    app->put_ShowMessages(true);
    ASSERT_TRUE(app->CalculateSpectrum()) << app->get_LastMessage().toStdString();
    EXPECT_EQ(asked, 1);
    std::vector<double> inTheDialog;
    for (int i = 0; i < TRBSChart::PointCount(sim); ++i)
        inTheDialog.push_back(TRBSChart::PointY(sim, i));
    EXPECT_EQ(inTheDialog, throughCrossSec);
}

// While the reaction dialog waits before a calculation, CalculatingSpectrum
// is true and the Busy refusal says what Tarvex waits for.
TEST_F(AppTest, WhileTheReactionDialogWaitsCalculatingSpectrumIsTrue)
{
    ASSERT_TRUE(app->Open(Doc(), -1));
    app->put_ShowMessages(true);
    ReactionsChoosen = false;
    bool calculating = false;
    std::string refusal;
    SetReactDialogHook([&](TReactForm& f) {
        calculating = app->get_CalculatingSpectrum();
        try {
            app->CalculateSpectrumFast();
        } catch (const Automation::EBusy& e) {
            refusal = e.what();
        }
        f.CancelClick();
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(app->CalculateSpectrum());
    EXPECT_TRUE(calculating);
    EXPECT_NE(refusal.find("the Reactions dialog waits"), std::string::npos) << refusal;
    EXPECT_FALSE(app->get_CalculatingSpectrum());
}

// Window geometry beyond the screen is taken as the nearest that fits: the
// window stays on its screen and the next call is answered.
TEST_F(AppTest, WindowGeometryBeyondTheScreenIsKeptOnTheScreen)
{
    app->Show();
    const QRect area = Form().screen()->availableGeometry();
    const struct {
        const char* name;
        void (uOleAuto::TApp::*put)(int);
        int value;
    } puts[] = {
        {"Height", &uOleAuto::TApp::put_Height, std::numeric_limits<int>::max()},
        {"Width", &uOleAuto::TApp::put_Width, -5},
        {"Width", &uOleAuto::TApp::put_Width, std::numeric_limits<int>::max()},
        {"Height", &uOleAuto::TApp::put_Height, std::numeric_limits<int>::min()},
        {"Left", &uOleAuto::TApp::put_Left, std::numeric_limits<int>::max()},
        {"Top", &uOleAuto::TApp::put_Top, std::numeric_limits<int>::min()},
    };
    for (const auto& p : puts) {
        SCOPED_TRACE(std::string(p.name) + " " + std::to_string(p.value));
        (app.get()->*p.put)(p.value);
        const QRect frame = Form().frameGeometry();
        EXPECT_TRUE(area.contains(frame))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        EXPECT_GE(app->get_Width(), 1);
        EXPECT_GE(app->get_Height(), 1);
        EXPECT_TRUE(app->get_LastMessage().contains(QLatin1String("The window's")));
    }
    // A value that fits is taken as given, without a remark.
    app->put_Width(area.width() / 2);
    EXPECT_EQ(app->get_Width(), area.width() / 2);
    EXPECT_EQ(app->get_LastMessage(), QString());
    EXPECT_TRUE(app->SaveAs(File("after.xtvd"), -1)) << "the program still answers";
}

// ---- members refused while a calculation runs ------------------------------

TEST_F(AppTest, WhileACalculationRunsMembersThatChangeTheDocumentAnswerBusy)
{
    const QString doc = Doc();
    ASSERT_TRUE(app->Open(doc, -1));
    ASSERT_TRUE(app->CalculateSpectrumFast());
    const double before = Simulated();
    Target->Layer(1).D = 3000; // long enough for progress reports
    const QString spectrum = File("spectrum.dat");
    testsupport::writeFile(spectrum.toStdString(), "0 5\n1 6\n");

    int refused = 0, tried = 0;
    bool calculating = false, visible = true;
    QString name;
    std::vector<std::string> answered;
    Status->EventPump = [&] {
        if (tried)
            return;
        auto busy = [&](const char* member, const std::function<void()>& call) {
            ++tried;
            try {
                call();
                answered.push_back(member);
            } catch (const Automation::EBusy&) {
                ++refused;
            }
        };
        busy("Open", [&] { app->Open(doc, -1); });
        busy("OpenAs", [&] { app->OpenAs(doc, 2); });
        busy("OpenStream", [&] { app->OpenStream("x", 0); });
        busy("SaveAs", [&] { app->SaveAs(File("during.xtvd"), -1); });
        busy("Reset", [&] { app->Reset(); });
        busy("ReadSpectrumData", [&] { app->ReadSpectrumData(spectrum, 1); });
        busy("WriteSpectrumData", [&] { app->WriteSpectrumData(File("during.dat")); });
        busy("CalculateSpectrum", [&] { app->CalculateSpectrum(); });
        busy("CalculateSpectrumFast", [&] { app->CalculateSpectrumFast(); });
        busy("CalculateSpectrumToDepth", [&] { app->CalculateSpectrumToDepth(10); });
        busy("FitSpectrum", [&] { app->FitSpectrum(); });
        busy("CalculatePileup", [&] { app->CalculatePileup(); });
        busy("CalculateDualScatteringBackground", [&] { app->CalculateDualScatteringBackground(true); });
        busy("CreateListOfCrSecs", [&] { app->CreateListOfCrSecs(); });
        busy("ResizeSpectrum", [&] { app->ResizeSpectrum(100, true); });
        busy("SaveThumbnailAs", [&] { app->SaveThumbnailAs(File("during.png"), 100); });
        // Getters and window members answer.
        calculating = app->get_CalculatingSpectrum();
        name = app->get_FileName();
        app->Show();
        visible = app->get_Visible();
        app->Hide();
    };
    const double depth = Calc->MaxDepth;
    EXPECT_TRUE(app->CalculateSpectrum());
    EXPECT_EQ(refused, tried) << "answered: " << ::testing::PrintToString(answered);
    EXPECT_EQ(tried, 16);
    EXPECT_TRUE(calculating);
    EXPECT_EQ(name, doc);
    EXPECT_TRUE(visible);
    // Nothing changed: the document, its depth limit, no files written.
    EXPECT_EQ(app->get_FileName(), doc);
    EXPECT_EQ(Calc->MaxDepth, depth);
    EXPECT_EQ(Target->NumLayers(), 1);
    EXPECT_FALSE(QFile::exists(File("during.xtvd")));
    EXPECT_FALSE(QFile::exists(File("during.dat")));
    // The calculation itself finished: the thicker film gives more counts.
    EXPECT_GT(Simulated(), before);
    EXPECT_FALSE(app->get_CalculatingSpectrum());
}

// ---- closing the window while clients hold objects -------------------------

TEST_F(AppTest, ClosingWhileClientsHoldObjectsAsksFirst)
{
    bool alive = true;
    form->AutomationObjectsAlive = [&alive] { return alive; };
    form->show();
    HeadlessMessagePresenter().Answers = {mrNo};
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    const auto asked = TakeMessages();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("Close Tarvex anyway?"), std::string::npos);

    HeadlessMessagePresenter().Answers = {mrYes};
    EXPECT_TRUE(form->close());
    EXPECT_EQ(TakeMessages().size(), 1u);

    // Without clients nothing is asked.
    alive = false;
    form->show();
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(TakeMessages().empty());
    form->AutomationObjectsAlive = nullptr;
}

// The document roads over a file: the window's Save (the File menu and the
// toolbar), its Save As, Ctrl+S (the action of that shortcut) and the bus's
// SaveAs, each taken three times, over this program's own document, over
// another program's file that holds what Tarvex does not keep (molecules
// with fit bounds, a reaction list, the collected charge, a data-file
// reference) and over the same with its backup's name taken by another
// program's file. The window names what would be dropped and saves over the
// file only when told to, with the file kept byte for byte in a backup that
// no later save replaces (the taken name stays as it was); the bus refuses
// naming it and leaves the file byte for byte in place. This program's own
// document is saved as before: Save without a question, Save As asking
// whether to overwrite.
TEST_F(AppTest, EveryRoadKeepsWhatAnotherProgramsFileHolds)
{
    const std::string foreignBytes =
        testsupport::readFile(testsupport::testDataFile("datafiles/foreign_molecules_reactions.xml"));
    const std::string takenBytes = testsupport::readFile(testsupport::testDataFile("datafiles/foreign_copt.xml"));
    const std::string dropped = "2 molecules, 2 listed reactions, 1 collected charge, 1 data-file reference and 6 "
                                "fit bounds (concentrationmin, concentrationmax, depthmin, depthmax)";
    const std::string named = "holds what Tarvex does not keep: " + dropped;
    enum class Road { Save, SaveAs, CtrlS, Bus };
    enum class Held { Own, Foreign, ForeignBackupTaken };
    const std::pair<Road, const char*> roads[] = {
        {Road::Save, "Save"}, {Road::SaveAs, "Save As"}, {Road::CtrlS, "Ctrl+S"}, {Road::Bus, "App.SaveAs"}};
    const std::pair<Held, const char*> files[] = {{Held::Own, "Tarvex's own document"},
                                                  {Held::Foreign, "another program's file"},
                                                  {Held::ForeignBackupTaken, "the same, its backup's name taken"}};
    QAction* save = Form().Action("&File/&Save");
    ASSERT_NE(save, nullptr);
    ASSERT_EQ(save->shortcut(), QKeySequence("Ctrl+S"));
    int n = 0;
    for (const auto& [file, fileName] : files) {
        for (const auto& [road, roadName] : roads) {
            SCOPED_TRACE(std::string(roadName) + " over " + fileName);
            const std::string folder = "roads" + std::to_string(n++);
            QDir().mkpath(File(folder));
            const std::string run = path(folder + "/run.xml");
            const std::string bak = path(folder + "/run.bak.xml"), bak2 = path(folder + "/run.bak2.xml");
            if (file == Held::Own) {
                ASSERT_TRUE(app->Open(Doc(), 0));
                ASSERT_TRUE(app->SaveAs(QString::fromStdString(run), 0));
            } else {
                testsupport::writeFile(run, foreignBytes);
                if (file == Held::ForeignBackupTaken)
                    testsupport::writeFile(bak, takenBytes);
            }
            const std::string before = testsupport::readFile(run);
            ASSERT_TRUE(app->Open(QString::fromStdString(run), 0));
            TakeMessages();
            (void)app->get_LastMessage();
            for (int time = 1; time <= 3; ++time) {
                SCOPED_TRACE(time);
                // Another program's file still in place: the first save over it.
                const bool firstOver = file != Held::Own && time == 1;
                if (road == Road::Bus) {
                    app->put_ShowMessages(false);
                    const bool saved = app->SaveAs(QString::fromStdString(run), 0);
                    const std::string said = app->get_LastMessage().toStdString();
                    app->put_ShowMessages(true);
                    EXPECT_EQ(saved, file == Held::Own);
                    if (file != Held::Own) {
                        EXPECT_EQ(said, " The document was not saved: the file " + run +
                                            " holds what Tarvex does not keep (" + dropped +
                                            "), which saving over it would drop; save it under another name");
                    }
                    continue;
                }
                Filedialogs::TFakeFileDialogs dialogs;
                // The window asks for a name where the road is Save As, and
                // where Save meets another program's file (it proposes one of
                // our own beside it): the person gives the file's own name.
                if (road == Road::SaveAs || firstOver)
                    dialogs.Answer(QString::fromStdString(run), 2);
                HeadlessMessagePresenter().Answers = {firstOver ? mrNo : mrYes};
                if (road == Road::SaveAs)
                    Form().FileSaveAsClick();
                else if (road == Road::Save)
                    Form().FileSaveClick();
                else
                    save->trigger();
                const std::vector<std::string> said = TakeMessages();
                EXPECT_EQ(desktoptest::Contains(said, named), firstOver) << desktoptest::Joined(said);
                if (firstOver) {
                    EXPECT_TRUE(desktoptest::Contains(said, "keeping the file as it is now as " +
                                                                (file == Held::Foreign ? bak : bak2)))
                        << desktoptest::Joined(said);
                }
                EXPECT_EQ(desktoptest::Contains(said, "already exists. Overwrite?"), road == Road::SaveAs && !firstOver)
                    << desktoptest::Joined(said);
                EXPECT_EQ(Form().TVDFileName, run);
                if (file != Held::Own) {
                    EXPECT_NE(testsupport::readFile(run), before);
                }
            }
            if (road == Road::Bus || file == Held::Own) {
                // (this program's own document: the backup preference is off)
                // (every save writes its time anew)
                if (road == Road::Bus) {
                    EXPECT_EQ(WithoutSaveTime(testsupport::readFile(run)), WithoutSaveTime(before));
                }
                EXPECT_EQ(QFile::exists(QString::fromStdString(bak)), file == Held::ForeignBackupTaken);
                EXPECT_FALSE(QFile::exists(QString::fromStdString(bak2)));
            } else {
                EXPECT_EQ(testsupport::readFile(file == Held::Foreign ? bak : bak2), foreignBytes);
            }
            if (file == Held::ForeignBackupTaken) {
                EXPECT_EQ(testsupport::readFile(bak), takenBytes);
            }
        }
    }
}

// Another program's layer with a thickness variation and no roughness switch
// opens smooth, as the model's layer varies only with its roughness on: the
// remarks at opening name the variation, and App.SaveAs over the file
// refuses naming it and leaves the file as it was; a save under another name
// goes on.
TEST_F(AppTest, AThicknessVariationTheModelLeavesOutIsNamedAtOpeningAndOverTheBus)
{
    const std::string run = path("varied.xml");
    const std::string before =
        testsupport::readFile(testsupport::testDataFile("datafiles/foreign_layer_uniformity.xml"));
    testsupport::writeFile(run, before);
    ASSERT_TRUE(app->Open(QString::fromStdString(run), 0));
    const std::vector<std::string> opened = TakeMessages();
    EXPECT_TRUE(desktoptest::Contains(opened, "The document holds what Tarvex does not keep: 1 <layeruniformity> "
                                              "element. The model leaves them out, and a save over the file would "
                                              "drop them."))
        << desktoptest::Joined(opened);
    ASSERT_EQ(::Target->NumLayers(), 2);
    EXPECT_EQ(::Target->Layer(1).LayerRoughness.RoughnessType, RoughnessTypNone);
    app->put_ShowMessages(false);
    (void)app->get_LastMessage();
    EXPECT_FALSE(app->SaveAs(QString::fromStdString(run), 0));
    EXPECT_EQ(app->get_LastMessage().toStdString(),
              " The document was not saved: the file " + run +
                  " holds what Tarvex does not keep (1 <layeruniformity> element), which saving over it would drop; "
                  "save it under another name");
    EXPECT_EQ(testsupport::readFile(run), before);
    EXPECT_TRUE(app->SaveAs(File("varied-tarvex.xml"), 0));
    app->put_ShowMessages(true);
    EXPECT_EQ(testsupport::readFile(run), before);
}

// With backups on, App.SaveAs over a document whose backup name is a
// symbolic link keeps the document as it was in a regular file of the next
// free name, whether the link points to the document or to another file;
// the link and what it points to stay as they were.
TEST_F(AppTest, ABackupNameThatIsALinkNeverTakesTheBackupOnTheBus)
{
    SavePreferences->CreateBackup = true;
    const std::string other = path("other.xtvd");
    testsupport::writeFile(other, "another file");
    for (const bool toDocument : {true, false}) {
        SCOPED_TRACE(toDocument ? "link to the document" : "link to another file");
        const std::string folder = toDocument ? "linked" : "linkedaway";
        QDir().mkpath(File(folder));
        const std::string run = path(folder + "/run.xtvd"), bak = path(folder + "/run.bak.xtvd"),
                          bak2 = path(folder + "/run.bak2.xtvd");
        ASSERT_TRUE(app->Open(Doc(), 0));
        ASSERT_TRUE(app->SaveAs(QString::fromStdString(run), 0));
        const std::string before = testsupport::readFile(run);
        ASSERT_EQ(symlink((toDocument ? run : other).c_str(), bak.c_str()), 0);
        ::Target->Description = "changed";
        ASSERT_TRUE(app->SaveAs(QString::fromStdString(run), 0));
        EXPECT_NE(testsupport::readFile(run), before);
        struct stat st {};
        ASSERT_EQ(lstat(bak2.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(testsupport::readFile(bak2), before);
        ASSERT_EQ(lstat(bak.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(testsupport::readFile(other), "another file");
    }
}

// A document saved with backups on, edited by hand, opened, changed through
// a put and saved over itself again and again keeps each hand edit the reader
// passes over byte for byte in the file or one of its backups, after two
// saves and after three: the backup that holds it is never replaced, and no
// save is refused for it. A document saved by Tarvex alone keeps a single
// backup, the save before the last, however often it is saved (with a
// layer without elements too, which opens left out).
TEST_F(AppTest, HandEditsOfADocumentSurviveEverySave)
{
    SavePreferences->CreateBackup = true;
    const struct {
        const char* name;
        std::string at; // the text after whose `nth` occurrence `insert` goes, or which `replace` replaces
        int nth;
        std::string insert, replace;
        bool emptyLayer;
    } edits[] = {
        {"a thickness variation in layer 2 while layer 1 is rough", "</layerthickness>", 2,
         "<layeruniformity units=\"1e15at/cm2\" mode=\"FWHM\">61.25</layeruniformity>", "", false},
        {"a second thickness in layer 1", "</layerthickness>", 1, "<layerthickness>777.125</layerthickness>", "",
         false},
        {"an attribute on the thickness", "<layerthickness units=\"1e15at/cm2\">", 1, "",
         "<layerthickness units=\"1e15at/cm2\" error=\"2.5\">", false},
        {"a namespaced attribute on a layer", "<layer>", 1, "",
         "<layer xmlns:ext=\"http://example.org/ext\" ext:fitted=\"2026-05-03 run 17\">", false},
        {"a comment in the sample", "<sample>", 1, "<!-- beam current drifted after 10 min -->", "", false},
        {"an instruction in the sample", "<sample>", 1, "<?fitlog run=\"17\" step=\"4\"?>", "", false},
        {"no edit", "", 0, "", "", false},
        {"no edit, a layer without elements", "", 0, "", "", true},
    };
    uOleAuto::TTarget target;
    int n = 0;
    for (const auto& e : edits) {
        SCOPED_TRACE(e.name);
        const std::string folder = path("edited" + std::to_string(n++));
        QDir().mkpath(QString::fromStdString(folder));
        const QString run = QString::fromStdString(folder + "/run.xtvd");
        // Two layers, the first rough, with a calculated spectrum.
        ASSERT_TRUE(app->Open(Doc(), 0));
        ASSERT_TRUE(target.AddLayer());
        ASSERT_TRUE(target.AddElement(2));
        target.put_ElementName(2, 1, "Si");
        target.put_ElementConcentration(2, 1, 1);
        target.put_LayerThickness(2, 5000);
        target.put_HasLayerRoughness(1, true);
        target.put_LayerRoughness(1, 2.5);
        ASSERT_TRUE(app->CalculateSpectrum());
        // (added after the calculation, which it would refuse)
        if (e.emptyLayer) {
            ASSERT_TRUE(target.AddLayer());
        }
        ASSERT_TRUE(app->SaveAs(run, 0));
        target.put_LayerThickness(1, 11);
        ASSERT_TRUE(app->SaveAs(run, 0));
        ASSERT_TRUE(QFile::exists(QString::fromStdString(folder + "/run.bak.xtvd")));
        std::string text = testsupport::readFile(run.toStdString());
        const std::string edit = e.replace.empty() ? e.insert : e.replace;
        if (!e.at.empty()) {
            size_t p = std::string::npos;
            for (int i = 0; i < e.nth; ++i)
                p = text.find(e.at, p == std::string::npos ? 0 : p + 1);
            ASSERT_NE(p, std::string::npos);
            if (e.replace.empty())
                text.insert(p + e.at.size(), e.insert);
            else
                text.replace(p, e.at.size(), e.replace);
            testsupport::writeFile(run.toStdString(), text);
        }
        ASSERT_TRUE(app->Open(run, 0));
        TakeMessages();
        std::string before = testsupport::readFile(run.toStdString());
        for (int time = 1; time <= 3; ++time) {
            SCOPED_TRACE(time);
            target.put_LayerThickness(1, 11 + time);
            EXPECT_TRUE(app->SaveAs(run, 0));
            const QStringList files = QDir(QString::fromStdString(folder)).entryList(QDir::Files, QDir::Name);
            if (!edit.empty()) {
                if (time >= 2) {
                    int holding = 0;
                    for (const QString& f : files)
                        holding +=
                            testsupport::readFile(folder + "/" + f.toStdString()).find(edit) != std::string::npos;
                    EXPECT_EQ(holding, 1) << files.join(" ").toStdString();
                }
            } else {
                // The save before the last, and nothing else.
                EXPECT_EQ(files, QStringList({"run.bak.xtvd", "run.xtvd"}));
                EXPECT_EQ(testsupport::readFile(folder + "/run.bak.xtvd"), before);
            }
            before = testsupport::readFile(run.toStdString());
        }
    }
}

// A document in the IBA data format saved under the old format's extension
// opens as such, and the open that succeeds leaves no failure message.
TEST_F(AppTest, AnIBADocumentNamedAsAnOldOneOpensWithoutAFailureMessage)
{
    ASSERT_TRUE(app->Open(Doc(), 0));
    const QString run = File("run.tvd");
    ASSERT_TRUE(app->SaveAs(run, -1));
    ASSERT_TRUE(testsupport::readFile(run.toStdString()).rfind("<?xml", 0) == 0);
    for (const int type : {-1, 0}) {
        SCOPED_TRACE(type);
        (void)app->get_LastMessage();
        TakeMessages();
        EXPECT_TRUE(app->OpenAs(run, type));
        EXPECT_EQ(app->get_LastMessage(), QString());
        EXPECT_EQ(TakeMessages(), std::vector<std::string>());
        EXPECT_EQ(Form().TVDFileName, run.toStdString());
    }
}
