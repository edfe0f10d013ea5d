// The native Windows window, driven by messages as a user's clicks would send them; the log
// is read back with WM_GETTEXT. Runs under Wine on the build machine.
#include <gtest/gtest.h>

#include "MainWindow_win.h"  // windows.h first: the other system headers need it

#include <commctrl.h>
#include <shlobj.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FormDescription.h"
#include "OsText_win.h"
#include "AboutBox_win.h"
#include "MainWindow_win.h"
#include "WinSettings.h"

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
        run.FileList.Replace({});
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
                           "比对剪贴板中的校验值", "", "退出"};
    ASSERT_EQ(::GetMenuItemCount(file), 10);
    for (int k = 0; k < 10; ++k) {
        wchar_t text[64] = {};
        ::GetMenuStringW(file, static_cast<UINT>(k), text, 64, MF_BYPOSITION);
        EXPECT_EQ(OsText::ToUtf8(text), items[k]) << k;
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
    EXPECT_FALSE(run.FileList.Entries()[0].Done);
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
    EXPECT_FALSE(itemChecked("N11"));
    menu("N11");
    EXPECT_TRUE(itemChecked("N11"));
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
    EXPECT_TRUE(itemChecked("N11"));
    menu("N11");
    EXPECT_FALSE(itemChecked("N11"));

    // The MD5 of a in the clipboard, as a checksum line: its entry gains the clipboard's line.
    setClipboard(L"900150983cd24fb0d6963f7d28e17f72  a.txt\r\n");
    ASSERT_TRUE(pumpUntil([] { return !ClipboardDigests.Get()->Empty(); }));
    choose({a, other});
    click("Button1");
    ASSERT_TRUE(idle());
    EXPECT_NE(log().find("生成MD5校验值：900150983CD24FB0D6963F7D28E17F72\r\n校验结果：与剪贴板中的值一致\r\n\r\n"),
              std::string::npos)
        << log();
    EXPECT_EQ(log().find("4911E516E5AA21D327512E0C8B197616\r\n校验结果"), std::string::npos) << log();
    menu("N12");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, "与剪贴板中的校验值一致：\n" + a);
    setClipboard(L"nothing");
    menu("N12");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].first, "剪贴板中没有MD5或SHA-256校验值");
    WinSettings::RemoveKeyForTests();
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
    EXPECT_FALSE(run.FileList.Entries()[0].Done);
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
