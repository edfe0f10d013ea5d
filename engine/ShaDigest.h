// SHA-1 and the SHA-2 digests, from the platform's maintained cryptography (OpenSSL's
// libcrypto on Linux, CNG on Windows; both use the CPU's SHA instructions where it has them).
// MD5 is the engine's own; these are fed the same bytes beside it (see ByteSink).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "DigestKinds.h"
#include "Engine.h"

namespace Engine {

// A kind the platform computes: a row of DigestKinds with a platform name.
using ShaKind = DigestKinds::Kind;

// One digest being computed, fed from the buffers the MD5 hashes (see ByteSink).
class ShaContext final : public ByteSink {
public:
    explicit ShaContext(ShaKind kind);
    ~ShaContext();
    ShaContext(const ShaContext&) = delete;
    ShaContext& operator=(const ShaContext&) = delete;

    ShaKind Kind() const { return kind_; }
    void Take(const std::uint8_t* bytes, std::size_t length) override;
    // The digest as lower-case hex; empty when the system's library failed. Ends the context.
    std::string FinishHex();

    struct Impl;

private:
    ShaKind kind_;
    std::unique_ptr<Impl> impl_;
};

// The digest of bytes in memory, as lower-case hex (empty when the library failed).
std::string ShaHexOf(ShaKind kind, std::string_view bytes);

namespace detail {
// A finished digest's bytes as lower-case hexadecimal text, for both platforms' contexts.
std::string LowerHex(const std::uint8_t* bytes, std::size_t length);
}  // namespace detail

}  // namespace Engine
