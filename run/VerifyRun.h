// The run's side of checksum files, without a toolkit: the log lines a verify run adds and
// the verify list made from a checksum file.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "ChecksumFile.h"
#include "FileList.h"
#include "FolderFiles.h"

namespace Run {

// The line a verify run adds after a file's digest.
std::string VerdictLine(Verdict verdict, const std::string& expectedHex);
// The last entry of a verify run that went through its list; the count of new files found by
// its audit on a line of its own where there are any.
std::vector<std::string> TotalsEntry(const std::vector<Verdict>& verdicts, std::size_t newFiles = 0);

// The audit of a list for a folder. A list qualifies when every name it lists lies below its
// own folder (the form a list made for a folder has); its folder is then read again after the
// verify, and each regular file there that the list does not hold, the list itself aside, is
// named as new. Windows names compare without regard to case and separator.
bool ListsOnlyBelow(const std::string& folder, const std::vector<TListEntry>& list);
struct NewFiles {
    FolderFiles::FileNames walked;      // every file found, in the walk's order
    std::vector<std::size_t> fresh;     // those the list does not hold: their places in walked
    std::vector<std::string> problems;  // the entry for folders that could not be entered, or none
    std::size_t size() const { return fresh.size(); }
    std::string operator[](std::size_t k) const { return walked[fresh[k]]; }
};
NewFiles NewFilesIn(const std::string& folder, const std::string& checksumPath, const std::vector<TListEntry>& listed,
                    const std::atomic<bool>* stop = nullptr);
// A new file's entry: its name and Texts::NewFileLine, no digest (none was compared).
std::vector<std::string> NewFileEntry(const std::string& path);
// The first entry of a verify list: the checksum file, and its bad lines if it has any.
std::vector<std::string> ChecksumFileEntry(const std::string& path, const ChecksumFile::Parsed& parsed);
// The same for a list read by VerifyListOf: listed entries, bad lines from parsed.
std::vector<std::string> ChecksumFileEntry(const std::string& path, const ChecksumFile::Parsed& parsed,
                                           std::size_t listed);

#ifdef _WIN32
inline constexpr bool WindowsNames = true;
#else
inline constexpr bool WindowsNames = false;
#endif

// A checksum file made into a verify list: each listed name resolved against its folder.
// The entries are taken from parsed.
// With windowsNames, a name that would reach another machine or a device
// (ChecksumFile::ListedReach, judged on the name as listed and as resolved) is marked Refused.
std::vector<TListEntry> VerifyList(const std::string& checksumPath, ChecksumFile::Parsed&& parsed,
                                       bool windowsNames = WindowsNames);
// The same straight from the checksum file's bytes, each entry made as its line is read, so
// that the names are held once; parsed gets the bad lines (its entries stay empty).
std::vector<TListEntry> VerifyListOf(const std::string& checksumPath, std::string_view bytes,
                                         ChecksumFile::Parsed& parsed, bool windowsNames = WindowsNames);

}  // namespace Run
