#pragma once
// Readers of the native XML document (and of IBA data format documents of
// other programs): they fill the model objects from one chosen spectrum node
// (a `data`, a program-namespace `smootheddata` or a `simulation` element) and
// find the rest of the document relative to it.
//
// Each reader first resets the object it fills, then overwrites every value
// whose element is present and readable; a missing element, a text that is not
// a number or an unknown unit leaves the value the object had at that moment.

#include "datafiles/xml/xmlio.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TStoredSpectrumOrigin;

class TElement;
class TLayer;
class TTarget;
class TSetup;
class TCalc;
class TSpectrum;
class TCrSecData;
class TListOfCrSecs;
class TRegions;

namespace Utarvex_idf {

// Kinds of an open document.
enum : int { IDFNative = 1, IDFForeign = 2, IDFNoDocument = 3 };

int IDFFileType(xmlDocPtr doc);
double XTVDVersionNr(xmlDocPtr doc);
// "Experimental" for a data node, "Simulated" for a simulation node, else empty.
std::string SpectrumName(xmlNodePtr node);
// The spectrum element above a data or simulation node (null for any other node).
xmlNodePtr SpectrumOfNode(xmlNodePtr node);

// An element or isotope from a text such as "Si", "28Si", "natSi" or "4He".
void IDFGetElement(const std::string& text, TElement& element);
void IDFGetElement(xmlNodePtr node, TElement& element);
// `documentFileName` locates files named relative to the document (roughness).
// Entries naming a formula ("SiO2", "Si 1 O 2", "Co0.5Pt0.5") add its elements
// with their numbers of atoms times the entry's concentration. An entry that
// names nothing known is left out with a read message naming the layer.
void IDFGetLayer(xmlNodePtr layerNode, TLayer& layer, const std::string& documentFileName = {}, int layerNumber = 0);

// Messages gathered while a document is read (shown once when it is open):
// what could not be read and what was derived.
void IDFClearReadMessages();
void IDFAddReadMessage(const std::string& text);
const std::vector<std::string>& IDFReadMessages();
// A value the model cannot take ("Layer 1 element Si concentration = nan"):
// the document is refused as a whole with the first one. Cleared with the
// read messages.
void IDFAddInvalidValue(const std::string& text);
const std::string& IDFFirstInvalidValue();
void IDFGetTarget(xmlDocPtr doc, xmlNodePtr sample, TTarget& target, const std::string& documentFileName = {});
void IDFGetFoil(xmlDocPtr doc, xmlNodePtr node, TTarget& foil, const std::string& documentFileName = {});
void IDFGetWindow(xmlDocPtr doc, xmlNodePtr node, TTarget& window, const std::string& documentFileName = {});
void IDFGetProjectile(xmlDocPtr doc, xmlNodePtr node, TElement& projectile);
void IDFGetSetup(xmlDocPtr doc, const std::string& documentFileName, xmlNodePtr node, TSetup& setup);
void IDFGetCalc(xmlDocPtr doc, xmlNodePtr node, TCalc& calc);

// Channel modes of spectrum data: where the channel's energy refers to.
enum : int { ChannelModeLeft = 0, ChannelModeMiddle = 1, ChannelModeRight = 2 };
void IDFGetSpectrum(xmlDocPtr doc, xmlNodePtr node, const std::string& documentFileName, TSpectrum& spectrum,
                    int& channelMode);
void IDFGetAcquisition(xmlDocPtr doc, xmlNodePtr spectrumElement, TSpectrum& spectrum);

// One reaction of a `crosssection` element. Type: 0 backscattering, 1 recoil,
// 4 nuclear reaction.
void IDFGetReaction(xmlNodePtr crossSection, const TElement& projectile, TElement& initialTarget, TElement& incident,
                    TElement& finalTarget, TElement& exit, double& Q, int& type);
// A data set held in the document below `crossSection`, or none.
void IDFGetCrossSectionFromIDF(const std::string& documentFileName, xmlNodePtr crossSection, const TElement& projectile,
                               std::unique_ptr<TCrSecData>& data);
// Builds the cross-section list for the read model; false (with the names in
// `missingFiles`, one per line) when data files named by the document are missing.
bool IDFGetCrossSections(xmlDocPtr doc, const std::string& documentFileName, xmlNodePtr node,
                         const TElement& projectile, const TTarget& target, const TSetup& setup, const TCalc& calc,
                         TListOfCrSecs& list, std::string& missingFiles);
// The first chosen reaction entry of the last list read that could not be
// read (a target particle missing or no element or isotope), in words, empty
// for none; the document then holds no choice of reactions. Cleared with the
// read messages.
const std::string& IDFUnreadableReactionEntry();
// True when the total simulation's cross sections are marked as no choice
// (IDFWriteNoReactionChoice); `why` is the reason saved with the mark.
bool IDFGetNoReactionChoice(xmlNodePtr totalSimulation, std::string& why);
// The record of what the simulated spectrum was calculated from
// (IDFWriteSpectrumOrigin): null when the document holds none, and when the
// one it holds cannot be read (a read message says so).
std::unique_ptr<TStoredSpectrumOrigin> IDFGetSpectrumOrigin(xmlNodePtr totalSimulation);
// The read message of a record that is taken as none, saying why.
void IDFAddUnusableOrigin(const std::string& why);

// Chart look of a series from a program-namespace `graphics` node.
void IDFGetGraphics(xmlNodePtr graphics, std::string& name, int32_t& color, int32_t& symbol, bool& symbolVisible,
                    bool& active);
void IDFGetLegendOutsideOfChart(xmlNodePtr spectrumElement, bool& legendOutside);
void IDFGetScaling(xmlNodePtr spectrumElement, double& xMin, double& xMax, bool& xLog, double& yMin, double& yMax,
                   bool& yLog, bool& autoScale);
void IDFGetSubSpectra(xmlNodePtr spectrumElement, bool& elementSpectra, bool& isotopeSpectra);
void IDFGetChi2(xmlNodePtr totalSimulation, TRegions* regions);
std::string IDFGetNameOfPartialElement(xmlNodePtr simulation);
void IDFGetSmoothingParameter(xmlNodePtr smoothed, std::string& method, int& window);

} // namespace Utarvex_idf
