// MD5 (RFC 1321) of one file, read into buffers, with a stop check between 64-byte blocks and
// progress reported to a receiver that never makes the hashing wait.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "OsFile.h"

namespace Engine {

inline constexpr std::uint32_t BlockLength = 64;
// A file's progress is counted in steps of ProgressStep bytes, each one tracked update (the
// positions of its progress reports depend on it).
inline constexpr std::uint32_t ProgressStep = 0x10000000;
// Threshold of the byte counter that paces progress reports inside one step.
inline constexpr std::uint32_t ProgressInterval = 0x500000;

// The caller's stop request (a run's, which mirrors its state): true ends the work before the next 64-byte
// block. Read between every two blocks; the engine never writes it.
using StopRequest = std::atomic<bool>;

using TDigest = std::array<std::uint8_t, 16>;

struct DigestContext {
    std::uint32_t ChainState[4];
    std::uint32_t BitCount[2];  // message bits so far, low word first
    std::uint8_t BlockBuffer[64];
};

// How far the hashing of a file has got: the position (bytes hashed) and the size of the
// whole it belongs to, in bytes both.
struct Progress {
    std::int64_t position = 0;
    std::int64_t size = 0;
    bool operator==(const Progress&) const = default;
};

// Receiver of progress reports, called on the hashing thread; it must return quickly (a
// window passes the report on to its own thread without waiting for it).
class ProgressReceiver {
public:
    virtual void DigestProgress(const Progress& progress) = 0;

protected:
    ~ProgressReceiver() = default;
};

enum class DigestStatus {
    Ok,       // the digest is the file's
    Stopped,  // the stop request ended the work; the digest means nothing
    Failed,   // the file could not be read whole; error says why
};

// How the hashing of a list of files (or streams) ended.
enum class ListEnd {
    Finished,  // every file was reported
    Stopped,   // the stop request ended it: the files not reported never are
};

struct DigestResult {
    DigestStatus status = DigestStatus::Ok;
    OsFile::Error error;     // why, when Failed
    std::int64_t bytes = 0;  // how many bytes of the file the digest covers, when Ok
};

void DigestStart(DigestContext& context);
void DigestBlock(DigestContext& context, const std::uint8_t* block);
void DigestAdd(DigestContext& context, const void* bytes, std::uint32_t length);
// Reports each position as baseOffset plus the bytes hashed, with size (the whole the bytes
// belong to). Returns false when stop ended it before all bytes were taken (the context is
// then abandoned).
bool DigestAddTracked(DigestContext& context, const void* bytes, std::uint32_t length, std::int64_t baseOffset,
                      std::int64_t size, ProgressReceiver* receiver, const StopRequest& stop);
void DigestFinish(DigestContext& context, TDigest& digest);

// Another digest fed the same bytes as the MD5, in order, from the same buffers (no second
// read). Take runs on the thread that hashes the file.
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
// is still in the cache); what it holds means something only when the result is Ok. Progress
// goes to receiver (may be null) with the size the system gives; stop ends the work.
DigestResult DigestOfFile(const std::filesystem::path& fileName, const StopRequest& stop, ProgressReceiver* receiver,
                          TDigest& digest, const OpenedFn& opened = {}, ByteSink* also = nullptr);

// 32 lower-case hexadecimal characters, or empty text while stop is true.
std::string DigestToHex(const TDigest& digest, const StopRequest& stop);

}  // namespace Engine
