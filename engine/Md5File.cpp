// The digest of one file: small files are read into a buffer, larger ones hashed in place
// through read-only views of at most ViewSize bytes.
#include <memory>
#include <vector>

#include "Md5Internal.h"
#include "OsFile.h"
#include "ReadAhead.h"
#include "md5ForHtml.h"

namespace md5ForHtml {

namespace {

// Below this size a file is read, not mapped: mapping, faulting the pages in and unmapping
// again cost more than copying the bytes once (a page fault is dear in a virtual machine).
// md5digest over cached files, time per file read / mapped, medians of 7 paired runs (AMD
// EPYC Zen 5, 2 cores, VM): 16 KiB 0.42, 64 KiB 0.26, 256 KiB 0.67, 1 MiB 0.44-0.55,
// 2 MiB 0.74-0.81, 3 MiB 0.74, 4 MiB 1.29, 8 MiB 1.00. The buffer, kept between files,
// stays within the few MiB a mapped file holds in memory at a time.
constexpr std::int64_t ReadBelow = 4 * 1024 * 1024;
// Files that report size 0 are read in pieces of this size.
constexpr std::size_t ReadPiece = 64 * 1024;

bool stopRequested() { return StopFlag.load(std::memory_order_relaxed); }

DigestResult failed(OsFile::Error e) { return DigestResult{DigestStatus::Failed, std::move(e), 0}; }

// The worker's read buffer, kept between files.
std::vector<std::uint8_t>& readBuffer(std::size_t size) {
    thread_local std::vector<std::uint8_t> buffer;
    if (buffer.size() < size) buffer.resize(size);
    return buffer;
}

// Hands the other digest what the MD5 has hashed of one buffer or view, a megabyte or so at
// a time, while those bytes are still in the cache.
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
             DigestWindow* window, std::uint32_t message, ByteSink* also) {
    if (also == nullptr) return DigestAddTracked(context, bytes, length, at, window, message);
    Feeder feeder{also, bytes};
    const detail::HashedHook hook{onFed, &feeder};
    if (!detail::AddTracked(context, bytes, length, at, window, message, &hook)) return false;
    feeder.upTo(length);  // the last bytes, which the MD5 keeps until its next block
    return true;
}

// A small file whose size is known: read whole, then hashed as one view would be.
DigestResult hashSmall(OsFile::FileHandle file, std::int64_t size, DigestContext& context, DigestWindow* window,
                       std::uint32_t message, ByteSink* also) {
    const auto length = static_cast<std::size_t>(size);
    std::uint8_t* buffer = readBuffer(length).data();
    std::size_t have = 0;
    while (have < length) {
        std::size_t got = 0;
        if (OsFile::Error e = OsFile::Read(file, buffer + have, length - have, got)) return failed(e);
        if (got == 0) return failed(OsFile::MakeError(OsFile::ErrorKind::Changed, 0));  // it shrank
        have += got;
    }
    if (!addBoth(context, buffer, static_cast<std::uint32_t>(length), 0, window, message, also)) return {};
    return DigestResult{DigestStatus::Ok, {}, size};
}

// A file that says it is empty: read to its end; only what was read counts.
DigestResult hashUnsized(OsFile::FileHandle file, DigestContext& context, DigestWindow* window, std::uint32_t message,
                         ByteSink* also) {
    std::uint8_t* buffer = readBuffer(ReadPiece).data();
    std::int64_t at = 0;
    for (;;) {
        std::size_t got = 0;
        if (OsFile::Error e = OsFile::Read(file, buffer, ReadPiece, got)) return failed(e);
        if (got == 0) break;
        if (!addBoth(context, buffer, static_cast<std::uint32_t>(got), at, window, message, also)) return {};
        at += static_cast<std::int64_t>(got);
    }
    return DigestResult{DigestStatus::Ok, {}, at};
}

// One mapped view on its way through the hash: the read-ahead runs ahead of it, and the
// pages behind it are let go, so that hashing a large file keeps only a few MiB of it in
// this process's memory.
struct ViewJob {
    DigestContext* context;
    const std::uint8_t* view;
    std::uint32_t length;
    std::int64_t offset;
    DigestWindow* window;
    std::uint32_t message;
    ReadAhead* readAhead;
    std::size_t released;  // pages before this offset are let go
    Feeder feeder;         // the other digest, fed before the pages are let go
};

void onHashed(void* arg, std::size_t upTo) {
    auto* job = static_cast<ViewJob*>(arg);
    job->feeder.upTo(upTo);
    job->readAhead->Hashed(upTo);
    const std::size_t page = OsFile::PageSize();
    const std::size_t until = upTo / page * page;
    if (until > job->released) {
        OsFile::ReleasePages(job->view, job->released, until - job->released);
        job->released = until;
    }
}

void hashView(void* arg) {
    auto* job = static_cast<ViewJob*>(arg);
    const detail::HashedHook hook{onHashed, job};
    if (detail::AddTracked(*job->context, job->view, job->length, job->offset, job->window, job->message, &hook))
        job->feeder.upTo(job->length);
}

// Maps the file view by view and feeds each view to the context.
DigestResult hashMapped(OsFile::FileHandle file, std::int64_t size, DigestContext& context, DigestWindow* window,
                        std::uint32_t message, ByteSink* also) {
    OsFile::MappingHandle mapping;
    if (OsFile::Error e = OsFile::CreateMapping(file, size, mapping)) return failed(e);
    DigestResult result{DigestStatus::Ok, {}, size};
    for (std::int64_t offset = 0; !stopRequested() && offset < size;) {
        const std::uint32_t viewLength =
            offset + ViewSize < size ? ViewSize : static_cast<std::uint32_t>(size - offset);
        const std::uint8_t* view = nullptr;
        // A view that cannot be mapped would leave a hole in the message: fail instead.
        if (OsFile::Error e = OsFile::MapView(mapping, offset, viewLength, view)) {
            result = failed(e);
            break;
        }
        bool readWhole;
        {
            ReadAhead readAhead(view, viewLength);
            ViewJob job{&context, view, viewLength, offset, window, message, &readAhead, 0, Feeder{also, view}};
            readWhole = OsFile::GuardedRead(view, viewLength, hashView, &job);
        }
        OsFile::UnmapView(view, viewLength);
        if (!readWhole) {
            // The file shrank under the view, or the disk failed to deliver a page.
            result = failed(OsFile::MakeError(OsFile::ErrorKind::ReadError, 0));
            break;
        }
        offset += viewLength;
    }
    OsFile::CloseMapping(mapping);
    return result;
}

}  // namespace

DigestResult DigestOfFile(const std::filesystem::path& fileName, DigestWindow* window, std::uint32_t message,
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
        if (stopRequested())
            result = {};
        else if (size == 0)
            result = hashUnsized(file, context, window, message, also);
        else if (size < ReadBelow)
            result = hashSmall(file, size, context, window, message, also);
        else
            result = hashMapped(file, size, context, window, message, also);
        OsFile::CloseFile(file);
    }
    DigestFinish(context, digest);
    if (result.status == DigestStatus::Ok && stopRequested()) result.status = DigestStatus::Stopped;
    return result;
}

}  // namespace md5ForHtml
