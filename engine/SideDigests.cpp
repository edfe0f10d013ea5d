#include "SideDigests.h"

#include <algorithm>
#include <system_error>

namespace Engine::detail {

SidePool::SidePool(unsigned threads) {
    for (unsigned t = 0; t < threads; ++t) {
        try {
            threads_.emplace_back([this] { run(); });
        } catch (const std::system_error&) {
            break;  // the owners feed what the threads there are do not get to
        }
    }
}

SidePool::~SidePool() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        ending_ = true;
    }
    work_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void SidePool::run() {
    std::unique_lock<std::mutex> lock(lock_);
    for (;;) {
        work_.wait(lock, [&] { return ending_ || !ready_.empty(); });
        if (ready_.empty()) return;  // ending, and nothing is queued
        SideStream& s = *ready_.front();
        ready_.pop_front();
        s.listed_ = false;
        drain(s, lock);
    }
}

void SidePool::drain(SideStream& s, std::unique_lock<std::mutex>& lock) {
    if (s.busy_) return;
    s.busy_ = true;
    while (s.taken_ < s.added_) {
        const SideStream::Piece piece = s.queue_[s.taken_ % SideStream::MaxQueued];
        lock.unlock();
        s.sink_.Take(piece.bytes, piece.length);  // the digests' own work: nothing here throws
        lock.lock();
        ++s.taken_;
        fed_.notify_all();
    }
    s.busy_ = false;
    fed_.notify_all();
}

SideStream::~SideStream() {
    WaitAll();
    std::lock_guard<std::mutex> guard(pool_.lock_);
    if (listed_) pool_.ready_.erase(std::find(pool_.ready_.begin(), pool_.ready_.end(), this));
}

std::uint64_t SideStream::Add(const std::uint8_t* bytes, std::size_t length) {
    std::unique_lock<std::mutex> lock(pool_.lock_);
    // A caller that keeps MaxQueued pieces never waits here; one that does not, waits.
    while (added_ - taken_ >= MaxQueued) {
        pool_.drain(*this, lock);
        if (added_ - taken_ >= MaxQueued) pool_.fed_.wait(lock);
    }
    queue_[added_ % MaxQueued] = Piece{bytes, length};
    ++added_;
    if (!busy_ && !listed_ && !pool_.threads_.empty()) {
        pool_.ready_.push_back(this);
        listed_ = true;
        pool_.work_.notify_one();
    }
    return added_;
}

void SideStream::WaitFor(std::uint64_t ticket) {
    std::unique_lock<std::mutex> lock(pool_.lock_);
    while (taken_ < ticket) {
        pool_.drain(*this, lock);  // no thread has it yet: this one feeds it
        if (taken_ < ticket) pool_.fed_.wait(lock);
    }
}

}  // namespace Engine::detail
