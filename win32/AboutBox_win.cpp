/*
 * Builds the About box as a hidden popup whose controls come from the AboutControls table, fills
 * in its title, product name and version, and shows it modally on demand. ShowModal disables the
 * owner and runs its own message loop until close clears shown_. HandleMessage turns OK, Enter,
 * Esc, the close box and a click on the link into close or Label3Click. The link label is
 * subclassed by linkProc so it can show keyboard focus. Following the link goes through
 * FormCommands::FollowLink and opener_; a failure is reported through messageShower_ or a message
 * box, and the box stays open.
 */
#include "AboutBox_win.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>

#include "AboutLink.h"
#include "FormDescription.h"
#include "OsText_win.h"
#include "Texts.h"
#include "ModuleVersion.h"

namespace AboutBox {

using namespace FormDescription;
using namespace Texts;
using OsText::ToUtf8;
using OsText::ToWide;

namespace {

constexpr Win32::WindowClass AboutClass{L"FileMd5About"};
constexpr UINT FirstControlId = 3000;
constexpr COLORREF Navy = RGB(0x00, 0x00, 0x80);

// The id is FirstControlId plus the control's index in the table, the same numbering
// TWinControls::Create uses, so the third entry gets 3002.
UINT idOf(std::string_view name) {
    const auto table = AboutControls();
    return FirstControlId + static_cast<UINT>(Find(table, name) - table.data());
}

}  // namespace

TAboutBox::TAboutBox(HINSTANCE instance, HWND owner)
    : owner_(owner), opener_([owner](const std::wstring& url) {
          // The shell's handler for web addresses; never a command line of ours.
          const auto r = reinterpret_cast<INT_PTR>(
              ::ShellExecuteW(owner, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
          // ShellExecuteW returns a value above 32 on success and an error code of 32 or less on
          // failure.
          return r > 32;
      }) {
    // A dialog border: caption and close box, not resizable.
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    const DWORD exStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
    // The window is created with zero size, because its real size depends on the DPI, which is
    // applied further down.
    CreateBound(AboutClass, exStyle, ToWide(AboutInitialCaption), style, 0, 0, 0, 0, owner, nullptr, instance);
    // Create moves these controls to the bottom of the z-order in this order, so Tab reaches
    // OKButton after every other control and Label3 last.
    static constexpr std::string_view noTabs[] = {"OKButton", "Label3"};
    controls_.Create(hwnd_, AboutControls(), noTabs, FirstControlId);
    controls_.ApplyDpi(Win32::WindowDpi(hwnd_));
    // The client size is scaled for the window's DPI, then grown by AdjustWindowRectEx to make
    // room for the caption and frame of this style.
    RECT outer{0, 0, controls_.Scale(AboutClientWidth), controls_.Scale(AboutClientHeight)};
    ::AdjustWindowRectEx(&outer, style, FALSE, exStyle);
    ::SetWindowPos(hwnd_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // FormCreate must come after ApplyDpi, because fitProductName measures text with the label's
    // font and its placed rectangle.
    FormCreate();
}

TAboutBox::~TAboutBox() {
    if (hwnd_ != nullptr) ::DestroyWindow(hwnd_);
}

void TAboutBox::FormCreate() {
    const std::string title(ApplicationTitle);
    ::SetWindowTextW(hwnd_, ToWide(std::string(AboutCaptionPrefix) + title).c_str());
    ::SetWindowTextW(Control("ProductName"), ToWide(title).c_str());
    ::SetWindowTextW(Control("Version"), ToWide(std::string(VersionPrefix) + ModuleVersion::ModuleVersionText()).c_str());
    // This call must come after the product name is set, because it measures that text.
    fitProductName();
    // Labels left empty are hidden, so a screen reader reads no empty line.
    for (const FormDescription::Control& c : AboutControls())
        if (c.kind == Kind::Label && ::GetWindowTextLengthW(Control(c.name)) == 0) ::ShowWindow(Control(c.name), SW_HIDE);
    // The link is reached with Tab like a button, after the OK button, and shows its focus.
    HWND link = Control("Label3");
    ::SetWindowLongPtrW(link, GWL_STYLE, ::GetWindowLongPtrW(link, GWL_STYLE) | WS_TABSTOP);
    ::SetWindowSubclass(link, linkProc, 1, 0);
}

// A translated name may be longer than the label made for the Chinese one: the label grows to
// the panel's edge, then to as many lines as the name needs.
void TAboutBox::fitProductName() {
    HWND label = Control("ProductName");
    RECT place, panel;
    ::GetWindowRect(label, &place);
    ::GetClientRect(Control("Panel1"), &panel);
    ::MapWindowPoints(nullptr, Control("Panel1"), reinterpret_cast<POINT*>(&place), 2);
    // Room is the space from the label's left edge to 4 scaled pixels inside the panel's right
    // edge, with both measured in panel coordinates.
    const int room = panel.right - controls_.Scale(4) - place.left;
    const int length = ::GetWindowTextLengthW(label);
    // The buffer holds the terminating null, which the resize below removes.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    ::GetWindowTextW(label, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    HDC dc = ::GetDC(label);
    HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(label, WM_GETFONT, 0, 0)));
    // With the width fixed at room, DT_CALCRECT puts the wrapped height in need.bottom, and the
    // call below measures the single-line width.
    RECT need{0, 0, room, 0};
    ::DrawTextW(dc, text.c_str(), length, &need, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SIZE one{};
    ::GetTextExtentPoint32W(dc, text.c_str(), length, &one);
    ::SelectObject(dc, old);
    ::ReleaseDC(label, dc);
    const int width = place.right - place.left, height = place.bottom - place.top;
    // If the name fits, the label stays as it is. If not, a 120-wide label with room 200 and a
    // text 260 wide becomes 200 wide and need.bottom high, and it never shrinks below its first
    // size.
    if (one.cx <= width) return;
    ::MoveWindow(label, place.left, place.top, std::max<int>(width, std::min<int>(room, one.cx + 1)),
                 std::max<int>(height, need.bottom), TRUE);
}

LRESULT CALLBACK TAboutBox::linkProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    switch (message) {
    // The default paint runs first, so the focus rectangle is drawn over the text rather than
    // under it.
    case WM_PAINT: {
        const LRESULT r = ::DefSubclassProc(hwnd, message, wParam, lParam);
        if (::GetFocus() == hwnd) {
            RECT client;
            ::GetClientRect(hwnd, &client);
            HDC dc = ::GetDC(hwnd);
            ::DrawFocusRect(dc, &client);
            ::ReleaseDC(hwnd, dc);
        }
        return r;
    }
    // Repainting on a focus change draws the rectangle or erases it.
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        ::InvalidateRect(hwnd, nullptr, TRUE);
        break;
    // The subclass id 1 here matches the one passed to SetWindowSubclass.
    case WM_NCDESTROY:
        ::RemoveWindowSubclass(hwnd, linkProc, 1);
        break;
    default:
        break;
    }
    return ::DefSubclassProc(hwnd, message, wParam, lParam);
}

TAboutBox::Result TAboutBox::ShowModal() {
    // Centred on the monitor that shows the owner.
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    ::GetMonitorInfoW(::MonitorFromWindow(owner_, MONITOR_DEFAULTTONEAREST), &mi);
    RECT r;
    ::GetWindowRect(hwnd_, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    ::SetWindowPos(hwnd_, HWND_TOP, mi.rcWork.left + (mi.rcWork.right - mi.rcWork.left - w) / 2,
                   mi.rcWork.top + (mi.rcWork.bottom - mi.rcWork.top - h) / 2, 0, 0, SWP_NOSIZE);
    // Reset so that a box ended by the program quitting reports Cancel.
    result_ = Result::Cancel;
    shown_ = true;
    ::EnableWindow(owner_, FALSE);
    ::ShowWindow(hwnd_, SW_SHOW);
    ::SetFocus(Control("OKButton"));
    // The box's own loop: every other window's messages (the run's updates) are served too.
    MSG msg;
    // GetMessageW returns 0 on WM_QUIT and -1 on error, and either one ends the loop; close ends
    // it by clearing shown_.
    while (shown_ && ::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (::IsDialogMessageW(hwnd_, &msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    // The quit message was taken by this loop, so it is posted again, with its exit code, for the
    // main loop.
    if (shown_) {  // the loop ended: the program is quitting
        ::PostQuitMessage(static_cast<int>(msg.wParam));
        close(Result::Cancel);
    }
    return result_;
}

// The owner is enabled again before the box is hidden, so activation can go back to it.
void TAboutBox::close(Result result) {
    result_ = result;
    shown_ = false;
    ::EnableWindow(owner_, TRUE);
    ::ShowWindow(hwnd_, SW_HIDE);
    ::SetActiveWindow(owner_);
}

void TAboutBox::Label3Click() {
    // A caption longer than 1023 characters is cut off.
    wchar_t caption[1024];
    ::GetWindowTextW(Control("Label3"), caption, 1024);
    const std::optional<std::string> failure = FormCommands::FollowLink(
        ToUtf8(caption), [this](std::string_view address) { return opener_(ToWide(address)); });
    if (failure) {
        if (messageShower_)
            messageShower_(*failure);
        else
            ::MessageBoxW(hwnd_, ToWide(*failure).c_str(), ToWide(ApplicationTitle).c_str(), MB_OK | MB_ICONSTOP);
        return;  // the box stays open
    }
    // After the address is handed over, the box closes with Cancel.
    close(Result::Cancel);
}

LRESULT TAboutBox::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // IsDialogMessageW sends Enter as IDOK with lParam 0. That test comes first, so Enter on the
    // focused link follows the link instead of closing the box.
    case WM_COMMAND:
        // Enter on the link follows it, as a click does.
        if (LOWORD(wParam) == IDOK && lParam == 0 && ::GetFocus() == Control("Label3")) Label3Click();
        else if (LOWORD(wParam) == idOf("OKButton") || LOWORD(wParam) == IDOK) close(Result::Ok);
        else if (LOWORD(wParam) == IDCANCEL) close(Result::Cancel);
        else if (LOWORD(wParam) == idOf("Label3") && HIWORD(wParam) == STN_CLICKED) Label3Click();
        return 0;
    case WM_CTLCOLORSTATIC:
        // Only the link gets navy text on the face colour. The brush returned is a system brush
        // and is not deleted.
        if (reinterpret_cast<HWND>(lParam) == Control("Label3")) {
            auto dc = reinterpret_cast<HDC>(wParam);
            ::SetTextColor(dc, Navy);
            ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
            return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
        }
        return DefaultProcedure(message, wParam, lParam);
    case WM_SETCURSOR:
        // Returning TRUE keeps the hand cursor from being replaced by the default one.
        if (reinterpret_cast<HWND>(wParam) == Control("Label3")) {
            ::SetCursor(::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_HAND)));
            return TRUE;
        }
        return DefaultProcedure(message, wParam, lParam);
    // The close box only hides the window, which is kept for the next ShowModal and destroyed by
    // the destructor.
    case WM_CLOSE:
        close(Result::Cancel);
        return 0;
    default:
        return DefaultProcedure(message, wParam, lParam);
    }
}

}  // namespace AboutBox
