/*
 * Helpers that make a document save fail or get interrupted in controlled ways: on the calling
 * thread alone as user 65534, under a file size limit, on a small tmpfs in a private mount
 * namespace, killed by SIGKILL at random moments, or racing a second process. Forking goes through
 * ForkAlone, which first empties Qt's pool and refuses while any other thread runs.
 * KillWhileSaving and SaveConcurrently then let their children save in a loop and judge them by
 * what is left on disk or by their exit status. FilesStartingWith serves both the thread count and
 * the search for files left behind.
 */
#include "savefaults.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <exception>
#include <fstream>
#include <grp.h>
#include <random>
#include <sstream>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <QThreadPool>

namespace testsupport {

namespace {

// The user and group id taken by AsUnprivilegedUser, and the number named in its error messages.
constexpr uid_t Nobody = 65534;

// Repeats short writes: for a 5-byte string, a write of 3 is followed by one of the remaining 2.
// An error or a zero-byte write ends the loop silently.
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

// Ends the threads of Qt's pool (they start again when needed); a process
// without an application object may have no pool.
void EmptyQtPool()
{
    if (QThreadPool* pool = QThreadPool::globalInstance())
        pool->waitForDone();
}

// The threads of this process by name (the main thread included).
std::vector<std::string> ThreadNames()
{
    // Each entry under /proc/self/task is a thread id; the empty prefix lists them all. A thread
    // whose comm file gives no name is shown by its id.
    std::vector<std::string> names;
    for (const std::string& task : FilesStartingWith("/proc/self/task", "")) {
        std::ifstream comm("/proc/self/task/" + task + "/comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name.empty() ? task : name);
    }
    return names;
}

std::string ReadWhole(const std::string& name, bool& exists)
{
    // `exists` tells whether the file could be opened; the contents are read in binary, so the
    // comparison is byte for byte.
    std::ifstream in(name, std::ios::binary);
    exists = bool(in);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string FolderOf(const std::string& fileName)
{
    // "/tmp/x/doc" gives "/tmp/x"; a bare "doc" gives ".".
    const std::size_t slash = fileName.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : fileName.substr(0, slash);
}

std::string NameOf(const std::string& fileName)
{
    // "/tmp/x/.doc-tmp" gives ".doc-tmp", the form in which readdir reports entries.
    const std::size_t slash = fileName.find_last_of('/');
    return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

// Waits for a child and answers whether it ended normally with status 0.
bool Reap(pid_t pid)
{
    int status = 0;
    // A wait interrupted by a signal is retried.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // SIGKILL is the ending KillWhileSaving causes on purpose, so only other signals are reported.
    if (WIFSIGNALED(status) && WTERMSIG(status) != SIGKILL)
        std::fprintf(stderr, "child process %d ended by signal %d\n", int(pid), WTERMSIG(status));
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

std::string AsUnprivilegedUser(const std::string& folder, const std::function<void()>& work)
{
    // The calling thread alone takes the identity, through the system calls
    // themselves (the C library's wrappers would switch every thread). The
    // saved user and group stay root's, so the thread can take root back.
    gid_t groups[NGROUPS_MAX];
    // The supplementary groups are kept so they can be restored, then cleared so the thread
    // carries none of root's groups.
    const int groupCount = getgroups(NGROUPS_MAX, groups);
    if (groupCount < 0 || syscall(SYS_setgroups, 0, nullptr) != 0)
        return std::string("the user cannot be switched to 65534: ") + std::strerror(errno);
    // The group goes first: once the effective user is 65534 the thread could no longer change its
    // group. On failure the group and groups are put back before returning.
    if (syscall(SYS_setresgid, Nobody, Nobody, 0) != 0 || syscall(SYS_setresuid, Nobody, Nobody, 0) != 0) {
        const std::string why = std::string("the user cannot be switched to 65534: ") + std::strerror(errno);
        syscall(SYS_setresgid, 0, 0, 0);
        syscall(SYS_setgroups, groupCount, groups);
        return why;
    }
    std::string skipped;
    std::exception_ptr thrown;
    // Checked under the new identity; a folder it cannot enter skips the work and returns the
    // reason instead of failing.
    if (access(folder.c_str(), X_OK) != 0) {
        skipped = "the unprivileged user cannot enter " + folder;
    } else {
        // The exception is held, not let through, so that the thread is never left with the
        // unprivileged identity.
        try {
            work();
        } catch (...) {   // passed on once root's identity is back
            thrown = std::current_exception();
        }
    }
    // The user comes back first, through the saved user 0; only then may the group and groups be
    // set. Going on with the wrong identity would affect every later test, so the process aborts.
    if (syscall(SYS_setresuid, 0, 0, 0) != 0 || syscall(SYS_setresgid, 0, 0, 0) != 0 ||
        syscall(SYS_setgroups, groupCount, groups) != 0) {
        std::fprintf(stderr, "root's identity could not be taken back: %s\n", std::strerror(errno));
        std::abort();
    }
    // A change of identity makes the process undumpable (no core, no
    // debugger without privileges); it is ours again.
    prctl(PR_SET_DUMPABLE, 1);
    // Threads started meanwhile have the unprivileged identity: Qt's pool is
    // emptied, so that its next threads are root's again.
    EmptyQtPool();
    if (thrown)
        std::rethrow_exception(thrown);
    // Empty when the work ran.
    return skipped;
}

ChildSaveResult SaveAsUnprivilegedUser(const std::string& folder, const std::function<bool(std::string&)>& save)
{
    ChildSaveResult result;
    // When the work is skipped, `saved` keeps its default and `message` stays as it was.
    result.skipped = AsUnprivilegedUser(folder, [&] { result.saved = save(result.message); });
    return result;
}

pid_t ForkAlone(std::string& why)
{
    // Qt's pool threads end when the pool is emptied (they start again when
    // needed); any other thread is the caller's to end.
    EmptyQtPool();
    // Only the forking thread exists in the child, so any lock held by another thread would stay
    // locked there.
    const std::vector<std::string> threads = ThreadNames();
    if (threads.size() != 1) {
        why = "this process runs " + std::to_string(threads.size()) + " threads (";
        for (std::size_t i = 0; i < threads.size(); ++i)
            why += (i ? ", " : "") + threads[i];
        why += "): a child forked now could wait for ever for a lock one of them holds";
        return -1;
    }
    why.clear();
    // The child gets 0 and the parent the child's PID; a failed fork gives -1 with `why` empty,
    // which tells it apart from the refusal above.
    return fork();
}

bool SaveWithFileSizeLimit(std::uint64_t limitBytes, const std::function<bool()>& save)
{
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // With SIGXFSZ ignored, a write beyond the limit fails with EFBIG instead of ending the
    // process.
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit limited = old;
    limited.rlim_cur = static_cast<rlim_t>(limitBytes);
    // The soft limit may not exceed a finite hard limit: 10^9 bytes asked for with a hard limit of
    // 10^6 becomes 10^6.
    if (old.rlim_max != RLIM_INFINITY && limited.rlim_cur > old.rlim_max)
        limited.rlim_cur = old.rlim_max;
    // The limit applies to the whole process, not only to this thread, until it is restored.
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
    // A thread of its own takes a mount namespace of its own (which ends
    // with the thread): the rest of the process never sees the small disk.
    std::thread([&] {
        // tmpfs takes its size in bytes.
        const std::string options = "size=" + std::to_string(sizeBytes);
        // Making / recursively private keeps the new tmpfs mount from spreading back into the
        // parent namespace. The mount hides the folder's former contents only inside this
        // namespace.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tvxtest", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            result.skipped = std::string("a small file system cannot be mounted here: ") + std::strerror(errno);
            return;
        }
        // The check runs on this same thread, so it is the only code that sees the small disk.
        result.faults = check();
        umount2(folder.c_str(), MNT_DETACH);
    }).join();
    return result;
}

void OpenPathForOthers(const std::string& folder)
{
    // Adds execute permission for group and others to each folder from `folder` up to just below
    // /. For "/a/b/c" that is c, then b, then a, so user 65534 can pass through. Read permission
    // is not added, and errors are ignored.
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
    // A folder that cannot be opened gives an empty list.
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* e = readdir(dir)) {
            const std::string name = e->d_name;
            if (name != "." && name != ".." && name.compare(0, prefix.size(), prefix) == 0)
                names.push_back(name);
        }
        closedir(dir);
    }
    // readdir's order is unspecified; sorting makes the lists and messages repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

KillRun KillWhileSaving(const std::string& fileName, const std::string& a, const std::string& b,
                        const std::function<bool(const std::string&)>& save, const std::string& tempPrefix, int moments,
                        unsigned seed, const std::function<std::string(const std::string&)>& normalise)
{
    // Without `normalise`, the texts are compared as they are.
    auto same = [&](const std::string& x, const std::string& y) {
        return normalise ? normalise(x) == normalise(y) : x == y;
    };
    KillRun run;
    const std::string folder = FolderOf(fileName);
    const std::string tempStart = NameOf(tempPrefix);
    // Files present before the first kill are never counted as leftovers.
    const std::vector<std::string> before = FilesStartingWith(folder, "");
    // A fixed seed repeats the same delays from run to run.
    std::mt19937 random(seed);
    // A save of a document of about a megabyte takes a few milliseconds
    // (mostly the flush to the disk): the moments spread over several saves.
    std::uniform_int_distribution<int> delayMicroseconds(0, 40000);
    for (int i = 0; i < moments; ++i) {
        const int delay = delayMicroseconds(random);
        // The child writes one byte once it runs, so the delay starts after the fork and the
        // child's start, not during them.
        int ready[2];
        if (pipe(ready) != 0) {
            run.faults.push_back("no pipe");
            break;
        }
        std::string why;
        const pid_t pid = ForkAlone(why);
        if (pid < 0) {
            run.faults.push_back(why.empty() ? std::string("no child process") : why);
            close(ready[0]);
            close(ready[1]);
            break;
        }
        // The child alternates the two documents until it is killed and never returns.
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
        // read also returns, at end of file, if the child died before writing.
        while (::read(ready[0], &c, 1) < 0 && errno == EINTR) {
        }
        close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        kill(pid, SIGKILL);
        Reap(pid);
        ++run.kills;

        // After each kill the file must still be exactly a or b (after normalising); a missing
        // file or any other contents is a fault.
        bool exists = false;
        const std::string now = ReadWhole(fileName, exists);
        if (!exists)
            run.faults.push_back("kill " + std::to_string(i) + ": the file is gone");
        else if (!same(now, a) && !same(now, b))
            run.faults.push_back("kill " + std::to_string(i) + ": the file is broken (" + std::to_string(now.size()) +
                                 " bytes)");
        bool leftTemporary = false;
        // A new file with the temporary prefix counts as a kill in the middle of a save; any other
        // new file is a fault.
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
    // Both children block reading this pipe until the parent closes its write end, so they start
    // together.
    int go[2];
    if (pipe(go) != 0)
        return false;
    pid_t pids[2] = {-1, -1};
    for (int k = 0; k < 2; ++k) {
        std::string why;
        pids[k] = ForkAlone(why);
        if (pids[k] < 0 && !why.empty())
            std::fprintf(stderr, "%s\n", why.c_str());
        if (pids[k] == 0) {
            // Each child's own copy of the write end must close, or the end of file it waits for
            // would never come.
            close(go[1]);
            char c;
            while (::read(go[0], &c, 1) < 0 && errno == EINTR) {
            }
            bool all = true;
            for (int r = 0; r < rounds; ++r)
                all = save(k == 0 ? a : b) && all;
            // _exit skips the exit handlers and static destructors inherited from the parent.
            _exit(all ? 0 : 1);
        }
    }
    close(go[0]);
    close(go[1]);   // both children start at once
    // A side counts as successful only if it forked and exited with status 0.
    okA = pids[0] > 0 && Reap(pids[0]);
    okB = pids[1] > 0 && Reap(pids[1]);
    // False when either fork failed.
    return pids[0] > 0 && pids[1] > 0;
}

} // namespace testsupport
