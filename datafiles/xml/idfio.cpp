#include "datafiles/xml/idfio.h"

#include "datafiles/import/dataio.h"
#include "datafiles/xml/idfread.h"
#include "datafiles/xml/idfshared.h"
#include "datafiles/xml/idftemplate.h"
#include "datafiles/xml/idfwrite.h"
#include "engine/calccontext.h"
#include "engine/defaultfiles.h"
#include "engine/modelcheck.h"
#include "engine/rbscolors.h"
#include "engine/regions.h"
#include "engine/spectrum.h"
#include "engine/spectrumorigin.h"
#include "foundation/fileutils.h"
#include "foundation/globals.h"
#include "foundation/safesave.h"
#include "foundation/stringutils.h"
#include "foundation/version.h"
#include "foundation/windowservices.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/element.h"
#include "physics/isotope.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace Uidf;
using namespace Utarvex_idf;

namespace Idfio {

namespace {

const char* const kCRLF = "\r\n";

// Set while a file is read only to learn what a save over it would drop:
// nothing is shown or asked, and the remarks of that read are discarded.
bool gQuiet = false;

struct TQuietRead {
    TQuietRead() : was(std::exchange(gQuiet, true)) { IDFClearReadMessages(); }
    ~TQuietRead()
    {
        IDFClearReadMessages();
        gQuiet = was;
    }
    TQuietRead(const TQuietRead&) = delete;
    TQuietRead& operator=(const TQuietRead&) = delete;
    bool was;
};

void ShowError(const std::string& title, const std::string& text)
{
    if (MessageDlgX != nullptr && !gQuiet)
        MessageDlgX->ShowError(title, text);
}

void ShowWarning(const std::string& title, const std::string& text)
{
    if (MessageDlgX != nullptr && !gQuiet)
        MessageDlgX->ShowWarning(title, text);
}

// The namespace of the document's root element ("" for none).
std::string RootNamespace(xmlDocPtr doc)
{
    const xmlNodePtr root = xmlDocGetRootElement(doc);
    if (root == nullptr || root->ns == nullptr || root->ns->href == nullptr)
        return {};
    return reinterpret_cast<const char*>(root->ns->href);
}

void ReportUnreadable(const std::string& fileName)
{
    ShowError("Unable to read file", "Unable to read file " + fileName + "." + kCRLF +
                                         "The file does not exist, or it is not a valid IBA data format (IDF) file.");
}

// Why the objects cannot be read or written: the projectile, target, foil
// and window are made of the atom data's elements, so a read or write of
// any of them without the atom data is refused naming ATOMDATA.DAT (their
// elements would be dropped); the other objects (options, sensitivity,
// measured spectrum) need none. Empty when they can.
std::string ElementsProblem(const TDocumentObjects& o, const char* Needs)
{
    if (o.Projectile == nullptr && o.Target == nullptr && o.Foil == nullptr && o.Window == nullptr)
        return {};
    return AtomDataProblem(Needs);
}

// The objects of a read or write, with scratch objects standing in for the
// members the caller left null.
struct TObjects {
    TObjects(const TDocumentObjects& given, bool resetCalc)
    {
        o = given;
        if (o.Setup == nullptr)
            o.Setup = (setup = std::make_unique<TSetup>()).get();
        if (o.Calc == nullptr) {
            o.Calc = (calc = std::make_unique<TCalc>()).get();
            if (resetCalc)
                calc->Reset();
        }
        if (o.Projectile == nullptr)
            o.Projectile = (projectile = std::make_unique<TElement>()).get();
        if (o.Target == nullptr)
            o.Target = (target = std::make_unique<TTarget>()).get();
        if (o.Foil == nullptr)
            o.Foil = (foil = std::make_unique<TTarget>()).get();
        if (o.Window == nullptr)
            o.Window = (window = std::make_unique<TTarget>()).get();
        if (o.CrossSections == nullptr)
            o.CrossSections = (list = std::make_unique<TListOfCrSecs>()).get();
        if (o.Spectra == nullptr) {
            o.Spectra = (spectra = std::make_unique<TListOfSpectra>()).get();
            spectra->CreateEmptySpectra();
        }
        if (o.Graphic == nullptr)
            o.Graphic = (graphic = std::make_unique<TSpectrumGraphic>()).get();
    }
    TDocumentObjects o;
    std::unique_ptr<TSetup> setup;
    std::unique_ptr<TCalc> calc;
    std::unique_ptr<TElement> projectile;
    std::unique_ptr<TTarget> target, foil, window;
    std::unique_ptr<TListOfCrSecs> list;
    std::unique_ptr<TListOfSpectra> spectra;
    std::unique_ptr<TSpectrumGraphic> graphic;
};

TSpectrum& Ensure(std::unique_ptr<TSpectrum>& s)
{
    if (!s)
        s = std::make_unique<TSpectrum>();
    return *s;
}

// The layers that a document holds as the model has them but that its reader
// takes normalised (concentrations scaled to a sum of 1, the entries of one
// element merged): said once after the document was saved, so that the
// difference between the model and the reopened document is no surprise.
void ShowNormalisedOnReading(const std::string& fileName, const TDocumentObjects& o)
{
    std::string lines;
    const std::pair<const TTarget*, const char*> parts[] = {
        {o.Target, "target"}, {o.Foil, "foil"}, {o.Window, "window"}};
    for (const auto& [t, name] : parts) {
        if (t == nullptr)
            continue;
        for (int lay = 1; lay <= t->NumLayers(); ++lay) {
            const TLayer& l = t->Layer(lay);
            double sum = 0;
            bool twice = false;
            for (int i = 1; i <= l.NumElements(); ++i) {
                sum += l.Element(i).c;
                for (int j = 1; j < i; ++j)
                    twice = twice || l.Element(j).Z == l.Element(i).Z;
            }
            const std::string which = std::string(kCRLF) + "\u2022 " + name + " layer " + std::to_string(lay);
            if (l.NumElements() > 0 && std::fabs(sum - 1) > 1e-9)
                lines += which + ": the concentrations sum to " + Modelcheck::ValueText(sum) + ", not 1";
            if (twice)
                lines += which + " holds an element more than once";
        }
    }
    // (An element's isotope mix reopens as it is, whatever its sum.)
    if (!lines.empty())
        ShowWarning("Layers will be read normalised",
                    "The document " + fileName + " was saved as the model is; when it is opened again, these " +
                        "layers are read normalised (concentrations scaled to a sum of 1, the entries of an " +
                        "element merged):" + lines);
}

// What could not be read or was derived, once for the whole document.
void ShowReadMessages(const std::string& fileName)
{
    const std::vector<std::string>& messages = IDFReadMessages();
    if (messages.empty() || gQuiet)
        return;
    std::string text = "While reading " + fileName + ":";
    for (const std::string& m : messages)
        text += kCRLF + std::string("\u2022 ") + m;
    ShowWarning("Document read with remarks", text);
    IDFClearReadMessages();
}

// The first model value of a document that the model cannot take (see
// engine/modelcheck.h), or one the layer reader met and left out. The
// calculation's pile-up iterations count where the caller reads the
// calculation (a part file of this program holds a calculation nobody set).
std::string FirstInvalidValue(const TDocumentObjects& o, bool calcAsked)
{
    using namespace Modelcheck;
    // (a value the reader could not read is left unset with a remark, and
    // the calculation refuses it)
    std::string bad = IDFFirstInvalidValue();
    if (bad.empty())
        bad = FirstInvalidSetupValue(*o.Setup, TLimits::Document);
    if (bad.empty())
        bad = FirstInvalidCalcValue(*o.Calc, TLimits::Document);
    if (bad.empty() && calcAsked)
        bad = OptionFinding("Calculation", Options::PileupIterations, o.Calc->NumberofPUIterations);
    if (bad.empty())
        bad = FirstInvalidProjectileValue(*o.Projectile, TLimits::Document);
    if (bad.empty())
        bad = FirstInvalidTargetValue("Target", *o.Target, TLimits::Document);
    if (bad.empty())
        bad = FirstInvalidTargetValue("Foil", *o.Foil, TLimits::Document);
    if (bad.empty())
        bad = FirstInvalidTargetValue("Window", *o.Window, TLimits::Document);
    return bad;
}

// Lets the user pick one of several spectra; -1 when the choice is cancelled.
int ChooseSpectrum(const std::string& fileName, const TNodeNames& names)
{
    // (a quiet read takes the first, as the further ones are counted apart)
    if (names.size() == 1 || gQuiet)
        return 0;
    TMultipleSelectForm pick;
    pick.SetFileText(fileName);
    pick.SetMultipleItemText("spectra");
    for (const TNodeName& n : names)
        pick.AddItem(n.Name);
    pick.SetItemIndex(0);
    if (pick.ShowModal() != mrOk)
        return -1;
    const int index = pick.GetItemIndex();
    return index >= 0 && index < static_cast<int>(names.size()) ? index : -1;
}

// Shifts the calibrations so that they refer to the left edge of a channel.
// Ions without their own calibration follow the general one and are shifted with it.
void ApplyChannelMode(TSetup& setup, int channelMode)
{
    const double u = channelMode == ChannelModeLeft ? 0.0 : channelMode == ChannelModeMiddle ? 0.5 : 1.0;
    if (u == 0.0)
        return;
    TCalibration& cal = setup.Calibration;
    for (int Z = 0; Z <= TCalibration::MaxZ; ++Z)
        if (cal.UseElementCalibration[static_cast<size_t>(Z)]) {
            TCalibrationData& d = cal.ElementCalibration[static_cast<size_t>(Z)];
            d.Set_b(d.b() - u * d.a());
        }
    cal.Set_b(cal.b() - u * cal.a());
}

// Writes the document into a file that replaces the destination only when
// everything was written (SaveFileReplacing).
bool SaveDocument(xmlDocPtr doc, const std::string& fileName)
{
    std::string text;
    if (!SaveXMLToString(doc, text)) {
        SetLastSaveError("The document could not be converted to XML");
        return false;
    }
    return SaveFileReplacing(fileName, text);
}

bool SameBytes(const std::string& a, const std::string& b)
{
    std::string x, y;
    return Fileutils::ReadRegularFile(a, x).empty() && Fileutils::ReadRegularFile(b, y).empty() && x == y;
}

// Copies an existing document to its backup beside it, saved the same way.
// See BackupNameFor for the name and the files a backup never replaces.
// `required`: the file holds what the program does not keep, so the save
// goes on only with its backup made.
bool MakeBackup(const std::string& fileName, bool required)
{
    if (!QFile::exists(QString::fromStdString(fileName)))
        return true;
    const std::string backup = BackupNameFor(fileName, required);
    if (backup.empty()) {
        SetLastSaveError("No backup name beside the file is free");
        return false;
    }
    // (a backup that holds the file as it is stays as it is)
    if (SameBytes(backup, fileName))
        return true;
    return Fileutils::CopyFile(fileName, backup);
}

// Fills the template `doc` with the document `o` (every member set) as it is
// saved under `fileName`.
void FillDocument(xmlDocPtr doc, const std::string& fileName, const TDocumentObjects& o, const TChartSettings& chart)
{
    const TListOfSpectra& spectra = *o.Spectra;
    const TSpectrumGraphic& g = *o.Graphic;

    TARVEXEnforceNS(doc);
    xmlNodePtr sample = IDFSamplePtr(doc, 1);
    xmlNodePtr spectrum = IDFSpectrumPtr(doc, 1);
    xmlNodePtr data = IDFDataPtr(doc, spectrum);
    xmlNodePtr smoothed = IDFSmoothedDataPtr(doc, spectrum);

    IDFWriteVersion(doc, ProgramVersionText(), "1.1");
    IDFWriteFileName(doc, fileName);
    IDFWriteSetup(doc, spectrum, fileName, *o.Setup);
    IDFWriteCalc(doc, spectrum, *o.Calc);
    IDFWriteProjectile(doc, spectrum, *o.Projectile);
    IDFWriteTarget(doc, sample, fileName, *o.Target);
    IDFWriteFoil(doc, spectrum, fileName, *o.Foil);
    IDFWriteWindow(doc, spectrum, fileName, *o.Window);
    IDFWriteSpectrum(doc, data, spectra.ExpSpectrum.get(), "");
    IDFWriteAcquisition(doc, spectrum, spectra.ExpSpectrum.get());
    IDFWriteSpectrum(doc, smoothed, spectra.ExpSmoothSpectrum.get(), "");
    IDFWriteSmoothingParameter(smoothed, chart.SmoothingMethod, chart.SmoothingWindow);
    IDFWriteGraphicsParameter(TARVEXGraphicsPtr(doc, smoothed),
                              spectra.ExpSmoothSpectrum ? spectra.ExpSmoothSpectrum->FileName : std::string(),
                              g.SmoothColor, g.SmoothSymbol, g.SmoothSymbolVisible, g.SmoothActive);

    xmlNodePtr simulations = IDFSimulationsPtr(doc, spectrum);
    xmlNodePtr total = IDFCreateSimulation(simulations);
    IDFWriteSpectrum(doc, total, spectra.SimSpectrum.get(), "total");
    IDFWriteGraphicsParameter(TARVEXGraphicsPtr(doc, total),
                              spectra.SimSpectrum ? spectra.SimSpectrum->FileName : std::string(), g.SimColor,
                              g.SimSymbol, g.SimSymbolVisible, g.SimActive);
    IDFWriteChi2(total, o.Regions);
    if (spectra.SimOrigin)
        IDFWriteSpectrumOrigin(total, *spectra.SimOrigin);
    IDFWriteCrossSections(doc, total, *o.CrossSections);
    if (o.ReactionChoice != nullptr && !o.ReactionChoice->Chosen)
        IDFWriteNoReactionChoice(total, o.ReactionChoice->WhyNot);
    // A pile-up spectrum of no counts is written as any other; where there
    // is none, the document holds none.
    if (spectra.PileupSpectrum) {
        xmlNodePtr pileup = IDFCreateSimulation(simulations);
        IDFWriteSpectrum(doc, pileup, spectra.PileupSpectrum.get(), "pileup");
        IDFWriteGraphicsParameter(TARVEXGraphicsPtr(doc, pileup), spectra.PileupSpectrum->FileName, g.PileupColor,
                                  g.PileupSymbol, g.PileupSymbolVisible, g.PileupActive);
    }
    for (size_t i = 0; i < spectra.Spectrum.size(); ++i) {
        const TSpectrum* s = spectra.Spectrum[i].get();
        if (s == nullptr)
            continue;
        xmlNodePtr sim = IDFCreateSimulation(simulations);
        IDFWriteSpectrum(doc, sim, s, "partialelement");
        auto at = [i](const auto& v, auto def) { return i < v.size() ? static_cast<decltype(def)>(v[i]) : def; };
        IDFWriteGraphicsParameter(TARVEXGraphicsPtr(doc, sim), s->FileName, at(g.ElementColor, int32_t(0)),
                                  at(g.ElementSymbol, int32_t(0)), at(g.ElementSymbolVisible, false),
                                  at(g.ElementActive, true));
    }

    TSeriesLook measured{g.ExpColor, g.ExpSymbol, g.ExpSymbolVisible, g.ExpActive};
    TSeriesLook simulated{g.SimColor, g.SimSymbol, g.SimSymbolVisible, g.SimActive};
    IDFWriteGraphics(doc, spectrum, spectra.ExpSpectrum ? spectra.ExpSpectrum->FileName : std::string(),
                     spectra.SimSpectrum ? spectra.SimSpectrum->FileName : std::string(), measured, simulated,
                     chart.LegendOutside);
    IDFWriteScaling(spectrum, chart.XMin, chart.XMax, chart.XLogarithmic, chart.YMin, chart.YMax, chart.YLogarithmic,
                    chart.AutoScale);
    IDFWriteSubSpectra(spectrum, chart.ElementSpectra, chart.IsotopeSpectra);
}

// "1 note", "2 notes".
std::string CountText(int n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

void CountKept(xmlNodePtr node, bool native, int& spectra, int& simulations, int& constraints, int& notes)
{
    for (xmlNodePtr n = node; n != nullptr; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        const std::string name = reinterpret_cast<const char*>(n->name);
        if (name == "spectrum" && n->parent != nullptr && IDFGetName(n->parent) == "spectra")
            ++spectra;
        else if (name == "simulation" && !native)
            ++simulations;
        else if (name == "constraint" ||
                 (name == "constraints" && !IDFGetFirstChild(n, "constraint") && !TARVEXGetFirstChild(n, "constraint")))
            ++constraints;
        else if (name == "note" && Stringutils::Trim(IDFGetContent(n)).rfind("file created by TARVEX", 0) != 0)
            ++notes;
        CountKept(n->children, native, spectra, simulations, constraints, notes);
    }
}

// --- What a save over a document drops ---
//
// A save writes the model the document reads as: what the file holds beyond
// the document the writer makes of that model is what a save over it drops.

// The words for what a dropped element holds, one and many.
struct TDropWords {
    const char* Name;
    const char* One;
    const char* Many;
    const char* Item; // the entries a list holds, counted instead of the list (nullptr: the element itself)
};
const TDropWords kDropWords[] = {
    {"molecules", "molecule", "molecules", "molecule"},
    {"molecule", "molecule", "molecules", nullptr},
    {"reactions", "listed reaction", "listed reactions", "reaction"},
    {"reaction", "listed reaction", "listed reactions", nullptr},
    {"collectedcharge", "collected charge", "collected charges", nullptr},
    {"beamcharge", "collected charge", "collected charges", nullptr},
    {"charge", "collected charge", "collected charges", nullptr},
    {"datafile", "data-file reference", "data-file references", nullptr},
    {"beamchargestate", "charge state of the beam", "charge states of the beam", nullptr},
    {"layerdensity", "layer density", "layer densities", nullptr},
    {"layer", "layer", "layers", nullptr},
    {"repository", "repository of shared entries", "repositories of shared entries", nullptr},
};

bool IsFitBound(const std::string& name)
{
    auto ends = [&](const char* s) {
        const size_t n = std::strlen(s);
        return name.size() > n && name.compare(name.size() - n, n, s) == 0;
    };
    return ends("min") || ends("max");
}

// What the other checks count already (notes, constraints and, in another
// program's document, its simulations).
bool CountedElsewhere(const std::string& name, bool native)
{
    return name == "notes" || name == "note" || name == "constraints" || name == "constraint" ||
           (!native && (name == "simulations" || name == "simulation"));
}

bool HasElementChild(xmlNodePtr node)
{
    for (xmlNodePtr c = node->children; c != nullptr; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            return true;
    return false;
}

// True when every element below `node` is counted elsewhere.
bool HoldsOnlyCounted(xmlNodePtr node, bool native)
{
    for (xmlNodePtr c = node->children; c != nullptr; c = c->next)
        if (c->type == XML_ELEMENT_NODE && !CountedElsewhere(reinterpret_cast<const char*>(c->name), native) &&
            (!HasElementChild(c) || !HoldsOnlyCounted(c, native)))
            return false;
    return true;
}

std::string NamespaceOf(xmlNodePtr node)
{
    return node->ns != nullptr && node->ns->href != nullptr ? reinterpret_cast<const char*>(node->ns->href)
                                                            : std::string();
}

bool HoldsText(xmlNodePtr node) { return !Stringutils::Trim(IDFGetContent(node)).empty(); }

struct TDroppedPart {
    std::string One, Many;
    int Count = 0;
};

// What a save drops, counted: the parts in the order first met, and the fit
// bounds with their names in that order.
struct TDropped {
    std::vector<TDroppedPart> Parts;
    std::unordered_map<std::string, size_t> PartAt;
    std::vector<std::string> BoundNames;
    std::unordered_set<std::string> BoundSeen;
    int Bounds = 0;

    void Add(const std::string& one, const std::string& many, int n)
    {
        if (const auto [at, added] = PartAt.try_emplace(one, Parts.size()); !added)
            Parts[at->second].Count += n;
        else
            Parts.push_back({one, many, n});
    }
    void Bound(const std::string& name)
    {
        ++Bounds;
        if (BoundSeen.insert(name).second)
            BoundNames.push_back(name);
    }
};

void CountFitBounds(xmlNodePtr node, TDropped& dropped)
{
    for (xmlNodePtr c = node->children; c != nullptr; c = c->next) {
        if (c->type != XML_ELEMENT_NODE)
            continue;
        const std::string name = reinterpret_cast<const char*>(c->name);
        if (IsFitBound(name))
            dropped.Bound(name);
        CountFitBounds(c, dropped);
    }
}

// Where the elements of `written` stand, by the names from the root (for
// each: whether one of them holds a value).
using TWrittenPlaces = std::unordered_map<std::string, bool>;

std::string PlaceName(const std::string& parentPlace, xmlNodePtr node)
{
    return parentPlace + "/" + NamespaceOf(node) + " " + reinterpret_cast<const char*>(node->name);
}

void CollectPlaces(xmlNodePtr node, const std::string& place, TWrittenPlaces& places)
{
    for (xmlNodePtr c = node->children; c != nullptr; c = c->next)
        if (c->type == XML_ELEMENT_NODE) {
            const std::string p = PlaceName(place, c);
            bool& holds = places[p];
            holds = holds || HoldsText(c);
            CollectPlaces(c, p, places);
        }
}

// Walks the document `file` beside `written`, the document a save of the
// model read from it writes, and counts what the file holds that the save
// does not write: an element that holds a value without its counterpart in
// `written` (with what it holds), and a value whose counterpart the save
// leaves blank. Notes, constraints, the further spectra and samples and
// another program's simulations, counted apart, are not walked; nor are the
// file's attributes, which every save writes anew.
// `written`: the counterpart of `file` in the written document, compared
// place by place (another program's document: what the writer leaves out of
// the third layer is the third layer's); `places`: where the written
// document has elements at all, for this program's own document, whose
// lists the reader may take normalised (isotopes of no abundance, an
// element's entries merged), so that only elements the writer writes
// nowhere there, another program's additions, count.
// Each element's place among its siblings and its counterpart are found
// through maps built once per parent, so that the walk costs time in step
// with the size of the two documents however many siblings an element has.
void CountNotWritten(xmlNodePtr file, xmlNodePtr written, const TWrittenPlaces* places, const std::string& place,
                     bool native, TDropped& dropped, bool& spectrumSeen, bool& sampleSeen)
{
    const std::string parent = file->type == XML_ELEMENT_NODE ? reinterpret_cast<const char*>(file->name) : "";
    // The written elements of each name and namespace, in order.
    std::unordered_map<std::string, std::vector<xmlNodePtr>> writtenOfName;
    if (places == nullptr && written != nullptr)
        for (xmlNodePtr w = written->children; w != nullptr; w = w->next)
            if (w->type == XML_ELEMENT_NODE)
                writtenOfName[PlaceName(place, w)].push_back(w);
    // How many elements of each name and namespace came before.
    std::unordered_map<std::string, size_t> before;
    for (xmlNodePtr c = file->children; c != nullptr; c = c->next) {
        if (c->type != XML_ELEMENT_NODE)
            continue;
        const std::string at = PlaceName(place, c);
        // (the place of `c` among the elements of its name, counted before
        // anything is passed over, as the writer writes them all)
        const size_t index = before[at]++;
        const std::string ns = NamespaceOf(c);
        const std::string name = reinterpret_cast<const char*>(c->name);
        if (name == "attributes" && parent == "idf")
            continue;
        if (CountedElsewhere(name, native) || (HasElementChild(c) && HoldsOnlyCounted(c, native)))
            continue;
        if ((name == "spectrum" && parent == "spectra" && std::exchange(spectrumSeen, true)) ||
            (name == "sample" && parent == "idf" && std::exchange(sampleSeen, true)))
            continue;
        // (an element that holds no value, however many elements, loses nothing)
        if (!HoldsText(c))
            continue;
        if (places != nullptr) {
            if (const auto w = places->find(at); w != places->end()) {
                if (HasElementChild(c)) {
                    CountNotWritten(c, nullptr, places, at, native, dropped, spectrumSeen, sampleSeen);
                    continue;
                }
                if (w->second)
                    continue;
            }
        } else if (const auto w = writtenOfName.find(at); w != writtenOfName.end() && index < w->second.size()) {
            if (HasElementChild(c)) {
                CountNotWritten(c, w->second[index], places, at, native, dropped, spectrumSeen, sampleSeen);
                continue;
            }
            if (HoldsText(w->second[index]))
                continue;
        }
        // Dropped with everything it holds.
        const TDropWords* words = nullptr;
        for (const TDropWords& w : kDropWords)
            if (name == w.Name && ns == IDFNamespaceURI)
                words = &w;
        if (words != nullptr && words->Item != nullptr) {
            int n = 0;
            for (xmlNodePtr i = c->children; i != nullptr; i = i->next)
                n += i->type == XML_ELEMENT_NODE && IDFGetName(i) == words->Item;
            if (n > 0)
                dropped.Add(words->One, words->Many, n);
            else
                dropped.Add("<" + name + "> element", "<" + name + "> elements", 1);
        } else if (words != nullptr) {
            dropped.Add(words->One, words->Many, 1);
        } else if (IsFitBound(name)) {
            dropped.Bound(name);
            continue;
        } else {
            dropped.Add("<" + name + "> element", "<" + name + "> elements", 1);
        }
        CountFitBounds(c, dropped);
    }
}

// --- What a backup holds beyond an earlier save ---
//
// An earlier save of a document is a backup that a later save may replace
// only where it holds nothing the writer does not write back. What the
// reader takes is not enough to tell: it reads the first of two values and
// passes over attributes, comments and instructions it has no use for, and
// the places compared above pass over an element where the writer writes one
// of that name anywhere there. So the backup is held against the document its
// model writes, element by element: below each pair of elements that stand
// at the same place, the values of each name count one for one, the first
// with the first (a second <layerthickness> in a layer, a <layeruniformity>
// in the layer whose roughness is off); an attribute counts where the writer
// writes none of that name at its place, and a comment or an instruction
// where the writer writes fewer of that text at its place. Where a list of
// the file and the written one differ in length (the reader leaves out a
// layer without elements or merges an element's entries, the writer adds a
// simulation of its own), its entries cannot be paired: each of them is
// held against the most of each name the writer writes below one entry
// there. Elements that hold no value lose nothing and do not count.

// The written document as the comparison asks it: which elements hold a
// value, the most elements holding a value of each place below one parent,
// the attributes of each place and the comments and instructions of each
// place with their text.
struct TWrittenCounts {
    std::unordered_set<xmlNodePtr> Holding;
    std::unordered_map<std::string, size_t> Most;
    std::unordered_set<std::string> Attributes;
    std::unordered_map<std::string, int> Remarks;
};

std::string AttributeKey(const std::string& place, xmlAttrPtr a)
{
    const std::string ns =
        a->ns != nullptr && a->ns->href != nullptr ? reinterpret_cast<const char*>(a->ns->href) : std::string();
    return place + " @" + ns + " " + reinterpret_cast<const char*>(a->name);
}

// A comment or an instruction, by its place and its text.
std::string RemarkKey(const std::string& place, xmlNodePtr node)
{
    const std::string text = node->content != nullptr ? reinterpret_cast<const char*>(node->content) : "";
    return place + (node->type == XML_PI_NODE ? " ?" + std::string(reinterpret_cast<const char*>(node->name)) : " !") +
           "\n" + text;
}

// Notes which elements below `node` hold a value (text that is not blank,
// theirs or below them), in `holding`; true when `node` holds one.
bool NoteHolding(xmlNodePtr node, std::unordered_set<xmlNodePtr>& holding)
{
    bool holds = false;
    for (xmlNodePtr c = node->children; c != nullptr; c = c->next) {
        if (c->type == XML_ELEMENT_NODE) {
            if (NoteHolding(c, holding)) {
                holding.insert(c);
                holds = true;
            }
        } else if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && !holds) {
            holds = c->content != nullptr && !Stringutils::Trim(reinterpret_cast<const char*>(c->content)).empty();
        }
    }
    return holds;
}

// The elements below `node` that hold a value, by their places.
using TByPlace = std::unordered_map<std::string, std::vector<xmlNodePtr>>;
TByPlace HoldingChildren(xmlNodePtr node, const std::string& place, const std::unordered_set<xmlNodePtr>& holding,
                         std::vector<std::string>* order = nullptr)
{
    TByPlace by;
    for (xmlNodePtr c = node->children; c != nullptr; c = c->next)
        if (c->type == XML_ELEMENT_NODE && holding.count(c) != 0) {
            std::vector<xmlNodePtr>& of = by[PlaceName(place, c)];
            if (of.empty() && order != nullptr)
                order->push_back(PlaceName(place, c));
            of.push_back(c);
        }
    return by;
}

void CountWritten(xmlNodePtr node, const std::string& place, TWrittenCounts& w)
{
    for (xmlNodePtr c = node->children; c != nullptr; c = c->next)
        if (c->type == XML_COMMENT_NODE || c->type == XML_PI_NODE)
            ++w.Remarks[RemarkKey(place, c)];
    for (const auto& [at, of] : HoldingChildren(node, place, w.Holding)) {
        size_t& most = w.Most[at];
        most = std::max(most, of.size());
    }
    for (xmlNodePtr c = node->children; c != nullptr; c = c->next)
        if (c->type == XML_ELEMENT_NODE) {
            const std::string at = PlaceName(place, c);
            for (xmlAttrPtr a = c->properties; a != nullptr; a = a->next)
                w.Attributes.insert(AttributeKey(at, a));
            CountWritten(c, at, w);
        }
}

// Whether anything below `file` (at `place`) the writer does not write:
// `written` is the element at the same place in the written document, null
// where the file's list could not be paired with the written one.
bool HoldsMore(xmlNodePtr file, xmlNodePtr written, const std::string& place,
               const std::unordered_set<xmlNodePtr>& fileHolding, TWrittenCounts& w,
               std::unordered_map<std::string, int>& remarks)
{
    for (xmlNodePtr c = file->children; c != nullptr; c = c->next) {
        if (c->type == XML_COMMENT_NODE || c->type == XML_PI_NODE) {
            if (++remarks[RemarkKey(place, c)] > w.Remarks[RemarkKey(place, c)])
                return true;
        } else if (c->type == XML_ELEMENT_NODE) {
            const std::string at = PlaceName(place, c);
            for (xmlAttrPtr a = c->properties; a != nullptr; a = a->next)
                if (w.Attributes.count(AttributeKey(at, a)) == 0)
                    return true;
            // (an element without a value may still hold attributes or
            // comments)
            if (fileHolding.count(c) == 0 && HoldsMore(c, nullptr, at, fileHolding, w, remarks))
                return true;
        }
    }
    std::vector<std::string> order;
    const TByPlace inFile = HoldingChildren(file, place, fileHolding, &order);
    const TByPlace inWritten = written != nullptr ? HoldingChildren(written, place, w.Holding) : TByPlace();
    for (const std::string& at : order) {
        const std::vector<xmlNodePtr>& of = inFile.at(at);
        const auto pair = inWritten.find(at);
        const size_t writtenCount = pair != inWritten.end() ? pair->second.size() : 0;
        if (written != nullptr && of.size() == writtenCount) {
            for (size_t i = 0; i < of.size(); ++i)
                if (HoldsMore(of[i], pair->second[i], at, fileHolding, w, remarks))
                    return true;
            continue;
        }
        // Not as many as the writer writes here: values count against what
        // the writer writes (here, or where nothing is paired, below any one
        // parent at this place); lists are taken entry by entry.
        const size_t most = written != nullptr ? writtenCount : w.Most[at];
        size_t values = 0;
        for (xmlNodePtr c : of)
            if ((!HasElementChild(c) && ++values > most) || HoldsMore(c, nullptr, at, fileHolding, w, remarks))
                return true;
    }
    return false;
}

// True when the document `file` holds anything (a value, an attribute, a
// comment, an instruction) that `written`, the document a save of the model
// read from it writes, does not.
bool HoldsMoreThanWritten(xmlDocPtr file, xmlDocPtr written)
{
    TWrittenCounts w;
    const xmlNodePtr writtenRoot = reinterpret_cast<xmlNodePtr>(written);
    NoteHolding(writtenRoot, w.Holding);
    CountWritten(writtenRoot, "", w);
    std::unordered_set<xmlNodePtr> fileHolding;
    const xmlNodePtr fileRoot = reinterpret_cast<xmlNodePtr>(file);
    NoteHolding(fileRoot, fileHolding);
    std::unordered_map<std::string, int> remarks;
    return HoldsMore(fileRoot, writtenRoot, "", fileHolding, w, remarks);
}

// What a save of the model `o` over the document `doc` drops, in words (see
// WhatSavingOverDrops). `more`, where asked: whether `doc` holds more of
// anything than the save writes (see HoldsMoreThanWritten).
std::string DroppedText(xmlDocPtr doc, const std::string& fileName, const TDocumentObjects& o,
                        const TChartSettings& chart, bool* more = nullptr)
{
    const bool native = IDFFileType(doc) == IDFNative;
    int spectra = 0, simulations = 0, constraints = 0, notes = 0;
    CountKept(xmlDocGetRootElement(doc), native, spectra, simulations, constraints, notes);
    std::vector<std::string> parts;
    if (spectra > 1)
        parts.push_back(CountText(spectra - 1, "further spectrum", "further spectra"));
    if (simulations > 0)
        parts.push_back(CountText(simulations, "simulation of another program", "simulations of another program"));
    if (constraints > 0)
        parts.push_back(CountText(constraints, "constraint", "constraints"));
    if (notes > 0)
        parts.push_back(CountText(notes, "note", "notes"));
    const TDocPtr written = Idftemplate::TemplateDocument();
    FillDocument(written.get(), fileName, o, chart);
    TDropped dropped;
    bool spectrumSeen = false, sampleSeen = false;
    TWrittenPlaces places;
    if (native)
        CollectPlaces(reinterpret_cast<xmlNodePtr>(written.get()), "", places);
    CountNotWritten(reinterpret_cast<xmlNodePtr>(doc), reinterpret_cast<xmlNodePtr>(written.get()),
                    native ? &places : nullptr, "", native, dropped, spectrumSeen, sampleSeen);
    for (const TDroppedPart& p : dropped.Parts)
        parts.push_back(std::to_string(p.Count) + " " + (p.Count == 1 ? p.One : p.Many));
    if (dropped.Bounds > 0) {
        std::string names;
        for (size_t i = 0; i < dropped.BoundNames.size(); ++i)
            names += (i == 0 ? "" : ", ") + dropped.BoundNames[i];
        parts.push_back(CountText(dropped.Bounds, "fit bound", "fit bounds") + " (" + names + ")");
    }
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i)
        text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    if (more != nullptr)
        *more = HoldsMoreThanWritten(doc, written.get());
    return text;
}

// The document in `fileName` (with what it drops, as WhatSavingOverDrops
// says, and, where `more` is asked, whether it holds more than a save of
// its model writes); null for a file that is none.
TDocPtr ReadBack(const std::string& fileName, std::string& dropped, bool* more)
{
    if (!QFileInfo(QString::fromStdString(fileName)).isFile() ||
        !Fileutils::RegularFileProblem(fileName, Fileutils::MaxDataFileSize).empty())
        return nullptr;
    TDocPtr doc = IDFGetDoc(fileName);
    if (doc == nullptr || IDFFileType(doc.get()) == IDFNoDocument)
        return nullptr;
    // Without the atom data the file reads as no model, and no save over it
    // is made (WriteIDFFile refuses it naming the atom data); nor can it be
    // told an earlier save.
    if (!AtomDataProblem("").empty())
        return nullptr;
    // The model the file reads as, read without a word (a file the model
    // cannot take gives what was read of it).
    TRegions regions;
    TReactionChoiceState choice;
    TDocumentObjects given;
    given.Regions = &regions;
    given.ReactionChoice = &choice;
    TObjects ob(given, false);
    TChartSettings chart;
    {
        const TQuietRead quiet;
        (void)ReadIDF(doc.get(), fileName, ob.o, chart);
    }
    dropped = DroppedText(doc.get(), fileName, ob.o, chart, more);
    return doc;
}

} // namespace

std::string WhatSavingOverDrops(const std::string& fileName)
{
    std::string dropped;
    (void)ReadBack(fileName, dropped, nullptr);
    return dropped;
}

namespace {
// A document this program wrote under the name of `fileName`, holding
// nothing the writer does not write back: an earlier save of the same
// document.
bool IsPreviousVersion(const std::string& backup, const std::string& fileName)
{
    std::string dropped;
    bool more = true;
    const TDocPtr doc = ReadBack(backup, dropped, &more);
    if (doc == nullptr || IDFFileType(doc.get()) != IDFNative || !dropped.empty() || more)
        return false;
    const xmlNodePtr attributes = IDFGetFirstChild(xmlDocGetRootElement(doc.get()), "attributes");
    return Stringutils::Trim(IDFGetContent(IDFGetFirstChild(attributes, "filename"))) == BareFileName(fileName);
}
} // namespace

std::string BackupNameFor(const std::string& fileName, bool required)
{
    const std::string backup = Fileutils::BackupFileName(fileName);
    // Free for the backup: nothing under the name (not even a link that
    // points nowhere), or a file, not a link, that holds the file as it is
    // or an earlier save. A link is never taken: a copy over it would go to
    // whatever it points to, and one that points to the file holds nothing
    // once the file is replaced.
    auto free = [&](const std::string& name) {
        struct stat st {};
        if (lstat(name.c_str(), &st) != 0)
            return errno == ENOENT;
        return S_ISREG(st.st_mode) && (SameBytes(name, fileName) || IsPreviousVersion(name, fileName));
    };
    // (an optional backup over what is no file, a folder, fails and says so)
    auto noFileThere = [](const std::string& name) {
        struct stat st {};
        return lstat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode);
    };
    if (free(backup) || (!required && noFileThere(backup)))
        return backup;
    const std::string ext = Fileutils::ExtractFileExt(fileName);
    const std::string base = fileName.substr(0, fileName.size() - ext.size());
    for (int k = 2; k <= 999; ++k)
        if (const std::string other = base + ".bak" + std::to_string(k) + ext; free(other))
            return other;
    return {};
}

// ---------------------------------------------------------------------------
// Reading

bool ReadIDFFileSingle(xmlDocPtr doc, xmlNodePtr node, const std::string& fileName, TDocumentObjects& objects,
                       TSpectrum& spectrum, TChartSettings& chart, int& color, int& symbol, bool& symbolVisible,
                       bool& active)
{
    if (doc == nullptr || node == nullptr)
        return false;
    TObjects ob(objects, false);
    TDocumentObjects& o = ob.o;
    IDFGetSetup(doc, fileName, node, *o.Setup);
    IDFGetCalc(doc, node, *o.Calc);
    IDFGetProjectile(doc, node, *o.Projectile);
    xmlNodePtr spectrumElement = SpectrumOfNode(node);
    IDFGetTarget(doc, IDFSamplePtrForSpectrum(spectrumElement), *o.Target, fileName);
    IDFGetFoil(doc, node, *o.Foil, fileName);
    IDFGetWindow(doc, node, *o.Window, fileName);
    int channelMode = ChannelModeLeft;
    IDFGetSpectrum(doc, node, fileName, spectrum, channelMode);
    IDFGetAcquisition(doc, spectrumElement, spectrum);
    ApplyChannelMode(*o.Setup, channelMode);

    bool result = true;
    std::string missing;
    try {
        result = IDFGetCrossSections(doc, fileName, node, *o.Projectile, *o.Target, *o.Setup, *o.Calc, *o.CrossSections,
                                     missing);
    } catch (const std::exception&) {
        // A cross-section problem must not spoil the rest of the document: a
        // data file that is not what its name says (ETextReadError), an index
        // outside its table (std::out_of_range), no memory (std::bad_alloc).
    }
    if (!result)
        ShowWarning("Missing cross-section data files",
                    std::string("The following cross-section data files could not be found:") + kCRLF + missing);

    std::string name = spectrum.FileName;
    IDFGetGraphics(TARVEXGraphicsPtr(doc, node), name, color, symbol, symbolVisible, active);
    spectrum.FileName = name;
    IDFGetLegendOutsideOfChart(spectrumElement, chart.LegendOutside);
    IDFGetScaling(spectrumElement, chart.XMin, chart.XMax, chart.XLogarithmic, chart.YMin, chart.YMax,
                  chart.YLogarithmic, chart.AutoScale);
    IDFGetSubSpectra(spectrumElement, chart.ElementSpectra, chart.IsotopeSpectra);
    return result;
}

TReadResult ReadIDF(xmlDocPtr doc, const std::string& fileName, TDocumentObjects& objects, TChartSettings& chart)
{
    const int kind = IDFFileType(doc);
    if (kind == IDFNoDocument) {
        ReportUnreadable(fileName);
        return TReadResult::Failed;
    }
    // Every element the readers look for is in the format's namespace: a
    // document in another one would read as an empty document.
    if (const std::string ns = RootNamespace(doc); ns != IDFNamespaceURI) {
        ShowError("Unable to read file",
                  "Unable to read file " + fileName + "." + kCRLF + "Its root element idf is " +
                      (ns.empty() ? std::string("in no namespace") : "in the namespace \"" + ns + "\"") +
                      ", not in the IBA data format's namespace \"" + IDFNamespaceURI + "\".");
        return TReadResult::Failed;
    }
    if (const std::string problem = ElementsProblem(objects, "Reading the document's elements needs it.");
        !problem.empty()) {
        IDFClearReadMessages();
        ShowError("Unable to read file", "Unable to read file " + fileName + "." + kCRLF + problem);
        return TReadResult::Failed;
    }
    IDFClearReadMessages();
    TNodeNames names;
    IDFGetNamesOfSpectra(doc, names);
    xmlNodePtr dataNode = nullptr, smoothedNode = nullptr, simulationNode = nullptr;
    if (kind == IDFForeign) {
        // Other programs' simulations carry no counts the program can use:
        // only the measured spectra are offered, and a remark counts the rest.
        TNodeNames measured;
        for (const TNodeName& n : names)
            if (IDFGetName(n.Node) != "simulation")
                measured.push_back(n);
        const size_t simulated = names.size() - measured.size();
        if (simulated > 0 && !measured.empty()) {
            IDFAddReadMessage("The document holds " + std::to_string(simulated) + " simulated spectr" +
                              (simulated == 1 ? "um" : "a") + " of another program; " +
                              (simulated == 1 ? "it is" : "they are") + " not offered.");
            names = std::move(measured);
        }
        if (!names.empty()) {
            const int chosen = ChooseSpectrum(fileName, names);
            if (chosen < 0)
                return TReadResult::Cancelled; // nothing has been touched
            dataNode = names[static_cast<size_t>(chosen)].Node;
        }
    } else {
        for (const TNodeName& n : names) {
            const std::string nodeName = IDFGetName(n.Node);
            if (dataNode == nullptr && nodeName == "data")
                dataNode = n.Node;
            if (smoothedNode == nullptr && nodeName == "smootheddata")
                smoothedNode = n.Node;
            if (simulationNode == nullptr && IDFIsSimulationTotal(n.Node))
                simulationNode = n.Node;
        }
    }

    TObjects ob(objects, false);
    TDocumentObjects& o = ob.o;
    TSpectrumGraphic& g = *o.Graphic;
    TListOfSpectra& spectra = *o.Spectra;
    chart.LegendOutside = true;

    // The measured spectrum with everything around it.
    if (dataNode != nullptr) {
        ReadIDFFileSingle(doc, dataNode, fileName, o, Ensure(spectra.ExpSpectrum), chart, g.ExpColor, g.ExpSymbol,
                          g.ExpSymbolVisible, g.ExpActive);
        if (const std::string remark = Dataio::LeaveOutUnusableCounts(*spectra.ExpSpectrum); !remark.empty())
            IDFAddReadMessage(remark);
    }
    // A document without a simulation of this program (another program's)
    // holds no choice of cross sections: the list read is the program's own
    // proposal, the Rutherford cross sections of every nuclide.
    bool proposed = false;
    for (int i = 1; i <= o.CrossSections->NumberOfCrSecs && simulationNode == nullptr; ++i)
        proposed = proposed || o.CrossSections->Choose[size_t(i)];
    if (dataNode != nullptr && objects.CrossSections != nullptr && proposed)
        IDFAddReadMessage("The document holds no choice of cross sections: the Rutherford cross sections of its "
                          "nuclides were chosen.");
    if (kind == IDFForeign && dataNode != nullptr && o.Target->NumLayers() == 0)
        IDFAddReadMessage("The document holds no target: set the target's layers (Target menu) before calculating.");

    // The smoothed measured spectrum.
    if (smoothedNode != nullptr) {
        TSpectrum& s = Ensure(spectra.ExpSmoothSpectrum);
        int mode;
        IDFGetSpectrum(doc, smoothedNode, fileName, s, mode);
        IDFGetSmoothingParameter(smoothedNode, chart.SmoothingMethod, chart.SmoothingWindow);
        std::string name = s.FileName;
        IDFGetGraphics(TARVEXGraphicsPtr(doc, smoothedNode), name, g.SmoothColor, g.SmoothSymbol, g.SmoothSymbolVisible,
                       g.SmoothActive);
        s.FileName = name;
    }

    // The simulated spectrum: its context (overrides, cross sections) wins.
    if (simulationNode != nullptr) {
        ReadIDFFileSingle(doc, simulationNode, fileName, o, Ensure(spectra.SimSpectrum), chart, g.SimColor, g.SimSymbol,
                          g.SimSymbolVisible, g.SimActive);
        IDFGetChi2(simulationNode, o.Regions);
        spectra.SimOrigin = IDFGetSpectrumOrigin(simulationNode);
        // A model saved while its reactions were not chosen reopens so: its
        // list is no choice. So does one whose chosen entry cannot be read.
        if (const std::string entry = IDFUnreadableReactionEntry(); !entry.empty()) {
            if (objects.ReactionChoice != nullptr)
                *objects.ReactionChoice = {false, "the document's " + entry + " could not be read"};
        } else if (std::string why; IDFGetNoReactionChoice(simulationNode, why)) {
            if (objects.ReactionChoice != nullptr)
                *objects.ReactionChoice = {false, why};
            IDFAddReadMessage("The document was saved without a choice of reactions" +
                              (why.empty() ? std::string() : " (" + why + ")") + ": choose them before calculating.");
        }
    }

    // Pile-up and element or isotope spectra.
    for (const TNodeName& n : names) {
        if (IDFIsSimulationPileup(n.Node)) {
            TSpectrum& s = Ensure(spectra.PileupSpectrum);
            int mode;
            IDFGetSpectrum(doc, n.Node, fileName, s, mode);
            std::string name = s.FileName;
            IDFGetGraphics(TARVEXGraphicsPtr(doc, n.Node), name, g.PileupColor, g.PileupSymbol, g.PileupSymbolVisible,
                           g.PileupActive);
            const std::string partial = IDFGetNameOfPartialElement(n.Node);
            s.FileName = partial.empty() ? name : partial;
        }
    }
    for (const TNodeName& n : names) {
        if (IDFIsSimulationPartial(n.Node)) {
            TSpectrum* s = spectra.AddSpectrum();
            int mode;
            IDFGetSpectrum(doc, n.Node, fileName, *s, mode);
            s->FileName = IDFGetNameOfPartialElement(n.Node);
            int color = 0, symbol = 0;
            bool visible = false, active = true;
            std::string unused;
            IDFGetGraphics(TARVEXGraphicsPtr(doc, n.Node), unused, color, symbol, visible, active);
            g.AddElementColor(color);
            g.AddElementSymbol(symbol);
            g.AddElementSymbolVisible(visible);
            g.AddElementActive(active);
        }
    }
    // A document without a beam energy (another program's blank template)
    // leaves it to the user; a calculation refuses to start without one.
    if ((dataNode != nullptr || simulationNode != nullptr) && objects.Setup != nullptr &&
        objects.Projectile != nullptr && o.Setup->E0 == 0)
        IDFAddReadMessage("The document gives no beam energy: enter the incident energy in the setup before "
                          "calculating.");
    // A value the model cannot take refuses the whole document.
    const std::string invalid = FirstInvalidValue(o, objects.Calc != nullptr);
    if (!invalid.empty()) {
        IDFClearReadMessages();
        ShowError("Unable to read file", "Unable to read file " + fileName + "." + kCRLF + invalid);
        return TReadResult::Failed;
    }
    // The record of the simulated spectrum is of a calculation: judged
    // against the document's model, it holds only values a calculation could
    // have used; a record that does not is named and counts as none.
    if (spectra.SimOrigin) {
        TCalcContext c;
        c.Projectile = o.Projectile;
        c.Setup = o.Setup;
        c.Calc = o.Calc;
        c.Target = c.TargetOut = o.Target;
        c.Foil = o.Foil;
        c.Window = o.Window;
        c.ListOfCrSecs = o.CrossSections;
        if (const std::string why = UnusableRecord(*spectra.SimOrigin, Modelcheck::ModelValues(c)); !why.empty()) {
            IDFAddUnusableOrigin(why);
            spectra.SimOrigin.reset();
        }
    }
    // A whole document opened: what of it the model leaves out is named, as
    // a save over the file would drop it.
    if (!gQuiet && objects.Setup != nullptr && objects.Calc != nullptr && objects.Projectile != nullptr &&
        objects.Target != nullptr && objects.Spectra != nullptr)
        if (const std::string dropped = DroppedText(doc, fileName, o, chart); !dropped.empty())
            IDFAddReadMessage("The document holds what Tarvex does not keep: " + dropped +
                              ". The model leaves them out, and a save over the file would drop them.");
    ShowReadMessages(fileName);
    return TReadResult::Ok;
}

TReadResult ReadIDFFile(const std::string& fileName, TDocumentObjects& objects, TChartSettings& chart)
{
    const TDocPtr doc = IDFGetDoc(fileName);
    // A pipe, a device, a folder or a huge file is refused with its reason; a
    // missing file is reported with the unreadable documents.
    if (doc == nullptr) {
        const std::string problem = Fileutils::RegularFileProblem(fileName, Fileutils::MaxDataFileSize);
        if (!problem.empty() && !Fileutils::IsFileMissing(fileName, problem)) {
            ShowError("Unable to read file", "Unable to read file " + fileName + "." + kCRLF + problem);
            return TReadResult::Failed;
        }
    }
    return ReadIDF(doc.get(), fileName, objects, chart);
}

TReadResult ReadIDFFromMemory(const std::string& text, TDocumentObjects& objects, TChartSettings& chart)
{
    const TDocPtr doc = IDFGetDocFromMemory(text);
    return ReadIDF(doc.get(), "", objects, chart);
}

TReadResult ReadIDFSpectrum(const std::string& fileName, TSpectrum& spectrum, double& realTime, double& liveTime,
                            double& pulseRiseTime, bool& purOn, double& purTime)
{
    TDocumentObjects none;
    TObjects ob(none, false);
    ob.spectra->Reset();
    TChartSettings chart;
    // (no calculation is taken from the file, nor the objects made of
    // elements: the spectrum is read without the atom data too)
    TDocumentObjects asked = ob.o;
    asked.Calc = nullptr;
    asked.Projectile = nullptr;
    asked.Target = asked.Foil = asked.Window = nullptr;
    const TReadResult r = ReadIDFFile(fileName, asked, chart);
    if (r != TReadResult::Ok)
        return r;
    if (ob.spectra->ExpSpectrum)
        spectrum.SetEqual(*ob.spectra->ExpSpectrum);
    realTime = ob.setup->TReal;
    liveTime = ob.setup->TLive;
    pulseRiseTime = ob.setup->PulseRiseTime;
    purOn = ob.setup->PUROn;
    purTime = ob.setup->PURTime;
    return r;
}

bool ReadIDFLayerFile(const std::string& fileName, TLayer*& layer)
{
    if (layer == nullptr)
        layer = new TLayer;
    TDocumentObjects o;
    TObjects ob(o, false);
    TChartSettings chart;
    TDocumentObjects asked = ob.o;
    asked.Calc = nullptr;
    // A file that is refused leaves the layer as it was.
    if (ReadIDFFile(fileName, asked, chart) != TReadResult::Ok)
        return false;
    // A file whose target has no layer gives the empty layer.
    if (ob.target->NumLayers() > 0)
        layer->SetEqual(ob.target->Layer(1));
    else
        layer->Reset();
    return true;
}

namespace {
bool ReadPart(const std::string& fileName, TDocumentObjects& o)
{
    TChartSettings chart;
    return ReadIDFFile(fileName, o, chart) == TReadResult::Ok;
}

// A target, foil or window read into a copy, which replaces the served
// object only when the file was read: a refused file changes nothing.
bool ReadTargetPart(const std::string& fileName, TTarget*& served, TTarget* TDocumentObjects::*member)
{
    if (served == nullptr)
        served = new TTarget;
    TTarget copy;
    copy.SetEqual(*served);
    TDocumentObjects o;
    o.*member = &copy;
    if (!ReadPart(fileName, o))
        return false;
    served->SetEqual(copy);
    return true;
}
} // namespace

bool ReadIDFTargetFile(const std::string& fileName, TTarget*& target)
{
    return ReadTargetPart(fileName, target, &TDocumentObjects::Target);
}

bool ReadIDFFoilFile(const std::string& fileName, TTarget*& foil)
{
    return ReadTargetPart(fileName, foil, &TDocumentObjects::Foil);
}

bool ReadIDFWindowFile(const std::string& fileName, TTarget*& window)
{
    return ReadTargetPart(fileName, window, &TDocumentObjects::Window);
}

bool ReadIDFSensitivityFile(const std::string& fileName, TSensitivity& sensitivity)
{
    TSetup scratch;
    TDocumentObjects o;
    o.Setup = &scratch;
    const bool ok = ReadPart(fileName, o);
    if (ok)
        sensitivity.SetEqual(scratch.DetectorSensitivity);
    return ok;
}

bool ReadIDFSetupFile(const std::string& fileName, TSetup*& setup, TElement*& projectile)
{
    if (setup == nullptr)
        setup = new TSetup;
    if (projectile == nullptr)
        projectile = new TElement;
    // Read into copies, which replace the served objects only when the file
    // was read: a refused file changes nothing.
    TSetup setupCopy;
    setupCopy.SetEqual(*setup);
    TElement projectileCopy;
    projectileCopy.SetEqual(*projectile);
    TDocumentObjects o;
    o.Setup = &setupCopy;
    o.Projectile = &projectileCopy;
    if (!ReadPart(fileName, o))
        return false;
    const double realTime = setup->TReal, liveTime = setup->TLive;
    setup->SetEqual(setupCopy);
    projectile->SetEqual(projectileCopy);
    setup->TReal = realTime;
    setup->TLive = liveTime;
    return true;
}

bool ReadIDFCalcFile(const std::string& fileName, TCalc*& calc)
{
    if (calc == nullptr)
        calc = new TCalc;
    TCalc copy;
    copy.SetEqual(*calc);
    TDocumentObjects o;
    o.Calc = &copy;
    if (!ReadPart(fileName, o))
        return false;
    calc->SetEqual(copy);
    return true;
}

// ---------------------------------------------------------------------------
// Writing

TDocPtr ReadIDFTemplate(const std::string& templateFileName, const std::string& destination)
{
    if (Stringutils::LowerCase(QFileInfo(QString::fromStdString(templateFileName)).absoluteFilePath().toStdString()) ==
        Stringutils::LowerCase(QFileInfo(QString::fromStdString(destination)).absoluteFilePath().toStdString())) {
        SetLastSaveError("The template file cannot be overwritten");
        ShowError("Unable to write to file", "Unable to write to file " + destination + "." + kCRLF +
                                                 "This file already exists and cannot be overwritten.");
        return nullptr;
    }
    TDocPtr doc = IDFGetDoc(templateFileName);
    if (doc == nullptr) {
        SetLastSaveError("The template file could not be read");
        ShowError("Unable to read template file",
                  "Unable to read the template file " + templateFileName + "." + kCRLF +
                      "This is not a valid IBA data format (IDF) file or the file could not be found.");
    }
    return doc;
}

namespace {
// Without the atom data the model holds no element: the projectile and
// targets asked for would be written empty, over whatever the file held.
// False after the message when the objects cannot be written so.
bool MayWriteElements(const std::string& fileName, const TDocumentObjects& objects)
{
    const std::string problem = ElementsProblem(objects, "Saving the document's elements needs it.");
    if (problem.empty())
        return true;
    SetLastSaveError("The atom data are not read");
    ShowError("Unable to write to file",
              "Unable to write to file " + fileName + "." + kCRLF + problem + " Nothing was written.");
    return false;
}

bool WriteDocument(const std::string& templateFileName, const std::string& fileName, const TDocumentObjects& objects,
                   const TChartSettings& chart, bool backup);
} // namespace

bool WriteIDFFile(const std::string& templateFileName, const std::string& fileName, const TDocumentObjects& objects,
                  const TChartSettings& chart, bool backup)
{
    return MayWriteElements(fileName, objects) && WriteDocument(templateFileName, fileName, objects, chart, backup);
}

namespace {
bool WriteDocument(const std::string& templateFileName, const std::string& fileName, const TDocumentObjects& objects,
                   const TChartSettings& chart, bool backup)
{
    const TDocPtr owned = ReadIDFTemplate(templateFileName, fileName);
    if (owned == nullptr)
        return false;
    xmlDocPtr doc = owned.get();
    // A file that holds what the program does not keep is saved over only
    // with its backup made, whatever the preference says.
    const bool required = !WhatSavingOverDrops(fileName).empty();
    const std::string backupName = required || backup ? BackupNameFor(fileName, required) : std::string();
    if ((backup || required) && !MakeBackup(fileName, required)) {
        if (required) {
            ShowError("Unable to write to file",
                      "Unable to write to file " + fileName + "." + kCRLF +
                          "The file holds what Tarvex does not keep, and its backup " +
                          (backupName.empty() ? std::string("could not be named (no free name beside it)")
                                              : backupName + " could not be made (" + LastSaveError() + ")") +
                          ": the file was left as it is.");
            return false;
        }
        ShowWarning("Unable to create backup", "Unable to create the backup file " +
                                                   (backupName.empty() ? "of " + fileName : backupName) + "." + kCRLF +
                                                   LastSaveError() + ".");
    }

    TObjects ob(objects, false);
    const TDocumentObjects& o = ob.o;
    FillDocument(doc, fileName, o, chart);
    const bool noChoice = o.ReactionChoice != nullptr && !o.ReactionChoice->Chosen;

    const bool ok = SaveDocument(doc, fileName);
    if (!ok) {
        ShowError("Unable to write to file", SaveFailureText(fileName));
    } else {
        ShowNormalisedOnReading(fileName, o);
        if (noChoice)
            ShowWarning("Saved without a choice of reactions",
                        "The document " + fileName + " was saved without a choice of reactions (" +
                            o.ReactionChoice->WhyNot +
                            "). Opened again, it holds none either: a calculation needs the reactions chosen first.");
    }
    return ok;
}

bool WritePart(const std::string& templateFileName, const std::string& fileName, TDocumentObjects& o)
{
    if (!MayWriteElements(fileName, o))
        return false;
    // Scratch state for everything the part does not carry: the default
    // options, empty targets, empty fixed spectra.
    TObjects ob(o, true);
    TChartSettings chart;
    return WriteDocument(templateFileName, fileName, ob.o, chart, false);
}
} // namespace

bool WriteIDFLayerFile(const std::string& templateFileName, const std::string& fileName, const TLayer* layer)
{
    TTarget target;
    target.AddLayer(layer);
    TDocumentObjects o;
    o.Target = &target;
    return WritePart(templateFileName, fileName, o);
}

bool WriteIDFTargetFile(const std::string& templateFileName, const std::string& fileName, const TTarget* target)
{
    TDocumentObjects o;
    o.Target = const_cast<TTarget*>(target);
    return WritePart(templateFileName, fileName, o);
}

bool WriteIDFFoilFile(const std::string& templateFileName, const std::string& fileName, const TTarget* foil)
{
    TDocumentObjects o;
    o.Foil = const_cast<TTarget*>(foil);
    return WritePart(templateFileName, fileName, o);
}

bool WriteIDFWindowFile(const std::string& templateFileName, const std::string& fileName, const TTarget* window)
{
    TDocumentObjects o;
    o.Window = const_cast<TTarget*>(window);
    return WritePart(templateFileName, fileName, o);
}

bool WriteIDFSetupFile(const std::string& templateFileName, const std::string& fileName, const TSetup* setup,
                       const TElement* projectile)
{
    TDocumentObjects o;
    o.Setup = const_cast<TSetup*>(setup);
    o.Projectile = const_cast<TElement*>(projectile);
    return WritePart(templateFileName, fileName, o);
}

bool WriteIDFCalcFile(const std::string& templateFileName, const std::string& fileName, const TCalc* calc)
{
    TDocumentObjects o;
    o.Calc = const_cast<TCalc*>(calc);
    return WritePart(templateFileName, fileName, o);
}

// ---------------------------------------------------------------------------

bool IsForeignIDFFile(const std::string& fileName)
{
    const TDocPtr doc = IDFGetDoc(fileName);
    return doc != nullptr && IDFFileType(doc.get()) == IDFForeign;
}

int TVDFileType(const std::string& fileName)
{
    const std::string ext = Stringutils::LowerCase(QFileInfo(QString::fromStdString(fileName)).suffix().toStdString());
    if (ext == "tvd" || ext == "tar" || ext == "lay")
        return TVDFileTypText;
    if (ext == "xml" || ext == "idf")
        return TVDFileTypIDF;
    if (ext == "xtvd" || ext == "stvd" || ext == "xtarget" || ext == "xfoil" || ext == "xwindow" || ext == "xsetup" ||
        ext == "xcalc" || ext == "xlay")
        return TVDFileTypNative;
    return TVDFileTypOther;
}

bool LooksLikeXMLFile(const std::string& fileName)
{
    if (!Fileutils::RegularFileProblem(fileName).empty())
        return false;
    QFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray head = file.read(4096);
    if (head.startsWith("\xEF\xBB\xBF"))
        head.remove(0, 3);
    for (const char c : head) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        return c == '<';
    }
    return false;
}

namespace {
class TIDFDefaultFiles : public IDefaultFiles {
public:
    bool ReadIDFSetupFile(const std::string& FileName, TSetup*& Setup, TElement*& Projectile) override
    {
        return Idfio::ReadIDFSetupFile(FileName, Setup, Projectile);
    }
    bool ReadIDFCalcFile(const std::string& FileName, TCalc*& Calc) override
    {
        return Idfio::ReadIDFCalcFile(FileName, Calc);
    }
    bool WriteIDFSetupFile(const std::string& TemplateFileName, const std::string& FileName, TSetup* Setup,
                           TElement* Projectile) override
    {
        return Idfio::WriteIDFSetupFile(TemplateFileName, FileName, Setup, Projectile);
    }
    bool WriteIDFCalcFile(const std::string& TemplateFileName, const std::string& FileName, TCalc* Calc) override
    {
        return Idfio::WriteIDFCalcFile(TemplateFileName, FileName, Calc);
    }
};
} // namespace

IDefaultFiles& DefaultFilesImplementation()
{
    static TIDFDefaultFiles files;
    return files;
}

} // namespace Idfio
