// POSIX side of OsWrite: a temporary file created exclusively next to the target, written,
// flushed to disk, then renamed over the target (rename replaces atomically).
#include "OsWrite.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <random>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace OsWrite {

namespace {

std::atomic<int> g_failCode{0};

OsFile::Error failure(int code) { return OsFile::MakeError(OsFile::ErrorKind::Other, code); }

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

}  // namespace

OsFile::Error ReplaceFileContents(const std::filesystem::path& target, std::string_view bytes) {
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = target.native() + randomSuffix();
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST) return failure(errno);
    }
    if (fd < 0) return failure(EEXIST);
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    int code = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        code = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return failure(code);
    }
    return {};
}

void FailWritesForTests(int code) { g_failCode.store(code); }
int ErrDiskFull() { return ENOSPC; }

}  // namespace OsWrite
