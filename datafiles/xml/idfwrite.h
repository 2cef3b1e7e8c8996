#pragma once
// Writers of the native XML document: they fill a copy of the template
// "IDF_Template.xml" in place, append the repeated elements (layers, element
// entries, calibrations, simulations, cross sections, notes) and remove the
// optional parts that do not apply. Program-namespace elements are created
// only while TarvexNS is set for the document (Uidf::TARVEXEnforceNS).
//
// `documentFileName` is the file being written; file names stored in the
// document (roughness files) are made relative to its folder.

#include "datafiles/xml/xmlio.h"

#include <cstdint>
#include <string>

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
class TSensitivity;

namespace Utarvex_idf {

// The program's display version as written into documents.
std::string ProgramVersionText();

void IDFWriteVersion(xmlDocPtr doc, const std::string& programVersion, const std::string& formatVersion);
void IDFWriteFileName(xmlDocPtr doc, const std::string& documentFileName);
void IDFWriteSetup(xmlDocPtr doc, xmlNodePtr spectrum, const std::string& documentFileName, const TSetup& setup);
void IDFWriteCalc(xmlDocPtr doc, xmlNodePtr spectrum, const TCalc& calc);
void IDFWriteProjectile(xmlDocPtr doc, xmlNodePtr spectrum, const TElement& projectile);
void IDFWriteTarget(xmlDocPtr doc, xmlNodePtr sample, const std::string& documentFileName, const TTarget& target);
void IDFWriteFoil(xmlDocPtr doc, xmlNodePtr spectrum, const std::string& documentFileName, const TTarget& foil);
void IDFWriteWindow(xmlDocPtr doc, xmlNodePtr spectrum, const std::string& documentFileName, const TTarget& window);
void IDFWriteLayer(xmlDocPtr doc, xmlNodePtr container, const std::string& documentFileName, const TLayer* layer);
// An element is written by its symbol alone when it holds the atom data's
// isotopes, each with the atom data's abundance and mass to the last bit;
// any other mix is written isotope by isotope (with a mass of its own where
// one differs from the atom data's, and with the element's concentration and
// the isotope's abundance beside each entry), so that it reopens as it was.
bool IDFElementWrittenAsNatural(const TElement& element);
void IDFWriteElement(xmlNodePtr layerElements, const TElement& element);
void IDFWriteSingleElement(xmlNodePtr layerElements, const std::string& name, double concentration);
void IDFWriteEnergyCalibration(xmlNodePtr energyCalibrations, const std::string& ionName, double b, double a, double c);
void IDFWriteDetectorResolution(xmlNodePtr detectorResolutions, const std::string& ionName, double fwhm);
void IDFWriteDetectorEfficiency(xmlNodePtr detectorEfficiencies, const TSensitivity& sensitivity);
// Writes the counts of a data, smoothed-data or simulation node; `simulationType`
// is empty for data.
void IDFWriteSpectrum(xmlDocPtr doc, xmlNodePtr node, const TSpectrum* spectrum, const std::string& simulationType);
inline void IDFWriteSpectrumSimple(xmlDocPtr doc, xmlNodePtr node, const TSpectrum* spectrum,
                                   const std::string& simulationType)
{
    IDFWriteSpectrum(doc, node, spectrum, simulationType);
}
void IDFWriteAcquisition(xmlDocPtr doc, xmlNodePtr spectrumElement, const TSpectrum* measured);
xmlNodePtr IDFCreateSimulation(xmlNodePtr simulations);
xmlNodePtr IDFCreateGraphics(xmlNodePtr node);
void IDFWriteCrossSections(xmlDocPtr doc, xmlNodePtr totalSimulation, const TListOfCrSecs& list);
// Marks the cross sections of the total simulation as no choice: the model was
// saved while its reactions were not chosen, `why` says why (the reason the
// check before a calculation gives).
void IDFWriteNoReactionChoice(xmlNodePtr totalSimulation, const std::string& why);
// The record of what the simulated spectrum was calculated from, in the
// program's own elements of the total simulation.
void IDFWriteSpectrumOrigin(xmlNodePtr totalSimulation, const TStoredSpectrumOrigin& origin);
void IDFWriteCrossSection(xmlDocPtr doc, xmlNodePtr crossSections, const TCrSecData& data, bool chosen);
void IDFWriteReaction(xmlDocPtr doc, xmlNodePtr crossSection, const TCrSecData& data);
void IDFWriteCrossSectionFile(xmlDocPtr doc, xmlNodePtr crossSection, const TCrSecData& data);
void IDFWriteCrossSectionToIDF(xmlDocPtr doc, xmlNodePtr crossSection, const TCrSecData& data);
void IDFWriteGraphicsParameter(xmlNodePtr graphics, const std::string& legend, int32_t color, int32_t symbol,
                               bool symbolVisible, bool active);

// The look of one series.
struct TSeriesLook {
    int32_t Color = 0;
    int32_t Symbol = 0;
    bool SymbolVisible = false;
    bool Active = true;
};
void IDFWriteGraphics(xmlDocPtr doc, xmlNodePtr spectrum, const std::string& measuredName,
                      const std::string& simulatedName, const TSeriesLook& measured, const TSeriesLook& simulated,
                      bool legendOutside);
void IDFWriteChi2(xmlNodePtr totalSimulation, const TRegions* regions);
void IDFWriteScaling(xmlNodePtr spectrum, double xMin, double xMax, bool xLog, double yMin, double yMax, bool yLog,
                     bool autoScale);
void IDFWriteSubSpectra(xmlNodePtr spectrum, bool elementSpectra, bool isotopeSpectra);
void IDFWriteSmoothingParameter(xmlNodePtr smoothed, const std::string& method, int window);

} // namespace Utarvex_idf
