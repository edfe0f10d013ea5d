// Carries out a function on the thread of a QObject and waits until it has run. Abandon()
// releases every waiting caller without running its function, and makes later calls return
// at once: a closing window never waits on a worker that waits on the window.
#pragma once

#include <QObject>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class THandOver {
public:
    explicit THandOver(QObject* target) : target_(target) {}

    // Returns true if fn ran, false if the hand-over was abandoned first.
    bool Run(std::function<void()> fn);
    void Abandon();
    bool Abandoned() const;

private:
    struct Task {
        std::function<void()> fn;
        bool finished = false;
    };
    void execute(const std::shared_ptr<Task>& task);

    QObject* target_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    bool abandoned_ = false;
};
