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

// POSIX side: one root, "/", and ".." is lexical, so std::filesystem's text work says it all.
#include "OsPath.h"

#include <filesystem>

#include "Helpers.h"

namespace OsPath {

namespace fs = std::filesystem;
using Helpers::PathFromUtf8;
using Helpers::Utf8FromPath;

namespace {

// A plain relative name: no empty, "." or ".." parts, so folder + "/" + name is already
// normal. Most listed names are plain, and building paths for a million of them is slow.
bool plainRelative(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = name.find('/', start);
        const std::string_view part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

}  // namespace

std::string Resolve(std::string_view folder, std::string_view name) {
    if (plainRelative(name) && !folder.empty() && folder.back() != '/' && folder.front() == '/') {
        std::string path;
        path.reserve(folder.size() + 1 + name.size());
        path.append(folder).append("/").append(name);
        return path;
    }
    const fs::path listed = PathFromUtf8(name);
    if (listed.is_absolute()) return Utf8FromPath(listed.lexically_normal());
    return Utf8FromPath((PathFromUtf8(folder) / listed).lexically_normal());
}

std::string FolderOf(std::string_view path) {
    return Utf8FromPath(PathFromUtf8(path).lexically_normal().parent_path());
}

std::string NameIn(std::string_view folder, std::string_view path) {
    fs::path base = PathFromUtf8(folder).lexically_normal();
    if (!base.has_filename() && base != base.root_path()) base = base.parent_path();  // "a/b/" is "a/b"
    const fs::path file = PathFromUtf8(path).lexically_normal();
    const fs::path relative = file.lexically_relative(base);
    if (relative.empty() || *relative.begin() == ".." || *relative.begin() == "." || relative.is_absolute())
        return Utf8FromPath(file);
    // md5sum's names use '/'.
    const std::u8string generic = relative.generic_u8string();
    return std::string(generic.begin(), generic.end());
}

}  // namespace OsPath
