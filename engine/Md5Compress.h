// Internal: the MD5 compression function in its variants, and the choice between them.
// Programs outside the engine use Md5Variant.h.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Engine::detail {

// Hashes up to nblocks 64-byte blocks from data into state. When stop is not null it is
// read before every block, and the call returns as soon as it reads True. Returns the
// number of blocks hashed.
using CompressFn = std::size_t (*)(std::uint32_t state[4], const std::uint8_t* data, std::size_t nblocks,
                                   const std::atomic<bool>* stop);

std::size_t CompressPortable(std::uint32_t state[4], const std::uint8_t* data, std::size_t nblocks,
                             const std::atomic<bool>* stop);
#if defined(FILEMD5_HAVE_AVX512)
std::size_t CompressAvx512(std::uint32_t state[4], const std::uint8_t* data, std::size_t nblocks,
                           const std::atomic<bool>* stop);
#endif

// What a variant needs of the CPU and the OS, beyond what every build's target has.
enum class CpuNeed { Nothing, Sse2, Avx2, Avx512vl };

enum class Variant { Portable, Avx512 };

// Every variant this build has, whether or not this machine runs it.
inline constexpr Variant BuiltVariants[] = {
    Variant::Portable,
#if defined(FILEMD5_HAVE_AVX512)
    Variant::Avx512,
#endif
};

// The variant in use: the fastest one this CPU and OS support, unless one was forced.
CompressFn ActiveCompress();
Variant ActiveVariant();
const char* VariantName(Variant v);
// True when this build and this machine can run v.
bool VariantSupported(Variant v);
// The function of v, or null when this build or this machine cannot run it.
CompressFn CompressOf(Variant v);
// Forces a variant (tests and benchmarks); returns false if it is not supported here.
bool ForceVariant(Variant v);
// Back to the automatic choice.
void ResetVariant();

}  // namespace Engine::detail
