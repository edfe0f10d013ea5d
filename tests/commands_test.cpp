// The main window's commands decided without a toolkit: state x command -> steps.
#include <gtest/gtest.h>

#include "AboutLink.h"
#include "FormCommands.h"
#include "FormDescription.h"
#include "ProgramStart.h"
#include "WindowStart.h"
#include "ListTesting.h"
#include "NoDialogsHost.h"
#include "Helpers.h"

#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

using namespace FormCommands;
using FormDescription::Command;
using Run::RunState;

namespace {

struct DecisionCase {
    RunState state;
    Command command;
    std::vector<Step> steps;
};

TEST(FormCommands, DecisionTable) {
    const RunState I = RunState::Idle, R = RunState::Running, S = RunState::Stopping;
    const DecisionCase table[] = {
        {I, Command::Generate, {Step::StartRun}},
        {R, Command::Generate, {Step::ShowBusy}},
        {S, Command::Generate, {Step::ShowBusy}},
        {I, Command::ChooseAndGenerate, {Step::ChooseFiles}},  // then Generate, decided after the dialog
        {R, Command::ChooseAndGenerate, {Step::ChooseFiles}},
        {I, Command::Choose, {Step::ChooseFiles}},
        {R, Command::Choose, {Step::ChooseFiles}},
        {I, Command::Stop, {}},
        {R, Command::Stop, {Step::RequestStop}},
        {S, Command::Stop, {}},
        {I, Command::Close, {Step::CloseWindow}},
        {R, Command::Close, {Step::EndRunAtClose, Step::CloseWindow}},
        {S, Command::Close, {Step::EndRunAtClose, Step::CloseWindow}},
        {I, Command::About, {Step::ShowAbout}},
        {R, Command::About, {Step::ShowAbout}},
        {R, Command::None, {}},
        {I, Command::Verify, {Step::ChooseChecksumFile}},  // then Generate, once a checksum file was read
        {R, Command::Verify, {Step::ChooseChecksumFile}},
        {I, Command::SaveChecksums, {Step::SaveChecksums}},
        {R, Command::SaveChecksums, {Step::SaveChecksums}},
        {S, Command::SaveChecksums, {Step::SaveChecksums}},
        {I, Command::ToggleSha256, {Step::ToggleSha256}},  // a run keeps what it computes; the next follows
        {R, Command::ToggleSha256, {Step::ToggleSha256}},
        {I, Command::CompareClipboard, {Step::CompareClipboard}},
        {R, Command::CompareClipboard, {Step::CompareClipboard}},
        {S, Command::CompareClipboard, {Step::CompareClipboard}},
        {I, Command::ChooseFolder, {Step::ChooseFolder}},  // then Generate, once a folder was chosen
        {R, Command::ChooseFolder, {Step::ChooseFolder}},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(testing::Message() << "state " << static_cast<int>(c.state) << ", command "
                                        << static_cast<int>(c.command));
        EXPECT_EQ(Decide(c.state, c.command), c.steps);
        EXPECT_EQ(Decide(c.state, c.command, Stage::Start), c.steps);
    }
    // Once the dialog is closed, in the state then: choosing by the button and a checksum file
    // read go on as Generate; nothing else has a second stage.
    const DecisionCase afterDialog[] = {
        {I, Command::ChooseAndGenerate, {Step::StartRun}},
        {R, Command::ChooseAndGenerate, {Step::ShowBusy}},
        {S, Command::ChooseAndGenerate, {Step::ShowBusy}},
        {I, Command::Verify, {Step::StartRun}},
        {R, Command::Verify, {Step::ShowBusy}},
        {S, Command::Verify, {Step::ShowBusy}},
        {I, Command::ChooseFolder, {Step::StartRun}},
        {R, Command::ChooseFolder, {Step::ShowBusy}},
        {I, Command::Generate, {}},
        {R, Command::Generate, {}},
        {I, Command::Choose, {}},
        {R, Command::Close, {}},
        {I, Command::About, {}},
        {I, Command::SaveChecksums, {}},
        {R, Command::Stop, {}},
    };
    for (const auto& c : afterDialog) {
        SCOPED_TRACE(testing::Message() << "after the dialog: state " << static_cast<int>(c.state) << ", command "
                                        << static_cast<int>(c.command));
        EXPECT_EQ(Decide(c.state, c.command, Stage::AfterDialog), c.steps);
    }
}

TEST(FormCommands, EveryButtonAndMenuItemHasItsCommand) {
    const std::pair<const char*, Command> expected[] = {
        {"Button1", Command::ChooseAndGenerate}, {"btnMake", Command::Generate}, {"btnStop", Command::Stop},
        {"btnclose", Command::Close},           {"N2", Command::Choose},        {"N4", Command::Generate},
        {"N6", Command::Close},                 {"MD51", Command::About},       {"N1", Command::None},
        {"N3", Command::None},                  {"edtMd5Log", Command::None},
        {"VerifyItem", Command::Verify},                {"SaveItem", Command::SaveChecksums},
        {"FolderListItem", Command::ChooseFolder},
    };
    for (const auto& [name, command] : expected) EXPECT_EQ(FormDescription::CommandOf(name), command) << name;
}

// The comparison's three messages; long lists are cut with their count.
TEST(FormCommands, ClipboardComparisonMessages) {
    using Run::DigestsInText;
    const std::string m = "9e107d9d372bb6826bd81d3542a419d6";
    const Run::TLoggedDigests::Held md5Only{3, 0};
    EXPECT_EQ(ClipboardComparisonText(DigestsInText("nothing"), {}, md5Only), "剪贴板中没有MD5或SHA-256校验值");
    EXPECT_EQ(ClipboardComparisonText(DigestsInText("MD5: " + m), {"/a", "/b c"}, md5Only), "与剪贴板中的校验值一致：\n/a\n/b c");
    EXPECT_EQ(ClipboardComparisonText(DigestsInText("MD5: " + m), {}, md5Only),
              "日志中没有与剪贴板中的校验值一致的文件。剪贴板中的校验值：\n9E107D9D372BB6826BD81D3542A419D6");
    std::vector<std::string> many;
    for (int k = 0; k < 25; ++k) many.push_back("/f" + std::to_string(k));
    const std::string text = ClipboardComparisonText(DigestsInText(m), many, md5Only);
    EXPECT_NE(text.find("\n/f19\n…（共 25 个）"), std::string::npos) << text;
    EXPECT_EQ(text.find("/f20"), std::string::npos);
}

// No "no match" where nothing was compared: a SHA-256 against a log without SHA-256 values
// says how to get them, SHA-1 and SHA-512 values are named as never compared, and an empty
// log says so; values that were compared are listed, and only those.
TEST(FormCommands, ClipboardComparisonSaysWhatWasNotCompared) {
    using Run::DigestsInText;
    const std::string m = "9e107d9d372bb6826bd81d3542a419d6";
    const std::string s = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    const std::string sha1 = "da39a3ee5e6b4b0d3255bfef95601890afd80709";
    const std::string noMatch = "日志中没有与剪贴板中的校验值一致的文件。剪贴板中的校验值：\n";
    const std::string how = "请在“文件”菜单中勾选“同时计算SHA-256”，再点“生成摘要”。";
    const std::string noSha = "剪贴板中有SHA-256校验值，但日志中的文件都没有计算SHA-256，未比对。" + how;
    const std::string someSha = "剪贴板中的SHA-256校验值未与日志中 2 个没有计算SHA-256的文件比对。" + how;
    const std::string sha1Note = "剪贴板中有SHA-1校验值，未比对：生成摘要只计算MD5和SHA-256。";
    const struct {
        std::string clip;
        Run::TLoggedDigests::Held held;
        std::string message;
    } table[] = {
        {"SHA256 (x.iso) = " + s, {3, 0}, noSha},
        {"SHA256 (x.iso) = " + s, {3, 1}, noMatch + Helpers::UpperHex(s) + "\n\n" + someSha},
        {"SHA256 (x.iso) = " + s, {3, 3}, noMatch + Helpers::UpperHex(s)},
        {"MD5: " + m + "\nSHA256: " + s, {3, 0}, noMatch + Helpers::UpperHex(m) + "\n\n" + noSha},
        {"SHA1: " + sha1, {3, 3}, sha1Note},
        {"MD5: " + m + "\nSHA1: " + sha1, {3, 0}, noMatch + Helpers::UpperHex(m) + "\n\n" + sha1Note},
        {"sha512: " + s + s.substr(0, 32) + m, {1, 1}, "剪贴板中有SHA-512校验值，未比对：生成摘要只计算MD5和SHA-256。"},
        {"MD5: " + m, {0, 0}, "日志中还没有文件的校验值，无法与剪贴板中的校验值比对。"},
        {"SHA256: " + s, {0, 0}, "日志中还没有文件的校验值，无法与剪贴板中的校验值比对。"},
    };
    for (const auto& c : table) {
        const std::string text = ClipboardComparisonText(DigestsInText(c.clip), {}, c.held);
        EXPECT_EQ(text, c.message) << c.clip << " " << c.held.md5 << "/" << c.held.sha256;
        if (c.held.md5 == 0 || c.held.sha256 == 0) {
            EXPECT_EQ(text.find(Helpers::UpperHex(s)), std::string::npos) << text;
        }
    }
    // A match is a match whatever else the clipboard holds.
    EXPECT_EQ(ClipboardComparisonText(DigestsInText(m + " " + sha1), {"/a"}, {1, 0}), "与剪贴板中的校验值一致：\n/a");
}

// A run computes SHA-256 when the setting is on or the clipboard holds a SHA-256 value.
TEST(FormCommands, WhatARunComputesBesideMd5) {
    struct Host final : NoDialogsHost {
        bool on = false;
        std::string clip;
        Run::TDigestRun& Run() override { return run; }
        bool Sha256On() const override { return on; }
        Run::TDigestRun run;
        void SetSha256On(bool v) override { on = v; }
        FormCommands::ClipboardRead ReadClipboard() override {
            return {FormCommands::ClipboardRead::State::Text, clip};
        }
    } host;
    const std::string s = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    const struct {
        bool on;
        std::string clip;
        bool sha256;
    } table[] = {{false, "", false}, {true, "", true}, {false, "MD5 9e107d9d372bb6826bd81d3542a419d6", false},
                 {false, "sha256: " + s, true}, {false, s + "0", false}};
    for (const auto& c : table) {
        host.on = c.on;
        host.clip = c.clip;
        ClipboardChanged(host);
        EXPECT_EQ(OptionsForRun(host).sha256, c.sha256) << c.clip;
    }
    Perform(Command::ToggleSha256, host);
    EXPECT_TRUE(host.on);
    host.clip.clear();
    ClipboardChanged(host);
    EXPECT_TRUE(host.run.ClipboardDigests()->Empty());
}

// The About box's link: only a web address, trimmed, goes to the browser; anything else, or
// an address the browser did not take, is a message and the box stays open.
TEST(FormCommands, AboutLinkOpensOnlyAWebAddress) {
    const std::string BadAddressMessage = "不是有效的网址：";
    const std::string OpenFailedMessage = "无法打开网址：";
    const struct {
        std::string caption;
        bool taken;                  // what the browser answers
        std::vector<std::string> opened;
        std::optional<std::string> failure;
    } table[] = {
        {" \t https://filemd5.example.org/about \r\n", true, {"https://filemd5.example.org/about"}, std::nullopt},
        {"http://filemd5.example.org", true, {"http://filemd5.example.org"}, std::nullopt},
        {"https://filemd5.example.org/", false, {"https://filemd5.example.org/"},
         OpenFailedMessage + "https://filemd5.example.org/"},
        {"file:///c:/windows/system32/calc.exe", true, {}, BadAddressMessage + "file:///c:/windows/system32/calc.exe"},
        {"  not an address ", true, {}, BadAddressMessage + "not an address"},
        {"https://a.example/x\"y", true, {}, BadAddressMessage + "https://a.example/x\"y"},
        {"https://", true, {}, BadAddressMessage + "https://"},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.caption);
        std::vector<std::string> opened;
        const auto failure = FollowLink(c.caption, [&](std::string_view address) {
            opened.emplace_back(address);
            return c.taken;
        });
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(failure, c.failure);
    }
}

// A start: the command line's names go to a running window, or this start shows its window,
// runs over them, serves the window and ends with the loop's status; the window goes last,
// also when the loop ends by an exception.
TEST(FormCommands, ProgramStartAndEnd) {
    struct Parts final : ProgramParts {
        bool takenElsewhere = false;
        bool loopThrows = false;
        std::vector<std::string> calls;
        std::vector<std::vector<std::string>> names;
        bool HandOver(const std::vector<std::string>& n) override {
            calls.push_back("hand over");
            names.push_back(n);
            return takenElsewhere;
        }
        Run::TDigestRun* shownRun = nullptr;
        void ShowWindow(Run::TDigestRun& r) override {
            calls.push_back("show");
            shownRun = &r;
        }
        void OpenNamed(const std::vector<std::string>& n) override {
            calls.push_back("open");
            names.push_back(n);
        }
        int EventLoop() override {
            calls.push_back("loop");
            if (loopThrows) throw std::runtime_error("loop");
            return 7;
        }
        void DestroyWindow() override { calls.push_back("destroy"); }
    };
#ifdef _WIN32
    const std::string file = "C:\\d\\a.bin";
#else
    const std::string file = "/d/a.bin";
#endif
    const std::vector<std::string> arguments{"filemd5", "--", file};
    Run::TDigestRun run;

    Parts elsewhere;
    elsewhere.takenElsewhere = true;
    EXPECT_EQ(RunProgram(arguments, "/", run, elsewhere), 0);
    EXPECT_EQ(elsewhere.calls, (std::vector<std::string>{"hand over"}));
    EXPECT_EQ(elsewhere.names, (std::vector<std::vector<std::string>>{{file}}));

    Parts here;
    EXPECT_EQ(RunProgram(arguments, "/", run, here), 7);
    EXPECT_EQ(here.calls, (std::vector<std::string>{"hand over", "show", "open", "loop", "destroy"}));
    EXPECT_EQ(here.names, (std::vector<std::vector<std::string>>{{file}, {file}}));
    EXPECT_EQ(here.shownRun, &run);  // the window shows the program's run

    Parts alone;
    EXPECT_EQ(RunProgram({"filemd5"}, "/", run, alone), 7);
    EXPECT_EQ(alone.names, (std::vector<std::vector<std::string>>{{}, {}}));  // asked, though: it becomes the one

    Parts failing;
    failing.loopThrows = true;
    EXPECT_THROW(RunProgram(arguments, "/", run, failing), std::runtime_error);
    EXPECT_EQ(failing.calls, (std::vector<std::string>{"hand over", "show", "open", "loop", "destroy"}));
}

// The classic menu keeps its items and names; the added ones come before the separator above
// 退出, which stays the last item of 文件.
TEST(FormCommands, AddedMenuItemsComeBeforeTheLastSeparator) {
    const char* names[] = {"N1", "N2", "N3", "N4", "ListsSeparator", "VerifyItem", "SaveItem", "Sha256Item",
                           "CompareClipboardItem", "FolderListItem", "N5", "N6", "N7", "MD51"};
    const auto menu = FormDescription::Menu();
    ASSERT_EQ(menu.size(), std::size(names));
    for (std::size_t k = 0; k < menu.size(); ++k) EXPECT_EQ(menu[k].name, names[k]);
    for (std::size_t k = 4; k <= 11; ++k) EXPECT_EQ(menu[k].parent, "N1");
    EXPECT_EQ(menu[5].caption, "校验MD5文件...");
    EXPECT_EQ(menu[6].caption, "保存MD5文件...");
    EXPECT_EQ(menu[7].caption, "同时计算SHA-256");
    EXPECT_TRUE(menu[7].check);
    EXPECT_EQ(menu[8].caption, "比对剪贴板中的校验值");
    EXPECT_EQ(menu[9].caption, "为文件夹生成校验文件...");
    EXPECT_EQ(menu[10].caption, "-");
    EXPECT_EQ(menu[11].caption, "退出");
    EXPECT_EQ(FormDescription::CommandOf("Sha256Item"), Command::ToggleSha256);
    EXPECT_EQ(FormDescription::CommandOf("CompareClipboardItem"), Command::CompareClipboard);
    std::vector<std::string_view> file;
    for (const auto& item : menu)
        if (item.parent == "N1") file.push_back(item.caption);
    EXPECT_EQ(file, (std::vector<std::string_view>{"打开", "-", "生成搞要", "-", "校验MD5文件...", "保存MD5文件...",
                                                   "同时计算SHA-256", "比对剪贴板中的校验值", "为文件夹生成校验文件...", "-", "退出"}));
}

// Both front ends make their menus by one walk: each menu of the bar, then its items in
// order, every item numbered as MenuItemId numbers it (the Win32 command ids).
TEST(FormCommands, TheMenuIsBuiltOnceForEveryFrontEnd) {
    struct Recorder final : FormDescription::MenuBuilder {
        std::vector<std::string> made;
        void AddMenu(const FormDescription::MenuItem& m) override { made.push_back("menu " + std::string(m.name)); }
        void AddSeparator(const FormDescription::MenuItem& m) override {
            made.push_back("- " + std::string(m.name));
        }
        void AddItem(const FormDescription::MenuItem& m, unsigned id) override {
            made.push_back(std::string(m.name) + " " + std::to_string(id));
            EXPECT_EQ(FormDescription::MenuItemId(m.name), id);
            EXPECT_NE(m.command, Command::None) << m.name;
        }
    } recorder;
    FormDescription::BuildMenu(recorder);
    EXPECT_EQ(recorder.made,
              (std::vector<std::string>{"menu N1", "N2 1001", "- N3", "N4 1003", "- ListsSeparator", "VerifyItem 1005",
                                        "SaveItem 1006", "Sha256Item 1007", "CompareClipboardItem 1008",
                                        "FolderListItem 1009", "- N5", "N6 1011", "menu N7", "MD51 1013"}));
    EXPECT_EQ(FormDescription::MenuItemId("N1"), FormDescription::FirstMenuId);
    EXPECT_EQ(FormDescription::MenuItemId("nothing"), 0u);
    EXPECT_EQ(FormDescription::CheckItemOf(Command::ToggleSha256), "Sha256Item");
    EXPECT_EQ(FormDescription::CheckItemOf(Command::Close), "");
}

// Every window starts the same way: an empty log record, SHA-256 as the user left it (shown,
// not written back), the clipboard read once; the check item stores what it turns to.
TEST(FormCommands, AWindowStartsWithItsSettingAndTheClipboard) {
    struct Host final : NoDialogsHost {
        Run::TDigestRun run;
        bool on = false, stored = false;
        int stores = 0;
        FormCommands::ClipboardRead clip;
        Run::TDigestRun& Run() override { return run; }
        bool Sha256On() const override { return on; }
        void SetSha256On(bool v) override { on = v; }
        bool StoredSha256On() override { return stored; }
        void StoreSha256On(bool v) override { stored = v, ++stores; }
        FormCommands::ClipboardRead ReadClipboard() override { return clip; }
    };
    const std::string md5 = "9e107d9d372bb6826bd81d3542a419d6";
    using State = FormCommands::ClipboardRead::State;
    const struct {
        bool stored;
        FormCommands::ClipboardRead clip;
        std::size_t clipboardValues;
    } table[] = {{true, {State::Text, md5}, 1}, {false, {State::Text, md5}, 1}, {true, {State::Own, md5}, 0},
                 {false, {State::NoText, {}}, 0}};
    for (const auto& c : table) {
        Host host;
        host.run.LoggedDigests().Add("/a", {md5});
        host.run.LoggedDigests().Logged({"a"}, md5);
        host.stored = c.stored;
        host.on = !c.stored;
        host.clip = c.clip;
        EXPECT_EQ(StartWindow(host), c.clip.state);
        EXPECT_EQ(host.on, c.stored);
        EXPECT_EQ(host.stores, 0);
        EXPECT_EQ(host.run.LoggedDigests().DigestsHeld().md5, 0u);
        EXPECT_FALSE(host.run.LoggedDigests().DigestAtLine(0));
        EXPECT_EQ(host.run.ClipboardDigests()->digests.size(), c.clipboardValues);
        Perform(Command::ToggleSha256, host);
        EXPECT_EQ(host.on, !c.stored);
        EXPECT_EQ(host.stored, !c.stored);
        EXPECT_EQ(host.stores, 1);
    }
    // A clipboard another program holds leaves the digests as they were: the front end reads again.
    Host host;
    host.run.SetClipboardDigests(Run::DigestsInText(md5));
    host.clip = {State::Busy, {}};
    EXPECT_EQ(StartWindow(host), State::Busy);
    EXPECT_EQ(host.run.ClipboardDigests()->digests.size(), 1u);
}

}  // namespace

namespace {

using namespace listtesting;
using Run::TDigestRun;

// Nor does anything leave a command: it becomes a message, and the window goes on.
TEST(FormCommandsGuard, AnExceptionInACommandBecomesAMessage) {
    class ThrowingHost final : public NoDialogsHost {
    public:
        explicit ThrowingHost(TDigestRun& run) : run_(run) {}
        TDigestRun& Run() override { return run_; }
        std::optional<std::string> ChooseChecksumFile() override { throw std::bad_alloc(); }
        std::optional<std::string> ChooseSaveFile() override { throw std::runtime_error("no room"); }
        void ShowMessage(const std::string& text, bool error) override { messages.push_back({text, error}); }
        std::vector<std::pair<std::string, bool>> messages;

    private:
        TDigestRun& run_;
    };
    TDigestRun run;
    run.LoggedDigests().Add("/a", {H});
    ThrowingHost host(run);
    FormCommands::Perform(FormDescription::Command::Verify, host);
    FormCommands::Perform(FormDescription::Command::SaveChecksums, host);
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[0], (std::pair<std::string, bool>{"操作未能完成：\n内存不足", true}));
    EXPECT_EQ(host.messages[1], (std::pair<std::string, bool>{"操作未能完成：\nno room", true}));
}

}  // namespace
