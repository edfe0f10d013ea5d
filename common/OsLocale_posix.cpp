/*
 * Answers the locale questions from the environment on POSIX systems. Separators are read from a
 * temporary LC_NUMERIC locale that is freed afterwards, legacy text is returned unchanged, and the
 * wanted languages come from four environment variables.
 */
#include "OsLocale.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>

#include "Texts.h"

namespace OsLocale {

void NumericSeparators(std::string& thousands, std::string& decimal) {
    // The environment's LC_ALL / LC_NUMERIC / LANG, without touching the process locale.
    locale_t user = ::newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
    // Falls back to the C locale when the environment names one that is not installed.
    if (user == static_cast<locale_t>(0)) user = ::newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    if (user == static_cast<locale_t>(0)) {
        thousands.clear();
        decimal = ".";
        return;
    }
    // Copied into the strings before freelocale, which can invalidate what nl_langinfo_l returned.
    thousands = ::nl_langinfo_l(THOUSEP, user);
    decimal = ::nl_langinfo_l(RADIXCHAR, user);
    ::freelocale(user);
}

std::string LegacyTextToUtf8(std::string&& bytes) { return std::move(bytes); }

namespace {
std::string_view variable(const char* name) {
    // An unset variable gives an empty view.
    const char* value = std::getenv(name);
    return value == nullptr ? std::string_view() : std::string_view(value);
}
}  // namespace

std::vector<std::string> WantedLanguages() {
    return Texts::WantedFromEnvironment(variable("LANGUAGE"), variable("LC_ALL"), variable("LC_MESSAGES"),
                                        variable("LANG"));
}

}  // namespace OsLocale
