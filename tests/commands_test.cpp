// The main window's commands decided without a toolkit: state x command -> steps.
#include <gtest/gtest.h>

#include "FormCommands.h"
#include "FormDescription.h"

#include <string_view>
#include <vector>

using namespace FormCommands;
using FormDescription::Command;
using UnitMd5Main::RunState;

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
    };
    for (const auto& c : table) {
        SCOPED_TRACE(testing::Message() << "state " << static_cast<int>(c.state) << ", command "
                                        << static_cast<int>(c.command));
        EXPECT_EQ(Decide(c.state, c.command), c.steps);
    }
}

TEST(FormCommands, EveryButtonAndMenuItemHasItsCommand) {
    const std::pair<const char*, Command> expected[] = {
        {"Button1", Command::ChooseAndGenerate}, {"btnMake", Command::Generate}, {"btnStop", Command::Stop},
        {"btnclose", Command::Close},           {"N2", Command::Choose},        {"N4", Command::Generate},
        {"N6", Command::Close},                 {"MD51", Command::About},       {"N1", Command::None},
        {"N3", Command::None},                  {"edtMd5Log", Command::None},
        {"N9", Command::Verify},                {"N10", Command::SaveChecksums},
    };
    for (const auto& [name, command] : expected) EXPECT_EQ(FormDescription::CommandOf(name), command) << name;
}

// The classic items keep their names and order; the added ones go before the separator
// above 退出, which stays the last item of 文件.
TEST(FormCommands, AddedMenuItemsComeBeforeTheSeparatorAboveExit) {
    const char* names[] = {"N1", "N2", "N3", "N4", "N8", "N9", "N10", "N5", "N6", "N7", "MD51"};
    const auto menu = FormDescription::Menu();
    ASSERT_EQ(menu.size(), std::size(names));
    for (std::size_t k = 0; k < menu.size(); ++k) EXPECT_EQ(menu[k].name, names[k]);
    std::vector<std::string_view> file;
    for (const auto& item : menu)
        if (item.parent == "N1") file.push_back(item.caption);
    EXPECT_EQ(file, (std::vector<std::string_view>{"打开", "-", "生成搞要", "-", "校验MD5文件...", "保存MD5文件...", "-",
                                                   "退出"}));
}

}  // namespace
