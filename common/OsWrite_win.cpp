// Windows side of OsWrite: a temporary file created new next to the target, written, flushed
// to disk, then moved over the target in one step (MoveFileEx replaces it).
#include "OsWrite.h"

#include <atomic>
#include <random>
#include <string>

#include "OsText_win.h"

namespace OsWrite {

namespace {

std::atomic<int> g_failCode{0};

OsFile::Error failure(DWORD code) { return OsFile::MakeError(OsFile::ErrorKind::Other, static_cast<int>(code)); }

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

}  // namespace

OsFile::Error ReplaceFileContents(const std::filesystem::path& target, std::string_view bytes) {
    std::random_device random;
    std::wstring temp;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temp = target.native() + L"." + std::to_wstring(random()) + L".tmp";
        file = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) return failure(::GetLastError());
    }
    if (file == INVALID_HANDLE_VALUE) return failure(ERROR_FILE_EXISTS);
    bool ok = writeAll(file, bytes) && ::FlushFileBuffers(file);
    DWORD code = ok ? 0 : ::GetLastError();
    ::CloseHandle(file);
    if (ok && !::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ok = false;
        code = ::GetLastError();
    }
    if (!ok) {
        ::DeleteFileW(temp.c_str());
        return failure(code);
    }
    return {};
}

void FailWritesForTests(int code) { g_failCode.store(code); }
int ErrDiskFull() { return ERROR_DISK_FULL; }

}  // namespace OsWrite
