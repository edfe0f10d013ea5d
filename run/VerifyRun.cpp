#include "VerifyRun.h"

#include "Texts.h"

namespace Run {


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

}  // namespace Run
