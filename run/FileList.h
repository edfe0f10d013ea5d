// The list of chosen files (TFileList) and its entries. It knows nothing of the run: the run
// holds the generation its worker reads and decides, under its own lock, whether names may
// still join that list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ChecksumFile.h"

namespace Run {

// What a verify run found for a listed file.
enum class Verdict : unsigned char { None, Match, Mismatch, Unreadable };

// One entry of the list.
struct TListEntry {
    std::string FileName;  // the full path as the file dialog returned it
    bool Done = false;     // logged (a digest or a failure), and the run was not stopped at that moment
    std::string Expected;  // verify runs: the digest the checksum file lists (lower-case hex)
    Verdict Result = Verdict::None;
    ChecksumFile::Algorithm Algorithm = ChecksumFile::Algorithm::Md5;  // of Expected
    // A listed name that is not opened, and why (Windows: another machine or a device); it
    // gets a failure entry instead.
    ChecksumFile::Reach Refused = ChecksumFile::Reach::LocalFile;
};

// The list of chosen files (one per run). The window's thread replaces it; a worker shares
// the list as it was when the run started and writes Done back only while that list is
// still the current one. Each replacement is a new generation.
class TFileList {
public:
    TFileList() = default;
    TFileList(const TFileList&) = delete;
    TFileList& operator=(const TFileList&) = delete;

    // header: the entry the first run over this list logs before its files (for a folder,
    // what could not be entered).
    void Replace(std::vector<std::string> paths, std::vector<std::string> header = {});
    // A verify list: each entry carries its expected digest; header as above (the checksum
    // file and its bad lines). With an audit folder, the run that reaches the list's end also
    // names the files under that folder the list does not hold (see VerifyRun's NewFilesIn).
    void ReplaceForVerify(std::vector<TListEntry> entries, std::vector<std::string> header,
                          std::string auditFolder = {}, std::string checksumPath = {});
    std::vector<TListEntry> Entries() const;
    // The list's length now, names appended while a run goes included.
    std::size_t Size() const;
    // The length a worker over that generation shows in the place panel: at least the count
    // it has taken, and the names appended since when it is still the list.
    std::size_t LengthFor(std::uint64_t generation, std::size_t taken) const;

    // The worker shares the list's entries rather than copying them (a verify list may hold
    // millions); it reads names and digests, which never change, and the Done and Result it
    // writes itself through MarkDone and MarkVerdict.
    struct Snapshot {
        std::shared_ptr<const std::vector<TListEntry>> entries;
        std::uint64_t generation = 0;
        bool verify = false;
    };
    // The list as it is now: a worker reads its names from this copy, and those appended
    // later from From.
    Snapshot Share() const;
    // Names added at the end of the list of that generation. False, and nothing added, when
    // the list has been replaced since or is a verify list (it takes no names).
    bool AppendTo(std::uint64_t generation, const std::vector<std::string>& paths);
    // The entries from index from on of the list of that generation (none once it is replaced).
    std::vector<TListEntry> From(std::uint64_t generation, std::size_t from) const;
    void MarkDone(std::uint64_t generation, std::size_t index);
    void MarkVerdict(std::uint64_t generation, std::size_t index, Verdict verdict);
    // What verify runs over the list of that generation found so far, this run's and earlier
    // runs'; none once it is replaced. The list is the one place a verdict is kept.
    std::optional<std::vector<Verdict>> Verdicts(std::uint64_t generation) const;
    // The header of the list of that generation, once; empty after that.
    std::vector<std::string> TakeHeader(std::uint64_t generation);
    // The audit of the list of that generation while it is still to be done: the folder (empty
    // for none) and the checksum file; then what it found, kept for the totals of later runs.
    struct Audit {
        std::string folder, checksumPath;
        bool done = false;
        std::size_t newFiles = 0;
    };
    Audit AuditOf(std::uint64_t generation) const;
    void AuditDone(std::uint64_t generation, std::size_t newFiles);

private:
    mutable std::mutex lock_;
    // Shared with the worker's snapshot; AppendTo copies it first while a worker shares it.
    std::shared_ptr<std::vector<TListEntry>> entries_ = std::make_shared<std::vector<TListEntry>>();
    std::uint64_t generation_ = 0;
    bool verify_ = false;
    std::vector<std::string> header_;
    Audit audit_;
};

}  // namespace Run
