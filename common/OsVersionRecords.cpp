// The version calls both platforms share, over each one's ReadVersionBlock. The block is
// kept in memory as records of key length and value length (16 bits each, little-endian),
// the key, the value, padding to 4 bytes.
#include "OsVersion.h"
#include "OsVersionBlock.h"

namespace OsVersion {

namespace {
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
}  // namespace

std::uint32_t VersionInfoSize(const std::filesystem::path& path) {
    const auto block = ReadVersionBlock(path);
    return block ? static_cast<std::uint32_t>(block->size()) : 0;
}

bool VersionInfo(const std::filesystem::path& path, std::vector<std::uint8_t>& block) {
    auto found = ReadVersionBlock(path);
    if (!found || found->size() != block.size()) return false;  // changed since its size was asked
    block = std::move(*found);
    return true;
}

bool QueryValue(const std::vector<std::uint8_t>& block, std::string_view key, std::string_view& value) {
    // Sub-block paths are the same with or without their leading backslash.
    if (key.size() > 1 && key.front() == '\\') key.remove_prefix(1);
    std::size_t pos = 0;
    while (pos + 4 <= block.size()) {
        const std::size_t klen = le16(block.data() + pos);
        const std::size_t vlen = le16(block.data() + pos + 2);
        const std::size_t keyAt = pos + 4;
        if (keyAt + klen + vlen > block.size()) return false;
        std::string_view k(reinterpret_cast<const char*>(block.data() + keyAt), klen);
        if (k.size() > 1 && k.front() == '\\') k.remove_prefix(1);
        if (k == key) {
            value = std::string_view(reinterpret_cast<const char*>(block.data() + keyAt + klen), vlen);
            return true;
        }
        pos = keyAt + (klen + vlen + 3) / 4 * 4;
    }
    return false;
}

}  // namespace OsVersion
