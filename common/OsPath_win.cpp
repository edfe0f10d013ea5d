// Windows side of Helpers' names: UTF-8 inside the program, UTF-16 in a path.
#include "Helpers.h"

#include "OsText_win.h"

namespace Helpers {

// The library's own conversions throw on bytes that are not UTF-8 (and on a lone surrogate
// in a name the system gave); the system's put U+FFFD there, a name no file has.
std::filesystem::path PathFromUtf8(std::string_view bytes) { return std::filesystem::path(OsText::ToWide(bytes)); }

std::string Utf8FromPath(const std::filesystem::path& path) { return OsText::ToUtf8(path.native()); }

}  // namespace Helpers

// Windows side: names made absolute and clean by the system's own GetFullPathNameW, the
// function CreateFileW puts every name through that does not start with \\?\, so what the
// program shows and compares is what the system opens. It knows the roots C:\ and
// \\server\share (".." stops there) and the current folder of each drive ("C:x"). Names that
// start with \\?\ (or \??\) are opened as written, with no clean-up, so they stay as they are.
// (PathCchCanonicalizeEx would do the same text work, but exists from Windows 8 on only.)
#include "OsPath.h"

#include <algorithm>

#include "OsText_win.h"

namespace OsPath {

namespace {

bool sep(wchar_t c) { return c == L'\\' || c == L'/'; }
bool letter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
wchar_t upper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

// \\?\ and \??\: the system passes the rest to the file system as it is.
bool literal(std::wstring_view p) {
    return p.size() >= 4 && p[0] == L'\\' && (p[1] == L'\\' || p[1] == L'?') && p[2] == L'?' && p[3] == L'\\';
}

std::size_t nextSep(std::wstring_view p, std::size_t from) {
    while (from < p.size() && !sep(p[from])) ++from;
    return from;
}

bool sameText(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() && ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                                          static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The length of an absolute path's root, without the separator after it: "C:", "\\server\share",
// "\\.\device", "\\?\C:", "\\?\UNC\server\share", "\\?\Volume{...}". 0 for a relative path.
std::size_t rootLength(std::wstring_view p) {
    if (literal(p)) {
        const std::wstring_view rest = p.substr(4);
        if (rest.size() >= 2 && letter(rest[0]) && rest[1] == L':' && (rest.size() == 2 || sep(rest[2]))) return 6;
        if (rest.size() >= 3 && sameText(rest.substr(0, 3), L"UNC") && (rest.size() == 3 || sep(rest[3])))
            return std::min(p.size(), nextSep(p, nextSep(p, 8) + 1));
        return nextSep(p, 4);
    }
    if (p.size() >= 2 && sep(p[0]) && sep(p[1])) {
        if (p.size() >= 4 && (p[2] == L'.' || p[2] == L'?') && sep(p[3])) return nextSep(p, 4);
        const std::size_t server = nextSep(p, 2);
        return server == p.size() ? server : nextSep(p, server + 1);
    }
    if (p.size() >= 2 && letter(p[0]) && p[1] == L':') return 2;
    return 0;
}

// The drive a path is on ('C'), or 0.
wchar_t driveOf(std::wstring_view p) {
    if (literal(p)) p.remove_prefix(4);
    return p.size() >= 2 && letter(p[0]) && p[1] == L':' ? upper(p[0]) : L'\0';
}

// GetFullPathNameW: absolute (from this process's current folders) and clean.
std::wstring full(const std::wstring& p) {
    const DWORD need = ::GetFullPathNameW(p.c_str(), 0, nullptr, nullptr);
    if (need == 0) return p;
    std::wstring out(need, L'\0');
    const DWORD got = ::GetFullPathNameW(p.c_str(), need, out.data(), nullptr);
    if (got == 0 || got >= need) return p;
    out.resize(got);
    return out;
}

// A \\?\ path whose parts after the root still hold "." or ".." (a relative name joined to a
// \\?\ folder): those parts cleaned by the same rules, the root kept (so ".." stops there).
std::wstring cleanLiteral(const std::wstring& p) {
    const std::size_t root = rootLength(p);
    std::wstring rest = p.substr(root);
    if (rest.empty()) return p;
    if (!sep(rest.front())) rest.insert(rest.begin(), L'\\');
    // On a drive's root the system's rules are the ones wanted, whatever the drive.
    const std::wstring cleaned = full(L"A:" + rest);
    if (cleaned.size() < 3 || cleaned.compare(0, 3, L"A:\\") != 0) return p;  // a device name
    return p.substr(0, root) + cleaned.substr(2);
}

std::wstring clean(const std::wstring& p) { return literal(p) ? cleanLiteral(p) : full(p); }

std::wstring withSeparator(std::wstring folder) {
    if (folder.empty() || !sep(folder.back())) folder += L'\\';
    return folder;
}

}  // namespace

std::string Resolve(std::string_view folderText, std::string_view nameText) {
    std::wstring name = OsText::ToWide(nameText);
    if (name.empty() || literal(name)) return std::string(nameText);
    const std::wstring folder = OsText::ToWide(folderText);
    const bool twoSeparators = name.size() >= 2 && sep(name[0]) && sep(name[1]);
    const bool drive = name.size() >= 2 && letter(name[0]) && name[1] == L':';
    // \\server\share, \\.\device and C:\ name the same file from any folder.
    if (twoSeparators || (drive && name.size() >= 3 && sep(name[2])) || folder.empty())
        return OsText::ToUtf8(full(name));
    std::replace(name.begin(), name.end(), L'/', L'\\');
    std::wstring joined;
    if (sep(name[0])) {
        joined = folder.substr(0, rootLength(folder)) + name;  // the root of folder's drive or share
    } else if (drive) {
        // "C:x" is below the current folder of C:, which is folder when folder is on C:.
        if (upper(name[0]) != driveOf(folder)) return OsText::ToUtf8(full(name));
        joined = withSeparator(folder) + name.substr(2);
    } else {
        joined = withSeparator(folder) + name;
    }
    return OsText::ToUtf8(clean(joined));
}

std::string FolderOf(std::string_view pathText) {
    const std::wstring path = clean(OsText::ToWide(pathText));
    const std::size_t root = rootLength(path);
    const std::size_t cut = path.find_last_of(L"\\/");
    if (cut == std::wstring::npos) return OsText::ToUtf8(path);
    // A root keeps its separator: "C:" alone is C:'s current folder, "\\?\C:" the volume.
    if (cut <= root) return OsText::ToUtf8(withSeparator(path.substr(0, root)));
    return OsText::ToUtf8(path.substr(0, cut));
}

std::string NameIn(std::string_view folderText, std::string_view pathText) {
    std::wstring base = clean(OsText::ToWide(folderText));
    const std::size_t root = rootLength(base);
    while (base.size() > root + 1 && sep(base.back())) base.pop_back();
    const std::wstring file = clean(OsText::ToWide(pathText));
    const bool endsInSeparator = !base.empty() && sep(base.back());
    const std::size_t n = base.size();
    if (n > 0 && file.size() > n + (endsInSeparator ? 0 : 1) && sameText(std::wstring_view(file).substr(0, n), base) &&
        (endsInSeparator || sep(file[n]))) {
        std::wstring relative = file.substr(endsInSeparator ? n : n + 1);
        std::replace(relative.begin(), relative.end(), L'\\', L'/');  // md5sum's names use '/'
        return OsText::ToUtf8(relative);
    }
    return OsText::ToUtf8(file);
}

}  // namespace OsPath
