// POSIX side of the version seam: the version block is the descriptor of an ELF note named
// "FILEMD5" (type 1) in the executable file; see cmake/VersionBlock.cmake for its records.
#include "OsVersion.h"
#include "OsVersionBlock.h"

#include <elf.h>
#include <unistd.h>

#include <bit>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

namespace OsVersion {

namespace {

constexpr char NoteName[] = "FILEMD5";
constexpr std::uint32_t NoteType = 1;
// A version block larger than this is not ours.
constexpr std::uint64_t MaxBlock = 1u << 20;

std::vector<std::uint8_t> readRange(std::ifstream& in, std::uint64_t offset, std::uint64_t length) {
    std::vector<std::uint8_t> bytes;
    if (length > (64u << 20)) return bytes;
    bytes.resize(length);
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length))) bytes.clear();
    return bytes;
}

template <class T>
bool at(const std::vector<std::uint8_t>& bytes, std::uint64_t offset, T& out) {
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return false;
    std::memcpy(&out, bytes.data() + offset, sizeof(T));
    return true;
}

// Walks the notes of one note area and returns the descriptor of ours, if there.
std::optional<std::vector<std::uint8_t>> findNote(const std::vector<std::uint8_t>& area, std::uint64_t align) {
    const std::uint64_t a = align == 8 ? 8 : 4;
    auto pad = [a](std::uint64_t n) { return (n + a - 1) / a * a; };
    std::uint64_t pos = 0;
    while (pos + 12 <= area.size()) {
        std::uint32_t namesz = 0, descsz = 0, type = 0;
        at(area, pos, namesz);
        at(area, pos + 4, descsz);
        at(area, pos + 8, type);
        const std::uint64_t name = pos + 12;
        const std::uint64_t desc = name + pad(namesz);
        if (desc > area.size() || descsz > area.size() - desc) return std::nullopt;
        if (type == NoteType && namesz == sizeof NoteName &&
            std::memcmp(area.data() + name, NoteName, sizeof NoteName) == 0 && descsz <= MaxBlock)
            return std::vector<std::uint8_t>(area.begin() + static_cast<std::ptrdiff_t>(desc),
                                             area.begin() + static_cast<std::ptrdiff_t>(desc + descsz));
        pos = desc + pad(descsz);
    }
    return std::nullopt;
}

// Where one entry of a header table points, and whether it is a note area.
struct NoteArea {
    bool isNote;
    std::uint64_t offset, size, align;
};

// The first note of ours in the areas of one header table (segments or sections); entry
// tells what each entry of type Entry points to.
template <class Entry, class EntryFn>
std::optional<std::vector<std::uint8_t>> scanTable(std::ifstream& in, std::uint64_t offset, unsigned entrySize,
                                                   unsigned count, EntryFn entry) {
    if (entrySize != sizeof(Entry) || count == 0) return std::nullopt;
    const auto table = readRange(in, offset, std::uint64_t(count) * sizeof(Entry));
    for (std::uint64_t i = 0; i < count; ++i) {
        Entry e{};
        if (!at(table, i * sizeof(Entry), e)) continue;
        const NoteArea area = entry(e);
        if (!area.isNote) continue;
        if (auto found = findNote(readRange(in, area.offset, area.size), area.align)) return found;
    }
    return std::nullopt;
}

// The note areas of an ELF file of this machine's class and byte order: the PT_NOTE
// segments, or where a file has none, the SHT_NOTE sections.
template <class Ehdr, class Phdr, class Shdr>
std::optional<std::vector<std::uint8_t>> scanElf(std::ifstream& in) {
    const auto head = readRange(in, 0, sizeof(Ehdr));
    Ehdr eh{};
    if (!at(head, 0, eh)) return std::nullopt;
    if (auto found = scanTable<Phdr>(in, eh.e_phoff, eh.e_phentsize, eh.e_phnum, [](const Phdr& p) {
            return NoteArea{p.p_type == PT_NOTE, p.p_offset, p.p_filesz, p.p_align};
        }))
        return found;
    return scanTable<Shdr>(in, eh.e_shoff, eh.e_shentsize, eh.e_shnum, [](const Shdr& sh) {
        return NoteArea{sh.sh_type == SHT_NOTE, sh.sh_offset, sh.sh_size, sh.sh_addralign};
    });
}

std::optional<std::vector<std::uint8_t>> readBlock(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    unsigned char ident[EI_NIDENT] = {};
    if (!in.read(reinterpret_cast<char*>(ident), EI_NIDENT)) return std::nullopt;
    if (std::memcmp(ident, ELFMAG, SELFMAG) != 0) return std::nullopt;
    const bool little = ident[EI_DATA] == ELFDATA2LSB;
    const bool nativeLittle = std::endian::native == std::endian::little;
    if (little != nativeLittle) return std::nullopt;  // not a program for this machine
    if (ident[EI_CLASS] == ELFCLASS64) return scanElf<Elf64_Ehdr, Elf64_Phdr, Elf64_Shdr>(in);
    if (ident[EI_CLASS] == ELFCLASS32) return scanElf<Elf32_Ehdr, Elf32_Phdr, Elf32_Shdr>(in);
    return std::nullopt;
}

}  // namespace

std::filesystem::path ModuleFileName() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return path;
}

std::optional<std::vector<std::uint8_t>> ReadVersionBlock(const std::filesystem::path& path) { return readBlock(path); }

}  // namespace OsVersion
