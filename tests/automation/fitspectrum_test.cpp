// The fit and spectrum objects in-process, over a started program with its
// main window (offscreen, no bus): the spectrum ids against the chart's
// named series, channel reads and deletes, the fit options and regions with
// their limits, the chi-square method through the fit dialog, the
// chi-square sum worked by hand, element and isotope ids after a
// calculation, the acquisition time of an imported measurement, and the fit
// options that FitSpectrum refuses as the fit dialog does.
#include "../desktop/desktopfixture.h"

#include "automation/app.h"
#include "automation/calc.h"
#include "automation/crosssec.h"
#include "automation/fit.h"
#include "automation/projectile.h"
#include "automation/setup.h"
#include "automation/spectrum.h"
#include "automation/target.h"
#include "desktop/chart/rbschart.h"
#include "desktop/dialogs/fitform.h"
#include "desktop/mainwindow/mainform.h"
#include "engine/modelobjects.h"
#include "engine/regions.h"
#include "engine/simfit.h"
#include "engine/status.h"
#include "foundation/messagedlgx.h"
#include "foundation/windowkit/numedit.h"
#include "foundation/umessages.h"
#include "physics/calc.h"
#include "physics/target.h"
#include "platform/dbus/automation.h"

#include <QCheckBox>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

void Fill(QCPGraph* Series, const std::vector<double>& Counts)
{
    Series->data()->clear();
    for (size_t i = 0; i < Counts.size(); ++i)
        Series->addData(double(i), Counts[i]);
}

} // namespace

class FitSpectrumTest : public DesktopTest {
public:
    void SetUp() override
    {
        DesktopTest::SetUp();
        TakeMessages();
    }
    void TearDown() override
    {
        Status->EventPump = nullptr;
        Status->CalculationStep = nullptr;
        Status->AbortCalculation = false;
        DesktopTest::TearDown();
    }
    TRBSChart& Chart() { return *form->RBSChart(); }

    // Gold 100 on silicon, its own calculated spectrum (rounded) as the
    // measurement, and a fit of particles*sr and the gold layer's amount
    // over the whole spectrum from channel 100.
    void SetUpGoldFit()
    {
        Target->DeleteAllLayer();
        AddLayer(*Target, {{79, 1.0}}, 100);
        AddLayer(*Target, {{14, 1.0}}, 5000);
        app.put_ShowMessages(false);
        // A client with messages off chooses the cross sections itself.
        uOleAuto::TCrossSec choice;
        choice.SelectRutherfordAll();
        ASSERT_TRUE(app.CalculateSpectrumFast()) << app.get_LastMessage().toStdString();
        std::vector<double> counts;
        for (int i = 0; i < TRBSChart::PointCount(Chart().SimSeries); ++i)
            counts.push_back(std::round(TRBSChart::PointY(Chart().SimSeries, i)));
        Fill(Chart().ExpSeries, counts);
        fit.put_NumberOfRegions(1);
        fit.put_RegionMinChannel(1, 100);
        fit.put_RegionMaxChannel(1, 8192);
        fit.put_EnergyCalibration(false);
        fit.put_LayerRoughness(false);
        fit.put_ParticlesSr(true);
        fit.put_LayerComposition(true);
        fit.put_LayerNr(1);
    }

    uOleAuto::TApp app;
    uOleAuto::TFit fit;
    uOleAuto::TSpectrum spectrum;
};

// ---- spectrum ids ----------------------------------------------------------

// Each series named by the chart holds its id as counts: reading id k by
// number must give k, whatever order the chart keeps its series in.
TEST_F(FitSpectrumTest, EachIdReadsItsOwnSeries)
{
    TRBSChart& c = Chart();
    Fill(c.ExpSeries, {1, 1, 1});
    Fill(c.SimSeries, {2, 2, 2});
    Fill(c.ExpSmoothSeries, {3, 3, 3});
    Fill(c.PileupSeries, {4, 4, 4});
    Fill(c.DSBackgroundSeries, {5, 5, 5});
    for (int i = 1; i <= TRBSChart::NumElementSeries; ++i)
        Fill(c.ElementSeries[size_t(i)], {double(5 + i), double(5 + i), double(5 + i)});

    for (int id = 1; id <= 45; ++id) {
        SCOPED_TRACE(id);
        EXPECT_EQ(spectrum.Data(id, 0), id);
        EXPECT_EQ(spectrum.get_NumberOfChannels(id), 3);
        EXPECT_EQ(spectrum.DataArray(id), QList<double>({double(id), double(id), double(id)}));
        EXPECT_EQ(spectrum.Integrate(id, 0, 2), 3.0 * id);
    }
    for (int id : {0, -1, 46, 1000}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(spectrum.Data(id, 0), 0);
        EXPECT_EQ(spectrum.get_NumberOfChannels(id), 0);
        EXPECT_TRUE(spectrum.DataArray(id).isEmpty());
        EXPECT_EQ(spectrum.Integrate(id, 0, 2), 0);
    }
}

TEST_F(FitSpectrumTest, ChannelReadsStayInsideTheSeries)
{
    std::vector<double> counts(1000);
    for (size_t i = 0; i < counts.size(); ++i)
        counts[i] = double(i % 7) + 0.5;
    Fill(Chart().ExpSeries, counts);
    const int n = spectrum.get_NumberOfChannels(1);
    ASSERT_EQ(n, 1000);
    EXPECT_EQ(spectrum.Data(1, n), 0);
    EXPECT_EQ(spectrum.Data(1, n - 1), counts[999]);
    EXPECT_EQ(spectrum.Data(1, -1), 0);
    double sum = 0;
    for (int i = 100; i <= 500; ++i)
        sum += counts[size_t(i)];
    EXPECT_EQ(spectrum.Integrate(1, 500, 100), sum);
    EXPECT_EQ(spectrum.Integrate(1, 100, 500), sum);
    // Bounds beyond the series are clamped to it.
    double all = 0;
    for (double v : counts)
        all += v;
    EXPECT_EQ(spectrum.Integrate(1, -50, 5000), all);
    // An empty series reads as nothing.
    EXPECT_TRUE(spectrum.DataArray(4).isEmpty());
    EXPECT_EQ(spectrum.get_NumberOfChannels(4), 0);
}

TEST_F(FitSpectrumTest, DataArrayOf8193ChannelsIsOneQuickCall)
{
    std::vector<double> counts(8193);
    for (size_t i = 0; i < counts.size(); ++i)
        counts[i] = double(i);
    Fill(Chart().SimSeries, counts);
    QElapsedTimer clock;
    clock.start();
    const QList<double> array = spectrum.DataArray(2);
    const qint64 us = clock.nsecsElapsed() / 1000;
    std::printf("DataArray of 8193 channels: %lld us\n", static_cast<long long>(us));
    ASSERT_EQ(array.size(), 8193);
    EXPECT_EQ(array[8192], 8192);
}

// Delete empties the series of the id (1 with its smoothed copy, 2 with
// every element series) and nothing else.
TEST_F(FitSpectrumTest, DeleteEmptiesTheSeriesOfItsId)
{
    struct TCase {
        int id;
        std::vector<int> emptied;
    };
    const TCase cases[] = {
        {1, {1, 3}}, {2, {2, 6, 7, 45}}, {3, {3}}, {4, {4}}, {5, {5}}, {7, {7}}, {46, {}}, {0, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.id);
        for (int id = 1; id <= 45; ++id)
            Fill(uOleAuto::TSpectrum::Series(id), {double(id), double(id)});
        Chart().ElementSeries[1]->Z = 14;
        DataSaved = true;
        spectrum.Delete(c.id);
        for (int id = 1; id <= 45; ++id) {
            const bool gone =
                std::find(c.emptied.begin(), c.emptied.end(), id) != c.emptied.end() || (c.id == 2 && id >= 6);
            EXPECT_EQ(spectrum.get_NumberOfChannels(id), gone ? 0 : 2) << "id " << id;
        }
        EXPECT_EQ(bool(DataSaved), c.emptied.empty());
        if (c.id == 2) {
            EXPECT_EQ(Chart().ElementSeries[1]->Z, 0);
        }
    }
}

TEST_F(FitSpectrumTest, AxesAndTheAutoScaleMark)
{
    EXPECT_TRUE(spectrum.get_AutoScale()); // a new document scales
    spectrum.put_AutoScale(false);
    EXPECT_FALSE(form->AutoScaling());
    spectrum.put_BottomAxisMin(100);
    spectrum.put_BottomAxisMax(600);
    spectrum.put_LeftAxisMin(5);
    spectrum.put_LeftAxisMax(2000);
    EXPECT_EQ(Chart().xAxis->range(), QCPRange(100, 600));
    EXPECT_EQ(Chart().yAxis->range(), QCPRange(5, 2000));
    EXPECT_EQ(spectrum.get_BottomAxisMin(), 100);
    EXPECT_EQ(spectrum.get_BottomAxisMax(), 600);
    EXPECT_EQ(spectrum.get_LeftAxisMin(), 5);
    EXPECT_EQ(spectrum.get_LeftAxisMax(), 2000);
    // Putting the mark back runs no scaling.
    spectrum.put_AutoScale(true);
    EXPECT_EQ(Chart().xAxis->range(), QCPRange(100, 600));
}

// An IAEA SPE measurement dated "07/31/2017 10:20:00", 300 s real time:
// 2017-07-31 is day 42947 after 1899-12-30, 10:20 is 0.4305556 of a day.
TEST_F(FitSpectrumTest, AcquisitionTimesOfTheMeasurement)
{
    const std::string file = path("run.spe");
    testsupport::writeFile(
        file, "$SPEC_ID:\nx\n$DATE_MEA:\n07/31/2017 10:20:00\n$MEAS_TIM:\n290 300\n$DATA:\n0 3\n1\n2\n3\n4\n");
    ASSERT_TRUE(app.ReadSpectrumData(QString::fromStdString(file), 13));
    EXPECT_NEAR(spectrum.get_StartAcquisition(), 42947.430556, 1e-6);
    EXPECT_NEAR(spectrum.get_EndAcquisition(), 42947 + (10 * 3600 + 20 * 60 + 300) / 86400.0, 1e-9);
    EXPECT_EQ(spectrum.DataArray(1), QList<double>({1, 2, 3, 4}));
}

// ---- element and isotope ids after a calculation ---------------------------

TEST_F(FitSpectrumTest, ElementAndIsotopeIdsFindTheirSeries)
{
    EXPECT_EQ(spectrum.IDOfElement(79), 0); // nothing calculated yet
    Target->DeleteAllLayer();
    AddLayer(*Target, {{79, 1.0}}, 10);
    AddLayer(*Target, {{14, 1.0}}, 1000);
    Calc->Isotopes = true;
    Target->GetAtomData(true);
    ASSERT_TRUE(app.CalculateSpectrumFast()) << app.get_LastMessage().toStdString();

    const int au = spectrum.IDOfElement(79);
    ASSERT_GE(au, 6);
    ASSERT_LE(au, 45);
    const TSimSeries& auSeries = *Chart().ElementSeries[size_t(au - 5)];
    EXPECT_EQ(auSeries.Z, 79);
    EXPECT_EQ(auSeries.iso, 0);
    EXPECT_GT(spectrum.Integrate(au, 0, 8192), 0);

    const int si28 = spectrum.IDOfIsotope(14, 28.4);
    ASSERT_GE(si28, 6);
    const TSimSeries& siSeries = *Chart().ElementSeries[size_t(si28 - 5)];
    EXPECT_EQ(siSeries.Z, 14);
    EXPECT_GT(siSeries.iso, 0);
    EXPECT_EQ(siSeries.name().toStdString(), "28Si");
    EXPECT_NE(spectrum.IDOfIsotope(14, 29), si28);
    EXPECT_GE(spectrum.IDOfIsotope(14, 29), 6);

    EXPECT_EQ(spectrum.IDOfElement(0), 0);
    EXPECT_EQ(spectrum.IDOfElement(-3), 0);
    EXPECT_EQ(spectrum.IDOfElement(26), 0);
    EXPECT_EQ(spectrum.IDOfIsotope(14, 0), 0);
    EXPECT_EQ(spectrum.IDOfIsotope(0, 28), 0);
    EXPECT_EQ(spectrum.IDOfIsotope(14, 27), 0);
}

// ---- fit options and regions -----------------------------------------------

TEST_F(FitSpectrumTest, FitOptionsAreTheDialogsAndRegionsKeepTheirLimits)
{
    fit.put_LayerThickness(true);
    EXPECT_TRUE(fit.get_LayerComposition());
    EXPECT_TRUE(FitForm->CompositionCheck->isChecked());
    fit.put_LayerComposition(false);
    EXPECT_FALSE(fit.get_LayerThickness());
    fit.put_EnergyCalibration(true);
    fit.put_ParticlesSr(true);
    fit.put_LayerRoughness(true);
    EXPECT_TRUE(FitForm->CalibCheck->isChecked());
    EXPECT_TRUE(FitForm->NdOCheck->isChecked());
    EXPECT_TRUE(FitForm->RoughnessCheck->isChecked());

    // Stored as given.
    fit.put_LayerNr(-4);
    EXPECT_EQ(fit.get_LayerNr(), -4);
    fit.put_MaxIterations(0);
    EXPECT_EQ(fit.get_MaxIterations(), 0);
    fit.put_Accuracy(1e-4);
    EXPECT_EQ(FitForm->MaxError, 1e-4);
    // An accuracy that leaves the simplex no size is refused with its value.
    for (double v : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 0.0, -0.01}) {
        (void)MessageDlgX->Get_LastMessage();
        std::string error;
        try {
            fit.put_Accuracy(v);
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_EQ(error.rfind("The fit accuracy must be a finite number larger than 0, not ", 0), 0u) << v << error;
        EXPECT_NE(MessageDlgX->Get_LastMessage().find(error), std::string::npos) << v;
        EXPECT_EQ(FitForm->MaxError, 1e-4) << v;
    }

    struct TPut {
        int value, expect;
    };
    for (const TPut& p : {TPut{0, 1}, TPut{25, 20}, TPut{-3, 1}, TPut{7, 7}}) {
        fit.put_NumberOfRegions(p.value);
        EXPECT_EQ(fit.get_NumberOfRegions(), p.expect) << p.value;
    }
    for (const TPut& p : {TPut{-10, 0}, TPut{9000, 8192}, TPut{300, 300}}) {
        fit.put_RegionMinChannel(1, p.value);
        EXPECT_EQ(fit.get_RegionMinChannel(1), p.expect) << p.value;
        fit.put_RegionMaxChannel(20, p.value);
        EXPECT_EQ(Regions->Region(20).MaxChannel(), p.expect) << p.value;
    }
    // A region that does not exist is refused and changes nothing.
    for (int reg : {0, 21, -1}) {
        EXPECT_THROW(fit.get_RegionMinChannel(reg), Automation::EInvalidIndex) << reg;
        EXPECT_THROW(fit.put_RegionMaxChannel(reg, 5), Automation::EInvalidIndex) << reg;
    }
}

// The method put acts as a click on the dialog's item: the method changes
// and one chi-square notice is posted; the same item again does nothing.
TEST_F(FitSpectrumTest, Chi2EvaluationActsThroughTheFitDialog)
{
    RecordNotices(WM_CHI2_CHANGE);
    FitForm->SetValues(); // the dialog shows "Channels"
    ASSERT_EQ(fit.get_Chi2Evaluation(), 0);
    TakeNotices();
    fit.put_Chi2Evaluation(1);
    EXPECT_EQ(Regions->Chi2Evaluation, 1);
    EXPECT_EQ(fit.get_Chi2Evaluation(), 1);
    fit.put_Chi2Evaluation(1);
    EXPECT_EQ(TakeNotices(), std::vector<int>{2});
    fit.put_Chi2Evaluation(5); // above 1: item 1, already selected
    EXPECT_TRUE(TakeNotices().empty());
    fit.put_Chi2Evaluation(-1);
    EXPECT_EQ(fit.get_Chi2Evaluation(), -1);
    EXPECT_EQ(Regions->Chi2Evaluation, 1); // clearing the items leaves the method
    EXPECT_TRUE(TakeNotices().empty());
    fit.put_Chi2Evaluation(0);
    EXPECT_EQ(Regions->Chi2Evaluation, 0);
    EXPECT_EQ(TakeNotices(), std::vector<int>{2});
}

// E = 0, 3, 5, 10, 100 against S = 0, 1, 5, 8, 90 over channels 1..4, with
// weights 1/E for E > 4 and 1/4 otherwise:
//   channels:  4/4 + 0 + 4/10 + 100/100 = 2.4
//   integrals: (118 - 104)^2 / 118 = 196/118
TEST_F(FitSpectrumTest, Chi2IsTheSumWorkedByHand)
{
    Fill(Chart().ExpSeries, {0, 3, 5, 10, 100});
    EXPECT_EQ(fit.Chi2(), 0); // no simulation
    Fill(Chart().SimSeries, {0, 1, 5, 8, 90});
    fit.put_NumberOfRegions(1);
    fit.put_RegionMinChannel(1, 1);
    fit.put_RegionMaxChannel(1, 4);
    Regions->Chi2Evaluation = 0;
    EXPECT_NEAR(fit.Chi2(), 2.4, 1e-12);
    Regions->Chi2Evaluation = 1;
    EXPECT_NEAR(fit.Chi2(), 196.0 / 118.0, 1e-12);
    Chart().ExpSeries->data()->clear();
    EXPECT_EQ(fit.Chi2(), 0);
}

// A method other than 1 is channel by channel for the chi-square shown as
// for the fit, which takes Regions' method as it stands: the sum worked by
// hand above, and the engine's chi-square that the fit uses.
TEST_F(FitSpectrumTest, Chi2OfAMethodTheProgramDoesNotHaveIsChannelByChannel)
{
    Fill(Chart().ExpSeries, {0, 3, 5, 10, 100});
    Fill(Chart().SimSeries, {0, 1, 5, 8, 90});
    fit.put_NumberOfRegions(1);
    fit.put_RegionMinChannel(1, 1);
    fit.put_RegionMaxChannel(1, 4);
    TSpectrum E, S;
    ExpSeriesToSpectrum(Chart().ExpSeries, &E);
    SeriesToSpectrum(Chart().SimSeries, &S);
    for (int method : {2, 7, -3, -1}) {
        SCOPED_TRACE(method);
        Regions->Chi2Evaluation = method;
        EXPECT_NEAR(fit.Chi2(), 2.4, 1e-12);
        EXPECT_EQ(fit.Chi2(), Simfit::Chi2OfSpectra(E, S, method));
        form->ShowChi2();
        EXPECT_EQ(Regions->Chi2, fit.Chi2());
        EXPECT_TRUE(form->StatusPanel(3)->toolTip().contains(" channels"))
            << form->StatusPanel(3)->toolTip().toStdString();
    }
}

// A document whose chi-square method the program does not have (2, 7, -3)
// opens with a remark naming the method it is read as, channel by channel,
// and after a calculation Fit.Chi2 and the panel give the chi-square a fit
// starts from, which is the document's with method 0; methods 0 and 1 open
// without a remark and are read as written.
TEST_F(FitSpectrumTest, AChi2MethodTheProgramDoesNotHaveIsReadAsTheFitReadsIt)
{
    const std::string example = testsupport::readFile(std::string(TARVEX_BUILD_DATA_DIR) + "/Examples/Au-on-Si.xtvd");
    const std::string written = "<tarvex:method>0</tarvex:method>";
    ASSERT_NE(example.find(written), std::string::npos);
    app.put_ShowMessages(false);
    double channels = 0, integrals = 0;
    for (const char* method : {"0", "1", "2", "7", "-3"}) {
        SCOPED_TRACE(method);
        std::string text = example;
        text.replace(text.find(written), written.size(), std::string("<tarvex:method>") + method + "</tarvex:method>");
        const std::string file = path("method.xtvd");
        testsupport::writeFile(file, text);
        ASSERT_TRUE(app.OpenAs(QString::fromStdString(file), -1)) << app.get_LastMessage().toStdString();
        const std::string said = app.get_LastMessage().toStdString();
        const int read = std::stoi(method) == 1 ? 1 : 0;
        if (std::stoi(method) == read) {
            EXPECT_EQ(said.find("chi-square method"), std::string::npos) << said;
        } else {
            EXPECT_NE(said.find(std::string("The chi-square method \"") + method +
                                "\" is outside 0 to 1: it was read as 0 (channel by channel)."),
                      std::string::npos)
                << said;
        }
        EXPECT_EQ(Regions->Chi2Evaluation, read);
        ASSERT_TRUE(app.CalculateSpectrum()) << app.get_LastMessage().toStdString();
        const double chi2 = fit.Chi2();
        EXPECT_GT(chi2, 0);
        EXPECT_EQ(Regions->Chi2, chi2); // the panel's
        (read == 1 ? integrals : channels) = chi2;
        // a fit of particles·sr, one iteration: the chi-square it starts from
        fit.put_EnergyCalibration(false);
        fit.put_LayerRoughness(false);
        fit.put_LayerComposition(false);
        fit.put_ParticlesSr(true);
        fit.put_MaxIterations(1);
        app.FitSpectrum();
        EXPECT_NEAR(Simfit::LastFitSummary().StartChi2, chi2, 1e-9 * chi2) << app.get_LastMessage().toStdString();
    }
    // (the example's spectrum misses its measurement by far more channel by
    // channel than over the one region's integral)
    EXPECT_GT(channels, 100 * integrals);
    std::printf("Chi-square of the example: %.6g channel by channel, %.6g over the region integrals\n", channels,
                integrals);
}

// FitSpectrum refuses what the dialog's "&Fit" refuses, with its message,
// and leaves the model alone.
TEST_F(FitSpectrumTest, FitSpectrumRefusesOptionsTheDialogRefuses)
{
    Target->DeleteAllLayer();
    AddLayer(*Target, {{79, 1.0}}, 10);
    const double thickness = Target->Layer(1).D;
    app.put_ShowMessages(false);
    struct TCase {
        const char* name;
        bool composition, calibration;
        int layer, iterations;
        const char* message;
    };
    const TCase cases[] = {
        {"layer 0", true, false, 0, 50, "The selected layer 0 does not exist"},
        {"layer 2 of 1", true, false, 2, 50, "The selected layer 2 does not exist"},
        {"no iterations", false, true, 1, 0, "The maximum number of iterations must be larger than 0"},
        {"nothing to fit", false, false, 1, 50, "Nothing to fit. Please check what to fit."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        fit.put_LayerComposition(c.composition);
        fit.put_EnergyCalibration(c.calibration);
        fit.put_ParticlesSr(false);
        fit.put_LayerRoughness(false);
        fit.put_LayerNr(c.layer);
        fit.put_MaxIterations(c.iterations);
        EXPECT_FALSE(app.FitSpectrum());
        EXPECT_NE(app.get_LastMessage().toStdString().find(c.message), std::string::npos);
        EXPECT_EQ(Target->Layer(1).D, thickness);
        EXPECT_EQ(TRBSChart::PointCount(Chart().SimSeries), 0); // no calculation ran
    }
}

// A fit through automation tells how it ended, in LastMessage as in the
// status bar: "<ending> after N iterations. Χ² <start> → <end>; ...", the
// start being the chi-square of the values the script put before the fit
// (not of the spectrum calculated last), "Fit failed" once for a failure, an
// abort worded as an abort with the start values and their chi-square back.
TEST_F(FitSpectrumTest, FitSpectrumAndLastMessageSayHowTheFitEnded)
{
    ASSERT_NO_FATAL_FAILURE(SetUpGoldFit());
    // the chi-square of the start values (gold 80), worked out by a
    // calculation of its own; then the chart shows gold 100 again, so that
    // its last spectrum is not that of the start
    Target->Layer(1).SetElementAmount(1, 80);
    ASSERT_TRUE(app.CalculateSpectrumFast());
    const double startChi2 = fit.Chi2();
    Target->Layer(1).SetElementAmount(1, 100);
    ASSERT_TRUE(app.CalculateSpectrumFast());
    ASSERT_LT(fit.Chi2(), startChi2 / 100);
    const std::string start = "Χ² " + Numedit::FloatToStrX(1, startChi2) + " → ";
    const double ndo = ::Setup->NdO;
    const double a0 = ::Setup->Calibration.a(), b0 = ::Setup->Calibration.b();
    auto count = [](const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };

    enum TWay { Limit, Abort, Converge };
    const struct {
        const char* name;
        TWay way;
        int iterations;
        bool answer;
        const char* begins;
    } cases[] = {
        {"iteration limit", Limit, 2, false, "Fit failed after 2 iterations: iteration limit reached; press Fit again"},
        {"abort", Abort, 500, false, "Fit aborted after "},
        {"converged", Converge, 500, true, "Fit converged after "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Target->Layer(1).SetElementAmount(1, 80);
        ::Setup->NdO = ndo;
        ::Setup->Calibration.Set_a(a0);
        ::Setup->Calibration.Set_b(b0);
        // Esc keeps a chart that holds the spectrum of the start values (one
        // of other values is calculated once more after the abort).
        if (c.way == Abort) {
            ASSERT_TRUE(app.CalculateSpectrumFast());
        }
        const QList<double> shown = spectrum.DataArray(2);
        fit.put_MaxIterations(c.iterations);
        // the calibration as well, so that two iterations cannot finish
        fit.put_EnergyCalibration(c.way == Limit);
        int32_t spectra = 0, stepsAfter = -1;
        Status->CalculationStep = [&](int32_t Step) {
            if (stepsAfter >= 0)
                ++stepsAfter;
            else if (c.way == Abort && Step == 1 && ++spectra == 3) {
                Status->AbortCalculation = true;
                stepsAfter = 0;
            }
        };
        EXPECT_EQ(app.FitSpectrum(), c.answer);
        Status->CalculationStep = nullptr;
        const std::string message = app.get_LastMessage().toStdString();
        EXPECT_EQ(message.rfind(c.begins, 0), 0u) << message;
        EXPECT_NE(message.find(start), std::string::npos) << message;
        EXPECT_EQ(count(message, "Fit failed"), c.way == Limit ? 1 : 0) << message;
        EXPECT_NE(message.find("; errors off"), std::string::npos) << message;
        switch (c.way) {
        case Limit: break;
        case Abort:
            // the start values back, bit for bit, and their chi-square at
            // both ends; the chart keeps its spectrum (no calculation after
            // the abort)
            EXPECT_NE(message.find("; initial values restored. " + start + Numedit::FloatToStrX(1, startChi2) + ";"),
                      std::string::npos)
                << message;
            EXPECT_GE(stepsAfter, 0);
            EXPECT_LE(stepsAfter, 1);
            EXPECT_EQ(Target->Layer(1).GetElementAmount(1), 80);
            EXPECT_EQ(::Setup->NdO, ndo);
            EXPECT_EQ(spectrum.DataArray(2), shown);
            break;
        case Converge: EXPECT_NEAR(Target->Layer(1).GetElementAmount(1), 100, 1); break;
        }
    }
}

// While a fit runs, CalculatingSpectrum reads true and every put that
// changes the model, the reaction choice or what the fit compares is
// refused as busy, changing nothing; afterwards the same puts are taken.
TEST_F(FitSpectrumTest, WhileAFitRunsPutsThatChangeTheModelAnswerBusy)
{
    ASSERT_NO_FATAL_FAILURE(SetUpGoldFit());
    fit.put_MaxIterations(3);
    Target->Layer(1).SetElementAmount(1, 90);

    uOleAuto::TSetup setup;
    uOleAuto::TCalc calc;
    uOleAuto::TProjectile projectile;
    uOleAuto::TTarget target;
    uOleAuto::TCrossSec crosssec;
    const struct {
        const char* name;
        std::function<void()> put;
    } puts[] = {
        {"Setup.Energy", [&] { setup.put_Energy(1500); }},
        {"Setup.ParticlesSr", [&] { setup.put_ParticlesSr(1e9); }},
        {"Setup.CalibrationOffset", [&] { setup.put_CalibrationOffset(33); }},
        {"Setup.Theta", [&] { setup.put_Theta(150); }},
        {"Calc.dEin", [&] { calc.put_dEin(7); }},
        {"Calc.DualScattering", [&] { calc.put_DualScattering(true); }},
        {"Projectile.Mass", [&] { projectile.put_Mass(3); }},
        {"Target.LayerThickness", [&] { target.put_LayerThickness(1, 55); }},
        {"Target.ElementAmount", [&] { target.put_ElementAmount(1, 1, 55); }},
        {"Target.LayerRoughness", [&] { target.put_LayerRoughness(1, 5); }},
        {"Fit.MaxIterations", [&] { fit.put_MaxIterations(9); }},
        {"Fit.RegionMinChannel", [&] { fit.put_RegionMinChannel(1, 300); }},
        {"Fit.Chi2Evaluation", [&] { fit.put_Chi2Evaluation(1); }},
        {"CrossSec.ReactionsChoosen", [&] { crosssec.put_ReactionsChoosen(false); }},
    };
    bool calculating = false, asked = false;
    std::vector<std::string> taken;
    Status->CalculationStep = [&](int32_t Step) {
        if (asked || Step != 1)
            return;
        asked = true;
        calculating = app.get_CalculatingSpectrum();
        for (const auto& p : puts) {
            try {
                p.put();
                taken.push_back(p.name);
            } catch (const Automation::EBusy&) {
            }
        }
    };
    const double energy = ::Setup->E0, offset = ::Setup->Calibration.b();
    const double dEin = Calc->dEin;
    ASSERT_EQ(Regions->Chi2Evaluation, 0);
    app.FitSpectrum();
    Status->CalculationStep = nullptr;
    ASSERT_TRUE(asked);
    EXPECT_TRUE(calculating);
    EXPECT_TRUE(taken.empty()) << ::testing::PrintToString(taken);
    EXPECT_FALSE(app.get_CalculatingSpectrum());
    EXPECT_EQ(::Setup->E0, energy);
    EXPECT_EQ(::Setup->Calibration.b(), offset);
    EXPECT_EQ(Calc->dEin, dEin);
    EXPECT_FALSE(Calc->DualScattering);
    EXPECT_EQ(Target->Layer(2).D, 5000);
    EXPECT_EQ(fit.get_RegionMinChannel(1), 100);
    EXPECT_EQ(Regions->Chi2Evaluation, 0);
    EXPECT_TRUE(crosssec.get_ReactionsChoosen());
    // once the fit has ended the puts are taken again
    setup.put_Energy(1500);
    EXPECT_EQ(::Setup->E0, 1500);
    fit.put_RegionMinChannel(1, 300);
    EXPECT_EQ(fit.get_RegionMinChannel(1), 300);
}

// A fit asked through the automation objects whose start the model check
// refuses (a minimum energy above the beam's) answers false with the
// check's finding and leaves the model as it was; the program goes on.
TEST_F(FitSpectrumTest, FitSpectrumOfARefusedStartAnswersFalseWithTheReason)
{
    ASSERT_NO_FATAL_FAILURE(SetUpGoldFit());
    uOleAuto::TCalc calc;
    const double e0 = ::Setup->E0;
    for (const bool particles : {false, true}) {
        SCOPED_TRACE(particles);
        calc.put_Emin(e0 + 500);
        fit.put_ParticlesSr(particles);
        fit.put_LayerComposition(false);
        fit.put_EnergyCalibration(true);
        const double a = ::Setup->Calibration.a(), ndo = ::Setup->NdO;
        EXPECT_FALSE(app.FitSpectrum());
        const std::string message = app.get_LastMessage().toStdString();
        EXPECT_EQ(message.rfind("Fit failed after 0 iterations: the start cannot be calculated: ", 0), 0u) << message;
        EXPECT_NE(message.find("incident energy"), std::string::npos) << message;
        EXPECT_EQ(::Setup->Calibration.a(), a);
        EXPECT_EQ(::Setup->NdO, ndo);
        calc.put_Emin(10);
        EXPECT_TRUE(app.CalculateSpectrumFast()) << app.get_LastMessage().toStdString();
    }
}
