// Checksum files in md5sum's format, read and written without a toolkit. A line is
// "<32 hex> <space or *><name>"; a name with a backslash, a newline or a carriage return is
// escaped (\\, \n, \r) and its line starts with a backslash. Names are bytes: on Linux they
// need not be UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ChecksumFile {

struct Entry {
    std::string name;  // as listed, unescaped: relative to the checksum file's folder or absolute
    std::string hex;   // 32 lower-case hex digits
    std::size_t line;  // 1-based
};

struct Parsed {
    std::vector<Entry> entries;
    std::size_t badCount = 0;
    std::vector<std::size_t> badLines;  // the first MaxBadLinesKept of them
};
inline constexpr std::size_t MaxBadLinesKept = 20;

// Reads the bytes of a checksum file. Blank lines and lines starting with '#' are skipped,
// as md5sum does; CRLF line ends and a UTF-8 byte order mark at the start are taken off. A
// line that is not exactly one of the two forms is bad: counted, never guessed at.
Parsed Parse(std::string_view bytes);

// One line of md5sum's output for a name, with its line end.
std::string FormatLine(std::string_view hex, std::string_view name);

// The path a listed name stands for: an absolute name as it is, a relative one below folder.
std::string Resolve(std::string_view folder, std::string_view name);
// The name to write for path in a checksum file in folder: relative where path lies below
// folder, else the absolute path (both made lexically normal first).
std::string NameIn(std::string_view folder, std::string_view path);

// What a saved checksum file holds: md5sum's lines for each (path, digest) in order.
struct Digest {
    std::string path;  // absolute
    std::string hex;
};
std::string Contents(std::string_view folder, const std::vector<Digest>& digests);

// The folder a file lies in (its path without the last name), made lexically normal.
std::string FolderOf(std::string_view path);

}  // namespace ChecksumFile
