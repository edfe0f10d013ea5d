// One window for many files (Windows): Explorer starts the program once per selected file; a
// start with names hands them to the window of a running start of the same user and session
// (WM_COPYDATA to the window found by its class) and ends.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace Win32 {

// The main window's class, by which a start finds a running window.
inline constexpr wchar_t MainWindowClass[] = L"FileMd5Main";

// Starts of one user in one session take turns from the look for a window until the window
// of the one that found none exists, so two starts at once never make two windows.
class TStartLock {
public:
    TStartLock();
    ~TStartLock() { Release(); }
    TStartLock(const TStartLock&) = delete;
    TStartLock& operator=(const TStartLock&) = delete;
    void Release();

private:
    HANDLE mutex_ = nullptr;
    bool owned_ = false;
};

// Hands names to a running window of this user; true once it has taken them (it confirmed
// them with this start while it still waited). False: they are this start's to run.
bool HandToRunningWindow(const std::vector<std::string>& names);

// The names a WM_COPYDATA carries, when it is our message, sender (its wParam) is a window of a
// process of this user in this session, and that window confirms that it still waits for the
// names to be taken; nothing otherwise. Names are only names: never run, never options.
std::optional<std::vector<std::string>> NamesFromCopyData(HWND sender, const COPYDATASTRUCT& data);

}  // namespace Win32
