// Every file a user or a client names is read only when it is a regular file
// of a data file's size: a named pipe (which would hold the open until
// somebody writes), a device (which may never end), a folder and a huge file
// are refused with the reason on the second line of "Unable to read file",
// nothing of the caller's model changes and nothing waits.

#include "datafiles/import/ava.h"
#include "datafiles/import/camio.h"
#include "datafiles/import/dataio.h"
#include "datafiles/legacy/rumpio.h"
#include "datafiles/legacy/simio.h"
#include "datafiles/xml/idfio.h"
#include "engine/spectrum.h"
#include "foundation/fileutils.h"
#include "foundation/globals.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/element.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"
#include "support/modelfixture.h"
#include "support/pipeguard.h"
#include "support/testsupport.h"

#include <filesystem>
#include <functional>

#include <sys/stat.h>

namespace {

class RegularFilesTest : public testsupport::ModelFixture {
protected:
    RegularFilesTest() : ModelFixture({.objects = testsupport::PhysicsObjects()}) {}
    void SetUp() override
    {
        ModelFixture::SetUp();
        pipe = path("pipe.dat");
        ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
        ASSERT_EQ(mkdir(path("folder.xtvd").c_str(), 0755), 0);
        huge = path("huge.dat");
        testsupport::writeFile(huge, "");
        // Sparse: no disk is used.
        std::filesystem::resize_file(huge, Fileutils::MaxDataFileSize + 1);
    }
    void TearDown() override
    {
        SetCAMReaderFactory(nullptr);
        ModelFixture::TearDown();
    }

    struct TBadFile {
        std::string name;
        std::string reason; // second line of the message
    };
    std::vector<TBadFile> BadFiles() const
    {
        return {{pipe, "File " + pipe + " is not a regular file."},
                {"/dev/zero", "File /dev/zero is not a regular file."},
                {path("folder.xtvd"), "File " + path("folder.xtvd") + " is not a regular file."},
                {huge, "File " + huge + " is larger than 256 MB."}};
    }
    // Runs `read` with the pipe guard and the message service recording boxes;
    // the error boxes shown.
    std::vector<std::string> Errors(const std::function<void()>& read) const
    {
        MessageDlgX->ShowMessage = true;
        HeadlessMessagePresenter().Shown.clear();
        EXPECT_TRUE(testsupport::returnsWithoutWaitingOnPipe(pipe, read)) << "waited on the pipe";
        MessageDlgX->ShowMessage = false;
        std::vector<std::string> errors;
        for (const TMessageRequest& m : HeadlessMessagePresenter().Shown)
            if (m.Kind == TMsgDlgType::mtError)
                errors.push_back(m.Title + " " + m.Text);
        return errors;
    }

    std::string pipe, huge;
};

// The import of every format, the CAM object and the user's plug-in included:
// refused before any reader, the CAM object or the plug-in sees the file.
TEST_F(RegularFilesTest, EveryImportFormatRefusesPipesDevicesFoldersAndHugeFiles)
{
    int camObjects = 0;
    SetCAMReaderFactory([&]() {
        ++camObjects;
        return std::unique_ptr<TCAMReader>();
    });
    for (int format = 0; format < Dataio::NumSpectrumFormats; ++format) {
        for (const TBadFile& bad : BadFiles()) {
            SCOPED_TRACE("format " + std::to_string(format) + " " + bad.name);
            TSpectrum doc;
            doc.Data[1] = 77;
            doc.HighChannel = 1;
            TSetup setup;
            setup.Calibration.Set_a(2.5);
            setup.TReal = 11;
            TElement projectile;
            projectile.Z = 2;
            TReadResult r = TReadResult::Ok;
            const std::vector<std::string> errors =
                Errors([&] { r = Dataio::ReadSpectrumData(format, bad.name, doc, projectile, setup); });
            EXPECT_EQ(r, TReadResult::Failed);
            EXPECT_EQ(errors, std::vector<std::string>{"Unable to read file Unable to read file " + bad.name + ".\r\n" +
                                                       bad.reason});
            EXPECT_EQ(doc.Data[1], 77);
            EXPECT_EQ(doc.HighChannel, 1);
            EXPECT_EQ(setup.Calibration.a(), 2.5);
            EXPECT_EQ(setup.TReal, 11);
            EXPECT_EQ(projectile.Z, 2);
        }
    }
    EXPECT_EQ(camObjects, 0);
}

// Each reader on its own, handed a pipe, a device or a folder: none waits,
// each fails (the formats that named pipes once blocked, IDF and AVA, among
// them).
TEST_F(RegularFilesTest, EveryReaderOnItsOwnRefusesWhatIsNoRegularFile)
{
    TSetup setup;
    TElement projectile;
    double a = 0, b = 0, c = 0;
    bool flag = false;
    const std::vector<std::pair<const char*, std::function<TReadResult(TSpectrum&)>>> readers = {
        {"ORV", [](TSpectrum& s) { return Dataio::ReadORVFile(s); }},
        {"ASCII", [](TSpectrum& s) { return Dataio::ReadASCIIFile(s); }},
        {"one column", [](TSpectrum& s) { return Dataio::ReadASCIIFileOneColumn(s); }},
        {"ISI", [](TSpectrum& s) { return Dataio::ReadISIFile(s); }},
        {"Swallow", [](TSpectrum& s) { return Dataio::ReadSwallowFile(s); }},
        {"MPA", [&](TSpectrum& s) { return Dataio::ReadMPAFile(s, setup); }},
        {"MCERD", [&](TSpectrum& s) { return Dataio::ReadMCERDFile(s, setup); }},
        {"energy", [&](TSpectrum& s) { return Dataio::ReadEnergyFile(s, setup); }},
        {"IAEA", [&](TSpectrum& s) { return Dataio::ReadIAEAFile(s, a, b); }},
        {"AVA", [&](TSpectrum& s) { return Uava::ReadAVAFile(s, a, b, c, flag); }},
        {"RUMP", [&](TSpectrum& s) { return Rumpio::ReadRUMP_RBSFile(projectile, setup, s); }},
        {"IDF", [&](TSpectrum& s) { return Idfio::ReadIDFSpectrum(s.FileName, s, a, b, c, flag, c); }},
    };
    for (const auto& [format, read] : readers) {
        for (const std::string& name : {pipe, std::string("/dev/zero"), path("folder.xtvd")}) {
            SCOPED_TRACE(std::string(format) + " " + name);
            TSpectrum s;
            s.FileName = name;
            TReadResult r = TReadResult::Ok;
            Errors([&] { r = read(s); });
            EXPECT_EQ(r, TReadResult::Failed);
        }
    }
}

// Documents, partial files (layer, target, setup, calculation) and RUMP
// sample files: refused with the reason, the objects read into unchanged.
TEST_F(RegularFilesTest, DocumentsAndPartialFilesRefusePipesDevicesFoldersAndHugeFiles)
{
    TSetup setup;
    setup.E0 = 1234;
    TCalc calc;
    calc.Isotopes = true;
    TElement projectile;
    projectile.Z = 2;
    TTarget target, foil;
    target.Description = "kept";
    TLayer layer;
    layer.D = 321;
    TListOfCrSecs crSecs;
    TListOfSpectra spectra;
    spectra.CreateEmptySpectra();
    Simio::TTVDChart chart;
    bool crSecsRead = false;
    const std::vector<std::pair<const char*, std::function<bool(const std::string&)>>> readers = {
        {"native or IBA document",
         [&](const std::string& n) {
             Idfio::TDocumentObjects o;
             o.Setup = &setup;
             o.Calc = &calc;
             o.Projectile = &projectile;
             o.Target = &target;
             Idfio::TChartSettings cs;
             return Idfio::ReadIDFFile(n, o, cs) == TReadResult::Ok;
         }},
        {"old text document",
         [&](const std::string& n) {
             return Simio::ReadTVDFile(n, setup, calc, projectile, target, foil, crSecs, chart, spectra, crSecsRead);
         }},
        {"layer file",
         [&](const std::string& n) {
             TLayer* l = &layer;
             return Idfio::ReadIDFLayerFile(n, l);
         }},
        {"old layer file", [&](const std::string& n) { return Simio::ReadLayerFile(n, layer, false); }},
        {"target file",
         [&](const std::string& n) {
             TTarget* t = &target;
             return Idfio::ReadIDFTargetFile(n, t);
         }},
        {"setup file",
         [&](const std::string& n) {
             TSetup* s = &setup;
             TElement* p = &projectile;
             return Idfio::ReadIDFSetupFile(n, s, p);
         }},
        {"old setup file", [&](const std::string& n) { return Simio::ReadSetupFile(n, setup, projectile); }},
        {"calculation file",
         [&](const std::string& n) {
             TCalc* c = &calc;
             return Idfio::ReadIDFCalcFile(n, c);
         }},
        {"RUMP sample file", [&](const std::string& n) { return Rumpio::ReadRUMP_LCMFile(target, foil, n); }},
    };
    for (const auto& [kind, read] : readers) {
        for (const TBadFile& bad : BadFiles()) {
            SCOPED_TRACE(std::string(kind) + " " + bad.name);
            bool ok = true;
            const std::vector<std::string> errors = Errors([&] { ok = read(bad.name); });
            EXPECT_FALSE(ok);
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0], "Unable to read file Unable to read file " + bad.name + "." + "\r\n" + bad.reason);
            EXPECT_EQ(setup.E0, 1234);
            EXPECT_TRUE(calc.Isotopes);
            EXPECT_EQ(projectile.Z, 2);
            EXPECT_EQ(target.Description, "kept");
            EXPECT_EQ(layer.D, 321);
        }
    }
}

// The column readers behind the detector sensitivity, a layer's roughness
// distribution and other point tables: refused with the reason before a line
// is looked at, as the document readers refuse them.
TEST_F(RegularFilesTest, PointTablesRefusePipesDevicesFoldersAndHugeFiles)
{
    for (const TBadFile& bad : BadFiles()) {
        SCOPED_TRACE(bad.name);
        TSensitivity sensitivity;
        bool ok = true;
        const std::vector<std::string> errors = Errors([&] { ok = sensitivity.ReadData(bad.name); });
        EXPECT_FALSE(ok);
        EXPECT_EQ(errors, std::vector<std::string>{"Unable to read file Unable to read file " + bad.name + ".\r\n" +
                                                   bad.reason});
        std::vector<double> y(10);
        int n = -1;
        EXPECT_FALSE(Fileutils::ReadASCIIFileY(bad.name, y, n));
        EXPECT_EQ(n, 0);
    }
}

} // namespace
