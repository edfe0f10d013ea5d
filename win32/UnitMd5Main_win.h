// The main window as a native Win32 window: its controls, menu and tab order come from
// window/FormDescription.h, its commands go through window/FormCommands.h, and the run
// reports to it through the hand-over (run/HandOver.h) by a private posted message.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "DigestRun.h"
#include "FormCommands.h"
#include "FormDescription.h"
#include "HandOver.h"

namespace UnitMd5Main {

// Carries functions to the window's thread: queued here, and a posted WM_HANDOVER tells the
// window to run what is queued. What is still queued when the window goes is dropped.
class TWin32Target final : public HandOverTarget {
public:
    static constexpr UINT WM_HANDOVER = WM_APP + 1;
    void Attach(HWND window);
    bool OnTargetThread() const override;
    void Post(std::function<void()> fn) override;
    void RunQueued();  // on the window's thread, for WM_HANDOVER

private:
    HWND window_ = nullptr;
    DWORD thread_ = 0;
    std::mutex lock_;
    std::deque<std::function<void()>> queue_;
};

class TFormMain final : public RunWindow, public FormCommands::FormHost {
public:
    TFormMain();
    ~TFormMain();
    TFormMain(const TFormMain&) = delete;
    TFormMain& operator=(const TFormMain&) = delete;

    // Creates the window (hidden); Show() shows it centred.
    bool Create(HINSTANCE instance);
    void Show(int how);
    HWND Handle() const { return hwnd_; }
    // The control of that name in FormDescription::MainControls(), or null.
    HWND Control(std::string_view name) const;
    // For the message loop: Tab and Enter move between the controls.
    bool IsDialogMessage(MSG& msg) { return hwnd_ != nullptr && ::IsDialogMessageW(hwnd_, &msg); }

    // Carries out a command as a click or a menu choice would.
    void Command(FormDescription::Command command);
    // Tests answer the file dialog with this instead of showing it.
    void SetFileChooser(std::function<std::optional<std::vector<std::string>>()> chooser) {
        chooser_ = std::move(chooser);
    }

    // RunWindow
    void ShowFileName(const std::string& path) override;
    void SetBarMaximum(std::int64_t steps) override;
    void AppendLog(const std::vector<std::string>& lines) override;
    void SendDigestMessage(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) override;
    void Release() override { handOver_.Abandon(); }

    // FormHost
    std::optional<std::vector<std::string>> ChooseFiles() override;
    void ShowMessage(const std::string& text, bool error) override;
    void CloseWindow() override;
    void ShowAbout() override;
    RunWindow& Window() override { return *this; }

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void createControls();
    void createMenu();
    void applyFont();
    void layout();
    int scaled(int length) const { return FormDescription::Scaled(length, dpi_); }
    void digestProgress(WPARAM wParam, LPARAM lParam);

    HWND hwnd_ = nullptr;
    int dpi_ = 96;
    HFONT font_ = nullptr;       // the window's font
    HFONT largeFont_ = nullptr;  // controls with their own font height (13 pixels)
    std::map<std::string_view, HWND> controls_;
    std::map<UINT, FormDescription::Command> commandIds_;
    std::function<std::optional<std::vector<std::string>>()> chooser_;
    TWin32Target target_;
    THandOver handOver_;
};

}  // namespace UnitMd5Main
