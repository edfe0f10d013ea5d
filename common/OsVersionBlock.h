// Internal to the version calls: the running program's version block as records (see
// OsVersionRecords.cpp), read the platform's way; nothing when there is none.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace OsVersion {

std::optional<std::vector<std::uint8_t>> ReadVersionBlock(const std::filesystem::path& path);

}  // namespace OsVersion
