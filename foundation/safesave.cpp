#include "foundation/safesave.h"

#include "foundation/globals.h"
#include "foundation/messagedlgx.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

thread_local std::string LastError;

constexpr std::size_t RandomLength = 6;
// Longest part of the destination's name kept in a temporary's name, so that
// prefix, name and suffix stay below the 255 bytes a name may have.
constexpr std::size_t MaxNamePart = 200;

// The system's English description of an error number (never translated).
std::string ErrorText(int err)
{
    const char* text = strerrordesc_np(err);
    return text ? std::string(text) : "Error " + std::to_string(err);
}

bool Fail(int err, std::string* reason)
{
    LastError = ErrorText(err);
    if (reason)
        *reason = LastError;
    return false;
}

bool FailWith(std::string text, std::string* reason)
{
    LastError = std::move(text);
    if (reason)
        *reason = LastError;
    return false;
}

std::string FolderOf(const std::string& fileName)
{
    const std::size_t slash = fileName.find_last_of('/');
    return slash == std::string::npos ? std::string("./") : fileName.substr(0, slash + 1);
}

std::string NameOf(const std::string& fileName)
{
    const std::size_t slash = fileName.find_last_of('/');
    return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

// Follows symbolic links from `name` to the first name that is no link (it
// may not exist); 0, or the error number (ELOOP for a cycle).
int FollowLinks(const std::string& name, std::string& target)
{
    target = name;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return 0;
        std::string buffer(PATH_MAX, '\0');
        const ssize_t n = readlink(target.c_str(), buffer.data(), buffer.size());
        if (n < 0)
            return errno;
        if (n == 0)
            return ENOENT;
        if (static_cast<std::size_t>(n) >= buffer.size())
            return ENAMETOOLONG;
        buffer.resize(static_cast<std::size_t>(n));
        // A relative link is relative to the folder that holds it.
        target = (buffer.front() == '/' || target.find('/') == std::string::npos) ? buffer : FolderOf(target) + buffer;
    }
    return ELOOP;
}

std::string RandomSuffix()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[RandomLength];
    if (getentropy(bytes, sizeof bytes) != 0) {
        // No entropy source: the process id and a counter still give distinct names.
        static unsigned counter = 0;
        const unsigned long v = (static_cast<unsigned long>(getpid()) << 16) ^ ++counter;
        for (std::size_t i = 0; i < RandomLength; ++i)
            bytes[i] = static_cast<unsigned char>(v >> (5 * i));
    }
    std::string s;
    for (unsigned char b : bytes)
        s.push_back(letters[b % (sizeof letters - 1)]);
    return s;
}

// True when the open file fd is still the file called `name`.
bool IsStillNamed(int fd, const std::string& name)
{
    struct stat a {
    }, b{};
    return fstat(fd, &a) == 0 && stat(name.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes temporaries of the destination whose save no longer runs: a save
// holds the lock of its temporary until the temporary is renamed or removed.
void RemoveStaleTemporaries(const std::string& prefix)
{
    const std::string folder = FolderOf(prefix);
    const std::string start = NameOf(prefix);
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() != start.size() + RandomLength || name.compare(0, start.size(), start) != 0)
            continue;
        const std::string path = folder + name;
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat st {};
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && IsStillNamed(fd, path))
            unlink(path.c_str());
        close(fd);
    }
    closedir(dir);
}

// Makes and locks a new temporary; -1 with errno set when none can be made.
int CreateTemporary(const std::string& prefix, std::string& temp)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = prefix + RandomSuffix();
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        // A concurrent save of the same destination may have taken this new
        // file for a stale one between its creation and the lock: try another.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && IsStillNamed(fd, temp))
            return fd;
        close(fd);
    }
    errno = EEXIST;
    return -1;
}

bool WriteAll(int fd, std::string_view content, int& err)
{
    const char* p = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, std::min<std::size_t>(left, std::size_t(1) << 20));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            return false;
        }
        if (n == 0) {
            err = EIO;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

std::string SaveTemporaryPrefix(const std::string& fileName)
{
    std::string name = NameOf(fileName);
    if (name.size() > MaxNamePart)
        name.resize(MaxNamePart);
    return (fileName.find('/') == std::string::npos ? std::string() : FolderOf(fileName)) + "." + name + ".tvxsave-";
}

bool SaveFileReplacing(const std::string& fileName, std::string_view content, std::string* reason)
{
    LastError.clear();
    if (reason)
        reason->clear();
    if (fileName.empty() || fileName.back() == '/')
        return Fail(EISDIR, reason);

    // A link is kept: the file it points to is the one replaced, and a link
    // whose target does not exist yet gets the new file at that target.
    std::string target;
    if (const int err = FollowLinks(fileName, target); err != 0)
        return Fail(err, reason);
    struct stat st {};
    bool exists = false;
    if (stat(target.c_str(), &st) == 0) {
        exists = true;
        if (S_ISDIR(st.st_mode))
            return Fail(EISDIR, reason);
        // A pipe or a device is never replaced by a file.
        if (!S_ISREG(st.st_mode))
            return FailWith("Not a regular file", reason);
        if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            return Fail(errno, reason);
    } else if (errno != ENOENT) {
        return Fail(errno, reason);
    }

    const std::string prefix = SaveTemporaryPrefix(target);
    RemoveStaleTemporaries(prefix);
    std::string temp;
    const int fd = CreateTemporary(prefix, temp);
    if (fd < 0) {
        // The new file is made in the destination's folder: say which one
        // refused it (a writable file in a folder the user cannot write in).
        const int err = errno;
        if (err == EACCES || err == EPERM || err == EROFS)
            return FailWith(ErrorText(err) + ": the folder " + FolderOf(target) +
                                " does not allow a new file (a save writes the new file there and renames it)",
                            reason);
        return Fail(err, reason);
    }

    int err = 0;
    bool ok = WriteAll(fd, content, err);
    if (ok && exists) {
        // The new file keeps the old one's permissions (and owner, where allowed).
        fchmod(fd, st.st_mode & 07777);
        if (geteuid() == 0)
            (void)!fchown(fd, st.st_uid, st.st_gid);
    }
    if (ok && fsync(fd) != 0) {
        err = errno;
        ok = false;
    }
    struct stat written {};
    if (ok && (fstat(fd, &written) != 0 || written.st_size != static_cast<off_t>(content.size()))) {
        err = EIO;
        ok = false;
    }
    // Renamed while still locked, so that no other save takes it for stale.
    if (ok && rename(temp.c_str(), target.c_str()) != 0) {
        err = errno;
        ok = false;
    }
    if (!ok)
        unlink(temp.c_str());
    // The data is on the disk already (fsync): closing cannot lose it.
    close(fd);
    if (!ok)
        return Fail(err, reason);

    // Make the new name durable as well.
    const int dirFd = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return true;
}

const std::string& LastSaveError() { return LastError; }

void SetLastSaveError(std::string reason) { LastError = std::move(reason); }

std::string SaveFailureText(const std::string& fileName)
{
    std::string text = "Unable to write to file " + fileName + ".";
    if (!LastError.empty())
        text += "\r\n" + LastError + ".";
    return text;
}

void ReportSaveFailure(const std::string& fileName, const std::string& title)
{
    if (MessageDlgX)
        MessageDlgX->ShowError(title, SaveFailureText(fileName));
}
