// The run's record: entries kept once, as bytes, and put into words only when asked.
#include "LoggedDigests.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "EntryTexts.h"
#include "Helpers.h"
#include "Texts.h"
#include "VerifyRun.h"

namespace Run {

namespace {

constexpr std::size_t BlockBytes = std::size_t{1} << 20;

int nibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Hex into bytes; false (and nothing written) when it is not hex of that length.
bool bytesOf(std::string_view hex, std::uint8_t* out, std::size_t length) {
    if (hex.size() != 2 * length) return false;
    for (std::size_t k = 0; k < hex.size(); ++k)
        if (nibble(hex[k]) < 0) return false;
    for (std::size_t k = 0; k < length; ++k)
        out[k] = static_cast<std::uint8_t>(nibble(hex[2 * k]) << 4 | nibble(hex[2 * k + 1]));
    return true;
}

std::string hexOfBytes(const std::uint8_t* bytes, std::size_t length) {
    static constexpr char alphabet[] = "0123456789abcdef";
    std::string text(2 * length, '0');
    for (std::size_t k = 0; k < length; ++k) {
        text[2 * k] = alphabet[bytes[k] >> 4];
        text[2 * k + 1] = alphabet[bytes[k] & 15];
    }
    return text;
}

std::size_t bytesOfAlgorithm(ChecksumFile::Algorithm a) { return ChecksumFile::HexLength(a) / 2; }

// The tags of extras_: an algorithm's digest, the same with ExpectedTag for a listed one.
constexpr std::uint8_t ExpectedTag = 0x40;
constexpr std::uint8_t EndTag = 0xFF;

std::uint8_t lineCount(std::size_t lines) { return static_cast<std::uint8_t>(std::min<std::size_t>(lines, 255)); }

}  // namespace

TLoggedDigests::TLoggedDigests() = default;
TLoggedDigests::~TLoggedDigests() = default;

std::uint64_t TLoggedDigests::storeName(const std::string& path) {
    // The file's name is already held when it was logged before.
    const std::size_t hash = std::hash<std::string_view>{}(path);
    if (!table_.empty()) {
        const std::size_t mask = table_.size() - 1;
        for (std::size_t k = hash & mask; table_[k] != 0; k = (k + 1) & mask) {
            const Entry& e = latestOf(table_[k] - 1);
            if (e.nameLength == path.size() && nameOf(e) == path) return e.nameAt;
        }
    }
    if (blocks_.empty() || blockUsed_ + path.size() > blockSize_) {
        blockSize_ = std::max(BlockBytes, path.size());
        blocks_.push_back(std::make_unique<char[]>(blockSize_));
        blockUsed_ = 0;
    }
    std::memcpy(blocks_.back().get() + blockUsed_, path.data(), path.size());
    const std::uint64_t at = (static_cast<std::uint64_t>(blocks_.size() - 1) << 32) | blockUsed_;
    blockUsed_ += path.size();
    return at;
}

std::string TLoggedDigests::nameOf(const Entry& e) const {
    return std::string(blocks_[e.nameAt >> 32].get() + (e.nameAt & 0xFFFFFFFFu), e.nameLength);
}

std::size_t TLoggedDigests::push(Entry e) {
    e.firstLine = lines_;
    lines_ += e.lines;
    const std::size_t number = entries_.size();
    entries_.push_back(e);
    if (e.kind == Kind::Lines) return number;
    // The file's latest entry is this one.
    const std::string name = nameOf(e);
    const std::size_t hash = std::hash<std::string_view>{}(name);
    if (2 * (files_.size() + 1) > table_.size()) {
        std::vector<std::uint32_t> grown(std::max<std::size_t>(64, 2 * table_.size()), 0);
        const std::size_t mask = grown.size() - 1;
        for (std::uint32_t slot : table_) {
            if (slot == 0) continue;
            const Entry& f = latestOf(slot - 1);
            std::size_t k = std::hash<std::string_view>{}(nameOf(f)) & mask;
            while (grown[k] != 0) k = (k + 1) & mask;
            grown[k] = slot;
        }
        table_ = std::move(grown);
    }
    const std::size_t mask = table_.size() - 1;
    std::size_t k = hash & mask;
    for (; table_[k] != 0; k = (k + 1) & mask) {
        const Entry& f = latestOf(table_[k] - 1);
        if (f.nameAt == e.nameAt) {
            files_[table_[k] - 1] = static_cast<std::uint32_t>(number);
            return number;
        }
    }
    files_.push_back(static_cast<std::uint32_t>(number));
    table_[k] = static_cast<std::uint32_t>(files_.size());
    return number;
}

std::size_t TLoggedDigests::AddFile(const std::string& path, const FileFacts& facts) {
    Entry e{};
    e.kind = Kind::File;
    e.size = facts.size;
    e.verdict = facts.verdict;
    e.flag = facts.clipboardMatch;
    e.nameLength = static_cast<std::uint32_t>(path.size());
    bytesOf(facts.digests[DigestKinds::Index(Algorithm::Md5)], e.md5.data(), e.md5.size());
    // The extras: each other digest in the order the entry shows them, and the listed one on
    // a mismatch.
    std::vector<std::uint8_t> extra;
    std::size_t others = 0;
    for (const DigestKinds::Row& r : DigestKinds::Rows) {
        const std::string& hex = facts.digests[DigestKinds::Index(r.kind)];
        if (r.kind == Algorithm::Md5 || hex.empty()) continue;
        const std::size_t n = bytesOfAlgorithm(r.kind);
        extra.push_back(static_cast<std::uint8_t>(r.kind));
        extra.resize(extra.size() + n);
        if (bytesOf(hex, extra.data() + extra.size() - n, n))
            ++others;
        else
            extra.resize(extra.size() - n - 1);
    }
    if (facts.verdict == Verdict::Mismatch) {
        const std::size_t n = bytesOfAlgorithm(facts.expectedAlgorithm);
        extra.push_back(static_cast<std::uint8_t>(ExpectedTag | static_cast<std::uint8_t>(facts.expectedAlgorithm)));
        extra.resize(extra.size() + n);
        if (!bytesOf(facts.expectedHex, extra.data() + extra.size() - n, n)) extra.resize(extra.size() - n - 1);
    }
    e.lines = lineCount(4 + others + (facts.clipboardMatch ? 1 : 0) + (facts.verdict != Verdict::None ? 1 : 0));
    std::lock_guard<std::mutex> guard(lock_);
    e.nameAt = storeName(path);
    e.extra = NoExtra;
    if (!extra.empty()) {
        e.extra = static_cast<std::uint32_t>(extras_.size());
        extras_.insert(extras_.end(), extra.begin(), extra.end());
        extras_.push_back(EndTag);
    }
    return push(e);
}

std::size_t TLoggedDigests::AddFailure(const std::string& path, const OsFile::Error& error, Verdict verdict,
                                       Refusal refusal) {
    Entry e{};
    e.kind = Kind::Failure;
    e.verdict = verdict;
    e.lines = 3;
    e.extra = NoExtra;
    e.nameLength = static_cast<std::uint32_t>(path.size());
    std::lock_guard<std::mutex> guard(lock_);
    e.nameAt = storeName(path);
    e.size = static_cast<std::int64_t>(failures_.size());
    failures_.push_back({error.kind, refusal, error.text});
    return push(e);
}

std::size_t TLoggedDigests::AddLines(const std::vector<std::string>& lines, bool problem) {
    Entry e{};
    e.kind = Kind::Lines;
    e.flag = problem;
    e.extra = NoExtra;
    e.lines = lineCount(lines.size());
    std::lock_guard<std::mutex> guard(lock_);
    e.size = static_cast<std::int64_t>(texts_.size());
    texts_.push_back(lines);
    return push(e);
}

std::size_t TLoggedDigests::Add(const std::string& path, DigestKinds::HexByKind digests) {
    if (digests[DigestKinds::Index(Algorithm::Md5)].empty())
        return AddFailure(path, OsFile::MakeError(OsFile::ErrorKind::Other, 0));
    FileFacts facts;
    facts.digests = std::move(digests);
    return AddFile(path, facts);
}

void TLoggedDigests::Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    entries_ = {};
    blocks_.clear();
    blocks_.shrink_to_fit();
    blockUsed_ = blockSize_ = 0;
    files_ = {};
    table_ = {};
    extras_ = {};
    failures_ = {};
    texts_ = {};
    lines_ = 0;
}

std::size_t TLoggedDigests::EntryCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    return entries_.size();
}

std::uint64_t TLoggedDigests::LineCount(std::size_t entries) const {
    std::lock_guard<std::mutex> guard(lock_);
    if (entries >= entries_.size()) return lines_;
    return entries_[entries].firstLine;
}

std::uint64_t TLoggedDigests::FirstLineOf(std::size_t entry) const { return LineCount(entry); }

std::pair<std::size_t, std::uint64_t> TLoggedDigests::EntryAtLine(std::uint64_t line) const {
    std::lock_guard<std::mutex> guard(lock_);
    auto after = std::upper_bound(entries_.begin(), entries_.end(), line,
                                  [](std::uint64_t l, const Entry& e) { return l < e.firstLine; });
    if (after == entries_.begin()) return {0, 0};
    --after;
    return {static_cast<std::size_t>(after - entries_.begin()), after->firstLine};
}

std::string TLoggedDigests::hexOf(const Entry& e, Algorithm algorithm) const {
    if (e.kind != Kind::File) return {};
    if (algorithm == Algorithm::Md5) return hexOfBytes(e.md5.data(), e.md5.size());
    if (e.extra == NoExtra) return {};
    for (std::size_t at = e.extra; extras_[at] != EndTag;) {
        const std::uint8_t tag = extras_[at];
        const auto a = static_cast<Algorithm>(tag & ~ExpectedTag);
        if (tag == static_cast<std::uint8_t>(algorithm)) return hexOfBytes(&extras_[at + 1], bytesOfAlgorithm(a));
        at += 1 + bytesOfAlgorithm(a);
    }
    return {};
}

std::vector<std::string> TLoggedDigests::linesOf(const Entry& e) const {
    if (e.kind == Kind::Lines) return texts_[static_cast<std::size_t>(e.size)];
    const std::string shown = ShownName(nameOf(e));
    if (e.kind == Kind::Failure) {
        const Failure& f = failures_[static_cast<std::size_t>(e.size)];
        const std::string reason = f.refusal == Refusal::OtherMachine ? std::string(Texts::OtherMachineReason)
                                   : f.refusal == Refusal::Device     ? std::string(Texts::DeviceReason)
                                                                      : Texts::ReadFailureReason({0, f.kind, f.detail});
        return {Texts::FileLine(shown), Texts::ReadFailedLine(reason), ""};
    }
    std::vector<std::string> lines = LogEntry(nameOf(e), e.size, hexOfBytes(e.md5.data(), e.md5.size()));
    lines.pop_back();
    std::string expected;
    if (e.extra != NoExtra)
        for (std::size_t at = e.extra; extras_[at] != EndTag;) {
            const std::uint8_t tag = extras_[at];
            const auto a = static_cast<Algorithm>(tag & ~ExpectedTag);
            const std::string hex = hexOfBytes(&extras_[at + 1], bytesOfAlgorithm(a));
            if (tag & ExpectedTag)
                expected = hex;
            else
                lines.push_back(ShaLine(a, hex));
            at += 1 + bytesOfAlgorithm(a);
        }
    if (e.flag) lines.emplace_back(Texts::ClipboardMatchLine);
    if (e.verdict == Verdict::Match || e.verdict == Verdict::Mismatch) lines.push_back(VerdictLine(e.verdict, expected));
    lines.emplace_back();
    return lines;
}

std::vector<std::string> TLoggedDigests::EntryLines(std::size_t entry) const {
    std::lock_guard<std::mutex> guard(lock_);
    if (entry >= entries_.size()) return {};
    return linesOf(entries_[entry]);
}

bool TLoggedDigests::IsProblem(std::size_t entry) const {
    std::lock_guard<std::mutex> guard(lock_);
    if (entry >= entries_.size()) return false;
    const Entry& e = entries_[entry];
    return e.kind == Kind::Failure || e.verdict == Verdict::Mismatch || (e.kind == Kind::Lines && e.flag);
}

std::optional<std::size_t> TLoggedDigests::NextProblem(std::size_t from, std::size_t entries, bool backwards) const {
    std::lock_guard<std::mutex> guard(lock_);
    entries = std::min(entries, entries_.size());
    const auto problem = [](const Entry& e) {
        return e.kind == Kind::Failure || e.verdict == Verdict::Mismatch || (e.kind == Kind::Lines && e.flag);
    };
    if (backwards) {
        for (std::size_t k = std::min(from, entries); k-- > 0;)
            if (problem(entries_[k])) return k;
    } else {
        for (std::size_t k = from + 1; k < entries; ++k)
            if (problem(entries_[k])) return k;
    }
    return std::nullopt;
}

std::vector<std::size_t> TLoggedDigests::Problems(std::size_t entries) const {
    std::vector<std::size_t> found;
    std::lock_guard<std::mutex> guard(lock_);
    entries = std::min(entries, entries_.size());
    for (std::size_t k = 0; k < entries; ++k) {
        const Entry& e = entries_[k];
        if (e.kind == Kind::Failure || e.verdict == Verdict::Mismatch || (e.kind == Kind::Lines && e.flag))
            found.push_back(k);
    }
    return found;
}

TLoggedDigests::Saved TLoggedDigests::ForSaving(ChecksumFile::Algorithm algorithm) const {
    Saved saved;
    std::lock_guard<std::mutex> guard(lock_);
    saved.digests.reserve(files_.size());
    for (std::size_t f = 0; f < files_.size(); ++f) {
        const Entry& e = latestOf(f);
        if (e.kind != Kind::File) {
            ++saved.leftOut;
            continue;
        }
        std::string hex = hexOf(e, algorithm);
        if (hex.empty())
            ++saved.withoutSha;
        else
            saved.digests.push_back({nameOf(e), std::move(hex)});
    }
    return saved;
}

std::vector<std::string> TLoggedDigests::PathsWithDigestIn(const ClipboardCandidates& candidates) const {
    std::vector<std::string> paths;
    std::lock_guard<std::mutex> guard(lock_);
    for (std::size_t f = 0; f < files_.size(); ++f) {
        const Entry& e = latestOf(f);
        if (e.kind != Kind::File) continue;
        if (candidates.Holds(hexOf(e, Algorithm::Md5)) || candidates.Holds(hexOf(e, Algorithm::Sha256)))
            paths.push_back(nameOf(e));
    }
    return paths;
}

TLoggedDigests::Held TLoggedDigests::DigestsHeld() const {
    Held held;
    std::lock_guard<std::mutex> guard(lock_);
    for (std::size_t f = 0; f < files_.size(); ++f) {
        const Entry& e = latestOf(f);
        if (e.kind != Kind::File) continue;
        ++held.md5;
        if (!hexOf(e, Algorithm::Sha256).empty()) ++held.sha256;
    }
    return held;
}

std::optional<std::string> TLoggedDigests::DigestOfEntry(std::size_t entry) const {
    std::lock_guard<std::mutex> guard(lock_);
    if (entry >= entries_.size() || entries_[entry].kind != Kind::File) return std::nullopt;
    return Helpers::UpperHex(hexOf(entries_[entry], Algorithm::Md5));
}

std::optional<std::string> TLoggedDigests::DigestAtLine(std::uint64_t line) const {
    std::lock_guard<std::mutex> guard(lock_);
    // The last entry starting at or before the line.
    auto after = std::upper_bound(entries_.begin(), entries_.end(), line,
                                  [](std::uint64_t l, const Entry& e) { return l < e.firstLine; });
    if (after == entries_.begin()) return std::nullopt;
    const Entry& e = *(after - 1);
    if (e.kind != Kind::File || line + 1 >= e.firstLine + e.lines) return std::nullopt;
    return Helpers::UpperHex(hexOf(e, Algorithm::Md5));
}

std::size_t TLoggedDigests::BytesHeld() const {
    std::lock_guard<std::mutex> guard(lock_);
    return entries_.capacity() * sizeof(Entry) + blocks_.size() * BlockBytes + files_.capacity() * 4 +
           table_.capacity() * 4 + extras_.capacity();
}

}  // namespace Run
