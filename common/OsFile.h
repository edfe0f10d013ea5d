// The one place where the engine and the helpers meet the operating system for files.
// OsFile_posix.cpp implements it for Linux and other POSIX systems, OsFile_win.cpp for
// Windows. Everything above this header is portable C++. Paths are std::filesystem::path
// (built from UTF-8 by the callers); texts are UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace OsFile {

// What went wrong, in the few kinds a user is told about; the system's own number and text
// travel with it.
enum class ErrorKind {
    None,
    NotFound,      // no such file (or a folder on the way is missing)
    IsDirectory,   // a folder, not a file
    NoPermission,  // the user may not read it
    NotRegular,    // a device, pipe or socket
    InUse,         // another program holds it without sharing
    ReadError,     // the disk, network or file system failed while reading
    Changed,       // the file shrank while it was read
    Other,
};

// A failure as a value: its kind, the system's error number and the system's text for it.
struct Error {
    int code = 0;
    ErrorKind kind = ErrorKind::None;
    std::string text;
    explicit operator bool() const { return kind != ErrorKind::None; }
};

// The system's text for an error number of this platform.
std::string ErrorText(int code);
// A failure of the given kind with the system's text for code (code 0: no system text).
Error MakeError(ErrorKind kind, int code);
// A failure for an error number of this platform (errno, GetLastError), its kind read from it.
Error ErrorOf(int code);

// A file opened read-only for digesting, shared with readers, writers and deleters, with its
// size taken from the open handle: one look-up of the path per file. Only regular files
// open; a folder fails as IsDirectory, anything else that is not a regular file as
// NotRegular, at once and without reading from it.
struct FileHandle {
    std::intptr_t value = -1;
    bool valid() const { return value != -1; }
};
Error OpenForDigest(const std::filesystem::path& path, FileHandle& file, std::int64_t& size);
// Reads up to length bytes at the current position; got is 0 at the end of the file.
Error Read(FileHandle file, void* buffer, std::size_t length, std::size_t& got);
void CloseFile(FileHandle& file);
// The file will be read from start to end: the system may read further ahead.
void ReadSequentially(FileHandle file);

// True when the system says the disk that holds the open file turns, so that reading two
// files at once makes its head seek between them; false where it says otherwise or cannot
// tell (a network share, a file system in memory).
bool OnRotatingDisk(FileHandle file);
// The volume of a path in the system's volume-GUID form: "\\?\Volume{GUID}\folder\file" gives
// "\\?\Volume{GUID}" (no backslash after it: the volume itself, not its root folder); any
// other form (a drive letter, a share) gives nothing. Plain text work, so every platform
// tests it.
std::wstring VolumeOfGuidPath(std::wstring_view path);
// True when the system's file cache holds every byte of the file's first size bytes, so that
// reading them makes no disk seek; false where some are not, or it cannot tell.
bool InFileCache(FileHandle file, std::int64_t size);

// Size of the existing regular file at path, opened for reading while others may read and
// write. Like OpenForDigest, anything but a regular file fails at once.
Error SizeOfPath(const std::filesystem::path& path, std::int64_t& size);

// Test hook: when set, OpenForDigest and SizeOfPath fail for a path it returns an error
// number of this platform for (0 lets the call go on). Lets tests reproduce failures that
// root never sees.
using OpenFailureHook = int (*)(const std::filesystem::path& path);
void SetOpenFailureHook(OpenFailureHook hook);
// Test hook: when set, OnRotatingDisk answers what it returns for the file (1 rotating,
// 0 not, -1: ask the system), and InFileCache says no for a file it calls rotating (a
// test's files were just written: the cache holds them).
using RotatingDiskHook = int (*)(FileHandle file);
void SetRotatingDiskHook(RotatingDiskHook hook);
namespace detail {
// What the rotating-disk hook says of file (-1 without one).
int InjectedRotatingDisk(FileHandle file);
// What the hook returns for path (0 without one): for the platforms' open calls.
int InjectedOpenFailure(const std::filesystem::path& path);
}  // namespace detail

// Error numbers tests use with the hook.
int ErrNoPermission();

}  // namespace OsFile
