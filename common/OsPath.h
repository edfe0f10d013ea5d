// Names of files as this system reads them: made absolute and clean, the folder a file lies
// in, and a name relative to a folder. OsPath_posix.cpp works on the text (POSIX has one
// root and no other forms); OsPath_win.cpp asks Windows, whose names have many roots (C:\,
// \\server\share, \\?\...) and forms that only the system resolves alike everywhere.
// Names are UTF-8 in and out.
#pragma once

#include <string>
#include <string_view>

namespace OsPath {

// The absolute, clean path that name stands for when it is read in folder: an absolute name
// as the system opens it, a relative one below folder. folder is absolute; empty means the
// process's current folder. On Windows, by the system's own rules (GetFullPathNameW): "/" is
// "\", ".." stops at a drive's or a share's root, "\x" is on folder's drive or share, "C:x"
// is below folder when folder is on C: (else below C:'s current folder), and a "\\?\" name,
// which the system opens with no clean-up, is kept exactly as it is written.
std::string Resolve(std::string_view folder, std::string_view name);

// The folder the file at path lies in: path made absolute and clean, without its last name;
// a root keeps its separator ("C:\", "\\server\share\", "/").
std::string FolderOf(std::string_view path);

// The name to write for path in a list in folder: relative (with "/" between its parts) where
// path lies below folder, else path made absolute and clean. Windows compares without case.
std::string NameIn(std::string_view folder, std::string_view path);

}  // namespace OsPath
