// The log as a native multi-line edit: entries appended at its end, the digest of the entry
// at a point or at the caret, and its context menu with "复制MD5值".
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DigestRun.h"

namespace Win32 {

class TLogControl {
public:
    // edit is the window's log (a multi-line edit); run's record knows each entry's digest.
    TLogControl(HWND edit, const Run::TDigestRun& run);
    ~TLogControl();
    TLogControl(const TLogControl&) = delete;
    TLogControl& operator=(const TLogControl&) = delete;

    // Entries at the end of the log, each line of them ended by a line break, an empty line
    // after each; the caret after them, in sight.
    void Append(const std::vector<std::string_view>& entries);

    // The digest of the log entry at a point of the log (its client coordinates), as the
    // context menu's "复制MD5值" copies it; nothing where no entry with a digest is.
    std::optional<std::string> DigestAtPoint(POINT point) const;
    // The same for the entry the log's caret is in, where the menu key, Shift+F10 and
    // Ctrl+Shift+C take it from.
    std::optional<std::string> DigestAtCaret() const;
    // Ctrl+Shift+C: that digest on the clipboard (nothing where there is none).
    void CopyDigestAtCaret() const;

private:
    void contextMenu(POINT screen);
    std::optional<std::string> digestAtLine(LRESULT editLine) const;
    LRESULT caretChar() const;
    static LRESULT CALLBACK subclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                         DWORD_PTR data);

    HWND edit_;
    const Run::TDigestRun& run_;
};

}  // namespace Win32
