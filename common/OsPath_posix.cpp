// POSIX side of Helpers' names: a path is the bytes the program keeps a name in.
#include "Helpers.h"

namespace Helpers {

std::filesystem::path PathFromUtf8(std::string_view bytes) {
    return std::filesystem::path(std::u8string(bytes.begin(), bytes.end()));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace Helpers
