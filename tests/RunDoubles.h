// What the run's tests share: a record of what a test double was told, and a gate that holds
// a new worker before its first line.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "DigestRun.h"

// What a test double was told, in order, from any thread.
class CallLog {
public:
    std::vector<std::string> Seen() {
        std::lock_guard<std::mutex> g(lock_);
        return seen_;
    }

protected:
    void add(std::string s) {
        std::lock_guard<std::mutex> g(lock_);
        seen_.push_back(std::move(s));
    }

private:
    std::mutex lock_;
    std::vector<std::string> seen_;
};

// Holds a new worker of a run made with these hooks before its first line until the test
// lets it go.
struct WorkerGate {
    static inline std::mutex lock;
    static inline std::condition_variable changed;
    static inline bool arrived = false, open = false;
    static void hold() {
        std::unique_lock<std::mutex> l(lock);
        arrived = true;
        changed.notify_all();
        changed.wait(l, [] { return open; });
    }
    explicit WorkerGate(Run::WorkerHooks& hooks) : hooks_(hooks) {
        arrived = open = false;
        hooks.SetOnStart(hold);
    }
    ~WorkerGate() {
        Open();
        hooks_.SetOnStart(nullptr);
    }
    void WaitArrived() {
        std::unique_lock<std::mutex> l(lock);
        changed.wait(l, [] { return arrived; });
    }
    void Open() {
        std::lock_guard<std::mutex> l(lock);
        open = true;
        changed.notify_all();
    }
    Run::WorkerHooks& hooks_;
};
