#include "FormCommands.h"

#include "FormFiles.h"
#include <utility>

namespace FormCommands {

std::vector<Step> Decide(RunState state, Command command) {
    const bool idle = state == RunState::Idle;
    switch (command) {
    case Command::Generate:
        return {idle ? Step::StartRun : Step::ShowBusy};
    case Command::ChooseAndGenerate:
        // The dialog runs in every state; what follows is decided after it.
        return {Step::ChooseFiles};
    case Command::Choose:
        return {Step::ChooseFiles};
    case Command::Stop:
        if (state == RunState::Running) return {Step::RequestStop};
        return {};
    case Command::Close:
        if (idle) return {Step::CloseWindow};
        return {Step::EndRunAtClose, Step::CloseWindow};
    case Command::About:
        return {Step::ShowAbout};
    case Command::Verify:
        return {Step::ChooseChecksumFile};
    case Command::SaveChecksums:
        return {Step::SaveChecksums};
    case Command::None:
        break;
    }
    return {};
}

std::string StartFailureText(const std::string& reason) { return "无法开始生成摘要：" + reason; }

void Perform(Command command, FormHost& host) {
    bool verifyLoaded = false;
    for (Step step : Decide(UnitMd5Main::CurrentRunState(), command)) {
        switch (step) {
        case Step::ChooseFiles:
            if (auto chosen = host.ChooseFiles()) UnitMd5Main::FileList.Replace(std::move(*chosen));
            break;
        case Step::StartRun: {
            const UnitMd5Main::StartResult started = UnitMd5Main::StartRun(host.Window());
            if (started.busy)
                host.ShowMessage(std::string(FormDescription::BusyMessage), false);
            else if (!started.error.empty())
                host.ShowMessage(StartFailureText(started.error), true);
            break;
        }
        case Step::ShowBusy:
            host.ShowMessage(std::string(FormDescription::BusyMessage), false);
            break;
        case Step::RequestStop:
            UnitMd5Main::StopRun();
            break;
        case Step::EndRunAtClose:
            UnitMd5Main::EndRunAtClose(host.Window());
            break;
        case Step::CloseWindow:
            host.CloseWindow();
            break;
        case Step::ShowAbout:
            host.ShowAbout();
            break;
        case Step::ChooseChecksumFile:
            if (auto chosen = host.ChooseChecksumFile()) verifyLoaded = FormFiles::LoadChecksumFile(*chosen, host);
            break;
        case Step::SaveChecksums:
            FormFiles::SaveChecksums(host);
            break;
        }
    }
    if (verifyLoaded) Perform(Command::Generate, host);
    // Choosing by the button goes on as Generate, also when the dialog was cancelled.
    if (command == Command::ChooseAndGenerate) Perform(Command::Generate, host);
}

void OpenNamed(const std::vector<std::string>& names, FormHost& host) {
    if (names.empty()) return;
    if (names.size() == 1 && FormFiles::IsChecksumFile(names[0])) {
        if (FormFiles::LoadChecksumFile(names[0], host)) Perform(Command::Generate, host);
        return;
    }
    const FolderFiles::Listing listing = FolderFiles::List(names);
    UnitMd5Main::FileList.Replace(listing.files);
    // The names that are there run at once; the warning does not hold them up.
    Perform(Command::Generate, host);
    const std::string message = FormFiles::NotOpenedMessage(listing);
    if (!message.empty()) host.ShowWarning(message);
}

}  // namespace FormCommands
