/*
 * Runs a function on the target object's thread and makes the caller wait for it. A call already
 * on that thread runs it directly; any other posts a queued task to Qt and sleeps on changed_
 * until execute() marks the task finished or Abandon() wakes every waiter.
 */
#include "HandOver.h"

#include <QMetaObject>
#include <QThread>

bool THandOver::Run(std::function<void()> fn) {
    if (QThread::currentThread() == target_->thread()) {
        if (Abandoned()) return false;
        fn();
        return true;
    }
    auto task = std::make_shared<Task>();
    task->fn = std::move(fn);
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (abandoned_) return false;
    }
    // Queued to the target's thread; dropped by Qt if the target is destroyed first.
    QMetaObject::invokeMethod(target_, [this, task] { execute(task); }, Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(lock_);
    // Returns whether fn ran: a task that finished before abandonment still gives true.
    changed_.wait(lock, [&] { return task->finished || abandoned_; });
    return task->finished;
}

void THandOver::execute(const std::shared_ptr<Task>& task) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (abandoned_) return;
    }
    task->fn();
    {
        std::lock_guard<std::mutex> guard(lock_);
        task->finished = true;
    }
    changed_.notify_all();
}

void THandOver::Abandon() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        abandoned_ = true;
    }
    changed_.notify_all();
}

bool THandOver::Abandoned() const {
    std::lock_guard<std::mutex> guard(lock_);
    return abandoned_;
}
