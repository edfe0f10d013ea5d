// POSIX side of the OS seam: open, fstat and read, and what the system knows of a file's disk.
#include "OsFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "Texts.h"

namespace OsFile {

namespace {

// The system's codes of each kind; any other code is ErrorKind::Other.
constexpr struct {
    ErrorKind kind;
    int codes[4];
} Kinds[] = {
    {ErrorKind::NotFound, {ENOENT, ENOTDIR, ENAMETOOLONG, ELOOP}},
    {ErrorKind::IsDirectory, {EISDIR}},
    {ErrorKind::NoPermission, {EACCES, EPERM, EROFS}},
    {ErrorKind::InUse, {EBUSY, ETXTBSY}},
    {ErrorKind::ReadError, {EIO, ENXIO, ESTALE}},
};

ErrorKind kindOf(int code) {
    for (const auto& k : Kinds)
        for (int c : k.codes)
            if (c != 0 && c == code) return k.kind;
    return ErrorKind::Other;
}

Error fromErrno(int code) { return ErrorOf(code); }

// What a name is, by a look that opens nothing: anything but a regular file fails here.
// Opening a device runs its driver (a serial port resets the board on it; /dev/tty fails
// without a terminal), so a device is never opened.
Error lookBeforeOpening(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return fromErrno(errno);
    if (S_ISDIR(st.st_mode)) return MakeError(ErrorKind::IsDirectory, EISDIR);
    if (!S_ISREG(st.st_mode)) return MakeError(ErrorKind::NotRegular, 0);
    return {};
}

// Looks first (lookBeforeOpening), then opens without blocking (a FIFO would wait for a
// writer) and without becoming anyone's terminal, and looks at what was opened: a name that
// became something else in between is closed again unread.
Error openRegular(const std::filesystem::path& path, int& fd, std::int64_t& size) {
    fd = -1;
    size = 0;
    if (int injected = detail::InjectedOpenFailure(path)) return fromErrno(injected);
    if (Error e = lookBeforeOpening(path)) return e;
    int f = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (f < 0) return fromErrno(errno);
    struct stat st {};
    Error e;
    if (::fstat(f, &st) != 0)
        e = fromErrno(errno);
    else if (S_ISDIR(st.st_mode))
        e = MakeError(ErrorKind::IsDirectory, EISDIR);
    else if (!S_ISREG(st.st_mode))
        e = MakeError(ErrorKind::NotRegular, 0);
    if (e) {
        ::close(f);
        return e;
    }
    fd = f;
    size = static_cast<std::int64_t>(st.st_size);
    return {};
}

}  // namespace

std::string ErrorText(int code) {
    char buf[256];
    // GNU strerror_r may return a static string instead of filling buf.
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
    return std::string(::strerror_r(code, buf, sizeof buf));
#else
    if (::strerror_r(code, buf, sizeof buf) != 0) return Texts::UnknownSystemError(code);
    return std::string(buf);
#endif
}

Error ErrorOf(int code) { return MakeError(kindOf(code), code); }

Error MakeError(ErrorKind kind, int code) {
    return Error{code, kind, code != 0 ? ErrorText(code) : std::string()};
}

Error OpenForDigest(const std::filesystem::path& path, FileHandle& file, std::int64_t& size) {
    int fd = -1;
    if (Error e = openRegular(path, fd, size)) return e;
    file.value = fd;
    return {};
}

Error Read(FileHandle file, void* buffer, std::size_t length, std::size_t& got) {
    got = 0;
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(file.value), buffer, length);
        if (n >= 0) {
            got = static_cast<std::size_t>(n);
            return {};
        }
        if (errno != EINTR) return fromErrno(errno);
    }
}

void CloseFile(FileHandle& file) {
    if (file.valid()) ::close(static_cast<int>(file.value));
    file.value = -1;
}

void ReadSequentially(FileHandle file) {
    ::posix_fadvise(static_cast<int>(file.value), 0, 0, POSIX_FADV_SEQUENTIAL);
}

bool OnRotatingDisk(FileHandle file) {
    if (const int injected = detail::InjectedRotatingDisk(file); injected >= 0) return injected != 0;
    struct stat st {};
    if (::fstat(static_cast<int>(file.value), &st) != 0) return false;
    const unsigned major = ::major(st.st_dev), minor = ::minor(st.st_dev);
    if (major == 0) return false;  // no block device: tmpfs, a network or FUSE file system
    // Asked once per device: a list holds many files of few disks.
    static std::mutex lock;
    static std::map<dev_t, bool> known;
    std::lock_guard<std::mutex> guard(lock);
    if (auto k = known.find(st.st_dev); k != known.end()) return k->second;
    // The device's own queue, or for a partition its disk's (the folder above it).
    bool rotating = false;
    for (const char* where : {"queue/rotational", "../queue/rotational"}) {
        const std::string name = "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor) + "/" + where;
        const int f = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (f < 0) continue;
        char c = '0';
        const bool got = ::read(f, &c, 1) == 1;
        ::close(f);
        if (got) {
            rotating = c == '1';
            break;
        }
    }
    known.emplace(st.st_dev, rotating);
    return rotating;
}

bool InFileCache(FileHandle file, std::int64_t size) {
    if (detail::InjectedRotatingDisk(file) == 1) return false;
    // A mapping that is never touched costs no page faults: mincore only asks the page cache.
    static const long page = ::sysconf(_SC_PAGESIZE);
    if (page <= 0 || size <= 0) return size == 0;
    constexpr std::int64_t Window = std::int64_t{64} << 20;
    std::vector<unsigned char> resident;
    for (std::int64_t at = 0; at < size; at += Window) {
        const auto length = static_cast<std::size_t>(std::min(Window, size - at));
        void* view = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, static_cast<int>(file.value), static_cast<off_t>(at));
        if (view == MAP_FAILED) return false;
        resident.assign((length + static_cast<std::size_t>(page) - 1) / static_cast<std::size_t>(page), 0);
        const bool asked = ::mincore(view, length, resident.data()) == 0;
        ::munmap(view, length);
        if (!asked) return false;
        for (unsigned char r : resident)
            if ((r & 1) == 0) return false;
    }
    return true;
}

Error SizeOfPath(const std::filesystem::path& path, std::int64_t& size) {
    int fd = -1;
    Error e = openRegular(path, fd, size);
    if (fd >= 0) ::close(fd);
    return e;
}

int ErrNoPermission() { return EACCES; }

}  // namespace OsFile
