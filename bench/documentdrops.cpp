// bench-libs: tarvex_datafiles
// A document holding N elements of another program's namespace directly
// after <sample> (a fit history, a per-channel log), N = 10 000, 20 000 and
// 40 000, as this program's own document (.xtvd) and as another program's IDF
// file: opening it (which names what a save over it drops), the check a save
// over it makes before it is refused, and the look at a backup name that
// holds it. The document beside them: 100 layers, 8193 channels. Each should
// grow in step with N, 40 000 within a few seconds.
#include "datafiles/globals.h"
#include "datafiles/xml/idfio.h"
#include "engine/spectrum.h"
#include "foundation/globals.h"
#include "foundation/tpath.h"
#include "physics/calc.h"
#include "physics/element.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

std::string ReadAll(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& name, const std::string& text)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << text;
}

// The document of 100 layers and a measured spectrum, as this program writes
// it.
struct Documents {
    Documents()
    {
        InitFoundationGlobals();
        MessageDlgX->ShowMessage = false;
        Path->AtomDataPath = std::string(TARVEX_SOURCE_DATA_DIR) + "/Atom/";
        InitListOfElements();
        InitDatafilesGlobals();
        calc.Reset();
        const char* symbols[] = {"Si", "Au", "O", "Ti"};
        for (int i = 0; i < 100; ++i) {
            TLayer layer;
            TElement e;
            e.GetAtomData(symbols[i % 4], true);
            e.c = 1;
            layer.AddElement(&e);
            layer.D = 100 + i;
            target.AddLayer(&layer);
        }
        projectile.GetAtomData("He", true);
        projectile.SetToAbundantIsotope();
        spectra.ExpSpectrum = std::make_unique<TSpectrum>();
        spectra.ExpSpectrum->HighChannel = MaxSpectrumChannel;
        for (int i = 0; i <= MaxSpectrumChannel; ++i)
            spectra.ExpSpectrum->Data[static_cast<size_t>(i)] = (i % 977) + 0.5;
        const std::string plain = dir.filePath("plain.xtvd").toStdString();
        Idfio::TDocumentObjects o;
        o.Setup = &setup;
        o.Calc = &calc;
        o.Projectile = &projectile;
        o.Target = &target;
        o.Spectra = &spectra;
        if (!Idfio::WriteIDFFile(std::string(TARVEX_SOURCE_DATA_DIR) + "/XML/IDF_Template.xml", plain, o, chart, false))
            throw std::runtime_error("the document could not be written");
        native = ReadAll(plain);
        // Another program's IDF file: the same without this program's version.
        foreign = native;
        const std::string version = "<tarvex:xtvdversionnr>";
        const size_t at = foreign.find(version);
        const size_t end = foreign.find("</tarvex:xtvdversionnr>", at);
        if (at == std::string::npos || end == std::string::npos)
            throw std::runtime_error("no version in the document");
        foreign.erase(at, end + std::string("</tarvex:xtvdversionnr>").size() - at);
    }
    // The document of the kind asked with `n` siblings after <sample>, under
    // a name of its own.
    std::string Write(bool own, int n, const std::string& stem)
    {
        std::string text = own ? native : foreign;
        std::ostringstream siblings;
        for (int i = 0; i < n; ++i)
            siblings << "\n    <o:step xmlns:o=\"http://example.org/fitlog\">" << i << " 1.25e-3</o:step>";
        const size_t at = text.find("<sample>");
        if (at == std::string::npos)
            throw std::runtime_error("no sample in the document");
        text.insert(at + std::string("<sample>").size(), siblings.str());
        const std::string name = dir.filePath(QString::fromStdString(stem + (own ? ".xtvd" : ".xml"))).toStdString();
        WriteAll(name, text);
        return name;
    }
    QTemporaryDir dir;
    std::string native, foreign;
    TSetup setup;
    TCalc calc;
    TElement projectile;
    TTarget target;
    TListOfSpectra spectra;
    Idfio::TChartSettings chart;
};

Documents& Docs()
{
    static Documents d;
    return d;
}

void Label(benchmark::State& state)
{
    state.SetLabel(state.range(1) != 0 ? "xtvd" : "IDF");
    state.counters["siblings"] = double(state.range(0));
}

void BM_OpenWithSiblings(benchmark::State& state)
{
    const std::string file = Docs().Write(state.range(1) != 0, int(state.range(0)), "open");
    for (auto _ : state) {
        TSetup setup;
        TCalc calc;
        TElement projectile;
        TTarget target;
        TListOfSpectra spectra;
        spectra.CreateEmptySpectra();
        Idfio::TDocumentObjects o;
        o.Setup = &setup;
        o.Calc = &calc;
        o.Projectile = &projectile;
        o.Target = &target;
        o.Spectra = &spectra;
        Idfio::TChartSettings chart;
        if (Idfio::ReadIDFFile(file, o, chart) != Idfio::TReadResult::Ok)
            state.SkipWithError("the document did not open");
    }
    Label(state);
}

// What a save over the file asks before it is refused (the bus's SaveAs
// refuses, the window asks).
void BM_RefusedSaveWithSiblings(benchmark::State& state)
{
    const std::string file = Docs().Write(state.range(1) != 0, int(state.range(0)), "refused");
    for (auto _ : state)
        if (Idfio::WhatSavingOverDrops(file).empty())
            state.SkipWithError("nothing named");
    Label(state);
}

// The backup name holds the file as another program left it: a save looks at
// it before it takes the next free name.
void BM_BackupNameWithSiblings(benchmark::State& state)
{
    const bool own = state.range(1) != 0;
    Documents& d = Docs();
    const std::string backup = d.Write(own, int(state.range(0)), "run.bak");
    const std::string run = d.dir.filePath(own ? "run.xtvd" : "run.xml").toStdString();
    WriteAll(run, own ? d.native : d.foreign);
    for (auto _ : state)
        if (Idfio::BackupNameFor(run, true) == backup)
            state.SkipWithError("the backup would be replaced");
    Label(state);
}

void Sizes(benchmark::internal::Benchmark* b)
{
    for (const int own : {1, 0})
        for (const int n : {10000, 20000, 40000})
            b->Args({n, own});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_OpenWithSiblings)->Apply(Sizes);
BENCHMARK(BM_RefusedSaveWithSiblings)->Apply(Sizes);
BENCHMARK(BM_BackupNameWithSiblings)->Apply(Sizes);

} // namespace
