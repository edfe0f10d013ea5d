// Portable MD5 compression function, written for the shortest dependency chain per step.
//
// MD5 is one chain: every step needs the b computed by the step before. So each step adds
// the message word and constant to a first (off the chain), joins b as late as it can, and
// in round 2 splits G = (d & b) | (~d & c) into two additions, because the halves never have
// a bit in common: (~d & c) is ready early and only (d & b) waits for b.
#include "Md5Compress.h"

#include <bit>
#include <cstring>

namespace md5ForHtml::detail {

namespace {

inline std::uint32_t load32(const std::uint8_t* p) {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    } else {
        return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
    }
}

// Files are hashed straight from the page cache through the mapping, and the hardware
// prefetcher stops at every 4 KiB page boundary: ask for the line eight blocks ahead.
#if defined(__GNUC__) || defined(__clang__)
#define PREFETCH(p) __builtin_prefetch(p)
#else
#define PREFETCH(p) ((void)0)
#endif

#define STEP_F(a, b, c, d, x, s, k)           \
    a += (x) + (k);                           \
    a += (((c) ^ (d)) & (b)) ^ (d);           \
    a = std::rotl(a, s) + (b);
#define STEP_G(a, b, c, d, x, s, k)           \
    a += (x) + (k);                           \
    a += ~(d) & (c);                          \
    a += (d) & (b);                           \
    a = std::rotl(a, s) + (b);
#define STEP_H(a, b, c, d, x, s, k)           \
    a += (x) + (k);                           \
    a += ((c) ^ (d)) ^ (b);                   \
    a = std::rotl(a, s) + (b);
#define STEP_I(a, b, c, d, x, s, k)           \
    a += (x) + (k);                           \
    a += ((b) | ~(d)) ^ (c);                  \
    a = std::rotl(a, s) + (b);

}  // namespace

std::size_t CompressPortable(std::uint32_t state[4], const std::uint8_t* data, std::size_t nblocks,
                             const std::atomic<bool>* stop) {
    std::uint32_t a0 = state[0], b0 = state[1], c0 = state[2], d0 = state[3];
    std::size_t n = 0;
    for (; n < nblocks; ++n, data += 64) {
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) break;
        PREFETCH(data + 512);
        std::uint32_t m[16];
        for (int j = 0; j < 16; ++j) m[j] = load32(data + 4 * j);
        std::uint32_t a = a0, b = b0, c = c0, d = d0;
        // Round 1
        STEP_F(a, b, c, d, m[0], 7, 0xd76aa478);
        STEP_F(d, a, b, c, m[1], 12, 0xe8c7b756);
        STEP_F(c, d, a, b, m[2], 17, 0x242070db);
        STEP_F(b, c, d, a, m[3], 22, 0xc1bdceee);
        STEP_F(a, b, c, d, m[4], 7, 0xf57c0faf);
        STEP_F(d, a, b, c, m[5], 12, 0x4787c62a);
        STEP_F(c, d, a, b, m[6], 17, 0xa8304613);
        STEP_F(b, c, d, a, m[7], 22, 0xfd469501);
        STEP_F(a, b, c, d, m[8], 7, 0x698098d8);
        STEP_F(d, a, b, c, m[9], 12, 0x8b44f7af);
        STEP_F(c, d, a, b, m[10], 17, 0xffff5bb1);
        STEP_F(b, c, d, a, m[11], 22, 0x895cd7be);
        STEP_F(a, b, c, d, m[12], 7, 0x6b901122);
        STEP_F(d, a, b, c, m[13], 12, 0xfd987193);
        STEP_F(c, d, a, b, m[14], 17, 0xa679438e);
        STEP_F(b, c, d, a, m[15], 22, 0x49b40821);
        // Round 2
        STEP_G(a, b, c, d, m[1], 5, 0xf61e2562);
        STEP_G(d, a, b, c, m[6], 9, 0xc040b340);
        STEP_G(c, d, a, b, m[11], 14, 0x265e5a51);
        STEP_G(b, c, d, a, m[0], 20, 0xe9b6c7aa);
        STEP_G(a, b, c, d, m[5], 5, 0xd62f105d);
        STEP_G(d, a, b, c, m[10], 9, 0x02441453);
        STEP_G(c, d, a, b, m[15], 14, 0xd8a1e681);
        STEP_G(b, c, d, a, m[4], 20, 0xe7d3fbc8);
        STEP_G(a, b, c, d, m[9], 5, 0x21e1cde6);
        STEP_G(d, a, b, c, m[14], 9, 0xc33707d6);
        STEP_G(c, d, a, b, m[3], 14, 0xf4d50d87);
        STEP_G(b, c, d, a, m[8], 20, 0x455a14ed);
        STEP_G(a, b, c, d, m[13], 5, 0xa9e3e905);
        STEP_G(d, a, b, c, m[2], 9, 0xfcefa3f8);
        STEP_G(c, d, a, b, m[7], 14, 0x676f02d9);
        STEP_G(b, c, d, a, m[12], 20, 0x8d2a4c8a);
        // Round 3
        STEP_H(a, b, c, d, m[5], 4, 0xfffa3942);
        STEP_H(d, a, b, c, m[8], 11, 0x8771f681);
        STEP_H(c, d, a, b, m[11], 16, 0x6d9d6122);
        STEP_H(b, c, d, a, m[14], 23, 0xfde5380c);
        STEP_H(a, b, c, d, m[1], 4, 0xa4beea44);
        STEP_H(d, a, b, c, m[4], 11, 0x4bdecfa9);
        STEP_H(c, d, a, b, m[7], 16, 0xf6bb4b60);
        STEP_H(b, c, d, a, m[10], 23, 0xbebfbc70);
        STEP_H(a, b, c, d, m[13], 4, 0x289b7ec6);
        STEP_H(d, a, b, c, m[0], 11, 0xeaa127fa);
        STEP_H(c, d, a, b, m[3], 16, 0xd4ef3085);
        STEP_H(b, c, d, a, m[6], 23, 0x04881d05);
        STEP_H(a, b, c, d, m[9], 4, 0xd9d4d039);
        STEP_H(d, a, b, c, m[12], 11, 0xe6db99e5);
        STEP_H(c, d, a, b, m[15], 16, 0x1fa27cf8);
        STEP_H(b, c, d, a, m[2], 23, 0xc4ac5665);
        // Round 4
        STEP_I(a, b, c, d, m[0], 6, 0xf4292244);
        STEP_I(d, a, b, c, m[7], 10, 0x432aff97);
        STEP_I(c, d, a, b, m[14], 15, 0xab9423a7);
        STEP_I(b, c, d, a, m[5], 21, 0xfc93a039);
        STEP_I(a, b, c, d, m[12], 6, 0x655b59c3);
        STEP_I(d, a, b, c, m[3], 10, 0x8f0ccc92);
        STEP_I(c, d, a, b, m[10], 15, 0xffeff47d);
        STEP_I(b, c, d, a, m[1], 21, 0x85845dd1);
        STEP_I(a, b, c, d, m[8], 6, 0x6fa87e4f);
        STEP_I(d, a, b, c, m[15], 10, 0xfe2ce6e0);
        STEP_I(c, d, a, b, m[6], 15, 0xa3014314);
        STEP_I(b, c, d, a, m[13], 21, 0x4e0811a1);
        STEP_I(a, b, c, d, m[4], 6, 0xf7537e82);
        STEP_I(d, a, b, c, m[11], 10, 0xbd3af235);
        STEP_I(c, d, a, b, m[2], 15, 0x2ad7d2bb);
        STEP_I(b, c, d, a, m[9], 21, 0xeb86d391);
        a0 += a;
        b0 += b;
        c0 += c;
        d0 += d;
    }
    state[0] = a0;
    state[1] = b0;
    state[2] = c0;
    state[3] = d0;
    return n;
}

}  // namespace md5ForHtml::detail
