#include "MainWindow_win.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <system_error>

#include "OsText_win.h"
#include "Texts.h"
#include "RunView.h"
#include "Helpers.h"
#include "VerifyRun.h"
#include "FormFiles.h"
#include "WinSettings.h"
#include "WindowStart.h"

namespace Win32 {

using namespace FormDescription;
using namespace Texts;
using OsText::ToUtf8;
using OsText::ToWide;

namespace {

constexpr WindowClass MainClass{MainWindowClass, true};
constexpr UINT FirstControlId = 2000;
constexpr UINT StopKeyId = 1900;        // Esc
constexpr UINT CopyDigestKeyId = 1901;  // Ctrl+Shift+C in the log
// Inside a group box: the frame and the caption's line.
constexpr Rect GroupInset{2, 15, 2, 2};

// The log's context menu: the edit's own copy and select-all, then the entry's digest.
enum : UINT { MenuCopy = 1, MenuSelectAll, MenuCopyDigest };
constexpr UINT_PTR LogSubclassId = 1;

// Posts and timers made to fail by the test hook.
std::atomic<int> g_failPosts{0};
std::atomic<int> g_failTimers{0};

bool injectedFailure(std::atomic<int>& count) {
    int left = count.load();
    while (left > 0)
        if (count.compare_exchange_weak(left, left - 1)) return true;
    return false;
}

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

// Names chosen in the dialog come back as one buffer: the folder and then each name, or a
// single full path, each ended by a zero, the whole ended by two.
std::vector<std::string> chosenPaths(const wchar_t* buffer) {
    std::vector<std::wstring> parts;
    for (const wchar_t* p = buffer; *p != L'\0'; p += parts.back().size() + 1) parts.emplace_back(p);
    std::vector<std::string> paths;
    if (parts.size() == 1) {
        paths.push_back(ToUtf8(parts[0]));
        return paths;
    }
    std::wstring folder = parts[0];
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    for (std::size_t k = 1; k < parts.size(); ++k) paths.push_back(ToUtf8(folder + parts[k]));
    return paths;
}

}  // namespace

TFormMain::TFormMain(HINSTANCE instance, TDigestRun& run) : run_(run), thread_(std::this_thread::get_id()) {
    // A resizable border with the system menu only: no minimise or maximise box.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN;
    if (CreateBound(MainClass, WS_EX_CONTROLPARENT, ToWide(MainCaption), style, CW_USEDEFAULT, CW_USEDEFAULT,
                    MainOuterWidth, MainOuterHeight, nullptr, nullptr, instance) == nullptr)
        throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), "the main window");

    // The menu, as the description has it: each item's id is its MenuItemId, and its
    // shortcut after a tab, where menus show it.
    std::vector<ACCEL> keys;
    const auto addKey = [&keys](std::string_view text, UINT command) {
        const Shortcut s = ParseShortcut(text);
        if (s.key == 0) return;
        BYTE flags = FVIRTKEY;
        if (s.ctrl) flags |= FCONTROL;
        if (s.shift) flags |= FSHIFT;
        if (s.alt) flags |= FALT;
        const WORD vk = s.key == KeyEscape ? VK_ESCAPE
                        : s.key >= KeyF1   ? static_cast<WORD>(VK_F1 + (s.key - KeyF1))
                                           : static_cast<WORD>(s.key);
        keys.push_back({flags, vk, static_cast<WORD>(command)});
    };
    class Builder final : public MenuBuilder {
    public:
        Builder(TFormMain& form, std::function<void(std::string_view, UINT)> addKey)
            : form_(form), addKey_(std::move(addKey)) {}
        void AddMenu(const MenuItem& item) override {
            popup_ = ::CreatePopupMenu();
            ::AppendMenuW(bar, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(popup_),
                          ToWide(Texts::Tr(item.caption)).c_str());
        }
        void AddSeparator(const MenuItem&) override { ::AppendMenuW(popup_, MF_SEPARATOR, 0, nullptr); }
        void AddItem(const MenuItem& item, unsigned id) override {
            std::wstring caption = ToWide(Texts::Tr(item.caption));
            if (!item.shortcut.empty()) {
                caption += L"\t" + ToWide(item.shortcut);
                addKey_(item.shortcut, id);
            }
            ::AppendMenuW(popup_, MF_STRING, id, caption.c_str());
            form_.commands_[id] = item.command;
        }
        HMENU bar = ::CreateMenu();

    private:
        TFormMain& form_;
        std::function<void(std::string_view, UINT)> addKey_;
        HMENU popup_ = nullptr;
    } builder(*this, addKey);
    BuildMenu(builder);
    HMENU bar = builder.bar;
    ::SetMenu(hwnd_, bar);
    // Esc stops a run: no control of the window takes it.
    commands_[StopKeyId] = Command::Stop;
    addKey(StopShortcut, StopKeyId);
    addKey(CopyDigestShortcut, CopyDigestKeyId);
    accelerators_ = ::CreateAcceleratorTableW(keys.data(), static_cast<int>(keys.size()));

    controls_.Create(hwnd_, MainControls(), TabOrder(), FirstControlId);
    for (const FormDescription::Control& c : MainControls())
        if (c.kind == Kind::Button)
            commands_[FirstControlId + static_cast<UINT>(&c - MainControls().data())] = CommandOf(c.name);
    controls_.ApplyDpi(WindowDpi(hwnd_));
    // Files and folders dropped anywhere on the window; the log's own context menu.
    ::DragAcceptFiles(hwnd_, TRUE);
    ::SetWindowSubclass(Control("edtMd5Log"), logProc, LogSubclassId, reinterpret_cast<DWORD_PTR>(this));

    // The outer size at the monitor's DPI, centred on the area of all monitors together.
    const int width = controls_.Scale(MainOuterWidth), height = controls_.Scale(MainOuterHeight);
    const int left = ::GetSystemMetrics(SM_XVIRTUALSCREEN), top = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int all = ::GetSystemMetrics(SM_CXVIRTUALSCREEN), allHigh = ::GetSystemMetrics(SM_CYVIRTUALSCREEN);
    ::SetWindowPos(hwnd_, nullptr, left + (all - width) / 2, top + (allHigh - height) / 2, width, height,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    FormCreate();
}

TFormMain::~TFormMain() {
    if (accelerators_ != nullptr) ::DestroyAcceleratorTable(accelerators_);
    if (HWND log = Control("edtMd5Log")) ::RemoveWindowSubclass(log, logProc, LogSubclassId);
    queue_.Release();
    if (hwnd_ != nullptr) ::DestroyWindow(hwnd_);
}

HWND TFormMain::Control(std::string_view name) const { return controls_.Get(name); }

UINT TFormMain::MenuCommand(std::string_view name) const { return MenuItemId(name); }

void TFormMain::FormCreate() {
    // The bar lives in the status bar, over panel 1 shifted right by 2 pixels (the
    // description's table makes it a child of the status bar already).
    layout();
    // The log, SHA-256 and the clipboard as every window starts; the clipboard is read again
    // at each change.
    ::AddClipboardFormatListener(hwnd_);
    clipboardRead(clipboardChange_, 0, FormCommands::StartWindow(*this));
}

void TFormMain::SetSha256On(bool on) {
    sha256On_ = on;
    ::CheckMenuItem(::GetMenu(hwnd_), MenuCommand(CheckItemOf(Command::ToggleSha256)), MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
}

bool TFormMain::StoredSha256On() { return WinSettings::ReadFlag(ToWide(FormCommands::Sha256SettingName).c_str(), false); }

void TFormMain::StoreSha256On(bool on) { WinSettings::WriteFlag(ToWide(FormCommands::Sha256SettingName).c_str(), on); }

FormCommands::ClipboardRead TFormMain::ReadClipboard() {
    using State = FormCommands::ClipboardRead::State;
    // Right after a copy every program watching the clipboard opens it at once: a refusal
    // means "later", not "empty".
    if (!::OpenClipboard(hwnd_)) return {State::Busy, {}};
    FormCommands::ClipboardRead read;
    // What one of this program's windows copied (the log's edit, "复制MD5值") is no
    // reference: it would match itself.
    DWORD process = 0;
    const HWND owner = ::GetClipboardOwner();
    if (owner != nullptr && ::GetWindowThreadProcessId(owner, &process) != 0 && process == ::GetCurrentProcessId()) {
        read.state = State::Own;
    } else if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* wide = static_cast<const wchar_t*>(::GlobalLock(data))) {
            // Only the part the parser looks at is converted.
            const std::size_t room = std::min<std::size_t>(::GlobalSize(data) / sizeof(wchar_t), MaxClipboardScan);
            std::size_t length = 0;
            while (length < room && wide[length] != L'\0') ++length;
            read = {State::Text, ToUtf8(std::wstring_view(wide, length))};
            ::GlobalUnlock(data);
        }
    }
    ::CloseClipboard();
    return read;
}

namespace {

// A clipboard another program holds open is read again this many times, this far apart:
// long enough for the programs that look at every copy, short enough not to be noticed.
constexpr int ClipboardTries = 20;
constexpr std::chrono::milliseconds ClipboardRetryWait{100};

}  // namespace

void TFormMain::readClipboard(std::uint64_t change, int attempt) {
    if (change != clipboardChange_) return;  // a later change is read instead
    clipboardRead(change, attempt, FormCommands::ClipboardChanged(*this));
}

void TFormMain::clipboardRead(std::uint64_t change, int attempt, FormCommands::ClipboardRead::State state) {
    if (state != FormCommands::ClipboardRead::State::Busy) return;
    if (attempt + 1 >= ClipboardTries) {
        // Still held: what it holds now is unknown, and the values of before are gone from it.
        run_.SetClipboardDigests({});
        return;
    }
    PostAfter(ClipboardRetryWait, [this, change, attempt] { readClipboard(change, attempt + 1); });
}

void TFormMain::layout() {
    RECT client;
    ::GetClientRect(hwnd_, &client);
    const int dpi = controls_.Dpi();
    // Arranged at 96 dpi, then scaled: the description's places are at 96 dpi.
    const int width96 = client.right * 96 / dpi, height96 = client.bottom * 96 / dpi;
    for (const Placement& p : Arrange(MainControls(), "", width96, height96)) {
        const FormDescription::Control* c = Find(MainControls(), p.name);
        if (c->align == Align::None) continue;
        Rect r = p.place;
        if (c->align == Align::Top || c->align == Align::Bottom || c->align == Align::Client) {
            // Full width in real pixels, whatever the rounding of the 96-dpi width.
            ::MoveWindow(Control(p.name), 0, controls_.Scale(r.top), client.right,
                         c->align == Align::Bottom && r.top + r.height >= height96
                             ? client.bottom - controls_.Scale(r.top)
                             : controls_.Scale(r.height),
                         TRUE);
            continue;
        }
    }
    // The log fills its group inside the frame.
    RECT group;
    ::GetClientRect(Control("GroupBox2"), &group);
    ::MoveWindow(Control("edtMd5Log"), controls_.Scale(GroupInset.left), controls_.Scale(GroupInset.top),
                 std::max(0L, group.right - controls_.Scale(GroupInset.left + GroupInset.width)),
                 std::max(0L, group.bottom - controls_.Scale(GroupInset.top + GroupInset.height)), TRUE);
    // The status bar's panels and the bar over panel 1.
    HWND status = Control("StatusBar1");
    RECT bar;
    ::GetClientRect(status, &bar);
    int edges[3] = {controls_.Scale(StatusPanelWidths[0]), controls_.Scale(StatusPanelWidths[0] + StatusPanelWidths[1]),
                    -1};
    ::SendMessageW(status, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(edges));
    const Rect place = ProgressBarPlace(bar.bottom * 96 / dpi);
    ::MoveWindow(Control("ProgressBar1"), controls_.Scale(place.left), controls_.Scale(place.top),
                 controls_.Scale(place.width), bar.bottom - controls_.Scale(place.top), TRUE);
    for (HWND frameHolder : {Control("GroupBox1"), Control("GroupBox2")}) {
        RECT r;
        ::GetClientRect(frameHolder, &r);
        if (auto frame = static_cast<HWND>(::GetPropW(frameHolder, L"FileMd5Frame")))
            ::MoveWindow(frame, 0, 0, r.right, r.bottom, TRUE);
        // A group box draws its lines but never its inside: the lines of its old size stay
        // on screen unless the holder and everything in it is painted again.
        ::RedrawWindow(frameHolder, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }
}

bool TFormMain::OnTargetThread() const { return std::this_thread::get_id() == thread_; }

void TFormMain::FailPostsForTests(int posts, int timers) {
    g_failPosts.store(posts);
    g_failTimers.store(timers);
}

bool TFormMain::postMessage(LPARAM posted) {
    const HWND hwnd = hwnd_.load();
    if (hwnd == nullptr) return false;
    if (injectedFailure(g_failPosts)) {
        ::SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return false;
    }
    return ::PostMessageW(hwnd, WM_RUNPOSTED, 0, posted) != FALSE;
}

void TFormMain::Post(std::function<void()> fn) {
    // The run's queue counts on its wake-up arriving: a post that fails is tried again. It
    // fails when the window's message queue is full (the window is far behind and empties
    // it) or the system is short of memory; it is dropped only once the window is gone.
    auto* posted = new std::function<void()>(std::move(fn));
    for (int attempt = 0;; ++attempt) {
        if (postMessage(reinterpret_cast<LPARAM>(posted))) return;
        if (hwnd_.load() == nullptr) break;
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

void TFormMain::PostAfter(std::chrono::milliseconds delay, std::function<void()> fn) {
    const UINT_PTR id = nextTimer_++;
    const UINT wait = static_cast<UINT>(std::max<std::int64_t>(USER_TIMER_MINIMUM, delay.count()));
    if (hwnd_.load() != nullptr && !injectedFailure(g_failTimers) && ::SetTimer(hwnd_, id, wait, nullptr) != 0) {
        timers_[id] = std::move(fn);
        return;
    }
    // No timer to be had: the function runs after the loop's next turn instead of later.
    Post(std::move(fn));
}

void TFormMain::runStranded() {
    if (stranded_.empty()) return;
    std::vector<std::function<void()>> due;
    due.swap(stranded_);
    for (auto& fn : due) fn();
}

void TFormMain::NamesArrived(const std::vector<std::string>& names) { arrivals_.Arrived(names); }

void TFormMain::dropPending() {
    // Functions still on their way are dropped, never run on a window that is going.
    MSG msg;
    while (::PeekMessageW(&msg, hwnd_, WM_RUNPOSTED, WM_RUNPOSTED, PM_REMOVE))
        delete reinterpret_cast<std::function<void()>*>(msg.lParam);
    for (const auto& [id, fn] : timers_) ::KillTimer(hwnd_, id);
    timers_.clear();
    stranded_.clear();
    arrivals_.TimersDropped();
}

void TFormMain::ApplyUpdates(std::span<const Update> batch) {
    const RunView::Shown shown = RunView::Merge(batch);
    if (shown.barMaximum)
        ::SendMessageW(Control("ProgressBar1"), PBM_SETRANGE32, 0,
                       static_cast<LPARAM>(std::clamp<std::int64_t>(*shown.barMaximum, 0, INT_MAX)));
    if (shown.name) ::SetWindowTextW(Control("edtFileName"), ToWide(*shown.name).c_str());
    if (shown.placeText)
        ::SendMessageW(Control("StatusBar1"), SB_SETTEXTW, PlacePanel,
                       reinterpret_cast<LPARAM>(ToWide(*shown.placeText).c_str()));
    if (shown.placeNumber != 0) placeNumber_ = shown.placeNumber;
    if (shown.progress) {
        // The position as the window's own message; the size stays here until it arrives.
        progressFileSize_ = shown.progress->size;
        WPARAM wParam;
        LPARAM lParam;
        SplitPosition(shown.progress->position, wParam, lParam);
        ::SendMessageW(hwnd_, WM_DIGESTPROGRESS, wParam, lParam);
    }
    if (!shown.entries.empty()) {
        // Every line of an entry ends in a line break, the empty last one too.
        std::wstring entries;
        for (std::string_view entry : shown.entries) {
            std::string lines(entry);
            std::size_t at = 0;
            while ((at = lines.find('\n', at)) != std::string::npos) {
                lines.replace(at, 1, "\r\n");
                at += 2;
            }
            entries += ToWide(lines) + L"\r\n";
        }
        appendLog(entries);
    }
}

HBRUSH TFormMain::ReadOnlyBrush(HWND control, HDC dc) const {
    // The read-only boxes keep the white of a box one types in, as a memo does; only their
    // text cannot be changed.
    if (control == nullptr || (control != Control("edtMd5Log") && control != Control("edtFileName"))) return nullptr;
    if (dc != nullptr) {
        ::SetBkColor(dc, ::GetSysColor(COLOR_WINDOW));
        ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
    }
    return ::GetSysColorBrush(COLOR_WINDOW);
}

void TFormMain::dropFiles(HDROP drop) {
    std::vector<std::string> names;
    const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT k = 0; k < count; ++k) {
        const UINT length = ::DragQueryFileW(drop, k, nullptr, 0);
        std::wstring name(length + 1, L'\0');
        name.resize(::DragQueryFileW(drop, k, name.data(), length + 1));
        if (!name.empty()) names.push_back(ToUtf8(name));
    }
    ::DragFinish(drop);
    // As names on the command line: one checksum file is verified, folders give their files.
    OpenNamed(names);
}

std::optional<std::string> TFormMain::DigestAtLogPoint(POINT point) const {
    HWND log = Control("edtMd5Log");
    const LRESULT count = ::SendMessageW(log, EM_GETLINECOUNT, 0, 0);
    RECT client;
    ::GetClientRect(log, &client);
    // The edit's line under the point: the last visible one starting at or above it. (Its
    // character-from-point answer holds only 16 bits, too few for a long log.)
    LRESULT under = -1;
    for (LRESULT line = ::SendMessageW(log, EM_GETFIRSTVISIBLELINE, 0, 0); line < count; ++line) {
        const LRESULT at = ::SendMessageW(log, EM_LINEINDEX, static_cast<WPARAM>(line), 0);
        const LRESULT place = ::SendMessageW(log, EM_POSFROMCHAR, static_cast<WPARAM>(at), 0);
        const int y = static_cast<short>(HIWORD(place));
        if (place == -1 || y > point.y || y > client.bottom) break;
        under = line;
    }
    if (under < 0) return std::nullopt;
    return digestAtLogLine(under);
}

std::optional<std::string> TFormMain::digestAtLogLine(LRESULT under) const {
    HWND log = Control("edtMd5Log");
    const LRESULT count = ::SendMessageW(log, EM_GETLINECOUNT, 0, 0);
    if (under < 0 || under >= count) return std::nullopt;
    // The logged line it is part of (a long one wraps over several), counted by the line
    // breaks before it; the run's record knows the entry there and its digest.
    LRESULT first = 0, last = 0;
    if (logicalLine(log, under, count, first, last).empty()) return std::nullopt;
    const LRESULT start = ::SendMessageW(log, EM_LINEINDEX, static_cast<WPARAM>(first), 0);
    std::uint64_t line = 0;
    if (start > 0) {
        std::wstring before(static_cast<std::size_t>(start) + 1, L'\0');
        const LRESULT got = ::SendMessageW(log, WM_GETTEXT, before.size(), reinterpret_cast<LPARAM>(before.data()));
        before.resize(static_cast<std::size_t>(std::clamp<LRESULT>(got, 0, start)));
        line = static_cast<std::uint64_t>(std::count(before.begin(), before.end(), L'\n'));
    }
    return run_.LoggedDigests().DigestAtLine(line);
}

LRESULT TFormMain::logCaretChar() const {
    HWND log = Control("edtMd5Log");
    DWORD from = 0, to = 0;
    ::SendMessageW(log, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    if (from == to) return static_cast<LRESULT>(to);
    // A selection made backwards has the caret at its start: the caret is drawn where that is.
    POINT caret{};
    const LRESULT place = ::SendMessageW(log, EM_POSFROMCHAR, from, 0);
    if (::GetFocus() == log && ::GetCaretPos(&caret) && place != -1 &&
        caret.x == static_cast<short>(LOWORD(place)) && caret.y == static_cast<short>(HIWORD(place)))
        return static_cast<LRESULT>(from);
    return static_cast<LRESULT>(to);
}

std::optional<std::string> TFormMain::DigestAtLogCaret() const {
    // By the caret's character, not its place: the caret may be scrolled out of sight.
    const LRESULT line = ::SendMessageW(Control("edtMd5Log"), EM_LINEFROMCHAR, static_cast<WPARAM>(logCaretChar()), 0);
    return digestAtLogLine(line);
}

void TFormMain::logContextMenu(POINT screen) {
    HWND log = Control("edtMd5Log");
    std::optional<std::string> digest;
    if (screen.x == -1 && screen.y == -1) {
        // From the keyboard (the menu key, Shift+F10): the entry at the caret, the menu under
        // the caret's line, or at the log's corner while the caret is out of sight.
        digest = DigestAtLogCaret();
        RECT client;
        ::GetClientRect(log, &client);
        const LRESULT place = ::SendMessageW(log, EM_POSFROMCHAR, static_cast<WPARAM>(logCaretChar()), 0);
        POINT at{0, 0};
        if (place != -1) {
            at = {static_cast<short>(LOWORD(place)), static_cast<short>(HIWORD(place))};
            at.y += HIWORD(::GetDialogBaseUnits());
        }
        if (place == -1 || at.x < 0 || at.y < 0 || at.x > client.right || at.y > client.bottom) at = {0, 0};
        screen = at;
        ::ClientToScreen(log, &screen);
    } else {
        POINT inLog = screen;
        ::ScreenToClient(log, &inLog);
        digest = DigestAtLogPoint(inLog);
    }
    DWORD from = 0, to = 0;
    ::SendMessageW(log, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    HMENU menu = ::CreatePopupMenu();
    ::AppendMenuW(menu, MF_STRING | (from != to ? 0 : MF_GRAYED), MenuCopy, ToWide(CopyCaption).c_str());
    ::AppendMenuW(menu, MF_STRING, MenuSelectAll, ToWide(SelectAllCaption).c_str());
    ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(menu, MF_STRING | (digest ? 0 : MF_GRAYED), MenuCopyDigest,
                  (ToWide(CopyDigestCaption) + L"\t" + ToWide(CopyDigestShortcut)).c_str());
    const UINT chosen = static_cast<UINT>(
        ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, screen.x, screen.y, 0, hwnd_, nullptr));
    ::DestroyMenu(menu);
    switch (chosen) {
    case MenuCopy:
        ::SendMessageW(log, WM_COPY, 0, 0);
        break;
    case MenuSelectAll:
        ::SendMessageW(log, EM_SETSEL, 0, -1);
        break;
    case MenuCopyDigest:
        if (digest) putOnClipboard(hwnd_, ToWide(*digest));
        break;
    default:
        break;
    }
}

LRESULT CALLBACK TFormMain::logProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    if (message == WM_CONTEXTMENU) {
        reinterpret_cast<TFormMain*>(data)->logContextMenu({static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        return 0;
    }
    // The menu key, where the system's default handling does not make it a context menu.
    if (message == WM_KEYUP && wParam == VK_APPS) {
        reinterpret_cast<TFormMain*>(data)->logContextMenu({-1, -1});
        return 0;
    }
    return ::DefSubclassProc(hwnd, message, wParam, lParam);
}

void TFormMain::appendLog(const std::wstring& text) {
    HWND log = Control("edtMd5Log");
    const LRESULT end = ::SendMessageW(log, WM_GETTEXTLENGTH, 0, 0);
    ::SendMessageW(log, EM_SETSEL, static_cast<WPARAM>(end), end);
    ::SendMessageW(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));  // leaves the caret after it
    ::SendMessageW(log, EM_SCROLLCARET, 0, 0);
}

void TFormMain::DigestProgress(WPARAM wParam, LPARAM lParam) {
    const Engine::Progress progress{JoinPosition(wParam, lParam), progressFileSize_};
    ::SendMessageW(Control("ProgressBar1"), PBM_SETPOS,
                   static_cast<WPARAM>(std::clamp<std::int64_t>(BarSteps(progress.position), 0, INT_MAX)), 0);
    const std::wstring text = ToWide(RunView::ProgressText(progress));
    ::SendMessageW(Control("StatusBar1"), SB_SETTEXTW, ProgressTextPanel, reinterpret_cast<LPARAM>(text.c_str()));
}

namespace {

// A dialog filter: pairs of text and patterns (split by ";"), each ended by a zero, the whole
// by another.
std::wstring filterOf(const std::vector<FormFiles::DialogFilter>& entries) {
    std::wstring filter;
    for (const auto& entry : entries) {
        filter += ToWide(entry.text);
        filter.push_back(L'\0');
        for (std::size_t k = 0; k < entry.patterns.size(); ++k) filter += (k == 0 ? L"" : L";") + ToWide(entry.patterns[k]);
        filter.push_back(L'\0');
    }
    return filter;
}

// The fields every file dialog of the window sets: owner, filter, the buffer for the names.
OPENFILENAMEW dialogOf(HWND owner, const std::wstring& filter, std::vector<wchar_t>& names) {
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = names.data();
    ofn.nMaxFile = static_cast<DWORD>(names.size());
    return ofn;
}

}  // namespace

std::optional<std::vector<std::string>> TFormMain::ChooseFiles() {
    if (fileChooser_) return fileChooser_();
    // Room for many names; a choice that does not fit counts as cancelled.
    std::vector<wchar_t> names(1 << 20, L'\0');
    // Every file, with or without a dot, on Windows.
    const std::wstring filter = filterOf(FormFiles::ChooseFilesFilters());
    OPENFILENAMEW ofn = dialogOf(hwnd_, filter, names);
    ofn.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
                OFN_ENABLESIZING | OFN_NOCHANGEDIR;
    if (!::GetOpenFileNameW(&ofn)) return std::nullopt;
    return chosenPaths(names.data());
}

// The dialog for one checksum file: to open one that exists, or to save to, which asks
// before an existing file is replaced.
std::optional<std::string> TFormMain::chooseChecksumPath(bool save) {
    std::vector<wchar_t> name(32768, L'\0');
    // Saving offers sha256sum's format while SHA-256 is on; the type chosen gives the suffix.
    const std::vector<FormFiles::DialogFilter> filters = FormFiles::ChecksumFilters(save, sha256On_);
    const std::wstring filter = filterOf(filters);
    const std::wstring suffix = ToWide(filters.front().suffix);
    const std::wstring caption = ToWide(save ? SaveDialogCaption : VerifyDialogCaption);
    OPENFILENAMEW ofn = dialogOf(hwnd_, filter, name);
    ofn.lpstrTitle = caption.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_NOCHANGEDIR |
                (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    if (save) ofn.lpstrDefExt = suffix.c_str();
    if (!(save ? ::GetSaveFileNameW(&ofn) : ::GetOpenFileNameW(&ofn))) return std::nullopt;
    return ToUtf8(name.data());
}

std::optional<std::string> TFormMain::ChooseChecksumFile() { return chooseChecksumPath(false); }
std::optional<std::string> TFormMain::ChooseSaveFile() { return chooseChecksumPath(true); }

std::optional<std::string> TFormMain::ChooseFolder() {
    if (folderChooser_) return folderChooser_();
    // The system's file dialog in its folder-picking mode.
    IFileOpenDialog* dialog = nullptr;
    if (FAILED(::CoCreateInstance(__uuidof(FileOpenDialog), nullptr, CLSCTX_INPROC_SERVER, __uuidof(IFileOpenDialog),
                                  reinterpret_cast<void**>(&dialog))))
        return std::nullopt;
    std::optional<std::string> chosen;
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR);
    dialog->SetTitle(ToWide(FolderDialogCaption).c_str());
    IShellItem* item = nullptr;
    if (SUCCEEDED(dialog->Show(hwnd_)) && SUCCEEDED(dialog->GetResult(&item))) {
        PWSTR path = nullptr;
        if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
            chosen = ToUtf8(path);
            ::CoTaskMemFree(path);
        }
        item->Release();
    }
    dialog->Release();
    return chosen;
}

void TFormMain::ShowMessage(const std::string& text, bool error) {
    if (messageShower_) {
        messageShower_(text, error);
        return;
    }
    ::MessageBoxW(hwnd_, ToWide(text).c_str(), ToWide(ApplicationTitle).c_str(), MB_OK | (error ? MB_ICONERROR : 0));
}

void TFormMain::ShowWarning(const std::string& text) {
    if (messageShower_) {
        messageShower_(text, true);
        return;
    }
    ::MessageBoxW(hwnd_, ToWide(text).c_str(), ToWide(ApplicationTitle).c_str(), MB_OK | MB_ICONWARNING);
}

void TFormMain::CloseWindow() {
    if (hwnd_ != nullptr) ::DestroyWindow(hwnd_);
}

void TFormMain::ShowAbout() {
    if (aboutHandler_) aboutHandler_();
}

LRESULT TFormMain::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_DESTROY) runStranded();
    switch (message) {
    case WM_COMMAND: {
        if (LOWORD(wParam) == CopyDigestKeyId && lParam == 0) {
            // Only in the log: there is no caret anywhere else.
            if (::GetFocus() == Control("edtMd5Log"))
                if (const auto digest = DigestAtLogCaret()) putOnClipboard(hwnd_, ToWide(*digest));
            return 0;
        }
        const auto it = commands_.find(LOWORD(wParam));
        if (it != commands_.end() && (lParam == 0 || HIWORD(wParam) == BN_CLICKED))
            FormCommands::Perform(it->second, *this);
        return 0;
    }
    case WM_DIGESTPROGRESS:
        DigestProgress(wParam, lParam);
        return 0;
    case WM_COPYDATA:
        // Names from another start: only gathered here, since that start waits for the answer.
        if (const auto names =
                NamesFromCopyData(reinterpret_cast<HWND>(wParam), *reinterpret_cast<const COPYDATASTRUCT*>(lParam))) {
            NamesArrived(*names);
            return TRUE;
        }
        return FALSE;
    case WM_CLIPBOARDUPDATE:
        readClipboard(++clipboardChange_, 0);
        return 0;
    case WM_RUNPOSTED: {
        std::unique_ptr<std::function<void()>> fn(reinterpret_cast<std::function<void()>*>(lParam));
        (*fn)();
        return 0;
    }
    case WM_TIMER: {
        ::KillTimer(hwnd_, wParam);
        const auto it = timers_.find(wParam);
        if (it == timers_.end()) return 0;
        auto fn = std::move(it->second);
        timers_.erase(it);
        fn();
        return 0;
    }
    case WM_SIZE:
        layout();
        return 0;
    case WM_GETMINMAXINFO: {
        // No smaller than the description's places allow, so every control stays whole.
        const FormDescription::Size least = FormDescription::MainMinimumClientSize();
        const int dpi = controls_.Dpi();
        RECT r{0, 0, ::MulDiv(least.width, dpi, 96), ::MulDiv(least.height, dpi, 96)};
        ::AdjustWindowRectEx(&r, static_cast<DWORD>(::GetWindowLongPtrW(hwnd_, GWL_STYLE)), ::GetMenu(hwnd_) != nullptr,
                             static_cast<DWORD>(::GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)));
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize.x = r.right - r.left;
        info->ptMinTrackSize.y = r.bottom - r.top;
        return 0;
    }
    case WM_CTLCOLORSTATIC:
        if (HBRUSH brush = ReadOnlyBrush(reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam))) {
            return reinterpret_cast<LRESULT>(brush);
        }
        return DefaultProcedure(message, wParam, lParam);
    case WM_DROPFILES:
        dropFiles(reinterpret_cast<HDROP>(wParam));
        return 0;
    case WM_DPICHANGED: {
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        controls_.ApplyDpi(HIWORD(wParam));
        ::SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        layout();
        return 0;
    }
    case WM_SETTINGCHANGE:
        if (lParam != 0 && ::lstrcmpiW(reinterpret_cast<LPCWSTR>(lParam), L"intl") == 0)
            Helpers::ReadSeparatorsFromLocale();
        return 0;
    case WM_CLOSE:
        // The system menu's close, Alt+F4: the Close command, which never refuses.
        FormCommands::Perform(Command::Close, *this);
        return 0;
    case WM_QUERYENDSESSION:
        // Only asked: another program may still cancel the logoff, and then nothing changed.
        return TRUE;
    case WM_ENDSESSION:
        // The session ends and the process with it: the run ends as at a close.
        if (wParam != FALSE && run_.CurrentRunState() != RunState::Idle) run_.EndRunAtClose(queue_);
        return 0;
    case WM_DESTROY:
        ::RemoveClipboardFormatListener(hwnd_);
        run_.EndRunAtClose(queue_);  // nothing of the run reaches a window that is gone
        dropPending();
        ::PostQuitMessage(0);
        return 0;
    default:
        return DefaultProcedure(message, wParam, lParam);
    }
}

bool TFormMain::TranslateKeys(MSG& msg) const {
    HWND hwnd = hwnd_.load();
    if (hwnd == nullptr) return false;
    if (accelerators_ != nullptr && ::TranslateAcceleratorW(hwnd, accelerators_, &msg)) return true;
    return ::IsDialogMessageW(hwnd, &msg) != FALSE;
}

void TFormMain::ListGrew(std::size_t length) {
    if (placeNumber_ == 0) return;
    ::SendMessageW(Control("StatusBar1"), SB_SETTEXTW, PlacePanel,
                   reinterpret_cast<LPARAM>(ToWide(Texts::PlaceText(placeNumber_, length)).c_str()));
}

}  // namespace Win32
