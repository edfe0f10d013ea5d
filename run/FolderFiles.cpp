#include "FolderFiles.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <system_error>

#include "DigestKinds.h"
#include "Helpers.h"

namespace FolderFiles {

namespace fs = std::filesystem;

namespace {

using Helpers::PathFromUtf8;
using Helpers::Utf8FromPath;

std::atomic<ForTests::FolderFailureHook> g_hook{nullptr};

// The entries of one folder, sorted by name; nothing, and the failure noted, when it cannot
// be read.
std::vector<fs::directory_entry> sortedEntries(const fs::path& folder, Listing& listing) {
    std::vector<fs::directory_entry> out;
    std::error_code ec;
    const auto hook = g_hook.load();
    if (const int injected = hook != nullptr ? hook(folder) : 0) {
        ec = std::error_code(injected, std::generic_category());
    } else {
        fs::directory_iterator it(folder, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) out.push_back(*it);
    }
    if (ec) {
        listing.unreadable.push_back({Utf8FromPath(folder), ec});
        if (out.empty()) return out;  // a folder that failed part-way keeps what it gave
    }
    std::sort(out.begin(), out.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
        return a.path().filename().native() < b.path().filename().native();
    });
    return out;
}

// Depth first with a stack of its own: no recursion, however deep the tree.
void addFolder(const fs::path& top, Listing& listing) {
    struct Level {
        std::vector<fs::directory_entry> entries;
        std::size_t next = 0;
    };
    std::vector<Level> stack;
    stack.push_back({sortedEntries(top, listing)});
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
            stack.push_back({sortedEntries(sub, listing)});  // level may move: not used after this
            continue;
        }
        // A link counts for what it points to, but a link to a folder is not entered.
        const fs::file_status target = fs::is_symlink(own) ? entry.status(ec) : own;
        if (!ec && fs::is_regular_file(target)) listing.files.push_back(Utf8FromPath(entry.path()));
    }
}

}  // namespace

Listing List(const std::vector<std::string>& names) {
    Listing listing;
    for (const std::string& name : names) {
        if (name.empty()) continue;
        std::error_code ec;
        // One look at each name: a named folder is entered even when named through a link
        // (the user picked it); a name that is not there is reported, not run over.
        const fs::file_status status = fs::status(PathFromUtf8(name), ec);
        if (status.type() == fs::file_type::not_found)
            listing.missing.push_back(name);
        else if (fs::is_directory(status))
            addFolder(PathFromUtf8(name), listing);
        else
            listing.files.push_back(name);
    }
    return listing;
}

std::vector<std::string> Expand(const std::vector<std::string>& names) { return List(names).files; }

bool IsChecksumFileName(const std::string& name) {
    std::string lower = name;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // A kind's suffix, or the name release pages and mirrors publish its list under.
    const std::size_t slash = lower.find_last_of("/\\");
    const std::string_view base = std::string_view(lower).substr(slash == std::string::npos ? 0 : slash + 1);
    for (const DigestKinds::Row& r : DigestKinds::Rows)
        if ((lower.size() > r.suffix.size() && lower.ends_with(r.suffix)) || base == r.listName) return true;
    return false;
}

namespace ForTests {
void SetFolderFailureHook(FolderFailureHook hook) { g_hook.store(hook); }
}  // namespace ForTests

}  // namespace FolderFiles
