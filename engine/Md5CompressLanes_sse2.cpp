// MD5 over 4 streams at once with SSE2: every x86-64 CPU, and 32-bit x86 ones that have it.
#include <immintrin.h>

#include "Md5Constants.h"
#include "Md5Lanes.h"

namespace md5ForHtml::detail {

namespace {

#define LANES_TARGET __attribute__((target("sse2")))
using Vec = __m128i;

LANES_TARGET inline Vec vadd(Vec x, Vec y) { return _mm_add_epi32(x, y); }
LANES_TARGET inline Vec vset1(std::uint32_t w) { return _mm_set1_epi32(static_cast<int>(w)); }
// F = d ^ (b & (c ^ d)), G = c ^ (d & (b ^ c)): one operation fewer than the textbook forms.
LANES_TARGET inline Vec vF(Vec b, Vec c, Vec d) { return _mm_xor_si128(d, _mm_and_si128(b, _mm_xor_si128(c, d))); }
LANES_TARGET inline Vec vG(Vec b, Vec c, Vec d) { return _mm_xor_si128(c, _mm_and_si128(d, _mm_xor_si128(b, c))); }
LANES_TARGET inline Vec vH(Vec b, Vec c, Vec d) { return _mm_xor_si128(_mm_xor_si128(b, c), d); }
LANES_TARGET inline Vec vI(Vec b, Vec c, Vec d) {
    return _mm_xor_si128(c, _mm_or_si128(b, _mm_xor_si128(d, _mm_set1_epi32(-1))));
}
template <int S>
LANES_TARGET inline Vec vrotl(Vec x) {
    return _mm_or_si128(_mm_slli_epi32(x, S), _mm_srli_epi32(x, 32 - S));
}

#include "Md5LanesRounds.inc"

}  // namespace

// Four blocks' words into lane order: a 4x4 transpose for each group of four words.
LANES_TARGET void CompressLanesSse2(std::uint32_t* state, const std::uint8_t* const* blocks) {
    Vec m[16];
    for (int g = 0; g < 4; ++g) {
        const Vec r0 = _mm_loadu_si128(reinterpret_cast<const Vec*>(blocks[0] + 16 * g));
        const Vec r1 = _mm_loadu_si128(reinterpret_cast<const Vec*>(blocks[1] + 16 * g));
        const Vec r2 = _mm_loadu_si128(reinterpret_cast<const Vec*>(blocks[2] + 16 * g));
        const Vec r3 = _mm_loadu_si128(reinterpret_cast<const Vec*>(blocks[3] + 16 * g));
        const Vec t0 = _mm_unpacklo_epi32(r0, r1);
        const Vec t1 = _mm_unpackhi_epi32(r0, r1);
        const Vec t2 = _mm_unpacklo_epi32(r2, r3);
        const Vec t3 = _mm_unpackhi_epi32(r2, r3);
        m[4 * g + 0] = _mm_unpacklo_epi64(t0, t2);
        m[4 * g + 1] = _mm_unpackhi_epi64(t0, t2);
        m[4 * g + 2] = _mm_unpacklo_epi64(t1, t3);
        m[4 * g + 3] = _mm_unpackhi_epi64(t1, t3);
    }
    Vec st[4];
    for (int w = 0; w < 4; ++w) st[w] = _mm_loadu_si128(reinterpret_cast<const Vec*>(state + 4 * w));
    lanesRounds(st, m);
    for (int w = 0; w < 4; ++w) _mm_storeu_si128(reinterpret_cast<Vec*>(state + 4 * w), st[w]);
}

}  // namespace md5ForHtml::detail
