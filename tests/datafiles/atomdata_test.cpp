// Documents without the atom data: a start-up whose atom-data folder holds no
// ATOMDATA.DAT (a moved data folder) reads no document, partial file or old
// file that carries elements, and writes none, each refusal naming the file
// with its full path; what carries no element (calculation options, the
// measured spectrum of a document) reads as before. With the atom data the
// same files read as they always did.

#include "datafiles/legacy/rumpio.h"
#include "datafiles/legacy/simio.h"
#include "datafiles/xml/idfio.h"
#include "engine/spectrum.h"
#include "foundation/globals.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/element.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"
#include "support/modelfixture.h"

#include <QFile>

#include <functional>
#include <string>

namespace {

// Example document, read from the build's data folder.
const std::string kExample = std::string(TARVEX_BUILD_DATA_DIR) + "/Examples/Au-on-Si.xtvd";
const std::string kOldDocument = std::string(TARVEX_TEST_DATA_DIR) + "/brantel/old.tvd";
// A minimal old-format layer file and a RUMP sample description, written into the test folder by
// the reads below; both name elements and so need the atom data.
const char* const kOldLayer = "Layer\n100\n1\nSi\n1\n0\n";
const char* const kSample = "SIM RESET\nLA 1 COMP Au 1 / TH 5 /CM2\nLA 2 COMP Si 1 / TH 7 /CM2\n";

std::string TemplateFile() { return testsupport::sourceDataDir() + "/XML/IDF_Template.xml"; }

// True when part occurs anywhere in text.
bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The reads of every kind of file that carries elements, each into objects
// of its own; true when the read succeeded.
struct TElementRead {
    const char* what;
    // Receives the test folder; only the reads that first write their own input file use it.
    std::function<bool(const std::string& folder)> read;
};

// Each read builds fresh objects or deletes what the pointer-taking readers leave behind, so no
// read depends on the state left by another.
std::vector<TElementRead> ElementReads()
{
    return {
        {"a native document",
         [](const std::string&) {
             TSetup setup;
             TCalc calc;
             TElement projectile;
             TTarget target, foil, window;
             TListOfCrSecs crsecs;
             TListOfSpectra spectra;
             spectra.CreateEmptySpectra();
             Idfio::TDocumentObjects o{&setup, &calc, &projectile, &target, &foil, &window, &crsecs, &spectra};
             Idfio::TChartSettings chart;
             return Idfio::ReadIDFFile(kExample, o, chart) == Idfio::TReadResult::Ok;
         }},
        {"a native document as text",
         [](const std::string&) {
             TElement projectile;
             TTarget target;
             // Only the projectile and the target are given; the other members of TDocumentObjects
             // keep their defaults.
             Idfio::TDocumentObjects o;
             o.Projectile = &projectile;
             o.Target = &target;
             Idfio::TChartSettings chart;
             return Idfio::ReadIDFFromMemory(testsupport::readFile(kExample), o, chart) == Idfio::TReadResult::Ok;
         }},
        {"a layer file",
         [](const std::string&) {
             TLayer* layer = nullptr;
             const bool ok = Idfio::ReadIDFLayerFile(kExample, layer);
             delete layer;
             return ok;
         }},
        {"a target file",
         [](const std::string&) {
             TTarget* target = nullptr;
             const bool ok = Idfio::ReadIDFTargetFile(kExample, target);
             delete target;
             return ok;
         }},
        {"a foil file",
         [](const std::string&) {
             TTarget* foil = nullptr;
             const bool ok = Idfio::ReadIDFFoilFile(kExample, foil);
             delete foil;
             return ok;
         }},
        {"a window file",
         [](const std::string&) {
             TTarget* window = nullptr;
             const bool ok = Idfio::ReadIDFWindowFile(kExample, window);
             delete window;
             return ok;
         }},
        {"a setup file",
         [](const std::string&) {
             TSetup* setup = nullptr;
             TElement* projectile = nullptr;
             const bool ok = Idfio::ReadIDFSetupFile(kExample, setup, projectile);
             delete setup;
             delete projectile;
             return ok;
         }},
        {"an old document",
         [](const std::string&) {
             TSetup setup;
             TCalc calc;
             TElement projectile;
             TTarget target, foil;
             TListOfCrSecs crsecs;
             Simio::TTVDChart chart;
             TListOfSpectra spectra;
             bool crsecsRead = false;
             return Simio::ReadTVDFile(kOldDocument, setup, calc, projectile, target, foil, crsecs, chart, spectra,
                                       crsecsRead);
         }},
        {"an old document as text",
         [](const std::string&) {
             TSetup setup;
             TCalc calc;
             TElement projectile;
             TTarget target, foil;
             TListOfCrSecs crsecs;
             Simio::TTVDChart chart;
             TListOfSpectra spectra;
             bool crsecsRead = false;
             return Simio::ReadTVDFromMemory(testsupport::readFile(kOldDocument), setup, calc, projectile, target, foil,
                                             crsecs, chart, spectra, crsecsRead);
         }},
        {"an old setup file",
         [](const std::string&) {
             TSetup setup;
             TElement projectile;
             return Simio::ReadSetupFile(kOldDocument, setup, projectile);
         }},
        {"an old target file",
         [](const std::string&) {
             TTarget target;
             return Simio::ReadTargetFile(kOldDocument, target, true);
         }},
        {"an old layer file",
         [](const std::string& folder) {
             const std::string file = folder + "/old.lay";
             testsupport::writeFile(file, kOldLayer);
             TLayer layer;
             return Simio::ReadLayerFile(file, layer, true);
         }},
        {"a RUMP sample description",
         [](const std::string& folder) {
             const std::string file = folder + "/sample.lcm";
             testsupport::writeFile(file, kSample);
             TTarget target, foil;
             return Rumpio::ReadRUMP_LCMFile(target, foil, file);
         }},
    };
}

class WithoutAtomDataTest : public testsupport::ModelFixture {
protected:
    // The atom-data folder starts empty while the cross sections are the shipped ones, so only the
    // element table is missing.
    WithoutAtomDataTest()
        : ModelFixture({.atom = testsupport::DataFolder::Empty,
                        .crSec = testsupport::DataFolder::Shipped,
                        .objects = testsupport::AtomDataObjects()})
    {}
    // The atom data's file as every refusal names it.
    std::string AtomFile() const { return path("Atom") + "/ATOMDATA.DAT"; }
};

class WithAtomDataTest : public testsupport::ModelFixture {
protected:
    WithAtomDataTest()
        : ModelFixture({.atom = testsupport::DataFolder::Shipped,
                        .crSec = testsupport::DataFolder::Shipped,
                        .objects = testsupport::AtomDataObjects()})
    {}
};

} // namespace

TEST_F(WithoutAtomDataTest, TheReaderKeepsWhyAndEveryRefusalNamesTheFile)
{
    ASSERT_TRUE(ListOfElements);
    // Problem keeps why the table did not read; AtomDataProblem appends the caller's reason after
    // a space.
    EXPECT_EQ(ListOfElements->Problem, "Unable to read file " + AtomFile() + ". The file could not be found.");
    EXPECT_EQ(AtomDataProblem("X needs it."), ListOfElements->Problem + " X needs it.");

    // An empty file is no table of no elements.
    testsupport::writeFile(AtomFile(), "");
    // An empty file is reported as corrupt, not read as a table without elements.
    EXPECT_FALSE(ListOfElements->ReadData());
    EXPECT_EQ(ListOfElements->Problem,
              "Unable to read file " + AtomFile() + ". The file is corrupt or has a wrong format.");
    // A damaged one says so too; a sound one clears the reason.
    testsupport::writeFile(AtomFile(), "1 H  Hydrogen\n0.0708\n1.0078250321 0.999885\n\n2 He Helium\nx\n");
    // A record that breaks off where a number is due is reported as corrupt as well.
    EXPECT_FALSE(ListOfElements->ReadData());
    EXPECT_TRUE(Holds(ListOfElements->Problem, AtomFile() + ". The file is corrupt")) << ListOfElements->Problem;
    testsupport::writeFile(AtomFile(), "1 H  Hydrogen\n0.0708\n1.0078250321 0.999885\n");
    // A single complete record reads, which clears Problem and so makes AtomDataProblem return "".
    EXPECT_TRUE(ListOfElements->ReadData());
    EXPECT_EQ(ListOfElements->Problem, "");
    EXPECT_EQ(AtomDataProblem("X needs it."), "");
}

TEST_F(WithoutAtomDataTest, NoFileThatCarriesElementsIsReadAndEachRefusalNamesTheAtomData)
{
    for (const TElementRead& r : ElementReads()) {
        SCOPED_TRACE(r.what);
        // Clearing the last message first stops a message from an earlier read from passing the
        // checks for this one.
        MessageDlgX->Set_LastMessage("");
        EXPECT_FALSE(r.read(dir()));
        const std::string why = LastMessage();
        EXPECT_TRUE(Holds(why, "Unable to read file " + AtomFile() + ". The file could not be found.")) << why;
        EXPECT_TRUE(Holds(why, "needs it.")) << why;
        EXPECT_FALSE(Holds(why, "neither an element")) << why;
    }
}

TEST_F(WithoutAtomDataTest, ARefusedDocumentLeavesTheObjectsAsTheyWere)
{
    TTarget target;
    target.AddLayer();
    target.Layer(1).D = 123;
    TElement projectile;
    projectile.Name = "Q ";
    Idfio::TDocumentObjects o;
    o.Target = &target;
    o.Projectile = &projectile;
    Idfio::TChartSettings chart;
    // The read fails as a whole, with the target and the projectile untouched.
    EXPECT_EQ(Idfio::ReadIDFFile(kExample, o, chart), Idfio::TReadResult::Failed);
    ASSERT_EQ(target.NumLayers(), 1);
    EXPECT_EQ(target.Layer(1).D, 123);
    EXPECT_EQ(projectile.Name, "Q ");
    // The message names the document itself, not only the atom data.
    EXPECT_TRUE(Holds(LastMessage(), "Unable to read file " + kExample + ".")) << LastMessage();
}

TEST_F(WithoutAtomDataTest, WhatCarriesNoElementReadsAsBefore)
{
    // The calculation options of a document and of an old file.
    TCalc* calc = nullptr;
    EXPECT_TRUE(Idfio::ReadIDFCalcFile(kExample, calc)) << LastMessage();
    delete calc;
    TCalc oldCalc;
    EXPECT_TRUE(Simio::ReadCalcFile(kOldDocument, oldCalc)) << LastMessage();
    // The measured spectrum of a document (Data: Read of an IBA file).
    TSpectrum spectrum;
    double real = 0, live = 0, rise = 0, pur = 0;
    bool purOn = false;
    EXPECT_EQ(Idfio::ReadIDFSpectrum(kExample, spectrum, real, live, rise, purOn, pur), Idfio::TReadResult::Ok)
        << LastMessage();
    double counts = 0;
    // Summing the counts up to HighChannel shows that the spectrum really came in, not merely that
    // the call returned Ok.
    for (int c = 0; c < spectrum.HighChannel; ++c)
        counts += spectrum.Data[size_t(c)];
    EXPECT_GT(counts, 1e4);
}

TEST_F(WithoutAtomDataTest, NoSaveWritesTheEmptiedTargetAndAFileSavedOverStays)
{
    const std::string atRest = path("kept.xtvd");
    ASSERT_TRUE(QFile::copy(QString::fromStdString(kExample), QString::fromStdString(atRest)));
    const std::string before = testsupport::readFile(atRest);
    const std::string fresh = path("new.xtvd");

    TSetup setup;
    TCalc calc;
    TElement projectile;
    TTarget target, foil, window;
    TListOfCrSecs crsecs;
    TListOfSpectra spectra;
    spectra.CreateEmptySpectra();
    Idfio::TDocumentObjects o{&setup, &calc, &projectile, &target, &foil, &window, &crsecs, &spectra};
    Idfio::TChartSettings chart;
    TLayer layer;
    const struct {
        const char* what;
        std::function<bool(const std::string&)> write;
    } writes[] = {
        {"a document", [&](const std::string& f) { return Idfio::WriteIDFFile(TemplateFile(), f, o, chart, true); }},
        {"a layer file", [&](const std::string& f) { return Idfio::WriteIDFLayerFile(TemplateFile(), f, &layer); }},
        {"a target file", [&](const std::string& f) { return Idfio::WriteIDFTargetFile(TemplateFile(), f, &target); }},
        {"a setup file",
         [&](const std::string& f) { return Idfio::WriteIDFSetupFile(TemplateFile(), f, &setup, &projectile); }},
        {"an old layer file", [&](const std::string& f) { return Simio::WriteLayerFile(f, layer, true); }},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.what);
        // Each writer is tried on a new path and on an existing copy of the example.
        for (const std::string& file : {fresh, atRest}) {
            EXPECT_FALSE(w.write(file));
            EXPECT_TRUE(Holds(LastMessage(), "Unable to read file " + AtomFile())) << LastMessage();
        }
        // A failed write creates no file, and the existing copy keeps its bytes unchanged.
        EXPECT_FALSE(QFile::exists(QString::fromStdString(fresh)));
        EXPECT_EQ(testsupport::readFile(atRest), before);
    }
    // Nothing is asked about what a save over the file would drop: no save is made.
    EXPECT_EQ(Idfio::WhatSavingOverDrops(atRest), "");
    // The options carry no element: their file is written.
    EXPECT_TRUE(Idfio::WriteIDFCalcFile(TemplateFile(), path("options.xcalc"), &calc)) << LastMessage();
}

TEST_F(WithAtomDataTest, EveryFileReadsAsBefore)
{
    EXPECT_EQ(ListOfElements->Problem, "");
    for (const TElementRead& r : ElementReads()) {
        SCOPED_TRACE(r.what);
        // The same reads that were refused above now succeed.
        EXPECT_TRUE(r.read(dir())) << LastMessage();
    }
    // The example: gold on silicon.
    TSetup setup;
    TCalc calc;
    TElement projectile;
    TTarget target, foil, window;
    TListOfCrSecs crsecs;
    TListOfSpectra spectra;
    spectra.CreateEmptySpectra();
    Idfio::TDocumentObjects o{&setup, &calc, &projectile, &target, &foil, &window, &crsecs, &spectra};
    Idfio::TChartSettings chart;
    ASSERT_EQ(Idfio::ReadIDFFile(kExample, o, chart), Idfio::TReadResult::Ok) << LastMessage();
    ASSERT_EQ(target.NumLayers(), 2);
    // Z 79 and 14 in the two layers and Z 2 for the projectile show that the elements were
    // resolved from the table.
    EXPECT_EQ(target.Layer(1).Element(1).Z, 79);
    EXPECT_EQ(target.Layer(2).Element(1).Z, 14);
    EXPECT_EQ(projectile.Z, 2);
    // And it is written back with its elements.
    const std::string saved = path("saved.xtvd");
    ASSERT_TRUE(Idfio::WriteIDFFile(TemplateFile(), saved, o, chart, false)) << LastMessage();
    // The saved file holds both layers again.
    EXPECT_TRUE(Holds(testsupport::readFile(saved), "<nlayers>2</nlayers>"));
}
