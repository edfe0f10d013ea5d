#include "OsLocale.h"

#include <langinfo.h>
#include <locale.h>

namespace OsLocale {

void NumericSeparators(std::string& thousands, std::string& decimal) {
    // The environment's LC_ALL / LC_NUMERIC / LANG, without touching the process locale.
    locale_t user = ::newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
    if (user == static_cast<locale_t>(0)) user = ::newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    if (user == static_cast<locale_t>(0)) {
        thousands.clear();
        decimal = ".";
        return;
    }
    thousands = ::nl_langinfo_l(THOUSEP, user);
    decimal = ::nl_langinfo_l(RADIXCHAR, user);
    ::freelocale(user);
}

std::string LegacyTextToUtf8(std::string&& bytes) { return std::move(bytes); }

}  // namespace OsLocale
