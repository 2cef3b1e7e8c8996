// Every numeric and choice field of a saved document, set in turn to what a
// damaged or hostile file holds (-1, 0, 1e308, nan, blank, a word, a decimal
// comma), reopened and calculated as a script would, in-process over the
// started program: each case is read as written (saving the model gives the
// value back), opened with a remark that quotes the text, or refused with its
// reason; a calculation that answers true has a spectrum of finite counts,
// and one with no count at all says so.
#include "automationfixture.h"

#include "datafiles/xml/xmlio.h"
#include "desktop/chart/rbschart.h"
#include "desktop/mainwindow/mainform.h"
#include "engine/modelcheck.h"
#include "support/testsupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// 10e15 Au/cm², 2 MeV 4He at 165°, saved by the program.
const char* const FieldsDocument = TARVEX_TEST_DATA_DIR "/automation/thinfilm.xtvd";

const char* const FieldValues[] = {"-1", "0", "1e308", "NaN", "", "abc", "590,5"};

// Parts of the document that hold no model value (spectra, chart, names,
// values the reader derives or does not read).
bool NotAModelField(const std::string& name)
{
    static const char* const skipped[] = {
        "notes", "attributes", "elementsandmolecules", "simpledata", "graphics", "processeddata", "chisquareevaluation",
        "scaling", "subspectra", "legendoutsideofchart", "description", "beamparticle", "beamZ", "beammass", "nlayers",
        "Tschalareffect", "version", "calibrationmode", "datamode", "channelmode", "geometrytype", "fileformat",
        "filename", "name", "simulationtype", "crosssectionframe", "crosssectiontype", "log", "initialtargetparticle",
        "incidentparticle", "exitparticle", "finaltargetparticle",
        // (the program's documents give the beam spread as its two halves, which the reader takes)
        "beamenergyspread"};
    for (const char* s : skipped)
        if (name == s)
            return true;
    return false;
}

// A field's place: element names from the root with the position among equal siblings.
struct TFieldPlace {
    std::string Path;
    xmlNodePtr Node;
};

std::string NodeName(xmlNodePtr n) { return reinterpret_cast<const char*>(n->name); }

void CollectFields(xmlNodePtr n, const std::string& path, std::vector<TFieldPlace>& out, bool blank = false)
{
    std::map<std::string, int> seen;
    bool children = false;
    for (xmlNodePtr c = n->children; c != nullptr; c = c->next) {
        if (c->type != XML_ELEMENT_NODE)
            continue;
        children = true;
        const std::string name = NodeName(c);
        const std::string here = path + "/" + name + "[" + std::to_string(++seen[name]) + "]";
        if (!NotAModelField(name))
            CollectFields(c, here, out, blank);
    }
    if (!children && (blank || !Uidf::IDFGetContent(n).empty()))
        out.push_back({path, n});
}

// The fields that hold a value; with `blank`, the blank ones too.
std::vector<TFieldPlace> Fields(xmlDocPtr doc, bool blank = false)
{
    std::vector<TFieldPlace> out;
    CollectFields(xmlDocGetRootElement(doc), "", out, blank);
    return out;
}

xmlNodePtr FindField(xmlDocPtr doc, const std::string& path)
{
    for (const TFieldPlace& f : Fields(doc, true))
        if (f.Path == path)
            return f.Node;
    return nullptr;
}

using desktoptest::Contains;
using desktoptest::Joined;

} // namespace

class DocumentFieldsTest : public AutomationObjectsTest {
protected:
    // The spectrum the chart shows after a calculation: every channel finite, and its sum.
    bool FiniteSpectrum(double& sum) const
    {
        sum = 0;
        const QCPGraph* g = form->RBSChart()->SimSeries;
        for (int i = 0; i < TRBSChart::PointCount(g); ++i) {
            const double y = TRBSChart::PointY(g, i);
            if (!std::isfinite(y))
                return false;
            sum += y;
        }
        return true;
    }
};

TEST_F(DocumentFieldsTest, EveryFieldIsReadAsWrittenRemarkedOrRefused)
{
    const std::string original = testsupport::readFile(FieldsDocument);
    const TDocPtr model = Uidf::IDFGetDocFromMemory(original);
    ASSERT_TRUE(model);
    // The film with a rough layer (a Gamma distribution of 2e15 at/cm² FWHM)
    // gives the width of its thickness distribution, which the model holds
    // as its square.
    std::string rough = original;
    for (const auto& [was, is] :
         {std::pair<std::string, std::string>{"<tarvex:hasroughness>false", "<tarvex:hasroughness>true"},
          {"<tarvex:distribution>none", "<tarvex:distribution>Gamma"},
          {"</layerthickness>", "</layerthickness><layeruniformity units=\"1e15at/cm2\" "
                                "mode=\"FWHM\">2</layeruniformity>"}}) {
        ASSERT_NE(rough.find(was), std::string::npos) << was;
        rough.replace(rough.find(was), was.size(), is);
    }
    const TDocPtr roughModel = Uidf::IDFGetDocFromMemory(rough);
    ASSERT_TRUE(roughModel);
    // (each field with the document it is taken from)
    std::vector<std::pair<const std::string*, std::string>> paths;
    for (const TFieldPlace& f : Fields(model.get()))
        paths.push_back({&original, f.Path});
    ASSERT_GT(paths.size(), 40u);
    for (const TFieldPlace& f : Fields(roughModel.get()))
        if (f.Path.find("/layeruniformity[") != std::string::npos)
            paths.push_back({&rough, f.Path});
    ASSERT_EQ(paths.back().first, &rough);

    const std::string file = path("field.xtvd"), saved = path("saved.xtvd");
    int cases = 0, read = 0, remarked = 0, refused = 0, refusedByCalculation = 0;
    for (const auto& [source, place] : paths) {
        for (const char* value : FieldValues) {
            SCOPED_TRACE(place + " = \"" + value + "\"");
            ++cases;
            const TDocPtr doc = Uidf::IDFGetDocFromMemory(*source);
            xmlNodePtr field = FindField(doc.get(), place);
            ASSERT_NE(field, nullptr);
            const std::string before = Uidf::IDFGetContent(field);
            Uidf::IDFWriteContent(field, std::string(value));
            std::string text;
            ASSERT_TRUE(Uidf::SaveXMLToString(doc.get(), text));
            testsupport::writeFile(file, text);

            TakeMessages();
            const bool opened = app->Open(QString::fromStdString(file), -1);
            const std::vector<std::string> openMessages = TakeMessages();
            // The substrate's width of tilts opens only within the half-circle.
            const bool substrateWidth = place.find("/substraterougness[1]/width[") != std::string::npos;
            if (substrateWidth) {
                const double given = Uidf::IDFStrToFloat(value, 0);
                EXPECT_EQ(opened, given >= 0 && given <= 180) << Joined(openMessages);
            }
            if (!opened) {
                ++refused;
                EXPECT_TRUE(Contains(openMessages, "Unable to read file " + file + ".\r\n")) << Joined(openMessages);
                if (source == &rough) {
                    EXPECT_TRUE(Contains(openMessages, "Layer 1 roughness = ") &&
                                Contains(openMessages, " (0 to 1e+100 ×1e15 at/cm²)"))
                        << Joined(openMessages);
                }
                if (substrateWidth) {
                    // (in degrees, as the document gives it)
                    EXPECT_TRUE(Contains(openMessages, "Target substrate roughness = " +
                                                           Modelcheck::ValueText(Uidf::IDFStrToFloat(value, 0)) +
                                                           " (0 to 180°)"))
                        << Joined(openMessages);
                }
                continue;
            }
            const bool remark = Contains(openMessages, "Document read with remarks While reading " + file + ":");
            if (remark) {
                ++remarked;
                // A text that is no number is quoted (a blank one is said to be blank).
                const bool number = !std::isnan(Uidf::IDFStrToFloat(value, std::nan("")));
                const std::string quoted = *value ? "\"" + std::string(value) + "\"" : std::string("is blank");
                // (a blank beam energy is no beam energy, a blank exit angle is derived from the others)
                const bool blankAsAbsent = !*value && (Contains(openMessages, "gives no beam energy") ||
                                                       Contains(openMessages, "exit angle was derived"));
                EXPECT_TRUE(number || Contains(openMessages, quoted) || blankAsAbsent ||
                            (!*value && Contains(openMessages, "\"\"")))
                    << Joined(openMessages);
            } else {
                ++read;
                // Read as written: the model saved again gives the value back.
                ASSERT_TRUE(app->SaveAs(QString::fromStdString(saved), 0));
                const TDocPtr back = Uidf::IDFGetDocFromMemory(testsupport::readFile(saved));
                ASSERT_TRUE(back);
                xmlNodePtr again = FindField(back.get(), place);
                const std::string written = again != nullptr ? Uidf::IDFGetContent(again) : std::string("(none)");
                const double want = Uidf::IDFStrToFloat(value, std::nan("")), got = Uidf::IDFStrToFloat(written, 1e300);
                const bool sameNumber = !std::isnan(want) && std::fabs(got - want) <= 1e-9 * std::fabs(want);
                // The solid angle is saved as the aperture gives it; the
                // particles times solid angle are what the model holds.
                const bool solidAngle = place.find("/solidangle[") != std::string::npos && want == 0;
                EXPECT_TRUE(sameNumber || written == value || solidAngle)
                    << "opened without a remark as \"" << written << "\" (was \"" << before << "\")";
            }
            TakeMessages();
            const bool calculated = app->CalculateSpectrumFast();
            const std::vector<std::string> calcMessages = TakeMessages();
            if (!calculated) {
                ++refusedByCalculation;
                EXPECT_FALSE(calcMessages.empty());
                continue;
            }
            double sum = 0;
            EXPECT_TRUE(FiniteSpectrum(sum)) << Joined(calcMessages);
            if (sum == 0) {
                EXPECT_TRUE(Contains(calcMessages, "holds no count")) << Joined(calcMessages);
            }
        }
    }
    std::printf("Document fields: %zu fields, %d cases: %d read as written, %d opened with a remark, %d refused "
                "on opening; %d of those opened refused by the calculation\n",
                paths.size(), cases, read, remarked, refused, refusedByCalculation);
}
