// Helpers shared by the run, the window and the tools: a file's size, a size as text, paths
// from and to the bytes the program keeps names in, and digests in upper-case hex.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "OsFile.h"

namespace Helpers {

// The size of the existing file, opened for reading while others may read and write it.
// A failure comes back as a value with the system's text; size is then 0.
OsFile::Error SizeOfFile(const std::filesystem::path& path, std::int64_t& size);

// A byte count with a unit of B, KB, MB, GB or TB: "%dB" below 1024, otherwise two decimals
// (halves rounded up) with the integer digits grouped in threes.
std::string SizeToText(std::int64_t n);

// The separators SizeToText uses. Each setting of exactly one character (one code point in
// UTF-8) is used as it is, a longer one becomes "," (thousands) or "." (decimal), and an
// empty one prints nothing.
void SetSeparators(const std::string& thousands, const std::string& decimal);
// Reads both separators from the user's regional settings again.
void ReadSeparatorsFromLocale();
std::string ThousandsSeparator();
std::string DecimalSeparator();

// Names travel as the bytes the system gave (UTF-8 on Windows); on POSIX these are copies.
// Never throws: on Windows a byte that is not UTF-8 becomes U+FFFD.
std::filesystem::path PathFromUtf8(std::string_view bytes);
std::string Utf8FromPath(const std::filesystem::path& path);

// Hex digits with a to f in upper case, as the log and messages show digests.
std::string UpperHex(std::string_view hex);

}  // namespace Helpers
