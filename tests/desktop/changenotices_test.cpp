// The main window's answers to the change notices of the dialogs: which
// notice keeps or drops the cross-section choice, the loaded stopping and
// straggling data, the atom data and the energy scale, and which open
// dialogs show the new values; the show state of the chart's spectra with
// the Plot menu and the chart's popup menu; the deletes; the status bar's
// chi-square panel.
#include "desktopfixture.h"

#include "desktop/chart/chartdialogs.h"
#include "desktop/chart/rbschart.h"
#include "desktop/dialogs/chi2form.h"
#include "desktop/dialogs/deadtimeform.h"
#include "desktop/dialogs/pileupsubtractform.h"
#include "desktop/dialogs/setupexperimentform.h"
#include "desktop/dialogs/targetform.h"
#include "engine/modelobjects.h"
#include "engine/simulate.h"
#include "engine/status.h"
#include "foundation/globals.h"
#include "foundation/umessages.h"
#include "foundation/windowkit/changenotices.h"
#include "foundation/windowkit/numedit.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/element.h"
#include "physics/isotope.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/stopdata.h"
#include "physics/target.h"
#include "platform/presenters.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>

#include <gtest/gtest.h>

#include <functional>

using desktoptest::Contains;
using desktoptest::SumOf;

// Fixture over the desktop test base: it puts the global model into a known state and feeds the
// main window one change notice at a time. Its helpers post a notice and pump events, type into
// editors the way a user leaves a box, and read the chart's energy scale.
class ChangeNoticesTest : public DesktopTest {
protected:
    // Dereferences the form's chart pointer without a check, so it needs the main form built by
    // the fixture.
    TRBSChart& Chart() { return *form->RBSChart(); }

    // A silicon target with a made cross-section choice and loaded stopping
    // and straggling data; no dialog open.
    void Prepare()
    {
        // Each model dialog is hidden first, so a row that wants an open dialog must open it
        // itself. The null check skips dialogs that do not exist yet.
        for (QWidget* w : std::initializer_list<QWidget*>{TargetForm, FoilForm, WindowForm, SetupExperimentForm,
                                                          DeadTimeForm, PileupSubtractForm})
            if (w)
                w->hide();
        Target->Reset();
        // One layer of pure silicon (Z 14, fraction 1.0). Prepare always rebuilds it, so each row
        // starts from the same target.
        AddLayer(*Target, {{14, 1.0}}, 1000);
        Foil->Reset();
        // With isotopes off, the atom data built next hold silicon as a single natural isotope.
        // The isotope row relies on that baseline.
        Calc->Isotopes = false;
        Target->GetAtomData(false);
        // Makes the cross-section choice. The ASSERT stops only Prepare, and the table loop
        // catches that through HasFatalFailure.
        form->ReactionsMenuClick();
        ASSERT_TRUE(ReactionsChoosen);
        // Loads stopping data for the current projectile in silicon with the current models, and
        // straggling for Z 14. Rows later check whether these lists are non-empty after their
        // notice.
        ASSERT_TRUE(ListOfStops->AddData(Projectile->Z, Projectile->M, 14, Calc->ElectronicStoppingModel,
                                         Calc->NuclearStoppingModel));
        ASSERT_TRUE(ListOfStraggs->AddData(14));
        // Drains the notices posted by the steps above, so only the row's own notice is judged
        // afterwards.
        QCoreApplication::processEvents();
        // Set last, so that a false value after the row can only come from the row's edit or
        // notice.
        DataSaved = true;
    }
    // Routes by message: target and setup notices have their own senders, and any other message
    // goes out as a calculation notice. Pumping events afterwards lets the main window act before
    // the caller checks.
    static void Post(int Message, int Code)
    {
        if (Message == WM_TARGET_CHANGE)
            Umessages::SendMessageTargetChange(Code);
        else if (Message == WM_SETUP_CHANGE)
            Umessages::SendMessageSetupChange(Code);
        else
            Umessages::SendMessageCalcChange(Code);
        QCoreApplication::processEvents();
    }
    // The editors commit on Exit. Setting the text alone would leave the model unchanged, so Exit
    // is emitted by hand.
    static void Type(TNumEdit* e, const QString& text)
    {
        e->setText(text);
        emit e->Exit();
    }
    static void Type(TElEdit* e, const QString& text)
    {
        e->setText(text);
        emit e->Exit();
    }
    // The energy scale's tick at this channel, or empty.
    QString EnergyTickAt(double Channel)
    {
        auto ticker = qSharedPointerDynamicCast<QCPAxisTickerText>(Chart().xAxis2->ticker());
        if (!ticker)
            return {};
        for (auto it = ticker->ticks().cbegin(); it != ticker->ticks().cend(); ++it)
            if (std::fabs(it.key() - Channel) < 1e-6)
                return it.value();
        return {};
    }
};

// Table-driven test. For each row it runs Prepare, then the row's edit, then posts one notice,
// then checks what the row expects to be kept.
TEST_F(ChangeNoticesTest, EachNoticeKeepsOrDropsWhatItsFlagsSay)
{
    // Only the row that writes and reads back a layer uses this file.
    const std::string layerFile = path("sio.xlay");
    struct Row {
        const char* What;
        int Message, Code;
        std::function<void()> Edit; // the editor and the edit before the notice
        // What the row expects to survive the notice: the cross-section choice, the loaded
        // stopping data and the loaded straggling data.
        bool ChoiceKept, StopsKept, StraggsKept;
        std::function<void()> Check; // atom data, axis and dialogs afterwards
    };
    const Row rows[] = {
        {"thickness", WM_TARGET_CHANGE, tcLayers, [] { Target->Layer(1).D = 2500; }, true, true, true, {}},
        {"value", WM_TARGET_CHANGE, ncValue, [] {}, true, true, true, {}},
        {"element added in the target editor",
         WM_TARGET_CHANGE,
         tcLayers,
         [this] {
             form->Action("&Target/&Target...")->trigger();
             // Raising the element count to 2 adds a second element input, which is then named
             // oxygen.
             Type(TargetForm->NumElEdit, "2");
             Type(TargetForm->ElementInput[2]->ElementNameEdit, "O");
             ASSERT_EQ(Target->Layer(1).Element(2).Z, 8);
             QCoreApplication::processEvents(); // the editor's own notices
             ReactionsChoosen = true;            // only the last notice counts here
         },
         false,
         true,
         true,
         {}},
        {"layer read, editor closed, its old snapshot holds the new element",
         WM_TARGET_CHANGE,
         tcLayers,
         [&] {
             // The editor saw Si + O once and wrote that layer ...
             Target->Reset();
             // Half silicon and half oxygen, 800 thick. Layer 1 of this target is what goes to the
             // file.
             AddLayer(*Target, {{14, 0.5}, {8, 0.5}}, 800);
             form->Action("&Target/&Target...")->trigger();
             ASSERT_TRUE(TargetForm->WriteLayerToFile(layerFile, 1));
             TargetForm->hide();
             // ... then the target became Si alone and got its choice.
             Target->Reset();
             AddLayer(*Target, {{14, 1.0}}, 1000);
             form->ReactionsMenuClick();
             QCoreApplication::processEvents();
             ASSERT_TRUE(ReactionsChoosen);
             // Precondition of the row: the editor still remembers oxygen, while the target now
             // holds silicon alone.
             ASSERT_TRUE(TargetForm->OldTarget().ContainsElement(8));
             TargetForm->ReadLayerFromFile(layerFile, 1, -1); // posts the notice itself
             ASSERT_TRUE(Target->ContainsElement(8));
         },
         false,
         true,
         true,
         {}},
        {"element added in the foil editor",
         WM_TARGET_CHANGE,
         tcLayers,
         [this] {
             // The foil gets a carbon layer so that the foil editor has an element to follow.
             // Adding hydrogen there is expected to keep the target's choice.
             AddLayer(*Foil, {{6, 1.0}}, 100);
             form->Action("&Target/&Foil...")->trigger();
             Type(FoilForm->NumElEdit, "2");
             Type(FoilForm->ElementInput[2]->ElementNameEdit, "H");
             ASSERT_EQ(Foil->Layer(1).Element(2).Z, 1);
             QCoreApplication::processEvents();
         },
         true,
         true,
         true,
         {}},
        {"setup everything", WM_SETUP_CHANGE, ncEverything,
         [] {
             // Both dialogs are opened, so the Check below can see that the open ones show the new
             // values. The dead-time dialog stays hidden.
             SetupExperimentForm->ShowForm();
             PileupSubtractForm->ShowForm();
             ::Setup->E0 = 3210;
             ::Setup->TLive = 77;
             ::Setup->Calibration.Set_a(2);
             ::Setup->Calibration.Set_b(0);
             ::Setup->Calibration.Set_c(0);
         },
         true, true, true,
         [this] {
             EXPECT_DOUBLE_EQ(SetupExperimentForm->EnergyEdit->GetNumber(), 3210);
             EXPECT_DOUBLE_EQ(PileupSubtractForm->LiveTimeEdit->GetNumber(), 77);
             // hidden: not refreshed
             EXPECT_NE(DeadTimeForm->LiveTimeEdit->GetNumber(), 77);
             // the energy scale of the new calibration: 1000 keV at channel 500
             EXPECT_EQ(EnergyTickAt(500), QLocale().toString(1000.0, 'g', 8));
         }},
        // Only a real change drops the choice: the value already held again
        // keeps it.
        {"projectile, the same again", WM_SETUP_CHANGE, scProjectile, [] {}, true, true, true, {}},
        {"projectile", WM_SETUP_CHANGE, scProjectile, [] { Projectile->M += 1; }, false, true, true,
         [] { Projectile->M -= 1; }},
        {"scattering angle, the same again", WM_SETUP_CHANGE, scTheta, [] {}, true, true, true, {}},
        {"scattering angle", WM_SETUP_CHANGE, scTheta, [] { ::Setup->SetTheta(::Setup->Theta() - 0.01); }, false, true,
         true, [] { ::Setup->SetTheta(::Setup->Theta() + 0.01); }},
        {"setup everything after a new angle", WM_SETUP_CHANGE, ncEverything,
         [] { ::Setup->SetTheta(::Setup->Theta() - 0.01); }, false, true, true,
         [] { ::Setup->SetTheta(::Setup->Theta() + 0.01); }},
        {"calibration", WM_SETUP_CHANGE, scCalibration, [] { ::Setup->Calibration.Set_a(4); }, true, true, true,
         [this] { EXPECT_EQ(EnergyTickAt(250), QLocale().toString(1000.0, 'g', 8)); }},
        {"isotopes switched off", WM_CALC_CHANGE, ccIsotopes,
         [] {
             // The choice made with single isotopes ...
             Calc->Isotopes = true;
             // Rebuilds the atom data with isotopes, which splits silicon into 3 isotopes. The
             // ASSERT below confirms the split before the option is turned off.
             Target->GetAtomData(true);
             ReactionsChoosen = true;
             ASSERT_EQ(Target->Layer(1).Element(1).NumIsotopes, 3);
             // ... and the option switched off.
             Calc->Isotopes = false;
         },
         false, true, true,
         [] {
             const TElement& si = Target->Layer(1).Element(1);
             // After the notice, the atom data are rebuilt without isotopes: one isotope with the
             // standard mass, and an empty cross-section list.
             ASSERT_EQ(si.NumIsotopes, 1);
             EXPECT_NEAR(si.Isotope[1]->M(), 28.0855, 0.001); // standard atomic weight of Si
             EXPECT_EQ(ListOfCrSecs->NumberOfCrSecs, 0);
         }},
        {"stopping model", WM_CALC_CHANGE, ccStopping, [] {}, true, false, true, {}},
        {"straggling", WM_CALC_CHANGE, ccStraggling, [] {}, true, true, false, {}},
        {"screening", WM_CALC_CHANGE, ccScreening, [] {}, true, true, true, {}},
        {"calculation everything", WM_CALC_CHANGE, ncEverything, [] {}, true, false, false, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.What);
        Prepare();
        r.Edit();
        // An ASSERT inside Edit leaves only the lambda. This check stops the whole test, so that
        // it does not post a notice after a failed edit.
        if (HasFatalFailure())
            return;
        Post(r.Message, r.Code);
        EXPECT_EQ(ReactionsChoosen, r.ChoiceKept);
        EXPECT_EQ(ListOfStops->NumberOfStops > 0, r.StopsKept);
        EXPECT_EQ(ListOfStraggs->NumberOfStraggs > 0, r.StraggsKept);
        // Every row, including those where nothing really changed, must leave the document marked
        // as changed.
        EXPECT_FALSE(DataSaved);
        if (r.Check)
            r.Check();
    }
}

// A stopping notice is sent just before a calculation. The event pump, which is called while the
// calculation runs, records whether stopping data were loaded and whether they vanished again
// before the run ended.
TEST_F(ChangeNoticesTest, AStoppingNoticePostedBeforeACalculationWaitsForItsEnd)
{
    Target->Reset();
    AddLayer(*Target, {{14, 1.0}}, 1000);
    form->ReactionsMenuClick();
    bool loaded = false, droppedDuringRun = false;
    Status->EventPump = [&] {
        QCoreApplication::processEvents();
        loaded = loaded || ListOfStops->NumberOfStops > 0;
        // A drop counts only after the data were loaded, so the empty list before the run's own
        // loading does not count.
        droppedDuringRun = droppedDuringRun || (loaded && ListOfStops->NumberOfStops == 0);
    };
    Umessages::SendMessageCalcChange(ccStopping);
    form->CalculateSpectrumClick();
    // The pump lambda captures locals by reference. It is cleared before they go out of scope, so
    // no later run calls it.
    Status->EventPump = nullptr;
    EXPECT_GT(SumOf(Chart().SimSeries), 0);
    EXPECT_TRUE(loaded);
    EXPECT_FALSE(droppedDuringRun);
    QCoreApplication::processEvents();
    // Once the run has ended, pumping events lets the pending notice take effect, and the stopping
    // data are dropped.
    EXPECT_EQ(ListOfStops->NumberOfStops, 0);
}

namespace {

// Pairs a Plot menu caption with a function that returns the chart series that caption shows or
// hides.
struct TShowEntry {
    const char* Caption;
    std::function<std::vector<QCPGraph*>(TRBSChart&)> Series;
};

} // namespace

TEST_F(ChangeNoticesTest, PlotMarksPopupMarksAndShownSeriesAgree)
{
    // A measurement, its smoothed copy, a simulation with element spectra.
    Target->Reset();
    // Two elements, so the calculation with element spectra fills more than one element series.
    AddLayer(*Target, {{14, 0.5}, {8, 0.5}}, 1000);
    Calc->ElementSpectrum = true;
    form->CalculateSpectrumFastClick();
    ASSERT_GT(SumOf(Chart().SimSeries), 0);
    // The measured and smoothed series get the simulated data, so that SetSpectraEnabled enables
    // their Show entries as well.
    Chart().ExpSeries->data()->set(*Chart().SimSeries->data());
    Chart().ExpSmoothSeries->data()->set(*Chart().SimSeries->data());
    form->SetSpectraEnabled();

    QMenu* popup = form->ChartPopupMenu();
    ASSERT_NE(popup, nullptr);
    const std::vector<TShowEntry> entries = {
        {"Show experimental spectrum", [](TRBSChart& c) { return std::vector<QCPGraph*>{c.ExpSeries}; }},
        {"Show simulated spectrum", [](TRBSChart& c) { return std::vector<QCPGraph*>{c.SimSeries}; }},
        {"Show smoothed experimental spectrum", [](TRBSChart& c) { return std::vector<QCPGraph*>{c.ExpSmoothSeries}; }},
        {"Show simulated element spectra",
         [](TRBSChart& c) {
             // Collects only the element series in use, over indices 1 to NumElementSeries. The
             // ASSERT in agree needs at least one.
             std::vector<QCPGraph*> l;
             for (int i = 1; i <= TRBSChart::NumElementSeries; ++i)
                 if (c.IsElementSeries(c.ElementSeries[size_t(i)]))
                     l.push_back(c.ElementSeries[size_t(i)]);
             return l;
         }},
    };
    // The popup entry of a caption (the popup shows the Plot menu's entries).
    auto popupEntry = [&](const QString& caption) -> QAction* {
        // Action texts may carry '&' accelerator marks, so they are removed before comparing with
        // the plain caption.
        for (QAction* a : popup->actions())
            if (QString(a->text()).remove('&') == caption)
                return a;
        return nullptr;
    };
    // For every caption: the popup entry and the Plot entry agree on checked and enabled, and each
    // listed series is visible exactly when the Plot entry is checked.
    auto agree = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const TShowEntry& e : entries) {
            QAction* plot = form->Action(std::string("&Plot/Show spectrum/") + e.Caption);
            QAction* twin = popupEntry(e.Caption);
            ASSERT_NE(twin, nullptr) << e.Caption;
            EXPECT_EQ(twin->isChecked(), plot->isChecked()) << e.Caption;
            EXPECT_EQ(twin->isEnabled(), plot->isEnabled()) << e.Caption;
            const auto series = e.Series(Chart());
            ASSERT_FALSE(series.empty()) << e.Caption;
            for (QCPGraph* g : series)
                EXPECT_EQ(g->visible(), plot->isChecked()) << e.Caption;
        }
    };
    agree("start");
    // Each entry is toggled from the popup and then back from the Plot menu. Both directions must
    // keep the two menus and the chart in step.
    for (const TShowEntry& e : entries) {
        QAction* twin = popupEntry(e.Caption);
        const bool before = twin->isChecked();
        twin->trigger(); // from the popup
        EXPECT_NE(twin->isChecked(), before) << e.Caption;
        agree(e.Caption);
        form->Action(std::string("&Plot/Show spectrum/") + e.Caption)->trigger(); // and back from the Plot menu
        EXPECT_EQ(twin->isChecked(), before) << e.Caption;
        agree(e.Caption);
    }
    // The flags of SetSpectraActive set the menus too. With only the first flag false, the pile-up
    // series is shown and the measured one is hidden. The second call turns the pile-up series off
    // again.
    form->SetSpectraActive(false, true, true, true, true, false);
    agree("SetSpectraActive");
    EXPECT_TRUE(Chart().PileupSeries->visible());
    EXPECT_FALSE(Chart().ExpSeries->visible());
    form->SetSpectraActive(true, false, false, false, false, false);
    agree("SetSpectraActive again");
    EXPECT_FALSE(Chart().PileupSeries->visible());

    // "Rescale y-axis" from the popup changes y only.
    Chart().SetXMinMax(10, 20);
    Chart().SetYMinMax(0, 5);
    // The x range set just before must survive. Only the y range changes, and its top becomes 1.02
    // times the largest shown count.
    popupEntry("Rescale y-axis")->trigger();
    EXPECT_EQ(Chart().xAxis->range(), QCPRange(10, 20));
    EXPECT_NEAR(Chart().yAxis->range().upper, 1.02 * Chart().MaxYValue(), 1e-9);

    // "Spectrum..." opens on the first shown of measured, smoothed, simulated.
    form->SetSpectraActive(false, true, false, false, false, false);
    Chart().SimSeries->setName("Simulated");
    Chart().ExpSeries->setName("Experimental");
    QString opened;
    // The handler runs when the modal dialog appears. It records the chosen series and rejects, so
    // no look changes.
    desktoptest::WhenModal([&](QWidget* w) {
        auto* d = qobject_cast<TSeriesDialogForm*>(w);
        ASSERT_NE(d, nullptr);
        opened = d->SeriesBox->currentText();
        d->reject();
    });
    popupEntry("Spectrum...")->trigger();
    EXPECT_EQ(opened, "Simulated");
    form->SetSpectraActive(false, false, false, false, false, false);
    // Clears older messages, so the comparison below sees only the message of the next trigger.
    TakeMessages();
    popupEntry("Spectrum...")->trigger();
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"No spectrum Problem dispaying spectrum parameters.\r"
                                                       "The graph does not contain any spectra."});
}

TEST_F(ChangeNoticesTest, DeletesAskAndEmptyOnlyTheirSeries)
{
    Target->Reset();
    AddLayer(*Target, {{14, 0.5}, {8, 0.5}}, 1000);
    Calc->ElementSpectrum = true;
    // Fills every series with the same simulated data, so that each sum is non-zero. It also makes
    // ShowChi2 put text in panel 3, which the deletes are expected to clear.
    auto fill = [this] {
        form->CalculateSpectrumFastClick();
        TRBSChart& c = Chart();
        for (QCPGraph* g :
             {static_cast<QCPGraph*>(c.ExpSeries), c.ExpSmoothSeries, c.PileupSeries, c.DSBackgroundSeries})
            g->data()->set(*c.SimSeries->data());
        c.ExpSeries->setName("run 7");
        c.ExpSmoothSeries->setName("run 7 (Smoothed)");
        form->SetSpectraEnabled();
        form->ShowChi2();
        ASSERT_FALSE(form->StatusPanel(3)->text().isEmpty());
    };
    // Index order: 0 measured, 1 smoothed, 2 simulated, 3 pile-up, 4 background, 5 the number of
    // filled element series. The checks below index into this vector.
    auto sums = [this] {
        TRBSChart& c = Chart();
        return std::vector<double>{SumOf(c.ExpSeries),          SumOf(c.ExpSmoothSeries),
                                   SumOf(c.SimSeries),          SumOf(c.PileupSeries),
                                   SumOf(c.DSBackgroundSeries), double(c.NumberOfFilledElementSeries())};
    };
    // Answering No to either delete leaves exactly one message, the question, and every sum
    // unchanged.
    for (const char* entry : {"&Plot/Delete &experimental data", "&Plot/Delete &simulated data"}) {
        SCOPED_TRACE(entry);
        fill();
        const std::vector<double> before = sums();
        HeadlessMessagePresenter().Answers = {mrNo};
        TakeMessages();
        form->Action(entry)->trigger();
        EXPECT_EQ(TakeMessages().size(), 1u);
        EXPECT_EQ(sums(), before);
    }

    fill();
    std::vector<double> kept = sums();
    HeadlessMessagePresenter().Answers = {mrYes};
    // Yes to the simulated delete empties the simulated series and the element series only. It
    // also disables their Show entries and clears the chi-square panel.
    form->Action("&Plot/Delete &simulated data")->trigger();
    EXPECT_TRUE(Contains(TakeMessages(), "Do you really want to delete all simulated data?"));
    std::vector<double> now = sums();
    EXPECT_EQ(now[0], kept[0]); // experimental
    EXPECT_EQ(now[1], kept[1]); // smoothed
    EXPECT_EQ(now[2], 0);       // simulated
    EXPECT_EQ(now[3], kept[3]); // pile-up
    EXPECT_EQ(now[4], kept[4]); // background
    EXPECT_EQ(now[5], 0);       // element series
    EXPECT_FALSE(form->Action("&Plot/Show spectrum/Show simulated spectrum")->isEnabled());
    EXPECT_FALSE(form->Action("&Plot/Show spectrum/Show simulated element spectra")->isEnabled());
    EXPECT_TRUE(form->StatusPanel(3)->text().isEmpty());

    fill();
    kept = sums();
    HeadlessMessagePresenter().Answers = {mrYes};
    // Yes to the experimental delete empties the measured and smoothed series and resets their
    // names to "Experimental" and "Smoothed". The simulation is kept.
    form->Action("&Plot/Delete &experimental data")->trigger();
    EXPECT_TRUE(Contains(TakeMessages(), "Do you really want to delete the experimental data?"));
    now = sums();
    EXPECT_EQ(now[0], 0);
    EXPECT_EQ(now[1], 0);
    EXPECT_EQ(now[2], kept[2]);
    EXPECT_EQ(Chart().ExpSeries->name(), "Experimental");
    EXPECT_EQ(Chart().ExpSmoothSeries->name(), "Smoothed");
    EXPECT_FALSE(form->Action("&Plot/Show spectrum/Show experimental spectrum")->isEnabled());
    EXPECT_TRUE(form->StatusPanel(3)->text().isEmpty());
}

TEST_F(ChangeNoticesTest, ADoubleClickOnTheChiSquarePanelOpensItsDialog)
{
    form->resize(1000, 700);
    form->show();
    QCoreApplication::processEvents();
    // Panel 3 is given text so that it has a width to click in.
    form->StatusPanel(3)->setText("Χ²: 1.0   Χ²ᵣ: 0.100");
    QCoreApplication::processEvents();
    struct Case {
        const char* Where;
        std::function<int()> X;
        bool Opens;
    } cases[] = {
        {"panel 0", [this] { return form->StatusPanel(0)->geometry().center().x(); }, false},
        {"panel 3", [this] { return form->StatusPanel(3)->geometry().center().x(); }, true},
        {"right of all panels", [this] { return form->StatusPanel(3)->geometry().right() + 3; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Where);
        // Hidden before each click, so the visibility checked afterwards comes from this click
        // alone.
        Chi2Form->hide();
        const int y = form->StatusPanel(0)->geometry().center().y();
        form->StatusBarDoubleClick(QPoint(c.X(), y));
        EXPECT_EQ(Chi2Form->isVisible(), c.Opens);
    }
    Chi2Form->hide();
}

TEST_F(ChangeNoticesTest, OpeningAModelEditorKeepsTheDocumentSaved)
{
    // Only an edit marks the document changed (its notice does).
    for (const char* entry : {"&Setup/&Experiment...", "&Setup/&Calculation...", "&Target/&Target...",
                              "&Target/&Foil...", "&Target/&Window..."}) {
        DataSaved = true;
        form->Action(entry)->trigger();
        // Delivers the events posted while the editor opened. A notice posted on opening would
        // clear DataSaved before the check.
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(DataSaved) << entry;
        // Every window except the main form is hidden, so the next editor opens alone.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != form.get() && w->isVisible())
                w->hide();
    }
}

TEST_F(ChangeNoticesTest, PicturesOfThePopupMenuAndASeriesHint)
{
    // Pictures to look at by hand (saved only when TARVEX_SHOTS names a folder).
    Target->Reset();
    // Gold, 100 thick, over silicon, 5000 thick.
    AddLayer(*Target, {{79, 1.0}}, 100);
    AddLayer(*Target, {{14, 1.0}}, 5000);
    form->CalculateSpectrumFastClick();
    ASSERT_GT(SumOf(Chart().SimSeries), 0);
    form->resize(1000, 700);
    form->show();
    QCoreApplication::processEvents();
    QMenu* popup = form->ChartPopupMenu();
    // The popup opens at the chart's centre, mapped to screen coordinates.
    popup->popup(Chart().mapToGlobal(Chart().rect().center()));
    QCoreApplication::processEvents();
    EXPECT_TRUE(popup->isVisible());
    desktoptest::Shot(popup, "popupmenu.png");
    popup->hide();
    // The hint on the gold edge of the simulated spectrum.
    int top = 0;
    // Finds the index of the largest simulated count. On ties the strict comparison keeps the
    // first such index.
    for (int i = 0; i < TRBSChart::PointCount(Chart().SimSeries); ++i)
        if (TRBSChart::PointY(Chart().SimSeries, i) > TRBSChart::PointY(Chart().SimSeries, top))
            top = i;
    Chart().ShowSeriesHint(Chart().SimSeries, top);
    Chart().replot();
    EXPECT_FALSE(Chart().HintText().isEmpty());
    desktoptest::Shot(form.get(), "serieshint.png");
}
