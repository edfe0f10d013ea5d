// The digest engine: RFC 1321 answers, agreement with a reference over many sizes and
// splits, the progress notifications, stopping, and failures.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>

#include "Md5Compress.h"
#include "Md5Internal.h"
#include "Md5Variant.h"
#include "OsFile.h"
#include "ShaDigest.h"
#include "TestFiles.h"
#include "Engine.h"

using namespace Engine;
using testfiles::ScratchDir;

namespace {

// The tests' own stop request, as a run's StopFlag would be.
StopRequest StopFlag{false};

struct Notification {
    Progress progress;
    std::int64_t Position() const { return progress.position; }
};

class RecordingWindow final : public ProgressReceiver {
public:
    std::vector<Notification> seen;
    std::function<void(const Notification&)> onNotify;  // runs inside the report

    void DigestProgress(const Progress& progress) override {
        seen.push_back({progress});
        if (onNotify) onNotify(seen.back());
    }
    std::vector<std::int64_t> Positions() const {
        std::vector<std::int64_t> p;
        for (const auto& n : seen) p.push_back(n.Position());
        return p;
    }
};

std::string HexOf(const TDigest& d) { return testfiles::ToHex(d.data(), d.size()); }

struct Vector {
    std::string message;
    std::string digest;
};

std::vector<Vector> Rfc1321Vectors() {
    std::ifstream in(FILEMD5_TEST_VECTORS "/rfc1321.tsv");
    std::vector<Vector> v;
    std::string line;
    while (std::getline(in, line)) {
        const auto tab = line.find('\t');
        if (tab != std::string::npos) v.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    return v;
}

// Every test runs once per compression variant this machine supports, and resets the
// state it touches.
class EngineTest : public ::testing::TestWithParam<detail::Variant> {
protected:
    void SetUp() override {
        if (!detail::ForceVariant(GetParam())) GTEST_SKIP() << "variant not supported here";
        StopFlag = false;
    }
    void TearDown() override {
        detail::ResetVariant();
        StopFlag = false;
    }
    ScratchDir dir;
};

// Behaviour that does not depend on the compression variant.
class EngineFileTest : public ::testing::Test {
protected:
    void SetUp() override { StopFlag = false; }
    void TearDown() override { StopFlag = false; }
    ScratchDir dir;
};

TEST_P(EngineTest, Rfc1321SuiteOverFiles) {
    const auto vectors = Rfc1321Vectors();
    ASSERT_EQ(vectors.size(), 7u);
    int k = 0;
    for (const auto& v : vectors) {
        const auto path = dir.Write("v" + std::to_string(k++), v.message.data(), v.message.size());
        TDigest d;
        const DigestResult r = DigestOfFile(path, StopFlag, nullptr, d);
        EXPECT_EQ(r.status, DigestStatus::Ok) << r.error.text;
        EXPECT_EQ(DigestToHex(d, StopFlag), v.digest) << "message: " << v.message;
    }
}

// Every split point of each vector, fed through the tracked update at a misaligned address.
TEST_P(EngineTest, Rfc1321SuiteSplitAndMisaligned) {
    for (const auto& v : Rfc1321Vectors()) {
        for (std::size_t cut = 0; cut <= v.message.size(); ++cut) {
            for (std::size_t shift : {0, 1, 3}) {
                std::vector<std::uint8_t> buf(v.message.size() + shift);
                if (!v.message.empty()) std::memcpy(buf.data() + shift, v.message.data(), v.message.size());
                const std::uint8_t* p = buf.data() + shift;
                DigestContext c;
                TDigest d;
                DigestStart(c);
                const auto total = static_cast<std::int64_t>(v.message.size());
                ASSERT_TRUE(DigestAddTracked(c, p, static_cast<std::uint32_t>(cut), 0, total, nullptr, StopFlag));
                ASSERT_TRUE(DigestAddTracked(c, p + cut, static_cast<std::uint32_t>(v.message.size() - cut), 0,
                                             total, nullptr, StopFlag));
                DigestFinish(c, d);
                EXPECT_EQ(HexOf(d), v.digest) << "cut " << cut << " shift " << shift;
            }
        }
    }
}

// Sizes around every boundary of the padding and the block, and some large odd ones.
TEST_P(EngineTest, RandomFilesAgreeWithReference) {
    const std::size_t sizes[] = {1,   55,  56,   57,   63,   64,    65,    119,    120,    127,
                                 128, 129, 1000, 4095, 4096, 65537, 99991, 1 << 20, 5243073};
    for (std::size_t size : sizes) {
        const auto data = testfiles::RandomBytes(size, size);
        const auto path = dir.Write("r" + std::to_string(size), data);
        TDigest d;
        ASSERT_EQ(DigestOfFile(path, StopFlag, nullptr, d).status, DigestStatus::Ok);
        EXPECT_EQ(HexOf(d), testfiles::ReferenceHex(data.data(), data.size())) << "size " << size;
    }
}

// The same message in random pieces, tracked and plain, at random alignments.
TEST_P(EngineTest, AnySplitGivesTheSameDigest) {
    const auto data = testfiles::RandomBytes(300000, 7);
    const std::string expected = testfiles::ReferenceHex(data.data(), data.size());
    std::mt19937 rng(11);
    for (int round = 0; round < 40; ++round) {
        std::vector<std::uint8_t> buf(data.size() + 8);
        const std::size_t shift = rng() % 8;
        std::memcpy(buf.data() + shift, data.data(), data.size());
        DigestContext c;
        TDigest d;
        DigestStart(c);
        std::size_t at = 0;
        while (at < data.size()) {
            const std::size_t piece = std::min<std::size_t>(data.size() - at, rng() % (round < 20 ? 200 : 70000));
            if (rng() % 2)
                DigestAdd(c, buf.data() + shift + at, static_cast<std::uint32_t>(piece));
            else
                ASSERT_TRUE(DigestAddTracked(c, buf.data() + shift + at, static_cast<std::uint32_t>(piece),
                                             static_cast<std::int64_t>(at), static_cast<std::int64_t>(data.size()),
                                             nullptr, StopFlag));
            at += piece;
        }
        DigestFinish(c, d);
        EXPECT_EQ(HexOf(d), expected) << "round " << round;
    }
}

TEST_P(EngineTest, EveryVariantMatchesPortableBlockByBlock) {
    if (GetParam() == detail::Variant::Portable) GTEST_SKIP() << "the reference itself";
    const auto data = testfiles::RandomBytes(64 * 1000 + 3, 3);
    std::uint32_t portable[4] = {1, 2, 3, 4};
    std::uint32_t active[4] = {1, 2, 3, 4};
    // Misaligned on purpose: a caller's bytes need not be aligned.
    detail::CompressPortable(portable, data.data() + 1, 1000, nullptr);
    EXPECT_EQ(detail::ActiveCompress()(active, data.data() + 1, 1000, nullptr), 1000u);
    EXPECT_EQ(std::vector<std::uint32_t>(portable, portable + 4), std::vector<std::uint32_t>(active, active + 4));

    // Calls of every short length (the first, last and next blocks are handled apart) at
    // every offset, each continuing from the state the one before left.
    std::mt19937 rng(5);
    std::size_t at = 0;
    for (int call = 0; call < 300; ++call) {
        const std::size_t shift = rng() % 4;
        const std::size_t blocks = call < 20 ? call % 5 : rng() % 40;
        if (at + shift + 64 * blocks > data.size()) at = 0;
        const std::size_t portableDone = detail::CompressPortable(portable, data.data() + at + shift, blocks, nullptr);
        const std::size_t activeDone = detail::ActiveCompress()(active, data.data() + at + shift, blocks, nullptr);
        ASSERT_EQ(portableDone, blocks);
        ASSERT_EQ(activeDone, blocks);
        ASSERT_EQ(std::vector<std::uint32_t>(portable, portable + 4), std::vector<std::uint32_t>(active, active + 4))
            << "call " << call << ", " << blocks << " blocks at " << at << " + " << shift;
        at += 64 * blocks;
    }
}

// A stop already set: no block is hashed and the state is left as it was.
TEST_P(EngineTest, CompressStopsBeforeTheFirstBlock) {
    const auto data = testfiles::RandomBytes(64 * 4, 8);
    const std::atomic<bool> stop{true};
    std::uint32_t state[4] = {1, 2, 3, 4};
    EXPECT_EQ(detail::ActiveCompress()(state, data.data(), 4, &stop), 0u);
    EXPECT_EQ(std::vector<std::uint32_t>(state, state + 4), (std::vector<std::uint32_t>{1, 2, 3, 4}));
}

// Tools name the variant through the public call; a name this machine cannot run changes nothing.
TEST_P(EngineTest, PublicVariantNameFollowsTheChoice) {
    EXPECT_EQ(CompressVariantName(), detail::VariantName(GetParam()));
    EXPECT_FALSE(ForceCompressVariant("no such variant"));
    EXPECT_EQ(CompressVariantName(), detail::VariantName(GetParam()));
    EXPECT_EQ(detail::ActiveCompress(), detail::CompressOf(GetParam()));
}

struct PositionCase {
    std::int64_t size;
    std::vector<std::int64_t> positions;
};

TEST_P(EngineTest, NotificationPositions) {
    const std::vector<PositionCase> cases = {
        {0, {}},
        {63, {}},
        {64, {64}},
        {65, {64}},
        {1000, {960}},
        {5242880, {5242880}},
        {5243072, {5243008, 5243072}},
    };
    for (const auto& c : cases) {
        const auto path = dir.Sparse("n" + std::to_string(c.size), c.size);
        RecordingWindow w;
        TDigest d;
        ASSERT_EQ(DigestOfFile(path, StopFlag, &w, d).status, DigestStatus::Ok);
        EXPECT_EQ(w.Positions(), c.positions) << "size " << c.size;
        for (const auto& n : w.seen) EXPECT_EQ(n.progress.size, c.size);  // each position with its file's size
    }
}

// A tracked update fed in pieces (as a file read a piece at a time is) notifies at the same
// positions and gives the same digest as the update in one call, wherever the pieces end.
TEST_P(EngineTest, TrackedPiecesMatchOneUpdate) {
    const auto data = testfiles::RandomBytes(11 * 1024 * 1024 + 37, 21);
    const std::int64_t base = 3 * std::int64_t{ProgressStep};
    for (const std::size_t length : {std::size_t{40}, std::size_t{64}, std::size_t{5243072}, data.size()}) {
        DigestContext whole;
        DigestStart(whole);
        RecordingWindow expected;
        ASSERT_TRUE(DigestAddTracked(whole, data.data(), static_cast<std::uint32_t>(length), base,
                                     base + static_cast<std::int64_t>(length), &expected, StopFlag));
        TDigest wholeDigest;
        DigestFinish(whole, wholeDigest);
        std::mt19937 rng(static_cast<unsigned>(length));
        for (int round = 0; round < 4; ++round) {
            DigestContext c;
            DigestStart(c);
            RecordingWindow w;
            detail::TrackedPieces update;
            update.baseOffset = base;
            std::size_t at = 0;
            while (at < length) {
                // Every piece but the last a multiple of 64 bytes: 1 block up to 3 MiB.
                std::size_t piece = (1 + rng() % (round < 2 ? 3 : 49152)) * 64;
                if (piece >= length - at) piece = length - at;
                const bool last = at + piece == length;
                const detail::Tracking tracking{base + static_cast<std::int64_t>(length), &w, StopFlag};
                ASSERT_TRUE(detail::AddTrackedPiece(c, update, data.data() + at, static_cast<std::uint32_t>(piece),
                                                    last, tracking, nullptr));
                at += piece;
            }
            TDigest d;
            DigestFinish(c, d);
            EXPECT_EQ(w.Positions(), expected.Positions()) << "length " << length << " round " << round;
            EXPECT_EQ(HexOf(d), HexOf(wholeDigest)) << "length " << length << " round " << round;
        }
    }
}

// A whole progress step: 51 loop notifications 5,242,944 bytes apart, then the step's end.
// One more byte needs a second step that only buffers it.
TEST_P(EngineTest, NotificationsAcrossProgressSteps) {
    std::vector<std::int64_t> expected;
    for (std::int64_t k = 0; k <= 50; ++k) expected.push_back(5243008 + 5242944 * k);
    expected.push_back(268435456);
    for (std::int64_t size : {std::int64_t{268435456}, std::int64_t{268435457}}) {
        const auto path = dir.Sparse("v" + std::to_string(size), size);
        RecordingWindow w;
        TDigest d;
        ASSERT_EQ(DigestOfFile(path, StopFlag, &w, d).status, DigestStatus::Ok);
        EXPECT_EQ(w.Positions(), expected) << "size " << size;
        testfiles::ReferenceMd5 ref;
        ref.AddZeros(static_cast<std::uint64_t>(size));
        EXPECT_EQ(HexOf(d), ref.Hex());
    }
}

// Positions at and above 2^31 travel split in two words.
TEST_P(EngineTest, PositionsAbove2GiBAreSplit) {
    const std::int64_t base = std::int64_t{4} << 30;
    const auto data = testfiles::RandomBytes(5243072, 5);
    DigestContext c;
    DigestStart(c);
    RecordingWindow w;
    const std::int64_t end = base + static_cast<std::int64_t>(data.size());
    ASSERT_TRUE(DigestAddTracked(c, data.data(), static_cast<std::uint32_t>(data.size()), base, end, &w, StopFlag));
    ASSERT_EQ(w.seen.size(), 2u);
    EXPECT_EQ(w.seen[0].progress, (Progress{base + 5243008, end}));
    EXPECT_EQ(w.seen[0].Position(), base + 5243008);
    EXPECT_EQ(w.seen[1].Position(), base + 5243072);
}

// A real file past 2 GiB: the last progress step starts above 2^31 and its positions say so.
TEST_P(EngineTest, SparseFilePast2GiB) {
    const std::int64_t size = (std::int64_t{1} << 31) + 5243072;
    const auto path = dir.Sparse("big", size);
    RecordingWindow w;
    TDigest d;
    ASSERT_EQ(DigestOfFile(path, StopFlag, &w, d).status, DigestStatus::Ok);
    ASSERT_EQ(w.seen.size(), 8u * 52u + 2u);
    const Notification& firstAbove = w.seen[8 * 52];
    EXPECT_EQ(firstAbove.progress, (Progress{(std::int64_t{1} << 31) + 5243008, size}));
    EXPECT_EQ(w.seen.back().Position(), size);
    testfiles::ReferenceMd5 ref;
    ref.AddZeros(static_cast<std::uint64_t>(size));
    EXPECT_EQ(HexOf(d), ref.Hex());
}

// Past 4 GiB: the file's last bytes are hashed and named by the last notification, which
// gives the first byte not hashed (the tail waits for the padding).
TEST_F(EngineFileTest, FileOver4GiBEndsAtItsLastByte) {
    const std::int64_t zeros = std::int64_t{4} << 30;
    const auto tail = testfiles::RandomBytes(1000, 41);
    const auto path = dir.Sparse("over4", zeros);
    {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out.write(reinterpret_cast<const char*>(tail.data()), static_cast<std::streamsize>(tail.size()));
    }
    RecordingWindow w;
    TDigest d;
    const DigestResult r = DigestOfFile(path, StopFlag, &w, d);
    ASSERT_EQ(r.status, DigestStatus::Ok);
    EXPECT_EQ(r.bytes, zeros + 1000);
    ASSERT_EQ(w.seen.size(), 16u * 52u + 1u);
    EXPECT_EQ(w.seen.back().progress.size, zeros + 1000);
    EXPECT_EQ(w.seen.back().Position(), zeros + 960);
    testfiles::ReferenceMd5 ref;
    ref.AddZeros(static_cast<std::uint64_t>(zeros));
    ref.Add(tail.data(), tail.size());
    EXPECT_EQ(HexOf(d), ref.Hex());
}

// Files of the kernel's virtual file systems say their size is 0 and have content: they are
// read to their end, never given the empty input's digest.
TEST_F(EngineFileTest, FileThatSaysItIsEmptyIsReadToItsEnd) {
    const std::filesystem::path proc = "/proc/version";
    if (!std::filesystem::exists(proc)) GTEST_SKIP() << "no /proc here";
    std::ifstream in(proc, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(content.empty());
    TDigest d;
    RecordingWindow w;
    const DigestResult r = DigestOfFile(proc, StopFlag, &w, d);
    ASSERT_EQ(r.status, DigestStatus::Ok);
    EXPECT_EQ(r.bytes, static_cast<std::int64_t>(content.size()));
    EXPECT_EQ(HexOf(d), testfiles::ReferenceHex(content.data(), content.size()));
    EXPECT_NE(HexOf(d), "d41d8cd98f00b204e9800998ecf8427e");
}

// A file that shrinks between the open and the read is a failure, never a digest of fewer
// bytes than its size said; one that grows is hashed to the size it had when opened.
TEST_F(EngineFileTest, FileChangingAfterTheOpen) {
    struct Case {
        const char* name;
        std::size_t size;
        std::int64_t newSize;
        DigestStatus status;
    };
    const Case cases[] = {
        {"small file shrinks", 10000, 100, DigestStatus::Failed},
        {"small file grows", 10000, 20000, DigestStatus::Ok},
        {"3 MiB file shrinks", 3 << 20, 100, DigestStatus::Failed},
        {"3 MiB file grows", 3 << 20, 4 << 20, DigestStatus::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto data = testfiles::RandomBytes(c.size, 8);
        const auto path = dir.Write("changing", data);
        TDigest d;
        const DigestResult r = DigestOfFile(path, StopFlag, nullptr, d, [&](std::int64_t size) {
            EXPECT_EQ(size, static_cast<std::int64_t>(c.size));
            ASSERT_TRUE(testfiles::Shorten(path, c.newSize));
        });
        EXPECT_EQ(r.status, c.status);
        if (c.status == DigestStatus::Ok) {
            EXPECT_EQ(r.bytes, static_cast<std::int64_t>(c.size));
            EXPECT_EQ(HexOf(d), testfiles::ReferenceHex(data.data(), data.size()));
        } else {
            // Which failure depends on where the system notices (a read that fails or comes up short).
            EXPECT_NE(r.error.kind, OsFile::ErrorKind::None);
        }
    }
}

#ifndef _WIN32
// What the cache holds: a file just written whole; once it is on the disk and the system was
// told to drop it, not, where a disk keeps it (a file system in memory keeps it there).
TEST_F(EngineFileTest, InFileCacheSaysWhatTheCacheHolds) {
    const auto path = dir.Write("held", testfiles::RandomBytes(3u << 20, 9));
    OsFile::FileHandle f;
    std::int64_t size = 0;
    ASSERT_FALSE(OsFile::OpenForDigest(path, f, size));
    EXPECT_TRUE(OsFile::InFileCache(f, size));
    EXPECT_TRUE(OsFile::InFileCache(f, 0));
    const int fd = static_cast<int>(f.value);
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    struct statfs fs {};
    ASSERT_EQ(::statfs(path.c_str(), &fs), 0);
    constexpr long Ext4 = 0xEF53, Xfs = 0x58465342, Btrfs = 0x9123683E, Tmpfs = 0x01021994;
    const long kind = static_cast<long>(fs.f_type);
    if (kind == Tmpfs)
        EXPECT_TRUE(OsFile::InFileCache(f, size));
    else if (kind == Ext4 || kind == Xfs || kind == Btrfs)
        EXPECT_FALSE(OsFile::InFileCache(f, size));
    OsFile::CloseFile(f);
}
#endif

TEST_F(EngineFileTest, StopBeforeTheCallReadsNothing) {
    const auto path = dir.Sparse("s", 20 << 20);
    StopFlag = true;
    RecordingWindow w;
    TDigest d;
    EXPECT_EQ(DigestOfFile(path, StopFlag, &w, d).status, DigestStatus::Stopped);
    EXPECT_TRUE(w.seen.empty());
    EXPECT_EQ(DigestToHex(d, StopFlag), "");
}

TEST_F(EngineFileTest, StopFromInsideANotification) {
    const auto path = dir.Sparse("s", 40 << 20);
    RecordingWindow w;
    w.onNotify = [](const Notification&) { StopFlag = true; };
    TDigest d;
    EXPECT_EQ(DigestOfFile(path, StopFlag, &w, d).status, DigestStatus::Stopped);
    EXPECT_EQ(w.seen.size(), 1u);  // the stop is seen before the very next block
    EXPECT_EQ(DigestToHex(d, StopFlag), "");
}

TEST_F(EngineFileTest, FileTruncatedWhileHashedFails) {
    const auto data = testfiles::RandomBytes(24 << 20, 9);
    const auto path = dir.Write("t", data);
    RecordingWindow w;
    bool shortened = false;
    w.onNotify = [&](const Notification&) {
        if (w.seen.size() == 1) shortened = testfiles::Shorten(path, 4096);
    };
    TDigest d;
    const DigestResult r = DigestOfFile(path, StopFlag, &w, d);
#ifdef _WIN32
    if (!shortened) GTEST_SKIP() << "the system refused to shorten the file while it was open";
#endif
    ASSERT_TRUE(shortened);
    EXPECT_EQ(r.status, DigestStatus::Failed);
    EXPECT_EQ(r.error.kind, OsFile::ErrorKind::Changed);  // a read came up short: the end came early
    EXPECT_EQ(w.seen.size(), 1u);
    // The process lives on and the engine still works.
    const auto again = dir.Write("after", "abc", 3);
    EXPECT_EQ(DigestOfFile(again, StopFlag, nullptr, d).status, DigestStatus::Ok);
    EXPECT_EQ(DigestToHex(d, StopFlag), "900150983cd24fb0d6963f7d28e17f72");
}

struct FailureCase {
    const char* name;
    std::function<std::filesystem::path(const ScratchDir&)> make;
};

TEST_F(EngineFileTest, PathsThatCannotBeReadFailAtOnce) {
#ifdef _WIN32
    // A pipe that has a server but is never written to: a read would wait forever.
    const std::wstring pipeName = L"\\\\.\\pipe\\filemd5-test-" + std::to_wstring(GetCurrentProcessId());
    HANDLE server = CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 4, 0, 0, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    const std::vector<FailureCase> cases = {
        {"missing", [](const ScratchDir& s) { return s.path() / "nothing here"; }},
        {"missing folder", [](const ScratchDir& s) { return s.path() / "no folder" / "file"; }},
        {"directory", [](const ScratchDir& s) { return s.path(); }},
        {"null device", [](const ScratchDir&) { return std::filesystem::path(L"NUL"); }},
        {"console", [](const ScratchDir&) { return std::filesystem::path(L"CON"); }},
        {"pipe", [&](const ScratchDir&) { return std::filesystem::path(pipeName); }},
    };
#else
    const std::vector<FailureCase> cases = {
        {"missing", [](const ScratchDir& s) { return s.path() / "nothing here"; }},
        {"directory", [](const ScratchDir& s) { return s.path(); }},
        {"fifo", [](const ScratchDir& s) { return s.Fifo("pipe"); }},
        {"device", [](const ScratchDir&) { return std::filesystem::path("/dev/zero"); }},
    };
#endif
    for (const auto& c : cases) {
        const auto path = c.make(dir);
        // A FIFO opened the wrong way would block forever: keep the test from hanging.
        auto result = std::async(std::launch::async, [&] {
            TDigest d;
            return DigestOfFile(path, StopFlag, nullptr, d);
        });
        ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready) << c.name << " blocked";
        const DigestResult r = result.get();
        EXPECT_EQ(r.status, DigestStatus::Failed) << c.name;
        EXPECT_TRUE(static_cast<bool>(r.error)) << c.name;
        if (std::string(c.name).rfind("missing", 0) == 0) {
            EXPECT_EQ(r.error.kind, OsFile::ErrorKind::NotFound) << c.name;
        } else if (std::string(c.name) == "directory") {
            EXPECT_EQ(r.error.kind, OsFile::ErrorKind::IsDirectory);
        }
    }
#ifdef _WIN32
    CloseHandle(server);
#endif
}

#ifdef _WIN32
// Another program holds the file open without sharing: the file fails with the system's
// text, and the next file is read as usual.
TEST_F(EngineFileTest, FileHeldWithoutSharingFailsAsInUse) {
    const auto held = dir.Write("held", "abc", 3);
    HANDLE h = CreateFileW(held.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    TDigest d;
    const DigestResult r = DigestOfFile(held, StopFlag, nullptr, d);
    CloseHandle(h);
    EXPECT_EQ(r.status, DigestStatus::Failed);
    EXPECT_EQ(r.error.kind, OsFile::ErrorKind::InUse);
    EXPECT_EQ(r.error.code, ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(r.error.text.empty());
    EXPECT_EQ(r.error.text.find("error "), std::string::npos) << r.error.text;  // the system's words
    EXPECT_EQ(DigestOfFile(held, StopFlag, nullptr, d).status, DigestStatus::Ok);
    EXPECT_EQ(DigestToHex(d, StopFlag), "900150983cd24fb0d6963f7d28e17f72");
}

// Names beyond the BMP and paths beyond 260 characters.
TEST_F(EngineFileTest, LongPathsAndNamesOutsideTheBmp) {
    const std::string twig(100, 'd');
    auto folder = dir.path() / std::filesystem::path(u8"\U0001F600-\u6587\u4EF6");
    for (int k = 0; k < 3; ++k) folder /= twig;
    std::filesystem::create_directories(L"\\\\?\\" + folder.wstring());
    const auto path = folder / std::filesystem::path(u8"\U00020000.bin");
    ASSERT_GT(path.native().size(), 300u);
    {
        HANDLE h = CreateFileW((L"\\\\?\\" + path.wstring()).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD wrote = 0;
        WriteFile(h, "abc", 3, &wrote, nullptr);
        CloseHandle(h);
    }
    TDigest d;
    const DigestResult r = DigestOfFile(path, StopFlag, nullptr, d);
    EXPECT_EQ(r.status, DigestStatus::Ok) << r.error.text;
    EXPECT_EQ(DigestToHex(d, StopFlag), "900150983cd24fb0d6963f7d28e17f72");
    std::int64_t size = -1;
    EXPECT_FALSE(OsFile::SizeOfPath(path, size));
    EXPECT_EQ(size, 3);
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    // The same file by a name relative to the current folder, long only once made absolute.
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const auto relative = path.lexically_relative(dir.path());
    ASSERT_TRUE(relative.is_relative());
    const DigestResult byRelative = DigestOfFile(relative, StopFlag, nullptr, d);
    std::filesystem::current_path(before);
    EXPECT_EQ(byRelative.status, DigestStatus::Ok) << byRelative.error.text;
    EXPECT_EQ(DigestToHex(d, StopFlag), "900150983cd24fb0d6963f7d28e17f72");
    std::error_code ec;
    std::filesystem::remove_all(L"\\\\?\\" + (dir.path() / std::filesystem::path(u8"\U0001F600-\u6587\u4EF6")).wstring(), ec);
}
#endif

TEST_F(EngineFileTest, HexIsLowerCaseInOrder) {
    TDigest d;
    for (std::size_t k = 0; k < d.size(); ++k) d[k] = static_cast<std::uint8_t>(k * 17 + 10);
    EXPECT_EQ(DigestToHex(d, StopFlag), "0a1b2c3d4e5f708192a3b4c5d6e7f809");
}

TEST_F(EngineFileTest, FinishWipesTheContext) {
    DigestContext c;
    TDigest d;
    DigestStart(c);
    DigestAdd(c, "abc", 3);
    DigestFinish(c, d);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&c);
    EXPECT_TRUE(std::all_of(bytes, bytes + sizeof c, [](std::uint8_t b) { return b == 0; }));
}

// --- SHA-1/SHA-2 beside the MD5 -----------------------------------------------------------

struct ShaVector {
    ShaKind kind;
    std::string message;
    std::string digest;
};

// The example messages of FIPS 180-4 and their digests, from the table in tests/vectors.
std::vector<ShaVector> Fips180Vectors() {
    std::ifstream in(FILEMD5_TEST_VECTORS "/fips180-4.tsv");
    std::vector<ShaVector> v;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const auto tab1 = line.find('\t');
        const auto tab2 = line.find('\t', tab1 + 1);
        if (tab2 == std::string::npos) continue;
        const std::string name = line.substr(0, tab1);
        std::string message = line.substr(tab1 + 1, tab2 - tab1 - 1);
        if (message == "a*1000000") message.assign(1000000, 'a');
        const ShaKind kind = name == "sha1" ? ShaKind::Sha1 : name == "sha256" ? ShaKind::Sha256 : ShaKind::Sha512;
        v.push_back({kind, message, line.substr(tab2 + 1)});
    }
    return v;
}

TEST_F(EngineFileTest, Fips180VectorsBesideTheMd5OfTheSameFile) {
    const auto vectors = Fips180Vectors();
    ASSERT_EQ(vectors.size(), 15u);
    int k = 0;
    for (const auto& v : vectors) {
        EXPECT_EQ(ShaHexOf(v.kind, v.message), v.digest) << v.message.substr(0, 20);
        const auto path = dir.Write("f" + std::to_string(k++), v.message.data(), v.message.size());
        TDigest d;
        ShaContext sha(v.kind);
        const DigestResult r = DigestOfFile(path, StopFlag, nullptr, d, {}, &sha);
        ASSERT_EQ(r.status, DigestStatus::Ok) << r.error.text;
        EXPECT_EQ(sha.FinishHex(), v.digest) << v.message.substr(0, 20);
        EXPECT_EQ(v.digest.size(), DigestKinds::Of(v.kind).hexDigits);
        // The MD5 of the same pass is untouched by the other digest.
        EXPECT_EQ(HexOf(d), testfiles::ReferenceHex(v.message.data(), v.message.size()));
    }
}

// Sizes on both sides of the read-whole/read-in-pieces crossover (4 MiB) and of the feeding pieces (1 MiB):
// the other digest gets every byte once, in order, whichever way the file was read.
TEST_F(EngineFileTest, Sha256TakesEveryByteOnEveryReadPath) {
    const std::size_t sizes[] = {1, 63, 64, 65, (1 << 20) - 1, 1 << 20, (1 << 20) + 1, (4 << 20) - 1,
                                 4 << 20, (4 << 20) + 65, 9 * (1 << 20) + 3};
    for (std::size_t size : sizes) {
        const auto data = testfiles::RandomBytes(size, size + 7);
        const auto path = dir.Write("s" + std::to_string(size), data);
        TDigest d;
        ShaContext sha(ShaKind::Sha256);
        RecordingWindow window;
        ASSERT_EQ(DigestOfFile(path, StopFlag, &window, d, {}, &sha).status, DigestStatus::Ok);
        const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
        EXPECT_EQ(sha.FinishHex(), ShaHexOf(ShaKind::Sha256, bytes)) << "size " << size;
        EXPECT_EQ(HexOf(d), testfiles::ReferenceHex(data.data(), data.size())) << "size " << size;
        // The notifications are those of the MD5 alone.
        RecordingWindow alone;
        TDigest again;
        ASSERT_EQ(DigestOfFile(path, StopFlag, &alone, again).status, DigestStatus::Ok);
        EXPECT_EQ(window.Positions(), alone.Positions()) << "size " << size;
    }
}

TEST_F(EngineFileTest, Sha256OfAFileThatSaysItIsEmpty) {
    const std::filesystem::path proc = "/proc/self/cmdline";
    if (!std::filesystem::exists(proc)) GTEST_SKIP() << "no /proc here";
    std::ifstream in(proc, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(content.empty());
    TDigest d;
    ShaContext sha(ShaKind::Sha256);
    const DigestResult r = DigestOfFile(proc, StopFlag, nullptr, d, {}, &sha);
    ASSERT_EQ(r.status, DigestStatus::Ok);
    EXPECT_EQ(r.bytes, static_cast<std::int64_t>(content.size()));
    EXPECT_EQ(sha.FinishHex(), ShaHexOf(ShaKind::Sha256, content));
}

// Which disk a file is on is asked of its volume, named from the file's final path in the
// volume-GUID form; any other form names no volume.
TEST(OsFileNames, VolumeOfGuidPath) {
    const std::wstring guid = L"{8a1f0c3e-2b4d-11ef-9a6b-806e6f6e6963}";
    const struct {
        std::wstring path;
        std::wstring volume;
    } table[] = {
        {L"\\\\?\\Volume" + guid + L"\\Users\\a\\big.iso", L"\\\\?\\Volume" + guid},
        {L"\\\\?\\Volume" + guid + L"\\", L"\\\\?\\Volume" + guid},
        {L"\\\\?\\Volume" + guid, L"\\\\?\\Volume" + guid},
        {L"\\\\?\\Volume{unclosed\\a", L""},
        {L"\\?Volume" + guid + L"\\a", L""},      // one backslash short
        {L"\\\\?\\volume" + guid + L"\\a", L""},  // not the system's spelling
        {L"\\\\?\\UNC\\server\\share\\a", L""},
        {L"C:\\Users\\a", L""},
        {L"", L""},
    };
    for (const auto& c : table)
        EXPECT_EQ(OsFile::VolumeOfGuidPath(c.path), c.volume) << std::string(c.path.begin(), c.path.end());
}

std::string VariantTestName(const ::testing::TestParamInfo<detail::Variant>& info) {
    return detail::VariantName(info.param);
}

// Every variant this build has; one the machine cannot run is skipped.
INSTANTIATE_TEST_SUITE_P(Variants, EngineTest,
                         ::testing::ValuesIn(detail::BuiltVariants),
                         VariantTestName);

}  // namespace
