// Windows side of the console. A console window shows UTF-16 faithfully (bytes would go
// through its code page); a redirected stream keeps the program's UTF-8 bytes.
#include "OsConsole.h"

#include "OsText_win.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <string>

namespace OsConsole {

namespace {
// GetStdHandle may give null (no handle attached) or INVALID_HANDLE_VALUE; each caller checks
// both.
HANDLE handleOf(Stream stream) { return ::GetStdHandle(stream == Stream::Err ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE); }

bool isConsole(HANDLE handle) {
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console handle, so a file or pipe gives false; the mode
    // read is not used.
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}
}  // namespace

// Text mode would also turn CRLF into LF on input and treat Ctrl-Z as the end; binary mode passes
// bytes unchanged both ways.
void Prepare() {
    // The C library's streams, for anything else that writes through them: no CR before each LF.
    ::_setmode(::_fileno(stdin), _O_BINARY);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
}

OsFile::Error Write(Stream stream, std::string_view text) {
    const HANDLE handle = handleOf(stream);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return OsFile::ErrorOf(ERROR_INVALID_HANDLE);
    if (isConsole(handle)) {
        // The UTF-8 text is turned into UTF-16 so WriteConsoleW shows it whatever the console's
        // code page.
        const std::wstring wide = OsText::ToWide(text);
        for (std::size_t at = 0; at < wide.size();) {
            DWORD done = 0;
            // Chunks are counted in UTF-16 units: 40000 units go out as 16384, 16384 and 7232, and
            // at advances by the units each call reports written.
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - at, 16384));
            if (!::WriteConsoleW(handle, wide.data() + at, chunk, &done, nullptr)) return OsFile::ErrorOf(static_cast<int>(::GetLastError()));
            // A call that succeeds yet writes nothing would loop forever, so it fails as a write
            // fault.
            if (done == 0) return OsFile::ErrorOf(ERROR_WRITE_FAULT);
            at += done;
        }
        return {};
    }
    while (!text.empty()) {
        DWORD done = 0;
        // Redirected output gets the UTF-8 bytes unchanged, at most 1 MiB per call so the length
        // fits a DWORD.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 20));
        if (!::WriteFile(handle, text.data(), chunk, &done, nullptr)) return OsFile::ErrorOf(static_cast<int>(::GetLastError()));
        if (done == 0) return OsFile::ErrorOf(ERROR_WRITE_FAULT);
        text.remove_prefix(done);
    }
    return {};
}

bool IsTerminal(Stream stream) { return isConsole(handleOf(stream)); }

OsFile::Error ReadInput(void* buffer, std::size_t length, std::size_t& got) {
    got = 0;
    const HANDLE handle = ::GetStdHandle(STD_INPUT_HANDLE);
    // A missing input handle reads as an empty input: success with got 0.
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return {};  // no input: empty
    DWORD done = 0;
    // One ReadFile of at most 1 MiB; got may be less than length.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(length, 1u << 20));
    if (!::ReadFile(handle, buffer, chunk, &done, nullptr)) {
        const DWORD code = ::GetLastError();
        // A pipe whose writer has closed reports ERROR_BROKEN_PIPE; it ends the input like an end
        // of file, with got 0.
        if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return {};  // the writer is done
        return OsFile::ErrorOf(static_cast<int>(code));
    }
    got = done;
    return {};
}

OsFile::Error ReadWhole(const std::filesystem::path& path, std::string& bytes) {
    bytes.clear();
    // Backup semantics lets a folder open, so it is reported as IsDirectory below; full sharing
    // keeps other programs free to write or delete meanwhile.
    const HANDLE file = ::CreateFileW(OsText::LongPath(path.native()).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return OsFile::ErrorOf(static_cast<int>(::GetLastError()));
    OsFile::Error e;
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(file, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        e = OsFile::MakeError(OsFile::ErrorKind::IsDirectory, 0);
    std::string buffer(1 << 16, '\0');
    while (!e) {
        DWORD done = 0;
        if (!::ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &done, nullptr)) {
            const DWORD code = ::GetLastError();
            // Broken pipe and end of file end the read without an error; any other failure sets e,
            // and both break out.
            if (code != ERROR_BROKEN_PIPE && code != ERROR_HANDLE_EOF) e = OsFile::ErrorOf(static_cast<int>(code));
            break;
        }
        if (done == 0) break;
        bytes.append(buffer.data(), done);
    }
    ::CloseHandle(file);
    return e;
}

bool ShowsUtf8() { return true; }  // text reaches a console as UTF-16, a file as UTF-8

}  // namespace OsConsole
