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

// Writes `content` byte for byte into `path` (directories created).
void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);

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
