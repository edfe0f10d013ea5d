// Checksum files and names from outside, as the window's commands use them; no toolkit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ChecksumFile.h"
#include "FolderFiles.h"
#include "OsFile.h"
#include "FormHost.h"

namespace FormFiles {

// The name of a checksum list (FolderFiles::IsChecksumFileName) that is not a folder.
bool IsChecksumFile(const std::string& path);

// Loads the checksum file at path (ChecksumFile::Load) and makes it the list of a verify run;
// says why and returns false when it cannot be loaded.
bool LoadChecksumFile(const std::string& path, FormCommands::FormHost& host);

// Asks for a file and writes the log's digests there in the format its name asks for
// (ListNameAlgorithm: md5sum's, or sha1sum's, sha256sum's, sha512sum's with those digests);
// says what it did. A save that would write no line, or a name of a kind of list the program
// cannot write, leaves the file as it was and says why.
void SaveChecksums(FormCommands::FormHost& host);
// The digest a list of that name holds: ".sha1", ".sha256", ".sha512" and SHA1SUMS,
// SHA256SUMS, SHA512SUMS theirs, any other name MD5; none for another kind of list
// (".sha384", ".b2", ".sfv", SHA384SUMS).
std::optional<ChecksumFile::Algorithm> ListNameAlgorithm(const std::string& path);
ChecksumFile::Algorithm SavedAlgorithm(const std::string& path);  // MD5 where ListNameAlgorithm gives none

// A file dialog's filter: the text its list of types shows (the patterns in its parentheses,
// where Qt reads them) and those patterns, as a Win32 dialog takes them apart.
struct DialogFilter {
    std::string_view text;              // shown (Texts::Tr)
    std::vector<std::string> patterns;  // "*.md5", "MD5SUMS", "*"
    // Saving with this type chosen: the suffix a name without one is given.
    std::string_view suffix;
};
// The patterns of a filter text as written: those in its last parentheses, split at spaces.
std::vector<std::string> FilterPatterns(std::string_view written);
// "选择文件": every file. Verifying: every kind of list the program reads
// (FolderFiles::IsChecksumFileName), then every file. Saving: md5sum's format, sha256sum's
// too while SHA-256 is on, then every file (saved as md5sum's).
std::vector<DialogFilter> ChooseFilesFilters();
std::vector<DialogFilter> ChecksumFilters(bool save, bool sha256On);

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
