// MD5 (RFC 1321) of one file, read through read-only memory-mapped views, with a stop check
// between 64-byte blocks and progress notifications to a window.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "OsFile.h"

namespace md5ForHtml {

inline constexpr std::uint32_t BlockLength = 64;
// Largest view mapped at once; views start at multiples of it.
inline constexpr std::uint32_t ViewSize = 0x10000000;
// Threshold of the byte counter that paces notifications inside one view.
inline constexpr std::uint32_t ProgressInterval = 0x500000;
// A position P travels as wParam = P div NotifySplit, lParam = P mod NotifySplit.
inline constexpr std::int64_t NotifySplit = 0x80000000LL;

// True: no run is active, or a stop was requested. Read between every two blocks.
extern std::atomic<bool> StopFlag;

using TDigest = std::array<std::uint8_t, 16>;

struct DigestContext {
    std::uint32_t ChainState[4];
    std::uint32_t BitCount[2];  // message bits so far, low word first
    std::uint8_t BlockBuffer[64];
};

// Receiver of progress notifications ("the window"). SendDigestMessage returns only once
// the receiver has handled the message, so the sender waits for it.
class DigestWindow {
public:
    virtual void SendDigestMessage(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) = 0;

protected:
    ~DigestWindow() = default;
};

// Splits a byte position for a notification, and joins it again.
inline void SplitPosition(std::int64_t p, std::uint64_t& wParam, std::int64_t& lParam) {
    wParam = static_cast<std::uint64_t>(p / NotifySplit);
    lParam = p % NotifySplit;
}
inline std::int64_t JoinPosition(std::uint64_t wParam, std::int64_t lParam) {
    return static_cast<std::int64_t>(wParam) * NotifySplit + lParam;
}

enum class DigestStatus {
    Ok,       // the digest is the file's
    Stopped,  // StopFlag ended the work; the digest means nothing
    Failed,   // the file could not be read whole; error says why
};

struct DigestResult {
    DigestStatus status = DigestStatus::Ok;
    OsFile::Error error;     // why, when Failed
    std::int64_t bytes = 0;  // how many bytes of the file the digest covers, when Ok
};

void DigestStart(DigestContext& context);
void DigestBlock(DigestContext& context, const std::uint8_t* block);
void DigestAdd(DigestContext& context, const void* bytes, std::uint32_t length);
// Returns false when StopFlag ended it before all bytes were taken (the context is then
// abandoned).
bool DigestAddTracked(DigestContext& context, const void* bytes, std::uint32_t length, std::int64_t baseOffset,
                      DigestWindow* window, std::uint32_t message);
void DigestFinish(DigestContext& context, TDigest& digest);

// Another digest fed the same bytes as the MD5, in order, from the same buffers and views (no
// second read or mapping). Take runs on the worker, possibly inside a guarded read of a view.
class ByteSink {
public:
    virtual void Take(const std::uint8_t* bytes, std::size_t length) = 0;

protected:
    ~ByteSink() = default;
};

// Called once the file is open, with the size the system gives for it, before its first byte
// is hashed.
using OpenedFn = std::function<void(std::int64_t size)>;

// The digest of the named file. digest is always written; it is the file's only when the
// result is Ok. A file that says its size is 0 is read to its end (files of the kernel's
// virtual file systems have content and no size); bytes tells how much was hashed. also, when
// given, takes every byte the MD5 takes, each piece soon after the MD5 has hashed it (while it
// is still in the cache); what it holds means something only when the result is Ok.
DigestResult DigestOfFile(const std::filesystem::path& fileName, DigestWindow* window, std::uint32_t message,
                          TDigest& digest, const OpenedFn& opened = {}, ByteSink* also = nullptr);

// 32 lower-case hexadecimal characters, or empty text while StopFlag is True.
std::string DigestToHex(const TDigest& digest);

}  // namespace md5ForHtml
