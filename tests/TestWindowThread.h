// A stand-in for the window's thread in tests without a toolkit: a thread that runs the
// functions posted to it, in order, and a RunWindow that passes every update to it through
// the run's update queue, the way the real window does.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DigestRun.h"
#include "HandOver.h"
#include "UpdateQueue.h"

namespace testfiles {

class LoopThread final : public HandOverTarget {
public:
    LoopThread() : thread_([this] { loop(); }) {}
    ~LoopThread() {
        Free();
        {
            std::lock_guard<std::mutex> g(lock_);
            quit_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    bool OnTargetThread() const override { return std::this_thread::get_id() == thread_.get_id(); }
    void Post(std::function<void()> fn) override {
        {
            std::lock_guard<std::mutex> g(lock_);
            queue_.push_back(std::move(fn));
        }
        wake_.notify_all();
    }
    // No timers: a delayed function runs at the loop's next turn.

    // Blocks the thread, as a window busy elsewhere would be, until Free(); returns once
    // the thread is blocked.
    void Hold() {
        std::unique_lock<std::mutex> l(lock_);
        held_ = true;
        queue_.push_back([this] {
            std::unique_lock<std::mutex> h(lock_);
            holding_ = true;
            wake_.notify_all();
            wake_.wait(h, [this] { return !held_; });
            holding_ = false;
        });
        wake_.notify_all();
        wake_.wait(l, [this] { return holding_; });
    }
    void Free() {
        {
            std::lock_guard<std::mutex> g(lock_);
            held_ = false;
        }
        wake_.notify_all();
    }

private:
    void loop() {
        std::unique_lock<std::mutex> l(lock_);
        for (;;) {
            wake_.wait(l, [this] { return quit_ || !queue_.empty(); });
            if (queue_.empty()) return;  // quit, and nothing left
            auto fn = std::move(queue_.front());
            queue_.pop_front();
            l.unlock();
            fn();
            l.lock();
        }
    }
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool quit_ = false;
    bool held_ = false;
    bool holding_ = false;
    std::thread thread_;
};

// One log entry as the window received it, with the run it came from.
struct LoggedEntry {
    int run;
    int epoch;  // the test's count of list replacements when it was logged
    std::vector<std::string> lines;
};

// Records, on the loop thread, what the window would show; each worker thread is one run.
class HandOverWindow final : public Run::RunWindow, private Run::UpdateSink {
public:
    explicit HandOverWindow(std::size_t mostPending = Run::TUpdateQueue::DefaultMostPending)
        : queue_(loop_, *this, mostPending) {}
    ~HandOverWindow() { queue_.Release(); }

    void ShowFileName(const std::string& path) override { queue_.ShowFileName(path); }
    void SetBarMaximum(std::int64_t size) override { queue_.SetBarMaximum(size); }
    void AppendLog(const Run::TLoggedDigests& record, std::size_t entry) override {
        const std::vector<std::string> lines = record.EntryLines(entry);
        {
            std::lock_guard<std::mutex> g(lock_);
            sources_.push_back({runOfThisThread(), epoch.load(), entry, lines});
        }
        queue_.AppendLog(record, entry);
    }
    void DigestProgress(const Engine::Progress& progress) override {
        if (onProgress) onProgress(progress);
        queue_.DigestProgress(progress);
    }
    void ReachedEnd() override { queue_.ReachedEnd(); }
    void Release() override { queue_.Release(); }

    LoopThread& WindowThread() { return loop_; }
    Run::TUpdateQueue& Queue() { return queue_; }

    // Read once the workers have ended and the queue is drained (Drain()).
    const std::vector<LoggedEntry>& Log() const { return log_; }
    // Every update as applied: "name P", "max N", "progress P of S", "entry" + lines.
    const std::vector<std::string>& Applied() const { return applied_; }
    int Runs() const { return runs_.load(); }
    // Returns once everything queued so far has been applied.
    void Drain() {
        for (bool empty = false; !empty;) {
            std::mutex m;
            std::condition_variable cv;
            bool done = false;
            loop_.Post([&] {
                std::lock_guard<std::mutex> g(m);
                empty = queue_.Idle();
                done = true;
                cv.notify_all();
            });
            std::unique_lock<std::mutex> l(m);
            cv.wait(l, [&] { return done; });
        }
    }

    // Runs on the worker's thread with each reported position, before the worker goes on.
    std::function<void(const Engine::Progress&)> onProgress;
    // Set by a test when it replaces the list between runs.
    std::atomic<int> epoch{0};

private:
    struct Source {
        int run, epoch;
        std::size_t entry;  // in the run's record
        std::vector<std::string> lines;  // as the worker gave them (a path may hold a newline)
    };
    void ApplyUpdates(std::span<const Run::Update> batch) override {
        using Kind = Run::Update::Kind;
        for (const auto& u : batch) {
            switch (u.kind) {
            case Kind::Name:
                applied_.push_back("name " + u.text);
                break;
            case Kind::BarMaximum:
                applied_.push_back("max " + std::to_string(u.progress.size));
                break;
            case Kind::Progress:
                applied_.push_back("progress " + std::to_string(u.progress.position) + " of " +
                                   std::to_string(u.progress.size));
                break;
            case Kind::Place:  // the list's place is not part of a file's order
                break;
            case Kind::Entry: {
                Source s;
                {
                    std::lock_guard<std::mutex> g(lock_);
                    s = sources_[log_.size()];
                }
                std::string joined;
                for (std::size_t k = 0; k < s.lines.size(); ++k) joined += (k > 0 ? "\n" : "") + s.lines[k];
                applied_.push_back("entry\n" + joined);
                // Marks an entry that reached the window other than it was given (the log
                // reaches as far as the entry).
                if (u.number != s.entry + 1)
                    s.lines.insert(s.lines.begin(), "changed on the way: " + std::to_string(u.number));
                log_.push_back({s.run, s.epoch, std::move(s.lines)});
                break;
            }
            }
        }
    }
    int runOfThisThread() {
        thread_local int run = 0;  // a new worker thread starts at 0
        if (run == 0) run = ++runs_;
        return run;
    }
    // The queue is declared before the thread, so the thread ends (and runs what is still
    // posted to it) while the queue is there.
    Run::TUpdateQueue queue_;
    LoopThread loop_;
    std::mutex lock_;
    std::vector<Source> sources_;     // per entry queued, in order
    std::vector<LoggedEntry> log_;    // touched only on the loop thread until drained
    std::vector<std::string> applied_;
    std::atomic<int> runs_{0};
};

}  // namespace testfiles
