// MD5 over 4 streams at once with SSE2: every x86-64 CPU, and 32-bit x86 ones that have it.
#include <cstdint>
#include <cstring>
#include <utility>

#include "Md5Constants.h"
#include "Md5Lanes.h"

namespace md5ForHtml::detail {

namespace {
#define LANES_TARGET __attribute__((target("sse2")))
using Vec = std::uint32_t __attribute__((vector_size(16)));
#include "Md5LanesKernel.inc"
}  // namespace

// Four blocks' words into lane order: each group of four words is a 4x4 transpose.
LANES_TARGET void CompressLanesSse2(std::uint32_t* state, const std::uint8_t* const* blocks) {
    Vec m[16];
    for (int g = 0; g < 4; ++g) {
        Vec rows[4];
        for (int k = 0; k < 4; ++k) rows[k] = vload(blocks[k] + 16 * g);
        transpose4(rows, m + 4 * g);
    }
    compressTransposed(state, m);
}

}  // namespace md5ForHtml::detail
