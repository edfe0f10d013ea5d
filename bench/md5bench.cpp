// Throughput of the MD5 update against OpenSSL's MD5 on the same buffers, in the same run,
// also in cycles per byte (cycle time from the scalar latency probe below). The context
// printed first names the CPU and the variant the dispatcher chose on it.
// Run: build/bin/md5bench [--benchmark_filter='/16384$'] [--benchmark_repetitions=5]
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
#define MD5BENCH_X86 1
#endif
#include <random>
#include <string>
#include <vector>

#include "Md5Lanes.h"
#include "Md5Variant.h"
#include "Engine.h"

namespace {

std::vector<std::uint8_t> buffer(std::size_t size) {
    std::vector<std::uint8_t> data(size);
    std::mt19937_64 rng(size);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    return data;
}

// Seconds per cycle, as the latency of one dependent scalar add; 0 where not measured. The
// shortest of many short runs, so that time taken by other work on the machine drops out.
// The clock of a VM's CPU moves with the load on the host (by a third on the development
// machine), so every benchmark measures it again right after its own run.
double cycleSeconds(int runs = 50) {
#if defined(MD5BENCH_X86)
    constexpr int Adds = 200'000;
    double best = 1;
    for (int run = 0; run < runs; ++run) {
        unsigned x = 1;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < Adds; ++i) __asm__ volatile("add %0, %0" : "+r"(x));
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count() / Adds);
    }
    return best;
#else
    (void)runs;
    return 0;
#endif
}

std::string cpuName() {
#if defined(MD5BENCH_X86)
    unsigned regs[12] = {};
    if (__get_cpuid_max(0x80000000, nullptr) < 0x80000004) return "x86-64";
    for (unsigned leaf = 0; leaf < 3; ++leaf)
        __get_cpuid(0x80000002 + leaf, &regs[4 * leaf], &regs[4 * leaf + 1], &regs[4 * leaf + 2], &regs[4 * leaf + 3]);
    char brand[49] = {};
    std::memcpy(brand, regs, 48);
    std::string name(brand);
    name.erase(0, name.find_first_not_of(' '));
    unsigned eax, ebx, ecx, edx;
    __get_cpuid(1, &eax, &ebx, &ecx, &edx);
    unsigned family = (eax >> 8) & 0xf, model = (eax >> 4) & 0xf;
    if (family == 0xf) family += (eax >> 20) & 0xff;
    if (family == 0x6 || family >= 0xf) model |= ((eax >> 16) & 0xf) << 4;
    return name + ", family " + std::to_string(family) + " model " + std::to_string(model);
#else
    return "unknown";
#endif
}

void setCounters(benchmark::State& state) {
    const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    const double cycle = cycleSeconds();
    if (cycle > 0)
        state.counters["cycles_per_byte"] =
            benchmark::Counter(bytes * cycle, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void updateWith(benchmark::State& state, const char* variant) {
    if (!Engine::ForceCompressVariant(variant)) {
        state.SkipWithError("variant not supported on this machine");
        return;
    }
    const auto data = buffer(static_cast<std::size_t>(state.range(0)));
    const Engine::StopRequest stop{false};
    for (auto _ : state) {
        Engine::DigestContext context;
        Engine::TDigest digest;
        Engine::DigestStart(context);
        Engine::DigestAddTracked(context, data.data(), static_cast<std::uint32_t>(data.size()), 0,
                                     static_cast<std::int64_t>(data.size()), nullptr, stop);
        Engine::DigestFinish(context, digest);
        benchmark::DoNotOptimize(digest);
    }
    setCounters(state);
    Engine::ResetCompressVariant();
}

void BM_Update_Portable(benchmark::State& state) { updateWith(state, "portable"); }
void BM_Update_Avx512(benchmark::State& state) { updateWith(state, "avx512"); }

void BM_Update_OpenSSL(benchmark::State& state) {
    const auto data = buffer(static_cast<std::size_t>(state.range(0)));
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const EVP_MD* md5 = EVP_md5();
    for (auto _ : state) {
        unsigned char digest[16];
        unsigned int len = 0;
        EVP_DigestInit_ex(ctx, md5, nullptr);
        EVP_DigestUpdate(ctx, data.data(), data.size());
        EVP_DigestFinal_ex(ctx, digest, &len);
        benchmark::DoNotOptimize(digest);
    }
    EVP_MD_CTX_free(ctx);
    setCounters(state);
}

// Several streams at once: each lane hashes its own buffer of range(0) bytes, block by block,
// as the lane scheduler drives them. Bytes counted over all lanes, so the rate and the
// cycles per byte compare with the single stream's directly.
void lanesWith(benchmark::State& state, const char* name) {
    const Engine::detail::LaneVariant* v = nullptr;
    for (std::size_t i = 0; i < Engine::detail::LaneVariantCount; ++i)
        if (std::strcmp(Engine::detail::LaneVariants[i].name, name) == 0) v = &Engine::detail::LaneVariants[i];
    if (v == nullptr || !Engine::detail::LaneVariantSupported(*v)) {
        state.SkipWithError("lane variant not built or not supported on this machine");
        return;
    }
    const auto length = static_cast<std::size_t>(state.range(0));
    std::vector<std::vector<std::uint8_t>> data;
    for (std::size_t k = 0; k < v->width; ++k) data.push_back(buffer(length + k));
    std::vector<std::uint32_t> chain(4 * v->width);
    for (auto _ : state) {
        const std::uint8_t* blocks[Engine::detail::MaxLanes];
        for (std::size_t at = 0; at + 64 <= length; at += 64) {
            for (std::size_t k = 0; k < v->width; ++k) blocks[k] = data[k].data() + at;
            v->fn(chain.data(), blocks);
        }
        benchmark::DoNotOptimize(chain.data());
    }
    const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(length) * v->width;
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    const double cycle = cycleSeconds();
    if (cycle > 0)
        state.counters["cycles_per_byte"] =
            benchmark::Counter(bytes * cycle, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Lanes_Sse2x4(benchmark::State& state) { lanesWith(state, "sse2x4"); }
void BM_Lanes_Avx2x8(benchmark::State& state) { lanesWith(state, "avx2x8"); }
void BM_Lanes_Avx512x16(benchmark::State& state) { lanesWith(state, "avx512x16"); }

#if defined(MD5BENCH_X86)
// Latency of one dependent operation, scalar against AVX-512VL: MD5 is a single chain, so this
// is what decides whether the vector step can be faster (four vector operations per step
// against four and a half scalar ones on average). Reported as the counter per_op (time per operation).
constexpr int ChainLength = 1000;

void BM_Latency_ScalarAdd(benchmark::State& state) {
    unsigned x = 1;
    for (auto _ : state) {
        for (int i = 0; i < ChainLength; ++i) __asm__ volatile("add %0, %0" : "+r"(x));
    }
    benchmark::DoNotOptimize(x);
    state.counters["per_op"] = benchmark::Counter(double(state.iterations()) * ChainLength,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

__attribute__((target("avx512f,avx512vl"))) void vectorChain(benchmark::State& state) {
    __m128i x = _mm_set1_epi32(1);
    for (auto _ : state) {
        for (int i = 0; i < ChainLength; ++i) __asm__ volatile("vprold $7, %0, %0" : "+v"(x));
    }
    benchmark::DoNotOptimize(x);
    state.counters["per_op"] = benchmark::Counter(double(state.iterations()) * ChainLength,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Latency_VectorRotate(benchmark::State& state) {
    if (!__builtin_cpu_supports("avx512vl")) {
        state.SkipWithError("no AVX-512VL here");
        return;
    }
    vectorChain(state);
}
BENCHMARK(BM_Latency_ScalarAdd);
BENCHMARK(BM_Latency_VectorRotate);
#endif

}  // namespace

BENCHMARK(BM_Update_OpenSSL)->RangeMultiplier(4)->Range(64, 16 << 20);
BENCHMARK(BM_Update_Portable)->RangeMultiplier(4)->Range(64, 16 << 20);
BENCHMARK(BM_Update_Avx512)->RangeMultiplier(4)->Range(64, 16 << 20);
BENCHMARK(BM_Lanes_Sse2x4)->Arg(16384)->Arg(1 << 20);
BENCHMARK(BM_Lanes_Avx2x8)->Arg(16384)->Arg(1 << 20);
BENCHMARK(BM_Lanes_Avx512x16)->Arg(16384)->Arg(1 << 20);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::AddCustomContext("cpu", cpuName());
    if (const double seconds = cycleSeconds(200); seconds > 0) {
        char cycle[32];
        std::snprintf(cycle, sizeof cycle, "%.4f ns", seconds * 1e9);
        benchmark::AddCustomContext("cycle at start (scalar add latency)", cycle);
    }
    benchmark::AddCustomContext("variant chosen", std::string(Engine::CompressVariantName()));
    const Engine::detail::LaneVariant* lanes = Engine::detail::ActiveLanes();
    benchmark::AddCustomContext("lanes chosen", lanes != nullptr ? lanes->name : "none");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
