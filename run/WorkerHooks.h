// What a test watches and changes in a run's workers. A test makes one and gives it to the
// run it builds (TDigestRun's constructor); the program gives none, and its run has no knobs.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>

namespace Run {

class WorkerHooks {
public:
    // Runs once in each new worker before its first line (empty: nothing). A start takes the
    // hook as it is when the run starts.
    void SetOnStart(std::function<void()> hook) {
        std::lock_guard<std::mutex> guard(lock_);
        onStart_ = std::move(hook);
    }
    std::function<void()> OnStart() const {
        std::lock_guard<std::mutex> guard(lock_);
        return onStart_;
    }
    // Makes the next start fail as if no thread could be made.
    void FailNextThreadStart() { failNextStart_.store(true); }
    // Whether this start is to fail so; each failure asked for is taken once.
    bool TakeThreadStartFailure() { return failNextStart_.exchange(false); }

    // Worker threads alive now, and the most that were ever alive at once.
    int WorkersAlive() const { return alive_.load(); }
    int MostWorkersAlive() const { return mostAlive_.load(); }
    // A worker thread's first and last instruction.
    void WorkerBegan() {
        const int now = alive_.fetch_add(1) + 1;
        int most = mostAlive_.load();
        while (now > most && !mostAlive_.compare_exchange_weak(most, now)) {
        }
    }
    void WorkerEnded() { alive_.fetch_sub(1); }

private:
    mutable std::mutex lock_;
    std::function<void()> onStart_;
    std::atomic<bool> failNextStart_{false};
    std::atomic<int> alive_{0};
    std::atomic<int> mostAlive_{0};
};

}  // namespace Run
