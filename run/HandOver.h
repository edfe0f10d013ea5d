// The window's thread as the run's updates reach it (through TUpdateQueue). No toolkit
// here: each front end says how a function gets to its thread.
#pragma once

#include <chrono>
#include <functional>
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
