#include "Program_win.h"

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "FormDescription.h"
#include "InstanceChannel_win.h"
#include "OsCommandLine_win.h"
#include "OsText_win.h"
#include "ProgramStart.h"
#include "Texts.h"
#include "AboutBox_win.h"
#include "MainWindow_win.h"
#include "Helpers.h"

namespace Win32 {

namespace {

// The Windows parts of a start: the hand-over by WM_COPYDATA, the window and the message loop.
class TWinProgram final : public FormCommands::ProgramParts {
public:
    TWinProgram(HINSTANCE instance, int show, const std::function<void(TFormMain&)>& started)
        : instance_(instance), show_(show), started_(started) {}
    ~TWinProgram() {
        DestroyWindow();
        if (SUCCEEDED(com_)) ::CoUninitialize();
    }

    bool HandOver(const std::vector<std::string>& names) override {
        // Explorer starts the program once per selected file: a window that runs already
        // takes them. Held until this start's window exists, so two starts never make two.
        startLock_.emplace();
        return !names.empty() && HandToRunningWindow(names);
    }
    void ShowWindow(TDigestRun& run) override {
        // The window's thread is a single-threaded apartment, which the shell's handlers expect.
        com_ = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
        ::InitCommonControlsEx(&icc);
        Helpers::ReadSeparatorsFromLocale();
        window_.emplace(instance_, run);
        about_.emplace(instance_, window_->Handle());  // created once, hidden
        window_->SetAboutHandler([this] { about_->ShowModal(); });
        ::ShowWindow(window_->Handle(), show_);
        ::UpdateWindow(window_->Handle());
        startLock_.reset();  // the window exists: later starts find it
    }
    void OpenNamed(const std::vector<std::string>& names) override {
        if (!names.empty()) window_->OpenNamed(names);
    }
    int EventLoop() override {
        if (started_) started_(*window_);
        MSG msg;
        while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
            if (window_->TranslateKeys(msg)) continue;
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        return static_cast<int>(msg.wParam);
    }
    void DestroyWindow() override {
        about_.reset();
        window_.reset();
    }

private:
    HINSTANCE instance_;
    int show_;
    const std::function<void(TFormMain&)>& started_;
    std::optional<TStartLock> startLock_;
    HRESULT com_ = E_FAIL;
    std::optional<TFormMain> window_;
    std::optional<AboutBox::TAboutBox> about_;
};

}  // namespace

int RunWinProgram(HINSTANCE instance, int show, const std::function<void(TFormMain&)>& started) {
    Texts::SetUsersLanguage();
    // Names on the command line (UTF-16 from the system, wildcards expanded).
    const std::vector<std::string> arguments = OsCommandLine::ExpandedArguments();
    wchar_t here[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, here);
    TDigestRun run;  // the list and its run, shown by the window
    TWinProgram program(instance, show, started);
    try {
        return FormCommands::RunProgram(arguments, OsText::ToUtf8(here), run, program);
    } catch (const std::exception& e) {
        // No window could be made (no desktop, no resources): say so instead of vanishing.
        program.DestroyWindow();
        const std::wstring text = OsText::ToWide(e.what());
        ::MessageBoxW(nullptr, text.c_str(), OsText::ToWide(Texts::ApplicationTitle).c_str(),
                      MB_OK | MB_ICONERROR);
        return 1;
    }
}

}  // namespace Win32
