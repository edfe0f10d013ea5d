// POSIX side of the one-window channel: the folder the socket may live in, the lock that makes
// one window its only listener, and the user at the other end of a connection.
#pragma once

#include <cstdint>
#include <string>

namespace InstanceChannelOs {

// folder when it is a directory (not a link to one) that belongs to this user and that no
// group or other user may enter or write; empty otherwise. A folder anyone else can make or
// write could hold a socket of theirs under our name.
std::string PrivateFolder(const std::string& folder);

// Held by the one start that listens on the channel, from before it listens until its window
// has closed and its socket is gone: flock on a file in the private folder. The system lets
// it go when the process ends, however it ends.
class TListenerLock {
public:
    TListenerLock() = default;
    ~TListenerLock() { Release(); }
    TListenerLock(const TListenerLock&) = delete;
    TListenerLock& operator=(const TListenerLock&) = delete;
    // True once this start holds the lock; false at once when another start holds it.
    bool TryTake(const std::string& path);
    bool Held() const { return fd_ >= 0; }
    void Release();

private:
    int fd_ = -1;
};

// True when the process at the other end of the connected local socket descriptor runs as
// this user (its effective user when it connected or listened, as the system kept it).
bool PeerIsThisUser(std::intptr_t descriptor);

}  // namespace InstanceChannelOs
