/*
 * Keeps each logged file's latest digests, one row per path, and each log entry's MD5 with where
 * the entry starts in the log, all under one mutex. Add and the queries share files_; Logged and
 * DigestAtLine share entries_ and the running line count lines_, which only Clear resets.
 */
#include "LoggedDigests.h"

#include <algorithm>
#include <utility>

namespace Run {

void TLoggedDigests::Add(const std::string& path, DigestKinds::HexByKind digests) {
    std::lock_guard<std::mutex> guard(lock_);
    // The value stored is files_.size() before the push, so it indexes the row pushed next; a
    // repeated path overwrites its row and keeps its first-logged place.
    const auto [at, added] = index_.try_emplace(path, files_.size());
    if (added)
        files_.push_back({path, std::move(digests)});
    else
        files_[at->second].digests = std::move(digests);
}

void TLoggedDigests::Logged(const std::vector<std::string>& lines, const std::string& md5Hex) {
    // Only a 32-character hex counts as a digest; otherwise md5 stays zero-filled.
    Entry e{0, 0, md5Hex.size() == 32, {}};
    if (e.hasDigest)
        for (std::size_t k = 0; k < 32; ++k) {
            const char c = md5Hex[k];
            e.md5[k] = c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c;
        }
    // Closing empty lines are left out of textLines but still counted into lines_ below: three
    // text lines and one empty advance lines_ by 4.
    std::size_t text = lines.size();
    while (text > 0 && lines[text - 1].empty()) --text;
    e.textLines = static_cast<std::uint32_t>(text);
    std::lock_guard<std::mutex> guard(lock_);
    e.firstLine = lines_;
    entries_.push_back(e);
    lines_ += lines.size();
}

void TLoggedDigests::Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    files_.clear();
    index_.clear();
    entries_.clear();
    lines_ = 0;
}

TLoggedDigests::Saved TLoggedDigests::ForSaving(DigestKinds::Kind kind) const {
    Saved saved;
    std::lock_guard<std::mutex> guard(lock_);
    for (const File& d : files_) {
        // An empty MD5 marks a failed read, so the file is left out even if it has the requested
        // kind.
        if (d.Of(DigestKinds::Kind::Md5).empty())
            ++saved.leftOut;
        else if (d.Of(kind).empty())
            ++saved.withoutSha;
        else
            saved.digests.push_back({d.path, d.Of(kind)});
    }
    return saved;
}

std::vector<std::string> TLoggedDigests::PathsWithDigestIn(const ClipboardCandidates& candidates) const {
    std::vector<std::string> paths;
    std::lock_guard<std::mutex> guard(lock_);
    for (const File& d : files_)
        if (candidates.Holds(d.Of(DigestKinds::Kind::Md5)) || candidates.Holds(d.Of(DigestKinds::Kind::Sha256)))
            paths.push_back(d.path);
    return paths;
}

TLoggedDigests::Held TLoggedDigests::DigestsHeld() const {
    Held held;
    std::lock_guard<std::mutex> guard(lock_);
    for (const File& d : files_) {
        if (!d.Of(DigestKinds::Kind::Md5).empty()) ++held.md5;
        if (!d.Of(DigestKinds::Kind::Sha256).empty()) ++held.sha256;
    }
    return held;
}

std::optional<std::string> TLoggedDigests::DigestAtLine(std::uint64_t line) const {
    std::lock_guard<std::mutex> guard(lock_);
    // The last entry starting at or before the line.
    auto after = std::upper_bound(entries_.begin(), entries_.end(), line,
                                  [](std::uint64_t l, const Entry& e) { return l < e.firstLine; });
    if (after == entries_.begin()) return std::nullopt;
    const Entry& e = *(after - 1);
    if (!e.hasDigest || line >= e.firstLine + e.textLines) return std::nullopt;
    return std::string(e.md5.data(), e.md5.size());
}

}  // namespace Run
