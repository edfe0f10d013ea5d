// Names handed over by another start of the program: gathered, then one list, or appended to
// the list of a run that goes on; and the message that carries them.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "ArrivingNames.h"
#include "TestFiles.h"
#include "NoDialogsHost.h"
#include "RunDoubles.h"

using namespace ArrivingNames;
using namespace std::chrono_literals;
using Run::RunState;

namespace {

const Clock::time_point t0 = Clock::time_point{} + 1000s;

TEST(ArrivingNames, NamesArrivingCloseTogetherAreOneBatchInOrder) {
    TNameGatherer g;
    std::vector<std::vector<std::string>> delivered;
    const auto deliver = [&](const std::vector<std::string>& names) {
        delivered.push_back(names);
        return true;
    };
    EXPECT_FALSE(g.NextTick());
    g.Arrived({"a"}, t0);
    g.Arrived({"b", "c"}, t0 + 300ms);
    g.Arrived({"d"}, t0 + 650ms);
    ASSERT_EQ(g.NextTick(), t0 + 650ms + GatherInterval);
    g.Tick(t0 + 650ms + GatherInterval - 1ms, deliver);  // still gathering
    EXPECT_TRUE(delivered.empty());
    g.Tick(t0 + 650ms + GatherInterval, deliver);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0], (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_FALSE(g.NextTick());
    // Names after a pause are the next batch.
    g.Arrived({"e"}, t0 + 5s);
    g.Tick(t0 + 5s + GatherInterval, deliver);
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[1], (std::vector<std::string>{"e"}));
}

TEST(ArrivingNames, AStreamOfNamesIsCutAtTheLimit) {
    TNameGatherer g;
    std::vector<std::vector<std::string>> delivered;
    auto now = t0;
    for (int k = 0; k < 20; ++k, now += GatherInterval / 2) {
        g.Arrived({std::to_string(k)}, now);
        g.Tick(now, [&](const std::vector<std::string>& names) {
            delivered.push_back(names);
            return true;
        });
    }
    ASSERT_FALSE(delivered.empty());
    EXPECT_EQ(delivered[0].front(), "0");
    // Cut once GatherLimit had passed since the first name, not later.
    EXPECT_EQ(delivered[0].size(), static_cast<std::size_t>(GatherLimit / (GatherInterval / 2)) + 1);
}

TEST(ArrivingNames, ABatchThatMustWaitKeepsItsPlaceBeforeLaterNames) {
    TNameGatherer g;
    g.Arrived({"a", "b"}, t0);
    int tries = 0;
    g.Tick(t0 + GatherInterval, [&](const std::vector<std::string>&) { return ++tries, false; });
    EXPECT_EQ(tries, 1);
    ASSERT_EQ(g.NextTick(), t0 + 2 * GatherInterval);  // tried again an interval on
    g.Arrived({"c"}, t0 + GatherInterval + 100ms);
    std::vector<std::string> got;
    g.Tick(t0 + 3 * GatherInterval, [&](const std::vector<std::string>& names) {
        got = names;
        return true;
    });
    EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(g.NextTick());
}

TEST(ArrivingNames, DecisionTable) {
    const struct {
        RunState state;
        bool checksumFile;
        Action action;
    } table[] = {
        {RunState::Idle, false, Action::Open},     {RunState::Idle, true, Action::Open},
        {RunState::Running, false, Action::Append}, {RunState::Running, true, Action::Wait},
        {RunState::Stopping, false, Action::Wait},  {RunState::Stopping, true, Action::Wait},
    };
    for (const auto& c : table)
        EXPECT_EQ(Decide(c.state, c.checksumFile), c.action)
            << "state " << static_cast<int>(c.state) << " checksum file " << c.checksumFile;
}

TEST(ArrivingNames, MessageCarriesNamesAsBytes) {
    // Names are bytes: not UTF-8, option-like, spaces, a newline; none is taken for anything else.
    const std::vector<std::string> names = {"/tmp/a b", "--help", "\xff\xfe name", "line\nbreak", "/x/文件.md5"};
    const std::string message = Encode(names);
    EXPECT_TRUE(IsWhole(message));
    EXPECT_FALSE(IsWhole(message.substr(0, message.size() - 1)));
    EXPECT_EQ(Decode(message), names);
    EXPECT_EQ(Decode(Encode({})), std::vector<std::string>{});
    for (const std::string& bad : {std::string(), std::string("a"), std::string("a\0", 2),
                                  std::string("\0a\0\0", 4), std::string("a\0\0b\0\0", 6)})
        EXPECT_FALSE(Decode(bad)) << testing::PrintToString(bad);
}

// A window for the run that records its log, and a host for the window's commands.
class RecordingHost final : public NoDialogsHost, public Run::RunWindow, public CallLog {
public:
    explicit RecordingHost(Run::TDigestRun& run) : run_(run) {}
    Run::TDigestRun& Run() override { return run_; }
    void ShowMessage(const std::string& text, bool) override { add("message " + text); }
    Run::RunWindow& Window() override { return *this; }
    void ShowFileName(const std::string&) override {}
    void SetBarMaximum(std::int64_t) override {}
    void AppendLog(const Run::TLoggedDigests& record, std::size_t entry) override {
        const std::vector<std::string> lines = record.EntryLines(entry);
        if (!lines.empty() && lines[0].starts_with("文件： ")) add(lines[0].substr(std::string("文件： ").size()));
    }
    void DigestProgress(const Engine::Progress&) override {}
    void ShowPlace(std::size_t number, std::size_t count) override {
        std::lock_guard<std::mutex> guard(placesLock_);
        places_.push_back(std::to_string(number) + "/" + std::to_string(count));
    }
    void ListGrew(std::size_t length) override { grew_.push_back(length); }
    std::vector<std::string> Places() {
        std::lock_guard<std::mutex> guard(placesLock_);
        return places_;
    }
    std::vector<std::size_t> Grew() const { return grew_; }

private:
    std::mutex placesLock_;
    std::vector<std::string> places_;  // from the worker
    std::vector<std::size_t> grew_;    // from the window's thread
    Run::TDigestRun& run_;
};

TEST(ArrivingNames, NamesArrivingDuringARunAreReadByItsWorkerInOrder) {
    Run::WorkerHooks hooks;
    Run::TDigestRun run{&hooks};
    testfiles::ScratchDir dir;
    const auto a = testfiles::Utf8(dir.Write("a", "abc", 3));
    const auto b = testfiles::Utf8(dir.Write("b", "b", 1));
    const auto c = testfiles::Utf8(dir.Write("c", "c", 1));
    const auto d = testfiles::Utf8(dir.Write("d", "d", 1));
    RecordingHost host(run);
    {
        WorkerGate gate(hooks);
        ASSERT_TRUE(Deliver({a}, host));  // idle: the list, and a run
        gate.WaitArrived();
        ASSERT_EQ(run.CurrentRunState(), RunState::Running);
        EXPECT_TRUE(Deliver({b, c}, host));
        EXPECT_TRUE(Deliver({d}, host));
    }
    ASSERT_TRUE(run.WaitForWorkerEnd(std::chrono::seconds(60)));
    EXPECT_EQ(host.Seen(), (std::vector<std::string>{a, b, c, d}));
    // The place panel follows the list as it grows: at once, and in the worker's places.
    EXPECT_EQ(host.Grew(), (std::vector<std::size_t>{3, 4}));
    // a is shown once the gate lets it open, after b, c and d joined: 1/4, not 1/1.
    EXPECT_EQ(host.Places(), (std::vector<std::string>{"1/4", "2/4", "3/4", "4/4"}));
    // One list: every name in it, each done once.
    const auto entries = run.FileList().Entries();
    ASSERT_EQ(entries.size(), 4u);
    for (const auto& e : entries) EXPECT_TRUE(e.Done) << e.FileName;
    // The run is over: the next names are a new list, not added to the old one.
    EXPECT_FALSE(run.AppendToRun({a}));
    ASSERT_TRUE(Deliver({c}, host));
    ASSERT_TRUE(run.WaitForWorkerEnd(std::chrono::seconds(60)));
    EXPECT_EQ(run.FileList().Entries().size(), 1u);
    EXPECT_EQ(host.Seen().back(), c);
}

TEST(ArrivingNames, NamesWaitWhileARunStopsAndAreNotAddedToIt) {
    Run::WorkerHooks hooks;
    Run::TDigestRun run{&hooks};
    testfiles::ScratchDir dir;
    const auto a = testfiles::Utf8(dir.Write("a", "abc", 3));
    const auto b = testfiles::Utf8(dir.Write("b", "b", 1));
    RecordingHost host(run);
    {
        WorkerGate gate(hooks);
        ASSERT_TRUE(Deliver({a}, host));
        gate.WaitArrived();
        run.StopRun();
        EXPECT_FALSE(Deliver({b}, host));  // stopping: the batch waits
        EXPECT_FALSE(run.AppendToRun({b}));
    }
    ASSERT_TRUE(run.WaitForWorkerEnd(std::chrono::seconds(60)));
    EXPECT_EQ(run.FileList().Entries().size(), 1u);
    EXPECT_TRUE(host.Seen().empty());
    ASSERT_TRUE(Deliver({b}, host));  // idle now
    ASSERT_TRUE(run.WaitForWorkerEnd(std::chrono::seconds(60)));
    EXPECT_EQ(host.Seen(), (std::vector<std::string>{b}));
}

TEST(ArrivingNames, AFailedStartLeavesNoListOpenToNames) {
    Run::WorkerHooks hooks;
    Run::TDigestRun run{&hooks};
    testfiles::ScratchDir dir;
    const auto a = testfiles::Utf8(dir.Write("a", "abc", 3));
    RecordingHost host(run);
    hooks.FailNextThreadStart();
    ASSERT_TRUE(Deliver({a}, host));
    ASSERT_EQ(host.Seen().size(), 1u);
    EXPECT_TRUE(host.Seen()[0].starts_with("message ")) << host.Seen()[0];
    EXPECT_EQ(run.CurrentRunState(), RunState::Idle);
    // No worker reads this list: names are not added to it but become a list of their own.
    EXPECT_FALSE(run.AppendToRun({a}));
    ASSERT_TRUE(Deliver({a}, host));
    ASSERT_TRUE(run.WaitForWorkerEnd(std::chrono::seconds(60)));
    EXPECT_EQ(host.Seen().back(), a);
}

// The window's timer as a list: what was set, with its delay, run when the test says.
class ListedTimers final : public HandOverTarget {
public:
    bool OnTargetThread() const override { return true; }
    void Post(std::function<void()> fn) override { PostAfter(std::chrono::milliseconds(0), std::move(fn)); }
    void PostAfter(std::chrono::milliseconds delay, std::function<void()> fn) override {
        set.push_back({delay, std::move(fn)});
    }
    // Runs the oldest timer set.
    void Fire() {
        ASSERT_FALSE(set.empty());
        auto fn = std::move(set.front().second);
        set.erase(set.begin());
        fn();
    }
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> set;
};

TEST(ArrivingNames, TheWindowSetsOneTimerAtATimeAndDeliversTheBatchWhenDue) {
    Run::TDigestRun run;
    testfiles::ScratchDir dir;
    const auto a = testfiles::Utf8(dir.Write("a", "abc", 3));
    const auto b = testfiles::Utf8(dir.Write("b", "b", 1));
    RecordingHost host(run);
    ListedTimers timers;
    Clock::time_point now = t0;
    TNameArrivals arrivals(timers, host, {}, [&] { return now; });
    arrivals.Arrived({a});
    ASSERT_EQ(timers.set.size(), 1u);
    EXPECT_EQ(timers.set[0].first, GatherInterval + 1ms);
    now += 300ms;
    arrivals.Arrived({b});
    EXPECT_EQ(timers.set.size(), 1u);  // the timer already set looks at b too
    now = t0 + GatherInterval + 1ms;
    timers.Fire();  // b came since: not due yet, looked at again when it is
    EXPECT_TRUE(host.Seen().empty());
    ASSERT_EQ(timers.set.size(), 1u);
    EXPECT_EQ(timers.set[0].first, 300ms);
    now = t0 + 300ms + GatherInterval + 1ms;
    timers.Fire();
    EXPECT_TRUE(timers.set.empty());  // nothing waits
    ASSERT_TRUE(run.WaitForWorkerEnd(std::chrono::seconds(60)));
    EXPECT_EQ(host.Seen(), (std::vector<std::string>{a, b}));
}

TEST(ArrivingNames, AClosedWindowStartsNothingAndADroppedTimerIsSetAgain) {
    Run::TDigestRun run;
    testfiles::ScratchDir dir;
    const auto a = testfiles::Utf8(dir.Write("a", "abc", 3));
    RecordingHost host(run);
    ListedTimers timers;
    Clock::time_point now = t0;
    bool serving = false;
    TNameArrivals arrivals(timers, host, [&] { return serving; }, [&] { return now; });
    arrivals.Arrived({a});
    now += GatherLimit;
    timers.Fire();
    EXPECT_TRUE(timers.set.empty());
    EXPECT_TRUE(host.Seen().empty());
    EXPECT_EQ(run.CurrentRunState(), RunState::Idle);
    // The window's timers went (as they do when it is destroyed): names that come later
    // set one again, and a window that serves delivers them.
    serving = true;
    arrivals.Arrived({a});
    ASSERT_EQ(timers.set.size(), 1u);
    timers.set.clear();
    arrivals.Arrived({a});
    EXPECT_TRUE(timers.set.empty());  // still set, as far as the arrivals know
    arrivals.TimersDropped();
    arrivals.Arrived({a});
    ASSERT_EQ(timers.set.size(), 1u);
    now += GatherLimit;
    timers.Fire();
    ASSERT_TRUE(run.WaitForWorkerEnd(std::chrono::seconds(60)));
    EXPECT_EQ(host.Seen(), (std::vector<std::string>{a, a, a, a}));
}

}  // namespace
