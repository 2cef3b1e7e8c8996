/*
 * Builds the native document's template from an indented text skeleton and checks a template file
 * against that same skeleton. ParseSkeleton turns the text into lines of depth, namespace and
 * name. TemplateDocument walks those lines with a stack of the latest node at each depth and
 * creates each element under its parent, in the IDF or the program namespace.
 * MissingTemplateElements walks the same lines over a loaded document, following the children it
 * finds, and lists the path of each skeleton element whose parent is present but which is itself
 * absent. Both walks require each line to be at most one level deeper than the line before it.
 */
#include "datafiles/xml/idftemplate.h"

#include "datafiles/xml/xmlio.h"
#include "foundation/safesave.h"

#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <QString>

namespace Idftemplate {

namespace {

// One element per line, indented by one space per level. "idf" at depth 0 is the root, which both
// walks create or load separately and then skip. A leading "tarvex:" puts the element in the
// program namespace. Children must directly follow their parent, one space deeper.
const char* const kSkeleton = R"(idf
 notes
 attributes
  filename
  createtime
  tarvex:tarvexversionnr
  tarvex:filetype
  tarvex:xtvdversionnr
 sample
  description
  elementsandmolecules
   elements
    nelements
  structure
   layeredstructure
    nlayers
    layers
    tarvex:substraterougness
     tarvex:distribution
     tarvex:width
  spectra
   spectrum
    beam
     beamparticle
     beamZ
     beammass
     beamenergy
     beamfluence
     beamenergyspread
     tarvex:beamenergyspreadlow
     tarvex:beamenergyspreadhigh
     beamfoil
      foillayers
    geometry
     incidenceangle
     exitangle
     scatteringangle
     geometrytype
     spot
      shape
      l1
      l2
    detection
     detector
      solidangle
      detectortype
      tof
       toflength
       toftimeresolution
      tarvex:elspec
       tarvex:resolution
      detectorshape
       shape
       l1
       l2
      distancedetectortosample
      detectorlayers
     electronics
      amplifier
       pulseshape
       shapingtime
       pur
       purtime
     stoppingfoil
      foillayers
    calibrations
     energycalibrations
     detectorresolutions
     detectorefficiencies
    log
     starttime
     stoptime
     realtime
     livetime
    data
     datamode
     channelmode
     simpledata
      x
      y
     tarvex:graphics
      tarvex:legend
      tarvex:linecolor
      tarvex:active
      tarvex:symbol
       tarvex:shape
       tarvex:visible
    tarvex:processeddata
     tarvex:smootheddata
      datamode
      channelmode
      simpledata
       x
       y
      tarvex:smoothingmethod
      tarvex:smoothingwindow
      tarvex:graphics
       tarvex:legend
       tarvex:linecolor
       tarvex:active
       tarvex:symbol
        tarvex:shape
        tarvex:visible
    process
     physicsdefaults
      energyspreaddefault
       energylossstraggling
       Tschalareffect
       geometricspread
        beamsize
        detectoraperture
       multiplescattering
       tarvex:energyspreadshape
       tarvex:energyspreadcrosssection
       tarvex:accuracies
        tarvex:accuracystraggling
      crosssectiondefault
       screening
       Rutherford
       tarvex:isotopes
      stoppingpowerdefault
       computercode
        name
        version
       tarvex:nuclearstopping
       tarvex:highenergystopping
      tarvex:livetimecalculationdefault
       tarvex:livetime
      tarvex:pileupcalculationdefault
       tarvex:pileup
       tarvex:fastmodeltime
       tarvex:pileupmodel
       tarvex:pileupiterations
      tarvex:dualscatteringdefault
       tarvex:psiintervals
       tarvex:phiintervals
       tarvex:cutofflength
       tarvex:cutoffminangle
       tarvex:cutoffmaxangle
       tarvex:dualscattering
       tarvex:fastroughness
      tarvex:energylosscalculationdefault
       tarvex:energystepin
       tarvex:energystepout
       tarvex:energymin
       tarvex:accuracies
        tarvex:accuracyRK
       tarvex:autoenergystepin
       tarvex:autoenergystepout
      tarvex:roughnesscalculationdefault
       tarvex:thicknessvariations
       tarvex:angularvariations
       tarvex:substratedimension
      tarvex:spectrumcalculationdefault
       tarvex:createspectrum
       tarvex:spectrumfromlayer
       tarvex:calculatetoemin
       tarvex:logfile
      tarvex:accuracydefault
       tarvex:calculationaccuracy
     simulations
    tarvex:legendoutsideofchart
    tarvex:scaling
     tarvex:auto
     tarvex:xaxis
      tarvex:min
      tarvex:max
      tarvex:logarithmic
     tarvex:yaxis
      tarvex:min
      tarvex:max
      tarvex:logarithmic
    tarvex:subspectra
     tarvex:elementspectra
     tarvex:isotopespectra
)";

// depth is the number of leading spaces. program is true for a "tarvex:" prefix, and name is then
// stored without that prefix.
struct SkeletonLine {
    int depth;
    bool program;
    std::string name;
};

// Splits the skeleton at '\n', so a last line without a newline is still taken. Example: "
// tarvex:width" gives depth 5, program true and name "width".
std::vector<SkeletonLine> ParseSkeleton()
{
    std::vector<SkeletonLine> lines;
    const std::string& s = Skeleton();
    size_t p = 0;
    while (p < s.size()) {
        size_t e = s.find('\n', p);
        if (e == std::string::npos)
            e = s.size();
        std::string line = s.substr(p, e - p);
        p = e + 1;
        // The index of the first non-space character is the depth. npos means the line is blank or
        // all spaces, and such a line is skipped.
        size_t depth = line.find_first_not_of(' ');
        if (depth == std::string::npos)
            continue;
        std::string name = line.substr(depth);
        const bool program = name.rfind("tarvex:", 0) == 0;
        // 7 is the length of "tarvex:".
        if (program)
            name = name.substr(7);
        lines.push_back({static_cast<int>(depth), program, name});
    }
    return lines;
}

// libxml takes its strings as xmlChar, so the literal is reinterpreted without being copied.
const xmlChar* TemplateXml(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

} // namespace

const std::string& Skeleton()
{
    // Built once, on the first call, and shared by every later parse.
    static const std::string s = kSkeleton;
    return s;
}

TDocPtr TemplateDocument()
{
    TDocPtr owned(xmlNewDoc(TemplateXml("1.0")));
    xmlDocPtr doc = owned.get();
    xmlNodePtr root = xmlNewNode(nullptr, TemplateXml("idf"));
    xmlDocSetRootElement(doc, root);
    // The IDF namespace has no prefix and so is the default. The program namespace uses the prefix
    // "tarvex". Both are declared on the root so that every child can refer to them.
    xmlNsPtr idf = xmlNewNs(root, TemplateXml(IDFNamespaceURI), nullptr);
    xmlNsPtr prog = xmlNewNs(root, TemplateXml(TARVEXNamespaceURI), TemplateXml("tarvex"));
    xmlSetNs(root, idf);
    xmlAddChild(root, xmlNewComment(TemplateXml(" Template of the TARVEX native data file. Every document the program "
                                                "writes starts as a copy of this file; elements that the program does "
                                                "not fill are kept as they are. ")));
    // stack[k] holds the latest node at depth k. Resizing to l.depth drops the deeper nodes, so
    // back() is the parent one level up. Example: after layeredstructure at depth 3, the line "
    // tarvex:substraterougness" at depth 4 resizes the stack to [root, sample, structure,
    // layeredstructure]. The later line "  spectra" at depth 2 cuts it back to [root, sample].
    std::vector<xmlNodePtr> stack{root};
    for (const SkeletonLine& l : ParseSkeleton()) {
        if (l.depth == 0)
            continue;
        stack.resize(static_cast<size_t>(l.depth));
        xmlNodePtr n = xmlNewChild(stack.back(), l.program ? prog : idf, TemplateXml(l.name.c_str()), nullptr);
        stack.push_back(n);
    }
    return owned;
}

bool WriteIDFTemplate(const std::string& fileName)
{
    const TDocPtr doc = TemplateDocument();
    std::string text;
    // The file is written only when the document has first been serialized to text. The result is
    // false when either step fails.
    return Uidf::SaveXMLToString(doc.get(), text) && SaveFileReplacing(fileName, text);
}

// The walk follows the same stack as TemplateDocument, but a stack entry can be null where an
// element is missing. Children of a missing element are not reported. Example: if geometry lacks
// spot, only "idf/sample/spectra/spectrum/geometry/spot" is listed, not its shape, l1 or l2.
std::vector<std::string> MissingTemplateElements(const std::string& fileName)
{
    const TDocPtr doc = Uidf::IDFGetDoc(fileName);
    if (doc == nullptr)
        return {"<unreadable>"};
    std::vector<std::string> missing;
    std::vector<xmlNodePtr> stack{xmlDocGetRootElement(doc.get())};
    // path holds the names from the root down to the current parent, resized together with the
    // stack. The names joined by '/' plus the element's own name form the reported path.
    std::vector<std::string> path{"idf"};
    for (const SkeletonLine& l : ParseSkeleton()) {
        if (l.depth == 0)
            continue;
        stack.resize(static_cast<size_t>(l.depth));
        path.resize(static_cast<size_t>(l.depth));
        xmlNodePtr parent = stack.back();
        xmlNodePtr n = l.program ? Uidf::TARVEXGetFirstChild(parent, l.name) : Uidf::IDFGetFirstChild(parent, l.name);
        std::string p;
        for (const auto& s : path)
            p += s + "/";
        p += (l.program ? "tarvex:" : "") + l.name;
        // A null parent means an ancestor was already reported, so only the topmost missing
        // element of each branch is listed.
        if (n == nullptr && parent != nullptr)
            missing.push_back(p);
        stack.push_back(n);
        path.push_back((l.program ? "tarvex:" : "") + l.name);
    }
    return missing;
}

} // namespace Idftemplate
