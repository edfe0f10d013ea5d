// The other digests of many files (SHA-256 and the like) computed beside their MD5: the thread
// that reads a piece of a file hands it to an OtherDigestStream, and whichever core is free
// feeds it to the file's digests, while the MD5 hashes the same piece in the lanes. A file's
// pieces reach its digests in order, one at a time.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "Engine.h"

namespace Engine::detail {

class OtherDigestStream;

// The threads that feed the streams' digests. Without any (none could be started) each
// stream's owner feeds its digests itself when it waits for them.
class OtherDigestPool {
public:
    explicit OtherDigestPool(unsigned threads);
    ~OtherDigestPool();  // every stream made on it must be gone
    OtherDigestPool(const OtherDigestPool&) = delete;
    OtherDigestPool& operator=(const OtherDigestPool&) = delete;

private:
    friend class OtherDigestStream;
    void run();
    // Feeds s's queued pieces on this thread until none is left, or at most pieces of them;
    // lock is held on entry and on return. Nothing is done when another thread is at it.
    void drain(OtherDigestStream& s, std::unique_lock<std::mutex>& lock, std::uint64_t pieces = UINT64_MAX);
    // Feeds the stream first in ready_, at most pieces of it (the rest stays listed); false
    // when none is listed. lock is held on entry and on return.
    bool drainReady(std::unique_lock<std::mutex>& lock, std::uint64_t pieces = UINT64_MAX);

    std::mutex lock_;
    std::condition_variable work_;  // the threads': a stream has pieces queued, or the pool ends
    std::deque<OtherDigestStream*> ready_;  // streams with pieces queued and no thread at them
    bool ending_ = false;
    std::vector<std::thread> threads_;
};

// One file's digests. Only its owner (one thread) calls its members.
class OtherDigestStream {
public:
    // Pieces queued at most at once.
    static constexpr std::size_t MaxQueued = 4;

    OtherDigestStream(OtherDigestPool& pool, ByteSink& sink) : pool_(pool), sink_(sink) {}
    ~OtherDigestStream();  // waits until the digests have taken every piece queued
    OtherDigestStream(const OtherDigestStream&) = delete;
    OtherDigestStream& operator=(const OtherDigestStream&) = delete;

    // Queues bytes for the digests; they stay valid and unchanged until WaitFor(the ticket
    // returned) has returned. At most MaxQueued pieces not yet waited for.
    std::uint64_t Add(const std::uint8_t* bytes, std::size_t length);
    // Returns once the digests have taken the piece of that ticket and every piece before it
    // (at once for ticket 0). Feeds them here when no thread is at it; while a thread is, feeds
    // the other streams' pieces that wait for a thread rather than sleep.
    void WaitFor(std::uint64_t ticket);
    // Every piece queued is taken: the digests may be finished by the owner.
    void WaitAll() { WaitFor(added_); }

private:
    friend class OtherDigestPool;
    struct Piece {
        const std::uint8_t* bytes = nullptr;
        std::size_t length = 0;
    };
    OtherDigestPool& pool_;
    ByteSink& sink_;
    // Blocks the owner until the digests have taken that many pieces; lock is the pool's.
    void waitTaken(std::uint64_t count, std::unique_lock<std::mutex>& lock);

    // The owner's alone: woken once the digests have taken the pieces it waits for, and not
    // for every piece nor for other streams' pieces (each wake is a system call and a switch).
    std::condition_variable fed_;
    // Under the pool's lock:
    std::uint64_t wanted_ = 0;  // the owner sleeps until taken_ reaches it (0: it does not)
    std::array<Piece, MaxQueued> queue_{};
    std::uint64_t added_ = 0;  // pieces queued so far (the last ticket)
    std::uint64_t taken_ = 0;  // pieces the digests have taken
    bool busy_ = false;        // a thread is feeding the digests
    bool listed_ = false;      // in the pool's ready_
};

}  // namespace Engine::detail
