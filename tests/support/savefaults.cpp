#include "savefaults.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <grp.h>
#include <poll.h>
#include <random>
#include <sstream>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <QThreadPool>

namespace testsupport {

namespace {

constexpr uid_t Nobody = 65534;

void WriteFully(int fd, const std::string& s)
{
    const char* p = s.data();
    std::size_t left = s.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n <= 0)
            return;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

// A forked child has only the thread that forked: the idle threads of Qt's
// pool are missing from it, and a paint or image conversion that hands work
// to the pool would wait for them for ever. The pool is emptied first (its
// threads are started again when needed); earlier tests in the same process
// may have used it.
pid_t ForkWithoutPoolThreads()
{
    QThreadPool::globalInstance()->waitForDone();
    return fork();
}

// Reads until the other end closes; gives up after `seconds` without data.
std::string ReadFully(int fd, int seconds = 60)
{
    std::string s;
    char buf[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, seconds * 1000);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        s.append(buf, static_cast<std::size_t>(n));
    }
    return s;
}

std::string ReadWhole(const std::string& name, bool& exists)
{
    std::ifstream in(name, std::ios::binary);
    exists = bool(in);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string FolderOf(const std::string& fileName)
{
    const std::size_t slash = fileName.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : fileName.substr(0, slash);
}

std::string NameOf(const std::string& fileName)
{
    const std::size_t slash = fileName.find_last_of('/');
    return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

// Waits for a child and answers whether it ended normally with status 0.
bool Reap(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) != SIGKILL)
        std::fprintf(stderr, "child process %d ended by signal %d\n", int(pid), WTERMSIG(status));
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

ChildSaveResult SaveAsUnprivilegedUser(const std::string& folder, const std::function<bool(std::string&)>& save)
{
    ChildSaveResult result;
    int fds[2];
    if (pipe(fds) != 0) {
        result.skipped = "no pipe for the child process";
        return result;
    }
    const pid_t pid = ForkWithoutPoolThreads();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        result.skipped = "the child process could not be started";
        return result;
    }
    if (pid == 0) {
        close(fds[0]);
        // Reply: one letter ('S' skipped, '1' saved, '0' failed), then the text.
        if (setgroups(0, nullptr) != 0 || setresgid(Nobody, Nobody, Nobody) != 0 ||
            setresuid(Nobody, Nobody, Nobody) != 0) {
            WriteFully(fds[1], std::string("Sthe user cannot be switched to 65534: ") + std::strerror(errno));
            _exit(0);
        }
        if (access(folder.c_str(), X_OK) != 0) {
            WriteFully(fds[1], "Sthe unprivileged user cannot enter " + folder);
            _exit(0);
        }
        std::string message;
        const bool ok = save(message);
        WriteFully(fds[1], (ok ? "1" : "0") + message);
        _exit(0);
    }
    close(fds[1]);
    const std::string reply = ReadFully(fds[0]);
    close(fds[0]);
    if (reply.empty())
        kill(pid, SIGKILL);   // hung
    const bool ended = Reap(pid);
    if (reply.empty() || !ended) {
        // Not a skip: the save itself may have hung or crashed.
        result.saved = true;
        result.message = "the child process ended without an answer";
        return result;
    }
    if (reply[0] == 'S')
        result.skipped = reply.substr(1);
    result.saved = reply[0] == '1';
    result.message = reply.substr(1);
    return result;
}

bool SaveWithFileSizeLimit(std::uint64_t limitBytes, const std::function<bool()>& save)
{
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit limited = old;
    limited.rlim_cur = static_cast<rlim_t>(limitBytes);
    if (old.rlim_max != RLIM_INFINITY && limited.rlim_cur > old.rlim_max)
        limited.rlim_cur = old.rlim_max;
    setrlimit(RLIMIT_FSIZE, &limited);
    const bool ok = save();
    setrlimit(RLIMIT_FSIZE, &old);
    sigaction(SIGXFSZ, &previous, nullptr);
    return ok;
}

ChildCheckResult CheckOnSmallDisk(const std::string& folder, std::uint64_t sizeBytes,
                                  const std::function<std::vector<std::string>()>& check)
{
    ChildCheckResult result;
    int fds[2];
    if (pipe(fds) != 0) {
        result.skipped = "no pipe for the child process";
        return result;
    }
    const pid_t pid = ForkWithoutPoolThreads();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        result.skipped = "the child process could not be started";
        return result;
    }
    if (pid == 0) {
        close(fds[0]);
        // Reply: 'S' and the reason, or one fault per line.
        const std::string options = "size=" + std::to_string(sizeBytes);
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tvxtest", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            WriteFully(fds[1], std::string("Sa small file system cannot be mounted here: ") + std::strerror(errno));
            _exit(0);
        }
        std::string reply = "F";
        for (const std::string& fault : check())
            reply += fault + "\n";
        WriteFully(fds[1], reply);
        _exit(0);
    }
    close(fds[1]);
    const std::string reply = ReadFully(fds[0]);
    close(fds[0]);
    if (reply.empty())
        kill(pid, SIGKILL);   // hung
    if (!Reap(pid) || reply.empty()) {
        result.faults.push_back("the child process ended without an answer");
        return result;
    }
    if (reply[0] == 'S') {
        result.skipped = reply.substr(1);
        return result;
    }
    std::istringstream lines(reply.substr(1));
    for (std::string line; std::getline(lines, line);)
        result.faults.push_back(line);
    return result;
}

void OpenPathForOthers(const std::string& folder)
{
    std::string path = folder;
    while (!path.empty() && path != "/") {
        struct stat st {};
        if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            chmod(path.c_str(), st.st_mode | S_IXOTH | S_IXGRP);
        const std::size_t slash = path.find_last_of('/');
        if (slash == std::string::npos || slash == 0)
            break;
        path.resize(slash);
    }
}

std::vector<std::string> FilesStartingWith(const std::string& folder, const std::string& prefix)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* e = readdir(dir)) {
            const std::string name = e->d_name;
            if (name != "." && name != ".." && name.compare(0, prefix.size(), prefix) == 0)
                names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

KillRun KillWhileSaving(const std::string& fileName, const std::string& a, const std::string& b,
                        const std::function<bool(const std::string&)>& save, const std::string& tempPrefix, int moments,
                        unsigned seed, const std::function<std::string(const std::string&)>& normalise)
{
    auto same = [&](const std::string& x, const std::string& y) {
        return normalise ? normalise(x) == normalise(y) : x == y;
    };
    KillRun run;
    const std::string folder = FolderOf(fileName);
    const std::string tempStart = NameOf(tempPrefix);
    const std::vector<std::string> before = FilesStartingWith(folder, "");
    std::mt19937 random(seed);
    // A save of a document of about a megabyte takes a few milliseconds
    // (mostly the flush to the disk): the moments spread over several saves.
    std::uniform_int_distribution<int> delayMicroseconds(0, 40000);
    for (int i = 0; i < moments; ++i) {
        const int delay = delayMicroseconds(random);
        int ready[2];
        if (pipe(ready) != 0) {
            run.faults.push_back("no pipe");
            break;
        }
        const pid_t pid = ForkWithoutPoolThreads();
        if (pid < 0) {
            run.faults.push_back("no child process");
            break;
        }
        if (pid == 0) {
            close(ready[0]);
            WriteFully(ready[1], "r");
            close(ready[1]);
            for (;;) {
                save(a);
                save(b);
            }
        }
        close(ready[1]);
        char c;
        while (::read(ready[0], &c, 1) < 0 && errno == EINTR) {
        }
        close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        kill(pid, SIGKILL);
        Reap(pid);
        ++run.kills;

        bool exists = false;
        const std::string now = ReadWhole(fileName, exists);
        if (!exists)
            run.faults.push_back("kill " + std::to_string(i) + ": the file is gone");
        else if (!same(now, a) && !same(now, b))
            run.faults.push_back("kill " + std::to_string(i) + ": the file is broken (" + std::to_string(now.size()) +
                                 " bytes)");
        bool leftTemporary = false;
        for (const std::string& name : FilesStartingWith(folder, "")) {
            if (std::find(before.begin(), before.end(), name) != before.end())
                continue;
            if (name.compare(0, tempStart.size(), tempStart) == 0)
                leftTemporary = true;
            else
                run.faults.push_back("kill " + std::to_string(i) + ": unexpected file " + name);
        }
        if (leftTemporary)
            ++run.midSave;
    }
    return run;
}

bool SaveConcurrently(const std::string& a, const std::string& b, const std::function<bool(const std::string&)>& save,
                      int rounds, bool& okA, bool& okB)
{
    int go[2];
    if (pipe(go) != 0)
        return false;
    pid_t pids[2] = {-1, -1};
    for (int k = 0; k < 2; ++k) {
        pids[k] = ForkWithoutPoolThreads();
        if (pids[k] == 0) {
            close(go[1]);
            char c;
            while (::read(go[0], &c, 1) < 0 && errno == EINTR) {
            }
            bool all = true;
            for (int r = 0; r < rounds; ++r)
                all = save(k == 0 ? a : b) && all;
            _exit(all ? 0 : 1);
        }
    }
    close(go[0]);
    close(go[1]);   // both children start at once
    okA = pids[0] > 0 && Reap(pids[0]);
    okB = pids[1] > 0 && Reap(pids[1]);
    return pids[0] > 0 && pids[1] > 0;
}

} // namespace testsupport
