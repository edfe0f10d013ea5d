// The hand-over to a window's thread on Windows: functions posted to the window as
// WM_RUNPOSTED, delayed ones on the window's timers, as TQtTarget does it for a Qt object.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "HandOver.h"
#include "Window_win.h"

namespace Win32 {

// A private message of the program's windows: lParam is a posted std::function<void()>*.
inline constexpr UINT WM_RUNPOSTED = WM_APP + 1;

// Carries functions to the thread that made it, through the messages of window (made on that
// thread); the window hands its WM_RUNPOSTED and WM_TIMER here (HandleMessage).
class TWinTarget final : public HandOverTarget {
public:
    explicit TWinTarget(const TWinWindow& window) : window_(window), thread_(std::this_thread::get_id()) {}
    ~TWinTarget() { DropPending(); }
    TWinTarget(const TWinTarget&) = delete;
    TWinTarget& operator=(const TWinTarget&) = delete;

    bool OnTargetThread() const override;
    void Post(std::function<void()> fn) override;
    void PostAfter(std::chrono::milliseconds delay, std::function<void()> fn) override;

    // On the window's thread, at each of its messages: runs what was due (a function the
    // thread could not post to itself), then takes the message if it is one of the hand-over's.
    // True when it was.
    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // The window goes: functions still on their way are dropped, never run on it.
    void DropPending();

    // Test hook: the next posts and timers of every target fail, as when the system's message
    // queue is full or no timer is left (0, 0: none fail).
    static void FailPostsForTests(int posts, int timers);

private:
    bool postMessage(LPARAM posted);
    void runStranded();

    const TWinWindow& window_;
    std::thread::id thread_;
    std::map<UINT_PTR, std::function<void()>> timers_;
    UINT_PTR nextTimer_ = 1;
    // Functions the window's own thread could not post: run from its next message.
    std::vector<std::function<void()>> stranded_;
};

}  // namespace Win32
