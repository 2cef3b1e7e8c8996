#pragma once
// Helpers shared by the test suites.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>
#include <string>

namespace testsupport {

// The installed-data tree of the source checkout (Atom/, Stop/, Crsec/).
std::string sourceDataDir();
// Hand-made files under tests/data.
std::string testDataDir();
std::string testDataFile(const std::string& relative);

// The QCoreApplication of a test program that needs one (objects, event
// loops, D-Bus), made once under `programName` and kept for the run.
void ensureCoreApplication(const char* programName);

// Writes `content` byte for byte into `path` (directories created).
void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);

// A fake SigmaCalc: an executable shell script Folder + "SC.exe" with the
// given body (SigmaCalc runs in its folder).
void installFakeSigmaCalc(const std::string& folder, const std::string& body);
// Shell lines of a fake SigmaCalc run: the output, an R33 file of proton
// scattering on oxygen-16 at the angle given as first argument, written into
// the program folder's "Crsec" under the name given as third argument.
std::string fakeSigmaCalcOxygenOutput();

// A fresh temporary directory per test; XDG_CONFIG_HOME and XDG_DATA_HOME
// point into it so that settings never touch the user's real store.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string path(const std::string& name) const;
    std::string dir() const;

private:
    std::unique_ptr<QTemporaryDir> tmp_;
    std::string oldConfig_, oldData_;
    bool hadConfig_ = false, hadData_ = false;
};

} // namespace testsupport
