// What each command of the main window does in each state of the run, written once for
// every front end. The front end maps its events to a Command (FormDescription::CommandOf),
// and Perform() decides and carries the steps out through the front end's FormHost.
#pragma once

#include <exception>
#include <functional>

#include <optional>
#include <string>
#include <vector>

#include "ClipboardDigests.h"
#include "DigestRun.h"
#include "FormDescription.h"
#include "FormHost.h"

namespace FormCommands {

using FormDescription::Command;
using Run::RunState;

enum class Step {
    ChooseFiles,    // the file dialog; confirmed, its files replace the list
    StartRun,       // a worker over the list
    ShowBusy,       // the busy message, nothing started
    RequestStop,    // the run stops before its next block
    EndRunAtClose,  // the run ends at once and the window stops serving it
    CloseWindow,
    ShowAbout,
    ChooseChecksumFile,  // the dialog for checksum files; a file read, its list replaces the list,
                         // else the command ends here
    SaveChecksums,       // the save dialog; the log's digests written to the file chosen
    ToggleSha256,        // SHA-256 beside MD5 on or off, and remembered
    CompareClipboard,    // the clipboard's digests against the log's, in a message
    ChooseFolder,        // the folder dialog; a folder chosen, its files (FolderFiles::List)
                         // replace the list, else the command ends here
};

// A command is decided in two stages: at once, and once its dialog is closed. The dialog is
// modal, so the run's state may have changed meanwhile.
enum class Stage { Start, AfterDialog };

// The decision table: state x command x stage -> steps, in order. ChooseAndGenerate, Verify
// and ChooseFolder go on as Generate after their dialog (Verify and ChooseFolder only when
// something was chosen).
std::vector<Step> Decide(RunState state, Command command, Stage stage = Stage::Start);

// Decides in the run's current state and carries the steps out. For Close, the window's
// own close (system menu, session end) calls it with a host whose CloseWindow does nothing.
void Perform(Command command, FormHost& host);

// Names from outside the window (a drop, the command line): one checksum file (".md5") is
// verified; anything else becomes the list, folders expanded, and runs as "选择文件" does.
// Names that are not there and folders that cannot be read are left out and reported, as the
// file dialog reports names not found.
void OpenNamed(const std::vector<std::string>& names, FormHost& host);

// Carries step out; whatever it throws (memory ran out) becomes a message
// (Texts::UnexpectedErrorMessage and the reason), and the window and its log stay. Perform,
// OpenNamed and ArrivingNames::Deliver go through it; the front ends' own handlers use it too.
// True when step ended normally.
bool Guarded(FormHost& host, const std::function<void()>& step) noexcept;
// The reason shown for an exception: Texts::OutOfMemoryReason for a lack of memory, else its text.
std::string UnexpectedReason(std::exception_ptr error);

// The message shown when a worker could not be started.
std::string StartFailureText(const std::string& reason);

// The clipboard changed (or the window starts): its text is read once, on the window's
// thread, and its digests become the ones the run's entries are compared with
// (TDigestRun::ClipboardDigests); text of this program's own, or none, leaves none. When the
// clipboard could not be read (Busy) the digests stay as they were and the front end tries
// again shortly. Returns what was read.
ClipboardRead::State ClipboardChanged(FormHost& host);

// What a run computes beside MD5: SHA-256 when the setting is on or the clipboard holds a
// SHA-256 value.
Run::RunOptions OptionsForRun(FormHost& host);

// The message of "比对剪贴板中的校验值": the files whose digest the clipboard holds; or that
// none does, with the values compared, and which values could not be compared and why (the
// log has no SHA-256, or no digest at all; SHA-1 and SHA-512 are never logged); or that the
// clipboard holds none. held: what the log holds (TLoggedDigests::DigestsHeld).
std::string ClipboardComparisonText(const Run::ClipboardCandidates& clipboard,
                                    const std::vector<std::string>& matchingPaths, Run::TLoggedDigests::Held held);

}  // namespace FormCommands
