// POSIX side of the OS seam: open/fstat/mmap, and a SIGBUS guard for reads of a view.
#include "OsFile.h"

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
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

// Opens without blocking (a FIFO would wait for a writer) and without becoming anyone's
// terminal, then looks at what was opened: anything but a regular file is closed again
// unread. One look-up of the path.
Error openRegular(const std::filesystem::path& path, int& fd, std::int64_t& size) {
    fd = -1;
    size = 0;
    if (int injected = detail::InjectedOpenFailure(path)) return fromErrno(injected);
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

std::size_t pageSize() {
    static const std::size_t size = [] {
        const long p = ::sysconf(_SC_PAGESIZE);
        return p > 0 ? static_cast<std::size_t>(p) : std::size_t{4096};
    }();
    return size;
}

// --- read-fault guard -------------------------------------------------------------------

struct Guard {
    const char* lo;
    const char* hi;
    sigjmp_buf env;
};

thread_local Guard* volatile t_guard = nullptr;
struct sigaction g_previousBus {};
std::once_flag g_installOnce;

void onBus(int sig, siginfo_t* info, void* uctx) {
    Guard* g = t_guard;
    const char* addr = static_cast<const char*>(info->si_addr);
    if (g != nullptr && addr >= g->lo && addr < g->hi) {
        t_guard = nullptr;
        siglongjmp(g->env, 1);
    }
    // Not a read of a guarded view: behave as if we had never been installed.
    if ((g_previousBus.sa_flags & SA_SIGINFO) && g_previousBus.sa_sigaction != nullptr) {
        g_previousBus.sa_sigaction(sig, info, uctx);
    } else if (g_previousBus.sa_handler != SIG_DFL && g_previousBus.sa_handler != SIG_IGN) {
        g_previousBus.sa_handler(sig);
    } else {
        // Returning re-runs the faulting access, which now ends the process as usual.
        ::signal(SIGBUS, SIG_DFL);
    }
}

void installBusHandler() {
    struct sigaction sa {};
    sa.sa_sigaction = onBus;
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGBUS, &sa, &g_previousBus);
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

Error CreateMapping(FileHandle file, std::int64_t size, MappingHandle& mapping) {
    // mmap needs no mapping object; the file descriptor stands in for it. A mapping of
    // zero bytes cannot be made, as on every platform.
    if (size <= 0) return fromErrno(EINVAL);
    // Sequential-scan hint: the kernel reads ahead more aggressively.
    ::posix_fadvise(static_cast<int>(file.value), 0, 0, POSIX_FADV_SEQUENTIAL);
    mapping.value = file.value;
    return {};
}

void CloseMapping(MappingHandle& mapping) { mapping.value = -1; }

Error MapView(MappingHandle mapping, std::int64_t offset, std::size_t length, const std::uint8_t*& view) {
    view = nullptr;
    void* p = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, static_cast<int>(mapping.value),
                     static_cast<off_t>(offset));
    if (p == MAP_FAILED) return fromErrno(errno);
    ::madvise(p, length, MADV_SEQUENTIAL);
    view = static_cast<const std::uint8_t*>(p);
    return {};
}

void UnmapView(const std::uint8_t* view, std::size_t length) {
    if (view != nullptr) ::munmap(const_cast<std::uint8_t*>(view), length);
}

std::size_t PageSize() { return pageSize(); }

void ReleasePages(const std::uint8_t* view, std::size_t from, std::size_t length) {
    // On a shared file mapping this drops only our page-table entries; the pages stay cached.
    if (length != 0) ::madvise(const_cast<std::uint8_t*>(view) + from, length, MADV_DONTNEED);
}

bool GuardedRead(const void* base, std::size_t length, void (*fn)(void*), void* arg) {
    std::call_once(g_installOnce, installBusHandler);
    Guard g;
    g.lo = static_cast<const char*>(base);
    g.hi = g.lo + length;
    // Save the signal mask so that leaving the handler by the jump unblocks SIGBUS again.
    if (sigsetjmp(g.env, 1) != 0) return false;
    t_guard = &g;
    fn(arg);
    t_guard = nullptr;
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
