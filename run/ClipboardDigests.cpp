#include "ClipboardDigests.h"

#include <optional>
#include <utility>

#include "DigestKinds.h"

namespace Run {

namespace {

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// A letter that is no hex digit: a hex group next to one is part of a word ("MD5", "SHA256").
bool isWordLetter(char c) { return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') && !isHex(c); }
bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isSplitChar(char c) { return isBlank(c) || c == '\n' || c == '\r' || c == ':' || c == '-'; }

char lower(char c) { return c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c; }

using DigestKinds::Kind;

bool isDigestLength(std::size_t digits) { return DigestKinds::OfLength(digits).has_value(); }
// The longest digest: a reading is gathered only up to this many digits.
constexpr std::size_t MostDigits = DigestKinds::MostHexDigits;
// A value of a kind the log holds for every file, the MD5 and the SHA-256: compared with it.
bool isCompared(std::size_t digits) {
    const std::optional<Kind> kind = DigestKinds::OfLength(digits);
    return kind == Kind::Md5 || kind == Kind::Sha256;
}

// How two groups of a chain are split.
enum class Split { None, Blank, Colon, Dash };

// What lies between two groups: Split::None when they cannot belong to one digest; lineBreak
// tells whether a blank split holds a line break.
Split splitOf(std::string_view gap, bool& lineBreak) {
    lineBreak = false;
    if (gap == ":") return Split::Colon;
    if (gap == "-") return Split::Dash;
    if (gap.empty()) return Split::None;
    for (std::size_t k = 0; k < gap.size(); ++k) {
        const char c = gap[k];
        if (isBlank(c)) continue;
        if ((c != '\n' && c != '\r') || lineBreak) return Split::None;
        lineBreak = true;
        if (c == '\r' && k + 1 < gap.size() && gap[k + 1] == '\n') ++k;
    }
    return Split::Blank;
}

struct Group {
    std::size_t begin, end;
    std::size_t Digits() const { return end - begin; }
};

// Groups read together: a line of a chain, or the whole chain. The groups are kept only
// while they could still make a digest.
struct Reading {
    std::vector<Group> groups;
    std::size_t digits = 0;
    void Add(Group g) {
        digits += g.Digits();
        if (digits <= MostDigits)
            groups.push_back(g);
        else
            groups.clear();
    }
    void Clear() {
        groups.clear();
        digits = 0;
    }
};

class Parser {
public:
    Parser(std::string_view text, bool cut) : text_(text), cut_(cut) {}

    ClipboardCandidates Run() {
        const std::size_t n = text_.size();
        // Where the text was cut, a group in the tail of splits could have gone on.
        openFrom_ = n;
        if (cut_)
            while (openFrom_ > 0 && isSplitChar(text_[openFrom_ - 1])) --openFrom_;
        std::size_t i = 0;
        while (i < n) {
            if (!isHex(text_[i])) {
                ++i;
                continue;
            }
            std::size_t j = i;  // [i, j) is a hex run: no hex digit either side
            while (j < n && isHex(text_[j])) ++j;
            group({i, j});
            i = j;
        }
        endChain();
        return std::move(out_);
    }

private:
    void group(Group g) {
        const bool glued = (g.begin > 0 && isWordLetter(text_[g.begin - 1])) ||
                           (g.end < text_.size() && isWordLetter(text_[g.end]));
        if (glued) {
            // Part of a word: joins nothing, but a whole digest glued to letters still counts.
            endChain();
            if (isDigestLength(g.Digits()) && !open(g.end)) keep(spell({g}));
            return;
        }
        if (lines_ > 0) {
            bool lineBreak = false;
            const Split split = splitOf(text_.substr(last_.end, g.begin - last_.end), lineBreak);
            // On a line, groups as long as its first. Over a line break, a value wrapped: the
            // line before is as long as the chain's first (a shorter one was its last), and
            // the next goes on with groups no longer than that.
            const std::size_t first = lines_ == 1 ? line_.digits : firstLineDigits_;
            const bool joins = split != Split::None && (split_ == Split::None || split == split_) &&
                               (lineBreak ? line_.digits == first && g.Digits() <= first : g.Digits() == lineFirst_);
            if (joins) {
                split_ = split;
                if (lineBreak) {
                    firstLineDigits_ = first;
                    ++lines_;
                    endLine(false);
                    lineFirst_ = g.Digits();
                }
                add(g);
                // A line longer than the first is no wrapped value: the chain is no digest,
                // though its lines and groups may be.
                if (lines_ > 1 && line_.digits > firstLineDigits_) irregular_ = true;
                return;
            }
            endChain();
        }
        lines_ = 1;
        lineFirst_ = g.Digits();
        add(g);
    }

    void add(Group g) {
        whole_.Add(g);
        line_.Add(g);
        if (isDigestLength(g.Digits())) lineDigests_.push_back(g);
        ++lineGroups_;
        last_ = g;
    }

    // A line of the chain ends; lastLine tells whether the chain ends with it.
    void endLine(bool lastLine) {
        // Groups that are digests each, where a line holds more than one.
        if (lineGroups_ > 1)
            for (const Group& g : lineDigests_)
                if (!(lastLine && open(g.end))) keep(spell({g}));
        // The line alone, where the chain has more than one.
        const bool lineIsDigest = isDigestLength(line_.digits);
        if (lines_ > 1 && lineIsDigest && !(lastLine && open(last_.end))) keep(spell(line_.groups));
        if (lineIsDigest) ++digestLines_;
        if (lines_ == 1) {
            onlyLineGroups_ = lineGroups_;
            onlyLineDigests_ = lineDigests_.size();
        }
        line_.Clear();
        lineDigests_.clear();
        lineGroups_ = 0;
    }

    void endChain() {
        if (lines_ == 0) return;
        endLine(true);
        // The parts of the chain: its lines, or the groups of its one line. Where every part is
        // a digest the chain is a list of them, not one more, except for two of 32 digits: a
        // SHA-256 split in the middle reads as two MD5 values as well. The same value twice is
        // never one digest.
        const std::size_t parts = lines_ > 1 ? lines_ : onlyLineGroups_;
        const std::size_t digestParts = lines_ > 1 ? digestLines_ : onlyLineDigests_;
        const bool list = parts > 1 && digestParts == parts && !(parts == 2 && whole_.digits == 64);
        if (!list && !irregular_ && isDigestLength(whole_.digits) && !open(last_.end)) {
            std::string hex = spell(whole_.groups);
            const std::size_t half = hex.size() / 2;
            const bool twice = parts == 2 && digestParts == 2 && hex.compare(0, half, hex, half, half) == 0;
            if (!twice) keep(std::move(hex));
        }
        whole_.Clear();
        split_ = Split::None;
        lines_ = 0;
        digestLines_ = 0;
        irregular_ = false;
    }

    // Whether the text was cut where a group ending at end might have gone on.
    bool open(std::size_t end) const { return cut_ && end >= openFrom_; }

    std::string spell(const std::vector<Group>& groups) const {
        std::string hex;
        for (const Group& g : groups)
            for (std::size_t k = g.begin; k < g.end; ++k) hex += lower(text_[k]);
        return hex;
    }

    void keep(std::string hex) {
        if (isCompared(hex.size())) {
            if (out_.digests.size() >= MaxClipboardDigests || out_.index.contains(hex)) return;
            out_.index.insert(hex);
            out_.digests.push_back(std::move(hex));
        } else {
            if (out_.others.size() >= MaxClipboardDigests || !othersSeen_.insert(hex).second) return;
            out_.others.push_back(std::move(hex));
        }
    }

    std::string_view text_;
    bool cut_;
    std::size_t openFrom_ = 0;
    ClipboardCandidates out_;
    std::unordered_set<std::string> othersSeen_;
    // The chain being read: the whole of it and its current line.
    Reading whole_, line_;
    std::size_t lines_ = 0;  // 0: no chain
    Split split_ = Split::None;
    Group last_{0, 0};
    std::size_t lineFirst_ = 0;       // digits of the current line's first group
    std::size_t lineGroups_ = 0;      // groups on the current line
    std::vector<Group> lineDigests_;  // those as long as a digest
    std::size_t digestLines_ = 0;     // lines ended so far that are a digest
    std::size_t firstLineDigits_ = 0;  // digits of the chain's first line, once it has ended
    bool irregular_ = false;          // a line longer than the first
    std::size_t onlyLineGroups_ = 0, onlyLineDigests_ = 0;  // the first line's counts
};

}  // namespace

bool ClipboardCandidates::HasSha256() const {
    for (const std::string& d : digests)
        if (d.size() == DigestKinds::Of(Kind::Sha256).hexDigits) return true;
    return false;
}

ClipboardCandidates DigestsInText(std::string_view text) {
    const bool cut = text.size() > MaxClipboardScan;
    if (cut) text = text.substr(0, MaxClipboardScan);
    return Parser(text, cut).Run();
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
