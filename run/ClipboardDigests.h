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
// At most this many distinct digests are kept from one text.
inline constexpr std::size_t MaxClipboardDigests = 4096;

struct ClipboardCandidates {
    std::vector<std::string> digests;  // lower-case hex, 32 (MD5) or 64 (SHA-256) digits, in order found
    std::unordered_set<std::string> index;

    bool Empty() const { return digests.empty(); }
    bool HasSha256() const;
    bool Holds(std::string_view lowerHex) const { return !lowerHex.empty() && index.contains(std::string(lowerHex)); }
};

// The MD5 and SHA-256 digests in a text: a run of 32 or 64 hex digits (any case) with no hex
// digit either side, or 16 or 32 byte pairs split by single spaces or by colons ("9e 10 7d…",
// "9E:10:7D…"), the chain not longer. Hex that is part of a longer run is not a digest.
ClipboardCandidates DigestsInText(std::string_view text);

// The candidates of the clipboard's text as it is now: set by the window's thread when the
// clipboard changes, read by the worker for each entry it logs.
class TClipboardDigests {
public:
    void Set(ClipboardCandidates candidates);
    std::shared_ptr<const ClipboardCandidates> Get() const;
    bool HasSha256() const;

private:
    mutable std::mutex lock_;
    std::shared_ptr<const ClipboardCandidates> now_ = std::make_shared<const ClipboardCandidates>();
};
extern TClipboardDigests ClipboardDigests;

}  // namespace Run
