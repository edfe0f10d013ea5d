// The run's side of checksum files, without a toolkit: the log lines a verify run adds and
// the verify list made from a checksum file.
#pragma once

#include <string>
#include <vector>

#include "ChecksumFile.h"
#include "DigestRun.h"

namespace Run {

// The line a verify run adds after a file's digest.
std::string VerdictLine(Verdict verdict, const std::string& expectedHex);
// The last entry of a verify run that went through its list.
std::vector<std::string> TotalsEntry(const std::vector<Verdict>& verdicts);
// The first entry of a verify list: the checksum file, and its bad lines if it has any.
std::vector<std::string> ChecksumFileEntry(const std::string& path, const ChecksumFile::Parsed& parsed);

// A checksum file made into a verify list: each listed name resolved against its folder.
// The entries are taken from parsed.
std::vector<TDedevozRecord> VerifyList(const std::string& checksumPath, ChecksumFile::Parsed&& parsed);

}  // namespace Run
