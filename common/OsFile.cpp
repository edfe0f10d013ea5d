// What both platforms' file seams share: the test hook that makes opening fail.
#include "OsFile.h"

#include <atomic>

namespace OsFile {

namespace {
std::atomic<OpenFailureHook> g_openHook{nullptr};
}  // namespace

void SetOpenFailureHook(OpenFailureHook hook) { g_openHook.store(hook, std::memory_order_release); }

namespace detail {
int InjectedOpenFailure(const std::filesystem::path& path) {
    OpenFailureHook hook = g_openHook.load(std::memory_order_acquire);
    return hook ? hook(path) : 0;
}
}  // namespace detail

}  // namespace OsFile
