// Several streams at once: the lane variants against the single-stream function.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Md5Compress.h"
#include "Md5Lanes.h"
#include "TestFiles.h"
#include "md5ForHtml.h"

namespace {

using namespace md5ForHtml;

std::vector<const detail::LaneVariant*> builtLanes() {
    std::vector<const detail::LaneVariant*> v;
    for (std::size_t i = 0; i < detail::LaneVariantCount; ++i) v.push_back(&detail::LaneVariants[i]);
    return v;
}

class LanesTest : public ::testing::TestWithParam<const detail::LaneVariant*> {
protected:
    void SetUp() override {
        if (!detail::LaneVariantSupported(*GetParam())) GTEST_SKIP() << "not supported on this machine";
    }
};

// Each lane runs its own stream of a different length, from a different misalignment; a
// lane whose stream ended is given a block of garbage and must not disturb the others. Every
// lane's state must equal the single-stream function's over the same blocks.
TEST_P(LanesTest, EveryLaneMatchesOneStreamAtATime) {
    const detail::LaneVariant& v = *GetParam();
    std::mt19937 rng(static_cast<unsigned>(v.width));
    for (int round = 0; round < 20; ++round) {
        std::vector<std::vector<std::uint8_t>> streams(v.width);
        std::vector<std::size_t> shift(v.width), blocks(v.width);
        for (std::size_t k = 0; k < v.width; ++k) {
            blocks[k] = round == 0 ? 3 : rng() % 40;
            shift[k] = rng() % 64;
            streams[k] = testfiles::RandomBytes(64 * blocks[k] + shift[k], static_cast<unsigned>(round * 100 + k));
        }
        const auto garbage = testfiles::RandomBytes(64, 999);
        std::vector<std::uint32_t> state(4 * v.width);
        for (std::size_t k = 0; k < v.width; ++k)
            for (int w = 0; w < 4; ++w) state[w * v.width + k] = static_cast<std::uint32_t>(rng());
        std::vector<std::uint32_t> single(4 * v.width);
        for (std::size_t k = 0; k < v.width; ++k) {
            std::uint32_t s[4];
            for (int w = 0; w < 4; ++w) s[w] = state[w * v.width + k];
            detail::CompressPortable(s, streams[k].data() + shift[k], blocks[k], nullptr);
            for (int w = 0; w < 4; ++w) single[w * v.width + k] = s[w];
        }
        std::size_t most = 0;
        for (std::size_t b : blocks) most = std::max(most, b);
        std::vector<std::vector<std::uint32_t>> ended(v.width);
        for (std::size_t b = 0; b < most; ++b) {
            const std::uint8_t* ptrs[detail::MaxLanes];
            for (std::size_t k = 0; k < v.width; ++k) {
                if (b == blocks[k]) {  // this lane's stream ended: keep its state before garbage goes in
                    ended[k].resize(4);
                    for (int w = 0; w < 4; ++w) ended[k][w] = state[w * v.width + k];
                }
                ptrs[k] = b < blocks[k] ? streams[k].data() + shift[k] + 64 * b : garbage.data();
            }
            v.fn(state.data(), ptrs);
        }
        for (std::size_t k = 0; k < v.width; ++k) {
            std::vector<std::uint32_t> got(4), want(4);
            for (int w = 0; w < 4; ++w) {
                got[w] = blocks[k] == most ? state[w * v.width + k] : ended[k][w];
                want[w] = single[w * v.width + k];
            }
            EXPECT_EQ(got, want) << v.name << " round " << round << " lane " << k << ", " << blocks[k] << " blocks";
        }
    }
}

std::string laneName(const ::testing::TestParamInfo<const detail::LaneVariant*>& info) { return info.param->name; }

INSTANTIATE_TEST_SUITE_P(Widths, LanesTest, ::testing::ValuesIn(builtLanes()), laneName);

}  // namespace
