// UTF-8 inside the program, UTF-16 at the Windows boundary.
#pragma once

#include <string>
#include <string_view>

#include <windows.h>

namespace OsText {

inline std::string ToUtf8(std::wstring_view wide) {
    std::string out;
    if (wide.empty()) return out;
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                        nullptr, nullptr);
    if (n <= 0) return out;
    out.resize(static_cast<std::size_t>(n));
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

inline std::wstring ToWide(std::string_view utf8) {
    std::wstring out;
    if (utf8.empty()) return out;
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) return out;
    out.resize(static_cast<std::size_t>(n));
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

// The name the wide file calls get: a path whose full form is too long for the classic
// 260-character limit is made absolute and given the \\?\ prefix, which lifts the limit
// (and with it the system's clean-up of the path, hence GetFullPathNameW first). Shorter
// paths, device names (NUL, CON) and prefixed paths are passed as they are.
inline std::wstring LongPath(const std::wstring& path) {
    constexpr std::size_t Limit = MAX_PATH - 12;  // leaves room for an 8.3 name, as folders need
    if (path.rfind(L"\\\\?\\", 0) == 0 || path.rfind(L"\\\\.\\", 0) == 0) return path;
    const bool absolute = path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
    if (path.size() < Limit && absolute) return path;
    const DWORD need = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (need == 0 || need < Limit) return path;  // relative, but short once made absolute
    std::wstring full(need, L'\0');
    const DWORD got = ::GetFullPathNameW(path.c_str(), need, full.data(), nullptr);
    if (got == 0 || got >= need) return path;
    full.resize(got);
    if (full.rfind(L"\\\\.\\", 0) == 0) return path;                       // a device
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share\...
    return L"\\\\?\\" + full;
}

}  // namespace OsText
