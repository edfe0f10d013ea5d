// Portable MD5 compression function, written for the shortest dependency chain per step.
//
// MD5 is one chain: every step needs the b computed by the step before. So each step adds
// the message word and constant to a first (off the chain) and joins b as late as it can.
// Per step the chain from b is then: F two logic operations, G one (below), H one (c ^ d is
// ready early), I two; then add, rotate, add. That is 4.5 cycles per byte at one cycle an
// operation, and no scalar form does better: F and I pick bits by b, which takes two
// operations without a three-input one.
#include "Md5Compress.h"

#include <bit>
#include <cstring>

#include "Md5Constants.h"

namespace Engine::detail {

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

// A small file is hashed from a buffer of up to 4 MiB that may have left the core's cache,
// and the hardware prefetcher stops at every 4 KiB page boundary: ask for the line eight
// blocks ahead.
#if defined(__GNUC__) || defined(__clang__)
#define PREFETCH(p) __builtin_prefetch(p)
#else
#define PREFETCH(p) ((void)0)
#endif

// Keeps the compiler from reassociating a sum that was ordered on purpose.
#if defined(__GNUC__) || defined(__clang__)
#define KEEP(x) __asm__("" : "+r"(x))
#else
#define KEEP(x) ((void)0)
#endif

#define ADD_WORD(a, i) a += m[Order[i]] + K[i];
#define STEP_F(a, b, c, d, i)                 \
    ADD_WORD(a, i)                            \
    a += (((c) ^ (d)) & (b)) ^ (d);           \
    a = std::rotl(a, Shift[i]) + (b);
// G = (d & b) | (~d & c): the halves never have a bit in common, so they are two additions,
// and only (d & b) waits for b. Written as one expression, either as above or as
// ((b ^ c) & d) ^ c, GCC puts two operations after b: 5.0 cycles per byte instead of 4.5.
#define STEP_G(a, b, c, d, i)                 \
    ADD_WORD(a, i)                            \
    a += ~(d) & (c);                          \
    a += (d) & (b);                           \
    a = std::rotl(a, Shift[i]) + (b);
#define STEP_H(a, b, c, d, i)                 \
    ADD_WORD(a, i)                            \
    a += ((c) ^ (d)) ^ (b);                   \
    a = std::rotl(a, Shift[i]) + (b);
// ~d is ready early; (b & d) ^ ~(c ^ d), the same function, measures no faster.
#define I_OF(b, c, d) (((b) | ~(d)) ^ (c))
#define STEP_I(a, b, c, d, i)                 \
    ADD_WORD(a, i)                            \
    a += I_OF(b, c, d);                       \
    a = std::rotl(a, Shift[i]) + (b);

#define QUAD(STEP, i) \
    STEP(a, b, c, d, i) STEP(d, a, b, c, i + 1) STEP(c, d, a, b, i + 2) STEP(b, c, d, a, i + 3)
#define ROUND(STEP, i) QUAD(STEP, i) QUAD(STEP, i + 4) QUAD(STEP, i + 8) QUAD(STEP, i + 12)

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
        ROUND(STEP_F, 0)
        ROUND(STEP_G, 16)
        ROUND(STEP_H, 32)
        QUAD(STEP_I, 48) QUAD(STEP_I, 52) QUAD(STEP_I, 56)
        STEP_I(a, b, c, d, 60) STEP_I(d, a, b, c, 61) STEP_I(c, d, a, b, 62)
        // The last step adds b0 to the c it ends with, which is ready early, instead of adding
        // it to the result: the next block's first step waits one operation less.
        ADD_WORD(b, 63)
        b += I_OF(c, d, a);
        std::uint32_t cb = c + b0;
        KEEP(cb);
        b0 = std::rotl(b, Shift[63]) + cb;
        a0 += a;
        c0 += c;
        d0 += d;
    }
    state[0] = a0;
    state[1] = b0;
    state[2] = c0;
    state[3] = d0;
    return n;
}

}  // namespace Engine::detail
