// A file's log entry put into words: names made safe to show, digest and failure lines.
#include "EntryTexts.h"

#include "Helpers.h"
#include "Texts.h"

namespace Run {

namespace {

// The length of the control character at text[i] in UTF-8 (0: none there).
std::size_t controlAt(const std::string& text, std::size_t i) {
    // Reading through byte() gives 0 past the end of text, so a lead byte cut off at the end of a
    // name is checked without reading out of bounds, and 0 matches no continuation test below.
    const auto byte = [&](std::size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u; };
    const unsigned b = byte(i);
    if (b < 0x20 || b == 0x7F) return 1;
    // The C1 controls U+0080 to U+009F are encoded as C2 80 to C2 9F.
    if (b == 0xC2 && byte(i + 1) >= 0x80 && byte(i + 1) <= 0x9F) return 2;                    // C1
    if (b == 0xE2 && byte(i + 1) == 0x80 && (byte(i + 2) == 0xA8 || byte(i + 2) == 0xA9)) return 3;  // U+2028/9
    return 0;
}

}  // namespace

std::string ShownName(const std::string& path) {
    bool any = false;
    // Names are scanned first: a name without any control comes back unchanged, single backslashes
    // included.
    for (std::size_t i = 0; i < path.size() && !any; ++i) any = controlAt(path, i) != 0;
    if (!any) return path;
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size() + 8);
    for (std::size_t i = 0; i < path.size();) {
        const std::size_t n = controlAt(path, i);
        const unsigned char b = static_cast<unsigned char>(path[i]);
        if (n == 0) {
            // Once any control is escaped, literal backslashes are doubled, so a name holding a
            // backslash followed by n cannot show like an escaped line break.
            if (b == '\\') out += '\\';
            out += path[i++];
            continue;
        }
        if (n == 1) {
            switch (b) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\x";
                // For example, ESC (0x1B) becomes \x1B: high nibble, then low nibble, in upper
                // case.
                out += hex[b >> 4];
                out += hex[b & 15];
            }
        } else {
            // The code point of a two- or three-byte sequence, as \uXXXX.
            unsigned cp = n == 2 ? ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(path[i + 1]) & 0x3Fu)
                                 : ((b & 0x0Fu) << 12) | ((static_cast<unsigned char>(path[i + 1]) & 0x3Fu) << 6) |
                                       (static_cast<unsigned char>(path[i + 2]) & 0x3Fu);
            out += "\\u";
            // Always four hex digits, high nibble first, which is enough for the two- and
            // three-byte sequences controlAt accepts.
            for (int shift = 12; shift >= 0; shift -= 4) out += hex[(cp >> shift) & 15];
        }
        i += n;
    }
    return out;
}

std::vector<std::string> LogEntry(const std::string& path, std::int64_t size, const std::string& hex) {
    // The empty last line separates this entry from the next one in the log.
    return {Texts::FileLine(ShownName(path)), Texts::SizeLine(Helpers::SizeToText(size)),
            Texts::DigestLine(DigestKinds::Of(DigestKinds::Kind::Md5).tag, hex), ""};
}

std::string ShaLine(ChecksumFile::Algorithm algorithm, const std::string& hex) {
    return Texts::DigestLine(DigestKinds::Of(algorithm).tag, hex);
}

std::string FailureReason(const OsFile::Error& error) {
    return Texts::ReadFailureReason(error);
}

std::vector<std::string> FailureEntry(const std::string& path, const OsFile::Error& error) {
    return {Texts::FileLine(ShownName(path)), Texts::ReadFailedLine(FailureReason(error)), ""};
}

}  // namespace Run
