// What a calculation of the example document says about a model it
// calculates as it stands although the document alone gives another
// spectrum, as a script meets it: a separate target of outgoing particles
// (which the document does not hold, empty or not) and thickness steps that
// leave out a noticeable share of a Gamma thickness distribution are named
// in LastMessage; the energy limits of a cross section put while the choice
// of cross sections is dropped come back with the choice, or its return says
// that they did not.

#include "siblings.h"

#include "support/specialfunctions.h"

#include <QFile>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

QString auOnSiExample() { return QStringLiteral(TARVEX_BUILD_DIR "/share/tarvex/Examples/Au-on-Si.xtvd"); }

} // namespace

class CalcRemarksBusTest : public testsupport::TarvexSiblingsTest {
protected:
    void SetUp() override
    {
        TarvexSiblingsTest::SetUp();
        if (HasFailure() || IsSkipped())
            return;
        document_ = dir() + QStringLiteral("/Au-on-Si.xtvd");
        ASSERT_TRUE(QFile::copy(auOnSiExample(), document_));
        setup_ = sibling("Setup");
        calc_ = sibling("Calc");
        target_ = sibling("Target");
        spectrum_ = sibling("Spectrum");
        crossSec_ = sibling("CrossSec");
        projectile_ = sibling("Projectile");
    }
    std::string lastMessage() { return answer(app, "App", "get_LastMessage").toString().toStdString(); }
    void open()
    {
        ASSERT_TRUE(answer(app, "App", "OpenAs", {document_, -1}).toBool()) << lastMessage();
        (void)lastMessage();
    }
    // Calculates and answers LastMessage.
    std::string calculate()
    {
        EXPECT_TRUE(answer(app, "App", "CalculateSpectrum").toBool()) << lastMessage();
        return lastMessage();
    }
    double total(int Id)
    {
        const QList<double> c =
            qdbus_cast<QList<double>>(call(spectrum_, "Spectrum", "DataArray", {Id}).arguments().value(0));
        double t = 0;
        for (double v : c)
            t += v;
        return t;
    }
    double goldTotal() { return total(answer(spectrum_, "Spectrum", "IDOfElement", {79}).toInt()); }

    QString document_;
    Automation::TAutomationObject setup_, calc_, target_, spectrum_, crossSec_, projectile_;
};

// A separate target of outgoing particles made before the example is opened
// survives the open; the calculation through it (empty: the particles leave
// without losing energy) names it, and says it has no layers; with a layer
// it is named with that layer; made the target again, nothing is said.
TEST_F(CalcRemarksBusTest, ACalculationThroughASeparateTargetOfOutgoingParticlesNamesIt)
{
    const Automation::TAutomationObject out = sibling("TargetOut");
    ASSERT_NO_FATAL_FAILURE(open());
    const std::string plain = calculate();
    EXPECT_EQ(plain.find("outgoing particles"), std::string::npos) << plain;
    const double example = total(2);
    ASSERT_GT(example, 0);

    answer(out, "TargetOut", "CreateTargetOut");
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_EQ(answer(out, "TargetOut", "get_NumberOfLayers").toInt(), 0);
    const std::string empty = calculate();
    EXPECT_NE(empty.find("separate target of outgoing particles"), std::string::npos) << empty;
    EXPECT_NE(empty.find("has no layers"), std::string::npos) << empty;
    EXPECT_NE(empty.find("does not hold"), std::string::npos) << empty;
    // Calculated as it stands: the particles lose nothing on the way out.
    EXPECT_GT(total(2), example);

    answer(out, "TargetOut", "AddLayer");
    answer(out, "TargetOut", "AddElementProperties",
           {1, QVariant::fromValue(QList<int>{14}), QVariant::fromValue(QList<double>{1.0})});
    answer(out, "TargetOut", "put_LayerThickness", {1, 1000.0});
    const std::string layered = calculate();
    EXPECT_NE(layered.find("separate target of outgoing particles, of 1 layer"), std::string::npos) << layered;
    EXPECT_EQ(layered.find("has no layers"), std::string::npos) << layered;

    answer(out, "TargetOut", "DestroyTargetOut");
    const std::string again = calculate();
    EXPECT_EQ(again.find("outgoing particles"), std::string::npos) << again;
    EXPECT_NEAR(total(2), example, 1e-9 * example);
}

// A Gamma-rough gold layer: 2 thickness steps cover D - 2 sigma to
// D + 3 sigma and the calculation names the share they leave out, as the
// Gamma density integrated on its own gives it; 1 and 3 steps leave out
// too little to name.
TEST_F(CalcRemarksBusTest, TwoThicknessStepsOfAGammaLayerNameTheShareTheyLeaveOut)
{
    ASSERT_NO_FATAL_FAILURE(open());
    const double D = answer(target_, "Target", "get_LayerThickness", {1}).toDouble();
    ASSERT_GT(D, 0);
    answer(target_, "Target", "put_HasLayerRoughness", {1, true});
    const QRegularExpression shareText(QStringLiteral("target layer 1: ([0-9.]+) %"));
    for (const double fwhmOverD : {0.1, 0.3, 0.5}) {
        SCOPED_TRACE(fwhmOverD);
        answer(target_, "Target", "put_LayerRoughness", {1, fwhmOverD * D});
        const double fwhm = answer(target_, "Target", "get_LayerRoughness", {1}).toDouble();
        const double sigma = fwhm / 2.354820045031;
        const double expected =
            100 * (1 - testsupport::GammaProbabilityBetween(D, sigma * sigma, D - 2 * sigma, D + 3 * sigma));
        for (const int steps : {1, 2, 3}) {
            SCOPED_TRACE(steps);
            answer(calc_, "Calc", "put_NumberOfDVariations", {steps});
            const std::string said = calculate();
            const QRegularExpressionMatch m = shareText.match(QString::fromStdString(said));
            if (steps == 2) {
                ASSERT_TRUE(m.hasMatch()) << said;
                EXPECT_NE(said.find("The 2 thickness steps"), std::string::npos) << said;
                EXPECT_NEAR(m.captured(1).toDouble(), expected, 0.0051) << said;
                std::printf("FWHM/D %.1f, 2 steps: %s %% left out (independently %.4f %%)\n", fwhmOverD,
                            m.captured(1).toStdString().c_str(), expected);
            } else {
                EXPECT_FALSE(m.hasMatch()) << said;
                EXPECT_EQ(said.find("thickness steps"), std::string::npos) << said;
            }
        }
    }
}

// The energy limits of a cross section put while the choice is dropped (a
// new scattering angle) are kept when the choice comes back: the
// calculation then gives what the same limits put with the choice in place
// give. A limit put on a data set the returning choice does not hold (one
// of another projectile) is named when the choice comes back.
TEST_F(CalcRemarksBusTest, CrossSectionLimitsPutWhileTheChoiceIsDroppedComeBackWithIt)
{
    struct TCase {
        const char* member;
        const char* getter;
        double value;
    };
    // 2500 keV above the beam's 2000: gold counts nothing; 1500 keV: gold
    // counts only below it.
    const TCase cases[] = {{"put_Emin", "get_Emin", 2500.0}, {"put_EMax", "get_EMax", 1500.0}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.member);
        ASSERT_NO_FATAL_FAILURE(open());
        // The gold data set of the choice.
        int gold = 0;
        const int count = answer(crossSec_, "CrossSec", "get_Count").toInt();
        for (int i = 1; i <= count && gold == 0; ++i)
            if (answer(crossSec_, "CrossSec", "get_Choose", {i}).toBool() &&
                answer(crossSec_, "CrossSec", "get_Title", {i}).toString().contains(QLatin1String("Au")))
                gold = i;
        ASSERT_GT(gold, 0);
        (void)calculate();
        const double full = goldTotal();

        // Put with the choice in place.
        answer(crossSec_, "CrossSec", c.member, {gold, c.value});
        (void)calculate();
        const double direct = goldTotal();
        EXPECT_LT(direct, full);

        // Put while the choice is dropped, then the angle of the choice again.
        ASSERT_NO_FATAL_FAILURE(open());
        (void)calculate();
        answer(setup_, "Setup", "put_Theta", {150.0});
        ASSERT_FALSE(answer(crossSec_, "CrossSec", "get_ReactionsChoosen").toBool());
        answer(crossSec_, "CrossSec", c.member, {gold, c.value});
        EXPECT_EQ(answer(crossSec_, "CrossSec", c.getter, {gold}).toDouble(), c.value);
        answer(setup_, "Setup", "put_Theta", {165.0});
        ASSERT_TRUE(answer(crossSec_, "CrossSec", "get_ReactionsChoosen").toBool());
        EXPECT_EQ(lastMessage(), "");
        EXPECT_EQ(answer(crossSec_, "CrossSec", c.getter, {gold}).toDouble(), c.value);
        (void)calculate();
        EXPECT_NEAR(goldTotal(), direct, 1e-9 * full);
    }

    // Put on a data set of protons while the choice made for 4He is dropped:
    // the choice comes back for 4He without it, and says so.
    ASSERT_NO_FATAL_FAILURE(open());
    (void)calculate();
    const double full = goldTotal();
    const double emin = answer(crossSec_, "CrossSec", "get_Emin", {1}).toDouble();
    answer(projectile_, "Projectile", "put_Name", {QStringLiteral("H")});
    ASSERT_GE(answer(crossSec_, "CrossSec", "get_Count").toInt(), 1);
    const std::string proton = answer(crossSec_, "CrossSec", "get_Title", {1}).toString().toStdString();
    ASSERT_NE(proton.find("1H"), std::string::npos) << proton;
    answer(crossSec_, "CrossSec", "put_Emin", {1, 2500.0});
    answer(projectile_, "Projectile", "put_Name", {QStringLiteral("He")});
    ASSERT_TRUE(answer(crossSec_, "CrossSec", "get_ReactionsChoosen").toBool());
    const std::string back = lastMessage();
    EXPECT_NE(back.find("Cross-section limits"), std::string::npos) << back;
    EXPECT_NE(back.find(proton), std::string::npos) << back;
    EXPECT_EQ(answer(crossSec_, "CrossSec", "get_Emin", {1}).toDouble(), emin);
    (void)calculate();
    EXPECT_NEAR(goldTotal(), full, 1e-9 * full);
}
