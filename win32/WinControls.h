// Native controls made from the window description, shared by both Win32 windows: creation
// by kind, fonts at the monitor's DPI, placement, tab order.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <map>
#include <span>
#include <string>
#include <string_view>

#include "FormDescription.h"

namespace UnitMd5Main {

// The id of the program's icon in its resources.
inline constexpr int ProgramIconId = 1;

// Private window messages of the program's windows.
inline constexpr UINT WM_RUNPOSTED = WM_APP + 1;  // lParam: a posted std::function<void()>*

// The window's DPI (96 where the system cannot tell).
int WindowDpi(HWND hwnd);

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
    HWND window_ = nullptr;
    std::span<const FormDescription::Control> table_;
    std::map<std::string_view, HWND> made_;
    std::map<std::pair<int, bool>, HFONT> fonts_;  // (height at 96 dpi, underlined)
    int dpi_ = 96;
};

// Registers the container class (a plain parent for other controls that hands their
// notifications to its top-level window) once.
void RegisterContainerClass(HINSTANCE instance);

}  // namespace UnitMd5Main
