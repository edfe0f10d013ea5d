#include "Controls_win.h"

#include "Texts.h"

#include <commctrl.h>
#include <uxtheme.h>

#include "OsText_win.h"

namespace Win32 {

using namespace FormDescription;

namespace {

constexpr WindowClass ContainerClass{L"FileMd5Container"};

}  // namespace

int WindowDpi(HWND hwnd) {
    // GetDpiForWindow exists from Windows 10 on; older systems have one DPI for all.
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto getDpi = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpi != nullptr && hwnd != nullptr) {
        const UINT dpi = getDpi(hwnd);
        if (dpi != 0) return static_cast<int>(dpi);
    }
    HDC screen = ::GetDC(nullptr);
    const int dpi = screen != nullptr ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen != nullptr) ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

TContainer::~TContainer() {
    if (HWND hwnd = Handle()) ::DestroyWindow(hwnd);
}

HWND TContainer::Create(HWND parent, const std::wstring& caption, DWORD style, DWORD exStyle, UINT id,
                        HINSTANCE instance) {
    return CreateBound(ContainerClass, exStyle, caption, style, 0, 0, 0, 0, parent,
                       reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), instance);
}

LRESULT TContainer::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
        return ::SendMessageW(::GetAncestor(Handle(), GA_ROOT), message, wParam, lParam);
    case WM_CLOSE:
        // A container goes only with its window. The multi-line edit treats its parent as a
        // dialog and asks it to close on Esc: nothing closes.
        return 0;
    case WM_NEXTDLGCTL: {
        // The same edit asks its parent for the next control on Tab (Shift+Tab: wParam set):
        // the window's tab order goes on from the edit.
        HWND next = LOWORD(lParam) != 0
                        ? reinterpret_cast<HWND>(wParam)
                        : ::GetNextDlgTabItem(::GetAncestor(Handle(), GA_ROOT), ::GetFocus(), wParam != 0);
        if (next != nullptr) ::SetFocus(next);
        return 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(Handle(), &ps);
        if (flags_ & Bevelled) {
            RECT r;
            ::GetClientRect(Handle(), &r);
            ::DrawEdge(dc, &r, BDR_SUNKENOUTER | BDR_RAISEDINNER, BF_RECT);  // lowered outer, raised inner
        }
        ::EndPaint(Handle(), &ps);
        return 0;
    }
    default:
        return DefaultProcedure(message, wParam, lParam);
    }
}

TWinControls::~TWinControls() {
    for (auto& [key, font] : fonts_) ::DeleteObject(font);
}

void TWinControls::Create(HWND window, std::span<const Control> table, std::span<const std::string_view> tabs,
                          UINT firstId) {
    window_ = window;
    table_ = table;
    const auto instance = reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(window, GWLP_HINSTANCE));
    UINT id = firstId;
    for (const Control& c : table) {
        const auto parentIt = made_.find(c.parent);
        if (!c.parent.empty() && parentIt == made_.end()) continue;  // its parent could not be made
        HWND parent = c.parent.empty() ? window : parentIt->second;
        const std::wstring caption = OsText::ToWide(Texts::Tr(c.caption));
        const wchar_t* cls = L"STATIC";
        DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
        DWORD exStyle = 0;
        switch (c.kind) {
        case Kind::StatusBar:
            cls = STATUSCLASSNAMEW;
            // Placed by the window like every other control, not by itself.
            style |= CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER;
            break;
        case Kind::GroupBox:
        case Kind::Panel:
            cls = nullptr;  // a container of ours
            exStyle = WS_EX_CONTROLPARENT;  // Tab walks into its controls
            break;
        case Kind::Label:
            style |= SS_NOPREFIX | ((c.flags & Centred) ? SS_CENTER : SS_LEFT);
            break;
        case Kind::Link:
            style |= SS_NOPREFIX | SS_NOTIFY | ((c.flags & Centred) ? SS_CENTER : SS_LEFT);
            break;
        case Kind::Image:
            style |= SS_ICON | SS_REALSIZECONTROL;
            break;
        case Kind::Edit:
            cls = L"EDIT";
            style |= WS_TABSTOP | ES_AUTOHSCROLL | ((c.flags & ReadOnly) ? ES_READONLY : 0);
            exStyle = WS_EX_CLIENTEDGE;
            break;
        case Kind::Button:
            cls = L"BUTTON";
            style |= WS_TABSTOP | ((c.flags & Default) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
            break;
        case Kind::Log:
            cls = L"EDIT";
            // Multi-line without a horizontal scroll bar: lines wrap at the window's width.
            style |= WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ((c.flags & ReadOnly) ? ES_READONLY : 0);
            exStyle = WS_EX_CLIENTEDGE;
            break;
        case Kind::ProgressBar:
            cls = PROGRESS_CLASSW;
            style |= PBS_SMOOTH;
            break;
        }
        HWND hwnd = nullptr;
        if (cls == nullptr) {
            containers_.push_back(std::make_unique<TContainer>(c.flags));
            hwnd = containers_.back()->Create(parent, caption, style, exStyle, id, instance);
        } else {
            hwnd = ::CreateWindowExW(exStyle, cls, caption.c_str(), style, 0, 0, 0, 0, parent,
                                     reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), instance, nullptr);
        }
        ++id;
        if (hwnd == nullptr) continue;
        if (c.kind == Kind::GroupBox) {
            // The frame and caption: a group box filling the container, below its controls.
            HWND frame = ::CreateWindowExW(0, L"BUTTON", caption.c_str(),
                                           WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | BS_GROUPBOX, 0, 0, 0, 0, hwnd,
                                           nullptr, instance, nullptr);
            ::SetPropW(hwnd, L"FileMd5Frame", frame);
        }
        if (c.kind == Kind::ProgressBar) {
            // A themed bar ignores PBS_SMOOTH and animates; the classic one is one continuous
            // part that shows exactly its position.
            ::SetWindowTheme(hwnd, L"", L"");
            ::SendMessageW(hwnd, PBM_SETRANGE32, 0, 100);
        }
        if (c.kind == Kind::Log) ::SendMessageW(hwnd, EM_SETLIMITTEXT, 0, 0);  // the largest the control takes
        if (c.kind == Kind::Image) {
            auto icon = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(ProgramIconId), IMAGE_ICON, 0, 0,
                                                        LR_DEFAULTSIZE));
            if (icon != nullptr) ::SendMessageW(hwnd, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
        }
        made_.emplace(c.name, hwnd);
    }
    // The dialog manager tabs through each parent's controls in their z-order: put them in
    // the tab order.
    for (std::string_view name : tabs)
        if (HWND hwnd = Get(name)) ::SetWindowPos(hwnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // A group's frame stays below its controls.
    for (const auto& [name, hwnd] : made_)
        if (auto frame = static_cast<HWND>(::GetPropW(hwnd, L"FileMd5Frame")))
            ::SetWindowPos(frame, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    nameForReaders(instance);
}

// Screen readers take a control's name from the system's standard proxies: an edit is named
// by the static text before it in z-order, other controls by their window text. The log's
// name is its group's caption, held by a hidden static just before it; the bar, which shows
// no text, carries its name as its window text.
void TWinControls::nameForReaders(HINSTANCE instance) {
    for (const Control& c : table_) {
        HWND hwnd = Get(c.name);
        if (hwnd == nullptr) continue;
        if (c.kind == Kind::ProgressBar)
            ::SetWindowTextW(hwnd, OsText::ToWide(std::string(Texts::ProgressBarCaption.Shown())).c_str());
        if (c.kind != Kind::Log) continue;
        const Control* group = Find(table_, c.parent);
        if (group == nullptr || group->caption.empty()) continue;
        HWND label = ::CreateWindowExW(0, L"STATIC", OsText::ToWide(Texts::Tr(group->caption)).c_str(),
                                       WS_CHILD | SS_NOPREFIX, 0, 0, 0, 0, ::GetParent(hwnd), nullptr, instance,
                                       nullptr);
        HWND before = ::GetWindow(hwnd, GW_HWNDPREV);
        if (label != nullptr)
            ::SetWindowPos(label, before != nullptr ? before : HWND_TOP, 0, 0, 0, 0,
                           SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

HWND TWinControls::Get(std::string_view name) const {
    const auto it = made_.find(name);
    return it == made_.end() ? nullptr : it->second;
}

const Control* TWinControls::ByHandle(HWND control) const {
    for (const auto& [name, hwnd] : made_)
        if (hwnd == control) return Find(table_, name);
    return nullptr;
}

HFONT TWinControls::FontOf(const Control& c) const {
    const int height = c.fontHeight != 0 ? c.fontHeight : WindowFontHeight;
    const auto it = fonts_.find({height, (c.flags & Underlined) != 0});
    return it == fonts_.end() ? nullptr : it->second;
}

void TWinControls::ApplyDpi(int dpi) {
    dpi_ = dpi;
    for (auto& [key, font] : fonts_) ::DeleteObject(font);
    fonts_.clear();
    const std::wstring face = OsText::ToWide(FontFaces().front());
    for (const Control& c : table_) {
        const int height = c.fontHeight != 0 ? c.fontHeight : WindowFontHeight;
        const bool underlined = (c.flags & Underlined) != 0;
        HFONT& font = fonts_[{height, underlined}];
        if (font == nullptr)
            // The GB2312 character set makes the font mapper take a face with the Chinese
            // glyphs where the classic face has none.
            font = ::CreateFontW(-Scale(height), 0, 0, 0, FW_NORMAL, FALSE, underlined, FALSE, GB2312_CHARSET,
                                 OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                                 face.c_str());
        HWND hwnd = Get(c.name);
        ::SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (auto frame = static_cast<HWND>(::GetPropW(hwnd, L"FileMd5Frame")))
            ::SendMessageW(frame, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (c.align == Align::None) Place(c.name, c.place);
    }
}

void TWinControls::Place(std::string_view name, const Rect& r) const {
    HWND hwnd = Get(name);
    if (hwnd == nullptr) return;
    const Control* c = Find(table_, name);
    int width = Scale(r.width), height = Scale(r.height);
    if (c != nullptr && (c->flags & AutoSize)) {
        // Sized to its text, in its own font.
        wchar_t text[512];
        const int n = ::GetWindowTextW(hwnd, text, 512);
        HDC dc = ::GetDC(hwnd);
        HGDIOBJ old = ::SelectObject(dc, FontOf(*c));
        SIZE size{};
        ::GetTextExtentPoint32W(dc, text, n, &size);
        ::SelectObject(dc, old);
        ::ReleaseDC(hwnd, dc);
        width = size.cx;
        height = size.cy;
    }
    ::MoveWindow(hwnd, Scale(r.left), Scale(r.top), width, height, TRUE);
    if (auto frame = static_cast<HWND>(::GetPropW(hwnd, L"FileMd5Frame"))) ::MoveWindow(frame, 0, 0, width, height, TRUE);
}

}  // namespace Win32
