// POSIX side of the console: the standard streams are file descriptors 0, 1 and 2.
#include "OsConsole.h"

#include <cerrno>
#include <clocale>
#include <cstring>

#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OsConsole {

namespace {
// Stream::Err maps to descriptor 2; every other Stream value maps to standard output (1).
int descriptor(Stream stream) { return stream == Stream::Err ? STDERR_FILENO : STDOUT_FILENO; }
}  // namespace

void Prepare() {}

OsFile::Error Write(Stream stream, std::string_view text) {
    const int fd = descriptor(stream);
    // write may take fewer bytes than asked (a pipe or terminal), so the loop drops what was
    // written and goes on: 10 bytes taken as 6 then 4 end after two calls.
    while (!text.empty()) {
        const ssize_t done = ::write(fd, text.data(), text.size());
        if (done < 0) {
            // A signal came before anything was written; the same bytes are tried again.
            if (errno == EINTR) continue;
            return OsFile::ErrorOf(errno);
        }
        text.remove_prefix(static_cast<std::size_t>(done));
    }
    return {};
}

// isatty returns 1 only for a terminal, so a redirected or closed descriptor gives false.
bool IsTerminal(Stream stream) { return ::isatty(descriptor(stream)) == 1; }

OsFile::Error ReadInput(void* buffer, std::size_t length, std::size_t& got) {
    got = 0;
    for (;;) {
        // One read only: got may be less than length, and 0 means end of input.
        const ssize_t n = ::read(STDIN_FILENO, buffer, length);
        if (n >= 0) {
            got = static_cast<std::size_t>(n);
            return {};
        }
        if (errno != EINTR) return OsFile::ErrorOf(errno);
    }
}

OsFile::Error ReadWhole(const std::filesystem::path& path, std::string& bytes) {
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return OsFile::ErrorOf(errno);
    struct stat st {};
    OsFile::Error e;
    // A folder can open read-only; marking it here keeps the loop below from running at all.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) e = OsFile::MakeError(OsFile::ErrorKind::IsDirectory, EISDIR);
    char buffer[1 << 16];
    while (!e) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            // Only EINTR retries; any other error sets e, and continue returns to the while test,
            // which then ends the loop.
            if (errno != EINTR) e = OsFile::ErrorOf(errno);
            continue;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return e;
}

bool ShowsUtf8() {
    // The character set of the user's locale (LC_ALL, LC_CTYPE, LANG), read once.
    static const bool utf8 = [] {
        const char* before = std::setlocale(LC_CTYPE, nullptr);
        // Copied because the string setlocale returns may be overwritten by the next setlocale
        // call.
        const std::string kept = before != nullptr ? before : "C";
        // The empty name takes the category from the environment, so nl_langinfo reports the
        // user's codeset; the saved name is restored right after.
        std::setlocale(LC_CTYPE, "");
        const char* codeset = ::nl_langinfo(CODESET);
        const bool is = codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
        std::setlocale(LC_CTYPE, kept.c_str());
        return is;
    }();
    return utf8;
}

}  // namespace OsConsole
