// Windows side of the folder seam: FindFirstFileExW over the folder, and a handle opened on
// a folder or a link's target for its volume and file index.
#include "OsFolder.h"

#include "OsText_win.h"

namespace OsFolder {

namespace {

struct FindCloser {
    HANDLE h;
    ~FindCloser() {
        if (h != INVALID_HANDLE_VALUE) ::FindClose(h);
    }
};

// Opens what path leads to (links followed) without reading it, for its attributes and identity.
bool lookThrough(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info) {
    HANDLE h = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = ::GetFileInformationByHandle(h, &info) != 0;
    ::CloseHandle(h);
    return ok;
}

Identity identityOf(const BY_HANDLE_FILE_INFORMATION& info) {
    return {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow, true};
}

}  // namespace

OsFile::Error Read(const std::filesystem::path& folder, std::vector<Entry>& entries, Identity& self) {
    self = {};
    std::wstring base = folder.native();
    if (!base.empty() && base.back() != L'\\' && base.back() != L'/') base += L'\\';
    WIN32_FIND_DATAW found{};
    FindCloser find{::FindFirstFileExW((base + L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                       FIND_FIRST_EX_LARGE_FETCH)};
    if (find.h == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND) return {};  // an empty root folder has not even "."
        return OsFile::ErrorOf(static_cast<int>(code));
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (lookThrough(base, info)) self = identityOf(info);
    do {
        const std::wstring_view name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        Entry e{OsText::ToUtf8(name), Type::Other, {}};
        const DWORD attributes = found.dwFileAttributes;
        const bool folderFlag = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // Only symbolic links and junctions lead elsewhere; other reparse points hold their data.
        const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                          (found.dwReserved0 == IO_REPARSE_TAG_SYMLINK || found.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
        if (!link) {
            e.type = folderFlag ? Type::Folder : (attributes & FILE_ATTRIBUTE_DEVICE) != 0 ? Type::Other : Type::File;
        } else if (lookThrough(base + std::wstring(name), info)) {
            if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                e.type = Type::LinkToFolder;
                e.target = identityOf(info);
            } else {
                e.type = Type::LinkToFile;
            }
        }
        entries.push_back(std::move(e));
    } while (::FindNextFileW(find.h, &found));
    const DWORD code = ::GetLastError();
    if (code != ERROR_NO_MORE_FILES) return OsFile::ErrorOf(static_cast<int>(code));
    return {};
}

}  // namespace OsFolder
