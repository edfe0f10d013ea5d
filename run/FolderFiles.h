// Names from outside (a drop, the command line) made into a list of files, without a toolkit.
#pragma once

#include <string>
#include <vector>

namespace FolderFiles {

// Each name in order: a folder gives its regular files, recursively, each folder's entries in
// name order (byte order); symbolic links to folders inside it are not followed, so a link
// loop cannot trap it, and unreadable folders are passed over. Anything else stays as named
// (the run reports what cannot be read). Names are bytes (UTF-8 on Windows).
std::vector<std::string> Expand(const std::vector<std::string>& names);

// True for a name ending in ".md5" (any case).
bool IsChecksumFileName(const std::string& name);

}  // namespace FolderFiles
