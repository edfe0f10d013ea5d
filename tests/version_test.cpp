/*
 * Checks how a module's version text is read: from this running test program, which carries the
 * block; from a probe executable beside it that has none, both as the probe prints it and as read
 * from outside; and from the program files. It also reads the raw block through OsVersion, value
 * by value, and feeds cut, foreign and missing files to FileVersionTextOf. The helpers locate the
 * probe, run a program and collect what it prints, and read a file's bytes.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "OsVersion.h"
#include "TestFiles.h"
#include "ModuleVersion.h"

namespace {

// The probe lies next to this test program.
std::filesystem::path probe() {
#ifdef _WIN32
    // On Windows the probe is found in the running test program's own folder; elsewhere the build
    // passes its path in as FILEMD5_VERSION_PROBE.
    return OsVersion::ModuleFileName().parent_path() / "version_probe.exe";
#else
    return FILEMD5_VERSION_PROBE;
#endif
}

std::string outputOf(const std::filesystem::path& program) {
    std::string out;
#ifdef _WIN32
    // The path is quoted because _popen hands the command to the shell, where a folder with spaces
    // would otherwise split it.
    const std::string command = "\"" + testfiles::Utf8(program) + "\"";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::_popen(command.c_str(), "r"), ::_pclose);
#else
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(program.c_str(), "r"), ::pclose);
#endif
    // A pipe that cannot be opened gives an empty string, which then fails the "[]\n" comparison
    // instead of crashing.
    if (!pipe) return out;
    // fgets stops at a newline or after 255 characters, so appending every piece rebuilds the
    // whole output however long its lines are.
    std::array<char, 256> buf{};
    while (std::fgets(buf.data(), buf.size(), pipe.get()) != nullptr) out += buf.data();
    return out;
}

std::vector<char> contentsOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as raw bytes; a file that cannot be opened gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// This test program is built with the program's version block.
TEST(ModuleVersionText, ReadsTheBlockOfTheRunningExecutable) {
    EXPECT_EQ(ModuleVersion::ModuleVersionText(), "1.0.0.4");
}

TEST(ModuleVersionText, EmptyForAnExecutableWithoutBlock) {
    // The probe prints its text between brackets, so "[]\n" shows the probe read an empty version
    // from inside its own process.
    EXPECT_EQ(outputOf(probe()), "[]\n");
    EXPECT_EQ(ModuleVersion::FileVersionTextOf(probe()), "");
}

#ifdef _WIN32
TEST(ModuleVersionText, TheWindowsProgramsCarryTheBlock) {
    for (const char* program : {"filemd5.exe", "md5digest.exe"})
        EXPECT_EQ(ModuleVersion::FileVersionTextOf(OsVersion::ModuleFileName().parent_path() / program), "1.0.0.4")
            << program;
}
#endif

#ifdef FILEMD5_PROGRAM
TEST(ModuleVersionText, TheProgramCarriesTheBlock) {
    EXPECT_EQ(ModuleVersion::FileVersionTextOf(FILEMD5_PROGRAM), "1.0.0.4");
}
#endif

TEST(ModuleVersionText, TheBlockHoldsEveryValueOfTheTable) {
    const auto self = OsVersion::ModuleFileName();
    // The buffer is sized by VersionInfoSize; a size of zero leaves it empty, and the assertion
    // stops before VersionInfo is called.
    std::vector<std::uint8_t> block(OsVersion::VersionInfoSize(self));
    ASSERT_FALSE(block.empty());
    ASSERT_TRUE(OsVersion::VersionInfo(self, block));
    std::string_view v;
    ASSERT_TRUE(OsVersion::QueryValue(block, "\\VarFileInfo\\Translation", v));
    EXPECT_EQ(std::string(v), std::string("\x04\x08\xA8\x03", 4));
    ASSERT_TRUE(OsVersion::QueryValue(block, "\\", v));
    // Exactly 16 bytes are expected here, compared below as two 8-byte halves.
    ASSERT_EQ(v.size(), 16u);
    // 1.0.0.4 for both: MS word 0x00010000, LS word 0x00000004.
    EXPECT_EQ(std::string(v.substr(0, 8)), std::string("\x00\x00\x01\x00\x04\x00\x00\x00", 8));
    EXPECT_EQ(std::string(v.substr(8, 8)), std::string("\x00\x00\x01\x00\x04\x00\x00\x00", 8));
    const std::pair<const char*, std::string> strings[] = {
        {"FileVersion", "1.0.0.4"},       {"ProductVersion", "1.0.0.0"}, {"FileDescription", "文件MD5搞要生成"},
        {"CompanyName", "rozidir"},       {"InternalName", ""},          {"LegalCopyright", ""},
        {"LegalTrademarks", ""},          {"OriginalFilename", ""},      {"ProductName", ""},
        {"Comments", ""},
    };
    for (const auto& [name, value] : strings) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(OsVersion::QueryValue(block, std::string("StringFileInfo\\080403A8\\") + name, v));
        // Each string value comes back with its terminating NUL, so one '\0' is added to the
        // expected text; an empty entry is thus a single NUL.
        EXPECT_EQ(std::string(v), value + std::string(1, '\0'));
    }
    EXPECT_FALSE(OsVersion::QueryValue(block, "StringFileInfo\\080403A8\\NoSuchName", v));
}

TEST(ModuleVersionText, DamagedOrForeignFilesGiveEmptyText) {
    testfiles::ScratchDir dir;
    const auto self = contentsOf(OsVersion::ModuleFileName());
    // More than 4096 bytes ensures that both the 40-byte cut and the half cut are truly partial
    // copies.
    ASSERT_GT(self.size(), 4096u);
    // Cut through the middle of the file and through its header: no crash, no text.
    const auto half = dir.Write("half", self.data(), self.size() / 2);
    const auto header = dir.Write("header", self.data(), 40);
    const auto text = dir.Write("text", "FileVersion 1.0.0.4\n", 20);
    for (const auto& path : {header, text, dir.path() / "missing"}) {
        SCOPED_TRACE(path.string());
        EXPECT_EQ(ModuleVersion::FileVersionTextOf(path), "");
    }
    // Half the file may or may not still hold the note; if it reads, it reads right.
    const auto fromHalf = ModuleVersion::FileVersionTextOf(half);
    // Either result is accepted, because a half copy may or may not still hold the block.
    EXPECT_TRUE(fromHalf.empty() || fromHalf == "1.0.0.4");
}
