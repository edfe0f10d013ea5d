// The About box as a native Win32 window, made from the window description; shown modally.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "Controls_win.h"
#include "Window_win.h"

namespace AboutBox {

class TAboutBox final : public Win32::TWinWindow {
public:
    // Created once, hidden, right after the main window (its owner).
    TAboutBox(HINSTANCE instance, HWND owner);
    ~TAboutBox();
    TAboutBox(const TAboutBox&) = delete;
    TAboutBox& operator=(const TAboutBox&) = delete;

    enum class Result { Ok, Cancel };
    // Shows the box and waits until it is closed; the owner's updates go on meanwhile.
    Result ShowModal();

    // Opens an address in the user's browser; true when it was handed over. The default is
    // the shell's handler for the address. Tests replace it, and the failure message.
    using UrlOpener = std::function<bool(const std::wstring&)>;
    void SetUrlOpener(UrlOpener opener) { opener_ = std::move(opener); }
    using MessageShower = std::function<void(const std::string& text)>;
    void SetMessageShower(MessageShower shower) { messageShower_ = std::move(shower); }

    HWND Control(std::string_view name) const { return controls_.Get(name); }
    void Label3Click();

private:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void FormCreate();
    void close(Result result);

    HWND owner_;
    Win32::TWinControls controls_;
    UrlOpener opener_;
    MessageShower messageShower_;
    bool shown_ = false;
    Result result_ = Result::Cancel;
};

}  // namespace AboutBox
