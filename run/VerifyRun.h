// The run's side of checksum files, without a toolkit: the log lines a verify run adds, and
// the record of the digests the log holds, from which a checksum file is saved.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ChecksumFile.h"
#include "ClipboardDigests.h"
#include "DigestRun.h"

namespace UnitMd5Main {

// The line a verify run adds after a file's digest.
std::string VerdictLine(Verdict verdict, const std::string& expectedHex);
// The last entry of a verify run that went through its list.
std::vector<std::string> TotalsEntry(const std::vector<Verdict>& verdicts);
// The first entry of a verify list: the checksum file, and its bad lines if it has any.
std::vector<std::string> ChecksumFileEntry(const std::string& path, const ChecksumFile::Parsed& parsed);

// A checksum file made into a verify list: each listed name resolved against its folder.
// The entries are taken from parsed.
std::vector<TDedevozRecord> VerifyList(const std::string& checksumPath, ChecksumFile::Parsed&& parsed);

// The digest a log entry shows (its lines), as shown; nothing for a failure entry or text
// that is no entry.
std::optional<std::string> DigestInEntry(const std::vector<std::string>& lines);

// Every file the log has an entry for, with its latest outcome, in the order first logged.
class TLoggedDigests {
public:
    // hex empty: the file could not be read. sha256 empty: not computed for that entry.
    void Add(const std::string& path, const std::string& hex, const std::string& sha256 = {});
    void Clear();
    struct Saved {
        std::vector<ChecksumFile::Digest> digests;
        std::size_t leftOut = 0;     // files whose latest entry is a failure
        std::size_t withoutSha = 0;  // saving SHA-256: files whose latest entry has none
    };
    // The digests of the algorithm (MD5 or SHA-256) for a checksum file.
    Saved ForSaving(ChecksumFile::Algorithm algorithm = ChecksumFile::Algorithm::Md5) const;
    // The files whose latest entry shows one of the digests, in the order first logged.
    std::vector<std::string> PathsWithDigestIn(const ClipboardCandidates& candidates) const;

private:
    struct Logged {
        std::string path;
        std::string md5;
        std::string sha256;
    };
    mutable std::mutex lock_;
    std::vector<Logged> files_;
    std::unordered_map<std::string, std::size_t> index_;
};
extern TLoggedDigests LoggedDigests;

}  // namespace UnitMd5Main
