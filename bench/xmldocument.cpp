// bench-libs: tarvex_datafiles
// Writing and reading a full native document: 45 spectra of 8193 channels
// (measured, smoothed, simulated, pile-up and 41 element spectra).
#include "datafiles/globals.h"
#include "datafiles/xml/idfio.h"
#include "engine/rbscolors.h"
#include "engine/spectrum.h"
#include "foundation/globals.h"
#include "foundation/tpath.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/element.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Builds one document in memory and keeps it for both benchmarks. The globals come first, then the
// atom data path, then the element list, and only after that the GetAtomData calls. The target is
// a single 1000e15 Si layer, the projectile is He at its abundant isotope, and there are 4 named
// spectra plus 41 element spectra.
struct FullDocument {
    FullDocument()
    {
        InitFoundationGlobals();
        MessageDlgX->ShowMessage = false;
        // The atom data is read from the source tree's data directory, which
        // TARVEX_SOURCE_DATA_DIR names at build time.
        Path->AtomDataPath = std::string(TARVEX_SOURCE_DATA_DIR) + "/Atom/";
        InitListOfElements();
        InitDatafilesGlobals();
        calc.Reset();
        TLayer layer;
        TElement si;
        si.GetAtomData("Si", true);
        si.c = 1;
        layer.AddElement(&si);
        layer.D = 1000;
        target.AddLayer(&layer);
        projectile.GetAtomData("He", true);
        projectile.SetToAbundantIsotope();
        // Each spectrum gets channels 0 through MaxSpectrumChannel, filled with scale * (i % 977)
        // + 0.5, so the values repeat every 977 channels. With scale 1.1, channel 1000 gets 1.1 *
        // 23 + 0.5 = 25.8.
        auto fill = [](std::unique_ptr<TSpectrum>& s, double scale) {
            s = std::make_unique<TSpectrum>();
            s->HighChannel = MaxSpectrumChannel;
            for (int i = 0; i <= MaxSpectrumChannel; ++i)
                s->Data[static_cast<size_t>(i)] = scale * (i % 977) + 0.5;
        };
        fill(spectra.ExpSpectrum, 1.0);
        fill(spectra.ExpSmoothSpectrum, 0.9);
        fill(spectra.SimSpectrum, 1.1);
        fill(spectra.PileupSpectrum, 0.01);
        // The element spectra have scales 0.1 up to 4.1 and are named "element 1" through "element
        // 41".
        for (int k = 0; k < 41; ++k) {
            std::unique_ptr<TSpectrum> s;
            fill(s, 0.1 * (k + 1));
            s->FileName = "element " + std::to_string(k + 1);
            spectra.AddSpectrum(s.get());
        }
        // The file sits in the fixture's temporary directory. That directory lasts as long as the
        // static fixture does.
        file = dir.filePath("full.xtvd").toStdString();
        templateFile = std::string(TARVEX_SOURCE_DATA_DIR) + "/XML/IDF_Template.xml";
    }
    // Only Setup, Calc, Projectile, Target and Spectra are set; every other field keeps its
    // default. The pointers refer to fixture members, so they stay valid while the fixture lives.
    Idfio::TDocumentObjects Objects()
    {
        Idfio::TDocumentObjects o;
        o.Setup = &setup;
        o.Calc = &calc;
        o.Projectile = &projectile;
        o.Target = &target;
        o.Spectra = &spectra;
        return o;
    }
    QTemporaryDir dir;
    std::string file, templateFile;
    TSetup setup;
    TCalc calc;
    TElement projectile;
    TTarget target;
    TListOfSpectra spectra;
    Idfio::TChartSettings chart;
};

// The fixture is built on the first call, before any timed loop starts, so its set-up cost stays
// out of both measurements.
FullDocument& Document()
{
    static FullDocument d;
    return d;
}

// Every iteration writes the whole document again to the same file, from the template.
void BM_WriteFullDocument(benchmark::State& state)
{
    FullDocument& d = Document();
    for (auto _ : state)
        benchmark::DoNotOptimize(Idfio::WriteIDFFile(d.templateFile, d.file, d.Objects(), d.chart, false));
}
BENCHMARK(BM_WriteFullDocument)->Unit(benchmark::kMillisecond);

// The file is written once before timing, so this benchmark does not depend on the write benchmark
// having run. Each iteration reads into fresh objects made inside the loop. Their construction is
// timed too, and no read sees what the previous read left behind.
void BM_ReadFullDocument(benchmark::State& state)
{
    FullDocument& d = Document();
    Idfio::WriteIDFFile(d.templateFile, d.file, d.Objects(), d.chart, false);
    for (auto _ : state) {
        TSetup setup;
        TCalc calc;
        TElement projectile;
        TTarget target;
        TListOfSpectra spectra;
        Idfio::TDocumentObjects o;
        o.Setup = &setup;
        o.Calc = &calc;
        o.Projectile = &projectile;
        o.Target = &target;
        o.Spectra = &spectra;
        Idfio::TChartSettings chart;
        benchmark::DoNotOptimize(Idfio::ReadIDFFile(d.file, o, chart));
    }
}
BENCHMARK(BM_ReadFullDocument)->Unit(benchmark::kMillisecond);

} // namespace
