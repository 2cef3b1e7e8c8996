// Reading documents: foreign IBA data format files with several spectra,
// references and foreign units, the choice among spectra, and the readers'
// rules for elements, layers, calibrations and spectra.
#include "datafiles/xml/idfio.h"
#include "datafiles/import/dataio.h"
#include "datafiles/xml/idfread.h"
#include "datafiles/xml/xmlio.h"
#include "datafilesfixture.h"
#include "support/documentmodel.h"

#include "engine/modelcheck.h"
#include "engine/rbscolors.h"
#include "engine/regions.h"
#include "engine/spectrum.h"
#include "foundation/datetime.h"
#include "foundation/globals.h"
#include "foundation/messagedlgx.h"
#include "foundation/units.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/isotope.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"
#include "platform/presenters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <regex>

#include <sys/stat.h>

using namespace Idfio;

namespace {

const double kFWHMPerSigma = 2.0 * std::sqrt(2.0 * std::log(2.0));
constexpr double kElementaryCharge = 1.602176565e-19;

std::string Trimmed(const std::string& s)
{
    const size_t b = s.find_first_not_of(' ');
    const size_t e = s.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Everything a whole-document read fills.
using DocModel = testsupport::TDocumentModel;

// A sample of one layer, for documents whose remarks must not include the missing target.
const std::string kOneLayer = "<structure><layeredstructure><layers><layer><layerthickness units=\"1e15at/cm2\">10"
                              "</layerthickness><layerelements><layerelement><name>Au</name></layerelement>"
                              "</layerelements></layer></layers></layeredstructure></structure>";

std::string Foreign() { return testsupport::testDataFile("datafiles/foreign_multi.xml"); }

// `text` with the first `what` replaced by `with`.
std::string Replaced(std::string text, const std::string& what, const std::string& with)
{
    return text.replace(text.find(what), what.size(), with);
}

std::string ReadDoc(const std::string& spectrumBody, const std::string& sampleExtra = "")
{
    return R"(<?xml version="1.0"?><idf xmlns="http://idf.schemas.itn.pt" xmlns:t="http://www.orlavik.org/tarvex">)"
           "<sample>" +
           sampleExtra + "<spectra><spectrum>" + spectrumBody + "</spectrum></spectra></sample></idf>";
}

} // namespace

class IdfRead : public DocumentTest {};

TEST_F(IdfRead, ForeignDocumentHeadlessReadsFirstSpectrumWithReferencesAndUnits)
{
    DocModel m;
    ASSERT_EQ(m.ReadFile(Foreign()), TReadResult::Ok);
    const TSetup& s = m.setup;
    // Beam from the repository: 2 MeV 4He, variance 4 keV^2 = sigma 2 keV on both sides.
    EXPECT_DOUBLE_EQ(s.E0, 2000.0);
    EXPECT_EQ(m.projectile.Z, 2);
    EXPECT_EQ(m.projectile.NumIsotopes, 1);
    EXPECT_NEAR(m.projectile.M, 4.0026, 1e-3);
    EXPECT_NEAR(s.BeamSpread.slow, 2.0, 1e-9);
    EXPECT_NEAR(s.BeamSpread.sup, 2.0, 1e-9);
    // 1 uC at mean charge state 1.5 into 5 msr.
    EXPECT_NEAR(s.NdO / (1e-6 / (1.5 * kElementaryCharge) * 0.005), 1.0, 1e-12);
    // Geometry and detector.
    EXPECT_NEAR(s.Alpha(), 0.0, 1e-15);
    EXPECT_NEAR(s.Beta(), 15 * Units::DegToRad, 1e-12);
    EXPECT_NEAR(s.Theta(), 165 * Units::DegToRad, 1e-12);
    EXPECT_EQ(s.DetectorType, 1); // "TOF"
    EXPECT_DOUBLE_EQ(s.TOFLength, 0.5);
    EXPECT_NEAR(s.TOFTimeResolution.FWHM(), 200e-12 * kFWHMPerSigma, 1e-20);
    EXPECT_DOUBLE_EQ(s.DetectorGeometry.Distance, 100.0);
    // Calibration in channel mode "middle": each offset moves by half its own gain, once.
    EXPECT_DOUBLE_EQ(s.Calibration.a(), 2.0);
    EXPECT_DOUBLE_EQ(s.Calibration.b(), 10.0 - 0.5 * 2.0);
    EXPECT_DOUBLE_EQ(s.Calibration.c(), 0.001);
    EXPECT_TRUE(s.Calibration.UseElementCalibration[2]);
    EXPECT_DOUBLE_EQ(s.Calibration.ElementCalibration[2].a(), 3.0);
    EXPECT_DOUBLE_EQ(s.Calibration.ElementCalibration[2].b(), 20.0 - 0.5 * 3.0);
    EXPECT_FALSE(s.Calibration.UseElementCalibration[3]);
    EXPECT_DOUBLE_EQ(s.Calibration.ElementCalibration[3].b(), 9.0);
    EXPECT_EQ(s.Calibration.NumCalibration(), 1); // the entry without ion adds nothing
    EXPECT_DOUBLE_EQ(s.SSDEnergyResolution.FWHM(), 15.0);
    EXPECT_TRUE(s.SSDEnergyResolution.UseElementResolution[2]);
    EXPECT_DOUBLE_EQ(s.SSDEnergyResolution.ElementResolution[2].FWHM(), 12.0);
    // Times in s and ms.
    EXPECT_DOUBLE_EQ(s.TReal, 100.0);
    EXPECT_DOUBLE_EQ(s.TLive, 90.0);
    EXPECT_TRUE(s.CalculateLiveTimeCorrection);

    // Target: 100 nm at 0.5e23 at/cm3 = 500e15 at/cm2; the molecule name and
    // the layer of an unknown element are dropped.
    const TTarget& t = m.target;
    EXPECT_EQ(t.Description, "SiO2 on Si");
    ASSERT_EQ(t.NumLayers(), 2);
    EXPECT_NEAR(t.Layer(1).D, 500.0, 1e-9);
    ASSERT_EQ(t.Layer(1).NumElements(), 2);
    EXPECT_EQ(Trimmed(t.Layer(1).Element(1).Name), "O");
    EXPECT_NEAR(t.Layer(1).Element(1).c, 2.0 / 3.0, 1e-9);
    EXPECT_EQ(Trimmed(t.Layer(1).Element(2).Name), "Si");
    EXPECT_NEAR(t.Layer(1).Element(2).c, 1.0 / 3.0, 1e-9);
    EXPECT_TRUE(t.Layer(1).Element(2).Natural());
    // Uniformity given as sigma 10: variance 100.
    EXPECT_DOUBLE_EQ(t.Layer(2).D, 10000.0);
    EXPECT_NEAR(t.Layer(2).s2, 100.0, 1e-6);
    EXPECT_EQ(m.foil.NumLayers(), 0);
    EXPECT_EQ(m.window.NumLayers(), 0);

    // The measured spectrum carries the document's name and its dates.
    ASSERT_TRUE(m.spectra.ExpSpectrum);
    const TSpectrum& e = *m.spectra.ExpSpectrum;
    EXPECT_EQ(e.FileName, "foreign_multi.xml");
    EXPECT_EQ(e.HighChannel, 9);
    EXPECT_DOUBLE_EQ(e.Data[0], 10.0);
    EXPECT_DOUBLE_EQ(e.Data[9], 19.0);
    EXPECT_NEAR(e.StartAcquisition, EncodeDateTime(2021, 3, 4, 5, 6, 7), 1e-9);
    EXPECT_EQ(e.EndAcquisition, 0.0);
    EXPECT_TRUE(m.chart.LegendOutside);
    EXPECT_FALSE(m.spectra.SimSpectrum && m.spectra.SimSpectrum->HighChannel > 0);
}

TEST_F(IdfRead, ChoiceAmongSpectraUsesThePickList)
{
    MessageDlgX->ShowMessage = true;
    ScriptedPickList second(1);
    SetPickListPresenter(&second);
    DocModel m;
    ASSERT_EQ(m.ReadFile(Foreign()), TReadResult::Ok);
    ASSERT_EQ(second.calls, 1);
    EXPECT_EQ(second.last.FileText, "The file " + Foreign());
    EXPECT_EQ(second.last.MultipleItemText, "contains multiple spectra.");
    const std::vector<std::string> items = {
        // The beam given by reference is named too.
        "Sample 1,  SiO2 on Si,  Experimental,  2000 keV 4He,  Incidence 0.0\u00B0,  Scattering 165.0\u00B0",
        "Sample 1,  SiO2 on Si,  Experimental,  3000 keV 1H,  Incidence 5.7\u00B0,  Scattering 170.0\u00B0",
        // The second sample holds only another program's simulation: not offered.
    };
    EXPECT_EQ(second.last.Items, items);
    EXPECT_NE(LastMessage().find("holds 1 simulated spectrum of another program; it is not offered."),
              std::string::npos)
        << LastMessage();
    // The second spectrum: 3 MeV protons, channel mode "right".
    EXPECT_DOUBLE_EQ(m.setup.E0, 3000.0);
    EXPECT_EQ(m.projectile.Z, 1);
    EXPECT_NEAR(m.setup.Alpha(), 0.1, 1e-12);
    EXPECT_DOUBLE_EQ(m.setup.Calibration.b(), -m.setup.Calibration.a());
    // Pairs cut to the shorter list; x = -1 and 9000 dropped; the highest
    // channel is the largest one stored.
    const TSpectrum& e = *m.spectra.ExpSpectrum;
    EXPECT_EQ(e.HighChannel, 3);
    EXPECT_DOUBLE_EQ(e.Data[0], 1.0);
    EXPECT_DOUBLE_EQ(e.Data[3], 4.0);
    EXPECT_DOUBLE_EQ(e.Data[4], 0.0);
}

TEST_F(IdfRead, CancelledChoiceLeavesTheDocumentUnchanged)
{
    MessageDlgX->ShowMessage = true;
    ScriptedPickList cancel(-1);
    SetPickListPresenter(&cancel);
    DocModel m;
    m.setup.E0 = 1234;
    m.spectra.ExpSpectrum = std::make_unique<TSpectrum>();
    m.spectra.ExpSpectrum->Data[5] = 42;
    m.spectra.ExpSpectrum->HighChannel = 5;
    m.target.Description = "kept";
    m.chart.LegendOutside = false;
    EXPECT_EQ(m.ReadFile(Foreign()), TReadResult::Cancelled);
    EXPECT_EQ(cancel.calls, 1);
    EXPECT_EQ(m.setup.E0, 1234);
    EXPECT_EQ(m.spectra.ExpSpectrum->Data[5], 42);
    EXPECT_EQ(m.spectra.ExpSpectrum->HighChannel, 5);
    EXPECT_EQ(m.target.Description, "kept");
    EXPECT_FALSE(m.chart.LegendOutside);
    // The partial readers treat a cancelled choice as nothing read.
    TTarget* target = &m.target;
    EXPECT_FALSE(ReadIDFTargetFile(Foreign(), target));
    EXPECT_EQ(m.target.Description, "kept");
}

TEST_F(IdfRead, NotAnIdfDocumentFailsWithMessage)
{
    testsupport::writeFile(path("plain.xml"), "<?xml version=\"1.0\"?><other/>");
    const struct {
        std::string file;
    } cases[] = {{path("plain.xml")}, {path("missing.xml")}};
    for (const auto& c : cases) {
        DocModel m;
        m.setup.E0 = 77;
        EXPECT_EQ(m.ReadFile(c.file), TReadResult::Failed);
        EXPECT_EQ(LastMessage(), "Unable to read file Unable to read file " + c.file +
                                     ".\r\nThe file does not exist, or it is not a valid IBA data format (IDF) file.");
        EXPECT_EQ(m.setup.E0, 77);
    }
    // A root named idf outside the IDF namespace is refused naming it: nothing in it would be found.
    DocModel m;
    m.setup.E0 = 77;
    EXPECT_EQ(m.ReadText("<idf><sample><spectra><spectrum><data/></spectrum></spectra></sample></idf>"),
              TReadResult::Failed);
    EXPECT_EQ(LastMessage(),
              "Unable to read file Unable to read file .\r\nIts root element idf is in no namespace, not "
              "in the IBA data format's namespace \"http://idf.schemas.itn.pt\".");
    EXPECT_EQ(m.setup.E0, 77);
}

TEST_F(IdfRead, ElementTexts)
{
    const double c13 = ListOfElements->IsotopeM(6, 13);
    ASSERT_GT(c13, 13.0);
    const struct {
        const char* text;
        int Z;
        int isotopes; // -1: natural
        double mass;
    } cases[] = {
        {"13C", 6, 1, c13}, {"99C", 6, -1, 0},      {"natSi", 14, -1, 0}, {"Si", 14, -1, 0},
        {"D", 1, 1, 0},     {"Si 1 O 2", -1, 0, 0}, {"", -1, 0, 0},       {"Qq", -1, 0, 0},
    };
    for (const auto& c : cases) {
        TElement e;
        e.c = 0.25;
        Utarvex_idf::IDFGetElement(c.text, e);
        EXPECT_EQ(e.Z, c.Z) << c.text;
        if (c.isotopes > 0) {
            EXPECT_EQ(e.NumIsotopes, c.isotopes) << c.text;
            EXPECT_DOUBLE_EQ(e.Isotope[1]->c, 1.0) << c.text;
            if (c.mass > 0) {
                EXPECT_DOUBLE_EQ(e.M, c.mass) << c.text;
            }
        } else if (c.isotopes < 0) {
            EXPECT_TRUE(e.Natural()) << c.text;
            EXPECT_GT(e.NumIsotopes, 1) << c.text;
        } else {
            EXPECT_EQ(Trimmed(e.Name), "XX") << c.text;
        }
    }
}

TEST_F(IdfRead, LayerThicknessDensityAndRoughness)
{
    auto layerDoc = [](const std::string& layer) {
        return ReadDoc("", "<structure><layeredstructure><layers><layer>" + layer +
                               "</layer></layers></layeredstructure></structure>");
    };
    const std::string si = "<layerelements><layerelement><name>Si</name><concentration units=\"fraction\">0.5"
                           "</concentration></layerelement><layerelement><name>O</name><concentration "
                           "units=\"fraction\">0.5</concentration></layerelement></layerelements>";
    struct Case {
        std::string layer;
        double D;
        double s2;
    } cases[] = {
        // A length without density cannot be used for a mixture: the thickness is left unset (not a
        // number), with a remark, and the calculation refuses it by name.
        {"<layerthickness units=\"nm\">100</layerthickness>" + si, std::nan(""), 0.0},
        {"<layerthickness units=\"nm\">100</layerthickness><layerdensity units=\"1e22at/cm3\">5</layerdensity>" + si,
         500.0, 0.0},
        // 1 ug/cm2 of a 1:1 SiO mixture: mean mass (28.0855 + 15.9994) / 2.
        {"<layerthickness units=\"ug/cm2\">1</layerthickness>" + si, 602214129.0e-6 / ((28.0855 + 15.9994) / 2), 0.0},
        {"<layerthickness units=\"1e15at/cm2\">10</layerthickness><layeruniformity units=\"1e15at/cm2\" "
         "mode=\"FWHM\">2.354820045031</layeruniformity>" +
             si,
         10.0, 1.0},
    };
    for (const Case& c : cases) {
        DocModel m;
        const TDocPtr doc = Uidf::IDFGetDocFromMemory(layerDoc(c.layer));
        ASSERT_NE(doc, nullptr);
        Utarvex_idf::IDFGetTarget(doc.get(), Uidf::IDFSamplePtr(doc.get(), 1), m.target);
        ASSERT_EQ(m.target.NumLayers(), 1) << c.layer;
        if (std::isnan(c.D)) {
            EXPECT_TRUE(std::isnan(m.target.Layer(1).D)) << c.layer;
            EXPECT_TRUE(std::any_of(Utarvex_idf::IDFReadMessages().begin(), Utarvex_idf::IDFReadMessages().end(),
                                    [](const std::string& r) {
                                        return r.find("the thickness \"100\" is given in \"nm\"") != std::string::npos;
                                    }))
                << c.layer;
        } else {
            EXPECT_NEAR(m.target.Layer(1).D, c.D, 0.01) << c.layer;
        }
        EXPECT_NEAR(m.target.Layer(1).s2, c.s2, 1e-9) << c.layer;
    }
}

TEST_F(IdfRead, HighestChannelIsTheLargestStoredChannel)
{
    // 1024 pairs at x = 100..1123: nothing may be lost above channel 1023.
    std::string x, y;
    for (int i = 100; i <= 1123; ++i) {
        x += std::to_string(i) + " ";
        y += std::to_string(i % 7) + " ";
    }
    DocModel m;
    ASSERT_EQ(m.ReadText(ReadDoc("<data><channelmode>left</channelmode><simpledata><x>" + x + "</x><y>" + y +
                                 "</y></simpledata></data>")),
              TReadResult::Ok);
    const TSpectrum& e = *m.spectra.ExpSpectrum;
    EXPECT_EQ(e.HighChannel, 1123);
    EXPECT_EQ(e.Data[1123], 1123 % 7);
    EXPECT_EQ(e.Data[99], 0);
    EXPECT_EQ(e.FileName, "Experimental"); // read from memory: no file name
}

TEST_F(IdfRead, SensitivityIsCappedAtItsCapacity)
{
    std::string x, y;
    for (int i = 1; i <= 1200; ++i) {
        x += std::to_string(i * 10) + " ";
        y += "0.5 ";
    }
    DocModel m;
    HeadlessMessagePresenter().Shown.clear();
    const bool show = MessageDlgX->ShowMessage;
    MessageDlgX->ShowMessage = true;
    const TReadResult read = m.ReadText(ReadDoc(
        "<calibrations><detectorefficiencies><detectorefficiency><efficiencymode>Energy"
        "</efficiencymode><efficiency><xaxis><axisunit>keV</axisunit></xaxis><x>" +
            x + "</x><y>" + y + "</y></efficiency></detectorefficiency></detectorefficiencies></calibrations><data/>",
        kOneLayer));
    MessageDlgX->ShowMessage = show;
    ASSERT_EQ(read, TReadResult::Ok);
    EXPECT_EQ(m.setup.DetectorSensitivity.NumPoints(), TSensitivity::MaxPoints);
    EXPECT_DOUBLE_EQ(m.setup.DetectorSensitivity.E(1), 10.0);
    // (among the remarks: the document gives no beam energy)
    std::string said;
    for (const TMessageRequest& r : HeadlessMessagePresenter().Shown)
        said += r.Title + " " + r.Text + "|";
    EXPECT_NE(said.find("Too many data points"), std::string::npos) << said;
}

TEST_F(IdfRead, ReactionTypeFollowsTheParticles)
{
    TElement projectile;
    projectile.GetAtomData("He", false);
    const struct {
        const char* reaction;
        int type;
    } cases[] = {
        {"<initialtargetparticle>28Si</initialtargetparticle><reactionQ units=\"keV\">0</reactionQ>", 0},
        {"<initialtargetparticle>4He</initialtargetparticle><incidentparticle>4He</incidentparticle>"
         "<exitparticle>4He</exitparticle><finaltargetparticle>4He</finaltargetparticle>",
         1},
        {"<initialtargetparticle>1H</initialtargetparticle><exitparticle>1H</exitparticle>", 1},
        {"<initialtargetparticle>12C</initialtargetparticle><exitparticle>1H</exitparticle>"
         "<finaltargetparticle>15N</finaltargetparticle><reactionQ units=\"MeV\">4.96</reactionQ>",
         4},
        {"<initialtargetparticle>12C</initialtargetparticle><exitparticle>1H</exitparticle>", 4},
    };
    for (const auto& c : cases) {
        const TDocPtr doc = Uidf::IDFGetDocFromMemory(
            ReadDoc(std::string("<crosssection><reaction>") + c.reaction + "</reaction></crosssection>"));
        xmlNodePtr cs = Uidf::IDFGetFirstChild(Uidf::IDFSpectrumPtr(doc.get(), 1), "crosssection");
        TElement aa, a, bb, b;
        double Q = -1;
        int type = -1;
        Utarvex_idf::IDFGetReaction(cs, projectile, aa, a, bb, b, Q, type);
        EXPECT_EQ(type, c.type) << c.reaction;
        EXPECT_EQ(a.Z, 2) << c.reaction; // the projectile stands in for a missing incident particle
    }
}

TEST_F(IdfRead, ForeignSpreadModesAndGeometryShapes)
{
    DocModel m;
    ASSERT_EQ(m.ReadText(ReadDoc(R"(<beam><beamenergy units="keV">1000</beamenergy>
        <beamenergyspread units="keV" mode="sigma">1</beamenergyspread></beam>
        <geometry><spot><shape>square</shape><l1 units="mm">2</l1><l2 units="mm">9</l2></spot></geometry>
        <detection><detector><detectortype>tof</detectortype><solidangle units="msr">10</solidangle>
          <detectorshape><shape>circular</shape><l1 units="cm">1</l1></detectorshape></detector>
          <electronics><amplifier><pulseshape>trapezoidal</pulseshape><risetime units="us">1</risetime>
          <flattoptime units="us">2</flattoptime><pur>none</pur><purtime units="ns">500</purtime></amplifier></electronics>
        </detection><data/>)")),
              TReadResult::Ok);
    const TSetup& s = m.setup;
    EXPECT_NEAR(s.BeamSpread.slow, 1.0, 1e-9); // sigma 1 keV
    EXPECT_EQ(s.DetectorGeometry.BeamShape, 1);
    EXPECT_DOUBLE_EQ(s.DetectorGeometry.BeamHeight, 2.0); // a square takes the width
    EXPECT_EQ(s.DetectorType, 0);                         // "tof" is no detector type
    EXPECT_EQ(s.DetectorGeometry.ApertureShape, 0);
    // A circle of 10 mm at 10 msr: distance = sqrt(pi/4 * 100 mm2 / 0.01).
    EXPECT_NEAR(s.DetectorGeometry.Distance, std::sqrt(M_PI / 4 * 100 / 0.01), 1e-9);
    EXPECT_NEAR(s.PulseRiseTime, (1e-6 + 2e-6 * 0.5) * 0.8, 1e-15);
    EXPECT_FALSE(s.PUROn);
    EXPECT_NEAR(s.PURTime, 5e-7, 1e-18);
}

TEST_F(IdfRead, MeasuredSpectrumImportedFromADocument)
{
    TSpectrum spectrum;
    TElement projectile;
    TSetup setup;
    ASSERT_EQ(Dataio::ReadSpectrumData(9, Foreign(), spectrum, projectile, setup), TReadResult::Ok);
    EXPECT_EQ(spectrum.HighChannel, 9);
    EXPECT_DOUBLE_EQ(spectrum.Data[9], 19.0);
    EXPECT_DOUBLE_EQ(setup.TReal, 100.0);
    EXPECT_DOUBLE_EQ(setup.TLive, 90.0);
    EXPECT_TRUE(setup.CalculateLiveTimeCorrection);
    // A cancelled choice imports nothing.
    MessageDlgX->ShowMessage = true;
    ScriptedPickList cancel(-1);
    SetPickListPresenter(&cancel);
    TSpectrum untouched;
    untouched.Data[1] = 7;
    EXPECT_EQ(Dataio::ReadSpectrumData(9, Foreign(), untouched, projectile, setup), TReadResult::Cancelled);
    EXPECT_DOUBLE_EQ(untouched.Data[1], 7.0);
}

TEST_F(IdfRead, SpectrumFromADataFileBesideTheDocument)
{
    testsupport::writeFile(path("docs/counts.dat"), "channel counts\n0 5\n1 6\n2 7\n");
    testsupport::writeFile(path("docs/doc.xml"),
                           ReadDoc("<data><datafile><filename>counts.dat</filename><fileformat>ASCII</fileformat>"
                                   "</datafile></data>"));
    DocModel m;
    ASSERT_EQ(m.ReadFile(path("docs/doc.xml")), TReadResult::Ok);
    const TSpectrum& e = *m.spectra.ExpSpectrum;
    EXPECT_EQ(e.FileName, "counts.dat");
    EXPECT_EQ(e.HighChannel, 2);
    EXPECT_DOUBLE_EQ(e.Data[2], 7.0);
}

TEST_F(IdfRead, NativeDocumentsAreMarkedInTheirAttributes)
{
    const std::string ns = R"( xmlns="http://idf.schemas.itn.pt" xmlns:t="http://www.orlavik.org/tarvex")";
    const struct {
        std::string text;
        int kind;
        double version;
    } cases[] = {
        {"<idf" + ns + "><attributes><t:filetype>xtvd</t:filetype></attributes></idf>", 1, 1.0},
        {"<idf" + ns + "><attributes><t:xtvdversionnr>1.1</t:xtvdversionnr></attributes></idf>", 1, 1.1},
        {"<idf" + ns +
             "><attributes><t:filetype>xtvd</t:filetype><t:xtvdversionnr>0.9</t:xtvdversionnr>"
             "</attributes></idf>",
         2, 0.9},
        // The marker must be in the program's namespace.
        {"<idf" + ns + "><attributes><filetype>xtvd</filetype></attributes></idf>", 2, -1.0},
        {"<idf" + ns + "/>", 2, -1.0},
    };
    for (const auto& c : cases) {
        const TDocPtr doc = Uidf::IDFGetDocFromMemory(c.text);
        ASSERT_NE(doc, nullptr) << c.text;
        EXPECT_EQ(Utarvex_idf::IDFFileType(doc.get()), c.kind) << c.text;
        EXPECT_DOUBLE_EQ(Utarvex_idf::XTVDVersionNr(doc.get()), c.version) << c.text;
    }
    EXPECT_EQ(Utarvex_idf::IDFFileType(nullptr), 3);
}

TEST_F(IdfRead, FileKinds)
{
    const struct {
        const char* name;
        int kind;
    } cases[] = {{"a.tvd", 0},   {"A.TAR", 0},  {"x/y.lay", 0},     {"a.xml", 1},   {"a.IDF", 1},     {"a.xtvd", 2},
                 {"A.XTVD", 2},  {"a.stvd", 2}, {"a.xtarget", 2},   {"a.xfoil", 2}, {"a.xwindow", 2}, {"a.xsetup", 2},
                 {"a.xcalc", 2}, {"a.xlay", 2}, {"a.xtvd.bak", -1}, {"noext", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(TVDFileType(c.name), c.kind) << c.name;
}

// Documents written by other programs: inline counts beside a named data file,
// formulas in layers, derived exit angles and particles from a charge.
namespace {

double CountSum(const TSpectrum& s)
{
    double sum = 0;
    for (int i = 0; i <= s.HighChannel; ++i)
        sum += s.Data[static_cast<size_t>(i)];
    return sum;
}

void ExpectLayer(const TLayer& layer, const std::vector<std::pair<std::string, double>>& expected)
{
    ASSERT_EQ(layer.NumElements(), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(Trimmed(layer.Element(static_cast<int>(i) + 1).Name), expected[i].first);
        EXPECT_NEAR(layer.Element(static_cast<int>(i) + 1).c, expected[i].second, 1e-6) << expected[i].first;
    }
}

} // namespace

TEST_F(IdfRead, InlineCountsServeWhenTheNamedDataFileIsMissing)
{
    const std::string fixture = testsupport::testDataFile("datafiles/foreign_inline_datafile.xml");
    // Mailed without its data file: the inline counts, and one message naming the file.
    {
        DocModel m;
        ASSERT_EQ(m.ReadFile(fixture), TReadResult::Ok);
        ASSERT_TRUE(m.spectra.ExpSpectrum);
        EXPECT_EQ(m.spectra.ExpSpectrum->HighChannel, 4);
        EXPECT_DOUBLE_EQ(CountSum(*m.spectra.ExpSpectrum), 1500.0);
        const std::string msg = LastMessage();
        EXPECT_NE(msg.find("counts_beside.dat"), std::string::npos) << msg;
        EXPECT_NE(msg.find("counts held in the document were used"), std::string::npos) << msg;
    }
    // With the data file beside it, the file wins.
    {
        testsupport::writeFile(path("mail/counts_beside.dat"), "0 7\n1 8\n2 9\n");
        testsupport::writeFile(path("mail/doc.xml"), testsupport::readFile(fixture));
        DocModel m;
        ASSERT_EQ(m.ReadFile(path("mail/doc.xml")), TReadResult::Ok);
        EXPECT_EQ(m.spectra.ExpSpectrum->FileName, "counts_beside.dat");
        EXPECT_EQ(m.spectra.ExpSpectrum->HighChannel, 2);
        EXPECT_DOUBLE_EQ(CountSum(*m.spectra.ExpSpectrum), 24.0);
        // (the remarks: the cross sections are the program's, not the document's, and the
        // document's reference to the data file is not written back, the counts are)
        EXPECT_EQ(LastMessage(), "Document read with remarks While reading " + path("mail/doc.xml") +
                                     ":\r\n\u2022 The document holds no choice of cross sections: the Rutherford "
                                     "cross sections of its nuclides were chosen.\r\n\u2022 The document holds what "
                                     "Tarvex does not keep: 1 data-file reference. The model leaves them out, and a "
                                     "save over the file would drop them.");
    }
    // Neither: an empty spectrum, and the message says so.
    {
        DocModel m;
        ASSERT_EQ(m.ReadText(ReadDoc("<data><datafile><filename>gone.dat</filename></datafile></data>")),
                  TReadResult::Ok);
        EXPECT_DOUBLE_EQ(CountSum(*m.spectra.ExpSpectrum), 0.0);
        EXPECT_NE(LastMessage().find("gone.dat was not found or could not be read, and the document holds no counts"),
                  std::string::npos);
    }
}

// A document naming a device or a pipe as its data file: nothing is read
// from it (it would never end or never open), and the inline counts serve.
TEST_F(IdfRead, DataFilesThatAreNoRegularFilesAreNotRead)
{
    const std::string fixture =
        testsupport::readFile(testsupport::testDataFile("datafiles/foreign_inline_datafile.xml"));
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
    for (const std::string name : {"/dev/zero", "pipe"}) {
        SCOPED_TRACE(name);
        std::string text = fixture;
        text.replace(text.find("counts_beside.dat"), 17, name);
        testsupport::writeFile(path("doc.xml"), text);
        DocModel m;
        ASSERT_EQ(m.ReadFile(path("doc.xml")), TReadResult::Ok);
        EXPECT_DOUBLE_EQ(CountSum(*m.spectra.ExpSpectrum), 1500.0);
        const std::string msg = LastMessage();
        EXPECT_NE(msg.find("is not a regular file."), std::string::npos) << msg;
        EXPECT_NE(msg.find("counts held in the document were used"), std::string::npos) << msg;
    }
}

TEST_F(IdfRead, ForeignSampleWithFormulasGeometryAndCharge)
{
    DocModel m;
    ASSERT_EQ(m.ReadFile(testsupport::testDataFile("datafiles/foreign_copt.xml")), TReadResult::Ok);
    const std::string msg = LastMessage();
    // Layers: formulas times concentration, normalised; zero entries and the
    // unknown "Qz" left out, the latter with a message naming the layer.
    const TTarget& t = m.target;
    ASSERT_EQ(t.NumLayers(), 4);
    ExpectLayer(t.Layer(1), {{"Co", 0.5}, {"Pt", 0.5}});
    // 80 x SiO2 + 20 x Al2O3: Si 80, O 160 + 60, Al 40 atoms of 340.
    ExpectLayer(t.Layer(2), {{"O", 220.0 / 340}, {"Al", 40.0 / 340}, {"Si", 80.0 / 340}});
    // 0.5 x (Co 0.5 Pt 0.5) + 0.5 x SiO2: Co 0.25, Pt 0.25, Si 0.5, O 1.0 of 2.
    ExpectLayer(t.Layer(3), {{"O", 0.5}, {"Si", 0.25}, {"Co", 0.125}, {"Pt", 0.125}});
    ExpectLayer(t.Layer(4), {{"Si", 1.0}});
    EXPECT_NE(msg.find("Layer 4: \"Qz\" is neither an element, an isotope nor a chemical formula"), std::string::npos)
        << msg;
    // IBM geometry named in lower case, no exit angle: beta = 180 - 10 - 160 degrees.
    EXPECT_NEAR(m.setup.Alpha(), 10 * Units::DegToRad, 1e-12);
    EXPECT_NEAR(m.setup.Theta(), 160 * Units::DegToRad, 1e-12);
    EXPECT_NEAR(m.setup.Beta(), 10 * Units::DegToRad, 1e-9);
    EXPECT_NE(msg.find("exit angle was derived for IBM geometry"), std::string::npos) << msg;
    // 5 uC of singly charged ions into 3.2 msr.
    EXPECT_NEAR(m.setup.NdO / (5e-6 / 1.602176634e-19 * 3.2e-3), 1.0, 1e-6);
    // The spectrum's counts are the file's.
    EXPECT_DOUBLE_EQ(CountSum(*m.spectra.ExpSpectrum), 56.0);
}

TEST_F(IdfRead, ExitAngleDerivedFromTheGeometry)
{
    const struct {
        const char* kind;
        double alpha, theta, beta; // degrees; beta < 0: none derived
        const char* message;
    } cases[] = {
        {"IBM", 10, 160, 10, "derived for IBM geometry"},
        {"ibm", 0, 170, 10, "derived for IBM geometry"},
        // cos(beta) = -cos(30) cos(150) = 0.75
        {"Cornell", 30, 150, std::acos(0.75) / Units::DegToRad, "derived for Cornell geometry"},
        {"cornell", 0, 120, 60, "derived for Cornell geometry"},
        {"", 20, 150, 10, "IBM geometry was assumed"},
        {"", 30, 170, -1, "the exit angle must be entered"},
    };
    // Other writers leave the exit angle as an empty element: the same as none.
    for (const std::string exit : {"", "<exitangle units=\"degree\"/>", "<exitangle units=\"degree\">  </exitangle>"})
        for (const auto& c : cases) {
            SCOPED_TRACE(exit);
            const std::string kind = *c.kind ? std::string("<geometrytype>") + c.kind + "</geometrytype>" : "";
            DocModel m;
            ASSERT_EQ(
                m.ReadText(ReadDoc("<geometry>" + kind + "<incidenceangle units=\"degree\">" + std::to_string(c.alpha) +
                                   "</incidenceangle>" + exit + "<scatteringangle units=\"degree\">" +
                                   std::to_string(c.theta) + "</scatteringangle></geometry><data/>")),
                TReadResult::Ok);
            if (c.beta >= 0) {
                EXPECT_NEAR(m.setup.Beta(), c.beta * Units::DegToRad, 1e-9) << c.kind << " " << c.alpha;
            }
            EXPECT_NE(LastMessage().find(c.message), std::string::npos) << c.kind << " " << c.alpha;
        }
}

TEST_F(IdfRead, ParticlesTimesSolidAngleFromTheCharge)
{
    const double e = 1.602176634e-19;
    const struct {
        const char* beam;
        double ndo; // 0: none, and the message asks for it
    } cases[] = {
        {"<beamchargestate>2</beamchargestate><collectedcharge units=\"nC\">800</collectedcharge>",
         800e-9 / (2 * e) * 5e-3},
        {"<collectedcharge>3</collectedcharge>", 3e-6 / e * 5e-3},
        {"", 0},
    };
    for (const auto& c : cases) {
        DocModel m;
        ASSERT_EQ(m.ReadText(ReadDoc(std::string("<beam><beamparticle>4He</beamparticle>") + c.beam +
                                     "</beam><detection><detector><solidangle units=\"msr\">5</solidangle></detector>"
                                     "</detection><data/>")),
                  TReadResult::Ok);
        if (c.ndo > 0) {
            EXPECT_NEAR(m.setup.NdO / c.ndo, 1.0, 1e-6) << c.beam;
        } else {
            EXPECT_NE(LastMessage().find("particles\u00B7sr must be entered"), std::string::npos);
        }
    }
}

// Every number the reader takes: an element that is there but empty, or
// holds only blanks, reads exactly as if it were missing (same model, same
// remarks). The documents are the hand-made foreign ones; each of their
// leaf elements holding numbers is emptied, blanked and removed in turn.
namespace {

bool HoldsNumbers(xmlNodePtr n)
{
    for (xmlNodePtr c = n->children; c != nullptr; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            return false;
    const std::string text = Uidf::IDFGetContent(n);
    const std::string first = text.substr(0, text.find_first_of(" \t\r\n"));
    return !first.empty() && Uidf::IDFStrIsFloat(first);
}

void Walk(xmlNodePtr n, const std::function<void(xmlNodePtr)>& visit)
{
    for (xmlNodePtr c = n; c != nullptr; c = c->next)
        if (c->type == XML_ELEMENT_NODE) {
            visit(c);
            Walk(c->children, visit);
        }
}

// The k-th numeric leaf (document order) changed by `change`; the text of the result.
std::string Changed(const std::string& original, int k, const std::function<void(xmlNodePtr)>& change)
{
    TDocPtr doc(xmlReadMemory(original.data(), static_cast<int>(original.size()), nullptr, nullptr, 0));
    int i = 0;
    xmlNodePtr target = nullptr;
    Walk(xmlDocGetRootElement(doc.get()), [&](xmlNodePtr n) {
        if (HoldsNumbers(n) && i++ == k)
            target = n;
    });
    if (target == nullptr)
        return {};
    change(target);
    xmlChar* buf = nullptr;
    int size = 0;
    xmlDocDumpMemory(doc.get(), &buf, &size);
    std::string text(reinterpret_cast<const char*>(buf), static_cast<size_t>(size));
    xmlFree(buf);
    return text;
}

void SetText(xmlNodePtr n, const char* text)
{
    while (n->children != nullptr) {
        xmlNodePtr c = n->children;
        xmlUnlinkNode(c);
        xmlFreeNode(c);
    }
    if (*text)
        xmlNodeAddContent(n, BAD_CAST text);
}

} // namespace

TEST_F(IdfRead, EmptyOrBlankNumbersReadAsMissing)
{
    const auto readBack = [&](const std::string& text, std::string& remarks) {
        DocModel m;
        if (m.ReadText(text) != TReadResult::Ok)
            return std::string("not read");
        remarks = LastMessage();
        if (!m.WriteFile(TemplateFile(), path("out.xml")))
            return std::string("not written");
        return std::regex_replace(testsupport::readFile(path("out.xml")), std::regex("<createtime>[^<]*</createtime>"),
                                  "");
    };
    // Numbers that count by their place in a list have no "missing" of their own.
    const std::vector<std::string> positional = {"calibrationparameter"};
    int fields = 0;
    for (const char* fixture :
         {"datafiles/foreign_copt.xml", "datafiles/foreign_multi.xml", "datafiles/foreign_inline_datafile.xml"}) {
        const std::string original = testsupport::readFile(testsupport::testDataFile(fixture));
        for (int k = 0;; ++k) {
            std::string name;
            const std::string removed = Changed(original, k, [&](xmlNodePtr n) {
                name = reinterpret_cast<const char*>(n->name);
                xmlUnlinkNode(n);
                xmlFreeNode(n);
            });
            if (removed.empty())
                break;
            if (std::find(positional.begin(), positional.end(), name) != positional.end())
                continue;
            ++fields;
            SCOPED_TRACE(std::string(fixture) + ": <" + name + "> number " + std::to_string(k));
            std::string absentRemarks, emptyRemarks, blankRemarks;
            const std::string absent = readBack(removed, absentRemarks);
            EXPECT_EQ(readBack(Changed(original, k, [](xmlNodePtr n) { SetText(n, ""); }), emptyRemarks), absent);
            EXPECT_EQ(emptyRemarks, absentRemarks);
            EXPECT_EQ(readBack(Changed(original, k, [](xmlNodePtr n) { SetText(n, " \n\t "); }), blankRemarks), absent);
            EXPECT_EQ(blankRemarks, absentRemarks);
        }
    }
    EXPECT_GT(fields, 30); // the walk found the documents' numbers
}

// A document with several techniques (as some laboratories keep RBS, NRA,
// PIXE and SIMS of one sample together) and another program's simulations.
TEST_F(IdfRead, PickListNamesTechniquesAndLeavesOutSimulations)
{
    MessageDlgX->ShowMessage = true;
    ScriptedPickList pick(1);
    SetPickListPresenter(&pick);
    const auto spectrum = [](const std::string& inner, const std::string& particle, const std::string& data) {
        return "<spectrum>" + inner + "<beam><beamparticle>" + particle +
               "</beamparticle><beamenergy units=\"keV\">1000</beamenergy></beam><geometry><scatteringangle "
               "units=\"degree\">150</scatteringangle></geometry>" +
               data +
               "<process><simulations><simulation><simulationtype>total</simulationtype></simulation>"
               "</simulations></process></spectrum>";
    };
    const std::string text =
        R"(<?xml version="1.0"?><idf xmlns="http://idf.schemas.itn.pt"><sample><description>Ti on C</description>)"
        R"(<structure><layeredstructure><layers><layer><layerthickness units="1e15at/cm2">100</layerthickness>)"
        R"(<layerelements><layerelement><name>Ti</name></layerelement></layerelements></layer></layers>)"
        R"(</layeredstructure></structure><spectra>)" +
        spectrum("<technique>RBS</technique>", "1H", "<data><datafile><filename>r.dat</filename></datafile></data>") +
        spectrum("<reactions><technique>NRA</technique><reaction><initialtargetparticle>12C</initialtargetparticle>"
                 "<incidentparticle>2H</incidentparticle><exitparticle>1H</exitparticle>"
                 "<finaltargetparticle>13C</finaltargetparticle></reaction></reactions>",
                 "2H", "<data><simpledata><x>0 1</x><y>5 6</y></simpledata></data>") +
        spectrum("<technique>PIXE</technique>", "1H", "<data/>") + "</spectra></sample></idf>";
    DocModel m;
    ASSERT_EQ(m.ReadText(text), TReadResult::Ok);
    ASSERT_EQ(pick.calls, 1);
    const std::string prefix = "Sample 1,  Ti on C,  Experimental,  1000 keV ";
    const std::vector<std::string> items = {
        prefix + "1H,  Scattering 150.0\u00B0,  RBS,  r.dat",
        prefix + "2H,  Scattering 150.0\u00B0,  NRA 12C(2H,1H)13C",
        prefix + "1H,  Scattering 150.0\u00B0,  PIXE",
    };
    EXPECT_EQ(pick.last.Items, items);
    EXPECT_EQ(m.projectile.Z, 1); // the deuteron spectrum was taken
    EXPECT_NEAR(m.projectile.M, 2.014, 1e-3);
    EXPECT_DOUBLE_EQ(CountSum(*m.spectra.ExpSpectrum), 11.0);
    const std::string msg = LastMessage();
    EXPECT_NE(msg.find("The document holds 3 simulated spectra of another program; they are not offered."),
              std::string::npos)
        << msg;
}

TEST_F(IdfRead, RemarksForAMissingTargetAndABeamThatIsNoIon)
{
    DocModel m;
    ASSERT_EQ(m.ReadText(ReadDoc("<technique>SIMS</technique><beam><beamparticle>O2</beamparticle><beamenergy "
                                 "units=\"keV\">5</beamenergy></beam><data><simpledata><x>0</x><y>1</y></simpledata>"
                                 "</data>")),
              TReadResult::Ok);
    const std::string msg = LastMessage();
    EXPECT_NE(msg.find("The document holds no target: set the target's layers (Target menu) before calculating."),
              std::string::npos)
        << msg;
    EXPECT_NE(msg.find("The beam \"O2\" of the spectrum SIMS is not an ion the program knows; it was not taken"),
              std::string::npos)
        << msg;
    EXPECT_EQ(m.projectile.NumIsotopes, 0);
    // A beam the program knows and a document with layers: no such remarks.
    DocModel known;
    ASSERT_EQ(known.ReadText(ReadDoc("<beam><beamparticle>4He</beamparticle></beam><data/>", kOneLayer)),
              TReadResult::Ok);
    EXPECT_EQ(LastMessage().find("no target"), std::string::npos) << LastMessage();
    EXPECT_EQ(LastMessage().find("not an ion"), std::string::npos) << LastMessage();
    EXPECT_EQ(known.target.NumLayers(), 1);
}

// What the reader cannot read it names: an entry of a number list that runs
// into markup, a count that is no number, a measured spectrum with no channel
// left in, a beam mass that belongs to no isotope of the beam particle. The
// rest of the document is read as it stands.
TEST_F(IdfRead, RemarksNameWhatCouldNotBeRead)
{
    constexpr int kChannels = 400; // channel 357 exists
    struct TCase {
        const char* name;
        std::map<int, std::string> counts;   // channel -> its entry instead of "5"
        std::map<int, std::string> channels; // channel -> its entry instead of the number
        std::string leftOut;               // the program's list; empty: none
        std::string mass;                  // the beammass element; empty: none
        std::vector<std::string> said;     // parts of the remarks; empty: no remark of these kinds
        std::vector<int> leftOutChannels;
    };
    std::string all;
    for (int ch = 0; ch < kChannels; ++ch)
        all += (ch == 0 ? "" : " ") + std::to_string(ch);
    const std::vector<TCase> cases = {
        {"markup in the left-out list",
         {},
         {},
         "3<b>5</b>7 12",
         "",
         {"\"3<b>5</b>7\" in the list of channels left out (leftoutchannels) is no channel",
          "Markup inside the list hides where one number ends"},
         {12}},
        {"a count that is no number", {{7, "abc"}}, {}, "", "", {"the count \"abc\" (channel 7) is no number"}, {7}},
        {"counts with markup and a word",
         {{8, "1<i>2</i>"}, {9, "twelve"}},
         {},
         "",
         "",
         {"the counts \"1<i>2</i>\" (channel 8) and \"twelve\" (channel 9) are no number"},
         {8, 9}},
        {"a channel number with markup",
         {},
         {{20, "2<b>0</b>"}},
         "",
         "",
         {"the channel number \"2<b>0</b>\" is no number the program can read; its count was ignored"},
         {}},
        {"every channel left out",
         {},
         {},
         all,
         "",
         {"Every channel of the measured spectrum (0 to 399) is left out"},
         {}},
        {"beam mass 0.1",
         {},
         {},
         "",
         "<beammass units=\"amu\">0.1</beammass>",
         {"The beam mass (beammass) \"0.1\" amu is no mass of the beam particle 4He (4.0026 u)"},
         {}},
        {"beam mass 4.3",
         {},
         {},
         "",
         "<beammass units=\"amu\">4.3</beammass>",
         {"The beam mass (beammass) \"4.3\" amu is no mass of the beam particle 4He (4.0026 u)"},
         {}},
        {"beam mass 400",
         {},
         {},
         "",
         "<beammass>400</beammass>",
         {"The beam mass (beammass) \"400\" is no mass of the beam particle 4He (4.0026 u)"},
         {}},
        {"beam mass in kg",
         {},
         {},
         "",
         "<beammass units=\"kg\">4.0026</beammass>",
         {"The beam mass (beammass) \"4.0026\" kg is no mass"},
         {}},
        {"beam mass as written", {}, {}, "", "<beammass units=\"amu\">4.00260325413</beammass>", {}, {}},
        {"beam mass as a mass number", {}, {}, "", "<beammass units=\"u\">4</beammass>", {}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string x, y;
        for (int ch = 0; ch < kChannels; ++ch) {
            x += (ch == 0 ? "" : " ") + (c.channels.count(ch) ? c.channels.at(ch) : std::to_string(ch));
            y += (ch == 0 ? "" : " ") + (c.counts.count(ch) ? c.counts.at(ch) : std::string("5"));
        }
        const std::string leftOut = c.leftOut.empty() ? "" : "<t:leftoutchannels>" + c.leftOut + "</t:leftoutchannels>";
        DocModel m;
        ASSERT_EQ(m.ReadText(ReadDoc("<beam><beamparticle>4He</beamparticle>" + c.mass +
                                         "<beamenergy units=\"keV\">2000</beamenergy></beam><data><simpledata><x>" + x +
                                         "</x><y>" + y + "</y></simpledata>" + leftOut + "</data>",
                                     kOneLayer)),
                  TReadResult::Ok);
        const std::string msg = LastMessage();
        for (const std::string& part : c.said)
            EXPECT_NE(msg.find(part), std::string::npos) << part << "\n" << msg;
        if (c.said.empty()) {
            for (const char* kind : {"beammass", "no number", "left out"})
                EXPECT_EQ(msg.find(kind), std::string::npos) << kind << "\n" << msg;
        }
        // The beam stays the particle named.
        EXPECT_EQ(m.projectile.Z, 2);
        EXPECT_NEAR(m.projectile.M, 4.0026, 1e-4);
        const TSpectrum& e = *m.spectra.ExpSpectrum;
        EXPECT_EQ(e.HighChannel, kChannels - 1);
        const bool everyChannel = c.leftOut == all;
        for (int ch = 0; ch < kChannels; ++ch) {
            const bool out = everyChannel || std::count(c.leftOutChannels.begin(), c.leftOutChannels.end(), ch) > 0;
            EXPECT_EQ(e.IsLeftOut(ch), out) << "channel " << ch;
            EXPECT_EQ(e.Data[size_t(ch)], out || c.channels.count(ch) ? 0 : 5) << "channel " << ch;
        }
    }
}

// One rule for the numbers of every list and field: an entry that is no
// number (a word, markup inside it) is named in a remark and left out of its
// list or leaves its value unset; it is never read as 0 or as part of
// another number. The value a case reads is checked against the one the
// document means without the damaged entry.
TEST_F(IdfRead, DamagedListEntriesAreNamedAndNeverReadAsAnotherValue)
{
    const double e = 1.602176634e-19;
    const std::string detector = "<detection><detector><solidangle units=\"msr\">5</solidangle></detector></detection>";
    auto beam = [&](const std::string& inside) {
        return "<beam><beamparticle>4He</beamparticle><beamenergy units=\"keV\">2000</beamenergy>" + inside +
               "</beam>" + detector;
    };
    auto efficiency = [](const std::string& y) {
        return "<calibrations><detectorefficiencies><detectorefficiency><efficiencymode>energy</efficiencymode>"
               "<efficiency><xaxis><axisunit>keV</axisunit></xaxis><x>100 200 300</x><y>" +
               y + "</y></efficiency></detectorefficiency></detectorefficiencies></calibrations>";
    };
    struct TCase {
        const char* name;
        std::string body;
        std::vector<std::string> said;           // parts of the remarks
        std::function<void(const DocModel&)> check; // the values read
    };
    const std::vector<TCase> cases = {
        {"a charge state that is no number, beside a collected charge",
         beam("<beamchargestate><x>1 abc</x><y>0.5 0.5</y></beamchargestate>"
              "<collectedcharge units=\"uC\">5</collectedcharge>"),
         {"The charge states of the beam: the entry \"abc\" (x 2) is no number the program can read",
          "Particles\u00B7sr were left unset: the collected charge is turned into particles through the charge "
          "state of the beam, which could not be read"},
         [](const DocModel& m) { EXPECT_TRUE(Modelcheck::IsUnset(m.setup.NdO)); }},
        {"a weight with markup, beside a fluence in microcoulomb",
         beam("<beamchargestate><x>1 2</x><y>0.5 0<b>.</b>5</y></beamchargestate>"
              "<beamfluence units=\"uC\">5</beamfluence>"),
         {"the entry \"0<b>.</b>5\" (y 2) is no number", "the beam fluence, given as a charge, is turned into"},
         [](const DocModel& m) { EXPECT_TRUE(Modelcheck::IsUnset(m.setup.NdO)); }},
        {"a single charge state that is a word",
         beam("<beamchargestate>two</beamchargestate><collectedcharge units=\"uC\">5</collectedcharge>"),
         {"The charge state of the beam \"two\" is no number the program can read"},
         [](const DocModel& m) { EXPECT_TRUE(Modelcheck::IsUnset(m.setup.NdO)); }},
        {"a charge state the fluence does not need",
         beam("<beamchargestate><x>1 abc</x><y>0.5 0.5</y></beamchargestate>"
              "<beamfluence units=\"#particles\">1e13</beamfluence>"),
         {"the entry \"abc\" (x 2) is no number"},
         [](const DocModel& m) { EXPECT_NEAR(m.setup.NdO, 1e13 * 5e-3, 1e-3); }},
        {"the charge states read whole",
         beam("<beamchargestate><x>1 2</x><y>0.5 0.5</y></beamchargestate>"
              "<collectedcharge units=\"uC\">6</collectedcharge>"),
         {},
         [&](const DocModel& m) { EXPECT_NEAR(m.setup.NdO / (6e-6 / (1.5 * e) * 5e-3), 1, 1e-6); }},
        {"a collected charge that is no number",
         beam("<collectedcharge units=\"uC\">abc</collectedcharge>"),
         {"The collected charge \"abc\" is no number the program can read: particles\u00B7sr were left unset"},
         [](const DocModel& m) { EXPECT_TRUE(Modelcheck::IsUnset(m.setup.NdO)); }},
        {"an efficiency entry that is a word",
         beam("") + efficiency("1 abc 0.9"),
         {"The detector efficiency: the entry \"abc\" (y 2) is no number the program can read; these points were "
          "left out of the efficiency."},
         [](const DocModel& m) {
             const TSensitivity& s = m.setup.DetectorSensitivity;
             ASSERT_EQ(s.NumPoints(), 2);
             EXPECT_DOUBLE_EQ(s.EArray()[0], 100);
             EXPECT_DOUBLE_EQ(s.SArray()[0], 1);
             EXPECT_DOUBLE_EQ(s.EArray()[1], 300);
             EXPECT_DOUBLE_EQ(s.SArray()[1], 0.9);
         }},
        {"an efficiency energy with markup",
         beam("") + Replaced(efficiency("1 0.95 0.9"), "200", "2<i>0</i>0"),
         {"the entry \"2<i>0</i>0\" (x 2) is no number"},
         [](const DocModel& m) { EXPECT_EQ(m.setup.DetectorSensitivity.NumPoints(), 2); }},
        {"a rise time that is a word",
         "<beam><beamparticle>4He</beamparticle></beam><detection><detector><solidangle units=\"msr\">5"
         "</solidangle></detector><electronics><amplifier><pulseshape>triangular</pulseshape>"
         "<risetime units=\"us\">fast</risetime></amplifier></electronics></detection>",
         {"The rise time \"fast\" is no number the program can read: it was left unset"},
         [](const DocModel& m) { EXPECT_TRUE(Modelcheck::IsUnset(m.setup.PulseRiseTime)); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        DocModel m;
        (void)LastMessage();
        ASSERT_EQ(m.ReadText(ReadDoc(c.body + "<data/>", kOneLayer)), TReadResult::Ok);
        const std::string msg = LastMessage();
        for (const std::string& part : c.said)
            EXPECT_NE(msg.find(part), std::string::npos) << part << "\n" << msg;
        if (c.said.empty()) {
            EXPECT_EQ(msg.find("no number"), std::string::npos) << msg;
        }
        c.check(m);
    }
}

// A cross-section data point that is no number is left out of the data with
// a remark naming it, not read as 0 mb/sr.
TEST_F(IdfRead, ACrossSectionPointThatIsNoNumberIsLeftOut)
{
    TElement projectile;
    projectile.GetAtomData("He", false);
    for (const std::string& y :
         {std::string("100 abc 120"), std::string("100 1<b>1</b>0 120"), std::string("100 110 120")}) {
        SCOPED_TRACE(y);
        Utarvex_idf::IDFClearReadMessages();
        const TDocPtr doc = Uidf::IDFGetDocFromMemory(ReadDoc(
            "<crosssection><reaction><initialtargetparticle>16O</initialtargetparticle></reaction><crosssectiondata>"
            "<xaxis><axisunit>keV</axisunit></xaxis><yaxis><axisunit>mb/sr</axisunit></yaxis><x>1000 1500 2000</x>"
            "<y>" +
            y + "</y></crosssectiondata></crosssection>"));
        xmlNodePtr cs = Uidf::IDFGetFirstChild(Uidf::IDFSpectrumPtr(doc.get(), 1), "crosssection");
        std::unique_ptr<TCrSecData> d;
        Utarvex_idf::IDFGetCrossSectionFromIDF("doc.xml", cs, projectile, d);
        ASSERT_TRUE(d);
        const bool whole = y == "100 110 120";
        ASSERT_EQ(d->NumPoints, whole ? 3 : 2);
        for (int i = 1; i <= d->NumPoints; ++i)
            EXPECT_GE(d->PointS(i), 100) << "point " << i; // none read as 0
        const std::vector<std::string>& said = Utarvex_idf::IDFReadMessages();
        ASSERT_EQ(said.size(), whole ? 0u : 1u);
        if (!whole) {
            EXPECT_EQ(said[0], "The cross-section data of the reaction 16O(,): the entry \"" +
                                   y.substr(4, y.size() - 8) +
                                   "\" (y 2) is no number the program can read; these points were left out of the "
                                   "data.");
        }
    }
}

// A χ² region entry that is no whole number, or one outside what the model
// holds (1 to 20 regions, channels 0 to 8192), is named in the remarks with
// the value read for it, which is the one read before: the program's value
// for text, the nearer limit for a whole number outside. Entries at the
// limits are read without a remark. The document regions are 10-25 and 30-40.
TEST_F(IdfRead, ChiSquareRegionsThatCannotBeReadAreNamed)
{
    const std::string rich = testsupport::readFile(testsupport::testDataFile("datafiles/golden/rich.xtvd"));
    struct TField {
        const char* element;
        const char* name;
        int def, lo, hi;
        // The regions read for a value v.
        std::function<std::vector<std::pair<int, int>>(int v)> regions;
    };
    const TField fields[] = {
        {"numregions", "The number of chi-square regions", 1, 1, 20,
         [](int v) {
             std::vector<std::pair<int, int>> r = {{10, 25}, {30, 40}};
             r.resize(size_t(std::clamp(v, 1, 20)), {0, 8192});
             return r;
         }},
        {"minchannel", "The min channel of chi-square region 1", 0, 0, 8192,
         [](int v) {
             return std::vector<std::pair<int, int>>{{std::clamp(v, 0, 8192), 25}, {30, 40}};
         }},
        {"maxchannel", "The max channel of chi-square region 2", 8192, 0, 8192,
         [](int v) {
             return std::vector<std::pair<int, int>>{{10, 25}, {30, std::clamp(v, 0, 8192)}};
         }},
    };
    const std::string original[] = {"2", "10", "40"};
    struct TValue {
        const char* text;
        enum { NotWhole, TooLarge, Whole } kind;
        long long value; // when whole
    };
    const TValue values[] = {
        {"2,5", TValue::NotWhole, 0},
        {"abc", TValue::NotWhole, 0},
        {"6x7", TValue::NotWhole, 0},
        {"1E+999", TValue::NotWhole, 0},
        {"60.5", TValue::NotWhole, 0},
        {"-3", TValue::Whole, -3},
        {"99999999999", TValue::TooLarge, 0},
        {"0", TValue::Whole, 0},
        {"1", TValue::Whole, 1},
        {"20", TValue::Whole, 20},
        {"21", TValue::Whole, 21},
        {"8192", TValue::Whole, 8192},
        {"8193", TValue::Whole, 8193},
    };
    int remarked = 0, cases = 0;
    for (size_t f = 0; f < std::size(fields); ++f) {
        const TField& field = fields[f];
        for (const TValue& v : values) {
            SCOPED_TRACE(std::string(field.element) + " " + v.text);
            ++cases;
            const std::string element = std::string("<tarvex:") + field.element + ">";
            const std::string end = std::string("</tarvex:") + field.element + ">";
            const std::string file = path("regions.xtvd");
            testsupport::writeFile(file, Replaced(rich, element + original[f] + end, element + v.text + end));
            DocModel m;
            ASSERT_EQ(m.ReadFile(file), TReadResult::Ok) << LastMessage();
            const std::string said = LastMessage();
            const std::string named = std::string(field.name) + " \"" + v.text + "\" is ";
            const bool outside = v.kind == TValue::Whole && (v.value < field.lo || v.value > field.hi);
            const int read = v.kind == TValue::Whole ? int(v.value) : field.def;
            if (v.kind == TValue::NotWhole) {
                EXPECT_NE(said.find(named + "not a whole number: the program's value " + std::to_string(field.def) +
                                    " was kept."),
                          std::string::npos)
                    << said;
            } else if (v.kind == TValue::TooLarge) {
                EXPECT_NE(said.find(named + "beyond the whole numbers the program holds: the program's value " +
                                    std::to_string(field.def) + " was kept."),
                          std::string::npos)
                    << said;
            } else if (outside) {
                EXPECT_NE(said.find(named + "outside " + std::to_string(field.lo) + " to " + std::to_string(field.hi) +
                                    ": it was read as " + std::to_string(std::clamp(read, field.lo, field.hi)) + "."),
                          std::string::npos)
                    << said;
            } else {
                EXPECT_EQ(said.find("chi-square"), std::string::npos) << said;
            }
            remarked += said.find("chi-square") != std::string::npos;
            const auto expected = field.regions(read);
            ASSERT_EQ(m.regions.NumRegions(), int(expected.size()));
            for (int i = 1; i <= m.regions.NumRegions(); ++i) {
                EXPECT_EQ(m.regions.Region(i).MinChannel(), expected[size_t(i - 1)].first) << "region " << i;
                EXPECT_EQ(m.regions.Region(i).MaxChannel(), expected[size_t(i - 1)].second) << "region " << i;
            }
        }
    }
    std::printf("Damaged chi-square region entries: %d cases, %d remarked\n", cases, remarked);
}

// A charge state of the beam outside 0 to the ion's atomic number, or a
// mean of the states not above 0, is named with the limit and read as
// written: particles·sr follow from the collected charge and the mean as
// before. The states at the limits are taken without a remark.
TEST_F(IdfRead, ChargeStatesBeyondTheIonAreNamedWithTheLimit)
{
    const double e = 1.602176634e-19, charge = 800e-9, omega = 5e-3;
    const struct {
        const char* state; // inside <beamchargestate>
        double mean;
        const char* said;  // nullptr: no remark on the charge state
    } cases[] = {
        {"2", 2, nullptr},
        {"1e-9", 1e-9, nullptr},
        {"2.0001", 2.0001, "The beam's charge state 2.0001 is outside 0 to 2 (the atomic number of the beam's ion)."},
        {"1.7E+308", 1.7e308, "The beam's charge state 1.7e+308 is outside 0 to 2"},
        {"-1", -1, "The beam's charge state -1 is outside 0 to 2"},
        {"0", 0, "The beam's charge state 0 is not above 0."},
        {"<x>0 1 2</x><y>0.25 0.25 0.5</y>", 1.25, nullptr},
        {"<x>1 2 3</x><y>0.5 0.3 0.2</y>", 1.7, "The beam's charge state 3 is outside 0 to 2"},
        {"<x>-1 5 2</x><y>1 1 2</y>", 2, "The beam's charge states -1 and 5 are outside 0 to 2"},
        {"<x>1 2</x><y>0 0</y>", 0, "The beam's mean charge state 0 is not above 0."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        DocModel m;
        ASSERT_EQ(m.ReadText(ReadDoc(std::string("<beam><beamparticle>4He</beamparticle><beamchargestate>") + c.state +
                                         "</beamchargestate><collectedcharge units=\"nC\">800</collectedcharge></beam>"
                                         "<detection><detector><solidangle units=\"msr\">5</solidangle></detector>"
                                         "</detection><data/>",
                                     kOneLayer)),
                  TReadResult::Ok);
        const std::string said = LastMessage();
        // (the remarks on the charge states themselves; the charge states are
        // also among what a save over the file drops, which is said apart)
        if (c.said == nullptr) {
            EXPECT_EQ(said.find("The beam's"), std::string::npos) << said;
        } else {
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
            // (one remark for one fault)
            EXPECT_EQ(said.find("The beam's", said.find(c.said) + std::string(c.said).size()), std::string::npos)
                << said;
        }
        if (c.mean > 0) {
            EXPECT_NEAR(m.setup.NdO / (charge / (c.mean * e) * omega), 1.0, 1e-6);
        }
    }
}

// A weight below 0 among the beam's charge states is named with the limit,
// and so is the mean read from such weights where it lies outside 0 to the
// ion's atomic number; they are read as written, as a state outside is:
// particles·sr follow from the collected charge and the mean worked out here
// by hand. A weight of 0 (or -0) is sound, and so is a mean of exactly the
// atomic number; a weight of -1e-300 is below 0.
TEST_F(IdfRead, ChargeStateWeightsBelowZeroAreNamedWithTheLimit)
{
    const double e = 1.602176634e-19, charge = 800e-9, omega = 5e-3;
    const std::string outside = ", is outside 0 to 2 (the atomic number of the beam's ion).";
    const struct {
        const char* state; // inside <beamchargestate>
        double mean;
        std::string said; // empty: no remark on the charge state
    } cases[] = {
        // sum 1: -1 * 1 + 2 * 2
        {"<x>1 2</x><y>-1 2</y>", 3,
         "The beam's charge state 1 has the weight -1, below 0; the mean charge state read from them, 3" + outside},
        // sum 0.5: 0 + 2 * 1 / 0.5
        {"<x>0 2</x><y>-0.5 1</y>", 4,
         "The beam's charge state 0 has the weight -0.5, below 0; the mean charge state read from them, 4" + outside},
        {"<x>1 2</x><y>1 2</y>", 5.0 / 3.0, ""},
        {"<x>1 2</x><y>0.5 0.5</y>", 1.5, ""},
        {"<x>1 2</x><y>0 1</y>", 2, ""},
        {"<x>1 2</x><y>-0 1</y>", 2, ""},
        // sum 1 (to the last bit): 2 - 1e-300 is 2
        {"<x>1 2</x><y>-1e-300 1</y>", 2,
         "The beam's charge state 1 has the weight -1e-300, below 0; the mean charge state read from them is 2."},
        // sum 2: (0 + 2 + 2) / 2
        {"<x>0 1 2</x><y>-1 2 1</y>", 2,
         "The beam's charge state 0 has the weight -1, below 0; the mean charge state read from them is 2."},
        // sum 1: 2 - 2
        {"<x>1 2</x><y>2 -1</y>", 0,
         "The beam's charge state 2 has the weight -1, below 0; the mean charge state read from them, 0, is not "
         "above 0."},
        // sum 2: (-1 - 0.75 + 0.5 + 2) / 2
        {"<x>2 1.5 0.5 1</x><y>-0.5 -0.5 1 2</y>", 0.375,
         "The beam's charge states 2 and 1.5 have the weights -0.5 and -0.5, below 0; the mean charge state read "
         "from them is 0.375."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        DocModel m;
        ASSERT_EQ(m.ReadText(ReadDoc(std::string("<beam><beamparticle>4He</beamparticle><beamchargestate>") + c.state +
                                         "</beamchargestate><collectedcharge units=\"nC\">800</collectedcharge></beam>"
                                         "<detection><detector><solidangle units=\"msr\">5</solidangle></detector>"
                                         "</detection><data/>",
                                     kOneLayer)),
                  TReadResult::Ok);
        // (each remark on the charge states begins so; the one on what a
        // save over the file would drop names them otherwise)
        const std::string said = LastMessage(), remark = "The beam's ";
        if (c.said.empty()) {
            EXPECT_EQ(said.find(remark), std::string::npos) << said;
        } else {
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
            // (one remark for one fault)
            EXPECT_EQ(said.find(remark), said.find(c.said)) << said;
            EXPECT_EQ(said.find(remark, said.find(c.said) + c.said.size()), std::string::npos) << said;
        }
        if (c.mean > 0) {
            EXPECT_NEAR(m.setup.NdO / (charge / (c.mean * e) * omega), 1.0, 1e-6);
        }
    }
}

// A chi-square method other than the program's two (0 channel by channel, 1
// over the region integrals) is named at opening and read as 0, channel by
// channel, as a fit reads it; 0 and 1 are read as written without a remark.
TEST_F(IdfRead, AChiSquareMethodTheProgramDoesNotHaveIsNamed)
{
    const std::string rich = testsupport::readFile(testsupport::testDataFile("datafiles/golden/rich.xtvd"));
    const struct {
        const char* text;
        int read;
        bool named;
    } cases[] = {{"-3", 0, true}, {"-1", 0, true}, {"0", 0, false}, {"1", 1, false}, {"2", 0, true}, {"7", 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string file = path("method.xtvd");
        testsupport::writeFile(file, Replaced(rich, "<tarvex:method>1</tarvex:method>",
                                              std::string("<tarvex:method>") + c.text + "</tarvex:method>"));
        DocModel m;
        m.regions.Chi2Evaluation = 1; // not what a named method is read as
        ASSERT_EQ(m.ReadFile(file), TReadResult::Ok) << LastMessage();
        const std::string said = LastMessage();
        if (c.named) {
            EXPECT_NE(said.find(std::string("The chi-square method \"") + c.text +
                                "\" is outside 0 to 1: it was read as 0 (channel by channel)."),
                      std::string::npos)
                << said;
        } else {
            EXPECT_EQ(said.find("chi-square method"), std::string::npos) << said;
        }
        EXPECT_EQ(m.regions.Chi2Evaluation, c.read);
    }
}
