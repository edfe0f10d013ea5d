// POSIX side of OsWrite: a temporary file created exclusively next to the target (the final
// target of a link), given the replaced file's owner and mode, written, flushed to disk, then
// renamed over the target (rename replaces atomically).
#include "OsWrite.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OsWrite {

namespace {

std::atomic<int> g_failCode{0};
std::atomic<int> g_failOwner{0};

OsFile::Error failure(int code) { return OsFile::ErrorOf(code); }

std::string randomSuffix() {
    static std::atomic<unsigned> counter{0};
    std::mt19937 rng(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                     (static_cast<unsigned>(::getpid()) << 16) ^ counter.fetch_add(1));
    std::string s = ".";
    for (int k = 0; k < 8; ++k) s += "abcdefghijklmnopqrstuvwxyz0123456789"[rng() % 36];
    return s + ".tmp";
}

bool writeAll(int fd, std::string_view bytes) {
    const int injected = g_failCode.load();
    if (injected != 0) {
        // Half the bytes reach the temporary file before the failure.
        (void)::write(fd, bytes.data(), bytes.size() / 2);
        errno = injected;
        return false;
    }
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The folder that holds the last name of path ("." for a bare name).
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether the system would let this process follow the link (its lstat link) that lies in
// folder: the rule of Linux's fs.protected_symlinks, kept here whatever the system's setting,
// since the rename below replaces the link's target without the system looking. A link in a
// folder that is sticky and anyone may write (/tmp) is followed only when it is this user's,
// or the folder owner's: anyone else's link there could point at any file of ours.
bool mayFollow(const struct stat& link, const std::string& folder) {
    if (link.st_uid == ::geteuid()) return true;
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0) return false;
    if ((dir.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return true;
    return dir.st_uid == link.st_uid;
}

// The path a write to path lands on: symbolic links followed to the last one's target, which
// need not exist yet. 0, LinkNotFollowed, or the error number (ELOOP for a chain too long).
int finalTarget(std::string& path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
        if (!mayFollow(st, folderOf(path))) return LinkNotFollowed;
        std::vector<char> link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0) return errno;
        if (static_cast<std::size_t>(n) == link.size()) return ENAMETOOLONG;  // changed under us
        const std::string to(link.data(), static_cast<std::size_t>(n));
        if (!to.empty() && to[0] == '/') {
            path = to;
        } else {
            const std::size_t slash = path.rfind('/');
            path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + to;
        }
    }
    return ELOOP;
}

// A temporary name beside path, unique by its random part: path's own name and the suffix
// where that fits the folder's longest name, else a short one of its own.
std::string temporaryName(const std::string& path) {
    const std::string suffix = randomSuffix();
    const std::string folder = folderOf(path);
    const std::size_t slash = path.rfind('/');
    const std::size_t nameLength = slash == std::string::npos ? path.size() : path.size() - slash - 1;
    long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (limit <= 0) limit = 255;
    if (nameLength + suffix.size() <= static_cast<std::size_t>(limit)) return path + suffix;
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ".filemd5" + suffix;
}

}  // namespace

OsFile::Error ReplaceFileContents(const std::filesystem::path& target, std::string_view bytes,
                                  std::filesystem::path* writtenTo) {
    std::string path = target.native();
    if (const int code = finalTarget(path)) {
        if (code == LinkNotFollowed)
            return OsFile::Error{LinkNotFollowed, OsFile::ErrorKind::NoPermission, OsFile::ErrorText(EACCES)};
        return failure(code);
    }
    if (writtenTo != nullptr) *writtenTo = path;
    // What is replaced: a regular file's owner and mode go to the new one.
    struct stat old {};
    const bool replacing = ::stat(path.c_str(), &old) == 0;
    if (replacing && S_ISDIR(old.st_mode)) return failure(EISDIR);
    const bool keep = replacing && S_ISREG(old.st_mode);

    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = temporaryName(path);
        // Private until it has the old file's owner and mode.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, keep ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST) return failure(errno);
    }
    if (fd < 0) return failure(EEXIST);
    OsFile::Error error;
    if (keep) {
        // The owner first: a change of owner clears the set-id bits the mode then restores.
        struct stat mine {};
        if (::fstat(fd, &mine) != 0) {
            error = failure(errno);
        } else if (mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) {
            const int injected = g_failOwner.load();
            if (injected != 0 || ::fchown(fd, old.st_uid, old.st_gid) != 0) {
                const int code = injected != 0 ? injected : errno;
                error = OsFile::Error{OwnerNotKept, OsFile::ErrorKind::NoPermission, OsFile::ErrorText(code)};
            }
        }
        if (!error && ::fchmod(fd, old.st_mode & 07777) != 0) error = failure(errno);
    }
    if (!error && !(writeAll(fd, bytes) && ::fsync(fd) == 0)) error = failure(errno);
    if (::close(fd) != 0 && !error) error = failure(errno);
    if (!error && ::rename(temp.c_str(), path.c_str()) != 0) error = failure(errno);
    if (error) ::unlink(temp.c_str());
    return error;
}

void FailWritesForTests(int code) { g_failCode.store(code); }
void FailOwnerForTests(int code) { g_failOwner.store(code); }
int ErrDiskFull() { return ENOSPC; }
int ErrNameTooLong() { return ENAMETOOLONG; }

}  // namespace OsWrite
