// Saved documents stay byte for byte what earlier builds wrote: a native
// document and an old text data file, both full of non-default model codes,
// are compared with reference files kept under tests/data/datafiles/golden.
// Each is checked twice: written from a model built here, and read from that
// reference and saved again (compared with a second reference).
//
// After a deliberate change of the file formats the reference files are
// renewed with TARVEX_GOLDEN_OUT=<folder> (the test then also copies what it
// wrote, with the volatile fields masked, into that folder).
#include "datafiles/legacy/simio.h"
#include "datafiles/xml/idfio.h"
#include "datafilesfixture.h"
#include "support/documentmodel.h"

#include "engine/rbscolors.h"
#include "engine/regions.h"
#include "engine/spectrum.h"
#include "foundation/datetime.h"
#include "foundation/globals.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/crsecio.h"
#include "physics/isotope.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cmath>
#include <cstdlib>
#include <memory>

using namespace Idfio;

namespace {

constexpr double kDeg = M_PI / 180.0;

// The objects of a native document, and the chart settings of a text data
// file.
struct Model : testsupport::TDocumentModel {
    Simio::TTVDChart tvdChart;
};

using testsupport::MakeLayer;

std::unique_ptr<TSpectrum> MakeSpectrum(const std::string& name, int high, double scale)
{
    auto s = std::make_unique<TSpectrum>();
    s->FileName = name;
    s->HighChannel = high;
    for (int i = 0; i <= high; ++i)
        s->Data[static_cast<size_t>(i)] = scale * i + 0.125;
    return s;
}

// Every model code away from its default wherever the formats store it.
void BuildModel(Model& m, const std::string& folder)
{
    TSetup& s = m.setup;
    s.SetAlpha(7 * kDeg);
    s.SetBeta(31 * kDeg);
    s.SetTheta(160 * kDeg);
    s.E0 = 1987.25;
    s.NdO = 2.5e11;
    s.Calibration.Set_a(2.05);
    s.Calibration.Set_b(-8.5);
    s.Calibration.Set_c(0.00025);
    s.Calibration.UseElementCalibration[1] = true;
    s.Calibration.ElementCalibration[1].Set_a(2.2);
    s.SSDEnergyResolution.SetFWHM(15.5);
    s.BeamSpread.slow = 1.1;
    s.BeamSpread.sup = 3.3;
    s.DetectorType = 1;
    s.TOFLength = 0.75;
    s.TOFTimeResolution.SetFWHM(2e-10);
    MakeLayer(s.DetectorLayer, 80, {{"Au", 1.0}});
    s.TReal = 300;
    s.TLive = 290;
    s.PUROn = true;
    s.CalculatePileup = true;

    TCalc& c = m.calc;
    c.Reset();
    c.dEin = 15;
    c.dEout = 120;
    c.EMin = 20;
    c.Straggling = true;
    c.ElectronicStragglingModel = 3; // Yang
    c.StragglingShape = 0;           // Gaussian
    c.ElectronicStoppingModel = 2;   // KKK
    c.NuclearStoppingModel = 0;      // none
    c.ScreeningModel = 2;            // L'Ecuyer
    c.Accuracy = 1;                  // low
    c.AccuracyCrSecStragg = 1;
    c.HighEStopping = false;
    c.MultipleScattering = true;
    c.DualScattering = true;
    c.DualScatteringRoughness = 0;
    c.SubstrateRoughnessDim = 2;
    c.PUModel = 0;
    c.NumberofPUIterations = 4;
    c.NumDVariation = 7;
    c.NumAlphaVariation = 11;

    m.projectile.GetAtomData("He", true);
    m.projectile.SetToAbundantIsotope();

    TTarget& t = m.target;
    t.Description = "oxide on silicon";
    TLayer l;
    MakeLayer(l, 1200, {{"O", 0.6}, {"Ti", 0.4}});
    l.StopFactor.SetFactor(2, 0.95);
    l.Porosity.HasPorosity = true;
    l.Porosity.Set_PoreShape(2); // circular
    l.Porosity.Set_Overlapping(false);
    l.Porosity.Set_cV(0.2);
    l.Porosity.Set_D(40);
    l.LayerRoughness.RoughnessType = 3; // Gamma
    l.s2 = 900;
    t.AddLayer(&l);
    MakeLayer(l, 500, {{"Ni", 1.0}});
    l.Porosity.HasPorosity = true;
    l.Porosity.Set_PoreShape(1); // cubical
    l.Porosity.Set_cV(0.05);
    l.Porosity.Set_D(10);
    l.LayerRoughness.RoughnessType = 4; // from a file beside the document
    l.LayerRoughness.FileName = folder + "/rough.dat";
    t.AddLayer(&l);
    MakeLayer(l, 50000, {{"Si", 1.0}});
    t.AddLayer(&l);
    t.SubstrateRoughness = 1; // Lorentz
    t.RoughnessFWHM = 0.08;
    MakeLayer(l, 400, {{"C", 1.0}});
    m.foil.AddLayer(&l);
    MakeLayer(l, 60, {{"Al", 1.0}});
    m.window.AddLayer(&l);

    Crsecio::MakeListOfCrSecs(m.projectile, m.target, m.setup, m.calc, m.list);
    TCrSecData held(4, false);
    held.Typ = CrSecTypRBSData;
    held.ZA = 2, held.MA = m.projectile.M, held.ZB = 2, held.MB = m.projectile.M;
    held.ZAA = 8, held.MAA = 15.9949, held.ZBB = 8, held.MBB = 15.9949;
    held.EMin = 1000, held.EMax = 3000;
    held.AddDataPoint(1000, 1.5, 0, 0, false);
    held.AddDataPoint(3000, 2.5, 0, 0, false);
    m.list.AddCrSec(held, true);

    m.spectra.ExpSpectrum = MakeSpectrum("measured.dat", 40, 2.5);
    m.spectra.ExpSpectrum->StartAcquisition = EncodeDateTime(2021, 3, 4, 5, 6, 7);
    m.spectra.ExpSpectrum->EndAcquisition = EncodeDateTime(2021, 3, 4, 6, 6, 7);
    m.spectra.SimSpectrum = MakeSpectrum("Simulated", 60, 0.75);
    m.spectra.AddSpectrum(MakeSpectrum("Ti", 30, 0.5).get());
    m.graphic.ExpColor = 4, m.graphic.ExpSymbol = 3;
    m.graphic.SimColor = 6, m.graphic.SimSymbol = 2, m.graphic.SimSymbolVisible = true;
    m.graphic.ElementColor = {8};
    m.graphic.ElementSymbol = {5};
    m.graphic.ElementSymbolVisible = {true};
    m.graphic.ElementActive = {true};

    m.chart.XMin = 50;
    m.chart.XMax = 1800;
    m.chart.YMax = 5000;
    m.chart.AutoScale = true;
    m.chart.SmoothingMethod = "(N-1)2N3Htwice";
    m.chart.SmoothingWindow = 7;
    m.tvdChart.XMin = 50;
    m.tvdChart.XMax = 1800;
    m.tvdChart.YMax = 5000;
    m.tvdChart.SimColor = 6;
    m.tvdChart.Autoscale = false;

    m.regions.SetNumRegions(2);
    m.regions.Region(1).SetMinChannel(10);
    m.regions.Region(1).SetMaxChannel(25);
    m.regions.Region(2).SetMinChannel(30);
    m.regions.Region(2).SetMaxChannel(40);
    m.regions.Chi2Evaluation = 1;
}

// The creation time and the program's version change from save to save.
std::string Masked(std::string text)
{
    QString t = QString::fromStdString(text);
    t.replace(QRegularExpression(QStringLiteral("<createtime>[^<]*</createtime>")),
              QStringLiteral("<createtime>*</createtime>"));
    t.replace(QRegularExpression(QStringLiteral("<tarvexversionnr>[^<]*</tarvexversionnr>")),
              QStringLiteral("<tarvexversionnr>*</tarvexversionnr>"));
    t.replace(QRegularExpression(QStringLiteral("file created by TARVEX [^<]*<")),
              QStringLiteral("file created by TARVEX *<"));
    t.replace(QRegularExpression(QStringLiteral("<version>[^<]*</version>")), QStringLiteral("<version>*</version>"));
    return t.toStdString();
}

std::string Golden(const std::string& name) { return testsupport::testDataFile("datafiles/golden/" + name); }

// Compares `written` with the reference; on request leaves a copy to renew it.
void ExpectSameAsGolden(const std::string& written, const std::string& name)
{
    const std::string actual = Masked(testsupport::readFile(written));
    if (const char* out = std::getenv("TARVEX_GOLDEN_OUT"))
        testsupport::writeFile(std::string(out) + "/" + name, actual);
    const std::string expected = Masked(testsupport::readFile(Golden(name)));
    ASSERT_FALSE(expected.empty()) << Golden(name);
    if (actual == expected)
        return;
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    ADD_FAILURE() << name << " differs from the reference at byte " << at
                  << ":\n  written:   " << actual.substr(at > 40 ? at - 40 : 0, 120)
                  << "\n  reference: " << expected.substr(at > 40 ? at - 40 : 0, 120);
}

} // namespace

class DocumentBytes : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        QDir().mkpath(QString::fromStdString(path("docs")));
        testsupport::writeFile(path("docs/rough.dat"), "0 0.2\n100 0.5\n200 0.3\n");
    }
};

TEST_F(DocumentBytes, NativeDocumentWrittenAsBefore)
{
    Model m;
    BuildModel(m, path("docs"));
    const std::string file = path("docs/rich.xtvd");
    ASSERT_TRUE(m.WriteFile(TemplateFile(), file)) << LastMessage();
    ExpectSameAsGolden(file, "rich.xtvd");

    // Read from the reference and saved again. The reader names the
    // simulation after the document it read, so this save has a reference
    // of its own (equal to the first but for that name).
    const std::string copy = path("docs/again.xtvd");
    ASSERT_TRUE(QFile::copy(QString::fromStdString(Golden("rich.xtvd")), QString::fromStdString(copy)));
    Model r;
    ASSERT_EQ(r.ReadFile(copy), TReadResult::Ok) << LastMessage();
    const std::string resaved = path("docs/rich.xtvd");
    ASSERT_TRUE(r.WriteFile(TemplateFile(), resaved)) << LastMessage();
    ExpectSameAsGolden(resaved, "rich-resaved.xtvd");
}

TEST_F(DocumentBytes, TextDataFileWrittenAsBefore)
{
    Model m;
    BuildModel(m, path("docs"));
    const std::string file = path("docs/rich.tvd");
    ASSERT_TRUE(Simio::WriteTVDFile(
        file, m.setup, m.calc, m.projectile, m.target, m.foil, m.list, m.tvdChart,
        {m.spectra.ExpSpectrum.get(), m.spectra.SimSpectrum.get(), m.spectra.Spectrum[0].get()}, false))
        << LastMessage();
    ExpectSameAsGolden(file, "rich.tvd");

    // Read from the reference and saved again (the reader keeps no
    // cross-section block, so this save has a reference of its own).
    Model r;
    r.calc.Reset();
    bool crsecsRead = false;
    ASSERT_TRUE(Simio::ReadTVDFile(Golden("rich.tvd"), r.setup, r.calc, r.projectile, r.target, r.foil, r.list,
                                   r.tvdChart, r.spectra, crsecsRead))
        << LastMessage();
    std::vector<const TSpectrum*> spectra = {r.spectra.ExpSpectrum.get(), r.spectra.SimSpectrum.get()};
    for (const auto& s : r.spectra.Spectrum)
        spectra.push_back(s.get());
    const std::string resaved = path("docs/again.tvd");
    ASSERT_TRUE(Simio::WriteTVDFile(resaved, r.setup, r.calc, r.projectile, r.target, r.foil, r.list, r.tvdChart,
                                    spectra, false))
        << LastMessage();
    ExpectSameAsGolden(resaved, "rich-resaved.tvd");
}
