// What every program of the suite does at its start, tried on the programs
// themselves: a write beyond the file-size limit must not end a program
// (SIGXFSZ is ignored from the start on), so that the write fails (EFBIG,
// "File too large") and the program reports it.

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class ProgramStartTest : public testsupport::TempDirTest {
protected:
    // Starts `program` with `args` in a child process whose SIGXFSZ is at its
    // default (whatever this process has) and whose file-size limit is
    // `limit` bytes, with a home and data folders of its own and no display.
    // Standard error goes to the pipe `errFd` (a pipe knows no file-size
    // limit); -1 when the child could not be made.
    pid_t Start(const std::string& program, const std::vector<std::string>& args, rlim_t limit, int& errFd)
    {
        // Everything the child needs is made here: between fork and exec it
        // makes only async-signal-safe calls (this process may run threads
        // whose locks a forked child would find taken for ever).
        const std::string home = dir();
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            if (name != "HOME" && name != "XDG_CONFIG_HOME" && name != "XDG_DATA_HOME" && name != "XDG_CACHE_HOME" &&
                name != "QT_QPA_PLATFORM" && name != "DBUS_SESSION_BUS_ADDRESS")
                env.push_back(entry);
        }
        for (const std::string& entry :
             {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config", "XDG_DATA_HOME=" + home + "/data",
              "XDG_CACHE_HOME=" + home + "/cache", std::string("QT_QPA_PLATFORM=offscreen")})
            env.push_back(entry);
        std::vector<char*> envp;
        for (std::string& entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        sigemptyset(&byDefault.sa_mask);
        sigset_t none;
        sigemptyset(&none);
        const struct rlimit fsize {
            limit, limit
        };
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return -1;
        const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
        const pid_t pid = fork();
        if (pid == 0) {
            sigaction(SIGXFSZ, &byDefault, nullptr);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            setrlimit(RLIMIT_FSIZE, &fsize);
            dup2(null, 0);
            dup2(null, 1);
            dup2(fds[1], 2);
            execve(program.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        if (null >= 0)
            close(null);
        close(fds[1]);
        errFd = fds[0];
        return pid;
    }

    // Waits for the child to end, collecting its standard error; a child
    // still running after a generous two minutes is killed (a hang).
    static int Finish(pid_t pid, int errFd, std::string& err)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        char buffer[4096];
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{errFd, POLLIN, 0};
            if (poll(&p, 1, 200) > 0) {
                const ssize_t n = read(errFd, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                err.append(buffer, static_cast<size_t>(n));
            }
        }
        close(errFd);
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                ADD_FAILURE() << "the program did not end";
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return status;
    }
};

// The programs with a registration switch write their files under a
// file-size limit of one byte: the write fails, the program says so and ends
// by itself instead of being killed by SIGXFSZ.
TEST_F(ProgramStartTest, AWriteBeyondTheFileSizeLimitIsReportedNotFatal)
{
    for (const std::string program : {TARVEX_PROGRAM, HOLVANTA_PROGRAM, BRANTEL_PROGRAM}) {
        SCOPED_TRACE(program);
        int errFd = -1;
        const pid_t pid = Start(program, {"-RegServerPerUser"}, 1, errFd);
        ASSERT_GT(pid, 0);
        std::string err;
        const int status = Finish(pid, errFd, err);
        EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_NE(WEXITSTATUS(status), 0) << err;
        EXPECT_NE(err.find("Unable to write"), std::string::npos) << err;
    }
}

// Grivola has no switch that writes: its running window shows SIGXFSZ
// among the ignored signals of its process.
TEST_F(ProgramStartTest, GrivolaIgnoresTheFileSizeLimitSignal)
{
    int errFd = -1;
    const pid_t pid = Start(GRIVOLA_PROGRAM, {}, RLIM_INFINITY, errFd);
    ASSERT_GT(pid, 0);
    const unsigned long long bit = 1ull << (SIGXFSZ - 1);
    bool ignored = false, ended = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!ignored && !ended && std::chrono::steady_clock::now() < deadline) {
        char exe[4096] = {};
        const std::string proc = "/proc/" + std::to_string(pid);
        const ssize_t n = readlink((proc + "/exe").c_str(), exe, sizeof exe - 1);
        // Once the program runs (not the test's fork before its exec).
        if (n > 0 && std::string(exe, static_cast<size_t>(n)).find("grivola") != std::string::npos) {
            std::ifstream status(proc + "/status");
            std::string line;
            while (std::getline(status, line))
                if (line.rfind("SigIgn:", 0) == 0)
                    ignored = (std::stoull(line.substr(7), nullptr, 16) & bit) != 0;
        }
        int st = 0;
        ended = waitpid(pid, &st, WNOHANG) == pid;
        if (!ignored && !ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(ignored) << (ended ? "Grivola ended before" : "no answer");
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    close(errFd);
}

} // namespace
