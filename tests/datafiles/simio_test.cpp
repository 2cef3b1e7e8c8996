// Old text data files: hand-written files of several versions, a newer file
// refused, and documents and layer files written and read back.

#include "datafiles/legacy/simio.h"
#include "engine/modelcheck.h"
#include "engine/spectrum.h"
#include "foundation/globals.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/element.h"
#include "physics/globals.h"
#include "physics/isotope.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"
#include "support/modelfixture.h"

#include <cmath>
#include <functional>
#include <sstream>

namespace {

class SimioTest : public testsupport::ModelFixture {
protected:
    SimioTest() : ModelFixture({.objects = testsupport::PhysicsObjects()}) {}

    // Holds every object ReadTVDFile fills, so a test can look at any part of a read document.
    // crsecsRead reports whether the file held a cross-section section.
    struct Doc {
        TSetup setup;
        TCalc calc;
        TElement projectile;
        TTarget target, foil;
        TListOfCrSecs crsecs;
        Simio::TTVDChart chart;
        TListOfSpectra spectra;
        bool crsecsRead = false;
    };
    // Every call overwrites the same doc.tvd. Resetting the calculation first lets the fields a
    // version lacks keep their reset values; for example, NumDVariation stays 10 in VersionTable
    // for files below 4.7.
    bool Read(const std::string& text, Doc& d)
    {
        const std::string file = path("doc.tvd");
        testsupport::writeFile(file, text);
        d.calc.Reset();
        return Simio::ReadTVDFile(file, d.setup, d.calc, d.projectile, d.target, d.foil, d.crsecs, d.chart, d.spectra,
                                  d.crsecsRead);
    }
};

// Version 1: no version line, the shortest setup and calculation sections,
// two spectra without names.
const char* const Version1 = "Setup\n"
                             "0.1 0.2 2.8\n"
                             "2000 1e12\n"
                             "2 100\n"
                             "15 0\n"
                             "Calculation\n"
                             "10 200 10\n"
                             "1 0\n"
                             "Projectile\n"
                             "2 4\n"
                             "Target\n"
                             "1\n"
                             "1 100\n"
                             "Si 14 28.0855 1 1\n"
                             "14 27.9769 1\n"
                             "Foil\n"
                             "0\n"
                             "Experimental\n"
                             "3\n"
                             "1 5\n"
                             "2 6\n"
                             "3 7\n"
                             "Simulated\n"
                             "0\n";

TEST_F(SimioTest, VersionOneFile)
{
    Doc d;
    // Preset to 3 so the test shows that files up to 2.4 set it to 0 and do not leave it as it
    // was.
    d.setup.BeamSpread.slow = 3;
    ASSERT_TRUE(Read(Version1, d)) << MessageDlgX->Get_LastMessage();
    EXPECT_DOUBLE_EQ(d.setup.Alpha(), 0.1);
    EXPECT_DOUBLE_EQ(d.setup.Theta(), 2.8);
    EXPECT_EQ(d.setup.E0, 2000);
    EXPECT_EQ(d.setup.Calibration.a(), 2);
    EXPECT_EQ(d.setup.Calibration.b(), 100);
    EXPECT_EQ(d.setup.Calibration.c(), 0);
    EXPECT_EQ(d.setup.SSDEnergyResolution.FWHM(), 15);
    EXPECT_EQ(d.setup.BeamSpread.slow, 0); // reset for files up to 2.4
    EXPECT_TRUE(d.calc.Straggling);
    EXPECT_FALSE(d.calc.Isotopes);
    EXPECT_FALSE(d.calc.HighEStopping);
    // A version 1 file has no model codes, so the nuclear model 1 and electronic straggling model
    // 2 come from the reader, not the file.
    EXPECT_EQ(d.calc.NuclearStoppingModel, 1);
    EXPECT_EQ(d.calc.ElectronicStragglingModel, 2);
    EXPECT_FALSE(d.crsecsRead);
    EXPECT_EQ(d.projectile.Z, 2);
    EXPECT_NEAR(d.projectile.M, 4.002603, 1e-5);
    ASSERT_EQ(d.target.NumLayers(), 1);
    EXPECT_EQ(d.target.Layer(1).D, 100);
    EXPECT_EQ(d.target.Layer(1).Element(1).Z, 14);
    // The old layout holds no file names, so each spectrum takes its section title as its name.
    EXPECT_EQ(d.spectra.ExpSpectrum->FileName, "Experimental");
    EXPECT_EQ(d.spectra.ExpSpectrum->HighChannel, 3);
    EXPECT_EQ(d.spectra.ExpSpectrum->Data[3], 7);
    EXPECT_EQ(d.spectra.SimSpectrum->FileName, "Simulated");
    // The file has no colors section, so the chart keeps colors 1 and 2 with the symbols shown.
    EXPECT_EQ(d.chart.ExpColor, 1);
    EXPECT_EQ(d.chart.SimColor, 2);
    EXPECT_TRUE(d.chart.ExpSymbolVisible);
}

// Version 5.61: pulse times without the pile-up flags, the 7-value flag
// line, straggling and screening codes, geometry when geometrical
// straggling is on, stopping factors and per-ion values.
const char* const Version561 = "Version 5.61\n"
                               "Setup\n"
                               "0 0.1 2.9\n"
                               "2000 1e12\n"
                               "2 100 0.001\n"
                               "15 40.5 2.354820045031\n"
                               "300 290 1e-6\n"
                               "Calculation\n"
                               "1 0\n"
                               "10 200 10\n"
                               "1 1 1 0 1 2 0\n"
                               "3 2\n"
                               "1 0 1\n"
                               "1.5 0 2 1 100\n"
                               "5 10 1\n"
                               "Projectile\n"
                               "1 1\n"
                               "Target\n"
                               "1\n"
                               "1 500 25 1\n"
                               "Au 79 196.97 1 1\n"
                               "79 196.9666 1\n"
                               "1\n"
                               "1 0.95\n"
                               "0.2 1\n"
                               "Foil\n"
                               "0\n"
                               "Cross-sections in the spectrum: 0\n"
                               "0 0.5 0 0\n"
                               "exp.dat\n"
                               "sim\n"
                               "Experimental\n"
                               "1\n"
                               "1 9\n"
                               "Simulated\n"
                               "0\n"
                               "Detector Resolution\n"
                               "1\n"
                               "2 20\n"
                               "Calibration\n"
                               "1\n"
                               "2 3 50 0\n"
                               "Colors and Symbols\n"
                               "3 4\n"
                               "5 6\n"
                               "0 1\n";

TEST_F(SimioTest, Version561File)
{
    Doc d;
    // Preset to true to show that a 5.61 file turns it off.
    d.setup.CalculatePileup = true;
    ASSERT_TRUE(Read(Version561, d)) << MessageDlgX->Get_LastMessage();
    EXPECT_NEAR(d.setup.BeamSpread.slow, 1.0, 1e-9); // a FWHM of 2.3548 keV
    EXPECT_EQ(d.setup.TReal, 300);
    EXPECT_EQ(d.setup.TLive, 290);
    EXPECT_FALSE(d.setup.CalculatePileup); // no flag line before 5.62
    EXPECT_TRUE(d.calc.AutoStepWidthIn);
    EXPECT_FALSE(d.calc.AutoStepWidthOut);
    EXPECT_TRUE(d.calc.GeometricalStraggling);
    EXPECT_EQ(d.calc.ElectronicStoppingModel, 2);
    EXPECT_EQ(d.calc.NuclearStoppingModel, 1);
    EXPECT_EQ(d.calc.ElectronicStragglingModel, 3);
    EXPECT_EQ(d.calc.ScreeningModel, 2);
    EXPECT_TRUE(d.calc.ElementSpectrum);
    EXPECT_TRUE(d.calc.LogFile);
    EXPECT_EQ(d.setup.DetectorGeometry.BeamWidth, 1.5);
    EXPECT_EQ(d.setup.DetectorGeometry.ApertureHeight, 2); // heights follow the widths
    EXPECT_EQ(d.setup.DetectorGeometry.Distance, 100);
    EXPECT_EQ(d.calc.NumDVariation, 5);
    EXPECT_EQ(d.calc.SubstrateRoughnessDim, 1);
    ASSERT_EQ(d.target.NumLayers(), 1);
    const TLayer& l = d.target.Layer(1);
    EXPECT_EQ(l.s2, 25);
    EXPECT_EQ(l.LayerRoughness.RoughnessType, 3);
    // The layer's "1 / 1 0.95" lines give one stop factor, 0.95 for element 1.
    EXPECT_EQ(l.StopFactor.GetFactor(1), 0.95);
    EXPECT_EQ(d.target.RoughnessFWHM, 0.2); // radians
    EXPECT_EQ(d.target.SubstrateRoughness, 1);
    EXPECT_TRUE(d.crsecsRead);
    EXPECT_EQ(d.chart.XMax, 1); // below 1 read as 1
    EXPECT_EQ(d.chart.YMax, 1);
    EXPECT_EQ(d.spectra.ExpSpectrum->FileName, "exp.dat");
    EXPECT_EQ(d.spectra.ExpSpectrum->Data[1], 9);
    // "1 9" fills channel 1 only, and channel 0 stays 0.
    EXPECT_EQ(d.spectra.ExpSpectrum->Data[0], 0);
    // Each section holds one entry for element 2: a FWHM of 20, and a calibration with a = 3,
    // whose a_1 is the inverse 1/3.
    EXPECT_TRUE(d.setup.SSDEnergyResolution.UseElementResolution[2]);
    EXPECT_EQ(d.setup.SSDEnergyResolution.ElementResolution[2].FWHM(), 20);
    EXPECT_TRUE(d.setup.Calibration.UseElementCalibration[2]);
    EXPECT_EQ(d.setup.Calibration.ElementCalibration[2].a(), 3);
    EXPECT_NEAR(d.setup.Calibration.ElementCalibration[2].a_1(), 1.0 / 3.0, 1e-15);
    EXPECT_EQ(d.chart.SimSymbol, 6);
    EXPECT_FALSE(d.chart.ExpSymbolVisible);
    EXPECT_TRUE(d.chart.SimSymbolVisible);
}

// Writes a data file of version v line by line after the version table of
// the format: every optional line only where its version gate lets it in.
std::string FileOfVersion(const std::string& version)
{
    // The version is compared as a double, and each gate lies between two version numbers, such as
    // 5.615 between 5.61 and 5.62. A version like "5.61" therefore falls on one side whatever its
    // double rounds to.
    const double v = std::stod(version);
    std::string t;
    auto L = [&t](const std::string& line) { t += line + "\n"; };
    // A version 1 file has no version line.
    if (v > 1)
        L("Version " + version);
    L("Setup");
    L("0.1 0.2 2.8");
    L("2000 1e12");
    // From 2.5 the calibration line carries a third value, which becomes c = 0.001.
    L(v > 2.4 ? "2 100 0.001" : "2 100");
    // From 2.5 the resolution line adds a beam spread. Below 6.265 it is one FWHM, 4.709640090062,
    // twice the 2.354820045031 that Version561 reads as 1, so slow and sup both become 2. From
    // 6.27 two values are given apart, giving slow 1 and sup 2.
    L(v <= 2.4 ? "15 0" : v < 6.265 ? "15 0 4.709640090062" : "15 0 1 2");
    // The times line grows by a value at 5.62 and again from 5.63. PURTime comes out near 5e-7
    // only from 5.62 on.
    if (v > 5.59 && v < 5.615)
        L("300 290 1e-6");
    else if (v > 5.615 && v < 5.625)
        L("300 290 1e-6 5e-7");
    else if (v > 5.625)
        L("300 290 1e-6 5e-7 6e-7");
    // This flag line exists from 5.62, and VersionTable expects PUROn set only there.
    if (v > 5.615)
        L("1 1 1");
    // From 5.72 three lines describe the detector, and DetectorType becomes 1.
    if (v > 5.715) {
        L("1");
        L("5e3");
        L("1.5 3e-10");
    }
    // ESDRatio 0.01 from 5.79 on, else 0.
    if (v > 5.785)
        L("0.01");
    L("Calculation");
    // At exactly 3.59 neither branch writes a line. The auto step widths are on only for the
    // tested versions above 3.59.
    if (v > 3 && v < 3.59)
        L("1");
    else if (v > 3.59)
        L("1 1");
    L("10 200 10");
    // The flag line grows with the version. The third value sets HighEStopping (from version 2.9
    // of the table) and the sixth the electronic stopping model 2 (from 3.39). Before 6.41 a
    // seventh value sets multiple scattering. From 6.41 a nuclear code 0 comes before it, so the
    // value after the 2 is no longer multiple scattering but the nuclear model.
    L(v <= 2      ? "1 1"
      : v <= 2.9  ? "1 1 1"
      : v < 3.29  ? "1 1 1 0"
      : v < 3.39  ? "1 1 1 0 0"
      : v < 4.09  ? "1 1 1 0 0 2"
      : v < 6.405 ? "1 1 1 0 0 2 1"
                  : "1 1 1 0 0 2 0 1");
    // Straggling model 3 and screening model 2 from 5.61; from 6.21 a third value sits between
    // them.
    if (v > 5.609 && v < 6.205)
        L("3 2");
    else if (v > 6.205)
        L("3 0 2");
    // From 4.8 this line exists, and VersionTable expects LogFile on only there.
    if (v > 4.79)
        L("1 0 1");
    // From 6.29 the forced geometry, 3.
    if (v > 6.285)
        L("3");
    // The beam width 1.5 appears from 5.64. From 6.2 the line also holds a beam height of 1.6;
    // before that the height takes the width.
    if (v > 5.635 && v < 6.19)
        L("1.5 0 2 1 100");
    else if (v > 6.19)
        L("1.5 1.6 0 2 2.1 1 100");
    // NumDVariation 5 from 4.7, with one more value from 4.75 and another from 5.4. Without the
    // line the reset value 10 stays.
    if (v > 4.69 && v < 4.74)
        L("5");
    else if (v > 4.74 && v < 5.39)
        L("5 10");
    else if (v > 5.39)
        L("5 10 1");
    if (v > 5.615)
        L("0");
    if (v > 6.295)
        L("0");
    L("Projectile");
    L("2 4");
    L("Target");
    L("1");
    // From 4.7 a layer's line holds two more values.
    L(v <= 4.69 ? "1 100" : "1 100 0 0");
    L("Si 14 28.0855 1 1");
    L("14 27.9769 1");
    if (v > 4.29)
        L("0");
    if (v > 4.74)
        L("0 0");
    L("Foil");
    L("0");
    // The cross-section section from 1.4 sets crsecsRead.
    if (v > 1.3)
        L("Cross-sections in the spectrum: 0");
    // Chart ranges from 2.5.
    if (v > 2.4)
        L("0 1000 0 500");
    // Before 5.795 the spectra are the fixed Experimental and Simulated sections, preceded by a
    // file name pair from 3.11. From 5.795 a spectrum count is followed, for each spectrum, by its
    // name, channel count and channels.
    if (v < 5.795) {
        if (v > 3.101) {
            L("exp.dat");
            L("sim.dat");
        }
        L("Experimental");
        L("1");
        L("1 9");
        L("Simulated");
        L("0");
    } else {
        L("2");
        L("exp.dat");
        L("1");
        L("1 9");
        L("sim.dat");
        L("0");
    }
    // Optional sections: resolution from 3.8, calibration from 4.4, and colors from 4.6. Only the
    // colors section changes ExpColor (3, else the default 1).
    if (v > 3.79) {
        L("Detector Resolution");
        L("0");
    }
    if (v > 4.39) {
        L("Calibration");
        L("0");
    }
    if (v > 4.59) {
        L("Colors and Symbols");
        L("3 4");
        L("5 6");
        L("0 1");
    }
    if (v > 6.295)
        L("0");
    return t;
}

TEST_F(SimioTest, VersionTable)
{
    // Each version lies at or beside a gate: 6.40 and 6.41 straddle the nuclear code, and 5.795
    // the new spectrum layout.
    for (const char* version : {"1", "2.4", "3.59", "4.79", "5.61", "5.795", "6.40", "6.41"}) {
        SCOPED_TRACE(version);
        const double v = std::stod(version);
        Doc d;
        ASSERT_TRUE(Read(FileOfVersion(version), d)) << MessageDlgX->Get_LastMessage();
        EXPECT_EQ(d.setup.Calibration.c(), v > 2.4 ? 0.001 : 0.0);
        // Both middle branches give 2 for sup, unlike slow.
        EXPECT_NEAR(d.setup.BeamSpread.sup, v <= 2.4 ? 0.0 : v < 6.265 ? 2.0 : 2.0, 1e-9);
        EXPECT_NEAR(d.setup.BeamSpread.slow, v <= 2.4 ? 0.0 : v < 6.265 ? 2.0 : 1.0, 1e-9);
        EXPECT_EQ(d.setup.TReal, v > 5.59 ? 300 : 0);
        // PURTime is compared within a window, not for equality with 5e-7 as read from text.
        EXPECT_EQ(d.setup.PURTime > 4.9e-7 && d.setup.PURTime<5.1e-7, v> 5.615);
        EXPECT_EQ(d.setup.PUROn, v > 5.615);
        EXPECT_EQ(d.setup.DetectorType, v > 5.715 ? 1 : 0);
        EXPECT_EQ(d.setup.ESDRatio, v > 5.785 ? 0.01 : 0.0);
        EXPECT_EQ(d.calc.AutoStepWidthIn, v > 3.59);
        EXPECT_EQ(d.calc.AutoStepWidthOut, v > 3.59);
        EXPECT_EQ(d.calc.HighEStopping, v > 2);
        EXPECT_EQ(d.calc.ElectronicStoppingModel, v > 3.39 ? 2 : 0);
        EXPECT_EQ(d.calc.MultipleScattering, v > 4.09);
        EXPECT_EQ(d.calc.NuclearStoppingModel, v > 6.405 ? 0 : 1);
        EXPECT_EQ(d.calc.ElectronicStragglingModel, v > 5.609 ? 3 : 2);
        EXPECT_EQ(d.calc.ScreeningModel, v > 5.609 ? 2 : 1);
        EXPECT_EQ(d.calc.LogFile, v > 4.79);
        EXPECT_EQ(d.setup.ForcedGeometry, v > 6.285 ? 3 : 0);
        EXPECT_EQ(d.setup.DetectorGeometry.BeamWidth, v > 5.635 ? 1.5 : 0.0);
        EXPECT_EQ(d.setup.DetectorGeometry.BeamHeight, v > 6.19 ? 1.6 : v > 5.635 ? 1.5 : 0.0);
        EXPECT_EQ(d.calc.NumDVariation, v > 4.69 ? 5 : 10); // the reset value when absent
        EXPECT_EQ(d.crsecsRead, v > 1.3);
        EXPECT_EQ(d.spectra.ExpSpectrum->FileName, v > 3.101 ? "exp.dat" : "Experimental");
        EXPECT_EQ(d.spectra.ExpSpectrum->Data[1], 9);
        EXPECT_EQ(d.chart.ExpColor, v > 4.59 ? 3 : 1);
        ASSERT_EQ(d.target.NumLayers(), 1);
        EXPECT_EQ(d.target.Layer(1).D, 100);
    }
}

TEST_F(SimioTest, NewerFilesAreRefusedWithBothMessages)
{
    // "Version 5.61" is exactly 12 characters, so the replace changes only the version.
    std::string v685 = Version561, v686 = Version561;
    v685.replace(0, 12, "Version 6.85");
    v686.replace(0, 12, "Version 6.86");
    Doc d;
    // The presenter records both boxes: the version requirement first, then the general refusal.
    MessageDlgX->ShowMessage = true;
    HeadlessMessagePresenter().Shown.clear();
    EXPECT_FALSE(Read(v686, d));
    ASSERT_EQ(HeadlessMessagePresenter().Shown.size(), 2u);
    EXPECT_NE(HeadlessMessagePresenter().Shown[0].Text.find("This file requires TARVEX version 6.86 or higher."),
              std::string::npos);
    EXPECT_NE(HeadlessMessagePresenter().Shown[1].Text.find("not a valid TARVEX data file"), std::string::npos);
    // 6.85 - 6.84 lies just below 0.01: not refused for its version (it then
    // fails as a 6.85 file of 5.61 layout would, which is beside the point).
    HeadlessMessagePresenter().Shown.clear();
    // The result is not checked; the only rule is that no box asks for a newer version.
    Read(v685, d);
    for (const auto& m : HeadlessMessagePresenter().Shown)
        EXPECT_EQ(m.Text.find("requires TARVEX version"), std::string::npos);
}

TEST_F(SimioTest, DamagedFilesAreCorrupt)
{
    // Each damage must end in the "corrupt" message: a cut at byte 60, 99999 layers, channel 9999,
    // a projectile mass of 1e10 and isotope masses of 1e33 and -28. Each replaced length equals
    // the length of the text it replaces.
    const std::string cases[] = {
        std::string(Version1).substr(0, 60),                              // ends early
        std::string(Version1).replace(std::string(Version1).find("Target\n1\n"), 9, "Target\n99999\n"),
        std::string(Version1).replace(std::string(Version1).find("3\n1 5"), 5, "3\n9999 5"), // channel out of range
        // masses outside (0, 300] u never reach the integer mass number
        std::string(Version1).replace(std::string(Version1).find("Projectile\n2 4"), 14, "Projectile\n2 1e10"),
        std::string(Version1).replace(std::string(Version1).find("14 27.9769"), 10, "14 1e33"),
        std::string(Version1).replace(std::string(Version1).find("14 27.9769"), 10, "14 -28"),
    };
    for (const std::string& text : cases) {
        Doc d;
        EXPECT_FALSE(Read(text, d));
        EXPECT_NE(MessageDlgX->Get_LastMessage().find("or the file is corrupt."), std::string::npos);
    }
    // A document without a projectile stores Z = -1 and mass 0 (so does an
    // unknown isotope).
    {
        Doc none;
        // Z -1 with mass 0 opens without a refusal.
        EXPECT_TRUE(Read(
            std::string(Version1).replace(std::string(Version1).find("Projectile\n2 4"), 14, "Projectile\n-1 0"), none))
            << MessageDlgX->Get_LastMessage();
        EXPECT_EQ(none.projectile.Z, -1);
    }
    Doc d;
    EXPECT_FALSE(Simio::ReadTVDFile(path("missing.tvd"), d.setup, d.calc, d.projectile, d.target, d.foil, d.crsecs,
                                    d.chart, d.spectra, d.crsecsRead));
    EXPECT_NE(MessageDlgX->Get_LastMessage().find("The file was not found."), std::string::npos);
}

// A number the old reader cannot read (letters or a NUL inside it) is named
// with its line and left unset, never read as another number, and a count
// that is no number leaves its channel out; a line that ends before the
// numbers of its record do (a number broken over two lines) is refused
// naming the line, never read on from the next one.
TEST_F(SimioTest, DamagedNumbersAreNamedAndNeverReadAsOthers)
{
    // Only the first occurrence is replaced. Each text searched for occurs once in Version1.
    auto damaged = [](const std::string& what, const std::string& with) {
        std::string text = Version1;
        return text.replace(text.find(what), what.size(), with);
    };
    // A text with a NUL is built with an explicit length, because the char pointer constructor
    // stops at the first NUL. A literal like "\0" "0" is split so the escape is not read as "\00".
    const struct {
        const char* name;
        std::string text;
        std::string said; // empty: no remark
        std::function<void(const Doc&)> check;
    } opened[] = {
        {"as written", Version1, "",
         [](const Doc& d) {
             EXPECT_DOUBLE_EQ(d.setup.E0, 2000);
             EXPECT_DOUBLE_EQ(d.setup.Calibration.b(), 100);
         }},
        {"a NUL inside a number",
         damaged("2 100\n", std::string("2 10\0"
                                        "0\n",
                                        7)),
         "Line 4: \"10\\x000\" is no number the program can read; the value was left unset",
         [](const Doc& d) {
             EXPECT_TRUE(Modelcheck::IsUnset(d.setup.Calibration.b()));
             EXPECT_DOUBLE_EQ(d.setup.Calibration.a(), 2);
             EXPECT_DOUBLE_EQ(d.setup.SSDEnergyResolution.FWHM(), 15); // the next line as written
         }},
        // A NUL anywhere in a line is named with the line; the line reads as before.
        {"NULs before a number",
         damaged("0.1 0.2", std::string("\0\0"
                                        "1 0.2",
                                        7)),
         "Line 2 holds a NUL byte: the file is damaged there",
         [](const Doc& d) {
             // The two NULs are passed over and the line reads "1 0.2 2.8", so alpha is 1.
             EXPECT_DOUBLE_EQ(d.setup.Alpha(), 1);
             EXPECT_DOUBLE_EQ(d.setup.Beta(), 0.2);
         }},
        {"a NUL after the numbers of a record", damaged("15 0\n", std::string("15 0 \0\n", 7)),
         "Line 5 holds a NUL byte: the file is damaged there",
         [](const Doc& d) { EXPECT_DOUBLE_EQ(d.setup.SSDEnergyResolution.FWHM(), 15); }},
        {"NULs in a word line and before a count",
         [&] {
             std::string text = damaged("Foil\n", std::string("Fo\0il\n", 6));
             return text.replace(text.find("2 6\n"), 4,
                                 std::string("2 \0"
                                             "6\n",
                                             5));
         }(),
         "Lines 16 and 21 hold a NUL byte: the file is damaged there",
         [](const Doc& d) { EXPECT_EQ(d.spectra.ExpSpectrum->Data[2], 6); }},
        {"letters inside a number", damaged("2000 1e12", "2x00 1e12"),
         "Line 3: \"2x00\" is no number the program can read; the value was left unset",
         [](const Doc& d) {
             // Only the damaged value is unset; NdO on the same line is still read.
             EXPECT_TRUE(Modelcheck::IsUnset(d.setup.E0));
             EXPECT_DOUBLE_EQ(d.setup.NdO, 1e12);
         }},
        {"a count that is a word", damaged("2 6\n", "2 six\n"), "Line 21: \"six\" is no number",
         [](const Doc& d) {
             // The count "six" leaves channel 2 out and at 0, while channel 3 still reads 7.
             EXPECT_TRUE(d.spectra.ExpSpectrum->IsLeftOut(2));
             EXPECT_EQ(d.spectra.ExpSpectrum->Data[2], 0);
             EXPECT_EQ(d.spectra.ExpSpectrum->Data[3], 7);
         }},
    };
    for (const auto& c : opened) {
        SCOPED_TRACE(c.name);
        Doc d;
        (void)MessageDlgX->Get_LastMessage();
        // The failure output peeks at the message; Get_LastMessage below gives the text the
        // expectations check.
        ASSERT_TRUE(Read(c.text, d)) << MessageDlgX->PeekLastMessage();
        const std::string said = MessageDlgX->Get_LastMessage();
        // An empty expectation requires that the read leaves no message at all.
        if (c.said.empty())
            EXPECT_EQ(said, "");
        else
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
        c.check(d);
    }
    // A value left unset is saved as such and reopens unset, with its remark.
    {
        Doc d;
        ASSERT_TRUE(Read(damaged("2000 1e12", "2x00 1e12"), d));
        (void)MessageDlgX->Get_LastMessage();
        const std::string again = path("again.tvd");
        // An unset E0 is written as "unset" and reopens unset, with its own remark.
        ASSERT_TRUE(Simio::WriteTVDFile(again, d.setup, d.calc, d.projectile, d.target, d.foil, d.crsecs, d.chart,
                                        {d.spectra.ExpSpectrum.get(), d.spectra.SimSpectrum.get()}, false));
        const std::string written = testsupport::readFile(again);
        EXPECT_NE(written.find("unset"), std::string::npos);
        Doc back;
        ASSERT_TRUE(Read(written, back)) << MessageDlgX->PeekLastMessage();
        EXPECT_TRUE(Modelcheck::IsUnset(back.setup.E0));
        EXPECT_NE(MessageDlgX->Get_LastMessage().find(": the value was saved unset; it stays unset"),
                  std::string::npos);
    }
    const struct {
        const char* name;
        std::string text;
        std::string said;
    } refused[] = {
        {"a number broken over two lines", damaged("2000 1e12", "2\n000 1e12"),
         "or the file is corrupt.\r\nLine 3 ends before the numbers of its record do."},
        {"a short line", damaged("0.1 0.2 2.8", "0.1 0.2"),
         "or the file is corrupt.\r\nLine 2 ends before the numbers of its record do."},
    };
    // Both cases refuse the whole file and name the line instead of reading on.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        Doc d;
        EXPECT_FALSE(Read(c.text, d));
        const std::string said = MessageDlgX->Get_LastMessage();
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
}

// SiO2 with oxygen set to 18O alone and a stop factor of 1.05 on element 2. The concentration 1/3
// lets the layer tests check the digits written.
void MakeLayer(TLayer& layer, double D)
{
    TElement si, o;
    si.GetAtomData("Si", true);
    si.c = 1.0 / 3.0;
    o.GetAtomData("O", true);
    o.SetToIsotope(18);
    o.c = 2.0 / 3.0;
    layer.AddElement(&si);
    layer.AddElement(&o);
    layer.D = D;
    layer.StopFactor.SetFactor(2, 1.05);
}

TEST_F(SimioTest, DocumentRoundTrip)
{
    Doc w;
    w.setup.SetAlpha(0.2);
    w.setup.SetBeta(0.3);
    w.setup.SetTheta(2.7);
    w.setup.E0 = 2345.5;
    w.setup.NdO = 3.25e11;
    w.setup.Calibration.Set_a(1.9);
    w.setup.Calibration.Set_b(-12);
    w.setup.Calibration.UseElementCalibration[1] = true;
    w.setup.Calibration.ElementCalibration[1].Set_a(2.1);
    w.setup.SSDEnergyResolution.SetFWHM(17);
    w.setup.BeamSpread.slow = 1.5;
    w.setup.BeamSpread.sup = 2.5;
    w.setup.CalculatePileup = true;
    w.setup.TReal = 100;
    w.setup.DetectorLayer.D = 1e30; // infinitely thick: written as 1E20
    w.calc.Reset();
    w.calc.NuclearStoppingModel = 0;
    w.calc.ElectronicStoppingModel = 3;
    w.calc.MultipleScattering = true;
    w.projectile.GetAtomData("He", false);
    w.projectile.Z = 2;
    w.projectile.M = 4.002603;
    TLayer layer;
    MakeLayer(layer, 750);
    layer.LayerRoughness.RoughnessType = 4; // a distribution from a file comes back as Gamma
    w.target.AddLayer(&layer);
    w.target.RoughnessFWHM = 0.5; // radians
    w.target.SubstrateRoughness = 2;
    TSpectrum exp, sim, extra;
    exp.FileName = "measured.dat";
    exp.HighChannel = 3;
    exp.Data[0] = 99; // channel 0 is never stored
    exp.Data[3] = 12.5;
    // A third spectrum beyond experiment and simulation comes back in spectra.Spectrum, so
    // NumberOfSpectra is 1.
    extra.FileName = "Si";
    extra.HighChannel = 1;
    extra.Data[1] = 4;
    w.chart.XMin = 10;
    w.chart.XMax = 900;
    w.chart.Autoscale = false;

    const std::string file = path("round.tvd");
    // The last argument false makes no backup; the backup test passes true.
    ASSERT_TRUE(Simio::WriteTVDFile(file, w.setup, w.calc, w.projectile, w.target, w.foil, w.crsecs, w.chart,
                                    {&exp, &sim, &extra}, false));
    Doc r;
    // Reset first, so fields the file does not hold have known values.
    r.calc.Reset();
    ASSERT_TRUE(Simio::ReadTVDFile(file, r.setup, r.calc, r.projectile, r.target, r.foil, r.crsecs, r.chart, r.spectra,
                                   r.crsecsRead))
        << MessageDlgX->Get_LastMessage();
    EXPECT_DOUBLE_EQ(r.setup.Beta(), 0.3);
    EXPECT_EQ(r.setup.E0, 2345.5);
    EXPECT_EQ(r.setup.NdO, 3.25e11);
    EXPECT_EQ(r.setup.Calibration.b(), -12);
    EXPECT_TRUE(r.setup.Calibration.UseElementCalibration[1]);
    EXPECT_EQ(r.setup.Calibration.ElementCalibration[1].a(), 2.1);
    EXPECT_EQ(r.setup.BeamSpread.sup, 2.5);
    EXPECT_TRUE(r.setup.CalculatePileup);
    EXPECT_EQ(r.setup.TReal, 100);
    // The 1e30 of an infinite detector layer reads back as 1E20.
    EXPECT_EQ(r.setup.DetectorLayer.D, 1e20);
    EXPECT_EQ(r.calc.NuclearStoppingModel, 0); // kept from 6.41 files on
    EXPECT_EQ(r.calc.ElectronicStoppingModel, 3);
    EXPECT_TRUE(r.calc.MultipleScattering);
    EXPECT_EQ(r.calc.AccuracyCrSecStragg, 1);
    EXPECT_EQ(r.projectile.Z, 2);
    ASSERT_EQ(r.target.NumLayers(), 1);
    const TLayer& l = r.target.Layer(1);
    EXPECT_EQ(l.D, 750);
    EXPECT_EQ(l.LayerRoughness.RoughnessType, 3);
    EXPECT_EQ(l.StopFactor.GetFactor(2), 1.05);
    ASSERT_EQ(l.NumElements(), 2);
    // The element is refreshed from the atom data: its isotopes are the
    // natural ones, with the abundances the file gave (all on oxygen-18).
    const TElement& oxygen = l.Element(2);
    // Sums the abundances over all isotopes and finds 18O by its rounded mass.
    double c18 = 0, total = 0;
    for (int i = 1; i <= oxygen.NumIsotopes; ++i) {
        total += oxygen.Isotope[static_cast<size_t>(i)]->c;
        if (std::lround(oxygen.Isotope[static_cast<size_t>(i)]->M()) == 18)
            c18 += oxygen.Isotope[static_cast<size_t>(i)]->c;
    }
    EXPECT_NEAR(c18, 1, 1e-12);
    EXPECT_NEAR(total, 1, 1e-12);
    EXPECT_EQ(r.target.SubstrateRoughness, 2);
    EXPECT_EQ(r.chart.XMax, 900);
    EXPECT_FALSE(r.chart.Autoscale);
    EXPECT_EQ(r.spectra.ExpSpectrum->FileName, "measured.dat");
    EXPECT_EQ(r.spectra.ExpSpectrum->Data[0], 0);
    EXPECT_EQ(r.spectra.ExpSpectrum->Data[3], 12.5);
    ASSERT_EQ(r.spectra.NumberOfSpectra(), 1);
    EXPECT_EQ(r.spectra.Spectrum[0]->Data[1], 4);

    // The same file claimed as version 6.40 gives the universal nuclear stopping.
    std::string text = testsupport::readFile(file);
    // The written file begins with the 12-character "Version 6.41" line.
    text.replace(0, 12, "Version 6.40");
    // 6.40 has no nuclear code on the flag line: drop it.
    const size_t flags = text.find("1 1 1 0 0 3 0 1");
    ASSERT_NE(flags, std::string::npos);
    text.replace(flags, 15, "1 1 1 0 0 3 1");
    Doc old;
    ASSERT_TRUE(Read(text, old)) << MessageDlgX->Get_LastMessage();
    EXPECT_EQ(old.calc.NuclearStoppingModel, 1);
    EXPECT_TRUE(old.calc.MultipleScattering);
}

// The detector resolution is written as width and variance. A width with more
// digits than the file holds: the variance written is that of the width as
// written, so the two numbers agree and a file read and written again is the
// same file (the variance used to come from the unrounded width and changed
// in its last digit on the second save).
TEST_F(SimioTest, ResolutionWidthAndVarianceAgreeInTheFile)
{
    Doc w;
    w.calc.Reset();
    // (within the limit of a resolution, 1000000 keV)
    w.setup.SSDEnergyResolution.SetFWHM(1.11111111111111111115e5);
    TSpectrum exp, sim;
    const std::string first = path("first.tvd"), second = path("second.tvd");
    ASSERT_TRUE(Simio::WriteTVDFile(first, w.setup, w.calc, w.projectile, w.target, w.foil, w.crsecs, w.chart,
                                    {&exp, &sim}, false));
    const std::string text = testsupport::readFile(first);
    // Line 6: width, variance, beam spread low and high.
    size_t at = 0;
    for (int line = 0; line < 5; ++line)
        at = text.find('\n', at) + 1;
    std::istringstream numbers(text.substr(at, text.find('\n', at) - at));
    double fwhm = 0, variance = 0;
    numbers >> fwhm >> variance;
    EXPECT_EQ(fwhm, 1.11111111111111e5);
    // FWHM squared over 8 ln 2 is the variance of a Gaussian of that width, compared to a relative
    // 1e-12.
    EXPECT_NEAR(variance, fwhm * fwhm / (8 * std::log(2.0)), variance * 1e-12); // the factor has 13 digits

    Doc r;
    r.calc.Reset();
    ASSERT_TRUE(Simio::ReadTVDFile(first, r.setup, r.calc, r.projectile, r.target, r.foil, r.crsecs, r.chart, r.spectra,
                                   r.crsecsRead));
    ASSERT_TRUE(Simio::WriteTVDFile(second, r.setup, r.calc, r.projectile, r.target, r.foil, r.crsecs, r.chart,
                                    {r.spectra.ExpSpectrum.get(), r.spectra.SimSpectrum.get()}, false));
    // The second save must equal the first save byte for byte.
    EXPECT_EQ(testsupport::readFile(second), text);
}

TEST_F(SimioTest, LayerFilesBothForms)
{
    TLayer layer;
    MakeLayer(layer, 321);
    const std::string file = path("a.lay");
    // This form begins with a "Version 6.41" line, which the old form below lacks.
    ASSERT_TRUE(Simio::WriteLayerFile(file, layer, true));
    EXPECT_EQ(testsupport::readFile(file).rfind("Version 6.41", 0), 0u);
    TLayer back;
    ASSERT_TRUE(Simio::ReadLayerFile(file, back, true)) << MessageDlgX->Get_LastMessage();
    EXPECT_EQ(back.D, 321);
    ASSERT_EQ(back.NumElements(), 2);
    EXPECT_NEAR(back.Element(1).c, 1.0 / 3.0, 1e-14);
    EXPECT_EQ(back.StopFactor.GetFactor(2), 1.05);

    const std::string old = path("old.lay");
    // The old form reads: "Layer", thickness 200, one element "Au " with concentration 1, one
    // isotope with mass 196.9666 and abundance 1.
    testsupport::writeFile(old, "Layer\n200\n1\nAu \n1\n1\n196.9666 1\n");
    TLayer o;
    ASSERT_TRUE(Simio::ReadLayerFile(old, o, true)) << MessageDlgX->Get_LastMessage();
    EXPECT_EQ(o.D, 200);
    ASSERT_EQ(o.NumElements(), 1);
    EXPECT_EQ(o.Element(1).Z, 79);
    ASSERT_EQ(o.Element(1).NumIsotopes, 1);
    // The isotope as the atom data know it (the file's 196.9666 u is rounded),
    // as in the document form.
    EXPECT_NEAR(o.Element(1).Isotope[1]->M(), 196.966552, 1e-9);
    EXPECT_EQ(o.Element(1).Isotope[1]->c, 1);

    testsupport::writeFile(old, "Layer\nnot a number\n");
    // A thickness that is no number refuses the file with a message.
    EXPECT_FALSE(Simio::ReadLayerFile(old, o, true));
    EXPECT_NE(MessageDlgX->Get_LastMessage().find("does not contain a valid layer description"), std::string::npos);
    // A missing layer file gives false, not an escaping error.
    EXPECT_FALSE(Simio::ReadLayerFile(path("missing.lay"), o, true));
}

// An old-form layer read, saved as a layer file and read again is the same
// layer. An element the atom data do not know is left out with a warning (it
// used to stay as "XX", Z -1, with its isotopes, which the saved file lost);
// isotopes are the atom data's with the file's abundances, as in the document
// form (file masses, an element without isotopes and an isotope the element
// does not have used to change on the second read).
TEST_F(SimioTest, OldLayerFileReadsBackTheSameAfterSaving)
{
    const std::string old = path("old.lay");
    // Four elements of 0.25 each. Qq is dropped, leaving three elements. Selenium's mass 2 isotope
    // is dropped, so 78Se holds 0.5 and the total stays 0.5 without being scaled up.
    testsupport::writeFile(old, "Layer\n200\n4\n"
                                "Qq \n0.25\n1\n28 1\n"                 // no such element
                                "Au \n0.25\n1\n196.9666 1\n"           // a rounded mass
                                "Si \n0.25\n0\n"                        // no isotopes given
                                "Se \n0.25\n2\n2 0.5\n77.9173 0.5\n"); // mass 2 is no selenium
    TLayer layer;
    ASSERT_TRUE(Simio::ReadLayerFile(old, layer, true)) << MessageDlgX->Get_LastMessage();
    EXPECT_NE(MessageDlgX->Get_LastMessage().find("Could not identify element Qq"), std::string::npos);
    ASSERT_EQ(layer.NumElements(), 3);
    EXPECT_EQ(layer.Element(1).Z, 79);
    EXPECT_EQ(layer.Element(2).Z, 14);
    const TElement& se = layer.Element(3);
    EXPECT_EQ(se.Z, 34);
    double c78 = 0, total = 0;
    for (int i = 1; i <= se.NumIsotopes; ++i) {
        total += se.Isotope[static_cast<size_t>(i)]->c;
        if (std::lround(se.Isotope[static_cast<size_t>(i)]->M()) == 78)
            c78 += se.Isotope[static_cast<size_t>(i)]->c;
    }
    EXPECT_EQ(c78, 0.5);
    EXPECT_EQ(total, 0.5);

    const std::string first = path("first.lay"), second = path("second.lay");
    ASSERT_TRUE(Simio::WriteLayerFile(first, layer, true));
    TLayer back;
    ASSERT_TRUE(Simio::ReadLayerFile(first, back, true)) << MessageDlgX->Get_LastMessage();
    ASSERT_TRUE(Simio::WriteLayerFile(second, back, true));
    // The second save must equal the first, which shows the read brought back the same layer.
    EXPECT_EQ(testsupport::readFile(second), testsupport::readFile(first));
}
TEST_F(SimioTest, TargetFileReadWithTheOtherIsotopesOption)
{
    // The file stores isotopes off; reading it for isotopes on refetches the
    // atom data of every element from its symbol.
    Doc w;
    w.calc.Reset();
    w.calc.Isotopes = false;
    TLayer layer;
    MakeLayer(layer, 100);
    w.target.AddLayer(&layer);
    TSpectrum exp, sim;
    const std::string file = path("t.tar");
    // The target part of a whole document file is read here. With true, silicon gets its three
    // natural isotopes from its symbol.
    ASSERT_TRUE(Simio::WriteTVDFile(file, w.setup, w.calc, w.projectile, w.target, w.foil, w.crsecs, w.chart,
                                    {&exp, &sim}, false));
    TTarget t;
    ASSERT_TRUE(Simio::ReadTargetFile(file, t, true)) << MessageDlgX->Get_LastMessage();
    ASSERT_EQ(t.NumLayers(), 1);
    EXPECT_EQ(t.Layer(1).Element(1).Z, 14);
    EXPECT_EQ(t.Layer(1).Element(1).NumIsotopes, 3); // natural silicon
    EXPECT_EQ(t.Layer(1).Element(2).Z, 8);
}

TEST_F(SimioTest, WritingKeepsTheOldFileAndMakesABackupBesideIt)
{
    Doc w;
    w.calc.Reset();
    const std::string file = path("doc.tvd");
    // The old file ends in a bare newline.
    testsupport::writeFile(file, "old content\n");
    TSpectrum exp, sim;
    ASSERT_TRUE(Simio::WriteTVDFile(file, w.setup, w.calc, w.projectile, w.target, w.foil, w.crsecs, w.chart,
                                    {&exp, &sim}, true));
    // The backup lies beside the file as doc.bak.tvd, with the old text now ending in CR LF.
    EXPECT_EQ(testsupport::readFile(path("doc.bak.tvd")), "old content\r\n");
    // A folder that does not exist makes the write return false.
    EXPECT_FALSE(Simio::WriteTVDFile(path("no/such/dir/x.tvd"), w.setup, w.calc, w.projectile, w.target, w.foil,
                                     w.crsecs, w.chart, {&exp, &sim}, false));
}

} // namespace
