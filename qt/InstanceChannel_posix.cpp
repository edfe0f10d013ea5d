/*
 * Carries out the POSIX side of the channel. A folder is accepted only when lstat shows a
 * directory owned by the effective user with no group or other permission bits. The listener lock
 * and each window slot are exclusive, non-blocking flocks on files opened in such a folder. A
 * connected peer is judged by the user id the kernel reports for it.
 */
#include "InstanceChannel_posix.h"

#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace InstanceChannelOs {

std::string PrivateFolder(const std::string& folder) {
    if (folder.empty() || folder.front() != '/') return {};
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return {};
    // lstat does not follow a link, so a symbolic link to a directory fails S_ISDIR here. Any
    // group or other bit at all, even read only, refuses the folder.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) return {};
    return folder;
}

bool TListenerLock::TryTake(const std::string& path) {
    Release();
    // O_NOFOLLOW refuses a link placed at the lock's path. O_CLOEXEC keeps the descriptor, and
    // with it the lock, from passing to programs this process starts.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) return false;
    // LOCK_NB makes a lock already held elsewhere fail at once instead of waiting for its holder
    // to end.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void TListenerLock::Release() {
    if (fd_ >= 0) ::close(fd_);  // closing the only descriptor lets the lock go
    fd_ = -1;
}

int TWindowSlot::Take(const std::string& folder) {
    if (folder.empty()) return 0;
    for (int k = 0; k < Slots; ++k)
        if (lock_.TryTake(folder + "/window-" + std::to_string(k) + ".lock")) return k;
    return 0;
}

std::string PrivateCacheFolder() {
    std::string cache;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/') {
        cache = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        cache = std::string(home) + "/.cache";
    } else {
        return {};
    }
    ::mkdir(cache.c_str(), 0700);
    const std::string folder = cache + "/filemd5";
    ::mkdir(folder.c_str(), 0700);
    return PrivateFolder(folder);
}

bool PeerIsThisUser(std::intptr_t descriptor) {
    struct ucred peer {};
    socklen_t size = sizeof peer;
    if (descriptor < 0 ||
        ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
        size != sizeof peer)
        return false;
    return peer.uid == ::geteuid();
}

}  // namespace InstanceChannelOs
