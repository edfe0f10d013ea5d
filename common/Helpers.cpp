/*
 * Formats byte counts as text using separators taken from the locale, and upper-cases hex digests.
 * The separators live in one function-local static guarded by a mutex. The setters write it, the
 * getters read it, and scaled copies it before formatting. SizeToText picks the largest unit the
 * count reaches. scaled then rounds to hundredths in integers and grouped puts separators between
 * the whole part's digits.
 */
#include "Helpers.h"

#include <mutex>

#include "OsLocale.h"

namespace Helpers {

namespace {

struct Separators {
    std::mutex lock;  // read on the window's thread and by tools; written on locale changes
    std::string thousands = ",";
    std::string decimal = ".";
};

// Built on first use, so a size formatted before any SetSeparators call gets "," and ".".
Separators& separators() {
    static Separators s;
    return s;
}

// Counts UTF-8 code points: every byte that is not a continuation byte starts one.
std::size_t codePoints(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string normalised(const std::string& setting, const char* fallback) {
    return codePoints(setting) <= 1 ? setting : std::string(fallback);
}

std::string grouped(std::uint64_t whole, const std::string& sep) {
    std::string digits = std::to_string(whole);
    std::string out;
    // The first group holds what is left over from threes: 1234567 has 7 digits, so lead is 1 and
    // the text becomes "1" then ",234" then ",567".
    const std::size_t lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    out.append(digits, 0, lead);
    for (std::size_t k = lead; k < digits.size(); k += 3) {
        out += sep;
        out.append(digits, k, 3);
    }
    return out;
}

// n / 2^shift with exactly two decimals, halves rounded up, in integers so that no size
// loses precision.
std::string scaled(std::uint64_t n, unsigned shift, const char* unit) {
    const std::uint64_t whole = n >> shift;
    const std::uint64_t rest = n & ((std::uint64_t{1} << shift) - 1);  // below 2^40: rest * 100 fits
    // Adding half of 2^shift before shifting rounds halves up, and the carry can reach the whole
    // part: n=2047, shift 10 gives whole 1 and rest 1023, so (102300+512)>>10 is 100 and the text
    // is "2.00KB".
    std::uint64_t hundredths = whole * 100 + ((rest * 100 + (std::uint64_t{1} << (shift - 1))) >> shift);
    std::string thousands, decimal;
    {
        // Both separators are copied under one lock, so a call sees a matching pair and grouping
        // runs unlocked.
        Separators& s = separators();
        std::lock_guard<std::mutex> guard(s.lock);
        thousands = s.thousands;
        decimal = s.decimal;
    }
    const std::uint64_t cents = hundredths % 100;
    std::string text = grouped(hundredths / 100, thousands);
    text += decimal;
    text += static_cast<char>('0' + cents / 10);
    text += static_cast<char>('0' + cents % 10);
    text += unit;
    return text;
}

}  // namespace

OsFile::Error SizeOfFile(const std::filesystem::path& path, std::int64_t& size) {
    return OsFile::SizeOfPath(path, size);
}

std::string SizeToText(std::int64_t n) {
    if (n >= (std::int64_t{1} << 40)) return scaled(static_cast<std::uint64_t>(n), 40, "TB");
    if (n >= (std::int64_t{1} << 30)) return scaled(static_cast<std::uint64_t>(n), 30, "GB");
    if (n >= (std::int64_t{1} << 20)) return scaled(static_cast<std::uint64_t>(n), 20, "MB");
    // A count below 1024 (negatives included) gets no decimals: 1023 gives "1023B".
    if (n >= 1024) return scaled(static_cast<std::uint64_t>(n), 10, "KB");
    return std::to_string(n) + "B";
}

void SetSeparators(const std::string& thousands, const std::string& decimal) {
    Separators& s = separators();
    std::lock_guard<std::mutex> guard(s.lock);
    // A multi-byte character such as a two-byte no-break space counts as one code point and is
    // kept.
    s.thousands = normalised(thousands, ",");
    s.decimal = normalised(decimal, ".");
}

void ReadSeparatorsFromLocale() {
    std::string thousands, decimal;
    // Goes through SetSeparators so locale values are normalised the same way as given ones.
    OsLocale::NumericSeparators(thousands, decimal);
    SetSeparators(thousands, decimal);
}

std::string ThousandsSeparator() {
    Separators& s = separators();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.thousands;
}

std::string DecimalSeparator() {
    Separators& s = separators();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.decimal;
}

std::string UpperHex(std::string_view hex) {
    std::string upper(hex);
    // Only a to f change; any other byte passes through unchecked.
    for (char& c : upper)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

}  // namespace Helpers
