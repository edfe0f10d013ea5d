// Carries out a function on a target thread (the window's) and waits until it has run.
// Abandon() releases every waiting caller without running its function, and makes later
// calls return at once: a closing window never waits on a worker that waits on the window.
// No toolkit here: the window says how a function gets to its thread (HandOverTarget).
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

// The thread a hand-over carries functions to.
class HandOverTarget {
public:
    virtual bool OnTargetThread() const = 0;
    // Queues fn to run on the target's thread later; it may be dropped if the target goes away.
    virtual void Post(std::function<void()> fn) = 0;

protected:
    ~HandOverTarget() = default;
};

class THandOver {
public:
    explicit THandOver(HandOverTarget& target) : target_(target) {}

    // Returns true if fn ran, false if the hand-over was abandoned first.
    bool Run(std::function<void()> fn);
    void Abandon();
    bool Abandoned() const { return abandoned_.load(); }

private:
    struct Task {
        std::function<void()> fn;
        std::atomic<bool> finished{false};
    };
    void drain();

    HandOverTarget& target_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Task>> queue_;
    bool draining_ = false;  // a drain is posted to the target's thread or running there
    std::atomic<bool> abandoned_{false};
};
