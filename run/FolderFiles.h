// Names from outside (a drop, the command line, a folder chosen for a list) made into a list
// of files, without a toolkit; the folder is read through the OS seam (OsFolder).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "OsFile.h"

namespace FolderFiles {

// A folder that could not be read, and why.
struct FolderFailure {
    std::string name;
    OsFile::Error error;
};

// The names of the files found, held compactly for a million of them: each folder's path
// once, each file's own name in one buffer, some 12 bytes beside it.
class FileNames {
public:
    std::size_t size() const { return folderOf_.size(); }
    bool empty() const { return folderOf_.empty(); }
    // The file's full name: the folder as it was named, then the way down, the system's
    // separator between them; a name given as a file, as given.
    std::string operator[](std::size_t index) const;
    // The same below the named folder it was found in ("sub/file", '/' between the parts);
    // a name given as a file, as given.
    std::string Relative(std::size_t index) const;
    std::vector<std::string> ToVector() const;

    // A name given as a file.
    void AddNamed(std::string_view name);
    // A file in the folder folderPath, whose part from relativeFrom on (after a separator) is
    // below the named folder; the folder is kept once for the files that follow in it.
    void Add(std::string_view folderPath, std::size_t relativeFrom, std::string_view name);

private:
    static constexpr std::uint32_t Named = 0xFFFFFFFFu;
    struct Folder {
        std::string path;
        std::size_t relativeFrom = 0;  // where the part below the named folder starts
    };
    std::string_view leaf(std::size_t index) const;
    std::vector<Folder> folders_;
    std::string leaves_;
    std::vector<std::uint64_t> ends_;      // where each file's name ends in leaves_
    std::vector<std::uint32_t> folderOf_;  // index into folders_, or Named
};

struct Listing {
    FileNames files;                            // the list to run over
    std::vector<std::string> missing;           // names that are not there
    std::vector<FolderFailure> unreadable;      // folders, named or inside one, that could not be read
    std::vector<std::string> loops;             // folders that lead back to a folder above them: not entered
};

// Each name in order: a folder gives every regular file below it, hidden ones too, in the
// byte order of their names below it (a folder's files as "folder/..." sort there), and
// files reached by a symbolic link; links to folders are not followed, so no link makes a
// loop. A folder that leads back above itself (a link, a mount) is named in loops, a name
// that is not there in missing, a folder that cannot be read in unreadable, for the caller to
// report. Anything else stays as named (the run reports what cannot be read). Names are bytes
// (UTF-8 on Windows). stop, where given, ends the walk early when it turns true.
Listing List(const std::vector<std::string>& names, const std::atomic<bool>* stop = nullptr);
// The log's entry for what a walk could not enter: folders that could not be read, with the
// reason, and loops; none when there were none.
std::vector<std::string> ProblemsEntry(const Listing& listing);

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
