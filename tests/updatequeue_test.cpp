// The run's updates on their way to a window's thread that is slow, blocked or closing.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "DigestRun.h"
#include "TestFiles.h"
#include "TestWindowThread.h"

using namespace Run;

namespace {

// Waits (untimed, but gives up on a hang) until pred holds.
template <class Pred>
bool eventually(Pred pred) {
    for (int k = 0; k < 60000; ++k) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

std::string kindOf(const std::string& applied) { return applied.substr(0, applied.find(' ')).substr(0, applied.find('\n')); }

std::int64_t positionOf(const std::string& progress) {  // "progress P of S"
    return std::stoll(progress.substr(std::string("progress ").size()));
}

struct OrderCase {
    const char* name;
    bool windowHeld;  // the window's thread is blocked for the whole run: one batch
};

class UpdateOrder : public ::testing::TestWithParam<OrderCase> {};

// Per file in list order: its name, its bar, its newest positions, its entry; a file's
// positions never come after the next file's name, and the last one shown is the last one
// notified.
TEST_P(UpdateOrder, EachFileShowsNameBarProgressEntryInListOrder) {
    TDigestRun run;
    testfiles::ScratchDir dir;
    // Distinct sizes: the size tells which file a notification belongs to.
    const std::size_t sizes[] = {(12u << 20) + 5, 1000, 0, 300001, 7u << 20, 64};
    std::vector<std::string> paths, shown;
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        paths.push_back(dir.Write("f" + std::to_string(i), testfiles::RandomBytes(sizes[i], i + 1)).string());
        if (i == 2) {
            paths.push_back((dir.path() / "missing").string());  // skipped: shows nothing
            paths.push_back(testfiles::Device);                  // a name and a failure entry
        }
    }
    for (const auto& p : paths)
        if (p.find("missing") == std::string::npos) shown.push_back(p);

    testfiles::HandOverWindow window;
    std::mutex lock;
    std::map<std::int64_t, std::vector<std::int64_t>> notified;  // file size -> positions
    window.onProgress = [&](const Engine::Progress& progress) {
        std::lock_guard<std::mutex> g(lock);
        notified[progress.size].push_back(progress.position);
    };
    run.ReplaceFileList(paths);
    if (GetParam().windowHeld) window.WindowThread().Hold();
    ASSERT_TRUE(run.StartRun(window).Started());
    ASSERT_TRUE(run.WaitForWorkerEnd(std::chrono::seconds(120)));
    window.WindowThread().Free();
    window.Drain();

    const auto& applied = window.Applied();
    std::size_t at = 0;
    for (const auto& path : shown) {
        SCOPED_TRACE(path);
        ASSERT_LT(at, applied.size());
        ASSERT_EQ(applied[at++], "name " + path);
        const bool failed = path == testfiles::Device;
        if (!failed) {
            ASSERT_EQ(kindOf(applied[at++]), "max");
            std::vector<std::int64_t> positions;
            while (at < applied.size() && kindOf(applied[at]) == "progress") positions.push_back(positionOf(applied[at++]));
            const std::int64_t size = static_cast<std::int64_t>(std::filesystem::file_size(path));
            const auto& all = notified[size];
            if (size == 0) {
                EXPECT_TRUE(positions.empty());
            } else {
                ASSERT_FALSE(positions.empty());
                EXPECT_EQ(positions.back(), all.back()) << "the newest position is not the one shown last";
                for (std::size_t k = 1; k < positions.size(); ++k) EXPECT_LT(positions[k - 1], positions[k]);
                if (GetParam().windowHeld) {
                    EXPECT_EQ(positions.size(), 1u) << "positions were not coalesced";
                }
                EXPECT_EQ(applied[at - 1], "progress " + std::to_string(all.back()) + " of " + std::to_string(size));
            }
        }
        ASSERT_LT(at, applied.size());
        EXPECT_EQ(applied[at++].rfind("entry\n文件： " + path + "\n", 0), 0u);
    }
    EXPECT_EQ(at, applied.size());
    ASSERT_EQ(window.Log().size(), shown.size());
    for (const auto& e : window.Log()) EXPECT_EQ(e.lines.size(), e.lines[1].rfind("读取失败", 0) == 0 ? 3u : 4u);
}

INSTANTIATE_TEST_SUITE_P(Window, UpdateOrder,
                         ::testing::Values(OrderCase{"free", false}, OrderCase{"held", true}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The worker runs on while the window's thread is blocked, up to the bound of queued
// entries; at the bound it sleeps until the window takes them, and nothing is lost.
struct BoundCase {
    const char* name;
    std::size_t mostPending;
    std::size_t files;
};

class UpdateBound : public ::testing::TestWithParam<BoundCase> {};

TEST_P(UpdateBound, WorkerRunsAheadOfABlockedWindowUpToTheBound) {
    TDigestRun run;
    const BoundCase c = GetParam();
    testfiles::ScratchDir dir;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < c.files; ++i) paths.push_back(dir.Write("f" + std::to_string(i), "abc", 3).string());
    testfiles::HandOverWindow window(c.mostPending);
    run.ReplaceFileList(paths);
    window.WindowThread().Hold();
    ASSERT_TRUE(run.StartRun(window).Started());
    const bool bounded = c.files >= c.mostPending;
    if (bounded) {
        // The worker fills the queue to the bound, then waits for the window.
        ASSERT_TRUE(eventually([&] { return window.Queue().MostEntriesQueued() >= c.mostPending; }));
        EXPECT_TRUE(run.WorkerActive());
    } else {
        // Never waiting on the window, the worker ends while the window is still blocked.
        ASSERT_TRUE(run.WaitForWorkerEnd(std::chrono::seconds(60))) << "the worker waits on the window";
    }
    window.WindowThread().Free();
    ASSERT_TRUE(run.WaitForWorkerEnd(std::chrono::seconds(60)));
    window.Drain();
    EXPECT_EQ(window.Queue().MostEntriesQueued(), std::min(c.files, c.mostPending));
    ASSERT_EQ(window.Log().size(), paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(window.Log()[i].lines[0], "文件： " + paths[i]);
    for (const auto& e : run.FileList().Entries()) EXPECT_TRUE(e.Done);
}

INSTANTIATE_TEST_SUITE_P(Queue, UpdateBound,
                         ::testing::Values(BoundCase{"below", 64, 40}, BoundCase{"at", 8, 40}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Closing while the worker waits for room: the worker is let go at once, although the
// window's thread never runs again, and nothing more is shown.
TEST(UpdateQueue, CloseLetsAWaitingWorkerGo) {
    TDigestRun run;
    testfiles::ScratchDir dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 40; ++i) paths.push_back(dir.Write("f" + std::to_string(i), "abc", 3).string());
    testfiles::HandOverWindow window(4);
    run.ReplaceFileList(paths);
    window.WindowThread().Hold();
    ASSERT_TRUE(run.StartRun(window).Started());
    ASSERT_TRUE(eventually([&] { return window.Queue().MostEntriesQueued() >= 4; }));
    run.EndRunAtClose(window);
    ASSERT_TRUE(run.WaitForWorkerEnd(std::chrono::seconds(60))) << "the worker still waits on a closed window";
    window.WindowThread().Free();
    window.Drain();
    EXPECT_TRUE(window.Log().empty());
    EXPECT_TRUE(window.Applied().empty());
    // The entry that waited, and every later file, is not done.
    const auto entries = run.FileList().Entries();
    for (std::size_t i = 3; i < entries.size(); ++i) EXPECT_FALSE(entries[i].Done) << i;
}

// Only the newest position of a file is shown, with the size of that file even when the
// worker has moved on to the next one; a position after an entry is not merged into one
// before it.
TEST(UpdateQueue, ProgressKeepsTheNewestPositionWithItsFileSize) {
    testfiles::HandOverWindow window;
    RunWindow& run = window;
    auto progress = [&](std::int64_t position, std::int64_t size) { run.DigestProgress({position, size}); };
    window.WindowThread().Hold();
    run.ShowFileName("a");
    run.SetBarMaximum(40000);
    progress(1000, 40000);
    progress(2000, 40000);
    progress(std::int64_t{3} << 32, 40000);  // a position beyond 32 bits
    Run::TLoggedDigests record;
    run.AppendLog(record, record.AddLines({"x", ""}));
    run.ShowFileName("b");
    run.SetBarMaximum(7);
    progress(7, 7);
    window.WindowThread().Free();
    window.Drain();
    const std::vector<std::string> expected = {
        "name a", "max 40000", "progress " + std::to_string(std::int64_t{3} << 32) + " of 40000", "entry\nx\n",
        "name b", "max 7", "progress 7 of 7",
    };
    EXPECT_EQ(window.Applied(), expected);
}

// A window's thread whose turns the test takes by hand: what is posted runs at the next turn,
// what is posted for later only when the test lets the frame pass.
class HandTurnedTarget final : public HandOverTarget {
public:
    bool OnTargetThread() const override { return true; }
    void Post(std::function<void()> fn) override { now_.push_back(std::move(fn)); }
    void PostAfter(std::chrono::milliseconds, std::function<void()> fn) override { later_.push_back(std::move(fn)); }
    void Turn() { runAll(now_); }
    void FramePasses() { runAll(later_); }
    std::size_t Waiting() const { return now_.size() + later_.size(); }

private:
    static void runAll(std::vector<std::function<void()>>& fns) {
        std::vector<std::function<void()>> taken;
        taken.swap(fns);
        for (auto& fn : taken) fn();
    }
    std::vector<std::function<void()>> now_, later_;
};

// The first line of each entry the log reaches.
class EntriesSink final : public UpdateSink {
public:
    void ApplyUpdates(std::span<const Update> updates) override {
        for (const Update& u : updates)
            if (u.kind == Update::Kind::Entry) entries.push_back(record.EntryLines(u.number - 1).at(0));
    }
    TLoggedDigests record;
    std::vector<std::string> entries;
};

// Updates are taken once per frame, but the end of the worker's list shows what is queued at
// the loop's next turn; the frame's own turn then finds nothing and the queue goes idle, and
// the next update starts the turns again.
TEST(UpdateQueue, TheEndOfTheListIsShownWithoutWaitingForTheFrame) {
    HandTurnedTarget target;
    EntriesSink sink;
    TUpdateQueue queue(target, sink);
    queue.ReachedEnd();  // nothing queued: nothing to do
    EXPECT_EQ(target.Waiting(), 0u);

    queue.AppendLog(sink.record, sink.record.AddLines({"a"}));
    target.Turn();
    EXPECT_EQ(sink.entries, std::vector<std::string>({"a"}));
    queue.AppendLog(sink.record, sink.record.AddLines({"b"}));
    target.Turn();
    EXPECT_EQ(sink.entries.size(), 1u) << "a second batch within the frame";

    queue.ReachedEnd();
    target.Turn();
    EXPECT_EQ(sink.entries, std::vector<std::string>({"a", "b"})) << "the list's end waited for the frame";
    EXPECT_FALSE(queue.Idle());
    target.FramePasses();
    EXPECT_TRUE(queue.Idle());
    EXPECT_EQ(target.Waiting(), 0u);

    queue.AppendLog(sink.record, sink.record.AddLines({"c"}));
    target.Turn();
    EXPECT_EQ(sink.entries, std::vector<std::string>({"a", "b", "c"}));

    // Once the window is closed the end shows nothing.
    queue.AppendLog(sink.record, sink.record.AddLines({"d"}));
    queue.Release();
    queue.ReachedEnd();
    target.Turn();
    target.FramePasses();
    EXPECT_EQ(sink.entries.size(), 3u);
}

}  // namespace
