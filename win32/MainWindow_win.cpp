#include "MainWindow_win.h"

#include <commctrl.h>

#include <algorithm>
#include <climits>
#include <system_error>

#include "Helpers.h"
#include "OsText_win.h"
#include "RunView.h"
#include "Texts.h"
#include "WindowStart.h"

namespace Win32 {

using namespace FormDescription;
using namespace Texts;
using OsText::ToWide;

namespace {

constexpr WindowClass MainClass{MainWindowClass, true};
constexpr UINT FirstControlId = 2000;
constexpr UINT StopKeyId = 1900;        // Esc
constexpr UINT CopyDigestKeyId = 1901;  // Ctrl+Shift+C in the log
// Inside a group box: the frame and the caption's line.
constexpr Rect GroupInset{2, 15, 2, 2};

}  // namespace

TFormMain::TFormMain(HINSTANCE instance, TDigestRun& run) : run_(run) {
    // A resizable border with the system menu only: no minimise or maximise box.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN;
    if (CreateBound(MainClass, WS_EX_CONTROLPARENT, ToWide(MainCaption), style, CW_USEDEFAULT, CW_USEDEFAULT,
                    MainOuterWidth, MainOuterHeight, nullptr, nullptr, instance) == nullptr)
        throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), "the main window");
    buildMenu();

    controls_.Create(hwnd_, MainControls(), TabOrder(), FirstControlId);
    for (const FormDescription::Control& c : MainControls())
        if (c.kind == Kind::Button)
            commands_[FirstControlId + static_cast<UINT>(&c - MainControls().data())] = CommandOf(c.name);
    controls_.ApplyDpi(WindowDpi(hwnd_));
    log_.emplace(Control("edtMd5Log"), run_);
    // Files and folders dropped anywhere on the window.
    ::DragAcceptFiles(hwnd_, TRUE);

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
    log_.reset();
    queue_.Release();
    if (hwnd_ != nullptr) ::DestroyWindow(hwnd_);
}

// The menu, as the description has it: each item's id is its MenuItemId, and its shortcut
// after a tab, where menus show it; the shortcuts, Esc and Ctrl+Shift+C as the window's keys.
void TFormMain::buildMenu() {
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
    ::SetMenu(hwnd_, builder.bar);
    // Esc stops a run: no control of the window takes it.
    commands_[StopKeyId] = Command::Stop;
    addKey(StopShortcut, StopKeyId);
    addKey(CopyDigestShortcut, CopyDigestKeyId);
    accelerators_ = ::CreateAcceleratorTableW(keys.data(), static_cast<int>(keys.size()));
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

void TFormMain::NamesArrived(const std::vector<std::string>& names) { arrivals_.Arrived(names); }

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
    if (!shown.entries.empty()) log_->Append(shown.entries);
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

void TFormMain::DigestProgress(WPARAM wParam, LPARAM lParam) {
    const Engine::Progress progress{JoinPosition(wParam, lParam), progressFileSize_};
    ::SendMessageW(Control("ProgressBar1"), PBM_SETPOS,
                   static_cast<WPARAM>(std::clamp<std::int64_t>(BarSteps(progress.position), 0, INT_MAX)), 0);
    const std::wstring text = ToWide(RunView::ProgressText(progress));
    ::SendMessageW(Control("StatusBar1"), SB_SETTEXTW, ProgressTextPanel, reinterpret_cast<LPARAM>(text.c_str()));
}

void TFormMain::CloseWindow() {
    if (hwnd_ != nullptr) ::DestroyWindow(hwnd_);
}

void TFormMain::ShowAbout() {
    if (aboutHandler_) aboutHandler_();
}

LRESULT TFormMain::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (target_.HandleMessage(message, wParam, lParam)) return 0;
    switch (message) {
    case WM_COMMAND: {
        if (LOWORD(wParam) == CopyDigestKeyId && lParam == 0) {
            // Only in the log: there is no caret anywhere else.
            if (::GetFocus() == Control("edtMd5Log")) log_->CopyDigestAtCaret();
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
        target_.DropPending();       // functions on their way are never run on it
        arrivals_.TimersDropped();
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

}  // namespace Win32
