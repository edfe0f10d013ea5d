// SHA digests through Windows' CNG (bcrypt.dll), which uses the CPU's SHA instructions where
// there are any. One algorithm handle per kind for the life of the process.
#include <windows.h>

#include <bcrypt.h>

#include <mutex>

#include "ShaDigest.h"

namespace Engine {

namespace {

const wchar_t* algorithmName(ShaKind kind) {
    switch (kind) {
    case ShaKind::Sha1: return BCRYPT_SHA1_ALGORITHM;
    case ShaKind::Sha256: return BCRYPT_SHA256_ALGORITHM;
    case ShaKind::Sha512: return BCRYPT_SHA512_ALGORITHM;
    }
    return nullptr;
}

// Opening a provider is dear; a handle serves every thread.
BCRYPT_ALG_HANDLE provider(ShaKind kind) {
    static std::once_flag once[3];
    static BCRYPT_ALG_HANDLE handles[3] = {};
    const auto k = static_cast<std::size_t>(kind);
    std::call_once(once[k], [&] {
        if (BCryptOpenAlgorithmProvider(&handles[k], algorithmName(kind), nullptr, 0) != 0) handles[k] = nullptr;
    });
    return handles[k];
}

}  // namespace

struct ShaContext::Impl {
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool failed = false;
    ~Impl() {
        if (hash != nullptr) BCryptDestroyHash(hash);
    }
};

ShaContext::ShaContext(ShaKind kind) : kind_(kind), impl_(std::make_unique<Impl>()) {
    BCRYPT_ALG_HANDLE alg = provider(kind);
    // The system keeps the hash object itself (no buffer of ours: Windows 7 and later).
    impl_->failed = alg == nullptr || BCryptCreateHash(alg, &impl_->hash, nullptr, 0, nullptr, 0, 0) != 0;
}

ShaContext::~ShaContext() = default;

void ShaContext::Take(const std::uint8_t* bytes, std::size_t length) {
    // BCryptHashData takes at most 4 GiB - 1 at a time.
    while (!impl_->failed && length > 0) {
        const ULONG piece = length > 0x40000000 ? 0x40000000 : static_cast<ULONG>(length);
        if (BCryptHashData(impl_->hash, const_cast<PUCHAR>(bytes), piece, 0) != 0) impl_->failed = true;
        bytes += piece;
        length -= piece;
    }
}

std::string ShaContext::FinishHex() {
    UCHAR digest[64];
    const auto length = static_cast<ULONG>(ShaLength(kind_));
    if (impl_->failed || BCryptFinishHash(impl_->hash, digest, length, 0) != 0) {
        impl_->failed = true;
        return {};
    }
    impl_->failed = true;  // finished: no more bytes
    return detail::LowerHex(digest, length);
}

}  // namespace Engine
