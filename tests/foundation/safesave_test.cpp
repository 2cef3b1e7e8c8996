#include "foundation/globals.h"
#include "foundation/programstart.h"
#include "foundation/safesave.h"
#include "support/savefaults.h"
#include "support/modelfixture.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testsupport::FilesStartingWith;
using testsupport::readFile;
using testsupport::writeFile;

// Text of `n` bytes that differs from position to position (a cut or a
// mixed file never equals it by chance).
std::string Content(std::size_t n, char tag)
{
    std::string s;
    s.reserve(n);
    for (std::size_t i = 0; s.size() < n; ++i)
        s += std::string(1, tag) + std::to_string(i) + (i % 16 == 15 ? "\r\n" : " ");
    s.resize(n);
    return s;
}

class SafeSaveTest : public testsupport::ModelFixture {
protected:
    // Temporaries of the save of `file` still in its folder.
    std::vector<std::string> Temporaries(const std::string& file) const
    {
        const std::string prefix = SaveTemporaryPrefix(file);
        return FilesStartingWith(dir(), prefix.substr(prefix.find_last_of('/') + 1));
    }
};

TEST_F(SafeSaveTest, ReplacesKeepsPermissionsFollowsLinksAndReports)
{
    const std::string f = path("doc.xtvd");
    ASSERT_TRUE(SaveFileReplacing(f, "first"));
    EXPECT_EQ(readFile(f), "first");
    chmod(f.c_str(), 0640);
    ASSERT_TRUE(SaveFileReplacing(f, "second"));
    EXPECT_EQ(readFile(f), "second");
    struct stat st {};
    ASSERT_EQ(stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_TRUE(Temporaries(f).empty());

    // A link stays a link; the file it points to gets the new content.
    const std::string link = path("link.xtvd");
    ASSERT_EQ(symlink(f.c_str(), link.c_str()), 0);
    ASSERT_TRUE(SaveFileReplacing(link, "third"));
    struct stat lst {};
    ASSERT_EQ(lstat(link.c_str(), &lst), 0);
    EXPECT_TRUE(S_ISLNK(lst.st_mode));
    EXPECT_EQ(readFile(f), "third");

    // A missing folder and a folder in the file's place: false, with the reason.
    std::string reason;
    EXPECT_FALSE(SaveFileReplacing(path("no/such/dir/a.txt"), "x", &reason));
    EXPECT_EQ(reason, "No such file or directory");
    EXPECT_EQ(LastSaveError(), reason);
    EXPECT_FALSE(SaveFileReplacing(dir(), "x"));
    EXPECT_EQ(LastSaveError(), "Is a directory");
    ReportSaveFailure(dir());
    EXPECT_EQ(MessageDlgX->Get_LastMessage(),
              "Unable to write to file Unable to write to file " + dir() + ".\r\nIs a directory.");
    ASSERT_TRUE(SaveFileReplacing(f, "fourth"));
    EXPECT_EQ(LastSaveError(), "");
}

// Symbolic links lead to the file that is written, also when it does not
// exist yet; the links stay. A save makes a new file, so a hard link keeps
// the old content. A pipe is never replaced by a file.
TEST_F(SafeSaveTest, LinksLeadToTheFileWrittenAndPipesAreRefused)
{
    ASSERT_EQ(mkdir(path("sub").c_str(), 0755), 0);
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links; // link, what it holds
        std::string saveAs;
        std::string written; // the file that must hold the new content
    };
    const Case cases[] = {
        {"dangling absolute link", {{"a.xtvd", path("target-a.xtvd")}}, "a.xtvd", "target-a.xtvd"},
        {"dangling relative link in a sub-folder", {{"sub/b.xtvd", "../target-b.xtvd"}}, "sub/b.xtvd", "target-b.xtvd"},
        {"chain of links", {{"c1.xtvd", "c2.xtvd"}, {"c2.xtvd", "sub/c3.xtvd"}}, "c1.xtvd", "sub/c3.xtvd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [link, to] : c.links)
            ASSERT_EQ(symlink(to.c_str(), path(link).c_str()), 0);
        ASSERT_TRUE(SaveFileReplacing(path(c.saveAs), "new content")) << LastSaveError();
        EXPECT_EQ(readFile(path(c.written)), "new content");
        for (const auto& [link, to] : c.links) {
            struct stat st {};
            ASSERT_EQ(lstat(path(link).c_str(), &st), 0);
            EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
        }
        EXPECT_TRUE(FilesStartingWith(dir(), ".").empty());
        EXPECT_TRUE(FilesStartingWith(path("sub"), ".").empty());
    }

    // A cycle of links: refused, nothing made.
    ASSERT_EQ(symlink("loop2", path("loop1").c_str()), 0);
    ASSERT_EQ(symlink("loop1", path("loop2").c_str()), 0);
    std::string reason;
    EXPECT_FALSE(SaveFileReplacing(path("loop1"), "x", &reason));
    EXPECT_EQ(reason, "Too many levels of symbolic links");

    // A hard link keeps the old content: the saved file is a new one.
    const std::string f = path("doc.xtvd"), hard = path("hard.xtvd");
    writeFile(f, "old");
    ASSERT_EQ(link(f.c_str(), hard.c_str()), 0);
    ASSERT_TRUE(SaveFileReplacing(f, "new"));
    EXPECT_EQ(readFile(f), "new");
    EXPECT_EQ(readFile(hard), "old");

    // A named pipe, directly or through a link, stays what it is.
    const std::string pipe = path("pipe.xtvd"), toPipe = path("to-pipe.xtvd");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_EQ(symlink(pipe.c_str(), toPipe.c_str()), 0);
    for (const std::string& name : {pipe, toPipe}) {
        EXPECT_FALSE(SaveFileReplacing(name, "x", &reason));
        EXPECT_EQ(reason, "Not a regular file");
        struct stat st {};
        ASSERT_EQ(stat(pipe.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
    }
    EXPECT_TRUE(FilesStartingWith(dir(), ".").empty());
}

// A write beyond the file-size limit ends a process with SIGXFSZ unless the
// signal is ignored, as every program's start does: then the save reports
// "File too large" and keeps the old file. Both in child processes that
// start with the signal at its default (forked while this process runs no
// other thread, so the child may save as any program does).
TEST_F(SafeSaveTest, FileSizeLimitSignalIgnoredMakesTheSaveReportTooLarge)
{
    const std::string f = path("doc.xtvd");
    writeFile(f, "old");
    auto run = [&](bool startAsProgramsDo) {
        std::string why;
        const pid_t pid = testsupport::ForkAlone(why);
        if (pid < 0) {
            ADD_FAILURE() << "no child process: " << why;
            return -1;
        }
        if (pid == 0) {
            signal(SIGXFSZ, SIG_DFL);
            const struct rlimit limit {
                4096, 4096
            };
            setrlimit(RLIMIT_FSIZE, &limit);
            if (startAsProgramsDo)
                IgnoreFileSizeLimitSignal();
            std::string reason;
            const bool saved = SaveFileReplacing(f, Content(100000, 'n'), &reason);
            _exit(!saved && reason == "File too large" ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    };
    const int killed = run(false);
    EXPECT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGXFSZ) << killed;
    const int reported = run(true);
    EXPECT_TRUE(WIFEXITED(reported) && WEXITSTATUS(reported) == 0) << reported;
    EXPECT_EQ(readFile(f), "old");
    EXPECT_TRUE(Temporaries(f).empty());
}

TEST_F(SafeSaveTest, RemovesTemporariesOfKilledSavesButNotOfRunningOnes)
{
    const std::string f = path("layer.lay");
    writeFile(f, "old");
    const std::string prefix = SaveTemporaryPrefix(f);
    EXPECT_EQ(prefix, dir() + "/.layer.lay.tvxsave-");
    writeFile(prefix + "Ab12Cd", "left by a killed save");
    // A save in progress holds the lock of its temporary.
    writeFile(prefix + "Zz99Zz", "being written");
    const int running = open((prefix + "Zz99Zz").c_str(), O_RDONLY);
    ASSERT_GE(running, 0);
    ASSERT_EQ(flock(running, LOCK_EX), 0);
    // Another file's temporary is not touched.
    writeFile(SaveTemporaryPrefix(path("other.lay")) + "Ab12Cd", "x");

    ASSERT_TRUE(SaveFileReplacing(f, "new"));
    EXPECT_EQ(readFile(f), "new");
    EXPECT_EQ(Temporaries(f), std::vector<std::string>{".layer.lay.tvxsave-Zz99Zz"});
    close(running);
    ASSERT_TRUE(SaveFileReplacing(f, "newer"));
    EXPECT_TRUE(Temporaries(f).empty());
    EXPECT_EQ(FilesStartingWith(dir(), ".other.lay.tvxsave-").size(), 1u);
}

// A disk that fills up part way: the write fails with "File too large" under
// a file-size limit; the old file stays whole and no temporary is left.
TEST_F(SafeSaveTest, FullDiskKeepsTheOldFile)
{
    const std::string f = path("big.xtvd");
    const std::string old = Content(50000, 'o');
    const std::string next = Content(200000, 'n');
    for (std::size_t shortBy :
         {next.size(), std::size_t(65536), std::size_t(12288), std::size_t(4096), std::size_t(1)}) {
        SCOPED_TRACE("short by " + std::to_string(shortBy));
        writeFile(f, old);
        std::string reason;
        EXPECT_FALSE(testsupport::SaveWithFileSizeLimit(next.size() - shortBy,
                                                        [&] { return SaveFileReplacing(f, next, &reason); }));
        EXPECT_EQ(reason, "File too large");
        EXPECT_EQ(readFile(f), old);
        EXPECT_TRUE(Temporaries(f).empty());
    }
    EXPECT_TRUE(testsupport::SaveWithFileSizeLimit(next.size(), [&] { return SaveFileReplacing(f, next); }));
    EXPECT_EQ(readFile(f), next);
}

// The same on a real file system that fills up (a small tmpfs, where the
// test may mount one): at 0 bytes free and 4, 12 and 64 kB short of the new
// file, the reason is "No space left on device".
TEST_F(SafeSaveTest, FullFileSystemKeepsTheOldFile)
{
    const std::string disk = path("disk");
    ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
    const testsupport::ChildCheckResult r = testsupport::CheckOnSmallDisk(disk, 512 * 1024, [&] {
        std::vector<std::string> faults;
        const std::string f = disk + "/doc.xtvd";
        const std::string old = Content(16000, 'o');
        auto freeBytes = [&] {
            struct statvfs v {};
            statvfs(disk.c_str(), &v);
            return std::size_t(v.f_bavail) * v.f_bsize;
        };
        for (std::size_t shortBy : {std::size_t(0), std::size_t(4096), std::size_t(12288), std::size_t(65536)}) {
            const std::string name = "short by " + std::to_string(shortBy) + ": ";
            writeFile(f, old);
            const std::string filler = disk + "/filler";
            if (shortBy == 0)   // nothing free at all
                writeFile(filler, std::string(freeBytes(), 'x'));
            const std::string next = Content(shortBy == 0 ? 100 : freeBytes() + shortBy, 'n');
            std::string reason;
            if (SaveFileReplacing(f, next, &reason))
                faults.push_back(name + "answered success");
            if (reason != "No space left on device")
                faults.push_back(name + "reason \"" + reason + "\"");
            if (readFile(f) != old)
                faults.push_back(name + "the old file changed");
            if (!Temporaries(f).empty())
                faults.push_back(name + "a temporary was left");
            unlink(filler.c_str());
        }
        const std::string fits = Content(freeBytes() / 2, 'n');
        if (!SaveFileReplacing(f, fits) || readFile(f) != fits)
            faults.push_back("a new file that fits was not saved");
        return faults;
    });
    if (!r.skipped.empty())
        GTEST_SKIP() << r.skipped;
    for (const std::string& fault : r.faults)
        ADD_FAILURE() << fault;
}

// Read-only folder, read-only file, new file in a read-only folder, saved by
// an unprivileged user in a child process.
TEST_F(SafeSaveTest, ReadOnlyFolderOrFileKeepsTheOldFile)
{
    testsupport::OpenPathForOthers(dir());
    const uid_t nobody = 65534;
    struct Case {
        const char* name;
        bool folderWritable;   // the folder belongs to the user
        bool fileExists;
        mode_t fileMode;       // the file belongs to the user
    };
    const Case cases[] = {
        {"read-only folder", false, true, 0644},
        {"read-only file", true, true, 0444},
        {"new file in a read-only folder", false, false, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = path("case" + std::to_string(++n));
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        if (c.folderWritable) {
            ASSERT_EQ(chown(folder.c_str(), nobody, nobody), 0);
        }
        const std::string f = folder + "/doc.txt";
        if (c.fileExists) {
            writeFile(f, "old content");
            ASSERT_EQ(chown(f.c_str(), nobody, nobody), 0);
            ASSERT_EQ(chmod(f.c_str(), c.fileMode), 0);
        }
        const testsupport::ChildSaveResult r = testsupport::SaveAsUnprivilegedUser(folder, [&](std::string& message) {
            const bool ok = SaveFileReplacing(f, "new content");
            message = LastSaveError();
            return ok;
        });
        if (!r.skipped.empty())
            GTEST_SKIP() << "Needs a switch to an unprivileged user: " << r.skipped;
        EXPECT_FALSE(r.saved);
        // A folder that refuses the new file is named.
        if (c.folderWritable)
            EXPECT_EQ(r.message, "Permission denied");
        else
            EXPECT_EQ(r.message, "Permission denied: the folder " + folder +
                                     "/ does not allow a new file (a save writes the new file there and renames it)");
        if (c.fileExists) {
            EXPECT_EQ(readFile(f), "old content");
        } else {
            EXPECT_NE(access(f.c_str(), F_OK), 0);
        }
        EXPECT_EQ(FilesStartingWith(folder, ".").size(), 0u);
    }
}

TEST_F(SafeSaveTest, KilledMidSaveLeavesOneWholeFileAndTheNextSaveCleansUp)
{
    const std::string f = path("doc.xtvd");
    const std::string a = Content(1200000, 'a');
    const std::string b = Content(900000, 'b');
    writeFile(f, a);
    const testsupport::KillRun run = testsupport::KillWhileSaving(
        f, a, b, [&](const std::string& content) { return SaveFileReplacing(f, content); }, SaveTemporaryPrefix(f), 30,
        20261213);
    EXPECT_EQ(run.kills, 30);
    for (const std::string& fault : run.faults)
        ADD_FAILURE() << fault;
    // The moments hit saves in progress as well as finished ones.
    EXPECT_GT(run.midSave, 0);
    std::printf("%d of %d kills fell in the middle of a save\n", run.midSave, run.kills);
    ASSERT_TRUE(SaveFileReplacing(f, "after"));
    EXPECT_TRUE(Temporaries(f).empty());
}

TEST_F(SafeSaveTest, TwoProgramsSavingTheSameFileLeaveOneWhole)
{
    const std::string f = path("doc.xtvd");
    const std::string a = Content(300000, 'a');
    const std::string b = Content(250000, 'b');
    bool okA = false, okB = false;
    ASSERT_TRUE(testsupport::SaveConcurrently(
        a, b, [&](const std::string& content) { return SaveFileReplacing(f, content); }, 10, okA, okB));
    EXPECT_TRUE(okA);
    EXPECT_TRUE(okB);
    const std::string now = readFile(f);
    EXPECT_TRUE(now == a || now == b) << now.size() << " bytes";
    EXPECT_TRUE(Temporaries(f).empty());
}

} // namespace
