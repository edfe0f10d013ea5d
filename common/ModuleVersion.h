// The file version of the running program, for the About box.
#pragma once

#include <filesystem>
#include <string>

namespace ModuleVersion {

// The "FileVersion" string of the first translation in the version block of the running
// program's executable file, or empty text when it has none. Failures are not reported.
std::string ModuleVersionText();

// The same for any executable file.
std::string FileVersionTextOf(const std::filesystem::path& executable);

}  // namespace ModuleVersion
