// The one place where the engine and the helpers meet the operating system.
// OsFile_posix.cpp implements it for Linux and other POSIX systems, OsFile_win.cpp for
// Windows. Everything above this header is portable C++.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace OsFile {

// A failure as a value: the system's error number and the system's text for it.
struct Error {
    int code = 0;
    std::string text;
    explicit operator bool() const { return code != 0; }
};

// The system's text for an error number of this platform.
std::string ErrorText(int code);

// Error numbers the portable code needs to name; each platform maps them to its own.
int ErrReadFault();  // a page of a mapped view could not be read

// A file opened read-only, shared with readers and writers, for sequential reading.
// Only regular files open: anything else fails at once instead of blocking.
struct FileHandle {
    std::intptr_t value = -1;
    bool valid() const { return value != -1; }
};
Error OpenForDigest(const std::filesystem::path& path, FileHandle& file);
Error FileSize(FileHandle file, std::int64_t& size);
void CloseFile(FileHandle& file);

// A read-only mapping of a whole file (on POSIX only the file itself is needed).
struct MappingHandle {
    std::intptr_t value = -1;
    bool valid() const { return value != -1; }
};
Error CreateMapping(FileHandle file, std::int64_t size, MappingHandle& mapping);
void CloseMapping(MappingHandle& mapping);

// A read-only view of [offset, offset + length) of the mapping; offset is a multiple of the
// system's allocation granularity. The view is hinted for sequential access.
Error MapView(MappingHandle mapping, std::int64_t offset, std::size_t length, const std::uint8_t*& view);
void UnmapView(const std::uint8_t* view, std::size_t length);

// Runs fn(arg). If a read of [base, base + length) faults while it runs (the file shrank
// under us, a disk or network error), fn is abandoned at the fault and false is returned.
// fn and everything it calls must keep only trivially destructible objects on the stack
// while it touches that range, because they are skipped when the fault unwinds them.
bool GuardedRead(const void* base, std::size_t length, void (*fn)(void*), void* arg);

// Size of the existing regular file at path, opened for reading while others may read and
// write. Like OpenForDigest, anything but a regular file fails at once.
Error SizeOfPath(const std::filesystem::path& path, std::int64_t& size);

// True if path names an existing entry that is not a directory.
bool FileExists(const std::filesystem::path& path);

// Test hook: when set, OpenForDigest and SizeOfPath fail for a path it returns an error
// number for (0 lets the call go on). Lets tests reproduce failures that root never sees.
using OpenFailureHook = int (*)(const std::filesystem::path& path);
void SetOpenFailureHook(OpenFailureHook hook);

}  // namespace OsFile
