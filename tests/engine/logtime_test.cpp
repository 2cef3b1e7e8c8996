// The time lines of the calculation log: every write to the log counts as
// log time, none as calculation time (counted in bytes written, not timed).

#include "enginefixture.h"

#include "engine/calclog.h"
#include "engine/modelobjects.h"
#include "engine/simulate.h"
#include "foundation/globals.h"
#include "foundation/tpath.h"
#include "physics/calc.h"
#include "physics/target.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class LogTime : public EngineTest {};

// The test's clock for the log's time lines: the bytes of the log file on
// the disk, which grow only when the log's buffer is written out. Written
// out inside a piece of log writing, they count as the log's time; anywhere
// else, as the calculation's.
std::string LogTimeFileName;
double LogBytesOnDisk()
{
    struct stat st {};
    return stat(LogTimeFileName.c_str(), &st) == 0 ? double(st.st_size) : 0.0;
}

int Milliseconds(const std::string& log, const std::string& line)
{
    std::smatch m;
    const std::regex re(line + ": (\\d+) ms");
    return std::regex_search(log, m, re) ? std::stoi(m[1]) : -1;
}

TEST_F(LogTime, EveryLogWriteCountsAsLogTime)
{
    // Many reactions (tin and cadmium isotopes) and many steps: the columns
    // of the reactions make up most of the log.
    AddLayer(*Target, {{50, 0.5}, {48, 0.5}}, 1500);
    AddRutherford();
    Calc->LogFile = true;
    Calc->AutoStepWidthIn = false;
    Calc->dEin = 5;
    LogTimeFileName = Path->LogFilePath + LogFileName;
    Simulate->LogClockMs = LogBytesOnDisk;
    Calculate();
    Simulate->LogClockMs = TSimulate::SteadyClockMs;
    const std::string log = testsupport::readFile(LogTimeFileName);

    const int sim = Milliseconds(log, "Time needed for calculation \\(Sim\\)");
    const int writing = Milliseconds(log, "Time needed for writing log file");
    const int progress = Milliseconds(log, "Time needed for progress window");
    ASSERT_GE(sim, 0) << log.substr(0, 300);
    // The log went to the disk in many pieces (it is far larger than its
    // buffer), each inside a piece of log writing: all of it is the log's
    // time, none the calculation's or the progress window's.
    EXPECT_GT(writing, 10 * 65536) << log.size() << " bytes";
    EXPECT_LE(writing, int(log.size()));
    EXPECT_EQ(sim, 0);
    EXPECT_EQ(progress, 0);
}

} // namespace
