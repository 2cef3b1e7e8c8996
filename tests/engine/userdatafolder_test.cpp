// Files the program generates go to the per-user data folder; the shipped
// folders stay read-only and untouched.

#include "enginefixture.h"

#include "engine/modelobjects.h"
#include "engine/simulate.h"
#include "foundation/globals.h"
#include "foundation/tpath.h"
#include "physics/calc.h"
#include "physics/stopdata.h"
#include "physics/target.h"
#include "support/savefaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>

namespace {

class UserDataFolder : public EngineTest {
protected:
    // 0: spectrum computed and the table in the user folder only; otherwise
    // the reason.
    static int CalculateWithGeneratedTable(const std::string& shippedStop, const std::string& userStop);
};

int UserDataFolder::CalculateWithGeneratedTable(const std::string& shippedStop, const std::string& userStop)
{
    AddLayer(*Target, {{14, 1.0}}, 1000);
    Calc->ElectronicStoppingModel = 1; // Ziegler-Biersack: tables made on first use
    Target->AddRBSRutherford(Projectile->Z, Projectile->M, 0, *ListOfCrSecs);
    Simulate->SimulationAborted = false;
    Simulate->CreateSpectrum(0, {});
    Simulate->OpenLogFile();
    Simulate->StartCalculateSpectrum();
    double total = 0;
    for (double counts : Spectrum->Data)
        total += counts;
    Simulate->DoneSpectrum();
    if (!(total > 0))
        return 2;
    if (!QFileInfo::exists(QString::fromStdString(userStop + "ZB_2_4_14.dat")))
        return 3;
    if (QFileInfo::exists(QString::fromStdString(shippedStop + "ZB_2_4_14.dat")))
        return 4;
    return 0;
}

TEST_F(UserDataFolder, GeneratedStoppingTableGoesToTheUserFolder)
{
    // Everything below the test folder readable by an unprivileged user; the
    // stopping folder as shipped: read-only; the user folder writable.
    chmod(dir().c_str(), 0755);
    const std::string shippedStop = Path->StopDataPath;
    ASSERT_EQ(chmod(shippedStop.c_str(), 0555), 0);
    Path->UserDataPath = dir() + "/user/";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Path->UserDataPath)));
    chmod(Path->UserDataPath.c_str(), 0777);
    Path->LogFilePath = Path->UserDataPath;
    const std::string userStop = Path->UserFolder(TDataFolder::Stop);

    int result = -1;
    if (geteuid() != 0) {
        result = CalculateWithGeneratedTable(shippedStop, userStop);
    } else {
        bool readable = false;
        const std::string skipped = testsupport::AsUnprivilegedUser(Path->UserDataPath, [&] {
            // A checkout below a private folder (mktemp -d) hides the shipped
            // data from the unprivileged user: nothing to test then.
            readable =
                access(shippedStop.c_str(), R_OK | X_OK) == 0 && access(Path->AtomDataPath.c_str(), R_OK | X_OK) == 0;
            if (readable)
                for (const auto& entry : std::filesystem::directory_iterator(shippedStop))
                    readable = readable && access(entry.path().c_str(), R_OK) == 0;
            if (readable)
                result = CalculateWithGeneratedTable(shippedStop, userStop);
        });
        if (!skipped.empty() || !readable) {
            chmod(shippedStop.c_str(), 0755);
            if (!skipped.empty())
                GTEST_SKIP() << "Needs a switch to user 65534: " << skipped;
            GTEST_SKIP() << "the shipped data folder is not readable by user 65534 (a parent folder is private)";
        }
    }
    chmod(shippedStop.c_str(), 0755);
    EXPECT_EQ(result, 0) << "2: no spectrum, 3: no table in the user folder, 4: table in the shipped folder";
    EXPECT_EQ(QDir(QString::fromStdString(shippedStop)).entryList({"ZB_*"}, QDir::Files).size(), 0);
}

TEST_F(UserDataFolder, UserCopyIsReadFirst)
{
    Path->UserDataPath = dir() + "/user/";
    testsupport::writeFile(Path->StopDataPath + "X.DAT", "shipped\n");
    EXPECT_EQ(Path->FindDataFile(TDataFolder::Stop, "x.dat"), Path->StopDataPath + "X.DAT");
    const std::string written = Path->WritableDataFile(TDataFolder::Stop, "X.DAT");
    EXPECT_EQ(written, dir() + "/user/Stop/X.DAT");
    testsupport::writeFile(written, "mine\n");
    EXPECT_EQ(Path->FindDataFile(TDataFolder::Stop, "X.DAT"), written);
    EXPECT_EQ(Path->FindDataFile(TDataFolder::Stop, "missing.dat"), Path->StopDataPath + "missing.dat");
}

} // namespace
