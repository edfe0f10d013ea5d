#include "LogControl_win.h"

#include <commctrl.h>

#include <algorithm>

#include "FormDescription.h"
#include "OsText_win.h"
#include "Texts.h"

namespace Win32 {

using namespace Texts;
using FormDescription::CopyDigestShortcut;
using OsText::ToWide;

namespace {

// The log's context menu: the edit's own copy and select-all, then the entry's digest.
enum : UINT { MenuCopy = 1, MenuSelectAll, MenuCopyDigest };
constexpr UINT_PTR LogSubclassId = 1;

bool putOnClipboard(HWND owner, const std::wstring& text) {
    if (!::OpenClipboard(owner)) return false;
    bool ok = false;
    ::EmptyClipboard();
    if (HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t))) {
        if (void* at = ::GlobalLock(memory)) {
            std::copy(text.c_str(), text.c_str() + text.size() + 1, static_cast<wchar_t*>(at));
            ::GlobalUnlock(memory);
            ok = ::SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
        }
        if (!ok) ::GlobalFree(memory);  // the clipboard owns it only once it was taken
    }
    ::CloseClipboard();
    return ok;
}

// A line of the log as it was written: a long line wraps over several of the edit's lines,
// which are joined again here. line is any of them; first and last become the edit's first
// and last line of it.
std::wstring logicalLine(HWND edit, LRESULT line, LRESULT count, LRESULT& first, LRESULT& last) {
    auto start = [edit](LRESULT l) { return ::SendMessageW(edit, EM_LINEINDEX, static_cast<WPARAM>(l), 0); };
    auto length = [edit, start](LRESULT l) { return ::SendMessageW(edit, EM_LINELENGTH, static_cast<WPARAM>(start(l)), 0); };
    // A line ends in a break when the next one starts after the break's two characters.
    auto wraps = [&](LRESULT l) { return l + 1 < count && start(l + 1) - start(l) - length(l) != 2; };
    first = line;
    while (first > 0 && wraps(first - 1)) --first;
    std::wstring text;
    for (last = first;; ++last) {
        const LRESULT n = length(last);
        std::wstring part(static_cast<std::size_t>(std::max<LRESULT>(n, 1)), L'\0');
        *reinterpret_cast<WORD*>(part.data()) = static_cast<WORD>(std::min<std::size_t>(part.size(), 0xFFFF));
        const LRESULT got =
            ::SendMessageW(edit, EM_GETLINE, static_cast<WPARAM>(last), reinterpret_cast<LPARAM>(part.data()));
        part.resize(static_cast<std::size_t>(std::clamp<LRESULT>(got, 0, n)));
        text += part;
        if (!wraps(last)) break;
    }
    return text;
}

}  // namespace

TLogControl::TLogControl(HWND edit, const Run::TDigestRun& run) : edit_(edit), run_(run) {
    // The log's own context menu.
    ::SetWindowSubclass(edit_, subclassProc, LogSubclassId, reinterpret_cast<DWORD_PTR>(this));
}

TLogControl::~TLogControl() { ::RemoveWindowSubclass(edit_, subclassProc, LogSubclassId); }

void TLogControl::Append(const std::vector<std::string_view>& entries) {
    // Every line of an entry ends in a line break, the empty last one too.
    std::wstring text;
    for (std::string_view entry : entries) {
        std::string lines(entry);
        std::size_t at = 0;
        while ((at = lines.find('\n', at)) != std::string::npos) {
            lines.replace(at, 1, "\r\n");
            at += 2;
        }
        text += ToWide(lines) + L"\r\n";
    }
    const LRESULT end = ::SendMessageW(edit_, WM_GETTEXTLENGTH, 0, 0);
    ::SendMessageW(edit_, EM_SETSEL, static_cast<WPARAM>(end), end);
    ::SendMessageW(edit_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));  // leaves the caret after it
    ::SendMessageW(edit_, EM_SCROLLCARET, 0, 0);
}

std::optional<std::string> TLogControl::DigestAtPoint(POINT point) const {
    const LRESULT count = ::SendMessageW(edit_, EM_GETLINECOUNT, 0, 0);
    RECT client;
    ::GetClientRect(edit_, &client);
    // The edit's line under the point: the last visible one starting at or above it. (Its
    // character-from-point answer holds only 16 bits, too few for a long log.)
    LRESULT under = -1;
    for (LRESULT line = ::SendMessageW(edit_, EM_GETFIRSTVISIBLELINE, 0, 0); line < count; ++line) {
        const LRESULT at = ::SendMessageW(edit_, EM_LINEINDEX, static_cast<WPARAM>(line), 0);
        const LRESULT place = ::SendMessageW(edit_, EM_POSFROMCHAR, static_cast<WPARAM>(at), 0);
        const int y = static_cast<short>(HIWORD(place));
        if (place == -1 || y > point.y || y > client.bottom) break;
        under = line;
    }
    if (under < 0) return std::nullopt;
    return digestAtLine(under);
}

std::optional<std::string> TLogControl::digestAtLine(LRESULT under) const {
    const LRESULT count = ::SendMessageW(edit_, EM_GETLINECOUNT, 0, 0);
    if (under < 0 || under >= count) return std::nullopt;
    // The logged line it is part of (a long one wraps over several), counted by the line
    // breaks before it; the run's record knows the entry there and its digest.
    LRESULT first = 0, last = 0;
    if (logicalLine(edit_, under, count, first, last).empty()) return std::nullopt;
    const LRESULT start = ::SendMessageW(edit_, EM_LINEINDEX, static_cast<WPARAM>(first), 0);
    std::uint64_t line = 0;
    if (start > 0) {
        std::wstring before(static_cast<std::size_t>(start) + 1, L'\0');
        const LRESULT got = ::SendMessageW(edit_, WM_GETTEXT, before.size(), reinterpret_cast<LPARAM>(before.data()));
        before.resize(static_cast<std::size_t>(std::clamp<LRESULT>(got, 0, start)));
        line = static_cast<std::uint64_t>(std::count(before.begin(), before.end(), L'\n'));
    }
    return run_.LoggedDigests().DigestAtLine(line);
}

LRESULT TLogControl::caretChar() const {
    DWORD from = 0, to = 0;
    ::SendMessageW(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    if (from == to) return static_cast<LRESULT>(to);
    // A selection made backwards has the caret at its start: the caret is drawn where that is.
    POINT caret{};
    const LRESULT place = ::SendMessageW(edit_, EM_POSFROMCHAR, from, 0);
    if (::GetFocus() == edit_ && ::GetCaretPos(&caret) && place != -1 &&
        caret.x == static_cast<short>(LOWORD(place)) && caret.y == static_cast<short>(HIWORD(place)))
        return static_cast<LRESULT>(from);
    return static_cast<LRESULT>(to);
}

std::optional<std::string> TLogControl::DigestAtCaret() const {
    // By the caret's character, not its place: the caret may be scrolled out of sight.
    const LRESULT line = ::SendMessageW(edit_, EM_LINEFROMCHAR, static_cast<WPARAM>(caretChar()), 0);
    return digestAtLine(line);
}

void TLogControl::CopyDigestAtCaret() const {
    if (const auto digest = DigestAtCaret()) putOnClipboard(::GetAncestor(edit_, GA_ROOT), ToWide(*digest));
}

void TLogControl::contextMenu(POINT screen) {
    std::optional<std::string> digest;
    if (screen.x == -1 && screen.y == -1) {
        // From the keyboard (the menu key, Shift+F10): the entry at the caret, the menu under
        // the caret's line, or at the log's corner while the caret is out of sight.
        digest = DigestAtCaret();
        RECT client;
        ::GetClientRect(edit_, &client);
        const LRESULT place = ::SendMessageW(edit_, EM_POSFROMCHAR, static_cast<WPARAM>(caretChar()), 0);
        POINT at{0, 0};
        if (place != -1) {
            at = {static_cast<short>(LOWORD(place)), static_cast<short>(HIWORD(place))};
            at.y += HIWORD(::GetDialogBaseUnits());
        }
        if (place == -1 || at.x < 0 || at.y < 0 || at.x > client.right || at.y > client.bottom) at = {0, 0};
        screen = at;
        ::ClientToScreen(edit_, &screen);
    } else {
        POINT inLog = screen;
        ::ScreenToClient(edit_, &inLog);
        digest = DigestAtPoint(inLog);
    }
    DWORD from = 0, to = 0;
    ::SendMessageW(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    HMENU menu = ::CreatePopupMenu();
    ::AppendMenuW(menu, MF_STRING | (from != to ? 0 : MF_GRAYED), MenuCopy, ToWide(CopyCaption).c_str());
    ::AppendMenuW(menu, MF_STRING, MenuSelectAll, ToWide(SelectAllCaption).c_str());
    ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(menu, MF_STRING | (digest ? 0 : MF_GRAYED), MenuCopyDigest,
                  (ToWide(CopyDigestCaption) + L"\t" + ToWide(CopyDigestShortcut)).c_str());
    // Owned by the window, as its other menus are.
    const HWND window = ::GetAncestor(edit_, GA_ROOT);
    const UINT chosen = static_cast<UINT>(
        ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, screen.x, screen.y, 0, window, nullptr));
    ::DestroyMenu(menu);
    switch (chosen) {
    case MenuCopy:
        ::SendMessageW(edit_, WM_COPY, 0, 0);
        break;
    case MenuSelectAll:
        ::SendMessageW(edit_, EM_SETSEL, 0, -1);
        break;
    case MenuCopyDigest:
        if (digest) putOnClipboard(window, ToWide(*digest));
        break;
    default:
        break;
    }
}

LRESULT CALLBACK TLogControl::subclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                           DWORD_PTR data) {
    if (message == WM_CONTEXTMENU) {
        reinterpret_cast<TLogControl*>(data)->contextMenu(
            {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        return 0;
    }
    // The menu key, where the system's default handling does not make it a context menu.
    if (message == WM_KEYUP && wParam == VK_APPS) {
        reinterpret_cast<TLogControl*>(data)->contextMenu({-1, -1});
        return 0;
    }
    return ::DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace Win32
