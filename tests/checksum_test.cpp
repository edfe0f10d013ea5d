// Checksum lists without a toolkit (ChecksumFile): reading md5sum's and the other tools'
// lines, writing them back, the names in them, loading a list whole, and where a listed name
// leads on Windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#ifdef _WIN32
#include <windows.h>
#endif

#include "ChecksumFile.h"
#include "ListTesting.h"
#include "OsFile.h"
#include "TestFiles.h"
#include "Texts.h"

using namespace Run;
using namespace listtesting;
namespace fs = std::filesystem;

namespace {

// Every line form of md5sum, sha1sum, sha256sum and sha512sum, and the tagged form of --tag
// and the BSD tools, in one table: each line by its own kind; lengths and tags that fit no kind
// are bad lines.
TEST(ChecksumFileParse, EachLineFormOfEveryKind) {
    using ChecksumFile::Algorithm;
    const std::string S1 = "a9993e364706816aba3e25717850c26c9cd0d89d";
    const std::string S256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    const std::string S512 = std::string(64, 'd') + std::string(64, '0');
    std::string S256U = S256;
    for (char& c : S256U) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto md5 = Algorithm::Md5;
    const struct {
        std::string line;
        bool good;
        std::string name;  // when good
        Algorithm algorithm;
        std::string hex;
    } table[] = {
        {H + "  a.txt", true, "a.txt", md5, H},                       // text mode
        {H + " *b c", true, "b c", md5, H},                           // binary mode, a space in the name
        {HU + "  upper", true, "upper", md5, H},                      // hex in upper case
        {H + "   lead", true, " lead", md5, H},                       // a name's own leading space stays
        {H + "  trail ", true, "trail ", md5, H},                     // and its trailing space
        {"  " + H + "  indented", true, "indented", md5, H},          // blanks before the digest
        {H + "  a\\b", true, "a\\b", md5, H},                         // no leading backslash: taken as is
        {"\\" + H + "  a\\nb\\\\c\\r", true, "a\nb\\c\r", md5, H},   // md5sum's escapes
        {"\\" + H + " *\\\\", true, "\\", md5, H},
        {H + "  名字 空格.bin", true, "名字 空格.bin", md5, H},
        {H + "  \xff\xfe", true, "\xff\xfe", md5, H},                 // a name that is not UTF-8
        {"\\" + H + "  a\\tb", false, "", md5, ""},                   // not an escape md5sum knows
        {"\\" + H + "  ends\\", false, "", md5, ""},                  // a lone backslash at the end
        {H + "  ", false, "", md5, ""},                               // no name
        {H + " x", false, "", md5, ""},                               // no mode character
        {H + "\tx", false, "", md5, ""},
        {H.substr(0, 31) + "  short", false, "", md5, ""},            // 31 digits
        {H + "0  long", false, "", md5, ""},                          // 33 digits
        {"g" + H.substr(1) + "  nothex", false, "", md5, ""},
        {"MD5 (a.txt) = " + H, true, "a.txt", md5, H},                // the tagged form of md5sum --tag
        {H + "  nul" + std::string(1, '\0') + "in", false, "", md5, ""},
        {std::string("\x01\x80\xff\x00\x7f junk", 10), false, "", md5, ""},
        {S1 + "  a", true, "a", Algorithm::Sha1, S1},
        {S256 + " *b.iso", true, "b.iso", Algorithm::Sha256, S256},
        {S256U + "  up", true, "up", Algorithm::Sha256, S256},
        {S512 + "  c", true, "c", Algorithm::Sha512, S512},
        {"\\" + S256 + "  a\\nb", true, "a\nb", Algorithm::Sha256, S256},
        {"SHA256 (x (1).iso) = " + S256, true, "x (1).iso", Algorithm::Sha256, S256},
        {"SHA256 (a) = b) = " + S256U, true, "a) = b", Algorithm::Sha256, S256},
        {"SHA1 (s) = " + S1, true, "s", Algorithm::Sha1, S1},
        {"SHA512 (t t) = " + S512, true, "t t", Algorithm::Sha512, S512},
        {"\\MD5 (a\\\\b) = " + H, true, "a\\b", md5, H},
        {std::string(56, 'a') + "  sha224", false, "", md5, ""},   // no kind of 56 digits
        {std::string(96, 'a') + "  sha384", false, "", md5, ""},
        {S256 + "0  long", false, "", md5, ""},
        {"SHA384 (a) = " + std::string(96, 'a'), false, "", md5, ""},  // a kind not known
        {"BLAKE2b (a) = " + S512, false, "", md5, ""},
        {"sha256 (a) = " + S256, false, "", md5, ""},                // tags are upper case
        {"SHA256 (a) = " + H, false, "", md5, ""},                   // not SHA-256's length
        {"MD5 (a) = " + S256, false, "", md5, ""},
        {"SHA256 () = " + S256, false, "", md5, ""},                 // no name
        {"SHA256 (a) = " + S256 + " ", false, "", md5, ""},
        {"SHA256(a)= " + S256, false, "", md5, ""},
        {"SHA256 (a) " + S256, false, "", md5, ""},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(testing::Message() << "line [" << c.line << "]");
        const ChecksumFile::Parsed p = ChecksumFile::Parse(c.line);
        if (c.good) {
            ASSERT_EQ(p.entries.size(), 1u);
            EXPECT_EQ(p.entries[0].name, c.name);
            EXPECT_EQ(p.entries[0].hex, c.hex);
            EXPECT_EQ(p.entries[0].algorithm, c.algorithm);
            EXPECT_EQ(p.badCount, 0u);
        } else {
            EXPECT_TRUE(p.entries.empty());
            EXPECT_EQ(p.badCount, 1u);
            EXPECT_EQ(p.badLines, std::vector<std::size_t>{1});
        }
    }
}

TEST(ChecksumFileParse, LineEndsByteOrderMarkCommentsAndLineNumbers) {
    const std::string text = "\xEF\xBB\xBF" + H + "  first\r\n"  // 1: BOM and CRLF
                             "\r\n"                                // 2: blank
                             "# a comment\n"                       // 3
                             "nonsense\n"                          // 4: bad
                             + H + " *second\n"                    // 5
                             "\xEF\xBB\xBF" + H + "  third\n"      // 6: a BOM here is no BOM: bad
                             + H + "  last";                       // 7: no line end
    const ChecksumFile::Parsed p = ChecksumFile::Parse(text);
    ASSERT_EQ(p.entries.size(), 3u);
    EXPECT_EQ(p.entries[0].name, "first");
    EXPECT_EQ(p.entries[0].line, 1u);
    EXPECT_EQ(p.entries[1].name, "second");
    EXPECT_EQ(p.entries[1].line, 5u);
    EXPECT_EQ(p.entries[2].name, "last");
    EXPECT_EQ(p.entries[2].line, 7u);
    EXPECT_EQ(p.badCount, 2u);
    EXPECT_EQ(p.badLines, (std::vector<std::size_t>{4, 6}));
}

TEST(ChecksumFileParse, JunkIsCountedNotGuessedAndLineNumbersAreCapped) {
    const auto junk = testfiles::RandomBytes(1 << 20, 9);
    const ChecksumFile::Parsed p = ChecksumFile::Parse(std::string_view(reinterpret_cast<const char*>(junk.data()), junk.size()));
    EXPECT_TRUE(p.entries.empty());
    EXPECT_GT(p.badCount, ChecksumFile::MaxBadLinesKept);
    EXPECT_EQ(p.badLines.size(), ChecksumFile::MaxBadLinesKept);
    EXPECT_EQ(p.badLines.front(), 1u);
}

TEST(ChecksumFileWrite, LinesReadBackAsWritten) {
    const std::string names[] = {"plain", "with space", "中文.txt", "new\nline", "back\\slash", "cr\rname",
                                 "\\\n\\", "*star", " lead"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string line = ChecksumFile::FormatLine(HU, name);
        const bool escaped = name.find_first_of("\\\n\r") != std::string::npos;
        EXPECT_EQ(line.front() == '\\', escaped);
        EXPECT_EQ(line.find(H + "  "), escaped ? 1u : 0u);  // lower-case hex, two spaces
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
        const ChecksumFile::Parsed p = ChecksumFile::Parse(line);
        ASSERT_EQ(p.entries.size(), 1u);
        EXPECT_EQ(p.entries[0].name, name);
        EXPECT_EQ(p.entries[0].hex, H);
    }
}

#ifndef _WIN32
TEST(ChecksumFileNames, RelativeBelowTheFolderAbsoluteElsewhere) {
    const struct {
        const char* folder;
        const char* path;
        const char* name;
    } table[] = {
        {"/data/sums", "/data/sums/a.iso", "a.iso"},
        {"/data/sums/", "/data/sums/sub/b", "sub/b"},
        {"/data/sums", "/data/sums/./sub/../c", "c"},
        {"/data/sums", "/data/other/d", "/data/other/d"},
        {"/data/sums", "/data/sumsx/e", "/data/sumsx/e"},
        {"/data/sums", "/f", "/f"},
        {"/", "/g/h", "g/h"},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(testing::Message() << c.folder << " " << c.path);
        EXPECT_EQ(ChecksumFile::NameIn(c.folder, c.path), c.name);
        // And back: the name read from a file in that folder stands for the same file.
        EXPECT_EQ(ChecksumFile::Resolve(c.folder, c.name), fs::path(c.path).lexically_normal().string());
    }
    EXPECT_EQ(ChecksumFile::Resolve("/x/y", "../z"), "/x/z");
    EXPECT_EQ(ChecksumFile::FolderOf("/x/y/list.md5"), "/x/y");
}
#endif

// Loading reads the whole file (more than one read's worth) and parses it; a file that cannot
// be read, or one over the limit, gives the reason as the user is told it and nothing parsed.
TEST(ChecksumFileLoad, WholeFilesAreParsedOthersSayWhy) {
    testfiles::ScratchDir dir;
    std::string text;
    for (int k = 0; k < 5000; ++k) text += H + "  name " + std::to_string(k) + "\n";
    text += "junk\n";
    const fs::path sums = dir.Write("sums.md5", text.data(), text.size());
    ChecksumFile::Parsed parsed;
    EXPECT_FALSE(ChecksumFile::Load(testfiles::Utf8(sums), parsed));
    ASSERT_EQ(parsed.entries.size(), 5000u);
    EXPECT_EQ(parsed.entries[4999].name, "name 4999");
    EXPECT_EQ(parsed.entries[4999].hex, H);
    EXPECT_EQ(parsed.badLines, std::vector<std::size_t>{5001});

    // The 32-bit program reads less (ChecksumFile::MaxFileBytes).
    const std::string_view tooLarge = sizeof(void*) >= 8 ? "文件太大（超过 256 MB），不像是MD5校验文件"
                                                         : "文件太大（超过 64 MB），不像是MD5校验文件";
    const struct {
        fs::path path;
        std::string reason;  // the message starts with it
    } failures[] = {
        {dir.path() / "none.md5", "文件不存在"},
        {dir.path(), "这是文件夹，不是文件"},
        {dir.Sparse("big.md5", ChecksumFile::MaxFileBytes + 1), std::string(tooLarge)},
    };
    for (const auto& f : failures) {
        ChecksumFile::Parsed none;
        const ChecksumFile::LoadError e = ChecksumFile::Load(testfiles::Utf8(f.path), none);
        EXPECT_TRUE(e) << f.reason;
        EXPECT_EQ(e.message.rfind(f.reason, 0), 0u) << e.message;
        EXPECT_TRUE(none.entries.empty());
    }
    // Too large is said without a system text; the run's reasons carry the system's.
    ChecksumFile::Parsed none;
    EXPECT_EQ(ChecksumFile::Load(testfiles::Utf8(dir.path() / "big.md5"), none).message, tooLarge);
#ifdef _WIN32
    const int notFound = ERROR_FILE_NOT_FOUND;
#else
    const int notFound = ENOENT;
#endif
    EXPECT_EQ(ChecksumFile::Load(testfiles::Utf8(dir.path() / "none.md5"), none).message,
              "文件不存在（" + OsFile::ErrorText(notFound) + "）");
}

TEST(WindowsNames, WhereANameLeads) {
    using ChecksumFile::Reach;
    const struct {
        std::string path;
        Reach reach;
        std::string host;
    } cases[] = {
        {"C:\\dl\\a.bin", Reach::LocalFile, ""},
        {"c:/dl/a.bin", Reach::LocalFile, ""},
        {"relative\\a.bin", Reach::LocalFile, ""},
        {"\\\\?\\C:\\dl\\a.bin", Reach::LocalFile, ""},
        {"//?/c:/dl/a.bin", Reach::LocalFile, ""},
        {"\\\\?\\Volume{0b1f7f2e-0000-0000-0000-100000000000}\\a.bin", Reach::LocalFile, ""},
        {"C:\\dl\\console.txt", Reach::LocalFile, ""},
        {"C:\\dl\\COM0", Reach::LocalFile, ""},
        {"C:\\dl\\com10.txt", Reach::LocalFile, ""},
        {"\\\\Server\\share\\a.bin", Reach::OtherMachine, "server"},
        {"//server/share/a.bin", Reach::OtherMachine, "server"},
        {"\\/server\\share", Reach::OtherMachine, "server"},
        {"\\\\server@SSL@443\\DavWWWRoot\\a", Reach::OtherMachine, "server@ssl@443"},
        {"\\\\10.0.0.1\\c$\\a", Reach::OtherMachine, "10.0.0.1"},
        {"\\\\?\\UNC\\server\\share\\a", Reach::OtherMachine, "server"},
        {"\\\\?\\unc\\Server\\share", Reach::OtherMachine, "server"},
        {"\\\\.\\UNC\\server\\share\\a", Reach::OtherMachine, "server"},
        {"//./UNC/server/share", Reach::OtherMachine, "server"},
        {"//?/UNC/server/share", Reach::OtherMachine, "server"},
        {"\\??\\UNC\\server\\share\\a", Reach::OtherMachine, "server"},
        {"\\\\?\\GLOBALROOT\\Device\\Mup\\server\\share\\a", Reach::OtherMachine, ""},
        {"\\\\.\\GlobalRoot\\Device\\LanmanRedirector\\server\\a", Reach::OtherMachine, ""},
        {"\\\\?\\GLOBAL\\UNC\\server\\share", Reach::OtherMachine, ""},
        {"\\\\\\share\\a", Reach::OtherMachine, ""},
        {"\\\\", Reach::OtherMachine, ""},
        {"\\\\.\\pipe\\listener", Reach::Device, ""},
        {"\\\\.\\PhysicalDrive0", Reach::Device, ""},
        {"\\\\?\\CONIN$", Reach::Device, ""},
        {"C:\\dl\\CON", Reach::Device, ""},
        {"C:\\dl\\nul.txt", Reach::Device, ""},
        {"C:\\dl\\COM1", Reach::Device, ""},
        {"C:\\dl\\lpt9 .md5", Reach::Device, ""},
        {"C:aux", Reach::Device, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChecksumFile::WindowsReach(c.path), c.reach) << c.path;
        EXPECT_EQ(ChecksumFile::WindowsHost(c.path), c.host) << c.path;
    }
}

// A list opened from a share may name files on that machine; nothing else leaves this one.
TEST(WindowsNames, AListOnAShareMayNameFilesThere) {
    using ChecksumFile::Reach;
    const struct {
        std::string folder, path;
        Reach reach;
    } cases[] = {
        {"\\\\srv\\share\\dl", "\\\\srv\\share\\dl\\a.bin", Reach::LocalFile},
        {"\\\\srv\\share\\dl", "\\\\SRV\\other\\a.bin", Reach::LocalFile},
        {"\\\\?\\UNC\\srv\\share", "\\\\srv\\share\\a.bin", Reach::LocalFile},
        {"\\\\srv\\share\\dl", "\\\\evil\\share\\a.bin", Reach::OtherMachine},
        {"\\\\srv\\share\\dl", "\\\\srv.evil.example\\share\\a.bin", Reach::OtherMachine},
        {"\\\\srv\\share\\dl", "\\\\?\\GLOBALROOT\\Device\\Mup\\srv\\share\\a", Reach::OtherMachine},
        {"\\\\srv\\share\\dl", "\\\\srv\\share\\dl\\CON", Reach::Device},
        {"C:\\dl", "\\\\srv\\share\\a.bin", Reach::OtherMachine},
        {"C:\\dl", "C:\\dl\\a.bin", Reach::LocalFile},
        {"\\\\\\x", "\\\\\\y", Reach::OtherMachine},
    };
    for (const auto& c : cases) EXPECT_EQ(ChecksumFile::ListedReach(c.folder, c.path), c.reach) << c.folder << " " << c.path;
}

TEST(ChecksumFileText, WhatIsUtf8) {
    const struct {
        std::string bytes;
        bool utf8;
    } cases[] = {
        {"", true},
        {"plain ascii\n", true},
        {"测试.bin", true},
        {"\xF0\x9F\x98\x80", true},           // beyond the BMP
        {"\xB2\xE2\xCA\xD4.bin", false},      // 测试 in GBK
        {"\xC0\xAF", false},                  // overlong '/'
        {"\xE0\x80\xAF", false},              // overlong
        {"\xED\xA0\x80", false},              // a surrogate
        {"\xF4\x90\x80\x80", false},          // past U+10FFFF
        {"\xE6\xB5", false},                  // cut short
        {"a\x80", false},                     // a stray continuation byte
        {"\xFF\xFE", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ChecksumFile::IsUtf8(c.bytes), c.utf8) << testing::PrintToString(c.bytes);
}

}  // namespace
