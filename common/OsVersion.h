// The OS seam for the version block of an executable file. OsVersion_posix.cpp reads it from
// the ELF note the build writes into the executable; OsVersion_win.cpp reads the VERSIONINFO
// resource with the version calls and gives its values the same shape (strings in UTF-8).
// Both answer the same query paths:
//   "\VarFileInfo\Translation"                 pairs of 16-bit words: language, code page
//   "StringFileInfo\<language><code page>\<Name>"  a zero-terminated string
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace OsVersion {

// The full path of the running program's executable file, or empty if it cannot be told.
std::filesystem::path ModuleFileName();

// The size in bytes of the version block of the executable at path; 0 when it has none or
// cannot be read.
std::uint32_t VersionInfoSize(const std::filesystem::path& path);

// Reads that version block into block (size bytes, as VersionInfoSize said). False on failure.
bool VersionInfo(const std::filesystem::path& path, std::vector<std::uint8_t>& block);

// Looks up one query path in a block. On success value points into block.
bool QueryValue(const std::vector<std::uint8_t>& block, std::string_view key, std::string_view& value);

}  // namespace OsVersion
