#pragma once
// Thin layer between libxml2 and the readers and writers of XML documents:
// namespace-aware navigation, the registry of XPath prefixes, IDF document
// access, typed content with unit conversion, and the text forms of numbers,
// lists and dates used in every XML file of the program.
//
// Every operation accepts null nodes and documents and then does nothing or
// returns the caller's default, so chains of look-ups need no tests between
// the steps.

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The namespace URIs. The IDF URI is the published IBA data format's, so that
// files of other programs are recognised.
inline constexpr const char* IDFNamespaceURI = "http://idf.schemas.itn.pt";
inline constexpr const char* NDFNamespaceURI = "http://ndf.schemas.itn.pt";
inline constexpr const char* TARVEXNamespaceURI = "http://www.orlavik.org/tarvex";

// Owners of what libxml2 hands out, freed by the library's own routines when
// they go out of scope: a document, an XPath context, an XPath result and a
// string (xmlGetProp, xmlNodeGetContent, xmlMalloc). Use `.get()` to pass the
// object to the navigation and content functions below.
struct TXmlFree {
    void operator()(xmlDoc* doc) const noexcept { xmlFreeDoc(doc); }
    void operator()(xmlXPathContext* context) const noexcept { xmlXPathFreeContext(context); }
    void operator()(xmlXPathObject* result) const noexcept { xmlXPathFreeObject(result); }
    void operator()(xmlChar* text) const noexcept { xmlFree(text); }
};
using TDocPtr = std::unique_ptr<xmlDoc, TXmlFree>;
using TXPathContextPtr = std::unique_ptr<xmlXPathContext, TXmlFree>;
using TNodeSetPtr = std::unique_ptr<xmlXPathObject, TXmlFree>;
using TXmlStringPtr = std::unique_ptr<xmlChar, TXmlFree>;

// One registered XPath prefix.
struct TNS {
    std::string Abbrev;
    std::string href;
};

// The prefixes known to every path query, in the order of registration.
class TListOfNS {
public:
    void Add(const std::string& abbrev, const std::string& href) { Items.push_back({abbrev, href}); }
    int Count() const { return static_cast<int>(Items.size()); }
    void Clear() { Items.clear(); }
    std::vector<TNS> Items;
};

extern TListOfNS* ListOfNS;
// The program's namespace declaration on the root of the document being
// written; set by Uidf::TARVEXEnforceNS/TARVEXSetNS, used by TARVEXNewChildNode.
extern xmlNsPtr TarvexNS;

// A selectable node of an open document with the name shown to the user.
struct TNodeName {
    std::string Name;
    xmlNodePtr Node = nullptr;
};
using TNodeNames = std::vector<TNodeName>;
using TDArray = std::vector<double>;

namespace Xmlutils {

// Start-up and shutdown of the prefix registry.
void InitXmlutils();
void DoneXmlutils();

xmlNodePtr GetFirstChild(xmlNodePtr node, std::string_view name, std::string_view uri);
xmlNodePtr GetNextChild(xmlNodePtr node, std::string_view name, std::string_view uri);
// The parent when the node itself is in namespace `uri`, else null.
xmlNodePtr GetParent(xmlNodePtr node, std::string_view uri);
// Unlinks and frees the node with its descendants.
void DeleteNode(xmlNodePtr node);
void RegisterNameSpace(const std::string& prefix, const std::string& uri);

// Evaluates an XPath expression (every prefix of ListOfNS registered, the root
// element as context node). Null when nothing matched.
TNodeSetPtr GetNodeSet(xmlDocPtr doc, const std::string& expression);
int NumberOfNodesInSet(const TNodeSetPtr& set);
// The i-th node counted from 1, null outside 1..count.
xmlNodePtr GetNodeFromSet(const TNodeSetPtr& set, int i);

} // namespace Xmlutils

namespace Uidf {

// Start-up: registers the prefixes idf, ndf and tarvex and clears TarvexNS.
void InitUidf();

// --- documents ---------------------------------------------------------------
// Parses a file; null when it does not parse or its root is not named "idf".
TDocPtr IDFGetDoc(const std::string& fileName);
TDocPtr IDFGetDocFromMemory(const std::string& text);
// Parses without the root test (used for templates and by the writers).
TDocPtr ParseXMLFile(const std::string& fileName);
// The document as indented UTF-8 text; false when it cannot be serialised.
bool SaveXMLToString(xmlDocPtr doc, std::string& text);
// Streams the document as indented UTF-8 text to `write` (which returns the
// number of bytes taken, or -1 on failure); false when anything failed.
using TXMLWriter = int (*)(void* context, const char* buffer, int len);
bool SaveXMLTo(xmlDocPtr doc, TXMLWriter write, void* context);
bool IDFCheckDoc(xmlDocPtr doc);

// --- navigation ----------------------------------------------------------------
xmlNodePtr IDFGetFirstChild(xmlNodePtr node, std::string_view name);
xmlNodePtr IDFGetNextChild(xmlNodePtr node, std::string_view name);
xmlNodePtr IDFGetParent(xmlNodePtr node);
xmlNodePtr TARVEXGetFirstChild(xmlNodePtr node, std::string_view name);
xmlNodePtr TARVEXGetNextChild(xmlNodePtr node, std::string_view name);
std::string IDFGetName(xmlNodePtr node);
// Appends an element in the parent's namespace.
xmlNodePtr IDFNewChildNode(xmlNodePtr parent, std::string_view name);
// Appends an element in the program namespace; null while TarvexNS is unset.
xmlNodePtr TARVEXNewChildNode(xmlNodePtr parent, std::string_view name);
xmlNsPtr TARVEXGetNS(xmlDocPtr doc);
bool TARVEXSetNS(xmlDocPtr doc);
bool TARVEXEnforceNS(xmlDocPtr doc);
xmlNodePtr TARVEXGraphicsPtr(xmlDocPtr doc, xmlNodePtr node);

// --- content and attributes -------------------------------------------------------
std::string IDFGetContent(xmlNodePtr node);
// True for a missing element and for one that holds neither an element nor
// anything but blanks: other writers leave such elements in place of the
// ones they do not fill (<exitangle units="degree"/>), and they count as absent.
bool IDFIsBlank(xmlNodePtr node);
// The first child `name` in the IDF namespace that is not blank, else null.
xmlNodePtr IDFGetValueChild(xmlNodePtr node, std::string_view name);
std::string IDFGetUnits(xmlNodePtr node);
std::string IDFGetMode(xmlNodePtr node);
std::string IDFGetRef(xmlNodePtr node);
std::string IDFGetId(xmlNodePtr node);
void IDFGetContentAndUnits(xmlNodePtr node, std::string& content, std::string& units);
void IDFGetContentAndUnitsAndMode(xmlNodePtr node, std::string& content, std::string& units, std::string& mode);

// Content is stored as literal text: "&" and "<" are escaped on saving.
void IDFWriteContent(xmlNodePtr node, std::string_view text);
void IDFWriteContent(xmlNodePtr node, const char* text);
void IDFWriteContent(xmlNodePtr node, const std::string& text);
void IDFWriteContent(xmlNodePtr node, double value);
void IDFWriteContent(xmlNodePtr node, int value);
void IDFWriteUnits(xmlNodePtr node, const std::string& units);
void IDFWriteMode(xmlNodePtr node, const std::string& mode);
void IDFWriteContentAndUnits(xmlNodePtr node, const std::string& value, const std::string& units);
void IDFWriteContentAndUnits(xmlNodePtr node, double value, const std::string& units);
void IDFWriteContentAndUnits(xmlNodePtr node, int value, const std::string& units);
void IDFWriteContentAndUnitsAndMode(xmlNodePtr node, const std::string& value, const std::string& units,
                                    const std::string& mode);
void IDFWriteContentAndUnitsAndMode(xmlNodePtr node, double value, const std::string& units, const std::string& mode);
void IDFWriteBoolean(xmlNodePtr node, bool flag);
// Writes a list of numbers (23-character forms joined by single blanks)
// straight into a pre-sized buffer.
void IDFWriteDoubleArray(xmlNodePtr node, const double* values, int count);
// Writes the integers first..last joined by single blanks.
void IDFWriteIntegerRange(xmlNodePtr node, int first, int last);

// --- typed getters (results in the base units named) ---------------------------------
double IDFGetAngle(xmlNodePtr node, double def);            // rad
double IDFGetAngleSpread(xmlNodePtr node, double def);      // rad, FWHM
double IDFGetEnergy(xmlNodePtr node, double def);           // eV
double IDFGetEnergySpread(xmlNodePtr node, double def);     // eV, FWHM
double IDFGetEnergyChannel(xmlNodePtr node, double def);    // eV/channel
double IDFGetEnergyChannel2(xmlNodePtr node, double def);   // eV/channel^2
double IDFGetLength(xmlNodePtr node, double def);           // m
double IDFGetSolidAngle(xmlNodePtr node, double def);       // sr
double IDFGetFluence(xmlNodePtr node, double chargeState, double def); // particles
double IDFGetTime(xmlNodePtr node, double def);             // s
double IDFGetTimeSpread(xmlNodePtr node, double def);       // s, FWHM
double IDFGetThickness(xmlNodePtr node, double meanMass, double def);  // 1e15 at/cm2
double IDFGetUniformity(xmlNodePtr node, double meanMass, double def); // 1e15 at/cm2, FWHM
double IDFGetDensity(xmlNodePtr node, double meanMass, double def);    // 1e23 at/cm3
double IDFGetConcentration(xmlNodePtr node, double def);    // fraction
double IDFGetVolumeFraction(xmlNodePtr node, double def);   // fraction

bool IDFGetBoolean(xmlNodePtr node, bool def);
int IDFGetInteger(xmlNodePtr node, int def);
double IDFGetDouble(xmlNodePtr node, double def);
// The numbers of a list (see IDFStrToFloatArray); the document reader reads
// its lists entry by entry, naming the entries that are no number.
TDArray IDFGetDoubleArray(xmlNodePtr node, const TDArray& start = {});
std::string IDFGetString(xmlNodePtr node, const std::string& def);
double IDFGetChargeState(xmlNodePtr node, double def);

// --- text forms ---------------------------------------------------------------------
// Length of the exponent form written for every real.
inline constexpr int IDFFloatWidth = 23;
// The exponent form of 15 significant digits, or of 17 (25 characters) when
// those 15 would round beyond the largest number and not read back.
std::string IDFFloatToStr(double value);
// Writes the 23-character form into out (no terminating zero); returns out + 23.
char* IDFFloatToChars(char* out, double value);
std::string IDFIntToStr(int value);
double IDFStrToFloat(std::string_view text, double def);
bool IDFStrIsFloat(std::string_view text);
int IDFStrToInt(std::string_view text, int def);
// The numbers of a list separated by blanks, commas, semicolons, tabs and
// line ends, after `start`; an entry that is no number is left out, never
// read as 0.
TDArray IDFStrToFloatArray(std::string_view text, const TDArray& start = {});
std::string IDFFloatArrayToStr(const double* values, int count);
std::string IDFFloatArrayToStr(const TDArray& values, int count);
// Dates are day counts since 1899-12-30 (fraction = time of day).
std::string IDFDateTimeToStr(double dateTime);
double IDFStrToDateTime(std::string_view text);
void ParseIsotope(std::string_view text, std::string& symbol, int& massNumber);
bool IsNumericChar(char c);

// --- unit conversions ------------------------------------------------------------------
double IDFConvertAngle(std::string_view text, std::string_view units, double def);
double IDFConvertAngle2(std::string_view text, std::string_view units, double def);
double IDFConvertEnergy(std::string_view text, std::string_view units, double def);
double IDFConvertEnergy2(std::string_view text, std::string_view units, double def);
double IDFConvertEnergyChannel(std::string_view text, std::string_view units, double def);
double IDFConvertEnergyChannel2(std::string_view text, std::string_view units, double def);
double IDFConvertLength(std::string_view text, std::string_view units, double def);
double IDFConvertSolidAngle(std::string_view text, std::string_view units, double def);
double IDFConvertTime(std::string_view text, std::string_view units, double def);
double IDFConvertTime2(std::string_view text, std::string_view units, double def);
double IDFConvertConcentration(std::string_view text, std::string_view units, double def);
double IDFConvertVolumeFraction(std::string_view text, std::string_view units, double def);
double IDFConvertCrossSectionTotal(std::string_view text, std::string_view units, double def);
double IDFConvertCrossSectionDifferential(std::string_view text, std::string_view units, double def);
double IDFConvertFluence(std::string_view text, std::string_view units, double chargeState, double def);
double IDFConvertThickness(std::string_view text, std::string_view units, double meanMass, double def);
double IDFConvertDensity(std::string_view text, std::string_view units, double meanMass, double def);
double IDFConvertAngleSpread(std::string_view text, std::string_view units, std::string_view mode, double def);
double IDFConvertEnergySpread(std::string_view text, std::string_view units, std::string_view mode, double def);
double IDFConvertTimeSpread(std::string_view text, std::string_view units, std::string_view mode, double def);
double IDFConvertUniformity(std::string_view text, std::string_view units, std::string_view mode, double meanMass,
                            double def);

// --- fixed places of the IDF tree ------------------------------------------------------------
xmlNodePtr IDFRootNotesPtr(xmlDocPtr doc);
xmlNodePtr IDFAttributesPtr(xmlDocPtr doc);
xmlNodePtr IDFRepositoryPtr(xmlDocPtr doc);
TNodeSetPtr IDFGetSampleSet(xmlDocPtr doc);
int IDFNumberOfSamples(xmlDocPtr doc);
xmlNodePtr IDFSamplePtr(xmlDocPtr doc, int i);
TNodeSetPtr IDFGetSpectrumSet(xmlDocPtr doc);
xmlNodePtr IDFSpectrumPtr(xmlDocPtr doc, int i);
xmlNodePtr IDFBeamPtr(xmlDocPtr doc, xmlNodePtr spectrum);
xmlNodePtr IDFGeometryPtr(xmlDocPtr doc, xmlNodePtr spectrum);
xmlNodePtr IDFDetectionPtr(xmlDocPtr doc, xmlNodePtr spectrum);
xmlNodePtr IDFEnergyCalibrationsPtr(xmlDocPtr doc, xmlNodePtr spectrum);
xmlNodePtr IDFEnergyCalibrationPtr(xmlDocPtr doc, xmlNodePtr spectrum, int n);
xmlNodePtr IDFDetectorResolutionsPtr(xmlDocPtr doc, xmlNodePtr spectrum);
xmlNodePtr IDFDetectorResolutionPtr(xmlDocPtr doc, xmlNodePtr spectrum, int n);
xmlNodePtr IDFDetectorEfficienciesPtr(xmlDocPtr doc, xmlNodePtr spectrum);
xmlNodePtr IDFDataPtr(xmlDocPtr doc, xmlNodePtr spectrum);
xmlNodePtr IDFSmoothedDataPtr(xmlDocPtr doc, xmlNodePtr spectrum);
xmlNodePtr IDFSimulationsPtr(xmlDocPtr doc, xmlNodePtr spectrum);
xmlNodePtr IDFSimulationPtr(xmlDocPtr doc, xmlNodePtr spectrum, int n);
xmlNodePtr IDFSamplePtrForSpectrum(xmlNodePtr spectrum);
xmlNodePtr IDFSpectrumPtrForData(xmlNodePtr data);
xmlNodePtr IDFSpectrumPtrForSimulation(xmlNodePtr simulation);
bool IDFIsSimulationType(xmlNodePtr node, std::string_view type);
bool IDFIsSimulationTotal(xmlNodePtr node);
bool IDFIsSimulationPartial(xmlNodePtr node);
bool IDFIsSimulationPileup(xmlNodePtr node);

// --- names of spectra ---------------------------------------------------------------------------
std::string IDFGetSampleName(xmlNodePtr sample, int i);
std::string IDFGetSpectrumName(xmlNodePtr spectrum);
// The spectrum's technique and the particles of its reaction where the
// document names them ("NRA 16O(2H,1H)17O"), empty when it names neither.
std::string IDFGetTechniqueName(xmlNodePtr spectrum);
void IDFGetNamesOfSpectra(xmlDocPtr doc, TNodeNames& names);

} // namespace Uidf
