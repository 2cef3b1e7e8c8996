/*
 * Sets the simulation's default options and prints them as the report's Calculation section. Reset
 * gives every field a fixed default, and SetEqual copies a whole TCalc by assignment. WriteFile
 * turns each option code into a word through small lookup tables and writes one line per option.
 */
#include "physics/calc.h"

#include "foundation/textio.h"

#include <limits>
#include <initializer_list>
#include <string>
#include <utility>

void TCalc::Reset()
{
    dEin = 10;
    dEout = 200;
    EMin = 10;
    Straggling = true;
    GeometricalStraggling = false;
    Isotopes = true;
    ElectronicStoppingModel = ElStopZieglerBiersack;
    NuclearStoppingModel = NuclStopUniversal;
    HighEStopping = true;
    ElectronicStragglingModel = ElStraggChu;
    StragglingShape = StraggShapeAsymGaussian;
    ScreeningModel = ScreeningAndersen;
    LogFile = false;
    ElementSpectrum = false;
    IsotopeSpectrum = false;
    DualScattering = false;
    DualScatteringRoughness = 1;
    CreateSpectrum = true;
    CreateSpectrumFromLayerNr = 0;
    Accuracy = AccuracyHigh;
    AccuracyRK = 0.001;
    AccuracyStragg = 0.01;
    MultipleScattering = false;
    AutoStepWidthIn = true;
    AutoStepWidthOut = true;
    AccuracyCrSecStragg = 2;
    NumDVariation = 10;
    NumAlphaVariation = 20;
    SubstrateRoughnessDim = 1;
    PUModel = 1;
    NumberofPUIterations = 3;
    // MaxDepth starts at the largest double, above any finite depth.
    MaxDepth = std::numeric_limits<double>::max();
    CalculateToEMin = false;
}

// Plain member-wise assignment; TCalc holds only numbers and flags, so the copy shares nothing
// with Calc.
void TCalc::SetEqual(const TCalc& Calc) { *this = Calc; }

namespace {

const char* YesNo(bool b) { return b ? "Yes" : "No"; }

// Linear search of the pairs for the code; a code missing from the list gives an empty string, so
// the line ends right after its label, e.g. Accuracy 2 (AccuracyNoSpreading) prints "Accuracy: "
// with nothing after it.
const char* Pick(int32_t code, std::initializer_list<std::pair<int32_t, const char*>> names)
{
    for (const auto& [c, n] : names)
        if (c == code)
            return n;
    return "";
}

} // namespace

void TCalc::WriteFile(TTextWriter& F) const
{
    auto line = [&](const std::string& s) { F.Writeln(s); };
    auto F7_3 = [](double v) { return FloatToFixedW(v, 7, 3); };
    line("Calculation");
    line(std::string("Accuracy: ") + Pick(Accuracy, {{AccuracyHigh, "High"}, {AccuracyLow, "Low"}}));
    line(std::string("Isotopes: ") + YesNo(Isotopes));
    line(std::string("Screening of Rutherford cross sections: ") +
         Pick(ScreeningModel,
              {{ScreeningNone, "None"}, {ScreeningAndersen, "Andersen"}, {ScreeningLEcuyer, "L'Ecuyer"}}));
    line(std::string("Electronic stopping: ") +
         Pick(ElectronicStoppingModel, {{ElStopAndersenZiegler, "Andersen-Ziegler"},
                                        {ElStopZieglerBiersack, "Ziegler-Biersack"},
                                        {ElStopKKK, "KKKNS"},
                                        {ElStopSRIM, "SRIM"}}));
    // High-energy stopping is printed only for the Andersen-Ziegler model; other models leave the
    // line out.
    if (ElectronicStoppingModel == ElStopAndersenZiegler)
        line(std::string("High energy stopping: ") + YesNo(HighEStopping));
    line(std::string("Nuclear stopping: ") +
         Pick(NuclearStoppingModel, {{NuclStopNone, "None"}, {NuclStopUniversal, "Universal"}}));
    line("Accuracy of energy loss calculation: " + FloatToExp23(AccuracyRK) + " keV");
    line(std::string("Electronic energy-loss straggling model: ") +
         Pick(ElectronicStragglingModel,
              {{ElStraggNone, "None"}, {ElStraggBohr, "Bohr"}, {ElStraggChu, "Chu"}, {ElStraggYang, "Yang"}}));
    line(std::string("Shape of straggling distributions: ") +
         Pick(StragglingShape, {{StraggShapeGaussian, "Gaussian"}, {StraggShapeAsymGaussian, "asymmetric Gaussian"}}));
    // AccuracyCrSecStragg 1 prints No and 2 prints Yes; Reset sets 2.
    line(std::string("Include straggling in cross-section calculation: ") +
         Pick(AccuracyCrSecStragg, {{1, "No"}, {2, "Yes"}}));
    // A fixed step width is printed only when automatic stepping is off; with Reset's defaults
    // both lines read Auto, so dEin 10 and dEout 200 do not appear.
    line("Stepwidth incident ions: " + (AutoStepWidthIn ? std::string("Auto") : "Fixed " + F7_3(dEin) + " keV"));
    line("Stepwidth outgoing ions: " + (AutoStepWidthOut ? std::string("Auto") : "Fixed " + F7_3(dEout) + " keV"));
    line("Cutoff energy (keV): " + F7_3(EMin));
    line("Thickness variations: " + std::to_string(NumDVariation));
    line("Angular variations: " + std::to_string(NumAlphaVariation));
    // The code maps to the roughness dimension: Reset's 1 prints 2.5.
    line(std::string("Dimensionality of substrate roughness: ") +
         Pick(SubstrateRoughnessDim, {{0, "2"}, {1, "2.5"}, {2, "3"}}));
    line(std::string("Straggling: ") + YesNo(Straggling));
    line(std::string("Geometrical straggling: ") + YesNo(GeometricalStraggling));
    line(std::string("Dual scattering: ") + YesNo(DualScattering));
    line(std::string("Multiple scattering: ") + YesNo(MultipleScattering));
    line(std::string("Pile-up model: ") + Pick(PUModel, {{0, "Accurate"}, {1, "Fast"}}));
    // Several options, among them LogFile, MaxDepth and CalculateToEMin, are not part of the
    // report.
    line("Number of iterations: " + std::to_string(NumberofPUIterations));
}
