// The run's updates on their way to the window's thread, without the worker ever waiting
// for the window. The worker appends each update to an ordered queue and goes on; the
// window's thread takes what is queued at most once per frame, through one posted wake-up,
// and applies it in order, in pieces, for at most a frame's time: a window that falls
// behind still turns its event loop every frame. A position of the progress bar replaces
// the position queued right before it, so only the newest of a file is shown, and never
// after the next file's name. Only when the window falls far behind (a long list of tiny
// files) does the worker sleep until the window has caught up, which keeps the queue's
// memory bounded.
// No toolkit here: each front end implements UpdateSink and HandOverTarget.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "DigestRun.h"
#include "HandOver.h"

namespace Run {

struct Update {
    enum class Kind : std::uint8_t { Name, BarMaximum, Progress, Entry, Place };
    Kind kind;
    // Progress: the position and the size of the file it belongs to; BarMaximum: the size
    // (bytes both).
    Engine::Progress progress;
    std::size_t number = 0;  // Place: the file's number in the list (1-based); Entry: entries logged
    std::size_t count = 0;   // Place: the list's length
    std::string text;        // Name: the path
};

// The window side: applies a piece of the queue, in order, on the window's thread. What
// the user sees only changes when the window paints, after it.
class UpdateSink {
public:
    virtual void ApplyUpdates(std::span<const Update> updates) = 0;

protected:
    ~UpdateSink() = default;
};

class TUpdateQueue final : public RunWindow {
public:
    // Log entries that may wait for the window before the worker waits in turn.
    static constexpr std::size_t DefaultMostPending = 16384;

    TUpdateQueue(HandOverTarget& target, UpdateSink& sink, std::size_t mostPending = DefaultMostPending);
    ~TUpdateQueue();
    TUpdateQueue(const TUpdateQueue&) = delete;
    TUpdateQueue& operator=(const TUpdateQueue&) = delete;

    // The shortest time between two batches, and the longest one batch may take (the
    // screen's refresh interval).
    void SetFrameInterval(std::chrono::milliseconds interval);
    // Log entries handed to the window at a time.
    static constexpr std::size_t PieceEntries = 64;

    // RunWindow, called by the worker: each returns at once.
    void ShowFileName(const std::string& path) override;
    void SetBarMaximum(std::int64_t size) override;
    void AppendLog(const TLoggedDigests& record, std::size_t entry) override;
    void ShowPlace(std::size_t number, std::size_t count) override;
    void DigestProgress(const Engine::Progress& progress) override;
    // The worker is at the end of its list: what is queued is shown at the loop's next turn,
    // not a frame after the last batch, so a run's last entry is not held back.
    void ReachedEnd() override;
    // Drops everything queued; the worker's calls return at once from now on, also one
    // that waits for room.
    void Release() override;

    // True when everything queued has been applied (or dropped by Release).
    bool Idle() const;
    // The most log entries that were queued at once (tests).
    std::size_t MostEntriesQueued() const;

private:
    void push(Update update);
    // On the target's thread: wake() applies a frame's worth and sets the next frame's turn,
    // flush() applies without setting one.
    void wake();
    void flush();
    bool take();  // moves what is queued to taken_; false when released or nothing is there
    bool apply(std::chrono::steady_clock::time_point start);  // false when released

    HandOverTarget& target_;
    UpdateSink& sink_;
    const std::size_t mostPending_;
    std::chrono::milliseconds frame_{16};  // touched only on the target's thread

    mutable std::mutex lock_;
    std::condition_variable room_;
    std::vector<Update> queued_;
    std::vector<Update> taken_;   // taken by the window's thread, applied up to takenAt_
    std::size_t takenAt_ = 0;     // taken_ and takenAt_: only on the window's thread
    std::size_t entriesQueued_ = 0;  // not yet applied, taken_ included
    std::size_t mostEntriesQueued_ = 0;
    bool wakePending_ = false;  // a wake-up is posted, or a batch was applied less than a frame ago
    bool released_ = false;
};

}  // namespace Run
