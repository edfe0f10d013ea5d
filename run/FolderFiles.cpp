#include "FolderFiles.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace FolderFiles {

namespace fs = std::filesystem;

namespace {

fs::path pathOf(const std::string& bytes) { return fs::path(std::u8string(bytes.begin(), bytes.end())); }
std::string textOf(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

// The entries of one folder, sorted by name; nothing when it cannot be read.
std::vector<fs::directory_entry> sortedEntries(const fs::path& folder) {
    std::vector<fs::directory_entry> out;
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) out.push_back(*it);
    std::sort(out.begin(), out.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
        return a.path().filename().native() < b.path().filename().native();
    });
    return out;
}

// Depth first with a stack of its own: no recursion, however deep the tree.
void addFolder(const fs::path& top, std::vector<std::string>& out) {
    struct Level {
        std::vector<fs::directory_entry> entries;
        std::size_t next = 0;
    };
    std::vector<Level> stack;
    stack.push_back({sortedEntries(top)});
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next == level.entries.size()) {
            stack.pop_back();
            continue;
        }
        const fs::directory_entry& entry = level.entries[level.next++];
        std::error_code ec;
        const fs::file_status own = entry.symlink_status(ec);
        if (ec) continue;
        if (fs::is_directory(own)) {
            const fs::path sub = entry.path();
            stack.push_back({sortedEntries(sub)});  // level may move: not used after this
            continue;
        }
        // A link counts for what it points to, but a link to a folder is not entered.
        const fs::file_status target = fs::is_symlink(own) ? entry.status(ec) : own;
        if (!ec && fs::is_regular_file(target)) out.push_back(textOf(entry.path()));
    }
}

}  // namespace

std::vector<std::string> Expand(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const std::string& name : names) {
        std::error_code ec;
        // A named folder is entered even when named through a link: the user picked it.
        if (!name.empty() && fs::is_directory(pathOf(name), ec))
            addFolder(pathOf(name), out);
        else
            out.push_back(name);
    }
    return out;
}

bool IsChecksumFileName(const std::string& name) {
    std::string lower = name;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (std::string_view suffix : ChecksumSuffixes())
        if (lower.size() > suffix.size() && lower.ends_with(suffix)) return true;
    // The lists release pages and mirrors publish under a fixed name.
    const std::size_t slash = lower.find_last_of("/\\");
    const std::string_view base = std::string_view(lower).substr(slash == std::string::npos ? 0 : slash + 1);
    for (std::string_view listName : ChecksumListNames())
        if (base == listName) return true;
    return false;
}

std::span<const std::string_view> ChecksumSuffixes() {
    static constexpr std::string_view Suffixes[] = {".md5", ".sha1", ".sha256", ".sha512"};
    return Suffixes;
}

std::span<const std::string_view> ChecksumListNames() {
    static constexpr std::string_view Names[] = {"md5sums", "sha1sums", "sha256sums", "sha512sums"};
    return Names;
}

}  // namespace FolderFiles
