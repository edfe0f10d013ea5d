// Verify runs (VerifyRun and the run over a list): each listed file checked by its own
// line's kind, lists written by the tools themselves, lists that cannot be read, names on
// other machines never opened, lists that are not UTF-8.
#include <gtest/gtest.h>

#include <algorithm>
#ifdef _WIN32
#include <windows.h>
#endif

#include "ChecksumFile.h"
#include "DigestRun.h"
#include "FormFiles.h"
#include "ListTesting.h"
#include "TestFiles.h"
#include "Texts.h"
#include "VerifyRun.h"

using namespace Run;
using namespace listtesting;
namespace fs = std::filesystem;

namespace {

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

}  // namespace
