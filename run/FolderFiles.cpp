#include "FolderFiles.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>

#include "DigestKinds.h"
#include "EntryTexts.h"
#include "Helpers.h"
#include "OsFolder.h"
#include "Texts.h"

namespace FolderFiles {

namespace fs = std::filesystem;

namespace {

using Helpers::PathFromUtf8;
using OsFolder::Entry;
using OsFolder::Type;

std::atomic<ForTests::FolderFailureHook> g_hook{nullptr};

std::string joined(std::string_view folder, std::string_view name, char separator) {
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder);
    if (!path.empty() && path.back() != '/' && path.back() != separator) path.push_back(separator);
    path.append(name);
    return path;
}

// The order of the names below a folder, byte by byte, reached one folder at a time: a
// folder's entry sorts as its name with a '/' after it, where its files' names go.
bool before(const Entry& a, const Entry& b) {
    const std::size_t n = std::min(a.name.size(), b.name.size());
    if (const int c = std::memcmp(a.name.data(), b.name.data(), n); c != 0) return c < 0;
    const auto at = [n](const Entry& e) {
        if (n < e.name.size()) return static_cast<int>(static_cast<unsigned char>(e.name[n]));
        return e.type == Type::Folder ? static_cast<int>('/') : -1;
    };
    return at(a) < at(b);
}

// The entries of one folder, sorted; the failure noted (what it gave before it stays).
std::vector<Entry> sortedEntries(const std::string& folder, OsFolder::Identity& self, Listing& listing) {
    std::vector<Entry> out;
    OsFile::Error e;
    const auto hook = g_hook.load();
    const fs::path path = PathFromUtf8(folder);
    if (const int injected = hook != nullptr ? hook(path) : 0)
        e = OsFile::ErrorOf(injected);
    else
        e = OsFolder::Read(path, out, self);
    if (e) listing.unreadable.push_back({folder, std::move(e)});
    std::sort(out.begin(), out.end(), before);
    return out;
}

// Depth first with a stack of its own: no recursion, however deep the tree.
void addFolder(const std::string& top, Listing& listing, const std::atomic<bool>* stop) {
    struct Level {
        std::string path;
        std::vector<Entry> entries;
        OsFolder::Identity self;
        std::size_t next = 0;
    };
    std::vector<Level> stack;
    stack.push_back({top, {}, {}});
    stack.back().entries = sortedEntries(top, stack.back().self, listing);
    // Where the part below the named folder starts in a path under it.
    const std::size_t below = joined(top, "", OsFolder::Separator).size();
    const auto above = [&](const OsFolder::Identity& id) {
        return std::any_of(stack.begin(), stack.end(), [&](const Level& l) { return l.self == id; });
    };
    while (!stack.empty()) {
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) return;
        Level& level = stack.back();
        if (level.next == level.entries.size()) {
            stack.pop_back();
            continue;
        }
        const Entry& entry = level.entries[level.next++];
        switch (entry.type) {
        case Type::File:
        case Type::LinkToFile:
            listing.files.Add(level.path, below, entry.name);
            break;
        case Type::LinkToFolder:
            // Not followed; named only where it leads back up, where following would never end.
            if (above(entry.target)) listing.loops.push_back(joined(level.path, entry.name, OsFolder::Separator));
            break;
        case Type::Folder: {
            Level sub{joined(level.path, entry.name, OsFolder::Separator), {}, {}};
            sub.entries = sortedEntries(sub.path, sub.self, listing);
            // A folder mounted again below itself.
            if (above(sub.self)) {
                listing.loops.push_back(std::move(sub.path));
                break;
            }
            stack.push_back(std::move(sub));  // level may move: not used after this
            break;
        }
        case Type::Other:
            break;
        }
    }
}

}  // namespace

std::string FileNames::operator[](std::size_t index) const {
    const std::uint32_t f = folderOf_[index];
    if (f == Named) return std::string(leaf(index));
    return joined(folders_[f].path, leaf(index), OsFolder::Separator);
}

std::string FileNames::Relative(std::size_t index) const {
    const std::uint32_t f = folderOf_[index];
    if (f == Named) return std::string(leaf(index));
    const Folder& folder = folders_[f];
    std::string relative;
    if (folder.relativeFrom < folder.path.size()) {
        relative = folder.path.substr(folder.relativeFrom);
        std::replace(relative.begin(), relative.end(), OsFolder::Separator, '/');
        relative.push_back('/');
    }
    relative.append(leaf(index));
    return relative;
}

std::vector<std::string> FileNames::ToVector() const {
    std::vector<std::string> out;
    out.reserve(size());
    for (std::size_t k = 0; k < size(); ++k) out.push_back((*this)[k]);
    return out;
}

std::string_view FileNames::leaf(std::size_t index) const {
    const std::uint64_t start = index == 0 ? 0 : ends_[index - 1];
    return std::string_view(leaves_).substr(start, ends_[index] - start);
}

void FileNames::AddNamed(std::string_view name) {
    leaves_.append(name);
    ends_.push_back(leaves_.size());
    folderOf_.push_back(Named);
}

void FileNames::Add(std::string_view folderPath, std::size_t relativeFrom, std::string_view name) {
    // The files of one folder come one after another: its path is kept once for them.
    if (folders_.empty() || folderOf_.empty() || folderOf_.back() == Named ||
        folders_[folderOf_.back()].path != folderPath)
        folders_.push_back({std::string(folderPath), relativeFrom});
    leaves_.append(name);
    ends_.push_back(leaves_.size());
    folderOf_.push_back(static_cast<std::uint32_t>(folders_.size() - 1));
}

Listing List(const std::vector<std::string>& names, const std::atomic<bool>* stop) {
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
            addFolder(name, listing, stop);
        else
            listing.files.AddNamed(name);
    }
    return listing;
}

std::vector<std::string> ProblemsEntry(const Listing& listing) {
    std::vector<std::string> lines;
    if (!listing.unreadable.empty()) {
        lines.emplace_back(Texts::FoldersNotReadMessage);
        for (const FolderFailure& f : listing.unreadable)
            lines.push_back(Texts::FolderNotReadLine(Run::ShownName(f.name), Texts::ReadFailureReason(f.error)));
    }
    if (!listing.loops.empty()) {
        lines.emplace_back(Texts::FolderLoopsMessage);
        for (const std::string& name : listing.loops) lines.push_back(Run::ShownName(name));
    }
    if (!lines.empty()) lines.emplace_back();
    return lines;
}

std::vector<std::string> Expand(const std::vector<std::string>& names) { return List(names).files.ToVector(); }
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
