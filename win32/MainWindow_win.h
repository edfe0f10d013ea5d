// The main window as a native Win32 window: controls made from the window description,
// commands handed to the toolkit-free decisions, the run's updates applied in batches on the
// window's thread, progress carried to itself as WM_DIGESTPROGRESS. Its rooms: the log control
// (LogControl_win), files, dialogs and the clipboard (MainWindowFiles_win.cpp), the hand-over
// to its thread (HandOver_win). Namespace Win32.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ArrivingNames.h"
#include "Controls_win.h"
#include "FormCommands.h"
#include "HandOver_win.h"
#include "InstanceChannel_win.h"
#include "LogControl_win.h"
#include "UpdateQueue.h"
#include "Window_win.h"

namespace Win32 {

// The window shows a run and carries out its updates: the run's names read unqualified here.
using namespace Run;

// The run's progress as the window's own message (WM_USER + 101): the position P in bytes
// travels as wParam = P div DigestProgressSplit, lParam = P mod DigestProgressSplit.
inline constexpr UINT WM_DIGESTPROGRESS = WM_USER + 101;
inline constexpr std::int64_t DigestProgressSplit = 0x80000000LL;
inline void SplitPosition(std::int64_t p, WPARAM& wParam, LPARAM& lParam) {
    wParam = static_cast<WPARAM>(p / DigestProgressSplit);
    lParam = static_cast<LPARAM>(p % DigestProgressSplit);
}
inline std::int64_t JoinPosition(WPARAM wParam, LPARAM lParam) {
    return static_cast<std::int64_t>(wParam) * DigestProgressSplit + static_cast<std::int64_t>(lParam);
}

class TFormMain final : public TWinWindow, public UpdateSink, private FormCommands::FormHost {
public:
    // The window shows run, which outlives it.
    TFormMain(HINSTANCE instance, TDigestRun& run);
    ~TFormMain();
    TFormMain(const TFormMain&) = delete;
    TFormMain& operator=(const TFormMain&) = delete;

    // The control of that name in the description (0 if there is none).
    HWND Control(std::string_view name) const;
    // The menu command of the item of that name.
    UINT MenuCommand(std::string_view name) const;
    // The window's shortcuts (the menu's and Esc), for the message loop.
    HACCEL Accelerators() const { return accelerators_; }
    // The window's part of the message loop: its shortcuts first (Esc would be the dialog's
    // cancel otherwise), then Tab, Enter and the arrow keys between the controls, as in a
    // dialog. True when the message was taken and is not to be dispatched.
    bool TranslateKeys(MSG& msg) const;

    // Replaces the file dialog (tests): the chosen paths, or nothing for "cancel".
    using FileChooser = std::function<std::optional<std::vector<std::string>>()>;
    void SetFileChooser(FileChooser chooser) { fileChooser_ = std::move(chooser); }
    // Replaces the folder dialog (tests): the chosen folder, or nothing for "cancel".
    using FolderChooser = std::function<std::optional<std::string>()>;
    void SetFolderChooser(FolderChooser chooser) { folderChooser_ = std::move(chooser); }
    // Replaces the message box (tests): the text, and whether it reports a failure.
    using MessageShower = std::function<void(const std::string& text, bool error)>;
    void SetMessageShower(MessageShower shower) { messageShower_ = std::move(shower); }
    // Shows the About box; set by start-up once the box exists.
    void SetAboutHandler(std::function<void()> handler) { aboutHandler_ = std::move(handler); }

    // Names from outside the window (the command line): one checksum file is verified,
    // anything else becomes the list and runs.
    void OpenNamed(const std::vector<std::string>& names) { FormCommands::OpenNamed(names, *this); }
    // Names another start handed over: gathered while more keep coming, then the list and a
    // run, or added to the list of the run that goes on.
    void NamesArrived(const std::vector<std::string>& names);

    // The run the window shows, and the window it reports to.
    TDigestRun& Run() override { return run_; }
    RunWindow& Window() override { return queue_; }
    // True when every update of the run has been shown (tests).
    bool UpdatesShown() const { return queue_.Idle(); }

    // UpdateSink
    void ApplyUpdates(std::span<const Update> batch) override;

    // The digest of the log entry at a point of the log (its client coordinates), as the
    // context menu's "复制MD5值" copies it; nothing where no entry with a digest is.
    std::optional<std::string> DigestAtLogPoint(POINT point) const { return log_->DigestAtPoint(point); }
    // The brush the read-only edits are painted with (WM_CTLCOLORSTATIC's answer).
    HBRUSH ReadOnlyBrush(HWND control, HDC dc) const;

    // Test hook: the next posts and timers of every main window fail, as when the system's
    // message queue is full or no timer is left (0, 0: none fail).
    static void FailPostsForTests(int posts, int timers) { TWinTarget::FailPostsForTests(posts, timers); }

private:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // FormHost (the dialogs, the clipboard and the setting: MainWindowFiles_win.cpp)
    std::optional<std::vector<std::string>> ChooseFiles() override;
    std::optional<std::string> ChooseChecksumFile() override;
    std::optional<std::string> ChooseSaveFile() override;
    std::optional<std::string> ChooseFolder() override;
    void ShowMessage(const std::string& text, bool error) override;
    void ShowWarning(const std::string& text) override;
    void CloseWindow() override;
    void ListGrew(std::size_t length) override;
    void ShowAbout() override;
    bool Sha256On() const override { return sha256On_; }
    void SetSha256On(bool on) override;
    bool StoredSha256On() override;
    void StoreSha256On(bool on) override;
    FormCommands::ClipboardRead ReadClipboard() override;

    void buildMenu();
    std::optional<std::string> chooseChecksumPath(bool save);
    void FormCreate();
    void DigestProgress(WPARAM wParam, LPARAM lParam);
    void layout();
    void dropFiles(HDROP drop);
    // The clipboard changed: read it, again a little later while another program holds it.
    void readClipboard(std::uint64_t change, int attempt);
    // What a read of it found: Busy, and it is read again a little later.
    void clipboardRead(std::uint64_t change, int attempt, FormCommands::ClipboardRead::State state);

    TDigestRun& run_;
    TWinTarget target_{*this};  // functions to the window's thread, as its own messages
    TWinControls controls_;
    std::optional<TLogControl> log_;
    std::map<UINT, FormDescription::Command> commands_;  // menu item and button ids
    std::int64_t progressFileSize_ = 0;  // the size of the file of the progress being shown
    std::size_t placeNumber_ = 0;        // the file the place panel shows
    HACCEL accelerators_ = nullptr;
    bool sha256On_ = false;              // "同时计算SHA-256", remembered in the registry (Settings_win)
    std::uint64_t clipboardChange_ = 0;  // changes of the clipboard seen; only the latest is read

    FileChooser fileChooser_;
    FolderChooser folderChooser_;
    MessageShower messageShower_;
    std::function<void()> aboutHandler_;
    TUpdateQueue queue_{target_, *this};
    ArrivingNames::TNameArrivals arrivals_{target_, *this};  // names handed over, not yet a list
};

}  // namespace Win32
