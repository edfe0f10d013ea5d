// The digests the clipboard's text holds, found once when the clipboard changes (on the
// window's thread), and looked up by the worker when it logs an entry. No toolkit: each front
// end hands in the text.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace Run {

// Only the first MiB of the clipboard's text is looked at: a pasted digest, a line of a
// checksum file or a whole SHA256SUMS lie well within it, and a clipboard of many megabytes
// costs no more than that. A digest cut by the limit is not taken.
inline constexpr std::size_t MaxClipboardScan = std::size_t{1} << 20;
// At most this many distinct digests are kept from one text (and as many SHA-1 and SHA-512).
inline constexpr std::size_t MaxClipboardDigests = 4096;

struct ClipboardCandidates {
    std::vector<std::string> digests;  // lower-case hex, 32 (MD5) or 64 (SHA-256) digits, in order found
    std::unordered_set<std::string> index;
    // SHA-1 (40 digits) and SHA-512 (128) values: a run logs neither, so they are never
    // compared, only named when the comparison is asked for.
    std::vector<std::string> others;

    bool Empty() const { return digests.empty() && others.empty(); }
    bool HasSha256() const;
    bool Holds(std::string_view lowerHex) const { return !lowerHex.empty() && index.contains(std::string(lowerHex)); }
};

// The digests in a text, as release pages, mail and the common tools print them. A digest is
// a chain of hex groups that the text splits only by spaces or tabs (at most one line break
// among them, with any indent after it), or by single colons, or by single dashes (one kind
// in a chain), with 32, 40, 64 or 128 digits in all: a bare run, "9e 10 7d…", "9E:10:7D…",
// gpg's "D4 1D … 04  E9 80 …" and its groups of eight wrapped over lines, certutil's pairs.
// On one line the groups are all as long as the first; a group glued to a word ("MD5",
// "SHA256") joins nothing. Where a text reads more than one way every reading is kept: a
// chain over several lines gives each line as well ("two MD5 lines or one wrapped SHA-256"),
// and groups that are digests each give themselves ("M1 M2"). Hex that is part of a longer
// run is never a digest. Linear in the text's length.
ClipboardCandidates DigestsInText(std::string_view text);

// The candidates of the clipboard's text as it is now: set by the window's thread when the
// clipboard changes, read by the worker for each entry it logs. Each run holds its own,
// set through TDigestRun::SetClipboardDigests.
class TClipboardDigests {
public:
    void Set(ClipboardCandidates candidates);
    std::shared_ptr<const ClipboardCandidates> Get() const;
    bool HasSha256() const;

private:
    mutable std::mutex lock_;
    std::shared_ptr<const ClipboardCandidates> now_ = std::make_shared<const ClipboardCandidates>();
};

}  // namespace Run
