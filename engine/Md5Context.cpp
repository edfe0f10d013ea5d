// The MD5 context: start, the two updates, finish, and the digest as text.
#include <algorithm>
#include <cstring>

#include "Md5Compress.h"
#include "Md5Internal.h"
#include "ProgressSchedule.h"
#include "Engine.h"

namespace Engine {

namespace {

constexpr char HexAlphabet[] = "0123456789abcdef";

constexpr std::size_t HookBlocks = detail::HookInterval / BlockLength;

// Adds length bytes to the bit count; returns the number of bytes that were waiting in
// BlockBuffer before.
std::uint32_t countBytes(DigestContext& context, std::uint32_t length) {
    const std::uint32_t index = (context.BitCount[0] >> 3) & 63;
    const std::uint32_t added = length << 3;
    context.BitCount[0] += added;
    if (context.BitCount[0] < added) ++context.BitCount[1];
    context.BitCount[1] += length >> 29;
    return index;
}

// The buffering both updates share. Counts the bytes, then either keeps them all in
// BlockBuffer (fewer than complete a block: returns 0) or completes the waiting block and
// hashes it (a whole first block with nothing waiting is hashed where it lies): returns the
// offset in bytes where the rest of the update begins.
std::uint32_t takeHead(DigestContext& context, const std::uint8_t* in, std::uint32_t length) {
    const std::uint32_t index = countBytes(context, length);
    const std::uint32_t part = 64 - index;
    if (length < part) {
        if (length != 0) std::memcpy(context.BlockBuffer + index, in, length);  // in may be null then
        return 0;
    }
    if (index == 0) {
        DigestBlock(context, in);
    } else {
        std::memcpy(context.BlockBuffer + index, in, part);
        DigestBlock(context, context.BlockBuffer);
    }
    return part;
}

// Keeps the last bytes of an update (fewer than 64) for the next one.
void keepTail(DigestContext& context, const std::uint8_t* in, std::uint32_t length, std::uint32_t i) {
    std::memcpy(context.BlockBuffer, in + i, length - i);
}

void notify(const detail::Tracking& tracking, std::int64_t position) {
    if (tracking.receiver != nullptr) tracking.receiver->DigestProgress({position, tracking.size});
}

bool stopRequested(const StopRequest& stop) { return stop.load(std::memory_order_relaxed); }

}  // namespace

void DigestStart(DigestContext& context) {
    context.ChainState[0] = 0x67452301;
    context.ChainState[1] = 0xefcdab89;
    context.ChainState[2] = 0x98badcfe;
    context.ChainState[3] = 0x10325476;
    context.BitCount[0] = 0;
    context.BitCount[1] = 0;
    std::memset(context.BlockBuffer, 0, sizeof context.BlockBuffer);
}

void DigestBlock(DigestContext& context, const std::uint8_t* block) {
    detail::ActiveCompress()(context.ChainState, block, 1, nullptr);
}

void DigestAdd(DigestContext& context, const void* bytes, std::uint32_t length) {
    const auto* in = static_cast<const std::uint8_t*>(bytes);
    std::uint32_t i = takeHead(context, in, length);
    if (i == 0) return;
    const std::size_t blocks = (length - i) / 64;
    detail::ActiveCompress()(context.ChainState, in + i, blocks, nullptr);
    i += static_cast<std::uint32_t>(blocks * 64);
    keepTail(context, in, length, i);
}

bool DigestAddTracked(DigestContext& context, const void* bytes, std::uint32_t length, std::int64_t baseOffset,
                      std::int64_t size, ProgressReceiver* receiver, const StopRequest& stop) {
    return detail::AddTracked(context, bytes, length, baseOffset, detail::Tracking{size, receiver, stop}, nullptr);
}

bool detail::AddTracked(DigestContext& context, const void* bytes, std::uint32_t length, std::int64_t baseOffset,
                        const Tracking& tracking, const HashedHook* hook) {
    TrackedPieces update;
    update.baseOffset = baseOffset;
    return AddTrackedPiece(context, update, static_cast<const std::uint8_t*>(bytes), length, true, tracking, hook);
}

bool detail::AddTrackedPiece(DigestContext& context, TrackedPieces& update, const std::uint8_t* in,
                             std::uint32_t length, bool last, const Tracking& tracking, const HashedHook* hook) {
    std::uint32_t i = 0;
    if (update.taken == 0) {
        i = takeHead(context, in, length);
        if (i == 0) return true;  // all buffered: no notification
    } else {
        countBytes(context, length);  // the block buffer is empty between pieces
    }
    const std::int64_t baseOffset = update.baseOffset + update.taken;
    update.taken += length;

    const detail::CompressFn compress = detail::ActiveCompress();
    for (;;) {
        if (stopRequested(tracking.stop)) return false;
        const std::size_t remaining = (length - i) / 64;
        if (remaining == 0) break;
        const std::size_t want = std::min({remaining, update.untilReport, HookBlocks});
        const std::size_t done = compress(context.ChainState, in + i, want, &tracking.stop);
        i += static_cast<std::uint32_t>(done * 64);
        if (done < want) return false;  // a stop was seen before a block
        if (want == update.untilReport) {
            notify(tracking, baseOffset + i - 64);  // the start of the block just hashed
            update.untilReport = detail::ReportEveryBlocks;
        } else {
            update.untilReport -= done;
        }
        if (hook != nullptr) hook->fn(hook->arg, i);
    }
    if (!last) return true;
    if (stopRequested(tracking.stop)) return false;
    notify(tracking, baseOffset + i);
    keepTail(context, in, length, i);
    return true;
}

void DigestFinish(DigestContext& context, TDigest& digest) {
    std::uint8_t bits[8];
    for (int w = 0; w < 2; ++w)
        for (int b = 0; b < 4; ++b) bits[w * 4 + b] = static_cast<std::uint8_t>(context.BitCount[w] >> (8 * b));
    const std::uint32_t index = (context.BitCount[0] >> 3) & 63;
    const std::uint32_t padLength = index < 56 ? 56 - index : 120 - index;
    std::uint8_t padding[64] = {0x80};
    DigestAdd(context, padding, padLength);
    DigestAdd(context, bits, 8);
    for (int w = 0; w < 4; ++w)
        for (int b = 0; b < 4; ++b) digest[w * 4 + b] = static_cast<std::uint8_t>(context.ChainState[w] >> (8 * b));
    // Volatile stores: the wipe must not be dropped as a dead store.
    volatile std::uint8_t* p = reinterpret_cast<volatile std::uint8_t*>(&context);
    for (std::size_t k = 0; k < sizeof context; ++k) p[k] = 0;
}

std::string DigestToHex(const TDigest& digest, const StopRequest& stop) {
    std::string text;
    if (stopRequested(stop)) return text;
    text.reserve(32);
    for (std::uint8_t byte : digest) {
        text += HexAlphabet[byte >> 4];
        text += HexAlphabet[byte & 15];
    }
    return text;
}

}  // namespace Engine
