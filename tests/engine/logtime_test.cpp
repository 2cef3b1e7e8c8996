// The time lines of the calculation log: every write to the log counts as
// log time, none as calculation time.

#include "enginefixture.h"

#include "engine/calclog.h"
#include "engine/modelobjects.h"
#include "engine/simulate.h"
#include "foundation/globals.h"
#include "foundation/tpath.h"
#include "physics/calc.h"
#include "physics/target.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class LogTime : public EngineTest {};

// Reads a named pipe slowly (about 1 kB per millisecond) until stopped, so
// that writing the log takes long and the time spent shows where it is
// counted. Opened for reading and writing, the pipe never blocks an open.
class SlowReader {
public:
    explicit SlowReader(const std::string& fifo) : fd_(open(fifo.c_str(), O_RDWR | O_NONBLOCK))
    {
        if (fd_ >= 0)
            thread_ = std::thread([this] { run(); });
    }
    ~SlowReader() { stop(); }
    bool ok() const { return fd_ >= 0; }
    std::string stop()
    {
        if (thread_.joinable()) {
            stop_ = true;
            thread_.join();
            close(fd_);
        }
        return text_;
    }

private:
    void run()
    {
        char buf[1024];
        for (;;) {
            const ssize_t n = read(fd_, buf, sizeof buf);
            if (n > 0)
                text_.append(buf, size_t(n));
            else if (stop_)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    int fd_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::string text_;
};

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
    const std::string fifo = Path->LogFilePath + LogFileName;
    ::unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    SlowReader reader(fifo);
    ASSERT_TRUE(reader.ok());
    Calculate();
    const std::string log = reader.stop();

    const int sim = Milliseconds(log, "Time needed for calculation \\(Sim\\)");
    const int writing = Milliseconds(log, "Time needed for writing log file");
    ASSERT_GE(sim, 0) << log.substr(0, 300);
    ASSERT_GE(writing, 0);
    // Nearly all the time goes into waiting for the slow reader.
    EXPECT_GT(writing, 3 * sim) << "log " << writing << " ms, calculation " << sim << " ms";
}

} // namespace
