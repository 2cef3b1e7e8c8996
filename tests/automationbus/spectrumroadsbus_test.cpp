// The roads that work on the simulated spectrum shown, as a script meets
// them: CalculatePileup applies the live-time correction and the pile-up of
// the setup once, to the spectrum as calculated before them (kept with the
// calculation, or a document's with the effects of its setup taken out), so
// that it gives what a calculation with them gives, however often it is
// called; a
// background or pile-up for a spectrum calculated from another model (the
// target, the calculation options, the beam spread, the setup) is refused
// naming what differs, or made with a remark while spectra are added on
// purpose.

#include "siblings.h"

#include <QFile>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

QString exampleDocument() { return QStringLiteral(TARVEX_BUILD_DIR "/share/tarvex/Examples/Au-on-Si.xtvd"); }

} // namespace

class SpectrumRoadsBusTest : public testsupport::TarvexSiblingsTest {
protected:
    void SetUp() override
    {
        TarvexSiblingsTest::SetUp();
        if (HasFailure() || IsSkipped())
            return;
        document_ = dir() + QStringLiteral("/Au-on-Si.xtvd");
        ASSERT_TRUE(QFile::copy(exampleDocument(), document_));
        setup_ = sibling("Setup");
        calc_ = sibling("Calc");
        target_ = sibling("Target");
        spectrum_ = sibling("Spectrum");
    }
    QVariant answer(const Automation::TAutomationObject& o, const char* cls, const char* member,
                    const QVariantList& arguments = {})
    {
        const QDBusMessage r = call(o, cls, member, arguments);
        EXPECT_EQ(r.type(), QDBusMessage::ReplyMessage)
            << cls << "." << member << ": " << r.errorName().toStdString() << " " << r.errorMessage().toStdString();
        return r.arguments().value(0);
    }
    std::string lastMessage() { return answer(app, "App", "get_LastMessage").toString().toStdString(); }
    void open()
    {
        ASSERT_TRUE(answer(app, "App", "OpenAs", {document_, -1}).toBool()) << lastMessage();
        (void)lastMessage();
    }
    void calculate() { ASSERT_TRUE(answer(app, "App", "CalculateSpectrum").toBool()) << lastMessage(); }
    // The counts of a chart spectrum by its number (2 simulated, 4 pile-up).
    std::vector<double> counts(int Id)
    {
        const QList<double> c =
            qdbus_cast<QList<double>>(call(spectrum_, "Spectrum", "DataArray", {Id}).arguments().value(0));
        return {c.begin(), c.end()};
    }
    // The simulated, pile-up, gold and silicon spectra.
    std::vector<std::vector<double>> spectra()
    {
        std::vector<std::vector<double>> s{counts(2), counts(4)};
        for (int z : {79, 14})
            s.push_back(counts(answer(spectrum_, "Spectrum", "IDOfElement", {z}).toInt()));
        return s;
    }
    static double total(const std::vector<double>& s)
    {
        double t = 0;
        for (double v : s)
            t += v;
        return t;
    }
    // Channel by channel within 1e-9 of the largest count of the spectrum.
    static void expectSame(const std::vector<std::vector<double>>& a, const std::vector<std::vector<double>>& b)
    {
        ASSERT_EQ(a.size(), b.size());
        for (size_t k = 0; k < a.size(); ++k) {
            SCOPED_TRACE("spectrum " + std::to_string(k));
            ASSERT_EQ(a[k].size(), b[k].size());
            double largest = 0;
            for (double v : b[k])
                largest = std::max(largest, std::fabs(v));
            for (size_t c = 0; c < a[k].size(); ++c)
                ASSERT_NEAR(a[k][c], b[k][c], 1e-9 * largest) << "channel " << c;
        }
    }
    void detectorEffects(bool On, int Model)
    {
        answer(setup_, "Setup", "put_RealTime", {10.0});
        answer(setup_, "Setup", "put_LiveTime", {5.0});
        answer(setup_, "Setup", "put_RiseTime", {2.0});
        answer(calc_, "Calc", "put_PUModel", {Model});
        answer(setup_, "Setup", "put_LTCorrection", {On});
        answer(setup_, "Setup", "put_PUCalculation", {On});
    }

    QString document_;
    Automation::TAutomationObject setup_, calc_, target_, spectrum_;
};

TEST_F(SpectrumRoadsBusTest, ThePileupCommandAppliesTheDetectorEffectsOnceAsACalculationDoes)
{
    for (int model : {0, 1}) {
        SCOPED_TRACE("pile-up model " + std::to_string(model));
        // What a calculation with live time 5 s of 10 s and pile-up gives.
        ASSERT_NO_FATAL_FAILURE(open());
        detectorEffects(true, model);
        ASSERT_NO_FATAL_FAILURE(calculate());
        const auto calculated = spectra();

        // Calculated without them, then applied by the command, three times.
        ASSERT_NO_FATAL_FAILURE(open());
        detectorEffects(false, model);
        ASSERT_NO_FATAL_FAILURE(calculate());
        const double uncorrected = total(counts(2));
        detectorEffects(true, model);
        for (int call = 1; call <= 3; ++call) {
            SCOPED_TRACE("call " + std::to_string(call));
            ASSERT_TRUE(answer(app, "App", "CalculatePileup").toBool()) << lastMessage();
            EXPECT_EQ(lastMessage(), "");
            expectSame(spectra(), calculated);
        }
        // Half the counts, less what the pile-up moves beyond the spectrum.
        EXPECT_NEAR(total(counts(2)), 0.5 * uncorrected, 0.05 * uncorrected);
        EXPECT_NE(total(counts(4)), 0.0);

        // Right after a calculation made with them: nothing changes.
        ASSERT_NO_FATAL_FAILURE(calculate());
        ASSERT_TRUE(answer(app, "App", "CalculatePileup").toBool()) << lastMessage();
        expectSame(spectra(), calculated);

        // Nor in the document saved so and opened again, whose spectrum
        // holds the effects of its setup.
        const QString saved = dir() + QStringLiteral("/with-effects.xtvd");
        QFile::remove(saved);
        ASSERT_TRUE(answer(app, "App", "SaveAs", {saved, -1}).toBool()) << lastMessage();
        ASSERT_TRUE(answer(app, "App", "OpenAs", {saved, -1}).toBool()) << lastMessage();
        for (int call = 1; call <= 2; ++call) {
            SCOPED_TRACE("reopened, call " + std::to_string(call));
            ASSERT_TRUE(answer(app, "App", "CalculatePileup").toBool()) << lastMessage();
            expectSame(spectra(), calculated);
        }

        // Switched off again: the spectrum as calculated without them.
        detectorEffects(false, model);
        ASSERT_TRUE(answer(app, "App", "CalculatePileup").toBool()) << lastMessage();
        EXPECT_NEAR(total(counts(2)), uncorrected, 1e-9 * uncorrected);
    }

    // Spectra added on purpose hold the live-time correction once: two
    // calculations at live / real 0.5 add up to the counts of one without it.
    ASSERT_NO_FATAL_FAILURE(open());
    detectorEffects(false, 1);
    ASSERT_NO_FATAL_FAILURE(calculate());
    const double once = total(counts(2));
    answer(setup_, "Setup", "put_LTCorrection", {true});
    ASSERT_NO_FATAL_FAILURE(calculate());
    answer(app, "App", "put_DeleteSpectrumOnCalculate", {false});
    ASSERT_NO_FATAL_FAILURE(calculate());
    EXPECT_NEAR(total(counts(2)), once, 1e-9 * once);
}

// Each change of the model after the calculation, on both roads that add to
// or start from the spectrum shown: refused naming the change, or made with
// a remark naming it while spectra are added on purpose.
TEST_F(SpectrumRoadsBusTest, ABackgroundOrPileupForTheSpectrumOfAnotherModelIsRefusedNamingTheChange)
{
    const struct {
        const char* change;
        std::function<void()> put;
        std::string named;
    } changes[] = {
        {"a layer's thickness",
         [&] {
             answer(target_, "Target", "put_LayerThickness", {1, 100.0});
         },
         "Target layer 1 thickness 590 (now 100)"},
        {"a composition",
         [&] {
             answer(target_, "Target", "AddElement", {1});
             answer(target_, "Target", "put_ElementName", {1, 2, QStringLiteral("Si")});
             answer(target_, "Target", "put_ElementConcentrationArray",
                    {1, QVariant::fromValue(QList<double>{0.9, 0.1})});
         },
         "Target layer 1 element 1 concentration 1 (now 0.9)"},
        {"the stopping model",
         [&] {
             answer(calc_, "Calc", "put_StoppingModel",
                    {answer(calc_, "Calc", "get_StoppingModel").toInt() == 0 ? 1 : 0});
         },
         "Calculation electronic stopping model"},
        {"the straggling model",
         [&] {
             answer(calc_, "Calc", "put_StragglingModel",
                    {answer(calc_, "Calc", "get_StragglingModel").toInt() == 0 ? 1 : 0});
         },
         "Calculation energy-loss straggling model"},
        {"the beam spread", [&] { answer(setup_, "Setup", "put_Beamspread", {50.0}); },
         "Setup beam energy spread 0 (now 50)"},
        {"the incident energy", [&] { answer(setup_, "Setup", "put_Energy", {2500.0}); },
         "incident energy 2000 keV (now 2500 keV)"},
        {"the detector resolution", [&] { answer(setup_, "Setup", "put_DetectorResolution", {25.0}); }, "(now 25 keV)"},
        {"the layer's roughness",
         [&] {
             answer(target_, "Target", "put_LayerRoughness", {1, 50.0});
         },
         "Target layer 1 roughness 0 (now 50)"},
        {"a stopping factor",
         [&] {
             answer(target_, "Target", "put_StoppingFactor", {1, 2, 1.1});
         },
         "Target layer 1 stopping factor of Z 2 1 (now 1.1)"},
    };
    const struct {
        const char* name;
        const char* what;
        std::function<bool()> run;
    } roads[] = {
        {"background", "the dual-scattering background",
         [&] { return answer(app, "App", "CalculateDualScatteringBackground", {true}).toBool(); }},
        {"pile-up", "the pile-up", [&] { return answer(app, "App", "CalculatePileup").toBool(); }},
    };
    for (const auto& change : changes)
        for (const auto& road : roads) {
            SCOPED_TRACE(std::string(change.change) + ", " + road.name);
            ASSERT_NO_FATAL_FAILURE(open());
            ASSERT_NO_FATAL_FAILURE(calculate());
            const std::vector<double> shown = counts(2);
            change.put();
            (void)lastMessage();
            EXPECT_FALSE(road.run());
            const std::string refusal = lastMessage();
            EXPECT_NE(refusal.find(std::string("Unable to calculate ") + road.what +
                                   ": the simulated spectrum shown was calculated "),
                      std::string::npos)
                << refusal;
            EXPECT_NE(refusal.find(change.named), std::string::npos) << refusal;
            EXPECT_EQ(counts(2), shown);

            // Added on purpose: made, with the remark.
            answer(app, "App", "put_DeleteSpectrumOnCalculate", {false});
            EXPECT_TRUE(road.run()) << lastMessage();
            const std::string remark = lastMessage();
            EXPECT_NE(remark.find("The simulated spectrum shown holds spectra calculated "), std::string::npos)
                << remark;
            EXPECT_NE(remark.find(change.named), std::string::npos) << remark;
            answer(app, "App", "put_DeleteSpectrumOnCalculate", {true});
        }

    // The effects the pile-up command applies are its own: switched on after
    // the calculation they refuse the background, not the pile-up.
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(calculate());
    detectorEffects(true, 1);
    EXPECT_FALSE(answer(app, "App", "CalculateDualScatteringBackground", {true}).toBool());
    EXPECT_NE(lastMessage().find("Setup pile-up 0 (now 1)"), std::string::npos);
    EXPECT_TRUE(answer(app, "App", "CalculatePileup").toBool()) << lastMessage();
    EXPECT_EQ(lastMessage(), "");
    // The spectrum shown holds them now: the background is of its model.
    EXPECT_TRUE(answer(app, "App", "CalculateDualScatteringBackground", {false}).toBool()) << lastMessage();
    EXPECT_EQ(lastMessage(), "");
}
