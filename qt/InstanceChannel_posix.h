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

// The place of a new window among this user's windows that run: the first of a few slots that
// no running window holds (a lock file each in folder, held for the window's life, let go by
// the system however the process ends), so that each new window stands off the last one
// instead of exactly on it. folder must be private (PrivateFolder).
class TWindowSlot {
public:
    static constexpr int Slots = 8;
    // The slot taken, 0 .. Slots - 1; 0 also where all are held or none can be taken.
    int Take(const std::string& folder);

private:
    TListenerLock lock_;
};

// A private folder of this user's for the window slots where the runtime folder is not one:
// $XDG_CACHE_HOME/filemd5 (~/.cache/filemd5), made when missing; empty when none can be had.
std::string PrivateCacheFolder();

// True when the process at the other end of the connected local socket descriptor runs as
// this user (its effective user when it connected or listened, as the system kept it).
bool PeerIsThisUser(std::intptr_t descriptor);

}  // namespace InstanceChannelOs
