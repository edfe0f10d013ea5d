// The main window's commands decided without a toolkit: state x command -> steps.
#include <gtest/gtest.h>

#include "FormCommands.h"
#include "FormDescription.h"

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
    };
    for (const auto& [name, command] : expected) EXPECT_EQ(FormDescription::CommandOf(name), command) << name;
}

}  // namespace
