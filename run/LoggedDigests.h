// The run's record, which is what its log shows: each entry kept once and compact (a file's
// name, size and digests as bytes, its verdict, why it could not be read as a code and the
// system's text), its lines made only when they are drawn, copied or saved. It also answers
// for every file it has an entry for with its latest digests (what a checksum file is saved
// from, what the clipboard is compared with), and for the digest each entry shows (what
// "复制MD5值" copies).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ChecksumFile.h"
#include "ClipboardDigests.h"
#include "DigestKinds.h"
#include "FileList.h"
#include "OsFile.h"

namespace Run {

class TLoggedDigests {
public:
    using Algorithm = ChecksumFile::Algorithm;

    TLoggedDigests();
    ~TLoggedDigests();
    TLoggedDigests(const TLoggedDigests&) = delete;
    TLoggedDigests& operator=(const TLoggedDigests&) = delete;

    // A file read whole. Hex digests in lower or upper case, by kind (empty: not computed;
    // the MD5 always is); expected: a verify run's listed digest (hex) with its verdict.
    // Returns the entry's number (from 0).
    struct FileFacts {
        std::int64_t size = 0;
        DigestKinds::HexByKind digests;
        bool clipboardMatch = false;
        Verdict verdict = Verdict::None;  // Match or Mismatch on a verify run
        std::string_view expectedHex;     // the listed digest (shown on a mismatch)
        Algorithm expectedAlgorithm = Algorithm::Md5;
    };
    std::size_t AddFile(const std::string& path, const FileFacts& facts);
    // Why a file could not be read: the kind of failure and the system's text. A name that
    // is never opened has its own reasons.
    enum class Refusal : std::uint8_t { None, OtherMachine, Device };
    std::size_t AddFailure(const std::string& path, const OsFile::Error& error, Verdict verdict = Verdict::None,
                           Refusal refusal = Refusal::None);
    // An entry of other lines (a checksum file's, the totals, a run that ended), its last
    // line the empty one. A verify run's totals name the files it lists as problems.
    std::size_t AddLines(const std::vector<std::string>& lines, bool problem = false);
    // A file's entry, as the tests make it: its digests by kind, each empty where it was not
    // computed; the MD5 empty: the file could not be read.
    std::size_t Add(const std::string& path, DigestKinds::HexByKind digests);
    // The record is empty again.
    void Clear();

    // Entries so far, and the lines of the first `entries` of them.
    std::size_t EntryCount() const;
    std::uint64_t LineCount(std::size_t entries) const;
    // The entry holding line `line` (counted from 0), with the number of its first line.
    std::pair<std::size_t, std::uint64_t> EntryAtLine(std::uint64_t line) const;
    std::uint64_t FirstLineOf(std::size_t entry) const;
    // The lines of an entry as the log shows them, the empty closing line included.
    std::vector<std::string> EntryLines(std::size_t entry) const;
    // Whether an entry tells of a problem: a file that could not be read or did not match,
    // a checksum file with bad lines, totals with problems, a run that ended.
    bool IsProblem(std::size_t entry) const;
    // The next entry with a problem after `from` (or before it, backwards) among the first
    // `entries`; nothing when there is none.
    std::optional<std::size_t> NextProblem(std::size_t from, std::size_t entries, bool backwards) const;
    // The entries with a problem among the first `entries`, in order.
    std::vector<std::size_t> Problems(std::size_t entries) const;

    struct Saved {
        std::vector<ChecksumFile::Digest> digests;
        std::size_t leftOut = 0;     // files whose latest entry is a failure
        std::size_t withoutSha = 0;  // saving a SHA: files whose latest entry has none
    };
    // The digests of the algorithm for a checksum file (lower-case hex).
    Saved ForSaving(ChecksumFile::Algorithm algorithm = ChecksumFile::Algorithm::Md5) const;
    // The files whose latest entry shows one of the digests, in the order first logged.
    std::vector<std::string> PathsWithDigestIn(const ClipboardCandidates& candidates) const;
    // How many files the log holds a digest of, by algorithm: what a value can be compared with.
    struct Held {
        std::size_t md5 = 0;
        std::size_t sha256 = 0;
    };
    Held DigestsHeld() const;
    // The MD5 the entry holding line `line` of the log shows, in upper case as shown; nothing
    // on an entry's closing empty line, an entry without a digest, or past the last entry.
    std::optional<std::string> DigestAtLine(std::uint64_t line) const;
    // The same by entry.
    std::optional<std::string> DigestOfEntry(std::size_t entry) const;

    // Bytes held per entry (the benchmark's figure), roughly: what the containers reserve.
    std::size_t BytesHeld() const;

private:
    enum class Kind : std::uint8_t { File, Failure, Lines };
    struct Entry {
        std::uint64_t firstLine;
        std::uint64_t nameAt;     // File, Failure: where the name starts in the names' blocks
        std::int64_t size;        // File: bytes read; Failure: its index in failures_; Lines: in texts_
        std::uint32_t nameLength;
        std::uint32_t extra;      // File: where its other digests start in extras_, or NoExtra
        std::array<std::uint8_t, 16> md5;
        Kind kind;
        Verdict verdict;
        std::uint8_t lines;       // lines, the closing empty one included (at most 255)
        bool flag;                // File: the clipboard held its digest; Lines: a problem
    };
    struct Failure {
        OsFile::ErrorKind kind;
        Refusal refusal;
        std::string detail;  // the system's text
    };
    static constexpr std::uint32_t NoExtra = 0xFFFFFFFFu;

    std::size_t push(Entry e);                          // under lock_
    std::uint64_t storeName(const std::string& path);   // under lock_: the name, once per file
    std::string nameOf(const Entry& e) const;           // under lock_
    std::vector<std::string> linesOf(const Entry& e) const;  // under lock_
    std::string hexOf(const Entry& e, Algorithm algorithm) const;  // under lock_; empty: none
    const Entry& latestOf(std::size_t file) const { return entries_[files_[file]]; }

    mutable std::mutex lock_;
    std::vector<Entry> entries_;
    // Names in blocks that never move; a file's entries share its name.
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t blockUsed_ = 0, blockSize_ = 0;
    std::uint64_t namesEnd_ = 0;  // offsets count across blocks: block * BlockBytes + offset
    // Each file's latest entry, in the order the files were first logged, and an open hash
    // table from names to those files (slot: file + 1, 0 empty).
    std::vector<std::uint32_t> files_;
    std::vector<std::uint32_t> table_;
    // The digests beside the MD5 and a mismatch's listed digest: [tag, bytes]..., 0xFF.
    std::vector<std::uint8_t> extras_;
    std::vector<Failure> failures_;
    std::vector<std::vector<std::string>> texts_;
    std::uint64_t lines_ = 0;  // lines of the log so far
};

}  // namespace Run
