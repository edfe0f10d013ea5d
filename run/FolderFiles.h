// Names from outside (a drop, the command line) made into a list of files, without a toolkit.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace FolderFiles {

// A folder that could not be read, and why.
struct FolderFailure {
    std::string name;
    std::error_code error;
};

struct Listing {
    std::vector<std::string> files;             // the list to run over
    std::vector<std::string> missing;           // names that are not there
    std::vector<FolderFailure> unreadable;      // folders, named or inside one, that could not be read
};

// Each name in order: a folder gives its regular files, recursively, each folder's entries in
// name order (byte order); symbolic links to folders inside it are not followed, so a link
// loop cannot trap it. A name that is not there, and a folder that cannot be read, are kept
// apart for the caller to report. Anything else stays as named (the run reports what cannot
// be read). Names are bytes (UTF-8 on Windows).
Listing List(const std::vector<std::string>& names);
// The files of List.
std::vector<std::string> Expand(const std::vector<std::string>& names);

// True for the name of a checksum list: ending in a digest kind's suffix, or called a kind's
// list name (as MD5SUMS, SHA256SUMS; DigestKinds); any case.
bool IsChecksumFileName(const std::string& name);

namespace ForTests {
// When set, opening a folder whose path it returns an error number for (of this platform)
// fails with it (0 lets it open). Root reads every folder; this lets tests see a refusal.
using FolderFailureHook = int (*)(const std::filesystem::path& folder);
void SetFolderFailureHook(FolderFailureHook hook);
}  // namespace ForTests

}  // namespace FolderFiles
