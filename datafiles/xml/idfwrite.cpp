#include "datafiles/xml/idfwrite.h"

#include "datafiles/xml/idfshared.h"
#include "engine/rbscolors.h"
#include "engine/regions.h"
#include "engine/spectrum.h"
#include "engine/spectrumorigin.h"
#include "foundation/datetime.h"
#include "foundation/stringutils.h"
#include "foundation/textio.h"
#include "foundation/umisc.h"
#include "foundation/units.h"
#include "foundation/version.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/element.h"
#include "physics/isotope.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <vector>

using namespace Uidf;

namespace Utarvex_idf {

namespace {

xmlNodePtr NewI(xmlNodePtr parent, const char* name) { return IDFNewChildNode(parent, name); }
xmlNodePtr NewP(xmlNodePtr parent, const char* name) { return TARVEXNewChildNode(parent, name); }

// The trimmed name from the atom data, or "XX" when no atom data is loaded.
std::string Symbol(int Z)
{
    return ListOfElements != nullptr ? Stringutils::Trim(ListOfElements->ElementName(Z)) : "XX";
}

// The mass rounded to its mass number, then the symbol. Example: Z 14 with M 27.977 gives "28Si".
std::string IsotopeText(int Z, double M) { return std::to_string(RoundMass(M)) + Symbol(Z); }

// A file name as stored in the document: relative to the document's folder.
std::string RelativeToDocument(const std::string& documentFileName, const std::string& name)
{
    // An empty name, or a document with no name yet, is stored exactly as given.
    if (name.empty() || documentFileName.empty())
        return name;
    // A relative name is first made absolute against the working directory. Example: a document
    // "/data/run/a.xtvd" and a roughness file "/data/run/rough/r.dat" give "rough/r.dat".
    const QString folder = QFileInfo(QString::fromStdString(documentFileName)).absolutePath();
    const QString abs = QFileInfo(QString::fromStdString(name)).absoluteFilePath();
    return QDir(folder).relativeFilePath(abs).toStdString();
}

// Used for both the beam spot and the detector aperture: 0 is circular, 1 is rectangular, and any
// other code is written as "other".
const char* ShapeText(int shape)
{
    switch (shape) {
    case 0: return "circular";
    case 1: return "rectangular";
    default: return "other";
    }
}

// The model holds radians, and the document holds degrees.
void WriteAngle(xmlNodePtr node, double radians) { IDFWriteContentAndUnits(node, radians * Units::RadToDeg, "degree"); }

// The value must already be a full width at half maximum in keV; it is written as it is, with the
// mode "FWHM".
void WriteSpreadKeV(xmlNodePtr node, double fwhm) { IDFWriteContentAndUnitsAndMode(node, fwhm, "keV", "FWHM"); }

} // namespace

std::string ProgramVersionText() { return Progver::ProgramVersion(); }

// ---------------------------------------------------------------------------
// Version and file name

void IDFWriteVersion(xmlDocPtr doc, const std::string& programVersion, const std::string& formatVersion)
{
    // Each call appends a new note, while the three attribute elements are overwritten in place.
    IDFWriteContent(NewI(IDFRootNotesPtr(doc), "note"), "file created by TARVEX " + programVersion);
    xmlNodePtr attributes = IDFAttributesPtr(doc);
    IDFWriteContent(P(attributes, "tarvexversionnr"), programVersion);
    IDFWriteContent(P(attributes, "filetype"), "xtvd");
    IDFWriteContent(P(attributes, "xtvdversionnr"), formatVersion);
}

void IDFWriteFileName(xmlDocPtr doc, const std::string& documentFileName)
{
    xmlNodePtr attributes = IDFAttributesPtr(doc);
    // Only the bare file name is stored. createtime is the moment of this call, not the moment the
    // file is saved.
    IDFWriteContent(I(attributes, "filename"), BareFileName(documentFileName));
    IDFWriteContent(I(attributes, "createtime"), IDFDateTimeToStr(Now()));
}

// ---------------------------------------------------------------------------
// Elements, layers, targets

void IDFWriteSingleElement(xmlNodePtr layerElements, const std::string& name, double concentration)
{
    if (layerElements == nullptr)
        return;
    xmlNodePtr le = NewI(layerElements, "layerelement");
    IDFWriteContent(NewI(le, "name"), name);
    // The concentration is a fraction of the layer's atoms.
    IDFWriteContentAndUnits(NewI(le, "concentration"), concentration, "fraction");
}

namespace {
// The atom data's element Z, or null.
const TElement* AtomData(int Z)
{
    // Null when no atom data is loaded or when Z is outside 0..MaxZ, so callers can test for null
    // alone.
    if (ListOfElements == nullptr || Z < 0 || Z > TListOfElements::MaxZ)
        return nullptr;
    return ListOfElements->Element[size_t(Z)].get();
}

} // namespace

// An element is written as one natural entry only when it is marked natural and has as many
// isotopes as the atom data's element. Each abundance and mass must also be equal to the atom
// data's, compared exactly. Any difference, such as a changed abundance, makes the writer list the
// isotopes one by one. Isotopes are numbered from 1.
bool IDFElementWrittenAsNatural(const TElement& e)
{
    const TElement* a = AtomData(e.Z);
    if (a == nullptr || !e.Natural() || e.NumIsotopes != a->NumIsotopes)
        return false;
    for (int i = 1; i <= e.NumIsotopes; ++i)
        if (e.Isotope[size_t(i)]->c != a->Isotope[size_t(i)]->c ||
            e.Isotope[size_t(i)]->M() != a->Isotope[size_t(i)]->M())
            return false;
    return true;
}

namespace {

// The atom data's mass of the isotope of element Z with the mass number of M (0 for none).
double AtomDataMass(int Z, double M)
{
    // Isotopes are matched by rounded mass number. The result is 0 when there is no atom data or
    // no such isotope.
    if (const TElement* a = AtomData(Z))
        for (int i = 1; i <= a->NumIsotopes; ++i)
            if (RoundMass(a->Isotope[size_t(i)]->M()) == RoundMass(M))
                return a->Isotope[size_t(i)]->M();
    return 0;
}
} // namespace

void IDFWriteElement(xmlNodePtr layerElements, const TElement& element)
{
    if (IDFElementWrittenAsNatural(element)) {
        IDFWriteSingleElement(layerElements, Stringutils::Trim(element.Name), element.c);
        return;
    }
    // One entry per isotope, named like "28Si", with the element's concentration times the
    // isotope's abundance. Example: c 0.5 and abundance 0.92 give 0.46.
    for (int i = 1; i <= element.NumIsotopes; ++i) {
        const double M = element.Isotope[i]->M();
        IDFWriteSingleElement(layerElements, std::to_string(RoundMass(M)) + Stringutils::Trim(element.Name),
                              element.c * element.Isotope[i]->c);
        // last is the entry IDFWriteSingleElement has just appended, so the program's extra values
        // attach to that isotope's entry.
        if (layerElements == nullptr || layerElements->last == nullptr)
            continue;
        // A mass other than the atom data's (set by a script) is kept beside the entry.
        if (M != AtomDataMass(element.Z, M))
            IDFWriteContentAndUnits(NewP(layerElements->last, "isotopemass"), M, "amu");
        // The element's concentration and the isotope's abundance beside the
        // entry, in the digits that read back: the product alone does not
        // tell them apart where the abundances do not sum to 1.
        IDFWriteContent(NewP(layerElements->last, "elementconcentration"), FloatToExpW(element.c, 25));
        IDFWriteContent(NewP(layerElements->last, "abundance"), FloatToExpW(element.Isotope[i]->c, 25));
    }
}

// Appends one layer to container with its thickness in 1e15 at/cm2. layeruniformity is written
// only for a rough layer, as the FWHM taken from the variance s2: s2 of 100 gives a sigma of 10,
// which is then multiplied by SigmaToFWHM.
void IDFWriteLayer(xmlDocPtr, xmlNodePtr container, const std::string& documentFileName, const TLayer* layer)
{
    if (container == nullptr || layer == nullptr)
        return;
    xmlNodePtr l = NewI(container, "layer");
    IDFWriteContentAndUnits(NewI(l, "layerthickness"), layer->D, "1e15at/cm2");
    if (layer->LayerRoughness.RoughnessType != RoughnessTypNone)
        IDFWriteContentAndUnitsAndMode(NewI(l, "layeruniformity"), std::sqrt(layer->s2) * Units::SigmaToFWHM,
                                       "1e15at/cm2", "FWHM");
    xmlNodePtr les = NewI(l, "layerelements");
    for (int i = 1; i <= layer->NumElements(); ++i)
        IDFWriteElement(les, layer->Element(i));
    // Written only when at least one factor is set. Each ion in the boundary range that uses a
    // factor gets one entry, naming the ion by its symbol.
    if (layer->StopFactor.NumFactors() > 0) {
        xmlNodePtr sfs = NewP(l, "stoppingfactors");
        for (int Z = TStopFactor::LowBoundary; Z <= TStopFactor::HighBoundary; ++Z)
            if (layer->StopFactor.Use(Z)) {
                xmlNodePtr sf = NewP(sfs, "stoppingfactor");
                IDFWriteContent(NewP(sf, "factorion"), Symbol(Z));
                IDFWriteContent(NewP(sf, "factor"), layer->StopFactor.GetFactor(Z));
            }
    }
    const TLayerRoughness& r = layer->LayerRoughness;
    // The roughness group is written even for a smooth layer, with the distribution "none". A type
    // other than none, Gamma or file leaves the distribution text empty.
    IDFWriteBoolean(NewP(l, "hasroughness"), r.RoughnessType != RoughnessTypNone);
    xmlNodePtr rough = NewP(l, "roughness");
    IDFWriteContent(NewP(rough, "distribution"), r.RoughnessType == RoughnessTypNone    ? "none"
                                                 : r.RoughnessType == RoughnessTypGamma ? "Gamma"
                                                 : r.RoughnessType == RoughnessTypFile  ? "file"
                                                                                        : "");
    IDFWriteContent(NewP(rough, "filename"), RelativeToDocument(documentFileName, r.FileName));
    IDFWriteContent(NewP(rough, "fileformat"), "ASCII");
    xmlNodePtr por = NewP(l, "porosity");
    IDFWriteBoolean(NewP(por, "hasporosity"), layer->Porosity.HasPorosity);
    // The volume fraction is stored as a percentage: cV() of 0.2 is written as 20 vol%.
    IDFWriteContentAndUnits(NewP(por, "volumefraction"), layer->Porosity.cV() * 100, "vol%");
    IDFWriteContentAndUnits(NewP(por, "porediameter"), layer->Porosity.D(), "1e15at/cm2");
}

// Fills the sample in place with its description, the distinct elements from MakeListOfElements
// and their count, the layers, and the substrate roughness. Layers are appended, so the template's
// layers element must still be empty.
void IDFWriteTarget(xmlDocPtr doc, xmlNodePtr sample, const std::string& documentFileName, const TTarget& target)
{
    if (sample == nullptr)
        return;
    IDFWriteContent(I(sample, "description"), target.Description);
    int count = 0;
    TElementZList zList{};
    target.MakeListOfElements(count, zList);
    xmlNodePtr elements = I(I(sample, "elementsandmolecules"), "elements");
    // The loop stops at count or at the list's size, whichever comes first.
    if (elements != nullptr)
        for (int i = 0; i < count && i < static_cast<int>(zList.size()); ++i)
            IDFWriteContent(NewI(NewI(elements, "element"), "name"), Symbol(zList[static_cast<size_t>(i)]));
    IDFWriteContent(I(elements, "nelements"), count);
    xmlNodePtr layered = I(I(sample, "structure"), "layeredstructure");
    IDFWriteContent(I(layered, "nlayers"), target.NumLayers());
    xmlNodePtr layers = I(layered, "layers");
    // Without a layers element, the substrate roughness below is not written either.
    if (layers == nullptr)
        return;
    for (int i = 1; i <= target.NumLayers(); ++i)
        IDFWriteLayer(doc, layers, documentFileName, &target.Layer(i));
    xmlNodePtr rough = P(layered, "substraterougness");
    // Codes 0 to 3 map to none, Lorentz, Gaussian and Gamma; any other code is written as
    // "unknown".
    const int sr = target.SubstrateRoughness;
    IDFWriteContent(P(rough, "distribution"), sr == 0   ? "none"
                                              : sr == 1 ? "Lorentz"
                                              : sr == 2 ? "Gaussian"
                                              : sr == 3 ? "Gamma"
                                                        : "unknown");
    // RoughnessFWHM is an angle in radians, written in degrees as an FWHM.
    IDFWriteContentAndUnitsAndMode(P(rough, "width"), target.RoughnessFWHM * Units::RadToDeg, "degree", "FWHM");
}

void IDFWriteFoil(xmlDocPtr doc, xmlNodePtr spectrum, const std::string& documentFileName, const TTarget& foil)
{
    xmlNodePtr detection = IDFDetectionPtr(doc, spectrum);
    if (detection == nullptr)
        return;
    xmlNodePtr stoppingFoil = I(detection, "stoppingfoil");
    // A target without layers removes the whole stoppingfoil element, so the document shows no
    // foil at all.
    if (foil.NumLayers() == 0) {
        Xmlutils::DeleteNode(stoppingFoil);
        return;
    }
    xmlNodePtr container = I(stoppingFoil, "foillayers");
    for (int i = 1; i <= foil.NumLayers(); ++i)
        IDFWriteLayer(doc, container, documentFileName, &foil.Layer(i));
}

void IDFWriteWindow(xmlDocPtr doc, xmlNodePtr spectrum, const std::string& documentFileName, const TTarget& window)
{
    xmlNodePtr beam = IDFBeamPtr(doc, spectrum);
    if (beam == nullptr)
        return;
    xmlNodePtr beamFoil = I(beam, "beamfoil");
    // As for the foil, a window without layers removes beamfoil from the beam.
    if (window.NumLayers() == 0) {
        Xmlutils::DeleteNode(beamFoil);
        return;
    }
    xmlNodePtr container = I(beamFoil, "foillayers");
    for (int i = 1; i <= window.NumLayers(); ++i)
        IDFWriteLayer(doc, container, documentFileName, &window.Layer(i));
}

void IDFWriteProjectile(xmlDocPtr doc, xmlNodePtr spectrum, const TElement& projectile)
{
    xmlNodePtr beam = IDFBeamPtr(doc, spectrum);
    // Mass number plus name, as "4He". The exact mass goes separately into beammass in amu.
    IDFWriteContent(I(beam, "beamparticle"),
                    std::to_string(RoundMass(projectile.M)) + Stringutils::Trim(projectile.Name));
    IDFWriteContent(I(beam, "beamZ"), static_cast<int>(projectile.Z));
    IDFWriteContentAndUnits(I(beam, "beammass"), projectile.M, "amu");
}

// ---------------------------------------------------------------------------
// Setup

void IDFWriteEnergyCalibration(xmlNodePtr energyCalibrations, const std::string& ionName, double b, double a, double c)
{
    if (energyCalibrations == nullptr)
        return;
    // Appends one calibration per call. The general calibration has no ion name. Its three
    // parameters always go in the order b in keV, a in keV/channel, then c in keV/channel^2.
    xmlNodePtr e = NewI(energyCalibrations, "energycalibration");
    if (!ionName.empty())
        IDFWriteContent(NewI(e, "calibrationion"), ionName);
    IDFWriteContent(NewI(e, "calibrationmode"), "energy");
    xmlNodePtr ps = NewI(e, "calibrationparameters");
    IDFWriteContentAndUnits(NewI(ps, "calibrationparameter"), b, "keV");
    IDFWriteContentAndUnits(NewI(ps, "calibrationparameter"), a, "keV/channel");
    IDFWriteContentAndUnits(NewI(ps, "calibrationparameter"), c, "keV/channel^2");
}

void IDFWriteDetectorResolution(xmlNodePtr detectorResolutions, const std::string& ionName, double fwhm)
{
    if (detectorResolutions == nullptr)
        return;
    // Appends one resolution per call, as an FWHM in keV, with an ion name only for an
    // ion-specific value.
    xmlNodePtr r = NewI(detectorResolutions, "detectorresolution");
    if (!ionName.empty())
        IDFWriteContent(NewI(r, "resolutionion"), ionName);
    WriteSpreadKeV(NewI(NewI(r, "resolutionparameters"), "resolutionparameter"), fwhm);
}

void IDFWriteDetectorEfficiency(xmlNodePtr detectorEfficiencies, const TSensitivity& sensitivity)
{
    if (detectorEfficiencies == nullptr)
        return;
    // With no sensitivity points, the detectorefficiencies container itself is removed instead of
    // being left empty.
    if (sensitivity.NumPoints() == 0) {
        Xmlutils::DeleteNode(detectorEfficiencies);
        return;
    }
    xmlNodePtr d = NewI(detectorEfficiencies, "detectorefficiency");
    IDFWriteContent(NewI(d, "efficiencymode"), "energy");
    xmlNodePtr e = NewI(d, "efficiency");
    xmlNodePtr xa = NewI(e, "xaxis");
    IDFWriteContent(NewI(xa, "axisname"), "energy");
    IDFWriteContent(NewI(xa, "axisunit"), "keV");
    xmlNodePtr ya = NewI(e, "yaxis");
    IDFWriteContent(NewI(ya, "axisname"), "efficiency");
    IDFWriteContent(NewI(ya, "axisunit"), "fraction");
    // Two arrays of NumPoints values each: energies in keV on x and efficiency fractions on y.
    IDFWriteDoubleArray(NewI(e, "x"), sensitivity.EArray().data(), sensitivity.NumPoints());
    IDFWriteDoubleArray(NewI(e, "y"), sensitivity.SArray().data(), sensitivity.NumPoints());
}

void IDFWriteSetup(xmlDocPtr doc, xmlNodePtr spectrum, const std::string& documentFileName, const TSetup& setup)
{
    // 1. Geometry.
    xmlNodePtr geometry = IDFGeometryPtr(doc, spectrum);
    WriteAngle(I(geometry, "incidenceangle"), setup.Alpha());
    WriteAngle(I(geometry, "exitangle"), setup.Beta());
    WriteAngle(I(geometry, "scatteringangle"), setup.Theta());
    // Any geometry other than Cornell or general is written as "IBM".
    const int g = setup.Geometry();
    IDFWriteContent(I(geometry, "geometrytype"), g == kGeometryCornell   ? "Cornell"
                                                 : g == kGeometryGeneral ? "general"
                                                                         : "IBM");
    // The forced geometry as set: the type above follows from the angles.
    xmlNodePtr forced = P(geometry, "forcedgeometry");
    // Created only when the template lacks it and a geometry element exists to hold it.
    if (forced == nullptr && geometry != nullptr)
        forced = TARVEXNewChildNode(geometry, "forcedgeometry");
    IDFWriteContent(forced, setup.ForcedGeometry);
    // 2. Beam spot.
    const TDetectorGeometry& dg = setup.DetectorGeometry;
    xmlNodePtr spot = I(geometry, "spot");
    IDFWriteContent(I(spot, "shape"), ShapeText(dg.BeamShape));
    IDFWriteContentAndUnits(I(spot, "l1"), dg.BeamWidth, "mm");
    IDFWriteContentAndUnits(I(spot, "l2"), dg.BeamHeight, "mm");

    // 3. Detector; the solid angle follows from the aperture and its distance.
    xmlNodePtr detection = IDFDetectionPtr(doc, spectrum);
    xmlNodePtr detector = I(detection, "detector");
    // Aperture area in mm². For shape 0 it is width times height times pi/4 (an ellipse); for
    // shape 1 it is width times height; for any other shape it is 0.
    const double area = dg.ApertureShape == 0   ? dg.ApertureWidth * kQuarterPi * dg.ApertureHeight
                        : dg.ApertureShape == 1 ? dg.ApertureWidth * dg.ApertureHeight
                                                : 0.0;
    // Solid angle in sr, as the area over the distance squared. Example: an 8 mm by 8 mm circle
    // gives 50.27 mm²; at 100 mm this is 0.005027 sr, written as 5.027 msr. When the area or the
    // distance is not positive, 0.001 sr is used.
    const double omega = area > 0 && dg.Distance > 0 ? area / (dg.Distance * dg.Distance) : 0.001;
    IDFWriteContentAndUnits(I(detector, "solidangle"), omega * 1000, "msr");
    IDFWriteContent(I(detector, "detectortype"), setup.DetectorType == 0   ? "SSB"
                                                 : setup.DetectorType == 1 ? "ToF"
                                                 : setup.DetectorType == 2 ? "ElSpec"
                                                                           : "unknown");
    xmlNodePtr tof = I(detector, "tof");
    // The tof group is kept only for the ToF detector (type 1). Its time resolution goes from
    // seconds to ns.
    if (setup.DetectorType == 1) {
        IDFWriteContentAndUnits(I(tof, "toflength"), setup.TOFLength, "m");
        IDFWriteContentAndUnitsAndMode(I(tof, "toftimeresolution"), setup.TOFTimeResolution.FWHM() * 1e9, "ns", "FWHM");
    } else {
        Xmlutils::DeleteNode(tof);
    }
    xmlNodePtr elspec = P(detector, "elspec");
    // The elspec group is kept only for detector type 2 and removed for any other type.
    if (setup.DetectorType == 2)
        IDFWriteContent(P(elspec, "resolution"), setup.ESDRatio);
    else
        Xmlutils::DeleteNode(elspec);
    xmlNodePtr shape = I(detector, "detectorshape");
    IDFWriteContent(I(shape, "shape"), ShapeText(dg.ApertureShape));
    IDFWriteContentAndUnits(I(shape, "l1"), dg.ApertureWidth, "mm");
    IDFWriteContentAndUnits(I(shape, "l2"), dg.ApertureHeight, "mm");
    IDFWriteContentAndUnits(I(detector, "distancedetectortosample"), dg.Distance, "mm");
    xmlNodePtr detectorLayers = I(detector, "detectorlayers");
    // The detector layer is written only when its thickness is finite; otherwise detectorlayers is
    // removed.
    if (std::isfinite(setup.DetectorLayer.D))
        IDFWriteLayer(doc, detectorLayers, documentFileName, &setup.DetectorLayer);
    else
        Xmlutils::DeleteNode(detectorLayers);

    // 4. Beam.
    xmlNodePtr beam = IDFBeamPtr(doc, spectrum);
    IDFWriteContentAndUnits(I(beam, "beamenergy"), setup.E0, "keV");
    // The fluence uses the same omega as the solid angle written above. The written fluence times
    // the written solid angle over 1000 therefore gives NdO back, including when the 0.001 sr
    // fallback applies.
    IDFWriteContentAndUnits(I(beam, "beamfluence"), setup.NdO / omega, "#particles");
    const TaGauss& spread = setup.BeamSpread;
    // Each of slow and sup is one side's sigma. The total is their sum times SigmaToHWHM, while
    // each side alone is doubled. For slow equal to sup, all three values agree.
    WriteSpreadKeV(I(beam, "beamenergyspread"), (spread.slow + spread.sup) * Units::SigmaToHWHM);
    WriteSpreadKeV(P(beam, "beamenergyspreadlow"), spread.slow * Units::SigmaToHWHM * 2);
    WriteSpreadKeV(P(beam, "beamenergyspreadhigh"), spread.sup * Units::SigmaToHWHM * 2);

    // 5. Times.
    xmlNodePtr log = I(spectrum, "log");
    // A time is written only when it is positive; otherwise its element is removed.
    if (setup.TReal > 0)
        IDFWriteContentAndUnits(I(log, "realtime"), setup.TReal, "s");
    else
        Xmlutils::DeleteNode(I(log, "realtime"));
    if (setup.TLive > 0)
        IDFWriteContentAndUnits(I(log, "livetime"), setup.TLive, "s");
    else
        Xmlutils::DeleteNode(I(log, "livetime"));

    // 6. Amplifier.
    xmlNodePtr amp = I(I(detection, "electronics"), "amplifier");
    IDFWriteContent(I(amp, "pulseshape"), "Gaussian");
    // The rise time in seconds becomes a shaping time in µs: 3.8e-6 s gives 3.8 / 1.9 = 2 µs.
    IDFWriteContentAndUnits(I(amp, "shapingtime"), setup.PulseRiseTime * 1e6 / 1.9, "us");
    IDFWriteContent(I(amp, "pur"), setup.PUROn ? "on" : "off");
    IDFWriteContentAndUnits(I(amp, "purtime"), setup.PURTime * 1e6, "us");

    // 7. Energy calibrations: the general one, then one per ion with its own.
    const TCalibration& cal = setup.Calibration;
    xmlNodePtr ecs = IDFEnergyCalibrationsPtr(doc, spectrum);
    // The general calibration comes first, without an ion. Then one entry follows for each Z from
    // 0 to MaxZ that has its own calibration, named by its symbol.
    IDFWriteEnergyCalibration(ecs, "", cal.b(), cal.a(), cal.c());
    for (int Z = 0; Z <= TCalibration::MaxZ; ++Z)
        if (cal.UseElementCalibration[static_cast<size_t>(Z)]) {
            const TCalibrationData& d = cal.ElementCalibration[static_cast<size_t>(Z)];
            IDFWriteEnergyCalibration(ecs, Symbol(Z), d.b(), d.a(), d.c());
        }

    // 8. Resolutions.
    const TDetectorResolution& res = setup.SSDEnergyResolution;
    xmlNodePtr drs = IDFDetectorResolutionsPtr(doc, spectrum);
    // Follows the same order as the calibrations: first the general resolution, then one entry per
    // Z that uses its own.
    IDFWriteDetectorResolution(drs, "", res.FWHM());
    for (int Z = 0; Z <= TDetectorResolution::MaxZ; ++Z)
        if (res.UseElementResolution[static_cast<size_t>(Z)])
            IDFWriteDetectorResolution(drs, Symbol(Z), res.ElementResolution[static_cast<size_t>(Z)].FWHM());

    // 9. Efficiency.
    IDFWriteDetectorEfficiency(IDFDetectorEfficienciesPtr(doc, spectrum), setup.DetectorSensitivity);

    // 10. Physics defaults kept in the setup.
    xmlNodePtr defaults = I(I(spectrum, "process"), "physicsdefaults");
    // These defaults belong to the setup, not to the calculation options, and share the
    // physicsdefaults group with what IDFWriteCalc writes.
    IDFWriteBoolean(P(P(defaults, "livetimecalculationdefault"), "livetime"), setup.CalculateLiveTimeCorrection);
    xmlNodePtr pileup = P(defaults, "pileupcalculationdefault");
    IDFWriteBoolean(P(pileup, "pileup"), setup.CalculatePileup);
    IDFWriteContentAndUnits(P(pileup, "fastmodeltime"), setup.FastTime, "s");
    xmlNodePtr ds = P(defaults, "dualscatteringdefault");
    IDFWriteContent(P(ds, "psiintervals"), setup.DS_PsiIntervals);
    IDFWriteContent(P(ds, "phiintervals"), setup.DS_PhiIntervals);
    IDFWriteContent(P(ds, "cutofflength"), setup.DS_ThetaCutOffLength);
    // The cut-off angles are held in radians and written in degrees.
    WriteAngle(P(ds, "cutoffminangle"), setup.DS_ThetaCutOffMin);
    WriteAngle(P(ds, "cutoffmaxangle"), setup.DS_ThetaCutOffMax);
}

// ---------------------------------------------------------------------------
// Calculation options

void IDFWriteCalc(xmlDocPtr, xmlNodePtr spectrum, const TCalc& calc)
{
    // Every group that follows lies below physicsdefaults of this spectrum's process element.
    xmlNodePtr d = I(I(spectrum, "process"), "physicsdefaults");
    xmlNodePtr es = I(d, "energyspreaddefault");
    // Straggling without an electronic straggling model (model 0) leaves the
    // element empty; the reader takes it so in this program's documents.
    const char* straggling = !calc.Straggling                                 ? "none"
                             : calc.ElectronicStragglingModel == ElStraggBohr ? "Bohr"
                             : calc.ElectronicStragglingModel == ElStraggChu  ? "Chu"
                             : calc.ElectronicStragglingModel == ElStraggYang ? "Yang"
                                                                              : "";
    IDFWriteContent(I(es, "energylossstraggling"), straggling);
    // The model chosen while straggling is off, so that switching it on
    // again after reopening gives the same calculation.
    xmlNodePtr model = P(es, "stragglingmodel");
    // While straggling is on, the model is already named in energylossstraggling, so the extra
    // element is removed.
    if (calc.Straggling) {
        Xmlutils::DeleteNode(model);
    } else {
        if (model == nullptr)
            model = NewP(es, "stragglingmodel");
        const int m = calc.ElectronicStragglingModel;
        IDFWriteContent(model, m == ElStraggBohr   ? "Bohr"
                               : m == ElStraggChu  ? "Chu"
                               : m == ElStraggYang ? "Yang"
                               : m == ElStraggNone ? "none"
                                                   : "unknown");
    }
    // Written as "true" for every calculation, independent of any value in calc.
    IDFWriteContent(I(es, "Tschalareffect"), "true");
    xmlNodePtr gs = I(es, "geometricspread");
    // Beam size and detector aperture spread both come from the single GeometricalStraggling flag.
    IDFWriteBoolean(I(gs, "beamsize"), calc.GeometricalStraggling);
    IDFWriteBoolean(I(gs, "detectoraperture"), calc.GeometricalStraggling);
    IDFWriteBoolean(I(es, "multiplescattering"), calc.MultipleScattering);

    xmlNodePtr cs = I(d, "crosssectiondefault");
    const int sm = calc.ScreeningModel;
    IDFWriteContent(I(cs, "screening"), sm == ScreeningNone        ? "none"
                                        : sm == ScreeningAndersen  ? "Andersen"
                                        : sm == ScreeningLEcuyer   ? "Ecuyer"
                                        : sm == ScreeningUniversal ? "Universal"
                                                                   : "unknown");
    xmlNodePtr sp = I(d, "stoppingpowerdefault");
    xmlNodePtr code = I(sp, "computercode");
    // The stopping model number indexes this table directly, guarded by the range check below. A
    // program version is written only for models up to ElStopKKK; every other model gets
    // "unknown".
    static const char* const models[] = {"TARVEX AZ", "TARVEX ZB", "TARVEX KKKNS", "TARVEX XY", "SRIM"};
    const int em = calc.ElectronicStoppingModel;
    IDFWriteContent(I(code, "name"), em >= ElStopAndersenZiegler && em <= ElStopSRIM ? models[em] : "unknown");
    IDFWriteContent(I(code, "version"),
                    em >= ElStopAndersenZiegler && em <= ElStopKKK ? ProgramVersionText() : "unknown");
    IDFWriteBoolean(P(cs, "isotopes"), calc.Isotopes);
    IDFWriteContent(P(sp, "nuclearstopping"), calc.NuclearStoppingModel == NuclStopNone        ? "none"
                                              : calc.NuclearStoppingModel == NuclStopUniversal ? "universal"
                                                                                               : "unknown");
    IDFWriteBoolean(P(sp, "highenergystopping"), calc.HighEStopping);

    xmlNodePtr el = P(d, "energylosscalculationdefault");
    // Step widths, minimum energy and Runge-Kutta accuracy are all in keV.
    IDFWriteContentAndUnits(P(el, "energystepin"), calc.dEin, "keV");
    IDFWriteContentAndUnits(P(el, "energystepout"), calc.dEout, "keV");
    IDFWriteContentAndUnits(P(el, "energymin"), calc.EMin, "keV");
    IDFWriteContentAndUnits(P(P(el, "accuracies"), "accuracyRK"), calc.AccuracyRK, "keV");
    IDFWriteBoolean(P(el, "autoenergystepin"), calc.AutoStepWidthIn);
    IDFWriteBoolean(P(el, "autoenergystepout"), calc.AutoStepWidthOut);

    IDFWriteContent(P(es, "energyspreadshape"), calc.StragglingShape == StraggShapeGaussian       ? "Gaussian"
                                                : calc.StragglingShape == StraggShapeAsymGaussian ? "TPND"
                                                                                                  : "unknown");
    // Code 1 is "point" and code 2 is "mean"; every other code is "unknown".
    IDFWriteContent(P(es, "energyspreadcrosssection"), calc.AccuracyCrSecStragg == 1   ? "point"
                                                       : calc.AccuracyCrSecStragg == 2 ? "mean"
                                                                                       : "unknown");
    IDFWriteContent(P(P(es, "accuracies"), "accuracystraggling"), calc.AccuracyStragg);

    xmlNodePtr ds = P(d, "dualscatteringdefault");
    IDFWriteBoolean(P(ds, "dualscattering"), calc.DualScattering);
    IDFWriteContent(P(ds, "fastroughness"), calc.DualScatteringRoughness == 0   ? "accurate"
                                            : calc.DualScatteringRoughness == 1 ? "fast"
                                                                                : "unknown");
    xmlNodePtr rc = P(d, "roughnesscalculationdefault");
    IDFWriteContent(P(rc, "thicknessvariations"), static_cast<int>(calc.NumDVariation));
    IDFWriteContent(P(rc, "angularvariations"), static_cast<int>(calc.NumAlphaVariation));
    const int dim = calc.SubstrateRoughnessDim;
    // Dimensions 0, 1 and 2 are written as "2.0", "2.5" and "3.0".
    IDFWriteContent(P(rc, "substratedimension"), dim == 0 ? "2.0" : dim == 1 ? "2.5" : dim == 2 ? "3.0" : "unknown");
    xmlNodePtr pu = P(d, "pileupcalculationdefault");
    IDFWriteContent(P(pu, "pileupmodel"), calc.PUModel == 0 ? "accurate" : calc.PUModel == 1 ? "fast" : "unknown");
    IDFWriteContent(P(pu, "pileupiterations"), static_cast<int>(calc.NumberofPUIterations));
    // What the calculation makes besides the physics; documents of older
    // templates get the group.
    xmlNodePtr sc = P(d, "spectrumcalculationdefault");
    if (sc == nullptr && d != nullptr)
        sc = NewP(d, "spectrumcalculationdefault");
    // Finds each child or appends it when missing. It returns null only when the group itself
    // could not be found or made.
    auto child = [sc](const char* name) {
        xmlNodePtr c = P(sc, name);
        return c != nullptr || sc == nullptr ? c : NewP(sc, name);
    };
    IDFWriteBoolean(child("createspectrum"), calc.CreateSpectrum);
    IDFWriteContent(child("spectrumfromlayer"), static_cast<int>(calc.CreateSpectrumFromLayerNr));
    IDFWriteBoolean(child("calculatetoemin"), calc.CalculateToEMin);
    IDFWriteBoolean(child("logfile"), calc.LogFile);
    xmlNodePtr acc = P(P(d, "accuracydefault"), "calculationaccuracy");
    // Only the high and low accuracies are written. Any other value leaves the element's text as
    // it stood, whether from the template or from an earlier write.
    if (calc.Accuracy == AccuracyHigh)
        IDFWriteContent(acc, "accurate");
    else if (calc.Accuracy == AccuracyLow)
        IDFWriteContent(acc, "fast");
}

// ---------------------------------------------------------------------------
// Spectra and simulations

void IDFWriteSpectrum(xmlDocPtr, xmlNodePtr node, const TSpectrum* spectrum, const std::string& simulationType)
{
    if (node == nullptr)
        return;
    // Always simple data with left channels, so the channel numbers written to x are the left
    // edges.
    IDFWriteContent(I(node, "datamode"), "simple");
    IDFWriteContent(I(node, "channelmode"), "left");
    // simulationtype exists only in simulation nodes such as those from IDFCreateSimulation, so a
    // data node is left without one.
    if (xmlNodePtr t = I(node, "simulationtype"))
        IDFWriteContent(t, simulationType);
    // Total and pileup simulations drop the target particle. A partial element simulation stores
    // the spectrum's FileName there. Any other type leaves the element untouched.
    if (simulationType == "total" || simulationType == "pileup")
        Xmlutils::DeleteNode(I(node, "initialtargetparticle"));
    else if (simulationType == "partialelement")
        IDFWriteContent(I(node, "initialtargetparticle"), spectrum != nullptr ? spectrum->FileName : std::string());
    xmlNodePtr simple = I(node, "simpledata");
    // HighChannel is clamped to 0..MaxSpectrumChannel. Channels 0..high give high+1 values:
    // HighChannel 1023 writes 1024 counts. Without a spectrum, a single zero is written for
    // channel 0.
    const int high = spectrum != nullptr ? std::clamp<int>(spectrum->HighChannel, 0, MaxSpectrumChannel) : 0;
    IDFWriteIntegerRange(I(simple, "x"), 0, high);
    // Channels left out of a measurement keep 0 counts in the data, so that
    // other readers of the format see an empty channel, and are named in the
    // program's own element beside the data.
    Xmlutils::DeleteNode(P(node, "leftoutchannels"));
    if (spectrum != nullptr && spectrum->AnyLeftOut() && simple != nullptr) {
        // A copy of the first high+1 counts, so that zeroing left-out channels does not change the
        // spectrum itself.
        std::vector<double> counts(spectrum->Data.begin(), spectrum->Data.begin() + high + 1);
        std::string channels;
        for (int ch = 0; ch <= high; ++ch)
            if (spectrum->IsLeftOut(ch)) {
                counts[static_cast<size_t>(ch)] = 0;
                // Channels are written in ascending order, separated by spaces, as "12 13 40".
                channels += (channels.empty() ? "" : " ") + std::to_string(ch);
            }
        IDFWriteDoubleArray(I(simple, "y"), counts.data(), high + 1);
        if (!channels.empty())
            if (xmlNodePtr leftOut = NewP(node, "leftoutchannels")) {
                // NewP appends at the end of the node, so the new element is moved to directly
                // follow simpledata.
                xmlUnlinkNode(leftOut);
                xmlAddNextSibling(simple, leftOut);
                IDFWriteContent(leftOut, channels);
            }
    } else if (spectrum != nullptr) {
        IDFWriteDoubleArray(I(simple, "y"), spectrum->Data.data(), high + 1);
    } else {
        const double zero = 0;
        IDFWriteDoubleArray(I(simple, "y"), &zero, 1);
    }
}

void IDFWriteAcquisition(xmlDocPtr, xmlNodePtr spectrumElement, const TSpectrum* measured)
{
    xmlNodePtr log = I(spectrumElement, "log");
    // A missing spectrum counts as both times being 0. Only positive times are written as date
    // text; the others remove their element.
    const double start = measured != nullptr ? measured->StartAcquisition : 0;
    const double stop = measured != nullptr ? measured->EndAcquisition : 0;
    if (start > 0)
        IDFWriteContent(I(log, "starttime"), IDFDateTimeToStr(start));
    else
        Xmlutils::DeleteNode(I(log, "starttime"));
    if (stop > 0)
        IDFWriteContent(I(log, "stoptime"), IDFDateTimeToStr(stop));
    else
        Xmlutils::DeleteNode(I(log, "stoptime"));
}

// Appends an empty program-namespace graphics group with legend, colour, active flag and symbol.
// IDFWriteGraphicsParameter fills it later by looking these elements up.
xmlNodePtr IDFCreateGraphics(xmlNodePtr node)
{
    xmlNodePtr g = NewP(node, "graphics");
    NewP(g, "legend");
    NewP(g, "linecolor");
    NewP(g, "active");
    xmlNodePtr s = NewP(g, "symbol");
    NewP(s, "shape");
    NewP(s, "visible");
    return g;
}

// Appends a simulation with empty physics, type, target particle, modes and data elements in this
// order, with axes labelled channel and counts. IDFWriteSpectrum and the cross-section and origin
// writers fill it afterwards. Null when there is no simulations element.
xmlNodePtr IDFCreateSimulation(xmlNodePtr simulations)
{
    if (simulations == nullptr)
        return nullptr;
    xmlNodePtr sim = NewI(simulations, "simulation");
    NewI(NewI(sim, "physics"), "crosssections");
    NewI(sim, "simulationtype");
    NewI(sim, "initialtargetparticle");
    NewI(sim, "datamode");
    NewI(sim, "channelmode");
    xmlNodePtr simple = NewI(sim, "simpledata");
    xmlNodePtr xa = NewI(simple, "xaxis");
    IDFWriteContent(NewI(xa, "axisname"), "channel");
    IDFWriteContent(NewI(xa, "axisunit"), "#");
    xmlNodePtr ya = NewI(simple, "yaxis");
    IDFWriteContent(NewI(ya, "axisname"), "yield");
    IDFWriteContent(NewI(ya, "axisunit"), "counts");
    NewI(simple, "x");
    NewI(simple, "y");
    IDFCreateGraphics(sim);
    return sim;
}

// ---------------------------------------------------------------------------
// Cross sections

void IDFWriteReaction(xmlDocPtr, xmlNodePtr crossSection, const TCrSecData& d)
{
    xmlNodePtr r = NewI(crossSection, "reaction");
    // A cross section for all isotopes names only the element symbol for both target particles.
    // Otherwise each is written as an isotope like "28Si". The incident and exit particles are
    // always written as isotopes.
    IDFWriteContent(NewI(r, "initialtargetparticle"), d.AllIsotopes ? Symbol(d.ZAA) : IsotopeText(d.ZAA, d.MAA));
    IDFWriteContent(NewI(r, "incidentparticle"), IsotopeText(d.ZA, d.MA));
    IDFWriteContent(NewI(r, "exitparticle"), IsotopeText(d.ZB, d.MB));
    IDFWriteContent(NewI(r, "finaltargetparticle"), d.AllIsotopes ? Symbol(d.ZBB) : IsotopeText(d.ZBB, d.MBB));
    IDFWriteContentAndUnits(NewI(r, "reactionQ"), d.Q, "keV");
}

void IDFWriteCrossSectionFile(xmlDocPtr, xmlNodePtr crossSection, const TCrSecData& d)
{
    xmlNodePtr f = NewI(crossSection, "crosssectionfile");
    // Format r33 for data type 2, otherwise "other". The source is IBANDL when the file name
    // contains that word in any case, otherwise TARVEX.
    IDFWriteContent(NewI(f, "filename"), d.GenericFileName());
    IDFWriteContent(NewI(f, "fileformat"), d.DataTyp == 2 ? "r33" : "other");
    IDFWriteContent(NewI(f, "filesource"),
                    Stringutils::UpperCase(d.FileName).find("IBANDL") != std::string::npos ? "IBANDL" : "TARVEX");
}

void IDFWriteCrossSectionToIDF(xmlDocPtr, xmlNodePtr crossSection, const TCrSecData& d)
{
    xmlNodePtr c = NewI(crossSection, "crosssectiondata");
    IDFWriteContent(NewI(NewI(c, "xaxis"), "axisunit"), "keV");
    IDFWriteContent(NewI(NewI(c, "yaxis"), "axisunit"), d.CrSecDataTyp == 0   ? "mb/sr"
                                                        : d.CrSecDataTyp == 1 ? "mb"
                                                        : d.CrSecDataTyp == 2 ? "rr"
                                                                              : "");
    // Points 1..NumPoints, each value followed by a space, so the text ends with a space. For zero
    // points it is empty.
    std::string x, y;
    x.reserve(static_cast<size_t>(d.NumPoints) * 24);
    y.reserve(static_cast<size_t>(d.NumPoints) * 24);
    for (int i = 1; i <= d.NumPoints; ++i) {
        x += IDFFloatToStr(d.PointE(i)) + " ";
        y += IDFFloatToStr(d.PointS(i)) + " ";
    }
    IDFWriteContent(NewI(c, "x"), x);
    IDFWriteContent(NewI(c, "y"), y);
}

void IDFWriteCrossSection(xmlDocPtr doc, xmlNodePtr crossSections, const TCrSecData& d, bool chosen)
{
    if (crossSections == nullptr)
        return;
    xmlNodePtr cs = NewI(crossSections, "crosssection");
    IDFWriteContent(NewI(cs, "crosssectionframe"), "lab");
    // Data type 1 is a total cross section; every other type is written as differential.
    IDFWriteContent(NewI(cs, "crosssectiontype"), d.CrSecDataTyp == 1 ? "total" : "differential");
    IDFWriteContentAndUnits(NewI(cs, "energyminimum"), d.EMin, "keV");
    IDFWriteContentAndUnits(NewI(cs, "energymaximum"), d.EMax, "keV");
    IDFWriteReaction(doc, cs, d);
    // Rutherford kinds carry no data, only an override flag holding the choice; the second kind
    // uses the program's own element. Data type 2 writes a file reference and type 4 writes the
    // points inline. Any other data type writes only the energy range and the reaction.
    if (d.Typ == CrSecTypRBSRutherford || d.Typ == CrSecTypERDRutherford) {
        IDFWriteBoolean(NewI(NewI(cs, "crosssectionoverride"), "Rutherford"), chosen);
    } else if (d.Typ == CrSecTypRBS2Rutherford) {
        IDFWriteBoolean(NewP(NewI(cs, "crosssectionoverride"), "Rutherford2"), chosen);
    } else if (d.DataTyp == 2) {
        IDFWriteCrossSectionFile(doc, cs, d);
    } else if (d.DataTyp == 4) {
        IDFWriteCrossSectionToIDF(doc, cs, d);
    }
}

void IDFWriteCrossSections(xmlDocPtr doc, xmlNodePtr totalSimulation, const TListOfCrSecs& list)
{
    if (totalSimulation == nullptr)
        return;
    // The simulation's grandparent, above simulations, is the process element. Its Rutherford
    // default is set false so that the listed entries decide.
    xmlNodePtr process = IDFGetParent(IDFGetParent(totalSimulation));
    IDFWriteContent(I(I(I(process, "physicsdefaults"), "crosssectiondefault"), "Rutherford"), "false");
    xmlNodePtr crossSections = I(I(totalSimulation, "physics"), "crosssections");
    for (int i = 1; i <= list.NumberOfCrSecs; ++i) {
        const TCrSecData& d = *list.CrSecData[static_cast<size_t>(i)];
        const bool rutherford =
            d.Typ == CrSecTypRBSRutherford || d.Typ == CrSecTypERDRutherford || d.Typ == CrSecTypRBS2Rutherford;
        // Rutherford entries are written whether chosen or not, with the choice as their flag;
        // every other entry only when chosen. The list is numbered from 1.
        if (rutherford || list.Choose[static_cast<size_t>(i)])
            IDFWriteCrossSection(doc, crossSections, d, list.Choose[static_cast<size_t>(i)]);
    }
}

void IDFWriteNoReactionChoice(xmlNodePtr totalSimulation, const std::string& why)
{
    // Appends the mark with its reason as text. Nothing is written when the simulation has no
    // crosssections element.
    if (xmlNodePtr crossSections = I(I(totalSimulation, "physics"), "crosssections"); crossSections != nullptr)
        IDFWriteContent(NewP(crossSections, "reactionsnotchosen"), why);
}

namespace {

// Every double back as it was.
std::string OriginNumberText(double v)
{
    // to_chars without a precision gives the shortest text that reads back as the same double,
    // well within 40 characters.
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

const char* KindName(Modelcheck::TValueKind k)
{
    switch (k) {
    case Modelcheck::TValueKind::DetectorEffect: return "detectoreffect";
    case Modelcheck::TValueKind::DualScattering: return "dualscattering";
    case Modelcheck::TValueKind::Model: break;
    }
    // DetectorEffect and DualScattering have their own names. Model, and any other value of the
    // kind, is written as "model".
    return "model";
}

void SetAttribute(xmlNodePtr node, const char* name, const std::string& value)
{
    if (node != nullptr)
        xmlNewProp(node, reinterpret_cast<const xmlChar*>(name), reinterpret_cast<const xmlChar*>(value.c_str()));
}

} // namespace

// Appends the record under the total simulation: the calculation count, the dual scattering flag,
// then one model group per entry. Each changed value stores its number as text with key, name,
// unit and kind attributes. unlisted is added only when it is not NaN. Each absent key gets its
// own element.
void IDFWriteSpectrumOrigin(xmlNodePtr totalSimulation, const TStoredSpectrumOrigin& origin)
{
    xmlNodePtr o = NewP(totalSimulation, "spectrumorigin");
    if (o == nullptr)
        return;
    IDFWriteContent(NewP(o, "calculations"), std::to_string(origin.Calculations));
    IDFWriteBoolean(NewP(o, "dualscattering"), origin.DualScattering);
    for (const TStoredSpectrumOrigin::TModel& m : origin.Models) {
        xmlNodePtr model = NewP(o, "model");
        for (const Modelcheck::TModelValue& v : m.Changed) {
            xmlNodePtr c = NewP(model, "changed");
            IDFWriteContent(c, OriginNumberText(v.Value));
            SetAttribute(c, "key", v.Key);
            SetAttribute(c, "name", v.Name);
            SetAttribute(c, "unit", v.Unit);
            SetAttribute(c, "kind", KindName(v.Kind));
            if (!std::isnan(v.Unlisted))
                SetAttribute(c, "unlisted", OriginNumberText(v.Unlisted));
        }
        for (const std::string& key : m.Absent)
            IDFWriteContent(NewP(model, "absent"), key);
    }
}

// ---------------------------------------------------------------------------
// Chart settings

void IDFWriteGraphicsParameter(xmlNodePtr graphics, const std::string& legend, int32_t color, int32_t symbol,
                               bool symbolVisible, bool active)
{
    if (graphics == nullptr)
        return;
    IDFWriteContent(P(graphics, "legend"), legend);
    // Colour and symbol are stored by their lower-case stored names, not as numbers.
    IDFWriteContent(P(graphics, "linecolor"), Stringutils::LowerCase(RBSColorStoredName(color)));
    IDFWriteBoolean(P(graphics, "active"), active);
    xmlNodePtr s = P(graphics, "symbol");
    IDFWriteContent(P(s, "shape"), Stringutils::LowerCase(RBSSymbolStoredName(symbol)));
    IDFWriteBoolean(P(s, "visible"), symbolVisible);
}

void IDFWriteGraphics(xmlDocPtr doc, xmlNodePtr spectrum, const std::string& measuredName,
                      const std::string& simulatedName, const TSeriesLook& measured, const TSeriesLook& simulated,
                      bool legendOutside)
{
    IDFWriteBoolean(P(spectrum, "legendoutsideofchart"), legendOutside);
    // The measured look goes into the data node's graphics and the simulated look into simulation
    // 1's graphics. The legend placement belongs to the spectrum element.
    IDFWriteGraphicsParameter(P(IDFDataPtr(doc, spectrum), "graphics"), measuredName, measured.Color, measured.Symbol,
                              measured.SymbolVisible, measured.Active);
    IDFWriteGraphicsParameter(P(IDFSimulationPtr(doc, spectrum, 1), "graphics"), simulatedName, simulated.Color,
                              simulated.Symbol, simulated.SymbolVisible, simulated.Active);
}

void IDFWriteChi2(xmlNodePtr totalSimulation, const TRegions* regions)
{
    if (totalSimulation == nullptr || regions == nullptr)
        return;
    // Appends the evaluation with its regions numbered from 1. Each region is given by its channel
    // bounds, and the method is written as its integer code.
    xmlNodePtr c = NewP(totalSimulation, "chisquareevaluation");
    xmlNodePtr rs = NewP(c, "regions");
    IDFWriteContent(NewP(rs, "numregions"), static_cast<int>(regions->NumRegions()));
    for (int i = 1; i <= regions->NumRegions(); ++i) {
        xmlNodePtr r = NewP(rs, "region");
        IDFWriteContent(NewP(r, "minchannel"), static_cast<int>(regions->Region(i).MinChannel()));
        IDFWriteContent(NewP(r, "maxchannel"), static_cast<int>(regions->Region(i).MaxChannel()));
    }
    IDFWriteContent(NewP(c, "method"), static_cast<int>(regions->Chi2Evaluation));
    IDFWriteContent(NewP(c, "chisquare"), regions->Chi2);
    IDFWriteContent(NewP(c, "chisquarereduced"), regions->Chi2Red);
}

void IDFWriteScaling(xmlNodePtr spectrum, double xMin, double xMax, bool xLog, double yMin, double yMax, bool yLog,
                     bool autoScale)
{
    xmlNodePtr s = P(spectrum, "scaling");
    IDFWriteBoolean(P(s, "auto"), autoScale);
    xmlNodePtr x = P(s, "xaxis");
    // The limits are plain numbers without units, in whatever axis units the chart uses.
    IDFWriteContent(P(x, "min"), xMin);
    IDFWriteContent(P(x, "max"), xMax);
    IDFWriteBoolean(P(x, "logarithmic"), xLog);
    xmlNodePtr y = P(s, "yaxis");
    IDFWriteContent(P(y, "min"), yMin);
    IDFWriteContent(P(y, "max"), yMax);
    IDFWriteBoolean(P(y, "logarithmic"), yLog);
}

void IDFWriteSubSpectra(xmlNodePtr spectrum, bool elementSpectra, bool isotopeSpectra)
{
    xmlNodePtr s = P(spectrum, "subspectra");
    IDFWriteBoolean(P(s, "elementspectra"), elementSpectra);
    IDFWriteBoolean(P(s, "isotopespectra"), isotopeSpectra);
}

void IDFWriteSmoothingParameter(xmlNodePtr smoothed, const std::string& method, int window)
{
    IDFWriteContent(P(smoothed, "smoothingmethod"), method);
    // The window is a whole number of channels.
    IDFWriteContentAndUnits(P(smoothed, "smoothingwindow"), window, "channels");
}

} // namespace Utarvex_idf
