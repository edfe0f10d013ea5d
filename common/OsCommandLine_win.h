// The program's arguments on Windows, as a POSIX shell would hand them over: UTF-8, and with
// wildcards expanded (cmd.exe passes "*.txt" to the program as it was typed).
#pragma once

#include <string>
#include <vector>

#include "OsCommandLine.h"

namespace OsCommandLine {

// Every argument of this process's command line (the program's name first) as UTF-8, each
// with a '*' or '?' in its last part replaced by the names it matches in name order; one
// that matches nothing stays as typed, so that the program can say it was not found.
std::vector<std::string> ExpandedArguments();
// The same arguments as typed, nothing expanded ("/?" is an option, not a pattern).
std::vector<std::string> Arguments();

// The names a pattern (UTF-8; wildcards only in its last part) matches, sorted, each with
// the pattern's folder part in front; empty when nothing matches. "." and ".." never do.
std::vector<std::string> MatchingNames(const std::string& pattern);

}  // namespace OsCommandLine
