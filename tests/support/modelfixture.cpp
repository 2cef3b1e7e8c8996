/*
 * Prepares and removes the program state of each model test. SetUp first stops whatever objects
 * and foundation a previous test left, then recreates the foundation, points the data folders as
 * the options ask and starts the listed objects in order. TearDown stops them in reverse and frees
 * the foundation. PrepareFolder supplies each data folder's path, copying or linking the shipped
 * files into the test's folder.
 */
#include "support/modelfixture.h"

#include "foundation/globals.h"
#include "foundation/tpath.h"

#include <QDir>
#include <QFile>

namespace testsupport {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

} // namespace

std::string ModelFixture::PrepareFolder(DataFolder kind, const std::string& name,
                                        const std::vector<std::string>& shippedFiles) const
{
    // Shipped returns the source tree's folder itself; Empty gets a new folder with no files,
    // since neither branch in the loop matches it.
    const std::string shipped = sourceDataDir() + "/" + name + "/";
    if (kind == DataFolder::Shipped)
        return shipped;
    const std::string own = path(name) + "/";
    QDir().mkpath(Q(own));
    for (const std::string& f : shippedFiles) {
        if (kind == DataFolder::Copy) {
            QFile::copy(Q(shipped + f), Q(own + f));
            // Each copy gets owner read and write, so the test can rewrite it.
            QFile(Q(own + f)).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        } else if (kind == DataFolder::Links) {
            QFile::link(Q(shipped + f), Q(own + f));
        }
    }
    return own;
}

void ModelFixture::StopObjects() const
{
    // Stops in reverse start order, so objects that rest on earlier ones go first; the foundation
    // globals go last.
    for (auto s = options_.objects.rbegin(); s != options_.objects.rend(); ++s)
        s->stop();
    DoneFoundationGlobals();
}

void ModelFixture::SetUp()
{
    TempDirTest::SetUp();
    BeforeStart();
    StopObjects(); // whatever an earlier test of the program left behind
    InitFoundationGlobals();
    if (!options_.messages)
        MessageDlgX->ShowMessage = false;
    if (!options_.userDataFolder) {
        Path->UserDataPath.clear();
        Path->DefaultPath.clear();
    }

    // Lists only the plain files of a shipped folder, not its subfolders, for Copy and Links.
    const auto shippedFiles = [](const std::string& name) {
        std::vector<std::string> files;
        for (const QString& f : QDir(Q(sourceDataDir() + "/" + name)).entryList(QDir::Files))
            files.push_back(f.toStdString());
        return files;
    };
    if (options_.atom != DataFolder::Default)
        Path->AtomDataPath = PrepareFolder(options_.atom, "Atom", shippedFiles("Atom"));
    if (options_.stop != DataFolder::Default)
        Path->StopDataPath = PrepareFolder(options_.stop, "Stop", shippedFiles("Stop"));
    if (options_.crSec != DataFolder::Default) {
        Path->CrSecDataPath = PrepareFolder(options_.crSec, "Crsec", shippedFiles("Crsec"));
        // An empty cross-section folder still needs its catalogue file, written empty.
        if (options_.crSec == DataFolder::Empty)
            writeFile(Path->CrSecDataPath + "CRSEC.LST", "");
    }
    if (options_.xml != DataFolder::Default)
        Path->XMLPath = PrepareFolder(options_.xml, "XML", {});
    if (options_.privateFolders) {
        Path->LogFilePath = dir() + "/";
        Path->DefaultPath = dir() + "/Default/";
        Path->SigmaCalcPath = dir() + "/SigmaCalc/";
    }

    for (const ObjectStep& s : options_.objects)
        s.start();
    // Reading the last message clears it, so the test sees only messages of its own.
    LastMessage(); // start clean
}

void ModelFixture::TearDown()
{
    StopObjects();
    TempDirTest::TearDown();
}

std::string ModelFixture::LastMessage() { return MessageDlgX->Get_LastMessage(); }

} // namespace testsupport
