/*
 * Implements the shared test helpers: data paths fixed at build time, byte-exact file reads and
 * writes, a fake SigmaCalc shell script, a QCoreApplication made once, and TempDirTest.
 * TempDirTest gives each test a fresh temporary directory and points XDG_CONFIG_HOME and
 * XDG_DATA_HOME into it. SetUp saves both variables before overriding them, and TearDown restores
 * them before dropping the directory, so every test leaves the environment as it found it.
 */
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testsupport {

void ensureCoreApplication(const char* programName)
{
    // argc and argv are static because QCoreApplication keeps references to them for its whole
    // life, and locals would dangle once this function returns; the application is made only when
    // none exists, so later calls do nothing.
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(programName), nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

std::string sourceDataDir() { return TARVEX_SOURCE_DATA_DIR; }
std::string testDataDir() { return TARVEX_TEST_DATA_DIR; }
std::string testDataFile(const std::string& relative) { return testDataDir() + "/" + relative; }

void writeFile(const std::string& path, const std::string& content)
{
    // The parent folder is made first because ofstream does not create directories, and with a
    // missing folder nothing would be written.
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

void installFakeSigmaCalc(const std::string& folder, const std::string& body)
{
    // `folder` is joined without a separator, so it must end in '/' (for example "/p/" gives
    // "/p/SC.exe"); the owner-only read, write and execute bits are enough for the same user to
    // run the script.
    const std::string exe = folder + "SC.exe";
    writeFile(exe, "#!/bin/sh\n" + body);
    QFile::setPermissions(QString::fromStdString(exe),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

std::string fakeSigmaCalcOxygenOutput()
{
    return "mkdir -p ../Crsec\n"
           "printf 'Source: SigmaCalc 2.0 test\\nReaction: 16O(p,p)16O\\n"
           "Masses: 1.000, 16.000, 1.000, 16.000\\nQvalue: 0 0 0 0 0\\nTheta: %s\\nUnits: rr\\n"
           "Data:\\n1000.0 0.0 1.1 0.0\\n2000.0 0.0 1.3 0.0\\nEndData:\\n' \"$1\" > \"../Crsec/$3.r33\"\n";
}

std::string readFile(const std::string& path)
{
    // A missing file gives an empty string, because inserting the buffer of a stream that failed
    // to open copies nothing.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

static void saveEnv(const char* name, std::string& value, bool& had)
{
    // `had` tells an unset variable from one set to the empty string, so restoreEnv can unset the
    // variable instead of setting it to empty.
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
    // The old values are saved before they are overridden, so TearDown can put back exactly what
    // was there, including absence.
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
