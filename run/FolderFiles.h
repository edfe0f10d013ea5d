// Names from outside (a drop, the command line) made into a list of files, without a toolkit.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace FolderFiles {

// Each name in order: a folder gives its regular files, recursively, each folder's entries in
// name order (byte order); symbolic links to folders inside it are not followed, so a link
// loop cannot trap it, and unreadable folders are passed over. Anything else stays as named
// (the run reports what cannot be read). Names are bytes (UTF-8 on Windows).
std::vector<std::string> Expand(const std::vector<std::string>& names);

// True for the name of a checksum list: ending in one of ChecksumSuffixes, or called one of
// ChecksumListNames (as MD5SUMS, SHA256SUMS); any case.
bool IsChecksumFileName(const std::string& name);
// Lower case: ".md5", ".sha1", ".sha256", ".sha512"; and "md5sums", "sha1sums", "sha256sums",
// "sha512sums".
std::span<const std::string_view> ChecksumSuffixes();
std::span<const std::string_view> ChecksumListNames();

}  // namespace FolderFiles
