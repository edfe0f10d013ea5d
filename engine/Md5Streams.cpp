// The lane scheduler: a cursor per stream turns its pieces into whole blocks (a block that
// spans two pieces is put together in the cursor, the tail and padding too), and each step
// hashes one block of every busy lane.
#include "Md5Streams.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Md5Compress.h"
#include "Md5Internal.h"
#include "Md5Lanes.h"
#include "ProgressSchedule.h"

namespace Engine {

namespace {

struct Cursor {
    std::size_t stream = 0;
    std::int64_t size = 0;
    std::int64_t taken = 0;   // bytes received from pieces (at most size)
    std::int64_t hashed = 0;  // message bytes hashed in whole blocks
    const std::uint8_t* data = nullptr;
    std::size_t avail = 0;  // bytes of the piece not yet used
    alignas(64) std::uint8_t block[128];
    std::size_t carried = 0;  // bytes of a block being put together in block
    int padLeft = 0;          // padding blocks in block not yet hashed
    int padTotal = 0;
    // The next notification, as ProgressSchedule.h places it: when hashed reaches eventAt,
    // position eventPos (-1: none left). nextLoopBlock counts the blocks of the update at
    // updateBase.
    std::int64_t updateBase = 0;
    std::int64_t nextLoopBlock = detail::FirstReportBlock;
    std::int64_t eventAt = -1;
    std::int64_t eventPos = 0;
    bool eventIsEnd = false;
    std::uint32_t chain[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    // What the next run of blocks comes from.
    enum class From { Piece, Carry, Pad } from = From::Piece;
};

std::int64_t updateLength(const Cursor& c) { return detail::UpdateEnd(c.size, c.updateBase) - c.updateBase; }

// Sets the cursor's next notification, from the update at updateBase on.
void planEvent(Cursor& c) {
    for (;;) {
        if (c.updateBase >= c.size) {
            c.eventAt = -1;
            return;
        }
        const std::int64_t length = updateLength(c);
        if (length < 64) {  // such an update only buffers its bytes: no notification
            c.eventAt = -1;
            return;
        }
        const std::int64_t wholeBlocks = length / 64;
        if (c.nextLoopBlock < wholeBlocks) {
            c.eventAt = c.updateBase + 64 * (c.nextLoopBlock + 1);
            c.eventPos = c.updateBase + 64 * c.nextLoopBlock;
            c.eventIsEnd = false;
        } else {
            c.eventAt = c.updateBase + 64 * wholeBlocks;
            c.eventPos = c.eventAt;
            c.eventIsEnd = true;
        }
        return;
    }
}

// Tells every notification the hashed bytes have reached.
void tellEvents(Cursor& c, StreamFeed& feed) {
    while (c.eventAt >= 0 && c.hashed >= c.eventAt) {
        feed.Progress(c.stream, c.eventPos);
        if (c.eventIsEnd) {
            c.updateBase += updateLength(c);
            c.nextLoopBlock = detail::FirstReportBlock;
        } else {
            c.nextLoopBlock += detail::ReportEveryBlocks;
        }
        planEvent(c);
    }
}

void writePadding(Cursor& c) {
    std::memset(c.block + c.carried, 0, sizeof c.block - c.carried);
    c.block[c.carried] = 0x80;
    c.padTotal = c.carried < 56 ? 1 : 2;
    const std::uint64_t bits = static_cast<std::uint64_t>(c.size) * 8;
    for (int b = 0; b < 8; ++b) c.block[64 * c.padTotal - 8 + b] = static_cast<std::uint8_t>(bits >> (8 * b));
    c.padLeft = c.padTotal;
    c.carried = 0;
}

enum class Ready { Blocks, Failed };

// Makes whole blocks ready for the cursor: on return with Blocks, run (at least 1) blocks lie
// at the pointer given; Failed sets error.
Ready nextBlocks(Cursor& c, StreamFeed& feed, const std::uint8_t*& at, std::size_t& run, OsFile::Error& error) {
    for (;;) {
        if (c.padLeft > 0) {
            c.from = Cursor::From::Pad;
            at = c.block + 64 * (c.padTotal - c.padLeft);
            run = static_cast<std::size_t>(c.padLeft);
            return Ready::Blocks;
        }
        if (c.carried == 64) {
            c.from = Cursor::From::Carry;
            at = c.block;
            run = 1;
            return Ready::Blocks;
        }
        if (c.carried == 0 && c.avail >= 64) {
            c.from = Cursor::From::Piece;
            at = c.data;
            run = c.avail / 64;
            return Ready::Blocks;
        }
        if (c.avail > 0) {
            const std::size_t part = std::min(64 - c.carried, c.avail);
            std::memcpy(c.block + c.carried, c.data, part);
            c.carried += part;
            c.data += part;
            c.avail -= part;
            continue;
        }
        if (c.taken == c.size) {
            writePadding(c);
            continue;
        }
        const StreamPiece piece = feed.Next(c.stream);
        if (piece.error) {
            error = piece.error;
            return Ready::Failed;
        }
        if (piece.length == 0) {  // it shrank
            error = OsFile::MakeError(OsFile::ErrorKind::Changed, 0);
            return Ready::Failed;
        }
        c.data = piece.data;
        c.avail = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(piece.length), c.size - c.taken));
        c.taken += static_cast<std::int64_t>(c.avail);
    }
}

// The cursor hashed n blocks of its run; true when its stream is finished.
bool advance(Cursor& c, std::size_t n, StreamFeed& feed) {
    switch (c.from) {
    case Cursor::From::Pad:
        c.padLeft -= static_cast<int>(n);
        return c.padLeft == 0;
    case Cursor::From::Carry:
        c.carried = 0;
        break;
    case Cursor::From::Piece:
        c.data += 64 * n;
        c.avail -= 64 * n;
        break;
    }
    c.hashed += static_cast<std::int64_t>(64 * n);
    tellEvents(c, feed);
    return false;
}

// Blocks the cursor may hash before its next notification is due.
std::size_t untilEvent(const Cursor& c) {
    if (c.from == Cursor::From::Pad || c.eventAt < 0) return SIZE_MAX;
    return static_cast<std::size_t>((c.eventAt - c.hashed) / 64);
}

TDigest digestOf(const std::uint32_t chain[4]) {
    TDigest d;
    for (int w = 0; w < 4; ++w)
        for (int b = 0; b < 4; ++b) d[w * 4 + b] = static_cast<std::uint8_t>(chain[w] >> (8 * b));
    return d;
}

bool stopRequested(const StopRequest& stop) { return stop.load(std::memory_order_relaxed); }

DigestResult failedWith(OsFile::Error e) { return DigestResult{DigestStatus::Failed, std::move(e), 0}; }

// Opens streams from next on until one is open; false when none is left.
bool openNext(std::size_t count, std::size_t& next, StreamFeed& feed, Cursor& c) {
    while (next < count) {
        const std::size_t s = next++;
        OpenedStream opened = feed.Open(s);
        if (opened.outcome == OpenedStream::Outcome::Skipped) continue;
        if (opened.outcome == OpenedStream::Outcome::Failed) {
            feed.Done(s, failedWith(std::move(opened.error)), TDigest{});
            continue;
        }
        c = Cursor{};
        c.stream = s;
        c.size = opened.size;
        planEvent(c);
        return true;
    }
    return false;
}

// How finishing one stream ended.
enum class StreamEnd {
    Reported,  // Done was called for it: Ok or Failed
    Stopped,   // the stop request ended it; Done was not called
};

// One stream to its end with the single-stream function.
StreamEnd finishAlone(Cursor& c, StreamFeed& feed, const StopRequest& stop) {
    const detail::CompressFn compress = detail::ActiveCompress();
    for (;;) {
        if (stopRequested(stop)) return StreamEnd::Stopped;
        const std::uint8_t* at = nullptr;
        std::size_t run = 0;
        OsFile::Error error;
        if (nextBlocks(c, feed, at, run, error) == Ready::Failed) {
            feed.Done(c.stream, failedWith(std::move(error)), TDigest{});
            return StreamEnd::Reported;
        }
        run = std::min({run, untilEvent(c), detail::HookInterval / 64});
        const std::size_t done = compress(c.chain, at, run, &stop);
        if (done < run) return StreamEnd::Stopped;
        if (advance(c, run, feed)) {
            feed.Done(c.stream, DigestResult{DigestStatus::Ok, {}, c.size}, digestOf(c.chain));
            return StreamEnd::Reported;
        }
    }
}

void stopAll(std::vector<Cursor*>& busy, StreamFeed& feed) {
    for (Cursor* c : busy)
        if (c != nullptr) feed.Done(c->stream, DigestResult{DigestStatus::Stopped, {}, 0}, TDigest{});
}

// Finishes the streams in the lanes one at a time, each from the chaining state its lane
// holds. Stopped: every stream not finished is then Done as Stopped.
ListEnd finishLanes(std::vector<Cursor*>& busy, const std::uint32_t* state, std::size_t width, StreamFeed& feed,
                    const StopRequest& stop) {
    for (std::size_t k = 0; k < width; ++k) {
        Cursor* c = busy[k];
        if (c == nullptr) continue;
        for (int w = 0; w < 4; ++w) c->chain[w] = state[w * width + k];
        busy[k] = nullptr;
        if (finishAlone(*c, feed, stop) == StreamEnd::Stopped) {
            busy[k] = c;
            stopAll(busy, feed);
            return ListEnd::Stopped;
        }
    }
    return ListEnd::Finished;
}

}  // namespace

ListEnd HashStreams(std::size_t count, StreamFeed& feed, const StopRequest& stop) {
    const detail::LaneVariant* lanes = detail::ActiveLanes();
    std::size_t next = 0;
    if (lanes == nullptr || !HashTogether(count - next)) {
        Cursor c;
        while (openNext(count, next, feed, c))
            if (finishAlone(c, feed, stop) == StreamEnd::Stopped) {
                feed.Done(c.stream, DigestResult{DigestStatus::Stopped, {}, 0}, TDigest{});
                return ListEnd::Stopped;
            }
        return ListEnd::Finished;
    }

    const std::size_t width = lanes->width;
    std::vector<Cursor> cursors(width);
    std::vector<Cursor*> busy(width, nullptr);
    alignas(64) std::uint32_t state[4 * detail::MaxLanes];
    alignas(64) static const std::uint8_t idle[64] = {};
    const std::uint8_t* ptrs[detail::MaxLanes];
    std::size_t steps[detail::MaxLanes];
    std::size_t runs[detail::MaxLanes];

    Cursor alone;  // a stream to be hashed on its own once the lanes are empty
    for (;;) {
        // Every free lane takes the next stream, until one must be read alone.
        std::size_t active = 0;
        bool aloneWaits = false;
        for (std::size_t k = 0; k < width; ++k) {
            if (busy[k] == nullptr && !aloneWaits && openNext(count, next, feed, cursors[k])) {
                if (feed.Alone(cursors[k].stream)) {
                    alone = cursors[k];
                    aloneWaits = true;
                } else {
                    busy[k] = &cursors[k];
                    for (int w = 0; w < 4; ++w) state[w * width + k] = cursors[k].chain[w];
                }
            }
            if (busy[k] != nullptr) ++active;
        }
        if (aloneWaits) {
            // The streams before it end first, so that they keep their order of ending.
            const bool finished = finishLanes(busy, state, width, feed, stop) == ListEnd::Finished &&
                                  finishAlone(alone, feed, stop) == StreamEnd::Reported;
            if (!finished) {
                feed.Done(alone.stream, DigestResult{DigestStatus::Stopped, {}, 0}, TDigest{});
                return ListEnd::Stopped;
            }
            continue;
        }
        if (stopRequested(stop)) {
            stopAll(busy, feed);
            return ListEnd::Stopped;
        }
        if (next == count && !HashTogether(active)) break;  // too few left to hash together

        // Blocks ready in every busy lane; a stream that fails frees its lane at once.
        bool freed = false;
        std::size_t run = SIZE_MAX;
        for (std::size_t k = 0; k < width; ++k) {
            Cursor* c = busy[k];
            if (c == nullptr) {
                ptrs[k] = idle;
                steps[k] = 0;
                continue;
            }
            OsFile::Error error;
            if (nextBlocks(*c, feed, ptrs[k], runs[k], error) == Ready::Failed) {
                feed.Done(c->stream, failedWith(std::move(error)), TDigest{});
                busy[k] = nullptr;
                freed = true;
                continue;
            }
            steps[k] = 64;
            run = std::min({run, runs[k], untilEvent(*c)});
        }
        if (freed) continue;
        run = std::min(run, detail::HookInterval / 64);

        for (std::size_t r = 0; r < run; ++r) {
            if (stopRequested(stop)) {
                stopAll(busy, feed);
                return ListEnd::Stopped;
            }
            lanes->fn(state, ptrs);
            for (std::size_t k = 0; k < width; ++k) ptrs[k] += steps[k];
        }
        for (std::size_t k = 0; k < width; ++k) {
            Cursor* c = busy[k];
            if (c == nullptr) continue;
            // A stop asked for by the notification of an earlier lane: nothing moves after it.
            if (stopRequested(stop)) {
                stopAll(busy, feed);
                return ListEnd::Stopped;
            }
            if (advance(*c, run, feed)) {
                for (int w = 0; w < 4; ++w) c->chain[w] = state[w * width + k];
                feed.Done(c->stream, DigestResult{DigestStatus::Ok, {}, c->size}, digestOf(c->chain));
                busy[k] = nullptr;
            }
        }
    }

    // The streams left are too few to hash together: one at a time is faster.
    return finishLanes(busy, state, width, feed, stop);
}

}  // namespace Engine
