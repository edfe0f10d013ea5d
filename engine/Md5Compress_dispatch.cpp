// The one place that looks at the CPU and picks the compression function.
#include "Md5Compress.h"

#include <chrono>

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

CompressFn functionOf(Variant v) {
#if defined(FILEMD5_HAVE_AVX512)
    if (v == Variant::Avx512) return CompressAvx512;
#endif
    (void)v;
    return CompressPortable;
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
    timeOf(functionOf(Variant::Avx512));  // warm up caches and clocks
    const auto portable = timeOf(functionOf(Variant::Portable));
    const auto vector = timeOf(functionOf(Variant::Avx512));
    return vector * 100 < portable * 97 ? Variant::Avx512 : Variant::Portable;
}

struct Choice {
    std::atomic<Variant> variant{bestVariant()};
    std::atomic<CompressFn> fn{functionOf(variant.load())};
};

Choice& choice() {
    static Choice c;  // detection runs once, on first use
    return c;
}

}  // namespace

CompressFn ActiveCompress() { return choice().fn.load(std::memory_order_relaxed); }
Variant ActiveVariant() { return choice().variant.load(std::memory_order_relaxed); }

const char* VariantName(Variant v) { return v == Variant::Avx512 ? "avx512" : "portable"; }

bool VariantSupported(Variant v) { return v == Variant::Portable || cpuHasAvx512vl(); }

bool ForceVariant(Variant v) {
    if (!VariantSupported(v)) return false;
    choice().variant.store(v);
    choice().fn.store(functionOf(v));
    return true;
}

void ResetVariant() { ForceVariant(bestVariant()); }

}  // namespace md5ForHtml::detail
