// Writing a whole file so that a failure at any point leaves no half file: the bytes go to a
// new file in the same folder, reach the disk, and only then take the target's name.
// OsWrite_posix.cpp implements it for POSIX systems, OsWrite_win.cpp for Windows.
#pragma once

#include <filesystem>
#include <string_view>

#include "OsFile.h"

namespace OsWrite {

// Replaces (or creates) target with bytes. On failure target is as it was and the
// temporary file is gone.
OsFile::Error ReplaceFileContents(const std::filesystem::path& target, std::string_view bytes);

// Test hook: when set (an error number of this platform), each write fails with it after
// half of the bytes reached the temporary file (0 lets writes go on).
void FailWritesForTests(int code);
// The error number of a full disk on this platform, for that hook.
int ErrDiskFull();

}  // namespace OsWrite
