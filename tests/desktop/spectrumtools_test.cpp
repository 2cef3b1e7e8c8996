// The spectrum tools (integrate, data reader, nearest elements), the
// smoothing and pile-up dialogs, tried from the menus as a user does.
#include "desktopfixture.h"

#include "desktop/chart/rbschart.h"
#include "desktop/dialogs/fitform.h"
#include "desktop/dialogs/pileupsubtractform.h"
#include "desktop/dialogs/reactform.h"
#include "desktop/dialogs/smoothform.h"
#include "desktop/dialogs/spectrumtools.h"
#include "desktop/dialogs/updown.h"
#include "engine/modelobjects.h"
#include "engine/spectrum.h"
#include "foundation/umessages.h"
#include "foundation/windowkit/changenotices.h"
#include "foundation/windowkit/numedit.h"
#include "physics/calc.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using desktoptest::Contains;
using desktoptest::SumOf;

void GrabToolWindow(QWidget* w, const char* name)
{
    // Pictures are saved only when TARVEX_GRAB_DIR is set. Otherwise the function returns before
    // touching the widget.
    const QByteArray dir = qgetenv("TARVEX_GRAB_DIR");
    if (dir.isEmpty())
        return;
    QCoreApplication::processEvents(); // the layout settles after showing
    w->grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

void Type(TNumEdit* edit, const QString& text)
{
    edit->setText(text);
    Q_EMIT edit->Exit();
}

// Series of n points with counts f(channel).
template <class F>
void FillCurve(QCPGraph* g, int n, F f, const char* title)
{
    // The old points are cleared first, so refilling a series replaces it instead of appending to
    // it.
    g->data()->clear();
    for (int i = 0; i < n; ++i)
        g->addData(i, f(i));
    g->setName(title);
    g->setVisible(true);
}

class SpectrumToolsTest : public DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        auto* receiver = form->findChild<TChangeNoticeReceiver*>();
        ASSERT_NE(receiver, nullptr);
        // Unlike the experiment tests, all messages are kept, so the checks compare message and
        // code pairs.
        QObject::connect(receiver, &TChangeNoticeReceiver::Notice,
                         [this](int message, int code) { notices.emplace_back(message, code); });
        // 1024 channels holding their channel number, 512 channels of 3 counts.
        FillCurve(
            Chart().ExpSeries, 1024, [](int i) { return double(i); }, "measured.dat");
        FillCurve(
            Chart().SimSeries, 512, [](int) { return 3.0; }, "Simulated");
        // The chart's series are filled directly, so the window must be told the spectra now exist
        // before the tool entries and combos reflect them.
        form->SetSpectraEnabled();
        TakeMessages();
    }
    void TearDown() override
    {
        // The tool windows are global and outlive the test. Hiding them keeps one test's open
        // window and markers from reaching the next.
        for (QWidget* w : std::initializer_list<QWidget*>{IntegrateForm, DataReaderForm, NearestElementForm, SmoothForm,
                                                          PileupSubtractForm})
            if (w)
                w->hide();
        DesktopTest::TearDown();
    }
    TRBSChart& Chart() { return *form->RBSChart(); }
    std::vector<std::pair<int, int>> Notices()
    {
        QCoreApplication::sendPostedEvents();
        std::vector<std::pair<int, int>> n;
        // Swapping returns the collected notices and leaves the member empty in one step.
        n.swap(notices);
        return n;
    }
    // The activated signal is emitted as a user's pick would be. Setting the index alone would not
    // run the dialog's handler.
    static void Choose(TSpectrumToolForm* f, int index) { Q_EMIT f->SpectrumCombo->activated(index); }

    std::vector<std::pair<int, int>> notices;
};

TEST_F(SpectrumToolsTest, IntegrateSumsBetweenTheBoundsKeptWithinTheSeries)
{
    form->Action("Too&ls/&Integrate spectrum...")->trigger();
    TIntegrateForm& f = *IntegrateForm;
    ASSERT_TRUE(f.isVisible());
    EXPECT_EQ(f.windowTitle(), "Integrate Spectrum");
    ASSERT_EQ(f.SpectrumCombo->count(), 2);
    EXPECT_EQ(f.SpectrumCombo->currentText(), "measured.dat");

    // lower 100, upper 50: channels 50..100 of counts = channel, sum (50 + 100) * 51 / 2
    Type(f.FromEdit, "100");
    Type(f.ToEdit, "50");
    EXPECT_EQ(f.IntegralLabel->text(), "Integral: 3825.000");
    EXPECT_EQ(Chart().MarkerTexts(1), (std::vector<std::string>{"Channel: 100", "Channel: 50"}));

    // upper 9000 is 8192 and sums up to the last point 1023; lower 0 becomes 1
    Type(f.ToEdit, "9000");
    EXPECT_EQ(f.Max, 8192);
    EXPECT_EQ(f.ToEdit->text(), "8192");
    EXPECT_EQ(f.IntegralLabel->text(), "Integral: " + QString::fromStdString(Numedit::FloatToStrX(3, 523776 - 4950)));
    EXPECT_EQ(Chart().MarkerTexts(1), (std::vector<std::string>{"Channel: 100", "Channel: 1023"}));
    // The lower bound cannot go below 1, either by typing 0 or by the down button at 1. The up
    // button then moves it to 2.
    Type(f.FromEdit, "0");
    EXPECT_EQ(f.Min, 1);
    f.FromUpDown->DownButton->click();
    EXPECT_EQ(f.Min, 1);
    f.FromUpDown->UpButton->click();
    EXPECT_EQ(f.Min, 2);

    // the 512-point series: the same bounds stop at 511
    Choose(&f, 1);
    EXPECT_EQ(f.ActiveSpectrum, 1);
    EXPECT_EQ(f.IntegralLabel->text(), "Integral: 1530.000"); // 3 * (511 - 2 + 1)

    // the widget-free sum
    struct Case {
        const QCPGraph* series;
        int lower, upper;
        double sum;
    } cases[] = {
        {Chart().ExpSeries, 100, 50, 3825},
        {Chart().ExpSeries, 50, 100, 3825},
        {Chart().ExpSeries, -20, 2, 3},
        {Chart().ExpSeries, 1020, 9000, 1020 + 1021 + 1022 + 1023},
        {Chart().ExpSeries, 2000, 3000, 0}, // wholly beyond the series
        {Chart().ExpSeries, -9, -1, 0},
        {Chart().PileupSeries, 0, 100, 0}, // no points
        {nullptr, 0, 100, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TIntegrateForm::Integrate(c.series, c.lower, c.upper), c.sum) << c.lower << ".." << c.upper;

    GrabToolWindow(&f, "integrateform");
    GrabToolWindow(form.get(), "mainwindow-integrate");
    f.hide();
    // Hiding the dialog removes its group-1 markers from the chart.
    EXPECT_TRUE(Chart().MarkerTexts(1).empty());
}

TEST_F(SpectrumToolsTest, DataReaderReadsCountsAndEnergiesOfTheDefaultCalibration)
{
    ::Setup->Calibration.Set_a(2);
    ::Setup->Calibration.Set_b(5);
    ::Setup->Calibration.Set_c(0);
    form->Action("Too&ls/&Data reader...")->trigger();
    TDataReaderForm& f = *DataReaderForm;
    ASSERT_TRUE(f.isVisible());
    Choose(&f, 1); // 512 points
    // The channel is clamped to the last point of the chosen series: 600 becomes 511 for 512
    // points, and the up-down limit follows.
    Type(f.ChannelEdit, "600");
    EXPECT_EQ(f.Channel, 511);
    EXPECT_EQ(f.MaxChannel, 511);
    EXPECT_EQ(f.UpDown->Max(), 511);
    f.UpDown->UpButton->click();
    EXPECT_EQ(f.Channel, 511);

    Type(f.ChannelEdit, "10");
    EXPECT_EQ(f.CountsLabel->text(), "Counts: 3.000");
    EXPECT_EQ(f.EnergyMinLabel->text(), "From (keV): 25.000");
    EXPECT_EQ(f.EnergyMaxLabel->text(), "To (keV): 27.000");
    EXPECT_EQ(f.EnergyLabel->text(), "Energy (keV): 26.000");
    EXPECT_EQ(Chart().MarkerTexts(0).size(), 1u);
    // Negative channels are clamped to 0, the first point. The down button at 0 stays at 0.
    Type(f.ChannelEdit, "-4");
    EXPECT_EQ(f.Channel, 0);
    f.UpDown->DownButton->click();
    EXPECT_EQ(f.Channel, 0);

    Type(f.ChannelEdit, "10");
    GrabToolWindow(&f, "datareaderform");
    f.hide();
    EXPECT_TRUE(Chart().MarkerTexts(0).empty());
}

TEST_F(SpectrumToolsTest, NearestElementsAcceptsTheChannelAfterTheLastAndWarnsOfFoilOrWindow)
{
    Target->Reset();
    AddLayer(*Target, {{79, 1.0}}, 100);
    ::Setup->E0 = 2000;
    ::Setup->Calibration.Set_a(2);
    ::Setup->Calibration.Set_b(100);
    form->Action("Too&ls/&Nearest elements...")->trigger();
    TNearestElementForm& f = *NearestElementForm;
    ASSERT_TRUE(f.isVisible());
    Choose(&f, 1);
    // Unlike the data reader, this tool accepts channel 512, one past the 512-point series' last
    // point 511, and clamps 600 to it. Its lowest channel is 1.
    Type(f.ChannelEdit, "512");
    EXPECT_EQ(f.Channel, 512);
    Type(f.ChannelEdit, "600");
    EXPECT_EQ(f.Channel, 512);
    Type(f.ChannelEdit, "0");
    EXPECT_EQ(f.Channel, 1);
    f.UpDown->DownButton->click();
    EXPECT_EQ(f.Channel, 1);
    EXPECT_TRUE(f.WarningLabel->text().isEmpty());

    struct Case {
        bool foil, window;
        const char* warning;
    } cases[] = {{true, true, "Warning: Stopping in foil is neglected!"},
                 {false, true, "Warning: Stopping in window is neglected!"},
                 {true, false, "Warning: Stopping in foil is neglected!"},
                 {false, false, ""}};
    for (const Case& c : cases) {
        Foil->Reset();
        Window->Reset();
        if (c.foil)
            AddLayer(*Foil, {{6, 1.0}}, 100);
        if (c.window)
            AddLayer(*Window, {{6, 1.0}}, 100);
        // The layers are changed behind the form's back, so the forms have to be told to refresh
        // before the label is checked.
        form->UpdateSpectrumForms();
        EXPECT_EQ(f.WarningLabel->text().toStdString(), c.warning) << c.foil << c.window;
    }

    // Gold at 1845 keV: channel (1845 - 100) / 2 is marked and named.
    Choose(&f, 0);
    // With a = 2 and b = 100, channel 873 starts at 100 + 2*873 = 1846 keV, next to the 1845 keV
    // of gold, so "Au" is among the markers.
    Type(f.ChannelEdit, "873");
    EXPECT_TRUE(Contains(Chart().MarkerTexts(2), "Au"));
    GrabToolWindow(&f, "nearestelementform");
    GrabToolWindow(form.get(), "mainwindow-nearest");
    f.hide();
    EXPECT_TRUE(Chart().MarkerTexts(2).empty());
}

TEST_F(SpectrumToolsTest, ToolsFollowTheSeriesAndShowADashWithoutAny)
{
    // All three tools are opened so that each one's reaction to the series changes below can be
    // checked.
    for (const char* path : {"Too&ls/&Integrate spectrum...", "Too&ls/&Data reader...", "Too&ls/&Nearest elements..."})
        form->Action(path)->trigger();
    Choose(IntegrateForm, 1);
    EXPECT_EQ(IntegrateForm->ActiveSpectrum, 1);
    // Hiding the simulated spectrum leaves one series: the selection moves to it.
    form->Action("&Plot/Show spectrum/Show simulated spectrum")->trigger();
    EXPECT_EQ(IntegrateForm->SpectrumCombo->count(), 1);
    EXPECT_EQ(IntegrateForm->ActiveSpectrum, 0);

    // Deleting the measurement leaves no series at all. The labels show "-", every combo is empty,
    // ActiveSpectrum is -1, and all three marker groups are cleared.
    form->Action("&Plot/Delete &experimental data")->trigger();
    EXPECT_EQ(IntegrateForm->IntegralLabel->text(), "Integral: -");
    EXPECT_EQ(DataReaderForm->CountsLabel->text(), "Counts: -");
    EXPECT_EQ(DataReaderForm->EnergyLabel->text(), "Energy (keV): -");
    for (TSpectrumToolForm* f :
         std::initializer_list<TSpectrumToolForm*>{IntegrateForm, DataReaderForm, NearestElementForm}) {
        EXPECT_EQ(f->SpectrumCombo->count(), 0);
        EXPECT_EQ(f->ActiveSpectrum, -1);
    }
    for (int group = 0; group < 3; ++group)
        EXPECT_TRUE(Chart().MarkerTexts(group).empty()) << group;

    // A new document empties the chart; the tools follow.
    FillCurve(
        Chart().ExpSeries, 100, [](int) { return 1.0; }, "x");
    form->UpdateSpectrumForms();
    EXPECT_EQ(IntegrateForm->SpectrumCombo->count(), 1);
    // The document is marked as saved so that File/New starts a new document without asking about
    // unsaved changes.
    DataSaved = true;
    form->Action("&File/&New")->trigger();
    EXPECT_EQ(IntegrateForm->SpectrumCombo->count(), 0);
}

TEST_F(SpectrumToolsTest, ScalingTheChannelsKeepsThemWithinTheToolsLimits)
{
    IntegrateForm->Min = 100;
    IntegrateForm->Max = 8000;
    DataReaderForm->Channel = 1;
    NearestElementForm->Channel = 1;
    // Scaling by 0.25 maps Min from 100 to 25 and Max from 8000 to 2000, and the reader's channel
    // 1 to 0. The nearest-element channel stays at its lowest value, 1.
    ScaleSpectrumToolChannels(0.25);
    EXPECT_EQ(IntegrateForm->Min, 25);
    EXPECT_EQ(IntegrateForm->Max, 2000);
    EXPECT_EQ(DataReaderForm->Channel, 0);
    EXPECT_EQ(NearestElementForm->Channel, 1);
    // Scaling by 8 gives Max 2000 * 8 = 16000, which is clamped to 8192, while Min becomes 25 * 8
    // = 200.
    ScaleSpectrumToolChannels(8);
    EXPECT_EQ(IntegrateForm->Max, 8192);
    EXPECT_EQ(IntegrateForm->Min, 200);
}

TEST_F(SpectrumToolsTest, SmoothingWidthIsOddWithinItsRangeAndItsNoticesRecalculateOrShow)
{
    struct Case {
        double typed;
        int width;
    } cases[] = {{4, 5}, {2, 3}, {8192, 8193}, {9000, 8193}, {7, 7}, {6.4, 7}, {-3, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(TSmoothForm::ValidWidth(c.typed), c.width) << c.typed;

    // a noisy measurement: 100..200 counts scattered about 150
    FillCurve(
        Chart().ExpSeries, 300, [](int i) { return 100.0 + ((i * 37) % 11) * 10; }, "noisy");
    form->Action("Too&ls/&Smoothed experimental spectrum...")->trigger();
    TSmoothForm& f = *SmoothForm;
    ASSERT_TRUE(f.isVisible());
    EXPECT_EQ(f.WindowWidthEdit->text(), "5");
    Notices();

    Type(f.WindowWidthEdit, "4");
    EXPECT_EQ(f.SmoothWindowWidth, 5);
    // Typing 3 and then pressing down leaves 3, the minimum. Three ups go from 3 to 5, 7 and 9.
    Type(f.WindowWidthEdit, "3");
    f.UpDown->DownButton->click();
    EXPECT_EQ(f.SmoothWindowWidth, 3);
    f.UpDown->UpButton->click();
    f.UpDown->UpButton->click();
    f.UpDown->UpButton->click();
    EXPECT_EQ(f.SmoothWindowWidth, 9);
    EXPECT_EQ(f.WindowWidthEdit->text(), "9");
    EXPECT_EQ(form->SmoothWindowWidth(), 9);
    // Six width notices are posted for six actions: two typings and four button clicks. A commit
    // therefore posts a notice even when the width stays the same, as typing 4 over 5 and pressing
    // down at 3 do.
    EXPECT_EQ(Notices(), (std::vector<std::pair<int, int>>(6, {WM_SMOOTH_CHANGE, smWidth})));

    // the smoothed series is the measurement smoothed with width 9, channel for channel
    TSpectrum measured, with9, with5;
    ExpSeriesToSpectrum(Chart().ExpSeries, &measured);
    TMainForm::CalculateSmoothedData(measured, with9, 9);
    TMainForm::CalculateSmoothedData(measured, with5, 5);
    ASSERT_EQ(TRBSChart::PointCount(Chart().ExpSmoothSeries), 300);
    // The flag shows that width 9 and width 5 differ somewhere, so matching the width-9 result
    // proves that the chosen width was used.
    bool differs = false;
    for (int c = 0; c < 299; ++c) {
        EXPECT_DOUBLE_EQ(TRBSChart::PointY(Chart().ExpSmoothSeries, c), with9.Data[size_t(c)]) << c;
        differs = differs || with9.Data[size_t(c)] != with5.Data[size_t(c)];
    }
    EXPECT_TRUE(differs);
    // smoothing keeps the level of the counts
    EXPECT_NEAR(SumOf(Chart().ExpSmoothSeries), 300 * 150.0, 300 * 15.0);
    // A change of smoothing width marks the document as unsaved.
    EXPECT_FALSE(DataSaved);

    // code 1 shows or hides the series; the Plot menu's mark follows, and back
    QAction* mark = form->Action("&Plot/Show spectrum/Show smoothed experimental spectrum");
    f.ShowSmoothedSpectrumCheck->click();
    EXPECT_EQ(Notices(), (std::vector<std::pair<int, int>>{{WM_SMOOTH_CHANGE, smShowHide}}));
    EXPECT_TRUE(Chart().ExpSmoothSeries->visible());
    EXPECT_TRUE(mark->isChecked());
    // The Plot menu mark and the dialog's check box drive the same state: hiding through the menu
    // also unchecks the box.
    mark->trigger();
    EXPECT_FALSE(Chart().ExpSmoothSeries->visible());
    EXPECT_FALSE(f.ShowSmoothedSpectrumCheck->isChecked());
    GrabToolWindow(&f, "smoothform");

    // documents keep the width; a new document starts again at 5
    const std::string file = path("smoothed.xtvd");
    // The document stores the width: a new document resets it to 5, and reopening the saved file
    // brings back 9.
    ASSERT_TRUE(form->SaveTVDFile(file));
    DataSaved = true;
    form->FileNewClick();
    EXPECT_EQ(f.SmoothWindowWidth, 5);
    ASSERT_TRUE(form->OpenTVDFile(file, -1));
    EXPECT_EQ(f.SmoothWindowWidth, 9);
}

TEST_F(SpectrumToolsTest, PileupDialogShowsTheModelsFieldsCancelRestoresAndCalculateFillsTheSeries)
{
    // Model 1 uses the fast time, shown in µs in the rise-time box as 0.4. The rejector controls
    // are disabled under this model.
    Calc->PUModel = 1;
    ::Setup->FastTime = 0.4e-6;
    ::Setup->PulseRiseTime = 2e-6;
    ::Setup->PUROn = false;
    ::Setup->PURTime = 0.5e-6;
    ::Setup->TReal = 100;
    ::Setup->TLive = 90;
    Calc->NumberofPUIterations = 2;
    form->Action("&Calculate/S&ubtract pile-up...")->trigger();
    TPileupSubtractForm& f = *PileupSubtractForm;
    ASSERT_TRUE(f.isVisible());
    EXPECT_EQ(f.windowTitle(), "Subtraction of Pile-up");
    EXPECT_EQ(f.RiseTimeLabel->text(), QString::fromUtf8("Fudge time parameter (µs)"));
    EXPECT_EQ(f.RiseTimeEdit->text().toStdString(), Numedit::FloatToStrX(3, 0.4));
    EXPECT_FALSE(f.PUROnBox->isEnabled());
    EXPECT_FALSE(f.PURTimeEdit->isEnabled());
    EXPECT_EQ(f.RealTimeEdit->text().toStdString(), Numedit::FloatToStrX(2, 100));
    GrabToolWindow(&f, "pileupsubtractform");

    // the accurate model (calculation notice 2) shows the rise time and the rejector
    Calc->PUModel = 0;
    // The calculation notice for the pile-up model makes the dialog switch its label, its value (2
    // µs rise time) and the enabled state of the rejector.
    Umessages::SendMessageCalcChange(ccPileupModel);
    Notices();
    EXPECT_EQ(f.RiseTimeLabel->text(), QString::fromUtf8("Pulse rise time (µs)"));
    EXPECT_EQ(f.RiseTimeEdit->text().toStdString(), Numedit::FloatToStrX(3, 2));
    EXPECT_TRUE(f.PUROnBox->isEnabled());

    Type(f.RealTimeEdit, "200");
    Type(f.LiveTimeEdit, "150");
    Type(f.RiseTimeEdit, "3");
    f.PUROnRadioGroup->button(0)->click();
    Type(f.PURTimeEdit, "0.3");
    // no pass is no pile-up: refused, the count stays
    Type(f.NumIterationsEdit, "0");
    EXPECT_EQ(Calc->NumberofPUIterations, 2);
    EXPECT_EQ(f.NumIterationsEdit->text().toStdString(), "2");
    Type(f.NumIterationsEdit, "7");
    EXPECT_EQ(Calc->NumberofPUIterations, 7);
    EXPECT_DOUBLE_EQ(::Setup->PulseRiseTime, 3e-6);
    EXPECT_TRUE(::Setup->PUROn);
    // Six notices come from seven actions (real time, live time, rise time, rejector on, rejector
    // time, 0 passes, 7 passes), because the refused 0 posts none.
    EXPECT_EQ(Notices(), (std::vector<std::pair<int, int>>(6, {WM_SETUP_CHANGE, scLiveTime})));
    EXPECT_TRUE(f.PURTimeEdit->isEnabled());
    Calc->PUModel = 1;
    // Under model 1 the same box writes FastTime, so 0.7 µs is stored there and PulseRiseTime
    // keeps its value.
    Type(f.RiseTimeEdit, "0.7");
    EXPECT_DOUBLE_EQ(::Setup->FastTime, 0.7e-6);
    Notices();

    // Cancel restores every field to the values held when the dialog was opened, and posts a
    // single notice.
    f.CancelButton()->click();
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(::Setup->TReal, 100);
    EXPECT_EQ(::Setup->TLive, 90);
    EXPECT_DOUBLE_EQ(::Setup->PulseRiseTime, 2e-6);
    EXPECT_DOUBLE_EQ(::Setup->FastTime, 0.4e-6);
    EXPECT_FALSE(::Setup->PUROn);
    EXPECT_DOUBLE_EQ(::Setup->PURTime, 0.5e-6);
    EXPECT_EQ(Calc->NumberofPUIterations, 2);
    EXPECT_EQ(Notices(), (std::vector<std::pair<int, int>>{{WM_SETUP_CHANGE, scLiveTime}}));

    // "Calculate pile-up" fills the pile-up series from the measurement
    FillCurve(
        Chart().ExpSeries, 400, [](int i) { return i < 300 ? 5000.0 : 0.0; }, "measured.dat");
    form->Action("&Calculate/S&ubtract pile-up...")->trigger();
    f.CalculateButton->click();
    EXPECT_EQ(Notices(), (std::vector<std::pair<int, int>>{{WM_PILEUP_CALCULATE, pcCalculate}}));
    // pulses piled up land above the measured edge
    double above = 0;
    for (int c = 300; c < TRBSChart::PointCount(Chart().PileupSeries); ++c)
        above += TRBSChart::PointY(Chart().PileupSeries, c);
    EXPECT_GT(above, 0);
    EXPECT_TRUE(Chart().PileupSeries->visible());
    // Subtracting removes the computed pile-up from the measurement, which drives channel 350
    // below zero, and hides the pile-up series.
    f.SubtractButton->click();
    EXPECT_EQ(Notices(), (std::vector<std::pair<int, int>>{{WM_PILEUP_CALCULATE, pcSubtract}}));
    EXPECT_LT(TRBSChart::PointY(Chart().ExpSeries, 350), 0); // the piled-up counts removed
    EXPECT_FALSE(Chart().PileupSeries->visible());
}

} // namespace
