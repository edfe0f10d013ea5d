// The front end's part of the window's commands (FormCommands): what they ask of a toolkit,
// each front end's window implementing FormHost. Its own header, so that the rooms the
// commands use (FormFiles, ArrivingNames) take the host without the commands.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "DigestRun.h"

namespace FormCommands {

// What the clipboard holds, as the window's thread reads it.
struct ClipboardRead {
    enum class State {
        Text,    // text from another program
        NoText,  // nothing, or nothing that is text
        Own,     // text this program put there (its log, a digest copied): never a reference
        Busy,    // another program holds the clipboard open: try again shortly
    };
    State state = State::NoText;
    std::string text;  // with Text: UTF-8; at most about MaxClipboardScan of it is needed
};

// What a front end does for the steps that need its toolkit.
class FormHost {
public:
    // Shows the file dialog; the chosen paths (UTF-8), or nothing when cancelled.
    virtual std::optional<std::vector<std::string>> ChooseFiles() = 0;
    // The dialog for a checksum file to verify, and the one for the file to save to (which
    // has asked before an existing file is replaced); a path (bytes), or nothing.
    virtual std::optional<std::string> ChooseChecksumFile() = 0;
    virtual std::optional<std::string> ChooseSaveFile() = 0;
    // The dialog for a folder whose files are digested for a checksum file; its path (bytes),
    // or nothing.
    virtual std::optional<std::string> ChooseFolder() = 0;
    // Whether SHA-256 is computed beside MD5 (the check item): SetSha256On shows it on the item.
    virtual bool Sha256On() const = 0;
    virtual void SetSha256On(bool on) = 0;
    // The setting as the user left it, between starts (see WindowStart.h).
    virtual bool StoredSha256On() = 0;
    virtual void StoreSha256On(bool on) = 0;
    // What the clipboard holds now. Read on the window's thread only.
    virtual ClipboardRead ReadClipboard() = 0;
    // A modal message box with the application title as caption and one OK button.
    virtual void ShowMessage(const std::string& text, bool error) = 0;
    // The same with a warning's icon, as the file dialog warns of names not found.
    virtual void ShowWarning(const std::string& text) = 0;
    virtual void CloseWindow() = 0;
    // Names joined the list of the run that goes on: it is now length long (the place panel).
    virtual void ListGrew(std::size_t /*length*/) {}
    virtual void ShowAbout() = 0;
    // The run the window shows (the program owns it), and the window it reports to.
    virtual Run::TDigestRun& Run() = 0;
    virtual Run::RunWindow& Window() = 0;

protected:
    ~FormHost() = default;
};

}  // namespace FormCommands
