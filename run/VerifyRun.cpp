#include "VerifyRun.h"

namespace UnitMd5Main {

TLoggedDigests LoggedDigests;

namespace {

constexpr std::string_view DigestPrefix = "生成MD5校验值：";

std::string upper(std::string hex) {
    for (char& c : hex)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return hex;
}

}  // namespace

std::string VerdictLine(Verdict verdict, const std::string& expectedHex) {
    if (verdict == Verdict::Match) return "校验结果：一致";
    return "校验结果：不一致（应为 " + upper(expectedHex) + "）";
}

std::vector<std::string> TotalsEntry(const std::vector<Verdict>& verdicts) {
    std::size_t match = 0, mismatch = 0, unreadable = 0;
    for (Verdict v : verdicts) {
        match += v == Verdict::Match;
        mismatch += v == Verdict::Mismatch;
        unreadable += v == Verdict::Unreadable;
    }
    return {"校验合计：一致 " + std::to_string(match) + "，不一致 " + std::to_string(mismatch) + "，无法读取 " +
                std::to_string(unreadable),
            ""};
}

std::vector<std::string> ChecksumFileEntry(const std::string& path, const ChecksumFile::Parsed& parsed) {
    std::vector<std::string> lines = {"校验文件： " + ShownName(path),
                                      "列出的文件：" + std::to_string(parsed.entries.size()) + " 个"};
    if (parsed.badCount > 0) {
        std::string numbers;
        for (std::size_t n : parsed.badLines) numbers += (numbers.empty() ? "" : "、") + std::to_string(n);
        if (parsed.badCount > parsed.badLines.size()) numbers += " 等";
        lines.push_back("格式不对的行：" + std::to_string(parsed.badCount) + " 行（第 " + numbers + " 行），未校验");
    }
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
    for (const std::string& line : lines)
        if (line.starts_with(DigestPrefix)) return line.substr(DigestPrefix.size());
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
