// Every member that calculates from the model passes the check before a
// calculation: a reaction choice dropped by a change of the scattering angle
// and a value a document left unset refuse each of them before it starts,
// naming the cause, with the chart as it was. A background or pile-up made
// for the simulated spectrum shown is refused when that spectrum was
// calculated under another setup, or, with spectra added on purpose, made
// with a remark naming the setups.
#include "automationfixture.h"

#include "automation/app.h"
#include "automation/crosssec.h"
#include "automation/fit.h"
#include "automation/setup.h"
#include "desktop/chart/rbschart.h"
#include "desktop/mainwindow/mainform.h"
#include "engine/modelcheck.h"
#include "engine/modelobjects.h"
#include "engine/status.h"
#include "physics/calc.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// 10e15 Au/cm², 2 MeV 4He at 165°, alpha 0, NdO 1e12, Au Rutherford chosen.
const char* const RoadsThinFilm = TARVEX_TEST_DATA_DIR "/automation/thinfilm.xtvd";

using desktoptest::PointsOf;

} // namespace

class CalculationRoadsTest : public AutomationObjectsTest {
public:
    void SetUp() override
    {
        AutomationObjectsTest::SetUp();
        crossSec = std::make_unique<uOleAuto::TCrossSec>();
        fit = std::make_unique<uOleAuto::TFit>();
        TakeMessages();
    }
    void TearDown() override
    {
        fit.reset();
        crossSec.reset();
        AutomationObjectsTest::TearDown();
    }

    // The thin-film document with its spectrum calculated, the spectrum as
    // the measurement of a fit of particles·sr, pile-up switched on.
    void OpenCalculated()
    {
        const QString doc = QString::fromStdString(path("thinfilm.xtvd"));
        QFile::remove(doc);
        ASSERT_TRUE(QFile::copy(RoadsThinFilm, doc));
        ASSERT_TRUE(app->Open(doc, -1)) << app->get_LastMessage().toStdString();
        app->put_ShowMessages(false);
        ::Setup->CalculatePileup = true;
        ::Setup->TReal = 100;
        ::Setup->TLive = 90;
        ::Setup->PulseRiseTime = 2e-6;
        Calc->PUModel = 1;
        ASSERT_TRUE(app->CalculateSpectrum()) << app->get_LastMessage().toStdString();
        TSpectrum measured;
        SeriesToSpectrum(Chart().SimSeries, &measured);
        SpectrumToExpSeries(&measured, Chart().ExpSeries);
        fit->put_ParticlesSr(true);
    }
    TRBSChart& Chart() { return *form->RBSChart(); }
    // The series a refused command must leave alone.
    std::vector<std::vector<double>> Shown()
    {
        return {PointsOf(Chart().SimSeries), PointsOf(Chart().PileupSeries), PointsOf(Chart().DSBackgroundSeries)};
    }

    std::unique_ptr<uOleAuto::TCrossSec> crossSec;
    std::unique_ptr<uOleAuto::TFit> fit;
};

TEST_F(CalculationRoadsTest, EveryRoadRefusesADroppedReactionChoiceAndAnUnsetValueNamingTheCause)
{
    const struct {
        const char* Name;
        std::function<bool(CalculationRoadsTest&)> Run;
    } roads[] = {
        {"CalculateSpectrum", [](CalculationRoadsTest& t) { return t.app->CalculateSpectrum(); }},
        {"CalculateSpectrumFast", [](CalculationRoadsTest& t) { return t.app->CalculateSpectrumFast(); }},
        {"CalculateSpectrumToDepth", [](CalculationRoadsTest& t) { return t.app->CalculateSpectrumToDepth(5); }},
        {"CalculateDualScatteringBackground",
         [](CalculationRoadsTest& t) { return t.app->CalculateDualScatteringBackground(true); }},
        {"CalculatePileup", [](CalculationRoadsTest& t) { return t.app->CalculatePileup(); }},
        {"FitSpectrum", [](CalculationRoadsTest& t) { return t.app->FitSpectrum(); }},
    };
    const struct {
        const char* Name;
        std::function<void(CalculationRoadsTest&)> Make;
        std::string Cause;
    } models[] = {
        {"reaction choice dropped", [](CalculationRoadsTest& t) { t.setup->put_Theta(150); },
         "No reactions are chosen: the choice was dropped because the scattering angle changed from 165"},
        {"beam energy left unset", [](CalculationRoadsTest&) { ::Setup->E0 = Modelcheck::Unset(); },
         "Setup incident energy = unset"},
        {"layer thickness left unset", [](CalculationRoadsTest&) { Target->Layer(1).D = Modelcheck::Unset(); },
         "Target layer 1 thickness = unset"},
    };
    for (const auto& model : models)
        for (const auto& road : roads) {
            SCOPED_TRACE(std::string(road.Name) + ", " + model.Name);
            ASSERT_NO_FATAL_FAILURE(OpenCalculated());
            model.Make(*this);
            const auto before = Shown();
            (void)app->get_LastMessage();
            const bool answer = road.Run(*this);
            // (the fit's ending writes the finding in its sentence, lower case)
            const std::string why = app->get_LastMessage().toLower().toStdString();
            EXPECT_FALSE(answer);
            EXPECT_NE(why.find(QString::fromStdString(model.Cause).toLower().toStdString()), std::string::npos) << why;
            EXPECT_EQ(Shown(), before);
        }
}

// The spectrum shown was calculated at 165°; after a put of 150° and a new
// choice of reactions the model passes its check, but a background or
// pile-up of the 150° model would be added to the 165° spectrum.
TEST_F(CalculationRoadsTest, ABackgroundOrPileupForTheSpectrumOfAnotherSetupIsRefusedUnlessSpectraAreAdded)
{
    ASSERT_NO_FATAL_FAILURE(OpenCalculated());
    setup->put_Theta(150);
    crossSec->SelectRutherfordAll();
    const auto before = Shown();
    const std::string differs = "scattering angle 165° (now 150°)";
    for (const auto& [name, run] : std::vector<std::pair<std::string, std::function<bool()>>>{
             {"the dual-scattering background", [&] { return app->CalculateDualScatteringBackground(true); }},
             {"the pile-up", [&] { return app->CalculatePileup(); }}}) {
        SCOPED_TRACE(name);
        (void)app->get_LastMessage();
        EXPECT_FALSE(run());
        EXPECT_EQ(app->get_LastMessage().toStdString(),
                  " Unable to calculate " + name +
                      ": the simulated spectrum shown was calculated under another setup: " + differs +
                      ". Calculate the spectrum first.");
        EXPECT_EQ(Shown(), before);
    }

    // Spectra added on purpose: the background is made and added, with a
    // remark naming the setups.
    app->put_DeleteSpectrumOnCalculate(false);
    const double simulated = desktoptest::SumOf(Chart().SimSeries);
    ASSERT_TRUE(app->CalculateDualScatteringBackground(true)) << app->get_LastMessage().toStdString();
    const std::string remark = app->get_LastMessage().toStdString();
    EXPECT_NE(remark.find("other setups than the current one: " + differs), std::string::npos) << remark;
    const double background = desktoptest::SumOf(Chart().DSBackgroundSeries);
    EXPECT_GT(background, 0);
    EXPECT_NEAR(desktoptest::SumOf(Chart().SimSeries), simulated + background, 1e-9 * simulated);
    EXPECT_TRUE(app->CalculatePileup());
    EXPECT_NE(app->get_LastMessage().toStdString().find(differs), std::string::npos);

    // Calculated again under the current setup, the spectrum is of it alone.
    app->put_DeleteSpectrumOnCalculate(true);
    ASSERT_TRUE(app->CalculateSpectrum());
    (void)app->get_LastMessage();
    EXPECT_TRUE(app->CalculateDualScatteringBackground(false));
    EXPECT_TRUE(app->CalculatePileup());
    EXPECT_EQ(app->get_LastMessage(), QString());
}

// Esc during the calculation (the first progress report asks for the
// abort): every road answers false with the abort's words, and the chart
// keeps what it showed.
TEST_F(CalculationRoadsTest, AnAbortedCalculationAnswersFalseWithTheAbortsMessageOnEveryRoad)
{
    const struct {
        const char* Name;
        std::function<bool(CalculationRoadsTest&)> Run;
        const char* Aborted;
    } roads[] = {
        {"CalculateSpectrum", [](CalculationRoadsTest& t) { return t.app->CalculateSpectrum(); },
         "Calculation of spectrum was aborted."},
        {"CalculateSpectrumFast", [](CalculationRoadsTest& t) { return t.app->CalculateSpectrumFast(); },
         "Calculation of spectrum was aborted."},
        {"CalculateSpectrumToDepth", [](CalculationRoadsTest& t) { return t.app->CalculateSpectrumToDepth(5); },
         "Calculation of spectrum was aborted."},
        {"CalculateDualScatteringBackground",
         [](CalculationRoadsTest& t) { return t.app->CalculateDualScatteringBackground(true); },
         "Calculation of spectrum was aborted."},
        // (the accurate model reports its progress)
        {"CalculatePileup",
         [](CalculationRoadsTest& t) {
             Calc->PUModel = 0;
             return t.app->CalculatePileup();
         },
         "Calculation of pile-up spectrum was aborted."},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.Name);
        ASSERT_NO_FATAL_FAILURE(OpenCalculated());
        const auto before = Shown();
        (void)app->get_LastMessage();
        Status->EventPump = [] { Status->AbortCalculation = true; };
        const bool answer = road.Run(*this);
        Status->EventPump = nullptr;
        Status->AbortCalculation = false;
        EXPECT_FALSE(answer);
        EXPECT_NE(app->get_LastMessage().toStdString().find(road.Aborted), std::string::npos);
        EXPECT_EQ(Shown(), before);
        EXPECT_FALSE(form->Busy());
    }
}
