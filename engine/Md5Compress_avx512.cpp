// MD5 compression function for CPUs with AVX-512VL, one stream.
//
// The four chaining words live in lane 0 of four vector registers. What makes this faster
// than the portable version is that every mixing function (F, G, H and I) is one
// vpternlogd and every rotate is one vprold, so a step's chain from b is four operations:
// mix, add, rotate, add; 4 cycles per byte where they take one cycle each.
//
// Everything else is kept off that chain and out of its way:
// - The message words plus constants of a block (its schedule) are computed one block
//   ahead, so the stores are long done when the steps read them, and each step reads its
//   word as a 4-byte broadcast: a load narrower than the store it reads from is forwarded
//   slowly, or not at all, while the block is still in flight.
// - The schedule uses 256-bit operations only: 512-bit ones shut a vector port on some
//   CPUs while they are in flight, and the steps want every port.
// - vpternlogd overwrites its first operand, and b must be that operand: on Zen 5 it is
//   about a cycle slower through the other two (9.2 against 8.1 cycles per byte). Copying
//   b puts the copy on the chain wherever the move is not eliminated, so each step makes
//   its result twice, with two parallel adds, and the next step's vpternlogd overwrites the
//   twin x.
#include "Md5Compress.h"

#include <immintrin.h>

#include <cstdint>

#include "Md5Constants.h"

namespace Engine::detail {

namespace {

// Truth tables for vpternlogd with operands (b, c, d) as (A, B, C).
constexpr int TernF = 0xCA;  // (b & c) | (~b & d)
constexpr int TernG = 0xE4;  // (b & d) | (c & ~d)
constexpr int TernH = 0x96;  // b ^ c ^ d
constexpr int TernI = 0x39;  // c ^ (b | ~d)

// Stores the schedule of the block at p into mk: mk[i] = word Order[i] + K[i].
__attribute__((target("avx512f,avx512vl"))) inline void schedule(std::uint32_t* mk, const std::uint8_t* p) {
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));  // little-endian, like x86
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    for (int i = 0; i < 64; i += 8) {
        const __m256i k = _mm256_load_si256(reinterpret_cast<const __m256i*>(K + i));
        const __m256i order = _mm256_load_si256(reinterpret_cast<const __m256i*>(Order + i));
        const __m256i words = i == 0 ? lo : i == 8 ? hi : _mm256_permutex2var_epi32(lo, order, hi);
        _mm256_store_si256(reinterpret_cast<__m256i*>(mk + i), _mm256_add_epi32(words, k));
    }
}

// One step, written out so the compiler cannot reassociate the adds: the word (plus
// constant) joins a before b is ready, and b (as its twin x) then passes through one
// vpternlogd, one add, one vprold and one add (of e, which is b except in the block's last
// step). The new a comes out twice, as a and as x.
#define STEP_WITH(T, a, b, c, d, e, i)                                                \
    __asm__("vpaddd %[w]%{1to4%}, %[va], %[va]\n\t"                                   \
            "vpternlogd %[tt], %[vd], %[vc], %[vx]\n\t"                                \
            "vpaddd %[vx], %[va], %[va]\n\t"                                          \
            "vprold %[ss], %[va], %[va]\n\t"                                          \
            "vpaddd %[ve], %[va], %[vx]\n\t"                                          \
            "vpaddd %[ve], %[va], %[va]"                                              \
            : [va] "+v"(a), [vx] "+&v"(x)                                              \
            : [vc] "v"(c), [vd] "v"(d), [ve] "v"(e), [tt] "i"(T), [ss] "i"(Shift[i]),  \
              [w] "m"(mk[i]));
#define STEP(T, a, b, c, d, i) STEP_WITH(T, a, b, c, d, b, i)

#define QUAD(T, i)                                                     \
    STEP(T, a, b, c, d, i) STEP(T, d, a, b, c, i + 1)                  \
    STEP(T, c, d, a, b, i + 2) STEP(T, b, c, d, a, i + 3)
#define ROUND(T, i) QUAD(T, i) QUAD(T, i + 4) QUAD(T, i + 8) QUAD(T, i + 12)

}  // namespace

__attribute__((target("avx512f,avx512vl"))) std::size_t CompressAvx512(std::uint32_t state[4],
                                                                         const std::uint8_t* data,
                                                                         std::size_t nblocks,
                                                                         const std::atomic<bool>* stop) {
    __m128i a0 = _mm_cvtsi32_si128(static_cast<int>(state[0]));
    __m128i b0 = _mm_cvtsi32_si128(static_cast<int>(state[1]));
    __m128i c0 = _mm_cvtsi32_si128(static_cast<int>(state[2]));
    __m128i d0 = _mm_cvtsi32_si128(static_cast<int>(state[3]));

    // Two schedules: the running block's and the next one's.
    alignas(64) std::uint32_t schedules[2][64];
    if (nblocks > 0) schedule(schedules[0], data);
    std::size_t n = 0;
    for (; n < nblocks; ++n, data += 64) {
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) break;
        // Files are hashed straight from the page cache; run ahead of the hardware prefetcher,
        // which stops at page boundaries.
        __builtin_prefetch(data + 512);
        if (n + 1 < nblocks) schedule(schedules[(n + 1) & 1], data + 64);
        const std::uint32_t* mk = schedules[n & 1];

        __m128i a = a0, b = b0, c = c0, d = d0, x = b0;
        ROUND(TernF, 0)
        ROUND(TernG, 16)
        ROUND(TernH, 32)
        QUAD(TernI, 48) QUAD(TernI, 52) QUAD(TernI, 56)
        STEP(TernI, a, b, c, d, 60) STEP(TernI, d, a, b, c, 61) STEP(TernI, c, d, a, b, 62)
        // The last step adds b0 to the c it ends with, which is ready early, instead of adding
        // it to the result: the next block's first step waits one operation less.
        const __m128i cb = _mm_add_epi32(c, b0);
        STEP_WITH(TernI, b, c, d, a, cb, 63)
        a0 = _mm_add_epi32(a0, a);
        b0 = b;
        c0 = _mm_add_epi32(c0, c);
        d0 = _mm_add_epi32(d0, d);
    }
    state[0] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(a0));
    state[1] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(b0));
    state[2] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(c0));
    state[3] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(d0));
    return n;
}

}  // namespace Engine::detail
