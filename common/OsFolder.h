// Reading a folder's entries: the one place the walk over a folder meets the operating
// system. OsFolder_posix.cpp implements it for Linux, OsFolder_win.cpp for Windows. Names are
// bytes (UTF-8 on Windows).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "OsFile.h"

namespace OsFolder {

// What an entry is. A link is judged by what it leads to; a link that leads nowhere, or to
// something that is neither a file nor a folder, is Other. On Windows, symbolic links and
// junctions are links; other reparse points (cloud placeholders, deduplicated files) are
// what they hold.
enum class Type : unsigned char { File, Folder, LinkToFile, LinkToFolder, Other };

// Which folder a path leads to, whatever name led there (device and inode; volume and
// file index): a folder met again below itself is a loop.
struct Identity {
    std::uint64_t volume = 0, file = 0;
    bool known = false;
    bool operator==(const Identity& other) const {
        return known && other.known && volume == other.volume && file == other.file;
    }
};

struct Entry {
    std::string name;  // the last part of the path
    Type type = Type::Other;
    Identity target;   // a LinkToFolder's folder, where it could be told
};

// The entries of the folder at path, without "." and "..", in the system's order, and the
// folder's own identity. On a failure the entries read before it stay in entries.
OsFile::Error Read(const std::filesystem::path& folder, std::vector<Entry>& entries, Identity& self);

// The separator the system puts between a folder and a name in the paths it hands out.
inline constexpr char Separator =
#ifdef _WIN32
    '\\';
#else
    '/';
#endif

}  // namespace OsFolder
