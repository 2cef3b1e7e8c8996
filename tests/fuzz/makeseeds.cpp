// Writes fuzz seeds with the program's own writers, so that the round trips
// of the fuzz targets start from real writer output: a calculated document
// (native, partial files, older text form, RUMP sample), the calculation log
// of that calculation and the cross-section catalogue of the shipped files.
//
//   fuzz_make_seeds <corpus-dir>     writes <corpus-dir>/<target>/writer-<kind>
//
// Every seed starts with the selector byte that makes its harness read it as
// what it is (see tests/fuzz/harness/); the log is read whole.
#include "harness/fuzzsupport.h"
#include "tests/support/documentmodel.h"

#include "datafiles/legacy/rumpio.h"
#include "datafiles/legacy/simio.h"
#include "datafiles/xml/idfio.h"
#include "engine/calclog.h"
#include "engine/modelobjects.h"
#include "engine/simulate.h"
#include "engine/spectrum.h"
#include "foundation/globals.h"
#include "foundation/textio.h"
#include "foundation/tpath.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/crseclistio.h"
#include "physics/element.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

fs::path Out;

void Seed(const std::string& target, const std::string& kind, int selector, const std::string& content)
{
    fs::create_directories(Out / target);
    std::ofstream f(Out / target / ("writer-" + kind), std::ios::binary | std::ios::trunc);
    if (selector >= 0)
        f.put(static_cast<char>(selector));
    f << content;
    std::printf("%s/writer-%s: %zu bytes\n", target.c_str(), kind.c_str(), content.size() + (selector >= 0));
}

// A scratch file written by `write`, then read as the seed's content.
template <class Write>
void SeedFromFile(const std::string& target, const std::string& kind, int selector, const std::string& name,
                  Write write)
{
    const std::string file = Fuzz::ScratchDir() + "input/" + name;
    if (!write(file)) {
        std::fprintf(stderr, "fuzz_make_seeds: %s could not be written\n", name.c_str());
        std::exit(1);
    }
    Seed(target, kind, selector, Fuzz::ReadScratchFile(file));
}

void AddLayer(TTarget& t, std::initializer_list<std::pair<const char*, double>> elements, double D)
{
    TLayer layer;
    testsupport::MakeLayer(layer, D, elements);
    t.AddLayer(&layer);
}

// 2 MeV helium on gold on silicon behind an aluminium foil, calculated with a
// log; then a rough oxide layer with a stopping factor.
void BuildAndCalculate()
{
    Projectile->GetAtomData("He", true);
    Projectile->SetToAbundantIsotope();
    TSetup& s = *::Setup;
    s.E0 = 2000;
    s.SetTheta(165 * M_PI / 180);
    s.SetAlpha(10 * M_PI / 180);
    s.SetBeta(25 * M_PI / 180);
    s.Calibration.Set_a(20);
    s.Calibration.Set_b(50);
    s.SSDEnergyResolution.SetFWHM(15);
    s.BeamSpread.slow = s.BeamSpread.sup = 1.5;
    s.NdO = 1e10;
    Target->Reset();
    AddLayer(*Target, {{"Au", 1.0}}, 100);
    AddLayer(*Target, {{"Si", 1.0}}, 1000);
    Foil->Reset();
    AddLayer(*Foil, {{"Al", 1.0}}, 200);
    Window->Reset();
    Target->AddRBSRutherford(Projectile->Z, Projectile->M, 0, *ListOfCrSecs);
    Calc->ElectronicStoppingModel = 1;
    Calc->Isotopes = false;
    Calc->AutoStepWidthIn = false;
    Calc->dEin = 20;
    Calc->LogFile = true;
    Simulate->SimulationAborted = false;
    Simulate->CreateSpectrum(0, {});
    Simulate->OpenLogFile();
    Simulate->StartCalculateSpectrum();
    // Written with the documents, not calculated (each layer and a rough one
    // multiply the log): a rough oxide with a stopping factor below.
    AddLayer(*Target, {{"Si", 1.0}, {"O", 2.0}}, 500);
    TLayer& oxide = Target->Layer(Target->NumLayers());
    oxide.LayerRoughness.RoughnessType = 3;
    oxide.s2 = 400;
    oxide.StopFactor.SetFactor(2, 1.05);
    Target->AddRBSRutherford(Projectile->Z, Projectile->M, 0, *ListOfCrSecs);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus-dir>\n", argv[0]);
        return 2;
    }
    Out = argv[1];
    Fuzz::Initialize();
    fs::create_directories(Path->LogFilePath);
    InitSimulate();
    BuildAndCalculate();

    testsupport::TDocumentModel m;
    Idfio::TDocumentObjects o = m.Objects();
    o.Setup = ::Setup;
    o.Calc = Calc;
    o.Projectile = Projectile;
    o.Target = Target;
    o.Foil = Foil;
    o.Window = Window;
    o.CrossSections = ListOfCrSecs;
    m.spectra.SimSpectrum = std::make_unique<TSpectrum>();
    m.spectra.SimSpectrum->SetEqual(*Spectrum);
    // A measured spectrum: the calculated one, rounded to counts.
    m.spectra.ExpSpectrum = std::make_unique<TSpectrum>();
    m.spectra.ExpSpectrum->SetEqual(*Spectrum);
    m.spectra.ExpSpectrum->FileName = "measured.dat";
    for (int i = 0; i <= m.spectra.ExpSpectrum->HighChannel; ++i)
        m.spectra.ExpSpectrum->Data[static_cast<size_t>(i)] = std::round(Spectrum->Data[static_cast<size_t>(i)]);
    Simulate->DoneSpectrum();
    Simulate->CloseLogFile();

    const std::string tmpl = Path->IDFTemplateFileName();
    auto document = [&](const std::string& file) { return Idfio::WriteIDFFile(tmpl, file, o, m.chart, false); };
    SeedFromFile("fuzz_idf", "document", 1, "doc.xtvd", document);
    SeedFromFile("fuzz_idf", "document-in-memory", 0, "doc.xtvd", document);
    SeedFromFile("fuzz_idf", "spectrum", 10, "doc.xtvd", document);
    SeedFromFile("fuzz_idf", "layer", 3, "part.xlay",
                 [&](const std::string& f) { return Idfio::WriteIDFLayerFile(tmpl, f, &Target->Layer(3)); });
    SeedFromFile("fuzz_idf", "target", 4, "part.xtar",
                 [&](const std::string& f) { return Idfio::WriteIDFTargetFile(tmpl, f, Target); });
    SeedFromFile("fuzz_idf", "foil", 5, "part.xfoil",
                 [&](const std::string& f) { return Idfio::WriteIDFFoilFile(tmpl, f, Foil); });
    SeedFromFile("fuzz_idf", "window", 6, "part.xwin",
                 [&](const std::string& f) { return Idfio::WriteIDFWindowFile(tmpl, f, Foil); });
    SeedFromFile("fuzz_idf", "setup", 7, "part.xstp",
                 [&](const std::string& f) { return Idfio::WriteIDFSetupFile(tmpl, f, ::Setup, Projectile); });
    SeedFromFile("fuzz_idf", "calc", 8, "part.xcal",
                 [&](const std::string& f) { return Idfio::WriteIDFCalcFile(tmpl, f, Calc); });

    auto tvd = [&](const std::string& file) {
        Simio::TTVDChart chart;
        return Simio::WriteTVDFile(file, *::Setup, *Calc, *Projectile, *Target, *Foil, *ListOfCrSecs, chart,
                                   {m.spectra.ExpSpectrum.get(), m.spectra.SimSpectrum.get()}, false);
    };
    SeedFromFile("fuzz_tvd", "document", 1, "doc.tvd", tvd);
    SeedFromFile("fuzz_simioparts", "setup", 0, "doc.tvd", tvd);
    SeedFromFile("fuzz_simioparts", "calc", 1, "doc.tvd", tvd);
    SeedFromFile("fuzz_simioparts", "target", 3, "doc.tvd", tvd);
    SeedFromFile("fuzz_simioparts", "layer", 4, "part.lay",
                 [&](const std::string& f) { return Simio::WriteLayerFile(f, Target->Layer(3), true); });
    SeedFromFile("fuzz_simioparts", "layer-elements", 6, "part.lay",
                 [&](const std::string& f) { return Simio::WriteLayerFile(f, Target->Layer(3), false); });

    SeedFromFile("fuzz_lcm", "sample", 1, "sample.lcm", [&](const std::string& f) {
        Rumpio::WriteRUMP_LCMFile(*Target, *Foil, f);
        return fs::exists(f);
    });

    Seed("fuzz_logfile", "calculation", -1, Fuzz::ReadScratchFile(Path->LogFilePath + LogFileName));

    // The catalogue of the shipped cross-section files.
    TTextWriter catalogue;
    TReactListProgressForm progress;
    TReactIgnoredForm ignored;
    Crseclistio::WriteCrSecListFromDirX(Path->CrSecDataPath, catalogue, progress, ignored);
    Seed("fuzz_lists", "catalogue", 0, catalogue.Text());
    return 0;
}
