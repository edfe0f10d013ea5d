// Writing a whole file so that a failure at any point leaves no half file: the bytes go to a
// new file in the same folder, reach the disk, and only then take the target's name.
// OsWrite_posix.cpp implements it for POSIX systems, OsWrite_win.cpp for Windows.
#pragma once

#include <filesystem>
#include <string_view>

#include "OsFile.h"

namespace OsWrite {

// Replaces (or creates) target with bytes. On failure target is as it was and the
// temporary file is gone; only where Windows moved the old file away and then let neither
// file take the name back are both kept beside it, the failure's text saying where. A symbolic link is written through: its final target is replaced
// and the link stays, where the system would let the user open through it (on POSIX: a link
// in a sticky folder anyone may write is followed only when it is the user's or the folder
// owner's; else LinkNotFollowed). A replaced file keeps its mode, owner and group (on Windows
// its attributes and security). The failure's kind says what went wrong as for reading
// (NotFound: the folder is not there; NoPermission; IsDirectory), with the system's text.
// writtenTo, when given, gets the path written (a link's final target) once it is known.
OsFile::Error ReplaceFileContents(const std::filesystem::path& target, std::string_view bytes,
                                  std::filesystem::path* writtenTo = nullptr);

// The code of a failure to give the new file the replaced file's owner or group (kind
// NoPermission, the system's text of that failure): nothing was replaced, since another
// owner would change who may read and write the file.
inline constexpr int OwnerNotKept = -1;
// The code of a link not followed (kind NoPermission, the system's text of EACCES): another
// user's link in a sticky folder anyone may write, such as /tmp. Nothing was written.
inline constexpr int LinkNotFollowed = -2;

// Test hook: when set (an error number of this platform), each write fails with it after
// half of the bytes reached the temporary file (0 lets writes go on).
void FailWritesForTests(int code);
// Test hook: when set, giving the new file the replaced file's owner fails with this error
// number (root may give any file any owner; this shows what other users meet).
void FailOwnerForTests(int code);
#ifdef _WIN32
// Test hook: the next replace of an existing file fails with this code (0: none), leaving
// the files as the system leaves them for it, and the next moveFailures moves of a file fail
// with ERROR_ACCESS_DENIED.
void FailReplaceForTests(unsigned long code, int moveFailures);
#endif
// The error number of a full disk on this platform, for that hook.
int ErrDiskFull();
// The error number of a name longer than the file system takes.
int ErrNameTooLong();

}  // namespace OsWrite
