// Several streams at once: the lane variants against the single-stream function.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Md5Compress.h"
#include "Md5Internal.h"
#include "Md5Lanes.h"
#include "Md5Files.h"
#include "Md5Streams.h"
#include "OsFile.h"
#include "ShaDigest.h"
#include "TestFiles.h"
#include "Engine.h"

namespace {

using namespace Engine;

// The tests' own stop request, as a run's StopFlag would be.
StopRequest StopFlag{false};

std::vector<const detail::LaneVariant*> builtLanes() {
    std::vector<const detail::LaneVariant*> v;
    for (std::size_t i = 0; i < detail::LaneVariantCount; ++i) v.push_back(&detail::LaneVariants[i]);
    return v;
}

class LanesTest : public ::testing::TestWithParam<const detail::LaneVariant*> {
protected:
    void SetUp() override {
        if (!detail::LaneVariantSupported(*GetParam())) GTEST_SKIP() << "not supported on this machine";
    }
};

// Each lane runs its own stream of a different length, from a different misalignment; a
// lane whose stream ended is given a block of garbage and must not disturb the others. Every
// lane's state must equal the single-stream function's over the same blocks.
TEST_P(LanesTest, EveryLaneMatchesOneStreamAtATime) {
    const detail::LaneVariant& v = *GetParam();
    std::mt19937 rng(static_cast<unsigned>(v.width));
    for (int round = 0; round < 20; ++round) {
        std::vector<std::vector<std::uint8_t>> streams(v.width);
        std::vector<std::size_t> shift(v.width), blocks(v.width);
        for (std::size_t k = 0; k < v.width; ++k) {
            blocks[k] = round == 0 ? 3 : rng() % 40;
            shift[k] = rng() % 64;
            streams[k] = testfiles::RandomBytes(64 * blocks[k] + shift[k], static_cast<unsigned>(round * 100 + k));
        }
        const auto garbage = testfiles::RandomBytes(64, 999);
        std::vector<std::uint32_t> state(4 * v.width);
        for (std::size_t k = 0; k < v.width; ++k)
            for (int w = 0; w < 4; ++w) state[w * v.width + k] = static_cast<std::uint32_t>(rng());
        std::vector<std::uint32_t> single(4 * v.width);
        for (std::size_t k = 0; k < v.width; ++k) {
            std::uint32_t s[4];
            for (int w = 0; w < 4; ++w) s[w] = state[w * v.width + k];
            detail::CompressPortable(s, streams[k].data() + shift[k], blocks[k], nullptr);
            for (int w = 0; w < 4; ++w) single[w * v.width + k] = s[w];
        }
        std::size_t most = 0;
        for (std::size_t b : blocks) most = std::max(most, b);
        std::vector<std::vector<std::uint32_t>> ended(v.width);
        for (std::size_t b = 0; b < most; ++b) {
            const std::uint8_t* ptrs[detail::MaxLanes];
            for (std::size_t k = 0; k < v.width; ++k) {
                if (b == blocks[k]) {  // this lane's stream ended: keep its state before garbage goes in
                    ended[k].resize(4);
                    for (int w = 0; w < 4; ++w) ended[k][w] = state[w * v.width + k];
                }
                ptrs[k] = b < blocks[k] ? streams[k].data() + shift[k] + 64 * b : garbage.data();
            }
            v.fn(state.data(), ptrs);
        }
        for (std::size_t k = 0; k < v.width; ++k) {
            std::vector<std::uint32_t> got(4), want(4);
            for (int w = 0; w < 4; ++w) {
                got[w] = blocks[k] == most ? state[w * v.width + k] : ended[k][w];
                want[w] = single[w * v.width + k];
            }
            EXPECT_EQ(got, want) << v.name << " round " << round << " lane " << k << ", " << blocks[k] << " blocks";
        }
    }
}

// Streams held in memory, handed out in pieces of random lengths from misaligned places.
class MemoryFeed final : public StreamFeed {
public:
    struct Stream {
        std::vector<std::uint8_t> bytes;
        std::int64_t claimedSize = -1;  // the size Open says, when not the real one
        bool failOpen = false;
        std::size_t failAfter = SIZE_MAX;  // the piece at this byte fails
        bool alone = false;                // to be read with no other beside it
        bool skipOpen = false;             // the feed hashes it its own way: never Done
    };
    std::vector<Stream> streams;
    std::vector<std::string> digests;  // hex when Ok, "failed", "stopped"; "" never finished
    std::vector<OsFile::ErrorKind> kinds;
    std::vector<std::vector<std::int64_t>> progress;
    std::vector<std::size_t> openOrder;
    std::mt19937 rng{3};
    std::size_t maxPiece = 100000;
    std::function<void(std::size_t, std::int64_t)> onProgress;

    void Reset() {
        digests.assign(streams.size(), "");
        kinds.assign(streams.size(), OsFile::ErrorKind::None);
        progress.assign(streams.size(), {});
        openOrder.clear();
        at_.assign(streams.size(), 0);
    }
    OpenedStream Open(std::size_t s) override {
        openOrder.push_back(s);
        if (streams[s].skipOpen) return {OpenedStream::Outcome::Skipped, 0, {}};
        if (streams[s].failOpen)
            return {OpenedStream::Outcome::Failed, 0, OsFile::MakeError(OsFile::ErrorKind::NoPermission, 0)};
        return {OpenedStream::Outcome::Opened,
                streams[s].claimedSize >= 0 ? streams[s].claimedSize : static_cast<std::int64_t>(streams[s].bytes.size()),
                {}};
    }
    bool Alone(std::size_t s) override { return streams[s].alone; }
    StreamPiece Next(std::size_t s) override {
        const Stream& st = streams[s];
        std::size_t& at = at_[s];
        if (at >= st.failAfter) return StreamPiece{nullptr, 0, OsFile::MakeError(OsFile::ErrorKind::ReadError, 0)};
        const std::size_t left = st.bytes.size() - at;
        if (left == 0) return {};
        const std::size_t n = std::min<std::size_t>(left, 1 + rng() % maxPiece);
        // A misaligned copy that lives until the next call.
        const std::size_t shift = rng() % 61;
        piece_[s].assign(shift, 0);
        piece_[s].insert(piece_[s].end(), st.bytes.begin() + static_cast<std::ptrdiff_t>(at),
                         st.bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
        return StreamPiece{piece_[s].data() + shift, n, {}};
    }
    void Done(std::size_t s, const DigestResult& r, const TDigest& d) override {
        EXPECT_EQ(digests[s], "") << "stream " << s << " finished twice";
        kinds[s] = r.error.kind;
        digests[s] = r.status == DigestStatus::Ok ? testfiles::ToHex(d.data(), d.size())
                     : r.status == DigestStatus::Failed ? "failed" : "stopped";
        piece_.erase(s);
    }
    void Progress(std::size_t s, std::int64_t position) override {
        progress[s].push_back(position);
        if (onProgress) onProgress(s, position);
    }

private:
    std::vector<std::size_t> at_;
    std::map<std::size_t, std::vector<std::uint8_t>> piece_;
};

class NoteWindow final : public ProgressReceiver {
public:
    std::vector<std::int64_t> positions;
    void DigestProgress(const Progress& p) override { positions.push_back(p.position); }
};

// What DigestOfFile notifies for a file of these bytes (below ReadWholeBelow: one update).
std::vector<std::int64_t> singleStreamPositions(const std::vector<std::uint8_t>& bytes) {
    DigestContext c;
    DigestStart(c);
    NoteWindow w;
    DigestAddTracked(c, bytes.data(), static_cast<std::uint32_t>(bytes.size()), 0,
                     static_cast<std::int64_t>(bytes.size()), &w, StopFlag);
    return w.positions;
}

class StreamsTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (!detail::ForceLanes(GetParam())) GTEST_SKIP() << "not supported on this machine";
        StopFlag = false;
    }
    void TearDown() override {
        detail::ResetLanes();
        StopFlag = false;
    }
};

// Streams of every short length and some of many blocks, in orders that make lanes refill at
// different times: each digest is the stream's, its positions DigestOfFile's.
TEST_P(StreamsTest, DigestsAndPositionsMatchOneStreamAtATime) {
    std::mt19937 rng(7);
    for (int round = 0; round < 6; ++round) {
        MemoryFeed feed;
        feed.maxPiece = round % 2 == 0 ? 200 : 300000;
        const std::size_t n = round == 0 ? 130 : 5 + rng() % 40;
        for (std::size_t s = 0; s < n; ++s) {
            std::size_t length;
            if (round == 0)
                length = s;  // 0 .. 129: every tail and both padding shapes
            else if (rng() % 4 == 0)
                length = rng() % (6 << 20);  // past the first notification (5 MiB)
            else
                length = rng() % 5000;
            feed.streams.push_back({testfiles::RandomBytes(length, static_cast<unsigned>(round * 1000 + s)), -1, false, SIZE_MAX});
        }
        feed.Reset();
        ASSERT_EQ(HashStreams(n, feed, StopFlag), ListEnd::Finished);
        for (std::size_t s = 0; s < n; ++s) {
            const auto& bytes = feed.streams[s].bytes;
            EXPECT_EQ(feed.digests[s], testfiles::ReferenceHex(bytes.data(), bytes.size()))
                << "round " << round << " stream " << s << " of " << bytes.size() << " bytes";
            if (bytes.size() < static_cast<std::size_t>(detail::ReadWholeBelow))
                EXPECT_EQ(feed.progress[s], singleStreamPositions(bytes)) << "round " << round << " stream " << s;
        }
        std::vector<std::size_t> inOrder(n);
        for (std::size_t s = 0; s < n; ++s) inOrder[s] = s;
        EXPECT_EQ(feed.openOrder, inOrder);
    }
}

// Failures are values of their own stream: one that cannot be opened, one whose read fails,
// one that ends before its size, one that has more bytes than its size (only size count).
// Streams the feed skips as they open, two in a row, are never Done; the next ones take their
// lanes.
TEST_P(StreamsTest, FailuresStayInTheirStream) {
    MemoryFeed feed;
    for (std::size_t s = 0; s < 24; ++s)
        feed.streams.push_back({testfiles::RandomBytes(1000 + 777 * s, static_cast<unsigned>(s)), -1, false, SIZE_MAX});
    feed.streams[3].failOpen = true;
    feed.streams[5].failAfter = 64 * 10;
    feed.streams[8].claimedSize = static_cast<std::int64_t>(feed.streams[8].bytes.size()) + 1;  // it shrank
    feed.streams[9].claimedSize = 1000;  // it grew
    feed.streams[12].skipOpen = feed.streams[13].skipOpen = true;
    feed.maxPiece = 700;
    feed.Reset();
    ASSERT_EQ(HashStreams(feed.streams.size(), feed, StopFlag), ListEnd::Finished);
    for (std::size_t s = 0; s < feed.streams.size(); ++s) {
        const auto& bytes = feed.streams[s].bytes;
        if (s == 3) {
            EXPECT_EQ(feed.digests[s], "failed");
            EXPECT_EQ(feed.kinds[s], OsFile::ErrorKind::NoPermission);
        } else if (s == 5) {
            EXPECT_EQ(feed.digests[s], "failed");
            EXPECT_EQ(feed.kinds[s], OsFile::ErrorKind::ReadError);
        } else if (s == 8) {
            EXPECT_EQ(feed.digests[s], "failed");
            EXPECT_EQ(feed.kinds[s], OsFile::ErrorKind::Changed);
        } else if (s == 9) {
            EXPECT_EQ(feed.digests[s], testfiles::ReferenceHex(bytes.data(), 1000));
        } else if (s == 12 || s == 13) {
            EXPECT_EQ(feed.digests[s], "") << "a skipped stream was Done";
        } else {
            EXPECT_EQ(feed.digests[s], testfiles::ReferenceHex(bytes.data(), bytes.size())) << "stream " << s;
        }
    }
}

// A stop seen between blocks: every open stream ends as Stopped, none is opened after, and
// none is finished after the stop.
// The same with every fifth stream read alone: the stop comes while the lanes are finished
// before one, which is then stopped unread.
TEST_P(StreamsTest, StopEndsEveryOpenStream) {
    for (const bool someAlone : {false, true}) {
        SCOPED_TRACE(someAlone ? "every fifth alone" : "all in lanes");
        StopFlag = false;
        MemoryFeed feed;
        const auto bytes = testfiles::RandomBytes(6u << 20, 4);
        for (std::size_t s = 0; s < 40; ++s) feed.streams.push_back({bytes, -1, false, SIZE_MAX, someAlone && s % 5 == 0});
        feed.Reset();
        std::size_t progressAtStop = 0;
        feed.onProgress = [&](std::size_t, std::int64_t) {
            if (++progressAtStop == 3) StopFlag = true;
        };
        EXPECT_EQ(HashStreams(feed.streams.size(), feed, StopFlag), ListEnd::Stopped);
        std::size_t stopped = 0;
        for (std::size_t s : feed.openOrder) {
            EXPECT_NE(feed.digests[s], "") << "stream " << s << " opened but never finished";
            if (feed.digests[s] == "stopped") ++stopped;
        }
        EXPECT_GE(stopped, 1u);
        EXPECT_LT(feed.openOrder.size(), feed.streams.size());
        EXPECT_EQ(progressAtStop, 3u);  // nothing moved after the stop
    }
}

class PositionsWindow final : public ProgressReceiver {
public:
    std::vector<std::int64_t> positions;
    void DigestProgress(const Progress& p) override { positions.push_back(p.position); }
};

struct FilesOutcome {
    std::vector<DigestResult> results;
    std::vector<TDigest> digests;
    std::vector<int> calls;
    std::vector<std::vector<std::int64_t>> positions;
    std::vector<std::vector<std::int64_t>> opened;  // in list order only: the sizes its open gave
};

FilesOutcome digestOfFiles(const std::vector<std::filesystem::path>& names, bool inListOrder = false) {
    FilesOutcome o;
    o.results.resize(names.size());
    o.digests.resize(names.size());
    o.calls.assign(names.size(), 0);
    o.positions.resize(names.size());
    o.opened.resize(names.size());
    std::mutex lock;
    const FileDoneFn done = [&](std::size_t i, const DigestResult& r, const TDigest& d) {
        std::lock_guard<std::mutex> g(lock);
        o.results[i] = r;
        o.digests[i] = d;
        ++o.calls[i];
    };
    const FileProgressFn progress = [&](std::size_t i, std::int64_t p) {
        std::lock_guard<std::mutex> g(lock);
        EXPECT_EQ(o.calls[i], 0) << "a position after the end";
        if (inListOrder) {
            EXPECT_EQ(o.opened[i].size(), 1u) << "a position before the open";
        }
        o.positions[i].push_back(p);
    };
    const FileOpenedFn opened = [&](std::size_t i, std::int64_t size) {
        std::lock_guard<std::mutex> g(lock);
        o.opened[i].push_back(size);
    };
    EXPECT_EQ(inListOrder ? DigestOfFilesInOrder(names, 2, StopFlag, done, progress, opened)
                          : DigestOfFiles(names, 2, StopFlag, done, progress),
              ListEnd::Finished);
    return o;
}

// Files through DigestOfFiles give what DigestOfFile gives for each: digests, results,
// positions, for a file of two progress steps, files of every size up to 6 MB, an empty one, a
// missing one and a folder among them. The same taken in list order, where each file that
// opens is told once with its size.
TEST(DigestOfFilesTest, EachFileAsDigestOfFileHasIt) {
    StopFlag = false;
    testfiles::ScratchDir dir;
    std::vector<std::filesystem::path> names;
    names.push_back(dir.Sparse("two steps", std::int64_t{ProgressStep} + 5243072));
    for (int k = 0; k < 40; ++k) {
        const auto bytes = testfiles::RandomBytes(static_cast<std::size_t>(k) * 37321 % 6000000, static_cast<unsigned>(k));
        names.push_back(dir.Write("文件 " + std::to_string(k), bytes));
        if (k == 20) names.push_back(dir.Write("empty in the middle", "", 0));
    }
    names.push_back(dir.Write("empty", "", 0));
    names.push_back(dir.path() / "no such file");
    names.push_back(dir.path());  // a folder
    for (const bool inListOrder : {false, true}) {
        SCOPED_TRACE(inListOrder ? "in list order" : "largest first");
        const FilesOutcome o = digestOfFiles(names, inListOrder);
        for (std::size_t i = 0; i < names.size(); ++i) {
            SCOPED_TRACE(testfiles::Utf8(names[i]));
            EXPECT_EQ(o.calls[i], 1);
            PositionsWindow w;
            TDigest d;
            std::vector<std::int64_t> opened;
            const DigestResult r = DigestOfFile(names[i], StopFlag, &w, d, [&](std::int64_t size) { opened.push_back(size); });
            EXPECT_EQ(o.results[i].status, r.status);
            EXPECT_EQ(o.results[i].error.kind, r.error.kind);
            EXPECT_EQ(o.results[i].bytes, r.bytes);
            if (r.status == DigestStatus::Ok) EXPECT_EQ(testfiles::ToHex(o.digests[i].data(), 16), testfiles::ToHex(d.data(), 16));
            EXPECT_EQ(o.positions[i], w.positions);
            if (inListOrder) {
                EXPECT_EQ(o.opened[i], opened);
            }
        }
    }
}

// The progress schedule as one table for both ways a file is hashed: DigestOfFile and the lanes
// (a list long enough to be hashed together, taken either way) report these positions, with
// the sizes on either side of a report's block and of a progress step.
TEST(ProgressScheduleTest, OneFileAndTheLanesReportTheTablesPositions) {
    StopFlag = false;
    const std::int64_t step = ProgressStep;
    std::vector<std::int64_t> wholeStep;  // 51 reports 5,242,944 bytes apart, then the step's end
    for (std::int64_t k = 0; k <= 50; ++k) wholeStep.push_back(5243008 + 5242944 * k);
    wholeStep.push_back(step);
    const auto then = [&](std::vector<std::int64_t> more) {
        std::vector<std::int64_t> all = wholeStep;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const struct {
        std::int64_t size;
        std::vector<std::int64_t> positions;
    } table[] = {
        {63, {}},
        {64, {64}},
        {4194305, {4194304}},
        {5243071, {5243008}},  // the first report's block is not whole: only the end
        {5243072, {5243008, 5243072}},
        {10486015, {5243008, 10485952}},
        {10486016, {5243008, 10485952, 10486016}},
        {step, wholeStep},
        {step + 63, wholeStep},  // the second step only buffers its bytes
        {step + 64, then({step + 64})},
        {step + 5243072, then({step + 5243008, step + 5243072})},
    };
    testfiles::ScratchDir dir;
    std::vector<std::filesystem::path> names;
    for (const auto& c : table) names.push_back(dir.Sparse("s" + std::to_string(c.size), c.size));
    ASSERT_TRUE(HashTogether(names.size()));
    for (std::size_t i = 0; i < names.size(); ++i) {
        PositionsWindow w;
        TDigest d;
        ASSERT_EQ(DigestOfFile(names[i], StopFlag, &w, d).status, DigestStatus::Ok);
        EXPECT_EQ(w.positions, table[i].positions) << "one file of " << table[i].size << " bytes";
    }
    for (const bool inListOrder : {false, true}) {
        const FilesOutcome o = digestOfFiles(names, inListOrder);
        for (std::size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(o.positions[i], table[i].positions)
                << "lanes " << (inListOrder ? "in list order" : "largest first") << ", " << table[i].size << " bytes";
    }
}

// The other digests of many files (SHA-1, SHA-256, SHA-512, one kind per file in turn) beside
// the lanes, both ways of taking the list: each file that opens is asked for them once, and
// they hold every byte of it, in order, by the time its end is told (finished right there);
// files that fail or are skipped leave them unfinished. The MD5s stay DigestOfFile's.
TEST(DigestOfFilesTest, OtherDigestsTakeEveryByteBesideTheLanes) {
    StopFlag = false;
    testfiles::ScratchDir dir;
    std::vector<std::filesystem::path> names;
    std::vector<std::string> contents;
    const ShaKind kinds[] = {ShaKind::Sha1, ShaKind::Sha256, ShaKind::Sha512};
    for (int k = 0; k < 30; ++k) {
        const auto bytes = testfiles::RandomBytes(static_cast<std::size_t>(k) * 191117 % 6000000, static_cast<unsigned>(k) + 50);
        names.push_back(dir.Write("文件 " + std::to_string(k), bytes));
        contents.emplace_back(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (k == 11) {
            names.push_back(dir.Write("empty", "", 0));
            contents.emplace_back();
        }
    }
    names.push_back(dir.path() / "no such file");
    contents.emplace_back();
    for (const bool inListOrder : {false, true}) {
        SCOPED_TRACE(inListOrder ? "in list order" : "largest first");
        std::mutex lock;
        std::vector<std::unique_ptr<ShaContext>> others(names.size());
        std::vector<int> asked(names.size(), 0);
        std::vector<std::string> hex(names.size());
        std::vector<DigestResult> results(names.size());
        std::vector<TDigest> digests(names.size());
        const OtherDigestsFn othersOf = [&](std::size_t i) -> ByteSink* {
            std::lock_guard<std::mutex> g(lock);
            ++asked[i];
            others[i] = std::make_unique<ShaContext>(kinds[i % 3]);
            return others[i].get();
        };
        const FileDoneFn done = [&](std::size_t i, const DigestResult& r, const TDigest& d) {
            std::lock_guard<std::mutex> g(lock);
            results[i] = r;
            digests[i] = d;
            if (r.status == DigestStatus::Ok && others[i]) hex[i] = others[i]->FinishHex();
        };
        ASSERT_EQ(inListOrder ? DigestOfFilesInOrder(names, 2, StopFlag, done, {}, {}, othersOf)
                              : DigestOfFiles(names, 2, StopFlag, done, {}, othersOf),
                  ListEnd::Finished);
        for (std::size_t i = 0; i < names.size(); ++i) {
            SCOPED_TRACE(testfiles::Utf8(names[i]));
            if (i + 1 == names.size()) {
                EXPECT_EQ(results[i].status, DigestStatus::Failed);
                EXPECT_EQ(asked[i], 0) << "a file that does not open has no other digests";
                continue;
            }
            ASSERT_EQ(results[i].status, DigestStatus::Ok);
            EXPECT_EQ(asked[i], 1);
            EXPECT_EQ(hex[i], ShaHexOf(kinds[i % 3], contents[i])) << "size " << contents[i].size();
            EXPECT_EQ(testfiles::ToHex(digests[i].data(), 16),
                      testfiles::ReferenceHex(contents[i].data(), contents[i].size()));
        }
    }
}

// A file that shrinks while its MD5 and its SHA-256 are both under way, on the one-file path
// (the reading thread feeds the SHA-256) and among others in the lanes (fed on whichever core
// is free): the file fails as changed, the files beside it keep their digests, and no digest
// touches a buffer after it was given back (AddressSanitizer would say so).
TEST(DigestOfFilesTest, AFileThatShrinksWhileBothDigestsRun) {
    StopFlag = false;
    for (const bool inLanes : {false, true}) {
        SCOPED_TRACE(inLanes ? "in lanes" : "one file");
        testfiles::ScratchDir dir;
        const std::int64_t size = std::int64_t{20} << 20;
        const auto big = testfiles::RandomBytes(static_cast<std::size_t>(size), 77);
        std::vector<std::filesystem::path> names{dir.Write("shrinks", big)};
        std::vector<std::string> contents{""};
        for (int k = 0; k < 6; ++k) {
            const auto bytes = testfiles::RandomBytes(70000 + 999 * static_cast<std::size_t>(k), static_cast<unsigned>(k));
            names.push_back(dir.Write("f" + std::to_string(k), bytes));
            contents.emplace_back(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        }
        bool shrunk = false;
        const auto shrink = [&](std::int64_t position) {
            if (shrunk || position >= size) return;
            shrunk = true;
            std::filesystem::resize_file(names[0], 1 << 20);
        };
        if (!inLanes) {
            struct Shrinker final : ProgressReceiver {
                std::function<void(std::int64_t)> at;
                void DigestProgress(const Progress& p) override { at(p.position); }
            } receiver;
            receiver.at = shrink;
            ShaContext sha(ShaKind::Sha256);
            TDigest d;
            const DigestResult r = DigestOfFile(names[0], StopFlag, &receiver, d, {}, &sha);
            EXPECT_TRUE(shrunk);
            EXPECT_EQ(r.status, DigestStatus::Failed);
            EXPECT_EQ(r.error.kind, OsFile::ErrorKind::Changed);
            continue;
        }
        std::mutex lock;
        std::vector<std::unique_ptr<ShaContext>> others(names.size());
        std::vector<DigestResult> results(names.size());
        std::vector<std::string> hex(names.size());
        const OtherDigestsFn othersOf = [&](std::size_t i) -> ByteSink* {
            std::lock_guard<std::mutex> g(lock);
            others[i] = std::make_unique<ShaContext>(ShaKind::Sha256);
            return others[i].get();
        };
        const FileDoneFn done = [&](std::size_t i, const DigestResult& r, const TDigest&) {
            std::lock_guard<std::mutex> g(lock);
            results[i] = r;
            if (r.status == DigestStatus::Ok) hex[i] = others[i]->FinishHex();
        };
        const FileProgressFn progress = [&](std::size_t i, std::int64_t position) {
            if (i == 0) shrink(position);
        };
        ASSERT_EQ(DigestOfFilesInOrder(names, 2, StopFlag, done, progress, {}, othersOf), ListEnd::Finished);
        EXPECT_TRUE(shrunk);
        EXPECT_EQ(results[0].status, DigestStatus::Failed);
        EXPECT_EQ(results[0].error.kind, OsFile::ErrorKind::Changed);
        for (std::size_t i = 1; i < names.size(); ++i) {
            ASSERT_EQ(results[i].status, DigestStatus::Ok);
            EXPECT_EQ(hex[i], ShaHexOf(ShaKind::Sha256, contents[i]));
        }
    }
}

// Past 4 GiB, among small files: the length in the padding and the positions past 2^32.
TEST(DigestOfFilesTest, FileOver4GiBAmongOthers) {
    StopFlag = false;
    testfiles::ScratchDir dir;
    const std::int64_t size = (std::int64_t{4} << 30) + 1000;
    std::vector<std::filesystem::path> names{dir.Sparse("big", size)};
    for (int k = 0; k < 20; ++k) names.push_back(dir.Write("f" + std::to_string(k), testfiles::RandomBytes(5000, 1)));
    const FilesOutcome o = digestOfFiles(names);
    ASSERT_EQ(o.results[0].status, DigestStatus::Ok);
    EXPECT_EQ(o.results[0].bytes, size);
    EXPECT_EQ(testfiles::ToHex(o.digests[0].data(), 16), "c3585f1f6d53b90833000eb563ed8e9a");  // md5sum's
    // 16 whole progress steps of 52 notifications each, then the last step's 1000 bytes end at 960.
    ASSERT_EQ(o.positions[0].size(), 16u * 52u + 1u);
    EXPECT_EQ(o.positions[0][16 * 52 - 1], std::int64_t{4} << 30);
    EXPECT_EQ(o.positions[0].back(), (std::int64_t{4} << 30) + 960);
    for (std::size_t i = 1; i < names.size(); ++i)
        EXPECT_EQ(testfiles::ToHex(o.digests[i].data(), 16), testfiles::ToHex(o.digests[1].data(), 16));
}

// Where the disk rotates, a file larger than one read is read alone: from its first position
// to its end no other file moves or ends, and one thread reads the whole list. Taken in list
// order, the files before it end before it moves, so a window showing the earliest unfinished
// file shows it while it is read. The digests stay DigestOfFile's.
TEST(DigestOfFilesTest, OnARotatingDiskLargeFilesAreReadAlone) {
    StopFlag = false;
    testfiles::ScratchDir dir;
    std::vector<std::filesystem::path> names;
    std::vector<std::int64_t> sizes;
    for (int k = 0; k < 36; ++k) {
        // Every third file larger than a read (256 KiB), two of them with positions midway.
        if (k == 9 || k == 21) {
            names.push_back(dir.Sparse("大 " + std::to_string(k), std::int64_t{12} << 20));
            sizes.push_back(std::int64_t{12} << 20);
            continue;
        }
        const std::size_t size = k % 3 == 0 ? 262145 + static_cast<std::size_t>(k) * 91331 % 3000000
                                            : static_cast<std::size_t>(k) * 7919 % 262144;
        names.push_back(dir.Write("文件 " + std::to_string(k), testfiles::RandomBytes(size, static_cast<unsigned>(k))));
        sizes.push_back(static_cast<std::int64_t>(size));
    }
    OsFile::SetRotatingDiskHook([](OsFile::FileHandle) { return 1; });
    for (const bool inListOrder : {false, true}) {
        SCOPED_TRACE(inListOrder ? "in list order" : "largest first");
        struct Event {
            std::thread::id thread;
            std::size_t file;
            enum { Opened, Position, Done } what;
        };
        std::vector<Event> events;
        std::vector<TDigest> digests(names.size());
        std::mutex lock;
        const auto note = [&](std::size_t i, decltype(Event::what) what) {
            std::lock_guard<std::mutex> g(lock);
            events.push_back({std::this_thread::get_id(), i, what});
        };
        const FileDoneFn done = [&](std::size_t i, const DigestResult& r, const TDigest& d) {
            EXPECT_EQ(r.status, DigestStatus::Ok) << r.error.text;
            digests[i] = d;
            note(i, Event::Done);
        };
        const FileProgressFn progress = [&](std::size_t i, std::int64_t) { note(i, Event::Position); };
        const FileOpenedFn opened = [&](std::size_t i, std::int64_t) { note(i, Event::Opened); };
        EXPECT_EQ(inListOrder ? DigestOfFilesInOrder(names, 2, StopFlag, done, progress, opened)
                              : DigestOfFiles(names, 2, StopFlag, done, progress),
                  ListEnd::Finished);
        ASSERT_FALSE(events.empty());
        std::size_t alone = names.size();  // the large file being read, if any
        std::vector<bool> ended(names.size(), false);
        for (const Event& e : events) {
            EXPECT_EQ(e.thread, events.front().thread) << "a second thread read";
            if (e.what == Event::Opened) continue;
            if (alone != names.size()) EXPECT_EQ(e.file, alone) << "a file moved while a large one was read";
            if (sizes[e.file] > 262144 && alone != e.file) {
                alone = e.file;
                if (inListOrder)
                    for (std::size_t before = 0; before < e.file; ++before)
                        EXPECT_TRUE(ended[before]) << "file " << before << " unfinished when " << e.file << " moved";
            }
            if (e.what == Event::Done) {
                ended[e.file] = true;
                if (alone == e.file) alone = names.size();
            }
        }
        for (std::size_t i = 0; i < names.size(); ++i) {
            TDigest d;
            ASSERT_EQ(DigestOfFile(names[i], StopFlag, nullptr, d).status, DigestStatus::Ok);
            EXPECT_EQ(testfiles::ToHex(digests[i].data(), 16), testfiles::ToHex(d.data(), 16)) << i;
        }
    }
    OsFile::SetRotatingDiskHook(nullptr);
}

// Where the disk rotates, a list of small files (each read in one piece) dealt out in shares
// is read by one thread: the first file decides.
TEST(DigestOfFilesTest, OnARotatingDiskOneThreadReadsSmallFiles) {
    StopFlag = false;
    testfiles::ScratchDir dir;
    std::vector<std::filesystem::path> names;
    for (int k = 0; k < 170; ++k)  // 42.5 MiB in all, each 256 KiB: one read
        names.push_back(dir.Write("小 " + std::to_string(k), testfiles::RandomBytes(262144, static_cast<unsigned>(k))));
    OsFile::SetRotatingDiskHook([](OsFile::FileHandle) { return 1; });
    {
        std::mutex lock;
        std::set<std::thread::id> threads;
        int finished = 0;
        const FileDoneFn done = [&](std::size_t, const DigestResult& r, const TDigest&) {
            EXPECT_EQ(r.status, DigestStatus::Ok) << r.error.text;
            std::lock_guard<std::mutex> g(lock);
            threads.insert(std::this_thread::get_id());
            ++finished;
        };
        EXPECT_EQ(DigestOfFiles(names, 2, StopFlag, done), ListEnd::Finished);
        EXPECT_EQ(finished, static_cast<int>(names.size()));
        EXPECT_EQ(threads.size(), 1u) << "a second thread read";
    }
    OsFile::SetRotatingDiskHook(nullptr);
}

std::string laneName(const ::testing::TestParamInfo<const detail::LaneVariant*>& info) { return info.param->name; }

INSTANTIATE_TEST_SUITE_P(Widths, LanesTest, ::testing::ValuesIn(builtLanes()), laneName);

INSTANTIATE_TEST_SUITE_P(Widths, StreamsTest, ::testing::Values("none", "sse2x4", "avx2x8", "avx512x16"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace

namespace {

// A digest beside the MD5 that runs out of memory once it has taken some bytes.
class FailingSink final : public ByteSink {
public:
    void Take(const std::uint8_t*, std::size_t length) override {
        taken_ += length;
        if (taken_ > 300000) throw std::bad_alloc();
    }

private:
    std::size_t taken_ = 0;
};

}  // namespace

// What a thread the engine started throws (out of memory opening a file, in a callback, in a
// digest beside the MD5) reaches the caller, on the caller's thread; the program does not end.
// Each case throws only on a thread other than the caller's.
TEST(DigestOfFilesTest, AThreadsExceptionReachesTheCaller) {
    StopFlag = false;
    testfiles::ScratchDir dir;
    std::vector<std::filesystem::path> names;
    // Sparse files past the bytes after which the helpers of a list taken in order hash too.
    for (int k = 0; k < 8; ++k) names.push_back(dir.Sparse("big " + std::to_string(k), std::int64_t{9} << 20));
    for (int k = 0; k < 12; ++k) {
        const auto bytes = testfiles::RandomBytes(400000 + static_cast<std::size_t>(k), static_cast<unsigned>(k));
        names.push_back(dir.Write("f" + std::to_string(k), bytes));
    }
    const std::thread::id caller = std::this_thread::get_id();
    const auto elsewhere = [&] {
        if (std::this_thread::get_id() != caller) throw std::bad_alloc();
    };
    std::mutex lock;
    std::vector<std::unique_ptr<FailingSink>> sinks;
    const OtherDigestsFn failingOthers = [&](std::size_t) -> ByteSink* {
        std::lock_guard<std::mutex> g(lock);
        sinks.push_back(std::make_unique<FailingSink>());
        return sinks.back().get();
    };
    const FileDoneFn noDone = [](std::size_t, const DigestResult&, const TDigest&) {};
    const struct {
        const char* where;
        std::function<ListEnd()> call;
    } cases[] = {
        {"done, largest first",
         [&] { return DigestOfFiles(names, 2, StopFlag, [&](std::size_t, const DigestResult&, const TDigest&) { elsewhere(); }); }},
        {"progress, largest first",
         [&] { return DigestOfFiles(names, 2, StopFlag, noDone, [&](std::size_t, std::int64_t) { elsewhere(); }); }},
        {"opened, in list order",
         [&] { return DigestOfFilesInOrder(names, 2, StopFlag, noDone, {}, [&](std::size_t, std::int64_t) { elsewhere(); }); }},
        {"other digests, largest first", [&] { return DigestOfFiles(names, 2, StopFlag, noDone, {}, failingOthers); }},
        {"other digests, in list order",
         [&] { return DigestOfFilesInOrder(names, 2, StopFlag, noDone, {}, {}, failingOthers); }},
        {"other digests, one file read ahead",
         [&] {
             FailingSink sink;
             TDigest digest;
             DigestOfFile(names[8], StopFlag, nullptr, digest, {}, &sink);
             return ListEnd::Finished;
         }},
    };
    // Whatever the disk: a rotating one would have one thread read the list.
    OsFile::SetRotatingDiskHook([](OsFile::FileHandle) { return 0; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_THROW(c.call(), std::bad_alloc);
    }
    OsFile::SetRotatingDiskHook(nullptr);
}
