// Internal to the engine: the tracked update with a hook for the file reader.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine.h"
#include "ProgressSchedule.h"

namespace Engine::detail {

// Told, between runs of blocks, how far into the bytes of the current update the hashing
// has got; runs are at most HookInterval bytes apart. Lets the file reader feed a second
// digest the bytes just hashed while they are still in the core's cache.
struct HashedHook {
    void (*fn)(void* arg, std::size_t upTo);
    void* arg;
};
inline constexpr std::size_t HookInterval = std::size_t{1} << 20;

// Below this size DigestOfFile reads a file whole and hashes it as one tracked update; above
// it, it reads it in pieces. Either way the reports fall as ProgressSchedule.h says, as the
// lane scheduler's do.
inline constexpr std::int64_t ReadWholeBelow = 4 * 1024 * 1024;
static_assert(ReadWholeBelow <= ProgressStep, "a file read whole is one update of the schedule");

// Where a tracked update reports to and what stops it.
struct Tracking {
    std::int64_t size;           // reported with every position
    ProgressReceiver* receiver;  // may be null
    const StopRequest& stop;
};

// DigestAddTracked with the hook; the hook changes nothing else (same reports, same stop
// checks).
bool AddTracked(DigestContext& context, const void* bytes, std::uint32_t length, std::int64_t baseOffset,
                const Tracking& tracking, const HashedHook* hook);

// One tracked update whose bytes arrive in pieces (read into a buffer a piece at a time):
// the pieces give the same notifications, at the same positions, and the same stop checks
// as one AddTracked over all of their bytes. Every piece but the last is a multiple of 64
// bytes long.
struct TrackedPieces {
    std::int64_t baseOffset = 0;  // the position of the update's first byte
    std::int64_t taken = 0;       // bytes of the update in earlier pieces
    // Blocks after the update's block 0 until the next report, the reporting block included
    // (see ProgressSchedule.h).
    std::size_t untilReport = static_cast<std::size_t>(FirstReportBlock);
};
// Returns false when the stop request ended it (the context is then abandoned). The last
// piece ends the update with its report.
bool AddTrackedPiece(DigestContext& context, TrackedPieces& update, const std::uint8_t* piece, std::uint32_t length,
                     bool last, const Tracking& tracking, const HashedHook* hook);

}  // namespace Engine::detail
