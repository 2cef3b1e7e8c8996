// Document commands of the main window: the editing dialogs close with the
// document they edit, the file commands through the file dialogs, failed
// saves, documents handed over as bytes, RUMP sample descriptions, and a
// calculation right after opening another program's document.
#include "desktopfixture.h"

#include "datafiles/legacy/simio.h"
#include "datafiles/xml/idfio.h"
#include "desktop/chart/rbschart.h"
#include "desktop/dialogs/setupcalculationform.h"
#include "desktop/dialogs/targetform.h"
#include "desktop/mainwindow/mainform.h"
#include "engine/modelobjects.h"
#include "engine/simulate.h"
#include "engine/spectrum.h"
#include "foundation/globals.h"
#include "foundation/windowkit/filedialogs.h"
#include "foundation/windowkit/widgetpresenters.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <sys/stat.h>
#include <unistd.h>

using desktoptest::Contains;
using desktoptest::Joined;

namespace {

bool Exists(const std::string& name) { return QFileInfo::exists(QString::fromStdString(name)); }

} // namespace

class DocumentsTest : public DesktopTest {
protected:
    // A native document: `layers` silicon layers of 1000e15 at/cm^2 and the
    // beam's energy step dEin (keV).
    std::string WriteDocument(const std::string& name, int layers, double dEin)
    {
        TTarget target;
        for (int i = 0; i < layers; ++i)
            AddLayer(target, {{14, 1.0}}, 1000);
        TCalc calc;
        calc.SetEqual(*Calc);
        calc.dEin = dEin;
        TListOfSpectra spectra;
        spectra.CreateEmptySpectra();
        Idfio::TDocumentObjects o;
        o.Setup = ::Setup;
        o.Projectile = Projectile;
        o.Calc = &calc;
        o.Target = &target;
        o.Spectra = &spectra;
        Idfio::TChartSettings chart;
        const std::string file = path(name);
        EXPECT_TRUE(Idfio::WriteIDFFile(Path->IDFTemplateFileName(), file, o, chart, false));
        return file;
    }
    // An old text document with one gold layer.
    std::string WriteOldDocument(const std::string& name)
    {
        TTarget target;
        AddLayer(target, {{79, 1.0}}, 300);
        TSpectrum exp, sim;
        exp.HighChannel = sim.HighChannel = 9;
        Simio::TTVDChart chart;
        const std::string file = path(name);
        EXPECT_TRUE(Simio::WriteTVDFile(file, *::Setup, *Calc, *Projectile, target, *Foil, *ListOfCrSecs, chart,
                                        {&exp, &sim}, false));
        return file;
    }
    static void ShowEditingDialogs()
    {
        ShowTargetForm(0);
        SetupCalculationForm->ShowForm();
        QCoreApplication::processEvents();
        ASSERT_TRUE(TargetForm->isVisible());
        ASSERT_TRUE(SetupCalculationForm->isVisible());
    }
    // The dialogs are closed; shown again and cancelled they keep the model.
    static void ExpectClosedAndCancelKeeps(int layers, double dEin)
    {
        EXPECT_FALSE(TargetForm->isVisible());
        EXPECT_FALSE(SetupCalculationForm->isVisible());
        ShowEditingDialogs();
        TargetForm->CancelClick();
        SetupCalculationForm->CancelClick();
        QCoreApplication::processEvents();
        EXPECT_EQ(Target->NumLayers(), layers);
        EXPECT_DOUBLE_EQ(Calc->dEin, dEin);
    }
    static std::string ReadBytes(const std::string& name)
    {
        QFile f(QString::fromStdString(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }
};

TEST_F(DocumentsTest, OpeningOrNewClosesTheDialogsOfTheOldDocument)
{
    const std::string a = WriteDocument("a.xtvd", 2, 33);
    const std::string b = WriteDocument("b.xtvd", 1, 7.5);
    Filedialogs::TFakeFileDialogs dialogs;
    const std::function<void()> roads[] = {
        [&] {
            dialogs.Answer(QString::fromStdString(b), 1);
            form->Action("&File/&Open...")->trigger();
        },
        [&] { form->OpenDroppedFile(b); },
        [&] { form->OpenTVDFile(b, -1); },
    };
    for (size_t road = 0; road < std::size(roads); ++road) {
        SCOPED_TRACE(road);
        ASSERT_TRUE(form->OpenTVDFile(a, -1));
        ASSERT_EQ(Target->NumLayers(), 2);
        ASSERT_DOUBLE_EQ(Calc->dEin, 33);
        ShowEditingDialogs();
        roads[road]();
        EXPECT_EQ(form->TVDFileName, b);
        ExpectClosedAndCancelKeeps(1, 7.5);
    }

    // New: the empty document's model stays after a Cancel.
    ASSERT_TRUE(form->OpenTVDFile(a, -1));
    ShowEditingDialogs();
    form->FileNewClick();
    TCalc fresh;
    fresh.SetEqual(*Calc);
    ExpectClosedAndCancelKeeps(Target->NumLayers(), fresh.dEin);
    EXPECT_NE(Calc->dEin, 33);
    EXPECT_EQ(Target->NumLayers(), 1);
}

TEST_F(DocumentsTest, FileCommandsGoThroughTheFileDialogs)
{
    const std::string old = WriteOldDocument("old.tvd");
    const std::string xml = WriteDocument("a.xml", 2, 33);
    Filedialogs::TFakeFileDialogs dialogs;
    // Filter entries 1..4 open as by extension, native XML, old text, IBA data format.
    // An XML file opened as old text goes to the XML reader: the old reader's
    // refusal never stands beside an open that succeeds.
    const struct {
        std::string File;
        int Entry;
        bool Opens;
    } opens[] = {
        {old, 1, true}, {old, 2, false}, // the XML reader alone
        {old, 3, true}, {xml, 3, true},  // the old reader, and the XML reader for XML
        {xml, 4, true},
    };
    for (const auto& c : opens) {
        SCOPED_TRACE(c.File + " entry " + std::to_string(c.Entry));
        form->FileNewClick();
        TakeMessages();
        dialogs.Answer(QString::fromStdString(c.File), c.Entry);
        form->FileOpenClick();
        EXPECT_EQ(form->TVDFileName, c.Opens ? c.File : "");
        const auto messages = TakeMessages();
        EXPECT_EQ(Contains(messages, "Unable to read file"), !c.Opens);
    }
    ASSERT_EQ(dialogs.Asked.size(), std::size(opens));
    EXPECT_EQ(dialogs.Asked[0].Kind, Filedialogs::TDialogKind::Open);
    EXPECT_EQ(Filedialogs::QtNameFilters(dialogs.Asked[0].Filter).size(), 4);

    // A missing file: the input error, nothing opened.
    TakeMessages();
    dialogs.Answer(QString::fromStdString(path("gone.xtvd")), 1);
    form->FileOpenClick();
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{" " + path("gone.xtvd") +
                                                       "\r\nThe file could not be found.\r\n"
                                                       "Please check the file name and try again."});

    // Save of an old text document writes the native file beside it.
    ASSERT_TRUE(form->OpenTVDFile(old, -1));
    form->FileSaveClick();
    EXPECT_EQ(form->TVDFileName, path("old.xtvd"));
    EXPECT_TRUE(Exists(path("old.xtvd")));

    // Save as with the IBA entry turns the extension into .xml.
    dialogs.Answer(QString::fromStdString(path("run5.xtvd")), 2);
    form->FileSaveAsClick();
    EXPECT_EQ(form->TVDFileName, path("run5.xml"));
    EXPECT_TRUE(Exists(path("run5.xml")));
    EXPECT_FALSE(Exists(path("run5.xtvd")));

    // An existing file and the overwrite question answered No: nothing written.
    testsupport::writeFile(path("keep.xtvd"), "old bytes");
    HeadlessMessagePresenter().Answers = {mrNo};
    TakeMessages();
    dialogs.Answer(QString::fromStdString(path("keep.xtvd")), 1);
    form->FileSaveAsClick();
    EXPECT_TRUE(Contains(TakeMessages(), "already exists. Overwrite?"));
    EXPECT_EQ(ReadBytes(path("keep.xtvd")), "old bytes");
}

TEST_F(DocumentsTest, AFailedSaveKeepsTheChangesUnsaved)
{
    // A folder that does not exist.
    DataSaved = false;
    TakeMessages();
    EXPECT_FALSE(form->SaveTVDFile(path("missing/doc.xtvd")));
    EXPECT_FALSE(DataSaved);
    EXPECT_TRUE(Contains(TakeMessages(), "Unable to"));

    // A missing template: the old file keeps its bytes.
    testsupport::writeFile(path("doc.xtvd"), "old bytes");
    Path->XMLPath = dir() + "/noxml/";
    DataSaved = false;
    EXPECT_FALSE(form->SaveTVDFile(path("doc.xtvd")));
    EXPECT_FALSE(DataSaved);
    EXPECT_FALSE(TakeMessages().empty());
    EXPECT_EQ(ReadBytes(path("doc.xtvd")), "old bytes");
}

TEST_F(DocumentsTest, AFailedSaveAtTheQuestionKeepsTheDocument)
{
    const std::string other = WriteDocument("other.xtvd", 1, 7.5);
    ASSERT_TRUE(form->OpenTVDFile(WriteDocument("a.xtvd", 2, 33), -1));
    // Changed, and its name now lies in a folder that does not exist.
    form->SetTVDFileName(path("missing/a.xtvd"));
    const std::function<void()> commands[] = {
        [&] { EXPECT_FALSE(form->close()); },
        [&] { form->FileNewClick(); },
        [&] { EXPECT_FALSE(form->OpenDroppedFile(other)); },
    };
    for (size_t i = 0; i < std::size(commands); ++i) {
        SCOPED_TRACE(i);
        DataSaved = false;
        HeadlessMessagePresenter().Answers = {mrYes};
        TakeMessages();
        commands[i]();
        EXPECT_TRUE(Contains(TakeMessages(), "Unable to write to file"));
        EXPECT_FALSE(DataSaved);
        EXPECT_EQ(Target->NumLayers(), 2);
        EXPECT_EQ(form->TVDFileName, path("missing/a.xtvd"));
    }
}

TEST_F(DocumentsTest, AxesWithoutLimitsInTheDocumentScaleToItsSpectrum)
{
    // A foreign IBA data format document: a measured spectrum, no chart values.
    testsupport::writeFile(path("foreign.xml"),
                           "<?xml version=\"1.0\"?><idf xmlns=\"http://idf.schemas.itn.pt\"><sample>"
                           "<structure><layeredstructure><nlayers>1</nlayers><layers><layer>"
                           "<layerthickness units=\"1e15at/cm2\">100</layerthickness><layerelements>"
                           "<layerelement><name>Au</name><concentration units=\"fraction\">1</concentration>"
                           "</layerelement></layerelements></layer></layers></layeredstructure></structure>"
                           "<spectra><spectrum><beam><beamparticle>4He</beamparticle>"
                           "<beamenergy units=\"keV\">2000</beamenergy></beam><data><simpledata>"
                           "<x>0 1 2 3 4 5</x><y>0 10 5000 20 10 0</y></simpledata></data>"
                           "</spectrum></spectra></sample></idf>");
    ASSERT_TRUE(form->OpenTVDFile(path("foreign.xml"), -1));
    EXPECT_GE(form->RBSChart()->yAxis->range().upper, 5000);
    EXPECT_LE(form->RBSChart()->xAxis->range().upper, 100);
}

TEST_F(DocumentsTest, ADocumentHandedOverAsBytesHasNoName)
{
    const std::string a = WriteDocument("a.xtvd", 2, 33);
    const std::string bytes = ReadBytes(WriteDocument("b.xtvd", 1, 7.5));
    ASSERT_TRUE(form->OpenTVDFile(a, -1));

    // Kinds outside 0..2 change nothing.
    for (int kind : {-1, 3}) {
        EXPECT_FALSE(form->OpenTVDStream(bytes, kind));
        EXPECT_EQ(form->TVDFileName, a);
        EXPECT_EQ(Target->NumLayers(), 2);
    }

    Path->LogFilePath = "/logs/stay/";
    DataSaved = false;
    ASSERT_TRUE(form->OpenTVDStream(bytes, 2));
    EXPECT_EQ(form->Caption(), "TARVEX");
    EXPECT_EQ(form->TVDFileName, "");
    EXPECT_TRUE(DataSaved);
    EXPECT_EQ(Path->LogFilePath, "/logs/stay/");
    EXPECT_EQ(Target->NumLayers(), 1);
    EXPECT_DOUBLE_EQ(Calc->dEin, 7.5);

    // Save asks for a name.
    Filedialogs::TFakeFileDialogs dialogs;
    form->FileSaveClick();
    ASSERT_EQ(dialogs.Asked.size(), 1u);
    EXPECT_EQ(dialogs.Asked[0].Kind, Filedialogs::TDialogKind::Save);

    // Old text bytes read without a fall-back to XML.
    EXPECT_TRUE(form->OpenTVDStream(ReadBytes(WriteOldDocument("old.tvd")), 0));
    EXPECT_EQ(Target->Layer(1).Element(1).Z, 79);
    TakeMessages();
    EXPECT_FALSE(form->OpenTVDStream(bytes, 0));
    EXPECT_EQ(form->TVDFileName, "");
}

TEST_F(DocumentsTest, ARumpSampleDescriptionChangesTheDocument)
{
    ASSERT_TRUE(form->OpenTVDFile(WriteDocument("a.xtvd", 2, 33), -1));
    ASSERT_TRUE(ReactionsChoosen);
    testsupport::writeFile(path("s.lcm"), "SIM RESET\nLA 1 COMP Au 1 / TH 100 /CM2\n");
    EXPECT_TRUE(form->ReadRUMPSampleFile(path("s.lcm")));
    EXPECT_FALSE(DataSaved);
    EXPECT_EQ(Target->Layer(1).Element(1).Z, 79);
    // Target notice 1: the reactions must be chosen anew.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ReactionsChoosen);

    // A file that is no sample description changes nothing.
    DataSaved = true;
    testsupport::writeFile(path("none.lcm"), "nothing here\n");
    EXPECT_FALSE(form->ReadRUMPSampleFile(path("none.lcm")));
    EXPECT_TRUE(DataSaved);
}

TEST_F(DocumentsTest, SavingAnotherProgramsDocumentAsksForANameOfOurOwn)
{
    const std::string foreign = path("mailed/copt.xml");
    testsupport::writeFile(foreign, ReadBytes(testsupport::testDataFile("datafiles/foreign_copt.xml")));
    const std::string before = ReadBytes(foreign);
    ASSERT_TRUE(form->OpenTVDFile(foreign, -1));
    ASSERT_EQ(Target->NumLayers(), 4); // the sample arrived
    Filedialogs::TFakeFileDialogs dialogs;
    // Cancelled: nothing written anywhere.
    dialogs.Cancel();
    form->Action("&File/&Save")->trigger();
    ASSERT_EQ(dialogs.Asked.size(), 1u);
    EXPECT_EQ(dialogs.Asked[0].Kind, Filedialogs::TDialogKind::Save);
    EXPECT_EQ(QFileInfo(dialogs.Asked[0].FileName).fileName(), "copt.xtvd");
    EXPECT_EQ(QFileInfo(dialogs.Asked[0].FileName).absolutePath(),
              QFileInfo(QString::fromStdString(foreign)).absolutePath());
    EXPECT_EQ(ReadBytes(foreign), before);
    // Saved under the proposed name: a native document beside the untouched file.
    dialogs.Answer(dialogs.Asked[0].FileName, 1);
    form->FileSaveClick();
    const std::string native = path("mailed/copt.xtvd");
    EXPECT_EQ(ReadBytes(foreign), before);
    ASSERT_TRUE(Exists(native));
    EXPECT_EQ(form->TVDFileName, native);
    EXPECT_FALSE(Idfio::IsForeignIDFFile(native));
    // From now on Save writes the native document without asking.
    form->FileSaveClick();
    EXPECT_EQ(dialogs.Asked.size(), 2u);
    EXPECT_EQ(ReadBytes(foreign), before);
}

// Saving over another program's file that holds what Tarvex does not keep
// (a second spectrum, that program's simulation, two notes): the question
// names what would be dropped and offers Save As. Cancel writes nothing, Yes
// asks for another name and leaves the file byte for byte, No saves over it;
// the backup keeps the file as it was, also after the next Save.
TEST_F(DocumentsTest, SavingOverAFileWithWhatTarvexDoesNotKeepNamesWhatIsDropped)
{
    const std::string foreign = path("mailed/run.xml");
    const std::string before = ReadBytes(testsupport::testDataFile("datafiles/foreign_two_spectra_notes.xml"));
    testsupport::writeFile(foreign, before);
    ASSERT_TRUE(form->OpenTVDFile(foreign, -1));
    ASSERT_EQ(Target->NumLayers(), 2);
    TakeMessages();
    const std::string named = foreign + " holds what Tarvex does not keep: 1 further spectrum, 1 simulation of "
                                        "another program and 2 notes";
    Filedialogs::TFakeFileDialogs dialogs;
    HeadlessMessagePresenter().Answers = {mrCancel};
    dialogs.Answer(QString::fromStdString(foreign), 2);
    form->FileSaveAsClick();
    EXPECT_TRUE(Contains(TakeMessages(), named));
    EXPECT_EQ(ReadBytes(foreign), before);

    const std::string other = path("mailed/run-tarvex.xml");
    HeadlessMessagePresenter().Answers = {mrYes};
    dialogs.Answer(QString::fromStdString(foreign), 2);
    dialogs.Answer(QString::fromStdString(other), 2);
    form->FileSaveAsClick();
    EXPECT_TRUE(Contains(TakeMessages(), named));
    EXPECT_EQ(ReadBytes(foreign), before);
    EXPECT_EQ(form->TVDFileName, other);
    EXPECT_TRUE(Exists(other));

    SavePreferences->CreateBackup = true;
    HeadlessMessagePresenter().Answers = {mrNo};
    dialogs.Answer(QString::fromStdString(foreign), 2);
    form->FileSaveAsClick();
    EXPECT_TRUE(Contains(TakeMessages(), named));
    EXPECT_EQ(form->TVDFileName, foreign);
    EXPECT_NE(ReadBytes(foreign), before);
    EXPECT_EQ(ReadBytes(path("mailed/run.bak.xml")), before);
    form->FileSaveClick(); // the file is now this program's: nothing to drop, nothing asked
    EXPECT_FALSE(Contains(TakeMessages(), "does not keep"));
    EXPECT_EQ(ReadBytes(path("mailed/run.bak.xml")), before);
    EXPECT_EQ(dialogs.Asked.size(), 4u);
}

// The question before saving over another program's file, as the person
// sees it: a real message box naming what the file holds that Tarvex does not
// keep and the backup the file will be kept as, with Yes (another name), No
// (save over it) and Cancel; Cancel leaves the file as it was.
TEST_F(DocumentsTest, TheQuestionBeforeSavingOverAnotherProgramsFileShowsWhatIsDropped)
{
    const std::string foreign = path("mailed/run.xml");
    const std::string before = ReadBytes(testsupport::testDataFile("datafiles/foreign_molecules_reactions.xml"));
    testsupport::writeFile(foreign, before);
    ASSERT_TRUE(form->OpenTVDFile(foreign, -1));
    TakeMessages();
    form->show();
    InstallWidgetPresenters();
    MessageDlgX->ShowMessage = true;
    QString title, text;
    QMessageBox::StandardButtons buttons;
    desktoptest::WhenModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        buttons = box->standardButtons();
        desktoptest::Shot(box, "saving-over-another-programs-file.png");
        box->button(QMessageBox::Cancel)->click();
    });
    Filedialogs::TFakeFileDialogs dialogs;
    dialogs.Answer(QString::fromStdString(foreign), 2);
    form->FileSaveAsClick();
    RemoveWidgetPresenters();
    EXPECT_EQ(title.toStdString(), "Saving drops part of the file");
    EXPECT_TRUE(text.contains("holds what Tarvex does not keep: 2 molecules, 2 listed reactions, 1 collected "
                              "charge, 1 data-file reference and 6 fit bounds"))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromStdString("keeping the file as it is now as " + path("mailed/run.bak.xml"))))
        << text.toStdString();
    EXPECT_EQ(buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(ReadBytes(foreign), before);
    EXPECT_FALSE(Exists(path("mailed/run.bak.xml")));
}

// Another program's layer with a thickness variation and no roughness switch
// opens smooth with a remark naming the variation, and the window's question
// before saving over the file names it; told No, the window saves over the
// file and keeps it as it was in its backup.
TEST_F(DocumentsTest, TheWindowNamesAThicknessVariationTheModelLeavesOut)
{
    const std::string foreign = path("mailed/varied.xml");
    const std::string before = ReadBytes(testsupport::testDataFile("datafiles/foreign_layer_uniformity.xml"));
    testsupport::writeFile(foreign, before);
    ASSERT_TRUE(form->OpenTVDFile(foreign, -1));
    EXPECT_TRUE(Contains(TakeMessages(), "The document holds what Tarvex does not keep: 1 <layeruniformity> element."));
    ASSERT_EQ(Target->NumLayers(), 2);
    EXPECT_EQ(Target->Layer(1).LayerRoughness.RoughnessType, RoughnessTypNone);
    Filedialogs::TFakeFileDialogs dialogs;
    HeadlessMessagePresenter().Answers = {mrNo};
    dialogs.Answer(QString::fromStdString(foreign), 2);
    form->FileSaveAsClick();
    const std::vector<std::string> said = TakeMessages();
    EXPECT_TRUE(Contains(said, foreign + " holds what Tarvex does not keep: 1 <layeruniformity> element. Saving the "
                                         "document over it drops them"))
        << Joined(said);
    EXPECT_EQ(ReadBytes(path("mailed/varied.bak.xml")), before);
    EXPECT_EQ(ReadBytes(foreign).find("layeruniformity"), std::string::npos);
}

// A backup name that is a symbolic link to the file itself never holds the
// backup: the window's question names the next free name, and told No, it
// keeps the file as it was in a regular file of that name; the link stays a
// link.
TEST_F(DocumentsTest, TheWindowKeepsTheFileInARegularFileWhereTheBackupNameIsALink)
{
    const std::string foreign = path("mailed/run.xml"), bak = path("mailed/run.bak.xml"),
                      bak2 = path("mailed/run.bak2.xml");
    const std::string before = ReadBytes(testsupport::testDataFile("datafiles/foreign_molecules_reactions.xml"));
    testsupport::writeFile(foreign, before);
    ASSERT_EQ(symlink(foreign.c_str(), bak.c_str()), 0);
    ASSERT_TRUE(form->OpenTVDFile(foreign, -1));
    TakeMessages();
    Filedialogs::TFakeFileDialogs dialogs;
    HeadlessMessagePresenter().Answers = {mrNo};
    dialogs.Answer(QString::fromStdString(foreign), 2);
    form->FileSaveAsClick();
    const std::vector<std::string> said = TakeMessages();
    EXPECT_TRUE(Contains(said, "keeping the file as it is now as " + bak2 + ".")) << Joined(said);
    EXPECT_NE(ReadBytes(foreign), before);
    struct stat st {};
    ASSERT_EQ(lstat(bak2.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(ReadBytes(bak2), before);
    ASSERT_EQ(lstat(bak.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(DocumentsTest, ACalculationRightAfterOpeningAForeignSamplePutsItsEdgesAtKE0)
{
    // Front edges of the element spectra against K E0, K from the closed
    // form with the document's scattering angle and the masses, the channel
    // from its calibration: E = b + a i at the left edge ("left") or the
    // middle ("middle") of channel i. Elements under the CoPt layer of the
    // CoPt/SiO2/Si document lie lower by the energy lost in it (about 10
    // channels); the second document has all four in its surface layer.
    // Masses: the isotope that makes up nine tenths or more of the element
    // (16O, 28Si; 59Co is alone), else the mean (Pt, whose isotopes' edges
    // lie within a channel).
    const struct {
        const char* file;
        double theta, b, a, middle; // degrees, keV, keV/channel, 0 or 1/2
        int Z;
        double M;
        bool atSurface;
    } cases[] = {
        {"foreign_copt.xml", 160, 0, 2, 0, 78, 195.084, true},
        {"foreign_copt.xml", 160, 0, 2, 0, 27, 58.933194, true},
        {"foreign_copt.xml", 160, 0, 2, 0, 14, 27.9769265, false},
        {"foreign_copt.xml", 160, 0, 2, 0, 8, 15.9949146, false},
        {"foreign_copt_surface.xml", 165, 20, 1.9, 0.5, 78, 195.084, true},
        {"foreign_copt_surface.xml", 165, 20, 1.9, 0.5, 27, 58.933194, true},
        {"foreign_copt_surface.xml", 165, 20, 1.9, 0.5, 14, 27.9769265, true},
        {"foreign_copt_surface.xml", 165, 20, 1.9, 0.5, 8, 15.9949146, true},
    };
    const double E0 = 2000, m = 4.002602; // keV, u (4He)
    std::string opened;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " Z " + std::to_string(c.Z));
        if (opened != c.file) {
            ASSERT_TRUE(form->OpenTVDFile(testsupport::testDataFile(std::string("datafiles/") + c.file), -1));
            form->CalculateSpectrumFastClick();
            opened = c.file;
        }
        const double theta = c.theta * M_PI / 180;
        const double k =
            std::pow((std::sqrt(c.M * c.M - std::pow(m * std::sin(theta), 2)) + m * std::cos(theta)) / (c.M + m), 2);
        const double expected = (k * E0 - c.b) / c.a + c.middle;

        std::vector<double> counts;
        for (const TSimSeries* s : form->RBSChart()->ElementSeries)
            if (s && s->Z == c.Z && s->iso == 0)
                for (auto it = s->data()->constBegin(); it != s->data()->constEnd(); ++it)
                    counts.push_back(it->value);
        ASSERT_GT(counts.size(), size_t(expected + 3));
        // The front edge: the steepest fall just below the highest channel
        // with a hundredth of the maximum, between the centres of channels i
        // and i + 1, refined by a parabola.
        const double top = *std::max_element(counts.begin(), counts.end());
        int high = int(counts.size()) - 2;
        while (high > 0 && counts[size_t(high)] < 0.01 * top)
            --high;
        const auto fall = [&counts](int i) { return counts[size_t(i)] - counts[size_t(i + 1)]; };
        int best = high;
        for (int i = std::max(1, high - 20); i <= high && i + 2 < int(counts.size()); ++i)
            if (fall(i) > fall(best))
                best = i;
        const double l = fall(best - 1), f = fall(best), r = fall(best + 1);
        const double edge = best + 1 + 0.5 * (l - r) / (l - 2 * f + r);
        if (c.atSurface)
            EXPECT_NEAR(edge, expected, 0.5);
        else
            EXPECT_LT(edge, expected - 5);
    }
}
