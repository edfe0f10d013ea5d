// Internal to the engine: the tracked update with a hook for the file reader.
#pragma once

#include <cstddef>

#include "md5ForHtml.h"

namespace md5ForHtml::detail {

// Told, between runs of blocks, how far into the bytes of the current update the hashing
// has got; runs are at most HookInterval bytes apart. Lets the file reader pace its
// read-ahead and let go of pages it has hashed.
struct HashedHook {
    void (*fn)(void* arg, std::size_t upTo);
    void* arg;
};
inline constexpr std::size_t HookInterval = std::size_t{1} << 20;

// DigestAddTracked with the hook; the hook changes nothing else (same notifications, same
// stop checks).
bool AddTracked(DigestContext& context, const void* bytes, std::uint32_t length, std::int64_t baseOffset,
                DigestWindow* window, std::uint32_t message, const HashedHook* hook);

}  // namespace md5ForHtml::detail
