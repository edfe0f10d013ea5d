// The record of what a run's log shows: every file it has an entry for with its latest
// digests (what a checksum file is saved from, what the clipboard is compared with), and the
// digest each entry shows, by the entry's place in the log (what "复制MD5值" copies).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ChecksumFile.h"
#include "ClipboardDigests.h"
#include "DigestKinds.h"

namespace Run {

class TLoggedDigests {
public:
    // A file's entry: its digests by kind, each empty where it was not computed (the SHA-256
    // when not asked for, the SHA-1 or SHA-512 outside a verify run of a list of those); the
    // MD5 empty: the file could not be read.
    void Add(const std::string& path, DigestKinds::HexByKind digests);
    // An entry was appended to the log, showing that MD5 (lower- or upper-case hex; empty: no
    // digest, as in a failure, a checksum file's or the totals'). Entries are recorded in the
    // order the log shows them; each of their lines is one line of the log.
    void Logged(const std::vector<std::string>& lines, const std::string& md5Hex);
    // The log is empty again.
    void Clear();

    struct Saved {
        std::vector<ChecksumFile::Digest> digests;
        std::size_t leftOut = 0;     // files whose latest entry is a failure
        std::size_t withoutSha = 0;  // saving a SHA: files whose latest entry has none
    };
    // The digests of the kind for a checksum file.
    Saved ForSaving(DigestKinds::Kind kind = DigestKinds::Kind::Md5) const;
    // The files whose latest entry shows one of the digests, in the order first logged.
    std::vector<std::string> PathsWithDigestIn(const ClipboardCandidates& candidates) const;
    // How many files the log holds a digest of, by algorithm: what a value can be compared with.
    struct Held {
        std::size_t md5 = 0;
        std::size_t sha256 = 0;
    };
    Held DigestsHeld() const;
    // The MD5 the entry holding line `line` of the log shows (lines counted from 0, a wrapped
    // line counting once), in upper case as shown; nothing on an entry's closing empty line,
    // an entry without a digest, or past the last entry.
    std::optional<std::string> DigestAtLine(std::uint64_t line) const;

private:
    struct File {
        std::string path;
        DigestKinds::HexByKind digests;
        const std::string& Of(DigestKinds::Kind kind) const { return digests[DigestKinds::Index(kind)]; }
    };
    struct Entry {
        std::uint64_t firstLine;
        std::uint32_t textLines;  // lines before the closing empty ones
        bool hasDigest;
        std::array<char, 32> md5;  // upper case
    };
    mutable std::mutex lock_;
    std::vector<File> files_;
    std::unordered_map<std::string, std::size_t> index_;
    std::vector<Entry> entries_;
    std::uint64_t lines_ = 0;  // lines of the log so far
};

}  // namespace Run
