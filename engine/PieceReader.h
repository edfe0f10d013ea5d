// Reads a file a piece at a time on a second thread, a few pieces ahead of the hashing.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "OsFile.h"
#include "Engine.h"

namespace Engine::detail {

// Reading a cached file into a small buffer and hashing it there costs the hash less than
// hashing it in place through a memory mapping would: no page faults (dear in a virtual machine),
// and the hash reads from the core's own cache, not from memory. The copy itself is done on
// the other core, so that the hashing only hashes. If no thread can be started, Next reads
// the piece itself.
//
// The other digests of the file (SHA-256 and the like, the sink) are fed by the reading thread,
// each piece right after it is read and while it is still in that core's cache: they run beside
// the MD5 on the other core, from the same buffers, and a piece is handed out (and its slot
// reused) only once they have taken it.
class PieceReader {
public:
    // Reads the first size bytes of file (which stays open for the reader's life) in pieces
    // of pieceSize bytes, at most slots of them ahead; sink, when given, takes every byte read,
    // in order, before Next returns the piece that holds it.
    PieceReader(OsFile::FileHandle file, std::int64_t size, std::size_t pieceSize, std::size_t slots,
                ByteSink* sink = nullptr);
    PieceReader(const PieceReader&) = delete;
    PieceReader& operator=(const PieceReader&) = delete;
    // Returns at once: a read in flight is finished, its piece thrown away.
    ~PieceReader();

    struct Piece {
        const std::uint8_t* data = nullptr;
        std::size_t length = 0;  // pieceSize, or less for the file's last piece; 0 once all is read
        OsFile::Error error;     // the read failed, or the file ended before size bytes
    };
    // The next piece, waiting for it if need be. It stays valid until the next call. What the
    // reading thread threw (out of memory) is thrown here.
    Piece Next();

private:
    struct Slot {
        std::vector<std::uint8_t> bytes;
        std::size_t length = 0;
        OsFile::Error error;
    };

    // Reads the piece at position at into slot; the piece's length, 0 at the end.
    void readInto(Slot& slot, std::int64_t at);
    void run();
    void readAhead();

    OsFile::FileHandle file_;
    std::int64_t size_;
    std::size_t pieceSize_;
    ByteSink* sink_;  // the reading thread's alone while it runs
    std::vector<Slot> slots_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t filled_ = 0;    // pieces read (under mutex_)
    std::size_t taken_ = 0;     // pieces handed out by Next (under mutex_)
    std::size_t released_ = 0;  // pieces given back: their slots may be read into (under mutex_)
    bool cancelled_ = false;    // under mutex_
    std::exception_ptr failure_;  // what the reading thread threw (under mutex_)
    std::int64_t nextRead_ = 0;  // where the next read begins (the reading thread's own)
    std::thread thread_;
};

}  // namespace Engine::detail
