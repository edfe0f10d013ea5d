// The digest of one file: small files are read whole into a buffer, larger ones a piece at a
// time by a second thread.
#include <algorithm>
#include <memory>
#include <vector>

#include "Md5Internal.h"
#include "OsFile.h"
#include "PieceReader.h"
#include "Engine.h"

namespace Engine {

namespace {

// Below this size a file is read whole by the worker itself: starting the reading thread
// costs more than it saves. The buffer is kept between files.
constexpr std::int64_t ReadBelow = detail::ReadWholeBelow;
// Files that report size 0 are read in pieces of this size.
constexpr std::size_t ReadPiece = 64 * 1024;
// Larger files are read by a second thread in pieces of PieceSize, at most PieceSlots of them
// ahead. Pieces that stay in the core's cache hash at the compression function's own rate;
// 1 MiB pieces hashed 12 % slower. PieceSize divides ProgressStep.
constexpr std::size_t PieceSize = 256 * 1024;
constexpr std::size_t PieceSlots = 4;
static_assert(ProgressStep % PieceSize == 0);

bool stopRequested(const detail::Tracking& tracking) { return tracking.stop.load(std::memory_order_relaxed); }

DigestResult failed(OsFile::Error e) { return DigestResult{DigestStatus::Failed, std::move(e), 0}; }

// The stop request ended the file: its digest means nothing.
DigestResult stopped() { return DigestResult{DigestStatus::Stopped, {}, 0}; }

// The worker's read buffer, kept between files.
std::vector<std::uint8_t>& readBuffer(std::size_t size) {
    thread_local std::vector<std::uint8_t> buffer;
    if (buffer.size() < size) buffer.resize(size);
    return buffer;
}

// Hands the other digest what the MD5 has hashed of one buffer, a megabyte or so at a time,
// while those bytes are still in the cache.
struct Feeder {
    ByteSink* sink;
    const std::uint8_t* bytes;
    std::size_t fed = 0;

    void upTo(std::size_t end) {
        if (sink == nullptr || end <= fed) return;
        sink->Take(bytes + fed, end - fed);
        fed = end;
    }
};

void onFed(void* arg, std::size_t upTo) { static_cast<Feeder*>(arg)->upTo(upTo); }

// A tracked update whose bytes the other digest takes too.
bool addBoth(DigestContext& context, const std::uint8_t* bytes, std::uint32_t length, std::int64_t at,
             const detail::Tracking& tracking, ByteSink* also) {
    if (also == nullptr) return detail::AddTracked(context, bytes, length, at, tracking, nullptr);
    Feeder feeder{also, bytes};
    const detail::HashedHook hook{onFed, &feeder};
    if (!detail::AddTracked(context, bytes, length, at, tracking, &hook)) return false;
    feeder.upTo(length);  // the last bytes, which the MD5 keeps until its next block
    return true;
}

// A small file whose size is known: read whole, then hashed as one tracked update.
DigestResult hashSmall(OsFile::FileHandle file, std::int64_t size, DigestContext& context,
                       const detail::Tracking& tracking, ByteSink* also) {
    const auto length = static_cast<std::size_t>(size);
    std::uint8_t* buffer = readBuffer(length).data();
    std::size_t have = 0;
    while (have < length) {
        std::size_t got = 0;
        if (OsFile::Error e = OsFile::Read(file, buffer + have, length - have, got)) return failed(e);
        if (got == 0) return failed(OsFile::MakeError(OsFile::ErrorKind::Changed, 0));  // it shrank
        have += got;
    }
    if (!addBoth(context, buffer, static_cast<std::uint32_t>(length), 0, tracking, also)) return stopped();
    return DigestResult{DigestStatus::Ok, {}, size};
}

// A file that says it is empty: read to its end; only what was read counts.
DigestResult hashUnsized(OsFile::FileHandle file, DigestContext& context, const detail::Tracking& tracking,
                         ByteSink* also) {
    std::uint8_t* buffer = readBuffer(ReadPiece).data();
    std::int64_t at = 0;
    for (;;) {
        std::size_t got = 0;
        if (OsFile::Error e = OsFile::Read(file, buffer, ReadPiece, got)) return failed(e);
        if (got == 0) break;
        if (!addBoth(context, buffer, static_cast<std::uint32_t>(got), at, tracking, also)) return stopped();
        at += static_cast<std::int64_t>(got);
    }
    return DigestResult{DigestStatus::Ok, {}, at};
}

// A larger file: read a piece at a time on the other core and hashed from the piece, in the
// updates of the progress schedule, so the reports fall where the lane scheduler's do. The
// other digests are fed by the reading thread: they run on the other core beside the MD5.
DigestResult hashRead(OsFile::FileHandle file, std::int64_t size, DigestContext& context,
                      const detail::Tracking& tracking, ByteSink* also) {
    OsFile::ReadSequentially(file);
    detail::PieceReader reader(file, size, PieceSize, PieceSlots, also);
    detail::TrackedPieces update;
    std::int64_t updateEnd = 0;
    for (std::int64_t at = 0; at < size;) {
        if (stopRequested(tracking)) return stopped();
        const detail::PieceReader::Piece piece = reader.Next();
        if (piece.error) return failed(piece.error);
        if (at == updateEnd) {  // no piece spans two updates: PieceSize divides ProgressStep
            update = detail::TrackedPieces{at};
            updateEnd = detail::UpdateEnd(size, at);
        }
        const auto length = static_cast<std::uint32_t>(piece.length);
        if (!detail::AddTrackedPiece(context, update, piece.data, length, at + length == updateEnd, tracking, nullptr))
            return stopped();
        at += length;
    }
    return DigestResult{DigestStatus::Ok, {}, size};
}

}  // namespace

DigestResult DigestOfFile(const std::filesystem::path& fileName, const StopRequest& stop, ProgressReceiver* receiver,
                          TDigest& digest, const OpenedFn& opened, ByteSink* also) {
    DigestContext context;
    DigestStart(context);
    DigestResult result;
    OsFile::FileHandle file;
    std::int64_t size = 0;
    if (OsFile::Error e = OsFile::OpenForDigest(fileName, file, size)) {
        result = failed(std::move(e));
    } else {
        if (opened) opened(size);
        const detail::Tracking tracking{size, receiver, stop};
        if (stopRequested(tracking))
            result = stopped();
        else if (size == 0)
            result = hashUnsized(file, context, tracking, also);
        else if (size < ReadBelow)
            result = hashSmall(file, size, context, tracking, also);
        else
            result = hashRead(file, size, context, tracking, also);
        OsFile::CloseFile(file);
    }
    DigestFinish(context, digest);
    if (result.status == DigestStatus::Ok && stop.load(std::memory_order_relaxed)) result.status = DigestStatus::Stopped;
    return result;
}

}  // namespace Engine
