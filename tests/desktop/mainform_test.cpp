// The main window: its start state, documents opened and saved through the
// file library, measured spectra read, spectra calculated into the chart,
// and the commands refused while a calculation runs.
#include "desktopfixture.h"

#include "datafiles/legacy/simio.h"
#include "datafiles/xml/idfio.h"
#include "desktop/calculators/calculatorforms.h"
#include "desktop/chart/rbschart.h"
#include "desktop/dialogs/chi2form.h"
#include "desktop/dialogs/setupcalculationform.h"
#include "desktop/dialogs/targetform.h"
#include "desktop/mainwindow/mainform.h"
#include "engine/modelobjects.h"
#include "engine/regions.h"
#include "engine/simulate.h"
#include "engine/spectrum.h"
#include "engine/status.h"
#include "foundation/cmdline.h"
#include "foundation/globals.h"
#include "foundation/umessages.h"
#include "foundation/windowkit/changenotices.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/element.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPrinter>
#include <QToolBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <functional>

namespace {

using desktoptest::Contains;
using desktoptest::SumOf;

} // namespace

class MainFormTest : public DesktopTest {
protected:
    // A native document written by the file library: a silicon target and a
    // measured spectrum of 100 channels with counts 1000 - 10 * channel.
    std::string WriteDocument(const std::string& name)
    {
        TTarget target;
        AddLayer(target, {{14, 1.0}}, 1000);
        TListOfSpectra spectra;
        spectra.CreateEmptySpectra();
        spectra.ExpSpectrum->HighChannel = 99;
        for (int i = 0; i <= 99; ++i)
            spectra.ExpSpectrum->Data[size_t(i)] = 1000 - 10.0 * i;
        Idfio::TDocumentObjects o;
        o.Setup = ::Setup;
        o.Projectile = Projectile;
        o.Calc = Calc;
        o.Target = &target;
        o.Spectra = &spectra;
        Idfio::TChartSettings chart;
        const std::string file = path(name);
        EXPECT_TRUE(Idfio::WriteIDFFile(Path->IDFTemplateFileName(), file, o, chart, false));
        return file;
    }
    TRBSChart& Chart() { return *form->RBSChart(); }
    // The target of a new document replaced by one layer.
    static void OneLayerTarget(const std::vector<std::pair<int, double>>& Elements, double D)
    {
        Target->Reset();
        AddLayer(*Target, Elements, D);
    }
};

TEST_F(MainFormTest, StartsEmptyWithItsShortcutsAndStatusPanels)
{
    EXPECT_EQ(form->Caption(), "TARVEX");
    EXPECT_TRUE(DataSaved);
    EXPECT_FALSE(ReactionsChoosen);
    EXPECT_EQ(MainForm, form.get());
    EXPECT_TRUE(form->AutoScaling());
    ASSERT_NE(form->Action("&Calculate/&Abort calculation"), nullptr);
    EXPECT_EQ(form->Action("&Calculate/&Abort calculation")->shortcut(), QKeySequence(Qt::Key_Escape));
    EXPECT_EQ(form->Action("&Calculate/&Calculate spectrum")->shortcut(), QKeySequence(Qt::Key_F9));
    EXPECT_EQ(form->Action("&Calculate/Calculate spectrum &fast")->shortcut(), QKeySequence(Qt::Key_F10));
    // Fourteen import formats: thirteen in the spectrum-data menu, RUMP in its own.
    int formats = 0;
    for (const char* f : {"&ASCII...", "ASCII (one co&lumn)...", "Canberra A&VA...", "Canberra &CAM...",
                          "&Energy/Counts...", "&FAST MPA...", "IAEA S&PE...", "&ORV...", "IS&I...", "&MCERD....",
                          "&Swallow...", "&User...", "&XTVD and IDF..."})
        formats += form->Action(std::string("&File/&Read spectrum data/") + f) != nullptr;
    formats += form->Action("&File/R&UMP/&Read RBS File...") != nullptr;
    EXPECT_EQ(formats, 14);

    // The progress object writes into the status bar.
    Status->Show("Calculating spectrum....");
    EXPECT_EQ(form->StatusPanel(0)->text(), "Calculating spectrum....");
    Status->Show("");
    EXPECT_EQ(form->StatusPanel(0)->text(), "Ready");

    // Esc sets the abort flag.
    Status->AbortCalculation = false;
    form->Action("&Calculate/&Abort calculation")->trigger();
    EXPECT_TRUE(Status->AbortCalculation);

    // Every command has its dialog now: the density entry opens its calculator.
    TakeMessages();
    form->Action("&Calculate/&Density...")->trigger();
    EXPECT_FALSE(Contains(TakeMessages(), "not available yet"));
    EXPECT_TRUE(ConversionForm && ConversionForm->isVisible());
}

TEST_F(MainFormTest, OpensADocumentIntoTheChartAndSavesItBack)
{
    const std::string file = WriteDocument("doc.xtvd");
    ASSERT_TRUE(form->OpenTVDFile(file, -1));
    EXPECT_EQ(form->Caption().toStdString(), "TARVEX - " + file);
    EXPECT_EQ(form->TVDFileName, file);
    EXPECT_TRUE(DataSaved);
    EXPECT_TRUE(ReactionsChoosen);
    EXPECT_EQ(Path->LogFilePath, dir() + "/");
    ASSERT_EQ(TRBSChart::PointCount(Chart().ExpSeries), 100);
    EXPECT_EQ(TRBSChart::PointY(Chart().ExpSeries, 0), 1000);
    EXPECT_EQ(TRBSChart::PointY(Chart().ExpSeries, 99), 10);
    EXPECT_TRUE(Chart().ExpSeries->visible());
    // The smoothed copy is made when the document holds none.
    EXPECT_EQ(TRBSChart::PointCount(Chart().ExpSmoothSeries), 100);
    ASSERT_EQ(Target->NumLayers(), 1);
    EXPECT_NEAR(Target->Layer(1).D, 1000, 1e-9);

    // Saved under another name and opened again: the same counts.
    const std::string copy = path("copy.xtvd");
    DataSaved = false;
    ASSERT_TRUE(form->SaveTVDFile(copy));
    EXPECT_TRUE(DataSaved);
    EXPECT_EQ(form->TVDFileName, copy);
    ASSERT_TRUE(form->OpenTVDFile(copy, 7)); // an unknown kind is decided by the extension
    ASSERT_EQ(TRBSChart::PointCount(Chart().ExpSeries), 100);
    EXPECT_EQ(TRBSChart::PointY(Chart().ExpSeries, 50), 500);
}

TEST_F(MainFormTest, AFailedOpenLeavesAnEmptyDocument)
{
    ASSERT_TRUE(form->OpenTVDFile(WriteDocument("doc.xtvd"), -1));
    testsupport::writeFile(path("bad.xtvd"), "<idf><broken");
    TakeMessages();
    EXPECT_FALSE(form->OpenTVDFile(path("bad.xtvd"), -1));
    EXPECT_TRUE(Contains(TakeMessages(), "Unable to read file"));
    EXPECT_EQ(form->Caption(), "TARVEX");
    EXPECT_EQ(form->TVDFileName, "");
    EXPECT_FALSE(ReactionsChoosen);
    EXPECT_EQ(TRBSChart::PointCount(Chart().ExpSeries), 0);
    // The model is that of a new document: one empty layer.
    EXPECT_EQ(Target->NumLayers(), 1);
    Target->SetLayerBoundary();
    EXPECT_EQ(Target->D, 0);
    EXPECT_FALSE(form->OpenTVDFile("", -1));
}

TEST_F(MainFormTest, ReadsMeasuredSpectraByFormat)
{
    testsupport::writeFile(path("run.dat"), "0 5\n1 6\n2 7\n3 8\n");
    ASSERT_TRUE(form->ReadDataFile(path("run.dat"), 1));
    EXPECT_FALSE(DataSaved);
    EXPECT_EQ(Chart().ExpSeries->name(), "run.dat");
    ASSERT_GE(TRBSChart::PointCount(Chart().ExpSeries), 4);
    EXPECT_EQ(TRBSChart::PointY(Chart().ExpSeries, 2), 7);
    EXPECT_EQ(Chart().ExpSmoothSeries->name(), "run.dat (Smoothed)");
    // Auto scaling follows the new spectrum.
    EXPECT_DOUBLE_EQ(Chart().yAxis->range().upper, 1.02 * 8);

    TakeMessages();
    EXPECT_FALSE(form->ReadDataFile(path("missing.dat"), 1));
    EXPECT_TRUE(Contains(TakeMessages(), path("missing.dat") + " could not be found."));
    EXPECT_EQ(TRBSChart::PointY(Chart().ExpSeries, 2), 7); // the previous spectrum stays
}

TEST_F(MainFormTest, InputCheckNamesTheLastFailingCheck)
{
    struct Case {
        const char* name;
        std::function<void()> prepare;
        const char* message;
    } cases[] = {
        {"no layers", [] { Target->Reset(); }, "Unable to calculate a spectrum: The target consists of 0 layers"},
        {"foil with unknown element",
         [] {
             OneLayerTarget({{14, 1.0}}, 1000);
             TLayer l;
             TElement e; // "XX"
             e.c = 1;
             l.AddElement(&e);
             l.D = 10;
             Foil->AddLayer(&l);
         },
         "Unable to calculate a spectrum: The foil contains the unknown element XX in layer 1"},
        {"light projectile",
         [] {
             OneLayerTarget({{14, 1.0}}, 1000);
             Projectile->M = 0.5;
         },
         "Unable to calculate a spectrum: Impossible projectile"},
        {"concentrations",
         [] {
             OneLayerTarget({{14, 0.5}, {8, 0.2}}, 1000);
         },
         "Unable to calculate a spectrum: The sum of concentrations is not equal to 1 in target layer 1"},
    };
    for (const Case& c : cases) {
        form->Reset();
        c.prepare();
        ReactionsChoosen = true;
        TakeMessages();
        bool error = false;
        form->CheckSimulateInput(error);
        EXPECT_TRUE(error) << c.name;
        const auto shown = TakeMessages();
        ASSERT_EQ(shown.size(), 1u) << c.name;
        EXPECT_EQ(shown[0], std::string(" ") + c.message) << c.name;
    }
    // A sound model passes once the cross sections are chosen.
    form->Reset();
    OneLayerTarget({{14, 1.0}}, 1000);
    ASSERT_TRUE(form->CreateAndSelectCrSecs());
    EXPECT_FALSE(ReactionsChoosen); // the list alone is no choice
    form->ReactionsMenuClick();
    EXPECT_TRUE(ReactionsChoosen);
    bool error = true;
    form->CheckSimulateInput(error);
    EXPECT_FALSE(error);
}

TEST_F(MainFormTest, CalculationFillsTheTotalAndElementSeries)
{
    OneLayerTarget({{14, 0.5}, {8, 0.5}}, 1000);
    form->CalculateSpectrumFastClick();
    EXPECT_EQ(Calc->Accuracy, 1);
    EXPECT_TRUE(ReactionsChoosen); // Rutherford for everything
    EXPECT_FALSE(form->CalculatingSpectrum);
    EXPECT_FALSE(Status->Busy());
    EXPECT_FALSE(DataSaved);
    EXPECT_TRUE(form->SpectrumChanged);
    EXPECT_EQ(Spectrum, nullptr); // the engine's spectra are freed
    const double total = SumOf(Chart().SimSeries);
    EXPECT_GT(total, 0);
    EXPECT_EQ(Chart().SimSeries->name(), "Simulated");

    // Element and isotope series, each with its identity; the element series
    // add up to the total.
    double elements = 0;
    bool silicon = false, silicon28 = false;
    for (int i = 1; i <= TRBSChart::NumElementSeries; ++i) {
        const TSimSeries* s = Chart().ElementSeries[size_t(i)];
        if (Chart().IsElementSeries(s))
            elements += SumOf(s);
        silicon = silicon || (s->name() == "Si" && s->Z == 14 && s->iso == 0);
        silicon28 = silicon28 || (s->name() == "28Si" && s->Z == 14 && s->iso > 0);
        EXPECT_FALSE(s->visible()); // the Plot menu shows none by default
    }
    EXPECT_TRUE(silicon);
    EXPECT_TRUE(silicon28);
    EXPECT_NEAR(elements, total, 1e-6 * total);
    // Auto scaling follows the simulated spectrum.
    EXPECT_NEAR(Chart().yAxis->range().upper, 1.02 * TRBSChart::SeriesMaxY(Chart().SimSeries), 1e-9 * total);

    // Showing the element spectra makes them visible.
    form->Action("&Plot/Show spectrum/Show simulated element spectra")->trigger();
    for (int i = 1; i <= TRBSChart::NumElementSeries; ++i) {
        if (Chart().IsElementSeries(Chart().ElementSeries[size_t(i)])) {
            EXPECT_TRUE(Chart().ElementSeries[size_t(i)]->visible());
        }
    }
}

TEST_F(MainFormTest, CommandsAreRefusedWhileACalculationRunsAndEscAborts)
{
    OneLayerTarget({{14, 1.0}}, 1000);
    form->CalculateSpectrumFastClick();
    const double before = SumOf(Chart().SimSeries);
    ASSERT_GT(before, 0);
    const std::string doc = WriteDocument("doc.xtvd");

    // Inside the calculation's progress reports: try to replace the document,
    // read a spectrum and start a second calculation; then abort.
    bool tried = false;
    bool openResult = true, readResult = true, menusDisabled = false, abortEnabled = false, closed = true;
    Status->EventPump = [&] {
        if (tried)
            return;
        tried = true;
        openResult = form->OpenTVDFile(doc, -1);
        testsupport::writeFile(path("run.dat"), "0 5\n1 6\n");
        readResult = form->ReadDataFile(path("run.dat"), 1);
        form->FileNewClick();
        form->CalculateSpectrumClick();
        menusDisabled = !form->Action("&File/&Open...")->isEnabled() &&
                        !form->Action("&Calculate/&Calculate spectrum")->isEnabled();
        for (QAction* b : form->findChild<QToolBar*>("ToolBar")->actions())
            menusDisabled = menusDisabled && !b->isEnabled();
        abortEnabled = form->Action("&Calculate/&Abort calculation")->isEnabled();
        // Closing the window asks the calculation to stop and keeps the window.
        Status->AbortCalculation = false;
        closed = form->close();
        EXPECT_TRUE(Status->AbortCalculation);
        form->Action("&Calculate/&Abort calculation")->trigger();
    };
    TakeMessages();
    Target->Layer(1).D = 2000; // a different spectrum, were it finished
    form->CalculateSpectrumClick();
    ASSERT_TRUE(tried);
    EXPECT_FALSE(openResult);
    EXPECT_FALSE(readResult);
    EXPECT_TRUE(menusDisabled);
    EXPECT_TRUE(abortEnabled);
    EXPECT_FALSE(closed);
    const auto shown = TakeMessages();
    EXPECT_TRUE(Contains(shown, "Calculation of spectrum was aborted."));
    // Nothing was replaced: the target, the chart's spectra and the empty
    // experimental series are those of before.
    EXPECT_EQ(Target->NumLayers(), 1);
    EXPECT_EQ(TRBSChart::PointCount(Chart().ExpSeries), 0);
    EXPECT_EQ(SumOf(Chart().SimSeries), before);
    // Afterwards everything works again.
    EXPECT_FALSE(form->Busy());
    EXPECT_TRUE(form->Action("&File/&Open...")->isEnabled());
    EXPECT_TRUE(form->OpenTVDFile(doc, -1));
}

TEST_F(MainFormTest, TheGuardDisablesModelDialogsAndHoldsNoticesUntilTheEnd)
{
    OneLayerTarget({{14, 1.0}}, 1000);
    form->CalculateSpectrumFastClick();
    ASSERT_TRUE(ReactionsChoosen);
    ShowTargetForm(0);
    SetupCalculationForm->ShowForm();
    ASSERT_TRUE(TargetForm->isEnabled());
    auto* receiver = form->findChild<TChangeNoticeReceiver*>();
    ASSERT_NE(receiver, nullptr);
    std::vector<std::pair<int, int>> handled;
    QObject::connect(receiver, &TChangeNoticeReceiver::Notice,
                     [&](int message, int code) { handled.emplace_back(message, code); });

    bool tried = false, dialogsDisabled = false, choiceDuringRun = false;
    int layersDuringRun = 0;
    size_t handledDuringRun = 99;
    Status->EventPump = [&] {
        QCoreApplication::processEvents();
        if (tried)
            return;
        tried = true;
        choiceDuringRun = ReactionsChoosen;
        handledDuringRun = handled.size();
        dialogsDisabled = !TargetForm->isEnabled() && !SetupCalculationForm->isEnabled();
        // Clicks reach nothing; the commands themselves refuse as well.
        TargetForm->AddButton->click();
        TargetForm->DelButton->click();
        TargetForm->AddClick();
        TargetForm->DelClick();
        TargetForm->CancelClick();
        layersDuringRun = Target->NumLayers();
        Umessages::SendMessageCalcChange(ccStopping); // as automation would, during the run
    };
    // Posted just before F9 after a new angle: waits for the end of the calculation.
    ::Setup->SetTheta(::Setup->Theta() - 0.01);
    Umessages::SendMessageSetupChange(scProjectile);
    TakeMessages();
    form->CalculateSpectrumClick();
    ASSERT_TRUE(tried);
    EXPECT_TRUE(dialogsDisabled);
    EXPECT_TRUE(choiceDuringRun);
    EXPECT_EQ(handledDuringRun, 0u);
    EXPECT_EQ(layersDuringRun, 1);
    EXPECT_EQ(Target->NumLayers(), 1);
    EXPECT_TRUE(Contains(TakeMessages(), "A calculation is running"));
    // Afterwards: each notice once, in posting order, and the dialogs live again.
    const std::vector<std::pair<int, int>> expected = {{WM_SETUP_CHANGE, scProjectile}, {WM_CALC_CHANGE, ccStopping}};
    EXPECT_EQ(handled, expected);
    EXPECT_FALSE(ReactionsChoosen);
    EXPECT_TRUE(TargetForm->isEnabled());
    EXPECT_TRUE(SetupCalculationForm->isEnabled());
    QCoreApplication::processEvents();
    EXPECT_EQ(handled.size(), 2u);
}

TEST_F(MainFormTest, AnEngineErrorInThePassKeepsTheChartedSpectra)
{
    OneLayerTarget({{14, 1.0}}, 1000);
    form->CalculateSpectrumFastClick();
    const double before = SumOf(Chart().SimSeries);
    ASSERT_GT(before, 0);
    Target->Layer(1).D = 3000;
    Status->EventPump = [] { throw std::runtime_error("engine failure in the pass"); };
    TakeMessages();
    EXPECT_FALSE(form->SimulateSpectrum());
    Status->EventPump = nullptr;
    const auto shown = TakeMessages();
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                            [](const std::string& t) { return t.find("Problem calculating spectrum") == 0; }),
              1);
    EXPECT_EQ(SumOf(Chart().SimSeries), before);
    EXPECT_FALSE(form->CalculatingSpectrum);
    EXPECT_FALSE(form->Busy());
    EXPECT_TRUE(form->Action("&File/&Open...")->isEnabled());
}

// A channel the import left out stays out of the chi-square the window shows
// (and the fit takes): it is no measured 0.
TEST_F(MainFormTest, AChannelLeftOutByTheImportIsNoDataPoint)
{
    std::string text;
    for (int ch = 0; ch < 30; ++ch)
        text += std::to_string(ch) + (ch == 15 ? " 1e200\n" : " 100\n");
    testsupport::writeFile(path("run.dat"), text);
    ASSERT_TRUE(form->ReadDataFile(path("run.dat"), 1));
    EXPECT_EQ(Chart().ExpSeries->LeftOut, std::vector<int32_t>{15});
    EXPECT_EQ(TRBSChart::PointY(Chart().ExpSeries, 15), 0);
    QVector<double> x(30), y(30, 110);
    for (int i = 0; i < 30; ++i)
        x[i] = i;
    Chart().SimSeries->setData(x, y, true);
    Regions->SetNumRegions(1);
    Regions->Region(1).SetMinChannel(10);
    Regions->Region(1).SetMaxChannel(20);
    Regions->Chi2Evaluation = 0;
    double v = -1, n = -1;
    form->Chi2(v, n);
    // Ten channels of 100 measured against 110: 10 * 10^2 / 100.
    EXPECT_DOUBLE_EQ(v, 10.0);
    EXPECT_DOUBLE_EQ(n, 1.0);
    TSpectrum measured;
    ExpSeriesToSpectrum(Chart().ExpSeries, &measured);
    EXPECT_TRUE(measured.IsLeftOut(15));
    // A new spectrum has no channel left out.
    testsupport::writeFile(path("run2.dat"), "0 5\n1 6\n2 7\n");
    ASSERT_TRUE(form->ReadDataFile(path("run2.dat"), 1));
    EXPECT_TRUE(Chart().ExpSeries->LeftOut.empty());
}

// The window's own roads for a measured spectrum keep its channels left out:
// the saved document opened again and the spectrum data file imported again
// (the same chi-square), and the channels halved, where a new channel that
// takes a part of one left out is left out.
TEST_F(MainFormTest, ChannelsLeftOutStayOutOnTheWindowsOwnRoads)
{
    std::string text;
    for (int ch = 0; ch < 30; ++ch)
        text +=
            std::to_string(ch) + (ch == 1 || ch == 15 ? std::string(" 1e200") : " " + std::to_string(100 + ch)) + "\n";
    testsupport::writeFile(path("run.dat"), text);
    struct TRoad {
        const char* name;
        std::function<bool()> take;
        std::vector<int32_t> leftOut;
    };
    const std::vector<TRoad> roads = {
        {"document",
         [&] { return form->SaveTVDFile(path("run.xtvd")) && form->OpenTVDFile(path("run.xtvd"), -1); },
         {1, 15}},
        {"data file",
         [&] {
             return form->WriteDataFile(path("out.dat"), true, true, true, true, false) &&
                    form->ReadDataFile(path("out.dat"), 1);
         },
         {1, 15}},
        {"halved", [&] { return form->ResizeSpectrum(15, false); }, {0, 7}},
    };
    for (const TRoad& road : roads) {
        SCOPED_TRACE(road.name);
        ASSERT_TRUE(form->ReadDataFile(path("run.dat"), 1));
        QVector<double> x(30), y(30, 110);
        for (int i = 0; i < 30; ++i)
            x[i] = i;
        Chart().SimSeries->setData(x, y, true);
        Regions->SetNumRegions(1);
        Regions->Region(1).SetMinChannel(5);
        Regions->Region(1).SetMaxChannel(25);
        Regions->Chi2Evaluation = 0;
        double before = -1, expected = 0, n = -1;
        form->Chi2(before, n);
        for (int ch = 5; ch <= 25; ++ch)
            expected += ch == 15 ? 0 : (10.0 - ch) * (10.0 - ch) / (100 + ch);
        ASSERT_NEAR(before, expected, 1e-12 * expected);
        const std::string copied = form->CopyDataText();
        EXPECT_EQ(copied.rfind("1\tnan\t", 0), 0u) << copied;
        EXPECT_NE(copied.find("\n15\tnan\t"), std::string::npos) << copied;

        ASSERT_TRUE(road.take());
        EXPECT_EQ(Chart().ExpSeries->LeftOut, road.leftOut);
        for (int32_t ch : road.leftOut)
            EXPECT_EQ(TRBSChart::PointY(Chart().ExpSeries, ch), 0) << ch;
        if (road.leftOut[0] == 1) {
            double after = -1;
            form->Chi2(after, n);
            EXPECT_DOUBLE_EQ(after, before);
        } else {
            // New channel k holds old channels 2k and 2k+1.
            EXPECT_EQ(TRBSChart::PointY(Chart().ExpSeries, 6), 112 + 113);
            EXPECT_EQ(TRBSChart::PointY(Chart().ExpSeries, 8), 116 + 117);
        }
    }
}

TEST_F(MainFormTest, ChiSquareWeighsChannelsAndIntegralsOverTheRegions)
{
    auto fill = [](QCPGraph* g, int n, double value) {
        QVector<double> x(n), y(n, value);
        for (int i = 0; i < n; ++i)
            x[i] = i;
        g->setData(x, y, true);
    };
    Regions->SetNumRegions(1);
    Regions->Region(1).SetMinChannel(10);
    Regions->Region(1).SetMaxChannel(20);
    Regions->Chi2Evaluation = 0;
    // The simulated series ends at channel 14: the region still counts whole
    // (channels 10..20), the simulation being 0 above its end, as in the fit.
    fill(Chart().SimSeries, 15, 0);
    struct Case {
        double counts, chi2;
    } cases[] = {{3, 11 * 0.25 * 9}, {5, 11 * 0.2 * 25}};
    for (const Case& c : cases) {
        fill(Chart().ExpSeries, 30, c.counts);
        double v = -1, n = -1;
        form->Chi2(v, n);
        EXPECT_DOUBLE_EQ(v, c.chi2) << c.counts;
        // Outside a fit the 11 channels are the degrees of freedom.
        EXPECT_DOUBLE_EQ(n, c.chi2 / 11) << c.counts;
    }
    // Empty measured channels against 2 simulated counts in channels 10..14
    // (the simulation ends there): 5 * 0.25 * 4 = 5 over 11 channels.
    fill(Chart().SimSeries, 15, 2);
    fill(Chart().ExpSeries, 30, 0);
    {
        double v = -1, n = -1;
        form->Chi2(v, n);
        EXPECT_DOUBLE_EQ(v, 5);
        EXPECT_DOUBLE_EQ(n, 5.0 / 11);
        form->ShowChi2();
        EXPECT_EQ(form->StatusPanel(3)->text(), "Χ²: 5.0   Χ²ᵣ: 0.4545");
        EXPECT_TRUE(form->StatusPanel(3)->toolTip().startsWith("Χ²ᵣ = Χ² / (11 channels − 0 fitted parameters)"))
            << form->StatusPanel(3)->toolTip().toStdString();
        EXPECT_TRUE(Chi2Form->Chi2Label->text().startsWith("Χ²: 5.0   Χ²ᵣ: 0.4545\nΧ²ᵣ = Χ² / (11 channels"))
            << Chi2Form->Chi2Label->text().toStdString();
    }
    // A running fit of 3 parameters over 11 channels: 5 / (11 - 3).
    Status->ShowFitChi2(5, 11, 3);
    EXPECT_EQ(form->StatusPanel(3)->text(), "Χ²: 5.0   Χ²ᵣ: 0.6250");
    fill(Chart().SimSeries, 15, 0);
    // Integrals over two regions, the second beyond the measured data: it is
    // no data point, so the norm divides by 1.
    Regions->Chi2Evaluation = 1;
    Regions->SetNumRegions(2);
    Regions->Region(2).SetMinChannel(100);
    Regions->Region(2).SetMaxChannel(200);
    fill(Chart().ExpSeries, 30, 5);
    double v = -1, n = -1;
    form->Chi2(v, n);
    EXPECT_DOUBLE_EQ(v, 55.0 * 55.0 / 55.0);
    EXPECT_DOUBLE_EQ(n, v);

    form->ShowChi2();
    EXPECT_EQ(Regions->Chi2, v);
    EXPECT_TRUE(form->StatusPanel(3)->text().startsWith("Χ²: 55.0")) << form->StatusPanel(3)->text().toStdString();
    // Without a simulated spectrum there is nothing to show.
    Chart().SimSeries->data()->clear();
    form->ShowChi2();
    EXPECT_TRUE(form->StatusPanel(3)->text().isEmpty());
    EXPECT_EQ(Regions->Chi2, 0);
}

// The fit's longest messages in a window of 1024 pixels: each panel shows its
// message whole, or cut with an ellipsis and whole in its tooltip (font
// metrics of the platform the test runs on).
TEST_F(MainFormTest, StatusMessagesAreWholeOrCutWithAnEllipsis)
{
    form->resize(1024, 700);
    form->show();
    form->StatusPanel(3)->setText("Χ²: 560.8   Χ²ᵣ: 0.614");
    Status->Show("Fit was aborted. Initial values restored. (general calibration fitted)");
    Status->ShowMinor("Χ² 1068.2 → 470.3; errors not estimated: the fit did not converge");
    Status->ShowAuxiliary("Fit converged after 34 iterations (general calibration fitted)");
    QCoreApplication::processEvents();
    for (int i = 0; i < 3; ++i) {
        const TStatusPanelLabel* p = form->StatusPanel(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(p->toolTip(), p->text());
        const QString shown = p->ShownText();
        EXPECT_LE(p->fontMetrics().horizontalAdvance(shown), p->contentsRect().width());
        if (shown != p->text()) {
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
            EXPECT_TRUE(p->text().startsWith(shown.chopped(1))) << shown.toStdString();
        }
    }
    desktoptest::Shot(form.get(), "statusbar-fit-messages.png");
    desktoptest::ShotScreen("statusbar-fit-messages-screen.png");
    // A narrow window cuts them all.
    form->resize(500, 700);
    QCoreApplication::processEvents();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(form->StatusPanel(i)->ShownText().endsWith(QChar(0x2026))) << i;
    form->hide();
}

TEST_F(MainFormTest, ClosingAndDroppingAskAboutUnsavedChanges)
{
    const std::string doc = WriteDocument("doc.xtvd");
    DataSaved = false;
    HeadlessMessagePresenter().Answers = {mrCancel};
    EXPECT_FALSE(form->OpenDroppedFile(doc));
    EXPECT_EQ(form->TVDFileName, "");
    HeadlessMessagePresenter().Answers = {mrNo};
    EXPECT_TRUE(form->OpenDroppedFile(doc));
    EXPECT_EQ(form->TVDFileName, doc);

    DataSaved = false;
    HeadlessMessagePresenter().Answers = {mrCancel};
    TakeMessages();
    EXPECT_FALSE(form->close());
    const auto asked = TakeMessages();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], " Save changes to document " + doc + "?");
    // Yes saves under the document's name before closing.
    std::remove(doc.c_str());
    HeadlessMessagePresenter().Answers = {mrYes};
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(DataSaved);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(doc)));
}

TEST_F(MainFormTest, SpectrumDataFileHoldsTheChosenColumns)
{
    auto fill = [](QCPGraph* g, std::vector<double> ys) {
        QVector<double> x, y;
        for (double v : ys) {
            x.push_back(x.size());
            y.push_back(v);
        }
        g->setData(x, y, true);
    };
    fill(Chart().ExpSeries, {0, 125, 3});
    fill(Chart().ExpSmoothSeries, {0, 100, 4});
    fill(Chart().SimSeries, {0, -2.5}); // shorter: its missing channel is 0
    const std::string file = path("out.dat");
    ASSERT_TRUE(form->WriteDataFile(file, true, true, true, true, true));
    EXPECT_EQ(testsupport::readFile(file),
              "channel\texperimental\tsmoothed\tsimulated\r\n"
              "     1\t 1.25000000000000E+0002\t 1.00000000000000E+0002\t-2.50000000000000E+0000\r\n"
              "     2\t 3.00000000000000E+0000\t 4.00000000000000E+0000\t 0.00000000000000E+0000\r\n");

    // Without channel numbers every data line begins with a TAB; element
    // series with an identity add a column each.
    fill(Chart().ElementSeries[1], {0, 7, 8});
    Chart().ElementSeries[1]->setName("Si");
    Chart().ElementSeries[1]->Z = 14;
    ASSERT_TRUE(form->WriteDataFile(file, false, false, false, true, true));
    EXPECT_EQ(testsupport::readFile(file), "\tsimulated\tSi\r\n"
                                           "\t-2.50000000000000E+0000\t 7.00000000000000E+0000\r\n"
                                           "\t 0.00000000000000E+0000\t 8.00000000000000E+0000\r\n");

    // A folder that does not exist: false, nothing written.
    EXPECT_FALSE(form->WriteDataFile(path("no/such/dir/out.dat"), true, true, true, true, true));

    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(form->CopyDataText(), "1\t125\t-2.5\r\n2\t3\t0\r\n");
}

TEST_F(MainFormTest, ChangeNoticesClearTheCrossSectionChoice)
{
    // Each notice after a real change of what its flag names, after the
    // same value put again, and after the old value back.
    const double theta = ::Setup->Theta();
    const double mass = Projectile->M;
    struct Case {
        int message, code;
        std::function<void()> change, back;
        bool clears;
    } cases[] = {
        // Target 1 clears only for an element without cross sections (the
        // matrix in changenotices_test.cpp); this target gained none.
        {WM_TARGET_CHANGE, 1, [] {}, [] {}, false},
        {WM_TARGET_CHANGE, 0, [] {}, [] {}, false},
        {WM_SETUP_CHANGE, 1, [] { Projectile->M += 1; }, [mass] { Projectile->M = mass; }, true},
        {WM_SETUP_CHANGE, 2, [theta] { ::Setup->SetTheta(theta - 0.1); }, [theta] { ::Setup->SetTheta(theta); }, true},
        {WM_SETUP_CHANGE, 4, [] { ::Setup->Calibration.Set_a(3); }, [] {}, false},
        {WM_CALC_CHANGE, 1, [] { Calc->Isotopes = !Calc->Isotopes; }, [] { Calc->Isotopes = !Calc->Isotopes; }, true},
        {WM_CALC_CHANGE, 16, [] {}, [] {}, false},
        {WM_SETUP_CHANGE, ncEverything, [theta] { ::Setup->SetTheta(theta + 0.1); },
         [theta] { ::Setup->SetTheta(theta); }, true},
    };
    auto post = [](const Case& c) {
        if (c.message == WM_TARGET_CHANGE)
            Umessages::SendMessageTargetChange(c.code);
        else if (c.message == WM_SETUP_CHANGE)
            Umessages::SendMessageSetupChange(c.code);
        else
            Umessages::SendMessageCalcChange(c.code);
        QCoreApplication::processEvents();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.message) + " " + std::to_string(c.code));
        ReactionsChoosen = true;
        DataSaved = true;
        // The value already held: nothing to choose anew.
        post(c);
        EXPECT_TRUE(ReactionsChoosen);
        EXPECT_FALSE(DataSaved);
        c.change();
        post(c);
        EXPECT_EQ(ReactionsChoosen, !c.clears);
        // The old value back brings the choice back.
        c.back();
        post(c);
        EXPECT_TRUE(ReactionsChoosen);
    }
    // Forgotten by an explicit reset of the flag: no way back.
    ReactionsChoosen = false;
    post(cases[3]);
    EXPECT_FALSE(ReactionsChoosen);
}

TEST_F(MainFormTest, OldTextDocumentsAndUnknownExtensionsFindTheirReader)
{
    TTarget target;
    AddLayer(target, {{79, 1.0}}, 300);
    TSpectrum exp, sim;
    exp.HighChannel = 9;
    exp.Data[5] = 42;
    sim.HighChannel = 9;
    sim.Data[5] = 40;
    Simio::TTVDChart chart;
    chart.ExpColor = 4;
    const std::string old = path("old.tvd");
    ASSERT_TRUE(Simio::WriteTVDFile(old, *::Setup, *Calc, *Projectile, target, *Foil, *ListOfCrSecs, chart,
                                    {&exp, &sim}, false));
    ASSERT_TRUE(form->OpenTVDFile(old, -1));
    EXPECT_EQ(form->TVDFileName, old);
    EXPECT_EQ(TRBSChart::PointY(Chart().ExpSeries, 5), 42);
    EXPECT_EQ(TRBSChart::PointY(Chart().SimSeries, 5), 40);
    EXPECT_EQ(TRBSChart::SeriesColorNumber(Chart().ExpSeries), 4);
    EXPECT_EQ(Target->Layer(1).NumElements(), 1);

    // A native document under a foreign extension: the XML reader reads it,
    // and no refusal of the old reader stands beside the open.
    const std::string odd = path("doc.abc");
    QFile::copy(QString::fromStdString(WriteDocument("doc.xtvd")), QString::fromStdString(odd));
    TakeMessages();
    ASSERT_TRUE(form->OpenTVDFile(odd, -1));
    EXPECT_FALSE(Contains(TakeMessages(), "Unable to read file"));
    EXPECT_EQ(form->TVDFileName, odd);
    EXPECT_EQ(TRBSChart::PointCount(Chart().ExpSeries), 100);
}

TEST_F(MainFormTest, ADocumentWithoutAChoiceCalculatesAfterTheReactionsCommand)
{
    // An old document of the first version stores no cross-section choice:
    // after opening it the (empty) choice counts as made, so the calculation
    // refuses until the reactions command has built the list.
    const std::string old = path("v1.tvd");
    testsupport::writeFile(old, "Setup\n0 0.2617993877991494 2.879793265790644\n2000 1e12\n1 0\n15 40.5\n"
                                "Calculation\n10 200 10\n1 1\nProjectile\n2 4.0026\nTarget\n1\n1 590\n"
                                "Au 79 196.9666 1 1\n79 196.9666 1\nFoil\n0\nExperimental\n0\nSimulated\n0\n");
    ASSERT_TRUE(form->OpenTVDFile(old, -1));
    TakeMessages();
    form->CalculateSpectrumFastClick();
    EXPECT_TRUE(Contains(TakeMessages(), "No cross-sections given"));
    EXPECT_EQ(SumOf(Chart().SimSeries), 0);

    form->Action("&Reactions/&Reactions...")->trigger();
    form->CalculateSpectrumFastClick();
    EXPECT_GT(SumOf(Chart().SimSeries), 0);
}

TEST_F(MainFormTest, ACalculationCanAddToTheChartedSpectra)
{
    OneLayerTarget({{14, 1.0}}, 500);
    form->CalculateSpectrumFastClick();
    const double once = SumOf(Chart().SimSeries);
    double siliconOnce = 0;
    for (int i = 1; i <= TRBSChart::NumElementSeries; ++i)
        if (Chart().ElementSeries[size_t(i)]->name() == "Si")
            siliconOnce = SumOf(Chart().ElementSeries[size_t(i)]);
    ASSERT_GT(once, 0);
    form->DeleteSpectrumOnCalculate = false;
    form->CalculateSpectrumFastClick();
    EXPECT_NEAR(SumOf(Chart().SimSeries), 2 * once, 1e-9 * once);
    double siliconTwice = 0;
    for (int i = 1; i <= TRBSChart::NumElementSeries; ++i)
        if (Chart().ElementSeries[size_t(i)]->name() == "Si")
            siliconTwice = SumOf(Chart().ElementSeries[size_t(i)]);
    EXPECT_NEAR(siliconTwice, 2 * siliconOnce, 1e-9 * once);
    // Replacing again starts from empty spectra.
    form->DeleteSpectrumOnCalculate = true;
    form->CalculateSpectrumFastClick();
    EXPECT_NEAR(SumOf(Chart().SimSeries), once, 1e-9 * once);
}

TEST_F(MainFormTest, TheCommandLineNamesADocumentUnlessItIsASwitch)
{
    const std::string doc = WriteDocument("doc.xtvd");
    struct Case {
        std::vector<std::string> args;
        bool opened;
    } cases[] = {
        {{"tarvex", doc}, true},
        {{"tarvex", "-x"}, false},
        {{"tarvex", "/REGISTER"}, false},
        {{"tarvex"}, false},
    };
    for (const Case& c : cases) {
        form->Reset();
        Ucmdlineutils::SetCommandLine(c.args);
        form->OpenCommandLineDocument();
        EXPECT_EQ(form->TVDFileName == doc, c.opened) << c.args.back();
    }
    Ucmdlineutils::SetCommandLine(std::vector<std::string>{"desktop_tests"});
}

TEST_F(MainFormTest, ShowEntriesFollowTheContentOfTheSeries)
{
    QAction* exp = form->Action("&Plot/Show spectrum/Show experimental spectrum");
    QAction* sim = form->Action("&Plot/Show spectrum/Show simulated spectrum");
    QAction* elements = form->Action("&Plot/Show spectrum/Show simulated element spectra");
    EXPECT_FALSE(exp->isEnabled());
    EXPECT_FALSE(sim->isEnabled());
    ASSERT_TRUE(form->OpenTVDFile(WriteDocument("doc.xtvd"), -1));
    EXPECT_TRUE(exp->isEnabled());
    EXPECT_FALSE(sim->isEnabled());
    OneLayerTarget({{14, 1.0}}, 500);
    ReactionsChoosen = false; // a new target: choose again
    form->CalculateSpectrumFastClick();
    EXPECT_TRUE(sim->isEnabled());
    EXPECT_TRUE(elements->isEnabled());
    form->Action("&Plot/Delete &simulated data")->trigger();
    EXPECT_FALSE(sim->isEnabled());
    EXPECT_FALSE(elements->isEnabled());
    EXPECT_TRUE(exp->isEnabled());
}

TEST_F(MainFormTest, ChartPrintsOntoAPage)
{
    ASSERT_TRUE(form->OpenTVDFile(WriteDocument("doc.xtvd"), -1));
    form->resize(800, 600);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(path("chart.pdf")));
    printer.setPageOrientation(QPageLayout::Landscape);
    ASSERT_TRUE(Chart().Print(printer));
    const std::string pdf = testsupport::readFile(path("chart.pdf"));
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    EXPECT_GT(pdf.size(), 1000u);
}

TEST_F(MainFormTest, NoExceptionLeavesAnEventHandler)
{
    struct Thrower : QObject {
        bool event(QEvent*) override { throw std::runtime_error("disk on fire"); }
    } thrower;
    QEvent e(QEvent::User);
    TakeMessages();
    EXPECT_TRUE(QCoreApplication::sendEvent(&thrower, &e));
    EXPECT_TRUE(Contains(TakeMessages(), "Unexpected error disk on fire"));
}

TEST_F(MainFormTest, ToolMarkersLabelTheChart)
{
    TRBSChart& c = Chart();
    QVector<double> x(2001), y(2001);
    for (int i = 0; i <= 2000; ++i) {
        x[i] = i;
        y[i] = 10.0 * i;
    }
    c.SimSeries->setData(x, y, true);
    EXPECT_EQ(c.DrawDataReader(c.SimSeries, 3), 30);
    EXPECT_EQ(c.MarkerTexts(0), std::vector<std::string>{"Counts: 30"});
    EXPECT_EQ(c.DrawDataReader(c.SimSeries, 5000), 0); // beyond the series
    EXPECT_EQ(c.DrawDataReader(nullptr, 3), 0);
    EXPECT_EQ(c.MarkerTexts(0).size(), 1u); // the marker moves, it is not added
    c.HideDataReader();
    EXPECT_TRUE(c.MarkerTexts(0).empty());

    c.DrawIntegrationBoundaries(c.SimSeries, 10, 20);
    EXPECT_EQ(c.MarkerTexts(1), (std::vector<std::string>{"Channel: 10", "Channel: 20"}));
    c.HideIntegrationBoundaries();
    EXPECT_TRUE(c.MarkerTexts(1).empty());

    // The default setup: 2000 keV helium at 165 degrees, 1 keV per channel.
    // At the silicon edge the names around silicon appear.
    const double MSi = ListOfElements->ElementM(14), t = 165 * M_PI / 180, M1 = Projectile->M;
    const double K =
        std::pow((M1 * std::cos(t) + std::sqrt(MSi * MSi - M1 * M1 * std::sin(t) * std::sin(t))) / (M1 + MSi), 2);
    c.DrawNearestElements(c.SimSeries, 0, int(std::nearbyint(K * ::Setup->E0)));
    const auto names = c.MarkerTexts(2);
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(names[0], " ");
    EXPECT_TRUE(Contains(names, "Si"));
    EXPECT_TRUE(Contains(names, "Al"));
    c.HideNearestElements();
    EXPECT_TRUE(c.MarkerTexts(2).empty());

    // A new document takes every marker away.
    c.DrawDataReader(c.SimSeries, 3);
    c.DrawIntegrationBoundaries(c.SimSeries, 1, 2);
    form->FileNewClick();
    EXPECT_TRUE(c.MarkerTexts(0).empty());
    EXPECT_TRUE(c.MarkerTexts(1).empty());
}
