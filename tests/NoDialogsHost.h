// A host for the window's commands without a window: no dialog chooses anything, SHA-256 is
// off, the clipboard holds no text, messages go nowhere and there is no window to report to.
// Test doubles and benchmarks override what they watch or answer.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "DigestRun.h"
#include "FormCommands.h"

class NoDialogsHost : public FormCommands::FormHost {
public:
    std::optional<std::vector<std::string>> ChooseFiles() override { return std::nullopt; }
    std::optional<std::string> ChooseChecksumFile() override { return std::nullopt; }
    std::optional<std::string> ChooseSaveFile() override { return std::nullopt; }
    std::optional<std::string> ChooseFolder() override { return std::nullopt; }
    bool Sha256On() const override { return false; }
    void SetSha256On(bool) override {}
    bool StoredSha256On() override { return false; }
    void StoreSha256On(bool) override {}
    FormCommands::ClipboardRead ReadClipboard() override { return {}; }
    void ShowMessage(const std::string&, bool) override {}
    void ShowWarning(const std::string& text) override { ShowMessage(text, true); }
    void CloseWindow() override {}
    void ShowAbout() override {}
    Run::RunWindow& Window() override { std::abort(); }

protected:
    ~NoDialogsHost() = default;
};
