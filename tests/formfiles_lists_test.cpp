// The window's checksum lists without a toolkit (FormFiles): which names are lists and of
// which kind, the dialogs' filters, names from the command line, and saving the log's digests
// in the format a name asks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>

#include "ChecksumFile.h"
#include "DigestKinds.h"
#include "DigestRun.h"
#include "FolderFiles.h"
#include "FormFiles.h"
#include "ListTesting.h"
#include "TestFiles.h"
#include "Texts.h"
#include "VerifyRun.h"

using namespace Run;
using namespace listtesting;
namespace fs = std::filesystem;

namespace {

TEST(ChecksumFileNames, WhichNamesAreLists) {
    // Suffixes match in any case and after any folder part, and the bare SUMS names match in any
    // case too, so "sha1sums" counts like "SHA256SUMS".
    for (const char* name : {"x.md5", "x.Md5", "a/b.sha1", "b.SHA256", "c.sha512", "SHA256SUMS", "/r/SHA512SUMS",
                             "MD5SUMS", "sha1sums", "d/SHA256SUMS"})
        EXPECT_TRUE(FolderFiles::IsChecksumFileName(name)) << name;
    // Rejected are a bare suffix, a name that is only a dotted suffix, an extra suffix after it, a
    // prefix before a SUMS name, and the unlisted sha384 kind.
    for (const char* name : {"md5", ".sha256", "x.md5.txt", "SHA256SUMS.gpg", "MYSHA256SUMS", "x.sha384", "sha256"})
        EXPECT_FALSE(FolderFiles::IsChecksumFileName(name)) << name;
    EXPECT_EQ(FormFiles::SavedAlgorithm("/a/sums.SHA256"), ChecksumFile::Algorithm::Sha256);
    EXPECT_EQ(FormFiles::SavedAlgorithm("/a/sums.md5"), ChecksumFile::Algorithm::Md5);
    // A name with no list suffix still yields an algorithm when saving: it falls back to MD5, as
    // "/a/sha256" shows.
    EXPECT_EQ(FormFiles::SavedAlgorithm("/a/sha256"), ChecksumFile::Algorithm::Md5);
}

// The kinds of checksum list are defined once (DigestKinds): the verify dialog offers each,
// the installer associates each suffix, the save dialog's types give their own suffix.
TEST(ChecksumFileNames, DialogsAndInstallerOfferEveryKindOfList) {
    std::vector<std::string> kinds;
    // Expected order is every suffix pattern first, then every list name in upper case, each group
    // in table order.
    for (const DigestKinds::Row& r : DigestKinds::Rows) kinds.push_back(std::string("*").append(r.suffix));
    for (const DigestKinds::Row& r : DigestKinds::Rows) {
        std::string upper(r.listName);
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        kinds.push_back(upper);
    }
    // With saving off, the dialog has just two filters: every kind of list, then all files.
    const auto verify = FormFiles::ChecksumFilters(false, false);
    ASSERT_EQ(verify.size(), 2u);
    EXPECT_EQ(verify[0].text, std::string_view(Texts::ChecksumListsFilterText));
    EXPECT_EQ(verify[0].patterns, kinds);
    // A set, so each pattern adds its algorithm once; the count below then checks that the
    // patterns reach four distinct algorithms.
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
    // The file chooser's first filter is the "*.*" pattern, not the lists filter.
    EXPECT_EQ(FormFiles::ChooseFilesFilters()[0].patterns, std::vector<std::string>{"*.*"});

    // Saving: each type's suffix is its pattern's, and names the format it saves.
    for (const bool sha256 : {false, true}) {
        // Turning SHA-256 on adds one type between the MD5 type and the all-files type, which is
        // why the size is three rather than two.
        const auto save = FormFiles::ChecksumFilters(true, sha256);
        ASSERT_EQ(save.size(), sha256 ? 3u : 2u);
        EXPECT_EQ(save.front().suffix, "md5");
        EXPECT_EQ(save.back().patterns, std::vector<std::string>{"*"});
        // The all-files type also carries the "md5" suffix, so a name chosen under it gets the MD5
        // format.
        EXPECT_EQ(save.back().suffix, "md5");
        // Skips the last entry, whose pattern is "*" rather than "*." plus its suffix.
        for (std::size_t k = 0; k + 1 < save.size(); ++k) {
            ASSERT_EQ(save[k].patterns.size(), 1u);
            EXPECT_EQ(save[k].patterns[0], "*." + std::string(save[k].suffix));
        }
        if (sha256) {
            // With SHA-256 on, the middle type is the SHA-256 one: a name with its suffix saves as
            // SHA-256.
            EXPECT_EQ(FormFiles::SavedAlgorithm("/d/x." + std::string(save[1].suffix)), ChecksumFile::Algorithm::Sha256);
        }
    }

    // The installer's table of types: one line a suffix, in the same order.
    std::ifstream in(FILEMD5_INSTALLER_TYPES);
    ASSERT_TRUE(in) << FILEMD5_INSTALLER_TYPES;
    std::vector<std::string> associated;
    for (std::string line; std::getline(in, line);) {
        // Only lines carrying the installer's association call are read; any other line is
        // skipped.
        const std::size_t at = line.find("${DO} \"");
        if (at == std::string::npos) continue;
        // Seven is the length of the text searched for, so from points at the suffix's first
        // character and the next quote ends it.
        const std::size_t from = at + 7;
        associated.push_back(line.substr(from, line.find('"', from) - from));
    }
    std::vector<std::string> suffixes;
    for (const DigestKinds::Row& r : DigestKinds::Rows) suffixes.emplace_back(r.suffix);
    EXPECT_EQ(associated, suffixes);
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
    // Patterns come from the last parenthesised group, split on runs of spaces; an empty group, a
    // reversed pair or no group gives none.
    for (const auto& c : table) EXPECT_EQ(FormFiles::FilterPatterns(c.text), c.patterns) << c.text;
}

#ifndef _WIN32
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
    // The first argument is the program and is dropped; relative names are joined to "/home/u" and
    // normalised. The first "--" is dropped and the arguments after it, such as "-x" and a second
    // "--", are names. An empty argument gives no name, a raw 0xff byte is kept as is, and a
    // name's case is left unchanged.
    for (const auto& c : table) EXPECT_EQ(FormFiles::NamesFromCommandLine(c.args, "/home/u"), c.names);
    EXPECT_TRUE(FolderFiles::IsChecksumFileName("x.Md5"));
    EXPECT_FALSE(FolderFiles::IsChecksumFileName("md5"));
    EXPECT_FALSE(FolderFiles::IsChecksumFileName("x.md5.txt"));
}
#endif

// A save that fails says why in the window's words, with the system's text after them.
TEST(SaveChecksums, AFailureSaysWhyInChinese) {
    TDigestRun run;
    testfiles::ScratchDir dir;
    // Cleared first, so the log holds only the one entry added below.
    run.LoggedDigests().Clear();
    run.LoggedDigests().Add((dir.path() / "a").string(), {H});
    TestHost host(run);
    // The folder is never created, so the save fails.
    host.saveTo = (dir.path() / "no-such-folder" / "sums.md5").string();
    FormFiles::SaveChecksums(host);
    ASSERT_EQ(host.messages.size(), 1u);
    // The flag is true for a failure; the successful saves below expect false.
    EXPECT_TRUE(host.messages[0].second);
    const std::string head = "无法保存MD5文件：" + *host.saveTo + "\n";
    // The message must begin with the heading, the target name and a line break; the reason
    // follows the break.
    ASSERT_EQ(host.messages[0].first.rfind(head, 0), 0u) << host.messages[0].first;
    const std::string reason = host.messages[0].first.substr(head.size());
#ifdef _WIN32
    EXPECT_EQ(reason.rfind("文件夹不存在（", 0), 0u) << reason;
#else
    bool known = false;
    // On POSIX either reason is accepted for a missing folder, so the test does not depend on
    // which error the system reports.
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
        run.LoggedDigests().Add(f.string(), {testfiles::ReferenceHex(data.data(), data.size())});
    }
    // An entry with no digests is a file that could not be read: it is left out of the file and
    // counted in the message instead.
    run.LoggedDigests().Add((dir.path() / "failed").string(), {});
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
    // The failed entry's name must not appear anywhere in the saved text.
    EXPECT_EQ(text.find("failed"), std::string::npos);
    std::string out;
    EXPECT_EQ(runIn(dir.path(), {"md5sum", "-c", "--strict", "sums.md5"}, out), 0) << out;
    // One output line for each of the six files, so the names with a line break or a backslash
    // must not split or spoil a line.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 6) << out;

    // And read back by the program's own parser, to the same files.
    const auto list = VerifyList(saved.string(), ChecksumFile::Parse(text));
    ASSERT_EQ(list.size(), files.size());
    for (std::size_t k = 0; k < files.size(); ++k) EXPECT_EQ(list[k].FileName, files[k].lexically_normal().string());

    run.LoggedDigests().Clear();
    host.messages.clear();
    // With the log empty, saving writes nothing and gives a single message instead.
    FormFiles::SaveChecksums(host);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].first, "日志里还没有可保存的MD5值。");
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
        // RunOptions{true} turns SHA-256 on, so each file's log entry has five lines and the
        // fourth carries the 64-digit SHA-256 value.
        ASSERT_TRUE(run.DigestOneFile(window, TListEntry{f.string(), false, {}, Verdict::None}, verdict, RunOptions{true}));
    }
    // This entry has only an MD5 value, so the SHA-256 save leaves it out and counts it in the
    // message.
    run.LoggedDigests().Add((dir.path() / "md5 only").string(), {H});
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
    // The entry now has no digests and its file is gone, so the MD5 save also leaves it out and
    // md5sum checks four lines.
    run.LoggedDigests().Add((dir.path() / "md5 only").string(), {});  // now a failure: left out of both
    host.saveTo = (dir.path() / "sums.md5").string();
    FormFiles::SaveChecksums(host);
    out.clear();
    EXPECT_EQ(runIn(dir.path(), {"md5sum", "-c", "--strict", "sums.md5"}, out), 0) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 4) << out;
    run.LoggedDigests().Clear();
}
#endif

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
    // Loading the SHA-1 list and then running a verify fills the log with the values the later
    // saves draw on.
    ASSERT_TRUE(FormFiles::LoadChecksumFile(testfiles::Utf8(list), host));
    LogWindow window;
    ASSERT_TRUE(run.StartRun(window).Started());
    // The saves below read the log, so they must wait until the worker has finished.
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
        // Each target first holds older text, so a refused save can be shown to leave the file
        // untouched.
        const fs::path target = dir.Write(c.name, old.data(), old.size());
        host.messages.clear();
        host.saveTo = testfiles::Utf8(target);
        FormFiles::SaveChecksums(host);
        ASSERT_EQ(host.messages.size(), 1u) << c.name;
        const std::string text = readAll(target);
        if (!c.message.empty()) {
            // A refusal begins with its reason, the target name and a line break, is flagged as a
            // failure, and leaves the file unchanged.
            EXPECT_EQ(host.messages[0].first.rfind(c.message + *host.saveTo + "\n", 0), 0u) << host.messages[0].first;
            EXPECT_TRUE(host.messages[0].second) << c.name;
            EXPECT_EQ(text, old) << c.name;
            continue;
        }
        const bool md5 = c.name.ends_with(".md5");
        EXPECT_FALSE(host.messages[0].second) << host.messages[0].first;
        EXPECT_EQ(host.messages[0].first, std::string("已保存 1 个文件的") + (md5 ? "MD5" : "SHA-1") + "值：" + *host.saveTo);
        // A saved file holds one line: the digest, two spaces, then the name relative to the
        // list's folder.
        EXPECT_EQ(text, (md5 ? H : sha1) + "  good\n") << c.name;
#ifndef _WIN32
        std::string out;
        EXPECT_EQ(runIn(dir.path(), {md5 ? "md5sum" : "sha1sum", "-c", "--strict", c.name}, out), 0) << out;
#endif
    }
    // A name of a known list kind gives an algorithm even when this log lacks its digests, as
    // ".sha512" does here.
    EXPECT_NE(FormFiles::ListNameAlgorithm("/a/x.sha512"), std::nullopt);
    EXPECT_EQ(FormFiles::ListNameAlgorithm("/a/x.sha3-256"), std::nullopt);
    EXPECT_EQ(FormFiles::ListNameAlgorithm("/a/x.b2"), std::nullopt);
    // Suffixes of no list kind, such as "-256" forms and ".b2", give no algorithm, while an
    // ordinary or suffixless name falls back to MD5.
    EXPECT_EQ(FormFiles::ListNameAlgorithm("/a/shade.txt"), ChecksumFile::Algorithm::Md5);
    EXPECT_EQ(FormFiles::ListNameAlgorithm("/a/checksums"), ChecksumFile::Algorithm::Md5);
}

}  // namespace
