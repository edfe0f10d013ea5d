// The one place that looks at the CPU and picks the compression function.
#include "Md5Compress.h"

#include <chrono>
#include <string_view>

#include "Md5Lanes.h"
#include "Md5Variant.h"

#if (defined(FILEMD5_HAVE_AVX512) || defined(FILEMD5_HAVE_SSE2_LANES)) && (defined(__x86_64__) || defined(__i386__))
#include <cpuid.h>
#define FILEMD5_CPUID 1
#endif

namespace Engine::detail {

namespace {

// What the CPU offers and the OS saves across switches, probed once.
struct CpuFeatures {
    bool sse2 = false;
    bool avx2 = false;
    bool avx512vl = false;  // with AVX-512F

    bool Has(CpuNeed need) const {
        switch (need) {
        case CpuNeed::Nothing: return true;
        case CpuNeed::Sse2: return sse2;
        case CpuNeed::Avx2: return avx2;
        case CpuNeed::Avx512vl: return avx512vl;
        }
        return false;
    }
};

CpuFeatures probeCpu() {
    CpuFeatures f;
#if defined(__x86_64__)
    f.sse2 = true;
#endif
#if defined(FILEMD5_CPUID)
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return f;
    f.sse2 = f.sse2 || (edx & (1u << 26)) != 0;
#if defined(FILEMD5_HAVE_AVX512)
    const bool osxsave = (ecx & (1u << 27)) != 0;
    if (!osxsave || __get_cpuid_max(0, nullptr) < 7) return f;
    unsigned xcr0lo, xcr0hi;
    __asm__("xgetbv" : "=a"(xcr0lo), "=d"(xcr0hi) : "c"(0));
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    // The OS saves the AVX state; for AVX-512 also the opmask and the upper ZMM state.
    const bool avxState = (xcr0lo & 6u) == 6u;
    const unsigned avx512State = (1u << 1) | (1u << 2) | (1u << 5) | (1u << 6) | (1u << 7);
    f.avx2 = avxState && (ebx & (1u << 5)) != 0;
    const bool avx512f = (ebx & (1u << 16)) != 0;
    const bool avx512vl = (ebx & (1u << 31)) != 0;
    f.avx512vl = (xcr0lo & avx512State) == avx512State && avx512f && avx512vl;
#endif
#endif
    return f;
}

const CpuFeatures& cpu() {
    static const CpuFeatures features = probeCpu();
    return features;
}

// A variant and its function, chosen together: the choice is one pointer to one of these.
struct Choice {
    Variant variant;
    CompressFn fn;
    const char* name;
    CpuNeed needs;
};

constexpr Choice Choices[] = {
    {Variant::Portable, CompressPortable, "portable", CpuNeed::Nothing},
#if defined(FILEMD5_HAVE_AVX512)
    {Variant::Avx512, CompressAvx512, "avx512", CpuNeed::Avx512vl},
#endif
};

// Null when this build has no such variant.
const Choice* choiceOf(Variant v) {
    for (const Choice& c : Choices)
        if (c.variant == v) return &c;
    return nullptr;
}

// Shortest time of a few runs of f over blocks of zeros (8 KiB unless said).
std::chrono::steady_clock::duration timeOf(CompressFn f, std::size_t blocks = 8192 / 64) {
    static const std::uint8_t sample[16384] = {};
    auto best = std::chrono::steady_clock::duration::max();
    for (int run = 0; run < 5; ++run) {
        std::uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
        const auto start = std::chrono::steady_clock::now();
        f(state, sample, blocks, nullptr);
        const auto took = std::chrono::steady_clock::now() - start;
        if (took < best) best = took;
    }
    return best;
}

// Having AVX-512 is not enough: where simple vector operations take two cycles (as on some
// recent cores) the vector step is far slower than the scalar one, because MD5 is a single
// chain of dependent operations. So the vector variant is used only where it measures faster,
// by a margin that noise does not reach. Costs about 0.1 ms, once.
Variant bestVariant() {
    if (!VariantSupported(Variant::Avx512)) return Variant::Portable;
    const CompressFn vectorFn = CompressOf(Variant::Avx512);
    timeOf(vectorFn);  // warm up caches and clocks
    const auto portable = timeOf(CompressPortable);
    const auto vector = timeOf(vectorFn);
    return vector * 100 < portable * 97 ? Variant::Avx512 : Variant::Portable;
}

std::atomic<const Choice*>& active() {
    static std::atomic<const Choice*> c{choiceOf(bestVariant())};  // detection runs once, on first use
    return c;
}

}  // namespace

CompressFn ActiveCompress() { return active().load(std::memory_order_relaxed)->fn; }
Variant ActiveVariant() { return active().load(std::memory_order_relaxed)->variant; }

const char* VariantName(Variant v) {
    const Choice* c = choiceOf(v);
    return c != nullptr ? c->name : "unknown";
}

bool VariantSupported(Variant v) {
    const Choice* c = choiceOf(v);
    return c != nullptr && cpu().Has(c->needs);
}

CompressFn CompressOf(Variant v) { return VariantSupported(v) ? choiceOf(v)->fn : nullptr; }

bool ForceVariant(Variant v) {
    if (!VariantSupported(v)) return false;
    active().store(choiceOf(v), std::memory_order_relaxed);
    return true;
}

void ResetVariant() { ForceVariant(bestVariant()); }

// ---- Several streams at once ----

namespace {

// Bytes per second of v over 16 blocks per lane: the shortest of a few runs.
double laneRate(const LaneVariant& v) {
    static const std::uint8_t sample[MaxLanes][1024] = {};
    const std::uint8_t* blocks[MaxLanes];
    std::uint32_t state[4 * MaxLanes] = {};
    auto best = std::chrono::steady_clock::duration::max();
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < 16; ++b) {
            for (std::size_t k = 0; k < v.width; ++k) blocks[k] = sample[k] + 64 * b;
            v.fn(state, blocks);
        }
        const auto took = std::chrono::steady_clock::now() - start;
        if (took < best) best = took;
    }
    const double seconds = std::chrono::duration<double>(best).count();
    return seconds > 0 ? static_cast<double>(v.width * 1024) / seconds : 1e300;
}

// Bytes per second of the single-stream function in use, over the same 16 KiB.
double singleRate() {
    constexpr std::size_t bytes = 16384;
    const auto best = timeOf(ActiveCompress(), bytes / 64);
    const double seconds = std::chrono::duration<double>(best).count();
    return seconds > 0 ? static_cast<double>(bytes) / seconds : 1e300;
}

// The lane variant that hashes the most bytes per second, if it beats one stream at a time
// by a margin noise does not reach. Costs well under a millisecond, once.
const LaneVariant* bestLanes() {
    const LaneVariant* best = nullptr;
    double bestRate = singleRate() * 1.3;
    for (std::size_t i = 0; i < LaneVariantCount; ++i) {
        const LaneVariant& v = LaneVariants[i];
        if (!LaneVariantSupported(v)) continue;
        laneRate(v);  // warm up
        const double rate = laneRate(v);
        if (rate > bestRate) {
            best = &v;
            bestRate = rate;
        }
    }
    return best;
}

std::atomic<const LaneVariant*>& activeLanes() {
    static std::atomic<const LaneVariant*> v{bestLanes()};
    return v;
}

}  // namespace

const LaneVariant LaneVariants[] = {
#if defined(FILEMD5_HAVE_SSE2_LANES)
    {"sse2x4", 4, CompressLanesSse2, CpuNeed::Sse2},
#endif
#if defined(FILEMD5_HAVE_AVX512)
    {"avx2x8", 8, CompressLanesAvx2, CpuNeed::Avx2},
    {"avx512x16", 16, CompressLanesAvx512, CpuNeed::Avx512vl},
#endif
    {nullptr, 0, nullptr, CpuNeed::Nothing},  // keeps the array from being empty
};
const std::size_t LaneVariantCount = sizeof LaneVariants / sizeof LaneVariants[0] - 1;

bool LaneVariantSupported(const LaneVariant& v) { return v.fn != nullptr && cpu().Has(v.needs); }

const LaneVariant* ActiveLanes() { return activeLanes().load(std::memory_order_relaxed); }

bool ForceLanes(const char* name) {
    const std::string_view wanted(name);
    if (wanted == "none") {
        activeLanes().store(nullptr, std::memory_order_relaxed);
        return true;
    }
    for (std::size_t i = 0; i < LaneVariantCount; ++i)
        if (wanted == LaneVariants[i].name && LaneVariantSupported(LaneVariants[i])) {
            activeLanes().store(&LaneVariants[i], std::memory_order_relaxed);
            return true;
        }
    return false;
}

void ResetLanes() { activeLanes().store(bestLanes(), std::memory_order_relaxed); }

}  // namespace Engine::detail

namespace Engine {

std::string_view CompressVariantName() { return detail::VariantName(detail::ActiveVariant()); }

bool ForceCompressVariant(std::string_view name) {
    for (const detail::Choice& c : detail::Choices)
        if (name == c.name) return detail::ForceVariant(c.variant);
    return false;
}

void ResetCompressVariant() { detail::ResetVariant(); }

}  // namespace Engine
