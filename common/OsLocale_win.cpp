// Windows side: the separators of the user's number format (Control Panel, Region).
#include "OsLocale.h"

#include "OsText_win.h"

namespace OsLocale {

namespace {

bool userValue(LCTYPE type, std::string& out) {
    wchar_t buf[16] = {};  // at most four characters and the terminator, by the system's rules
    const int n = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, buf, static_cast<int>(std::size(buf)));
    if (n <= 0) return false;
    out = OsText::ToUtf8(std::wstring_view(buf, static_cast<std::size_t>(n - 1)));
    return true;
}

// The ANSI code page of the system's locale (936, GBK, on a Chinese Windows): what programs
// without a UTF-8 manifest wrote their lists in. Not CP_ACP: the manifest makes that UTF-8
// for this process. Locales with no ANSI code page (0), and UTF-8 chosen for the whole
// system, have no legacy encoding: CP_ACP (UTF-8) then, whose stray bytes become U+FFFD.
UINT systemAnsiCodePage() {
    DWORD page = 0;
    const auto ask = [&page](LPCWSTR locale) {
        return ::GetLocaleInfoEx(locale, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                                 reinterpret_cast<LPWSTR>(&page), sizeof page / sizeof(wchar_t));
    };
    int n = ask(LOCALE_NAME_SYSTEM_DEFAULT);
    // Wine (8) knows the system's locale by its name only.
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    if (n <= 0 && ::GetSystemDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) > 0) n = ask(name);
    if (n <= 0 || page == 0 || page == CP_UTF8 || !::IsValidCodePage(page)) return CP_ACP;
    return page;
}

}  // namespace

void NumericSeparators(std::string& thousands, std::string& decimal) {
    if (!userValue(LOCALE_STHOUSAND, thousands)) thousands.clear();
    if (!userValue(LOCALE_SDECIMAL, decimal)) decimal = ".";
}

std::string LegacyTextToUtf8(std::string&& bytes) {
    // Through UTF-16, a piece at a time so that no copy of a large list is held twice over;
    // pieces end at a line end, which no code page puts inside a character.
    std::string out;
    std::wstring wide;
    std::string_view rest = bytes;
    const UINT page = systemAnsiCodePage();
    while (!rest.empty()) {
        std::size_t size = rest.size() > (1u << 20) ? (1u << 20) : rest.size();
        if (size < rest.size()) {
            const std::size_t end = rest.substr(0, size).rfind('\n');
            if (end != std::string_view::npos) size = end + 1;
        }
        const int n = ::MultiByteToWideChar(page, 0, rest.data(), static_cast<int>(size), nullptr, 0);
        wide.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        if (n > 0) ::MultiByteToWideChar(page, 0, rest.data(), static_cast<int>(size), wide.data(), n);
        out += OsText::ToUtf8(wide);
        rest.remove_prefix(size);
    }
    bytes.clear();
    bytes.shrink_to_fit();
    return out;
}

std::vector<std::string> WantedLanguages() {
    // The language of the user's Windows interface ("zh-CN"), as a locale name ("zh_CN").
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    const LCID id = MAKELCID(::GetUserDefaultUILanguage(), SORT_DEFAULT);
    const int n = ::LCIDToLocaleName(id, name, LOCALE_NAME_MAX_LENGTH, 0);
    if (n <= 1) return {};
    std::string text = OsText::ToUtf8(std::wstring_view(name, static_cast<std::size_t>(n - 1)));
    for (char& ch : text)
        if (ch == '-') ch = '_';
    return {text};
}

}  // namespace OsLocale
