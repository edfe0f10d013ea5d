#include "UpdateQueue.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace Run {

TUpdateQueue::TUpdateQueue(HandOverTarget& target, UpdateSink& sink, std::size_t mostPending)
    : target_(target), sink_(sink), mostPending_(mostPending == 0 ? 1 : mostPending) {}

TUpdateQueue::~TUpdateQueue() { Release(); }

void TUpdateQueue::SetFrameInterval(std::chrono::milliseconds interval) { frame_ = interval; }

void TUpdateQueue::ShowFileName(const std::string& path) { push({Update::Kind::Name, {}, 0, 0, path}); }

void TUpdateQueue::SetBarMaximum(std::int64_t size) { push({Update::Kind::BarMaximum, {0, size}, 0, 0, {}}); }

void TUpdateQueue::AppendLog(const TLoggedDigests&, std::size_t entry) {
    // The entry is in the record already: the window is told how far the log now reaches.
    push({Update::Kind::Entry, {}, entry + 1, 0, {}});
}

void TUpdateQueue::ShowPlace(std::size_t number, std::size_t count) {
    push({Update::Kind::Place, {}, number, count, {}});
}

void TUpdateQueue::DigestProgress(const Engine::Progress& progress) {
    // The size travels with the position: by the time the window shows it the worker may
    // have opened the next file.
    push({Update::Kind::Progress, progress, 0, 0, {}});
}

void TUpdateQueue::push(Update update) {
    bool post = false;
    {
        std::unique_lock<std::mutex> lock(lock_);
        if (released_) return;
        const bool entry = update.kind == Update::Kind::Entry;
        if (update.kind == Update::Kind::Progress && !queued_.empty() &&
            queued_.back().kind == Update::Kind::Progress) {
            queued_.back() = std::move(update);  // only the newest position is shown
        } else {
            queued_.push_back(std::move(update));
        }
        post = !wakePending_;
        wakePending_ = true;
        if (entry) {
            ++entriesQueued_;
            if (entriesQueued_ > mostEntriesQueued_) mostEntriesQueued_ = entriesQueued_;
        }
        if (entry && entriesQueued_ >= mostPending_ && !target_.OnTargetThread()) {
            // Far ahead of the window: sleep until it has taken what is queued.
            if (post) {
                lock.unlock();
                target_.Post([this] { wake(); });
                post = false;
                lock.lock();
            }
            room_.wait(lock, [this] { return released_ || entriesQueued_ < mostPending_; });
        }
    }
    if (post) target_.Post([this] { wake(); });
}

void TUpdateQueue::ReachedEnd() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Without a wake-up on its way nothing is queued.
        if (released_ || !wakePending_) return;
    }
    target_.Post([this] { flush(); });
}

bool TUpdateQueue::take() {
    std::lock_guard<std::mutex> guard(lock_);
    if (released_) return false;
    if (queued_.empty() && takenAt_ == taken_.size()) return false;
    if (takenAt_ == taken_.size()) {
        taken_.clear();
        takenAt_ = 0;
        taken_.swap(queued_);  // the storage of the last batch is reused
    } else {
        std::move(queued_.begin(), queued_.end(), std::back_inserter(taken_));
        queued_.clear();
    }
    return true;
}

bool TUpdateQueue::apply(std::chrono::steady_clock::time_point start) {
    // Pieces of a few entries each until nothing is left or the frame is used up.
    while (takenAt_ < taken_.size()) {
        std::size_t end = takenAt_, entries = 0;
        while (end < taken_.size() && entries < PieceEntries)
            if (taken_[end++].kind == Update::Kind::Entry) ++entries;
        sink_.ApplyUpdates(std::span<const Update>(taken_.data() + takenAt_, end - takenAt_));
        takenAt_ = end;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (released_) return false;
            entriesQueued_ -= entries;
        }
        room_.notify_all();
        if (std::chrono::steady_clock::now() - start >= frame_) break;
    }
    return true;
}

void TUpdateQueue::wake() {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    if (!take()) {
        std::lock_guard<std::mutex> guard(lock_);
        // A frame has passed with nothing new: the next update posts a wake-up again.
        if (!released_) wakePending_ = false;
        return;
    }
    if (!apply(start)) return;
    // The next batch a frame after this one began; after the loop's next turn if this one
    // used the frame up: a wake-up posted at once could keep the loop from its timers.
    const auto used = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    target_.PostAfter(std::max(frame_ - used, std::chrono::milliseconds(1)), [this] { wake(); });
}

void TUpdateQueue::flush() {
    // The wake-up on its way (ReachedEnd saw one) takes what this leaves, and goes idle after.
    if (take()) apply(std::chrono::steady_clock::now());
}

void TUpdateQueue::Release() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        released_ = true;
        queued_.clear();
        entriesQueued_ = 0;
    }
    room_.notify_all();
}

std::size_t TUpdateQueue::MostEntriesQueued() const {
    std::lock_guard<std::mutex> guard(lock_);
    return mostEntriesQueued_;
}

bool TUpdateQueue::Idle() const {
    std::lock_guard<std::mutex> guard(lock_);
    return released_ || !wakePending_;
}

}  // namespace Run
