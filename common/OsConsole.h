// The console: the standard streams of a command-line program. OsConsole_posix.cpp implements
// it for POSIX systems, OsConsole_win.cpp for Windows (where a console shows only UTF-16
// faithfully and the C library would add a CR before each LF).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "OsFile.h"

namespace OsConsole {

enum class Stream : unsigned char { Out, Err };

// Makes the standard streams carry bytes as they are (no CR added, none taken off). Called
// once, first.
void Prepare();

// Writes UTF-8 text to the stream whole: a console gets it as its characters, a file or a
// pipe the bytes. A failure (a full disk, a closed pipe) comes back with the system's text.
OsFile::Error Write(Stream stream, std::string_view text);

// Whether the stream is a terminal (a person watching), not a file or a pipe.
bool IsTerminal(Stream stream);

// Reads up to length bytes of standard input; got is 0 at its end.
OsFile::Error ReadInput(void* buffer, std::size_t length, std::size_t& got);

// Reads the named file whole, whatever it is that can be read (a file, a pipe the shell made
// for <(...)): a list the user named on the command line. A folder fails as IsDirectory.
OsFile::Error ReadWhole(const std::filesystem::path& path, std::string& bytes);

// Whether names are shown to the user as UTF-8 (the locale's character set): where they are
// not, a byte past ASCII is no character the terminal can show.
bool ShowsUtf8();

}  // namespace OsConsole
