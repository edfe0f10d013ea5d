// libFuzzer target: any bytes as a checksum file. Parsing never fails hard, every entry it
// reads has a digest of its algorithm's length in lower-case hex digits and a name without
// NUL, the line counts add up, and each entry written back as md5sum's (sha256sum's …) line,
// and in the tagged form, reads back as the same entry. The same bytes as clipboard text give
// only distinct lower-case MD5 and SHA-256 digests (SHA-1 and SHA-512 apart), never more than
// are kept. Every name is judged for Windows without fault, a name judged local stays local
// below a local folder, and a host is only told for a name on another machine.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <unordered_set>

#include "ChecksumFile.h"
#include "ClipboardDigests.h"

namespace {

bool lowerHex(const std::string& hex) {
    for (char c : hex)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool same(const ChecksumFile::Parsed& again, const ChecksumFile::Entry& e) {
    return again.entries.size() == 1 && again.badCount == 0 && again.entries[0].name == e.name &&
           again.entries[0].hex == e.hex && again.entries[0].algorithm == e.algorithm;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const ChecksumFile::Parsed parsed = ChecksumFile::Parse(bytes);
    if (parsed.badLines.size() > ChecksumFile::MaxBadLinesKept) std::abort();
    if (parsed.badLines.size() != std::min(parsed.badCount, ChecksumFile::MaxBadLinesKept)) std::abort();
    std::size_t lastLine = 0;
    ChecksumFile::Parsed each;
    std::size_t taken = 0;
    ChecksumFile::ParseEach(bytes, each, [&](ChecksumFile::Entry&& e) {
        if (taken >= parsed.entries.size() || e.name != parsed.entries[taken].name) std::abort();
        ++taken;
    });
    if (taken != parsed.entries.size() || each.badCount != parsed.badCount) std::abort();
    for (const ChecksumFile::Entry& e : parsed.entries) {
        const ChecksumFile::Reach reach = ChecksumFile::WindowsReach(e.name);
        if (reach != ChecksumFile::Reach::OtherMachine && !ChecksumFile::WindowsHost(e.name).empty()) std::abort();
        if (ChecksumFile::ListedReach("C:\\dl", e.name) != reach) std::abort();
        if (e.line <= lastLine || e.hex.size() != ChecksumFile::HexLength(e.algorithm) || e.name.empty()) std::abort();
        lastLine = e.line;
        if (!lowerHex(e.hex)) std::abort();
        if (e.name.find('\0') != std::string::npos) std::abort();
        if (!same(ChecksumFile::Parse(ChecksumFile::FormatLine(e.hex, e.name)), e)) std::abort();
        if (e.name.find_first_of("\\\n\r") == std::string::npos) {
            const std::string tagged =
                std::string(ChecksumFile::AlgorithmName(e.algorithm)) + " (" + e.name + ") = " + e.hex + "\n";
            if (!same(ChecksumFile::Parse(tagged), e)) std::abort();
        }
    }

    const Run::ClipboardCandidates found = Run::DigestsInText(bytes);
    if (found.digests.size() > Run::MaxClipboardDigests || found.index.size() != found.digests.size())
        std::abort();
    std::unordered_set<std::string> seen;
    for (const std::string& d : found.digests)
        if ((d.size() != 32 && d.size() != 64) || !lowerHex(d) || !seen.insert(d).second || !found.Holds(d))
            std::abort();
    // SHA-1 and SHA-512 values: distinct, lower-case, never among the compared ones.
    if (found.others.size() > Run::MaxClipboardDigests) std::abort();
    for (const std::string& d : found.others)
        if ((d.size() != 40 && d.size() != 128) || !lowerHex(d) || !seen.insert(d).second || found.Holds(d))
            std::abort();
    return 0;
}
