// Checksum files and names from outside, as the window's commands use them; no toolkit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ChecksumFile.h"
#include "FolderFiles.h"
#include "OsFile.h"
#include "FormCommands.h"

namespace FormFiles {

// The name of a checksum list (FolderFiles::IsChecksumFileName) that is not a folder.
bool IsChecksumFile(const std::string& path);

// Loads the checksum file at path (ChecksumFile::Load) and makes it the list of a verify run;
// says why and returns false when it cannot be loaded.
bool LoadChecksumFile(const std::string& path, FormCommands::FormHost& host);

// Asks for a file and writes the log's digests there in md5sum's format, or in sha256sum's
// with the SHA-256 digests when the name ends in ".sha256"; says what it did.
void SaveChecksums(FormCommands::FormHost& host);
ChecksumFile::Algorithm SavedAlgorithm(const std::string& path);

// What a user is told about names from outside that give no files: those not there (as the
// file dialog says it, "找不到文件：" and the names, one a line) and folders that could not be
// read, with the reason. Empty when there is nothing to say. At most maxNames names a part.
std::string NotOpenedMessage(const FolderFiles::Listing& listing, std::size_t maxNames = 20);

// Why a checksum file could not be saved, as the user is told (as read failures are told).
std::string SaveFailureReason(const OsFile::Error& error);

// The file names a command line gives: every argument after the program's name (a first
// "--" is dropped), relative ones taken from currentFolder. Bytes in, bytes out.
std::vector<std::string> NamesFromCommandLine(const std::vector<std::string>& arguments,
                                              const std::string& currentFolder);

}  // namespace FormFiles
