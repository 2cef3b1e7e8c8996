// Every put of the setup, calculation and projectile objects (and the
// target's layer roughness, whose variance is its square, its substrate
// roughness, put in degrees and held in radians, and a layer's stopping
// factor for the beam's ion) given values
// outside what its field takes (and -1, 0, 1e308 and nan where it takes a
// number), each on a freshly opened thin gold film: the put refuses the value
// naming the field, the value as given and the limit, and the model stays as
// it was; or it takes the value and the next calculation refuses, naming the
// field and the value; or the value reads back as written and the
// calculation gives a spectrum of finite counts, not all zero. No case
// answers true with an empty or non-finite spectrum, and the order of puts
// that only together do not fit never matters.
#include "automationfixture.h"

#include "automation/app.h"
#include "automation/calc.h"
#include "automation/projectile.h"
#include "automation/setup.h"
#include "automation/spectrum.h"
#include "automation/target.h"
#include "engine/modelcheck.h"
#include "engine/modelobjects.h"
#include "foundation/globals.h"
#include "foundation/messagedlgx.h"
#include "physics/calc.h"
#include "physics/element.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <QFile>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// Fixture film that OpenFilm copies into the test's own path before every case, so a value one
// case leaves in the model never reaches the next. The path is the test-data directory macro
// joined to the file name by string-literal concatenation.
const char* const PutLimitsFilm = TARVEX_TEST_DATA_DIR "/automation/thinfilm.xtvd";

// Renders a double with "%a", the exact hexadecimal form, so two texts are equal only when the
// bits are equal. For example, 0.1 gives 0x1.999999999999ap-4, and 0 and -0 give different texts.
// The longest finite form, such as -0x1.fffffffffffffp+1023, is 24 characters, so 40 bytes leave
// room.
std::string PutLimitsBits(double v)
{
    char b[40];
    std::snprintf(b, sizeof b, "%a", v);
    return b;
}

// Every value of the model a put may change, bit for bit.
std::string PutLimitsModelText()
{
    // Reads the global model objects rather than the automation wrappers, so the snapshot shows
    // what a put really stored. It builds one P, S, C and T section each for the projectile,
    // setup, calculation and target.
    const TSetup& s = *::Setup;
    // Z goes in as a decimal integer and the mass as exact bits, so a refused Projectile.Mass put
    // that still changed the mass shows up as a difference.
    std::string t = "P " + std::to_string(Projectile->Z) + " " + PutLimitsBits(Projectile->M) + "\nS";
    for (double v : {s.E0, s.Alpha(), s.Beta(), s.Theta(), s.NdO, s.Calibration.a(), s.Calibration.b(),
                     s.Calibration.c(), s.SSDEnergyResolution.FWHM(), s.BeamSpread.slow, s.BeamSpread.sup, s.TReal,
                     s.TLive, s.PulseRiseTime, s.PURTime, s.TOFLength, s.TOFTimeResolution.FWHM()})
        t += " " + PutLimitsBits(v);
    // DetectorType and ForcedGeometry are ints, so they are written in decimal; these are the
    // fields that Setup.DetectorType and Setup.SetBeta can touch.
    t += " " + std::to_string(s.DetectorType) + " " + std::to_string(s.ForcedGeometry) + "\nC";
    const TCalc& c = *Calc;
    // Only the three double step and energy fields of the calculation need exact bits; the model
    // switches and counts that follow are ints.
    for (double v : {c.dEin, c.dEout, c.EMin})
        t += " " + PutLimitsBits(v);
    for (int v : {c.ElectronicStoppingModel, c.NuclearStoppingModel, c.ElectronicStragglingModel, c.StragglingShape,
                  c.ScreeningModel, c.AccuracyCrSecStragg, c.SubstrateRoughnessDim, c.DualScatteringRoughness,
                  c.PUModel, c.NumDVariation, c.NumAlphaVariation, c.CreateSpectrumFromLayerNr})
        t += " " + std::to_string(v);
    t += "\nT";
    // Layers are numbered from 1 to NumLayers inclusive. Each layer adds its thickness D, its s2
    // and its stopping factor for element 2, which are the values LayerRoughness and
    // StoppingFactor may change.
    for (int l = 1; l <= Target->NumLayers(); ++l)
        t += " " + PutLimitsBits(Target->Layer(l).D) + " " + PutLimitsBits(Target->Layer(l).s2) + " " +
             PutLimitsBits(Target->Layer(l).StopFactor.GetFactor(2));
    // The target's RoughnessFWHM comes last, after all the layer values.
    t += " " + PutLimitsBits(Target->RoughnessFWHM);
    return t;
}

// A put and the words its refusals and the calculation's findings name it by.
struct TPutLimitCase {
    // Member path, such as "Setup.Energy", used only to label the trace and the case text.
    const char* member;
    const char* putField;   // "The <putField> must be ..."
    const char* checkField; // the calculation's finding: "... <checkField> = <value> (...)"
    // When true, the put takes int(v), and the expected text is std::to_string(int(v)) rather than
    // Modelcheck::ValueText(v). The values of these cases, such as INT_MAX and INT_MIN, all fit in
    // an int.
    bool integer;
    std::function<void(double)> put;
    // May be null, as for Setup.SetBeta; the read-back check is then skipped.
    std::function<double()> get;
    // Values tried one by one, each on a freshly opened film.
    std::vector<double> values;
};

class PutLimitsTest : public AutomationObjectsTest {
public:
    // Removes any copy left by an earlier case before copying, since QFile::copy does not
    // overwrite an existing file.
    void OpenFilm()
    {
        const std::string file = path("thinfilm.xtvd");
        QFile::remove(QString::fromStdString(file));
        ASSERT_TRUE(QFile::copy(PutLimitsFilm, QString::fromStdString(file)));
        ASSERT_TRUE(app->Open(QString::fromStdString(file), -1));
    }
    // Counts of the simulated spectrum: finite and not all zero.
    void ExpectCounts(const std::string& what)
    {
        uOleAuto::TSpectrum spectrum;
        // The counts of the spectrum as the automation object reports them after the last
        // calculation.
        const QList<double> counts = spectrum.DataArray(2);
        double sum = 0;
        bool finite = true;
        for (double n : counts) {
            // A negative count fails this check just as NaN or infinity does.
            finite = finite && std::isfinite(n) && n >= 0;
            sum += n;
        }
        EXPECT_TRUE(finite) << what;
        // Requires at least one positive count; any NaN has already failed the finiteness check.
        EXPECT_GT(sum, 0) << what;
    }
};

} // namespace

TEST_F(PutLimitsTest, EveryPutRefusesOrTheCalculationRefusesOrItCalculates)
{
    // Every floating-point case is tried with these four extremes: a negative, zero, an
    // overflow-sized value and NaN.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> numeric = {-1, 0, 1e308, nan};
    // Prepends the extremes to a case's own values. For example, with({0.5, 1e6 + 1}) gives {-1,
    // 0, 1e308, nan, 0.5, 1000001}.
    auto with = [&](std::vector<double> more) {
        more.insert(more.begin(), numeric.begin(), numeric.end());
        return more;
    };
    uOleAuto::TSetup& s = *setup;
    uOleAuto::TCalc& c = *calc;
    // Target wrapper built here, as the fixture supplies only the setup, calc and projectile
    // objects.
    uOleAuto::TTarget t;
    // clang-format off
    const std::vector<TPutLimitCase> cases = {
        {"Setup.Energy", "incident energy", "incident energy", false,
         [&](double v) { s.put_Energy(v); }, [&] { return s.get_Energy(); }, with({0.5, 1e6 + 1})},
        {"Setup.Theta", "scattering angle", "scattering angle theta", false,
         [&](double v) { s.put_Theta(v); }, [&] { return s.get_Theta(); }, with({0.001, 180.5})},
        {"Setup.Alpha", "incident angle", "incident angle alpha", false,
         [&](double v) { s.put_Alpha(v); }, [&] { return s.get_Alpha(); }, with({90, 135})},
        {"Setup.Beta", "exit angle", "exit angle beta", false,
         [&](double v) { s.put_Beta(v); }, [&] { return s.get_Beta(); }, with({180.5, 200, 359, 360})},
        {"Setup.ParticlesSr", "value for particles*sr", "particles * solid angle", false,
         [&](double v) { s.put_ParticlesSr(v); }, [&] { return s.get_ParticlesSr(); }, numeric},
        {"Setup.CalibrationOffset", "calibration offset", "calibration offset", false,
         [&](double v) { s.put_CalibrationOffset(v); }, [&] { return s.get_CalibrationOffset(); },
         with({-1e6 - 1, 2e6})},
        {"Setup.CalibrationLinear", "energy per channel", "calibration energy per channel", false,
         [&](double v) { s.put_CalibrationLinear(v); }, [&] { return s.get_CalibrationLinear(); },
         with({1e-4, 1e6 + 1})},
        {"Setup.CalibrationQuadratic", "quadratic calibration term", "calibration quadratic term", false,
         [&](double v) { s.put_CalibrationQuadratic(v); }, [&] { return s.get_CalibrationQuadratic(); },
         with({-0.001, -1e-4, 2e6})},
        {"Setup.DetectorResolution", "detector resolution", "detector resolution", false,
         [&](double v) { s.put_DetectorResolution(v); }, [&] { return s.get_DetectorResolution(); },
         with({1e6 + 1})},
        {"Setup.Beamspread", "beam energy spread", "beam energy spread", false,
         [&](double v) { s.put_Beamspread(v); }, [&] { return s.get_Beamspread(); }, with({1e6 + 1})},
        {"Setup.RealTime", "real time", "real time", false,
         [&](double v) { s.put_RealTime(v); }, [&] { return s.get_RealTime(); }, numeric},
        {"Setup.LiveTime", "live time", "live time", false,
         [&](double v) { s.put_LiveTime(v); }, [&] { return s.get_LiveTime(); }, numeric},
        {"Setup.RiseTime", "pulse rise time", "pulse rise time", false,
         [&](double v) { s.put_RiseTime(v); }, [&] { return s.get_RiseTime(); }, with({2e6})},
        {"Setup.PURResolution", "pile-up rejector resolution", "pile-up rejection time", false,
         [&](double v) { s.put_PURResolution(v); }, [&] { return s.get_PURResolution(); }, with({2})},
        {"Setup.TOFLength", "time-of-flight length", "flight length", false,
         [&](double v) { s.put_TOFLength(v); }, [&] { return s.get_TOFLength(); }, numeric},
        {"Setup.TOFTimeResolution", "time resolution", "time resolution", false,
         [&](double v) { s.put_TOFTimeResolution(v); }, [&] { return s.get_TOFTimeResolution(); }, with({2})},
        {"Setup.DetectorType", "detector type", "detector type", true,
         [&](double v) { s.put_DetectorType(int(v)); }, [&] { return double(s.get_DetectorType()); },
         {-1, 3, 7, INT_MAX, INT_MIN}},
        {"Setup.SetBeta", "geometry", "geometry", true,
         [&](double v) { s.SetBeta(int(v)); }, nullptr, {-1, 2, 5, INT_MIN}},
        {"Calc.dEin", "step width for incident ions", "step width of incident ions", false,
         [&](double v) { c.put_dEin(v); }, [&] { return c.get_dEin(); }, with({2e6})},
        {"Calc.dEout", "step width for outgoing ions", "step width of outgoing ions", false,
         [&](double v) { c.put_dEout(v); }, [&] { return c.get_dEout(); }, with({2e6})},
        {"Calc.Emin", "minimum energy", "minimum energy", false,
         [&](double v) { c.put_Emin(v); }, [&] { return c.get_Emin(); }, numeric},
        {"Calc.NumberOfDVariations", "number of thickness steps", "number of thickness steps", true,
         [&](double v) { c.put_NumberOfDVariations(int(v)); }, [&] { return double(c.get_NumberOfDVariations()); },
         {-1, 0, 1001, INT_MAX}},
        {"Calc.NumberOfAngleVariations", "number of angular steps", "number of angular steps", true,
         [&](double v) { c.put_NumberOfAngleVariations(int(v)); },
         [&] { return double(c.get_NumberOfAngleVariations()); }, {-1, 0, 182}},
        {"Calc.SubstrateRoughnessDimension", "dimension of substrate roughness", "dimension of substrate roughness",
         true, [&](double v) { c.put_SubstrateRoughnessDimension(int(v)); },
         [&] { return double(c.get_SubstrateRoughnessDimension()); }, {-1, 3, 7}},
        {"Calc.StragglingModel", "energy-loss straggling model", "energy-loss straggling model", true,
         [&](double v) { c.put_StragglingModel(int(v)); }, [&] { return double(c.get_StragglingModel()); },
         {-1, 4, 7}},
        {"Calc.ScreeningModel", "screening model", "screening model", true,
         [&](double v) { c.put_ScreeningModel(int(v)); }, [&] { return double(c.get_ScreeningModel()); },
         {-1, 4, 5}},
        {"Calc.PUModel", "pile-up model", "pile-up model", true,
         [&](double v) { c.put_PUModel(int(v)); }, [&] { return double(c.get_PUModel()); }, {-1, 2}},
        {"Calc.CrossSecStraggling", "weighting of cross sections by straggling",
         "weighting of cross sections by straggling", true,
         [&](double v) { c.put_CrossSecStraggling(int(v)); }, [&] { return double(c.get_CrossSecStraggling()); },
         {-1, 0, 3, 7}},
        {"Calc.StragglingShape", "shape of straggling distributions", "shape of straggling distributions", true,
         [&](double v) { c.put_StragglingShape(int(v)); }, [&] { return double(c.get_StragglingShape()); },
         {-1, 2}},
        {"Calc.DualScatteringRoughness", "calculation of dual scattering and roughness",
         "calculation of dual scattering and roughness", true,
         [&](double v) { c.put_DualScatteringRoughness(int(v)); },
         [&] { return double(c.get_DualScatteringRoughness()); }, {-1, 2}},
        {"Calc.StoppingModel", "electronic stopping model", "electronic stopping model", true,
         [&](double v) { c.put_StoppingModel(int(v)); }, [&] { return double(c.get_StoppingModel()); }, {-1, 5}},
        {"Calc.NuclearStoppingModel", "nuclear stopping model", "nuclear stopping model", true,
         [&](double v) { c.put_NuclearStoppingModel(int(v)); }, [&] { return double(c.get_NuclearStoppingModel()); },
         {-1, 2}},
        {"Calc.CreateSpectrumFromLayerNr", "layer to calculate the spectrum from",
         "layer to calculate the spectrum from", true,
         [&](double v) { c.put_CreateSpectrumFromLayerNr(int(v)); },
         [&] { return double(c.get_CreateSpectrumFromLayerNr()); }, {-1, 2, 9, 10001}},
        {"Target.LayerRoughness", "layer roughness", "roughness", false,
         [&](double v) { t.put_LayerRoughness(1, v); }, [&] { return t.get_LayerRoughness(1); }, with({1.01e100})},
        // (of the beam's 4He: the largest factor still gives counts)
        {"Target.StoppingFactor", "stopping factor", "stopping factor of Z 2", false,
         [&](double v) { t.put_StoppingFactor(1, 2, v); }, [&] { return t.get_StoppingFactor(1, 2); },
         with({1000, 1000.001, 1.7e308})},
        // (with the roughness on: the widest tilts still give counts)
        {"Target.SubstrateRoughness", "substrate roughness", "substrate roughness", false,
         [&](double v) { t.put_HasSubstrateRoughness(true), t.put_SubstrateRoughness(v); },
         [&] { return t.get_SubstrateRoughness(); }, with({180, 180.5, 1e200})},
        {"Target.SubstrateRoughnessDistribution", "substrate roughness distribution",
         "substrate roughness distribution", true,
         [&](double v) { t.put_SubstrateRoughnessDistribution(int(v)); },
         [&] { return double(t.get_SubstrateRoughnessDistribution()); }, {-1, 3, 7}},
        {"Projectile.Mass", "projectile mass", "mass", false,
         [&](double v) { projectile->put_Mass(v); }, [&] { return projectile->get_Mass(); }, with({0.4, 301})},
    };
    // clang-format on
    int total = 0, atPut = 0, byCheck = 0, asWritten = 0;
    for (const TPutLimitCase& k : cases) {
        for (double v : k.values) {
            // The value as the refusal and the finding must spell it. ValueText gives the engine's
            // own text for a double, and the integer cases use plain decimal.
            const std::string given = k.integer ? std::to_string(int(v)) : Modelcheck::ValueText(v);
            const std::string what = std::string(k.member) + "(" + given + ")";
            SCOPED_TRACE(what);
            // Opened before the snapshot, so every case starts from the same film and the same
            // model text.
            OpenFilm();
            ++total;
            const std::string before = PutLimitsModelText();
            TakeMessages();
            std::string refusal;
            // A put refuses by throwing a std::exception whose what() is the message; a put that
            // returns normally counts as taken.
            try {
                k.put(v);
            } catch (const std::exception& e) {
                refusal = e.what();
            }
            if (!refusal.empty()) {
                ++atPut;
                // A refusal reads "The <putField> must be <limit>, not <given>". The start checks
                // the field name and the end checks the value exactly as given.
                EXPECT_TRUE(refusal.starts_with(std::string("The ") + k.putField + " must be ")) << refusal;
                EXPECT_TRUE(refusal.ends_with(", not " + given)) << refusal;
                // The model text must match bit for bit, so a refused put may not leave any field
                // partly changed.
                EXPECT_EQ(PutLimitsModelText(), before) << refusal;
                continue;
            }
            if (k.get) {
                // Compares within a relative 1e-12. At 0 the tolerance is 0, so the read-back must
                // be exact. A NaN never compares near, so a put that takes nan fails here; nan has
                // to be refused at the put. Substrate roughness reads back in degrees even though
                // it is held in radians.
                EXPECT_NEAR(k.get(), v, 1e-12 * std::fabs(v)) << "read back";
            }
            TakeMessages();
            // A false return means the calculation's check refused the model. Its finding is the
            // last message of MessageDlgX.
            if (!app->CalculateSpectrumFast()) {
                ++byCheck;
                const std::string finding = MessageDlgX->Get_LastMessage();
                // The finding must name the field and the value as "<checkField> = <given>", so
                // the check's value text has to match ValueText or the integer text.
                EXPECT_NE(finding.find("invalid value: "), std::string::npos) << finding;
                EXPECT_NE(finding.find(std::string(k.checkField) + " = "), std::string::npos) << finding;
                EXPECT_NE(finding.find(given), std::string::npos) << finding;
                continue;
            }
            // Taken and calculated, so the spectrum must hold finite, non-negative counts with a
            // positive sum.
            ++asWritten;
            ExpectCounts(what);
        }
    }
    std::printf("Puts outside their fields: %d cases, %d refused at the put, %d refused by the calculation, %d read "
                "as written and calculated\n",
                total, atPut, byCheck, asWritten);
    // Each pass through the loop adds one to total and exactly one to a single outcome counter, so
    // this equality shows that no value went unclassified.
    EXPECT_EQ(total, atPut + byCheck + asWritten);
}

// Values that only together do not fit are taken in any order; the
// calculation refuses them until the last put makes them fit.
TEST_F(PutLimitsTest, PutsThatFitOnlyTogetherAreTakenInAnyOrder)
{
    // Every step below works on this one film. Each put stays in place for the calculations that
    // follow, so the later spectra still use gain 20 and quadratic term -0.001.
    OpenFilm();
    // A falling calibration, then the gain that makes it rise again up to the last channel.
    setup->put_CalibrationQuadratic(-1e-3);
    EXPECT_FALSE(app->CalculateSpectrumFast());
    // The finding gives the value as -0.001 and the reason as "below", followed by a limit that
    // depends on the other calibration terms.
    EXPECT_NE(MessageDlgX->Get_LastMessage().find("calibration quadratic term = -0.001 (below "), std::string::npos)
        << MessageDlgX->Get_LastMessage();
    // The quadratic term stays at -0.001, and only the linear term changes; the calculation must
    // now accept the pair.
    setup->put_CalibrationLinear(20);
    ASSERT_TRUE(app->CalculateSpectrumFast()) << MessageDlgX->Get_LastMessage();
    ExpectCounts("gain 20, quadratic -0.001");

    // The layer to calculate from, put before the layers it names.
    calc->put_CreateSpectrumFromLayerNr(2);
    EXPECT_FALSE(app->CalculateSpectrumFast());
    EXPECT_NE(MessageDlgX->Get_LastMessage().find("the target has 1 layer"), std::string::npos)
        << MessageDlgX->Get_LastMessage();
    // Pointing back to the one existing layer is enough for the calculation to accept the model
    // again.
    calc->put_CreateSpectrumFromLayerNr(1);
    ASSERT_TRUE(app->CalculateSpectrumFast()) << MessageDlgX->Get_LastMessage();
    ExpectCounts("layer 1");

    // No particles, then some.
    setup->put_ParticlesSr(0);
    EXPECT_FALSE(app->CalculateSpectrumFast());
    // A positive particles*sr value makes the model fit again, without reopening the film.
    setup->put_ParticlesSr(1e13);
    ASSERT_TRUE(app->CalculateSpectrumFast()) << MessageDlgX->Get_LastMessage();
    ExpectCounts("particles");
}
