// MD5 over 16 streams at once with AVX-512F: each mixing function compiles to one vpternlogd
// and each rotate to one vprold.
#define LANES_TARGET __attribute__((target("avx512f")))
#define LANES_VECTOR_BYTES 64
#include "Md5LanesKernel.inc"

namespace Engine::detail {

namespace {

// Quarters q0 and q1 of a, then quarters q2 and q3 of b (vshufi32x4).
template <int Q0, int Q1, int Q2, int Q3>
LANES_TARGET inline Vec quarters(Vec a, Vec b) {
    return __builtin_shufflevector(a, b, 4 * Q0, 4 * Q0 + 1, 4 * Q0 + 2, 4 * Q0 + 3, 4 * Q1, 4 * Q1 + 1,
                                   4 * Q1 + 2, 4 * Q1 + 3, 16 + 4 * Q2, 16 + 4 * Q2 + 1, 16 + 4 * Q2 + 2,
                                   16 + 4 * Q2 + 3, 16 + 4 * Q3, 16 + 4 * Q3 + 1, 16 + 4 * Q3 + 2, 16 + 4 * Q3 + 3);
}
}  // namespace

// Sixteen blocks' words into lane order: a 16x16 transpose, 4x4 inside each 128-bit quarter,
// then the quarters.
LANES_TARGET void CompressLanesAvx512(std::uint32_t* state, const std::uint8_t* const* blocks) {
    Vec u[16];
    loadTransposed4(blocks, 0, u);
    // u[4g + k] holds, in quarter L, word 4L + k of rows 4g..4g+3.
    Vec m[16];
    for (int k = 0; k < 4; ++k) {
        const Vec xlo = quarters<0, 1, 0, 1>(u[k], u[4 + k]);
        const Vec xhi = quarters<2, 3, 2, 3>(u[k], u[4 + k]);
        const Vec ylo = quarters<0, 1, 0, 1>(u[8 + k], u[12 + k]);
        const Vec yhi = quarters<2, 3, 2, 3>(u[8 + k], u[12 + k]);
        m[k] = quarters<0, 2, 0, 2>(xlo, ylo);
        m[4 + k] = quarters<1, 3, 1, 3>(xlo, ylo);
        m[8 + k] = quarters<0, 2, 0, 2>(xhi, yhi);
        m[12 + k] = quarters<1, 3, 1, 3>(xhi, yhi);
    }
    compressTransposed(state, m);
}

}  // namespace Engine::detail
