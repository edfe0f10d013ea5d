// Looks at the program's main windows from outside, for the installer's test under Wine:
//   window_probe count  - the number of main windows
//   window_probe text   - the text of their edit controls (UTF-8), the log among them
//   window_probe close  - asks each to close
//   window_probe dialogs      - the titles and control texts (UTF-8) of the visible dialog
//                               windows, as the installer's pages are: one line each
//   window_probe closedialogs - asks each visible dialog window to close
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<HWND> mainWindows() {
    std::vector<HWND> found;
    for (HWND w = ::FindWindowExW(nullptr, nullptr, L"FileMd5Main", nullptr); w != nullptr;
         w = ::FindWindowExW(nullptr, w, L"FileMd5Main", nullptr))
        found.push_back(w);
    return found;
}

std::string utf8(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

BOOL CALLBACK printEdit(HWND child, LPARAM) {
    wchar_t cls[16] = {};
    ::GetClassNameW(child, cls, 16);
    if (::lstrcmpiW(cls, L"EDIT") != 0) return TRUE;
    DWORD_PTR length = 0;
    ::SendMessageTimeoutW(child, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length);
    std::wstring text(length + 1, L'\0');
    DWORD_PTR got = 0;
    ::SendMessageTimeoutW(child, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                          5000, &got);
    text.resize(got);
    const std::string bytes = utf8(text) + "\n";
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    return TRUE;
}

std::vector<HWND> dialogs() {
    std::vector<HWND> found;
    for (HWND w = ::FindWindowExW(nullptr, nullptr, L"#32770", nullptr); w != nullptr;
         w = ::FindWindowExW(nullptr, w, L"#32770", nullptr))
        if (::IsWindowVisible(w)) found.push_back(w);
    return found;
}

void printText(HWND w) {
    DWORD_PTR length = 0;
    if (!::SendMessageTimeoutW(w, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length) || length == 0) return;
    std::wstring text(length + 1, L'\0');
    DWORD_PTR got = 0;
    ::SendMessageTimeoutW(w, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG, 5000,
                          &got);
    text.resize(got);
    const std::string bytes = utf8(text) + "\n";
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

BOOL CALLBACK printChild(HWND child, LPARAM) {
    if (::IsWindowVisible(child)) printText(child);
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    const auto windows = mainWindows();
    if (what == "count") {
        std::printf("%u\n", static_cast<unsigned>(windows.size()));
    } else if (what == "text") {
        for (HWND w : windows) ::EnumChildWindows(w, printEdit, 0);
    } else if (what == "close") {
        for (HWND w : windows) ::PostMessageW(w, WM_CLOSE, 0, 0);
    } else if (what == "dialogs") {
        for (HWND w : dialogs()) {
            printText(w);
            ::EnumChildWindows(w, printChild, 0);
        }
    } else if (what == "closedialogs") {
        for (HWND w : dialogs()) ::PostMessageW(w, WM_CLOSE, 0, 0);
    } else {
        std::fprintf(stderr, "usage: window_probe count|text|close|dialogs|closedialogs\n");
        return 2;
    }
    std::fflush(stdout);
    return 0;
}
