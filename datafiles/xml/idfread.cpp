#include "datafiles/xml/idfread.h"

#include "datafiles/import/dataio.h"
#include "datafiles/xml/idfshared.h"
#include "engine/modelcheck.h"
#include "engine/rbscolors.h"
#include "engine/regions.h"
#include "engine/spectrum.h"
#include "engine/spectrumorigin.h"
#include "foundation/fileutils.h"
#include "foundation/stringutils.h"
#include "foundation/units.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/crsecio.h"
#include "physics/element.h"
#include "physics/isotope.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"
#include "platform/fileresolver.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string_view>
#include <tuple>
#include <vector>

using namespace Uidf;

namespace Utarvex_idf {

namespace {

// The exact inverses of the factors the writer uses: a spread read back is the
// spread that was written, however often a document is saved and opened
// (rounded inverses grew a beam spread by 4e-12 on every save).
constexpr double kFWHM2ToSigma2 = 1 / (Units::SigmaToFWHM * Units::SigmaToFWHM);
constexpr double kFWHMToSigma = 1 / Units::SigmaToHWHM; // twice sigma per FWHM
constexpr int kMaxLayerElements = 40;
constexpr int kMaxLayers = 10000;
// A layer's concentrations as written sum to 1 within the digits of the
// number form; a larger difference is the document's own.
constexpr double kConcentrationSumTolerance = 1e-9;

bool IsKnown(const TElement& e) { return Stringutils::Trim(e.Name) != "XX"; }

// A child that holds a value: an empty or blank element counts as absent.
xmlNodePtr V(xmlNodePtr n, const char* name) { return IDFGetValueChild(n, name); }

// Folder of a document file name, empty for none.
std::string DocumentFolder(const std::string& documentFileName)
{
    if (documentFileName.empty())
        return {};
    return QFileInfo(QString::fromStdString(documentFileName)).absolutePath().toStdString();
}

// A file named relative to the document is looked for in the document's folder.
std::string ResolveAgainstDocument(const std::string& documentFileName, const std::string& name)
{
    if (name.empty())
        return name;
    const std::string folder = DocumentFolder(documentFileName);
    const std::string n = NormalizeSeparators(name);
    if (QDir::isAbsolutePath(QString::fromStdString(n)))
        return ResolveFileName(n);
    if (folder.empty())
        return QDir::cleanPath(QDir::current().absoluteFilePath(QString::fromStdString(n))).toStdString();
    return QDir::cleanPath(QString::fromStdString(ResolveFileNameIn(folder, n))).toStdString();
}

void RemarkUnknownChoice(xmlNodePtr n, const std::string& field, const char* known);

void ReadShape(xmlNodePtr shapeNode, int& shape, double width, double& height)
{
    if (shapeNode == nullptr)
        return;
    const std::string s = IDFGetContent(shapeNode);
    if (s == "square") {
        shape = 1;
        height = width;
    } else if (s == "rectangular") {
        shape = 1;
    } else if (s == "circular") {
        shape = 0;
        height = width;
    } else if (s == "elliptical") {
        shape = 0;
    } else if (s == "other") {
        shape = 1;
    } else {
        RemarkUnknownChoice(shapeNode, "The shape", "square, rectangular, circular, elliptical, other");
    }
}

void ReadLayers(xmlNodePtr container, TTarget& target, const std::string& documentFileName)
{
    int n = 0;
    xmlNodePtr l = I(container, "layer");
    for (; l != nullptr && n < kMaxLayers; l = IDFGetNextChild(l, "layer"), ++n) {
        TLayer layer;
        IDFGetLayer(l, layer, documentFileName, n + 1);
        if (layer.NumElements() > 0)
            target.AddLayer(&layer);
        else
            IDFAddReadMessage("Layer " + std::to_string(n + 1) +
                              " holds no element with a concentration above 0: it was left out.");
    }
    long long beyond = 0;
    for (; l != nullptr; l = IDFGetNextChild(l, "layer"))
        ++beyond;
    if (beyond > 0)
        IDFAddReadMessage("The document holds " + std::to_string(kMaxLayers + beyond) + " layers; the program holds " +
                          std::to_string(kMaxLayers) + ": the layers after layer " + std::to_string(kMaxLayers) +
                          " were left out.");
}

// One element (or isotope) of a chemical formula with its number of atoms.
struct TFormulaPart {
    std::string Symbol; // with a mass number or "nat" in front where given
    double Count = 1;
};

// Splits a formula as IBA programs write it into its parts: "SiO2", "Al2O3",
// "Si 1 O 2", "Co0.5Pt0.5", "28Si 1 16O 2". False for any other text.
// A number right after an element is its count; digits in front of an
// element that has no count pending are its mass number.
bool ParseFormula(const std::string& text, std::vector<TFormulaPart>& parts)
{
    parts.clear();
    const size_t n = text.size();
    auto digit = [&](size_t k) {
        return k < n && (std::isdigit(static_cast<unsigned char>(text[k])) || text[k] == '.');
    };
    auto upper = [&](size_t k) { return k < n && std::isupper(static_cast<unsigned char>(text[k])); };
    auto lower = [&](size_t k) { return k < n && std::islower(static_cast<unsigned char>(text[k])); };
    bool counted = true; // no element waiting for its count
    size_t i = 0;
    while (i < n) {
        if (static_cast<unsigned char>(text[i]) <= ' ') {
            ++i;
            continue;
        }
        std::string prefix;
        if (text.compare(i, 3, "nat") == 0 && upper(i + 3)) {
            prefix = "nat";
            i += 3;
        } else if (digit(i)) {
            size_t j = i;
            while (digit(j))
                ++j;
            const std::string number = text.substr(i, j - i);
            if (counted && upper(j) && number.find('.') == std::string::npos) {
                prefix = number;
                i = j;
            } else {
                if (counted)
                    return false;
                char* end = nullptr;
                const double v = std::strtod(number.c_str(), &end);
                if (end == nullptr || *end != '\0' || !(v >= 0))
                    return false;
                parts.back().Count = v;
                counted = true;
                i = j;
                continue;
            }
        }
        if (!upper(i))
            return false;
        std::string symbol(1, text[i++]);
        while (lower(i))
            symbol += text[i++];
        parts.push_back({prefix + symbol, 1.0});
        counted = false;
    }
    return !parts.empty();
}

// The elements named by a layer entry: one element or isotope, or the
// elements of a formula with their numbers of atoms as concentrations.
// False when the text is none of these.
bool ElementsOfEntry(const std::string& text, std::vector<std::unique_ptr<TElement>>& elements)
{
    elements.clear();
    std::vector<TFormulaPart> parts;
    if (ParseFormula(text, parts)) {
        for (const TFormulaPart& p : parts) {
            auto e = std::make_unique<TElement>();
            IDFGetElement(p.Symbol, *e);
            if (!IsKnown(*e)) {
                elements.clear();
                break;
            }
            e->c = p.Count;
            elements.push_back(std::move(e));
        }
        if (!elements.empty())
            return true;
    }
    auto e = std::make_unique<TElement>();
    IDFGetElement(text, *e);
    if (!IsKnown(*e))
        return false;
    e->c = 1;
    elements.push_back(std::move(e));
    return true;
}

std::vector<std::string>& Messages()
{
    static std::vector<std::string> messages;
    return messages;
}

std::string& InvalidValue()
{
    static std::string first;
    return first;
}

// The value of a field that a document gives as text the reader cannot use:
// the field is left unset (not a number), and the check before a calculation
// refuses it by name until the user sets it.
const double kUnset = Modelcheck::Unset();

// A blank element of another program's document counts as absent (their
// templates leave what they do not know blank); in this program's documents,
// whose writer fills every value it writes, a blank value is one lost.
bool BlankMeansAbsent(xmlNodePtr n)
{
    return n != nullptr && IDFGetContent(n).empty() && IDFFileType(n->doc) != IDFNative;
}

// Why the text of `n` gave no number: blank, not a number, or a unit the reader does not know.
std::string UnreadableReason(xmlNodePtr n)
{
    const std::string text = IDFGetContent(n);
    if (text.empty())
        return "is blank";
    const double v = IDFStrToFloat(text, kUnset);
    const std::string units = IDFGetUnits(n), mode = IDFGetMode(n);
    if (Modelcheck::IsUnset(v))
        return "\"" + text + "\" is no number the program can read";
    return "\"" + text + "\" is given in \"" + units + "\"" + (mode.empty() ? "" : " (" + mode + ")") +
           ", which is no unit the program knows for it";
}

void RemarkUnset(const std::string& field, xmlNodePtr n)
{
    IDFAddReadMessage(field + " " + UnreadableReason(n) +
                      ": it was left unset, and a calculation is refused until it is set.");
}

// A number read from `n` through `convert` (text, units, default; the
// converters of xmlio.h), `def` where the element is absent, and kUnset with a
// remark naming the field and the text where the text is blank, is no number
// or has a unit the reader does not know.
template <typename F>
double ReadField(xmlNodePtr n, const std::string& field, double def, F convert)
{
    if (n == nullptr || BlankMeansAbsent(n))
        return def;
    // (a "nan" the document holds is taken as written, and refused as such)
    const double v = convert(IDFGetContent(n), IDFGetUnits(n), kUnset);
    if (Modelcheck::IsUnset(v))
        RemarkUnset(field, n);
    return v;
}

// The same for a value that a spread's mode (FWHM, sigma, variance) qualifies.
template <typename F>
double ReadSpread(xmlNodePtr n, const std::string& field, double def, F convert)
{
    return ReadField(n, field, def,
                     [&](std::string_view t, std::string_view u, double d) { return convert(t, u, IDFGetMode(n), d); });
}

// A number without units.
double ReadPlain(xmlNodePtr n, const std::string& field, double def)
{
    return ReadField(n, field, def, [](std::string_view t, std::string_view, double d) { return IDFStrToFloat(t, d); });
}

// A whole number; text that is none keeps `def` with a remark naming the field and the text.
int ReadInteger(xmlNodePtr n, const std::string& field, int def)
{
    if (n == nullptr || BlankMeansAbsent(n))
        return def;
    const std::string text = IDFGetContent(n);
    constexpr int kNone = std::numeric_limits<int>::min();
    const int v = IDFStrToInt(text, kNone);
    if (v != kNone)
        return v;
    // (a sign and digits alone are a whole number too large for the program)
    const std::string t = Stringutils::Trim(text);
    const size_t from = !t.empty() && (t[0] == '-' || t[0] == '+') ? 1 : 0;
    const bool tooLarge = t.size() > from && t.find_first_not_of("0123456789", from) == std::string::npos;
    IDFAddReadMessage(field + " \"" + text + "\" is " +
                      (tooLarge ? "beyond the whole numbers the program holds" : "not a whole number") +
                      ": the program's value " + std::to_string(def) + " was kept.");
    return def;
}

// A whole number the model holds within lo..hi: one outside is named with
// the limits and the value the model takes for it (the nearer limit).
int ReadBoundedInteger(xmlNodePtr n, const std::string& field, int def, int lo, int hi)
{
    const int v = ReadInteger(n, field, def);
    if (v < lo || v > hi)
        IDFAddReadMessage(field + " \"" + IDFGetContent(n) + "\" is outside " + std::to_string(lo) + " to " +
                          std::to_string(hi) + ": it was read as " + std::to_string(std::clamp(v, lo, hi)) + ".");
    return v;
}

// A switch (true or false); other text keeps `def` with a remark.
bool ReadSwitch(xmlNodePtr n, const std::string& field, bool def)
{
    if (n == nullptr || BlankMeansAbsent(n))
        return def;
    const std::string text = Stringutils::LowerCase(IDFGetContent(n));
    if (text == "true" || text == "false")
        return text == "true";
    IDFAddReadMessage(field + " \"" + IDFGetContent(n) + "\" is neither true nor false: the program's value (" +
                      (def ? "true" : "false") + ") was kept.");
    return def;
}

// A choice whose text names none of the program's: the program's own is kept, said with the choices it knows.
void RemarkUnknownChoice(xmlNodePtr n, const std::string& field, const char* known)
{
    // (this program's writer gives "unknown" for a choice it did not have)
    if (n != nullptr && !BlankMeansAbsent(n) && !(IDFGetContent(n) == "unknown" && IDFFileType(n->doc) == IDFNative))
        IDFAddReadMessage(field + " \"" + IDFGetContent(n) + "\" is none the program knows (" + known +
                          "): the program's own was kept.");
}

// An entry of a list of numbers as the document holds it. An entry that runs
// into markup (3<b>5</b>7, a list pasted from a web page or marked by hand)
// cannot be told from one number or several: it keeps its markup where it is
// shown and is read as no number.
struct TListEntry {
    std::string text;  // without the markup
    std::string shown; // as written
    bool markup = false;
};

// Stands for a tag in the flattened text of a list; XML text never holds it.
constexpr char kTagMark = '\x01';

void FlattenList(xmlNodePtr node, std::string& flat, std::vector<std::string>& tags)
{
    for (xmlNodePtr c = node->children; c != nullptr; c = c->next) {
        if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content != nullptr) {
            flat += reinterpret_cast<const char*>(c->content);
        } else if (c->type == XML_ELEMENT_NODE) {
            const std::string name = reinterpret_cast<const char*>(c->name);
            flat += kTagMark;
            tags.push_back("<" + name + ">");
            FlattenList(c, flat, tags);
            flat += kTagMark;
            tags.push_back("</" + name + ">");
        }
    }
}

// The entries of the list `node` holds, split at any of `separators`.
std::vector<TListEntry> ListEntries(xmlNodePtr node, std::string_view separators)
{
    std::vector<TListEntry> entries;
    if (node == nullptr)
        return entries;
    std::string flat;
    std::vector<std::string> tags;
    FlattenList(node, flat, tags);
    size_t tag = 0;
    TListEntry entry;
    bool open = false;
    for (const char ch : flat) {
        if (separators.find(ch) != std::string_view::npos) {
            if (open)
                entries.push_back(std::move(entry));
            entry = {};
            open = false;
            continue;
        }
        open = true;
        if (ch == kTagMark) {
            entry.markup = true;
            entry.shown += tags[tag++];
        } else {
            entry.text += ch;
            entry.shown += ch;
        }
    }
    if (open)
        entries.push_back(std::move(entry));
    return entries;
}

// The number an entry gives; false for markup and for text that is no number
// ("Nan" and "+Inf", as the writer gives such values, are numbers).
bool ListNumber(const TListEntry& e, double& value)
{
    if (e.markup || !IDFStrIsFloat(e.text))
        return false;
    value = IDFStrToFloat(e.text, 0.0);
    return true;
}

// The first five of `count` named things, joined for a remark ("a, b and 3 more").
std::string FewNamed(const std::vector<std::string>& named, size_t count)
{
    std::string s;
    for (size_t i = 0; i < named.size(); ++i)
        s += (i == 0 ? "" : i + 1 == named.size() && count <= named.size() ? " and " : ", ") + named[i];
    if (count > named.size())
        s += " and " + std::to_string(count - named.size()) + " more";
    return s;
}

// The separators of the format's number lists.
constexpr std::string_view kListSeparators = " ,;\t\r\n";

// The pairs of numbers that the lists `x` and `y` hold entry by entry. An
// entry of either that is no number (letters, markup inside it) is named in
// a remark beginning with `what` and its pair is left out: it is never read
// as 0 or as part of another number. `unreadable` counts such entries.
std::vector<std::pair<double, double>> ReadPairs(xmlNodePtr x, xmlNodePtr y, const std::string& what,
                                                 const char* leftOut, size_t* unreadable = nullptr)
{
    const std::vector<TListEntry> xs = ListEntries(x, kListSeparators);
    const std::vector<TListEntry> ys = ListEntries(y, kListSeparators);
    const size_t n = std::min(xs.size(), ys.size());
    std::vector<std::pair<double, double>> pairs;
    pairs.reserve(n);
    std::vector<std::string> named;
    size_t bad = 0;
    for (size_t i = 0; i < n; ++i) {
        double a = 0, b = 0;
        const bool readX = ListNumber(xs[i], a), readY = ListNumber(ys[i], b);
        if (readX && readY) {
            pairs.emplace_back(a, b);
            continue;
        }
        for (const auto& [read, e, axis] : {std::tuple{readX, &xs[i], "x"}, std::tuple{readY, &ys[i], "y"}})
            if (!read && bad++ < 5)
                named.push_back("\"" + e->shown.substr(0, 40) + "\" (" + axis + " " + std::to_string(i + 1) + ")");
    }
    if (bad > 0)
        IDFAddReadMessage(what + ": the entr" + (bad == 1 ? "y " : "ies ") + FewNamed(named, bad) +
                          (bad == 1 ? " is" : " are") + " no number the program can read; " + leftOut);
    if (unreadable != nullptr)
        *unreadable = bad;
    return pairs;
}

// --- calculation option groups ---

// `ownWriter`: the document was written by this program, whose writer
// leaves the straggling model empty for straggling without an electronic
// straggling model (model 0).
void ReadEnergySpread(xmlNodePtr g, TCalc& calc, bool ownWriter)
{
    if (g == nullptr)
        return;
    if (xmlNodePtr s = I(g, "energylossstraggling")) {
        const std::string v = Stringutils::Trim(IDFGetContent(s));
        if (v == "Bohr" || v == "Chu" || v == "Yang") {
            calc.Straggling = true;
            calc.ElectronicStragglingModel = v == "Bohr" ? 1 : v == "Chu" ? 2 : 3;
        } else if (v == "none") {
            calc.Straggling = false;
        } else if (v.empty() && ownWriter) {
            calc.Straggling = true;
            calc.ElectronicStragglingModel = ElStraggNone;
        } else if (v.empty()) {
            IDFAddReadMessage("The energy-loss straggling model is empty; the calculation keeps its own straggling "
                              "model.");
        } else {
            RemarkUnknownChoice(s, "The energy-loss straggling model", "Bohr, Chu, Yang, none");
        }
    }
    // The model chosen while straggling is off: the writer keeps it beside "none".
    if (xmlNodePtr m = P(g, "stragglingmodel")) {
        const std::string v = Stringutils::Trim(IDFGetContent(m));
        if (!calc.Straggling && (v == "Bohr" || v == "Chu" || v == "Yang" || v == "none"))
            calc.ElectronicStragglingModel = v == "Bohr" ? 1 : v == "Chu" ? 2 : v == "Yang" ? 3 : ElStraggNone;
        else if (!calc.Straggling)
            RemarkUnknownChoice(m, "The straggling model", "Bohr, Chu, Yang, none");
    }
    xmlNodePtr gs = I(g, "geometricspread");
    const bool beamSize =
        ReadSwitch(I(gs, "beamsize"), "The geometric straggling of the beam size", calc.GeometricalStraggling);
    const bool aperture = ReadSwitch(I(gs, "detectoraperture"), "The geometric straggling of the detector aperture",
                                     calc.GeometricalStraggling);
    calc.GeometricalStraggling = beamSize || aperture;
    calc.MultipleScattering = ReadSwitch(I(g, "multiplescattering"), "Multiple scattering", calc.MultipleScattering);
    xmlNodePtr shapeNode = P(g, "energyspreadshape");
    const std::string shape = IDFGetContent(shapeNode);
    if (shape == "Gaussian")
        calc.StragglingShape = StraggShapeGaussian;
    else if (shape == "TPND")
        calc.StragglingShape = StraggShapeAsymGaussian;
    else
        RemarkUnknownChoice(shapeNode, "The straggling shape", "Gaussian, TPND");
    xmlNodePtr csNode = P(g, "energyspreadcrosssection");
    const std::string cs = IDFGetContent(csNode);
    if (cs == "point")
        calc.AccuracyCrSecStragg = 1;
    else if (cs == "mean")
        calc.AccuracyCrSecStragg = 2;
    else
        RemarkUnknownChoice(csNode, "The cross section over the energy spread", "point, mean");
    calc.AccuracyStragg =
        ReadPlain(P(P(g, "accuracies"), "accuracystraggling"), "The accuracy of the straggling", calc.AccuracyStragg);
}

void ReadCrossSectionGroup(xmlNodePtr g, TCalc& calc)
{
    if (g == nullptr)
        return;
    xmlNodePtr sn = I(g, "screening");
    const std::string s = IDFGetContent(sn);
    if (s == "Universal")
        calc.ScreeningModel = ScreeningUniversal;
    else if (s == "Andersen")
        calc.ScreeningModel = ScreeningAndersen;
    else if (s == "Ecuyer")
        calc.ScreeningModel = ScreeningLEcuyer;
    else if (s == "none")
        calc.ScreeningModel = ScreeningNone;
    else
        RemarkUnknownChoice(sn, "The screening model", "Universal, Andersen, Ecuyer, none");
    calc.Isotopes = ReadSwitch(P(g, "isotopes"), "The isotopes switch", calc.Isotopes);
}

void ReadStoppingGroup(xmlNodePtr g, TCalc& calc)
{
    if (g == nullptr)
        return;
    xmlNodePtr nn = I(I(g, "computercode"), "name");
    const std::string n = IDFGetContent(nn);
    if (n == "TARVEX AZ")
        calc.ElectronicStoppingModel = ElStopAndersenZiegler;
    else if (n == "TARVEX ZB")
        calc.ElectronicStoppingModel = ElStopZieglerBiersack;
    else if (n == "TARVEX KKKNS")
        calc.ElectronicStoppingModel = ElStopKKK;
    else if (n == "SRIM")
        calc.ElectronicStoppingModel = ElStopSRIM;
    else if (n == "TARVEX XY")
        calc.ElectronicStoppingModel = ElStopUserTable;
    else
        RemarkUnknownChoice(nn, "The electronic stopping model", "TARVEX AZ, TARVEX ZB, TARVEX KKKNS, SRIM, TARVEX XY");
    xmlNodePtr nun = P(g, "nuclearstopping");
    const std::string nu = IDFGetContent(nun);
    if (nu == "none")
        calc.NuclearStoppingModel = NuclStopNone;
    else if (nu == "universal")
        calc.NuclearStoppingModel = NuclStopUniversal;
    else
        RemarkUnknownChoice(nun, "The nuclear stopping model", "none, universal");
    calc.HighEStopping = ReadSwitch(P(g, "highenergystopping"), "The high-energy stopping switch", calc.HighEStopping);
}

void ReadEnergyLossGroup(xmlNodePtr g, TCalc& calc)
{
    if (g == nullptr)
        return;
    calc.dEin =
        ReadField(P(g, "energystepin"), "The step width of incident ions", calc.dEin * 1000, IDFConvertEnergy) / 1000;
    calc.dEout =
        ReadField(P(g, "energystepout"), "The step width of outgoing ions", calc.dEout * 1000, IDFConvertEnergy) / 1000;
    calc.EMin = ReadField(P(g, "energymin"), "The minimum energy", calc.EMin * 1000, IDFConvertEnergy) / 1000;
    calc.AccuracyRK = ReadField(P(P(g, "accuracies"), "accuracyRK"), "The accuracy of the energy loss",
                                calc.AccuracyRK * 1000, IDFConvertEnergy) /
                      1000;
    calc.AutoStepWidthIn =
        ReadSwitch(P(g, "autoenergystepin"), "The automatic step width of incident ions", calc.AutoStepWidthIn);
    calc.AutoStepWidthOut =
        ReadSwitch(P(g, "autoenergystepout"), "The automatic step width of outgoing ions", calc.AutoStepWidthOut);
}

void ReadDualScatteringGroup(xmlNodePtr g, TCalc& calc)
{
    if (g == nullptr)
        return;
    calc.DualScattering = ReadSwitch(P(g, "dualscattering"), "Dual scattering", calc.DualScattering);
    xmlNodePtr fn = P(g, "fastroughness");
    const std::string f = IDFGetContent(fn);
    if (f == "accurate")
        calc.DualScatteringRoughness = 0;
    else if (f == "fast")
        calc.DualScatteringRoughness = 1;
    else
        RemarkUnknownChoice(fn, "The dual scattering in rough layers", "accurate, fast");
}

void ReadRoughnessGroup(xmlNodePtr g, TCalc& calc)
{
    if (g == nullptr)
        return;
    calc.NumDVariation =
        ReadInteger(P(g, "thicknessvariations"), "The number of thickness variations", calc.NumDVariation);
    calc.NumAlphaVariation =
        ReadInteger(P(g, "angularvariations"), "The number of angular variations", calc.NumAlphaVariation);
    xmlNodePtr dn = P(g, "substratedimension");
    const std::string d = IDFGetContent(dn);
    if (d == "2.0")
        calc.SubstrateRoughnessDim = 0;
    else if (d == "2.5")
        calc.SubstrateRoughnessDim = 1;
    else if (d == "3.0")
        calc.SubstrateRoughnessDim = 2;
    else
        RemarkUnknownChoice(dn, "The substrate roughness dimension", "2.0, 2.5, 3.0");
}

// Options of a calculation that the calculation dialog and the automation
// set besides the physics: the calculation log and which layers add to the
// spectrum.
void ReadSpectrumGroup(xmlNodePtr g, TCalc& calc)
{
    if (g == nullptr)
        return;
    calc.CreateSpectrum = ReadSwitch(P(g, "createspectrum"), "The spectrum switch", calc.CreateSpectrum);
    calc.CreateSpectrumFromLayerNr =
        ReadInteger(P(g, "spectrumfromlayer"), "The layer to calculate from", calc.CreateSpectrumFromLayerNr);
    calc.CalculateToEMin =
        ReadSwitch(P(g, "calculatetoemin"), "The switch to calculate down to the minimum energy", calc.CalculateToEMin);
    calc.LogFile = ReadSwitch(P(g, "logfile"), "The calculation log switch", calc.LogFile);
}

void ReadPileupGroup(xmlNodePtr g, TCalc& calc)
{
    if (g == nullptr)
        return;
    xmlNodePtr mn = P(g, "pileupmodel");
    const std::string m = IDFGetContent(mn);
    if (m == "accurate")
        calc.PUModel = 0;
    else if (m == "fast")
        calc.PUModel = 1;
    else
        RemarkUnknownChoice(mn, "The pile-up model", "accurate, fast");
    const int programs = calc.NumberofPUIterations;
    calc.NumberofPUIterations = ReadInteger(P(g, "pileupiterations"), "The number of pile-up iterations", programs);
    // Setup, target and layer files of earlier versions hold 0 here, a count
    // of no pile-up pass that nobody set: opened as a whole document they
    // take the program's count instead of being refused.
    if (calc.NumberofPUIterations == 0) {
        calc.NumberofPUIterations = programs;
        IDFAddReadMessage("The number of pile-up iterations 0 is no number of passes: the program's value " +
                          std::to_string(programs) + " was taken.");
    }
}

// --- setup groups read from defaults and overrides ---

void ReadDualScatteringGrid(xmlNodePtr g, TSetup& setup)
{
    if (g == nullptr)
        return;
    setup.DS_PsiIntervals =
        ReadInteger(P(g, "psiintervals"), "The dual scattering's psi intervals", setup.DS_PsiIntervals);
    setup.DS_PhiIntervals =
        ReadInteger(P(g, "phiintervals"), "The dual scattering's phi intervals", setup.DS_PhiIntervals);
    setup.DS_ThetaCutOffLength =
        ReadPlain(P(g, "cutofflength"), "The dual scattering cut-off length", setup.DS_ThetaCutOffLength);
    setup.DS_ThetaCutOffMin = ReadField(P(g, "cutoffminangle"), "The dual scattering minimum cut-off angle",
                                        setup.DS_ThetaCutOffMin, IDFConvertAngle);
    setup.DS_ThetaCutOffMax = ReadField(P(g, "cutoffmaxangle"), "The dual scattering maximum cut-off angle",
                                        setup.DS_ThetaCutOffMax, IDFConvertAngle);
}

void ReadPileupSetup(xmlNodePtr g, TSetup& setup)
{
    if (g == nullptr)
        return;
    setup.CalculatePileup = ReadSwitch(P(g, "pileup"), "The pile-up switch", setup.CalculatePileup);
    setup.FastTime = ReadField(P(g, "fastmodeltime"), "The pile-up fast model time", setup.FastTime, IDFConvertTime);
}

} // namespace

// ---------------------------------------------------------------------------
// Document kind and names

double XTVDVersionNr(xmlDocPtr doc)
{
    double v = -1;
    xmlNodePtr attributes = IDFAttributesPtr(doc);
    if (IDFGetContent(P(attributes, "filetype")) == "xtvd")
        v = 1;
    if (xmlNodePtr n = P(attributes, "xtvdversionnr"))
        v = IDFGetDouble(n, v);
    return v;
}

int IDFFileType(xmlDocPtr doc)
{
    if (!IDFCheckDoc(doc))
        return IDFNoDocument;
    return XTVDVersionNr(doc) >= 1.0 ? IDFNative : IDFForeign;
}

std::string SpectrumName(xmlNodePtr node)
{
    const std::string n = IDFGetName(node);
    if (n == "data")
        return "Experimental";
    if (n == "simulation")
        return "Simulated";
    return {};
}

xmlNodePtr SpectrumOfNode(xmlNodePtr node)
{
    const std::string n = IDFGetName(node);
    if (n == "data")
        return IDFSpectrumPtrForData(node);
    if (n == "simulation")
        return IDFSpectrumPtrForSimulation(node);
    return nullptr;
}

// ---------------------------------------------------------------------------
// Elements, layers and targets

void IDFGetElement(const std::string& text, TElement& element)
{
    element.Reset();
    if (text.empty())
        return;
    std::string s = text;
    const size_t nat = s.find("nat");
    if (nat != std::string::npos)
        s.erase(nat, 3);
    std::string symbol;
    int massNumber = 0;
    ParseIsotope(s, symbol, massNumber);
    element.GetAtomData(symbol, true);
    if (!IsKnown(element) || massNumber <= 0)
        return;
    int chosen = 0;
    for (int i = 1; i <= element.NumIsotopes; ++i)
        if (RoundMass(element.Isotope[i]->M()) == massNumber)
            chosen = i;
    if (chosen == 0)
        return;
    TIsotope single;
    single.SetZAndM(element.Isotope[chosen]->Z(), element.Isotope[chosen]->M());
    single.c = 1;
    while (element.NumIsotopes > 0)
        element.DeleteIsotope(element.NumIsotopes);
    element.AddIsotope(&single);
    element.M = single.M();
}

void IDFGetElement(xmlNodePtr node, TElement& element) { IDFGetElement(IDFGetString(node, ""), element); }

namespace {
std::string& UnreadableReaction()
{
    static std::string first;
    return first;
}
} // namespace

const std::string& IDFUnreadableReactionEntry() { return UnreadableReaction(); }

void IDFClearReadMessages()
{
    Messages().clear();
    InvalidValue().clear();
    UnreadableReaction().clear();
}

void IDFAddInvalidValue(const std::string& text)
{
    if (InvalidValue().empty())
        InvalidValue() = text;
}

const std::string& IDFFirstInvalidValue() { return InvalidValue(); }

void IDFAddReadMessage(const std::string& text)
{
    if (std::find(Messages().begin(), Messages().end(), text) == Messages().end())
        Messages().push_back(text);
}

const std::vector<std::string>& IDFReadMessages() { return Messages(); }

namespace {

// An entry of an isotope mix this program wrote: the element's concentration
// and the isotope's abundance stand beside it and agree with the entry's
// concentration, their product (within the digits the entry is written in).
// An entry whose numbers disagree (edited by another program) is read as an
// entry alone.
bool ReadWrittenMixEntry(xmlNodePtr le, const std::vector<std::unique_ptr<TElement>>& elements, double c,
                         double& elementC, double& abundance)
{
    xmlNodePtr cn = P(le, "elementconcentration");
    xmlNodePtr an = P(le, "abundance");
    if (cn == nullptr || an == nullptr || elements.size() != 1 || elements[0]->NumIsotopes != 1 || elements[0]->Z < 1)
        return false;
    elementC = IDFStrToFloat(IDFGetContent(cn), kUnset);
    abundance = IDFStrToFloat(IDFGetContent(an), kUnset);
    if (!(std::isfinite(elementC) && elementC > 0 && std::isfinite(abundance) && abundance >= 0))
        return false;
    return std::fabs(elementC * abundance - c) <= 1e-12 * c;
}

// One element's isotope mix as written: its element in the layer, and the
// abundance of each mass number.
struct TWrittenMix {
    int Z = 0;
    double c = 0;
    int Element = 0;
    bool Alone = true; // the only element of its atomic number in the layer
    std::vector<std::pair<int, double>> Abundances;
};

} // namespace

void IDFGetLayer(xmlNodePtr layerNode, TLayer& layer, const std::string& documentFileName, int layerNumber)
{
    layer.Reset();
    if (layerNode == nullptr)
        return;
    // 1. Elements, isotopes and formulas; a concentration may be a fraction,
    // a percentage or a bare number (the layer is normalised below), and an
    // entry with concentration 0 is absent.
    int entries = 0;
    double sum = 0;                                // of the entries' concentrations
    std::vector<std::pair<int, int>> isotopesSeen; // (Z, mass number) of each entry's isotopes
    bool twice = false;                            // an isotope in two entries
    std::vector<std::pair<int, double>> givenMasses; // (Z, mass) of isotopes given with a mass of their own
    std::vector<TWrittenMix> mixes;                  // one element each, read as written
    const std::string which = layerNumber > 0 ? "Layer " + std::to_string(layerNumber) : std::string("A layer");
    xmlNodePtr le = I(I(layerNode, "layerelements"), "layerelement");
    for (; le != nullptr && entries < kMaxLayerElements; le = IDFGetNextChild(le, "layerelement"), ++entries) {
        const std::string name = Stringutils::Trim(IDFGetString(I(le, "name"), ""));
        xmlNodePtr cn = BlankMeansAbsent(I(le, "concentration")) ? nullptr : I(le, "concentration");
        // A bare number counts as a fraction of the layer's sum; so does a number in a unit the reader does
        // not know, with a remark.
        double c = cn == nullptr ? 1.0 : IDFGetConcentration(cn, kUnset);
        if (cn != nullptr && std::isnan(c)) {
            c = IDFStrToFloat(IDFGetContent(cn), kUnset);
            if (!std::isnan(c) && !IDFGetUnits(cn).empty())
                IDFAddReadMessage(which + ": the concentration of " + name + " is given in \"" + IDFGetUnits(cn) +
                                  "\", which is no unit the program knows; it was taken as a plain number.");
        }
        if (!(std::isfinite(c) && c >= 0)) {
            const std::string text = IDFGetContent(cn);
            IDFAddInvalidValue((layerNumber > 0 ? "Layer " + std::to_string(layerNumber) : std::string("Layer")) +
                               " element " + name + " concentration = " +
                               (IDFStrIsFloat(text) ? Modelcheck::ValueText(c) : "\"" + text + "\" (not a number)"));
            continue;
        }
        if (c == 0)
            continue;
        std::vector<std::unique_ptr<TElement>> elements;
        if (!ElementsOfEntry(name, elements)) {
            IDFAddReadMessage((layerNumber > 0 ? "Layer " + std::to_string(layerNumber) : std::string("A layer")) +
                              ": \"" + name +
                              "\" is neither an element, an isotope nor a chemical formula; it was left out.");
            continue;
        }
        // An isotope's own mass (a script's), kept beside its entry.
        if (xmlNodePtr m = P(le, "isotopemass");
            m != nullptr && elements.size() == 1 && elements[0]->NumIsotopes == 1) {
            const double M = IDFStrToFloat(IDFGetContent(m), kUnset);
            if (std::isfinite(M) && RoundMass(M) == RoundMass(elements[0]->Isotope[1]->M()) &&
                (IDFGetUnits(m) == "amu" || IDFGetUnits(m) == "u"))
                givenMasses.push_back({elements[0]->Z, M});
            else
                IDFAddReadMessage(which + ": the mass \"" + IDFGetContent(m) + "\" (" + IDFGetUnits(m) +
                                  ") given for " + name +
                                  " is no mass in u of its mass number; the atom data's mass was taken.");
        }
        std::vector<std::pair<int, int>> entryIsotopes;
        double elementC = 0, abundance = 0;
        if (ReadWrittenMixEntry(le, elements, c, elementC, abundance)) {
            // The isotopes of one element follow each other: the next one
            // joins the element the last entry began (hydrogen's split parts,
            // H and D, are elements of their own).
            TElement& e = *elements[0];
            const int massNumber = RoundMass(e.Isotope[1]->M());
            e.Isotope[1]->c = abundance;
            TWrittenMix* mix = mixes.empty() ? nullptr : &mixes.back();
            if (mix != nullptr && (mix->Element != layer.NumElements() || mix->Z != e.Z || mix->c != elementC ||
                                   Stringutils::Trim(layer.Element(mix->Element).Name) != Stringutils::Trim(e.Name) ||
                                   std::any_of(mix->Abundances.begin(), mix->Abundances.end(),
                                               [massNumber](const auto& a) { return a.first == massNumber; }) ||
                                   !layer.Element(mix->Element).AddIsotope(e.Isotope[1].get())))
                mix = nullptr;
            if (mix == nullptr) {
                e.c = elementC;
                if (!layer.AddElement(&e))
                    continue;
                mixes.push_back({e.Z, elementC, layer.NumElements(), true, {}});
                mix = &mixes.back();
                sum += elementC;
            }
            mix->Abundances.emplace_back(massNumber, abundance);
            entryIsotopes.emplace_back(e.Z, massNumber);
        } else {
            sum += c;
            for (auto& e : elements) {
                e->c *= c;
                if (e->c > 0)
                    layer.AddElement(e.get());
                for (int k = 1; k <= e->NumIsotopes; ++k)
                    entryIsotopes.emplace_back(e->Z, RoundMass(e->Isotope[k]->M()));
            }
        }
        for (const auto& zm : entryIsotopes)
            twice = twice || std::find(isotopesSeen.begin(), isotopesSeen.end(), zm) != isotopesSeen.end();
        isotopesSeen.insert(isotopesSeen.end(), entryIsotopes.begin(), entryIsotopes.end());
    }
    if (le != nullptr)
        IDFAddReadMessage(which + " holds more than " + std::to_string(kMaxLayerElements) +
                          " entries of elements; the program holds " + std::to_string(kMaxLayerElements) +
                          ": the entries after entry " + std::to_string(kMaxLayerElements) + " were left out.");
    // The layer is taken normalised: say so where that changes what the
    // document holds (the writer's entries of one element's isotopes sum to
    // the element's amount and merge without a remark).
    if (layer.NumElements() > 0 && std::fabs(sum - 1) > kConcentrationSumTolerance)
        IDFAddReadMessage(which + ": the concentrations sum to " + Modelcheck::ValueText(sum) +
                          "; they were scaled to a sum of 1.");
    if (twice)
        IDFAddReadMessage(which + " holds an element more than once; its entries were merged into one element.");
    // 2. Masses from the isotope mix, then one element per atomic number.
    for (int i = 1; i <= layer.NumElements(); ++i) {
        TElement& e = layer.Element(i);
        double m = 0;
        for (int k = 1; k <= e.NumIsotopes; ++k)
            m += e.Isotope[k]->M() * e.Isotope[k]->c;
        e.M = m;
    }
    for (TWrittenMix& mix : mixes)
        for (int i = 1; i <= layer.NumElements(); ++i)
            mix.Alone = mix.Alone && (i == mix.Element || layer.Element(i).Z != mix.Z);
    // Hydrogen's mix read as written is one element, as it was in the model
    // saved; the layer splits other hydrogen of another mix into H and D.
    bool splitHydrogen = true;
    for (const TWrittenMix& mix : mixes)
        splitHydrogen = splitHydrogen && !(mix.Z == 1 && mix.Alone && mix.Abundances.size() >= 2);
    if (layer.NumElements() > 0)
        layer.Normalise(splitHydrogen);
    for (const auto& [Z, M] : givenMasses)
        for (int i = 1; i <= layer.NumElements(); ++i) {
            TElement& e = layer.Element(i);
            for (int k = 1; k <= e.NumIsotopes && e.Z == Z; ++k)
                if (RoundMass(e.Isotope[k]->M()) == RoundMass(M))
                    e.Isotope[k]->Set_M(M);
        }
    // A written mix keeps its abundances as written, also where they do not
    // sum to 1 (the calculation refuses such a mix, as it did before the
    // document was saved); the layer normalised only the concentrations.
    // Entries merged with others of their element are taken normalised.
    for (const TWrittenMix& mix : mixes)
        for (int i = 1; i <= layer.NumElements() && mix.Alone; ++i) {
            TElement& e = layer.Element(i);
            for (int k = 1; k <= e.NumIsotopes && e.Z == mix.Z; ++k) {
                double c = 0;
                for (const auto& [massNumber, abundance] : mix.Abundances)
                    if (massNumber == RoundMass(e.Isotope[k]->M()))
                        c += abundance;
                e.Isotope[k]->c = c;
            }
        }
    // 3. Density: only atomic units can be used for a mixture.
    double density = 0;
    if (layer.NumElements() == 1) {
        const TElement& e = layer.Element(1);
        density = e.M > 0 ? e.Rho / e.M * 6.02214129 : 0.0;
    }
    density = ReadField(I(layerNode, "layerdensity"), which + ": the density", density,
                        [](std::string_view t, std::string_view u, double d) { return IDFConvertDensity(t, u, 0, d); });
    if (std::isnan(density))
        density = 0;
    // 4. Mean mass.
    double meanMass = 0;
    for (int i = 1; i <= layer.NumElements(); ++i)
        meanMass += layer.Element(i).c * layer.Element(i).M;
    // 5. Thickness, in areal units or as a length through the density.
    // A length is converted through the density; a thickness given in
    // areal units is taken as it stands (not through the density and back).
    // Text that is neither leaves the thickness unset, with a remark.
    xmlNodePtr t = I(layerNode, "layerthickness");
    if (t != nullptr && !BlankMeansAbsent(t)) {
        const std::string text = IDFGetContent(t), units = IDFGetUnits(t);
        double d = IDFConvertThickness(text, units, meanMass, kUnset);
        if (density > 0) {
            const double length = IDFConvertLength(text, units, kUnset);
            if (!Modelcheck::IsUnset(length))
                d = density * 1e10 * length;
        }
        if (Modelcheck::IsUnset(d))
            RemarkUnset(which + ": the thickness", t);
        layer.D = d;
    }
    // 6. Thickness variation.
    const double fwhm = ReadSpread(I(layerNode, "layeruniformity"), which + ": the thickness variation",
                                   std::sqrt(layer.s2) * Units::SigmaToFWHM,
                                   [meanMass](std::string_view t, std::string_view u, std::string_view m, double d) {
                                       return IDFConvertUniformity(t, u, m, meanMass, d);
                                   });
    // A width beyond its limit is refused as read: its square, the variance,
    // would overflow on the way.
    if (!Modelcheck::IsUnset(fwhm) && !Modelcheck::LayerRoughnessAllowed(fwhm))
        IDFAddInvalidValue((layerNumber > 0 ? "Layer " + std::to_string(layerNumber) : std::string("Layer")) +
                           " roughness = " + Modelcheck::ValueText(fwhm) + " (" + Modelcheck::LayerRoughnessLimits() +
                           ")");
    layer.s2 = fwhm * fwhm * kFWHM2ToSigma2;
    // 7. Stopping factors.
    for (xmlNodePtr sf = P(P(layerNode, "stoppingfactors"), "stoppingfactor"); sf != nullptr;
         sf = TARVEXGetNextChild(sf, "stoppingfactor")) {
        const std::string ion = IDFGetContent(P(sf, "factorion"));
        const int Z = ListOfElements != nullptr ? ListOfElements->ElementZ(ion) : -1;
        layer.StopFactor.SetFactor(
            Z, ReadPlain(P(sf, "factor"), which + ": the stopping factor of " + ion, layer.StopFactor.GetFactor(Z)));
    }
    // 8. Roughness.
    TLayerRoughness& r = layer.LayerRoughness;
    r.RoughnessType =
        ReadSwitch(P(layerNode, "hasroughness"), which + ": the roughness switch", r.RoughnessType != RoughnessTypNone)
            ? RoughnessTypGamma
            : RoughnessTypNone;
    xmlNodePtr roughness = P(layerNode, "roughness");
    const char* current = r.RoughnessType == RoughnessTypNone    ? "none"
                          : r.RoughnessType == RoughnessTypGamma ? "Gamma"
                                                                 : "file";
    const std::string dist =
        P(roughness, "distribution") != nullptr ? IDFGetContent(P(roughness, "distribution")) : std::string(current);
    if (dist == "none")
        r.RoughnessType = RoughnessTypNone;
    else if (dist == "Gamma")
        r.RoughnessType = RoughnessTypGamma;
    else if (dist == "file")
        r.RoughnessType = RoughnessTypFile;
    else
        RemarkUnknownChoice(P(roughness, "distribution"), which + ": the roughness distribution", "none, Gamma, file");
    // The writer stores the file relative to the document's folder.
    r.FileName = ResolveAgainstDocument(documentFileName, IDFGetString(P(roughness, "filename"), r.FileName));
    // 9. Porosity.
    xmlNodePtr porosity = P(layerNode, "porosity");
    layer.Porosity.HasPorosity =
        ReadSwitch(P(porosity, "hasporosity"), which + ": the porosity switch", layer.Porosity.HasPorosity);
    layer.Porosity.Set_cV(ReadField(P(porosity, "volumefraction"), which + ": the pore volume fraction",
                                    layer.Porosity.cV(), IDFConvertVolumeFraction));
    layer.Porosity.Set_D(
        ReadField(P(porosity, "porediameter"), which + ": the pore diameter", layer.Porosity.D(),
                  [](std::string_view t, std::string_view u, double d) { return IDFConvertThickness(t, u, 0, d); }));
}

void IDFGetTarget(xmlDocPtr, xmlNodePtr sample, TTarget& target, const std::string& documentFileName)
{
    target.Reset();
    if (sample == nullptr)
        return;
    target.Description = IDFGetString(I(sample, "description"), target.Description);
    xmlNodePtr layered = I(I(sample, "structure"), "layeredstructure");
    ReadLayers(I(layered, "layers"), target, documentFileName);
    xmlNodePtr rough = P(layered, "substraterougness");
    const std::string d = IDFGetContent(P(rough, "distribution"));
    if (d == "none")
        target.SubstrateRoughness = SubstrateRoughnessNone;
    else if (d == "Lorentz")
        target.SubstrateRoughness = SubstrateRoughnessLorentz;
    else if (d == "Gaussian")
        target.SubstrateRoughness = SubstrateRoughnessGauss;
    else
        RemarkUnknownChoice(P(rough, "distribution"), "The substrate roughness distribution",
                            "none, Lorentz, Gaussian");
    target.RoughnessFWHM =
        ReadSpread(P(rough, "width"), "The substrate roughness", target.RoughnessFWHM, IDFConvertAngleSpread);
}

void IDFGetFoil(xmlDocPtr doc, xmlNodePtr node, TTarget& foil, const std::string& documentFileName)
{
    foil.Reset();
    xmlNodePtr container = I(I(IDFDetectionPtr(doc, SpectrumOfNode(node)), "stoppingfoil"), "foillayers");
    ReadLayers(container, foil, documentFileName);
}

void IDFGetWindow(xmlDocPtr doc, xmlNodePtr node, TTarget& window, const std::string& documentFileName)
{
    window.Reset();
    xmlNodePtr container = I(I(IDFBeamPtr(doc, SpectrumOfNode(node)), "beamfoil"), "foillayers");
    ReadLayers(container, window, documentFileName);
}

namespace {
// The beam's mass beside its particle (this program's writer gives both): the
// particle decides, and a mass that belongs to none of its isotopes (a hand's
// edit, another program's guess) is named beside it.
void RemarkBeamMass(xmlNodePtr mass, xmlNodePtr particle, const TElement& projectile)
{
    if (mass == nullptr || BlankMeansAbsent(mass) || !IsKnown(projectile) || projectile.NumIsotopes < 1)
        return;
    // Within this of an isotope's mass, also the bare mass number of the
    // heaviest nuclides (127I: 126.904 u) counts as that isotope's.
    constexpr double kMassTolerance = 0.15;
    const std::string text = IDFGetContent(mass), units = IDFGetUnits(mass);
    const double M = IDFStrToFloat(text, kUnset);
    std::string masses;
    bool fits = false;
    for (int i = 1; i <= projectile.NumIsotopes; ++i) {
        const double Mi = projectile.Isotope[size_t(i)]->M();
        fits = fits || std::fabs(M - Mi) <= kMassTolerance;
        char shown[32];
        std::snprintf(shown, sizeof shown, "%.4f", Mi);
        masses += std::string(i == 1 ? "" : ", ") + shown;
    }
    if (fits && (units.empty() || units == "amu" || units == "u"))
        return;
    const std::string name = IDFGetContent(particle);
    IDFAddReadMessage("The beam mass (beammass) \"" + text + "\"" + (units.empty() ? "" : " " + units) +
                      " is no mass of the beam particle " + name + " (" + masses + " u); the beam was taken as " +
                      name + " with its own mass.");
}
} // namespace

void IDFGetProjectile(xmlDocPtr doc, xmlNodePtr node, TElement& projectile)
{
    xmlNodePtr spectrum = SpectrumOfNode(node);
    xmlNodePtr particle = I(IDFBeamPtr(doc, spectrum), "beamparticle");
    IDFGetElement(particle, projectile);
    RemarkBeamMass(I(IDFBeamPtr(doc, spectrum), "beammass"), particle, projectile);
    // A beam the program cannot follow (a molecule such as "O2", an unknown
    // symbol or mass) is not taken, and the remarks say which.
    const std::string text = Stringutils::Trim(IDFGetString(particle, ""));
    const bool massGiven = text.find_first_of("0123456789") != std::string::npos;
    if (text.empty() || IDFFileType(doc) != IDFForeign ||
        (IsKnown(projectile) && (!massGiven || projectile.NumIsotopes == 1)))
        return;
    projectile.Reset();
    std::string which = IDFGetTechniqueName(spectrum);
    if (which.empty())
        which = IDFGetSpectrumName(spectrum);
    IDFAddReadMessage("The beam \"" + text + "\"" + (which.empty() ? "" : " of the spectrum " + which) +
                      " is not an ion the program knows; it was not taken: choose the ion in the setup.");
}

// ---------------------------------------------------------------------------
// Setup

namespace {

// The warning below prints (a * 180) / pi, which rounds differently from
// a * Units::RadToDeg in the last place; the text keeps its own expression.
constexpr double kPi = 3.14159265358979323846;

// The exit angle of a document that gives only incidence and scattering
// angles: IBM geometry puts the beam, the detector and the normal into one
// plane (alpha + beta + theta = 180 degrees), Cornell geometry has
// cos(beta) = -cos(alpha) cos(theta). Without a geometry kind IBM is taken
// when it gives an exit angle of 0 or more.
void DeriveExitAngle(TSetup& setup, const std::string& geometryKind)
{
    const double alpha = setup.Alpha(), theta = setup.Theta();
    const double ibm = kPi - alpha - theta;
    auto degrees = [](double a) {
        char b[32];
        std::snprintf(b, sizeof b, "%.2f\u00B0", a * 180 / kPi);
        return std::string(b);
    };
    if (geometryKind == "cornell") {
        setup.SetBeta(std::acos(std::clamp(-std::cos(alpha) * std::cos(theta), -1.0, 1.0)));
        IDFAddReadMessage("The exit angle was derived for Cornell geometry: " + degrees(setup.Beta()) + ".");
    } else if (geometryKind == "ibm" && ibm >= -1e-12) {
        setup.SetBeta(std::max(ibm, 0.0));
        IDFAddReadMessage("The exit angle was derived for IBM geometry: " + degrees(setup.Beta()) + ".");
    } else if (geometryKind.empty() && ibm >= -1e-12) {
        setup.SetBeta(std::max(ibm, 0.0));
        IDFAddReadMessage("The document names neither the exit angle nor the geometry: IBM geometry was assumed, "
                          "exit angle " +
                          degrees(setup.Beta()) + ".");
    } else {
        IDFAddReadMessage("The document gives no exit angle, and none follows from its geometry: the exit angle must "
                          "be entered in the setup.");
    }
}

// Collected charge in coulomb (microcoulomb when no unit is given), 0 when
// absent, kUnset with a remark when it is no number.
double CollectedCharge(xmlNodePtr beam, xmlNodePtr spectrum)
{
    static const struct {
        const char* unit;
        double factor;
    } units[] = {{"C", 1.0},        {"Coulomb", 1.0},   {"mC", 1e-3}, {"uC", 1e-6},
                 {"\u00B5C", 1e-6}, {"uCoulomb", 1e-6}, {"nC", 1e-9}, {"pC", 1e-12}};
    xmlNodePtr log = I(spectrum, "log");
    for (xmlNodePtr n : {V(beam, "collectedcharge"), V(beam, "beamcharge"), V(beam, "charge"),
                         V(log, "collectedcharge"), V(log, "charge")}) {
        if (n == nullptr)
            continue;
        // A charge that is no number is no charge of 0: unset, said here.
        if (!IDFStrIsFloat(IDFGetContent(n))) {
            IDFAddReadMessage("The collected charge \"" + IDFGetContent(n) +
                              "\" is no number the program can read: particles\u00B7sr were left unset, and a "
                              "calculation is refused until they are set.");
            return kUnset;
        }
        const double v = IDFGetDouble(n, 0);
        const std::string u = Stringutils::Trim(IDFGetUnits(n));
        if (u.empty())
            return v * 1e-6;
        for (const auto& e : units)
            if (u == e.unit)
                return v * e.factor;
    }
    return 0;
}

// Charge states (the value of each state, its weight) outside 0 to the beam
// ion's atomic number `Z` are named with the limit; they are read as written.
// Without a known ion there is no limit to name.
// True when there was one to name.
bool RemarkChargeStates(const std::vector<std::pair<double, double>>& states, int Z)
{
    if (Z < 0)
        return false;
    std::vector<std::string> named;
    size_t count = 0;
    for (const auto& [x, y] : states)
        if (!(x >= 0 && x <= Z) && count++ < 5)
            named.push_back(Modelcheck::ValueText(x));
    if (count == 0)
        return false;
    IDFAddReadMessage(std::string("The beam's charge state") + (count == 1 ? " " : "s ") + FewNamed(named, count) +
                      (count == 1 ? " is" : " are") + " outside 0 to " + std::to_string(Z) +
                      " (the atomic number of the beam's ion).");
    return true;
}

// Weights below 0 among the charge states (the value of each state, its
// weight) are named with the limit, and so is the mean `q` read from them
// where it lies outside 0 to the beam ion's atomic number `Z` (above it only
// where the ion is known, `Z` 0 or more). They are read as written. With no
// weight below 0 the mean lies between the lowest and the highest state,
// which RemarkChargeStates judges. True when there was one to name.
bool RemarkChargeWeights(const std::vector<std::pair<double, double>>& states, double q, int Z)
{
    std::vector<std::string> namedStates, namedWeights;
    size_t count = 0;
    for (const auto& [x, y] : states)
        if (y < 0 && count++ < 5) {
            namedStates.push_back(Modelcheck::ValueText(x));
            namedWeights.push_back(Modelcheck::ValueText(y));
        }
    if (count == 0)
        return false;
    // (a mean that could not be read is named where it was read)
    std::string mean = ".";
    if (!std::isnan(q) && !(q > 0))
        mean = "; the mean charge state read from them, " + Modelcheck::ValueText(q) + ", is not above 0.";
    else if (Z >= 0 && q > Z)
        mean = "; the mean charge state read from them, " + Modelcheck::ValueText(q) + ", is outside 0 to " +
               std::to_string(Z) + " (the atomic number of the beam's ion).";
    else if (!std::isnan(q))
        mean = "; the mean charge state read from them is " + Modelcheck::ValueText(q) + ".";
    IDFAddReadMessage(std::string("The beam's charge state") + (count == 1 ? " " : "s ") +
                      FewNamed(namedStates, count) + (count == 1 ? " has the weight " : " have the weights ") +
                      FewNamed(namedWeights, count) + ", below 0" + mean);
    return true;
}

} // namespace

void IDFGetSetup(xmlDocPtr doc, const std::string& documentFileName, xmlNodePtr node, TSetup& setup)
{
    setup.Reset();
    xmlNodePtr spectrum = SpectrumOfNode(node);
    xmlNodePtr beam = IDFBeamPtr(doc, spectrum);
    xmlNodePtr geometry = IDFGeometryPtr(doc, spectrum);
    xmlNodePtr detection = IDFDetectionPtr(doc, spectrum);

    // 1. Geometry.
    setup.SetAlpha(ReadField(I(geometry, "incidenceangle"), "The incident angle", setup.Alpha(), IDFConvertAngle));
    // (a blank exit angle is derived from the others below)
    setup.SetBeta(ReadField(V(geometry, "exitangle"), "The exit angle", setup.Beta(), IDFConvertAngle));
    setup.SetTheta(ReadField(I(geometry, "scatteringangle"), "The scattering angle", setup.Theta(), IDFConvertAngle));
    // The forced geometry as saved; documents without it (other programs,
    // older versions) name the type, which decides only where the angles
    // fit both Cornell and IBM.
    int forced = -1;
    const std::string forcedText = IDFGetContent(P(geometry, "forcedgeometry"));
    const auto [end, ec] = std::from_chars(forcedText.data(), forcedText.data() + forcedText.size(), forced);
    if (ec != std::errc() || end != forcedText.data() + forcedText.size() || forced < 0 || forced > 5) {
        if (P(geometry, "forcedgeometry") != nullptr)
            RemarkUnknownChoice(P(geometry, "forcedgeometry"), "The forced geometry", "0 to 5");
        forced = -1;
    }
    const std::string gt = Stringutils::LowerCase(IDFGetContent(I(geometry, "geometrytype")));
    if (geometry != nullptr && V(geometry, "exitangle") == nullptr)
        DeriveExitAngle(setup, gt);
    if (forced >= 0) {
        setup.ForcedGeometry = forced;
    } else if (setup.IsAmbiguousGeometry()) {
        if (gt == "ibm") {
            setup.ForcedGeometry = setup.IsIBM1Geometry()   ? kGeometryIBM1
                                   : setup.IsIBM2Geometry() ? kGeometryIBM2
                                   : setup.IsIBM3Geometry() ? kGeometryIBM3
                                                            : kGeometryIBM4;
        } else if (gt == "cornell") {
            setup.ForcedGeometry = kGeometryCornell;
        } else if (gt == "general") {
            setup.ForcedGeometry = kGeometryGeneral;
        }
    }

    // 2. Beam spot (mm).
    TDetectorGeometry& dg = setup.DetectorGeometry;
    xmlNodePtr spot = I(geometry, "spot");
    dg.BeamWidth = ReadField(I(spot, "l1"), "The beam width", dg.BeamWidth / 1000, IDFConvertLength) * 1000;
    dg.BeamHeight = ReadField(I(spot, "l2"), "The beam height", dg.BeamHeight / 1000, IDFConvertLength) * 1000;
    ReadShape(I(spot, "shape"), dg.BeamShape, dg.BeamWidth, dg.BeamHeight);

    // 3. Detector.
    xmlNodePtr detector = I(detection, "detector");
    xmlNodePtr omegaNode = BlankMeansAbsent(I(detector, "solidangle")) ? nullptr : I(detector, "solidangle");
    const double omega = ReadField(omegaNode, "The detector solid angle", 0, IDFConvertSolidAngle);
    xmlNodePtr typeNode = I(detector, "detectortype");
    const std::string type = IDFGetContent(typeNode);
    if (type == "SSB" || type == "SDD")
        setup.DetectorType = 0;
    else if (type == "ToF" || type == "TOF")
        setup.DetectorType = 1;
    else if (type == "ElSpec")
        setup.DetectorType = 2;
    else
        RemarkUnknownChoice(typeNode, "The detector type", "SSB, SDD, ToF, ElSpec");
    xmlNodePtr tof = I(detector, "tof");
    setup.TOFLength = ReadField(I(tof, "toflength"), "The flight length", setup.TOFLength, IDFConvertLength);
    setup.TOFTimeResolution.SetFWHM(ReadSpread(I(tof, "toftimeresolution"), "The time resolution",
                                               setup.TOFTimeResolution.FWHM(), IDFConvertTimeSpread));
    xmlNodePtr shape = I(detector, "detectorshape");
    dg.ApertureWidth =
        ReadField(I(shape, "l1"), "The aperture width", dg.ApertureWidth / 1000, IDFConvertLength) * 1000;
    dg.ApertureHeight =
        ReadField(I(shape, "l2"), "The aperture height", dg.ApertureHeight / 1000, IDFConvertLength) * 1000;
    ReadShape(I(shape, "shape"), dg.ApertureShape, dg.ApertureWidth, dg.ApertureHeight);
    const double area = dg.ApertureShape == 1   ? dg.ApertureWidth * dg.ApertureHeight
                        : dg.ApertureShape == 0 ? kQuarterPi * dg.ApertureWidth * dg.ApertureHeight
                                                : 0.0;
    if (omega > 0)
        dg.Distance = std::sqrt(area / omega);
    dg.Distance = ReadField(I(detector, "distancedetectortosample"), "The detector distance", dg.Distance / 1000,
                            IDFConvertLength) *
                  1000;
    if (xmlNodePtr layer = I(I(detector, "detectorlayers"), "layer")) {
        IDFGetLayer(layer, setup.DetectorLayer, documentFileName);
        setup.DetectorLayer.x0 = 0;
        setup.DetectorLayer.x1 = setup.DetectorLayer.D;
    }
    setup.ESDRatio =
        ReadPlain(P(P(detector, "elspec"), "resolution"), "The electrostatic detector resolution", setup.ESDRatio);

    // 4. Beam. A blank beam energy is no beam energy (see below); one that
    // cannot be read is none either, with a remark.
    setup.E0 = ReadField(V(beam, "beamenergy"), "The beam energy", setup.E0 * 1000, IDFConvertEnergy) / 1000;
    if (Modelcheck::IsUnset(setup.E0))
        setup.E0 = 0;
    // The charge state as a distribution, or as a single number; one that
    // cannot be read is no charge state (not-a-number), said once. A state
    // outside 0 to the ion's atomic number, a weight below 0, or a mean not
    // above 0 or (from weights below 0) above the atomic number, is named
    // with its limit and read as written.
    xmlNodePtr chargeState = I(beam, "beamchargestate");
    TElement beamParticle;
    IDFGetElement(I(beam, "beamparticle"), beamParticle);
    const int beamZ = IsKnown(beamParticle) ? beamParticle.Z : -1;
    bool outside = false;
    double q = 1;
    if (chargeState != nullptr && V(chargeState, "x") == nullptr) {
        if (!BlankMeansAbsent(chargeState) && !IDFStrIsFloat(IDFGetContent(chargeState))) {
            IDFAddReadMessage("The charge state of the beam \"" + IDFGetContent(chargeState) +
                              "\" is no number the program can read.");
            q = kUnset;
        } else {
            q = IDFGetDouble(chargeState, 1);
        }
    } else if (chargeState != nullptr) {
        size_t unreadable = 0;
        const auto states = ReadPairs(I(chargeState, "x"), I(chargeState, "y"), "The charge states of the beam",
                                      "no mean charge state was taken from them.", &unreadable);
        // Charge states without a weight count with weight 0.
        double sum = 0;
        for (const auto& [x, y] : states)
            sum += y;
        q = 0;
        for (const auto& [x, y] : states)
            q += x * (sum > 0.0 ? y / sum : y);
        if (unreadable > 0)
            q = kUnset;
        outside = RemarkChargeStates(states, beamZ);
        // (the mean is named there, once)
        if (RemarkChargeWeights(states, q, beamZ))
            outside = true;
    }
    if (chargeState != nullptr && V(chargeState, "x") == nullptr && !std::isnan(q) && !BlankMeansAbsent(chargeState))
        outside = RemarkChargeStates({{q, 1.0}}, beamZ);
    // (a mean of weights that are all 0 is 0)
    if (chargeState != nullptr && !BlankMeansAbsent(chargeState) && !outside && !(q > 0) && !std::isnan(q))
        IDFAddReadMessage(
            std::string(V(chargeState, "x") == nullptr ? "The beam's charge state " : "The beam's mean charge state ") +
            Modelcheck::ValueText(q) + " is not above 0.");
    // A charge turned into particles needs the charge state.
    auto chargeUnread = [&](const char* what) {
        IDFAddReadMessage(std::string("Particles\u00B7sr were left unset: the ") + what +
                          " is turned into particles through the charge state of the beam, which could not be read; "
                          "a calculation is refused until particles\u00B7sr are set.");
    };
    xmlNodePtr fluenceNode = BlankMeansAbsent(I(beam, "beamfluence")) ? nullptr : I(beam, "beamfluence");
    const std::string fluenceUnit = Stringutils::Trim(IDFGetUnits(fluenceNode));
    const bool fluenceAsCharge =
        fluenceUnit == "C" || fluenceUnit == "Coulomb" || fluenceUnit == "uC" || fluenceUnit == "uCoulomb";
    const bool fluenceNeedsQ = fluenceNode != nullptr && fluenceAsCharge && IDFStrIsFloat(IDFGetContent(fluenceNode));
    const double particles =
        fluenceNeedsQ && std::isnan(q)
            ? kUnset
            : ReadField(fluenceNode, "The beam fluence", 0, [q](std::string_view t, std::string_view u, double d) {
                  return IDFConvertFluence(t, u, q, d);
              });
    const double charge = CollectedCharge(beam, spectrum);
    if (fluenceNeedsQ && std::isnan(q) && omega > 0) {
        chargeUnread("beam fluence, given as a charge,");
        setup.NdO = kUnset;
    } else if (omega > 0 && particles > 0) {
        setup.NdO = particles * omega;
    } else if (omega > 0 && Modelcheck::IsUnset(charge)) {
        // (named where it was read)
        setup.NdO = kUnset;
    } else if (omega > 0 && charge > 0 && std::isnan(q)) {
        chargeUnread("collected charge");
        setup.NdO = kUnset;
    } else if (omega > 0 && q > 0 && charge > 0) {
        setup.NdO = charge / (q * kElementaryCharge) * omega;
    } else if (fluenceNode != nullptr && omegaNode != nullptr)
        // As written: a fluence or solid angle of 0 or one left unset is
        // refused by the calculation, a negative one by the reader.
        setup.NdO = particles * omega;
    else if (beam != nullptr && IDFFileType(doc) == IDFForeign)
        IDFAddReadMessage(omega > 0 ? "The document gives neither the beam fluence nor the collected charge: "
                                      "particles\u00B7sr must be entered in the setup."
                                    : "The document gives no detector solid angle: particles\u00B7sr must be "
                                      "entered in the setup.");
    TaGauss& spread = setup.BeamSpread;
    const double fwhm = ReadSpread(I(beam, "beamenergyspread"), "The beam energy spread",
                                   (spread.slow + spread.sup) * Units::SigmaToHWHM * 1000, IDFConvertEnergySpread);
    spread.slow = spread.sup = fwhm * 0.0005 * kFWHMToSigma;
    spread.slow = ReadSpread(P(beam, "beamenergyspreadlow"), "The beam energy spread below the mean",
                             spread.slow * Units::SigmaToHWHM * 2 * 1000, IDFConvertEnergySpread) *
                  0.0005 * kFWHMToSigma;
    spread.sup = ReadSpread(P(beam, "beamenergyspreadhigh"), "The beam energy spread above the mean",
                            spread.sup * Units::SigmaToHWHM * 2 * 1000, IDFConvertEnergySpread) *
                 0.0005 * kFWHMToSigma;

    // 5. Times.
    xmlNodePtr log = I(spectrum, "log");
    setup.TReal = ReadField(I(log, "realtime"), "The real time", setup.TReal, IDFConvertTime);
    setup.TLive = ReadField(I(log, "livetime"), "The live time", setup.TLive, IDFConvertTime);
    if (setup.TReal > 0 && setup.TLive > 0)
        setup.CalculateLiveTimeCorrection = true;

    // 6. Amplifier.
    xmlNodePtr amp = I(I(detection, "electronics"), "amplifier");
    const std::string pulse = IDFGetContent(I(amp, "pulseshape"));
    if (pulse == "Gaussian" || pulse == "gaussian")
        setup.PulseRiseTime =
            ReadField(I(amp, "shapingtime"), "The shaping time", setup.PulseRiseTime / 1.9, IDFConvertTime) * 1.9;
    else if (pulse == "trapezoidal")
        setup.PulseRiseTime = (ReadField(I(amp, "risetime"), "The rise time", 0, IDFConvertTime) +
                               ReadField(I(amp, "flattoptime"), "The flat-top time", 0, IDFConvertTime) * 0.5) *
                              0.8;
    else if (pulse == "triangular")
        setup.PulseRiseTime = ReadField(I(amp, "risetime"), "The rise time", 0, IDFConvertTime) * 0.8;
    else
        RemarkUnknownChoice(I(amp, "pulseshape"), "The pulse shape", "Gaussian, trapezoidal, triangular");
    const std::string pur = IDFGetContent(I(amp, "pur"));
    if (pur == "on")
        setup.PUROn = true;
    else if (pur == "off" || pur == "none")
        setup.PUROn = false;
    else
        RemarkUnknownChoice(I(amp, "pur"), "The pile-up rejection", "on, off, none");
    setup.PURTime = ReadField(I(amp, "purtime"), "The pile-up rejection time", setup.PURTime, IDFConvertTime);

    // 7. Energy calibrations: the first is the general one; entries naming an ion set that ion's.
    TCalibration& cal = setup.Calibration;
    for (int n = 1; n <= 1000; ++n) {
        xmlNodePtr c = IDFEnergyCalibrationPtr(doc, spectrum, n);
        if (c == nullptr)
            break;
        TElement ion;
        IDFGetElement(I(c, "calibrationion"), ion);
        xmlNodePtr p1 = I(I(c, "calibrationparameters"), "calibrationparameter");
        xmlNodePtr p2 = IDFGetNextChild(p1, "calibrationparameter");
        xmlNodePtr p3 = IDFGetNextChild(p2, "calibrationparameter");
        const std::string of = ion.Z >= 0 ? " of " + Stringutils::Trim(ion.Name) : std::string();
        // The three parameters into the general calibration or an ion's.
        auto readParameters = [&](auto& into) {
            into.Set_b(ReadField(p1, "The calibration offset" + of, into.b() * 1000, IDFConvertEnergy) / 1000);
            into.Set_a(
                ReadField(p2, "The calibration energy per channel" + of, into.a() * 1000, IDFConvertEnergyChannel) /
                1000);
            into.Set_c(ReadField(p3, "The calibration quadratic term" + of, into.c() * 1000, IDFConvertEnergyChannel2) /
                       1000);
        };
        if (n == 1)
            readParameters(cal);
        if (ion.Z >= 0 && ion.Z <= TCalibration::MaxZ) {
            cal.UseElementCalibration[ion.Z] = true;
            TCalibrationData& d = cal.ElementCalibration[ion.Z];
            d.Set_b(IDFGetEnergy(p1, d.b() * 1000) / 1000);
            d.Set_a(IDFGetEnergyChannel(p2, d.a() * 1000) / 1000);
            d.Set_c(IDFGetEnergyChannel2(p3, d.c() * 1000) / 1000);
            if (n > 1)
                readParameters(d);
        }
    }

    // 8. Detector resolutions, the same way.
    TDetectorResolution& res = setup.SSDEnergyResolution;
    for (int n = 1; n <= 1000; ++n) {
        xmlNodePtr r = IDFDetectorResolutionPtr(doc, spectrum, n);
        if (r == nullptr)
            break;
        TElement ion;
        IDFGetElement(I(r, "resolutionion"), ion);
        xmlNodePtr p = I(I(r, "resolutionparameters"), "resolutionparameter");
        const std::string field =
            "The detector resolution" + (ion.Z >= 0 ? " of " + Stringutils::Trim(ion.Name) : std::string());
        if (n == 1)
            res.SetFWHM(ReadField(p, field, res.FWHM() * 1000, IDFConvertEnergy) / 1000);
        if (ion.Z >= 0 && ion.Z <= TDetectorResolution::MaxZ) {
            res.UseElementResolution[ion.Z] = true;
            res.ElementResolution[ion.Z].SetFWHM(
                n == 1 ? IDFGetEnergy(p, res.ElementResolution[ion.Z].FWHM() * 1000) / 1000
                       : ReadField(p, field, res.ElementResolution[ion.Z].FWHM() * 1000, IDFConvertEnergy) / 1000);
        }
    }

    // 9. Efficiency versus energy.
    xmlNodePtr eff = I(IDFDetectorEfficienciesPtr(doc, spectrum), "detectorefficiency");
    if (eff != nullptr && Stringutils::LowerCase(IDFGetContent(I(eff, "efficiencymode"))) == "energy") {
        xmlNodePtr e = I(eff, "efficiency");
        const std::string xUnit = IDFGetContent(I(I(e, "xaxis"), "axisunit"));
        const double toEV = IDFConvertEnergy("1", xUnit, 1.0); // unknown unit: values taken as they are
        TDArray x, y;
        for (const auto& [energy, factor] : ReadPairs(I(e, "x"), I(e, "y"), "The detector efficiency",
                                                      "these points were left out of the efficiency.")) {
            x.push_back(energy * toEV / 1000);
            y.push_back(factor);
        }
        setup.DetectorSensitivity.AddArray(x, y);
        if (setup.DetectorSensitivity.NumPoints() > 0)
            setup.DetectorSensitivity.FileName = documentFileName;
    }

    // 10. Live time, pile-up and dual-scattering grid: defaults, then the node's overrides.
    xmlNodePtr defaults = I(I(spectrum, "process"), "physicsdefaults");
    xmlNodePtr physics = I(node, "physics");
    setup.CalculateLiveTimeCorrection = ReadSwitch(P(P(defaults, "livetimecalculationdefault"), "livetime"),
                                                   "The live-time correction", setup.CalculateLiveTimeCorrection);
    setup.CalculateLiveTimeCorrection = ReadSwitch(P(P(physics, "livetimecalculationoverride"), "livetime"),
                                                   "The live-time correction", setup.CalculateLiveTimeCorrection);
    ReadPileupSetup(P(defaults, "pileupcalculationdefault"), setup);
    ReadPileupSetup(P(physics, "pileupcalculationoverride"), setup);
    ReadDualScatteringGrid(P(defaults, "dualscatteringdefault"), setup);
    ReadDualScatteringGrid(P(physics, "dualscatteringoverride"), setup);
}

// ---------------------------------------------------------------------------
// Calculation options

void IDFGetCalc(xmlDocPtr doc, xmlNodePtr node, TCalc& calc)
{
    calc.Reset();
    xmlNodePtr D = I(I(SpectrumOfNode(node), "process"), "physicsdefaults");
    xmlNodePtr Ph = I(node, "physics");
    const bool ownWriter = !Stringutils::Trim(IDFGetContent(P(IDFAttributesPtr(doc), "tarvexversionnr"))).empty();
    ReadEnergySpread(I(D, "energyspreaddefault"), calc, ownWriter);
    ReadEnergySpread(I(I(I(Ph, "energyspreads"), "energyspread"), "energyspreadoverride"), calc, ownWriter);
    ReadCrossSectionGroup(I(D, "crosssectiondefault"), calc);
    ReadCrossSectionGroup(I(I(I(Ph, "crosssections"), "crosssection"), "crosssectionoverride"), calc);
    ReadStoppingGroup(I(D, "stoppingpowerdefault"), calc);
    ReadStoppingGroup(I(I(I(Ph, "stoppingpowers"), "stoppingpower"), "stoppingpoweroverride"), calc);
    ReadEnergyLossGroup(P(D, "energylosscalculationdefault"), calc);
    ReadEnergyLossGroup(P(P(P(Ph, "energylosscalculations"), "energylosscalculation"), "energylosscalculationoverride"),
                        calc);
    ReadDualScatteringGroup(P(D, "dualscatteringdefault"), calc);
    ReadDualScatteringGroup(P(P(P(Ph, "dualscatterings"), "dualscattering"), "dualscatteringoverride"), calc);
    ReadRoughnessGroup(P(D, "roughnesscalculationdefault"), calc);
    ReadRoughnessGroup(P(P(P(Ph, "roughnesscalculations"), "roughnesscalculation"), "roughnesscalculationoverride"),
                       calc);
    ReadPileupGroup(P(D, "pileupcalculationdefault"), calc);
    ReadSpectrumGroup(P(D, "spectrumcalculationdefault"), calc);
    ReadPileupGroup(P(P(P(Ph, "pileupcalculations"), "pileupcalculation"), "pileupcalculationoverride"), calc);
    xmlNodePtr accNode = P(P(D, "accuracydefault"), "calculationaccuracy");
    const std::string acc = IDFGetContent(accNode);
    if (acc == "accurate")
        calc.Accuracy = AccuracyHigh;
    else if (acc == "fast")
        calc.Accuracy = AccuracyLow;
    else
        RemarkUnknownChoice(accNode, "The calculation accuracy", "accurate, fast");
    calc.Accuracy =
        ReadInteger(P(P(P(Ph, "calculationaccuracies"), "calculationaccuracy"), "calculationaccuracyoverride"),
                    "The calculation accuracy", calc.Accuracy);
}

// ---------------------------------------------------------------------------
// Spectra

namespace {

void GetSpectrumSimple(xmlNodePtr node, xmlNodePtr simple, const std::string& documentFileName, TSpectrum& spectrum)
{
    spectrum.Reset();
    spectrum.FileName = documentFileName.empty() ? SpectrumName(node) : BareFileName(documentFileName);
    // The separators of the format's number lists.
    constexpr std::string_view kSeparators = " ,;\t\r\n";
    const std::vector<TListEntry> x = ListEntries(I(simple, "x"), kSeparators);
    const std::vector<TListEntry> y = ListEntries(I(simple, "y"), kSeparators);
    const size_t n = std::min(x.size(), y.size());
    int high = 0;
    size_t above = 0, badChannels = 0, badCounts = 0;
    std::vector<std::string> namedChannels, namedCounts;
    std::vector<int> unread;
    for (size_t i = 0; i < n; ++i) {
        double xv = 0, yv = 0;
        if (!ListNumber(x[i], xv)) {
            if (badChannels++ < 5)
                namedChannels.push_back("\"" + x[i].shown.substr(0, 40) + "\"");
            continue;
        }
        const double ch = std::nearbyint(xv);
        if (ch >= 0 && ch <= MaxSpectrumChannel) {
            const int c = static_cast<int>(ch);
            if (ListNumber(y[i], yv)) {
                spectrum.Data[static_cast<size_t>(c)] = yv;
            } else {
                unread.push_back(c);
                if (badCounts++ < 5)
                    namedCounts.push_back("\"" + y[i].shown.substr(0, 40) + "\" (channel " + std::to_string(c) + ")");
            }
            high = std::max(high, c);
        } else if (ch > MaxSpectrumChannel) {
            ++above;
        }
    }
    if (above > 0)
        IDFAddReadMessage("The spectrum " + SpectrumName(node) + " holds " + std::to_string(above) + " channel" +
                          (above == 1 ? "" : "s") + " above 8192: channels > 8192 are ignored.");
    // The highest channel is the largest channel stored, whatever the first x.
    spectrum.HighChannel = high;
    // A count the reader cannot read is no count of 0: its channel is left out.
    for (const int c : unread)
        spectrum.LeaveOut(c);
    if (badCounts > 0)
        IDFAddReadMessage("The spectrum " + SpectrumName(node) + ": the count" + (badCounts == 1 ? " " : "s ") +
                          FewNamed(namedCounts, badCounts) + (badCounts == 1 ? " is" : " are") +
                          " no number the program can read; " +
                          (badCounts == 1 ? "the channel is" : "these channels are") +
                          " left out of the spectrum and of the chi-square.");
    if (badChannels > 0)
        IDFAddReadMessage("The spectrum " + SpectrumName(node) + ": the channel number" +
                          (badChannels == 1 ? " " : "s ") + FewNamed(namedChannels, badChannels) +
                          (badChannels == 1 ? " is" : " are") + " no number the program can read; " +
                          (badChannels == 1 ? "its count was" : "their counts were") + " ignored.");
}

// The counts of the named data file; false when it is missing or cannot be read.
bool GetSpectrumFile(xmlNodePtr datafile, const std::string& documentFileName, TSpectrum& spectrum)
{
    const std::string name = ResolveAgainstDocument(documentFileName, IDFGetContent(I(datafile, "filename")));
    const std::string format = IDFGetString(I(datafile, "fileformat"), "ASCII");
    if (name.empty() || Stringutils::LowerCase(format) != "ascii" || !QFileInfo::exists(QString::fromStdString(name)))
        return false;
    // A device, a pipe or a huge file is never read.
    if (const std::string problem = Fileutils::NamedDataFileProblem(name); !problem.empty()) {
        IDFAddReadMessage(problem);
        return false;
    }
    // The two-column reader of the spectrum import.
    TSpectrum read;
    read.FileName = name;
    if (Dataio::ReadASCIIFile(read) != TReadResult::Ok)
        return false;
    if (const std::string remarks = Dataio::TakeReadRemarks(); !remarks.empty())
        IDFAddReadMessage(remarks);
    spectrum.SetEqual(read);
    spectrum.FileName = BareFileName(name);
    return true;
}

// The channels this program's writer names as left out of a measurement
// (tarvex:leftoutchannels, whole numbers joined by blanks) are left out again;
// an entry that names no channel of the spectrum is ignored with a remark
// quoting it.
void GetLeftOutChannels(xmlNodePtr node, TSpectrum& spectrum)
{
    xmlNodePtr list = P(node, "leftoutchannels");
    if (list == nullptr)
        return;
    std::vector<std::string> unusable;
    size_t count = 0;
    bool markup = false;
    for (const TListEntry& e : ListEntries(list, " \t\r\n")) {
        const std::string_view entry = e.text;
        int channel = -1;
        const auto [ptr, ec] = std::from_chars(entry.data(), entry.data() + entry.size(), channel);
        if (!e.markup && ec == std::errc() && ptr == entry.data() + entry.size() && channel >= 0 &&
            channel <= spectrum.HighChannel) {
            spectrum.LeaveOut(channel);
            continue;
        }
        markup = markup || e.markup;
        if (count++ < 5)
            unusable.push_back("\"" + e.shown.substr(0, 40) + "\"");
    }
    if (count == 0)
        return;
    std::string named;
    for (size_t i = 0; i < unusable.size(); ++i)
        named += (i == 0 ? "" : i + 1 == unusable.size() && count <= 5 ? " and " : ", ") + unusable[i];
    if (count > 5)
        named += " and " + std::to_string(count - 5) + " more";
    const std::string name = SpectrumName(node);
    IDFAddReadMessage("The spectrum" + (name.empty() ? "" : " " + name) + ": " + named +
                      " in the list of channels left out (leftoutchannels) " +
                      (count == 1 ? "is no channel" : "are no channels") +
                      " of the spectrum (whole numbers from 0 to " + std::to_string(spectrum.HighChannel) + ") and " +
                      (count == 1 ? "was" : "were") + " ignored; the other channels listed are left out." +
                      (markup ? " Markup inside the list hides where one number ends and the next begins." : ""));
}

bool HasCounts(const TSpectrum& s)
{
    for (int i = 0; i <= s.HighChannel && i <= MaxSpectrumChannel; ++i)
        if (s.Data[static_cast<size_t>(i)] != 0)
            return true;
    return false;
}

} // namespace

void IDFGetSpectrum(xmlDocPtr, xmlNodePtr node, const std::string& documentFileName, TSpectrum& spectrum,
                    int& channelMode)
{
    spectrum.Reset();
    spectrum.FileName = SpectrumName(node);
    xmlNodePtr simple = I(node, "simpledata");
    if (simple != nullptr)
        GetSpectrumSimple(node, simple, documentFileName, spectrum);
    // A named data file that exists and reads wins over the counts held inline;
    // a mailed or downloaded document seldom comes with it.
    if (xmlNodePtr datafile = I(node, "datafile")) {
        const std::string name = IDFGetContent(I(datafile, "filename"));
        if (!GetSpectrumFile(datafile, documentFileName, spectrum) && !name.empty()) {
            if (simple != nullptr && HasCounts(spectrum))
                IDFAddReadMessage("The data file " + name +
                                  " was not found or could not be read; the counts held in "
                                  "the document were used.");
            else
                IDFAddReadMessage("The data file " + name +
                                  " was not found or could not be read, and the document "
                                  "holds no counts of its own: the spectrum is empty.");
        }
    }
    GetLeftOutChannels(node, spectrum);
    const std::string mode = IDFGetString(I(node, "channelmode"), "middle");
    // An unknown mode counts as the format's default, the middle of the channel.
    channelMode = mode == "left" ? ChannelModeLeft : mode == "right" ? ChannelModeRight : ChannelModeMiddle;
}

void IDFGetAcquisition(xmlDocPtr, xmlNodePtr spectrumElement, TSpectrum& spectrum)
{
    xmlNodePtr log = I(spectrumElement, "log");
    spectrum.StartAcquisition = IDFStrToDateTime(IDFGetContent(I(log, "starttime")));
    spectrum.EndAcquisition = IDFStrToDateTime(IDFGetContent(I(log, "stoptime")));
}

// ---------------------------------------------------------------------------
// Cross sections

namespace {
bool SameParticle(const TElement& a, const TElement& b) { return a.Z == b.Z && RoundMass(a.M) == RoundMass(b.M); }

// "197Au(4He,4He)197Au" as the document names the reaction of a crosssection element.
std::string ReactionName(xmlNodePtr crossSection)
{
    xmlNodePtr r = I(crossSection, "reaction");
    return IDFGetContent(I(r, "initialtargetparticle")) + "(" + IDFGetContent(I(r, "incidentparticle")) + "," +
           IDFGetContent(I(r, "exitparticle")) + ")" + IDFGetContent(I(r, "finaltargetparticle"));
}

// Why the particles of a reaction entry cannot be read: its initial target
// particle missing or none the program knows, or another particle given as
// text that names none; empty when they can be read.
std::string UnreadableParticle(xmlNodePtr crossSection)
{
    xmlNodePtr r = I(crossSection, "reaction");
    const struct {
        const char* element;
        const char* words;
        bool needed;
    } parts[] = {{"initialtargetparticle", "target particle", true},
                 {"incidentparticle", "incident particle", false},
                 {"exitparticle", "exit particle", false},
                 {"finaltargetparticle", "final target particle", false}};
    for (const auto& p : parts) {
        xmlNodePtr n = I(r, p.element);
        const std::string text = Stringutils::Trim(IDFGetContent(n));
        if (text.empty()) {
            if (p.needed)
                return std::string("its ") + p.words + " is missing";
            continue;
        }
        TElement e;
        IDFGetElement(text, e);
        if (!IsKnown(e) || e.NumIsotopes < 1)
            return std::string("its ") + p.words + " \"" + text.substr(0, 40) +
                   "\" is no element or isotope the "
                   "program knows";
    }
    return {};
}

// A chosen entry that cannot be read: the document holds no choice of
// reactions, said once for the first such entry.
void RemarkUnreadableReaction(xmlNodePtr crossSection, const std::string& why)
{
    const std::string entry = "the reaction entry " + ReactionName(crossSection) + " (" + why + ")";
    if (UnreadableReaction().empty())
        UnreadableReaction() = entry;
    IDFAddReadMessage("The document's choice of reactions holds " + entry +
                      ", which cannot be read: the document opens without a choice of reactions; choose them "
                      "before calculating.");
}

// An end of a reaction's energy range (keV); text that is no energy keeps `def` with a remark.
double ReadRangeEnd(xmlNodePtr crossSection, xmlNodePtr n, double def)
{
    if (n == nullptr)
        return def;
    // An end in keV, as this program writes it, is taken as written: through
    // eV the largest numbers would overflow.
    const std::string text = IDFGetContent(n);
    const double v =
        IDFGetUnits(n) == "keV" && IDFStrIsFloat(text) ? IDFStrToFloat(text, kUnset) : IDFGetEnergy(n, kUnset) / 1000;
    if (!std::isnan(v))
        return v;
    IDFAddReadMessage("The energy range of the reaction " + ReactionName(crossSection) + ": " + UnreadableReason(n) +
                      "; the program's end of the range was kept.");
    return def;
}
} // namespace

void IDFGetReaction(xmlNodePtr crossSection, const TElement& projectile, TElement& initialTarget, TElement& incident,
                    TElement& finalTarget, TElement& exit, double& Q, int& type)
{
    initialTarget.Reset();
    incident.Reset();
    finalTarget.Reset();
    exit.Reset();
    Q = 0;
    type = CrSecTypNRA;
    xmlNodePtr r = I(crossSection, "reaction");
    IDFGetElement(I(r, "initialtargetparticle"), initialTarget);
    IDFGetElement(I(r, "incidentparticle"), incident);
    if (incident.Z <= 0)
        incident.SetEqual(projectile);
    IDFGetElement(I(r, "finaltargetparticle"), finalTarget);
    if (finalTarget.Z <= 0)
        finalTarget.SetEqual(initialTarget);
    IDFGetElement(I(r, "exitparticle"), exit);
    if (exit.Z <= 0)
        exit.SetEqual(incident);
    // Text that is no energy gives no Q (not a number): the callers say what becomes of the reaction.
    if (xmlNodePtr q = I(r, "reactionQ"); q != nullptr && !(IDFGetContent(q).empty() && BlankMeansAbsent(q)))
        Q = IDFGetEnergy(q, kUnset) / 1000;
    if (Q == 0) {
        if (SameParticle(incident, exit) && SameParticle(initialTarget, finalTarget))
            type = CrSecTypRBSRutherford;
        if (SameParticle(initialTarget, exit))
            type = CrSecTypERDRutherford;
    }
}

void IDFGetCrossSectionFromIDF(const std::string& documentFileName, xmlNodePtr crossSection, const TElement& projectile,
                               std::unique_ptr<TCrSecData>& data)
{
    data.reset();
    xmlNodePtr csd = I(crossSection, "crosssectiondata");
    if (csd == nullptr)
        return;
    const std::string xUnit = IDFGetContent(I(I(csd, "xaxis"), "axisunit"));
    const std::string yUnit = IDFGetContent(I(I(csd, "yaxis"), "axisunit"));
    if (IDFConvertEnergy("1", xUnit, 0) == 0)
        return;
    int kind = -1;
    if (yUnit == "rr")
        kind = 2;
    if (IDFConvertCrossSectionDifferential("1", yUnit, 0) != 0)
        kind = 0;
    if (IDFConvertCrossSectionTotal("1", yUnit, 0) != 0)
        kind = 1;
    if (kind < 0)
        return;
    const auto points =
        ReadPairs(I(csd, "x"), I(csd, "y"), "The cross-section data of the reaction " + ReactionName(crossSection),
                  "these points were left out of the data.");
    if (points.empty())
        return;
    auto d = std::make_unique<TCrSecData>(4, false);
    d->CrSecDataTyp = kind;
    const double xf = IDFConvertEnergy("1", xUnit, 0) / 1000;
    const double yf = kind == 0   ? IDFConvertCrossSectionDifferential("1", yUnit, 0) * 1000
                      : kind == 1 ? IDFConvertCrossSectionTotal("1", yUnit, 0) * 1000
                                  : 1.0;
    for (const auto& [energy, value] : points)
        d->AddDataPoint(energy * xf, value * yf, 0, 0, false);
    TElement aa, a, bb, b;
    double Q;
    int type;
    IDFGetReaction(crossSection, projectile, aa, a, bb, b, Q, type);
    if (!std::isfinite(Q)) {
        IDFAddReadMessage("The cross-section data of the reaction " + ReactionName(crossSection) +
                          " were not taken: their Q value \"" +
                          IDFGetContent(I(I(crossSection, "reaction"), "reactionQ")) + "\" is not a finite number.");
        return;
    }
    d->ZA = projectile.Z;
    d->MA = projectile.M;
    d->ZAA = aa.Z;
    d->MAA = aa.M;
    d->ZB = b.Z;
    d->MB = b.M;
    d->ZBB = bb.Z;
    d->MBB = bb.M;
    d->Q = Q;
    d->AllIsotopes = aa.NumIsotopes >= 2;
    d->Typ = type == CrSecTypRBSRutherford   ? CrSecTypRBSData
             : type == CrSecTypERDRutherford ? CrSecTypERDData
                                             : CrSecTypNRA;
    d->EMin = ReadRangeEnd(crossSection, I(crossSection, "energyminimum"), d->EMin);
    d->EMax = ReadRangeEnd(crossSection, I(crossSection, "energymaximum"), d->EMax);
    d->FileName = BareFileName(documentFileName);
    auto sym = [](int Z) {
        return ListOfElements != nullptr ? Stringutils::Trim(ListOfElements->ElementName(Z)) : std::string();
    };
    auto iso = [&](int Z, double M) { return std::to_string(RoundMass(M)) + sym(Z); };
    const std::string projectilePart = "(" + iso(d->ZA, d->MA) + "," + iso(d->ZB, d->MB) + ")";
    if (d->AllIsotopes)
        d->Reaction = sym(d->ZAA) + projectilePart + sym(d->ZBB);
    else
        d->Reaction = iso(d->ZAA, d->MAA) + projectilePart + iso(d->ZBB, d->MBB);
    d->Source = "File: " + d->FileName;
    data = std::move(d);
}

bool IDFGetCrossSections(xmlDocPtr doc, const std::string& documentFileName, xmlNodePtr node,
                         const TElement& projectile, const TTarget& target, const TSetup& setup, const TCalc& calc,
                         TListOfCrSecs& list, std::string& missingFiles)
{
    missingFiles.clear();
    bool ok = true;
    Crsecio::MakeListOfCrSecs(projectile, target, setup, calc, list);
    if (list.NumberOfCrSecs == 0 || IDFGetName(node) != "simulation")
        return ok;
    (void)doc;
    // The process element that holds the simulation.
    xmlNodePtr process = IDFGetParent(IDFGetParent(node));
    xmlNodePtr crossSections = I(I(node, "physics"), "crosssections");
    // 1. The default choice of the Rutherford entries.
    const bool rutherford = ReadSwitch(I(I(I(process, "physicsdefaults"), "crosssectiondefault"), "Rutherford"),
                                       "The default Rutherford choice", true);
    if (rutherford)
        list.SelectRutherfordAll();
    else
        list.UnselectRutherfordAll();
    // 2. Rutherford entries named one by one.
    for (xmlNodePtr cs = I(crossSections, "crosssection"); cs != nullptr; cs = IDFGetNextChild(cs, "crosssection")) {
        TElement aa, a, bb, b;
        double Q;
        int type;
        IDFGetReaction(cs, projectile, aa, a, bb, b, Q, type);
        xmlNodePtr over = I(cs, "crosssectionoverride");
        xmlNodePtr r1 = I(over, "Rutherford");
        xmlNodePtr r2 = P(over, "Rutherford2");
        // A Rutherford entry chosen (or a data set held) whose particles
        // cannot be read is no entry to leave out silently.
        if (const std::string why = UnreadableParticle(cs); !why.empty()) {
            xmlNodePtr use = r1 != nullptr ? r1 : r2;
            const bool chosen = (use != nullptr && Stringutils::LowerCase(IDFGetContent(use)) != "false") ||
                                I(cs, "crosssectiondata") != nullptr;
            if (chosen)
                RemarkUnreadableReaction(cs, why);
            continue;
        }
        for (int k = 1; k <= aa.NumIsotopes; ++k) {
            const double M = aa.Isotope[k]->M();
            int typ;
            bool use;
            if (r1 != nullptr) {
                typ = type;
                use = ReadSwitch(r1, "The Rutherford choice of the reaction " + ReactionName(cs), rutherford);
            } else if (r2 != nullptr) {
                typ = CrSecTypRBS2Rutherford;
                use = ReadSwitch(r2, "The Rutherford choice of the reaction " + ReactionName(cs), rutherford);
            } else {
                continue;
            }
            if (typ == CrSecTypRBSRutherford)
                use ? list.SelectRBSRutherford(aa.Z, M) : list.UnselectRBSRutherford(aa.Z, M);
            else if (typ == CrSecTypRBS2Rutherford)
                use ? list.SelectRBS2Rutherford(aa.Z, M) : list.UnselectRBS2Rutherford(aa.Z, M);
            else if (typ == CrSecTypERDRutherford)
                use ? list.SelectERDRutherford(aa.Z, M) : list.UnselectERDRutherford(aa.Z, M);
            else {
                // A Rutherford cross section is a scattering's: a reaction
                // with another Q value is none the list holds.
                if (use)
                    IDFAddReadMessage("The Rutherford cross section of the reaction " + ReactionName(cs) +
                                      " is given with the Q value \"" +
                                      IDFGetContent(I(I(cs, "reaction"), "reactionQ")) + "\" " +
                                      IDFGetUnits(I(I(cs, "reaction"), "reactionQ")) +
                                      ", which no scattering has: it was not chosen.");
                continue;
            }
            const int found = list.FindRutherford(aa.Z, M, typ);
            if (xmlNodePtr e = I(cs, "energyminimum"); e != nullptr && !BlankMeansAbsent(e) && found > 0)
                list.SetRutherfordEMin(aa.Z, M, typ, ReadRangeEnd(cs, e, list.CrSecData[size_t(found)]->EMin));
            if (xmlNodePtr e = I(cs, "energymaximum"); e != nullptr && !BlankMeansAbsent(e) && found > 0)
                list.SetRutherfordEMax(aa.Z, M, typ, ReadRangeEnd(cs, e, list.CrSecData[size_t(found)]->EMax));
        }
    }
    // 3. Data files, matched by their bare names.
    for (xmlNodePtr cs = I(crossSections, "crosssection"); cs != nullptr; cs = IDFGetNextChild(cs, "crosssection")) {
        const std::string name = BareFileName(IDFGetContent(I(I(cs, "crosssectionfile"), "filename")));
        if (name.empty())
            continue;
        int found = 0;
        for (int i = 1; i <= list.NumberOfCrSecs; ++i)
            if (Stringutils::LowerCase(list.CrSecData[i]->GenericFileName()) == Stringutils::LowerCase(name))
                found = i;
        if (found == 0) {
            ok = false;
            missingFiles += (missingFiles.empty() ? "" : "\r\n") + name;
            continue;
        }
        TCrSecData& d = *list.CrSecData[found];
        list.Choose[found] = true;
        d.EMin = ReadRangeEnd(cs, I(cs, "energyminimum"), d.EMin);
        d.EMax = ReadRangeEnd(cs, I(cs, "energymaximum"), d.EMax);
    }
    // 4. Data sets held in the document.
    for (xmlNodePtr cs = I(crossSections, "crosssection"); cs != nullptr; cs = IDFGetNextChild(cs, "crosssection")) {
        if (!UnreadableParticle(cs).empty())
            continue; // (named above)
        std::unique_ptr<TCrSecData> d;
        IDFGetCrossSectionFromIDF(documentFileName, cs, projectile, d);
        if (d)
            list.AddCrSec(*d, true);
    }
    // 5. The document's choice stands as the user's. A chosen reaction whose
    // range misses every energy of the calculation adds nothing: said here,
    // not left to vanish from the spectrum.
    list.SetUserSelected(true);
    for (int i = 1; i <= list.NumberOfCrSecs; ++i) {
        const TCrSecData& d = *list.CrSecData[size_t(i)];
        if (list.Choose[size_t(i)] && setup.E0 > 0 && (d.EMin > setup.E0 || d.EMax < calc.EMin || d.EMax < d.EMin))
            IDFAddReadMessage("The reaction " + (d.FileName.empty() ? d.Reaction : d.FileName) + " is chosen for " +
                              Modelcheck::ValueText(d.EMin) + " to " + Modelcheck::ValueText(d.EMax) +
                              " keV, which misses every energy of the calculation (" +
                              Modelcheck::ValueText(calc.EMin) + " to " + Modelcheck::ValueText(setup.E0) +
                              " keV): it adds nothing to the spectrum.");
    }
    return ok;
}

bool IDFGetNoReactionChoice(xmlNodePtr totalSimulation, std::string& why)
{
    xmlNodePtr mark = P(I(I(totalSimulation, "physics"), "crosssections"), "reactionsnotchosen");
    if (mark == nullptr)
        return false;
    why = Stringutils::Trim(IDFGetContent(mark));
    return true;
}

namespace {

std::string Attribute(xmlNodePtr node, const char* name, bool& present)
{
    TXmlStringPtr v(xmlGetProp(node, reinterpret_cast<const xmlChar*>(name)));
    present = v != nullptr;
    return present ? std::string(reinterpret_cast<const char*>(v.get())) : std::string();
}

// The whole text is one number (not a number as "nan").
bool ReadOriginNumber(const std::string& text, double& v)
{
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, v);
    return r.ec == std::errc() && r.ptr == end;
}

} // namespace

std::unique_ptr<TStoredSpectrumOrigin> IDFGetSpectrumOrigin(xmlNodePtr totalSimulation)
{
    xmlNodePtr o = P(totalSimulation, "spectrumorigin");
    if (o == nullptr)
        return nullptr;
    auto r = std::make_unique<TStoredSpectrumOrigin>();
    std::string bad;
    // Each of its values is given once, and there is one record.
    auto twice = [&](xmlNodePtr first, const char* name) {
        return first != nullptr && Uidf::TARVEXGetNextChild(first, name) != nullptr;
    };
    if (twice(o, "spectrumorigin"))
        bad = "a second record";
    else if (twice(P(o, "calculations"), "calculations"))
        bad = "the number of calculations given twice";
    else if (twice(P(o, "dualscattering"), "dualscattering"))
        bad = "the dual-scattering flag given twice";
    const std::string calculations = Stringutils::Trim(IDFGetContent(P(o, "calculations")));
    double n = 0;
    if (bad.empty() && (!ReadOriginNumber(calculations, n) || n < 1 || n > 1e9 || n != std::floor(n)))
        bad = "the number of calculations \"" + calculations + "\"";
    r->Calculations = int(n);
    // Written as true or false: anything else (none, blank, yes, 1) is no flag.
    xmlNodePtr ds = P(o, "dualscattering");
    const std::string flag = Stringutils::Trim(IDFGetContent(ds));
    if (bad.empty() && (ds == nullptr || (flag != "true" && flag != "false")))
        bad = ds == nullptr ? std::string("no dual-scattering flag") : "the dual-scattering flag \"" + flag + "\"";
    r->DualScattering = flag == "true";
    for (xmlNodePtr m = P(o, "model"); m != nullptr && bad.empty(); m = Uidf::TARVEXGetNextChild(m, "model")) {
        TStoredSpectrumOrigin::TModel model;
        for (xmlNodePtr c = P(m, "changed"); c != nullptr && bad.empty(); c = Uidf::TARVEXGetNextChild(c, "changed")) {
            Modelcheck::TModelValue v;
            bool hasKey = false, hasName = false, hasUnit = false, hasKind = false, hasUnlisted = false;
            v.Key = Attribute(c, "key", hasKey);
            v.Name = Attribute(c, "name", hasName);
            v.Unit = Attribute(c, "unit", hasUnit);
            const std::string kind = Attribute(c, "kind", hasKind);
            const std::string unlisted = Attribute(c, "unlisted", hasUnlisted);
            const std::string value = Stringutils::Trim(IDFGetContent(c));
            v.Kind = kind == "detectoreffect"   ? Modelcheck::TValueKind::DetectorEffect
                     : kind == "dualscattering" ? Modelcheck::TValueKind::DualScattering
                                                : Modelcheck::TValueKind::Model;
            if (!hasKey || v.Key.empty() || !hasName || !hasKind ||
                (kind != "model" && kind != "detectoreffect" && kind != "dualscattering"))
                bad = "a value without its field";
            else if (!ReadOriginNumber(value, v.Value))
                bad = v.Key + " \"" + value + "\"";
            else if (hasUnlisted && !ReadOriginNumber(unlisted, v.Unlisted))
                bad = v.Key + " \"" + unlisted + "\"";
            model.Changed.push_back(std::move(v));
        }
        for (xmlNodePtr a = P(m, "absent"); a != nullptr && bad.empty(); a = Uidf::TARVEXGetNextChild(a, "absent")) {
            model.Absent.push_back(Stringutils::Trim(IDFGetContent(a)));
            if (model.Absent.back().empty())
                bad = "a value without its field";
        }
        r->Models.push_back(std::move(model));
    }
    if (bad.empty() && r->Models.empty())
        bad = "no model";
    if (!bad.empty()) {
        IDFAddUnusableOrigin(bad);
        return nullptr;
    }
    return r;
}

void IDFAddUnusableOrigin(const std::string& why)
{
    IDFAddReadMessage("The record of what the simulated spectrum was calculated from cannot be read (" + why +
                      "): the spectrum is taken as calculated from the document's model.");
}

// ---------------------------------------------------------------------------
// Chart settings

void IDFGetGraphics(xmlNodePtr graphics, std::string& name, int32_t& color, int32_t& symbol, bool& symbolVisible,
                    bool& active)
{
    if (graphics == nullptr)
        return;
    name = IDFGetString(P(graphics, "legend"), name);
    color = RBSColorNumber(IDFGetString(P(graphics, "linecolor"), Stringutils::LowerCase(RBSColorStoredName(color))));
    active = IDFGetBoolean(P(graphics, "active"), active);
    xmlNodePtr s = P(graphics, "symbol");
    symbol = RBSSymbolNumber(IDFGetString(P(s, "shape"), Stringutils::LowerCase(RBSSymbolStoredName(symbol))));
    symbolVisible = IDFGetBoolean(P(s, "visible"), symbolVisible);
}

void IDFGetLegendOutsideOfChart(xmlNodePtr spectrumElement, bool& legendOutside)
{
    legendOutside = IDFGetBoolean(P(spectrumElement, "legendoutsideofchart"), legendOutside);
}

void IDFGetScaling(xmlNodePtr spectrumElement, double& xMin, double& xMax, bool& xLog, double& yMin, double& yMax,
                   bool& yLog, bool& autoScale)
{
    xLog = false;
    yLog = false;
    xmlNodePtr s = P(spectrumElement, "scaling");
    autoScale = IDFGetBoolean(P(s, "auto"), autoScale);
    xmlNodePtr x = P(s, "xaxis");
    xMin = IDFGetDouble(P(x, "min"), xMin);
    xMax = IDFGetDouble(P(x, "max"), xMax);
    xLog = IDFGetBoolean(P(x, "logarithmic"), xLog);
    xmlNodePtr y = P(s, "yaxis");
    yMin = IDFGetDouble(P(y, "min"), yMin);
    yMax = IDFGetDouble(P(y, "max"), yMax);
    yLog = IDFGetBoolean(P(y, "logarithmic"), yLog);
}

void IDFGetSubSpectra(xmlNodePtr spectrumElement, bool& elementSpectra, bool& isotopeSpectra)
{
    xmlNodePtr s = P(spectrumElement, "subspectra");
    elementSpectra = IDFGetBoolean(P(s, "elementspectra"), elementSpectra);
    isotopeSpectra = IDFGetBoolean(P(s, "isotopespectra"), isotopeSpectra);
}

void IDFGetChi2(xmlNodePtr totalSimulation, TRegions* regions)
{
    if (regions == nullptr)
        return;
    regions->Reset();
    if (totalSimulation == nullptr)
        return;
    xmlNodePtr c = P(totalSimulation, "chisquareevaluation");
    xmlNodePtr rs = P(c, "regions");
    regions->SetNumRegions(ReadBoundedInteger(P(rs, "numregions"), "The number of chi-square regions",
                                              regions->NumRegions(), 1, MaxRegions));
    int i = 1;
    for (xmlNodePtr r = P(rs, "region"); r != nullptr && i <= regions->NumRegions();
         r = TARVEXGetNextChild(r, "region"), ++i) {
        TRegion& reg = regions->Region(i);
        const std::string which = "chi-square region " + std::to_string(i);
        reg.SetMinChannel(ReadBoundedInteger(P(r, "minchannel"), "The min channel of " + which, reg.MinChannel(), 0,
                                             MaxSpectrumChannel));
        reg.SetMaxChannel(ReadBoundedInteger(P(r, "maxchannel"), "The max channel of " + which, reg.MaxChannel(), 0,
                                             MaxSpectrumChannel));
    }
    // The program has two methods, 0 channel by channel and 1 over the region
    // integrals; another number is read as the fit reads it, channel by channel.
    xmlNodePtr method = P(c, "method");
    regions->Chi2Evaluation = ReadInteger(method, "The chi-square method", regions->Chi2Evaluation);
    if (regions->Chi2Evaluation != 0 && regions->Chi2Evaluation != 1) {
        IDFAddReadMessage("The chi-square method \"" + IDFGetContent(method) +
                          "\" is outside 0 to 1: it was read as 0 (channel by channel).");
        regions->Chi2Evaluation = 0;
    }
    regions->Chi2 = IDFGetDouble(P(c, "chisquare"), regions->Chi2);
    regions->Chi2Red = IDFGetDouble(P(c, "chisquarereduced"), regions->Chi2Red);
}

std::string IDFGetNameOfPartialElement(xmlNodePtr simulation)
{
    if (!IDFIsSimulationPartial(simulation) && !IDFIsSimulationPileup(simulation))
        return {};
    std::string name = IDFGetContent(I(simulation, "initialtargetparticle"));
    const std::string legend = IDFGetContent(P(P(simulation, "graphics"), "legend"));
    return legend.empty() ? name : legend;
}

void IDFGetSmoothingParameter(xmlNodePtr smoothed, std::string& method, int& window)
{
    method = IDFGetString(P(smoothed, "smoothingmethod"), method);
    window = ReadInteger(P(smoothed, "smoothingwindow"), "The smoothing window", window);
}

} // namespace Utarvex_idf
