// SHA digests through OpenSSL's EVP interface (libcrypto), which picks the CPU's SHA
// instructions where there are any.
#include <openssl/evp.h>

#include <array>
#include <string>

#include "ShaDigest.h"

namespace Engine {

namespace {

// Each kind's algorithm, looked up by its platform name once for the life of the process
// (null for a kind the library does not know, and for the engine's own MD5).
const EVP_MD* algorithm(ShaKind kind) {
    static const std::array<const EVP_MD*, DigestKinds::Count> found = [] {
        std::array<const EVP_MD*, DigestKinds::Count> each{};
        for (const DigestKinds::Row& r : DigestKinds::Rows)
            if (!r.platform.empty()) each[DigestKinds::Index(r.kind)] = EVP_get_digestbyname(std::string(r.platform).c_str());
        return each;
    }();
    return found[DigestKinds::Index(kind)];
}

}  // namespace

struct ShaContext::Impl {
    EVP_MD_CTX* context = nullptr;
    bool failed = false;
    ~Impl() { EVP_MD_CTX_free(context); }
};

ShaContext::ShaContext(ShaKind kind) : kind_(kind), impl_(std::make_unique<Impl>()) {
    impl_->context = EVP_MD_CTX_new();
    const EVP_MD* md = algorithm(kind);
    impl_->failed = md == nullptr || impl_->context == nullptr || EVP_DigestInit_ex(impl_->context, md, nullptr) != 1;
}

ShaContext::~ShaContext() = default;

void ShaContext::Take(const std::uint8_t* bytes, std::size_t length) {
    if (impl_->failed || length == 0) return;
    if (EVP_DigestUpdate(impl_->context, bytes, length) != 1) impl_->failed = true;
}

std::string ShaContext::FinishHex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (impl_->failed || EVP_DigestFinal_ex(impl_->context, digest, &length) != 1 || 2 * length != DigestKinds::Of(kind_).hexDigits) {
        impl_->failed = true;
        return {};
    }
    impl_->failed = true;  // finished: no more bytes
    return detail::LowerHex(digest, length);
}

}  // namespace Engine
