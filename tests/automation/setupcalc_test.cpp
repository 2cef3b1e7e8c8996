// The setup, calculation and projectile objects in-process, over a started
// program with its main window (offscreen, no bus). The expected numbers are
// products of the interface's fixed constants or masses of the atom data.
#include "automationfixture.h"

#include "automation/app.h"
#include "automation/calc.h"
#include "automation/projectile.h"
#include "automation/setup.h"
#include "desktop/chart/rbschart.h"
#include "desktop/mainwindow/mainform.h"
#include "engine/modelcheck.h"
#include "engine/modelobjects.h"
#include "engine/status.h"
#include "foundation/globals.h"
#include "foundation/messagedlgx.h"
#include "physics/calc.h"
#include "physics/element.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/stopdata.h"
#include "physics/target.h"
#include "platform/dbus/automation.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// The path is joined at compile time from the TARVEX_TEST_DATA_DIR macro and a literal.
// OpenThinFilm copies this file rather than opening it, so the shared test data is never written.
const char* const ThinFilmFile = TARVEX_TEST_DATA_DIR "/automation/thinfilm.xtvd";

// Exact masses of the atom data, u.
constexpr double He4Mass = 4.0026032497;
// Both masses are checked with DOUBLE_EQ against the atom data, so they must match it to within a
// few units in the last place, not just to the printed digits.
constexpr double Si28Mass = 27.9769265327;

} // namespace

// Adds two helpers to the automation fixture. Tests drive the lowercase automation objects and
// then check the global model objects (Setup, Calc, Projectile, Target) that those calls write to.
class SetupCalcTest : public AutomationObjectsTest {
public:
    // Works on a copy in the test's own directory. The old copy is removed first because
    // QFile::copy will not overwrite an existing file. The copy and the open are EXPECTs, so a
    // failure is reported but the test goes on, and the copy's path is still returned.
    QString OpenThinFilm()
    {
        const std::string file = path("thinfilm.xtvd");
        QFile::remove(QString::fromStdString(file));
        EXPECT_TRUE(QFile::copy(ThinFilmFile, QString::fromStdString(file)));
        EXPECT_TRUE(app->Open(QString::fromStdString(file), -1));
        return QString::fromStdString(file);
    }
    // Uses ASSERTs inside a void helper, which only leave the helper. Callers wrap it in
    // ASSERT_NO_FATAL_FAILURE so that a wrong charge or mass stops the test too.
    void MakeHelium()
    {
        projectile->put_Name("He");
        // The automation put writes through to the global Projectile, so Z and M are read there
        // rather than from the automation getters.
        ASSERT_EQ(Projectile->Z, 2);
        ASSERT_DOUBLE_EQ(Projectile->M, He4Mass);
    }
};

// ---- setup: units and conversions ------------------------------------------

TEST_F(SetupCalcTest, AnglesSpreadAndTimesCrossWithTheFixedConstants)
{
    // Angles go in as degrees and are held as radians, the degree value times the fixed factor
    // checked below.
    setup->put_Alpha(30);
    // Reading back divides by the same factor, so 30 returns as 29.999999999999996. The exact EQ
    // pins that rounding.
    EXPECT_EQ(setup->get_Alpha(), 29.999999999999996);
    EXPECT_EQ(::Setup->Alpha(), 30 * 0.017453292519943295);
    EXPECT_EQ(::Setup->sinAlpha, std::sin(30 * 0.017453292519943295));
    setup->put_Theta(165);
    EXPECT_EQ(::Setup->Theta(), 165 * 0.017453292519943295);
    setup->put_Beta(15);
    EXPECT_EQ(::Setup->Beta(), 15 * 0.017453292519943295);

    ::Setup->BeamSpread.E0 = 7;
    // The spread is held as the given width times a fixed factor, in both slow and sup. Reading
    // divides back, and 10 returns as 10.000000000042839.
    setup->put_Beamspread(10);
    EXPECT_EQ(setup->get_Beamspread(), 10.000000000042839);
    EXPECT_EQ(::Setup->BeamSpread.slow, 10 * 0.424660900146);
    EXPECT_EQ(::Setup->BeamSpread.sup, ::Setup->BeamSpread.slow);
    EXPECT_EQ(::Setup->BeamSpread.E0, 7); // the mode stays

    // The rise time is stored multiplied by 1e-6 (0.25 becomes 2.5e-7), while the getter returns
    // the value as put. The pile-up resolution is stored unscaled.
    setup->put_RiseTime(0.25);
    EXPECT_EQ(::Setup->PulseRiseTime, 2.5e-7);
    EXPECT_EQ(setup->get_RiseTime(), 0.25);
    setup->put_PURResolution(4e-7);
    EXPECT_EQ(::Setup->PURTime, 4e-7);
    EXPECT_EQ(setup->get_PURResolution(), 4e-7);

    // LifeTime and LiveTime name the same field, TLive: a put through either one is read back
    // through the other.
    setup->put_LifeTime(12.5);
    EXPECT_EQ(setup->get_LiveTime(), 12.5);
    setup->put_LiveTime(99);
    EXPECT_EQ(setup->get_LifeTime(), 99);
    EXPECT_EQ(::Setup->TLive, 99);

    // Only the FWHM is kept as given. Sigma2 is derived as the FWHM squared times a fixed factor
    // and is compared with DOUBLE_EQ to allow for the rounding of that product.
    setup->put_TOFTimeResolution(2e-10);
    EXPECT_EQ(::Setup->TOFTimeResolution.FWHM(), 2e-10);
    EXPECT_DOUBLE_EQ(::Setup->TOFTimeResolution.Sigma2(), 2e-10 * 2e-10 * 0.1803368801111);
    EXPECT_EQ(setup->get_TOFTimeResolution(), 2e-10);
}

// Elements 2 and 3 are marked to use their own calibration and resolution. The global puts must
// write every unmarked element (1 and 14 are sampled) and leave the marked ones at 3, -7 and 25.
TEST_F(SetupCalcTest, CalibrationAndResolutionPutsSpareTheSetsMarkedAsTheirOwn)
{
    ::Setup->Calibration.UseElementCalibration[2] = true;
    ::Setup->Calibration.ElementCalibration[2].Set_a(3);
    ::Setup->Calibration.ElementCalibration[2].Set_b(-7);
    setup->put_CalibrationLinear(2.5);
    setup->put_CalibrationOffset(40);
    setup->put_CalibrationQuadratic(1e-4);
    EXPECT_EQ(setup->get_CalibrationLinear(), 2.5);
    // a_1 is the reciprocal of the linear term: 1 / 2.5 = 0.4.
    EXPECT_EQ(::Setup->Calibration.a_1(), 0.4);
    EXPECT_EQ(setup->get_CalibrationOffset(), 40);
    EXPECT_EQ(setup->get_CalibrationQuadratic(), 1e-4);
    EXPECT_EQ(::Setup->Calibration.ElementCalibration[1].a(), 2.5);
    EXPECT_EQ(::Setup->Calibration.ElementCalibration[14].b(), 40);
    EXPECT_EQ(::Setup->Calibration.ElementCalibration[2].a(), 3);
    EXPECT_EQ(::Setup->Calibration.ElementCalibration[2].b(), -7);

    ::Setup->SSDEnergyResolution.UseElementResolution[3] = true;
    ::Setup->SSDEnergyResolution.ElementResolution[3].SetFWHM(25);
    setup->put_DetectorResolution(14);
    EXPECT_EQ(setup->get_DetectorResolution(), 14);
    EXPECT_EQ(::Setup->SSDEnergyResolution.ElementResolution[1].FWHM(), 14);
    EXPECT_EQ(::Setup->SSDEnergyResolution.ElementResolution[3].FWHM(), 25);
}

// Sensitivity mode 1 means none is loaded. A read with a known code switches to mode 2 and keeps
// the points and the file name, and putting 1 clears both.
TEST_F(SetupCalcTest, DetectorSensitivityReadsResetsAndIgnoresOtherCodes)
{
    EXPECT_EQ(setup->get_DetectorSensitivity(), 1);
    const std::string file = path("sensitivity.dat");
    testsupport::writeFile(file, "500 0.8\n1000 0.9\n2000 1.0\n");

    // Code 0 is refused by returning false, not by throwing, and nothing changes: mode 1, no
    // points, empty name.
    EXPECT_FALSE(setup->ReadDetectorSensitivity(QString::fromStdString(file), 0));
    EXPECT_EQ(setup->get_DetectorSensitivity(), 1);
    EXPECT_EQ(::Setup->DetectorSensitivity.NumPoints(), 0);
    EXPECT_EQ(setup->get_DetectorSensitivityFileName(), QString());

    ASSERT_TRUE(setup->ReadDetectorSensitivity(QString::fromStdString(file), 3));
    EXPECT_EQ(setup->get_DetectorSensitivity(), 2);
    EXPECT_EQ(setup->get_DetectorSensitivityFileName().toStdString(), file);
    EXPECT_EQ(::Setup->DetectorSensitivity.NumPoints(), 3);
    // 1500 lies midway between the rows at 1000 (0.9) and 2000 (1.0), so a linear interpolation
    // between them gives 0.95.
    EXPECT_DOUBLE_EQ(::Setup->DetectorSensitivity.Sensitivity(1500), 0.95);

    // Putting the mode already in force keeps the three loaded points.
    setup->put_DetectorSensitivity(2);
    EXPECT_EQ(setup->get_DetectorSensitivity(), 2);
    EXPECT_EQ(::Setup->DetectorSensitivity.NumPoints(), 3);

    setup->put_DetectorSensitivity(1);
    EXPECT_EQ(setup->get_DetectorSensitivity(), 1);
    EXPECT_EQ(setup->get_DetectorSensitivityFileName(), QString());
    EXPECT_EQ(::Setup->DetectorSensitivity.NumPoints(), 0);
}

// ---- projectile ------------------------------------------------------------

TEST_F(SetupCalcTest, ProjectilePutsTakeTheAtomDataAndRefuseUnknownIons)
{
    ASSERT_NO_FATAL_FAILURE(MakeHelium());
    EXPECT_EQ(projectile->get_Name(), QString("He"));
    EXPECT_EQ(projectile->get_Charge(), 2);

    // Mass 3 selects helium's isotope of mass number 3 from the atom data, hence the NEAR check
    // against that isotope's mass.
    projectile->put_Mass(3);
    EXPECT_NEAR(projectile->get_Mass(), 3.0160293097, 1e-9);
    projectile->put_Mass(4.5); // a half goes to the even mass number
    EXPECT_DOUBLE_EQ(projectile->get_Mass(), He4Mass);
    // A mass put leaves the projectile with a single isotope.
    EXPECT_EQ(Projectile->NumIsotopes, 1);

    // The name is matched without regard to case and stored in its normal spelling. Charge and
    // mass follow from the element, with the Si28 mass being the one chosen.
    projectile->put_Name("si");
    EXPECT_EQ(projectile->get_Name(), QString("Si"));
    EXPECT_EQ(projectile->get_Charge(), 14);
    EXPECT_DOUBLE_EQ(projectile->get_Mass(), Si28Mass);
    // A charge put picks the element of that atomic number, so 2 brings back He with the He-4
    // mass.
    projectile->put_Charge(2);
    EXPECT_EQ(projectile->get_Name(), QString("He"));
    EXPECT_DOUBLE_EQ(projectile->get_Mass(), He4Mass);

    // Each case holds a label for the failure output, a put expected to throw, and a fragment that
    // its message must contain.
    struct TRefused {
        const char* what;
        std::function<void()> put;
        const char* text;
    };
    const std::vector<TRefused> refused = {
        {"Mass 5 on He", [&] { projectile->put_Mass(5); }, "no isotope of mass number 5"},
        {"Name Qq", [&] { projectile->put_Name("Qq"); }, "Qq"},
        {"Charge 300", [&] { projectile->put_Charge(300); }, "300"},
        {"Charge -1", [&] { projectile->put_Charge(-1); }, "-1"},
        // once reported as "mass number -2147483648"
        {"Mass NaN", [&] { projectile->put_Mass(std::numeric_limits<double>::quiet_NaN()); },
         "The projectile mass must be in the range 0.5 to 300, not nan"},
        {"Mass +Inf", [&] { projectile->put_Mass(std::numeric_limits<double>::infinity()); }, "not +Inf"},
        {"Mass -4", [&] { projectile->put_Mass(-4); }, "not -4"},
        {"Name of 2000 characters", [&] { projectile->put_Name(QString(2000, 'H')); },
         "The projectile name is 2000 characters long; at most 1000 are taken"},
    };
    // If a put does not throw, error stays empty and the search for a non-empty fragment fails, so
    // a missing refusal is caught.
    for (const TRefused& r : refused) {
        // Earlier messages are taken first, so LastMessage can only hold this put's refusal.
        TakeMessages();
        std::string error;
        try {
            r.put();
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_NE(error.find(r.text), std::string::npos) << r.what << ": " << error;
        // The exception text must also reach the message dialog's last message, not only the
        // thrown error.
        EXPECT_NE(MessageDlgX->Get_LastMessage().find(error), std::string::npos) << r.what;
        // After every refusal the projectile is still He-4 in every field, which proves no refused
        // put changed part of it.
        EXPECT_EQ(Projectile->Name, "He") << r.what;
        EXPECT_EQ(Projectile->Z, 2) << r.what;
        EXPECT_DOUBLE_EQ(Projectile->M, He4Mass) << r.what;
        EXPECT_EQ(Projectile->NumIsotopes, 1) << r.what;
    }
}

// Numbers a calculation cannot use, and angles outside the setup dialog's
// limits, are refused with the field and the value (an input error, so the
// client's LastMessage, and the member's error), and nothing changes. Once
// put_Energy(NaN) or put_CalibrationLinear(NaN) made the next calculation
// run for ever.
TEST_F(SetupCalcTest, PutsRefuseNumbersTheModelCannotTake)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each row pairs a put with a reader of the model field it writes, the values it must refuse,
    // and the start of the expected message.
    struct TRefused {
        const char* what;
        std::function<void(double)> put;
        std::function<double()> model;
        std::vector<double> values;
        const char* text; // the message's start
    };
    const std::vector<TRefused> refused = {
        {"Energy",
         [&](double v) { setup->put_Energy(v); },
         [] { return ::Setup->E0; },
         {nan, inf, -inf, -1, 0, 1e-300, 1e12},
         "The incident energy must be in the range 1 to 1000000 keV, not "},
        {"Theta",
         [&](double v) { setup->put_Theta(v); },
         [] { return ::Setup->Theta(); },
         {nan, inf, 0, 181, -5},
         "The scattering angle must be in the range 0.01° to 180°, not "},
        {"Alpha",
         [&](double v) { setup->put_Alpha(v); },
         [] { return ::Setup->Alpha(); },
         {nan, -inf, 90, -1},
         "The incident angle must be in the range 0° to 89.99°, not "},
        {"Beta",
         [&](double v) { setup->put_Beta(v); },
         [] { return ::Setup->Beta(); },
         {nan, inf, -1, 180.5, 359, 361},
         "The exit angle must be in the range 0° to 180°, not "},
        {"ParticlesSr",
         [&](double v) { setup->put_ParticlesSr(v); },
         [] { return ::Setup->NdO; },
         {nan, inf, -1e12, 1e308},
         "The value for particles*sr must be in the range 0 to 1e+300, not "},
        {"Beamspread",
         [&](double v) { setup->put_Beamspread(v); },
         [] { return ::Setup->BeamSpread.slow; },
         {nan, inf, -10, 1e308},
         "The beam energy spread must be in the range 0 to 1000000 keV, not "},
        {"CalibrationLinear",
         [&](double v) { setup->put_CalibrationLinear(v); },
         [] { return ::Setup->Calibration.a(); },
         {nan, inf, 0, -2, 1e-9, 1e308},
         "The energy per channel must be 0.001 to 1000000 keV per channel, not "},
        {"CalibrationOffset",
         [&](double v) { setup->put_CalibrationOffset(v); },
         [] { return ::Setup->Calibration.b(); },
         {nan, inf, -inf, -1e308},
         "The calibration offset must be in the range -1000000 to 1000000 keV, not "},
        {"CalibrationQuadratic",
         [&](double v) { setup->put_CalibrationQuadratic(v); },
         [] { return ::Setup->Calibration.c(); },
         {nan, -inf, 1e308},
         "The quadratic calibration term must be in the range -1000000 to 1000000 keV per channel squared, not "},
        {"DetectorResolution",
         [&](double v) { setup->put_DetectorResolution(v); },
         [] { return ::Setup->SSDEnergyResolution.FWHM(); },
         {nan, inf, -15, 1e308},
         "The detector resolution must be in the range 0 to 1000000 keV, not "},
        {"RealTime",
         [&](double v) { setup->put_RealTime(v); },
         [] { return ::Setup->TReal; },
         {nan, -1},
         "The real time must be "},
        {"LiveTime",
         [&](double v) { setup->put_LiveTime(v); },
         [] { return ::Setup->TLive; },
         {inf, -1},
         "The live time must be "},
        {"RiseTime",
         [&](double v) { setup->put_RiseTime(v); },
         [] { return ::Setup->PulseRiseTime; },
         {nan, -1},
         "The pulse rise time must be "},
        {"PURResolution",
         [&](double v) { setup->put_PURResolution(v); },
         [] { return ::Setup->PURTime; },
         {nan},
         "The pile-up rejector resolution must be "},
        {"TOFLength",
         [&](double v) { setup->put_TOFLength(v); },
         [] { return ::Setup->TOFLength; },
         {nan, -1},
         "The time-of-flight length must be "},
        {"TOFTimeResolution",
         [&](double v) { setup->put_TOFTimeResolution(v); },
         [] { return ::Setup->TOFTimeResolution.FWHM(); },
         {inf},
         "The time resolution must be "},
        {"dEin",
         [&](double v) { calc->put_dEin(v); },
         [] { return Calc->dEin; },
         {nan, inf, 0, -10},
         "The step width for incident ions must be a finite number larger than 0, not "},
        {"dEout",
         [&](double v) { calc->put_dEout(v); },
         [] { return Calc->dEout; },
         {nan, 0},
         "The step width for outgoing ions must be "},
        {"Emin",
         [&](double v) { calc->put_Emin(v); },
         [] { return Calc->EMin; },
         {nan, inf, -3, 1e308},
         "The minimum energy must be in the range 0 to 1000000 keV, not "},
    };
    for (const TRefused& r : refused) {
        for (double v : r.values) {
            // The field is read before each put, so the check afterwards compares against the
            // value in force, whatever an earlier row left there.
            const double before = r.model();
            TakeMessages();
            std::string error;
            try {
                r.put(v);
            } catch (const std::exception& e) {
                error = e.what();
            }
            // to_string prints the value being tried, so a failing row names it.
            SCOPED_TRACE(std::string(r.what) + "(" + std::to_string(v) + "): " + error);
            // rfind with position 0 can only match at the start, so this tests that the message
            // begins with the row's text.
            EXPECT_EQ(error.rfind(r.text, 0), 0u);
            // The tail must be ", not " plus ValueText of the value, the same formatting the model
            // check uses, for example for NaN or infinity.
            EXPECT_TRUE(error.ends_with(", not " + Modelcheck::ValueText(v)));
            EXPECT_NE(MessageDlgX->Get_LastMessage().find(error), std::string::npos);
            const double after = r.model();
            // NaN never equals itself, so a field that was already NaN before the put counts as
            // unchanged when it is still NaN.
            EXPECT_TRUE(after == before || (std::isnan(after) && std::isnan(before)));
        }
    }
    // The limits themselves are taken; an exit angle is never folded from beyond 180°.
    setup->put_Theta(180);
    setup->put_Alpha(0);
    setup->put_Beta(180);
    // An exit angle of 180 is stored as exactly 180 degrees in radians, not as any smaller angle.
    EXPECT_DOUBLE_EQ(::Setup->Beta(), 180 * 0.017453292519943295);
    setup->put_CalibrationOffset(-50);
    calc->put_Emin(0);
    EXPECT_EQ(Calc->EMin, 0);
}

// ---- calculation options ---------------------------------------------------

TEST_F(SetupCalcTest, StoppingModelPutsEmptyTheStoppingListOthersOnlyTheirField)
{
    // The thin film is opened from a fresh copy. As the checks below show, CalculateSpectrum
    // leaves Accuracy at 0 and CalculateSpectrumFast leaves it at 1.
    OpenThinFilm();
    calc->put_StoppingModel(1);
    ASSERT_TRUE(app->CalculateSpectrum());
    EXPECT_EQ(calc->get_Accuracy(), 0);
    const double m1 = Projectile->M;
    // Find returns a positive entry when data for Z1 2 of this mass in Z2 79 under stopping model
    // 1 is loaded.
    ASSERT_GT(ListOfStops->Find(2, m1, 79, 1, Calc->NuclearStoppingModel), 0);
    const int loaded = ListOfStops->NumberOfStops;

    // Turning ZB stopping off sets the stopping model to 0 but, unlike put_StoppingModel, leaves
    // the loaded list untouched.
    calc->put_ZBStopping(false);
    EXPECT_EQ(calc->get_StoppingModel(), 0);
    EXPECT_FALSE(calc->get_ZBStopping());
    EXPECT_EQ(ListOfStops->NumberOfStops, loaded);
    ASSERT_TRUE(app->CalculateSpectrumFast());
    EXPECT_EQ(calc->get_Accuracy(), 1);
    // The calculation loaded and used Andersen-Ziegler data for He in Au.
    EXPECT_GT(ListOfStops->Find(2, m1, 79, 0, Calc->NuclearStoppingModel), 0);
    // Layers and elements count from 1 here. The first element of the first layer must hold a
    // pointer to the data the calculation used.
    const TStopData* used = Target->Layer(1).Element(1).FindStopData(2, m1, 0, Calc->NuclearStoppingModel);
    EXPECT_NE(used, nullptr);

    calc->put_ZBStopping(true);
    EXPECT_EQ(calc->get_StoppingModel(), 1);
    // The nuclear model put leaves the list as it is; only the stopping model put below empties
    // it.
    calc->put_NuclearStoppingModel(0);
    EXPECT_EQ(calc->get_NuclearStoppingModel(), 0);
    EXPECT_GT(ListOfStops->NumberOfStops, 0);
    calc->put_StoppingModel(0);
    EXPECT_EQ(ListOfStops->NumberOfStops, 0);

    // Data is loaded first so that the straggling model put has something to empty.
    ASSERT_TRUE(ListOfStraggs->AddData(79));
    calc->put_StragglingModel(2);
    EXPECT_EQ(calc->get_StragglingModel(), 2);
    EXPECT_EQ(ListOfStraggs->NumberOfStraggs, 0);
}

TEST_F(SetupCalcTest, ElementSpectraPutSetsTheMarkAndTheNextCalculationFollows)
{
    OpenThinFilm();
    calc->put_ElementSpectra(true);
    ASSERT_TRUE(app->CalculateSpectrum());
    TRBSChart* chart = form->RBSChart();
    // Series count from 1 to NumElementSeries. An element spectrum counts as shown only if some
    // element series is visible.
    auto elementShown = [&] {
        for (int i = 1; i <= TRBSChart::NumElementSeries; ++i)
            if (chart->IsElementSeries(chart->ElementSeries[size_t(i)]) && chart->ElementSeries[size_t(i)]->visible())
                return true;
        return false;
    };
    ASSERT_GT(chart->NumberOfFilledElementSeries(), 0);
    ASSERT_TRUE(elementShown());

    // The put only changes the mark; the chart keeps showing element spectra until a calculation
    // runs.
    calc->put_ElementSpectra(false);
    EXPECT_FALSE(calc->get_ElementSpectra());
    EXPECT_TRUE(elementShown()); // the chart waits for the next calculation

    // The calculation still fills the element series but no longer shows them, so the put governs
    // only what is displayed.
    ASSERT_TRUE(app->CalculateSpectrum());
    EXPECT_TRUE(Calc->ElementSpectrum);
    EXPECT_GT(chart->NumberOfFilledElementSeries(), 0);
    EXPECT_FALSE(elementShown());

    calc->put_IsotopeSpectra(true);
    EXPECT_TRUE(calc->get_IsotopeSpectra());
    calc->put_IsotopeSpectra(false);
    EXPECT_FALSE(calc->get_IsotopeSpectra());
}

// These puts store values without range checks, including some that a calculation would later
// refuse.
TEST_F(SetupCalcTest, FieldPutsStoreTheirValueUnchecked)
{
    struct TField {
        const char* name;
        std::function<void()> put;
        std::function<bool()> stored;
    };
    const std::vector<TField> fields = {
        {"Emin", [&] { calc->put_Emin(3); }, [] { return Calc->EMin == 3; }},
        {"NumberOfDVariations", [&] { calc->put_NumberOfDVariations(1000); },
         [] { return Calc->NumDVariation == 1000; }},
        {"CrossSecStraggling", [&] { calc->put_CrossSecStraggling(2); }, [] { return Calc->AccuracyCrSecStragg == 2; }},
        {"AutoStepwidthOut", [&] { calc->put_AutoStepwidthOut(true); }, [] { return Calc->AutoStepWidthOut; }},
        {"CalculateToEMin", [&] { calc->put_CalculateToEMin(true); }, [] { return Calc->CalculateToEMin; }},
        {"SubstrateRoughnessDimension", [&] { calc->put_SubstrateRoughnessDimension(2); },
         [] { return Calc->SubstrateRoughnessDim == 2; }},
        {"DetectorType", [&] { setup->put_DetectorType(2); }, [] { return ::Setup->DetectorType == 2; }},
        // taken, and refused by the calculation until it fits
        {"ParticlesSr", [&] { setup->put_ParticlesSr(0); }, [] { return ::Setup->NdO == 0; }},
        {"CreateSpectrumFromLayerNr", [&] { calc->put_CreateSpectrumFromLayerNr(9); },
         [] { return Calc->CreateSpectrumFromLayerNr == 9; }},
        {"CalibrationQuadratic", [&] { setup->put_CalibrationQuadratic(-1); },
         [] { return ::Setup->Calibration.c() == -1; }},
    };
    // Each put runs before its check, and the later puts write other fields, so every field must
    // keep its own value throughout.
    for (const TField& f : fields) {
        f.put();
        EXPECT_TRUE(f.stored()) << f.name;
    }
    EXPECT_EQ(calc->get_Emin(), 3);
    EXPECT_EQ(calc->get_CrossSecStraggling(), 2);
}

// ---- members refused while a calculation runs ------------------------------

TEST_F(SetupCalcTest, WhileACalculationRunsPutsThatChangeTheModelAnswerBusy)
{
    OpenThinFilm();
    ASSERT_TRUE(app->CalculateSpectrumFast());
    const std::string file = path("sensitivity.dat");
    testsupport::writeFile(file, "500 0.8\n2000 1.0\n");
    ASSERT_TRUE(setup->ReadDetectorSensitivity(QString::fromStdString(file), 3));
    // A thick first layer makes the calculation long enough for it to call the event pump.
    Target->Layer(1).D = 3000; // long enough for progress reports
    // Each model put asks for a value other than the current one, so accepting it would show up as
    // a change.
    const int model = Calc->ElectronicStoppingModel, straggling = Calc->ElectronicStragglingModel;
    const double e0 = ::Setup->E0;

    struct TCall {
        const char* member;
        std::function<void()> call;
    };
    const std::vector<TCall> refused = {
        {"StoppingModel", [&] { calc->put_StoppingModel(model == 1 ? 0 : 1); }},
        {"StragglingModel", [&] { calc->put_StragglingModel(straggling == 1 ? 2 : 1); }},
        {"Projectile.Name", [&] { projectile->put_Name("Li"); }},
        {"Projectile.Charge", [&] { projectile->put_Charge(3); }},
        {"Projectile.Mass", [&] { projectile->put_Mass(3); }},
        {"ReadDetectorSensitivity", [&] { setup->ReadDetectorSensitivity(QString::fromStdString(file), 0); }},
        {"DetectorSensitivity 1", [&] { setup->put_DetectorSensitivity(1); }},
        {"Energy", [&] { setup->put_Energy(1999); }},
        {"CalibrationOffset", [&] { setup->put_CalibrationOffset(12); }},
        {"dEin", [&] { calc->put_dEin(3); }},
    };
    std::vector<std::string> answered;
    int busy = 0, stops = -1, straggs = -1;
    bool asked = false;
    double energy = 0;
    // The hook runs during the calculation. The asked flag lets only its first call try the puts,
    // so each put runs exactly once while the calculation is under way.
    Status->EventPump = [&] {
        if (asked)
            return;
        asked = true;
        // The list sizes at that moment are kept. Afterwards the lists may grow with the
        // calculation but must not shrink, which a list-emptying put would cause.
        stops = ListOfStops->NumberOfStops;
        straggs = ListOfStraggs->NumberOfStraggs;
        for (const TCall& c : refused) {
            try {
                c.call();
                answered.push_back(c.member);
            } catch (const Automation::EBusy&) {
                // Only EBusy is counted; any other exception propagates out of the hook.
                ++busy;
            }
        }
        // Reading the energy is not refused while the calculation runs.
        energy = setup->get_Energy();
    };
    ASSERT_TRUE(app->CalculateSpectrum());
    ASSERT_TRUE(asked);
    // Every call must have answered busy; any that went through are named in the failure output.
    EXPECT_EQ(busy, int(refused.size())) << "answered: " << ::testing::PrintToString(answered);
    EXPECT_EQ(energy, e0);
    EXPECT_EQ(::Setup->E0, e0);
    EXPECT_EQ(Calc->ElectronicStoppingModel, model);
    EXPECT_EQ(Calc->ElectronicStragglingModel, straggling);
    EXPECT_GE(ListOfStops->NumberOfStops, stops);
    EXPECT_GE(ListOfStraggs->NumberOfStraggs, straggs);
    EXPECT_EQ(Projectile->Z, 2);
    EXPECT_DOUBLE_EQ(Projectile->M, He4Mass);
    // The refused read and the refused mode put leave the two-point sensitivity loaded before the
    // calculation still in place.
    EXPECT_EQ(setup->get_DetectorSensitivity(), 2);
    EXPECT_EQ(::Setup->DetectorSensitivity.NumPoints(), 2);
}

// The standard geometries: IBM and Cornell; the geometry asked for is kept
// as the forced one. Any other code is refused and changes nothing.
TEST_F(SetupCalcTest, SetBetaGivesTheExitAngleOfTheStandardGeometries)
{
    struct Case {
        double theta;
        int geometry;
        double beta;
        double tolerance;
    };
    const Case cases[] = {
        {165, 0, 5.0000000000000195, 0},       // |180 - (10 + 165)|
        {170, 1, 14.10604, 1e-5},              // arccos(-cos 10 cos 170)
    };
    for (const Case& c : cases) {
        setup->put_Alpha(10);
        setup->put_Theta(c.theta);
        ::Setup->ForcedGeometry = 3;
        // ForcedGeometry is set to 3 just before, so finding c.geometry there afterwards proves
        // that SetBeta stored it.
        const double beta = setup->SetBeta(c.geometry);
        // A tolerance of 0 marks the exact case, checked with DOUBLE_EQ; the arccos case is
        // checked with NEAR.
        if (c.tolerance == 0)
            EXPECT_DOUBLE_EQ(beta, c.beta) << c.geometry;
        else
            EXPECT_NEAR(beta, c.beta, c.tolerance) << c.geometry;
        // The getter converts the stored radians back to degrees, so it agrees with the returned
        // value only to within 1e-12.
        EXPECT_NEAR(setup->get_Beta(), beta, 1e-12) << c.geometry;
        EXPECT_EQ(::Setup->ForcedGeometry, c.geometry);
    }
    // Beta and ForcedGeometry now hold the values from the last case (geometry 1), which each
    // refused code must leave in place.
    const double beta = ::Setup->Beta();
    for (int geometry : {2, -1, 5}) {
        std::string error;
        try {
            setup->SetBeta(geometry);
        } catch (const std::exception& e) {
            error = e.what();
        }
        // The message names the code through to_string, so -1 reads "not -1".
        EXPECT_EQ(error, "The geometry must be 0 or 1, not " + std::to_string(geometry));
        EXPECT_EQ(::Setup->Beta(), beta);
        EXPECT_EQ(::Setup->ForcedGeometry, 1);
    }
}
