#include "ClipboardDigests.h"

#include <utility>

namespace Run {

TClipboardDigests ClipboardDigests;

namespace {

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

char lower(char c) { return c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c; }

void keep(ClipboardCandidates& out, std::string hex) {
    if (out.digests.size() >= MaxClipboardDigests || out.index.contains(hex)) return;
    out.index.insert(hex);
    out.digests.push_back(std::move(hex));
}

}  // namespace

bool ClipboardCandidates::HasSha256() const {
    for (const std::string& d : digests)
        if (d.size() == 64) return true;
    return false;
}

ClipboardCandidates DigestsInText(std::string_view text) {
    ClipboardCandidates out;
    const bool cut = text.size() > MaxClipboardScan;
    if (cut) text = text.substr(0, MaxClipboardScan);
    const std::size_t n = text.size();
    // A run that reaches the cut may go on beyond it.
    const auto whole = [&](std::size_t end) { return !cut || end < n; };
    std::size_t i = 0;
    while (i < n) {
        if (!isHex(text[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;  // [i, j) is a hex run with no hex digit either side
        while (j < n && isHex(text[j])) ++j;
        const std::size_t length = j - i;
        // Byte pairs: the first not glued to a word ("MD5 9e 10 …" starts at 9e, not at D5).
        if (length == 2 && j < n && (text[j] == ' ' || text[j] == ':') && (i == 0 || !isLetter(text[i - 1]))) {
            const char separator = text[j];
            std::string hex{lower(text[i]), lower(text[i + 1])};
            std::size_t at = j;
            while (at + 2 < n && text[at] == separator && isHex(text[at + 1]) && isHex(text[at + 2]) &&
                   (at + 3 == n || !isHex(text[at + 3]))) {
                hex += lower(text[at + 1]);
                hex += lower(text[at + 2]);
                at += 3;
            }
            if (hex.size() > 2) {
                if ((hex.size() == 32 || hex.size() == 64) && whole(at)) keep(out, std::move(hex));
                i = at;
                continue;
            }
        }
        if ((length == 32 || length == 64) && whole(j)) {
            std::string hex(length, '0');
            for (std::size_t k = 0; k < length; ++k) hex[k] = lower(text[i + k]);
            keep(out, std::move(hex));
        }
        i = j;
    }
    return out;
}

void TClipboardDigests::Set(ClipboardCandidates candidates) {
    auto fresh = std::make_shared<const ClipboardCandidates>(std::move(candidates));
    std::lock_guard<std::mutex> guard(lock_);
    now_.swap(fresh);  // the old set is freed after the lock, by whoever holds it last
}

std::shared_ptr<const ClipboardCandidates> TClipboardDigests::Get() const {
    std::lock_guard<std::mutex> guard(lock_);
    return now_;
}

bool TClipboardDigests::HasSha256() const { return Get()->HasSha256(); }

}  // namespace Run
