// A stand-in for the window's thread in tests without a toolkit: a thread that runs the
// functions posted to it, in order, and a RunWindow that hands every update over to it
// the way the real window does.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DigestRun.h"
#include "HandOver.h"

namespace testfiles {

class LoopThread final : public HandOverTarget {
public:
    LoopThread() : thread_([this] { loop(); }) {}
    ~LoopThread() {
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
    std::thread thread_;
};

// One log entry of four lines as the window received it, with the run it came from.
struct LoggedEntry {
    int run;
    int epoch;  // the test's count of list replacements when it was logged
    std::vector<std::string> lines;
};

// Records the log on the loop thread; each worker thread is one run.
class HandOverWindow final : public UnitMd5Main::RunWindow {
public:
    HandOverWindow() : handOver_(loop_) {}
    ~HandOverWindow() { handOver_.Abandon(); }

    void ShowFileName(const std::string&) override { handOver_.Run([] {}); }
    void SetBarMaximum(std::int64_t) override { handOver_.Run([] {}); }
    void AppendLog(const std::vector<std::string>& lines) override {
        const int run = runOfThisThread();
        handOver_.Run([this, run, lines] { log_.push_back({run, epoch.load(), lines}); });
    }
    void SendDigestMessage(std::uint32_t, std::uint64_t wParam, std::int64_t lParam) override {
        const auto position = md5ForHtml::JoinPosition(wParam, lParam);
        handOver_.Run([this, position] {
            if (onProgress) onProgress(position);
        });
    }
    // What a closing window does: no update is waited on any more.
    void Abandon() { handOver_.Abandon(); }

    // Read once the workers have ended.
    const std::vector<LoggedEntry>& Log() const { return log_; }
    int Runs() const { return runs_.load(); }

    // Runs on the loop thread with each notified position.
    std::function<void(std::int64_t)> onProgress;
    // Set by a test when it replaces the list between runs.
    std::atomic<int> epoch{0};

private:
    int runOfThisThread() {
        thread_local int run = 0;  // a new worker thread starts at 0
        if (run == 0) run = ++runs_;
        return run;
    }
    LoopThread loop_;
    THandOver handOver_;
    std::vector<LoggedEntry> log_;  // touched only on the loop thread until the workers end
    std::atomic<int> runs_{0};
};

}  // namespace testfiles
