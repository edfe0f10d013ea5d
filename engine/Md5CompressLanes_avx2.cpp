// MD5 over 8 streams at once with AVX2.
#define LANES_TARGET __attribute__((target("avx2")))
#define LANES_VECTOR_BYTES 32
#include "Md5LanesKernel.inc"

namespace Engine::detail {

// Eight blocks' words into lane order, half a block at a time: 4x4 transposes inside each
// 128-bit half, then the halves of rows 0-3 and 4-7 joined (vperm2i128).
LANES_TARGET void CompressLanesAvx2(std::uint32_t* state, const std::uint8_t* const* blocks) {
    Vec m[16];
    for (int h = 0; h < 2; ++h) {
        Vec u[8];
        loadTransposed4(blocks, 32 * h, u);
        // u[k] holds, in half L, word 4L + k of rows 0-3; u[4 + k] the same of rows 4-7.
        for (int k = 0; k < 4; ++k) {
            m[8 * h + k] = __builtin_shufflevector(u[k], u[4 + k], 0, 1, 2, 3, 8, 9, 10, 11);
            m[8 * h + 4 + k] = __builtin_shufflevector(u[k], u[4 + k], 4, 5, 6, 7, 12, 13, 14, 15);
        }
    }
    compressTransposed(state, m);
}

}  // namespace Engine::detail
