// Checksum files as md5sum, sha1sum, sha256sum and sha512sum write them, read and written
// without a toolkit. A line is "<hex> <space or *><name>", the digest's length telling its
// algorithm (32, 40, 64 or 128 hex digits), or the tagged form "<ALGORITHM> (<name>) = <hex>"
// of --tag and the BSD tools. A name with a backslash, a newline or a carriage return is
// escaped (\\, \n, \r) and its line starts with a backslash. Names are bytes: on Linux they
// need not be UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DigestKinds.h"

namespace ChecksumFile {

// A line's algorithm: a row of DigestKinds.
using Algorithm = DigestKinds::Kind;

// The number of hex digits of the algorithm's digest.
inline std::size_t HexLength(Algorithm algorithm) { return DigestKinds::Of(algorithm).hexDigits; }
// The algorithm whose digest has that many hex digits, if one has.
inline std::optional<Algorithm> AlgorithmOfLength(std::size_t hexDigits) { return DigestKinds::OfLength(hexDigits); }
// Its name as lists' tags and the log write it: "MD5", "SHA1", "SHA256", "SHA512".
inline std::string_view AlgorithmName(Algorithm algorithm) { return DigestKinds::Of(algorithm).tag; }

struct Entry {
    std::string name;  // as listed, unescaped: relative to the checksum file's folder or absolute
    std::string hex;   // lower-case hex digits, as many as the algorithm's digest has
    std::size_t line;  // 1-based
    Algorithm algorithm = Algorithm::Md5;
};

struct Parsed {
    std::vector<Entry> entries;
    std::size_t badCount = 0;
    std::vector<std::size_t> badLines;  // the first MaxBadLinesKept of them
};
inline constexpr std::size_t MaxBadLinesKept = 20;

// Reads the bytes of a checksum file. Blank lines and lines starting with '#' are skipped,
// as md5sum does; CRLF line ends and a UTF-8 byte order mark at the start are taken off. A
// line that is not exactly one of the forms is bad: counted, never guessed at. So is a digest
// whose length fits no algorithm, a tag naming another algorithm, and a tagged digest whose
// length is not its algorithm's. Each line keeps its own algorithm: a list may mix them.
Parsed Parse(std::string_view bytes);
// The same, each entry handed to take as it is read (parsed.entries stays empty): a list of
// millions becomes its verify list without a second copy of its names.
void ParseEach(std::string_view bytes, Parsed& parsed, const std::function<void(Entry&&)>& take);

// Whether bytes are UTF-8 throughout: no stray continuation byte, no overlong form, no
// surrogate, nothing past U+10FFFF, no sequence cut short.
bool IsUtf8(std::string_view bytes);

// The largest checksum file read: a million lines take some 70 MB; more is no checksum file.
// Each line becomes an entry of some 180 bytes in memory (a name of about 40 bytes), so the
// 32-bit program, with 2 GB of address space for everything, reads up to 64 MB.
inline constexpr std::int64_t MaxFileBytes = std::int64_t{sizeof(void*) >= 8 ? 256 : 64} << 20;

// Why a checksum file could not be loaded, as the user is told: the reason a file cannot be
// read (Texts::ReadFailureReason), or that it is too large. Empty: it was loaded.
struct LoadError {
    std::string message;
    explicit operator bool() const { return !message.empty(); }
};

// Reads the checksum file at path (bytes) whole through the OS seam and parses it into
// parsed. Only a regular file of at most MaxFileBytes is read; a file that grows while it is
// read is taken up to that limit. A file that is not UTF-8 (and starts with no UTF-8 byte
// order mark) is read in the system's legacy encoding (OsLocale::LegacyTextToUtf8: the ANSI
// code page on Windows; on Linux names are bytes and stay as they are).
LoadError Load(std::string_view path, Parsed& parsed);
// The same, leaving the bytes of the file (decoded as above) in bytes for ParseEach.
LoadError LoadBytes(std::string_view path, std::string& bytes);

// One line of md5sum's output for a name (sha256sum's for a 64-digit digest), with its line end.
std::string FormatLine(std::string_view hex, std::string_view name);

// The path a listed name stands for: an absolute name as it is, a relative one below folder.
std::string Resolve(std::string_view folder, std::string_view name);
// The name to write for path in a checksum file in folder: relative where path lies below
// folder, else the absolute path (both made lexically normal first).
std::string NameIn(std::string_view folder, std::string_view path);

// What a saved checksum file holds: md5sum's (sha256sum's) lines for each (path, digest) in order.
struct Digest {
    std::string path;  // absolute
    std::string hex;
};
std::string Contents(std::string_view folder, const std::vector<Digest>& digests);

// The folder a file lies in (its path without the last name), made lexically normal.
std::string FolderOf(std::string_view path);

// Where opening a Windows path leads: a file on this machine; another machine (a UNC name in
// any spelling: \\host\share, //host/share, \\?\UNC\host, \\.\UNC\host, \??\UNC\host, and the
// roots that reach every object of the system, \\?\GLOBALROOT and \\?\GLOBAL); or a device
// that is no file on a disk (\\.\pipe\x, \\.\PhysicalDrive0, CON, NUL, COM1 in any folder).
// Opening a name on another machine makes Windows sign in there with the user's credentials.
enum class Reach : unsigned char { LocalFile, OtherMachine, Device };
Reach WindowsReach(std::string_view path);
// The machine a path of reach OtherMachine names, in lower case; empty where none can be told
// (GLOBALROOT, an empty host).
std::string WindowsHost(std::string_view path);
// What keeps a name listed in a checksum file in listFolder from being opened on Windows:
// LocalFile (nothing) for a file on this machine or on the machine the list itself lies on
// (the user opened the list from there), else the reach that refuses it.
Reach ListedReach(std::string_view listFolder, std::string_view path);

}  // namespace ChecksumFile
