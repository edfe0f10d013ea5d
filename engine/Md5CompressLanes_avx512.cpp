// MD5 over 16 streams at once with AVX-512F: each mixing function is one vpternlogd and each
// rotate one vprold.
#include <immintrin.h>

#include "Md5Constants.h"
#include "Md5Lanes.h"

namespace md5ForHtml::detail {

namespace {

#define LANES_TARGET __attribute__((target("avx512f")))
using Vec = __m512i;

LANES_TARGET inline Vec vadd(Vec x, Vec y) { return _mm512_add_epi32(x, y); }
LANES_TARGET inline Vec vset1(std::uint32_t w) { return _mm512_set1_epi32(static_cast<int>(w)); }
LANES_TARGET inline Vec vF(Vec b, Vec c, Vec d) { return _mm512_ternarylogic_epi32(b, c, d, 0xCA); }
LANES_TARGET inline Vec vG(Vec b, Vec c, Vec d) { return _mm512_ternarylogic_epi32(b, c, d, 0xE4); }
LANES_TARGET inline Vec vH(Vec b, Vec c, Vec d) { return _mm512_ternarylogic_epi32(b, c, d, 0x96); }
LANES_TARGET inline Vec vI(Vec b, Vec c, Vec d) { return _mm512_ternarylogic_epi32(b, c, d, 0x39); }
template <int S>
LANES_TARGET inline Vec vrotl(Vec x) {
    return _mm512_rol_epi32(x, S);
}

#include "Md5LanesRounds.inc"

}  // namespace

// Sixteen blocks' words into lane order: a 16x16 transpose, 4x4 inside each 128-bit quarter,
// then the quarters.
LANES_TARGET void CompressLanesAvx512(std::uint32_t* state, const std::uint8_t* const* blocks) {
    Vec r[16];
    for (int k = 0; k < 16; ++k) r[k] = _mm512_loadu_si512(blocks[k]);
    Vec u[16];
    for (int g = 0; g < 4; ++g) {
        const Vec t0 = _mm512_unpacklo_epi32(r[4 * g], r[4 * g + 1]);
        const Vec t1 = _mm512_unpackhi_epi32(r[4 * g], r[4 * g + 1]);
        const Vec t2 = _mm512_unpacklo_epi32(r[4 * g + 2], r[4 * g + 3]);
        const Vec t3 = _mm512_unpackhi_epi32(r[4 * g + 2], r[4 * g + 3]);
        u[4 * g + 0] = _mm512_unpacklo_epi64(t0, t2);
        u[4 * g + 1] = _mm512_unpackhi_epi64(t0, t2);
        u[4 * g + 2] = _mm512_unpacklo_epi64(t1, t3);
        u[4 * g + 3] = _mm512_unpackhi_epi64(t1, t3);
    }
    // u[4g + k] holds, in quarter L, word 4L + k of rows 4g..4g+3.
    Vec m[16];
    for (int k = 0; k < 4; ++k) {
        const Vec xlo = _mm512_shuffle_i32x4(u[k], u[4 + k], 0x44);
        const Vec xhi = _mm512_shuffle_i32x4(u[k], u[4 + k], 0xEE);
        const Vec ylo = _mm512_shuffle_i32x4(u[8 + k], u[12 + k], 0x44);
        const Vec yhi = _mm512_shuffle_i32x4(u[8 + k], u[12 + k], 0xEE);
        m[k] = _mm512_shuffle_i32x4(xlo, ylo, 0x88);
        m[4 + k] = _mm512_shuffle_i32x4(xlo, ylo, 0xDD);
        m[8 + k] = _mm512_shuffle_i32x4(xhi, yhi, 0x88);
        m[12 + k] = _mm512_shuffle_i32x4(xhi, yhi, 0xDD);
    }
    Vec st[4];
    for (int w = 0; w < 4; ++w) st[w] = _mm512_loadu_si512(state + 16 * w);
    lanesRounds(st, m);
    for (int w = 0; w < 4; ++w) _mm512_storeu_si512(state + 16 * w, st[w]);
}

}  // namespace md5ForHtml::detail
