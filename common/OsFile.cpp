// What both platforms' file seams share: the test hooks.
#include "OsFile.h"

#include <atomic>

namespace OsFile {

namespace {
// Atomic so a hook set on one thread is seen by threads opening files; the release stores pair
// with the acquire loads below. Null means no hook.
std::atomic<OpenFailureHook> g_openHook{nullptr};
std::atomic<RotatingDiskHook> g_diskHook{nullptr};
}  // namespace

void SetOpenFailureHook(OpenFailureHook hook) { g_openHook.store(hook, std::memory_order_release); }
void SetRotatingDiskHook(RotatingDiskHook hook) { g_diskHook.store(hook, std::memory_order_release); }

namespace detail {
int InjectedOpenFailure(const std::filesystem::path& path) {
    OpenFailureHook hook = g_openHook.load(std::memory_order_acquire);
    return hook ? hook(path) : 0;
}
int InjectedRotatingDisk(FileHandle file) {
    RotatingDiskHook hook = g_diskHook.load(std::memory_order_acquire);
    // -1 tells OnRotatingDisk to ask the system itself.
    return hook ? hook(file) : -1;
}
}  // namespace detail

std::wstring VolumeOfGuidPath(std::wstring_view path) {
    constexpr std::wstring_view prefix = L"\\\\?\\Volume{";
    // substr of a shorter path just yields the shorter view, so it compares unequal instead of
    // throwing; the match is case-sensitive.
    if (path.substr(0, prefix.size()) != prefix) return {};
    const std::size_t close = path.find(L'}', prefix.size());
    if (close == std::wstring_view::npos) return {};
    // The result ends at the first '}' after the prefix, so everything from the following
    // backslash on is dropped.
    return std::wstring(path.substr(0, close + 1));
}

}  // namespace OsFile
