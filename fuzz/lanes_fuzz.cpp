// libFuzzer target: the lane scheduler over streams of random lengths, cut into pieces of
// random lengths, must give each stream the one-shot digest and DigestOfFile's positions.
//
// Input: byte 0 picks the lanes (none, 4, 8, 16; one this machine cannot run falls back to
// the automatic choice), byte 1 the number of streams (1 to 48), then three bytes per stream
// (a length up to 8,191 and the largest piece, 1 to 256 bytes, for its reads), then bytes
// that fill the streams, repeated as needed. A stream whose length bytes have bit 0x4000 set
// also has a SHA-256 fed beside the lanes, as a file's other digests are: each piece queued for
// it on the digest threads from one of two buffers that are written over (and poisoned first)
// once it is done with them; it must end as the one-shot SHA-256 of the stream.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Md5Lanes.h"
#include "Md5Streams.h"
#include "Engine.h"
#include "ShaDigest.h"
#include "OtherDigestFeed.h"

using namespace Engine;

namespace {

[[noreturn]] void mismatch(const char* what, std::size_t stream) {
    std::fprintf(stderr, "lanes_fuzz: %s (stream %zu)\n", what, stream);
    std::abort();
}

class RecordingWindow final : public ProgressReceiver {
public:
    std::vector<std::int64_t> positions;
    void DigestProgress(const Progress& progress) override { positions.push_back(progress.position); }
};

class Feed final : public StreamFeed {
public:
    std::vector<std::vector<std::uint8_t>> bytes;
    std::vector<std::size_t> maxPiece;
    std::vector<std::size_t> at;
    std::vector<int> done;
    std::vector<TDigest> digests;
    std::vector<std::vector<std::int64_t>> positions;
    std::vector<std::vector<std::uint8_t>> pieces;  // each stream's last piece
    std::vector<bool> alone;                        // to be read with no other beside it
    std::vector<std::size_t> opened;                // streams in the order they opened
    std::size_t readingAlone = SIZE_MAX;            // the alone stream being read
    // The other digest beside the lanes, for the streams that have one.
    detail::OtherDigestPool* pool = nullptr;
    std::vector<bool> withSha;
    std::vector<std::unique_ptr<ShaContext>> sha;
    std::vector<std::unique_ptr<detail::OtherDigestStream>> side;
    std::vector<std::string> shaHex;
    struct Buffers {
        std::vector<std::uint8_t> bytes[2];
        std::uint64_t tickets[2] = {0, 0};
        int turn = 0;
    };
    std::vector<Buffers> buffers;

    OpenedStream Open(std::size_t s) override {
        opened.push_back(s);
        if (withSha[s]) {
            sha[s] = std::make_unique<ShaContext>(ShaKind::Sha256);
            side[s] = std::make_unique<detail::OtherDigestStream>(*pool, *sha[s]);
        }
        return {OpenedStream::Outcome::Opened, static_cast<std::int64_t>(bytes[s].size()), {}};
    }
    bool Alone(std::size_t s) override { return alone[s]; }
    // Nothing but the alone stream moves while it is read, and it is read only once every
    // stream opened before it has ended.
    void touch(std::size_t s) {
        if (readingAlone != SIZE_MAX && s != readingAlone) mismatch("a stream moved beside one read alone", s);
        if (!alone[s] || readingAlone == s) return;
        for (std::size_t before : opened) {
            if (before == s) break;
            if (done[before] == 0) mismatch("an alone stream read before an earlier one ended", s);
        }
        readingAlone = s;
    }
    StreamPiece Next(std::size_t s) override {
        touch(s);
        const std::size_t n = std::min(maxPiece[s], bytes[s].size() - at[s]);
        if (side[s]) {
            Buffers& b = buffers[s];
            std::vector<std::uint8_t>& piece = b.bytes[b.turn];
            side[s]->WaitFor(b.tickets[b.turn]);
            // What the digest took from it before is poisoned: a digest still at it would differ.
            if (!piece.empty()) std::memset(piece.data(), 0x5A, piece.size());
            piece.assign(bytes[s].begin() + static_cast<std::ptrdiff_t>(at[s]),
                         bytes[s].begin() + static_cast<std::ptrdiff_t>(at[s] + n));
            at[s] += n;
            if (n > 0) b.tickets[b.turn] = side[s]->Add(piece.data(), n);
            b.turn ^= 1;
            return StreamPiece{piece.data(), n, {}};
        }
        // A copy at an odd address, gone at the stream's next call: the scheduler must not
        // keep it longer.
        std::vector<std::uint8_t>& piece = pieces[s];
        piece.assign(n + 1, 0xA5);
        std::memcpy(piece.data() + 1, bytes[s].data() + at[s], n);
        at[s] += n;
        return StreamPiece{piece.data() + 1, n, {}};
    }
    void Done(std::size_t s, const DigestResult& r, const TDigest& d) override {
        touch(s);
        if (readingAlone == s) readingAlone = SIZE_MAX;
        if (r.status != DigestStatus::Ok) mismatch("not Ok", s);
        if (side[s]) {
            side[s].reset();  // every piece queued is taken
            shaHex[s] = sha[s]->FinishHex();
        }
        ++done[s];
        digests[s] = d;
    }
    void Progress(std::size_t s, std::int64_t p) override {
        touch(s);
        positions[s].push_back(p);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static const char* const names[] = {"none", "sse2x4", "avx2x8", "avx512x16"};
    if (!detail::ForceLanes(names[data[0] % 4])) detail::ResetLanes();
    const std::size_t count = 1 + data[1] % 48;
    if (size < 2 + 3 * count) return 0;
    const std::uint8_t* fill = data + 2 + 3 * count;
    const std::size_t fillLength = size - 2 - 3 * count;

    detail::OtherDigestPool pool(2);  // outlives the feed's streams
    Feed feed;
    for (std::size_t s = 0; s < count; ++s) {
        const std::uint8_t* p = data + 2 + 3 * s;
        const std::size_t length = (p[0] | (p[1] << 8)) % 8192;
        std::vector<std::uint8_t> b(length);
        for (std::size_t k = 0; k < length; ++k)
            b[k] = fillLength > 0 ? static_cast<std::uint8_t>(fill[k % fillLength] + k / fillLength) : static_cast<std::uint8_t>(k);
        feed.bytes.push_back(std::move(b));
        feed.maxPiece.push_back(1 + p[2]);
        feed.alone.push_back((p[1] & 0x80) != 0);    // bits the length leaves unused
        feed.withSha.push_back((p[1] & 0x40) != 0);
    }
    feed.at.assign(count, 0);
    feed.pieces.assign(count, {});
    feed.done.assign(count, 0);
    feed.digests.assign(count, TDigest{});
    feed.positions.assign(count, {});
    feed.sha.resize(count);
    feed.side.resize(count);
    feed.shaHex.assign(count, {});
    feed.buffers.resize(count);
    feed.pool = &pool;

    const StopRequest stop{false};
    if (HashStreams(count, feed, stop) == ListEnd::Stopped) mismatch("HashStreams reported a stop", 0);
    for (std::size_t s = 0; s < count; ++s) {
        if (feed.done[s] != 1) mismatch("not finished exactly once", s);
        DigestContext c;
        DigestStart(c);
        RecordingWindow w;
        DigestAddTracked(c, feed.bytes[s].data(), static_cast<std::uint32_t>(feed.bytes[s].size()), 0,
                         static_cast<std::int64_t>(feed.bytes[s].size()), &w, stop);
        TDigest expected;
        DigestFinish(c, expected);
        if (expected != feed.digests[s]) mismatch("digest differs from the one-shot digest", s);
        if (w.positions != feed.positions[s]) mismatch("progress positions differ", s);
        const std::string_view whole(reinterpret_cast<const char*>(feed.bytes[s].data()), feed.bytes[s].size());
        if (feed.withSha[s] && feed.shaHex[s] != ShaHexOf(ShaKind::Sha256, whole))
            mismatch("the SHA-256 beside the lanes differs from the one-shot digest", s);
    }
    return 0;
}
