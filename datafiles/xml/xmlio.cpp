/*
 * Reads and writes the native XML document through libxml2. It parses files or text into documents
 * whose root element is named idf, and finds elements by name within the IDF or the program's own
 * namespace. Element text is read as numbers converted to the program's base units, and text,
 * numbers and arrays are written back. XPath lookups use the prefixes registered in the shared
 * ListOfNS, so InitUidf must run (after InitXmlutils, which empties the list) before the sample
 * and spectrum sets can be found. Program-namespace children are created only once TARVEXEnforceNS
 * or TARVEXSetNS has set TarvexNS.
 */
#include "datafiles/xml/xmlio.h"

#include "datafiles/xml/idfshared.h"
#include "engine/modelcheck.h"
#include "foundation/datetime.h"
#include "foundation/fileutils.h"
#include "foundation/textio.h"
#include "foundation/units.h"

#include <libxml/xmlsave.h>
#include <libxml/xpathInternals.h>

#include <QLocale>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

// The prefix and URI pairs registered for XPath; GetNodeSet binds every pair on each new context,
// so a prefix added later applies to later queries. InitXmlutils replaces it with an empty list
// and DoneXmlutils frees it.
TListOfNS* ListOfNS = nullptr;
// The program's namespace declaration set by TARVEXSetNS or TARVEXEnforceNS; TARVEXNewChildNode
// creates nothing while it is null, and InitUidf resets it to null.
xmlNsPtr TarvexNS = nullptr;

namespace {

// Casts between the unsigned-char strings libxml2 uses and plain char strings; the bytes are
// neither copied nor converted.
const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }
const char* C(const xmlChar* s) { return reinterpret_cast<const char*>(s); }

// The namespace URI of a node, empty when it has none, so an unqualified element compares equal
// only to an empty URI.
std::string_view NodeNsHref(xmlNodePtr node)
{
    if (node->ns == nullptr || node->ns->href == nullptr)
        return {};
    return C(node->ns->href);
}

// An element matches only when its local name and namespace URI both equal the given ones exactly;
// the prefix used in the file plays no part, so "idf:beam" and a default-namespace "beam" with the
// same URI both match.
bool Matches(xmlNodePtr node, std::string_view name, std::string_view uri)
{
    return node->type == XML_ELEMENT_NODE && node->name != nullptr && name == C(node->name) && uri == NodeNsHref(node);
}

std::string TakeXmlString(xmlChar* s)
{
    // Hands the string from libxml2 to TXmlStringPtr and copies it out; a null pointer, as for a
    // missing attribute, gives an empty string.
    const TXmlStringPtr owned(s);
    return owned ? std::string(C(owned.get())) : std::string();
}

// Delphi-style trim: drops blanks and control characters at both ends.
std::string_view TrimView(std::string_view s)
{
    // Example: "\t 12 \n" gives "12"; the result is a view into the input, so the input must
    // outlive it.
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return s.substr(b, e - b);
}

// Gives an empty string for null, for non-element nodes and for absent attributes, so callers
// cannot tell an absent attribute from an empty one.
std::string GetAttribute(xmlNodePtr node, const char* name)
{
    if (node == nullptr || node->type != XML_ELEMENT_NODE)
        return {};
    return TakeXmlString(xmlGetProp(node, X(name)));
}

// Parse options: no network, no entity expansion, no external DTD, silent on
// malformed input, and the library's default size limits.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// The text of all descendants. References to entities declared in a
// document's DTD are skipped: expanding them would let a small file grow
// without bound.
void AppendText(xmlNodePtr node, std::string& out)
{
    // Recurses so that text split by child elements is joined: "<a>1<b>2</b>3</a>" gives "123";
    // comments and processing instructions add nothing.
    for (xmlNodePtr c = node->children; c != nullptr; c = c->next) {
        if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content != nullptr)
            out += C(c->content);
        else if (c->type == XML_ELEMENT_NODE)
            AppendText(c, out);
    }
}

// Only the local name of the root is checked, not its namespace.
bool RootIsIdf(xmlDocPtr doc)
{
    if (doc == nullptr)
        return false;
    xmlNodePtr root = xmlDocGetRootElement(doc);
    return root != nullptr && xmlStrcmp(root->name, X("idf")) == 0;
}

// One unit spelling and the factor that turns a value in it into the program's base unit.
struct UnitFactor {
    std::string_view unit;
    double factor;
};

template <size_t N>
bool LookupFactor(const std::array<UnitFactor, N>& table, std::string_view units, double& factor)
{
    for (const auto& u : table)
        if (u.unit == units) {
            factor = u.factor;
            return true;
        }
    return false;
}

template <size_t N>
double ConvertByTable(std::string_view text, std::string_view units, const std::array<UnitFactor, N>& table, double def)
{
    // Example: "2.5" with "keV" gives 2.5 * 1000 = 2500 eV; text that is not a number, or units
    // that match no entry of the table, give def unchanged.
    if (!Uidf::IDFStrIsFloat(text))
        return def;
    double f;
    if (!LookupFactor(table, units, f))
        return def;
    return Uidf::IDFStrToFloat(text, def) * f;
}

// Base units are radian, electronvolt, metre, steradian, second and barn, with concentrations as
// fractions; each factor multiplies the stored number.
constexpr std::array<UnitFactor, 3> kAngle{{{"degree", Units::DegToRad}, {"rad", 1.0}, {"mrad", 0.001}}};
constexpr std::array<UnitFactor, 3> kEnergy{{{"eV", 1.0}, {"keV", 1000.0}, {"MeV", 1e6}}};
// Squared units scale by the square of the plain factor, so 1 keV^2 is 1e6 eV^2.
constexpr std::array<UnitFactor, 3> kEnergy2{{{"eV^2", 1.0}, {"keV^2", 1e6}, {"MeV^2", 1e12}}};
constexpr std::array<UnitFactor, 3> kEnergyChannel{
    {{"eV/channel", 1.0}, {"keV/channel", 1000.0}, {"MeV/channel", 1e6}}};
constexpr std::array<UnitFactor, 3> kEnergyChannel2{
    {{"eV/channel^2", 1.0}, {"keV/channel^2", 1000.0}, {"MeV/channel^2", 1e6}}};
// "A" and "Angstrom" are both read as 1e-10 m.
constexpr std::array<UnitFactor, 7> kLength{
    {{"m", 1.0}, {"cm", 0.01}, {"mm", 0.001}, {"um", 1e-6}, {"nm", 1e-9}, {"A", 1e-10}, {"Angstrom", 1e-10}}};
constexpr std::array<UnitFactor, 4> kSolidAngle{{{"sr", 1.0}, {"srad", 1.0}, {"msr", 0.001}, {"msrad", 0.001}}};
constexpr std::array<UnitFactor, 9> kTime{{{"s", 1.0},
                                           {"sec", 1.0},
                                           {"ms", 0.001},
                                           {"msec", 0.001},
                                           {"us", 1e-6},
                                           {"ns", 1e-9},
                                           {"ps", 1e-12},
                                           {"fs", 1e-15}}};
constexpr std::array<UnitFactor, 6> kTime2{
    {{"s^2", 1.0}, {"sec^2", 1.0}, {"ms^2", 1e-6}, {"msec^2", 1e-6}, {"us^2", 1e-12}, {"ns^2", 1e-18}}};
constexpr std::array<UnitFactor, 2> kConcentration{{{"fraction", 1.0}, {"at%", 0.01}}};
constexpr std::array<UnitFactor, 2> kVolumeFraction{{{"fraction", 1.0}, {"vol%", 0.01}}};
// "cm2" is converted at 1e24 barn per square centimetre.
constexpr std::array<UnitFactor, 5> kCrossSectionTotal{
    {{"barn", 1.0}, {"b", 1.0}, {"mbarn", 0.001}, {"mb", 0.001}, {"cm2", 1e24}}};

// Converts a spread to FWHM: the plain converter for FWHM, the squared one for variance.
template <typename Plain, typename Squared>
double ConvertSpread(std::string_view text, std::string_view units, std::string_view mode, double def, Plain plain,
                     Squared squared)
{
    if (mode == "variance") {
        // An unusable squared unit (or a negative variance) yields the caller's default.
        const double v = squared(text, units, std::nan(""));
        if (!(v >= 0.0))
            return def;
        // Example: a variance of 4 keV^2 becomes 4e6 eV^2; its root, 2000 eV, is the sigma, which
        // SigmaToFWHM turns into the FWHM.
        return std::sqrt(v) * Units::SigmaToFWHM;
    }
    if (mode == "sigma") {
        // NaN as the default lets the sigma branch tell a failed conversion from a real zero
        // before scaling.
        const double v = plain(text, units, std::nan(""));
        return std::isnan(v) ? def : v * 2.0 * Units::SigmaToHWHM;
    }
    // The mode is compared case-sensitively apart from the two FWHM spellings; any other mode,
    // such as "Sigma", yields def.
    if (mode == "FWHM" || mode == "fwhm" || mode.empty())
        return plain(text, units, def);
    return def;
}

void AppendFixed(std::string& out, double value, int decimals)
{
    // Uses the default locale, so the decimal separator follows the user's settings; with grouping
    // off, 12000 prints without a thousands separator. The result is for display names, not for
    // values read back.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    out += locale.toString(value, 'f', decimals).toStdString();
}

} // namespace

// ============================================================================
namespace Xmlutils {

// Drops every registered prefix, including those InitUidf added, so InitUidf has to run again
// afterwards for XPath queries with the idf prefix to work.
void InitXmlutils()
{
    delete ListOfNS;
    ListOfNS = new TListOfNS;
}

void DoneXmlutils()
{
    delete ListOfNS;
    ListOfNS = nullptr;
}

// Only direct children are searched, in document order; a null node gives null, so calls can be
// chained.
xmlNodePtr GetFirstChild(xmlNodePtr node, std::string_view name, std::string_view uri)
{
    if (node == nullptr)
        return nullptr;
    for (xmlNodePtr c = node->children; c != nullptr; c = c->next)
        if (Matches(c, name, uri))
            return c;
    return nullptr;
}

// Continues among the following siblings of `node`, not its children, so passing a match from
// GetFirstChild yields the next element of that name.
xmlNodePtr GetNextChild(xmlNodePtr node, std::string_view name, std::string_view uri)
{
    if (node == nullptr)
        return nullptr;
    for (xmlNodePtr c = node->next; c != nullptr; c = c->next)
        if (Matches(c, name, uri))
            return c;
    return nullptr;
}

// The parent is returned only when the node itself lies in `uri`; the parent's own namespace is
// not checked.
xmlNodePtr GetParent(xmlNodePtr node, std::string_view uri)
{
    if (node == nullptr || uri != NodeNsHref(node))
        return nullptr;
    return node->parent;
}

// Unlinks before freeing so the parent's child list never points at freed memory; the whole
// subtree is freed, and null is ignored.
void DeleteNode(xmlNodePtr node)
{
    if (node == nullptr)
        return;
    xmlUnlinkNode(node);
    xmlFreeNode(node);
}

void RegisterNameSpace(const std::string& prefix, const std::string& uri)
{
    // Creates the list on first use, so registering works even before InitXmlutils.
    if (ListOfNS == nullptr)
        ListOfNS = new TListOfNS;
    ListOfNS->Add(prefix, uri);
}

TNodeSetPtr GetNodeSet(xmlDocPtr doc, const std::string& expression)
{
    if (doc == nullptr)
        return nullptr;
    // A fresh context for each call; all registered prefixes are bound before the expression is
    // evaluated from the root element.
    const TXPathContextPtr ctx(xmlXPathNewContext(doc));
    if (ctx == nullptr)
        return nullptr;
    if (ListOfNS != nullptr)
        for (const TNS& ns : ListOfNS->Items)
            xmlXPathRegisterNs(ctx.get(), X(ns.Abbrev.c_str()), X(ns.href.c_str()));
    ctx->node = xmlDocGetRootElement(doc);
    TNodeSetPtr result(xmlXPathEvalExpression(X(expression.c_str()), ctx.get()));
    // An empty match becomes null, so callers see "no nodes" and "evaluation failed" alike, and
    // NumberOfNodesInSet then gives 0.
    if (result != nullptr && (result->nodesetval == nullptr || result->nodesetval->nodeNr == 0))
        result.reset();
    return result;
}

int NumberOfNodesInSet(const TNodeSetPtr& set)
{
    if (set == nullptr || set->nodesetval == nullptr)
        return 0;
    return set->nodesetval->nodeNr;
}

xmlNodePtr GetNodeFromSet(const TNodeSetPtr& set, int i)
{
    // Positions are one-based: 1 gives the first node, while 0 or anything past the count gives
    // null.
    if (i < 1 || i > NumberOfNodesInSet(set))
        return nullptr;
    return set->nodesetval->nodeTab[i - 1];
}

} // namespace Xmlutils

// ============================================================================
namespace Uidf {

void InitUidf()
{
    // Binds the prefixes used by the XPath expressions in this file; without the "idf" binding
    // IDFGetSampleSet and IDFGetSpectrumSet find nothing.
    Xmlutils::RegisterNameSpace("idf", IDFNamespaceURI);
    Xmlutils::RegisterNameSpace("ndf", NDFNamespaceURI);
    Xmlutils::RegisterNameSpace("tarvex", TARVEXNamespaceURI);
    // Clears any namespace pointer left from an earlier document.
    TarvexNS = nullptr;
}

// --- documents -------------------------------------------------------------------

TDocPtr ParseXMLFile(const std::string& fileName)
{
    // Only a regular file of a document's size (Fileutils::ReadRegularFile).
    std::string bytes;
    // A non-empty return is taken as a failed read, and no parsing is attempted.
    if (!Fileutils::ReadRegularFile(fileName, bytes, Fileutils::MaxDataFileSize).empty())
        return nullptr;
    // No encoding is passed, so the document's own declaration decides how the bytes are decoded.
    return TDocPtr(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, kParseOptions));
}

// The parser's global state is left alone when a document is freed: it is set
// up once at start-up and cleaned at shutdown.
TDocPtr IDFGetDoc(const std::string& fileName)
{
    TDocPtr doc = ParseXMLFile(fileName);
    // A parsed document whose root is not named idf is freed here, and null is returned.
    return RootIsIdf(doc.get()) ? std::move(doc) : nullptr;
}

TDocPtr IDFGetDocFromMemory(const std::string& text)
{
    // The text is parsed as UTF-8 whatever its declaration says.
    TDocPtr doc(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8", kParseOptions));
    return RootIsIdf(doc.get()) ? std::move(doc) : nullptr;
}

bool IDFCheckDoc(xmlDocPtr doc) { return RootIsIdf(doc); }

namespace {
// Output callback for xmlSaveToIO: appends each chunk to the std::string passed as context and
// reports all of its bytes as written.
int AppendToString(void* context, const char* buffer, int len)
{
    static_cast<std::string*>(context)->append(buffer, static_cast<size_t>(len));
    return len;
}
} // namespace

bool SaveXMLTo(xmlDocPtr doc, TXMLWriter write, void* context)
{
    if (doc == nullptr)
        return false;
    // Saves indented output in UTF-8; no close callback is given, so `context` stays with the
    // caller.
    xmlSaveCtxtPtr ctx = xmlSaveToIO(write, nullptr, context, "UTF-8", XML_SAVE_FORMAT);
    if (ctx == nullptr)
        return false;
    const long written = xmlSaveDoc(ctx, doc);
    // Success needs both the save and the close, which flushes the rest of the buffer; either
    // failing gives false.
    return xmlSaveClose(ctx) >= 0 && written >= 0;
}

bool SaveXMLToString(xmlDocPtr doc, std::string& text)
{
    // Cleared first, so the result never holds text from an earlier call.
    text.clear();
    return SaveXMLTo(doc, AppendToString, &text);
}

// --- navigation ---------------------------------------------------------------------

xmlNodePtr IDFGetFirstChild(xmlNodePtr node, std::string_view name)
{
    return Xmlutils::GetFirstChild(node, name, IDFNamespaceURI);
}
xmlNodePtr IDFGetNextChild(xmlNodePtr node, std::string_view name)
{
    return Xmlutils::GetNextChild(node, name, IDFNamespaceURI);
}
xmlNodePtr IDFGetParent(xmlNodePtr node) { return Xmlutils::GetParent(node, IDFNamespaceURI); }
xmlNodePtr TARVEXGetFirstChild(xmlNodePtr node, std::string_view name)
{
    return Xmlutils::GetFirstChild(node, name, TARVEXNamespaceURI);
}
xmlNodePtr TARVEXGetNextChild(xmlNodePtr node, std::string_view name)
{
    return Xmlutils::GetNextChild(node, name, TARVEXNamespaceURI);
}

std::string IDFGetName(xmlNodePtr node)
{
    if (node == nullptr || node->name == nullptr)
        return {};
    return C(node->name);
}

xmlNodePtr IDFNewChildNode(xmlNodePtr parent, std::string_view name)
{
    if (parent == nullptr)
        return nullptr;
    const std::string n(name);
    // The child takes the parent's namespace: under an IDF element it is an IDF element, and under
    // an unqualified one it has no namespace.
    return xmlNewChild(parent, parent->ns, X(n.c_str()), nullptr);
}

xmlNodePtr TARVEXNewChildNode(xmlNodePtr parent, std::string_view name)
{
    // Program-namespace elements are made only after TARVEXEnforceNS or TARVEXSetNS has run.
    if (parent == nullptr || TarvexNS == nullptr)
        return nullptr;
    // Use the declaration in scope of this document; TarvexNS may still point
    // into a document written earlier.
    xmlNsPtr ns = xmlSearchNsByHref(parent->doc, parent, X(TARVEXNamespaceURI));
    if (ns == nullptr)
        return nullptr;
    const std::string n(name);
    return xmlNewChild(parent, ns, X(n.c_str()), nullptr);
}

// Only declarations on the root element itself are searched; one made deeper in the tree is not
// found, and TARVEXEnforceNS would then add another on the root.
xmlNsPtr TARVEXGetNS(xmlDocPtr doc)
{
    if (doc == nullptr)
        return nullptr;
    xmlNodePtr root = xmlDocGetRootElement(doc);
    if (root == nullptr)
        return nullptr;
    for (xmlNsPtr ns = root->nsDef; ns != nullptr; ns = ns->next)
        if (ns->href != nullptr && xmlStrcmp(ns->href, X(TARVEXNamespaceURI)) == 0)
            return ns;
    return nullptr;
}

bool TARVEXSetNS(xmlDocPtr doc)
{
    if (doc == nullptr)
        return false;
    xmlNodePtr root = xmlDocGetRootElement(doc);
    if (root == nullptr)
        return false;
    // Declares the "tarvex" prefix on the root; libxml2 returns null when that prefix is already
    // declared on the root.
    xmlNsPtr ns = xmlNewNs(root, X(TARVEXNamespaceURI), X("tarvex"));
    if (ns == nullptr)
        return false;
    TarvexNS = ns;
    return true;
}

bool TARVEXEnforceNS(xmlDocPtr doc)
{
    // Reuses an existing declaration on the root, otherwise declares one; the result tells whether
    // TarvexNS is now set.
    TarvexNS = TARVEXGetNS(doc);
    if (TarvexNS == nullptr)
        TARVEXSetNS(doc);
    return TarvexNS != nullptr;
}

// The document argument is not used.
xmlNodePtr TARVEXGraphicsPtr(xmlDocPtr, xmlNodePtr node) { return TARVEXGetFirstChild(node, "graphics"); }

// --- content and attributes ------------------------------------------------------------

std::string IDFGetContent(xmlNodePtr node)
{
    if (node == nullptr)
        return {};
    // Fast path: a single text child is read in place.
    xmlNodePtr c = node->children;
    // Example: "<energy> 2.5 </energy>" gives "2.5" without building a joined copy.
    if (c != nullptr && c->next == nullptr && c->type == XML_TEXT_NODE && c->content != nullptr)
        return std::string(TrimView(C(c->content)));
    std::string all;
    AppendText(node, all);
    return std::string(TrimView(all));
}

bool IDFIsBlank(xmlNodePtr node)
{
    if (node == nullptr)
        return true;
    // Any element child makes the node non-blank even when it holds no text; otherwise the trimmed
    // text decides, and a null node counts as blank.
    for (xmlNodePtr c = node->children; c != nullptr; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            return false;
    return IDFGetContent(node).empty();
}

xmlNodePtr IDFGetValueChild(xmlNodePtr node, std::string_view name)
{
    // Null for an absent child and for a present but blank one, so typed getters given this result
    // fall back to their default.
    xmlNodePtr c = IDFGetFirstChild(node, name);
    return IDFIsBlank(c) ? nullptr : c;
}

// Units and mode are trimmed, so " keV " still matches the tables; ref and id are taken as
// written.
std::string IDFGetUnits(xmlNodePtr node) { return std::string(TrimView(GetAttribute(node, "units"))); }
std::string IDFGetMode(xmlNodePtr node) { return std::string(TrimView(GetAttribute(node, "mode"))); }
std::string IDFGetRef(xmlNodePtr node) { return GetAttribute(node, "ref"); }
std::string IDFGetId(xmlNodePtr node) { return GetAttribute(node, "id"); }

void IDFGetContentAndUnits(xmlNodePtr node, std::string& content, std::string& units)
{
    content = IDFGetContent(node);
    units = IDFGetUnits(node);
}

void IDFGetContentAndUnitsAndMode(xmlNodePtr node, std::string& content, std::string& units, std::string& mode)
{
    IDFGetContentAndUnits(node, content, units);
    mode = IDFGetMode(node);
}

namespace {
// Only bytes above 0x7F, or control characters other than tab, line feed and carriage return, send
// text down the slower cleaning path.
bool NeedsCleaning(std::string_view text)
{
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80 || (c < 0x20 && c != '\t' && c != '\n' && c != '\r'))
            return true;
    }
    return false;
}

// Text that XML 1.0 can carry: control characters become blanks, and text
// that is not valid UTF-8 (older files hold Latin-1) is taken as Latin-1.
std::string XmlText(std::string_view text)
{
    std::string s(text);
    // On the Latin-1 path byte 0xE9 becomes 0xC3 0xA9, while bytes below 0x80 are kept. This path
    // is also taken when the string holds a zero byte, since the UTF-8 check stops at the first
    // one.
    if (xmlCheckUTF8(reinterpret_cast<const xmlChar*>(s.c_str())) == 0 || s.find('\0') != std::string::npos) {
        std::string utf8;
        utf8.reserve(text.size() * 2);
        for (char ch : text) {
            const auto c = static_cast<unsigned char>(ch);
            if (c < 0x80) {
                utf8 += ch;
            } else {
                utf8 += static_cast<char>(0xC0 | (c >> 6));
                utf8 += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        s = std::move(utf8);
    }
    // XML 1.0 cannot carry these control characters, so each becomes a blank; tab, line feed and
    // carriage return stay.
    for (char& ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            ch = ' ';
    }
    return s;
}
} // namespace

void IDFWriteContent(xmlNodePtr node, std::string_view text)
{
    if (node == nullptr || node->type != XML_ELEMENT_NODE)
        return;
    // Valid UTF-8 comes back from XmlText unchanged and is written as given. Changed text is
    // written by the recursive call, whose own cleaning leaves it unchanged, so the recursion
    // stops there.
    if (NeedsCleaning(text)) {
        const std::string clean = XmlText(text);
        if (clean != text) {
            IDFWriteContent(node, std::string_view(clean));
            return;
        }
    }
    // Replace the children by one literal text node: no entity parsing, so
    // "&" and "<" survive and are escaped when the document is saved.
    xmlNodePtr c = node->children;
    // Every child is removed, element children included, so writing content over a node with
    // children drops that subtree.
    while (c != nullptr) {
        xmlNodePtr next = c->next;
        xmlUnlinkNode(c);
        xmlFreeNode(c);
        c = next;
    }
    // Empty text leaves the element with no children, which IDFIsBlank and the readers treat as no
    // value.
    if (!text.empty()) {
        xmlNodePtr t =
            xmlNewDocTextLen(node->doc, reinterpret_cast<const xmlChar*>(text.data()), static_cast<int>(text.size()));
        if (t != nullptr && xmlAddChild(node, t) == nullptr)
            xmlFreeNode(t);
    }
}
// A null C string is written as empty.
void IDFWriteContent(xmlNodePtr node, const char* text) { IDFWriteContent(node, std::string_view(text ? text : "")); }
void IDFWriteContent(xmlNodePtr node, const std::string& text) { IDFWriteContent(node, std::string_view(text)); }
// A value its reader left unset (engine/modelcheck.h) is written blank, which the reader leaves unset again.
void IDFWriteContent(xmlNodePtr node, double value)
{
    IDFWriteContent(node, Modelcheck::IsUnset(value) ? std::string() : IDFFloatToStr(value));
}
void IDFWriteContent(xmlNodePtr node, int value) { IDFWriteContent(node, IDFIntToStr(value)); }

void IDFWriteUnits(xmlNodePtr node, const std::string& units)
{
    // Attribute values get the same Latin-1 and control-character cleaning as content; libxml2
    // escapes quotes and ampersands on save.
    if (node != nullptr)
        xmlSetProp(node, X("units"), X(XmlText(units).c_str()));
}

void IDFWriteMode(xmlNodePtr node, const std::string& mode)
{
    if (node != nullptr)
        xmlSetProp(node, X("mode"), X(XmlText(mode).c_str()));
}

void IDFWriteContentAndUnits(xmlNodePtr node, const std::string& value, const std::string& units)
{
    IDFWriteContent(node, value);
    IDFWriteUnits(node, units);
}
void IDFWriteContentAndUnits(xmlNodePtr node, double value, const std::string& units)
{
    IDFWriteContent(node, value);
    IDFWriteUnits(node, units);
}
void IDFWriteContentAndUnits(xmlNodePtr node, int value, const std::string& units)
{
    IDFWriteContent(node, value);
    IDFWriteUnits(node, units);
}
void IDFWriteContentAndUnitsAndMode(xmlNodePtr node, const std::string& value, const std::string& units,
                                    const std::string& mode)
{
    IDFWriteContentAndUnits(node, value, units);
    IDFWriteMode(node, mode);
}
void IDFWriteContentAndUnitsAndMode(xmlNodePtr node, double value, const std::string& units, const std::string& mode)
{
    IDFWriteContentAndUnits(node, value, units);
    IDFWriteMode(node, mode);
}

// Written in lower case; IDFGetBoolean reads it back in any case.
void IDFWriteBoolean(xmlNodePtr node, bool flag) { IDFWriteContent(node, flag ? "true" : "false"); }

void IDFWriteDoubleArray(xmlNodePtr node, const double* values, int count)
{
    if (node == nullptr || node->type != XML_ELEMENT_NODE)
        return;
    // Clears the old children first, so a count of zero or less leaves the element empty.
    IDFWriteContent(node, std::string_view());
    if (count <= 0)
        return;
    // The numbers go straight into the buffer that the text node then owns.
    const size_t length = static_cast<size_t>(count) * (IDFFloatWidth + 1) - 1;
    TXmlStringPtr buf(static_cast<xmlChar*>(xmlMalloc(length + 1)));
    if (buf == nullptr)
        return;
    char* p = reinterpret_cast<char*>(buf.get());
    for (int i = 0; i < count; ++i) {
        p = IDFFloatToChars(p, values[i]);
        if (i + 1 < count)
            *p++ = ' ';
    }
    *p = '\0';
    // The text node is made empty, and its content is replaced by the buffer, which came from
    // xmlMalloc so the document can free it with xmlFree; release() gives up ownership only once
    // the node exists.
    xmlNodePtr t = xmlNewDocTextLen(node->doc, nullptr, 0);
    if (t == nullptr)
        return;
    if (t->content != nullptr)
        xmlFree(t->content);
    t->content = buf.release();
    if (xmlAddChild(node, t) == nullptr)
        xmlFreeNode(t);
}

void IDFWriteIntegerRange(xmlNodePtr node, int first, int last)
{
    if (node == nullptr)
        return;
    std::string buf;
    // An int needs at most 11 characters ("-2147483648") plus a blank, hence 12 bytes per entry.
    // Example: 3 and 5 give "3 4 5"; with last < first nothing is written and the node is emptied.
    if (last >= first)
        buf.resize(static_cast<size_t>(last - first + 1) * 12);
    char* p = buf.data();
    char* end = p + buf.size();
    for (int i = first; i <= last; ++i) {
        if (i > first)
            *p++ = ' ';
        p = std::to_chars(p, end, i).ptr;
    }
    buf.resize(static_cast<size_t>(p - buf.data()));
    IDFWriteContent(node, std::string_view(buf));
}

// --- typed getters ---------------------------------------------------------------------

namespace {
// Shared by the typed getters: a null node gives def, and otherwise the trimmed content and units
// go to the converter, which itself returns def when either is unusable.
template <typename F>
double GetWithUnits(xmlNodePtr node, double def, F convert)
{
    if (node == nullptr)
        return def;
    return convert(IDFGetContent(node), IDFGetUnits(node), def);
}
template <typename F>
double GetWithUnitsAndMode(xmlNodePtr node, double def, F convert)
{
    if (node == nullptr)
        return def;
    return convert(IDFGetContent(node), IDFGetUnits(node), IDFGetMode(node), def);
}
} // namespace

// Angles come back in radians, energies in eV, lengths in metres, solid angles in steradians and
// times in seconds, per the tables above; spreads come back as FWHM.
double IDFGetAngle(xmlNodePtr node, double def) { return GetWithUnits(node, def, IDFConvertAngle); }
double IDFGetAngleSpread(xmlNodePtr node, double def) { return GetWithUnitsAndMode(node, def, IDFConvertAngleSpread); }
double IDFGetEnergy(xmlNodePtr node, double def) { return GetWithUnits(node, def, IDFConvertEnergy); }
double IDFGetEnergySpread(xmlNodePtr node, double def)
{
    return GetWithUnitsAndMode(node, def, IDFConvertEnergySpread);
}
double IDFGetEnergyChannel(xmlNodePtr node, double def) { return GetWithUnits(node, def, IDFConvertEnergyChannel); }
double IDFGetEnergyChannel2(xmlNodePtr node, double def) { return GetWithUnits(node, def, IDFConvertEnergyChannel2); }
double IDFGetLength(xmlNodePtr node, double def) { return GetWithUnits(node, def, IDFConvertLength); }
double IDFGetSolidAngle(xmlNodePtr node, double def) { return GetWithUnits(node, def, IDFConvertSolidAngle); }
// The charge state matters only when the fluence is given as a charge; see IDFConvertFluence.
double IDFGetFluence(xmlNodePtr node, double chargeState, double def)
{
    if (node == nullptr)
        return def;
    return IDFConvertFluence(IDFGetContent(node), IDFGetUnits(node), chargeState, def);
}
double IDFGetTime(xmlNodePtr node, double def) { return GetWithUnits(node, def, IDFConvertTime); }
double IDFGetTimeSpread(xmlNodePtr node, double def) { return GetWithUnitsAndMode(node, def, IDFConvertTimeSpread); }
// `meanMass` is used only for mass-per-area units; the result is in 1e15 atoms per square
// centimetre.
double IDFGetThickness(xmlNodePtr node, double meanMass, double def)
{
    if (node == nullptr)
        return def;
    return IDFConvertThickness(IDFGetContent(node), IDFGetUnits(node), meanMass, def);
}
double IDFGetUniformity(xmlNodePtr node, double meanMass, double def)
{
    if (node == nullptr)
        return def;
    return IDFConvertUniformity(IDFGetContent(node), IDFGetUnits(node), IDFGetMode(node), meanMass, def);
}
double IDFGetDensity(xmlNodePtr node, double meanMass, double def)
{
    if (node == nullptr)
        return def;
    return IDFConvertDensity(IDFGetContent(node), IDFGetUnits(node), meanMass, def);
}
double IDFGetConcentration(xmlNodePtr node, double def) { return GetWithUnits(node, def, IDFConvertConcentration); }
double IDFGetVolumeFraction(xmlNodePtr node, double def) { return GetWithUnits(node, def, IDFConvertVolumeFraction); }

bool IDFGetBoolean(xmlNodePtr node, bool def)
{
    std::string s = IDFGetContent(node);
    // Case is folded, so "True" and "FALSE" are read; any other text, or a null node, gives def.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (s == "true")
        return true;
    if (s == "false")
        return false;
    return def;
}

// Reads decimal, or hexadecimal after "$" or "0x"; see IDFStrToInt.
int IDFGetInteger(xmlNodePtr node, int def)
{
    if (node == nullptr)
        return def;
    return IDFStrToInt(IDFGetContent(node), def);
}

double IDFGetDouble(xmlNodePtr node, double def)
{
    if (node == nullptr)
        return def;
    return IDFStrToFloat(IDFGetContent(node), def);
}

TDArray IDFGetDoubleArray(xmlNodePtr node, const TDArray& start)
{
    if (node == nullptr)
        return start;
    xmlNodePtr c = node->children;
    // The same fast path as IDFGetContent but without trimming, since the array parser skips
    // blanks itself.
    if (c != nullptr && c->next == nullptr && c->type == XML_TEXT_NODE && c->content != nullptr)
        return IDFStrToFloatArray(C(c->content), start);
    std::string all;
    AppendText(node, all);
    return IDFStrToFloatArray(all, start);
}

std::string IDFGetString(xmlNodePtr node, const std::string& def)
{
    // A blank element and an absent one both give def.
    std::string s = IDFGetContent(node);
    return s.empty() ? def : s;
}

double IDFGetChargeState(xmlNodePtr node, double def)
{
    if (node == nullptr)
        return def;
    // x holds the charge states and y their weights, and the result is their weighted mean; the
    // node's own text is not read. With x = {1, 2} and y = {3, 1} the weights sum to 4, and the
    // result is 1*0.75 + 2*0.25 = 1.25.
    const TDArray x = IDFGetDoubleArray(IDFGetFirstChild(node, "x"));
    const TDArray y = IDFGetDoubleArray(IDFGetFirstChild(node, "y"));
    // Charge states without a weight count with weight 0.
    const size_t n = std::min(x.size(), y.size());
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += y[i];
    // When the weights sum to zero or less they are used as given rather than normalised; a node
    // without x or y gives 0, not def.
    double q = 0.0;
    for (size_t i = 0; i < n; ++i)
        q += x[i] * (sum > 0.0 ? y[i] / sum : y[i]);
    return q;
}

// --- text forms ---------------------------------------------------------------------------

char* IDFFloatToChars(char* out, double value)
{
    // Non-finite values are right-aligned in a field of the same width, so "+Inf" is preceded by
    // blanks; IDFStrToFloat reads these forms back.
    if (!std::isfinite(value)) {
        const char* s = std::isnan(value) ? "Nan" : (value > 0 ? "+Inf" : "-Inf");
        const size_t n = std::strlen(s);
        std::memset(out, ' ', IDFFloatWidth - n);
        std::memcpy(out + IDFFloatWidth - n, s, n);
        return out + IDFFloatWidth;
    }
    // The comparison with 0.0 also catches -0.0, which is replaced by +0.0 so that the sign column
    // stays blank.
    if (value == 0.0)
        value = 0.0; // no "-0"
    char tmp[40];
    // Gives fifteen significant digits, one before the point and fourteen after; for 1.5 this is
    // "1.50000000000000e+00".
    auto res = std::to_chars(tmp, tmp + sizeof tmp, std::fabs(value), std::chars_format::scientific, 14);
    // tmp holds d.dddddddddddddde[+-]XX[X]
    const char* e = std::find(tmp, res.ptr, 'e');
    // Layout: a sign column ('-' or blank), the sixteen mantissa characters, 'E', the exponent
    // sign and the exponent padded with zeros to four digits. 1.5 becomes "
    // 1.50000000000000E+0000" and -2.5e-300 becomes "-2.50000000000000E-0300".
    out[0] = value < 0 ? '-' : ' ';
    std::memcpy(out + 1, tmp, 16);
    out[17] = 'E';
    out[18] = e[1];
    const int expDigits = static_cast<int>(res.ptr - (e + 2));
    char* d = out + 19;
    for (int i = expDigits; i < 4; ++i)
        *d++ = '0';
    std::memcpy(d, e + 2, static_cast<size_t>(expDigits));
    // Nothing is terminated here; callers place separators or a terminator after the returned
    // pointer.
    return out + IDFFloatWidth;
}

std::string IDFFloatToStr(double value)
{
    // Fifteen significant digits; seventeen, which read back as the value,
    // where those fifteen round beyond the largest number
    // (1.79769313486232E+308): a document never holds a finite value it
    // cannot read back.
    std::string text = FloatToExp23(value);
    // The text is read back, and the wider form is used only when a finite value would read as
    // infinite.
    if (std::isfinite(value) && !std::isfinite(IDFStrToFloat(text, std::nan(""))))
        text = FloatToExpW(value, 25);
    return text;
}

std::string IDFIntToStr(int value) { return std::to_string(value); }

namespace {
// Checks [blanks][sign]digits[.digits][(e|E)[sign]digits] and returns the start of the number.
bool ScanFloat(std::string_view s, size_t& numberStart)
{
    size_t p = 0;
    // Only blanks are skipped at the start; a tab, or a trailing blank, makes the text fail, since
    // the whole string must be consumed.
    while (p < s.size() && s[p] == ' ')
        ++p;
    numberStart = p;
    if (p < s.size() && (s[p] == '+' || s[p] == '-'))
        ++p;
    size_t digits = 0;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9')
        ++p, ++digits;
    if (p < s.size() && s[p] == '.') {
        ++p;
        while (p < s.size() && s[p] >= '0' && s[p] <= '9')
            ++p, ++digits;
    }
    // Digits before and after the point count together, so ".5" and "5." pass the scan, but "."
    // and "e5" do not.
    if (digits == 0)
        return false;
    if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
        ++p;
        if (p < s.size() && (s[p] == '+' || s[p] == '-'))
            ++p;
        size_t ed = 0;
        while (p < s.size() && s[p] >= '0' && s[p] <= '9')
            ++p, ++ed;
        // An exponent marker without digits, as in "1e", fails.
        if (ed == 0)
            return false;
    }
    return p == s.size();
}

// The forms the writer uses for infinities and not-a-number.
bool SpecialFloat(std::string_view s, double& v)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    // Only the text is lowered before comparing, so "INF", "+inf" and "NaN" are all accepted, and
    // the patterns must be written in lower case.
    auto eq = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == y; });
    };
    if (eq(s, "+inf") || eq(s, "inf")) {
        v = HUGE_VAL;
        return true;
    }
    if (eq(s, "-inf")) {
        v = -HUGE_VAL;
        return true;
    }
    if (eq(s, "nan")) {
        v = std::nan("");
        return true;
    }
    return false;
}
} // namespace

double IDFStrToFloat(std::string_view text, double def)
{
    size_t start;
    if (!ScanFloat(text, start)) {
        double v;
        return SpecialFloat(text, v) ? v : def;
    }
    // std::from_chars does not accept a leading '+', so it is skipped after the scan has checked
    // the rest. Example: " +1.5e3" reads as 1500.
    if (text[start] == '+')
        ++start;
    double v = 0.0;
    auto res = std::from_chars(text.data() + start, text.data() + text.size(), v);
    // A number outside the range of double makes from_chars report an error, and def is returned.
    if (res.ec != std::errc() || res.ptr != text.data() + text.size())
        return def;
    return v;
}

// Accepts exactly what IDFStrToFloat reads without producing the value; a number that overflows
// fails here too.
bool IDFStrIsFloat(std::string_view text)
{
    size_t start;
    double v;
    if (!ScanFloat(text, start))
        return SpecialFloat(text, v);
    if (text[start] == '+')
        ++start;
    auto res = std::from_chars(text.data() + start, text.data() + text.size(), v);
    return res.ec == std::errc() && res.ptr == text.data() + text.size();
}

int IDFStrToInt(std::string_view text, int def)
{
    size_t p = 0;
    while (p < text.size() && text[p] == ' ')
        ++p;
    bool neg = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
        neg = text[p] == '-';
        ++p;
    }
    int base = 10;
    // "$" and "0x" both select base 16: "$1F" gives 31 and "-0x10" gives -16.
    if (p < text.size() && text[p] == '$') {
        base = 16;
        ++p;
    } else if (p + 1 < text.size() && text[p] == '0' && (text[p + 1] == 'x' || text[p + 1] == 'X')) {
        base = 16;
        p += 2;
    }
    // A second sign, as in "+-5" or "0x-5", is rejected here, since from_chars would accept one
    // minus sign itself.
    if (p >= text.size() || text[p] == '+' || text[p] == '-')
        return def;
    long long v = 0;
    auto res = std::from_chars(text.data() + p, text.data() + text.size(), v, base);
    if (res.ec != std::errc() || res.ptr != text.data() + text.size())
        return def;
    if (neg)
        v = -v;
    // The range is checked after negation, so "-2147483648" is accepted while "2147483648" gives
    // def; numbers too long for long long already fail in from_chars.
    if (v < INT32_MIN || v > INT32_MAX)
        return def;
    return static_cast<int>(v);
}

TDArray IDFStrToFloatArray(std::string_view text, const TDArray& start)
{
    TDArray result;
    result.reserve(start.size() + text.size() / 8 + 1);
    result = start;
    // Blanks, commas, semicolons, tabs and line breaks all separate entries, and a run of them
    // counts as one separator.
    auto isSep = [](char c) { return c == ' ' || c == ',' || c == ';' || c == '\t' || c == '\r' || c == '\n'; };
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        while (p < end && isSep(*p))
            ++p;
        if (p >= end)
            break;
        const char* q = p;
        while (q < end && !isSep(*q))
            ++q;
        const std::string_view entry(p, static_cast<size_t>(q - p));
        // Entries that are not numbers are skipped without notice, so "1, x; 3" appended to {0}
        // gives {0, 1, 3}.
        if (IDFStrIsFloat(entry))
            result.push_back(IDFStrToFloat(entry, 0.0));
        p = q;
    }
    return result;
}

std::string IDFFloatArrayToStr(const double* values, int count)
{
    if (count <= 0)
        return {};
    // Sized exactly as in IDFWriteDoubleArray; std::string keeps its own terminator.
    std::string buf(static_cast<size_t>(count) * (IDFFloatWidth + 1) - 1, ' ');
    char* p = buf.data();
    for (int i = 0; i < count; ++i) {
        p = IDFFloatToChars(p, values[i]);
        if (i + 1 < count)
            *p++ = ' ';
    }
    return buf;
}

std::string IDFFloatArrayToStr(const TDArray& values, int count)
{
    // The count is clipped to the array's length, so asking for more than it holds writes only
    // what it has.
    count = std::min<int>(count, static_cast<int>(values.size()));
    return IDFFloatArrayToStr(values.data(), count);
}

std::string IDFDateTimeToStr(double dateTime) { return DateTimeToXMLText(dateTime); }

double IDFStrToDateTime(std::string_view text)
{
    std::string s(text);
    // Accepts both the "T" form and a blank between date and time.
    std::replace(s.begin(), s.end(), 'T', ' ');
    // The short time form "hh:mm" counts as "hh:mm:00".
    if (std::count(s.begin(), s.end(), ':') == 1) {
        const size_t end = s.find_last_not_of(' ');
        s.insert(end + 1, ":00");
    }
    TDateTime value = 0;
    return XMLTextToDateTime(s, value) ? value : 0.0;
}

bool IsNumericChar(char c) { return c >= '0' && c <= '9'; }

void ParseIsotope(std::string_view text, std::string& symbol, int& massNumber)
{
    // Blanks are dropped; leading digits give the mass number and the rest gives the symbol, so
    // "16 O" gives 16 and "O", and "He" gives 0 and "He". A symbol that is empty or longer than
    // two characters clears both, so "12345" or "4Hex" give an empty symbol and 0.
    std::string s;
    s.reserve(text.size());
    for (char c : text)
        if (c != ' ')
            s += c;
    size_t p = 0;
    while (p < s.size() && IsNumericChar(s[p]))
        ++p;
    massNumber = p > 0 ? IDFStrToInt(std::string_view(s).substr(0, p), 0) : 0;
    symbol = s.substr(p);
    if (symbol.empty() || symbol.size() > 2) {
        symbol.clear();
        massNumber = 0;
    }
}

// --- unit conversions ---------------------------------------------------------------------------

double IDFConvertAngle(std::string_view t, std::string_view u, double def) { return ConvertByTable(t, u, kAngle, def); }

double IDFConvertAngle2(std::string_view t, std::string_view u, double def)
{
    // Square degrees are converted by taking the root, scaling to radians and squaring again; a
    // negative value gives NaN, which ConvertSpread then turns into its default.
    if (!IDFStrIsFloat(t))
        return def;
    const double v = IDFStrToFloat(t, def);
    if (u == "degree^2") {
        const double r = std::sqrt(v) * Units::DegToRad;
        return r * r;
    }
    if (u == "rad^2")
        return v;
    return def;
}

double IDFConvertEnergy(std::string_view t, std::string_view u, double def)
{
    return ConvertByTable(t, u, kEnergy, def);
}
double IDFConvertEnergy2(std::string_view t, std::string_view u, double def)
{
    return ConvertByTable(t, u, kEnergy2, def);
}
double IDFConvertEnergyChannel(std::string_view t, std::string_view u, double def)
{
    return ConvertByTable(t, u, kEnergyChannel, def);
}
double IDFConvertEnergyChannel2(std::string_view t, std::string_view u, double def)
{
    return ConvertByTable(t, u, kEnergyChannel2, def);
}
double IDFConvertLength(std::string_view t, std::string_view u, double def)
{
    return ConvertByTable(t, u, kLength, def);
}
double IDFConvertSolidAngle(std::string_view t, std::string_view u, double def)
{
    return ConvertByTable(t, u, kSolidAngle, def);
}
double IDFConvertTime(std::string_view t, std::string_view u, double def) { return ConvertByTable(t, u, kTime, def); }
double IDFConvertTime2(std::string_view t, std::string_view u, double def) { return ConvertByTable(t, u, kTime2, def); }
double IDFConvertConcentration(std::string_view t, std::string_view u, double def)
{
    return ConvertByTable(t, u, kConcentration, def);
}
double IDFConvertVolumeFraction(std::string_view t, std::string_view u, double def)
{
    return ConvertByTable(t, u, kVolumeFraction, def);
}
double IDFConvertCrossSectionTotal(std::string_view t, std::string_view u, double def)
{
    return ConvertByTable(t, u, kCrossSectionTotal, def);
}

double IDFConvertCrossSectionDifferential(std::string_view t, std::string_view u, double def)
{
    if (!IDFStrIsFloat(t))
        return def;
    // The unit splits at the first '/' into an area and a solid angle, each factor found by
    // converting the number 1. "5" with "mb/msr" gives 5 * 0.001 / 0.001 = 5 barn per steradian; a
    // solid angle unit not in the table gives def.
    const size_t slash = u.find('/');
    if (slash == std::string_view::npos)
        return def;
    const double area = IDFConvertCrossSectionTotal("1", u.substr(0, slash), 0.0);
    const double solid = IDFConvertSolidAngle("1", u.substr(slash + 1), 0.0);
    if (solid == 0.0)
        return def;
    const double r = IDFStrToFloat(t, def) * area / solid;
    // A non-finite product, as from an overflowing number, gives def.
    return std::isfinite(r) ? r : def;
}

double IDFConvertFluence(std::string_view t, std::string_view u, double q, double def)
{
    if (!IDFStrIsFloat(t))
        return def;
    const double v = IDFStrToFloat(t, def);
    // The result is a number of particles; "#particles" is taken as it stands.
    if (u == "#particles")
        return v;
    if (u == "pCoulomb")
        return v / kElementaryCharge;
    if (u == "puC" || u == "puCoulomb")
        return v * 1e-6 / kElementaryCharge;
    const bool coulomb = u == "C" || u == "Coulomb";
    const bool microCoulomb = u == "uC" || u == "uCoulomb";
    if (!coulomb && !microCoulomb)
        return def;
    // A charge in coulomb cannot be turned into particles without a charge state.
    if (!(q > 0.0))
        return def;
    // Example: 2 uC with charge state 1 gives 2e-6 / kElementaryCharge particles, and charge state
    // 2 gives half as many.
    return (microCoulomb ? v * 1e-6 : v) / (q * kElementaryCharge);
}

double IDFConvertThickness(std::string_view t, std::string_view u, double m, double def)
{
    if (!IDFStrIsFloat(t))
        return def;
    const double v = IDFStrToFloat(t, def);
    if (u == "1e15at/cm2")
        return v;
    if (u == "ug/cm2" || u == "mg/cm2") {
        if (!(m > 0.0))
            return def;
        // Mass per area becomes 1e15 atoms per square centimetre through the mean mass: 100 ug/cm2
        // with mass 28 gives 100e-6 / 28 * 602214129, about 2150.8. Without a positive mass, def
        // is returned.
        return v * (u == "ug/cm2" ? 1e-6 : 0.001) / m * 602214129.0;
    }
    return def;
}

double IDFConvertDensity(std::string_view t, std::string_view u, double m, double def)
{
    if (!IDFStrIsFloat(t))
        return def;
    const double v = IDFStrToFloat(t, def);
    // The result is in 1e23 atoms per cubic centimetre, so 1e22 at/cm3 scales by 0.1 and plain
    // at/cm3 by 1e-23.
    if (u == "1e23at/cm3")
        return v;
    if (u == "1e22at/cm3")
        return v * 0.1;
    if (u == "at/cm3")
        return v * 1e-23;
    if (u == "g/cm3" || u == "kg/m3") {
        if (!(m > 0.0))
            return def;
        // Example: 2.33 g/cm3 with mass 28.0855 gives 2.33 / 28.0855 * 6.02214129, about 0.4996;
        // 2330 kg/m3 gives the same number through the second formula.
        return u == "g/cm3" ? v / m * 6.02214129 : v * 1000.0 / m * 6.02214129e-6;
    }
    return def;
}

double IDFConvertAngleSpread(std::string_view t, std::string_view u, std::string_view mode, double def)
{
    return ConvertSpread(t, u, mode, def, IDFConvertAngle, IDFConvertAngle2);
}
double IDFConvertEnergySpread(std::string_view t, std::string_view u, std::string_view mode, double def)
{
    return ConvertSpread(t, u, mode, def, IDFConvertEnergy, IDFConvertEnergy2);
}
double IDFConvertTimeSpread(std::string_view t, std::string_view u, std::string_view mode, double def)
{
    return ConvertSpread(t, u, mode, def, IDFConvertTime, IDFConvertTime2);
}

double IDFConvertUniformity(std::string_view t, std::string_view u, std::string_view mode, double m, double def)
{
    if (!IDFStrIsFloat(t))
        return def;
    // The unit is checked before converting, so a mass unit without a positive mass returns def
    // untouched rather than scaled by the mode.
    const bool usable = u == "1e15at/cm2" || ((u == "ug/cm2" || u == "mg/cm2") && m > 0.0);
    if (!usable)
        return def;
    const double v = IDFConvertThickness(t, u, m, def);
    // Only "sigma" is turned into a full width; every other mode, blank included, is returned as
    // read.
    return mode == "sigma" ? v * 2.0 * Units::SigmaToHWHM : v;
}

// --- fixed places ------------------------------------------------------------------------------

namespace {
// A null document gives null, so each getter below accepts a null document and returns null.
xmlNodePtr Root(xmlDocPtr doc) { return doc != nullptr ? xmlDocGetRootElement(doc) : nullptr; }

// Follows a `ref` attribute into repository/<container>/<name>.
xmlNodePtr Resolve(xmlDocPtr doc, xmlNodePtr node, std::string_view container)
{
    if (node == nullptr)
        return nullptr;
    // Without a ref the node itself is the answer. With one, only the repository element of the
    // same name whose id matches answers, and an unmatched ref gives null instead of the referring
    // node.
    const std::string ref = IDFGetRef(node);
    if (ref.empty())
        return node;
    const std::string name = IDFGetName(node);
    // Example: <beam ref="b1"/> is looked up among the beam elements of repository/beamrepository
    // for id="b1".
    for (xmlNodePtr c = IDFGetFirstChild(IDFGetFirstChild(IDFRepositoryPtr(doc), container), name); c != nullptr;
         c = IDFGetNextChild(c, name))
        if (IDFGetId(c) == ref)
            return c;
    return nullptr;
}

xmlNodePtr NthChild(xmlNodePtr parent, std::string_view name, int n)
{
    // One-based: n = 1 gives the first child of that name and n = 3 the third; n below 1 also
    // gives the first, and n past the end gives null.
    xmlNodePtr c = IDFGetFirstChild(parent, name);
    for (int i = 2; i <= n && c != nullptr; ++i)
        c = IDFGetNextChild(c, name);
    return c;
}
} // namespace

xmlNodePtr IDFRootNotesPtr(xmlDocPtr doc) { return IDFGetFirstChild(Root(doc), "notes"); }
xmlNodePtr IDFAttributesPtr(xmlDocPtr doc) { return IDFGetFirstChild(Root(doc), "attributes"); }
xmlNodePtr IDFRepositoryPtr(xmlDocPtr doc) { return IDFGetFirstChild(Root(doc), "repository"); }

// Each call evaluates the XPath expression anew, so a loop over IDFSamplePtr pays one evaluation
// per index; IDFGetNamesOfSpectra evaluates the set once and indexes it.
TNodeSetPtr IDFGetSampleSet(xmlDocPtr doc) { return Xmlutils::GetNodeSet(doc, "//idf:idf/idf:sample"); }

int IDFNumberOfSamples(xmlDocPtr doc) { return Xmlutils::NumberOfNodesInSet(IDFGetSampleSet(doc)); }

xmlNodePtr IDFSamplePtr(xmlDocPtr doc, int i) { return Xmlutils::GetNodeFromSet(IDFGetSampleSet(doc), i); }

TNodeSetPtr IDFGetSpectrumSet(xmlDocPtr doc)
{
    // The spectra of all samples are numbered together, in document order.
    return Xmlutils::GetNodeSet(doc, "//idf:idf/idf:sample/idf:spectra/idf:spectrum");
}

xmlNodePtr IDFSpectrumPtr(xmlDocPtr doc, int i) { return Xmlutils::GetNodeFromSet(IDFGetSpectrumSet(doc), i); }

xmlNodePtr IDFBeamPtr(xmlDocPtr doc, xmlNodePtr spectrum)
{
    return Resolve(doc, IDFGetFirstChild(spectrum, "beam"), "beamrepository");
}
xmlNodePtr IDFGeometryPtr(xmlDocPtr doc, xmlNodePtr spectrum)
{
    return Resolve(doc, IDFGetFirstChild(spectrum, "geometry"), "geometryrepository");
}
xmlNodePtr IDFDetectionPtr(xmlDocPtr doc, xmlNodePtr spectrum)
{
    return Resolve(doc, IDFGetFirstChild(spectrum, "detection"), "detectionrepository");
}
xmlNodePtr IDFEnergyCalibrationsPtr(xmlDocPtr, xmlNodePtr spectrum)
{
    // Calibration containers are read in place; the entries inside them go through Resolve.
    return IDFGetFirstChild(IDFGetFirstChild(spectrum, "calibrations"), "energycalibrations");
}
xmlNodePtr IDFEnergyCalibrationPtr(xmlDocPtr doc, xmlNodePtr spectrum, int n)
{
    return Resolve(doc, NthChild(IDFEnergyCalibrationsPtr(doc, spectrum), "energycalibration", n),
                   "calibrationsrepository");
}
xmlNodePtr IDFDetectorResolutionsPtr(xmlDocPtr, xmlNodePtr spectrum)
{
    return IDFGetFirstChild(IDFGetFirstChild(spectrum, "calibrations"), "detectorresolutions");
}
xmlNodePtr IDFDetectorResolutionPtr(xmlDocPtr doc, xmlNodePtr spectrum, int n)
{
    return Resolve(doc, NthChild(IDFDetectorResolutionsPtr(doc, spectrum), "detectorresolution", n),
                   "calibrationsrepository");
}
xmlNodePtr IDFDetectorEfficienciesPtr(xmlDocPtr, xmlNodePtr spectrum)
{
    return IDFGetFirstChild(IDFGetFirstChild(spectrum, "calibrations"), "detectorefficiencies");
}
xmlNodePtr IDFDataPtr(xmlDocPtr, xmlNodePtr spectrum) { return IDFGetFirstChild(spectrum, "data"); }
xmlNodePtr IDFSmoothedDataPtr(xmlDocPtr, xmlNodePtr spectrum)
{
    // Smoothed data lives in the program's namespace under processeddata, so documents without
    // those elements give null.
    return TARVEXGetFirstChild(TARVEXGetFirstChild(spectrum, "processeddata"), "smootheddata");
}
xmlNodePtr IDFSimulationsPtr(xmlDocPtr, xmlNodePtr spectrum)
{
    return IDFGetFirstChild(IDFGetFirstChild(spectrum, "process"), "simulations");
}
xmlNodePtr IDFSimulationPtr(xmlDocPtr doc, xmlNodePtr spectrum, int n)
{
    return NthChild(IDFSimulationsPtr(doc, spectrum), "simulation", n);
}

xmlNodePtr IDFSamplePtrForSpectrum(xmlNodePtr spectrum)
{
    // IDFGetParent checks the namespace of each node it leaves: spectrum and spectra must be IDF
    // elements, and the final name check confirms a sample.
    xmlNodePtr s = IDFGetParent(IDFGetParent(spectrum));
    return IDFGetName(s) == "sample" ? s : nullptr;
}
xmlNodePtr IDFSpectrumPtrForData(xmlNodePtr data)
{
    xmlNodePtr s = IDFGetParent(data);
    return IDFGetName(s) == "spectrum" ? s : nullptr;
}
xmlNodePtr IDFSpectrumPtrForSimulation(xmlNodePtr simulation)
{
    // A simulation sits three levels below its spectrum: simulation, simulations, process.
    xmlNodePtr s = IDFGetParent(IDFGetParent(IDFGetParent(simulation)));
    return IDFGetName(s) == "spectrum" ? s : nullptr;
}

bool IDFIsSimulationType(xmlNodePtr node, std::string_view type)
{
    if (IDFGetName(node) != "simulation")
        return false;
    // The trimmed type text must match exactly, case included.
    return IDFGetContent(IDFGetFirstChild(node, "simulationtype")) == type;
}
bool IDFIsSimulationTotal(xmlNodePtr node) { return IDFIsSimulationType(node, "total"); }
bool IDFIsSimulationPartial(xmlNodePtr node) { return IDFIsSimulationType(node, "partialelement"); }
bool IDFIsSimulationPileup(xmlNodePtr node) { return IDFIsSimulationType(node, "pileup"); }

// --- names of spectra ------------------------------------------------------------------------------

std::string IDFGetSampleName(xmlNodePtr sample, int i)
{
    // Example: sample 2 described as "Si wafer" gives "Sample 2,  Si wafer"; a blank description
    // leaves "Sample 2".
    std::string s = "Sample " + std::to_string(i);
    const std::string d = IDFGetContent(IDFGetFirstChild(sample, "description"));
    if (!d.empty())
        s += ",  " + d;
    return s;
}

std::string IDFGetSpectrumName(xmlNodePtr spectrum)
{
    std::string s;
    // A beam given by reference is the repository's.
    xmlNodePtr beam = spectrum != nullptr ? IDFBeamPtr(spectrum->doc, spectrum) : nullptr;
    if (xmlNodePtr e = IDFGetFirstChild(beam, "beamenergy")) {
        // Energies are shown in keV. Below 1e5 keV they appear as whole numbers, so 2000000 eV
        // shows as "2000 keV "; larger ones appear in general form with five significant digits.
        const double keV = IDFGetEnergy(e, 0.0) / 1000.0;
        if (std::fabs(keV) < 1e5)
            AppendFixed(s, keV, 0);
        else
            s += QLocale().toString(keV, 'g', 5).toStdString();
        s += " keV ";
    }
    if (xmlNodePtr p = IDFGetFirstChild(beam, "beamparticle"))
        s += IDFGetContent(p) + ",  ";
    xmlNodePtr geometry = IDFGetFirstChild(spectrum, "geometry");
    if (xmlNodePtr a = IDFGetFirstChild(geometry, "incidenceangle")) {
        s += "Incidence ";
        // Angles are read in radians and shown in degrees with one decimal, followed by the degree
        // sign.
        AppendFixed(s, IDFGetAngle(a, 0.0) / Units::DegToRad, 1);
        s += "\u00B0,  ";
    }
    if (xmlNodePtr a = IDFGetFirstChild(geometry, "scatteringangle")) {
        s += "Scattering ";
        AppendFixed(s, IDFGetAngle(a, 0.0) / Units::DegToRad, 1);
        s += "\u00B0";
    }
    return s;
}

namespace {
// The first element `name` below `node` in the IDF namespace, depth first.
xmlNodePtr FindDescendant(xmlNodePtr node, std::string_view name, int depth = 0)
{
    // The search stops eight levels below the start. At each node a direct IDF child wins over
    // anything deeper, and deeper levels are tried child by child in document order.
    if (node == nullptr || depth > 8)
        return nullptr;
    if (xmlNodePtr c = IDFGetFirstChild(node, name))
        return c;
    // Descends through elements of any namespace, but only IDF elements of the given name match.
    for (xmlNodePtr c = node->children; c != nullptr; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            if (xmlNodePtr found = FindDescendant(c, name, depth + 1))
                return found;
    return nullptr;
}

// "16O(4He,4He)16O" from the particles of a reaction, empty when it names none.
std::string ReactionText(xmlNodePtr reaction)
{
    const std::string target = IDFGetContent(IDFGetFirstChild(reaction, "initialtargetparticle"));
    const std::string in = IDFGetContent(IDFGetFirstChild(reaction, "incidentparticle"));
    const std::string out = IDFGetContent(IDFGetFirstChild(reaction, "exitparticle"));
    const std::string product = IDFGetContent(IDFGetFirstChild(reaction, "finaltargetparticle"));
    if (target.empty() && in.empty() && out.empty() && product.empty())
        return {};
    return target + "(" + in + "," + out + ")" + product;
}
} // namespace

std::string IDFGetTechniqueName(xmlNodePtr spectrum)
{
    // Writers put the technique beside the beam or further down (with the
    // reactions or the processing); the first one found names the spectrum.
    std::string s = IDFGetContent(FindDescendant(spectrum, "technique"));
    // Example: technique "RBS" and a reaction naming all four particles give the technique, a
    // blank and the reaction text; with no technique only the reaction remains.
    const std::string reaction = ReactionText(FindDescendant(spectrum, "reaction"));
    if (!reaction.empty())
        s += (s.empty() ? "" : " ") + reaction;
    return s;
}

void IDFGetNamesOfSpectra(xmlDocPtr doc, TNodeNames& names)
{
    names.clear();
    // The sample set is evaluated once and indexed; spectra are found as children rather than
    // through IDFGetSpectrumSet.
    const TNodeSetPtr samples = IDFGetSampleSet(doc);
    const int n = Xmlutils::NumberOfNodesInSet(samples);
    for (int i = 1; i <= n; ++i) {
        xmlNodePtr sample = Xmlutils::GetNodeFromSet(samples, i);
        const std::string sampleName = IDFGetSampleName(sample, i);
        for (xmlNodePtr sp = IDFGetFirstChild(IDFGetFirstChild(sample, "spectra"), "spectrum"); sp != nullptr;
             sp = IDFGetNextChild(sp, "spectrum")) {
            const std::string spName = IDFGetSpectrumName(sp);
            // Each spectrum adds at most one entry for measured data and one for smoothed data,
            // plus one per simulation, each pointing at its node; a spectrum without data can
            // still add simulations.
            if (xmlNodePtr data = IDFGetFirstChild(sp, "data")) {
                // In a file with several techniques their names tell the
                // spectra apart, and the data file's or the spectrum's own
                // name where given.
                std::string extra;
                const std::string technique = IDFGetTechniqueName(sp);
                if (!technique.empty())
                    extra += ",  " + technique;
                std::string source = IDFGetContent(IDFGetFirstChild(IDFGetFirstChild(data, "datafile"), "filename"));
                // The data file's name takes precedence over the spectrum's title.
                if (source.empty())
                    source = IDFGetContent(IDFGetFirstChild(sp, "title"));
                if (!source.empty())
                    extra += ",  " + source;
                names.push_back({sampleName + ",  Experimental,  " + spName + extra, data});
            }
            if (xmlNodePtr sm = IDFSmoothedDataPtr(doc, sp))
                names.push_back({sampleName + ",  Experimental (Smoothed),  " + spName, sm});
            // All simulations of a spectrum get the same label, so they differ only by their node
            // and their place in the list.
            for (xmlNodePtr sim = IDFGetFirstChild(IDFSimulationsPtr(doc, sp), "simulation"); sim != nullptr;
                 sim = IDFGetNextChild(sim, "simulation"))
                names.push_back({sampleName + ",  Simulated,  " + spName, sim});
        }
    }
}

} // namespace Uidf
