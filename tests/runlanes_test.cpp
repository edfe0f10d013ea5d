// The run over several files, hashed at once in lanes: what the window is told must be what
// the one-file path tells it, file by file in list order.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "DigestRun.h"
#include "ShaDigest.h"
#include "Md5Lanes.h"
#include "OsFile.h"
#include "TestFiles.h"
#include "TestWindowThread.h"
#include "Helpers.h"
#include "RunDoubles.h"

using namespace Run;

namespace {

// Every call the worker makes, as it makes it, the place panel included.
class CallsWindow final : public RunWindow, public CallLog {
public:
    void ShowFileName(const std::string& path) override { add("name " + path); }
    void SetBarMaximum(std::int64_t size) override { add("max " + std::to_string(size)); }
    void AppendLog(const Run::TLoggedDigests& record, std::size_t entry) override {
        const std::vector<std::string> lines = record.EntryLines(entry);
        std::string joined = "log";
        for (const auto& l : lines) joined += "|" + l;
        add(joined);
    }
    void ShowPlace(std::size_t number, std::size_t count) override {
        add("place " + std::to_string(number) + "/" + std::to_string(count));
    }
    void DigestProgress(const Engine::Progress& progress) override {
        add("progress " + std::to_string(progress.position) + " of " + std::to_string(progress.size));
        if (onProgress) onProgress(progress);
    }
    std::function<void(const Engine::Progress&)> onProgress;
};

bool isProgress(const std::string& s) { return s.rfind("progress ", 0) == 0; }

// The calls with each run of positions cut to its last: the window shows only the newest.
std::vector<std::string> newestPositions(const std::vector<std::string>& calls) {
    std::vector<std::string> out;
    for (const auto& c : calls) {
        if (isProgress(c) && !out.empty() && isProgress(out.back()))
            out.back() = c;
        else
            out.push_back(c);
    }
    return out;
}

// Each of part is in whole, in the same order.
bool isSubsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    auto at = whole.begin();
    for (const auto& p : part) {
        at = std::find(at, whole.end(), p);
        if (at == whole.end()) return false;
        ++at;
    }
    return true;
}

std::string upperHex(const std::vector<std::uint8_t>& data) {
    std::string hex = testfiles::ReferenceHex(data.data(), data.size());
    for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return hex;
}

std::filesystem::path g_refused;

// Forces a width of lanes (or none: one stream at a time through the same scheduler).
class RunInLanes : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (!Engine::detail::ForceLanes(GetParam())) GTEST_SKIP() << "not supported on this machine";
    }
    void TearDown() override {
        Engine::detail::ResetLanes();
        OsFile::SetOpenFailureHook(nullptr);
    }
    // Files of distinct sizes, so that a position's size tells its file.
    std::vector<std::string> write(const std::vector<std::size_t>& sizes, const std::string& prefix) {
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            const auto data = testfiles::RandomBytes(sizes[i], 1000 + i);
            paths.push_back(testfiles::Utf8(dir.Write(prefix + std::to_string(i), data)));
            digest[paths.back()] = upperHex(data);
        }
        return paths;
    }
    testfiles::ScratchDir dir;
    std::map<std::string, std::string> digest;  // path -> upper-case MD5
};

// A list of every kind of size and of failures in the middle: the calls the window gets are
// the one-file path's, in the same order, but for positions the window would not show
// anyway (a file's older positions); its entries and Done flags are the same.
TEST_P(RunInLanes, DigestsAndOrderEqualTheOneFilePath) {
    const std::size_t sizes[] = {1000, 0, 1, 63, 64, 65, 4096, 300001, (5u << 20) + 17, 12u << 20, 55, 2u << 20, 129};
    std::vector<std::string> made = write({std::begin(sizes), std::end(sizes)}, "f");
    g_refused = dir.Write("refused", "abc", 3);
    OsFile::SetOpenFailureHook([](const std::filesystem::path& p) { return p == g_refused ? OsFile::ErrNoPermission() : 0; });
    std::vector<std::string> paths(made.begin(), made.begin() + 4);
    paths.push_back(testfiles::Utf8(g_refused));             // cannot be opened: an entry
    paths.push_back(testfiles::Utf8(dir.path() / "gone"));    // missing: skipped
    paths.push_back(testfiles::Device);                       // not a regular file: an entry
    paths.insert(paths.end(), made.begin() + 4, made.begin() + 9);
    paths.push_back("");                                      // no name: skipped
    paths.push_back(testfiles::Utf8(dir.path()));             // a folder: skipped
    paths.insert(paths.end(), made.begin() + 9, made.end());

    // The one-file path, file by file, as the worker takes it.
    TDigestRun single;
    CallsWindow expectedWindow;
    std::vector<bool> expectedDone;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (paths[i].empty()) {
            expectedDone.push_back(false);
            continue;
        }
        expectedWindow.ShowPlace(i + 1, paths.size());
        Verdict verdict = Verdict::None;
        TListEntry entry{paths[i], false, {}, Verdict::None, ChecksumFile::Algorithm::Md5};
        expectedDone.push_back(single.DigestOneFile(expectedWindow, entry, verdict));
    }
    const std::vector<std::string> expected = expectedWindow.Seen();

    TDigestRun run;
    run.ReplaceFileList(paths);
    CallsWindow window;
    ASSERT_TRUE(run.StartRun(window).Started());
    ASSERT_TRUE(run.WaitForWorkerEnd(std::chrono::seconds(120)));
    const std::vector<std::string> seen = window.Seen();

    EXPECT_EQ(newestPositions(seen), newestPositions(expected));
    // Every position shown is one the one-file path reports, in its order.
    std::vector<std::string> expectedPositions, seenPositions;
    std::copy_if(expected.begin(), expected.end(), std::back_inserter(expectedPositions), isProgress);
    std::copy_if(seen.begin(), seen.end(), std::back_inserter(seenPositions), isProgress);
    EXPECT_TRUE(isSubsequence(seenPositions, expectedPositions));
    // And the digests are the files' own.
    for (const auto& path : made) {
        const std::string line = "生成MD5校验值：" + digest[path];
        EXPECT_EQ(std::count_if(seen.begin(), seen.end(),
                                [&](const std::string& s) {
                                    return s.find("|文件： " + path + "|") != std::string::npos &&
                                           s.find(line) != std::string::npos;
                                }),
                  1)
            << path;
    }
    std::vector<bool> done;
    for (const auto& e : run.FileList().Entries()) done.push_back(e.Done);
    EXPECT_EQ(done, expectedDone);
}

// The earliest unfinished file is the one shown: a large file first and small ones after it,
// which the lanes finish long before it. Its name, bar, every position inside it (each reaches
// the window before the hashing goes on) and its entry come first, then the small files', each
// with its place in the list.
TEST_P(RunInLanes, BarAndPlaceShowTheEarliestUnfinishedFile) {
    std::vector<std::size_t> sizes{12u << 20};
    for (std::size_t k = 0; k < 30; ++k) sizes.push_back(100 + 977 * k);
    const std::vector<std::string> paths = write(sizes, "g");
    TDigestRun run;
    run.ReplaceFileList(paths);
    CallsWindow window;
    ASSERT_TRUE(run.StartRun(window).Started());
    ASSERT_TRUE(run.WaitForWorkerEnd(std::chrono::seconds(120)));

    std::vector<std::string> expected;
    const std::string count = "/" + std::to_string(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string size = std::to_string(sizes[i]);
        expected.push_back("place " + std::to_string(i + 1) + count);
        expected.push_back("name " + paths[i]);
        expected.push_back("max " + size);
        if (i == 0) {
            expected.push_back("progress 5243008 of " + size);
            expected.push_back("progress 10485952 of " + size);
        }
        expected.push_back("progress " + std::to_string(sizes[i] - sizes[i] % 64) + " of " + size);
        expected.push_back("log|文件： " + paths[i] + "|文件大小：" + Helpers::SizeToText(static_cast<std::int64_t>(sizes[i])) +
                           "|生成MD5校验值：" + digest[paths[i]] + "|");
    }
    // Not one position cut: those inside the large file each reached the window before the
    // hashing went on, and a small file has only its last.
    EXPECT_EQ(window.Seen(), expected);
}

// A stop while the lanes are busy, given from the window (as the user's click reaches the
// run) at a position inside the large file, large enough for the second thread to start and
// take the files after it: those may have finished, but none is logged before it. The next run starts at the large file, and in the end every file is
// logged once, in list order, with its digest; the failure among them too.
TEST_P(RunInLanes, StopDuringALaneRunThenResumeLogsEveryFileOnce) {
    std::vector<std::size_t> sizes{3, 70000, 1000};
    for (std::size_t k = 0; k < 24; ++k) sizes.push_back(500 + 3001 * k);
    std::vector<std::string> paths = write(sizes, "h");
    const std::size_t big = 3;
    const std::int64_t bigSize = (std::int64_t{48} << 20) + 100;
    const std::string bigPath = testfiles::Utf8(dir.Sparse("big", bigSize));
    testfiles::ReferenceMd5 zeros;
    zeros.AddZeros(static_cast<std::uint64_t>(bigSize));
    digest[bigPath] = zeros.Hex();
    for (char& c : digest[bigPath]) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    paths.insert(paths.begin() + big, bigPath);
    paths.insert(paths.begin() + static_cast<std::ptrdiff_t>(big) + 5, testfiles::Device);

    WorkerHooks hooks;
    TDigestRun run{&hooks};
    run.ReplaceFileList(paths);
    testfiles::HandOverWindow window;
    int stops = 0;
    window.onProgress = [&](const Engine::Progress& p) {
        if (p.size == bigSize && p.position < bigSize && stops++ == 0) run.StopRun();
    };
    ASSERT_TRUE(run.StartRun(window).Started());
    ASSERT_TRUE(run.WaitForWorkerEnd(std::chrono::seconds(120)));
    window.Drain();
    EXPECT_EQ(stops, 1);
    ASSERT_EQ(window.Log().size(), big) << "only the files before the large one";
    for (std::size_t i = 0; i < big; ++i) EXPECT_EQ(window.Log()[i].lines[0], "文件： " + paths[i]);
    auto entries = run.FileList().Entries();
    for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(entries[i].Done, i < big) << paths[i];

    window.onProgress = nullptr;
    ASSERT_TRUE(run.StartRun(window).Started());
    ASSERT_TRUE(run.WaitForWorkerEnd(std::chrono::seconds(120)));
    window.Drain();
    const auto& log = window.Log();
    ASSERT_EQ(log.size(), paths.size());
    EXPECT_EQ(log[big].lines[0], "文件： " + bigPath);
    EXPECT_NE(log[big].run, log[big - 1].run) << "the large file is the resumed run's first";
    for (std::size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i]);
        ASSERT_EQ(log[i].lines[0], "文件： " + paths[i]);
        if (paths[i] == testfiles::Device)
            EXPECT_EQ(log[i].lines[1], "读取失败：不是普通文件");
        else
            EXPECT_EQ(log[i].lines[2], "生成MD5校验值：" + digest[paths[i]]);
    }
    entries = run.FileList().Entries();
    for (const auto& e : entries) EXPECT_TRUE(e.Done) << e.FileName;
    EXPECT_EQ(hooks.MostWorkersAlive(), 1);
}

std::atomic<int> g_opens{0};
int countOpens(const std::filesystem::path&) {
    ++g_opens;
    return 0;
}

std::string asText(const std::vector<std::uint8_t>& data) { return std::string(data.begin(), data.end()); }

Engine::ShaKind shaKindOf(ChecksumFile::Algorithm a) {
    return a == ChecksumFile::Algorithm::Sha1   ? Engine::ShaKind::Sha1
           : a == ChecksumFile::Algorithm::Sha512 ? Engine::ShaKind::Sha512
                                                  : Engine::ShaKind::Sha256;
}

// A list that asks for SHA-1, SHA-256, SHA-512 and MD5 in turn (one digest wrong), with SHA-256
// on and off: the files go through the lanes (the files after the first are open before its
// first position is shown), and what the log shows, and what the run finds, is the one-file
// path's: every digest the tools' own, every verdict the same.
TEST_P(RunInLanes, OtherDigestsBesideTheLanesEqualTheOneFilePath) {
    using ChecksumFile::Algorithm;
    const std::vector<std::size_t> sizes{12u << 20, 0, 1, 63, 64, 65, 4096, 300001, (5u << 20) + 17, 55, 2u << 20, 129};
    const std::vector<std::string> paths = write(sizes, "o");
    const Algorithm kinds[] = {Algorithm::Sha1, Algorithm::Sha256, Algorithm::Sha512, Algorithm::Md5};
    std::vector<TListEntry> entries;
    std::vector<std::string> sha256Lines;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::string bytes = asText(testfiles::RandomBytes(sizes[i], 1000 + i));  // write's
        const Algorithm a = kinds[i % 4];
        std::string expected = a == Algorithm::Md5 ? testfiles::ReferenceHex(bytes.data(), bytes.size())
                                                   : Engine::ShaHexOf(shaKindOf(a), bytes);
        if (i == 5) expected[0] = expected[0] == '0' ? '1' : '0';
        entries.push_back({paths[i], false, expected, Verdict::None, a});
        sha256Lines.push_back(ShaLine(Algorithm::Sha256, Engine::ShaHexOf(Engine::ShaKind::Sha256, bytes)));
    }
    for (const bool sha256 : {false, true}) {
        SCOPED_TRACE(sha256 ? "SHA-256 on" : "SHA-256 off");
        RunOptions options;
        options.sha256 = sha256;
        TDigestRun single;
        CallsWindow expectedWindow;
        std::vector<Verdict> expectedVerdicts;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            Verdict verdict = Verdict::None;
            single.DigestOneFile(expectedWindow, entries[i], verdict, options);
            expectedVerdicts.push_back(verdict);
        }
        const auto logsOf = [](const std::vector<std::string>& calls) {
            std::vector<std::string> logs;
            std::copy_if(calls.begin(), calls.end(), std::back_inserter(logs),
                         [](const std::string& c) { return c.rfind("log|", 0) == 0; });
            return logs;
        };
        const std::vector<std::string> expectedLogs = logsOf(expectedWindow.Seen());

        TDigestRun run;
        run.ReplaceFileListForVerify(entries, {});
        CallsWindow window;
        int opensAtFirstPosition = -1;
        window.onProgress = [&](const Engine::Progress& p) {
            if (opensAtFirstPosition < 0 && p.size == static_cast<std::int64_t>(sizes[0])) opensAtFirstPosition = g_opens.load();
        };
        g_opens = 0;
        OsFile::SetOpenFailureHook(countOpens);
        ASSERT_TRUE(run.StartRun(window, options).Started());
        ASSERT_TRUE(run.WaitForWorkerEnd(std::chrono::seconds(120)));
        OsFile::SetOpenFailureHook(nullptr);
        std::vector<std::string> logs = logsOf(window.Seen());
        ASSERT_EQ(logs.size(), expectedLogs.size() + 1) << "every file, then the totals";
        logs.pop_back();
        EXPECT_EQ(logs, expectedLogs);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            SCOPED_TRACE(paths[i]);
            EXPECT_EQ(run.FileList().Entries()[i].Result, expectedVerdicts[i]);
            EXPECT_EQ(expectedVerdicts[i], i == 5 ? Verdict::Mismatch : Verdict::Match);
            const bool listedSha256 = entries[i].Algorithm == Algorithm::Sha256;
            EXPECT_EQ(logs[i].find("|" + sha256Lines[i] + "|") != std::string::npos, sha256 || listedSha256) << logs[i];
        }
        if (std::string(GetParam()) != "none") EXPECT_GT(opensAtFirstPosition, 1) << "the files were not hashed together";
    }
}

// A stop in the middle of a large file with SHA-256 on, among others in the lanes and alone on
// the one-file path: nothing from that file on is logged, and the next run logs every file
// once, in list order, with its MD5 and SHA-256.
TEST_P(RunInLanes, StopMidFileWithSha256ThenResume) {
    for (const bool alone : {false, true}) {
        SCOPED_TRACE(alone ? "one file" : "among others");
        std::vector<std::size_t> sizes{3000, 70000, 12u << 20};
        if (!alone)
            for (std::size_t k = 0; k < 12; ++k) sizes.push_back(500 + 3001 * k);
        std::vector<std::string> paths = write(sizes, alone ? "a" : "m");
        const std::size_t big = 2;
        if (alone) paths.erase(paths.begin(), paths.begin() + big);
        const std::size_t before = alone ? 0 : big;
        TDigestRun run;
        run.ReplaceFileList(paths);
        RunOptions options;
        options.sha256 = true;
        testfiles::HandOverWindow window;
        int stops = 0;
        window.onProgress = [&](const Engine::Progress& p) {
            if (p.size == static_cast<std::int64_t>(sizes[big]) && p.position < p.size && stops++ == 0) run.StopRun();
        };
        ASSERT_TRUE(run.StartRun(window, options).Started());
        ASSERT_TRUE(run.WaitForWorkerEnd(std::chrono::seconds(120)));
        window.Drain();
        EXPECT_EQ(stops, 1);
        ASSERT_EQ(window.Log().size(), before) << "only the files before the large one";
        for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(run.FileList().Entries()[i].Done, i < before) << paths[i];

        window.onProgress = nullptr;
        ASSERT_TRUE(run.StartRun(window, options).Started());
        ASSERT_TRUE(run.WaitForWorkerEnd(std::chrono::seconds(120)));
        window.Drain();
        const auto& log = window.Log();
        ASSERT_EQ(log.size(), paths.size());
        for (std::size_t i = 0; i < paths.size(); ++i) {
            SCOPED_TRACE(paths[i]);
            const std::size_t made = alone ? i + big : i;
            const std::string bytes = asText(testfiles::RandomBytes(sizes[made], 1000 + made));
            ASSERT_GE(log[i].lines.size(), 4u);
            EXPECT_EQ(log[i].lines[0], "文件： " + paths[i]);
            EXPECT_EQ(log[i].lines[2], "生成MD5校验值：" + digest[paths[i]]);
            EXPECT_EQ(log[i].lines[3], ShaLine(ChecksumFile::Algorithm::Sha256, Engine::ShaHexOf(Engine::ShaKind::Sha256, bytes)));
        }
        for (const auto& e : run.FileList().Entries()) EXPECT_TRUE(e.Done) << e.FileName;
    }
}

std::string widthName(const ::testing::TestParamInfo<const char*>& info) { return info.param; }

INSTANTIATE_TEST_SUITE_P(Widths, RunInLanes, ::testing::Values("none", "sse2x4", "avx2x8", "avx512x16"), widthName);

}  // namespace
