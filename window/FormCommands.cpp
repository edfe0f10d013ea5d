#include "FormCommands.h"

#include "FormFiles.h"
#include "Texts.h"
#include "Helpers.h"
#include "VerifyRun.h"
#include <utility>

namespace FormCommands {

std::vector<Step> Decide(RunState state, Command command, Stage stage) {
    const bool idle = state == RunState::Idle;
    if (stage == Stage::AfterDialog) {
        // Choosing by the button goes on as Generate, also when the dialog was cancelled.
        if (command == Command::ChooseAndGenerate || command == Command::Verify)
            return {idle ? Step::StartRun : Step::ShowBusy};
        return {};
    }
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
    case Command::ToggleSha256:
        // A run that has started keeps what it computes; the next run follows the setting.
        return {Step::ToggleSha256};
    case Command::CompareClipboard:
        return {Step::CompareClipboard};
    case Command::None:
        break;
    }
    return {};
}

std::string StartFailureText(const std::string& reason) { return Texts::StartFailedMessage(reason); }

void ClipboardChanged(FormHost& host) {
    const std::optional<std::string> text = host.ClipboardText();
    Run::ClipboardDigests.Set(text ? Run::DigestsInText(*text) : Run::ClipboardCandidates{});
}

Run::RunOptions OptionsForRun(const FormHost& host) {
    return {host.Sha256On() || Run::ClipboardDigests.HasSha256()};
}

namespace {

// A message box lists this many names or values at most, then says how many there are.
constexpr std::size_t ListedAtMost = 20;

}  // namespace

std::string ClipboardComparisonText(const Run::ClipboardCandidates& clipboard,
                                    const std::vector<std::string>& matchingPaths) {
    if (clipboard.Empty()) return std::string(Texts::ClipboardEmptyMessage);
    const bool matched = !matchingPaths.empty();
    std::string text(matched ? Texts::ClipboardMatchesMessage : Texts::ClipboardNoMatchMessage);
    const std::vector<std::string>& items = matched ? matchingPaths : clipboard.digests;
    for (std::size_t k = 0; k < items.size() && k < ListedAtMost; ++k)
        text += "\n" + (matched ? items[k] : Helpers::UpperHex(items[k]));
    if (items.size() > ListedAtMost) text += "\n" + Texts::AllCountLine(items.size());
    return text;
}

namespace {

// Carries out the steps of one stage in the run's state now; false when the command ends.
bool performStage(Stage stage, Command command, FormHost& host) {
    for (Step step : Decide(host.Run().CurrentRunState(), command, stage)) {
        switch (step) {
        case Step::ChooseFiles:
            if (auto chosen = host.ChooseFiles()) host.Run().FileList.Replace(std::move(*chosen));
            break;
        case Step::StartRun: {
            const Run::StartResult started = host.Run().StartRun(host.Window(), OptionsForRun(host));
            if (started.busy)
                host.ShowMessage(std::string(Texts::BusyMessage), false);
            else if (!started.error.empty())
                host.ShowMessage(StartFailureText(started.error), true);
            break;
        }
        case Step::ShowBusy:
            host.ShowMessage(std::string(Texts::BusyMessage), false);
            break;
        case Step::RequestStop:
            host.Run().StopRun();
            break;
        case Step::EndRunAtClose:
            host.Run().EndRunAtClose(host.Window());
            break;
        case Step::CloseWindow:
            host.CloseWindow();
            break;
        case Step::ShowAbout:
            host.ShowAbout();
            break;
        case Step::ChooseChecksumFile:
            if (auto chosen = host.ChooseChecksumFile(); !chosen || !FormFiles::LoadChecksumFile(*chosen, host))
                return false;
            break;
        case Step::SaveChecksums:
            FormFiles::SaveChecksums(host);
            break;
        case Step::ToggleSha256:
            host.SetSha256On(!host.Sha256On());
            break;
        case Step::CompareClipboard:
            // Read again now: a change the window was not told of still counts.
            ClipboardChanged(host);
            {
                const auto clipboard = Run::ClipboardDigests.Get();
                host.ShowMessage(
                    ClipboardComparisonText(*clipboard, host.Run().LoggedDigests.PathsWithDigestIn(*clipboard)), false);
            }
            break;
        }
    }
    return true;
}

}  // namespace

void Perform(Command command, FormHost& host) {
    if (performStage(Stage::Start, command, host)) performStage(Stage::AfterDialog, command, host);
}

void OpenNamed(const std::vector<std::string>& names, FormHost& host) {
    if (names.empty()) return;
    if (names.size() == 1 && FormFiles::IsChecksumFile(names[0])) {
        if (FormFiles::LoadChecksumFile(names[0], host)) Perform(Command::Generate, host);
        return;
    }
    const FolderFiles::Listing listing = FolderFiles::List(names);
    host.Run().FileList.Replace(listing.files);
    // The names that are there run at once; the warning does not hold them up.
    Perform(Command::Generate, host);
    const std::string message = FormFiles::NotOpenedMessage(listing);
    if (!message.empty()) host.ShowWarning(message);
}

}  // namespace FormCommands
