#include "ChecksumFile.h"

#include <algorithm>
#include <filesystem>

#include "OsFile.h"
#include "OsLocale.h"
#include "Texts.h"
#include "Helpers.h"

namespace ChecksumFile {

namespace fs = std::filesystem;

namespace {

using Helpers::PathFromUtf8;
using Helpers::Utf8FromPath;

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// md5sum's unescaping: only \\, \n and \r; a lone trailing backslash or a NUL is bad.
bool unescape(std::string_view in, std::string& out) {
    out.clear();
    out.reserve(in.size());
    for (std::size_t k = 0; k < in.size(); ++k) {
        const char c = in[k];
        if (c == '\0') return false;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++k == in.size()) return false;
        switch (in[k]) {
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        default: return false;
        }
    }
    return true;
}

constexpr char LowerHex[] = "0123456789abcdef";

// The hex digits at the start of text, lower-cased into hex; how many there were.
std::size_t takeHex(std::string_view text, std::string& hex) {
    std::size_t n = 0;
    while (n < text.size() && hexValue(text[n]) >= 0) ++n;
    hex.resize(n);
    for (std::size_t k = 0; k < n; ++k) hex[k] = LowerHex[hexValue(text[k])];
    return n;
}

bool takeName(std::string_view name, bool escaped, Entry& entry) {
    if (name.empty()) return false;
    if (escaped) return unescape(name, entry.name);
    if (name.find('\0') != std::string_view::npos) return false;
    entry.name.assign(name);
    return true;
}

// "<hex> <space or *><name>", the digest as long as one of a kind (DigestKinds).
bool parsePlain(std::string_view line, bool escaped, Entry& entry) {
    const std::size_t n = takeHex(line, entry.hex);
    const std::optional<Algorithm> algorithm = AlgorithmOfLength(n);
    if (!algorithm) return false;
    // A blank, the mode (' ' text or '*' binary), and a name of one byte or more.
    if (line.size() < n + 2 + 1) return false;
    if (line[n] != ' ' && line[n] != '\t') return false;
    if (line[n + 1] != ' ' && line[n + 1] != '*') return false;
    entry.algorithm = *algorithm;
    return takeName(line.substr(n + 2), escaped, entry);
}

// "<ALGORITHM> (<name>) = <hex>": the digest is the line's last word and its length must be
// the algorithm's; the name is everything between the first " (" and the last ") = ".
bool parseTagged(std::string_view line, bool escaped, Entry& entry) {
    const std::size_t open = line.find(" (");
    if (open == std::string_view::npos) return false;
    const std::string_view tag = line.substr(0, open);
    const DigestKinds::Row* known = nullptr;
    for (const DigestKinds::Row& r : DigestKinds::Rows)
        if (r.tag == tag) known = &r;
    if (known == nullptr) return false;
    const std::size_t close = line.rfind(") = ");
    if (close == std::string_view::npos || close < open + 2) return false;
    const std::string_view hex = line.substr(close + 4);
    if (takeHex(hex, entry.hex) != hex.size() || hex.size() != known->hexDigits) return false;
    entry.algorithm = known->kind;
    return takeName(line.substr(open + 2, close - open - 2), escaped, entry);
}

bool parseLine(std::string_view line, Entry& entry) {
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const bool escaped = i < line.size() && line[i] == '\\';
    if (escaped) ++i;
    line.remove_prefix(i);
    return parsePlain(line, escaped, entry) || parseTagged(line, escaped, entry);
}

}  // namespace

Parsed Parse(std::string_view bytes) {
    Parsed out;
    // One allocation for the entries: most lines are entries, and none is shorter than a
    // digest, two characters and a name (a file of empty lines reserves nothing).
    const auto lines = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
    out.entries.reserve(std::min(lines, bytes.size() / (32 + 2 + 1 + 1) + 1));
    ParseEach(bytes, out, [&out](Entry&& e) { out.entries.push_back(std::move(e)); });
    return out;
}

void ParseEach(std::string_view bytes, Parsed& out, const std::function<void(Entry&&)>& take) {
    out.badCount = 0;
    out.badLines.clear();
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    std::size_t number = 0;
    Entry entry;
    while (!bytes.empty()) {
        ++number;
        const std::size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        if (parseLine(line, entry)) {
            entry.line = number;
            take(std::move(entry));
            entry = Entry{};
        } else {
            if (out.badLines.size() < MaxBadLinesKept) out.badLines.push_back(number);
            ++out.badCount;
        }
    }
}

bool IsUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned b = *p;
        if (b < 0x80) {
            ++p;
            continue;
        }
        std::size_t n = 0;
        unsigned low = 0x80, high = 0xBF;  // the second byte's range
        if (b >= 0xC2 && b <= 0xDF) {
            n = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 2;
            if (b == 0xE0) low = 0xA0;   // overlong
            if (b == 0xED) high = 0x9F;  // surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 3;
            if (b == 0xF0) low = 0x90;   // overlong
            if (b == 0xF4) high = 0x8F;  // past U+10FFFF
        } else {
            return false;
        }
        if (static_cast<std::size_t>(end - p) <= n) return false;
        if (p[1] < low || p[1] > high) return false;
        for (std::size_t k = 2; k <= n; ++k)
            if ((p[k] & 0xC0) != 0x80) return false;
        p += n + 1;
    }
    return true;
}

namespace {

// The whole file, read through the OS seam: only a regular file opens, at once. The file
// may grow or shrink while it is read: what is there is taken, up to the limit.
OsFile::Error readWhole(std::string_view path, std::string& bytes, bool& tooLarge) {
    OsFile::FileHandle file;
    std::int64_t size = 0;
    if (OsFile::Error e = OsFile::OpenForDigest(PathFromUtf8(path), file, size)) return e;
    OsFile::Error error;
    tooLarge = size > MaxFileBytes;
    if (!tooLarge) {
        // One byte more than the size: the read that finds the end needs no larger buffer.
        bytes.resize(static_cast<std::size_t>(size) + 1);
        std::size_t have = 0;
        for (;;) {
            if (have == bytes.size()) {
                if (bytes.size() >= static_cast<std::size_t>(MaxFileBytes)) break;
                bytes.resize(bytes.size() + 65536);
            }
            std::size_t got = 0;
            error = OsFile::Read(file, bytes.data() + have, bytes.size() - have, got);
            if (error || got == 0) break;
            have += got;
        }
        bytes.resize(have);
    }
    OsFile::CloseFile(file);
    return error;
}

}  // namespace

LoadError LoadBytes(std::string_view path, std::string& bytes) {
    bool tooLarge = false;
    if (OsFile::Error e = readWhole(path, bytes, tooLarge)) return {Texts::ReadFailureReason(e)};
    if (tooLarge) return {std::string(sizeof(void*) >= 8 ? Texts::ChecksumTooLargeReason : Texts::ChecksumTooLarge32Reason)};
    // A byte order mark says UTF-8 whatever follows; a stray byte in it stays a stray byte.
    if (!bytes.starts_with("\xEF\xBB\xBF") && !IsUtf8(bytes)) bytes = OsLocale::LegacyTextToUtf8(std::move(bytes));
    return {};
}

LoadError Load(std::string_view path, Parsed& parsed) {
    std::string bytes;
    if (LoadError e = LoadBytes(path, bytes)) return e;
    parsed = Parse(bytes);
    return {};
}

std::string FormatLine(std::string_view hex, std::string_view name) {
    std::string line;
    line.reserve(hex.size() + name.size() + 4);
    const bool escape = name.find_first_of("\\\n\r") != std::string_view::npos;
    if (escape) line += '\\';
    for (char c : hex) line += (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
    line += "  ";
    if (!escape) {
        line += name;
    } else {
        for (char c : name) {
            switch (c) {
            case '\\': line += "\\\\"; break;
            case '\n': line += "\\n"; break;
            case '\r': line += "\\r"; break;
            default: line += c;
            }
        }
    }
    line += '\n';
    return line;
}

namespace {

// A plain relative name: no empty, "." or ".." parts, so folder + "/" + name is already
// normal. Most listed names are plain, and building paths for a million of them is slow.
bool plainRelative(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
#ifdef _WIN32
    if (name.find_first_of("\\:") != std::string_view::npos) return false;
#endif
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = name.find('/', start);
        const std::string_view part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

}  // namespace

std::string Resolve(std::string_view folder, std::string_view name) {
    if (plainRelative(name) && !folder.empty() && folder.back() != '/' && folder.front() == '/') {
        std::string path;
        path.reserve(folder.size() + 1 + name.size());
        path.append(folder).append("/").append(name);
        return path;
    }
    const fs::path listed = PathFromUtf8(name);
    if (listed.is_absolute()) return Utf8FromPath(listed.lexically_normal());
    return Utf8FromPath((PathFromUtf8(folder) / listed).lexically_normal());
}

std::string NameIn(std::string_view folder, std::string_view path) {
    fs::path base = PathFromUtf8(folder).lexically_normal();
    if (!base.has_filename() && base != base.root_path()) base = base.parent_path();  // "a/b/" is "a/b"
    const fs::path file = PathFromUtf8(path).lexically_normal();
    const fs::path relative = file.lexically_relative(base);
    if (relative.empty() || *relative.begin() == ".." || *relative.begin() == "." || relative.is_absolute())
        return Utf8FromPath(file);
    // md5sum's names use '/', also where the system's separator is another.
    const std::u8string generic = relative.generic_u8string();
    return std::string(generic.begin(), generic.end());
}

std::string Contents(std::string_view folder, const std::vector<Digest>& digests) {
    std::string text;
    for (const Digest& d : digests) text += FormatLine(d.hex, NameIn(folder, d.path));
    return text;
}

std::string FolderOf(std::string_view path) {
    return Utf8FromPath(PathFromUtf8(path).lexically_normal().parent_path());
}

namespace {

bool separator(char c) { return c == '\\' || c == '/'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (lower(a[k]) != lower(b[k])) return false;
    return true;
}

// The part of path up to the next separator, and path after that separator.
std::string_view takePart(std::string_view& path) {
    std::size_t end = 0;
    while (end < path.size() && !separator(path[end])) ++end;
    const std::string_view part = path.substr(0, end);
    path.remove_prefix(end < path.size() ? end + 1 : end);
    return part;
}

// The system's prefixes for its own name space: \\?\ and \\.\ (either slash: the system
// reads //./ and //?/ as \\.\), and \??\, which the system passes on untouched.
bool deviceSpace(std::string_view& path) {
    if (path.size() >= 4 && separator(path[0]) && separator(path[1]) && (path[2] == '?' || path[2] == '.') &&
        separator(path[3])) {
        path.remove_prefix(4);
        return true;
    }
    if (path.size() >= 4 && separator(path[0]) && path[1] == '?' && path[2] == '?' && separator(path[3])) {
        path.remove_prefix(4);
        return true;
    }
    return false;
}

// CON, PRN, AUX, NUL, COM1-9, LPT1-9, CONIN$, CONOUT$: devices in every folder, also with an
// extension or trailing blanks and dots.
bool dosDevice(std::string_view name) {
    const std::size_t dot = name.find_first_of(".:");
    if (dot != std::string_view::npos) name = name.substr(0, dot);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    for (std::string_view device : {"con", "prn", "aux", "nul", "conin$", "conout$"})
        if (sameText(name, device)) return true;
    if (name.size() == 4 && (sameText(name.substr(0, 3), "com") || sameText(name.substr(0, 3), "lpt")))
        return name[3] >= '1' && name[3] <= '9';
    return false;
}

// The last name decides whether a folder's "file" is a device.
bool lastNameIsDevice(std::string_view path) {
    const std::size_t cut = path.find_last_of("\\/");
    const std::string_view last = cut == std::string_view::npos ? path : path.substr(cut + 1);
    return dosDevice(last.size() >= 2 && last[1] == ':' ? last.substr(2) : last);
}

std::string lowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lower(c);
    return out;
}

}  // namespace

Reach WindowsReach(std::string_view path) {
    std::string_view rest = path;
    if (deviceSpace(rest)) {
        const std::string_view first = takePart(rest);
        if (sameText(first, "unc") || sameText(first, "globalroot") || sameText(first, "global"))
            return Reach::OtherMachine;
        const bool drive = first.size() == 2 && first[1] == ':' &&
                           ((first[0] >= 'a' && first[0] <= 'z') || (first[0] >= 'A' && first[0] <= 'Z'));
        const bool volume = first.size() > 7 && sameText(first.substr(0, 7), "volume{");
        if (!drive && !volume) return Reach::Device;
    } else if (path.size() >= 2 && separator(path[0]) && separator(path[1])) {
        return Reach::OtherMachine;
    }
    return lastNameIsDevice(path) ? Reach::Device : Reach::LocalFile;
}

std::string WindowsHost(std::string_view path) {
    if (WindowsReach(path) != Reach::OtherMachine) return {};
    std::string_view rest = path;
    if (deviceSpace(rest)) {
        if (!sameText(takePart(rest), "unc")) return {};
    } else {
        rest.remove_prefix(2);
    }
    return lowerCase(takePart(rest));
}

Reach ListedReach(std::string_view listFolder, std::string_view path) {
    const Reach reach = WindowsReach(path);
    if (reach != Reach::OtherMachine) return reach;
    const std::string host = WindowsHost(path);
    if (!host.empty() && host == WindowsHost(listFolder)) return lastNameIsDevice(path) ? Reach::Device : Reach::LocalFile;
    return reach;
}

}  // namespace ChecksumFile
