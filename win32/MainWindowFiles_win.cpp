// The main window's side of files and of names from outside: the file dialogs, message boxes,
// drops, the place panel; SHA-256 beside MD5, remembered in the registry, and the clipboard's
// digests.
#include "MainWindow_win.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <algorithm>

#include "FormFiles.h"
#include "OsText_win.h"
#include "Settings_win.h"
#include "Texts.h"
#include "WindowStart.h"

namespace Win32 {

using namespace FormDescription;
using namespace Texts;
using OsText::ToUtf8;
using OsText::ToWide;

namespace {

// Names chosen in the dialog come back as one buffer: the folder and then each name, or a
// single full path, each ended by a zero, the whole ended by two.
std::vector<std::string> chosenPaths(const wchar_t* buffer) {
    std::vector<std::wstring> parts;
    for (const wchar_t* p = buffer; *p != L'\0'; p += parts.back().size() + 1) parts.emplace_back(p);
    std::vector<std::string> paths;
    if (parts.size() == 1) {
        paths.push_back(ToUtf8(parts[0]));
        return paths;
    }
    std::wstring folder = parts[0];
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    for (std::size_t k = 1; k < parts.size(); ++k) paths.push_back(ToUtf8(folder + parts[k]));
    return paths;
}

// A dialog filter: pairs of text and patterns (split by ";"), each ended by a zero, the whole
// by another.
std::wstring filterOf(const std::vector<FormFiles::DialogFilter>& entries) {
    std::wstring filter;
    for (const auto& entry : entries) {
        filter += ToWide(entry.text);
        filter.push_back(L'\0');
        for (std::size_t k = 0; k < entry.patterns.size(); ++k) filter += (k == 0 ? L"" : L";") + ToWide(entry.patterns[k]);
        filter.push_back(L'\0');
    }
    return filter;
}

// The fields every file dialog of the window sets: owner, filter, the buffer for the names.
OPENFILENAMEW dialogOf(HWND owner, const std::wstring& filter, std::vector<wchar_t>& names) {
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = names.data();
    ofn.nMaxFile = static_cast<DWORD>(names.size());
    return ofn;
}

// A clipboard another program holds open is read again this many times, this far apart:
// long enough for the programs that look at every copy, short enough not to be noticed.
constexpr int ClipboardTries = 20;
constexpr std::chrono::milliseconds ClipboardRetryWait{100};

}  // namespace

std::optional<std::vector<std::string>> TFormMain::ChooseFiles() {
    if (fileChooser_) return fileChooser_();
    // Room for many names; a choice that does not fit counts as cancelled.
    std::vector<wchar_t> names(1 << 20, L'\0');
    // Every file, with or without a dot, on Windows.
    const std::wstring filter = filterOf(FormFiles::ChooseFilesFilters());
    OPENFILENAMEW ofn = dialogOf(hwnd_, filter, names);
    ofn.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
                OFN_ENABLESIZING | OFN_NOCHANGEDIR;
    if (!::GetOpenFileNameW(&ofn)) return std::nullopt;
    return chosenPaths(names.data());
}

// The dialog for one checksum file: to open one that exists, or to save to, which asks
// before an existing file is replaced.
std::optional<std::string> TFormMain::chooseChecksumPath(bool save) {
    std::vector<wchar_t> name(32768, L'\0');
    // Saving offers sha256sum's format while SHA-256 is on; the type chosen gives the suffix.
    const std::vector<FormFiles::DialogFilter> filters = FormFiles::ChecksumFilters(save, sha256On_);
    const std::wstring filter = filterOf(filters);
    const std::wstring suffix = ToWide(filters.front().suffix);
    const std::wstring caption = ToWide(save ? SaveDialogCaption : VerifyDialogCaption);
    OPENFILENAMEW ofn = dialogOf(hwnd_, filter, name);
    ofn.lpstrTitle = caption.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_NOCHANGEDIR |
                (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    if (save) ofn.lpstrDefExt = suffix.c_str();
    if (!(save ? ::GetSaveFileNameW(&ofn) : ::GetOpenFileNameW(&ofn))) return std::nullopt;
    return ToUtf8(name.data());
}

std::optional<std::string> TFormMain::ChooseChecksumFile() { return chooseChecksumPath(false); }
std::optional<std::string> TFormMain::ChooseSaveFile() { return chooseChecksumPath(true); }

std::optional<std::string> TFormMain::ChooseFolder() {
    if (folderChooser_) return folderChooser_();
    // The system's file dialog in its folder-picking mode.
    IFileOpenDialog* dialog = nullptr;
    if (FAILED(::CoCreateInstance(__uuidof(FileOpenDialog), nullptr, CLSCTX_INPROC_SERVER, __uuidof(IFileOpenDialog),
                                  reinterpret_cast<void**>(&dialog))))
        return std::nullopt;
    std::optional<std::string> chosen;
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR);
    dialog->SetTitle(ToWide(FolderDialogCaption).c_str());
    IShellItem* item = nullptr;
    if (SUCCEEDED(dialog->Show(hwnd_)) && SUCCEEDED(dialog->GetResult(&item))) {
        PWSTR path = nullptr;
        if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
            chosen = ToUtf8(path);
            ::CoTaskMemFree(path);
        }
        item->Release();
    }
    dialog->Release();
    return chosen;
}

void TFormMain::ShowMessage(const std::string& text, bool error) {
    if (messageShower_) {
        messageShower_(text, error);
        return;
    }
    ::MessageBoxW(hwnd_, ToWide(text).c_str(), ToWide(ApplicationTitle).c_str(), MB_OK | (error ? MB_ICONERROR : 0));
}

void TFormMain::ShowWarning(const std::string& text) {
    if (messageShower_) {
        messageShower_(text, true);
        return;
    }
    ::MessageBoxW(hwnd_, ToWide(text).c_str(), ToWide(ApplicationTitle).c_str(), MB_OK | MB_ICONWARNING);
}

void TFormMain::dropFiles(HDROP drop) {
    std::vector<std::string> names;
    const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT k = 0; k < count; ++k) {
        const UINT length = ::DragQueryFileW(drop, k, nullptr, 0);
        std::wstring name(length + 1, L'\0');
        name.resize(::DragQueryFileW(drop, k, name.data(), length + 1));
        if (!name.empty()) names.push_back(ToUtf8(name));
    }
    ::DragFinish(drop);
    // As names on the command line: one checksum file is verified, folders give their files.
    OpenNamed(names);
}

void TFormMain::ListGrew(std::size_t length) {
    if (placeNumber_ == 0) return;
    ::SendMessageW(Control("StatusBar1"), SB_SETTEXTW, PlacePanel,
                   reinterpret_cast<LPARAM>(ToWide(Texts::PlaceText(placeNumber_, length)).c_str()));
}

void TFormMain::SetSha256On(bool on) {
    sha256On_ = on;
    ::CheckMenuItem(::GetMenu(hwnd_), MenuCommand(CheckItemOf(Command::ToggleSha256)), MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
}

bool TFormMain::StoredSha256On() { return WinSettings::ReadFlag(ToWide(FormCommands::Sha256SettingName).c_str(), false); }

void TFormMain::StoreSha256On(bool on) { WinSettings::WriteFlag(ToWide(FormCommands::Sha256SettingName).c_str(), on); }

FormCommands::ClipboardRead TFormMain::ReadClipboard() {
    using State = FormCommands::ClipboardRead::State;
    // Right after a copy every program watching the clipboard opens it at once: a refusal
    // means "later", not "empty".
    if (!::OpenClipboard(hwnd_)) return {State::Busy, {}};
    FormCommands::ClipboardRead read;
    // What one of this program's windows copied (the log's edit, "复制MD5值") is no
    // reference: it would match itself.
    DWORD process = 0;
    const HWND owner = ::GetClipboardOwner();
    if (owner != nullptr && ::GetWindowThreadProcessId(owner, &process) != 0 && process == ::GetCurrentProcessId()) {
        read.state = State::Own;
    } else if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* wide = static_cast<const wchar_t*>(::GlobalLock(data))) {
            // Only the part the parser looks at is converted.
            const std::size_t room = std::min<std::size_t>(::GlobalSize(data) / sizeof(wchar_t), MaxClipboardScan);
            std::size_t length = 0;
            while (length < room && wide[length] != L'\0') ++length;
            read = {State::Text, ToUtf8(std::wstring_view(wide, length))};
            ::GlobalUnlock(data);
        }
    }
    ::CloseClipboard();
    return read;
}

void TFormMain::readClipboard(std::uint64_t change, int attempt) {
    if (change != clipboardChange_) return;  // a later change is read instead
    clipboardRead(change, attempt, FormCommands::ClipboardChanged(*this));
}

void TFormMain::clipboardRead(std::uint64_t change, int attempt, FormCommands::ClipboardRead::State state) {
    if (state != FormCommands::ClipboardRead::State::Busy) return;
    if (attempt + 1 >= ClipboardTries) {
        // Still held: what it holds now is unknown, and the values of before are gone from it.
        run_.SetClipboardDigests({});
        return;
    }
    target_.PostAfter(ClipboardRetryWait, [this, change, attempt] { readClipboard(change, attempt + 1); });
}

}  // namespace Win32
