#include "md5ForHtml.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>

#include "Md5Compress.h"
#include "OsFile.h"

namespace md5ForHtml {

std::atomic<bool> StopFlag{false};

namespace {

constexpr char HexAlphabet[] = "0123456789abcdef";

// A notification follows the block whose check finds the byte counter above
// ProgressInterval; counted in blocks, that is a counter of NotifyCounter.
constexpr std::size_t NotifyCounter = ProgressInterval / BlockLength + 1;

// Adds length bytes to the bit count; returns the number of bytes that were waiting in
// BlockBuffer before.
std::uint32_t countBytes(DigestContext& context, std::uint32_t length) {
    const std::uint32_t index = (context.BitCount[0] >> 3) & 63;
    const std::uint32_t added = length << 3;
    context.BitCount[0] += added;
    if (context.BitCount[0] < added) ++context.BitCount[1];
    context.BitCount[1] += length >> 29;
    return index;
}

void notify(DigestWindow* window, std::uint32_t message, std::int64_t position) {
    if (window == nullptr) return;
    std::uint64_t wParam;
    std::int64_t lParam;
    SplitPosition(position, wParam, lParam);
    window->SendDigestMessage(message, wParam, lParam);
}

bool stopRequested() { return StopFlag.load(std::memory_order_relaxed); }

}  // namespace

void DigestStart(DigestContext& context) {
    context.ChainState[0] = 0x67452301;
    context.ChainState[1] = 0xefcdab89;
    context.ChainState[2] = 0x98badcfe;
    context.ChainState[3] = 0x10325476;
    context.BitCount[0] = 0;
    context.BitCount[1] = 0;
    std::memset(context.BlockBuffer, 0, sizeof context.BlockBuffer);
}

void DigestBlock(DigestContext& context, const std::uint8_t* block) {
    detail::ActiveCompress()(context.ChainState, block, 1, nullptr);
}

void DigestAdd(DigestContext& context, const void* bytes, std::uint32_t length) {
    const auto* in = static_cast<const std::uint8_t*>(bytes);
    const std::uint32_t index = countBytes(context, length);
    const std::uint32_t part = 64 - index;
    if (length < part) {
        if (length != 0) std::memcpy(context.BlockBuffer + index, in, length);  // in may be null then
        return;
    }
    std::memcpy(context.BlockBuffer + index, in, part);
    DigestBlock(context, context.BlockBuffer);
    std::uint32_t i = part;
    const std::size_t blocks = (length - i) / 64;
    detail::ActiveCompress()(context.ChainState, in + i, blocks, nullptr);
    i += static_cast<std::uint32_t>(blocks * 64);
    std::memcpy(context.BlockBuffer, in + i, length - i);
}

// Only trivially destructible objects live in this frame: a read fault in the view unwinds
// it without running destructors (see OsFile::GuardedRead).
bool DigestAddTracked(DigestContext& context, const void* bytes, std::uint32_t length, std::int64_t baseOffset,
                      DigestWindow* window, std::uint32_t message) {
    const auto* in = static_cast<const std::uint8_t*>(bytes);
    const std::uint32_t index = countBytes(context, length);
    const std::uint32_t part = 64 - index;
    if (length < part) {
        if (length != 0) std::memcpy(context.BlockBuffer + index, in, length);  // in may be null then
        return true;
    }
    if (index == 0) {
        DigestBlock(context, in);  // a whole block: hash it where it lies
    } else {
        std::memcpy(context.BlockBuffer + index, in, part);
        DigestBlock(context, context.BlockBuffer);
    }

    const detail::CompressFn compress = detail::ActiveCompress();
    std::uint32_t i = part;
    // The byte counter in blocks, as the next block's check will see it. It starts at 0, grows
    // by one after each check and restarts at 1 after a notification.
    std::size_t counter = 0;
    for (;;) {
        if (stopRequested()) return false;
        const std::size_t remaining = (length - i) / 64;
        if (remaining == 0) break;
        const std::size_t untilNotification = NotifyCounter - counter + 1;  // the notifying block included
        const std::size_t want = std::min(remaining, untilNotification);
        const std::size_t done = compress(context.ChainState, in + i, want, &StopFlag);
        i += static_cast<std::uint32_t>(done * 64);
        if (done < want) return false;  // a stop was seen before a block
        if (want == untilNotification) {
            notify(window, message, baseOffset + i - 64);  // the start of the block just hashed
            counter = 1;
        } else {
            counter += done;
        }
    }
    if (stopRequested()) return false;
    notify(window, message, baseOffset + i);
    std::memcpy(context.BlockBuffer, in + i, length - i);
    return true;
}

void DigestFinish(DigestContext& context, TDigest& digest) {
    std::uint8_t bits[8];
    for (int w = 0; w < 2; ++w)
        for (int b = 0; b < 4; ++b) bits[w * 4 + b] = static_cast<std::uint8_t>(context.BitCount[w] >> (8 * b));
    const std::uint32_t index = (context.BitCount[0] >> 3) & 63;
    const std::uint32_t padLength = index < 56 ? 56 - index : 120 - index;
    std::uint8_t padding[64] = {0x80};
    DigestAdd(context, padding, padLength);
    DigestAdd(context, bits, 8);
    for (int w = 0; w < 4; ++w)
        for (int b = 0; b < 4; ++b) digest[w * 4 + b] = static_cast<std::uint8_t>(context.ChainState[w] >> (8 * b));
    // Volatile stores: the wipe must not be dropped as a dead store.
    volatile std::uint8_t* p = reinterpret_cast<volatile std::uint8_t*>(&context);
    for (std::size_t k = 0; k < sizeof context; ++k) p[k] = 0;
}

namespace {

struct ViewJob {
    DigestContext* context;
    const std::uint8_t* view;
    std::uint32_t length;
    std::int64_t offset;
    DigestWindow* window;
    std::uint32_t message;
};

void hashView(void* arg) {
    auto* job = static_cast<ViewJob*>(arg);
    DigestAddTracked(*job->context, job->view, job->length, job->offset, job->window, job->message);
}

DigestResult failed(const OsFile::Error& e) { return DigestResult{DigestStatus::Failed, e.text}; }

// Views at least this long get a read-ahead thread; below it, starting a thread costs more
// than it saves.
constexpr std::uint32_t ReadAheadMinimum = 1u << 20;
constexpr std::uint32_t PageStep = 4096;

struct TouchJob {
    const std::uint8_t* view;
    std::uint32_t length;
    const std::atomic<bool>* cancel;
};

void touchPages(void* arg) {
    const auto* job = static_cast<const TouchJob*>(arg);
    std::uint8_t sum = 0;
    for (std::uint32_t at = 0; at < job->length; at += PageStep) {
        if (job->cancel->load(std::memory_order_relaxed)) break;
        sum = static_cast<std::uint8_t>(sum + job->view[at]);
    }
    // Keeps the reads: their only purpose is their side effect on the page tables.
    static std::atomic<std::uint8_t> sink{0};
    sink.store(sum, std::memory_order_relaxed);
}

// Reads one byte of every page of a view from a second thread while the view is hashed.
// The first touch of a mapped page is what costs: the page fault, the read from the disk
// when the page is not cached, and on some virtual machines a far dearer fill of the host's
// page tables. Done on the other core it overlaps the hashing, which then finds the pages
// ready. Only reads: the digest never depends on this thread, and if it cannot be started
// the hashing simply takes the faults itself.
class ReadAhead {
public:
    ReadAhead(const std::uint8_t* view, std::uint32_t length) : job_{view, length, &cancel_} {
        if (length < ReadAheadMinimum) return;
        try {
            thread_ = std::thread([this] { OsFile::GuardedRead(job_.view, job_.length, touchPages, &job_); });
        } catch (const std::system_error&) {
            // no thread: the hashing takes the faults itself
        }
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;
    // The view is unmapped right after: the thread must be gone first.
    ~ReadAhead() {
        cancel_.store(true, std::memory_order_relaxed);
        if (thread_.joinable()) thread_.join();
    }

private:
    std::atomic<bool> cancel_{false};
    TouchJob job_;
    std::thread thread_;
};

// Maps the file view by view and feeds each view to the context.
DigestResult hashMapping(OsFile::MappingHandle mapping, std::int64_t size, DigestContext& context,
                         DigestWindow* window, std::uint32_t message) {
    for (std::int64_t offset = 0; !stopRequested() && offset < size;) {
        const std::uint32_t viewLength =
            offset + ViewSize < size ? ViewSize : static_cast<std::uint32_t>(size - offset);
        const std::uint8_t* view = nullptr;
        // A view that cannot be mapped would leave a hole in the message: fail instead.
        if (OsFile::Error e = OsFile::MapView(mapping, offset, viewLength, view)) return failed(e);
        ViewJob job{&context, view, viewLength, offset, window, message};
        bool readWhole;
        {
            ReadAhead readAhead(view, viewLength);
            readWhole = OsFile::GuardedRead(view, viewLength, hashView, &job);
        }
        OsFile::UnmapView(view, viewLength);
        if (!readWhole) {
            const int code = OsFile::ErrReadFault();
            return DigestResult{DigestStatus::Failed, OsFile::ErrorText(code)};
        }
        offset += viewLength;
    }
    return {};
}

}  // namespace

DigestResult DigestOfFile(const std::filesystem::path& fileName, DigestWindow* window, std::uint32_t message,
                          TDigest& digest) {
    DigestContext context;
    DigestStart(context);
    DigestResult result;
    OsFile::FileHandle file;
    if (OsFile::Error e = OsFile::OpenForDigest(fileName, file)) {
        result = failed(e);
    } else {
        std::int64_t size = 0;
        if (OsFile::Error e2 = OsFile::FileSize(file, size)) {
            result = failed(e2);
        } else if (size > 0) {  // an empty file has no mapping, and its digest is the empty input's
            OsFile::MappingHandle mapping;
            if (OsFile::Error e3 = OsFile::CreateMapping(file, size, mapping)) {
                result = failed(e3);
            } else {
                result = hashMapping(mapping, size, context, window, message);
                OsFile::CloseMapping(mapping);
            }
        }
        OsFile::CloseFile(file);
    }
    DigestFinish(context, digest);
    if (result.status == DigestStatus::Ok && stopRequested()) result.status = DigestStatus::Stopped;
    return result;
}

std::string DigestToHex(const TDigest& digest) {
    std::string text;
    if (stopRequested()) return text;
    text.reserve(32);
    for (std::uint8_t byte : digest) {
        text += HexAlphabet[byte >> 4];
        text += HexAlphabet[byte & 15];
    }
    return text;
}

}  // namespace md5ForHtml
