// The fit dialog on the live regions and its checks at "&Fit", and a fit
// run from the window as a user runs it, through the notices.
#include "desktopfixture.h"
#include "support/fitproblems.h"

#include "desktop/chart/rbschart.h"
#include "desktop/dialogs/chi2form.h"
#include "desktop/dialogs/fitform.h"
#include "desktop/dialogs/pileupsubtractform.h"
#include "desktop/dialogs/reactform.h"
#include "desktop/dialogs/smoothform.h"
#include "desktop/dialogs/spectrumtools.h"
#include "desktop/dialogs/regionsinput.h"
#include "desktop/dialogs/setupexperimentform.h"
#include "desktop/mainwindow/forms.h"
#include "engine/fitresult.h"
#include "engine/modelobjects.h"
#include "engine/regions.h"
#include "engine/simfit.h"
#include "engine/simulate.h"
#include "engine/spectrum.h"
#include "engine/status.h"
#include "desktop/mainwindow/busyguard.h"
#include "foundation/umessages.h"
#include "foundation/windowkit/changenotices.h"
#include "foundation/windowkit/fitresultform.h"
#include "foundation/windowkit/numedit.h"
#include "physics/calc.h"
#include "physics/element.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLocale>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using desktoptest::Contains;
using desktoptest::SumOf;

void Grab(QWidget* w, const char* name)
{
    const QByteArray dir = qgetenv("TARVEX_GRAB_DIR");
    if (dir.isEmpty())
        return;
    QCoreApplication::processEvents(); // the layout settles after showing
    w->grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

// Pictures of the tools on the fitted document (only when pictures are asked for).
void GrabTheTools(TMainForm& form)
{
    if (qgetenv("TARVEX_GRAB_DIR").isEmpty())
        return;
    auto type = [](TNumEdit* edit, const char* text) {
        edit->setText(text);
        Q_EMIT edit->Exit();
    };
    form.Action("Too&ls/&Integrate spectrum...")->trigger();
    type(IntegrateForm->FromEdit, "300");
    type(IntegrateForm->ToEdit, "880");
    Grab(IntegrateForm, "integrateform-document");
    Grab(&form, "mainwindow-integrate-document");
    IntegrateForm->hide();
    form.Action("Too&ls/&Data reader...")->trigger();
    type(DataReaderForm->ChannelEdit, "860");
    Grab(DataReaderForm, "datareaderform-document");
    Grab(&form, "mainwindow-datareader-document");
    DataReaderForm->hide();
    form.Action("Too&ls/&Nearest elements...")->trigger();
    type(NearestElementForm->ChannelEdit, "873");
    Grab(NearestElementForm, "nearestelementform-document");
    Grab(&form, "mainwindow-nearest-document");
    NearestElementForm->hide();
    form.Action("Too&ls/&Smoothed experimental spectrum...")->trigger();
    SmoothForm->ShowSmoothedSpectrumCheck->click();
    QCoreApplication::sendPostedEvents();
    Grab(SmoothForm, "smoothform-document");
    Grab(&form, "mainwindow-smoothed-document");
    SmoothForm->hide();
    form.Action("&Calculate/S&ubtract pile-up...")->trigger();
    Grab(PileupSubtractForm, "pileupsubtractform-document");
    PileupSubtractForm->hide();
    form.Action("Too&ls/Χ² &evaluation...")->trigger();
    Grab(Chi2Form, "chi2form-document");
    Chi2Form->hide();
}

class FitFormTest : public DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        auto* receiver = form->findChild<TChangeNoticeReceiver*>();
        ASSERT_NE(receiver, nullptr);
        QObject::connect(receiver, &TChangeNoticeReceiver::Notice,
                         [this](int message, int code) { notices.emplace_back(message, code); });
        ASSERT_NE(FitForm, nullptr);
        TakeMessages();
    }
    void TearDown() override
    {
        FitForm->CalibCheck->setChecked(false);
        FitForm->NdOCheck->setChecked(false);
        FitForm->CompositionCheck->setChecked(false);
        FitForm->RoughnessCheck->setChecked(false);
        FitForm->ShowErrorCheck->setChecked(false);
        FitForm->LayerNr = 1;
        FitForm->MaxIterations = 50;
        FitForm->MaxError = 0.01;
        FitForm->hide();
        DesktopTest::TearDown();
    }

    // 2 MeV 4He at 165 degrees on 100e15 Au/cm^2 on 5000e15 Si/cm^2, 2 keV
    // per channel from 100 keV, 2e11 particles*sr: the calculated spectrum,
    // and `measured` made from it with Poisson noise of the seed.
    void MeasureAuOnSi(unsigned seed, TSpectrum& measured)
    {
        constexpr double kDeg = 3.141592653589793 / 180;
        Target->Reset();
        AddLayer(*Target, {{79, 1.0}}, 100);
        AddLayer(*Target, {{14, 1.0}}, 5000);
        ::Setup->E0 = 2000;
        ::Setup->SetAlpha(0);
        ::Setup->SetBeta(15 * kDeg);
        ::Setup->SetTheta(165 * kDeg);
        ::Setup->Calibration.Set_a(2);
        ::Setup->Calibration.Set_b(100);
        ::Setup->NdO = 2e11;
        ASSERT_TRUE(form->CreateAndSelectCrSecs());
        form->ReactionsMenuClick();
        ASSERT_TRUE(ReactionsChoosen);
        ASSERT_TRUE(form->SimulateSpectrum()) << ::testing::PrintToString(TakeMessages());
        SeriesToSpectrum(form->RBSChart()->SimSeries, &measured);
        std::mt19937 rng(seed);
        for (int c = 0; c <= measured.HighChannel; ++c)
            if (measured.Data[size_t(c)] > 0)
                measured.Data[size_t(c)] = double(std::poisson_distribution<long>(measured.Data[size_t(c)])(rng));
    }

    std::vector<std::pair<int, int>> Notices()
    {
        QCoreApplication::sendPostedEvents();
        std::vector<std::pair<int, int>> n;
        n.swap(notices);
        return n;
    }

    static void Type(TNumEdit* edit, const QString& text)
    {
        edit->setText(text);
        Q_EMIT edit->Exit();
    }

    std::vector<std::pair<int, int>> notices;
};

TEST_F(FitFormTest, RegionsCountBoundsAndMethodGoLiveIntoRegions)
{
    form->Action("&Calculate/F&it spectrum...")->trigger();
    ASSERT_TRUE(FitForm->isVisible());
    TRegionsEditor& r = *FitForm->RegionsEditor;
    Notices();

    struct CountCase {
        const char* typed;
        int count;
    } counts[] = {{"25", 20}, {"0", 1}, {"3", 3}};
    for (const CountCase& c : counts) {
        Type(r.NumRegionsEdit, c.typed);
        EXPECT_EQ(Regions->NumRegions(), c.count) << c.typed;
        EXPECT_EQ(r.NumRegionsEdit->text().toStdString(), std::to_string(c.count)) << c.typed;
        for (int i = 1; i <= 20; ++i)
            EXPECT_EQ(r.RegionInput(i).ChanMinEdit->isVisible(), i <= c.count) << c.typed << " row " << i;
        EXPECT_EQ(Notices(), (std::vector<std::pair<int, int>>{{WM_CHI2_CHANGE, 1}})) << c.typed;
    }

    // bounds kept within 0..8192
    Type(r.RegionInput(2).ChanMinEdit, "-5");
    Type(r.RegionInput(2).ChanMaxEdit, "9000");
    EXPECT_EQ(Regions->Region(2).MinChannel(), 0);
    EXPECT_EQ(Regions->Region(2).MaxChannel(), 8192);
    EXPECT_EQ(r.RegionInput(2).ChanMaxEdit->text(), "8192");
    EXPECT_EQ(Notices(), (std::vector<std::pair<int, int>>{{WM_CHI2_CHANGE, 1}, {WM_CHI2_CHANGE, 1}}));

    // a reversed pair is kept as typed, then swapped by "&Fit"
    Type(r.RegionInput(1).ChanMinEdit, "500");
    Type(r.RegionInput(1).ChanMaxEdit, "200");
    EXPECT_EQ(Regions->Region(1).MinChannel(), 500);
    EXPECT_EQ(Regions->Region(1).MaxChannel(), 200);
    Notices();
    FitForm->NdOCheck->setChecked(true);
    FitForm->FitButton->click();
    EXPECT_EQ(Regions->Region(1).MinChannel(), 200);
    EXPECT_EQ(Regions->Region(1).MaxChannel(), 500);
    EXPECT_EQ(r.RegionInput(1).ChanMinEdit->text(), "200");
    FitForm->NdOCheck->setChecked(false);
    // (the fit notice of that click reached the window and failed its input check)
    Notices();
    TakeMessages();

    // the method
    r.Chi2MethodGroup->button(1)->click();
    EXPECT_EQ(Regions->Chi2Evaluation, 1);
    EXPECT_EQ(Notices(), (std::vector<std::pair<int, int>>{{WM_CHI2_CHANGE, 2}}));
}

TEST_F(FitFormTest, LayerChoiceAndTheChecksOfFit)
{
    Target->Reset();
    for (int i = 0; i < 3; ++i)
        AddLayer(*Target, {{14, 1.0}}, 100);
    FitForm->LayerNr = 5;
    FitForm->show();
    EXPECT_EQ(FitForm->LayerNr, 3);
    EXPECT_EQ(FitForm->LayerCombo->count(), 3);
    EXPECT_EQ(FitForm->LayerCombo->currentText(), "Layer 3");
    Notices();

    // composition of a layer that does not exist
    FitForm->LayerNr = 0;
    FitForm->CompositionCheck->setChecked(true);
    EXPECT_FALSE(FitForm->FitClick());
    EXPECT_TRUE(Contains(TakeMessages(), "The selected layer 0 does not exist"));
    EXPECT_TRUE(Notices().empty());

    // nothing ticked and no iterations: both messages, nothing posted
    FitForm->CompositionCheck->setChecked(false);
    FitForm->LayerNr = 1;
    Type(FitForm->MaxIterationEdit, "0");
    EXPECT_EQ(FitForm->MaxIterations, 0);
    EXPECT_FALSE(FitForm->FitClick());
    const auto shown = TakeMessages();
    EXPECT_TRUE(Contains(shown, "Nothing to fit. Please check what to fit."));
    EXPECT_TRUE(Contains(shown, "The maximum number of iterations must be larger than 0"));
    EXPECT_TRUE(Notices().empty());

    // an accuracy of no size, below it or of no finite number: refused, nothing posted
    Type(FitForm->MaxIterationEdit, "100");
    FitForm->NdOCheck->setChecked(true);
    for (double accuracy : {0.0, -0.01, std::numeric_limits<double>::infinity(), std::nan("")}) {
        SCOPED_TRACE(accuracy);
        FitForm->MaxError = accuracy;
        EXPECT_FALSE(FitForm->FitClick());
        EXPECT_TRUE(Contains(TakeMessages(), "The fit accuracy must be a number larger than 0"));
        EXPECT_TRUE(Notices().empty());
    }
    Type(FitForm->MaxErrorEdit, "-0.5");
    EXPECT_FALSE(FitForm->FitClick());
    EXPECT_TRUE(Contains(TakeMessages(), "The fit accuracy must be a number larger than 0"));
    FitForm->NdOCheck->setChecked(false);
}

TEST_F(FitFormTest, AFitWhoseInputCheckFailsSaysSoAndReturnsFalse)
{
    Target->Reset();
    AddLayer(*Target, {{14, 0.5}, {8, 0.2}}, 1000);
    ReactionsChoosen = true;
    FitForm->NdOCheck->setChecked(true);
    EXPECT_FALSE(form->FitSpectrum());
    EXPECT_TRUE(Contains(TakeMessages(), "The sum of concentrations is not equal to 1"));
}

TEST_F(FitFormTest, AFitAsksForTheReactionsOnceAndACancelEndsIt)
{
    Target->Reset();
    AddLayer(*Target, {{79, 1.0}}, 100);
    ReactionsChoosen = false;
    int asked = 0;
    SetReactDialogHook([&asked](TReactForm& f) {
        // A command asking again and again would never end: the fourth answer is OK.
        if (++asked > 3) {
            ReactionsChoosen = true;
            return int(QDialog::Accepted);
        }
        f.CancelClick();
        return int(QDialog::Rejected);
    });
    FitForm->NdOCheck->setChecked(true);
    EXPECT_FALSE(form->FitSpectrum());
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(ReactionsChoosen);
    EXPECT_TRUE(Contains(TakeMessages(), "No cross-sections chosen"));
    EXPECT_FALSE(form->Busy());
}

// A fit and a pile-up request posted while a fit runs wait for its end:
// the dialogs that post them are disabled meanwhile, and the notices are
// handled one after the other once the first fit has finished.
TEST_F(FitFormTest, NoticesPostedDuringAFitAreHandledAfterIt)
{
    Target->Reset();
    AddLayer(*Target, {{79, 1.0}}, 100);
    AddLayer(*Target, {{14, 1.0}}, 3000);
    ::Setup->E0 = 2000;
    ::Setup->NdO = 1e11;
    ASSERT_TRUE(form->SimulateSpectrum());
    TSpectrum measured;
    SeriesToSpectrum(form->RBSChart()->SimSeries, &measured);
    SpectrumToExpSeries(&measured, form->RBSChart()->ExpSeries);
    // Counts per particle*sr of this target: the chart shows the model of
    // the present NdO exactly when it holds k * NdO counts.
    const double k = SumOf(form->RBSChart()->SimSeries) / 1e11;
    ::Setup->NdO = 1.2e11;
    ASSERT_TRUE(form->SimulateSpectrum());
    ::Setup->TReal = 100;
    ::Setup->TLive = 90;
    Calc->PUModel = 1;
    Calc->NumberofPUIterations = 1;
    FitForm->NdOCheck->setChecked(true);
    FitForm->MaxIterations = 5;
    FitForm->show();
    PileupSubtractForm->ShowForm();
    Notices();

    // The log: what ran in which order.
    std::vector<std::string> log;
    bool posted = false, dialogsEnabledDuringFit = true;
    auto* receiver = form->findChild<TChangeNoticeReceiver*>();
    QObject::connect(receiver, &TChangeNoticeReceiver::Notice, [&](int message, int) {
        if (message == WM_FIT_PERFORM)
            log.push_back("fit");
        if (message == WM_PILEUP_CALCULATE) {
            // the first fit's run is over: its fitted model is charted
            const double shown = SumOf(form->RBSChart()->SimSeries) / ::Setup->NdO;
            log.push_back(TBusyGuard::Active() || form->Busy() || std::abs(shown - k) > 1e-6 * k
                              ? "pile-up before the fit ended"
                              : "pile-up");
        }
    });
    Status->EventPump = [&] {
        if (!posted && TBusyGuard::Active()) {
            posted = true;
            dialogsEnabledDuringFit = FitForm->isEnabled() || PileupSubtractForm->isEnabled();
            Umessages::SendMessagePileupCalculate(pcCalculate);
            Umessages::SendMessageFitPerform(0);
        }
        QCoreApplication::processEvents();
    };
    Umessages::SendMessageFitPerform(0);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
    Status->EventPump = [] { QCoreApplication::processEvents(); };
    EXPECT_TRUE(posted);
    EXPECT_FALSE(dialogsEnabledDuringFit);
    EXPECT_EQ(log, (std::vector<std::string>{"fit", "pile-up", "fit"}));
    EXPECT_TRUE(FitForm->isEnabled());
    EXPECT_TRUE(PileupSubtractForm->isEnabled());
    EXPECT_FALSE(form->Busy());
    PileupSubtractForm->hide();
}

// 2 MeV 4He at 165 degrees on 100e15 Au/cm^2 on silicon; a measurement made
// from the calculation with the known calibration and particles*sr plus
// Poisson noise of a fixed seed; the model set off, then fitted from the window.
TEST_F(FitFormTest, FitFromTheWindowFindsTheKnownCalibrationAndParticles)
{
    const double a = 2.0, b = 100.0, NdO = 2e11;
    TSpectrum measured;
    ASSERT_NO_FATAL_FAILURE(MeasureAuOnSi(20261213, measured));
    ASSERT_GT(measured.HighChannel, 870); // the gold edge at (1845 - 100) / 2
    measured.FileName = "AuSi-2MeV-He.dat";
    SpectrumToExpSeries(&measured, form->RBSChart()->ExpSeries);

    Regions->SetNumRegions(1);
    Regions->Region(1).SetMinChannel(300);
    Regions->Region(1).SetMaxChannel(880);
    ::Setup->Calibration.Set_a(2.03);
    ::Setup->Calibration.Set_b(92);
    ::Setup->NdO = 1.06 * NdO;
    ASSERT_TRUE(form->SimulateSpectrum());
    const double simBefore = SumOf(form->RBSChart()->SimSeries);
    const QString chi2Before = form->StatusPanel(3)->text();
    SetupExperimentForm->ShowForm();

    form->Action("&Calculate/F&it spectrum...")->trigger();
    FitForm->CalibCheck->setChecked(true);
    FitForm->NdOCheck->setChecked(true);
    FitForm->ShowErrorCheck->setChecked(true);
    Type(FitForm->MaxIterationEdit, "300");
    Type(FitForm->MaxErrorEdit, "0.00001");
    EXPECT_EQ(FitForm->MaxIterations, 300);
    EXPECT_DOUBLE_EQ(FitForm->MaxError, 1e-5);
    Notices();
    FitForm->FitButton->click();
    Notices(); // the fit runs here
    Notices(); // the notices it posted
    EXPECT_TRUE(TakeMessages().empty());

    const Simfit::TFitSummary& s = Simfit::LastFitSummary();
    ASSERT_EQ(s.Kinds, (std::vector<int32_t>{1, 2, 3}));
    const double known[] = {a, b, NdO};
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_GT(s.Errors[i], 0) << i;
        EXPECT_LT(std::abs(s.Values[i] - known[i]), 3 * s.Errors[i])
            << "parameter " << i << ": " << s.Values[i] << " +- " << s.Errors[i];
    }
    EXPECT_NEAR(::Setup->Calibration.a(), s.Values[0], 1e-9);

    ASSERT_NE(FitResultWindowForm, nullptr);
    EXPECT_TRUE(FitResultWindowForm->isVisible());
    // the first line names the ending
    EXPECT_EQ(FitResultWindowForm->Label1->text().toStdString(),
              "Converged (" + std::to_string(s.Iterations) + " iterations)   Number of fit parameters: 3");
    ASSERT_EQ(FitResultWindowForm->NumResults, 3);
    for (int i = 1; i <= 45; ++i)
        EXPECT_EQ(FitResultWindowForm->ResultLabel(i)->isVisible(), i <= 3) << i;
    Grab(FitForm, "fitform");
    Grab(FitResultWindowForm, "fitresultform");
    GrabTheTools(*form);

    EXPECT_NE(SumOf(form->RBSChart()->SimSeries), simBefore);
    EXPECT_NE(form->StatusPanel(3)->text(), chi2Before);
    // Per degree of freedom: channels 300..880 (those above the gold edge
    // empty) less the 3 fitted parameters, the same in the status bar, the
    // chi-square window and the result window.
    EXPECT_DOUBLE_EQ(Regions->Chi2Red, Regions->Chi2 / (581 - 3));
    const QString reduced = QString::fromStdString(Numedit::FloatToStrX(3, Regions->Chi2 / 578));
    EXPECT_TRUE(form->StatusPanel(3)->text().endsWith("Χ²ᵣ: " + reduced)) << form->StatusPanel(3)->text().toStdString();
    EXPECT_TRUE(form->StatusPanel(3)->toolTip().startsWith("Χ²ᵣ = Χ² / (581 channels − 3 fitted parameters)"));
    EXPECT_TRUE(Chi2Form->Chi2Label->text().startsWith(form->StatusPanel(3)->text()));
    EXPECT_NE(FitResultWindowForm->Label2->text().indexOf(
                  QString::fromStdString("Reduced Chi^2: " + FitNumberText(4, s.Chi2 / 578))),
              -1)
        << FitResultWindowForm->Label2->text().toStdString();
    form->show();
    Chi2Form->show();
    desktoptest::ShotScreen("chi2-after-fit.png");
    Chi2Form->hide();
    // The fit's messages are whole in the status bar, or cut with an
    // ellipsis and whole in the tooltip.
    for (int panel : {0, 1}) {
        const TStatusPanelLabel* p = form->StatusPanel(panel);
        EXPECT_EQ(p->toolTip(), p->text()) << panel;
        if (p->fontMetrics().horizontalAdvance(p->text()) > p->contentsRect().width()) {
            EXPECT_TRUE(p->ShownText().endsWith(QChar(0x2026))) << panel << p->ShownText().toStdString();
        } else {
            EXPECT_EQ(p->ShownText(), p->text()) << panel;
        }
    }
    // the status bar: the ending, the chi-square at the start and the end,
    // the calibration fitted last
    EXPECT_EQ(form->StatusPanel(0)->text().toStdString(),
              "Fit converged after " + std::to_string(s.Iterations) + " iterations");
    const std::string detail = form->StatusPanel(1)->text().toStdString();
    EXPECT_EQ(detail.rfind("Χ² ", 0), 0u) << detail;
    EXPECT_NE(detail.find(" → "), std::string::npos) << detail;
    EXPECT_NE(detail.find("; errors estimated; general calibration fitted"), std::string::npos) << detail;
    // the open experiment dialog shows the fitted calibration
    EXPECT_EQ(SetupExperimentForm->EpChEdit->text().toStdString(), Numedit::FloatToStrX(5, ::Setup->Calibration.a()));
    SetupExperimentForm->hide();
    FitResultWindowForm->hide();
}

// After Esc or a failure that puts the start values back, every chi-square
// on screen is that of the values put back, as a calculation of them gives
// it: the status bar's "Χ² start → end", the chi-square panel and its
// tooltip, the chi-square window and an open "Fit Results" window; the chart
// holds their spectrum. So it is after Esc in the fit's first spectrum,
// before the start had a chi-square of the fit's own: the chart is then
// calculated for the values put back, whatever it held. Where the fit stops at its iteration limit, the
// panel counts the fitted parameters. 2 MeV 4He at 165 degrees on 100e15
// Au/cm^2 on silicon, a measurement with Poisson noise of a fixed seed, the
// calibration and particles*sr set off and fitted over channels 300..880
// (581 channels).
TEST_F(FitFormTest, AfterAnAbortOrARestoringFailureEveryChi2ShownIsTheRestoredModels)
{
    const double NdO = 2e11;
    TSpectrum measured;
    ASSERT_NO_FATAL_FAILURE(MeasureAuOnSi(20261215, measured));
    ASSERT_GT(measured.HighChannel, 880);
    measured.FileName = "AuSi-2MeV-He.dat";
    SpectrumToExpSeries(&measured, form->RBSChart()->ExpSeries);
    Regions->SetNumRegions(1);
    Regions->Region(1).SetMinChannel(300);
    Regions->Region(1).SetMaxChannel(880);
    Regions->Chi2Evaluation = 0;
    constexpr int channels = 581;

    // The spectrum of the model as it is, calculated by the engine alone
    // (the chart is not touched).
    auto modelSpectrum = [] { return fitproblems::CalculatedSpectrum(); };
    auto chartSpectrum = [this] {
        TSpectrum s;
        SeriesToSpectrum(form->RBSChart()->SimSeries, &s);
        return s;
    };

    form->show();
    form->Action("&Calculate/F&it spectrum...")->trigger();
    FitForm->CalibCheck->setChecked(true);
    FitForm->NdOCheck->setChecked(true);
    FitForm->ShowErrorCheck->setChecked(true);
    Type(FitForm->MaxIterationEdit, "300");
    Type(FitForm->MaxErrorEdit, "0.00001");
    Notices();

    enum TEnding { Esc, Error };
    const struct {
        const char* name;
        TEnding ending;
        // the chart holds the spectrum of other values than the fit's start
        bool otherChart;
        const char* begins;
        // the spectrum of the fit in which Esc is pressed
        int escIn = 20;
    } cases[] = {
        {"Esc, the chart of the start values", Esc, false, "Fit aborted after "},
        {"Esc, the model edited after the chart's calculation", Esc, true, "Fit aborted after "},
        {"an error in a calculation", Error, false, "Fit failed after "},
        {"Esc in the first spectrum, the chart of the start values", Esc, false, "Fit aborted after 0 iterations", 1},
        {"Esc in the first spectrum, the model edited after the chart's calculation", Esc, true,
         "Fit aborted after 0 iterations", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double a = 2.01, b = 97, ndo = 1.06 * NdO;
        ::Setup->Calibration.Set_a(a);
        ::Setup->Calibration.Set_b(b);
        ::Setup->NdO = c.otherChart ? 1.3 * NdO : ndo;
        ASSERT_TRUE(form->SimulateSpectrum());
        ::Setup->NdO = ndo;
        const TSpectrum charted = chartSpectrum();
        // the result window of an earlier fit, still open
        TFitResultTexts earlier;
        earlier.Label1 = "Converged (12 iterations)   Number of fit parameters: 3";
        earlier.Label2 = "Chi^2: 572.3000   Reduced Chi^2: 0.9897   Quality of fit Q: 0.5600";
        earlier.NumResults = 3;
        for (int i = 1; i <= 3; ++i) {
            earlier.ResultLabel[size_t(i)] = "Result " + std::to_string(i);
            earlier.ResultVisible[size_t(i)] = true;
        }
        FitResultWindowForm->ShowResults(earlier);
        Chi2Form->show();

        // Esc in the twentieth (or the first) spectrum of the fit, or an
        // error in its calculation after some forty progress reports; the
        // panel then shows the lowest chi-square the fit has met, if any.
        int spectra = 0, reports = 0;
        bool ended = false;
        QString panelInFit;
        Status->CalculationStep = [&](int32_t Step) {
            if (c.ending == Esc && !ended && Step == 1 && ++spectra == c.escIn) {
                ended = true;
                panelInFit = form->StatusPanel(3)->text();
                Status->AbortCalculation = true;
            }
        };
        Status->EventPump = [&] {
            if (c.ending == Error && !ended && TBusyGuard::Active() && ++reports == 40) {
                ended = true;
                panelInFit = form->StatusPanel(3)->text();
                throw std::runtime_error("Problem calculating spectrum");
            }
            QCoreApplication::processEvents();
        };
        FitForm->FitButton->click();
        Notices(); // the fit runs here
        Status->CalculationStep = nullptr;
        Status->EventPump = [] { QCoreApplication::processEvents(); };
        Notices();
        ASSERT_TRUE(ended);
        TakeMessages(); // the warning "Fit aborted" or "Fit failed"

        const Simfit::TFitSummary& s = Simfit::LastFitSummary();
        ASSERT_TRUE(s.Restored);
        EXPECT_EQ(s.Ending.rfind(c.begins, 0), 0u) << s.Ending;
        const bool first = c.escIn == 1;
        EXPECT_EQ(s.Iterations > 0, !first);
        EXPECT_EQ(std::isnan(s.StartChi2), first);
        EXPECT_EQ(::Setup->Calibration.a(), a);
        EXPECT_EQ(::Setup->Calibration.b(), b);
        EXPECT_EQ(::Setup->NdO, ndo);

        // what the window shows, before the calculation below writes its
        // progress into the status bar
        if (c.ending == Esc && !c.otherChart) {
            desktoptest::Shot(form.get(),
                              first ? "mainwindow-fit-aborted-first-spectrum.png" : "mainwindow-fit-aborted.png");
            if (!first)
                desktoptest::ShotScreen("screen-fit-aborted.png");
        }
        const std::string ending = form->StatusPanel(0)->text().toStdString();
        const std::string detail = form->StatusPanel(1)->text().toStdString();
        // the values put back, calculated on their own
        const TSpectrum model = modelSpectrum();
        const double chi2 = Simfit::Chi2OfSpectra(measured, model, 0);
        ASSERT_EQ(Simfit::NumDataPoints(measured, 0), channels);
        const std::string chi2Text = Numedit::FloatToStrX(1, chi2);
        // the fit had shown a lower chi-square of its own
        if (!first) {
            EXPECT_NE(panelInFit.toStdString().rfind("Χ²: " + chi2Text + " ", 0), 0u) << panelInFit.toStdString();
        }

        // the chart holds the spectrum of these values; one of them already
        // there is kept as it was (no calculation after Esc)
        const TSpectrum shown = chartSpectrum();
        ASSERT_GE(shown.HighChannel, 880);
        for (int ch = 0; ch <= 880; ++ch)
            ASSERT_NEAR(shown.Data[size_t(ch)], model.Data[size_t(ch)], 1e-9 * std::max(1.0, model.Data[size_t(ch)]))
                << "channel " << ch;
        if (c.ending == Esc && !c.otherChart) {
            EXPECT_EQ(shown.Data, charted.Data);
        }

        // the status bar: the ending, then the chi-square of the values put
        // back at both ends
        EXPECT_EQ(ending, s.Ending);
        EXPECT_EQ(detail.rfind("Χ² " + chi2Text + " → " + chi2Text + ";", 0), 0u) << detail;
        // the panel, per degree of freedom of a model outside a fit
        EXPECT_NEAR(Regions->Chi2, chi2, 1e-9 * chi2);
        EXPECT_NEAR(Regions->Chi2Red, chi2 / channels, 1e-9 * chi2);
        const QString panel = form->StatusPanel(3)->text();
        EXPECT_EQ(panel.toStdString(), "Χ²: " + chi2Text + "   Χ²ᵣ: " + Numedit::FloatToStrX(3, chi2 / channels));
        EXPECT_TRUE(form->StatusPanel(3)->toolTip().startsWith("Χ²ᵣ = Χ² / (581 channels − 0 fitted parameters)"))
            << form->StatusPanel(3)->toolTip().toStdString();
        EXPECT_TRUE(Chi2Form->Chi2Label->text().startsWith(panel + "\n" + "Χ²ᵣ = Χ² / (581 channels − 0"))
            << Chi2Form->Chi2Label->text().toStdString();
        // the open result window: the ending and the chi-square of the
        // values put back; no fitted values
        ASSERT_TRUE(FitResultWindowForm->isVisible());
        EXPECT_EQ(FitResultWindowForm->Label1->text().toStdString(), s.Ending);
        const std::string label2 = FitResultWindowForm->Label2->text().toStdString();
        EXPECT_EQ(label2.rfind("Chi^2: " + FitNumberText(4, chi2) +
                                   "   Reduced Chi^2: " + FitNumberText(4, chi2 / channels) + "   Quality of fit Q: ",
                               0),
                  0u)
            << label2;
        EXPECT_EQ(FitResultWindowForm->NumResults, 0);
        for (int i = 1; i <= 3; ++i)
            EXPECT_FALSE(FitResultWindowForm->ResultLabel(i)->isVisible()) << i;

        // a calculation of the same values shows the same
        form->CalculateSpectrumClick();
        EXPECT_EQ(form->StatusPanel(3)->text(), panel);
        Chi2Form->hide();
        FitResultWindowForm->hide();
    }

    // Where the fit stopped at its iteration limit the values are fitted
    // ones: the panel counts the three parameters, as the result window does.
    Type(FitForm->MaxIterationEdit, "2");
    Notices();
    FitForm->FitButton->click();
    Notices();
    Notices();
    TakeMessages();
    const Simfit::TFitSummary& s = Simfit::LastFitSummary();
    ASSERT_EQ(s.End, Simfit::TFitEnd::IterationLimit);
    EXPECT_DOUBLE_EQ(Regions->Chi2Red, Regions->Chi2 / (channels - 3));
    EXPECT_TRUE(form->StatusPanel(3)->toolTip().startsWith("Χ²ᵣ = Χ² / (581 channels − 3 fitted parameters)"))
        << form->StatusPanel(3)->toolTip().toStdString();
    ASSERT_TRUE(FitResultWindowForm->isVisible());
    EXPECT_NE(FitResultWindowForm->Label2->text().indexOf(
                  QString::fromStdString("Reduced Chi^2: " + FitNumberText(4, s.Chi2 / (channels - 3)))),
              -1)
        << FitResultWindowForm->Label2->text().toStdString();
    FitResultWindowForm->hide();
}

// The example's case as a new user meets it: 2 MeV 4He at 165 degrees on
// 590e15 Au/cm^2 on silicon, a measurement made from the calculation (offset
// 50 keV, 2 keV/channel, 2.0E+10 particles*sr) with Poisson noise of a fixed
// seed; the model set off to offset 56 keV, 2.2E+10 and Au 480, the
// calibration, particles*sr and the gold layer fitted with the dialog's
// defaults and the errors asked for. Every press of Fit ends converged at the
// minimum (found by a fit from the truth at accuracy 1e-5) with an error for
// every parameter, or says that it reached the iteration limit, never higher
// than it began; a Fit from the converged point moves no value by more than
// its error.
TEST_F(FitFormTest, FitsWithTheDefaultsEndAtTheMinimumWithTheirErrors)
{
    constexpr double kDeg = 3.141592653589793 / 180;
    const double a = 2.0, b = 50.0, NdO = 2e10, Au = 590;
    Target->Reset();
    AddLayer(*Target, {{79, 1.0}}, Au);
    AddLayer(*Target, {{14, 1.0}}, 20000);
    ::Setup->E0 = 2000;
    ::Setup->SetAlpha(0);
    ::Setup->SetBeta(15 * kDeg);
    ::Setup->SetTheta(165 * kDeg);
    ::Setup->Calibration.Set_a(a);
    ::Setup->Calibration.Set_b(b);
    ::Setup->SSDEnergyResolution.SetFWHM(15);
    ::Setup->NdO = NdO;
    ASSERT_TRUE(form->CreateAndSelectCrSecs());
    form->ReactionsMenuClick();
    ASSERT_TRUE(ReactionsChoosen);
    ASSERT_TRUE(form->SimulateSpectrum()) << ::testing::PrintToString(TakeMessages());
    TSpectrum measured;
    SeriesToSpectrum(form->RBSChart()->SimSeries, &measured);
    std::mt19937 rng(4711);
    for (int c = 0; c <= measured.HighChannel; ++c)
        if (measured.Data[size_t(c)] > 0)
            measured.Data[size_t(c)] = double(std::poisson_distribution<long>(measured.Data[size_t(c)])(rng));
    ASSERT_GT(measured.HighChannel, 900); // the gold edge at (1845 - 50) / 2
    SpectrumToExpSeries(&measured, form->RBSChart()->ExpSeries);
    Regions->SetNumRegions(1);
    Regions->Region(1).SetMinChannel(100);
    Regions->Region(1).SetMaxChannel(8192);
    Regions->Chi2Evaluation = 0;

    // the minimum, from the truth
    double chi2Min = 0;
    {
        bool failed = false;
        std::string reason;
        Simfit::Fit(true, true, false, true, 1, 0, measured, 1000, 1e-5, false, 0, chi2Min, failed, reason);
        ASSERT_FALSE(failed) << reason;
        ASSERT_GT(chi2Min, 0);
    }

    ::Setup->Calibration.Set_a(a);
    ::Setup->Calibration.Set_b(56);
    ::Setup->NdO = 2.2e10;
    Target->Layer(1).SetElementAmount(1, 480);
    ASSERT_TRUE(form->SimulateSpectrum());
    form->Action("&Calculate/F&it spectrum...")->trigger();
    EXPECT_EQ(FitForm->MaxIterations, 50);
    EXPECT_DOUBLE_EQ(FitForm->MaxError, 0.01);
    FitForm->CalibCheck->setChecked(true);
    FitForm->NdOCheck->setChecked(true);
    FitForm->CompositionCheck->setChecked(true);
    FitForm->ShowErrorCheck->setChecked(true);
    // Each press either ends converged at the minimum or says that the
    // iteration limit was reached; it never ends higher than it began.
    Simfit::TFitSummary first;
    double chi2Before = std::numeric_limits<double>::infinity();
    for (int press = 1; press <= 10; ++press) {
        SCOPED_TRACE(press);
        FitForm->FitButton->click();
        Notices(); // the fit runs here
        first = Simfit::LastFitSummary();
        EXPECT_LE(first.Chi2, chi2Before);
        chi2Before = first.Chi2;
        if (first.End == Simfit::TFitEnd::Converged)
            break;
        ASSERT_EQ(first.End, Simfit::TFitEnd::IterationLimit);
        ASSERT_EQ(first.Iterations, 50);
        TakeMessages(); // the warning of the iteration limit
    }
    EXPECT_TRUE(TakeMessages().empty());
    ASSERT_EQ(first.Kinds, (std::vector<int32_t>{1, 2, 3, 5}));
    ASSERT_EQ(first.End, Simfit::TFitEnd::Converged);
    EXPECT_LE(first.Chi2 - chi2Min, std::max(1.0, Simfit::ReducedChi2(chi2Min, Simfit::NumDataPoints(measured, 0), 4)))
        << "minimum " << chi2Min;
    for (size_t p = 0; p < 4; ++p)
        EXPECT_GT(first.Errors[p], 0) << p << ": " << Simfit::ErrorWhyText(first.Why[p]);
    Grab(FitResultWindowForm, "fitresultform-converged");
    Grab(&*form, "mainwindow-fit-converged");

    FitForm->FitButton->click();
    Notices();
    EXPECT_TRUE(TakeMessages().empty());
    const Simfit::TFitSummary& second = Simfit::LastFitSummary();
    EXPECT_EQ(second.End, Simfit::TFitEnd::Converged);
    EXPECT_LE(second.Chi2, first.Chi2);
    for (size_t p = 0; p < 4; ++p)
        EXPECT_LE(std::fabs(second.Values[p] - first.Values[p]), first.Errors[p])
            << p << ": " << first.Values[p] << " -> " << second.Values[p] << ", error " << first.Errors[p];
    FitResultWindowForm->hide();
}

// A document in the IBA data format whose one energy calibration names the
// beam's ion (the reader sets the general calibration and the ion's own
// alike, and the calculation places the counts with the ion's): fitting the
// calibration recovers the one the measurement was made with, and the top
// axis shows the energies of the fitted calibration.
TEST_F(FitFormTest, ACalibrationNamingTheBeamsIonIsFittedAndTheTopAxisFollows)
{
    auto document = [](double a, double b, const std::string& counts) {
        std::string x, y;
        std::istringstream in(counts);
        int ch = 0;
        for (std::string v; in >> v; ++ch) {
            x += std::to_string(ch) + " ";
            y += v + " ";
        }
        return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<idf xmlns="http://idf.schemas.itn.pt">
  <sample>
    <structure><layeredstructure><layers>
      <layer>
        <layerthickness units="1e15at/cm2">390</layerthickness>
        <layerelements>
          <layerelement><name>Co</name><concentration units="fraction">0.5</concentration></layerelement>
          <layerelement><name>Pt</name><concentration units="fraction">0.5</concentration></layerelement>
        </layerelements>
      </layer>
      <layer>
        <layerthickness units="1e15at/cm2">20000</layerthickness>
        <layerelements>
          <layerelement><name>Si</name><concentration units="fraction">1</concentration></layerelement>
        </layerelements>
      </layer>
    </layers></layeredstructure></structure>
    <spectra>
      <spectrum>
        <beam>
          <beamparticle>4He</beamparticle>
          <beamenergy units="keV">2000</beamenergy>
        </beam>
        <geometry>
          <geometrytype>ibm</geometrytype>
          <incidenceangle units="degree">0</incidenceangle>
          <scatteringangle units="degree">165</scatteringangle>
        </geometry>
        <detection>
          <detector><solidangle units="msr">3.2</solidangle></detector>
        </detection>
        <calibrations>
          <energycalibrations>
            <energycalibration>
              <calibrationion>4He</calibrationion>
              <calibrationparameters>
                <calibrationparameter units="keV">)") +
               std::to_string(b) + R"(</calibrationparameter>
                <calibrationparameter units="keV/channel">)" +
               std::to_string(a) + R"(</calibrationparameter>
              </calibrationparameters>
            </energycalibration>
          </energycalibrations>
        </calibrations>
        <log><collectedcharge>5</collectedcharge></log>
        <data>
          <channelmode>left</channelmode>
          <simpledata>
            <x>)" +
               x + "</x>\n            <y>" + y + R"(</y>
          </simpledata>
        </data>
      </spectrum>
    </spectra>
  </sample>
</idf>
)";
    };

    // the measurement: the calculation at 2.28 keV/channel + 105 keV with
    // Poisson noise of a fixed seed
    const std::string truthFile = path("truth.xml");
    testsupport::writeFile(truthFile, document(2.28, 105, "0 0 0"));
    ASSERT_TRUE(form->OpenTVDFile(truthFile, -1)) << ::testing::PrintToString(TakeMessages());
    TakeMessages(); // the reader's remark on the exit angle
    const int He = Projectile->Z;
    ASSERT_EQ(He, 2);
    ASSERT_TRUE(::Setup->Calibration.UseElementCalibration[size_t(He)]);
    ASSERT_DOUBLE_EQ(::Setup->Calibration.ElementCalibration[size_t(He)].a(), 2.28);
    ASSERT_DOUBLE_EQ(::Setup->Calibration.a(), 2.28);
    ASSERT_TRUE(form->CreateAndSelectCrSecs());
    form->ReactionsMenuClick();
    ASSERT_TRUE(ReactionsChoosen);
    ASSERT_TRUE(form->SimulateSpectrum()) << ::testing::PrintToString(TakeMessages());
    TSpectrum truth;
    SeriesToSpectrum(form->RBSChart()->SimSeries, &truth);
    ASSERT_GT(truth.HighChannel, 760); // the Pt edge at (1845 - 105) / 2.28
    std::mt19937 rng(2028);
    std::string counts;
    for (int c = 0; c <= truth.HighChannel; ++c) {
        const double mean = truth.Data[size_t(c)];
        counts += std::to_string(mean > 0 ? std::poisson_distribution<long>(mean)(rng) : 0L) + " ";
    }

    // the document to fit: the measurement with the calibration 2.25 / 100
    const std::string file = path("shifted.xml");
    testsupport::writeFile(file, document(2.25, 100, counts));
    ASSERT_TRUE(form->OpenTVDFile(file, -1)) << ::testing::PrintToString(TakeMessages());
    TakeMessages(); // the reader's remark on the exit angle
    ASSERT_DOUBLE_EQ(::Setup->Calibration.ElementCalibration[size_t(He)].a(), 2.25);
    ASSERT_DOUBLE_EQ(::Setup->Calibration.a(), 2.25);
    Regions->SetNumRegions(1);
    Regions->Region(1).SetMinChannel(200);
    Regions->Region(1).SetMaxChannel(8192);
    Regions->Chi2Evaluation = 0;
    form->Action("&Calculate/F&it spectrum...")->trigger();
    FitForm->CalibCheck->setChecked(true);
    FitForm->NdOCheck->setChecked(true);
    FitForm->ShowErrorCheck->setChecked(true);
    Type(FitForm->MaxIterationEdit, "300");
    Type(FitForm->MaxErrorEdit, "0.0001");
    Notices();
    FitForm->FitButton->click();
    Notices(); // the fit runs here
    Notices();
    {
        const auto messages = TakeMessages();
        EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    }

    const Simfit::TFitSummary& s = Simfit::LastFitSummary();
    ASSERT_EQ(s.Kinds, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(s.Calibration, "He and general");
    ASSERT_GT(s.Errors[0], 0);
    ASSERT_GT(s.Errors[1], 0);
    const TCalibrationData& ion = ::Setup->Calibration.ElementCalibration[size_t(He)];
    EXPECT_LT(std::fabs(ion.a() - 2.28), 3 * s.Errors[0]) << ion.a() << " +- " << s.Errors[0];
    EXPECT_LT(std::fabs(ion.b() - 105), 3 * s.Errors[1]) << ion.b() << " +- " << s.Errors[1];
    EXPECT_EQ(::Setup->Calibration.a(), ion.a());
    EXPECT_EQ(::Setup->Calibration.b(), ion.b());
    EXPECT_NE(FitResultWindowForm->ResultLabel(1)->text().toStdString().find("(He and general calibration)"),
              std::string::npos);

    // the top axis: every energy tick stands at the channel of that energy
    // in the fitted calibration
    auto ticker = qSharedPointerDynamicCast<QCPAxisTickerText>(form->RBSChart()->xAxis2->ticker());
    ASSERT_TRUE(ticker);
    ASSERT_GT(ticker->ticks().size(), 3);
    for (auto it = ticker->ticks().cbegin(); it != ticker->ticks().cend(); ++it) {
        bool ok = false;
        const double E = QLocale().toDouble(it.value(), &ok);
        ASSERT_TRUE(ok) << it.value().toStdString();
        EXPECT_NEAR(E, ion.a() * it.key() + ion.b(), 1e-6 * std::max(1.0, std::fabs(E))) << it.key();
    }
    FitResultWindowForm->hide();
}

// A region typed backwards, From above To, is the region between its bounds
// at once: while the pair still reads as typed, the chi-square panel and the
// Χ² window show the chi-square over channels 100 to 500, the same text a
// calculation (F9) of the swapped region shows; the Χ² window's Ok and the
// fit dialog's Close then swap the pair.
TEST_F(FitFormTest, ARegionTypedBackwardsShowsTheChi2OfItsSwap)
{
    TSpectrum measured;
    ASSERT_NO_FATAL_FAILURE(MeasureAuOnSi(20261215, measured));
    SpectrumToExpSeries(&measured, form->RBSChart()->ExpSeries);
    ::Setup->NdO = 2.1e11;

    // F9 over channels 100 to 500
    Regions->SetNumRegions(1);
    Regions->Region(1).SetMinChannel(100);
    Regions->Region(1).SetMaxChannel(500);
    ASSERT_TRUE(form->SimulateSpectrum());
    Notices();
    form->Action("Too&ls/Χ² &evaluation...")->trigger();
    ASSERT_TRUE(Chi2Form->isVisible());
    const QString panel = form->StatusPanel(3)->text();
    const QString window = Chi2Form->Chi2Label->text();
    ASSERT_TRUE(window.startsWith(panel + "\nΧ²ᵣ = Χ² / (401 channels")) << window.toStdString();
    ASSERT_GT(Regions->Chi2, 0);
    Chi2Form->CancelButton->click();

    Regions->Region(1).SetMinChannel(600);
    Regions->Region(1).SetMaxChannel(700);
    const auto backwards = [this](TRegionsEditor& r) {
        Type(r.RegionInput(1).ChanMinEdit, "500");
        Type(r.RegionInput(1).ChanMaxEdit, "100");
        Notices();
        EXPECT_EQ(r.RegionInput(1).ChanMinEdit->text(), "500");
        EXPECT_EQ(r.RegionInput(1).ChanMaxEdit->text(), "100");
    };

    // in the Χ² window
    form->Action("Too&ls/Χ² &evaluation...")->trigger();
    backwards(*Chi2Form->RegionsEditor);
    EXPECT_EQ(form->StatusPanel(3)->text(), panel);
    EXPECT_EQ(Chi2Form->Chi2Label->text(), window);
    Grab(Chi2Form, "chi2form-backwards");
    Chi2Form->OkButton->click();
    EXPECT_EQ(Regions->Region(1).MinChannel(), 100);
    EXPECT_EQ(Regions->Region(1).MaxChannel(), 500);

    // in the fit dialog, the Χ² window open beside it
    Regions->Region(1).SetMinChannel(600);
    Regions->Region(1).SetMaxChannel(700);
    Chi2Form->show();
    form->Action("&Calculate/F&it spectrum...")->trigger();
    ASSERT_TRUE(FitForm->isVisible());
    backwards(*FitForm->RegionsEditor);
    EXPECT_EQ(form->StatusPanel(3)->text(), panel);
    EXPECT_EQ(Chi2Form->Chi2Label->text(), window);
    Grab(FitForm, "fitform-backwards");
    form->show();
    desktoptest::ShotScreen("chi2-backwards-region.png");
    ASSERT_NE(FitForm->findChild<QPushButton*>("CloseButton"), nullptr);
    FitForm->findChild<QPushButton*>("CloseButton")->click();
    EXPECT_EQ(Regions->Region(1).MinChannel(), 100);
    EXPECT_EQ(Regions->Region(1).MaxChannel(), 500);
    Chi2Form->hide();
    Notices();
}

TEST_F(FitFormTest, Chi2DialogCancelRestoresTheRegionsAndOkSwapsAReversedPair)
{
    Regions->SetNumRegions(2);
    Regions->Region(1).SetMinChannel(10);
    Regions->Region(1).SetMaxChannel(20);
    Regions->Region(2).SetMinChannel(30);
    Regions->Region(2).SetMaxChannel(40);
    Regions->Chi2Evaluation = 0;
    form->Action("Too&ls/Χ² &evaluation...")->trigger();
    ASSERT_TRUE(Chi2Form->isVisible());
    TRegionsEditor& r = *Chi2Form->RegionsEditor;
    EXPECT_FALSE(r.RegionInput(3).ChanMinEdit->isVisible());
    Type(r.NumRegionsEdit, "3");
    Type(r.RegionInput(1).ChanMinEdit, "15");
    Type(r.RegionInput(2).ChanMaxEdit, "400");
    r.Chi2MethodGroup->button(1)->click();
    EXPECT_EQ(Regions->Chi2Evaluation, 1);
    Notices();

    Chi2Form->CancelButton->click();
    EXPECT_FALSE(Chi2Form->isVisible());
    EXPECT_EQ(Regions->NumRegions(), 2);
    EXPECT_EQ(Regions->Region(1).MinChannel(), 10);
    EXPECT_EQ(Regions->Region(2).MaxChannel(), 40);
    EXPECT_EQ(Regions->Chi2Evaluation, 0);
    EXPECT_EQ(Notices(), (std::vector<std::pair<int, int>>{{WM_CHI2_CHANGE, 1}}));

    Chi2Form->show();
    Type(r.RegionInput(2).ChanMinEdit, "500");
    Grab(Chi2Form, "chi2form");
    Chi2Form->OkButton->click();
    EXPECT_FALSE(Chi2Form->isVisible());
    EXPECT_EQ(Regions->Region(2).MinChannel(), 40);
    EXPECT_EQ(Regions->Region(2).MaxChannel(), 500);
}

} // namespace
