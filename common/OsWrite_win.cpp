// Windows side of OsWrite: a temporary file created new next to the target, written, flushed
// to disk, then put in the target's place in one step. An existing target is replaced by
// ReplaceFileW, which gives the new file the old one's attributes, security (owner and ACL)
// and creation time, as a save over a file should. It is given a backup name, so that each of
// its failures leaves the old file at a known name, which then goes back in place if the new
// one cannot take it. A target that is a symbolic link is
// followed: the file it leads to is replaced and the link stays. Long paths take the
// prefixed form, as reading does.
#include "OsWrite.h"

#include <atomic>
#include <cstddef>
#include <vector>
#include <random>
#include <string>

#include "OsText_win.h"
#include "Texts.h"

#include <winioctl.h>

namespace OsWrite {

namespace {

std::atomic<int> g_failCode{0};
std::atomic<unsigned long> g_replaceFailure{0};
std::atomic<int> g_moveFailures{0};

// ReplaceFileW, or for tests the failure set by FailReplaceForTests with what the system
// leaves behind for it (as its documentation tells).
BOOL replaceFile(const std::wstring& name, const std::wstring& temp, const std::wstring* backup) {
    const DWORD code = g_replaceFailure.exchange(0);
    if (code == 0)
        return ::ReplaceFileW(name.c_str(), temp.c_str(), backup ? backup->c_str() : nullptr,
                              REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
    // ERROR_UNABLE_TO_MOVE_REPLACEMENT: both keep their names, but without a backup name the
    // replaced file is gone. ERROR_UNABLE_TO_MOVE_REPLACEMENT_2: the replaced file has the
    // backup name (without one, a name nobody knows).
    if (code == ERROR_UNABLE_TO_MOVE_REPLACEMENT && backup == nullptr) ::DeleteFileW(name.c_str());
    if (code == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
        if (backup != nullptr)
            ::MoveFileExW(name.c_str(), backup->c_str(), MOVEFILE_REPLACE_EXISTING);
        else
            ::DeleteFileW(name.c_str());
    }
    ::SetLastError(code);
    return FALSE;
}

BOOL moveFile(const std::wstring& from, const std::wstring& to) {
    if (g_moveFailures.load() > 0) {
        g_moveFailures.fetch_sub(1);
        ::SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

OsFile::Error failure(DWORD code) { return OsFile::ErrorOf(static_cast<int>(code)); }

bool writeAll(HANDLE file, std::string_view bytes) {
    const int injected = g_failCode.load();
    if (injected != 0) {
        DWORD done = 0;
        ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size() / 2), &done, nullptr);
        ::SetLastError(static_cast<DWORD>(injected));
        return false;
    }
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
        DWORD done = 0;
        if (!::WriteFile(file, bytes.data(), chunk, &done, nullptr)) return false;
        bytes.remove_prefix(done);
    }
    return true;
}

// The target of the symbolic link at name, made absolute (empty when it is no such link).
std::wstring linkTarget(const std::wstring& name) {
    HANDLE h = ::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    // The system's reparse record of a symbolic link: its tag, sizes, two names in one buffer.
    struct SymbolicLinkRecord {
        ULONG tag;
        USHORT dataLength, reserved;
        USHORT substituteOffset, substituteLength, printOffset, printLength;
        ULONG flags;
        WCHAR names[1];
    };
    std::vector<char> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD got = 0;
    const bool read = ::DeviceIoControl(h, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                                        static_cast<DWORD>(buffer.size()), &got, nullptr);
    ::CloseHandle(h);
    const auto* record = reinterpret_cast<const SymbolicLinkRecord*>(buffer.data());
    if (!read || got < offsetof(SymbolicLinkRecord, names) || record->tag != IO_REPARSE_TAG_SYMLINK) return {};
    const std::size_t end = offsetof(SymbolicLinkRecord, names) + record->substituteOffset + record->substituteLength;
    if (end > got) return {};
    std::wstring target(record->names + record->substituteOffset / sizeof(WCHAR),
                        record->substituteLength / sizeof(WCHAR));
    if (target.rfind(L"\\??\\", 0) == 0) target.replace(0, 4, L"\\\\?\\");  // the NT form of \\?\ paths
    if (record->flags & 1) {                                                // relative to the link's folder
        const std::size_t cut = name.find_last_of(L"\\/");
        target = (cut == std::wstring::npos ? std::wstring() : name.substr(0, cut + 1)) + target;
    }
    return target;
}

// The name of the file to replace: the file a link leads to (through a chain of links),
// else the name itself.
std::wstring followed(std::wstring name) {
    for (int hop = 0; hop < 32; ++hop) {
        // A link whose target the system cannot follow by name has no attributes.
        const DWORD attributes = ::GetFileAttributesW(name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) break;
        std::wstring target = linkTarget(name);
        if (target.empty()) break;
        name = OsText::LongPath(target);
    }
    return name;
}

}  // namespace

OsFile::Error ReplaceFileContents(const std::filesystem::path& target, std::string_view bytes,
                                  std::filesystem::path* writtenTo) {
    const std::wstring asked = OsText::LongPath(target.native());
    const std::wstring name = followed(asked);
    if (writtenTo != nullptr) *writtenTo = name == asked ? target : std::filesystem::path(name);
    std::random_device random;
    std::wstring temp;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temp = OsText::LongPath(name + L"." + std::to_wstring(random()) + L".tmp");
        file = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) return failure(::GetLastError());
    }
    if (file == INVALID_HANDLE_VALUE) return failure(ERROR_FILE_EXISTS);
    bool ok = writeAll(file, bytes) && ::FlushFileBuffers(file);
    DWORD code = ok ? 0 : ::GetLastError();
    ::CloseHandle(file);
    if (ok) {
        const DWORD attributes = ::GetFileAttributesW(name.c_str());
        const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
        // ReplaceFileW carries these over itself; not every implementation of it does.
        if (exists)
            ::SetFileAttributesW(temp.c_str(), attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                                             FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED));
        if (exists) {
            // With a backup name the system never leaves the old file without a name it knows.
            const std::wstring backup = name + L"." + std::to_wstring(random()) + L".bak";
            if (replaceFile(name, temp, &backup)) {
                ::DeleteFileW(backup.c_str());
            } else {
                code = ::GetLastError();
                ok = false;
                if (code == ERROR_UNABLE_TO_MOVE_REPLACEMENT) {
                    // Both kept their names: the old list is in place. The new one takes its
                    // place by a plain move, or the old one stays.
                    ok = moveFile(temp, name) != FALSE;
                    if (!ok) code = ::GetLastError();
                } else if (code == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
                    // The old list has the backup name, the new one its temporary name: the
                    // new one takes the name, else the old one goes back.
                    ok = moveFile(temp, name) != FALSE;
                    if (ok) {
                        ::DeleteFileW(backup.c_str());
                    } else {
                        code = ::GetLastError();
                        if (!moveFile(backup, name)) {
                            // Neither could: both stay where they are, and the user is told.
                            OsFile::Error e = failure(code);
                            e.text += Texts::ListsKeptText(OsText::ToUtf8(temp), OsText::ToUtf8(backup));
                            return e;
                        }
                    }
                } else if (::GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES) {
                    ::DeleteFileW(backup.c_str());  // a copy the system may have made; the old file is in place
                }
            }
        } else if (!moveFile(temp, name)) {
            ok = false;
            code = ::GetLastError();
        }
    }
    if (!ok) {
        ::DeleteFileW(temp.c_str());
        return failure(code);
    }
    return {};
}

void FailWritesForTests(int code) { g_failCode.store(code); }
void FailReplaceForTests(unsigned long code, int moveFailures) {
    g_replaceFailure.store(code);
    g_moveFailures.store(moveFailures);
}
int ErrDiskFull() { return ERROR_DISK_FULL; }
int ErrNameTooLong() { return ERROR_FILENAME_EXCED_RANGE; }

}  // namespace OsWrite
