// Windows side of Helpers' names: UTF-8 inside the program, UTF-16 in a path.
#include "Helpers.h"

#include "OsText_win.h"

namespace Helpers {

// The library's own conversions throw on bytes that are not UTF-8 (and on a lone surrogate
// in a name the system gave); the system's put U+FFFD there, a name no file has.
std::filesystem::path PathFromUtf8(std::string_view bytes) { return std::filesystem::path(OsText::ToWide(bytes)); }

std::string Utf8FromPath(const std::filesystem::path& path) { return OsText::ToUtf8(path.native()); }

}  // namespace Helpers
