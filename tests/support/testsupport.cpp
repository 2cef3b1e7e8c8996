#include "testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testsupport {

std::string sourceDataDir() { return TARVEX_SOURCE_DATA_DIR; }
std::string testDataDir() { return TARVEX_TEST_DATA_DIR; }
std::string testDataFile(const std::string& relative) { return testDataDir() + "/" + relative; }

void writeFile(const std::string& path, const std::string& content)
{
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

static void saveEnv(const char* name, std::string& value, bool& had)
{
    const char* v = std::getenv(name);
    had = v != nullptr;
    value = v ? v : "";
}

static void restoreEnv(const char* name, const std::string& value, bool had)
{
    if (had)
        setenv(name, value.c_str(), 1);
    else
        unsetenv(name);
}

void TempDirTest::SetUp()
{
    tmp_ = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(tmp_->isValid());
    saveEnv("XDG_CONFIG_HOME", oldConfig_, hadConfig_);
    saveEnv("XDG_DATA_HOME", oldData_, hadData_);
    setenv("XDG_CONFIG_HOME", (dir() + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir() + "/share").c_str(), 1);
}

void TempDirTest::TearDown()
{
    restoreEnv("XDG_CONFIG_HOME", oldConfig_, hadConfig_);
    restoreEnv("XDG_DATA_HOME", oldData_, hadData_);
    tmp_.reset();
}

std::string TempDirTest::dir() const { return tmp_->path().toStdString(); }
std::string TempDirTest::path(const std::string& name) const { return dir() + "/" + name; }

} // namespace testsupport
