// Touches the pages of a mapped view from a second thread a little ahead of the hashing.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

// The first touch of a mapped page is what costs: the page fault, the read from the disk
// when the page is not cached, and on some virtual machines a far dearer fill of the host's
// page tables. Done on the other core it overlaps the hashing, which then finds the pages
// ready. The thread stays at most Lead bytes ahead of what was hashed, so that the pages
// held in memory stay few (the hashing lets go of the pages behind it). Only reads: the
// digest never depends on this thread, and if it cannot be started the hashing simply
// takes the faults itself.
class ReadAhead {
public:
    // Views shorter than this get no thread: starting one costs more than it saves.
    static constexpr std::size_t Minimum = std::size_t{1} << 20;
    static constexpr std::size_t Lead = std::size_t{8} << 20;

    ReadAhead(const std::uint8_t* view, std::size_t length);
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;
    // The view is unmapped right after: the thread is gone when this returns.
    ~ReadAhead();

    // The hashing has reached offset upTo of the view.
    void Hashed(std::size_t upTo);

private:
    static void touch(void* self);

    const std::uint8_t* view_;
    std::size_t length_;
    std::atomic<std::size_t> hashed_{0};
    std::thread thread_;
};
