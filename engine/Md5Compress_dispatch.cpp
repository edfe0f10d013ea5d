// The one place that looks at the CPU and picks the compression function.
#include "Md5Compress.h"

#include <chrono>

#include "Md5Variant.h"

#if defined(FILEMD5_HAVE_AVX512) && (defined(__x86_64__) || defined(__i386__))
#include <cpuid.h>
#endif

namespace md5ForHtml::detail {

namespace {

bool cpuHasAvx512vl() {
#if defined(FILEMD5_HAVE_AVX512) && (defined(__x86_64__) || defined(__i386__))
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    const bool osxsave = (ecx & (1u << 27)) != 0;
    if (!osxsave) return false;
    // The OS must save the opmask and the upper ZMM state, not only the AVX state.
    unsigned xcr0lo, xcr0hi;
    __asm__("xgetbv" : "=a"(xcr0lo), "=d"(xcr0hi) : "c"(0));
    const unsigned needed = (1u << 1) | (1u << 2) | (1u << 5) | (1u << 6) | (1u << 7);
    if ((xcr0lo & needed) != needed) return false;
    if (__get_cpuid_max(0, nullptr) < 7) return false;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    const bool avx512f = (ebx & (1u << 16)) != 0;
    const bool avx512vl = (ebx & (1u << 31)) != 0;
    return avx512f && avx512vl;
#else
    return false;
#endif
}

// A variant and its function, chosen together: the choice is one pointer to one of these.
struct Choice {
    Variant variant;
    CompressFn fn;
    const char* name;
};

constexpr Choice Choices[] = {
    {Variant::Portable, CompressPortable, "portable"},
#if defined(FILEMD5_HAVE_AVX512)
    {Variant::Avx512, CompressAvx512, "avx512"},
#endif
};

// Null when this build has no such variant.
const Choice* choiceOf(Variant v) {
    for (const Choice& c : Choices)
        if (c.variant == v) return &c;
    return nullptr;
}

// Shortest time of a few runs of f over 8 KiB.
std::chrono::steady_clock::duration timeOf(CompressFn f) {
    static const std::uint8_t sample[8192] = {};
    auto best = std::chrono::steady_clock::duration::max();
    for (int run = 0; run < 5; ++run) {
        std::uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
        const auto start = std::chrono::steady_clock::now();
        f(state, sample, sizeof sample / 64, nullptr);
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
    if (!cpuHasAvx512vl()) return Variant::Portable;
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
    return choiceOf(v) != nullptr && (v == Variant::Portable || cpuHasAvx512vl());
}

CompressFn CompressOf(Variant v) { return VariantSupported(v) ? choiceOf(v)->fn : nullptr; }

bool ForceVariant(Variant v) {
    if (!VariantSupported(v)) return false;
    active().store(choiceOf(v), std::memory_order_relaxed);
    return true;
}

void ResetVariant() { ForceVariant(bestVariant()); }

}  // namespace md5ForHtml::detail

namespace md5ForHtml {

std::string_view CompressVariantName() { return detail::VariantName(detail::ActiveVariant()); }

bool ForceCompressVariant(std::string_view name) {
    for (const detail::Choice& c : detail::Choices)
        if (name == c.name) return detail::ForceVariant(c.variant);
    return false;
}

void ResetCompressVariant() { detail::ResetVariant(); }

}  // namespace md5ForHtml
