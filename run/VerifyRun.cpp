#include "VerifyRun.h"

#include "Texts.h"

namespace UnitMd5Main {

TLoggedDigests LoggedDigests;

std::string VerdictLine(Verdict verdict, const std::string& expectedHex) {
    if (verdict == Verdict::Match) return std::string(Texts::VerdictMatchLine);
    return Texts::VerdictMismatchLine(expectedHex);
}

std::vector<std::string> TotalsEntry(const std::vector<Verdict>& verdicts) {
    std::size_t match = 0, mismatch = 0, unreadable = 0;
    for (Verdict v : verdicts) {
        match += v == Verdict::Match;
        mismatch += v == Verdict::Mismatch;
        unreadable += v == Verdict::Unreadable;
    }
    return {Texts::TotalsLine(match, mismatch, unreadable), ""};
}

std::vector<std::string> ChecksumFileEntry(const std::string& path, const ChecksumFile::Parsed& parsed) {
    std::vector<std::string> lines = {Texts::ChecksumFileLine(ShownName(path)),
                                      Texts::ListedFilesLine(parsed.entries.size())};
    if (parsed.badCount > 0) lines.push_back(Texts::BadLinesLine(parsed.badCount, parsed.badLines));
    lines.push_back("");
    return lines;
}

std::vector<TDedevozRecord> VerifyList(const std::string& checksumPath, ChecksumFile::Parsed&& parsed) {
    const std::string folder = ChecksumFile::FolderOf(checksumPath);
    std::vector<TDedevozRecord> list;
    list.reserve(parsed.entries.size());
    for (ChecksumFile::Entry& e : parsed.entries)
        list.push_back({ChecksumFile::Resolve(folder, e.name), false, std::move(e.hex), Verdict::None, e.algorithm});
    parsed.entries.clear();
    return list;
}

std::optional<std::string> DigestInEntry(const std::vector<std::string>& lines) {
    // The line that shows the MD5, up to the digest.
    static const std::string digestPrefix =
        Texts::DigestLinePrefix(ChecksumFile::AlgorithmName(ChecksumFile::Algorithm::Md5));
    for (const std::string& line : lines)
        if (line.starts_with(digestPrefix)) return line.substr(digestPrefix.size());
    return std::nullopt;
}

void TLoggedDigests::Add(const std::string& path, const std::string& hex, const std::string& sha256) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto [at, added] = index_.try_emplace(path, files_.size());
    if (added)
        files_.push_back({path, hex, sha256});
    else
        files_[at->second] = {path, hex, sha256};
}

void TLoggedDigests::Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    files_.clear();
    index_.clear();
}

TLoggedDigests::Saved TLoggedDigests::ForSaving(ChecksumFile::Algorithm algorithm) const {
    const bool sha256 = algorithm == ChecksumFile::Algorithm::Sha256;
    Saved saved;
    std::lock_guard<std::mutex> guard(lock_);
    for (const Logged& d : files_) {
        if (d.md5.empty())
            ++saved.leftOut;
        else if (sha256 && d.sha256.empty())
            ++saved.withoutSha;
        else
            saved.digests.push_back({d.path, sha256 ? d.sha256 : d.md5});
    }
    return saved;
}

std::vector<std::string> TLoggedDigests::PathsWithDigestIn(const ClipboardCandidates& candidates) const {
    std::vector<std::string> paths;
    std::lock_guard<std::mutex> guard(lock_);
    for (const Logged& d : files_)
        if (candidates.Holds(d.md5) || candidates.Holds(d.sha256)) paths.push_back(d.path);
    return paths;
}

}  // namespace UnitMd5Main
