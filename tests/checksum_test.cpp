// Checksum files without a toolkit: reading md5sum's lines, writing them back, the names in
// them, folders made into lists, command-line names, the atomic save, and verify runs.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <mutex>
#include <new>
#include <stdexcept>
#include <set>
#include <sstream>
#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>

#include "OsCommandLine_win.h"
#endif

#include "ChecksumFile.h"
#include "DigestRun.h"
#include "FolderFiles.h"
#include "FormFiles.h"
#include "OsWrite.h"
#include "TestFiles.h"
#include "VerifyRun.h"
#include "NoDialogsHost.h"
#include "Texts.h"

using namespace Run;
namespace fs = std::filesystem;

namespace {

const std::string H = "900150983cd24fb0d6963f7d28e17f72";  // MD5("abc")
const std::string HU = "900150983CD24FB0D6963F7D28E17F72";

[[maybe_unused]] std::string bytesOf(const fs::path& p) { return p.string(); }

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

#ifndef _WIN32
// Runs a program (no shell) in a folder; its exit status, its output in out.
int runIn(const fs::path& folder, const std::vector<std::string>& argv, std::string& out) {
    // Everything the child needs is made before the fork: it may only make system calls.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int pipeFd[2];
    if (::pipe(pipeFd) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFd[1], 1);
        ::dup2(pipeFd[1], 2);
        ::close(pipeFd[0]);
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipeFd[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeFd[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFd[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

// --- reading ---------------------------------------------------------------------------

struct LineCase {
    std::string line;
    bool good;
    std::string name;  // when good
};

TEST(ChecksumFileParse, EachLineForm) {
    const LineCase table[] = {
        {H + "  a.txt", true, "a.txt"},                       // text mode
        {H + " *b c", true, "b c"},                           // binary mode, a space in the name
        {HU + "  upper", true, "upper"},                      // hex in upper case
        {H + "   lead", true, " lead"},                       // a name's own leading space stays
        {H + "  trail ", true, "trail "},                     // and its trailing space
        {"  " + H + "  indented", true, "indented"},          // blanks before the digest
        {H + "  a\\b", true, "a\\b"},                         // no leading backslash: taken as is
        {"\\" + H + "  a\\nb\\\\c\\r", true, "a\nb\\c\r"},   // md5sum's escapes
        {"\\" + H + " *\\\\", true, "\\"},
        {H + "  名字 空格.bin", true, "名字 空格.bin"},
        {H + "  \xff\xfe", true, "\xff\xfe"},                 // a name that is not UTF-8
        {"\\" + H + "  a\\tb", false, ""},                    // not an escape md5sum knows
        {"\\" + H + "  ends\\", false, ""},                   // a lone backslash at the end
        {H + "  ", false, ""},                                // no name
        {H + " x", false, ""},                                // no mode character
        {H + "\tx", false, ""},
        {H.substr(0, 31) + "  short", false, ""},             // 31 digits
        {H + "0  long", false, ""},                           // 33 digits
        {"g" + H.substr(1) + "  nothex", false, ""},
        {"MD5 (a.txt) = " + H, true, "a.txt"},                // the tagged form of md5sum --tag
        {H + "  nul" + std::string(1, '\0') + "in", false, ""},
        {std::string("\x01\x80\xff\x00\x7f junk", 10), false, ""},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(testing::Message() << "line [" << c.line << "]");
        const ChecksumFile::Parsed p = ChecksumFile::Parse(c.line);
        if (c.good) {
            ASSERT_EQ(p.entries.size(), 1u);
            EXPECT_EQ(p.entries[0].name, c.name);
            EXPECT_EQ(p.entries[0].hex, H);
            EXPECT_EQ(p.badCount, 0u);
        } else {
            EXPECT_TRUE(p.entries.empty());
            EXPECT_EQ(p.badCount, 1u);
            EXPECT_EQ(p.badLines, std::vector<std::size_t>{1});
        }
    }
}

// sha1sum, sha256sum and sha512sum lines, the tagged form of --tag and the BSD tools, each
// line by its own algorithm; lengths and tags that fit no algorithm are bad lines.
TEST(ChecksumFileParse, OtherAlgorithmsAndTheTaggedForm) {
    using ChecksumFile::Algorithm;
    const std::string S1 = "a9993e364706816aba3e25717850c26c9cd0d89d";
    const std::string S256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    const std::string S512 = std::string(64, 'd') + std::string(64, '0');
    std::string S256U = S256;
    for (char& c : S256U) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const struct {
        std::string line;
        bool good;
        std::string name;
        Algorithm algorithm;
        std::string hex;
    } table[] = {
        {S1 + "  a", true, "a", Algorithm::Sha1, S1},
        {S256 + " *b.iso", true, "b.iso", Algorithm::Sha256, S256},
        {S256U + "  up", true, "up", Algorithm::Sha256, S256},
        {S512 + "  c", true, "c", Algorithm::Sha512, S512},
        {"\\" + S256 + "  a\\nb", true, "a\nb", Algorithm::Sha256, S256},
        {"SHA256 (x (1).iso) = " + S256, true, "x (1).iso", Algorithm::Sha256, S256},
        {"SHA256 (a) = b) = " + S256U, true, "a) = b", Algorithm::Sha256, S256},
        {"SHA1 (s) = " + S1, true, "s", Algorithm::Sha1, S1},
        {"SHA512 (t t) = " + S512, true, "t t", Algorithm::Sha512, S512},
        {"\\MD5 (a\\\\b) = " + H, true, "a\\b", Algorithm::Md5, H},
        {std::string(56, 'a') + "  sha224", false, "", Algorithm::Md5, ""},   // no algorithm of 56 digits
        {std::string(96, 'a') + "  sha384", false, "", Algorithm::Md5, ""},
        {S256 + "0  long", false, "", Algorithm::Md5, ""},
        {"SHA384 (a) = " + std::string(96, 'a'), false, "", Algorithm::Md5, ""},  // an algorithm not known
        {"BLAKE2b (a) = " + S512, false, "", Algorithm::Md5, ""},
        {"sha256 (a) = " + S256, false, "", Algorithm::Md5, ""},                // tags are upper case
        {"SHA256 (a) = " + H, false, "", Algorithm::Md5, ""},                   // not SHA-256's length
        {"MD5 (a) = " + S256, false, "", Algorithm::Md5, ""},
        {"SHA256 () = " + S256, false, "", Algorithm::Md5, ""},                 // no name
        {"SHA256 (a) = " + S256 + " ", false, "", Algorithm::Md5, ""},
        {"SHA256(a)= " + S256, false, "", Algorithm::Md5, ""},
        {"SHA256 (a) " + S256, false, "", Algorithm::Md5, ""},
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
        }
    }
}

TEST(ChecksumFileNames, WhichNamesAreLists) {
    for (const char* name : {"x.md5", "x.Md5", "a/b.sha1", "b.SHA256", "c.sha512", "SHA256SUMS", "/r/SHA512SUMS",
                             "MD5SUMS", "sha1sums", "d/SHA256SUMS"})
        EXPECT_TRUE(FolderFiles::IsChecksumFileName(name)) << name;
    for (const char* name : {"md5", ".sha256", "x.md5.txt", "SHA256SUMS.gpg", "MYSHA256SUMS", "x.sha384", "sha256"})
        EXPECT_FALSE(FolderFiles::IsChecksumFileName(name)) << name;
    EXPECT_EQ(FormFiles::SavedAlgorithm("/a/sums.SHA256"), ChecksumFile::Algorithm::Sha256);
    EXPECT_EQ(FormFiles::SavedAlgorithm("/a/sums.md5"), ChecksumFile::Algorithm::Md5);
    EXPECT_EQ(FormFiles::SavedAlgorithm("/a/sha256"), ChecksumFile::Algorithm::Md5);
}

// The kinds of checksum list are defined once (FolderFiles): the verify dialog offers each,
// the installer associates each suffix, the save dialog's types give their own suffix.
TEST(ChecksumFileNames, DialogsAndInstallerOfferEveryKindOfList) {
    std::vector<std::string> kinds;
    for (std::string_view suffix : FolderFiles::ChecksumSuffixes()) kinds.push_back(std::string("*").append(suffix));
    for (std::string_view name : FolderFiles::ChecksumListNames()) {
        std::string upper(name);
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        kinds.push_back(upper);
    }
    const auto verify = FormFiles::ChecksumFilters(false, false);
    ASSERT_EQ(verify.size(), 2u);
    EXPECT_EQ(verify[0].text, std::string_view(Texts::ChecksumListsFilterText));
    EXPECT_EQ(verify[0].patterns, kinds);
    std::set<ChecksumFile::Algorithm> algorithms;
    for (const std::string& pattern : verify[0].patterns) {
        // A name the pattern matches: "*.md5" x.md5, "MD5SUMS" itself.
        const std::string name = pattern.starts_with("*") ? "/d/x" + pattern.substr(1) : "/d/" + pattern;
        EXPECT_TRUE(FormFiles::IsChecksumFile(name)) << name;
        const auto algorithm = FormFiles::ListNameAlgorithm(name);
        ASSERT_TRUE(algorithm) << pattern;
        algorithms.insert(*algorithm);
    }
    EXPECT_EQ(algorithms.size(), 4u);
    EXPECT_EQ(verify[1].patterns, std::vector<std::string>{"*"});
    EXPECT_EQ(FormFiles::ChooseFilesFilters()[0].patterns, std::vector<std::string>{"*.*"});

    // Saving: each type's suffix is its pattern's, and names the format it saves.
    for (const bool sha256 : {false, true}) {
        const auto save = FormFiles::ChecksumFilters(true, sha256);
        ASSERT_EQ(save.size(), sha256 ? 3u : 2u);
        EXPECT_EQ(save.front().suffix, "md5");
        EXPECT_EQ(save.back().patterns, std::vector<std::string>{"*"});
        EXPECT_EQ(save.back().suffix, "md5");
        for (std::size_t k = 0; k + 1 < save.size(); ++k) {
            ASSERT_EQ(save[k].patterns.size(), 1u);
            EXPECT_EQ(save[k].patterns[0], "*." + std::string(save[k].suffix));
        }
        if (sha256) {
            EXPECT_EQ(FormFiles::SavedAlgorithm("/d/x." + std::string(save[1].suffix)), ChecksumFile::Algorithm::Sha256);
        }
    }

    // The installer's table of types: one line a suffix, in the same order.
    std::ifstream in(FILEMD5_INSTALLER_TYPES);
    ASSERT_TRUE(in) << FILEMD5_INSTALLER_TYPES;
    std::vector<std::string> associated;
    for (std::string line; std::getline(in, line);) {
        const std::size_t at = line.find("${DO} \"");
        if (at == std::string::npos) continue;
        const std::size_t from = at + 7;
        associated.push_back(line.substr(from, line.find('"', from) - from));
    }
    EXPECT_EQ(associated, std::vector<std::string>(FolderFiles::ChecksumSuffixes().begin(),
                                                   FolderFiles::ChecksumSuffixes().end()));
}

TEST(ChecksumFileNames, FilterPatternsAreThoseInTheLastParentheses) {
    const struct {
        std::string_view text;
        std::vector<std::string> patterns;
    } table[] = {{"所有文件(*.*)", {"*.*"}},
                 {"a (b) (*.x  Y)", {"*.x", "Y"}},
                 {"no patterns", {}},
                 {"odd )(", {}},
                 {"empty()", {}}};
    for (const auto& c : table) EXPECT_EQ(FormFiles::FilterPatterns(c.text), c.patterns) << c.text;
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

// --- writing and names -------------------------------------------------------------------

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

// Names, folders and the command line as POSIX paths; the MD5 of names is what Windows shares.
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

// --- folders and the command line ----------------------------------------------------------

TEST(FolderFilesExpand, RegularFilesInNameOrderWithoutFollowingFolderLinks) {
    testfiles::ScratchDir dir;
    const fs::path top = dir.path() / "top";
    fs::create_directories(top / "b" / "deep");
    fs::create_directories(top / "a");
    dir.Write("top/c", "c", 1);
    dir.Write("top/B", "B", 1);
    dir.Write("top/a/1", "1", 1);
    dir.Write("top/b/deep/2", "2", 1);
    dir.Write("top/b/0", "0", 1);
    dir.Fifo("top/pipe");
    fs::create_symlink(top, top / "b" / "loop");          // a loop, not followed
    fs::create_symlink(top / "c", top / "linked-file");   // a link to a file counts
    fs::create_symlink(top / "gone", top / "dangling");   // points nowhere: left out
    const fs::path single = dir.Write("single", "s", 1);
    const std::string missing = (dir.path() / "missing").string();

    const auto listing = FolderFiles::List({bytesOf(single), bytesOf(top), missing});
    const std::vector<std::string> expected = {
        bytesOf(single),
        bytesOf(top / "B"),
        bytesOf(top / "a" / "1"),
        bytesOf(top / "b" / "0"),
        bytesOf(top / "b" / "deep" / "2"),
        bytesOf(top / "c"),
        bytesOf(top / "linked-file"),
    };
    EXPECT_EQ(listing.files.ToVector(), expected);
    EXPECT_EQ(listing.missing, std::vector<std::string>{missing});  // reported, not run over
    EXPECT_TRUE(listing.unreadable.empty());
    EXPECT_EQ(listing.loops, std::vector<std::string>{bytesOf(top / "b" / "loop")});  // named, not entered
    EXPECT_EQ(FolderFiles::Expand({bytesOf(single), bytesOf(top), missing}), expected);
}

// A folder that cannot be opened, named or inside a named one, is kept apart with its reason;
// the rest of the names still give their files.
fs::path g_refusedFolder;
TEST(FolderFilesExpand, FoldersThatCannotBeReadAreReportedWithTheirReason) {
    testfiles::ScratchDir dir;
    fs::create_directories(dir.path() / "top" / "closed");
    fs::create_directories(dir.path() / "shut");
    dir.Write("top/open", "o", 1);
    dir.Write("top/closed/inside", "i", 1);
    dir.Write("shut/inside", "i", 1);
    static fs::path s_shut;
    g_refusedFolder = dir.path() / "top" / "closed";
    s_shut = dir.path() / "shut";
    FolderFiles::ForTests::SetFolderFailureHook(
        [](const fs::path& p) { return p == g_refusedFolder || p == s_shut ? EACCES : 0; });
    const auto listing = FolderFiles::List({bytesOf(dir.path() / "shut"), bytesOf(dir.path() / "top"),
                                            bytesOf(dir.path() / "nosuch")});
    FolderFiles::ForTests::SetFolderFailureHook(nullptr);
    EXPECT_EQ(listing.files.ToVector(), std::vector<std::string>{bytesOf(dir.path() / "top" / "open")});
    ASSERT_EQ(listing.unreadable.size(), 2u);
    EXPECT_EQ(listing.unreadable[0].name, bytesOf(dir.path() / "shut"));
    EXPECT_EQ(listing.unreadable[1].name, bytesOf(g_refusedFolder));
    EXPECT_EQ(listing.unreadable[1].error.kind, OsFile::ErrorKind::NoPermission);

    // What the user is told: the names not found as the dialog says it, then the folders.
    const std::string denied = OsFile::ErrorText(EACCES);
    EXPECT_EQ(FormFiles::NotOpenedMessage(listing),
              "找不到文件：\n" + bytesOf(dir.path() / "nosuch") + "\n\n无法打开文件夹：\n" + bytesOf(dir.path() / "shut") +
                  "：没有读取权限（" + denied + "）\n" + bytesOf(g_refusedFolder) + "：没有读取权限（" + denied + "）");
    // A long list is cut, and says how many more; a name with a line break keeps to its line.
    FolderFiles::Listing many;
    for (int k = 0; k < 5; ++k) many.missing.push_back("n" + std::to_string(k));
    many.missing.push_back("a\nb");
    EXPECT_EQ(FormFiles::NotOpenedMessage(many, 3), "找不到文件：\nn0\nn1\nn2\n……另有 3 个");
    EXPECT_EQ(FormFiles::NotOpenedMessage(many, 10), "找不到文件：\nn0\nn1\nn2\nn3\nn4\na\\nb");
    EXPECT_EQ(FormFiles::NotOpenedMessage({}), "");
}

TEST(FormFilesCommandLine, NamesAreBytesMadeAbsolute) {
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> names;
    } table[] = {
        {{"filemd5"}, {}},
        {{"filemd5", "a", "/abs/b", "sub/../c"}, {"/home/u/a", "/abs/b", "/home/u/c"}},
        {{"filemd5", "--", "-x", "--"}, {"/home/u/-x", "/home/u/--"}},
        {{"filemd5", "", "\xff.bin"}, {"/home/u/\xff.bin"}},
        {{"filemd5", "list.MD5"}, {"/home/u/list.MD5"}},
    };
    for (const auto& c : table) EXPECT_EQ(FormFiles::NamesFromCommandLine(c.args, "/home/u"), c.names);
    EXPECT_TRUE(FolderFiles::IsChecksumFileName("x.Md5"));
    EXPECT_FALSE(FolderFiles::IsChecksumFileName("md5"));
    EXPECT_FALSE(FolderFiles::IsChecksumFileName("x.md5.txt"));
}
#endif

#ifdef _WIN32
// Windows leaves wildcards to the program: they match in the last part of a name only, in
// name order without case, with the typed folder kept in front.
TEST(CommandLineWildcards, MatchesInNameOrder) {
    testfiles::ScratchDir dir;
    fs::create_directories(dir.path() / "sub.txt");
    for (const char* name : {"b.TXT", "a.txt", "中.txt", "ab.txtx", "c.md5", "sub.txt/inner.txt"}) dir.Write(name, "x", 1);
    const std::string d = dir.path().string() + "\\";
    const struct {
        std::string pattern;
        std::vector<std::string> names;
    } table[] = {
        {d + "*.txt", {d + "a.txt", d + "b.TXT", d + "sub.txt", d + "中.txt"}},
        {d + "?.txt", {d + "a.txt", d + "b.TXT", d + "中.txt"}},
        {d + "a*", {d + "a.txt", d + "ab.txtx"}},
        {d + "*.none", {}},
        {d + "*\\inner.txt", {}},  // no wildcards in a folder part
        {dir.path().generic_string() + "/sub.txt/*", {dir.path().generic_string() + "/sub.txt/inner.txt"}},
    };
    for (const auto& c : table) EXPECT_EQ(OsCommandLine::MatchingNames(c.pattern), c.names) << c.pattern;
}
#endif

// --- saving ------------------------------------------------------------------------------

TEST(OsWriteReplace, AFailureLeavesTheOldFileAndNoOther) {
    testfiles::ScratchDir dir;
    const fs::path target = dir.Write("sums.md5", "old\n", 4);
    OsWrite::FailWritesForTests(OsWrite::ErrDiskFull());
    const OsFile::Error e = OsWrite::ReplaceFileContents(target, std::string(100000, 'x'));
    OsWrite::FailWritesForTests(0);
    EXPECT_TRUE(static_cast<bool>(e));
    EXPECT_EQ(e.code, OsWrite::ErrDiskFull());
    EXPECT_EQ(readAll(target), "old\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    EXPECT_FALSE(OsWrite::ReplaceFileContents(target, "new\n"));
    EXPECT_EQ(readAll(target), "new\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    EXPECT_TRUE(static_cast<bool>(OsWrite::ReplaceFileContents(dir.path() / "no-such-folder" / "x.md5", "x")));
}

#ifndef _WIN32
// Saving over a file keeps what the file was: its mode, its owner and group, and a symbolic
// link stays a link with its target replaced.
TEST(OsWriteReplace, KeepsModeOwnerAndLinks) {
    testfiles::ScratchDir dir, other;
    const auto statOf = [](const fs::path& p) {
        struct stat st {};
        EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
        return st;
    };
    const fs::path shared = dir.Write("shared.md5", "old\n", 4);
    ::chmod(shared.c_str(), 0640);
    ASSERT_FALSE(OsWrite::ReplaceFileContents(shared, "new\n"));
    EXPECT_EQ(readAll(shared), "new\n");
    EXPECT_EQ(statOf(shared).st_mode & 07777, 0640u);

    // Through a relative link in another folder: the target is replaced, the link stays, and
    // no temporary file is left in either folder.
    const fs::path real = other.Write("real.md5", "old\n", 4);
    ::chmod(real.c_str(), 0604);
    const fs::path link = dir.path() / "link.md5";
    fs::create_symlink(fs::relative(real, dir.path()), link);
    ASSERT_FALSE(OsWrite::ReplaceFileContents(link, "through\n"));
    EXPECT_TRUE(S_ISLNK(statOf(link).st_mode));
    EXPECT_EQ(readAll(real), "through\n");
    EXPECT_EQ(statOf(real).st_mode & 07777, 0604u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
    EXPECT_EQ(std::distance(fs::directory_iterator(other.path()), fs::directory_iterator()), 1);
    // A link to a file not there yet creates it.
    const fs::path dangling = dir.path() / "dangling.md5";
    fs::create_symlink("made.md5", dangling);
    ASSERT_FALSE(OsWrite::ReplaceFileContents(dangling, "made\n"));
    EXPECT_EQ(readAll(dir.path() / "made.md5"), "made\n");
    EXPECT_TRUE(S_ISLNK(statOf(dangling).st_mode));

    if (::geteuid() != 0) GTEST_SKIP() << "giving a file another owner needs root";
    // Another user's private list stays theirs and private.
    const fs::path theirs = dir.Write("theirs.md5", "old\n", 4);
    ASSERT_EQ(::chown(theirs.c_str(), 4321, 4322), 0);
    ASSERT_EQ(::chmod(theirs.c_str(), 0600), 0);
    ASSERT_FALSE(OsWrite::ReplaceFileContents(theirs, "new\n"));
    EXPECT_EQ(readAll(theirs), "new\n");
    EXPECT_EQ(statOf(theirs).st_uid, 4321u);
    EXPECT_EQ(statOf(theirs).st_gid, 4322u);
    EXPECT_EQ(statOf(theirs).st_mode & 07777, 0600u);

    // Where the owner cannot be kept (a user who is not root), nothing is replaced.
    OsWrite::FailOwnerForTests(EPERM);
    const OsFile::Error e = OsWrite::ReplaceFileContents(theirs, "mine\n");
    OsWrite::FailOwnerForTests(0);
    EXPECT_EQ(e.code, OsWrite::OwnerNotKept);
    EXPECT_EQ(readAll(theirs), "new\n");
    EXPECT_EQ(statOf(theirs).st_uid, 4321u);
    EXPECT_EQ(FormFiles::SaveFailureReason(e), "不能保留原文件的所有者，未替换（" + OsFile::ErrorText(EPERM) + "）");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 5);
}

// Save failures read as read failures do: a Chinese reason, the system's text after it.
TEST(OsWriteReplace, FailuresReadInChinese) {
    testfiles::ScratchDir dir;
    const struct {
        int code;
        std::string reason;
    } table[] = {
        {EACCES, "没有写入权限"}, {EROFS, "没有写入权限"}, {ENOENT, "文件夹不存在"},
        {ENOSPC, "磁盘空间不足"}, {EISDIR, "这是文件夹，不是文件"}, {EIO, "无法写入"},
    };
    const fs::path target = dir.Write("sums.md5", "old\n", 4);
    for (const auto& c : table) {
        OsWrite::FailWritesForTests(c.code);
        const OsFile::Error e = OsWrite::ReplaceFileContents(target, "new\n");
        OsWrite::FailWritesForTests(0);
        EXPECT_EQ(FormFiles::SaveFailureReason(e), c.reason + "（" + OsFile::ErrorText(c.code) + "）") << c.code;
    }
    // Real failures, not injected: a folder that is not there, a folder as the target.
    EXPECT_EQ(FormFiles::SaveFailureReason(OsWrite::ReplaceFileContents(dir.path() / "nosuch" / "x.md5", "x")),
              "文件夹不存在（" + OsFile::ErrorText(ENOENT) + "）");
    EXPECT_EQ(FormFiles::SaveFailureReason(OsWrite::ReplaceFileContents(dir.path(), "x")),
              "这是文件夹，不是文件（" + OsFile::ErrorText(EISDIR) + "）");
    EXPECT_EQ(readAll(target), "old\n");
}
#endif

#ifdef _WIN32
std::wstring longForm(const fs::path& p) { return L"\\\\?\\" + fs::absolute(p).wstring(); }

std::string readLong(const fs::path& p) {
    HANDLE h = ::CreateFileW(longForm(p).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<cannot open>";
    std::string bytes(4096, '\0');
    DWORD got = 0;
    ::ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    ::CloseHandle(h);
    bytes.resize(got);
    return bytes;
}

// Where reading works, saving works: a path far over 260 characters, in plain and \\?\ form.
TEST(OsWriteReplace, PathsOverTheClassicLimit) {
    testfiles::ScratchDir dir;
    fs::path folder = dir.path();
    for (int k = 0; k < 4; ++k) {
        folder /= std::string(80, static_cast<char>('a' + k));
        ASSERT_TRUE(::CreateDirectoryW(longForm(folder).c_str(), nullptr)) << ::GetLastError();
    }
    const fs::path target = folder / "sums.md5";
    ASSERT_GT(target.wstring().size(), 330u);
    EXPECT_FALSE(OsWrite::ReplaceFileContents(target, "first\n")) << "new";
    EXPECT_EQ(readLong(target), "first\n");
    EXPECT_FALSE(OsWrite::ReplaceFileContents(target, "second\n")) << "replaced";
    EXPECT_EQ(readLong(target), "second\n");
    EXPECT_FALSE(OsWrite::ReplaceFileContents(fs::path(longForm(target)), "third\n")) << "prefixed";
    EXPECT_EQ(readLong(target), "third\n");
    // Nothing else was left in the folder.
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((longForm(folder) + L"\\*").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    int names = 0;
    do names += data.cFileName[0] != L'.';
    while (::FindNextFileW(find, &data));
    ::FindClose(find);
    EXPECT_EQ(names, 1);
    std::error_code ec;
    fs::remove_all(fs::path(longForm(dir.path() / std::string(80, 'a'))), ec);
}

// A save over a file keeps what the file was besides its bytes: here its attributes.
TEST(OsWriteReplace, TheReplacedFilesAttributesStay) {
    testfiles::ScratchDir dir;
    const fs::path target = dir.Write("sums.md5", "old\n", 4);
    ASSERT_TRUE(::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    ASSERT_FALSE(OsWrite::ReplaceFileContents(target, "new\n"));
    EXPECT_EQ(readAll(target), "new\n");
    EXPECT_NE(::GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

// The link's record as the system keeps it (false: not a link, or links cannot be read here).
bool isSymbolicLink(const fs::path& link) {
    HANDLE h = ::CreateFileW(link.c_str(), 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    std::vector<char> record(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD got = 0;
    const bool read = ::DeviceIoControl(h, FSCTL_GET_REPARSE_POINT, nullptr, 0, record.data(),
                                        static_cast<DWORD>(record.size()), &got, nullptr);
    ::CloseHandle(h);
    return read && got >= sizeof(ULONG) && *reinterpret_cast<const ULONG*>(record.data()) == IO_REPARSE_TAG_SYMLINK;
}

// A link is written through: its target gets the bytes, the link stays a link.
TEST(OsWriteReplace, ALinkIsWrittenThrough) {
    testfiles::ScratchDir dir;
    const fs::path real = dir.Write("real.md5", "old\n", 4);
    const fs::path link = dir.path() / "link.md5";
    if (!::CreateSymbolicLinkW(link.c_str(), real.c_str(), 0) || !isSymbolicLink(link))
        GTEST_SKIP() << "no symbolic links here";  // Wine 8 makes them but cannot read them back
    ASSERT_FALSE(OsWrite::ReplaceFileContents(link, "new\n"));
    EXPECT_EQ(readAll(real), "new\n");
    EXPECT_TRUE(isSymbolicLink(link));
}

// Save failures say what went wrong in the window's words.
TEST(OsWriteReplace, FailuresHaveTheirKind) {
    testfiles::ScratchDir dir;
    EXPECT_EQ(OsWrite::ReplaceFileContents(dir.path() / "no-such-folder" / "x.md5", "x").kind,
              OsFile::ErrorKind::NotFound);
    const fs::path held = dir.Write("held.md5", "old\n", 4);
    HANDLE h = ::CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const OsFile::Error e = OsWrite::ReplaceFileContents(held, "new\n");
    ::CloseHandle(h);
    EXPECT_EQ(e.kind, OsFile::ErrorKind::InUse) << e.code << " " << e.text;
    EXPECT_EQ(readAll(held), "old\n");
}
#endif

class TestHost final : public NoDialogsHost {
public:
    explicit TestHost(TDigestRun& run) : run_(run) {}
    TDigestRun& Run() override { return run_; }
    std::optional<std::string> ChooseSaveFile() override { return saveTo; }
    void ShowMessage(const std::string& text, bool error) override { messages.push_back({text, error}); }
    std::optional<std::string> saveTo;
    std::vector<std::pair<std::string, bool>> messages;

private:
    TDigestRun& run_;
};

// The digest a log entry shows, read back from its lines as a user reads it: what the
// record of logged digests must answer for every line of the entry.
std::optional<std::string> DigestInEntry(const std::vector<std::string>& lines) {
    constexpr std::string_view prefix = "生成MD5校验值：";
    for (const std::string& line : lines)
        if (line.starts_with(prefix)) return line.substr(prefix.size());
    return std::nullopt;
}

// A save that fails says why in the window's words, with the system's text after them.
TEST(SaveChecksums, AFailureSaysWhyInChinese) {
    TDigestRun run;
    testfiles::ScratchDir dir;
    run.LoggedDigests().Clear();
    run.LoggedDigests().Add((dir.path() / "a").string(), H);
    TestHost host(run);
    host.saveTo = (dir.path() / "no-such-folder" / "sums.md5").string();
    FormFiles::SaveChecksums(host);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_TRUE(host.messages[0].second);
    const std::string head = "无法保存MD5文件：" + *host.saveTo + "\n";
    ASSERT_EQ(host.messages[0].first.rfind(head, 0), 0u) << host.messages[0].first;
    const std::string reason = host.messages[0].first.substr(head.size());
#ifdef _WIN32
    EXPECT_EQ(reason.rfind("文件夹不存在（", 0), 0u) << reason;
#else
    bool known = false;
    for (const char* said : {"文件夹不存在（", "无法写入（"}) known = known || reason.rfind(said, 0) == 0;
    EXPECT_TRUE(known) << reason;
#endif
    EXPECT_EQ(reason.back(), '\x89') << reason;  // the system's text closes in "）"
    run.LoggedDigests().Clear();
}

#ifndef _WIN32
// Saved, then checked by md5sum itself; the files' names are as awkward as names get.
TEST(SaveChecksums, MdsumAcceptsTheFileUnchanged) {
    TDigestRun run;
    testfiles::ScratchDir dir, elsewhere;
    const fs::path sub = dir.path() / "子 folder";
    fs::create_directories(sub);
    const std::vector<fs::path> files = {
        dir.Write("with space.txt", "abc", 3),
        dir.Write("中文名.bin", testfiles::RandomBytes(5000, 3)),
        dir.Write("new\nline", "x", 1),
        dir.Write("back\\slash", "y", 1),
        dir.Write("子 folder/inner", "z", 1),
        elsewhere.Write("far", "far", 3),
    };
    run.LoggedDigests().Clear();
    for (const auto& f : files) {
        const std::string data = readAll(f);
        run.LoggedDigests().Add(f.string(), testfiles::ReferenceHex(data.data(), data.size()));
    }
    run.LoggedDigests().Add((dir.path() / "failed").string(), "");
    TestHost host(run);
    // Saved in the scratch folder: the file elsewhere gets its absolute name.
    const fs::path saved = sub / ".." / "sums.md5";
    host.saveTo = saved.string();
    FormFiles::SaveChecksums(host);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_FALSE(host.messages[0].second) << host.messages[0].first;
    EXPECT_NE(host.messages[0].first.find("1 个读取失败的文件没有写入"), std::string::npos) << host.messages[0].first;

    const std::string text = readAll(saved);
    EXPECT_NE(text.find("  with space.txt\n"), std::string::npos);
    EXPECT_NE(text.find("  " + (elsewhere.path() / "far").string() + "\n"), std::string::npos);
    EXPECT_EQ(text.find("failed"), std::string::npos);
    std::string out;
    EXPECT_EQ(runIn(dir.path(), {"md5sum", "-c", "--strict", "sums.md5"}, out), 0) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 6) << out;

    // And read back by the program's own parser, to the same files.
    const auto list = VerifyList(saved.string(), ChecksumFile::Parse(text));
    ASSERT_EQ(list.size(), files.size());
    for (std::size_t k = 0; k < files.size(); ++k) EXPECT_EQ(list[k].FileName, files[k].lexically_normal().string());

    run.LoggedDigests().Clear();
    host.messages.clear();
    FormFiles::SaveChecksums(host);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].first, "日志里还没有可保存的MD5值。");
}
#endif

// --- verify runs -------------------------------------------------------------------------

class LogWindow final : public RunWindow {
public:
    void ShowFileName(const std::string&) override {}
    void SetBarMaximum(std::int64_t) override {}
    void AppendLog(const std::vector<std::string>& lines) override {
        std::lock_guard<std::mutex> g(lock_);
        entries_.push_back(lines);
    }
    void DigestProgress(const Engine::Progress&) override {}
    void ShowPlace(std::size_t number, std::size_t count) override {
        std::lock_guard<std::mutex> g(lock_);
        places_.push_back(std::to_string(number) + "/" + std::to_string(count));
    }
    std::vector<std::vector<std::string>> Entries() {
        std::lock_guard<std::mutex> g(lock_);
        return entries_;
    }
    std::vector<std::string> Places() {
        std::lock_guard<std::mutex> g(lock_);
        return places_;
    }

private:
    std::mutex lock_;
    std::vector<std::vector<std::string>> entries_;
    std::vector<std::string> places_;
};

TEST(VerifyRun, GoodChangedMissingAndBadLines) {
    TDigestRun run;
    testfiles::ScratchDir dir;
    const fs::path good = dir.Write("good", "abc", 3);
    const fs::path changed = dir.Write("changed", "abd", 3);
    const std::string sums = H + "  good\n" + H + " *changed\nnot a line\n" + H + "  missing\n";
    const fs::path list = dir.Write("list.md5", sums.data(), sums.size());
    TestHost host(run);
    ASSERT_TRUE(FormFiles::LoadChecksumFile(list.string(), host));
    EXPECT_TRUE(host.messages.empty());
    LogWindow window;
    ASSERT_TRUE(run.StartRun(window).Started());
    ASSERT_TRUE(run.WaitForWorkerEnd(std::chrono::seconds(30)));

    const auto entries = window.Entries();
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0], (std::vector<std::string>{"校验文件： " + list.string(), "列出的文件：3 个",
                                                    "格式不对的行：1 行（第 3 行），未校验", ""}));
    EXPECT_EQ(entries[1], (std::vector<std::string>{"文件： " + good.string(), "文件大小：3B",
                                                    "生成MD5校验值：" + HU, "校验结果：一致", ""}));
    ASSERT_EQ(entries[2].size(), 5u);
    EXPECT_EQ(entries[2][0], "文件： " + changed.string());
    EXPECT_NE(entries[2][2], "生成MD5校验值：" + HU);
    EXPECT_EQ(entries[2][3], "校验结果：不一致（应为 " + HU + "）");
    ASSERT_EQ(entries[3].size(), 3u);
    EXPECT_EQ(entries[3][0], "文件： " + (dir.path() / "missing").string());
    EXPECT_TRUE(entries[3][1].starts_with("读取失败：文件不存在")) << entries[3][1];
    EXPECT_EQ(entries[4], (std::vector<std::string>{"校验合计：一致 1，不一致 1，无法读取 1", ""}));
    EXPECT_EQ(window.Places(), (std::vector<std::string>{"1/3", "2/3", "3/3"}));
    // "复制MD5值" on any line of the log copies what the entry there shows, and nothing on
    // an entry's closing empty line or where the entry has no digest.
    std::uint64_t line = 0;
    for (const auto& entry : entries)
        for (const std::string& text : entry)
            EXPECT_EQ(run.LoggedDigests().DigestAtLine(line++), text.empty() ? std::nullopt : DigestInEntry(entry))
                << "line " << line - 1 << ": " << text;
    EXPECT_EQ(run.LoggedDigests().DigestAtLine(line), std::nullopt);
    EXPECT_EQ(run.LoggedDigests().DigestAtLine(4), HU);  // the name line of the good file's entry

    // Another run over the same list: every file has its entry, the failure too, so only the
    // totals come again, still counting the whole list; no header again.
    dir.Write("missing", "abc", 3);
    LogWindow again;
    ASSERT_TRUE(run.StartRun(again).Started());
    ASSERT_TRUE(run.WaitForWorkerEnd(std::chrono::seconds(30)));
    const auto more = again.Entries();
    ASSERT_EQ(more.size(), 1u);
    EXPECT_EQ(more[0][0], "校验合计：一致 1，不一致 1，无法读取 1");

    // Loading the checksum file again tries every file again.
    ASSERT_TRUE(FormFiles::LoadChecksumFile(list.string(), host));
    LogWindow reloaded;
    ASSERT_TRUE(run.StartRun(reloaded).Started());
    ASSERT_TRUE(run.WaitForWorkerEnd(std::chrono::seconds(30)));
    const auto all = reloaded.Entries();
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[3][0], "文件： " + (dir.path() / "missing").string());
    EXPECT_EQ(all[3][3], "校验结果：一致");
    EXPECT_EQ(all[4][0], "校验合计：一致 2，不一致 1，无法读取 0");
}

#ifndef _WIN32
// Lists of every kind, written by sha1sum, sha256sum, sha512sum and md5sum themselves (plain
// and --tag), mixed in one file with a SHA-224 line and a SHA-384 tagged line, which no
// algorithm here fits: each listed file is checked by its own line's algorithm, the two lines
// are counted as bad, and nothing unchecked is called a match.
TEST(VerifyRun, MixedListsWrittenByTheToolsThemselves) {
    TDigestRun run;
    testfiles::ScratchDir dir;
    dir.Write("a b.txt", "abc", 3);
    dir.Write("中文.bin", testfiles::RandomBytes(5000, 9));
    dir.Write("big", testfiles::RandomBytes((5 << 20) + 17, 10));  // read in pieces by a second thread
    const std::vector<std::string> names = {"a b.txt", "中文.bin", "big"};
    const std::vector<std::vector<std::string>> tools = {
        {"sha1sum"},          {"sha256sum"},        {"sha512sum", "-b"}, {"md5sum", "--tag"},
        {"sha256sum", "--tag"}, {"sha512sum", "--tag"}, {"sha1sum", "--tag"}};
    std::string list;
    for (auto argv : tools) {
        argv.insert(argv.end(), names.begin(), names.end());
        std::string out;
        ASSERT_EQ(runIn(dir.path(), argv, out), 0) << out;
        list += out;
    }
    std::string sha224, sha384;
    ASSERT_EQ(runIn(dir.path(), {"sha224sum", "a b.txt"}, sha224), 0);
    ASSERT_EQ(runIn(dir.path(), {"sha384sum", "--tag", "a b.txt"}, sha384), 0);
    const std::string wrongSha1 = "a9993e364706816aba3e25717850c26c9cd0d89e";  // SHA-1("abc"), last digit changed
    list += sha224 + sha384 + wrongSha1 + "  a b.txt\n" +
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad  gone\n";
    const fs::path sums = dir.Write("SHA256SUMS", list.data(), list.size());
    EXPECT_TRUE(FormFiles::IsChecksumFile(sums.string()));

    TestHost host(run);
    ASSERT_TRUE(FormFiles::LoadChecksumFile(sums.string(), host));
    LogWindow window;
    ASSERT_TRUE(run.StartRun(window).Started());
    ASSERT_TRUE(run.WaitForWorkerEnd(std::chrono::seconds(60)));
    const auto entries = window.Entries();
    ASSERT_EQ(entries.size(), 1u + 23u + 1u);
    EXPECT_EQ(entries[0][1], "列出的文件：23 个");
    EXPECT_EQ(entries[0][2], "格式不对的行：2 行（第 22、23 行），未校验");
    const char* shaLines[] = {"生成SHA1校验值：", "生成SHA256校验值：", "生成SHA512校验值：", nullptr,
                              "生成SHA256校验值：", "生成SHA512校验值：", "生成SHA1校验值："};
    for (std::size_t k = 0; k < 21; ++k) {
        const auto& e = entries[1 + k];
        SCOPED_TRACE(testing::Message() << "entry " << k << ": " << e[0]);
        EXPECT_EQ(e[0], "文件： " + (dir.path() / names[k % 3]).string());
        EXPECT_TRUE(e[2].starts_with("生成MD5校验值："));
        if (const char* sha = shaLines[k / 3]) {
            ASSERT_EQ(e.size(), 6u);
            EXPECT_TRUE(e[3].starts_with(sha)) << e[3];
        } else {
            ASSERT_EQ(e.size(), 5u);
        }
        EXPECT_EQ(e[e.size() - 2], "校验结果：一致");
    }
    // The SHA-256 line shows the digest sha256sum listed, in upper case.
    std::string listed = list.substr(list.find('\n', list.find('\n', list.find('\n') + 1) + 1) + 1, 64);
    for (char& c : listed) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(entries[4][3], "生成SHA256校验值：" + listed);
    EXPECT_EQ(entries[22][4], "校验结果：不一致（应为 A9993E364706816ABA3E25717850C26C9CD0D89E）");
    EXPECT_TRUE(entries[23][1].starts_with("读取失败：文件不存在")) << entries[23][1];
    EXPECT_EQ(entries[24][0], "校验合计：一致 21，不一致 1，无法读取 1");
}

// With SHA-256 on, the saved .sha256 file is sha256sum's and .md5 stays md5sum's; a file
// logged without SHA-256 is left out of the first and said so.
TEST(SaveChecksums, Sha256sumAndMd5sumAcceptTheSavedFiles) {
    TDigestRun run;
    testfiles::ScratchDir dir;
    const std::vector<fs::path> files = {dir.Write("with space.txt", "abc", 3), dir.Write("中文名.bin", testfiles::RandomBytes(5000, 4)),
                                         dir.Write("new\nline", "x", 1), dir.Write("back\\slash", "y", 1)};
    run.LoggedDigests().Clear();
    LogWindow window;
    for (const auto& f : files) {
        Verdict verdict = Verdict::None;
        ASSERT_TRUE(run.DigestOneFile(window, TListEntry{f.string(), false, {}, Verdict::None}, verdict, RunOptions{true}));
    }
    run.LoggedDigests().Add((dir.path() / "md5 only").string(), H);
    for (const auto& e : window.Entries()) {
        ASSERT_EQ(e.size(), 5u);
        EXPECT_TRUE(e[3].starts_with("生成SHA256校验值：")) << e[3];
        EXPECT_EQ(e[3].size(), std::string("生成SHA256校验值：").size() + 64);
    }
    TestHost host(run);
    host.saveTo = (dir.path() / "sums.sha256").string();
    FormFiles::SaveChecksums(host);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].first, "已保存 4 个文件的SHA-256值：" + *host.saveTo + "\n1 个没有SHA-256值的文件没有写入。");
    std::string out;
    EXPECT_EQ(runIn(dir.path(), {"sha256sum", "-c", "--strict", "sums.sha256"}, out), 0) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 4) << out;
    for (const ChecksumFile::Entry& e : ChecksumFile::Parse(readAll(*host.saveTo)).entries)
        EXPECT_EQ(e.algorithm, ChecksumFile::Algorithm::Sha256);

    fs::remove(dir.path() / "md5 only");
    run.LoggedDigests().Add((dir.path() / "md5 only").string(), {});  // now a failure: left out of both
    host.saveTo = (dir.path() / "sums.md5").string();
    FormFiles::SaveChecksums(host);
    out.clear();
    EXPECT_EQ(runIn(dir.path(), {"md5sum", "-c", "--strict", "sums.md5"}, out), 0) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 4) << out;
    run.LoggedDigests().Clear();
}
#endif

TEST(VerifyRun, AChecksumFileThatCannotBeReadIsSaidSo) {
    TDigestRun run;
    testfiles::ScratchDir dir;
    TestHost host(run);
    run.ReplaceFileList({"keep"});
    EXPECT_FALSE(FormFiles::LoadChecksumFile((dir.path() / "none.md5").string(), host));
    EXPECT_FALSE(FormFiles::LoadChecksumFile(dir.path().string(), host));
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_TRUE(host.messages[0].second);
    EXPECT_NE(host.messages[0].first.find("无法读取校验文件："), std::string::npos);
    EXPECT_NE(host.messages[0].first.find("文件不存在"), std::string::npos);
    EXPECT_NE(host.messages[1].first.find("这是文件夹"), std::string::npos);
    ASSERT_EQ(run.FileList().Entries().size(), 1u);  // the list stays
    EXPECT_EQ(run.FileList().Entries()[0].FileName, "keep");
}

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

// --- names a list must not make the system open (Windows) -----------------------------------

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

// A downloaded list naming files on other machines: those get a failure entry that says why,
// and nothing is opened (here a file of that very name would match if it were).
TEST(VerifyRun, NamesOnAnotherMachineAreNotOpened) {
    TDigestRun run;
    testfiles::ScratchDir dir;
    dir.Write("good", "abc", 3);
#ifndef _WIN32
    dir.Write("\\\\evil\\share\\x", "abc", 3);  // on Linux only a name with backslashes
#endif
    const std::string sums = H + "  \\\\evil\\share\\x\n" + H + "  //evil/share/y\n" + H + "  \\\\?\\UNC\\evil\\s\\z\n" +
                             H + "  CON\n" + H + "  good\n";
    const fs::path list = dir.Write("list.md5", sums.data(), sums.size());
    TestHost host(run);
#ifdef _WIN32
    ASSERT_TRUE(FormFiles::LoadChecksumFile(testfiles::Utf8(list), host));  // the program's own way
#else
    ChecksumFile::Parsed parsed;
    run.ReplaceFileListForVerify(VerifyListOf(testfiles::Utf8(list), sums, parsed, true), {});
#endif
    LogWindow window;
    ASSERT_TRUE(run.StartRun(window).Started());
    ASSERT_TRUE(run.WaitForWorkerEnd(std::chrono::seconds(30)));
    auto entries = window.Entries();
#ifdef _WIN32
    entries.erase(entries.begin());  // the checksum file's own entry
#endif
    ASSERT_EQ(entries.size(), 6u);
    const std::string otherMachine = "读取失败：" + std::string(Texts::OtherMachineReason);
    for (std::size_t k = 0; k < 3; ++k) {
        ASSERT_EQ(entries[k].size(), 3u) << k;
        EXPECT_EQ(entries[k][1], otherMachine) << entries[k][0];
    }
    EXPECT_EQ(entries[3][1], "读取失败：" + std::string(Texts::DeviceReason));
    EXPECT_EQ(entries[4][entries[4].size() - 2], "校验结果：一致");
    EXPECT_EQ(entries[5][0], "校验合计：一致 1，不一致 0，无法读取 4");
}

// --- lists that are not UTF-8 --------------------------------------------------------------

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

// The name a list's bytes stand for: the bytes themselves on Linux, the ANSI code page's
// reading of them on Windows (GBK on a Chinese system).
fs::path LegacyName(const std::string& bytes) {
#ifdef _WIN32
    const int n = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
    return fs::path(wide);
#else
    return fs::path(bytes);
#endif
}

// A list saved in GBK, or with a stray byte, is read and checked like any other, opened from
// the window and handed to a running one alike.
TEST(VerifyRun, ListsThatAreNotUtf8AreRead) {
    const std::string names[] = {"\xB2\xE2\xCA\xD4.bin", "bad\xFF\xFE.bin", "cut\xE6\xB5", "\xC0\xAF"};
    for (const std::string& name : names) {
        TDigestRun run;
        testfiles::ScratchDir dir;
        const fs::path file = dir.path() / LegacyName(name);
        std::ofstream(file, std::ios::binary) << "abc";
        ASSERT_TRUE(fs::exists(file));
        const std::string sums = H + "  " + name + "\n";
        const fs::path list = dir.Write("list.md5", sums.data(), sums.size());
        TestHost host(run);
        ASSERT_TRUE(FormFiles::LoadChecksumFile(testfiles::Utf8(list), host));
        LogWindow window;
        ASSERT_TRUE(run.StartRun(window).Started());
        ASSERT_TRUE(run.WaitForWorkerEnd(std::chrono::seconds(30)));
        const auto entries = window.Entries();
        ASSERT_EQ(entries.size(), 3u) << testing::PrintToString(name);
        EXPECT_EQ(entries[1][0], "文件： " + testfiles::Utf8(file));
        EXPECT_EQ(entries[1][entries[1].size() - 2], "校验结果：一致") << entries[1][1];
        EXPECT_EQ(entries[2][0], "校验合计：一致 1，不一致 0，无法读取 0");
    }
}

// Nothing leaves the worker: what no step expected ends the run with a line, and the run is
// idle again, ready for the next.
TEST(DigestRun, AnExceptionInTheWorkerEndsTheRunWithALine) {
    WorkerHooks hooks;
    TDigestRun run{&hooks};
    testfiles::ScratchDir dir;
    const fs::path a = dir.Write("a", "abc", 3);
    run.ReplaceFileList({testfiles::Utf8(a)});
    hooks.SetOnStart([] { throw std::bad_alloc(); });
    LogWindow window;
    ASSERT_TRUE(run.StartRun(window).Started());
    ASSERT_TRUE(run.WaitForWorkerEnd(std::chrono::seconds(30)));
    EXPECT_EQ(run.CurrentRunState(), RunState::Idle);
    ASSERT_EQ(window.Entries().size(), 1u);
    EXPECT_EQ(window.Entries()[0], (std::vector<std::string>{"运行中断：内存不足", ""}));
    hooks.SetOnStart({});
    ASSERT_TRUE(run.StartRun(window).Started());
    ASSERT_TRUE(run.WaitForWorkerEnd(std::chrono::seconds(30)));
    ASSERT_EQ(window.Entries().size(), 2u);
    EXPECT_EQ(window.Entries()[1][2], "生成MD5校验值：" + HU);
}

// Nor does anything leave a command: it becomes a message, and the window goes on.
TEST(FormCommandsGuard, AnExceptionInACommandBecomesAMessage) {
    class ThrowingHost final : public NoDialogsHost {
    public:
        explicit ThrowingHost(TDigestRun& run) : run_(run) {}
        TDigestRun& Run() override { return run_; }
        std::optional<std::string> ChooseChecksumFile() override { throw std::bad_alloc(); }
        std::optional<std::string> ChooseSaveFile() override { throw std::runtime_error("no room"); }
        void ShowMessage(const std::string& text, bool error) override { messages.push_back({text, error}); }
        std::vector<std::pair<std::string, bool>> messages;

    private:
        TDigestRun& run_;
    };
    TDigestRun run;
    run.LoggedDigests().Add("/a", H);
    ThrowingHost host(run);
    FormCommands::Perform(FormDescription::Command::Verify, host);
    FormCommands::Perform(FormDescription::Command::SaveChecksums, host);
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[0], (std::pair<std::string, bool>{"操作未能完成：\n内存不足", true}));
    EXPECT_EQ(host.messages[1], (std::pair<std::string, bool>{"操作未能完成：\nno room", true}));
}

// --- saving what the name promises -----------------------------------------------------------

// A name whose digests the log lacks leaves the chosen file as it was and says why; a list
// of SHA-1 values is saved as sha1sum reads it once a verify run has computed them.
TEST(SaveChecksums, TheNameDecidesTheDigestsOrNothingIsWritten) {
    TDigestRun run;
    testfiles::ScratchDir dir;
    dir.Write("good", "abc", 3);
    const std::string sha1 = "a9993e364706816aba3e25717850c26c9cd0d89d";  // SHA-1("abc")
    const std::string sums = sha1 + "  good\n";
    const fs::path list = dir.Write("list.sha1", sums.data(), sums.size());
    TestHost host(run);
    ASSERT_TRUE(FormFiles::LoadChecksumFile(testfiles::Utf8(list), host));
    LogWindow window;
    ASSERT_TRUE(run.StartRun(window).Started());
    ASSERT_TRUE(run.WaitForWorkerEnd(std::chrono::seconds(30)));

    const struct {
        std::string name;
        std::string message;  // its start; empty: saved
    } cases[] = {
        {"old.sha256", "没有保存，原文件未改动："},
        {"SHA256SUMS", "没有保存，原文件未改动："},
        {"old.sha512", "没有保存，原文件未改动："},
        {"old.sha384", "没有保存，原文件未改动："},
        {"SHA384SUMS", "没有保存，原文件未改动："},
        {"new.sha1", ""},
        {"SHA1SUMS", ""},
        {"new.md5", ""},
    };
    for (const auto& c : cases) {
        const std::string old = "an older list\n";
        const fs::path target = dir.Write(c.name, old.data(), old.size());
        host.messages.clear();
        host.saveTo = testfiles::Utf8(target);
        FormFiles::SaveChecksums(host);
        ASSERT_EQ(host.messages.size(), 1u) << c.name;
        const std::string text = readAll(target);
        if (!c.message.empty()) {
            EXPECT_EQ(host.messages[0].first.rfind(c.message + *host.saveTo + "\n", 0), 0u) << host.messages[0].first;
            EXPECT_TRUE(host.messages[0].second) << c.name;
            EXPECT_EQ(text, old) << c.name;
            continue;
        }
        const bool md5 = c.name.ends_with(".md5");
        EXPECT_FALSE(host.messages[0].second) << host.messages[0].first;
        EXPECT_EQ(host.messages[0].first, std::string("已保存 1 个文件的") + (md5 ? "MD5" : "SHA-1") + "值：" + *host.saveTo);
        EXPECT_EQ(text, (md5 ? H : sha1) + "  good\n") << c.name;
#ifndef _WIN32
        std::string out;
        EXPECT_EQ(runIn(dir.path(), {md5 ? "md5sum" : "sha1sum", "-c", "--strict", c.name}, out), 0) << out;
#endif
    }
    EXPECT_NE(FormFiles::ListNameAlgorithm("/a/x.sha512"), std::nullopt);
    EXPECT_EQ(FormFiles::ListNameAlgorithm("/a/x.sha3-256"), std::nullopt);
    EXPECT_EQ(FormFiles::ListNameAlgorithm("/a/x.b2"), std::nullopt);
    EXPECT_EQ(FormFiles::ListNameAlgorithm("/a/shade.txt"), ChecksumFile::Algorithm::Md5);
    EXPECT_EQ(FormFiles::ListNameAlgorithm("/a/checksums"), ChecksumFile::Algorithm::Md5);
}

#ifdef _WIN32
// Whatever step of the replace fails, the name holds the old list or the new one; where the
// system leaves neither there (both moves refused), both files stay beside it and the
// failure says where.
TEST(OsWriteReplace, AFailedReplaceLeavesTheOldOrTheNewList) {
    const struct {
        unsigned long replaceCode;
        int moveFailures;
        const char* atName;  // "old", "new", or nullptr: none
        bool failed;
    } cases[] = {
        {ERROR_UNABLE_TO_MOVE_REPLACEMENT, 0, "new", false},
        {ERROR_UNABLE_TO_MOVE_REPLACEMENT, 1, "old", true},
        {ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, 0, "new", false},
        {ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, 1, "old", true},
        {ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, 2, nullptr, true},
        {ERROR_UNABLE_TO_REMOVE_REPLACED, 0, "old", true},
        {ERROR_ACCESS_DENIED, 0, "old", true},
    };
    for (const auto& c : cases) {
        testfiles::ScratchDir dir;
        const fs::path target = dir.Write("sums.md5", "old", 3);
        OsWrite::FailReplaceForTests(c.replaceCode, c.moveFailures);
        const OsFile::Error e = OsWrite::ReplaceFileContents(target, "new");
        OsWrite::FailReplaceForTests(0, 0);
        const std::string where = std::to_string(c.replaceCode) + "/" + std::to_string(c.moveFailures);
        EXPECT_EQ(static_cast<bool>(e), c.failed) << where << " " << e.text;
        std::vector<std::string> others;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            if (entry.path().filename() != "sums.md5") others.push_back(readAll(entry.path()));
        std::sort(others.begin(), others.end());
        if (c.atName != nullptr) {
            EXPECT_EQ(readAll(target), c.atName) << where;
            EXPECT_TRUE(others.empty()) << where << " " << others.size();
        } else {
            // Neither could take the name: the new list and the old one are kept, and said.
            EXPECT_FALSE(fs::exists(target)) << where;
            EXPECT_EQ(others, (std::vector<std::string>{"new", "old"})) << where;
            EXPECT_NE(e.text.find("sums.md5."), std::string::npos) << e.text;
        }
    }
}
#endif

TEST(LogEntries, TheDigestOfAnEntry) {
    EXPECT_EQ(DigestInEntry(LogEntry("/a", 3, H)), HU);
    EXPECT_EQ(DigestInEntry({"文件： /a", "读取失败：没有读取权限", ""}), std::nullopt);
    EXPECT_EQ(DigestInEntry({"校验合计：一致 1，不一致 0，无法读取 0"}), std::nullopt);
}

}  // namespace
