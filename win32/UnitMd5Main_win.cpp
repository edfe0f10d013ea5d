/*
 * Builds the main window from the description tables and drives it from the window's thread.
 * Create makes the window, then its controls, menu and fonts, and lays them out; it must run
 * before Show. Clicks and menu choices reach handle as WM_COMMAND ids, which commandIds_ maps to
 * commands for FormCommands::Perform. The run's reports go through handOver_, which queues
 * functions in target_ and wakes the window with WM_HANDOVER, so each report touches the controls
 * on the window's thread. Sizes come from 96-dpi tables and are scaled by dpi_, which a DPI change
 * updates.
 */
#include "UnitMd5Main_win.h"

#include <commctrl.h>
#include <commdlg.h>

#include "OsText_win.h"
#include "UnitPubFunctions.h"
#include "UnitVersion.h"

namespace UnitMd5Main {

namespace {

using FormDescription::Kind;

constexpr wchar_t ClassName[] = L"TFormMain";
// Controls number from 100 and menu items from 1000, so both can share commandIds_ while the table
// has fewer than 900 controls.
constexpr UINT FirstControlId = 100;
constexpr UINT FirstMenuId = 1000;

std::wstring wide(std::string_view utf8) { return OsText::ToWide(utf8); }

// The screen's vertical DPI; 96 when no screen context is available or it reports nothing
// positive.
int screenDpi() {
    HDC screen = ::GetDC(nullptr);
    const int dpi = screen != nullptr ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen != nullptr) ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

// The first face of the list the system has; the system's own dialog font otherwise.
HFONT makeFont(int pixels) {
    for (std::string_view face : FormDescription::FontFaces()) {
        LOGFONTW wanted{};
        // A negative height asks for the character height in pixels, not the cell height.
        wanted.lfHeight = -pixels;
        wanted.lfCharSet = DEFAULT_CHARSET;
        const std::wstring name = wide(face);
        // Names that leave no room for the terminating zero are skipped; the rest of lfFaceName is
        // already zero.
        if (name.size() >= LF_FACESIZE) continue;
        name.copy(wanted.lfFaceName, name.size());
        HFONT font = ::CreateFontIndirectW(&wanted);
        if (font == nullptr) continue;
        // CreateFontIndirect substitutes silently: keep the font only if the face is the one asked.
        HDC dc = ::GetDC(nullptr);
        HGDIOBJ old = ::SelectObject(dc, font);
        wchar_t got[LF_FACESIZE] = {};
        ::GetTextFaceW(dc, LF_FACESIZE, got);
        ::SelectObject(dc, old);
        ::ReleaseDC(nullptr, dc);
        if (_wcsicmp(got, name.c_str()) == 0) return font;
        ::DeleteObject(font);
    }
    // No face of the list matched: the system's message font is used, resized to the same pixel
    // height.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    metrics.lfMessageFont.lfHeight = -pixels;
    return ::CreateFontIndirectW(&metrics.lfMessageFont);
}

}  // namespace

// --- hand-over ---------------------------------------------------------------------------

void TWin32Target::Attach(HWND window) {
    window_ = window;
    // The thread that created the window; OnTargetThread compares the caller against it.
    thread_ = ::GetWindowThreadProcessId(window, nullptr);
}

bool TWin32Target::OnTargetThread() const { return ::GetCurrentThreadId() == thread_; }

void TWin32Target::Post(std::function<void()> fn) {
    {
        std::lock_guard<std::mutex> g(lock_);
        queue_.push_back(std::move(fn));
    }
    ::PostMessageW(window_, WM_HANDOVER, 0, 0);  // fails only when the window is gone: dropped
}

// Takes one function at a time and calls it outside the lock, so a function may Post again without
// deadlock; it drains until empty, so one WM_HANDOVER can run several posts and later ones find
// nothing.
void TWin32Target::RunQueued() {
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard<std::mutex> g(lock_);
            if (queue_.empty()) return;
            fn = std::move(queue_.front());
            queue_.pop_front();
        }
        fn();
    }
}

// --- the window --------------------------------------------------------------------------

TFormMain::TFormMain() : handOver_(target_) {}

// Abandoned first, as at WM_DESTROY; the window goes before the fonts its controls still use.
TFormMain::~TFormMain() {
    handOver_.Abandon();
    if (hwnd_ != nullptr) ::DestroyWindow(hwnd_);
    if (font_ != nullptr) ::DeleteObject(font_);
    if (largeFont_ != nullptr) ::DeleteObject(largeFont_);
}

// The order matters: Attach needs the handle, applyFont needs the controls, and layout needs the
// fonts and the menu bar, which shrinks the client area it measures.
bool TFormMain::Create(HINSTANCE instance) {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&icc);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(1));
    wc.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = ClassName;
    ::RegisterClassExW(&wc);  // fails harmlessly when a second window registers again

    // Read before CreateWindowExW, since scaled() sizes the outer window with it.
    dpi_ = screenDpi();
    const std::wstring caption = wide(FormDescription::MainCaption);
    hwnd_ = ::CreateWindowExW(0, ClassName, caption.c_str(), WS_OVERLAPPEDWINDOW & ~WS_MAXIMIZEBOX & ~WS_MINIMIZEBOX,
                              CW_USEDEFAULT, CW_USEDEFAULT, scaled(FormDescription::MainOuterWidth),
                              scaled(FormDescription::MainOuterHeight), nullptr, nullptr, instance, this);
    if (hwnd_ == nullptr) return false;
    target_.Attach(hwnd_);
    createControls();
    createMenu();
    applyFont();
    layout();
    md5ForHtml::StopFlag.store(true);  // no run yet
    return true;
}

void TFormMain::Show(int how) {
    // Centred on the whole desktop, as the classic window was.
    RECT r{};
    ::GetWindowRect(hwnd_, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    // Example: a virtual screen starting at x = -1920 and 3840 wide, with a window 600 wide, gives
    // x = -1920 + (3840 - 600) / 2 = -300.
    const int x = ::GetSystemMetrics(SM_XVIRTUALSCREEN) + (::GetSystemMetrics(SM_CXVIRTUALSCREEN) - w) / 2;
    const int y = ::GetSystemMetrics(SM_YVIRTUALSCREEN) + (::GetSystemMetrics(SM_CYVIRTUALSCREEN) - h) / 2;
    ::SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ::ShowWindow(hwnd_, how);
    ::UpdateWindow(hwnd_);
}

HWND TFormMain::Control(std::string_view name) const {
    const auto it = controls_.find(name);
    return it == controls_.end() ? nullptr : it->second;
}

// Every control is a child of the window itself (a group box would not pass its buttons'
// clicks on), placed at its parent's origin plus its own place; only the progress bar is a
// child of the status bar.
void TFormMain::createControls() {
    // Each control's id is 100 plus its index in the table, and controls_ holds its handle under
    // its name.
    const auto table = FormDescription::MainControls();
    UINT id = FirstControlId;
    for (const FormDescription::Control& c : table) {
        const std::wstring caption = wide(c.caption);
        const wchar_t* cls = L"STATIC";
        DWORD style = WS_CHILD | WS_VISIBLE;
        DWORD exStyle = 0;
        HWND parent = hwnd_;
        switch (c.kind) {
        case Kind::StatusBar:
            cls = STATUSCLASSNAMEW;
            style |= SBARS_SIZEGRIP;
            break;
        case Kind::GroupBox:
            cls = L"BUTTON";
            style |= BS_GROUPBOX;
            break;
        case Kind::Label:
            style |= (c.flags & FormDescription::Centred) ? SS_CENTER : SS_LEFT;
            break;
        case Kind::Edit:
            cls = L"EDIT";
            style |= WS_TABSTOP | ES_AUTOHSCROLL | ((c.flags & FormDescription::ReadOnly) ? ES_READONLY : 0);
            exStyle = WS_EX_CLIENTEDGE;
            break;
        case Kind::Button:
            cls = L"BUTTON";
            style |= WS_TABSTOP | ((c.flags & FormDescription::Default) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
            break;
        case Kind::Log:
            cls = L"EDIT";
            style |= WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | ES_NOHIDESEL;
            exStyle = WS_EX_CLIENTEDGE;
            break;
        case Kind::ProgressBar:
            cls = PROGRESS_CLASSW;
            style |= PBS_SMOOTH;
            // The parent is looked up by name, so it must come earlier in the table; when it is
            // not found the control falls back to the main window below.
            parent = Control(c.parent);
            break;
        case Kind::Panel:
        case Kind::Image:
        case Kind::Link:
            break;
        }
        if (parent == nullptr) parent = hwnd_;
        HWND h = ::CreateWindowExW(exStyle, cls, caption.c_str(), style, 0, 0, 0, 0, parent,
                                   reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
        controls_[c.name] = h;
        const FormDescription::Command command = FormDescription::CommandOf(c.name);
        // Only controls named in a command get an id in commandIds_; the rest never reach Command.
        if (command != FormDescription::Command::None) commandIds_[id] = command;
        ++id;
    }
    // The log holds as much as memory allows, not the default 32 K characters.
    ::SendMessageW(Control("edtMd5Log"), EM_SETLIMITTEXT, 0, 0);
    ::SendMessageW(Control("ProgressBar1"), PBM_SETRANGE32, 0, 0);
    // Tab order: the z-order of the children.
    HWND previous = HWND_TOP;
    // Each named control is put right after the previous one in the z-order, the first at the top;
    // IsDialogMessage tabs in that order, and unknown names are skipped.
    for (std::string_view name : FormDescription::TabOrder()) {
        HWND h = Control(name);
        if (h == nullptr) continue;
        ::SetWindowPos(h, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        previous = h;
    }
}

// Entries with no parent become popups on the bar; the others go into the popup named as their
// parent, which must come earlier. A caption of "-" is a separator and takes no id; every other
// item gets the next id from 1000 with its command.
void TFormMain::createMenu() {
    HMENU bar = ::CreateMenu();
    std::map<std::string_view, HMENU> popups;
    UINT id = FirstMenuId;
    for (const FormDescription::MenuItem& item : FormDescription::Menu()) {
        const std::wstring caption = wide(item.caption);
        if (item.parent.empty()) {
            HMENU popup = ::CreatePopupMenu();
            popups[item.name] = popup;
            ::AppendMenuW(bar, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(popup), caption.c_str());
            continue;
        }
        HMENU parent = popups[item.parent];
        if (item.caption == "-") {
            ::AppendMenuW(parent, MF_SEPARATOR, 0, nullptr);
        } else {
            ::AppendMenuW(parent, MF_STRING, id, caption.c_str());
            commandIds_[id] = item.command;
            ++id;
        }
    }
    ::SetMenu(hwnd_, bar);
}

// Called again at each DPI change, so the old fonts are deleted first; the controls are then given
// the new ones.
void TFormMain::applyFont() {
    if (font_ != nullptr) ::DeleteObject(font_);
    if (largeFont_ != nullptr) ::DeleteObject(largeFont_);
    font_ = makeFont(scaled(FormDescription::WindowFontHeight));
    largeFont_ = makeFont(scaled(13));
    ::SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    for (const FormDescription::Control& c : FormDescription::MainControls()) {
        // Any control with a positive fontHeight gets the 13-pixel font, whatever its height
        // value.
        HFONT f = c.fontHeight > 0 ? largeFont_ : font_;
        ::SendMessageW(Control(c.name), WM_SETFONT, reinterpret_cast<WPARAM>(f), TRUE);
    }
}

void TFormMain::layout() {
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    // Arranged at 96 dpi, then scaled: the tables are in 96-dpi pixels.
    const int w = (client.right * 96 + dpi_ / 2) / dpi_, h = (client.bottom * 96 + dpi_ / 2) / dpi_;
    const auto table = FormDescription::MainControls();
    std::map<std::string_view, FormDescription::Rect> at;
    // The top-level controls, those whose parent is "", placed in the whole client area.
    for (const auto& p : FormDescription::Arrange(table, "", w, h)) at[p.name] = p.place;
    // Iterates a copy because at gains entries inside the loop: only top-level controls act as
    // parents, one level deep.
    for (const auto& [name, outer] : std::map<std::string_view, FormDescription::Rect>(at)) {
        if (name == "StatusBar1") continue;  // its children are placed by the status bar's rules
        for (const auto& p : FormDescription::Arrange(table, name, outer.width, outer.height)) {
            FormDescription::Rect r = p.place;
            const FormDescription::Control* c = FormDescription::Find(table, p.name);
            if (c != nullptr && c->align == FormDescription::Align::Client && c->kind == Kind::Log)
                r = {2, 14, std::max(0, outer.width - 4), std::max(0, outer.height - 16)};  // inside the frame
            // Made relative to the window, since every such control is a child of the main window.
            at[p.name] = {outer.left + r.left, outer.top + r.top, r.width, r.height};
        }
    }
    for (const auto& [name, r] : at) {
        HWND hw = Control(name);
        if (hw == nullptr) continue;
        if (name == "StatusBar1") {
            ::SendMessageW(hw, WM_SIZE, 0, 0);  // the status bar places itself at the bottom
            continue;
        }
        ::MoveWindow(hw, scaled(r.left), scaled(r.top), scaled(r.width), scaled(r.height), TRUE);
    }
    HWND status = Control("StatusBar1");
    RECT sr{};
    ::GetClientRect(status, &sr);
    const int statusWidth = (sr.right * 96 + dpi_ / 2) / dpi_, statusHeight = (sr.bottom * 96 + dpi_ / 2) / dpi_;
    int edges[3];
    const auto panels = FormDescription::StatusPanels(statusWidth, statusHeight);
    // The first two parts end 2 pixels after their panels; -1 lets the third run to the right
    // edge.
    for (int k = 0; k < 3; ++k) edges[k] = k < 2 ? scaled(panels[k].left + panels[k].width + 2) : -1;
    ::SendMessageW(status, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(edges));
    // Placed relative to the status bar, the progress bar's parent.
    const FormDescription::Rect bar = FormDescription::ProgressBarPlace(statusHeight);
    ::MoveWindow(Control("ProgressBar1"), scaled(bar.left), scaled(bar.top), scaled(bar.width), scaled(bar.height),
                 TRUE);
}

LRESULT CALLBACK TFormMain::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The object passed to CreateWindowExW in Create arrives here; messages before WM_NCCREATE go
    // to DefWindowProcW.
    if (message == WM_NCCREATE) {
        auto* self = static_cast<TFormMain*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        // Set now so handlers during CreateWindowExW see the handle before it returns.
        self->hwnd_ = hwnd;
    }
    auto* self = reinterpret_cast<TFormMain*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self == nullptr) return ::DefWindowProcW(hwnd, message, wParam, lParam);
    return self->handle(message, wParam, lParam);
}

LRESULT TFormMain::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case TWin32Target::WM_HANDOVER:
        target_.RunQueued();
        return 0;
    case WM_DIGESTPROGRESS:
        digestProgress(wParam, lParam);
        return 0;
    case WM_COMMAND: {
        const auto it = commandIds_.find(LOWORD(wParam));
        // Menu choices come with lParam 0; controls count only for BN_CLICKED, so other
        // notifications from a control with a command are ignored.
        if (it != commandIds_.end() && (lParam == 0 || HIWORD(wParam) == BN_CLICKED)) Command(it->second);
        return 0;
    }
    case WM_SIZE:
        // WM_SIZE also arrives inside CreateWindowExW, before any control exists.
        if (!controls_.empty()) layout();
        return 0;
    case WM_DPICHANGED: {
        // The new DPI is in both words; the high word is the vertical one.
        dpi_ = HIWORD(wParam);
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        // Fonts first, at the new dpi_; then the window takes the suggested rectangle and the
        // controls are placed for it.
        applyFont();
        ::SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        layout();
        return 0;
    }
    case WM_SETTINGCHANGE:
        // Only a change of the regional settings ("intl") rereads the number separators; the
        // message still gets default handling.
        if (lParam != 0 && std::wstring_view(reinterpret_cast<const wchar_t*>(lParam)) == L"intl")
            UnitPubFunctions::ReadSeparatorsFromLocale();
        break;
    case WM_CLOSE:
        // Closing goes through the command, like the menu choice, instead of DefWindowProcW
        // destroying the window at once.
        Command(FormDescription::Command::Close);
        return 0;
    case WM_DESTROY:
        // Unbound here, so later messages go to DefWindowProcW; the quit message ends the message
        // loop.
        handOver_.Abandon();
        ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        hwnd_ = nullptr;
        ::PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return ::DefWindowProcW(hwnd_, message, wParam, lParam);
}

void TFormMain::Command(FormDescription::Command command) { FormCommands::Perform(command, *this); }

// --- what the run asks of the window -----------------------------------------------------

void TFormMain::ShowFileName(const std::string& path) {
    // The text is converted on the calling thread and captured by value; Control runs on the
    // window's thread.
    handOver_.Run([this, text = wide(path)] { ::SetWindowTextW(Control("edtFileName"), text.c_str()); });
}

void TFormMain::SetBarMaximum(std::int64_t steps) {
    handOver_.Run([this, steps] {
        HWND bar = Control("ProgressBar1");
        ::SendMessageW(bar, PBM_SETRANGE32, 0, static_cast<LPARAM>(std::min<std::int64_t>(steps, INT_MAX)));
        ::SendMessageW(bar, PBM_SETPOS, 0, 0);
    });
}

void TFormMain::AppendLog(const std::vector<std::string>& lines) {
    std::string text;
    // Each line ends in CR LF, the line break a multi-line edit control shows.
    for (const std::string& line : lines) text += line + "\r\n";
    handOver_.Run([this, entry = wide(text)] {
        HWND log = Control("edtMd5Log");
        // Selecting the empty range at the end makes EM_REPLACESEL append instead of replacing
        // text; FALSE keeps it out of the undo buffer.
        const LRESULT end = ::GetWindowTextLengthW(log);
        ::SendMessageW(log, EM_SETSEL, static_cast<WPARAM>(end), end);
        ::SendMessageW(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(entry.c_str()));
    });
}

// The progress travels as the window message itself, delivered on the window's thread
// under the hand-over's rules: the worker waits until it was handled, or until the window
// has gone. Positions travel split in two words that each fit 32 bits.
void TFormMain::SendDigestMessage(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) {
    handOver_.Run([this, message, wParam, lParam] {
        ::SendMessageW(hwnd_, message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
    });
}

void TFormMain::digestProgress(WPARAM wParam, LPARAM lParam) {
    // The two words are joined back into one position; the status panel shows the current file's
    // size, "->>", and the position.
    const std::int64_t position = md5ForHtml::JoinPosition(wParam, lParam);
    ::SendMessageW(Control("ProgressBar1"), PBM_SETPOS, static_cast<WPARAM>(BarSteps(position)), 0);
    const std::wstring text = wide(UnitPubFunctions::SizeToText(CurrentFileSize.load()) + "->>" +
                                   UnitPubFunctions::SizeToText(position));
    ::SendMessageW(Control("StatusBar1"), SB_SETTEXTW, FormDescription::ProgressTextPanel,
                   reinterpret_cast<LPARAM>(text.c_str()));
}

// --- the steps that need the system ------------------------------------------------------

std::optional<std::vector<std::string>> TFormMain::ChooseFiles() {
    if (chooser_) return chooser_();
    // Several files at once: the folder, then each name, zero-separated, an empty name last.
    std::vector<wchar_t> buffer(1 << 16, L'\0');
    static const wchar_t filter[] = L"\u6240\u6709\u6587\u4EF6(*.*)\0*.*\0";  // 所有文件(*.*)
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = hwnd_;
    ofn.lpstrFilter = filter;
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    // A selection longer than the 64 K characters fails like a cancel and yields no list.
    if (!::GetOpenFileNameW(&ofn)) return std::nullopt;
    std::vector<std::wstring> parts;
    for (const wchar_t* p = buffer.data(); *p != L'\0'; p += wcslen(p) + 1) parts.emplace_back(p);
    std::vector<std::string> paths;
    // A single part is the full path of one file; otherwise the folder comes first, as "C:\dir",
    // "a.txt", "b.txt" giving C:\dir\a.txt and C:\dir\b.txt.
    if (parts.size() == 1) {
        paths.push_back(OsText::ToUtf8(parts[0]));
    } else {
        std::wstring folder = parts[0];
        if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
        for (std::size_t k = 1; k < parts.size(); ++k) paths.push_back(OsText::ToUtf8(folder + parts[k]));
    }
    return paths;
}

void TFormMain::ShowMessage(const std::string& text, bool error) {
    const std::wstring body = wide(text), title = wide(FormDescription::ApplicationTitle);
    ::MessageBoxW(hwnd_, body.c_str(), title.c_str(), MB_OK | (error ? MB_ICONERROR : 0));
}

void TFormMain::CloseWindow() {
    // Destroying the window leads to WM_DESTROY, which ends the message loop.
    if (hwnd_ != nullptr) ::DestroyWindow(hwnd_);
}

// A first About: the program's name and file version from its own version block.
void TFormMain::ShowAbout() {
    const std::string text = std::string(FormDescription::ApplicationTitle) + "\n" +
                             std::string(FormDescription::VersionPrefix) + UnitVersion::ModuleVersionText();
    const std::wstring body = wide(text);
    const std::wstring caption = wide(std::string(FormDescription::AboutCaptionPrefix) + std::string(FormDescription::ApplicationTitle));
    ::MessageBoxW(hwnd_, body.c_str(), caption.c_str(), MB_OK);
}

}  // namespace UnitMd5Main
