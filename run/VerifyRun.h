// The run's side of checksum files, without a toolkit: the log lines a verify run adds and
// the verify list made from a checksum file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ChecksumFile.h"
#include "FileList.h"

namespace Run {

// The line a verify run adds after a file's digest.
std::string VerdictLine(Verdict verdict, const std::string& expectedHex);
// The last entry of a verify run that went through its list: the totals, then the files of
// listed (in the verdicts' order) that did not match or could not be read, the first
// MostProblemsNamed of them.
inline constexpr std::size_t MostProblemsNamed = 20;
std::vector<std::string> TotalsEntry(const std::vector<Verdict>& verdicts, const std::vector<TListEntry>& listed = {});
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
