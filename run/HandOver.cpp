#include "HandOver.h"

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// A worker hands over its updates back to back (file name, bar, progress, log). Waking a
// sleeping thread costs tens of microseconds, so each side waits a little while busy before
// it sleeps: the window's thread for the next update, the worker for its update to be done.
constexpr auto WindowLinger = std::chrono::microseconds(150);
constexpr auto WorkerSpin = std::chrono::microseconds(100);

}  // namespace

bool THandOver::Run(std::function<void()> fn) {
    if (target_.OnTargetThread()) {
        if (Abandoned()) return false;
        fn();
        return true;
    }
    auto task = std::make_shared<Task>();
    task->fn = std::move(fn);
    bool post = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (abandoned_.load()) return false;
        queue_.push_back(task);
        post = !draining_;
        draining_ = true;
    }
    if (post) target_.Post([this] { drain(); });

    const auto spinUntil = Clock::now() + WorkerSpin;
    while (Clock::now() < spinUntil) {
        if (task->finished.load(std::memory_order_acquire)) return true;
        if (abandoned_.load()) return false;
    }
    std::unique_lock<std::mutex> lock(lock_);
    changed_.wait(lock, [&] { return task->finished.load() || abandoned_.load(); });
    return task->finished.load();
}

void THandOver::drain() {
    auto lingerUntil = Clock::now() + WindowLinger;
    for (;;) {
        std::shared_ptr<Task> task;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (abandoned_.load()) {
                draining_ = false;
                return;
            }
            if (!queue_.empty()) {
                task = std::move(queue_.front());
                queue_.pop_front();
            } else if (Clock::now() >= lingerUntil) {
                draining_ = false;
                return;
            }
        }
        if (!task) continue;
        task->fn();
        {
            std::lock_guard<std::mutex> guard(lock_);
            task->finished.store(true, std::memory_order_release);
        }
        changed_.notify_all();
        lingerUntil = Clock::now() + WindowLinger;
    }
}

void THandOver::Abandon() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        abandoned_.store(true);
        queue_.clear();
    }
    changed_.notify_all();
}
