// Internal: MD5 compression functions that advance several independent streams at once, one
// stream per 32-bit lane of a vector register, and the choice between them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Md5Compress.h"  // CpuNeed

namespace Engine::detail {

// The chaining state of Width streams, word by word: a[Width], b[Width], c[Width], d[Width].
// Hashes one 64-byte block for every lane, lane k's block at blocks[k]; a lane without a
// stream is given any readable block and its state is not looked at.
using CompressLanesFn = void (*)(std::uint32_t* state, const std::uint8_t* const* blocks);

#if defined(FILEMD5_HAVE_SSE2_LANES)
void CompressLanesSse2(std::uint32_t* state, const std::uint8_t* const* blocks);    // 4 lanes
#endif
#if defined(FILEMD5_HAVE_AVX512)
void CompressLanesAvx2(std::uint32_t* state, const std::uint8_t* const* blocks);    // 8 lanes
void CompressLanesAvx512(std::uint32_t* state, const std::uint8_t* const* blocks);  // 16 lanes
#endif

inline constexpr std::size_t MaxLanes = 16;

struct LaneVariant {
    const char* name;
    std::size_t width;
    CompressLanesFn fn;
    CpuNeed needs;
};

// Every lane variant this build has, narrowest first.
extern const LaneVariant LaneVariants[];
extern const std::size_t LaneVariantCount;
// True when this machine runs v.
bool LaneVariantSupported(const LaneVariant& v);
// The variant the scheduler uses: of those this machine runs, the one that hashes the most
// bytes per second, by measurement, once; null where none runs (then one stream at a time).
const LaneVariant* ActiveLanes();
// Forces a variant by name for tests and benchmarks ("none": one stream at a time); false,
// and no change, when it cannot run here. Reset by ResetLanes.
bool ForceLanes(const char* name);
void ResetLanes();

}  // namespace Engine::detail
