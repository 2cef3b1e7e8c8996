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
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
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

// The dual-scattering background is added to the simulated spectrum once:
// a second background, or one for a spectrum calculated with dual
// scattering, is refused naming it, and made with a remark while spectra
// are added on purpose; a background that is only shown is always made.
TEST_F(SpectrumRoadsBusTest, TheDualScatteringBackgroundIsAddedOnce)
{
    const struct {
        const char* name;
        bool dualScatteringCalculated; // the spectrum calculated with dual scattering on
        bool firstAdded;               // a background added before the second one
        bool secondAdded;              // the second one is to be added
        bool adding;                   // spectra added on purpose
        bool made;
        const char* said;
    } cases[] = {
        {"a background added twice", false, true, true, false, false, "holds dual scattering already"},
        {"a background after a calculation with it", true, false, true, false, false, "holds dual scattering already"},
        {"a background shown, then added", false, false, true, false, true, ""},
        {"a background added, then shown", false, true, false, false, true, ""},
        {"added twice while adding", false, true, true, true, true, "the sum holds it twice"},
        {"after a calculation with it while adding", true, false, true, true, true, "the sum holds it twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(open());
        answer(calc_, "Calc", "put_DualScattering", {c.dualScatteringCalculated});
        ASSERT_NO_FATAL_FAILURE(calculate());
        answer(calc_, "Calc", "put_DualScattering", {false});
        const double calculated = total(counts(2));
        if (!c.dualScatteringCalculated) {
            ASSERT_TRUE(answer(app, "App", "CalculateDualScatteringBackground", {c.firstAdded}).toBool())
                << lastMessage();
            EXPECT_EQ(lastMessage(), "");
        }
        const double background = total(counts(5));
        const double before = total(counts(2));
        if (c.firstAdded) {
            // About 5 % of the counts of gold on silicon at 165°.
            EXPECT_GT(background, 0.02 * calculated);
            EXPECT_LT(background, 0.1 * calculated);
            EXPECT_NEAR(before, calculated + background, 1e-9 * before);
        }
        answer(app, "App", "put_DeleteSpectrumOnCalculate", {!c.adding});
        EXPECT_EQ(answer(app, "App", "CalculateDualScatteringBackground", {c.secondAdded}).toBool(), c.made);
        const std::string said = lastMessage();
        if (*c.said == 0) {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
        }
        const double second = total(counts(5));
        EXPECT_NEAR(total(counts(2)), before + (c.made && c.secondAdded ? second : 0.0), 1e-9 * before);
        answer(app, "App", "put_DeleteSpectrumOnCalculate", {true});
    }
}

// The pile-up command applies the detector effects to the simulated
// spectrum: the dual-scattering background shown beside it stays as it was.
TEST_F(SpectrumRoadsBusTest, ThePileupCommandKeepsTheBackgroundShown)
{
    for (bool effects : {false, true})
        for (bool added : {false, true}) {
            SCOPED_TRACE(std::string(effects ? "live time 5 s of 10 s, " : "") + (added ? "added" : "shown"));
            ASSERT_NO_FATAL_FAILURE(open());
            detectorEffects(effects, 1);
            answer(setup_, "Setup", "put_PUCalculation", {false});
            ASSERT_NO_FATAL_FAILURE(calculate());
            ASSERT_TRUE(answer(app, "App", "CalculateDualScatteringBackground", {added}).toBool()) << lastMessage();
            const std::vector<double> background = counts(5);
            ASSERT_GT(total(background), 0.0);
            ASSERT_TRUE(answer(app, "App", "CalculatePileup").toBool()) << lastMessage();
            EXPECT_EQ(counts(5), background);
        }
}

// While spectra are added on purpose a fit and a resize keep adding, and
// say so: the fit ends with the chi-square of the values it left, as it
// does with spectra replaced, while the chart shows the sum.
TEST_F(SpectrumRoadsBusTest, AFitOrResizeThatAddsEndsWithItsOwnModelAndSaysTheChartShowsASum)
{
    const Automation::TAutomationObject fit = sibling("Fit");
    auto fitParticles = [&](bool Adding, double& Chi2, std::string& Said) {
        ASSERT_NO_FATAL_FAILURE(open());
        answer(setup_, "Setup", "put_ParticlesSr", {1.5 * answer(setup_, "Setup", "get_ParticlesSr").toDouble()});
        ASSERT_NO_FATAL_FAILURE(calculate());
        answer(fit, "Fit", "put_ParticlesSr", {true});
        answer(fit, "Fit", "put_EnergyCalibration", {false});
        answer(fit, "Fit", "put_LayerThickness", {false});
        answer(fit, "Fit", "put_LayerComposition", {false});
        answer(fit, "Fit", "put_LayerRoughness", {false});
        answer(fit, "Fit", "put_NumberOfRegions", {1});
        answer(fit, "Fit", "put_RegionMinChannel", {1, 300});
        answer(fit, "Fit", "put_RegionMaxChannel", {1, 900});
        answer(app, "App", "put_DeleteSpectrumOnCalculate", {!Adding});
        ASSERT_TRUE(answer(app, "App", "FitSpectrum").toBool()) << lastMessage();
        Said = lastMessage();
        Chi2 = answer(fit, "Fit", "Chi2").toDouble();
    };
    double replaced = 0, added = 0;
    std::string replacedSaid, addedSaid;
    ASSERT_NO_FATAL_FAILURE(fitParticles(false, replaced, replacedSaid));
    const double fitted = total(counts(2));
    ASSERT_NO_FATAL_FAILURE(open());
    answer(setup_, "Setup", "put_ParticlesSr", {1.5 * answer(setup_, "Setup", "get_ParticlesSr").toDouble()});
    ASSERT_NO_FATAL_FAILURE(calculate());
    const double start = total(counts(2));
    ASSERT_NO_FATAL_FAILURE(fitParticles(true, added, addedSaid));
    answer(app, "App", "put_DeleteSpectrumOnCalculate", {true});

    // Particles * sr is fitted back to the document's, two thirds of the start.
    EXPECT_NEAR(fitted, start / 1.5, 0.01 * start);
    EXPECT_NEAR(added, replaced, 1e-9 * replaced);
    EXPECT_NEAR(added, 293.6, 0.05);
    const std::string end = " → " + replacedSaid.substr(replacedSaid.find(" → ") + 5, 5);
    EXPECT_NE(addedSaid.find(end), std::string::npos) << addedSaid << " / " << replacedSaid;
    EXPECT_EQ(replacedSaid.find("sum"), std::string::npos) << replacedSaid;
    EXPECT_NE(addedSaid.find("the chart shows the sum"), std::string::npos) << addedSaid;
    EXPECT_NEAR(total(counts(2)), start + fitted, 1e-6 * start);

    // A resize that recalculates adds the spectrum of the new calibration,
    // named; its counts are those of the old one, re-binned.
    for (bool adding : {false, true}) {
        SCOPED_TRACE(adding ? "adding" : "replacing");
        ASSERT_NO_FATAL_FAILURE(open());
        ASSERT_NO_FATAL_FAILURE(calculate());
        const double once = total(counts(2));
        const double perChannel = answer(setup_, "Setup", "get_CalibrationLinear").toDouble();
        const int channels = int(counts(1).size());
        answer(app, "App", "put_DeleteSpectrumOnCalculate", {!adding});
        // Spectra of the same model added: nothing to say.
        if (adding) {
            ASSERT_NO_FATAL_FAILURE(calculate());
            EXPECT_EQ(lastMessage(), "");
            EXPECT_NEAR(total(counts(2)), 2 * once, 1e-9 * once);
            answer(app, "App", "put_DeleteSpectrumOnCalculate", {true});
            ASSERT_NO_FATAL_FAILURE(open());
            ASSERT_NO_FATAL_FAILURE(calculate());
            answer(app, "App", "put_DeleteSpectrumOnCalculate", {false});
        }
        (void)lastMessage();
        const QDBusMessage r = call(app, "App", "ResizeSpectrum", {2048, true});
        ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
        const std::string said = lastMessage();
        const double now = answer(setup_, "Setup", "get_CalibrationLinear").toDouble();
        EXPECT_NEAR(now, perChannel * channels / 2048, 1e-12 * perChannel);
        EXPECT_NEAR(total(counts(2)), (adding ? 2 : 1) * once, 0.002 * once);
        if (adding) {
            // Named once: the particles' own calibrations, not in use, follow it.
            EXPECT_NE(said.find("calculated under other setups: calibration energy per channel"), std::string::npos)
                << said;
            EXPECT_EQ(said.find("of Z"), std::string::npos) << said;
            EXPECT_NE(said.find("The chart shows their sum"), std::string::npos) << said;
        } else {
            EXPECT_EQ(said, "");
        }
        answer(app, "App", "put_DeleteSpectrumOnCalculate", {true});
    }
}

// A document keeps with its simulated spectrum the model it was calculated
// from: saved after a change of the detector effects without calculating,
// it reopens with the pile-up command giving what a calculation gives.
TEST_F(SpectrumRoadsBusTest, ADocumentSavedAfterAChangeReopensWithTheModelOfItsSpectrum)
{
    const struct {
        const char* name;
        bool correctedBefore;
        double liveBefore, liveAfter;
    } changes[] = {
        {"a live time put", true, 0.5, 0.25},
        {"the correction switched on", false, 0.5, 0.5},
    };
    int k = 0;
    for (const auto& change : changes)
        for (bool pileup : {false, true}) {
            SCOPED_TRACE(std::string(change.name) + (pileup ? ", fast pile-up on" : ""));
            ASSERT_NO_FATAL_FAILURE(open());
            answer(setup_, "Setup", "put_RealTime", {1.0});
            answer(setup_, "Setup", "put_LiveTime", {change.liveBefore});
            answer(setup_, "Setup", "put_RiseTime", {0.4});
            answer(calc_, "Calc", "put_PUModel", {0});
            answer(setup_, "Setup", "put_PUCalculation", {pileup});
            answer(setup_, "Setup", "put_LTCorrection", {change.correctedBefore});
            ASSERT_NO_FATAL_FAILURE(calculate());
            const double calculated = total(counts(2));
            answer(setup_, "Setup", "put_LiveTime", {change.liveAfter});
            answer(setup_, "Setup", "put_LTCorrection", {true});
            const QString saved = dir() + QStringLiteral("/changed%1.xtvd").arg(++k);
            ASSERT_TRUE(answer(app, "App", "SaveAs", {saved, -1}).toBool()) << lastMessage();
            ASSERT_TRUE(answer(app, "App", "OpenAs", {saved, -1}).toBool()) << lastMessage();
            // Still the spectrum as calculated.
            EXPECT_NEAR(total(counts(2)), calculated, 1e-9 * calculated);
            ASSERT_TRUE(answer(app, "App", "CalculatePileup").toBool()) << lastMessage();
            const auto applied = spectra();
            ASSERT_NO_FATAL_FAILURE(calculate());
            expectSame(applied, spectra());
            if (!pileup) {
                // live / real of the correction (real 1 s) times the counts
                // without it, which the spectrum saved held times its own.
                const double without = change.correctedBefore ? calculated / change.liveBefore : calculated;
                EXPECT_NEAR(total(counts(2)), change.liveAfter * without, 1e-9 * without);
            }
        }
}

// A document of an earlier version records nothing of its spectrum's model:
// its spectrum is of its own model, whose pile-up is taken out where the
// document holds it beside the spectrum, and refused naming it where not.
TEST_F(SpectrumRoadsBusTest, ADocumentWithoutTheRecordTakesItsSpectrumAsOfItsModel)
{
    ASSERT_NO_FATAL_FAILURE(open());
    detectorEffects(true, 0);
    ASSERT_NO_FATAL_FAILURE(calculate());
    const auto calculated = spectra();
    const QString saved = dir() + QStringLiteral("/recorded.xtvd");
    ASSERT_TRUE(answer(app, "App", "SaveAs", {saved, -1}).toBool()) << lastMessage();
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    const int from = text.indexOf(QStringLiteral("<tarvex:spectrumorigin>"));
    const QString end = QStringLiteral("</tarvex:spectrumorigin>");
    const int to = text.indexOf(end);
    ASSERT_GE(from, 0);
    ASSERT_GT(to, from);
    QString old = text;
    old.remove(from, to + end.size() - from);
    // The same without the pile-up beside the spectrum.
    const int pileup = old.indexOf(QStringLiteral("<simulation>"), old.indexOf(QStringLiteral("<simulation>")) + 1);
    const int pileupEnd = old.indexOf(QStringLiteral("</simulation>"), pileup);
    ASSERT_GE(pileup, 0);
    QString none = old;
    none.remove(pileup, pileupEnd + int(std::strlen("</simulation>")) - pileup);
    // A record that cannot be read counts as none, and the open says so.
    QString damaged = text;
    const QString count = QStringLiteral("<tarvex:calculations>1</tarvex:calculations>");
    ASSERT_GE(damaged.indexOf(count), 0);
    damaged.replace(count, QStringLiteral("<tarvex:calculations>one</tarvex:calculations>"));
    for (const auto& [name, content, held] :
         {std::tuple{"old.xtvd", old, true}, std::tuple{"damaged.xtvd", damaged, true},
          std::tuple{"nopileup.xtvd", none, false}}) {
        SCOPED_TRACE(name);
        const QString path = dir() + "/" + name;
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(content.toUtf8());
        out.close();
        ASSERT_TRUE(answer(app, "App", "OpenAs", {path, -1}).toBool()) << lastMessage();
        const std::string opened = lastMessage();
        EXPECT_EQ(opened.find("The record of what the simulated spectrum was calculated from cannot be read "
                              "(the number of calculations \"one\")") != std::string::npos,
                  content == damaged)
            << opened;
        const std::vector<double> shown = counts(2);
        EXPECT_EQ(answer(app, "App", "CalculatePileup").toBool(), held);
        const std::string said = lastMessage();
        if (held) {
            expectSame(spectra(), calculated);
        } else {
            EXPECT_NE(said.find("holds a pile-up that is not shown beside it"), std::string::npos) << said;
            EXPECT_EQ(counts(2), shown);
        }
    }
}
