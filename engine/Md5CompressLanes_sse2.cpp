// MD5 over 4 streams at once with SSE2: every x86-64 CPU, and 32-bit x86 ones that have it.
#define LANES_TARGET __attribute__((target("sse2")))
#define LANES_VECTOR_BYTES 16
#include "Md5LanesKernel.inc"

namespace Engine::detail {

// Four blocks' words into lane order: each group of four words is a 4x4 transpose.
LANES_TARGET void CompressLanesSse2(std::uint32_t* state, const std::uint8_t* const* blocks) {
    Vec m[16];
    for (int g = 0; g < 4; ++g) loadTransposed4(blocks, 16 * g, m + 4 * g);
    compressTransposed(state, m);
}

}  // namespace Engine::detail
