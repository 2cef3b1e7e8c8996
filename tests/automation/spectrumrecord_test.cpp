// What the record of the simulated spectrum makes of the roads a script
// takes, in-process: a pile-up spectrum of no counts is a pile-up spectrum
// across a save and an open; a simulated spectrum deleted by a script leaves
// no record behind; and a spectrum that holds the pile-up and the
// dual-scattering background gives, once its detector effects are applied
// again, what a calculation under the same options gives, saved and reopened
// or not.
#include "automationfixture.h"

#include "automation/app.h"
#include "automation/calc.h"
#include "automation/setup.h"
#include "automation/spectrum.h"
#include "desktop/chart/rbschart.h"
#include "desktop/mainwindow/mainform.h"
#include "platform/presenters.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

class SpectrumRecordTest : public AutomationObjectsTest {
public:
    void SetUp() override
    {
        AutomationObjectsTest::SetUp();
        spectrum = std::make_unique<uOleAuto::TSpectrum>();
        TakeMessages();
    }
    void TearDown() override
    {
        spectrum.reset();
        AutomationObjectsTest::TearDown();
    }

    // The example document (pulse rise time 0), opened afresh.
    void OpenExample()
    {
        const QString doc = QString::fromStdString(path("Au-on-Si.xtvd"));
        QFile::remove(doc);
        ASSERT_TRUE(
            QFile::copy(QString::fromStdString(std::string(TARVEX_BUILD_DATA_DIR) + "/Examples/Au-on-Si.xtvd"), doc));
        ASSERT_TRUE(app->OpenAs(doc, -1)) << app->get_LastMessage().toStdString();
        app->put_ShowMessages(false);
        app->put_DeleteSpectrumOnCalculate(true);
        (void)app->get_LastMessage();
    }
    void SaveAndReopen(const char* Name)
    {
        const QString saved = QString::fromStdString(path(Name));
        QFile::remove(saved);
        ASSERT_TRUE(app->SaveAs(saved, -1)) << app->get_LastMessage().toStdString();
        ASSERT_TRUE(app->OpenAs(saved, -1)) << app->get_LastMessage().toStdString();
        app->put_ShowMessages(false);
        (void)app->get_LastMessage();
    }
    void Calculate() { ASSERT_TRUE(app->CalculateSpectrum()) << app->get_LastMessage().toStdString(); }
    TRBSChart& Chart() { return *form->RBSChart(); }
    // The simulated and the pile-up spectrum shown.
    std::vector<std::vector<double>> Shown()
    {
        return {desktoptest::PointsOf(Chart().SimSeries), desktoptest::PointsOf(Chart().PileupSeries)};
    }
    // Channel by channel within 1e-9 of the largest count of each spectrum
    // (channels above the last one of the shorter count as 0).
    static void ExpectSame(const std::vector<std::vector<double>>& A, const std::vector<std::vector<double>>& B)
    {
        ASSERT_EQ(A.size(), B.size());
        for (size_t k = 0; k < A.size(); ++k) {
            SCOPED_TRACE(k == 0 ? "simulated spectrum" : "pile-up spectrum");
            EXPECT_EQ(A[k].empty(), B[k].empty());
            double largest = 0;
            for (double v : B[k])
                largest = std::max(largest, std::fabs(v));
            const size_t n = std::max(A[k].size(), B[k].size());
            for (size_t c = 0; c < n; ++c) {
                const double a = c < A[k].size() ? A[k][c] : 0, b = c < B[k].size() ? B[k][c] : 0;
                ASSERT_NEAR(a, b, 1e-9 * largest) << "channel " << c;
            }
        }
    }

    std::unique_ptr<uOleAuto::TSpectrum> spectrum;
};

// The accurate pile-up model at a pulse rise time of 0 makes a pile-up
// spectrum of no counts: the document holds it, and it is taken out as held,
// replacing or adding, where it was taken for a pile-up the document lacks.
TEST_F(SpectrumRecordTest, APileupOfNoCountsIsAPileupAfterASaveAndAnOpen)
{
    ASSERT_NO_FATAL_FAILURE(OpenExample());
    setup->put_PUCalculation(true);
    calc->put_PUModel(0);
    ASSERT_NO_FATAL_FAILURE(Calculate());
    const auto calculated = Shown();
    ASSERT_FALSE(calculated[1].empty());
    ASSERT_EQ(*std::max_element(calculated[1].begin(), calculated[1].end()), 0.0);
    ASSERT_NO_FATAL_FAILURE(SaveAndReopen("nocounts.xtvd"));
    for (bool adding : {false, true}) {
        SCOPED_TRACE(adding ? "adding" : "replacing");
        app->put_DeleteSpectrumOnCalculate(!adding);
        EXPECT_TRUE(app->CalculatePileup());
        EXPECT_EQ(app->get_LastMessage().toStdString(), "");
        ExpectSame(Shown(), calculated);
    }
    app->put_DeleteSpectrumOnCalculate(true);
}

// A document without a pile-up spectrum beside a spectrum calculated with
// the pile-up on cannot give the pile-up back: refused, naming it, as is a
// document saved after the pile-up series was deleted.
TEST_F(SpectrumRecordTest, APileupTheDocumentDoesNotHoldIsRefusedNamingIt)
{
    ASSERT_NO_FATAL_FAILURE(OpenExample());
    setup->put_PUCalculation(true);
    setup->put_RealTime(1);
    setup->put_RiseTime(0.4);
    calc->put_PUModel(1);
    ASSERT_NO_FATAL_FAILURE(Calculate());
    spectrum->Delete(4);
    ASSERT_EQ(TRBSChart::PointCount(Chart().PileupSeries), 0);
    ASSERT_NO_FATAL_FAILURE(SaveAndReopen("deletedpileup.xtvd"));
    EXPECT_EQ(TRBSChart::PointCount(Chart().PileupSeries), 0);
    const auto shown = Shown();
    EXPECT_FALSE(app->CalculatePileup());
    const std::string said = app->get_LastMessage().toStdString();
    EXPECT_NE(said.find("holds a pile-up that is not shown beside it (the document holds none)"), std::string::npos)
        << said;
    EXPECT_EQ(Shown(), shown);
}

// Spectrum.Delete(2) deletes the simulated spectrum and its record, as the
// window's Delete simulated data does: a background made afterwards is the
// spectrum shown, and the pile-up is made for it. The other series leave
// the record of the simulated spectrum as it is.
TEST_F(SpectrumRecordTest, ASimulatedSpectrumDeletedByAScriptLeavesNoRecord)
{
    for (bool script : {true, false}) {
        SCOPED_TRACE(script ? "Spectrum.Delete(2)" : "Delete simulated data");
        ASSERT_NO_FATAL_FAILURE(OpenExample());
        ASSERT_NO_FATAL_FAILURE(Calculate());
        if (script) {
            spectrum->Delete(2);
        } else {
            HeadlessMessagePresenter().Answers = {mrYes};
            form->DeleteSimulatedDataClick();
            (void)app->get_LastMessage();
        }
        EXPECT_EQ(TRBSChart::PointCount(Chart().SimSeries), 0);
        setup->put_ParticlesSr(2 * setup->get_ParticlesSr());
        ASSERT_TRUE(app->CalculateDualScatteringBackground(true)) << app->get_LastMessage().toStdString();
        const std::vector<double> background = desktoptest::PointsOf(Chart().DSBackgroundSeries);
        ASSERT_FALSE(background.empty());
        EXPECT_EQ(desktoptest::PointsOf(Chart().SimSeries), background);
        EXPECT_TRUE(app->CalculatePileup());
        EXPECT_EQ(app->get_LastMessage().toStdString(), "");
        ExpectSame({desktoptest::PointsOf(Chart().SimSeries)}, {background});
    }

    // The other series are no simulated spectrum: its record stays, and a
    // pile-up after a change of the setup is refused naming it.
    for (int id : {1, 3, 4, 5}) {
        SCOPED_TRACE("series " + std::to_string(id));
        ASSERT_NO_FATAL_FAILURE(OpenExample());
        ASSERT_NO_FATAL_FAILURE(Calculate());
        setup->put_ParticlesSr(2 * setup->get_ParticlesSr());
        spectrum->Delete(id);
        EXPECT_FALSE(app->CalculatePileup());
        const std::string said = app->get_LastMessage().toStdString();
        EXPECT_NE(said.find("under another setup: particles * solid angle"), std::string::npos) << said;
    }
}

// Live-time correction on (real 1 s, live 0.5 s), the fast pile-up on or
// off, the spectrum calculated, the dual-scattering background added, shown
// or not made, the live time put to 0.25 s, saved and reopened or not: the
// pile-up command gives the spectrum and the pile-up a calculation under
// the same options gives (with dual scattering where the background was
// added).
TEST_F(SpectrumRecordTest, APileupOfASpectrumWithTheBackgroundIsThatOfACalculation)
{
    enum class Background { None, Shown, Added };
    for (bool pileup : {false, true})
        for (Background bg : {Background::None, Background::Shown, Background::Added})
            for (bool reopened : {false, true}) {
                SCOPED_TRACE(std::string(pileup ? "fast pile-up" : "no pile-up") +
                             (bg == Background::None    ? ", no background"
                              : bg == Background::Shown ? ", background shown"
                                                        : ", background added") +
                             (reopened ? ", saved and reopened" : ""));
                ASSERT_NO_FATAL_FAILURE(OpenExample());
                setup->put_RealTime(1);
                setup->put_LiveTime(0.5);
                setup->put_LTCorrection(true);
                setup->put_RiseTime(0.4);
                calc->put_PUModel(1);
                setup->put_PUCalculation(pileup);
                ASSERT_NO_FATAL_FAILURE(Calculate());
                if (bg != Background::None) {
                    ASSERT_TRUE(app->CalculateDualScatteringBackground(bg == Background::Added))
                        << app->get_LastMessage().toStdString();
                    // The spectrum of one model, now with dual scattering.
                    EXPECT_EQ(Chart().SimOrigin.Models.size(), 1U);
                    EXPECT_EQ(Chart().SimOrigin.Calculations, 1);
                }
                setup->put_LiveTime(0.25);
                if (reopened) {
                    ASSERT_NO_FATAL_FAILURE(SaveAndReopen("effects.xtvd"));
                }
                ASSERT_TRUE(app->CalculatePileup()) << app->get_LastMessage().toStdString();
                EXPECT_EQ(app->get_LastMessage().toStdString(), "");
                const auto applied = Shown();
                calc->put_DualScattering(bg == Background::Added);
                ASSERT_NO_FATAL_FAILURE(Calculate());
                calc->put_DualScattering(false);
                ExpectSame(applied, Shown());
            }
}
