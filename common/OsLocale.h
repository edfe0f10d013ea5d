// The user's regional settings, read from the operating system.
#pragma once

#include <string>
#include <vector>

namespace OsLocale {

// The thousands and decimal separators of the user's number format, as UTF-8 text.
void NumericSeparators(std::string& thousands, std::string& decimal);

// Text that is not UTF-8, as the program keeps names: on Windows read in the ANSI code page
// of the system's locale (GBK on a Chinese system; not this process's CP_ACP, which its
// manifest makes UTF-8) and given as UTF-8; on POSIX systems names are bytes,
// and the bytes come back as they are.
std::string LegacyTextToUtf8(std::string&& bytes);

// The languages the user wants texts in, most wanted first, as locale names ("de_DE.UTF-8",
// "zh_CN", "C"): on POSIX systems from the environment, as gettext reads it
// (Texts::WantedFromEnvironment); on Windows the user's UI language ("zh_CN").
std::vector<std::string> WantedLanguages();

}  // namespace OsLocale
