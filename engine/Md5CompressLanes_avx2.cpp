// MD5 over 8 streams at once with AVX2.
#include <immintrin.h>

#include "Md5Constants.h"
#include "Md5Lanes.h"

namespace md5ForHtml::detail {

namespace {

#define LANES_TARGET __attribute__((target("avx2")))
using Vec = __m256i;

LANES_TARGET inline Vec vadd(Vec x, Vec y) { return _mm256_add_epi32(x, y); }
LANES_TARGET inline Vec vset1(std::uint32_t w) { return _mm256_set1_epi32(static_cast<int>(w)); }
// F = d ^ (b & (c ^ d)), G = c ^ (d & (b ^ c)): one operation fewer than the textbook forms.
LANES_TARGET inline Vec vF(Vec b, Vec c, Vec d) {
    return _mm256_xor_si256(d, _mm256_and_si256(b, _mm256_xor_si256(c, d)));
}
LANES_TARGET inline Vec vG(Vec b, Vec c, Vec d) {
    return _mm256_xor_si256(c, _mm256_and_si256(d, _mm256_xor_si256(b, c)));
}
LANES_TARGET inline Vec vH(Vec b, Vec c, Vec d) { return _mm256_xor_si256(_mm256_xor_si256(b, c), d); }
LANES_TARGET inline Vec vI(Vec b, Vec c, Vec d) {
    return _mm256_xor_si256(c, _mm256_or_si256(b, _mm256_xor_si256(d, _mm256_set1_epi32(-1))));
}
template <int S>
LANES_TARGET inline Vec vrotl(Vec x) {
    return _mm256_or_si256(_mm256_slli_epi32(x, S), _mm256_srli_epi32(x, 32 - S));
}

#include "Md5LanesRounds.inc"

}  // namespace

// Eight blocks' words into lane order: an 8x8 transpose for each half block.
LANES_TARGET void CompressLanesAvx2(std::uint32_t* state, const std::uint8_t* const* blocks) {
    Vec m[16];
    for (int h = 0; h < 2; ++h) {
        Vec r[8];
        for (int k = 0; k < 8; ++k) r[k] = _mm256_loadu_si256(reinterpret_cast<const Vec*>(blocks[k] + 32 * h));
        Vec u[8];
        for (int q = 0; q < 2; ++q) {
            const Vec t0 = _mm256_unpacklo_epi32(r[4 * q], r[4 * q + 1]);
            const Vec t1 = _mm256_unpackhi_epi32(r[4 * q], r[4 * q + 1]);
            const Vec t2 = _mm256_unpacklo_epi32(r[4 * q + 2], r[4 * q + 3]);
            const Vec t3 = _mm256_unpackhi_epi32(r[4 * q + 2], r[4 * q + 3]);
            u[4 * q + 0] = _mm256_unpacklo_epi64(t0, t2);
            u[4 * q + 1] = _mm256_unpackhi_epi64(t0, t2);
            u[4 * q + 2] = _mm256_unpacklo_epi64(t1, t3);
            u[4 * q + 3] = _mm256_unpackhi_epi64(t1, t3);
        }
        // u[4q + k] holds, in 128-bit half L, word 4L + k of rows 4q..4q+3.
        for (int k = 0; k < 4; ++k) {
            m[8 * h + k] = _mm256_permute2x128_si256(u[k], u[4 + k], 0x20);
            m[8 * h + 4 + k] = _mm256_permute2x128_si256(u[k], u[4 + k], 0x31);
        }
    }
    Vec st[4];
    for (int w = 0; w < 4; ++w) st[w] = _mm256_loadu_si256(reinterpret_cast<const Vec*>(state + 8 * w));
    lanesRounds(st, m);
    for (int w = 0; w < 4; ++w) _mm256_storeu_si256(reinterpret_cast<Vec*>(state + 8 * w), st[w]);
}

}  // namespace md5ForHtml::detail
