#include "HandOver_win.h"

#include <algorithm>
#include <memory>

namespace Win32 {

namespace {

// Posts and timers made to fail by the test hook.
std::atomic<int> g_failPosts{0};
std::atomic<int> g_failTimers{0};

bool injectedFailure(std::atomic<int>& count) {
    int left = count.load();
    while (left > 0)
        if (count.compare_exchange_weak(left, left - 1)) return true;
    return false;
}

}  // namespace

void TWinTarget::FailPostsForTests(int posts, int timers) {
    g_failPosts.store(posts);
    g_failTimers.store(timers);
}

bool TWinTarget::OnTargetThread() const { return std::this_thread::get_id() == thread_; }

bool TWinTarget::postMessage(LPARAM posted) {
    const HWND hwnd = window_.Handle();
    if (hwnd == nullptr) return false;
    if (injectedFailure(g_failPosts)) {
        ::SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return false;
    }
    return ::PostMessageW(hwnd, WM_RUNPOSTED, 0, posted) != FALSE;
}

void TWinTarget::Post(std::function<void()> fn) {
    // The run's queue counts on its wake-up arriving: a post that fails is tried again. It
    // fails when the window's message queue is full (the window is far behind and empties
    // it) or the system is short of memory; it is dropped only once the window is gone.
    auto* posted = new std::function<void()>(std::move(fn));
    for (int attempt = 0;; ++attempt) {
        if (postMessage(reinterpret_cast<LPARAM>(posted))) return;
        if (window_.Handle() == nullptr) break;
        if (OnTargetThread()) {
            // The window's own thread cannot wait for its queue: it runs the function from
            // its next message.
            stranded_.push_back(std::move(*posted));
            break;
        }
        ::Sleep(attempt < 10 ? 1 : 10);
    }
    delete posted;
}

void TWinTarget::PostAfter(std::chrono::milliseconds delay, std::function<void()> fn) {
    const UINT_PTR id = nextTimer_++;
    const UINT wait = static_cast<UINT>(std::max<std::int64_t>(USER_TIMER_MINIMUM, delay.count()));
    const HWND hwnd = window_.Handle();
    if (hwnd != nullptr && !injectedFailure(g_failTimers) && ::SetTimer(hwnd, id, wait, nullptr) != 0) {
        timers_[id] = std::move(fn);
        return;
    }
    // No timer to be had: the function runs after the loop's next turn instead of later.
    Post(std::move(fn));
}

void TWinTarget::runStranded() {
    if (stranded_.empty()) return;
    std::vector<std::function<void()>> due;
    due.swap(stranded_);
    for (auto& fn : due) fn();
}

bool TWinTarget::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_DESTROY) runStranded();
    switch (message) {
    case WM_RUNPOSTED: {
        std::unique_ptr<std::function<void()>> fn(reinterpret_cast<std::function<void()>*>(lParam));
        (*fn)();
        return true;
    }
    case WM_TIMER: {
        ::KillTimer(window_.Handle(), wParam);
        const auto it = timers_.find(wParam);
        if (it == timers_.end()) return true;
        auto fn = std::move(it->second);
        timers_.erase(it);
        fn();
        return true;
    }
    default:
        return false;
    }
}

void TWinTarget::DropPending() {
    const HWND hwnd = window_.Handle();
    MSG msg;
    if (hwnd != nullptr)
        while (::PeekMessageW(&msg, hwnd, WM_RUNPOSTED, WM_RUNPOSTED, PM_REMOVE))
            delete reinterpret_cast<std::function<void()>*>(msg.lParam);
    for (const auto& [id, fn] : timers_) ::KillTimer(hwnd, id);
    timers_.clear();
    stranded_.clear();
}

}  // namespace Win32
