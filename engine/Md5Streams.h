// Many streams (files) hashed at once in the lanes of the vector unit, each lane given the
// next stream as soon as its own ends.
#pragma once

#include <cstddef>
#include <cstdint>

#include "OsFile.h"
#include "Engine.h"

namespace Engine {

// A piece of a stream's bytes.
struct StreamPiece {
    const std::uint8_t* data = nullptr;
    std::size_t length = 0;  // 0: the stream has no more bytes
    OsFile::Error error;     // the stream failed; its other fields mean nothing
};

// What opening a stream gave.
struct OpenedStream {
    enum class Outcome {
        Opened,   // size is how many of its bytes make the digest, as DigestOfFile's `opened` sees it
        Failed,   // error says why: the stream ends at once, Done as Failed
        Skipped,  // nothing of it is hashed here (the feed has no file for it, or hashed it its own
                  // way): no Done for it
    };
    Outcome outcome = Outcome::Opened;
    std::int64_t size = 0;
    OsFile::Error error;
};

// What HashStreams hashes and tells. All calls come from the thread that runs HashStreams.
class StreamFeed {
public:
    // Opens stream s.
    virtual OpenedStream Open(std::size_t s) = 0;
    // The next bytes of stream s, valid until the next Next or Done for s. Bytes past size
    // are not hashed; a stream that ends before size bytes fails as Changed.
    virtual StreamPiece Next(std::size_t s) = 0;
    // Stream s is over: Ok (digest is its digest), Failed or Stopped. Called once for every
    // stream whose Open did not skip it.
    virtual void Done(std::size_t s, const DigestResult& result, const TDigest& digest) = 0;
    // Stream s, just opened, is to be read with no other stream read beside it: the streams
    // in the lanes are finished first, then it is hashed on its own.
    virtual bool Alone(std::size_t s) {
        (void)s;
        return false;
    }
    // Stream s reached position: the same positions, in the same order, as DigestOfFile's
    // notifications for a file of that size.
    virtual void Progress(std::size_t s, std::int64_t position) {
        (void)s;
        (void)position;
    }

protected:
    ~StreamFeed() = default;
};

// Whether a list of this many files is hashed together (DigestOfFiles, DigestOfFilesInOrder:
// several files at once in the lanes, on every core), rather than one file after another by
// DigestOfFile (which reads ahead, and feeds the other digests, on the other core). With one or
// two files the lanes would hash them one stream at a time anyway.
constexpr bool HashTogether(std::size_t files) { return files >= 3; }

// Hashes streams 0 .. count-1, opened in that order as lanes come free; finishes them in
// whatever order they end. stop is read between blocks: when it ends the work, every open
// stream is Done as Stopped, the rest are never opened, and the end is Stopped.
ListEnd HashStreams(std::size_t count, StreamFeed& feed, const StopRequest& stop);

}  // namespace Engine
