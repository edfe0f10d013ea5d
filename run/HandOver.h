// The window's thread as the run's updates reach it. No toolkit here: each front end says
// how a function gets to its thread. The Qt window sends the run's updates through
// TUpdateQueue, which never makes the worker wait; THandOver, which carries out a function
// on the target thread and waits until it has run, serves the native Windows window until
// it moves to the queue too. Its Abandon() releases every waiting caller without running
// its function, and makes later calls return at once: a closing window never waits on a
// worker that waits on the window.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

// The thread a hand-over carries functions to.
class HandOverTarget {
public:
    virtual bool OnTargetThread() const = 0;
    // Queues fn to run on the target's thread later; it may be dropped if the target goes away.
    virtual void Post(std::function<void()> fn) = 0;
    // The same once delay has passed; called on the target's thread. A target without
    // timers may post at once: updates are then applied as often as its loop turns.
    virtual void PostAfter(std::chrono::milliseconds delay, std::function<void()> fn) {
        (void)delay;
        Post(std::move(fn));
    }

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
