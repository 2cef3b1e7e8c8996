// The unit factors against their closed forms, and the shared text helpers
// that replaced the readers' private copies.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "foundation/stringutils.h"
#include "foundation/units.h"

namespace {

TEST(Units, AngleFactorsArePiOver180)
{
    // Bit for bit the double of pi/180: code that used that expression gives
    // the same results with the shared factor.
    EXPECT_EQ(Units::DegToRad, std::numbers::pi / 180);
    EXPECT_NEAR(Units::RadToDeg, 180 / std::numbers::pi, 1e-13);
    EXPECT_NEAR(90 * Units::DegToRad, std::numbers::pi / 2, 1e-15);
    EXPECT_NEAR(Units::DegToRad * Units::RadToDeg, 1.0, 1e-15);
}

TEST(Units, GaussianWidthFactors)
{
    const double ln2 = std::numbers::ln2;
    struct Case {
        const char* name;
        double value, closedForm;
    };
    const Case cases[] = {
        {"SigmaToFWHM", Units::SigmaToFWHM, 2 * std::sqrt(2 * ln2)},
        {"FWHMToSigma", Units::FWHMToSigma, 1 / (2 * std::sqrt(2 * ln2))},
        {"FWHM2ToSigma2", Units::FWHM2ToSigma2, 1 / (8 * ln2)},
        {"SigmaToHWHM", Units::SigmaToHWHM, std::sqrt(2 * ln2)},
        {"HWHMToSigma", Units::HWHMToSigma, 1 / std::sqrt(2 * ln2)},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.value, c.closedForm, 1e-11) << c.name;
    // A normal distribution is at half its maximum half a FWHM from the mean.
    EXPECT_NEAR(std::exp(-0.5 * std::pow(Units::SigmaToFWHM / 2, 2)), 0.5, 1e-12);
}

TEST(Units, EnergyAndArealDensity)
{
    EXPECT_EQ(2 * Units::KeVPerMeV, 2000.0);
    EXPECT_EQ(1.5 * Units::EVPerKeV, 1500.0);
    // 100 nm of silicon (2.329 g/cm3, 28.0855 u): about 499.4e15 atoms/cm2.
    const double atomsPerCm2 = 100e-7 * 2.329 / 28.0855 * 6.02214076e23;
    EXPECT_NEAR(atomsPerCm2 / Units::ArealDensityUnit, 499.4, 0.1);
}

TEST(Stringutils, TrimAndCaseAreAsciiOnly)
{
    struct Case {
        std::string in, trimmed, lower, upper;
    };
    const Case cases[] = {
        {"  Si ", "Si", "  si ", "  SI "},
        {"\tAu\r\n", "Au", "\tau\r\n", "\tAU\r\n"},
        {std::string("\x01x\x7f", 3), std::string("x\x7f", 2), std::string("\x01x\x7f", 3),
         std::string("\x01X\x7f", 3)},
        // UTF-8 bytes are left alone whatever the locale.
        {"\xC3\x84rger \xC3\xA4", "\xC3\x84rger \xC3\xA4", "\xC3\x84rger \xC3\xA4", "\xC3\x84RGER \xC3\xA4"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Stringutils::Trim(c.in), c.trimmed) << c.in;
        EXPECT_EQ(Stringutils::LowerCase(c.in), c.lower) << c.in;
        EXPECT_EQ(Stringutils::UpperCase(c.in), c.upper) << c.in;
    }
}

} // namespace
