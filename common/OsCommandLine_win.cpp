/*
 * Expands wildcard arguments in the program itself, since Windows passes them through as typed.
 * ExpandedArguments takes the typed arguments from Arguments. Each one after the program's name
 * that holds '*' or '?' is replaced by what MatchingNames returns. MatchingNames lists the
 * pattern's folder and checks each long name again with matches. It then sorts the names ordinally
 * without case and returns them as UTF-8 with the folder in front.
 */
#include "OsCommandLine_win.h"

#include "OsText_win.h"  // windows.h first: shellapi.h needs it

#include <shellapi.h>

#include <algorithm>
#include <cwctype>

namespace OsCommandLine {

namespace {

bool hasWildcard(std::wstring_view text) { return text.find_first_of(L"*?") != std::wstring_view::npos; }

// The system also matches the short 8.3 names ("*.txt" finds "a.txtx" by "A~1.TXT"):
// the long name is matched again, without case, as the user sees it.
bool matches(std::wstring_view pattern, std::wstring_view name) {
    // Backtracking match: star remembers the last '*' and resume where its run began, so on a
    // mismatch that star absorbs one more character. "a.txtx" fails "*.txt" because no split
    // leaves the pattern ending with the name.
    std::size_t p = 0, n = 0, star = std::wstring_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == L'*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == L'?' || std::towupper(pattern[p]) == std::towupper(name[n]))) {
            ++p;
            ++n;
        } else if (star != std::wstring_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*') ++p;
    return p == pattern.size();
}

}  // namespace

std::vector<std::string> MatchingNames(const std::string& pattern) {
    const std::wstring wide = OsText::ToWide(pattern);
    // Cutting after the last '\', '/' or ':' keeps "C:" as the folder of "C:*.txt".
    const std::size_t cut = wide.find_last_of(L"\\/:");
    const std::wstring folder = cut == std::wstring::npos ? std::wstring() : wide.substr(0, cut + 1);
    const std::wstring last = wide.substr(folder.size());
    std::vector<std::wstring> found;
    // An empty last part or a wildcard in the folder gives no names, so the caller keeps the
    // argument as typed.
    if (last.empty() || hasWildcard(folder)) return {};
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileExW(OsText::LongPath(wide).c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) return {};
    do {
        const std::wstring_view name = data.cFileName;
        if (name != L"." && name != L".." && matches(last, name)) found.emplace_back(name);
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    // TRUE makes CompareStringOrdinal ignore case, so "b.txt" and "B.txt" sort together.
    std::sort(found.begin(), found.end(), [](const std::wstring& a, const std::wstring& b) {
        return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                      TRUE) == CSTR_LESS_THAN;
    });
    std::vector<std::string> names;
    names.reserve(found.size());
    // The folder is prefixed as typed: "docs\*.txt" yields "docs\a.txt".
    for (const std::wstring& name : found) names.push_back(OsText::ToUtf8(folder + name));
    return names;
}

std::vector<std::string> Arguments() {
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    // If the command line cannot be split, the list comes back empty.
    if (wide == nullptr) return arguments;
    for (int k = 0; k < count; ++k) arguments.push_back(OsText::ToUtf8(wide[k]));
    ::LocalFree(wide);
    return arguments;
}

std::vector<std::string> ExpandedArguments() {
    std::vector<std::string> arguments;
    const std::vector<std::string> typed = Arguments();
    for (std::size_t k = 0; k < typed.size(); ++k) {
        std::vector<std::string> names;
        // Index 0 is skipped so the program's own name is never expanded.
        if (k > 0 && typed[k].find_first_of("*?") != std::string::npos) names = MatchingNames(typed[k]);
        if (names.empty())
            arguments.push_back(typed[k]);
        else
            arguments.insert(arguments.end(), names.begin(), names.end());
    }
    return arguments;
}

}  // namespace OsCommandLine
