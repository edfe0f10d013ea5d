// Size helpers shared by the run and the window: a file's size and a size as text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "OsFile.h"

namespace UnitPubFunctions {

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

}  // namespace UnitPubFunctions
