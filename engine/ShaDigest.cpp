// What both platforms' SHA contexts share: the text of a digest and the one-call digest.
#include "ShaDigest.h"

namespace Engine {

std::string ShaHexOf(ShaKind kind, std::string_view bytes) {
    ShaContext context(kind);
    context.Take(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return context.FinishHex();
}

namespace detail {

std::string LowerHex(const std::uint8_t* bytes, std::size_t length) {
    static constexpr char Hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * length);
    for (std::size_t k = 0; k < length; ++k) {
        text += Hex[bytes[k] >> 4];
        text += Hex[bytes[k] & 15];
    }
    return text;
}

}  // namespace detail
}  // namespace Engine
