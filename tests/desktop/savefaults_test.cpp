// Every writer of the program under the faults a user's machine meets: a
// folder or file the user may not write, a disk that fills up part way, the
// program killed in the middle of a save, two programs saving one file. In
// every case the old file stays byte for byte (or the new one is complete),
// no temporary is left behind, the save answers false and says why.
#include "desktopfixture.h"

#include "datafiles/legacy/rumpio.h"
#include "datafiles/legacy/simio.h"
#include "datafiles/xml/idfio.h"
#include "desktop/dialogs/targetform.h"
#include "desktop/mainwindow/mainform.h"
#include "engine/modelobjects.h"
#include "engine/spectrum.h"
#include "foundation/fileutils.h"
#include "foundation/globals.h"
#include "foundation/safesave.h"
#include "foundation/tpath.h"
#include "physics/crsecdata.h"
#include "physics/crseclistio.h"
#include "physics/element.h"
#include "physics/layer.h"
#include "physics/stopgen.h"
#include "physics/target.h"
#include "support/savefaults.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::readFile;
using testsupport::writeFile;

constexpr uid_t Nobody = 65534;

// A writer as the table drives it: `save` writes the file `file` (which lies
// `relative` below the case folder `root`) and answers the writer's result.
struct Writer {
    std::string name;
    std::string relative;
    std::function<bool(const std::string& root, const std::string& file)> save;
    // Reported by the command that called it (the writer itself is silent).
    bool silent = false;
};

std::string FolderOf(const std::string& file) { return file.substr(0, file.find_last_of('/')); }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

} // namespace

class SaveFaultsTest : public DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        AddLayer(*Target, {{14, 1.0}}, 1000);
        AddLayer(*Target, {{8, 0.6}, {22, 0.4}}, 250);
        AddLayer(*Foil, {{6, 1.0}}, 500);
        form->Action("&Target/&Target...")->trigger();
        ASSERT_NE(TargetForm, nullptr);
        TakeMessages();
        // The writers' inputs lie in the test's folder, where an unprivileged
        // user can read them: the document template and the coefficients of
        // the generated stopping tables (copies instead of links).
        const std::string xml = dir() + "/XML/";
        QDir().mkpath(QString::fromStdString(xml));
        ASSERT_TRUE(QFile::copy(QString::fromStdString(Path->IDFTemplateFileName()),
                                QString::fromStdString(xml + "IDF_Template.xml")));
        Path->XMLPath = xml;
        // Two cross-section files for the catalogue.
        const QString shipped = QString::fromStdString(testsupport::sourceDataDir() + "/Crsec/IBANDL/");
        const QString mine = QString::fromStdString(Path->CrSecDataPath + "IBANDL/");
        QDir().mkpath(mine);
        for (const QString& name : QDir(shipped).entryList(QDir::Files)) {
            ASSERT_TRUE(QFile::copy(shipped + name, mine + name));
        }
        for (const QString& name : QDir(QString::fromStdString(Path->StopDataPath)).entryList(QDir::Files)) {
            const QString link = QString::fromStdString(Path->StopDataPath) + name;
            const QString target = QFileInfo(link).symLinkTarget();
            if (!target.isEmpty() && QFile::remove(link)) {
                ASSERT_TRUE(QFile::copy(target, link));
            }
        }
    }

    std::vector<Writer> Writers()
    {
        const std::string tmpl = Path->IDFTemplateFileName();
        // Per-user files: the case folder is the per-user data folder.
        auto user = [](const std::string& root) { Path->UserDataPath = root + "/"; };
        return {
            {"native document", "doc.xtvd", [this](auto&, auto& f) { return form->SaveTVDFile(f); }},
            {"layer file", "a.xlay",
             [tmpl](auto&, auto& f) { return Idfio::WriteIDFLayerFile(tmpl, f, &Target->Layer(1)); }},
            {"target file", "a.xtarget", [tmpl](auto&, auto& f) { return Idfio::WriteIDFTargetFile(tmpl, f, Target); }},
            {"foil file", "a.xfoil", [tmpl](auto&, auto& f) { return Idfio::WriteIDFFoilFile(tmpl, f, Foil); }},
            {"window file", "a.xwindow", [tmpl](auto&, auto& f) { return Idfio::WriteIDFWindowFile(tmpl, f, Window); }},
            {"setup file", "a.xsetup",
             [tmpl](auto&, auto& f) { return Idfio::WriteIDFSetupFile(tmpl, f, ::Setup, Projectile); }},
            {"calculation file", "a.xcalc", [tmpl](auto&, auto& f) { return Idfio::WriteIDFCalcFile(tmpl, f, Calc); }},
            {"old data file", "old.tvd",
             [](auto&, auto& f) {
                 TListOfCrSecs crsecs;
                 TSpectrum exp, sim;
                 return Simio::WriteTVDFile(f, *::Setup, *Calc, *Projectile, *Target, *Foil, crsecs, Simio::TTVDChart(),
                                            {&exp, &sim}, false);
             }},
            {"old layer file", "old.lay",
             [](auto&, auto& f) { return Simio::WriteLayerFile(f, Target->Layer(2), false); }},
            {"RUMP sample file", "a.LCM",
             [](auto&, auto& f) {
                 Rumpio::WriteRUMP_LCMFile(*Target, *Foil, f);
                 return !Contains(MessageDlgX->PeekLastMessage(), "Unable to");
             }},
            {"cross-section catalogue", "Crsec/CRSEC.LST",
             [user](auto& root, auto&) {
                 user(root);
                 return Crseclistio::WriteCrSecList();
             }},
            {"stopping table", "Stop/ZB_2_4_14.dat",
             [user](auto& root, auto&) {
                 user(root);
                 return Zb::CreateZBStopping(2, 4.0026, 14);
             }},
            {"spectrum data", "spectrum.dat",
             [this](auto&, auto& f) { return form->WriteDataFile(f, true, true, true, true, true); }, true},
            {"depth profile", "profile.dat", [](auto&, auto& f) { return TargetForm->WriteTargetDataToFile(f); }, true},
        };
    }

    // A case folder with the writer's destination holding `old`.
    std::string Prepare(const std::string& root, const Writer& w, const std::string& old)
    {
        const std::string file = root + "/" + w.relative;
        QDir().mkpath(QString::fromStdString(FolderOf(file)));
        writeFile(file, old);
        return file;
    }

    // Checks what a failed save must leave: the old file, no temporary, the
    // reason where the user sees it.
    void ExpectFailedSave(const Writer& w, const std::string& file, const std::string& old, bool ok,
                          const std::string& message, const std::string& reason)
    {
        EXPECT_FALSE(ok);
        EXPECT_EQ(readFile(file), old);
        const std::string prefix = SaveTemporaryPrefix(file);
        EXPECT_TRUE(
            testsupport::FilesStartingWith(FolderOf(file), prefix.substr(prefix.find_last_of('/') + 1)).empty());
        if (w.silent) {
            EXPECT_FALSE(Contains(message, "Unable to write")) << message;
        } else {
            EXPECT_TRUE(Contains(message, "Unable to write to file " + file + ".")) << message;
            EXPECT_TRUE(Contains(message, reason)) << message;
        }
    }
};

TEST_F(SaveFaultsTest, EveryWriterKeepsTheOldFileOnAFullDisk)
{
    int n = 0;
    for (const Writer& w : Writers()) {
        SCOPED_TRACE(w.name);
        const std::string root = path("full" + std::to_string(++n));
        const std::string old = "the previous " + w.name + "\r\n";
        const std::string file = Prepare(root, w, old);
        // The size of the new file, from a save that has room.
        ASSERT_TRUE(w.save(root, file));
        const std::size_t size = readFile(file).size();
        ASSERT_GT(size, 0u);
        std::vector<std::size_t> limits{0};
        for (std::size_t shortBy : {4096, 12288, 65536})
            if (shortBy < size)
                limits.push_back(size - shortBy);
        for (std::size_t limit : limits) {
            SCOPED_TRACE("room for " + std::to_string(limit) + " of " + std::to_string(size) + " bytes");
            writeFile(file, old);
            MessageDlgX->Set_LastMessage("");
            const bool ok = testsupport::SaveWithFileSizeLimit(limit, [&] { return w.save(root, file); });
            ExpectFailedSave(w, file, old, ok, MessageDlgX->PeekLastMessage(), "File too large");
            if (w.silent) {
                EXPECT_EQ(LastSaveError(), "File too large");
            }
        }
    }
    TakeMessages();
}

TEST_F(SaveFaultsTest, EveryWriterKeepsTheOldFileInAReadOnlyFolderOrFile)
{
    testsupport::OpenPathForOthers(dir());
    int n = 0;
    for (const bool readOnlyFile : {false, true}) {
        for (const Writer& w : Writers()) {
            SCOPED_TRACE(w.name + (readOnlyFile ? ", read-only file" : ", read-only folder"));
            const std::string root = path("ro" + std::to_string(++n));
            const std::string old = "the previous " + w.name + "\r\n";
            const std::string file = Prepare(root, w, old);
            chmod(root.c_str(), 0755);
            chmod(FolderOf(file).c_str(), 0755);
            // The user owns the file; with a read-only file the folder too.
            ASSERT_EQ(chown(file.c_str(), Nobody, Nobody), 0);
            if (readOnlyFile) {
                ASSERT_EQ(chown(FolderOf(file).c_str(), Nobody, Nobody), 0);
                ASSERT_EQ(chmod(file.c_str(), 0444), 0);
            }
            const testsupport::ChildSaveResult r =
                testsupport::SaveAsUnprivilegedUser(FolderOf(file), [&](std::string& message) {
                    MessageDlgX->Set_LastMessage("");
                    const bool ok = w.save(root, file);
                    message = w.silent ? LastSaveError() + "|" + MessageDlgX->PeekLastMessage()
                                       : MessageDlgX->PeekLastMessage();
                    return ok;
                });
            if (!r.skipped.empty())
                GTEST_SKIP() << "Needs a switch to an unprivileged user: " << r.skipped;
            if (w.silent) {
                const std::size_t bar = r.message.find('|');
                // The reason names the folder that refuses the new file.
                EXPECT_EQ(r.message.substr(0, std::string("Permission denied").size()), "Permission denied");
                ExpectFailedSave(w, file, old, r.saved, r.message.substr(bar + 1), "Permission denied");
            } else {
                ExpectFailedSave(w, file, old, r.saved, r.message, "Permission denied");
            }
        }
    }
}

namespace {

// A large document of its own: a measured and a simulated spectrum over all
// channels and a target of `layers` layers.
class LargeDocument {
public:
    LargeDocument(int layers, double scale)
    {
        for (int i = 0; i < layers; ++i) {
            TLayer l;
            TElement e;
            e.GetAtomData(i % 2 ? "Si" : "Au", true);
            e.c = 1;
            l.AddElement(&e);
            l.D = 100 + i;
            target.AddLayer(&l);
        }
        spectra.ExpSpectrum = std::make_unique<TSpectrum>();
        spectra.SimSpectrum = std::make_unique<TSpectrum>();
        for (int c = 0; c < NumSpectrumChannels; ++c) {
            spectra.ExpSpectrum->Data[std::size_t(c)] = scale * double((c * 7919) % 10007);
            spectra.SimSpectrum->Data[std::size_t(c)] = scale * double(c) / 3.0;
        }
        spectra.ExpSpectrum->HighChannel = spectra.SimSpectrum->HighChannel = NumSpectrumChannels - 1;
    }
    bool Save(const std::string& file)
    {
        Idfio::TDocumentObjects o;
        o.Target = &target;
        o.Spectra = &spectra;
        Idfio::TChartSettings chart;
        return Idfio::WriteIDFFile(Path->IDFTemplateFileName(), file, o, chart, false);
    }

private:
    TTarget target;
    TListOfSpectra spectra;
};

// A document holds the time it was written: two saves of one document
// compare equal without it.
std::string WithoutTime(const std::string& document)
{
    const std::size_t start = document.find("<createtime>");
    const std::size_t end = document.find("</createtime>");
    if (start == std::string::npos || end == std::string::npos || end < start)
        return document;
    return document.substr(0, start) + document.substr(end);
}

// Saves `second`, then `first` into `file`: b and a are their contents.
void SaveBoth(LargeDocument& first, LargeDocument& second, const std::string& file, std::string& a, std::string& b)
{
    ASSERT_TRUE(second.Save(file));
    b = readFile(file);
    ASSERT_TRUE(first.Save(file));
    a = readFile(file);
    ASSERT_GT(a.size(), 500000u);
    ASSERT_NE(WithoutTime(a), WithoutTime(b));
}

} // namespace

TEST_F(SaveFaultsTest, ADocumentKilledMidSaveIsOneOfTheTwoWholeAndTheNextSaveCleansUp)
{
    LargeDocument first(20, 1.0), second(35, 2.5);
    const std::string file = path("doc.xtvd");
    std::string a, b;
    ASSERT_NO_FATAL_FAILURE(SaveBoth(first, second, file, a, b));
    const testsupport::KillRun run = testsupport::KillWhileSaving(
        file, a, b, [&](const std::string& content) { return (content == a ? first : second).Save(file); },
        SaveTemporaryPrefix(file), 30, 24, WithoutTime);
    EXPECT_EQ(run.kills, 30);
    for (const std::string& fault : run.faults)
        ADD_FAILURE() << fault;
    // Building the document takes longer than writing it: fewer moments fall
    // into the write itself than in the helper's own test.
    std::printf("%d of %d kills fell in the middle of writing the document\n", run.midSave, run.kills);
    ASSERT_TRUE(first.Save(file));
    const std::string prefix = SaveTemporaryPrefix(file);
    EXPECT_TRUE(testsupport::FilesStartingWith(dir(), prefix.substr(prefix.find_last_of('/') + 1)).empty());
}

TEST_F(SaveFaultsTest, TwoProgramsSavingOneDocumentLeaveOneWhole)
{
    LargeDocument first(20, 1.0), second(35, 2.5);
    const std::string file = path("doc.xtvd");
    std::string a, b;
    ASSERT_NO_FATAL_FAILURE(SaveBoth(first, second, file, a, b));
    bool okA = false, okB = false;
    ASSERT_TRUE(testsupport::SaveConcurrently(
        a, b, [&](const std::string& content) { return (content == a ? first : second).Save(file); }, 4, okA, okB));
    EXPECT_TRUE(okA);
    EXPECT_TRUE(okB);
    const std::string now = readFile(file);
    EXPECT_TRUE(WithoutTime(now) == WithoutTime(a) || WithoutTime(now) == WithoutTime(b)) << now.size() << " bytes";
    const std::string prefix = SaveTemporaryPrefix(file);
    EXPECT_TRUE(testsupport::FilesStartingWith(dir(), prefix.substr(prefix.find_last_of('/') + 1)).empty());
}

// The backup beside a document is saved the same way; one that cannot be
// written is reported before the document is touched, and the old backup
// (an earlier save of the document) stays as it was.
TEST_F(SaveFaultsTest, AFailedBackupIsReportedAndKeepsTheOldBackup)
{
    const std::string doc = path("doc.xtvd");
    const std::string backup = Fileutils::BackupFileName(doc);
    SavePreferences->CreateBackup = true;
    Target->Description = "first";
    ASSERT_TRUE(form->SaveTVDFile(doc));
    const std::string first = readFile(doc);
    Target->Description = "second";
    ASSERT_TRUE(form->SaveTVDFile(doc));
    ASSERT_EQ(readFile(backup), first);
    const std::string saved = readFile(doc);
    TakeMessages();
    DataSaved = false;
    // Room for neither the backup nor the document.
    const bool ok = testsupport::SaveWithFileSizeLimit(1000, [&] { return form->SaveTVDFile(doc); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(readFile(backup), first);
    EXPECT_EQ(readFile(doc), saved);
    const std::vector<std::string> messages = TakeMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0],
              "Unable to create backup Unable to create the backup file " + backup + ".\r\nFile too large.");
    EXPECT_EQ(messages[1], "Unable to write to file Unable to write to file " + doc + ".\r\nFile too large.");
    EXPECT_FALSE(DataSaved);
}
