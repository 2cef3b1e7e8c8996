// Saving documents: the previous file survives every failure, the backup
// lies beside the document, and the writer fills or prunes the template.
#include "datafiles/xml/idfio.h"
#include "datafiles/xml/xmlio.h"
#include "datafilesfixture.h"

#include "engine/spectrum.h"
#include "physics/calc.h"
#include "physics/element.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using namespace Idfio;

namespace {

// Saved documents are inspected through the reader's own navigation.
struct Saved {
    explicit Saved(const std::string& file) : doc(Uidf::IDFGetDoc(file)) {}
    int Count(const std::string& xpath) const
    {
        return Xmlutils::NumberOfNodesInSet(Xmlutils::GetNodeSet(doc.get(), xpath));
    }
    std::string Text(const std::string& xpath) const
    {
        return Uidf::IDFGetContent(Xmlutils::GetNodeFromSet(Xmlutils::GetNodeSet(doc.get(), xpath), 1));
    }
    std::string Units(const std::string& xpath) const
    {
        return Uidf::IDFGetUnits(Xmlutils::GetNodeFromSet(Xmlutils::GetNodeSet(doc.get(), xpath), 1));
    }
    TDocPtr doc;
};

const std::string kSpectrum = "//idf:sample/idf:spectra/idf:spectrum";
const std::string kDetector = kSpectrum + "/idf:detection/idf:detector";

void AddLayer(TTarget& t, const char* symbol, double D)
{
    TLayer l;
    TElement e;
    e.GetAtomData(symbol, true);
    e.c = 1;
    l.AddElement(&e);
    l.D = D;
    t.AddLayer(&l);
}

// A document of this program's own as another program leaves it: a molecule
// with fit bounds, an element of that program's namespace and a reference to
// the data file the counts came from.
std::string WithAdditions(std::string text)
{
    auto insertAfter = [&](const std::string& at, const std::string& what) {
        const size_t p = text.find(at);
        EXPECT_NE(p, std::string::npos) << at;
        if (p != std::string::npos)
            text.insert(p + at.size(), what);
    };
    insertAfter("<elementsandmolecules>", "<molecules><molecule><name>SiO2</name><concentrationmin>0.5"
                                          "</concentrationmin><concentrationmax>1</concentrationmax></molecule>"
                                          "</molecules>");
    insertAfter("<sample>", "<o:mark xmlns:o=\"http://example.org/other\">fitted</o:mark>");
    insertAfter("<data>", "<datafile><filename>run17.dat</filename></datafile>");
    return text;
}

} // namespace

class IdfSave : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        QDir().mkpath(QString::fromStdString(path("docs")));
    }
    // Writes a document holding only `target` (and what `edit` sets up).
    bool Write(const std::string& templateFile, const std::string& file, bool backup = false,
               const std::function<void(TDocumentObjects&)>& edit = {})
    {
        TDocumentObjects o;
        o.Target = &target;
        if (edit)
            edit(o);
        TChartSettings chart;
        return WriteIDFFile(templateFile, file, o, chart, backup);
    }
    TTarget target;
};

TEST_F(IdfSave, FailedSaveKeepsThePreviousFileByteForByte)
{
    const std::string doc = path("docs/report.xtvd");
    AddLayer(target, "Si", 1000);
    ASSERT_TRUE(Write(TemplateFile(), doc));
    const std::string before = testsupport::readFile(doc);
    ASSERT_FALSE(before.empty());

    testsupport::writeFile(path("garbage.xml"), "this is <not xml");
    testsupport::writeFile(path("other.xml"), "<?xml version=\"1.0\"?><template/>");
    const std::string upperCaseDoc = path("docs/REPORT.XTVD");
    const struct {
        std::string templateFile;
        std::string message;
    } cases[] = {
        {path("missing.xml"),
         "Unable to read template file Unable to read the template file " + path("missing.xml") +
             ".\r\nThis is not a valid IBA data format (IDF) file or the file could not be found."},
        {path("garbage.xml"),
         "Unable to read template file Unable to read the template file " + path("garbage.xml") +
             ".\r\nThis is not a valid IBA data format (IDF) file or the file could not be found."},
        {path("other.xml"), "Unable to read template file Unable to read the template file " + path("other.xml") +
                                ".\r\nThis is not a valid IBA data format (IDF) file or the file could not be found."},
        {upperCaseDoc, "Unable to write to file Unable to write to file " + doc +
                           ".\r\nThis file already exists and cannot be overwritten."},
    };
    target.Description = "changed";
    for (const auto& c : cases) {
        EXPECT_FALSE(Write(c.templateFile, doc)) << c.templateFile;
        EXPECT_EQ(LastMessage(), c.message);
        EXPECT_EQ(testsupport::readFile(doc), before) << c.templateFile;
    }
    // Unusable templates are left alone.
    EXPECT_TRUE(QFile::exists(QString::fromStdString(path("garbage.xml"))));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(path("other.xml"))));
    // No temporary files are left behind.
    EXPECT_EQ(QDir(QString::fromStdString(path("docs"))).entryList(QDir::Files), QStringList{"report.xtvd"});

    // An unwritable folder (not testable as root, who may write anywhere).
    if (geteuid() != 0) {
        QFile::setPermissions(QString::fromStdString(path("docs")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        EXPECT_FALSE(Write(TemplateFile(), doc));
        QFile::setPermissions(QString::fromStdString(path("docs")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_EQ(testsupport::readFile(doc), before);
    }
    // Saves that cannot create their file report false.
    EXPECT_FALSE(Write(TemplateFile(), path("no/such/folder/x.xtvd")));
    EXPECT_FALSE(Write(TemplateFile(), path("docs"))); // a folder of that name
    EXPECT_TRUE(QDir(QString::fromStdString(path("docs"))).exists());
}

TEST_F(IdfSave, BackupLiesBesideTheDocument)
{
    const std::string doc = path("docs/a.xtvd");
    AddLayer(target, "Si", 1000);
    target.Description = "first";
    ASSERT_TRUE(Write(TemplateFile(), doc, true)); // nothing to back up yet
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path("docs/a.bak.xtvd"))));
    const std::string first = testsupport::readFile(doc);
    target.Description = "second";
    const QString savedCwd = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(dir()));
    const bool ok = Write(TemplateFile(), doc, true);
    QDir::setCurrent(savedCwd);
    ASSERT_TRUE(ok);
    EXPECT_EQ(testsupport::readFile(path("docs/a.bak.xtvd")), first);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path("a.bak.xtvd")))); // not in the working directory
    EXPECT_NE(testsupport::readFile(doc).find(">second<"), std::string::npos);

    // Each document of the folder keeps its own backup, of its own kind.
    const std::string run = path("docs/run.xml");
    ASSERT_TRUE(Write(TemplateFile(), run, true));
    ASSERT_TRUE(Write(TemplateFile(), run, true));
    EXPECT_EQ(testsupport::readFile(path("docs/a.bak.xtvd")), first);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(path("docs/run.bak.xml"))));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path("docs/backup.xtvd"))));

    // A backup that cannot be made is reported; the document is still saved safely.
    QFile::remove(QString::fromStdString(path("docs/a.bak.xtvd")));
    QDir().mkpath(QString::fromStdString(path("docs/a.bak.xtvd")));
    target.Description = "third";
    EXPECT_TRUE(Write(TemplateFile(), doc, true));
    EXPECT_EQ(LastMessage(), "Unable to create backup Unable to create the backup file " + path("docs/a.bak.xtvd") +
                                 ".\r\nIs a directory.");
    EXPECT_NE(testsupport::readFile(doc).find(">third<"), std::string::npos);
}

// What a save over a file would drop is named from the file: further
// spectra, another program's simulations, constraints and notes that are not
// this program's, and every element of another program's document that the
// program does not write back (molecules and their fit bounds, a reaction
// list, the collected charge, a data-file reference, the beam's charge state,
// an element of another namespace, a value the reader cannot read, which
// the writer writes blank); a document of this program's own holds none of
// them, nor does another program's document that holds only what the
// program writes back.
TEST_F(IdfSave, WhatASaveOverAFileWouldDropIsNamed)
{
    AddLayer(target, "Si", 1000);
    const std::string own = path("docs/own.xml");
    ASSERT_TRUE(Write(TemplateFile(), own));
    ASSERT_TRUE(Write(TemplateFile(), own)); // its note of the writer is no note of another program
    const std::string constrained = path("docs/constrained.xml");
    testsupport::writeFile(constrained, "<?xml version=\"1.0\"?><idf xmlns=\"http://idf.schemas.itn.pt\"><notes/>"
                                        "<sample><spectra><spectrum><data/><fit><constraints>"
                                        "<constraint>a</constraint><constraint>b</constraint>"
                                        "</constraints></fit></spectrum></spectra></sample></idf>");
    testsupport::writeFile(path("docs/text.xml"), "no <xml");
    // Another program's document of what the program writes back: geometry,
    // beam, detector, calibration, times, layers and counts.
    const std::string body =
        "<attributes><filename>whole.xml</filename><filetype>idf</filetype><idfversion>1</idfversion></attributes>"
        "<sample><description>Au on Si</description><structure><layeredstructure><layers><layer>"
        "<layerthickness units=\"1e15at/cm2\">100</layerthickness><layerelements><layerelement><name>Au</name>"
        "<concentration units=\"fraction\">1</concentration></layerelement></layerelements></layer></layers>"
        "</layeredstructure></structure><spectra><spectrum><beam><beamparticle>4He</beamparticle>"
        "<beamenergy units=\"keV\">2000</beamenergy><beamfluence units=\"#particles\">1e13</beamfluence></beam>"
        "<geometry><geometrytype>IBM</geometrytype><incidenceangle units=\"degree\">0</incidenceangle>"
        "<scatteringangle units=\"degree\">165</scatteringangle></geometry><detection><detector>"
        "<solidangle units=\"msr\">1</solidangle></detector></detection><calibrations><energycalibrations>"
        "<energycalibration><calibrationparameters><calibrationparameter units=\"keV\">20</calibrationparameter>"
        "<calibrationparameter units=\"keV/channel\">2</calibrationparameter></calibrationparameters>"
        "</energycalibration></energycalibrations></calibrations><log><realtime units=\"s\">100</realtime></log>"
        "<data><channelmode>left</channelmode><simpledata><x>0 1 2</x><y>3 5 7</y></simpledata></data>"
        "EXTRA</spectrum></spectra></sample>";
    auto document = [&](const std::string& extra) {
        std::string text = body;
        text.replace(text.find("EXTRA"), 5, extra);
        return "<?xml version=\"1.0\"?><idf xmlns=\"http://idf.schemas.itn.pt\" "
               "xmlns:o=\"http://example.org/other\">" +
               text + "</idf>";
    };
    const std::string whole = path("docs/whole.xml"), other = path("docs/other.xml");
    testsupport::writeFile(whole, document(""));
    testsupport::writeFile(other, document("<o:extra>1</o:extra><density>2</density>"));
    // A value the reader cannot read (a decimal comma) is left unset, and the
    // writer writes its element blank: a save over the file drops it. A
    // blank one loses nothing.
    auto thickness = [&](const std::string& value) {
        std::string text = document("");
        text.replace(text.find(">100<"), 5, ">" + value + "<");
        return text;
    };
    const std::string comma = path("docs/comma.xml"), blank = path("docs/blank.xml");
    testsupport::writeFile(comma, thickness("100,5"));
    testsupport::writeFile(blank, thickness(" "));
    const struct {
        std::string file;
        std::string dropped;
    } cases[] = {
        {own, ""},
        {path("docs/missing.xml"), ""},
        {path("docs/text.xml"), ""},
        {path("docs"), ""},
        {testsupport::testDataFile("datafiles/foreign_copt.xml"),
         "1 layer, 1 charge state of the beam and 1 collected charge"},
        {testsupport::testDataFile("datafiles/foreign_two_spectra_notes.xml"),
         "1 further spectrum, 1 simulation of another program and 2 notes"},
        {testsupport::testDataFile("datafiles/foreign_molecules_reactions.xml"),
         "2 molecules, 2 listed reactions, 1 collected charge, 1 data-file reference and 6 fit bounds "
         "(concentrationmin, concentrationmax, depthmin, depthmax)"},
        {constrained, "2 constraints"},
        {whole, ""},
        {other, "1 <extra> element and 1 <density> element"},
        {comma, "1 <layerthickness> element"},
        {blank, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WhatSavingOverDrops(c.file), c.dropped) << c.file;
}

// What a save over a file drops is what the writer leaves out of the model
// the file reads as. A layer's thickness variation is written back only for
// a layer whose roughness is on: another program's layer without the switch
// (or with it off) loses it, one with the switch on keeps it, and in a
// target of two layers the one without the switch is named whichever place
// it holds. A document of this program's own into which another program
// wrote its additions (a molecule with fit bounds, an element of its own
// namespace, a data-file reference) loses them as well, and so does a value
// whose element the writer keeps but leaves blank for the model read.
TEST_F(IdfSave, WhatASaveDropsIsWhatTheWriterLeavesOut)
{
    auto layer = [](const std::string& extra) {
        return "<layer><layerthickness units=\"1e15at/cm2\">1000</layerthickness>" + extra +
               "<layerelements><layerelement><name>Si</name><concentration units=\"fraction\">1</concentration>"
               "</layerelement></layerelements></layer>";
    };
    const std::string varied = "<layeruniformity units=\"1e15at/cm2\" mode=\"FWHM\">60</layeruniformity>";
    const std::string on = varied + "<t:hasroughness>true</t:hasroughness>";
    const std::string off = varied + "<t:hasroughness>false</t:hasroughness>";
    auto document = [](const std::string& layers) {
        return "<?xml version=\"1.0\"?><idf xmlns=\"http://idf.schemas.itn.pt\" "
               "xmlns:t=\"http://www.orlavik.org/tarvex\"><sample><structure><layeredstructure><layers>" +
               layers +
               "</layers></layeredstructure></structure><spectra><spectrum><beam><beamparticle>4He</beamparticle>"
               "<beamenergy units=\"keV\">2000</beamenergy></beam><data><simpledata><x>0 1 2</x><y>3 5 7</y>"
               "</simpledata></data></spectrum></spectra></sample></idf>";
    };
    const struct {
        const char* name;
        std::string layers;
        std::string dropped;
    } cases[] = {
        {"smooth layer", layer(""), ""},
        {"variation without the switch", layer(varied), "1 <layeruniformity> element"},
        {"variation with the switch off", layer(off), "1 <layeruniformity> element"},
        {"variation with the switch on", layer(on), ""},
        {"the first of two layers without the switch", layer(varied) + layer(on), "1 <layeruniformity> element"},
        {"the second of two layers without the switch", layer(on) + layer(varied), "1 <layeruniformity> element"},
        {"two layers without the switch", layer(varied) + layer(off), "2 <layeruniformity> elements"},
        {"two layers with the switch on", layer(on) + layer(on), ""},
    };
    const std::string file = path("docs/varied.xml");
    for (const auto& c : cases) {
        testsupport::writeFile(file, document(c.layers));
        EXPECT_EQ(WhatSavingOverDrops(file), c.dropped) << c.name;
    }

    // A value the writer leaves blank for the model read is dropped as well:
    // the legend of a simulation that is none of this program's kinds, where
    // that of the total simulation is read and written back.
    auto native = [](const std::string& simulation) {
        return "<?xml version=\"1.0\"?><idf xmlns=\"http://idf.schemas.itn.pt\" "
               "xmlns:t=\"http://www.orlavik.org/tarvex\"><attributes><filename>legend.xtvd</filename>"
               "<t:filetype>xtvd</t:filetype><t:xtvdversionnr>1.1</t:xtvdversionnr></attributes><sample><spectra>"
               "<spectrum><data><simpledata><x>0 1 2</x><y>3 5 7</y></simpledata></data><process><simulations>"
               "<simulation>" +
               simulation + "</simulation></simulations></process></spectrum></spectra></sample></idf>";
    };
    const struct {
        const char* name;
        std::string simulation;
        std::string dropped;
    } legends[] = {
        {"legend of a simulation of no kind", "<t:graphics><t:legend>Theirs</t:legend></t:graphics>",
         "1 <legend> element"},
        {"blank legend of a simulation of no kind", "<t:graphics><t:legend> </t:legend></t:graphics>", ""},
        {"legend of the total simulation",
         "<simulationtype>total</simulationtype><t:graphics><t:legend>Theirs</t:legend></t:graphics>", ""},
    };
    const std::string legendFile = path("docs/legend.xtvd");
    for (const auto& c : legends) {
        testsupport::writeFile(legendFile, native(c.simulation));
        EXPECT_EQ(WhatSavingOverDrops(legendFile), c.dropped) << c.name;
    }

    // Named at opening the whole document; a part read from the file (its
    // layer) makes no such remark.
    testsupport::writeFile(file, document(layer(varied)));
    {
        TSetup setup;
        TCalc calc;
        TElement projectile;
        TTarget read;
        TListOfSpectra spectra;
        spectra.CreateEmptySpectra();
        TDocumentObjects o;
        o.Setup = &setup;
        o.Calc = &calc;
        o.Projectile = &projectile;
        o.Target = &read;
        o.Spectra = &spectra;
        TChartSettings chart;
        LastMessage();
        ASSERT_EQ(ReadIDFFile(file, o, chart), TReadResult::Ok);
        EXPECT_NE(LastMessage().find("The document holds what Tarvex does not keep: 1 <layeruniformity> element."),
                  std::string::npos);
        TLayer* part = nullptr;
        ASSERT_TRUE(ReadIDFLayerFile(file, part));
        EXPECT_EQ(LastMessage().find("does not keep"), std::string::npos);
        delete part;
    }

    // This program's document with another program's additions.
    const std::string own = path("docs/own.xtvd");
    AddLayer(target, "Si", 1000);
    ASSERT_TRUE(Write(TemplateFile(), own));
    ASSERT_EQ(WhatSavingOverDrops(own), "");
    testsupport::writeFile(own, WithAdditions(testsupport::readFile(own)));
    EXPECT_EQ(WhatSavingOverDrops(own), "1 <mark> element, 1 molecule, 1 data-file reference and 2 fit bounds "
                                        "(concentrationmin, concentrationmax)");
}

// Saved over twice with the backup on, a document of this program's own into
// which another program wrote its additions keeps them in a backup: the
// backup that holds them is no earlier save of the document, so the second
// save's backup takes the next name. An unedited earlier save in the
// backup's name is replaced, as before.
TEST_F(IdfSave, AnotherProgramsAdditionsToADocumentSurviveTwoSaves)
{
    const std::string run = path("docs/run.xtvd"), bak = path("docs/run.bak.xtvd"), bak2 = path("docs/run.bak2.xtvd");
    AddLayer(target, "Si", 1000);
    target.Description = "saved";
    ASSERT_TRUE(Write(TemplateFile(), run));
    const std::string edited = WithAdditions(testsupport::readFile(run));
    testsupport::writeFile(run, edited);
    target.Description = "first";
    ASSERT_TRUE(Write(TemplateFile(), run, true));
    EXPECT_EQ(testsupport::readFile(bak), edited);
    const std::string first = testsupport::readFile(run);
    target.Description = "second";
    ASSERT_TRUE(Write(TemplateFile(), run, true));
    EXPECT_EQ(testsupport::readFile(bak), edited);
    EXPECT_EQ(testsupport::readFile(bak2), first);
    // (the unedited earlier save in run.bak2.xtvd is the backup's place now)
    target.Description = "third";
    ASSERT_TRUE(Write(TemplateFile(), run, true));
    EXPECT_EQ(testsupport::readFile(bak), edited);
    EXPECT_NE(testsupport::readFile(bak2).find(">second<"), std::string::npos);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path("docs/run.bak3.xtvd"))));
}

// An earlier save of a document in the backup's name is replaced by the next
// backup only where it holds nothing the writer does not write back for the
// model it reads as. Hand edits the reader passes over keep it (the next
// backup takes the next free name): a second value where the writer writes
// one, a thickness variation on a layer whose roughness is off while another
// layer's is on, an attribute the writer writes at no element of that place,
// a comment or an instruction beyond the template's; none of them is named
// as dropped, so that no save over the document is refused for them. What
// loses nothing keeps the name free: the save as it was, other indentation,
// an element without a value, a value changed, the template's comment. A
// layer without elements, which the reader leaves out, leaves its list
// unpaired: the earlier save is still one, and a second value beside it is
// still found.
TEST_F(IdfSave, ABackupHoldingWhatTheWriterDoesNotWriteBackIsNeverReplaced)
{
    const std::string run = path("docs/run.xtvd"), bak = path("docs/run.bak.xtvd"), bak2 = path("docs/run.bak2.xtvd");
    auto model = [&](bool emptyLayer) {
        target.DeleteAllLayer();
        TLayer rough;
        TElement si;
        si.GetAtomData("Si", true);
        si.c = 1;
        rough.AddElement(&si);
        rough.D = 1000;
        rough.LayerRoughness.RoughnessType = RoughnessTypGamma;
        rough.s2 = std::pow(60 / 2.354820045031, 2);
        target.AddLayer(&rough);
        AddLayer(target, "Au", 100);
        if (emptyLayer) {
            TLayer empty;
            empty.D = 50;
            target.AddLayer(&empty);
        }
    };
    // (`at`: the text after whose `nth` occurrence `insert` goes, or which
    // `replace` replaces)
    const std::string comment =
        "<!-- Template of the TARVEX native data file. Every document the program writes starts as a copy of this "
        "file; elements that the program does not fill are kept as they are. -->";
    const struct {
        const char* name;
        bool emptyLayer;
        std::string at;
        int nth;
        std::string insert, replace;
        bool kept;
    } cases[] = {
        {"the save as it was", false, "", 0, "", "", false},
        {"other indentation", false, "<layers>", 1, "\n\n\t  ", "", false},
        {"an element without a value", false, "</layerthickness>", 1, "<layerthickness/>", "", false},
        {"a second value", false, "</layerthickness>", 1, "<layerthickness>777.125</layerthickness>", "", true},
        {"a value changed", false, "1.00000000000000E+0003</layerthickness>", 1, "", "1234.5</layerthickness>", false},
        {"a thickness variation where the roughness is off", false, "</layerthickness>", 2,
         "<layeruniformity units=\"1e15at/cm2\" mode=\"FWHM\">61.25</layeruniformity>", "", true},
        {"an attribute on a value", false, "<layerthickness units=\"1e15at/cm2\">", 1, "",
         "<layerthickness units=\"1e15at/cm2\" error=\"2.5\">", true},
        {"an attribute of another namespace", false, "<layer>", 1, "",
         "<layer xmlns:ext=\"http://example.org/ext\" ext:fitted=\"yes\">", true},
        {"a comment", false, "<sample>", 1, "<!-- measured on the 3rd of May -->", "", true},
        {"an instruction", false, "<sample>", 1, "<?fitlog run=\"17\"?>", "", true},
        {"the template's comment", false, comment, 1, "", comment, false},
        {"the template's comment twice", false, comment, 1, comment, "", true},
        {"a layer the reader leaves out", true, "", 0, "", "", false},
        {"a layer the reader leaves out and a second value", true, "</layerthickness>", 2,
         "<layerthickness>777.125</layerthickness>", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& f : {run, bak, bak2})
            QFile::remove(QString::fromStdString(f));
        model(c.emptyLayer);
        target.Description = "earlier";
        ASSERT_TRUE(Write(TemplateFile(), run));
        std::string text = testsupport::readFile(run);
        if (!c.at.empty()) {
            size_t p = std::string::npos;
            for (int i = 0; i < c.nth; ++i)
                p = text.find(c.at, p == std::string::npos ? 0 : p + 1);
            ASSERT_NE(p, std::string::npos);
            if (c.replace.empty())
                text.insert(p + c.at.size(), c.insert);
            else
                text.replace(p, c.at.size(), c.replace);
        }
        testsupport::writeFile(bak, text);
        target.Description = "now";
        ASSERT_TRUE(Write(TemplateFile(), run));
        EXPECT_EQ(WhatSavingOverDrops(bak), "");
        EXPECT_EQ(BackupNameFor(run, false), c.kept ? bak2 : bak);
        const std::string now = testsupport::readFile(run);
        ASSERT_TRUE(Write(TemplateFile(), run, true));
        EXPECT_EQ(testsupport::readFile(bak), c.kept ? text : now);
        EXPECT_EQ(QFile::exists(QString::fromStdString(bak2)), c.kept);
        if (c.kept) {
            EXPECT_EQ(testsupport::readFile(bak2), now);
        }
    }
}

// A backup name that holds a symbolic link never counts as holding the
// backup, wherever the link points (to the file itself, to another file, to
// nothing): the original's bytes end in a regular file of the next free name,
// and the link and what it points to stay as they were. A hard link to the
// file holds the original's bytes and is the backup, as a regular file of
// them is. The same for another program's file (backup required) and for
// this program's document (backup asked for).
TEST_F(IdfSave, ABackupNameThatIsALinkNeverHoldsTheBackup)
{
    AddLayer(target, "Si", 1000);
    const std::string elsewhere = path("elsewhere.xml");
    const std::string foreignBytes =
        testsupport::readFile(testsupport::testDataFile("datafiles/foreign_molecules_reactions.xml"));
    enum class At { SymlinkToFile, SymlinkElsewhere, DanglingSymlink, HardLink, Nothing };
    const struct {
        const char* name;
        At at;
        bool backupAtBak; // the original's bytes end in run.bak (else run.bak2)
    } cases[] = {
        {"symbolic link to the file", At::SymlinkToFile, false},
        {"symbolic link to another file", At::SymlinkElsewhere, false},
        {"symbolic link to nothing", At::DanglingSymlink, false},
        {"hard link to the file", At::HardLink, true},
        {"nothing", At::Nothing, true},
    };
    int n = 0;
    for (const bool foreign : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (foreign ? ", another program's file" : ", own document"));
            const std::string folder = path("links" + std::to_string(n++));
            QDir().mkpath(QString::fromStdString(folder));
            const std::string ext = foreign ? ".xml" : ".xtvd";
            const std::string run = folder + "/run" + ext, bak = folder + "/run.bak" + ext,
                              bak2 = folder + "/run.bak2" + ext;
            if (foreign) {
                testsupport::writeFile(run, foreignBytes);
            } else {
                target.Description = "earlier";
                ASSERT_TRUE(Write(TemplateFile(), run));
            }
            const std::string original = testsupport::readFile(run);
            testsupport::writeFile(elsewhere, "another file");
            std::string pointsTo;
            if (c.at == At::SymlinkToFile)
                pointsTo = run;
            else if (c.at == At::SymlinkElsewhere)
                pointsTo = elsewhere;
            else if (c.at == At::DanglingSymlink)
                pointsTo = folder + "/nowhere" + ext;
            if (!pointsTo.empty()) {
                ASSERT_EQ(symlink(pointsTo.c_str(), bak.c_str()), 0);
            } else if (c.at == At::HardLink) {
                ASSERT_EQ(link(run.c_str(), bak.c_str()), 0);
            }
            target.Description = "saved";
            ASSERT_TRUE(Write(TemplateFile(), run, true));
            EXPECT_NE(testsupport::readFile(run).find(">saved<"), std::string::npos);
            const std::string held = c.backupAtBak ? bak : bak2;
            struct stat st {};
            ASSERT_EQ(lstat(held.c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(testsupport::readFile(held), original);
            if (!pointsTo.empty()) {
                std::array<char, 4096> target{};
                const ssize_t len = readlink(bak.c_str(), target.data(), target.size());
                EXPECT_EQ(std::string(target.data(), len > 0 ? size_t(len) : 0), pointsTo);
            } else {
                EXPECT_FALSE(QFile::exists(QString::fromStdString(bak2)));
            }
            EXPECT_EQ(testsupport::readFile(elsewhere), "another file");
            EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(folder + "/nowhere" + ext)));
        }
    }
}

// Saved over three times, another program's file that holds what the program
// does not keep stays whole in a backup, made on the first save whether the
// backup preference is on or off and never replaced by a later save. Where
// the backup's name holds a file that is no earlier save of this document
// (another program's file, a document of another name), that file stays as
// it is and the backup takes the next free name; an earlier save of this
// document is replaced, as a backup is. A file the program writes back
// whole gets a backup only as the preference asks.
TEST_F(IdfSave, AnotherProgramsFileSurvivesInABackupThatNoSaveReplaces)
{
    const std::string run = path("docs/run.xml"), bak = path("docs/run.bak.xml"), bak2 = path("docs/run.bak2.xml");
    const std::string original =
        testsupport::readFile(testsupport::testDataFile("datafiles/foreign_molecules_reactions.xml"));
    const std::string otherForeign = testsupport::readFile(testsupport::testDataFile("datafiles/foreign_copt.xml"));
    AddLayer(target, "Si", 1000);
    // What the backup's name holds before the first save: "" none, "foreign"
    // another program's file, "named" this program's document of that name,
    // "earlier" this program's earlier save of run.xml.
    for (const std::string taken : {"", "foreign", "named", "earlier"}) {
        for (const bool preference : {true, false}) {
            SCOPED_TRACE(taken + (preference ? ", backups on" : ", backups off"));
            for (const std::string& f : {run, bak, bak2})
                QFile::remove(QString::fromStdString(f));
            if (taken == "foreign") {
                testsupport::writeFile(bak, otherForeign);
            } else if (taken == "named") {
                ASSERT_TRUE(Write(TemplateFile(), bak));
            } else if (taken == "earlier") {
                ASSERT_TRUE(Write(TemplateFile(), run));
                ASSERT_TRUE(QFile::rename(QString::fromStdString(run), QString::fromStdString(bak)));
            }
            const std::string before = QFile::exists(QString::fromStdString(bak)) ? testsupport::readFile(bak) : "";
            testsupport::writeFile(run, original);
            const bool kept = taken == "foreign" || taken == "named";
            const std::string backup = kept ? bak2 : bak;
            EXPECT_EQ(BackupNameFor(run, true), backup);
            for (const char* description : {"first", "second", "third"}) {
                target.Description = description;
                ASSERT_TRUE(Write(TemplateFile(), run, preference)) << description;
                EXPECT_NE(testsupport::readFile(run).find(std::string(">") + description + "<"), std::string::npos);
                EXPECT_EQ(testsupport::readFile(backup), original) << description;
                if (kept) {
                    EXPECT_EQ(testsupport::readFile(bak), before) << description;
                }
            }
        }
    }
    // A file written back whole gets a backup only as the preference asks,
    // beside the document of another name that holds the backup's name.
    for (const std::string& f : {run, bak, bak2, path("docs/run.bak3.xml")})
        QFile::remove(QString::fromStdString(f));
    ASSERT_TRUE(Write(TemplateFile(), bak));
    const std::string named = testsupport::readFile(bak);
    ASSERT_EQ(WhatSavingOverDrops(testsupport::testDataFile("datafiles/foreign_copt.xml")),
              "1 layer, 1 charge state of the beam and 1 collected charge");
    std::string whole = otherForeign;
    // (the layer of an element that is none is left out as well)
    const std::string unknown = "<layer>\n        <layerthickness units=\"1e15at/cm2\">50</layerthickness>\n"
                                "        <layerelements>\n          <layerelement><name>Qz</name><concentration "
                                "units=\"fraction\">1</concentration></layerelement>\n        </layerelements>\n"
                                "      </layer>";
    for (const std::string& cut : {std::string("<beamchargestate>1</beamchargestate>"),
                                   std::string("<log><collectedcharge>5</collectedcharge></log>"), unknown}) {
        ASSERT_NE(whole.find(cut), std::string::npos) << cut;
        whole.erase(whole.find(cut), cut.size());
    }
    testsupport::writeFile(run, whole);
    ASSERT_EQ(WhatSavingOverDrops(run), "");
    EXPECT_EQ(BackupNameFor(run, false), bak2);
    target.Description = "whole, once";
    ASSERT_TRUE(Write(TemplateFile(), run, false));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(bak2)));
    const std::string once = testsupport::readFile(run);
    target.Description = "whole, twice";
    ASSERT_TRUE(Write(TemplateFile(), run, true));
    EXPECT_EQ(testsupport::readFile(bak2), once);
    EXPECT_EQ(testsupport::readFile(bak), named);
}

// Saved over twice, another program's file stays whole in the backup: the
// second save does not copy the first one's file over it.
TEST_F(IdfSave, TheBackupOfAnotherProgramsFileSurvivesTheNextSave)
{
    const std::string run = path("docs/run.xml");
    const std::string original =
        testsupport::readFile(testsupport::testDataFile("datafiles/foreign_two_spectra_notes.xml"));
    testsupport::writeFile(run, original);
    AddLayer(target, "Si", 1000);
    for (const char* description : {"first", "second", "third"}) {
        target.Description = description;
        ASSERT_TRUE(Write(TemplateFile(), run, true)) << description;
        EXPECT_EQ(testsupport::readFile(path("docs/run.bak.xml")), original) << description;
        EXPECT_NE(testsupport::readFile(run).find(std::string(">") + description + "<"), std::string::npos);
    }
}

TEST_F(IdfSave, WriterPrunesOptionalParts)
{
    const std::string doc = path("x.xtvd");
    TSetup setup;
    ASSERT_TRUE(Write(TemplateFile(), doc, false, [&](TDocumentObjects& o) {
        setup.DetectorType = 0;
        setup.TReal = 0;
        setup.TLive = 0;
        o.Setup = &setup;
    }));
    Saved s(doc);
    ASSERT_NE(s.doc, nullptr);
    EXPECT_EQ(s.Count(kSpectrum + "/idf:detection/idf:stoppingfoil"), 0); // foil without layers
    EXPECT_EQ(s.Count(kSpectrum + "/idf:beam/idf:beamfoil"), 0);          // window without layers
    EXPECT_EQ(s.Count(kDetector + "/idf:tof"), 0);
    EXPECT_EQ(s.Count(kDetector + "/tarvex:elspec"), 0);
    EXPECT_EQ(s.Count(kDetector + "/idf:detectorlayers"), 0); // infinitely thick detector
    EXPECT_EQ(s.Count(kSpectrum + "/idf:log/idf:realtime"), 0);
    EXPECT_EQ(s.Count(kSpectrum + "/idf:log/idf:livetime"), 0);
    EXPECT_EQ(s.Count(kSpectrum + "/idf:log/idf:starttime"), 0);
    EXPECT_EQ(s.Count(kSpectrum + "/idf:calibrations/idf:detectorefficiencies"), 0);
    EXPECT_EQ(s.Count("//tarvex:stoppingfactors"), 0);
    EXPECT_EQ(s.Text("//idf:attributes/tarvex:filetype"), "xtvd");
    EXPECT_EQ(s.Text("//idf:attributes/tarvex:xtvdversionnr"), "1.1");
    EXPECT_EQ(s.Text("//idf:attributes/idf:filename"), "x.xtvd");
    EXPECT_EQ(s.Count("//idf:simulation"), 2); // total and pile-up
    EXPECT_EQ(s.Count("//idf:simulation/tarvex:chisquareevaluation"), 0);
}

TEST_F(IdfSave, WriterFillsDetectorSpectrumAndLayerDetails)
{
    const std::string doc = path("y.xtvd");
    TSetup setup;
    TTarget foil;
    TListOfSpectra spectra;
    const struct {
        double distance;
        const char* solidAngle;
        double fluence;
    } cases[] = {
        {100.0, " 1.00000000000000E+0001", 1e9 / 0.01}, // 10 x 10 mm at 100 mm: 10 msr
        {0.0, " 1.00000000000000E+0000", 1e9 / 0.001},  // no distance: 1 msr
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Write(TemplateFile(), doc, false, [&](TDocumentObjects& o) {
            setup.DetectorType = 1;
            setup.DetectorGeometry.ApertureWidth = 10;
            setup.DetectorGeometry.ApertureHeight = 10;
            setup.DetectorGeometry.ApertureShape = 1;
            setup.DetectorGeometry.Distance = c.distance;
            setup.NdO = 1e9;
            o.Setup = &setup;
            target.Reset();
            AddLayer(target, "Si", 1000);
            target.Layer(1).StopFactor.SetFactor(2, 0.9);
            foil.Reset();
            AddLayer(foil, "Al", 100);
            o.Foil = &foil;
            spectra.CreateEmptySpectra();
            spectra.ExpSpectrum->HighChannel = 3;
            spectra.ExpSpectrum->Data[3] = 2.5;
            o.Spectra = &spectra;
        }));
        Saved s(doc);
        EXPECT_EQ(s.Text(kDetector + "/idf:solidangle"), std::string(c.solidAngle).substr(1));
        EXPECT_EQ(s.Units(kDetector + "/idf:solidangle"), "msr");
        EXPECT_NEAR(Uidf::IDFStrToFloat(s.Text(kSpectrum + "/idf:beam/idf:beamfluence"), 0), c.fluence,
                    c.fluence * 1e-14);
        EXPECT_EQ(s.Count(kDetector + "/idf:tof/idf:toflength"), 1);
        EXPECT_EQ(s.Count(kDetector + "/tarvex:elspec"), 0);
        EXPECT_EQ(s.Text(kSpectrum + "/idf:data/idf:simpledata/idf:x"), "0 1 2 3");
        EXPECT_EQ(Uidf::IDFStrToFloatArray(s.Text(kSpectrum + "/idf:data/idf:simpledata/idf:y")),
                  (std::vector<double>{0, 0, 0, 2.5}));
        EXPECT_EQ(s.Text(kSpectrum + "/idf:data/idf:channelmode"), "left");
        EXPECT_EQ(s.Count(kSpectrum + "/idf:detection/idf:stoppingfoil/idf:foillayers/idf:layer"), 1);
        EXPECT_EQ(s.Count("//idf:layers/idf:layer/tarvex:stoppingfactors/tarvex:stoppingfactor"), 1);
        EXPECT_EQ(s.Text("//tarvex:stoppingfactor/tarvex:factorion"), "He");
        EXPECT_EQ(s.Text("//idf:elementsandmolecules/idf:elements/idf:nelements"), "1");
        EXPECT_EQ(s.Text("//idf:elementsandmolecules/idf:elements/idf:element/idf:name"), "Si");
    }
}
