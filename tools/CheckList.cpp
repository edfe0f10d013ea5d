/*
 * Parses checksum-list lines. NextLine cuts a byte buffer into lines, and Split turns each line
 * into an algorithm, a hex digest and a name. Split first matches the four tag names; when none
 * fits, it counts the leading hex digits to pick the algorithm and then decides between the
 * standard and the reversed form. The caller passes the same Form to every Split call, so the
 * first well-formed untagged line fixes the form for the lines after it.
 */
#include "CheckList.h"

#include <array>

namespace CheckList {

namespace {

using ChecksumFile::Algorithm;

bool white(char c) { return c == ' ' || c == '\t'; }
bool hexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool allHex(std::string_view text, std::size_t length) {
    if (text.size() != length) return false;
    for (char c : text)
        if (!hexDigit(c)) return false;
    return true;
}

// Undoes the escapes of an escaped name: only \\, \n and \r exist; anything else is no name.
bool unescape(std::string_view text, std::string& name) {
    // The name is rebuilt on every call; after a false return it may hold part of a name.
    name.clear();
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\0') return false;
        if (text[k] != '\\') {
            name += text[k];
            continue;
        }
        // A backslash at the very end, as in "a\\" as the whole text, has nothing to escape and
        // rejects the line.
        if (++k == text.size()) return false;
        switch (text[k]) {
        case '\\': name += '\\'; break;
        case 'n': name += '\n'; break;
        case 'r': name += '\r'; break;
        default: return false;
        }
    }
    return true;
}

bool plain(std::string_view text, std::string& name) {
    // Plain names are kept exactly as written, spaces and backslashes included; only a NUL rejects
    // them.
    if (text.find('\0') != std::string_view::npos) return false;
    name.assign(text);
    return true;
}

// Only these four names are tried as tags; any other tag falls through to the hex form.
constexpr std::array<Algorithm, 4> Tagged{Algorithm::Md5, Algorithm::Sha1, Algorithm::Sha256, Algorithm::Sha512};

// "(<name>) = <hex>" after the tag: the name runs to the last ')'.
bool splitTagged(std::string_view s, bool escaped, Algorithm algorithm, Line& line) {
    // Searching for the last ')' lets names contain ')': in "(a) b) = …" the name is "a) b".
    const std::size_t close = s.rfind(')');
    if (close == std::string_view::npos) return false;
    if (!(escaped ? unescape(s.substr(0, close), line.name) : plain(s.substr(0, close), line.name))) return false;
    std::size_t i = close + 1;
    while (i < s.size() && white(s[i])) ++i;
    if (i == s.size() || s[i] != '=') return false;
    ++i;
    while (i < s.size() && white(s[i])) ++i;
    // The hex must run to the end of the line with exactly the algorithm's length, so trailing
    // blanks reject the line.
    if (!allHex(s.substr(i), ChecksumFile::HexLength(algorithm))) return false;
    line.algorithm = algorithm;
    line.hex.assign(s.substr(i));
    return true;
}

}  // namespace

bool Split(std::string_view s, Form& form, Line& line) {
    std::size_t i = 0;
    while (i < s.size() && white(s[i])) ++i;
    const bool escaped = i < s.size() && s[i] == '\\';
    if (escaped) ++i;
    for (Algorithm a : Tagged) {
        const std::string_view tag = ChecksumFile::AlgorithmName(a);
        if (s.substr(i, tag.size()) != tag) continue;
        std::size_t j = i + tag.size();
        if (j < s.size() && (s[j] >= '0' && s[j] <= '9')) continue;  // "SHA1" is the start of no other tag here
        if (j < s.size() && s[j] == ' ') ++j;
        if (j < s.size() && s[j] == '(') return splitTagged(s.substr(j + 1), escaped, a, line);
        // A tag not followed by '(', with at most one space between, makes the line bad rather
        // than a hex line.
        return false;
    }
    std::size_t hexEnd = i;
    while (hexEnd < s.size() && hexDigit(s[hexEnd])) ++hexEnd;
    // The digest's length picks the algorithm; a length that fits none makes the check below
    // reject the line.
    const auto algorithm = ChecksumFile::AlgorithmOfLength(hexEnd - i);
    // The digest, one blank, and at least one more character.
    if (!algorithm || hexEnd + 1 >= s.size() || !white(s[hexEnd])) return false;
    line.algorithm = *algorithm;
    line.hex.assign(s.substr(i, hexEnd - i));
    i = hexEnd + 1;
    // With "<hex>  name" the character after the first blank is ' ', so the form is standard and
    // that mode character is skipped; with "<hex> name" it is 'n', so the form is reversed. When
    // only one character remains, there is no room for both a mode character and a name, so that
    // line is read as reversed.
    if (s.size() - i == 1 || (s[i] != ' ' && s[i] != '*')) {
        if (form == Form::Standard) return false;
        form = Form::Reversed;
    } else if (form != Form::Reversed) {
        form = Form::Standard;
        ++i;  // the mode character: text or binary, the same bytes
    }
    return escaped ? unescape(s.substr(i), line.name) : plain(s.substr(i), line.name);
}

bool NextLine(std::string_view bytes, std::size_t& at, std::string_view& line) {
    if (at >= bytes.size()) return false;
    const std::size_t end = bytes.find('\n', at);
    const std::size_t stop = end == std::string_view::npos ? bytes.size() : end;
    line = bytes.substr(at, stop - at);
    // A last line without '\n' is still returned; a buffer ending in '\n' yields no extra empty
    // line, because at then equals the size.
    at = end == std::string_view::npos ? bytes.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return true;
}

}  // namespace CheckList
