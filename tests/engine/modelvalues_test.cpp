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
#include "physics/calc.h"
#include "physics/element.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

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
        {"Target layer 1 stopping factor", [] { return Target->Layer(1).StopFactor.GetFactor(2); },
         [](double v) { Target->Layer(1).StopFactor.SetFactor(2, v); }},
        {"Target layer 1 porosity volume fraction", [] { return Target->Layer(1).Porosity.cV(); },
         [](double v) { Target->Layer(1).Porosity.Set_cV(v); }},
        {"Target roughness", [] { return Target->RoughnessFWHM; }, [](double v) { Target->RoughnessFWHM = v; }},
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
        // a beam that starts below the energy where particles are given up
        {[](double v) { ::Setup->E0 = v; }, 5,
         "Setup incident energy = 5 (above the minimum energy of the calculation, 10 keV)"},
        {[](double v) { ::Setup->Calibration.Set_a(v); }, 0,
         "Setup calibration energy per channel = 0 (at least 0.001 keV per channel)"},
        {[](double v) { ::Setup->Calibration.Set_a(v); }, -2,
         "Setup calibration energy per channel = -2 (at least 0.001 keV per channel)"},
        {[](double v) { ::Setup->Calibration.Set_a(v); }, 1e-9,
         "Setup calibration energy per channel = 1e-09 (at least 0.001 keV per channel)"},
    };
    Calc->EMin = 10;
    const double E0 = ::Setup->E0, a = ::Setup->Calibration.a();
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
    }
    EXPECT_EQ(CalculationError(), "");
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
