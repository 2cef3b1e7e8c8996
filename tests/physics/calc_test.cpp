/*
 * Tests TCalc's options: the text report WriteFile gives after Reset, how it prints unnamed codes
 * and a fixed step width on a TCalc that was never reset, and that Reset and SetEqual cover every
 * option. A table of pointer-to-member accessors turns each option into a double. This lets one
 * loop set, reset and compare all of them. Reset has to come before any check of a default,
 * because the fields a fresh TCalc is shown to have hold 0.
 */
#include "physics/calc.h"

#include "foundation/textio.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

TEST(Calc, DefaultReport)
{
    TCalc c;
    // Without Reset the report would show the zeroed fields instead of the defaults that the
    // expected text lists.
    c.Reset();
    // LF line ends let the expected text use only \n.
    TTextWriter w(TTextWriter::LineEnd::LF);
    c.WriteFile(w);
    // The whole report must match exactly, so any change to wording, line order or number format
    // breaks it. Coded options print as names, not numbers: for example, SubstrateRoughnessDim's
    // default 1 prints as 2.5.
    EXPECT_EQ(w.Text(), "Calculation\n"
                        "Accuracy: High\n"
                        "Isotopes: Yes\n"
                        "Screening of Rutherford cross sections: Andersen\n"
                        "Electronic stopping: Ziegler-Biersack\n"
                        "Nuclear stopping: Universal\n"
                        "Accuracy of energy loss calculation:  1.00000000000000E-0003 keV\n"
                        "Electronic energy-loss straggling model: Chu\n"
                        "Shape of straggling distributions: asymmetric Gaussian\n"
                        "Include straggling in cross-section calculation: Yes\n"
                        "Stepwidth incident ions: Auto\n"
                        "Stepwidth outgoing ions: Auto\n"
                        "Cutoff energy (keV):  10.000\n"
                        "Thickness variations: 10\n"
                        "Angular variations: 20\n"
                        "Dimensionality of substrate roughness: 2.5\n"
                        "Straggling: Yes\n"
                        "Geometrical straggling: No\n"
                        "Dual scattering: No\n"
                        "Multiple scattering: No\n"
                        "Pile-up model: Fast\n"
                        "Number of iterations: 3\n");
}

TEST(Calc, ReportOfUnnamedCodesFixedStepsAndHighEnergyStopping)
{
    TCalc c; // not reset: every field 0
    EXPECT_EQ(c.AccuracyCrSecStragg, 0);
    EXPECT_EQ(c.EMin, 0);
    c.ScreeningModel = 3;
    c.AutoStepWidthIn = false;
    c.dEin = 12.3456;
    TTextWriter w(TTextWriter::LineEnd::LF);
    c.WriteFile(w);
    const std::string& t = w.Text();
    // AccuracyCrSecStragg 0 and ScreeningModel 3 have no name in the report, so nothing follows
    // the colon.
    EXPECT_NE(t.find("\nInclude straggling in cross-section calculation: \n"), std::string::npos);
    EXPECT_NE(t.find("\nScreening of Rutherford cross sections: \n"), std::string::npos);
    // dEin 12.3456 is printed with three decimals as 12.346, after two spaces.
    EXPECT_NE(t.find("\nStepwidth incident ions: Fixed  12.346 keV\n"), std::string::npos);
    // Model 0 (Andersen-Ziegler) is followed by the high-energy line.
    EXPECT_NE(t.find("Electronic stopping: Andersen-Ziegler\nHigh energy stopping: No\n"), std::string::npos);
}

TEST(Calc, SetEqualCopiesEveryOption)
{
    TCalc a;
    a.Reset();
    EXPECT_EQ(a.MaxDepth, std::numeric_limits<double>::max());
    a.ScreeningModel = 3;
    a.NumberofPUIterations = 7;
    a.CalculateToEMin = true;
    TCalc b;
    // b is never reset. AccuracyCrSecStragg 2 is only a's Reset default, so the check shows that
    // options left unchanged are copied too.
    b.SetEqual(a);
    EXPECT_EQ(b.MaxDepth, std::numeric_limits<double>::max());
    EXPECT_EQ(b.ScreeningModel, 3);
    EXPECT_EQ(b.NumberofPUIterations, 7);
    EXPECT_TRUE(b.CalculateToEMin);
    EXPECT_EQ(b.AccuracyCrSecStragg, 2);
}

namespace {

// One option of TCalc seen as a number: its name, its default and access.
struct TCalcField {
    const char* name;
    double byDefault;
    // get widens the member to double. set narrows it back with static_cast, so bool members take
    // any nonzero value as true.
    std::function<double(const TCalc&)> get;
    std::function<void(TCalc&, double)> set;
};

// Both lambdas capture the member pointer by value, so each TCalcField can be used on any TCalc.
template <class T>
TCalcField Field(const char* name, T TCalc::*member, double byDefault)
{
    return {name, byDefault, [member](const TCalc& c) { return double(c.*member); },
            [member](TCalc& c, double v) { c.*member = static_cast<T>(v); }};
}

// Each default here must equal what Reset assigns. A TCalc member left out of this list goes
// unchecked by the loop test.
std::vector<TCalcField> AllCalcFields()
{
    return {
        Field("dEin", &TCalc::dEin, 10),
        Field("dEout", &TCalc::dEout, 200),
        Field("EMin", &TCalc::EMin, 10),
        Field("Straggling", &TCalc::Straggling, 1),
        Field("GeometricalStraggling", &TCalc::GeometricalStraggling, 0),
        Field("Isotopes", &TCalc::Isotopes, 1),
        Field("ElectronicStoppingModel", &TCalc::ElectronicStoppingModel, 1),
        Field("NuclearStoppingModel", &TCalc::NuclearStoppingModel, 1),
        Field("HighEStopping", &TCalc::HighEStopping, 1),
        Field("ElectronicStragglingModel", &TCalc::ElectronicStragglingModel, 2),
        Field("StragglingShape", &TCalc::StragglingShape, 1),
        Field("ScreeningModel", &TCalc::ScreeningModel, 1),
        Field("LogFile", &TCalc::LogFile, 0),
        Field("ElementSpectrum", &TCalc::ElementSpectrum, 0),
        Field("IsotopeSpectrum", &TCalc::IsotopeSpectrum, 0),
        Field("DualScattering", &TCalc::DualScattering, 0),
        Field("DualScatteringRoughness", &TCalc::DualScatteringRoughness, 1),
        Field("CreateSpectrum", &TCalc::CreateSpectrum, 1),
        Field("CreateSpectrumFromLayerNr", &TCalc::CreateSpectrumFromLayerNr, 0),
        Field("Accuracy", &TCalc::Accuracy, 0),
        Field("AccuracyRK", &TCalc::AccuracyRK, 0.001),
        Field("AccuracyStragg", &TCalc::AccuracyStragg, 0.01),
        Field("MultipleScattering", &TCalc::MultipleScattering, 0),
        Field("AutoStepWidthIn", &TCalc::AutoStepWidthIn, 1),
        Field("AutoStepWidthOut", &TCalc::AutoStepWidthOut, 1),
        Field("AccuracyCrSecStragg", &TCalc::AccuracyCrSecStragg, 2),
        Field("NumDVariation", &TCalc::NumDVariation, 10),
        Field("NumAlphaVariation", &TCalc::NumAlphaVariation, 20),
        Field("SubstrateRoughnessDim", &TCalc::SubstrateRoughnessDim, 1),
        Field("PUModel", &TCalc::PUModel, 1),
        Field("NumberofPUIterations", &TCalc::NumberofPUIterations, 3),
        Field("MaxDepth", &TCalc::MaxDepth, std::numeric_limits<double>::max()),
        Field("CalculateToEMin", &TCalc::CalculateToEMin, 0),
    };
}

// A value of the field unlike its default (and unlike 0 where possible).
double Other(const TCalcField& f, double shift)
{
    // Defaults 0 and 1 swap, so flags stay valid as 0 or 1.
    if (f.byDefault == 0 || f.byDefault == 1)
        return f.byDefault == 0 ? 1 : 0; // also the flags
    // Adding a small shift to the largest double rounds back to the largest double, so a finite
    // value is used to get a real difference.
    if (f.byDefault == std::numeric_limits<double>::max())
        return 1234.5 + shift;
    // For example, dEout 200 with shift 2 gives 205, and NumAlphaVariation 20 with shift 1 gives
    // 24.
    return f.byDefault + 3 + shift;
}

} // namespace

TEST(Calc, ResetSetsAndSetEqualCopiesEveryOption)
{
    const std::vector<TCalcField> fields = AllCalcFields();
    TCalc c;
    for (const TCalcField& f : fields)
        f.set(c, Other(f, 1));
    c.Reset();
    for (const TCalcField& f : fields)
        EXPECT_EQ(f.get(c), f.byDefault) << f.name;

    TCalc from, to;
    from.Reset();
    to.Reset();
    // Both objects were reset first, and Other never returns a default. A field that SetEqual
    // skipped would keep its default and fail.
    for (const TCalcField& f : fields)
        f.set(from, Other(f, 2));
    to.SetEqual(from);
    for (const TCalcField& f : fields)
        EXPECT_EQ(f.get(to), Other(f, 2)) << f.name;
}
