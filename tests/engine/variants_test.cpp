// Thickness distributions, substrate roughness, live time and pile-up in a
// full calculation.

#include "enginefixture.h"
#include "support/referencecases.h"

#include "engine/calccontext.h"
#include "engine/calcremarks.h"
#include "engine/engineerror.h"
#include "engine/modelcheck.h"
#include "engine/modelobjects.h"
#include "engine/regions.h"
#include "engine/simfit.h"
#include "engine/simulate.h"
#include "engine/spectrum.h"
#include "engine/status.h"
#include "engine/upileup.h"
#include "foundation/globals.h"
#include "foundation/messagedlgx.h"
#include "foundation/tpath.h"
#include "foundation/units.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/stopdata.h"
#include "physics/target.h"
#include "physics/universal.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

namespace {

class Variants : public EngineTest {
protected:
    // 2 MeV 4He at normal incidence, 165 degrees, 1 keV per channel, one Au
    // layer with constant stopping S and cross section 1.
    void GoldLayer(double D, double S = 0.1)
    {
        Target->Reset();
        ListOfCrSecs->Reset();
        AddLayer(*Target, {{79, 1.0}}, D);
        UseAnalyticModel();
        ::Setup->E0 = 2000;
        ::Setup->SetAlpha(0);
        ::Setup->SetBeta(15 * Units::DegToRad);
        ::Setup->SetTheta(165 * Units::DegToRad);
        ::Setup->Calibration.Set_a(1);
        ::Setup->Calibration.Set_b(0);
        ::Setup->NdO = 1e12;
        WriteConstantStopping(2, 4, 79, S);
        WriteConstantStopping(2, 4, 6, S);
        WriteConstantStopping(2, 4, 14, S); // detector layer
        AddRutherford();
    }

    std::string Log() const { return testsupport::readFile(Path->LogFilePath + "TARVEX.LOG"); }

    // The engine's text refusing a calculation, empty when it calculated.
    std::string CalculationError()
    {
        std::string text;
        try {
            Calculate();
        } catch (const EEngineError& e) {
            text = e.what();
        }
        Simulate->DoneSpectrum();
        return text;
    }

    static int CountLines(const std::string& text, const std::string& start)
    {
        std::istringstream in(text);
        std::string line;
        int n = 0;
        while (std::getline(in, line))
            if (line.rfind(start, 0) == 0)
                ++n;
        return n;
    }
};

// Energy (keV, 1 keV channels from 0) where the spectrum falls through
// fraction f of the plateau height H on its low-energy side, searching upwards.
double RisingThrough(const TSpectrum& s, double H, double f)
{
    for (int i = 1; i < 4000; ++i)
        if (s.Data[size_t(i)] >= f * H && s.Data[size_t(i - 1)] < f * H)
            return i + 0.5 - (s.Data[size_t(i)] - f * H) / (s.Data[size_t(i)] - s.Data[size_t(i - 1)]);
    return -1;
}

} // namespace

TEST_F(Variants, GammaThicknessKeepsTheCountAndBroadensTheBackEdge)
{
    const double D = 1000, S = 0.1, sd = 200;
    GoldLayer(D, S);
    const TSpectrum smooth = Calculate();

    TLayer& layer = Target->Layer(1);
    layer.LayerRoughness.RoughnessType = 3;
    layer.s2 = sd * sd;
    Calc->NumDVariation = 20;
    const TSpectrum rough = Calculate();

    // every sub-thickness adds its weight's share: the count of the mean thickness
    EXPECT_NEAR(rough.Sum(), smooth.Sum(), 0.005 * smooth.Sum());
    EXPECT_NEAR(smooth.Sum(), 1e12 * 1e-12 * D, 1e-6 * D);

    // The back edge follows the thickness distribution: between 10 % and 90 %
    // of the plateau lie [eps] (D90 - D10), with the Gamma quantiles
    // (Wilson-Hilferty, shape 25, scale 40) D10 = 753.9 and D90 = 1263.2.
    const double K = 0.92320, eps = K * S + S / std::cos(15 * Units::DegToRad);
    const double top = 1e12 * 1e-12 / eps;
    const double width = RisingThrough(rough, top, 0.9) - RisingThrough(rough, top, 0.1);
    EXPECT_NEAR(width, eps * (1263.2 - 753.9), 0.15 * eps * (1263.2 - 753.9));
    const double smoothWidth = RisingThrough(smooth, top, 0.9) - RisingThrough(smooth, top, 0.1);
    EXPECT_LT(smoothWidth, 2.0);
    // the plateau near the surface is that of the smooth layer
    EXPECT_NEAR(rough.Data[1800], smooth.Data[1800], 1e-6 * top);

    // the model is as before
    EXPECT_EQ(layer.D, D);
    EXPECT_EQ(layer.LayerRoughness.RoughnessType, 3);
    EXPECT_EQ(::Setup->NdO, 1e12);
}

// A thickness distribution many times wider than its mean keeps the mean
// amount: with a stopping so low that every island lies within the beam's
// range, the count is that of the smooth layer, D.
TEST_F(Variants, AWideGammaThicknessKeepsTheCount)
{
    const double D = 100;
    GoldLayer(D, 1e-4);
    TLayer& layer = Target->Layer(1);
    layer.LayerRoughness.RoughnessType = RoughnessTypGamma;
    for (const double fwhm : {200.0, 2e3, 1e4}) {
        SCOPED_TRACE(fwhm);
        layer.s2 = std::pow(fwhm / (2 * std::sqrt(2 * std::log(2.0))), 2);
        EXPECT_NEAR(Calculate().Sum(), D, 0.005 * D);
    }
}

// Au 590 on Si (2 MeV 4He, real stopping and Rutherford cross sections) with
// a Gamma thickness distribution of the gold up to widths many times its
// mean. The part of the surface under less than 10 of gold (the
// distribution's probability below 10, integrated here from its density)
// gives nearly the bare substrate's Si signal, so the Si counts lie above 95 %
// of that part of the bare substrate's counts and, the gold slowing the ions
// into the cut-off, not above the bare substrate's. The gold's counts are
// those of the mean amount while the gold lies within the beam's range; at
// most, each part of the surface under 10 or more gives the counts of bulk
// gold and each part under less those of 10.
TEST_F(Variants, RoughLayersOfAnyWidthKeepTheBareSurfaceAndTheMeanAmount)
{
    const double D = 590;
    auto counts = [](int Z) {
        Calc->ElementSpectrum = true;
        Simulate->SimulationAborted = false;
        Simulate->CreateSpectrum(0, {});
        Simulate->StartCalculateSpectrum();
        const double n = SpectrumElements[size_t(Z)][0] ? SpectrumElements[size_t(Z)][0]->Sum() : 0;
        const double total = Spectrum->Sum();
        Simulate->DoneSpectrum();
        EXPECT_TRUE(std::isfinite(total));
        return n;
    };
    auto variance = [](double fwhm) { return std::pow(fwhm / (2 * std::sqrt(2 * std::log(2.0))), 2); };
    // the probability of a Gamma distribution of mean D and FWHM w below x:
    // with shape k = D^2 / s2, scale s2 / D and s = t^k it is the integral of
    // exp(-s^(1/k)) / Gamma(k + 1) from 0 to (x / scale)^k, a smooth one
    // (Simpson's rule; at s = (x / scale)^k (i / n), s^(1/k) is x / scale
    // (i / n)^(1/k))
    auto below = [&](double fwhm, double x) {
        const double s2 = variance(fwhm);
        const double k = D * D / s2, u = x / (s2 / D);
        const int n = 2000;
        double sum = 0;
        for (int i = 1; i <= n; ++i)
            sum += std::exp(-u * std::pow(double(i) / n, 1 / k)) * (i == n ? 1 : (i % 2 ? 4 : 2));
        return (sum + 1) * std::pow(u, k) / n / 3 / std::tgamma(k + 1);
    };

    refcases::caseA();
    Target->Layer(2).D = 4e6; // bulk Si
    TLayer& gold = Target->Layer(1);
    const double auSmooth = counts(79), siSmooth = counts(14);
    gold.D = 10;
    const double au10 = counts(79);
    gold.D = 1e5;
    const double auBulk = counts(79);
    gold.D = 0;
    const double siBare = counts(14);
    gold.D = D;
    ASSERT_GT(siBare, 0);
    EXPECT_LE(siSmooth, siBare);

    gold.LayerRoughness.RoughnessType = RoughnessTypGamma;
    for (double fwhm : {0.0, 590.0, 5e3, 1e4, 3e4, 1e5, 1e20, 1e100}) {
        SCOPED_TRACE(fwhm);
        gold.s2 = variance(fwhm);
        const double bare = fwhm > 0 ? below(fwhm, 10) : 0;
        const double si = counts(14), au = counts(79);
        EXPECT_GE(si, 0.95 * bare * siBare);
        EXPECT_LE(si, siBare * (1 + 1e-9));
        EXPECT_LE(au, bare * au10 + (1 - bare) * auBulk);
        if (fwhm <= 590) {
            EXPECT_NEAR(au, auSmooth, 0.02 * auSmooth);
        }
        EXPECT_EQ(gold.D, D);
    }
}

namespace {

// 2 MeV 4He at normal incidence, 150 degrees, 2 keV per channel, NdO 1e12:
// a layer of element Z and thickness D with a Gamma thickness distribution
// on Si 2000, with the calculation's low accuracy and a cut-off of 400 keV
// (so that the many spectra of a sweep are quick).
void RoughLayerOnSilicon(int Z, double D, double Resolution)
{
    refcases::emptyModel();
    refcases::caseASetup();
    ::Setup->SetTheta(150 * Units::DegToRad);
    ::Setup->SetBeta(30 * Units::DegToRad);
    ::Setup->SSDEnergyResolution.SetFWHM(Resolution);
    ::Setup->Calibration.Set_a(2);
    Calc->ElectronicStoppingModel = 1;
    Calc->ElectronicStragglingModel = 2;
    Calc->ScreeningModel = 1;
    Calc->Accuracy = 1;
    Calc->EMin = 400;
    refcases::addLayer({{Z, 1.0}}, D);
    refcases::addLayer({{14, 1.0}}, 2000);
    Target->AddRBSRutherford(Projectile->Z, Projectile->M, 0, *ListOfCrSecs);
    Target->Layer(1).LayerRoughness.RoughnessType = RoughnessTypGamma;
}

double VarianceOfFWHM(double fwhm) { return std::pow(fwhm / Units::SigmaToFWHM, 2); }

} // namespace

// The spectrum of a layer with a Gamma thickness distribution follows the
// width smoothly at any number of thickness steps, also where the window
// of steps around the mean thickness reaches down to no thickness and the
// steps over the whole distribution take over (a FWHM of 1.17741 times the
// thickness with 10 steps, 0.94193 with 20): over widths around there in
// steps of 2e-4 of the thickness and over 0.3 to 2 times the thickness in
// steps of 0.01, the largest change of a channel from one width to the next
// is at most five times the median of those of the five steps on either
// side. (Gold and nickel: a wide peak seen with 15 keV resolution and a
// narrow one seen with 3 keV.)
TEST_F(Variants, ARoughLayersSpectrumFollowsItsWidthWithoutAJump)
{
    struct Sweep {
        double From, Step;
        int Count;
    };
    auto worst = [&](double D, int Num, const Sweep& sweep, double& at) {
        Calc->NumDVariation = Num;
        std::vector<TSpectrum> spectra;
        for (int k = 0; k < sweep.Count; ++k) {
            Target->Layer(1).s2 = VarianceOfFWHM((sweep.From + k * sweep.Step) * D);
            spectra.push_back(Calculate());
        }
        std::vector<double> change;
        for (size_t k = 0; k + 1 < spectra.size(); ++k) {
            double m = 0;
            for (size_t c = 0; c < spectra[k].Data.size(); ++c)
                m = std::max(m, std::fabs(spectra[k + 1].Data[c] - spectra[k].Data[c]));
            change.push_back(m);
        }
        double ratio = 0;
        for (size_t k = 0; k < change.size(); ++k) {
            std::vector<double> around;
            for (size_t j = k >= 5 ? k - 5 : 0; j <= std::min(k + 5, change.size() - 1); ++j)
                if (j != k)
                    around.push_back(change[j]);
            std::nth_element(around.begin(), around.begin() + long(around.size() / 2), around.end());
            const double r = change[k] / around[around.size() / 2];
            if (r > ratio) {
                ratio = r;
                at = sweep.From + (double(k) + 0.5) * sweep.Step;
            }
        }
        return ratio;
    };
    const struct {
        int Z;
        double D, Resolution;
    } layers[] = {{79, 590, 15}, {28, 500, 3}};
    const struct {
        int Num;
        double Switch; // FWHM / D
    } counts[] = {{10, 1.17741}, {20, 0.94193}};
    for (const auto& layer : layers) {
        RoughLayerOnSilicon(layer.Z, layer.D, layer.Resolution);
        for (const auto& n : counts) {
            SCOPED_TRACE(testing::Message() << "Z " << layer.Z << ", " << n.Num << " steps");
            double at = 0;
            EXPECT_LE(worst(layer.D, n.Num, {n.Switch - 0.01, 2e-4, 101}, at), 5) << "FWHM / D " << at;
            EXPECT_LE(worst(layer.D, n.Num, {0.3, 0.01, 171}, at), 5) << "FWHM / D " << at;
        }
    }
}

// The roughness of a layer, fitted to a measurement made at a FWHM of 1.18
// times its thickness with the default 10 thickness steps (Poisson noise on
// about 40 000 counts in the top channels), converges from 1.12 and from 1.24 times
// the thickness, on either side of where the steps over the whole
// distribution take over (1.17741), to the same value within its error,
// the measurement's within three errors.
TEST_F(Variants, TheRoughnessIsFittedAcrossTheChangeOfTheSteps)
{
    const double D = 590, truth = VarianceOfFWHM(1.18 * D);
    RoughLayerOnSilicon(79, D, 15);
    ::Setup->Calibration.Set_a(1);
    Calc->NumDVariation = 10;
    TLayer& gold = Target->Layer(1);
    gold.s2 = truth;
    TSpectrum measured = Calculate();
    std::mt19937 rng(85);
    for (double& n : measured.Data)
        if (n > 0)
            n = double(std::poisson_distribution<long>(n)(rng));
    Regions->SetNumRegions(1);
    Regions->Region(1).SetMinChannel(1400);
    Regions->Region(1).SetMaxChannel(1850);
    Regions->Chi2Evaluation = 0;

    std::vector<double> fitted, errors;
    for (const double start : {1.12, 1.24}) {
        SCOPED_TRACE(start);
        gold.s2 = VarianceOfFWHM(start * D);
        double chi2 = 0;
        bool failed = true;
        std::string reason;
        Simfit::Fit(false, false, true, false, 1, 0, measured, 200, 1e-4, true, 0, chi2, failed, reason);
        const Simfit::TFitSummary& s = Simfit::LastFitSummary();
        EXPECT_FALSE(failed) << reason;
        EXPECT_EQ(s.End, Simfit::TFitEnd::Converged) << s.Ending;
        ASSERT_EQ(s.Errors.size(), 1u);
        ASSERT_GT(s.Errors[0], 0);
        fitted.push_back(gold.s2);
        errors.push_back(s.Errors[0]);
        EXPECT_LT(std::fabs(gold.s2 - truth), 3 * s.Errors[0]) << gold.s2 << " +- " << s.Errors[0];
    }
    EXPECT_LE(std::fabs(fitted[0] - fitted[1]), std::max(errors[0], errors[1]));
}

// A thickness distribution is read from its file for every calculation; a
// file that cannot be read refuses the calculation with the part, the layer,
// the file and the reason, instead of calculating the layer smooth. Nothing
// is opened that could block (a pipe) or never end (a device).
TEST_F(Variants, ADistributionFileThatCannotBeReadRefusesTheCalculation)
{
    GoldLayer(100);
    Calc->NumDVariation = 4;
    TLayerRoughness& r = Target->Layer(1).LayerRoughness;
    r.RoughnessType = RoughnessTypFile;
    r.FileName = path("rough.dat");
    testsupport::writeFile(r.FileName, "50 0\n100 1\n150 0\n");
    EXPECT_GT(Calculate().Sum(), 0);

    const std::string fifo = path("pipe.dat");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = path("folder.dat");
    std::filesystem::create_directory(folder);
    const std::string loop = path("loop.dat");
    std::filesystem::create_symlink(path("loop2.dat"), loop);
    std::filesystem::create_symlink(loop, path("loop2.dat"));
    const std::string huge = path("huge.dat");
    testsupport::writeFile(huge, "0 0\n");
    std::filesystem::resize_file(huge, 300ull << 20); // sparse: nothing is written
    const std::string text = path("text.dat");
    testsupport::writeFile(text, "50 0\n100 1\nsee notebook\n150 0\n");
    const struct {
        std::string file, reason;
    } cases[] = {
        {fifo, "File " + fifo + " is not a regular file."},
        {folder, "File " + folder + " is not a regular file."},
        {loop, "File " + loop + " could not be read: Too many levels of symbolic links."},
        {huge, "File " + huge + " is larger than 64 MB."},
        {path("missing.dat"), "File " + path("missing.dat") + " could not be found."},
        {"/dev/zero", "File /dev/zero is not a regular file."},
        {text, "File " + text + ": line 3 \"see notebook\" is neither numbers nor a comment."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        r.FileName = c.file;
        try {
            Calculate();
            ADD_FAILURE() << "calculated";
        } catch (const EEngineError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Problem initialising target, foil or window: Target layer 1 roughness distribution: " +
                          c.reason);
        }
        Simulate->DoneSpectrum();
        EXPECT_EQ(r.RoughnessType, RoughnessTypFile);
        EXPECT_FALSE(Simulate->CalculatingSpectrum());
    }
    // Readable again: the calculation goes on.
    r.FileName = path("rough.dat");
    EXPECT_GT(Calculate().Sum(), 0);
}

// A stopping table is read whole or not at all: a line that would cut it
// short or change it refuses the calculation, naming the file and the line,
// instead of calculating with the part before it.
TEST_F(Variants, AStoppingTableThatCannotBeUsedWholeRefusesTheCalculation)
{
    GoldLayer(100);
    const std::string file = Path->StopDataPath + "STOP_2_4_79.DAT";
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"E S\n0 0.1\n1000 0.1\nsee notebook\n20000 0.1\n",
         ": line 4 \"see notebook\" is neither numbers nor a comment."},
        {"E S\n0 0.1\n1000 0.1\n20000 -0.1\n", ": line 4 \"20000 -0.1\" gives a negative value."},
        {"E S\n0 0.1\n1000 0.1\n500 0.1\n20000 0.1\n",
         ": line 4 \"500 0.1\" gives an energy not above the one of line 3."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        testsupport::writeFile(file, c.text);
        ListOfStops->Reset();
        try {
            Calculate();
            ADD_FAILURE() << "calculated";
        } catch (const EEngineError& e) {
            EXPECT_EQ(std::string(e.what()), "Problem initialising target, foil or window: Unable to read file " +
                                                 file + ". File " + file + c.reason);
        }
        Simulate->DoneSpectrum();
    }
    // The whole table calculates.
    WriteConstantStopping(2, 4, 79, 0.1);
    ListOfStops->Reset();
    EXPECT_GT(Calculate().Sum(), 0);
}

// Stopping the physics does not allow (0, 1e-300, 1e300, 1e308 keV per
// 1e15 atoms/cm2) refuses the calculation naming the file and the line,
// instead of a spectrum squeezed into a few channels or spread to nothing.
TEST_F(Variants, AStoppingTableOutsideWhatPhysicsAllowsRefusesTheCalculation)
{
    GoldLayer(100);
    const std::string file = Path->StopDataPath + "STOP_2_4_79.DAT";
    for (const char* value : {"0", "1e-300", "1e300", "1e308"}) {
        SCOPED_TRACE(value);
        testsupport::writeFile(file, std::string("E S\n0 ") + value + "\n20000 " + value + "\n");
        ListOfStops->Reset();
        const std::string error = CalculationError();
        EXPECT_EQ(error, "Problem initialising target, foil or window: Unable to read file " + file + ". File " + file +
                             ": line 2 \"0 " + value + "\" gives a stopping of " +
                             Modelcheck::ValueText(std::stod(value)) +
                             ", outside 1e-09 to 1000 keV per 1e15 atoms/cm².");
    }
}

// A correction the options ask for is made or the calculation is refused
// naming the file and the line: a damaged Yang file never turns Chu + Yang
// straggling into Chu's, missing universal screening tables never turn
// universal screening into Andersen's. An option that does not need the
// file calculates.
TEST_F(Variants, ACorrectionThatCannotBeReadRefusesTheCalculationThatNeedsIt)
{
    GoldLayer(100);
    Calc->Straggling = true;
    const std::string yang = Path->StopDataPath + "YANG_COEFF.DAT";
    const std::string header = "Yang\nH = ...\n Z A1 A2 A3 A4\n";
    auto error = [this] { return CalculationError(); };
    const std::string refused = "Problem initialising target, foil or window: Unable to read file ";
    // (the folder holds links to the shipped files: the link goes, not the file)
    // (an empty or header-only table is no table of zeros)
    const std::string ended = ": the file ends before its first record";
    const struct {
        std::string text;
        int line;
        std::string after;
    } damaged[] = {
        {header + " 79 0.1 -0.8 nan -1.0\n", 4, ""},
        {header + " 79 0.1 -0.8 1,0 -1.0\n", 4, ""},
        {"", 1, ended},
        {header, 4, ended},
    };
    for (const auto& c : damaged) {
        SCOPED_TRACE(c.text);
        QFile::remove(QString::fromStdString(yang));
        testsupport::writeFile(yang, c.text);
        EXPECT_FALSE(StraggDataYang->ReadData());
        Calc->ElectronicStragglingModel = ElStraggYang;
        EXPECT_EQ(error(), refused + yang + ". The file is corrupt. Line " + std::to_string(c.line) +
                               " holds no element and four finite coefficients" + c.after +
                               ". Chu + Yang straggling needs it.");
        Calc->ElectronicStragglingModel = ElStraggChu;
        EXPECT_EQ(error(), "");
    }
    testsupport::writeFile(yang, header + " 79 0.1 -0.8 0.2 -1.0\n");
    ASSERT_TRUE(StraggDataYang->ReadData());
    Calc->ElectronicStragglingModel = ElStraggYang;
    EXPECT_EQ(error(), "");

    // The heavy ions' screening-length factors: an empty LCORRHI.DAT
    // refuses Chu + Yang straggling of lithium, not of helium.
    const std::string lcorr = Path->StopDataPath + "LCORRHI.DAT";
    const std::string lcorrShipped = testsupport::readFile(lcorr);
    QFile::remove(QString::fromStdString(lcorr));
    testsupport::writeFile(lcorr, "");
    EXPECT_FALSE(LambdaCorr->ReadData());
    EXPECT_EQ(error(), "");
    Projectile->Z = 3;
    Projectile->M = 7.016;
    ListOfCrSecs->Reset();
    WriteConstantStopping(3, 7, 79, 0.1);
    WriteConstantStopping(3, 7, 14, 0.1);
    AddRutherford();
    EXPECT_EQ(error(), refused + lcorr +
                           ". The file is corrupt. Line 1 holds no element and factor that is finite and not "
                           "negative: the file ends before its first record. Chu + Yang straggling of heavy ions "
                           "needs it.");
    testsupport::writeFile(lcorr, lcorrShipped);
    ASSERT_TRUE(LambdaCorr->ReadData());
    EXPECT_EQ(error(), "");

    // Universal screening without its tables.
    Calc->ScreeningModel = ScreeningUniversal;
    const std::string missing = Path->StopDataPath + "no-such-folder/Universal_CS.dat";
    TUniversal* shipped = ::Universal;
    ::Universal = new TUniversal(missing);
    EXPECT_EQ(error(), refused + missing + ". The file could not be found. Universal screening needs it.");
    delete ::Universal;
    ::Universal = shipped;
    Calc->ScreeningModel = ScreeningAndersen;
    EXPECT_EQ(error(), "");
}

// A well-formed table that leaves an element out gives it the factor 1 and
// the calculation says so naming the element, where its options use the
// table: Yang's coefficients for the elements the beam crosses under
// Chu + Yang straggling, the screening-length factors for ions from
// lithium on.
TEST_F(Variants, AnElementACorrectionTableLeavesOutIsNamedWhereTheCalculationUsesIt)
{
    GoldLayer(100);
    const std::string yang = Path->StopDataPath + "YANG_COEFF.DAT", lcorr = Path->StopDataPath + "LCORRHI.DAT";
    const std::string yangShipped = testsupport::readFile(yang), lcorrShipped = testsupport::readFile(lcorr);
    const std::string header = "Yang\nH = ...\n Z A1 A2 A3 A4\n";
    auto put = [](const std::string& file, const std::string& text) {
        QFile::remove(QString::fromStdString(file));
        testsupport::writeFile(file, text);
    };
    auto remark = [] { return Calcremarks::CorrectionsNotTabulated(TCalcContext::Program()); };
    const std::string noGold =
        yang + " holds no coefficients for Au (Z 79): Chu + Yang straggling in it is calculated with Yang's "
               "correction factor 1.";
    const struct {
        const char* what;
        std::string table;
        bool straggling;
        int model;
        std::string remark;
    } cases[] = {
        {"gold left out, Chu + Yang", header + " 78 -0.3 -0.8 0.2 -1.0\n 80 -0.3 -0.8 0.2 -1.0\n", true, ElStraggYang,
         noGold},
        {"gold listed, Chu + Yang", header + " 79 -0.3 -0.8 0.2 -1.0\n", true, ElStraggYang, ""},
        {"gold left out, Chu", header + " 78 -0.3 -0.8 0.2 -1.0\n", true, ElStraggChu, ""},
        {"gold left out, straggling off", header + " 78 -0.3 -0.8 0.2 -1.0\n", false, ElStraggYang, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put(yang, c.table);
        ASSERT_TRUE(StraggDataYang->ReadData());
        Calc->Straggling = c.straggling;
        Calc->ElectronicStragglingModel = c.model;
        EXPECT_EQ(remark(), c.remark);
        // The calculation is made.
        EXPECT_EQ(CalculationError(), "");
    }
    put(yang, yangShipped);
    ASSERT_TRUE(StraggDataYang->ReadData());
    EXPECT_EQ(remark(), "");

    // Heavy ions: helium needs no factor, lithium does (neither has a line).
    Calc->Straggling = true;
    Calc->ElectronicStragglingModel = ElStraggYang;
    put(lcorr, "1 1.0\n4 1.06\n");
    ASSERT_TRUE(LambdaCorr->ReadData());
    EXPECT_EQ(remark(), "");
    Projectile->Z = 3;
    Projectile->M = 7.016;
    ListOfCrSecs->Reset();
    WriteConstantStopping(3, 7, 79, 0.1);
    WriteConstantStopping(3, 7, 14, 0.1);
    AddRutherford();
    EXPECT_EQ(remark(), lcorr + " holds no screening-length factor for Li (Z 3): it is calculated with the factor 1.");
    EXPECT_EQ(CalculationError(), "");
    Calc->Straggling = false;
    EXPECT_EQ(remark(), "");
    put(lcorr, lcorrShipped);
    ASSERT_TRUE(LambdaCorr->ReadData());
    Calc->Straggling = true;
    EXPECT_EQ(remark(), "");
}

// No calculation answers with counts that are not finite numbers: where
// the counts pass the range of numbers (the pile-up of 1e300 particles·sr
// squares them), the calculation is refused naming the spectrum, the
// channel and its count.
TEST_F(Variants, ASpectrumBeyondTheRangeOfNumbersIsRefused)
{
    GoldLayer(100);
    ::Setup->NdO = 1e300;
    ::Setup->CalculatePileup = true;
    ::Setup->TReal = 1;
    ::Setup->PulseRiseTime = 1e-6;
    const std::string error = CalculationError();
    EXPECT_TRUE(error.starts_with("Problem calculating spectrum: the spectrum holds ")) << error;
    EXPECT_NE(error.find(" counts in channel "), std::string::npos) << error;
    EXPECT_TRUE(error.ends_with(" (particles * solid angle = 1e+300).")) << error;
    // Without the pile-up the counts are finite.
    ::Setup->CalculatePileup = false;
    const TSpectrum s = Calculate();
    EXPECT_NEAR(s.Sum(), 1e300 * 1e-12 * 100, 1e-6 * 1e290);
}

TEST_F(Variants, ThicknessDistributionsOfTargetAndFoilNest)
{
    GoldLayer(300);
    AddLayer(*Foil, {{6, 1.0}}, 200);
    Target->Layer(1).LayerRoughness.RoughnessType = 3;
    Target->Layer(1).s2 = 50 * 50;
    Foil->Layer(1).LayerRoughness.RoughnessType = 3;
    Foil->Layer(1).s2 = 40 * 40;
    Calc->NumDVariation = 3;
    Calc->LogFile = true;
    const TSpectrum s = Calculate();
    EXPECT_EQ(CountLines(Log(), "Generation: 1"), 9);
    EXPECT_NEAR(s.Sum(), 300, 0.01 * 300);
    EXPECT_EQ(Foil->Layer(1).D, 200);
    EXPECT_EQ(Target->Layer(1).D, 300);
}

TEST_F(Variants, SubstrateRoughness)
{
    GoldLayer(1000);
    const TSpectrum smooth = Calculate();
    Calc->LogFile = true;
    Target->SubstrateRoughness = 1;

    {
        // A nearly flat surface gives the smooth spectrum, in one group.
        Target->RoughnessFWHM = 0.01 * Units::DegToRad;
        Calc->NumAlphaVariation = 1;
        Calc->SubstrateRoughnessDim = 0;
        const TSpectrum s = Calculate();
        EXPECT_NEAR(s.Sum(), smooth.Sum(), 1e-3 * smooth.Sum());
        EXPECT_EQ(CountLines(Log(), "Generation: 1"), 1);
        // The log's distribution: 181 tilts whose portions add up to 1.
        const std::string log = Log();
        const size_t at = log.find("Psi Alpha   Beta     Portion");
        ASSERT_NE(at, std::string::npos);
        std::istringstream in(log.substr(at));
        std::string line;
        std::getline(in, line);
        double total = 0;
        int rows = 0;
        while (std::getline(in, line) && line.size() > 1) {
            std::istringstream row(line);
            double psi, a, b, portion;
            row >> psi >> a >> b >> portion;
            total += portion;
            ++rows;
        }
        EXPECT_EQ(rows, 181);
        EXPECT_NEAR(total, 1.0, 1e-9);
    }
    {
        // A rough surface in 2, 2.5 and 3 dimensions: finite spectra, and the
        // model as before.
        Target->RoughnessFWHM = 20 * Units::DegToRad;
        Calc->NumAlphaVariation = 10;
        for (int dim : {0, 1, 2}) {
            for (int model : {1, 2}) {
                Target->SubstrateRoughness = model;
                Calc->SubstrateRoughnessDim = dim;
                const TSpectrum s = Calculate();
                EXPECT_GT(s.Sum(), 0.5 * smooth.Sum()) << dim << " " << model;
                EXPECT_TRUE(std::isfinite(s.Sum())) << dim << " " << model;
                EXPECT_EQ(::Setup->Alpha(), 0.0);
                EXPECT_NEAR(::Setup->Beta(), 15 * Units::DegToRad, 1e-12);
                EXPECT_EQ(::Setup->NdO, 1e12);
                EXPECT_EQ(Target->SubstrateRoughness, model);
            }
        }
    }
    {
        // A dimension with no azimuth range is refused before any pass.
        Calc->SubstrateRoughnessDim = 7;
        Simulate->CreateSpectrum(0, {});
        std::string finding;
        try {
            Simulate->StartCalculateSpectrum();
        } catch (const EInvalidValue& e) {
            finding = e.Finding;
        }
        EXPECT_EQ(Spectrum->Sum(), 0.0);
        Simulate->DoneSpectrum();
        EXPECT_EQ(finding, "Calculation dimension of substrate roughness = 7 (0 to 2)");
        EXPECT_EQ(::Setup->NdO, 1e12);
    }
}

TEST_F(Variants, LiveTimeAndPileupInTheCalculation)
{
    GoldLayer(1000);
    Calc->ElementSpectrum = true;
    const TSpectrum plain = Calculate();

    // live time scales the total and the element spectra
    ::Setup->CalculateLiveTimeCorrection = true;
    ::Setup->TReal = 100;
    ::Setup->TLive = 80;
    Simulate->SimulationAborted = false;
    Simulate->CreateSpectrum(0, {});
    Simulate->StartCalculateSpectrum();
    EXPECT_NEAR(Spectrum->Sum(), 0.8 * plain.Sum(), 1e-9 * plain.Sum());
    ASSERT_TRUE(SpectrumElements[79][0]);
    EXPECT_NEAR(SpectrumElements[79][0]->Sum(), 0.8 * plain.Sum(), 1e-9 * plain.Sum());
    Simulate->DoneSpectrum();

    // no real time: no correction
    ::Setup->TReal = 0.5e-6;
    EXPECT_DOUBLE_EQ(Calculate().Sum(), plain.Sum());

    // pile-up (fast model) is added to the spectrum and kept apart
    ::Setup->CalculateLiveTimeCorrection = false;
    ::Setup->CalculatePileup = true;
    ::Setup->TReal = 1e-3; // a high count rate
    ::Setup->FastTime = 1e-6;
    Calc->PUModel = 1;
    Simulate->SimulationAborted = false;
    Simulate->CreateSpectrum(0, {});
    Simulate->StartCalculateSpectrum();
    ASSERT_TRUE(PileupSpectrum);
    EXPECT_EQ(PileupSpectrum->FileName, "Pile-up");
    EXPECT_EQ(PileupSpectrum->HighChannel, std::min(2 * plain.HighChannel, 8192));
    const double N = plain.Sum(), tau = 1e-6, q = std::exp(-N / 1e-3 * tau) / 1e-3;
    EXPECT_NEAR(PileupSpectrum->Sum(), -q * tau * N * N, 1e-6 * q * tau * N * N);
    for (int c : {500, 1500, 2500, 3000})
        EXPECT_NEAR(Spectrum->Data[size_t(c)], plain.Data[size_t(c)] + PileupSpectrum->Data[size_t(c)], 1e-9);
    Simulate->DoneSpectrum();

    // the accurate model takes the rise time and the rejector from the setup
    Calc->PUModel = 0;
    ::Setup->PulseRiseTime = 2e-6;
    ::Setup->PUROn = true;
    ::Setup->PURTime = 5e-7;
    Simulate->SimulationAborted = false;
    Simulate->CreateSpectrum(0, {});
    Simulate->StartCalculateSpectrum();
    ASSERT_TRUE(PileupSpectrum);
    TSpectrum s = plain, p;
    Upileup::TPileupSettings set;
    set.TReal = 1e-3;
    set.PulseRiseTime = 2e-6;
    set.PUROn = true;
    set.PURTime = 5e-7;
    set.PulseLength = 2e-6;
    ASSERT_TRUE(Upileup::CalculatePileup(s, p, 0, true, set));
    for (int c : {1700, 3300, 3500})
        EXPECT_NEAR(PileupSpectrum->Data[size_t(c)], p.Data[size_t(c)], 1e-12 + 1e-9 * std::fabs(p.Data[size_t(c)]));
    EXPECT_GT(p.Data[3500], 0.0);
    Simulate->DoneSpectrum();
}

TEST_F(Variants, AnErrorInAVariantRestoresTheModel)
{
    GoldLayer(1000);
    TLayer& layer = Target->Layer(1);
    layer.LayerRoughness.RoughnessType = 3;
    layer.s2 = 100 * 100;
    Calc->NumDVariation = 5;
    int reports = 0;
    Status->EventPump = [&] {
        if (++reports == 3)
            throw std::runtime_error("stop");
    };
    EXPECT_THROW(Calculate(), std::runtime_error);
    EXPECT_EQ(layer.D, 1000);
    EXPECT_EQ(layer.LayerRoughness.RoughnessType, 3);
    EXPECT_EQ(::Setup->NdO, 1e12);

    layer.LayerRoughness.RoughnessType = 0;
    Target->SubstrateRoughness = 2;
    Target->RoughnessFWHM = 10 * Units::DegToRad;
    reports = 0;
    EXPECT_THROW(Calculate(), std::runtime_error);
    Status->EventPump = nullptr;
    EXPECT_EQ(::Setup->Alpha(), 0.0);
    EXPECT_NEAR(::Setup->Beta(), 15 * Units::DegToRad, 1e-12);
    EXPECT_EQ(::Setup->NdO, 1e12);
    EXPECT_EQ(Target->SubstrateRoughness, 2);
}
