// POSIX side of the folder seam: opendir, readdir and one fstatat where the entry's type is
// not told by readdir or is a link.
#include "OsFolder.h"

#include <cerrno>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OsFolder {

namespace {

Identity identityOf(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true};
}

// unique_ptr deleter, so every return below closes the DIR, and with it fd.
struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

}  // namespace

OsFile::Error Read(const std::filesystem::path& folder, std::vector<Entry>& entries, Identity& self) {
    self = {};
    // O_DIRECTORY makes anything but a folder fail at once, with ENOTDIR.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return OsFile::ErrorOf(errno);
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
    // On failure fdopendir leaves fd open, so it is closed here; on success closedir closes it and
    // fd must not be closed separately.
    if (!dir) {
        const int code = errno;
        ::close(fd);
        return OsFile::ErrorOf(code);
    }
    struct stat st {};
    // If fstat fails, self stays unknown and never compares equal to any identity.
    if (::fstat(fd, &st) == 0) self = identityOf(st);
    for (;;) {
        // readdir returns null both at the end and on an error; only errno tells them apart, so it
        // is cleared before each call.
        errno = 0;
        const struct dirent* d = ::readdir(dir.get());
        if (d == nullptr) {
            if (errno != 0) return OsFile::ErrorOf(errno);
            return {};
        }
        const std::string_view name = d->d_name;
        if (name == "." || name == "..") continue;
        Entry e{std::string(name), Type::Other, {}};
        unsigned char kind = d->d_type;
        if (kind == DT_UNKNOWN) {  // some file systems do not say: ask
            // An entry removed between readdir and fstatat is left out of the list.
            if (::fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
            // Sockets, FIFOs and devices stay DT_UNKNOWN and so become Other.
            kind = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (kind == DT_REG) {
            e.type = Type::File;
        } else if (kind == DT_DIR) {
            e.type = Type::Folder;
        } else if (kind == DT_LNK && ::fstatat(fd, d->d_name, &st, 0) == 0) {
            if (S_ISREG(st.st_mode)) e.type = Type::LinkToFile;
            if (S_ISDIR(st.st_mode)) {
                e.type = Type::LinkToFolder;
                e.target = identityOf(st);
            }
        }
        // Entries are appended: whatever the caller's vector held before stays in front.
        entries.push_back(std::move(e));
    }
}

}  // namespace OsFolder
