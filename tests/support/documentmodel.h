#pragma once
// The objects one native document fills, held together for tests and fuzz
// harnesses that write and read whole documents: a fresh model per document
// read, so that nothing of an earlier read shows through. Header-only and
// free of GoogleTest (the fuzz harnesses use it too).

#include "datafiles/xml/idfio.h"
#include "engine/rbscolors.h"
#include "engine/regions.h"
#include "engine/spectrum.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/element.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <initializer_list>
#include <string>
#include <utility>

namespace testsupport {

struct TDocumentModel {
    TSetup setup;
    TCalc calc;
    TElement projectile;
    TTarget target, foil, window;
    TListOfCrSecs list;
    TListOfSpectra spectra;
    TSpectrumGraphic graphic;
    TRegions regions;
    Idfio::TChartSettings chart;

    Idfio::TDocumentObjects Objects()
    {
        Idfio::TDocumentObjects o;
        o.Setup = &setup;
        o.Calc = &calc;
        o.Projectile = &projectile;
        o.Target = &target;
        o.Foil = &foil;
        o.Window = &window;
        o.CrossSections = &list;
        o.Spectra = &spectra;
        o.Graphic = &graphic;
        o.Regions = &regions;
        return o;
    }
    Idfio::TReadResult ReadFile(const std::string& name)
    {
        Idfio::TDocumentObjects o = Objects();
        return Idfio::ReadIDFFile(name, o, chart);
    }
    Idfio::TReadResult ReadText(const std::string& text)
    {
        Idfio::TDocumentObjects o = Objects();
        return Idfio::ReadIDFFromMemory(text, o, chart);
    }
    bool WriteFile(const std::string& templateFile, const std::string& name)
    {
        return Idfio::WriteIDFFile(templateFile, name, Objects(), chart, false);
    }
};

// Makes L a layer of natural elements (symbol, atomic fraction), D thick
// (1e15 at/cm^2), its fractions scaled to a sum of 1 as in every layer read
// from a file.
inline void MakeLayer(TLayer& L, double D, std::initializer_list<std::pair<const char*, double>> Elements)
{
    L.Reset();
    for (const auto& [symbol, c] : Elements) {
        TElement e;
        e.GetAtomData(symbol, true);
        e.c = c;
        L.AddElement(&e);
    }
    L.D = D;
    L.Normalise();
}

} // namespace testsupport
