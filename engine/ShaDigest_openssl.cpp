// SHA digests through OpenSSL's EVP interface (libcrypto), which picks the CPU's SHA
// instructions where there are any.
#include <openssl/evp.h>

#include "ShaDigest.h"

namespace Engine {

namespace {

const EVP_MD* algorithm(ShaKind kind) {
    switch (kind) {
    case ShaKind::Sha1: return EVP_sha1();
    case ShaKind::Sha256: return EVP_sha256();
    case ShaKind::Sha512: return EVP_sha512();
    }
    return nullptr;
}

}  // namespace

struct ShaContext::Impl {
    EVP_MD_CTX* context = nullptr;
    bool failed = false;
    ~Impl() { EVP_MD_CTX_free(context); }
};

ShaContext::ShaContext(ShaKind kind) : kind_(kind), impl_(std::make_unique<Impl>()) {
    impl_->context = EVP_MD_CTX_new();
    impl_->failed = impl_->context == nullptr || EVP_DigestInit_ex(impl_->context, algorithm(kind), nullptr) != 1;
}

ShaContext::~ShaContext() = default;

void ShaContext::Take(const std::uint8_t* bytes, std::size_t length) {
    if (impl_->failed || length == 0) return;
    if (EVP_DigestUpdate(impl_->context, bytes, length) != 1) impl_->failed = true;
}

std::string ShaContext::FinishHex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (impl_->failed || EVP_DigestFinal_ex(impl_->context, digest, &length) != 1 || length != ShaLength(kind_)) {
        impl_->failed = true;
        return {};
    }
    impl_->failed = true;  // finished: no more bytes
    return detail::LowerHex(digest, length);
}

}  // namespace Engine
