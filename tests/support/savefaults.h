#pragma once
// Faults a save meets on a user's machine, for the tests of the writers:
// a user without write permission, a file-size limit (a disk that fills up
// part way), a program killed in the middle of a save, two programs saving
// the same file at once.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace testsupport {

// What a save run as another user answered.
struct ChildSaveResult {
    bool saved = false;     // what the save returned
    std::string message;    // the message text the save left (see the callers)
    std::string skipped;    // not empty: the case could not be set up (why)
};

// Runs `work` in the calling thread under the unprivileged user and group
// 65534 (no supplementary groups) and takes root's identity back
// afterwards; no other thread changes identity and no process is forked.
// `folder` must be reachable by that user (the caller opens the path to
// it); when it is not, or the user cannot be switched, `work` does not run
// and the answer says why (empty: it ran). Threads that `work` starts keep
// the unprivileged identity: Qt's pool is emptied afterwards, threads of
// the caller's own are the caller's to end.
std::string AsUnprivilegedUser(const std::string& folder, const std::function<void()>& work);

// `save` as AsUnprivilegedUser's work: returns the save's result and sets
// the message text.
ChildSaveResult SaveAsUnprivilegedUser(const std::string& folder, const std::function<bool(std::string&)>& save);

// fork(), but only while this process runs no thread besides the caller
// (Qt's pool is emptied first): the child may then run any code, as a
// single-threaded program's child may, without meeting a lock that a thread
// missing from it holds. Otherwise nothing is forked, the answer is -1 and
// `why` names the threads.
pid_t ForkAlone(std::string& why);

// Runs `save` in this process with the file-size limit at `limitBytes` and
// SIGXFSZ ignored (a write past the limit then fails with EFBIG, the way a
// full disk fails with ENOSPC); the previous limit and signal action are put
// back afterwards.
bool SaveWithFileSizeLimit(std::uint64_t limitBytes, const std::function<bool()>& save);

// Runs `check` in a thread that has a file system of its own: a tmpfs of
// `sizeBytes` bytes mounted on `folder` in the thread's private mount
// namespace (nothing of it is seen outside that thread). `check` answers the
// faults it found (empty: none). Where the mount is not allowed the result
// says why in `skipped`.
struct ChildCheckResult {
    std::vector<std::string> faults;
    std::string skipped;
};
ChildCheckResult CheckOnSmallDisk(const std::string& folder, std::uint64_t sizeBytes,
                                  const std::function<std::vector<std::string>()>& check);

// Makes the folders from `folder` up to the root enterable by everybody
// (the temporary folder of a test is private to root).
void OpenPathForOthers(const std::string& folder);

// Names (without folder) of the files in `folder` that begin with `prefix`.
std::vector<std::string> FilesStartingWith(const std::string& folder, const std::string& prefix);

// Outcome of the kill test.
struct KillRun {
    int kills = 0;          // children killed
    int midSave = 0;        // kills that left a temporary behind
    std::vector<std::string> faults;   // what was wrong after a kill (empty: none)
};

// Kills, at `moments` seeded random moments, a child (ForkAlone) that saves `a` and `b`
// to `fileName` in turn with `save`; after each kill the file must equal `a`
// or `b` byte for byte and every other file the save left in the folder must
// begin with `tempPrefix` (files there before the first kill are left out).
// `normalise`, when given, is applied to every content before comparing
// (e.g. to drop a time stamp).
KillRun KillWhileSaving(const std::string& fileName, const std::string& a, const std::string& b,
                        const std::function<bool(const std::string&)>& save, const std::string& tempPrefix, int moments,
                        unsigned seed, const std::function<std::string(const std::string&)>& normalise = {});

// Two child processes (ForkAlone) save `a` and `b` with `save` `rounds` times each at
// the same time; true when both children ran (their results in okA / okB).
bool SaveConcurrently(const std::string& a, const std::string& b, const std::function<bool(const std::string&)>& save,
                      int rounds, bool& okA, bool& okB);

} // namespace testsupport
