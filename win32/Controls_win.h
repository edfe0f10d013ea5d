// Native controls made from the window description, shared by both Win32 windows: creation
// by kind, fonts at the monitor's DPI, placement, tab order.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "FormDescription.h"
#include "Window_win.h"

namespace Win32 {

// The window's DPI (96 where the system cannot tell).
int WindowDpi(HWND hwnd);

// A parent for other controls (a group box's inside, a panel): paints the face colour (with
// the About box's bevels where the description asks for them) and hands everything its
// children report to the top-level window, which owns the commands and the colours.
class TContainer final : public TWinWindow {
public:
    explicit TContainer(int flags) : flags_(flags) {}
    ~TContainer();
    HWND Create(HWND parent, const std::wstring& caption, DWORD style, DWORD exStyle, UINT id, HINSTANCE instance);

private:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    int flags_;
};

class TWinControls {
public:
    TWinControls() = default;
    ~TWinControls();
    TWinControls(const TWinControls&) = delete;
    TWinControls& operator=(const TWinControls&) = delete;

    // Creates every control of the table in window (controls whose parent is "" go straight
    // into it), each with id firstId + its index in the table, in the tab order given.
    void Create(HWND window, std::span<const FormDescription::Control> table, std::span<const std::string_view> tabs,
                UINT firstId);
    HWND Get(std::string_view name) const;
    const FormDescription::Control* ByHandle(HWND control) const;
    // Fonts for the window's DPI (again after a DPI change); places the controls that have
    // a fixed place.
    void ApplyDpi(int dpi);
    int Dpi() const { return dpi_; }
    int Scale(int length) const { return FormDescription::Scaled(length, dpi_); }
    void Place(std::string_view name, const FormDescription::Rect& at96) const;
    HFONT FontOf(const FormDescription::Control& c) const;

private:
    void nameForReaders(HINSTANCE instance);

    HWND window_ = nullptr;
    std::span<const FormDescription::Control> table_;
    std::map<std::string_view, HWND> made_;
    std::vector<std::unique_ptr<TContainer>> containers_;
    std::map<std::pair<int, bool>, HFONT> fonts_;  // (height at 96 dpi, underlined)
    int dpi_ = 96;
};

}  // namespace Win32
