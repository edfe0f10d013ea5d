/*
 * Reads an executable's FileVersion string through OsVersion in a fixed order. It sizes the
 * version block, fetches it, and takes the first language and code-page pair from its translation
 * table. It then looks up that translation's FileVersion. Any step that fails gives empty text.
 */
#include "ModuleVersion.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "OsVersion.h"

namespace ModuleVersion {

std::string FileVersionTextOf(const std::filesystem::path& executable) {
    std::string result;
    const std::uint32_t size = OsVersion::VersionInfoSize(executable);
    if (size == 0) return result;
    std::vector<std::uint8_t> block(size, 0);
    if (!OsVersion::VersionInfo(executable, block)) return result;
    std::string_view translation;
    if (!OsVersion::QueryValue(block, "\\VarFileInfo\\Translation", translation) || translation.size() < 4)
        return result;
    // The first entry: language, then code page, 16-bit little-endian words.
    const auto* t = reinterpret_cast<const unsigned char*>(translation.data());
    const unsigned language = t[0] | t[1] << 8;
    const unsigned codePage = t[2] | t[3] << 8;
    char key[64];
    // The key's hex is language in the high word and code page in the low one: language 0x0409 and
    // code page 0x04B0 give "StringFileInfo\040904B0\FileVersion".
    std::snprintf(key, sizeof key, "StringFileInfo\\%08X\\FileVersion", language * 65536u + codePage);
    std::string_view text;
    if (OsVersion::QueryValue(block, key, text)) {
        // Without a zero, find gives npos and substr keeps the whole value.
        const auto end = text.find('\0');  // the string is zero-terminated
        result.assign(text.substr(0, end));
    }
    return result;
}

std::string ModuleVersionText() {
    const auto path = OsVersion::ModuleFileName();
    if (path.empty()) return {};
    return FileVersionTextOf(path);
}

}  // namespace ModuleVersion
