// What a new user meets in the first hour: Esc in the dialogs, the status
// bar, copied numbers, autoscaling, the legend, the calculation dialog on a
// small screen, temporary files and the modified marker of the title.
#include "desktopfixture.h"

#include "desktop/chart/rbschart.h"
#include "desktop/dialogs/setupcalculationform.h"
#include "desktop/dialogs/setupexperimentform.h"
#include "desktop/dialogs/targetform.h"
#include "engine/modelobjects.h"
#include "engine/spectrum.h"
#include "engine/status.h"
#include "foundation/globals.h"
#include "foundation/tpath.h"
#include "foundation/windowkit/numedit.h"
#include "physics/calc.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

// Adds one point per channel to the graph, with x the channel index from 0 to channels-1 and y the
// counts function at that index. For example, 3 channels with counts 2*c give (0,0), (1,2) and
// (2,4). The true flag tells QCustomPlot that the keys are already sorted, which holds because c
// only rises.
void FillChannels(QCPGraph* g, int channels, const std::function<double(int)>& counts)
{
    QVector<double> x, y;
    for (int c = 0; c < channels; ++c) {
        x.push_back(c);
        y.push_back(counts(c));
    }
    g->setData(x, y, true);
}

using desktoptest::Shot;

// Fixture helpers shared by the tests below. Chart reaches the main form's spectrum chart.
// OneLayerTarget resets the global target to a single silicon layer (Z 14, fraction 1.0) of
// thickness 1000. Activate makes a widget the active window so that key clicks reach it.
class NewUserTest : public DesktopTest {
protected:
    TRBSChart& Chart() { return *form->RBSChart(); }
    static void OneLayerTarget()
    {
        Target->Reset();
        AddLayer(*Target, {{14, 1.0}}, 1000);
    }
    // processEvents lets the pending show and activation events run before the caller sends keys.
    static void Activate(QWidget* w)
    {
        w->show();
        w->raise();
        QApplication::setActiveWindow(w);
        QApplication::processEvents();
    }
};

TEST_F(NewUserTest, EscCancelsTheActiveDialogAndAbortsOverTheMainWindow)
{
    Activate(form.get());
    // The abort flag is cleared before each Esc, so the check after it shows only what that key
    // did.
    Status->AbortCalculation = false;
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_TRUE(Status->AbortCalculation);

    // Each dialog: an edit committed, then Esc restores the snapshot and closes.
    ::Setup->E0 = 2000;
    // These start values are the before values of the cases below, which Esc must restore after an
    // edit has changed them to 50.
    Calc->EMin = 10;
    OneLayerTarget();
    // Each case opens one dialog and returns it, names the numeric edit to change, reads back the
    // model value that edit writes, and gives the value expected once Esc has closed the dialog.
    struct TCase {
        std::function<QWidget*()> open;
        const char* field;
        std::function<double()> value;
        double before;
    };
    const TCase cases[] = {
        {[] {
             ShowTargetForm(0);
             return (QWidget*)TargetForm;
         },
         "DEdit", [] { return Target->Layer(1).D; }, 1000},
        {[] {
             SetupExperimentForm->ShowForm();
             return (QWidget*)SetupExperimentForm;
         },
         "EnergyEdit", [] { return ::Setup->E0; }, 2000},
        {[] {
             SetupCalculationForm->ShowForm();
             return (QWidget*)SetupCalculationForm;
         },
         "EminEdit", [] { return Calc->EMin; }, 10},
    };
    for (const TCase& c : cases) {
        QWidget* dialog = c.open();
        SCOPED_TRACE(dialog->metaObject()->className());
        Activate(dialog);
        // The target dialog's edit is reached through its DEdit member. The other two are looked
        // up by object name, so renaming EnergyEdit or EminEdit in those dialogs makes the ASSERT
        // fail.
        auto* edit = dialog == TargetForm ? TargetForm->DEdit : dialog->findChild<TNumEdit*>(c.field);
        ASSERT_NE(edit, nullptr);
        edit->setText("50");
        // Emitting Exit stands for leaving the field, which commits the text. The next check
        // proves 50 reached the model before Esc is tried.
        Q_EMIT edit->Exit();
        EXPECT_EQ(c.value(), 50);
        Status->AbortCalculation = false;
        QTest::keyClick(dialog, Qt::Key_Escape);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(c.value(), c.before);
        // Esc in a dialog must only close it, never abort a calculation.
        EXPECT_FALSE(Status->AbortCalculation);
    }

    // A menu closed with Esc: the next Esc over the window still aborts.
    Activate(form.get());
    // The Calculate menu is found as the first object associated with its Abort action. An empty
    // list leaves calc null, and the ASSERT then ends the test.
    QMenu* calc = form->Action("&Calculate/&Abort calculation")->associatedObjects().isEmpty()
                      ? nullptr
                      : qobject_cast<QMenu*>(form->Action("&Calculate/&Abort calculation")->associatedObjects()[0]);
    ASSERT_NE(calc, nullptr);
    calc->popup(form->mapToGlobal(QPoint(10, 10)));
    QApplication::processEvents();
    ASSERT_TRUE(calc->isVisible());
    // Esc goes to the pop-up itself. After it closes, the main window is made active again, and
    // the next Esc over the window must still set the abort flag.
    QTest::keyClick(calc, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(calc->isVisible());
    Activate(form.get());
    Status->AbortCalculation = false;
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_TRUE(Status->AbortCalculation);
}

TEST_F(NewUserTest, ChiSquarePanelShowsItsWholeText)
{
    // Measured counts rising as 1000+37c against a flat simulation of 1 make a large chi-square,
    // so panel 3 gets a long text. At widths 1000 and 700 the panel must be at least as wide as
    // that text and end inside the status bar.
    FillChannels(Chart().ExpSeries, 200, [](int c) { return 1000.0 + 37 * c; });
    FillChannels(Chart().SimSeries, 200, [](int) { return 1.0; });
    form->show();
    QLabel* panel = form->StatusPanel(3);
    for (int width : {1000, 700}) {
        SCOPED_TRACE(width);
        form->resize(width, 600);
        form->ShowChi2();
        QApplication::processEvents();
        // Activating the layout places the panel now, so the width and geometry checked below
        // already reflect the new text.
        form->statusBar()->layout()->activate();
        ASSERT_FALSE(panel->text().isEmpty());
        EXPECT_GE(panel->width(), QFontMetrics(panel->font()).horizontalAdvance(panel->text()));
        EXPECT_LE(panel->geometry().right(), form->statusBar()->width());
    }
    form->resize(1000, 600);
    QApplication::processEvents();
    Shot(form.get(), "statusbar-1000px.png");
}

TEST_F(NewUserTest, CopiedNumbersHaveNoGroupSeparators)
{
    // The expected text has rows only for channels 1 and 2. Each row holds the channel, the
    // measured count and the simulated count, separated by tabs and ended with CR LF. The decimal
    // sign follows the default locale (a point for US English, a comma for German), and neither
    // locale adds a thousands separator, so 1234567.5 stays unbroken.
    FillChannels(Chart().ExpSeries, 3, [](int c) { return c == 1 ? 26800 : 1234567.5; });
    FillChannels(Chart().SimSeries, 3, [](int c) { return c == 1 ? 26800.25 : 0; });
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(form->CopyDataText(), "1\t26800\t26800.25\r\n2\t1234567.5\t0\r\n");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(form->CopyDataText(), "1\t26800\t26800,25\r\n2\t1234567,5\t0\r\n");
    // Restoring the C locale keeps later tests from inheriting the German decimal comma.
    QLocale::setDefault(QLocale::c());
}

TEST_F(NewUserTest, AutoscaleKeepsTheMeasuredCountsInView)
{
    // Measured counts far above and beyond the simulation of a thin film.
    Target->Reset();
    // A gold layer of thickness 10 gives a small simulated spectrum. The data file puts 90000
    // counts at channel 100 and 4 at channel 1500. The ASSERT on SeriesMaxY confirms the
    // simulation alone stays below 90000, so the axis ranges checked next can only come from the
    // measured counts.
    AddLayer(*Target, {{79, 1.0}}, 10);
    testsupport::writeFile(path("run.dat"),
                           "0 0\n100 90000\n1500 4\n"); // channel, counts
    ASSERT_TRUE(form->ReadDataFile(path("run.dat"), 1));
    form->CalculateSpectrumFastClick();
    ASSERT_TRUE(TRBSChart::HasCounts(Chart().SimSeries));
    ASSERT_LT(TRBSChart::SeriesMaxY(Chart().SimSeries), 90000);
    EXPECT_GE(Chart().yAxis->range().upper, 90000);
    EXPECT_GE(Chart().xAxis->range().upper, 1500);
}

TEST_F(NewUserTest, LegendKeepsUnderscoresAndListsOnlySeriesWithCounts)
{
    // A document without measured data shows no "Experimental" entry.
    TListOfSpectra spectra;
    // An empty list of spectra mapped onto the chart leaves no series with counts. The legend must
    // then have no items and be hidden.
    spectra.CreateEmptySpectra();
    ListOfSpectraToRBSChart(spectra, Chart());
    Chart().replot();
    for (int i = 0; i < Chart().legend->itemCount(); ++i)
        if (auto* item = qobject_cast<QCPPlottableLegendItem*>(Chart().legend->item(i))) {
            EXPECT_NE(item->plottable()->name(), "Experimental");
        }
    // Nothing to name: no empty frame either.
    EXPECT_EQ(Chart().legend->itemCount(), 0);
    EXPECT_FALSE(Chart().legend->visible());

    // A sine around 500 keeps every count between 300 and 700, so the measured series has counts
    // and gets a legend entry under its file name.
    FillChannels(Chart().ExpSeries, 300, [](int c) { return 500.0 + 200 * std::sin(c / 20.0); });
    Chart().ExpSeries->setName("run_07_Si_2MeV.dat");
    Chart().Scale(nullptr);
    form->resize(900, 600);
    form->show();
    Chart().replot();
    QApplication::processEvents();
    bool found = false;
    for (int i = 0; i < Chart().legend->itemCount(); ++i)
        if (auto* item = qobject_cast<QCPPlottableLegendItem*>(Chart().legend->item(i)))
            found = found || item->plottable()->name() == "run_07_Si_2MeV.dat";
    EXPECT_TRUE(found);
    EXPECT_TRUE(Chart().legend->visible());
    Shot(form.get(), "legend-underscore.png");

    // The drawn text keeps them too: ink below the baseline of a name
    // without descenders comes only from its underscores.
    const auto inkBelowBaseline = [this](const QString& name) {
        // Renders the chart to an image and counts dark pixels (gray below 128) in the legend
        // item's text area. The area starts after the icon and its padding, and runs from one row
        // below the baseline (top plus ascent) to the item's bottom. The result is -1 when the
        // series has no legend item. A name without descenders yields 0, so any ink found for the
        // underscored name comes from its underscores, and more than 8 pixels are required.
        Chart().ExpSeries->setName(name);
        Chart().replot();
        QCPAbstractLegendItem* item = Chart().legend->itemWithPlottable(Chart().ExpSeries);
        if (!item)
            return -1;
        const QImage picture = Chart().toPixmap(Chart().width(), Chart().height(), 1.0).toImage();
        const QFontMetrics metrics(Chart().legend->font());
        const QRect text =
            item->rect().adjusted(Chart().legend->iconSize().width() + Chart().legend->iconTextPadding(), 0, 0, 0);
        int ink = 0;
        for (int y = text.top() + metrics.ascent() + 1; y <= item->outerRect().bottom(); ++y)
            for (int x = text.left(); x <= text.right(); ++x)
                ink += qGray(picture.pixel(x, y)) < 128;
        return ink;
    };
    EXPECT_EQ(inkBelowBaseline("run 07 Si 2MeV.dat"), 0);
    EXPECT_GT(inkBelowBaseline("run_07_Si_2MeV.dat"), 8);
}

TEST_F(NewUserTest, CalculationDialogFitsTheScreen)
{
    // A 1024 x 768 screen leaves about 700 pixels under a panel and a title
    // bar: the dialog's own size fits that without scrolling.
    SetupCalculationForm->ShowForm();
    QApplication::processEvents();
    EXPECT_LE(SetupCalculationForm->DesignHeight(), 700);
    EXPECT_LE(SetupCalculationForm->DesignWidth(), 1000);
    // A dialog that scrolls automatically passes only if its vertical scroll bar stays hidden.
    EXPECT_FALSE(SetupCalculationForm->AutoScroll() &&
                 SetupCalculationForm->ScrollArea()->verticalScrollBar()->isVisible());
    // Whatever its design size, the shown dialog must be no taller than the available area of the
    // primary screen.
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(SetupCalculationForm->height(), work.height());
    Shot(SetupCalculationForm, "calculation-dialog.png");
    SetupCalculationForm->hide();
}

TEST_F(NewUserTest, TitleShowsAStarWhileTheDocumentIsUnsaved)
{
    // "[*]" in the title is Qt's placeholder for the modified marker. Clearing the global
    // DataSaved turns isWindowModified on. Saving turns it off and adds the path to the caption.
    EXPECT_FALSE(form->isWindowModified());
    EXPECT_TRUE(form->windowTitle().contains("[*]"));
    DataSaved = false;
    EXPECT_TRUE(form->isWindowModified());
    EXPECT_EQ(form->Caption(), "TARVEX");
    ASSERT_TRUE(form->SaveTVDFile(path("doc.xtvd")));
    EXPECT_FALSE(form->isWindowModified());
    EXPECT_EQ(form->Caption().toStdString(), "TARVEX - " + path("doc.xtvd"));
    // A change notice marks the document again; a new document is clean.
    testsupport::writeFile(path("run.dat"), "0 5\n1 6\n");
    ASSERT_TRUE(form->ReadDataFile(path("run.dat"), 1));
    EXPECT_TRUE(form->isWindowModified());
    form->Reset();
    EXPECT_FALSE(form->isWindowModified());
}

TEST_F(NewUserTest, NoTemporaryFileOutlivesItsUse)
{
    // TMPDIR points at a fresh directory under the test's dir while the block runs. Afterwards the
    // earlier value is put back, or the variable is removed if it was unset, and the directory
    // must be left empty.
    const std::string temp = dir() + "/tmp";
    QDir().mkpath(QString::fromStdString(temp));
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    setenv("TMPDIR", temp.c_str(), 1);
    Calc->LogFile = false;
    {
        // A calculation, an import that goes through a temporary copy, a
        // copied layer, a save; then the windows close.
        form.reset();
        // The main form is recreated after TMPDIR is set, so everything it does from here on runs
        // under the new setting.
        form = std::make_unique<TMainForm>();
        OneLayerTarget();
        form->CalculateSpectrumFastClick();
        testsupport::writeFile(path("mcerd.out"), "0.01 5\n0.02 6\n0.03 7\n");
        EXPECT_TRUE(form->ReadDataFile(path("mcerd.out"), 6));
        ShowTargetForm(0);
        TargetForm->CopyLayerClick();
        EXPECT_TRUE(form->SaveTVDFile(path("doc.xtvd")));
        // Destroying the form closes its windows before the directory is inspected, so files
        // removed on close do not count.
        form.reset();
    }
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    // On failure, the message lists the leftover entries, joined by spaces.
    EXPECT_TRUE(QDir(QString::fromStdString(temp)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty())
        << QDir(QString::fromStdString(temp))
               .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
               .join(" ")
               .toStdString();
}

} // namespace
