// The texts of the log's entries for one file: its name as shown, its digest lines, and why
// it could not be read. The words themselves are in Texts; these put a file's facts into them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ChecksumFile.h"
#include "OsFile.h"

namespace Run {

// A name as the log and the file box show it: a name with control characters (line breaks,
// tabs, C1 controls, U+2028/U+2029, the controls of text direction such as U+202E) gets them
// escaped, \n \r \t, \xHH for other bytes below 0x20 and 0x7F, \u0085-style for the others,
// and its backslashes doubled, so an entry keeps its lines and reads in the order of its
// bytes. Where a backslash is part of a name (POSIX), a name that holds one is escaped too:
// two names never show alike. Other names stay as they are (Windows paths keep their single
// backslashes, which only separate folders there).
std::string ShownName(const std::string& path);

// The log lines for a file that was read whole, and for one that could not be read.
std::vector<std::string> LogEntry(const std::string& path, std::int64_t size, const std::string& hex);
// The line of another digest, after the MD5 line: "生成SHA256校验值：" and upper-case hex.
std::string ShaLine(ChecksumFile::Algorithm algorithm, const std::string& hex);
std::vector<std::string> FailureEntry(const std::string& path, const OsFile::Error& error);
// Why a file could not be read, as the user is told: a Chinese text, with the system's own
// text after it where there is one.
std::string FailureReason(const OsFile::Error& error);

}  // namespace Run
