// The native Windows window, driven by messages as a user's clicks would send them; the log
// is read back with WM_GETTEXT. Runs under Wine on the build machine.
#include <gtest/gtest.h>

#include "MainWindow_win.h"  // windows.h first: the other system headers need it

#include <commctrl.h>
#include <sddl.h>
#include <shlobj.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ArrivingNames.h"
#include "FormDescription.h"
#include "InstanceChannel_win.h"
#include "OsText_win.h"
#include "AboutBox_win.h"
#include "MainWindow_win.h"
#include "Settings_win.h"

using namespace Run;
using namespace Win32;
namespace fs = std::filesystem;

namespace {

// Serves the window's messages until pred holds or the time is up. The bound only keeps a
// hang from stalling the run: the i686 build under qemu-i386 on a busy machine takes minutes
// for the gigabyte of one test.
template <class Pred>
bool pumpUntil(Pred pred, int ms = 900000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until) return false;
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::Sleep(1);
    }
    return true;
}

std::string textOf(HWND hwnd) {
    const int n = ::GetWindowTextLengthW(hwnd);
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    ::GetWindowTextW(hwnd, text.data(), n + 1);
    text.resize(static_cast<std::size_t>(n));
    return OsText::ToUtf8(text);
}

struct Scratch {
    fs::path dir;
    Scratch() {
        dir = fs::temp_directory_path() / ("filemd5-win-" + std::to_string(::GetCurrentProcessId()) + "-" +
                                           std::to_string(++count));
        fs::create_directories(dir);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string Write(const std::string& name, const std::string& content) const {
        const fs::path p = dir / fs::path(std::u8string(name.begin(), name.end()));
        std::ofstream(p, std::ios::binary) << content;
        const auto u8 = p.u8string();
        return std::string(u8.begin(), u8.end());
    }
    // A file of zeros, made by moving its end: sparse where the file system can.
    std::string Zeros(const std::string& name, std::int64_t size) const {
        const std::string path = Write(name, "");
        HANDLE h = ::CreateFileW(OsText::ToWide(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        LARGE_INTEGER at;
        at.QuadPart = size;
        ::SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
        ::SetEndOfFile(h);
        ::CloseHandle(h);
        return path;
    }
    static inline int count = 0;
};

class Win32FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        run.ReplaceFileList({});
        // Settings of the tests' own, none left from before; no digest in the clipboard.
        WinSettings::SetKeyForTests(L"Software\\filemd5-tests");
        WinSettings::RemoveKeyForTests();
        setClipboard(L"");
        form = std::make_unique<TFormMain>(::GetModuleHandleW(nullptr), run);
        form->SetMessageShower([this](const std::string& text, bool error) { messages.push_back({text, error}); });
        ::ShowWindow(form->Handle(), SW_SHOWNOACTIVATE);
    }
    void TearDown() override {
        if (!form) return;  // no window could be made; SetUp said why
        if (form->Handle() != nullptr) ::SendMessageW(form->Handle(), WM_CLOSE, 0, 0);
        ASSERT_TRUE(run.WaitForWorkerEnd(std::chrono::seconds(20)));
        form.reset();
    }
    void choose(std::vector<std::string> paths) {
        form->SetFileChooser([paths] { return std::optional<std::vector<std::string>>(paths); });
    }
    void click(const char* button) { ::SendMessageW(form->Control(button), BM_CLICK, 0, 0); }
    void menu(const char* item) { ::SendMessageW(form->Handle(), WM_COMMAND, MAKEWPARAM(form->MenuCommand(item), 0), 0); }
    bool idle() {
        return pumpUntil([this] { return !run.WorkerActive() && form->UpdatesShown(); });
    }
    std::string log() { return textOf(form->Control("edtMd5Log")); }
    int entriesFor(const std::string& path) {
        const std::string line = "文件： " + path + "\r\n";
        int n = 0;
        const std::string all = log();
        for (std::size_t at = all.find(line); at != std::string::npos; at = all.find(line, at + 1)) ++n;
        return n;
    }
    int barPosition() { return static_cast<int>(::SendMessageW(form->Control("ProgressBar1"), PBM_GETPOS, 0, 0)); }
    static void setClipboard(const std::wstring& text) {
        ASSERT_TRUE(::OpenClipboard(nullptr));
        ::EmptyClipboard();
        if (!text.empty()) {
            HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
            std::memcpy(::GlobalLock(memory), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
            ::GlobalUnlock(memory);
            ::SetClipboardData(CF_UNICODETEXT, memory);
        }
        ::CloseClipboard();
    }
    bool itemChecked(const char* item) {
        return (::GetMenuState(::GetMenu(form->Handle()), form->MenuCommand(item), MF_BYCOMMAND) & MF_CHECKED) != 0;
    }

    TDigestRun run;  // the window's run, which outlives it
    std::unique_ptr<TFormMain> form;
    std::vector<std::pair<std::string, bool>> messages;
    Scratch dir;
};

TEST_F(Win32FormTest, ControlsCaptionsAndMenuAreTheDescriptions) {
    const std::pair<const char*, const char*> captions[] = {
        {"Label1", "文件："}, {"Button1", "选择文件"}, {"btnMake", "生成摘要"}, {"btnStop", "停止"}, {"btnclose", "关闭"},
    };
    for (const auto& [name, caption] : captions) EXPECT_EQ(textOf(form->Control(name)), caption) << name;
    EXPECT_EQ(textOf(form->Handle()), "文件MD5指纹校验");
    EXPECT_EQ(textOf(form->Control("edtFileName")), "");
    EXPECT_EQ(log(), "");
    EXPECT_NE(::GetWindowLongPtrW(form->Control("edtFileName"), GWL_STYLE) & ES_READONLY, 0);
    EXPECT_NE(::GetWindowLongPtrW(form->Control("edtMd5Log"), GWL_STYLE) & ES_READONLY, 0);
    // The bar sits in the status bar, where the description puts it.
    EXPECT_EQ(::GetParent(form->Control("ProgressBar1")), form->Control("StatusBar1"));
    RECT bar;
    ::GetWindowRect(form->Control("ProgressBar1"), &bar);
    ::MapWindowPoints(nullptr, form->Control("StatusBar1"), reinterpret_cast<POINT*>(&bar), 2);
    const int dpi = WindowDpi(form->Handle());
    EXPECT_EQ(bar.left, FormDescription::Scaled(152, dpi));
    EXPECT_EQ(bar.right - bar.left, FormDescription::Scaled(150, dpi));
    // The menu: its items' texts, in order.
    HMENU file = ::GetSubMenu(::GetMenu(form->Handle()), 0);
    const char* items[] = {"打开", "", "生成搞要", "", "校验MD5文件...", "保存MD5文件...", "同时计算SHA-256",
                           "比对剪贴板中的校验值", "为文件夹生成校验文件...", "", "退出"};
    ASSERT_EQ(::GetMenuItemCount(file), 11);
    for (int k = 0; k < 11; ++k) {
        wchar_t text[64] = {};
        ::GetMenuStringW(file, static_cast<UINT>(k), text, 64, MF_BYPOSITION);
        // The caption; a shortcut follows after a tab.
        const std::string shown = OsText::ToUtf8(text);
        EXPECT_EQ(shown.substr(0, shown.find('\t')), items[k]) << k;
    }
    // Tab walks the controls in the classic order.
    const char* tabs[] = {"edtFileName", "Button1", "btnMake", "btnclose", "btnStop", "edtMd5Log"};
    for (int k = 0; k + 1 < 6; ++k)
        EXPECT_EQ(::GetNextDlgTabItem(form->Handle(), form->Control(tabs[k]), FALSE), form->Control(tabs[k + 1]))
            << tabs[k];
}

TEST_F(Win32FormTest, RunLogsEntriesAndFailures) {
    const std::string a = dir.Write("a", "abc");
    const std::string chinese = dir.Write("文件 名.txt", "a");
    const std::string held = dir.Write("held", "secret");
    const std::string missing = (dir.dir / "gone").string();
    // Another program holds this one without sharing it.
    HANDLE h = ::CreateFileW(OsText::ToWide(held).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    choose({a, held, missing, chinese, dir.dir.string(), "NUL"});
    click("Button1");
    ASSERT_TRUE(idle());
    ::CloseHandle(h);
    const std::string all = log();
    EXPECT_NE(all.find("文件： " + a + "\r\n文件大小：3B\r\n生成MD5校验值：900150983CD24FB0D6963F7D28E17F72\r\n\r\n"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("文件： " + chinese + "\r\n文件大小：1B\r\n生成MD5校验值：0CC175B9C0F1B6A831C399E269772661\r\n"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("文件： " + held + "\r\n读取失败：文件正被其他程序使用"), std::string::npos) << all;
    EXPECT_NE(all.find("文件： NUL\r\n读取失败："), std::string::npos) << all;
    EXPECT_EQ(entriesFor(missing), 0);        // skipped in silence
    EXPECT_EQ(entriesFor(dir.dir.string()), 0);  // a folder is no file
    EXPECT_EQ(textOf(form->Control("edtFileName")), "NUL");
}

TEST_F(Win32FormTest, StopResumeAndBusy) {
    const std::string big = dir.Zeros("big", std::int64_t{1} << 30);
    choose({big});
    click("Button1");
    ASSERT_TRUE(pumpUntil([&] { return barPosition() > 0; }));
    click("btnMake");  // busy
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, "MD5搞要正在进行中，请稍候...");
    EXPECT_FALSE(messages[0].second);
    click("btnStop");
    ASSERT_TRUE(idle());
    EXPECT_EQ(entriesFor(big), 0);
    EXPECT_FALSE(run.FileList().Entries()[0].Done);
    menu("N4");  // Generate from the menu: the interrupted file again, from its first byte
    ASSERT_TRUE(idle());
    EXPECT_EQ(entriesFor(big), 1);
    EXPECT_NE(log().find("文件大小：1.00GB\r\n生成MD5校验值：CD573CFAACE07E7949BC0C46028904FF"), std::string::npos) << log();
    const std::string status = [&] {
        wchar_t text[128] = {};
        ::SendMessageW(form->Control("StatusBar1"), SB_GETTEXTW, 2, reinterpret_cast<LPARAM>(text));
        return OsText::ToUtf8(text);
    }();
    EXPECT_EQ(status, "1.00GB->>1.00GB");
    EXPECT_EQ(barPosition(), (1 << 30) / 8192);
}

// "同时计算SHA-256" through the registry, and the clipboard's digest through the window's
// clipboard listener: the same texts and decisions as the Qt window.
TEST_F(Win32FormTest, Sha256ItemAndTheClipboard) {
    const std::string a = dir.Write("a", "abc");
    const std::string other = dir.Write("other", "abd");
    EXPECT_FALSE(itemChecked("Sha256Item"));
    menu("Sha256Item");
    EXPECT_TRUE(itemChecked("Sha256Item"));
    choose({a});
    click("Button1");
    ASSERT_TRUE(idle());
    const std::string sha = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
    EXPECT_NE(log().find("生成MD5校验值：900150983CD24FB0D6963F7D28E17F72\r\n生成SHA256校验值：" + sha + "\r\n\r\n"),
              std::string::npos)
        << log();

    // Remembered by the next window; off again, entries are as before.
    ::SendMessageW(form->Handle(), WM_CLOSE, 0, 0);
    form = std::make_unique<TFormMain>(::GetModuleHandleW(nullptr), run);
    form->SetMessageShower([this](const std::string& text, bool error) { messages.push_back({text, error}); });
    EXPECT_TRUE(itemChecked("Sha256Item"));
    menu("Sha256Item");
    EXPECT_FALSE(itemChecked("Sha256Item"));

    // The MD5 of a in the clipboard, as a checksum line: its entry gains the clipboard's line.
    setClipboard(L"900150983cd24fb0d6963f7d28e17f72  a.txt\r\n");
    ASSERT_TRUE(pumpUntil([this] { return !run.ClipboardDigests()->Empty(); }));
    choose({a, other});
    click("Button1");
    ASSERT_TRUE(idle());
    EXPECT_NE(log().find("生成MD5校验值：900150983CD24FB0D6963F7D28E17F72\r\n校验结果：与剪贴板中的值一致\r\n\r\n"),
              std::string::npos)
        << log();
    EXPECT_EQ(log().find("4911E516E5AA21D327512E0C8B197616\r\n校验结果"), std::string::npos) << log();
    menu("CompareClipboardItem");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, "与剪贴板中的校验值一致：\n" + a);
    setClipboard(L"nothing");
    menu("CompareClipboardItem");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].first, "剪贴板中没有MD5或SHA-256校验值");
    WinSettings::RemoveKeyForTests();
}

// Keys reach the window through the dialog manager, as in the program's own message loop.
void pressKey(HWND control, UINT key) {
    ::SetFocus(control);
    const LPARAM scan = static_cast<LPARAM>(::MapVirtualKeyW(key, MAPVK_VK_TO_VSC)) << 16;
    ::PostMessageW(control, WM_KEYDOWN, key, 1 | scan);
    ::PostMessageW(control, WM_KEYUP, key, 1 | scan | (LPARAM{1} << 30) | (LPARAM{1} << 31));
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    HWND top = ::GetAncestor(control, GA_ROOT);
    while (std::chrono::steady_clock::now() < until) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (::IsWindow(top) && ::IsDialogMessageW(top, &msg)) continue;
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::Sleep(1);
    }
}

// Esc, Enter and Tab in every control: nothing is closed or destroyed (the log's edit asks
// its parent to close on Esc), Tab goes on in the tab order (from the log too), and a run
// still shows its entry afterwards.
TEST_F(Win32FormTest, EscEnterAndTabCloseNothing) {
    const std::string a = dir.Write("a", "abc");
    choose({a});
    ::SetForegroundWindow(form->Handle());
    const char* controls[] = {"edtFileName", "Button1", "btnMake", "btnclose", "btnStop", "edtMd5Log"};
    const std::pair<UINT, const char*> keys[] = {{VK_ESCAPE, "Esc"}, {VK_RETURN, "Enter"}, {VK_TAB, "Tab"}};
    for (const char* name : controls)
        for (const auto& [key, keyName] : keys) {
            // Enter presses a focused button, and this one closes the window.
            if (key == VK_RETURN && std::string(name) == "btnclose") continue;
            SCOPED_TRACE(testing::Message() << keyName << " in " << name);
            HWND control = form->Control(name);
            const HWND next = ::GetNextDlgTabItem(form->Handle(), control, FALSE);
            pressKey(control, key);
            ASSERT_NE(form->Handle(), nullptr);
            ASSERT_TRUE(::IsWindow(form->Control("edtMd5Log")));
            ASSERT_TRUE(::IsWindow(form->Control("GroupBox2")));
            EXPECT_TRUE(::IsWindowVisible(form->Control("edtMd5Log")));
            if (key == VK_TAB) EXPECT_EQ(::GetFocus(), next);
            ASSERT_TRUE(idle());  // Enter on a button may have started a run
            const int before = entriesFor(a);
            click("Button1");
            ASSERT_TRUE(idle());
            EXPECT_EQ(entriesFor(a), before + 1);
        }
}

// Text this program copied (the log, to mail it; "复制MD5值") is no reference: entries do not
// match themselves, and the comparison says where the text came from.
TEST_F(Win32FormTest, OwnClipboardTextIsNoReference) {
    const std::string a = dir.Write("a", "abc");
    choose({a});
    click("Button1");
    ASSERT_TRUE(idle());
    HWND edit = form->Control("edtMd5Log");
    ::SendMessageW(edit, EM_SETSEL, 0, -1);
    ::SendMessageW(edit, WM_COPY, 0, 0);
    pumpUntil([] { return false; }, 200);  // the window hears of the change
    EXPECT_TRUE(run.ClipboardDigests()->Empty());
    click("Button1");
    ASSERT_TRUE(idle());
    EXPECT_EQ(entriesFor(a), 2);
    EXPECT_EQ(log().find("校验结果：与剪贴板中的值一致"), std::string::npos) << log();
    menu("CompareClipboardItem");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, "剪贴板中的内容是从本程序复制的，不与日志比对。");
    // The same text from another program is a reference.
    const int n = ::GetWindowTextLengthW(edit);
    std::wstring copied(static_cast<std::size_t>(n) + 1, L'\0');
    ::GetWindowTextW(edit, copied.data(), n + 1);
    copied.resize(static_cast<std::size_t>(n));
    setClipboard(copied);
    ASSERT_TRUE(pumpUntil([this] { return !run.ClipboardDigests()->Empty(); }, 5000));
    menu("CompareClipboardItem");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].first, "与剪贴板中的校验值一致：\n" + a);
}

// Another program holds the clipboard open when the window hears of a change: the window
// reads it again a little later instead of taking it for empty.
TEST_F(Win32FormTest, AClipboardHeldOpenIsReadAgain) {
    setClipboard(L"MD5: 9e107d9d372bb6826bd81d3542a419d6");
    ASSERT_TRUE(pumpUntil([this] { return run.ClipboardDigests()->Holds("9e107d9d372bb6826bd81d3542a419d6"); }, 5000));
    HANDLE holding = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread other([holding] {
        // Copies, and opens the clipboard again at once, as programs that watch it do.
        setClipboard(L"900150983cd24fb0d6963f7d28e17f72  a.txt");
        if (::OpenClipboard(nullptr)) {
            ::SetEvent(holding);
            ::Sleep(200);
            ::CloseClipboard();
        } else {
            ::SetEvent(holding);
        }
    });
    ::WaitForSingleObject(holding, 5000);  // the window's messages wait meanwhile
    // While it is held, what the window had stays.
    pumpUntil([] { return false; }, 50);
    EXPECT_FALSE(run.ClipboardDigests()->Empty());
    EXPECT_TRUE(pumpUntil([this] { return run.ClipboardDigests()->Holds("900150983cd24fb0d6963f7d28e17f72"); }, 5000));
    other.join();
    ::CloseHandle(holding);
}

TEST_F(Win32FormTest, ClosingDuringARunIsImmediate) {
    const std::string big = dir.Zeros("big", std::int64_t{4} << 30);
    choose({big});
    click("Button1");
    ASSERT_TRUE(pumpUntil([&] { return barPosition() > 0; }));
    click("btnclose");
    EXPECT_EQ(form->Handle(), nullptr);  // gone at once, without waiting for the worker
    // The worker ends within a block; the limit only keeps a hang from stalling the test.
    EXPECT_TRUE(run.WaitForWorkerEnd(std::chrono::seconds(20)));
    EXPECT_FALSE(run.FileList().Entries()[0].Done);
}

// A logoff that another program cancels leaves the run and its display as they were; one
// that happens ends the run.
TEST_F(Win32FormTest, OnlyAnEndingSessionEndsTheRun) {
    const std::string big = dir.Zeros("big", std::int64_t{1} << 30);
    const std::string small = dir.Write("small", "abc");
    choose({big, small});
    click("Button1");
    ASSERT_TRUE(pumpUntil([&] { return barPosition() > 0; }));
    EXPECT_EQ(::SendMessageW(form->Handle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
    ::SendMessageW(form->Handle(), WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);  // cancelled
    ASSERT_TRUE(idle());
    EXPECT_EQ(entriesFor(big), 1);
    EXPECT_EQ(entriesFor(small), 1);
    EXPECT_EQ(textOf(form->Control("edtFileName")), small);

    // A later run is still shown.
    const std::string later = dir.Write("later", "a");
    choose({later});
    click("Button1");
    ASSERT_TRUE(idle());
    EXPECT_EQ(entriesFor(later), 1);

    const std::string huge = dir.Zeros("huge", std::int64_t{4} << 30);
    choose({huge, small});
    click("Button1");
    ASSERT_TRUE(pumpUntil([&] { return barPosition() > 0; }));
    ::SendMessageW(form->Handle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
    ::SendMessageW(form->Handle(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    EXPECT_TRUE(run.WaitForWorkerEnd(std::chrono::seconds(20)));
    EXPECT_EQ(entriesFor(huge), 0);
    EXPECT_EQ(entriesFor(small), 1);  // from the first run only
}

// Wake-ups that cannot be posted, timers that cannot be set: every entry still appears.
TEST_F(Win32FormTest, FailedPostsAndTimersAreRecovered) {
    std::vector<std::string> files;
    for (int k = 0; k < 40; ++k) files.push_back(dir.Write("f" + std::to_string(k), std::string(k, 'x')));
    const std::pair<int, int> failures[] = {{3, 0}, {0, 3}, {50, 50}};
    for (const auto& [posts, timers] : failures) {
        ::SetWindowTextW(form->Control("edtMd5Log"), L"");
        TFormMain::FailPostsForTests(posts, timers);
        choose(files);
        click("Button1");
        const bool shown = idle();
        TFormMain::FailPostsForTests(0, 0);
        ASSERT_TRUE(shown) << posts << " " << timers;
        for (const std::string& f : files) EXPECT_EQ(entriesFor(f), 1) << f << " " << posts << " " << timers;
    }
}

// What the shell hands a window when files are dropped on it.
HDROP dropOf(const std::vector<std::string>& names) {
    std::wstring list;
    for (const std::string& n : names) {
        list += OsText::ToWide(n);
        list.push_back(L'\0');
    }
    list.push_back(L'\0');
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + list.size() * sizeof(wchar_t));
    auto* drop = static_cast<DROPFILES*>(::GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::copy(list.begin(), list.end(), reinterpret_cast<wchar_t*>(drop + 1));
    ::GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

TEST_F(Win32FormTest, DroppedFilesAndFoldersRunAndOneChecksumFileIsVerified) {
    const std::string a = dir.Write("a", "abc");
    fs::create_directories(dir.dir / "sub" / "deeper");
    const std::string inner = dir.Write("sub/deeper/inner", "a");
    const std::string top = dir.Write("sub/top", "");
    const std::string sub = (dir.dir / "sub").string();
    ::SendMessageW(form->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(dropOf({sub, a})), 0);
    ASSERT_TRUE(idle());
    EXPECT_EQ(entriesFor(a), 1);
    EXPECT_EQ(entriesFor(sub), 0);
    EXPECT_EQ(entriesFor((dir.dir / "sub" / "deeper" / "inner").string()), 1) << log();
    EXPECT_EQ(entriesFor((dir.dir / "sub" / "top").string()), 1) << log();

    const std::string sums = dir.Write("sums.md5", "900150983cd24fb0d6963f7d28e17f72  a\n");
    ::SendMessageW(form->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(dropOf({sums})), 0);
    ASSERT_TRUE(idle());
    EXPECT_NE(log().find("校验文件： " + sums), std::string::npos) << log();
    EXPECT_NE(log().find("校验结果：一致"), std::string::npos) << log();
    EXPECT_TRUE(messages.empty());
}

// "为文件夹生成校验文件...": every file under the folder, a hidden one too, in the byte order
// of the names below it ("a b" < "a.txt" < "a\x"); verifying a list for the folder names the
// file that came since, with no digest.
TEST_F(Win32FormTest, AFolderFromTheMenuGivesItsFilesAndItsListsAudit) {
    fs::create_directories(dir.dir / "a");
    dir.Write("a b", "abc");
    dir.Write("a.txt", "abc");
    dir.Write("a/x", "abc");
    const std::string hidden = dir.Write("h", "abc");
    ::SetFileAttributesW(OsText::ToWide(hidden).c_str(), FILE_ATTRIBUTE_HIDDEN);
    const auto u8 = [](const fs::path& p) {
        const auto s = p.u8string();
        return std::string(s.begin(), s.end());
    };
    const std::string folder = u8(dir.dir);
    form->SetFolderChooser([folder] { return std::optional<std::string>(folder); });
    menu("FolderListItem");
    ASSERT_TRUE(idle());
    const std::string all = log();
    const std::size_t at[] = {all.find("文件： " + u8(dir.dir / "a b") + "\r\n"), all.find("文件： " + u8(dir.dir / "a.txt") + "\r\n"),
                              all.find("文件： " + u8(dir.dir / "a" / "x") + "\r\n"), all.find("文件： " + hidden + "\r\n")};
    for (std::size_t k = 0; k < 4; ++k) ASSERT_NE(at[k], std::string::npos) << k << "\n" << all;
    EXPECT_TRUE(at[0] < at[1] && at[1] < at[2] && at[2] < at[3]) << all;

    const std::string sums = dir.Write("sums.md5", "900150983cd24fb0d6963f7d28e17f72  a b\n"
                                                   "900150983cd24fb0d6963f7d28e17f72  a.txt\n"
                                                   "900150983cd24fb0d6963f7d28e17f72  a/x\n");
    form->OpenNamed({sums});
    ASSERT_TRUE(idle());
    EXPECT_NE(log().find("文件： " + hidden + "\r\n新文件：不在校验文件中\r\n\r\n"), std::string::npos) << log();
    EXPECT_NE(log().find("校验合计：一致 3，不一致 0，无法读取 0\r\n新文件 1 个，不在校验文件中\r\n"), std::string::npos)
        << log();
    EXPECT_TRUE(messages.empty());
}

TEST_F(Win32FormTest, CopyDigestTakesTheEntryUnderThePoint) {
    // A name long enough to wrap in the log: its second piece still belongs to its entry.
    fs::create_directories(dir.dir / std::string(100, 'd'));
    const std::string a = dir.Write("a", "abc");
    const std::string longName = dir.Write(std::string(100, 'd') + "/" + std::string(120, 'n'), "a");
    const std::string held = dir.Write("held", "x");
    HANDLE h = ::CreateFileW(OsText::ToWide(held).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    choose({a, longName, held});
    click("Button1");
    ASSERT_TRUE(idle());
    ::CloseHandle(h);
    HWND edit = form->Control("edtMd5Log");
    const std::wstring all = OsText::ToWide(log());
    // The point in the middle of the character at the first place of text (after skip more).
    auto pointAt = [&](const std::wstring& text, std::size_t skip = 0) {
        const std::size_t at = all.find(text) + skip;
        ::SendMessageW(edit, EM_SETSEL, at, at);
        ::SendMessageW(edit, EM_SCROLLCARET, 0, 0);
        const LRESULT place = ::SendMessageW(edit, EM_POSFROMCHAR, at, 0);
        return POINT{static_cast<short>(LOWORD(place)) + 2, static_cast<short>(HIWORD(place)) + 3};
    };
    const std::string hexA = "900150983CD24FB0D6963F7D28E17F72", hexLong = "0CC175B9C0F1B6A831C399E269772661";
    EXPECT_EQ(form->DigestAtLogPoint(pointAt(L"文件大小：3B")), hexA);
    EXPECT_EQ(form->DigestAtLogPoint(pointAt(OsText::ToWide("生成MD5校验值：" + hexA))), hexA);
    const std::wstring nameLine = OsText::ToWide("文件： " + longName);
    EXPECT_EQ(form->DigestAtLogPoint(pointAt(nameLine)), hexLong);
    // The last characters of the long name are on a line of the edit of their own.
    const POINT first = pointAt(nameLine), last = pointAt(nameLine, nameLine.size() - 1);
    ASSERT_GT(last.y, first.y) << "the long name did not wrap";
    EXPECT_EQ(form->DigestAtLogPoint(last), hexLong);
    EXPECT_EQ(form->DigestAtLogPoint(pointAt(OsText::ToWide("文件大小：1B"))), hexLong);
    // The failure's entry has no digest; nor has the empty line after an entry.
    EXPECT_EQ(form->DigestAtLogPoint(pointAt(OsText::ToWide("文件： " + held))), std::nullopt);
    EXPECT_EQ(form->DigestAtLogPoint(pointAt(L"\r\n\r\n", 2)), std::nullopt);
}

TEST_F(Win32FormTest, ReadOnlyBoxesAreWhite) {
    HDC dc = ::GetDC(form->Handle());
    auto colourFor = [&](const char* name) {
        HWND control = form->Control(name);
        auto brush = reinterpret_cast<HBRUSH>(
            ::SendMessageW(::GetParent(control), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
        LOGBRUSH lb{};
        EXPECT_NE(::GetObjectW(brush, sizeof lb, &lb), 0) << name;
        return lb.lbColor;
    };
    EXPECT_EQ(colourFor("edtMd5Log"), ::GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(colourFor("edtFileName"), ::GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(::GetBkColor(dc), ::GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(colourFor("Label1"), ::GetSysColor(COLOR_BTNFACE));
    ::ReleaseDC(form->Handle(), dc);
}

// The position travels in message 1125 split at 2^31 and is joined again, also past 4 GiB;
// the window's own message moves its bar.
TEST_F(Win32FormTest, ProgressTravelsAsMessage1125) {
    EXPECT_EQ(WM_DIGESTPROGRESS, 1125u);
    const struct {
        std::int64_t position;
        WPARAM wParam;
        LPARAM lParam;
    } table[] = {{0, 0, 0},
                 {0x7FFFFFFF, 0, 0x7FFFFFFF},
                 {std::int64_t{1} << 31, 1, 0},
                 {(std::int64_t{1} << 31) + 5243008, 1, 5243008},
                 {(std::int64_t{4} << 30) + 5243008, 2, 5243008},
                 {(std::int64_t{4} << 30) + 960, 2, 960}};
    for (const auto& c : table) {
        WPARAM w = 0;
        LPARAM l = 0;
        SplitPosition(c.position, w, l);
        EXPECT_EQ(w, c.wParam) << c.position;
        EXPECT_EQ(l, c.lParam) << c.position;
        EXPECT_EQ(JoinPosition(w, l), c.position);
    }
    ::SendMessageW(form->Control("ProgressBar1"), PBM_SETRANGE32, 0, 100);
    ::SendMessageW(form->Handle(), WM_DIGESTPROGRESS, 0, 5 * ProgressUnit);
    EXPECT_EQ(barPosition(), 5);
}

TEST(Win32AboutBox, TextsAndLink) {
    TDigestRun run;
    TFormMain form(::GetModuleHandleW(nullptr), run);
    AboutBox::TAboutBox box(::GetModuleHandleW(nullptr), form.Handle());
    EXPECT_EQ(textOf(box.Handle()), "关于vo文件MD5校验生成器");
    EXPECT_EQ(textOf(box.Control("ProductName")), "vo文件MD5校验生成器");
    EXPECT_EQ(textOf(box.Control("Version")).rfind("Version : ", 0), 0u);
    EXPECT_EQ(textOf(box.Control("OKButton")), "OK");
    std::vector<std::wstring> opened;
    std::vector<std::string> failures;
    box.SetUrlOpener([&](const std::wstring& url) {
        opened.push_back(url);
        return true;
    });
    box.SetMessageShower([&](const std::string& text) { failures.push_back(text); });
    ::SetWindowTextW(box.Control("Label3"), L"  https://filemd5.example.org/about \r\n");
    box.Label3Click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], L"https://filemd5.example.org/about");
    ::SetWindowTextW(box.Control("Label3"), L"file:///c:/windows/system32/calc.exe");
    box.Label3Click();
    EXPECT_EQ(opened.size(), 1u);  // no browser for that
    ASSERT_EQ(failures.size(), 1u);
}

}  // namespace

// Made as small as the user can drag it, the window keeps the description's least client size,
// so the buttons at the bottom and the log stay whole.
TEST_F(Win32FormTest, TheWindowKeepsItsLeastSize) {
    ::SetWindowPos(form->Handle(), nullptr, 0, 0, 250, 180, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client{};
    ::GetClientRect(form->Handle(), &client);
    const FormDescription::Size least = FormDescription::MainMinimumClientSize();
    const int dpi = WindowDpi(form->Handle());
    EXPECT_GE(client.right, ::MulDiv(least.width, dpi, 96));
    EXPECT_GE(client.bottom, ::MulDiv(least.height, dpi, 96));
    RECT button{};
    ::GetWindowRect(form->Control("btnclose"), &button);
    ::MapWindowPoints(nullptr, form->Handle(), reinterpret_cast<POINT*>(&button), 2);
    EXPECT_LE(button.right, client.right);
    EXPECT_LE(button.bottom, client.bottom);
}

namespace {

// The program next to this test program, started as a second start with one name.
HANDLE startProgram(const std::string& name, DWORD& processId) {
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring program = (fs::path(self).parent_path() / L"filemd5.exe").wstring();
    std::wstring command = L"\"" + program + L"\" -- \"" + OsText::ToWide(name) + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return nullptr;
    ::CloseHandle(pi.hThread);
    processId = pi.dwProcessId;
    return pi.hProcess;
}

// The main windows a process shows.
std::vector<HWND> mainWindowsOf(DWORD processId) {
    std::vector<HWND> found;
    for (HWND w = ::FindWindowExW(nullptr, nullptr, MainWindowClass, nullptr); w != nullptr;
         w = ::FindWindowExW(nullptr, w, MainWindowClass, nullptr)) {
        DWORD owner = 0;
        ::GetWindowThreadProcessId(w, &owner);
        if (owner == processId) found.push_back(w);
    }
    return found;
}

// Ends a start that made a window of its own: closed as a user would, killed if it hangs.
void closeStart(HANDLE process, DWORD processId) {
    for (HWND w : mainWindowsOf(processId)) ::PostMessageW(w, WM_CLOSE, 0, 0);
    if (::WaitForSingleObject(process, 30000) != WAIT_OBJECT_0) ::TerminateProcess(process, 1);
    ::CloseHandle(process);
}

// The mutex a start holds from its look for a window until its own window exists: named
// after this user, in this session.
std::wstring startLockName() {
    HANDLE token = nullptr;
    ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    ::CloseHandle(token);
    LPWSTR text = nullptr;
    ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text);
    std::wstring name = L"Local\\filemd5-start-" + std::wstring(text);
    ::LocalFree(text);
    return name;
}

// Tells our message from any other WM_COPYDATA.
constexpr ULONG_PTR NamesTag = 0x35444D46;

}  // namespace

// A message that claims to come from a process of this user is not enough: the sender is the
// window the system names as sending it, and that window must still wait for the names.
TEST_F(Win32FormTest, HandedNamesComeOnlyFromAWaitingSenderTheSystemNames) {
    const std::string a = dir.Write("a.bin", "abc");
    const std::string names = ArrivingNames::Encode({a});
    const DWORD self = ::GetCurrentProcessId();
    std::string processHeader(sizeof self, '\0');
    std::memcpy(processHeader.data(), &self, sizeof self);
    const std::string tokenHeader(8, '\x5a');
    HWND bystander = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                       ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(bystander, nullptr);
    const struct {
        const char* what;
        std::string data;
        HWND sender;
    } table[] = {
        {"names this user's process, no window", processHeader + names, nullptr},
        {"names this user's process and a window that is no sender", processHeader + names, bystander},
        {"a token, no window", tokenHeader + names, nullptr},
        {"a token and a window that waits for nothing", tokenHeader + names, bystander},
        {"a token and the receiving window itself", tokenHeader + names, form->Handle()},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.what);
        std::string bytes = c.data;
        COPYDATASTRUCT data{NamesTag, static_cast<DWORD>(bytes.size()), bytes.data()};
        EXPECT_EQ(::SendMessageW(form->Handle(), WM_COPYDATA, reinterpret_cast<WPARAM>(c.sender),
                                 reinterpret_cast<LPARAM>(&data)),
                  FALSE);
    }
    pumpUntil([] { return false; }, 1500);  // past the time names are gathered
    EXPECT_TRUE(run.FileList().Entries().empty());
    EXPECT_EQ(entriesFor(a), 0);
    ::DestroyWindow(bystander);
}

// Another start of the program hands its name to this window, which runs it.
TEST_F(Win32FormTest, AStartHandsItsNameToTheRunningWindow) {
    const std::string a = dir.Write("a.bin", "abc");
    DWORD id = 0;
    HANDLE start = startProgram(a, id);
    ASSERT_NE(start, nullptr);
    const bool ended = pumpUntil([&] { return ::WaitForSingleObject(start, 0) == WAIT_OBJECT_0; }, 120000);
    DWORD status = 99;
    if (ended) ::GetExitCodeProcess(start, &status);
    if (ended)
        ::CloseHandle(start);
    else
        closeStart(start, id);
    ASSERT_TRUE(ended) << "the start did not hand its name over";
    EXPECT_EQ(status, 0u);
    ASSERT_TRUE(pumpUntil([&] { return entriesFor(a) == 1 && !run.WorkerActive() && form->UpdatesShown(); }, 60000))
        << log();
    EXPECT_NE(log().find("900150983CD24FB0D6963F7D28E17F72"), std::string::npos);
}

// A start hands its name to a window that has just become busy (a large folder being listed)
// and gives up after its wait: it runs the name in a window of its own. When the busy window
// reads the message later, it must not run the name a second time.
TEST_F(Win32FormTest, AStartThatGaveUpOnABusyWindowRunsItsNameAloneOnce) {
    const std::string a = dir.Write("a.bin", "abc");
    DWORD id = 0;
    HANDLE start = startProgram(a, id);
    ASSERT_NE(start, nullptr);
    // The start takes its lock just before it looks for this window: the window is busy from
    // then on, longer than the start waits. (Made here, the lock's name exists already when
    // the start holds it; a look with OpenMutexW does not find it under Wine.)
    const std::wstring lock = startLockName();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto pumped = std::chrono::steady_clock::now();
    bool seen = false;
    while (!seen && std::chrono::steady_clock::now() < until) {
        if (HANDLE m = ::CreateMutexW(nullptr, FALSE, lock.c_str())) {
            seen = ::GetLastError() == ERROR_ALREADY_EXISTS;
            ::CloseHandle(m);
        } else if (std::chrono::steady_clock::now() - pumped > std::chrono::seconds(1)) {
            MSG msg;  // the window stays responsive while the start starts
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
            pumped = std::chrono::steady_clock::now();
        }
    }
    if (!seen) closeStart(start, id);
    ASSERT_TRUE(seen) << "the start never looked for a window; the log: " << log();
    ::Sleep(12000);
    // The window reads the start's message, late.
    pumpUntil([] { return false; }, 3000);
    EXPECT_TRUE(run.FileList().Entries().empty()) << "the busy window ran the name its start runs itself";
    EXPECT_EQ(entriesFor(a), 0);
    EXPECT_EQ(::WaitForSingleObject(start, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the start ended";
    EXPECT_EQ(mainWindowsOf(id).size(), 1u) << "the start has no window of its own";
    closeStart(start, id);
}


namespace {

#ifndef MN_GETHMENU
#define MN_GETHMENU 0x01E1
#endif

std::wstring clipboardText() {
    std::wstring text;
    if (!::OpenClipboard(nullptr)) return text;
    if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* at = static_cast<const wchar_t*>(::GlobalLock(data))) text = at;
        ::GlobalUnlock(data);
    }
    ::CloseClipboard();
    return text;
}

void setModifiers(bool ctrl, bool shift, bool alt) {
    BYTE state[256];
    ::GetKeyboardState(state);
    const std::pair<int, bool> keys[] = {{VK_CONTROL, ctrl}, {VK_LCONTROL, ctrl}, {VK_SHIFT, shift},
                                         {VK_LSHIFT, shift}, {VK_MENU, alt},     {VK_LMENU, alt}};
    for (const auto& [vk, down] : keys) state[vk] = down ? 0x80 : 0;
    ::SetKeyboardState(state);
}

// What a modal loop started by a key showed: the file dialog (its caption) or a popup menu
// (its items' texts and whether each is grey). The watcher ends it: the dialog cancelled,
// the menu's last item chosen from the keyboard (or the menu left with Esc when it is grey).
struct ModalSeen {
    std::wstring dialogCaption;
    HWND dialogOwner = nullptr;
    std::vector<std::pair<std::wstring, bool>> menuItems;  // text, grey
    RECT menuPlace{};
    bool menuBar = false;  // the menu bar was in menu mode before a popup showed
    bool any = false;
};
ModalSeen* g_seen = nullptr;

BOOL CALLBACK takeModal(HWND hwnd, LPARAM) {
    if (!::IsWindowVisible(hwnd)) return TRUE;
    wchar_t cls[32] = {};
    ::GetClassNameW(hwnd, cls, 32);
    if (std::wstring(cls) == L"#32770") {
        wchar_t caption[128] = {};
        ::GetWindowTextW(hwnd, caption, 128);
        g_seen->dialogCaption = caption;
        g_seen->dialogOwner = ::GetWindow(hwnd, GW_OWNER);
        g_seen->any = true;
        ::PostMessageW(hwnd, WM_COMMAND, IDCANCEL, 0);
        return FALSE;
    }
    if (std::wstring(cls) == L"#32768") {
        HMENU menu = reinterpret_cast<HMENU>(::SendMessageW(hwnd, MN_GETHMENU, 0, 0));
        if (menu == nullptr) return TRUE;
        const int n = ::GetMenuItemCount(menu);
        for (int k = 0; k < n; ++k) {
            wchar_t text[64] = {};
            ::GetMenuStringW(menu, static_cast<UINT>(k), text, 64, MF_BYPOSITION);
            g_seen->menuItems.emplace_back(text, (::GetMenuState(menu, static_cast<UINT>(k), MF_BYPOSITION) & MF_GRAYED) != 0);
        }
        ::GetWindowRect(hwnd, &g_seen->menuPlace);
        g_seen->any = true;
        const bool lastGrey = n > 0 && g_seen->menuItems.back().second;
        const UINT keys[] = {VK_UP, VK_RETURN};
        for (UINT key : lastGrey ? std::vector<UINT>{VK_ESCAPE} : std::vector<UINT>(std::begin(keys), std::end(keys))) {
            ::PostMessageW(hwnd, WM_KEYDOWN, key, 1);
            ::PostMessageW(hwnd, WM_KEYUP, key, 1 | (LPARAM{3} << 30));
        }
        return FALSE;
    }
    return TRUE;
}

void CALLBACK watchModal(HWND, UINT, UINT_PTR id, DWORD) {
    if (g_seen == nullptr || g_seen->any) return;
    setModifiers(false, false, false);  // the keys were let go
    ::EnumThreadWindows(::GetCurrentThreadId(), takeModal, 0);
    if (g_seen->any) {
        ::KillTimer(nullptr, id);
        return;
    }
    // The menu bar taken from the keyboard shows no popup yet: Down opens the selected one.
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (::GetGUIThreadInfo(::GetCurrentThreadId(), &info) && (info.flags & GUI_INMENUMODE) != 0) {
        g_seen->menuBar = true;
        ::PostMessageW(info.hwndMenuOwner, WM_KEYDOWN, VK_DOWN, 1);
        ::PostMessageW(info.hwndMenuOwner, WM_KEYUP, VK_DOWN, 1 | (LPARAM{3} << 30));
    }
}

}  // namespace

class Win32KeysTest : public Win32FormTest {
protected:
    // A key with its modifiers to the focused control, taken by the program's own loop (the
    // window's shortcuts, then the dialog manager); a modal loop it starts is watched and ended.
    ModalSeen keys(HWND control, UINT key, bool ctrl = false, bool shift = false, bool alt = false) {
        ModalSeen seen;
        g_seen = &seen;
        // The window active and the focus settled first: Wine brings its key state in line
        // with the X server's as the focus moves.
        ::SetForegroundWindow(form->Handle());
        ::SetFocus(control);
        pumpUntil([] { return false; }, 300);
        const UINT_PTR timer = ::SetTimer(nullptr, 0, 100, watchModal);
        setModifiers(ctrl, shift, alt);
        const bool sys = alt || key == VK_F10;
        const LPARAM scan = static_cast<LPARAM>(::MapVirtualKeyW(key, MAPVK_VK_TO_VSC)) << 16;
        ::PostMessageW(control, sys ? WM_SYSKEYDOWN : WM_KEYDOWN, key, 1 | scan | (alt ? LPARAM{1} << 29 : 0));
        ::PostMessageW(control, sys ? WM_SYSKEYUP : WM_KEYUP, key,
                       1 | scan | (alt ? LPARAM{1} << 29 : 0) | (LPARAM{3} << 30));
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
        while (std::chrono::steady_clock::now() < until) {
            MSG msg;
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                const bool keyUp = msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP;
                // Wine brings its key state in line with the X server's when focus moves:
                // the modifiers are set again right before the key is taken.
                if ((msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) && msg.wParam == key)
                    setModifiers(ctrl, shift, alt);
                if (form->Handle() == nullptr || !form->TranslateKeys(msg)) {
                    ::TranslateMessage(&msg);
                    ::DispatchMessageW(&msg);
                }
                if (keyUp) setModifiers(false, false, false);
            }
            ::Sleep(1);
        }
        ::KillTimer(nullptr, timer);
        setModifiers(false, false, false);
        g_seen = nullptr;
        return seen;
    }
    std::wstring menuText(const char* item) {
        wchar_t text[64] = {};
        ::GetMenuStringW(::GetMenu(form->Handle()), form->MenuCommand(item), text, 64, MF_BYCOMMAND);
        return text;
    }
};

// Every shortcut the menu shows gives its command from the keyboard, whichever control has
// the focus, and Esc stops a run.
TEST_F(Win32KeysTest, ShortcutsGiveTheirCommands) {
    const std::pair<const char*, const char*> shown[] = {
        {"N2", "打开\tCtrl+O"}, {"N4", "生成搞要\tF5"}, {"SaveItem", "保存MD5文件...\tCtrl+S"},
        {"CompareClipboardItem", "比对剪贴板中的校验值\tCtrl+Shift+V"}, {"N6", "退出\tCtrl+Q"},
        {"VerifyItem", "校验MD5文件..."}};
    for (const auto& [item, text] : shown) EXPECT_EQ(OsText::ToUtf8(menuText(item)), text) << item;

    // Ctrl+O: the system's file dialog over the window (cancelled: nothing runs).
    ModalSeen open = keys(form->Control("btnMake"), 'O', true);
    EXPECT_TRUE(open.any);
    EXPECT_EQ(open.dialogOwner, form->Handle());
    ASSERT_TRUE(idle());
    EXPECT_EQ(log(), "");

    // Ctrl+O makes the list without running it; F5 runs it.
    const std::string a = dir.Write("a", "abc");
    choose({a});
    keys(form->Control("btnclose"), 'O', true);
    ASSERT_TRUE(idle());
    ASSERT_EQ(entriesFor(a), 0);
    keys(form->Control("edtFileName"), VK_F5);
    ASSERT_TRUE(idle());
    EXPECT_EQ(entriesFor(a), 1);

    // Esc in the log stops a run.
    const std::string big = dir.Zeros("big", std::int64_t{1} << 30);
    choose({big});
    click("Button1");
    ASSERT_TRUE(pumpUntil([&] { return barPosition() > 0; }));
    keys(form->Control("edtMd5Log"), VK_ESCAPE);
    ASSERT_TRUE(idle());
    EXPECT_EQ(entriesFor(big), 0);
    EXPECT_FALSE(run.FileList().Entries()[0].Done);
    EXPECT_NE(form->Handle(), nullptr);

    // Ctrl+Shift+V: the clipboard compared.
    setClipboard(L"nothing");
    pumpUntil([] { return false; }, 300);  // the window reads the change
    messages.clear();
    keys(form->Control("btnStop"), 'V', true, true);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, "剪贴板中没有MD5或SHA-256校验值");

    // Ctrl+S: the save dialog (cancelled).
    ModalSeen save = keys(form->Control("edtMd5Log"), 'S', true);
    EXPECT_EQ(OsText::ToUtf8(save.dialogCaption), "保存MD5文件");
    EXPECT_EQ(save.dialogOwner, form->Handle());

    // Ctrl+Q closes the window.
    keys(form->Control("Button1"), 'Q', true);
    EXPECT_EQ(form->Handle(), nullptr);
}

// The log's menu from the keyboard (Shift+F10, the menu key) takes the entry at the caret,
// even while the caret is scrolled out of sight; Ctrl+Shift+C copies it without the menu.
TEST_F(Win32KeysTest, TheLogsMenuWorksFromTheCaret) {
    std::vector<std::string> files;
    for (int k = 0; k < 12; ++k) files.push_back(dir.Write("f" + std::to_string(k), std::string(1, char('a' + k))));
    const std::string a = dir.Write("a", "abc");
    files.push_back(a);
    files.push_back(dir.Write("b", ""));
    choose(files);
    click("Button1");
    ASSERT_TRUE(idle());
    HWND edit = form->Control("edtMd5Log");
    const std::wstring all = OsText::ToWide(log());
    const std::wstring hexA = L"900150983CD24FB0D6963F7D28E17F72", hexB = L"D41D8CD98F00B204E9800998ECF8427E";
    const std::wstring copyItem = L"复制MD5值\tCtrl+Shift+C";
    auto caretAt = [&](const std::wstring& text) {
        const std::size_t at = all.find(text);
        ::SetFocus(edit);
        ::SendMessageW(edit, EM_SETSEL, at, at);
        ::SendMessageW(edit, EM_SCROLLCARET, 0, 0);
    };
    auto copiedFromMenu = [&](UINT key, bool shift) {
        setClipboard(L"");
        ModalSeen seen = keys(edit, key, false, shift);
        EXPECT_TRUE(seen.any);
        EXPECT_EQ(seen.menuItems.size(), 4u);
        if (!seen.menuItems.empty()) {
            EXPECT_EQ(seen.menuItems.back().first, copyItem);
        }
        return std::pair{seen, clipboardText()};
    };

    // In sight: Shift+F10 opens the menu under the caret's line.
    caretAt(OsText::ToWide("生成MD5校验值：") + hexA);
    POINT caret{};
    ::GetCaretPos(&caret);
    ::ClientToScreen(edit, &caret);
    auto [seen, copied] = copiedFromMenu(VK_F10, true);
    EXPECT_EQ(copied, hexA);
    EXPECT_GE(seen.menuPlace.top, caret.y);
    EXPECT_LE(seen.menuPlace.top, caret.y + 40);
    // Out of sight (scrolled to the top): the menu key, the same entry.
    caretAt(L"文件大小：3B");
    ::SendMessageW(edit, EM_LINESCROLL, 0, -10000);
    EXPECT_EQ(copiedFromMenu(VK_APPS, false).second, hexA);
    ::SendMessageW(edit, EM_LINESCROLL, 0, -10000);
    EXPECT_EQ(copiedFromMenu(VK_F10, true).second, hexA);
    // The closing empty line of an entry has no digest: the item is grey.
    ::SetFocus(edit);
    ::SendMessageW(edit, EM_SETSEL, all.find(L"\r\n\r\n") + 2, all.find(L"\r\n\r\n") + 2);
    auto [grey, none] = copiedFromMenu(VK_F10, true);
    ASSERT_FALSE(grey.menuItems.empty());
    EXPECT_TRUE(grey.menuItems.back().second);
    EXPECT_EQ(none, L"");
    // Ctrl+Shift+C: the digest at the caret, no menu.
    caretAt(OsText::ToWide("文件： " + files.back()));
    setClipboard(L"");
    EXPECT_FALSE(keys(edit, 'C', true, true).any);
    EXPECT_EQ(clipboardText(), hexB);
}

// F10 and Alt alone take the menu bar (the system's own handling): Down opens "文件", whose
// last item, "退出", is chosen with Up and Enter.
TEST_F(Win32KeysTest, F10AndAltOpenTheMenuBar) {
    for (const UINT key : {UINT{VK_F10}, UINT{VK_MENU}}) {
        SCOPED_TRACE(key == VK_F10 ? "F10" : "Alt");
        if (key == VK_MENU) {  // a window again: F10 closed the first
            TearDown();
            SetUp();
        }
        const ModalSeen seen = keys(form->Control("edtMd5Log"), key, false, false, key == VK_MENU);
        EXPECT_TRUE(seen.menuBar);
        ASSERT_EQ(seen.menuItems.size(), 11u);
        EXPECT_EQ(seen.menuItems[0].first, L"打开\tCtrl+O");
        EXPECT_EQ(form->Handle(), nullptr);
    }
}
