/*
 * Builds the log lines of a verify run, turns a parsed checksum file into verify records, and
 * checks a folder for files its list does not hold. VerifyList takes entries from a finished
 * parse, while VerifyListOf makes each record as its line is parsed. Records are resolved against
 * the checksum file's folder. The audit compares names through auditChar: ListsOnlyBelow decides
 * whether a list qualifies, then NewFilesIn sorts the listed names once and binary-searches each
 * walked file among them.
 */
#include "VerifyRun.h"

#include <algorithm>

#include "EntryTexts.h"
#include "Texts.h"

namespace Run {


std::string VerdictLine(Verdict verdict, const std::string& expectedHex) {
    if (verdict == Verdict::Match) return std::string(Texts::VerdictMatchLine);
    return Texts::VerdictMismatchLine(expectedHex);
}

std::vector<std::string> TotalsEntry(const std::vector<Verdict>& verdicts, std::size_t newFiles) {
    // Verdict::None is counted nowhere: {Match, Mismatch, None} gives 1, 1, 0. Each entry here
    // ends with an empty string.
    std::size_t match = 0, mismatch = 0, unreadable = 0;
    for (Verdict v : verdicts) {
        // A bool adds as 0 or 1.
        match += v == Verdict::Match;
        mismatch += v == Verdict::Mismatch;
        unreadable += v == Verdict::Unreadable;
    }
    if (newFiles > 0) return {Texts::TotalsLine(match, mismatch, unreadable), Texts::NewFilesTotalLine(newFiles), ""};
    return {Texts::TotalsLine(match, mismatch, unreadable), ""};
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
    // The digest is moved out of e, so e keeps only its name; shrink_to_fit then drops any spare
    // capacity the hex string carries.
    TListEntry r{ChecksumFile::Resolve(folder, e.name), false, std::move(e.hex), Verdict::None, e.algorithm};
    r.Expected.shrink_to_fit();
    if (windowsNames) {
        r.Refused = ChecksumFile::ListedReach(folder, e.name);
        // The resolved name is judged only when the listed name reaches a local file, so either
        // form reaching elsewhere marks the record Refused.
        if (r.Refused == ChecksumFile::Reach::LocalFile) r.Refused = ChecksumFile::ListedReach(folder, r.FileName);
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
    // parsed keeps no entries afterwards; its bad-line counts stay.
    parsed.entries.clear();
    return list;
}

std::vector<TListEntry> VerifyListOf(const std::string& checksumPath, std::string_view bytes,
                                         ChecksumFile::Parsed& parsed, bool windowsNames) {
    const std::string folder = ChecksumFile::FolderOf(checksumPath);
    std::vector<TListEntry> list;
    // As ChecksumFile::Parse reserves: no entry is shorter than a digest, two characters and a name.
    const auto lines = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
    // The lesser of two bounds: 10 newlines in 3600 bytes give min(11, 3600/36 + 1 = 101) = 11.
    list.reserve(std::min(lines, bytes.size() / (32 + 2 + 1 + 1) + 1));
    ChecksumFile::ParseEach(bytes, parsed,
                            [&](ChecksumFile::Entry&& e) { list.push_back(recordOf(folder, e, windowsNames)); });
    return list;
}

namespace {

// A name as the audit compares it: on Windows '\\' is '/' and letters of any case are one.
char auditChar(char c) {
    if constexpr (WindowsNames) {
        if (c == '\\') return '/';
        // Only ASCII letters fold; UTF-8 bytes pass unchanged.
        if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    }
    return c;
}

bool auditLess(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // Compared as unsigned so UTF-8 lead bytes sort after ASCII, the same for sorting and for
        // lookup.
        return static_cast<unsigned char>(auditChar(x)) < static_cast<unsigned char>(auditChar(y));
    });
}

bool auditSame(std::string_view a, std::string_view b) { return !auditLess(a, b) && !auditLess(b, a); }

// The folder with one separator after it: what every name below it starts with.
std::string folderPrefix(const std::string& folder) {
    std::string prefix = folder;
    // "/data" becomes "/data/"; on Windows "C:\data\" already ends in a separator after auditChar,
    // so none is added.
    if (prefix.empty() || auditChar(prefix.back()) != '/') prefix.push_back('/');
    return prefix;
}

}  // namespace

bool ListsOnlyBelow(const std::string& folder, const std::vector<TListEntry>& list) {
    // An empty list or folder never qualifies.
    if (list.empty() || folder.empty()) return false;
    const std::string prefix = folderPrefix(folder);
    return std::all_of(list.begin(), list.end(), [&](const TListEntry& e) {
        // The name must be longer than the prefix: with prefix "/data/", "/data/a" qualifies but
        // "/database/x" and "/data/" do not.
        return e.FileName.size() > prefix.size() && auditSame(std::string_view(e.FileName).substr(0, prefix.size()), prefix);
    });
}

NewFiles NewFilesIn(const std::string& folder, const std::string& checksumPath, const std::vector<TListEntry>& listed,
                    const std::atomic<bool>* stop) {
    NewFiles found;
    FolderFiles::Listing walk = FolderFiles::List({folder}, stop);
    found.problems = FolderFiles::ProblemsEntry(walk);
    // The listed names sorted once, as pointers: a million of them take 8 MB.
    std::vector<const std::string*> sorted;
    sorted.reserve(listed.size());
    for (const TListEntry& e : listed) sorted.push_back(&e.FileName);
    // Sorted with auditLess, the order lower_bound below relies on.
    std::sort(sorted.begin(), sorted.end(), [](const std::string* a, const std::string* b) { return auditLess(*a, *b); });
    for (std::size_t k = 0; k < walk.files.size(); ++k) {
        // A stop leaves fresh holding only the files checked so far.
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) break;
        const std::string name = walk.files[k];
        // The checksum file itself is never new.
        if (auditSame(name, checksumPath)) continue;
        const auto at = std::lower_bound(sorted.begin(), sorted.end(), name,
                                         [](const std::string* a, const std::string& b) { return auditLess(*a, b); });
        if (at != sorted.end() && auditSame(**at, name)) continue;
        // Stores the place, not the name; the places stay valid because walk.files moves whole
        // into walked.
        found.fresh.push_back(k);
    }
    found.walked = std::move(walk.files);
    return found;
}

std::vector<std::string> NewFileEntry(const std::string& path) {
    return {Texts::FileLine(ShownName(path)), std::string(Texts::NewFileLine), ""};
}

}  // namespace Run
