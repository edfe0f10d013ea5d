// SHA digests through Windows' CNG (bcrypt.dll), which uses the CPU's SHA instructions where
// there are any. One algorithm handle per kind for the life of the process.
#include <windows.h>

#include <bcrypt.h>

#include <mutex>
#include <string>

#include "ShaDigest.h"

namespace Engine {

namespace {

// Opening a provider is dear; a handle serves every thread. The kind's platform name is CNG's
// algorithm id ("SHA256" is BCRYPT_SHA256_ALGORITHM); none for the engine's own MD5.
BCRYPT_ALG_HANDLE provider(ShaKind kind) {
    static std::once_flag once[DigestKinds::Count];
    static BCRYPT_ALG_HANDLE handles[DigestKinds::Count] = {};
    const std::size_t k = DigestKinds::Index(kind);
    std::call_once(once[k], [&] {
        const std::string_view name = DigestKinds::Of(kind).platform;
        const std::wstring id(name.begin(), name.end());  // ASCII
        if (name.empty() || BCryptOpenAlgorithmProvider(&handles[k], id.c_str(), nullptr, 0) != 0) handles[k] = nullptr;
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
    UCHAR digest[DigestKinds::MostHexDigits / 2];
    const auto length = static_cast<ULONG>(DigestKinds::Of(kind_).hexDigits / 2);
    if (impl_->failed || BCryptFinishHash(impl_->hash, digest, length, 0) != 0) {
        impl_->failed = true;
        return {};
    }
    impl_->failed = true;  // finished: no more bytes
    return detail::LowerHex(digest, length);
}

}  // namespace Engine
