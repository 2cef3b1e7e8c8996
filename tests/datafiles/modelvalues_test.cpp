// Files holding a model value the model cannot take (not a number, an
// infinity where none is used, a negative amount, an angle outside the setup
// dialog's limits) are refused as a whole: "Unable to read file <name>." with
// the field and the value on the second line, and the object read into is
// left as it was. What the program's own writers write (an infinite
// thickness as "+Inf") still reads back.

#include "datafiles/legacy/rumpio.h"
#include "datafiles/legacy/simio.h"
#include "datafiles/xml/idfio.h"
#include "datafilesfixture.h"
#include "support/documentmodel.h"

#include "engine/modelcheck.h"
#include "engine/spectrum.h"
#include "foundation/tpath.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/element.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <cmath>
#include <limits>
#include <string>

namespace {

// Fixture shared by the tests below. It adds helpers that pull the reason out of the reader's
// message, and that plant and check one known layer. With them each test can show that a refused
// read left the object it was reading into exactly as it was.
class RefusedValues : public DocumentTest {
protected:
    // The second line of the last message ("" when there is none).
    static std::string Reason(const std::string& message)
    {
        // Only the text after the first newline counts. For "Unable to read file x.\nLayer
        // thickness = -200" it returns "Layer thickness = -200". A one-line message gives "", so a
        // case whose read posts no second line fails its comparison instead of matching by
        // accident.
        const size_t nl = message.find('\n');
        return nl == std::string::npos ? std::string() : message.substr(nl + 1);
    }
    // The layer a refused read must leave alone.
    static void Sentinel(TLayer& l) { testsupport::MakeLayer(l, 123, {{"C", 1.0}}); }
    // Checks the exact values Sentinel planted: thickness 123 and one carbon entry (Z 6) at
    // concentration 1. Elements are indexed from 1. The ASSERT on the count stops the check before
    // Element(1) is read when a reader has emptied the layer.
    static void ExpectSentinel(const TLayer& l)
    {
        EXPECT_EQ(l.D, 123);
        ASSERT_EQ(l.NumElements(), 1);
        EXPECT_EQ(l.Element(1).Z, 6);
        EXPECT_EQ(l.Element(1).c, 1.0);
    }
};

// An old-form layer file: thickness, one element with its isotope.
std::string OldLayer(const std::string& thickness, const std::string& concentration)
{
    // The lines after "Layer" are the thickness, an element count of 1, the symbol, the
    // concentration, a count of 1 and one isotope line. Both inputs are pasted in unchanged, so a
    // case can put any spelling, such as "Nan" or "+Inf", into either field.
    return "Layer\n" + thickness + "\n1\nAu \n" + concentration + "\n1\n196.9666 1\n";
}

// Each bad value must make ReadLayerFile fail, raise ValueRefused, post the file name with the
// exact reason, and keep the planted layer. A "+Inf" thickness must still read.
TEST_F(RefusedValues, OldLayerFiles)
{
    // The reason is compared whole. The second line must match it exactly, including the reader's
    // own spelling of the value: "Nan" comes back as "nan", while "+Inf" and "-Inf" keep their
    // signs.
    struct Case {
        std::string thickness, concentration, reason;
    } cases[] = {
        {"200", "Nan", "Layer element 1 concentration = nan"},
        {"200", "+Inf", "Layer element 1 concentration = +Inf"},
        {"200", "-0.5", "Layer element 1 concentration = -0.5"},
        {"Nan", "1", "Layer thickness = nan"},
        {"-200", "1", "Layer thickness = -200"},
        {"-Inf", "1", "Layer thickness = -Inf"},
    };
    // One path serves every case, and each case overwrites the file before reading it.
    const std::string file = path("old.lay");
    for (const Case& c : cases) {
        // Tags any failure with the case's reason, so a failing row can be told apart from the
        // other five.
        SCOPED_TRACE(c.reason);
        testsupport::writeFile(file, OldLayer(c.thickness, c.concentration));
        TLayer layer;
        // Planted before the read. Without it, ExpectSentinel could not tell a refused read from
        // one that partly filled the layer.
        Sentinel(layer);
        // The third argument is true here and in every other layer-file call below.
        EXPECT_FALSE(Simio::ReadLayerFile(file, layer, true));
        // The flag tells a refusal of a value apart from other failures. It is checked set here
        // and clear after the successful read below.
        EXPECT_TRUE(Simio::ValueRefused());
        const std::string message = LastMessage();
        EXPECT_NE(message.find("Unable to read file " + file + "."), std::string::npos) << message;
        EXPECT_EQ(Reason(message), c.reason);
        ExpectSentinel(layer);
    }
    // An infinite layer is a model value.
    testsupport::writeFile(file, OldLayer("+Inf", "1"));
    TLayer layer;
    // ASSERT keeps the checks on D from running on a layer that was never read.
    ASSERT_TRUE(Simio::ReadLayerFile(file, layer, true)) << LastMessage();
    EXPECT_TRUE(std::isinf(layer.D));
    // The last refused case left this flag set, so the test needs the successful read to leave it
    // clear.
    EXPECT_FALSE(Simio::ValueRefused());
}

// A document of the old text family with one bad value in its setup or target.
std::string OldDocument(const std::string& energy, const std::string& thickness, const std::string& concentration,
                        const std::string& theta = "2.8")
{
    // The energy, the layer thickness and the element's concentration are pasted into a fixed
    // document. Theta is read in radians, as the 4 rad case shows. The default of 2.8 rad is about
    // 160.4 degrees, inside the 180 limit. The "2 100" line holds the energy per channel that
    // WithGain swaps.
    return "Setup\n0 0.2 " + theta + "\n" + energy + " 1e12\n2 100\n15 0\nCalculation\n10 200 10\n1 0\n" +
           "Projectile\n2 4\nTarget\n1\n1 " + thickness + "\nSi 14 28.0855 " + concentration +
           " 1\n14 27.9769 1\nFoil\n0\nExperimental\n0\nSimulated\n0\n";
}

// The same document with another energy per channel.
std::string WithGain(std::string document, const std::string& perChannel)
{
    // The pattern must occur in the document. The first match is used, and at + 1 is its "2", so
    // exactly that one character becomes the new energy per channel.
    const size_t at = document.find("\n2 100\n");
    return document.replace(at + 1, 1, perChannel);
}

// Each bad document must fail as a whole document through ReadTVDFile. The same file read by
// ReadSetupFile must then fail too, with setup and projectile unchanged.
TEST_F(RefusedValues, OldTextDocumentsAndSetupFiles)
{
    // Besides the value, range faults carry their limits, for example "(1 to 1000000 keV)" for
    // 1e-300 or 1e12, and "(0.001 to 1000000 keV per channel)" for 0, -2 or 1e-9. The cases for
    // nan and inf give no range.
    struct Case {
        // Only the reason's start is given: 4 rad is 229.18... degrees, and the case need not
        // spell out the remaining digits or any text after them.
        std::string text, reason; // the reason's start
    } cases[] = {
        {OldDocument("nan", "100", "1"), "Setup incident energy = nan"},
        {OldDocument("-2000", "100", "1"), "Setup incident energy = -2000"},
        {OldDocument("inf", "100", "1"), "Setup incident energy = +Inf"},
        {OldDocument("1e-300", "100", "1"), "Setup incident energy = 1e-300 (1 to 1000000 keV)"},
        {OldDocument("1e12", "100", "1"), "Setup incident energy = 1e+12 (1 to 1000000 keV)"},
        {WithGain(OldDocument("2000", "100", "1"), "0"),
         "Setup calibration energy per channel = 0 (0.001 to 1000000 keV per channel)"},
        {WithGain(OldDocument("2000", "100", "1"), "-2"),
         "Setup calibration energy per channel = -2 (0.001 to 1000000 keV per channel)"},
        {WithGain(OldDocument("2000", "100", "1"), "1e-9"),
         "Setup calibration energy per channel = 1e-09 (0.001 to 1000000 keV per channel)"},
        {OldDocument("2000", "100", "nan"), "Target layer 1 element 1 concentration = nan"},
        {OldDocument("2000", "100", "inf"), "Target layer 1 element 1 concentration = +Inf"},
        {OldDocument("2000", "-1", "1"), "Target layer 1 thickness = -1"},
        {OldDocument("2000", "nan", "1"), "Target layer 1 thickness = nan"},
        // 4 rad is some 229 degrees: beyond the dialog's 180
        {OldDocument("2000", "100", "1", "4"), "Setup scattering angle theta = 229.18"},
    };
    const std::string file = path("doc.tvd");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        testsupport::writeFile(file, c.text);
        testsupport::TDocumentModel m;
        m.calc.Reset();
        // An out parameter that ReadTVDFile requires; its value is not checked here.
        bool crsecsRead = false;
        Simio::TTVDChart chart;
        EXPECT_FALSE(Simio::ReadTVDFile(file, m.setup, m.calc, m.projectile, m.target, m.foil, m.list, chart, m.spectra,
                                        crsecsRead));
        std::string message = LastMessage();
        EXPECT_NE(message.find("Unable to read file " + file + "."), std::string::npos) << message;
        // rfind(c.reason, 0) returns 0 only when the reason is the very start of the second line,
        // so this is a prefix match.
        EXPECT_EQ(Reason(message).rfind(c.reason, 0), 0u) << message;

        // The setup alone is refused as well, and stays as it was.
        TSetup setup;
        // Planted values: energy 1234 and a hydrogen projectile (Z 1). The file's projectile line
        // starts with 2, so a read that got as far as the projectile would change Z.
        setup.E0 = 1234;
        TElement projectile;
        projectile.GetAtomData("H", false);
        EXPECT_FALSE(Simio::ReadSetupFile(file, setup, projectile));
        EXPECT_EQ(setup.E0, 1234);
        EXPECT_EQ(projectile.Z, 1);
    }
    {
        // Counts no detector gives are left out of the measured spectrum, with a remark.
        std::string counts = OldDocument("2000", "100", "1");
        // 15 is the length of "Experimental\n0\n". It is swapped for three channels whose middle
        // count, 1e308, no detector gives.
        counts.replace(counts.find("Experimental\n0\n"), 15, "Experimental\n3\n0 5\n1 1e308\n2 7\n");
        testsupport::writeFile(file, counts);
        testsupport::TDocumentModel m;
        m.calc.Reset();
        bool crsecsRead = false;
        Simio::TTVDChart chart;
        ASSERT_TRUE(Simio::ReadTVDFile(file, m.setup, m.calc, m.projectile, m.target, m.foil, m.list, chart, m.spectra,
                                       crsecsRead))
            << LastMessage();
        // The document still opens, and the remark names channel 1 and the value, printed as
        // 1e+308.
        EXPECT_NE(LastMessage().find("Channel 1 of the measured spectrum holds 1e+308 counts"), std::string::npos);
        EXPECT_EQ(m.spectra.ExpSpectrum->Data[0], 5);
        // The refused channel is kept as 0 rather than removed, so channels 0 and 2 stay at their
        // own indices with 5 and 7.
        EXPECT_EQ(m.spectra.ExpSpectrum->Data[1], 0);
        EXPECT_EQ(m.spectra.ExpSpectrum->Data[2], 7);
    }
    // An infinite target layer is a model value, so this document reads. Layers are indexed from
    // 1.
    testsupport::writeFile(file, OldDocument("2000", "+Inf", "1"));
    testsupport::TDocumentModel m;
    m.calc.Reset();
    bool crsecsRead = false;
    Simio::TTVDChart chart;
    ASSERT_TRUE(
        Simio::ReadTVDFile(file, m.setup, m.calc, m.projectile, m.target, m.foil, m.list, chart, m.spectra, crsecsRead))
        << LastMessage();
    EXPECT_TRUE(std::isinf(m.target.Layer(1).D));
}

// XML documents and layer files: the layer reader used to leave out an entry
// with a negative or unusable concentration and read "ok" with no element.
std::string XmlLayerDocument(const std::string& layer, const std::string& beam = "")
{
    // Wraps one layer's content and an optional beam or calibration text. That text sits inside
    // <spectrum>, before an empty <data/>.
    return R"(<?xml version="1.0"?><idf xmlns="http://idf.schemas.itn.pt" xmlns:t="http://www.orlavik.org/tarvex">)"
           "<sample><structure><layeredstructure><layers><layer>" +
           layer + "</layer></layers></layeredstructure></structure><spectra><spectrum>" + beam +
           "<data/></spectrum></spectra></sample></idf>";
}

std::string XmlLayer(const std::string& thickness, const std::string& concentration)
{
    // A thickness in 1e15at/cm2 and one Si entry given as a fraction. The reader converts units,
    // which is why -100 comes back as -100.00000000000001.
    return "<layerthickness units=\"1e15at/cm2\">" + thickness +
           "</layerthickness><layerelements><layerelement><name>Si</name><concentration units=\"fraction\">" +
           concentration + "</concentration></layerelement></layerelements>";
}

// The energy calibration of a spectrum: offset 0 keV and the given energy per channel.
std::string XmlGain(const std::string& perChannel)
{
    // Two calibration parameters in order: the offset in keV, then the energy per channel in
    // keV/channel.
    return "<calibrations><energycalibrations><energycalibration><calibrationparameters>"
           "<calibrationparameter units=\"keV\">0</calibrationparameter>"
           "<calibrationparameter units=\"keV/channel\">" +
           perChannel +
           "</calibrationparameter></calibrationparameters></energycalibration></energycalibrations>"
           "</calibrations>";
}

// Each bad XML text is read three ways, and each must fail: as a document, as a layer file into a
// planted layer, and as a target file into a target holding that layer.
TEST_F(RefusedValues, XmlDocumentsAndLayerFiles)
{
    // Element faults read "Layer 1 element Si", while thickness and setup faults read "Target
    // layer 1" or "Setup". The 1e-9 case is matched only up to "= 1" because the converted value
    // prints with more digits. 0.0005 prints as 5e-04.
    struct Case {
        std::string text, reason;
    } cases[] = {
        {XmlLayerDocument(XmlLayer("100", "-0.5")), "Layer 1 element Si concentration = -0.5"},
        {XmlLayerDocument(XmlLayer("100", "Nan")), "Layer 1 element Si concentration = nan"},
        {XmlLayerDocument(XmlLayer("100", "+Inf")), "Layer 1 element Si concentration = +Inf"},
        // (the thickness passes through the unit conversion: -100.00000000000001)
        {XmlLayerDocument(XmlLayer("-100", "1")), "Target layer 1 thickness = -100"},
        {XmlLayerDocument(XmlLayer("Nan", "1")), "Target layer 1 thickness = nan"},
        {XmlLayerDocument(XmlLayer("100", "1"), "<beam><beamenergy units=\"keV\">Nan</beamenergy></beam>"),
         "Setup incident energy = nan"},
        {XmlLayerDocument(XmlLayer("100", "1"), "<beam><beamenergy units=\"keV\">-Inf</beamenergy></beam>"),
         "Setup incident energy = -Inf"},
        {XmlLayerDocument(XmlLayer("100", "1"),
                          "<geometry><scatteringangle units=\"degree\">200</scatteringangle></geometry>"),
         "Setup scattering angle theta = 200"},
        // Beam energies and energies per channel beyond the limits every entry holds to.
        {XmlLayerDocument(XmlLayer("100", "1"), "<beam><beamenergy units=\"keV\">1e-300</beamenergy></beam>"),
         "Setup incident energy = 1e-300 (1 to 1000000 keV)"},
        {XmlLayerDocument(XmlLayer("100", "1"), "<beam><beamenergy units=\"keV\">1e12</beamenergy></beam>"),
         "Setup incident energy = 1e+12 (1 to 1000000 keV)"},
        {XmlLayerDocument(XmlLayer("100", "1"), XmlGain("0")),
         "Setup calibration energy per channel = 0 (0.001 to 1000000 keV per channel)"},
        {XmlLayerDocument(XmlLayer("100", "1"), XmlGain("-2")),
         "Setup calibration energy per channel = -2 (0.001 to 1000000 keV per channel)"},
        // (1e-9 keV reads back through the unit conversion as 1.0000000000000002e-09)
        {XmlLayerDocument(XmlLayer("100", "1"), XmlGain("1e-9")), "Setup calibration energy per channel = 1"},
        {XmlLayerDocument(XmlLayer("100", "1"), XmlGain("0.0005")),
         "Setup calibration energy per channel = 5e-04 (0.001 to 1000000 keV per channel)"},
    };
    const std::string file = path("layer.xlay");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        testsupport::TDocumentModel m;
        // ReadText takes the document as a string; a refused value must give Failed, not Ok.
        EXPECT_EQ(m.ReadText(c.text), Idfio::TReadResult::Failed);
        EXPECT_EQ(Reason(LastMessage()).rfind(c.reason, 0), 0u) << LastMessage();

        testsupport::writeFile(file, c.text);
        TLayer sentinel;
        Sentinel(sentinel);
        // ReadIDFLayerFile takes the pointer by reference. Here it points at the planted layer, so
        // a refusal must leave that layer as it is. With nullptr, as in the round-trip test, the
        // caller deletes the layer it gets back.
        TLayer* layer = &sentinel;
        EXPECT_FALSE(Idfio::ReadIDFLayerFile(file, layer));
        const std::string message = LastMessage();
        EXPECT_NE(message.find("Unable to read file " + file + "."), std::string::npos) << message;
        EXPECT_EQ(Reason(message).rfind(c.reason, 0), 0u) << message;
        ExpectSentinel(sentinel);

        TTarget target;
        // The target holds the planted layer as its only layer, so any change the target reader
        // makes would show on that layer.
        target.AddLayer(&sentinel);
        TTarget* t = &target;
        EXPECT_FALSE(Idfio::ReadIDFTargetFile(file, t));
        // ASSERT stops before Layer(1) if the reader removed or added layers.
        ASSERT_EQ(target.NumLayers(), 1);
        ExpectSentinel(target.Layer(1));
    }
    // A concentration of 0 is an absent entry, as before.
    testsupport::TDocumentModel m;
    // A zero concentration, followed by a further empty <layerelements/>, must still read Ok: zero
    // is not among the refused values.
    ASSERT_EQ(m.ReadText(XmlLayerDocument(XmlLayer("100", "0") + "<layerelements/>")), Idfio::TReadResult::Ok)
        << LastMessage();
}

// An infinite thickness written by the XML writer and by the text writer must read back as
// infinite through the matching reader.
TEST_F(RefusedValues, InfiniteThicknessStillRoundTrips)
{
    TLayer layer;
    testsupport::MakeLayer(layer, std::numeric_limits<double>::infinity(), {{"Si", 1.0}});
    const std::string xml = path("inf.xlay");
    ASSERT_TRUE(Idfio::WriteIDFLayerFile(TemplateFile(), xml, &layer)) << LastMessage();
    // Starts as nullptr, so the layer read back is set by the reader; it is deleted at the end.
    TLayer* back = nullptr;
    ASSERT_TRUE(Idfio::ReadIDFLayerFile(xml, back)) << LastMessage();
    EXPECT_TRUE(std::isinf(back->D));
    delete back;

    const std::string text = path("inf.lay");
    // Writes the same layer to the text form and reads it back into a fresh layer.
    ASSERT_TRUE(Simio::WriteLayerFile(text, layer, true)) << LastMessage();
    TLayer again;
    ASSERT_TRUE(Simio::ReadLayerFile(text, again, true)) << LastMessage();
    EXPECT_TRUE(std::isinf(again.D));
}

// Each one-layer sample text must fail. The reason must match exactly, and the target's planted
// layer must be kept. This reader reports an element's "amount" rather than a concentration.
TEST_F(RefusedValues, RumpSampleFiles)
{
    struct Case {
        std::string text, reason;
    } cases[] = {
        {"LAYER 1 THICK nan /CM2 COMP Si 1 /", "Layer 1 thickness = nan"},
        {"LAYER 1 THICK -5 /CM2 COMP Si 1 /", "Layer 1 thickness = -5"},
        {"LAYER 1 THICK 100 /CM2 COMP Si -1 /", "Layer 1 element Si amount = -1"},
        {"LAYER 1 THICK 100 /CM2 COMP Si inf /", "Layer 1 element Si amount = +Inf"},
    };
    const std::string file = path("sample.lcm");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        testsupport::writeFile(file, c.text);
        TTarget target, foil;
        TLayer sentinel;
        Sentinel(sentinel);
        target.AddLayer(&sentinel);
        // Arguments are the target, then the foil, then the file.
        EXPECT_FALSE(Rumpio::ReadRUMP_LCMFile(target, foil, file));
        EXPECT_EQ(Reason(LastMessage()), c.reason);
        ASSERT_EQ(target.NumLayers(), 1);
        ExpectSentinel(target.Layer(1));
    }
}

// Documents of other programs that hold nothing usable: one in another XML
// namespace is refused naming it (it used to open as an empty document); one
// without a beam energy opens with a remark and leaves the energy to the
// user; counts no detector gives are left out with a remark naming the
// channel and the value, and the rest of the document opens.
TEST_F(RefusedValues, ForeignDocumentsThatHoldNothingUsable)
{
    // One valid layer and an empty spectrum. The refused cases put only a different root element
    // in front of it.
    const std::string layer = XmlLayer("100", "1");
    const std::string body = "<sample><structure><layeredstructure><layers><layer>" + layer +
                             "</layer></layers></layeredstructure></structure><spectra><spectrum><data/></spectrum>"
                             "</spectra></sample></idf>";
    // Roots the reader must refuse. The reason names the namespace found, or says there is none,
    // beside the namespace expected.
    const struct {
        const char* what;
        std::string root;
        std::string reason;
    } refused[] = {
        {"another namespace", R"(<idf xmlns="http://example.org/other">)",
         "Its root element idf is in the namespace \"http://example.org/other\", not in the IBA data format's "
         "namespace \"http://idf.schemas.itn.pt\"."},
        {"no namespace", "<idf>",
         "Its root element idf is in no namespace, not in the IBA data format's namespace "
         "\"http://idf.schemas.itn.pt\"."},
    };
    const std::string file = path("foreign.xml");
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        testsupport::writeFile(file, R"(<?xml version="1.0"?>)" + c.root + body);
        testsupport::TDocumentModel m;
        // Planted energy; a refused document must not change it.
        m.setup.E0 = 1234;
        EXPECT_EQ(m.ReadFile(file), Idfio::TReadResult::Failed);
        const std::string message = LastMessage();
        EXPECT_NE(message.find("Unable to read file " + file + "."), std::string::npos) << message;
        EXPECT_EQ(Reason(message), c.reason);
        EXPECT_EQ(m.setup.E0, 1234);
    }

    // The remark expected when the beam energy is blank, missing or has no units.
    const std::string noEnergy = "The document gives no beam energy: enter the incident energy in the setup before "
                                 "calculating.";
    // Documents that must open Ok with a remark: three without a usable energy, and two with one
    // bad count in a three-channel spectrum.
    const struct {
        const char* what;
        std::string spectrum; // inside <spectrum>
        std::string remark;
    } opened[] = {
        {"blank beam energy", R"(<beam><beamenergy units="keV"></beamenergy></beam><data/>)", noEnergy},
        {"blank beam energy without units", "<beam><beamenergy/></beam><data/>", noEnergy},
        {"no beam energy", "<beam><beamparticle>4He</beamparticle></beam><data/>", noEnergy},
        {"counts 1e308",
         R"(<beam><beamenergy units="keV">2000</beamenergy></beam>)"
         "<data><simpledata><x>0 1 2</x><y>5 1e308 7</y></simpledata></data>",
         "Channel 1 of the measured spectrum holds 1e+308 counts (no detector counts more than 1e+12 in a channel); "
         "the channel is left out."},
        {"counts not a number",
         R"(<beam><beamenergy units="keV">2000</beamenergy></beam>)"
         "<data><simpledata><x>0 1 2</x><y>5 nan 7</y></simpledata></data>",
         "Channel 1 of the measured spectrum holds nan counts (no detector counts more than 1e+12 in a channel); "
         "the channel is left out."},
    };
    for (const auto& c : opened) {
        SCOPED_TRACE(c.what);
        testsupport::writeFile(file, R"(<?xml version="1.0"?><idf xmlns="http://idf.schemas.itn.pt">)"
                                     "<sample><structure><layeredstructure><layers><layer>" +
                                         layer + "</layer></layers></layeredstructure></structure><spectra><spectrum>" +
                                         c.spectrum + "</spectrum></spectra></sample></idf>");
        testsupport::TDocumentModel m;
        ASSERT_EQ(m.ReadFile(file), Idfio::TReadResult::Ok) << LastMessage();
        EXPECT_NE(LastMessage().find(c.remark), std::string::npos) << LastMessage();
        EXPECT_EQ(m.target.NumLayers(), 1);
        // Without an energy, E0 stays 0. Otherwise the energy is 2000 and the bad channel 1 holds
        // 0, while channels 0 and 2 keep 5 and 7.
        if (c.remark == noEnergy) {
            EXPECT_EQ(m.setup.E0, 0);
        } else {
            EXPECT_EQ(m.setup.E0, 2000);
            // ASSERT keeps Data from being read through a missing spectrum.
            ASSERT_TRUE(m.spectra.ExpSpectrum);
            EXPECT_EQ(m.spectra.ExpSpectrum->Data[0], 5);
            EXPECT_EQ(m.spectra.ExpSpectrum->Data[1], 0);
            EXPECT_EQ(m.spectra.ExpSpectrum->Data[2], 7);
        }
    }
}

} // namespace

namespace {

// Text a document's reader cannot use leaves the field unset with a remark
// quoting it (where it used to become a default, 0 or 180°, without a word),
// and the calculation's check names the field; layers beyond those the
// program holds are named in a remark.
TEST_F(RefusedValues, UnreadableTextIsLeftUnsetWithARemark)
{
    // A valid energy of 2000 with a scattering angle that is not a number.
    const std::string setupPart = "<beam><beamenergy units=\"keV\">2000</beamenergy></beam><geometry>"
                                  "<scatteringangle units=\"degree\">abc</scatteringangle></geometry>";
    // The remark comes from the reader. The finding comes from Modelcheck, and it must begin with
    // the field and "= unset".
    struct Case {
        std::string text, remark, finding;
    } cases[] = {
        {XmlLayerDocument(XmlLayer("590,5", "1")), "Layer 1: the thickness \"590,5\" is no number the program can read",
         "Target layer 1 thickness = unset"},
        {XmlLayerDocument(XmlLayer("0x250", "1")), "Layer 1: the thickness \"0x250\" is no number",
         "Target layer 1 thickness = unset"},
        {XmlLayerDocument(XmlLayer("1e400", "1")), "Layer 1: the thickness \"1e400\" is no number",
         "Target layer 1 thickness = unset"},
        {XmlLayerDocument("<layerthickness units=\"furlongs\">590</layerthickness><layerelements><layerelement>"
                          "<name>Si</name></layerelement></layerelements>"),
         "Layer 1: the thickness \"590\" is given in \"furlongs\", which is no unit the program knows",
         "Target layer 1 thickness = unset"},
        {XmlLayerDocument(XmlLayer("100", "1"), setupPart), "The scattering angle \"abc\" is no number",
         "Setup scattering angle theta = unset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remark);
        testsupport::TDocumentModel m;
        // Unreadable text does not fail the read; it must give Ok plus a remark quoting the text.
        ASSERT_EQ(m.ReadText(c.text), Idfio::TReadResult::Ok) << LastMessage();
        EXPECT_NE(LastMessage().find(c.remark), std::string::npos) << LastMessage();
        // The target is checked first. Only when it has no finding is the setup checked, with the
        // calculation limits. The theta case therefore needs its valid layer of 100 and 1 to reach
        // the setup check.
        std::string finding = Modelcheck::FirstInvalidTargetValue("Target", m.target);
        if (finding.empty())
            finding = Modelcheck::FirstInvalidSetupValue(m.setup, Modelcheck::TLimits::Calculation);
        EXPECT_EQ(finding.rfind(c.finding, 0), 0u) << finding;
    }

    // 10001 layers: the first 10000 are taken, and a remark names the cut.
    std::string layers;
    // 10001 one-element layers, each with thickness 1 and concentration 1, one more than the 10000
    // the program holds.
    for (int i = 0; i < 10001; ++i)
        layers += "<layer>" + XmlLayer("1", "1") + "</layer>";
    const std::string many = R"(<?xml version="1.0"?><idf xmlns="http://idf.schemas.itn.pt">)"
                             "<sample><structure><layeredstructure><layers>" +
                             layers +
                             "</layers></layeredstructure></structure><spectra><spectrum><data/></spectrum>"
                             "</spectra></sample></idf>";
    testsupport::TDocumentModel m;
    ASSERT_EQ(m.ReadText(many), Idfio::TReadResult::Ok) << LastMessage();
    // The first 10000 are kept, and the read still gives Ok.
    EXPECT_EQ(m.target.NumLayers(), 10000);
    // The remark gives both counts and the last layer kept.
    EXPECT_NE(LastMessage().find("The document holds 10001 layers; the program holds 10000: the layers after layer "
                                 "10000 were left out."),
              std::string::npos)
        << LastMessage();
}

} // namespace
