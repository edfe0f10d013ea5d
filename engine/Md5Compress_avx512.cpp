// MD5 compression function for CPUs with AVX-512VL, one stream.
//
// The four chaining words live in lane 0 of four vector registers. What makes this faster
// than the portable version is that every mixing function (F, G, H and I) is one
// vpternlogd and every rotate is one vprold, so a step's chain from b is four one-cycle
// operations: mix, add, rotate, add. The other lanes carry garbage that is never read.
// Message words plus constants for all 64 steps are computed up front, 16 at a time,
// and each step adds its word straight from memory, off the chain.
#include "Md5Compress.h"

#include <immintrin.h>

#include <cstdint>

namespace md5ForHtml::detail {

namespace {

alignas(64) constexpr std::uint32_t K[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Which message word each step of rounds 2, 3 and 4 reads.
alignas(64) constexpr std::uint32_t Order2[16] = {1, 6, 11, 0, 5, 10, 15, 4, 9, 14, 3, 8, 13, 2, 7, 12};
alignas(64) constexpr std::uint32_t Order3[16] = {5, 8, 11, 14, 1, 4, 7, 10, 13, 0, 3, 6, 9, 12, 15, 2};
alignas(64) constexpr std::uint32_t Order4[16] = {0, 7, 14, 5, 12, 3, 10, 1, 8, 15, 6, 13, 4, 11, 2, 9};

// Truth tables for vpternlogd with operands (b, c, d) as (A, B, C).
constexpr int TernF = 0xCA;  // (b & c) | (~b & d)
constexpr int TernG = 0xE4;  // (b & d) | (c & ~d)
constexpr int TernH = 0x96;  // b ^ c ^ d
constexpr int TernI = 0x39;  // c ^ (b | ~d)

// One step, written out so the compiler cannot reassociate the adds: the message word
// (plus constant) joins a before b is ready, and b then passes through one vpternlogd, one
// add, one vprold and one add. The word is read 16 bytes wide as a memory operand; only
// lane 0 counts, and mk has spare words at its end for the last steps.
#define STEP(T, a, b, c, d, i, s)                                                     \
    {                                                                                 \
        __m128i t;                                                                    \
        __asm__("vpaddd %[w], %[va], %[va]\n\t"                                       \
                "vmovdqa64 %[vb], %[vt]\n\t"                                          \
                "vpternlogd %[tt], %[vd], %[vc], %[vt]\n\t"                            \
                "vpaddd %[vt], %[va], %[va]\n\t"                                      \
                "vprold %[ss], %[va], %[va]\n\t"                                      \
                "vpaddd %[vb], %[va], %[va]"                                          \
                : [va] "+v"(a), [vt] "=&v"(t)                                          \
                : [vb] "v"(b), [vc] "v"(c), [vd] "v"(d), [tt] "i"(T), [ss] "i"(s),     \
                  [w] "m"(*reinterpret_cast<const __m128i*>(mk + (i))));              \
    }

#define ROUND(T, base, s0, s1, s2, s3)                                  \
    STEP(T, a, b, c, d, base + 0, s0) STEP(T, d, a, b, c, base + 1, s1) \
    STEP(T, c, d, a, b, base + 2, s2) STEP(T, b, c, d, a, base + 3, s3) \
    STEP(T, a, b, c, d, base + 4, s0) STEP(T, d, a, b, c, base + 5, s1) \
    STEP(T, c, d, a, b, base + 6, s2) STEP(T, b, c, d, a, base + 7, s3) \
    STEP(T, a, b, c, d, base + 8, s0) STEP(T, d, a, b, c, base + 9, s1) \
    STEP(T, c, d, a, b, base + 10, s2) STEP(T, b, c, d, a, base + 11, s3) \
    STEP(T, a, b, c, d, base + 12, s0) STEP(T, d, a, b, c, base + 13, s1) \
    STEP(T, c, d, a, b, base + 14, s2) STEP(T, b, c, d, a, base + 15, s3)

}  // namespace

__attribute__((target("avx512f,avx512vl"))) std::size_t CompressAvx512(std::uint32_t state[4],
                                                                         const std::uint8_t* data,
                                                                         std::size_t nblocks,
                                                                         const std::atomic<bool>* stop) {
    const __m512i k0 = _mm512_load_si512(K);
    const __m512i k1 = _mm512_load_si512(K + 16);
    const __m512i k2 = _mm512_load_si512(K + 32);
    const __m512i k3 = _mm512_load_si512(K + 48);
    const __m512i o2 = _mm512_load_si512(Order2);
    const __m512i o3 = _mm512_load_si512(Order3);
    const __m512i o4 = _mm512_load_si512(Order4);
    const __mmask16 All = 0xFFFF;  // the unmasked form leaves GCC warning about its undefined source

    __m128i a0 = _mm_cvtsi32_si128(static_cast<int>(state[0]));
    __m128i b0 = _mm_cvtsi32_si128(static_cast<int>(state[1]));
    __m128i c0 = _mm_cvtsi32_si128(static_cast<int>(state[2]));
    __m128i d0 = _mm_cvtsi32_si128(static_cast<int>(state[3]));

    alignas(64) std::uint32_t mk[64 + 16] = {};
    std::size_t n = 0;
    for (; n < nblocks; ++n, data += 64) {
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) break;
        // Files are hashed straight from the page cache; run ahead of the hardware prefetcher,
        // which stops at page boundaries.
        __builtin_prefetch(data + 512);
        const __m512i m = _mm512_loadu_si512(data);  // the block is little-endian, like x86
        _mm512_store_si512(mk, _mm512_add_epi32(m, k0));
        _mm512_store_si512(mk + 16, _mm512_add_epi32(_mm512_maskz_permutexvar_epi32(All, o2, m), k1));
        _mm512_store_si512(mk + 32, _mm512_add_epi32(_mm512_maskz_permutexvar_epi32(All, o3, m), k2));
        _mm512_store_si512(mk + 48, _mm512_add_epi32(_mm512_maskz_permutexvar_epi32(All, o4, m), k3));

        __m128i a = a0, b = b0, c = c0, d = d0;
        ROUND(TernF, 0, 7, 12, 17, 22)
        ROUND(TernG, 16, 5, 9, 14, 20)
        ROUND(TernH, 32, 4, 11, 16, 23)
        ROUND(TernI, 48, 6, 10, 15, 21)
        a0 = _mm_add_epi32(a0, a);
        b0 = _mm_add_epi32(b0, b);
        c0 = _mm_add_epi32(c0, c);
        d0 = _mm_add_epi32(d0, d);
    }
    state[0] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(a0));
    state[1] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(b0));
    state[2] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(c0));
    state[3] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(d0));
    return n;
}

}  // namespace md5ForHtml::detail
