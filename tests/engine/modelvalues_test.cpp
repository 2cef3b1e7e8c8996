// A calculation meets every model value it reads as not a number, as an
// infinity and (where only amounts make sense) as a negative number: it ends
// with an engine error that names the value, and never hangs (the test's
// timeout only catches a hang).

#include "enginefixture.h"

#include "engine/calccontext.h"
#include "engine/modelcheck.h"
#include "engine/modelobjects.h"
#include "engine/simulate.h"
#include "engine/status.h"
#include "foundation/units.h"
#include "physics/calc.h"
#include "physics/element.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class ModelValues : public EngineTest {
protected:
    // 2 MeV He on 200e15 Au with exact-number options, a foil and a window.
    void SmallCase()
    {
        AddLayer(*Target, {{79, 1.0}}, 200);
        AddLayer(*Foil, {{14, 1.0}}, 100);
        AddLayer(*Window, {{14, 1.0}}, 100);
        UseAnalyticModel();
        WriteConstantStopping(2, 4, 79, 0.1);
        WriteConstantStopping(2, 4, 14, 0.1);
        AddRutherford();
    }

    // Calculates and returns the engine error's text ("" when none).
    static std::string CalculationError()
    {
        Simulate->CreateSpectrum(0, {});
        std::string text;
        try {
            Simulate->StartCalculateSpectrum();
        } catch (const EEngineError& e) {
            text = e.what();
        }
        Simulate->DoneSpectrum();
        return text;
    }
};

struct TValueCase {
    const char* field; // as the error names it
    std::function<double()> get;
    std::function<void(double)> set;
    bool infinityAllowed = false; // an infinite thickness is a model value
    bool negativeChecked = true;  // refused when negative
};

TEST_F(ModelValues, EveryValueACalculationReadsIsCheckedBeforeItStarts)
{
    SmallCase();
    ASSERT_EQ(CalculationError(), "");
    ASSERT_EQ(Modelcheck::FirstInvalidValue(TCalcContext::Program()), "");

    const TValueCase cases[] = {
        {"Projectile mass", [] { return Projectile->M; }, [](double v) { Projectile->M = v; }},
        {"Setup incident energy", [] { return ::Setup->E0; }, [](double v) { ::Setup->E0 = v; }},
        {"Setup beam energy spread", [] { return ::Setup->BeamSpread.slow; },
         [](double v) { ::Setup->BeamSpread.slow = v; }},
        {"Setup incident angle alpha", [] { return ::Setup->Alpha(); }, [](double v) { ::Setup->SetAlpha(v); }, false,
         false},
        {"Setup exit angle beta", [] { return ::Setup->Beta(); }, [](double v) { ::Setup->SetBeta(v); }, false, false},
        {"Setup scattering angle theta", [] { return ::Setup->Theta(); }, [](double v) { ::Setup->SetTheta(v); }, false,
         false},
        {"Setup calibration energy per channel", [] { return ::Setup->Calibration.a(); },
         [](double v) { ::Setup->Calibration.Set_a(v); }},
        {"Setup calibration offset", [] { return ::Setup->Calibration.b(); },
         [](double v) { ::Setup->Calibration.Set_b(v); }, false, false},
        {"Setup calibration quadratic term", [] { return ::Setup->Calibration.c(); },
         [](double v) { ::Setup->Calibration.Set_c(v); }, false, false},
        {"Setup detector resolution", [] { return ::Setup->SSDEnergyResolution.FWHM(); },
         [](double v) { ::Setup->SSDEnergyResolution.SetFWHM(v); }},
        {"Setup real time", [] { return ::Setup->TReal; }, [](double v) { ::Setup->TReal = v; }},
        {"Calculation step width of incident ions", [] { return Calc->dEin; }, [](double v) { Calc->dEin = v; }},
        {"Calculation step width of outgoing ions", [] { return Calc->dEout; }, [](double v) { Calc->dEout = v; }},
        {"Calculation minimum energy", [] { return Calc->EMin; }, [](double v) { Calc->EMin = v; }},
        {"Calculation accuracy of the energy loss", [] { return Calc->AccuracyRK; },
         [](double v) { Calc->AccuracyRK = v; }},
        {"Calculation accuracy of the straggling", [] { return Calc->AccuracyStragg; },
         [](double v) { Calc->AccuracyStragg = v; }},
        {"Calculation maximum depth", [] { return Calc->MaxDepth; }, [](double v) { Calc->MaxDepth = v; }, true},
        {"Target layer 1 thickness", [] { return Target->Layer(1).D; }, [](double v) { Target->Layer(1).D = v; }, true},
        {"Target layer 1 element 1 concentration", [] { return Target->Layer(1).Element(1).c; },
         [](double v) { Target->Layer(1).Element(1).c = v; }},
        {"Target layer 1 element 1 mass", [] { return Target->Layer(1).Element(1).M; },
         [](double v) { Target->Layer(1).Element(1).M = v; }},
        {"Target layer 1 stopping factor of Z 2", [] { return Target->Layer(1).StopFactor.GetFactor(2); },
         [](double v) { Target->Layer(1).StopFactor.SetFactor(2, v); }},
        {"Target layer 1 porosity volume fraction", [] { return Target->Layer(1).Porosity.cV(); },
         [](double v) { Target->Layer(1).Porosity.Set_cV(v); }},
        // (held in radians, found in degrees)
        {"Target substrate roughness", [] { return Target->RoughnessFWHM * Units::RadToDeg; },
         [](double v) { Target->RoughnessFWHM = v * Units::DegToRad; }},
        {"Foil layer 1 thickness", [] { return Foil->Layer(1).D; }, [](double v) { Foil->Layer(1).D = v; }, true},
        {"Foil layer 1 element 1 concentration", [] { return Foil->Layer(1).Element(1).c; },
         [](double v) { Foil->Layer(1).Element(1).c = v; }},
        {"Window layer 1 element 1 concentration", [] { return Window->Layer(1).Element(1).c; },
         [](double v) { Window->Layer(1).Element(1).c = v; }},
        {"Detector thickness", [] { return ::Setup->DetectorLayer.D; }, [](double v) { ::Setup->DetectorLayer.D = v; },
         true},
    };
    for (const TValueCase& c : cases) {
        for (double v : {kNaN, kInf, -kInf, -1.0}) {
            const bool usable = (v == kInf && c.infinityAllowed) || (v == -1.0 && !c.negativeChecked);
            if (usable)
                continue;
            SCOPED_TRACE(std::string(c.field) + " = " + Modelcheck::ValueText(v));
            const double old = c.get();
            c.set(v);
            // The finding, and the limit in brackets where the value has one of its own.
            const std::string error = CalculationError();
            const std::string finding = std::string("Problem calculating spectrum: invalid value: ") + c.field + " = " +
                                        Modelcheck::ValueText(v);
            EXPECT_TRUE(error == finding || error.starts_with(finding + " (")) << error;
            EXPECT_FALSE(Status->Busy());
            c.set(old);
            ASSERT_EQ(CalculationError(), "");
        }
    }
}

// Values within the range of numbers but outside what a calculation can use:
// refused with the value and the limit, as the EInvalidValue a fit catches,
// and the model is left as it was.
TEST_F(ModelValues, ValuesBeyondTheirLimitsAreRefusedWithTheLimit)
{
    SmallCase();
    const struct {
        std::function<void(double)> set;
        double value;
        const char* finding;
    } cases[] = {
        {[](double v) { ::Setup->E0 = v; }, 1e-300, "Setup incident energy = 1e-300 (1 to 1000000 keV)"},
        {[](double v) { ::Setup->E0 = v; }, 1e12, "Setup incident energy = 1e+12 (1 to 1000000 keV)"},
        {[](double v) { ::Setup->E0 = v; }, 0,
         "Setup incident energy = 0 (no beam energy is set; the limits are 1 to 1000000 keV)"},
        // a beam that starts below the energy where particles are given up: the cut-off is named
        {[](double v) { ::Setup->E0 = v; }, 5,
         "Calculation minimum energy = 10 (the cut-off must lie below the incident energy; the incident energy, 5 "
         "keV, lies below it)"},
        {[](double v) { ::Setup->Calibration.Set_a(v); }, 0,
         "Setup calibration energy per channel = 0 (0.001 to 1000000 keV per channel)"},
        {[](double v) { ::Setup->Calibration.Set_a(v); }, -2,
         "Setup calibration energy per channel = -2 (0.001 to 1000000 keV per channel)"},
        {[](double v) { ::Setup->Calibration.Set_a(v); }, 1e-9,
         "Setup calibration energy per channel = 1e-09 (0.001 to 1000000 keV per channel)"},
        // (beyond every correction of the stopping)
        {[](double v) { Target->Layer(1).StopFactor.SetFactor(2, v); }, 1000.001,
         "Target layer 1 stopping factor of Z 2 = 1000.001 (0 to 1000)"},
        {[](double v) { Target->Layer(1).StopFactor.SetFactor(2, v); }, 1.7e308,
         "Target layer 1 stopping factor of Z 2 = 1.7e+308 (0 to 1000)"},
    };
    Calc->EMin = 10;
    const double E0 = ::Setup->E0, a = ::Setup->Calibration.a(), factor = Target->Layer(1).StopFactor.GetFactor(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.finding);
        c.set(c.value);
        Simulate->CreateSpectrum(0, {});
        std::string finding;
        try {
            Simulate->StartCalculateSpectrum();
        } catch (const EInvalidValue& e) {
            finding = e.Finding;
        }
        EXPECT_EQ(Spectrum->Sum(), 0.0);
        Simulate->DoneSpectrum();
        EXPECT_EQ(finding, c.finding);
        ::Setup->E0 = E0;
        ::Setup->Calibration.Set_a(a);
        Target->Layer(1).StopFactor.SetFactor(2, factor);
    }
    EXPECT_EQ(CalculationError(), "");
    // The stopping factors at the ends of their limit calculate.
    for (double f : {0.0, 1000.0}) {
        Target->Layer(1).StopFactor.SetFactor(2, f);
        EXPECT_EQ(CalculationError(), "") << f;
    }
}

// The finding of the check before a calculation of the model as it is, ""
// when it calculates; a refused calculation leaves the spectrum empty.
std::string ModelCheckFinding()
{
    Simulate->CreateSpectrum(0, {});
    std::string finding;
    try {
        Simulate->StartCalculateSpectrum();
    } catch (const EInvalidValue& e) {
        finding = e.Finding;
    }
    if (!finding.empty()) {
        EXPECT_EQ(Spectrum->Sum(), 0.0) << finding;
    }
    Simulate->DoneSpectrum();
    return finding;
}

// Each choice and count option outside its values, each angle outside the
// limits every entry holds, and each value beyond the limits of its own
// that would make channels of no finite energy: refused naming the field,
// the value as given and the limit.
TEST_F(ModelValues, OptionsAnglesAndCalibrationsOutsideTheirLimitsAreRefused)
{
    SmallCase();
    ASSERT_EQ(ModelCheckFinding(), "");
    const struct {
        std::function<void()> set;
        const char* finding;
    } cases[] = {
        {[] { Calc->ScreeningModel = -1; }, "Calculation screening model = -1 (0 to 3)"},
        {[] { Calc->ScreeningModel = 5; }, "Calculation screening model = 5 (0 to 3)"},
        {[] { Calc->AccuracyCrSecStragg = 0; }, "Calculation weighting of cross sections by straggling = 0 (1 or 2)"},
        {[] { Calc->AccuracyCrSecStragg = 3; }, "Calculation weighting of cross sections by straggling = 3 (1 or 2)"},
        {[] { Calc->ElectronicStoppingModel = 5; }, "Calculation electronic stopping model = 5 (0 to 4)"},
        {[] { Calc->ElectronicStoppingModel = -1; }, "Calculation electronic stopping model = -1 (0 to 4)"},
        {[] { Calc->NuclearStoppingModel = 2; }, "Calculation nuclear stopping model = 2 (0 or 1)"},
        {[] { Calc->ElectronicStragglingModel = 4; }, "Calculation energy-loss straggling model = 4 (0 to 3)"},
        {[] { Calc->StragglingShape = -1; }, "Calculation shape of straggling distributions = -1 (0 or 1)"},
        {[] { Calc->Accuracy = 3; }, "Calculation accuracy = 3 (0 to 2)"},
        {[] { Calc->SubstrateRoughnessDim = 7; }, "Calculation dimension of substrate roughness = 7 (0 to 2)"},
        {[] { Target->SubstrateRoughness = 3; }, "Target substrate roughness distribution = 3 (0 to 2)"},
        {[] { Calc->DualScatteringRoughness = 2; },
         "Calculation calculation of dual scattering and roughness = 2 (0 or 1)"},
        {[] { Calc->PUModel = -3; }, "Calculation pile-up model = -3 (0 or 1)"},
        {[] { Calc->NumDVariation = 0; }, "Calculation number of thickness steps = 0 (1 to 1000)"},
        {[] { Calc->NumAlphaVariation = 182; }, "Calculation number of angular steps = 182 (1 to 181)"},
        {[] { Calc->CreateSpectrumFromLayerNr = -1; },
         "Calculation layer to calculate the spectrum from = -1 (0 to 10000)"},
        {[] { ::Setup->DetectorType = 3; }, "Setup detector type = 3 (0 to 2)"},
        {[] { ::Setup->SetTheta(0); }, "Setup scattering angle theta = 0 (0.01 to 180°)"},
        {[] { ::Setup->SetTheta(0.001 * Units::DegToRad); }, "Setup scattering angle theta = 0.001 (0.01 to 180°)"},
        {[] { ::Setup->SetBeta(200 * Units::DegToRad); }, "Setup exit angle beta = 200 (0 to 180°)"},
        {[] { ::Setup->SetBeta(-1 * Units::DegToRad); }, "Setup exit angle beta = -1 (0 to 180°)"},
        {[] { ::Setup->SetAlpha(91 * Units::DegToRad); }, "Setup incident angle alpha = 91 (0 to 90°)"},
        {[] { ::Setup->Calibration.Set_a(1e308); },
         "Setup calibration energy per channel = 1e+308 (0.001 to 1000000 keV per channel)"},
        {[] { ::Setup->Calibration.Set_c(1e308); },
         "Setup calibration quadratic term = 1e+308 (-1000000 to 1000000 keV per channel squared)"},
        {[] { ::Setup->Calibration.Set_b(-1e308); }, "Setup calibration offset = -1e+308 (-1000000 to 1000000 keV)"},
        {[] { ::Setup->SSDEnergyResolution.SetFWHM(1e308); }, "Setup detector resolution = 1e+308 (0 to 1000000 keV)"},
    };
    const TCalc calc = *Calc;
    const double alpha = ::Setup->Alpha(), beta = ::Setup->Beta(), theta = ::Setup->Theta();
    const double a = ::Setup->Calibration.a(), b = ::Setup->Calibration.b(), c2 = ::Setup->Calibration.c();
    const double resolution = ::Setup->SSDEnergyResolution.FWHM();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.finding);
        c.set();
        EXPECT_EQ(ModelCheckFinding(), c.finding);
        Calc->SetEqual(calc);
        ::Setup->SetAlpha(alpha);
        ::Setup->SetBeta(beta);
        ::Setup->SetTheta(theta);
        ::Setup->Calibration.Set_a(a);
        ::Setup->Calibration.Set_b(b);
        ::Setup->Calibration.Set_c(c2);
        ::Setup->SSDEnergyResolution.SetFWHM(resolution);
        ::Setup->DetectorType = 0;
        Target->SubstrateRoughness = SubstrateRoughnessNone;
        ASSERT_EQ(ModelCheckFinding(), "");
    }
    // The engine's test mode of the screening (every Rutherford cross section 1) is no entry's choice but calculates.
    Calc->ScreeningModel = ScreeningTestMode;
    EXPECT_EQ(ModelCheckFinding(), "");
}

// The rules between values: each value is usable alone, the calculation
// refuses them together, naming the value and the rule.
TEST_F(ModelValues, ValuesThatDoNotFitTogetherAreRefusedBeforeACalculation)
{
    SmallCase();
    Calc->EMin = 10;
    ::Setup->Calibration.Set_a(2);
    ::Setup->Calibration.Set_b(0);
    ::Setup->Calibration.Set_c(0);
    ASSERT_EQ(ModelCheckFinding(), "");

    // A quadratic term that turns the energy down before the end of channel
    // 8192: E'(ch) = 2 + 2 c ch is 0 at ch = 8193 for c = -1/8193.
    const double turning = -1.0 / 8193;
    const std::string rule =
        " keV per channel squared, the limit with 2 keV per channel: the energy must rise up to channel 8193)";
    for (double c : {-1.0, -0.001, turning * 1.000001}) {
        ::Setup->Calibration.Set_c(c);
        const std::string finding = ModelCheckFinding();
        EXPECT_TRUE(
            finding.starts_with("Setup calibration quadratic term = " + Modelcheck::ValueText(c) + " (below -0.000122"))
            << finding;
        EXPECT_TRUE(finding.ends_with(rule)) << finding;
    }
    // Just rising to the last channel: a spectrum of counts, none negative.
    ::Setup->Calibration.Set_c(turning * 0.999999);
    Simulate->CreateSpectrum(0, {});
    ASSERT_NO_THROW(Simulate->StartCalculateSpectrum());
    EXPECT_GT(Spectrum->Sum(), 0.0);
    EXPECT_GE(Spectrum->Min(), 0.0);
    Simulate->DoneSpectrum();
    ::Setup->Calibration.Set_c(0);

    // The calibration of one detected species is held to the same rule.
    ::Setup->Calibration.UseElementCalibration[2] = true;
    ::Setup->Calibration.ElementCalibration[2].Set_a(1);
    ::Setup->Calibration.ElementCalibration[2].Set_c(-0.5);
    EXPECT_TRUE(ModelCheckFinding().starts_with("Setup calibration quadratic term = -0.5 (below "));
    ::Setup->Calibration.UseElementCalibration[2] = false;
    ::Setup->Calibration.ElementCalibration[2].Set_c(0);
    ASSERT_EQ(ModelCheckFinding(), "");

    const struct {
        std::function<void()> set, undo;
        const char* finding;
    } cases[] = {
        // the beam at the energy where particles are given up, and a cut-off above the beam
        {[] { ::Setup->E0 = 10; }, [] { ::Setup->E0 = 2000; },
         "Calculation minimum energy = 10 (the cut-off must lie below the incident energy; the incident energy, 10 "
         "keV, lies at it)"},
        {[] {
             ::Setup->E0 = 3100;
             Calc->EMin = 5000;
         },
         [] {
             ::Setup->E0 = 2000;
             Calc->EMin = 10;
         },
         "Calculation minimum energy = 5000 (the cut-off must lie below the incident energy; the incident energy, "
         "3100 keV, lies below it)"},
        {[] { ::Setup->NdO = 0; }, [] { ::Setup->NdO = 1e12; },
         "Setup particles * solid angle = 0 (above 0, at most 1e+300)"},
        {[] { ::Setup->NdO = -1; }, [] { ::Setup->NdO = 1e12; },
         "Setup particles * solid angle = -1 (above 0, at most 1e+300)"},
        {[] { ::Setup->NdO = 1e308; }, [] { ::Setup->NdO = 1e12; },
         "Setup particles * solid angle = 1e+308 (above 0, at most 1e+300)"},
        {[] { Calc->CreateSpectrumFromLayerNr = 2; }, [] { Calc->CreateSpectrumFromLayerNr = 0; },
         "Calculation layer to calculate the spectrum from = 2 (0 to 1: the target has 1 layer)"},
        {[] {
             ::Setup->CalculateLiveTimeCorrection = true;
             ::Setup->TReal = 100;
             ::Setup->TLive = 1e308;
         },
         [] { ::Setup->CalculateLiveTimeCorrection = false; },
         "Setup live time = 1e+308 (above the real time, 100 s: with the live-time correction on, the live time is "
         "at most the real time)"},
    };
    ::Setup->E0 = 2000;
    ::Setup->NdO = 1e12;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.finding);
        c.set();
        EXPECT_EQ(ModelCheckFinding(), c.finding);
        c.undo();
        ASSERT_EQ(ModelCheckFinding(), "");
    }
    // The layer that exists, and a live time up to the real time, calculate.
    Calc->CreateSpectrumFromLayerNr = 1;
    EXPECT_EQ(ModelCheckFinding(), "");
    ::Setup->CalculateLiveTimeCorrection = true;
    ::Setup->TLive = 100;
    EXPECT_EQ(ModelCheckFinding(), "");
}

TEST_F(ModelValues, AnInfiniteLayerAndAnInfiniteDepthLimitStillCalculate)
{
    SmallCase();
    Target->Layer(1).D = kInf;
    Target->SetLayerBoundary();
    Calc->MaxDepth = kInf;
    Simulate->CreateSpectrum(0, {});
    ASSERT_NO_THROW(Simulate->StartCalculateSpectrum());
    EXPECT_GT(Spectrum->Sum(), 0.0);
    Simulate->DoneSpectrum();
}

// A detector sensitivity multiplies the counts by its factor: 0 (nothing
// counted) and 10 calculate, 0 and ten times the counts of no sensitivity;
// a larger factor and a table of one point are refused before a calculation
// naming the field.
TEST_F(ModelValues, ADetectorSensitivityIsAFactorOfZeroToTenOverTwoPointsOrMore)
{
    SmallCase();
    Simulate->CreateSpectrum(0, {});
    Simulate->StartCalculateSpectrum();
    const double unity = Spectrum->Sum();
    Simulate->DoneSpectrum();
    ASSERT_GT(unity, 0);
    const struct {
        std::vector<double> E, S;
        const char* finding; // empty: calculates
        double factor; // of the counts
    } cases[] = {
        {{1, 1e5}, {0, 0}, "", 0},
        {{1, 1e5}, {10, 10}, "", 10},
        {{1, 1e5}, {0.5, 1e300}, "Setup detector sensitivity = 1e+300 (0 to 10)", 0},
        {{1, 1e5}, {10.5, 1}, "Setup detector sensitivity = 10.5 (0 to 10)", 0},
        {{1000}, {0.5}, "Setup detector sensitivity = 1 point (at least 2)", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.finding);
        ::Setup->DetectorSensitivity.Reset();
        ASSERT_TRUE(::Setup->DetectorSensitivity.AddArray(c.E, c.S));
        EXPECT_EQ(ModelCheckFinding(), c.finding);
        if (*c.finding == 0) {
            Simulate->CreateSpectrum(0, {});
            Simulate->StartCalculateSpectrum();
            EXPECT_NEAR(Spectrum->Sum(), c.factor * unity, 1e-12 * unity);
            Simulate->DoneSpectrum();
        }
    }
    ::Setup->DetectorSensitivity.Reset();
}

TEST(ModelValueText, NamesNonNumbersAndReadsBack)
{
    EXPECT_EQ(Modelcheck::ValueText(kNaN), "nan");
    EXPECT_EQ(Modelcheck::ValueText(kInf), "+Inf");
    EXPECT_EQ(Modelcheck::ValueText(-kInf), "-Inf");
    EXPECT_EQ(Modelcheck::ValueText(-1.0), "-1");
    EXPECT_EQ(Modelcheck::ValueText(0.1), "0.1");
    EXPECT_EQ(std::stod(Modelcheck::ValueText(1.0 / 3)), 1.0 / 3);
}

} // namespace

// A value a document's record of a spectrum's model gives is judged by the
// limits the check before a calculation holds its field to: over a sweep of
// numbers, each field's judge refuses what the check refuses, by the same
// name, and lets pass what the check lets pass.
TEST_F(ModelValues, AListedValueIsJudgedAsTheCheckBeforeACalculationJudgesItsField)
{
    SmallCase();
    // (the counting times are listed while the pile-up is on)
    ::Setup->CalculatePileup = true;
    ::Setup->TReal = 10;
    ::Setup->TLive = 5;
    ASSERT_EQ(Modelcheck::FirstInvalidValue(TCalcContext::Program()), "");
    const std::vector<double> sweep = {kNaN, kInf, -kInf, -1,  -1e-300, 0,   1e-300, 1e-7,
                                       0.5,  1,    2,     100, 1e3,     1e6, 1.5e6,  1e300};
    const struct {
        const char* key;
        std::function<double()> get;
        std::function<void(double)> set;
        // Values the check refuses for another value's sake: left out.
        std::function<bool(double)> crossRule = nullptr;
        // The value the check names, where it is one worked out of it.
        const char* checkedAs = nullptr;
    } cases[] = {
        {"Projectile mass", [] { return Projectile->M; }, [](double v) { Projectile->M = v; }},
        {"Setup incident energy", [] { return ::Setup->E0; }, [](double v) { ::Setup->E0 = v; },
         [](double v) { return v <= Calc->EMin; }},
        {"Setup incident angle alpha", [] { return ::Setup->Alpha(); }, [](double v) { ::Setup->SetAlpha(v); }},
        {"Setup scattering angle theta", [] { return ::Setup->Theta(); }, [](double v) { ::Setup->SetTheta(v); }},
        {"Setup particles * solid angle", [] { return ::Setup->NdO; }, [](double v) { ::Setup->NdO = v; }},
        {"Setup calibration energy per channel", [] { return ::Setup->Calibration.a(); },
         [](double v) { ::Setup->Calibration.Set_a(v); }},
        {"Setup calibration offset", [] { return ::Setup->Calibration.b(); },
         [](double v) { ::Setup->Calibration.Set_b(v); }},
        {"Setup detector resolution", [] { return ::Setup->SSDEnergyResolution.FWHM(); },
         [](double v) { ::Setup->SSDEnergyResolution.SetFWHM(v); }},
        {"Setup detector distance", [] { return ::Setup->DetectorGeometry.Distance; },
         [](double v) { ::Setup->DetectorGeometry.Distance = v; }},
        {"Setup real time", [] { return ::Setup->TReal; }, [](double v) { ::Setup->TReal = v; }},
        {"Setup live time", [] { return ::Setup->TLive; }, [](double v) { ::Setup->TLive = v; }},
        {"Setup pulse rise time", [] { return ::Setup->PulseRiseTime; }, [](double v) { ::Setup->PulseRiseTime = v; }},
        {"Setup fudge time parameter of the fast pile-up model", [] { return ::Setup->FastTime; },
         [](double v) { ::Setup->FastTime = v; }},
        {"Setup dual scattering cut-off length", [] { return ::Setup->DS_ThetaCutOffLength; },
         [](double v) { ::Setup->DS_ThetaCutOffLength = v; }},
        {"Calculation step width of incident ions", [] { return Calc->dEin; }, [](double v) { Calc->dEin = v; }},
        {"Calculation minimum energy", [] { return Calc->EMin; }, [](double v) { Calc->EMin = v; },
         [](double v) { return v >= ::Setup->E0; }},
        {"Calculation accuracy of the straggling", [] { return Calc->AccuracyStragg; },
         [](double v) { Calc->AccuracyStragg = v; }},
        {"Calculation maximum depth", [] { return Calc->MaxDepth; }, [](double v) { Calc->MaxDepth = v; }},
        {"Calculation number of thickness steps", [] { return double(Calc->NumDVariation); },
         [](double v) { Calc->NumDVariation = int(v); },
         [](double v) { return !(std::fabs(v) < 1e9) || v != std::floor(v); }},
        {"Target layer 1 thickness", [] { return Target->Layer(1).D; }, [](double v) { Target->Layer(1).D = v; }},
        {"Target layer 1 thickness variance", [] { return Target->Layer(1).s2; },
         [](double v) { Target->Layer(1).s2 = v; }, nullptr, "Target layer 1 roughness"},
        {"Target layer 1 element 1 concentration", [] { return Target->Layer(1).Element(1).c; },
         [](double v) { Target->Layer(1).Element(1).c = v; }},
        {"Target layer 1 element 1 mass", [] { return Target->Layer(1).Element(1).M; },
         [](double v) { Target->Layer(1).Element(1).M = v; }},
        {"Target layer 1 stopping factor of Z 2", [] { return Target->Layer(1).StopFactor.GetFactor(2); },
         [](double v) { Target->Layer(1).StopFactor.SetFactor(2, v); }},
        {"Target substrate roughness", [] { return Target->RoughnessFWHM; },
         [](double v) { Target->RoughnessFWHM = v; }},
        {"Foil layer 1 thickness", [] { return Foil->Layer(1).D; }, [](double v) { Foil->Layer(1).D = v; }},
    };
    for (const auto& c : cases)
        for (const double v : sweep) {
            if (c.crossRule && c.crossRule(v))
                continue;
            SCOPED_TRACE(std::string(c.key) + " set to " + Modelcheck::ValueText(v));
            TCalcContext program = TCalcContext::Program();
            const double old = c.get();
            c.set(v);
            const std::string checked = Modelcheck::FirstInvalidValue(program);
            const std::vector<Modelcheck::TModelValue> listed = Modelcheck::ModelValues(program);
            const auto value = std::find_if(listed.begin(), listed.end(),
                                            [&](const Modelcheck::TModelValue& l) { return l.Key == c.key; });
            // (a stopping factor of 1 is listed by none)
            if (value == listed.end()) {
                EXPECT_EQ(checked, "");
                c.set(old);
                continue;
            }
            const std::string judged = Modelcheck::ListedValueFinding(*value);
            EXPECT_EQ(judged.empty(), checked.empty()) << "check: " << checked << "\njudge: " << judged;
            if (!judged.empty()) {
                EXPECT_TRUE(judged.starts_with(std::string(c.key) + " = ")) << judged;
                EXPECT_TRUE(checked.starts_with(std::string(c.key) + " = ") ||
                            (c.checkedAs && checked.starts_with(std::string(c.checkedAs) + " = ")))
                    << checked;
            }
            c.set(old);
            ASSERT_EQ(Modelcheck::FirstInvalidValue(program), "");
        }
}

// The rules between values of a recorded model: with the live-time
// correction on, the live time is at most the real time (a time below a
// microsecond is no time) and both are listed; with the pile-up on both
// are listed.
TEST_F(ModelValues, ARecordedModelHoldsTheCountingTimesItsEffectsNeed)
{
    SmallCase();
    ::Setup->TReal = 10;
    const struct {
        bool correction, pileup;
        double live;
        const char* without; // the key left out, or null
        const char* said; // "" when the model is sound
    } cases[] = {
        {true, false, 5, nullptr, ""},
        {true, false, 10, nullptr, ""},
        {true, false, std::nextafter(10.0, 11.0), nullptr,
         "Setup live time = 10.000000000000002 (above the real time, 10 s: with the live-time correction on, the "
         "live time is at most the real time)"},
        {true, false, 1e308, nullptr, "Setup live time = 1e+308 (above the real time"},
        {false, true, 1e308, nullptr, ""},
        {true, false, 0, nullptr, ""},
        {true, false, 1e-7, nullptr, ""},
        {true, false, 5, "Setup live time", "Setup live time not listed (with the live-time correction on)"},
        {true, true, 5, "Setup real time", "Setup real time not listed (with the live-time correction on)"},
        {false, true, 5, "Setup live time", "Setup live time not listed (with the pile-up on)"},
        {false, false, 5, nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.correction ? "correction" : "no correction") + (c.pileup ? ", pile-up" : "") +
                     ", live time " + Modelcheck::ValueText(c.live) +
                     (c.without ? std::string(", no ") + c.without : ""));
        ::Setup->CalculateLiveTimeCorrection = c.correction;
        ::Setup->CalculatePileup = c.pileup;
        ::Setup->TLive = c.live;
        std::vector<Modelcheck::TModelValue> listed = Modelcheck::ModelValues(TCalcContext::Program());
        if (c.without)
            std::erase_if(listed, [&](const Modelcheck::TModelValue& v) { return v.Key == c.without; });
        const std::string said = Modelcheck::ListedModelFinding(listed);
        if (std::string(c.said).empty()) {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_TRUE(said.starts_with(c.said)) << said;
        }
        // The check before a calculation holds the live time to the same rule.
        if (!c.without) {
            EXPECT_EQ(Modelcheck::FirstInvalidValue(TCalcContext::Program()).empty(), said.empty());
        }
    }
}
