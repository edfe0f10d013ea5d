// The program's own window classes: each registered once, each window bound to the object
// that handles its messages (one window procedure for all of them).
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

namespace Win32 {

// The id of the program's icon in its resources.
inline constexpr int ProgramIconId = 1;

// A class of the program's windows: its name, and whether it shows the program's icon in
// its caption and the task bar. Every class has the arrow cursor and the face colour.
struct WindowClass {
    const wchar_t* name;
    bool programIcon = false;
};

// Registers the class in the module once; later calls find it registered.
void RegisterWindowClass(HINSTANCE instance, const WindowClass& cls);

class TWinWindow {
public:
    TWinWindow(const TWinWindow&) = delete;
    TWinWindow& operator=(const TWinWindow&) = delete;

    // The window; nothing before it is made and once it is destroyed. Any thread may read it.
    HWND Handle() const { return hwnd_.load(); }

protected:
    TWinWindow() = default;
    // A window still there stops reaching this object (the derived class destroys it first).
    ~TWinWindow();

    // Registers the class if needed and makes the window bound to this object (a child's id
    // in menu); nothing when the system refuses.
    HWND CreateBound(const WindowClass& cls, DWORD exStyle, const std::wstring& caption, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance);

    // Every message from WM_NCCREATE to WM_DESTROY; after WM_DESTROY the window is unbound.
    virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    LRESULT DefaultProcedure(UINT message, WPARAM wParam, LPARAM lParam) const {
        return ::DefWindowProcW(hwnd_.load(), message, wParam, lParam);
    }

    // Set at WM_NCCREATE, cleared after WM_DESTROY; read by the run's worker when it posts.
    std::atomic<HWND> hwnd_{nullptr};

private:
    friend void RegisterWindowClass(HINSTANCE instance, const WindowClass& cls);
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
};

}  // namespace Win32
