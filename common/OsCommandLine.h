// The program's arguments and the names it shows, as the platform's command line has them.
// OsCommandLine_posix.cpp implements it for POSIX systems (the shell has expanded the
// arguments already, as bytes), OsCommandLine_win.cpp for Windows (see OsCommandLine_win.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace OsCommandLine {

// main's arguments (the program's name first) as UTF-8 where the system has text, as typed.
std::vector<std::string> Arguments(int argc, char** argv);
// The same with wildcards expanded where the shell leaves that to the program (Windows).
std::vector<std::string> ExpandedArguments(int argc, char** argv);

// A name in a message, as the user's shell would take it back: quoted where the shell would
// read it otherwise (a space, a quote, a character it cannot show) the way md5sum quotes it.
// Windows' shell has no such quoting: the name stays as it is.
std::string ShownName(std::string_view name);

// Whether a backslash separates folders in a name (Windows), rather than being a character
// a name may hold.
bool BackslashSeparates();

}  // namespace OsCommandLine
