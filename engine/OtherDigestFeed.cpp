#include "OtherDigestFeed.h"

#include <algorithm>
#include <system_error>

namespace Engine::detail {

OtherDigestPool::OtherDigestPool(unsigned threads) {
    for (unsigned t = 0; t < threads; ++t) {
        try {
            threads_.emplace_back([this] { run(); });
        } catch (const std::system_error&) {
            break;  // the owners feed what the threads there are do not get to
        }
    }
}

OtherDigestPool::~OtherDigestPool() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        ending_ = true;
    }
    work_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void OtherDigestPool::run() {
    std::unique_lock<std::mutex> lock(lock_);
    for (;;) {
        work_.wait(lock, [&] { return ending_ || !ready_.empty(); });
        if (!drainReady(lock)) return;  // ending, and nothing is queued
    }
}

bool OtherDigestPool::drainReady(std::unique_lock<std::mutex>& lock, std::uint64_t pieces) {
    if (ready_.empty()) return false;
    OtherDigestStream& s = *ready_.front();
    ready_.pop_front();
    s.listed_ = false;
    drain(s, lock, pieces);
    if (s.taken_ < s.added_ && !s.busy_ && !s.listed_) {
        // Left with pieces: a thread takes them, or the owner, woken if it waits for them.
        ready_.push_back(&s);
        s.listed_ = true;
        work_.notify_one();
        if (s.wanted_ != 0) s.fed_.notify_one();
    }
    return true;
}

void OtherDigestPool::drain(OtherDigestStream& s, std::unique_lock<std::mutex>& lock, std::uint64_t pieces) {
    if (s.busy_) return;
    s.busy_ = true;
    for (; s.taken_ < s.added_ && pieces > 0; --pieces) {
        const OtherDigestStream::Piece piece = s.queue_[s.taken_ % OtherDigestStream::MaxQueued];
        lock.unlock();
        s.sink_.Take(piece.bytes, piece.length);  // the digests' own work: nothing here throws
        lock.lock();
        ++s.taken_;
        if (s.wanted_ != 0 && s.taken_ >= s.wanted_) s.fed_.notify_one();
    }
    s.busy_ = false;
}

void OtherDigestStream::waitTaken(std::uint64_t count, std::unique_lock<std::mutex>& lock) {
    while (taken_ < count) {
        pool_.drain(*this, lock);  // no thread has it yet: this one feeds it
        if (taken_ >= count) return;
        // A thread is at it: a piece of another stream waiting for a thread is fed here
        // meanwhile (the owner would only sleep, and the thread that wakes for it costs a
        // switch). One piece only, so that the owner soon sees its own turn.
        if (pool_.drainReady(lock, 1)) continue;
        wanted_ = count;
        fed_.wait(lock);
        wanted_ = 0;
    }
}

OtherDigestStream::~OtherDigestStream() {
    WaitAll();
    std::lock_guard<std::mutex> guard(pool_.lock_);
    if (listed_) pool_.ready_.erase(std::find(pool_.ready_.begin(), pool_.ready_.end(), this));
}

std::uint64_t OtherDigestStream::Add(const std::uint8_t* bytes, std::size_t length) {
    std::unique_lock<std::mutex> lock(pool_.lock_);
    // A caller that keeps MaxQueued pieces never waits here; one that does not, waits.
    if (added_ >= MaxQueued) waitTaken(added_ + 1 - MaxQueued, lock);
    queue_[added_ % MaxQueued] = Piece{bytes, length};
    ++added_;
    if (!busy_ && !listed_ && !pool_.threads_.empty()) {
        pool_.ready_.push_back(this);
        listed_ = true;
        pool_.work_.notify_one();
    }
    return added_;
}

void OtherDigestStream::WaitFor(std::uint64_t ticket) {
    std::unique_lock<std::mutex> lock(pool_.lock_);
    waitTaken(ticket, lock);
}

}  // namespace Engine::detail
