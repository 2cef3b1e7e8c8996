// The worked examples of the user's guide, run: the numbers the guide quotes
// are the program's own, so the guide cannot drift from the program.

#include "engine/enginefixture.h"
#include "guidetext.h"
#include "support/referencecases.h"

#include "engine/globals.h"
#include "engine/modelobjects.h"
#include "engine/regions.h"
#include "engine/simfit.h"
#include "physics/layer.h"
#include "physics/isotope.h"
#include "engine/simulate.h"
#include "engine/spectrum.h"
#include "physics/calc.h"
#include "physics/element.h"
#include "physics/globals.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>

namespace {

// `format` (one %f-like conversion) applied to `value`, at whatever length.
std::string WithValue(const char* format, double value)
{
    const int n = std::snprintf(nullptr, 0, format, value);
    std::string text(std::size_t(std::max(n, 0)), '\0');
    std::snprintf(text.data(), text.size() + 1, format, value);
    return text;
}

std::string KeV(double value, double step)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.0f keV", std::nearbyint(value / step) * step);
    return text;
}

// Elastic kinematic factor (projectile M1 on a target atom M2 at rest,
// scattering angle theta), the closed formula.
double KinematicFactor(double M1, double M2, double theta)
{
    const double s = M1 * std::sin(theta);
    const double k = (std::sqrt(M2 * M2 - s * s) + M1 * std::cos(theta)) / (M1 + M2);
    return k * k;
}

} // namespace

using GuideExamples = EngineTest;

// Getting started: 2 MeV 4He, 165 degrees, 100 nm gold on silicon, the
// program's default setup.
TEST_F(GuideExamples, FirstSimulationGoldOnSilicon)
{
    const std::string text = GuideChapter("01-getting-started.md");
    ASSERT_FALSE(text.empty());

    // The start-up setup is the example's setup.
    EXPECT_EQ(Projectile->Z, 2);
    EXPECT_DOUBLE_EQ(::Setup->E0, 2000);
    EXPECT_NEAR(::Setup->Theta() * 180 / std::numbers::pi, 165, 1e-9);
    EXPECT_NEAR(::Setup->Beta() * 180 / std::numbers::pi, 15, 1e-9);
    EXPECT_DOUBLE_EQ(::Setup->Calibration.a(), 1);

    // 100 nm of gold at 19.32 g/cm3: 590.7e15 atoms/cm2.
    const double gold = 100e-7 * 19.32 / 196.966569 * 6.02214076e23 / 1e15;
    ASSERT_NE(text.find("590.7"), std::string::npos);
    EXPECT_NEAR(gold, 590.7, 0.05);
    AddLayer(*Target, {{79, 1}}, 590.7);
    AddLayer(*Target, {{14, 1}}, 100000);
    AddRutherford();
    const TSpectrum S = Calculate();

    // The gold edge: the closed kinematics, and where the simulated signal
    // falls to half its height.
    const double edge = KinematicFactor(4.002603, 196.966569, 165 * std::numbers::pi / 180) * 2000;
    EXPECT_NE(text.find(KeV(edge, 1)), std::string::npos) << KeV(edge, 1);
    EXPECT_EQ(KeV(edge, 1), "1846 keV");
    double top = 0;
    for (int i = 1700; i < 1840; ++i)
        top = std::max(top, S.Data[size_t(i)]);
    const double upper = ::Setup->Energy(HalfHeightChannel(S, 1780, 1950, top), 2);
    EXPECT_NEAR(upper, edge, 2);
    // Its lower end, where the ions scattered at the gold-silicon interface
    // arrive: the width of the peak is the gold's energy loss.
    double lower = -1;
    for (int i = 1840; i > 1000; --i)
        if (S.Data[size_t(i)] >= top * 0.5 && S.Data[size_t(i - 1)] < top * 0.5) {
            lower = ::Setup->Energy(
                i - 0.5 + (S.Data[size_t(i)] - top * 0.5) / (S.Data[size_t(i)] - S.Data[size_t(i - 1)]), 2);
            break;
        }
    ASSERT_GT(lower, 0);
    EXPECT_NE(text.find("about " + KeV(upper - lower, 5)), std::string::npos) << KeV(upper - lower, 5);
    // The silicon edge, below the gold: K(28Si) E0 (the isotope of nine
    // silicon atoms in ten, whose edge the program shows) less what the gold
    // takes.
    const double theta165 = 165 * std::numbers::pi / 180;
    const double siSurface = KinematicFactor(4.002603, 27.9769265, theta165) * 2000;
    EXPECT_NE(text.find(KeV(siSurface, 1)), std::string::npos) << KeV(siSurface, 1);
    double siTop = 0;
    for (int i = 700; i < 900; ++i)
        siTop = std::max(siTop, S.Data[size_t(i)]);
    const double siEdge = ::Setup->Energy(HalfHeightChannel(S, 900, 1200, siTop), 2);
    EXPECT_LT(siEdge, siSurface);
    EXPECT_NE(text.find("about " + KeV(siEdge, 5)), std::string::npos) << KeV(siEdge, 5);
    // The kinematic factors and the stopping cross-section factor the
    // physics chapter derives from the example.
    const std::string physics = GuideChapter("10-physics.md");
    std::string quoted = WithValue("K = %.4f, so", edge / 2000);
    EXPECT_NE(text.find(quoted), std::string::npos) << quoted;
    EXPECT_NE(physics.find(quoted), std::string::npos) << quoted;
    // 28Si, the steps of 29Si and 30Si above it, and silicon's mean mass.
    const struct {
        double mass;
        bool withK;
        const char* before; // the guide's words before the edge
    } silicon[] = {
        {27.9769265, true, "the edge lies at "},
        {28.9764947, false, "steps at "},
        {29.9737701, false, "and "},
        {28.0855, true, "the edge lies at "},
    };
    for (const auto& si : silicon) {
        const double k = KinematicFactor(4.002603, si.mass, theta165);
        std::string words = si.before + KeV(k * 2000, 1);
        if (si.withK) {
            words = WithValue("K = %.4f and ", k) + words;
        } else {
            words = words.substr(0, words.size() - 4); // the unit follows the last step only
        }
        EXPECT_NE(physics.find(words), std::string::npos) << words;
    }
    quoted = WithValue("[ε] ≈ %.2f keV", (upper - lower) / 590.7);
    EXPECT_NE(physics.find(quoted), std::string::npos) << quoted;
    EXPECT_NE(physics.find("about " + KeV(upper - lower, 5)), std::string::npos);
    std::printf("gold %.2f..%.2f width %.2f; si %.2f surface %.2f; top %.1f si %.1f\n", lower, upper, upper - lower,
                siEdge, siSurface, top, siTop);
}

// The smaller worked numbers: thickness conversion, a two-point energy
// calibration and the screening of the gold example.
TEST_F(GuideExamples, ConversionsCalibrationAndScreening)
{
    const std::string model = GuideChapter("02-the-model.md");
    const auto has = [](const std::string& text, double value, const char* format) {
        char s[32];
        std::snprintf(s, sizeof s, format, value);
        return text.find(s) != std::string::npos ? std::string() : std::string(s);
    };
    // 100 nm SiO2 at 2.20 g/cm3: three atoms per molecule.
    EXPECT_EQ(has(model, 100e-7 * 2.20 / 60.08 * 6.02214076e23 / 1e15 * 3, "%.1f × 10¹⁵"), "");
    // The Au edge in channel 880 and the Si edge in channel 520, at the
    // energies of the first simulation.
    const double theta165 = 165 * std::numbers::pi / 180;
    const double auEdge = std::nearbyint(KinematicFactor(4.002603, 196.966569, theta165) * 2000);
    const double siEdge = std::nearbyint(KinematicFactor(4.002603, 27.9769265, theta165) * 2000);
    EXPECT_EQ(has(model, siEdge, "²⁸Si edge (%.0f keV)"), "");
    const double a = (auEdge - siEdge) / (880 - 520);
    EXPECT_EQ(has(model, a, "= %.3f keV/ch"), "");
    EXPECT_EQ(has(model, auEdge - a * 880, "%.1f keV"), "");

    // The Andersen factor of 2 MeV 4He on gold at 165 degrees, as the
    // program computes it, and from the closed formula.
    TElement gold;
    gold.GetAtomData(79, true);
    TIsotope& au = *gold.Isotope[1];
    const double theta = 165 * std::numbers::pi / 180;
    const double F = au.RBSRutherford1(2, 4.002603, 2000, theta) / au.RBSRutherford0(2, 4.002603, 2000, theta);
    const double M1 = 4.002603, M2 = 196.966569, ECM = 2000 * M2 / (M1 + M2);
    const double thetaCM = theta + std::asin(M1 / M2 * std::sin(theta));
    const double V1 = 0.04873 * 2 * 79 * std::sqrt(std::pow(2, 2.0 / 3) + std::pow(79, 2.0 / 3));
    const double u = V1 / ECM, b = u / (2 * std::sin(thetaCM / 2));
    EXPECT_NEAR(F, (1 + u / 2) * (1 + u / 2) / ((1 + u + b * b) * (1 + u + b * b)), 1e-4);
    EXPECT_EQ(has(GuideChapter("03-cross-sections.md"), F, "factor is %.3f"), "");
    EXPECT_EQ(has(GuideChapter("10-physics.md"), F, "factor is %.3f"), "");
    EXPECT_EQ(has(GuideChapter("03-cross-sections.md"), (1 / F - 1) * 100, "%.1f %%"), "");
}

// Fitting: the worked fit of a CoPt layer on SiO2 on silicon. The
// "measurement" is the program's own spectrum of the true target with
// Poisson noise of a fixed seed; the fit of the CoPt layer's composition
// starts from a wrong guess and must come back to the truth.
TEST_F(GuideExamples, FitOfACoPtLayer)
{
    const std::string text = GuideChapter("05-fitting.md");
    ASSERT_FALSE(text.empty());
    refcases::caseB(1.1e12);
    const int regions[3][2] = {{150, 475}, {600, 655}, {725, 790}};
    Regions->SetNumRegions(3);
    for (int r = 1; r <= 3; ++r) {
        Regions->Region(r).SetMinChannel(regions[r - 1][0]);
        Regions->Region(r).SetMaxChannel(regions[r - 1][1]);
    }
    TSpectrum measured = Calculate();
    std::mt19937 rng(4242);
    for (int c = 0; c <= measured.HighChannel; ++c)
        if (measured.Data[size_t(c)] > 0) {
            std::poisson_distribution<long> p(measured.Data[size_t(c)]);
            measured.Data[size_t(c)] = double(p(rng));
        }

    // The guess: 150 Co and 250 Pt (10^15 atoms/cm2).
    TLayer& copt = Target->Layer(1);
    copt.D = 400;
    copt.Element(1).c = 150.0 / 400;
    copt.Element(2).c = 250.0 / 400;
    double chi2 = 0;
    bool failed = false;
    std::string reason;
    Simfit::Fit(false, false, false, true, 1, 0, measured, 500, 1e-4, true, 0, chi2, failed, reason);
    ASSERT_FALSE(failed) << reason;
    const Simfit::TFitSummary& s = Simfit::LastFitSummary();
    ASSERT_EQ(s.Values.size(), 2u);
    const double co = s.Values[0], pt = s.Values[1];
    EXPECT_NEAR(co, 195, 3 * s.Errors[0]);
    EXPECT_NEAR(pt, 195, 3 * s.Errors[1]);
    char quoted[160];
    std::snprintf(quoted, sizeof quoted, "Co %.1f ± %.1f and Pt %.1f ± %.1f", co, s.Errors[0], pt, s.Errors[1]);
    EXPECT_NE(text.find(quoted), std::string::npos) << quoted;
    std::snprintf(quoted, sizeof quoted, "χ² = %.0f for %d degrees of freedom", s.Chi2, s.DegreesOfFreedom);
    EXPECT_NE(text.find(quoted), std::string::npos) << quoted;
}
