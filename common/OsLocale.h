// The user's regional settings, read from the operating system.
#pragma once

#include <string>

namespace OsLocale {

// The thousands and decimal separators of the user's number format, as UTF-8 text.
void NumericSeparators(std::string& thousands, std::string& decimal);

}  // namespace OsLocale
