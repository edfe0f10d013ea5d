// The run without a toolkit: a window that records its updates, served from the worker.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "DigestRun.h"
#include "OsFile.h"
#include "TestFiles.h"
#include "TestWindowThread.h"
#include "Helpers.h"
#include "ListTesting.h"
#include "RunDoubles.h"

using namespace Run;

namespace {

class RecordingRunWindow final : public RunWindow, public CallLog {
public:
    void ShowFileName(const std::string& path) override { add("name " + path); }
    void SetBarMaximum(std::int64_t size) override { add("max " + std::to_string(size)); }
    void AppendLog(const std::vector<std::string>& lines) override {
        for (const auto& l : lines) add("log " + l);
    }
    void DigestProgress(const Engine::Progress& progress) override {
        add("progress " + std::to_string(progress.position) + " of " + std::to_string(progress.size));
    }
};

std::string upperHexOf(const std::vector<std::uint8_t>& data) {
    std::string hex = testfiles::ReferenceHex(data.data(), data.size());
    for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return hex;
}

TEST(DigestRun, UpdatesComeInOrderForEachFile) {
    TDigestRun run;
    testfiles::ScratchDir dir;
    const auto k = testfiles::Utf8(dir.Write("k", testfiles::RandomBytes(1000, 4)));
    const auto e = testfiles::Utf8(dir.Write("e", "", 0));
    run.ReplaceFileList({k, "", testfiles::Utf8(dir.path() / "missing"), e});
    RecordingRunWindow window;
    ASSERT_TRUE(run.StartRun(window).Started());
    ASSERT_TRUE(run.WaitForWorkerEnd(std::chrono::seconds(30)));
    const auto data = testfiles::RandomBytes(1000, 4);
    const std::string upper = upperHexOf(data);
    const std::vector<std::string> expected = {
        "name " + k,
        "max 1000",
        "progress 960 of 1000",
        "log 文件： " + k,
        "log 文件大小：1000B",
        "log 生成MD5校验值：" + upper,
        "log ",
        "name " + e,
        "max 0",
        "log 文件： " + e,
        "log 文件大小：0B",
        "log 生成MD5校验值：D41D8CD98F00B204E9800998ECF8427E",
        "log ",
    };
    EXPECT_EQ(window.Seen(), expected);
    EXPECT_TRUE(run.StopRequested());
    EXPECT_FALSE(run.WorkerActive());
    const auto entries = run.FileList().Entries();
    EXPECT_TRUE(entries[0].Done);
    EXPECT_FALSE(entries[1].Done);
    EXPECT_FALSE(entries[2].Done);
    EXPECT_TRUE(entries[3].Done);
}


// Generate and Stop at random moments, many times over, then one run to the end: on a disk
// that does not rotate, where every file goes through the lanes, and on one that does, where
// the large files are read alone. The hook makes each the same on every machine.
class DigestRunStress : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam())
            OsFile::SetRotatingDiskHook([](OsFile::FileHandle) { return 1; });
        else
            OsFile::SetRotatingDiskHook([](OsFile::FileHandle) { return 0; });
    }
    void TearDown() override { OsFile::SetRotatingDiskHook(nullptr); }
};

INSTANTIATE_TEST_SUITE_P(Disks, DigestRunStress, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& disk) { return disk.param ? "rotating" : "solid"; });

TEST_P(DigestRunStress, GenerateAndStopAtRandomMoments) {
    WorkerHooks hooks;
    TDigestRun run{&hooks};
    testfiles::ScratchDir dir;
    const std::size_t sizes[] = {0, 1, 63, (5u << 20) + 17, 64, 65, 1000, 12u << 20, 65537, 300000, 4096, 2u << 20, 40u << 20, 3};
    std::vector<std::string> paths;
    std::map<std::string, std::string> expected;  // path -> digest
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        const auto data = testfiles::RandomBytes(sizes[i], static_cast<std::uint32_t>(100 + i));
        const auto path = testfiles::Utf8(dir.Write("f" + std::to_string(i), data));
        paths.push_back(path);
        expected[path] = upperHexOf(data);
    }
    run.ReplaceFileList(paths);
    testfiles::HandOverWindow window;
    std::mt19937 rng(20261212);
    // Mostly short pauses, sometimes long enough for a big file to end.
    std::uniform_int_distribution<int> shortPause(0, 2000), longPause(0, 40000);  // microseconds
    auto pause = [&](std::mt19937& r) { return r() % 3 == 0 ? longPause(r) : shortPause(r); };
    int started = 0, busy = 0;
    for (int cycle = 0; cycle < 200; ++cycle) {
        // Now and then the files are chosen again between runs, which clears every flag.
        if (cycle % 40 == 39) {
            ASSERT_TRUE(run.WaitForWorkerEnd(std::chrono::seconds(60))) << "a worker hangs";
            run.ReplaceFileList(paths);
            ++window.epoch;
        }
        if (run.StartRun(window).Started())
            ++started;
        else
            ++busy;
        std::this_thread::sleep_for(std::chrono::microseconds(pause(rng)));
        run.StopRun();
        if (rng() % 4 == 0) std::this_thread::sleep_for(std::chrono::microseconds(pause(rng)));
    }
    ASSERT_TRUE(run.WaitForWorkerEnd(std::chrono::seconds(60))) << "a worker hangs";
    // The cycles are to do real work: more than one list's worth of entries in all. How much
    // the random pauses allow depends on the machine's speed and load (an instrumented build
    // hashes ten times slower), so the short ones are followed by longer runs, each stopped at
    // a random moment, until there is that much.
    const std::size_t enough = paths.size() + paths.size() / 2;
    window.Drain();
    for (int more = 0; more < 100 && window.Log().size() <= enough; ++more) {
        if (more % 10 == 9) {
            run.ReplaceFileList(paths);
            ++window.epoch;
        }
        ASSERT_TRUE(run.StartRun(window).Started());
        std::this_thread::sleep_for(std::chrono::microseconds(longPause(rng)));
        run.StopRun();
        ASSERT_TRUE(run.WaitForWorkerEnd(std::chrono::seconds(60))) << "a worker hangs";
        window.Drain();
    }
    ASSERT_TRUE(run.StartRun(window).Started());
    ASSERT_TRUE(run.WaitForWorkerEnd(std::chrono::seconds(300))) << "the final run hangs";
    window.Drain();
    EXPECT_EQ(hooks.MostWorkersAlive(), 1);
    EXPECT_EQ(hooks.WorkersAlive(), 0);
    EXPECT_GT(started, 0);

    // Per file: its digest entries in order, and the run of each.
    std::map<std::string, std::vector<const testfiles::LoggedEntry*>> byFile;
    std::map<int, const testfiles::LoggedEntry*> lastOfRun;
    for (const auto& e : window.Log()) {
        ASSERT_EQ(e.lines.size(), 4u);
        ASSERT_EQ(e.lines[0].rfind("文件： ", 0), 0u);
        byFile[e.lines[0].substr(std::string("文件： ").size())].push_back(&e);
        lastOfRun[e.run] = &e;
    }
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        const auto& entries = byFile[path];
        ASSERT_FALSE(entries.empty()) << "never logged";
        EXPECT_EQ(entries.back()->lines[2], "生成MD5校验值：" + expected[path]);
        for (const auto* e : entries) EXPECT_EQ(e->lines[2], "生成MD5校验值：" + expected[path]);
        // Within one choice of the list, a file is logged again only after a stop that came
        // between its entry and its Done flag: then the earlier entry is the last its run logged.
        for (std::size_t k = 0; k + 1 < entries.size(); ++k) {
            EXPECT_NE(entries[k]->run, entries[k + 1]->run) << "logged twice in one run";
            if (entries[k]->epoch == entries[k + 1]->epoch) {
                EXPECT_EQ(lastOfRun[entries[k]->run], entries[k]) << "logged again without cause";
            }
        }
    }
    for (const auto& entry : run.FileList().Entries()) EXPECT_TRUE(entry.Done) << entry.FileName;
    // The cycles did real work: many runs logged, more than one list's worth in all.
    EXPECT_GT(window.Log().size(), enough);
    EXPECT_GT(window.Runs(), 5);
}

// Files that fail in every way a chosen file can, each between two good files.
struct FaultCase {
    const char* name;
    // Makes the file to choose; may arrange what happens to it during the run.
    std::function<std::string(const testfiles::ScratchDir&, testfiles::HandOverWindow&)> make;
    // The entry it must get: empty for none (skipped), else the second line.
    std::string secondLine;
};

std::filesystem::path g_refused;

TEST(DigestRunFaults, EachEndsInItsEntryOrSkipAndTheRunGoesOn) {
    TDigestRun run;
    const auto oddData = testfiles::RandomBytes(70000, 77);
    const FaultCase cases[] = {
#ifndef _WIN32
        // On Windows the engine's own test shortens a file while it is read.
        {"truncated while hashed",
         [](const testfiles::ScratchDir& d, testfiles::HandOverWindow& w) {
             const auto p = d.Write("shrinks", testfiles::RandomBytes(24u << 20, 5));
             w.onProgress = [p](const Engine::Progress&) { testfiles::Shorten(p, 4096); };
             return testfiles::Utf8(p);
         },
         "读取失败：文件在读取时变短了"},
#endif
        {"deleted after it was chosen",
         [](const testfiles::ScratchDir& d, testfiles::HandOverWindow&) {
             const auto p = d.Write("gone", "abc", 3);
             std::filesystem::remove(p);
             return testfiles::Utf8(p);
         },
         ""},
#ifndef _WIN32
        {"a FIFO", [](const testfiles::ScratchDir& d, testfiles::HandOverWindow&) { return testfiles::Utf8(d.Fifo("pipe")); },
         "读取失败：不是普通文件"},
#endif
        {"a directory", [](const testfiles::ScratchDir& d, testfiles::HandOverWindow&) { return testfiles::Utf8(d.path()); },
         ""},
        {"a device", [](const testfiles::ScratchDir&, testfiles::HandOverWindow&) { return std::string(testfiles::Device); },
         "读取失败：不是普通文件"},
        {"cannot be opened",
         [](const testfiles::ScratchDir& d, testfiles::HandOverWindow&) {
             g_refused = d.Write("refused", "abc", 3);
             OsFile::SetOpenFailureHook([](const std::filesystem::path& p) { return p == g_refused ? OsFile::ErrNoPermission() : 0; });
             return testfiles::Utf8(g_refused);
         },
         "读取失败：没有读取权限（" + OsFile::ErrorText(OsFile::ErrNoPermission()) + "）"},
        {"Chinese, spaces and a newline in the path",
         [&](const testfiles::ScratchDir& d, testfiles::HandOverWindow&) {
             return testfiles::Utf8(d.Write(testfiles::OddName, oddData));
         },
         "文件大小：68.36KB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testfiles::ScratchDir dir;
        testfiles::HandOverWindow window;
        const auto before = testfiles::Utf8(dir.Write("before", "a", 1));
        const auto after = testfiles::Utf8(dir.Write("after", "abc", 3));
        const std::string path = c.make(dir, window);
        run.ReplaceFileList({before, path, after});
        ASSERT_TRUE(run.StartRun(window).Started());
        ASSERT_TRUE(run.WaitForWorkerEnd(std::chrono::seconds(60)));
        window.Drain();
        OsFile::SetOpenFailureHook(nullptr);
        window.onProgress = nullptr;

        std::vector<std::vector<std::string>> entries;
        for (const auto& e : window.Log()) entries.push_back(e.lines);
        const bool skipped = c.secondLine.empty();
        ASSERT_EQ(entries.size(), skipped ? 2u : 3u);
        EXPECT_EQ(entries.front()[2], "生成MD5校验值：0CC175B9C0F1B6A831C399E269772661");
        EXPECT_EQ(entries.back()[0], "文件： " + after);
        EXPECT_EQ(entries.back()[2], "生成MD5校验值：900150983CD24FB0D6963F7D28E17F72");
        if (!skipped) {
            // A line break in the name is shown escaped: the entry keeps its lines.
            std::string shown;
            for (char ch : path) shown += ch == '\n' ? std::string("\\n") : std::string(1, ch);
            EXPECT_EQ(entries[1][0], "文件： " + shown);
            EXPECT_EQ(entries[1][1], c.secondLine);
        }
        const auto flags = run.FileList().Entries();
        EXPECT_TRUE(flags[0].Done);
        EXPECT_TRUE(flags[2].Done);
    }
}

}  // namespace


namespace {

// A stop or a close that comes after Generate, before the worker has run its first line,
// ends the run all the same.
TEST(DigestRun, StopOrCloseBeforeTheWorkersFirstLineEndsTheRun) {
    WorkerHooks hooks;
    TDigestRun run{&hooks};
    const std::pair<const char*, std::function<void(RunWindow&)>> cases[] = {
        {"stop", [&run](RunWindow&) { run.StopRun(); }},
        {"close", [&run](RunWindow& w) { run.EndRunAtClose(w); }},
    };
    for (const auto& [name, end] : cases) {
        SCOPED_TRACE(name);
        testfiles::ScratchDir dir;
        run.ReplaceFileList({dir.Write("a", "abc", 3).string()});
        RecordingRunWindow window;
        WorkerGate gate(hooks);
        ASSERT_TRUE(run.StartRun(window).Started());
        gate.WaitArrived();
        EXPECT_EQ(run.CurrentRunState(), RunState::Running);
        end(window);
        EXPECT_EQ(run.CurrentRunState(), RunState::Stopping);
        gate.Open();
        ASSERT_TRUE(run.WaitForWorkerEnd(std::chrono::seconds(30)));
        EXPECT_TRUE(window.Seen().empty());
        EXPECT_FALSE(run.FileList().Entries()[0].Done);
        EXPECT_EQ(run.CurrentRunState(), RunState::Idle);
    }
}

// The stop request stands whenever no run is active, a stop asked for while idle included; a
// new run clears it and goes on.
TEST(DigestRun, StopRequestLeftFromIdleDoesNotStopTheNextRun) {
    TDigestRun run;
    testfiles::ScratchDir dir;
    run.ReplaceFileList({dir.Write("a", "abc", 3).string()});
    RecordingRunWindow window;
    EXPECT_TRUE(run.StopRequested());
    run.StopRun();
    EXPECT_TRUE(run.StopRequested());
    EXPECT_EQ(run.CurrentRunState(), RunState::Idle);
    ASSERT_TRUE(run.StartRun(window).Started());
    ASSERT_TRUE(run.WaitForWorkerEnd(std::chrono::seconds(30)));
    EXPECT_TRUE(run.FileList().Entries()[0].Done);
    const auto seen = window.Seen();
    EXPECT_NE(std::find(seen.begin(), seen.end(), "log 生成MD5校验值：900150983CD24FB0D6963F7D28E17F72"), seen.end());
}

// A window that stops the run from inside the log update: the entry is there, Done is not.
class StopAtLogWindow final : public RunWindow {
public:
    void ShowFileName(const std::string&) override {}
    explicit StopAtLogWindow(TDigestRun& run) : run_(run) {}
    void SetBarMaximum(std::int64_t) override {}
    void DigestProgress(const Engine::Progress&) override {}
    void AppendLog(const std::vector<std::string>& lines) override {
        entries.push_back(lines);
        if (stopAtFirst && entries.size() == 1) run_.StopRun();
    }
    bool stopAtFirst = true;
    std::vector<std::vector<std::string>> entries;

private:
    TDigestRun& run_;
};

TEST(DigestRun, StopBetweenAnEntryAndItsDoneFlagLogsTheFileAgainNextRun) {
    TDigestRun run;
    testfiles::ScratchDir dir;
    const auto a = dir.Write("a", "abc", 3).string();
    const auto b = dir.Write("b", "a", 1).string();
    run.ReplaceFileList({a, b});
    StopAtLogWindow window(run);
    ASSERT_TRUE(run.StartRun(window).Started());
    ASSERT_TRUE(run.WaitForWorkerEnd(std::chrono::seconds(30)));
    ASSERT_EQ(window.entries.size(), 1u);  // the stop ends the run before b
    EXPECT_FALSE(run.FileList().Entries()[0].Done);
    window.stopAtFirst = false;
    ASSERT_TRUE(run.StartRun(window).Started());
    ASSERT_TRUE(run.WaitForWorkerEnd(std::chrono::seconds(30)));
    ASSERT_EQ(window.entries.size(), 3u);
    EXPECT_EQ(window.entries[1][0], "文件： " + a);  // a again, then b
    EXPECT_EQ(window.entries[2][0], "文件： " + b);
    EXPECT_TRUE(run.FileList().Entries()[0].Done);
    EXPECT_TRUE(run.FileList().Entries()[1].Done);
}

// A name appended while a run goes is either read by its worker or finds the run idle, also
// when it comes just as the worker reaches the end of its names: none is taken and then lost.
TEST(DigestRun, ANameAppendedAsTheWorkerEndsIsReadOrFindsTheRunIdle) {
    TDigestRun run;
    testfiles::ScratchDir dir;
    const std::string a = dir.Write("a", "abc", 3).string();
    const std::string b = dir.Write("b", "b", 1).string();
    RecordingRunWindow window;
    std::size_t joined = 0;
    std::mt19937 rng(20261213);
    for (int round = 0; round < 200; ++round) {
        run.ReplaceFileList({a});
        ASSERT_TRUE(run.StartRun(window).Started());
        std::size_t appended = 0;
        bool open = true;
        for (; appended < 20 && open; ++appended) {
            if (rng() % 2) std::this_thread::sleep_for(std::chrono::microseconds(rng() % 200));
            open = run.AppendToRun({b});
            if (!open) break;
        }
        // A slow worker is still going: no name more, only a look until the list is closed.
        while (open) {
            std::this_thread::yield();
            open = run.AppendToRun({});
        }
        // Nobody stopped it: a refusal means the worker has closed its list.
        EXPECT_EQ(run.CurrentRunState(), RunState::Idle) << "round " << round;
        joined += appended;
        ASSERT_TRUE(run.WaitForWorkerEnd(std::chrono::seconds(30)));
        const auto entries = run.FileList().Entries();
        ASSERT_EQ(entries.size(), 1 + appended) << "round " << round;
        for (std::size_t i = 0; i < entries.size(); ++i) ASSERT_TRUE(entries[i].Done) << "round " << round << ", entry " << i;
    }
    // Names did join running workers (each round ends in a refusal).
    EXPECT_GT(joined, 0u);
}

// A worker that cannot be started leaves the run Idle, says why, and the next start works.
TEST(DigestRun, AWorkerThatCannotStartLeavesTheRunIdle) {
    WorkerHooks hooks;
    TDigestRun run{&hooks};
    testfiles::ScratchDir dir;
    run.ReplaceFileList({dir.Write("a", "abc", 3).string()});
    RecordingRunWindow window;
    hooks.FailNextThreadStart();
    const StartResult failed = run.StartRun(window);
    EXPECT_FALSE(failed.busy);
    EXPECT_FALSE(failed.error.empty());
    EXPECT_FALSE(run.WorkerActive());
    EXPECT_TRUE(run.StopRequested());
    EXPECT_EQ(run.CurrentRunState(), RunState::Idle);
    ASSERT_TRUE(run.StartRun(window).Started());
    ASSERT_TRUE(run.WaitForWorkerEnd(std::chrono::seconds(30)));
    EXPECT_TRUE(run.FileList().Entries()[0].Done);
}

// The log gives the size the digest covers: a file that says it is empty but is not.
TEST(DigestRun, SizeLoggedIsWhatWasHashed) {
    TDigestRun run;
    const std::string proc = "/proc/version";
    if (!std::filesystem::exists(proc)) GTEST_SKIP() << "no /proc here";
    std::ifstream in(proc, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    run.ReplaceFileList({proc});
    StopAtLogWindow window(run);
    window.stopAtFirst = false;
    ASSERT_TRUE(run.StartRun(window).Started());
    ASSERT_TRUE(run.WaitForWorkerEnd(std::chrono::seconds(30)));
    ASSERT_EQ(window.entries.size(), 1u);
    EXPECT_EQ(window.entries[0][1], "文件大小：" + Helpers::SizeToText(static_cast<std::int64_t>(content.size())));
    std::string hex = testfiles::ReferenceHex(content.data(), content.size());
    for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(window.entries[0][2], "生成MD5校验值：" + hex);
}

}  // namespace

namespace {

// Names with control characters are shown escaped; others, backslashes included, as they are.
TEST(LogEntries, ControlCharactersInNamesAreShownEscaped) {
    const std::pair<std::string, std::string> cases[] = {
        {"/tmp/plain name.txt", "/tmp/plain name.txt"},
        {"C:\\Users\\文件.txt", "C:\\Users\\文件.txt"},
        {"a\nb", "a\\nb"},
        {"a\r\nb\tc", "a\\r\\nb\\tc"},
        {"back\\slash\nbreak", "back\\\\slash\\nbreak"},
        {std::string("nul\0bell\x07" "del\x7f", 13), "nul\\x00bell\\x07del\\x7F"},
        {"next\xc2\x85line", "next\\u0085line"},
        {"par\xe2\x80\xa9sep\xe2\x80\xa8", "par\\u2029sep\\u2028"},
        {"\xe2\x80\xa6 \xc2\xa0 \xff", "\xe2\x80\xa6 \xc2\xa0 \xff"},  // ellipsis, no-break space, a stray byte
    };
    for (const auto& [name, shown] : cases) EXPECT_EQ(ShownName(name), shown) << name;
    const auto entry = LogEntry("x\ny", 3, "900150983cd24fb0d6963f7d28e17f72");
    ASSERT_EQ(entry.size(), 4u);
    EXPECT_EQ(entry[0], "文件： x\\ny");
    EXPECT_EQ(FailureEntry("x\ny", OsFile::Error{})[0], "文件： x\\ny");
}

}  // namespace

namespace {

using namespace listtesting;

// Nothing leaves the worker: what no step expected ends the run with a line, and the run is
// idle again, ready for the next.
TEST(DigestRun, AnExceptionInTheWorkerEndsTheRunWithALine) {
    WorkerHooks hooks;
    TDigestRun run{&hooks};
    testfiles::ScratchDir dir;
    const std::filesystem::path a = dir.Write("a", "abc", 3);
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

TEST(LogEntries, TheDigestOfAnEntry) {
    EXPECT_EQ(DigestInEntry(LogEntry("/a", 3, H)), HU);
    EXPECT_EQ(DigestInEntry({"文件： /a", "读取失败：没有读取权限", ""}), std::nullopt);
    EXPECT_EQ(DigestInEntry({"校验合计：一致 1，不一致 0，无法读取 0"}), std::nullopt);
}

}  // namespace
