// libFuzzer target: random data fed through the update split at random points, and through
// every compression variant this machine runs, must give the one-shot digest.
//
// Input: byte 0 = number of cuts (mod 8), then two bytes per cut (little-endian offsets into
// the message, taken modulo its length), then the message. Odd cuts go through
// DigestAddTracked with a window that checks its positions, even ones through DigestAdd.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <memory>
#include <vector>

#include "Md5Compress.h"
#include "Engine.h"

using namespace Engine;

namespace {

[[noreturn]] void mismatch(const char* what) {
    std::fprintf(stderr, "md5_fuzz: %s\n", what);
    std::abort();
}

class CheckingWindow final : public ProgressReceiver {
public:
    std::int64_t last = -1;
    void DigestProgress(const Progress& progress) override {
        const std::int64_t p = progress.position;
        if (p < last) mismatch("notification positions went back");
        last = p;
    }
};

TDigest oneShot(const std::uint8_t* message, std::size_t length) {
    DigestContext c;
    TDigest d;
    DigestStart(c);
    DigestAdd(c, message, static_cast<std::uint32_t>(length));
    DigestFinish(c, d);
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const StopRequest stop{false};
    const std::size_t cuts = data[0] % 8;
    if (size < 1 + 2 * cuts) return 0;
    const std::uint8_t* message = data + 1 + 2 * cuts;
    const std::size_t length = size - 1 - 2 * cuts;

    std::vector<std::size_t> at;
    for (std::size_t k = 0; k < cuts; ++k) {
        const std::size_t raw = data[1 + 2 * k] | std::size_t(data[2 + 2 * k]) << 8;
        at.push_back(length == 0 ? 0 : raw % (length + 1));
    }
    std::sort(at.begin(), at.end());
    at.push_back(length);

    detail::ForceVariant(detail::Variant::Portable);
    const TDigest expected = oneShot(message, length);

    DigestContext c;
    DigestStart(c);
    CheckingWindow window;
    std::size_t from = 0;
    for (std::size_t k = 0; k < at.size(); ++k) {
        const std::size_t n = at[k] - from;
        // Each piece in a buffer of its own, one byte off alignment, so that a read past
        // the piece is a read past the allocation.
        std::unique_ptr<std::uint8_t[]> piece(new std::uint8_t[n + 1]);
        if (n > 0) std::memcpy(piece.get() + 1, message + from, n);
        if (k % 2 == 1) {
            if (!DigestAddTracked(c, piece.get() + 1, static_cast<std::uint32_t>(n), std::int64_t(from), std::int64_t(length), &window,
                                  stop))
                mismatch("update stopped without a stop");
        } else {
            DigestAdd(c, piece.get() + 1, static_cast<std::uint32_t>(n));
        }
        from = at[k];
    }
    TDigest split;
    DigestFinish(c, split);
    if (split != expected) mismatch("split update differs from the one-shot digest");

    // Every other variant, through the update and block by block against the portable
    // function, with the calls cut where the input says and the data off alignment.
    for (const detail::Variant v : detail::BuiltVariants) {
        if (v == detail::Variant::Portable || !detail::ForceVariant(v)) continue;
        if (oneShot(message, length) != expected) mismatch("a variant differs from the portable one");
        const detail::CompressFn fn = detail::CompressOf(v);
        std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[length + 1]);
        if (length > 0) std::memcpy(copy.get() + 1, message, length);
        std::uint32_t reference[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
        std::uint32_t tested[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
        std::size_t block = 0;
        for (const std::size_t cut : at) {
            const std::size_t blocks = cut / 64 > block ? cut / 64 - block : 0;
            const std::uint8_t* p = copy.get() + 1 + 64 * block;
            if (detail::CompressPortable(reference, p, blocks, nullptr) != blocks || fn(tested, p, blocks, nullptr) != blocks)
                mismatch("a compression call stopped without a stop");
            if (std::memcmp(reference, tested, sizeof reference) != 0)
                mismatch("a variant's chaining state differs from the portable one");
            block += blocks;
        }
    }
    detail::ResetVariant();
    return 0;
}
