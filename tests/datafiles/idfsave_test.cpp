// Saving documents: the previous file survives every failure, the backup
// lies beside the document, and the writer fills or prunes the template.
#include "datafiles/xml/idfio.h"
#include "datafiles/xml/xmlio.h"
#include "datafilesfixture.h"

#include "engine/spectrum.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <QDir>
#include <QFile>

#include <cstring>
#include <functional>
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
// an element of another namespace); a document of this program's own holds
// none of them, nor does another program's document that holds only what
// the program writes back.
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
    const struct {
        std::string file;
        std::string dropped;
    } cases[] = {
        {own, ""},
        {path("docs/missing.xml"), ""},
        {path("docs/text.xml"), ""},
        {path("docs"), ""},
        {testsupport::testDataFile("datafiles/foreign_copt.xml"), "1 charge state of the beam and 1 collected charge"},
        {testsupport::testDataFile("datafiles/foreign_two_spectra_notes.xml"),
         "1 further spectrum, 1 simulation of another program and 2 notes"},
        {testsupport::testDataFile("datafiles/foreign_molecules_reactions.xml"),
         "2 molecules, 2 listed reactions, 1 collected charge, 1 data-file reference and 6 fit bounds "
         "(concentrationmin, concentrationmax, depthmin, depthmax)"},
        {constrained, "2 constraints"},
        {whole, ""},
        {other, "1 <extra> element and 1 <density> element"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WhatSavingOverDrops(c.file), c.dropped) << c.file;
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
              "1 charge state of the beam and 1 collected charge");
    std::string whole = otherForeign;
    for (const char* cut : {"<beamchargestate>1</beamchargestate>", "<log><collectedcharge>5</collectedcharge></log>"})
        whole.erase(whole.find(cut), std::strlen(cut));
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
