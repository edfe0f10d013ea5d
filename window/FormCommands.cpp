#include "FormCommands.h"

#include "DigestKinds.h"
#include "FormFiles.h"
#include "Texts.h"
#include "Helpers.h"
#include "VerifyRun.h"
#include <algorithm>
#include <new>
#include <utility>

namespace FormCommands {

std::vector<Step> Decide(RunState state, Command command, Stage stage) {
    const bool idle = state == RunState::Idle;
    if (stage == Stage::AfterDialog) {
        // Choosing by the button goes on as Generate, also when the dialog was cancelled.
        if (command == Command::ChooseAndGenerate || command == Command::Verify || command == Command::ChooseFolder)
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
    case Command::ChooseFolder:
        return {Step::ChooseFolder};
    case Command::None:
        break;
    }
    return {};
}

std::string StartFailureText(const std::string& reason) { return Texts::StartFailedMessage(reason); }

ClipboardRead::State ClipboardChanged(FormHost& host) {
    ClipboardRead read = host.ReadClipboard();
    if (read.state == ClipboardRead::State::Busy) return read.state;
    host.Run().SetClipboardDigests(read.state == ClipboardRead::State::Text ? Run::DigestsInText(read.text)
                                                                             : Run::ClipboardCandidates{});
    return read.state;
}

Run::RunOptions OptionsForRun(FormHost& host) {
    return {host.Sha256On() || host.Run().ClipboardDigests()->HasSha256()};
}

namespace {

// A message box lists this many names or values at most, then says how many there are.
constexpr std::size_t ListedAtMost = 20;

void appendList(std::string& text, const std::vector<std::string>& items, bool upperHex) {
    for (std::size_t k = 0; k < items.size() && k < ListedAtMost; ++k)
        text.append("\n").append(upperHex ? Helpers::UpperHex(items[k]) : items[k]);
    if (items.size() > ListedAtMost) text.append("\n").append(Texts::AllCountLine(items.size()));
}

}  // namespace

std::string ClipboardComparisonText(const Run::ClipboardCandidates& clipboard,
                                    const std::vector<std::string>& matchingPaths, Run::TLoggedDigests::Held held) {
    if (clipboard.Empty()) return std::string(Texts::ClipboardEmptyMessage);
    if (!matchingPaths.empty()) {
        std::string text(Texts::ClipboardMatchesMessage);
        appendList(text, matchingPaths, false);
        return text;
    }
    // No file matches. Say so only of the values that met a digest of their kind: a value
    // of a kind the log does not hold was not compared, and the user is told how to compare it.
    if (held.md5 == 0) return std::string(Texts::ClipboardNothingLoggedMessage);
    std::vector<std::string> compared;
    bool sha256Found = false;
    for (const std::string& d : clipboard.digests) {
        const bool sha256 = d.size() == DigestKinds::Of(DigestKinds::Kind::Sha256).hexDigits;
        sha256Found = sha256Found || sha256;
        if (!sha256 || held.sha256 > 0) compared.push_back(d);
    }
    std::vector<std::string> paragraphs;
    if (!compared.empty()) {
        std::string text(Texts::ClipboardNoMatchMessage);
        appendList(text, compared, true);
        paragraphs.push_back(std::move(text));
    }
    if (sha256Found && held.sha256 < held.md5)
        paragraphs.push_back(Texts::ClipboardSha256NotComparedMessage(held.md5 - held.sha256, held.md5));
    // Each kind of value that was not compared, named once.
    for (const DigestKinds::Row& r : DigestKinds::Rows)
        if (std::any_of(clipboard.others.begin(), clipboard.others.end(),
                        [&r](const std::string& d) { return d.size() == r.hexDigits; }))
            paragraphs.push_back(Texts::ClipboardNotComparedMessage(r.shown));
    std::string text;
    for (const std::string& p : paragraphs) text += (text.empty() ? "" : "\n\n") + p;
    return text;
}

namespace {

// Carries out the steps of one stage in the run's state now; false when the command ends.
bool performStage(Stage stage, Command command, FormHost& host) {
    for (Step step : Decide(host.Run().CurrentRunState(), command, stage)) {
        switch (step) {
        case Step::ChooseFiles:
            if (auto chosen = host.ChooseFiles()) host.Run().ReplaceFileList(std::move(*chosen));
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
        case Step::ChooseFolder: {
            const auto chosen = host.ChooseFolder();
            if (!chosen) return false;
            // What the walk could not enter is said in the log, before the files.
            FolderFiles::Listing listing = FolderFiles::List({*chosen});
            host.Run().ReplaceFileList(listing.files.ToVector(), FolderFiles::ProblemsEntry(listing));
            break;
        }
        case Step::ToggleSha256: {
            const bool on = !host.Sha256On();
            host.SetSha256On(on);
            host.StoreSha256On(on);
            break;
        }
        case Step::CompareClipboard:
            // Read again now: a change the window was not told of still counts.
            switch (ClipboardChanged(host)) {
            case ClipboardRead::State::Own:
                host.ShowMessage(std::string(Texts::ClipboardOwnMessage), false);
                break;
            case ClipboardRead::State::Busy:
                host.ShowMessage(std::string(Texts::ClipboardBusyMessage), false);
                break;
            case ClipboardRead::State::Text:
            case ClipboardRead::State::NoText: {
                const auto clipboard = host.Run().ClipboardDigests();
                const Run::TLoggedDigests& logged = host.Run().LoggedDigests();
                host.ShowMessage(
                    ClipboardComparisonText(*clipboard, logged.PathsWithDigestIn(*clipboard), logged.DigestsHeld()),
                    false);
                break;
            }
            }
            break;
        }
    }
    return true;
}

}  // namespace

namespace {
void openNamed(const std::vector<std::string>& names, FormHost& host);
}  // namespace

std::string UnexpectedReason(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return std::string(Texts::OutOfMemoryReason);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return std::string(Texts::OutOfMemoryReason);
}

bool Guarded(FormHost& host, const std::function<void()>& step) noexcept {
    try {
        step();
        return true;
    } catch (...) {
        try {
            host.ShowMessage(std::string(Texts::UnexpectedErrorMessage) + "\n" + UnexpectedReason(std::current_exception()),
                             true);
        } catch (...) {  // not even the message fits: the window still goes on
        }
    }
    return false;
}

void Perform(Command command, FormHost& host) {
    Guarded(host, [&] {
        if (performStage(Stage::Start, command, host)) performStage(Stage::AfterDialog, command, host);
    });
}

void OpenNamed(const std::vector<std::string>& names, FormHost& host) {
    Guarded(host, [&] { openNamed(names, host); });
}

namespace {

void openNamed(const std::vector<std::string>& names, FormHost& host) {
    if (names.empty()) return;
    if (names.size() == 1 && FormFiles::IsChecksumFile(names[0])) {
        if (FormFiles::LoadChecksumFile(names[0], host)) Perform(Command::Generate, host);
        return;
    }
    const FolderFiles::Listing listing = FolderFiles::List(names);
    host.Run().ReplaceFileList(listing.files.ToVector(), FolderFiles::ProblemsEntry(listing));
    // The names that are there run at once; the warning does not hold them up.
    Perform(Command::Generate, host);
    const std::string message = FormFiles::NotOpenedMessage(listing);
    if (!message.empty()) host.ShowWarning(message);
}

}  // namespace

}  // namespace FormCommands
