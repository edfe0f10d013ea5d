// The native Windows window, driven through its commands with the window's own message
// loop (under Wine on a virtual display): the controls the tables describe, a whole run into
// the log with the progress message, and closing in the middle of a run.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "TestFiles.h"
#include "UnitMd5Main_win.h"
#include "UnitPubFunctions.h"

#include <commctrl.h>

using namespace UnitMd5Main;
using FormDescription::Command;

namespace {

std::string textOf(HWND control) {
    const int n = GetWindowTextLengthW(control);
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), n + 1)));
    return testfiles::Utf8(std::filesystem::path(text));
}

// Runs the window's messages until done() holds or the time is up.
bool pumpUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

class FormMainWin : public ::testing::Test {
protected:
    void SetUp() override {
        md5ForHtml::StopFlag = false;
        ASSERT_TRUE(form.Create(GetModuleHandleW(nullptr))) << "no window: is there a display?";
    }
    void TearDown() override {
        if (form.Handle() != nullptr) DestroyWindow(form.Handle());
        ASSERT_TRUE(WaitForWorkerEnd(std::chrono::seconds(30)));
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);  // the quit message
    }
    void Choose(std::vector<std::string> paths) {
        form.SetFileChooser([paths] { return std::optional<std::vector<std::string>>(paths); });
    }
    testfiles::ScratchDir dir;
    TFormMain form;
};

TEST_F(FormMainWin, ControlsCaptionsAndMenuFromTheTables) {
    for (const FormDescription::Control& c : FormDescription::MainControls()) {
        SCOPED_TRACE(std::string(c.name));
        HWND h = form.Control(c.name);
        ASSERT_NE(h, nullptr);
        if (c.kind == FormDescription::Kind::Button || c.kind == FormDescription::Kind::GroupBox ||
            c.kind == FormDescription::Kind::Label) {
            EXPECT_EQ(textOf(h), std::string(c.caption));
        }
    }
    EXPECT_EQ(GetParent(form.Control("ProgressBar1")), form.Control("StatusBar1"));
    EXPECT_EQ(textOf(form.Handle()), std::string(FormDescription::MainCaption));
    // The menu: two popups with their items, separators where the table has them.
    HMENU bar = GetMenu(form.Handle());
    ASSERT_EQ(GetMenuItemCount(bar), 2);
    EXPECT_EQ(GetMenuItemCount(GetSubMenu(bar, 0)), 5);
    EXPECT_EQ(GetMenuItemCount(GetSubMenu(bar, 1)), 1);
    // The log takes more than the edit control's default 32,767 characters.
    EXPECT_GT(SendMessageW(form.Control("edtMd5Log"), EM_GETLIMITTEXT, 0, 0), 1 << 20);
}

TEST_F(FormMainWin, ARunFillsTheLogAndTheProgress) {
    const auto small = testfiles::RandomBytes(1000, 1);
    const auto large = testfiles::RandomBytes(3u << 20, 2);
    const std::string a = testfiles::Utf8(dir.Write("小 文件", small));
    const std::string missing = testfiles::Utf8(dir.path() / "missing");
    const std::string b = testfiles::Utf8(dir.Write("large", large));
    Choose({a, missing, b});
    form.Command(Command::ChooseAndGenerate);
    ASSERT_TRUE(pumpUntil([] { return !WorkerActive.load(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(pumpUntil([&] { return textOf(form.Control("edtMd5Log")).find("large") != std::string::npos; },
                          std::chrono::seconds(10)));

    const std::string log = textOf(form.Control("edtMd5Log"));
    auto upper = [](std::string hex) {
        for (char& ch : hex) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return hex;
    };
    // A file gone since it was chosen gets no entry; the others one each, in order.
    const std::string expected = "文件： " + a + "\r\n文件大小：1000B\r\n生成MD5校验值：" +
                                 upper(testfiles::ReferenceHex(small.data(), small.size())) + "\r\n\r\n" +
                                 "文件： " + b + "\r\n文件大小：3.00MB\r\n生成MD5校验值：" +
                                 upper(testfiles::ReferenceHex(large.data(), large.size())) + "\r\n\r\n";
    EXPECT_EQ(log, expected);
    EXPECT_EQ(textOf(form.Control("edtFileName")), b);
    // The last file's progress message brought the bar to its end and the text to its size.
    HWND bar = form.Control("ProgressBar1");
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), BarSteps(3 << 20));
    EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, 0), BarSteps(3 << 20));
    wchar_t panel[64] = {};
    SendMessageW(form.Control("StatusBar1"), SB_GETTEXTW, FormDescription::ProgressTextPanel,
                 reinterpret_cast<LPARAM>(panel));
    EXPECT_EQ(testfiles::Utf8(std::filesystem::path(panel)), "3.00MB->>3.00MB");
}

TEST_F(FormMainWin, ClosingInTheMiddleOfARunEndsIt) {
    const std::string big = testfiles::Utf8(dir.Sparse("big", std::int64_t{4} << 30));
    Choose({big});
    form.Command(Command::ChooseAndGenerate);
    HWND bar = form.Control("ProgressBar1");
    ASSERT_TRUE(pumpUntil([&] { return SendMessageW(bar, PBM_GETPOS, 0, 0) > 0; }, std::chrono::seconds(60)));
    SendMessageW(form.Handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(form.Handle(), nullptr);  // the window is gone at once
    EXPECT_TRUE(md5ForHtml::StopFlag.load());
    EXPECT_TRUE(WaitForWorkerEnd(std::chrono::seconds(30)));
}

// Waits for this program's message box with the given caption, returns its texts and
// answers it with OK.
std::vector<std::string> answerMessageBox(const std::string& caption) {
    const std::wstring title = std::filesystem::path(std::u8string(caption.begin(), caption.end())).wstring();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (HWND box = FindWindowW(L"#32770", title.c_str())) {
            std::vector<std::string> texts;
            EnumChildWindows(
                box,
                [](HWND child, LPARAM out) {
                    reinterpret_cast<std::vector<std::string>*>(out)->push_back(textOf(child));
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&texts));
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            return texts;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

// Generate during a run: the busy message, with the application's title, and nothing new
// started; the run goes on while the message is shown.
TEST_F(FormMainWin, GenerateDuringARunShowsTheBusyMessage) {
    const std::string big = testfiles::Utf8(dir.Sparse("big", std::int64_t{2} << 30));
    Choose({big});
    form.Command(Command::ChooseAndGenerate);
    ASSERT_EQ(CurrentRunState(), RunState::Running);
    auto answered = std::async(std::launch::async, [] { return answerMessageBox(std::string(FormDescription::ApplicationTitle)); });
    form.Command(Command::Generate);  // modal: returns once the box was answered
    const std::vector<std::string> texts = answered.get();
    EXPECT_NE(std::find(texts.begin(), texts.end(), std::string(FormDescription::BusyMessage)), texts.end());
    EXPECT_EQ(ForTests::MostWorkersAlive(), 1);
    form.Command(Command::Stop);
    ASSERT_TRUE(pumpUntil([] { return !WorkerActive.load(); }, std::chrono::seconds(60)));
}

}  // namespace
