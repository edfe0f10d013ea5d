#include "VerifyRun.h"

#include <algorithm>

#include "EntryTexts.h"
#include "Texts.h"

namespace Run {


std::string VerdictLine(Verdict verdict, const std::string& expectedHex) {
    if (verdict == Verdict::Match) return std::string(Texts::VerdictMatchLine);
    return Texts::VerdictMismatchLine(expectedHex);
}

std::vector<std::string> TotalsEntry(const std::vector<Verdict>& verdicts, const std::vector<TListEntry>& listed) {
    std::size_t match = 0, mismatch = 0, unreadable = 0;
    std::vector<std::string> named;
    for (std::size_t k = 0; k < verdicts.size(); ++k) {
        const Verdict v = verdicts[k];
        match += v == Verdict::Match;
        mismatch += v == Verdict::Mismatch;
        unreadable += v == Verdict::Unreadable;
        if ((v == Verdict::Mismatch || v == Verdict::Unreadable) && k < listed.size() && named.size() < MostProblemsNamed) {
            const std::string shown = ShownName(listed[k].FileName);
            named.push_back(v == Verdict::Mismatch ? Texts::MismatchedFileLine(shown) : Texts::UnreadableFileLine(shown));
        }
    }
    std::vector<std::string> lines = {Texts::TotalsLine(match, mismatch, unreadable)};
    lines.insert(lines.end(), named.begin(), named.end());
    const std::size_t problems = mismatch + unreadable;
    if (!listed.empty() && problems > named.size()) lines.push_back(Texts::MoreProblemsLine(problems - named.size()));
    lines.emplace_back();
    return lines;
}

std::vector<std::string> ChecksumFileEntry(const std::string& path, const ChecksumFile::Parsed& parsed) {
    return ChecksumFileEntry(path, parsed, parsed.entries.size());
}

std::vector<std::string> ChecksumFileEntry(const std::string& path, const ChecksumFile::Parsed& parsed,
                                           std::size_t listed) {
    std::vector<std::string> lines = {Texts::ChecksumFileLine(ShownName(path)), Texts::ListedFilesLine(listed)};
    if (parsed.badCount > 0) lines.push_back(Texts::BadLinesLine(parsed.badCount, parsed.badLines));
    lines.push_back("");
    return lines;
}

namespace {

TListEntry recordOf(const std::string& folder, ChecksumFile::Entry& e, bool windowsNames) {
    TListEntry r{ChecksumFile::Resolve(folder, e.name), false, std::move(e.hex), Verdict::None, e.algorithm};
    r.Expected.shrink_to_fit();
    if (windowsNames) {
        r.Refused = ChecksumFile::ListedReach(folder, e.name);
        if (r.Refused == ChecksumFile::Reach::LocalFile) r.Refused = ChecksumFile::ListedReach(folder, r.FileName);
        // Never opened: shown as the list wrote it, which is what the user can look up in it.
        if (r.Refused != ChecksumFile::Reach::LocalFile) r.FileName = std::move(e.name);
    }
    return r;
}

}  // namespace

std::vector<TListEntry> VerifyList(const std::string& checksumPath, ChecksumFile::Parsed&& parsed,
                                       bool windowsNames) {
    const std::string folder = ChecksumFile::FolderOf(checksumPath);
    std::vector<TListEntry> list;
    list.reserve(parsed.entries.size());
    for (ChecksumFile::Entry& e : parsed.entries) {
        list.push_back(recordOf(folder, e, windowsNames));
        e.name = std::string();  // the listed name's memory goes as its entry comes
    }
    parsed.entries.clear();
    return list;
}

std::vector<TListEntry> VerifyListOf(const std::string& checksumPath, std::string_view bytes,
                                         ChecksumFile::Parsed& parsed, bool windowsNames) {
    const std::string folder = ChecksumFile::FolderOf(checksumPath);
    std::vector<TListEntry> list;
    // As ChecksumFile::Parse reserves: no entry is shorter than a digest, two characters and a name.
    const auto lines = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
    list.reserve(std::min(lines, bytes.size() / (32 + 2 + 1 + 1) + 1));
    ChecksumFile::ParseEach(bytes, parsed,
                            [&](ChecksumFile::Entry&& e) { list.push_back(recordOf(folder, e, windowsNames)); });
    return list;
}

}  // namespace Run
