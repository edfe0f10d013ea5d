// What the main window does once its controls exist, written once for every front end. The
// front end makes its controls, then calls StartWindow; its settings store keeps the
// SHA-256 setting under Sha256SettingName.
#pragma once

#include <string_view>

#include "FormCommands.h"

namespace FormCommands {

// The name of "同时计算SHA-256" among the user's settings (a key of the settings file, a
// registry value).
inline constexpr std::string_view Sha256SettingName = "sha256";

// The log starts empty, and so does the record of what it holds (compared, saved, copied);
// SHA-256 is on as the user left it; the clipboard is read for the first time (the front end
// reports its changes from here on). Returns what that read found: with Busy the front end
// tries again shortly, as after any change.
ClipboardRead::State StartWindow(FormHost& host);

}  // namespace FormCommands
