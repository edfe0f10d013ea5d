// Windows side of the version seam: the VERSIONINFO resource, read with the version calls
// and turned into the same records the ELF note of the POSIX build holds (see
// cmake/VersionBlock.cmake), so that one query answers both:
//   "\"                          16 bytes: file version MS, LS, product version MS, LS
//   "\VarFileInfo\Translation"   the language and code page words as stored
//   "\StringFileInfo\<lang><cp>\<Name>"  the string in UTF-8, zero-terminated
// The resource keeps its strings in UTF-16; converting them once here keeps every value a
// view into the block, as OsVersion.h promises.
#include "OsVersion.h"
#include "OsVersionBlock.h"

#include <cstring>
#include <optional>
#include <string>

#include "OsText_win.h"

namespace OsVersion {

namespace {

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

void addRecord(std::vector<std::uint8_t>& out, const std::string& key, const std::uint8_t* value, std::size_t length) {
    if (key.size() > 0xFFFF || length > 0xFFFF) return;
    const auto put16 = [&out](std::size_t v) {
        out.push_back(static_cast<std::uint8_t>(v & 0xFF));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    put16(key.size());
    put16(length);
    out.insert(out.end(), key.begin(), key.end());
    out.insert(out.end(), value, value + length);
    while (out.size() % 4 != 0) out.push_back(0);
}

// One node of the resource's tree: its length, its value's length (in characters for text,
// in bytes otherwise), its type, its UTF-16 key, then at 32-bit boundaries its value and its
// children. Leaves become records named by their path.
void walk(const std::uint8_t* base, std::size_t from, std::size_t end, const std::string& parent, int depth,
          std::vector<std::uint8_t>& out) {
    if (depth > 4) return;
    std::size_t at = from;
    while (at + 6 <= end) {
        const std::size_t length = le16(base + at);
        const std::size_t valueLength = le16(base + at + 2);
        const bool text = le16(base + at + 4) == 1;
        if (length < 6 || at + length > end) return;
        const std::size_t nodeEnd = at + length;
        std::size_t p = at + 6;
        std::wstring key;
        while (p + 2 <= nodeEnd && le16(base + p) != 0) {
            key.push_back(static_cast<wchar_t>(le16(base + p)));
            p += 2;
        }
        p = (p + 2 + 3) / 4 * 4;
        const std::size_t valueBytes = text ? valueLength * 2 : valueLength;
        if (p > nodeEnd || valueBytes > nodeEnd - p) return;
        const std::size_t children = (p + valueBytes + 3) / 4 * 4;
        const std::string path = depth == 0 ? std::string() : parent + "\\" + OsText::ToUtf8(key);
        if (depth == 0) {
            // VS_FIXEDFILEINFO: signature, structure version, then the four version words.
            if (valueBytes >= 24 && le16(base + p) == 0x04BD && le16(base + p + 2) == 0xFEEF)
                addRecord(out, "\\", base + p + 8, 16);
        } else if (children >= nodeEnd) {
            if (text) {
                std::wstring value;
                for (std::size_t k = 0; k < valueLength; ++k) value.push_back(static_cast<wchar_t>(le16(base + p + 2 * k)));
                while (!value.empty() && value.back() == L'\0') value.pop_back();
                std::string utf8 = OsText::ToUtf8(value);
                utf8.push_back('\0');
                addRecord(out, path, reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size());
            } else {
                addRecord(out, path, base + p, valueBytes);
            }
        }
        if (children < nodeEnd) walk(base, children, nodeEnd, path, depth + 1, out);
        at = (nodeEnd + 3) / 4 * 4;
    }
}

std::optional<std::vector<std::uint8_t>> readBlock(const std::filesystem::path& path) {
    const std::wstring name = OsText::LongPath(path.native());
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(name.c_str(), &ignored);
    if (size == 0) return std::nullopt;
    std::vector<std::uint8_t> raw(size);
    if (!::GetFileVersionInfoW(name.c_str(), 0, size, raw.data())) return std::nullopt;
    const std::size_t length = raw.size() >= 2 ? le16(raw.data()) : 0;
    if (length < 6 || length > raw.size()) return std::nullopt;
    std::vector<std::uint8_t> records;
    walk(raw.data(), 0, length, std::string(), 0, records);
    if (records.empty()) return std::nullopt;
    return records;
}

}  // namespace

std::filesystem::path ModuleFileName() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        if (n < buf.size()) {
            buf.resize(n);
            return std::filesystem::path(buf);
        }
        if (buf.size() >= 32768) return {};
        buf.resize(buf.size() * 2);  // truncated: long paths go up to 32,767 characters
    }
}

std::optional<std::vector<std::uint8_t>> ReadVersionBlock(const std::filesystem::path& path) { return readBlock(path); }

}  // namespace OsVersion
