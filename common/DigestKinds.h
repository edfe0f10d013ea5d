// The kinds of digest the program knows, in one table: what checksum lists, the log, the
// messages and the engine call each. Every place that handles more than one kind loops over
// Rows; adding a kind is one row (and, for a platform digest, the platform's name for it).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace DigestKinds {

enum class Kind : unsigned char { Md5, Sha1, Sha256, Sha512 };

struct Row {
    Kind kind;
    std::string_view tag;       // as lists' tagged lines and the log's digest lines write it: "SHA256"
    std::string_view shown;     // as messages name it: "SHA-256"
    std::string_view suffix;    // a list's file name suffix: ".sha256"
    std::string_view listName;  // the name the tools give a list of it, in lower case: "sha256sums"
    std::size_t hexDigits;      // the digest's length in hex digits
    // How the engine computes it: the platform library's name of the algorithm (OpenSSL's
    // digest name, CNG's algorithm id), or empty for the engine's own MD5 (lanes, AVX-512).
    std::string_view platform;
};

// In the order the log shows a file's digests. Each row stands at its kind's index.
inline constexpr Row Rows[] = {
    {Kind::Md5, "MD5", "MD5", ".md5", "md5sums", 32, ""},
    {Kind::Sha1, "SHA1", "SHA-1", ".sha1", "sha1sums", 40, "SHA1"},
    {Kind::Sha256, "SHA256", "SHA-256", ".sha256", "sha256sums", 64, "SHA256"},
    {Kind::Sha512, "SHA512", "SHA-512", ".sha512", "sha512sums", 128, "SHA512"},
};
inline constexpr std::size_t Count = std::size(Rows);
// The longest digest's hex digits.
inline constexpr std::size_t MostHexDigits = [] {
    std::size_t most = 0;
    for (const Row& r : Rows) most = r.hexDigits > most ? r.hexDigits : most;
    return most;
}();

constexpr std::size_t Index(Kind kind) { return static_cast<std::size_t>(kind); }
constexpr const Row& Of(Kind kind) { return Rows[Index(kind)]; }
static_assert([] {
    for (std::size_t k = 0; k < Count; ++k)
        if (Index(Rows[k].kind) != k) return false;
    return true;
}());

// The kind whose digest has that many hex digits, if one has.
constexpr std::optional<Kind> OfLength(std::size_t hexDigits) {
    for (const Row& r : Rows)
        if (r.hexDigits == hexDigits) return r.kind;
    return std::nullopt;
}

// A file's digests as hex, indexed by kind; empty: not computed.
using HexByKind = std::array<std::string, Count>;

}  // namespace DigestKinds
