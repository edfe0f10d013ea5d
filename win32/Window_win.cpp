/*
 * Binds each window the program makes to a TWinWindow object: RegisterWindowClass registers a
 * class once with the shared Procedure, and CreateBound passes the object through CreateWindowExW.
 * Procedure stores the object in the window's user data at WM_NCCREATE, forwards each message to
 * HandleMessage and unbinds it at WM_DESTROY.
 */
#include "Window_win.h"

#include <string>

#include "FormCommands.h"
#include "OsText_win.h"
#include "Texts.h"

namespace Win32 {

void RegisterWindowClass(HINSTANCE instance, const WindowClass& cls) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // Already registered in this module, by an earlier call or another window: nothing to do.
    if (::GetClassInfoExW(instance, cls.name, &wc)) return;
    wc = WNDCLASSEXW{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &TWinWindow::Procedure;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    if (cls.programIcon) {
        wc.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(ProgramIconId));
        wc.hIconSm = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(ProgramIconId), IMAGE_ICON,
                                                     ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON), 0));
    }
    wc.lpszClassName = cls.name;
    ::RegisterClassExW(&wc);
}

TWinWindow::~TWinWindow() {
    // Unbinds a window that outlives the object, so its later messages go to DefWindowProcW
    // instead of a destroyed object.
    if (HWND hwnd = hwnd_.load()) ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
}

HWND TWinWindow::CreateBound(const WindowClass& cls, DWORD exStyle, const std::wstring& caption, DWORD style, int x,
                             int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance) {
    RegisterWindowClass(instance, cls);
    const HWND made = ::CreateWindowExW(exStyle, cls.name, caption.c_str(), style, x, y, width, height, parent, menu,
                                        instance, this);
    // Procedure has already stored the handle at WM_NCCREATE; a refusal after that must not leave
    // it set.
    if (made == nullptr) hwnd_ = nullptr;  // refused after WM_NCCREATE: nothing is left of it
    return made;
}

LRESULT CALLBACK TWinWindow::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<TWinWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->hwnd_ = hwnd;
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    // Messages before WM_NCCREATE (WM_GETMINMAXINFO) and after WM_DESTROY reach no object.
    auto* self = reinterpret_cast<TWinWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self == nullptr) return ::DefWindowProcW(hwnd, message, wParam, lParam);
    // No exception may cross the system's frames: one a handler lets out (memory ran out)
    // becomes a message, and the window with its log stays.
    LRESULT result = 0;
    try {
        result = self->HandleMessage(message, wParam, lParam);
    } catch (...) {
        try {
            const std::wstring text = OsText::ToWide(std::string(Texts::UnexpectedErrorMessage) + "\n" +
                                                     FormCommands::UnexpectedReason(std::current_exception()));
            ::MessageBoxW(hwnd, text.c_str(), OsText::ToWide(Texts::ApplicationTitle).c_str(), MB_OK | MB_ICONERROR);
        } catch (...) {
        }
        // The failed message still gets the system's default handling, so the caller sees a
        // result.
        result = ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
    // Unbound only after HandleMessage has seen WM_DESTROY itself; any message after it goes to
    // DefWindowProcW.
    if (message == WM_DESTROY) {
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
    }
    return result;
}

}  // namespace Win32
