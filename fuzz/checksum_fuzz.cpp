// libFuzzer target: any bytes as a checksum file. Parsing never fails hard, every entry it
// reads has a digest of 32 lower-case hex digits and a name without NUL, the line counts add
// up, and each entry written back as md5sum's line reads back as the same entry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ChecksumFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const ChecksumFile::Parsed parsed = ChecksumFile::Parse(bytes);
    if (parsed.badLines.size() > ChecksumFile::MaxBadLinesKept) std::abort();
    if (parsed.badLines.size() != std::min(parsed.badCount, ChecksumFile::MaxBadLinesKept)) std::abort();
    std::size_t lastLine = 0;
    for (const ChecksumFile::Entry& e : parsed.entries) {
        if (e.line <= lastLine || e.hex.size() != 32 || e.name.empty()) std::abort();
        lastLine = e.line;
        for (char c : e.hex)
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) std::abort();
        if (e.name.find('\0') != std::string::npos) std::abort();
        const ChecksumFile::Parsed again = ChecksumFile::Parse(ChecksumFile::FormatLine(e.hex, e.name));
        if (again.entries.size() != 1 || again.badCount != 0 || again.entries[0].name != e.name ||
            again.entries[0].hex != e.hex)
            std::abort();
    }
    return 0;
}
