// Carries out a function on the thread of a QObject and waits until it has run. Abandon()
// releases every waiting caller without running its function, and makes later calls return
// at once: a closing window never waits on a worker that waits on the window.
#pragma once

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class THandOver {
public:
    explicit THandOver(QObject* target) : target_(target) {}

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

    QObject* target_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Task>> queue_;
    bool draining_ = false;  // a drain is posted to the target's thread or running there
    std::atomic<bool> abandoned_{false};
};
