// Throughput of the MD5 update against OpenSSL's MD5 on the same buffers, in the same run.
// Run: build/bin/md5bench [--benchmark_filter=16384]
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <random>
#include <vector>

#include "Md5Compress.h"
#include "md5ForHtml.h"

namespace {

std::vector<std::uint8_t> buffer(std::size_t size) {
    std::vector<std::uint8_t> data(size);
    std::mt19937_64 rng(size);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    return data;
}

void updateWith(benchmark::State& state, md5ForHtml::detail::Variant variant) {
    if (!md5ForHtml::detail::ForceVariant(variant)) {
        state.SkipWithError("variant not supported on this machine");
        return;
    }
    const auto data = buffer(static_cast<std::size_t>(state.range(0)));
    md5ForHtml::StopFlag = false;
    for (auto _ : state) {
        md5ForHtml::DigestContext context;
        md5ForHtml::TDigest digest;
        md5ForHtml::DigestStart(context);
        md5ForHtml::DigestAddTracked(context, data.data(), static_cast<std::uint32_t>(data.size()), 0, nullptr, 0);
        md5ForHtml::DigestFinish(context, digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
    md5ForHtml::detail::ResetVariant();
}

void BM_Update_Portable(benchmark::State& state) { updateWith(state, md5ForHtml::detail::Variant::Portable); }
void BM_Update_Avx512(benchmark::State& state) { updateWith(state, md5ForHtml::detail::Variant::Avx512); }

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
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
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
    if (!md5ForHtml::detail::VariantSupported(md5ForHtml::detail::Variant::Avx512)) {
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

BENCHMARK_MAIN();
