// Windows side of the OS seam: wide-character file calls.
#include "OsFile.h"

#include <map>
#include <mutex>
#include <string>

#include "OsText_win.h"
#include "Texts.h"

#include <winioctl.h>  // after windows.h, which OsText_win.h brings in

namespace OsFile {

namespace {

// "An operation is not supported on a directory" (newer SDKs name it
// ERROR_DIRECTORY_NOT_SUPPORTED): the code a folder fails with.
constexpr DWORD DirectoryNotSupported = 336;

// The system's codes of each kind; any other code is ErrorKind::Other.
constexpr struct {
    ErrorKind kind;
    DWORD codes[9];
} Kinds[] = {
    {ErrorKind::NotFound,
     {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_INVALID_NAME, ERROR_INVALID_DRIVE, ERROR_BAD_NETPATH,
      ERROR_BAD_NET_NAME, ERROR_FILENAME_EXCED_RANGE, ERROR_DIRECTORY}},
    {ErrorKind::IsDirectory, {DirectoryNotSupported}},
    {ErrorKind::NoPermission, {ERROR_ACCESS_DENIED, ERROR_PRIVILEGE_NOT_HELD, ERROR_WRITE_PROTECT}},
    {ErrorKind::InUse,
     {ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION, ERROR_USER_MAPPED_FILE, ERROR_UNABLE_TO_REMOVE_REPLACED}},
    {ErrorKind::ReadError,
     {ERROR_CRC, ERROR_READ_FAULT, ERROR_SECTOR_NOT_FOUND, ERROR_GEN_FAILURE, ERROR_IO_DEVICE, ERROR_NOT_READY,
      ERROR_DEVICE_NOT_CONNECTED, ERROR_NETNAME_DELETED, ERROR_UNEXP_NET_ERR}},
};

ErrorKind kindOf(DWORD code) {
    for (const auto& k : Kinds)
        for (DWORD c : k.codes)
            if (c != 0 && c == code) return k.kind;
    return ErrorKind::Other;
}

Error fromCode(DWORD code) { return ErrorOf(static_cast<int>(code)); }
Error lastError() { return fromCode(::GetLastError()); }

// One look-up of the path: opened with sharing for readers, writers and deleters (so that
// hashing never gets in another program's way), with backup semantics so that a folder opens
// too and can be told apart from a file we may not read. Devices (NUL, CON, COM1), pipes and
// consoles are not disk files and are closed again unread.
Error openRegular(const std::filesystem::path& path, HANDLE& handle, std::int64_t& size) {
    handle = INVALID_HANDLE_VALUE;
    size = 0;
    if (int injected = detail::InjectedOpenFailure(path)) return fromCode(static_cast<DWORD>(injected));
    const std::wstring name = OsText::LongPath(path.native());
    HANDLE h = ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return lastError();
    Error e;
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(h) != FILE_TYPE_DISK)
        e = MakeError(ErrorKind::NotRegular, 0);
    else if (!::GetFileInformationByHandle(h, &info))
        e = lastError();
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        // The number for the record; its text ("not supported on a directory", or only
        // "error 336" where the system has none) says less than the kind.
        e = Error{static_cast<int>(DirectoryNotSupported), ErrorKind::IsDirectory, {}};
    if (e) {
        ::CloseHandle(h);
        return e;
    }
    handle = h;
    size = static_cast<std::int64_t>((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
    return {};
}

HANDLE asHandle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

}  // namespace

std::string ErrorText(int code) {
    wchar_t* text = nullptr;
    // Language 0: the user's language where the system has the text in it.
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                                         FORMAT_MESSAGE_ALLOCATE_BUFFER,
                                     nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0,
                                     nullptr);
    std::wstring wide;
    if (n != 0 && text != nullptr) wide.assign(text, n);
    if (text != nullptr) ::LocalFree(text);
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ')) wide.pop_back();
    if (wide.empty()) return Texts::UnknownSystemError(code);
    return OsText::ToUtf8(wide);
}

Error ErrorOf(int code) { return MakeError(kindOf(static_cast<DWORD>(code)), code); }

Error MakeError(ErrorKind kind, int code) {
    return Error{code, kind, code != 0 ? ErrorText(code) : std::string()};
}

Error OpenForDigest(const std::filesystem::path& path, FileHandle& file, std::int64_t& size) {
    HANDLE h = INVALID_HANDLE_VALUE;
    if (Error e = openRegular(path, h, size)) return e;
    file.value = reinterpret_cast<std::intptr_t>(h);
    return {};
}

Error Read(FileHandle file, void* buffer, std::size_t length, std::size_t& got) {
    got = 0;
    const DWORD ask = length > 0x40000000u ? 0x40000000u : static_cast<DWORD>(length);
    DWORD n = 0;
    if (!::ReadFile(asHandle(file.value), buffer, ask, &n, nullptr)) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_HANDLE_EOF) return {};
        return fromCode(code);
    }
    got = n;
    return {};
}

void CloseFile(FileHandle& file) {
    if (file.valid()) ::CloseHandle(asHandle(file.value));
    file.value = -1;
}

void ReadSequentially(FileHandle) {
    // Files are opened with FILE_FLAG_SEQUENTIAL_SCAN already.
}

bool OnRotatingDisk(FileHandle file) {
    if (const int injected = detail::InjectedRotatingDisk(file); injected >= 0) return injected != 0;
    // The volume, by its GUID name ("\\?\Volume{...}"): none for a network share.
    std::wstring name(1024, L'\0');
    const DWORD n = ::GetFinalPathNameByHandleW(asHandle(file.value), name.data(), static_cast<DWORD>(name.size()),
                                                VOLUME_NAME_GUID);
    if (n == 0 || n >= name.size()) return false;
    name.resize(n);
    name = VolumeOfGuidPath(name);
    if (name.empty()) return false;
    // Asked once per volume: a list holds many files of few disks.
    static std::mutex lock;
    static std::map<std::wstring, bool> known;
    std::lock_guard<std::mutex> guard(lock);
    if (auto k = known.find(name); k != known.end()) return k->second;
    bool rotating = false;
    // No access asked for: querying the device's properties needs none, and no rights.
    HANDLE volume = ::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    if (volume != INVALID_HANDLE_VALUE) {
        STORAGE_PROPERTY_QUERY query{};
        query.PropertyId = StorageDeviceSeekPenaltyProperty;
        query.QueryType = PropertyStandardQuery;
        DEVICE_SEEK_PENALTY_DESCRIPTOR penalty{};
        DWORD got = 0;
        if (::DeviceIoControl(volume, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, &penalty, sizeof penalty,
                              &got, nullptr) &&
            got >= sizeof penalty)
            rotating = penalty.IncursSeekPenalty != FALSE;
        ::CloseHandle(volume);
    }
    known.emplace(name, rotating);
    return rotating;
}

bool InFileCache(FileHandle, std::int64_t) {
    return false;  // Windows does not say which parts of a file its cache holds
}

Error SizeOfPath(const std::filesystem::path& path, std::int64_t& size) {
    HANDLE h = INVALID_HANDLE_VALUE;
    Error e = openRegular(path, h, size);
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    return e;
}

int ErrNoPermission() { return ERROR_ACCESS_DENIED; }

}  // namespace OsFile
