// The simulation driver: defaults at start, spectra creation, the log file,
// abort, the busy guard and the numeric guards of a pass.

#include "enginefixture.h"

#include "engine/defaultfiles.h"
#include "engine/modelobjects.h"
#include "engine/simulate.h"
#include "engine/status.h"
#include "foundation/globals.h"
#include "foundation/textio.h"
#include "foundation/tpath.h"
#include "foundation/units.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/element.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <sstream>

namespace {

// A stand-in for the data-file library: records the calls, reads succeed
// only for names listed as present, writes create an empty file.
class FakeDefaultFiles : public IDefaultFiles {
public:
    // Both flags start false, so by default every read fails and Preset takes its write path for
    // both files. Setting them true makes both reads succeed.
    bool setupPresent = false, calcPresent = false;
    // Every read and write is appended here in call order, as "read <name>" or "write <name>". The
    // tests compare exact entries and counts, so an extra or reordered call fails them.
    std::vector<std::string> calls;
    bool ReadIDFSetupFile(const std::string& FileName, TSetup*& S, TElement*& P) override
    {
        calls.push_back("read " + FileName);
        if (!setupPresent)
            return false;
        // A successful read leaves values that differ from the built-in setup (E0 3000 instead of
        // 2000). This lets a test tell a read file from the defaults.
        S->E0 = 3000;
        P->Z = 1;
        return true;
    }
    bool ReadIDFCalcFile(const std::string& FileName, TCalc*& C) override
    {
        calls.push_back("read " + FileName);
        if (!calcPresent)
            return false;
        C->dEin = 7;
        return true;
    }
    bool WriteIDFSetupFile(const std::string&, const std::string& FileName, TSetup*, TElement*) override
    {
        calls.push_back("write " + FileName);
        // Leaves an empty file at the requested path, so the write has a visible effect on disk
        // besides the recorded call.
        testsupport::writeFile(FileName, "");
        return true;
    }
    bool WriteIDFCalcFile(const std::string&, const std::string& FileName, TCalc*) override
    {
        calls.push_back("write " + FileName);
        testsupport::writeFile(FileName, "");
        return true;
    }
};

// The fixture adds small target builders to EngineTest and undoes any installed default-file
// library after each test.
class Driver : public EngineTest {
protected:
    void TearDown() override
    {
        // Tests install a FakeDefaultFiles that lives on their own stack. Removing it before the
        // base teardown keeps a pointer to a destroyed object from staying installed.
        InstallDefaultFiles(nullptr);
        EngineTest::TearDown();
    }
    // 2 MeV He on 200e15 Au with exact-number options.
    void SmallCase()
    {
        // Au is the only target element, yet constant stopping is also written for Z=14. Both
        // tables use 0.1 per 1e15 atoms/cm^2, so energies in these cases follow closed formulas.
        AddLayer(*Target, {{79, 1.0}}, 200);
        UseAnalyticModel();
        WriteConstantStopping(2, 4, 79, 0.1);
        WriteConstantStopping(2, 4, 14, 0.1);
        AddRutherford();
    }
};

TEST_F(Driver, PresetWritesMissingDefaultFilesAndWarnsTwice)
{
    FakeDefaultFiles files;
    InstallDefaultFiles(&files);
    Target->Reset();
    // Clearing the last message first means the later check can only match a message shown by this
    // Preset call.
    MessageDlgX->Set_LastMessage("");
    Simulate->Preset();
    // The expected write paths are built from DefaultPath, which Preset must have created as a
    // directory.
    const std::string dir = Path->DefaultPath;
    EXPECT_TRUE(QFileInfo(QString::fromStdString(dir)).isDir());
    // Files not there yet are not read (no read error before the note), only written.
    ASSERT_EQ(files.calls.size(), 2u);
    EXPECT_EQ(files.calls[0], "write " + dir + "setup.xsetup");
    EXPECT_EQ(files.calls[1], "write " + dir + "calc.xcalc");
    // Only the most recent message is kept, so the calculations note is what remains after both
    // files were written.
    EXPECT_EQ(MessageDlgX->Get_LastMessage(),
              "Default file for calculations could not be found The default file for calculations could not be found.\n"
              "A new default for calculations was created.");
    // The built-in setup.
    EXPECT_EQ(Projectile->Z, 2);
    EXPECT_DOUBLE_EQ(Projectile->M, 4.002603);
    EXPECT_EQ(::Setup->E0, 2000);
    // Angles are stored in radians. The degree conversion is not exact, so a 1e-15 tolerance is
    // used instead of equality.
    EXPECT_NEAR(::Setup->Beta(), 15 * Units::DegToRad, 1e-15);
    EXPECT_NEAR(::Setup->Theta(), 165 * Units::DegToRad, 1e-15);
    EXPECT_EQ(::Setup->NdO, 1e12);
    EXPECT_EQ(::Setup->SSDEnergyResolution.FWHM(), 15);
    EXPECT_EQ(Calc->dEin, 10); // reset defaults
    EXPECT_EQ(Target->NumLayers(), 1);

    // Present files are read and nothing is written.
    files.calls.clear();
    // Second round: both reads now succeed. Two recorded calls mean two reads with no write after
    // them, and E0 3000 and dEin 7 come from the fake.
    files.setupPresent = files.calcPresent = true;
    Target->Reset();
    Simulate->Preset();
    EXPECT_EQ(files.calls.size(), 2u);
    EXPECT_EQ(::Setup->E0, 3000);
    EXPECT_EQ(Calc->dEin, 7);
}

// SpectrumElements is indexed [Z][slot]: slot 0 holds the whole element and higher slots hold
// single isotopes.
TEST_F(Driver, CreateSpectrumMakesElementAndIsotopeSpectra)
{
    AddLayer(*Target, {{14, 0.5}, {8, 0.5}}, 100);
    TLayer deuterated;
    TElement d;
    d.GetAtomData(1, true);
    d.SetToIsotope(2);
    d.c = 1;
    deuterated.AddElement(&d);
    deuterated.D = 10;
    Target->AddLayer(&deuterated);
    Calc->IsotopeSpectrum = true;
    // The list {79} makes gold get a spectrum although no layer contains it. That spectrum stays
    // empty, with sum 0.
    Simulate->CreateSpectrum(1, {79});
    ASSERT_TRUE(Spectrum);
    EXPECT_EQ(Spectrum->FileName, "Simulated");
    ASSERT_TRUE(SpectrumElements[14][0]);
    EXPECT_EQ(SpectrumElements[14][0]->FileName, "Si");
    ASSERT_TRUE(SpectrumElements[14][1]);
    // 28Si sits in slot 1 and 30Si in slot 3, while slot 4 stays null, so silicon's isotope slots
    // end at 3.
    EXPECT_EQ(SpectrumElements[14][1]->FileName, "28Si");
    ASSERT_TRUE(SpectrumElements[14][3]);
    EXPECT_EQ(SpectrumElements[14][3]->FileName, "30Si");
    EXPECT_FALSE(SpectrumElements[14][4]);
    EXPECT_TRUE(SpectrumElements[8][0]);
    EXPECT_TRUE(SpectrumElements[79][0]); // asked for by the chart although absent
    EXPECT_EQ(SpectrumElements[79][0]->Sum(), 0.0);
    ASSERT_TRUE(SpectrumElements[1][2]); // deuterium counts into hydrogen slot 2
    EXPECT_FALSE(PileupSpectrum);
    // DoneSpectrum releases the total and the element spectra, so the pointers test false
    // afterwards.
    Simulate->DoneSpectrum();
    EXPECT_FALSE(Spectrum);
    EXPECT_FALSE(SpectrumElements[14][0]);
}

TEST_F(Driver, DeuteriumCountsIntoHydrogenSlotTwo)
{
    TLayer layer;
    TElement d;
    d.GetAtomData(1, true);
    d.SetToIsotope(2);
    d.c = 0.5;
    layer.AddElement(&d);
    TElement si;
    si.GetAtomData(14, true);
    si.c = 0.5;
    layer.AddElement(&si);
    layer.D = 500;
    Target->AddLayer(&layer);
    // Both flags are needed so that the element slot [1][0] and the isotope slot [1][2] are both
    // filled.
    Calc->ElementSpectrum = Calc->IsotopeSpectrum = true;
    // Recoils of deuterium at 30 degrees in the forward direction.
    ::Setup->SetAlpha(75 * Units::DegToRad);
    ::Setup->SetBeta(75 * Units::DegToRad);
    ::Setup->SetTheta(30 * Units::DegToRad);
    // Recoil cross sections for the current projectile are added here; this case uses no
    // backscattering sets.
    Target->AddERDRutherford(Projectile->Z, Projectile->M, *ListOfCrSecs);
    Simulate->CreateSpectrum(0, {});
    Simulate->StartCalculateSpectrum();
    ASSERT_TRUE(SpectrumElements[1][2]);
    EXPECT_GT(SpectrumElements[1][2]->Sum(), 0.0);
    // Deuterium is the only hydrogen in the target, so the element and slot-2 sums must agree. The
    // tolerance scales with the total spectrum.
    EXPECT_NEAR(SpectrumElements[1][2]->Sum(), SpectrumElements[1][0]->Sum(), 1e-9 * Spectrum->Sum());
    Simulate->DoneSpectrum();
}

TEST_F(Driver, WithoutParticlesNothingIsCalculated)
{
    SmallCase();
    Calc->LogFile = true;
    ::Setup->NdO = 0;
    Simulate->CreateSpectrum(0, {});
    Simulate->OpenLogFile();
    std::string finding;
    try {
        Simulate->StartCalculateSpectrum();
    } catch (const EInvalidValue& e) {
        finding = e.Finding;
        // The log is closed inside the handler so its content can be read afterwards. Only the
        // version text, written when it was opened, is in it.
        Simulate->CloseLogFile();
    }
    EXPECT_EQ(finding, "Setup particles * solid angle = 0 (above 0, at most 1e+300)");
    EXPECT_EQ(Spectrum->Sum(), 0.0);
    Simulate->DoneSpectrum();
    // Only the version line, without a line break.
    EXPECT_EQ(testsupport::readFile(Path->LogFilePath + "TARVEX.LOG"), TSimulate::LogVersionText());
}

TEST_F(Driver, AbortStopsThePassAndLeavesTheModelAlone)
{
    SmallCase();
    Calc->AutoStepWidthIn = false;
    Calc->dEin = 0.5; // many steps
    // This first run settles AccuracyRK, so the snapshots below and the reference spectrum come
    // from the same settled state.
    Calculate();      // settles AccuracyRK

    // Setup, target, window and calc are serialized to text. Any change made by an aborted pass
    // would then show as a text difference.
    TTextWriter setupBefore, targetBefore, windowBefore;
    ::Setup->WriteFile(setupBefore, true);
    Target->WriteFile(targetBefore);
    Window->WriteFile(windowBefore);
    TCalc calcBefore;
    calcBefore.SetEqual(*Calc);
    const double ndo = ::Setup->NdO;

    const TSpectrum full = Calculate();
    int pumps = 0;
    // The pump runs at each progress report. The abort flag is raised on the second call, the
    // report at the first step, and the pass stops there.
    Status->EventPump = [&] {
        if (++pumps == 2) // the report at the first step
            Status->AbortCalculation = true;
    };
    const TSpectrum part = Calculate();
    Status->EventPump = nullptr;
    EXPECT_TRUE(Simulate->SimulationAborted);
    EXPECT_GT(part.Sum(), 0.0);
    // With steps of 0.5 keV through 200e15 atoms/cm^2, stopping after the first step leaves far
    // less than a tenth of the full yield.
    EXPECT_LT(part.Sum(), 0.1 * full.Sum());

    TTextWriter setupAfter, targetAfter, windowAfter;
    ::Setup->WriteFile(setupAfter, true);
    Target->WriteFile(targetAfter);
    Window->WriteFile(windowAfter);
    EXPECT_EQ(setupAfter.Text(), setupBefore.Text());
    EXPECT_EQ(targetAfter.Text(), targetBefore.Text());
    EXPECT_EQ(windowAfter.Text(), windowBefore.Text());
    EXPECT_EQ(::Setup->NdO, ndo);
    TTextWriter a, b;
    Calc->WriteFile(a);
    calcBefore.WriteFile(b);
    EXPECT_EQ(a.Text(), b.Text());
    EXPECT_EQ(Calc->dEin, calcBefore.dEin);
    EXPECT_EQ(Calc->Accuracy, calcBefore.Accuracy);

    // The next calculation starts afresh.
    const TSpectrum again = Calculate();
    EXPECT_FALSE(Simulate->SimulationAborted);
    EXPECT_NEAR(again.Sum(), full.Sum(), 1e-9 * full.Sum());
}

TEST_F(Driver, ASecondGenerationPassInsideAPassKeepsBothIntact)
{
    SmallCase();
    Calc->AutoStepWidthIn = false;
    Calc->dEin = 0.5;
    const TSpectrum single = Calculate();
    // The way dual scattering nests its passes: a generation-2 pass run from
    // inside a primary pass (here from the first progress report).
    bool nested = false;
    Status->EventPump = [&] {
        if (nested)
            return;
        nested = true;
        // NumberOfScatters goes back to 1 so the outer primary pass continues as generation 1.
        Simulate->NumberOfScatters = 2;
        Simulate->CalculateSpectrumSingle();
        Simulate->NumberOfScatters = 1;
    };
    const TSpectrum both = Calculate();
    Status->EventPump = nullptr;
    ASSERT_TRUE(nested);
    // The test expects the inner pass to add the same counts into the shared spectrum, so the
    // total and every channel double.
    EXPECT_NEAR(both.Sum(), 2 * single.Sum(), 1e-9 * single.Sum());
    for (int i = 0; i <= MaxSpectrumChannel; ++i)
        ASSERT_NEAR(both.Data[size_t(i)], 2 * single.Data[size_t(i)], 1e-9 * single.Sum()) << i;
}

TEST_F(Driver, ACalculationRefusesReentry)
{
    SmallCase();
    Simulate->CreateSpectrum(0, {});
    bool refusedStart = false, refusedDone = false, refusedCreate = false, busySeen = false;
    Status->EventPump = [&] {
        // Records that, while a pass is running, both the status and the driver report being busy.
        busySeen = Status->Busy() && Simulate->CalculatingSpectrum();
        try {
            Simulate->StartCalculateSpectrum();
        } catch (const EEngineBusy&) {
            refusedStart = true;
        }
        try {
            Simulate->DoneSpectrum();
        } catch (const EEngineBusy&) {
            refusedDone = true;
        }
        try {
            Simulate->CreateSpectrum(0, {});
        } catch (const EEngineBusy&) {
            refusedCreate = true;
        }
    };
    // After the outer pass returns, both busy flags are clear, and the spectrum holds counts
    // despite the refused calls made inside it.
    Simulate->StartCalculateSpectrum();
    Status->EventPump = nullptr;
    EXPECT_TRUE(busySeen);
    EXPECT_TRUE(refusedStart);
    EXPECT_TRUE(refusedDone);
    EXPECT_TRUE(refusedCreate);
    EXPECT_FALSE(Status->Busy());
    EXPECT_FALSE(Simulate->CalculatingSpectrum());
    EXPECT_GT(Spectrum->Sum(), 0.0);
    Simulate->DoneSpectrum();
}

TEST_F(Driver, NonFiniteYieldRaisesTheEngineError)
{
    SmallCase();
    // Each value usable alone, their counts beyond the range of numbers.
    ::Setup->NdO = 1e300;
    Target->Layer(1).Element(1).c = 1e300;
    Simulate->CreateSpectrum(0, {});
    try {
        Simulate->StartCalculateSpectrum();
        FAIL() << "no error";
    } catch (const EEngineError& e) {
        // the cause is named: the counts of an element beyond the range of numbers
        EXPECT_EQ(std::string(e.what()), "Problem calculating spectrum: the counts of element 79 in layer 1 are nan, "
                                         "not a number (particles * solid angle = 1e+300).");
    }
    // After the error, NdO holds its given value again, and no channel holds a non-finite number.
    EXPECT_EQ(::Setup->NdO, 1e300); // given back
    for (int i = 0; i <= MaxSpectrumChannel; ++i)
        ASSERT_TRUE(std::isfinite(Spectrum->Data[size_t(i)]));
    Simulate->DoneSpectrum();
}

TEST_F(Driver, InitialisationFailureRaises)
{
    AddLayer(*Target, {{79, 1.0}}, 200);
    // Model 3 makes initialisation read STOP_2_4_79.DAT under StopDataPath, which this test never
    // writes, so StartCalculateSpectrum fails.
    Calc->ElectronicStoppingModel = 3; // no user table written
    AddRutherford();
    Simulate->CreateSpectrum(0, {});
    try {
        Simulate->StartCalculateSpectrum();
        FAIL() << "no error";
    } catch (const EEngineError& e) {
        // the set that cannot be read is named
        const std::string file = Path->StopDataPath + "STOP_2_4_79.DAT";
        EXPECT_EQ(std::string(e.what()), "Problem initialising target, foil or window: Unable to read file " + file +
                                             ". File " + file + " could not be found.");
    }
    // The busy state is cleared even though initialisation raised.
    EXPECT_FALSE(Status->Busy());
    Simulate->DoneSpectrum();
}

TEST_F(Driver, GrazingIncidenceStaysFinite)
{
    // The angles used here are extreme: Alpha pi/2, Beta 0, Theta pi/2. The test only requires
    // every channel to stay finite.
    SmallCase();
    ::Setup->SetAlpha(M_PI / 2);
    ::Setup->SetBeta(0);
    ::Setup->SetTheta(M_PI / 2);
    const TSpectrum s = Calculate();
    for (int i = 0; i <= MaxSpectrumChannel; ++i)
        ASSERT_TRUE(std::isfinite(s.Data[size_t(i)]));
}

// Splits a text at CR LF; every line must end with CR LF.
std::vector<std::string> crlfLines(const std::string& text, bool& allCrlf)
{
    // Each "\r\n" found from p ends one line, and p then moves two characters past it. For
    // "a\r\nb\r\n" the lines are "a" and "b", and p ends at 6.
    std::vector<std::string> lines;
    size_t p = 0;
    for (size_t q; (q = text.find("\r\n", p)) != std::string::npos; p = q + 2)
        lines.push_back(text.substr(p, q - p));
    // p equals the size only when the text ends right after a CR LF. For an empty text,
    // find("\r\n") + 1 wraps npos to 0, which differs from find('\n') (npos), so the flag is
    // false.
    allCrlf = p == text.size() && text.find('\n') == text.find("\r\n") + 1;
    return lines;
}

// Splits a line at whitespace, giving the value columns of one log row.
std::vector<std::string> tokens(const std::string& line)
{
    std::vector<std::string> t;
    std::istringstream in(line);
    for (std::string w; in >> w;)
        t.push_back(w);
    return t;
}

// The log of 2 MeV 4He on 10e15 Au with constant stopping 0.1 keV/1e15,
// cross section 1, no straggling, fixed steps of 0.5 keV: preamble, one layer
// block and three rows whose values follow from the closed formulas.
TEST_F(Driver, LogOfASmallCase)
{
    AddLayer(*Target, {{79, 1.0}}, 10);
    UseAnalyticModel();
    WriteConstantStopping(2, 4, 79, 0.1);
    WriteConstantStopping(2, 4, 14, 0.1);
    AddRutherford();
    // With 0.5 keV steps and 0.1 keV per 1e15, each step advances 5e15 atoms/cm^2. A 10e15 layer
    // therefore gives rows at depths 0, 5 and 10.
    Calc->AutoStepWidthIn = false;
    Calc->dEin = 0.5;
    Calc->LogFile = true;
    Calculate();

    bool allCrlf = false;
    const std::string text = testsupport::readFile(Path->LogFilePath + "TARVEX.LOG");
    const std::vector<std::string> L = crlfLines(text, allCrlf);
    EXPECT_TRUE(allCrlf);
    const std::vector<std::string> preamble = {
        TSimulate::LogVersionText(),
        "Generation: 1",
        "Number of projectiles *solid angle [particles*sr]:  1000000000000.000",
        "Initial depth [1e15 atoms/cm^2]:      0.000",
        "Initial projectile energy, center [keV]:   2000.000",
        "Initial projectile energy, mean [keV]:   2000.000",
        "Initial straggling [keV FWHM]:      0.000",
        "Initial straggling, HWHM_low [keV HWHM]:      0.000",
        "Initial straggling, HWHM_up [keV HWHM]:      0.000",
        "Alpha, Beta, Theta, Phi, PhiAlphaBeta [deg]:      0.000     15.000    165.000     90.000     90.000",
        "IBM1 geometry detected",
        "Spread (width, height) due to geometrical straggling [deg FWHM]:      0.000      0.000",
        // One log line, split at the column limit.
        // NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
        "Derivatives dBeta/dBeta_Width, dTheta/dBeta_Width, dBeta/dBeta_Height, dTheta/dBeta_Height:  "
        "1.00000000000000E+0000 -1.00000000000000E+0000  0.00000000000000E+0000  0.00000000000000E+0000",
        "Initial stepwidth for projectile [keV]:      0.500",
        "",
        "Layer 1",
        "Projectile data",
    };
    // 125 lines follow the preamble: 35 projectile column lines, a blank and the reaction name, 79
    // reaction columns, a blank and "Begin data", the column numbers, 3 rows and 3 timing lines.
    ASSERT_GE(L.size(), preamble.size() + 35 + 2 + 79 + 2 + 1 + 3 + 3);
    for (size_t i = 0; i < preamble.size(); ++i)
        EXPECT_EQ(L[i], preamble[i]) << "line " << i + 1;
    size_t n = preamble.size();
    EXPECT_EQ(L[n], "Column 1: Depth of projectiles [1e15 atoms/cm^2]");
    EXPECT_EQ(L[n + 34], "Column 35: Number of projectiles*solid angle [particles*sr]");
    EXPECT_EQ(L[n + 35], "");
    // The reaction block header repeats the name of the first cross-section set in the list.
    EXPECT_EQ(L[n + 36], ListOfCrSecs->CrSecData[1]->Reaction);
    EXPECT_EQ(L[n + 37], "Column 36: Cross section of reaction [mb/sr]");
    EXPECT_EQ(L[n + 115], "Column 114: Energy resolution (straggling + detector) [keV FWHM]");
    EXPECT_EQ(L[n + 116], "");
    EXPECT_EQ(L[n + 117], "Begin data");
    EXPECT_EQ(L[n + 118].substr(0, 22), "     1          2     ");
    EXPECT_EQ(tokens(L[n + 118]).size(), 114u);
    n += 119;

    // For row 2, x=10 and E=1999. K*E is about 1845.473, and subtracting 0.1*10/cos15 (about
    // 1.035) gives about 1844.438 at the surface and detector.
    const double K = 0.9231982750186654; // 197Au, 4He, 165 degrees
    const double cb = std::cos(15 * Units::DegToRad);
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        const std::string& line = L[n + size_t(row)];
        // Every data row ends with a space after its last value.
        EXPECT_EQ(line.back(), ' ');
        const std::vector<std::string> t = tokens(line);
        ASSERT_EQ(t.size(), 114u);
        // Token i is column i+1: t[34] is the particle count (column 35), t[35] the cross section
        // (column 36), and t[49], t[109], t[113] are columns 50, 110, 114.
        const double x = 5.0 * row, E = 2000 - 0.1 * x;
        EXPECT_NEAR(std::stod(t[0]), x, 5e-4);
        EXPECT_NEAR(std::stod(t[1]), E, 5e-4);
        EXPECT_EQ(t[34], "1.0E+0012");
        EXPECT_EQ(t[35], "1.000");                                     // cross section
        EXPECT_NEAR(std::stod(t[36]), K * E, 5e-4);                    // after the reaction
        EXPECT_NEAR(std::stod(t[35 + 14]), K * E - 0.1 * x / cb, 5e-4); // at the surface
        EXPECT_NEAR(std::stod(t[35 + 74]), K * E - 0.1 * x / cb, 5e-4); // detected
        EXPECT_EQ(t[35 + 78], "0.000");                                // no resolution
    }
    n += 3;
    // Three timing lines follow the rows, each ending in a whole number of milliseconds.
    const char* times[] = {"Time needed for calculation (Sim): ", "Time needed for writing log file: ",
                           "Time needed for progress window: "};
    for (int i = 0; i < 3; ++i) {
        const std::string& line = L[n + size_t(i)];
        ASSERT_EQ(line.rfind(times[i], 0), 0u) << line;
        const std::string value = line.substr(std::strlen(times[i]));
        // At least four characters are required, so at least one digit must precede " ms".
        ASSERT_GE(value.size(), 4u);
        EXPECT_EQ(value.substr(value.size() - 3), " ms");
        EXPECT_TRUE(std::all_of(value.begin(), value.end() - 3, ::isdigit)) << value;
    }
    // The log ends after the timing lines.
    EXPECT_EQ(L.size(), n + 3);
}

// Rows of every layer block of a log: layer number -> number of data rows and
// tokens per row (0 when the rows differ).
std::map<int, std::pair<int, size_t>> logBlocks(const std::string& text)
{
    // Each layer number maps to its data-row count and a shared token count. Rows of 114, 114 and
    // 35 tokens give {3, 0}, while three rows of 114 give {3, 114}.
    std::map<int, std::pair<int, size_t>> blocks;
    bool dummy = false;
    const std::vector<std::string> L = crlfLines(text, dummy);
    int layer = 0;
    bool data = false;
    for (size_t i = 0; i < L.size(); ++i) {
        if (L[i].rfind("Layer ", 0) == 0) {
            layer = std::stoi(L[i].substr(6));
            data = false;
        } else if (L[i] == "Begin data") {
            data = true;
            // The line after "Begin data" holds column numbers, not data, so it is skipped.
            ++i; // column numbers
        } else if (L[i] == "End data" || L[i].rfind("Time needed", 0) == 0) {
            data = false;
        } else if (data) {
            auto& b = blocks[layer];
            const size_t n = tokens(L[i]).size();
            // The first row sets the token count. Each later row keeps it only when equal, and a
            // mismatch drops it to 0.
            b.second = (b.first == 0 || b.second == n) ? n : 0;
            ++b.first;
        }
    }
    return blocks;
}

TEST_F(Driver, ALayerWithoutReactionsEndsThePassUnlessAskedToGoOn)
{
    AddLayer(*Target, {{79, 1.0}}, 100);
    AddLayer(*Target, {{6, 1.0}}, 2000);
    UseAnalyticModel();
    WriteConstantStopping(2, 4, 79, 0.1);
    WriteConstantStopping(2, 4, 6, 0.1);
    WriteConstantStopping(2, 4, 14, 0.1);
    AddRutherford();
    // Cross-section sets are numbered from 1 through NumberOfCrSecs inclusive.
    for (int i = 1; i <= ListOfCrSecs->NumberOfCrSecs; ++i)
        if (ListOfCrSecs->CrSecData[size_t(i)]->ZAA == 6)
            ListOfCrSecs->Choose[size_t(i)] = false; // carbon has no reaction
    Calc->AutoStepWidthIn = false;
    // At 0.1 keV per 1e15, 5 keV steps cover 50e15 atoms/cm^2. The 100-thick gold layer therefore
    // gives the entry row plus two steps.
    Calc->dEin = 5; // steps of 50
    Calc->LogFile = true;

    Calculate();
    auto blocks = logBlocks(testsupport::readFile(Path->LogFilePath + "TARVEX.LOG"));
    ASSERT_EQ(blocks.size(), 2u);
    // 35 projectile columns plus 79 columns for the one chosen reaction. The carbon block has no
    // reaction, so it has only the 35.
    EXPECT_EQ(blocks[1].second, 35u + 79u);
    EXPECT_EQ(blocks[1].first, 1 + 2);
    EXPECT_EQ(blocks[2].second, 35u);
    EXPECT_EQ(blocks[2].first, 1 + 1); // entry row and the first step

    Calc->CalculateToEMin = true;
    Calculate();
    blocks = logBlocks(testsupport::readFile(Path->LogFilePath + "TARVEX.LOG"));
    // With CalculateToEMin the pass continues through the 2000-thick carbon: 2000/50 = 40 steps
    // after the entry row.
    EXPECT_EQ(blocks[2].first, 1 + 2000 / 50); // down to the back of the target
}

TEST_F(Driver, OnlyTheChosenLayerContributes)
{
    AddLayer(*Target, {{79, 1.0}}, 100);
    AddLayer(*Target, {{14, 1.0}}, 100);
    AddLayer(*Target, {{79, 1.0}}, 100);
    AddLayer(*Target, {{6, 1.0}}, 100);
    Calc->ElementSpectrum = true;
    // Only the second layer, silicon, is to contribute counts, so both gold layers give zero
    // yield.
    Calc->CreateSpectrumFromLayerNr = 2;
    Calc->LogFile = true;
    AddRutherford();
    Simulate->CreateSpectrum(0, {});
    Simulate->OpenLogFile();
    Simulate->StartCalculateSpectrum();
    EXPECT_GT(SpectrumElements[14][0]->Sum(), 0.0);
    EXPECT_EQ(SpectrumElements[79][0]->Sum(), 0.0);
    EXPECT_NEAR(Spectrum->Sum(), SpectrumElements[14][0]->Sum(), 1e-9 * Spectrum->Sum());
    Simulate->DoneSpectrum();
    const auto blocks = logBlocks(testsupport::readFile(Path->LogFilePath + "TARVEX.LOG"));
    EXPECT_EQ(blocks.count(4), 0u);
    ASSERT_EQ(blocks.count(3), 1u);
    // Logging stops after one step into layer 3, and no block for layer 4 appears at all.
    EXPECT_EQ(blocks.at(3).first, 2); // entry row and the first step beyond layer 2
}

TEST(DualScatteringState, CopyWithNaturalElementsAndRutherfordBackscattering)
{
    // Needs no program state beyond the atom data, which the fixture-free test
    // leaves out: the copy keeps its layers and the list gets one set per element.
    TTarget t;
    TLayer layer;
    TElement e;
    e.Z = 14;
    e.M = 28.0855;
    e.c = 1;
    layer.AddElement(&e);
    layer.D = 100;
    t.AddLayer(&layer);
    TElement projectile;
    projectile.Z = 2;
    projectile.M = 4.002603;
    TDualScattering ds;
    // Init builds its own copy of the target and a cross-section list whose sets are all of type
    // 0.
    ds.Init(projectile, t);
    EXPECT_EQ(ds.DSTarget->NumLayers(), 1);
    EXPECT_EQ(ds.DSTarget->D, 100);
    EXPECT_GE(ds.DSListOfCrSecs->NumberOfCrSecs, 1);
    for (int i = 1; i <= ds.DSListOfCrSecs->NumberOfCrSecs; ++i)
        EXPECT_EQ(ds.DSListOfCrSecs->CrSecData[size_t(i)]->Typ, 0);

    TTarget* a = &t;
    TTarget* b = ds.DSTarget.get();
    TListOfCrSecs other;
    TListOfCrSecs* la = &other;
    TListOfCrSecs* lb = ds.DSListOfCrSecs.get();
    // SwapTarget exchanges the two target pointers and the two list pointers. The tests check only
    // the pointer values.
    TDualScattering::SwapTarget(a, b, la, lb);
    EXPECT_EQ(a, ds.DSTarget.get());
    EXPECT_EQ(b, &t);
    EXPECT_EQ(la, ds.DSListOfCrSecs.get());
    EXPECT_EQ(lb, &other);
}

TEST_F(Driver, AppendingToAMissingLogCreatesIt)
{
    SmallCase();
    Calc->LogFile = true;
    // A pass without the calculate command's OpenLogFile (as during a fit).
    Simulate->CreateSpectrum(0, {});
    Simulate->StartCalculateSpectrum();
    Simulate->DoneSpectrum();
    const std::string text = testsupport::readFile(Path->LogFilePath + "TARVEX.LOG");
    // A prefix test: the log must start with the version text and the generation line, as when
    // opened by OpenLogFile.
    EXPECT_EQ(text.rfind(TSimulate::LogVersionText() + "\r\nGeneration: 1\r\n", 0), 0u);
}

// Depths of the data rows of the first layer block of a log.
std::vector<double> logDepths(const std::string& text)
{
    std::vector<double> depths;
    // Only the first "Begin data" is used, so only the first layer block is read.
    size_t p = text.find("Begin data\r\n");
    if (p == std::string::npos)
        return depths;
    // 12 is the length of "Begin data\r\n". The search starts after it and then skips the
    // column-number line.
    p = text.find("\r\n", p + 12) + 2; // skip the column-number line
    while (p < text.size()) {
        const size_t q = text.find("\r\n", p);
        const std::string line = text.substr(p, q - p);
        // A blank line, "End data" or a timing line ends the block.
        if (line.empty() || line.rfind("End data", 0) == 0 || line.rfind("Time", 0) == 0)
            break;
        // The depth is read from the first 10 characters of each row.
        depths.push_back(std::stod(line.substr(0, 10)));
        p = q + 2;
    }
    return depths;
}

TEST_F(Driver, FixedStepWidthReturnsAfterABreakEnergy)
{
    AddLayer(*Target, {{79, 1.0}}, 3000);
    UseAnalyticModel();
    WriteConstantStopping(2, 4, 79, 0.1);
    WriteConstantStopping(2, 4, 14, 0.1);
    AddRutherford();
    // A chosen data set of another reaction that ends at 1950 keV: near it the
    // incident steps shrink to 5 %.
    TCrSecData brk;
    brk.ZAA = 3;
    brk.MAA = 7.016;
    brk.ZA = brk.ZB = 2;
    brk.MA = brk.MB = 4.002603;
    brk.ZBB = 3;
    brk.MBB = 7.016;
    brk.Typ = 2;
    brk.EMin = 500;
    brk.EMax = 1950;
    brk.Reaction = "test";
    // The added set ends at EMax 1950 keV, just under the 2000 keV beam. Its limit near the start
    // of the path is what shrinks the incident steps.
    ListOfCrSecs->ForcedAddCrSec(brk, true, true);
    Calc->AutoStepWidthIn = false;
    // At 0.1 keV per 1e15 and normal incidence, a 10 keV step covers 100e15 atoms/cm^2.
    Calc->dEin = 10;
    Calc->LogFile = true;
    Calculate();
    const std::vector<double> d = logDepths(testsupport::readFile(Path->LogFilePath + "TARVEX.LOG"));
    ASSERT_GT(d.size(), 10u);
    // Constant stopping 0.1 keV per 1e15 at/cm^2 at normal incidence: a full step is 100.
    int shortSteps = 0;
    // Differences start at d[2]-d[1], so the step from the first row to the second is not checked.
    for (size_t i = 2; i < d.size(); ++i) {
        const double step = d[i] - d[i - 1];
        if (step < 99)
            ++shortSteps;
        // Depth 800 corresponds to 2000 - 80 = 1920 keV. The upper bound 2900 keeps out the last
        // step, which may stop at the back of the 3000-thick layer.
        if (d[i - 1] > 800 && d[i] < 2900) { // beam energy below 1920 keV: beyond 1950 keV - 2 dE
            EXPECT_NEAR(step, 100.0, 1e-6) << i;
        }
    }
    // At least one step shorter than 99 must occur; by the bounds above, it can only lie above
    // 1920 keV, near the 1950 keV limit.
    EXPECT_GT(shortSteps, 0);
}

} // namespace
