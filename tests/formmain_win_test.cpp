// The native Windows window, driven by messages as a user's clicks would send them; the log
// is read back with WM_GETTEXT. Runs under Wine on the build machine.
#include <gtest/gtest.h>

#include "UnitMd5Main_win.h"  // windows.h first: the other system headers need it

#include <commctrl.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FormDescription.h"
#include "OsText_win.h"
#include "UnitMd5About_win.h"
#include "UnitMd5Main_win.h"

using namespace UnitMd5Main;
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
        FileList.Replace({});
        form = std::make_unique<TFormMain>(::GetModuleHandleW(nullptr));
        form->SetMessageShower([this](const std::string& text, bool error) { messages.push_back({text, error}); });
        ::ShowWindow(form->Handle(), SW_SHOWNOACTIVATE);
    }
    void TearDown() override {
        if (!form) return;  // no window could be made; SetUp said why
        if (form->Handle() != nullptr) ::SendMessageW(form->Handle(), WM_CLOSE, 0, 0);
        ASSERT_TRUE(WaitForWorkerEnd(std::chrono::seconds(20)));
        form.reset();
    }
    void choose(std::vector<std::string> paths) {
        form->SetFileChooser([paths] { return std::optional<std::vector<std::string>>(paths); });
    }
    void click(const char* button) { ::SendMessageW(form->Control(button), BM_CLICK, 0, 0); }
    void menu(const char* item) { ::SendMessageW(form->Handle(), WM_COMMAND, MAKEWPARAM(form->MenuCommand(item), 0), 0); }
    bool idle() {
        return pumpUntil([this] { return !WorkerActive.load() && form->UpdatesShown(); });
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
    const char* items[] = {"打开", "", "生成搞要", "", "退出"};
    for (int k = 0; k < 5; ++k) {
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
    EXPECT_EQ(messages[0].first, std::string(FormDescription::BusyMessage));
    EXPECT_FALSE(messages[0].second);
    click("btnStop");
    ASSERT_TRUE(idle());
    EXPECT_EQ(entriesFor(big), 0);
    EXPECT_FALSE(FileList.Entries()[0].Done);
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

TEST_F(Win32FormTest, ClosingDuringARunIsImmediate) {
    const std::string big = dir.Zeros("big", std::int64_t{4} << 30);
    choose({big});
    click("Button1");
    ASSERT_TRUE(pumpUntil([&] { return barPosition() > 0; }));
    click("btnclose");
    EXPECT_EQ(form->Handle(), nullptr);  // gone at once, without waiting for the worker
    // The worker ends within a block; the limit only keeps a hang from stalling the test.
    EXPECT_TRUE(WaitForWorkerEnd(std::chrono::seconds(20)));
    EXPECT_FALSE(FileList.Entries()[0].Done);
}

TEST(Win32AboutBox, TextsAndLink) {
    TFormMain form(::GetModuleHandleW(nullptr));
    UnitMd5About::TAboutBox box(::GetModuleHandleW(nullptr), form.Handle());
    EXPECT_EQ(textOf(box.Handle()), "关于" + std::string(FormDescription::ApplicationTitle));
    EXPECT_EQ(textOf(box.Control("ProductName")), std::string(FormDescription::ApplicationTitle));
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
