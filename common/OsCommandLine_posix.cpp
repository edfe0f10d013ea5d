// POSIX side of the command line: the shell has expanded wildcards and taken off its quotes
// already; names are bytes, quoted in messages as md5sum and ls quote them.
#include "OsCommandLine.h"

#include <cstdint>

#include "OsConsole.h"

namespace OsCommandLine {

namespace {

// The length of the UTF-8 sequence at text[k] when it is one character a terminal shows
// (0: a byte that is not, or a control character past ASCII).
std::size_t printableUtf8(std::string_view text, std::size_t k) {
    const auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = b(k);
    std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    if (length == 0 || k + length > text.size()) return 0;
    std::uint32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((b(k + i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (b(k + i) & 0x3F);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    if (code < 0xA0 || code == 0x2028 || code == 0x2029) return 0;  // C1 controls, line and paragraph separators
    return length;
}

// Characters the shell reads as something else, so that the name needs quotes.
bool shellSpecial(char c) {
    switch (c) {
    case ' ': case '!': case '"': case '$': case '&': case '\'': case '(': case ')': case '*': case ':': case ';':
    case '<': case '=': case '>': case '?': case '[': case '\\': case '^': case '`': case '|':
        return true;
    default:
        return false;
    }
}

// Characters that stay what they are between double quotes, beside letters and digits.
bool plainInDoubleQuotes(char c) {
    switch (c) {
    case ' ': case '%': case '+': case ',': case '-': case '.': case '/': case ':': case '@': case ']': case '_':
    case '\'':
        return true;
    default:
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }
}

void escapedByte(std::string& out, unsigned char c) {
    static const char* const named = "\a" "a" "\b" "b" "\f" "f" "\n" "n" "\r" "r" "\t" "t" "\v" "v";
    out += '\\';
    for (const char* p = named; *p != '\0'; p += 2)
        if (static_cast<unsigned char>(p[0]) == c) {
            out += p[1];
            return;
        }
    out += static_cast<char>('0' + ((c >> 6) & 7));
    out += static_cast<char>('0' + ((c >> 3) & 7));
    out += static_cast<char>('0' + (c & 7));
}

}  // namespace

std::vector<std::string> Arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

std::vector<std::string> ExpandedArguments(int argc, char** argv) { return Arguments(argc, argv); }

std::string ShownName(std::string_view name) {
    const bool utf8 = OsConsole::ShowsUtf8();
    // Which bytes the terminal shows: a character of several bytes counts once.
    std::vector<std::size_t> shown(name.size(), 0);  // the length of a shown character starting there
    bool quote = name.empty(), doubleQuotes = true, singleQuote = false;
    for (std::size_t k = 0; k < name.size();) {
        const unsigned char c = static_cast<unsigned char>(name[k]);
        std::size_t length = 0;
        if (c >= 0x20 && c < 0x7F)
            length = 1;
        else if (c >= 0x80 && utf8)
            length = printableUtf8(name, k);
        if (length == 0) {
            quote = true;
            doubleQuotes = false;
            ++k;
            continue;
        }
        shown[k] = length;
        if (length == 1) {
            const char ch = name[k];
            const bool alone = name.size() == 1;
            if (shellSpecial(ch) || ((ch == '#' || ch == '~') && k == 0) || ((ch == '{' || ch == '}') && alone)) quote = true;
            if (ch == '\'') singleQuote = true;
            if (!plainInDoubleQuotes(ch)) doubleQuotes = false;
        }
        k += length;
    }
    if (!quote) return std::string(name);
    if (singleQuote && doubleQuotes) {
        std::string out(1, '"');
        out.append(name);
        out += '"';
        return out;
    }
    // Single quotes, a quote written '\'' and what cannot be shown as $'\ooo'.
    std::string out = "'";
    bool inEscape = false;
    for (std::size_t k = 0; k < name.size();) {
        if (shown[k] == 0) {
            if (!inEscape) out += "'$'";
            inEscape = true;
            escapedByte(out, static_cast<unsigned char>(name[k]));
            ++k;
            continue;
        }
        if (inEscape) out += "''";
        inEscape = false;
        if (name[k] == '\'')
            out += "'\\''";
        else
            out.append(name, k, shown[k]);
        k += shown[k];
    }
    out += '\'';
    return out;
}

bool BackslashSeparates() { return false; }

}  // namespace OsCommandLine
